// The Replays tab (__library) in jsdom: its first view, numbered loads, Everyone's fallback, the
// player's own buttons and questions, saving a recording here and uploading a replay file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import { openTab, osr, flush, SharedStorage, serviceTable, until } from './kit.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'osr.js', 'replay-cards.js', 'replays.js', 'sessions.js', 'library.js'];
function open(t, { routes = {}, stored = {}, commands = {}, confirm, texts = {} } = {}) {
  const table = serviceTable(routes);
  // Texts answer as they are (the recording's data is not JSON).
  const backend = (args) => (Object.prototype.hasOwnProperty.call(texts, args.path) ? { status: 200, body: texts[args.path] } : table(args));
  backend.requests = table.requests;
  const tab = openTab({ scripts: SCRIPTS, storage: new SharedStorage({ token: 'tk', ...stored }), confirm,
    commands: { backend_request: backend, recent_replays: () => [], ...commands } });
  t.after(() => tab.close());
  tab.backend = backend;
  tab.reqs = (key) => backend.requests.filter((r) => r.method + ' ' + r.path === key);
  return tab;
}
const rec = (id, extra = {}) => ({ id, kind: 'duel', title: 'Match ' + id, ended_at: Date.UTC(2026, 0, 31, 20), info: { map: { title: 'T', beatmapset_id: 5 } }, ...extra });

test('the first view: Sessions once for everyone, then the one stored', async (t) => {
  const cases = [[{ library_tab: 'mine' }, 'sessions', '2', 'sessions'], [{ library_v: '2', library_tab: 'public' }, 'everyone', '2', 'public'],
    [{ library_v: '2', library_tab: 'mine' }, 'mine', '2', 'mine'], [{ library_v: '2', library_tab: 'nope' }, 'sessions', '2', 'nope']];
  for (const [stored, view, v, tabKey] of cases) {
    const tab = open(t, { stored, routes: { 'GET /api/recordings': () => ({ items: [], total: 0, scope: 'x' }), 'GET /api/watch/recent': () => ({ matches: [] }), 'GET /api/me/sessions': () => ({ sessions: [] }) } });
    assert.equal(tab.page.run('__library.state.tab'), view, JSON.stringify(stored));
    assert.deepEqual([tab.storage.data.get('library_v'), tab.storage.data.get('library_tab')], [v, tabKey]);
    assert.equal(tab.$('[data-lib-tab].on').getAttribute('data-lib-tab'), view);
  }
});

test('a late answer is dropped: the last filter wins', async (t) => {
  let release;
  const slow = new Promise((r) => { release = r; });
  const tab = open(t, { stored: { library_v: '2', library_tab: 'mine' }, routes: {
    'GET /api/recordings': async (q) => {
      if (q.q === 'old' && !q.kind) { await slow; return { items: [rec(1)], total: 1 }; }
      return { items: [rec(2, { kind: 'ranked', info: { rounds: [] } })], total: 1 };
    },
  } });
  const input = tab.$('#lib-q');
  input.value = '  old  ';
  input.dispatchEvent(new tab.win.Event('input', { bubbles: true }));
  await tab.clock.tick(250);
  tab.click('[data-lib-kind="ranked"]');
  await tab.clock.tick(10);
  release();
  await flush(20);
  assert.deepEqual(tab.$$('[data-rpl]').map((e) => e.getAttribute('data-rpl')), ['2']);
  const asked = tab.reqs('GET /api/recordings').map((r) => r.query);
  assert.deepEqual(Object.keys(asked.at(-1)), ['scope', 'limit', 'sort', 'q', 'kind', 'files']);
  assert.deepEqual(asked.at(-1), { scope: 'mine', limit: '30', sort: 'new', q: 'old', kind: 'ranked', files: '1' });
});

