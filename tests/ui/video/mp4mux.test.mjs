// The MP4 writer over synthetic samples: the boxes are walked by a small reader of our own, so a
// wrong length, a missing or extra box, or a chunk offset pointing elsewhere shows as a failure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { needTools, ffmpeg, packetsOf } from './media-tools.mjs';

const require = createRequire(import.meta.url);
const Mp4Mux = require('../../../ui/mp4mux.js');

const CONTAINERS = new Set(['moov', 'trak', 'mdia', 'minf', 'stbl', 'dinf', 'edts']);

// Walks boxes in bytes[from, to): every size must fit its parent exactly.
function walk(bytes, from = 0, to = bytes.length, path = '') {
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = [];
  let at = from;
  while (at < to) {
    let size = dv.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    let hdr = 8;
    if (size === 1) { size = dv.getUint32(at + 8) * 2 ** 32 + dv.getUint32(at + 12); hdr = 16; }
    const b = { type, at, size, hdr, path: path + '/' + type, body: bytes.subarray(at + hdr, Math.min(at + size, bytes.length)) };
    out.push(b);
    if (type === 'mdat') break;
    assert.ok(at + size <= to, b.path + ' overruns its parent');
    if (CONTAINERS.has(type)) b.kids = walk(bytes, at + 8, at + size, b.path);
    at += size;
  }
  if (out.length && out[out.length - 1].type !== 'mdat') assert.equal(at, to, path + ' children do not fill it');
  return out;
}
function find(boxes, path) {
  const [first, ...rest] = path.split('/');
  const hits = boxes.filter((b) => b.type === first);
  if (!rest.length) return hits;
  return hits.flatMap((b) => (b.kids ? find(b.kids, rest.join('/')) : []));
}
const one = (boxes, path) => find(boxes, path)[0];
const u32s = (body, from) => {
  const dv = new DataView(body.buffer, body.byteOffset, body.byteLength);
  const a = [];
  for (let i = from; i + 4 <= body.length; i += 4) a.push(dv.getUint32(i));
  return a;
};
// stco/co64 entries in file order.
function chunkOffsets(stbl) {
  const s = stbl.kids.find((k) => k.type === 'stco' || k.type === 'co64');
  const dv = new DataView(s.body.buffer, s.body.byteOffset, s.body.byteLength);
  const n = dv.getUint32(4), a = [];
  for (let i = 0; i < n; i++) a.push(s.type === 'co64' ? dv.getUint32(8 + i * 8) * 2 ** 32 + dv.getUint32(12 + i * 8) : dv.getUint32(8 + i * 4));
  return { type: s.type, offsets: a };
}

// Tracks' chunks, merged in file order: { track, offset, first, count }.
function chunks(boxes) {
  const out = [];
  find(boxes, 'moov/trak').forEach((trak, track) => {
    const stbl = one(trak.kids, 'mdia/minf/stbl');
    const stsc = u32s(stbl.kids.find((k) => k.type === 'stsc').body, 8);
    const { offsets } = chunkOffsets(stbl);
    let first = 0;
    offsets.forEach((offset, i) => {
      let count = 0;
      for (let e = 0; e < stsc.length; e += 3) if (stsc[e] <= i + 1) count = stsc[e + 1];
      out.push({ track, offset, first, count });
      first += count;
    });
  });
  return out.sort((a, b) => a.offset - b.offset);
}

// Bytes that say which track and sample they are, of varying length, so a misplaced or
// missized piece is caught.
const mark = (track, i, len) => { const d = new Uint8Array(len); d[0] = track; d[1] = i >> 8; d[2] = i & 255; return d; };
const video = (n, o = {}) => ({
  codec: 'vp09', width: 1280, height: 720, timescale: 90000,
  samples: Array.from({ length: n }, (_, i) => ({ data: mark(0, i, 10 + (i % 7)), pts: i * 1500, dur: 1500, key: true })),
  ...o,
});
const audio = (n, o = {}) => ({
  codec: 'Opus', sampleRate: 48000, channels: 2, bitrate: 96000, description: null,
  samples: Array.from({ length: n }, (_, i) => ({ data: mark(1, i, 3 + (i % 5)), dur: 1024 })),
  ...o,
});
const names = (bs) => bs.map((b) => b.type);

