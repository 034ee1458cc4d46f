// A skin's own HUD layout: reading the layout files of real skins, placing parts, the attribute
// texts, the song progress graph and skin-font numbers.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { OsuMap, CursorView, fixture } = require('../engine/load.js');
const { mapText } = require('../engine/play-builder.js');
const { RecordingContext } = require('../readers/recording-context.js');

// Node has no picture decoder: the size a PNG declares is all the skin reader needs.
globalThis.createImageBitmap = async (blob) => {
  const b = Buffer.from(await blob.arrayBuffer());
  if (b.length < 24 || b.readUInt32BE(0) !== 0x89504e47) throw new Error('not a picture');
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20), close() {} };
};
const OsuSkin = require('../../../ui/osuskin.js');

const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const comp = (type, extra = {}) => ({ Type: `osu.Game.Screens.Play.HUD.${type}, osu.Game, Version=0.0.0.0`, ...extra });
const skinOf = (files) => ({ files, el: () => null, settings: {} });
const read = (files) => CursorView.layoutOf.ready(skinOf(files));

test('real skins: the Argon layout takes global (a taiko list skipped) and is lazer\'s own; the classic one is not', async () => {
  const argon = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-argon-20250809.osk')));
  assert.equal(CursorView.layoutOf(argon), null, 'nothing while the file is being read');
  const a = await CursorView.layoutOf.ready(argon);
  assert.equal(a.lazer, true);
  assert.deepEqual(a.parts.map((p) => p.part),
    ['wedge', 'wedge', 'score', 'hp', 'acc', 'pp', 'errors', 'errors', 'progress', 'keys', 'ur']);
  assert.equal(a.parts.some((p) => p.part === 'combo'), false, 'the taiko list\'s combo counter is not drawn');
  const score = a.parts[2];
  assert.deepEqual([score.type, score.x, score.y, score.anchor, score.origin, score.fixed], ['ArgonScoreCounter', 250, 50, 9, 33, false]);
  assert.equal(a.parts[0].w, 380);
  assert.equal(a.parts[0].settings.accent_colour, '#66CCFF');
  assert.equal(CursorView.layoutOf(argon), a, 'read once per skin');
  assert.deepEqual([...CursorView.coversOf(a)].sort(),
    ['acc', 'combo', 'errors', 'hits', 'hp', 'keys', 'mods', 'pp', 'score', 'ur']);

  const classic = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-classic-20220723.osk')));
  const c = await CursorView.layoutOf.ready(classic);
  assert.equal(c.lazer, false, 'Legacy parts are not lazer\'s own');
  assert.deepEqual(c.parts.map((p) => p.part), ['combo', 'score', 'acc', 'hp', 'progress', 'errors']);
  assert.deepEqual([c.parts[0].sx, c.parts[0].sy, c.parts[0].y], [1.28, 1.28, -79]);
  assert.deepEqual([...CursorView.coversOf(c)].sort(), ['acc', 'combo', 'errors', 'hp', 'progress', 'score'],
    'the game screen fills in what the skin\'s layout lacks');
});

test('layout files: forms, the playfield file, what is lazer\'s own, damaged files', async () => {
  const list = JSON.stringify([comp('Default.DefaultScoreCounter'), comp('BoxElement')]);
  const info = JSON.stringify({ DrawableInfo: { osu: [comp('PlayerName')], taiko: [comp('ArgonComboCounter')], global: [comp('LegacyScoreCounter')] } });
  const cases = [
    // [name, files, parts, lazer's own]
    ['a plain list is the whole layout', { 'mainhudcomponents.json': list }, ['score'], true],
    ['DrawableInfo: global then osu', { 'mainhudcomponents.json': info }, ['score', 'name'], false],
    ['with a BOM, upper-case keys', { 'mainhudcomponents.json': '\uFEFF' + JSON.stringify([comp('ArgonComboCounter', { Position: { X: 3, Y: 4 } })]) }, ['combo'], true],
    ['playfield parts after the main ones', { 'mainhudcomponents.json': JSON.stringify([comp('BPMCounter')]),
      'playfield.json': JSON.stringify({ DrawableInfo: { osu: [comp('ArgonHealthDisplay')] } }) }, ['bpm', 'hp'], true],
    ['only undecorated types are not lazer\'s own', { 'mainhudcomponents.json': JSON.stringify([comp('BarHitErrorMeter')]) }, ['errors'], false],
  ];
  for (const [name, files, parts, lazer] of cases) {
    const l = await read(files);
    assert.deepEqual(l.parts.map((p) => p.part), parts, name);
    assert.equal(l.lazer, lazer, name);
  }
  const withField = await read(cases[3][1]);
  assert.deepEqual(withField.parts.map((p) => p.field), [false, true]);
  const upper = await read(cases[2][1]);
  assert.deepEqual([upper.parts[0].x, upper.parts[0].y, upper.parts[0].sx], [3, 4, 1]);
  for (const bad of ['{not json', '{"Version": 1}', '42']) {
    assert.equal(await read({ 'mainhudcomponents.json': bad }), null, bad);
  }
  assert.equal(await read({}), null, 'no layout file, no layout');
  assert.equal(await read({ 'mainhudcomponents.json': new Blob([list]) }).then((l) => l.parts.length), 1, 'kept as a Blob');
});

