// The top bar: quick settings, search and the notification bell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hub, recorder, SharedStorage, FakeClock, flush } from './harness.mjs';

const NOW = 1_700_000_000_000;
const key = (win, k, opts = {}) => new win.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...opts });

// ---- quick settings -----------------------------------------------------------------------------
test('notification preferences: stored members override all-true defaults', () => {
  const cases = [
    [null, { room: true, rank1: true, friends: true, sound: true, spec: true }],
    ['{"sound": false}', { room: true, rank1: true, friends: true, sound: false, spec: true }],
    ['not json', { room: true, rank1: true, friends: true, sound: true, spec: true }],
    ['{"room": "no", "spec": false}', { room: true, rank1: true, friends: true, sound: true, spec: false }],
  ];
  for (const [stored, want] of cases) {
    const h = hub({ scripts: ['qs.js'], storage: new SharedStorage(stored == null ? {} : { app_notify: stored }) });
    assert.deepEqual(h.page.json('__notifyPrefs()'), want, String(stored));
    h.bus.close();
  }
});

test('an r: switch stores its flag and mirrors every other box of that key', async () => {
  const h = hub({ scripts: ['qs.js'] });
  const review = h.$('input[data-rv-flag="run_review_anim"]');
  review.checked = true;
  h.$('#qs-btn').click();
  assert.equal(h.$('#qs').classList.contains('open'), true);
  assert.equal(h.$('#qs').getAttribute('aria-hidden'), 'false');
  const sw = h.$('#qs input[data-qs="r:run_review_anim"]');
  assert.equal(sw.checked, true, 'on while nothing is stored');
  sw.checked = false;
  sw.dispatchEvent(new h.win.Event('change', { bubbles: true }));
  assert.equal(h.storage.data.get('run_review_anim'), '0');
  assert.equal(review.checked, false);
  const n = h.$('#qs input[data-qs="n:friends"]');
  n.checked = false;
  n.dispatchEvent(new h.win.Event('change', { bubbles: true }));
  assert.deepEqual(JSON.parse(h.storage.data.get('app_notify')), { room: true, rank1: true, friends: false, sound: true, spec: true });
  h.bus.close();
});

test('presence choices, the taskbar switch and closing', async () => {
  const rec = recorder();
  let answer;
  const h = hub({
    scripts: ['qs.js'],
    commands: { taskbar_keep_get: () => new Promise((r) => { answer = r; }), taskbar_keep_set: rec.make('taskbar_set', () => { throw 'no'; }) },
    before: (win) => { win.__presence = { get: () => ({ status: 'dnd', vis: 'nobody', show_map: false, spectate: false }), set: rec.make('set'), subscribe: () => {} }; },
  });
  h.$('#qs-btn').click();
  const box = h.$('#qs');
  assert.equal(box.querySelector('[data-st].on').getAttribute('data-st'), 'dnd');
  assert.equal(box.querySelector('[data-vis].on').getAttribute('data-vis'), 'nobody');
  assert.equal(box.querySelector('[data-svis].on').getAttribute('data-svis'), 'nobody', 'an older spectate false reads as nobody');
  assert.equal(box.querySelector('[data-qs="p:show_map"]').checked, false);
  assert.equal(box.querySelector('[data-qs="a:taskbar"]').checked, true, 'on until the native side answers');
  answer(false);
  await flush();
  assert.equal(box.querySelector('[data-qs="a:taskbar"]').checked, false);
  box.querySelector('[data-svis="friends"]').click();
  box.querySelector('[data-st="online"]').click();
  assert.deepEqual(rec.of('set'), [[{ spectate_vis: 'friends' }], [{ status: 'online' }]]);
  const tb = box.querySelector('[data-qs="a:taskbar"]');
  tb.checked = true;
  tb.dispatchEvent(new h.win.Event('change', { bubbles: true }));
  await flush();
  assert.deepEqual(h.bus.callsOf('taskbar_keep_set').map((c) => c.args), [{ on: true }]);
  assert.equal(h.$('#qs [data-no-i18n] [data-qs-lang]').textContent, 'English');
  // Escape is taken before the page and stopped.
  let reached = false;
  h.doc.addEventListener('keydown', () => { reached = true; });
  h.doc.body.dispatchEvent(key(h.win, 'Escape'));
  assert.equal(box.classList.contains('open'), false);
  assert.equal(reached, false);
  h.$('#qs-btn').click();
  h.$('main').click();
  assert.equal(box.classList.contains('open'), false, 'a click outside shuts it');
  h.bus.close();
});

// ---- search -------------------------------------------------------------------------------------
function searchHub(routes = {}) {
  const h = hub({ scripts: ['search.js'], routes, storage: new SharedStorage({ token: 'tk' }), clock: new FakeClock(NOW),
    before: (win) => { win.PRESETS = [{ kind: 'target', target_pp: 1000, mode: 'osu', variant: '' }, { kind: 'timed', limit_min: 5, mode: 'osu', variant: '' }]; } });
  const input = h.$('#hs-input');
  const type = async (text) => {
    input.value = text;
    input.dispatchEvent(new h.win.Event('input'));
    await h.clock.tick(170);
  };
  const shown = () => [...h.$('#hs-res').querySelectorAll('.hs-i')].map((b) => b.querySelector('b').textContent);
  return { ...h, input, type, shown };
}

