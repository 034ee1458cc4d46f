// The weather behind the page: how many particles, their colours, how they spawn and move, and
// when frames are drawn or not asked for at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { themePage, seeded } from './page.mjs';

async function page(opts) {
  const p = themePage(opts);
  await p.ready();
  return p;
}

test('particle counts follow the density table and its caps', async () => {
  const { window: w } = await page({ storage: {} });
  const W = w.ThemeWeather;
  const rows = [
    // kind, tone, at 1280x800, at 3840x2160 (capped)
    ['snow', 'dark', 68, 150], ['petal', 'dark', 27, 46], ['leaf', 'dark', 22, 36],
    ['firefly', 'dark', 22, 36], ['rain', 'dark', 114, 130], ['star', 'dark', 158, 220],
    ['star', 'light', 68, 90], ['meteor', 'dark', 2, 2], ['ember', 'dark', 43, 56],
    ['bubble', 'dark', 21, 30], ['confetti', 'dark', 68, 90], ['aurora', 'light', 3, 3],
  ];
  for (const [kind, tone, small, big] of rows) {
    assert.equal(W.count(kind, 1280, 800, tone), small, `${kind} ${tone} at 1280x800`);
    assert.equal(W.count(kind, 3840, 2160, tone), big, `${kind} ${tone} at 4K`);
  }
  assert.equal(W.count('snow', 0, 800, 'dark'), 0);
  assert.equal(W.count('nothing', 1280, 800, 'dark'), 0);
});

test('seasons and effects give their kind of particle', async () => {
  const { window: w } = await page();
  const k = w.ThemeWeather.kindOf;
  assert.equal(k('spring', 'dark'), 'petal');
  assert.equal(k('summer', 'dark'), 'firefly');
  assert.equal(k('summer', 'light'), '');
  assert.equal(k('winter', 'light'), 'snow');
  assert.equal(k('stars', 'dark'), 'star');
  assert.equal(k('auto', 'dark'), '');
  assert.equal(k('none', 'dark'), '');
});

test('mix moves each channel toward the other colour and rounds', async () => {
  const { window: w } = await page();
  const mix = w.ThemeWeather.mix;
  const cases = [
    ['#000000', '#ffffff', 0.5, '#808080'],
    ['#ff6fa9', '#ffffff', 0, '#ff6fa9'],
    ['#ff6fa9', '#ffffff', 1, '#ffffff'],
    ['#ff6fa9', '#ffffff', 0.45, '#ffb0d0'],
    ['#8aa6c8', '#4fd4e4', 0.4, '#72b8d3'],
    ['#102030', '#102030', 0.7, '#102030'],
  ];
  for (const [a, b, k, want] of cases) assert.equal(mix(a, b, k), want, `${a} ${b} ${k}`);
});

test('a season on its own theme wears its own colours, elsewhere the theme tints it', async () => {
  const { window: w } = await page();
  const { colours, mix } = w.ThemeWeather;
  assert.deepEqual(Array.from(colours('winter', 'winter', 'dark').snow), ['#ffffff']);
  assert.deepEqual(Array.from(colours('winter-light', 'winter', 'light').snow), ['#8aa6c8']);
  assert.deepEqual(Array.from(colours('ocean', 'winter', 'dark').snow), [mix('#ffffff', '#4fd4e4', 0.12)]);
  assert.deepEqual(Array.from(colours('petal', 'winter', 'light').snow), [mix('#8aa6c8', '#d6427c', 0.4)]);
  assert.deepEqual(Array.from(colours('spring', 'spring', 'dark').petal), ['#ffc4dc', '#ffd9e8', '#ffffff', '#ffadd0']);
  assert.deepEqual(Array.from(colours('void', 'spring', 'dark').petal.slice(0, 1)), [mix('#c35cff', '#ffffff', 0.45)]);
  // Not own: odd leaves toward the gold, even ones toward the accent.
  const leaf = colours('ocean', 'autumn', 'dark').leaf;
  assert.equal(leaf[0], mix('#e2733a', '#ffd166', 0.38));
  assert.equal(leaf[1], mix('#c9472b', '#4fd4e4', 0.38));
  assert.equal(colours('autumn', 'autumn', 'dark').leaf[1], '#c9472b');
  // Summer's glow: dusk orange on its own dark theme, the theme's gold and accent elsewhere.
  assert.deepEqual(Array.from(colours('summer', 'summer', 'dark').sun), [255, 140, 64]);
  assert.deepEqual(Array.from(colours('summer-light', 'summer', 'light').sun), [255, 168, 28]);
  const m = mix('#ffd166', '#4fd4e4', 0.35);
  assert.deepEqual(Array.from(colours('ocean', 'summer', 'dark').sun),
    [parseInt(m.slice(1, 3), 16), parseInt(m.slice(3, 5), 16), parseInt(m.slice(5), 16)]);
});

