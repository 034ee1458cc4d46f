// The replay picture in node on a recording context: where things land, what is visible when,
// Flashlight, the cursor, follow points, the game screen's numbers and the small exported helpers.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OsuMap, CursorView } = require('../engine/load.js');
const { mapText } = require('../engine/play-builder.js');
const { RecordingContext } = require('../readers/recording-context.js');
const { canvas, viewerWith } = require('./scene.js');

const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;

function mapOf(rows, opts = {}, mods = '') {
  const parsed = OsuMap.parse(mapText({ rows, ...opts }));
  return { parsed, look: OsuMap.look(parsed, mods), time: (t) => t, judged: null, sb: null };
}

function drawAt(at, { rows = ['256,192,5000,1,0'], mods = '', size = [1920, 1080], show = {}, map = null, viewer = null, metas = null, ar = 5 } = {}) {
  const c = canvas(size[0], size[1]);
  const m = map || mapOf(rows, { ar }, mods);
  const v = viewer || viewerWith();
  CursorView.draw(c, v, { at, map: m, skin: null, show: { keys: false, ...show }, metas: metas || { 1: { mods } } });
  return c.ctx;
}

// The head rings: white strokes 2.5k wide.
const heads = (ctx, k = 2.25) => ctx.arcs((op) => op.op === 'stroke' && op.stroke === '#fff' && near(op.width, 2.5 * k) && op.alpha > 0);

test('layout: the playfield in the game\'s own place, HardRock flipping, a cursor kept inside the picture', () => {
  const cases = [
    ['1920x1080 middle', { rows: ['256,192,5000,1,0'] }, [960, 558]],
    ['HardRock flips y', { rows: ['100,50,5000,1,0'], mods: 'HR' }, [384 + 100 * 2.25, 126 + 334 * 2.25]],
    ['no mods', { rows: ['100,50,5000,1,0'] }, [384 + 100 * 2.25, 126 + 50 * 2.25]],
    ['HR moves the middle note', { rows: ['256,100,5000,1,0'], mods: 'HR' }, [960, 126 + 284 * 2.25]],
  ];
  for (const [name, opts, [x, y]] of cases) {
    const h = heads(drawAt(4900, opts));
    assert.equal(h.length, 1, name);
    assert.ok(near(h[0].x, x) && near(h[0].y, y), `${name}: ${h[0].x},${h[0].y}`);
  }
  const ctx = drawAt(4900, { viewer: viewerWith({ x: -300, y: 200 }) });
  const cursor = ctx.arcs((op) => op.op === 'fill' && op.fill === CursorView.COLORS[0]);
  assert.equal(cursor.length, 1);
  assert.equal(cursor[0].x, 8, 'the left edge plus 8 px');
});

test('screen scaling "play": the playfield in the top-left quarter, the numbers at the picture\'s edges', () => {
  const v = viewerWith({ frames: [{ at: 0, mt: 0, sc: 1234, a: 99.5, c: 3, h: [1, 0, 0, 0], k: [0, 0, 0, 0] }] });
  const ctx = drawAt(4900, { viewer: v, show: { area: { mode: 'play', x: 0, y: 0, w: 0.5, h: 0.5 } } });
  const k = Math.min(960 / 640, 540 / 480);
  const h = heads(ctx, k);
  assert.equal(h.length, 1);
  assert.ok(near(h[0].x, (960 - 512 * k) / 2 + 256 * k) && near(h[0].y, (540 - 384 * k) / 2 + 8 * k + 192 * k));
  const score = ctx.ops.find((o) => o.op === 'fillText' && o.text === '00001234');
  assert.ok(score && near(score.at[0], 1920 - 10 * 2.25), 'the score stays at the right edge');
});

