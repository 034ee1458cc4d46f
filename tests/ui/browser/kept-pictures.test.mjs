// Pictures the skinned drawing keeps from frame to frame, in Chromium: a settled hit lighting and
// the health bar copied from pictures scaled once look as drawing them scaled every frame does,
// also at a fraction of a pixel and under a turned picture; sparks copied from the particle scaled
// at quarter pixels look as the particle drawn at each spark's own place; a snaking track painted
// within its own bounds leaves nothing of an earlier, longer part behind. The plain look's: slider
// bodies copied from scratch pictures, rings, discs and key cells from kept pictures, and follow
// points filled a line at a time, against the same frames drawn afresh.
import test from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, scriptPage } from '../../fakes/chromium.mjs';
import { SOFT_PICTURE } from './soft-picture.mjs';
import { OVER_BLACK } from './over-black.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

let browser, p, errors;
test.before(async () => {
  browser = await launchChromium();
  ({ page: p, errors } = await scriptPage(browser, ['mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js']));
  await p.addScriptTag({ content: SOFT_PICTURE });
  await p.addScriptTag({ content: OVER_BLACK });
  // A small skin of soft pictures drawn here (@2x, so every picture is scaled) read by the skin
  // reader, and helpers that draw a scene twice: as the page draws it, and with the context's
  // transform hidden, which makes the drawing scale every picture itself as before.
  await p.evaluate(async () => {
    const soft = softPicture;
    const files = {};
    for (const [name, c] of [['lighting', soft(256, 256, 'rgba(255,255,255,.8)')], ['scorebar-bg', soft(1280, 64, 'rgb(90,90,200)')],
      ['scorebar-colour', soft(1200, 24, 'rgb(255,255,255)')], ['scorebar-ki', soft(96, 96, 'rgb(255,200,0)')],
      ['hitcircle', soft(256, 256, 'rgb(255,255,255)')], ['particle300', soft(32, 32, 'rgb(120,200,255)', false)]]) {
      files[name + '@2x.png'] = await c.convertToBlob();
    }
    // Hard-edged rings, as a skin's approach circles are: a thin one and a thick one.
    const ring = (w, width) => {
      const c = new OffscreenCanvas(w, w);
      const g = c.getContext('2d');
      g.strokeStyle = '#fff';
      g.lineWidth = width;
      g.beginPath();
      g.arc(w / 2, w / 2, w / 2 - width / 2 - 2, 0, Math.PI * 2);
      g.stroke();
      return c;
    };
    for (const [name, c] of [['hitcircleoverlay', soft(256, 256, 'rgb(250,250,250)')], ['sliderendcircle', soft(256, 256, 'rgb(200,200,200)')],
      ['sliderfollowcircle', soft(512, 512, 'rgb(255,190,90)')], ['default-1', soft(70, 104, 'rgb(255,255,255)')],
      ['default-2', soft(70, 104, 'rgb(240,240,255)')], ['sliderb-spec', soft(256, 256, 'rgb(120,120,120)', false)]]) {
      files[name + '@2x.png'] = await c.convertToBlob();
    }
    files['approachcircle@2x.png'] = await ring(252, 18).convertToBlob();
    const thick = await OsuSkin.build({ 'approachcircle@2x.png': await ring(252, 70).convertToBlob() });
    window.THICK = thick;
    const read = await OsuSkin.build(files);
    // The sparks' particle only where a test asks for it, the lighting only where it does not.
    window.skinOf = (particle) => ({ ...read, el: (n) => (n === (particle ? 'lighting' : 'particle300') ? null : read.el(n)) });
    window.SKIN = read;
    // A viewer whose player made one 300 at (100.37, 99.71) at 1000, on a map of two circles.
    window.judged = (text) => {
      const parsed = OsuMap.parse(text);
      const view = { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: { judgements: [] }, sb: null };
      const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
      const st = new CursorView.StatTrack();
      st.push({ at: 0, mt: 0, h: [0, 0, 0, 0] });
      st.push({ at: 1000, mt: 1000, h: [1, 0, 0, 0], j: [{ kind: 300, x: 100.37, y: 99.71, i: 0 }] });
      v.stats.set(1, st);
      return { view, v };
    };
    // noClip: the reference side also leaves out every clip, as the drawing did before it cut
    // away the empty middle of an approach circle.
    window.twice = (w, h, paint, noClip) => {
      const out = [];
      for (const hidden of [false, true]) {
        const c = new OffscreenCanvas(w, h);
        const ctx = c.getContext('2d');
        ctx.fillStyle = '#203040';
        ctx.fillRect(0, 0, w, h);
        if (hidden) ctx.getTransform = undefined;
        if (hidden && noClip) ctx.clip = () => {};
        paint(ctx);
        out.push(ctx.getImageData(0, 0, w, h).data);
      }
      return out;
    };
    // The largest channel difference, and how much the picture differs from the plain background.
    window.differ = ([a, b]) => {
      let most = 0, drawn = 0;
      for (let i = 0; i < a.length; i++) {
        if (i % 4 === 3) continue;
        most = Math.max(most, Math.abs(a[i] - b[i]));
        drawn = Math.max(drawn, Math.abs(b[i] - [0x20, 0x30, 0x40][i % 4]));
      }
      return { most, drawn };
    };
  });
});
test.after(async () => { await browser.close(); });

