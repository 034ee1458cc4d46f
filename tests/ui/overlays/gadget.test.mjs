// The small overlays of the gadget page: frame and push sequences and the texts they give, the
// service replies they read, and what the layout editor's preview leaves behind (nothing).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { openOverlay, slim, mainFrame } from './open.mjs';
import { playingFrame, mods } from '../../fixtures/tosu/frames.mjs';

let svc;
before(async () => { svc = await startService(); });
after(async () => { await svc.close(); });

function open(label, { token = null, opts = null, entries = {}, commands = {} } = {}) {
  const bus = createBus({ serviceUrl: svc.url, commands: { set_hit_regions: () => null, ...commands } });
  const clock = new FakeClock();
  const e = { ...entries };
  if (token) e.token = token;
  if (opts) e['opts_' + label] = JSON.stringify(opts);
  const errors = [];
  const page = openOverlay({ bus, file: 'gadget.html', label, storage: new SharedStorage(e), clock, errors,
    before(win) { const t0 = clock.now; win.performance.now = () => clock.now - t0; } });
  const $ = (id) => page.document.getElementById(id);
  return { bus, clock, page, $, errors, storage: page.storage, frame: (f) => bus.deliver(label, 'tosu-frame', slim(page, f)),
    text: (id) => $(id).textContent };
}
// The answers come over real sockets: let them land.
const settle = async (t, ms = 50) => { for (let i = 0; i < 6; i++) { await new Promise((r) => setTimeout(r, ms / 6)); await flush(); } };

const PLAY = playingFrame(200);
const results = (patch = {}) => mainFrame({ menu: { state: 7 }, resultsScreen: { score: 512000, grade: 'A', createdAt: '2026-01-01T10:00:00Z',
  maxCombo: 300, name: 'Lumen', accuracy: 97.5, ...patch } });

test('session stats count the player own results shown within 4 s of the play, once each', async () => {
  const cases = [
    ['a results screen right after the play', [[PLAY, 0], [results(), 1000]], '1', '97.50%'],
    ['the same results seen twice', [[PLAY, 0], [results(), 500], [results(), 500]], '1', '97.50%'],
    ['two plays', [[PLAY, 0], [results(), 500], [PLAY, 1000], [results({ score: 600000, accuracy: 92.5 }), 500]], '2', '95.00%'],
    ['results later than 4000 ms', [[PLAY, 0], [mainFrame(), 100], [results(), 4100]], '0', '—'],
    ['a failed play', [[PLAY, 0], [results({ grade: 'F' }), 500]], '0', '—'],
    ['a zero score', [[PLAY, 0], [results({ score: 0 }), 500]], '0', '—'],
    ["another player's results", [[PLAY, 0], [results({ name: 'Someone' }), 500]], '0', '—'],
    ['no accuracy on the results: the last play figure', [[PLAY, 0], [results({ accuracy: undefined }), 500]], '1', '92.17%'],
  ];
  for (const [name, steps, plays, acc] of cases) {
    const t = open('session');
    await flush();
    for (const [f, wait] of steps) { await t.clock.tick(wait); t.frame(f); await flush(); }
    await t.clock.tick(450);
    assert.equal(t.text('s-plays'), plays, name);
    assert.equal(t.text('s-acc'), acc, name);
    assert.deepEqual(t.errors, []);
    t.bus.close();
  }
});

test('session stats: the service count wins, a failure keeps the last reply, fresh=1 follows a counted play', async () => {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, plays: [{ user: 5, at: 1_700_000_000_000, accuracy: 99 }] });
  const t = open('session', { token: 'tk' });
  await settle(t);
  await t.clock.tick(450);
  assert.equal(t.text('s-plays'), '1');
  assert.equal(t.text('s-acc'), '99.00%');
  svc.reply('GET /api/app/plays', [{ status: 500, body: '{"error":"boom"}', times: Infinity }]);
  t.frame(PLAY);
  await flush();
  t.frame(results());
  await t.clock.tick(10000);
  await settle(t);
  await t.clock.tick(450);
  const asked = svc.requests('GET /api/app/plays');
  assert.equal(asked.at(-1).query.fresh, '1');
  assert.equal(asked.at(-1).query.since, String(1_700_000_000_000));
  assert.equal(t.text('s-plays'), '1', 'the last reply stays');
  svc.scripts.clear();
  t.bus.close();
});