test('one character stays local; two ask the service, players listed first', async () => {
  const h = searchHub({ 'GET /api/users/search': ({ query }) => ({ users: [{ id: 9, username: 'Rosa<' + query.get('q') + '>' }] }) });
  await h.type('r');
  assert.equal(h.svc.of('GET /api/users/search').length, 0);
  assert.ok(h.shown().length > 0 && h.shown().length <= 8);
  await h.type('ro');
  assert.equal(h.svc.of('GET /api/users/search').length, 1);
  assert.equal(h.shown()[0], 'Rosa<ro>', 'escaped, shown as text');
  assert.equal(h.$('#hs-res .hs-g').textContent, 'Players');
  assert.deepEqual([...h.$('#hs-res').querySelectorAll('.hs-g')].map((g) => g.textContent), ['Players', 'Go to', 'Overlays']);
  assert.deepEqual(h.shown().slice(1), ['Rooms', 'Playlist progress', 'Room chat', 'Song progress']);
  await h.type('fastest to 1000');
  assert.deepEqual(h.shown(), ['Rosa<fastest to 1000>', '1kPP%'], 'the small text is searched too');
  h.bus.close();
});

test('a stale answer is dropped: the latest search wins', async () => {
  let release;
  const h = searchHub({
    'GET /api/users/search': ({ query }) => (query.get('q') === 'ov'
      ? new Promise((r) => { release = () => r({ users: [{ id: 1, username: 'old' }] }); })
      : { users: [{ id: 2, username: 'new' }] }),
  });
  await h.type('ov');
  await h.type('ove');
  assert.equal(h.shown()[0], 'new');
  release();
  await flush();
  assert.equal(h.shown()[0], 'new');
  assert.ok(!h.shown().includes('old'));
  h.bus.close();
});

test('arrow keys wrap, Enter picks, no items keep the selection at 0', async () => {
  const h = searchHub();
  const tabs = [];
  h.doc.querySelectorAll('.tab').forEach((t) => t.addEventListener('click', () => tabs.push(t.getAttribute('data-tab'))));
  await h.type('h');
  const n = h.shown().length;
  assert.ok(n >= 2);
  h.input.dispatchEvent(key(h.win, 'ArrowUp'));
  assert.equal(h.$('#hs-res .hs-i.on').getAttribute('data-i'), String(n - 1));
  h.input.dispatchEvent(key(h.win, 'ArrowDown'));
  assert.equal(h.$('#hs-res .hs-i.on').getAttribute('data-i'), '0');
  assert.equal(h.shown()[0], 'Home');
  h.input.dispatchEvent(key(h.win, 'Enter'));
  assert.deepEqual(tabs, ['home']);
  assert.equal(h.input.value, '');
  await h.type('zzzzq');
  assert.equal(h.$('#hs-res .hs-none').textContent, 'Nothing found');
  h.input.dispatchEvent(key(h.win, 'ArrowUp'));
  h.input.dispatchEvent(key(h.win, 'ArrowUp'));
  h.input.value = 'home';
  h.input.dispatchEvent(new h.win.Event('input'));
  await h.clock.tick(170);
  assert.equal(h.$('#hs-res .hs-i.on').getAttribute('data-i'), '0');
  h.bus.close();
});

test('rooms load on focus at most every 30 s and "/" focuses the field', async () => {
  const h = searchHub({ 'GET /api/rooms/mine': { rooms: [{ title: 'Friday farm', code: 'FRI1' }] } });
  h.doc.body.dispatchEvent(key(h.win, '/'));
  assert.equal(h.doc.activeElement, h.input);
  await flush();
  h.input.blur();
  h.input.focus();
  await flush();
  assert.equal(h.svc.of('GET /api/rooms/mine').length, 1);
  await h.type('fri');
  assert.equal(h.$('#hs-res .hs-g').textContent, 'Your rooms');
  assert.equal(h.shown()[0], 'Friday farm');
  await h.clock.tick(31000);
  h.input.blur();
  h.input.focus();
  await flush();
  assert.equal(h.svc.of('GET /api/rooms/mine').length, 2);
  h.bus.close();
});

// ---- the bell -----------------------------------------------------------------------------------
const note = (id, kind, ageMs, extra = {}) => ({ id, kind, actor: { id: 5, username: 'Kai' }, data: {}, at: NOW - ageMs, read: false, ...extra });
function bellHub(routes, before) {
  const rec = recorder();
  const h = hub({ scripts: ['bell.js'], routes, storage: new SharedStorage({ token: 'tk' }), clock: new FakeClock(NOW),
    before: (win) => { win.__noticeAct = rec.make('act'); if (before) before(win); } });
  return { ...h, rec, btn: () => h.$('.bell-btn'), count: () => h.$('.bell-n') };
}

