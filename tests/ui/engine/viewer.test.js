// The viewer core on fake clocks: the cursor track, the game's numbers, and the playhead's delay
// as packets come early, late or not at all. The local clock ticks in whole ms, as WebKitGTK's does.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { CursorView } = require('./load.js');
const { Track, StatTrack, Viewer } = CursorView;

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

test('a key-only sample is spread along the next real move', () => {
  const tr = new Track();
  tr.push([{ t: 0, x: 100, y: 100, k: 0 }, { t: 10, x: 100, y: 100, k: 1 }]);
  tr.push([{ t: 26, x: 126, y: 100, k: 1 }]);
  assert.ok(near(tr.s[1].x, 100 + 26 * 10 / 26), 'moved 10/26 of the way');
  assert.deepEqual(tr.d.map((v) => Math.round(v * 1e6) / 1e6), [0, 10, 26]);
  // Not key-only: a new place, the same keys, or 20 ms or more after the sample before.
  for (const second of [{ t: 10, x: 101, y: 100, k: 1 }, { t: 10, x: 100, y: 100, k: 0 }, { t: 20, x: 100, y: 100, k: 1 }]) {
    const t2 = new Track();
    t2.push([{ t: 0, x: 100, y: 100, k: 0 }, second, { t: 36, x: 136, y: 100, k: 1 }]);
    assert.equal(t2.s[1].x, second.x);
  }
});

test('samples not newer than the newest held are dropped; 8 s are kept, at least 2', () => {
  const tr = new Track();
  tr.push([{ t: 100, x: 0, y: 0, k: 0 }, { t: 200, x: 1, y: 0, k: 0 }]);
  tr.push([{ t: 150, x: 9, y: 9, k: 0 }, { t: 200, x: 9, y: 9, k: 0 }, { t: 300, x: 2, y: 0, k: 0 }]);
  assert.deepEqual(tr.s.map((s) => s.t), [100, 200, 300]);
  const run = [];
  for (let t = 400; t <= 20000; t += 100) run.push({ t, x: t / 100, y: 0, k: 0 });
  tr.push(run);
  assert.equal(tr.s[0].t, 11900, 'the oldest whose next sample lies within 8 s of the newest stays');
  assert.equal(tr.d.length, tr.s.length);
  const two = new Track();
  two.push([{ t: 0, x: 0, y: 0, k: 0 }, { t: 60000, x: 5, y: 0, k: 0 }]);
  assert.equal(two.s.length, 2);
});

test('the cursor between samples: on the curve, held through a pause, away when stale', () => {
  const tr = new Track();
  tr.push([{ t: 0, x: 0, y: 0, k: 0 }, { t: 300, x: 300, y: 0, k: 1 }, { t: 800, x: 300, y: 300, k: 0x11 }]);
  assert.equal(tr.at(-1), null);
  const mid = tr.at(150);
  assert.ok(mid.x > 0 && mid.x < 300, 'moves on the curve within 300 ms');
  assert.equal(mid.k, 0);
  for (const t of [300, 500, 799]) assert.deepEqual(tr.at(t), { x: 300, y: 0, k: 1, st: 0, stale: false }, `held at ${t}`);
  assert.deepEqual(tr.at(2300), { x: 300, y: 300, k: 1, st: 1, stale: false });
  assert.equal(tr.at(2301).stale, true);
  assert.equal(tr.newest(), 800);
});

