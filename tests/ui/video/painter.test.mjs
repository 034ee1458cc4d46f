// The frame painter over a fake canvas whose picture is one number: a draw lays the source's
// number over it at the current opacity, so blending and drawing order show in the result.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const RV = require('../../../ui/replay-video.js');
const { env, painter, overlay, backdrop, covers } = RV.internals;

function fakeCanvas(w, h) {
  const c = { width: w, height: h, value: null, ops: [] };
  const g = {
    globalAlpha: 1, fillStyle: '', font: '', textAlign: '',
    fillRect() {
      const a = /^rgba\(0, 0, 0, ([\d.]+)\)$/.exec(this.fillStyle);
      c.value = a ? c.value * (1 - Number(a[1])) : 0;
      c.ops.push(['fill', this.fillStyle]);
    },
    drawImage(src) { c.value = c.value == null ? src.value : c.value * (1 - this.globalAlpha) + src.value * this.globalAlpha; c.ops.push(['image', src.value]); },
    measureText(s) { return { width: s.length * 10 }; },
    save() {}, restore() {}, beginPath() {}, fill() { c.ops.push(['box', this.fillStyle, this.globalAlpha]); },
    roundRect(x, y, bw, bh, r) { c.ops.push(['rect', x, y, bw, bh, r]); },
    fillText(s, x, y, max) { c.ops.push(['text', s, this.font, this.fillStyle, y, max, this.globalAlpha]); },
  };
  c.getContext = (kind, o) => { if (!c.asked) c.asked = o || {}; return g; };
  return c;
}
env.canvas = fakeCanvas;

function source(log) {
  return {
    ready: async () => {}, sids: () => [0, 5],
    title: () => ({ name: 'Player', what: 'Some map [Hard]', line: '98.5% · 300x' }),
    fork: () => ({
      seek: (t) => log.push(['seek', t]),
      draw: (t, layer) => { log.push(['draw', t]); layer.value = t; return 5; },
    }),
  };
}

test('frames seek only when not the next one; motion blur leaves the average of four moments', async () => {
  const plan = { w: 1280, h: 720, fps: 60 };
  const part = { from: 1000, to: 5000 };
  for (const blur of [false, true]) {
    globalThis.ViewOpts = { v: { bg: false, dim: 80, blur }, show: () => ({}) };
    const log = [];
    const p = await painter(source(log), part, plan, { title: false });
    for (const f of [0, 1, 2, 10]) p.draw(f);
    const seeks = log.filter((x) => x[0] === 'seek');
    assert.equal(seeks.length, 2, 'a seek at the start and one at the jump');
    const t10 = 1000 + 10 * 1000 / 60;
    if (!blur) assert.equal(p.canvas.value, t10);
    else {
      assert.ok(Math.abs(p.canvas.value - t10) < 1e-9, 'average of the four moments: ' + p.canvas.value);
      const draws = log.filter((x) => x[0] === 'draw').slice(-4).map((x) => x[1] - t10);
      assert.deepEqual(draws.map((d) => Math.round(d * 60 / 1000 * 1000) / 1000), [-0.375, -0.125, 0.125, 0.375]);
      // Never before the part's start.
      assert.ok(log.filter((x) => x[0] === 'draw').every((x) => x[1] >= 1000));
    }
  }
  delete globalThis.ViewOpts;
});

test('the title card: shown, fading from 1.5 s, gone at 2.1 s, scaled to the height', () => {
  const card = { name: 'Player', what: 'x'.repeat(50), line: 'line' };
  const cases = [[0, 1], [1500, 1], [1800, 0.5], [2099, 1 / 600], [2100, null]];
  for (const [ms, alpha] of cases) {
    const c = fakeCanvas(1920, 1080);
    overlay(c.getContext(), ms, card, 1920, 1080);
    const texts = c.ops.filter((o) => o[0] === 'text');
    if (alpha == null) { assert.deepEqual(c.ops, [], 'gone at ' + ms); continue; }
    assert.ok(texts.every((t) => Math.abs(t[6] - alpha) < 1e-9), 'opacity at ' + ms);
    assert.deepEqual(texts.map((t) => [t[1], t[2], t[3]]), [
      ['Player', '800 45px sans-serif', '#ff66aa'], ['x'.repeat(50), '600 26px sans-serif', '#f6eef2'],
      ['line', '700 23px sans-serif', '#ffd36e'], ['Mireloquin', '700 17px sans-serif', 'rgba(255, 255, 255, .45)']]);
    const [, x, y, bw, bh, r] = c.ops.find((o) => o[0] === 'rect');
    // what is 500 px wide in the fake: box 500 + 96, centred.
    assert.deepEqual([bw, bh, r, x, y], [500 + 96, 225, 27, (1920 - 596) / 2, (1080 - 225) / 2]);
    assert.equal(texts[0][5], 596 - 48, 'the name is squeezed to the box less 32');
    assert.equal(texts[0][4], y + 69);
  }
  const none = fakeCanvas(640, 360);
  overlay(none.getContext(), 100, null, 640, 360);
  assert.deepEqual(none.ops, [], 'no card when the title is off');
  const narrow = fakeCanvas(640, 360);
  overlay(narrow.getContext(), 0, { name: 'a', what: 'w'.repeat(200), line: '' }, 640, 360);
  assert.equal(narrow.ops.find((o) => o[0] === 'rect')[3], 0.86 * 640, 'at most 86 % wide');
});