test('a settled hit lighting and the health bar look as when scaled every frame', async () => {
  const map = mapText({ ar: 5, rows: ['100,100,1000,1,0', '300,100,1500,5,0'] });
  const r = await p.evaluate((map) => {
    const { view, v } = judged(map);
    const skin = skinOf(false);
    const out = {};
    // Whole and fractional places of the field, before the lighting settles and long after.
    for (const [name, ox, oy, at] of [['whole', 384, 126, 1800], ['fraction', 384.3, 126.6, 1800], ['late', 384.3, 126.6, 2000],
      ['growing', 384.3, 126.6, 1300]]) {
      const L = { ox, oy, k: 2.25, kh: 2.25 };
      out[name] = differ(twice(1000, 600, (ctx) => CursorView.drawJudgements(ctx, v, 1, at, view, skin, L, {}, 0, CursorView.SHOW, null)));
    }
    out.turned = differ(twice(1000, 600, (ctx) => {
      ctx.translate(500, 300);
      ctx.rotate(0.3);
      ctx.translate(-500, -300);
      CursorView.drawJudgements(ctx, v, 1, 1800, view, skin, { ox: 384, oy: 126, k: 2.25, kh: 2.25 }, {}, 0, CursorView.SHOW, null);
    }));
    for (const [name, x, y, hp] of [['hp whole', 0, 0, 80], ['hp fraction', 10.4, 7.7, 43]]) {
      out[name] = differ(twice(1300, 120, (ctx) => CursorView.skinHealth(ctx, v, 1, 1800, SKIN, hp, { at: 1000, hp }, x, y, 1.8)));
    }
    return out;
  }, map);
  for (const [name, d] of Object.entries(r)) {
    assert.ok(d.drawn > 40, `${name}: something was drawn (${d.drawn})`);
    assert.ok(d.most <= 3, `${name}: differs by up to ${d.most}`);
  }
  assert.deepEqual(errors, []);
});

test('sparks copied at quarter pixels look as the particle drawn at each spark\'s place', async () => {
  const map = mapText({ ar: 5, rows: ['100,100,1000,1,0', '300,100,1500,5,0'] });
  const r = await p.evaluate((map) => {
    const { view, v } = judged(map);
    const skin = skinOf(true);
    const show = CursorView.SHOW;
    return [1050, 1150, 1400, 1800].map((at) => differ(twice(1000, 600, (ctx) =>
      CursorView.drawJudgements(ctx, v, 1, at, view, skin, { ox: 384.3, oy: 126.6, k: 2.25, kh: 2.25 }, {}, 0, show, null))));
  }, map);
  // Many sparks overlap early on, each up to an eighth of a pixel off: a few levels each. Sparks
  // snapped to whole pixels differ by over 30 here, sparks a pixel off by over 50.
  for (const d of r) {
    assert.ok(d.drawn > 40, `sparks drawn (${d.drawn})`);
    assert.ok(d.most <= 16, `sparks differ by up to ${d.most}`);
  }
  assert.deepEqual(errors, []);
});

