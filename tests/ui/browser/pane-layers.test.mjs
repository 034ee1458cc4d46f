// Panes side by side share one painting of the plain map when they would paint the same, in
// Chromium: every pane of the shared picture looks as the same pane drawn alone, frame after frame,
// while the map time, the mods, the stacking, the options and the canvas size change under the
// kept layer; panes that differ get layers of their own (or paint in place while no two meet),
// and the number of kept layers follows what the frame needs, without a canvas made for a frame.
import test from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, scriptPage } from '../../fakes/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

// Circles, a stack of two, a slider (its body, ball and follow points) and a spinner, at AR 5
// (1200 ms of approach), so that 100 ms moves every approach circle and the slider's snaking.
const MAP = mapText({
  ar: 5, rows: ['100,100,1000,5,0', '200,140,1300,1,0', '300,200,1600,2,0,B|400:250|450:150,1,200', '120,300,2300,5,0',
    '120,300,2350,1,0', '400,300,2700,1,0', '256,192,3200,12,0,4200'],
});

let browser, p, errors;
test.before(async () => {
  browser = await launchChromium();
  ({ page: p, errors } = await scriptPage(browser, ['mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js']));
  await p.evaluate((text) => {
    const parsed = OsuMap.parse(text);
    window.PARSED = parsed;
    window.viewOf = (mods, look) => ({ parsed, look: look || OsuMap.look(parsed, mods), time: (t) => t, judged: null, sb: null });
    // A player circling over the field, a 100 judged on the second circle (drawn over the map).
    window.viewerOf = (id) => {
      const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
      const tr = new CursorView.Track();
      const s = [];
      for (let t = 0; t <= 5000; t += 20) s.push({ t, x: 256 + 150 * Math.cos(t / 300 + id), y: 192 + 110 * Math.sin(t / 300 + id), k: (t / 200 | 0) % 2 });
      tr.push(s);
      v.tracks.set(id, tr);
      const st = new CursorView.StatTrack();
      st.push({ at: 0, mt: 0, sc: 1000 * id, a: 98.5, c: 12, h: [10, 1, 0, 0], k: [3, 1, 0, 0], hp: 80 });
      st.push({ at: 1300, mt: 1300, sc: 2000 * id, a: 97, c: 13, h: [10, 2, 0, 0], k: [4, 1, 0, 0], hp: 78, j: [{ kind: 100, x: 200, y: 140, i: 1 }] });
      v.stats.set(id, st);
      return v;
    };
    window.canvasOf = (w, h) => new OffscreenCanvas(w, h);
    // Splits, then draws every pane alone on a canvas of its own, as a pane that shares nothing
    // is drawn, and answers the largest channel difference inside each pane (its name box and
    // the lines between panes left out), how much of it is drawn, and the layers kept.
    window.compare = (c, columns, opts) => {
      CursorView.split(c, columns, opts);
      const lay = c.__split;
      const got = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const kept = c.__layers;
      const out = { panes: [], layers: kept ? kept.list.filter((l) => l.frame === kept.frame).length : 0 };
      for (const q of lay.panes) {
        const pane = q.pane;
        const alone = new OffscreenCanvas(q.w, q.h);
        CursorView.draw(alone, pane.viewer, { only: pane.id, hud: pane.id, names: opts.names, colors: opts.colors, metas: pane.metas || opts.metas,
          map: pane.map || null, show: opts.show, skin: opts.skin, runBox: false, at: pane.at });
        const want = alone.getContext('2d').getImageData(0, 0, q.w, q.h).data;
        const k = Math.min(q.w / 640, q.h / 480);
        let most = 0, lit = 0, off = 0;
        for (let y = 1; y < q.h; y++) {
          for (let x = 1; x < q.w; x++) {
            if (x < q.w / 2 && y < 44 * k) continue;
            const a = ((q.y + y) * c.width + q.x + x) * 4, b = (y * q.w + x) * 4;
            // Colours as the canvas holds them, times their alpha: read back without it, a faint
            // pixel's colour is a few levels blown up.
            let px = 0;
            for (let ch = 0; ch < 4; ch++) {
              const d = ch === 3 ? Math.abs(got[a + 3] - want[b + 3]) : Math.abs(got[a + ch] * got[a + 3] - want[b + ch] * want[b + 3]) / 255;
              if (d > px) px = d;
              if (d > most) { most = d; q.at = [x, y, Array.from(got.slice(a, a + 4)), Array.from(want.slice(b, b + 4))]; }
            }
            if (px > 3) off++;
            if (want[b + 3]) lit++;
          }
        }
        out.panes.push({ id: pane.id, most, lit, off, at: q.at });
      }
      return out;
    };
  }, MAP);
});
test.after(async () => { await browser.close(); });

