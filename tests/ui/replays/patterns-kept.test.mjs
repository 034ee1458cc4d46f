// The session analysis answers as it always has on the fixture maps: each map's kinds, events
// placed on their notes, and a whole session's report, against the answers kept before the
// analysis was made faster (patterns-kept.mjs says how they are made).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { analyse, session, KEPT } from './patterns-kept.mjs';

const require = createRequire(import.meta.url);
const Patterns = require('../../../ui/patterns.js');
const OsuMap = require('../../../ui/osumap.js');

test('the fixture maps analysed as the kept answers say', () => {
  const kept = JSON.parse(readFileSync(KEPT, 'utf8'));
  const now = JSON.parse(JSON.stringify(analyse(Patterns, OsuMap)));
  assert.ok(Object.keys(kept.kinds).length >= 5, 'several fixture maps read');
  for (const name of Object.keys(kept.kinds)) assert.deepEqual(now.kinds[name], kept.kinds[name], name);
  assert.deepEqual(now.placed, kept.placed);
  assert.deepEqual(now.report, kept.report);
});

// A plain reading of the rules, held beside the module: kinds as words, every event placed by a
// walk over the whole map, and a session's kinds as the sum of its plays taken one by one in the
// order they were played.
const num = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
function plainKinds(objs) {
  const gap = (i) => {
    const a = objs[i - 1], b = objs[i];
    if (a.kind === 'spinner' || b.kind === 'spinner') return null;
    let ex = num(a.x), ey = num(a.y);
    if (a.kind === 'slider' && Array.isArray(a.path) && a.path.length) {
      const p = (Math.max(1, Math.floor(num(a.slides)) || 1)) % 2 ? a.path[a.path.length - 1] : a.path[0];
      ex = num(p.x); ey = num(p.y);
    }
    const dx = num(b.x) - ex, dy = num(b.y) - ey;
    return { ms: num(b.t) - num(a.end != null ? a.end : a.t), px: Math.sqrt(dx * dx + dy * dy) };
  };
  const kinds = objs.map((o) => (o.kind === 'spinner' ? 'spinner' : 'other'));
  let start = 0;
  for (let i = 1; i <= objs.length; i++) {
    const g = i < objs.length ? gap(i) : null;
    if (g && g.ms > 0 && g.ms <= 125 && g.px <= 90) continue;
    if (i - start >= 3) kinds.fill(i - start >= 5 ? 'stream' : 'burst', start, i);
    start = i;
  }
  for (let i = 1; i < objs.length; i++) {
    const g = gap(i);
    if (kinds[i] === 'other' && g && g.ms > 0 && g.px >= 110 && g.px / g.ms >= 0.35) kinds[i] = 'jump';
  }
  return kinds.map((k, i) => (k === 'other' && objs[i].kind === 'slider' ? 'slider' : k));
}
function plainPlace(objs, t, kind) {
  let best = -1, bestD = Infinity;
  objs.forEach((o, i) => {
    let d = Infinity;
    if (kind === 0) {
      const judge = o.kind === 'slider' ? Math.min(num(o.end), num(o.t) + 450) : num(o.t);
      if (judge <= t + 60 && judge >= t - 450) d = t - judge + (judge > t ? 200 : 0);
    } else if (Math.abs(num(o.t) - t) <= 260) d = Math.abs(num(o.t) - t);
    if (d < bestD) { bestD = d; best = i; }
  });
  return best;
}
function plainSessionKinds(plays, maps) {
  const names = ['stream', 'burst', 'jump', 'slider', 'other'];
  const zero = () => Object.fromEntries(names.map((k) => [k, 0]));
  const out = { notes: zero(), misses: zero(), n100: zero(), n50: zero(), sliderbreaks: 0, analysed: 0 };
  for (const p of plays) {
    const map = Object.prototype.hasOwnProperty.call(maps, p.beatmap_id) ? maps[p.beatmap_id] : null;
    if (!map || !Array.isArray(map.objects) || !Array.isArray(p.events)) continue;
    const objs = map.objects, kinds = plainKinds(objs);
    const first = objs.length ? num(objs[0].t) : 0;
    const last = num(p.length_ms) || (objs.length ? num(objs[objs.length - 1].end) : 0);
    const reached = p.outcome === 'pass' ? Infinity : first + num(p.progress) * Math.max(0, last - first);
    for (let i = 0; i < objs.length && num(objs[i].t) <= reached; i++) if (kinds[i] !== 'spinner') out.notes[kinds[i]] += 1;
    for (const [t, kind] of p.events) {
      if (kind === 3) { out.sliderbreaks += 1; continue; }
      const i = plainPlace(objs, num(t), kind);
      if (i >= 0 && kinds[i] !== 'spinner') out[['misses', 'n100', 'n50'][kind]][kinds[i]] += 1;
    }
    out.analysed += 1;
  }
  return out;
}

test('a session analysed as the rules read plainly: fixture maps, and plays of maps taken in turns, shared, missing or without events', () => {
  const { maps, plays } = session(OsuMap);
  const names = Object.keys(maps);
  for (const name of names) assert.deepEqual(Patterns.classify(maps[name]), plainKinds(maps[name].objects), name);
  // The same map under a second id, plays of different maps in turns, a map not given, a play
  // without events: each play still counts once, on its own map.
  const mixed = { ...maps, again: maps[names[0]] };
  const turns = plays.slice(0, 12).map((p, i) => (i === 4 ? { ...p, beatmap_id: 'again' } : i === 5 ? { ...p, beatmap_id: 'nowhere' } : i === 6 ? { ...p, events: null } : p));
  for (const [list, given] of [[plays, maps], [turns, mixed]]) {
    const want = plainSessionKinds(list, given);
    const got = Patterns.report({ plays: list, maps: given });
    assert.equal(got.analysed, want.analysed);
    assert.deepEqual(got.kinds, { notes: want.notes, misses: want.misses, n100: want.n100, n50: want.n50, sliderbreaks: want.sliderbreaks });
  }
});
