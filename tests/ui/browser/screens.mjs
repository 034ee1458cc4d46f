// Fixed scenes of the replay picture rendered in headless Chromium, compared with the reviewed
// pictures in tests/fixtures/screens/. Remake them all (and look at them before committing) with
//   node tests/ui/browser/screens.mjs
// which also writes, for each scene that changed, <scene>.diff.png beside the new one in the
// system's temporary folder (changed pixels in red over a dimmed copy).
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium } from '../../fakes/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const SCREENS = join(root, 'tests', 'fixtures', 'screens');
const SKIN = join(root, 'ui', 'skins', 'default.osk');
const script = (name) => readFileSync(join(root, 'ui', name), 'utf8');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

export const SCENES = ['plain', 'default-skin', 'results', 'four-panes', 'fail'];
// A pixel counts as changed past this difference in any channel; a scene fails past this share.
export const TOLERANCE = { channel: 48, share: 0.01 };

const MAP = mapText({ ar: 5, rows: ['100,100,4000,5,0', '200,120,4400,1,0', '300,200,4800,2,0,B|380:200|420:300,2,200',
  '256,192,5200,1,0', '420,320,5500,5,0'] });

// Renders one scene in the page; answers a PNG data URL.
function renderIn(page, scene, skinB64) {
  return page.evaluate(async ({ scene, MAP, skinB64 }) => {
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
      mc: q * 7, h: [q * 10, q, 0, q > 3 ? 1 : 0], k: [q * 3, q * 2, 0, 0], kp: q % 2, hp: 90 - q * 5, ur: 91.4, pp: q * 20.5 }));
    const view = { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null };
    const c = document.createElement('canvas');
    c.width = 960; c.height = 540;
    const skin = skinB64 ? await OsuSkin.fromOsk(Uint8Array.from(atob(skinB64), (ch) => ch.charCodeAt(0))) : null;
    const at = 4700;
    const show = { errors: true };
    if (scene === 'plain' || scene === 'default-skin') {
      CursorView.draw(c, make(1, circling, frames), { at, map: view, skin: scene === 'plain' ? null : skin, show,
        metas: { 1: { client: 'stable', mods: 'HD', win: [50, 100, 150] } }, names: { 1: 'Rin' } });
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
    }
    const out = document.createElement('canvas');
    out.width = 960; out.height = 540;
    const o = out.getContext('2d');
    o.fillStyle = '#000';
    o.fillRect(0, 0, 960, 540);
    o.drawImage(c, 0, 0);
    return out.toDataURL('image/png');
  }, { scene, MAP, skinB64 });
}

// Compares two PNGs (buffers) in the page; answers the changed share and a diff picture.
function compareIn(page, a, b) {
  return page.evaluate(async ({ a, b, channel }) => {
    const load = async (b64) => createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const [x, y] = await Promise.all([load(a), load(b)]);
    if (x.width !== y.width || x.height !== y.height) return { share: 1, diff: null };
    const read = (img) => { const c = new OffscreenCanvas(img.width, img.height); const g = c.getContext('2d'); g.drawImage(img, 0, 0); return g.getImageData(0, 0, img.width, img.height); };
    const p = read(x), q = read(y);
    const c = document.createElement('canvas');
    c.width = x.width; c.height = x.height;
    const g = c.getContext('2d');
    const d = g.createImageData(x.width, x.height);
    let changed = 0;
    for (let i = 0; i < p.data.length; i += 4) {
      const off = Math.max(Math.abs(p.data[i] - q.data[i]), Math.abs(p.data[i + 1] - q.data[i + 1]), Math.abs(p.data[i + 2] - q.data[i + 2]));
      if (off > channel) { changed++; d.data[i] = 255; d.data[i + 3] = 255; } else { d.data[i] = d.data[i + 1] = d.data[i + 2] = q.data[i] >> 2; d.data[i + 3] = 255; }
    }
    g.putImageData(d, 0, 0);
    return { share: changed / (p.data.length / 4), diff: c.toDataURL('image/png').split(',')[1] };
  }, { a: a.toString('base64'), b: b.toString('base64'), channel: TOLERANCE.channel });
}

export async function openScenes() {
  const browser = await launchChromium({ viewport: { width: 960, height: 540 } });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setContent('<!doctype html><html><body></body></html>');
  for (const name of ['osumap.js', 'osuskin.js', 'cursor-view.js']) await page.addScriptTag({ content: script(name) });
  const skinB64 = existsSync(SKIN) ? readFileSync(SKIN).toString('base64') : null;
  return {
    errors, hasSkin: !!skinB64,
    async render(scene) {
      const url = await renderIn(page, scene, skinB64);
      return Buffer.from(url.split(',')[1], 'base64');
    },
    async compare(a, b) {
      const r = await compareIn(page, a, b);
      return { share: r.share, diff: r.diff ? Buffer.from(r.diff, 'base64') : null };
    },
    close: () => browser.close(),
  };
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const s = await openScenes();
  try {
    mkdirSync(SCREENS, { recursive: true });
    for (const scene of SCENES) {
      if (scene === 'default-skin' && !s.hasSkin) { console.log(scene + ': skipped, build the default skin first'); continue; }
      const file = join(SCREENS, scene + '.png');
      const now = await s.render(scene);
      if (existsSync(file)) {
        const { share, diff } = await s.compare(readFileSync(file), now);
        if (diff && share > 0) writeFileSync(join(tmpdir(), scene + '.diff.png'), diff);
        console.log(`${scene}: ${(share * 100).toFixed(2)}% changed` + (share > 0 ? `, diff in ${join(tmpdir(), scene + '.diff.png')}` : ''));
      } else console.log(scene + ': new');
      writeFileSync(file, now);
    }
    if (s.errors.length) console.log('page errors:', s.errors);
  } finally {
    await s.close();
  }
}
