// The hub as a player sees it, scene by scene: each tab and panel opened in headless Chromium
// from ui/ as the program serves it (its fonts, the fake service signed in, the fake tosu), at
// the two window sizes and in English and Polish. The screenshot test compares them with the
// reviewed pictures in tests/fixtures/screens/hub/ (kept at a quarter of the window's size);
// the contrast and reachability checks read the same scenes. Remake the pictures (all, or the
// scenes named) and look at each before committing:
//   node tests/ui/browser/hub-screens.mjs [scene ...]
// For each picture that changed it writes <name>.diff.png and <name>.was.png under the system's
// temporary folder, mireloquin-screens/hub/.
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { tmpdir } from 'node:os';
import { launchChromium } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage, REPO } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { startTosu } from '../../fakes/tosu.mjs';

export const HUB_SCREENS = join(REPO, 'tests', 'fixtures', 'screens', 'hub');
export const HUB_DIFFS = join(tmpdir(), 'mireloquin-screens', 'hub');
export const SIZES = [[1920, 1080], [1280, 720]];
export const LANGS = ['en', 'pl'];
// Pictures are kept at a quarter of the window: enough to see a panel drawn without styles, a
// light control or a cut-off foot, small enough to keep the repository lean.
export const SCALE = 0.25;
// At a quarter size a changed pixel is a changed 4×4 block: a panel restyled, a row added or
// dropped changes far more than 1 %; font hinting moves edges, which `reach` forgives.
export const HUB_TOLERANCE = { channel: 40, reach: 1, share: 0.01 };
// The Overlays tab's two previews of the game move on their own (their demo play runs on the
// page's clock): that tab's pictures are allowed more change, still far below a panel restyled.
export const shareAllowed = (scene) => (scene === 'overlays' ? 0.03 : HUB_TOLERANCE.share);

// The tabs a player reaches from the side bar, then the panels laid over them.
const TABS = ['home', 'replays', 'watch', 'stream', 'skins', 'storage', 'overlays', 'feedback', 'account', 'run', 'boards'];
// Views and panels inside the tabs: plays, the Replays tab's "Your plays" with its settings;
// studio, the layout studio over the Overlays tab; stream-card, the Overlays tab's "On stream
// (OBS)" card switched on, with its addresses; export-video, the export panel on its Video tab,
// whose sliders and Export sit lowest.
export const SCENES = [...TABS, 'plays', 'studio', 'stream-card', 'export', 'export-video', 'agreement'];
// The scenes as the three test files share them, about a third of the pages each.
export const SHARES = {
  first: ['home', 'replays', 'plays', 'watch', 'stream', 'skins'],
  play: ['storage', 'overlays', 'stream-card', 'feedback', 'account', 'run'],
  panels: ['boards', 'studio', 'export', 'export-video', 'agreement'],
};
// The tab each scene opens first.
const TAB_OF = { plays: 'replays', studio: 'overlays', 'stream-card': 'overlays', export: 'replays', 'export-video': 'replays', agreement: 'watch' };
export const pictureName = (scene, [w], lang) => `${scene}-${w}-${lang}`;
// Every view of the scenes given: each scene at each size in each language, with its picture's name.
// HUB_SCENES=a,b narrows a run of the test to those scenes.
export function* views(scenes = process.env.HUB_SCENES ? process.env.HUB_SCENES.split(',') : SCENES) {
  for (const scene of scenes) for (const size of SIZES) for (const lang of LANGS) yield { scene, size, lang, name: pictureName(scene, size, lang) };
}

const NOW = Date.UTC(2026, 0, 5, 12);
function seed(svc, consent) {
  const me = { id: 1, username: 'Lumen', consent };
  svc.seed({
    users: { tk: { ...me } },
    lists: {
      'watch/players': { players: [
        { id: 31, username: 'Popular', playing: true, watchers: 40, map: 'Camellia - Exit This Earth [Evolved]', client: 'lazer', mods: 'HD' },
        { id: 32, username: 'Second', playing: true, watchers: 3, map: 'xi - Blue Zenith [FOUR DIMENSIONS]', client: 'stable' }] },
      friends: { friends: [{ id: 43, username: 'Player', presence: { status: 'online', state: 2, map: 'Big Black' } }] },
    },
  });
}

// A stand-in for a replay the theater would hand the export panel: its own clock, a picture
// that draws nothing, and the choices a recording offers.
function openExport(page) {
  return page.evaluate(() => {
    const host = document.createElement('div');
    host.id = 'scene-theater';
    Object.assign(host.style, { position: 'fixed', inset: '0', zIndex: '60', background: '#05070a' });
    document.body.appendChild(host);
    window.__replayVideo.open({
      fork() { return { seek() {}, draw() { return 0; } }; },
      whole: () => ({ from: 0, to: 154000 }), ready: async () => {}, busy: () => 1000,
      title: () => ({ name: 'Lumen', short: 'Blue Zenith [FOUR DIMENSIONS]', mods: 'HD' }),
      choices: ['intro', 'title', 'results'], name: 'clip', sids: () => [0],
    }, host);
  });
}

