// The replay picture in the player's skin, on a recording context: the slider track's own picture
// (made once, remade only when its key or its part changes, never past its pixel cap), spinners old
// and new, hit lighting and sparks, slider points of old skins, the skin's health bar and the
// skin's version as real skin files give it.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { OsuMap, CursorView, fixture } = require('../engine/load.js');
const { mapText } = require('../engine/play-builder.js');
const { RecordingContext } = require('../readers/recording-context.js');
const { canvas, viewerWith } = require('./scene.js');

// The drawing copies pictures that stay put from kept ones while the context moves by whole
// pixels (checked against a fresh drawing in Chromium); without a transform to read, it draws
// each call itself, which is what these tables look at.
function callsContext() {
  const ctx = new RecordingContext();
  ctx.getTransform = undefined;
  return ctx;
}

// Off-screen pictures record what is drawn on them, like the canvas itself.
const offscreen = [];
globalThis.OffscreenCanvas = class {
  constructor(w, h) { this.width = w; this.height = h; this.ctx = callsContext(); offscreen.push(this); }
  getContext() { return this.ctx; }
};
// Node has no picture decoder: the size a PNG declares is all the skin reader needs.
globalThis.createImageBitmap = async (blob) => {
  const b = Buffer.from(await blob.arrayBuffer());
  if (b.length < 24 || b.readUInt32BE(0) !== 0x89504e47) throw new Error('not a picture');
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20), close() {} };
};
const OsuSkin = require('../../../ui/osuskin.js');

const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const K = 2.25, OX = 384, OY = 126;
const L = { ox: OX, oy: OY, k: K, kh: K };
const X = (p) => OX + p.x * K, Y = (p) => OY + p.y * K;
const AL = { head: 1, body: 1, ball: 1, approach: true };

const picOf = (name, w = 64, h = 64, s = 1) => ({ name, img: { name }, s, w, h, tint: (c) => ({ name, tint: c }) });
// A skin of the named pictures; `blank` names pictures hidden with a 1 x 1 file.
function skinWith(names, { settings = {}, ini = '', blank = [], isDefault = false, frames = {}, score = null } = {}) {
  const pics = {};
  for (const n of names) pics[typeof n === 'string' ? n : n.name] = typeof n === 'string' ? picOf(n) : n;
  return {
    settings: { combo: ['rgb(255,0,0)', 'rgb(0,0,255)'], sliderBorder: 'rgb(255,255,255)', sliderTrack: null, ...settings },
    files: { 'skin.ini': ini }, isDefault, score,
    el: (n) => pics[n] || null,
    frames: (n) => frames[n] || (pics[n] ? [pics[n]] : blank.includes(n) ? [{ w: 1, h: 1, s: 1, img: {} }] : []),
  };
}
// A PNG as far as a picture decoder reads it here: its header with the size.
const png = (w, h) => {
  const b = Buffer.alloc(24);
  b.writeUInt32BE(0x89504e47, 0); b.writeUInt32BE(0x0d0a1a0a, 4); b.writeUInt32BE(w, 16); b.writeUInt32BE(h, 20);
  return new Blob([b], { type: 'image/png' });
};
const images = (ctx, name) => ctx.ops.filter((o) => o.op === 'drawImage' && o.img && o.img.name === name);
const centreOf = (op) => RecordingContext.place(op, op.size[0] / 2, op.size[1] / 2);
const turnOf = (op) => Math.atan2(op.m[1], op.m[0]);

function mapOf(rows, opts = {}, mods = '') {
  const parsed = OsuMap.parse(mapText({ rows, ar: 5, ...opts }));
  return { parsed, look: OsuMap.look(parsed, mods), time: (t) => t, judged: null, sb: null };
}
const drawOn = (c, map, skin, at, viewer = viewerWith()) =>
  CursorView.draw(c, viewer, { at, map, skin, show: { keys: false, hp: false }, metas: { 1: {} } });

// A slider from (100, 100) 200 px to the right, starting at 1000, approach 1200 ms (AR 5).
const SLIDER = '100,100,1000,2,0,L|300:100,1,200';

test('slider track: one picture for the whole track, the part remade only when it changes, all remade with the layout', () => {
  const map = mapOf([SLIDER]);
  const skin = skinWith(['hitcircle']);
  const c = canvas();
  let drawn = null;
  const trackAt = (at, cv = c) => {
    drawOn(cv, map, skin, at);
    const ops = cv.ctx.ops.filter((o) => o.op === 'drawImage' && o.img instanceof globalThis.OffscreenCanvas);
    cv.ctx.ops = [];
    assert.equal(ops.length, 1, `one track picture at ${at}`);
    drawn = ops[0];
    return ops[0].img;
  };
  // Grown in full a third of the way into the approach (1000 - 1200 + 400 = 200).
  const painted = (pic) => pic.ctx.ops.filter((o) => o.op === 'stroke').length;
  // How far right the last painting's border reaches (the track runs to the right).
  const reach = (pic) => {
    const border = pic.ctx.ops.filter((o) => o.op === 'stroke' && o.stroke === 'rgb(255,255,255)').pop();
    return Math.max(...border.path.map((seg) => (seg.move || seg.line)[0]));
  };
  const whole = trackAt(250);
  const wholeWidth = drawn.size[0];
  const once = painted(whole);
  assert.equal(trackAt(600), whole, 'the whole track is kept');
  assert.equal(painted(whole), once, 'and not painted again');
  const growing = trackAt(0);
  assert.notEqual(growing, whole);
  const first = painted(growing);
  assert.equal(trackAt(0), growing);
  assert.equal(painted(growing), first, 'the same part is not painted again');
  const short = reach(growing);
  assert.equal(trackAt(100), growing, 'one picture for the part');
  assert.ok(painted(growing) > first && reach(growing) > short, 'a part that grew is painted again, longer');
  assert.equal(trackAt(600), whole, 'the whole picture stays while the part changes');
  const before = painted(growing);
  trackAt(1500);
  assert.ok(painted(growing) > before, 'on its last pass the track goes away behind the ball');
  const small = canvas(1280, 720);
  const other = trackAt(600, small);
  assert.notEqual(other, whole, 'a new layout makes the picture again');
  assert.ok(drawn.size[0] < wholeWidth);
});

