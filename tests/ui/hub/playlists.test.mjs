// The active playlist shared by the program's windows (PL), its steps and the hub's
// __playlistStep, and the Playlists view of the Rooms tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { openHub, serviceTable } from './hub-page.mjs';

const map = (id, extra = {}) => ({ beatmap_id: id, beatmapset_id: id * 10, artist: 'A' + id, title: 'T' + id, version: 'V' + id, passed: false, ...extra });
const LIST = { title: 'Farm list', maps: [map(1), map(2), map(3)] };

function twoWindows({ routes = { 'GET /api/playlists/PL1': LIST }, storage = {}, playMap = () => 'opened' } = {}) {
  const api = serviceTable(routes);
  const played = [];
  const bus = createBus({ commands: {
    backend_request: api,
    play_map: (a) => { played.push(a); return playMap(a); },
    toast_overlay: () => null,
  } });
  const store = new SharedStorage({ token: 'tk', ...storage });
  const clock = new FakeClock();
  const scripts = ['config.js', 'shared.js', 'playlist-core.js'];
  const said = [];
  const open = (label) => openWindow({ bus, label, storage: store, clock, scripts,
    before(win) { win.__say = (t, bad, opts) => said.push([label, t, !!bad, !!(opts && opts.hub)]); } });
  const a = open('hub');
  const b = open('playlist');
  const heard = { hub: 0, playlist: 0 };
  for (const [name, p] of [['hub', a], ['playlist', b]]) p.window.addEventListener('active-playlist', () => { heard[name] += 1; });
  return { bus, api, a, b, store, clock, played, said, heard, close: () => bus.close() };
}

test('activating a playlist clears the active room and every window hears it', async () => {
  const w = twoWindows({ storage: { active_room: 'ROOM', playlist_pos: '2', playlist_map: '3' } });
  w.a.run('PL.activate("PL1", "Farm list")');
  await flush();
  assert.equal(w.store.data.get('active_room'), undefined, 'a playlist and a room are never active together');
  assert.deepEqual(w.b.json('PL.active()'), { code: 'PL1', title: 'Farm list' });
  assert.equal(w.store.data.get('playlist_pos'), undefined, 'a new playlist starts from no map');
  assert.ok(w.heard.hub >= 1 && w.heard.playlist >= 1, JSON.stringify(w.heard));
  w.a.run('PL.activate(null)');
  await flush();
  assert.equal(w.b.run('PL.active()'), null);
  w.store.data.set('active_playlist', '{broken');
  assert.equal(w.a.run('PL.active()'), null, 'a damaged record is none');
  w.close();
});

test('the service is asked once a minute per playlist; pos follows the map when its place moves', async () => {
  const order = [LIST.maps, [map(3), map(1), map(2)]];
  let round = 0;
  const w = twoWindows({ routes: { 'GET /api/playlists/PL1': () => ({ title: 'Farm list', maps: order[Math.min(round, 1)] }) },
    storage: { active_playlist: JSON.stringify({ code: 'PL1', title: 'x' }), playlist_map: '2', playlist_pos: '1' } });
  const asked = () => w.api.requests.filter((r) => r.path === '/api/playlists/PL1').length;
  await Promise.all([w.a.run('PL.load()'), w.a.run('PL.load()')]);
  assert.equal(asked(), 1);
  assert.equal(w.a.run('PL.pos()'), 1);
  await w.clock.tick(59000);
  await w.a.run('PL.load()');
  assert.equal(asked(), 1, 'kept for 60 s');
  round = 1;
  const before = w.heard.hub;
  await w.clock.tick(1000);
  await w.a.run('PL.load()');
  assert.equal(asked(), 2);
  assert.equal(w.a.run('PL.pos()'), 2, 'map 2 is now third');
  assert.equal(w.heard.hub, before + 1, 'a new order is a change');
  w.store.data.set('token', '');
  assert.equal(await w.a.run('PL.load()'), null, 'signed out: nothing');
  w.close();
});

