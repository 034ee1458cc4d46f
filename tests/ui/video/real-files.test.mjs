// The MP4 writer over a real encoder's output: libx264 with B-frames and AAC written by ffmpeg to
// Matroska, read back packet by packet with ffprobe, muxed piece by piece as the export does and
// checked by ffmpeg and ffprobe; a file over 4 GiB (sparse) read through its 64-bit offsets; and
// the same-pitch stretch over a tone ffmpeg made.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync, readFileSync, openSync, writeSync, closeSync, ftruncateSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { needTools, ffmpeg, probe, decodeErrors, packetsOf, topBoxes, peakHz } from './media-tools.mjs';

const require = createRequire(import.meta.url);
const Mp4Mux = require('../../../ui/mp4mux.js');
const RV = require('../../../ui/replay-video.js');

let dir, src;
const FPS = 25, SECS = 4;
before(() => {
  needTools();
  dir = mkdtempSync(join(tmpdir(), 'mireloquin-mp4-'));
  const mkv = join(dir, 'in.mkv');
  ffmpeg(['-f', 'lavfi', '-i', `testsrc=size=320x240:rate=${FPS}`, '-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000',
    '-t', String(SECS), '-c:v', 'libx264', '-bf', '2', '-g', String(2 * FPS), '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '96k', '-ac', '2', mkv]);
  src = packetsOf(mkv);
});
after(() => { if (dir) rmSync(dir, { recursive: true, force: true }); });

// The Matroska packets as the encoders hand them to the page: video in decoding order with
// presentation times from 0 (ms → 90 kHz), the sound's blocks of 1024 samples.
function inputs() {
  const [vs, as] = [0, 1].map((i) => src.streams[i]);
  const vp = src.packets.filter((p) => p.stream_index === 0), ap = src.packets.filter((p) => p.stream_index === 1);
  const first = Math.min(...vp.map((p) => p.pts));
  const video = { codec: 'avc1', width: vs.width, height: vs.height, timescale: 90000, description: vs.extra,
    samples: vp.map((p) => ({ data: p.bytes, pts: (p.pts - first) * 90, dur: p.duration * 90, key: p.key })) };
  const audio = { codec: 'mp4a', sampleRate: 48000, channels: 2, bitrate: 96000, description: as.extra,
    samples: ap.map((p) => ({ data: p.bytes, dur: 1024 })) };
  return { video, audio };
}

// Muxes as the export does: sample by sample, the head last, written in front of the pieces.
function writeMp4(file, video, audio) {
  const { samples, ...head } = video;
  const w = Mp4Mux.writer(head, audio);
  const pieces = [];
  for (const s of samples) pieces.push(...w.add(s));
  pieces.push(...w.end());
  const fd = openSync(file, 'w');
  try {
    const h = w.head();
    let at = writeSync(fd, h, 0, h.length, 0);
    for (const p of pieces) { if (p instanceof Uint8Array) writeSync(fd, p, 0, p.length, at); at += p.length; }
    ftruncateSync(fd, at);
    return { size: at, media: w.media, head: h.length };
  } finally { closeSync(fd); }
}

test('libx264 with B-frames and AAC: the file decodes without a word, every frame there, starting at 0', () => {
  const { video, audio } = inputs();
  assert.ok(video.samples.some((s, i) => i && s.pts < video.samples[i - 1].pts), 'the input really has reordered frames');
  const file = join(dir, 'x264.mp4');
  writeMp4(file, video, audio);
  assert.equal(decodeErrors(file), '', 'ffmpeg decodes it silently');
  const bytes = readFileSync(file);
  assert.deepEqual(topBoxes(bytes), ['ftyp', 'moov', 'mdat'], 'the index before the media');
  const { streams, format } = probe(['-count_frames', '-show_streams', '-show_format', file]);
  const [v, a] = streams;
  assert.deepEqual([v.codec_name, a.codec_name, v.width, v.height, a.sample_rate, a.channels], ['h264', 'aac', 320, 240, '48000', 2]);
  assert.equal(Number(v.nb_read_frames), FPS * SECS, 'every frame decoded');
  assert.ok(Math.abs(Number(v.duration) - SECS) <= 1 / FPS, 'video length ' + v.duration);
  assert.ok(Math.abs(Number(format.duration) - SECS) <= 1 / FPS, 'file length ' + format.duration);
  assert.equal(Number(v.start_time), 0, 'the reordered frames start at 0');
  const { frames } = probe(['-select_streams', 'v', '-show_entries', 'frame=pts_time', '-read_intervals', '%+#3', file]);
  assert.equal(Number(frames[0].pts_time), 0, 'the first picture is shown at 0');
  assert.ok(Math.abs(Number(a.duration) - audio.samples.length * 1024 / 48000) < 0.001, 'sound length ' + a.duration);
});

test('over 4 GiB: the head is written, the file made full size (sparse), and ffprobe reads it through co64', () => {
  const { video, audio } = inputs();
  // Stand-in pictures between 0.5 s and 2 s are big enough to push everything from the key frame
  // at 2 s past 4 GiB; their bytes are never written (the file keeps holes there). The first
  // pictures stay real: ffmpeg decodes a few of them to learn the stream.
  const n = video.samples.length, half = n / 2;
  const fill = video.samples.map((s, i) => i >= FPS / 2 && i < half && !s.key);
  const filler = Math.ceil((2 ** 32 + (64 << 20)) / fill.filter(Boolean).length);
  const samples = video.samples.map((s, i) => (fill[i] ? { ...s, data: { length: filler } } : s));
  const file = join(dir, 'big.mp4');
  const made = writeMp4(file, { ...video, samples }, audio);
  assert.ok(made.size > 2 ** 32 && statSync(file).size === made.size, 'full size on disk: ' + made.size);
  assert.equal(statSync(file).blocks * 512 < 64 << 20, true, 'the holes take no room');
  const { streams } = probe(['-show_streams', file]);
  assert.deepEqual(streams.map((s) => [s.codec_name, Number(s.nb_frames)]), [['h264', n], ['aac', audio.samples.length]]);
  // The last real pictures lie past 4 GiB: their positions and bytes come back as written.
  const { packets } = probe(['-select_streams', 'v', '-show_entries', 'packet=pos,size', '-read_intervals', '3.5%', file]);
  const tail = packets.slice(-5);
  assert.ok(tail.every((p) => Number(p.pos) > 2 ** 32), 'positions past 4 GiB: ' + tail.map((p) => p.pos));
  const want = video.samples.slice(-5).map((s) => s.data.length);
  assert.deepEqual(tail.map((p) => Number(p.size)), want);
  assert.equal(decodeErrors(file, ['-ss', '2.5']), '', 'the pictures past 4 GiB decode from their key frame on');
});

test('a 1 kHz tone from ffmpeg keeps its pitch at 1.5x and 0.75x through the stretch', async () => {
  const raw = ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=1000:sample_rate=48000', '-t', '3', '-f', 'f32le', '-ac', '1', '-']);
  const tone = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
  for (const rate of [1.5, 0.75]) {
    const len = 48000 * 2;
    const [out] = await RV.stretch([tone], 4800, len, rate, null);
    assert.equal(out.length, Math.floor(len / rate));
    const hz = peakHz(out.subarray(4800), 48000);
    assert.ok(Math.abs(hz - 1000) < 5, `rate ${rate}: peak at ${hz.toFixed(1)} Hz`);
  }
  // The check itself tells pitches apart: played faster without the stretch, the peak moves.
  const fast = new Float32Array(48000);
  for (let i = 0; i < fast.length; i++) fast[i] = tone[Math.floor(i * 1.5)];
  assert.ok(Math.abs(peakHz(fast, 48000) - 1500) < 5);
});
