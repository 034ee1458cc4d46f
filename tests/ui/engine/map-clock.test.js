// The map clock of a live player: the reports' line, its lining up with the player's taps, and
// the live judgements put on the map's notes. Reports come from a known true clock, each late by
// a seeded random amount, as a live stream's do.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { CursorView, OsuMap, OsrPlay, readMap } = require('./load.js');
const { buildPlay, mapText } = require('./play-builder.js');
const { seeded: rng } = require('../../fakes/seeded.js');

const { StatTrack, Viewer, liveJudged } = CursorView;

test('the line lags the true map clock by the least lateness, at several speeds', () => {
  // [the song speed, the true speed of the reports].
  for (const [rate, speed] of [[1, 1], [1.5, 1.5], [1.2, 1.2]]) {
    const rand = rng(7);
    const st = new StatTrack();
    const reports = [];
    for (let g = 1000; g < 40000; g += 200 + Math.floor(rand() * 100)) {
      const late = 20 + rand() * 100;
      reports.push({ at: g + late, mt: (g - 1000) * speed, late });
    }
    reports.sort((a, b) => a.at - b.at);
    for (const r of reports) st.push({ at: r.at, mt: r.mt });
    // Only 160 reports are kept: look within the kept ones, not past the newest.
    const kept = st.f;
    for (let t = kept[10].at; t < kept[kept.length - 12].at; t += 137) {
      const near = reports.filter((r) => r.at >= t - 4000 && r.at <= t + 2000);
      const least = Math.min(...near.map((r) => r.late));
      const truth = (t - 1000) * speed;
      const got = st.mapAt(t, rate);
      assert.ok(Math.abs(got - (truth - least * speed)) <= 5, `rate ${rate} speed ${speed} at ${t}: ${got - truth} vs ${-least * speed}`);
    }
  }
});

test('the reports\' line: pauses, retries, a lone report and a stale one', () => {
  const line = (frames, t, rate = 1) => {
    const st = new StatTrack();
    for (const f of frames) st.push(f);
    return st.mapAt(t, rate);
  };
  const cases = [
    ['1000 ms apart rising 1500 at 1.5: one line', [{ at: 0, mt: 0 }, { at: 1000, mt: 1500 }], 500, 1.5, 750],
    ['the same map time twice: it stands', [{ at: 0, mt: 300 }, { at: 500, mt: 300 }], 250, 1, 300],
    ['the last two the same: it stands after them', [{ at: 0, mt: 0 }, { at: 500, mt: 300 }, { at: 900, mt: 300 }], 1200, 1, 300],
    ['before the first report', [{ at: 100, mt: 0 }], 50, 1, null],
    ['not in a map', [{ at: 0, mt: null }], 50, 1, null],
    // The retry does not play on from the report before: the report at 2000 stands alone.
    ['a retry starts the stretch again', [{ at: 0, mt: 5000 }, { at: 1000, mt: 6000 }, { at: 2000, mt: 1000 }, { at: 4000, mt: 1050 }], 2500, 1, 1500],
    ['a lone report plays on to the next', [{ at: 0, mt: 0 }, { at: 1000, mt: 9000 }], 600, 1, 600],
    ['a lone newest report plays on 1.5 s at most', [{ at: 0, mt: 100 }], 3000, 1, 1600],
    ['the newest report 3 s old: 1.5 s of play past it', [{ at: 0, mt: 0 }, { at: 1000, mt: 1000 }], 4000, 1, 2500],
  ];
  for (const [name, frames, t, rate, want] of cases) assert.equal(line(frames, t, rate), want, name);
});

// A live player on a map of circles: cursor packets and reports with the game's own errors.
function livePlay({ noteGap = 400, notes = 120, late = () => 23, err = () => 0, lineOff = 0, mods = '', rate = 1, seed = 1 }) {
  const rand = rng(seed);
  const objs = [];
  for (let q = 0; q < notes; q++) objs.push({ kind: 'circle', t: 2000 + q * noteGap, end: 2000 + q * noteGap, x: 100, y: 100, i: q, n: 1 });
  const v = new Viewer({ clock: () => 0, now: () => 0, delay: 0, minDelay: 0, maxDelay: 0, auto: false, align: true });
  // Song time at viewer time x: the cursor's clock; the reports' line lies `lineOff` ms behind it.
  const song = (x) => (x - 1000) * rate;
  const taps = objs.map((o) => ({ o, e: err(rand), x: 1000 + (o.t + 0) / rate }));
  for (const tp of taps) tp.x = 1000 + (tp.o.t + tp.e) / rate;
  return { v, objs, taps, song, lineOff, late, rand, mods, rate };
}

