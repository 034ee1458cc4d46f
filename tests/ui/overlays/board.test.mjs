// The leaderboards: the service's map boards, duels, lobbies and runs, drawn for song select and
// for the play; the pill's service states; what other players' texts can and cannot do.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { openOverlay, slim, mainFrame } from './open.mjs';
import { playingFrame } from '../../fixtures/tosu/frames.mjs';

const MAP = 2116202;
let svc;
before(async () => { svc = await startService(); });
after(async () => { await svc.close(); });

const score = (user_id, username, total_score, extra = {}) => ({ rank: 0, user_id, username, avatar_url: '', total_score,
  accuracy: 97.5, combo: 100, mods: '', ...extra });
const room = (code, title, scores) => ({ code, title, scores: scores.map((s, i) => ({ ...s, rank: i + 1 })) });

function open(label, { token = 'tk', entries = {}, storage = null, path = null, html = null, env = { h: 0 }, morph = null, clock = null } = {}) {
  const bus = createBus({ serviceUrl: svc.url, commands: { set_hit_regions: () => null, overlay_env: () => env } });
  const st = storage || new SharedStorage({ ...(token ? { token } : {}), ...entries });
  const c = clock || new FakeClock();
  const errors = [];
  const page = openOverlay({ bus, file: 'board.html', label, storage: st, clock: c, errors, query: path || '',
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: svc.url, AVATAR_URL: svc.url + '/avatars', COVER_URL: svc.url + '/covers' },
    before(win) {
      if (html) win.document.documentElement.className = html;
      if (morph) win.Morph = morph;
    } });
  const $ = (id) => page.document.getElementById(id);
  const list = (id = 'b-play') => Array.from($(id).children).map((e) => (e.classList.contains('lz-gap') ? 'gap'
    : e.classList.contains('lz') ? e.querySelector('.rk').textContent + ' ' + e.querySelector('.n').firstChild.textContent : e.textContent));
  return { bus, clock: c, page, $, list, errors, storage: st, frame: (f) => bus.deliver(label, 'tosu-frame', slim(page, f)) };
}
const settle = async (ms = 60) => { for (let i = 0; i < 6; i++) { await new Promise((r) => setTimeout(r, ms / 6)); await flush(); } };
// The live row's score is the standardised estimate of the frame's hits and combo (osu!lazer's
// own number may be its classic score): every live frame here has the same hits, so the rows are
// placed around that one estimate. scaled(s, at) puts a room score s where it stood against a live
// score `at`.
const liveAt = () => playingFrame(30, { client: 'lazer', gameplay: { score: 12345 } });
const LIVE = (() => {
  const p = openWindow({ bus: createBus(), scripts: ['config.js', 'mods.js', 'shared.js', 'guard.js', 'std-score.js'] });
  const v = p.run('StdScore.live(new StdScore.Est(), Tosu.slim(' + JSON.stringify(liveAt()) + '))');
  p.close();
  return v;
})();
const scaled = (s, at) => Math.round(s * LIVE / at);

test('song select: rooms, the active room rule, row counts and the empty texts', async () => {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { [MAP]: [
    room('OSU-AB12', 'Friday', [score(1, 'Ana', 900), score(5, 'Lumen', 800)]),
    room('OSU-CD34', 'Empty', []),
  ] } });
  const cases = [
    ['an active room without this map shows every room', { active_room: 'OSU-ZZZZ' },
      ['Friday', '#1 Ana', '#2 Lumen', 'Empty', 'No scores yet — be the first!']],
    ['an active room with the map shows only it', { active_room: 'OSU-AB12' }, ['Friday', '#1 Ana', '#2 Lumen']],
    ['rows 1', { opts_board: JSON.stringify({ rows: 1 }), active_room: 'OSU-AB12' }, ['Friday', '#1 Ana']],
  ];
  for (const [name, entries, want] of cases) {
    const t = open('board', { entries });
    await flush();
    t.frame(mainFrame());
    await settle();
    assert.deepEqual(t.list('b-body').map((x) => x.replace(/OSU-.*$/, '').trim()), want, name);
    assert.equal(t.$('conn').textContent, '● synced');
    if (name !== 'rows 1') assert.equal(t.$('b-body').querySelector('.lz.you .n').firstChild.textContent, 'Lumen');
    t.bus.close();
  }
  const out = open('board', { token: null });
  await flush();
  out.frame(mainFrame());
  await settle();
  assert.deepEqual(out.list('b-body'), ['Sign in to see your rooms here.']);
  assert.equal(out.$('b-login').hidden, false);
  out.bus.close();
  svc.seed({ boards: {} });
  const none = open('board');
  await flush();
  none.frame(mainFrame());
  await settle();
  assert.deepEqual(none.list('b-body'), ["This map isn't in any of your rooms."]);
  assert.match(none.$('b-cover').style.backgroundImage, new RegExp('/covers/beatmaps/1011011/covers/cover@2x\\.jpg'));
  assert.equal(none.$('b-title').textContent, 'Velvet Quarry - Orbit of Glass');
  assert.equal(none.$('b-diff').textContent, '[Expert]  ★6.12');
  none.bus.close();
});