test('slider track picture: shadow, border, the inside cut out, ten rings from the accent over it', () => {
  const map = mapOf([SLIDER]);
  const r = map.look.radius * K;
  const skin = skinWith([], { settings: { sliderBorder: 'rgb(10,20,30)', sliderTrack: 'rgb(0,0,0)' } });
  const c = canvas();
  drawOn(c, map, skin, 600);
  const op = c.ctx.ops.find((o) => o.op === 'drawImage' && o.img instanceof globalThis.OffscreenCanvas);
  const pic = op.img;
  // Bounds of the track in canvas pixels widened by ceil(r) + 2.
  const pad = Math.ceil(r) + 2;
  assert.deepEqual(op.at, [Math.floor(X({ x: 100 }) - pad), Math.floor(Y({ y: 100 }) - pad)]);
  // Drawn from the top left of its canvas (kept canvases are a little larger than their tracks).
  const w = Math.ceil(X({ x: 300 }) + pad) - Math.floor(X({ x: 100 }) - pad), h = Math.ceil(Y({ y: 100 }) + pad) - Math.floor(Y({ y: 100 }) - pad);
  assert.deepEqual(op.src, [0, 0, w, h]);
  assert.deepEqual(op.size, [w, h]);
  assert.ok(pic.width >= w && pic.height >= h);
  const strokes = pic.ctx.ops.filter((o) => o.op === 'stroke');
  const want = [['#000', 2 * r, 0.1, 'source-over'], ['#000', 2 * r * (1 - 5 / 128), 0.15, 'source-over'],
    ['rgb(10,20,30)', 2 * r * (1 - 5 / 64), 1, 'source-over'], ['#000', 2 * r * (1 - 12 / 64), 1, 'destination-out']];
  assert.equal(strokes.length, want.length);
  want.forEach(([colour, width, alpha, comp], i) => {
    assert.equal(strokes[i].stroke, colour, `stroke ${i}`);
    assert.ok(near(strokes[i].width, width), `stroke ${i} width ${strokes[i].width}`);
    assert.equal(strokes[i].alpha, alpha);
    assert.equal(strokes[i].comp, comp);
  });
  assert.equal(pic.ctx.state.lineJoin, 'round');
  const rings = pic.ctx.ops.find((o) => o.op === 'drawImage');
  assert.equal(rings.alpha, 0.7, 'the rings laid over the border at 0.7');
  assert.deepEqual(rings.src, [0, 0, w, h]);
  const drawn = rings.img.ctx.ops.filter((o) => o.op === 'stroke').slice(-10);
  const inner = 2 * r * (1 - 12 / 64);
  // A black accent: outside black / 1.1, inside 63.75, mixed by 1 - (1 - (s + 0.5) / 10)^2.
  const cases = [[0, inner + 1, 'rgb(6,6,6)'], [4, inner * 0.6, 'rgb(44,44,44)'], [9, inner * 0.1, 'rgb(64,64,64)']];
  for (const [s, width, colour] of cases) {
    assert.ok(near(drawn[s].width, width), `ring ${s} width`);
    assert.equal(drawn[s].stroke, colour, `ring ${s}`);
  }
});

test('slider track picture: never past 3 x 10^7 pixels; then the plain strokes', () => {
  // A straight track of length n with radius 98: (n + 200) x 200 pixels.
  const line = (n) => [{ x: 0, y: 0 }, { x: n, y: 0 }];
  const atCap = CursorView.trackPicture(line(149800), 98, '#fff', 'rgb(1,2,3)');
  assert.ok(atCap && atCap.w * atCap.h === 3e7, 'exactly at the cap is made');
  assert.equal(CursorView.trackPicture(line(149801), 98, '#fff', 'rgb(1,2,3)'), null, 'one column past it is not');
  // Drawn on a very large picture the track is stroked instead: border 0.98 and track 0.84 of 2r.
  const map = mapOf(['0,0,1000,2,0,L|512:384,1,640'], { cs: 2 });
  const c = canvas(8000, 6000);
  drawOn(c, map, skinWith([]), 600);
  assert.equal(c.ctx.ops.filter((o) => o.op === 'drawImage' && o.img instanceof globalThis.OffscreenCanvas).length, 0);
  const r = map.look.radius * 12.5;
  const widths = c.ctx.ops.filter((o) => o.op === 'stroke' && o.width > r).map((o) => o.width / (2 * r));
  assert.deepEqual(widths.map((w) => Math.round(w * 100) / 100), [0.98, 0.84]);
});

