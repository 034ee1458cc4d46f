// What drawing one replay picture costs in headless Chromium at 1920×1080: a built perfect play of
// 2785319.osu stepped 16.7 ms a frame. Chromium rasterises later, so every timed frame ends with a
// 1×1 getImageData. The floor: a clear, one full-canvas drawImage and the same read, timed in the
// same run, taking turns with the cases frame by frame. Storyboard pictures are image bitmaps, as
// the pages decode a map's files. Prints median and p95 of each case, as multiples of the floor's and as a share of a
// 60-Hz frame. The page is served from ui/ as the program serves it (its fonts, the build's
// default skin: build first).
//   node tests/bench/draw.mjs [frames, default 600]
// Targets (p95 / floor p95): (a) plain look ≤ 2×; (b) the default skin with every HUD part, a
// fixture storyboard and the skin's own layout ≤ 4×; (c) split, 4 panes ≤ 8×.
import { createRequire } from 'node:module';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { UI } from '../fakes/pages.mjs';
import { openBenchPage } from './bench-page.mjs';

const require = createRequire(import.meta.url);
const { OsuMap, fixture } = require('../ui/engine/load.js');
const { buildPlay } = require('../ui/engine/play-builder.js');

const FRAMES = Number(process.argv[2]) || 600;
const SKIN = join(UI, 'skins', 'default.osk');
if (!existsSync(SKIN) || !existsSync(join(UI, 'fonts', 'unbounded-latin.woff2'))) {
  console.error('the default skin or the fonts are not built: cmake --build build --target mireloquin first');
  process.exit(1);
}
const mapText = readFileSync(fixture('maps', '2785319.osu'), 'utf8');
const osbText = readFileSync(fixture('storyboards', 'loop-count.osb'), 'utf8');
const { osr } = buildPlay(OsuMap.parse(mapText));

const { page, errors, close } = await openBenchPage(['config.js', 'mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js'],
  { '/bench/play.osr': Buffer.from(osr) });
try {
  const out = await page.evaluate(async ({ mapText, osbText, FRAMES }) => {
    await Promise.all(['350 20px Unbounded', '700 20px Unbounded', '400 14px "DM Sans"', '700 14px "DM Sans"'].map((f) => document.fonts.load(f)));
    const rp = Osr.parse(new Uint8Array(await (await fetch('/bench/play.osr')).arrayBuffer()));
    const skin = await OsuSkin.fromOsk(new Uint8Array(await (await fetch('/skins/default.osk')).arrayBuffer()));
    if (!(await CursorView.layoutOf.ready(skin))) throw new Error('the default skin has no layout');
    const parsed = OsuMap.parse(mapText);
    // The storyboard's pictures: one full-screen picture per path, as a map's own would be.
    const picture = (n) => {
      const p = new OffscreenCanvas(640, 480);
      const g = p.getContext('2d');
      g.fillStyle = 'hsl(' + n * 70 + ',60%,50%)';
      g.fillRect(0, 0, 640, 480);
      return p;
    };
    const make = (id = 1, sb = null) => {
      const player = new OsrPlay.Player(rp, parsed, { id });
      const view = { parsed, look: OsuMap.look(parsed, player.mods), time: (t) => player.mapTime(t), judged: player.judged, sb };
      player.seek(30000);
      player.play();
      return { player, view };
    };
    const c = new OffscreenCanvas(1920, 1080);
    const ctx = c.getContext('2d');
    const src = new OffscreenCanvas(1920, 1080);
    src.getContext('2d').fillRect(0, 0, 1920, 1080);
    const a = make();
    const h = make();
    let n = 0;
    const sb = Storyboard.attach(Storyboard.parse('', osbText), () => createImageBitmap(picture(n++)));
    const b = make(1, sb);
    await Storyboard.ready(sb, 30000);
    const every = { errors: true, ripples: true, border: true, keys: true, sb: true, bg: true, dim: 60 };
    const panes = [make(1), make(2), make(3), make(4)];
    const holder = { width: 1920, height: 1080, getContext: () => ctx };
    const pane = (q, i) => ({ id: i + 1, viewer: q.player.viewer, map: q.view, metas: q.player.metas });
    const columns = [[pane(panes[0], 0), pane(panes[1], 1)], [pane(panes[2], 2), pane(panes[3], 3)]];
    const cases = {
      floor: () => { ctx.clearRect(0, 0, 1920, 1080); ctx.drawImage(src, 0, 0); },
      plain: () => { a.player.tick(16.7); CursorView.draw(c, a.player.viewer, { map: a.view, metas: a.player.metas, skin: null }); },
      hud: () => {
        h.player.tick(16.7);
        CursorView.draw(c, h.player.viewer, { map: h.view, metas: h.player.metas, skin: null,
          show: { errors: true, ripples: true, border: true, keys: true } });
      },
      skinned: () => {
        b.player.tick(16.7);
        CursorView.draw(c, b.player.viewer, { map: b.view, metas: b.player.metas, skin, show: every, names: { 1: 'Rin' } });
      },
      split: () => {
        for (const q of panes) q.player.tick(16.7);
        CursorView.split(holder, columns, { skin: null, bar: { clock: '1:00', rows: [] } });
      },
    };
    // Every timed frame ends with the read.
    const read = Object.fromEntries(Object.entries(cases).map(([name, paint]) => [name, () => { paint(); ctx.getImageData(0, 0, 1, 1); }]));
    return { ...benchTurns(read, FRAMES), sprites: n };
  }, { mapText, osbText, FRAMES });
  const f = out.floor.p95;
  const line = (name, s, target) => console.log(
    `${name.padEnd(40)} median ${s.median.toFixed(2)} ms (${(s.median / out.floor.median).toFixed(2)}× floor)` +
    `  p95 ${s.p95.toFixed(2)} ms (${(s.p95 / f).toFixed(2)}× floor)  ${(s.p95 / 16.7 * 100).toFixed(1)}% of a frame` +
    (target ? `  target ≤ ${target}×: ${s.p95 / f <= target ? 'within' : 'OVER'}` : ''));
  line('floor (clear, one drawImage, read)', out.floor);
  line('(a) plain look', out.plain, 2);
  line('plain, every HUD part', out.hud);
  line('(b) default skin, HUD, storyboard, layout', out.skinned, 4);
  line('(c) split, 4 panes', out.split, 8);
  if (!out.sprites) console.log('note: the storyboard asked for no picture');
  if (errors.length) console.log('page errors:', errors);
} finally {
  await close();
}
