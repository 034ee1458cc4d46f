// The rooms list on the Rooms tab and joining a room by its code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, flush } from './hub-page.mjs';

const room = (code, extra = {}) => ({ code, title: 'Room ' + code, map_count: 4, member_count: 3, owner_username: 'Owner',
  owner_id: 1, my_played: 1, ...extra });

async function roomsHub(routes, opts = {}) {
  const api = serviceTable({ 'GET /api/me': { user: { id: 1, username: 'Me', consent: true } }, ...routes });
  const h = await openHub({ storage: { token: 'tk', ...(opts.storage || {}) }, commands: { backend_request: api, ...(opts.commands || {}) } });
  h.api = api;
  return h;
}
const openRooms = async (h) => { h.$('.tab[data-tab="rooms"]').click(); await flush(); await flush(); };

test('rooms: open cards with their rules, the close button for the owner only, history under them', async () => {
  const h = await roomsHub({ 'GET /api/rooms/mine': () => ({ rooms: [
    room('AAA', { ends_at: h.clock.now + 2 * 3600000 + 5 * 60000, attempts_per_map: 1, one_try: true, mod_policy: 'nomod' }),
    room('BBB', { owner_id: 2, map_count: 0, my_played: 0, ends_at: h.clock.now - 1, attempts_per_map: 3, mod_policy: 'allowed' }),
    room('CCC', { closed_at: Date.UTC(2026, 0, 5) }),
  ] }) }, { storage: { active_room: 'BBB' } });
  await openRooms(h);
  const cards = Array.from(h.doc.querySelectorAll('#rooms-list .card.room'));
  assert.deepEqual(cards.map((c) => c.className), ['card room', 'card room active', 'card room closed']);
  assert.deepEqual(cards.map((c) => !!c.querySelector('[data-room="close"]')), [true, false, false]);
  assert.deepEqual(Array.from(cards[0].querySelectorAll('.badge'), (b) => b.textContent), ['⏱ 2h 5m', '1 attempt/map', '1-try', 'NoMod']);
  assert.deepEqual(Array.from(cards[1].querySelectorAll('.badge'), (b) => b.textContent), ['● Active', '⏱ locked', '3 attempts/map', 'Chosen mods']);
  assert.equal(cards[0].querySelector('.rm-prog').title, '1 of 4 maps played');
  assert.equal(cards[0].querySelector('.r-fill').style.width, '25%');
  assert.equal(cards[1].querySelector('.r-fill').style.width, '0%');
  assert.equal(cards[1].querySelector('[data-room="active"]').textContent, '★ Active');
  assert.match(cards[0].querySelector('.rm-meta').textContent, / · 4 maps · 3 players · by Owner$/);
  assert.equal(h.$('.rm-hist').textContent, 'History closed rooms, read only');
  assert.match(cards[2].textContent, /Closed.*4 maps · 3 players · by Owner · /);
  assert.equal(cards[2].querySelector('button').textContent, 'View history');
  h.close();
});

test('rooms: signed out, none open, and a failed request each say so', async () => {
  const cases = [
    [{ storage: { token: '' } }, {}, 'Sign in (Account tab) to see your rooms.'],
    [{}, { 'GET /api/rooms/mine': { rooms: [] } }, 'You are not in any open rooms: join one with a code above, or create one.'],
    [{}, { 'GET /api/rooms/mine': { status: 500, body: {} } }, 'Could not load rooms.'],
  ];
  for (const [opts, routes, text] of cases) {
    const h = await roomsHub(routes, opts);
    await openRooms(h);
    assert.equal(h.$('#rooms-list').textContent, text);
    h.close();
  }
});

test('closing the active room clears it and says how many old rooms went', async () => {
  for (const [dropped, said] of [[0, 'Room closed — it is in your history'], [1, 'Room closed — the 1 oldest history room was removed'],
    [3, 'Room closed — the 3 oldest history rooms were removed']]) {
    const h = await roomsHub({ 'GET /api/rooms/mine': { rooms: [room('AAA')] }, 'POST /api/rooms/AAA/close': { dropped } },
      { storage: { active_room: 'AAA' } });
    await openRooms(h);
    const lists = () => h.api.requests.filter((r) => r.path === '/api/rooms/mine').length;
    const before = lists();
    h.$('[data-room="close"]').click();
    await flush();
    assert.deepEqual(h.win.confirms, ['Close "Room AAA"? It stays as read-only history (leaderboard and chat).']);
    assert.equal(h.storage.data.has('active_room'), false);
    assert.equal(h.$('#hub-toast').textContent, said);
    assert.equal(lists(), before + 1, 'reloaded');
    h.close();
  }
});

test('a failed close is said with the service\'s message and the list still reloads', async () => {
  const h = await roomsHub({ 'GET /api/rooms/mine': { rooms: [room('AAA')] }, 'POST /api/rooms/AAA/close': { status: 409, body: { error: 'Room has a live round' } } });
  await openRooms(h);
  const lists = () => h.api.requests.filter((r) => r.path === '/api/rooms/mine').length;
  const before = lists();
  h.$('[data-room="close"]').click();
  await flush();
  assert.equal(h.$('#hub-toast').textContent, 'Room has a live round');
  assert.equal(h.$('#hub-toast').classList.contains('bad'), true);
  assert.equal(lists(), before + 1);
  h.close();
});

test('Set active toggles the room through the run check', async () => {
  const h = await roomsHub({ 'GET /api/rooms/mine': { rooms: [room('AAA')] } });
  await openRooms(h);
  h.$('[data-room="active"]').click();
  await flush();
  assert.equal(h.storage.data.get('active_room'), 'AAA');
  h.$('[data-room="active"]').click();
  await flush();
  assert.equal(h.storage.data.has('active_room'), false);
  h.close();
});

test('joining: upper-cased code, and the texts for each reply', async () => {
  const cases = [
    ['', null, '', 0],
    [' ab12 ', { ok: true }, 'Joined!', 1],
    ['ab12', { status: 404, body: { error: 'No room with that code.' } }, 'No room with that code.', 1],
    ['ab12', { status: 404, body: { error: 'Room not found' } }, 'Could not join that code. Check it and try again.', 1],
    ['ab12', { status: 500, body: {} }, 'Could not join that code. Check it and try again.', 1],
    ['ab12', { status: 401, body: {} }, 'Sign in first.', 1],
  ];
  for (const [typed, reply, msg, posts] of cases) {
    const h = await roomsHub({ 'GET /api/rooms/mine': { rooms: [] }, 'POST /api/rooms/join': reply });
    h.$('#join-code').value = typed;
    h.$('#join-code').dispatchEvent(new h.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await flush();
    const sent = h.api.requests.filter((r) => r.path === '/api/rooms/join');
    assert.equal(sent.length, posts, JSON.stringify(typed));
    if (posts) assert.deepEqual(sent[0].body, { code: 'AB12' });
    assert.equal(h.$('#join-msg').textContent, msg, JSON.stringify(reply));
    if (msg === 'Joined!') assert.equal(h.$('#join-code').value, '');
    h.close();
  }
});