test('key frames, reordering and a missing sound track decide which boxes are written', () => {
  const reordered = [0, 3, 1, 2, 6, 4, 5];
  const cases = [
    { name: 'all keys, in order, no sound', v: video(7), a: null, stss: null, shift: 0 },
    { name: 'one sample not a key', v: video(7), a: audio(20), nonKey: 3, stss: [1, 2, 3, 5, 6, 7], shift: 0 },
    { name: 'frames decoded before shown', v: video(7), a: null, pts: reordered, stss: null, shift: 1500 },
  ];
  for (const c of cases) {
    if (c.nonKey != null) c.v.samples[c.nonKey].key = false;
    if (c.pts) c.v.samples.forEach((s, i) => { s.pts = c.pts[i] * 1500; });
    const file = Mp4Mux.build(c.v, c.a);
    const top = walk(file);
    assert.deepEqual(names(top), ['ftyp', 'moov', 'mdat'], c.name);
    const traks = find(top, 'moov/trak');
    assert.equal(traks.length, c.a ? 2 : 1, c.name);
    const mvhd = u32s(one(top, 'moov/mvhd').body, 0);
    assert.equal(mvhd[mvhd.length - 1], c.a ? 3 : 2, c.name + ': next track id');
    const videoMs = Math.round(7 * 1500 * 1000 / 90000);
    const audioMs = c.a ? Math.round(20 * 1024 * 1000 / 48000) : 0;
    assert.equal(mvhd[4], Math.max(videoMs, audioMs), c.name + ': movie length');
    const vstbl = one(traks[0].kids, 'mdia/minf/stbl');
    const want = ['stsd', 'stts', ...(c.shift ? ['ctts'] : []), ...(c.stss ? ['stss'] : []), 'stsc', 'stsz', 'stco'];
    assert.deepEqual(names(vstbl.kids), want, c.name);
    assert.deepEqual(names(traks[0].kids), c.shift ? ['tkhd', 'edts', 'mdia'] : ['tkhd', 'mdia'], c.name);
    if (c.stss) assert.deepEqual(u32s(one(vstbl.kids, 'stss').body, 8), c.stss, c.name);
    if (c.shift) {
      const elst = u32s(one(traks[0].kids, 'edts/elst').body, 4);
      assert.deepEqual(elst.slice(0, 3), [1, videoMs, c.shift], c.name + ': elst');
      // Decode the composition offsets back into presentation times.
      const ctts = u32s(one(vstbl.kids, 'ctts').body, 8);
      const pts = [];
      for (let e = 0; e < ctts.length; e += 2) for (let k = 0; k < ctts[e]; k++) pts.push(pts.length * 1500 + ctts[e + 1] - c.shift);
      assert.deepEqual(pts, c.pts.map((p) => p * 1500), c.name + ': ctts');
    }
    if (c.a) assert.deepEqual(names(one(traks[1].kids, 'mdia/minf/stbl').kids), ['stsd', 'stts', 'stsc', 'stsz', 'stco'], c.name);
  }
});

