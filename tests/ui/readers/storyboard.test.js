'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Storyboard = require('../../../ui/storyboard.js');
const { RecordingContext } = require('./recording-context.js');

const FIX = path.join(__dirname, '..', '..', 'fixtures', 'storyboards');
const near = (a, b, eps, msg) => assert.ok(Math.abs(a - b) <= eps, `${msg}: ${a} vs ${b}`);
const events = (...lines) => '[Events]\n' + lines.join('\n') + '\n';
const pic = (width, height, name) => ({ width, height, name, closed: 0, close() { this.closed++; } });
const sprite = (sb, layer = 3) => sb.layers[layer][0];
const draws = (ctx) => ctx.ops.filter((o) => o.op === 'drawImage');

test('pathOf', () => {
  const cases = [[' "SB\\Star.PNG" ', 'sb/star.png'], ['./a/B.png', 'a/b.png'], ['/x.png', 'x.png'],
    ['"', ''], ['', ''], [undefined, ''], ['.//a.png', '/a.png']];
  for (const [text, want] of cases) assert.equal(Storyboard.pathOf(text), want, String(text));
});

test('command lines into timelines', () => {
  const sb = Storyboard.parse('', events(
    'Sprite,Foreground,1,"SB\\Star.PNG",10,20',
    ' F,0,1000,2000,0,1,0.5',
    ' S,3,500,,2',
    ' R,0,3000,2000,1,2',
    ' M,40,0,100,1,2,3,4,5',
    ' C,1,0,10,255,0,0,0,0,255,7',
    ' V,0,0,0,1,2,3',
    ' MX,0,x,1,5',
    ' F,0,0,1',
    ' Q,0,0,1,5',
    ' P,0,1000,1000,H',
    ' P,0,1000,2000,A',
    ' P,0,1000,2000,Z',
  ));
  const s = sprite(sb);
  assert.deepEqual(s.origin, [0.5, 0.5]);
  assert.equal(s.path, 'sb/star.png');
  assert.deepEqual([s.x0, s.y0, s.frames, s.delay], [10, 20, 0, 0]);
  assert.deepEqual(s.f, [{ ease: 0, s: 1000, e: 2000, a: 0, b: 1 }, { ease: 0, s: 2000, e: 3000, a: 1, b: 0.5 }]);
  assert.deepEqual(s.s, [{ ease: 3, s: 500, e: 500, a: 2, b: 2 }]);
  assert.deepEqual(s.r, [{ ease: 0, s: 3000, e: 3000, a: 1, b: 2 }]);
  assert.deepEqual(s.x, [{ ease: 34, s: 0, e: 100, a: 1, b: 3 }]);
  assert.deepEqual(s.y, [{ ease: 34, s: 0, e: 100, a: 2, b: 4 }]);
  assert.deepEqual(s.c, [{ ease: 1, s: 0, e: 10, a: [255, 0, 0], b: [0, 0, 255] }]);
  assert.deepEqual(s.v, [{ ease: 0, s: 0, e: 0, a: [1, 2], b: [1, 2] }]);
  assert.deepEqual(s.p, [{ what: 'H', s: 1000, e: 1000, keep: true }, { what: 'A', s: 1000, e: 2000, keep: false }]);
  assert.deepEqual([s.from, s.to], [0, 3000]);
  assert.equal(sb.any, true);
  assert.deepEqual({ ...sb.files['sb/star.png'] }, { from: 0, to: 3000 });
});

test('variables: longest name first, per text, bounded growth', () => {
  const osb = '[Variables]\n$a=1\n$ab = 200\n$big=' + 'x'.repeat(1000) + '\n' + events(
    'Sprite,Pass,Centre,"a.png",$ab,$a', ' F,0,0,10,1');
  const sb = Storyboard.parse(events('Sprite,Pass,Centre,"b.png",$ab,5', ' F,0,0,10,1'), osb);
  assert.deepEqual([sprite(sb, 2).x0, sprite(sb, 2).y0], [200, 1]);
  assert.equal(sb.layers[2][1].x0, 0, 'the .osu does not see the .osb\'s variables');
  // a line that would grow past its cap is passed over; the others still read
  const bomb = '[Variables]\n$x=' + 'y'.repeat(60000) + '\n' + events(
    'Sprite,Pass,Centre,"c.png",0,0', ' F,0,0,10,$x$x', ' F,0,20,30,1');
  const s = sprite(Storyboard.parse('', bomb), 2);
  assert.deepEqual(s.f.map((e) => e.s), [20]);
  const selfRef = Storyboard.parse('', fs.readFileSync(path.join(FIX, 'variable-with-self-reference.osb'), 'utf8'));
  assert.equal(selfRef.any, false);
});

