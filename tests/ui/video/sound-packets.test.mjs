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
