// The channel page through its environment: entries and their orders, the top plays' queue,
// opening the same or another player, late answers, follow buttons and hostile profiles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, FakeClock, flush } from '../../fakes/pages.mjs';

function open(answers, { me = { id: 1 } } = {}) {
  const clock = new FakeClock();
  const page = openWindow({ clock, html: '<div id="ch"></div>', scripts: ['config.js', 'shared.js', 'name-style.js', 'rank-graph.js', 'channel.js'],
    config: { BACKEND_URL: 'http://svc.test', AVATAR_URL: 'https://avatars.test', COVER_URL: 'https://covers.test' } });
  const w = page.window;
  w.asked = [];
  w.toasts = [];
  w.answers = answers;
  w.me = me;
  page.run(`ChannelPage.use({ box: document.getElementById('ch'), me: () => me, toast: (t, bad) => toasts.push([t, !!bad]), scroll: () => 0,
    follow: (rel) => rel === 'none' ? '<button data-fr="add">Follow</button>' : rel === 'friends' ? '<button data-fr="remove">Friends ✓</button>' : '',
    api: (path, o) => { asked.push([path, o ? o.method : 'GET']); const a = answers[path.split('&')[0]] ?? answers[path]; return typeof a === 'function' ? a() : a === undefined ? Promise.reject(new Error('No.')) : Promise.resolve(a); },
    confirm: () => true })`);
  const $ = (s) => page.document.querySelector(s);
  const $$ = (s) => Array.from(page.document.querySelectorAll(s));
  const click = (el) => el.dispatchEvent(new w.MouseEvent('click', { bubbles: true }));
  return { page, clock, w, $, $$, click };
}
const titles = (h) => h.$$('.ch-card span').map((e) => e.textContent);

const PROFILE = {
  user: { id: 7, username: 'Ada', created_at: '2024-03-05T00:00:00Z' }, follows: { followers: 1, following: 2 }, relation: 'none',
  replays: [
    { id: 1, map: { title: 'Old' }, uploaded_at: 1000, social: { views: 10 } },
    { id: 2, map: { title: 'Liked' }, uploaded_at: 3000, social: { views: 0, likes: 4 } },
    { id: 3, map: { title: 'Tie newer' }, uploaded_at: 5000, social: { views: 12 } },
    { id: 4, map: { title: 'Tie higher id' }, uploaded_at: 5000, social: { views: 12 } },
  ],
  recs: [{ id: 9, kind: 'clip', created_at: 2000, social: { comments: 1 } }],
};

test('entries by order: latest, popular (ties: newer, then higher id), oldest', async () => {
  const h = open({ '/api/users/7/profile': PROFILE });
  await h.page.run('ChannelPage.show(7)');
  h.click(h.$('[data-ch-tab="videos"]'));
  assert.deepEqual(titles(h), ['Tie higher id', 'Tie newer', 'Liked', 'clip', 'Old']);
  h.click(h.$('[data-ch-order="pop"]'));
  assert.deepEqual(titles(h), ['Tie higher id', 'Tie newer', 'Liked', 'Old', 'clip']);
  h.click(h.$('[data-ch-order="old"]'));
  assert.deepEqual(titles(h), ['Old', 'clip', 'Liked', 'Tie higher id', 'Tie newer']);
  assert.equal(h.$('.ch-sub').textContent, '@Ada · 1 follower 2 following · 5 replays');
  assert.deepEqual(h.$$('.ch-tab').map((b) => b.textContent), ['Overview', 'Replays 5', 'Clips 1', 'Speedruns', 'Top plays', 'About']);
});

test('the top plays: the queue waits with its time, asks again 4 s later; the wait texts', async () => {
  let n = 0;
  const h = open({ '/api/users/7/profile': PROFILE, '/api/users/7/top': () => Promise.resolve(++n < 2 ? { plays: [], queued: { pos: 3, eta_ms: 120000 } }
    : { plays: [{ title: 'Tide', grade: 'XH', mods: 'HDDT', accuracy: 99.1234, stars: 5.5, pp: 300.4, weight: 95, score_id: 12 }] }) });
  await h.page.run('ChannelPage.show(7)');
  h.click(h.$('[data-ch-tab="plays"]'));
  await flush();
  assert.equal(h.$('.ch-body .hint').textContent, 'In the queue for osu!: #3, about 2 min');
  await h.clock.tick(4000);
  assert.equal(h.$('.ch-row').textContent, '#1 SS Tide  HD DT 99.12% ★ 5.50 weight 95% (285.38pp)300pp');
  assert.equal(h.$('.ch-row').getAttribute('data-ch-ext'), 'https://osu.ppy.sh/scores/12');
  assert.equal(h.$('.ch-mod.up').textContent, 'HD');
  for (const [q, text] of [[{ pos: 0 }, 'Getting the top plays from osu!…'], [{ pos: 2, eta_ms: 4500 }, 'In the queue for osu!: #2, about 5 s'],
    [{ pos: 2, eta_ms: 90000 }, 'In the queue for osu!: #2, about 2 min'], [{ pos: 1, eta_ms: 0 }, 'In the queue for osu!: #1, about 1 s']]) {
    const k = open({ '/api/users/8/profile': { user: { id: 8 } }, '/api/users/8/top': { plays: [], queued: q } });
    await k.page.run('ChannelPage.show(8)');
    k.click(k.$('[data-ch-tab="plays"]'));
    await flush();
    assert.equal(k.$('.ch-body .hint').textContent, text, JSON.stringify(q));
  }
});

