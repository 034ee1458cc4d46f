// What Home costs while it is the shown tab: script time per second (Chromium's own ScriptDuration
// through CDP Performance.getMetrics) and DOM mutations in the page over a window of seconds, with
// a run going and the fake service holding live players, replays, friends and activity; against
// the same hub with the Feedback tab shown, in the same run.
// Targets: Home at most 1.5 times the other tab's script time, and no mutation while nothing changes.
//   node tests/bench/home.mjs [seconds per window, default 10]
import { launchChromium } from '../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../fakes/pages.mjs';
import { startService } from '../fakes/service.mjs';

const SECONDS = Number(process.argv[2]) || 10;
const now = Date.now();
const svc = await startService();
svc.reply('GET /api/me', [{ status: 200, body: { user: { id: 1, username: 'Lumen' } }, times: Infinity }]);
svc.seed({
  users: { tk: { id: 1, username: 'Lumen' } },
  lists: {
    'watch/players': { players: Array.from({ length: 12 }, (_, i) => ({ id: 100 + i, username: 'Live' + i, playing: true, watchers: 50 - i, map: 'Map ' + i })) },
    recordings: { items: Array.from({ length: 6 }, (_, i) => ({ id: 500 + i, title: 'Replay ' + i })) },
    friends: { friends: Array.from({ length: 12 }, (_, i) => ({ id: 200 + i, username: 'Friend' + i, presence: i % 3 ? { status: 'online', state: i % 2 ? 2 : 0, map: 'M' + i } : { status: 'offline', last_seen: now - i * 3600000 } })) },
    activity: {
      following: 8,
      items: Array.from({ length: 12 }, (_, i) => (i < 2
        ? { kind: 'live', at: now, user: { id: 100 + i, username: 'Live' + i }, live: { map: 'Map ' + i, watchers: 3 } }
        : { kind: 'replay', at: now - i * 600000, user: { id: 300 + i, username: 'F' + i }, ref: { kind: 'replay', id: 700 + i, set: 1000 + i, map: 'Map ' + i } })),
    },
  },
});
const pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: svc.url } });
const browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
const bus = createBus({
  serviceUrl: svc.url, version: '3.6.31',
  commands: {
    hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, update_check: () => null, overlay_env: () => null,
    perf_usage: () => ({ ready: true }), smooth_mode_get: () => true, toast_overlay: () => null, taskbar_keep_get: () => true,
    set_widget_enabled: () => null,
  },
});
const page = await openChromiumPage(browser, bus, {
  label: 'hub', url: 'about:blank',
  setup: (p) => p.addInitScript(() => {
    if (location.protocol !== 'http:') return;
    localStorage.setItem('token', 'tk');
    localStorage.setItem('setup_done', '1');
    localStorage.setItem('whats_new_seen', '3.6.31');
    document.addEventListener('DOMContentLoaded', () => {
      window.ReplayCards = { rec: (it) => '<article class="rc" style="height:120px">' + it.title + '</article>' };
    });
  }),
});
await page.goto(pages.origin + '/hub.html');
await page.waitForFunction(() => document.querySelectorAll('#hm-replays .rc').length === 6 && document.querySelector('#hm-live-row [data-player]'), null, { timeout: 15000 });
// A run in progress: the clock stands between plays, so the card has nothing new to draw.
await page.evaluate(() => {
  Object.assign(Run.state, {
    status: 'running', category: { kind: 'timed', limit_min: 10, mode: 'osu', variant: '' },
    plays: [{ pp: 100 }], playMs: 125000, countAt: 0,
  });
});
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
const scriptSeconds = async () => {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'ScriptDuration').value;
};

async function measure(tab) {
  await page.evaluate((name) => document.querySelector('.tab[data-tab="' + name + '"]').click(), tab);
  await page.waitForTimeout(2000);
  await page.evaluate(() => {
    window.__benchMutations = { page: 0, home: 0, where: {} };
    const home = document.getElementById('tab-home');
    window.__benchObserver = new MutationObserver((list) => {
      const m = window.__benchMutations;
      m.page += list.length;
      for (const r of list) {
        const t = r.target.nodeType === 1 ? r.target : r.target.parentElement;
        if (home.contains(t)) m.home += 1;
        const name = t ? (t.id ? '#' + t.id : t.tagName.toLowerCase() + (t.classList[0] ? '.' + t.classList[0] : '')) : '?';
        m.where[name] = (m.where[name] || 0) + 1;
      }
    });
    window.__benchObserver.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  const s0 = await scriptSeconds();
  const t0 = Date.now();
  await page.waitForTimeout(SECONDS * 1000);
  const s1 = await scriptSeconds();
  const wall = (Date.now() - t0) / 1000;
  const mutations = await page.evaluate(() => { window.__benchObserver.disconnect(); return window.__benchMutations; });
  const busiest = Object.entries(mutations.where).sort((a, b) => b[1] - a[1]).slice(0, 3).map(([k, n]) => k + ' ' + n).join(', ');
  return { tab, msPerSecond: ((s1 - s0) * 1000) / wall, mutations: mutations.page, home: mutations.home, busiest };
}

const other = await measure('feedback');
const home = await measure('home');
const ratio = other.msPerSecond > 0 ? home.msPerSecond / other.msPerSecond : Infinity;
console.log(`window: ${SECONDS} s per tab, a run going, fake data`);
for (const r of [home, other]) {
  console.log(`${r.tab.padEnd(9)} script ${r.msPerSecond.toFixed(2)} ms/s   DOM mutations: page ${r.mutations}, Home pane ${r.home}   (most: ${r.busiest || 'none'})`);
}
console.log(`Home / other tab: ${ratio.toFixed(2)}x (target 1.5x or less)   mutations in the Home pane while idle: ${home.home} (target 0)`);
await browser.close();
await pages.close();
await svc.close();
