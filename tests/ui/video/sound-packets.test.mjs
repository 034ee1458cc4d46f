// The sound's packet lengths when the platform stamps every packet of a fed block with the
// block's own time and length (as WebKitGTK's audio encoder does): read from the packets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { needTools, ffmpeg, packetsOf } from './media-tools.mjs';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const Mp4Mux = require('../../../ui/mp4mux.js');
const { env, encodeSound, packetLength } = RV.internals;

// An encoder as WebKitGTK's: each block fed is answered with the whole packets (of `each`
// samples) it completes, all stamped with the block's own time and length; the part-filled last
// packet is dropped at the flush.
function blockStamping(aac, bytes, each) {
  env.AudioEncoder = class {
    static async isConfigSupported(cfg) { return { supported: cfg.codec === (aac ? 'mp4a.40.2' : 'opus') }; }
    constructor({ output }) { this.output = output; this.encodeQueueSize = 0; this.fed = 0; this.out = 0; }
    configure() {}
    encode(d) {
      this.fed += d.numberOfFrames;
      for (; this.out < Math.floor(this.fed / each); this.out++) {
        this.output({ byteLength: bytes.length, timestamp: d.timestamp, duration: d.numberOfFrames * 1e6 / 48000, copyTo(x) { x.set(bytes); } }, {});
      }
    }
    async flush() {}
    close() {}
  };
  env.AudioData = class { constructor(o) { Object.assign(this, o); } close() {} };
}
// The sound track's edit list in a written file: its length in ms and its media time, or null.
function elstOf(file, kind) {
  const dv = new DataView(file.buffer, file.byteOffset, file.byteLength);
  const kids = (from, to) => {
    const out = [];
    for (let at = from; at + 8 <= to;) {
      const size = dv.getUint32(at);
      out.push({ type: String.fromCharCode(...file.subarray(at + 4, at + 8)), from: at + 8, to: at + size });
      at += size;
    }
    return out;
  };
  const moov = kids(0, file.length).find((b) => b.type === 'moov');
  for (const trak of kids(moov.from, moov.to).filter((b) => b.type === 'trak')) {
    const inner = kids(trak.from, trak.to);
    const mdia = inner.find((b) => b.type === 'mdia');
    const hdlr = kids(mdia.from, mdia.to).find((b) => b.type === 'hdlr');
    if (String.fromCharCode(...file.subarray(hdlr.from + 8, hdlr.from + 12)) !== kind) continue;
    const edts = inner.find((b) => b.type === 'edts');
    if (!edts) return null;
    const elst = kids(edts.from, edts.to).find((b) => b.type === 'elst');
    assert.equal(dv.getUint32(elst.from + 4), 1, 'one entry');
    return { ms: dv.getUint32(elst.from + 8), mediaTime: dv.getInt32(elst.from + 12) };
  }
  throw new Error('no ' + kind + ' track');
}
const buffer = (n) => { const ch = new Float32Array(n); return { length: n, numberOfChannels: 1, getChannelData: () => ch }; };

test('packets stamped as their block get their own lengths, so the sound is as long as fed', async () => {
  const cases = [
    // AAC-LC: frames of 1024, fed on in silence to 50176 samples.
    { aac: true, bytes: Uint8Array.of(0x21, 0, 0), each: 1024, packets: 49 },
    // Opus CELT 20 ms (config 31, one frame): 960 samples each, fed no further than the sound.
    { aac: false, bytes: Uint8Array.of(0xf8, 1, 2), each: 960, packets: 50 },
  ];
  for (const c of cases) {
    blockStamping(c.aac, c.bytes, c.each);
    const out = await encodeSound(buffer(48000), 96000, null);
    assert.equal(out.samples.length, c.packets);
    assert.deepEqual([...new Set(out.samples.map((s) => s.dur))], [c.each], c.aac ? 'AAC' : 'Opus');
    assert.equal(out.length, 48000);
  }
});

