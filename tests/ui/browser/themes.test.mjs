// The weather and the themes in a real browser: every effect on a dark and a light theme at
// 1280x800, drawn behind the cards, stopped without a trace, and the dark islands of light themes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { resolve } from 'node:path';
import { launchChromium } from '../../fakes/chromium.mjs';
import { decodePng } from './png.mjs';

const PAGE = pathToFileURL(resolve('tests/ui/pages/themes.html')).href;
const EFFECTS = ['spring', 'summer', 'autumn', 'winter', 'rain', 'stars', 'fireflies', 'embers', 'bubbles',
  'confetti', 'aurora'];

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser.close(); });

async function open(storage) {
  const page = await browser.newPage();
  await page.addInitScript((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, storage);
  await page.goto(PAGE);
  await page.bringToFront();
  return page;
}

// How many pixels of the weather's canvases have been painted.
function paintedPixels(page) {
  return page.evaluate(() => {
    let n = 0;
    for (const c of document.querySelectorAll('.th-fx canvas')) {
      const copy = document.createElement('canvas');
      copy.width = c.width; copy.height = c.height;
      const g = copy.getContext('2d');
      g.drawImage(c, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      for (let i = 3; i < d.length; i += 4) if (d[i]) n++;
    }
    return n;
  });
}

test('every effect on a dark and a light theme draws behind the cards at 1280x800', async () => {
  for (const theme of ['midnight', 'petal']) {
    for (const fx of EFFECTS) {
      const page = await open({ theme, theme_fx: fx });
      assert.ok(await page.evaluate(() => document.hasFocus()), 'the page has the focus');
      await page.waitForFunction(() => Theme.weather && Theme.weather.frames > 3);
      const info = await page.evaluate(() => {
        const shell = document.querySelector('.shell');
        const layers = [...shell.querySelectorAll(':scope > .th-fx')];
        const canvas = shell.querySelector('.th-fx canvas');
        const st = getComputedStyle(layers[0]);
        return {
          first: shell.firstElementChild === layers[0],
          count: layers.length,
          canvas: canvas ? [canvas.width, canvas.height] : null,
          z: st.zIndex, pos: st.position, events: st.pointerEvents,
          iso: getComputedStyle(shell).isolation,
          sun: !!shell.querySelector('.th-sun'),
          particles: Theme.weather.particles.length,
          tone: Theme.weather.tone,
        };
      });
      const label = `${fx} on ${theme}`;
      assert.ok(info.first, label);
      assert.deepEqual(info.canvas, fx === 'aurora' ? [320, 200] : [1280, 800], label);
      assert.equal(info.z, '-1', label);
      assert.equal(info.pos, 'absolute', label);
      assert.equal(info.events, 'none', label);
      assert.equal(info.iso, 'isolate', label);
      assert.equal(info.tone, theme === 'petal' ? 'light' : 'dark', label);
      assert.equal(info.sun, fx === 'summer', label);
      assert.equal(info.count, fx === 'summer' || fx === 'stars' ? 2 : 1, label);
      const painted = await paintedPixels(page);
      if (fx === 'summer' && theme === 'petal') {
        assert.equal(info.particles, 0, label);
        assert.equal(painted, 0, `${label}: only the sun's rays, no particles`);
      } else {
        assert.ok(info.particles > 0, label);
        assert.ok(painted > 0, `${label}: something drawn`);
      }
      await page.close();
    }
  }
});

test("summer's sun: its light in the top-right corner, turning and breathing, drawn once", async () => {
  for (const theme of ['summer', 'summer-light']) {
    const page = await open({ theme, theme_fx: 'summer' });
    // The sun alone: the fireflies' canvas and the cards put away.
    await page.addStyleTag({ content: '.card, .rp-thumb { visibility: hidden } .th-fx:not(:has(.th-sun)) { display: none }' });
    await page.waitForFunction(() => /^url\("blob:/.test(document.querySelector('.th-sun > div').style.backgroundImage));
    const info = await page.evaluate(() => {
      const sun = document.querySelector('.th-sun'), picture = sun.firstElementChild;
      return {
        names: document.getAnimations().map((a) => a.animationName + ' ' + (a.effect.target === sun ? 'sun' : a.effect.target === picture ? 'picture' : '?')).sort(),
        masks: [sun, picture].map((e) => getComputedStyle(e).maskImage || getComputedStyle(e).webkitMaskImage),
        canvases: sun.querySelectorAll('canvas').length,
      };
    });
    assert.deepEqual(info.names, ['th-breathe sun', 'th-turn picture'], theme);
    assert.deepEqual(info.masks, ['none', 'none'], theme);
    assert.equal(info.canvases, 0, theme);
    // The page at two moments of its animations: the same still picture, turned and breathing.
    const at = async (ms) => {
      await page.evaluate((t) => { for (const a of document.getAnimations()) { a.pause(); a.currentTime = t; } }, ms);
      await page.waitForTimeout(100);
      return decodePng(await page.screenshot({ clip: { x: 640, y: 0, width: 640, height: 560 } }));
    };
    const bg = (await page.evaluate(() => getComputedStyle(document.querySelector('.shell')).backgroundColor)).match(/\d+/g).map(Number);
    const lit = (shot) => {
      let n = 0;
      for (let i = 0; i < shot.data.length; i += 4) if (Math.abs(shot.data[i] - bg[0]) + Math.abs(shot.data[i + 1] - bg[1]) + Math.abs(shot.data[i + 2] - bg[2]) > 12) n++;
      return n;
    };
    const a = await at(0), b = await at(20000), c = await at(20000);
    assert.ok(lit(a) > 20000 && lit(b) > 20000, `${theme}: the light shows (${lit(a)}, ${lit(b)} pixels)`);
    let moved = 0, same = 0;
    for (let i = 0; i < a.data.length; i += 4) {
      if (Math.abs(a.data[i] - b.data[i]) + Math.abs(a.data[i + 1] - b.data[i + 1]) > 12) moved++;
      if (b.data[i] !== c.data[i]) same++;
    }
    assert.ok(moved > 5000, `${theme}: the rays moved (${moved} pixels)`);
    assert.equal(same, 0, `${theme}: a moment looks the same each time`);
    // Far from the corner there is no light.
    const far = decodePng(await page.screenshot({ clip: { x: 0, y: 600, width: 400, height: 200 } }));
    assert.equal(lit(far), 0, theme);
    await page.close();
  }
});

test('the cards cover the weather: their pixels stay the card colour', async () => {
  const page = await open({ theme: 'midnight', theme_fx: 'confetti' });
  await page.waitForFunction(() => Theme.weather.frames > 3);
  const box = await page.locator('#c2').boundingBox();
  const clip = { x: box.x + 20, y: box.y + 40, width: box.width - 40, height: box.height - 60 };
  const shot = decodePng(await page.screenshot({ clip }));
  const bg = await page.evaluate(() => getComputedStyle(document.getElementById('c2')).backgroundColor);
  const [r, g, b] = bg.match(/\d+/g).map(Number);
  for (let i = 0; i < shot.data.length; i += 4) {
    assert.deepEqual([shot.data[i], shot.data[i + 1], shot.data[i + 2]], [r, g, b], 'card pixel at ' + i / 4);
  }
  // ... while the weather shows between the cards.
  const gap = decodePng(await page.screenshot({ clip: { x: 0, y: 250, width: 1280, height: 550 } }));
  let other = 0;
  const pbg = await page.evaluate(() => getComputedStyle(document.querySelector('.shell')).backgroundColor);
  const [br, bgg, bb] = pbg.match(/\d+/g).map(Number);
  for (let i = 0; i < gap.data.length; i += 4) {
    if (gap.data[i] !== br || gap.data[i + 1] !== bgg || gap.data[i + 2] !== bb) other++;
  }
  assert.ok(other > 0, 'confetti visible outside the cards');
  await page.close();
});

test('switching the effect off leaves no layer, and stars take their shooting stars with them', async () => {
  const page = await open({ theme: 'void', theme_fx: 'stars' });
  assert.equal(await page.locator('.th-fx').count(), 2);
  const pick = (sel) => page.evaluate((q) => document.querySelector(q).click(), sel);
  await pick('[data-fx-pick="none"]');
  assert.equal(await page.locator('.th-fx').count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('theme_fx')), 'none');
  await pick('[data-theme-pick="winter"]');
  assert.equal(await page.locator('.th-fx').count(), 0, 'none over a season theme draws nothing');
  await pick('[data-fx-pick="auto"]');
  assert.equal(await page.locator('.th-fx').count(), 1);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'winter');
  await page.close();
});

test('under a light theme the game pictures keep the dark colours', async () => {
  const page = await open({ theme: 'petal' });
  const look = await page.evaluate(() => {
    const thumb = getComputedStyle(document.getElementById('thumb'));
    const card = getComputedStyle(document.getElementById('c1'));
    return {
      thumbBg: thumb.backgroundColor, thumbText: thumb.color, thumbScheme: thumb.colorScheme,
      cardBg: card.backgroundColor, rootScheme: getComputedStyle(document.documentElement).colorScheme,
    };
  });
  assert.equal(look.thumbBg, 'rgb(22, 17, 15)');
  assert.equal(look.thumbText, 'rgb(248, 239, 232)');
  assert.equal(look.thumbScheme, 'dark');
  assert.equal(look.cardBg, 'rgb(255, 255, 255)', 'the other cards wear the light panel');
  assert.equal(look.rootScheme, 'light');
  await page.close();
});

test('the default theme sets no attribute and keeps the page colours; the logo follows the accent', async () => {
  const page = await open({ logo_event: 'valentine' });
  const look = await page.evaluate(() => ({
    attr: document.documentElement.hasAttribute('data-theme'),
    onPink: getComputedStyle(document.documentElement).getPropertyValue('--on-pink').trim(),
    bg: getComputedStyle(document.querySelector('.shell')).backgroundColor,
    markFill: getComputedStyle(document.querySelector('svg.mark .mk-bg')).fill,
    dress: !!document.querySelector('svg.mark .mk-ev'),
  }));
  assert.equal(look.attr, false);
  assert.equal(look.onPink, '#2a0a1a');
  assert.equal(look.bg, 'rgb(22, 17, 15)');
  assert.equal(look.markFill, 'rgb(255, 111, 169)');
  assert.ok(look.dress);
  await page.evaluate(() => Theme.set('ocean'));
  // The fill eases over 0.35 s toward the new accent.
  await page.waitForFunction(() =>
    getComputedStyle(document.querySelector('svg.mark .mk-bg')).fill === 'rgb(79, 212, 228)', null, { timeout: 10000 });
  await page.close();
});

test('while calm the canvas is cleared and stays empty', async () => {
  const page = await open({ theme: 'ocean', theme_fx: 'rain' });
  await page.waitForFunction(() => Theme.weather.frames > 3);
  assert.ok(await paintedPixels(page) > 0);
  await page.evaluate(() => document.documentElement.classList.add('calm'));
  await page.waitForTimeout(400);
  assert.equal(await paintedPixels(page), 0);
  assert.equal(await page.evaluate(() => Theme.weather.drops.length), 0);
  const frames = await page.evaluate(() => Theme.weather.frames);
  await page.waitForTimeout(400);
  assert.equal(await page.evaluate(() => Theme.weather.frames), frames, 'nothing drawn while calm');
  await page.evaluate(() => document.documentElement.classList.remove('calm'));
  await page.waitForFunction((n) => Theme.weather.frames > n + 2, frames);
  assert.ok(await paintedPixels(page) > 0, 'drawn again once calm ends');
  await page.close();
});

test('shooting stars show their layer while they fly and put it away between flights', async () => {
  const page = await open({ theme: 'void', theme_fx: 'stars' });
  const meteorLayer = () => page.evaluate(() => document.querySelector('.shell').firstElementChild.style.display);
  await page.waitForFunction(() => Theme.weather.meteors.frames > 5);
  await page.waitForFunction(() => !Theme.weather.meteors.particles.some((q) => q.flying) &&
    document.querySelector('.shell').firstElementChild.style.display === 'none', null, { timeout: 15000 });
  await page.waitForFunction(() => Theme.weather.meteors.particles.some((q) => q.flying), null, { timeout: 20000 });
  await page.waitForFunction(() => Theme.weather.meteors.frames > 0 &&
    document.querySelector('.shell').firstElementChild.style.display === '');
  assert.equal(await meteorLayer(), '');
  const size = await page.evaluate(() => {
    const c = document.querySelector('.shell').firstElementChild.querySelector('canvas');
    return [c.width, c.height];
  });
  assert.deepEqual(size, [1280, 800], 'the canvas kept its size while put away');
  await page.close();
});
