// The shared runtime in a real browser, under the program's content-security policy: the
// agreement dialog, overlay looks, a tosu frame reaching another window, folds by keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../../fakes/chromium.mjs';
import { createBus, startPages, testPage, openChromiumPage } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { startTosu } from '../../fakes/tosu.mjs';

const HEADINGS = `
  <div class="rs-section" id="runs-h">Runs</div><div id="runs">runs</div>
  <div class="hm-card"><h3 id="card-h">Friends online</h3><p id="f1">a</p></div>
  <div id="box" class="box">Live</div>`;
const CSS = `.box { color: var(--text, rgb(1, 2, 3)); border-radius: var(--st-radius, 3px);
  text-shadow: var(--st-sh, none); font-family: var(--st-font, serif); }
  .fold-hide { display: none; }`;

let browser, pages, svc, tosu;
before(async () => {
  svc = await startService();
  tosu = await startTosu();
  pages = await startPages({
    config: { TOSU_WS: tosu.url, BACKEND_URL: svc.url },
    pages: {
      '/hub.html': testPage(['config.js', 'mods.js', 'shared.js', 'guard.js', 'fold.js'], '<link rel="stylesheet" href="/test.css">' + HEADINGS),
      '/index.html': testPage(['config.js', 'mods.js', 'shared.js', 'guard.js']),
      '/all.html': testPage(['config.js', 'mods.js', 'shared.js', 'guard.js', 'std-score.js', 'hotkey.js', 'deeplink.js', 'fold.js'],
        '<span data-hubkey></span>' + HEADINGS),
      '/inline.html': testPage(['config.js'], '<script>window.__inline = true;</script>'),
    },
    files: { '/test.css': CSS },
  });
  browser = await launchChromium();
});
after(async () => {
  await browser.close();
  await pages.close();
  await svc.close();
  await tosu.close();
});

async function open(bus, label, path) {
  const page = await openChromiumPage(browser, bus, { label, url: pages.origin + path });
  await page.waitForFunction(() => typeof Auth === 'object');
  return page;
}

test('the pages policy blocks inline script', async () => {
  const page = await browser.newPage();
  const violations = [];
  page.on('console', (m) => { if (m.type() === 'error') violations.push(m.text()); });
  await page.goto(pages.origin + '/inline.html');
  assert.equal(await page.evaluate(() => window.__inline === true), false);
  assert.equal(await page.evaluate(() => typeof CONFIG), 'object', 'scripts of the origin run');
  assert.ok(violations.some((v) => /Content Security Policy/.test(v)), violations.join('\n'));
  await page.close();
});

test('the agreement dialog, answered in the hub', async () => {
  svc.seed({ users: { tk: { id: 1, username: 'Lumen', consent: false } }, rooms: { 'OSU-AB12': { code: 'OSU-AB12', title: 'Friday' } } });
  const bus = createBus({ serviceUrl: svc.url });
  const hub = await open(bus, 'hub', '/hub.html');
  await hub.evaluate(() => {
    localStorage.setItem('token', 'tk');
    window.__join = Auth.api('/api/rooms/join', { method: 'POST', body: JSON.stringify({ code: 'OSU-AB12' }) })
      .then((v) => v.code, (e) => 'failed: ' + e.message);
  });
  await hub.waitForSelector('.consent-layer');
  const look = await hub.evaluate(() => {
    const layer = getComputedStyle(document.querySelector('.consent-layer'));
    const card = getComputedStyle(document.querySelector('.consent-card'));
    return { position: layer.position, background: layer.backgroundColor, maxWidth: card.maxWidth,
      radius: card.borderTopLeftRadius, panel: card.backgroundColor, font: card.fontSize };
  });
  assert.deepEqual(look, { position: 'fixed', background: 'rgba(0, 0, 0, 0.6)', maxWidth: '460px', radius: '12px',
    panel: 'rgb(30, 21, 25)', font: '13px' });
  await hub.click('text=I agree');
  assert.equal(await hub.evaluate(() => window.__join), 'OSU-AB12');
  assert.equal(await hub.locator('.consent-layer').count(), 0);
  assert.equal(svc.state.users.tk.consent, true);
  await hub.close();
});

