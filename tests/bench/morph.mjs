// What keeping a leaderboard on screen costs in headless Chromium: 1,000 updates of a 30-row list
// with avatars (3 scores changed and 2 rows swapped each time) made by Morph.list, against
// rebuilding the list with innerHTML, in the same run. Each timed update ends with a forced
// layout, so style and layout are counted, not only the script. Prints the main-thread time per
// update (median, p95, mean) of both, their ratio, and how many picture elements each made after
// the first paint.
//   node tests/bench/morph.mjs [updates, default 1000]
// Targets: Morph's mean per update <= 1x the rebuild's; no picture element made after the first paint.
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../fakes/chromium.mjs';

const UPDATES = Number(process.argv[2]) || 1000;
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const morphSource = readFileSync(join(root, 'ui', 'morph.js'), 'utf8');
// A 1x1 PNG: the avatars must be real pictures the page decodes, not empty elements.
const AVATAR = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const browser = await launchChromium({ viewport: { width: 1280, height: 900 } });
try {
  const page = await browser.newPage();
  await page.setContent(`<!doctype html><html><head><style>
    .row { display: flex; gap: 8px; align-items: center; height: 28px; font: 14px sans-serif; }
    .row img { width: 24px; height: 24px; border-radius: 50%; }
    .row .score { margin-left: auto; font-variant-numeric: tabular-nums; }
  </style></head><body><div id="a"></div><div id="b"></div></body></html>`);
  await page.addScriptTag({ content: morphSource });
  const out = await page.evaluate(({ UPDATES, AVATAR }) => {
    // One seeded sequence of boards, the same for both ways.
    let seed = 7;
    const rand = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; };
    const players = Array.from({ length: 30 }, (_, i) => ({ id: 1000 + i, name: 'Player ' + i, score: 1e6 - i * 9000 }));
    const boards = [];
    for (let u = 0; u <= UPDATES; u++) {
      for (let k = 0; k < 3; k++) players[Math.floor(rand() * 30)].score += Math.floor(rand() * 5000);
      const i = Math.floor(rand() * 29);
      [players[i], players[i + 1]] = [players[i + 1], players[i]];
      boards.push(players.map((p, n) => ({ key: p.id, html: '<div class="row"><b>#' + (n + 1) + '</b><img src="' + AVATAR
        + '" alt=""><span class="name">' + p.name + '</span><span class="score">' + p.score.toLocaleString('en-US') + '</span></div>' })));
    }
    const stats = (list) => {
      const s = list.slice().sort((x, y) => x - y);
      return { median: s[Math.floor(s.length / 2)], p95: s[Math.floor(s.length * 0.95)], mean: list.reduce((x, y) => x + y, 0) / list.length };
    };
    const run = (box, update) => {
      update(boards[0]);
      void box.getBoundingClientRect();
      // Pictures made after the first paint: an added picture not seen before (a row moved in
      // place is reported as added too, with its old picture).
      let made = 0;
      const known = new WeakSet(box.querySelectorAll('img'));
      const count = (recs) => {
        for (const r of recs) for (const n of r.addedNodes) {
          if (n.nodeType !== 1) continue;
          for (const img of n.tagName === 'IMG' ? [n] : n.querySelectorAll('img')) {
            if (!known.has(img)) { known.add(img); made++; }
          }
        }
      };
      const mo = new MutationObserver(count);
      mo.observe(box, { childList: true, subtree: true });
      const times = [];
      for (let u = 1; u <= UPDATES; u++) {
        const t0 = performance.now();
        update(boards[u]);
        void box.getBoundingClientRect().height;
        void document.body.offsetHeight;
        times.push(performance.now() - t0);
      }
      count(mo.takeRecords());
      mo.disconnect();
      box.innerHTML = '';
      return { ...stats(times), made };
    };
    const a = document.getElementById('a');
    const b = document.getElementById('b');
    // Warm both ways once, then time them in turn.
    run(b, (items) => { b.innerHTML = items.map((it) => it.html).join(''); });
    run(a, (items) => Morph.list(a, items));
    const rebuild = run(b, (items) => { b.innerHTML = items.map((it) => it.html).join(''); });
    const morph = run(a, (items) => Morph.list(a, items));
    return { rebuild, morph };
  }, { UPDATES, AVATAR });
  const f = (v) => v.toFixed(3);
  console.log(`updates: ${UPDATES} of a 30-row list with avatars (3 scores changed, 2 rows swapped each)`);
  for (const [name, s] of Object.entries(out)) {
    console.log(`${name.padEnd(8)} ms per update: median ${f(s.median)}, p95 ${f(s.p95)}, mean ${f(s.mean)}; pictures made after the first paint: ${s.made}`);
  }
  console.log(`Morph.list / innerHTML rebuild (mean): ${(out.morph.mean / out.rebuild.mean).toFixed(2)}x (target <= 1x)`);
  console.log(`pictures made by Morph.list after the first paint: ${out.morph.made} (target 0)`);
} finally {
  await browser.close();
}