test('loops, trigger groups and their limits', () => {
  const sb = Storyboard.parse('', events(
    'Sprite,Background,Centre,"a.png",0,0',
    ' L,1000,3', '  F,0,0,500,0,1',
    ' T,HitSoundClap,0,1000', '  S,0,0,100,5',
    'Sprite,Background,Centre,"b.png",0,0',
    ' L,1000,50', '  F,0,200,200,1',
    'Sprite,Background,Centre,"c.png",0,0',
    ' L,0,1000000', '  F,0,0,10,1', '  F,0,0,10,1',
    'Sprite,Background,Centre,"d.png",0,0',
    ' L,x,3', '  F,0,0,10,1',
    ' F,0,5,6,1',
  ));
  const [a, b, c, d] = sb.layers[0];
  assert.deepEqual(a.f.map((e) => [e.s, e.e]), [[1000, 1500], [1500, 2000], [2000, 2500]]);
  assert.deepEqual(a.s, []);
  assert.deepEqual(b.f.map((e) => e.s), [1200], 'a loop of no span runs once');
  assert.equal(c.f.length, 20000, 'capped at 20,000 added commands');
  assert.deepEqual(d.f.map((e) => e.s), [5]);
  const real = Storyboard.parse('', fs.readFileSync(path.join(FIX, 'loop-count.osb'), 'utf8'));
  assert.deepEqual(real.layers[0].map((s) => [s.path, s.f.length]),
    [['zero-times.png', 2], ['one-time.png', 2], ['many-times.png', 80]]);
  assert.equal(real.layers[0][2].to, 9000 + 40 * 2000);
});

test('sprites, layers, origins, animations and the dropped ones', () => {
  const sb = Storyboard.parse('', events(
    'Sprite,7,Centre,"bad-layer.png",0,0', ' F,0,0,1,1',
    'Sprite,Overlay,Nowhere,"",0,0', ' F,0,0,1,1',
    'Sprite,1,9,"fail.png",0,0', ' F,0,0,1,1',
    '4,Foreground,BottomCentre,"four.png",x,1', ' F,0,0,1,1',
    'Animation,Foreground,Centre,"sb/fire.png",0,0,3,100,LoopOnce', ' F,0,0,1000,1',
    '6,Foreground,Centre,"many",0,0,10000,0', ' F,0,0,1000,1',
    'Sprite,Foreground,Centre,"idle.png",0,0',
    'Video,0,"movie.mp4"',
    '\tF,0,0,1,1',
  ));
  assert.deepEqual(sb.layers.map((l) => l.map((s) => s.path)),
    [[], ['fail.png'], [], ['four.png', 'sb/fire.png', 'many'], []]);
  assert.deepEqual(sb.layers[1][0].origin, [1, 1]);
  const [four, fire, many] = sb.layers[3];
  assert.deepEqual([four.origin, four.x0, four.y0], [[0.5, 1], 0, 1]);
  assert.deepEqual([fire.frames, fire.delay, fire.once], [3, 100, true]);
  assert.deepEqual([many.frames, many.delay, many.once], [512, 1, false]);
  assert.deepEqual(['sb/fire0.png', 'sb/fire1.png', 'sb/fire2.png'].map((p) => p in sb.files), [true, true, true]);
  assert.ok('many511' in sb.files && !('many512' in sb.files));
  const types = Storyboard.parse('', fs.readFileSync(path.join(FIX, 'animation-types.osb'), 'utf8'));
  assert.equal(types.any, false, 'sprites without commands are dropped');
});

