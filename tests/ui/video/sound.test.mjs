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
      assert.equal(n.playbackRate.value, 1);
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

test('a long sound\'s chunk edges: every chunk size on whole blocks, moved past a slowdown unless that doubles a chunk', () => {
  const { chunkEdges } = RV.internals;
  const cases = [
    // [frames, chunk, slowdowns in s, edges]
    [240000, 38400, [], [0, 38400, 76800, 115200, 153600, 192000, 230400, 240000]],
    [240000, 38400, [[1.7, 2.2]], [0, 38400, 76800, 115200, 153600, 192000, 230400, 240000]],
    // 2.2-2.7 s covers the edge at 2.4 s (115200): the chunk runs on to 3.2 s.
    [240000, 38400, [[2.2, 2.7]], [0, 38400, 76800, 153600, 192000, 230400, 240000]],
    // The pre-roll before an edge counts: a slowdown ending 10 ms before 2.4 s moves it too.
    [240000, 38400, [[2.0, 2.39]], [0, 38400, 76800, 153600, 192000, 230400, 240000]],
    // A slowdown longer than a chunk: an edge moves out of it only where the chunk stays within
    // twice its size (1.6 s stays, 2.4 s goes to 3.2 s).
    [240000, 38400, [[0.9, 3.0]], [0, 38400, 76800, 153600, 192000, 230400, 240000]],
  ];
  for (const [n, size, spans, want] of cases) assert.deepEqual(chunkEdges(n, size, spans), want, JSON.stringify(spans));
  // 30 minutes in 60 s chunks, a slowdown over the first edge: 31 edges, none inside it, all on blocks.
  const long = chunkEdges(86400000, 2880000, [[59.5, 62]]);
  assert.equal(long[1], 2995200);
  assert.ok(long.every((e, i) => !i || (e - long[i - 1] <= 2 * 2880000 && (e % 38400 === 0 || e === 86400000))));
  assert.equal(long[long.length - 1], 86400000);
});
