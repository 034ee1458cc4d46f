// What judging and playing a replay cost against reading it: a built 60-Hz perfect play of
// 2785319.osu (601 objects, about two minutes), each step timed after warm-up, medians in µs
// (reading, judging and a new Player in CPU time, the seeks in wall time), and each ratio the
// median of the per-round ratios with its quartiles.
//   node tests/bench/replay_engine.mjs [rounds, default 30]
// Targets: judge ≤ 1× Osr.parse of the same file; new Player (judge, numbers, events) ≤ 3×;
// seeking back by 1 ms (a rebuild with 9 s of history) ≤ 1.5× feeding the same 9 s forward.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const require = createRequire(import.meta.url);
const { OsuMap, Osr, OsrPlay, fixture } = require('../ui/engine/load.js');
const { buildPlay } = require('../ui/engine/play-builder.js');

const ROUNDS = Number(process.argv[2]) || 30;
const map = OsuMap.parse(readFileSync(fixture('maps', '2785319.osu'), 'utf8'));
const { osr } = buildPlay(map);
const replay = Osr.parse(osr);

// CPU time of this process for one call, in µs: other work on a shared machine moves it far
// less than wall time.
function cpuUs(fn) {
  const c = process.cpuUsage();
  fn();
  const d = process.cpuUsage(c);
  return d.user + d.system;
}
const med = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
const quartiles = (list) => {
  const s = list.slice().sort((a, b) => a - b);
  return [s[Math.floor(s.length / 4)], s[Math.min(s.length - 1, Math.floor(s.length * 3 / 4))]];
};

// Reading, judging and a new Player, timed in turn within each round (the order turning each
// round) after a warm-up, so the ratios compare work done under the same conditions.
const steps = {
  parse: () => Osr.parse(osr),
  judge: () => OsrPlay.judge(map, replay),
  player: () => new OsrPlay.Player(replay, map),
};
for (let q = 0; q < 5; q++) for (const fn of Object.values(steps)) fn();
const times = { parse: [], judge: [], player: [] };
for (let q = 0; q < ROUNDS; q++) {
  const names = Object.keys(steps);
  for (const k of q % 2 ? names.reverse() : names) times[k].push(cpuUs(steps[k]));
}
const parse = med(times.parse), judge = med(times.judge), player = med(times.player);
const ratioOf = (k) => times[k].map((v, q) => v / times.parse[q]);

// Seeking: a player standing at X sought back to X − 1 (a rebuild), against a player at
// X − 9001 fed forward to X − 1. The two are timed in turn within one loop, so both run on the
// same warmed-up code and heap.
const p = new OsrPlay.Player(replay, map);
const X = 60000;
const backs = [], forwards = [];
const timed = (fn) => { const t0 = process.hrtime.bigint(); fn(); return Number(process.hrtime.bigint() - t0) / 1000; };
for (let q = 0; q < ROUNDS * 10 + 50; q++) {
  p.seek(X);
  const b = timed(() => p.seek(X - 1));
  p.seek(0);
  p.seek(X - 9001);
  const f = timed(() => p.seek(X - 1));
  if (q >= 50) { backs.push(b); forwards.push(f); }
}
const seekBack = med(backs), forward = med(forwards);
const seekRatios = backs.map((v, q) => v / forwards[q]);

const rows = [
  ['Osr.parse', parse, null, null],
  ['judge', judge, ratioOf('judge'), 1],
  ['new Player', player, ratioOf('player'), 3],
  ['seek back 1 ms', seekBack, seekRatios, 1.5],
  ['feed 9 s forward', forward, null, null],
];
console.log(`frames ${replay.frames.length}, objects ${map.objects.length}, rounds ${ROUNDS}; medians, ratios per round`);
for (const [name, us, ratios, target] of rows) {
  let r = '';
  if (ratios) {
    const m = med(ratios), [q1, q3] = quartiles(ratios);
    r = `  ratio ${m.toFixed(2)} (quartiles ${q1.toFixed(2)}-${q3.toFixed(2)}; target ≤ ${target}) ${m <= target ? 'ok' : 'OVER'}`;
  }
  console.log(`${name.padEnd(18)} ${us.toFixed(0).padStart(8)} µs${r}`);
}
