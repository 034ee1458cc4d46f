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
// PictureCopies.clear() drops every copy.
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

  function clear() {
    kept = new WeakMap();
    asked = new WeakMap();
    askedCount = 0;
    order.clear();
    used = 0;
  }

  const PictureCopies = { draw, clear, BUDGET, LARGEST };
  if (typeof module === 'object' && module && module.exports) module.exports = PictureCopies;
  else root.PictureCopies = PictureCopies;
})(typeof window !== 'undefined' ? window : globalThis);
