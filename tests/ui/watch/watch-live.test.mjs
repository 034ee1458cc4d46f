// Live previews in jsdom on a fake clock and socket: at most three cards look in at once, looks
// end after 6 s and hand over, nothing is subscribed while the list is unseen, the hero follows
// the most watched, and the speedrun badge's clock.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, FakeClock, flush, framesOnTimers } from '../../fakes/pages.mjs';

function rig() {
  const clock = new FakeClock();
  const sockets = [];
  const page = openWindow({ clock, scripts: ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'watch-live.js'],
    html: '<div id="wt-hero"></div><div id="wt-follow"></div><div id="sp-rows"></div>',
    before(win) {
      framesOnTimers(win);
      win.WebSocket = class { constructor(url) { this.url = url; this.readyState = 0; this.sent = []; sockets.push(this); }
        send(x) { this.sent.push(JSON.parse(x)); } close() { this.readyState = 3; } };
    } });
  const w = page.window;
  const env = { shown: true };
  w.WatchLive.use({ url: () => 'ws://svc/ws/watch', token: () => 'tk', signedIn: () => true, shown: () => env.shown, osu: () => Promise.reject(new Error('none')) });
  const ws = () => sockets[0];
  const hello = () => { ws().readyState = 1; ws().onopen(); ws().onmessage({ data: JSON.stringify({ t: 'hello' }) }); };
  const subs = () => ws().sent.filter((m) => m.t === 'sub').map((m) => m.ch);
  const unsubs = () => ws().sent.filter((m) => m.t === 'unsub').map((m) => m.ch);
  const cards = (ids) => {
    page.document.getElementById('sp-rows').innerHTML = ids.map((id) => `<button class="lv playing" data-player="${id}" data-name="P${id}" data-sid="1"><span class="lv-thumb"></span></button>`).join('');
  };
  return { page, w, clock, env, ws, hello, subs, unsubs, cards, sockets };
}

test('five cards in view: three look in; the others begin within a second of a look ending, never-seen first', async () => {
  const r = rig();
  r.cards([1, 2, 3, 4, 5]);
  await r.clock.tick(1000);
  assert.equal(r.sockets.length, 1);
  r.hello();
  assert.deepEqual(r.subs(), ['user:1', 'user:2', 'user:3']);
  assert.equal(r.w.WatchLive.peeks, 3);
  await r.clock.tick(6000);
  assert.deepEqual(r.unsubs(), ['user:1', 'user:2', 'user:3']);
  await r.clock.tick(1000);
  // The never-seen two first; a look that saw nothing and has no loop is due again at once.
  assert.deepEqual(r.subs().slice(3), ['user:4', 'user:5', 'user:1']);
});

test('an unseen list subscribes nothing and ends every look at the next frame', async () => {
  const r = rig();
  r.env.shown = false;
  r.cards([1, 2]);
  await r.clock.tick(3000);
  assert.equal(r.sockets.length, 0);
  r.env.shown = true;
  await r.clock.tick(1000);
  r.hello();
  assert.deepEqual(r.subs(), ['user:1', 'user:2']);
  r.env.shown = false;
  await r.clock.tick(50);
  assert.deepEqual(r.unsubs(), ['user:1', 'user:2']);
  assert.equal(r.w.WatchLive.peeks, 0);
});

test('the hero is the most watched player on air, a match when nobody plays; hostile names stay text', async () => {
  const r = rig();
  r.w.WatchLive.lists({ players: [{ id: 1, username: 'a', playing: true, watchers: 2 }, { id: 2, username: '<img src=x onerror=alert(1)>', playing: true, watchers: 9, title: "'t'" }, { id: 3, self: true, playing: true, watchers: 99 }],
    matches: [], friends: [] });
  const hero = r.page.document.getElementById('wt-hero');
  assert.equal(hero.querySelector('.wh-screen').getAttribute('data-player'), '2');
  assert.equal(hero.querySelector('img[src="x"]'), null);
  assert.equal(hero.querySelector('.wh-title').textContent, "'t'");
  r.w.WatchLive.lists({ players: [], matches: [{ code: 'AB', kind: 'ranked', viewers: 1, players: [{ id: 1, username: 'x', team: 1 }, { id: 2, username: 'y', team: 2 }], map: {} }], friends: [] });
  assert.equal(hero.querySelector('.wh-screen').getAttribute('data-watch'), 'AB');
  assert.equal(hero.querySelector('canvas'), null);
  assert.match(hero.querySelector('.wh-line').textContent, /^x vs y · 1 viewer · Ranked$/);
});

test('a timed run counts down from its limit and ticks while its player plays a map; an armed run does not', async () => {
  const r = rig();
  const now = r.w.Date.now();
  const html = r.w.WatchLive.runBadge({ scr: 2, run: { s: 'running', k: 'timed', l: 60, ms: 59 * 60000 + 30000, pp: 812.4, t: 0 } }, now);
  r.page.document.getElementById('sp-rows').innerHTML = html + r.w.WatchLive.runBadge({ scr: 2, run: { s: 'armed', k: 'target', t: 1000, ms: 0, pp: 0 } }, now);
  const [timed, armed] = r.page.document.querySelectorAll('.lv-run-clock');
  assert.equal(timed.textContent, '0:30.0');
  await r.clock.tick(10000);
  assert.equal(timed.textContent, '0:20.0');
  assert.equal(armed.textContent, '0:00.0');
  assert.equal(r.w.WatchLive.runBadge({ run: { s: 'failed' } }, now), '');
});

test('a look that saw enough becomes a loop and looks in again only after 30 s', async () => {
  const r = rig();
  r.cards([1]);
  await r.clock.tick(1000);
  r.hello();
  const C = r.w.CursorCodec;
  for (let i = 0; i < 50; i++) {
    const now = r.w.Date.now();
    const [p] = C.encode([{ t: now % 2 ** 32, x: i, y: 10, k: 0 }, { t: (now + 50) % 2 ** 32, x: i + 1, y: 10, k: 0 }], i);
    const w = new Uint8Array(5 + p.length); w.set([1, 1, 0, 0, 0]); w.set(p, 5);
    r.ws().onmessage({ data: w.buffer });
    await r.clock.tick(100);
  }
  await r.clock.tick(2000);
  assert.deepEqual(r.unsubs(), ['user:1']);
  await r.clock.tick(20000);
  assert.deepEqual(r.subs(), ['user:1'], 'the loop plays meanwhile');
  await r.clock.tick(10000);
  assert.deepEqual(r.subs(), ['user:1', 'user:1']);
});