test('signed out, session stats show the local count; the preview figures go and the real session time returns', async () => {
  const t = open('session');
  await flush();
  t.frame(PLAY);
  await t.clock.tick(100);
  t.frame(results());
  await t.clock.tick(62000);
  assert.equal(t.text('s-plays'), '1');
  assert.equal(t.text('s-time'), '1:02');
  t.bus.deliver('session', 'edit-mode', true);
  await t.clock.tick(300);
  assert.equal(t.text('s-acc'), '96.40%');
  t.bus.deliver('session', 'edit-mode', false);
  await t.clock.tick(1000);
  assert.equal(t.text('s-plays'), '1');
  assert.equal(t.text('s-acc'), '97.50%');
  assert.equal(t.text('s-time'), '1:03');
  assert.equal(svc.requests('GET /api/app/plays').filter((r) => !r.headers.authorization).length, 0, 'nothing asked signed out');
  t.bus.close();
});

test('chase: the score just above the player, or the reason there is none', async () => {
  const room = (code, scores) => ({ code, title: code, scores: scores.map(([user_id, username, total_score]) => ({ user_id, username, total_score })) });
  const cases = [
    ['signed out', null, null, {}, ['—', 'sign in', '']],
    ['no score of the player: the room last score', 'tk', [room('A', [[1, 'Top', 900], [2, 'Low', 300]])], {}, ['Low', '300', '200 to go']],
    ['just above the player', 'tk', [room('A', [[1, 'Top', 900], [2, 'Mid', 600], [5, 'Me', 400], [3, 'Low', 100]])], {}, ['Mid', '600', '500 to go']],
    ['the player on top', 'tk', [room('A', [[5, 'Me', 900], [2, 'Low', 300]])], {}, ['nobody', 'you lead!', '']],
    ['no room', 'tk', [], {}, ['nobody', 'no room', '']],
    ['the active room wins', 'tk', [room('A', [[1, 'InA', 900]]), room('B', [[2, 'InB', 800]])], { active_room: 'B' }, ['InB', '800', '700 to go']],
    ['an active room without scores has no target', 'tk', [room('A', [[1, 'InA', 900]]), room('B', [])], { active_room: 'B' }, ['nobody', 'you lead!', '']],
  ];
  for (const [name, token, rooms, entries, want] of cases) {
    svc.seed({ users: { tk: { id: 5, username: 'Me' } }, boards: rooms ? { 2116202: rooms } : {} });
    const t = open('chase', { token, entries });
    await flush();
    t.frame(playingFrame(10, { gameplay: { score: 100 } }));
    await settle(t);
    await t.clock.tick(450);
    assert.deepEqual([t.text('c-name'), t.text('c-score'), t.text('c-gap')], want, name);
    t.bus.close();
  }
  svc.seed({ users: { tk: { id: 5, username: 'Me' } }, boards: { 2116202: [room('A', [[1, 'Top', 900]])] } });
  const t = open('chase', { token: 'tk' });
  await flush();
  t.frame(playingFrame(10, { gameplay: { score: 1900 } }));
  await settle(t);
  await t.clock.tick(450);
  assert.equal(t.text('c-gap'), 'ahead by 1,000');
  assert.equal(t.$('c-gap').classList.contains('ahead'), true);
  t.bus.close();
});

test('chase: a map shown while the last one is still asked about is asked about once that ends', async () => {
  const room = { code: 'A', title: 'A', scores: [{ user_id: 1, username: 'Next', total_score: 900 }] };
  svc.seed({ users: { tk: { id: 5, username: 'Me' } }, boards: { 2116203: [room] } });
  svc.reply('GET /api/app/map/2116202', { body: JSON.stringify({ rooms: [], me: 5 }), delay: 200 });
  const t = open('chase', { token: 'tk' });
  await flush();
  t.frame(playingFrame(10, { gameplay: { score: 100 } }));
  await settle(t, 30);
  t.frame(playingFrame(10, { menu: { bm: { id: 2116203 } }, gameplay: { score: 100 } }));
  for (let i = 0; i < 40 && t.text('c-name') !== 'Next'; i++) await settle(t, 30);
  assert.deepEqual([t.text('c-name'), t.text('c-score')], ['Next', '900']);
  t.bus.close();
});

