// Builds plays for the judge from a map and a script per object: 60-Hz cursor frames that sit on
// each note and ride each slider's ball, presses at the scripted offsets, written out as a real
// .osr through the replay builder and read back with Osr.parse.
//
//   buildPlay(map, script, opts) -> { replay, frames, osr }
//     map     OsuMap.parse result
//     script  { [object index]: { off, miss, leave, release } }
//               off      press time - note time in ms (default 0)
//               miss     true: no press and the cursor stays away from the note
//               leave    [from, to] song ms during a slider where the cursor leaves the ball
//               release  song ms at which the slider's button is let go (default its end + 20)
//     opts    { mods ('' | 'HR' ...), modsBits, lazer (null | osu!lazer score object),
//               version, hz (60), spin (rad/ms, 0.04) }
'use strict';
const { buildOsr, framesText } = require('../../fakes/osr-builder.js');
const { OsuMap, Osr } = require('./load.js');

const STABLE_KEYS = [5, 10]; // K1 (with M1), K2 (with M2)
const LAZER_KEYS = [1, 2];

function buildPlay(map, script = {}, opts = {}) {
  const look = OsuMap.look(map, opts.mods || '');
  const lazer = opts.lazer || null;
  const keys = lazer ? LAZER_KEYS : STABLE_KEYS;
  const hz = opts.hz || 60;
  const spin = opts.spin || 0.04;
  const objs = map.objects;

  // Spans where the cursor is pinned to an object, and the button holds.
  const spans = [];
  const holds = [];
  objs.forEach((o, n) => {
    const s = script[o.i] || {};
    const off = s.off || 0;
    const press = o.t + off;
    const key = keys[n % 2];
    const head = OsuMap.place(o, { x: o.x, y: o.y }, look);
    if (o.kind === 'spinner') {
      spans.push({ a: o.t, b: o.end, at: (t) => ({ x: 256 + 60 * Math.cos((t - o.t) * spin), y: 192 + 60 * Math.sin((t - o.t) * spin) }) });
      if (!s.miss) holds.push({ from: o.t, to: o.end + 10, key });
      return;
    }
    if (s.miss) {
      spans.push({ a: o.t - 20, b: o.end + 20, at: () => ({ x: head.x > 256 ? head.x - 200 : head.x + 200, y: head.y }) });
      return;
    }
    if (o.kind === 'circle') {
      spans.push({ a: Math.min(o.t, press) - 20, b: Math.max(o.t, press) + 20, at: () => head });
      holds.push({ from: press, to: press + 30, key });
      return;
    }
    const d = Math.max(1, o.end - o.t);
    const ball = (t) => OsuMap.place(o, OsuMap.ballAt(o, (t - o.t) / d), look);
    const leave = s.leave;
    spans.push({
      a: Math.min(o.t, press) - 20,
      b: o.end + 20,
      at: (t) => {
        const p = t <= o.t ? head : ball(Math.min(t, o.end));
        if (leave && t >= leave[0] && t <= leave[1]) return { x: p.x > 256 ? p.x - 220 : p.x + 220, y: p.y };
        return p;
      },
    });
    holds.push({ from: press, to: s.release !== undefined ? s.release : o.end + 20, key });
  });

  const posAt = (t) => {
    let cur = -1;
    for (let q = 0; q < spans.length; q++) if (spans[q].a <= t) cur = q;
    if (cur >= 0 && t <= spans[cur].b) return spans[cur].at(t);
    const prev = cur >= 0 ? spans[cur] : null, next = spans[cur + 1];
    if (!prev && !next) return { x: 256, y: 192 };
    if (!prev) return next.at(next.a);
    if (!next) return prev.at(prev.b);
    const p = prev.at(prev.b), q = next.at(next.a);
    const u = (t - prev.b) / Math.max(1, next.a - prev.b);
    return { x: p.x + (q.x - p.x) * u, y: p.y + (q.y - p.y) * u };
  };
  const keysAt = (t) => {
    let k = 0;
    for (const h of holds) if (h.from <= t && t < h.to) k |= h.key;
    return k;
  };

  const first = objs.length ? objs[0].t : 0;
  let last = 0;
  for (const o of objs) last = Math.max(last, o.end);
  const start = Math.max(0, Math.floor(first - 1000));
  const times = new Set();
  for (let k = 0; ; k++) {
    const t = start + Math.round(k * 1000 / hz);
    if (t > last + 500) break;
    times.add(t);
  }
  for (const h of holds) { times.add(Math.round(h.from)); times.add(Math.round(h.to)); }
  const sorted = [...times].filter((t) => t >= 0).sort((a, b) => a - b);
  const frames = sorted.map((t) => {
    const p = posAt(t);
    // Playfield positions as the game writes them: a few decimals.
    return { t, x: Math.round(p.x * 1e4) / 1e4, y: Math.round(p.y * 1e4) / 1e4, k: keysAt(t) };
  });
  let prevT = 0;
  const text = framesText(frames.map((f) => { const w = f.t - prevT; prevT = f.t; return { w, x: f.x, y: f.y, k: f.k }; }));
  const osr = buildOsr({
    version: opts.version || (lazer ? 30000016 : 20250108),
    beatmapMd5: opts.beatmapMd5 || 'd41d8cd98f00b204e9800998ecf8427e',
    mods: opts.modsBits || 0,
    score: opts.score || 0,
    frames: text,
    lazer,
  });
  const replay = Osr.parse(osr);
  return { replay, frames, osr };
}

// A small map text: circles (and other objects) given as .osu hit-object rows.
function mapText({ od = 5, cs = 4, ar = 9, hp = 5, mul = 1.4, tickRate = 1, rows = [], timing = ['0,500,4,2,0,100,1,0'], breaks = [] }) {
  return [
    'osu file format v14', '', '[General]', 'StackLeniency: 0.7', 'Mode: 0', '',
    '[Difficulty]', `HPDrainRate:${hp}`, `CircleSize:${cs}`, `OverallDifficulty:${od}`, `ApproachRate:${ar}`,
    `SliderMultiplier:${mul}`, `SliderTickRate:${tickRate}`, '',
    '[Events]', ...breaks.map((b) => `2,${b[0]},${b[1]}`), '',
    '[TimingPoints]', ...timing, '', '[HitObjects]', ...rows, '',
  ].join('\n');
}

module.exports = { buildPlay, mapText, STABLE_KEYS, LAZER_KEYS };
