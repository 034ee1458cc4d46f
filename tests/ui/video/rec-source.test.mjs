// A recording kept on the service as a video source: the real recording player over built
// recordings, the drawing calls spied on (the drawing itself has its own tests), the sound over a
// fake offline context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { checked } from '../../fakes/commands.mjs';

const require = createRequire(import.meta.url);
const Codec = require('../../../ui/cursor-codec.js');
const { T0, nd, cur, meta, card, play } = await import('./recording-builder.mjs');
const RealView = require('../../../ui/cursor-view.js');
globalThis.CursorCodec = Codec;
const drawn = [];
globalThis.CursorView = {
  ...RealView,
  draw: (canvas, viewer, opts) => drawn.push({ kind: 'draw', viewer, opts }),
  split: (canvas, cols, opts) => drawn.push({ kind: 'split', cols, opts }),
};
globalThis.CursorReplay = require('../../../ui/cursor-replay.js');
globalThis.SpectateAudio = require('../../../ui/spectate-audio.js');
const RV = require('../../../ui/replay-video.js');
const { env } = RV.internals;

const desc = (lines, o = {}) => ({
  text: nd(lines), cut: false, players: [{ id: 1, team: 1 }, { id: 2, team: 2 }], names: { 1: 'Ann', 2: 'Bo' },
  colors: { 1: '#f6a', 2: '#6cf' }, scoring: 'score', solo: false, follow: 1, split: null, race: null,
  ids: () => ({ bid: 7, sid: 70 }), first: { bid: 7, sid: 70 }, map: async () => null,
  title: { name: 'Ann vs Bo', what: 'A map', line: '1v1 duel', short: 'A [B]', file: 'Ann vs Bo - A map' }, ...o,
});

test('the whole: skipping the intro starts 2 s before the first play; best tries span the race and offer the title alone', () => {
  // The first play is seen 1.5 s (the recording's delay) after its cursor reached the server.
  const cases = [
    ['first play 1.5 s in', 0, true, 0],
    ['first play 10 s in', 8500, true, 8000],
    ['intro kept', 8500, false, 0],
  ];
  for (const [name, at, intro, from] of cases) {
    const src = RV.recSource(desc([meta(T0, 1, { mods: '', bid: 7, sid: 70 }), ...play(1, at, at + 20000)]));
    const w = src.whole({ intro });
    assert.equal(w.from, from, name);
    assert.equal(w.to, 20050 + at + 1500, name + ': to the recording\'s end');
    assert.deepEqual(src.choices, ['intro', 'title']);
  }
  const lines = [...play(1, 0, 10000), ...play(2, 20000, 26000)];
  const src = RV.recSource(desc(lines, { split: 'best', race: { lead: 3000, picks: [{ id: 1, start: T0, end: T0 + 10000 }, { id: 2, start: T0 + 20000, end: T0 + 26000 }] } }));
  assert.deepEqual(src.whole({ intro: true }), { from: 0, to: 3000 + 10000 + 2500 });
  assert.deepEqual(src.choices, ['title']);
  assert.equal(src.busy(0, 15500), 7000, 'lead plus 4 s');
  assert.equal(src.busy(0, 5000), 5000, 'kept within the part');
  assert.equal(src.name, 'Ann vs Bo - A map');
  assert.equal(src.title().line, '1v1 duel');
});

test('maps seen: the ones in effect at the start, those that come up, the first map; each loaded once', async () => {
  const lines = [
    meta(T0, 1, { mods: '', bid: 1, sid: 10 }), meta(T0 + 1000, 1, { mods: '', bid: 2, sid: 20 }),
    card(T0 + 500, 3, 30), card(T0 + 2000, 4, 40),
    ...play(1, 0, 30000),
    meta(T0 + 12000, 1, { mods: 'HD', bid: 5, sid: 50 }), card(T0 + 14000, 6, 50),
    meta(T0 + 25000, 1, { mods: '', bid: 8, sid: 80 }),
  ];
  const asked = [];
  const src = RV.recSource(desc(lines, { map: async (bid, sid) => { asked.push([bid, sid]); if (bid === 6) throw new Error('gone'); return { objects: [] }; } }));
  // Video 10 s..20 s is server time T0 + 10 s..20 s: metas and cards before count with their last.
  assert.deepEqual(src.sids(10000, 20000), [50, 20, 40, 70], 'set ids, each once');
  await src.ready(10000, 20000);
  await src.ready(10000, 20000);
  assert.deepEqual(asked.map(([b]) => b), [5, 2, 6, 4, 7], 'in order, once each, a failure held as none');
  assert.deepEqual(asked[0], [5, 50]);
});