test('slider: reverse arrows by skin version, a missed turn fades without swelling, the follow circle bumps on ticks', async () => {
  const map = mapOf(['100,100,1000,2,0,L|300:100,2,200']);
  const o = map.parsed.objects[0];
  const pass = (o.end - o.t) / 2;
  const r = map.look.radius * K, sc = r / 64;
  const old = skinWith(['reversearrow'], { ini: '[General]\nName: old\n' });
  const young = skinWith(['reversearrow'], { ini: '[General]\nVersion: 2.5\n' });
  assert.equal(await CursorView.skinVersion.ready(old), 1, 'a skin naming no version is version 1');
  assert.equal(await CursorView.skinVersion.ready(young), 2.5);
  const arrow = (skin, time, judgement = null) => {
    const ctx = callsContext();
    CursorView.drawSkinned(ctx, o, time, skin, X, Y, r, K, 1200, AL, true, map.parsed, judgement, skin.settings, null, map.look);
    return images(ctx, 'reversearrow')[0];
  };
  const back = Math.PI; // at the end, pointing back along a track drawn to the right
  const shown = o.t - 1200 + 400;
  // 75 ms into a beat: f = 0.25.
  const beat = shown + 300 + 75;
  const a1 = arrow(old, beat), a2 = arrow(young, beat);
  assert.ok(near(a1.size[0], 64 * sc * (1.3 - 0.3 * 0.25)), 'version 1: a linear beat');
  assert.ok(near(Math.abs(turnOf(a1)), Math.abs(back + (5.625 - 11.25 * 0.25) * Math.PI / 180 - 2 * Math.PI), 1e-9) ||
    near(turnOf(a1), back + (5.625 - 11.25 * 0.25) * Math.PI / 180 - 2 * Math.PI, 1e-9), 'and a swing');
  assert.ok(near(a2.size[0], 64 * sc * (1.3 - 0.3 * (1 - 0.75 * 0.75))), 'newer: an eased beat');
  assert.ok(near(Math.abs(turnOf(a2)), back, 1e-9), 'and no swing');
  const turn = o.t + pass;
  const after = turn + 100;
  const d = 1 - Math.pow(1 - 100 / Math.min(300, pass), 2);
  assert.ok(near(arrow(young, after).size[0], 64 * sc * (1 + 0.4 * d)), 'a followed turn swells');
  assert.ok(near(arrow(young, after, { missed: [Math.round(turn)] }).size[0], 64 * sc), 'a missed one does not');
  // The follow circle at full size bumps to 2.2 and back over 200 ms after each tick and each pass.
  const follow = skinWith(['sliderfollowcircle', 'sliderb']);
  const circleAt = (time) => {
    const ctx = callsContext();
    CursorView.drawSkinned(ctx, o, time, follow, X, Y, r, K, 1200, AL, true, map.parsed, null, follow.settings, null, map.look);
    return images(ctx, 'sliderfollowcircle')[0].size[0] / (64 * sc);
  };
  const f = CursorView.ticksOf(map.parsed, o)[0];
  const tick1 = o.t + f * pass, tick2 = turn + (1 - f) * pass;
  assert.ok(tick1 + 200 < turn && turn + 200 < tick2, 'the moments lie apart');
  assert.ok(near(circleAt(tick1 + 100), (2.2 - 0.2 * 0.5) / 2), 'after a tick');
  assert.ok(near(circleAt(tick1 + 205), 1), 'then back to full size');
  assert.ok(near(circleAt(turn + 50), (2.2 - 0.2 * 0.25) / 2), 'after the new pass began');
  assert.ok(near(circleAt(tick2 + 20), (2.2 - 0.2 * 0.1) / 2), 'after a tick of the second pass');
});

test('slider ticks: a blank sliderscorepoint hides them, none in the skin draws osu!lazer\'s rings', () => {
  const map = mapOf(['100,100,1000,2,0,L|400:100,1,300'], { tickRate: 2 });
  const o = map.parsed.objects[0];
  const r = map.look.radius * K;
  const ticks = (skin) => {
    const ctx = callsContext();
    CursorView.drawSkinned(ctx, o, o.t + 10, skin, X, Y, r, K, 1200, AL, false, map.parsed, null, skin.settings, null, map.look);
    return { pics: images(ctx, 'sliderscorepoint').length, rings: ctx.arcs((op) => op.op === 'stroke' && op.stroke === '#fff').length };
  };
  assert.ok(CursorView.ticksOf(map.parsed, o).length > 0);
  const cases = [
    ['the skin\'s picture', skinWith(['sliderscorepoint']), (n) => n.pics > 0 && n.rings === 0],
    ['blank', skinWith([], { blank: ['sliderscorepoint'] }), (n) => n.pics === 0 && n.rings === 0],
    ['missing', skinWith([]), (n) => n.pics === 0 && n.rings > 0],
  ];
  for (const [name, skin, ok] of cases) assert.ok(ok(ticks(skin)), name);
});

