// The run of an export against fake encoders and a fake native side: frames, key frames, the
// pieces that reach the native side, the retry of a too-big video, cancelling and failures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { checked } from '../../fakes/commands.mjs';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const { env } = RV.internals;

// A video encoder that puts out one chunk per frame, `bytes(frame)` long, a little later.
function fakeVideo(bytes, log) {
  return class extends EventTarget {
    constructor({ output, error }) { super(); this.output = output; this.error = error; this.encodeQueueSize = 0; this.pending = []; log.encoders++; }
    configure(cfg) { log.config = cfg; }
    encode(frame, o) {
      log.most = Math.max(log.most || 0, this.encodeQueueSize + 1);
      log.frames.push({ ts: frame.timestamp, key: o.keyFrame, q: o.avc && o.avc.quantizer });
      this.encodeQueueSize++;
      const n = bytes(log.frames.length - 1);
      this.pending.push(new Promise((r) => setImmediate(() => {
        this.encodeQueueSize--;
        this.dispatchEvent(new Event('dequeue'));
        if (log.failAt === log.frames.length) { this.error(new Error('encoder broke')); return r(); }
        const chunk = { type: o.keyFrame ? 'key' : 'delta', timestamp: frame.timestamp, duration: frame.duration, byteLength: n,
          copyTo(d) { d.fill(7); } };
        this.output(chunk, log.frames.length === 1 ? { decoderConfig: { description: Uint8Array.of(1, 2, 3) } } : undefined);
        r();
      })));
    }
    async flush() { await Promise.all(this.pending); }
    close() { log.closed++; }
  };
}
class SoundOk { static async isConfigSupported() { return { supported: true }; } }
class FakeFrame { constructor(c, o) { this.timestamp = o.timestamp; this.duration = o.duration; } close() {} }

function setup({ bytes = () => 100, failPart = 0, failAt = 0 } = {}) {
  const log = { frames: [], encoders: 0, closed: 0, calls: [], failAt, drawn: [] };
  env.VideoEncoder = fakeVideo(bytes, log);
  env.VideoFrame = FakeFrame;
  env.ask = async (cfg) => ({ supported: cfg.codec.startsWith('vp09') });
  env.AudioEncoder = SoundOk;
  env.probeRate = async () => true;
  RV.internals.resetProbe();
  env.mix = async (src, from, secs, tell) => { tell(1); return { secs }; };
  env.encodeSound = async () => ({ codec: 'Opus', sampleRate: 48000, channels: 2, samples: [{ data: new Uint8Array(5), dur: 48000 }] });
  env.painter = async () => ({ canvas: {}, draw: (f) => log.drawn.push(f) });
  let parts = 0;
  env.invoke = checked(async (cmd, body, o) => {
    log.calls.push({ cmd, body, headers: o && o.headers });
    if (cmd === 'video_part' && ++parts === failPart) throw 'The disk is full';
    if (cmd === 'video_finish') return '/home/p/Videos/Mireloquin/x.mp4';
    return null;
  });
  return log;
}
const src = (ms) => ({ name: 'Cookiezi & "friends"', fork() {}, whole: () => ({ from: 0, to: ms }), ready: async () => {} });

