// The speedrun engine (Run) fed tosu frames trimmed by the real broker: what counts, the clock,
// the scores, the ends, the weighted pp and the run-state events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, FakeClock, flush } from '../../fakes/pages.mjs';
import { mainFrame, playingFrame, resultsFrame, mods, merge } from '../../fixtures/tosu/frames.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'guard.js', 'run.js'];

function engine() {
  const bus = createBus();
  const clock = new FakeClock();
  const page = openWindow({ bus, clock, scripts: SCRIPTS });
  const slim = (frame) => page.run('Tosu.slim(' + JSON.stringify(frame) + ')');
  const e = {
    bus, clock, page,
    // Each step: [wall ms since the last frame, frame]; the frame goes through the broker's trim.
    async feed(steps) {
      for (const [ms, frame] of steps) {
        clock.now += ms;
        page.window.Run.onTosu(slim(frame));
      }
      await flush();
    },
    state: () => page.json('Run.state'),
    arm: (cat) => page.run('Run.arm(' + JSON.stringify(cat) + ')'),
    close: () => bus.close(),
  };
  return e;
}

const NONE = mods([]);
// A playing frame at song time t (ms) of map `bid`, no mods unless given.
const at = (t, { bid = 2116202, m = NONE, hits = Math.max(0, Math.floor((t - 1200) / 80)), patch = {} } = {}) =>
  playingFrame(hits, merge({ menu: { mods: m, bm: { id: bid, time: { current: t } } }, gameplay: { pp: { current: 50 + hits / 10 } } }, patch));
const results = (bid = 2116202, patch = {}) => resultsFrame(merge({ menu: { bm: { id: bid }, mods: NONE } }, patch));
const select = (bid = 2116202) => mainFrame({ menu: { bm: { id: bid } } });
// A steady play: n frames of 100 ms wall and 100 ms song time from the map's start.
const steady = (n, opts = {}, from = 1200) => Array.from({ length: n }, (_, i) => [100, at(from + i * 100, opts)]);
const SPRINT = { kind: 'target', target_pp: 1000, mode: 'osu', variant: '' };

test('arming: good categories start a fresh run with its note and a random key, bad ones change nothing', async () => {
  const e = engine();
  const bad = [{ kind: 'target', target_pp: 0, mode: 'osu' }, { kind: 'timed', limit_min: 2.5, mode: 'osu' },
    { kind: 'target', target_pp: 100, mode: 'ctb' }, { kind: 'target', target_pp: 100, mode: 'osu', variant: 'hd' },
    { kind: 'timed', limit_min: 5, mode: 'mania', variant: 'rx' }, { kind: 'race', target_pp: 5, mode: 'osu' }, null];
  for (const cat of bad) assert.equal(e.arm(cat), false, JSON.stringify(cat));
  assert.equal(e.state().status, 'idle');
  assert.equal(e.arm({ kind: 'timed', limit_min: 10, mode: 'taiko', variant: 'nm' }), true);
  const s = e.state();
  assert.equal(s.status, 'armed');
  assert.equal(s.note, 'Start any map in osu! to begin the clock.');
  assert.match(s.rec, /^[0-9a-f]{16}$/);
  assert.deepEqual(s.category, { kind: 'timed', limit_min: 10, mode: 'taiko', variant: 'nm' });
  e.arm(SPRINT);
  assert.notEqual(e.state().rec, s.rec, 'each run its own key');
  e.page.run('Run.abort()');
  assert.equal(e.state().status, 'idle');
  e.close();
});

