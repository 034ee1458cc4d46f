// What the weather costs the machine: Chromium drawing in software (--disable-gpu) at
// 1920x1080 with the page focused, each effect for a few seconds, main-thread task time per
// drawn frame against a blank page running an empty frame loop in the same run; then the
// window reported hidden: frames asked for and task time per second against the blank page.
//   node tests/bench/weather.mjs [seconds per effect, default 5] [theme, default midnight] [effects, default all: a,b]
// With WEATHER_TRACE set, each effect's renderer main thread is traced and its time by event printed.
import { pathToFileURL } from 'node:url';
import { resolve } from 'node:path';
import { launchChromium } from '../fakes/chromium.mjs';
import { mainThreadSelfTimes } from './bench-page.mjs';

const SECONDS = Number(process.argv[2]) || 5;
const THEME = process.argv[3] || 'midnight';
const ALL = ['spring', 'summer', 'autumn', 'winter', 'rain', 'stars', 'fireflies', 'embers', 'bubbles',
  'confetti', 'aurora'];
const EFFECTS = process.argv[4] ? process.argv[4].split(',').filter((e) => ALL.includes(e)) : ALL;
const THEMES_PAGE = pathToFileURL(resolve('tests/ui/pages/themes.html')).href;
const BLANK_PAGE = pathToFileURL(resolve('tests/ui/pages/blank.html')).href;
const FRAME_MS = 1000 / 60;

const browser = await launchChromium({ args: ['--disable-gpu'], viewport: { width: 1920, height: 1080 } });

async function open(url, storage) {
  const page = await browser.newPage();
  await page.addInitScript((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
    // Counts the frames the page asks for and the time its frame callbacks take.
    window.__asked = 0;
    window.__scriptMs = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (fn) => {
      window.__asked++;
      return raf((ts) => {
        const t0 = performance.now();
        fn(ts);
        window.__scriptMs += performance.now() - t0;
      });
    };
  }, storage);
  await page.goto(url);
  await page.bringToFront();
  if (!(await page.evaluate(() => document.hasFocus()))) throw new Error('the page does not have the focus');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  return { page, cdp };
}

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Frames drawn by the page: the weather's own counter (and its shooting stars'), or the loop's.
const drawn = () => {
  const w = window.Theme && Theme.weather;
  if (!w) return window.__frames || 0;
  return w.frames;
};

async function measure(page, cdp, seconds) {
  await page.waitForTimeout(500);
  const t0 = await taskSeconds(cdp);
  const f0 = await page.evaluate(drawn);
  const a0 = await page.evaluate(() => window.__asked);
  const s0 = await page.evaluate(() => window.__scriptMs);
  await page.waitForTimeout(seconds * 1000);
  const t1 = await taskSeconds(cdp);
  const f1 = await page.evaluate(drawn);
  const a1 = await page.evaluate(() => window.__asked);
  const s1 = await page.evaluate(() => window.__scriptMs);
  return { taskMs: (t1 - t0) * 1000, frames: f1 - f0, asked: a1 - a0, scriptMs: s1 - s0, seconds };
}

function hide(page) {
  // Stands in for the window hook that reports the native window hidden.
  return page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { get: () => true, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

const pad = (s, n) => String(s).padEnd(n);
const fmt = (v, d = 2) => v.toFixed(d);

const blank = await open(BLANK_PAGE, {});
const base = await measure(blank.page, blank.cdp, SECONDS);
const basePerFrame = base.taskMs / Math.max(1, base.frames);
console.log(`weather on ${THEME}, 1920x1080, software drawing, ${SECONDS} s each`);
console.log('ms/frame: main-thread task time per drawn frame; script ms: the frame callbacks alone');
console.log(`blank page: ${base.frames} frames, ${fmt(basePerFrame, 3)} ms task time per frame`);
console.log(pad('effect', 11) + pad('frames', 8) + pad('ms/frame', 10) + pad('of 16.7 ms', 12) + pad('x blank', 9) +
  pad('script ms', 11) + 'target');
for (const fx of EFFECTS) {
  const { page, cdp } = await open(THEMES_PAGE, { theme: THEME, theme_fx: fx });
  const events = [];
  if (process.env.WEATHER_TRACE) {
    cdp.on('Tracing.dataCollected', (d) => { for (const e of d.value) events.push(e); });
    await cdp.send('Tracing.start', { categories: 'devtools.timeline,blink', transferMode: 'ReportEvents' });
  }
  const r = await measure(page, cdp, SECONDS);
  if (process.env.WEATHER_TRACE) {
    const done = new Promise((res) => cdp.once('Tracing.tracingComplete', res));
    await cdp.send('Tracing.end');
    await done;
    console.log('  main thread by event: ' + mainThreadSelfTimes(events));
  }
  const per = r.taskMs / Math.max(1, r.frames);
  const share = (per / FRAME_MS) * 100;
  console.log(pad(fx, 11) + pad(r.frames, 8) + pad(fmt(per), 10) + pad(fmt(share, 1) + ' %', 12) +
    pad(fmt(per / basePerFrame, 1), 9) + pad(fmt(r.scriptMs / Math.max(1, r.frames)), 11) +
    (share < 25 ? 'under 25 %' : 'OVER 25 %'));
  await page.close();
}

console.log('\nwindow reported hidden');
await hide(blank.page);
const baseHidden = await measure(blank.page, blank.cdp, SECONDS);
const { page, cdp } = await open(THEMES_PAGE, { theme: THEME, theme_fx: 'rain' });
await hide(page);
await page.waitForTimeout(200);
const hid = await measure(page, cdp, SECONDS);
const perSecond = (r) => r.taskMs / r.seconds;
console.log(`rain: ${hid.asked} frames asked (target 0), ${fmt(perSecond(hid), 2)} ms task time per second`);
console.log(`blank page: ${fmt(perSecond(baseHidden), 2)} ms task time per second; ratio ` +
  `${fmt(perSecond(hid) / Math.max(1e-6, perSecond(baseHidden)), 2)}x (target about 1x)`);
await browser.close();