test('a short export: every frame drawn once, key frames every 3 s, the pieces and head make the file', async () => {
  const log = setup();
  const steps = [];
  const got = await RV.make(src(7000), 'best', { fps: 30 }, (p, phase) => steps.push([p, phase]), null);
  assert.deepEqual(log.drawn, Array.from({ length: 210 }, (_, i) => i));
  assert.deepEqual(log.frames.filter((f) => f.key).map((f) => f.ts), [0, 3000000, 6000000]);
  assert.equal(log.config.bitrateMode, 'variable', 'VP9 never in quantizer mode');
  const parts = log.calls.filter((c) => c.cmd === 'video_part');
  let at = 0;
  for (const c of parts) { assert.equal(c.headers['x-at'], String(at)); at += c.body.length; }
  const fin = log.calls.find((c) => c.cmd === 'video_finish');
  assert.equal(fin.headers['x-name'], encodeURIComponent('Cookiezi & "friends"'));
  assert.ok(parts.every((c) => c.headers['x-id'] === fin.headers['x-id']));
  assert.equal(got.size, fin.body.length + at);
  assert.equal(got.size, fin.body.length + 210 * 100 + 5);
  assert.deepEqual([got.path, got.w, got.h, got.fps, got.secs], ['/home/p/Videos/Mireloquin/x.mp4', 1920, 1080, 30, 7]);
  const head = Buffer.from(fin.body);
  assert.ok(head.includes('vp09') && head.includes('stco') && head.includes('Opus'));
  assert.equal(head.readUInt32BE(head.length - 8), 8 + at, 'the mdat header closes the head');
  assert.deepEqual(steps[0], [0, 'sound']);
  assert.deepEqual(steps[steps.length - 1], [1, 'save']);
  assert.ok(steps.some(([, ph]) => ph === 'picture'));
  assert.equal(log.closed, 1);
  assert.ok(log.most <= 5, 'at most 4 frames wait in the encoder before the next');
  assert.ok(!log.calls.some((c) => c.cmd === 'video_drop'));
});

test('a budgeted video that comes out too big is made again at the budget ratio; the third is kept', async () => {
  // 60 s for Discord Nitro at 60 fps: 3600 frames of 15000 bytes is 54 MB, over 48 MB every time.
  const log = setup({ bytes: () => 15000 });
  const rates = [];
  const Enc = env.VideoEncoder;
  env.VideoEncoder = class extends Enc { configure(cfg) { rates.push(cfg.bitrate); super.configure(cfg); } };
  const got = await RV.make(src(60000), 'nitro', {}, null, null);
  const ids = log.calls.filter((c) => c.cmd === 'video_part').map((c) => c.headers['x-id']);
  const distinct = [...new Set(ids)];
  assert.equal(distinct.length, 3);
  assert.deepEqual(log.calls.filter((c) => c.cmd === 'video_drop').map((c) => c.body.id), distinct.slice(0, 2));
  assert.equal(log.calls.find((c) => c.cmd === 'video_finish').headers['x-id'], distinct[2]);
  assert.ok(got.size > 48e6);
  const size = got.size; // the same every attempt here
  assert.equal(rates[0], 6048000);
  assert.equal(rates[1], Math.round(6048000 * 48e6 / size * 0.88));
  assert.equal(rates[2], Math.round(6048000 * (48e6 / size * 0.88) ** 2));
});

test('"For Discord" that cannot get under 10 MB says so after its tries and saves nothing', async () => {
  // 10 MB by the third try: 9.99 MB is kept, 10.01 MB is not.
  for (const [bytes, fits] of [[5550, true], [5562, false]]) {
    const log = setup({ bytes: () => bytes });
    const run = RV.make(src(60000), 'discord', {}, null, null);
    const ids = () => [...new Set(log.calls.filter((c) => c.cmd === 'video_part').map((c) => c.headers['x-id']))];
    if (fits) {
      const got = await run;
      assert.ok(got.size < 10e6 && got.size > 9.5e6, String(got.size));
      assert.equal(log.calls.find((c) => c.cmd === 'video_finish').headers['x-id'], ids()[2]);
    } else {
      await assert.rejects(run, { message: 'This part is too long to fit in 10 MB at this quality: shorten it or pick another preset.' });
      assert.ok(!log.calls.some((c) => c.cmd === 'video_finish'));
      assert.deepEqual(log.calls.filter((c) => c.cmd === 'video_drop').map((c) => c.body.id), ids());
      assert.equal(ids().length, 3);
    }
  }
});