// Feeds everything due up to viewer time t and asks for the map time, as a page does each frame.
function driveTo(L, from, to, each) {
  const { v, taps, song, rand, late, lineOff, mods, rate, objs } = L;
  L.ti = L.ti || 0;
  L.next = L.next === undefined ? from : L.next;
  L.seq = L.seq || 0;
  L.pending = L.pending || [];
  for (let t = from; t <= to; t += 16) {
    // Cursor: a sample every 16 ms; a key goes down on each tap's sample and up 40 ms later.
    const down = taps.some((tp) => t >= tp.x && t < tp.x + 40);
    const exact = taps.find((tp) => tp.x > t - 16 && tp.x <= t);
    const at = exact ? exact.x : t;
    v.feed(1, { seq: (L.seq++) & 0xffff, samples: [{ t: at, x: 100, y: 100, k: down || exact ? 1 : 0 }] });
    // Reports every 250 ms of game time, reaching the viewer `late` ms after it.
    while (L.next <= t) {
      const g = L.next;
      const he = taps.filter((tp) => tp.x > g - 250 && tp.x <= g).map((tp) => tp.e);
      L.pending.push({ at: g + late(rand), mt: song(g) - lineOff * rate, he, h: [0, 0, 0, 0] });
      L.next += 250;
    }
    L.pending.sort((a, b) => a.at - b.at);
    while (L.pending.length && L.pending[0].at <= t) {
      const r = L.pending.shift();
      const last = v.stats.get(1) && v.stats.get(1).f.slice(-1)[0];
      if (!last || r.at > last.at) v.feedStat(1, r);
    }
    const mt = v.mapTime(1, t, rate, objs, mods);
    if (each) each(t, mt, v.aligns.get(1));
  }
}

test('lining up: a line 23 ms off the cursor\'s clock, taps on time', () => {
  const L = livePlay({ late: () => 23, err: (r) => (r() - 0.5) * 16 });
  let prev = null, worstStep = 0;
  driveTo(L, 1000, 40000, (t, mt, rec) => {
    if (!rec) return;
    if (prev) worstStep = Math.max(worstStep, Math.abs(rec.shift - prev.shift) / (t - prev.t) / (prev.fresh ? 0.25 : 0.05));
    prev = { t, shift: rec.shift, fresh: rec.fresh };
  });
  const rec = L.v.aligns.get(1);
  assert.ok(Math.abs(rec.shift - 23) <= 2, `shift ${rec.shift}`);
  assert.ok(worstStep <= 1 + 1e-9, 'never faster than its rate');
  assert.equal(rec.fresh, false);
  // With the shift the map time is the cursor's song time again.
  const t = 39000;
  assert.ok(Math.abs(L.v.mapTime(1, t, 1, L.objs) - L.song(t)) <= 2 + 1);
});

test('lining up keeps a player\'s own lateness that the game counted', () => {
  const L = livePlay({ late: () => 23, err: (r) => 15 + (r() - 0.5) * 10, seed: 3 });
  driveTo(L, 1000, 40000);
  const rec = L.v.aligns.get(1);
  assert.ok(Math.abs(rec.shift - 23) <= 2, `shift ${rec.shift}: the 15 ms stay on screen`);
});

test('Relax, Autoplay and Cinema never move the shift', () => {
  for (const mods of ['HDRX', 'AT', 'cn']) {
    const L = livePlay({ late: () => 23, err: () => 0, mods });
    driveTo(L, 1000, 20000, (t, mt, rec) => { if (rec) assert.equal(rec.shift, 0, mods); });
  }
});