test('spinners: the plain ring, the old style with its metre, the new style, and their texts', () => {
  const o = { kind: 'spinner', t: 1000, end: 4000, x: 256, y: 192, i: 0, n: 1, ci: 0 };
  const spin = { rot: 1, rpm: 312.7, prog: 0.55, first: 1500, done: 2500, bonus: 0, bonusAt: null, bonusMax: false };
  const SS = 0.625 * K;
  const draw = (skin, time, s = spin) => {
    const ctx = callsContext();
    CursorView.drawSkinned(ctx, o, time, skin, X, Y, 40, K, 1200, AL, true, null, null, skin.settings, s, null);
    return ctx;
  };
  const mid = [X({ x: 256 }), Y({ y: 192 })];
  // None of background, top or circle: a white ring shrinking with the time left.
  const plain = draw(skinWith(['spinner-metre']), 2500).arcs((op) => op.op === 'stroke' && op.stroke === '#fff');
  assert.equal(plain.length, 1);
  assert.ok(near(plain[0].r, 150 * K * 0.5) && near(plain[0].x, mid[0]) && near(plain[0].y, mid[1]));
  // Old style: the background tinted grey, the circle turned, the metre filled in tenths from below.
  const metre = picOf('spinner-metre', 1024, 768, 2);
  const old = draw(skinWith(['spinner-background', 'spinner-circle', metre, 'spinner-top']), 2500);
  assert.equal(images(old, 'spinner-background')[0].img.tint, 'rgb(100,100,100)', 'the background tinted grey');
  assert.ok(near(turnOf(images(old, 'spinner-circle')[0]), 1));
  assert.equal(images(old, 'spinner-top').length, 0, 'a skin with a background is old style');
  const m = images(old, 'spinner-metre')[0];
  const from = 692 - 5 / 10 * 692;
  assert.deepEqual(m.src, [0, from * 2, 1024 * 2, (768 - from) * 2]);
  assert.ok(near(m.at[0], X({ x: -64 })) && near(m.at[1], Y({ y: -27 + from * 0.625 })));
  assert.deepEqual(m.size, [1024 * SS, (768 - from) * SS]);
  assert.equal(images(draw(skinWith(['spinner-background', metre]), 2500, { ...spin, prog: 0.09 }), 'spinner-metre').length, 0, 'no bar below a tenth');
  // New style: growing from 0.8, the bottom a third as far, the top half as far beside middle2.
  const names = ['spinner-top', 'spinner-bottom', 'spinner-middle2', 'spinner-glow', 'spinner-approachcircle', 'spinner-spin', 'spinner-clear'];
  const fresh = draw(skinWith(names), 2600);
  const s = SS * (0.8 + 0.2 * (1 - 0.45 * 0.45));
  const top = images(fresh, 'spinner-top')[0];
  assert.ok(near(top.size[0], 64 * s) && near(turnOf(top), 0.5));
  assert.ok(near(turnOf(images(fresh, 'spinner-bottom')[0]), 0.5 / 3), 'the bottom a third as far as the top');
  assert.ok(near(turnOf(images(fresh, 'spinner-middle2')[0]), 1));
  const glow = fresh.ops.find((op) => op.op === 'drawImage' && op.img.tint === 'rgb(3,151,255)');
  assert.ok(glow && glow.comp === 'lighter' && near(glow.alpha, 0.55));
  const through = 1600 / 3000;
  assert.ok(near(images(fresh, 'spinner-approachcircle')[0].size[0], 64 * SS * (1.86 - 1.76 * through)));
  // spinner-clear 100 ms after it was spun enough, at (256, 88).
  const clear = images(fresh, 'spinner-clear')[0];
  assert.ok(near(clear.size[0], 64 * SS * (2 - 1.2 * (1 - Math.pow(1 - 100 / 240, 2)))));
  assert.deepEqual(centreOf(clear).map((v) => Math.round(v * 1e6) / 1e6), [X({ x: 256 }), Y({ y: 88 })].map((v) => Math.round(v * 1e6) / 1e6));
  assert.equal(images(fresh, 'spinner-spin').length, 0, 'spin! is gone 300 ms after the first whole turn');
  const early = draw(skinWith(names), 1600);
  assert.equal(images(early, 'spinner-spin').length, 1);
  assert.equal(images(early, 'spinner-clear').length, 0, 'not spun enough yet');
  assert.equal(images(draw(skinWith(names, { isDefault: true }), 2600), 'spinner-approachcircle').length, 0,
    'not on the app\'s own new-style spinner');
  assert.equal(images(draw(skinWith(['spinner-background', 'spinner-approachcircle'], { isDefault: true }), 2600), 'spinner-approachcircle').length, 1);
  // Spins a minute: the whole number right-aligned at (336, 442) once slid up.
  const rpm = fresh.ops.find((op) => op.op === 'fillText' && op.text === '312');
  assert.ok(rpm && rpm.align === 'right' && near(rpm.at[0], X({ x: 336 })));
});

test('spinner bonus: osu!stable 1000 a spin shrinking as it fades, osu!lazer\'s last allowed one growing', () => {
  const o = { kind: 'spinner', t: 1000, end: 4000, x: 256, y: 192, i: 0 };
  const font = {};
  for (let d = 0; d < 10; d++) font[d] = picOf('score-' + d, 20, 30);
  const skin = skinWith(['spinner-top'], { score: font });
  const SS = 0.625 * K;
  const figures = (spin, time) => {
    const ctx = callsContext();
    CursorView.drawSkinned(ctx, o, time, skin, X, Y, 40, K, 1200, AL, true, null, null, skin.settings, spin, null);
    return ctx.ops.filter((op) => op.op === 'drawImage' && /^score-/.test(op.img.name) && near(centreOf(op)[1], Y({ y: 272 })));
  };
  const base = { rot: 0, rpm: 0, prog: 1, first: 1100, done: 2000, bonusAt: 3000 };
  const stable = figures({ ...base, bonus: 2000, bonusMax: false, lazer: false }, 3400);
  assert.deepEqual(stable.map((op) => op.img.name), ['score-2', 'score-0', 'score-0', 'score-0']);
  assert.ok(near(stable[0].size[1], 30 * SS * (2 - 0.72 * (1 - 0.25))) && near(stable[0].alpha, 0.5));
  const last = figures({ ...base, bonus: 500, bonusMax: true, lazer: true }, 3250);
  assert.ok(near(last[0].size[1], 30 * (1.4 + 0.4 * 0.25) * K) && near(last[0].alpha, 0.5));
  assert.equal(figures({ ...base, bonus: 500, bonusMax: true, lazer: true }, 3600).length, 0, 'faded out in 500 ms');
});

