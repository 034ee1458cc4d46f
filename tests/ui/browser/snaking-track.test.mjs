// A snaking slider's kept track picture in Chromium looks as the same part painted on a new
// picture, over whole snake-ins and snake-outs of real sliders (a spiral that crosses itself, a
// long curve, the tightest bends, sliders of two and three passes), after seeks, a part that
// shrinks and grows again, and changes of colour, size and place at the same part.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, scriptPage } from '../../fakes/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const mapText = readFileSync(join(root, 'tests', 'fixtures', 'maps', '2785319.osu'), 'utf8');

let browser, p, errors;
test.before(async () => {
  browser = await launchChromium();
  ({ page: p, errors } = await scriptPage(browser, ['mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js']));
  await p.evaluate((mapText) => {
    window.mapText0 = mapText;
    // Two copies of the map: the first keeps its sliders' track pictures from frame to frame, the
    // second's slider loses its pictures before every frame, so each is painted on a new one.
    const kept = OsuMap.parse(mapText), fresh = OsuMap.parse(mapText);
    const lk = OsuMap.look(kept, '');
    const ctx = new OffscreenCanvas(1920, 1080).getContext('2d', { willReadFrequently: true });
    const skinOf = (combo, border) => ({ el: () => null, frames: () => [], files: {}, settings: { combo: [combo], sliderBorder: border } });
    const first = skinOf('rgb(255,140,40)', '#fff');
    window.LOOKS = {
      first: { skin: first, k: 2.25, ox: 384, oy: 126 },
      recoloured: { skin: skinOf('rgb(60,90,255)', '#fff'), k: 2.25, ox: 384, oy: 126 },
      bordered: { skin: skinOf('rgb(60,90,255)', 'rgb(255,60,60)'), k: 2.25, ox: 384, oy: 126 },
      smaller: { skin: first, k: 1.8, ox: 384, oy: 126 },
      lower: { skin: first, k: 2.25, ox: 384, oy: 140 },
      right: { skin: first, k: 2.25, ox: 384.5, oy: 126 },
    };
    // One frame of slider i at time t in a look: the pixels around the track wherever any look
    // puts it, the same pixels in every look.
    const shot = (parsed, i, t, look) => {
      const { skin, k, ox, oy } = look;
      const o = parsed.objects[i];
      const X = (q) => ox + q.x * k, Y = (q) => oy + q.y * k;
      ctx.clearRect(0, 0, 1920, 1080);
      ctx.save();
      CursorView.drawSkinned(ctx, o, t, skin, X, Y, lk.radius * k, k, lk.preempt, { head: 0, body: 1, ball: 0, approach: false }, true, parsed,
        null, skin.settings, null, lk);
      ctx.restore();
      let x0 = 1920, y0 = 1080, x1 = 0, y1 = 0;
      for (const { k: kk, ox: x, oy: y } of Object.values(LOOKS)) {
        for (const q of o.path) {
          x0 = Math.min(x0, x + q.x * kk); x1 = Math.max(x1, x + q.x * kk);
          y0 = Math.min(y0, y + q.y * kk); y1 = Math.max(y1, y + q.y * kk);
        }
      }
      const m = lk.radius * 2.25 + 4;
      x0 = Math.max(0, Math.floor(x0 - m)); y0 = Math.max(0, Math.floor(y0 - m));
      x1 = Math.min(1920, Math.ceil(x1 + m)); y1 = Math.min(1080, Math.ceil(y1 + m));
      return ctx.getImageData(x0, y0, x1 - x0, y1 - y0).data;
    };
    // Slider i over [time, look name] frames: for each, the largest channel difference between
    // the kept picture and a new one, how many pixels were drawn, and how far the new picture is
    // from the frame before (a kept picture left as it was would be that far off).
    window.walk = (i, frames) => {
      let last = null;
      return frames.map(([t, name]) => {
        const look = LOOKS[name];
        const a = shot(kept, i, t, look);
        fresh.objects[i]._track = undefined;
        const b = shot(fresh, i, t, look);
        let most = 0, lit = 0, moved = last ? 0 : null;
        for (let j = 0; j < a.length; j++) {
          most = Math.max(most, Math.abs(a[j] - b[j]));
          if (j % 4 === 3 && b[j]) lit++;
          if (last) moved = Math.max(moved, Math.abs(last[j] - b[j]));
        }
        last = b;
        return { t: Math.round(t * 10) / 10, name, most, lit, moved };
      });
    };
    window.span = (i) => ({ t: kept.objects[i].t, end: kept.objects[i].end, passes: Math.max(1, kept.objects[i].slides || 1), P: lk.preempt });
  }, mapText);
});
test.after(async () => { await browser.close(); });