test('which taps count: no doubt which note they hit', () => {
  // A note at 10000, its neighbours `before` and `after` ms away; a tap `off` ms after it.
  const cases = [
    [400, 400, 120, true], // limit min(200, 175) = 175
    [400, 400, 180, false],
    [160, 400, 99, true], // the nearer neighbour 160 ms away: limit max(100, min(200, 55)) = 100
    [160, 400, 120, false],
    [140, 400, 10, false], // a neighbour 140 ms away: never
  ];
  for (const [before, after, off, counted] of cases) {
    const gap = `${before}/${after}`;
    const objs = [10000 - before, 10000, 10000 + after].map((t, i) => ({ kind: 'circle', t, end: t, x: 0, y: 0, i, n: 1 }));
    const v = new Viewer({ clock: () => 0, now: () => 0, delay: 0, minDelay: 0, maxDelay: 0, auto: false });
    v.feedStat(1, { at: 0, mt: 0 });
    v.feedStat(1, { at: 20000, mt: 20000 });
    v.mapTime(1, 5000, 1, objs);
    const tap = 10000 + off;
    v.feed(1, { seq: 0, samples: [{ t: tap - 16, x: 0, y: 0, k: 0 }, { t: tap, x: 0, y: 0, k: 4 }] });
    v.mapTime(1, tap + 1, 1, objs);
    assert.equal(v.aligns.get(1).errs.length, counted ? 1 : 0, `gap ${gap}, ${off} ms off`);
  }
});

test('a new map or speed keeps the shift in real time', () => {
  const v = new Viewer({ clock: () => 0, now: () => 0, auto: false });
  v.feedStat(1, { at: 0, mt: 0 });
  v.feedStat(1, { at: 1000, mt: 1000 });
  const a = [{ kind: 'circle', t: 500, end: 500, x: 0, y: 0, i: 0, n: 1 }];
  const b = [{ kind: 'circle', t: 800, end: 800, x: 0, y: 0, i: 0, n: 1 }];
  v.mapTime(1, 100, 1, a);
  v.aligns.get(1).shift = 20;
  v.mapTime(1, 200, 1.5, b, 'DT');
  assert.equal(v.aligns.get(1).shift, 30);
  assert.equal(v.aligns.get(1).fresh, true);
  v.mapTime(1, 300, 1.5, b);
  assert.equal(v.aligns.get(1).rate, 1.5, 'the same map and speed keep the record');
  assert.equal(v.mapTime(2, 300, 1, a), null, 'no reports: no map time');
  v.clear();
  assert.equal(v.aligns.size, 0);
});

test('the shown moment waits for a late cursor', () => {
  const v = new Viewer({ clock: () => 0, now: () => 0, auto: false });
  v.feed(1, { seq: 0, samples: [{ t: 1000, x: 0, y: 0, k: 0 }] });
  assert.equal(v.shownAt(1, 1400), 1000);
  assert.equal(v.shownAt(1, 2600), 2600);
  assert.equal(v.shownAt(1, 900), 900);
  assert.equal(v.shownAt(2, 900), 900);
});

// Live judgements: a stream built from a judged play, its counts reported every 250 ms.
function liveStream(map, replay, judged, { lateness, client = 'stable', mods = '' }) {
  const rand = rng(11);
  const look = OsuMap.look(map, mods);
  const v = new Viewer({ clock: () => 0, now: () => 0, delay: 0, minDelay: 0, maxDelay: 0, auto: false, align: false });
  const frames = replay.frames;
  const js = judged.judgements;
  const end = frames[frames.length - 1].t;
  let fi = 0, g = frames[0].t, seq = 0;
  const pending = [];
  let out = [];
  for (let t = frames[0].t; t <= end + 1000; t += 16) {
    const batch = [];
    while (fi < frames.length && frames[fi].t <= t) {
      const f = frames[fi++];
      batch.push({ t: f.t, x: f.x, y: f.y, k: OsrPlay.keyBits(f.k, client === 'lazer') });
    }
    if (batch.length) v.feed(1, { seq: seq++ & 0xffff, samples: batch });
    while (g <= t) {
      const h = [0, 0, 0, 0];
      for (const j of js) if (j.t <= g) h[{ 300: 0, 100: 1, 50: 2, 0: 3 }[j.kind]]++;
      pending.push({ at: g + lateness(rand), mt: g, h, sb: 0 });
      g += 250;
    }
    while (pending.length && pending[0].at <= t) v.feedStat(1, pending.shift());
    out = liveJudged(v, 1, { parsed: map, look }, { client, mods });
  }
  return out;
}

