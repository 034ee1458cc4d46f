// The hub's panel as Chromium draws it: the deep shadow around the panel is the one the look asks
// for (0 30px 80px at 60 % black under the 20px-rounded panel, on the dim), pixel for pixel
// against the same shadow drawn by the same browser on a plain box, at the hub window's size and
// on a full-HD screen; and the font files the page preloads are the faces its first screen draws
// with, each fetched once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { decodePng } from './png.mjs';

let pages, svc;
before(async () => {
  pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9' } });
  // A service that answers: without one the hub says "Can't reach the server" in a bar over the
  // top of the screen once two requests have failed, over the shadow, sooner or later by the load.
  svc = await startService();
});
after(async () => { await pages.close(); await svc.close(); });

// The hub in its panel mode, for a player past the first-run setup, or on the first run, whose
// wizard dims the panel.
async function openHub(browser, { firstRun = false } = {}) {
  const bus = createBus({ serviceUrl: svc.url, version: '3.6.31', commands: { hub_mode: () => 'overlay', perf_usage: () => ({ ready: true }) } });
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank', setup: (p) => p.addInitScript((first) => {
    try { if (!first) localStorage.setItem('setup_done', '1'); localStorage.setItem('layout_inited', '1'); } catch (e) { /* not this document */ }
  }, firstRun) });
  const fonts = [];
  page.on('request', (r) => { if (r.url().endsWith('.woff2')) fonts.push(new URL(r.url()).pathname); });
  await page.goto(pages.origin + '/hub.html');
  await page.waitForFunction(() => document.readyState === 'complete');
  await page.evaluate(() => document.fonts.ready);
  return { page, bus, fonts };
}

// The panel's box alone over the same dim, with the asked-for shadow.
const reference = ({ left, top, width, height, bg, line }) => `<!doctype html><html><head><style>
:root { color-scheme: dark; }
html { background: #fff; }
body { margin: 0; }
.dim { position: fixed; inset: 0; background: rgba(6, 3, 5, .78); }
.box { position: absolute; box-sizing: border-box; left: ${left}px; top: ${top}px; width: ${width}px; height: ${height}px;
  background: ${bg}; border: 1px solid ${line}; border-radius: 20px; box-shadow: 0 30px 80px rgba(0, 0, 0, .6); }
</style></head><body><div class="dim"></div><div class="box"></div></body></html>`;

// Whether a pixel is the panel's own: its box, less what lies beyond the rounding of its corners;
// a pixel's breadth more is left out along the edges, where its border and contents begin.
function panelPixel({ left, top, width, height }, x, y) {
  const [l, t, r, b] = [left, top, left + width, top + height];
  if (x + 1 <= l - 1 || x >= r + 1 || y + 1 <= t - 1 || y >= b + 1) return false;
  const cx = x < l + 20 ? l + 20 : x + 1 > r - 20 ? r - 20 : null;
  const cy = y < t + 20 ? t + 20 : y + 1 > b - 20 ? b - 20 : null;
  return cx === null || cy === null || Math.hypot(x + 0.5 - cx, y + 0.5 - cy) < 21.5;
}

test('the deep shadow around the panel is the asked-for shadow, pixel for pixel, the first-run wizard\'s dim within the panel', async () => {
  for (const [width, height, firstRun] of [[1280, 800, false], [1920, 1080, false], [1920, 1080, true]]) {
    const browser = await launchChromium({ viewport: { width, height } });
    try {
      const h = await openHub(browser, { firstRun });
      if (firstRun) await h.page.waitForSelector('#wiz:not([hidden])');
      // Over osu! the window is see-through: a white game picture behind the dim shows every step
      // of the shadow (over the dark default canvas its whole depth is five levels).
      await h.page.addStyleTag({ content: 'html { background: #fff; }' });
      await h.page.waitForTimeout(600); // the Home pane's entrance
      const box = await h.page.evaluate(() => {
        const shell = document.querySelector('.shell');
        const r = shell.getBoundingClientRect();
        const st = getComputedStyle(shell);
        return { left: r.left, top: r.top, width: r.width, height: r.height, bg: st.backgroundColor, line: st.borderTopColor,
          win: document.body.classList.contains('win') };
      });
      assert.equal(box.win, false, 'the hub is in its panel mode');
      const hub = decodePng(await h.page.screenshot());
      await h.page.close();
      h.bus.close();
      const ref = await browser.newPage();
      await ref.setContent(reference(box));
      const want = decodePng(await ref.screenshot());
      await ref.close();
      let worst = { d: 0 };
      let shadowed = 0;
      const far = want.data.subarray(0, 3);
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          if (panelPixel(box, x, y)) continue;
          const i = (y * width + x) * 4;
          for (let c = 0; c < 3; c++) {
            const d = Math.abs(hub.data[i + c] - want.data[i + c]);
            if (d > worst.d) worst = { d, x, y, hub: [...hub.data.subarray(i, i + 3)], want: [...want.data.subarray(i, i + 3)] };
          }
          if (want.data[i] < far[0] - 20) shadowed++;
        }
      }
      assert.ok(shadowed > 1000, 'the reference darkens the dim beside the panel');
      // On whole pixels the two agree exactly. Where the panel's box falls between pixels (96 % of
      // 1280 is 1228.8), the hub's panel is drawn on a layer of its own with the fraction and laid
      // over the dim, the reference in one pass: their blends may round one step apart, no more.
      const whole = [box.left, box.top, box.width, box.height].every(Number.isInteger);
      assert.ok(worst.d <= (whole ? 0 : 1), `${width}x${height}${firstRun ? ', first run' : ''}: the largest difference ${JSON.stringify(worst)}`);
    } finally {
      await browser.close();
    }
  }
});

test('the fonts the hub preloads are the faces its first screen draws with, each fetched once', async () => {
  const browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
  try {
    const h = await openHub(browser);
    await h.page.waitForTimeout(300);
    const preloaded = await h.page.evaluate(() => Array.from(document.querySelectorAll('link[rel="preload"][as="font"]'),
      (l) => new URL(l.href).pathname));
    assert.ok(preloaded.length > 0, 'the page preloads its fonts');
    // A preload the style sheets' fetch cannot take (another address, or without crossorigin, as
    // fonts are fetched) is a second download of the same file.
    assert.deepEqual(h.fonts.slice().sort(), [...new Set(h.fonts)].sort(), 'each font file fetched once');
    // What the first screen draws with is there before its first layout, and nothing is fetched
    // for it that it does not draw.
    assert.deepEqual(h.fonts.slice().sort(), preloaded.slice().sort());
    await h.page.close();
    h.bus.close();
  } finally {
    await browser.close();
  }
});
