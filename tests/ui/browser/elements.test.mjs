// The elements window in Chromium: all 17 elements as frames of the gadget page, placed by their
// anchors, dragged with the mouse while editing (re-anchored by the third they land in, stopped
// at the window's edge), the hit regions it reports outside editing, while editing, while
// dragging and with the duel deck's hand up, and a click on a card reaching the hub.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, until as untilWithin } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../../fakes/pages.mjs';

const LABELS = ['pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr',
  'progress', 'mods', 'mapinfo', 'mappp', 'stars', 'title', 'mapstats'];

let browser, pages;
before(async () => {
  pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: 'http://127.0.0.1:1' } });
  browser = await launchChromium({ viewport: { width: 1200, height: 900 } });
});
after(async () => {
  await browser.close();
  await pages.close();
});
// Seventeen frames load slowly on a busy machine: up to 20 s a step.
const until = (fn, what, ms = 20000) => untilWithin(fn, what, ms);

test('elements window: 17 frames, drags re-anchored and clamped, hit regions in every state, deck clicks', async () => {
  const cfg = {};
  LABELS.forEach((l, i) => { cfg[l] = { enabled: true, fx: (i % 5) / 5 + 0.05, fy: Math.floor(i / 5) / 4 + 0.05, ax: 0, ay: 0 }; });
  const bus = createBus({
    commands: {
      get_overlay_cfg: () => cfg,
      set_hit_regions: () => null,
      set_widget_position: (a) => { Object.assign(cfg[a.label], { fx: a.fx, fy: a.fy, ax: a.ax, ay: a.ay }); return null; },
    },
  });
  const hubGot = [];
  bus.attach('hub', (name, payload) => hubGot.push([name, payload]));
  const errors = [];
  const page = await openChromiumPage(browser, bus, { label: 'elements', url: pages.origin + '/elements.html',
    setup: (p) => { p.on('pageerror', (e) => errors.push(String(e))); } });
  const hits = () => bus.callsOf('set_hit_regions').map((c) => c.args);
  await until(() => page.evaluate((n) => document.querySelectorAll('.el-item').length === n
    && Array.from(document.querySelectorAll('.el-item')).every((e) => parseFloat(e.style.width) > 0), LABELS.length), '17 sized elements');
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.el-item iframe')).map((f) => new URL(f.src).search)),
    LABELS.map((l) => '?w=' + l + '&host=1'));
  assert.equal(bus.windowCalls.find((c) => c.method === 'setIgnoreCursorEvents').args[0], true);
  const { label: l0, interactive: i0, rects: r0 } = hits().at(-1);
  assert.deepEqual({ label: l0, interactive: i0, rects: r0 }, { label: 'elements', interactive: false, rects: [] }, 'outside editing every click goes to osu!');
  // What the window paints is what its elements report they paint, each inside its own frame.
  await until(() => Array.isArray(hits().at(-1).drawn) && hits().at(-1).drawn.length >= LABELS.length, 'the elements\' drawing reported');
  const frames = await page.evaluate(() => Array.from(document.querySelectorAll('.el-item')).map((e) => {
    const r = e.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom];
  }));
  for (const [x, y, w, h] of hits().at(-1).drawn)
    assert.ok(frames.some(([l, t, r, b]) => x >= Math.floor(l) && y >= Math.floor(t) && x + w <= Math.ceil(r) + 1 && y + h <= Math.ceil(b) + 1),
      `${[x, y, w, h]} lies in an element's frame`);

  bus.deliver('elements', 'edit-mode', true);
  await until(() => hits().at(-1).rects.length === 17, 'one box per element while editing');
  assert.equal(hits().at(-1).drawn, null, 'the whole window while editing');
  const box = async (label) => page.evaluate((l) => {
    const r = document.querySelector('.el-item[data-label="' + l + '"]').getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  }, label);
  const b = await box('pp');
  const n0 = hits().length;
  await page.mouse.move(b.x + b.w / 2, b.y + b.h / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.w / 2 + 900, b.y + b.h / 2 + 40, { steps: 5 });
  assert.ok(hits().slice(n0).some((h) => h.interactive === true && h.rects.length === 0), 'a drag keeps the mouse');
  await page.mouse.up();
  await until(() => bus.callsOf('set_widget_position').length === 1, 'the drop saved');
  const saved = bus.callsOf('set_widget_position')[0].args;
  assert.equal(saved.label, 'pp');
  assert.equal(saved.ax, 1, 'the right third anchors on the right');
  const after = await box('pp');
  assert.ok(Math.abs(after.x - (b.x + 900)) <= 1, 'it stays where it was dropped');
  assert.ok(Math.abs(saved.fx * 1200 - (after.x + after.w)) < 1.5);
  assert.equal(hits().at(-1).interactive, false);

  const m = await box('mapinfo');
  await page.mouse.move(m.x + 10, m.y + 10);
  await page.mouse.down();
  await page.mouse.move(m.x + 5000, m.y - 5000, { steps: 3 });
  await page.mouse.up();
  await until(() => bus.callsOf('set_widget_position').length === 2, 'the second drop saved');
  const clamped = await box('mapinfo');
  assert.deepEqual([Math.round(clamped.x + clamped.w), Math.round(clamped.y)], [1200, 0], 'stopped at the edge');

  bus.deliver('elements', 'edit-mode', false);
  await until(() => hits().at(-1).rects.length === 0, 'no boxes after editing');
  bus.deliver('elements', 'deck-state', { mode: 'choose', cards: [{ key: 'k1', title: 'Card', text: 'x' }, { key: 'k2', title: 'Two', text: 'y' }] });
  await until(() => hits().at(-1).rects.length === 6, 'the two cards and four buttons take the mouse');
  const last = hits().at(-1);
  assert.equal(last.interactive, false);
  const card = await page.evaluate(() => { const r = document.querySelector('.deck-card').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
  assert.deepEqual(last.rects[0], [Math.round(card[0] - 4), Math.round(card[1] - 4), Math.round(card[2] + 8), Math.round(card[3] + 8)]);
  await page.click('.deck-card');
  await until(() => hubGot.some(([n]) => n === 'deck-click'), 'the click reached the hub');
  assert.deepEqual(hubGot.find(([n]) => n === 'deck-click')[1], { act: 'card', key: 'k1' });
  assert.ok(hubGot.some(([n]) => n === 'deck-request'));
  bus.deliver('elements', 'deck-state', { mode: 'none' });
  await until(() => hits().at(-1).rects.length === 0 && hits().at(-1).interactive === false, 'the hand gone: clicks go to osu!');
  assert.deepEqual(errors, []);
  await page.close();
  bus.close();
});

