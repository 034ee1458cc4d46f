// Spectator sound without a browser: the rate, the stored volumes, keeping a fake media element in
// step on a fake clock, a replay following its song, a fail, and the hitsound decisions of `step`
// run on a bare object as the video export runs them.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const A = require(path.join(__dirname, '..', '..', '..', 'ui', 'spectate-audio.js'));

function fakeEl() {
  return { paused: true, currentTime: 0, playbackRate: 1, readyState: 4, seeking: false, duration: 300, preservesPitch: true,
    seeks: 0, play() { this.paused = false; }, pause() { this.paused = true; }, addEventListener() {},
    set time(v) { this.currentTime = v; } };
}
function rig() {
  let now = 0;
  const el = fakeEl();
  const s = new A.SpectateSound({ el, storage: null, now: () => now, context: () => null });
  s.ready = true;
  return { s, el, at: (ms) => { now = ms; }, get now() { return now; } };
}

test('rateOf honours the play\'s own rate, else the mods', () => {
  assert.deepEqual([['HDDT', 0], ['HDDT', 1.18], ['HT'], [''], ['NCHT'], ['DC', -1]].map((a) => A.rateOf(...a)), [1.5, 1.18, 0.75, 1, 1.5, 0.75]);
});

test('stored volumes lie over the defaults; a bad value gives the defaults', () => {
  const store = (text) => ({ getItem: () => text, setItem() {} });
  const v = (text) => new A.SpectateSound({ el: fakeEl(), storage: store(text), context: () => null }).v;
  assert.deepEqual(v('{"music":0.2}'), { on: true, music: 0.2, hits: 0.6 });
  assert.deepEqual(v('nope'), { on: true, music: 0.45, hits: 0.6 });
  const saved = [];
  const s = new A.SpectateSound({ el: fakeEl(), storage: { getItem: () => null, setItem: (k, x) => saved.push([k, x]) }, context: () => null });
  const told = [];
  s.listeners.add((x) => told.push({ ...x }));
  s.set('hits', 'x'); s.set('music', 7); s.set('on', 0);
  assert.deepEqual(told.at(-1), { on: false, music: 1, hits: 0 });
  assert.deepEqual(saved.at(-1), ['spectate_sound', JSON.stringify({ on: false, music: 1, hits: 0 })]);
});

test('a live song is nudged only for a real drift, with hysteresis', () => {
  // [ms behind the wanted position, within the settle period, whether it is nudged]
  const cases = [[30, false, true], [20, false, false], [10, true, true], [4, true, false]];
  for (const [behind, settling, nudged] of cases) {
    const r = rig();
    r.s.sync(10000, 1, true, false, false); // starts the song at 10.06 s
    assert.equal(r.el.paused, false);
    const start = settling ? 0 : 3500;
    for (let i = 0; i < 20; i++) {
      r.at(start + i * 50);
      const mt = 10000 + (start + i * 50);
      r.el.currentTime = mt / 1000 - behind / 1000;
      r.s.sync(mt, 1, true, false, false);
    }
    assert.equal(r.el.playbackRate, nudged ? 1.015 : 1, behind + ' ms behind, settling ' + settling);
  }
  const r = rig();
  r.s.sync(0, 1, true, false, false);
  r.at(4000); r.el.currentTime = 3.97; r.s.sync(4000, 1, true, false, false);
  for (let i = 1; i < 10; i++) { r.at(4000 + i * 50); r.el.currentTime = (4000 + i * 50) / 1000 - 0.03; r.s.sync(4000 + i * 50, 1, true, false, false); }
  assert.equal(r.el.playbackRate, 1.015);
  r.at(5000); r.el.currentTime = 5 - 0.007; r.s.sync(5000, 1, true, false, false);
  assert.equal(r.el.playbackRate, 1.015, 'still more than 5 ms off: holds');
  for (let i = 1; i < 10; i++) { r.at(5000 + i * 50); r.el.currentTime = (5000 + i * 50) / 1000 - 0.002; r.s.sync(5000 + i * 50, 1, true, false, false); }
  assert.equal(r.el.playbackRate, 1, 'within 5 ms: stops');
});