test('notes copied at quarter pixels look as drawn scaled, a pixel off would not; each colour its own copy', async () => {
  const map = mapText({ ar: 5, rows: ['100,100,1000,5,0', '300,200,1600,2,0,B|380:260|460:200,3,150'] });
  const r = await p.evaluate((map) => {
    const parsed = OsuMap.parse(map);
    const lk = OsuMap.look(parsed, '');
    const out = {};
    const scene = (skin, at, ox, oy, shift = 0) => (ctx) => {
      const k = 2.25, rr = lk.radius * k;
      const X = (q) => ox + q.x * k + shift, Y = (q) => oy + q.y * k;
      for (const o of parsed.objects) {
        const al = CursorView.alphas(o, at, lk.preempt, 0.6 * lk.preempt, false, o.i === 0);
        ctx.save();
        CursorView.drawSkinned(ctx, o, at, skin, X, Y, rr, k, lk.preempt, al, true, parsed, null, skin.settings, null, lk);
        ctx.restore();
      }
      ctx.globalAlpha = 1;
    };
    const warm = (paint) => { const c = new OffscreenCanvas(1000, 800); paint(c.getContext('2d')); paint(c.getContext('2d')); };
    // Heads and numbers waiting, the slider's end circle, ball and follow circle while it runs.
    for (const [name, at, ox, oy] of [['whole', 700, 100, 40], ['fraction', 700, 100.37, 40.61], ['running', 1800, 100.37, 40.61],
      ['turning', 2020, 100.9, 40.13]]) {
      warm(scene(SKIN, at, ox, oy));
      out[name] = differ(twice(1000, 800, scene(SKIN, at, ox, oy)));
    }
    // The measure itself: the same notes a pixel to the right are far off.
    const [kept] = twice(1000, 800, scene(SKIN, 700, 100.37, 40.61));
    const [, moved] = twice(1000, 800, scene(SKIN, 700, 100.37, 40.61, 1));
    out.moved = differ([kept, moved]);
    // Another combo colour (the map's own, say) has its own tinted copy, not the last one's.
    const other = { ...SKIN, settings: { ...SKIN.settings, combo: ['rgb(40,255,90)'] } };
    warm(scene(other, 700, 100.37, 40.61));
    out.recoloured = differ(twice(1000, 800, scene(other, 700, 100.37, 40.61)));
    return out;
  }, map);
  for (const [name, d] of Object.entries(r)) {
    assert.ok(d.drawn > 40, `${name}: something was drawn (${d.drawn})`);
    // At most an eighth of a pixel off: a hard edge (the pictures' bars) by up to 32 levels.
    if (name === 'moved') assert.ok(d.most > 100, `a pixel off differs by only ${d.most}`);
    else assert.ok(d.most <= 36, `${name}: differs by up to ${d.most}`);
  }
  assert.deepEqual(errors, []);
});

