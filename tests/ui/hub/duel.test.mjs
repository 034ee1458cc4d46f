// The player's current duel: the record it follows, duel-state for the overlays, the Duels card
// with its actions, and __duelWith.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, flush, FakeClock } from './hub-page.mjs';

const ME = 7;
const player = (id, extra = {}) => ({ id, username: 'P' + id, avatar_url: 'https://a.example/' + id, team: 1, accepted: true,
  live_best: null, budget_left_ms: 120000, attempts: 0, ...extra });
// A 1v1 on map 55 (set 5) whose end is `left` ms after the service's time of the read.
function duel(h, extra = {}, left = 60000) {
  return { code: 'D1', status: 'live', kind: 'duel', tournament: null, mode: '1v1', scoring: 'score', mods: ['HD'], free_mods: true,
    map: { beatmap_id: 55, beatmapset_id: 5, artist: 'Art', title: 'Song', version: 'Hard' },
    ends_at: h.clock.now + left, budget_ms: 120000, server_now: h.clock.now,
    players: [player(ME), player(8, { team: 2 })], ...extra };
}

// The hub signed in as player 7; `rec(h)` gives the record GET /api/watch/<code> answers (null: 404).
async function duelHub({ routes = {}, commands = {}, rec = () => null } = {}) {
  const box = { rec };
  const clock = new FakeClock();
  let h = null;
  const api = serviceTable({
    'GET /api/me': { user: { id: ME, username: 'Me', consent: true } },
    'GET /api/watch/live': { matches: [] },
    ...routes,
  });
  const backend = (args) => {
    const m = /^\/api\/watch\/([^/?]+)$/.exec(String(args.path));
    if (String(args.method) === 'GET' && m && m[1] !== 'live' && m[1] !== 'players') {
      api.requests.push({ method: 'GET', path: String(args.path) });
      const r = box.rec(h || { clock }, decodeURIComponent(m[1]));
      return r ? { status: 200, body: JSON.stringify(r) } : { status: 404, body: JSON.stringify({ error: 'No match with that code.' }) };
    }
    return api(args);
  };
  h = await openHub({ storage: { token: 'tk' }, commands: { backend_request: backend, have_map: () => true, ...commands }, clock });
  h.api = api;
  h.box = box;
  h.told = [];
  h.win.__spectate.duel = (d, meId) => h.told.push([d.status, meId]);
  h.said = [];
  const say = h.win.__say;
  h.win.__say = (t, bad) => { h.said.push([t, !!bad]); say(t, bad); };
  return h;
}
const signal = async (h, code = 'D1') => {
  h.win.dispatchEvent(new h.win.CustomEvent('live:duel', { detail: { code } }));
  await flush(); await flush();
};
const states = (h) => h.bus.sent('duel-state').map((e) => e.payload);
const last = (h) => states(h).at(-1);
const playing = (bid) => ({ menu: { state: 2, bm: { id: bid } } });

test('duel-state follows the record: countdown, live with the budget spent only in play on the duel map, judging, then one null', async () => {
  let status = 'countdown';
  const h = await duelHub({ rec: (hh) => duel(hh, { status, ends_at: start + (status === 'countdown' ? 5000 : 65000), server_now: hh.clock.now }) });
  const start = h.clock.now;
  await signal(h);
  await h.clock.tick(250);
  let s = last(h);
  assert.equal(s.status, 'countdown');
  assert.equal(s.countdown, 4750);
  assert.equal(s.total_left, 4750);
  assert.deepEqual([s.map_id, s.mods, s.relax, s.ranked, s.ranked_hp, s.mode, s.scoring], [55, ['HD'], false, false, null, '1v1', 'score']);

  status = 'live';
  await h.clock.tick(3000); // the next read
  s = last(h);
  assert.equal(s.status, 'live');
  assert.equal(s.countdown, 0);
  const liveAt = h.clock.now;
  // 1 s in play on another map, 0.5 s in the menus, then 1 s in play on the duel's map.
  const frames = [[playing(99), 1000], [{ menu: { state: 5, bm: { id: 55 } } }, 500], [playing(55), 1000]];
  for (const [f, ms] of frames) { h.win.__duel.onFrame(f); await h.clock.tick(ms); }
  s = last(h);
  assert.equal(s.budget_left, 120000 - 1000, 'only the time in play on map 55 counts');
  assert.equal(s.total_left, start + 65000 - h.clock.now);
  // The next read brings the service's budget; play since that read counts against it.
  await h.clock.tick(500);
  assert.equal(last(h).budget_left, 120000 - 250);
  const total = s.total_ms;

  status = 'judging';
  await h.clock.tick(3000);
  s = last(h);
  assert.equal(s.status, 'judging');
  assert.equal(s.total_ms, total, 'the length of the match is the one of its first live read');
  assert.ok(h.clock.now > liveAt);

  status = 'finished';
  const before = states(h).length;
  await h.clock.tick(3000);
  await h.clock.tick(2000);
  const after = states(h).slice(before);
  assert.ok(after.slice(0, -1).every((x) => x && x.status === 'judging'));
  assert.equal(after.at(-1), null);
  assert.equal(after.filter((x) => x === null).length, 1, 'null once');
  assert.deepEqual(h.told, [['countdown', ME], ['live', ME], ['judging', ME], ['finished', ME]]);
  h.close();
});

