// The rooms list and joining, the update bar with its required rule and automatic install, and
// the two status cards of the Overlays tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, runDouble, WITHOUT_RUN, flush } from './hub-page.mjs';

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
    h.$('[data-room="close"]').click();
    await flush();
    assert.deepEqual(h.win.confirms, ['Close "Room AAA"? It stays as read-only history (leaderboard and chat).']);
    assert.equal(h.storage.data.has('active_room'), false);
    assert.equal(h.$('#hub-toast').textContent, said);
    assert.equal(h.api.requests.filter((r) => r.path === '/api/rooms/mine').length, 2, 'reloaded');
    h.close();
  }
});

test('a failed close is said with the service\'s message and the list still reloads', async () => {
  const h = await roomsHub({ 'GET /api/rooms/mine': { rooms: [room('AAA')] }, 'POST /api/rooms/AAA/close': { status: 409, body: { error: 'Room has a live round' } } });
  await openRooms(h);
  h.$('[data-room="close"]').click();
  await flush();
  assert.equal(h.$('#hub-toast').textContent, 'Room has a live round');
  assert.equal(h.$('#hub-toast').classList.contains('bad'), true);
  assert.equal(h.api.requests.filter((r) => r.path === '/api/rooms/mine').length, 2);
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

// ---- updates
async function updateHub({ version = '3.6.31', minimum = '0.0.0', message = '', offer = () => null, install = () => null, storage = {}, run } = {}) {
  const api = serviceTable({ 'GET /api/app/version': () => ({ minimum, update_message: message }) });
  const engine = runDouble(run || {});
  const h = await openHub({ version, storage, scripts: WITHOUT_RUN, commands: { backend_request: api, update_check: offer, update_install: install },
    before(win) { win.Run = engine; } });
  h.engine = engine;
  return h;
}
const updCards = (h) => h.bus.sent('notice-push').map((e) => e.payload).filter((c) => c.id.startsWith('upd:'));

test('version order: older only when the first differing part is smaller', async () => {
  const cases = [
    ['3.6.31', '3.6.32', true], ['3.6.31', '3.7', true], ['3.6', '3.6.0', false], ['3.6.0', '3.6', false],
    ['3.10.0', '3.9.9', false], ['3.9.9', '3.10.0', true], ['3.6.31', '3.6.31', false], ['3.6.x', '3.6.1', true],
  ];
  for (const [running, minimum, older] of cases) {
    const h = await updateHub({ version: running, minimum });
    await h.clock.tick(1500);
    assert.equal(h.$('#upd').hidden, !older, running + ' against ' + minimum);
    if (older) assert.equal(h.$('#upd').classList.contains('required'), true);
    h.close();
  }
});

test('an optional update: its card once ever, "Later" leaves the bar, the version button set', async () => {
  const h = await updateHub({ offer: () => ({ version: '3.7.0' }), message: '\n  Faster boards\n- fixes\n* more' });
  await h.clock.tick(1500);
  assert.equal(h.$('#ver').textContent, 'v3.6.31');
  assert.deepEqual(updCards(h), [{ id: 'upd:3.7.0', icon: '⬆', title: 'Update 3.7.0 is available', text: 'Faster boards', ttl: 30000,
    actions: [{ id: 'a', label: 'Update now', primary: true }, { id: 'd', label: 'Later' }] }]);
  assert.equal(h.$('#upd-msg').textContent, 'Version 3.7.0 is available (you have 3.6.31).');
  assert.equal(h.$('#upd-note').innerHTML, '<p class="upd-first"><b>Faster boards</b></p><ul><li>fixes</li><li>more</li></ul>');
  h.bus.deliver('hub', 'notice-act', { id: 'upd:3.7.0', act: 'd' });
  await h.clock.tick(60000);
  assert.equal(updCards(h).length, 1);
  assert.equal(h.$('#upd').hidden, false);
  const storage = h.storage;
  h.close();
  const again = await updateHub({ offer: () => ({ version: '3.7.0' }), storage });
  await again.clock.tick(1500);
  assert.equal(updCards(again).length, 0, 'not after a restart either');
  again.close();
});

test('a required update is carded once per start, urgent, and keeps checking every 8 s until offered', async () => {
  let offered = null;
  const h = await updateHub({ minimum: '3.7.0', offer: () => offered });
  await h.clock.tick(1500);
  assert.equal(updCards(h).length, 1);
  assert.equal(updCards(h)[0].ttl, 0);
  assert.deepEqual(updCards(h)[0].actions.map((a) => a.id), ['a']);
  assert.equal(updCards(h)[0].text, 'Version 3.6.31 is no longer supported.');
  assert.equal(h.$('#upd-msg').textContent, 'This version (3.6.31) is outdated and no longer supported: it updates by itself as soon as you are not in a map.');
  const checks = () => h.bus.callsOf('update_check').length;
  const before = checks();
  await h.clock.tick(8000);
  assert.equal(checks(), before + 1);
  await h.clock.tick(8000);
  assert.equal(checks(), before + 2);
  offered = { version: '3.7.1' };
  h.win.__osuState = 2; // in a map: the automatic install waits
  await h.clock.tick(8000);
  assert.equal(h.win.__autoUpdate.want, '3.7.1');
  const n = checks();
  await h.clock.tick(8000);
  assert.equal(checks(), n, 'no more 8 s rechecks once offered');
  assert.equal(updCards(h).length, 1);
  const storage = h.storage;
  h.close();
  const again = await updateHub({ minimum: '3.7.0', storage });
  await again.clock.tick(1500);
  assert.equal(updCards(again).length, 1, 'again after a restart');
  again.close();
});

test('Update now keeps looking every 3 s, shows the download, and a failure offers a retry', async () => {
  let offered = null;
  let finishInstall;
  const h = await updateHub({ minimum: '3.7.0', offer: () => offered, install: () => new Promise((resolve, reject) => { finishInstall = { resolve, reject }; }) });
  await h.clock.tick(1500);
  const btn = h.$('#upd-btn');
  btn.click();
  assert.equal(btn.disabled, true);
  assert.equal(btn.textContent, 'Looking for the update…');
  const looks = h.bus.callsOf('update_check').length;
  await h.clock.tick(3000);
  assert.equal(h.bus.callsOf('update_check').length, looks + 1);
  offered = { version: '3.7.1' };
  await h.clock.tick(3000);
  assert.equal(btn.textContent, 'Downloading…');
  assert.deepEqual(h.bus.callsOf('banner_show').at(-1).args, { text: '⬇ Updating Mireloquin: it restarts in a moment', ms: 20000 });
  assert.ok(h.storage.data.has('restart_note'));
  h.bus.deliver('hub', 'update-progress', { got: 512, total: 2048 });
  await flush();
  assert.equal(btn.textContent, 'Downloading… 25%');
  h.bus.deliver('hub', 'update-progress', { got: 100, total: 0 });
  await flush();
  assert.equal(btn.textContent, 'Downloading… 25%', 'an unknown total changes nothing');
  finishInstall.reject('updater: signature mismatch');
  await flush();
  assert.equal(btn.textContent, 'Failed — retry');
  assert.equal(btn.disabled, false);
  assert.match(h.$('#upd-msg').textContent, / \(updater: signature mismatch\)$/);
  h.close();
});

test('a failed check is said in the bar only when nothing is available', async () => {
  const h = await updateHub({ minimum: '9.0.0', offer: () => { throw 'updater: no network'; } });
  await h.clock.tick(1500);
  assert.match(h.$('#upd-msg').textContent, / \(couldn't check for updates: updater: no network\)$/);
  h.close();
});

test('the automatic install waits for a quiet moment: not in a map, a run or a video', async () => {
  const h = await updateHub({ minimum: '3.7.0', offer: () => ({ version: '3.7.1' }), install: () => new Promise(() => {}) });
  await h.clock.tick(1500);
  assert.equal(h.win.__autoUpdate.want, '3.7.1');
  const installs = () => h.bus.callsOf('update_install').length;
  h.win.__osuState = 2;
  await h.clock.tick(15000);
  assert.equal(installs(), 0);
  h.win.__osuState = 5;
  h.engine.state.status = 'running';
  await h.clock.tick(15000);
  assert.equal(installs(), 0);
  h.engine.state.status = 'idle';
  h.win.__replayVideo = { busy: true };
  await h.clock.tick(15000);
  assert.equal(installs(), 0);
  h.win.__replayVideo = { busy: false };
  await h.clock.tick(15000);
  assert.equal(installs(), 1);
  assert.equal(h.win.__autoUpdate.want, '');
  h.close();
});

// ---- Overlays tab
test('the PC card: GB above a gibibyte, the OBS row only while OBS runs, not-ready asked again', async () => {
  const replies = [
    { ready: false, app: null, tosu: null, overlay: null, obs: null },
    { ready: true, app: { cpu: 3.14, mem: 1073741824 }, tosu: { cpu: 0.5, mem: 52428800 }, overlay: null, obs: null },
    { ready: true, app: { cpu: 1, mem: 1073741823 }, tosu: null, overlay: null, obs: { cpu: 9.99, mem: 2147483648 } },
  ];
  const h = await openHub({ commands: { perf_usage: () => replies.shift() || replies.at(-1) } });
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(70);
  assert.equal(h.$('#ov-use').textContent, 'Measuring…');
  await h.clock.tick(800);
  const rows = () => Array.from(h.doc.querySelectorAll('.ovu-row'), (r) => [r.className, r.querySelector('b').textContent,
    r.children[1].textContent, r.children[2].textContent]);
  assert.deepEqual(rows(), [
    ['ovu-row', 'Mireloquin', '3.1% CPU', '1.0 GB'], ['ovu-row', 'tosu', '0.5% CPU', '50 MB'],
    ['ovu-row off', 'In-game overlay', 'not running', ''],
  ]);
  await h.clock.tick(2000);
  assert.deepEqual(rows().map((r) => r[1]), ['Mireloquin', 'tosu', 'In-game overlay', 'OBS']);
  assert.equal(rows()[0][3], '1024 MB');
  assert.equal(rows()[3][3], '2.0 GB');
  h.close();
});

test('smooth mode: the switch sends its choice and offers a restart that says so first', async () => {
  const h = await openHub({ commands: { smooth_mode_get: () => false } });
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(100);
  const sw = h.$('#smooth-on');
  assert.equal(sw.checked, false);
  sw.checked = true;
  sw.dispatchEvent(new h.win.Event('change'));
  await flush();
  assert.deepEqual(h.bus.callsOf('smooth_mode_set').map((c) => c.args), [{ on: true }]);
  assert.equal(h.$('#smooth-restart').hidden, false);
  h.$('#smooth-restart').click();
  await h.clock.tick(699);
  assert.equal(h.bus.callsOf('restart_app').length, 0);
  assert.deepEqual(h.bus.callsOf('banner_show').at(-1).args, { text: 'Restarting Mireloquin…', ms: 4000 });
  await h.clock.tick(1);
  assert.equal(h.bus.callsOf('restart_app').length, 1);
  h.close();
});

test('the osu! card: the saved fullscreen choices go native at load, the switches store and send them', async () => {
  const env = { running: true, stable: false, w: 1920, h: 1080, exclusive_now: true,
    diag: { settled: false, muted: true, widgets: [{ label: 'live', reason: 'shown', shown: true }, { label: 'elements', reason: 'osu! is not the focused window', shown: false }] } };
  const h = await openHub({ commands: { overlay_env: () => env } });
  assert.deepEqual([h.bus.callsOf('set_force_exclusive')[0].args, h.bus.callsOf('set_fullscreen_hub')[0].args], [{ on: false }, { on: true }]);
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(60);
  assert.equal(h.$('#ov-env .muted').textContent, 'osu!lazer is running, 1920 × 1080, exclusive fullscreen');
  const fx = h.$('#force-excl');
  fx.checked = true;
  fx.dispatchEvent(new h.win.Event('change'));
  assert.equal(h.storage.data.get('force_excl'), '1');
  assert.deepEqual(h.bus.callsOf('set_force_exclusive').at(-1).args, { on: true });
  const rows = Array.from(h.doc.querySelectorAll('.od-row'), (r) => [r.className, r.textContent]);
  assert.deepEqual(rows, [['od-row on', 'Live stats shown'], ['od-row', 'Elements (pp, combo, map card…) osu! is not the focused window']]);
  assert.match(h.$('#ov-diag-list').textContent, /osu! just started: .*Hide all is on \(tray or hotkey\)\. $/);
  assert.equal(h.$('#scr-live').textContent, "osu! isn't sending data (is tosu running?)");
  h.win.__osuState = 5;
  await h.clock.tick(400);
  assert.equal(h.$('#scr-live').textContent, 'Song select (tosu state 5)');
  h.$('#scr-pick').value = 'results';
  h.$('#scr-assign').click();
  assert.equal(h.$('#scr-live').textContent, 'Results (tosu state 5)');
  h.close();
});

test('without osu! the card says so and the list waits for information', async () => {
  const h = await openHub({ commands: { overlay_env: () => { throw 'no'; } } });
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(60);
  assert.equal(h.$('#ov-env .muted').textContent, 'osu! is not running');
  assert.equal(h.$('#ov-diag-list').textContent, 'No information yet. Start osu! and look again.');
  h.close();
});