test('visibility: fading in, Hidden as played, the first object\'s approach circle only', () => {
  const P = 1200, fade = 0.6 * P;
  const circle = { kind: 'circle', t: 5000, end: 5000 };
  const slider = { kind: 'slider', t: 5000, end: 6000 };
  const cases = [
    [circle, 3800, false, { head: 0, ball: 0, approach: true }],
    [circle, 3800 + fade / 2, false, { head: 0.5, ball: 0.5, approach: true }],
    [circle, 5100, false, { head: 0.5, ball: 0.5, approach: true }],
    [slider, 5100, false, { head: 0, body: 1, ball: 1 }],
    [circle, 4280, true, { head: 1, approach: false }],
    [circle, 4640, true, { head: 0, approach: false }],
    [slider, 4280, true, { body: 1, ball: 1 }],
    [slider, 5500, true, { body: 1 - (5500 - 4280) / (6000 - 4280), ball: 1, head: 0 }],
  ];
  for (const [o, t, hidden, want] of cases) {
    const got = CursorView.alphas(o, t, P, fade, hidden, false);
    for (const key of Object.keys(want)) {
      if (typeof want[key] === 'number') assert.ok(near(got[key], want[key], 1e-9), `${o.kind} ${t} ${hidden} ${key}: ${got[key]}`);
      else assert.equal(got[key], want[key], `${o.kind} ${t} ${key}`);
    }
  }
  assert.equal(CursorView.alphas(circle, 4640, P, fade, true, true).approach, true, 'the map\'s first object keeps its approach circle');
  // Drawn: at 70 % of the approach nothing of the second note is left.
  const rows = ['100,100,2000,5,0', '256,192,5000,1,0'];
  const ctx = drawAt(3800 + 0.7 * P, { rows, mods: 'HD' });
  const second = ctx.arcs((op) => op.alpha > 0 && op.op === 'stroke').filter((a) => near(a.x, 960) && near(a.y, 558));
  assert.deepEqual(second, [], 'no head, no approach circle');
  const shown = drawAt(3800 + 0.7 * P, { rows, mods: 'HD', show: { hd: false } });
  assert.equal(shown.arcs((op) => op.alpha > 0 && op.op === 'stroke').filter((a) => near(a.x, 960) && near(a.y, 558)).length, 2,
    'Hidden as played off: head and approach circle');
});

test('snaking: growing over the first third of the approach, going away behind the ball on the last pass', () => {
  const P = 900;
  const three = { t: 1000, end: 4000, slides: 3 };
  const two = { t: 1000, end: 3000, slides: 2 };
  const cases = [
    [three, 100, [0, 0]], [three, 250, [0, 0.5]], [three, 400, [0, 1]],
    [three, 3500, [0.5, 1]], [two, 2500, [0, 0.5]], [two, 1500, [0, 1]],
  ];
  for (const [o, t, want] of cases) {
    const got = CursorView.snakeOf(o, t, P);
    assert.ok(near(got[0], want[0]) && near(got[1], want[1]), `${o.slides} passes at ${t}: ${got}`);
  }
});

test('slider ticks: the judge\'s spacing, none within 10 ms of the end, at most 100', () => {
  const cases = [
    // 1.4 x 100 px a beat of 500 ms, tick rate 1: a 420-px slider has ticks at 140 and 280.
    [{ mul: 1.4, tickRate: 1 }, '0,0,1000,2,0,L|420:0,1,420', [1 / 3, 2 / 3]],
    [{ mul: 1.4, tickRate: 2 }, '0,0,1000,2,0,L|140:0,1,140', [0.5]],
    [{ mul: 1.4, tickRate: 1 }, '0,0,1000,2,0,L|141:0,1,141', []],
  ];
  for (const [opts, row, want] of cases) {
    const parsed = OsuMap.parse(mapText({ rows: [row], ...opts }));
    const got = CursorView.ticksOf(parsed, parsed.objects[0]);
    assert.equal(got.length, want.length, row);
    got.forEach((f, q) => assert.ok(near(f, want[q], 1e-9), `${row} ${f}`));
  }
  const long = OsuMap.parse(mapText({ rows: ['0,0,1000,2,0,L|500:0,1,30000'], tickRate: 8 }));
  assert.equal(CursorView.ticksOf(long, long.objects[0]).length, 100);
});

