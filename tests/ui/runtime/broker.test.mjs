// The tosu broker: trimming tosu's frames, dropping repeats, fanning out to the shown overlays,
// reporting tosu's status and asking the service about the map shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { startTosu, loadScene } from '../../fakes/tosu.mjs';
import { mainFrame, playingFrame, v2Frame } from '../../fixtures/tosu/frames.mjs';

const SCRIPTS = ['config.js', 'shared.js'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(fn, what, ms = 5000) {
  const end = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(5);
  }
}
const slim = (p, frame) => p.json(`Tosu.slim(${JSON.stringify(frame)})`);

test('trimming keeps what the pages read and nothing else', () => {
  const p = openWindow({ bus: createBus(), scripts: SCRIPTS });
  const raw = playingFrame(40);
  const out = slim(p, raw);
  assert.deepEqual(Object.keys(out).sort(), ['client', 'gameplay', 'menu', 'resultsScreen', 'userProfile']);
  assert.deepEqual(Object.keys(out.menu.pp), ['95', '96', '97', '98', '99', '100']);
  assert.equal(out.menu.pp['95'], 224.8);
  assert.deepEqual(out.menu.mods, { num: 72, str: 'HDDT' });
  assert.deepEqual(out.menu.bm.metadata, raw.menu.bm.metadata);
  assert.deepEqual(out.menu.bm.time, raw.menu.bm.time);
  assert.deepEqual(Object.keys(out.menu.bm.stats).sort(), ['AR', 'BPM', 'CS', 'HP', 'OD', 'SR', 'fullSR', 'maxCombo']);
  assert.equal('hitErrorArray' in out.gameplay.hits || 'grade' in out.gameplay.hits, false);
  assert.equal(out.gameplay.hits.sliderBreaks, 0);
  assert.equal(out.gameplay.rank, 'A');
  assert.deepEqual(out.gameplay.hp, {});
  assert.equal(out.gameplay.failed, false);
  assert.deepEqual(out.gameplay.keyOverlay, raw.gameplay.keyOverlay);
  assert.equal(out.gameplay.err.n, 40);
  assert.deepEqual(out.gameplay.err.tail, raw.gameplay.hits.hitErrorArray.slice(-16));
  assert.deepEqual(Object.keys(out.resultsScreen), ['score', 'createdAt', 'maxCombo', 'grade', 'name', 'accuracy']);
  assert.deepEqual(out.userProfile, { name: 'Lumen', id: 4411 });
  const text = JSON.stringify(out);
  for (const unread of ['strains', 'leaderboard', 'tourney', 'path', 'bassDensity', 'memoryAR']) {
    assert.equal(text.includes(unread), false, unread);
  }
  assert.ok(text.length * 4 < JSON.stringify(raw).length);
  // Pure: the same answer twice, nothing of the broker's state changed.
  assert.deepEqual(slim(p, raw), out);
  assert.equal(p.json('Tosu.skinNow'), null);
});

test('hit errors, BPM and missing members', () => {
  const p = openWindow({ bus: createBus(), scripts: SCRIPTS });
  const withErrors = (list) => slim(p, { gameplay: { hits: { hitErrorArray: list } } }).gameplay;
  assert.equal('err' in withErrors([]), false);
  const e = withErrors([-10, 0, 6]);
  assert.deepEqual({ ...e.err, mean: Math.round(e.err.mean * 1e9) }, { n: 3, mean: Math.round(-4 / 3 * 1e9), early: -10, late: 3, tail: [-10, 0, 6] });
  assert.deepEqual(withErrors([4, 8]).err, { n: 2, mean: 6, early: 0, late: 6, tail: [4, 8] });
  assert.deepEqual(withErrors([-4]).err, { n: 1, mean: -4, early: -4, late: 0, tail: [-4] });
  const bpms = loadScene('bpm').map((l) => slim(p, l.frame).menu.bm.stats.BPM);
  assert.deepEqual(bpms, [180, 180, 200, 0]);
  assert.equal(slim(p, { menu: { bm: { stats: { BPM: { min: 150 } } } } }).menu.bm.stats.BPM, 150);
  assert.equal('BPM' in slim(p, { menu: { bm: { stats: {} } } }).menu.bm.stats, false);
  const bare = slim(p, { client: 'lazer', menu: { state: 0 } });
  assert.deepEqual(bare, { client: 'lazer', menu: { state: 0 }, gameplay: { hp: {}, failed: false } });
  assert.equal(slim(p, mainFrame({ menu: { pp: { 100: 5, 99: undefined } } })).menu.pp['99'], undefined);
  assert.deepEqual(slim(p, null), { gameplay: { hp: {}, failed: false } });
  const results = slim(p, loadScene('results')[0].frame);
  assert.deepEqual(results.resultsScreen, { score: 4400123, createdAt: '2026-12-15T20:11:05Z', maxCombo: 811,
    grade: 'A', name: 'Lumen', accuracy: 95.71 });
});