test('2.2 s of pictures with 3 s of sound: half-second chunks alternate, the sound runs on alone', () => {
  const v = video(132), a = audio(141);
  const file = Mp4Mux.build(v, a);
  const top = walk(file);
  const got = chunks(top);
  // What the interleaving must give, worked out from the edges.
  const want = [];
  let vDone = 0, aDone = 0;
  for (let edge = 0.5; vDone < 132 || aDone < 141; edge += 0.5) {
    const vTo = Math.min(132, Math.floor((edge - 0.5) * 60) + 30);
    if (vTo > vDone) { want.push({ track: 0, first: vDone, count: vTo - vDone }); vDone = vTo; }
    const aTo = Math.min(141, Math.ceil(edge * 48000 / 1024));
    if (aTo > aDone) { want.push({ track: 1, first: aDone, count: aTo - aDone }); aDone = aTo; }
  }
  assert.deepEqual(got.map(({ track, first, count }) => ({ track, first, count })), want);
  assert.deepEqual(got.slice(-2).map((c) => c.track), [1, 1], 'sound beyond the pictures ends the file');
  const mdat = top[2];
  assert.equal(got[0].offset, mdat.at + mdat.hdr, 'the head ends where the first chunk starts');
  // Every chunk starts with the bytes of its first sample, and chunks lie back to back.
  const sizeOf = (t, i) => (t === 0 ? 10 + (i % 7) : 3 + (i % 5));
  for (let k = 0; k < got.length; k++) {
    const c = got[k];
    assert.deepEqual([...file.subarray(c.offset, c.offset + 3)], [c.track, c.first >> 8, c.first & 255]);
    let len = 0;
    for (let i = c.first; i < c.first + c.count; i++) len += sizeOf(c.track, i);
    assert.equal(k + 1 < got.length ? got[k + 1].offset : file.length, c.offset + len);
  }
  assert.equal(mdat.size, file.length - mdat.at);
});

test('the writer hands out the samples\' own arrays, and its head is as long as the first offset', () => {
  const v = video(40), a = audio(30);
  const w = Mp4Mux.writer({ ...v, samples: undefined, description: undefined }, a);
  const pieces = [];
  for (const s of v.samples) for (const p of w.add(s)) pieces.push(p);
  assert.equal(pieces[0], v.samples[0].data, 'no copy');
  for (const p of w.end()) pieces.push(p);
  const all = [...v.samples.map((s) => s.data), ...a.samples.map((s) => s.data)];
  for (const p of pieces) assert.ok(all.includes(p));
  assert.equal(pieces.length, all.length);
  let media = 0;
  for (const p of pieces) media += p.length;
  assert.equal(w.media, media);
  const head = w.head();
  const first = chunks(walk(head))[0];
  assert.equal(first.offset, head.length);
});