test('duel-state players: names, teams and mates, best by the scoring, live numbers of the others on this map from the party', async () => {
  const cases = [
    ['2v2 by score', { scoring: 'score', mode: '2v2', players: [
      player(ME, { live_best: { score: 500000, pp: 90, acc: 97.5 } }), player(9, { live_best: { score: 400000, pp: 80 } }),
      player(8, { team: 2 }), player(10, { team: 2 })] },
    [[ME, true, false, 500000, 97.5, null], [9, false, true, 400000, null, { score: 123456, acc: 98.1, combo: 321, pp: 45.5 }],
      [8, false, false, null, null, null], [10, false, false, null, null, null]]],
    ['ranked pp with RX', { scoring: 'pp', kind: 'ranked', ranked: { name: 'Solo' }, mods: 'RXHD', players: [
      player(ME, { live_best: { score: 500000, pp: 90 } }), player(9, { team: 2, live_best: { score: 1, pp: 120.25 } })] },
    [[ME, true, false, 90, null, null], [9, false, false, 120.25, null, { score: 123456, acc: 98.1, combo: 321, pp: 45.5 }]]],
  ];
  for (const [name, patch, want] of cases) {
    const h = await duelHub({ rec: (hh) => duel(hh, patch) });
    h.win.__lastParty = { status: 'live', me: ME, players: [
      { id: 9, b: 55, sc: 123456, ac: 98.1, cb: 321, pp: 45.5 }, { id: 10, b: 77, sc: 1, ac: 1, cb: 1, pp: 1 }, { id: ME, b: 55, sc: 5 }] };
    await signal(h);
    await h.clock.tick(250);
    const s = last(h);
    assert.deepEqual(s.players.map((p) => [p.id, p.me, p.mate, p.best, p.best_acc, p.live]), want, name);
    assert.equal(s.players[0].name, 'P' + ME);
    assert.equal(s.players[0].avatar_url, 'https://a.example/' + ME);
    if (patch.kind === 'ranked') assert.deepEqual([s.ranked, s.relax, s.mods, s.scoring], [true, true, ['RX', 'HD'], 'pp'], name);
    h.close();
  }
});

test('no duel-state for a match the player is not in, nor before it starts', async () => {
  for (const patch of [{ players: [player(8), player(9, { team: 2 })] }, { status: 'waiting' }]) {
    const h = await duelHub({ rec: (hh) => duel(hh, patch) });
    await signal(h);
    await h.clock.tick(1000);
    assert.deepEqual(states(h), []);
    h.close();
  }
});

test('a match under way stays the current one when the live list names another of the player\'s', async () => {
  const h = await duelHub({ routes: { 'GET /api/watch/live': { matches: [{ code: 'OTHER', own: true }] } },
    rec: (hh, code) => duel(hh, { code, mode: code === 'D1' ? '1v1' : '2v2' }) });
  await signal(h);
  const asked = () => h.api.requests.filter((r) => r.path === '/api/watch/OTHER').length;
  const before = asked();
  h.$('.tab[data-tab="duels"]').click();
  await flush(); await flush();
  await h.clock.tick(3000);
  assert.equal(h.$('#du-body .du-card').dataset.code, 'D1');
  assert.equal(asked(), before);
  h.close();
});

test('the current match comes from the live list at load, the one marked own, and a 404 ends it', async () => {
  let gone = false;
  const h = await duelHub({
    routes: { 'GET /api/watch/live': { matches: [{ code: 'X9', own: false }, { code: 'D1', own: true }] } },
    rec: (hh, code) => (gone || code !== 'D1' ? null : duel(hh)),
  });
  await h.clock.tick(250);
  h.$('.tab[data-tab="duels"]').click();
  await flush(); await flush();
  await h.clock.tick(250);
  assert.equal(last(h).status, 'live');
  assert.equal(h.$('#du-body .du-status').textContent, 'Live');
  gone = true;
  await h.clock.tick(3000);
  assert.equal(last(h), null);
  assert.equal(h.$('#du-body .du-status').textContent, 'Finished');
  h.close();
});

