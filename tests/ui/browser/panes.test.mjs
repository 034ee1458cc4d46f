// Home, the search field and What's new in the whole hub page in Chromium, against the fake
// service: the layout at 1280 px and under 560 px, the keyboard, and the dialog's focus.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage, REPO } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';

const NOW = Date.now();
const LOG = readFileSync(join(REPO, 'tests', 'fixtures', 'changelog.json'), 'utf8');
let browser, pages, svc;

function seed() {
  svc.reply('GET /api/me', [{ status: 200, body: { user: { id: 1, username: 'Lumen' } }, times: Infinity }]);
  svc.seed({
    users: { tk: { id: 1, username: 'Lumen' } },
    lists: {
      'watch/players': { players: [{ id: 31, username: 'Popular', playing: true, watchers: 40, map: 'P map' }] },
      recordings: { items: Array.from({ length: 6 }, (_, i) => ({ id: 500 + i, title: 'Replay ' + i })) },
      friends: { friends: [{ id: 43, username: 'Player', presence: { status: 'online', state: 2, map: 'Big Black' } }, { id: 44, username: 'Away', presence: null }] },
      activity: {
        following: 2,
        items: Array.from({ length: 4 }, (_, i) => ({ kind: 'replay', at: NOW - (i + 1) * 60000, user: { id: 60 + i, username: 'F' + i }, ref: { kind: 'replay', id: 700 + i, map: 'Map ' + i } })),
      },
    },
  });
}

before(async () => {
  svc = await startService();
  seed();
  pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: svc.url }, files: { '/changelog.json': LOG } });
  browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
});
after(async () => {
  await browser.close();
  await pages.close();
  await svc.close();
});

async function openHub({ token = 'tk' } = {}) {
  const bus = createBus({
    serviceUrl: svc.url, version: '3.6.31',
    commands: {
      hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, update_check: () => null,
      perf_usage: () => ({ ready: true }), smooth_mode_get: () => true, toast_overlay: () => null,
      taskbar_keep_get: () => true, set_widget_enabled: () => null,
    },
  });
  const problems = [];
  const page = await openChromiumPage(browser, bus, {
    label: 'hub', url: 'about:blank',
    setup: async (p) => {
      p.on('pageerror', (e) => problems.push(String(e)));
      // Replay cards come from another part of the hub; a double draws plain cards here.
      await p.addInitScript((tk) => {
        if (location.protocol !== 'http:') return;
        if (tk) localStorage.setItem('token', tk);
        localStorage.setItem('setup_done', '1');
        localStorage.setItem('whats_new_seen', '3.6.31');
        document.addEventListener('DOMContentLoaded', () => {
          window.ReplayCards = { rec: (it) => '<article class="rc" style="height:120px;background:#333">' + it.title + '</article>' };
        });
      }, token);
    },
  });
  await page.goto(pages.origin + '/hub.html');
  await page.waitForFunction(() => document.readyState === 'complete');
  await page.waitForFunction(() => /Welcome back/.test(document.getElementById('home-hello').textContent) && document.querySelectorAll('#hm-replays .rc').length === 6
    && document.getElementById('hm-friends-n').textContent !== '' && document.querySelector('#hm-live-row [data-player]'), null, { timeout: 8000 });
  return { page, bus, problems };
}

const visibleCards = (page) => page.evaluate(() => [...document.querySelectorAll('#hm-replays .rc')].filter((c) => !c.hidden).length);

