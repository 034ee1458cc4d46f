// The sound's packet lengths when the platform stamps every packet of a fed block with the
// block's own time and length (as WebKitGTK's audio encoder does): read from the packets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const { env, encodeSound, packetLength } = RV.internals;

// An encoder that answers each 200 ms block with the given packets, all stamped as the block.
function blockStamping(aac, packets) {
  env.AudioEncoder = class {
    static async isConfigSupported(cfg) { return { supported: cfg.codec === (aac ? 'mp4a.40.2' : 'opus') }; }
    constructor({ output }) { this.output = output; this.encodeQueueSize = 0; }
    configure() {}
    encode(d) {
      for (const bytes of packets) {
        this.output({ byteLength: bytes.length, timestamp: d.timestamp, duration: d.numberOfFrames * 1e6 / 48000, copyTo(x) { x.set(bytes); } }, {});
      }
    }
    async flush() {}
    close() {}
  };
  env.AudioData = class { constructor(o) { Object.assign(this, o); } close() {} };
}
const buffer = (n) => { const ch = new Float32Array(n); return { length: n, numberOfChannels: 1, getChannelData: () => ch }; };

test('packets stamped as their block get their own lengths, so the sound is as long as fed', async () => {
  const cases = [
    // AAC-LC: about nine frames of 1024 per block.
    { aac: true, packets: new Array(9).fill(Uint8Array.of(0x21, 0, 0)), each: 1024 },
    // Opus CELT 20 ms (config 31, one frame): ten a block, 960 samples each.
    { aac: false, packets: new Array(10).fill(Uint8Array.of(0xf8, 1, 2)), each: 960 },
  ];
  for (const c of cases) {
    blockStamping(c.aac, c.packets);
    const out = await encodeSound(buffer(48000), 96000, null);
    assert.equal(out.samples.length, 5 * c.packets.length);
    assert.deepEqual([...new Set(out.samples.map((s) => s.dur))], [c.each], c.aac ? 'AAC' : 'Opus');
    const total = out.samples.reduce((a, s) => a + s.dur, 0);
    assert.ok(Math.abs(total - 48000) <= 1024 * 5, `${total} samples for 48000 fed`);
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

// An AAC encoder and decoder pair that keep the samples as they are, the encoder putting
// `priming` silent samples first, as real ones do; packets of 1024 samples.
function primingPair(priming, { decoderFails = false } = {}) {
  env.AudioEncoder = class {
    static async isConfigSupported() { return { supported: true }; }
    constructor({ output }) { this.output = output; this.encodeQueueSize = 0; this.held = [...new Array(priming).fill(0)]; }
    configure(cfg) { this.cfg = cfg; }
    encode(d) {
      for (let i = 0; i < d.numberOfFrames; i++) this.held.push(d.data[i]);
      while (this.held.length >= 1024) this.emit(this.held.splice(0, 1024));
    }
    emit(xs) {
      const bytes = new Uint8Array(Float32Array.from(xs).buffer);
      this.output({ byteLength: bytes.length, type: 'key', timestamp: 0, duration: 21333, copyTo(x) { x.set(bytes); } }, { decoderConfig: { description: Uint8Array.of(0x11, 0x90) } });
    }
    async flush() { if (this.held.length) this.emit([...this.held, ...new Array(1024 - this.held.length).fill(0)]); this.held = []; }
    close() {}
  };
  env.AudioDecoder = class {
    constructor({ output, error }) { this.out = output; this.error = error; }
    configure(cfg) { if (!cfg.description) throw new Error('no description'); }
    decode(c) {
      if (decoderFails) { this.error(new Error('cannot decode')); return; }
      const x = new Float32Array(c.data.slice().buffer);
      // One channel as 16-bit samples, interleaved as two: the page reads it in this format.
      const pcm = new Int16Array(x.length * 2);
      x.forEach((v, i) => { pcm[2 * i] = Math.round(v * 32767); pcm[2 * i + 1] = 0; });
      this.out({ format: 's16', numberOfChannels: 2, numberOfFrames: x.length,
        allocationSize: () => pcm.byteLength,
        copyTo(dst, o) { if (o.format || o.planeIndex !== 0) throw new Error('no conversion'); dst.set(pcm); }, close() {} });
    }
    async flush() {}
    close() {}
  };
  env.EncodedAudioChunk = class { constructor(o) { Object.assign(this, o); } };
  env.AudioData = class { constructor(o) { Object.assign(this, o); } close() {} };
}

test('the AAC priming is measured by a click encoded and decoded again; Opus, or no decoder, gives none', async () => {
  const cases = [
    // [encoder's priming, the decoder fails, codec, skip written]
    [1024, false, 'mp4a.40.2', 1024],
    [2048, false, 'mp4a.40.2', 2048],
    [0, false, 'mp4a.40.2', 0],
    [2048, true, 'mp4a.40.2', 0],
    [2048, false, 'opus', 0],
  ];
  for (const [priming, decoderFails, codec, skip] of cases) {
    primingPair(priming, { decoderFails });
    RV.internals.resetProbe();
    const out = await encodeSound(buffer(9600), 96000, null, null, codec);
    assert.equal(out.skip, skip, `${priming} ${decoderFails} ${codec}`);
  }
  primingPair(1024);
  env.AudioDecoder = undefined;
  RV.internals.resetProbe();
  assert.equal((await encodeSound(buffer(9600), 96000, null, null, 'mp4a.40.2')).skip, 0, 'no decoder: no cut');
});
