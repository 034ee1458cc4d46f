// The Overlays tab's two pictures in Chromium: each tag sits with its anchor point at its
// overlay's spot inside its stage (kept inside at the edges), on the first visit, on a later visit
// after the spots moved elsewhere, and when the window changes size; the rows far down the list
// drawn and working once scrolled to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../../fakes/pages.mjs';

const LABELS = ['live', 'pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress', 'mapinfo', 'mappp', 'stars',
  'title', 'mapstats', 'mods', 'board', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'notice', 'party', 'boardplay'];
let browser, pages;
before(async () => {
  pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9' } });
  browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
});
after(async () => {
  await browser.close();
  await pages.close();
});

// spots: label -> [fx, fy, ax, ay]; the others are off.
const layout = (spots) => Object.fromEntries(LABELS.map((l) => [l, spots[l]
  ? { enabled: true, fx: spots[l][0], fy: spots[l][1], ax: spots[l][2], ay: spots[l][3], mon: null }
  : { enabled: false, fx: 0.1, fy: 0.1, ax: 0, ay: 0, mon: null }]));
// Where each tag of the "While playing" stage is, as fractions: its anchor point over the stage,
// and whether it lies wholly inside.
const placed = (page) => page.$$eval('.ov-stage[data-scene="playing"] .ovp-tag', (tags) => tags.map((t) => {
  const s = t.parentElement.getBoundingClientRect(), r = t.getBoundingClientRect();
  return { label: t.dataset.l, inside: r.left >= s.left + 0.5 && r.right <= s.right - 0.5 && r.top >= s.top + 0.5 && r.bottom <= s.bottom - 0.5,
    left: r.left - s.left - 1, top: r.top - s.top - 1, w: r.width, h: r.height, sw: s.width - 2, sh: s.height - 2 };
}));
function expected(spots, tag) {
  const [fx, fy, ax, ay] = spots[tag.label];
  const edge = (f, a, size, len) => Math.min(Math.max(f * len - a * size, 0), len - size);
  return [edge(fx, ax, tag.w, tag.sw), edge(fy, ay, tag.h, tag.sh)];
}
function assertPlaced(tags, spots, what) {
  assert.deepEqual(tags.map((t) => t.label).sort(), Object.keys(spots).sort(), what);
  for (const t of tags) {
    const [left, top] = expected(spots, t);
    assert.ok(Math.abs(t.left - left) < 1.5 && Math.abs(t.top - top) < 1.5, `${what}: ${t.label} at ${t.left},${t.top}, not ${left},${top}`);
    assert.ok(t.inside, `${what}: ${t.label} inside its stage`);
  }
}

async function openHub(state) {
  const bus = createBus({ version: '3.6.31', commands: {
    hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, set_force_exclusive: () => null,
    set_widget_enabled: (a) => { state.cfg[a.label].enabled = a.enabled; return null; },
    set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null, overlay_env: () => ({ w: 1920, h: 1080 }),
    perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }), smooth_mode_get: () => true, toast_overlay: () => null,
    get_overlay_cfg: () => state.cfg, cfg_was_saved: () => true, backend_request: () => ({ status: 503, body: '{}' }),
  } });
  const problems = [];
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank', setup: async (p) => {
    p.on('pageerror', (e) => problems.push(String(e)));
    await p.addInitScript(() => { try { localStorage.setItem('setup_done', '1'); localStorage.setItem('layout_inited', '1');
      for (const k of ['mig_board_screens', 'mig_board_split', 'mig_boardplay_default']) localStorage.setItem(k, '1'); } catch (e) { /* another document */ } });
  } });
  await page.goto(pages.origin + '/hub.html');
  await page.waitForFunction(() => document.readyState === 'complete');
  return { page, bus, problems };
}

test('tags at their overlays\' spots: first visit, a later one after they moved, a resized window', async () => {
  // A middle anchor, the right edge growing leftwards, the bottom-right corner, and one past the
  // edge that is kept inside.
  const first = { live: [0.5, 0.5, 0.5, 0.5], run: [1, 0, 1, 0], keys: [1, 1, 1, 1], pp: [0.98, 0.02, 0, 0] };
  const moved = { live: [0, 0, 0, 0], run: [0.3, 0.7, 0.5, 1], keys: [0.6, 0.4, 0, 0.5], pp: [0.02, 0.98, 1, 1] };
  const state = { cfg: layout(first) };
  const { page, bus, problems } = await openHub(state);
  const visit = async () => {
    await page.click('.tab[data-tab="overlays"]');
    await until(async () => (await placed(page)).length === 4, 'the tags drawn');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };
  await visit();
  assertPlaced(await placed(page), first, 'first visit');
  await page.click('.tab[data-tab="home"]');
  state.cfg = layout(moved);
  await visit();
  assertPlaced(await placed(page), moved, 'a later visit');
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const resized = await placed(page);
  assert.ok(resized[0].sw < 500, 'the stage is smaller');
  assertPlaced(resized, moved, 'resized');
  assert.deepEqual(problems, []);
  await page.close();
  bus.close();
});

test('the rows far below the pictures: drawn where they are scrolled to, and their switches work', async () => {
  const state = { cfg: layout({ boardplay: [0, 0.16, 0, 0], live: [0.8, 0.2, 0, 0] }) };
  const { page, bus, problems } = await openHub(state);
  await page.click('.tab[data-tab="overlays"]');
  await until(() => page.$('.ov-row[data-l="boardplay"]'), 'the rows drawn');
  await page.$eval('.ov-row[data-l="boardplay"]', (r) => r.scrollIntoView({ block: 'center' }));
  const row = await page.$eval('.ov-row[data-l="boardplay"]', (r) => {
    const b = r.getBoundingClientRect(), t = r.querySelector('.ov-name b').getBoundingClientRect();
    return { inView: b.top >= 0 && b.bottom <= innerHeight, h: b.height, title: t.height, hit: document.elementFromPoint(t.left + 2, t.top + t.height / 2) === r.querySelector('.ov-name b') };
  });
  assert.ok(row.inView && row.h > 20 && row.title > 8 && row.hit, JSON.stringify(row));
  const before = bus.callsOf('set_widget_enabled').length;
  await page.click('.ov-row[data-l="boardplay"] .switch');
  await until(() => bus.callsOf('set_widget_enabled').length > before, 'the switch sent');
  assert.deepEqual(bus.callsOf('set_widget_enabled').slice(before).map((c) => c.args), [{ label: 'boardplay', enabled: false }]);
  assert.ok(await page.$eval('.ov-row[data-l="boardplay"]', (r) => r.classList.contains('off')));
  assert.deepEqual(problems, []);
  await page.close();
  bus.close();
});
