// Painted pictures kept on a pool's reused canvases, in Chromium: a picture painted onto a reused,
// larger canvas that held another picture looks as the same picture painted in place and as one
// kept on a canvas of its own; pictures that come and go in turn, more of them than the pool has
// canvases, never show an earlier picture; the pooled canvases count against the store's budget.
// The plain look's still slider bodies kept there: a body of another slider from the same place,
// of another size or at another fraction of a pixel is never copied from an earlier one.
import test from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, scriptPage } from '../../fakes/chromium.mjs';
import { OVER_BLACK } from './over-black.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

let browser, p, bodies, errors, bodyErrors;
test.before(async () => {
  browser = await launchChromium();
  ({ page: p, errors } = await scriptPage(browser, ['storyboard.js']));
  ({ page: bodies, errors: bodyErrors } = await scriptPage(browser, ['mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js']));
  await bodies.addScriptTag({ content: OVER_BLACK });
  await p.evaluate(() => {
    const Copies = Storyboard.copies;
    // A picture of its own colour: a wide round stroke and a soft disc, at any fraction of a
    // pixel, so a picture of another key or a pixel off differs all over.
    window.shape = (x, y, w, h, hue) => (g) => {
      g.lineJoin = 'round';
      g.lineCap = 'round';
      g.strokeStyle = 'hsla(' + hue + ',80%,60%,.7)';
      g.lineWidth = Math.min(w, h) / 4;
      g.beginPath();
      g.moveTo(x + w / 8, y + h / 8);
      g.lineTo(x + w / 2, y + h * 0.8);
      g.lineTo(x + w * 0.85, y + h / 4);
      g.stroke();
      g.fillStyle = 'hsl(' + (hue + 120) + ',70%,50%)';
      g.beginPath();
      g.arc(x + w / 2, y + h / 2, Math.min(w, h) / 6, 0, Math.PI * 2);
      g.fill();
    };
    // The canvases the store makes, counted.
    window.made = 0;
    const Plain = OffscreenCanvas;
    window.OffscreenCanvas = class extends Plain { constructor(w, h) { super(w, h); window.made++; } };
    window.Plain = Plain;
    // One picture {key, x, y, w, h, hue, alpha} drawn over a backdrop through the store (opts as
    // given; inPlace: painted directly instead), and how far two such drawings are apart: the
    // largest difference and how many pixels differ by more than rounding does.
    const side = new Plain(1280, 800).getContext('2d');
    window.drawn = (pic, opts, inPlace) => {
      side.setTransform(1, 0, 0, 1, 0, 0);
      side.globalAlpha = 1;
      side.fillStyle = '#1c2430';
      side.fillRect(0, 0, 1280, 800);
      side.globalAlpha = pic.alpha;
      const paint = shape(pic.x, pic.y, pic.w, pic.h, pic.hue);
      const copied = inPlace ? (paint(side), false) : Storyboard.copies.painted(side, pic.key, pic.x, pic.y, pic.x + pic.w, pic.y + pic.h, paint, opts);
      return { copied, data: side.getImageData(0, 0, 1280, 800).data };
    };
    window.apart = (a, b) => {
      let most = 0, off = 0;
      for (let i = 0; i < a.data.length; i++) {
        const d = Math.abs(a.data[i] - b.data[i]);
        most = Math.max(most, d);
        if (d > 2) off++;
      }
      return { most, off };
    };
    // Through the store against painted in place. A wide round stroke rasterised at another place
    // on a canvas comes out some levels apart at a few pixels of its edge; another picture, or one
    // a pixel off, differs in thousands.
    window.both = (pic, opts) => {
      const a = drawn(pic, opts);
      return { ...apart(a, drawn(pic, opts, true)), copied: a.copied, data: a.data };
    };
  });
});
test.after(async () => { await browser.close(); });

test('a picture painted onto a reused larger canvas looks as painted in place and as kept on its own canvas', async () => {
  const r = await p.evaluate(() => {
    Storyboard.copies.clear();
    const pool = { pool: 'test-reuse' };
    const N = Storyboard.copies.POOL_SIZE;
    // A large picture first, then more pictures than the pool holds, each asked for twice (kept
    // from its second sight on): the last takes the large one's canvas, painted all over before.
    const pics = Array.from({ length: N }, (_, i) => ({ key: 'big' + i, x: 40 + i * 20, y: 30, w: i ? 200 : 1100, h: i ? 150 : 700, hue: i * 40, alpha: 1 }));
    for (const pic of pics) { both(pic, pool); both(pic, pool); }
    const small = { key: 'small', x: 300.37, y: 211.71, w: 180.5, h: 120.25, hue: 200, alpha: 0.8 };
    const first = both(small, pool);
    const before = made;
    const reused = both(small, pool);
    const canvases = made - before;
    const again = both(small, pool);
    // The same picture kept on a canvas of its own size (no pool), made on its third sight.
    Storyboard.copies.clear();
    let own;
    for (let n = 0; n < 3; n++) own = drawn({ ...small, key: 'own' });
    const strip = ({ data, ...rest }) => rest;
    return { first: strip(first), reused: strip(reused), canvases, again: strip(again), ownCopied: own.copied,
      reusedOwn: apart(reused, own), againOwn: apart(again, own) };
  });
  assert.equal(r.first.copied, false, 'first sight: painted in place');
  assert.equal(r.reused.copied, true, 'second sight: copied');
  assert.equal(r.canvases, 0, 'the canvas used longest ago was painted over, none made');
  assert.equal(r.again.copied, true);
  assert.equal(r.ownCopied, true);
  // Painted at the same fraction of a pixel, the copy is the same picture on a canvas of any
  // size; a corner of the large picture left in the reused canvas differs by all of it.
  for (const [name, s] of [['reused', r.reusedOwn], ['again', r.againOwn]]) assert.ok(s.most <= 1, `${name}: differs from its own canvas's copy by ${s.most}`);
  for (const [name, s] of [['reused', r.reused], ['again', r.again]]) assert.ok(s.most <= 32 && s.off < 60, `${name}: differs from painting in place by ${s.most} in ${s.off}`);
  assert.deepEqual(errors, []);
});