test('snow spawns in its three depths at their shares', async () => {
  const { window: w } = await page();
  const rnd = seeded(7);
  const env = { w: 1280, h: 800, tone: 'dark', colours: w.ThemeWeather.colours('winter', 'winter', 'dark') };
  const seen = [0, 0, 0];
  for (let i = 0; i < 20000; i++) {
    const p = w.ThemeWeather.spawn('snow', {}, env, true, rnd);
    seen[p.depth]++;
    const lim = [[0.6, 1.1], [1.1, 1.9], [1.9, 3.1]][p.depth];
    assert.ok(p.r >= lim[0] && p.r <= lim[1]);
    assert.ok(p.y >= -20 && p.y <= 800);
  }
  assert.ok(Math.abs(seen[0] / 20000 - 0.45) < 0.02, String(seen));
  assert.ok(Math.abs(seen[1] / 20000 - 0.35) < 0.02, String(seen));
  assert.ok(Math.abs(seen[2] / 20000 - 0.2) < 0.02, String(seen));
});

test('a particle that leaves the area comes back above the top; bubbles pop then return below', async () => {
  const { window: w } = await page();
  const W = w.ThemeWeather;
  const rnd = seeded(3);
  const env = { w: 1280, h: 800, tone: 'dark', colours: W.colours('ocean', 'rain', 'dark') };
  for (const kind of ['snow', 'petal', 'leaf', 'confetti', 'rain']) {
    const p = W.spawn(kind, {}, env, true, rnd);
    p.y = 831; // more than 30 px below the bottom
    W.step(p, 0.016, 1, 0, env, rnd);
    assert.ok(p.y >= -80 && p.y <= -10, `${kind} re-entered at ${p.y}`);
  }
  const b = W.spawn('bubble', {}, env, true, rnd);
  b.y = b.popAt + 0.1;
  W.step(b, 0.05, 1, 0, env, rnd);
  assert.equal(b.popping, 0, 'passed its height: pops');
  W.step(b, 0.2, 1, 0, env, rnd);
  assert.ok(b.popping > 0, 'still popping before 0.22 s');
  W.step(b, 0.05, 1, 0, env, rnd);
  assert.equal(b.popping, -1);
  assert.ok(b.y >= 816 && b.y <= 840, `respawned below the bottom at ${b.y}`);
});

test('a meteor waits, flies away from above one side, then waits 3 to 9 s', async () => {
  const { window: w } = await page();
  const W = w.ThemeWeather;
  const rnd = seeded(11);
  const env = { w: 1280, h: 800, tone: 'dark', colours: W.colours('void', 'stars', 'dark') };
  const m = W.spawn('meteor', {}, env, true, rnd);
  assert.ok(m.wait >= 0.5 && m.wait <= 4 && !m.flying);
  W.step(m, m.wait + 0.001, 0, 0, env, rnd);
  assert.ok(m.flying);
  const speed = Math.hypot(m.vx, m.vy);
  assert.ok(speed >= 700 && speed <= 1100, `speed ${speed}`);
  assert.ok(m.vy > 0, 'flies downward, away from the point above the top');
  while (m.flying) W.step(m, 0.05, 0, 0, env, rnd);
  assert.ok(m.wait >= 3 && m.wait <= 9);
});