test('the curve passes through the samples and slows into a turn', () => {
  const tr = new Track();
  tr.push([{ t: 0, x: 0, y: 0, k: 0 }, { t: 100, x: 100, y: 0, k: 0 }, { t: 200, x: 100, y: 100, k: 0 }, { t: 300, x: 0, y: 100, k: 0 }]);
  assert.deepEqual(tr.curve(1, 0), { x: 100, y: 0 });
  assert.deepEqual(tr.curve(1, 1), { x: 100, y: 100 });
  // The tangent at s[1] comes from its neighbours (0,0) and (100,100): the curve bulges outwards.
  const p = tr.curve(1, 0.5);
  assert.ok(p.x > 100, `bulges past the straight line: ${p.x}`);
  // A neighbour more than 400 ms away is not used: the first piece is a straight line then.
  const far = new Track();
  far.push([{ t: 0, x: 0, y: 0, k: 0 }, { t: 500, x: 50, y: 50, k: 0 }, { t: 600, x: 150, y: 50, k: 0 }, { t: 1100, x: 0, y: 0, k: 0 }]);
  const q = far.curve(1, 0.5);
  assert.ok(near(q.x, 100) && near(q.y, 50));
});

test('the trail is fixed by the samples: asking again later gives the same points', () => {
  const tr = new Track();
  const s = [];
  for (let t = 0; t <= 1000; t += 16) s.push({ t, x: 200 + 100 * Math.cos(t / 200), y: 200 + 100 * Math.sin(t / 200), k: 0 });
  tr.push(s);
  const a = tr.path(500, 200), b = tr.path(510, 210);
  const inner = a.slice(1, -1);
  for (const p of inner) assert.ok(b.some((q) => q.t === p.t && near(q.x, p.x) && near(q.y, p.y)), `point at ${p.t} stays put`);
  assert.ok(a.every((p, q) => q === 0 || p.t >= a[q - 1].t), 'oldest first');
  assert.ok(a.every((p, q) => q === 0 || p.d >= a[q - 1].d - 1e-9), 'distance grows along the trail');
  assert.equal(a[a.length - 1].t, 500);
  // A move of 100 px gets 12 pieces at most; one of 10 px gets 3.
  const long = new Track();
  long.push([{ t: 0, x: 0, y: 0, k: 0 }, { t: 100, x: 100, y: 0, k: 0 }, { t: 200, x: 110, y: 0, k: 0 }]);
  const pts = long.path(200, 200);
  assert.equal(pts.filter((p) => p.t > 0 && p.t < 100).length, 11);
  assert.equal(pts.filter((p) => p.t > 100 && p.t < 200).length, 2);
  // A pause cuts the trail: the cursor jumped.
  const jump = new Track();
  jump.push([{ t: 0, x: 0, y: 0, k: 0 }, { t: 50, x: 50, y: 0, k: 0 }, { t: 600, x: 400, y: 300, k: 0 }, { t: 650, x: 410, y: 300, k: 0 }]);
  const after = jump.path(640, 1000);
  assert.ok(after.every((p) => p.t >= 600), 'nothing from before the pause');
  assert.deepEqual(tr.path(0, 100), []);
});

test('playing time and the trail samples', () => {
  const tr = new Track();
  tr.push([
    { t: 0, x: 0, y: 0, k: 0 }, { t: 100, x: 0, y: 0, k: 0 }, { t: 200, x: 0, y: 0, k: 0x10 },
    { t: 300, x: 0, y: 0, k: 0 }, { t: 700, x: 0, y: 0, k: 0 }, { t: 800, x: 0, y: 0, k: 0 },
  ]);
  // 0–200 playing (the sample at 200 is paused, its span not counted), 300–700 a gap over 255 ms.
  assert.equal(tr.playing(50, 1000), 150 + 100);
  assert.deepEqual(tr.trail(700, 400).map((s) => s.t), [300, 700]);
});