test('cancelling, an encoder error and a failed piece stop the run and drop its id', async () => {
  const cases = [
    { name: 'cancel', run: (log) => { const ac = new AbortController(); let n = 0; env.painter = async () => ({ canvas: {}, draw: () => { if (++n === 20) ac.abort(); } }); return ac.signal; }, err: { name: 'AbortError', message: 'Cancelled' } },
    { name: 'encoder', opts: { failAt: 10 }, err: { message: 'encoder broke' } },
    { name: 'piece', opts: { failPart: 1, bytes: () => 1 << 20 }, err: { message: 'The disk is full' } },
  ];
  for (const c of cases) {
    const log = setup(c.opts);
    const signal = c.run ? c.run(log) : null;
    await assert.rejects(RV.make(src(20000), 'best', { fps: 30 }, null, signal), c.err, c.name);
    const ids = new Set(log.calls.filter((x) => x.cmd === 'video_part').map((x) => x.headers['x-id']));
    const drops = log.calls.filter((x) => x.cmd === 'video_drop');
    assert.equal(drops.length, 1, c.name);
    if (ids.size) assert.deepEqual([...ids], [drops[0].body.id], c.name);
    assert.ok(!log.calls.some((x) => x.cmd === 'video_finish'), c.name);
    assert.equal(log.closed, 1, c.name + ': encoder closed');
    assert.ok(log.frames.length < 600, c.name + ': stopped early');
  }
});

test('the sound encoder: AAC when offered, else Opus; 200 ms blocks; durations in samples', async () => {
  for (const [aacOk, codec, fallback] of [[true, 'mp4a', 1024], [false, 'Opus', 960], ['throw', 'Opus', 960]]) {
    // The export's own encoder is the first made (an AAC one is followed by the delay's probe).
    const fed = [];
    let made = 0;
    env.AudioEncoder = class {
      static async isConfigSupported(cfg) {
        if (cfg.codec === 'opus') return { supported: true };
        if (aacOk === 'throw') throw new Error('no');
        return { supported: aacOk && cfg.codec === 'mp4a.40.2' };
      }
      constructor({ output }) { this.output = output; this.encodeQueueSize = 0; this.fed = made++ ? [] : fed; }
      configure(cfg) { this.cfg = cfg; }
      encode(d) {
        this.fed.push(d);
        this.output({ byteLength: 4, duration: this.fed.length === 1 ? 0 : d.numberOfFrames * 1e6 / 48000, copyTo(x) { x.fill(1); } },
          { decoderConfig: { description: Uint8Array.of(this.fed.length) } });
      }
      async flush() {}
      close() {}
    };
    env.AudioData = class { constructor(o) { Object.assign(this, o); } close() {} };
    const left = new Float32Array(20000).fill(0.25);
    const mono = { length: 20000, numberOfChannels: 1, getChannelData: () => left };
    const out = await RV.internals.encodeSound(mono, 96000, null);
    assert.equal(out.codec, codec);
    // AAC goes on in silence to a whole packet past the sound's last; the sound's length stays 20000.
    const tail = codec === 'mp4a' ? [[2528, 416667]] : [];
    assert.deepEqual(fed.map((d) => [d.numberOfFrames, d.timestamp]), [[9600, 0], [9600, 200000], [800, 400000], ...tail]);
    assert.deepEqual(Array.from(fed[2].data.subarray(795, 805)), new Array(10).fill(0.25), 'mono given twice');
    if (tail.length) assert.ok(fed[3].data.every((x) => x === 0), 'the tail is silence');
    assert.deepEqual(out.samples.map((s) => s.dur), [fallback, 9600, 800, ...tail.map((t) => t[0])]);
    assert.equal(out.length, 20000);
    assert.deepEqual([...out.description], [fed.length], 'the last description reported');
  }
});

test('the size measurement encodes all of a short part, else 24 stretches each opened by a key frame', async () => {
  for (const [ms, drawn, keys] of [[3000, 90, 1], [20000, 192, 24]]) {
    const log = setup({ bytes: (i) => (log.frames[i].key ? 1000 : 100) });
    const plan = RV.plan('best', ms / 1000, { fps: 30 });
    const mb = await RV.internals.measure(src(ms), plan, { from: 0, to: ms }, {}, null);
    assert.equal(log.drawn.length, drawn);
    assert.equal(log.frames.filter((f) => f.key).length, keys);
    const n = ms * 30 / 1000, k = Math.ceil(n / 90);
    assert.ok(Math.abs(mb - (1000 * k + 100 * (n - k) + 192000 * ms / 1000 / 8 + 8 * n) / 1e6) < 1e-9, String(mb));
    assert.equal(log.closed, 1);
    assert.ok(!log.calls.length, 'nothing goes to the native side');
  }
});