test('the preview moment: 1 s after the numbers nearest to 40 % of the part, or that point itself', () => {
  const lines = [meta(T0, 1, { bid: 7, sid: 70 }), cur(T0, 1), { t: T0 + 3000, id: 1, st: { at: T0 + 3000, mt: 0 } },
    { t: T0 + 9000, id: 1, st: { at: T0 + 9000, mt: 6000 } }, cur(T0 + 40000, 1)];
  const src = RV.recSource(desc(lines));
  // Numbers at 3 s and 9 s are seen at 4.5 s and 10.5 s; a second later: 5.5 s and 11.5 s.
  assert.equal(src.busy(0, 20000), 5500, 'of 5.5 s and 11.5 s the nearer to 8 s');
  assert.equal(src.busy(0, 30000), 11500);
  assert.equal(src.busy(20000, 30000), 24000, 'none inside: the 40 % point');
});

test('drawing: 150 ms back is drawn from where it stands, 250 ms back seeks; the followed player over their map', async () => {
  const lines = [meta(T0, 1, { mods: 'HD', bid: 7, sid: 70 }), meta(T0, 2, { mods: '', bid: 7, sid: 70 }), ...play(1, 0, 20000), ...play(2, 0, 20000)];
  const parsed = { objects: [{ t: 1000, end: 1000, x: 1, y: 1, kind: 'circle' }] };
  const src = RV.recSource(desc(lines, { map: async () => parsed }));
  await src.ready(0, 20000);
  const fork = src.fork();
  fork.seek(10000);
  const viewer = fork.replay.viewer;
  drawn.length = 0;
  assert.equal(fork.draw(9850, {}, { hud: true }), 70);
  assert.equal(fork.replay.viewer, viewer, '150 ms back keeps the viewer');
  assert.equal(fork.replay.pos, 10000);
  const d = drawn[0];
  assert.equal(d.kind, 'draw');
  assert.equal(d.opts.at, T0 + 9850 - 1500, 'the moment drawn is the one asked for');
  assert.deepEqual([d.opts.only, d.opts.map.parsed, d.opts.map.mods, d.opts.map.rate], [1, parsed, 'HD', 1]);
  assert.deepEqual(d.opts.versus.sides.map((s) => s.name), ['Ann', 'Bo'], 'the score bar of the two sides');
  assert.deepEqual(d.opts.show, { hud: true });
  fork.draw(9750, {}, {});
  assert.equal(fork.replay.pos, 9750, '250 ms back seeks');
  fork.draw(9760, {}, {});
  assert.equal(fork.replay.pos, 9760, 'ahead moves on');

  const all = RV.recSource(desc(lines, { follow: 0, solo: true, map: async () => parsed })).fork();
  drawn.length = 0;
  assert.equal(all.draw(5000, {}, {}), 70, 'nobody followed: the map the recording shows');
  assert.deepEqual([drawn[0].opts.only, drawn[0].opts.map, drawn[0].opts.versus], [undefined, null, undefined], 'everybody, no map, no bar alone');
});

