// The small overlays of the gadget page: frame and push sequences and the texts they give, the
// service replies they read, and what the layout editor's preview leaves behind (nothing).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { openOverlay, slim, mainFrame } from './open.mjs';
import { playingFrame } from '../../fixtures/tosu/frames.mjs';

let svc;
before(async () => { svc = await startService(); });
after(async () => { await svc.close(); });

function open(label, { token = null, opts = null, entries = {} } = {}) {
  const bus = createBus({ serviceUrl: svc.url, commands: { set_hit_regions: () => null } });
  const clock = new FakeClock();
  const e = { ...entries };
  if (token) e.token = token;
  if (opts) e['opts_' + label] = JSON.stringify(opts);
  const errors = [];
  const page = openOverlay({ bus, file: 'gadget.html', label, storage: new SharedStorage(e), clock, errors,
    before(win) { const t0 = clock.now; win.performance.now = () => clock.now - t0; } });
  const $ = (id) => page.document.getElementById(id);
  return { bus, clock, page, $, errors, frame: (f) => bus.deliver(label, 'tosu-frame', slim(page, f)),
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