test('Everyone asks again with the public scope when the first answer has none', async (t) => {
  const tab = open(t, { stored: { library_v: '2', library_tab: 'everyone' }, routes: {
    'GET /api/recordings': (q) => (q.scope === 'public' ? { items: [rec(8)], total: 40 } : { items: [] }),
    'GET /api/watch/recent': () => ({ matches: [{ code: 'T-1', tournament: 'Cup', teams: [[{ username: 'a' }], [{ username: 'b' }, { username: 'c' }]], scoring: 'score', result: [1234567, 89], map: { title: 'M', version: 'X', beatmapset_id: 3 } }] }),
  } });
  await tab.win.__library.refresh();
  await flush();
  const asked = tab.reqs('GET /api/recordings').map((r) => r.query);
  assert.deepEqual(asked.map((q) => [q.scope, q.files]), [['everyone', '1'], ['public', undefined]]);
  assert.deepEqual(tab.$$('[data-rpl]').map((e) => e.getAttribute('data-rpl')), ['8']);
  assert.equal(tab.text('[data-lib-more]'), 'Show more (39 more)');
  assert.deepEqual(tab.$$('.ly-pc .ly-pcw > *').map((e) => e.textContent), ['a vs b & c', 'Cup · M [X]', '1,234,567 – 89']);
  tab.click('[data-lib-match="0"]');
  assert.deepEqual(tab.theater, [['open', 'T-1']]);
  // A failed first request counts as an empty answer, so the fallback still comes.
  const tab2 = open(t, { stored: { library_v: '2', library_tab: 'everyone' }, routes: {
    'GET /api/recordings': (q) => (q.scope === 'public' ? { items: [rec(9)], total: 1 } : { status: 500, body: { error: 'down' } }),
    'GET /api/watch/recent': { status: 500, body: {} } } });
  await tab2.win.__library.refresh();
  await flush();
  assert.deepEqual(tab2.$$('[data-rpl]').map((e) => e.getAttribute('data-rpl')), ['9']);
});

test('saving a recording on this PC: one save at a time, its file readable back', async (t) => {
  const saves = [];
  const mine = rec(4, { title: 'Duel: a vs b', mine: { share: 'players', shares: ['players', 'friends'], star: false }, social: { views: 3 }, owners: [{ id: 1 }, { id: 2 }] });
  const tab = open(t, { stored: { library_v: '2', library_tab: 'mine' },
    routes: { 'GET /api/recordings': () => ({ items: [mine], total: 1 }) }, texts: { '/api/recordings/4/data?plain=1': '{"t":1}\n{"t":2}\n' },
    commands: { save_rec: (bytes, { opts }) => { saves.push({ bytes: Uint8Array.from(bytes), name: opts.headers['x-name'] }); return '/home/p/Videos/Mireloquin/Replays/Duel a vs b 2026-01-31.osrec'; } } });
  await tab.win.__library.refresh();
  await flush();
  const save = async () => { tab.click('[data-rpl-menu="rec:4"]'); tab.click('.rc-menu [data-mi="save"]'); };
  await save();
  await save();
  await until(() => tab.said.length > 1, 'the save');
  assert.equal(saves.length, 1);
  assert.equal(saves[0].name, encodeURIComponent('Duel: a vs b 2026-01-31'));
  assert.equal(new TextDecoder().decode(saves[0].bytes.subarray(0, 20)), 'Mireloquin replay 1\n');
  const back = await tab.win.__library.unpackRec(saves[0].bytes);
  assert.equal(back.text, '{"t":1}\n{"t":2}\n');
  assert.deepEqual(Object.keys(back.card).sort(), ['ended_at', 'id', 'info', 'kind', 'owners', 'title']);
  assert.deepEqual(tab.said.at(-1), ['Saved on this PC: Duel a vs b 2026-01-31.osrec', false]);
  await save();
  await until(() => saves.length === 2, 'once the first is done another may start');
  await assert.rejects(tab.win.__library.unpackRec(new Uint8Array([65, 10, 66])), /That is not an Mireloquin replay\./);
});

test('a recording from outside inflates only as far as a real one can, and damaged ones are refused alike', async (t) => {
  const tab = open(t);
  const head = new TextEncoder().encode('Mireloquin replay 1\n{}\n');
  const withBody = (body) => { const out = new Uint8Array(head.length + body.length); out.set(head); out.set(body, head.length); return out; };
  // A gzip of 257 MiB of spaces: a quarter of a megabyte on disk.
  const gzip = zlib.createGzip({ level: 9 });
  const parts = [];
  gzip.on('data', (c) => parts.push(c));
  const done = new Promise((resolve) => gzip.on('end', resolve));
  const spaces = Buffer.alloc(1 << 20, 0x20);
  for (let i = 0; i < 257; i++) gzip.write(spaces);
  gzip.end();
  await done;
  const bomb = new Uint8Array(Buffer.concat(parts));
  await assert.rejects(tab.win.__library.unpackRec(withBody(bomb)), /^Error: That is not an Mireloquin replay\.$/);
  await assert.rejects(tab.win.__library.unpackRec(withBody(new Uint8Array([0x1f, 0x8b, 8, 0, 1, 2, 3]))), /^Error: That is not an Mireloquin replay\.$/);
  const fits = zlib.gzipSync(Buffer.from('{"t":1}\n'));
  assert.equal((await tab.win.__library.unpackRec(withBody(new Uint8Array(fits)))).text, '{"t":1}\n');
});

