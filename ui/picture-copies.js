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
// PictureCopies.clear() drops every copy.
(function (root) {
  'use strict';

  const BUDGET = 16e6; // pixels kept in all (64 MB)
  const LARGEST = 4e6; // pixels of one copy (a 1920 x 1080 picture fits)
  const ASKED_MAX = 4096;
  const kept = new Map(); // key -> { c, px }, oldest first
  const asked = new Set(); // picture and size keys asked for at least once
  const ids = new WeakMap();
  let next = 1;
  let used = 0;

  function idOf(img) {
    let id = ids.get(img);
    if (!id) ids.set(img, (id = next++));
    return id;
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
    const size = idOf(img) + '|' + w + '|' + h + '|' + (ctx.imageSmoothingQuality || '');
    if (!asked.has(size)) {
      if (asked.size >= ASKED_MAX) asked.clear();
      asked.add(size);
      return false;
    }
    const key = size + '|' + fx + '|' + fy;
    let k = kept.get(key);
    if (k) { kept.delete(key); kept.set(key, k); } else {
      const cw = Math.ceil(fx + w), ch = Math.ceil(fy + h);
      const c = makeCanvas(cw, ch);
      const g = c && c.getContext('2d');
      if (!g) return false;
      if (ctx.imageSmoothingQuality) g.imageSmoothingQuality = ctx.imageSmoothingQuality;
      g.drawImage(img, fx, fy, w, h);
      k = { c, px: cw * ch };
      kept.set(key, k);
      used += k.px;
      while (used > BUDGET && kept.size > 1) {
        const oldest = kept.keys().next().value;
        used -= kept.get(oldest).px;
        kept.delete(oldest);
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
    kept.clear();
    asked.clear();
    used = 0;
  }

  const PictureCopies = { draw, clear, BUDGET, LARGEST };
  if (typeof module === 'object' && module && module.exports) module.exports = PictureCopies;
  else root.PictureCopies = PictureCopies;
})(typeof window !== 'undefined' ? window : globalThis);
