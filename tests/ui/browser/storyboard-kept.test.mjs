// Storyboard pictures copied from pictures resampled once, in Chromium: frame after frame the
// storyboard looks as drawing every sprite scaled looks (the context's transform hidden makes the
// copies step aside), while sprites fade, change colour, change animation frame, add light, move
// slowly, and while the map's own background lies under them; and copies were really used.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium, blankPage } from '../../fakes/chromium.mjs';
import { UI, REPO } from '../../fakes/pages.mjs';
import { SOFT_PICTURE } from './soft-picture.mjs';

const fixture = readFileSync(join(REPO, 'tests', 'fixtures', 'storyboards', 'loop-count.osb'), 'utf8');

let browser, p, errors;
test.before(async () => {
  browser = await launchChromium();
  ({ page: p, errors } = await blankPage(browser));
  for (const name of ['storyboard.js']) await p.addScriptTag({ content: readFileSync(join(UI, name), 'utf8') });
  await p.addScriptTag({ content: SOFT_PICTURE });
  await p.evaluate(() => {
    // Soft pictures, decoded as a map's files are, each path its own colour so that a copy of the
    // wrong picture shows.
    window.soft = (w, h, colour) => createImageBitmap(softPicture(w, h, colour));
    let copies = 0;
    const draw = Storyboard.copies.draw;
    Storyboard.copies.draw = (...a) => { const done = draw(...a); if (done) copies++; return done; };
    // The storyboard drawn at each moment on two canvases, each with its own record of the same
    // text: as the page draws it, and with the transform hidden so every sprite is drawn scaled.
    window.frames = async (osu, osb, pictures, times, W, H, opts) => {
      const pics = {};
      for (const [path, [w, h, colour]] of Object.entries(pictures)) pics[path] = await soft(w, h, colour);
      const load = (path) => pics[path] || null;
      const sides = [false, true].map((hidden) => {
        const c = new OffscreenCanvas(W, H);
        const ctx = c.getContext('2d');
        if (hidden) ctx.getTransform = undefined;
        return { ctx, sb: Storyboard.attach(Storyboard.parse(osu, osb), load) };
      });
      for (const s of sides) await Storyboard.ready(s.sb, times[0]);
      const before = copies;
      let most = 0, drawn = 0;
      for (const t of times) {
        const data = sides.map(({ ctx, sb }) => {
          ctx.fillStyle = '#203040';
          ctx.fillRect(0, 0, W, H);
          Storyboard.under(ctx, sb, t, W, H, opts);
          Storyboard.over(ctx, sb, t, W, H, opts);
          return ctx.getImageData(0, 0, W, H).data;
        });
        for (let i = 0; i < data[0].length; i++) {
          if (i % 4 === 3) continue;
          most = Math.max(most, Math.abs(data[0][i] - data[1][i]));
          drawn = Math.max(drawn, data[1][i]);
        }
      }
      return { most, drawn, copies: copies - before };
    };
  });
});
test.after(async () => { await browser.close(); });

const ev = (...lines) => '[Events]\n' + lines.join('\n') + '\n';
const steps = (from, n, every = 16.7) => Array.from({ length: n }, (_, i) => from + i * every);