test('the background: drawn plainly unless a sprite shows it', () => {
  const osu = (bg, path) => '[General]\nWidescreenStoryboard: 1\n' + events(`0,0,"${bg}",0,0`,
    `Sprite,Background,Centre,"${path}",320,240`, ' F,0,0,1000,1');
  const shown = Storyboard.parse(osu('BG.jpg', 'bg.jpg'));
  assert.equal(shown.bg, '');
  assert.equal(shown.widescreen, true);
  const plain = Storyboard.parse(osu('BG.jpg', 'other.jpg'));
  assert.equal(plain.bg, 'bg.jpg');
  assert.deepEqual({ ...plain.files['bg.jpg'] }, { from: -Infinity, to: Infinity });
  // the .osb never names the background nor the widescreen switch
  const osbOnly = Storyboard.parse('', osu('BG.jpg', 'other.jpg'));
  assert.deepEqual([osbOnly.bg, osbOnly.widescreen], ['', false]);
  assert.equal(Storyboard.parse('[General]\nWidescreenStoryboard: 10\n').widescreen, false);
  const video = Storyboard.parse(fs.readFileSync(path.join(FIX, 'image-specified-as-video.osb'), 'utf8'));
  assert.equal(video.any, false);
});

test('at: before, between, inside and after entries', () => {
  const tl = [{ ease: 0, s: 100, e: 200, a: 0, b: 10 }, { ease: 2, s: 300, e: 400, a: 20, b: 30 }];
  const cases = [[0, 0], [100, 0], [150, 5], [250, 10], [350, 22.5], [400, 30], [1e9, 30]];
  for (const [t, v] of cases) near(Storyboard.at(tl, t, -1), v, 1e-9, `t ${t}`);
  assert.equal(Storyboard.at([], 5, 'none'), 'none');
  assert.deepEqual(Storyboard.at([{ ease: 0, s: 0, e: 10, a: [0, 0, 0], b: [10, 20, 30] }], 5, null), [5, 10, 15]);
  const real = Storyboard.parse('', fs.readFileSync(path.join(FIX, 'out-of-order-starttimes.osb'), 'utf8'));
  assert.deepEqual(real.layers[0].map((s) => s.from), [1500, 1000]);
  assert.deepEqual({ ...real.files['img.jpg'] }, { from: 1000, to: 1600 });
});

test('easings: ends, known middles and the table length', () => {
  assert.equal(Storyboard.EASE.length, 35);
  for (let i = 0; i < 35; i++) {
    near(Storyboard.EASE[i](0), 0, 1e-3, `ease ${i} at 0`);
    near(Storyboard.EASE[i](1), 1, 1e-3, `ease ${i} at 1`);
  }
  const middles = [[0, 0.5], [1, 0.75], [2, 0.25], [5, 0.5], [6, 0.125], [7, 0.875], [17, 0.5], [20, 0.5],
    [33, 0.765625], [34, 0.5]];
  for (const [i, v] of middles) near(Storyboard.EASE[i](0.5), v, 1e-9, `ease ${i}`);
  near(Storyboard.EASE[29](0.5), 0.25 * (2.70158 * 0.5 - 1.70158), 1e-12, 'in back');
});

test('loading: ahead and after windows, one pass per 500 ms, failures not re-asked while wanted', async () => {
  const sb = Storyboard.parse('', events('Sprite,Pass,Centre,"a.png",0,0', ' F,0,10000,12000,1',
    'Sprite,Pass,Centre,"b.png",0,0', ' F,0,10000,12000,1'));
  const asked = [];
  const pics = {};
  Storyboard.attach(sb, (p) => {
    asked.push(p);
    if (p === 'b.png') return Promise.reject(new Error('gone'));
    return Promise.resolve(pics[p] = pic(10, 10, p));
  });
  await Storyboard.ready(sb, 6999);
  assert.deepEqual(asked, []);
  await Storyboard.ready(sb, 7000);
  assert.deepEqual(asked.sort(), ['a.png', 'b.png']);
  assert.equal(sb.pics['a.png'], pics['a.png']);
  assert.equal(sb.pics['b.png'], null);
  await Storyboard.ready(sb, 11000);
  assert.equal(asked.length, 2, 'a null picture is not asked again while it stays wanted');
  const ctx = new RecordingContext();
  Storyboard.under(ctx, sb, 16001, 640, 480, {});
  assert.equal(pics['a.png'].closed, 1, 'let go 4 s after its last use, and closed');
  assert.ok(!('a.png' in sb.pics) && !('b.png' in sb.pics));
  Storyboard.under(ctx, sb, 16100, 640, 480, {});
  Storyboard.under(ctx, sb, 11000, 640, 480, {});
  await Storyboard.ready(sb, 11000);
  assert.equal(asked.length, 4, 'asked again after leaving the window and coming back');
});