test('steps: from no map the first, then on; either end opens nothing; a failed open keeps the place', async () => {
  let fail = false;
  const w = twoWindows({ storage: { active_playlist: JSON.stringify({ code: 'PL1', title: 'Farm list' }) },
    playMap: () => { if (fail) throw 'osu! is not running'; return 'opened'; } });
  const step = (dir) => w.a.run('PL.step(' + dir + ').then((r) => JSON.stringify(r), (e) => "!" + String(e))');
  const cases = [
    [-1, { end: true, at: -1, total: 3 }, -1],
    [1, 0, 0], [1, 1, 1], [1, 2, 2],
    [1, { end: true, at: 2, total: 3 }, 2],
    [-1, 1, 1], [-1, 0, 0],
    [-1, { end: true, at: 0, total: 3 }, 0],
  ];
  for (const [dir, want, pos] of cases) {
    const r = await step(dir);
    const got = JSON.parse(r);
    if (typeof want === 'number') assert.equal(got.at, want, 'step ' + dir);
    else assert.deepEqual(got, want);
    assert.equal(w.a.run('PL.pos()'), pos);
    assert.equal(w.b.run('PL.pos()'), pos, 'the other window agrees');
  }
  assert.deepEqual(w.played.map((a) => a.beatmapId), [1, 2, 3, 2, 1]);
  assert.deepEqual({ ...w.played[0] }, { beatmapId: 1, setId: 10 });
  fail = true;
  assert.equal(await step(1), '!osu! is not running');
  assert.equal(w.a.run('PL.pos()'), 0, 'not moved');
  w.close();
});

test('__playlistStep says the place or the end in the hub only, and answers false without a playlist', async () => {
  const cases = [
    [{}, 1, false, []],
    [{ active_playlist: JSON.stringify({ code: 'PL1' }) }, 1, true, [['Map 1 of 3', false]]],
    [{ active_playlist: JSON.stringify({ code: 'PL1' }), playlist_map: '3' }, 1, true, [['The end of the playlist 🎉', false]]],
    [{ active_playlist: JSON.stringify({ code: 'PL1' }) }, -1, true, [['This is the first map of the playlist', false]]],
    [{ active_playlist: JSON.stringify({ code: 'GONE' }) }, 1, true, [['not found', true]]],
  ];
  for (const [storage, dir, answer, said] of cases) {
    const w = twoWindows({ storage });
    assert.equal(w.a.run('__playlistStep(' + dir + ')'), answer);
    await w.clock.tick(1000);
    assert.deepEqual(w.said.filter((s) => s[0] === 'hub').map((s) => [s[1], s[2]]), said, JSON.stringify(storage));
    assert.ok(w.said.every((s) => s[3]), 'hub only');
    w.close();
  }
});

test('the Playlists view opens the active playlist, marks passed maps and switches it on and off', async () => {
  const api = serviceTable({ 'GET /api/playlists/PL1': { title: '<img src=x onerror=alert(1)>', maps: [map(1, { passed: true }), map(2)] } });
  const h = await openHub({ storage: { token: 'tk', active_room: 'ROOM', active_playlist: JSON.stringify({ code: 'PL1', title: 'x' }) },
    commands: { backend_request: api } });
  h.$('.tab[data-tab="rooms"]').click();
  h.$('#rm-tabs [data-rm="playlists"]').click();
  await h.clock.tick(0);
  assert.equal(h.$('#rm-rooms').hidden, true);
  assert.equal(h.$('#pl-body').hidden, false);
  assert.equal(h.$('#rm-tabs [data-rm="playlists"]').getAttribute('aria-selected'), 'true');
  assert.equal(h.$('#pl-body h2').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(h.doc.querySelectorAll('#pl-body img').length, 0);
  assert.deepEqual(Array.from(h.doc.querySelectorAll('.pl-maps li'), (li) => li.textContent), ['A1 - T1 [V1] ✓', 'A2 - T2 [V2]']);
  assert.equal(h.$('[data-pl="active"]').textContent, '★ Active');
  h.$('[data-pl="active"]').click();
  await h.clock.tick(0);
  assert.equal(h.win.PL.active(), null);
  assert.equal(h.$('[data-pl="active"]').textContent, '☆ Set active');
  h.$('[data-pl="active"]').click();
  await h.clock.tick(0);
  assert.equal(h.win.PL.active().code, 'PL1');
  assert.equal(h.storage.data.get('active_room'), undefined);
  h.$('#rm-tabs [data-rm="rooms"]').click();
  assert.equal(h.$('#rm-rooms').hidden, false);
  assert.equal(h.$('#pl-body').hidden, true);
  h.close();
});
