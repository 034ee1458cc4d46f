// PictureCopies: pictures drawn at a size of their own, copied at whole pixels.
//
// A canvas that rasterises in software (Chromium without a GPU, WebKitGTK on a machine without
// one) resamples a picture drawn scaled or at a fraction of a pixel for every pixel it covers,
// about ten times what a plain copy at whole pixels costs. A picture drawn at the same size frame
// after frame (a hit circle, a storyboard background, a settled hit lighting) is therefore resampled
// once onto a picture of its own, at that size and at the fraction of a pixel it is drawn at, and
// that copy is then copied at whole pixels. Only for pictures that never change once made (decoded
// pictures, tinted copies): a canvas painted again later would be drawn from its old copy.
//
// PictureCopies.draw(ctx, img, dx, dy, dw, dh, {step}) -> true when it drew, false when the caller
// must draw the picture itself: the context turns, skews or mirrors, does not smooth, the picture
// is too large or too small, or this size was not asked for before (a size asked for once, such as
// an approach circle's as it shrinks, is not worth a copy). step: 0 (the default) keeps the exact
// fraction of a pixel, so the copy is the very picture a direct draw makes; 4 rounds it to the
// nearest quarter of a pixel, so a picture that moves reuses at most sixteen copies of a size.
// under: a colour the copy is made on, filling all of it (its edge pixels too), for a picture that
// covers what it is drawn on and would be drawn over that colour (not with "lighter").
// PictureCopies.painted(ctx, key, x0, y0, x1, y1, paint, {op, slot}) does the same for a picture
// painted by a function (below). PictureCopies.clear() drops every copy.
(function (root) {
  'use strict';

  const BUDGET = 16e6; // pixels kept in all (64 MB)
  const LARGEST = 4e6; // pixels of one copy (a 1920 x 1080 picture fits)
  const ASKED_MAX = 4096;
  // Copies are found by picture, then by numbers (smoothing, width, height, fraction across and
  // down) in maps of their own: a text key per draw (numbers printed, then hashed) cost more than
  // the copy it found. `order` holds every copy, oldest first.
  let kept = new WeakMap(); // picture -> quality -> w -> h -> fx -> fy -> copy
  let asked = new WeakMap(); // picture -> quality -> w -> Set of h
  let askedCount = 0;
  const order = new Map(); // copy -> true, oldest first
  const paintedKept = new Map(); // painted pictures' whole keys -> copy
  const timesAsked = new Map(); // painted pictures' keys -> how often asked for, not yet kept
  const slots = new Map(); // a painted part's place -> the key of its last picture
  let used = 0;

  function below(map, key) {
    let m = map.get(key);
    if (!m) map.set(key, (m = new Map()));
    return m;
  }

  function makeCanvas(w, h) {
    if (typeof root.OffscreenCanvas === 'function') return new root.OffscreenCanvas(w, h);
    if (root.document && typeof root.document.createElement === 'function') {
      const c = root.document.createElement('canvas');
      c.width = w; c.height = h;
      return c;
    }
    return null;
  }

  // A device pixel's start and the fraction of a pixel past it, the fraction rounded to 1/step.
  function split(v, step) {
    let i = Math.floor(v);
    let f = v - i;
    if (step > 0) {
      f = Math.round(f * step) / step;
      if (f >= 1) { i += 1; f = 0; }
    }
    return [i, f];
  }

  // True the first time this picture is asked for at this size (and smoothing).
  function firstSight(img, q, w, h) {
    let byQ = asked.get(img);
    if (!byQ) asked.set(img, (byQ = new Map()));
    const hs = below(byQ, q);
    let set = hs.get(w);
    if (!set) hs.set(w, (set = new Set()));
    if (set.has(h)) return false;
    if (askedCount >= ASKED_MAX) {
      asked = new WeakMap();
      askedCount = 0;
      return firstSight(img, q, w, h);
    }
    set.add(h);
    askedCount++;
    return true;
  }

  // A new copy joins the newest; the oldest go while the budget is exceeded. `up` is a copy's way
  // back up its maps, so a dropped copy leaves no empty maps behind.
  function keep(k) {
    order.set(k, true);
    used += k.px;
    while (used > BUDGET && order.size > 1) {
      const oldest = order.keys().next().value;
      order.delete(oldest);
      for (const [map, key] of oldest.up) {
        map.delete(key);
        if (map.size) break;
      }
      used -= oldest.px;
    }
    return k;
  }

  function draw(ctx, img, dx, dy, dw, dh, opts) {
    if (!ctx || !img || typeof ctx.getTransform !== 'function' || ctx.imageSmoothingEnabled === false) return false;
    if (!(dw > 0) || !(dh > 0)) return false;
    const m = ctx.getTransform();
    if (m.b !== 0 || m.c !== 0 || !(m.a > 0) || !(m.d > 0)) return false;
    const w = dw * m.a, h = dh * m.d;
    if (!(w * h <= LARGEST) || w < 1 || h < 1) return false;
    const step = opts && opts.step > 0 ? opts.step : 0;
    const [ix, fx] = split(dx * m.a + m.e, step);
    const [iy, fy] = split(dy * m.d + m.f, step);
    if (!Number.isFinite(ix) || !Number.isFinite(iy)) return false;
    // Chromium resamples a picture drawn with "lighter" otherwise than one drawn over: a copy for
    // added light is resampled that way too (added onto nothing, it is the picture itself).
    const light = ctx.globalCompositeOperation === 'lighter';
    const under = opts && opts.under ? String(opts.under) : '';
    if (under && light) return false;
    const quality = ctx.imageSmoothingQuality || '';
    const q = quality + (light ? '|lighter' : '') + (under ? '|on ' + under : '');
    if (firstSight(img, q, w, h)) return false;
    let byQ = kept.get(img);
    if (!byQ) kept.set(img, (byQ = new Map()));
    const ws = below(byQ, q), hs = below(ws, w), xs = below(hs, h), at = below(xs, fx);
    let k = at.get(fy);
    if (k) { order.delete(k); order.set(k, true); } else {
      const cw = Math.ceil(fx + w), ch = Math.ceil(fy + h);
      const c = makeCanvas(cw, ch);
      const g = c && c.getContext('2d');
      if (!g) return false;
      if (quality) g.imageSmoothingQuality = quality;
      if (light) g.globalCompositeOperation = 'lighter';
      if (under) { g.fillStyle = under; g.fillRect(0, 0, cw, ch); }
      g.drawImage(img, fx, fy, w, h);
      // The way back up, so a dropped copy leaves no empty maps behind.
      k = { c, px: cw * ch, up: [[at, fy], [xs, fx], [hs, h], [ws, w], [byQ, q]] };
      at.set(fy, k);
      keep(k);
    }
    if (m.a === 1 && m.d === 1 && Number.isInteger(m.e) && Number.isInteger(m.f)) {
      ctx.drawImage(k.c, ix - m.e, iy - m.f);
    } else {
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(k.c, ix, iy);
      ctx.restore();
    }
    return true;
  }

  // Copies of pictures that text went into are made again once a font arrives: before that the
  // text was the fallback face's.
  let fontsSeen = 0;
  let fontsWatched = false;
  function fontsReady() {
    const fonts = root.document && root.document.fonts;
    if (!fonts) return true;
    if (!fontsWatched && typeof fonts.addEventListener === 'function') {
      fontsWatched = true;
      fonts.addEventListener('loadingdone', () => { fontsSeen += 1; });
    }
    return fonts.status === 'loaded';
  }

  // A picture painted by `paint(context)` (figures drawn as lines, texts, a shape) kept under the
  // caller's key, which must name everything the painting shows. It is painted onto a picture of
  // its own under the context's transform moved by whole pixels, so the copy is the picture
  // painting in place makes, and copied at whole pixels while the key, the transform's scale, its
  // fraction of a pixel and the alpha stay the same. (x0, y0)-(x1, y1): what the painting may
  // cover, in the context's units. opts.op: the composite operation the copy is drawn with (the
  // painting sets its own inside). Paints in place, keeping nothing, when the context turns or
  // mirrors, the key was not asked for twice before, or a font is still loading. Returns true when it
  // drew a copy. opts.slot names the place the picture is shown at (a part of a player's screen)
  // where its key changes from time to time (a counter's number): the slot's last picture is
  // painted over rather than a new one made, and is no longer kept under its old key.
  function painted(ctx, key, x0, y0, x1, y1, paint, opts) {
    const m = ctx && typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
    if (!m || m.b !== 0 || m.c !== 0 || !(m.a > 0) || !(m.d > 0)) { paint(ctx); return false; }
    const pad = 2;
    const ox = Math.floor(m.a * x0 + m.e) - pad, oy = Math.floor(m.d * y0 + m.f) - pad;
    const w = Math.ceil(m.a * x1 + m.e) + pad - ox, h = Math.ceil(m.d * y1 + m.f) + pad - oy;
    if (!Number.isFinite(ox) || !Number.isFinite(oy) || !(w > 0) || !(h > 0) || !(w * h <= LARGEST)) { paint(ctx); return false; }
    const tx = m.e - ox, ty = m.f - oy;
    const full = 'p|' + key + '|' + m.a + '|' + m.d + '|' + tx + '|' + ty + '|' + w + '|' + h + '|' + ctx.globalAlpha + '|' + fontsSeen;
    let k = paintedKept.get(full);
    if (k) { order.delete(k); order.set(k, true); } else {
      // Made the third time it is asked for: a number that ends its roll shows the same text two
      // frames running and is not worth a picture of its own.
      const seen = (timesAsked.get(full) || 0) + 1;
      if (seen < 3) {
        if (timesAsked.size >= ASKED_MAX) timesAsked.clear();
        timesAsked.set(full, seen);
        paint(ctx);
        return false;
      }
      timesAsked.delete(full);
      // A new picture costs about a quarter of a millisecond: the slot's last one, of the same
      // size, is painted over instead.
      const slot = opts && opts.slot ? opts.slot : null;
      const last = slot ? paintedKept.get(slots.get(slot)) : null;
      let c, g;
      if (last && last.w === w && last.h === h) {
        paintedKept.delete(slots.get(slot));
        order.delete(last);
        used -= last.px;
        c = last.c;
        g = c.getContext('2d');
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.clearRect(0, 0, w, h);
      } else {
        c = makeCanvas(w, h);
        g = c && c.getContext('2d');
      }
      if (!g) { paint(ctx); return false; }
      g.setTransform(m.a, 0, 0, m.d, tx, ty);
      g.globalAlpha = ctx.globalAlpha;
      paint(g);
      if (!fontsReady()) { paint(ctx); return false; }
      k = { c, px: w * h, w, h, up: [[paintedKept, full]] };
      paintedKept.set(full, k);
      keep(k);
      if (slot) {
        if (slots.size >= ASKED_MAX) slots.clear();
        slots.set(slot, full);
      }
    }
    // Without save and restore: they copy the whole state, clip and all, for three settings.
    const alpha = ctx.globalAlpha, op = ctx.globalCompositeOperation, want = (opts && opts.op) || 'source-over';
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (alpha !== 1) ctx.globalAlpha = 1;
    if (op !== want) ctx.globalCompositeOperation = want;
    ctx.drawImage(k.c, ox, oy);
    ctx.setTransform(m.a, m.b, m.c, m.d, m.e, m.f);
    if (alpha !== 1) ctx.globalAlpha = alpha;
    if (op !== want) ctx.globalCompositeOperation = op;
    return true;
  }

  function clear() {
    kept = new WeakMap();
    asked = new WeakMap();
    askedCount = 0;
    order.clear();
    paintedKept.clear();
    timesAsked.clear();
    slots.clear();
    used = 0;
  }

  const PictureCopies = { draw, painted, clear, BUDGET, LARGEST };
  if (typeof module === 'object' && module && module.exports) module.exports = PictureCopies;
  else root.PictureCopies = PictureCopies;
})(typeof window !== 'undefined' ? window : globalThis);