test('drawing: the 4:3 view, transforms, opacity, flips, additive and dim', () => {
  const img = pic(100, 50, 'a');
  const sb = Storyboard.parse('', events(
    'Sprite,Foreground,TopLeft,"a.png",320,240', ' F,0,0,1000,1', ' P,0,0,,H', ' P,0,0,2000,A',
    'Sprite,Background,Centre,"a.png",0,0', ' S,0,0,1000,0',
    'Sprite,Pass,Centre,"a.png",0,0', ' F,0,0,1000,0.001',
    'Sprite,Pass,Centre,"a.png",0,0', ' V,0,0,1000,-1,1', ' P,0,0,,H',
    'Sprite,Fail,Centre,"a.png",0,0', ' F,0,0,1000,1',
    'Sprite,Overlay,Centre,"a.png",320,240', ' F,0,0,1000,1',
  ));
  Storyboard.attach(sb, () => img);
  const ctx = new RecordingContext();
  assert.equal(Storyboard.under(ctx, sb, 500, 1920, 1080, { dim: 30 }), true);
  const d = draws(ctx);
  assert.equal(d.length, 2, 'scale 0, near-zero opacity and the Fail layer are not drawn');
  assert.deepEqual(ctx.ops[0], { ...ctx.ops[0], op: 'fillRect', rect: [0, 0, 1920, 1080] });
  const [negative, flipped] = [d[0], d[1]];
  assert.deepEqual(negative.clip, [240, 0, 1440, 1080]);
  // a negative x scale with H on draws unflipped
  assert.ok(negative.m[0] > 0);
  near(negative.m[0], 2.25, 1e-9, 'k');
  assert.deepEqual(RecordingContext.place(negative, 50, 25).map(Math.round), [240, 0]);
  // TopLeft with H: mirrored in place, so its far corner lands where the origin was
  assert.equal(flipped.comp, 'lighter');
  assert.ok(flipped.m[0] < 0);
  assert.deepEqual(RecordingContext.place(flipped, 0, 0).map(Math.round), [960 + 225, 540]);
  assert.deepEqual(RecordingContext.place(flipped, 100, 0).map(Math.round), [960, 540]);
  const cover = ctx.ops[ctx.ops.length - 1];
  assert.deepEqual([cover.op, cover.alpha, cover.clip], ['fillRect', 0.3, null]);
  const over = new RecordingContext();
  assert.equal(Storyboard.over(over, sb, 500, 1920, 1080, { dim: 30 }), true);
  assert.deepEqual(draws(over).map((o) => o.alpha), [0.7]);
  assert.equal(Storyboard.under(new RecordingContext(), sb, 500, 640, 480, { dim: 100 }), false);
  const noDim = new RecordingContext();
  Storyboard.under(noDim, sb, 500, 640, 480, { dim: 0 });
  assert.equal(noDim.ops.filter((o) => o.op === 'fillRect').length, 1, 'only the black base, no cover');
  assert.equal(Storyboard.under(new RecordingContext(), Storyboard.parse(''), 0, 640, 480), false);
  assert.equal(Storyboard.over(new RecordingContext(), Storyboard.parse('', events('Sprite,Pass,Centre,"a",0,0', ' F,0,0,1,1')), 0, 640, 480), false);
});