// A hub with the broker running against the fake tosu, and a window that subscribes.
async function setup(t, { clock = null, token = null, commands = {}, tosuDown = false } = {}) {
  const tosu = await startTosu();
  t.after(() => tosu.close());
  const port = tosu.port;
  if (tosuDown) await tosu.stop();
  const bus = createBus({ commands });
  t.after(() => bus.close());
  const storage = new SharedStorage(token ? { token } : {});
  const config = { TOSU_WS: `ws://127.0.0.1:${port}/ws`, BACKEND_URL: 'https://svc.test' };
  const hub = openWindow({ bus, storage, clock, scripts: SCRIPTS, config });
  const live = openWindow({ bus, storage, clock, label: 'live', path: '/index.html', scripts: SCRIPTS, config });
  const board = openWindow({ bus, storage, clock, label: 'board', path: '/board.html', scripts: SCRIPTS, config });
  for (const w of [hub, live, board]) { w.window.__got = []; w.window.__st = []; }
  hub.window.__frames = [];
  hub.window.__status = [];
  hub.run('Tosu.broker((f) => __frames.push(JSON.parse(JSON.stringify(f))), (s) => __status.push(s))');
  live.run('Tosu.on((f) => __got.push(f)); Tosu.onStatus((s) => __st.push(s))');
  board.run('Tosu.on((f) => __got.push(f))');
  if (!tosuDown) { await tosu.waitFor('ws'); await tosu.waitFor('v2'); }
  await flush();
  return { tosu, bus, hub, live, board, frames: () => hub.json('__frames'), status: () => hub.json('__status') };
}
const frameEvents = (bus) => bus.sent('tosu-frame').filter((e) => e.from === 'hub');

test('each scene passes on only frames that changed', async (t) => {
  const s = await setup(t);
  assert.ok(s.tosu.origins.some((o) => o.path === '/ws' && o.origin === 'http://app.localhost'), 'Origin recorded');
  assert.ok(s.tosu.origins.some((o) => o.path === '/websocket/v2'));
  const expected = { 'menu': 1, 'song-select': 2, 'playing': 3, 'results': 1, 'bpm': 3, 'ranked-status': 4, 'health': 3 };
  let total = 0;
  for (const [scene, n] of Object.entries(expected)) {
    await s.tosu.play(scene);
    total += n;
    await waitFor(() => s.frames().length >= total, scene);
    await sleep(40);
    assert.equal(s.frames().length, total, scene);
  }
  assert.deepEqual(s.status(), [true]);
  // The health scene: the second feed's health and failed flag enter the next main frame.
  const last = s.frames().slice(-3).map((f) => [f.gameplay.hp.normal, f.gameplay.failed]);
  assert.deepEqual(last, [[200, false], [150, false], [0, true]]);
  assert.equal(s.frames().at(-1).menu.bm.stats.aim, 3.05);
  // Before any overlay-vis, every frame goes to every window, and reaches the subscribers.
  assert.equal(frameEvents(s.bus).length, total);
  assert.ok(frameEvents(s.bus).every((e) => e.to === null));
  await flush();
  assert.equal(s.live.window.__got.length, total);
  assert.deepEqual(s.live.json('__got.at(-1)'), s.frames().at(-1));
  assert.equal(s.hub.run('Tosu.skinNow.folder'), 'Aristia(Edit)');
});

