// Notifications over the live link: their texts, the bell and the cards, lifetimes, the answers
// the cards' buttons carry out, and the active room kept in step with the account.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openLink, flush, service } from './live-page.mjs';

async function hub(opts = {}) {
  const said = [];
  const bell = [];
  const events = [];
  const api = service(opts.routes || { 'GET /api/me': { user: { id: 1 } } });
  const h = await openLink({
    ...opts,
    commands: { backend_request: api },
    before(win) {
      win.__say = (t, bad) => said.push([t, !!bad]);
      win.__bell = (n) => bell.push(n.id);
      for (const name of ['live:n', 'live:duel', 'live:lobby', 'live:ranked', 'live:msg', 'live:typing', 'live:together', 'live:tournament', 'active-room']) {
        win.addEventListener(name, (e) => events.push([name, e.detail === undefined ? null : JSON.parse(JSON.stringify(e.detail))]));
      }
      if (opts.before) opts.before(win);
    },
  });
  await h.live();
  return Object.assign(h, { said, bell, events, api });
}
const cards = (h) => h.bus.sent('notice-push').map((e) => e.payload);
const ann = { username: 'Ada', id: 5 };

test('every notice text, and the empty text for a kind it does not know', async () => {
  const h = await hub();
  const cases = [
    ['moderation', {}, { text: 'Be kind' }, '🛡 Be kind'],
    ['follow', ann, {}, '👋 Ada followed you'],
    ['friends', null, {}, '🤝 Someone followed you back: you are friends now'],
    ['party_invite', ann, { title: 'Night owls', code: 'G7' }, '🎉 Ada invited you to the group Night owls (code G7)'],
    ['party_invite', ann, { code: 'G7' }, '🎉 Ada invited you to the group G7 (code G7)'],
    ['group_added', ann, { title: 'Owls' }, '👥 Ada added you to the group Owls'],
    ['live', ann, { map: 'Tide [Hard]' }, '🔴 Ada is playing live: Tide [Hard]'],
    ['live', ann, {}, '🔴 Ada is playing live'],
    ['mention', ann, { title: 'Owls', text: 'hi @Lumen' }, '💬 Ada mentioned you in Owls: hi @Lumen'],
    ['rank1_lost', ann, { map: 'Tide', code: 'R1' }, '🥇 Ada took your #1 on Tide in R1'],
    ['rank1_lost', ann, { room: 'Chill', code: 'R1' }, '🥇 Ada took your #1 in Chill'],
    ['room_join', ann, { title: 'Chill' }, '👋 Ada joined your room Chill'],
    ['duel_invite', ann, { mode: 'bo3' }, '⚔ Ada challenged you to a bo3 duel on a map'],
    ['duel_result', null, { outcome: 'won', vs: 'Bo', score: '2-1' }, '⚔ Duel won 🏆 vs Bo (2-1)'],
    ['duel_result', null, { outcome: 'tie', vs: 'Bo', score: '1-1', ranked: { delta: 0 } }, '🏅 Ranked drawn vs Bo (1-1) · rating +0'],
    ['duel_result', null, { outcome: 'lost', vs: 'Bo', score: '0-2', ranked: { delta: -12 } }, '🏅 Ranked lost vs Bo (0-2) · rating -12'],
    ['room_invite', ann, { title: 'Chill' }, '🎯 Ada invited you to the room Chill'],
    ['lobby_invite', ann, { name: 'Lobby A', code: 'L1' }, '🎮 Ada invited you to the lobby Lobby A'],
    ['tournament_match', null, { map: 'Tide' }, '🏆 Your tournament match: Tide. Open the Duels tab and press ready'],
    ['ranked_found', null, { round: 2, map: 'Tide', stars: 5.1 }, '🏅 Ranked round 2: Tide ★5.10. Get ready!'],
    ['ranked_found', null, { name: 'Duo', map: 'Tide' }, '🏅 Duo: Tide. Get ready!'],
    ['ranked_match', null, { mulligan: true }, '🏅 Ranked match found! Choose your cards in the Ranked tab'],
    ['ranked_match', null, { picking: true }, '🏅 Ranked match found! Pick the first map in the Ranked tab'],
    ['ranked_match', null, {}, '🏅 Ranked match found! The other side picks the first map'],
    ['ranked_pick', null, { round: 3 }, '🏅 Ranked round 3: your pick. Choose the next map in the Ranked tab'],
    ['ranked_result', null, { outcome: 'won', delta: 15, rating: 1015 }, '🏅 Ranked won 🏆 (+15, now 1015)'],
    ['ranked_result', null, { outcome: 'no contest', delta: 0, rating: 1000, reason: 'forfeit' }, '🏅 Ranked no contest · forfeit'],
    ['ranked_result', null, { outcome: 'lost', delta: -9, rating: 991 }, '🏅 Ranked lost (-9, now 991)'],
    ['ranked_duo', ann, {}, '🤝 Ada wants to play ranked as a duo with you'],
    ['tournament_next', null, { name: 'Spring Cup' }, '🏆 You are through to the next round of Spring Cup'],
    ['tournament_invite', ann, { code: 'T9' }, '🏆 Ada invited you to the tournament T9'],
    ['tournament_team', ann, { team: 'Reds', name: 'Cup' }, '🏆 Ada asked you into the team Reds (Cup)'],
    ['replays_full', null, { used: 1572864, limit: 104857600 }, '🎞 Your replay room is full (2 of 100 MB): star the ones to keep, or delete some in Replays'],
    ['replays_removed', null, {}, '🎞 Your replay room was full: 1 of your oldest replay went to make room'],
    ['replays_removed', null, { n: 3 }, '🎞 Your replay room was full: 3 of your oldest replays went to make room'],
    ['a_new_kind', ann, {}, ''],
  ];
  for (const [kind, actor, data, want] of cases) {
    const n = { id: 1, kind, data, ...(actor ? { actor } : {}) };
    assert.equal(h.page.run('__noticeText(' + JSON.stringify(n) + ')'), want, kind);
  }
  h.close();
});