test('shared panes look as each pane drawn alone while time, mods, stacking, options and size change', async () => {
  let r = await p.evaluate(() => {
    const looks = { none: () => viewOf(''), hr: () => viewOf('HR'), hd: () => viewOf('HD') };
    // Each pane its own view with its own (equal) look, as every player's replay brings one.
    const panes = [1, 2, 3, 4].map((id) => ({ id, viewer: viewerOf(id), map: looks.none(), metas: { [id]: { client: 'stable' } }, at: 1500 }));
    const columns = () => [[panes[0], panes[1]], [panes[2], panes[3]]];
    const c = canvasOf(1001, 601);
    const base = { skin: null, names: { 1: 'Ann', 2: 'Bo', 3: 'Cy', 4: 'Di' }, bar: { clock: '1:00', rows: [] }, show: { border: true } };
    const steps = [];
    const step = (name, change, opts = base, cols = columns) => { change(); steps.push({ name, ...compare(c, cols(), opts) }); };
    step('all alike', () => {});
    step('the same moment again', () => {});
    step('100 ms on', () => panes.forEach((q) => { q.at = 1600; }));
    step('snaking off', () => {}, { ...base, show: { border: true, snake: false } });
    step('one pane HardRock', () => { panes[1].map = looks.hr(); });
    step('HardRock gone, one pane later', () => { panes[1].map = looks.none(); panes[2].at = 1700; });
    step('one pane Hidden', () => { panes[2].at = 1600; panes[3].map = looks.hd(); });
    step('Hidden shown in full', () => {}, { ...base, show: { border: true, hd: false } });
    // A look of the same size and approach whose stacking differs: the stacked circle moved.
    step('another stacking', () => {
      const own = OsuMap.look(PARSED, '');
      const stack = Array.from(own.stack || PARSED.objects.map(() => 0));
      stack[4] = (stack[4] || 0) + 3;
      panes.forEach((q) => { q.at = 2340; q.map = looks.none(); });
      panes[0].map = viewOf('', { ...own, stack });
    });
    step('a smaller canvas', () => { panes[0].map = looks.none(); c.width = 800; c.height = 500; });
    step('three columns of other sizes', () => {}, base, () => [[panes[0], panes[1]], [panes[2]], [panes[3]]]);
    step('back to two columns', () => {});
    // Players apart: each pane paints its own, on a layer the first frame, in place from the next;
    // met again, the first paints in place and the rest share one layer.
    step('every pane its own moment', () => panes.forEach((q, i) => { q.at = 1600 + 50 * i; }));
    step('still apart', () => panes.forEach((q) => { q.at += 17; }));
    step('together again', () => panes.forEach((q) => { q.at = 1800; }));
    step('together', () => panes.forEach((q) => { q.at = 1817; }));
    // Frames on, one pane now and then on a look of its own: the layers are kept canvases.
    // The frames are shown twice, counted the second time: the drawing's other kept pictures
    // (rings, bodies) are made once at their first sights.
    let made = 0;
    const frames = () => {
      for (let f = 0; f < 6; f++) {
        panes.forEach((q) => { q.at = 1800 + 17 * f; });
        panes[3].map = f % 2 ? looks.hr() : looks.none();
        CursorView.split(c, columns(), base);
      }
    };
    frames();
    const Plain = OffscreenCanvas;
    window.OffscreenCanvas = class extends Plain { constructor(w, h) { super(w, h); made++; } };
    try { frames(); } finally { window.OffscreenCanvas = Plain; }
    return { steps, made };
  });
  assert.equal(r.made, 0, 'no canvas made for a frame');
  r = r.steps;
  const layers = Object.fromEntries(r.map((s) => [s.name, s.layers]));
  for (const s of r) {
    for (const q of s.panes) {
      assert.ok(q.lit > 5000, `${s.name}, pane ${q.id}: drawn (${q.lit} px)`);
      // Laying a finished layer over the field's fill rounds once more than painting on it (up to
      // 3 levels). Beyond that only edges differ: a ring or a still body may come from a kept
      // picture up to an eighth of a pixel from where a stroke puts it, depending on how often
      // its size was asked for (about 1 % of the lit pixels at most); a layer of another moment or
      // look moves whole notes (a fifth of them).
      assert.ok(q.off <= 0.015 * q.lit, `${s.name}, pane ${q.id}: ${q.off} of ${q.lit} px differ from the pane drawn alone by more than 3 levels (most ${q.most.toFixed(1)} ${JSON.stringify(q.at)})`);
    }
  }
  assert.deepEqual(layers, {
    'all alike': 1, 'the same moment again': 1, '100 ms on': 1, 'snaking off': 1, 'one pane HardRock': 2,
    'HardRock gone, one pane later': 2, 'one pane Hidden': 2, 'Hidden shown in full': 1, 'another stacking': 2,
    'a smaller canvas': 1, 'three columns of other sizes': 2, 'back to two columns': 1,
    'every pane its own moment': 4, 'still apart': 0, 'together again': 1, 'together': 1,
  });
  assert.deepEqual(errors, []);
});