test('what counts: a play that does not neither moves the clock nor scores, and the note says why', async () => {
  const other = { gameplay: { name: 'SomeoneElse' } };
  const cases = [
    ['ranked, no mods', SPRINT, {}, '', true],
    ['a loved map', SPRINT, { patch: { menu: { bm: { rankedStatus: 7 } } } }, 'Loved: no pp, no time', false],
    ['Autoplay', SPRINT, { m: mods(['AT']) }, 'Not counted: autoplay / relax mod', false],
    ['another player\'s replay', SPRINT, { patch: other }, 'Not counted: replay of another player', false],
    ['HDDT on No-DT', { ...SPRINT, variant: 'nm' }, { m: mods(['HD', 'DT']) }, 'Not counted: this is a No-DT run: DT / NC not allowed', false],
    ['no RX on Relax', { ...SPRINT, variant: 'rx' }, {}, 'Not counted: this is a Relax run: turn on Relax (RX)', false],
    ['RX on Relax', { ...SPRINT, variant: 'rx' }, { m: mods(['RX']) }, '', true],
    ['taiko on an osu! run', SPRINT, { patch: { menu: { gameMode: 1 } } }, 'Not counted: this run is for osu!', false],
    ['osu! on a mania run', { ...SPRINT, mode: 'mania' }, {}, 'Not counted: this run is for mania', false],
  ];
  for (const [name, cat, opts, note, counts] of cases) {
    const e = engine();
    e.arm(cat);
    await e.feed([[100, select()], ...steady(20, opts)]);
    const s = e.state();
    assert.equal(s.note, note, name);
    assert.equal(s.status, counts ? 'running' : 'armed', name);
    assert.equal(s.playMs > 0, counts, name + ': time');
    assert.equal(s.liveBid, counts ? 2116202 : 0, name);
    await e.feed([[100, results(2116202, opts.m ? { menu: { mods: opts.m } } : {})]]);
    assert.equal(e.state().plays.length, counts ? 1 : 0, name + ': score');
    e.close();
  }
});

test('the clock: song time over the mods\' rate, never more than the wall time; pauses and menus add nothing', async () => {
  const cases = [
    ['steady', steady(11), 1000],
    ['DT: 150 ms of song in 100 ms', Array.from({ length: 11 }, (_, i) => [100, at(1200 + i * 150, { m: mods(['DT']) })]), 1000],
    ['HT: 75 ms of song in 100 ms', Array.from({ length: 11 }, (_, i) => [100, at(1200 + i * 75, { m: mods(['HT']) })]), 1000],
    ['a pause of 5 s', [...steady(6), [5000, at(1700)], [100, at(1700)], ...steady(5, {}, 1800)], 1000],
    ['a skipped intro', [[100, at(1200)], [100, at(30000)], ...steady(9, {}, 30100)], 1000],
    ['a stalled feed: 3 s of song in one late frame', [...steady(6), [3000, at(4700)], ...steady(4, {}, 4800)], 3900],
    ['back to the menu and in again', [...steady(6), [100, select()], [2000, select()], ...steady(6, { bid: 77 })], 1000],
  ];
  for (const [name, steps, want] of cases) {
    const e = engine();
    e.arm(SPRINT);
    await e.feed(steps);
    assert.equal(Math.round(e.state().playMs), want, name);
    e.close();
  }
  const e = engine();
  e.arm(SPRINT);
  await e.feed([...steady(3), [100, at(1400)]]);
  assert.equal(e.state().countAt, 0, 'a frame whose clock stands stops the clock');
  await e.feed([[100, at(1500)]]);
  assert.equal(e.state().countAt, e.clock.now);
  await e.feed([[100, select()]]);
  assert.equal(e.state().countAt, 0);
  e.close();
});

test('a loading map\'s preview is not play: its clock counts from the map\'s start or the first hit', async () => {
  const e = engine();
  e.arm(SPRINT);
  // The game says "playing" while the song select's preview still runs at 40 s.
  await e.feed([[100, at(40000, { hits: 0 })], [100, at(40100, { hits: 0 })], [100, at(40200, { hits: 0 })],
    [100, at(0, { hits: 0 })], [100, at(100, { hits: 0 })], [100, at(200, { hits: 0 })]]);
  assert.equal(Math.round(e.state().playMs), 200);
  e.close();
});

test('the first map restarts the clock until the first score, never after it', async () => {
  const e = engine();
  e.arm(SPRINT);
  await e.feed(steady(11));
  const started = e.state().startedAt;
  await e.feed([[100, select()], [500, select()], ...steady(4)]);
  assert.equal(Math.round(e.state().playMs), 300, 'state 2 again: from 0');
  assert.ok(e.state().startedAt > started);
  await e.feed([[100, at(1300)], [100, at(1400)]]);
  assert.equal(Math.round(e.state().playMs), 100, 'its clock going back: from 0');
  await e.feed([...steady(5, {}, 1500), [100, results()]]);
  assert.equal(e.state().plays.length, 1);
  const ms = e.state().playMs;
  await e.feed(steady(3));
  assert.equal(Math.round(e.state().playMs - ms), 200, 'after a score the clock only adds');
  e.close();
});