test('fixed box sizes and the fields players read', () => {
  const h264 = Mp4Mux.build(video(3, { codec: 'avc1', description: Uint8Array.of(1, 0x64, 0, 0x28, 0xFF) }),
    audio(3, { codec: 'mp4a', description: Uint8Array.of(0x11, 0x90) }));
  const vp9 = Mp4Mux.build(video(3, { samples: video(3).samples.map((s, i) => ({ ...s, pts: [0, 2, 1][i] * 1500 })) }),
    audio(3, { description: Uint8Array.from({ length: 19 }, (_, i) => (i === 10 ? 0x38 : i === 11 ? 0x01 : 0)) }));
  for (const [file, brand] of [[h264, 'avc1'], [vp9, 'iso6']]) {
    const top = walk(file);
    const ftyp = top[0];
    assert.equal(ftyp.size, 32);
    assert.equal(String.fromCharCode(...ftyp.body), 'isom\0\0\u0002\0isomiso2' + brand + 'mp41');
    const sizes = {
      'moov/mvhd': 108, 'moov/trak/tkhd': 92, 'moov/trak/mdia/mdhd': 32, 'moov/trak/mdia/hdlr': 49,
      'moov/trak/mdia/minf/vmhd': 20, 'moov/trak/mdia/minf/smhd': 16, 'moov/trak/mdia/minf/dinf': 36,
    };
    for (const [p, n] of Object.entries(sizes)) for (const b of find(top, p)) assert.equal(b.size, n, p);
    const hdlrs = find(top, 'moov/trak/mdia/hdlr').map((b) => String.fromCharCode(...b.body.subarray(8, 12)) + String.fromCharCode(...b.body.subarray(24)));
    assert.deepEqual(hdlrs, ['videMireloquin video\0', 'sounMireloquin sound\0']);
    const stsd = find(top, 'moov/trak/mdia/minf/stbl/stsd');
    const entry = stsd[0].body.subarray(8);
    assert.equal(String.fromCharCode(...entry.subarray(4, 8)), brand === 'avc1' ? 'avc1' : 'vp09');
    const fields = entry.subarray(8, 8 + 78);
    const name = fields.subarray(42, 74);
    assert.equal(name.length, 32);
    assert.deepEqual([...name], [10, ...Buffer.from('Mireloquin'), ...new Array(21).fill(0)]);
    assert.deepEqual([...fields.subarray(74)], [0, 0x18, 0xFF, 0xFF]);
    const child = entry.subarray(8 + 78);
    const childLen = new DataView(child.buffer, child.byteOffset).getUint32(0);
    assert.equal(8 + 78 + childLen, entry.length, 'the sample entry holds its child exactly');
    if (brand === 'avc1') assert.deepEqual([...child.subarray(4)], [...Buffer.from('avcC'), 1, 0x64, 0, 0x28, 0xFF]);
    else assert.deepEqual([...child], [0, 0, 0, 20, ...Buffer.from('vpcC'), 1, 0, 0, 0, 0, 31, 0x82, 1, 1, 1, 0, 0]);
    const aentry = stsd[1].body.subarray(8);
    const afields = aentry.subarray(8, 36);
    const dv = new DataView(afields.buffer, afields.byteOffset);
    assert.deepEqual([dv.getUint16(16), dv.getUint16(18), dv.getUint32(24)], [2, 16, 48000 * 65536]);
    const achild = aentry.subarray(36);
    if (brand === 'iso6') {
      assert.equal(achild.length, 19);
      assert.equal(String.fromCharCode(...achild.subarray(4, 8)), 'dOps');
      assert.equal(new DataView(achild.buffer, achild.byteOffset).getUint16(10), 0x0138, 'pre-skip from the OpusHead');
      assert.equal(new DataView(achild.buffer, achild.byteOffset).getUint32(12), 48000);
    } else {
      // esds: each descriptor is tag, four length bytes, payload.
      const readDesc = (b, at) => {
        const len = ((b[at + 1] & 0x7F) << 21) | ((b[at + 2] & 0x7F) << 14) | ((b[at + 3] & 0x7F) << 7) | (b[at + 4] & 0x7F);
        assert.deepEqual([b[at + 1] & 0x80, b[at + 2] & 0x80, b[at + 3] & 0x80, b[at + 4] & 0x80], [0x80, 0x80, 0x80, 0]);
        return { tag: b[at], body: b.subarray(at + 5, at + 5 + len), end: at + 5 + len };
      };
      const esds = achild.subarray(12);
      const es = readDesc(esds, 0);
      assert.equal(es.tag, 3);
      assert.equal(es.end, esds.length);
      assert.deepEqual([...es.body.subarray(0, 3)], [0, 2, 0]);
      const dec = readDesc(es.body, 3);
      assert.equal(dec.tag, 4);
      const ddv = new DataView(dec.body.buffer, dec.body.byteOffset);
      assert.deepEqual([dec.body[0], dec.body[1], ddv.getUint32(5), ddv.getUint32(9)], [0x40, 0x15, 96000, 96000]);
      const dsi = readDesc(dec.body, 13);
      assert.deepEqual([dsi.tag, ...dsi.body], [5, 0x11, 0x90]);
      const sl = readDesc(es.body, dec.end);
      assert.deepEqual([sl.tag, ...sl.body], [6, 2]);
    }
  }
});

