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
// PictureCopies.painted(ctx, key, x0, y0, x1, y1, paint, {op}) does the same for a picture painted
// by a function (below). PictureCopies.clear() drops every copy.
(function (root) {
  'use strict';

  const BUDGET = 16e6; // pixels kept in all (64 MB)
  const LARGEST = 4e6; // pixels of one copy (a 1920 x 1080 picture fits)
  const ASKED_MAX = 4096;
  const kept = new Map(); // key -> { c, px }, oldest first
  const asked = new Set(); // picture and size keys asked for at least once
  const timesAsked = new Map(); // painted pictures' keys -> how often asked for, not yet kept
  const slots = new Map(); // a painted part's place -> the key of its last picture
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
      k = keep(key, c, cw * ch);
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

  function keep(key, c, px) {
    const k = { c, px };
    kept.set(key, k);
    used += px;
    while (used > BUDGET && kept.size > 1) {
      const oldest = kept.keys().next().value;
      used -= kept.get(oldest).px;
      kept.delete(oldest);
    }
    return k;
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
    let k = kept.get(full);
    if (k) { kept.delete(full); kept.set(full, k); } else {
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
      const last = slot ? kept.get(slots.get(slot)) : null;
      let c, g;
      if (last && last.w === w && last.h === h) {
        kept.delete(slots.get(slot));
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
      k = keep(full, c, w * h);
      k.w = w;
      k.h = h;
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
    kept.clear();
    asked.clear();
    timesAsked.clear();
    slots.clear();
    used = 0;
  }

  const PictureCopies = { draw, painted, clear, BUDGET, LARGEST };
  if (typeof module === 'object' && module && module.exports) module.exports = PictureCopies;
  else root.PictureCopies = PictureCopies;
})(typeof window !== 'undefined' ? window : globalThis);
