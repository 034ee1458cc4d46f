// Side by side in Chromium: each pane's picture replaces what lay under it, and what no pane
// covers (the bar, the strips whole pixels leave) is cleared, so nothing of an old picture shows.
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
  });
});
test.after(async () => { await browser.close(); });

test('panes copied over an old picture leave nothing of it: the bar and the strips are cleared', async () => {
  const map = mapText({ ar: 5, rows: ['100,100,1000,1,0', '300,200,1200,1,0'] });
  const r = await p.evaluate((map) => {
    const view = mapOf(map);
    const columns = [[1, 2], [3]].map((col) => col.map((id) => ({ id, viewer: viewer(id), map: view, metas: {}, at: 900 })));
    const out = [];
    // Sizes that leave a strip right of the panes and under the two stacked ones.
    for (const [w, h, bar] of [[1001, 601, { clock: '1:00', rows: [{ name: 'Rin', main: '12' }] }], [1000, 600, {}]]) {
      const fresh = new OffscreenCanvas(w, h);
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
