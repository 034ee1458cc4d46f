// The plain look's kept pictures and the side-by-side copy, in Chromium: circles and their edges
// copied from pictures made once look as painted straight onto the picture, at any
// fraction of a pixel and at each pane's size; a drawing kept under one key is never drawn for
// another; panes copied over an old picture leave nothing of it behind.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../fakes/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const script = (name) => readFileSync(join(root, 'ui', name), 'utf8');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

let browser, p;
const errors = [];
test.before(async () => {
  browser = await launchChromium();
  p = await browser.newPage();
  p.on('pageerror', (e) => errors.push(String(e)));
  await p.setContent('<!doctype html><html><body></body></html>');
  for (const name of ['osumap.js', 'picture-copies.js', 'cursor-view.js']) await p.addScriptTag({ content: script(name) });
  await p.evaluate(() => {
    // A viewer whose cursor rests at (500, 380) with a key down, its numbers from the start.
    window.viewer = (id = 1) => {
      const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
      const tr = new CursorView.Track();
      const s = [];
      for (let t = -2000; t <= 6000; t += 50) s.push({ t, x: 500, y: 380, k: 1 });
      tr.push(s);
      v.tracks.set(id, tr);
      const st = new CursorView.StatTrack();
      st.push({ at: -2000, mt: -2000, sc: 12345, a: 98.5, c: 12, h: [10, 1, 0, 0], k: [3, 1, 0, 0], hp: 80 });
      v.stats.set(id, st);
      return v;
    };
    window.mapOf = (text, mods = '') => {
      const parsed = OsuMap.parse(text);
      return { parsed, look: OsuMap.look(parsed, mods), time: (t) => t, judged: null, sb: null };
    };
    // The picture as the page draws it (after a few frames, so every kept picture is made) and as
    // drawn with the context's transform hidden, which paints every part straight onto it.
    window.both = (w, h, paint) => {
      const out = [];
      for (const direct of [false, true]) {
        const c = new OffscreenCanvas(w, h);
        const ctx = c.getContext('2d');
        if (direct) ctx.getTransform = undefined;
        for (let n = 0; n < (direct ? 1 : 3); n++) {
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          ctx.fillStyle = '#203040';
          ctx.fillRect(0, 0, w, h);
          paint(ctx, c);
        }
        // Seen over an opaque ground, as on screen: the colour of an all but clear pixel counts
        // only by what it adds.
        const seen = new OffscreenCanvas(w, h);
        const g = seen.getContext('2d');
        g.fillStyle = '#203040';
        g.fillRect(0, 0, w, h);
        g.drawImage(c, 0, 0);
        out.push(g.getImageData(0, 0, w, h).data);
      }
      return out;
    };
    window.differ = ([a, b]) => {
      let most = 0, drawn = 0;
      for (let i = 0; i < a.length; i++) {
        if (i % 4 === 3) continue;
        most = Math.max(most, Math.abs(a[i] - b[i]));
        drawn = Math.max(drawn, Math.abs(b[i] - [0x20, 0x30, 0x40][i % 4]));
      }
      return { most, drawn };
    };
    // draw() onto a context that is not a canvas of its own: the page's canvas stand-in.
    window.onto = (ctx, w, h) => ({ width: w, height: h, getContext: () => ctx });
  });
});
test.after(async () => { await browser.close(); });

test('plain circles and their edges copied from kept pictures look as painted every frame', async () => {
  // Circles fading in and settled, a slider with its ball running, a spinner; at a whole and at a
  // fractional place of the field (screen scaling moves it), full size and a pane's size.
  const map = mapText({ ar: 5, rows: ['100,100,1000,1,0', '300.3,100,1400,1,0', '200,250,1500,2,0,B|300:300|420:240,1,260', '256,192,3000,12,0,4000'] });
  const r = await p.evaluate((map) => {
    const view = mapOf(map);
    const v = viewer();
    const out = {};
    for (const [name, w, h, at, area] of [
      ['whole', 1920, 1080, 1000, null], ['fading', 1920, 1080, 700, null], ['ball', 1920, 1080, 1700, null],
      ['fraction', 1920, 1080, 1000, { mode: 'play', x: 0.37, y: 0.61, w: 0.81, h: 0.83 }],
      ['pane', 961, 517, 1700, null], ['spinner', 1920, 1080, 2950, null]]) {
      out[name] = differ(both(w, h, (ctx) => CursorView.draw(onto(ctx, w, h), v, { at, map: view, skin: null, show: { area } })));
    }
    return out;
  }, map);
  // Painted on a clear picture and laid over the ground, or straight onto it: a few levels of
  // rounding where a translucent edge lies over another. A circle an eighth of a pixel off
  // differs by over 90 here.
  for (const [name, d] of Object.entries(r)) {
    assert.ok(d.drawn > 40, `${name}: something was drawn (${d.drawn})`);
    assert.ok(d.most <= 8, `${name}: differs by up to ${d.most}`);
  }
  assert.deepEqual(errors, []);
});