export async function openHubScenes() {
  const svc = await startService();
  const tosu = await startTosu();
  const pages = await startPages({ config: { TOSU_WS: tosu.url, BACKEND_URL: svc.url } });
  const browser = await launchChromium({ viewport: { width: 1280, height: 720 } });
  const errors = [];
  const commands = {
    hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, set_widget_enabled: () => null,
    set_force_exclusive: () => null, set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null,
    perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }),
    smooth_mode_get: () => true, toast_overlay: () => null, taskbar_keep_get: () => true,
    // The stream server as the program reports it: off, or on for the scene that shows it on.
    stream_info: () => (shown === 'stream-card' || opening === 'stream-card'
      ? { enabled: true, port: 24061, key: 'k3y', w: 1602, h: 925, sf: 1.25, has_token: true, has_state: true }
      : { enabled: false }),
  };
  let page = null;
  let shown = '';
  let opening = '';
  // Opens the hub afresh at a size and language; a new page per scene, so no scene's state
  // (a dialog, a scroll) leaks into the next.
  async function open(scene, [w, h], lang) {
    if (page) await page.close();
    opening = scene;
    seed(svc, scene !== 'agreement');
    const bus = createBus({ serviceUrl: svc.url, version: '3.6.31', commands });
    page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank', setup: async (p) => {
      await p.setViewportSize({ width: w, height: h });
      p.on('pageerror', (e) => errors.push(scene + ': ' + String(e)));
      await p.addInitScript(({ lang, now }) => {
        if (location.protocol !== 'http:') return;
        localStorage.setItem('token', 'tk');
        localStorage.setItem('setup_done', '1');
        localStorage.setItem('layout_inited', '1');
        localStorage.setItem('whats_new_seen', '3.6.31');
        localStorage.setItem('tour_done', '1');
        localStorage.setItem('lang', lang);
        window.__sceneNow = now;
      }, { lang, now: NOW });
    } });
    await page.goto(pages.origin + '/hub.html');
    await page.waitForFunction(() => document.readyState === 'complete');
    await page.evaluate(() => document.fonts.ready);
    const tab = TAB_OF[scene] || scene;
    await page.evaluate((t) => { const b = document.querySelector(`.tab[data-tab="${t}"]`); if (b) { b.hidden = false; b.click(); } }, tab);
    if (scene.startsWith('export')) await openExport(page);
    if (scene === 'export-video') await page.click('.rv-card [data-tab="video"]');
    if (scene === 'agreement') await page.waitForSelector('.consent-card', { timeout: 8000 });
    if (scene === 'plays') await page.click('[data-lib-tab="plays"]');
    if (scene === 'studio') await page.click('#tab-overlays [data-edit]');
    const toStreamCard = () => page.evaluate(() => document.getElementById('ov-stream').scrollIntoView({ block: 'start' }));
    if (scene === 'stream-card') {
      await page.waitForSelector('#ov-stream .st-row', { timeout: 8000 });
      await toStreamCard();
    }
    // Let the pane's entrance, its first answers from the fakes and the fonts settle.
    await page.waitForTimeout(900);
    await page.evaluate(() => { for (const a of document.getAnimations()) a.finish(); });
    // What lies above the stream card can still change height after it was first scrolled to (new
    // words are put in the page's language a task after they are made, some answers come in late):
    // scrolled to again once all has settled, the card stands where it ends up.
    if (scene === 'stream-card') await toStreamCard();
    shown = scene;
    return page;
  }
  return {
    errors,
    open,
    get page() { return page; },
    get scene() { return shown; },
    // The window as a PNG at SCALE of its size, from the page's own canvas (smoothing on).
    async picture() {
      const full = await page.screenshot({ type: 'png' });
      return Buffer.from(await page.evaluate(async ({ b64, scale }) => {
        const img = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
        const c = new OffscreenCanvas(Math.round(img.width * scale), Math.round(img.height * scale));
        const g = c.getContext('2d');
        g.imageSmoothingQuality = 'high';
        g.drawImage(img, 0, 0, c.width, c.height);
        const blob = await c.convertToBlob({ type: 'image/png' });
        const bytes = new Uint8Array(await blob.arrayBuffer());
        let s = '';
        for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(s);
      }, { b64: full.toString('base64'), scale: SCALE }), 'base64');
    },
    async close() { if (page) await page.close(); await browser.close(); await pages.close(); await svc.close(); await tosu.close(); },
  };
}

// The share of changed pixels between two pictures and a diff picture (null when none changed).
export async function compareHub(page, a, b) {
  const { compareIn } = await import('./screens.mjs');
  const r = await compareIn(page, a, b, HUB_TOLERANCE);
  return { share: r.share, diff: r.diff ? Buffer.from(r.diff, 'base64') : null };
}

export async function keepHubDiff(name, was, diff) {
  const { keepDiff } = await import('./screens.mjs');
  return keepDiff(name, was, diff, HUB_DIFFS);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const { scenesAsked } = await import('./screens.mjs');
  const asked = scenesAsked(SCENES);
  const s = await openHubScenes();
  let failed = false;
  try {
    mkdirSync(HUB_SCREENS, { recursive: true });
    for (const { scene, size, lang, name } of views(asked)) {
      const before = s.errors.length;
      await s.open(scene, size, lang);
      const now = await s.picture();
      // HUB_FULL=folder also keeps each window at its full size there, for reviewing.
      if (process.env.HUB_FULL) { mkdirSync(process.env.HUB_FULL, { recursive: true }); await s.page.screenshot({ path: join(process.env.HUB_FULL, name + '.png') }); }
      if (s.errors.length > before) {
        console.error(name + ': not written, the page threw: ' + s.errors.slice(before).join('; '));
        failed = true;
        continue;
      }
      const file = join(HUB_SCREENS, name + '.png');
      if (existsSync(file)) {
        const was = readFileSync(file);
        const { share, diff } = await compareHub(s.page, was, now);
        const past = share > shareAllowed(scene) ? ' (past the tolerance)' : '';
        console.log(`${name}: ${(share * 100).toFixed(2)}% changed${past}` + (diff ? `, diff in ${await keepHubDiff(name, was, diff)}` : ''));
      } else console.log(name + ': new');
      writeFileSync(file, now);
    }
  } finally {
    await s.close();
  }
  if (failed) process.exit(1);
}
