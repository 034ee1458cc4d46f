// Your plays (__replayFiles) in jsdom: rows from this PC's files and the profile, the map memory,
// matching recorded plays to replays, dropped files, and posting a file on the profile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openTab, osr, flush, SharedStorage, serviceTable } from './kit.mjs';

const NOW = 1_700_000_000_000;
const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'osr.js', 'replay-cards.js', 'replays.js'];
const md5 = (n) => String(n).padStart(32, 'a');

function filesOn(files) {
  const byPath = new Map(files.map((f) => [f.path, f]));
  return {
    recent_replays: ({ limit }) => files.slice(0, limit).map(({ path, ms, lazer, store }) => ({ path, ms, size: 100, lazer: !!lazer, store: !!store })),
    read_replay: ({ path }) => { const f = byPath.get(path); if (!f) throw 'The replay file could not be opened.'; return f.bytes; },
  };
}
function open(t, { files = [], routes = {}, token = 'tk', commands = {}, storage } = {}) {
  const backend = serviceTable(routes);
  const tab = openTab({ scripts: SCRIPTS, html: '<div id="rp-files"></div>', storage: storage || new SharedStorage(token ? { token } : {}),
    commands: { ...filesOn(files), backend_request: backend, ...commands } });
  t.after(() => tab.close());
  tab.backend = backend;
  return tab;
}

test('rows: osu!standard only, one per replay checksum, the profile merged, newest first', async (t) => {
  const files = [
    { path: '/l/files/ab/abcd', store: true, lazer: true, ms: NOW - 5000, bytes: osr({ replayMd5: md5(1), beatmapMd5: md5('b1'), n300: 10, at: NOW - 60000 }) },
    { path: '/l/exports/x.osr', lazer: true, ms: NOW - 4000, bytes: osr({ replayMd5: md5(1), beatmapMd5: md5('b1'), n300: 10, at: NOW - 60000 }) },
    { path: '/s/Data/r/taiko.osr', ms: NOW - 3000, bytes: osr({ mode: 1, replayMd5: md5(2) }) },
    { path: '/s/Data/r/bad.osr', ms: NOW - 2000, bytes: new Uint8Array([1, 2, 3]) },
    { path: '/s/Data/r/c.osr', ms: NOW - 100000, bytes: osr({ replayMd5: md5(3), beatmapMd5: md5('b3'), n300: 5, nmiss: 1 }) },
  ];
  const tab = open(t, { files, routes: {
    'GET /api/me/replays': () => ({ replays: [{ id: 70, replay_md5: md5(3) }, { id: 71, replay_md5: md5(9), beatmap_md5: md5('b9'), played_at: NOW - 30000, map: { title: 'Saved map', beatmapset_id: 4 } }] }),
    ['GET /api/beatmaps/md5/' + md5('b1')]: () => ({ beatmap: { title: 'One', artist: 'A', version: 'V', beatmapset_id: 11 } }),
    ['GET /api/beatmaps/md5/' + md5('b3')]: { status: 404, body: { error: 'That map is not on osu!' } },
  } });
  await tab.win.__replayFiles.refresh();
  await flush();
  const rows = tab.page.json('__replayFiles.rows.map((r) => [r.key, r.src, r.savedId || null, r.map === undefined ? "?" : r.map && r.map.title])');
  assert.deepEqual(rows, [['s:71', 'saved', 71, 'Saved map'], ['f:/l/files/ab/abcd', 'store', null, 'One'], ['f:/s/Data/r/c.osr', 'stable', 70, null]]);
  const shown = tab.$$('.rf-row').map((r) => r.textContent.replace(/\s+/g, ' '));
  assert.match(shown[0], /Saved map/);
  assert.match(shown[0], /On your profile/);
  assert.match(shown[2], /A map osu! does not know.*Saved · osu!stable/);
  assert.equal(tab.$$('[data-rf-save]').length, 1, 'Save only for a file not on the profile');
  assert.deepEqual(Object.keys(JSON.parse(tab.storage.data.get('osr_maps'))), [md5('b1'), md5('b3')]);
});

test('"Show more" while the limit was filled, never at 300', async (t) => {
  const files = Array.from({ length: 10 }, (_, i) => ({ path: '/r/' + i + '.osr', ms: NOW - i, bytes: osr({ replayMd5: md5(i) }) }));
  const tab = open(t, { files, token: null });
  await tab.win.__replayFiles.refresh();
  assert.ok(tab.$('[data-rf-more]'));
  tab.win.__replayFiles.state.limit = 300;
  await tab.win.__replayFiles.refresh();
  assert.equal(tab.$('[data-rf-more]'), null);
});

test('the map memory keeps the 300 added last, in the order added', async (t) => {
  const old = {};
  for (let i = 0; i < 300; i++) old[md5('m' + i)] = { title: 'T' + i };
  const tab = open(t, { storage: new SharedStorage({ token: 'tk', osr_maps: JSON.stringify(old) }),
    routes: { ['GET /api/beatmaps/md5/' + md5('new')]: () => ({ beatmap: { title: 'New' } }) } });
  assert.deepEqual(JSON.parse(JSON.stringify(await tab.win.__replayFiles.mapOf(md5('m5')))), { title: 'T5' }, 'a known map costs no request');
  assert.equal(tab.backend.requests.length, 0);
  await tab.win.__replayFiles.mapOf(md5('new'));
  const kept = Object.keys(JSON.parse(tab.storage.data.get('osr_maps')));
  assert.equal(kept.length, 300);
  assert.equal(kept[0], md5('m1'));
  assert.equal(kept.at(-1), md5('new'));
});

