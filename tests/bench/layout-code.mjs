// What a layout code costs: layoutToCode + codeToLayout of the built-in "Default" and of a full
// 28-overlay layout with options changed everywhere, against JSON.stringify + JSON.parse of the
// same snapshot in the same run (target: at most 25x), and how long the OSUL2 code is against the
// snapshot's JSON (target: at most 0.25). Prints the figures, met or missed; asserts nothing.
//   node tests/bench/layout-code.mjs [rounds, default 200]
import { openLayoutPage, DEFAULT_SNAP, FULL_SNAP } from '../ui/overlays-tab/layout-page.mjs';

const ROUNDS = Number(process.argv[2]) || 200;
const p = openLayoutPage();
const w = p.page.window;
const full = p.page.run(FULL_SNAP);
const fromDefault = p.page.run(DEFAULT_SNAP);
w.__snaps = { Default: fromDefault, 'full 28': full };

// Code and JSON round trips timed in turns: 15 rounds of each, after a warm-up, and the median
// round of each. Every round lasts about ROUND_MS whichever side it times (the calls per round
// are counted from the warm-up): on a loaded machine a round of a few calls slips between two
// preemptions that a longer round cannot escape, which made the cheaper side look cheaper still.
const ROUND_MS = 20;
async function timePair(a, b) {
  const per = [];
  for (const fn of [a, b]) {
    let calls = 0;
    const t0 = process.hrtime.bigint();
    while (calls < 20 || Number(process.hrtime.bigint() - t0) / 1e6 < ROUND_MS) { await fn(); calls++; }
    per.push(Math.max(1, Math.round(calls * ROUND_MS / (Number(process.hrtime.bigint() - t0) / 1e6)), Math.round(ROUNDS / 10)));
  }
  const ta = [], tb = [];
  for (let r = 0; r < 15; r++) {
    for (const [fn, out, n] of [[a, ta, per[0]], [b, tb, per[1]]]) {
      const t0 = process.hrtime.bigint();
      for (let i = 0; i < n; i++) await fn();
      out.push(Number(process.hrtime.bigint() - t0) / 1e6 / n);
    }
  }
  const median = (xs) => xs.slice().sort((x, y) => x - y)[Math.floor(xs.length / 2)];
  return [median(ta), median(tb)];
}
// Page functions called straight from here: no script is compiled inside the timed loops.
const codeTrip = p.page.run('async (s) => codeToLayout(await layoutToCode(s))');
const jsonTrip = p.page.run('(s) => JSON.parse(JSON.stringify(s))');
for (const name of Object.keys(w.__snaps)) {
  w.__name = name;
  const snap = w.__snaps[name];
  const [codeMs, jsonMs] = await timePair(() => codeTrip(snap), async () => jsonTrip(snap));
  const code = await p.page.run('layoutToCode(__snaps[__name])');
  const jsonLen = p.page.run('JSON.stringify(__snaps[__name]).length');
  const ratio = codeMs / jsonMs;
  const short = code.length / jsonLen;
  console.log(`${name.padEnd(8)} code round trip ${codeMs.toFixed(3)} ms, JSON round trip ${jsonMs.toFixed(3)} ms: ${ratio.toFixed(1)}x (target <= 25x: ${ratio <= 25 ? 'met' : 'missed'})`);
  console.log(`${''.padEnd(8)} OSUL2 ${code.length} characters, snapshot JSON ${jsonLen}: ${short.toFixed(3)} (target <= 0.25: ${short <= 0.25 ? 'met' : 'missed'})`
  );
}
p.close();