test('a stable skin with its key overlay picture gets the key overlay alone, at the right edge', async () => {
  const skin = { files: {}, settings: {}, el: (n) => (n === 'inputoverlay-key' ? { w: 10, h: 10, img: {} } : null) };
  const l = CursorView.layoutOf(skin);
  assert.equal(l.lazer, false);
  assert.deepEqual(l.parts.map((p) => [p.part, p.x, p.y, p.anchor, p.origin]), [['keys', 0, -64, 34, 33]]);
  const pl = CursorView.placed(l.parts[0], 1024, 768, {}, null, null, '');
  assert.deepEqual([pl.x, pl.y, pl.origin.x, pl.origin.y], [1024, 384 - 64, 1, 0]);
});

test('placing: anchor bits, units, the playfield box, a bigger HUD', () => {
  const part = (anchor, origin, x = 0, y = 0, more = {}) => ({ part: 'wedge', x, y, sx: 1, sy: 1, rot: 0, anchor, origin, fixed: true, field: false, ...more });
  const cases = [
    // [anchor, W, H, x, y]  (U = min(W/1024, H/768))
    [9, 1024, 768, 0, 0],
    [18, 1024, 768, 512, 384],
    [36, 1024, 768, 1024, 768],
    [36, 1920, 1080, 1920, 1080],
    [20, 1920, 1080, 960, 1080],
    [17, 1920, 1080, 960, 0],
    [10, 1920, 1080, 0, 540],
  ];
  for (const [anchor, W, H, x, y] of cases) {
    const pl = CursorView.placed(part(anchor, anchor), W, H, {}, null, null, '');
    assert.ok(near(pl.x, x) && near(pl.y, y), `anchor ${anchor} at ${W}x${H}: ${pl.x},${pl.y}`);
  }
  const U = 1080 / 768;
  const off = CursorView.placed(part(9, 9, 100, 50), 1920, 1080, {}, null, null, '');
  assert.ok(near(off.x, 100 * U) && near(off.y, 50 * U) && near(off.U, U));
  assert.ok(near(CursorView.placed(part(9, 9), 1920, 1080, { ui: 1.6 }, null, null, '').U, U * 1.6));

  // The playfield box widened by a circle radius (CS 4 without a map; HR makes circles smaller).
  const L = { ox: 384, oy: 126, k: 2.25 };
  const r4 = 32 * (1 - 0.7 * (4 - 5) / 5) * 1.00041 * 2.25;
  const fieldPart = part(9, 9, 0, 0, { field: true });
  const inField = CursorView.placed(fieldPart, 1920, 1080, {}, L, null, '');
  assert.ok(near(inField.x, 384 - r4) && near(inField.y, 126 - r4));
  const map = { parsed: { cs: 5 } };
  const r5 = 32 * 1.00041 * 2.25, r65 = 32 * (1 - 0.7 * 1.5 / 5) * 1.00041 * 2.25;
  assert.ok(near(CursorView.placed(fieldPart, 1920, 1080, {}, L, map, '').x, 384 - r5));
  assert.ok(near(CursorView.placed(fieldPart, 1920, 1080, {}, L, map, 'HR').x, 384 - r65));

  // A part 289 units over the bottom right, not fixed: at 160 % it keeps to the lower side of the
  // screen instead of climbing toward the top as a fixed one does.
  const keys = (fixed) => part(36, 36, -36, -289, { part: 'keys', fixed });
  const free = CursorView.placed(keys(false), 1024, 768, { ui: 1.6 }, null, null, '');
  const pinned = CursorView.placed(keys(true), 1024, 768, { ui: 1.6 }, null, null, '');
  assert.ok(near(pinned.y, 768 - 289 * 1.6));
  assert.ok(near(free.y, 384 + (768 - 289 - 384) * 1.6), `free ${free.y}`);
  assert.ok(near(free.x, 1024 - 36 * 1.6), 'still against the right edge');
  const same = CursorView.placed(keys(false), 1024, 768, { ui: 1 }, null, null, '');
  assert.ok(near(same.y, 768 - 289), 'at 100 % nothing moves');
  // The view's size for the part multiplies its scale.
  assert.equal(CursorView.placed(keys(true), 1024, 768, { sz: { keys: 1.5 } }, null, null, '').sx, 1.5);
});

