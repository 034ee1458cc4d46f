// A built replay drawn in the program (WebKitGTK) over the hub, with the default skin and the View
// panel mounted: its pixels read back show the playfield where the layout puts a note, and a
// window screenshot (xwd) shows the map's cover behind the picture once the panel's dim slider
// goes from 100 to 80. Beside it, the reason the background is always a picture is measured: a
// canvas drawn every frame whose background was first a plain colour, then the cover.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { spawn } from 'node:child_process';
import { Session, run, waitFor, windows, sleep } from './harness.mjs';

const require = createRequire(import.meta.url);
const { OsuMap } = require('../ui/engine/load.js');
const { buildPlay, mapText } = require('../ui/engine/play-builder.js');
const { png } = require('../fakes/zip-builder.js');

const BIN = process.env.MIRELOQUIN_BIN;
const SET = 777;
const COVER = [0, 200, 0];

// Reads an xwd dump (ZPixmap, 24 or 32 bits a pixel, either byte order) into {width, height, at(x, y)}.
function readXwd(buf) {
  const u32 = (i) => buf.readUInt32BE(i * 4);
  const [headerSize, , format, , width, height, , byteOrder, , , , bpp, stride] = Array.from({ length: 13 }, (_, i) => u32(i));
  const masks = [u32(13 + 1), u32(13 + 2), u32(13 + 3)];
  const ncolors = u32(19);
  if (format !== 2 || (bpp !== 32 && bpp !== 24)) throw new Error(`unsupported xwd: format ${format}, ${bpp} bits a pixel`);
  const data = headerSize + ncolors * 12;
  const shift = (m) => { let s = 0; while (m && !(m & 1)) { m >>>= 1; s++; } return s; };
  const shifts = masks.map(shift);
  return {
    width, height,
    at(x, y) {
      const i = data + y * stride + x * (bpp / 8);
      const v = bpp === 32 ? (byteOrder === 0 ? buf.readUInt32LE(i) : buf.readUInt32BE(i))
        : (byteOrder === 0 ? buf[i] | buf[i + 1] << 8 | buf[i + 2] << 16 : buf[i] << 16 | buf[i + 1] << 8 | buf[i + 2]);
      return masks.map((m, n) => ((v & m) >>> 0) >>> shifts[n]);
    },
  };
}