test('an Opus description shorter than a whole OpusHead gives the pre-skip 312; no bitrate gives 128000', () => {
  for (const description of [null, new Uint8Array(18)]) {
    const top = walk(Mp4Mux.build(video(2), audio(2, { description })));
    const dops = find(top, 'moov/trak/mdia/minf/stbl/stsd')[1].body.subarray(8 + 36);
    assert.equal(new DataView(dops.buffer, dops.byteOffset).getUint16(10), 312);
  }
  const top = walk(Mp4Mux.build(video(2), audio(2, { codec: 'mp4a', bitrate: undefined })));
  const esds = find(top, 'moov/trak/mdia/minf/stbl/stsd')[1].body.subarray(8 + 36 + 12);
  assert.equal(new DataView(esds.buffer, esds.byteOffset).getUint32(5 + 3 + 5 + 5), 128000);
});

test('chunks all of one sample count give one stsc entry; a changed count adds one', () => {
  for (const [n, entries] of [[90, [[1, 30]]], [100, [[1, 30], [4, 10]]]]) {
    const stbl = one(walk(Mp4Mux.build(video(n), null)), 'moov/trak/mdia/minf/stbl');
    const stsc = u32s(one(stbl.kids, 'stsc').body, 4);
    assert.equal(stsc[0], entries.length);
    assert.deepEqual(stsc.slice(1), entries.flatMap(([f, c]) => [f, c, 1]));
  }
});

test('64-bit offsets start exactly one byte past 4294967295, over views of one shared buffer', () => {
  const S = 64 << 20;
  const shared = new Uint8Array(S);
  const v = (last) => video(64, {
    samples: Array.from({ length: 64 }, (_, i) => ({ data: i < 63 ? shared.subarray(0) : shared.subarray(0, last), pts: i * 1500, dur: 1500, key: i % 30 === 0 })),
  });
  const a = audio(60);
  const small = Mp4Mux.layout(v(1), a);
  let media0 = 0;
  for (const p of small.pieces.slice(1)) media0 += p.length;
  const overhead = small.size - media0;
  const fit = 0xFFFFFFFF - overhead - (media0 - 1);
  for (const [last, large] of [[fit, false], [fit + 1, true]]) {
    const { size, pieces } = Mp4Mux.layout(v(last), a);
    const head = pieces[0];
    let media = 0;
    for (const p of pieces.slice(1)) media += p.length;
    assert.equal(size, head.length + media);
    if (!large) assert.equal(size, 0xFFFFFFFF);
    const top = walk(head);
    const mdat = top[2];
    assert.equal(mdat.hdr, large ? 16 : 8);
    assert.equal(new DataView(head.buffer, head.byteOffset).getUint32(mdat.at), large ? 1 : 8 + media);
    assert.equal(mdat.size, mdat.hdr + media);
    for (const trak of find(top, 'moov/trak')) assert.equal(chunkOffsets(one(trak.kids, 'mdia/minf/stbl')).type, large ? 'co64' : 'stco');
    // Offsets: the head, then the pieces back to back.
    const got = chunks(top);
    assert.equal(got[0].offset, head.length);
    let at = head.length;
    const starts = [];
    const tracks = [];
    for (let i = 1; i < pieces.length; i++) {
      const isAudio = pieces[i].buffer !== shared.buffer;
      if (!starts.length || tracks[tracks.length - 1] !== isAudio) { starts.push(at); tracks.push(isAudio); }
      at += pieces[i].length;
    }
    assert.deepEqual(got.map((c) => c.offset), starts);
    assert.ok(!large || got[got.length - 1].offset > 0xFFFFFFFF - S, 'the last chunks lie high in the file');
  }
});

test('ffprobe reads a muxed file', () => {
  needTools();
  // Samples from a real encoder are needed for decoding; here ffprobe only has to accept the
  // container and see both streams with their lengths.
  const dir = mkdtempSync(join(tmpdir(), 'mux-'));
  try {
    const f = join(dir, 'a.mp4');
    writeFileSync(f, Mp4Mux.build(video(120), audio(94)));
    const out = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', f], { encoding: 'utf8' }));
    assert.deepEqual(out.streams.map((s) => s.codec_type), ['video', 'audio']);
    assert.equal(Number(out.streams[0].nb_frames), 120);
  } finally { rmSync(dir, { recursive: true, force: true }); }
});