test('attrOf: attributes with the mods, at the speed', () => {
  const parsed = OsuMap.parse(mapText({ rows: ['256,192,1000,1,0', '256,192,61000,1,0'], ar: 9, od: 8, cs: 4, hp: 6 }));
  parsed.title = 'Song'; parsed.artist = 'Singer'; parsed.diff = 'Insane'; parsed.creator = 'Mapper';
  const cases = [
    // [n, mods, want]
    [0, '', '4'], [0, 'HR', '5.2'], [0, 'EZ', '2'],
    [1, 'HR', '8.4'],
    [2, '', '8'], [2, 'DT', String(Math.round((80 - (80 - 48) / 1.5) / 6 * 100) / 100)],
    [3, '', '9'], [3, 'DT', String(Math.round((5 + (1200 - 600 / 1.5) * 5 / 750) * 100) / 100)],
    [3, 'HT', String(Math.round((5 + (1200 - 600 / 0.75) * 5 / 750) * 100) / 100)],
    [5, '', 'Song'], [6, '', 'Singer'], [7, '', 'Insane'], [8, '', 'Mapper'],
    [9, '', '1:00'], [9, 'DT', '0:40'],
    [10, '', ''], [12, '', ''], [13, '', ''],
  ];
  for (const [n, mods, want] of cases) assert.equal(CursorView.attrOf(n, parsed, { mods }), want, `${n} ${mods}`);
  assert.equal(CursorView.attrOf(4, parsed, { stars: 5.257 }), '5.26');
  assert.equal(CursorView.attrOf(4, parsed, {}), '');
  assert.equal(CursorView.attrOf(11, parsed, { mods: 'DT' }), String(Math.round(parsed.bpm * 1.5 * 100) / 100));
  assert.equal(CursorView.attrOf(5, null, { map: 'From the meta' }), 'From the meta');
  assert.equal(CursorView.attrOf(0, null, {}), '');
});

test('busyOf: busy parts per tier as fractions of the song', () => {
  // 200 notes in the first tenth, one at the end: every tier lights only the first tenth.
  const rows = [];
  for (let i = 0; i < 200; i++) rows.push(`256,192,${1000 + i * 50},1,0`);
  rows.push('256,192,100000,1,0');
  const parsed = OsuMap.parse(mapText({ rows }));
  const busy = CursorView.busyOf(parsed);
  assert.equal(busy.length, 5);
  for (let tier = 1; tier < 5; tier++) {
    for (const [from, to] of busy[tier]) assert.ok(from >= 0 && to <= 0.11, `tier ${tier}: ${from}-${to}`);
    assert.ok(busy[tier].length > 0, `tier ${tier} has a part`);
  }
  assert.deepEqual(busy[0], [[0, 1]], 'tier 0 is the whole song');
  assert.equal(CursorView.busyOf(parsed), busy, 'kept per map');
  assert.deepEqual(CursorView.busyOf(OsuMap.parse(mapText({ rows: [] }))), [[], [], [], [], []]);
});

test('skinText: figures as wide as the 5, centred in their cells, with the overlap', () => {
  const g = (w, h, id) => ({ w, h, img: { id } });
  const font = { 1: g(10, 30, '1'), 5: g(20, 30, '5'), 8: g(24, 32, '8') };
  const extra = { '%': g(16, 30, '%') };
  const ctx = new RecordingContext();
  const size = CursorView.skinText(ctx, font, extra, '15%8', 2, 100, 50, 2);
  assert.deepEqual(size, { w: (20 + 20 + 16 + 20 - 3 * 2) * 2, h: 64 });
  const draws = ctx.ops.filter((c) => c.op === 'drawImage');
  // cells 40, 40, 32, 40 px wide, 4 px overlap; a picture narrower than its cell sits in its middle
  assert.deepEqual(draws.map((d) => [d.img.id, d.at[0], d.size[0]]), [['1', 110, 20], ['5', 136, 40], ['%', 172, 32], ['8', 196, 48]]);
  assert.equal(CursorView.skinText(ctx, null, null, '1', 0, 0, 0, 1).w, 0);
});

test('overlayText: the skin\'s InputOverlayText, black without one', () => {
  const st = OsuSkin.settings(OsuSkin.parseIni('[Colours]\nInputOverlayText: 10,20,30\n'));
  assert.equal(CursorView.overlayText({ settings: st }), 'rgb(10,20,30)');
  assert.equal(CursorView.overlayText({ settings: OsuSkin.settings({}) }), 'rgb(0,0,0)');
  assert.equal(CursorView.overlayText(null), 'rgb(0,0,0)');
});

