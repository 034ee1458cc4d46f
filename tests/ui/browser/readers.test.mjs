// The four readers in a real page: loaded as globals, pictures decoded and tinted by the browser,
// storyboard drawing on a real canvas, the remembered skin in IndexedDB across reloads, the picker
// bar and the default skin fallback.
import test from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../fakes/chromium.mjs';

const require = createRequire(import.meta.url);
const { buildZip, png } = require('../../fakes/zip-builder.js');
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const FIX = path.join(ROOT, 'tests', 'fixtures');

const DEFAULT_OSK = buildZip([
  { name: 'skin.ini', data: Buffer.from('[General]\nName: House Default\nAuthor: Us\n') },
  { name: 'hitcircle.png', data: png(32, 32, [255, 255, 255, 255]) },
  { name: 'hitcircle@2x.png', data: png(64, 48, [255, 255, 255, 128]) },
  { name: 'normal-hitnormal.ogg', data: Buffer.from('ogg') },
]);
const PLAYER_OSK = buildZip([
  { name: 'Player Skin/skin.ini', data: Buffer.from('[General]\nName: _Player One\n') },
  { name: 'Player Skin/hitcircle.png', data: png(20, 20, [0, 255, 0, 255]) },
  { name: 'Player Skin/approachcircle.png', data: png(1, 1) },
  { name: 'Player Skin/hit300-0.png', data: png(6, 6) },
  { name: 'Player Skin/hit300-1.png', data: png(1, 1) },
  { name: 'Player Skin/hit300-2.png', data: png(6, 6) },
]);

// "ソース\時計.png" in Shift-JIS without the UTF-8 flag, as a Japanese system packs it.
const SJIS_ZIP = buildZip([{ name: Buffer.from([0x83, 0x5c, 0x81, 0x5b, 0x83, 0x58, 0x5c, 0x8e, 0x9e, 0x8c, 0x76, 0x2e, 0x70, 0x6e, 0x67]), data: Buffer.from('x') }]);

const PAGE = `<!doctype html><meta charset="utf-8"><body>
<script src="/mods.js"></script><script src="/osr.js"></script><script src="/osumap.js"></script>
<script src="/storyboard.js"></script><script src="/osuskin.js"></script></body>`;

let server, base, browser, defaultStatus = 200, defaultFetches = 0, defaultDelay = 0, defaultDrops = 0;

test.before(async () => {
  server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const send = (status, type, body) => { res.writeHead(status, { 'content-type': type }); res.end(body); };
    if (url.pathname === '/page.html') return send(200, 'text/html', PAGE);
    if (url.pathname === '/blank.html') return send(200, 'text/html', '<!doctype html><body>');
    if (url.pathname === '/skins/default.osk') {
      defaultFetches++;
      if (defaultDrops > 0) {
        // the connection goes down half-way through the body
        defaultDrops--;
        res.writeHead(200, { 'content-type': 'application/zip', 'content-length': DEFAULT_OSK.length });
        res.write(DEFAULT_OSK.subarray(0, DEFAULT_OSK.length >> 1));
        return setTimeout(() => res.destroy(), 50);
      }
      if (defaultDelay) return setTimeout(() => send(200, 'application/zip', DEFAULT_OSK), defaultDelay);
      return defaultStatus === 200 ? send(200, 'application/zip', DEFAULT_OSK) : send(defaultStatus, 'text/plain', 'no');
    }
    if (url.pathname === '/player.osk') return send(200, 'application/zip', PLAYER_OSK);
    if (url.pathname === '/sjis.zip') return send(200, 'application/zip', SJIS_ZIP);
    const fixture = url.pathname.match(/^\/fixtures\/([a-z]+\/[\w.-]+)$/);
    if (fixture) return send(200, 'application/octet-stream', fs.readFileSync(path.join(FIX, fixture[1])));
    const script = url.pathname.match(/^\/(mods|osr|osumap|storyboard|osuskin)\.js$/);
    if (script) return send(200, 'text/javascript', fs.readFileSync(path.join(ROOT, 'ui', `${script[1]}.js`)));
    send(404, 'text/plain', 'not here');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await launchChromium();
});

test.after(async () => {
  await browser?.close();
  server?.close();
});

// The readers' page with no remembered skin; the remembered one may still be loading.
async function pageWithoutSkin() {
  const page = await browser.newPage();
  await page.goto(`${base}/blank.html`);
  await page.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.deleteDatabase('osu-skin');
    req.onsuccess = req.onerror = req.onblocked = () => resolve();
  }));
  await page.goto(`${base}/page.html`);
  return page;
}

// The same, once the readers have settled.
async function freshPage() {
  const page = await pageWithoutSkin();
  await page.evaluate(() => OsuSkin.ready);
  return page;
}

