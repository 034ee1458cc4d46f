// Fixed scenes of the replay picture rendered in headless Chromium from ui/ as the program serves
// it (its web fonts, the build's default skin), compared with the reviewed pictures in
// tests/fixtures/screens/. Remake them (all, or the scenes named) and look at each before
// committing:
//   node tests/ui/browser/screens.mjs [scene ...]
// For each scene that changed it writes, in the system's temporary folder under
// mireloquin-screens/, <scene>.diff.png (changed pixels in red over a dimmed copy of the new
// picture) and <scene>.was.png (the picture it replaced). It refuses to write anything when the
// default skin or the fonts are not built, or when the page threw while drawing.
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium } from '../../fakes/chromium.mjs';
import { startPages } from '../../fakes/pages.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const SCREENS = join(root, 'tests', 'fixtures', 'screens');
export const DIFFS = join(tmpdir(), 'mireloquin-screens');
const BUILT = [join(root, 'ui', 'skins', 'default.osk'), join(root, 'ui', 'fonts', 'unbounded-latin.woff2'),
  join(root, 'ui', 'fonts', 'dmsans-latin.woff2'), join(root, 'ui', 'fonts', 'bricolage-latin.woff2')];
export const missing = BUILT.filter((f) => !existsSync(f));
const ARGON = join(root, 'tests', 'fixtures', 'skins', 'modified-argon-20250809.osk');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

// plain: no skin; default-skin: the default skin's pictures and fonts without its layout files,
// as an osu!stable skin is drawn (the game screen, the key overlay alone); results: the review
// card; four-panes: split; fail: osu!lazer's fail falling; lazer-layout: an osu!lazer skin's own
// layout (tests/fixtures/skins/modified-argon-20250809.osk, Argon parts, HardRock);
// default-layout: the default skin with its own layout files (HardRock).
export const SCENES = ['plain', 'default-skin', 'results', 'four-panes', 'fail', 'lazer-layout', 'default-layout'];

// A pixel counts as changed when it differs by more than `channel` in some channel from every
// pixel within `reach` of its place in the other picture, both ways: an edge that font hinting or
// anti-aliasing moves by a pixel is not a change, a part drawn, dropped or recoloured is. A scene
// fails when more than `share` of its pixels changed: 0.02 % of 960×540 is about 100 pixels, so
// one digit of the game screen's score turned from 0 to 1 fails (it changes 135 to 285 pixels);
// the same build renders the same scene to the pixel.
export const TOLERANCE = { channel: 48, reach: 1, share: 0.0002 };

