// The export's plain parts: the plan, the part shown, the encoder choice, the upload of pieces,
// the same-pitch stretch, the song line and the hand-mixed hitsounds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const { internals: I } = RV;

const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-6, `${msg}: ${a} is not ${b}`);

test('plans for the three presets', () => {
  const cases = [
    { name: '30 min for Discord', p: 'discord', secs: 1800, want: { w: 640, h: 360, fps: 30, vbps: 110000, abps: 64000, tight: true } },
    { name: '60 s for Discord', p: 'discord', secs: 60, want: { w: 1280, h: 720, fps: 30, vbps: 1120000, abps: 96000, tight: false } },
    { name: '60 s for Nitro', p: 'nitro', secs: 60, want: { w: 1920, h: 1080, fps: 60, vbps: 6048000, tight: false } },
    { name: '10 s for Nitro, capped', p: 'nitro', secs: 10, want: { w: 1920, h: 1080, fps: 60, vbps: 12000000, est: (12000000 + 96000) * 10 / 8e6 } },
    { name: '10 s for Discord, capped', p: 'discord', secs: 10, want: { vbps: 6000000 } },
    { name: 'best 1080p60', p: 'best', secs: 60, want: { w: 1920, h: 1080, fps: 60, vbps: 9000000, abps: 192000, mb: 0, mode: 'quantizer', slow: false, tight: false } },
    { name: 'best 1080p30', p: 'best', secs: 60, opts: { fps: 30 }, want: { fps: 30, vbps: 5850000 } },
    { name: 'best 2160p60', p: 'best', secs: 60, opts: { res: 2160 }, want: { w: 3840, h: 2160, slow: true } },
    { name: 'an unknown resolution counts as none', p: 'best', secs: 60, opts: { res: 999, fps: 50 }, want: { w: 1920, h: 1080, fps: 60 } },
    // 1,120,000 bps over 1920×1080 at 60 is 0.009 bits a pixel: 30, and blocky with a chosen size.
    { name: 'a chosen size picks its rate from bits per pixel', p: 'discord', secs: 60, opts: { res: 1080 }, want: { w: 1920, h: 1080, fps: 30, tight: true, mode: 'constant' } },
    { name: 'a chosen rate picks the first size with 0.028 bits a pixel', p: 'discord', secs: 60, opts: { fps: 60 }, want: { w: 960, h: 540, fps: 60, tight: false } },
    { name: 'a chosen rate with no size rich enough', p: 'discord', secs: 600, opts: { fps: 240 }, want: { w: 640, h: 360, fps: 240, tight: true } },
  ];
  for (const c of cases) {
    const pl = RV.plan(c.p, c.secs, c.opts || {});
    for (const [k, v] of Object.entries(c.want)) {
      if (typeof v === 'number') near(pl[k], v, c.name + ' ' + k);
      else assert.equal(pl[k], v, c.name + ' ' + k);
    }
  }
  near(RV.plan('discord', 60, {}).est, (1120000 + 96000) * 60 / 8e6, 'est');
  near(RV.plan('discord', 1800, {}).est, 9.5, 'est never over the budget');
});

test('the part shown is at least a second long and stays in the whole', () => {
  const src = { whole: () => ({ from: 1000, to: 61000 }) };
  const cases = [
    [[0, 1], 1000, 61000],
    [[0.5, 0.5 + 0.2 / 60], 31000, 32000],
    [[0.9999, 1], 60000, 61000],
    [[0.25, 0.75], 16000, 46000],
  ];
  for (const [clip, from, to] of cases) {
    const s = RV.span(src, { clip });
    near(s.from, from, 'from ' + clip); near(s.to, to, 'to ' + clip);
  }
  const short = RV.span({ whole: () => ({ from: 0, to: 400 }) }, {});
  assert.deepEqual(short, { from: 0, to: 400 });
});

// A platform that supports only the listed codec names (and never the H.264 quantizer here).
const platform = (ok, log = []) => async (cfg) => {
  log.push(cfg);
  if (cfg.codec === 'throw') throw new Error('x');
  return { supported: ok(cfg) };
};

