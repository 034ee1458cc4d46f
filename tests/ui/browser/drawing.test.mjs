// The replay picture in Chromium: pixels read back where the layout puts a note (and HardRock moves
// it), Hidden leaving nothing late in the approach, Flashlight dark past 1.4R, and a real replay
// judged and drawn to its failed end without a page error, and panes side by side leaving nothing
// of an older picture.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../fakes/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const script = (name) => readFileSync(join(root, 'ui', name), 'utf8');
const { mapText } = await import(join(root, 'tests', 'ui', 'engine', 'play-builder.js'));

async function page(browser) {
  const p = await browser.newPage();
  const errors = [];
  p.on('pageerror', (e) => errors.push(String(e)));
  await p.setContent('<!doctype html><html><body style="margin:0;background:#000"></body></html>');
  for (const name of ['mods.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'osr.js', 'osr-play.js']) await p.addScriptTag({ content: script(name) });
  return { p, errors };
}

// Draws one map at one moment with a player resting at (cx, cy); answers the alpha at each probe.
function probe(p, { text, mods = '', at, cursor = [500, 380], probes, fl = true }) {
  return p.evaluate(({ text, mods, at, cursor, probes, fl }) => {
    const parsed = OsuMap.parse(text);
    const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
    const tr = new CursorView.Track();
    const s = [];
    for (let t = 0; t <= 7000; t += 50) s.push({ t, x: cursor[0], y: cursor[1], k: 0 });
    tr.push(s);
    v.tracks.set(1, tr);
    const st = new CursorView.StatTrack();
    st.push({ at: 0, mt: 0, sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], k: [0, 0, 0, 0] });
    v.stats.set(1, st);
    const c = new OffscreenCanvas(1920, 1080);
    CursorView.draw(c, v, { at, map: { parsed, look: OsuMap.look(parsed, mods), time: (t) => t }, skin: null, fl,
      show: { keys: false, hp: false, score: false, acc: false, pp: false, combo: false, hits: false, trail: false }, metas: { 1: { mods } } });
    const ctx = c.getContext('2d');
    return probes.map(([x, y]) => ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data[3]);
  }, { text, mods, at, cursor, probes, fl });
}

test('pixels: the layout, HardRock, Hidden late in the approach, Flashlight', async () => {
  const browser = await launchChromium();
  try {
    const { p, errors } = await page(browser);
    const k = 2.25, r = (54.4 - 4.48 * 4) * k;
    const one = mapText({ ar: 5, rows: ['256,192,5000,1,0'] });
    // The head's white ring at its radius; the middle of the field otherwise clear.
    const [ring, beside] = await probe(p, { text: one, at: 4950, probes: [[960 + r, 558], [960 + r + 30, 558]] });
    assert.ok(ring > 200, 'ring at (960 + r, 558): ' + ring);
    assert.equal(beside, 0);
    const up = mapText({ ar: 5, rows: ['256,100,5000,1,0'] });
    const [plain, flipped] = await probe(p, { text: up, at: 4950, probes: [[960 + r, 126 + 100 * k], [960 + r, 126 + 284 * k]] });
    assert.ok(plain > 200 && flipped === 0, `no mods: ${plain} ${flipped}`);
    const [plainHr, flippedHr] = await probe(p, { text: up, mods: 'HR', at: 4950, probes: [[960 + r, 126 + 100 * k], [960 + r, 126 + 284 * k]] });
    assert.ok(plainHr === 0 && flippedHr > 200, `HR: ${plainHr} ${flippedHr}`);
    // Hidden at 70 % of the approach (P = 1200): nothing of the second note, no approach circle.
    const two = mapText({ ar: 5, rows: ['100,100,2000,5,0', '256,192,5000,1,0'] });
    const around = [];
    for (let a = 0; a < 16; a++) for (const rr of [0, r * 0.5, r, r * 2, r * 2.5]) around.push([960 + rr * Math.cos(a), 558 + rr * Math.sin(a)]);
    const hidden = await probe(p, { text: two, mods: 'HD', at: 3800 + 0.7 * 1200, probes: around });
    assert.equal(Math.max(...hidden), 0, 'Hidden leaves nothing');
    const seen = await probe(p, { text: two, at: 3800 + 0.7 * 1200, probes: around });
    assert.ok(Math.max(...seen) > 0, 'without Hidden the note is there');
    // Flashlight with the cursor on the note, a combo of 0 (R = 125 osu! px): clear inside R, dark past 1.4R.
    const R = 125 * k;
    const fl = await probe(p, { text: one, mods: 'FL', at: 4950, cursor: [256, 192],
      probes: [[960 + 0.5 * R, 558 + 0.5 * R], [960 + 1.45 * R, 558], [960, 558 + 1.5 * R], [10, 10]] });
    assert.ok(fl[0] < 40, 'light inside R: ' + fl[0]);
    assert.deepEqual(fl.slice(1), [255, 255, 255], 'dark past 1.4R');
    const off = await probe(p, { text: one, mods: 'FL', fl: false, at: 4950, cursor: [256, 192], probes: [[10, 10]] });
    assert.deepEqual(off, [0], 'fl: false draws no light');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

test('a real failed osu!lazer replay drawn through to its results without a page error', async () => {
  const browser = await launchChromium();
  try {
    const { p, errors } = await page(browser);
    const osr = readFileSync(join(root, 'tests', 'fixtures', 'pairs', 'renatus-insane-lazer-failed.osr')).toString('base64');
    const map = readFileSync(join(root, 'tests', 'fixtures', 'pairs', 'renatus-insane.osu'), 'utf8');
    const got = await p.evaluate(({ osr, map }) => {
      const rp = Osr.parse(Uint8Array.from(atob(osr), (c) => c.charCodeAt(0)));
      const parsed = OsuMap.parse(map);
      const player = new OsrPlay.Player(rp, parsed);
      const view = { parsed, look: OsuMap.look(parsed, player.mods), time: (t) => player.mapTime(t), judged: player.judged, sb: null };
      const c = new OffscreenCanvas(1280, 720);
      const ctx = c.getContext('2d');
      const lit = [];
      const meta = player.metas[player.id];
      player.play();
      for (let n = 0; player.playing && n < 40000; n++) {
        player.tick(50);
        if (n % 20) continue;
        CursorView.draw(c, player.viewer, { map: view, metas: player.metas, skin: null, names: { [player.id]: 'Rin' } });
        const d = ctx.getImageData(0, 0, 1280, 720).data;
        let n2 = 0;
        for (let q = 3; q < d.length; q += 4 * 7) if (d[q]) n2++;
        lit.push(n2);
      }
      return { lit: lit.filter((x) => x > 0).length, frames: lit.length, fail: !!(meta && meta.fail), failed: player.failAt !== null };
    }, { osr, map });
    assert.deepEqual(errors, []);
    assert.ok(got.failed && got.fail, 'the play fails');
    assert.ok(got.frames > 20 && got.lit > got.frames / 2, JSON.stringify(got));
  } finally {
    await browser.close();
  }
});

test('side by side: each pane replaces what lay under it; the bar and the strips no pane covers are cleared', async () => {
  const browser = await launchChromium();
  try {
    const { p, errors } = await page(browser);
    const map = mapText({ ar: 5, rows: ['100,100,1000,1,0', '300,200,1200,1,0'] });
    const r = await p.evaluate((map) => {
      const parsed = OsuMap.parse(map);
      const view = { parsed, look: OsuMap.look(parsed, ''), time: (t) => t, judged: null, sb: null };
      const viewer = (id) => {
        const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
        const tr = new CursorView.Track();
        const s = [];
        for (let t = 0; t <= 3000; t += 50) s.push({ t, x: 500, y: 380, k: 1 });
        tr.push(s);
        v.tracks.set(id, tr);
        const st = new CursorView.StatTrack();
        st.push({ at: 0, mt: 0, sc: 12345, a: 98.5, c: 12, h: [10, 1, 0, 0], k: [3, 1, 0, 0], hp: 80 });
        v.stats.set(id, st);
        return v;
      };
      const columns = [[1, 2], [3]].map((col) => col.map((id) => ({ id, viewer: viewer(id), map: view, metas: {}, at: 900 })));
      const out = [];
      // Sizes that leave a strip right of the panes and under the two stacked ones, and none.
      for (const [w, h, bar] of [[1001, 601, { clock: '1:00', rows: [{ name: 'Rin', main: '12' }] }], [1000, 600, {}]]) {
        const fresh = new OffscreenCanvas(w, h);
        CursorView.split(fresh, columns, { skin: null, bar });
        // The same panes over an old picture, the context left translucent by whoever drew it.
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
  } finally {
    await browser.close();
  }
});