// One player at the middle of the field from 0 to 7 s with the given numbers; the clock fixed.
function viewerWith(frame, more = []) {
  const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
  const tr = new CursorView.Track();
  const samples = [];
  for (let t = 0; t <= 7000; t += 100) samples.push({ t, x: 256, y: 192, k: 0 });
  tr.push(samples);
  v.tracks.set(1, tr);
  const st = new CursorView.StatTrack();
  st.push({ at: 0, mt: 0, sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], k: [0, 0, 0, 0], hp: 100, ...frame });
  for (const f of more) st.push(f);
  v.stats.set(1, st);
  return v;
}
function drawWith(skin, frame, meta = {}, show = {}, more = []) {
  const ctx = new RecordingContext();
  const c = { width: 1024, height: 768, getContext: () => ctx };
  const parsed = OsuMap.parse(mapText({ rows: ['256,192,1000,1,0', '256,192,5000,1,0'] }));
  CursorView.draw(c, viewerWith(frame, more), { at: 2000, skin, map: { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, sb: null },
    show: { keys: false, errors: false, ...show }, metas: { 1: meta } });
  assert.equal(ctx.stack.length, 0, 'every save restored');
  return ctx;
}
// The fixed-width counters draw a figure at a time.
const textOf = (ctx) => ctx.texts().join('');

test('drawn: osu!lazer\'s own counters stand in for the game screen\'s, accuracy cut not rounded', async () => {
  const files = { 'mainhudcomponents.json': JSON.stringify([
    comp('Default.DefaultScoreCounter', { Anchor: 17, Origin: 17 }),
    comp('Default.DefaultAccuracyCounter', { Anchor: 9, Origin: 9, Position: { x: 10, y: 10 } }),
    comp('Default.DefaultComboCounter', { Anchor: 12, Origin: 12 }),
  ]) };
  const skin = skinOf(files);
  await CursorView.layoutOf.ready(skin);
  const frame = { a: 99.999, sc: 1234, c: 5, h: [7, 0, 0, 0] };
  const lazer = drawWith(skin, frame, { client: 'lazer' });
  assert.ok(textOf(lazer).includes('99.99%'), textOf(lazer));
  assert.ok(!textOf(lazer).includes('100.00%'), 'nothing of the game screen\'s own accuracy');
  assert.ok(textOf(lazer).includes('0001234') && !textOf(lazer).includes('00001234'), 'seven figures for osu!lazer');
  assert.ok(textOf(lazer).includes('5X'));
  assert.ok(!lazer.texts().includes('300 '), 'a layout of lazer\'s own leaves out the hit counts it lacks');
  const stable = drawWith(skin, frame, {});
  assert.ok(textOf(stable).includes('00001234'), 'eight for osu!stable');
  // The accuracy's first figure sits at its placed point: 10 units in from the top left (U = 1).
  const nine = lazer.ops.find((o) => o.op === 'fillText' && o.text === '9');
  assert.ok(nine.m[4] >= 10 && nine.m[4] < 30 && nine.m[5] >= 10 && nine.m[5] < 40, `at ${nine.m[4]},${nine.m[5]}`);
  // Without the skin, the game screen's own numbers are back.
  const plain = drawWith(null, frame, {});
  assert.ok(plain.texts().includes('100.00%') || plain.texts().some((x) => x.endsWith('%')));
  assert.ok(plain.texts().includes('300 '));
});

test('drawn: real skins — Argon\'s wedge and figures; a classic layout leaves the rest to the game screen', async () => {
  const argon = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-argon-20250809.osk')));
  await CursorView.layoutOf.ready(argon);
  const a = drawWith(argon, { sc: 1000, a: 98.5, c: 3, pp: 12, h: [3, 0, 0, 0] }, { client: 'lazer' });
  const wedge = a.ops.find((o) => o.op === 'fill' && o.fill && o.fill.kind === 'linear');
  assert.ok(wedge, 'the wedge is a gradient');
  assert.deepEqual(wedge.fill.stops.map((s) => s[1]), ['rgba(102,204,255,0)', 'rgba(102,204,255,0.25)']);
  // anchor top left, position (-50, 15), sheared by 0.8: its frame starts at (-50, 15) at U = 1
  assert.ok(near(wedge.m[4], -50) && near(wedge.m[5], 15) && near(wedge.m[2], 0.8), JSON.stringify(wedge.m));
  // SCORE's wireframe of 7 figures (5 polylines each) and "1000" over it
  const strokes = a.ops.filter((o) => o.op === 'stroke');
  assert.ok(strokes.length >= 7 * 5 + 4, `${strokes.length} strokes`);
  assert.ok(!a.texts().includes('300 '));

  const classic = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-classic-20220723.osk')));
  await CursorView.layoutOf.ready(classic);
  const c = drawWith(classic, { sc: 1000, a: 98.5, c: 3, h: [3, 0, 0, 0] }, {});
  assert.ok(c.texts().includes('300 '), 'the hit counts the Legacy layout lacks come from the game screen');
});

