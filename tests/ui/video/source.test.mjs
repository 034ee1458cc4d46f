// A replay file as a video source: its names, its whole stretch, its preview moment and the one
// shared request for its song.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { checked } from '../../fakes/commands.mjs';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const { env, whole, rateOf } = RV.internals;

// The fields of the theater's player the source reads.
const player = (o = {}) => ({ firstNote: 5000, m0: 3500, rate: 1, lo: 0, results: 65000, duration: 70000, map: null, ...o });

test('the whole: the intro skipped 2 s before the first note at the play\'s speed, the results cut 300 ms in', () => {
  const cases = [
    [player(), {}, 0, 70000],
    [player({ firstNote: 10000 }), { intro: true }, 4500, 70000],
    [player({ firstNote: 10000, rate: 1.5 }), { intro: true }, 3000, 70000],
    [player({ firstNote: 10000, lo: 5000 }), { intro: true }, 0, 70000],
    [player(), { intro: false, results: false }, 0, 61800],
    [player({ rate: 1.5 }), { intro: false, results: false }, 0, (65000 - 3500) / 1.5 + 300],
    [player({ duration: 20000 }), { results: false }, 0, 20000],
  ];
  for (const [p, c, from, to] of cases) {
    const w = whole(p, c);
    assert.ok(Math.abs(w.from - from) < 1e-9 && Math.abs(w.to - to) < 1e-9, JSON.stringify([c, w, from, to]));
  }
});

test('names, title lines and the preview moment', () => {
  const withMap = RV.osrSource({
    r: { player: 'Rei', modsText: 'HDDT', accuracy: 98.456, maxCombo: 812 },
    info: { artist: 'Art', title: 'Song', version: 'Insane', beatmapset_id: 77 },
    player: player({ map: { objects: [{ t: 10000, end: 10000 }, { t: 20000, end: 60000 }] } }),
  });
  assert.equal(withMap.name, 'Rei - Art - Song [Insane] +HDDT');
  assert.deepEqual(withMap.title(), { name: 'Rei', what: 'Art - Song [Insane]', short: 'Song [Insane]', mods: 'HDDT', line: '+HDDT  ·  98.46%  ·  812x' });
  assert.deepEqual(withMap.sids(), [77]);
  assert.equal(withMap.busy(0, 70000), 10000 + 0.4 * 50000 - 3500);
  assert.equal(withMap.busy(0, 20000), 20000, 'kept within the part');
  const bare = RV.osrSource({ r: { player: 'Rei', modsText: '' }, info: null, player: player() });
  assert.equal(bare.name, 'Rei - replay');
  assert.equal(bare.title().what, '');
  assert.equal(bare.title().line, '');
  assert.deepEqual(bare.sids(), [0]);
  assert.equal(bare.busy(2000, 70000), 12000, 'no objects: 10 s into the part');
});

test('the song is asked for once: this PC (with the MD5 only for a local map), then the service', async () => {
  const cases = [
    { name: 'local map', o: { local: true }, native: Uint8Array.of(1, 2), want: [1, 2], calls: [['load_map_audio', 'abc']], fetches: 0 },
    { name: 'not local: no md5', o: { local: false }, native: Uint8Array.of(3), want: [3], calls: [['load_map_audio', null]], fetches: 0 },
    { name: 'native fails: the service', o: { local: true }, native: 'fail', want: [9, 9], calls: [['load_map_audio', 'abc']], fetches: 1 },
    { name: 'nowhere', o: { local: true }, native: 'fail', service: false, want: null, calls: [['load_map_audio', 'abc']], fetches: 1 },
  ];
  for (const c of cases) {
    const calls = [], urls = [];
    env.invoke = checked(async (cmd, args) => { calls.push([cmd, args.md5]); assert.deepEqual([args.beatmapId, args.setId], [11, 22]); if (c.native === 'fail') throw 'gone'; return c.native; });
    env.fetch = async (url) => { urls.push(url); return c.service === false ? { ok: false } : { ok: true, arrayBuffer: async () => Uint8Array.of(9, 9).buffer }; };
    globalThis.CONFIG = { BACKEND_URL: 'https://svc' };
    const o = { r: { player: 'x', beatmapMd5: 'abc' }, info: { beatmap_id: 11, beatmapset_id: 22 }, player: player(), ...c.o };
    const src = RV.osrSource(o);
    await Promise.all([src.ready(), src.ready(), RV.internals.songBytes(o)]);
    assert.deepEqual(o.songAb ? [...o.songAb] : o.songAb, c.want, c.name);
    assert.deepEqual(calls, c.calls, c.name);
    assert.equal(urls.length, c.fetches, c.name);
    if (c.fetches) assert.equal(urls[0], 'https://svc/api/map-audio/22?b=11');
    await src.ready();
    assert.equal(calls.length, 1, c.name + ': known afterwards');
  }
  delete globalThis.CONFIG;
});

test('a pp line slower than 3 s is not waited for', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const src = RV.osrSource({ r: {}, info: null, player: player(), ppReady: new Promise(() => {}), songAb: null });
  let done = false;
  const p = src.ready().then(() => { done = true; });
  await Promise.resolve();
  t.mock.timers.tick(2999); await Promise.resolve(); await Promise.resolve();
  assert.equal(done, false);
  t.mock.timers.tick(1); await p;
  assert.equal(done, true);
});

test('song speed of the mods without the hitsound module', () => {
  for (const [m, r] of [['DT', 1.5], ['HDNC', 1.5], ['HT', 0.75], ['DC', 0.75], ['HR', 1], ['', 1], ['XDTX', 1]]) assert.equal(rateOf(m), r, m);
});
