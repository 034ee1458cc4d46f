'use strict';
// Reader speed against references on the same inputs:
//   OsuMap.parse (alone, and with look + stacks) against osu-parsers' beatmap decoder over every
//   fixture map: after a warm-up, ROUNDS rounds each timing one pass of both sides over the same
//   texts, in alternating order, in CPU time of this process (other work on a shared machine
//   moves it far less than wall time); printed: the median and spread of each side and of the
//   per-round ratio;
//   Osr.lzma against `xz --format=lzma -dc` per replay frame stream and on one ~32 MiB stream;
//   OsuSkin.listZip + readZip of every entry against `bsdtar -xOf` into a pipe, per archive.
// Run: node tests/bench/readers.js [rounds, default 31]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..');
const FIX = path.join(ROOT, 'tests', 'fixtures');
const Osr = require(path.join(ROOT, 'ui', 'osr.js'));
const OsuMap = require(path.join(ROOT, 'ui', 'osumap.js'));
const OsuSkin = require(path.join(ROOT, 'ui', 'osuskin.js'));
const { lzmaCompress, frameStream } = require(path.join(ROOT, 'tests', 'fakes', 'osr-builder.js'));
// A development dependency (package.json): the map figure means nothing without it.
const parsers = require('osu-parsers');
const ROUNDS = Number(process.argv[2]) || 31;

const list = (dir, ext) => fs.readdirSync(path.join(FIX, dir)).filter((f) => f.endsWith(ext)).map((f) => path.join(FIX, dir, f));
const now = () => Number(process.hrtime.bigint()) / 1e6;

// Repeats fn until at least minMs have passed; returns ms per call.
function timeSync(fn, minMs = 200) {
  fn();
  let n = 0;
  const t0 = now();
  let t = t0;
  while (t - t0 < minMs) { fn(); n++; t = now(); }
  return (t - t0) / n;
}
async function timeAsync(fn, minMs = 200) {
  await fn();
  let n = 0;
  const t0 = now();
  let t = t0;
  while (t - t0 < minMs) { await fn(); n++; t = now(); }
  return (t - t0) / n;
}

function cpuMs(fn) {
  const c = process.cpuUsage();
  fn();
  const d = process.cpuUsage(c);
  return (d.user + d.system) / 1000;
}

function stats(list) {
  const s = list.slice().sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: at(0.5), q1: at(0.25), q3: at(0.75), min: s[0], max: s[s.length - 1] };
}
const spread = (list, div = 1) => {
  const st = stats(list);
  return `quartiles ${(st.q1 / div).toFixed(2)}-${(st.q3 / div).toFixed(2)}`;
};

// Times the sides in turn for a number of rounds after a warm-up, the order turning each round so
// that neither always runs first; returns the CPU ms of each side per round.
function compare(sides, rounds) {
  const names = Object.keys(sides);
  for (let w = 0; w < 5; w++) for (const k of names) sides[k]();
  const out = Object.fromEntries(names.map((k) => [k, []]));
  for (let q = 0; q < rounds; q++) {
    const order = q % 2 ? names.slice().reverse() : names;
    for (const k of order) out[k].push(cpuMs(sides[k]));
  }
  return out;
}

const rows = [];
const row = (group, name, ours, theirs, note) => {
  rows.push({ group, name, ours, theirs, note });
  const ratio = theirs === null ? '' : (ours / theirs).toFixed(2) + 'x ours/ref';
  console.log(`${group.padEnd(6)} ${name.slice(0, 44).padEnd(44)} ours ${ours.toFixed(3).padStart(9)} ms` +
    (theirs === null ? '' : `  ref ${theirs.toFixed(3).padStart(9)} ms  ${ratio}`) + (note ? `  ${note}` : ''));
};