test('drawn: osu!lazer\'s bar hit error meter — windows, lines coming and going, the average', async () => {
  const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([comp('BarHitErrorMeter', { Anchor: 9, Origin: 9 })]) });
  await CursorView.layoutOf.ready(skin);
  const meta = { win: [20, 60, 100] };
  // errors: +10 at 0 (2000 ms old), +50 at 1000 (1000 ms old), -100 ms (the early edge) at 1950 (50 ms old)
  const more = [{ at: 1000, mt: 1000, e: [50] }, { at: 1950, mt: 1950, e: [-100] }].map((f) => ({ sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], k: [0, 0, 0, 0], ...f }));
  const ctx = drawWith(skin, { e: [10] }, meta, { errors: true }, more);
  const lines = ctx.ops.filter((o) => o.op === 'fillRect' && o.comp === 'lighter');
  // U = 1 at 1024 x 768, the frame at the top left: y(ms) = 2 + 200 * (ms / 100 + 1) / 2
  const byY = (y) => lines.find((o) => near(o.rect[1] + o.rect[3] / 2, y));
  const early = byY(2), late = byY(152);
  assert.ok(early && late, JSON.stringify(lines.map((o) => o.rect)));
  assert.equal(early.fill, '#ffcc22');
  const inn = 1 - Math.pow(1 - 0.5, 5);
  assert.ok(near(early.rect[2], 14 * inn) && near(early.alpha, 0.6 * inn), 'coming in');
  const q = 900 / 5000;
  assert.ok(near(late.rect[2], 14 * (1 - Math.pow(q, 5))) && near(late.alpha, 0.6 * (1 - q)), 'going');
  assert.equal(late.fill, '#88b300');
  assert.ok(byY(112) && byY(112).fill === '#66ccff' && byY(112).alpha < late.alpha, 'older lines are fainter');
  const windows = ctx.ops.filter((o) => o.op === 'fillRect' && o.comp !== 'lighter' && o.rect[0] === 16);
  assert.deepEqual(windows.slice(1).map((o) => [o.fill, o.rect[1], o.rect[3]]), [['#88b300', 42, 120], ['#66ccff', 82, 40]]);
  // the average chevron: 0.1 x 10 (first), then 0.1 x 50 + 0.9 x that, then -100 ...
  const avg = 0.1 * -100 + 0.9 * (0.1 * 50 + 0.9 * (0.1 * 10));
  const chevron = ctx.ops.filter((o) => o.op === 'fill' && o.fill === '#fff').pop();
  assert.ok(near(chevron.path[0].move[1], 2 + 200 * (avg / 100 + 1) / 2), JSON.stringify(chevron.path[0]));
  // without windows there is no meter
  const none = drawWith(skin, { e: [10] }, {}, { errors: true }, more);
  assert.equal(none.ops.filter((o) => o.comp === 'lighter').length, 0);
});

test('drawn: a meter of any other type is the game screen\'s bar at the bottom middle, once however many there are', async () => {
  const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([
    comp('HitErrorMeters.ColourHitErrorMeter', { Anchor: 9, Origin: 9 }), comp('HitErrorMeters.ColourHitErrorMeter', { Anchor: 36, Origin: 36 })]) });
  await CursorView.layoutOf.ready(skin);
  const ctx = drawWith(skin, { e: [10] }, { win: [20, 60, 100] }, { errors: true });
  // At 1024 x 768 the scale is min(1024 / 640, 768 / 480) = 1.6: the middle mark 2k x 22k at (512, 768 - 16k).
  const k = 1.6;
  const middles = ctx.ops.filter((o) => o.op === 'fillRect' && o.fill === '#fff' && near(o.rect[3], 22 * k));
  assert.equal(middles.length, 1, 'drawn once');
  assert.ok(near(middles[0].rect[0], 512 - k) && near(middles[0].rect[1], 768 - 16 * k - 11 * k));
  assert.equal(ctx.ops.filter((o) => o.comp === 'lighter').length, 0, 'not osu!lazer\'s bar meter');
});