test('an approach circle with its empty middle clipped away is the very picture drawn whole', async () => {
  const map = mapText({ ar: 5, rows: ['100,100,1000,5,0', '256,192,3000,12,0,4000'] });
  const r = await p.evaluate((map) => {
    const parsed = OsuMap.parse(map);
    const lk = OsuMap.look(parsed, '');
    const [circle, spinner] = parsed.objects;
    const ring = (skin, at, ox, oy) => (ctx) => {
      const k = 2.25, X = (q) => ox + q.x * k, Y = (q) => oy + q.y * k;
      // Nothing but the approach circle: the head hidden.
      CursorView.drawSkinned(ctx, circle, at, skin, X, Y, lk.radius * k, k, lk.preempt, { head: 0, body: 0, ball: 1, approach: true },
        true, parsed, null, skin.settings, null, lk);
    };
    const out = [];
    // Four times the circle's size down to just over it, whole and fractional places; then a
    // thicker ring of the same size, whose middle is smaller.
    for (const [skin, at, ox, oy] of [[SKIN, 0, 100, 40], [SKIN, 150, 100.37, 40.61], [SKIN, 600, 100.5, 40.25],
      [SKIN, 990, 100.13, 40.87], [THICK, 150, 100.37, 40.61], [THICK, 600, 100.5, 40.25]]) {
      out.push({ at, ...differ(twice(1000, 800, ring(skin, at, ox, oy), true)) });
    }
    // The spinner's own approach circle, shrinking as it runs.
    const spin = (ctx) => CursorView.drawSkinned(ctx, spinner, 3400, { ...SKIN, el: (n) => (n === 'spinner-approachcircle' ? SKIN.el('approachcircle')
      : n === 'spinner-circle' ? SKIN.el('hitcircle') : null) }, (q) => 384.3 + q.x * 2.25, (q) => 126.6 + q.y * 2.25, lk.radius * 2.25, 2.25,
      lk.preempt, { head: 1, body: 1, ball: 1, approach: true }, true, parsed, null, SKIN.settings, null, lk);
    out.push({ at: 'spinner', ...differ(twice(1920, 1080, spin, true)) });
    return out;
  }, map);
  for (const { at, most, drawn } of r) {
    assert.ok(drawn > 40, `at ${at} the ring is drawn (${drawn})`);
    assert.equal(most, 0, `at ${at} the clipped ring differs by ${most}`);
  }
  assert.deepEqual(errors, []);
});

test('a snaking track painted within its own bounds: each part as a fresh picture of it', async () => {
  // One pass, so from its start the track goes away behind the ball; a curve, so the part's
  // bounds shrink on both sides.
  const map = mapText({ ar: 5, rows: ['60,300,1000,2,0,B|200:40|340:300|460:60,1,700'] });
  const r = await p.evaluate((map) => {
    const draw = (parsed, at) => {
      // The notes' copies are made on a second sight of a size: both sides draw them afresh.
      Storyboard.copies.clear();
      const c = new OffscreenCanvas(1920, 1080);
      const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
      const tr = new CursorView.Track();
      const s = [];
      for (let t = -2000; t <= 4000; t += 50) s.push({ t, x: 500, y: 380, k: 0 });
      tr.push(s);
      v.tracks.set(1, tr);
      const st = new CursorView.StatTrack();
      st.push({ at: -2000, mt: -2000, h: [0, 0, 0, 0] });
      v.stats.set(1, st);
      CursorView.draw(c, v, { at, map: { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null }, skin: SKIN,
        show: { keys: false, hp: false } });
      return c.getContext('2d').getImageData(0, 0, 1920, 1080).data;
    };
    const kept = OsuMap.parse(map);
    const out = [];
    // Growing, then going away: every moment drawn on the one kept slider against a new one.
    for (const at of [-100, 0, 150, 1100, 1500, 1900, 2300, 2600]) {
      const a = draw(kept, at), b = draw(OsuMap.parse(map), at);
      let most = 0, lit = 0;
      for (let i = 0; i < a.length; i++) { most = Math.max(most, Math.abs(a[i] - b[i])); if (i % 4 === 3 && b[i]) lit++; }
      out.push({ at, most, lit });
    }
    return out;
  }, map);
  for (const { at, most, lit } of r) {
    assert.ok(lit > 1000, `at ${at} the track is drawn`);
    assert.equal(most, 0, `at ${at} the kept picture differs by ${most}`);
  }
  assert.deepEqual(errors, []);
});

