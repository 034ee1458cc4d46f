// What drawing one replay picture costs in headless Chromium at 1920×1080: a built perfect play of
// 2785319.osu stepped 16.7 ms a frame. Chromium rasterises later, so every timed frame ends with a
// 1×1 getImageData. The floor, timed in the same run: a clear, one full-canvas drawImage and the
// same read. Prints median and p95 per look, as multiples of the floor and as a share of a 60-Hz frame.
//   node tests/bench/draw.mjs [frames, default 600]
// Targets (p95 / floor): plain look ≤ 2×; split, 4 panes ≤ 8×.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../fakes/chromium.mjs';

const require = createRequire(import.meta.url);
const { OsuMap, fixture } = require('../ui/engine/load.js');
const { buildPlay } = require('../ui/engine/play-builder.js');

const FRAMES = Number(process.argv[2]) || 600;
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const script = (name) => readFileSync(join(root, 'ui', name), 'utf8');
const mapText = readFileSync(fixture('maps', '2785319.osu'), 'utf8');
const { osr } = buildPlay(OsuMap.parse(mapText));

const browser = await launchChromium({ viewport: { width: 1920, height: 1080 } });
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><html><body style="margin:0"></body></html>');
  for (const name of ['osumap.js', 'cursor-view.js', 'osr.js', 'osr-play.js']) await page.addScriptTag({ content: script(name) });
  const out = await page.evaluate(({ osr, mapText, FRAMES }) => {
    const rp = Osr.parse(Uint8Array.from(atob(osr), (c) => c.charCodeAt(0)));
    const parsed = OsuMap.parse(mapText);
    const make = (id = 1) => {
      const player = new OsrPlay.Player(rp, parsed, { id });
      const view = { parsed, look: OsuMap.look(parsed, player.mods), time: (t) => player.mapTime(t), judged: player.judged, sb: null };
      player.seek(30000);
      player.play();
      return { player, view };
    };
    const c = new OffscreenCanvas(1920, 1080);
    const ctx = c.getContext('2d');
    const src = new OffscreenCanvas(1920, 1080);
    src.getContext('2d').fillRect(0, 0, 1920, 1080);
    const stats = (list) => {
      const s = list.slice().sort((a, b) => a - b);
      return { median: s[Math.floor(s.length / 2)], p95: s[Math.floor(s.length * 0.95)] };
    };
    const time = (fn) => {
      const list = [];
      for (let n = 0; n < FRAMES + 120; n++) {
        const t0 = performance.now();
        fn(n);
        ctx.getImageData(0, 0, 1, 1);
        if (n >= 120) list.push(performance.now() - t0);
      }
      return stats(list);
    };
    const floor = time(() => { ctx.clearRect(0, 0, 1920, 1080); ctx.drawImage(src, 0, 0); });
    const a = make();
    const plain = time(() => { a.player.tick(16.7); CursorView.draw(c, a.player.viewer, { map: a.view, metas: a.player.metas, skin: null }); });
    const b = make();
    const hud = time(() => {
      b.player.tick(16.7);
      CursorView.draw(c, b.player.viewer, { map: b.view, metas: b.player.metas, skin: null,
        show: { errors: true, ripples: true, border: true, keys: true } });
    });
    const panes = [make(1), make(2), make(3), make(4)];
    const holder = { width: 1920, height: 1080, getContext: () => ctx };
    const pane = (q, n) => ({ id: n + 1, viewer: q.player.viewer, map: q.view, metas: q.player.metas });
    const columns = [[pane(panes[0], 0), pane(panes[1], 1)], [pane(panes[2], 2), pane(panes[3], 3)]];
    const split = time(() => {
      for (const q of panes) q.player.tick(16.7);
      CursorView.split(holder, columns, { skin: null, bar: { clock: '1:00', rows: [] } });
    });
    return { floor, plain, hud, split };
  }, { osr: Buffer.from(osr).toString('base64'), mapText, FRAMES });
  const f = out.floor.p95;
  const line = (name, s, target) => console.log(
    `${name.padEnd(22)} median ${s.median.toFixed(2)} ms  p95 ${s.p95.toFixed(2)} ms  ${(s.p95 / f).toFixed(2)}× floor` +
    `  ${(s.p95 / 16.7 * 100).toFixed(1)}% of a frame${target ? `  (target ≤ ${target}×)` : ''}`);
  line('floor', out.floor);
  line('plain look', out.plain, 2);
  line('plain, every HUD part', out.hud);
  line('split, 4 panes', out.split, 8);
} finally {
  await browser.close();
}