test('keys: lead-in, taps between frames, restarts and menus', async () => {
  const f = (time, k1, pressed = false, state = 2) => mainFrame({ menu: { state, bm: { time: { current: time, firstObj: 2000 } } },
    gameplay: { keyOverlay: { k1: { count: k1, isPressed: pressed }, k2: { count: 7, isPressed: false } }, hits: { unstableRate: 91.25 } } });
  const t = open('keys');
  await flush();
  const k1 = () => [t.$('k-k1').querySelector('b').textContent, t.$('k-k1').classList.contains('on')];
  t.frame(f(1000, 5));
  await flush();
  assert.deepEqual(k1(), ['0', false], 'before 800 ms ahead of the first object nothing counts');
  t.frame(f(1300, 6));
  await flush();
  assert.deepEqual(k1(), ['0', false], 'ready: the counts start from here');
  t.frame(f(1450, 7));
  await flush();
  assert.deepEqual(k1(), ['1', true], 'a tap between two frames lights the key');
  assert.equal(t.text('k-ur'), '91.3');
  await t.clock.tick(139);
  assert.equal(k1()[1], true);
  await t.clock.tick(12);
  assert.equal(k1()[1], false, 'dark 140 ms later, without a frame');
  t.frame(f(1600, 9, true));
  await flush();
  assert.deepEqual(k1(), ['3', true]);
  t.frame(f(1800, 9, false, 7));
  await flush();
  assert.deepEqual(k1()[0], '3', 'in menus the numbers stay');
  await t.clock.tick(200);
  t.frame(f(1500, 9));
  await flush();
  assert.deepEqual(k1(), ['0', false], 'a new play starts from 0');
  t.frame(f(5000, 12));
  t.frame(f(3000, 13));
  await flush();
  assert.equal(k1()[0], '0', 'jumping back by more than 1500 ms starts again');
  t.frame(f(3100, 4));
  t.frame(f(3200, 5));
  await flush();
  assert.equal(k1()[0], '1', 'a falling counter starts again at the next ready frame');
  t.bus.close();
});

test('chat line counts: exactly n rows, the newest at the bottom, and the empty texts', async () => {
  const cases = [
    ['chat', { lines: 0 }, 1], ['chat', { lines: 'x' }, 1], ['chat', { lines: 25 }, 10], ['chat', {}, 3],
    ['stream', { lines: 0 }, 6], ['stream', { lines: 2.6 }, 3],
  ];
  for (const [label, opts, n] of cases) {
    const t = open(label, { opts });
    await flush();
    await t.clock.tick(450);
    const rows = t.$(label === 'chat' ? 'ch-lines' : 'st-lines').children;
    assert.equal(rows.length, n, label + ' ' + JSON.stringify(opts));
    t.bus.close();
  }
  const t = open('chat');
  await flush();
  await t.clock.tick(450);
  assert.deepEqual(Array.from(t.$('ch-lines').children).map((r) => r.textContent),
    ['', '', 'No active room: pick one in the hub (Rooms tab)']);
  assert.equal(t.bus.sent('room-feed-request').length, 1);
  t.bus.broadcast('room-feed', { title: 'Friday', lines: [] });
  await flush();
  assert.equal(t.$('ch-lines').lastElementChild.textContent, 'No messages yet in Friday');
  const evil = '<img src=x onerror="window.__hit=1">';
  t.bus.broadcast('room-feed', { title: 'Friday', lines: [{ k: 'chat', t: 'a' }, { k: 'rank1', t: 'b' }, { k: '"><b', t: evil }] });
  await flush();
  assert.deepEqual(Array.from(t.$('ch-lines').children).map((r) => [r.textContent, r.className]),
    [['a', 'k-chat'], ['b', 'k-rank1'], [evil, 'k-chat']]);
  assert.equal(t.page.document.querySelectorAll('#ch-lines img').length, 0);
  t.bus.close();
});

