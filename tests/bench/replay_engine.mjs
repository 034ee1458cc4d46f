// What judging and playing a replay cost against reading it: a built 60-Hz perfect play of
// 2785319.osu (601 objects, about two minutes), each step timed after warm-up, medians in µs.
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

// Median µs of fn() after warm-up; setup() runs before each call, outside the timing.
function median(fn, setup = () => {}) {
  for (let q = 0; q < 5; q++) { setup(); fn(); }
  const times = [];
  for (let q = 0; q < ROUNDS; q++) {
    setup();
    const t0 = process.hrtime.bigint();
    fn();
    times.push(Number(process.hrtime.bigint() - t0) / 1000);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const parse = median(() => Osr.parse(osr));
const judge = median(() => OsrPlay.judge(map, replay));
const player = median(() => new OsrPlay.Player(replay, map));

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
const mid = (list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)];
const seekBack = mid(backs), forward = mid(forwards);

const rows = [
  ['Osr.parse', parse, null, null],
  ['judge', judge, judge / parse, 1],
  ['new Player', player, player / parse, 3],
  ['seek back 1 ms', seekBack, seekBack / forward, 1.5],
  ['feed 9 s forward', forward, null, null],
];
console.log(`frames ${replay.frames.length}, objects ${map.objects.length}, rounds ${ROUNDS}`);
for (const [name, us, ratio, target] of rows) {
  const r = ratio === null ? '' : `  ratio ${ratio.toFixed(2)} (target ≤ ${target}) ${ratio <= target ? 'ok' : 'OVER'}`;
  console.log(`${name.padEnd(18)} ${us.toFixed(0).padStart(8)} µs${r}`);
}