test('follow points: one point between two notes 100 osu! px apart', () => {
  const rows = ['100,100,5000,5,0', '200,100,5400,1,0'];
  // Dashes of one alpha and size are filled together: each is a closed rounded rectangle.
  const dashes = (ctx) => ctx.ops.filter((o) => o.op === 'fill' && o.fill === '#fff')
    .reduce((n, o) => n + o.path.filter((s) => s.close).length, 0);
  assert.equal(dashes(drawAt(5100, { rows })), 1);
  assert.equal(dashes(drawAt(5100, { rows: ['100,100,5000,5,0', '300,100,5400,1,0'] })), 4,
    '200 px apart: at 48, 80, 112 and 144 (176 is not 32 short of the next)');
  // Long after they came in, the dashes of a line share alpha and size: still four.
  const still = drawAt(5100, { rows: ['100,100,5000,5,0', '300,100,5600,1,0'] });
  assert.equal(dashes(still), 4);
  assert.equal(still.ops.filter((o) => o.op === 'fill' && o.fill === '#fff').length, 1);
});

test('Flashlight: the radius by combo and in breaks, dark past 1.4R', () => {
  const cases = [[0, 125], [99, 125], [150, 101.5625], [200, 78.125]];
  for (const [combo, radius] of cases) {
    const v = viewerWith({ x: 256, y: 192, frames: [{ at: 0, mt: 0, c: combo, h: [0, 0, 0, 0], k: [0, 0, 0, 0] }] });
    const ctx = drawAt(5000, { rows: ['100,100,4000,5,0', '256,192,9000,1,0'], mods: 'FL', viewer: v });
    const light = ctx.ops.find((o) => o.op === 'fillRect' && o.fill && o.fill.kind === 'radial');
    assert.ok(light, 'combo ' + combo);
    const [x0, y0, , , , r1] = light.fill.at;
    assert.ok(near(x0, 960) && near(y0, 558));
    assert.ok(near(r1, 1.4 * radius * 2.25), `combo ${combo}: ${r1 / 1.4 / 2.25}`);
    const last = light.fill.stops[light.fill.stops.length - 1];
    assert.deepEqual(last, [1, 'rgba(0,0,0,1)'], 'dark at 1.4R');
    assert.deepEqual(light.fill.stops[1], [1 / 1.4, 'rgba(0,0,0,0)'], 'clear out to R');
  }
  // Before 2 s ahead of the first note, the light is 2.5 times as wide.
  const v = viewerWith({ x: 256, y: 192 });
  const ctx = drawAt(1000, { rows: ['256,192,5000,5,0'], mods: 'FL', viewer: v });
  const light = ctx.ops.find((o) => o.op === 'fillRect' && o.fill && o.fill.kind === 'radial');
  assert.ok(near(light.fill.at[5], 1.4 * 312.5 * 2.25));
  const plain = drawAt(5000, { rows: ['256,192,5000,5,0'], viewer: viewerWith() });
  assert.equal(plain.ops.some((o) => o.fill && o.fill.kind === 'radial'), false, 'no light without the mod');
});

test('the game screen: 7 digits for osu!lazer, 8 otherwise; hit counts; combo', () => {
  const frame = { at: 0, mt: 0, sc: 12345, a: 98.765, c: 42, h: [10, 2, 1, 3], k: [0, 0, 0, 0] };
  for (const [client, text] of [['lazer', '0012345'], ['stable', '00012345']]) {
    const ctx = drawAt(100, { viewer: viewerWith({ frames: [frame] }), metas: { 1: { client } } });
    const texts = ctx.texts();
    assert.ok(texts.includes(text), client + ': ' + texts.join('|'));
    assert.ok(texts.includes('98.77%'));
    assert.ok(texts.includes('42x'));
    for (const n of ['10', '2', '1', '3']) assert.ok(texts.includes(n));
  }
});