test('in play: the rows picked around the player, with gap markers', async () => {
  const twenty = (at) => Array.from({ length: 20 }, (_, i) => score(100 + i, 'P' + (i + 1), scaled(2000 - i * 100, at)));
  const cases = [
    ['first of six', [room('A', 'A', twenty(5000).slice(0, 5))], liveAt(), null, ['#1 Lumen', '#2 P1', '#3 P2', '#4 P3', '#5 P4']],
    ['ninth of twenty, 5 rows', [room('A', 'A', twenty(1250))], liveAt(), null, ['#1 P1', '#2 P2', '#3 P3', 'gap', '#8 P8', '#9 Lumen']],
    ['rows 3, last of twenty-one', [room('A', 'A', twenty(1))], liveAt(), JSON.stringify({ rows: 3 }), ['#1 P1', '#2 P2', 'gap', '#21 Lumen']],
    ['the player own score is the best row', [room('A', 'A', [score(1, 'Ana', scaled(900, 850)), score(5, 'Lumen', scaled(800, 850))])], liveAt(), null,
      ['#1 Ana', '#2 Lumen', '#3 Lumen · best']],
  ];
  for (const [name, rooms, f, opts, want] of cases) {
    svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { [MAP]: rooms } });
    const t = open('boardplay', { entries: opts ? { opts_boardplay: opts } : {} });
    await flush();
    t.frame(mainFrame());
    await settle();
    t.frame(f);
    await t.clock.tick(300);
    t.frame(f);
    await flush();
    assert.deepEqual(t.list(), want, name);
    assert.equal(t.page.document.querySelector('.board-w').classList.contains('playing'), true);
    t.bus.close();
  }
});

test('without a room the local best is the rival; keys stay unique for the same player twice', async () => {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: {} });
  const t = open('boardplay', { entries: { ['pb_' + MAP]: JSON.stringify({ score: 700000, acc: 98, pp: 200, mods: 'HDDT', at: 1 }) } });
  await flush();
  t.frame(mainFrame());
  await settle();
  t.frame(liveAt());
  await flush();
  assert.deepEqual(t.list(), ['#1 Lumen · best', '#2 Lumen']);
  t.bus.close();

  const keys = [];
  const morph = { list(box, items) { keys.push(Array.from(items, (i) => String(i.key))); box.innerHTML = items.map((i) => i.html).join(''); } };
  svc.seed({ boards: { [MAP]: [room('A', 'A', [score(7, 'a', 900), score(7, 'a', 800)])] } });
  const k = open('boardplay', { morph });
  await flush();
  k.frame(mainFrame());
  await settle();
  k.frame(liveAt());
  await flush();
  assert.deepEqual(keys.at(-1), ['7|a', '7|a+', 'you']);
  k.bus.close();
});