test('a pane in a skin, turned by the fail or moved by screen scaling draws its own map', async () => {
  const r = await p.evaluate(async () => {
    const panes = [1, 2, 3].map((id) => ({ id, viewer: viewerOf(id), map: viewOf(''), metas: { [id]: {} }, at: 1500 }));
    const c = canvasOf(900, 400);
    const out = {};
    const disc = new OffscreenCanvas(128, 128);
    const g = disc.getContext('2d');
    g.fillStyle = '#e04060';
    g.beginPath();
    g.arc(64, 64, 60, 0, Math.PI * 2);
    g.fill();
    const skin = await OsuSkin.build({ 'hitcircle.png': await disc.convertToBlob() });
    out.skinned = compare(c, [[panes[0]], [panes[1]], [panes[2]]], { skin });
    out.scaled = compare(c, [[panes[0]], [panes[1]], [panes[2]]], { skin: null, show: { area: { mode: 'play', w: 0.6, h: 0.6, x: 0.2, y: 0.9 } } });
    panes[1].metas = { 2: { fail: { at: 1300, ms: 1000 } } };
    out.fail = compare(c, [[panes[0]], [panes[1]], [panes[2]]], { skin: null });
    return out;
  });
  for (const [name, s] of Object.entries(r)) {
    for (const q of s.panes) {
      assert.ok(q.lit > 3000, `${name}, pane ${q.id}: drawn`);
      assert.ok(q.off <= 0.015 * q.lit, `${name}, pane ${q.id}: ${q.off} of ${q.lit} px differ by more than 3 levels (most ${q.most.toFixed(1)})`);
    }
  }
  assert.equal(r.skinned.layers, 0, 'a skin paints each pane itself');
  assert.equal(r.scaled.layers, 0, 'screen scaling paints each pane itself');
  assert.equal(r.fail.layers, 1, 'the two panes without the fail share a layer');
  assert.deepEqual(errors, []);
});