test('a drawing kept under one key: another key, size or place paints afresh', async () => {
  const r = await p.evaluate(() => {
    const owner = {};
    const ringAt = (radius) => (g, x, y) => {
      g.beginPath();
      g.arc(x + 40, y + 40, radius, 0, Math.PI * 2);
      g.lineWidth = 3;
      g.strokeStyle = '#fff';
      g.stroke();
    };
    const draws = [['a', 20, 30, 30], ['a', 20, 30, 30], ['a', 20, 30.5, 30.25], ['a', 20, 30.5, 30.25], ['b', 33, 30.5, 30.25],
      ['b', 33, 30.5, 30.25], ['a', 20, 30.5, 30.25]];
    const out = [];
    for (const [key, radius, x, y] of draws) {
      const pair = both(120, 120, (ctx) => {
        if (!PictureCopies.paint(ctx, owner, key, x, y, 80, 80, ringAt(radius))) ringAt(radius)(ctx, x, y);
      });
      out.push({ key, radius, ...differ(pair) });
    }
    return out;
  });
  for (const d of r) {
    assert.ok(d.drawn > 100, `${d.key}: drawn`);
    // Painted on a clear picture and laid over the ground, or straight onto it: rounding apart.
    assert.ok(d.most <= 2, `key ${d.key} radius ${d.radius}: the copy differs by ${d.most}`);
  }
  assert.deepEqual(errors, []);
});

test('panes copied over an old picture leave nothing of it: the bar and the strips are cleared', async () => {
  const map = mapText({ ar: 5, rows: ['100,100,1000,1,0', '300,200,1200,1,0'] });
  const r = await p.evaluate((map) => {
    const view = mapOf(map);
    const columns = [[1, 2], [3]].map((col) => col.map((id) => ({ id, viewer: viewer(id), map: view, metas: {}, at: 900 })));
    const out = [];
    // Sizes that leave a strip right of the panes and under the two stacked ones.
    for (const [w, h, bar] of [[1001, 601, { clock: '1:00', rows: [{ name: 'Rin', main: '12' }] }], [1000, 600, {}]]) {
      // Twice, so the panes' own kept pictures are made before the two compared.
      const fresh = new OffscreenCanvas(w, h);
      CursorView.split(fresh, columns, { skin: null, bar });
      CursorView.split(fresh, columns, { skin: null, bar });
      const old = new OffscreenCanvas(w, h);
      const g = old.getContext('2d');
      g.fillStyle = 'rgba(255,0,0,.5)';
      g.fillRect(0, 0, w, h);
      g.globalAlpha = 0.3;
      CursorView.split(old, columns, { skin: null, bar });
      const a = fresh.getContext('2d').getImageData(0, 0, w, h).data, b = g.getImageData(0, 0, w, h).data;
      let most = 0, lit = 0;
      for (let i = 0; i < a.length; i++) { most = Math.max(most, Math.abs(a[i] - b[i])); if (i % 4 === 3 && a[i]) lit++; }
      out.push({ w, most, lit, corner: Array.from(b.slice((w * h - 1) * 4)) });
    }
    return out;
  }, map);
  for (const { w, most, lit, corner } of r) {
    assert.ok(lit > 10000, `${w}: the panes are drawn`);
    assert.equal(most, 0, `${w}: the old picture shows through by ${most}`);
    assert.deepEqual(corner, [0, 0, 0, 0], `${w}: the corner no pane covers is cleared`);
  }
  assert.deepEqual(errors, []);
});