test('side by side: live panes in team columns, best tries each on their own try', async () => {
  const lines = [meta(T0, 1, { bid: 7, sid: 70 }), meta(T0, 2, { bid: 9, sid: 90 }), meta(T0, 3, { bid: 7, sid: 70 }),
    ...play(1, 0, 10000), ...play(2, 0, 10000), ...play(3, 0, 10000)];
  const players = [{ id: 1, team: 2 }, { id: 2, team: 1 }, { id: 3, team: 2 }];
  const live = RV.recSource(desc(lines, { players, split: 'live', follow: 0 })).fork();
  drawn.length = 0;
  assert.equal(live.draw(4000, {}, {}), 90, 'the first pane\'s set id');
  assert.deepEqual(drawn[0].cols.map((c) => c.map((p) => p.id)), [[2], [1, 3]]);
  assert.equal(drawn[0].opts.ear, 1, 'the first player is heard');
  const one = RV.recSource(desc(lines, { players: [{ id: 1, team: 1 }, { id: 2, team: 1 }], split: 'live' })).fork();
  drawn.length = 0;
  one.draw(4000, {}, {});
  assert.deepEqual(drawn[0].cols.map((c) => c.map((p) => p.id)), [[1, 2]], 'an empty column is dropped');

  const picks = [{ id: 1, start: T0 + 2000, end: T0 + 6000 }, { id: 2, start: T0 + 5000, end: T0 + 9000 }];
  const race = RV.recSource(desc(lines, { players, split: 'best', race: { lead: 1000, picks }, follow: 2 })).fork();
  race.seek(3000);
  const reps = race.race.panes.map((p) => p.rep.viewer);
  drawn.length = 0;
  race.draw(2900, {}, {});
  assert.deepEqual(race.race.panes.map((p) => p.rep.viewer), reps, 'a moment back keeps every pane');
  const panes = drawn[0].cols.flat();
  assert.deepEqual(panes.map((p) => [p.id, p.at]), [[2, T0 + 5000 - 1000 + 2900], [1, T0 + 2000 - 1000 + 2900]], 'each on its own try');
  assert.equal(drawn[0].opts.ear, 2);
});

// An offline context that logs where each song source plays.
const buffer = (ch, len, rate) => {
  const d = Array.from({ length: ch }, () => new Float32Array(len));
  return { numberOfChannels: ch, length: len, sampleRate: rate, duration: len / rate, getChannelData: (c) => d[c], copyToChannel: (s, c) => d[c].set(s) };
};
class Ctx {
  constructor() { this.nodes = []; this.destination = {}; }
  createGain() { return { gain: { value: 0 }, connect() {} }; }
  createBuffer(ch, len, rate) { return buffer(ch, len, rate); }
  async decodeAudioData() { return buffer(2, 48000 * 60, 48000); }
  createBufferSource() {
    const n = { playbackRate: { value: 1 }, connect() {}, start: (...a) => { n.start = a; }, stop: (t) => { n.stop = t; } };
    this.nodes.push(n);
    return n;
  }
}

test('the recording\'s sound: one source per stretch of a map at its speed, short ones left out, combo breaks from 20', async () => {
  const breakAt = (n) => (i) => (i < n ? i : i - n);
  const lines = [
    meta(T0, 1, { mods: 'NC', bid: 7, sid: 70 }), ...play(1, 5000, 15000, { rate: 1.5, combo: breakAt(21) }),
    meta(T0 + 17000, 1, { mods: 'DT', bid: 9, sid: 90 }), ...play(1, 18000, 28000, { rate: 1.5, combo: breakAt(20) }),
    meta(T0 + 30000, 1, { mods: '', bid: 11, sid: 110 }), ...play(1, 31000, 31250),
  ];
  const asked = [];
  const invoke = env.invoke;
  env.invoke = checked(async (cmd, args) => { asked.push([cmd, args]); return new Uint8Array(16); });
  try {
    const src = RV.recSource(desc(lines, { players: [{ id: 1, team: 1 }], solo: true }));
    const ctx = new Ctx();
    const said = [];
    const hits = await src.mix(ctx, 0, 35, { music: 0.5, hits: 0.6 }, (x) => said.push(x));
    assert.deepEqual(asked.map(([, a]) => a), [{ beatmapId: 7, setId: 70 }, { beatmapId: 9, setId: 90 }], 'songs once per map, the short stretch not asked');
    assert.equal(ctx.nodes.length, 2);
    const [nc, dt] = ctx.nodes;
    // Map 7 starts at server 5 s, seen at 6.5 s of video; 1.5x with a higher pitch.
    assert.ok(Math.abs(nc.playbackRate.value - 1.5) < 0.01, 'NC: faster, the pitch with it ' + nc.playbackRate.value);
    assert.ok(Math.abs(nc.start[0] - 6.5) < 0.04 && Math.abs(nc.start[1]) < 0.05, 'from its start at 6.5 s ' + nc.start);
    assert.ok(Math.abs(nc.stop - 16.55) < 0.05, 'to the stretch\'s end ' + nc.stop);
    assert.ok(Math.abs(dt.playbackRate.value - 1) < 0.01, 'DT: stretched, played at its own speed ' + dt.playbackRate.value);
    assert.ok(Math.abs(dt.start[0] - 19.5) < 0.04, 'at 19.5 s ' + dt.start);
    assert.ok(Math.abs(dt.buffer.length - 10.05 * 48000) < 48000 * 0.1, 'ten seconds of song, stretched to the video\'s ten ' + dt.buffer.length);
    const breaks = hits.filter((h) => h.snd.name === 'combobreak');
    assert.equal(breaks.length, 1, 'a combo of 20 broken is heard, one of 19 is not');
    assert.ok(Math.abs(breaks[0].when - 8.6) < 0.05, 'at the miss, 2.1 s into the map ' + breaks[0].when);
    assert.equal(said[said.length - 1], 1);
    assert.ok(said.every((x, i) => !i || x >= said[i - 1]), 'progress only grows');
    const quiet = await RV.recSource(desc(lines, { solo: true })).mix(new Ctx(), 0, 35, { music: 0.5, hits: 0 });
    assert.deepEqual(quiet, [], 'no hitsounds without their volume');
  } finally { env.invoke = invoke; }
});