test('fireflies keep their speed limits and wrap at the sides', async () => {
  const { window: w } = await page();
  const W = w.ThemeWeather;
  const rnd = seeded(5);
  const env = { w: 1280, h: 800, tone: 'dark', colours: W.colours('summer', 'summer', 'dark') };
  const f = W.spawn('firefly', {}, env, true, rnd);
  for (let i = 0; i < 2000; i++) {
    W.step(f, 0.05, i * 0.05, 0, env, rnd);
    assert.ok(Math.abs(f.vx) <= 14 && Math.abs(f.vy) <= 10);
    assert.ok(f.x >= -10.8 && f.x <= 1290.8, `x ${f.x}`);
  }
  f.x = -10.5; f.vx = -5;
  W.step(f, 0.01, 0, 0, env, rnd);
  assert.ok(f.x > 1280, 'wrapped to the other side');
});

test('drops on the glass land up to the count the area allows', async () => {
  const { window: w } = await page();
  const W = w.ThemeWeather;
  const rnd = seeded(9);
  const env = { w: 400, h: 300, tone: 'dark', colours: W.colours('ocean', 'rain', 'dark') };
  const drops = [];
  let next = 0;
  for (let t = 0; t < 3; t += 0.02) next = W.stepDrops(drops, 0.02, t, next, env, rnd);
  assert.equal(drops.length, 4, 'round(400*300/30000) drops at most');
  for (const d of drops) assert.ok(d.x >= 8 && d.x <= 392 && d.y >= 0);
  for (let t = 3; t < 20; t += 0.02) next = W.stepDrops(drops, 0.02, t, next, env, rnd);
  assert.ok(drops.every((d) => 20 - d.born <= d.life), 'old drops go');
});

test('layers go first in the shell, the canvas follows the capped pixel ratio', async () => {
  const p = await page({ storage: { theme: 'winter' }, ratio: 2 });
  const shell = p.document.querySelector('.shell');
  const layer = shell.firstElementChild;
  assert.equal(layer.className, 'th-fx th-behind');
  assert.equal(layer.getAttribute('aria-hidden'), 'true');
  assert.equal(layer.dataset.season, 'winter');
  assert.equal(layer.dataset.tone, 'dark');
  const canvas = layer.querySelector('canvas');
  assert.equal(canvas.width, 1920);
  assert.equal(canvas.height, 1200);
  assert.equal(p.window.Theme.weather.particles.length, 68);
});

test('without a shell the weather goes into the body', async () => {
  const p = await page({ storage: { theme: 'autumn' }, body: '<main>x</main>' });
  assert.equal(p.document.body.firstElementChild.className, 'th-fx th-behind');
});

test('a resize to half the area drops about half and keeps the others as they were', async () => {
  const p = await page({ storage: { theme: 'midnight', theme_fx: 'confetti' } });
  const wx = p.window.Theme.weather;
  const before = wx.particles.slice();
  const where = before.map((q) => [q.x, q.y]);
  assert.equal(before.length, 68);
  p.resize(640, 800);
  const after = wx.particles;
  assert.equal(after.length, 34);
  after.forEach((q, i) => {
    assert.equal(q, before[i]);
    assert.deepEqual([q.x, q.y], where[i]);
  });
  assert.equal(p.pending(), 1, 'a frame is asked so the new size is drawn');
  p.resize(1280, 800);
  assert.equal(wx.particles.length, 68);
});

