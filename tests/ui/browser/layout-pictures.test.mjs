// The skin layout's parts kept as pictures from frame to frame, in Chromium: once kept, a layout
// looks as painting every part in place does (at whole and at fractional placements, with the
// page's fonts), and a part whose number, time, key or size changes is painted again rather than
// copied from its old picture.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../fakes/chromium.mjs';
import { startPages } from '../../fakes/pages.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="/fonts.css"></head><body>
${['mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js'].map((s) => `<script src="/${s}"></script>`).join('\n')}
</body></html>`;

let server, browser, p;
const errors = [];
test.before(async () => {
  server = await startPages({ pages: { '/layout.html': PAGE } });
  browser = await launchChromium();
  p = await browser.newPage();
  p.on('pageerror', (e) => errors.push(String(e)));
  await p.goto(server.origin + '/layout.html');
  const text = mapText({ rows: ['256,192,1000,1,0', '100,100,1500,1,0', '300,200,2200,1,0', '256,192,9000,1,0'] });
  await p.evaluate(async (text) => {
    await Promise.all(['350 20px Unbounded', '700 20px Unbounded', '900 20px Unbounded', '400 14px "DM Sans"', '600 14px "DM Sans"']
      .map((f) => document.fonts.load(f)));
    const comp = (type, extra = {}) => ({ Type: `osu.Game.Screens.Play.HUD.${type}, osu.Game, Version=0.0.0.0`, ...extra });
    // Every part whose picture is kept, the Argon counters as the default skin places them.
    const layout = [
      comp('ArgonSongProgress', { Anchor: 12, Origin: 12 }),
      comp('ArgonScoreCounter', { Anchor: 33, Origin: 33, Position: { X: -10, Y: 8 } }),
      comp('ArgonAccuracyCounter', { Anchor: 33, Origin: 33, Position: { X: -10, Y: 52 } }),
      comp('ArgonComboCounter', { Anchor: 12, Origin: 12, Position: { X: 10, Y: -50 } }),
      comp('ArgonPerformancePointsCounter', { Anchor: 33, Origin: 33, Position: { X: -10, Y: 84 } }),
      comp('ArgonKeyCounterDisplay', { Anchor: 34, Origin: 34, Position: { X: -10, Y: 0 } }),
      comp('ArgonJudgementCounterDisplay', { Anchor: 9, Origin: 9, Position: { X: 10, Y: 120 } }),
      comp('DefaultComboCounter', { Anchor: 9, Origin: 9, Position: { X: 10, Y: 200 } }),
      comp('DefaultUnstableRateCounter', { Anchor: 9, Origin: 9, Position: { X: 10, Y: 240 } }),
      comp('BPMCounter', { Anchor: 9, Origin: 9, Position: { X: 10, Y: 280 } }),
      comp('ClicksPerSecondCounter', { Anchor: 9, Origin: 9, Position: { X: 10, Y: 320 } }),
      comp('PlayerName', { Anchor: 9, Origin: 9, Position: { X: 10, Y: 360 } }),
      comp('BeatmapAttributeText', { Anchor: 9, Origin: 9, Position: { X: 10, Y: 420 }, Settings: { attribute: 5 } }),
      comp('BarHitErrorMeter', { Anchor: 24, Origin: 24, Position: { X: -30, Y: 0 } }),
      comp('BarHitErrorMeter', { Anchor: 24, Origin: 24, Position: { X: -80, Y: 0 }, Settings: { centre_marker_style: 2 } }),
    ];
    window.SKIN = { files: { 'mainhudcomponents.json': JSON.stringify(layout) }, el: () => null, settings: {} };
    window.LAYOUT = await CursorView.layoutOf.ready(window.SKIN);
    const parsed = OsuMap.parse(text);
    parsed.title = 'Kept';
    window.MAP = { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, sb: null };
    // A viewer at one frame of numbers: a fresh one each time, so nothing rolls between drawings.
    const viewerWith = (fr) => {
      const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
      const tr = new CursorView.Track();
      const samples = [];
      for (let t = 0; t <= 9000; t += 100) samples.push({ t, x: 256, y: 192, k: 0 });
      tr.push(samples);
      v.tracks.set(1, tr);
      const st = new CursorView.StatTrack();
      st.push({ at: 0, mt: 0, sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], k: [0, 0, 0, 0, 0], hp: 100 });
      st.push({ at: 500, mt: 500, ...fr });
      v.stats.set(1, st);
      return v;
    };
    // The layout drawn `times` times on a canvas of its own; `direct` hides the context's
    // transform, which makes every part paint itself in place. Returns the pixels and how many
    // parts were copied from kept pictures.
    window.paint = ({ fr, t, W, H, ui, direct, times = 1, mods = 'HDDT' }) => {
      const c = new OffscreenCanvas(W, H);
      const ctx = c.getContext('2d');
      if (direct) ctx.getTransform = undefined;
      const painted = Storyboard.copies.painted;
      let copied = 0;
      Storyboard.copies.painted = (...a) => { const r = painted(...a); if (r) copied += 1; return r; };
      try {
        for (let i = 0; i < times; i++) {
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          ctx.globalAlpha = 1;
          ctx.fillStyle = '#203040';
          ctx.fillRect(0, 0, W, H);
          CursorView.drawLayout(ctx, viewerWith(fr), 1, t, { mods, client: 'stable', win: [32, 72, 112] }, W, H, window.SKIN,
            { keys: true, errors: true, ui }, window.MAP, window.LAYOUT, { ox: 0, oy: 0, k: 1 }, 'Rin');
        }
      } finally { Storyboard.copies.painted = painted; }
      return { px: ctx.getImageData(0, 0, W, H).data, copied };
    };
    // How two drawings differ: the pixels off by more than 4 in some channel (and the largest
    // difference), and how many pixels the first changed from the plain background. Chromium's
    // stroker lands the odd edge pixel of a straight line's round cap differently when the same
    // line is moved by whole pixels, so a few such pixels are no fault; a stale or misplaced
    // picture is off in a hundred or more.
    window.compare = (x, y) => {
      const a = window.paint(x).px, b = window.paint(y).px;
      let most = 0, off = 0, drawn = 0;
      for (let i = 0; i < a.length; i += 4) {
        let d = 0;
        for (let j = 0; j < 3; j++) d = Math.max(d, Math.abs(a[i + j] - b[i + j]));
        most = Math.max(most, d);
        if (d > 4) off += 1;
        if (Math.abs(a[i] - 0x20) + Math.abs(a[i + 1] - 0x30) + Math.abs(a[i + 2] - 0x40) > 30) drawn += 1;
      }
      return { most, off, drawn };
    };
    window.copiedBy = (x) => window.paint(x).copied;
  }, text);
});
test.after(async () => {
  await browser?.close();
  await server?.close();
});

const compare = (x, y) => p.evaluate(([x, y]) => window.compare(x, y), [x, y]);
const copiedBy = (x) => p.evaluate((x) => window.copiedBy(x), x);

const FRAME_A = { sc: 123456, a: 98.76, c: 42, pp: 87, ur: 95.4, h: [40, 2, 1, 0], k: [20, 21, 3, 0, 0], kp: 1, e: [-12, 40] };
const FRAME_B = { sc: 129876, a: 97.31, c: 7, pp: 91, ur: 101.2, h: [45, 3, 1, 1], k: [20, 24, 3, 0, 1], kp: 2, e: [25, -90] };

test('a kept layout looks as painting each part in place, at whole and fractional placements', async () => {
  const cases = [
    // [canvas, HUD scale]
    [1920, 1080, undefined],
    [1366, 768, undefined],
    [1280, 720, 1.37],
  ];
  for (const [W, H, ui] of cases) {
    const kept = { fr: FRAME_A, t: 2000, W, H, ui, times: 4 };
    const direct = { ...kept, times: 1, direct: true };
    const copied = await copiedBy(kept);
    assert.ok(copied >= 20, `${W}x${H}: ${copied} parts copied`);
    assert.equal(await copiedBy(direct), 0);
    const d = await compare(kept, direct);
    assert.ok(d.drawn > 5000, `${W}x${H}: the layout drew ${d.drawn} pixels`);
    assert.ok(d.off <= 12, `${W}x${H} at ${ui}: ${d.off} pixels differ (by up to ${d.most})`);
  }
  assert.deepEqual(errors, []);
});

test('a part whose number, time, keys or place changes is painted again, not copied stale', async () => {
  const W = 1366, H = 768;
  const cases = [
    // [what changed, first drawing, second drawing]
    ['numbers, hits and keys', { fr: FRAME_A, t: 2000 }, { fr: FRAME_B, t: 2000 }],
    ['the song\'s time', { fr: FRAME_A, t: 2000 }, { fr: FRAME_A, t: 4600 }],
    ['the mods', { fr: FRAME_A, t: 2000 }, { fr: FRAME_A, t: 2000, mods: 'HR' }],
    ['the HUD\'s size', { fr: FRAME_A, t: 2000 }, { fr: FRAME_A, t: 2000, ui: 1.25 }],
  ];
  for (const [what, first, second] of cases) {
    // The first drawing's pictures are kept, then the second is drawn over and over.
    const again = { ...second, W, H, times: 4 };
    await copiedBy({ ...first, W, H, times: 4 });
    const d = await compare(again, { ...second, W, H, direct: true });
    assert.ok((await compare({ ...first, W, H, direct: true }, { ...second, W, H, direct: true })).off > 100, `${what}: the two drawings differ`);
    assert.ok(await copiedBy(again) > 0, `${what}: kept pictures used`);
    assert.ok(d.off <= 12, `${what}: the kept drawing shows the new state (${d.off} pixels differ, by up to ${d.most})`);
  }
  assert.deepEqual(errors, []);
});
