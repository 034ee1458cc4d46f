// What an export promises before and while it runs: the encoder's frame-rate probe and the rate
// it leads to, the size held on the plan, Cancel heard in the mix and the sound's encode, pieces
// on their way landing before the drop, and the encoders asked before any mixing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const I = RV.internals;
const { env } = I;
const realProbe = env.probeRate;
const tick = () => new Promise((r) => setImmediate(r));

// An H.264 SPS (NAL header included, emulation prevention applied) for 128×72, with or without
// VUI timing, Baseline or High.
function sps({ profile = 66, timing = null }) {
  const bits = [];
  const u = (v, n) => { for (let i = n - 1; i >= 0; i--) bits.push(Math.floor(v / 2 ** i) % 2); };
  const ue = (v) => { const x = v + 1, n = Math.floor(Math.log2(x)); u(0, n); u(x, n + 1); };
  u(profile, 8); u(0, 8); u(30, 8); ue(0);
  if (profile === 100) { ue(1); ue(0); ue(0); u(0, 1); u(0, 1); }
  ue(0); ue(2); ue(1); u(0, 1); ue(7); ue(4); u(1, 1); u(1, 1);
  u(1, 1); ue(0); ue(0); ue(0); ue(4);
  u(1, 1);  // VUI
  u(1, 1); u(1, 8);  // aspect ratio 1:1
  u(0, 1); u(1, 1); u(5, 3); u(0, 1); u(1, 1); u(1, 8); u(1, 8); u(1, 8);  // video signal, colours
  u(0, 1);
  if (timing) { u(1, 1); u(timing[0], 32); u(timing[1], 32); u(1, 1); } else u(0, 1);
  u(0, 1); u(0, 1); u(0, 1); u(0, 1);
  u(1, 1);
  while (bits.length % 8) bits.push(0);
  const raw = [];
  for (let i = 0; i < bits.length; i += 8) raw.push(parseInt(bits.slice(i, i + 8).join(''), 2));
  const out = [0x67];
  let zeros = 0;
  for (const b of raw) {
    if (zeros >= 2 && b <= 3) { out.push(3); zeros = 0; }
    out.push(b);
    zeros = b === 0 ? zeros + 1 : 0;
  }
  return Uint8Array.from(out);
}
function avcc(s) { return Uint8Array.from([1, s[1], s[2], s[3], 0xff, 0xe1, s.length >> 8, s.length & 255, ...s, 1, 0, 4, 0x68, 0xce, 0x3c, 0x80]); }

function probeEncoder(desc, fail) {
  return class {
    constructor({ output, error }) { this.output = output; this.error = error; }
    configure(cfg) { this.cfg = cfg; }
    encode() { if (fail) this.error(new Error('no H.264')); else this.output({ byteLength: 9, copyTo() {} }, { decoderConfig: { description: desc } }); }
    async flush() {}
    close() {}
  };
}

test('the probe: an SPS saying 1 fps cuts the asked rate to target × k ÷ fps; the right rate or no answer leaves it', async () => {
  env.canvas = () => ({ getContext: () => ({ fillRect() {} }) });
  env.VideoFrame = class { close() {} };
  const pl = { w: 1280, h: 720, fps: 60, vbps: 3000000 };
  const cases = [
    // [what the encoder writes, frame rate seen, H.264 rate, VP9 rate]
    [avcc(sps({ timing: [1, 2] })), false, 75000, 50000],
    [avcc(sps({ profile: 100, timing: [1, 2] })), false, 75000, 50000],
    [avcc(sps({ timing: [1, 60] })), true, 3000000, 3000000],
    [avcc(sps({ profile: 100, timing: [1001, 60000] })), true, 3000000, 3000000],
    [avcc(sps({})), true, 3000000, 3000000],
    ['error', true, 3000000, 3000000],
  ];
  for (const [desc, seen, avc, vp9] of cases) {
    env.VideoEncoder = probeEncoder(desc, desc === 'error');
    env.probeRate = realProbe;
    I.resetProbe();
    assert.equal(await I.frameRateSeen(), seen, String(desc));
    const p = { ...pl, perFrame: !seen };
    assert.equal(I.encoderFor(p, { codec: 'avc1.64002a', mode: 'variable', entry: 'avc1' }).bitrate, avc);
    assert.equal(I.encoderFor(p, { codec: 'vp09.00.40.08', mode: 'variable', entry: 'vp09' }).bitrate, vp9);
  }
  assert.equal(I.spsRate(sps({ timing: [1, 2] })), 1);
  assert.equal(I.spsRate(sps({ profile: 100, timing: [1, 120] })), 60);
  delete env.canvas;
});