test('frames go to the shown overlays once the native side names them', async (t) => {
  const s = await setup(t);
  await s.tosu.play([{ frame: playingFrame(1) }]);
  await waitFor(() => s.frames().length === 1, 'first frame');
  s.bus.deliver('hub', 'overlay-vis', ['live', 'ghost']);
  await flush();
  await s.tosu.play([{ frame: playingFrame(2) }]);
  await waitFor(() => s.frames().length === 2, 'second frame');
  await flush();
  const second = frameEvents(s.bus).slice(1);
  assert.deepEqual(second.map((e) => e.to), ['live'], 'a missing window is skipped');
  assert.equal(s.live.window.__got.length, 2);
  assert.equal(s.board.window.__got.length, 1);

  s.bus.deliver('hub', 'overlay-vis', []);
  await flush();
  await s.tosu.play([{ frame: playingFrame(3) }]);
  await waitFor(() => s.frames().length === 3, 'third frame');
  await sleep(20);
  assert.equal(frameEvents(s.bus).length, 2, 'an empty list passes frames to nobody');
  // A request is still answered to every window, with the last frame.
  s.live.run('__APP__.event.emit("tosu-request", {})');
  await flush();
  const answer = frameEvents(s.bus).at(-1);
  assert.equal(answer.to, null);
  assert.equal(answer.payload.gameplay.combo.current, 3);
  assert.deepEqual(s.bus.sent('tosu-status').at(-1).payload, true);
  assert.equal(s.board.window.__got.length, 2);

  s.bus.deliver('hub', 'overlay-vis', null);
  await flush();
  await s.tosu.play([{ frame: playingFrame(4) }]);
  await waitFor(() => s.frames().length === 4, 'fourth frame');
  await sleep(20);
  assert.equal(frameEvents(s.bus).length, 3, 'a missing payload counts as an empty list');
  s.bus.deliver('hub', 'overlay-vis', ['board']);
  await flush();
  await s.tosu.play([{ frame: playingFrame(5) }]);
  await waitFor(() => frameEvents(s.bus).length === 4, 'frame to board');
  assert.equal(frameEvents(s.bus).at(-1).to, 'board');
});

test('a window that subscribes late gets the last frame at once', async (t) => {
  const s = await setup(t);
  await s.tosu.play('results');
  await waitFor(() => s.frames().length === 1, 'frame');
  const late = openWindow({ bus: s.bus, label: 'run', path: '/run.html', scripts: SCRIPTS });
  late.window.__got = [];
  late.run('Tosu.on((f) => __got.push(f))');
  await waitFor(() => late.window.__got.length === 1, 'late frame');
  assert.equal(late.window.__got[0].menu.state, 7);
});

test('tosu absent at start: one false, no repeats while retrying, one true when it starts', async (t) => {
  const clock = new FakeClock();
  const s = await setup(t, { clock, tosuDown: true });
  await waitFor(() => s.status().length === 1, 'first status');
  await sleep(30);
  // The subscribers' requests were answered; from now on only a change may send a status.
  const answered = s.bus.sent('tosu-status').length;
  for (let i = 0; i < 3; i++) {
    await clock.tick(4000);
    await sleep(60);
  }
  assert.deepEqual(s.status(), [false]);
  assert.equal(s.bus.sent('tosu-status').length, answered);
  assert.ok(s.live.json('__st').every((v) => v === false));
  await s.tosu.restart();
  // A busy machine may not have failed the last attempt yet: keep the clock going until it connects.
  for (let i = 0; i < 50 && s.status().length < 2; i++) {
    await clock.tick(4000);
    await sleep(40);
  }
  assert.deepEqual(s.status(), [false, true]);
  await s.tosu.waitFor('v2');
  // tosu goes away again: one false, and back after the next retry.
  s.tosu.dropAll();
  await waitFor(() => s.status().length === 3, 'status after drop');
  await clock.tick(4000);
  await waitFor(() => s.status().length === 4, 'status after reconnect');
  assert.deepEqual(s.status(), [false, true, false, true]);
  await flush();
  assert.deepEqual(s.live.json('__st').slice(-3), [true, false, true]);
});

