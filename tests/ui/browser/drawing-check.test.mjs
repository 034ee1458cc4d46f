// The drawing check page in Chromium, served as the program serves ui/: every check answers ok,
// and a skin chosen from a file comes back from IndexedDB after the page is loaded again.
// The same page runs inside the program under Xvfb (tests/e2e/drawing_check.test.mjs).
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from '../../fakes/chromium.mjs';
import { startPages, UI } from '../../fakes/pages.mjs';

const built = existsSync(join(UI, 'skins', 'default.osk')) && existsSync(join(UI, 'fonts', 'unbounded-latin.woff2'));

test('every check passes, and the remembered skin survives a reload', { skip: !built && 'build the default skin and the fonts first' }, async () => {
  const server = await startPages();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    for (const phase of ['remember', 'recall']) {
      await page.goto(server.origin + '/drawing-check.html?phase=' + phase);
      const got = await page.evaluate(() => window.drawingCheck);
      assert.deepEqual(got, { offscreen: true, lighter: true, imageBitmap: true, fonts: true, deflateRaw: true, skinRemembered: true }, phase);
    }
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
