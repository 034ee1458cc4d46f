// The translator in a real browser: windows of one origin follow each other through the shared
// storage, and the pages present show nothing in English once switched to Polish.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { resolve } from 'node:path';
import { execFile } from 'node:child_process';
import { launchChromium } from '../../fakes/chromium.mjs';

const PAGE = pathToFileURL(resolve('tests/ui/pages/themes.html')).href;

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser.close(); });

test('a switch in one window reaches the others, silently', async () => {
  const hub = await browser.newPage();
  await hub.goto(PAGE);
  await hub.evaluate(() => I18N.set('en'));
  const overlay = await browser.newPage();
  await overlay.goto(PAGE);
  await overlay.evaluate(() => {
    window.__seen = [];
    addEventListener('langchange', (e) => window.__seen.push(e.detail));
  });
  await hub.evaluate(() => I18N.set('pl'));
  await overlay.waitForFunction(() => window.__seen.length > 0);
  assert.deepEqual(await overlay.evaluate(() => window.__seen), [{ lang: 'pl', silent: true }]);
  assert.equal(await overlay.locator('#c2').textContent(), 'Rankingi');
  assert.equal(await overlay.evaluate(() => document.documentElement.lang), 'pl');
  assert.equal(await overlay.locator('[data-theme-pick="midnight"] b').textContent(), 'Północ');
  await hub.evaluate(() => I18N.set('en'));
  await overlay.waitForFunction(() => window.__seen.length > 1);
  assert.equal(await overlay.locator('#c2').textContent(), 'Leaderboards');
  await hub.close();
  await overlay.close();
});

test('the checker lists nothing still in English on the pages present', async () => {
  const { code, out } = await new Promise((res) => {
    execFile(process.execPath, ['tools/i18n_check.mjs'], { timeout: 240000 }, (err, stdout, stderr) => {
      res({ code: err ? err.code : 0, out: stdout + stderr });
    });
  });
  assert.equal(code, 0, out);
});
