// A seeded random source (mulberry32) for tests that draw their cases: the same seed gives the
// same cases, so a failure names the seed that shows it again.
//
//   seeded(seed) -> () => a number in [0, 1)
'use strict';

function seeded(seed = 1) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

module.exports = { seeded };