test('kept storyboard copies look as every sprite drawn scaled, and are remade when what they show changes', async () => {
  const big = { 'many-times.png': [640, 480, 'rgb(200,120,60)'], 'one-time.png': [640, 480, 'rgb(60,200,90)'] };
  const cases = [
    // the full-screen picture fading in then out at 1920 x 1080, dimmed: copied exactly, frame after frame
    ['a fading full-screen picture', '', fixture, big, steps(9850, 12), 1920, 1080, { dim: 30 }, 1, 8],
    // not widescreen at 1000 x 700: the 4:3 clip has a fractional edge, the sprite a fractional place
    ['a still sprite at a fraction of a pixel, clipped', '', ev('Sprite,Foreground,Centre,"a.png",17.3,201.7', ' S,0,0,5000,1.37'),
      { 'a.png': [120, 90, 'rgb(255,255,255)'] }, steps(100, 8), 1000, 700, { dim: 30 }, 1, 4],
    // 0.0027 field units a ms: about 0.1 pixel a frame across, 0.05 down, drawn at quarter pixels
    // (up to an eighth off: 20 levels at most here; whole pixels make over 50)
    ['a sprite moving slowly', '', ev('Sprite,Background,TopLeft,"a.png",100,100', ' M,0,0,10000,100,100,127,113', ' S,0,0,10000,1.1'),
      { 'a.png': [200, 150, 'rgb(255,220,120)'] }, steps(1000, 30), 1920, 1080, { dim: 20 }, 24, 8],
    // the tint changes while the size stays: a copy of the old colour would show
    ['a colour change at a held size', '', ev('Sprite,Foreground,Centre,"a.png",320,240', ' S,0,0,4000,2.2',
      ' C,0,500,700,255,255,255,40,80,255', ' C,0,700,1500,40,80,255'),
    { 'a.png': [200, 150, 'rgb(255,255,255)'] }, steps(400, 30), 1920, 1080, { dim: 0 }, 1, 10],
    // each frame of the animation is its own picture of the same size
    ['animation frames of one size', '', ev('Animation,Foreground,Centre,"f.png",320,240,3,100', ' S,0,0,4000,1.8'),
      { 'f0.png': [100, 100, 'rgb(255,60,60)'], 'f1.png': [100, 100, 'rgb(60,255,60)'], 'f2.png': [100, 100, 'rgb(60,60,255)'] },
      steps(100, 40), 1920, 1080, { dim: 10 }, 1, 18],
    // light added over light, fading, and the Overlay layer too
    ['additive sprites over each other', '', ev('Sprite,Foreground,Centre,"a.png",300,240', ' S,0,0,4000,3', ' P,0,0,,A', ' F,0,0,1000,0.2,0.9',
      'Sprite,Foreground,Centre,"a.png",340,250', ' S,0,0,4000,3', ' P,0,0,,A',
      'Sprite,Overlay,Centre,"a.png",320,240', ' S,0,0,4000,2.5', ' P,0,0,,A'),
    { 'a.png': [120, 90, 'rgb(120,160,255)'] }, steps(100, 12), 1920, 1080, { dim: 30 }, 1, 22],
    // the map's own background scaled to cover the surface, a sprite over it
    ['the map background under a sprite', '[Events]\n0,0,"bg.jpg",0,0\n', ev('Sprite,Foreground,Centre,"a.png",320,240', ' S,0,0,4000,1.5'),
      { 'bg.jpg': [1366, 768, 'rgb(90,140,200)'], 'a.png': [100, 100, 'rgb(255,255,255)'] }, steps(100, 8), 1000, 700, { dim: 40 }, 1, 9],
    // turning, flipping and growing: drawn as before every frame
    ['turned, flipped and growing sprites', '', ev('Sprite,Foreground,Centre,"a.png",200,240', ' R,0,0,4000,0,2',
      'Sprite,Foreground,Centre,"a.png",440,240', ' S,0,0,4000,2', ' P,0,0,,H',
      'Sprite,Foreground,Centre,"a.png",320,300', ' S,0,0,4000,1,3'),
    { 'a.png': [120, 90, 'rgb(255,255,255)'] }, steps(100, 8), 1920, 1080, { dim: 30 }, 1, 0],
  ];
  for (const [name, osu, osb, pictures, times, W, H, opts, tolerance, least] of cases) {
    const r = await p.evaluate(({ osu, osb, pictures, times, W, H, opts }) => frames(osu, osb, pictures, times, W, H, opts),
      { osu, osb, pictures, times, W, H, opts });
    assert.ok(r.drawn > 60, `${name}: something was drawn (${r.drawn})`);
    assert.ok(r.most <= tolerance, `${name}: differs by up to ${r.most}`);
    if (least === 0) assert.equal(r.copies, 0, `${name}: drawn as before`);
    else assert.ok(r.copies >= least, `${name}: ${r.copies} copies drawn over ${times.length} frames`);
  }
  assert.deepEqual(errors, []);
});