test('pictures that come and go in turn, more than the pool holds, never show an earlier picture', async () => {
  const r = await p.evaluate(() => {
    Storyboard.copies.clear();
    const pool = { pool: 'test-turns' };
    const N = Storyboard.copies.POOL_SIZE;
    // Each frame shows a few pictures that stay a while, then change (another hue, alpha, size or
    // place, as a body fades or moves), in an order that keeps more keys alive than the pool holds.
    const out = { most: 0, off: 0, copies: 0, inPlace: 0 };
    for (let f = 0; f < 60; f++) {
      const shown = [];
      for (let j = 0; j < N + 2; j++) {
        // Three looks in turn: a key that went comes back.
        const phase = Math.floor((f + j * 3) / 5) % 3;
        if ((f + j) % 3 === 0) continue;
        shown.push({ key: 'p' + j + '|' + phase, x: 20 + j * 90 + (phase % 2) * 0.5, y: 40 + (phase % 3) * 30.25, w: 150 + (j % 3) * 250, h: 120 + (phase % 4) * 60, hue: j * 30 + phase * 7, alpha: 1 - (phase % 4) * 0.2 });
      }
      for (const pic of shown) {
        const s = both(pic, pool);
        out.most = Math.max(out.most, s.most);
        out.off = Math.max(out.off, s.off);
        if (s.copied) out.copies++; else out.inPlace++;
      }
    }
    return out;
  });
  assert.ok(r.copies > 100, `copies were drawn (${r.copies})`);
  assert.ok(r.inPlace > 0, 'some pictures were painted in place');
  assert.ok(r.most <= 32 && r.off < 60, `a pooled copy differs by ${r.most} in ${r.off} pixels from the picture it stands for`);
  assert.deepEqual(errors, []);
});

test('one picture more than the pool has canvases, shown in turn: the rest kept, that one painted in place', async () => {
  // Painting each over the one used longest ago would paint every picture every round.
  const r = await p.evaluate(() => {
    Storyboard.copies.clear();
    const N = Storyboard.copies.POOL_SIZE;
    const pics = Array.from({ length: N + 1 }, (_, i) => ({ key: 'round' + i, x: 20 + i * 30, y: 40, w: 200, h: 160, hue: i * 45, alpha: 1 }));
    const side = new Plain(1280, 800).getContext('2d');
    let paints = 0, copies = 0;
    const round = () => {
      for (const pic of pics) {
        const paint = shape(pic.x, pic.y, pic.w, pic.h, pic.hue);
        if (Storyboard.copies.painted(side, pic.key, pic.x, pic.y, pic.x + pic.w, pic.y + pic.h, (g) => { paints++; paint(g); }, { pool: 'test-round' })) copies++;
      }
    };
    for (let n = 0; n < 5; n++) round();
    paints = copies = 0;
    for (let n = 0; n < 10; n++) round();
    return { paints, copies, N };
  });
  assert.equal(r.copies, 10 * r.N, 'the pool\'s pictures copied every round');
  assert.equal(r.paints, 10, 'one picture painted a round');
  assert.deepEqual(errors, []);
});