// One player whose replay judged a 300 (or the given) on the map's first object at 1000.
function judgedViewer(j) {
  return viewerWith({ frames: [{ at: 0, mt: 0, h: [0, 0, 0, 0] }, { at: 1000, mt: 1000, h: [1, 0, 0, 0], j: [j] }] });
}
const judgeMap = () => {
  const m = mapOf(['100,100,1000,1,0', '300,100,1500,5,0']);
  m.judged = { judgements: [] };
  return m;
};

test('judgements: hit lighting under the notes in the object\'s colour, kept with j300 off; geki and katu pictures', () => {
  const map = judgeMap();
  const sc = map.look.radius * K / 64;
  const skin = skinWith(['lighting', 'hit300', 'hit100', 'hit100k']);
  const run = (j, layer, show = {}, at = 1300) => {
    const ctx = callsContext();
    CursorView.drawJudgements(ctx, judgedViewer(j), 1, at, map, skin, L, {}, layer, { ...CursorView.SHOW, ...show }, null);
    return ctx;
  };
  const j300 = { kind: 300, x: 100, y: 100, i: 0 };
  const light = run(j300, 0).ops.filter((op) => op.op === 'drawImage');
  assert.equal(light.length, 1);
  assert.equal(light[0].img.name, 'lighting');
  assert.equal(light[0].img.tint, 'rgb(255,0,0)', 'the first combo colour');
  assert.equal(light[0].comp, 'lighter');
  assert.ok(near(light[0].size[0], 64 * sc * (0.8 + 0.4 * (1 - Math.pow(1 - 300 / 600, 2)))));
  assert.equal(light[0].alpha, 1);
  assert.equal(run(j300, 0, { j300: false }).ops.filter((op) => op.op === 'drawImage').length, 1, 'the lighting stays with j300 off');
  assert.equal(run(j300, 0, { light: false }).ops.filter((op) => op.op === 'drawImage').length, 0);
  assert.equal(images(run(j300, 1, { j300: false }), 'hit300').length, 0);
  assert.equal(images(run(j300, 1), 'hit300').length, 1);
  const alphaAt = (at) => run(j300, 0, {}, at).ops[0].alpha;
  assert.ok(near(alphaAt(1100), 0.5) && near(alphaAt(1900), 0.5), 'in over 200 ms, out over 1000 ms after 400');
  // A 100 ending an osu!stable combo with a katu; a skin without hit100k falls back to hit100.
  assert.equal(images(run({ kind: 100, x: 100, y: 100, i: 0, g: 'k' }, 1), 'hit100k').length, 1);
  const plain = skinWith(['hit100']);
  const ctx = callsContext();
  CursorView.drawJudgements(ctx, judgedViewer({ kind: 100, x: 100, y: 100, i: 0, g: 'k' }), 1, 1300, map, plain, L, {}, 1, CursorView.SHOW, null);
  assert.equal(images(ctx, 'hit100').length, 1);
});

test('judgements: new-style sparks are the same every frame, from the judgement\'s own random numbers', () => {
  const map = judgeMap();
  const skin = skinWith(['particle300', 'hit300']);
  const sparksAt = (j, at, layer = 0, view = map) => {
    const ctx = callsContext();
    CursorView.drawJudgements(ctx, judgedViewer(j), 1, at, view, skin, L, {}, layer, CursorView.SHOW, null);
    return images(ctx, 'particle300');
  };
  const j = { kind: 300, x: 100, y: 100, i: 0 };
  const centre = [X({ x: 100 }), Y({ y: 100 })];
  const dirs = (ops) => ops.map((op) => { const [x, y] = centreOf(op); return Math.atan2(y - centre[1], x - centre[0]); });
  const a = sparksAt(j, 1200), b = sparksAt(j, 1200);
  assert.equal(a.length, 150);
  assert.deepEqual(a.map(centreOf), b.map(centreOf), 'the same frame twice');
  assert.ok(a.every((op) => op.comp === 'lighter'));
  const later = sparksAt(j, 1400);
  assert.deepEqual(dirs(later).map((d) => d.toFixed(9)), dirs(a).slice(0, later.length).map((d) => d.toFixed(9)), 'each keeps its direction');
  const far = (ops) => ops.map((op) => Math.hypot(centreOf(op)[0] - centre[0], centreOf(op)[1] - centre[1]));
  assert.ok(far(later).every((d, i) => d >= far(a)[i] - 1e-9), 'and goes further out');
  assert.ok(far(a).every((d) => d <= 70 * map.look.radius * K / 64 + 1e-9), 'never past 70 x sc');
  const other = sparksAt({ ...j, kind: 300, i: 1, x: 300 }, 1200);
  assert.notDeepEqual(dirs(other).map((d) => d.toFixed(6)), dirs(a).map((d) => d.toFixed(6)), 'another judgement has its own sparks');
  assert.equal(sparksAt(j, 1200, 1).length, 0, 'with the map the sparks are under the notes');
  assert.equal(sparksAt(j, 1200, 1, null).length, 150, 'without it, over everything');
  // The picture itself comes in layer 1, with a bright copy added as light for its first 340 ms.
  const ctx = callsContext();
  CursorView.drawJudgements(ctx, judgedViewer(j), 1, 1030, map, skin, L, {}, 1, CursorView.SHOW, null);
  const hit = images(ctx, 'hit300');
  assert.equal(hit.length, 2);
  assert.ok(near(hit[1].alpha, 0.5 * (1 - Math.pow(1 - 46 / 56, 2))) && hit[1].comp === 'lighter');
});