test('scores: one per own play at its results; leaderboard results, pp 0 and unranked are not plays', async () => {
  const e = engine();
  e.arm(SPRINT);
  await e.feed([...steady(5), [100, results()]]);
  const p = e.state().plays[0];
  assert.deepEqual({ ...p }, { bid: 2116202, set: 1011011, title: 'Velvet Quarry - Orbit of Glass [Expert]', mods: '', acc: 95.71,
    score: 4400123, combo: 811, pp: 50.5, confirmed: false, app: false });
  await e.feed([[100, results()], [100, select()], [100, results(555)]]);
  assert.equal(e.state().plays.length, 1, 'results seen again, or from the leaderboard: nothing');
  await e.feed([...steady(3, { bid: 9, patch: { gameplay: { pp: { current: 0 } } } }), [100, results(9)]]);
  assert.equal(e.state().skipped.no_pp, 1);
  // osu!'s own status word (asked of the service) can say a map gives no pp after the play.
  await e.feed([...steady(3, { bid: 10 }), [100, results(10, { menu: { bm: { rankedStatus: 7 } } })]]);
  assert.equal(e.state().skipped.unranked, 1);
  await e.feed([...steady(3, { bid: 11 }), [100, results(11, { menu: { mods: mods(['RX']) } })]]);
  assert.equal(e.state().skipped.bad_mods, 1);
  await e.feed([...steady(3, { bid: 12 }), [100, results(12, { resultsScreen: { name: 'Someone' } })]]);
  assert.equal(e.state().plays.length, 1, 'another player\'s results screen');
  e.close();
});

test('a results screen whose first frames lack the score: the play waits for it, a while, and is never kept as zeros', async () => {
  const e = engine();
  e.arm(SPRINT);
  const late = (bid) => results(bid, { resultsScreen: { score: 0, accuracy: 0, maxCombo: 0 } });
  await e.feed([...steady(5), [100, late()], [150, late()], [150, results()]]);
  assert.deepEqual(e.state().plays.map((p) => [p.score, p.acc, p.combo]), [[4400123, 95.71, 811]]);
  // The score never comes: 5 s of results frames, or the screen left first.
  await e.feed([...steady(3, { bid: 13 }), ...Array.from({ length: 52 }, () => [100, late(13)]), [100, results(13)]]);
  assert.equal(e.state().plays.length, 1, 'waited past 5 s');
  assert.equal(e.state().note, 'Not counted: the results screen never showed the score.');
  await e.feed([...steady(3, { bid: 14 }), [100, late(14)], [100, select(14)], [100, results(14)]]);
  assert.equal(e.state().plays.length, 1, 'left before the score came');
  assert.equal(e.state().note, 'Not counted: the results screen never showed the score.');
  e.close();
});