function xwd(session, xid) {
  return new Promise((resolve, reject) => {
    const child = spawn('xwd', ['-silent', '-id', String(xid)], { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    let err = '';
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => { err += d; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(readXwd(Buffer.concat(out))) : reject(new Error('xwd: ' + err))));
  });
}

test('in the program: a replay drawn over the hub shows its playfield, and the cover once the dim drops from 100 to 80', { skip: !BIN && 'MIRELOQUIN_BIN is not set' }, async (t) => {
  const cover = createServer((req, res) => {
    if (req.url !== `/beatmaps/${SET}/covers/fullsize.jpg`) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' });
    res.end(png(64, 36, [...COVER, 255]));
  });
  await new Promise((r) => cover.listen(0, '127.0.0.1', r));
  const coverUrl = `http://127.0.0.1:${cover.address().port}`;
  const s = new Session();
  await s.start({ trayHost: false });
  try {
    // Two notes far apart: at 2500 ms neither is on screen, at 3950 the second is about to be hit.
    const text = mapText({ ar: 8, rows: ['100,100,1000,5,0', '256,192,4000,1,0', '400,300,6000,2,0,L|300:300,1,100', '256,192,8000,1,0'] });
    const { osr } = buildPlay(OsuMap.parse(text));
    const app = await s.launch(BIN);
    await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof window.CursorView === "object" && typeof window.ViewOpts === "object"'),
      { what: 'hub page', timeout: 30000 });
    await run(app, 'hub', 'await window.__APP__.window.getCurrentWindow().show(); return true');
    const hub = await waitFor(async () => (await windows(app)).find((w) => w.label === 'hub' && w.mapped && w.xid), { what: 'the hub mapped' });

    // The replay plays over the hub, drawn every animation frame with the View panel's options.
    const setUp = await run(app, 'hub', `
      CONFIG.COVER_URL = ${JSON.stringify(coverUrl)};
      const bytes = Uint8Array.from(atob(${JSON.stringify(Buffer.from(osr).toString('base64'))}), (c) => c.charCodeAt(0));
      const parsed = OsuMap.parse(${JSON.stringify(text)});
      const player = new OsrPlay.Player(Osr.parse(bytes), parsed);
      const view = { parsed, look: OsuMap.look(parsed, player.mods), time: (t) => player.mapTime(t), judged: player.judged, sb: null };
      const skin = await OsuSkin.fromOsk(await OsuSkin.defaultBytes());
      const panel = ViewOpts.panel();
      document.body.append(panel);
      ViewOpts.set('dim', 100);
      const c = document.createElement('canvas');
      c.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999';
      document.body.append(c);
      const state = { frames: 0, loop: true, c, player, view, skin };
      state.frame = () => {
        if (!state.loop) return;
        if (!player.playing) { player.seek(0); player.play(); }
        player.tick(16.7);
        CursorView.draw(c, player.viewer, { map: view, metas: player.metas, skin, show: ViewOpts.show(), bg: ${SET} });
        state.frames++;
        requestAnimationFrame(state.frame);
      };
      window.__replayDraw = state;
      player.play();
      requestAnimationFrame(state.frame);
      return { skin: skin.count, panel: !!document.getElementById('th-view'), dim: ViewOpts.v.dim };`);
    assert.ok(setUp.skin > 40, 'the default skin is in the program: ' + JSON.stringify(setUp));
    assert.deepEqual([setUp.panel, setUp.dim], [true, 100]);
    await waitFor(() => run(app, 'hub', 'return window.__replayDraw.frames > 30'), { what: 'frames drawn' });

    // Pixels read back: the second note lights its place at 1920×1080's (960, 558) scaled to this
    // canvas, and only once it is due.
    const probe = await run(app, 'hub', `
      const s = window.__replayDraw;
      s.loop = false;
      await new Promise((r) => requestAnimationFrame(r));
      const { c, player, view, skin } = s;
      const W = c.width, H = c.height, k = Math.min(W / 640, H / 480);
      const x = Math.round(W / 2), y = Math.round((H - 384 * k) / 2 + 8 * k + 192 * k);
      // The player's clock runs from m0; at speed 1 its time is the map's.
      const at = (ms) => {
        player.seek(ms - player.m0);
        CursorView.draw(c, player.viewer, { map: view, metas: player.metas, skin, show: ViewOpts.show(), at: ms });
        return c.getContext('2d').getImageData(x, y, 1, 1).data[3];
      };
      const out = { W, H, before: at(2500), due: at(3950) };
      s.loop = true;
      requestAnimationFrame(s.frame);
      return out;`);
    assert.ok(probe.W >= 640 && probe.H >= 360, 'the canvas is sized to the window: ' + JSON.stringify(probe));
    assert.equal(probe.before, 0, 'nothing at the note before its approach: ' + JSON.stringify(probe));
    assert.ok(probe.due > 200, 'the note is drawn at its place when due: ' + JSON.stringify(probe));

    // Points of the picture where nothing is drawn: the middle of the top edge and of the left edge.
    const empty = (shot) => [[Math.round(shot.width / 2), 4], [4, Math.round(shot.height / 2)]].map(([x, y]) => shot.at(x, y));
    const greenish = ([r, g, b]) => g >= 25 && g > r + 15 && g > b + 15;
    const dark = await xwd(s, hub.xid);
    assert.ok(empty(dark).every(([r, g, b]) => r < 12 && g < 12 && b < 12), 'dim 100: black behind the picture ' + JSON.stringify(empty(dark)));
    await run(app, 'hub', `
      const input = document.querySelector('#th-view input[data-view="dim"]');
      input.value = '80';
      input.dispatchEvent(new Event('input', { bubbles: true }));
      return ViewOpts.v.dim`);
    assert.equal(await run(app, 'hub', 'return ViewOpts.v.dim'), 80);
    const lit = await waitFor(async () => { const shot = await xwd(s, hub.xid); return empty(shot).every(greenish) && shot; },
      { what: 'the cover behind the picture at dim 80', timeout: 8000, interval: 200 });
    // 80 % black over the cover: about a fifth of its green.
    for (const [r, g, b] of empty(lit)) assert.ok(Math.abs(g - COVER[1] * 0.2) < 20 && r < 20 && b < 20, `cover at dim 80: ${r},${g},${b}`);

    // The reason measured: a plain colour first, then the cover picture, on a canvas drawn every frame.
    await run(app, 'hub', `
      window.__replayDraw.loop = false;
      window.__replayDraw.c.remove();
      const c = document.createElement('canvas');
      c.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999;background:#000';
      document.body.append(c);
      c.width = c.clientWidth;
      c.height = c.clientHeight;
      const g = c.getContext('2d');
      window.__plain = { c, loop: true, n: 0 };
      // A square moving across the middle: the canvas changes every frame.
      (function frame() { if (!window.__plain.loop) return; g.clearRect(0, 0, c.width, c.height); g.fillStyle = '#fff';
        g.fillRect(200 + (window.__plain.n++ * 7) % 600, c.height / 2, 40, 40); requestAnimationFrame(frame); })();
      return true`);
    await sleep(500);
    await run(app, 'hub', `window.__plain.c.style.background = 'linear-gradient(rgba(0,0,0,0.8), rgba(0,0,0,0.8)), url("${coverUrl}/beatmaps/${SET}/covers/fullsize.jpg") center / cover no-repeat, #000'; return true`);
    let plainThenPicture = false;
    for (let n = 0; n < 15 && !plainThenPicture; n++) {
      await sleep(200);
      plainThenPicture = empty(await xwd(s, hub.xid)).every(greenish);
    }
    t.diagnostic(`a canvas drawn every frame whose background was a plain colour ${plainThenPicture ? 'shows' : 'does not show'} a picture set later here`);
    await run(app, 'hub', 'window.__plain.loop = false; return true');
  } finally {
    await s.stop();
    await new Promise((r) => cover.close(r));
  }
});