test('drawn: the judgement counter and osu!lazer\'s key counter take the game screen\'s place', async () => {
  const layoutWith = async (settings, more = []) => {
    const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([
      comp('Default.DefaultJudgementCounterDisplay', { Anchor: 9, Origin: 9, Settings: settings }), ...more]) });
    await CursorView.layoutOf.ready(skin);
    return skin;
  };
  const frame = { h: [12, 3, 2, 1], k: [5, 6, 1, 0, 2], kp: 1 | 16 };
  const cases = [
    // [settings, words shown]
    [{}, ['GREAT', 'OK', 'MEH', 'MISS']],
    [{ show_max_judgement: false }, ['OK', 'MEH', 'MISS']],
    [{ mode: 3 }, ['MISS']],
    [{ show_judgement_names: false }, []],
  ];
  for (const [settings, words] of cases) {
    const ctx = drawWith(await layoutWith(settings), frame, { client: 'lazer' });
    const said = ctx.texts().filter((x) => /^[A-Z]{2,}$/.test(x));
    assert.deepEqual(said, words, JSON.stringify(settings));
    assert.ok(!ctx.texts().includes('300 '), 'the game screen\'s own counts are not drawn');
  }
  // A column puts MISS under GREAT; a row puts it to the right.
  const y = (ctx, word) => ctx.ops.find((o) => o.op === 'fillText' && o.text === word).m;
  const col = drawWith(await layoutWith({ flow_direction: 1 }), frame);
  assert.ok(y(col, 'MISS')[5] > y(col, 'GREAT')[5] && near(y(col, 'MISS')[4], y(col, 'GREAT')[4]));
  const row = drawWith(await layoutWith({}), frame);
  assert.ok(y(row, 'MISS')[4] > y(row, 'GREAT')[4] && near(y(row, 'MISS')[5], y(row, 'GREAT')[5]));
  assert.equal(y(row, 'MISS').length, 6);

  // Keys: B1 held by K1 (5 + 1 presses with M1), B2 not, B3 the smoke key with its own count.
  const keysSkin = await layoutWith({}, [comp('Default.DefaultKeyCounterDisplay', { Anchor: 36, Origin: 36 })]);
  const k = drawWith(keysSkin, frame, {}, { keys: true });
  const texts = k.texts();
  for (const want of ['B1', 'B2', 'B3', '6', '2']) assert.ok(texts.includes(want), `${want} in ${texts}`);
  const b1 = k.ops.find((o) => o.op === 'fillText' && o.text === 'B1');
  const b2 = k.ops.find((o) => o.op === 'fillText' && o.text === 'B2');
  assert.equal(b1.fill, 'rgb(255,255,255)', 'a held key\'s name is white');
  assert.equal(b2.fill, 'rgb(153,221,255)');
  assert.ok(!texts.includes('K1') && !texts.includes('M1'), 'the game screen\'s key boxes are not drawn');
  assert.ok(b1.m[4] > 1024 - 161.5 - 1 && b1.m[5] > 768 - 45 - 1, 'against the bottom right');
});

test('osu!lazer\'s mod icons: order by kind, SV2, Classic for osu!stable plays, the first on top', async () => {
  const cases = [
    // [meta, icons]
    [{ mods: 'HDDTHRV2' }, ['DT', 'HD', 'HR', 'CL', 'SV2']],
    [{ mods: 'HDEZ', client: 'lazer' }, ['EZ', 'HD']],
    [{ mods: 'NF', client: 'lazer' }, ['NF']],
    [{ mods: '', client: 'lazer' }, []],
  ];
  for (const [meta, icons] of cases) assert.deepEqual(CursorView.lazerMods(meta), icons, meta.mods);
  const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([comp('Argon.ArgonWedgePiece')]) });
  await CursorView.layoutOf.ready(skin);
  const drawn = (meta) => drawWith(skin, {}, meta).ops.filter((o) => o.op === 'fillText' && /^[A-Z0-9]{2,3}$/.test(o.text));
  assert.deepEqual(drawn({ client: 'lazer' }), [], 'an osu!lazer play without mods shows none');
  const both = drawWith(skin, {}, { mods: 'HDHR', client: 'lazer' });
  const icons = both.ops.filter((o) => o.op === 'fillText' && /^[A-Z0-9]{2,3}$/.test(o.text));
  assert.deepEqual(icons.map((o) => o.text), ['HR'], 'Hidden has no letters');
  // Hidden's seven stripes, 7.4 apart, in the colour x 0.35, across the first (top) hexagon, drawn
  // after HR's letters: the first on top.
  const stripes = both.ops.filter((o) => o.op === 'fillRect' && o.fill === 'rgb(89,36,36)');
  assert.equal(stripes.length, 7);
  assert.deepEqual(stripes.map((o) => Math.round((o.rect[1] + 1.75) * 10) / 10), [-22.2, -14.8, -7.4, 0, 7.4, 14.8, 22.2]);
  assert.ok(stripes.every((o) => o.rect[3] === 3.5 && Math.abs(Math.atan2(o.m[1], o.m[0]) - Math.PI / 4) < 1e-9));
  assert.ok(both.ops.indexOf(stripes[0]) > both.ops.indexOf(icons[0]), 'the first drawn last');
  // ending 10 units from the right: the last hexagon (48 units wide at 0.6) starts at 1024 - 58,
  // the one before 23 units to its left
  const hexes = drawWith(skin, {}, { mods: 'HDHR', client: 'lazer' }).ops.filter((o) => o.op === 'fill' && o.fill === '#ff6666');
  assert.deepEqual(hexes.map((o) => [o.m[4], o.m[5], o.m[0]]), [[1024 - 58, 10, 0.6], [1024 - 58 - 23, 10, 0.6]]);
  assert.ok(stripes[0].m[4] < icons[0].m[4], 'Hidden, the first, left of HR');
});

