// What dragging costs in the layout studio (Chromium, the real overlay pages in their frames
// playing made-up numbers): one overlay dragged for 3 s by pointer moves every 16.7 ms with 20
// overlays on the tab, against the same drag with it alone, in the same run. Prints long tasks
// (> 50 ms), frames drawn and the 95th-percentile gap between frames for both (targets: no more
// long tasks than alone, frames at least 0.9x, p95 gap at most 1.5x); asserts nothing.
// Both drags start once every frame has loaded and settled (frames still loading are not the
// drag's work), after one untimed press in the hub: its first press makes the page's audio
// context, and the browser's first one starts its audio service (up to a second in headless
// Chromium), which would land in whichever drag came first.
//   node tests/bench/studio-drag.mjs [runs, default 3]
import { launchChromium } from '../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../fakes/pages.mjs';

const RUNS = Number(process.argv[2]) || 3;
const LABELS = ['live', 'pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress', 'mapinfo', 'mappp', 'stars',
  'title', 'mapstats', 'mods', 'board', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'notice', 'party', 'boardplay'];
const MANY = LABELS.filter((l) => !['stream', 'notice', 'party', 'chat', 'playlist', 'session', 'keys', 'mods'].includes(l)).slice(0, 20);

const pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9' } });
const browser = await launchChromium({ viewport: { width: 1400, height: 860 } });

async function dragOnce(on) {
  const cfg = Object.fromEntries(LABELS.map((l, i) => [l, { enabled: on.includes(l), fx: (i % 5) / 5 + 0.05, fy: Math.floor(i / 5) / 6 + 0.05, ax: 0, ay: 0, mon: null }]));
  const bus = createBus({
    commands: {
      hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, set_widget_enabled: () => null, set_force_exclusive: () => null,
      set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null, overlay_env: () => ({ w: 1920, h: 1080 }),
      perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }), smooth_mode_get: () => true, toast_overlay: () => null,
      get_overlay_cfg: () => cfg, set_overlay_cfg: () => null, set_studio: () => null, set_widget_position: () => null, cfg_was_saved: () => true,
      backend_request: () => ({ status: 503, body: '{}' }),
    },
  });
  const page = await openChromiumPage(browser, bus, {
    label: 'hub', url: 'about:blank',
    setup: (p) => p.addInitScript((labels) => {
      try {
        for (const k of ['setup_done', 'layout_inited', 'mig_board_screens', 'mig_board_split', 'mig_boardplay_default']) localStorage.setItem(k, '1');
        for (const l of labels) localStorage.setItem('opts_' + l, '{"show":"always"}');
      } catch (e) { /* not this document */ }
    }, LABELS),
  });
  await page.goto(pages.origin + '/hub.html?t=' + Math.random());
  await page.waitForFunction(() => document.readyState === 'complete' && window.Studio);
  await page.evaluate(() => Studio.open(null, 'always'));
  await page.waitForFunction((n) => {
    const frames = Array.from(document.querySelectorAll('.sd-item iframe'));
    return frames.length === n && frames.every((f) => f.contentDocument && f.contentDocument.readyState === 'complete' && f.contentWindow.__fire);
  }, on.length, { timeout: 60000, polling: 100 });
  await page.waitForTimeout(1500);
  await page.evaluate(() => {
    document.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 2 }));
    document.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, button: 2 }));
  });
  await page.waitForTimeout(300);
  const r = await page.evaluate(() => new Promise((resolve) => {
    const long = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) long.push(e.duration); }).observe({ type: 'longtask' });
    const hit = document.querySelector('.sd-item[data-l="live"] .sd-hit');
    const b = hit.getBoundingClientRect();
    const x0 = b.left + b.width / 2, y0 = b.top + b.height / 2;
    const stamps = [];
    let on = true;
    const frame = (t) => { stamps.push(t); if (on) requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
    const ev = (type, x, y) => new PointerEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y, pointerId: 1, isPrimary: true });
    hit.dispatchEvent(ev('pointerdown', x0, y0));
    const start = performance.now();
    const timer = setInterval(() => {
      const t = performance.now() - start;
      const x = x0 + 300 * Math.sin(t / 500), y = y0 + 150 * Math.sin(t / 350);
      window.dispatchEvent(ev('pointermove', x, y));
      if (t >= 3000) {
        clearInterval(timer);
        window.dispatchEvent(ev('pointerup', x, y));
        on = false;
        setTimeout(() => {
          const gaps = stamps.slice(1).map((s, i) => s - stamps[i]).sort((a, b2) => a - b2);
          resolve({ long: long.length, frames: stamps.length, p95: gaps[Math.floor(gaps.length * 0.95)] || 0 });
        }, 100);
      }
    }, 16.7);
  }));
  await page.close();
  bus.close();
  return r;
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const alone = [], many = [];
for (let i = 0; i < RUNS; i++) {
  alone.push(await dragOnce(['live']));
  many.push(await dragOnce(MANY));
}
const sum = (list) => ({ long: median(list.map((r) => r.long)), frames: median(list.map((r) => r.frames)), p95: median(list.map((r) => r.p95)) });
const a = sum(alone), m = sum(many);
console.log(`alone:       ${a.long} long tasks, ${a.frames} frames, p95 frame gap ${a.p95.toFixed(1)} ms (median of ${RUNS})`);
console.log(`20 overlays: ${m.long} long tasks, ${m.frames} frames, p95 frame gap ${m.p95.toFixed(1)} ms`);
console.log(`long tasks ${m.long} vs ${a.long} (target: no more); frames ${(m.frames / a.frames).toFixed(2)}x (target >= 0.9); p95 gap ${(m.p95 / a.p95).toFixed(2)}x (target <= 1.5)`);
await browser.close();
await pages.close();