test('stream chat: who watches, how many, and the requests', async () => {
  const cases = [
    [{ live: false }, {}, 'Not streaming: nobody can watch you'],
    [{ live: true, viewers: 0 }, {}, '👁 Nobody is watching yet'],
    [{ live: true, viewers: 9, names: ['a', 'b', 'c', 'd', 'e', 'f'] }, {}, '👁 9 watching: a, b, c, d, e, f and more'],
    [{ live: true, viewers: 8, names: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'] }, {}, '👁 8 watching: a, b, c, d, e, f'],
    [{ live: true, viewers: 2, names: ['a', 'b'] }, { names: false }, '👁 2 watching'],
  ];
  for (const [feed, opts, line] of cases) {
    const t = open('stream', { opts });
    await flush();
    t.bus.broadcast('stream-feed', feed);
    await flush();
    assert.equal(t.text('st-watch'), line);
    t.bus.close();
  }
  const t = open('stream');
  await flush();
  t.bus.broadcast('stream-feed', { live: true, viewers: 1, names: ['a'], lines: [],
    queue: [{ title: 'A - B [C]', by: 'x' }, { title: 'D', by: 'y' }, { title: 'E', by: 'z' }, { title: 'F', by: 'w' }] });
  await flush();
  assert.equal(t.$('st-q').hidden, false);
  assert.deepEqual(Array.from(t.$('st-q').querySelectorAll('.st-ql > div')).map((d) => d.textContent),
    ['1. A - B [C] · x', '2. D · y', '3. E · z']);
  assert.equal(t.$('st-lines').lastElementChild.textContent, 'No messages yet');
  t.bus.close();
});

test('a label without a definition leaves the page empty', async () => {
  const t = open('nothing-here');
  await flush();
  // Only the chrome's editing tools are there.
  assert.deepEqual(Array.from(t.$('g-root').children).map((c) => c.className), ['ov-ctl', 'ov-grip', 'ov-hw', 'ov-menu']);
  assert.equal(t.$('g-root').querySelector('.ov-menu').innerHTML, '');
  assert.deepEqual(t.errors, []);
  t.bus.close();
});

// ---- playlist progress ------------------------------------------------------------------------------
const rmap = (id, set, version, stars, by = 0) => ({ beatmap_id: id, beatmapset_id: set, artist: 'Art', title: 'Song ' + set,
  version, stars, played_by: Array.from({ length: by }, (_, i) => i + 1) });
function seedRoom(played, maps = [rmap(1, 10, 'Easy', 2.5), rmap(2, 20, 'Hard', 5.1, 2), rmap(3, 20, 'Insane', 4.2, 1), rmap(4, 30, 'X', null)]) {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } },
    rooms: { AB1: { title: 'Room <b>1</b>', beatmaps: maps, leaderboard: [{}, {}, {}], players: { 5: played.map((id) => ({ beatmap_id: id, played: true })) } },
      CD2: { title: 'Other', beatmaps: maps, leaderboard: [], players: {} } },
    playlists: { PLX: { title: 'Marathon', maps: [rmap(7, 70, 'A', 3), { ...rmap(8, 80, 'B', 4), passed: true }, rmap(9, 90, 'C', 5)] } } });
}
const pl = (t) => ({ name: t.text('pl-name'), count: t.text('pl-count'), map: t.text('pl-map'), ver: t.text('pl-ver'),
  who: t.text('pl-who'), chips: Array.from(t.$('pl-diffs').children).map((c) => c.textContent + (c.classList.contains('sel') ? '*' : '')),
  open: t.$('pl-open').hidden ? null : t.text('pl-open'), skip: t.$('pl-skip').hidden ? null : t.text('pl-skip'),
  next: JSON.parse(t.storage.data.get('next_map') || 'null') });
const click = (t, el) => el.dispatchEvent(new t.page.window.MouseEvent('click', { bubbles: true }));

test('playlist, room mode: the next unplayed map, its difficulties, Skip around, pick, a room switch', async () => {
  seedRoom([1]);
  const t = open('playlist', { token: 'tk', entries: { active_room: 'AB1' } });
  await settle(t);
  assert.deepEqual(pl(t), { name: 'Room <b>1</b>', count: '1 of 4 maps played', map: 'Art - Song 20', ver: '[Hard]', who: '👥 2/3',
    chips: ['★4.20', '★5.10*'], open: '▶ Open', skip: 'Skip ⏭', next: null });
  assert.equal(t.$('pl-who').title, '2 of 3 players have a score on this difficulty');
  assert.match(t.$('g-root').style.backgroundImage, /\/beatmaps\/20\/covers\/cover@2x\.jpg/);
  const seen = [];
  for (let i = 0; i < 4; i++) { click(t, t.$('pl-skip')); seen.push(pl(t).ver); }
  assert.deepEqual(seen, ['[Insane]', '[X]', '[Hard]', '[Insane]'], 'after the last unplayed map the first comes again');
  // The skips are the player's choice for the hub, which alone writes the next map.
  assert.deepEqual(JSON.parse(t.storage.data.get('room_next')), { room: 'AB1', skipped: [2], pick: null });
  assert.equal(t.storage.data.get('next_map'), undefined);
  assert.deepEqual(pl(t).chips, ['★4.20*', '★5.10']);
  click(t, t.$('pl-diffs').children[1]);
  assert.equal(pl(t).ver, '[Hard]');
  t.page.run("localStorage.setItem('active_room', 'CD2'); window.dispatchEvent(new StorageEvent('storage', { key: 'active_room' }))");
  await settle(t);
  assert.deepEqual([pl(t).name, pl(t).count, pl(t).ver], ['Other', '0 of 4 maps played', '[Easy]'], 'the pick and the skips went with the room');
  assert.deepEqual(t.errors, []);
  t.bus.close();
});

test('playlist: the preview of in-game editing skips and picks in its made-up room and writes no storage', async () => {
  seedRoom([1]);
  const t = open('playlist', { token: 'tk', entries: { active_room: 'AB1', room_next: JSON.stringify({ room: 'AB1', skipped: [2], pick: null }) } });
  await settle(t);
  assert.equal(pl(t).ver, '[Insane]', 'the skip saved for this room');
  const before = new Map(t.storage.data);
  t.bus.deliver('playlist', 'edit-mode', true);
  await t.clock.tick(400);
  assert.equal(pl(t).ver, '[Hard]', 'the made-up room');
  click(t, t.$('pl-skip'));
  click(t, t.$('pl-diffs').children[0]);
  await t.clock.tick(400);
  assert.deepEqual(new Map(t.storage.data), before, 'nothing written while editing');
  t.bus.close();
});

