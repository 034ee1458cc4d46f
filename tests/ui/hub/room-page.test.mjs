// The room page, the active room's next map and the next-map key, and the room feed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, runDouble, WITHOUT_RUN, flush } from './hub-page.mjs';

const bm = (id, extra = {}) => ({ beatmap_id: id, beatmapset_id: id * 10, artist: 'Art' + id, title: 'Song' + id, version: 'Hard',
  stars: 4 + id / 10, played_by: [1, 2].slice(0, id % 3), ...extra });
const lbEntry = (id, extra = {}) => ({ user_id: id, username: 'P' + id, avatar_url: 'https://a.example/' + id, total_score: 1000 * id,
  total_pp: 100 * (5 - id), avg_accuracy: 90 + id, maps_played: id, tries: id * 2, ...extra });
const ROOM = { title: 'Friday farm', ends_at: null, beatmaps: [bm(1), bm(2), bm(3)], leaderboard: [lbEntry(1), lbEntry(2), lbEntry(3)] };

async function roomHub({ routes = {}, storage = {}, run = null, commands = {} } = {}) {
  const api = serviceTable({
    'GET /api/me': { user: { id: 7, username: 'Me' } },
    'GET /api/rooms/mine': { rooms: [] },
    'GET /api/rooms/R1': ROOM,
    'GET /api/rooms/R1/player/7': { scores: [{ beatmap_id: 1, played: true }, { beatmap_id: 2, played: false }] },
    'GET /api/rooms/R1/feed': { events: [], last_id: 0 },
    ...routes,
  });
  const engine = run ? runDouble(run) : null;
  const played = [];
  const h = await openHub({
    storage: { token: 'tk', ...storage }, scripts: engine ? WITHOUT_RUN : undefined,
    commands: { backend_request: api, play_map: (a) => { played.push({ ...a }); return 'opened'; }, ...commands },
    before(win) { if (engine) win.Run = engine; },
  });
  Object.assign(h, { api, engine, played });
  return h;
}
const settle = async (h, ms = 0) => { await h.clock.tick(ms); await flush(); };
const nextMap = (h) => JSON.parse(h.storage.data.get('next_map') || 'null');

test('the room page: a hostile title and names as text, maps in order, the board sorted by each tab, a player\'s maps', async () => {
  const evil = '<img src=x onerror="alert(1)">';
  const h = await roomHub({ routes: {
    'GET /api/rooms/R1': { ...ROOM, title: evil, one_try: true,
      leaderboard: [lbEntry(1, { username: evil, avatar_url: 'http://plain.example/a.png' }), lbEntry(2), lbEntry(3, { avg_accuracy: null })] },
    'GET /api/rooms/R1/player/2': { scores: [{ beatmap_id: 3, played: true }] },
  } });
  h.win.showRoom('R1');
  await settle(h);
  assert.equal(h.$('#room-detail').hidden, false);
  assert.equal(h.$('#rooms-list').hidden, true);
  assert.equal(h.$('#rd-title').textContent, evil);
  assert.equal(h.doc.querySelectorAll('#room-detail img[src="x"]').length, 0);
  assert.equal(h.$('#rd-badges').textContent, '1-try');
  assert.deepEqual(Array.from(h.doc.querySelectorAll('#rd-maps .rd-map'), (r) => r.textContent),
    ['★ 4.10Art1 - Song1 [Hard]👥 1', '★ 4.20Art2 - Song2 [Hard]👥 2', '★ 4.30Art3 - Song3 [Hard]👥 0']);
  const names = () => Array.from(h.doc.querySelectorAll('#rd-lb .rd-row b'), (b) => b.textContent);
  assert.deepEqual(names(), ['P3', 'P2', evil], 'total score, highest first');
  for (const [sort, want] of [['total_pp', [evil, 'P2', 'P3']], ['avg_accuracy', ['P2', evil, 'P3']], ['maps_played', ['P3', 'P2', evil]]]) {
    h.$('#rd-tabs [data-sort="' + sort + '"]').click();
    assert.deepEqual(names(), want, sort);
  }
  const row = h.doc.querySelectorAll('#rd-lb .rd-row')[1];
  assert.equal(row.querySelector('.rd-place').textContent, '🥈');
  assert.match(row.textContent, /2\/3 maps · 4 tries · 92\.00% · 300pp$/);
  const imgs = Array.from(h.doc.querySelectorAll('#rd-lb img'), (i) => i.getAttribute('src'));
  assert.ok(imgs.includes('https://a.ppy.sh/1'), 'a plain http picture becomes the avatar by id: ' + imgs);
  assert.match(h.$('#rd-lb .rd-row[data-uid="3"]').textContent, / · —% · /, 'no accuracy');
  h.$('#rd-tabs [data-sort="total_score"]').click();
  h.doc.querySelectorAll('#rd-lb .rd-row')[1].click();
  await settle(h);
  assert.equal(h.$('#rd-scorepanel').hidden, false);
  assert.equal(h.$('#rd-scoretitle').textContent, 'P2');
  assert.deepEqual(Array.from(h.doc.querySelectorAll('#rd-scores .rd-map'), (r) => r.textContent),
    ['Art1 - Song1 [Hard]', 'Art2 - Song2 [Hard]', 'Art3 - Song3 [Hard] ✓']);
  h.$('#rd-scoreback').click();
  assert.equal(h.$('#rd-scorepanel').hidden, true);
  h.$('#rd-back').click();
  assert.equal(h.$('#room-detail').hidden, true);
  assert.equal(h.$('#rooms-list').hidden, false);
  h.close();
});