test('an overlay dragged on the window table lands snapped 380 ms after the last move, the guides page draws the line', async () => {
  for (const dpr of [1]) {
    const br = dpr === 1 ? browser : await launchChromium({ args: ['--force-device-scale-factor=' + dpr], viewport: null });
    const bus = createBus({ commands: { set_hit_regions: () => null } });
    const table = { windows: { live: { x: 100, y: 100, width: 200, height: 100, visible: true, dpr } },
      monitors: [{ name: 'a', x: 0, y: 0, width: 1920, height: 1080, dpr }] };
    const live = await openChromiumPage(br, bus, { label: 'live', url: pages.origin + '/index.html',
      setup: (p) => p.addInitScript((t) => { window.__APP_STUB_SCREEN__ = t; }, table) });
    const guides = await openChromiumPage(br, bus, { label: 'guides', url: pages.origin + '/guides.html' });
    await live.waitForFunction(() => typeof window.__ovChrome === 'object');
    bus.deliver('live', 'edit-mode', true);
    await live.waitForFunction(() => document.body.classList.contains('editing'));
    const w = await live.evaluate(() => __APP_STUB_SCREEN__.windows.live.width);
    const centred = Math.round(960 - w / 2);
    // The line shows only from the last move until 900 ms after the snap, a window a slowed test
    // can poll past: the guides page notes every centre line as it is drawn.
    await guides.evaluate(() => {
      window.__centreLines = [];
      new MutationObserver(() => {
        for (const el of document.querySelectorAll('.ln.k-c')) {
          window.__centreLines.push({ left: parseFloat(el.style.left), text: el.textContent, count: document.querySelectorAll('.ln.k-c').length });
        }
      }).observe(document.getElementById('lines'), { childList: true });
    });
    await live.evaluate(() => document.querySelector('.widget').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
    // The moves are made 60 ms apart on the page's own timers: made from here, a test slowed by a
    // busy machine could leave more than 380 ms between two of them and so end the drag early.
    // The same goes for the look 200 ms after the last move, before the drop's 380 ms are up.
    const before = await live.evaluate(async (xs) => {
      const wait = (ms) => new Promise((r) => setTimeout(r, ms));
      for (const x of xs) {
        __APP_STUB_MOVE__(x, 400);
        await wait(60);
      }
      await wait(140);
      return __APP_STUB_SCREEN__.windows.live.x;
    }, [300, 600, centred - 9]);
    assert.equal(before, centred - 9, 'no snap before 380 ms');
    await until(() => guides.evaluate(() => window.__centreLines.length > 0), 'the centre line drawn');
    await until(() => live.evaluate((c) => __APP_STUB_SCREEN__.windows.live.x === c, centred), 'snapped to the middle');
    const drawn = await guides.evaluate(() => window.__centreLines);
    for (const l of drawn) assert.deepEqual(l, { left: 960 / dpr, text: 'Center', count: 1 });
    await until(() => guides.evaluate(() => document.querySelectorAll('.ln').length === 0), 'cleared 900 ms later', 3000);
    assert.equal(await live.evaluate(() => window.devicePixelRatio), dpr);
    await live.close();
    await guides.close();
    if (br !== browser) await br.close();
    bus.close();
  }
});
