// Storyboard: reads a map's storyboard (the .osu's [Events] and the set's .osb) and draws it at a
// moment of the song behind and over the notes, as osu! draws it. It never reads files: pictures
// come through the `load` function given to attach, asked for shortly before they are needed.
//
// Storyboard.parse(osuText, osbText) -> record (never throws):
//   { layers [5 lists of sprites: Background, Fail, Pass, Foreground, Overlay],
//     files {path: {from, to}}  (every picture and when it shows; the plain background forever),
//     bg (path of the background to draw plainly, or ''), widescreen, any (some sprite moves),
//     pics {path: picture | null}, loading {path: promise}, load, checked }
//   Sprite: { layer, origin [fx, fy], path, x0, y0, frames, delay, once,
//     x, y, f, s, r, v, c: timelines of {ease, s, e, a, b} (v pairs, c triples),
//     p: [{what 'H'|'V'|'A', s, e, keep}], from, to }
// Storyboard.attach(record, load) -> record; load(path) -> picture | null | Promise of one
//   (a picture: anything with width and height, optionally close()).
// Storyboard.ready(record, t) -> Promise, settled when every picture wanted around t answered.
// Storyboard.under(ctx, record, t, W, H, {dim = 80, bg = true}) -> true when it drew.
// Storyboard.over(ctx, record, t, W, H, {dim = 80}) -> true when it drew.
// Storyboard.at(timeline, t, default), Storyboard.EASE[0..34], Storyboard.pathOf(text).
// Storyboard.copies: the pictures copied at whole pixels (below), shared by every drawing.
// Storyboard.makeCanvas(w, h) -> canvas | null, the canvas maker of every drawing loaded after it.
// Storyboard.paintTinted(g, pic, colour, w, h): pic multiplied by a colour and cut to its own shape,
//   painted on a fresh canvas's context; the one tint of every drawing loaded after it.
(function (root) {
  'use strict';

  const LAYERS = { Background: 0, Fail: 1, Pass: 2, Foreground: 3, Overlay: 4 };
  const ORIGIN_LIST = [['TopLeft', 0, 0], ['Centre', 0.5, 0.5], ['CentreLeft', 0, 0.5],
    ['TopRight', 1, 0], ['BottomCentre', 0.5, 1], ['TopCentre', 0.5, 0], ['Custom', 0, 0],
    ['CentreRight', 1, 0.5], ['BottomLeft', 0, 1], ['BottomRight', 1, 1]];
  const ORIGINS = {};
  for (const [name, x, y] of ORIGIN_LIST) ORIGINS[name] = [x, y];
  const MAX_CMDS = 20000;
  const MAX_FRAMES = 512;
  const AHEAD = 3000;
  const AFTER = 4000;
  // Variables can make a line grow with every substitution, and loops are capped one by one:
  // these two keep a hostile storyboard's memory bounded as a whole.
  const MAX_LINE = 65536;
  const MAX_ENTRIES = 2000000;
  const TINTS_PER_PICTURE = 24;
  const STEP_VALUES = { F: 1, S: 1, R: 1, MX: 1, MY: 1, M: 2, V: 2, C: 3 };

  // A canvas of w x h: off-screen where the page has them, else one of the page's own; null where
  // there is neither. The drawing scripts loaded after this one make theirs here too.
  function makeCanvas(w, h) {
    if (typeof root.OffscreenCanvas === 'function') return new root.OffscreenCanvas(w, h);
    if (root.document && typeof root.document.createElement === 'function') {
      const c = root.document.createElement('canvas');
      c.width = w;
      c.height = h;
      return c;
    }
    return null;
  }

  // The picture multiplied by the colour (any canvas colour text), cut to its own shape, painted on
  // g, the context of a fresh w x h canvas. Compositing only: a picture that taints the canvas (a
  // service picture) is tinted too, though its pixels cannot be read back.
  function paintTinted(g, pic, colour, w, h) {
    g.drawImage(pic, 0, 0);
    g.globalCompositeOperation = 'multiply';
    g.fillStyle = colour;
    g.fillRect(0, 0, w, h);
    g.globalCompositeOperation = 'destination-in';
    g.drawImage(pic, 0, 0);
    g.globalCompositeOperation = 'source-over';
  }

  // ---- picture copies -------------------------------------------------------------------------
  // Storyboard.copies (PictureCopies): pictures drawn at a size of their own, copied at whole pixels.
  // They live here, in the first script of the hub that draws a picture of a replay, so that every
  // drawing loaded after it (the replay picture, the skin's layout) shares one set of copies.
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
  // PictureCopies.painted(ctx, key, x0, y0, x1, y1, paint, {op, slot, pool}) does the same for a
  // picture painted by a function (below). PictureCopies.clear() drops every copy.
  const PictureCopies = (function () {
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
    // Pools of canvases reused for painted pictures that come and go (a slider's body, still for a
    // while between snaking in and going away): by name, each at most POOL_SIZE canvases.
    const POOL_SIZE = 6;
    const pools = new Map(); // name -> { calls, seen: Set of whole keys, list: [{c, g, k, used}] }
    // A copy of a picture gone from the screen (a circle hit, a judgement faded) is never asked for
    // again, and a new canvas costs several times clearing one of the same size: a new copy takes
    // the canvas of the copy of its exact canvas size asked for longest ago, if that one was not
    // asked for during the last IDLE calls, and that copy is gone (asked again, it is made again).
    // Counted in calls, not time, so a paused or slow drawing takes nothing it still shows; taken
    // only on demand, so copies asked for now and then (a cursor's quarter pixels) are not remade
    // in turn.
    const IDLE = 2048;
    let calls = 0;
    const bySize = new Map(); // 'w x h' -> copies of that canvas size -> true, longest unused first

    function below(map, key) {
      let m = map.get(key);
      if (!m) map.set(key, (m = new Map()));
      return m;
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

    // A copy leaves its maps: `up` is its way back up them, so it leaves no empty maps behind.
    function unlink(k) {
      order.delete(k);
      if (k.size) {
        const same = bySize.get(k.size);
        same.delete(k);
        if (!same.size) bySize.delete(k.size);
      }
      for (const [map, key] of k.up) {
        map.delete(key);
        if (map.size) break;
      }
    }

    // A new copy joins the newest; the oldest go while the budget is exceeded.
    function keep(k) {
      order.set(k, true);
      used += k.px;
      while (used > BUDGET && order.size > 1) {
        const oldest = order.keys().next().value;
        unlink(oldest);
        if (oldest.drop) oldest.drop();
        used -= oldest.px;
      }
      return k;
    }

    // A copy (of a canvas of its own) asked for now: the newest of its size.
    function mark(k) {
      k.last = calls;
      let same = bySize.get(k.size);
      if (!same) bySize.set(k.size, (same = new Map()));
      same.delete(k);
      same.set(k, true);
    }

    // A canvas of exactly w x h for a new copy: the idle copy's of that size (cleared, its drawing
    // state reset), or a new one.
    function canvasOf(w, h) {
      const same = bySize.get(w + 'x' + h);
      const idle = same && same.keys().next().value;
      if (!idle || calls - idle.last <= IDLE) return makeCanvas(w, h);
      unlink(idle);
      used -= idle.px;
      idle.c.width = w;
      return idle.c;
    }

    function draw(ctx, img, dx, dy, dw, dh, opts) {
      calls++;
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
        const c = canvasOf(cw, ch);
        const g = c && c.getContext('2d');
        if (!g) return false;
        if (quality) g.imageSmoothingQuality = quality;
        if (light) g.globalCompositeOperation = 'lighter';
        if (under) { g.fillStyle = under; g.fillRect(0, 0, cw, ch); }
        g.drawImage(img, fx, fy, w, h);
        // The way back up, so a dropped copy leaves no empty maps behind.
        k = { c, px: cw * ch, size: cw + 'x' + ch, last: 0, up: [[at, fy], [xs, fx], [hs, h], [ws, w], [byQ, q]] };
        at.set(fy, k);
        keep(k);
      }
      mark(k);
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
    // opts.pool names a pool of a few canvases reused for pictures that come and go (below).
    function painted(ctx, key, x0, y0, x1, y1, paint, opts) {
      calls++;
      const m = ctx && typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
      if (!m || m.b !== 0 || m.c !== 0 || !(m.a > 0) || !(m.d > 0)) { paint(ctx); return false; }
      const pad = 2;
      const ox = Math.floor(m.a * x0 + m.e) - pad, oy = Math.floor(m.d * y0 + m.f) - pad;
      const w = Math.ceil(m.a * x1 + m.e) + pad - ox, h = Math.ceil(m.d * y1 + m.f) + pad - oy;
      if (!Number.isFinite(ox) || !Number.isFinite(oy) || !(w > 0) || !(h > 0) || !(w * h <= LARGEST)) { paint(ctx); return false; }
      const tx = m.e - ox, ty = m.f - oy;
      const full = 'p|' + key + '|' + m.a + '|' + m.d + '|' + tx + '|' + ty + '|' + w + '|' + h + '|' + ctx.globalAlpha + '|' + fontsSeen;
      if (opts && opts.pool) return pooled(ctx, m, opts.pool + '|' + full, ox, oy, tx, ty, w, h, paint, opts);
      let k = paintedKept.get(full);
      if (k) { order.delete(k); order.set(k, true); mark(k); } else {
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
          unlink(last);
          used -= last.px;
          c = last.c;
          // Cleared with its whole drawing state reset: a painting may leave a composite mode or
          // a shadow behind.
          c.width = w;
          g = c.getContext('2d');
        } else {
          c = canvasOf(w, h);
          g = c && c.getContext('2d');
        }
        if (!g) { paint(ctx); return false; }
        g.setTransform(m.a, 0, 0, m.d, tx, ty);
        g.globalAlpha = ctx.globalAlpha;
        paint(g);
        if (!fontsReady()) { paint(ctx); return false; }
        k = { c, px: w * h, w, h, size: w + 'x' + h, last: 0, up: [[paintedKept, full]] };
        paintedKept.set(full, k);
        keep(k);
        mark(k);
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

    // A pooled picture: made from its second sight on (one that changes every frame is never
    // painted twice), painted onto the pool's canvas used longest ago, cleared where it shows, or a
    // new one while the pool is not full. A new canvas costs from half a millisecond to several by
    // its size, many times painting in place, so a canvas is made at least 512 pixels a side and in
    // steps of 256, and one too small is made again only as large as both asks. While every canvas
    // served one of the last POOL_SIZE asks (more pictures than canvases shown in turn), the
    // picture is painted in place instead of pictures being painted over each other every frame.
    // The canvas is copied whole within a clip of the picture's bounds: copying a part of a canvas
    // costs more than copying all of it (the clip leaves the context without a current path). A
    // pooled picture the budget drops takes its canvas along.
    function pooled(ctx, m, full, ox, oy, tx, ty, w, h, paint, opts) {
      let pool = pools.get(opts.pool);
      if (!pool) pools.set(opts.pool, (pool = { calls: 0, seen: new Set(), list: [] }));
      pool.calls++;
      let k = paintedKept.get(full);
      if (k) { order.delete(k); order.set(k, true); } else {
        if (!pool.seen.has(full)) {
          if (pool.seen.size >= ASKED_MAX) pool.seen.clear();
          pool.seen.add(full);
          paint(ctx);
          return false;
        }
        if (!fontsReady()) { paint(ctx); return false; }
        // A canvas left free (its picture's text came out in a fallback face) first.
        let e = pool.list.find((q) => !q.k) || (pool.list.length < POOL_SIZE ? null : pool.list.reduce((p, q) => (q.used < p.used ? q : p)));
        if (e && e.k && pool.calls - e.used <= POOL_SIZE) { paint(ctx); return false; }
        pool.seen.delete(full);
        if (e && e.k) {
          const old = e.k;
          e.k = null;
          unlink(old);
          used -= old.px;
        }
        if (!e || e.c.width < w || e.c.height < h) {
          const up = (v, was) => Math.max(was, Math.ceil(v / 256) * 256, 512);
          const c = makeCanvas(up(w, e ? e.c.width : 0), up(h, e ? e.c.height : 0));
          const g = c && c.getContext('2d');
          if (e) pool.list.splice(pool.list.indexOf(e), 1);
          if (!g) { paint(ctx); return false; }
          e = { c, g, k: null, used: 0 };
          pool.list.push(e);
        }
        const g = e.g;
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.clearRect(0, 0, w, h);
        g.save();
        g.setTransform(m.a, 0, 0, m.d, tx, ty);
        g.globalAlpha = ctx.globalAlpha;
        paint(g);
        g.restore();
        if (!fontsReady()) {
          paint(ctx);
          return false;
        }
        const entry = e;
        k = { c: e.c, px: e.c.width * e.c.height, w, h, entry, up: [[paintedKept, full]],
          drop: () => { entry.k = null; pool.list.splice(pool.list.indexOf(entry), 1); } };
        e.k = k;
        paintedKept.set(full, k);
        keep(k);
      }
      k.entry.used = pool.calls;
      const want = (opts && opts.op) || 'source-over';
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.beginPath();
      ctx.rect(ox, oy, w, h);
      ctx.clip();
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = want;
      ctx.drawImage(k.c, ox, oy);
      ctx.restore();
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
      pools.clear();
      bySize.clear();
      used = 0;
    }

    return { draw, painted, clear, BUDGET, LARGEST, POOL_SIZE, IDLE };
  })();

  // ---- easings --------------------------------------------------------------------------------

  const BC = 1.70158, BC2 = BC * 1.525, EC = 2 * Math.PI / 0.3, EC2 = 0.3 / 4, BO = 1 / 2.75;
  function bounce(t) {
    if (t < BO) return 7.5625 * t * t;
    if (t < 2 * BO) return 7.5625 * (t -= 1.5 * BO) * t + 0.75;
    if (t < 2.5 * BO) return 7.5625 * (t -= 2.25 * BO) * t + 0.9375;
    return 7.5625 * (t -= 2.625 * BO) * t + 0.984375;
  }
  const inOut = (p) => (t) => (t < 0.5 ? Math.pow(2, p - 1) * Math.pow(t, p) : 1 - Math.pow(2 - 2 * t, p) / 2);
  const EASE = [
    (t) => t,
    (t) => t * (2 - t),
    (t) => t * t,
    (t) => t * t,
    (t) => t * (2 - t),
    inOut(2),
    (t) => t * t * t,
    (t) => 1 - Math.pow(1 - t, 3),
    inOut(3),
    (t) => Math.pow(t, 4),
    (t) => 1 - Math.pow(1 - t, 4),
    inOut(4),
    (t) => Math.pow(t, 5),
    (t) => 1 - Math.pow(1 - t, 5),
    inOut(5),
    (t) => 1 - Math.cos(t * Math.PI / 2),
    (t) => Math.sin(t * Math.PI / 2),
    (t) => (1 - Math.cos(Math.PI * t)) / 2,
    (t) => (t <= 0 ? 0 : Math.pow(2, 10 * t - 10)),
    (t) => (t >= 1 ? 1 : 1 - Math.pow(2, -10 * t)),
    (t) => (t <= 0 ? 0 : t >= 1 ? 1 : t < 0.5 ? Math.pow(2, 20 * t - 10) / 2 : (2 - Math.pow(2, 10 - 20 * t)) / 2),
    (t) => 1 - Math.sqrt(1 - t * t),
    (t) => Math.sqrt(1 - (t - 1) * (t - 1)),
    (t) => (t < 0.5 ? (1 - Math.sqrt(1 - 4 * t * t)) / 2 : (Math.sqrt(1 - (2 - 2 * t) * (2 - 2 * t)) + 1) / 2),
    (t) => -Math.pow(2, 10 * t - 10) * Math.sin((1 - EC2 - t) * EC),
    (t) => Math.pow(2, -10 * t) * Math.sin((t - EC2) * EC) + 1,
    (t) => Math.pow(2, -10 * t) * Math.sin((0.5 * t - EC2) * EC) + 1,
    (t) => Math.pow(2, -10 * t) * Math.sin((0.25 * t - EC2) * EC) + 1,
    (t) => {
      const u = 2 * t;
      return u < 1
        ? -0.5 * Math.pow(2, 10 * u - 10) * Math.sin((1 - 1.5 * EC2 - u) * EC / 1.5)
        : 0.5 * Math.pow(2, -10 * (u - 1)) * Math.sin((u - 1 - 1.5 * EC2) * EC / 1.5) + 1;
    },
    (t) => t * t * ((BC + 1) * t - BC),
    (t) => (t - 1) * (t - 1) * ((BC + 1) * (t - 1) + BC) + 1,
    (t) => {
      const u = 2 * t;
      return u < 1
        ? 0.5 * u * u * ((BC2 + 1) * u - BC2)
        : 0.5 * ((u - 2) * (u - 2) * ((BC2 + 1) * (u - 2) + BC2) + 2);
    },
    (t) => 1 - bounce(1 - t),
    bounce,
    (t) => (t < 0.5 ? 0.5 - 0.5 * bounce(1 - 2 * t) : 0.5 * bounce(2 * t - 1) + 0.5),
  ];

  // ---- reading --------------------------------------------------------------------------------

  function num(text) {
    return text === undefined ? NaN : Number(String(text).trim());
  }
  function num0(text) {
    const v = num(text);
    return isFinite(v) ? v : 0;
  }

  function pathOf(text) {
    let p = String(text == null ? '' : text).trim();
    if (p.startsWith('"')) p = p.slice(1);
    if (p.endsWith('"')) p = p.slice(0, -1);
    p = p.replace(/\\/g, '/');
    if (p.startsWith('./')) p = p.slice(2);
    else if (p.startsWith('/')) p = p.slice(1);
    return p.toLowerCase();
  }

  function frameName(path, i) {
    const dot = path.lastIndexOf('.');
    if (dot > path.lastIndexOf('/')) return path.slice(0, dot) + i + path.slice(dot);
    return path + i;
  }

  function isSection(line) {
    return line.length > 2 && line[0] === '[' && line[line.length - 1] === ']';
  }

  function readVariables(lines) {
    const vars = [];
    let section = '';
    for (const raw of lines) {
      const line = raw.trim();
      if (isSection(line)) { section = line.slice(1, -1); continue; }
      if (section !== 'Variables') continue;
      const m = /^(\$[^=\s]+)\s*=\s*(.*)$/.exec(line);
      if (m) vars.push({ name: m[1], value: m[2] });
    }
    // longest first, so "$ab" is never read as "$a" followed by "b"
    return vars.map((v, i) => [v, i])
      .sort((p, q) => q[0].name.length - p[0].name.length || p[1] - q[1]).map((p) => p[0]);
  }

  // Returns the substituted line, or null when it would grow beyond MAX_LINE.
  function substitute(line, vars) {
    for (const v of vars) {
      if (line.indexOf(v.name) < 0) continue;
      const parts = line.split(v.name);
      const grown = line.length + (parts.length - 1) * (v.value.length - v.name.length);
      if (grown > MAX_LINE) return null;
      line = parts.join(v.value);
    }
    return line;
  }

  function newSprite(layer, origin, path, x0, y0) {
    return {
      layer, origin, path, x0, y0, frames: 0, delay: 0, once: false,
      x: [], y: [], f: [], s: [], r: [], v: [], c: [], p: [], from: 0, to: 0,
    };
  }

  // One command line into [timeline name, entry] pairs; an empty list drops it.
  function readCommand(fields) {
    const kind = fields[0].trim();
    const out = [];
    let ease = Math.round(num0(fields[1]));
    ease = ease < 0 ? 0 : ease > 34 ? 34 : ease;
    const start = num(fields[2]);
    if (!isFinite(start)) return out;
    const endText = fields[3];
    const end = endText === undefined || endText.trim() === '' ? start : num(endText);
    const d = isFinite(end) ? Math.max(0, end - start) : 0;
    if (kind === 'P') {
      const what = (fields[4] || '').trim();
      if (what === 'H' || what === 'V' || what === 'A') {
        out.push(['p', { what, s: start, e: start + d, keep: d === 0 }]);
      }
      return out;
    }
    const per = STEP_VALUES[kind];
    if (!per) return out;
    const count = Math.floor((fields.length - 4) / per);
    if (count < 1) return out;
    const steps = [];
    for (let k = 0; k < count; k++) {
      const step = [];
      for (let j = 0; j < per; j++) step.push(num0(fields[4 + k * per + j]));
      steps.push(step);
    }
    if (steps.length === 1) steps.push(steps[0]);
    for (let k = 0; k + 1 < steps.length; k++) {
      const s = start + d * k, e = start + d * (k + 1);
      const a = steps[k], b = steps[k + 1];
      const entry = (va, vb) => ({ ease, s, e, a: va, b: vb });
      switch (kind) {
        case 'M': out.push(['x', entry(a[0], b[0])], ['y', entry(a[1], b[1])]); break;
        case 'MX': out.push(['x', entry(a[0], b[0])]); break;
        case 'MY': out.push(['y', entry(a[0], b[0])]); break;
        case 'F': out.push(['f', entry(a[0], b[0])]); break;
        case 'S': out.push(['s', entry(a[0], b[0])]); break;
        case 'R': out.push(['r', entry(a[0], b[0])]); break;
        case 'V': out.push(['v', entry(a.slice(), b.slice())]); break;
        case 'C': out.push(['c', entry(a.slice(), b.slice())]); break;
      }
    }
    return out;
  }

  function readText(text, isOsu, sb, budget) {
    const lines = String(text).replace(/\r/g, '').split('\n');
    const vars = readVariables(lines);
    let section = '';
    let sprite = null;
    let loop = null;

    const add = (target, name, entry) => {
      if (budget.left <= 0) return;
      budget.left--;
      target[name].push(entry);
    };
    const closeLoop = () => {
      if (!loop) return;
      const l = loop;
      loop = null;
      if (l.trigger || !l.sprite || l.cmds.length === 0) return;
      let a = Infinity, b = -Infinity;
      for (const [, e] of l.cmds) {
        if (e.s < a) a = e.s;
        if (e.e > b) b = e.e;
      }
      const span = b - a;
      let reps = 1;
      if (span !== 0) reps = Math.max(1, Math.min(l.count, Math.floor(MAX_CMDS / l.cmds.length)));
      for (let i = 0; i < reps; i++) {
        const shift = l.start + i * span;
        for (const [name, e] of l.cmds) {
          const copy = Object.assign({}, e);
          copy.s = e.s + shift;
          copy.e = e.e + shift;
          add(l.sprite, name, copy);
        }
      }
    };

    for (const raw of lines) {
      const trimmed = raw.trim();
      if (isSection(trimmed)) {
        closeLoop();
        section = trimmed.slice(1, -1);
        sprite = null;
        continue;
      }
      if (isOsu && section === 'General' && /^WidescreenStoryboard\s*:\s*1(?![A-Za-z0-9_])/.test(trimmed)) {
        sb.widescreen = true;
      }
      if (section !== 'Events' || trimmed === '' || trimmed.startsWith('//')) continue;
      let line = raw.replace(/\s+$/, '');
      if (vars.length && line.indexOf('$') >= 0) {
        line = substitute(line, vars);
        if (line === null) continue;
      }
      let depth = 0;
      while (depth < line.length && (line[depth] === ' ' || line[depth] === '_')) depth++;
      const fields = line.slice(depth).split(',');
      const kind = fields[0].trim();

      if (depth === 0) {
        closeLoop();
        sprite = null;
        if (kind === 'Sprite' || kind === '4' || kind === 'Animation' || kind === '6') {
          const layerText = (fields[1] || '').trim();
          const layer = layerText in LAYERS ? LAYERS[layerText] : num(layerText);
          const originText = (fields[2] || '').trim();
          let origin = ORIGINS[originText];
          if (!origin) {
            const o = num(originText);
            origin = Number.isInteger(o) && o >= 0 && o <= 9 ? [ORIGIN_LIST[o][1], ORIGIN_LIST[o][2]] : ORIGINS.Centre;
          }
          const path = pathOf(fields[3]);
          if (!(Number.isInteger(layer) && layer >= 0 && layer <= 4) || path === '') continue;
          sprite = newSprite(layer, origin.slice(), path, num0(fields[4]), num0(fields[5]));
          if (kind === 'Animation' || kind === '6') {
            let frames = Math.round(num(fields[6]));
            if (!(frames > 0) && !(frames < 0)) frames = 1;
            sprite.frames = Math.max(1, Math.min(MAX_FRAMES, frames));
            const delay = num(fields[7]);
            sprite.delay = delay === 0 || isNaN(delay) ? 1 : Math.max(1, delay);
            const looping = (fields[8] || '').trim();
            sprite.once = looping === 'LoopOnce' || looping === '1';
          }
          sb.layers[sprite.layer].push(sprite);
        } else if (isOsu && kind === '0' && fields.length >= 3 && !sb._bgPath) {
          sb._bgPath = pathOf(fields[2]);
        }
        continue;
      }
      if (!sprite) continue;
      if (depth === 1) {
        closeLoop();
        if (kind === 'L') {
          const start = num(fields[1]);
          const count = Math.round(num(fields[2]));
          // a loop at no time is dropped with its commands, like a trigger group
          loop = { sprite, trigger: !isFinite(start), start, count: count >= 1 ? count : 1, cmds: [] };
        } else if (kind === 'T') {
          loop = { sprite, trigger: true, start: 0, count: 1, cmds: [] };
        } else {
          for (const [name, e] of readCommand(fields)) add(sprite, name, e);
        }
      } else if (loop) {
        if (!loop.trigger) for (const pair of readCommand(fields)) loop.cmds.push(pair);
      }
    }
    closeLoop();
  }

  function parse(osuText, osbText) {
    const sb = {
      layers: [[], [], [], [], []], files: Object.create(null), bg: '', widescreen: false,
      any: false, pics: Object.create(null), loading: Object.create(null), load: null, checked: null,
      _bgPath: '',
    };
    const budget = { left: MAX_ENTRIES };
    if (osbText) readText(osbText, false, sb, budget);
    if (osuText) readText(osuText, true, sb, budget);
    const widen = (path, from, to) => {
      const w = sb.files[path];
      if (!w) {
        // thousands of animations of 512 pictures each count against the same total
        if (budget.left <= 0) return;
        budget.left--;
        sb.files[path] = { from, to };
      }
      else { if (from < w.from) w.from = from; if (to > w.to) w.to = to; }
    };
    let shown = false;
    for (let l = 0; l < 5; l++) {
      const kept = [];
      for (const sp of sb.layers[l]) {
        let from = Infinity, to = -Infinity;
        for (const name of ['x', 'y', 'f', 's', 'r', 'v', 'c', 'p']) {
          const list = sp[name];
          if (list.length > 1) stableSortByStart(list);
          for (const e of list) {
            if (e.s < from) from = e.s;
            if (e.e > to) to = e.e;
          }
        }
        if (from === Infinity) continue;
        sp.from = from;
        sp.to = to;
        kept.push(sp);
        sb.any = true;
        if (sp.frames > 0) for (let i = 0; i < sp.frames; i++) widen(frameName(sp.path, i), from, to);
        else widen(sp.path, from, to);
        if (sb._bgPath && sp.path === sb._bgPath) shown = true;
      }
      sb.layers[l] = kept;
    }
    if (sb._bgPath && !shown) {
      sb.bg = sb._bgPath;
      sb.files[sb.bg] = { from: -Infinity, to: Infinity };
    }
    delete sb._bgPath;
    return sb;
  }

  function stableSortByStart(list) {
    // Array.prototype.sort is stable; entries are mostly in order already.
    list.sort((a, b) => a.s - b.s);
  }

  // ---- values at a time -----------------------------------------------------------------------

  function at(timeline, t, dflt) {
    if (!timeline || timeline.length === 0) return dflt;
    let lo = 0, hi = timeline.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (timeline[mid].s <= t) lo = mid + 1; else hi = mid;
    }
    if (lo === 0) return timeline[0].a;
    const e = timeline[lo - 1];
    if (t >= e.e) return e.b;
    const span = e.e - e.s;
    const f = span > 0 ? EASE[e.ease]((t - e.s) / span) : 1;
    if (typeof e.a === 'number') return e.a + (e.b - e.a) * f;
    const out = new Array(e.a.length);
    for (let i = 0; i < e.a.length; i++) out[i] = e.a[i] + (e.b[i] - e.a[i]) * f;
    return out;
  }

  function paramOn(list, what, t) {
    for (const p of list) if (p.what === what && t >= p.s && (p.keep || t < p.e)) return true;
    return false;
  }

  // ---- pictures -------------------------------------------------------------------------------

  function closePicture(pic) {
    if (pic && typeof pic.close === 'function') {
      try { pic.close(); } catch (e) { /* already closed */ }
    }
  }

  function keep(sb, t) {
    if (!sb.load) return;
    if (sb.checked !== null && Math.abs(t - sb.checked) < 500) return;
    sb.checked = t;
    for (const path in sb.files) {
      const w = sb.files[path];
      const wanted = t >= w.from - AHEAD && t <= w.to + AFTER;
      if (wanted) {
        if (path in sb.pics || path in sb.loading) continue;
        let result;
        try { result = sb.load(path); } catch (e) { result = null; }
        if (result && typeof result.then === 'function') {
          const load = sb.load;
          sb.loading[path] = Promise.resolve(result).then((pic) => pic || null, () => null).then((pic) => {
            delete sb.loading[path];
            if (sb.load === load) sb.pics[path] = pic;
            else closePicture(pic);
          });
        } else {
          sb.pics[path] = result || null;
        }
      } else if (path in sb.pics) {
        closePicture(sb.pics[path]);
        delete sb.pics[path];
      }
    }
  }

  function attach(sb, load) {
    sb.load = load || null;
    sb.checked = null;
    return sb;
  }

  function ready(sb, t) {
    if (!sb) return Promise.resolve();
    sb.checked = null;
    keep(sb, t);
    return Promise.all(Object.keys(sb.loading).map((k) => sb.loading[k])).then(() => undefined);
  }

  const tints = typeof WeakMap !== 'undefined' ? new WeakMap() : null;

  function tint(pic, colour) {
    const q = colour.map((v) => {
      const r = Math.round(v / 4) * 4;
      return r < 0 ? 0 : r > 255 ? 255 : r;
    });
    if (q[0] >= 252 && q[1] >= 252 && q[2] >= 252) return pic;
    if (!tints || typeof pic !== 'object') return pic;
    let cache = tints.get(pic);
    if (!cache) { cache = new Map(); tints.set(pic, cache); }
    const key = q.join(',');
    const hit = cache.get(key);
    if (hit) return hit;
    const canvas = makeCanvas(pic.width, pic.height);
    if (!canvas) return pic;
    const g = canvas.getContext('2d');
    if (!g) return pic;
    paintTinted(g, pic, 'rgb(' + key + ')', pic.width, pic.height);
    if (cache.size >= TINTS_PER_PICTURE) cache.delete(cache.keys().next().value);
    cache.set(key, canvas);
    return canvas;
  }

  // ---- drawing --------------------------------------------------------------------------------

  function clipView(ctx, sb, W, H) {
    if (sb.widescreen) return;
    const k = Math.min(W / 640, H / 480);
    ctx.beginPath();
    ctx.rect(W / 2 - 320 * k, H / 2 - 240 * k, 640 * k, 480 * k);
    ctx.clip();
  }

  // box, when given, grows to hold every picture drawn (in the layer's own coordinates), so the
  // dim over them need not darken a black that stays black.
  function drawLayer(ctx, sb, list, t, W, H, fade, box) {
    const k = Math.min(W / 640, H / 480);
    const cx = W / 2, cy = H / 2;
    for (const sp of list) {
      if (t < sp.from || t > sp.to) continue;
      const opacity = Math.min(1, at(sp.f, t, 1)) * fade;
      if (!(opacity > 0.002)) continue;
      let path = sp.path;
      if (sp.frames > 0) {
        let i = Math.floor(Math.max(0, t - sp.from) / sp.delay);
        i = sp.once ? Math.min(i, sp.frames - 1) : i % sp.frames;
        path = frameName(sp.path, i);
      }
      const pic = sb.pics[path];
      if (!pic) continue;
      const scale = at(sp.s, t, 1);
      let sx = scale, sy = scale;
      if (sp.v.length) {
        const v = at(sp.v, t, null);
        sx *= v[0];
        sy *= v[1];
      }
      if (sx === 0 || sy === 0 || isNaN(sx) || isNaN(sy)) continue;
      const flipX = (sx < 0) !== paramOn(sp.p, 'H', t);
      const flipY = (sy < 0) !== paramOn(sp.p, 'V', t);
      const ox = flipX ? 1 - sp.origin[0] : sp.origin[0];
      const oy = flipY ? 1 - sp.origin[1] : sp.origin[1];
      const x = at(sp.x, t, sp.x0);
      const y = at(sp.y, t, sp.y0);
      const rot = at(sp.r, t, 0);
      const colour = at(sp.c, t, null);
      const tx = cx + (x - 320) * k, ty = cy + (y - 240) * k;
      const ax = Math.abs(sx) * k * (flipX ? -1 : 1), ay = Math.abs(sy) * k * (flipY ? -1 : 1);
      if (box) grow(box, tx, ty, rot, ax, ay, -ox * pic.width, -oy * pic.height, pic.width, pic.height);
      const img = colour ? tint(pic, colour) : pic;
      ctx.save();
      ctx.globalAlpha = opacity;
      if (paramOn(sp.p, 'A', t)) ctx.globalCompositeOperation = 'lighter';
      const w = pic.width * ax, h = pic.height * ay, px = tx - ox * w, py = ty - oy * h;
      const how = rot || !(ax > 0) || !(ay > 0) ? AS_BEFORE : held(sp, img, px, py, w, h);
      const copies = how === STILL || how === NEAR ? PictureCopies : null;
      if (!copies || !withinShare(ctx, copies, w * h) || !copies.draw(ctx, img, px, py, w, h, { step: how === STILL ? 0 : 4 })) {
        // moving at its size: on the quarter pixels its copies are drawn at, so it never steps back
        const snap = how === NEAR || how === MOVED ? toQuarter(ctx, px, py) : null;
        ctx.translate(snap ? tx + snap[0] : tx, snap ? ty + snap[1] : ty);
        if (rot) ctx.rotate(rot);
        ctx.scale(ax, ay);
        ctx.drawImage(img, -ox * pic.width, -oy * pic.height);
      }
      ctx.restore();
    }
  }

  // A picture scaled to the surface costs about ten times a plain copy on a canvas drawn in
  // software, and a storyboard's large pictures mostly keep their size for seconds. A sprite that
  // showed the same picture at the same size the two frames before is copied at whole pixels from
  // a picture resampled once (PictureCopies): at its exact place while it stands still; while it
  // moves, at the nearest quarter pixel, and only once it stayed on the same quarter since the
  // frame before (a sprite that crosses a quarter every frame, or an animation that shows each
  // picture a frame or two, would make a new copy every frame, dearer than drawing it; those are
  // drawn themselves, a moving one on the quarter too, so it never steps back). A sprite that
  // turns, flips or changes size is drawn as before. The picture drawn (a tinted copy has a picture
  // of its own per colour) is part of the kept copy's key, so a change of colour or of animation
  // frame never shows an old copy.
  const AS_BEFORE = 0, STILL = 1, NEAR = 2, MOVED = 3, SETTLING = 4;
  const lastDrawn = typeof WeakMap !== 'undefined' ? new WeakMap() : null;
  const quarter = (v) => Math.round(v * 4) / 4;
  function held(sp, img, x, y, w, h) {
    if (!lastDrawn || typeof img !== 'object') return AS_BEFORE;
    let last = lastDrawn.get(sp);
    if (!last) lastDrawn.set(sp, (last = { w: NaN, h: NaN, x: NaN, y: NaN, img: null, n: 0 }));
    let how = AS_BEFORE;
    if (last.w === w && last.h === h) {
      if (last.x === x && last.y === y) how = STILL;
      else how = quarter(last.x) === quarter(x) && quarter(last.y) === quarter(y) ? NEAR : MOVED;
    }
    last.n = how !== AS_BEFORE && last.img === img ? last.n + 1 : 0;
    last.w = w; last.h = h; last.x = x; last.y = y; last.img = img;
    if (last.n < 2 && how === STILL) return SETTLING;
    if (last.n < 2 && how === NEAR) return MOVED;
    return how;
  }
  // The storyboard's copies of a frame stay within half of all that PictureCopies keeps, so a
  // storyboard of many large pictures keeps the copies of its first ones instead of making every
  // one anew each frame and dropping it (dearer than drawing them); the rest are drawn themselves.
  // Counted from one under() to the next, over() included.
  let sharedThisFrame = 0;
  function withinShare(ctx, copies, area) {
    if (typeof ctx.getTransform !== 'function') return false;
    const m = ctx.getTransform();
    const px = area * Math.abs(m.a * m.d);
    if (sharedThisFrame + px > copies.BUDGET / 2) return false;
    sharedThisFrame += px;
    return true;
  }
  // How far (x, y) moves to lie on the nearest quarter of a device pixel, as PictureCopies puts a
  // copy at step 4; null under a transform that turns or mirrors.
  function toQuarter(ctx, x, y) {
    if (typeof ctx.getTransform !== 'function') return null;
    const m = ctx.getTransform();
    if (m.b !== 0 || m.c !== 0 || !(m.a > 0) || !(m.d > 0)) return null;
    const u = m.a * x + m.e, v = m.d * y + m.f;
    return [(quarter(u) - u) / m.a, (quarter(v) - v) / m.d];
  }

  function grow(box, tx, ty, rot, ax, ay, u, v, w, h) {
    const c = Math.cos(rot || 0), s = Math.sin(rot || 0);
    for (let i = 0; i < 4; i++) {
      const px = (u + (i & 1 ? w : 0)) * ax, py = (v + (i & 2 ? h : 0)) * ay;
      const x = tx + c * px - s * py, y = ty + s * px + c * py;
      if (x < box[0]) box[0] = x;
      if (y < box[1]) box[1] = y;
      if (x > box[2]) box[2] = x;
      if (y > box[3]) box[3] = y;
    }
  }

  function dimOf(options) {
    return options && options.dim !== undefined ? Number(options.dim) : 80;
  }

  function under(ctx, sb, t, W, H, options) {
    const dim = dimOf(options);
    const showBg = !(options && options.bg === false);
    if (!sb || !sb.any || dim >= 100) return false;
    keep(sb, t);
    const m = typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
    const whole = Number.isInteger(W) && Number.isInteger(H) && (!m || (m.a === 1 && m.b === 0 && m.c === 0 &&
      m.d === 1 && Number.isInteger(m.e) && Number.isInteger(m.f)));
    ctx.save();
    ctx.globalAlpha = 1;
    const bg = showBg && sb.bg ? sb.pics[sb.bg] : null;
    const box = [Infinity, Infinity, -Infinity, -Infinity];
    const copies = PictureCopies;
    sharedThisFrame = 0;
    let drawn = false;
    let bx = 0, by = 0, bw = 0, bh = 0, all = false;
    if (bg) {
      const s = Math.max(W / bg.width, H / bg.height);
      bw = bg.width * s; bh = bg.height * s; bx = (W - bw) / 2; by = (H - bh) / 2;
      box[0] = 0; box[1] = 0; box[2] = W; box[3] = H;
      // Where the surface is the whole canvas at whole pixels the background covers every pixel
      // of it: a copy made on black is the black and the picture at once, and the black under it
      // need not be filled (pictures with see-through parts included: the copy's black shows).
      all = !!(whole && m && m.e === 0 && m.f === 0 && ctx.canvas && ctx.canvas.width === W && ctx.canvas.height === H);
      drawn = !!(all && copies && withinShare(ctx, copies, bw * bh) && copies.draw(ctx, bg, bx, by, bw, bh, { under: '#000' }));
    }
    if (!drawn) {
      ctx.fillStyle = '#000';
      ctx.fillRect(0, 0, W, H);
      if (bg && !(copies && !all && withinShare(ctx, copies, bw * bh) && copies.draw(ctx, bg, bx, by, bw, bh))) ctx.drawImage(bg, bx, by, bw, bh);
    }
    ctx.save();
    clipView(ctx, sb, W, H);
    drawLayer(ctx, sb, sb.layers[0], t, W, H, 1, box);
    drawLayer(ctx, sb, sb.layers[2], t, W, H, 1, box);
    drawLayer(ctx, sb, sb.layers[3], t, W, H, 1, box);
    ctx.restore();
    // Darkening black changes nothing: the dim covers only what was drawn (whole pixels, a pixel
    // to spare for a picture's soft edge), and none when nothing was. Where the black's own edge
    // is not on whole pixels its edge pixels are part see-through, and the dim darkens those too:
    // there it covers all, as before.
    if (!whole) { box[0] = 0; box[1] = 0; box[2] = W; box[3] = H; }
    if (!sb.widescreen && whole) {
      const k = Math.min(W / 640, H / 480);
      box[0] = Math.max(box[0], W / 2 - 320 * k); box[2] = Math.min(box[2], W / 2 + 320 * k);
      box[1] = Math.max(box[1], H / 2 - 240 * k); box[3] = Math.min(box[3], H / 2 + 240 * k);
    }
    const x0 = whole ? Math.max(0, Math.floor(box[0]) - 1) : 0, y0 = whole ? Math.max(0, Math.floor(box[1]) - 1) : 0;
    const x1 = whole ? Math.min(W, Math.ceil(box[2]) + 1) : W, y1 = whole ? Math.min(H, Math.ceil(box[3]) + 1) : H;
    if (dim > 0 && x1 > x0 && y1 > y0) {
      ctx.globalAlpha = dim / 100;
      ctx.fillStyle = '#000';
      ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
    }
    ctx.restore();
    return true;
  }

  function over(ctx, sb, t, W, H, options) {
    const dim = dimOf(options);
    if (!sb || !sb.any || dim >= 100 || sb.layers[4].length === 0) return false;
    ctx.save();
    clipView(ctx, sb, W, H);
    drawLayer(ctx, sb, sb.layers[4], t, W, H, 1 - dim / 100);
    ctx.restore();
    return true;
  }

  const Storyboard = { parse, attach, ready, under, over, at, EASE, pathOf, copies: PictureCopies, makeCanvas, paintTinted };
  if (typeof module !== 'undefined' && module.exports) module.exports = Storyboard;
  else root.Storyboard = Storyboard;
})(typeof globalThis !== 'undefined' ? globalThis : this);