test('frames closer than 12.5 ms (40 ms for the aurora) are skipped', async () => {
  for (const [fx, gap] of [['winter', 12.5], ['aurora', 40]]) {
    const p = await page({ storage: { theme: 'midnight', theme_fx: fx } });
    const wx = p.window.Theme.weather;
    p.frame(1000);
    assert.equal(wx.frames, 1);
    p.frame(1000 + gap - 1);
    assert.equal(wx.frames, 1, `${fx}: skipped`);
    assert.equal(p.pending(), 1, `${fx}: next frame asked`);
    p.frame(1000 + gap + 0.5);
    assert.equal(wx.frames, 2, `${fx}: drawn`);
  }
});

test('the time step is capped, and short after a rest', async () => {
  const p = await page({ storage: { theme: 'midnight', theme_fx: 'confetti' } });
  const parts = p.window.Theme.weather.particles;
  const q = parts.find((x) => x.y < 700);
  let y = q.y;
  p.frame(0);
  assert.ok(Math.abs(q.y - y - q.fall * 0.016) < 1e-9, 'first frame after a rest: 0.016 s');
  y = q.y;
  p.frame(500);
  assert.ok(Math.abs(q.y - y - q.fall * 0.05) < 1e-9, 'a long gap counts 0.05 s');
});

test('no drawing and no frame asked while hidden; becoming visible asks again', async () => {
  const p = await page({ storage: { theme: 'winter' } });
  const wx = p.window.Theme.weather;
  p.hide(true);
  p.frame(100);
  assert.equal(wx.frames, 0);
  assert.equal(p.pending(), 0);
  p.hide(false);
  assert.equal(p.pending(), 1);
  p.frame(200);
  assert.equal(wx.frames, 1);
});

test('without the focus the last picture stays: no further frame until focus returns', async () => {
  const p = await page({ storage: { theme: 'winter' } });
  const wx = p.window.Theme.weather;
  p.focus(false);
  assert.ok(p.document.documentElement.classList.contains('th-idle'));
  p.frame(100);
  assert.equal(wx.frames, 1, 'the frame already asked is drawn');
  assert.equal(p.pending(), 0);
  p.resize(1000, 700);
  assert.equal(p.pending(), 1, 'a resize is drawn even without the focus');
  p.frame(200);
  assert.equal(p.pending(), 0);
  p.focus(true);
  assert.ok(!p.document.documentElement.classList.contains('th-idle'));
  assert.equal(p.pending(), 1);
});

test('while calm the canvas is cleared, drops are cleared and the test repeats every 250 ms', async () => {
  const p = await page({ storage: { theme: 'ocean', theme_fx: 'rain' } });
  const wx = p.window.Theme.weather;
  const canvas = p.document.querySelector('.th-fx canvas');
  for (let i = 0; i < 40; i++) p.frame(i * 100);
  assert.ok(wx.drops.length > 0, 'drops landed');
  p.document.documentElement.classList.add('calm');
  const drawn = p.calls('drawImage', canvas);
  const cleared = p.calls('clearRect', canvas);
  p.frame(5000);
  assert.equal(wx.drops.length, 0);
  assert.equal(p.calls('clearRect', canvas), cleared + 1);
  assert.equal(p.calls('drawImage', canvas), drawn, 'nothing drawn');
  assert.equal(p.pending(), 0, 'no animation frame while calm');
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(p.pending(), 1, 'checked again after 250 ms');
  p.document.documentElement.classList.remove('calm');
  p.frame(5400);
  assert.ok(p.calls('stroke', canvas) > 0, 'rain drawn again');
});

test('dark stars are filled in at most a dozen batches', async () => {
  const p = await page({ storage: { theme: 'void', theme_fx: 'stars' } });
  const canvas = p.document.querySelectorAll('.th-fx canvas')[1];
  assert.equal(p.window.Theme.weather.particles.length, 158);
  const fills = p.calls('fill', canvas);
  p.frame(0);
  const n = p.calls('fill', canvas) - fills;
  assert.ok(n >= 1 && n <= 12, `fills: ${n}`);
});