test('the map status is asked once, after a second on the map, only when signed in', async (t) => {
  const asked = [];
  let fail = false;
  const commands = { backend_request: (args) => {
    asked.push(args.path);
    if (fail) return { status: 404, body: '{"error":"not found"}' };
    return { status: 200, body: JSON.stringify({ status: 'loved', stars: 5.5 }) };
  } };
  const clock = new FakeClock();
  const bus = createBus({ commands });
  t.after(() => bus.close());
  const storage = new SharedStorage({ token: 'tk' });
  const p = openWindow({ bus, storage, clock, scripts: SCRIPTS });
  const want = async (id, ms) => { p.run(`Tosu.wantStatus(${id})`); await clock.tick(ms); p.run(`Tosu.wantStatus(${id})`); await flush(); };
  await want(0, 5000);
  await want(-1, 5000);
  await want(11, 900);
  await want(12, 900);
  assert.deepEqual(asked, [], 'ids 0 and -1, and maps left before a second');
  await want(13, 1000);
  assert.deepEqual(asked, ['/api/app/beatmap/13/details']);
  await want(13, 5000);
  assert.equal(asked.length, 1, 'asked once');
  assert.equal(p.run('Tosu.apiStatus[13]'), 'loved');
  assert.equal(p.run('Tosu.baseStars[13]'), 5.5);
  const f = p.json('Tosu.slim({ menu: { bm: { id: 13, stats: {} } } }).menu.bm');
  assert.equal(f.api, 'loved');
  assert.equal(f.stats.baseSR, 5.5);

  fail = true;
  await want(14, 1000);
  assert.equal(asked.length, 2);
  await clock.tick(59000);
  p.run('Tosu.wantStatus(14)');
  await flush();
  assert.equal(asked.length, 2, 'not again before a minute');
  await clock.tick(1000);
  p.run('Tosu.wantStatus(14)');
  await flush();
  assert.equal(asked.length, 3, 'again after a minute');

  storage.data.delete('token');
  await want(15, 5000);
  assert.equal(asked.length, 3, 'signed out: never asked');
});

test('the answer about the map changes the next frame, which then passes on', async (t) => {
  const clock = new FakeClock();
  const commands = { backend_request: () => ({ status: 200, body: JSON.stringify({ status: 'ranked', stars: 4.2 }) }) };
  const s = await setup(t, { clock, token: 'tk', commands });
  const frame = mainFrame();
  await s.tosu.play([{ frame }]);
  await waitFor(() => s.frames().length === 1, 'first');
  await clock.tick(1000);
  await s.tosu.play([{ frame }]);
  await waitFor(() => s.bus.callsOf('backend_request').length === 1, 'asked');
  await flush();
  await s.tosu.play([{ frame }]);
  await waitFor(() => s.frames().length === 2, 'changed frame');
  assert.equal(s.frames()[1].menu.bm.api, 'ranked');
  assert.equal(s.frames()[1].menu.bm.stats.baseSR, 4.2);
  assert.equal(s.frames()[0].menu.bm.api, undefined);
});

test('second feed: stars that are 0 or not numbers are left out', async (t) => {
  const s = await setup(t);
  s.tosu.push('v2', v2Frame({ beatmap: { stats: { stars: { aim: 0, speed: 'fast' } } }, play: { healthBar: undefined } }));
  await sleep(30);
  await s.tosu.play([{ frame: playingFrame(2) }]);
  await waitFor(() => s.frames().length === 1, 'frame');
  const f = s.frames()[0];
  assert.equal('aim' in f.menu.bm.stats || 'speed' in f.menu.bm.stats, false);
  assert.deepEqual(f.gameplay.hp, {});
  s.tosu.push('v2', 'not json');
  s.tosu.push('v2', v2Frame({ play: { failed: 'yes' } }));
  await sleep(30);
  assert.equal(s.hub.run('Tosu.v2.failed'), false, 'only true counts as failed');
});