test('a missing room is said on the page; a closed room has no active button', async () => {
  const h = await roomHub({ routes: { 'GET /api/rooms/OLD': { ...ROOM, closed_at: 1 } } });
  h.win.showRoom('NOPE');
  await settle(h);
  assert.equal(h.$('#rd-msg').textContent, 'not found');
  assert.equal(h.$('#rd-title').textContent, 'NOPE');
  h.win.showRoom('OLD');
  await settle(h);
  assert.equal(h.$('#rd-msg').textContent, '');
  assert.equal(h.$('#rd-active').hidden, true);
  h.close();
});

test('making the room active: toggled from its page, refused while a run with plays is going', async () => {
  for (const [run, becomes] of [[null, 'R1'], [{ status: 'running', plays: [{ bid: 5, pp: 10 }] }, undefined]]) {
    const h = await roomHub({ run });
    h.win.showRoom('R1');
    await settle(h);
    assert.equal(h.$('#rd-active').textContent, '☆ Set active room');
    h.$('#rd-active').click();
    await settle(h);
    assert.equal(h.storage.data.get('active_room'), becomes);
    assert.equal(h.$('#rd-active').textContent, becomes ? '★ Active room' : '☆ Set active room');
    if (!becomes) assert.equal(h.$('#run-conflict').hidden, false, 'the run conflict card asks');
    h.close();
  }
});

test('next_map: the first unplayed map in the room\'s order, null when all are played, cleared at once on a room change', async () => {
  const allPlayed = { scores: [1, 2, 3].map((id) => ({ beatmap_id: id, played: true })) };
  const h = await roomHub({ routes: { 'GET /api/rooms/R2': ROOM, 'GET /api/rooms/R2/player/7': allPlayed } });
  h.win.__setActiveRoom('R1', 'Friday farm');
  await settle(h);
  assert.deepEqual(nextMap(h), { setId: 20, beatmapId: 2, title: 'Art2 - Song2 [Hard]' });
  let seen = null;
  h.win.addEventListener('active-room', () => { seen = h.storage.data.get('next_map'); });
  h.win.__setActiveRoom('R2', 'Other');
  assert.equal(seen, 'null', 'cleared before the new room is asked');
  await settle(h);
  assert.equal(nextMap(h), null);
  h.win.__setActiveRoom('', '');
  await settle(h);
  assert.equal(nextMap(h), null);
  h.close();
});

test('next_map follows the skips and the pick of the playlist overlay, written by the hub alone', async () => {
  const R = { ...ROOM, beatmaps: [bm(1), bm(2), bm(3), bm(4)] };
  const h = await roomHub({ routes: { 'GET /api/rooms/R1': R },
    storage: { active_room: 'R1', room_next: JSON.stringify({ room: 'R1', skipped: [2], pick: null }) } });
  await settle(h);
  assert.equal(nextMap(h).beatmapId, 3, 'the skipped map is not the next one');
  const asked = () => h.api.requests.filter((r) => r.path.startsWith('/api/rooms/R1') && !r.path.endsWith('/feed')).length;
  const calls = asked();
  // The overlay's window records another skip, then a pick; a choice of another room is not this one's.
  for (const [choice, want] of [[{ room: 'R1', skipped: [2, 3], pick: null }, 4], [{ room: 'R1', skipped: [2, 3, 4], pick: null }, 2],
    [{ room: 'R1', skipped: [], pick: 1 }, 1], [{ room: 'R9', skipped: [2], pick: null }, 2]]) {
    h.storage.change(null, 'room_next', JSON.stringify(choice));
    await settle(h);
    assert.equal(nextMap(h).beatmapId, want, JSON.stringify(choice));
  }
  assert.equal(asked(), calls, 'chosen again from the maps it has');
  h.close();
});