test('grades, speedrun texts, teams and screens', () => {
  const grades = [[[97, 3, 0, 0], '', 'S'], [[97, 3, 0, 0], 'HD', 'SH'], [[95, 4, 1, 0], '', 'S'], [[95, 3, 2, 0], '', 'A'],
    [[99, 0, 0, 1], '', 'A'], [[100, 0, 0, 0], 'FL', 'SSH'], [[75, 25, 0, 0], '', 'B'], [[65, 35, 0, 0], '', 'C'], [[50, 50, 0, 0], '', 'D']];
  for (const [h, mods, g] of grades) assert.equal(CursorView.gradeOf(h, mods), g, h.join(',') + mods);
  const names = [[{ k: 'target', t: 2000 }, '2kPP%'], [{ k: 'target', t: 1500 }, '1500PP%'], [{ k: 'timed', l: 60, v: 'nm' }, '60-min pp NoDT'],
    [{ k: 'timed', l: 30, v: 'rx' }, '30-min pp RX']];
  for (const [run, name] of names) assert.equal(CursorView.runName(run), name);
  assert.equal(CursorView.runKey({ k: 'timed', l: 60, v: 'nm' }), 'timed:60:osu:nm');
  assert.equal(CursorView.runKey({ k: 'target', t: 2000, m: 'taiko' }), 'target:2000:taiko');
  for (const [ms, text] of [[61234, '1:01.2'], [-5, '0:00.0'], [600000, '10:00.0']]) assert.equal(CursorView.runClock(ms), text);
  const board = CursorView.runBoard({ k: 'target', t: 1000, s: 'verified', n: 2, maps: [['<b>&"\'', 12.4]] }, null, {});
  assert.ok(board.includes('&lt;b&gt;&amp;&quot;&#39;'));
  assert.ok(!board.includes('<b>'));
  assert.ok(board.includes('✓ verified'));
  const two = CursorView.sides([{ id: 1, username: 'A', team: 1 }, { id: 2, username: 'B', team: 2 }, { id: 3, username: 'C' }], { 2: '#123456' }, 'pp');
  assert.deepEqual(two, { unit: 'pp', sides: [{ name: 'A & C', color: '#66ccff', ids: [1, 3] }, { name: 'B', color: '#123456', ids: [2] }] });
  assert.equal(CursorView.sides([{ id: 1, username: 'A', team: 1 }], {}, 'score'), null);
  for (const [scr, name] of [[0, 'Main menu'], [13, 'Song select'], [18, 'Results'], [22, 'Tournament'], [99, 'In the menus'], [undefined, 'In the menus']]) {
    assert.equal(CursorView.screenOf({ scr }), name);
  }
});

test('judgements\' random numbers come from their key: the same every frame', () => {
  const a = CursorView.seeded('1:5000:0:3'), b = CursorView.seeded('1:5000:0:3'), c = CursorView.seeded('1:5000:0:4');
  const xs = [a(), a(), a()];
  assert.deepEqual(xs, [b(), b(), b()]);
  assert.notDeepEqual(xs, [c(), c(), c()]);
  assert.ok(xs.every((x) => x >= 0 && x < 1));
  const pops = [[0, 0.6], [48, 0.85], [100, 1.1], [132, 1.0], [156, 0.975], [500, 1]];
  for (const [age, want] of pops) assert.ok(near(CursorView.popOf(age, 1), want, 1e-9), `${age}: ${CursorView.popOf(age, 1)}`);
});

