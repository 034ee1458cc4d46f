// The replay page's actions and replies in jsdom: which actions each viewer gets, who may watch
// (the new key carried on every later request), sending the replay's card, pinning, hiding and
// asking for removal, the top-play place, threads of replies, and hostile text kept as text.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, flush } from '../../fakes/pages.mjs';
import { sentBody } from './sent.mjs';

const opened = [];
test.after(() => { for (const p of opened) p.close(); });

const ME = { id: 1, username: 'Me' };
// answers: "METHOD /path" or "/path" (any method) -> the answer, or a function of the body.
function rig({ me = ME, answers = {}, confirm = true } = {}) {
  const page = openWindow({ scripts: ['config.js', 'shared.js', 'replay-cards.js', 'watch-about.js'] });
  opened.push(page);
  const calls = [], toasts = [], asked = [], reports = [], files = [];
  const A = page.window.WatchAbout;
  A.use({
    api: async (p, o = {}) => {
      const method = o.method || 'GET';
      const body = sentBody(o);
      calls.push([method, p, body]);
      const path = p.split('?')[0];
      const a = answers[method + ' ' + path] ?? answers[path];
      if (a instanceof Error) throw a;
      return typeof a === 'function' ? a(body) : a ?? {};
    },
    me: () => me, toast: (m, bad) => toasts.push([m, !!bad]), confirm: (q) => { asked.push(q); return confirm; },
    report: (kind, id) => reports.push([kind, id]), file: (id) => files.push(id), origin: 'https://svc.test',
  });
  const host = page.document.createElement('div');
  page.document.body.appendChild(host);
  const $ = (s) => host.querySelector(s);
  const $$ = (s) => Array.from(host.querySelectorAll(s));
  const acts = () => $$('.wa-acts > button, .wa-acts > a').map((b) => b.className.split(' ')[0].replace(/^wa-/, ''));
  return { page, A, host, calls, toasts, asked, reports, files, $, $$, acts };
}
const RP = { n300: 10, n100: 0, n50: 0, nmiss: 0, score: 1000, accuracy: 100, maxCombo: 10, modsText: '', playedAt: Date.parse('2026-03-01T12:00:00Z') };
const file = (rec, extra = {}) => ({ osr: { id: 'r1', key: 'k1', rp: RP, rec, ...extra }, map: { beatmap_id: 77, beatmapset_id: 5, artist: 'A', title: 'T', version: 'V', stars: 5 } });
const UP = { id: 2, username: 'Up' };

test('each viewer gets the actions that are theirs', async () => {
  const cases = [
    ['my own file', ME, file({ user: ME, share: 'public' }), ['like', 'share', 'send', 'osr', 'vis', 'feature']],
    ['my own file, listed: no pin', ME, file({ user: ME, share: 'link' }), ['like', 'share', 'send', 'osr', 'vis']],
    ['someone else\'s file', ME, file({ user: UP }), ['like', 'share', 'send', 'osr', 'report']],
    ['my play put up by someone else', ME, file({ user: UP, others: true, player: { id: 1, username: 'Me' } }), ['like', 'share', 'send', 'osr', 'hide', 'removal', 'report']],
    ['a clip with its whole replay', ME, file({ user: UP, clip: { name: 'c', whole: 'w9' } }), ['like', 'share', 'send', 'whole', 'report']],
    ['signed out', null, file({ user: UP }), ['like', 'share', 'osr']],
    ['a match I played that another keeps', ME, { rec: { id: 9, owners: [UP], title: 'Duel' }, players: [{ id: 1 }, { id: 2 }], map: {} }, ['like', 'share', 'send', 'removal']],
    ['my copy of a match', ME, { rec: { id: 9, owners: [ME], mine: { share: 'players', shares: ['players', 'friends', 'public'] } }, players: [{ id: 1 }], map: {} }, ['like', 'share', 'send', 'vis']],
  ];
  for (const [what, me, info, want] of cases) {
    const r = rig({ me });
    r.A.attach(r.host, info, {});
    await flush();
    assert.deepEqual(r.acts(), want, what);
    r.A.detach();
  }
});

