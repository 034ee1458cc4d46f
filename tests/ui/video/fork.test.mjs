// A replay file's own drawing player: a built play of a real map drawn onto a recording canvas.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { OsuMap, OsrPlay, CursorView, readMap } = require('../engine/load.js');
const { buildPlay } = require('../engine/play-builder.js');
const { RecordingContext } = require('../readers/recording-context.js');
globalThis.OsrPlay = OsrPlay;
globalThis.CursorView = CursorView;
globalThis.OsuMap = OsuMap;
const RV = require('../../../ui/replay-video.js');

const map = readMap('maps', '2785319.osu');
const { replay } = buildPlay(map, { 3: { miss: true } });
replay.player = 'Rei';

function layer() {
  const ctx = new RecordingContext();
  return { width: 1280, height: 720, ctx, getContext: () => ctx };
}
const theater = () => new OsrPlay.Player(replay, map, { id: 1 });
const state = (p) => ({ r: replay, info: { artist: 'A', title: 'T', version: 'V', beatmapset_id: 42 }, player: p });

test('a replay file\'s fork draws the play as it moves, with its set id', () => {
  const p = theater();
  const src = RV.osrSource(state(p));
  const fork = src.fork();
  assert.notEqual(fork.player, p, 'a player of its own');
  assert.deepEqual(fork.player.metas, p.metas);
  const t0 = (map.objects[0].t - p.m0) / p.rate;
  const seen = [];
  for (const t of [t0 + 100, t0 + 3000, t0 + 6000]) {
    const c = layer();
    const sid = fork.draw(t, c, undefined);
    assert.equal(sid, 42);
    assert.equal(fork.player.pos, t, 'the fork sits at the moment drawn');
    assert.ok(c.ctx.ops.length > 20, 'something was drawn at ' + t);
    seen.push(JSON.stringify(c.ctx.ops.map((o) => [o.op, o.at, o.rect, o.path && o.path.length])));
  }
  assert.equal(new Set(seen).size, 3, 'each moment looks different');
  // The same moment drawn twice, once after a jump, looks the same.
  const a = layer(), b = layer();
  fork.draw(t0 + 3000, a);
  fork.draw(t0 + 9000, layer());
  fork.draw(t0 + 3000, b);
  assert.deepEqual(b.ctx.ops.length, a.ctx.ops.length);
  assert.equal(p.pos, 0, 'the theater\'s player is left alone');
});

test('a moment up to 200 ms back is drawn from where the fork stands; further back it seeks', () => {
  const p = theater();
  const fork = RV.osrSource(state(p)).fork();
  const fp = fork.player;
  const t = (map.objects[5].t - p.m0) / p.rate;
  fork.draw(t, layer());
  let rebuilt = 0;
  const orig = fp.rebuildAt.bind(fp);
  fp.rebuildAt = (x) => { rebuilt++; return orig(x); };
  fork.draw(t - 150, layer());
  assert.equal(rebuilt, 0);
  assert.equal(fp.pos, t - 150);
  fork.draw(t, layer());
  fork.draw(t - 250, layer());
  assert.equal(rebuilt, 1);
  assert.equal(fp.pos, t - 250);
});

test('the pp line that arrives after the fork is taken over at the next draw', () => {
  const p = theater();
  const fork = RV.osrSource(state(p)).fork();
  assert.equal(fork.player.pp, null);
  const line = map.objects.map((o, i) => ({ t: o.t, pp: i * 2 }));
  p.setPp(line);
  fork.draw(5000, layer());
  assert.equal(fork.player.pp, line);
  assert.equal(fork.player.metas[1].ppLine, line);
});

test('the map drawn: its mod look, the player\'s map time and its judgements', () => {
  const fp = new OsrPlay.Player(Object.assign({}, replay, { modsText: 'HR' }), map, { id: 1 });
  const m = RV.internals.mapOf(fp, null);
  assert.equal(m.parsed, map);
  assert.equal(m.judged, fp.judged);
  assert.deepEqual(m.look, OsuMap.look(map, 'HR'));
  assert.equal(m.time(fp.m0 + 1000), fp.mapTime(fp.m0 + 1000));
  assert.equal(RV.internals.mapOf(new OsrPlay.Player(replay, null, {}), null), null, 'no map, none drawn');
});

test('a clipped play keeps its clip in the fork, on the same clock', () => {
  const part = [map.objects[10].t, map.objects[40].t];
  const p = new OsrPlay.Player(replay, map, { id: 1, part });
  for (const o of [{ ...state(p), part }, state(p)]) {
    const fp = RV.osrSource(o).fork().player;
    assert.equal(fp.lo, p.lo);
    assert.equal(fp.duration, p.duration);
    assert.equal(fp.at(500), p.at(500));
  }
});