test('judgements: a miss falls in skins newer than version 1 only', async () => {
  const map = judgeMap();
  const sc = map.look.radius * K / 64;
  const missY = async (ini) => {
    const skin = skinWith(['hit0'], { ini });
    await CursorView.skinVersion.ready(skin);
    const ctx = callsContext();
    CursorView.drawJudgements(ctx, judgedViewer({ kind: 0, x: 100, y: 100, i: 0 }), 1, 1550, map, skin, L, {}, 1, CursorView.SHOW, null);
    return centreOf(images(ctx, 'hit0')[0])[1] - Y({ y: 100 });
  };
  const fall = (-5 + 80 * Math.pow(550 / 1100, 2)) * sc;
  const cases = [['', 0], ['[General]\nVersion: 1.0\n', 0], ['[General]\nVersion: 2.0\n', fall], ['[General]\nVersion: latest\n', fall]];
  for (const [ini, want] of cases) assert.ok(near(await missY(ini), want, 1e-6), JSON.stringify(ini));
});

test('slider points: old skins only, osu!stable\'s and osu!lazer\'s moments, none for what the replay missed', async () => {
  const map = mapOf(['100,100,1000,2,0,L|400:100,2,300'], { tickRate: 1 });
  const o = map.parsed.objects[0];
  const pass = (o.end - o.t) / 2;
  const ticks = CursorView.ticksOf(map.parsed, o);
  assert.ok(ticks.length > 0);
  const tick = o.t + ticks[0] * pass, turn = o.t + pass;
  const sc = map.look.radius * K / 64;
  const old = skinWith(['sliderpoint10', 'sliderpoint30']);
  const young = skinWith(['sliderpoint10', 'sliderpoint30'], { ini: '[General]\nVersion: 2\n' });
  await CursorView.skinVersion.ready(old);
  await CursorView.skinVersion.ready(young);
  const ballAt = (t) => OsuMap.place(o, OsuMap.ballAt(o, (t - o.t) / (o.end - o.t)), map.look);
  const pointAt = (skin, moment, client, judged = null, age = 150) => {
    const ctx = callsContext();
    map.judged = judged;
    CursorView.sliderPoints(ctx, map, moment + age, skin, L, { client });
    const b = ballAt(moment);
    return ctx.ops.filter((op) => op.op === 'drawImage').filter((op) => {
      const [x, y] = centreOf(op);
      return near(x, X(b), 1e-6) && near(y, Y(b) - 10 * sc * (1 - Math.pow(1 - age / 300, 2)), 1e-6);
    }).map((op) => op.img.name);
  };
  const cases = [
    // [moment, client, judged, pictures]
    [o.t, 'stable', null, ['sliderpoint30']],
    [tick, 'stable', null, ['sliderpoint10']],
    [turn, 'stable', null, ['sliderpoint30']],
    [o.t, 'stable', { judgements: [{ i: 0, err: null, missed: [] }] }, []],
    [tick, 'stable', { judgements: [{ i: 0, err: 3, missed: [Math.round(tick)] }] }, []],
    [tick, 'lazer', null, ['sliderpoint30']],
    [turn, 'lazer', { judgements: [{ i: 0, err: 3, missed: [Math.round(turn)] }] }, []],
    [o.end, 'lazer', null, ['sliderpoint10']],
    [o.end, 'lazer', { judgements: [{ i: 0, err: 3, missed: [], tail: 0 }] }, []],
    [o.t, 'lazer', null, []],
  ];
  for (const [moment, client, judged, want] of cases) {
    assert.deepEqual(pointAt(old, moment, client, judged), want, `${client} at ${moment - o.t} ${JSON.stringify(judged)}`);
  }
  assert.deepEqual(pointAt(young, tick, 'stable'), [], 'a skin of version 2 has none');
  // Each for 360 ms, fading over its last 60.
  const ctx = callsContext();
  map.judged = null;
  CursorView.sliderPoints(ctx, map, o.end + 330, old, L, { client: 'lazer' });
  const endPoint = ctx.ops.filter((op) => op.op === 'drawImage' && op.img.name === 'sliderpoint10');
  assert.equal(endPoint.length, 1);
  assert.ok(near(endPoint[0].alpha, 0.5));
});

