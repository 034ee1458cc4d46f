// Pictures resampled once at the size they are drawn at, then copied at whole pixels: the first
// sight of a size draws nothing itself, the fraction of a pixel kept exactly or rounded to a
// quarter, copies placed under a transform that scales and moves, none under one that turns, and
// the oldest copies dropped once the pixel budget is spent.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { RecordingContext } = require('../readers/recording-context.js');

// Every copy is an off-screen picture whose own context records how it was made.
const made = [];
globalThis.OffscreenCanvas = class {
  constructor(w, h) { this.width = w; this.height = h; this.ctx = new RecordingContext(); made.push(this); }
  getContext() { return this.ctx; }
};
const PictureCopies = require('../../../ui/storyboard.js').copies;

let n = 0;
const picture = (w = 64, h = 64) => ({ width: w, height: h, name: 'pic' + ++n });
const draws = (ctx) => ctx.ops.filter((o) => o.op === 'drawImage');

test('a size seen once draws nothing; the second sight makes one copy and places it at whole pixels', () => {
  PictureCopies.clear();
  made.length = 0;
  const img = picture();
  const ctx = new RecordingContext();
  assert.equal(PictureCopies.draw(ctx, img, 10.3, 20.6, 40.5, 30.25), false);
  assert.equal(draws(ctx).length, 0);
  assert.equal(made.length, 0);
  for (let i = 0; i < 3; i++) assert.equal(PictureCopies.draw(ctx, img, 10.3, 20.6, 40.5, 30.25), true);
  assert.equal(made.length, 1, 'one copy serves every later draw');
  const [copy] = made;
  const [resample] = draws(copy.ctx);
  assert.equal(resample.img, img);
  // The exact fraction of a pixel, so the copy is the picture a direct draw makes.
  assert.ok(Math.abs(resample.at[0] - 0.3) < 1e-9 && Math.abs(resample.at[1] - 0.6) < 1e-9);
  assert.deepEqual(resample.size, [40.5, 30.25]);
  assert.deepEqual([copy.width, copy.height], [41, 31]);
  for (const d of draws(ctx)) {
    assert.equal(d.img, copy);
    assert.deepEqual(d.at, [10, 20]);
    assert.equal(d.size, null, 'copied at its own size');
  }
});

test('at quarter pixels: the fraction rounded to the nearest quarter, one copy per quarter', () => {
  const cases = [
    // left, its pixel, the fraction the copy is made at
    [10.1, 10, 0], [10.13, 10, 0.25], [10.4, 10, 0.5], [10.62, 10, 0.5], [10.7, 10, 0.75],
    [10.875, 11, 0], [10.95, 11, 0], [-3.3, -4, 0.75], [-0.1, 0, 0],
  ];
  for (const [x, at, f] of cases) {
    PictureCopies.clear();
    made.length = 0;
    const img = picture();
    const ctx = new RecordingContext();
    PictureCopies.draw(ctx, img, x, 5, 33.3, 33.3, { step: 4 });
    assert.equal(PictureCopies.draw(ctx, img, x, 5, 33.3, 33.3, { step: 4 }), true);
    const [d] = draws(ctx);
    assert.equal(d.at[0], at, `${x} is copied from pixel ${at}`);
    assert.equal(draws(made[0].ctx)[0].at[0], f, `${x} is made at ${f}`);
  }
  // Places that round to the same quarter share a copy; another quarter makes its own.
  PictureCopies.clear();
  made.length = 0;
  const img = picture();
  const ctx = new RecordingContext();
  for (const x of [100.2, 100.26, 207.24, 100.3, 55.74, 100.4]) PictureCopies.draw(ctx, img, x, 5.5, 33.3, 33.3, { step: 4 });
  assert.deepEqual(made.map((c) => draws(c.ctx)[0].at[0]), [0.25, 0.75, 0.5]);
  assert.deepEqual(draws(ctx).map((d) => d.at[0]), [100, 207, 100, 55, 100]);
});

test('under a transform that scales and moves: made at the device size, copied without it; none when it turns', () => {
  PictureCopies.clear();
  made.length = 0;
  const img = picture();
  const ctx = new RecordingContext();
  ctx.translate(3.5, 7);
  ctx.scale(2, 1.5);
  PictureCopies.draw(ctx, img, 10, 10, 20, 20);
  assert.equal(PictureCopies.draw(ctx, img, 10, 10, 20, 20), true);
  const [resample] = draws(made[0].ctx);
  // Device place (23.5, 22), size (40, 30).
  assert.deepEqual(resample.size, [40, 30]);
  assert.deepEqual(resample.at, [0.5, 0]);
  const [d] = draws(ctx);
  assert.deepEqual(d.m, [1, 0, 0, 1, 0, 0], 'copied with no transform');
  assert.deepEqual(d.at, [23, 22]);
  assert.deepEqual(ctx.state.m, [2, 0, 0, 1.5, 3.5, 7], 'the caller\'s transform is given back');

  const cases = [
    ['turned', (c) => c.rotate(0.2)],
    ['mirrored', (c) => c.scale(-1, 1)],
    ['not smoothed', (c) => { c.imageSmoothingEnabled = false; }],
  ];
  for (const [name, set] of cases) {
    const c = new RecordingContext();
    set(c);
    const other = picture();
    PictureCopies.draw(c, other, 10, 10, 20, 20);
    assert.equal(PictureCopies.draw(c, other, 10, 10, 20, 20), false, name);
    assert.equal(draws(c).length, 0, name);
  }
});

test('the budget: the copies used longest ago go first, a copy in use stays', () => {
  PictureCopies.clear();
  made.length = 0;
  const ctx = new RecordingContext();
  // Each copy a quarter of the budget.
  const side = Math.sqrt(PictureCopies.BUDGET / 4);
  const pics = [picture(), picture(), picture(), picture(), picture()];
  const use = (img) => { PictureCopies.draw(ctx, img, 0, 0, side, side); return PictureCopies.draw(ctx, img, 0, 0, side, side); };
  for (const img of pics.slice(0, 4)) assert.equal(use(img), true);
  assert.equal(made.length, 4);
  use(pics[0]); // used again: now the newest
  assert.equal(made.length, 4);
  use(pics[4]); // over the budget: the oldest unused (the second picture) goes
  assert.equal(made.length, 5);
  use(pics[0]);
  use(pics[2]);
  use(pics[3]);
  assert.equal(made.length, 5, 'the others are still kept');
  use(pics[1]);
  assert.equal(made.length, 6, 'the dropped one is made again');
  // A picture larger than one copy may be is never copied.
  const big = picture();
  const huge = Math.sqrt(PictureCopies.LARGEST) + 1;
  PictureCopies.draw(ctx, big, 0, 0, huge, huge);
  assert.equal(PictureCopies.draw(ctx, big, 0, 0, huge, huge), false);
});
