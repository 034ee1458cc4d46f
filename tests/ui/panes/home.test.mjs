// Home against a service double and doubles of the modules other parts of the hub bring.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hub, recorder, SharedStorage, FakeClock, flush } from './harness.mjs';

const NOW = 1_700_000_000_000;
const MIN = 60000;
const me = { id: 1, username: 'Lumen', avatar_url: 'https://a.test/1.png' };

function data() {
  return {
    'GET /api/me': { user: me },
    'GET /api/recordings': { items: [{ id: 501, title: 'mine A' }, { id: 502, title: 'mine B' }, { id: 503, title: 'mine C' }] },
    'GET /api/activity': {
      following: 4,
      items: [
        { kind: 'live', at: NOW, user: { id: 20, username: 'Followed' }, live: { map: 'F map', watchers: 2 } },
        { kind: 'rec', at: NOW - 5 * MIN, user: { id: 21, username: 'Shared' }, ref: { kind: 'rec', id: 501, map: 'Mine' } },
        { kind: 'replay', at: NOW - 9 * MIN, user: { id: 22, username: 'Other' }, ref: { kind: 'replay', id: 77, key: 'a b/c', map: 'Theirs' } },
      ],
    },
    'GET /api/watch/players': {
      players: [
        { id: 20, username: 'Followed', playing: true, watchers: 9, map: 'F map' },
        { id: 1, username: 'Lumen', playing: true, self: true },
        { id: 30, username: 'Idle', playing: false },
        { id: 31, username: 'Popular', playing: true, watchers: 40, map: 'P map' },
      ],
    },
    'GET /api/friends': {
      friends: [
        { id: 40, username: 'GoneLong', presence: { status: 'offline', last_seen: NOW - 3 * 24 * 60 * MIN } },
        { id: 41, username: 'Nobody', presence: null },
        { id: 42, username: 'Dnd', presence: { status: 'dnd', last_seen: NOW - MIN } },
        { id: 43, username: 'Player', presence: { status: 'online', state: 2, map: 'Big Black' } },
        { id: 44, username: 'GoneSoon', presence: { status: 'offline', last_seen: NOW - 90 * MIN } },
        { id: 45, username: 'Brb', presence: { status: 'brb', last_seen: NOW - 2 * MIN } },
        { id: 46, username: 'On', presence: { status: 'online' } },
      ],
    },
  };
}

function doubles(rec) {
  return (win) => {
    win.ReplayCards = { rec: (it) => '<article class="rc" data-rpl-watch="' + it.id + '">' + it.title + '</article>' };
    win.__deepLink = { open: rec.make('deepLink') };
    win.__spectate = { player: rec.make('player') };
    win.__spectateReplay = { openRec: rec.make('openRec') };
    win.ChannelPage = { show: rec.make('channel') };
    win.__presence = { get: () => ({ status: 'brb', vis: 'friends' }), subscribe: rec.make('subscribe') };
  };
}

async function signedInHome(extra = {}) {
  const rec = recorder();
  const h = hub({
    scripts: ['activity-feed.js', 'home.js'], routes: { ...data(), ...extra },
    storage: new SharedStorage({ token: 'tk' }), clock: new FakeClock(NOW), before: doubles(rec),
  });
  await h.clock.tick(10);
  return { ...h, rec };
}

test('signed out: the heading reads Home, the blocks hide, the run card still shows', async () => {
  const h = hub({
    scripts: ['activity-feed.js', 'home.js'], routes: data(), clock: new FakeClock(NOW),
    before: (win) => {
      win.Run = {
        state: { status: 'running', category: { kind: 'target', target_pp: 1000, mode: 'taiko', variant: 'rx' }, plays: [{}], playMs: 61000 },
        live: () => 123.456, weighted: () => 100,
      };
    },
  });
  await h.clock.tick(600);
  assert.equal(h.$('#home-hello').textContent, 'Home');
  for (const id of ['hm-grid', 'hm-live', 'hm-act', 'hm-list', 'hm-av', 'hm-st']) assert.equal(h.$('#' + id).hidden, true, id);
  const run = h.$('#hm-run');
  assert.equal(run.hidden, false);
  assert.match(run.textContent, /^Your run · 1kPP%❚❚ Paused/, 'no rules or mode');
  assert.match(run.textContent, /123\.46pp \/ 1000/);
  assert.equal(run.querySelector('.hm-run-time').className, 'hm-run-time rs-t-paused');
  assert.equal(run.querySelector('.hm-run-time').textContent, '1:01.00');
  assert.equal(h.svc.log.length, 0, 'nothing asked of the service');
  h.bus.close();
});