test('a jump of the map time seeks once; a second within a second does not', () => {
  const r = rig();
  r.s.sync(10000, 1.5, true, true, false);
  assert.equal(r.el.preservesPitch, false, 'the pitch follows with NC');
  r.at(3000); r.el.currentTime = 13; r.s.sync(12000, 1.5, true, true, false);
  assert.ok(Math.abs(r.el.currentTime - (12 + 0.045)) < 1e-9);
  r.at(3500); r.el.currentTime = 17; r.s.sync(14000, 1.5, true, true, false);
  assert.equal(r.el.currentTime, 17);
  r.s.sync(null, 1, true, false, false);
  assert.equal(r.el.paused, true, 'no map time: paused');
});

test('a replay follows its song: dt grows with the song ahead, within 5 % or 25 %', () => {
  const r = rig();
  assert.equal(r.s.follow(16), 16, 'nothing known');
  r.s.ahead = 10; r.s.rate = 1;
  assert.ok(Math.abs(r.s.follow(100) - 102) < 1e-9);
  r.s.smooth = null; r.s.ahead = 40;
  assert.ok(Math.abs(r.s.follow(100) - 108) < 1e-9, "over 30 ms: up to 25 %");
  r.s.smooth = null; r.s.ahead = 30;
  assert.ok(Math.abs(r.s.follow(10) - 10.5) < 1e-9, "within 5 %");
  r.s.smooth = null; r.s.ahead = 200;
  assert.ok(Math.abs(r.s.follow(100) - 125) < 1e-9);
  r.s.smooth = null; r.s.ahead = 20; r.s.rate = 2;
  assert.ok(Math.abs(r.s.follow(100) - (100 + 10 * 0.2)) < 1e-9);
});

test('a fail slows the song, halves the music and closes the low-pass', () => {
  const r = rig();
  r.s.lp = { frequency: { value: 22000 } };
  r.s.mg = { gain: { value: 1 } };
  r.s.failing(0.5, 1, true, 1000);
  assert.deepEqual([r.el.playbackRate, r.s.mg.gain.value, r.el.currentTime, r.el.paused], [0.5, 0.45 * 0.5, 1, false]);
  assert.ok(Math.abs(r.s.lp.frequency.value - (22000 - 21700 * 0.875)) < 1e-6);
  r.s.failing(1, 1, true, 1000);
  assert.equal(r.el.paused, true);
});

// A stream whose map time is its stream time less 100000 ms; cursor and numbers as given.
function stream({ samples, reports, status = 'playing' }) {
  const track = { s: samples, at(t) { let p = null; for (const x of samples) if (x.t <= t) p = x; return p; } };
  const stats = { f: reports, mapAt: (t) => t - 100000 };
  const v = { head: 0, playhead() { return this.head; }, tracks: new Map([[1, track]]), stats: new Map([[1, stats]]), status: () => status };
  return v;
}
const bare = () => { const played = []; return { played, lastT: null, hit: new Set(), pend: [], play(snd, secs, tag) { played.push({ snd, secs, tag }); } }; };
const step = (o, v, t, map, mods = '') => { v.head = t; A.SpectateSound.prototype.step.call(o, v, 1, map, mods); };
const circle = (t, x = 100, y = 100) => ({ kind: 'circle', t, end: t, x, y, snd: { hs: 0, set: 'soft', add: 'soft', vol: 80 } });
const mapOf = (objects, od) => ({ parsed: { objects }, look: { radius: 30, flip: false, od }, rate: 0, time: (a) => a - 100000 });