test('the card: status, accepted and kind decide the buttons, and each posts to the encoded code', async () => {
  const cases = [
    ['invited', { status: 'waiting', players: [player(ME, { accepted: false }), player(8, { team: 2 })] }, 'Waiting for P7',
      ['Accept duel', 'Decline', 'Leave', 'Copy code'], [['accept', 'accept', null], ['decline', 'decline', null]]],
    ['waiting for the friend', { status: 'waiting', players: [player(ME), player(8, { team: 2, accepted: false })] }, 'Waiting for P8',
      ['Leave', 'Copy code'], [['leave', 'leave', null]]],
    ['ranked found', { status: 'waiting', kind: 'ranked', ranked: { name: 'Solo' } }, 'Waiting',
      ["I'm ready", 'Leave (dodge)', 'Copy code'], [['ready', 'ready', { ready: true }], ['leave', 'leave', null]]],
    ['tournament', { status: 'waiting', tournament: { name: 'Cup', round: 2, best_of: 3, a_points: 1, b_points: 0 } }, 'Waiting',
      ["I'm ready", 'Leave', 'Copy code'], [['ready', 'ready', { ready: true }]]],
    ['counting down', { status: 'countdown' }, 'Starts in 60 s', ['Leave', 'Copy code'], []],
    ['live', {}, 'Live', ['Leave', 'Copy code'], []],
    ['judging', { status: 'judging' }, 'Checking scores…', ['Leave', 'Copy code'], []],
  ];
  const CODE = "A/../B'";
  const PATH = '/api/duels/' + encodeURIComponent(CODE) + '/';
  for (const [name, patch, status, buttons, posts] of cases) {
    const routes = {};
    for (const w of ['accept', 'decline', 'ready', 'leave']) routes['POST ' + new URL(PATH + w, 'http://x').pathname] = { ok: true };
    const h = await duelHub({ routes, rec: (hh) => duel(hh, { code: CODE, ...patch }) });
    await signal(h, CODE);
    assert.equal(h.$('#du-body .du-status').textContent, status, name);
    const labels = () => Array.from(h.doc.querySelectorAll('#du-body .du-acts button'), (b) => b.textContent);
    assert.deepEqual(labels(), buttons, name);
    for (const [act, what, body] of posts) {
      const n = h.api.requests.length;
      h.$('#du-body [data-du="' + act + '"]').click();
      await flush(); await flush();
      const sent = h.api.requests.slice(n).filter((r) => r.method === 'POST');
      assert.deepEqual(sent.map((r) => [r.path, r.body]), [[new URL(PATH + what, 'http://x').pathname, body]], name + ' ' + act);
    }
    if (posts.some(([act]) => act === 'leave')) assert.deepEqual(Array.from(h.win.confirms), ['Leave this match?'], name);
    h.close();
  }
});

test('the card: a failing POST says its text and leaves the card as it was; a refused leave posts nothing', async () => {
  const h = await duelHub({
    routes: { 'POST /api/duels/D1/accept': { status: 409, body: { error: 'That duel has already started.' } } },
    rec: (hh) => duel(hh, { status: 'waiting', players: [player(ME, { accepted: false }), player(8, { team: 2 })] }),
  });
  await signal(h);
  const before = h.$('#du-body').innerHTML;
  h.$('[data-du="accept"]').click();
  await flush(); await flush();
  assert.deepEqual(h.said.at(-1), ['That duel has already started.', true]);
  assert.equal(h.$('#du-body').innerHTML, before);
  h.win.confirmAnswer = false;
  const n = h.api.requests.length;
  h.$('[data-du="leave"]').click();
  await flush();
  assert.deepEqual(h.api.requests.slice(n).filter((r) => r.method === 'POST'), []);
  h.close();
});

test('the card while live: rules, time left, the map, players by team with best, budget and tries, Watch and Spectate for others', async () => {
  const watched = [];
  const spected = [];
  const h = await duelHub({
    commands: { spectate: (a) => { spected.push(a); return 'stable'; } },
    rec: (hh) => duel(hh, { scoring: 'pp', players: [player(ME, { live_best: { pp: 88.44 }, attempts: 1, budget_left_ms: 61000 }),
      player(8, { team: 2, live_best: { pp: 90 }, attempts: 3 })] }),
  });
  h.win.__spectate.watch = (code, id) => watched.push([code, id]);
  await signal(h);
  const body = h.$('#du-body');
  assert.equal(body.querySelector('.du-kind').textContent, '1v1 duel');
  assert.equal(body.querySelector('.du-rules').textContent, 'required +HD (other mods allowed)');
  assert.equal(body.querySelector('.du-left').textContent, 'Total time left 1:00');
  assert.equal(body.querySelector('.du-title').textContent, 'Art - Song [Hard]');
  const rows = Array.from(body.querySelectorAll('.du-team'), (t) => Array.from(t.querySelectorAll('.du-p'), (p) => p.textContent));
  assert.deepEqual(rows, [['P7 ✓88.4ppbudget 1:011 try'], ['P8 ✓90.0ppbudget 2:003 triesWatch👁 Spectate']]);
  body.querySelector('[data-du="watch"]').click();
  body.querySelector('[data-du="spec"]').click();
  await flush();
  assert.deepEqual(watched, [['D1', 8]]);
  assert.deepEqual(JSON.parse(JSON.stringify(spected)), [{ username: 'P8', userId: 8 }]);
  h.close();
});