test('the plain look\'s kept bodies, rings and keys look as drawn afresh, frame after frame', async () => {
  // A slider of one pass (it snakes in, stays, goes away behind the ball), a circle, and a slider
  // of another shape from the same place, fading in at first, then as visible as the first, on which a kept
  // picture of the first would be stale; a cursor that presses and lets go of a key now and then.
  // Then the same with smaller circles, whose rings are not the first map's.
  const rows = ['60,300,1000,2,0,B|200:40|340:300|460:60,1,500', '300,320,1300,1,0', '60,300,1100,6,0,B|150:200|300:100,1,300'];
  const maps = [mapText({ ar: 5, rows }), mapText({ ar: 5, cs: 5, rows })];
  const r = await p.evaluate((maps) => {
    const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
    const tr = new CursorView.Track();
    const s = [];
    for (let t = -2000; t <= 4000; t += 50) s.push({ t, x: 200 + (t % 300) / 3, y: 250, k: t % 400 < 200 ? 1 : 0 });
    tr.push(s);
    v.tracks.set(1, tr);
    const st = new CursorView.StatTrack();
    for (let t = -2000; t <= 4000; t += 50) st.push({ at: t, mt: t, h: [0, 0, 0, 0], k: [Math.floor((t + 2000) / 400), 0, 0, 0], kp: t % 400 < 200 ? 1 : 0 });
    v.stats.set(1, st);
    const viewOf = (parsed) => ({ parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null });
    const strokes = { kept: 0, direct: 0 };
    const paint = (c, at, side, onto) => {
      const g = c.getContext('2d');
      const stroke = g.stroke.bind(g);
      g.stroke = (...a) => { strokes[side] = (strokes[side] || 0) + 1; return stroke(...a); };
      CursorView.draw(c, v, { at, map: onto, skin: null, show: { hp: false, trail: false } });
      g.stroke = stroke;
      return g.getImageData(0, 0, 1920, 1080).data;
    };
    // On a cleared canvas: compared as laid over black.
    const differ = overBlack;
    // The same canvas every frame, as a page draws. Warm, balls running, a key up and down: rings and keys are
    // kept once asked for often, a body from its second sight on.
    const kept = new OffscreenCanvas(1920, 1080);
    const out = [], counts = [];
    for (const [m, map] of maps.entries()) {
      const view = viewOf(OsuMap.parse(map));
      for (let n = 0; n < 30; n++) for (const at of [700, 1200]) paint(kept, at, 'kept', view);
      strokes.kept = strokes.direct = 0;
      for (const at of m ? [700, 1000, 1720] : [400, 450, 500, 700, 720, 740, 760, 800, 900, 1000, 1050, 1100, 1300, 1400, 1700, 1720, 1900, 2350]) {
        let a;
        for (let n = 0; n < 3; n++) a = paint(kept, at, 'kept', view);
        // Against the notes of the map read afresh, seen once: their bodies stroked, the rings
        // copied as on the kept side. Then against everything drawn directly (the transform
        // hidden): rings where they are, not at the nearest quarter of a pixel.
        const once = new OffscreenCanvas(1920, 1080);
        const direct = new OffscreenCanvas(1920, 1080);
        direct.getContext('2d').getTransform = undefined;
        out.push({ at, m, bodies: differ(a, paint(once, at, 'once', viewOf(OsuMap.parse(map)))), all: differ(a, paint(direct, at, 'direct', view)) });
      }
      counts.push({ ...strokes });
    }
    return { out, counts };
  }, maps);
  for (const { at, m, bodies, all } of r.out) {
    assert.ok(bodies.lit > 1000 && all.lit > 1000, `map ${m} at ${at}: the notes are drawn`);
    // A round end stroked at another place on the canvas comes out some levels apart here and
    // there; a stale body (another part, alpha or slider) differs all over.
    assert.ok(bodies.most <= 32 && bodies.off < 1000, `map ${m} at ${at}: the kept bodies differ by ${bodies.most} in ${bodies.off} pixels`);
    // A ring's edge an eighth of a pixel off, rasterised in quarters of a pixel down: up to a
    // third of its coverage. A ring or a key cell a pixel off, or a key lit that is not, differs
    // by all of it.
    assert.ok(all.most <= 96, `map ${m} at ${at}: the kept pictures differ by ${all.most}`);
  }
  // Three frames a moment on the kept side against one drawn directly: fewer strokes all told
  // means pictures were copied, not stroked.
  for (const [m, c] of r.counts.entries()) assert.ok(c.kept < c.direct * 2, `map ${m}: kept ${c.kept} strokes, directly ${c.direct}`);
  assert.deepEqual(errors, []);
});