test('drawing: parameters in time, animations, plain background and widescreen', () => {
  const frames = {};
  const sb = Storyboard.parse('[General]\nWidescreenStoryboard:1\n' + events(
    '0,0,"bg.png",0,0',
    'Animation,Foreground,Centre,"sb/fire.png",320,240,3,100,LoopOnce', ' F,0,0,1000,1', ' P,0,1000,2000,V',
    'Animation,Foreground,Centre,"sb/loop.png",320,240,3,100', ' F,0,0,1000,1'));
  Storyboard.attach(sb, (p) => (frames[p] = pic(10, 10, p)));
  const names = (t) => {
    const ctx = new RecordingContext();
    Storyboard.under(ctx, sb, t, 640, 480, { dim: 0 });
    return draws(ctx).map((o) => o.img.name);
  };
  assert.deepEqual(names(50), ['bg.png', 'sb/fire0.png', 'sb/loop0.png']);
  assert.deepEqual(names(950), ['bg.png', 'sb/fire2.png', 'sb/loop0.png']);
  const ctx = new RecordingContext();
  Storyboard.under(ctx, sb, 1500, 640, 480, { dim: 0, bg: false });
  const [fire] = draws(ctx);
  assert.ok(fire.m[3] < 0, 'V flips between 1000 and 2000');
  const edge = new RecordingContext();
  Storyboard.under(edge, sb, 2000, 640, 480, { dim: 0, bg: false });
  assert.ok(draws(edge)[0].m[3] > 0, 'and no longer at 2000 itself');
  assert.equal(fire.clip, null, 'a widescreen storyboard is not clipped');
  const after = new RecordingContext();
  Storyboard.under(after, sb, 2001, 640, 480, { dim: 0, bg: false });
  assert.deepEqual(draws(after), [], 'past the last command of each sprite nothing is drawn');
  const bgCtx = new RecordingContext();
  Storyboard.under(bgCtx, sb, 50, 1000, 480, { dim: 0 });
  assert.deepEqual(draws(bgCtx)[0].size, [1000, 1000], 'the background covers the surface');
});

test('tints: steps of 4, white untinted, 24 per picture with the oldest out', () => {
  const made = [];
  globalThis.OffscreenCanvas = class {
    constructor(w, h) { this.width = w; this.height = h; made.push(this); this.ctx = new RecordingContext(); }
    getContext() { return this.ctx; }
  };
  try {
    const lines = ['Sprite,Foreground,Centre,"a.png",320,240', ' C,0,0,100,255,255,254,0,0,0'];
    const sb = Storyboard.parse('', events(...lines));
    const img = pic(8, 8, 'a');
    Storyboard.attach(sb, () => img);
    const drawnAt = (t) => {
      const ctx = new RecordingContext();
      Storyboard.under(ctx, sb, t, 640, 480, { dim: 0 });
      // a sprite that keeps its size is drawn from a copy made of the tinted picture: look through it
      let drawn = draws(ctx)[0].img;
      while (drawn.ctx && drawn.ctx.ops.length === 1 && drawn.ctx.ops[0].op === 'drawImage') drawn = drawn.ctx.ops[0].img;
      return drawn;
    };
    assert.equal(drawnAt(0), img, 'colour 255,255,254 is drawn unchanged');
    const a = drawnAt(50);
    assert.ok(made.includes(a));
    assert.deepEqual(a.ctx.ops.map((o) => [o.op, o.comp]),
      [['drawImage', 'source-over'], ['fillRect', 'multiply'], ['drawImage', 'destination-in']]);
    assert.equal(a.ctx.ops[1].fill, 'rgb(128,128,128)');
    assert.equal(drawnAt(50.2), a, 'a nearby colour rounds to the same step');
    const first = made.length;
    for (let t = 0; t <= 100; t += 2) drawnAt(t);
    const distinct = made.length - first;
    assert.ok(distinct > 24);
    assert.notEqual(drawnAt(50), a, 'the first made left when the 25th came');
  } finally {
    delete globalThis.OffscreenCanvas;
  }
});

