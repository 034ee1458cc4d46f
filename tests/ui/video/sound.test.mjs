// The video's sound over a fake offline context: the render's progress stops, the song's
// placement for DT (same pitch, lead-in), NC (playback rate) and a failed play's slowdown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const { env, mix, mixOsr } = RV.internals;

const param = (log, name) => ({ value: 0, setValueAtTime: (v, t) => log.push([name, 'set', v, t]), linearRampToValueAtTime: (v, t) => log.push([name, 'lin', v, t]), exponentialRampToValueAtTime: (v, t) => log.push([name, 'exp', v, t]) });
const audioBuf = (ch, len, rate) => {
  const d = Array.from({ length: ch }, () => new Float32Array(len));
  return { numberOfChannels: ch, length: len, sampleRate: rate, getChannelData: (c) => d[c], copyToChannel: (src, c) => d[c].set(src) };
};
class FakeCtx {
  constructor(ch, len, rate) { this.args = [ch, len, rate]; this.log = []; this.suspends = []; this.destination = {}; this.nodes = []; FakeCtx.last = this; }
  suspend(t) { this.suspends.push(t); return new Promise((r) => { this.wake = this.wake || []; this.wake.push(r); }); }
  resume() {}
  async startRendering() { for (const w of this.wake || []) w(); await null; return audioBuf(2, this.args[1], 48000); }
  async decodeAudioData() { return FakeCtx.song; }
  createBiquadFilter() { return { frequency: param(this.log, 'freq'), connect() {} }; }
  createGain() { return { gain: param(this.log, 'gain'), connect() {} }; }
  createBuffer(ch, len, rate) { return audioBuf(ch, len, rate); }
  createBufferSource() { const n = { playbackRate: param(this.log, 'rate'), connect() {}, start: (...a) => { n.started = a; } }; this.nodes.push(n); return n; }
}
env.OfflineAudioContext = FakeCtx;

test('the mix: exactly ceil(secs × 48000) frames, progress stops at tenths on 128-frame edges, hitsounds added', async () => {
  const said = [];
  const real = env.hitBufs;
  env.hitBufs = async () => (name) => (name === 'click' ? Object.assign(audioBuf(1, 2, 48000), {}) : null);
  const src = { mix: async (ctx, from, secs, vols, tell) => { tell(1); assert.deepEqual(vols, { music: 0.45, hits: 0.6 }); return [{ when: 1, snd: { name: 'click', vol: 100 } }]; } };
  const buf = await mix(src, 0, 10, (x) => said.push(x));
  assert.deepEqual(FakeCtx.last.args, [2, 480000, 48000]);
  assert.equal(buf.length, 480000);
  assert.deepEqual(FakeCtx.last.suspends, [1, 2, 3, 4, 5, 6, 7, 8, 9].map((i) => Math.floor(480000 * i / 10 / 128) * 128 / 48000));
  assert.equal(said[said.length - 1], 1);
  assert.ok(said.every((x, i) => !i || x >= said[i - 1]), 'progress only grows');
  await mix(src, 0, 0.001, null);
  assert.deepEqual(FakeCtx.last.args, [2, 48, 48000]);
  assert.deepEqual(FakeCtx.last.suspends, [], 'no stop inside a buffer under 128 frames');
  env.hitBufs = real;
});

const player = (o = {}) => ({ m0: -1500, lo: 0, rate: 1, id: 1, metas: { 1: { fail: null } }, ...o });

test('the song: DT keeps its pitch with the lead-in as silence; NC plays faster; no music, no song', async () => {
  FakeCtx.song = audioBuf(2, 48000 * 20, 48000);
  const cases = [
    // The song starts 1.5 s into the player's map time: at DT, 1 s of silence leads the video.
    { name: 'DT lead-in', p: player({ rate: 1.5 }), mods: 'DT', from: 0, secs: 10, check: (n) => {
      assert.equal(n.started[0], 1);
      assert.equal(n.buffer.length, Math.floor(Math.round((10 - 1) * 1.5 * 48000) / 1.5));
      assert.equal(n.playbackRate.value, 0);
    } },
    { name: 'NC from inside the song', p: player({ rate: 1.5 }), mods: 'NC', from: 4000, secs: 5, check: (n) => {
      assert.deepEqual(n.started, [0, (-1500 + 4000 * 1.5) / 1000]);
      assert.equal(n.playbackRate.value, 1.5);
    } },
    { name: 'NM lead-in', p: player(), mods: '', from: 0, secs: 5, check: (n) => assert.deepEqual(n.started, [1.5]) },
  ];
  for (const c of cases) {
    const ctx = new FakeCtx(2, 48000 * c.secs, 48000);
    const o = { player: c.p, r: { modsText: c.mods }, songAb: Uint8Array.of(1) };
    const hits = await mixOsr(o, ctx, c.from, c.secs, { music: 0.5, hits: 0 }, null);
    assert.deepEqual(hits, []);
    assert.equal(ctx.nodes.length, 1, c.name);
    c.check(ctx.nodes[0]);
  }
  const quiet = new FakeCtx(2, 4800, 48000);
  await mixOsr({ player: player(), r: {}, songAb: Uint8Array.of(1) }, quiet, 0, 1, { music: 0, hits: 1 }, null);
  await mixOsr({ player: player(), r: {}, songAb: null }, quiet, 0, 1, { music: 1, hits: 1 }, null);
  assert.equal(quiet.nodes.length, 0);
});

test('a failed play slows the song to a stop, muffles it and fades it', async () => {
  FakeCtx.song = audioBuf(2, 48000 * 20, 48000);
  const ctx = new FakeCtx(2, 48000 * 10, 48000);
  const p = player({ metas: { 1: { fail: { at: -1500 + 4000, ms: 2500 } } } });
  await mixOsr({ player: p, r: { modsText: '' }, songAb: Uint8Array.of(1) }, ctx, 1000, 10, { music: 0.8, hits: 0 }, null);
  assert.deepEqual(ctx.log, [
    ['rate', 'set', 1, 3], ['rate', 'lin', 0.0001, 5.5],
    ['freq', 'set', 22000, 3], ['freq', 'exp', 300, 5.5],
    ['gain', 'set', 0.8, 3], ['gain', 'lin', 0.4, 3.05], ['gain', 'set', 0.4, 5.5], ['gain', 'lin', 0, 5.55],
  ]);
  const late = new FakeCtx(2, 48000 * 2, 48000);
  await mixOsr({ player: p, r: {}, songAb: Uint8Array.of(1) }, late, 0, 2, { music: 0.8, hits: 0 }, null);
  assert.deepEqual(late.log, [], 'a fail after the video\'s end changes nothing');
});
