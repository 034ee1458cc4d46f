// Match recordings on their virtual clock: reading, cut stretches, the two clocks, seeking with
// the viewer kept or started over, tries, standings, best tries and the race.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const UI = path.join(__dirname, '..', '..', '..', 'ui');
const C = require(path.join(UI, 'cursor-codec.js'));
global.CursorCodec = C;
global.CursorView = require(path.join(UI, 'cursor-view.js'));
const R = require(path.join(UI, 'cursor-replay.js'));

const T0 = 1_700_000_000_000;
const cur = (t, id, x = 100) => ({ t, id, b: Buffer.from(C.encode([{ t: t % 2 ** 32, x, y: 100, k: 0 }])[0]).toString('base64') });
const st = (t, id, s) => ({ t, id, st: { at: t, ...s } });
const meta = (t, id, m) => ({ t, id, meta: m });
const nd = (lines) => lines.map((l) => (typeof l === 'string' ? l : JSON.stringify(l))).join('\n');

test('reading keeps events and marks in time order and skips what does not parse', () => {
  const text = nd([{ v: 1 }, '', st(T0 + 50, 2, {}), cur(T0 + 10, 1), { t: T0, ev: 'match' }, meta(T0 + 10, 2, { mods: 'HD' }), '{"t": 9']);
  const r = new R.Replay(text);
  assert.deepEqual(r.header, { v: 1 });
  assert.deepEqual(r.events.map((e) => e.t - T0), [10, 10, 50]);
  assert.deepEqual(r.ids, [1, 2]);
  assert.equal(r.t0, T0);
  assert.equal(r.span, 50 + 1500);
  assert.equal(r.marks.length, 1);
  const only = new R.Replay(text, { only: 2 });
  assert.deepEqual([only.ids, only.marks.length], [[2], 0]);
  const none = new R.Replay('');
  assert.deepEqual([none.empty, none.duration], [true, 1500]);
  assert.equal(new R.Replay('', { cut: true }).duration, 0);
});

test('cut playback joins numbers 3000 ms apart, splits 3001, and starts a lead-in where the tail ends', () => {
  const cases = [
    ['3000 apart', [0, 3000], [[0, 4500]]],
    ['3001 apart: the lead-in starts where the tail ends', [0, 3001], [[0, 4000], [4000, 4501]]],
    ['far apart', [0, 20000], [[0, 4000], [20000, 21500]]],
  ];
  for (const [name, times, want] of cases) {
    const r = new R.Replay(nd([meta(T0, 1, { map: 'A', bid: 7 }), ...times.map((t) => st(T0 + t, 1, { mt: 1 }))]), { cut: true });
    assert.deepEqual(r.cuts.map((c) => [c.from, c.to]), want, name);
    assert.deepEqual([r.cuts[0].map, r.cuts[0].bid], ['A', 7]);
    assert.equal(r.duration, want.reduce((n, [a, b]) => n + b - a, 0));
  }
  const r = new R.Replay(nd([st(T0, 1, {}), st(T0 + 20000, 1, {})]), { cut: true });
  const [a, b] = r.cuts;
  assert.equal(r.posOf((a.to + b.from) / 2), a.to - a.from, 'a left-out moment maps to the next stretch');
  assert.equal(r.realOf(r.duration), b.to);
  assert.equal(r.realOf(a.to - a.from + 10), b.from + 10);
});

test('seeking feeds on within 9 s and starts a new viewer further or backwards, keeping the mods', () => {
  const lines = [meta(T0, 1, { mods: 'DT' })];
  for (let t = 100; t <= 30000; t += 100) lines.push(cur(T0 + t, 1, t % 500));
  const r = new R.Replay(nd(lines));
  r.seek(1000);
  const v = r.viewer;
  r.seek(6000);
  assert.equal(r.viewer, v, '5 s ahead feeds on');
  r.seek(16000);
  assert.notEqual(r.viewer, v, '10 s ahead starts over');
  assert.equal(r.metas[1].mods, 'DT', 'mods from before the kept stretch');
  assert.ok(r.viewer.tracks.get(1).s[0].t >= T0 + 16000 - 9000, 'only the last 9 s fed again');
  const w = r.viewer;
  r.seek(15999);
  assert.notEqual(r.viewer, w, 'a ms back starts over');
  r.seek('x');
  assert.equal(r.pos, 0);
  r.seek(1e12);
  assert.equal(r.pos, r.duration);
  r.play();
  assert.equal(r.pos, 0, 'play at the end starts over');
  r.tick(1000);
  assert.equal(r.pos, 1000);
  r.speed = 2; r.tick(1e9);
  assert.deepEqual([r.pos, r.playing], [r.duration, false]);
});