test('spinners: needed spins, osu!lazer\'s bonus limit, osu!stable\'s bonus', () => {
  const tr = new CursorView.Track();
  const samples = [];
  // 3 s at 20 turns a second would be far too many: 0.5 turns per 100 ms frame of 25 ms steps.
  for (let t = 0; t <= 3000; t += 10) {
    const a = t * 2 * Math.PI / 150;
    samples.push({ t, x: 256 + 80 * Math.cos(a), y: 192 + 80 * Math.sin(a), k: 1 });
  }
  tr.push(samples);
  const spinner = { kind: 'spinner', t: 0, end: 3000 };
  const lazer = CursorView.spinOf(tr, spinner, 3000, 3000, 1, 5, true, false);
  assert.equal(lazer.prog, 1);
  assert.equal(lazer.bonus, 10 * 50, 'at most 10 bonus spins, 50 each');
  assert.equal(lazer.bonusMax, true);
  const stable = CursorView.spinOf(tr, spinner, 3000, 3000, 1, 5, false, false);
  assert.equal(stable.bonus, (20 - 9) * 1000, '20 spins, bonus from the tenth');
  assert.ok(stable.done !== null && stable.first !== null && stable.first < stable.done);
  const still = CursorView.spinOf(tr, spinner, 3000, 3000, 1, 5, false, false);
  assert.ok(still.rpm > 0);
  const none = CursorView.spinOf(new CursorView.Track(), spinner, 3000, 3000, 1, 5, true, false);
  assert.deepEqual([none.prog, none.bonus, none.first], [0, 0, null]);
});

test('fit and background: sizes only on change, a gradient once per (set, dim)', () => {
  const el = { width: 300, height: 150, style: {}, getBoundingClientRect: () => ({ width: 800, height: 450 }) };
  CursorView.fit(el);
  assert.deepEqual([el.width, el.height], [800, 450]);
  CursorView.fit(el, 300);
  assert.deepEqual([el.width, el.height], [533, 300]);
  const tiny = { width: 300, height: 150, getBoundingClientRect: () => ({ width: 10, height: 10 }) };
  CursorView.fit(tiny);
  assert.deepEqual([tiny.width, tiny.height], [300, 150]);
  const bg = { style: { background: '' } };
  const cases = [[123, 100, 'linear-gradient(#000, #000)'], [123, 80, 'rgba(0,0,0,0.8)'], [0, 80, ''], [1.5, 80, ''], [123, 'x', 'rgba(0,0,0,0)']];
  for (const [set, dim, has] of cases) {
    CursorView.background(bg, set, dim);
    if (has) assert.ok(bg.style.background.includes(has), `${set} ${dim}: ${bg.style.background}`);
    else assert.equal(bg.style.background, '');
  }
  CursorView.background(bg, 123, 80);
  assert.ok(bg.style.background.includes('/beatmaps/123/covers/fullsize.jpg'));
  assert.ok(bg.style.background.startsWith('linear-gradient('), 'a picture, never a plain colour');
  bg.style.background = 'touched';
  CursorView.background(bg, 123, 80);
  assert.equal(bg.style.background, 'touched', 'once per (set, dim)');
});