test('playlist: all done, no room, a failing service keeps what shows', async () => {
  seedRoom([1, 2, 3, 4]);
  const t = open('playlist', { token: 'tk', entries: { active_room: 'AB1' } });
  await settle(t);
  assert.deepEqual([pl(t).map, pl(t).ver, pl(t).open, pl(t).skip, pl(t).next, pl(t).chips], ['All done 🎉', '', null, null, null, []]);
  t.page.run("localStorage.setItem('active_room', 'NOPE'); window.dispatchEvent(new StorageEvent('storage', { key: 'active_room' }))");
  await settle(t);
  assert.equal(pl(t).name, 'Room <b>1</b>', 'a room the service does not know keeps what showed');
  t.bus.close();
  const none = open('playlist', { token: 'tk' });
  await settle(none);
  assert.deepEqual([pl(none).name, pl(none).map, pl(none).count, pl(none).open], ['No active room or playlist — pick one in the hub', '—', '', null]);
  none.bus.close();
});

test('playlist Open: opened, downloaded, failed, and nothing while the layout is edited', async () => {
  const cases = [['opened', 'Opened ✓', null], ['downloaded', 'Downloaded ✓', null], [null, 'Failed', 'osu! is not running']];
  for (const [result, label, err] of cases) {
    seedRoom([1]);
    const t = open('playlist', { token: 'tk', entries: { active_room: 'AB1' },
      commands: { play_map: () => { if (err) throw err; return result; } } });
    await settle(t);
    click(t, t.$('pl-open'));
    await settle(t);
    assert.deepEqual(t.bus.callsOf('play_map').map((c) => c.args), [{ beatmapId: 2, setId: 20 }]);
    assert.equal(t.text('pl-open'), label);
    if (err) assert.equal(t.text('pl-map'), "Couldn't open: " + err);
    assert.equal(t.$('pl-open').disabled, true);
    await t.clock.tick(3500);
    assert.equal(t.text('pl-open'), '▶ Open');
    assert.equal(t.$('pl-open').disabled, false);
    t.bus.close();
  }
  seedRoom([1]);
  const e = open('playlist', { token: 'tk', entries: { active_room: 'AB1' }, commands: { play_map: () => 'opened' } });
  await settle(e);
  e.bus.deliver('playlist', 'edit-mode', true);
  await flush();
  await e.clock.tick(200);
  assert.deepEqual([pl(e).count, pl(e).chips], ['5 of 12 maps played', ['★2.10 ✓', '★4.40*', '★7.43']]);
  click(e, e.$('pl-open'));
  await settle(e);
  assert.equal(e.text('pl-open'), 'Preview only');
  assert.deepEqual(e.bus.callsOf('play_map'), []);
  await e.clock.tick(1200);
  assert.equal(e.text('pl-open'), '▶ Open');
  e.bus.close();
});

test('playlist mode: not started, the middle, the end, an empty playlist', async () => {
  const cases = [
    ['not started', null, { count: '3 maps · not started', map: 'Art - Song 70', ver: '[A]', open: '▶ Next', skip: null }],
    ['on the first', '0', { count: 'Map 1 of 3 · Song 70', map: 'Art - Song 80', ver: '[B] ✓', open: '▶ Next', skip: null }],
    ['on the second', '1', { count: 'Map 2 of 3 · Song 80', map: 'Art - Song 90', ver: '[C]', open: '▶ Next', skip: '⏮ Back' }],
    ['on the last', '2', { count: 'Map 3 of 3 · Song 90', map: 'The end of the playlist 🎉', ver: '', open: null, skip: '⏮ Back' }],
  ];
  for (const [name, at, want] of cases) {
    seedRoom([1]);
    const t = open('playlist', { token: 'tk', entries: { active_room: 'AB1', active_playlist: JSON.stringify({ code: 'PLX', title: 'M' }),
      ...(at === null ? {} : { playlist_pos: at }) }, commands: { play_map: () => 'opened' } });
    await settle(t);
    const got = pl(t);
    assert.deepEqual({ count: got.count, map: got.map, ver: got.ver, open: got.open, skip: got.skip }, want, name);
    assert.equal(got.name, 'Marathon', name);
    if (at === null) {
      click(t, t.$('pl-open'));
      await settle(t);
      assert.deepEqual(t.bus.callsOf('play_map').map((c) => c.args), [{ beatmapId: 7, setId: 70 }], name);
      assert.equal(t.$('pl-open').disabled, true);
      await t.clock.tick(1200);
      await settle(t);
      assert.equal(pl(t).count, 'Map 1 of 3 · Song 70', name);
    }
    t.bus.close();
  }
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, playlists: { E: { title: 'Empty', maps: [] } } });
  const t = open('playlist', { token: 'tk', entries: { active_playlist: JSON.stringify({ code: 'E', title: 'E' }) } });
  await settle(t);
  assert.deepEqual([pl(t).map, pl(t).count, pl(t).open, pl(t).next], ['No maps in it yet', '0 maps · not started', null, null]);
  t.bus.close();
});