test('an Opus packet\'s length comes from its first bytes', () => {
  const cases = [
    [[0x00], 480, 'SILK 10 ms'], [[0x18], 2880, 'SILK 60 ms'], [[0x60], 480, 'hybrid 10 ms'], [[0x78], 960, 'hybrid 20 ms'],
    [[0x80], 120, 'CELT 2.5 ms'], [[0xf8], 960, 'CELT 20 ms'], [[0xf9], 1920, 'two frames'], [[0xfa], 1920, 'two frames of other sizes'],
    [[0xf3, 0x05], 2400, 'code 3: five frames of 10 ms'], [[0x83, 0x83], 360, 'code 3: the count in the low six bits'],
    [[], 960, 'an empty packet counts as 20 ms'],
  ];
  for (const [bytes, want, what] of cases) assert.equal(packetLength(false, Uint8Array.from(bytes)), want, what);
  assert.equal(packetLength(true, Uint8Array.of(0xf8)), 1024, 'AAC is never read as Opus');
});

// An AAC encoder putting `priming` silent samples first, as real ones do, in packets of 1024
// samples (the first channel's floats as the packet's bytes); `first` is the time it stamps its
// first packet with (a later one follows on).
function primingEncoder(priming, first) {
  env.AudioEncoder = class {
    static async isConfigSupported() { return { supported: true }; }
    constructor({ output }) { this.output = output; this.encodeQueueSize = 0; this.held = new Array(priming).fill(0); this.n = 0; }
    configure(cfg) { this.cfg = cfg; }
    encode(d) {
      for (let i = 0; i < d.numberOfFrames; i++) this.held.push(d.data[i]);
      while (this.held.length >= 1024) this.emit(this.held.splice(0, 1024));
    }
    emit(xs) {
      const bytes = new Uint8Array(Float32Array.from(xs).buffer);
      const timestamp = first + Math.round(this.n++ * 1024 * 1e6 / 48000);
      // AAC-LC, 48 kHz, stereo.
      this.output({ byteLength: bytes.length, type: 'key', timestamp, duration: 21333, copyTo(x) { x.set(bytes); } }, { decoderConfig: { description: Uint8Array.of(0x11, 0x90) } });
    }
    // Whole packets only: the part-filled last one is dropped, as WebKitGTK's encoder does.
    async flush() { this.held = []; }
    close() {}
  };
  env.AudioData = class { constructor(o) { Object.assign(this, o); } close() {} };
}
// The platform's file decoder for that encoder's packets: reads an ADTS stream frame by frame
// (refusing a broken header as a real decoder does) and puts out every frame's samples.
function adtsDecoder(asked) {
  return async (bytes) => {
    asked.push(bytes.length);
    const out = [];
    for (let at = 0; at < bytes.length;) {
      assert.ok(bytes[at] === 0xFF && (bytes[at + 1] & 0xF6) === 0xF0, 'ADTS sync at ' + at);
      assert.equal(bytes[at + 1] & 1, 1, 'no checksum');
      assert.equal(bytes[at + 2] >> 6, 1, 'AAC-LC');
      assert.equal((bytes[at + 2] >> 2) & 15, 3, '48 kHz');
      assert.equal(((bytes[at + 2] & 1) << 2) | (bytes[at + 3] >> 6), 2, 'stereo');
      const n = ((bytes[at + 3] & 3) << 11) | (bytes[at + 4] << 3) | (bytes[at + 5] >> 5);
      assert.equal(n, 7 + 4096, 'frame length');
      out.push(...new Float32Array(bytes.slice(at + 7, at + n).buffer));
      at += n;
    }
    const ch = Float32Array.from(out);
    return { sampleRate: 48000, length: ch.length, numberOfChannels: 1, getChannelData: () => ch };
  };
}