test('the page offers what the readers need', async () => {
  const page = await browser.newPage();
  await page.goto(`${base}/blank.html`);
  const facts = await page.evaluate(async () => {
    const ds = new DecompressionStream('deflate-raw');
    const w = ds.writable.getWriter();
    w.write(new Uint8Array([0x03, 0x00]));
    w.close();
    const empty = await new Response(ds.readable).arrayBuffer();
    const c = new OffscreenCanvas(2, 2).getContext('2d');
    const ops = ['lighter', 'multiply', 'destination-in'].map((op) => { c.globalCompositeOperation = op; return c.globalCompositeOperation === op; });
    return { inflate: empty.byteLength === 0, bitmap: typeof createImageBitmap, ops, idb: typeof indexedDB.open };
  });
  assert.deepEqual(facts, { inflate: true, bitmap: 'function', ops: [true, true, true], idb: 'function' });
  await page.close();
});

test('the scripts load as globals and read real files in the page', async () => {
  const page = await freshPage();
  const r = await page.evaluate(async () => {
    const get = async (p) => new Uint8Array(await (await fetch(p)).arrayBuffer());
    const replay = Osr.parse(await get('/fixtures/pairs/slider.osr'));
    const mapBytes = await get('/fixtures/pairs/slider.osu');
    const map = OsuMap.parse(new TextDecoder().decode(mapBytes));
    const sb = Storyboard.parse('', new TextDecoder().decode(await get('/fixtures/storyboards/loop-count.osb')));
    const zip = await get('/fixtures/skins/modified-classic-20220723.osk');
    const entries = OsuSkin.listZip(zip);
    const ini = await OsuSkin.readZip(zip, entries.find((e) => e.name === 'skin.ini'));
    const sjis = OsuSkin.listZip(await get('/sjis.zip'))[0].name;
    return {
      sjis,
      globals: [typeof Osr, typeof OsuMap, typeof Storyboard, typeof OsuSkin],
      md5: Osr.md5(mapBytes) === replay.beatmapMd5, frames: replay.frames.length, objects: map.objects.length,
      sprites: sb.layers[0].length, ini: new TextDecoder().decode(ini).includes('[General]'),
    };
  });
  assert.deepEqual(r, { sjis: 'ソース/時計.png', globals: ['object', 'object', 'object', 'object'], md5: true, frames: 358, objects: 1, sprites: 3, ini: true });
  await page.close();
});

test('skin pictures: decoded by the browser, @2x scale, blank frames, tint keeps alpha', async () => {
  const page = await freshPage();
  const r = await page.evaluate(async () => {
    const bytes = await (await fetch('/player.osk')).arrayBuffer();
    const skin = await OsuSkin.fromOsk(new Blob([bytes]));
    const hc = skin.el('hitcircle');
    const tinted = hc.tint('rgb(255,0,0)');
    const c = new OffscreenCanvas(20, 20).getContext('2d');
    c.drawImage(tinted, 0, 0);
    const px = Array.from(c.getImageData(5, 5, 1, 1).data);
    const def = await OsuSkin.fromOsk(await OsuSkin.defaultBytes());
    const big = def.el('hitcircle');
    const soft = new OffscreenCanvas(64, 48).getContext('2d');
    soft.drawImage(big.tint('rgb(0,0,255)'), 0, 0);
    return {
      name: skin.name, count: skin.count, frames: skin.frames('hit300').map((p) => p.w),
      blank: skin.el('approachcircle'), green: px, cached: hc.tint('rgb(255,0,0)') === tinted,
      big: [big.s, big.w, big.h], softAlpha: soft.getImageData(3, 3, 1, 1).data[3], softBlue: soft.getImageData(3, 3, 1, 1).data[2],
    };
  });
  assert.equal(r.name, 'Player One');
  assert.equal(r.count, 3);
  assert.deepEqual(r.frames, [6, 1, 6]);
  assert.equal(r.blank, null);
  // green multiplied by red is black, with the picture's own full alpha
  assert.deepEqual(r.green, [0, 0, 0, 255]);
  assert.equal(r.cached, true);
  assert.deepEqual(r.big, [2, 32, 24]);
  assert.ok(Math.abs(r.softAlpha - 128) <= 1, `alpha ${r.softAlpha}`);
  assert.ok(r.softBlue > 200);
  await page.close();
});

