// The sound's packet lengths when the platform stamps every packet of a fed block with the
// block's own time and length (as WebKitGTK's audio encoder does): read from the packets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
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
// samples; `first` is the time it stamps its first packet with (a later one follows on). A
// decoder is there but must never be used: WebKitGTK's has crashed the web process.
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
      this.output({ byteLength: bytes.length, type: 'key', timestamp, duration: 21333, copyTo(x) { x.set(bytes); } }, { decoderConfig: { description: Uint8Array.of(0x11, 0x90) } });
    }
    async flush() { if (this.held.length) this.emit([...this.held, ...new Array(1024 - this.held.length).fill(0)]); this.held = []; }
    close() {}
  };
  env.AudioDecoder = class { constructor() { throw new Error('the export decoded sound'); } };
  env.AudioData = class { constructor(o) { Object.assign(this, o); } close() {} };
}

test('the AAC priming is cut only as the encoder stamps it; stamped at 0, or Opus, there is no cut and nothing is decoded', async () => {
  const cases = [
    // [encoder's priming, its first packet's time in µs, codec, skip written, packets]: AAC's
    // 9600 samples are fed on in silence to 12288.
    [1024, -21333, 'mp4a.40.2', 1024, 13],
    [2048, -42667, 'mp4a.40.2', 2048, 14],
    [2048, 0, 'mp4a.40.2', 0, 14],
    [0, 0, 'mp4a.40.2', 0, 12],
    [2048, -42667, 'opus', 0, 12],
    [2048, -1e6, 'mp4a.40.2', 0, 14],
  ];
  for (const [priming, first, codec, skip, packets] of cases) {
    primingEncoder(priming, first);
    const out = await encodeSound(buffer(9600), 96000, null, null, codec);
    assert.equal(out.skip, skip, `${priming} ${first} ${codec}`);
    assert.equal(out.samples.length, packets, 'every packet kept, the priming\'s included');
  }
  env.AudioDecoder = undefined;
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