test('twelve unread show "9+"; opening sets 0 and posts read once', async () => {
  const list = Array.from({ length: 12 }, (_, i) => note(i + 1, 'follow', 60000));
  const h = bellHub({ 'GET /api/notifications': { notifications: list, unread: 12 }, 'POST /api/notifications/read': { ok: true } });
  await h.clock.tick(10);
  assert.equal(h.count().textContent, '9+');
  assert.equal(h.count().hidden, false);
  h.btn().click();
  await h.clock.tick(10);
  assert.equal(h.count().hidden, true);
  const posts = h.svc.of('POST /api/notifications/read');
  assert.equal(posts.length, 1);
  assert.deepEqual(posts[0].body, {});
  assert.equal(h.$('.bell-pop').querySelectorAll('.bell-i').length, 12);
  h.btn().click();
  h.svc.routes['GET /api/notifications'] = { notifications: list.map((n) => ({ ...n, read: true })), unread: 0 };
  h.btn().click();
  await h.clock.tick(10);
  assert.equal(h.svc.of('POST /api/notifications/read').length, 1, 'nothing unread: nothing posted');
  h.bus.close();
});

test('a live one during a load stays first and is counted once', async () => {
  let release;
  const h = bellHub({ 'GET /api/notifications': () => new Promise((r) => { release = r; }) });
  await flush();
  h.win.__bell(note(50, 'follow', 1000));
  h.win.__bell(note(50, 'follow', 1000));
  assert.equal(h.count().textContent, '1');
  release({ notifications: [note(1, 'follow', 5000)], unread: 1 });
  await flush();
  assert.equal(h.count().textContent, '2');
  h.svc.routes['GET /api/notifications'] = { notifications: [note(50, 'follow', 1000), note(1, 'follow', 5000)], unread: 2 };
  await h.clock.tick(60000);
  assert.equal(h.count().textContent, '2', 'the service now has it: counted once');
  h.btn().click();
  await h.clock.tick(10);
  const ids = [...h.$('.bell-pop').querySelectorAll('[data-bell-id]')].map((b) => b.getAttribute('data-bell-id'));
  assert.deepEqual(ids, ['50', '1']);
  h.bus.close();
});

test('answer buttons by kind and age, and answering', async () => {
  const list = [
    note(1, 'duel_invite', 6 * 60000),
    note(2, 'room_invite', 6 * 60000),
    note(3, 'duel_invite', 60000),
    note(4, 'party_invite', 31 * 60000),
    note(5, 'mention', 60000, { actor: null }),
    note(6, 'unknown_kind', 60000),
  ];
  const h = bellHub({ 'GET /api/notifications': { notifications: list, unread: 0 } },
    (win) => { win.__noticeText = (n) => (n.kind === 'unknown_kind' ? '' : 'Text <' + n.kind + '>'); });
  await h.clock.tick(10);
  h.btn().click();
  await h.clock.tick(10);
  const rows = [...h.$('.bell-pop').querySelectorAll('.bell-i')];
  assert.equal(rows.length, 5, 'an empty text is left out');
  const buttons = rows.map((r) => [...r.querySelectorAll('button')].map((b) => b.textContent));
  assert.deepEqual(buttons, [[], ['Join', 'Decline'], ['Accept duel', 'Decline'], [], []]);
  assert.equal(rows[0].querySelector('p').textContent, 'Text <duel_invite>');
  assert.equal(rows[4].querySelector('.bell-av').textContent, '🔔');
  assert.deepEqual(rows.map((r) => r.querySelector('time').textContent), ['6m', '6m', '1m', '31m', '1m']);
  rows[1].querySelector('[data-bell-ans="no"]').click();
  assert.deepEqual(h.rec.of('act').map(([n, yes]) => [n.id, yes]), [[2, false]]);
  assert.equal(h.$('.bell-pop').querySelectorAll('.bell-i')[1].querySelectorAll('button').length, 0, 'answered: its buttons go');
  assert.equal(h.$('.bell-pop').hidden, false, 'the click did not shut the list');
  h.bus.close();
});

test('picking a settings item with the mouse opens quick settings after its click', async () => {
  const h = hub({ scripts: ['qs.js', 'search.js'], clock: new FakeClock(NOW) });
  const input = h.$('#hs-input');
  input.focus();
  input.value = 'notif';
  input.dispatchEvent(new h.win.Event('input'));
  await h.clock.tick(170);
  const item = [...h.doc.querySelectorAll('#hs-res .hs-i')].find((b) => b.querySelector('b').textContent === 'Notifications');
  item.dispatchEvent(new h.win.MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  item.dispatchEvent(new h.win.MouseEvent('click', { bubbles: true }));
  await h.clock.tick(10);
  assert.equal(h.$('#qs').classList.contains('open'), true);
  assert.equal(input.value, '');
  h.bus.close();
});