test('a live press sounds the circle it lands on within the window, at the press', () => {
  // [OD, ms the press comes before the circle, whether it sounds]
  const cases = [[8, 100, true], [10, 101, false], [10, 100, true], [undefined, 160, true], [undefined, 161, false]];
  for (const [od, early, sounds] of cases) {
    const T = 100000 + 5000;
    const samples = [{ t: T - 400, x: 100, y: 100, k: 0 }, { t: T - early, x: 100, y: 100, k: 4 }, { t: T + 300, x: 100, y: 100, k: 4 }];
    const v = stream({ samples, reports: [{ at: T - 1000, h: [0, 0, 0, 0], c: 0, k: [0, 0, 0, 0] }] });
    const o = bare();
    const map = mapOf([circle(5000)], od);
    step(o, v, T - 600, map);
    step(o, v, T - 300, map);
    step(o, v, T + 100, map);
    assert.equal(o.played.length, sounds ? 1 : 0, `OD ${od}, ${early} ms early`);
    if (sounds) assert.equal(o.played[0].tag.i, 0);
  }
});

test('two circles under the cursor: each press takes the nearer one, then the other', () => {
  const T = 100000 + 5000;
  const samples = [{ t: T - 500, x: 100, y: 100, k: 0 }, { t: T - 10, x: 100, y: 100, k: 4 }, { t: T + 20, x: 100, y: 100, k: 0 },
    { t: T + 40, x: 100, y: 100, k: 8 }, { t: T + 400, x: 100, y: 100, k: 8 }];
  const v = stream({ samples, reports: [{ at: T - 1000, h: [0, 0, 0, 0], c: 0 }] });
  const o = bare();
  const map = mapOf([circle(4990), circle(5060)], 5);
  step(o, v, T - 300, map);
  step(o, v, T - 200, map);
  step(o, v, T + 100, map);
  assert.deepEqual(o.played.map((p) => p.tag.i), [0, 1]);
});

test('a combo of 20 or more broken by a miss plays the combo break, without the map too', () => {
  for (const [combo, breaks] of [[25, true], [19, false], [20, true]]) {
    const v = stream({ samples: [{ t: 0, x: 0, y: 0, k: 0 }], reports: [{ at: 1000, h: [combo, 0, 0, 0], c: combo }, { at: 1100, h: [combo, 0, 0, 1], c: 0 }] });
    const o = bare();
    step(o, v, 900, null);
    step(o, v, 1200, null);
    assert.equal(o.played.filter((p) => p.snd && p.snd.name === 'combobreak').length, breaks ? 1 : 0, 'combo ' + combo);
  }
});

test('a judged replay sounds its judged notes at their moments, slider edges after, misses not', () => {
  const slider = { kind: 'slider', t: 5200, end: 5600, x: 0, y: 0, slides: 2, edges: [{ hs: 0 }, { hs: 2 }, { hs: 4 }], snd: { hs: 0 } };
  const map = { ...mapOf([circle(5000), slider, { kind: 'spinner', t: 5700, end: 5900, snd: { hs: 0 } }], 5),
    judged: { judgements: [{ i: 0, kind: 300, err: -12 }, { i: 1, kind: 100, err: 0 }, { i: 2, kind: 0, err: null }] } };
  const v = stream({ samples: [{ t: 0, x: 0, y: 0, k: 0 }], reports: [{ at: 0, h: [0, 0, 0, 0], c: 0 }] });
  const o = bare();
  for (let t = 104800; t <= 106200; t += 100) step(o, v, t, map);
  assert.deepEqual(o.played.map((p) => p.tag.i ?? 'edge ' + p.tag.p.mt), [0, 1, 'edge 5400', 'edge 5600']);
  const v2 = stream({ samples: [{ t: 0, x: 0, y: 0, k: 0 }], reports: [{ at: 0, h: [0, 0, 0, 0], c: 0 }], status: 'menus' });
  step(o, v2, 106300, map);
  assert.deepEqual([o.hit.size, o.pend.length], [0, 0], 'out of the map: the next starts from its first note');
});
