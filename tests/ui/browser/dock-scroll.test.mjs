// The chat dock's log in Chromium while a group's lines come in bursts: at the end it stays at the
// end, and scrolled up it keeps the line in view where it was while older lines leave above it,
// with the engine's own scroll anchoring and without it (the program's engine has none).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage, testPage } from '../../fakes/pages.mjs';

const PAGE = '<button class="tab" data-tab="chat">Chat <b id="chat-badge" hidden></b></button>'
  + '<section id="tab-chat" style="height:700px"><div id="dock" style="height:680px"></div></section><div id="toast"></div>'
  + '<style>.dk-log{height:420px;overflow:auto}</style>';

// One group whose lines the test adds; lines of one to four rows, so that heights differ.
const FAKE = `(() => {
  const items = [];
  const words = (i) => 'line ' + i + ' ' + 'and more words to wrap '.repeat(1 + (i % 4) * 6);
  window.__add = (n) => {
    for (let k = 0; k < n; k++) { const i = items.length + 1; items.push({ id: i, kind: 'chat', text: words(i), at: Date.now(), user: { id: 10 + (i % 3), username: 'P' + (i % 3) }, reactions: {} }); }
  };
  window.__add(190);
  Auth.api = (path) => {
    const url = new URL(path, 'http://x');
    const reply = (v) => new Promise((r) => setTimeout(() => r(v), 1));
    if (url.pathname === '/api/me') return reply({ user: { id: 1, username: 'Lumen' } });
    if (url.pathname === '/api/parties/G0/items') {
      const after = Number(url.searchParams.get('after')) || 0;
      const list = items.filter((x) => x.id > after);
      return reply({ items: list, last_id: list.length ? list[list.length - 1].id : after });
    }
    if (url.pathname === '/api/parties/G0') return reply({ title: 'Owls', members: [] });
    if (url.pathname === '/api/friends') return reply({ friends: [] });
    if (url.pathname === '/api/activity') return reply({ items: [], following: 0 });
    return reply({});
  };
  localStorage.setItem('dock_tabs', JSON.stringify([{ k: 'party', id: 'G0', name: 'Owls' }]));
  localStorage.setItem('dock_active', 'party:G0');
  window.__liveUp = true;
})();`;

let browser, pages;
before(async () => {
  pages = await startPages({
    config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9', AVATAR_URL: 'http://127.0.0.1:9/a', COVER_URL: 'http://127.0.0.1:9/c' },
    pages: { '/dock.html': testPage(['config.js', 'shared.js', 'fake.js', 'together.js', 'dock.js'], PAGE) },
    files: { '/fake.js': FAKE },
  });
  browser = await launchChromium();
});
after(async () => {
  await browser.close();
  await pages.close();
});

async function openDock(anchoring) {
  const bus = createBus({ commands: {} });
  const problems = [];
  const page = await openChromiumPage(browser, bus, {
    label: 'hub', url: 'about:blank',
    setup: async (p) => {
      p.on('pageerror', (e) => problems.push(String(e)));
      await p.addInitScript(() => { if (location.protocol === 'http:') localStorage.setItem('token', 'tk'); });
    },
  });
  await page.goto(pages.origin + '/dock.html');
  if (!anchoring) await page.addStyleTag({ content: '.dk-log, .dk-log * { overflow-anchor: none }' });
  await until(() => page.evaluate(() => document.querySelectorAll('.dk-log [data-dk-line]').length === 190), 'the lines');
  return { page, problems };
}
// A burst of lines as the live link tells it, then a few frames for the dock to draw it.
const burst = (page, n) => page.evaluate(async (n) => {
  window.__add(n);
  window.dispatchEvent(new CustomEvent('live:msg', { detail: { conv: 'party:G0' } }));
  await new Promise((r) => setTimeout(r, 50));
  for (let i = 0; i < 4; i++) await new Promise((r) => requestAnimationFrame(r));
}, n);
const gap = (page) => page.evaluate(() => { const log = document.querySelector('.dk-log'); return log.scrollHeight - log.scrollTop - log.clientHeight; });

for (const anchoring of [true, false]) {
  const how = anchoring ? 'with' : 'without';
  test(`at the end the log stays at the end through bursts that push old lines out (${how} scroll anchoring)`, async () => {
    const { page, problems } = await openDock(anchoring);
    await until(async () => (await gap(page)) <= 1, 'the end');
    for (let i = 0; i < 4; i++) {
      await burst(page, 20);
      assert.ok((await gap(page)) <= 1, 'burst ' + i + ': ' + (await gap(page)) + ' px above the end');
    }
    const ids = await page.evaluate(() => Array.from(document.querySelectorAll('.dk-log [data-dk-line]'), (e) => Number(e.getAttribute('data-dk-line'))));
    assert.equal(ids.length, 200);
    assert.deepEqual([ids[0], ids.at(-1)], [71, 270]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test(`scrolled up, the line in view stays where it was while bursts push old lines out above it (${how} scroll anchoring)`, async () => {
    const { page, problems } = await openDock(anchoring);
    await until(async () => (await gap(page)) <= 1, 'the end');
    // Up to about the middle, as the player's wheel does it (a scroll event follows).
    const seen = await page.evaluate(async () => {
      const log = document.querySelector('.dk-log');
      log.scrollTop = Math.round(log.scrollHeight / 2);
      // The lines that come into view take their own height over the next frames.
      for (let i = 0; i < 10; i++) await new Promise((r) => requestAnimationFrame(r));
      const top = log.getBoundingClientRect().top;
      const line = Array.from(log.children).find((e) => e.getBoundingClientRect().bottom > top + 5);
      return { id: line.getAttribute('data-dk-line'), at: line.getBoundingClientRect().top - top };
    });
    const where = () => page.evaluate((id) => {
      const log = document.querySelector('.dk-log');
      const line = log.querySelector('[data-dk-line="' + id + '"]');
      return line ? line.getBoundingClientRect().top - log.getBoundingClientRect().top : null;
    }, seen.id);
    for (let i = 0; i < 3; i++) {
      await burst(page, 20);
      const at = await where();
      assert.ok(at !== null && Math.abs(at - seen.at) <= 1, 'burst ' + i + ': line ' + seen.id + ' moved from ' + seen.at + ' to ' + at);
    }
    assert.ok((await gap(page)) > 60, 'the log did not go to the end');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.dk-log [data-dk-line]').length), 200);
    assert.deepEqual(problems, []);
    await page.close();
  });
}