test('kept rings of many colours drawn in turn are each made once, not again and again', async () => {
  // Twenty players' cursors, each its own colour, with the notes' rings: more kinds of ring than a
  // small store keeps at once would make some again on every round (sixteen canvases each time).
  const made = await p.evaluate((map) => {
    const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
    const tr = new CursorView.Track();
    tr.push([{ t: 0, x: 200, y: 250, k: 0 }, { t: 5000, x: 300, y: 250, k: 0 }]);
    v.tracks.set(1, tr);
    const parsed = OsuMap.parse(map);
    const view = { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null };
    const c = new OffscreenCanvas(1280, 720);
    const colours = Array.from({ length: 20 }, (_, i) => 'hsl(' + i * 18 + ',70%,60%)');
    const round = () => { for (const colour of colours) CursorView.draw(c, v, { at: 1000, map: view, skin: null, colors: { 1: colour } }); };
    for (let n = 0; n < 30; n++) round();
    let count = 0;
    const Plain = OffscreenCanvas;
    window.OffscreenCanvas = class extends Plain { constructor(w, h) { super(w, h); count++; } };
    try { for (let n = 0; n < 5; n++) round(); } finally { window.OffscreenCanvas = Plain; }
    return count;
  }, mapText({ ar: 5, rows: ['100,100,1100,1,0', '300,200,1300,2,0,L|400:200,1,100'] }));
  assert.equal(made, 0, 'canvases made after every kind of ring was kept');
  assert.deepEqual(errors, []);
});

test('follow points placed by setting the transform and filled a line at a time look as each dash drawn alone', async () => {
  // Two notes far apart on a slant: the dashes between them, turned, lie clear of both notes.
  const map = mapText({ ar: 5, rows: ['20,60,1000,5,0', '500,360,1600,1,0'] });
  const r = await p.evaluate((map) => {
    const parsed = OsuMap.parse(map);
    const view = { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null };
    const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
    const tr = new CursorView.Track();
    tr.push([{ t: -2000, x: 20, y: 380, k: 0 }, { t: 4000, x: 20, y: 380, k: 0 }]);
    v.tracks.set(1, tr);
    const out = [];
    // Coming in one after another, all in at rest, going away.
    for (const at of [500, 700, 1000, 1100, 1180]) {
      const [a, b] = [false, true].map((hidden) => {
        const c = new OffscreenCanvas(1920, 1080);
        const g = c.getContext('2d');
        if (hidden) g.getTransform = undefined;
        CursorView.draw(c, v, { at, map: view, skin: null });
        return g.getImageData(750, 450, 440, 300).data;
      });
      // As laid over black, as above.
      let most = 0, lit = 0;
      for (let i = 0; i < a.length; i++) {
        const q = i - (i % 4) + 3;
        most = Math.max(most, i % 4 === 3 ? Math.abs(a[i] - b[i]) : Math.abs(a[i] * a[q] - b[i] * b[q]) / 255);
        if (i % 4 === 3 && b[i] > 40) lit++;
      }
      out.push({ at, most: Math.round(most), lit });
    }
    return out;
  }, map);
  for (const { at, most, lit } of r) {
    assert.ok(lit > 50, `at ${at} dashes are drawn (${lit})`);
    // Drawn under a turned transform a dash is rasterised from a rounded rectangle of its own; its
    // path set down already turned keeps the path's own corners, and a line's dashes in one path
    // are one shape: edges some levels apart, the dashes where they were. A dash turned the wrong
    // way or a pixel off differs by all of it.
    assert.ok(most <= 24, `at ${at} the dashes differ by ${most}`);
  }
  assert.deepEqual(errors, []);
});