test('the encoder choice walks High, Main, Baseline, then VP9 at the right levels', async () => {
  const cases = [
    { name: '720p30 with High', plan: { w: 1280, h: 720, fps: 30, vbps: 1e6, mode: 'constant' }, ok: () => true, want: { codec: 'avc1.64001f'.replace('1f', '28'), mode: 'constant', entry: 'avc1' } },
    { name: '1080p60 Main only', plan: { w: 1920, h: 1080, fps: 60, vbps: 6e6, mode: 'constant' }, ok: (c) => c.codec.startsWith('avc1.4d'), want: { codec: 'avc1.4d002a', mode: 'constant' } },
    { name: 'Baseline with variable only', plan: { w: 2560, h: 1440, fps: 60, vbps: 6e6, mode: 'constant' }, ok: (c) => c.codec.startsWith('avc1.42') && c.bitrateMode === 'variable', want: { codec: 'avc1.420033', mode: 'variable' } },
    { name: '4K60 without H.264', plan: { w: 3840, h: 2160, fps: 60, vbps: 3e7, mode: 'quantizer' }, ok: (c) => c.codec.startsWith('vp09'), want: { codec: 'vp09.00.51.08', mode: 'variable', entry: 'vp09' } },
    { name: '480p30 VP9', plan: { w: 854, h: 480, fps: 30, vbps: 3e5, mode: 'constant' }, ok: (c) => c.codec.startsWith('vp09'), want: { codec: 'vp09.00.40.08', mode: 'constant' } },
    { name: '8K240 takes the last rows', plan: { w: 7680, h: 4320, fps: 240, vbps: 6e7, mode: 'quantizer' }, ok: (c) => c.codec.startsWith('avc1.42'), want: { codec: 'avc1.42003e', mode: 'quantizer' } },
  ];
  for (const c of cases) {
    const log = [];
    const got = await RV.pickCodec(c.plan, platform(c.ok, log));
    for (const [k, v] of Object.entries(c.want)) assert.equal(got[k], v, c.name + ' ' + k);
    for (const cfg of log) {
      assert.deepEqual([cfg.width, cfg.height, cfg.framerate], [c.plan.w, c.plan.h, c.plan.fps], c.name);
      assert.equal('bitrate' in cfg, cfg.bitrateMode !== 'quantizer', c.name + ': bitrate only outside quantizer');
      assert.equal(!!cfg.avc, cfg.codec.startsWith('avc1'), c.name);
      if (cfg.codec.startsWith('vp09')) assert.notEqual(cfg.bitrateMode, 'quantizer', c.name + ': VP9 never asks for quantizer');
    }
  }
});

test('no encoder: the two texts, and a throwing platform counts as no', async () => {
  const cases = [
    [{ w: 3840, h: 2160, fps: 60, vbps: 1e7, mode: 'constant' }, 'This PC cannot make a video this big: pick a lower resolution or frame rate.'],
    [{ w: 1920, h: 1080, fps: 60, vbps: 1e7, mode: 'quantizer' }, 'This PC cannot make videos (no H.264 or VP9 encoder).'],
  ];
  for (const [plan, text] of cases) {
    await assert.rejects(RV.pickCodec(plan, platform(() => false)), { message: text });
    await assert.rejects(RV.pickCodec(plan, async () => { throw new Error('boom'); }), { message: text });
  }
});

test('the encoder configuration and frame timing', () => {
  const plan = RV.plan('best', 10, {});
  const q = I.encoderFor(plan, { codec: 'avc1.640032', mode: 'quantizer', entry: 'avc1' });
  assert.deepEqual(q, { codec: 'avc1.640032', width: 1920, height: 1080, framerate: 60, latencyMode: 'quality', bitrateMode: 'quantizer', avc: { format: 'avc' } });
  const c = I.encoderFor({ ...plan, vbps: 1234.6 }, { codec: 'vp09.00.41.08', mode: 'constant', entry: 'vp09' });
  assert.equal(c.bitrate, 1235);
  assert.equal(c.avc, undefined);
  const keys = [];
  for (let f = 0; f < 400; f++) if (I.frameAt(f, 60).key) keys.push(f);
  assert.deepEqual(keys, [0, 180, 360]);
  assert.deepEqual(I.frameAt(7, 60), { timestamp: 116667, duration: 16667, key: false });
  const s = I.sampleOf({ timestamp: 116667, duration: null, type: 'delta' }, new Uint8Array(1), 60);
  assert.deepEqual([s.pts, s.dur, s.key], [10500, 1500, false]);
});