test('a recorded play and its replay here', async (t) => {
  const tab = open(t, { token: null });
  const of = (play, list) => tab.win.__replayFiles.replayOf(play, list);
  const play = { ended_at: NOW, n300: 100, n100: 3, n50: 0, nmiss: 1, max_combo: 300 };
  const c = (name, dt, d300 = 0, dc = 0) => ({ path: name, at: NOW + dt, n300: 100 + d300, n100: 3, n50: 0, nmiss: 1, maxCombo: 300 + dc });
  const cases = [
    [[c('near-off', 1000, 2), c('exact', 200000)], 'exact', 'the exact hits beat a nearer replay two hits off'],
    [[c('a', 5000), c('b', -3000)], 'b', 'of equal hits the nearer in time'],
    [[c('late', 360000)], null, 'six minutes after the end'],
    [[c('early', -121000)], null, 'more than two minutes before'],
    [[c('edge', 300000), c('edge2', -120000)], 'edge2', 'both bounds count'],
    [[c('three', 0, 3)], null, 'three hits off'],
    [[c('combo', 0, 0, 3)], null, 'combo three off'],
    [[c('first', 1000), c('second', 1000)], 'first', 'ties keep list order'],
  ];
  for (const [list, want, what] of cases) {
    const got = of(play, list);
    assert.equal(got ? got.path : null, want, what);
  }
});

test('dropped files: too big, not replays, or opened at once', async (t) => {
  const tab = open(t, { token: null, commands: { pick_replay_close: () => null } });
  const file = (name, size, bytes = new Uint8Array(0)) => ({ name, size, arrayBuffer: async () => bytes.buffer });
  const drop = async (files) => { tab.said.length = 0; tab.theater.length = 0; await tab.win.__replayFiles.dropFiles(files); await flush(); };
  await drop([file('big.osr', 9 * 1048576)]);
  assert.deepEqual(tab.said, [['This replay file is too big.', true]]);
  assert.equal(tab.theater.length, 0);
  await drop([file('notes.txt', 10)]);
  assert.deepEqual(tab.said, [['That is not an osu! replay file (.osr).', true]]);
  await drop([file('huge.osrec', 300 * 1048576)]);
  assert.deepEqual(tab.said, [['That file is too big to be a replay.', true]]);
  const bytes = osr({ n300: 3 });
  await drop([file('a.txt', 3), file('Play.OSR', bytes.length, bytes)]);
  assert.deepEqual(tab.theater, [['openOsr', { bytes: bytes.length, name: 'Play.OSR' }]]);
  assert.equal(tab.bus.callsOf('pick_replay_close').length, 3, 'the file window goes when a replay was among them');
});

test('posting: the page reads the file and sends keep=1, for an osu!lazer store file too', async (t) => {
  const bytes = osr({ n300: 3 });
  const replies = [{ status: 200, body: '{"duplicate":true}' }, { status: 403, body: '{"consent_required":true}' }, { status: 400, body: '{"error":"Too old"}' }, { status: 502, body: 'x' }];
  const tab = open(t, { files: [{ path: '/home/p/.local/share/osu/files/3f/3fab', store: true, lazer: true, ms: NOW, bytes }],
    commands: { upload_replay_bytes: () => replies.shift(), upload_replay_file: () => { throw 'not a replay in osu!\'s Data/r folder'; } } });
  const post = () => tab.win.__replayFiles.postPath('/home/p/.local/share/osu/files/3f/3fab').then((r) => JSON.parse(JSON.stringify(r)), (e) => e.message);
  assert.deepEqual(await post(), { duplicate: true });
  const call = tab.bus.callsOf('upload_replay_bytes')[0].args;
  assert.deepEqual([call.keep, call.onlyRooms, call.token, call.bytes.length], [true, false, 'tk', bytes.length]);
  assert.equal(tab.bus.callsOf('upload_replay_file').length, 0);
  assert.equal(await post(), 'Accept the score and replay agreement first (Settings → Plan on the website).');
  assert.equal(await post(), 'Too old');
  assert.equal(await post(), 'HTTP 502');
  tab.storage.data.delete('token');
  assert.equal(await post(), 'Sign in first (Account tab).');
});

test('grade and how long ago', async (t) => {
  const tab = open(t, { token: null });
  const g = (r) => tab.win.__replayFiles.grade(r);
  assert.deepEqual([g({ n300: 10, mods: 'HD' }), g({ n300: 95, nmiss: 2, n100: 3 }), g({}), g({ rank: 'XH' }), g({ rank: 'X' }), g({ rank: 'A' })],
    ['SSH', 'A', 'D', 'SSH', 'SS', 'A']);
  const now = tab.clock.now;
  const ago = (s) => tab.win.__replayFiles.ago(now - s * 1000);
  assert.deepEqual([ago(89), ago(91), ago(40 * 86400)], ['just now', '2 min ago', '40 d ago']);
  assert.match(ago(50 * 86400), /\d{4}/);
});