test('stars start the shooting stars, and stopping the stars stops them too', async () => {
  const p = await page({ storage: { theme: 'void', theme_fx: 'stars' } });
  const wx = p.window.Theme.weather;
  assert.equal(wx.meteors.season, 'meteor');
  assert.equal(wx.meteors.particles.length, 2);
  assert.equal(p.document.querySelectorAll('.shell > .th-fx').length, 2);
  assert.equal(p.pending(), 2);
  wx.stop();
  assert.equal(p.document.querySelectorAll('.th-fx').length, 0);
  assert.equal(p.pending(), 0, 'pending frames are cancelled');
  p.resize(800, 600);
  p.hide(false);
  p.focus(true);
  assert.equal(p.pending(), 0, 'a stopped weather never asks again');
});

test('summer draws the sun layer first; fireflies only on a dark theme', async () => {
  const light = await page({ storage: { theme: 'summer-light' } });
  const layers = light.document.querySelectorAll('.shell > .th-fx');
  assert.equal(layers.length, 2);
  assert.ok(layers[0].querySelector('.th-sun'));
  assert.ok(layers[1].querySelector('canvas'));
  assert.equal(light.window.Theme.weather.particles.length, 0);
  assert.equal(layers[0].style.getPropertyValue('--th-glow'), '255, 168, 28');
  const dark = await page({ storage: { theme: 'summer' } });
  assert.equal(dark.window.Theme.weather.particles.length, 22);
});

test('one motion step moves each kind by its speeds, its sway and the breeze', async () => {
  const { window: w } = await page();
  const W = w.ThemeWeather;
  const env = { w: 1280, h: 800, tone: 'dark', colours: W.colours('midnight', 'winter', 'dark') };
  const rnd = () => 0.5;
  const t = Math.PI / 2; // with phase 0 and sway rate 1 the sway is at its full width
  const base = { x: 100, y: 100, phase: 0, sway: 1, flutter: 1 };
  const cases = [
    // kind, fields, breeze, dt, expected [dx, dy]
    ['snow', { depth: 2, fall: 44 }, 10, 0.05, [(16 + 10) * 0.05, 44 * 0.05]],
    ['snow', { depth: 0, fall: 17 }, 10, 0.05, [(7 + 10 * 0.45) * 0.05, 17 * 0.05]],
    ['petal', { fall: 20, drift: 10, angle: 0, spin: 1 }, 99, 0.02, [(10 + 18) * 0.02, 20 * 0.02]],
    ['leaf', { fall: 30, drift: -6, angle: 0, spin: 1 }, 99, 0.02, [(-6 + 34) * 0.02, 30 * 0.02]],
    ['confetti', { fall: 50, drift: 4, angle: 0, spin: 1 }, 99, 0.02, [(4 + 22) * 0.02, 50 * 0.02]],
    ['rain', { fall: 600, len: 20, near: true }, 8, 0.01, [3 * 8 * 0.01, 600 * 0.01]],
    ['ember', { rise: 40, drift: 2, age: 1, life: 5 }, 10, 0.05,
      [(2 + 10 * Math.sin(2 * t) + 0.4 * 10) * 0.05, -40 * 0.05]],
    ['star', { r: 1 }, 10, 0.05, [0, 0]],
  ];
  for (const [kind, fields, br, dt, [dx, dy]] of cases) {
    const p = { ...base, kind, ...fields };
    W.step(p, dt, t, br, env, rnd);
    assert.ok(Math.abs(p.x - 100 - dx) < 1e-9, `${kind} dx ${p.x - 100} want ${dx}`);
    assert.ok(Math.abs(p.y - 100 - dy) < 1e-9, `${kind} dy ${p.y - 100} want ${dy}`);
    if ('spin' in fields) assert.ok(Math.abs(p.angle - dt) < 1e-12, `${kind} turns by its spin`);
  }
  // The breeze of the clock: 5 + 11 sin(0.11 t) + 5 sin(0.37 t + 1.7).
  assert.ok(Math.abs(W.breeze(0) - (5 + 5 * Math.sin(1.7))) < 1e-12);
});