test('overlay looks as computed styles', async () => {
  const bus = createBus();
  const hub = await open(bus, 'hub', '/hub.html');
  const styled = (opts) => hub.evaluate((o) => {
    const el = document.getElementById('box');
    const key = applyStyle(el, o);
    const cs = getComputedStyle(el);
    return { key, bare: el.classList.contains('bare'), color: cs.color, radius: cs.borderTopLeftRadius,
      shadow: cs.textShadow, font: cs.fontFamily };
  }, opts);
  assert.deepEqual(await styled({ style: 'card', textc: '#112233', radius: 55, shadow: 'soft', font: 'Ve"rd\\ana' }), {
    key: 'card', bare: false, color: 'rgb(17, 34, 51)', radius: '40px',
    shadow: 'rgba(0, 0, 0, 0.9) 0px 1px 3px, rgba(0, 0, 0, 0.7) 0px 0px 8px',
    font: 'Verdana, "Segoe UI", system-ui, sans-serif',
  });
  assert.deepEqual(await styled({ style: 'fancy', textc: '#FFF', radius: '', shadow: 'none' }), {
    key: 'seamless', bare: true, color: 'rgb(1, 2, 3)', radius: '3px', shadow: 'none', font: 'serif',
  });
  await hub.close();
});

test('a tosu frame reaches another window as tosu-frame', async () => {
  const bus = createBus();
  const hub = await open(bus, 'hub', '/hub.html');
  const live = await open(bus, 'live', '/index.html');
  await live.evaluate(() => { window.__got = []; Tosu.on((f) => window.__got.push(f)); });
  await hub.evaluate(() => { window.__frames = 0; Tosu.broker(() => { window.__frames++; }, () => {}); });
  await tosu.waitFor('ws');
  await tosu.waitFor('v2');
  assert.ok(tosu.origins.some((o) => o.path === '/ws' && o.origin === pages.origin), JSON.stringify(tosu.origins));
  await tosu.play('playing');
  await live.waitForFunction(() => window.__got.length >= 3);
  const last = await live.evaluate(() => window.__got.at(-1));
  assert.equal(last.menu.state, 2);
  assert.equal(last.gameplay.err.n, 40);
  assert.equal('hitErrorArray' in last.gameplay.hits, false);
  assert.equal(last.gameplay.hp.normal, 200);
  assert.equal(await hub.evaluate(() => window.__frames), 3);
  await hub.close();
  await live.close();
});

test('folds open and shut by keyboard, and stay as left', async () => {
  const bus = createBus();
  let hub = await open(bus, 'hub', '/hub.html');
  await hub.focus('#runs-h');
  await hub.keyboard.press('Enter');
  assert.equal(await hub.isVisible('#runs'), false);
  await hub.keyboard.press('Space');
  assert.equal(await hub.isVisible('#runs'), true);
  await hub.keyboard.press('Tab');
  assert.equal(await hub.evaluate(() => document.activeElement.id), 'card-h', 'headings take the focus in turn');
  await hub.keyboard.press('Enter');
  assert.equal(await hub.isVisible('#f1'), false);
  await hub.close();
  hub = await open(bus, 'hub', '/hub.html');
  assert.equal(await hub.isVisible('#f1'), false, 'the saved state is applied at load');
  assert.equal(await hub.isVisible('#runs'), true);
  await hub.close();
});