test('drawn: BPM at the map time with the speed, clicks a second, the stable progress pie', async () => {
  const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([comp('BPMCounter'), comp('ClicksPerSecondCounter'),
    comp('LegacySongProgress', { Anchor: 9, Origin: 9 })]) });
  await CursorView.layoutOf.ready(skin);
  const more = [{ at: 1500, mt: 1500, sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], k: [4, 3, 0, 0] }];
  const ctx = drawWith(skin, { k: [1, 0, 0, 0] }, { mods: 'DT' }, {}, more);
  const texts = ctx.texts();
  assert.ok(texts.includes('BPM') && texts.includes('CLICKS') && texts.includes('/SEC'));
  // 500 ms beats at 1.5x: 180 BPM, drawn a figure at a time
  assert.ok(texts.join('').includes('180BPM'), texts.join(''));
  // presses in the last second: 7 - 1
  assert.ok(texts.join('').includes('6CLICKS'), texts.join(''));
  // at 2000 ms, between the first note (1000) and the last (5000): a quarter of the white pie
  const slice = ctx.ops.find((o) => o.op === 'fill' && o.fill === 'rgba(255,255,255,.6)');
  const arc = slice.path.find((p) => p.arc).arc;
  assert.ok(near(arc[4] - arc[3], Math.PI / 2), JSON.stringify(arc));
});

test('drawn: Argon\'s accuracy cuts 99.999 to 99.99, the hundredths and the sign at half size', async () => {
  const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([comp('Argon.ArgonAccuracyCounter', { Anchor: 9, Origin: 9 })]) });
  await CursorView.layoutOf.ready(skin);
  const strokes = (a) => drawWith(skin, { a }, { client: 'lazer' }).ops.filter((o) => o.op === 'stroke' && o.alpha === 1);
  // The figures by their polylines' point counts: 9 has 6, "." 2, % three lines of 2, 4 and 2; 1 has 4 and 0 has 5.
  const shape = (list) => list.map((o) => o.path.length);
  assert.deepEqual(shape(strokes(99.999)), [6, 6, 2, 6, 6, 2, 4, 2]);
  assert.deepEqual(shape(strokes(100)), [4, 5, 5, 2, 5, 5, 2, 4, 2]);
  const half = strokes(99.999);
  assert.ok(near(half[3].width, 19 * 15 / 240) && near(half[0].width, 19 * 30 / 240), 'half-size hundredths');
});

test('drawn: the avatar from the service once it is here, by the meta\'s uid or a player id above 100', async () => {
  const made = [];
  globalThis.Image = class { constructor() { made.push(this); } set src(v) { this.url = v; } };
  try {
    const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([comp('PlayerAvatar', { Anchor: 9, Origin: 9, Settings: { corner_radius: 0.9 } })]) });
    await CursorView.layoutOf.ready(skin);
    const pics = (meta) => drawWith(skin, {}, meta).ops.filter((o) => o.op === 'drawImage');
    assert.deepEqual(pics({ uid: 4242 }), [], 'left out until it is here');
    const img = made.find((m) => m.url.endsWith('/api/avatar/4242'));
    assert.ok(img, made.map((m) => m.url).join());
    img.onload();
    const drawn = pics({ uid: 4242 });
    assert.equal(drawn.length, 1);
    assert.deepEqual([drawn[0].img, drawn[0].size], [img, [80, 80]]);
    assert.deepEqual(pics({}), [], 'player 1 has no avatar');
  } finally {
    delete globalThis.Image;
  }
});

