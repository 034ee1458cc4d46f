// Two sides timed in turns: one round of each lets the engine compile them, then each round times
// a and then b, and each side keeps its best. On a shared machine the load comes and goes within a
// second, so both sides are timed on the machine as it is at that moment. Returns ms per round.
import { performance } from 'node:perf_hooks';

export function bestInTurns(a, b, rounds = 15) {
  a(); b();
  let ba = Infinity, bb = Infinity;
  for (let r = 0; r < rounds; r++) {
    let t0 = performance.now(); a(); ba = Math.min(ba, performance.now() - t0);
    t0 = performance.now(); b(); bb = Math.min(bb, performance.now() - t0);
  }
  return [ba, bb];
}