test('backgrounds: covers fetched once, seven held, failures and full dim give black', async () => {
  covers.clear();
  const asked = [];
  env.fetch = async (url) => { asked.push(url); return url.endsWith('/13') ? { ok: false } : { ok: true, blob: async () => url }; };
  env.bitmap = async () => ({ width: 100, height: 50, value: 9 });
  globalThis.CONFIG = { BACKEND_URL: 'https://svc' };
  const bg = await backdrop(1, 400, 100, true, 50);
  assert.equal(bg.value, 4.5, 'cover over black, then half dimmed');
  assert.deepEqual(bg.ops.map((o) => o[0] === 'fill' ? o[1] : o[0]), ['#000', 'image', 'rgba(0, 0, 0, 0.5)']);
  await backdrop(1, 400, 100, true, 20);
  assert.deepEqual(asked, ['https://svc/api/map-cover/1']);
  for (const [sid, on, dim] of [[0, true, 0], [2, false, 0], [3, true, 100]]) assert.equal((await backdrop(sid, 10, 10, on, dim)).value, 0, 'black ' + sid);
  assert.equal((await backdrop(13, 10, 10, true, 0)).value, 0, 'a failed cover is black');
  for (let sid = 20; sid < 27; sid++) await backdrop(sid, 10, 10, true, 0);
  asked.length = 0;
  await backdrop(1, 10, 10, true, 0);
  assert.deepEqual(asked, ['https://svc/api/map-cover/1'], 'the oldest was dropped for the eighth');
  assert.ok(covers.size <= 7);
  delete globalThis.CONFIG;
});

test('the painter waits for the viewer\'s faces and the skin it draws with before its canvases are made, at most 5 s', async (t) => {
  const plan = { w: 320, h: 180, fps: 60 };
  const part = { from: 0, to: 1000 };
  globalThis.ViewOpts = { v: { bg: false, dim: 0, blur: false }, show: () => ({}) };
  const made = [];
  env.canvas = (w, h) => { made.push([w, h]); return fakeCanvas(w, h); };
  const settle = async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r)); };
  // A lent skin is the one drawn with, so it is the one waited for.
  const lentSkin = { name: 'lent' };
  for (const lent of [null, lentSkin]) {
    globalThis.Skins = { lentSkin: () => lent };
    let faces, skin;
    const asked = [];
    globalThis.CursorView = {
      fontsReady: () => new Promise((r) => { faces = r; }),
      skinReady: (s) => { asked.push(s); return new Promise((r) => { skin = r; }); },
    };
    made.length = 0;
    let done = false;
    const p = painter(source([]), part, plan, { title: false }).then((x) => { done = true; return x; });
    await settle();
    assert.deepEqual(asked, [lent]);
    faces(true);
    await settle();
    assert.equal(done, false, 'the faces alone are not enough');
    assert.deepEqual(made, []);
    skin(lent);
    (await p).draw(0);
    assert.ok(made.length > 0);
    // Each frame is read back: its canvases are asked for as such before the viewer draws on them.
    assert.equal((await p).canvas.asked.willReadFrequently, true);
  }
  // A face or a skin that never comes: drawn as things are after the wait.
  t.mock.timers.enable({ apis: ['setTimeout'] });
  globalThis.CursorView = { fontsReady: () => Promise.resolve(true), skinReady: () => new Promise(() => {}) };
  let done = false;
  const q = painter(source([]), part, plan, { title: false }).then((x) => { done = true; return x; });
  await settle();
  t.mock.timers.tick(4999);
  await settle();
  assert.equal(done, false);
  t.mock.timers.tick(1);
  await q;
  t.mock.timers.reset();
  env.canvas = fakeCanvas;
  delete globalThis.CursorView;
  delete globalThis.ViewOpts;
  delete globalThis.Skins;
});

test('the viewer\'s faces: ready once each of the three has loaded, not without a font list or with one missing', async () => {
  const CV = require('../../../ui/cursor-view.js');
  const asked = [];
  const cases = [
    ['no font list', null, false],
    ['all three', (f) => [{ family: f }], true],
    ['one not declared', (f) => (f.includes('Bricolage') ? [] : [{ family: f }]), false],
    ['a face fails', (f) => (f.includes('DM Sans') ? Promise.reject(new Error('network')) : [{ family: f }]), false],
  ];
  for (const [name, load, want] of cases) {
    globalThis.document = load ? { fonts: { load: async (f) => { asked.push(f); return load(f); } } } : {};
    assert.equal(await CV.fontsReady(), want, name);
  }
  delete globalThis.document;
  assert.deepEqual(asked.slice(0, 3), ['350 16px Unbounded', '400 16px "DM Sans"', '600 16px "Bricolage Grotesque"']);
});
