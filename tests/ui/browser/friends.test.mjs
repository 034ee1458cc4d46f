// The hub's friends features in Chromium, the whole hub page against the fake service and its
// live link: the party broadcast's pace and routing, notice cards and their answers, the chat
// dock on scripted chat routes, hostile text from the service, and a name font while the
// web-font service cannot be reached.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';

const EVIL = '<img src=x onerror="window.pwned=1">\'"';
let browser, pages, svc;

before(async () => {
  svc = await startService();
  svc.seed({ users: { tk: { id: 1, username: 'Lumen', consent: true } } });
  svc.reply('GET /api/me', [{ status: 200, body: { user: { id: 1, username: 'Lumen', consent: true } }, times: Infinity }]);
  svc.reply('GET /api/rooms/mine', [{ status: 200, body: { rooms: [] }, times: Infinity }]);
  svc.reply('GET /api/names', [{ status: 200, body: { 7: { name_colors: ['#ff0000'], name_style: { font: 'pixel' } } }, times: Infinity }]);
  pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: svc.url, AVATAR_URL: svc.url + '/avatars',
    COVER_URL: svc.url + '/covers', FLAG_URL: svc.url + '/flags', FONT_URL: 'https://fonts.bunny.net' } });
  browser = await launchChromium({ args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'] });
});
after(async () => {
  await browser.close();
  await pages.close();
  await svc.close();
});

async function openHub() {
  const bus = createBus({
    serviceUrl: svc.url, version: '3.6.31',
    commands: {
      hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, update_check: () => null,
      overlay_env: () => ({ running: false }), perf_usage: () => ({ ready: true }), smooth_mode_get: () => true, toast_overlay: () => null,
      taskbar_keep_get: () => true, set_widget_enabled: () => null,
    },
  });
  const problems = [];
  const page = await openChromiumPage(browser, bus, {
    label: 'hub', url: 'about:blank',
    setup: async (p) => {
      p.on('pageerror', (e) => problems.push(String(e)));
      await p.addInitScript(() => {
        if (location.protocol !== 'http:') return;
        localStorage.setItem('token', 'tk');
        localStorage.setItem('setup_done', '1');
        localStorage.setItem('whats_new_seen', '3.6.31');
      });
    },
  });
  await page.goto(pages.origin + '/hub.html');
  await page.waitForFunction(() => window.__liveUp === true, null, { timeout: 8000 });
  return { page, bus, problems };
}
const socketCount = () => svc.sockets.filter((s) => s.path === '/ws').length;

test('ten d within 20 ms give two broadcasts to the shown party window; hidden, none goes but __lastParty follows', async () => {
  const h = await openHub();
  assert.equal(socketCount(), 1);
  const heard = [];
  const detach = h.bus.attach('party', (name, payload) => { if (name === 'party') heard.push(payload); });
  h.bus.deliver('hub', 'overlay-vis', ['party']);
  await until(() => h.page.evaluate(() => !!window.__ovVis && window.__ovVis.has('party')), 'the overlay set');
  svc.push('/ws', { t: 'snap', players: [{ id: 5, name: 'Ada', sc: 0 }] });
  await until(() => heard.some((p) => p.players.length === 1), 'the snap');
  await new Promise((r) => setTimeout(r, 200));
  const from = h.bus.sent('party').length;
  for (let i = 1; i <= 10; i++) svc.push('/ws', { t: 'd', p: { 5: { sc: i } } });
  await new Promise((r) => setTimeout(r, 300));
  const casts = h.bus.sent('party').slice(from);
  assert.equal(casts.length, 2, JSON.stringify(casts.map((c) => c.payload.players[0].sc)));
  assert.deepEqual(casts.map((c) => c.to), ['party', 'party']);
  assert.equal(casts[1].payload.players[0].sc, 10);

  h.bus.deliver('hub', 'overlay-vis', ['live']);
  await until(() => h.page.evaluate(() => !window.__ovVis.has('party')), 'party hidden');
  const n = h.bus.sent('party').length;
  svc.push('/ws', { t: 'd', p: { 5: { sc: 11 } } });
  await until(() => h.page.evaluate(() => window.__lastParty.players[0].sc === 11), '__lastParty');
  await new Promise((r) => setTimeout(r, 100));
  assert.equal(h.bus.sent('party').length, n);
  detach();
  assert.deepEqual(h.problems, []);
  await h.page.close();
});

test('a duel invite: its card over the game, and its Accept posts and says so', async () => {
  const h = await openHub();
  svc.reply('POST /api/duels/D%2F1/accept', [{ status: 200, body: { ok: true } }]);
  svc.push('/ws', { t: 'n', n: { id: 77, kind: 'duel_invite', actor: { id: 5, username: 'Ada' }, data: { code: 'D/1', mode: 'bo3', map: 'Tide' }, at: Date.now() } });
  const card = (await until(() => h.bus.sent('notice-push').find((e) => e.payload.id === 'n77'), 'the card')).payload;
  assert.equal(card.title, 'Ada challenged you to a bo3 duel on Tide');
  assert.deepEqual(card.actions, [{ id: 'a', label: 'Accept duel', primary: true }, { id: 'd', label: 'Decline' }]);
  assert.ok(card.ttl > 295000 && card.ttl <= 300000);
  h.bus.broadcast('notice-act', { id: 'n77', act: 'a' });
  await until(() => svc.requests('POST /api/duels/D%2F1/accept').length === 1, 'the accept');
  await until(() => h.page.evaluate(() => /Duel accepted/.test(document.body.textContent)), 'the toast');
  await h.page.close();
});

