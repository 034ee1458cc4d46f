// A speedrun opened as a reel: the first play loads, then the others three at a time, each file
// fetched with the bearer token; without any play file the recording plays instead.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createBus, openWindow, SharedStorage, flush, REPO, framesOnTimers } from '../../fakes/pages.mjs';

const FIX = join(REPO, 'tests', 'fixtures', 'pairs');
const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'osr.js', 'cursor-view.js', 'osr-play.js', 'spectate-audio.js',
  'cursor-replay.js', 'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'run-reel.js', 'reel-view.js', 'spectate.js'];
const osr = readFileSync(join(FIX, 'slider.osr'));
const osu = readFileSync(join(FIX, 'slider.osu'), 'utf8');

function rig(reel) {
  const fetches = [];
  let inFlight = 0, most = 0;
  const texts = [];
  const bus = createBus({ commands: {
    debug_log: () => null, load_osu_file: () => osu,
    backend_request: ({ path }) => {
      texts.push(path);
      if (path === '/api/me') return { status: 200, body: '{"user":{"id":5,"username":"Runner"}}' };
      if (path.startsWith('/api/recordings/3/reel')) return { status: 200, body: JSON.stringify(reel) };
      if (path.startsWith('/api/recordings/3/data')) return { status: 200, body: '{"v":1}\n' };
      return { status: 404, body: '{}' };
    },
  } });
  const page = openWindow({ bus, storage: new SharedStorage({ token: 'tk' }), config: { BACKEND_URL: 'http://svc.test' }, scripts: SCRIPTS,
    html: '<div id="watch-body"></div>',
    before(win) {
      win.TextDecoder = TextDecoder;
      framesOnTimers(win);
      win.fetch = (url, o) => {
        fetches.push([url, o && o.headers && o.headers.Authorization]);
        // Three at a time is the play files' rule; the next play's song fetched ahead is apart.
        const file = String(url).includes('/reel/');
        if (file) { inFlight++; most = Math.max(most, inFlight); }
        return new Promise((r) => setTimeout(() => { if (file) inFlight--; r({ ok: true, status: 200, arrayBuffer: async () => osr.buffer.slice(osr.byteOffset, osr.byteOffset + osr.length) }); }, 30));
      };
    } });
  return { page, bus, fetches, texts, most: () => most };
}
const card = { id: 3, kind: 'run', title: 'Run', info: { player: { id: 5, username: 'Runner' }, kind: 'target', target_pp: 1000 } };
const settle = async (ms) => { const end = Date.now() + ms; while (Date.now() < end) { await flush(); await new Promise((r) => setTimeout(r, 20)); } };

test('the reel loads its first play, then three at a time, with the bearer token', async (t) => {
  const plays = Array.from({ length: 6 }, (_, i) => ({ beatmap_id: 100 + i, beatmapset_id: 9, title: 'M' + i, osr: i !== 2, pp: 10 }));
  const r = rig({ plays });
  t.after(() => r.bus.close());
  r.page.run(`__spectateReplay.openRec({ card: ${JSON.stringify(card)} })`);
  const read = () => r.page.json('(() => { const s = __spectateReplay.state; return { segs: s.obj && s.obj.segs ? s.obj.segs.length : 0, filled: s.obj && s.obj.segs ? s.obj.segs.filter((x) => x.player).length : 0 }; })()');
  // On a busy machine the files take their time: wait for them (10 s at most), then check.
  for (let end = Date.now() + 10000; Date.now() < end && read().filled < 5;) await settle(100);
  const st = read();
  assert.deepEqual(st, { segs: 6, filled: 5 });
  // Beside the play files only the next play's song is fetched ahead.
  const files = r.fetches.filter(([u]) => u.includes('/reel/'));
  assert.deepEqual(files.map(([u]) => u.replace('http://svc.test', '')), [0, 1, 3, 4, 5].map((i) => '/api/recordings/3/reel/' + i));
  assert.ok(files.every(([, auth]) => auth === 'Bearer tk'));
  assert.ok(r.fetches.every(([u]) => u.includes('/reel/') || u.includes('/api/map-audio/')), r.fetches.map(([u]) => u).join(' '));
  assert.ok(r.most() <= 3, 'at most three at once: ' + r.most());
  assert.ok(!r.texts.some((p) => p.includes('/data')), 'the recording is not read');
});

test('a reel without any play file plays the recording instead', async (t) => {
  const r = rig({ plays: [{ beatmap_id: 1, osr: false }] });
  t.after(() => r.bus.close());
  r.page.run(`__spectateReplay.openRec({ card: ${JSON.stringify(card)} })`);
  await settle(300);
  assert.ok(r.texts.some((p) => p === '/api/recordings/3/data?plain=1'));
  assert.equal(r.page.json('__spectateReplay.state.error'), 'This replay is empty: nobody had the app sending their cursor.');
});