// A video encoder like WebKitGTK's: every frame gets a share of the whole asked per-second rate.
function perFrameEncoder(log, share) {
  return class extends EventTarget {
    constructor({ output, error }) { super(); this.output = output; this.error = error; this.encodeQueueSize = 0; this.rate = 0; }
    configure(cfg) { this.rate = cfg.bitrate; log.rates.push(cfg.bitrate); }
    encode(frame, o) {
      const n = Math.round(this.rate / 8 * share);
      this.output({ type: o.keyFrame ? 'key' : 'delta', timestamp: frame.timestamp, duration: frame.duration, byteLength: n, copyTo() {} },
        log.rates.length === 1 && !log.described++ ? { decoderConfig: { description: Uint8Array.of(1, 2, 3) } } : undefined);
      log.video += n;
    }
    async flush() {}
    close() {}
  };
}
class SoundOk { static async isConfigSupported(cfg) { return { supported: cfg.codec === 'opus' || SoundOk.aac }; } }
function base(log) {
  env.VideoFrame = class { constructor(c, o) { this.timestamp = o.timestamp; this.duration = o.duration; } close() {} };
  env.ask = async (cfg) => ({ supported: cfg.codec.startsWith('avc1') && cfg.bitrateMode !== 'quantizer' });
  env.AudioEncoder = SoundOk;
  SoundOk.aac = true;
  env.mix = async (src, from, secs, tell) => { log.mixed++; tell(1); return { secs }; };
  env.encodeSound = async (buffer, rate, tell, signal, codec) => { log.codec = codec; return { codec: 'Opus', sampleRate: 48000, channels: 2, samples: [{ data: new Uint8Array(5), dur: 48000 }] }; };
  env.painter = async () => ({ canvas: {}, draw() {} });
  env.invoke = async (cmd, body, o) => { log.calls.push(cmd); return cmd === 'video_finish' ? '/v/x.mp4' : null; };
}
const src = (ms) => ({ name: 'x', fork() {}, whole: () => ({ from: 0, to: ms }), ready: async () => {} });

test('an encoder that spends the rate on every frame is held on the plan by the 2 s budget loop', async () => {
  for (const [preset, opts, secs] of [['best', { fps: 30, res: 720 }, 20], ['nitro', {}, 60]]) {
    const log = { rates: [], video: 0, calls: [], mixed: 0, described: 0 };
    base(log);
    // With k = 1.5 this lands at 0.675× the plan without the loop.
    env.VideoEncoder = perFrameEncoder(log, 0.45);
    env.probeRate = async () => false;
    I.resetProbe();
    const got = await RV.make(src(secs * 1000), preset, opts, null, null);
    const planned = RV.plan(preset, secs, opts).vbps / 8 * secs;
    assert.ok(log.video / planned > 0.97 && log.video / planned < 1.01, preset + ': ' + (log.video / planned).toFixed(3));
    assert.ok(log.rates.length > secs / 2 - 2, 'configured again every 2 s');
    assert.ok(got.size > 0);
  }
});

test('the encoders are asked before any mixing: no sound or picture encoder says so and mixes nothing', async () => {
  const cases = [
    ['no AudioEncoder', () => { env.AudioEncoder = undefined; }, 'This PC cannot make videos with sound (no AAC or Opus encoder).'],
    ['neither AAC nor Opus', () => { env.AudioEncoder = class { static async isConfigSupported() { return { supported: false }; } }; },
      'This PC cannot make videos with sound (no AAC or Opus encoder).'],
    ['no video encoder', () => { env.ask = async () => ({ supported: false }); }, 'This PC cannot make videos (no H.264 or VP9 encoder).'],
    ['Opus alone', () => { SoundOk.aac = false; }, null],
    // 470 s at the lowest rates (110 + 64 kbit/s) is 10.2 MB: "For Discord" says so at once.
    ['a part over 10 MB at the lowest rate', () => {}, 'This part is too long to fit in 10 MB at this quality: shorten it or pick another preset.', 470000],
  ];
  for (const [what, take, text, ms = 2000] of cases) {
    const log = { rates: [], video: 0, calls: [], mixed: 0, described: 0 };
    base(log);
    env.VideoEncoder = perFrameEncoder(log, 0.45);
    env.probeRate = async () => true;
    I.resetProbe();
    take();
    const run = RV.make(src(ms), 'discord', {}, null, null);
    if (text) {
      await assert.rejects(run, { message: text }, what);
      assert.equal(log.mixed, 0, what);
    } else {
      await run;
      assert.equal(log.codec, 'opus', what);
    }
  }
});