test('opening the same player keeps tab and top plays; another resets them; a late profile is dropped', async () => {
  let release;
  const slow = new Promise((r) => { release = r; });
  const h = open({ '/api/users/7/profile': PROFILE, '/api/users/8/profile': () => slow, '/api/users/9/profile': { user: { id: 9, username: 'Cy' } },
    '/api/users/7/top': { plays: [] } });
  await h.page.run('ChannelPage.show(7)');
  h.click(h.$('[data-ch-tab="plays"]'));
  await flush();
  await h.page.run('ChannelPage.show(7)');
  assert.equal(h.$('.ch-tab.on').textContent, 'Top plays');
  assert.equal(h.w.asked.filter((a) => a[0] === '/api/users/7/top').length, 1);
  const late = h.page.run('ChannelPage.show(8)');
  assert.equal(h.$('#ch').textContent, 'Loading…');
  await h.page.run('ChannelPage.show(9)');
  release({ user: { id: 8, username: 'Bo' } });
  await late;
  assert.equal(h.page.run('ChannelPage.user'), 9);
  assert.equal(h.$('.ch-tab.on').textContent, 'Overview');
  assert.match(h.$('.ch-name').textContent, /^Cy$/);
});

test('follow: a friends answer is said so, then the page shows again; a refusal is an error', async () => {
  const h = open({ '/api/users/7/profile': PROFILE, '/api/friends': { status: 'friends' } });
  await h.page.run('ChannelPage.show(7)');
  h.click(h.$('[data-fr="add"]'));
  await flush();
  assert.deepEqual(h.page.json('toasts'), [['You are friends now', false]]);
  assert.equal(h.w.asked.filter((a) => a[0] === '/api/users/7/profile').length, 2);
  delete h.w.answers['/api/friends'];
  h.click(h.$('[data-fr="add"]'));
  await flush();
  assert.deepEqual(h.page.json('toasts').at(-1), ['No.', true]);
});

test('no entries and no banner: a plain banner and the empty grid; own page says so', async () => {
  const h = open({ '/api/users/1/profile': { user: { id: 1, username: 'Lumen' } } });
  await h.page.run('ChannelPage.show(1)');
  assert.equal(h.$('.ch-banner').getAttribute('style'), null);
  assert.equal(h.$('.ch-empty').textContent, 'You share no replays yet');
  assert.deepEqual(h.$$('.ch-acts button').map((b) => b.textContent), ['Manage replays', 'Edit profile']);
});

test('a hostile profile adds no element and no style of its own', async () => {
  const evil = '<img src=x onerror="window.pwned=1">\'"';
  const h = open({ '/api/users/7/profile': { user: { id: 7, username: evil, country: evil }, plus: { banner: 'https://e.test/a.png");background:red;("', me_page: evil, name_colors: [evil] },
    replays: [{ id: 1, map: { title: evil }, description: evil, clip: { name: evil } }], runs: [{ category_key: evil, kind: evil, best_run_id: evil }], top: [{ title: evil, mods: evil }] } });
  await h.page.run('ChannelPage.show(7)');
  for (const tab of ['home', 'runs', 'plays', 'about']) {
    h.click(h.$('[data-ch-tab="' + tab + '"]'));
    await flush();
    assert.equal(h.$$('#ch img[src="x"], #ch [onerror]').length, 0, tab);
  }
  h.click(h.$('[data-ch-tab="home"]'));
  assert.equal(h.$('.ch-banner').getAttribute('style'), null, 'a banner that would leave its url() is not used');
  assert.equal(h.page.run('window.pwned'), undefined);
});