test('tries: retries, long gaps and rates split them', () => {
  const rec = (mts, gap = 500, mods = '') => new R.Replay(nd([meta(T0, 1, { mods }),
    ...mts.map((mt, i) => st(T0 + 1000 + i * gap, 1, { mt, sc: i, mc: 10 - i }))]));
  const n = (r) => (R.tries(r)[1] || []).length;
  assert.equal(n(rec([40000, 39500])), 1);
  assert.equal(n(rec([40000, 38900])), 2);
  assert.equal(n(rec([1000, 2000], 10001)), 2);
  const [t] = R.tries(rec([3000, 4000], 500, 'HDDT'))[1];
  assert.deepEqual([t.start, t.rate, t.mc, t.sc, t.end], [T0 + 1000 - 2000, 1.5, 10, 1, T0 + 1500]);
  assert.equal(R.tries(rec([1, 2]), T0 + 1200)[1].length, 1, 'numbers before from are skipped');
});

test('standings before any numbers keep the order; a countdown still to start gives no clock', () => {
  const r = new R.Replay(nd([{ t: T0, ev: 'card' }, { t: T0 + 10, ev: 'status', s: 'countdown', starts_at: T0 + 60000 }, cur(T0 + 20, 3), cur(T0 + 20, 1)]));
  r.seek(2000);
  const s = R.standings(r, [3, 1]);
  assert.deepEqual(s.rows, [{ id: 3, now: null, best: null, tries: 0 }, { id: 1, now: null, best: null, tries: 0 }]);
  assert.equal(s.clock, null);
});

test('standings rank finished tries by their best value, then by the play now', () => {
  const lines = [{ t: T0, ev: 'card' }, { t: T0 + 1, ev: 'status', s: 'countdown', ends_at: T0 + 100000 }];
  for (let i = 0; i < 10; i++) lines.push(st(T0 + 1000 + i * 500, 1, { mt: i * 500, sc: i * 10 }));
  for (let i = 0; i < 10; i++) lines.push(st(T0 + 1000 + i * 500, 2, { mt: i * 500, sc: i * 20 }));
  lines.push(st(T0 + 20000, 1, { mt: 100, sc: 5 }));
  const r = new R.Replay(nd(lines));
  r.seek(25000 - r.t0 + T0 + 1500 - 1500);
  const s = R.standings(r, [1, 2], { memo: {} });
  assert.deepEqual(s.rows.map((x) => [x.id, x.best, x.tries]), [[2, 180, 1], [1, 90, 2]]);
  assert.equal(s.clock.left, T0 + 100000 - (r.now - r.delay));
});

test('bestTry takes the highest, or the nearest the target, the earlier on a tie', () => {
  const list = [{ sc: 100, pp: 1 }, { sc: 300, pp: 3 }, { sc: 300, pp: 2 }];
  assert.equal(R.bestTry(list), list[1]);
  assert.equal(R.bestTry(list, { pp: true, target: 2.5 }), list[1]);
  assert.equal(R.bestTry(list, { target: 200 }), list[0]);
  assert.equal(R.bestTry([]), null);
});

test('a race starts every player on their map together after the lead', () => {
  const lines = [];
  for (let t = 0; t <= 60000; t += 1000) lines.push(st(T0 + 10000 + t, 1, { mt: t }));
  for (let t = 0; t <= 75000; t += 1000) lines.push(st(T0 + 200000 + t, 2, { mt: t }));
  const race = new R.Race(nd(lines), [{ id: 1, start: T0 + 10000, end: T0 + 70000 }, { id: 2, start: T0 + 200000, end: T0 + 275000, rate: 1 }]);
  assert.equal(race.duration, 3000 + 75000 + 2500);
  race.seek(3000);
  for (const p of race.panes) assert.equal(p.rep.now - p.rep.delay, p.start, 'pane ' + p.id);
});

test('rateOf and the clock text', () => {
  assert.deepEqual(['HDNC', 'HT', 'DCDT', ''].map(R.rateOf), [1.5, 0.75, 1.5, 1]);
  assert.deepEqual([59500, -5, 83000, 5000].map(R.Replay.clock), ['1:00', '0:00', '1:23', '0:05']);
});