test('a kept track snaking in and out of real sliders looks as each part on a new picture', async () => {
  // 139 a spiral crossing itself (296 points), 166 a long curve, 505 the tightest bends, 180 two
  // passes (the part goes from its end), 548 three (from its head).
  for (const i of [139, 166, 505, 180, 548]) {
    const s = await p.evaluate((i) => span(i), i);
    // Every frame from the start of its approach to its end, 16.7 ms apart from an odd start, so
    // the ends land at fractions of a pixel.
    const frames = [];
    for (let at = s.t - s.P + 3.1; at <= s.end + 16.7; at += 16.7) frames.push([at, 'first']);
    const r = await p.evaluate(([i, f]) => walk(i, f), [i, frames]);
    const snaking = r.filter((f) => f.moved !== null && (f.t < s.t - s.P * 2 / 3 || f.t > s.t) && f.t < s.end);
    assert.ok(snaking.length > 8, `slider ${i}: frames where it snakes`);
    for (const f of r) {
      assert.ok(f.lit > 500 || f.t > s.end - 20 || f.t < s.t - s.P + 10, `slider ${i} at ${f.t}: the track is drawn (${f.lit})`);
      assert.ok(f.most <= 2, `slider ${i} at ${f.t}: the kept picture differs by ${f.most}`);
    }
    // The measure itself: from frame to frame the part changes far more than is allowed.
    assert.ok(snaking.filter((f) => f.moved > 60).length > snaking.length / 2, `slider ${i}: the part changes from frame to frame`);
  }
  assert.deepEqual(errors, []);
});

test('a kept track after seeks, a part shrinking and growing again, and a new colour, size or place', async () => {
  for (const i of [166, 548]) {
    const s = await p.evaluate((i) => span(i), i);
    // A fraction of the growing in, and of the last pass, where the part goes away.
    const pass = (s.end - s.t) / s.passes;
    const grow = (f) => s.t - s.P + (s.P / 3) * f, away = (f) => s.end - pass + pass * f, whole = s.t - s.P / 3;
    const seq = [
      [grow(0.3), 'first'], [grow(0.7), 'first'], [grow(0.2), 'first'], // back while it grows
      [away(0.95), 'first'], [away(0.6), 'first'], [away(0.62), 'first'], [away(0.3), 'first'], // seeks on its last pass
      [grow(0.5), 'first'], [away(0.4), 'first'], [grow(0.51), 'first'], [grow(0.52), 'first'],
      // At the very same part (and then the whole track): only the colours, the size or the place
      // change, and the picture with them.
      [grow(0.52), 'recoloured'], [grow(0.52), 'bordered'], [grow(0.52), 'first'], [grow(0.52), 'lower'], [grow(0.52), 'first'],
      [grow(0.52), 'right'], [grow(0.52), 'first'], [grow(0.52), 'smaller'],
      [whole, 'first'], [whole, 'recoloured'], [whole, 'bordered'], [whole, 'first'], [whole, 'lower'], [whole, 'first'],
      [whole, 'right'], [whole, 'first'], [whole, 'smaller'],
      [away(0.7), 'lower'], [away(0.71), 'first'], [away(0.72), 'first'],
    ];
    const r = await p.evaluate(([i, f]) => walk(i, f), [i, seq]);
    for (const f of r) {
      assert.ok(f.lit > 500, `slider ${i} at ${f.t} (${f.name}): the track is drawn (${f.lit})`);
      assert.ok(f.most <= 2, `slider ${i} at ${f.t} (${f.name}): the kept picture differs by ${f.most}`);
      if (f.moved !== null) assert.ok(f.moved > 60, `slider ${i} at ${f.t} (${f.name}): the picture changed from the frame before (${f.moved})`);
    }
  }
  assert.deepEqual(errors, []);
});

