// Presence: the beat's body, key and pacing, and the preferences with their subscribers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openLink, tosuFrame, flush, service } from './live-page.mjs';

async function open({ routes = {}, running = true, token = 'tk' } = {}) {
  const said = [];
  const api = service({ 'GET /api/me/presence': { status: 'online', vis: 'friends', show_map: true, show_live: false },
    'POST /api/me/presence/beat': { ok: true }, ...routes });
  const h = await openLink({
    token, scripts: ['config.js', 'shared.js', 'presence.js'],
    commands: { backend_request: api, overlay_env: () => ({ running }) },
    before(win) { win.__say = (t, bad) => said.push([t, !!bad]); },
  });
  const beats = () => api.requests.filter((r) => r.path === '/api/me/presence/beat');
  return Object.assign(h, { api, said, beats });
}

test('no frames but osu! runs: { state 0, osu } every 20 s; osu! closed: { state -1 }', async () => {
  for (const [running, body] of [[true, { state: 0, osu: true }], [false, { state: -1, osu: false }]]) {
    const h = await open({ running });
    await h.clock.tick(1500);
    assert.deepEqual(h.beats().map((r) => r.body), [body]);
    await h.clock.tick(19000);
    assert.equal(h.beats().length, 1, 'the same key waits 20 s');
    await h.clock.tick(1000);
    assert.equal(h.beats().length, 2);
    h.close();
  }
});

test('a beat from the frame; every 5 s inside a map; at once on a change of screen, map or mods', async () => {
  const h = await open();
  h.page.run('__presence.onFrame(' + JSON.stringify(tosuFrame({ state: 2, mods: 'HD', score: 500, combo: 7, acc: 99.5, miss: 1, pp: 12 })) + ')');
  await h.clock.tick(1500);
  assert.deepEqual(h.beats()[0].body, {
    state: 2, osu: true,
    map: { id: 75, set: 9, title: 'Tide', artist: 'Ana', version: 'Hard', sr: 4.2567, mods: 'HD' },
    live: { score: 500, acc: 99.5, combo: { current: 7, max: 7 }, pp: 12, miss: 1 },
  });
  await h.clock.tick(10000);
  assert.equal(h.beats().length, 3, 'inside a map every 5 s');
  h.page.run('__presence.onFrame(' + JSON.stringify(tosuFrame({ state: 5, mods: 'HD' })) + ')');
  await h.clock.tick(5000);
  assert.equal(h.beats().at(-1).body.live, null);
  const n = h.beats().length;
  await h.clock.tick(9000);
  assert.equal(h.beats().length, n, 'song select, same key: quiet');
  h.page.run('__presence.onFrame(' + JSON.stringify(tosuFrame({ state: 5, mods: 'HDHR' })) + ')');
  await h.clock.tick(5000);
  assert.equal(h.beats().length, n + 1, 'new mods: a beat at the next tick');
  await h.clock.tick(16000);
  assert.deepEqual(h.beats().at(-1).body, { state: 0, osu: true }, 'tosu quiet for 16 s: from overlay_env');
  h.close();
});

test('a failed beat is sent again at the next tick', async () => {
  const h = await open({ running: false, routes: { 'POST /api/me/presence/beat': () => (h.fail ? { http: 500, body: {} } : { ok: true }) } });
  h.fail = true;
  await h.clock.tick(1500);
  h.fail = false;
  await h.clock.tick(5000);
  assert.equal(h.beats().length, 2);
  h.close();
});

test('preferences: loaded, __dnd before subscribers, late subscribers called at once', async () => {
  const h = await open();
  await flush();
  assert.equal(h.page.json('__presence.get().vis'), 'friends');
  h.page.run('window.seen = []; __presence.subscribe((p) => seen.push([p.status, window.__dnd]))');
  assert.deepEqual(h.page.json('seen'), [['online', false]]);
  h.page.run('__presence.set({ status: "dnd" })');
  assert.deepEqual(h.page.json('seen').at(1), ['dnd', true], 'told at once, __dnd already set');
  h.close();
});

test('a failed change goes back to what the service holds, tells the subscribers and says why', async () => {
  const h = await open({ routes: { 'PATCH /api/me/presence': { http: 500, body: { error: 'Presence is down.' } } } });
  await flush();
  h.page.run('window.seen = []; __presence.subscribe((p) => seen.push(p.status))');
  await h.page.run('__presence.set({ status: "invisible" })');
  await flush();
  assert.deepEqual(h.page.json('seen'), ['online', 'invisible', 'online']);
  assert.equal(h.page.json('__presence.get().status'), 'online');
  assert.deepEqual(h.said, [['Presence is down.', true]]);
  assert.deepEqual(h.api.requests.find((r) => r.method === 'PATCH').body, { status: 'invisible' });
  h.close();
});

test('signed out: nothing asked, nothing beaten; dnd is on at once and back off when the service refuses', async () => {
  const h = await open({ token: null, routes: { 'PATCH /api/me/presence': { http: 401, body: {} } } });
  await h.clock.tick(30000);
  assert.equal(h.api.requests.length, 0);
  const done = h.page.run('__presence.set({ status: "dnd" })');
  assert.equal(h.page.run('window.__dnd'), true);
  await done;
  assert.equal(h.page.run('window.__dnd'), false);
  assert.deepEqual(h.said, [['logged out', true]]);
  h.close();
});
