// The skin module's small pictures in Chromium: a service picture taints the canvas it is drawn
// on, so tinting must work by compositing alone (reading the pixels back would throw), and the
// small picture is drawn from such pictures.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, blankPage } from '../../fakes/chromium.mjs';
import { TINY_PNG } from '../../fakes/service.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

test('tinted and drawThumb work on pictures from another origin', async () => {
  const server = createServer((req, res) => { res.writeHead(200, { 'Content-Type': 'image/png' }); res.end(TINY_PNG); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const browser = await launchChromium();
  try {
    const { page, errors } = await blankPage(browser);
    await page.addScriptTag({ content: readFileSync(join(root, 'ui', 'storyboard.js'), 'utf8') });
    await page.addScriptTag({ content: readFileSync(join(root, 'ui', 'skins.js'), 'utf8') });
    const got = await page.evaluate(async (src) => {
      const img = new Image();
      await new Promise((ok, bad) => { img.onload = ok; img.onerror = bad; img.src = src; });
      const probe = document.createElement('canvas');
      probe.getContext('2d').drawImage(img, 0, 0);
      let tainted = false;
      try { probe.getContext('2d').getImageData(0, 0, 1, 1); } catch (e) { tainted = e.name === 'SecurityError'; }
      const tint = Skins.tinted(img, 'rgb(255,0,0)');
      const thumb = document.createElement('canvas');
      thumb.width = 192; thumb.height = 112;
      Skins.drawThumb(thumb, { combo: 'rgb(0,128,255)', pics: { circle: { img, x2: false }, approach: { img, x2: true }, cursor: { img, x2: false } } });
      // Without a circle picture the disc is drawn in the combo colour: readable, nothing tainted.
      const disc = document.createElement('canvas');
      disc.width = 192; disc.height = 112;
      Skins.drawThumb(disc, { combo: 'rgb(0,128,255)', pics: {} });
      const px = Array.from(disc.getContext('2d').getImageData(Math.round(0.42 * 192), Math.round(0.52 * 112), 1, 1).data);
      return { tainted, size: [tint.width, tint.height], px };
    }, `http://127.0.0.1:${server.address().port}/circle.png`);
    assert.deepEqual(errors, []);
    assert.equal(got.tainted, true, 'the picture does taint a canvas');
    assert.deepEqual(got.size, [1, 1]);
    assert.deepEqual(got.px, [0, 128, 255, 255]);
  } finally {
    await browser.close();
    server.close();
  }
});