test('osu!lazer\'s fail: darkened, turned, then a red flash added as light', () => {
  const v = viewerWith();
  const c = canvas();
  CursorView.draw(c, v, { at: 6000, map: mapOf(['256,192,7000,1,0'], { ar: 5 }), skin: null, show: { keys: false },
    metas: { 1: { fail: { at: 5900, ms: 1000 } } } });
  const flash = c.ctx.ops.find((o) => o.op === 'fillRect' && o.comp === 'lighter');
  assert.ok(flash && /rgba\(255,0,0,0\.54/.test(flash.fill), String(flash && flash.fill));
  const head = heads(c.ctx)[0];
  assert.ok(head && !near(head.y, 558, 1), 'the notes fall');
});

test('split and paneAt: panes side by side, a bar on top, the pane under a point', () => {
  const make = () => ({ width: 0, height: 0, ctx: new RecordingContext(), getContext() { return this.ctx; } });
  global.OffscreenCanvas = function (w, h) { const c = make(); c.width = w; c.height = h; return c; };
  try {
    const v = viewerWith();
    const el = { width: 1280, height: 720, ctx: new RecordingContext(), getContext() { return this.ctx; },
      getBoundingClientRect: () => ({ width: 1280, height: 720 }) };
    const columns = [[{ id: 1, viewer: v }], [{ id: 2, viewer: v }, { id: 3, viewer: v }]];
    const opts = { names: { 1: 'Ann' }, bar: { clock: '1:00', rows: [{ name: 'Ann', main: '100' }] }, skin: null };
    CursorView.split(el, columns, opts);
    assert.equal(CursorView.paneAt(el, columns, 100, 10), null, 'the bar');
    assert.equal(CursorView.paneAt(el, columns, 100, 300).id, 1);
    assert.equal(CursorView.paneAt(el, columns, 900, 200).id, 2);
    assert.equal(CursorView.paneAt(el, columns, 900, 600).id, 3);
    const texts = el.ctx.texts();
    assert.ok(texts.includes('Ann') && texts.includes('#2') && texts.includes('1:00'));
    const first = el.__panes.get('1');
    CursorView.split(el, columns, opts);
    assert.equal(el.__panes.get('1'), first, 'kept while its size stays');
    CursorView.split(el, columns, { skin: null });
    assert.notEqual(el.__panes.get('1'), first, 'remade when the bar goes and the pane grows');
  } finally { delete global.OffscreenCanvas; }
});

// A skin whose pictures record their name and tint; sizes in 1x pixels.
function fakeSkin(names, settings = {}) {
  const pics = {};
  for (const [name, w, h] of names) {
    pics[name] = { img: { name }, w, h, s: 2, tint: (c) => ({ name, tint: c }) };
  }
  return {
    settings: { combo: ['#ff0000', '#00ff00'], sliderBorder: '#ffffff', overlayAbove: true, ...settings },
    el: (n) => pics[n] || null,
    frames: (n, sep = '-') => (pics[n + sep + '0'] ? [pics[n + sep + '0']] : pics[n] ? [pics[n]] : []),
    digits: null, score: null, combo: null,
  };
}

test('in a skin: the head tinted with its combo colour at the skin\'s scale, the approach circle, the spinner\'s pictures', () => {
  const skin = fakeSkin([['hitcircle', 128, 128], ['hitcircleoverlay', 128, 128], ['approachcircle', 126, 126],
    ['spinner-top', 400, 400], ['spinner-bottom', 400, 400], ['spinner-middle', 120, 120]]);
  const c = canvas();
  const map = mapOf(['256,192,5000,1,0', '100,100,6000,5,0'], { ar: 5 });
  CursorView.draw(c, viewerWith(), { at: 4400, map, skin, show: { keys: false }, metas: { 1: {} } });
  const pictures = c.ctx.ops.filter((o) => o.op === 'drawImage');
  const r = (54.4 - 4.48 * 4) * 2.25, sc = r / 64;
  const head = pictures.find((o) => o.img.name === 'hitcircle');
  assert.equal(head.img.tint, '#ff0000', 'the first combo colour');
  assert.ok(near(head.size[0], 128 * sc) && near(head.at[0] + head.size[0] / 2, 960) && near(head.at[1] + head.size[1] / 2, 558));
  const approach = pictures.find((o) => o.img.name === 'approachcircle');
  const progress = (4400 - 3800) / 1200;
  assert.ok(near(approach.size[0], 126 * sc * (1 + 3 * (1 - progress))));
  const over = pictures.find((o) => o.img.name === 'hitcircleoverlay');
  assert.equal(over.img.tint, undefined, 'the overlay untinted');
  // A new-style spinner draws its pictures at 0.625 of their size around the field's middle.
  const spin = canvas();
  CursorView.draw(spin, viewerWith(), { at: 5500, map: mapOf(['256,192,5000,12,0,7000'], { ar: 5 }), skin, show: { keys: false }, metas: { 1: {} } });
  const top = spin.ctx.ops.find((o) => o.op === 'drawImage' && o.img.name === 'spinner-top');
  assert.ok(top, 'spinner-top drawn');
  assert.ok(near(top.size[0], 400 * 0.625 * 2.25 * 0.8), 'grows from 0.8 as it fills');
  const plain = canvas();
  CursorView.draw(plain, viewerWith(), { at: 5500, map: mapOf(['256,192,5000,12,0,7000'], { ar: 5 }), skin: fakeSkin([]), show: { keys: false }, metas: { 1: {} } });
  assert.equal(plain.ctx.ops.filter((o) => o.op === 'drawImage').length, 0);
  assert.ok(plain.ctx.arcs((o) => o.op === 'stroke' && o.stroke === '#fff').some((a) => near(a.x, 960) && near(a.y, 558)), 'a skin without spinner pictures: the ring');
});

test('the results card: the file\'s own final numbers with en-US separators, the grade, texts through I18N.t', () => {
  const v = viewerWith({ k: 2 << 4, frames: [{ at: 0, mt: 0, sc: 5, a: 50, c: 0, mc: 2, h: [1, 1, 1, 1], k: [0, 0, 0, 0], pp: 412.4, ur: 88.25 }] });
  global.I18N = { t: (s) => '«' + s + '»' };
  try {
    const c = canvas();
    const meta = { scr: 7, client: 'stable', mods: 'HDCL', final: { sc: 1234567, a: 98.5, mc: 1321, h: [1300, 25, 1, 0], rank: 'SH' } };
    CursorView.draw(c, v, { at: 5000, map: mapOf(['256,192,1000,1,0'], { ar: 5 }), skin: null, show: { keys: false }, metas: { 1: meta }, names: { 1: 'Rin' } });
    const texts = c.ctx.texts();
    for (const want of ['1,234,567', '98.50%', '1,321x', '412', '88.3', '300 1,300', '«accuracy»', '+HD', 'CL', 'S']) {
      assert.ok(texts.includes(want), want + ' in ' + texts.join(' | '));
    }
    assert.ok(!texts.includes('00000005'), 'no game screen behind the card');
    const grade = c.ctx.ops.find((o) => o.op === 'fillText' && o.text === 'S');
    assert.equal(grade.fill, '#dfe3ea', 'silver for SH');
  } finally { delete global.I18N; }
  const gameOn = canvas();
  CursorView.draw(gameOn, viewerWith({ frames: [{ at: 0, mt: 0, sc: 5, h: [0, 0, 0, 0], k: [0, 0, 0, 0] }] }), { at: 5000, map: null, skin: null, show: { keys: false }, metas: { 1: { scr: 7 } } });
  assert.ok(gameOn.ctx.texts().includes('00000005'), 'playing: the game screen, no card');
});

test('the hit counts row: each count and label placed by its own width, also when size and counts change on one canvas', () => {
  const frame = (h) => [{ at: 0, mt: 0, sc: 0, a: 100, c: 0, h, k: [0, 0, 0, 0] }];
  // Right to left as they stand (they may be drawn a font at a time).
  const row = (ctx) => ctx.ops.filter((o) => o.op === 'fillText' && !/monospace/.test(o.font) && /^(\d+|✕ |50 |100 |300 )$/.test(o.text)).map((o) => [o.text, o.at[0], o.font])
    .sort((a, b) => b[1] - a[1]);
  const draw = (ctx, h, sz) => CursorView.drawPlayerHud(ctx, viewerWith({ frames: frame(h) }), 1, 0, {}, 1920, 1080, 2, { show: { ...CursorView.SHOW, sz: { hits: sz } } });
  const shared = new RecordingContext();
  for (const [h, sz] of [[[7, 0, 0, 0], 1], [[1234, 56, 7, 0], 1], [[1234, 56, 7, 0], 2], [[3, 22, 100, 9], 1.5]]) {
    shared.ops.length = 0;
    draw(shared, h, sz);
    const fresh = new RecordingContext();
    draw(fresh, h, sz);
    const got = row(shared);
    assert.equal(got.length, 8, `${h} at ${sz}`);
    assert.deepEqual(got, row(fresh), `${h} at ${sz}`);
    // right to left: 0.6 of the font's size a letter, 10 × 2 × size between the pairs
    let x = 1920 - 20;
    for (let i = 0; i < 8; i += 2) {
      const [count, at, font] = got[i];
      assert.ok(near(at, x), `${count} at ${at}, wanted ${x}`);
      x -= count.length * 0.6 * Number(/([\d.]+)px/.exec(font)[1]);
      const [label, lat, lfont] = got[i + 1];
      assert.ok(near(lat, x), `${label} at ${lat}, wanted ${x}`);
      x -= label.length * 0.6 * Number(/([\d.]+)px/.exec(lfont)[1]) + 20 * sz;
    }
  }
});

test('the plain slider body: its thinned path within a tenth of a pixel of the part drawn, made again when the part or the flip changes', () => {
  // A curve of many flattened points, drawn once it is whole, while snaking, then flipped by
  // HardRock on the one parsed map (as panes of one map share it), then unflipped again.
  const parsed = OsuMap.parse(mapText({ ar: 5, rows: ['60,300,5000,2,0,B|200:40|340:300|460:60,1,700'] }));
  const o = parsed.objects[0];
  const k = 2.25, P = OsuMap.look(parsed, '').preempt;
  const bodyOf = (mods, at) => {
    const look = OsuMap.look(parsed, mods);
    const ctx = drawAt(at, { map: { parsed, look, time: (t) => t, judged: null, sb: null } });
    const strokes = ctx.ops.filter((op) => op.op === 'stroke' && near(op.width, 2 * look.radius * k));
    assert.equal(strokes.length, 1, `${mods} ${at}: one outer stroke`);
    return strokes[0].path.map((seg) => seg.move || seg.line);
  };
  // The path between two fractions of its length, its ends interpolated, on the canvas.
  const partOf = (a, b, look) => {
    const at = (d) => {
      let i = 1;
      while (i < o.dist.length - 1 && o.dist[i] < d) i++;
      const f = Math.max(0, Math.min(1, (d - o.dist[i - 1]) / (o.dist[i] - o.dist[i - 1])));
      return { x: o.path[i - 1].x + (o.path[i].x - o.path[i - 1].x) * f, y: o.path[i - 1].y + (o.path[i].y - o.path[i - 1].y) * f };
    };
    const inner = o.path.filter((q, i) => o.dist[i] > a * o.length && o.dist[i] < b * o.length);
    return [at(a * o.length), ...inner, at(b * o.length)].map((q) => OsuMap.place(o, q, look)).map((q) => [384 + q.x * k, 126 + q.y * k]);
  };
  const off = (line, [x, y]) => Math.min(...line.slice(1).map(([bx, by], i) => {
    const [ax, ay] = line[i];
    const dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    const u = l2 > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / l2)) : 0;
    return Math.hypot(x - ax - u * dx, y - ay - u * dy);
  }));
  for (const [mods, at] of [['', 4900], ['', 3900], ['HR', 4900], ['', 4900]]) {
    const [a, b] = CursorView.snakeOf(o, at, P);
    const line = bodyOf(mods, at);
    const part = partOf(a, b, OsuMap.look(parsed, mods));
    const most = Math.max(...part.map((q) => off(line, q)), ...line.map((q) => off(part, q)));
    assert.ok(most <= 0.1 + 1e-9, `${mods} ${at} [${a}, ${b}]: the drawn path lies up to ${most} px off the part`);
    if (b - a === 1) assert.ok(line.length < part.length, `${mods} ${at}: thinned, ${line.length} of ${part.length} points`);
  }
});
