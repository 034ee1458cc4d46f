// What the default skin's own HUD layout alone costs to draw in headless Chromium at 1920×1080:
// a built perfect play of 2785319.osu stepped 16.7 ms a frame, the layout drawn on a canvas of its
// own, each timed frame ending with a 1×1 getImageData (Chromium rasterises later). Two cases take
// turns frame by frame: the parts kept as pictures (as the pages draw them), and every part painted
// in place (the context's transform hidden, which keeps nothing); the floor is the clear and the
// read alone. Prints median and p95 of each, in ms and over the floor. Build first (the default
// skin and the fonts are build outputs).
//   node tests/bench/layout.mjs [frames, default 600]
import { createRequire } from 'node:module';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { UI } from '../fakes/pages.mjs';
import { openBenchPage } from './bench-page.mjs';

const require = createRequire(import.meta.url);
const { OsuMap, fixture } = require('../ui/engine/load.js');
const { buildPlay } = require('../ui/engine/play-builder.js');

const FRAMES = Number(process.argv[2]) || 600;
if (!existsSync(join(UI, 'skins', 'default.osk')) || !existsSync(join(UI, 'fonts', 'unbounded-latin.woff2'))) {
  console.error('the default skin or the fonts are not built: cmake --build build --target mireloquin first');
  process.exit(1);
}
const mapText = readFileSync(fixture('maps', '2785319.osu'), 'utf8');
const { osr } = buildPlay(OsuMap.parse(mapText));

const { page, errors, close } = await openBenchPage(['config.js', 'mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js'],
  { '/bench/play.osr': Buffer.from(osr) });
try {
  const out = await page.evaluate(async ({ mapText, FRAMES }) => {
    await Promise.all(['350 20px Unbounded', '700 20px Unbounded', '400 14px "DM Sans"', '600 14px "DM Sans"'].map((f) => document.fonts.load(f)));
    const rp = Osr.parse(new Uint8Array(await (await fetch('/bench/play.osr')).arrayBuffer()));
    const skin = await OsuSkin.fromOsk(new Uint8Array(await (await fetch('/skins/default.osk')).arrayBuffer()));
    const layout = await CursorView.layoutOf.ready(skin);
    if (!layout) throw new Error('the default skin has no layout');
    const parsed = OsuMap.parse(mapText);
    const make = () => {
      const player = new OsrPlay.Player(rp, parsed, { id: 1 });
      const view = { parsed, look: OsuMap.look(parsed, player.mods), time: (t) => player.mapTime(t), judged: player.judged, sb: null };
      player.seek(30000);
      player.play();
      return { player, view };
    };
    const show = { errors: true, keys: true };
    const field = { ox: 384, oy: 126, k: 2.25 };
    const side = (direct) => {
      const c = new OffscreenCanvas(1920, 1080);
      const ctx = c.getContext('2d');
      if (direct) ctx.getTransform = undefined;
      const q = make();
      return () => {
        q.player.tick(16.7);
        ctx.clearRect(0, 0, 1920, 1080);
        const v = q.player.viewer;
        CursorView.drawLayout(ctx, v, 1, v.playhead(), q.player.metas[1] || {}, 1920, 1080, skin, show, q.view, layout, field, 'Rin');
        ctx.getImageData(0, 0, 1, 1);
      };
    };
    const floorCtx = new OffscreenCanvas(1920, 1080).getContext('2d');
    const cases = {
      floor: () => { floorCtx.clearRect(0, 0, 1920, 1080); floorCtx.getImageData(0, 0, 1, 1); },
      kept: side(false),
      inPlace: side(true),
    };
    return benchTurns(cases, FRAMES);
  }, { mapText, FRAMES });
  const line = (name, s) => console.log(`${name.padEnd(34)} median ${s.median.toFixed(2)} ms  p95 ${s.p95.toFixed(2)} ms` +
    `  (${(s.median / out.floor.median).toFixed(2)}× / ${(s.p95 / out.floor.p95).toFixed(2)}× floor)`);
  line('floor (clear, read)', out.floor);
  line('layout, parts kept as pictures', out.kept);
  line('layout, every part painted', out.inPlace);
  if (errors.length) console.log('page errors:', errors);
} finally {
  await close();
}