test('skin health bar: the strip cut at the health, grey and red in the new style, the old style\'s ki by level, a bulge on each rise', () => {
  const bar = ['scorebar-bg', picOf('scorebar-colour', 600, 20)];
  const hud = (skin, hp, frames = null, at = 1000) => {
    const v = viewerWith({ frames: frames || [{ at: 0, mt: 0, sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], hp }] });
    const ctx = callsContext();
    CursorView.drawPlayerHud(ctx, v, 1, at, {}, 1920, 1080, K, { sk: skin, show: { ...CursorView.SHOW, score: false, hits: false, combo: false, mods: false } });
    return ctx;
  };
  const s = K * 0.8;
  const newStyle = skinWith([...bar, 'scorebar-marker']);
  const cases = [
    // [hp, strip tint, marker composition]
    [80, null, 'lighter'],
    [40, 'rgb(170,170,170)', 'source-over'],
    [10, 'rgb(128,0,0)', 'source-over'],
  ];
  for (const [hp, tint, comp] of cases) {
    const ctx = hud(newStyle, hp);
    const strip = ctx.ops.find((op) => op.op === 'drawImage' && op.img.name === 'scorebar-colour');
    assert.equal(strip.img.tint, tint || undefined, `${hp}: tint`);
    const v = Math.floor(hp / 2) / 50;
    assert.deepEqual(strip.src.map((n) => Math.round(n * 1e6) / 1e6), [0, 0, 600 * v, 20].map((n) => Math.round(n * 1e6) / 1e6));
    assert.ok(near(strip.at[0], 7.5 * 1.6 * s) && near(strip.at[1], 7.8 * 1.6 * s), 'new style strip origin');
    const marker = ctx.ops.find((op) => op.op === 'drawImage' && op.img.name === 'scorebar-marker');
    assert.equal(marker.comp, comp, `${hp}: marker`);
    assert.ok(near(centreOf(marker)[0], 7.5 * 1.6 * s + 600 * s * v), 'the marker at the strip\'s end');
    assert.equal(ctx.ops.filter((op) => op.op === 'fillRect').length, 0, 'no plain bar');
  }
  const oldStyle = skinWith([...bar, 'scorebar-ki', 'scorebar-kidanger', 'scorebar-kidanger2']);
  for (const [hp, ki] of [[80, 'scorebar-ki'], [40, 'scorebar-kidanger'], [10, 'scorebar-kidanger2']]) {
    const ctx = hud(oldStyle, hp);
    const strip = images(ctx, 'scorebar-colour')[0];
    assert.ok(near(strip.at[0], 3 * 1.6 * s) && near(strip.at[1], 10 * 1.6 * s), 'old style strip origin');
    assert.deepEqual(ctx.ops.filter((op) => op.op === 'drawImage' && /kidanger|ki$/.test(op.img.name)).map((op) => op.img.name), [ki], `${hp}`);
  }
  assert.ok(hud(skinWith(['scorebar-bg']), 50).ops.some((op) => op.op === 'fillRect'), 'without the strip: the plain bar');
  // The marker bulges to 1.2x and back over 150 ms each time the health rises.
  const rising = [{ at: 0, mt: 0, h: [0, 0, 0, 0], hp: 50 }, { at: 1000, mt: 1000, h: [0, 0, 0, 0], hp: 51 }];
  const v = viewerWith({ frames: rising });
  const markerAt = (at) => {
    const ctx = callsContext();
    CursorView.drawPlayerHud(ctx, v, 1, at, {}, 1920, 1080, K, { sk: newStyle, show: { ...CursorView.SHOW, score: false, hits: false, combo: false, mods: false } });
    return images(ctx, 'scorebar-marker')[0].size[0] / (64 * s);
  };
  assert.ok(near(markerAt(900), 1));
  assert.ok(near(markerAt(1075), 1.2 - 0.2 * (1 - 0.25)));
  assert.ok(near(markerAt(1200), 1));
});

test('real skins: the version their skin.ini gives decides slider points and falling misses', async () => {
  const argon = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-argon-20250809.osk')));
  const classic = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-classic-20220723.osk')));
  assert.equal(await CursorView.skinVersion.ready(argon), 2.7);
  assert.equal(await CursorView.skinVersion.ready(classic), 1, 'the classic skin names no version');
  // The same pictures on each: only the old skin shows slider points.
  const points = { sliderpoint10: picOf('sliderpoint10'), sliderpoint30: picOf('sliderpoint30') };
  const map = mapOf(['100,100,1000,2,0,L|400:100,1,300']);
  for (const [skin, want] of [[argon, 0], [classic, 1]]) {
    const withPoints = Object.assign(Object.create(skin), { el: (n) => points[n] || skin.el(n) });
    await CursorView.skinVersion.ready(withPoints);
    const ctx = callsContext();
    CursorView.sliderPoints(ctx, map, 1100, withPoints, L, { client: 'stable' });
    assert.equal(images(ctx, 'sliderpoint30').length, want, skin.name);
  }
});

test('judgements without places: over the cursor as it was at the hit, kept there while the cursor moves on', () => {
  const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
  const tr = new CursorView.Track();
  const samples = [];
  for (let t = 0; t <= 3000; t += 50) samples.push({ t, x: t / 10, y: 200, k: 0 });
  tr.push(samples);
  v.tracks.set(1, tr);
  const st = new CursorView.StatTrack();
  st.push({ at: 0, h: [0, 0, 0, 0] });
  st.push({ at: 1000, h: [0, 1, 0, 0] });
  v.stats.set(1, st);
  const textAt = (t) => {
    const ctx = callsContext();
    CursorView.drawJudgements(ctx, v, 1, t, null, null, L, {}, 1, CursorView.SHOW, tr.at(t));
    return ctx.ops.find((op) => op.op === 'fillText' && op.text === '100').at;
  };
  const want = [X({ x: 100 }), Y({ y: 170 })];
  assert.deepEqual(textAt(1100), want);
  assert.deepEqual(textAt(1400), want, 'the cursor moved on; the judgement stays');
});