test('the size measurement: all frames of a short part, else 24 stretches inside it; its estimate', () => {
  assert.deepEqual(I.measureStarts(192), [0]);
  const st = I.measureStarts(1000);
  assert.equal(st.length, 24);
  assert.equal(st[0], 20);
  assert.ok(st.every((s, i) => s + 8 <= 1000 && (!i || s > st[i - 1])));
  assert.equal(I.measureStarts(200)[23], 192);
  // 2 key chunks of 50000 bytes, others of 5000: 600 frames at 60 fps -> 4 key frames.
  const mb = I.measureEstimate(600, 60, 10, 192000, { bytes: 100000, count: 2 }, { bytes: 50000, count: 10 });
  near(mb, (50000 * 4 + 5000 * 596 + 192000 * 10 / 8 + 8 * 600) / 1e6, 'estimate');
  near(I.measureEstimate(8, 60, 1, 0, { bytes: 800, count: 1 }, { bytes: 0, count: 0 }), (800 + 800 * 7 + 64) / 1e6, 'no deltas');
});

test('ids are letters and digits; a too-big attempt retries at the budget ratio', () => {
  const ids = new Set();
  for (let i = 0; i < 50; i++) { const id = I.newId(); assert.match(id, /^[a-z0-9]+$/); ids.add(id); }
  assert.equal(ids.size, 50);
  near(I.retryRate(1120000, 9.5, 12000000), 1120000 * 9.5 / 12 * 0.88, 'retry');
});

// A native side that records each request; `fail` makes the n-th one fail.
function native(fail) {
  const calls = [];
  let release = null;
  const send = (body, { headers }) => {
    calls.push({ len: body.length, id: headers['x-id'], at: headers['x-at'], first: body[0] });
    if (calls.length === fail) return Promise.reject('Could not write the video: disk full');
    return new Promise((r) => { release = r; setImmediate(r); });
  };
  return { calls, send, get release() { return release; } };
}
const MiB = 1 << 20;
const piece = (n, tag) => { const a = new Uint8Array(n); a[0] = tag; return a; };

test('the uploader: four 1 MiB pieces a request, a 6 MiB one alone, offsets in order', async () => {
  const nat = native();
  const up = RV.uploader('abc1', nat.send);
  const pieces = [...Array.from({ length: 9 }, (_, i) => piece(MiB, i)), piece(6 * MiB, 9), piece(10, 10)];
  up.push(pieces);
  assert.equal(await up.done(), 15 * MiB + 10);
  assert.deepEqual(nat.calls.map((c) => [c.len, c.at, c.first]), [
    [4 * MiB, '0', 0],
    [4 * MiB, String(4 * MiB), 4],
    [MiB, String(8 * MiB), 8],
    [6 * MiB, String(9 * MiB), 9],
    [10, String(15 * MiB), 10],
  ]);
  assert.ok(nat.calls.every((c) => c.id === 'abc1'));
});

