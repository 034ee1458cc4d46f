// What a skinned slider costs to draw while its track snakes, in headless Chromium at 1920×1080:
// every slider of 2785319.osu drawn alone with the build's default skin, stepped 16.7 ms a frame
// over the frames where its drawn part grows in or goes away behind the ball, each frame ending
// with a 1×1 getImageData; every round from its first frame on, so a slider's pictures are made
// in the first, as when a replay is played once through. The reference, timed in the same run and
// taking turns frame by frame: the same frames of a second copy of the map drawn without snaking
// (the whole track, kept), which is also drawn once untimed before each frame so that the ball's
// and the ticks' copies are made outside the timing. Prints the median and p95 of both and of
// their difference frame by frame, which is what snaking costs.
//   node tests/bench/track.mjs [rounds, default 3]
import { createRequire } from 'node:module';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { UI } from '../fakes/pages.mjs';
import { openBenchPage } from './bench-page.mjs';

const require = createRequire(import.meta.url);
const { fixture } = require('../ui/engine/load.js');

const ROUNDS = Number(process.argv[2]) || 3;
const SKIN = join(UI, 'skins', 'default.osk');
if (!existsSync(SKIN)) {
  console.error('the default skin is not built: cmake --build build --target mireloquin first');
  process.exit(1);
}
const mapText = readFileSync(fixture('maps', '2785319.osu'), 'utf8');

const { page, errors, close } = await openBenchPage(['config.js', 'mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js']);
try {
  const out = await page.evaluate(async ({ mapText, ROUNDS }) => {
    const skin = await OsuSkin.fromOsk(new Uint8Array(await (await fetch('/skins/default.osk')).arrayBuffer()));
    await CursorView.skinVersion.ready(skin);
    const c = new OffscreenCanvas(1920, 1080);
    const ctx = c.getContext('2d');
    const copies = [OsuMap.parse(mapText), OsuMap.parse(mapText)];
    const lk = OsuMap.look(copies[0], '');
    const k = 2.25, r = lk.radius * k, P = lk.preempt;
    const X = (q) => 384 + q.x * k, Y = (q) => 126 + q.y * k;
    const frame = (parsed, i, t, snake) => {
      const o = parsed.objects[i];
      ctx.clearRect(0, 0, 1920, 1080);
      const t0 = performance.now();
      ctx.save();
      CursorView.drawSkinned(ctx, o, t, skin, X, Y, r, k, P, { head: 0, body: 1, ball: 1, approach: false }, snake, parsed, null,
        skin.settings, null, lk);
      ctx.restore();
      ctx.getImageData(0, 0, 1, 1);
      return performance.now() - t0;
    };
    const sliders = copies[0].objects.filter((o) => o.kind === 'slider').map((o) => o.i);
    const snaking = [], whole = [], extra = [];
    for (let round = 0; round < ROUNDS; round++) {
      for (const i of sliders) {
        const o = copies[0].objects[i];
        for (let t = o.t - P; t <= o.end; t += 16.7) {
          const [a, b] = CursorView.snakeOf(o, t, P);
          if (a <= 0 && b >= 1) continue;
          // Drawn once before, so that neither side pays for the copies made on a first sight.
          frame(copies[1], i, t, false);
          const s = frame(copies[0], i, t, true), w = frame(copies[1], i, t, false);
          snaking.push(s);
          whole.push(w);
          extra.push(s - w);
        }
      }
    }
    const stats = (list) => {
      const s = list.slice().sort((x, y) => x - y);
      return { n: s.length, median: s[Math.floor(s.length / 2)], p95: s[Math.floor(s.length * 0.95)] };
    };
    return { snaking: stats(snaking), whole: stats(whole), extra: stats(extra) };
  }, { mapText, ROUNDS });
  const line = (name, s) => console.log(`${name.padEnd(44)} median ${s.median.toFixed(2)} ms  p95 ${s.p95.toFixed(2)} ms  (${s.n} frames)`);
  line('a snaking slider', out.snaking);
  line('the same frames, the whole track kept', out.whole);
  line('what snaking adds (frame by frame)', out.extra);
  if (errors.length) console.log('page errors:', errors);
} finally {
  await close();
}
