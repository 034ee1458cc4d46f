// What the hub's tosu broker adds per frame (trimming with Tosu.slim, encoding the trimmed frame,
// comparing it with the last one) against JSON.parse of the same raw frame, in the same run, on a
// playing frame with a 2,000-point strain graph and 1,500 hit errors: osu!stable's (mods read from
// the bits) and osu!lazer's (mods from the second feed). Target: a ratio of 0.25 or less; it was
// 0.05 to 0.06 before the mods were read as acronyms, and should stay there.
// shared.js runs as a plain function here: a jsdom or vm global would slow every global lookup
// and time the harness instead of the broker.
//   node tests/bench/broker.mjs [rounds, default 2000]
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { playingFrame, lazerPlaying, v2From } from '../fixtures/tosu/frames.mjs';

const ROUNDS = Number(process.argv[2]) || 2000;
const source = readFileSync(new URL('../../ui/shared.js', import.meta.url), 'utf8');
const quiet = { addEventListener() {} };
const Tosu = new Function('window', 'document', 'location', source + '\nreturn Tosu;')(quiet, quiet, { pathname: '/hub.html' });
const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const us = (ms) => (ms * 1000).toFixed(1);

function bench(name, frame, second) {
  if (second && typeof Tosu.second === 'function') Tosu.second(second);
  const raw = JSON.stringify(frame);
  const parsed = JSON.parse(raw);
  let last = '', same = 0, sink = 0;
  const step = () => {
    const text = JSON.stringify(Tosu.slim(parsed));
    if (text === last) same++;
    last = text;
  };
  for (let i = 0; i < 300; i++) { sink += JSON.parse(raw).menu.state; step(); }
  const parse = [], broker = [];
  for (let i = 0; i < ROUNDS; i++) {
    let t = performance.now();
    for (let k = 0; k < 10; k++) sink += JSON.parse(raw).menu.state;
    parse.push((performance.now() - t) / 10);
    t = performance.now();
    for (let k = 0; k < 10; k++) step();
    broker.push((performance.now() - t) / 10);
  }
  const p = median(parse), b = median(broker);
  console.log(`${name}: raw frame ${raw.length} bytes, trimmed ${last.length} bytes, ${ROUNDS} rounds of 10 (repeats seen ${same}, ${sink & 1})`);
  console.log(`  JSON.parse of the raw frame       ${us(p)} us per frame (median)`);
  console.log(`  broker: slim + encode + compare   ${us(b)} us per frame (median)`);
  console.log(`  ratio ${(b / p).toFixed(3)} (target <= 0.25)`);
}

const opts = { strainPoints: 2000, errors: 1500 };
bench('osu!stable', playingFrame(1100, {}, opts));
const acronyms = ['HD', 'DT', 'SV2'];
const lazer = lazerPlaying(1100, { acronyms, ...opts });
bench('osu!lazer', lazer, v2From(lazer, {}, { acronyms }));