test('a notice: live:n first, then the bell and its card; an unknown kind, DND or friends off: only live:n', async () => {
  const cases = [
    ['follow', {}, true],
    ['a_new_kind', {}, false],
    ['follow', { dnd: true }, false],
    ['follow', { friends: false }, false],
  ];
  for (const [kind, { dnd = false, friends = true }, shown] of cases) {
    const h = await hub({ before(win) { win.__dnd = dnd; win.__notifyPrefs = () => ({ friends }); } });
    h.last().receive({ t: 'n', n: { id: 9, kind, actor: ann, at: h.clock.now } });
    await flush();
    assert.deepEqual(h.events.map((e) => e[0]), ['live:n'], kind);
    assert.deepEqual(h.bell, shown ? [9] : [], kind + ' bell');
    assert.equal(cards(h).length, shown ? 1 : 0, kind + ' card');
    h.close();
  }
});

test('a card: icon, avatar, the text less its mark, 8 s; invites count down from their time, at least 5 s', async () => {
  const h = await hub();
  const now = h.clock.now;
  const push = (n) => h.last().receive({ t: 'n', n });
  push({ id: 1, kind: 'follow', actor: ann, at: now });
  push({ id: 2, kind: 'duel_invite', actor: ann, data: { mode: 'bo1', code: 'D1' }, at: now - (4 * 60000 + 58000) });
  push({ id: 3, kind: 'party_invite', data: { code: 'G7' }, at: now - 30000 });
  push({ id: 4, kind: 'ranked_found', data: { map: 'Tide' } });
  push({ id: 5, kind: 'ranked_duo', actor: { username: 'Bo' }, data: {}, at: now - 10000 });
  await flush();
  assert.deepEqual(cards(h), [
    { id: 'n1', icon: '👋', avatar: 'https://avatars.test/5', title: 'Ada followed you', text: '', ttl: 8000, actions: [] },
    { id: 'n2', icon: '⚔', avatar: 'https://avatars.test/5', title: 'Ada challenged you to a bo1 duel on a map', text: '', ttl: 5000,
      actions: [{ id: 'a', label: 'Accept duel', primary: true }, { id: 'd', label: 'Decline' }] },
    { id: 'n3', icon: '🎉', avatar: '', title: 'Someone invited you to the group G7 (code G7)', text: '', ttl: 60000,
      actions: [{ id: 'a', label: 'Join', primary: true }, { id: 'd', label: 'Decline' }] },
    { id: 'n4', icon: '🏅', avatar: '', title: 'Ranked: Tide. Get ready!', text: '', ttl: 35000,
      actions: [{ id: 'a', label: "I'm ready", primary: true }, { id: 'd', label: 'Leave (dodge)' }] },
    { id: 'n5', icon: '🤝', avatar: '', title: 'Bo wants to play ranked as a duo with you', text: '', ttl: 50000,
      actions: [{ id: 'a', label: 'Join', primary: true }, { id: 'd', label: 'Decline' }] },
  ]);
  h.close();
});