test('drawn: a row of attribute texts the skin centres stays centred whatever their widths', async () => {
  const attr = (n, x, origin) => comp('BeatmapAttributeText', { Anchor: 17, Origin: origin, Position: { x, y: 10 }, Settings: { attribute: n, template: '{Value}' } });
  const skin = skinOf({ 'mainhudcomponents.json': JSON.stringify([attr(5, -100, 33), attr(6, 100, 9)]) });
  await CursorView.layoutOf.ready(skin);
  const ctx = new RecordingContext();
  const c = { width: 1024, height: 768, getContext: () => ctx };
  const parsed = OsuMap.parse(mapText({ rows: ['256,192,1000,1,0'] }));
  parsed.title = 'A'; parsed.artist = 'A much longer name';
  CursorView.draw(c, viewerWith({}), { at: 2000, skin, map: { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, sb: null },
    show: { keys: false }, metas: { 1: {} } });
  // The recording context measures 0.6 of the font's size a letter; the word font is 0.79 x 40 high, 1.02 wide.
  const letter = 0.6 * 40 * 0.79 * 1.02;
  const texts = ctx.ops.filter((o) => o.op === 'fillText');
  const title = texts.find((o) => o.text === 'A'), artist = texts.find((o) => o.text === 'A much longer name');
  const leftEdge = title.m[4], rightEdge = artist.m[4] + artist.text.length * letter;
  assert.ok(near((leftEdge + rightEdge) / 2, 512, 1e-3), `${leftEdge} .. ${rightEdge}`);
  // the gap between them is what the skin's positions leave: 200 units
  assert.ok(near(artist.m[4] - (title.m[4] + letter), 200, 1e-3));
});

test('drawn: a stable skin\'s key overlay alone, where osu!lazer puts it, lit keys tinted and smaller', async () => {
  const keyPic = { w: 40, h: 40, img: { id: 'key' }, tint: (c) => ({ id: 'key', tint: c }) };
  const skin = { files: {}, settings: { overlayText: 'rgb(1,2,3)' }, el: (n) => (n === 'inputoverlay-key' ? keyPic : null) };
  const ctx = drawWith(skin, { k: [3, 0, 0, 0], kp: 1 }, {}, { keys: true });
  const keys = ctx.ops.filter((o) => o.op === 'drawImage' && o.img.id === 'key');
  assert.equal(keys.length, 4);
  assert.deepEqual(keys.map((o) => o.img.tint || null), ['#ffde00', null, null, null]);
  assert.deepEqual(keys.map((o) => o.size[0]), [32, 40, 40, 40], 'a lit key at 0.8');
  // right-centre anchor, 64 units up, its top there: the column's cells start 7.35 below
  assert.ok(near(keys[0].at[1] + 16, 384 - 64 + 7.35 + 23), `${keys[0].at[1]}`);
  assert.ok(near(keys[0].at[0] + 16, 1024 - 23));
  const words = ctx.ops.filter((o) => o.op === 'fillText' && ['3', 'K2', 'M1', 'M2'].includes(o.text));
  assert.deepEqual(words.map((o) => [o.text, o.fill]), [['3', 'rgb(1,2,3)'], ['K2', 'rgb(1,2,3)'], ['M1', 'rgb(1,2,3)'], ['M2', 'rgb(1,2,3)']]);
  assert.ok(!ctx.texts().includes('K1'), 'the game screen\'s own key boxes are not drawn');
});

test('the skin a drawing will use is ready once its layout is read: the one given, else the remembered one once read', async () => {
  const argon = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-argon-20250809.osk')));
  assert.equal(CursorView.layoutOf(argon), null, 'not read yet');
  assert.equal(await CursorView.skinReady(argon), argon);
  assert.equal(CursorView.layoutOf(argon).lazer, true, 'its layout is there for the first frame');

  const had = globalThis.OsuSkin;
  try {
    // The remembered skin is read on demand: ready resolves once it is current.
    let remembered;
    const classic = await OsuSkin.fromOsk(fs.readFileSync(fixture('skins', 'modified-classic-20220723.osk')));
    const stub = { current: null, ready: new Promise((r) => { remembered = r; }) };
    globalThis.OsuSkin = stub;
    let got;
    const waiting = CursorView.skinReady(null).then((s) => { got = s; });
    for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
    assert.equal(got, undefined, 'not before the remembered skin is read');
    stub.current = classic;
    remembered(classic);
    await waiting;
    assert.equal(got, classic);
    assert.equal(CursorView.layoutOf(classic).lazer, false, 'the remembered skin\'s layout is read too');
    for (const [name, skinModule] of [['no skin module', undefined], ['the read fails', { current: null, ready: Promise.reject(new Error('no store')) }]]) {
      globalThis.OsuSkin = skinModule;
      assert.equal(await CursorView.skinReady(null), null, name);
    }
  } finally {
    globalThis.OsuSkin = had;
  }
});