const MAP = mapText({ ar: 5, rows: ['100,100,4000,5,0', '200,120,4400,1,0', '300,200,4800,2,0,B|380:200|420:300,2,200',
  '256,192,5200,1,0', '420,320,5500,5,0'] });

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>scenes</title>
<link rel="stylesheet" href="/fonts.css"></head><body style="margin:0;background:#000">
${['config.js', 'mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js'].map((s) => `<script src="/${s}"></script>`).join('\n')}
</body></html>`;

// Renders one scene in the page; answers a PNG data URL. Each pass draws the scene afresh (a new
// viewer, so no motion memory carries over); the passes before the last let what a skin, a layout
// or a font loads in the background arrive, as it would a frame or two into a replay.
function renderIn(page, scene) {
  return page.evaluate(async ({ scene, MAP }) => {
    const skins = window.__sceneSkins || (window.__sceneSkins = {});
    // A skin from its archive; without its layout files it is drawn as an osu!stable skin is.
    const skinOf = async (url, layout = true) => {
      const key = url + (layout ? '' : '#bare');
      if (!(key in skins)) {
        const whole = await OsuSkin.fromOsk(new Uint8Array(await (await fetch(url)).arrayBuffer()));
        const files = { ...whole.files };
        for (const f of ['mainhudcomponents.json', 'playfield.json', 'songselect.json']) delete files[f];
        skins[key] = layout ? whole : await OsuSkin.build(files);
      }
      return skins[key];
    };
    const parsed = OsuMap.parse(MAP);
    const make = (id, path, frames) => {
      const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
      const tr = new CursorView.Track();
      const s = [];
      for (let t = 0; t <= 7000; t += 20) s.push(path(t));
      tr.push(s);
      v.tracks.set(id, tr);
      const st = new CursorView.StatTrack();
      for (const f of frames) st.push(f);
      v.stats.set(id, st);
      return v;
    };
    const circling = (t) => ({ t, x: 256 + 120 * Math.cos(t / 400), y: 192 + 90 * Math.sin(t / 400), k: Math.floor(t / 150) % 2 });
    const frames = [0, 1000, 2000, 3000, 4000, 4500, 5000].map((at, q) => ({ at, mt: at, sc: 123456 * q, a: 99.12 - q * 0.3, c: q * 7,
      mc: q * 7, h: [q * 10, q, 0, q > 3 ? 1 : 0], k: [q * 3, q * 2, 0, 0], kp: q % 2, hp: 90 - q * 5, ur: 91.4, pp: q * 20.5,
      e: [(q * 11) % 40 - 20, 30 - q * 9] }));
    const view = { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null };
    const c = document.createElement('canvas');
    c.width = 960; c.height = 540;
    const show = { errors: true };
    const draw = async () => {
      const g = c.getContext('2d');
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.clearRect(0, 0, 960, 540);
      if (scene === 'plain' || scene === 'default-skin') {
        CursorView.draw(c, make(1, circling, frames), { at: 4700, map: view, skin: scene === 'plain' ? null : await skinOf('/skins/default.osk', false),
          show, metas: { 1: { client: 'stable', mods: 'HD', win: [50, 100, 150] } }, names: { 1: 'Rin' } });
      } else if (scene === 'results') {
        const menus = (t) => ({ ...circling(t), k: 2 << 4 });
        CursorView.draw(c, make(1, menus, frames), { at: 5000, map: view, skin: null, names: { 1: 'Rin' },
          metas: { 1: { scr: 7, client: 'lazer', mods: 'HDDT', stars: 5.67, played: Date.UTC(2025, 5, 1),
            final: { sc: 734567, a: 97.31, mc: 412, h: [480, 12, 2, 1], rank: 'A' },
            ppLine: [{ t: 0, pp: 0 }, { t: 2000, pp: 120 }, { t: 4000, pp: 260 }, { t: 5000, pp: 240 }] } } });
      } else if (scene === 'four-panes') {
        const columns = [1, 2, 3, 4].map((id) => ({ id, at: 4700, viewer: make(id, (t) => circling(t + id * 300), frames), map: view,
          metas: { [id]: { client: id % 2 ? 'stable' : 'lazer' } } }));
        CursorView.split(c, [[columns[0], columns[1]], [columns[2], columns[3]]], { skin: null, names: { 1: 'Ann', 2: 'Bo', 3: 'Cy', 4: 'Di' },
          ear: 2, bar: { clock: '3:07', rows: [{ name: 'Red', main: '1,200,000', word: 'score', color: '#ff66aa' }, { name: 'Blue', main: '990,000', word: 'score', color: '#66ccff' }] } });
      } else if (scene === 'fail') {
        CursorView.draw(c, make(1, circling, frames), { at: 4700, map: view, skin: null, metas: { 1: { fail: { at: 4400, ms: 1000 } } } });
      } else if (scene === 'lazer-layout' || scene === 'default-layout') {
        const skin = await skinOf(scene === 'lazer-layout' ? '/fixtures/argon.osk' : '/skins/default.osk');
        await CursorView.layoutOf.ready(skin);
        CursorView.draw(c, make(1, circling, frames), { at: 4700, map: { ...view, look: OsuMap.look(parsed, 'HR') }, skin, show,
          metas: { 1: { client: 'lazer', mods: 'HR', uid: 0, win: [50, 100, 150], stars: 5.67 } }, names: { 1: 'Rin' } });
      } else throw new Error('no scene ' + scene);
    };
    for (let pass = 0; pass < 3; pass++) {
      await draw();
      await document.fonts.ready;
      await new Promise((r) => setTimeout(r, 40));
    }
    const out = document.createElement('canvas');
    out.width = 960; out.height = 540;
    const o = out.getContext('2d');
    o.fillStyle = '#000';
    o.fillRect(0, 0, 960, 540);
    o.drawImage(c, 0, 0);
    return out.toDataURL('image/png');
  }, { scene, MAP });
}

// Compares two PNGs (buffers) in the page; answers the changed share and a diff picture.
export function compareIn(page, a, b, tolerance = TOLERANCE) {
  return page.evaluate(async ({ a, b, channel, reach }) => {
    const load = async (b64) => createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const [x, y] = await Promise.all([load(a), load(b)]);
    if (x.width !== y.width || x.height !== y.height) return { share: 1, diff: null };
    const W = x.width, H = x.height;
    const read = (img) => { const c = new OffscreenCanvas(W, H); const g = c.getContext('2d'); g.drawImage(img, 0, 0); return g.getImageData(0, 0, W, H).data; };
    const p = read(x), q = read(y);
    // Whether the pixel at i in `from` has a near match within reach of it in `to`.
    const near = (from, to, px, py) => {
      const i = (py * W + px) * 4;
      for (let dy = -reach; dy <= reach; dy++) {
        const yy = py + dy;
        if (yy < 0 || yy >= H) continue;
        for (let dx = -reach; dx <= reach; dx++) {
          const xx = px + dx;
          if (xx < 0 || xx >= W) continue;
          const j = (yy * W + xx) * 4;
          if (Math.abs(from[i] - to[j]) <= channel && Math.abs(from[i + 1] - to[j + 1]) <= channel && Math.abs(from[i + 2] - to[j + 2]) <= channel) return true;
        }
      }
      return false;
    };
    const c = document.createElement('canvas');
    c.width = W; c.height = H;
    const g = c.getContext('2d');
    const d = g.createImageData(W, H);
    let changed = 0;
    for (let py = 0; py < H; py++) {
      for (let px = 0; px < W; px++) {
        const i = (py * W + px) * 4;
        const same = Math.abs(p[i] - q[i]) <= channel && Math.abs(p[i + 1] - q[i + 1]) <= channel && Math.abs(p[i + 2] - q[i + 2]) <= channel;
        if (!same && !(near(p, q, px, py) && near(q, p, px, py))) {
          changed++;
          d.data[i] = 255; d.data[i + 3] = 255;
        } else {
          d.data[i] = d.data[i + 1] = d.data[i + 2] = (q[i] + q[i + 1] + q[i + 2]) / 12;
          d.data[i + 3] = 255;
        }
      }
    }
    g.putImageData(d, 0, 0);
    return { share: changed / (W * H), diff: changed ? c.toDataURL('image/png').split(',')[1] : null };
  }, { a: a.toString('base64'), b: b.toString('base64'), channel: tolerance.channel, reach: tolerance.reach });
}

export async function openScenes() {
  const server = await startPages({ pages: { '/scenes.html': PAGE }, files: { '/fixtures/argon.osk': readFileSync(ARGON) } });
  const browser = await launchChromium({ viewport: { width: 960, height: 540 } });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.origin + '/scenes.html');
  await page.evaluate(() => Promise.all(['700 20px "Bricolage Grotesque"', '400 14px "DM Sans"', '700 14px "DM Sans"',
    '250 20px Unbounded', '350 20px Unbounded', '700 20px Unbounded'].map((f) => document.fonts.load(f))));
  return {
    errors,
    async render(scene) {
      const url = await renderIn(page, scene);
      return Buffer.from(url.split(',')[1], 'base64');
    },
    async compare(a, b) {
      const r = await compareIn(page, a, b);
      return { share: r.share, diff: r.diff ? Buffer.from(r.diff, 'base64') : null };
    },
    async close() { await browser.close(); await server.close(); },
  };
}

// Writes a changed scene's diff and the picture it replaced beside each other; answers the diff's path.
export function keepDiff(scene, was, diff, dir = DIFFS) {
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, scene + '.was.png'), was);
  writeFileSync(join(dir, scene + '.diff.png'), diff);
  return join(dir, scene + '.diff.png');
}

// The scenes named on the command line (all when none); a name that is no scene ends the run.
export function scenesAsked(scenes) {
  const wanted = process.argv.slice(2);
  const unknown = wanted.filter((w) => !scenes.includes(w));
  if (unknown.length) {
    console.error('no such scene: ' + unknown.join(', ') + ' (the scenes: ' + scenes.join(', ') + ')');
    process.exit(2);
  }
  return wanted.length ? wanted : scenes;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const asked = scenesAsked(SCENES);
  if (missing.length) {
    console.error('not built: ' + missing.join(', ') + '; build first (cmake --build build --target mireloquin)');
    process.exit(1);
  }
  const s = await openScenes();
  let failed = false;
  try {
    mkdirSync(SCREENS, { recursive: true });
    for (const scene of asked) {
      const file = join(SCREENS, scene + '.png');
      const before = s.errors.length;
      const now = await s.render(scene);
      if (s.errors.length > before) {
        console.error(scene + ': not written, the page threw: ' + s.errors.slice(before).join('; '));
        failed = true;
        continue;
      }
      if (existsSync(file)) {
        const was = readFileSync(file);
        const { share, diff } = await s.compare(was, now);
        const past = share > TOLERANCE.share ? ' (past the tolerance)' : '';
        console.log(`${scene}: ${(share * 100).toFixed(3)}% changed${past}` + (diff ? `, diff in ${keepDiff(scene, was, diff)}` : ''));
      } else console.log(scene + ': new');
      writeFileSync(file, now);
    }
  } finally {
    await s.close();
  }
  if (failed) process.exit(1);
}