test('live judgements land on the notes the play judged', () => {
  const map = readMap('maps', '2785319.osu');
  const look = OsuMap.look(map, '');
  const rand = rng(5);
  const script = {};
  // The reports only count: a miss in a stream whose neighbour lies within the tap leeway
  // (1.15 radii) takes that neighbour's tap, and a miss that note-locks the next note makes that
  // one a miss too although it was tapped; the game's count cannot tell them apart. Misses go
  // where the neighbours are clear of both.
  const w50 = 200 - 10 * look.od;
  const clear = (o) => [map.objects[o.i - 1], map.objects[o.i + 1]].every((n) => !n ||
    Math.hypot(n.x - o.x, n.y - o.y) > look.radius * 1.3) &&
    (!map.objects[o.i + 1] || map.objects[o.i + 1].t - o.t > w50 + 20);
  for (const o of map.objects) {
    if (o.kind !== 'circle') continue;
    const r = rand();
    if (r < 0.3 && clear(o)) script[o.i] = { miss: true };
    else if (r > 0.85) script[o.i] = { off: 45 };
  }
  const { replay } = buildPlay(map, script);
  const judged = OsrPlay.judge(map, replay);
  const out = liveStream(map, replay, judged, { lateness: (r) => 20 + r() * 100 });
  const live = new Map(out.map((e) => [e.o, e.kind]));
  const truth = judged.judgements;
  // Only the last 300 are kept; look at those notes.
  const keptFrom = Math.min(...out.map((e) => e.o));
  const judgedKept = truth.filter((j) => j.i >= keptFrom);
  assert.equal(out.length, 300);
  assert.ok(judgedKept.filter((j) => j.kind === 0).length >= 3, 'some misses among them');
  const recent = (kind) => {
    const want = judgedKept.filter((j) => j.kind === kind);
    return want.filter((j) => live.get(j.i) === kind).length / want.length;
  };
  assert.ok(recent(300) >= 0.95, `300s on the right notes: ${recent(300)}`);
  assert.ok(recent(0) >= 0.95, `misses on the right notes: ${recent(0)}`);
});

test('live judgements: a miss fills from the earliest open note; a retry starts over', () => {
  const map = OsuMap.parse(mapText({ od: 5, rows: ['100,100,1000,5,0,0:0:0:0:', '300,100,1400,1,0,0:0:0:0:', '100,300,3000,1,0,0:0:0:0:'] }));
  const look = OsuMap.look(map, '');
  const v = new Viewer({ clock: () => 0, now: () => 0, auto: false, align: false });
  const meta = { client: 'stable', mods: '' };
  const feed = (at, mt, h) => { v.feedStat(1, { at, mt, h }); return liveJudged(v, 1, { parsed: map, look }, meta); };
  feed(0, 0, [0, 0, 0, 0]);
  feed(100, 100, [0, 0, 0, 0]);
  // At map time 1300 only the first note's window (1000 + 150) is over, yet two misses come.
  let out = feed(1300, 1300, [0, 0, 0, 2]);
  assert.deepEqual(out.map((e) => [e.o, e.kind]), [[0, 0], [1, 0]]);
  assert.equal(out[0].at, 1300 + (1150 - 1300), 'shown when its window ran out');
  // A retry: counts fall to 0; nothing judged, the notes open again.
  out = feed(1400, 0, [0, 0, 0, 0]);
  assert.equal(out.length, 2);
  out = feed(2400, 1000, [1, 0, 0, 0]);
  assert.deepEqual(out.slice(2).map((e) => [e.o, e.kind]), [[0, 300]]);
  assert.equal(liveJudged(v, 2, { parsed: map, look }, meta).length, 0, 'no reports: nothing');
});