test('the budget: pooled canvases count against it and go with the pictures dropped first', async () => {
  const r = await p.evaluate(() => {
    const Copies = Storyboard.copies;
    Copies.clear();
    const pool = { pool: 'test-budget' };
    const N = Copies.POOL_SIZE;
    // The pool full of canvases of 1024 x 1024 (about a third of the budget), then pictures kept
    // on their own canvases until the budget is spent: the pooled pictures, used longest ago, go.
    const pooled = Array.from({ length: N }, (_, i) => ({ key: 'pooled' + i, x: 10, y: 10, w: 1000, h: 1000, hue: i * 50, alpha: 1 }));
    for (const pic of pooled) { both(pic, pool); both(pic, pool); }
    const keptBefore = pooled.map((pic) => drawn(pic, pool).copied);
    const big = Copies.BUDGET - N * 1024 * 1024;
    const own = [];
    for (let i = 0; own.length * 2000 * 1000 < big + 2000 * 1000; i++) {
      const pic = { key: 'own' + i, x: 0, y: 0, w: 1996, h: 996, hue: i * 20, alpha: 1 };
      for (let n = 0; n < 3; n++) drawn(pic, undefined);
      own.push(pic);
    }
    const ownKept = drawn(own[own.length - 1], undefined).copied;
    const { data, ...first } = both(pooled[0], pool);
    // A dropped picture's canvas left the pool: the next new picture gets a canvas of its own.
    const before = made;
    const fresh = { key: 'fresh', x: 50.5, y: 60.25, w: 300, h: 200, hue: 300, alpha: 0.9 };
    drawn(fresh, pool);
    const { data: d2, ...fromPool } = both(fresh, pool);
    return { keptBefore, ownKept, first, madeForFresh: made - before, fromPool };
  });
  assert.deepEqual(r.keptBefore, r.keptBefore.map(() => true), 'the pooled pictures are kept');
  assert.equal(r.ownKept, true, 'the newest picture is kept');
  assert.equal(r.first.copied, false, 'the pooled picture used longest ago went when the budget was spent');
  assert.equal(r.first.off, 0, 'and is painted in place');
  assert.equal(r.madeForFresh, 1, 'a canvas was made for the next pooled picture');
  assert.equal(r.fromPool.copied, true);
  assert.ok(r.fromPool.most <= 32 && r.fromPool.off < 60, `differs by ${r.fromPool.most} in ${r.fromPool.off}`);
  assert.deepEqual(errors, []);
});

test('still slider bodies: another slider from the same place, another size, another fraction of a pixel', async () => {
  // Two sliders from one place, far apart in time (not stacked), of one length and one bounding
  // box but other shapes (an arch and a bracket); each drawn still on one parsed map, on canvases
  // whose playfields lie half a pixel apart, and with and without Easy (another width), in turn
  // as panes of one map are: no more bodies at once than the pool keeps.
  // At x 61 the body's bounds lie a quarter of a pixel past whole ones, so half a pixel more
  // keeps the same bounds.
  const rows = ['61,300,1000,2,0,B|61:100|61:100|261:100|261:100|261:300,1,600',
    '61,300,4000,2,0,B|261:300|261:300|261:100|261:100|61:100,1,600'];
  const text = mapText({ ar: 5, cs: 5, rows });
  const r = await bodies.evaluate((text) => {
    const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
    const tr = new CursorView.Track();
    tr.push([{ t: -2000, x: 500, y: 40, k: 0 }, { t: 6000, x: 500, y: 40, k: 0 }]);
    v.tracks.set(1, tr);
    const viewOf = (parsed, mods) => ({ parsed, look: OsuMap.look(parsed, mods), time: (t) => t, judged: null, sb: null });
    const parsed = OsuMap.parse(text);
    const canvases = { 1920: new OffscreenCanvas(1920, 1080), 1921: new OffscreenCanvas(1921, 1080) };
    const paint = (c, at, view) => {
      CursorView.draw(c, v, { at, map: view, skin: null, show: { hp: false, trail: false } });
      return c.getContext('2d').getImageData(0, 0, 1920, 1080).data;
    };
    // Copies drawn, so that a test of nothing kept does not pass.
    const painted = Storyboard.copies.painted;
    let copied = 0;
    Storyboard.copies.painted = (...a) => { const done = painted(...a); if (done && a[7] && a[7].pool) copied++; return done; };
    const out = [];
    try {
      for (const group of [[['', 1920], ['', 1921]], [['', 1920], ['EZ', 1920]]]) {
        for (let n = 0; n < 4; n++) {
          for (const at of [600, 3600]) {
            for (const [mods, W] of group) {
              const before = copied;
              const kept = paint(canvases[W], at, viewOf(parsed, mods));
              if (n < 3) continue;
              // Against the map read afresh, seen once: its bodies stroked in place.
              const once = paint(new OffscreenCanvas(W, 1080), at, viewOf(OsuMap.parse(text), mods));
              out.push({ at, mods, W, copied: copied - before, ...overBlack(kept, once) });
            }
          }
        }
      }
    } finally {
      Storyboard.copies.painted = painted;
    }
    return out;
  }, text);
  for (const { at, mods, W, most, lit, off, copied } of r) {
    assert.ok(lit > 1000, `${at} ${mods} ${W}: the body is drawn`);
    assert.equal(copied, 1, `${at} ${mods} ${W}: the body is copied`);
    // A round end stroked at another place on the canvas comes out some levels apart here and
    // there; a stale body (another slider, width or place) differs all along its edges.
    assert.ok(most <= 32 && off < 1000, `${at} ${mods} ${W}: the kept body differs by ${most} in ${off} pixels`);
  }
  assert.deepEqual(bodyErrors, []);
});