test('an AAC priming of `skip` samples becomes the sound track\'s edit list; Opus and no priming write none', () => {
  const aac = (skip, length) => audio(94, { codec: 'mp4a', skip, length });
  const ms = (n) => Math.round(n * 1000 / 48000);
  // The encoder was fed 700 samples fewer than its packets hold: its last packet ends in silence.
  const fed = 94 * 1024 - 2048 - 700;
  const cases = [
    // [sound, edit list wanted, the track's length heard in ms]
    [aac(2048), [1, ms(94 * 1024 - 2048), 2048], ms(94 * 1024 - 2048)],
    [aac(2048, fed), [1, ms(fed), 2048], ms(fed)],
    [aac(0, fed), [1, ms(fed), 0], ms(fed)],
    [aac(2048, 94 * 1024), [1, ms(94 * 1024 - 2048), 2048], ms(94 * 1024 - 2048)],
    [aac(0), null, ms(94 * 1024)],
    [audio(94, { skip: 312, length: fed }), null, ms(94 * 1024)],
  ];
  for (const [a, elst, heard] of cases) {
    const top = walk(Mp4Mux.build(video(30), a));
    const trak = find(top, 'moov/trak')[1];
    assert.deepEqual(names(trak.kids), elst ? ['tkhd', 'edts', 'mdia'] : ['tkhd', 'mdia'], a.codec + ' ' + a.skip);
    if (elst) {
      const body = one(trak.kids, 'edts/elst').body;
      assert.deepEqual(u32s(body, 4).slice(0, 3), elst);
      assert.equal(new DataView(body.buffer, body.byteOffset, body.byteLength).getUint16(16), 1, 'rate 1');
    }
    assert.equal(u32s(one(trak.kids, 'tkhd').body, 0)[5], heard, 'the track lasts what is heard');
    assert.equal(u32s(one(trak.kids, 'mdia/mdhd').body, 0)[4], 94 * 1024, 'the media keeps every sample');
  }
});

test('a player starts the sound after the priming: a click half a second in is heard half a second in', () => {
  needTools();
  const dir = mkdtempSync(join(tmpdir(), 'mux-'));
  try {
    // ffmpeg's own AAC encoder primes 1024 samples; its packets, priming included, feed the writer.
    const mkv = join(dir, 'click.mkv');
    ffmpeg(['-f', 'lavfi', '-i', "aevalsrc='if(between(t,0.5,0.505),0.8*sin(2*PI*3000*t),0)':s=48000:d=1", '-ac', '2', '-c:a', 'aac', '-b:a', '128k', mkv]);
    const { streams, packets } = packetsOf(mkv);
    const samples = packets.map((p) => ({ data: p.bytes, dur: 1024 }));
    const sound = (skip) => ({ codec: 'mp4a', sampleRate: 48000, channels: 2, bitrate: 128000, description: streams[0].extra, samples, skip });
    const onset = (skip) => {
      const f = join(dir, 'click-' + skip + '.mp4');
      writeFileSync(f, Mp4Mux.build(video(60), sound(skip)));
      const raw = ffmpeg(['-i', f, '-map', '0:a', '-ac', '1', '-f', 'f32le', '-']);
      const x = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
      return x.findIndex((v) => Math.abs(v) > 0.4);
    };
    const late = onset(0), synced = onset(1024);
    assert.ok(Math.abs(synced - 24000) <= 48, 'the click at ' + synced + ', wanted 24000 (1 ms)');
    assert.ok(Math.abs(late - synced - 1024) <= 2, 'without the edit list the priming delays it: ' + late);
  } finally { rmSync(dir, { recursive: true, force: true }); }
});