test('signed out: no comment form, no Reply; a like says to sign in', async () => {
  const r = rig({ me: null, answers: { '/api/social/file/r1/comments': { comments: [{ id: 4, user: UP, body: 'x', replies: [] }] } } });
  r.A.attach(r.host, file({ user: UP }), {});
  await flush();
  assert.equal(r.$('.wa-form'), null);
  assert.equal(r.$('.wa-reply'), null);
  assert.match(r.host.textContent, /Sign in with osu! to comment\./);
  r.$('.wa-like').click();
  r.$('.wa-clike').click();
  assert.deepEqual(r.toasts, [['Sign in with osu! to like it', true], ['Sign in with osu! to like it', true]]);
  assert.ok(!r.calls.some(([m]) => m === 'POST'));
});

test('who may watch: the pick is sent, and the answer\'s key is the token of every later request', async () => {
  const r = rig({ answers: { 'PATCH /api/replays/r1': { share: 'link', link: 'https://svc.test/replay/r1?k=new', key: 'new key' } } });
  r.A.attach(r.host, file({ user: ME, share: 'private' }), {});
  await flush();
  assert.equal(r.$('.wa-vis span').textContent, 'Private');
  r.$('.wa-vis').click();
  const items = Array.from(r.page.document.querySelectorAll('.rc-menu [data-mi]'), (b) => b.dataset.mi);
  assert.deepEqual(items, ['private', 'link', 'public']);
  r.page.document.querySelector('.rc-menu [data-mi="link"]').click();
  await flush();
  assert.deepEqual(r.calls.find(([m]) => m === 'PATCH').slice(1), ['/api/replays/r1', { share: 'link' }]);
  assert.equal(r.$('.wa-vis span').textContent, 'Listed');
  assert.equal(r.$('.wa-osr').dataset.waLink, '/api/replays/r1/download?k=new%20key');
  r.A.started();
  await flush();
  const view = r.calls.find(([m, p]) => m === 'POST' && p.includes('/view'));
  assert.equal(view[1], '/api/social/file/r1/view?token=new%20key');
});

test('send: without friends or groups it says how; else the card goes to the pick', async () => {
  const none = rig({ answers: { '/api/friends': { friends: [] }, '/api/parties': { parties: [] } } });
  none.A.attach(none.host, file({ user: UP }), {});
  await flush();
  none.$('.wa-send').click();
  await flush();
  assert.deepEqual(none.toasts, [['Follow each other with someone, or start a group in Chat, to send it', true]]);

  const r = rig({ answers: {
    '/api/friends': { friends: [{ id: 8, username: '<img src=x onerror=alert(1)>' }] },
    '/api/parties': { parties: [{ code: 'G&1', title: "Jo's <b>crew</b>" }] },
  } });
  r.A.attach(r.host, file({ user: UP }), {});
  await flush();
  r.$('.wa-send').click();
  await flush();
  const menu = r.page.document.querySelector('.rc-menu');
  assert.deepEqual(Array.from(menu.querySelectorAll('[data-mi] b'), (b) => b.textContent), ["Jo's <b>crew</b>", '<img src=x onerror=alert(1)>']);
  assert.equal(menu.querySelector('img'), null);
  menu.querySelector('[data-mi="g:G&1"]').click();
  await flush();
  const sent = r.calls.find(([m]) => m === 'POST');
  assert.deepEqual(sent.slice(1), ['/api/parties/G%261/items', { kind: 'replay', ref: { kind: 'file', id: 'r1', key: 'k1' } }]);
  assert.deepEqual(r.toasts.at(-1), ["Sent to Jo's <b>crew</b>", false]);
});

