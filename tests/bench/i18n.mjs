// What switching the whole page to Polish costs: I18N.set("pl") over a page of the hub's size
// against one walk that only reads every text node and the three attributes, in the same run,
// median of 20 each, in Chromium.
//   node tests/bench/i18n.mjs [panes, default 40]
import { pathToFileURL } from 'node:url';
import { resolve } from 'node:path';
import { launchChromium } from '../fakes/chromium.mjs';

const PANES = Number(process.argv[2]) || 40;
const url = pathToFileURL(resolve('tests/ui/pages/i18n.html')).href + '?panes=' + PANES;
const browser = await launchChromium();
const page = await browser.newPage();
await page.addInitScript(() => localStorage.setItem('lang', 'en'));
await page.goto(url);
const r = await page.evaluate(() => {
  const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  function walk() {
    let n = 0;
    const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let t = w.nextNode(); t; t = w.nextNode()) n += t.nodeValue.length;
    for (const el of document.body.querySelectorAll('[placeholder], [title], [aria-label]')) {
      for (const a of ['placeholder', 'title', 'aria-label']) {
        const v = el.getAttribute(a);
        if (v) n += v.length;
      }
    }
    return n;
  }
  let t = performance.now();
  I18N.set('pl');
  const cold = performance.now() - t;
  const sets = [], walks = [];
  for (let i = 0; i < 20; i++) {
    I18N.set('en');
    let t0 = performance.now();
    I18N.set('pl');
    sets.push(performance.now() - t0);
    t0 = performance.now();
    walk();
    walks.push(performance.now() - t0);
  }
  const texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  let nodes = 0;
  while (texts.nextNode()) nodes++;
  return {
    set: median(sets), walk: median(walks), cold, nodes,
    elements: document.body.getElementsByTagName('*').length,
    attrs: document.body.querySelectorAll('[placeholder], [title], [aria-label]').length,
  };
});
console.log(`page: ${r.elements} elements, ${r.nodes} text nodes, ${r.attrs} elements with translated attributes`);
console.log(`I18N.set("pl"): ${r.set.toFixed(2)} ms (median of 20; the first switch of the page: ${r.cold.toFixed(2)} ms)`);
console.log(`reading walk:   ${r.walk.toFixed(2)} ms (median of 20)`);
console.log(`ratio: ${(r.set / Math.max(r.walk, 0.01)).toFixed(1)}x (target at most 20x)`);
await browser.close();