async function main() {
  console.log(`-- maps: OsuMap.parse vs osu-parsers BeatmapDecoder, ${ROUNDS} rounds (target: at least 2x faster)`);
  const texts = [...list('maps', '.osu'), ...list('pairs', '.osu')].map((f) => ({ name: path.basename(f), text: fs.readFileSync(f, 'utf8') }));
  const decoder = new parsers.BeatmapDecoder();
  const sides = {
    ours: (t) => OsuMap.parse(t),
    'ours+look': (t) => OsuMap.look(OsuMap.parse(t), 'HR'),
    ref: (t) => decoder.decodeFromString(t, { parseStoryboard: false }),
  };
  const all = texts.map((e) => e.text);
  const passOf = (fn, list, reps) => () => { for (let r = 0; r < reps; r++) for (const t of list) fn(t); };
  // Enough repetitions that one pass of ours takes some 20 ms of CPU time.
  const one = cpuMs(passOf(sides.ours, all, 1));
  const reps = Math.max(1, Math.ceil(20 / Math.max(0.01, one)));
  const res = compare(Object.fromEntries(Object.entries(sides).map(([k, fn]) => [k, passOf(fn, all, reps)])), ROUNDS);
  const per = (k) => `${(stats(res[k]).median / reps).toFixed(2)} ms (${spread(res[k], reps)})`;
  console.log(`map    all ${texts.length} maps, one pass: ours ${per('ours')}, with look + stacks ${per('ours+look')}, ref ${per('ref')}`);
  const ratio = (k) => res.ref.map((r, q) => r / res[k][q]);
  for (const k of ['ours', 'ours+look']) {
    const st = stats(ratio(k));
    console.log(`map    ${k.padEnd(9)} ${st.median.toFixed(2)}x faster than ref (median of ${ROUNDS} rounds; ` +
      `quartiles ${st.q1.toFixed(2)}-${st.q3.toFixed(2)}, range ${st.min.toFixed(2)}-${st.max.toFixed(2)})`);
  }
  for (const e of texts.filter((x) => x.text.length > 20000)) {
    const r = compare({ ours: passOf(sides.ours, [e.text], 10), ref: passOf(sides.ref, [e.text], 10) }, Math.min(ROUNDS, 15));
    row('map', e.name, stats(r.ours).median / 10, stats(r.ref).median / 10, `median of ${Math.min(ROUNDS, 15)} rounds`);
  }

  console.log('-- replays: Osr.lzma vs xz --format=lzma -dc (target: no worse than 4x slower)');
  const xzTime = (bytes) => timeSync(() => execFileSync('xz', ['--format=lzma', '-dc'], { input: bytes, maxBuffer: 1 << 28 }), 300);
  for (const file of [...list('replays', '.osr'), ...list('pairs', '.osr')]) {
    const stream = frameStream(fs.readFileSync(file));
    if (!stream.length) continue;
    row('lzma', path.basename(file), timeSync(() => Osr.lzma(stream)), xzTime(stream));
  }
  const cache = path.join(os.tmpdir(), 'mireloquin-readers-bench-32mib.lzma');
  let big;
  if (fs.existsSync(cache)) {
    big = fs.readFileSync(cache);
  } else {
    // cursor-frame text like a long replay's, about 32 MiB
    let seed = 1;
    const rand = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296);
    const parts = [];
    let size = 0;
    while (size < 32 * 1024 * 1024) {
      const f = `${16 + Math.floor(rand() * 3)}|${(rand() * 512).toFixed(4)}|${(rand() * 384).toFixed(4)}|${rand() < 0.3 ? 5 : 0},`;
      parts.push(f);
      size += f.length;
    }
    big = lzmaCompress(parts.join(''));
    fs.writeFileSync(cache, big);
  }
  const bigOut = Osr.lzma(big).length;
  row('lzma', `32 MiB stream (${(bigOut / 1048576).toFixed(1)} MiB out)`, timeSync(() => Osr.lzma(big), 1000), xzTime(big));

  console.log('-- archives: listZip + readZip of every entry vs bsdtar -xOf into a pipe (no target yet)');
  for (const file of [...list('skins', '.osk'), ...list('archives', '.osz')]) {
    const bytes = fs.readFileSync(file);
    const ours = await timeAsync(async () => {
      for (const e of OsuSkin.listZip(bytes)) if (!e.name.endsWith('/')) await OsuSkin.readZip(bytes, e);
    });
    const ref = timeSync(() => execFileSync('bsdtar', ['-xOf', file], { maxBuffer: 1 << 28 }), 300);
    row('zip', path.basename(file), ours, ref);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