test('drawing: the dim covers every picture drawn, turned or scaled, and is left out when none is', () => {
  const img = pic(100, 50, 'a');
  const cases = [
    ['turned and scaled', ['Sprite,Background,TopLeft,"a.png",300,200', ' R,0,0,1000,0.7', ' S,0,0,1000,1.7'], false],
    ['two apart, one flipped', ['Sprite,Background,Centre,"a.png",40,40', 'Sprite,Foreground,BottomRight,"a.png",600,450', ' V,0,0,1000,-2,1'], false],
    ['partly outside the 4:3 view', ['Sprite,Background,Centre,"a.png",-30,470', ' S,0,0,1000,3'], false],
    ['widescreen, past the 4:3 view', ['Sprite,Background,Centre,"a.png",-100,240', ' F,0,0,1000,1'], true],
    ['nothing shown yet', ['Sprite,Background,Centre,"a.png",320,240', ' F,0,2000,3000,1'], false],
  ];
  for (const [name, lines, wide] of cases) {
    const sb = Storyboard.parse('', events(...lines));
    sb.widescreen = wide;
    Storyboard.attach(sb, () => img);
    const ctx = new RecordingContext();
    assert.equal(Storyboard.under(ctx, sb, 500, 1920, 1080, { dim: 40, bg: false }), true, name);
    const d = draws(ctx);
    const dims = ctx.ops.filter((o) => o.op === 'fillRect' && o.alpha === 0.4);
    if (!d.length) { assert.equal(dims.length, 0, name + ': a dim over plain black'); continue; }
    assert.equal(dims.length, 1, name);
    const [x, y, w, h] = dims[0].rect;
    const view = wide ? [0, 0, 1920, 1080] : [240, 0, 1680, 1080];
    for (const op of d) {
      for (const [u, v] of [[0, 0], [100, 0], [0, 50], [100, 50]]) {
        const [px, py] = RecordingContext.place(op, u, v);
        const cx = Math.min(Math.max(px, view[0]), view[2]), cy = Math.min(Math.max(py, view[1]), view[3]);
        assert.ok(cx >= x && cx <= x + w && cy >= y && cy <= y + h, `${name}: corner ${px},${py} outside the dim ${dims[0].rect}`);
      }
    }
    assert.ok(x >= 0 && y >= 0 && x + w <= 1920 && y + h <= 1080 && Number.isInteger(x) && Number.isInteger(w), name);
  }
  // Off whole pixels the black's edge pixels are part see-through: the dim covers all of it there.
  const sb = Storyboard.parse('', events('Sprite,Background,Centre,"a.png",320,240', ' F,0,0,1000,1'));
  Storyboard.attach(sb, () => img);
  for (const [name, move, W, H, t = 500] of [['a fractional offset', [0.5, 0], 1920, 1080], ['a fractional size', [0, 0], 1536.8, 864],
    ['no picture, a fractional offset', [3, 0.25], 1920, 1080, 5000]]) {
    const ctx = new RecordingContext();
    ctx.translate(...move);
    Storyboard.under(ctx, sb, t, W, H, { dim: 40, bg: false });
    assert.deepEqual(ctx.ops.filter((o) => o.op === 'fillRect' && o.alpha === 0.4).map((o) => o.rect), [[0, 0, W, H]], name);
  }
});