test('a head copied whole from a picture of its own looks as drawn in parts, faded in or fading; remade when its place, size or number changes', async () => {
  // Two circles of one combo, both fully faded in at 900, the cursor far from them (HardRock's
  // flip puts their heads at other fractions of a pixel down). Frame after
  // frame on kept canvases (one per size): as it is, turned by HardRock (the heads elsewhere),
  // on a smaller canvas (another size), renumbered, moved by a pixel (a fraction of one on the
  // canvas) across then down, fading in (one picture for every alpha), and back as it was; each
  // against the same frame of the map read afresh, whose heads are drawn in parts (seen once).
  const map = mapText({ ar: 5, rows: ['100,101,1000,5,0', '300,151,1100,1,0'] });
  const r = await p.evaluate((map) => {
    const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
    const tr = new CursorView.Track();
    tr.push([{ t: -2000, x: 500, y: 380, k: 0 }, { t: 4000, x: 500, y: 380, k: 0 }]);
    v.tracks.set(1, tr);
    const parsed = OsuMap.parse(map);
    const views = { plain: { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null },
      HR: { parsed, look: OsuMap.look(parsed, 'HR'), time: (t) => t, judged: null, sb: null } };
    const show = { hp: false, trail: false, keys: false, score: false, combo: false, hits: false, acc: false, pp: false, ur: false };
    const paint = (c, view, at = 900) => {
      const g = c.getContext('2d');
      // Every call that lays something down.
      let calls = 0;
      const kinds = ['drawImage', 'stroke', 'fill', 'fillText'];
      const own = kinds.map((kind) => g[kind].bind(g));
      kinds.forEach((kind, i) => { g[kind] = (...a) => { calls++; return own[i](...a); }; });
      CursorView.draw(c, v, { at, map: view, skin: null, show });
      kinds.forEach((kind, i) => { g[kind] = own[i]; });
      return { data: g.getImageData(0, 0, c.width, c.height).data, calls };
    };
    const differ = (a, b) => {
      let most = 0, lit = 0;
      for (let i = 0; i < a.length; i++) {
        const q = i - (i % 4) + 3;
        most = Math.max(most, i % 4 === 3 ? Math.abs(a[i] - b[i]) : Math.abs(a[i] * a[q] - b[i] * b[q]) / 255);
        if (i % 4 === 3 && b[i] > 200) lit++;
      }
      return { most: Math.round(most), lit };
    };
    const kept = { 1920: new OffscreenCanvas(1920, 1080), 1280: new OffscreenCanvas(1280, 720) };
    // Warm: the rings' and discs' quarter pictures made, so both sides copy the same ones.
    for (let n = 0; n < 30; n++) paint(kept[1920], views.plain);
    const out = [];
    const second = parsed.objects[1];
    const [x0, y0] = [second.x, second.y];
    const still = [900, 900, 900];
    for (const [name, look, w, number, dx, dy, times] of [['as it is', 'plain', 1920, 2, 0, 0, still], ['turned', 'HR', 1920, 2, 0, 0, still],
      ['smaller', 'plain', 1280, 2, 0, 0, still], ['renumbered', 'plain', 1280, 7, 0, 0, still], ['moved across', 'plain', 1920, 2, 1, 0, still],
      ['moved down', 'plain', 1920, 2, 1, 1, still], ['fading in', 'plain', 1920, 2, 1, 1, [300, 350, 400]], ['as it was', 'plain', 1920, 2, 0, 0, still]]) {
      Object.assign(second, { n: number, x: x0 + dx, y: y0 + dy });
      let a;
      for (const at of times) a = paint(kept[w], views[look], at);
      const fresh = OsuMap.parse(map);
      Object.assign(fresh.objects[1], { n: number, x: x0 + dx, y: y0 + dy });
      const once = new OffscreenCanvas(w, w === 1920 ? 1080 : 720);
      const b = paint(once, { ...views[look], parsed: fresh }, times[2]);
      out.push({ name, fading: times !== still, calls: [a.calls, b.calls], ...differ(a.data, b.data) });
    }
    return out;
  }, map);
  for (const { name, fading, calls, most, lit } of r) {
    assert.ok(lit > (fading ? 100 : 500), `${name}: the heads are drawn (${lit})`);
    // Each head one copy where drawn in parts it takes a disc, a ring and a number; fading, the
    // disc and one copy.
    assert.ok(calls[0] <= calls[1] - (fading ? 2 : 4), `${name}: ${calls[0]} calls kept, ${calls[1]} in parts`);
    // Laid at whole pixels as painted, the same copies and number: rounding apart. A head of
    // another place, size or number differs by all of its ring or its figures.
    assert.ok(most <= 4, `${name}: the kept heads differ by ${most}`);
  }
  assert.deepEqual(errors, []);
});