test('the uploader holds drawing back above 32 MiB and a failure stops the run at the next room check', async () => {
  let inFlight = 0, most = 0;
  const gates = [];
  const send = () => { inFlight++; most = Math.max(most, inFlight); return new Promise((r) => gates.push(() => { inFlight--; r(); })); };
  const up = RV.uploader('x', send, () => new Promise((r) => setImmediate(r)));
  for (let i = 0; i < 10; i++) up.push([piece(4 * MiB, i)]);
  let roomy = false;
  const waiting = up.room().then(() => { roomy = true; });
  await new Promise((r) => setImmediate(r));
  assert.equal(roomy, false, '40 MiB queued: no room');
  gates.shift()(); await new Promise((r) => setImmediate(r));
  gates.shift()(); await new Promise((r) => setTimeout(r, 5));
  await waiting;
  assert.equal(roomy, true);
  while (gates.length) { gates.shift()(); await new Promise((r) => setImmediate(r)); }
  await up.done();
  assert.equal(most, 1, 'one request at a time');

  const nat = native(2);
  const bad = RV.uploader('y', nat.send);
  bad.push([piece(4 * MiB, 0), piece(4 * MiB, 1), piece(4 * MiB, 2)]);
  await assert.rejects(bad.done(), { message: 'Could not write the video: disk full' });
  await assert.rejects(bad.room(), { message: 'Could not write the video: disk full' });
  bad.push([piece(10, 3)]);
  await assert.rejects(bad.done());
  assert.equal(nat.calls.length, 2, 'nothing sent after a failure');
});

test('the piece size can be set', async () => {
  RV.piece = 100;
  try {
    const nat = native();
    const up = RV.uploader('z', nat.send);
    up.push([piece(60, 0)]);
    up.push([piece(30, 1), piece(30, 2), piece(40, 3), piece(200, 4)]);
    await up.done();
    assert.deepEqual(nat.calls.map((c) => c.len), [60, 100, 200]);
  } finally { RV.piece = 4 << 20; }
});

// The strongest frequency among candidates, by correlation with each.
function power(x, hz, rate = 48000) {
  let re = 0, im = 0;
  for (let i = 0; i < x.length; i++) { re += x[i] * Math.cos(2 * Math.PI * hz * i / rate); im += x[i] * Math.sin(2 * Math.PI * hz * i / rate); }
  return (re * re + im * im) / x.length;
}

test('stretch: lengths by rate, and a 1 kHz tone keeps its pitch at 1.5x', async () => {
  const tone = new Float32Array(48000 * 2);
  for (let i = 0; i < tone.length; i++) tone[i] = Math.sin(2 * Math.PI * 1000 * i / 48000) * 0.5;
  for (const [rate, len] of [[1.5, 6400], [0.75, 12800], [1, 9600]]) {
    const out = await RV.stretch([tone, tone], 0, 9600, rate, null);
    assert.deepEqual(out.map((c) => c.length), [len, len], 'rate ' + rate);
  }
  assert.deepEqual((await RV.stretch([tone], 100, 0, 1.5)).map((c) => c.length), [0]);
  const [left] = await RV.stretch([tone, tone], 4800, 48000, 1.5, null);
  const mid = left.subarray(4800, 4800 + 19200);
  const at1000 = power(mid, 1000), at1500 = power(mid, 1500), at667 = power(mid, 667);
  assert.ok(at1000 > 20 * at1500 && at1000 > 20 * at667, `pitch kept: ${at1000} ${at1500} ${at667}`);
  // Steady level: the overlapped windows add up to the tone's own loudness.
  let peak = 0;
  for (const v of mid) peak = Math.max(peak, Math.abs(v));
  assert.ok(peak > 0.4 && peak < 0.6, 'level ' + peak);
});

test('the song line: fitted with 30 points near the rate, else the rate through the mean', () => {
  const pts = (n, k, b, jitter = 0) => {
    const xs = [], ys = [];
    for (let i = 0; i < n; i++) { xs.push(i * 1000 / 60); ys.push(k * xs[i] + b + (i % 2 ? jitter : -jitter)); }
    return [xs, ys];
  };
  const cases = [
    ['fitted', pts(40, 1.52, 300), 1.5, 1.52],
    ['too few points', pts(29, 1.52, 300), 1.5, 1.5],
    ['slope too far off', pts(40, 1.6, 300), 1.5, 1.5],
    ['no spread', [new Array(40).fill(5), new Array(40).fill(9)], 1, 1],
  ];
  for (const [name, [xs, ys], rate, k] of cases) {
    const line = RV.lineOf(xs, ys, rate);
    near(line.k, k, name);
    const mx = xs.reduce((a, b) => a + b, 0) / xs.length, my = ys.reduce((a, b) => a + b, 0) / ys.length;
    near(line.b, my - k * mx, name + ' b');
  }
});