test('sprites of a held size: copied at their exact place while still, on quarter pixels never stepping back while moving', () => {
  // Off-screen canvases that record, so the kept copies can be looked into.
  globalThis.OffscreenCanvas = class {
    constructor(w, h) { this.width = w; this.height = h; this.ctx = new RecordingContext(); }
    getContext() { return this.ctx; }
  };
  const copies = require('../../../ui/storyboard.js').copies;
  try {
    copies.clear();
    // Where the picture's top left corner lands, drawn itself or copied; and whether it was copied.
    const placed = (op) => {
      const inner = op.img.ctx && op.img.ctx.ops.length === 1 ? op.img.ctx.ops[0] : null;
      if (!inner) return { at: RecordingContext.place(op, 0, 0), copy: false };
      return { at: [op.m[4] + op.at[0] + inner.at[0], op.m[5] + op.at[1] + inner.at[1]], copy: true, size: inner.size };
    };
    const img = pic(100, 60, 'a');
    const run = (lines, times) => {
      const sb = Storyboard.parse('', events(...lines));
      Storyboard.attach(sb, () => img);
      return times.map((t) => {
        const ctx = new RecordingContext();
        Storyboard.under(ctx, sb, t, 640, 480, { dim: 0 });
        return placed(draws(ctx)[0]);
      });
    };
    const frames = Array.from({ length: 60 }, (_, i) => 1000 + i * 16.7);
    // 0.006 units a ms at k = 1: 0.1 pixel a frame across, 0.05 down
    const moving = run(['Sprite,Background,TopLeft,"a.png",100.3,50.1', ' M,0,0,10000,100.3,50.1,160.3,80.1'], frames);
    frames.forEach((t, i) => {
      const truth = [100.3 + 0.006 * t, 50.1 + 0.003 * t];
      for (const a of [0, 1]) {
        const v = moving[i].at[a];
        assert.ok(Math.abs(v - truth[a]) <= 0.125 + 1e-9, `frame ${i}: ${v} is off ${truth[a]} by more than an eighth`);
        if (i > 1) {
          near(v * 4, Math.round(v * 4), 1e-9, `frame ${i} on a quarter`);
          assert.ok(v >= moving[i - 1].at[a] - 1e-9, `frame ${i}: stepped back from ${moving[i - 1].at[a]} to ${v}`);
        }
      }
    });
    assert.ok(moving.filter((f) => f.copy).length >= 20, 'copies used while it stays on a quarter');
    // Still, at a fraction of a pixel and scaled: the copy holds the picture at its exact place and size.
    const still = run(['Sprite,Foreground,Centre,"a.png",17.3,201.7', ' S,0,0,5000,1.37'], frames.slice(0, 5));
    const truth = [17.3 - 50 * 1.37, 201.7 - 30 * 1.37];
    for (const f of still) { near(f.at[0], truth[0], 1e-9, 'x'); near(f.at[1], truth[1], 1e-9, 'y'); }
    assert.deepEqual(still.map((f) => f.copy), [false, false, false, true, true], 'copied once held two frames and asked for before');
    assert.deepEqual(still[4].size, [100 * 1.37, 60 * 1.37]);
    // Growing, turning and flipped sprites are drawn as before, never from a copy.
    for (const lines of [[' S,0,0,5000,1,2'], [' R,0,0,5000,0,1'], [' S,0,0,5000,1.5', ' P,0,0,,H']]) {
      const f = run(['Sprite,Foreground,Centre,"a.png",320,240', ...lines], frames.slice(0, 6));
      assert.ok(f.every((x) => !x.copy), lines.join(' '));
    }
  } finally {
    copies.clear();
    delete globalThis.OffscreenCanvas;
  }
});

test('many large still pictures: the first ones keep their copies, the rest are drawn themselves, none made anew each frame', () => {
  let made = 0;
  globalThis.OffscreenCanvas = class {
    constructor(w, h) { this.width = w; this.height = h; this.ctx = new RecordingContext(); made++; }
    getContext() { return this.ctx; }
  };
  const copies = require('../../../ui/storyboard.js').copies;
  try {
    copies.clear();
    // twenty pictures of 600 x 400 at 1920 x 1080 (k 2.25), each 1.2 million pixels drawn: all of
    // them copied would overflow what PictureCopies keeps
    const lines = [];
    for (let i = 0; i < 20; i++) lines.push(`Sprite,Foreground,TopLeft,"p${i}.png",${i},0`, ' F,0,0,5000,0.5');
    const sb = Storyboard.parse('', events(...lines));
    const pics = {};
    Storyboard.attach(sb, (p) => (pics[p] = pics[p] || pic(600, 400, p)));
    const frame = (t) => {
      const ctx = new RecordingContext();
      Storyboard.under(ctx, sb, t, 1920, 1080, { dim: 0 });
      return draws(ctx);
    };
    for (let t = 1000; t < 1100; t += 16.7) frame(t);
    const before = made;
    const d = frame(1200);
    for (let t = 1217; t < 1400; t += 16.7) frame(t);
    assert.equal(made, before, 'no copy made anew once settled');
    const copied = d.filter((o) => o.img.ctx);
    assert.ok(copied.length >= 4 && copied.length < 20, `${copied.length} of 20 copied`);
    assert.ok(copied.reduce((n, o) => n + o.img.width * o.img.height, 0) <= copies.BUDGET / 2);
    assert.deepEqual(d.map((o) => (o.img.ctx ? o.img.ctx.ops[0].img.name : o.img.name)), Object.keys(pics).sort((a, b) => parseInt(a.slice(1)) - parseInt(b.slice(1))),
      'every picture drawn once, in order');
  } finally {
    copies.clear();
    delete globalThis.OffscreenCanvas;
  }
});
