// What the hub costs to open and to use, in Chromium with the page interface stand-in:
// navigation to first contentful paint of hub.html against an empty page (median of 10 each,
// target at most 4x), and long tasks (> 50 ms) during a click through every visible tab against
// the same clicks on the empty page (target: none beyond the empty page's). Prints all figures.
//   node tests/bench/hub.mjs [runs, default 10]
import { launchChromium } from '../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../fakes/pages.mjs';

const RUNS = Number(process.argv[2]) || 10;
const commands = {
  hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, set_widget_enabled: () => null,
  set_force_exclusive: () => null, set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null,
  overlay_env: () => null, perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }),
  smooth_mode_get: () => true, toast_overlay: () => null, backend_request: () => ({ status: 503, body: '{}' }),
};
// The empty page carries the same tab buttons, so that the clicks do the same work on its side.
const EMPTY = '<!doctype html><html><head><meta charset="utf-8"><title>empty</title></head><body>'
  + Array.from({ length: 15 }, (_, i) => '<button class="tab" data-tab="t' + i + '">Tab ' + i + '</button>').join('') + '</body></html>';
const pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9' }, pages: { '/empty.html': EMPTY } });
const browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];

async function measure(path) {
  const bus = createBus({ commands, version: '3.6.31' });
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank' });
  await page.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longTasks.push(e.duration); })
      .observe({ type: 'longtask', buffered: true });
  });
  await page.goto(pages.origin + path + '?t=' + Math.random());
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
  const fcp = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0].startTime);
  await page.waitForTimeout(300);
  await page.evaluate(() => { window.__longTasks.length = 0; });
  const tabs = await page.$$eval('.tab', (list) => list.map((t, i) => (t.offsetParent ? i : -1)).filter((i) => i >= 0));
  for (const i of tabs) {
    await page.evaluate((n) => document.querySelectorAll('.tab')[n].click(), i);
    await page.waitForTimeout(120);
  }
  const long = await page.evaluate(() => window.__longTasks.slice());
  await page.close();
  bus.close();
  return { fcp, long, tabs: tabs.length };
}

const hub = [], empty = [];
let hubLong = [], emptyLong = [], tabCount = 0;
for (let i = 0; i < RUNS; i++) {
  const e = await measure('/empty.html');
  const h = await measure('/hub.html');
  empty.push(e.fcp);
  hub.push(h.fcp);
  hubLong = hubLong.concat(h.long);
  emptyLong = emptyLong.concat(e.long);
  tabCount = h.tabs;
}
const ratio = median(hub) / median(empty);
const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
console.log(`first contentful paint, median of ${RUNS}: hub.html ${median(hub).toFixed(1)} ms, empty page ${median(empty).toFixed(1)} ms, ratio ${ratio.toFixed(2)} (target <= 4)`);
console.log(`  hub runs: ${fmt(hub)}`);
console.log(`  empty runs: ${fmt(empty)}`);
console.log(`long tasks (> 50 ms) while clicking ${tabCount} tabs, ${RUNS} rounds: hub ${hubLong.length} [${fmt(hubLong)}], empty ${emptyLong.length} [${fmt(emptyLong)}] (target: none beyond the empty page's)`);
await browser.close();
await pages.close();