test('the AAC delay: as the encoder stamps it, else measured once by decoding a burst; it becomes the sound track\'s edit list', async () => {
  const broken = async () => { throw new Error('EncodingError: Decoding failed'); };
  const silent = async (b) => { const d = await adtsDecoder([])(b); d.getChannelData(0).fill(0); return d; };
  const resampled = async (b) => ({ ...(await adtsDecoder([])(b)), sampleRate: 44100 });
  // A decoder that leaves out the first packet's samples, or a packet's worth and a few more.
  const lessBy = (n) => async (b) => {
    const d = await adtsDecoder([])(b), ch = d.getChannelData(0).slice(n);
    return { ...d, length: ch.length, getChannelData: () => ch };
  };
  const cases = [
    // [what, encoder's delay, its first packet's time in µs, codec, file decoder, skip written, decodes, logged]
    ['stamped', 1024, -21333, 'mp4a.40.2', null, 1024, 0, null],
    ['stamped at 0, measured', 1600, 0, 'mp4a.40.2', 'adts', 1600, 1, /delays the sound 1600 samples/],
    ['stamped at 0, measured 2048', 2048, 0, 'mp4a.40.2', 'adts', 2048, 1, /delays the sound 2048 samples/],
    ['no delay, measured', 0, 0, 'mp4a.40.2', 'adts', 0, 1, /delays the sound 0 samples/],
    ['a stamp past any encoder\'s, measured', 1024, -1e6, 'mp4a.40.2', 'adts', 1024, 1, /1024 samples/],
    ['the decoder fails', 1600, 0, 'mp4a.40.2', broken, 0, 0, /could not be measured \(EncodingError: Decoding failed\)/],
    ['the burst is not heard', 1600, 0, 'mp4a.40.2', silent, 0, 0, /could not be measured \(the burst was not found/],
    ['decoded at another rate', 1600, 0, 'mp4a.40.2', resampled, 0, 0, /could not be measured \(the decoder gave no sound at 48000 Hz\)/],
    ['the decoder leaves out its first packet', 1600, 0, 'mp4a.40.2', lessBy(1024), 1600, 0, /delays the sound 1600 samples/],
    ['the decoder cuts part of a packet', 1600, 0, 'mp4a.40.2', lessBy(1100), 0, 0, /could not be measured \(the decoder gave 12212 samples for 13 packets\)/],
    ['Opus names its own pre-skip', 2048, 0, 'opus', 'adts', 0, 0, null],
  ];
  const invoke = env.invoke, decodeAudio = env.decodeAudio;
  try {
    for (const [what, priming, first, codec, decoder, skip, decodes, logged] of cases) {
      RV.internals.resetProbe();
      primingEncoder(priming, first);
      const asked = [], lines = [];
      env.decodeAudio = decoder === 'adts' ? adtsDecoder(asked) : decoder || (async () => { throw new Error('decoded'); });
      env.invoke = async (cmd, body) => { if (cmd === 'debug_log') lines.push(body.line); };
      const out = await encodeSound(buffer(9600), 96000, null, null, codec);
      assert.equal(out.skip, skip, what);
      assert.equal(asked.length, decodes, what + ': decodes');
      await new Promise((r) => setTimeout(r, 0));
      if (logged) assert.match(lines.join('\n'), logged, what);
      else assert.deepEqual(lines, [], what);
      // Every packet is kept, the priming's included: AAC's 9600 samples fed on in silence to 12288.
      assert.equal(out.samples.length, Math.floor(((codec === 'opus' ? 9600 : 12288) + priming) / 1024), what + ': packets');
      // The edit list starts the sound after the delay and ends it where the fed sound ends.
      const file = Mp4Mux.build({ codec: 'avc1', width: 16, height: 16, timescale: 90000, samples: [{ data: Uint8Array.of(1), pts: 0, dur: 18000, key: true }] }, out);
      const elst = elstOf(file, 'soun');
      if (codec === 'opus') assert.equal(elst, null, what);
      else assert.deepEqual(elst, { ms: 200, mediaTime: skip }, what);
    }
  } finally {
    env.invoke = invoke; env.decodeAudio = decodeAudio;
    RV.internals.resetProbe();
  }
});

test('the delay is measured once per bitrate, with the export\'s configuration; a probe that does not answer is given up; a failure is not asked again', async () => {
  const invoke = env.invoke, decodeAudio = env.decodeAudio;
  try {
    RV.internals.resetProbe();
    env.invoke = async () => {};
    primingEncoder(1600, 0);
    const configs = [];
    const Enc = env.AudioEncoder;
    env.AudioEncoder = class extends Enc { configure(cfg) { configs.push(cfg); } };
    const asked = [];
    env.decodeAudio = adtsDecoder(asked);
    for (const rate of [96000, 96000, 64000]) assert.equal((await encodeSound(buffer(9600), rate, null, null, 'mp4a.40.2')).skip, 1600);
    assert.equal(asked.length, 2, 'one probe for each bitrate');
    assert.deepEqual(configs.map((c) => c.bitrate), [96000, 96000, 96000, 64000, 64000], 'the probe encodes as the export does');
    assert.ok(configs.every((c) => c.codec === 'mp4a.40.2' && c.sampleRate === 48000 && c.numberOfChannels === 2));
    // A decoder that never answers: the export goes on after the guard, uncut, and says so.
    RV.internals.resetProbe();
    const guard = RV.internals.probeMs, lines = [];
    env.invoke = async (cmd, body) => { if (cmd === 'debug_log') lines.push(body.line); };
    env.decodeAudio = () => new Promise(() => {});
    RV.internals.probeMs = 50;
    try {
      assert.equal((await encodeSound(buffer(9600), 96000, null, null, 'mp4a.40.2')).skip, 0);
    } finally { RV.internals.probeMs = guard; }
    await new Promise((r) => setTimeout(r, 0));
    assert.match(lines.join('\n'), /could not be measured \(no answer in 50 ms\)/);
    RV.internals.resetProbe();
    let tries = 0;
    env.decodeAudio = async () => { tries++; throw new Error('EncodingError'); };
    for (let i = 0; i < 2; i++) assert.equal((await encodeSound(buffer(9600), 96000, null, null, 'mp4a.40.2')).skip, 0);
    assert.equal(tries, 1, 'a failed probe is not made again');
  } finally {
    env.invoke = invoke; env.decodeAudio = decodeAudio;
    RV.internals.resetProbe();
  }
});

test('a real AAC encoder\'s delay found from its packets as an ADTS stream: ffmpeg\'s primes 1024 samples', () => {
  needTools();
  const { adtsOf, delayIn, probeBurst, PROBE_AT } = RV.internals;
  const dir = mkdtempSync(join(tmpdir(), 'probe-'));
  try {
    const burst = probeBurst();
    const fed = new Float32Array(12288 * 2);
    for (let i = 0; i < burst.length; i++) fed[(PROBE_AT + i) * 2] = fed[(PROBE_AT + i) * 2 + 1] = burst[i];
    writeFileSync(join(dir, 'in.f32'), fed);
    for (const rate of ['64k', '192k']) {
      const mkv = join(dir, 'probe-' + rate + '.mkv');
      ffmpeg(['-f', 'f32le', '-ar', '48000', '-ac', '2', '-i', join(dir, 'in.f32'), '-c:a', 'aac', '-b:a', rate, mkv]);
      const { streams, packets } = packetsOf(mkv);
      const aac = join(dir, 'probe-' + rate + '.aac');
      writeFileSync(aac, adtsOf(packets.map((p) => p.bytes), streams[0].extra));
      // ffmpeg reads the ADTS stream as written, every frame decoded and none cut.
      const raw = ffmpeg(['-i', aac, '-f', 'f32le', '-']);
      const x = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
      const left = x.filter((_, i) => i % 2 === 0), right = x.filter((_, i) => i % 2 === 1);
      assert.equal(left.length, packets.length * 1024, rate + ': every frame decoded');
      const buf = { sampleRate: 48000, length: left.length, numberOfChannels: 2, getChannelData: (c) => (c ? right : left) };
      assert.equal(delayIn(buf, packets.length, burst), 1024, rate);
    }
  } finally { rmSync(dir, { recursive: true, force: true }); }
});

test('the sound lasts as long as the picture\'s whole frames, and the packets an encoder keeps hold all of it', async () => {
  const { soundFrames, frameCount, frames } = RV.internals;
  const cases = [
    // [part in ms, fps, frames drawn, sound samples]
    [120200, 30, 3606, 5769600], // the whole fixture replay: 3606 / 30 × 48000 in floats is 5769600.000000001
    [120170, 30, 3606, 5769600], // a part ending inside its last frame: the sound goes on to the frame's end
    [2000, 60, 120, 96000],
    [1001, 144, 145, 48333], // 333⅓ samples a frame: to the nearest sample
    [10, 30, 1, 1600],
  ];
  for (const [ms, fps, n, want] of cases) {
    assert.equal(frameCount({ from: 5000, to: 5000 + ms }, fps), n, `${ms} ms at ${fps} fps`);
    assert.equal(soundFrames(n, fps), want);
    assert.equal(frames(want / 48000), want, 'the mix is made exactly that long');
    // WebKitGTK's encoder keeps whole packets only, and they lag the sound by 1600 samples: the
    // sound's end is still in them.
    blockStamping(true, Uint8Array.of(0x21, 0, 0), 1024);
    const out = await encodeSound(buffer(want), 96000, null);
    const held = out.samples.length * 1024;
    assert.ok(held >= want + 1600 && held <= want + 3072, `${held} samples held for ${want}`);
    assert.equal(out.length, want, 'the MP4 ends the sound there');
  }
});