test('duels and lobbies on this map take the play list over; on another map the room race stays', async () => {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { [MAP]: [room('A', 'A', [score(1, 'Ana', scaled(900, 500))])] } });
  const t = open('boardplay');
  await flush();
  t.frame(mainFrame());
  await settle();
  t.frame(playingFrame(30, { client: 'lazer', gameplay: { score: 500, pp: { current: 150.4 } } }));
  await t.clock.tick(300);
  const duel = (mapId, extra = {}) => ({ status: 'live', mode: '2v2', map_id: mapId, mods: [], scoring: 'pp', relax: false, ranked: false,
    ranked_hp: null, players: [
      { id: 5, name: 'Lumen', team: 1, me: true, best: 100, best_acc: 97, live: null },
      { id: 6, name: 'Mate', team: 1, mate: true, best: 50, best_acc: 95, live: { score: 0, acc: 96, combo: 10, pp: 80 } },
      { id: 7, name: 'Foe', team: 2, best: 300, best_acc: 99, live: null },
      { id: 8, name: 'Foe2', team: 2, best: 20, best_acc: 90, live: null }], ...extra });
  t.bus.broadcast('duel-state', duel(999));
  await flush();
  assert.deepEqual(t.list(), ['#1 Ana', '#2 Lumen'], 'a duel on another map');
  t.bus.broadcast('duel-state', duel(MAP));
  await flush();
  const head = t.$('b-play').querySelector('.b-head');
  assert.match(head.textContent, /^⚔ 2v2 duel · pp wins/);
  // Your team: max(100, 150.4) + max(50, 80) = 230.4; them: 320; cap = 1.1 x 320.
  const widths = Array.from(head.querySelectorAll('.tbar i')).map((i) => parseFloat(i.style.width));
  assert.deepEqual(widths, [Number((230.4 / 352 * 100).toFixed(1)), Number((320 / 352 * 100).toFixed(1))]);
  assert.deepEqual(t.list().slice(1), ['#1 Foe · best', '#2 Lumen', '#3 You · best', '#4 Mate · team · live', '#5 Mate · team · best']);
  t.bus.broadcast('duel-state', duel(MAP, { ranked: true, mode: '1v1', ranked_hp: { round: 3, mine: 1250000, theirs: 800000 } }));
  await flush();
  assert.match(t.$('b-play').querySelector('.b-head span').textContent, /^🏅 Ranked 1v1 · pp wins · R3 · 1\.25M vs 800k HP$/);
  t.bus.broadcast('duel-state', null);
  t.bus.broadcast('lobby-state', { map_id: MAP, scoring: 'score', relax: true, players: [
    { id: 5, name: 'Lumen', me: true, best: 400, live: null }, { id: 9, name: 'Lo', best: 0, live: { score: scaled(600, 500), acc: 90, combo: 5 } },
    { id: 10, name: 'Bo', best: 300, best_acc: 91, live: null }] });
  await flush();
  assert.equal(t.$('b-play').querySelector('.b-head').textContent, '🏁 Relax lobby · 3 players · 1 playing');
  assert.deepEqual(t.list().slice(1), ['#1 Lo · live', '#2 Lumen', '#3 You · best', '#4 Bo']);
  t.bus.close();
});

test('a speedrun on: the run head and its plays', async () => {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: {} });
  const run = { status: 'running', category: { kind: 'target', target_pp: 1000 }, weighted: 412.6, live: 430.2, liveBid: MAP,
    plays: [{ bid: MAP, pp: 120.4, title: 'Velvet Quarry - Orbit of Glass [Expert]', acc: 97, mods: 'HDDT', score: 0 },
      { bid: 1, pp: 300, title: 'X - Other [Hard]', acc: 99, mods: '' }, { bid: 2, pp: 10, title: '', acc: 90 }] };
  const m = open('board');
  await flush();
  m.frame(mainFrame());
  await settle();
  m.bus.broadcast('run-state', run);
  await flush();
  assert.deepEqual(m.list('b-body'), ['⏱ Speedrun · 430pp / 1000', '#1 Other [Hard]', '#2 Orbit of Glass [Expert]', '#3 a map']);
  assert.ok(m.$('b-body').querySelectorAll('.lz')[1].classList.contains('you'));
  m.bus.close();
  const p = open('boardplay');
  await flush();
  p.frame(mainFrame());
  await settle();
  p.bus.broadcast('run-state', run);
  p.frame(liveAt());
  await p.clock.tick(300);
  p.frame(liveAt());
  await flush();
  assert.deepEqual(p.list(), ['⏱ Speedrun · 430pp / 1000', '#1 Lumen', '#2 Run best · 120pp']);
  p.bus.close();
});

test('service replies: signed out, offline, slow (one refresh at a time)', async () => {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { [MAP]: [room('A', 'A', [score(1, 'Ana', 900)])] } });
  const cases = [
    [{ status: 401, body: '{"error":"logged out"}' }, 'signed out'],
    [{ status: 500, body: '{"error":"boom"}' }, 'offline'],
  ];
  for (const [reply, pill] of cases) {
    svc.reply('GET /api/app/map/' + MAP, [reply]);
    const t = open('board');
    await flush();
    t.frame(mainFrame());
    await settle();
    assert.equal(t.$('conn').textContent, pill);
    t.bus.close();
  }
  svc.scripts.clear();
  const before = svc.requests('GET /api/app/map/' + MAP).length;
  svc.reply('GET /api/app/map/' + MAP, [{ status: 200, body: JSON.stringify({ beatmap_id: MAP, me: 5, rooms: [] }), delay: 150 }]);
  const t = open('board');
  await flush();
  t.frame(mainFrame());
  await flush();
  for (let i = 0; i < 3; i++) { t.page.window.dispatchEvent(new t.page.window.Event('focus')); await flush(); }
  assert.deepEqual(t.list('b-body'), ['Loading…']);
  await settle(300);
  assert.equal(svc.requests('GET /api/app/map/' + MAP).length - before, 1, 'one request while one is under way');
  assert.deepEqual(t.list('b-body'), ["This map isn't in any of your rooms."]);
  t.bus.close();
});

