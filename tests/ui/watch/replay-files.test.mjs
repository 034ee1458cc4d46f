// Replay files in the theater, in jsdom: the map found from the replay's checksum (this PC and the
// service race; a copy found by id counts only when its MD5 matches), the changed-map note, the
// cursor-only note, and what replay_pp is given.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createBus, openWindow, SharedStorage, FakeClock, flush, REPO, framesOnTimers } from '../../fakes/pages.mjs';

const FIX = join(REPO, 'tests', 'fixtures');
const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'osr.js', 'cursor-view.js', 'osr-play.js', 'spectate-audio.js',
  'cursor-replay.js', 'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'spectate.js'];
const pair = (name) => ({ osr: readFileSync(join(FIX, 'pairs', name + '.osr')), osu: readFileSync(join(FIX, 'pairs', name + '.osu'), 'utf8') });

async function rig({ local = null, game = null, service = null, md5Answer = { beatmap: { beatmap_id: 11, beatmapset_id: 22 } }, clock = null, row = null } = {}) {
  const pp = [];
  const asked = [];
  const bus = createBus({ commands: {
    debug_log: () => null,
    local_map: () => local,
    load_osu_file: () => { if (game === null) throw 'map file not found'; return game; },
    replay_pp: (args) => { pp.push(args); return args.states.map((_, i) => i + 1); },
    backend_request: ({ path }) => {
      asked.push(path);
      if (path === '/api/me') return { status: 200, body: '{"user":{"id":5,"username":"Pub"}}' };
      if (path.startsWith('/api/beatmaps/md5/')) return md5Answer ? { status: 200, body: JSON.stringify(md5Answer) } : { status: 404, body: '{"error":"not on osu!"}' };
      if (path.startsWith('/api/osu-file/') && service !== null) return { status: 200, body: service };
      if (path.startsWith('/api/replays/') && row) return { status: 200, body: JSON.stringify({ replay: row }) };
      return { status: 404, body: '{"error":"not found"}' };
    },
  } });
  const said = [];
  const page = openWindow({ bus, clock, storage: new SharedStorage({ token: 'tk' }), config: { BACKEND_URL: 'http://svc.test' }, scripts: SCRIPTS,
    html: '<section id="tab-watch"><div id="watch-body"></div></section>',
    before(win) {
      win.__say = (t, b) => said.push([t, !!b]);
      // jsdom has no TextDecoder of its own; the replay reader needs it.
      win.TextDecoder = TextDecoder;
      framesOnTimers(win);
    } });
  return { page, w: page.window, pp, asked, said, bus, close: () => bus.close() };
}
const open = (r, bytes) => r.page.run(`__spectateReplay.openOsr({ bytes: new Uint8Array(${JSON.stringify(Array.from(bytes))}).buffer })`);
const state = (r) => r.page.json('(() => { const s = __spectateReplay.state; return { kind: s.kind, note: s.note, player: !!s.obj, objects: s.obj && s.obj.map ? s.obj.map.objects.length : 0 }; })()');
const settle = async (ms = 200) => { for (let i = 0; i < 10; i++) { await flush(); await new Promise((r) => setTimeout(r, ms / 10)); } };

test('the service\'s copy is taken when its MD5 matches, even after a changed copy on this PC', async () => {
  const { osr, osu } = pair('slider');
  const r = await rig({ game: osu.replace('Version:', 'Version:edited '), service: osu });
  open(r, osr);
  await settle();
  const s = state(r);
  assert.deepEqual([s.player, s.note], [true, '']);
  assert.ok(s.objects > 0);
  assert.equal(r.pp.length, 1);
  assert.equal(r.pp[0].osu, osu);
  assert.deepEqual([r.pp[0].lazer, r.pp[0].cs, r.pp[0].ar, r.pp[0].od, r.pp[0].hp], [false, null, null, null, null]);
  assert.ok(r.asked.some((p) => /^\/api\/beatmaps\/md5\/[0-9a-f]{32}$/.test(p)));
  r.close();
});

test('only a changed copy, this PC still searching: after 25 s the copy is used with the note', async () => {
  const { osr, osu } = pair('slider');
  const clock = new FakeClock();
  const r = await rig({ clock, service: osu + '\n// edited', local: new Promise(() => {}) });
  open(r, osr);
  await clock.tick(1000);
  assert.equal(state(r).player, false, 'still looking');
  assert.equal(r.page.json("document.querySelector('#theater .th-time').textContent"), 'Looking for the map on this PC…');
  await clock.tick(25000);
  const s = state(r);
  assert.deepEqual([s.player, s.note], [true, 'This map was changed after the play, so some hits may be off.']);
  r.close();
});

test('the map found on this PC is used at once; an osu!lazer replay asks replay_pp with lazer', async () => {
  const { osu } = pair('slider');
  const lazer = readFileSync(join(FIX, 'replays', 'lazer-osu.osr'));
  const r = await rig({ local: { osu, beatmap_id: 1, set_id: 2, song: false }, md5Answer: null });
  open(r, lazer);
  await settle();
  assert.equal(state(r).player, true);
  assert.equal(r.pp.length, 1);
  assert.equal(r.pp[0].lazer, true);
  assert.equal(r.pp[0].mods, r.pp[0].mods >>> 0);
  r.close();
});

test('a replay whose map is nowhere shows the cursor with the note; a file that is no replay says so', async () => {
  const r = await rig({ md5Answer: null });
  open(r, readFileSync(join(FIX, 'replays', 'osu-1.osr')));
  await settle();
  const s = state(r);
  assert.equal(s.player, true);
  assert.match(s.note, /not on osu!|only the cursor and the keys are shown/);
  open(r, Buffer.from('not a replay at all'));
  await settle(50);
  assert.equal(r.said.at(-1)[1], true);
  const mania = await rig();
  open(mania, readFileSync(join(FIX, 'replays', 'mania.osr')));
  await settle(50);
  assert.deepEqual(mania.said.at(-1), ['Only osu! (standard) replays can be watched here.', true]);
  r.close(); mania.close();
});

test('a kept file\'s row that says osu! counts its pp scales the whole line to end there', async () => {
  const { osr, osu } = pair('slider');
  const cases = [
    // [the row, the factor every point is scaled by]
    [{ id: 'k1', pp_osu: true }, 1.25],
    [{ id: 'k1', pp_osu: false }, 1],
    [null, 1],
  ];
  // replay_pp answers 1, 2, 3 … one a state: the line ends at the number of states.
  const first = await rig({ local: { osu, beatmap_id: 1, set_id: 2, song: false } });
  open(first, osr);
  await settle();
  const states = first.pp[0].states.length;
  first.close();
  for (const [base, factor] of cases) {
    const row = base && Object.assign({ pp: states * 1.25 }, base);
    const r = await rig({ local: { osu, beatmap_id: 1, set_id: 2, song: false }, row });
    r.page.run(`__spectateReplay.openOsr({ bytes: new Uint8Array(${JSON.stringify(Array.from(osr))}).buffer, savedId: 'k1', key: 'a&b' })`);
    await settle();
    const line = r.page.json('__spectateReplay.state.obj.pp');
    assert.equal(line.length, states, JSON.stringify(base));
    assert.ok(Math.abs(line[0].pp - factor) < 1e-9 && Math.abs(line.at(-1).pp - states * factor) < 1e-9, JSON.stringify([base, line[0], line.at(-1)]));
    assert.ok(r.asked.includes('/api/replays/k1?k=a%26b'), 'the row is asked for with its key');
    r.close();
  }
});