test('game numbers: 160 frames, hits from counts, lit keys', () => {
  const st = new StatTrack();
  for (let q = 0; q < 200; q++) st.push({ at: q * 10, h: [0, 0, 0, 0] });
  st.push({ at: 1990, h: [9, 9, 9, 9] });
  assert.equal(st.f.length, 160);
  assert.equal(st.f[0].at, 400);
  assert.equal(st.at(405).at, 400);
  assert.equal(st.at(399), null);

  const live = new StatTrack();
  live.push({ at: 0, mt: 0, h: [0, 0, 0, 0], k: [0, 0, 0, 0], kp: 0 });
  live.push({ at: 100, mt: 100, h: [3, 1, 2, 6], k: [1, 0, 0, 0], kp: 0 });
  live.push({ at: 200, mt: 200, h: [1, 0, 0, 0], k: [1, 0, 0, 0], kp: 2 });
  live.push({ at: 300, mt: 300, h: [1, 0, 0, 0], k: [1, 0, 0, 0], kp: 2, j: [{ kind: 300, x: 1, y: 2, i: 7, g: 'g' }] });
  const hits = live.hits(0, 300);
  assert.deepEqual(hits.filter((h) => h.at === 100).map((h) => h.kind), [100, 50, 50, 0, 0, 0, 0], 'six misses list four');
  assert.equal(hits.filter((h) => h.at === 200).length, 0, 'a retry lists none');
  assert.deepEqual(hits.filter((h) => h.at === 300), [{ at: 300, kind: 300, mt: 300, i: 0, x: 1, y: 2, o: 7, g: 'g' }]);
  assert.deepEqual(live.hits(100, 200), []);
  // K1 was pressed between 0 and 100: lit while the frame 140 ms back has fewer presses; K2 lit
  // while held.
  assert.deepEqual(live.lit(140), [true, false, false, false]);
  assert.deepEqual(live.lit(100), [false, false, false, false], 'no frame 140 ms back to compare');
  assert.deepEqual(live.lit(250), [false, true, false, false]);
  assert.deepEqual(live.lit(-5), [false, false, false, false]);
});

test('32-bit stamps become the full time nearest the clock', () => {
  const W = 2 ** 32;
  let clock = W + 500;
  const v = new Viewer({ clock: () => clock, now: () => 0 });
  const cases = [[300, W + 300], [W + 300, W + 300], [600, W + 600], [W - 100, W - 100]];
  for (const [stamp, full] of cases) assert.equal(v.full(stamp), full, `stamp ${stamp}`);
  clock = 1000;
  assert.equal(v.full(W - 200), -200, 'a stamp from just before the wrap');
});

test('the smoothed source clock: a big jump is taken, a small one approached at 0.5 %', () => {
  let now = 0, clock = 10000;
  const v = new Viewer({ clock: () => clock, now: () => now });
  assert.equal(v.serverNow(), 10000);
  now = 100; clock = 10100 + 2500;
  assert.equal(v.serverNow(), 12600, '2.5 s away: taken at once');
  now = 200; clock = 12700 + 1000;
  assert.equal(v.serverNow(), 12700 + 0.5, '1 s away: 0.5 ms in 100 ms');
  now = 300; clock = 12800 + 1000;
  assert.equal(v.serverNow(), 12801);
  now = 300;
  assert.equal(v.serverNow(), 12801, 'no time passed: no step');
});

// A live player on a shared fake time: a packet of 3 samples every 48 ms of source time (the
// source clock equals the local one here), each arriving `lat` ms after its last sample.
function livePlayer(T, v) {
  const due = [];
  let nextPacket = 0, seq = 0;
  return {
    lat: 50,
    step() {
      while (nextPacket <= T.now) {
        const samples = [0, 16, 32].map((o) => ({ t: nextPacket + o, x: 100, y: 100, k: 0 }));
        due.push({ at: nextPacket + 32 + this.lat, p: { seq: seq++ & 0xffff, samples } });
        nextPacket += 48;
      }
      due.sort((a, b) => a.at - b.at);
      while (due.length && due[0].at <= T.now) v.feed(1, due.shift().p);
    },
  };
}

function liveViewer(opts) {
  const T = { now: 0 };
  const v = new Viewer({ clock: () => T.now, now: () => T.now, ...opts });
  return { T, v, p: livePlayer(T, v) };
}

// Animation frames every 16 or 17 whole ms from `from` to `to`; each(dt, delay before, after).
function run({ T, v, p }, from, to, each) {
  let last = from;
  for (T.now = from; T.now < to; T.now += 16 + (T.now % 3 === 0 ? 1 : 0)) {
    p.step();
    const before = v.delay;
    v.playhead();
    v.playhead(); // asked twice in one frame: nothing moves the second time
    if (each) each(T.now - last, before, v.delay);
    last = T.now;
  }
}