// ---- friend list -------------------------------------------------------------------------------------
const P = (id, name, extra = {}) => ({ id, name, avatar: '', friend: true, party: false, st: 'menu', ...extra });
const rowsOf = (t) => Array.from(t.$('pt-list').children).map((r) => (r.classList.contains('pt-msg') ? r.textContent
  : r.querySelector('.pt-n').textContent));

test('friend list: who is listed and in which order, max rows, the empty texts', async () => {
  const mine = { st: 'playing', b: 77, sc: 500 };
  const players = [P(1, 'Off', { st: 'offline' }), P(2, 'Menu b'), P(3, 'Menu a'), P(4, 'Away', { aw: 4 }),
    P(5, 'Other map', { st: 'playing', b: 12, sc: 9 }), P(6, 'Same map', { st: 'playing', b: 77, sc: 100 }),
    P(7, 'Room guy', { friend: false }), P(8, 'Group', { friend: false, party: true })];
  const cases = [
    ['defaults', {}, ['Same map', 'Other map', 'Group', 'Menu a', 'Menu b', 'Room guy', 'Away', 'Off']],
    ['a pinned offline player, offline off', { offline: false, pins: [1] }, ['Off', 'Same map', 'Other map', 'Group', 'Menu a', 'Menu b', 'Room guy', 'Away']],
    ['friends only', { parties: false, rooms: false }, ['Same map', 'Other map', 'Menu a', 'Menu b', 'Away', 'Off']],
    ['max 2', { max: 2 }, ['Same map', 'Other map']],
    ['max 0', { max: 0 }, ['Same map', 'Other map', 'Group', 'Menu a', 'Menu b', 'Room guy', 'Away', 'Off']],
    ['max words', { max: 'x' }, ['Same map', 'Other map', 'Group', 'Menu a', 'Menu b', 'Room guy', 'Away', 'Off']],
  ];
  for (const [name, opts, want] of cases) {
    const t = open('party', { opts });
    await flush();
    t.bus.deliver('party', 'party', { status: 'live', me: 99, mine, players });
    await flush();
    assert.deepEqual(rowsOf(t), want, name);
    t.bus.close();
  }
  const many = Array.from({ length: 30 }, (_, i) => P(100 + i, 'N' + String(i).padStart(2, '0')));
  const t = open('party', { opts: { max: 50 } });
  await flush();
  assert.deepEqual(rowsOf(t), ['Offline: reconnecting to the server…']);
  t.bus.deliver('party', 'party', { status: 'live', me: 99, mine: null, players: many });
  await flush();
  assert.equal(rowsOf(t).length, 20);
  for (const [payload, text] of [[{ status: 'signed-out', players: [] }, 'Sign in in the hub to see your friends here.'],
    [{ status: 'connecting', players: [] }, 'Connecting…'], [{ status: 'live', players: [] }, 'Add friends or join a room to see them here.'],
    [{ status: 'live', players: [P(1, 'x', { friend: false })] }, 'Nobody online right now.']]) {
    const u = open('party', { opts: { rooms: false } });
    await flush();
    u.bus.deliver('party', 'party', payload);
    await flush();
    assert.deepEqual(rowsOf(u), [text], payload.status);
    u.bus.close();
  }
  t.bus.close();
});