test('ranked_found plays the chime before its card; the chime is optional', async () => {
  const order = [];
  const h = await hub({ before(win) { win.__runChime = () => order.push('chime'); } });
  h.bus.attach('probe', (name) => { if (name === 'notice-push') order.push('card'); });
  h.last().receive({ t: 'n', n: { id: 4, kind: 'ranked_found', data: { map: 'Tide' } } });
  await flush();
  assert.deepEqual(order, ['chime', 'card']);
  h.close();
});

test('in a map: the bell at once, other cards at the first 5 s check after it; invites at once', async () => {
  const h = await hub({ before(win) { win.__osuState = 2; } });
  h.last().receive({ t: 'n', n: { id: 1, kind: 'mention', actor: ann, data: { title: 'Owls', text: 'yo' } } });
  h.last().receive({ t: 'n', n: { id: 2, kind: 'room_invite', actor: ann, data: { title: 'Chill', code: 'R1' } } });
  await flush();
  assert.deepEqual(h.bell, [1, 2]);
  assert.deepEqual(cards(h).map((c) => c.id), ['n2']);
  await h.clock.tick(12000);
  assert.deepEqual(cards(h).map((c) => c.id), ['n2'], 'still in the map');
  h.page.run('window.__osuState = 5');
  await h.clock.tick(5000);
  assert.deepEqual(cards(h).map((c) => c.id), ['n2', 'n1']);
  assert.deepEqual(h.bell, [1, 2], 'the repeat does not reach the bell again');
  h.close();
});

test('a card waiting for the map drops when do-not-disturb comes on meanwhile', async () => {
  const h = await hub({ before(win) { win.__osuState = 2; } });
  h.last().receive({ t: 'n', n: { id: 1, kind: 'follow', actor: ann } });
  await flush();
  h.page.run('window.__dnd = true; window.__osuState = 5');
  await h.clock.tick(10000);
  assert.equal(cards(h).length, 0);
  h.close();
});

test('the answers of the card buttons and the bell, with their requests, events and words', async () => {
  const routes = {
    'GET /api/me': { user: { id: 1 } },
    'POST /api/duels/D%2F..%2F1/accept': { ok: true }, 'POST /api/duels/D%2F..%2F1/decline': { ok: true },
    'POST /api/duels/Q1/ready': { ok: true }, 'POST /api/duels/Q1/leave': { ok: true },
    'POST /api/friends': { status: 'friends' }, 'POST /api/parties/join': { code: 'G7' },
    'POST /api/lobbies/join': { ok: true }, 'POST /api/rooms/join': { http: 403, body: { error: 'That room is full.' } },
    'POST /api/ranked/queue': { ok: true },
  };
  const cases = [
    ['duel_invite', { code: 'D/../1', mode: 'bo1' }, 'a', [['POST', '/api/duels/D%2F..%2F1/accept', null]], [['live:duel', { code: 'D/../1' }]],
      [['Duel accepted: get ready in the Duels tab', false]]],
    ['duel_invite', { code: 'D/../1' }, 'd', [['POST', '/api/duels/D%2F..%2F1/decline', null]], [['live:duel', { code: 'D/../1' }]], []],
    ['ranked_found', { code: 'Q1' }, 'a', [['POST', '/api/duels/Q1/ready', { ready: true }]], [['live:duel', { code: 'Q1' }]], [['Ready ✓', false]]],
    ['ranked_found', { code: 'Q1' }, 'd', [['POST', '/api/duels/Q1/leave', null]], [['live:duel', { code: 'Q1' }]], [['You left the match', false]]],
    ['party_invite', { code: 'G7', title: 'Owls' }, 'a', [['POST', '/api/parties/join', { code: 'G7' }]], [], [['Joined Owls', false]]],
    ['party_invite', { code: 'G7' }, 'd', [], [], []],
    ['lobby_invite', { code: 'L1', name: 'Lobby A' }, 'a', [['POST', '/api/lobbies/join', { code: 'L1' }]], [['live:lobby', { code: 'L1' }]], [['Joined Lobby A', false]]],
    ['lobby_invite', { code: 'L1' }, 'd', [], [], []],
    ['room_invite', { code: 'R1', title: 'Chill' }, 'a', [['POST', '/api/rooms/join', { code: 'R1' }]], [], [['That room is full.', true]]],
    ['ranked_duo', { queue: 'duo' }, 'a', [['POST', '/api/ranked/queue', { queue: 'duo', mate_id: 5 }]], [['live:ranked', null]],
      [['Searching as a duo with Ada', false]]],
    ['ranked_duo', { queue: 'duo' }, 'd', [], [], []],
  ];
  for (const [kind, data, act, wantReq, wantEv, wantSaid] of cases) {
    const h = await hub({ routes });
    h.last().receive({ t: 'n', n: { id: 3, kind, actor: ann, data, at: h.clock.now } });
    await flush();
    h.events.length = 0;
    const from = h.api.requests.length;
    h.bus.broadcast('notice-act', { id: 'n3', act });
    await flush();
    const label = kind + ' ' + act;
    assert.deepEqual(h.api.requests.slice(from).map((r) => [r.method, r.path, r.body]), wantReq, label);
    assert.deepEqual(h.events, wantEv, label);
    assert.deepEqual(h.said, wantSaid, label);
    h.bus.broadcast('notice-act', { id: 'n3', act });
    await flush();
    assert.equal(h.api.requests.length, from + wantReq.length, label + ': a card answers once');
    h.close();
  }
});

