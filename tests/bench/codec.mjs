// Cursor packets against JSON for the same batches: samples a second to write and to read, and
// bytes a sample. 100,000 samples, 64 a batch, 8 ms apart, small moves with some jumps and key
// changes, from a fixed seed.
import { createRequire } from 'node:module';
import { seeded } from '../fakes/seeded.js';
import { bestInTurns } from './turns.mjs';
const require = createRequire(import.meta.url);
const C = require('../../ui/cursor-codec.js');

const N = 100000;
const rnd = seeded(30);
const samples = [];
let x = 256, y = 192, k = 0;
for (let i = 0; i < N; i++) {
  if (rnd() < 0.01) { x = rnd() * 512; y = rnd() * 384; } else { x += (rnd() - 0.5) * 12; y += (rnd() - 0.5) * 12; }
  if (rnd() < 0.03) k ^= rnd() < 0.5 ? 4 : 8;
  samples.push({ t: 1.7e12 + i * 8, x: Math.round(x * 100) / 100, y: Math.round(y * 100) / 100, k });
}
const batches = [];
for (let i = 0; i < N; i += 64) batches.push(samples.slice(i, i + 64));
const tuples = batches.map((b) => b.map((s) => [s.t, s.x, s.y, s.k]));

// The two sides in turns, each its best of 15 rounds (bestInTurns), as samples a second.
const pair = (a, b) => bestInTurns(a, b).map((ms) => N / (ms / 1000));
let packets = [], texts = [];
const [enc, js] = pair(() => { let seq = 0; packets = batches.map((b) => C.encode(b, seq++)[0]); },
  () => { texts = tuples.map((b) => JSON.stringify(b)); });
const [dec, jp] = pair(() => { for (const p of packets) C.decode(p); }, () => { for (const t of texts) JSON.parse(t); });
const pb = packets.reduce((n, p) => n + p.length, 0) / N;
const jb = texts.reduce((n, t) => n + Buffer.byteLength(t), 0) / N;
const f = (v) => Math.round(v).toLocaleString('en');
console.log(`encode ${f(enc)} samples/s, JSON.stringify ${f(js)}: ${(enc / js).toFixed(2)}x (target 2x)`);
console.log(`decode ${f(dec)} samples/s, JSON.parse ${f(jp)}: ${(dec / jp).toFixed(2)}x (target 1.5x)`);
console.log(`bytes a sample: packets ${pb.toFixed(2)}, JSON ${jb.toFixed(2)}: ${(pb / jb).toFixed(3)} (target 0.2 or less)`);