test('friend list: rows rebuilt only on a new signature, numbers glide, ranks and gaps, quiet look', async () => {
  const t = open('party', { opts: { compact: false } });
  await flush();
  const frame = (sc1, sc2, mineSc) => ({ status: 'live', me: 99, mine: { st: 'playing', b: 77, sc: mineSc },
    players: [P(1, 'Ana', { st: 'playing', b: 77, sc: sc1, cb: 1200, ac: 98.456, md: 'HD,DT', ti: 'Song', v: 'Hard', pr: 0.5 }),
      P(2, 'Ben', { st: 'playing', b: 77, sc: sc2, cb: 10, ac: 90, pr: 0.25, avatar: 'javascript:alert(1)' })] });
  t.bus.deliver('party', 'party', frame(1000, 200, 500));
  await flush();
  await t.clock.tick(20);
  const row = (i) => t.$('pt-list').children[i];
  const f = (i, k) => row(i).querySelector('[data-f="' + k + '"]').textContent;
  assert.deepEqual([f(0, 'sc'), f(0, 'cb'), f(0, 'map'), f(0, 'md'), f(0, 'ac'), f(0, 'rk'), f(0, 'gap')],
    ['1,000', '1,200x', 'Song [Hard]', '+HDDT', '98.46%', '#1', '+500']);
  assert.deepEqual([f(1, 'rk'), f(1, 'gap')], ['#3', '-300']);
  assert.equal(row(1).querySelector('.pt-av').getAttribute('src'), 'http://127.0.0.1:1/avatars/2');
  const first = row(0);
  const mo = new t.page.window.MutationObserver(() => {});
  mo.observe(t.$('pt-list'), { childList: true });
  t.bus.deliver('party', 'party', frame(3000, 200, 500));
  await flush();
  await t.clock.tick(16);
  const mid = Number(f(0, 'sc').replace(/,/g, ''));
  assert.ok(mid > 1000 && mid < 3000, 'the score glides: ' + mid);
  assert.equal(row(0), first, 'same signature: the rows stay');
  assert.deepEqual(mo.takeRecords(), []);
  await t.clock.tick(2000);
  assert.equal(f(0, 'sc'), '3,000');
  // Nothing moves: no frames asked any more.
  const pending = [...t.clock.timers.values()].filter((x) => x.gap === 16).length;
  assert.equal(pending, 0);
  t.bus.deliver('party', 'party', { status: 'live', me: 99, mine: null, players: [P(1, 'Ana', { st: 'offline' }), P(2, 'Ben', { aw: 9 })] });
  await flush();
  assert.equal(t.$('g-root').classList.contains('pt-quiet'), true);
  t.bus.deliver('party', 'party', { status: 'live', me: 99, mine: null, players: [P(1, 'Ana')] });
  await flush();
  assert.equal(t.$('g-root').classList.contains('pt-quiet'), false);
  t.bus.close();
});

test('friend list looks: compact list has no pins or second line; hover expands; a pin click saves', async () => {
  const players = [P(1, 'Ana', { st: 'playing', b: 5, sc: 10, ti: 'T' }), P(2, 'Ben', { aw: 3 }), P(3, 'Cy')];
  const pills = open('party', { opts: { full: false } });
  await flush();
  pills.bus.deliver('party', 'party', { status: 'live', players });
  await flush();
  pills.$('g-root').dispatchEvent(new pills.page.window.MouseEvent('mouseenter'));
  await pills.clock.tick(20);
  assert.equal(pills.$('pt-list').querySelectorAll('.pt-pin, .pt-l2').length, 0);
  assert.deepEqual(Array.from(pills.$('pt-list').children).map((r) => r.textContent), ['Ana▶ 10', 'Cy', 'Benaway 3m']);
  pills.bus.close();
  const t = open('party');
  await flush();
  t.bus.deliver('party', 'party', { status: 'live', players });
  await flush();
  assert.equal(t.$('pt-list').querySelectorAll('.pt-l2').length, 0);
  t.$('g-root').dispatchEvent(new t.page.window.MouseEvent('mouseenter'));
  assert.equal(t.$('pt-list').querySelectorAll('.pt-l2').length, 3);
  assert.deepEqual(Array.from(t.$('pt-list').querySelectorAll('.pt-s')).map((s) => s.textContent), ['playing', 'in menus', 'away · 3 min']);
  click(t, t.$('pt-list').querySelector('[data-pin="3"]'));
  assert.deepEqual(JSON.parse(t.storage.data.get('opts_party')).pins, [3]);
  assert.deepEqual(rowsOf(t), ['Cy', 'Ana', 'Ben']);
  assert.equal(t.$('pt-list').firstElementChild.classList.contains('pinned'), true);
  assert.equal(t.$('pt-list').querySelector('[data-pin="3"]').title, 'Unpin');
  t.bus.close();
});