test('Cancel is heard inside the mix (rendering or a long stretch) and inside the sound encode', async () => {
  env.probeRate = async () => true;
  I.resetProbe();
  const log = { rates: [], video: 0, calls: [], mixed: 0, described: 0 };
  base(log);
  env.mix = I.mix;
  let rendering = 0, steps = 0;
  env.OfflineAudioContext = class {
    suspend() { return new Promise(() => {}); }
    startRendering() { rendering++; return new Promise(() => {}); }
  };
  const within = (p, ms) => Promise.race([p, new Promise((_, no) => setTimeout(() => no(new Error('not heard')), ms))]);
  for (const stage of ['stretch', 'render']) {
    const ctl = new AbortController();
    const s = { ...src(60000), async mix(ctx, from, secs, vols, tell) {
      if (stage === 'render') return [];
      for (let i = 0; i < 1000; i++) { steps++; tell(i / 1000); await tick(); }
      return [];
    } };
    const phases = [];
    const run = RV.make(s, 'discord', {}, (x, ph) => phases.push(ph), ctl.signal);
    for (let i = 0; i < 5; i++) await tick();
    ctl.abort();
    await assert.rejects(within(run, 500), { name: 'AbortError' }, stage);
    if (stage === 'stretch') {
      // It stops at its next progress report.
      await tick(); await tick();
      const seen = steps;
      for (let i = 0; i < 10; i++) await tick();
      assert.equal(steps, seen, 'the stretch stops');
      assert.ok(steps < 20);
    }
    assert.ok(!phases.includes('picture'));
  }
  assert.equal(rendering, 1);
  // The sound's encode stops between blocks and closes its encoder.
  let fed = 0, closed = 0;
  const ctl = new AbortController();
  env.AudioData = class { constructor(o) { Object.assign(this, o); } close() {} };
  env.AudioEncoder = class {
    static async isConfigSupported() { return { supported: true }; }
    constructor() { this.encodeQueueSize = 0; }
    configure() {}
    encode() { if (++fed === 150) ctl.abort(); }
    async flush() {}
    close() { closed++; }
  };
  const ch = new Float32Array(48000 * 60);
  await assert.rejects(I.encodeSound({ length: ch.length, numberOfChannels: 1, getChannelData: () => ch }, 96000, null, ctl.signal),
    { name: 'AbortError' });
  assert.equal(fed, 150);
  assert.equal(closed, 1);
  delete env.OfflineAudioContext;
});

test('a cancelled or failed picture waits for the piece on its way before the drop', async () => {
  for (const how of ['cancel', 'encoder']) {
    const log = { rates: [], video: 0, calls: [], mixed: 0, described: 0 };
    base(log);
    env.probeRate = async () => true;
    I.resetProbe();
    const ctl = new AbortController();
    const events = [];
    let frames = 0;
    const Enc = perFrameEncoder(log, 1);
    env.VideoEncoder = class extends Enc {
      encode(frame, o) {
        if (++frames === 200) { if (how === 'cancel') ctl.abort(); else this.error(new Error('encoder broke')); }
        super.encode(frame, o);
      }
    };
    env.invoke = async (cmd) => {
      events.push(cmd + ' sent');
      if (cmd === 'video_part') await new Promise((r) => setTimeout(r, 30));
      events.push(cmd + ' done');
      return null;
    };
    await assert.rejects(RV.make(src(20000), 'nitro', {}, null, ctl.signal), how === 'cancel' ? { name: 'AbortError' } : { message: 'encoder broke' });
    const drop = events.indexOf('video_drop sent');
    assert.ok(drop > 0 && events.lastIndexOf('video_part done') < drop && events.lastIndexOf('video_part sent') < drop, how + ': ' + events.join(', '));
  }
});