test('signed in: you, live row, replays, following and friends', async () => {
  const h = await signedInHome();
  assert.equal(h.$('#home-hello').textContent, 'Welcome back, Lumen');
  assert.equal(h.$('#hub-av').getAttribute('src'), me.avatar_url);
  assert.equal(h.$('#hm-st').hidden, false);
  assert.match(h.$('#hm-st').textContent, /Be right back\s*Friends see it/);

  const live = [...h.$('#hm-live-row').querySelectorAll('[data-player]')].map((c) => c.getAttribute('data-player'));
  assert.deepEqual(live, ['20', '31'], 'followed first, listed once; not me, not idle players');
  assert.equal(h.$('#hm-live-n').textContent, '2');

  assert.equal(h.$('#hm-replays').querySelectorAll('.rc').length, 3);
  const feed = [...h.$('#hm-activity').querySelectorAll('[data-chw]')].map((c) => c.getAttribute('data-id'));
  assert.deepEqual(feed, ['77'], 'neither the live item nor the replay already shown');
  assert.equal(h.$('#hm-act').hidden, false);

  const friends = [...h.$('#hm-friends').querySelectorAll('.hf')].map((b) => [b.querySelector('b').textContent, b.className.replace('hf ', ''), b.querySelector('.hf-line').textContent]);
  assert.deepEqual(friends, [
    ['Player', 'play', 'Playing Big Black'],
    ['On', 'on', 'Online'],
    ['Dnd', 'dnd', 'Do not disturb'],
    ['Brb', 'brb', 'Away'],
    ['GoneSoon', 'off', 'Last seen 2h ago'],
    ['GoneLong', 'off', 'Last seen 3d ago'],
    ['Nobody', 'off', 'Offline'],
  ]);
  assert.equal(h.$('#hm-friends-n').textContent, '4 online');
  const asked = h.svc.of('GET /api/watch/players')[0].query;
  assert.deepEqual([asked.get('sort'), asked.get('limit'), asked.get('live')], ['watchers', '12', '1']);
  h.bus.close();
});

test('at most ten live players and seven friends', async () => {
  const players = Array.from({ length: 12 }, (_, i) => ({ id: 100 + i, username: 'p' + i, playing: true }));
  const friends = Array.from({ length: 9 }, (_, i) => ({ id: 200 + i, username: 'f' + i, presence: { status: 'online' } }));
  const h = await signedInHome({ 'GET /api/watch/players': { players }, 'GET /api/friends': { friends } });
  assert.equal(h.$('#hm-live-row').querySelectorAll('[data-player]').length, 10);
  assert.equal(h.$('#hm-live-n').textContent, '10');
  assert.equal(h.$('#hm-friends').querySelectorAll('.hf').length, 7);
  assert.equal(h.$('#hm-friends-n').textContent, '9 online');
  h.bus.close();
});

test('a failing service keeps blocks as they were and the live row falls back to followed players', async () => {
  const h = await signedInHome();
  const before = h.$('#hm-friends').innerHTML;
  h.svc.routes['GET /api/friends'] = { __status: 500, body: { error: 'down' } };
  h.svc.routes['GET /api/watch/players'] = { __status: 500, body: { error: 'down' } };
  await h.clock.tick(30000);
  assert.equal(h.$('#hm-friends').innerHTML, before);
  assert.deepEqual([...h.$('#hm-live-row').querySelectorAll('[data-player]')].map((c) => c.getAttribute('data-player')), ['20']);
  h.bus.close();
});

test('an idle redraw writes nothing into the pane', async () => {
  const h = await signedInHome();
  const seen = [];
  const obs = new h.win.MutationObserver((list) => seen.push(...list));
  obs.observe(h.$('#tab-home'), { subtree: true, childList: true, attributes: true, characterData: true });
  h.$('.tab[data-tab="home"]').click();
  h.win.dispatchEvent(new h.win.Event('hub-shown'));
  await h.clock.tick(31000);
  await flush();
  assert.equal(seen.length, 0, seen.map((m) => m.type + ' ' + (m.target.id || m.target.className)).join(', '));
  assert.ok(h.svc.of('GET /api/friends').length >= 3, 'the redraws did ask again');
  h.bus.close();
});

