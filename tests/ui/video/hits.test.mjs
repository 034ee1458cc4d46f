// A replay file's hitsounds: the play's judged sounds of a built play on a real map, its combo
// breaks, and the samples the shared hitsound player lends or makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { OsrPlay, readMap } = require('../engine/load.js');
const { buildPlay } = require('../engine/play-builder.js');
const RV = require('../../../ui/replay-video.js');
const { env, mixOsr, hitBufs, osrHits } = RV.internals;

const map = readMap('maps', '2785319.osu');
const quiet = { music: 0, hits: 0.6 };

test('every judged sound of the play is heard at its time in the video, with its own or its edge\'s sound', async () => {
  globalThis.SpectateAudio = { synth: () => null };
  const { replay } = buildPlay(map, {});
  const p = new OsrPlay.Player(replay, map, { id: 1 });
  const secs = p.duration / 1000;
  const hits = await mixOsr({ player: p, r: replay }, null, 0, secs, quiet, null);
  assert.equal(hits.length, p.judged.sounds.length, 'a full combo: no combo break');
  const first = p.judged.sounds[0];
  const ob = map.objects.find((o) => o.i === first.i);
  assert.ok(Math.abs(hits[0].when - (first.t - p.m0) / 1000) < 1e-9);
  assert.equal(hits[0].snd, first.edge < 0 ? ob.snd : (ob.edges && ob.edges[first.edge]) || ob.snd);
  assert.ok(hits.every((h, i) => !i || h.when >= hits[i - 1].when));
  // Played later in the video: the same sounds, shifted; those before the start left out.
  const from = 20000;
  const later = await mixOsr({ player: p, r: replay }, null, from, secs - 20, quiet, null);
  assert.ok(later.length < hits.length && later.length > 0);
  assert.ok(later.every((h) => h.when >= 0));
  assert.ok(Math.abs(later[0].when - (hits[hits.length - later.length].when - from / 1000)) < 1e-9);
  assert.deepEqual(await mixOsr({ player: p, r: replay }, null, 0, secs, { music: 0, hits: 0 }, null), [], 'hits off: none');
  delete globalThis.SpectateAudio;
  assert.deepEqual(osrHits(p, p.m0, secs), [], 'no hitsound module: none');
});

test('a miss after a combo of 20 or more plays "combobreak"; a short one does not', () => {
  globalThis.SpectateAudio = { synth: () => null };
  const miss = map.objects.findIndex((o, n) => n >= 30 && o.kind === 'circle');
  const { replay } = buildPlay(map, { [map.objects[miss].i]: { miss: true }, [map.objects[miss + 3].i]: { miss: true } });
  const p = new OsrPlay.Player(replay, map, { id: 1 });
  const hits = osrHits(p, p.m0, p.duration / 1000);
  const breaks = hits.filter((h) => h.snd.name === 'combobreak');
  assert.equal(breaks.length, 1, 'the second miss ends a short combo');
  const t = map.objects[miss].t;
  assert.ok(Math.abs(breaks[0].when * 1000 + p.m0 - t) < 300, 'at the miss: ' + (breaks[0].when * 1000 + p.m0) + ' vs ' + t);
  assert.equal(breaks[0].snd.vol, 100);
  delete globalThis.SpectateAudio;
});

test('the samples: the skin\'s decoded ones when the shared player has them, else made from scratch, each once', async () => {
  const asked = [], made = [];
  const skinBuf = { length: 10, sampleRate: 44100 };
  globalThis.SpectateAudio = {
    shared: { buffer(n) { asked.push(n); return n === 'soft-hitclap' ? skinBuf : null; } },
    synth(ctx, n) { made.push(n); return { length: 5, sampleRate: ctx.sampleRate, name: n }; },
  };
  env.hitWait = 0;
  const ctx = { sampleRate: 48000 };
  const look = await hitBufs(ctx);
  assert.equal(asked.length, 13, 'each of the 13 names asked before the wait');
  assert.ok(asked.includes('drum-hitfinish') && asked.includes('combobreak'));
  assert.equal(look('soft-hitclap'), skinBuf);
  assert.equal(look('normal-hitnormal').name, 'normal-hitnormal');
  look('normal-hitnormal');
  assert.deepEqual(made, ['normal-hitnormal'], 'made once, never for the skin\'s own');
  globalThis.SpectateAudio = { synth: (c, n) => ({ length: 5, sampleRate: c.sampleRate, name: n }) };
  const bare = await hitBufs(ctx);
  assert.equal(bare('combobreak').name, 'combobreak', 'without the shared player: from scratch');
  delete globalThis.SpectateAudio;
  delete env.hitWait;
});
