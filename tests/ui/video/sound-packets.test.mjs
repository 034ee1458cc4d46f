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
    // [encoder's priming, its first packet's time in µs, codec, skip written]
    [1024, -21333, 'mp4a.40.2', 1024],
    [2048, -42667, 'mp4a.40.2', 2048],
    [2048, 0, 'mp4a.40.2', 0],
    [0, 0, 'mp4a.40.2', 0],
    [2048, -42667, 'opus', 0],
    [2048, -1e6, 'mp4a.40.2', 0],
  ];
  for (const [priming, first, codec, skip] of cases) {
    primingEncoder(priming, first);
    const out = await encodeSound(buffer(9600), 96000, null, null, codec);
    assert.equal(out.skip, skip, `${priming} ${first} ${codec}`);
    assert.equal(out.samples.length, Math.ceil((9600 + priming) / 1024), 'every packet kept, the priming\'s included');
  }
  env.AudioDecoder = undefined;
});