test('best tries: the heard player\'s try is played alone, from the race\'s lead on', async () => {
  const lines = [meta(T0, 1, { mods: '', bid: 7, sid: 70 }), ...play(1, 1000, 9000),
    meta(T0 + 19000, 2, { mods: '', bid: 9, sid: 90 }), ...play(2, 20000, 26000)];
  const picks = [{ id: 1, start: T0 + 1000, end: T0 + 9000 }, { id: 2, start: T0 + 20000, end: T0 + 26000 }];
  const asked = [];
  const invoke = env.invoke;
  env.invoke = checked(async (cmd, args) => { asked.push(args.beatmapId); return new Uint8Array(16); });
  try {
    const src = RV.recSource(desc(lines, { split: 'best', race: { lead: 1000, picks }, follow: 2 }));
    const ctx = new Ctx();
    await src.mix(ctx, 0, src.whole({}).to / 1000, { music: 0.5, hits: 0 });
    assert.deepEqual(asked, [9], 'only the heard player\'s map');
    assert.equal(ctx.nodes.length, 1);
    const [n] = ctx.nodes;
    assert.ok(Math.abs(n.start[0] - 1) < 0.04 && Math.abs(n.start[1]) < 0.05, 'the try begins after the lead: ' + n.start);
    assert.ok(Math.abs(n.playbackRate.value - 1) < 0.01);
  } finally { env.invoke = invoke; }
});

test('in the panel a best-tries video offers only the title card; a match also skipping the intro', async () => {
  const { JSDOM, VirtualConsole } = await import('jsdom');
  // The preview's canvas has no drawing here: jsdom's notice of it is left unsaid.
  const dom = new JSDOM('<!doctype html><body><div id="host"></div></body>', { url: 'http://localhost/', virtualConsole: new VirtualConsole() });
  for (const k of ['document', 'localStorage', 'CustomEvent']) globalThis[k] = dom.window[k];
  const host = dom.window.document.getElementById('host');
  const lines = [meta(T0, 1, { bid: 7, sid: 70 }), ...play(1, 0, 10000), ...play(2, 0, 10000)];
  const picks = [{ id: 1, start: T0, end: T0 + 10000 }, { id: 2, start: T0, end: T0 + 10000 }];
  try {
    for (const [name, o, want] of [['best tries', { split: 'best', race: { lead: 1000, picks } }, ['title']], ['a match', {}, ['intro', 'title']]]) {
      RV.open(RV.recSource(desc(lines, o)), host);
      assert.deepEqual([...host.querySelectorAll('[data-chk]')].map((c) => c.dataset.chk), want, name);
      assert.match(host.querySelector('.rv-what').textContent, /^Ann vs Bo · A \[B\]/);
      RV.close();
    }
  } finally { for (const k of ['document', 'localStorage', 'CustomEvent']) delete globalThis[k]; }
});
