// The duel deck's layer over a page in Chromium: its cards take their clicks, the page under it
// every other click.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium } from '../../fakes/chromium.mjs';
import { startPages } from '../../fakes/pages.mjs';

const HAND = { mode: 'choose', pick: 0, click: true, note: '',
  cards: [{ key: 'a', title: 'Aim', text: 'Jumps' }, { key: 'b', title: 'Speed', text: 'Streams' }] };

let browser, pages;
before(async () => {
  pages = await startPages({
    pages: {
      '/deck-test.html': '<!doctype html><html><head><link rel="stylesheet" href="/deck.css"><style>html,body{margin:0;height:100%}'
        + 'iframe{position:fixed;inset:0;width:100%;height:100%;border:0}</style></head><body><iframe src="/under.html"></iframe>'
        + '<script src="/deck-view.js"></script><script src="/deck-test.js"></script></body></html>',
      '/under.html': '<!doctype html><html><body style="margin:0;height:100vh"><script src="/under.js"></script></body></html>',
    },
    files: {
      '/deck-test.js': 'window.__acts = []; window.__under = [];\n'
        + 'const view = DeckView.mount(document.body, { act: (what, key) => __acts.push(key === undefined ? what : what + ":" + key) });\n'
        + 'view.set(' + JSON.stringify(HAND) + ');\n',
      '/under.js': 'document.addEventListener("click", (e) => parent.__under.push([e.clientX, e.clientY]));\n',
    },
  });
  browser = await launchChromium({ viewport: { width: 1280, height: 720 } });
});
after(async () => { await browser.close(); await pages.close(); });

test('a card over the page takes its click; the page under the layer gets the rest', async () => {
  const page = await browser.newPage();
  await page.goto(pages.origin + '/deck-test.html');
  await page.waitForFunction(() => document.querySelectorAll('.deck-card').length === 2 && window.frames[0].document.readyState === 'complete');
  const card = await page.locator('.deck-card').nth(1).boundingBox();
  await page.mouse.click(card.x + card.width / 2, card.y + card.height / 2);
  await page.mouse.click(40, 40);
  const bar = await page.locator('.deck-btn').first().boundingBox();
  await page.mouse.click(bar.x + bar.width / 2, bar.y + bar.height / 2);
  assert.deepEqual(await page.evaluate(() => [__acts, __under]), [['card:b', 'reroll'], [[40, 40]]]);
  await page.close();
});