test('a track painted on the canvas of a slider gone by looks as on a new one; the slider it was taken from paints its own again', async () => {
  // A page of its own: the canvases kept for tracks start empty.
  const { page, errors: own } = await scriptPage(browser, ['mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js']);
  const r = await page.evaluate((mapText) => {
    const map = OsuMap.parse(mapText);
    const lk = OsuMap.look(map, '');
    const skin = { el: () => null, frames: () => [], files: {}, settings: { combo: ['rgb(255,140,40)'], sliderBorder: '#fff' } };
    // The canvas each frame's track is drawn from, caught on its way to the surface.
    let from = null;
    const ctx = new OffscreenCanvas(1920, 1080).getContext('2d', { willReadFrequently: true });
    const plainDraw = ctx.drawImage;
    ctx.drawImage = function (img, ...a) { if (img instanceof OffscreenCanvas) from = img; return plainDraw.call(this, img, ...a); };
    const frame = (parsed, i, t) => {
      const X = (q) => 384 + q.x * 2.25, Y = (q) => 126 + q.y * 2.25;
      ctx.clearRect(0, 0, 1920, 1080);
      from = null;
      CursorView.drawSkinned(ctx, parsed.objects[i], t, skin, X, Y, lk.radius * 2.25, 2.25, lk.preempt, { head: 0, body: 1, ball: 0, approach: false },
        true, parsed, null, skin.settings, null, lk);
      return ctx.getImageData(0, 0, 1920, 1080).data;
    };
    // A long slider, and a later, smaller one shown once the first is gone.
    const size = (o) => {
      const xs = o.path.map((q) => q.x), ys = o.path.map((q) => q.y);
      return [Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys)];
    };
    const sliders = map.objects.filter((o) => o.kind === 'slider' && o.path && o.path.length > 1);
    const big = sliders.slice(0, 60).reduce((a, o) => (size(o)[0] * size(o)[1] > size(a)[0] * size(a)[1] ? o : a));
    const small = sliders.find((o) => o.t - lk.preempt > big.end + 400 && size(o)[0] < size(big)[0] - 40 && size(o)[1] < size(big)[1] - 40);
    // Whole tracks: grown in, before the ball sets off; a part: halfway through growing in.
    const whole = (o) => o.t - lk.preempt / 6, part = (o) => o.t - lk.preempt + lk.preempt / 6;
    const out = [];
    const check = (name, o, t) => {
      const a = frame(map, o.i, t);
      const drawnFrom = from;
      // The same frame of a map of its own, its sliders' canvases all in use: on a new canvas.
      const b = frame(OsuMap.parse(mapText), o.i, t);
      let most = 0, lit = 0;
      for (let j = 0; j < a.length; j++) { most = Math.max(most, Math.abs(a[j] - b[j])); if (j % 4 === 3 && b[j]) lit++; }
      out.push({ name, most, lit });
      return drawnFrom;
    };
    const first = check('the long slider', big, whole(big));
    const froms = [
      check('the later slider, on the long one\'s canvas', small, whole(small)),
      // Seeks back and forth: each takes the canvas from the other and paints its own again.
      check('the long slider after a seek back', big, whole(big)),
      check('the later slider after a seek on', small, whole(small)),
      check('the long slider growing in after a seek back', big, part(big)),
    ];
    return { out, same: froms.map((c) => c === first) };
  }, mapText);
  await page.close();
  assert.deepEqual(r.same, [true, true, true, true], 'one kept canvas goes back and forth between the two sliders');
  for (const f of r.out) {
    assert.ok(f.lit > 500, `${f.name}: the track is drawn (${f.lit})`);
    assert.ok(f.most <= 2, `${f.name}: differs from a track on a new canvas by ${f.most}`);
  }
  assert.deepEqual(own, []);
});
