// Builds .osr replay files and LZMA "alone" streams for tests, the way osu! lays them out, with
// xz (xz-utils) as the compressor, run as a child process with argv only.
//
//   lzmaCompress(bytes | text, {size: 'open' | 'known' | N}) -> Buffer
//     'open'  : the header's size field is all 0xFF (xz's own output; decoding runs to the marker)
//     'known' : the size field patched to the true length (the stream still ends with a marker)
//     N       : the size field patched to N (a larger N: the marker comes first, the tail is zero)
//   framesText([{w, x, y, k}, ...]) -> "w|x|y|k,w|x|y|k,..." with the trailing comma osu! writes
//   buildOsr(fields) -> Buffer; every field has a default, so a test names only what it checks:
//     mode, version, beatmapMd5, player, replayMd5, n300, n100, n50, geki, katu, nmiss, score,
//     maxCombo, perfect (byte), mods, life (text), ticks (BigInt), frames (text, bytes or null),
//     frameLen (override of the stored length), scoreId (BigInt | null to leave it out),
//     lazer (object -> LZMA JSON block, bytes as the raw block, null to leave it out),
//     lazerLen (override of the stored block length), tail (bytes appended at the end).
//   osrString(text) -> the 0x0B + ULEB128 + UTF-8 form ('' -> 0x00).
//   frameStream(buffer) -> the replay's compressed frame stream, found by walking the header the
//     way osu! writes it (no checks: for well-formed files the test already trusts).
'use strict';
const { execFileSync } = require('node:child_process');

function lzmaCompress(input, { size = 'open', preset = '-6' } = {}) {
  const bytes = typeof input === 'string' ? Buffer.from(input, 'latin1') : Buffer.from(input);
  const out = execFileSync('xz', ['--format=lzma', preset, '-c'], { input: bytes, maxBuffer: 1 << 30 });
  if (size === 'open') return out;
  const n = size === 'known' ? bytes.length : size;
  out.writeBigUInt64LE(BigInt(n), 5);
  return out;
}

function framesText(frames) {
  return frames.map((f) => `${f.w}|${f.x}|${f.y}|${f.k}`).join(',') + ',';
}

function uleb(n) {
  const out = [];
  do {
    let b = n % 128;
    n = Math.floor(n / 128);
    if (n > 0) b |= 128;
    out.push(b);
  } while (n > 0);
  return Buffer.from(out);
}

function osrString(text) {
  if (text === '') return Buffer.from([0]);
  const body = Buffer.from(text, 'utf8');
  return Buffer.concat([Buffer.from([0x0b]), uleb(body.length), body]);
}

function u8(v) { return Buffer.from([v & 0xff]); }
function u16(v) { const b = Buffer.alloc(2); b.writeUInt16LE(v & 0xffff); return b; }
function i32(v) { const b = Buffer.alloc(4); b.writeInt32LE(v | 0); return b; }
function i64(v) { const b = Buffer.alloc(8); b.writeBigInt64LE(BigInt(v)); return b; }

function buildOsr(f = {}) {
  const o = {
    mode: 0, version: 20250108, beatmapMd5: 'd41d8cd98f00b204e9800998ecf8427e', player: 'Tester',
    replayMd5: '', n300: 0, n100: 0, n50: 0, geki: 0, katu: 0, nmiss: 0, score: 0, maxCombo: 0,
    perfect: 0, mods: 0, life: '', ticks: 0n, frames: null, scoreId: 0n, lazer: null, ...f,
  };
  let frameBytes = Buffer.alloc(0);
  if (typeof o.frames === 'string') frameBytes = lzmaCompress(o.frames);
  else if (o.frames) frameBytes = Buffer.from(o.frames);
  const parts = [
    u8(o.mode), i32(o.version), osrString(o.beatmapMd5), osrString(o.player), osrString(o.replayMd5),
    u16(o.n300), u16(o.n100), u16(o.n50), u16(o.geki), u16(o.katu), u16(o.nmiss),
    i32(o.score), u16(o.maxCombo), u8(o.perfect), i32(o.mods), osrString(o.life), i64(o.ticks),
    i32(o.frameLen !== undefined ? o.frameLen : frameBytes.length), frameBytes,
  ];
  if (o.scoreId !== null) parts.push(i64(o.scoreId));
  if (o.lazer !== null) {
    const block = o.lazer instanceof Uint8Array ? Buffer.from(o.lazer)
      : lzmaCompress(Buffer.from(JSON.stringify(o.lazer), 'utf8'));
    parts.push(i32(o.lazerLen !== undefined ? o.lazerLen : block.length), block);
  }
  if (o.tail) parts.push(Buffer.from(o.tail));
  return Buffer.concat(parts);
}

function frameStream(buf) {
  let p = 5;
  const str = () => {
    if (buf[p++] === 0) return;
    let len = 0, mult = 1, b;
    do { b = buf[p++]; len += (b & 127) * mult; mult *= 128; } while (b & 128);
    p += len;
  };
  str(); str(); str();
  p += 12 + 4 + 2 + 1 + 4;
  str();
  p += 8;
  const n = buf.readInt32LE(p);
  return buf.subarray(p + 4, p + 4 + n);
}

module.exports = { lzmaCompress, framesText, buildOsr, osrString, frameStream };
