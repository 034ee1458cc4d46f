// The tosu broker: trimming tosu's frames, dropping repeats, fanning out to the shown overlays,
// reporting tosu's status and asking the service about the map shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { startTosu, loadScene } from '../../fakes/tosu.mjs';
import { mainFrame, playingFrame, lazerFrame, lazerPlaying, resultsFrame, v2From, mods } from '../../fixtures/tosu/frames.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js'];
const MODULES = ['config.js', 'mods.js', 'shared.js', 'guard.js', 'std-score.js'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(fn, what, ms = 5000) {
  const end = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(5);
  }
}
const slim = (p, frame) => p.json(`Tosu.slim(${JSON.stringify(frame)})`);
// A sequence of the two feeds' frames, in the order they arrive, through a fresh broker state:
// the trimmed frame of each main-feed frame.
function feed(lines, scripts = SCRIPTS) {
  const p = openWindow({ bus: createBus(), scripts });
  const out = [];
  for (const [which, frame] of lines) {
    if (which === 'v2') p.run(`Tosu.second(${JSON.stringify(frame)})`);
    else out.push(slim(p, frame));
  }
  return { p, out };
}

test('trimming keeps what the pages read and nothing else', () => {
  const p = openWindow({ bus: createBus(), scripts: SCRIPTS });
  const raw = playingFrame(40);
  const out = slim(p, raw);
  assert.deepEqual(Object.keys(out).sort(), ['client', 'gameplay', 'menu', 'resultsScreen', 'userProfile']);
  assert.deepEqual(Object.keys(out.menu.pp), ['95', '96', '97', '98', '99', '100']);
  assert.equal(out.menu.pp['95'], 224.8);
  assert.deepEqual(out.menu.mods, { num: 72, str: 'HDDT', list: ['HD', 'DT'] });
  assert.deepEqual(out.menu.bm.metadata, raw.menu.bm.metadata);
  assert.deepEqual(out.menu.bm.time, raw.menu.bm.time);
  assert.deepEqual(Object.keys(out.menu.bm.stats).sort(), ['AR', 'BPM', 'CS', 'HP', 'OD', 'SR', 'fullSR', 'maxCombo']);
  assert.equal('hitErrorArray' in out.gameplay.hits || 'grade' in out.gameplay.hits, false);
  assert.equal(out.gameplay.hits.sliderBreaks, 0);
  assert.equal(out.gameplay.rank, raw.gameplay.hits.grade.current);
  assert.equal(out.gameplay.hits.sliderEndHits, raw.gameplay.hits.sliderEndHits);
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

test('hit errors, BPM, results, and damaged or partial messages', () => {
  const p = openWindow({ bus: createBus(), scripts: SCRIPTS });
  const withErrors = (list) => slim(p, { gameplay: { hits: { hitErrorArray: list } } }).gameplay;
  assert.equal('err' in withErrors([]), false);
  const e = withErrors([-10, 0, 6]);
  assert.deepEqual({ ...e.err, mean: Math.round(e.err.mean * 1e9) }, { n: 3, mean: Math.round(-4 / 3 * 1e9), early: -10, late: 3, tail: [-10, 0, 6] });
  assert.deepEqual(withErrors([4, 8]).err, { n: 2, mean: 6, early: 0, late: 6, tail: [4, 8] });
  assert.deepEqual(withErrors([-4]).err, { n: 1, mean: -4, early: -4, late: 0, tail: [-4] });
  // tosu always sends the four numbers; a map not loaded yet has them all 0.
  const bpms = loadScene('bpm').map((l) => slim(p, l.frame).menu.bm.stats.BPM);
  assert.deepEqual(bpms, [180, 120, 0]);
  // Not tosu's: partial or damaged messages still trim without a fault.
  for (const [bpm, want] of [[{ min: 150 }, 150], [{ max: 200, min: 150 }, 200], [180, 180], [0, 0]]) {
    assert.equal(slim(p, { menu: { bm: { stats: { BPM: bpm } } } }).menu.bm.stats.BPM, want, JSON.stringify(bpm));
  }
  assert.equal('BPM' in slim(p, { menu: { bm: { stats: {} } } }).menu.bm.stats, false);
  const bare = slim(p, { client: 'lazer', menu: { state: 0 } });
  assert.deepEqual(bare, { client: 'lazer', menu: { state: 0 }, gameplay: { hp: {}, failed: false } });
  assert.equal(slim(p, mainFrame({ menu: { pp: { 100: 5, 99: undefined } } })).menu.pp['99'], undefined);
  assert.deepEqual(slim(p, null), { gameplay: { hp: {}, failed: false } });
  const results = slim(p, loadScene('results')[0].frame);
  assert.deepEqual(results.resultsScreen, { score: 4400123, createdAt: '2026-12-15T20:11:05.000Z', maxCombo: 811,
    grade: 'A', name: 'Lumen', accuracy: 95.71 });
  assert.deepEqual(slim(p, { menu: { mods: 'HD' } }).menu.mods, 'HD');
});

test('health: the second feed\'s percent becomes the 0 to 200 of the main feed', () => {
  const hurt = (hp, f = playingFrame) => f(10, { gameplay: { hp: { normal: hp, smooth: hp } } });
  const lazerHurt = (hp) => lazerPlaying(10, {}, { gameplay: { hp: { normal: hp, smooth: hp } } });
  for (const [what, lines, want] of [
    ['a full bar', [['v2', v2From(hurt(200))], ['ws', hurt(200)]], [200]],
    ['three quarters', [['v2', v2From(hurt(150))], ['ws', hurt(150)]], [150]],
    ['osu!lazer at half health', [['v2', v2From(lazerHurt(100))], ['ws', lazerHurt(100)]], [100]],
    ['a drop between two main frames', [['v2', v2From(hurt(200))], ['ws', hurt(200)], ['v2', v2From(hurt(36))], ['ws', hurt(36)]], [200, 36]],
    ['no second feed yet', [['ws', hurt(200)]], [undefined]],
    ['health that was NaN arrives as null', [['v2', v2From(hurt(200), { play: { healthBar: { normal: null } } })], ['ws', hurt(200)]], [undefined]],
  ]) assert.deepEqual(feed(lines).out.map((f) => f.gameplay.hp.normal), want, what);
});

test('a fail counts only when the mods let the play fail', () => {
  const at = (list, hp, lazer = false) => lazer
    ? lazerPlaying(10, { acronyms: list }, { gameplay: { hp: { normal: hp, smooth: hp } } })
    : playingFrame(10, { menu: { mods: mods(list) }, gameplay: { hp: { normal: hp, smooth: hp } } });
  const seq = (list, lazer) => [30, 0].map((hp) => at(list, hp, lazer))
    .flatMap((f) => [['v2', v2From(f, {}, lazer ? { acronyms: list } : {})], ['ws', f]]);
  for (const [list, lazer, want] of [
    [['HD', 'DT'], false, [false, true]],
    [[], false, [false, true]],
    [['NF'], false, [false, false]],
    [['HD', 'NF'], false, [false, false]],
    [['RX'], false, [false, false]],
    [['AP'], false, [false, false]],
    [['AT'], false, [false, false]],
    [['CN'], false, [false, false]],
    [['HD', 'SV2'], true, [false, true]],
    [['NF', 'DA'], true, [false, false]],
    [['RX', 'CL'], true, [false, false]],
  ]) {
    const { out } = feed(seq(list, lazer));
    assert.deepEqual(out.map((f) => f.gameplay.failed), want, `${lazer ? 'lazer' : 'stable'} ${list}`);
  }
  // The second feed clears its flag when the play restarts or the screen changes.
  const { out } = feed([['v2', v2From(at([], 0))], ['ws', at([], 0)], ['v2', v2From(resultsFrame())], ['ws', resultsFrame()]]);
  assert.deepEqual(out.map((f) => f.gameplay.failed), [true, false]);
});

test('mods: acronyms from the bits on osu!stable, from the second feed on osu!lazer, never a split text', () => {
  const read = (lines) => {
    const { p, out } = feed(lines, MODULES);
    const f = out.at(-1);
    return [f.menu.mods.list, p.run(`PlayGuard.reason(${JSON.stringify(f)}, 'nm')`),
      Math.round(p.run(`StdScore.mult(${JSON.stringify(f.menu.mods.list)})`) * 1e6) / 1e6];
  };
  const stable = (list) => [['ws', playingFrame(10, { menu: { mods: mods(list) } })]];
  const lazer = (list, v2list = list) => [['v2', v2From(lazerPlaying(10, { acronyms: v2list }), {}, { acronyms: v2list })],
    ['ws', lazerPlaying(10, { acronyms: list })]];
  const NO_DT = 'this is a No-DT run: DT / NC not allowed';
  for (const [what, lines, want] of [
    ['no mods', stable([]), [[], '', 1]],
    ['HDDT', stable(['HD', 'DT']), [['HD', 'DT'], NO_DT, 1.272]],
    ['Nightcore carries the DoubleTime bit', stable(['HD', 'NC']), [['HD', 'NC'], NO_DT, 1.272]],
    ['Perfect carries the SuddenDeath bit', stable(['HD', 'PF']), [['HD', 'PF'], '', 1.06]],
    ["osu!stable's v2", stable(['HD', 'SV2']), [['HD', 'SV2'], '', 1.06]],
    ['a mania key count', stable(['HD', '7K']), [['HD', '7K'], '', 1.06]],
    ["osu!lazer's SV2 before HD", lazer(['SV2', 'HD']), [['SV2', 'HD'], '', 1.06]],
    ['acronyms only osu!lazer has', lazer(['SV2', 'DA', 'TC']), [['SV2', 'DA', 'TC'], '', 1]],
    ['osu!lazer DT with its classic mod', lazer(['DT', 'CL']), [['DT', 'CL'], NO_DT, 1.2]],
    ['the second feed still on the last play', lazer(['HR'], ['HD', 'DT']), [['HR'], '', 1.1]],
    ['osu!lazer without the second feed', [['ws', lazerPlaying(10, { acronyms: ['HD', 'SV2', 'DA'] })]], [['HD', 'SV2'], '', 1.06]],
  ]) assert.deepEqual(read(lines), want, what);
});

test("osu!lazer's score: shown as sent, standardised from the hits as for osu!stable", () => {
  const p = openWindow({ bus: createBus(), scripts: MODULES });
  const run = (frames) => {
    p.run('window.__est = new StdScore.Est()');
    return frames.map((f) => { const t = slim(p, f); return [t.gameplay.score, p.run(`StdScore.live(__est, ${JSON.stringify(t)})`)]; });
  };
  const judged = [0, 120, 450];
  const std = run(judged.map((n) => lazerPlaying(n, { score: 'standardised', acronyms: ['HD', 'DT'] })));
  const classic = run(judged.map((n) => lazerPlaying(n, { score: 'classic', acronyms: ['HD', 'DT'] })));
  const stable = run(judged.map((n) => playingFrame(n)));
  assert.deepEqual(classic.map((r) => r[1]), std.map((r) => r[1]), 'the score display does not move the estimate');
  assert.deepEqual(stable.map((r) => r[1]), std.map((r) => r[1]), 'the same hits, combo and mods give the same estimate');
  assert.ok(classic[2][0] > 1500000 && std[2][0] < 1000000, 'the frames carry the two displays');
  assert.ok(std[2][1] > std[1][1] && std[1][1] > 0 && std[0][1] === 0);
});

test('the skin in use: a folder on osu!stable, none to look up on osu!lazer', () => {
  const p = openWindow({ bus: createBus(), scripts: SCRIPTS });
  const skin = (frame) => { const s = p.json(`Tosu.skinOf(${JSON.stringify(frame)})`); delete s.at; return s; };
  assert.deepEqual(skin(mainFrame()), { client: 'stable', folder: 'Aristia(Edit)', name: 'Aristia(Edit)' });
  assert.deepEqual(skin(lazerFrame()), { client: 'lazer', folder: null, name: 'osu!lazer skin' });
  assert.deepEqual(skin(lazerPlaying(3)), { client: 'lazer', folder: null, name: 'osu!lazer skin' });
  assert.deepEqual(skin(mainFrame({ settings: { folders: { skin: '' } } })), { client: 'stable', folder: null, name: null });
  assert.deepEqual(skin({}), { folder: null, name: null });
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

test('each scene passes on only frames that changed, though tosu sends every frame again and again', async (t) => {
  const s = await setup(t);
  assert.ok(s.tosu.origins.some((o) => o.path === '/ws' && o.origin === 'http://app.localhost'), 'Origin recorded');
  assert.ok(s.tosu.origins.some((o) => o.path === '/websocket/v2'));
  // The frames that change what the pages see. playing: the second feed's first frame changes
  // the song select's frame too (health, aim and speed); health and no-fail: a main frame whose
  // only change is its own health changes nothing (health comes from the second feed).
  const expected = { 'menu': 1, 'song-select': 2, 'playing': 4, 'results': 1, 'bpm': 3, 'ranked-status': 6,
    'health': 3, 'no-fail': 3, 'lazer': 8, 'multiplayer': 5 };
  const seen = {};
  let total = 0;
  for (const [scene, n] of Object.entries(expected)) {
    await s.tosu.play(scene);
    total += n;
    await waitFor(() => s.frames().length >= total, scene);
    const polls = s.tosu.polls;
    await waitFor(() => s.tosu.polls >= polls + 2, 'two more polls');
    await sleep(20);
    assert.equal(s.frames().length, total, scene);
    seen[scene] = s.frames().slice(total - n);
    if (scene === 'lazer') assert.deepEqual({ ...s.hub.json('Tosu.skinNow'), at: 0 }, { client: 'lazer', folder: null, name: 'osu!lazer skin', at: 0 });
  }
  assert.deepEqual(s.status(), [true]);
  const hpf = (list) => list.map((f) => [f.gameplay.hp.normal, f.gameplay.failed]);
  // The second feed's health and failed flag enter the next main frame, on one scale.
  assert.deepEqual(hpf(seen.health), [[200, false], [150, false], [0, true]]);
  assert.deepEqual(hpf(seen['no-fail']), [[0, false], [40, false], [0, false]], 'NoFail: health at 0 is no fail');
  assert.equal(seen.health.at(-1).menu.bm.stats.aim, 3.06);
  assert.deepEqual(seen.lazer.map((f) => [f.client, f.menu.state, f.menu.mods.list]), [
    ['lazer', 0, []], ['lazer', 5, []], ['lazer', 5, []], ['lazer', 2, ['HD', 'SV2']], ['lazer', 2, ['HD', 'SV2']],
    ['lazer', 7, ['HD', 'SV2']], ['lazer', 11, []], ['lazer', 13, []]]);
  assert.deepEqual(seen.lazer.map((f) => f.userProfile), Array(8).fill({ name: 'Guest', id: 0 }));
  assert.deepEqual(seen.multiplayer.map((f) => s.hub.run(`Screens.of(${f.menu.state})`)), ['multi', 'multi', 'multi', 'playing', 'results']);
  // Before any overlay-vis, every frame goes to every window, and reaches the subscribers.
  assert.equal(frameEvents(s.bus).length, total);
  assert.ok(frameEvents(s.bus).every((e) => e.to === null));
  await flush();
  assert.equal(s.live.window.__got.length, total);
  assert.deepEqual(s.live.json('__got.at(-1)'), s.frames().at(-1));
  assert.equal(s.hub.run('Tosu.skinNow.folder'), 'Aristia(Edit)');
});

test('while no game runs nothing comes, and the last frame stays', async (t) => {
  const s = await setup(t);
  await s.tosu.play([{ frame: playingFrame(5) }, { quit: true }]);
  await waitFor(() => s.frames().length === 1, 'frame');
  const polls = s.tosu.polls;
  await waitFor(() => s.tosu.polls >= polls + 3, 'three more polls');
  assert.equal(s.frames().length, 1);
  assert.deepEqual(s.status(), [true], 'the socket stays open');
  s.live.run('__APP__.event.emit("tosu-request", {})');
  await flush();
  assert.equal(frameEvents(s.bus).at(-1).payload.gameplay.combo.current, 5);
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

test('second feed: stars that are absent, 0 or not numbers are left out', async (t) => {
  const s = await setup(t);
  // tosu leaves out a star rating of 0; the others are damaged messages.
  await s.tosu.play([{ feed: 'v2', frame: v2From(playingFrame(2), { beatmap: { stats: { stars: undefined } }, play: { healthBar: undefined } }) }]);
  await s.tosu.play([{ feed: 'v2', frame: v2From(playingFrame(2), { beatmap: { stats: { stars: { aim: undefined, speed: 'fast' } } }, play: { healthBar: undefined } }) }]);
  await s.tosu.play([{ frame: playingFrame(2) }]);
  await waitFor(() => s.frames().length === 1, 'frame');
  const f = s.frames()[0];
  assert.equal('aim' in f.menu.bm.stats || 'speed' in f.menu.bm.stats, false);
  assert.deepEqual(f.gameplay.hp, {});
  s.tosu.push('v2', 'not json');
  await s.tosu.play([{ feed: 'v2', frame: v2From(playingFrame(2), { play: { failed: 'yes' } }) }]);
  await sleep(30);
  assert.equal(s.hub.run('Tosu.v2.failed'), false, 'only true counts as failed');
});

test('second feed: its health, mods and fail end when it closes', async (t) => {
  const s = await setup(t);
  const dead = playingFrame(20, { gameplay: { hp: { normal: 0, smooth: 0 } } });
  await s.tosu.play([{ feed: 'v2', frame: v2From(dead) }, { frame: dead }]);
  await waitFor(() => s.frames().length === 1, 'frame');
  assert.deepEqual([s.frames()[0].gameplay.hp.normal, s.frames()[0].gameplay.failed], [0, true]);
  for (const c of s.tosu.clients('v2')) c.ws.terminate();
  await waitFor(() => s.hub.run('Tosu.v2.failed') === false, 'the second feed closed');
  await s.tosu.play([{ frame: playingFrame(21) }]);
  await waitFor(() => s.frames().length === 2, 'the next frame');
  const f = s.frames()[1];
  assert.deepEqual([f.gameplay.hp, f.gameplay.failed], [{}, false]);
});