test('Home with data at 1280 px, then under 560 px: one column, a compact strip, two replay cards', async () => {
  const h = await openHub();
  const wide = await h.page.evaluate(() => ({
    hello: document.getElementById('home-hello').textContent,
    live: document.querySelectorAll('#hm-live-row [data-player]').length,
    friends: document.getElementById('hm-friends-n').textContent,
    cols: getComputedStyle(document.getElementById('hm-grid')).gridTemplateColumns.split(' ').length,
    feed: document.querySelectorAll('#hm-activity .af-card').length,
  }));
  assert.deepEqual(wide, { hello: 'Welcome back, Lumen', live: 1, friends: '1 online', cols: 2, feed: 4 });
  const shownWide = await visibleCards(h.page);
  assert.ok(shownWide >= 2 && shownWide < 6, 'one row of ' + shownWide);
  const tops = await h.page.evaluate(() => [...new Set([...document.querySelectorAll('#hm-replays .rc')].filter((c) => !c.hidden).map((c) => c.offsetTop))]);
  assert.equal(tops.length, 1, 'the cards shown sit in one row');

  await h.page.setViewportSize({ width: 500, height: 800 });
  await h.page.waitForTimeout(300);
  const narrow = await h.page.evaluate(() => ({
    cols: getComputedStyle(document.getElementById('hm-grid')).gridTemplateColumns.split(' ').length,
    strip: getComputedStyle(document.querySelector('#hm-activity .af-compact .af-grid')).display,
    snap: getComputedStyle(document.querySelector('#hm-activity .af-compact .af-grid')).scrollSnapType,
  }));
  assert.equal(narrow.cols, 1);
  assert.equal(narrow.strip, 'flex');
  assert.match(narrow.snap, /x mandatory/);
  assert.ok(await visibleCards(h.page) >= 2, 'two replay cards kept');
  assert.deepEqual(h.problems, []);
  await h.page.setViewportSize({ width: 1280, height: 800 });
  await h.page.close();
});

test('search by keyboard: "/" focuses, arrows move, Enter picks', async () => {
  const h = await openHub();
  await h.page.keyboard.press('/');
  assert.equal(await h.page.evaluate(() => document.activeElement.id), 'hs-input');
  await h.page.keyboard.type('overlays');
  await h.page.waitForFunction(() => document.getElementById('hs-res').classList.contains('open'));
  const first = await h.page.evaluate(() => document.querySelector('#hs-res .hs-i.on b').textContent);
  assert.equal(first, 'Overlays');
  await h.page.keyboard.press('ArrowUp');
  await h.page.keyboard.press('ArrowDown');
  await h.page.keyboard.press('Enter');
  await h.page.waitForFunction(() => !document.getElementById('tab-overlays').hidden);
  assert.equal(await h.page.evaluate(() => document.getElementById('hs-input').value), '');
  await h.page.waitForFunction(() => document.getElementById('hs-res').hidden);
  assert.deepEqual(h.problems, []);
  await h.page.close();
});

test("What's new: the dialog takes the focus, arrow keys step, closing gives it back", async () => {
  const h = await openHub();
  await h.page.evaluate(() => document.getElementById('ver').click());
  await h.page.waitForFunction(() => document.querySelector('#wn-body .wn-v'), null, { timeout: 5000 }).catch(async (e) => {
    throw new Error(e.message + ' ' + h.problems.join('|') + ' ' + await h.page.evaluate(() => document.getElementById('tab-whatsnew').hidden + ' ' + document.getElementById('wn-body').innerHTML.slice(0, 300)));
  });
  // The page's own click: what matters here is where the focus goes.
  await h.page.evaluate(() => document.querySelector('#wn-body .wn-v[data-i="1"]').click());
  const state = () => h.page.evaluate(() => ({
    title: document.querySelector('.wn-dlg h2') && document.querySelector('.wn-dlg h2').textContent,
    focus: document.activeElement.getAttribute('title') || document.activeElement.className,
    open: document.querySelector('.wn-dlg').open,
  }));
  assert.deepEqual(await state(), { title: 'v3.5.2', focus: 'Close', open: true });
  await h.page.keyboard.press('ArrowRight');
  assert.equal((await state()).title, 'v2.10.0');
  await h.page.keyboard.press('ArrowLeft');
  await h.page.keyboard.press('ArrowLeft');
  assert.equal((await state()).title, 'v3.6.0');
  await h.page.keyboard.press('Escape');
  await h.page.waitForFunction(() => !document.querySelector('.wn-dlg').open);
  // The dialog's close event, which gives the focus back, comes in a task of its own after it
  // closed: on a busy machine later than the first look.
  await h.page.waitForFunction(() => document.activeElement && document.activeElement.hasAttribute('data-i'), null, { timeout: 5000 }).catch(() => {});
  assert.equal(await h.page.evaluate(() => document.activeElement.getAttribute('data-i')), '0');
  assert.deepEqual(h.problems, []);
  await h.page.close();
});