test('pin to profile follows the answer\'s featured id', async () => {
  const r = rig({ answers: { 'PATCH /api/me/profile': (b) => ({ featured: b.featured ? { id: b.featured.id } : null }) } });
  r.A.attach(r.host, file({ user: ME, share: 'public' }), {});
  await flush();
  r.$('.wa-feature').click();
  await flush();
  assert.deepEqual(r.calls.find(([m]) => m === 'PATCH').slice(1), ['/api/me/profile', { featured: { kind: 'file', id: 'r1' } }]);
  assert.equal(r.$('.wa-feature').textContent, 'Pinned');
  r.$('.wa-feature').click();
  await flush();
  assert.equal(r.$('.wa-feature').textContent, 'Pin to profile');
  assert.deepEqual(r.toasts.map(([m]) => m), ['First on your profile now', 'Your most watched goes first on your profile']);
});

test('my play put up by someone else: hiding, the two notes, and asking for removal', async () => {
  const mine = { user: UP, others: true, player: { id: 1, username: 'Me' } };
  const r = rig({ answers: { 'POST /api/replays/r1/hide': { replay: { player_hid: true } } } });
  r.A.attach(r.host, file(mine), {});
  await flush();
  r.$('.wa-hide').click();
  await flush();
  assert.equal(r.$('.wa-hide').textContent, 'Hidden by you');
  assert.equal(r.$('.wa-hid').textContent, 'You hid it: only you and its uploader see it.');
  assert.equal(r.$('.wa-feature'), null, 'a hidden file is not pinned');

  const up = rig({ me: UP });
  up.A.attach(up.host, file({ ...mine, player_hid: true }), {});
  await flush();
  assert.equal(up.$('.wa-hid').textContent, 'Its player hid it: only you and they see it.');

  const ask = rig({ answers: { 'POST /api/removal': {} } });
  ask.A.attach(ask.host, file({ ...mine }), {});
  await flush();
  assert.match(ask.$('.wa-removal').title, /^Ask the site's admins to remove it for everyone \(hidden at once\); or write to \S+@svc\.test$/);
  ask.$('.wa-removal').click();
  await flush();
  assert.deepEqual(ask.asked, ['Ask the admins to remove this replay of your play for everyone? It is hidden from all but you and its uploader at once.']);
  assert.deepEqual(ask.calls.find(([m]) => m === 'POST').slice(1), ['/api/removal', { kind: 'file', id: 'r1' }]);
  assert.deepEqual(ask.toasts.at(-1), ['Asked: the admins will remove it (hidden now)', false]);
  assert.ok(ask.$('.wa-hid'), 'counted as hidden by its player');
});

test('a refused action shows the service\'s sentence; nothing changes', async () => {
  const r = rig({ answers: { 'POST /api/replays/r1/hide': new Error('Not yours to hide') } });
  r.A.attach(r.host, file({ user: UP, others: true, player: { id: 1, username: 'Me' } }), {});
  await flush();
  r.$('.wa-hide').click();
  await flush();
  assert.deepEqual(r.toasts, [['Not yours to hide', true]]);
  assert.equal(r.$('.wa-hide').textContent, 'Hide it');
});

test('the top play: the first play on the map within 10 minutes, with its weight', async () => {
  const at = RP.playedAt;
  const plays = [{ beatmap_id: 1, at: new Date(at).toISOString() }, { beatmap_id: 77, at: new Date(at - 3600000).toISOString() },
    { beatmap_id: 77, at: new Date(at + 300000).toISOString() }];
  const r = rig({ me: UP, answers: { '/api/users/1/top': { plays }, '/api/users/1/profile': { relation: 'received' } } });
  r.A.attach(r.host, file({ user: { id: 1, username: 'Me' } }), {});
  await flush();
  const top = r.$$('.wa-kv').find((k) => k.firstChild.textContent === 'Top play');
  assert.equal(top.querySelector('b').textContent, '#3 (90%)');
  const f = r.$('.wa-follow');
  assert.deepEqual([f.textContent, f.title], ['Follow back', 'They follow you: follow back and you are friends']);
  const W = r.A.topPlace;
  assert.equal(W(plays, 77, at + 601000 + 300000), null, 'more than 10 minutes apart');
});

test('replies: two always shown, more behind a button; a reply goes to the end of its thread', async () => {
  const reply = (id) => ({ id, user: { id: 10 + id, username: 'R' + id }, body: 'r' + id, parent: 1 });
  const r = rig({ answers: {
    '/api/social/file/r1/comments': { comments: [
      { id: 1, user: { id: 5, username: 'Ann' }, body: 'three', replies: [reply(11), reply(12), reply(13)] },
      { id: 2, user: { id: 6, username: 'Bo' }, body: 'two', replies: [reply(21), reply(22)] }] },
    'POST /api/social/file/r1/comments': (b) => ({ comment: { id: 99, user: ME, body: b.text, parent: b.parent }, comments: 8 }),
  } });
  r.A.attach(r.host, file({ user: UP }), {});
  await flush();
  const thread = (id) => r.$(`.wa-list > .wa-c[data-cid="${id}"]`);
  const shown = (id) => Array.from(thread(id).querySelectorAll('.wa-replies > .wa-c'), (c) => c.dataset.cid);
  assert.deepEqual([shown(1), thread(1).querySelector('.wa-more').textContent], [['11', '12'], '3 replies']);
  assert.deepEqual([shown(2), thread(2).querySelector('.wa-more')], [['21', '22'], null]);
  thread(1).querySelector('.wa-more').click();
  assert.deepEqual([shown(1), thread(1).querySelector('.wa-more').textContent], [['11', '12', '13'], 'Hide replies']);
  // Reply on a reply: the thread's form, filled with its writer's name.
  thread(2).querySelector('.wa-replies .wa-reply[data-cid="22"]').click();
  const ta = thread(2).querySelector('.wa-rform textarea');
  assert.equal(ta.value, '@R22 ');
  ta.value += 'nice';
  thread(2).querySelector('.wa-rform').dispatchEvent(new r.page.window.Event('submit', { cancelable: true, bubbles: true }));
  await flush();
  assert.deepEqual(r.calls.find(([m, p]) => m === 'POST' && p.includes('/comments')).slice(1), ['/api/social/file/r1/comments?token=k1', { text: '@R22 nice', parent: 2 }]);
  assert.deepEqual(shown(2), ['21', '22', '99']);
  assert.equal(r.$('.wa-rform'), null);
  assert.equal(r.$('.wa-count').textContent, '8 comments');
});

test('a comment typed while the pane redraws keeps its text', async () => {
  let release;
  const r = rig({ answers: { '/api/social/file/r1': () => new Promise((res) => { release = () => res({ likes: 3, views: 1, comments: 0 }); }) } });
  r.A.attach(r.host, file({ user: UP }), {});
  await flush();
  const ta = r.$('.wa-form textarea');
  ta.value = 'half a thought';
  ta.focus();
  release();
  await flush();
  assert.equal(r.$('.wa-like span').textContent, '3', 'redrawn');
  assert.equal(r.$('.wa-form textarea').value, 'half a thought');
  assert.equal(r.page.document.activeElement, r.$('.wa-form textarea'));
});

test('hostile names, titles and clip names show as text', async () => {
  const evil = `<img src=x onerror=alert(1)>'"`;
  const r = rig({ answers: { '/api/social/file/r1/comments': { comments: [{ id: 1, user: { id: 3, username: evil }, body: evil, pinned: true, hearted: true, replies: [] }] } } });
  const info = file({ user: { id: 2, username: evil, avatar_url: `x" onerror="alert(1)` }, clip: { name: evil }, description: evil });
  info.map = { beatmap_id: 77, artist: evil, title: evil, version: evil, creator: evil };
  r.A.attach(r.host, info, {});
  await flush();
  assert.equal(r.host.querySelector('img[src="x"]'), null);
  assert.ok(!r.host.querySelector('[onerror]'));
  assert.equal(r.$('.wa-title').textContent, evil);
  assert.equal(r.$('.wa-desc').textContent, evil);
  assert.equal(r.$('.wa-body').textContent, evil);
  assert.ok(r.$('.wa-map').textContent.includes(evil));
});