test('storyboard on a real canvas: the 4:3 clip, additive sprites and flips', async () => {
  const page = await freshPage();
  const r = await page.evaluate(async () => {
    const red = new OffscreenCanvas(64, 32);
    const g = red.getContext('2d');
    g.fillStyle = 'rgb(200,0,0)';
    g.fillRect(0, 0, 32, 32);
    g.fillStyle = 'rgb(0,0,200)';
    g.fillRect(32, 0, 32, 32);
    const osb = '[Events]\n' +
      'Sprite,Background,Centre,"wide.png",320,240\n V,0,0,1000,20,20\n' +
      'Sprite,Foreground,TopLeft,"flip.png",0,0\n F,0,0,1000,1\n P,0,0,,H\n' +
      'Sprite,Foreground,TopLeft,"add.png",600,400\n F,0,0,1000,1\n' +
      'Sprite,Foreground,TopLeft,"add.png",600,400\n F,0,0,1000,1\n P,0,0,1000,A\n';
    const sb = Storyboard.attach(Storyboard.parse('', osb), () => red);
    await Storyboard.ready(sb, 500);
    const canvas = new OffscreenCanvas(1920, 1080);
    const ctx = canvas.getContext('2d');
    const drew = Storyboard.under(ctx, sb, 500, 1920, 1080, { dim: 0 });
    const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data);
    return { drew, outside: at(100, 540), inside: at(300, 540), flipLeft: at(250, 10), flipRight: at(350, 10), add: at(240 + 600 * 2.25 + 10, 400 * 2.25 + 10) };
  });
  assert.equal(r.drew, true);
  assert.deepEqual(r.outside, [0, 0, 0, 255], 'outside the 1440 x 1080 middle nothing shows');
  assert.ok(r.inside[0] > 150 || r.inside[2] > 150, `inside ${r.inside}`);
  // flipped in place: the blue half now on the left
  assert.ok(r.flipLeft[2] > 150 && r.flipLeft[0] < 50, `left ${r.flipLeft}`);
  assert.ok(r.flipRight[0] > 150 && r.flipRight[2] < 50, `right ${r.flipRight}`);
  // the additive copy adds up over the plain one: 200 + 200 clamps at 255
  assert.equal(r.add[0], 255);
  await page.close();
});

test('the chosen skin comes back after a reload; plain stays plain; no record loads the default', async () => {
  defaultStatus = 200;
  const page = await freshPage();
  assert.deepEqual(await page.evaluate(() => [OsuSkin.current?.name, OsuSkin.current?.isDefault]), ['House Default', true]);
  await page.evaluate(async () => {
    const blob = new Blob([await (await fetch('/player.osk')).arrayBuffer()]);
    await OsuSkin.load(blob);
  });
  await page.reload();
  const back = await page.evaluate(async () => {
    const skin = await OsuSkin.ready;
    return [skin.name, skin.count, skin.isDefault, skin.el('hitcircle').w, OsuSkin.current === skin];
  });
  assert.deepEqual(back, ['Player One', 3, false, 20, true]);
  await page.evaluate(() => OsuSkin.use(null));
  await page.reload();
  assert.equal(await page.evaluate(async () => (await OsuSkin.ready) === null && OsuSkin.current === null), true);
  await page.evaluate(() => OsuSkin.useDefault());
  await page.reload();
  assert.equal(await page.evaluate(async () => (await OsuSkin.ready).isDefault), true);
  const failed = await page.evaluate(async () => {
    try { await OsuSkin.load(new Blob([new Uint8Array([1, 2, 3])])); return 'loaded'; } catch (e) { return e.message; }
  });
  assert.equal(failed, 'This is not an .osk file (not a zip).');
  const noPictures = await page.evaluate(async () => {
    const bytes = await (await fetch('/fixtures/skins/ogg-skin.osk')).arrayBuffer();
    try { await OsuSkin.load(new Blob([bytes])); return 'loaded'; } catch (e) { return e.message; }
  });
  assert.equal(noPictures, 'No skin pictures found in that file.');
  await page.close();
});

test('no skin is fetched or decoded until something asks for it; then the remembered one, the default here', async () => {
  defaultStatus = 200;
  defaultFetches = 0;
  const page = await pageWithoutSkin();
  await page.waitForFunction(() => document.readyState === 'complete');
  await page.waitForTimeout(300);
  assert.equal(defaultFetches, 0, 'nothing fetched at load');
  // A drawer's first read of the current skin starts the loading and finds none yet.
  assert.equal(await page.evaluate(() => OsuSkin.current), null);
  const told = await page.evaluate(() => new Promise((resolve) => OsuSkin.onChange((skin) => resolve([skin.name, skin.isDefault, skin.el('hitcircle').w]))));
  assert.deepEqual(told, ['House Default', true, 64 / 2]);
  assert.deepEqual(await page.evaluate(async () => [(await OsuSkin.ready) === OsuSkin.current, OsuSkin.current.name]), [true, 'House Default']);
  assert.equal(defaultFetches, 1);
  await page.close();
});

