// The layout studio in Chromium over the real overlay pages in their frames: frames report their
// size and play made-up numbers, no framed page sends a command of its own (only the online
// service's request goes through), the stage keeps every overlay on it while it is sized, zoom
// stays between Fit and 400 %, drops on the stage and on the element hub, locks, keys; a move
// shown as it goes and saved once where it was let go. A screenshot of the editor goes to
// build-shots/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage, REPO } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';

const SHOTS = process.env.MIRELOQUIN_SHOTS || join(REPO, 'build-shots');
const LABELS = ['live', 'pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress', 'mapinfo', 'mappp', 'stars',
  'title', 'mapstats', 'mods', 'board', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'notice', 'party', 'boardplay'];
const ON = { live: [0.8, 0.2], run: [0.78, 0.01], boardplay: [0, 0.16], pp: [0.9, 0.2], chat: [0.3, 0.8] };

let browser, pages, svc;
before(async () => {
  svc = await startService();
  pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: svc.url } });
  browser = await launchChromium({ viewport: { width: 1400, height: 860 } });
  mkdirSync(SHOTS, { recursive: true });
});
after(async () => {
  await browser.close();
  await pages.close();
  await svc.close();
});

async function openStudio() {
  const state = { cfg: Object.fromEntries(LABELS.map((l) => [l, { enabled: !!ON[l], fx: (ON[l] || [0.4])[0], fy: (ON[l] || [0, 0.4])[1], ax: 0, ay: 0, mon: null }])) };
  const bus = createBus({
    serviceUrl: svc.url, version: '3.6.31',
    commands: {
      hub_mode: () => 'window', close_hub: () => null, banner_show: () => true,
      set_widget_enabled: (a) => { state.cfg[a.label].enabled = a.enabled; return null; }, set_force_exclusive: () => null,
      set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null, overlay_env: () => ({ w: 1920, h: 1080 }),
      perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }), smooth_mode_get: () => true, toast_overlay: () => null,
      get_overlay_cfg: () => state.cfg, set_overlay_cfg: (a) => { state.cfg = a.cfg; return null; }, set_studio: () => null,
      set_widget_position: (a) => { Object.assign(state.cfg[a.label], { fx: a.fx, fy: a.fy, ax: a.ax, ay: a.ay }); return null; },
      set_edit_mode: () => null, cfg_was_saved: () => true,
    },
  });
  const problems = [];
  const page = await openChromiumPage(browser, bus, {
    label: 'hub', url: 'about:blank',
    setup: async (p) => {
      p.on('pageerror', (e) => problems.push(String(e)));
      await p.addInitScript(() => {
        try { localStorage.setItem('setup_done', '1'); localStorage.setItem('layout_inited', '1'); } catch (e) { /* not this document */ }
      });
    },
  });
  await page.goto(pages.origin + '/hub.html');
  await page.waitForFunction(() => document.readyState === 'complete' && window.Studio);
  return { page, bus, state, problems };
}
const box = (page, sel) => page.$eval(sel, (el) => { if (el.closest('.sd-right')) el.scrollIntoView({ block: 'center' }); const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
async function drag(page, from, to, steps = 12) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
  await page.waitForTimeout(80);
}
const mid = (b) => ({ x: b.x + b.w / 2, y: b.y + b.h / 2 });

test('the studio over the real overlay frames: sizes reported, made-up numbers, no framed command gets out', async () => {
  const h = await openStudio();
  const before = h.bus.calls.length;
  await h.page.evaluate(() => Studio.open(null, 'playing'));
  await until(() => h.page.evaluate(() => Array.from(document.querySelectorAll('.sd-item')).every((it) => {
    const f = it.querySelector('iframe');
    return f.contentWindow && f.contentWindow.__studio;
  })), 'every frame loaded', 15000);
  await h.page.waitForTimeout(1500);
  const sizes = await h.page.evaluate(() => Array.from(window.__studioState.S.items, ([l, it]) => [l, it.nat.w, it.nat.h]));
  assert.equal(sizes.length, Object.values(h.state.cfg).filter((c) => c.enabled).length);
  for (const [l, w, hgt] of sizes) assert.ok(!(w === 220 && hgt === 90), l + ' reported its own size');
  const liveText = await h.page.$eval('.sd-item[data-l="live"] iframe', (f) => f.contentDocument.body.textContent);
  assert.match(liveText, /\d/, 'the live frame plays numbers');
  const framed = h.bus.calls.slice(before).map((c) => c.cmd);
  for (const cmd of ['set_hit_regions', 'pop_state', 'set_edit_mode', 'set_widget_enabled', 'reset_widget_position']) {
    assert.ok(!framed.includes(cmd), cmd + ' came from a frame');
  }
  assert.deepEqual(h.problems, []);
  await h.page.screenshot({ path: join(SHOTS, 'studio.png') });
  await h.page.close();
});

test('on the stage: corners never push an overlay off it, zoom between Fit and 400 %, drops, locks and keys', async () => {
  const h = await openStudio();
  await h.page.evaluate(() => Studio.open('live'));
  await h.page.waitForTimeout(1200);
  const stage = await box(h.page, '.sd-stage');
  // A corner dragged far beyond the stage: the box stays on it, the scale within 0.3..4.
  await h.page.click('.sd-item[data-l="live"] .sd-hit');
  const se = await box(h.page, '.sd-item[data-l="live"] [data-h="se"]');
  await drag(h.page, mid(se), { x: mid(se).x + 900, y: mid(se).y + 900 });
  await h.page.waitForTimeout(900);
  const scale = Number(await stored(h.page, 'scale_live'));
  assert.ok(scale >= 0.3 && scale <= 4, 'scale ' + scale);
  const live = await box(h.page, '.sd-item[data-l="live"]');
  assert.ok(live.x >= stage.x - 1 && live.y >= stage.y - 1 && live.x + live.w <= stage.x + stage.w + 1 && live.y + live.h <= stage.y + stage.h + 1,
    JSON.stringify({ live, stage }));
  // Zoom.
  for (let i = 0; i < 9; i++) await h.page.keyboard.press('Control+Equal');
  assert.equal(await h.page.$eval('.sd-zoom', (e) => e.textContent), '400%');
  await h.page.keyboard.press('Control+Digit0');
  await h.page.click('[data-zoom="out"]');
  assert.equal(await h.page.$eval('.sd-zoom', (e) => e.textContent), 'Fit');
  // A card dropped outside the stage changes nothing; on the stage it puts the overlay there.
  const card = await box(h.page, '.sd-card[data-card="keys"]');
  const top = await box(h.page, '.sd-top');
  await drag(h.page, mid(card), mid(top));
  assert.equal(h.state.cfg.keys.enabled, false);
  assert.equal(await stored(h.page, 'opts_keys'), null);
  await drag(h.page, mid(await box(h.page, '.sd-card[data-card="keys"]')), { x: stage.x + stage.w * 0.3, y: stage.y + stage.h * 0.4 });
  assert.equal(h.state.cfg.keys.enabled, true);
  assert.deepEqual(JSON.parse(await stored(h.page, 'opts_keys')).screens, ['select']);
  // An item dragged onto the element hub is taken off this screen in one step.
  const steps = await h.page.evaluate(() => window.__studioState.hist.undo.length);
  await drag(h.page, mid(await box(h.page, '.sd-item[data-l="keys"]')), mid(await box(h.page, '.sd-right')), 20);
  assert.equal(h.state.cfg.keys.enabled, false);
  assert.equal(await h.page.evaluate(() => window.__studioState.hist.undo.length), steps + 1);
  await h.page.keyboard.press('Control+KeyZ');
  assert.equal(h.state.cfg.keys.enabled, true);
  // A locked overlay does not move on the stage.
  await h.page.click('.sd-item[data-l="live"] .sd-hit', { button: 'right' });
  await h.page.click('.sd-menu [data-m="lock"]');
  const spot = { ...h.state.cfg.live };
  const at = await box(h.page, '.sd-item[data-l="live"]');
  // The status line clears itself after a few seconds, which a drag on a loaded machine can
  // outlast: every text it shows is noted from before the drag.
  await h.page.evaluate(() => {
    const el = document.querySelector('.sd-status');
    window.__statusTexts = [];
    new MutationObserver(() => window.__statusTexts.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
  });
  await drag(h.page, mid(at), { x: mid(at).x - 200, y: mid(at).y + 40 });
  assert.deepEqual(h.state.cfg.live, spot);
  assert.ok((await h.page.evaluate(() => window.__statusTexts)).includes('Live stats is locked: unlock it on the left to move it.'));
  // Escape: the pick, then the editor; the hub stays.
  await h.page.keyboard.press('Escape');
  await h.page.keyboard.press('Escape');
  assert.equal(await h.page.evaluate(() => Studio.isOpen()), false);
  assert.equal(await h.page.$$eval('.sd-item', (l) => l.length), 0);
  assert.deepEqual(h.problems, []);
  await h.page.close();
});

test('a move: the overlay follows the pointer, is saved once where it was let go and drawn there, one undo step', async () => {
  const h = await openStudio();
  await h.page.evaluate(() => { localStorage.removeItem('studio_locks'); return Studio.open(); });
  await until(() => h.page.evaluate(() => { const it = window.__studioState.S.items.get('live'); return it && !(it.nat.w === 220 && it.nat.h === 90); }),
    'the live frame reported its size', 15000);
  // The frame may report a new size at any time (its made-up numbers change): every check below
  // reads the box and what it is compared with in one go.
  await h.page.evaluate(() => {
    window.__rel = () => {
      const s = document.querySelector('.sd-stage').getBoundingClientRect(), r = document.querySelector('.sd-item[data-l="live"]').getBoundingClientRect();
      return { x: r.left - s.left, y: r.top - s.top, w: r.width, h: r.height, sw: s.width, sh: s.height };
    };
    window.addEventListener('pointerdown', () => { window.__atPress = window.__rel(); }, true);
  });
  const saves = () => h.bus.callsOf('set_widget_position').filter((c) => c.args.label === 'live');
  const steps = () => h.page.evaluate(() => window.__studioState.hist.undo.length);
  const drawnAt = (spot) => h.page.evaluate(({ fx, fy, ax, ay }) => {
    const b = window.__rel();
    return Math.abs(fx * b.sw - ax * b.w - b.x) < 1 && Math.abs(fy * b.sh - ay * b.h - b.y) < 1
      && document.querySelector('.sd-item[data-l="live"]').style.transform === '';
  }, spot);
  const near = (a, b, dx, dy) => Math.abs(b.x - (a.x + dx)) < 1 && Math.abs(b.y - (a.y + dy)) < 1;
  // Moves and the release in one task, with no frame drawn between them: the drop is where the
  // last move was, not where the drag began. Alt: no snapping, only the stage's edges hold it.
  const undo0 = await steps();
  const one = await h.page.evaluate(() => {
    const hit = document.querySelector('.sd-item[data-l="live"] .sd-hit');
    const r = hit.getBoundingClientRect();
    const at = (type, dx, dy) => new PointerEvent(type, { bubbles: true, button: 0, altKey: true, pointerId: 1, isPrimary: true,
      clientX: r.left + r.width / 2 + dx, clientY: r.top + r.height / 2 + dy });
    hit.dispatchEvent(at('pointerdown', 0, 0));
    for (let i = 1; i <= 10; i++) window.dispatchEvent(at('pointermove', -14 * i, 9 * i));
    window.dispatchEvent(at('pointerup', -140, 90));
    return { before: window.__atPress, after: window.__rel() };
  });
  assert.ok(near(one.before, one.after, -140, 90), JSON.stringify(one));
  assert.equal(saves().length, 1, 'one save for the whole drag');
  assert.equal(await steps(), undo0 + 1, 'one undo step');
  const first = saves()[0].args;
  assert.ok(await drawnAt(first), 'drawn where it was saved');
  // With real pointer moves and frames between them the overlay follows while it is held.
  const start = await box(h.page, '.sd-item[data-l="live"] .sd-hit');
  await h.page.keyboard.down('Alt');
  await h.page.mouse.move(mid(start).x, mid(start).y);
  await h.page.mouse.down();
  await h.page.mouse.move(mid(start).x + 60, mid(start).y - 40, { steps: 8 });
  const held = await h.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r({ before: window.__atPress, now: window.__rel() })))));
  assert.ok(near(held.before, held.now, 60, -40), JSON.stringify(held));
  assert.equal(saves().length, 1, 'nothing saved while it is held');
  await h.page.mouse.up();
  await h.page.keyboard.up('Alt');
  await h.page.waitForTimeout(80);
  assert.equal(saves().length, 2);
  assert.equal(await steps(), undo0 + 2);
  assert.ok(await drawnAt(saves()[1].args), 'drawn where it was saved');
  // Undo puts it back where the first drag left it.
  await h.page.keyboard.press('Control+KeyZ');
  assert.ok(await drawnAt(first), 'back where the first drag left it');
  assert.deepEqual(h.problems, []);
  await h.page.close();
});