test('the dock: a live line of an unknown group opens its tab; a failed send keeps the text; hostile text stays text', async () => {
  svc.reply('GET /api/parties/G7', [{ status: 200, body: { code: 'G7', title: EVIL, members: [{ id: 7, username: EVIL }] }, times: Infinity }]);
  svc.reply('GET /api/parties/G7/items', [{ status: 200, body: { items: [{ id: 1, kind: 'chat', text: EVIL + ' https://e.test/x', user: { id: 7, username: EVIL }, at: Date.now() }], last_id: 1 } },
    { status: 200, body: { items: [], last_id: 1 }, times: Infinity }]);
  svc.reply('POST /api/parties/G7/items', [{ status: 500, body: { error: 'Chat is resting.' } }]);
  const h = await openHub();
  svc.push('/ws', { t: 'msg', conv: 'party:G7' });
  svc.push('/ws', { t: 'n', n: { id: 78, kind: 'mention', actor: { id: 7, username: EVIL }, data: { title: EVIL, text: EVIL } } });
  // The Chat pane makes its markup when it first shows: the group's tab is there once it does.
  await h.page.evaluate(() => { document.querySelector('.tab[data-tab="chat"]').click(); });
  await until(() => h.page.evaluate(() => !!document.querySelector('[data-dk-tab="party:G7"]')), 'the tab');
  await h.page.click('[data-dk-tab="party:G7"]');
  await until(() => h.page.evaluate(() => document.querySelectorAll('.dk-log [data-dk-line]').length === 1), 'the line');
  await h.page.fill('.dk-input', 'hello there');
  await h.page.press('.dk-input', 'Enter');
  await until(() => h.page.evaluate(() => document.querySelector('.dk-input').placeholder === 'Chat is resting.'), 'the failure');
  assert.equal(await h.page.inputValue('.dk-input'), 'hello there');
  await new Promise((r) => setTimeout(r, 400));
  const found = await h.page.evaluate(() => ({
    bad: document.querySelectorAll('img[src="x"], [onerror]').length, pwned: window.pwned === 1,
    shown: document.querySelector('.dk-log').textContent.includes('<img src=x'),
  }));
  assert.deepEqual(found, { bad: 0, pwned: false, shown: true });
  const card = h.bus.sent('notice-push').find((e) => e.payload.id === 'n78');
  assert.ok(card, 'the mention card went');
  assert.deepEqual(h.problems, []);
  await h.page.close();
});

test('a long conversation scrolls in the dock\'s own log: the hub\'s column stays put and the input in view', async () => {
  const items = Array.from({ length: 160 }, (_, i) => ({ id: i + 1, kind: 'chat', text: 'line ' + (i + 1), user: { id: 7, username: 'Ria' }, at: Date.now() - (160 - i) * 1000 }));
  svc.reply('GET /api/parties/L1', [{ status: 200, body: { code: 'L1', title: 'Long', members: [{ id: 7, username: 'Ria' }] }, times: Infinity }]);
  svc.reply('GET /api/parties/L1/items', [{ status: 200, body: { items, last_id: 160 } }, { status: 200, body: { items: [], last_id: 160 }, times: Infinity }]);
  const h = await openHub();
  svc.push('/ws', { t: 'msg', conv: 'party:L1' });
  await h.page.evaluate(() => { document.querySelector('.tab[data-tab="chat"]').click(); });
  await until(() => h.page.evaluate(() => !!document.querySelector('[data-dk-tab="party:L1"]')), 'the tab');
  await h.page.click('[data-dk-tab="party:L1"]');
  await until(() => h.page.evaluate(() => document.querySelectorAll('.dk-log [data-dk-line]').length === 160), 'the lines');
  // Followed to its end once the lines have their heights.
  await until(() => h.page.evaluate(() => {
    const log = document.querySelector('.dk-log');
    return log.scrollHeight - log.clientHeight - log.scrollTop < 2;
  }), 'the log at its end');
  const seen = await h.page.evaluate(() => {
    const log = document.querySelector('.dk-log');
    const main = document.querySelector('main');
    const input = document.querySelector('.dk-input').getBoundingClientRect();
    return { logScrolls: log.scrollHeight > log.clientHeight + 100, mainScrolls: main.scrollHeight > main.clientHeight + 1,
      inputInView: input.bottom <= innerHeight && input.top >= 0 };
  });
  assert.deepEqual(seen, { logScrolls: true, mainScrolls: false, inputInView: true });
  assert.deepEqual(h.problems, []);
  await h.page.close();
});

test('a name in a font of the web-font service shows in its fallback family while the service is out of reach', async () => {
  const h = await openHub();
  const violations = [];
  await h.page.exposeFunction('__cspSaw', (d) => violations.push(d));
  await h.page.evaluate(() => {
    document.addEventListener('securitypolicyviolation', (e) => window.__cspSaw(e.violatedDirective + ' ' + e.blockedURI));
    const b = document.createElement('b');
    b.setAttribute('data-nm', '7');
    b.textContent = 'Ada';
    b.id = 'styled';
    document.body.appendChild(b);
  });
  await until(() => h.page.evaluate(() => document.getElementById('styled').classList.contains('nfont')), 'painted');
  await new Promise((r) => setTimeout(r, 500));
  const got = await h.page.evaluate(() => {
    const el = document.getElementById('styled');
    const cs = getComputedStyle(el);
    return { family: cs.fontFamily, width: el.getBoundingClientRect().width > 0,
      link: [...document.head.querySelectorAll('link')].map((l) => l.href).find((u) => u.includes('/css2?') && u.includes('text=Aad')) };
  });
  assert.equal(got.family, "\"Press Start 2P\", monospace");
  assert.equal(got.width, true);
  assert.equal(got.link, 'https://fonts.bunny.net/css2?family=Press+Start+2P&text=Aad&display=swap');
  assert.deepEqual(violations, [], 'the policy lets the font service in');
  await h.page.close();
});