test('the default skin is fetched once, when first asked for, and tried again after a failure', async () => {
  defaultStatus = 500;
  defaultFetches = 0;
  const page = await freshPage();
  assert.equal(await page.evaluate(() => OsuSkin.current), null);
  assert.equal(await page.evaluate(() => OsuSkin.defaultBytes()), null);
  defaultStatus = 200;
  const sizes = await page.evaluate(async () => {
    const [a, b] = await Promise.all([OsuSkin.defaultBytes(), OsuSkin.defaultBytes()]);
    return [a.byteLength, a === b];
  });
  assert.deepEqual(sizes, [DEFAULT_OSK.length, true]);
  assert.equal(defaultFetches, 3, 'one failed at start, one retried, then shared');
  await page.close();
});

test('a default skin download dropped half-way answers null and is fetched again next time', async () => {
  defaultStatus = 200;
  defaultFetches = 0;
  defaultDrops = 2; // the page's own load of the default skin, then the first call
  const page = await pageWithoutSkin();
  const got = await page.evaluate(async () => {
    await OsuSkin.ready;
    const current = OsuSkin.current;
    const dropped = await OsuSkin.defaultBytes();
    const a = await OsuSkin.defaultBytes();
    const b = await OsuSkin.defaultBytes();
    return [current, dropped, a.byteLength, a === b];
  });
  assert.deepEqual(got, [null, null, DEFAULT_OSK.length, true]);
  assert.equal(defaultFetches, 3, 'two dropped, one whole and then kept');
  await page.close();
});

test('the picker bar: labels, buttons and the file chooser', async () => {
  defaultStatus = 200;
  const page = await freshPage();
  await page.evaluate(() => { window.bar = OsuSkin.picker(); document.body.append(window.bar); });
  const state = () => page.evaluate(() => {
    const [label, load, def, plain, input] = window.bar.children;
    return { label: label.textContent, def: def.hidden, plain: plain.hidden, cls: load.className, accept: input.accept,
      texts: [load, def, plain].map((b) => b.textContent) };
  });
  let s = await state();
  assert.deepEqual(s, { label: 'Skin: House Default by Us (default)', def: true, plain: false, cls: 'btn sm ghost',
    accept: '.osk,.zip', texts: ['Load skin (.osk)', 'Default skin', 'Plain look'] });
  await page.click('text=Plain look');
  s = await state();
  assert.deepEqual([s.label, s.def, s.plain], ['Skin: plain (load your osu! skin to watch with it)', false, true]);
  const chooser = page.waitForEvent('filechooser');
  await page.click('text=Load skin (.osk)');
  await (await chooser).setFiles({ name: 'mine.osk', mimeType: 'application/zip', buffer: PLAYER_OSK });
  await page.waitForFunction(() => window.bar.children[0].textContent === 'Skin: Player One');
  const chooser2 = page.waitForEvent('filechooser');
  await page.click('text=Load skin (.osk)');
  await (await chooser2).setFiles({ name: 'broken.osk', mimeType: 'application/zip', buffer: Buffer.from('nope') });
  await page.waitForFunction(() => window.bar.children[0].textContent.startsWith('Could not open'));
  assert.equal((await state()).label, 'Could not open that skin: This is not an .osk file (not a zip).');
  await page.click('text=Default skin');
  await page.waitForFunction(() => window.bar.children[0].textContent === 'Skin: House Default by Us (default)');
  // names from other players go in as text
  await page.evaluate(async () => {
    const files = { 'skin.ini': new Blob(['[General]\nName: <img src=x onerror=alert(1)>\n']) };
    await OsuSkin.use(await OsuSkin.build(files));
  });
  assert.equal((await state()).label, 'Skin: <img src=x onerror=alert(1)>');
  assert.equal(await page.evaluate(() => window.bar.querySelector('img')), null);
  await page.evaluate(() => { window.bar.detach(); OsuSkin.use(null); });
  assert.equal((await state()).label, 'Skin: <img src=x onerror=alert(1)>', 'a detached bar no longer follows');
  await page.close();
});

test('a skin chosen while the remembered one is still loading stays current', async () => {
  defaultStatus = 200;
  defaultDelay = 1500;
  try {
    const page = await pageWithoutSkin();
    const r = await page.evaluate(async () => {
      const early = await OsuSkin.build({ 'skin.ini': new Blob(['[General]\nName: Early\n']) });
      OsuSkin.use(early);
      const ready = await OsuSkin.ready;
      return [ready && ready.name, OsuSkin.current && OsuSkin.current.name];
    });
    assert.deepEqual(r, ['Early', 'Early']);
    await page.close();
  } finally {
    defaultDelay = 0;
  }
});