// ---- layout elements ---------------------------------------------------------------------------------
test('elements: one value each from the frame, "—" for what is not a number', async () => {
  const hits = (h300, h100, h50, miss, grade) => ({ gameplay: { hits: { 300: h300, 100: h100, 50: h50, 0: miss, grade: { current: grade } } } });
  const cases = [
    // [label, frame, element id, text, colour]
    ['grade', playingFrame(40, hits(950, 40, 10, 0, '')), 'el-v', 'S', 'rgb(255, 209, 92)'],
    ['grade', playingFrame(40, hits(950, 40, 10, 1, '')), 'el-v', 'A', 'rgb(136, 218, 32)'],
    ['grade', playingFrame(40, hits(0, 0, 0, 0, '')), 'el-v', '—', ''],
    ['grade', playingFrame(40, hits(10, 10, 0, 0, 'SH')), 'el-v', 'S', 'rgb(223, 227, 234)'],
    ['grade', playingFrame(40, hits(10, 10, 0, 0, 'X')), 'el-v', 'SS', 'rgb(255, 209, 92)'],
    ['stars', mainFrame({ menu: { bm: { stats: { fullSR: 0, SR: 5.21 } } } }), 'el-sr', '★ 5.21', null],
    ['stars', mainFrame({ menu: { bm: { stats: { fullSR: 0, SR: 0 } } } }), 'el-sr', '★ —', ''],
    ['hiterr', playingFrame(40, { gameplay: { hits: { hitErrorArray: [-0.03] } } }), 'el-v', '-0.0 ms', null],
    ['pp', playingFrame(40, { gameplay: { pp: { current: 1234.4 } } }), 'el-v', '1,234', null],
    ['pp', playingFrame(40, { gameplay: { pp: { current: 'x' } } }), 'el-v', '—', null],
    ['acc', playingFrame(40, { gameplay: { accuracy: 97.456 } }), 'el-v', '97.46%', null],
    ['combo', playingFrame(40, { gameplay: { combo: { current: 1200, max: 1500 } } }), 'el-max', ' / 1,500x', null],
    ['mapstats', mainFrame({ menu: { bm: { stats: { AR: 9.6, CS: 4.0 } } } }), 'el-cs', '4', null],
  ];
  for (const [label, f, id, want, colour] of cases) {
    const t = open(label);
    await flush();
    t.frame(f);
    await flush();
    assert.equal(t.text(id), want, label + ' ' + want);
    if (colour !== null) assert.equal(t.$(id).style.color, colour, label + ' colour');
    t.bus.close();
  }
  const h = open('hiterr');
  await flush();
  h.frame(playingFrame(40, { gameplay: { hits: { hitErrorArray: [-0.03] } } }));
  await flush();
  assert.equal(h.text('el-cap'), 'hit error');
  h.frame(playingFrame(40, { gameplay: { hits: { hitErrorArray: [-3] } } }));
  await flush();
  assert.equal(h.text('el-cap'), 'early');
  h.bus.close();
});

test('elements: mod badges, the if-FC row only while playing, the map card', async () => {
  const m = open('mods');
  await flush();
  const badges = () => Array.from(m.$('el-mods').querySelectorAll('.md')).map((b) => b.textContent);
  // As tosu sends them: osu!stable writes ScoreV2 as "v2", which a two-letter split reads as "V2".
  for (const [list, want, txt] of [[['HD', 'DT'], ['HD', 'DT'], 'HDDT'], [[], [], 'No mods'], [['SV2', 'HD'], ['HD', 'SV2'], 'HDSV2'],
    [['HD', 'TD'], ['TD', 'HD'], 'TDHD'], [['NC', 'HD'], ['HD', 'NC'], 'HDNC']]) {
    m.frame(mainFrame({ menu: { mods: mods(list) } }));
    await flush();
    assert.deepEqual(badges(), want, list.join());
    assert.equal(m.text('el-mods'), txt, list.join());
  }
  m.bus.close();
  const p = open('mappp');
  await flush();
  p.frame(mainFrame());
  await flush();
  assert.equal(p.$('el-rfc').classList.contains('el-off'), true);
  p.frame(playingFrame(40));
  await flush();
  assert.equal(p.$('el-rfc').classList.contains('el-off'), false);
  assert.equal(p.text('el-fc'), '301pp');
  p.bus.close();
  const c = open('mapinfo');
  await flush();
  c.frame(mainFrame({ menu: { bm: { set: 42, stats: { AR: 9.6, CS: 4.2, OD: 9.1, HP: 5.5 } } } }));
  await flush();
  assert.match(c.$('el-cover').style.backgroundImage, /\/beatmaps\/42\/covers\/cover\.jpg/);
  assert.equal(c.text('el-stats'), 'AR 9.6 · CS 4.2 · OD 9.1 · HP 5.5');
  assert.equal(c.$('el-cover').parentElement, c.$('g-root').querySelector('.el-body'));
  assert.equal(c.page.document.querySelector('[data-ord="body"]').style.order !== '', true, 'the body block takes part in the order');
  c.bus.close();
});

test('the pages list the layout elements as the native table does, each with a definition', async () => {
  const { readFileSync } = await import('node:fs');
  const header = readFileSync(new URL('../../../src/overlay/layout.h', import.meta.url), 'utf8');
  const native = [.../LAYOUT_ELEMENTS\{([^}]*)\}/.exec(header)[1].matchAll(/"([a-z]+)"/g)].map((m) => m[1]);
  const t = open('pp');
  await flush();
  assert.deepEqual(t.page.json('ELEMENT_LABELS'), native);
  t.bus.close();
  for (const label of native) {
    const e = open(label);
    await flush();
    assert.ok(e.$('g-root').querySelector('.el-body'), label);
    assert.deepEqual(e.errors, [], label);
    e.bus.close();
  }
});