test('the end-of-play reload runs once per 10 s over both windows', async () => {
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { [MAP]: [] } });
  const storage = new SharedStorage({ token: 'tk' });
  const clock = new FakeClock();
  const a = open('board', { storage, clock });
  const b = open('boardplay', { storage, clock });
  await flush();
  for (const w of [a, b]) w.frame(mainFrame());
  await settle();
  const asked = () => svc.requests('GET /api/app/map/' + MAP).length;
  const n0 = asked();
  for (const w of [a, b]) { w.frame(liveAt()); await flush(); w.frame(mainFrame()); await flush(); }
  await clock.tick(2600);
  await settle();
  assert.equal(asked() - n0, 1, 'one reload for both windows');
  await clock.tick(5000);
  for (const w of [a, b]) { w.frame(liveAt()); await flush(); w.frame(mainFrame()); await flush(); }
  await clock.tick(2600);
  await settle();
  assert.equal(asked() - n0, 1, 'not again within 10 s');
  a.bus.close();
  b.bus.close();
});

test('lazer look size from the game height; OBS pages never collapse', async () => {
  for (const [h, want] of [[1440, '1'], [400, '0.4'], [2160, '1.5']]) {
    const t = open('board', { env: { h } });
    await flush();
    assert.equal(t.page.document.body.style.getPropertyValue('--lz-s'), want, 'h ' + h);
    t.bus.close();
  }
  const ui = { board_ui: JSON.stringify({ collapsed: true, expanded: false }) };
  const own = open('board', { entries: ui });
  await flush();
  assert.equal(own.page.document.querySelector('.board-w').classList.contains('collapsed'), true);
  assert.equal(own.$('b-collapse').textContent, '▸');
  assert.equal(own.$('b-more').hidden, true);
  own.$('b-collapse').dispatchEvent(new own.page.window.MouseEvent('click', { bubbles: true }));
  await flush();
  assert.equal(own.storage.data.get('board_ui'), JSON.stringify({ collapsed: false, expanded: false }));
  own.bus.close();
  const obs = open('board', { entries: ui, html: 'stream', path: '?k=abc&w=board' });
  await flush();
  assert.equal(obs.page.document.querySelector('.board-w').classList.contains('collapsed'), false);
  obs.bus.close();
});

test('other players\' texts stay text: names, titles, codes, mods, avatars and ids', async () => {
  const evil = '<img src=x onerror="window.__hit=1">\'"&';
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { [MAP]: [{ code: 'OSU-"><b>', title: evil, scores: [
    score(1, evil, 900, { mods: 'HD,<b>x</b>,D"T,CL,V2', avatar_url: 'javascript:alert(1)' }),
    score('1) url(http://evil', 'idless', 800, { avatar_url: '' }),
    score(9, 'pic', 700, { avatar_url: 'https://a.example/9.png' }),
  ] }] } });
  const t = open('board');
  await flush();
  t.frame(mainFrame());
  await settle();
  const body = t.$('b-body');
  assert.equal(body.querySelector('.b-room span').textContent, evil);
  const rows = body.querySelectorAll('.lz');
  assert.equal(rows[0].querySelector('.n').firstChild.textContent, evil);
  assert.deepEqual(Array.from(rows[0].querySelectorAll('.md')).map((m) => [m.textContent, m.className]),
    [['HD', 'md md-HD'], ['<B>X</B>', 'md'], ['D"T', 'md'], ['V2', 'md md-V2']]);
  assert.equal(rows[0].querySelector('img').getAttribute('src'), svc.url + '/avatars/1', 'a script address is not a picture');
  assert.equal(rows[1].querySelector('img'), null, 'an id that is not a number gives the letter');
  assert.equal(rows[1].querySelector('.av').textContent, 'I');
  assert.equal(rows[2].querySelector('img').getAttribute('src'), 'https://a.example/9.png');
  assert.equal(body.querySelector('[data-copy]').getAttribute('data-copy'), 'OSU-"><b>');
  assert.equal(t.page.document.querySelectorAll('#b-body b').length, 0);
  assert.equal(t.page.run('window.__hit'), undefined);
  assert.deepEqual(t.errors, []);
  t.bus.close();
});

test('the preview shows the sample room and leaves nothing behind', async () => {
  const t = open('boardplay', { token: null });
  await flush();
  t.bus.deliver('boardplay', 'edit-mode', true);
  t.bus.deliver('boardplay', 'preview-state', 'play');
  await t.clock.tick(400);
  assert.equal(t.$('conn').textContent, '● preview');
  assert.ok(t.list().some((x) => x.includes('Tallow · best')));
  assert.equal(svc.requests().filter((r) => r.path.startsWith('/api/app/map/' + 3141592)).length, 0, 'nothing asked of the service');
  t.bus.deliver('boardplay', 'edit-mode', false);
  await t.clock.tick(50);
  assert.ok(!t.list().some((x) => x.includes('Tallow')));
  t.bus.close();
});