test('have_map: true plays, false downloads and is asked again after 8 s, null stays undecided', async () => {
  for (const [answer, label, again] of [[true, 'Play this map', false], [false, 'Download this map', true], [null, 'Play this map', false]]) {
    const asked = [];
    const h = await duelHub({ commands: { have_map: (a) => { asked.push(a.setId); return answer; }, play_map: () => 'opened', get_map: () => '/x.osz' },
      rec: (hh) => duel(hh) });
    await signal(h);
    const btn = h.$('#du-body .du-map button');
    assert.equal(btn.textContent, label, String(answer));
    btn.click();
    await flush();
    assert.equal(h.bus.callsOf(answer === false ? 'get_map' : 'play_map').length, 1, String(answer));
    await h.clock.tick(3000);
    const n = asked.length;
    await h.clock.tick(6000);
    assert.equal(asked.length > n, again, String(answer));
    assert.deepEqual(new Set(asked), new Set([5]));
    h.close();
  }
});

test('hostile names, titles, map fields and codes add no element', async () => {
  const bad = '<img src=x onerror=alert(1)>\'"';
  const h = await duelHub({ rec: (hh) => duel(hh, { code: bad, mode: bad, mods: bad, tournament: { name: bad, round: bad },
    map: { beatmap_id: bad, beatmapset_id: bad, artist: bad, title: bad, version: bad },
    players: [player(ME, { username: bad, avatar_url: 'javascript:alert(1)' }), player(8, { team: 2, username: bad, avatar_url: bad })] }) });
  await signal(h, bad);
  const body = h.$('#du-body');
  assert.equal(body.querySelectorAll('img:not(.av)').length, 0);
  const avatarOf = (id) => String(h.win.CONFIG.AVATAR_URL || '') + '/' + id;
  assert.deepEqual(Array.from(body.querySelectorAll('img.av'), (i) => i.getAttribute('src')), [avatarOf(ME), avatarOf(8)]);
  assert.match(body.querySelector('.du-title').textContent, /^<img/);
  assert.equal(body.querySelector('[data-copy]').getAttribute('data-copy'), bad);
  for (const el of body.querySelectorAll('*')) for (const a of el.attributes) assert.doesNotMatch(a.name, /^on/);
  h.close();
});

test('over: the replay button once the recording answers, ✕ clears the card to the empty state', async () => {
  let status = 'live';
  const opened = [];
  const h = await duelHub({ routes: { 'GET /api/recordings/of/duel/D1': { id: 3, kind: 'duel' } }, rec: (hh) => duel(hh, { status }) });
  h.win.__spectateReplay.openRec = (src) => opened.push(src);
  await signal(h);
  status = 'finished';
  await h.clock.tick(3000);
  await flush();
  const labels = Array.from(h.doc.querySelectorAll('#du-body .du-acts button'), (b) => b.textContent);
  assert.deepEqual(labels, ['Watch the replay', 'Copy code', '✕']);
  h.$('[data-du="replay"]').click();
  assert.deepEqual(JSON.parse(JSON.stringify(opened)), [{ card: { id: 3, kind: 'duel' } }]);
  h.$('[data-du="close"]').click();
  await flush();
  assert.equal(h.$('#du-body').textContent, 'No duel right nowWhen a friend challenges you, accept it on the card over the game or in the bell.');
  h.close();
});

test('__duelWith: with a duel under way it says so; else the Duels tab opens with the player picked', async () => {
  const h = await duelHub({ routes: { 'GET /api/users/8/profile': { user: { id: 8, username: 'Ada', avatar_url: 'https://a.example/8' } } },
    rec: (hh) => duel(hh) });
  await signal(h);
  h.win.__duelWith(8);
  assert.deepEqual(h.said.at(-1), ['Finish or leave your current duel first', true]);
  assert.equal(h.$('#du-body .du-new'), null);

  const h2 = await duelHub({ routes: { 'GET /api/users/8/profile': { user: { id: 8, username: 'Ada<b>', avatar_url: 'https://a.example/8' } } } });
  h2.win.__duelWith(8);
  await flush(); await flush();
  assert.equal(h2.$('.tab.active').dataset.tab, 'duels');
  const card = h2.$('#du-body .du-new');
  assert.equal(card.querySelector('.du-name').textContent, 'Ada<b>');
  assert.equal(card.querySelector('img').getAttribute('src'), 'https://a.example/8');
  assert.match(card.textContent, /Challenges are sent from the website/);
  h.close();
  h2.close();
});
