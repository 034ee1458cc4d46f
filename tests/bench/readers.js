'use strict';
// Reader speed against references on the same inputs, one timed run after a warm-up:
//   OsuMap.parse (alone, and with look + stacks) against osu-parsers' beatmap decoder per map;
//   Osr.lzma against `xz --format=lzma -dc` per replay frame stream and on one ~32 MiB stream;
//   OsuSkin.listZip + readZip of every entry against `bsdtar -xOf` into a pipe, per archive.
// Run: node tests/bench/readers.js   (osu-parsers is used when it can be required)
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
let parsers = null;
try { parsers = require('osu-parsers'); } catch (e) { parsers = null; }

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

const rows = [];
const row = (group, name, ours, theirs, note) => {
  rows.push({ group, name, ours, theirs, note });
  const ratio = theirs === null ? '' : (ours / theirs).toFixed(2) + 'x ours/ref';
  console.log(`${group.padEnd(6)} ${name.slice(0, 44).padEnd(44)} ours ${ours.toFixed(3).padStart(9)} ms` +
    (theirs === null ? '' : `  ref ${theirs.toFixed(3).padStart(9)} ms  ${ratio}`) + (note ? `  ${note}` : ''));
};

async function main() {
  console.log('-- maps: OsuMap.parse vs osu-parsers BeatmapDecoder (target: at least 2x faster)');
  let oursAll = 0, oursFullAll = 0, refAll = 0;
  for (const file of [...list('maps', '.osu'), ...list('pairs', '.osu')]) {
    const text = fs.readFileSync(file, 'utf8');
    const ours = timeSync(() => OsuMap.parse(text), 100);
    const full = timeSync(() => { const m = OsuMap.parse(text); OsuMap.look(m, 'HR'); }, 100);
    let ref = null;
    if (parsers) {
      const decoder = new parsers.BeatmapDecoder();
      ref = timeSync(() => decoder.decodeFromString(text, { parseStoryboard: false }), 100);
      refAll += ref;
    }
    oursAll += ours;
    oursFullAll += full;
    row('map', path.basename(file), ours, ref);
    row('map+', path.basename(file) + ' (look + stacks)', full, ref);
  }
  if (parsers) {
    console.log(`map    all maps: parse ${(refAll / oursAll).toFixed(2)}x faster, with look + stacks ${(refAll / oursFullAll).toFixed(2)}x faster`);
  } else {
    console.log('map    osu-parsers is not installed: no reference figures');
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