test('packets arriving 300 ms later: the delay grows at most 8 % of elapsed time', () => {
  const live = liveViewer({ delay: 1000, minDelay: 1000, maxDelay: 4000 });
  const { v, p } = live;
  p.lat = 468; // 500 ms from a packet's first sample to its arrival: target 1000
  run(live, 0, 20000);
  assert.equal(v.delay, 1000, 'on time: the delay stays');
  p.lat = 768;
  let worst = 0;
  run(live, 20000, 40000, (dt, before, after) => {
    if (dt > 0 && after > before) worst = Math.max(worst, (after - before) / dt);
    assert.ok(v.speed >= 0.92 - 1e-9 && v.speed <= 1, `speed ${v.speed}`);
  });
  assert.ok(worst > 0.079 && worst <= 0.08 + 1e-9, `grew ${worst} of elapsed`);
  // The new target: 800 ms (and up to a frame more, as packets are read once a frame) × 1.4 + 300.
  const target = v.target(3000);
  assert.ok(target >= 1420 && target <= 1420 + 17 * 1.4, `target ${target}`);
  // It grows until it is within the band (a fifth of the target, at most 250 ms) below it.
  assert.ok(v.delay >= target - 250 - 1 && v.delay < target, `reached ${v.delay}`);
});

test('a buffer about to run dry: half speed, never past the longest delay', () => {
  const live = liveViewer({ delay: 400, minDelay: 400, maxDelay: 900 });
  const { v, p } = live;
  run(live, 0, 10000);
  p.lat = 1400; // packets now come 1.4 s late: the picture runs out of samples
  let sawHalf = false;
  run(live, 10000, 16000, (dt, before, after) => {
    if (dt > 0 && after > before && near((after - before) / dt, 0.5)) sawHalf = true;
    assert.ok(after - before <= 0.5 * dt + 1e-9);
    assert.ok(after <= 900);
  });
  assert.ok(sawHalf, 'ran at half speed');
  assert.equal(v.delay, 900);
});

test('on time for 10 s after a slow patch: the delay shrinks at 4 % back to the 20-s target', () => {
  const live = liveViewer({ delay: 300, minDelay: 300, maxDelay: 4000 });
  const { v, p } = live;
  run(live, 0, 5000);
  p.lat = 400;
  run(live, 5000, 15000);
  const slow = v.delay;
  // It grows until within the band of the new target (about 916 − 183).
  assert.ok(slow > 700, `the slow patch raised the delay to ${slow}`);
  p.lat = 30;
  let firstShrink = null, worst = 0;
  run(live, 15000, 60000, (dt, before, after) => {
    if (after < before) {
      if (firstShrink === null) firstShrink = live.T.now;
      worst = Math.max(worst, (before - after) / dt);
    }
  });
  // The 20-s window's 95th percentile holds the slow packets until about 34 s (fewer than 5 % of
  // them left); then 10 s more on time before it shrinks.
  assert.ok(firstShrink >= 43500 && firstShrink <= 46000, `first shrink at ${firstShrink}`);
  assert.ok(worst > 0.039 && worst <= 0.04 + 1e-9, `shrank ${worst} of elapsed`);
  // Down to within the band above the 20-s target, where it stays.
  const all = v.target(), band = Math.min(250, Math.max(60, all * 0.2));
  assert.ok(v.delay >= all && v.delay <= all + band + 1, `back to ${v.delay}, target ${all}`);
});