test('delete questions name what goes', async (t) => {
  const file = (id, f) => ({ kind: 'file', id, file: { id, map: { title: 'M' }, n300: 1, ...f } });
  const items = [rec(1, { mine: { share: 'players', shares: [] }, owners: [{ id: 1 }, { id: 2 }] }), rec(2, { title: 'Solo', mine: { share: 'players', shares: [] }, owners: [{ id: 1 }] }),
    file(10, { clips: 2 }), file(11, { clip: { whole: 10 } }), file(12, { clip: {} }), file(13, {})];
  const tab = open(t, { confirm: () => false, stored: { library_v: '2', library_tab: 'mine' }, routes: { 'GET /api/recordings': () => ({ items, total: 6 }) } });
  await tab.win.__library.refresh();
  await flush();
  for (const [btn, mi] of [['rec:1', 'del'], ['rec:2', 'del'], ['file:10', 'del'], ['file:11', 'del'], ['file:12', 'del'], ['file:13', 'del']]) {
    tab.click('[data-rpl-menu="' + btn + '"]');
    tab.click('.rc-menu [data-mi="' + mi + '"]');
  }
  assert.deepEqual(tab.asked, ['Delete "Match 1" from your replays? The other players keep their copies.', 'Delete "Solo" from your replays?',
    'Delete this replay file? Its clips stay.', 'Delete this clip? The whole replay stays.', 'Delete this clip?', 'Delete this replay file?']);
  assert.equal(tab.backend.requests.filter((r) => r.method === 'DELETE').length, 0, 'no means nothing goes');
});

test('"Upload .osr": only .osr files, one retry after the agreement', async (t) => {
  const bytes = osr({ n300: 3 });
  const replies = [{ status: 403, body: '{"consent_required":true}' }, { status: 200, body: '{"replay":{"id":5,"others":true,"player":{"username":"Kei"}}}' }];
  let picked = '/home/p/a.OSR';
  const tab = open(t, { stored: { library_v: '2', library_tab: 'mine' }, routes: { 'GET /api/recordings': () => ({ items: [], total: 0, room: { limit: 104857600, used: 52428800 } }) },
    commands: { pick_replay: () => picked, read_replay: () => bytes, upload_replay_bytes: () => replies.shift() } });
  await tab.win.__library.refresh();
  await flush();
  assert.match(tab.text('#lib-room'), /Your replay room.*50 MB of 100 MB/);
  let asks = 0;
  tab.page.run('Consent').ask = () => { asks += 1; return Promise.resolve(true); };
  tab.click('[data-lib-upload]');
  await flush(20);
  assert.equal(asks, 1);
  assert.equal(tab.bus.callsOf('upload_replay_bytes').length, 2);
  assert.deepEqual(tab.bus.callsOf('upload_replay_bytes').map((c) => [c.args.keep, c.args.onlyRooms]), [[true, false], [true, false]]);
  assert.deepEqual(tab.said.at(-1), ["Put up: Kei's play, in your room", false]);
  picked = '/home/p/b.osrec';
  tab.click('[data-lib-upload]');
  await flush(10);
  assert.deepEqual(tab.said.at(-1), ['Only osu! replay files (.osr) can go here', true]);
});

test('On this PC: rows from the two lists, the empty view and its folder button', async (t) => {
  const tab = open(t, { stored: { library_v: '2', library_tab: 'pc' }, commands: { saved_recs: () => [], saved_videos: () => { throw 'nope'; } } });
  await tab.win.__library.refresh();
  await flush();
  assert.match(tab.text('#lib-rows'), /^Nothing saved on this PC yet/);
  tab.click('[data-lib-folder]');
  assert.deepEqual(tab.said.at(-1), ['Nothing is saved on this PC yet.', false]);
  const tab2 = open(t, { stored: { library_v: '2', library_tab: 'pc' }, confirm: () => true, commands: {
    saved_recs: () => [{ path: '/v/Replays/x.osrec', size: 2048, ms: 1, card: { kind: 'clip' } }], saved_videos: () => [], delete_rec: () => null } });
  await tab2.win.__library.refresh();
  await flush();
  assert.deepEqual(tab2.$$('.ly-pcrow .ly-pcmain > span').map((e) => e.textContent), ['Clip', 'x.osrecClip of a replay · 0:002 KB']);
  tab2.click('[data-lib-recdel="0"]');
  await flush();
  assert.deepEqual(tab2.asked, ['Delete this replay from this PC? It goes to the Recycle Bin.']);
  assert.equal(tab2.$('.ly-pcrow'), null);
});