test('the bell answers a follow back and drops the card; nothing without a token', async () => {
  const h = await hub({ routes: { 'GET /api/me': { user: { id: 1 } }, 'POST /api/friends': { status: 'following' } } });
  await h.page.run('__noticeAct({ id: 8, kind: "follow", actor: { id: 5, username: "Ada" } }, true)');
  assert.deepEqual(h.bus.sent('notice-drop').map((e) => e.payload), ['n8']);
  assert.deepEqual(h.api.requests.at(-1), { method: 'POST', path: '/api/friends', body: { user_id: 5 } });
  assert.deepEqual(h.said, [['Following Ada', false]]);
  h.page.run('Auth.token = null');
  const n = h.api.requests.length;
  await h.page.run('__noticeAct({ id: 9, kind: "follow", actor: { id: 5 } }, true)');
  assert.equal(h.api.requests.length, n);
  h.close();
});

test('the service change signals become hub window events', async () => {
  const h = await hub();
  const s = h.last();
  s.receive({ t: 'msg', conv: 'party:G7', upd: 12 });
  s.receive({ t: 'typing', conv: 'dm:5', id: 5, name: 'Ada' });
  s.receive({ t: 'together', conv: 'dm:5', from: 5, pos: 100 });
  s.receive({ t: 'lobby', code: 'L1' });
  s.receive({ t: 'ranked' });
  s.receive({ t: 'tournament', code: 'T1' });
  s.receive({ t: 'duel', code: 'D1' });
  assert.deepEqual(h.events, [
    ['live:msg', { conv: 'party:G7', upd: 12 }], ['live:typing', { t: 'typing', conv: 'dm:5', id: 5, name: 'Ada' }],
    ['live:together', { t: 'together', conv: 'dm:5', from: 5, pos: 100 }], ['live:lobby', { code: 'L1' }], ['live:ranked', null],
    ['live:tournament', { code: 'T1' }], ['live:duel', { code: 'D1' }],
  ]);
  h.close();
});

test('active room at hello and after: the account wins when it has one, else the app tells it', async () => {
  const cases = [
    ['account has one, app another', 'R2', 'R1', 'R2', [], [['active-room', { code: 'R2' }]]],
    ['account has one, app none', 'R2', null, 'R2', [], [['active-room', { code: 'R2' }]]],
    ['account none, app one', null, 'R1', 'R1', [{ code: 'R1' }], []],
    ['both agree', 'R1', 'R1', 'R1', [], []],
  ];
  for (const [name, acc, local, want, puts, events] of cases) {
    const h = await hub({
      routes: { 'GET /api/me': { user: { id: 1, active_room: acc } }, 'PUT /api/me/active-room': { ok: true } },
      before(win) { if (local) win.localStorage.setItem('active_room', local); },
    });
    await h.clock.tick(4100);
    assert.equal(h.page.run('localStorage.getItem("active_room")'), want, name);
    assert.deepEqual(h.api.requests.filter((r) => r.method === 'PUT').map((r) => r.body), puts, name);
    assert.deepEqual(h.events, events, name);
    h.close();
  }
});

test('an active message sets the room locally; an empty code removes it and the next pass sends nothing', async () => {
  const h = await hub({ routes: { 'GET /api/me': { user: { id: 1, active_room: 'R1' } }, 'PUT /api/me/active-room': { ok: true } } });
  await h.clock.tick(100);
  h.last().receive({ t: 'active', code: '' });
  await h.clock.tick(4100);
  assert.equal(h.page.run('localStorage.getItem("active_room")'), null);
  assert.deepEqual(h.events.at(-1), ['active-room', { code: '' }]);
  assert.equal(h.api.requests.filter((r) => r.method === 'PUT').length, 0);
  h.page.run('localStorage.setItem("active_room", "R9")');
  await h.clock.tick(2100);
  assert.deepEqual(h.api.requests.filter((r) => r.method === 'PUT').map((r) => r.body), [{ code: 'R9' }]);
  h.close();
});