test('packets, lost packets, frames, status and budgets', () => {
  let now = 1000;
  const v = new Viewer({ clock: () => now, now: () => now, delay: 0, minDelay: 0, maxDelay: 0, auto: false });
  v.feed(7, { seq: 65535, samples: [{ t: 900, x: 1, y: 2, k: 1 }] });
  v.feed(7, { seq: 0, samples: [{ t: 950, x: 3, y: 4, k: 1 }] });
  v.feed(7, { seq: 5, samples: [{ t: 1000, x: 5, y: 6, k: 0x21 }] });
  // Damaged packets are passed over whole: no samples, nothing that is a sample, no packet.
  for (const bad of [{ seq: 6, samples: [] }, { seq: 6, samples: [null, { t: 'x' }] }, { seq: 6 }, null]) v.feed(7, bad);
  assert.equal(v.tracks.get(7).lost, 1, 'the wrap is no loss; the skip is one');
  assert.equal(v.tracks.get(7).s.length, 3);
  assert.deepEqual(v.frame(), [{ id: 7, x: 5, y: 6, k: 1, st: 2, stale: false }]);
  assert.equal(v.status(7), 'menus');
  assert.equal(v.status(8), null);
  now = 2600;
  assert.equal(v.status(7), 'away');
  assert.equal(v.behind, 0);
  v.feedStat(7, { at: 950, sc: 1 });
  v.feedStat(7, { at: 940, sc: 2 });
  assert.equal(v.statAt(7).sc, 1);
  assert.equal(v.statAt(7, 900), null);
  assert.equal(v.statAt(9), null);
  // Budgets: the player played 900–1000 (samples 50 ms apart, state 0 until 1000).
  now = 1000;
  assert.equal(v.budgetAt(7, 5000, 800), 5000 - 100);
  assert.equal(v.budgetAt(7, 5000, 1200), 5000);
  assert.equal(v.budgetAt(8, 5000, 800), 5000);
  v.clear();
  assert.equal(v.tracks.size, 0);
  assert.equal(v.stats.size, 0);
  assert.equal(v.speed, 1);
  assert.throws(() => new Viewer({}), /clock/);
});

test('metas wait for the picture to reach them', () => {
  let now = 0, clock = 5000;
  const v = new Viewer({ clock: () => clock, now: () => now, delay: 1000, minDelay: 1000, maxDelay: 1000, auto: false });
  v.queueMeta(1, { map: 'a' });
  clock = 5500; now = 500;
  v.queueMeta(2, { map: 'b' });
  v.playhead();
  assert.deepEqual(v.dueMetas(), []);
  clock = 6000; now = 1000;
  v.playhead();
  assert.deepEqual(v.dueMetas().map((e) => [e.id, e.m.map]), [[1, 'a']]);
  clock = 7000; now = 2000;
  v.playhead();
  assert.deepEqual(v.dueMetas().map((e) => e.id), [2]);
});

test('the constructor\'s defaults', () => {
  const v = new Viewer({ clock: () => 0 });
  assert.deepEqual([v.delay, v.minDelay, v.maxDelay, v.auto, v.align], [1500, 1500, 4000, true, true]);
  assert.equal(new Viewer({ clock: () => 0, delay: 700, minDelay: 300 }).delay, 700);
  assert.equal(typeof v.now(), 'number');
});

test('the wanted delay from the transits\' 95th percentile', () => {
  let now = 100000;
  const v = new Viewer({ clock: () => now, now: () => now, delay: 500, minDelay: 300, maxDelay: 2000 });
  assert.equal(v.target(), 500, 'no transits: the current delay');
  // Twenty transits of 10..200 ms: index ⌊20 × 0.95⌋ = 19, the largest: 200 × 1.4 + 300 = 580.
  v.transits = Array.from({ length: 20 }, (_, q) => ({ at: now - 5000 + q, d: (q + 1) * 10 }));
  assert.equal(v.target(), 580);
  // Only the last 3 s: none → the current delay.
  assert.equal(v.target(3000), 500);
  v.transits.push({ at: now, d: 5000 });
  assert.equal(v.target(3000), 2000, 'clamped to the longest delay');
  v.transits = [{ at: now, d: -400 }];
  assert.equal(v.target(), 300, 'clamped to the shortest delay');
});