test('hitsound names and combo breaks', () => {
  assert.deepEqual(RV.namesOf({ name: 'combobreak', vol: 100 }), ['combobreak']);
  assert.deepEqual(RV.namesOf({ hs: 2 | 8, set: 'soft', add: 'drum', vol: 50 }), ['soft-hitnormal', 'drum-hitwhistle', 'drum-hitclap']);
  assert.deepEqual(RV.namesOf({ hs: 4, set: 'normal', add: 'normal' }), ['normal-hitnormal', 'normal-hitfinish']);
  const run = (n, t) => [...Array.from({ length: n }, (_, i) => ({ t: t + i, combo: i + 1 })), { t: t + n, combo: 0 }];
  assert.deepEqual(I.comboBreaks([...run(19, 0), ...run(20, 100), ...run(5, 200)]), [120]);
});

// An AudioBuffer stand-in.
const buf = (len, ch = 2, rate = 48000, fill = 0) => {
  const data = Array.from({ length: ch }, () => new Float32Array(len).fill(fill));
  return { length: len, sampleRate: rate, numberOfChannels: ch, getChannelData: (c) => data[c] };
};

test('addHits: loudness clamps, edges, mono samples and resampling', async () => {
  const out = buf(48000);
  const mono = buf(4, 1, 48000, 1);
  const half = buf(3, 1, 24000); // resampled 2:1 -> 0, 0.5, 1, 1.5, 2, 2.5 ... interpolated
  half.getChannelData(0).set([0, 1, 2]);
  const lookup = (name) => ({ a: mono, b: half }[name.split('-')[0]] || null);
  await RV.addHits(out, lookup, [
    { when: 0.1, snd: { name: 'a', vol: 3 } }, // 3 % -> 5 % of the hits volume
    { when: 0.2, snd: { name: 'a', vol: 0 } }, // no volume counts as 100
    { when: 0.3, snd: { name: 'a', vol: 50 } },
    { when: -0.01, snd: { name: 'a', vol: 100 } },
    { when: 1.0, snd: { name: 'a', vol: 100 } },
    { when: 47998 / 48000, snd: { name: 'a', vol: 100 } }, // cut at the end
    { when: 0.5, snd: { name: 'b', vol: 100 } },
    { when: 0.6, snd: { name: 'none', vol: 100 } },
  ], 0.5);
  const [l, r] = [out.getChannelData(0), out.getChannelData(1)];
  const at = (s) => Math.round(s * 48000);
  near(l[at(0.1)], 0.025, 'clamped up'); near(r[at(0.1) + 3], 0.025, 'mono into both');
  near(l[at(0.1) + 4], 0, 'sample ends');
  near(l[at(0.2)], 0.5, 'missing volume'); near(l[at(0.3)], 0.25, 'half');
  assert.deepEqual([l[47998], l[47999]], [0.5, 0.5]);
  assert.deepEqual(Array.from(l.subarray(at(0.5), at(0.5) + 7), (v) => v / 0.5), [0, 0.5, 1, 1.5, 2, 2, 0]);
  let sum = 0;
  for (const v of l) sum += v;
  near(sum, 4 * 0.025 + 4 * 0.5 + 4 * 0.25 + 2 * 0.5 + 0.5 * (0 + 0.5 + 1 + 1.5 + 2 + 2), 'nothing else was added');
});

test('sizes, clocks and the sound length', () => {
  for (const [mb, text] of [[2500, '2.3 GB'], [9.5, '9.1 MB'], [48, '46 MB'], [1048.576, '1000 MB'.replace('1000 MB', '1.0 GB')], [10.48576, '10 MB'], [0.2, '0.2 MB']]) {
    assert.equal(RV.sizeText(mb), text, String(mb));
  }
  for (const [ms, text] of [[65000, '1:05'], [59600, '1:00'], [0, '0:00'], [600400, '10:00']]) assert.equal(RV.clock(ms), text);
  assert.equal(I.frames(10), 480000);
  assert.equal(I.frames(0), 1);
  assert.equal(I.frames(1 / 48000 + 1e-9), 2);
});