test('clicks: feed cards open links, live cards watch, names open channels', async () => {
  const h = await signedInHome();
  h.$('#hm-activity [data-chw]').click();
  assert.deepEqual(h.rec.of('deepLink'), [['mireloquin://replay/77?k=a%20b%2Fc']]);
  h.$('#hm-live-row [data-player="31"]').click();
  assert.deepEqual(h.rec.of('player'), [[31]]);
  h.$('#hm-replays [data-rpl-watch="502"]').click();
  assert.deepEqual(h.rec.of('openRec'), [[{ id: 502 }]]);
  h.$('#hm-friends [data-prof="43"]').click();
  h.$('#hm-activity .af-name').click();
  assert.deepEqual(h.rec.of('channel'), [[43], [22]]);
  h.bus.close();
});

test('a narrow grid keeps two replay cards; a wide one keeps its first row', async () => {
  const h = await signedInHome();
  const cards = [...h.$('#hm-replays').children];
  const layout = (tops) => cards.forEach((c, i) => Object.defineProperty(c, 'offsetTop', { configurable: true, get: () => tops[i] }));
  layout([0, 100, 200]);
  h.win.dispatchEvent(new h.win.Event('resize'));
  await h.clock.tick(100);
  assert.deepEqual(cards.map((c) => c.hidden), [false, false, true]);
  layout([0, 0, 0]);
  h.win.dispatchEvent(new h.win.Event('resize'));
  await h.clock.tick(100);
  assert.deepEqual(cards.map((c) => c.hidden), [false, false, false]);
  h.bus.close();
});

test('you play from: a room, cached for 60 s, and its next map', async () => {
  const h = await signedInHome({ 'GET /api/rooms/ABC': { title: 'Farm night', beatmaps: [{}, {}, {}] } });
  h.storage.change(null, 'next_map', JSON.stringify({ title: 'Next one' }));
  h.storage.change(null, 'active_room', 'ABC');
  await h.clock.tick(10);
  const box = h.$('#hm-list');
  assert.equal(box.hidden, false);
  assert.match(box.textContent, /You play fromFarm nightRoom · 3 mapsNext: Next one/);
  h.win.dispatchEvent(new h.win.Event('active-room'));
  await h.clock.tick(10);
  assert.equal(h.svc.of('GET /api/rooms/ABC').length, 1, 'asked once within a minute');
  await h.clock.tick(61000);
  h.win.dispatchEvent(new h.win.Event('active-room'));
  await h.clock.tick(10);
  assert.equal(h.svc.of('GET /api/rooms/ABC').length, 2);
  h.bus.close();
});

test('signing out in another window forgets the account', async () => {
  const h = await signedInHome();
  h.storage.change(null, 'token', null);
  await h.clock.tick(10);
  assert.equal(h.$('#home-hello').textContent, 'Home');
  assert.equal(h.$('#hm-grid').hidden, true);
  assert.equal(h.$('#hm-live').hidden, true);
  h.bus.close();
});

test('in Polish the translated pane is not written again on idle redraws', async () => {
  const rec = recorder();
  const h = hub({
    scripts: ['i18n.js', 'activity-feed.js', 'home.js'], routes: data(),
    storage: new SharedStorage({ token: 'tk', lang: 'pl' }), clock: new FakeClock(NOW), before: doubles(rec),
  });
  await h.clock.tick(10);
  await flush();
  assert.match(h.$('#home-hello').textContent, /^Witaj ponownie, Lumen$/);
  assert.match(h.$('#hm-friends').textContent, /Ostatnio widziany/);
  const seen = [];
  const obs = new h.win.MutationObserver((list) => seen.push(...list));
  obs.observe(h.$('#tab-home'), { subtree: true, childList: true, attributes: true, characterData: true });
  h.$('.tab[data-tab="home"]').click();
  await h.clock.tick(31000);
  await flush();
  assert.equal(seen.length, 0);
  h.bus.close();
});