test('a flag picture that fails to load leaves without an inline handler', async () => {
  const bus = createBus();
  const hub = await open(bus, 'hub', '/hub.html');
  await hub.evaluate((base) => {
    CONFIG.FLAG_URL = base;
    document.body.insertAdjacentHTML('beforeend', '<span id="ok">' + U.flag('pl') + '</span>');
    CONFIG.FLAG_URL = base + '/missing';
    document.body.insertAdjacentHTML('beforeend', '<span id="gone">' + U.flag('de') + '</span>');
  }, svc.url + '/flags');
  await hub.waitForFunction(() => !document.querySelector('#gone img'));
  await hub.waitForFunction(() => document.querySelector('#ok img').complete);
  assert.equal(await hub.evaluate(() => document.querySelector('#ok img').naturalWidth), 1);
  await hub.close();
});

test('document.hidden follows the native window in the browser too', async () => {
  const bus = createBus();
  const live = await open(bus, 'live', '/index.html');
  await live.evaluate(() => {
    window.__changes = 0;
    document.addEventListener('visibilitychange', () => { window.__changes++; });
  });
  assert.equal(await live.evaluate(() => document.hidden), false);
  bus.deliver('live', 'win-visible', false);
  await live.waitForFunction(() => document.hidden === true);
  assert.equal(await live.evaluate(() => window.__changes), 0);
  bus.deliver('live', 'win-visible', true);
  await live.waitForFunction(() => window.__changes === 1);
  assert.equal(await live.evaluate(() => document.hidden), false);
  for (let i = 0; i < 50 && bus.sent('party-request').length === 0; i++) await new Promise((r) => setTimeout(r, 10));
  assert.deepEqual(bus.events.filter((e) => e.from === 'live').map((e) => e.name), ['tosu-request', 'party-request']);
  await live.close();
});

test('every shared script loads together in one page, in the hub\'s order, without errors', async () => {
  const bus = createBus({ commands: { set_hub_key: ({ key }) => key } });
  const errors = [];
  const hub = await openChromiumPage(browser, bus, { label: 'hub', url: pages.origin + '/all.html',
    setup: (page) => page.on('pageerror', (e) => errors.push(e.message)) });
  await hub.waitForFunction(() => typeof HubKey === 'object' && typeof __deepLink === 'object');
  await new Promise((r) => setTimeout(r, 800));
  assert.deepEqual(errors, []);
  assert.equal(await hub.textContent('[data-hubkey]'), 'Shift + O');
  assert.deepEqual(bus.calls.map((c) => c.cmd).sort(), ['deep_link_take', 'set_hub_key']);
  assert.equal(await hub.evaluate(() => [typeof PlayGuard, typeof StdScore, document.querySelectorAll('.fold-h').length].join()),
    'object,object,2');
  await hub.close();
});

test('a replay link fetches across origins with the bearer token', async () => {
  svc.seed({ users: { rk: { id: 5, username: 'Lumen' } },
    replays: { 77: { key: 'abc', owner: 5, bytes: [7, 8, 9], description: { replay: { user: { id: 5 } } } } } });
  const bus = createBus({ commands: { set_hub_key: ({ key }) => key } });
  const hub = await openChromiumPage(browser, bus, { label: 'hub', url: pages.origin + '/all.html' });
  await hub.waitForFunction(() => typeof __deepLink === 'object');
  const before = svc.log.length;
  const opened = await hub.evaluate(async () => {
    localStorage.setItem('token', 'rk');
    let got = null;
    window.__spectateReplay = { openOsr: (src) => { got = { ...src, bytes: Array.from(src.bytes) }; } };
    await __deepLink.open('mireloquin://replay/77');
    return got;
  });
  assert.deepEqual(opened, { bytes: [7, 8, 9], savedId: 77, key: '', part: null, name: '', whole: null, uid: 5 });
  const seen = svc.log.slice(before).map((r) => [r.method, r.path, r.headers.authorization || null]);
  assert.deepEqual(seen.filter((r) => r[0] === 'GET'), [['GET', '/api/replays/77', 'Bearer rk'], ['GET', '/api/replays/77/download', 'Bearer rk']]);
  assert.ok(seen.some((r) => r[0] === 'OPTIONS'), 'the browser asked first');
  await hub.close();
});