test('the plain hit counts row copied from a picture of its own looks as drawn in place; remade when a count or its size changes', async () => {
  // The row's counts change now and then (one growing wider than the row was), then its size: each
  // state drawn three frames running on one canvas, half transparent, against it drawn in place.
  const r = await p.evaluate(() => {
    const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
    const st = new CursorView.StatTrack();
    const counts = [[5, 0, 0, 0], [6, 1, 0, 0], [6, 1, 0, 3], [123456, 1, 0, 3], [5, 0, 0, 0]];
    counts.forEach((h, i) => st.push({ at: i * 1000, mt: i * 1000, sc: 0, a: 100, c: 0, h, k: [0, 0, 0, 0] }));
    v.stats.set(1, st);
    const show = (sz) => ({ ...CursorView.SHOW, score: false, hp: false, acc: false, pp: false, mods: false, combo: false, ur: false, sz: { hits: sz } });
    const paint = (c, t, sz) => {
      const g = c.getContext('2d');
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.clearRect(0, 0, c.width, c.height);
      g.globalAlpha = 0.6;
      let texts = 0;
      const fillText = g.fillText.bind(g);
      g.fillText = (...a) => { texts++; return fillText(...a); };
      CursorView.drawPlayerHud(g, v, 1, t, {}, 1920, 1080, 2.25, { show: show(sz) });
      g.fillText = fillText;
      g.globalAlpha = 1;
      return { data: g.getImageData(1000, 960, 920, 120).data, texts };
    };
    const kept = new OffscreenCanvas(1920, 1080);
    const out = [];
    for (const [t, sz] of [[0, 1], [1000, 1], [2000, 1], [3000, 1], [3000, 1.5], [4000, 1.5], [4000, 1]]) {
      let a;
      for (let n = 0; n < 3; n++) a = paint(kept, t, sz);
      const direct = new OffscreenCanvas(1920, 1080);
      direct.getContext('2d').getTransform = undefined;
      const b = paint(direct, t, sz);
      let most = 0, lit = 0;
      for (let i = 0; i < a.data.length; i++) {
        const q = i - (i % 4) + 3;
        most = Math.max(most, i % 4 === 3 ? Math.abs(a.data[i] - b.data[i]) : Math.abs(a.data[i] * a.data[q] - b.data[i] * b.data[q]) / 255);
        if (i % 4 === 3 && b.data[i] > 100) lit++;
      }
      out.push({ t, sz, most: Math.round(most), lit, texts: [a.texts, b.texts] });
    }
    return out;
  });
  for (const { t, sz, most, lit, texts } of r) {
    assert.ok(lit > 200, `${t} at ${sz}: the row is drawn (${lit})`);
    assert.deepEqual(texts, [0, 8], `${t} at ${sz}: texts drawn kept and in place`);
    // Painted at the same fractions of a pixel and laid at whole pixels: rounding apart. A count
    // of another state, or a row of another size, differs by all of its figures.
    assert.ok(most <= 4, `${t} at ${sz}: the kept row differs by ${most}`);
  }
  assert.deepEqual(errors, []);
});