test('a play\'s end asks for the next map 5 s later', async () => {
  let scores = [{ beatmap_id: 1, played: true }];
  const h = await roomHub({ storage: { active_room: 'R1' }, routes: { 'GET /api/rooms/R1/player/7': () => ({ scores }) } });
  await settle(h);
  assert.equal(nextMap(h).beatmapId, 2);
  scores = [{ beatmap_id: 1, played: true }, { beatmap_id: 2, played: true }];
  h.win.__roomLive.onFrame({ menu: { state: 2 } });
  h.win.__roomLive.onFrame({ menu: { state: 7 } });
  await settle(h, 4900);
  assert.equal(nextMap(h).beatmapId, 2, 'not yet');
  await settle(h, 200);
  assert.equal(nextMap(h).beatmapId, 3);
  h.close();
});

test('__nextMap: the playlist\'s next, the room\'s next map, or why not, in the hub only', async () => {
  const playlist = { 'GET /api/playlists/P': { title: 'L', maps: [{ beatmap_id: 50, beatmapset_id: 5 }] } };
  const cases = [
    ['playlist', { active_playlist: JSON.stringify({ code: 'P' }) }, {}, null, [{ beatmapId: 50, setId: 5 }], 'Map 1 of 1'],
    ['room map', { active_room: 'R1' }, {}, null, [{ beatmapId: 2, setId: 20 }], null],
    ['all played', { active_room: 'R1' }, { 'GET /api/rooms/R1/player/7': { scores: [1, 2, 3].map((id) => ({ beatmap_id: id, played: true })) } }, null, [], 'All done 🎉'],
    ['nothing active', {}, {}, null, [], 'No active room or playlist — pick one in the hub'],
    ['osu! refuses', { active_room: 'R1' }, {}, () => { throw 'osu! is not installed'; }, [], 'osu! is not installed'],
  ];
  for (const [name, storage, routes, playMap, opened, said] of cases) {
    const h = await roomHub({ storage, routes: { ...playlist, ...routes }, commands: playMap ? { play_map: playMap } : {} });
    await settle(h);
    await h.win.__nextMap();
    await settle(h, 500);
    assert.deepEqual(h.played, opened, name);
    if (said) assert.equal(h.$('#hub-toast').textContent, said, name);
    assert.equal(h.bus.callsOf('toast_overlay').length, 0, name + ': nothing over the game');
    h.close();
  }
});

test('the room feed: chat, #1 and joins as the dock words them, the last 10, nothing on a quiet poll, empty for a new room', async () => {
  const ev = (id, kind, extra = {}) => ({ id, kind, user: { id: 1, username: 'Ann' }, text: 'hi ' + id, at: id, ...extra });
  let reply = { events: [ev(1, 'chat'), ev(2, 'rank1', { beatmap: { title: 'Song', version: 'Hard' } }), ev(3, 'join', { user: null }),
    ev(4, 'rank1'), ev(5, 'score')], last_id: 5 };
  const h = await roomHub({ storage: { active_room: 'R1' }, routes: { 'GET /api/rooms/R1/feed': (q) => {
    const r = reply;
    reply = { events: [], last_id: Number(q.after) };
    return r;
  } } });
  await settle(h);
  const feeds = () => h.bus.sent('room-feed').map((e) => e.payload);
  const last = () => feeds()[feeds().length - 1];
  assert.deepEqual(last().lines, [{ k: 'chat', t: 'Ann: hi 1' }, { k: 'rank1', t: 'Ann took #1 on Song [Hard]' },
    { k: 'join', t: 'Someone joined' }, { k: 'rank1', t: 'Ann took #1 on a map' }]);
  assert.equal(last().title, 'Friday farm');
  const n = feeds().length;
  await settle(h, 5000);
  assert.equal(feeds().length, n, 'a quiet poll sends nothing');
  assert.equal(h.api.requests.filter((r) => r.path === '/api/rooms/R1/feed').pop().query.after, '5');
  reply = { events: Array.from({ length: 12 }, (_, i) => ev(10 + i, 'chat')), last_id: 21 };
  await settle(h, 5000);
  assert.equal(last().lines.length, 10);
  assert.equal(last().lines[9].t, 'Ann: hi 21');
  assert.deepEqual(h.page.json('__lastFeed'), last());
  h.bus.broadcast('room-feed-request', null);
  await settle(h);
  assert.deepEqual(feeds()[feeds().length - 1], last(), 'answered on request');
  h.win.__setActiveRoom('R9', 'x');
  await settle(h);
  assert.deepEqual(feeds().find((f, i) => i >= n && f.lines.length === 0), { title: '', lines: [] });
  h.close();
});