test('a picture another page added to the skin\'s files is decoded once when first asked, a blank one hides its part', async () => {
  const map = mapOf(['100,100,1000,2,0,L|400:100,1,300'], { tickRate: 2 });
  const o = map.parsed.objects[0];
  const r = map.look.radius * K;
  const tickPictures = (skin) => {
    const ctx = callsContext();
    CursorView.drawSkinned(ctx, o, o.t + 10, skin, X, Y, r, K, 1200, AL, false, map.parsed, null, skin.settings, null, map.look);
    const pics = ctx.ops.filter((op) => op.op === 'drawImage' && !(op.img instanceof globalThis.OffscreenCanvas));
    return { pics: pics.map((op) => op.size[0]), rings: ctx.arcs((op) => op.op === 'stroke' && op.stroke === '#fff').length };
  };
  const added = skinWith([]);
  added.files['sliderscorepoint@2x.png'] = png(40, 40);
  const first = tickPictures(added);
  assert.ok(first.pics.length === 0 && first.rings > 0, 'osu!lazer\'s rings until it is decoded');
  await new Promise((res) => setTimeout(res, 20));
  const then = tickPictures(added);
  assert.ok(then.pics.length > 0 && then.rings === 0, 'then the skin\'s picture');
  assert.ok(then.pics.every((w) => w < 40 * (r / 64)), 'the @2x file counts half its pixels');
  const blank = skinWith([]);
  blank.files['sliderscorepoint.png'] = png(1, 1);
  tickPictures(blank);
  await new Promise((res) => setTimeout(res, 20));
  assert.deepEqual(tickPictures(blank).pics, [], 'a 1 x 1 picture is no picture');
});

test('a layout\'s health part with the skin\'s health bar pictures draws that bar at the part\'s place', async () => {
  const skin = skinWith(['scorebar-bg', picOf('scorebar-colour', 600, 20), 'scorebar-marker']);
  skin.files['mainhudcomponents.json'] = JSON.stringify([{ Type: 'osu.Game.Skinning.LegacyHealthDisplay, osu.Game', Anchor: 9, Origin: 9,
    Position: { X: 20, Y: 30 }, Scale: { X: 2, Y: 2 } }]);
  await CursorView.layoutOf.ready(skin);
  const ctx = callsContext();
  const c = { width: 1024, height: 768, getContext: () => ctx };
  const v = viewerWith({ frames: [{ at: 0, mt: 0, sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], hp: 100 }] });
  CursorView.draw(c, v, { at: 1000, skin, map: null, show: { keys: false }, metas: { 1: {} } });
  const bg = images(ctx, 'scorebar-bg');
  assert.equal(bg.length, 1, 'drawn once: the game screen leaves the health to the layout');
  // U = 1 at 1024 x 768; the top left at the anchor plus the position, the bar at scale 2.
  assert.deepEqual(bg[0].at, [20, 30]);
  assert.deepEqual(bg[0].size, [128, 128]);
  const strip = images(ctx, 'scorebar-colour')[0];
  assert.ok(near(strip.at[0], 20 + 7.5 * 1.6 * 2) && near(strip.size[0], 600 * 2));
});

test('the game screen\'s unstable rate is its own part: shown with the hit counts off, hidden with ur off', () => {
  const texts = (show) => {
    const v = viewerWith({ frames: [{ at: 0, mt: 0, sc: 0, a: 100, c: 0, h: [3, 0, 0, 0], ur: 87.25 }] });
    const ctx = callsContext();
    CursorView.drawPlayerHud(ctx, v, 1, 1000, {}, 1920, 1080, K, { show: { ...CursorView.SHOW, ...show } });
    return ctx.texts();
  };
  assert.ok(texts({}).includes('87.3 UR'));
  assert.ok(texts({ hits: false }).includes('87.3 UR'));
  assert.ok(!texts({ hits: false }).includes('3'));
  assert.ok(!texts({ ur: false }).includes('87.3 UR'));
});

test('mod chips: nothing while the skin\'s mod pictures are read, then the pictures 30k high', async () => {
  const skin = skinWith([]);
  skin.files['selection-mod-hidden.png'] = png(68, 66);
  const hud = () => {
    const v = viewerWith({ frames: [{ at: 0, mt: 0, sc: 5, a: 100, c: 0, h: [0, 0, 0, 0] }] });
    const ctx = callsContext();
    CursorView.drawPlayerHud(ctx, v, 1, 1000, { mods: 'HD' }, 1920, 1080, K, { sk: skin, show: { ...CursorView.SHOW, hits: false, combo: false } });
    return ctx;
  };
  const first = hud();
  assert.ok(!first.texts().includes('HD') && first.ops.every((o) => o.op !== 'drawImage'), 'neither chip nor picture');
  await new Promise((res) => setTimeout(res, 20));
  const then = hud();
  const pic = then.ops.find((o) => o.op === 'drawImage');
  assert.ok(pic && near(pic.size[1], 30 * K) && near(pic.size[0], 68 * 30 * K / 66));
  assert.ok(!then.texts().includes('HD'));
});