test('ends: a sprint at its target, a timed run at its budget mid-map, Submit now, and 23 hours', async () => {
  const e = engine();
  e.arm({ kind: 'target', target_pp: 100, mode: 'osu', variant: '' });
  await e.feed([...steady(5, { bid: 1, patch: { gameplay: { pp: { current: 60 } } } }), [100, results(1)]]);
  assert.equal(e.state().status, 'running');
  await e.feed([...steady(5, { bid: 2, patch: { gameplay: { pp: { current: 45 } } } }), [100, results(2)]]);
  let s = e.state();
  assert.equal(s.status, 'finished', '60 + 45 * 0.95 = 102.75');
  assert.equal(s.note, 'Run finished: verifying runs with the service is not in this build yet.');
  assert.equal(s.endedAt, e.clock.now);
  assert.equal(s.finalMs, s.playMs);
  await e.feed(steady(5, { bid: 3 }));
  assert.equal(e.state().playMs, s.playMs, 'a finished run counts nothing more');

  e.arm({ kind: 'timed', limit_min: 1, mode: 'osu', variant: '' });
  await e.feed([...steady(5, { bid: 4 }), [100, results(4)], ...Array.from({ length: 700 }, (_, i) => [100, at(1200 + i * 100, { bid: 5 })])]);
  s = e.state();
  assert.equal(s.status, 'finished');
  assert.equal(s.playMs, 60000, 'held at the budget');
  assert.deepEqual(s.plays.map((p) => p.bid), [4], 'the unfinished play does not count');
  await e.feed([[100, results(5)]]);
  assert.equal(e.state().plays.length, 1);

  e.arm({ kind: 'timed', limit_min: 10, mode: 'osu', variant: '' });
  await e.feed(steady(5));
  e.page.run('Run.finishTimedNow()');
  assert.equal(e.state().status, 'finished');

  e.arm(SPRINT);
  await e.feed(steady(3));
  await e.clock.tick(23 * 3600 * 1000 + 60000);
  s = e.state();
  assert.equal(s.status, 'failed');
  assert.equal(s.note, 'Runs must finish within 23 hours.');
  e.close();
});

test('weighted and live pp: best per map, each next worth 0.95; the play on screen a candidate for its map', async () => {
  const e = engine();
  e.arm(SPRINT);
  const score = async (bid, pp) => e.feed([...steady(3, { bid, patch: { gameplay: { pp: { current: pp } } } }), [100, results(bid)]]);
  await score(1, 100);
  await score(2, 80);
  await score(1, 90);
  const w = e.page.run('Run.weighted()');
  assert.ok(Math.abs(w - (100 + 80 * 0.95)) < 1e-9, String(w));
  const live = async (bid, pp) => { await e.feed(steady(2, { bid, patch: { gameplay: { pp: { current: pp } } } })); return e.page.run('Run.live()'); };
  assert.ok(Math.abs(await live(2, 70) - w) < 1e-9, 'below its map\'s best: nothing changes');
  assert.ok(Math.abs(await live(2, 120) - (120 + 100 * 0.95)) < 1e-9, 'above it: takes its map\'s place');
  assert.ok(Math.abs(await live(3, 90) - (100 + 90 * 0.95 + 80 * 0.9025)) < 1e-9, 'a new map');
  e.close();
});

test('run-state: once per change with weighted and live, nothing for an unchanged frame, again on run-request', async () => {
  const e = engine();
  const sent = () => e.bus.sent('run-state');
  e.arm(SPRINT);
  await flush();
  assert.equal(sent().length, 1);
  assert.equal(sent()[0].payload.status, 'armed');
  await e.feed([[100, select()], [100, select()]]);
  const n = sent().length;
  await e.feed([[100, select()]]);
  assert.equal(sent().length, n, 'an unchanged frame sends nothing');
  await e.feed(steady(3));
  const last = sent()[sent().length - 1].payload;
  assert.equal(last.status, 'running');
  assert.equal(typeof last.weighted, 'number');
  assert.equal(last.live, 50.2);
  const m = sent().length;
  e.bus.broadcast('run-request', {});
  await flush();
  assert.equal(sent().length, m + 1);
  let calls = 0;
  const off = e.page.window.Run.subscribe(() => { calls += 1; });
  e.page.window.Run.subscribe(() => { throw new Error('a broken subscriber'); });
  e.page.run('Run.abort()');
  off();
  e.arm(SPRINT);
  assert.equal(calls, 1, 'unsubscribed after the first');
  e.close();
});

test('diagText: five lines on what the engine sees', async () => {
  const e = engine();
  e.arm({ ...SPRINT, variant: 'nm' });
  await e.feed(steady(3, { m: mods(['DT']) }));
  const lines = e.page.run('Run.diagText()').split('\n');
  assert.equal(lines.length, 5);
  assert.match(lines[0], /^Run: armed · /);
  assert.match(lines[2], /^Screen: Playing \(2\)$/);
  assert.match(lines[3], /^Map: 2116202 · Not counted: this is a No-DT run/);
  assert.match(lines[4], /^Clock: stopped · /);
  e.close();
});
