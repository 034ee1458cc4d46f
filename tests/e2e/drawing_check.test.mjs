// The replay picture's needs checked inside the program (WebKitGTK): the drawing check page in
// the hub, a skin remembered across a restart, and a built replay drawn with the default skin on
// a canvas over the hub with the View panel mounted, its pixels read back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { Session, run, waitFor } from './harness.mjs';

const require = createRequire(import.meta.url);
const { OsuMap } = require('../ui/engine/load.js');
const { buildPlay, mapText } = require('../ui/engine/play-builder.js');

const BIN = process.env.MIRELOQUIN_BIN;
const ALL_OK = { offscreen: true, lighter: true, imageBitmap: true, fonts: true, deflateRaw: true, skinRemembered: true };

const hubReady = (app) => waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof window.CursorView === "object"'),
  { what: 'hub page', timeout: 30000 });
const check = (app, phase) => run(app, 'hub', `
  const f = document.createElement('iframe');
  f.src = 'drawing-check.html?phase=${phase}';
  document.body.append(f);
  await new Promise((r) => { f.onload = r; });
  const out = await f.contentWindow.drawingCheck;
  f.remove();
  return out;`);

test('in the program: the checks pass, a chosen skin survives a restart, a replay draws over the hub', { skip: !BIN && 'MIRELOQUIN_BIN is not set' }, async () => {
  const s = new Session();
  await s.start({ trayHost: false });
  try {
    const text = mapText({ ar: 8, rows: ['100,100,1000,5,0', '256,192,1400,1,0', '400,300,1800,2,0,L|300:300,1,100', '256,192,2600,1,0'] });
    const { osr } = buildPlay(OsuMap.parse(text));
    let app = await s.launch(BIN);
    await hubReady(app);
    assert.deepEqual(await check(app, 'remember'), ALL_OK);
    const drawn = await run(app, 'hub', `
      const bytes = Uint8Array.from(atob(${JSON.stringify(Buffer.from(osr).toString('base64'))}), (c) => c.charCodeAt(0));
      const parsed = OsuMap.parse(${JSON.stringify(text)});
      const player = new OsrPlay.Player(Osr.parse(bytes), parsed);
      const view = { parsed, look: OsuMap.look(parsed, player.mods), time: (t) => player.mapTime(t), judged: player.judged, sb: null };
      const skin = await OsuSkin.fromOsk(await OsuSkin.defaultBytes());
      const c = document.createElement('canvas');
      c.style.cssText = 'position:fixed;left:0;top:0;width:640px;height:360px;z-index:99999';
      document.body.append(c);
      document.body.append(ViewOpts.panel());
      player.play();
      let lit = 0;
      for (let n = 0; n < 200; n++) {
        player.tick(16.7);
        CursorView.draw(c, player.viewer, { map: view, metas: player.metas, skin, show: ViewOpts.show() });
      }
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      for (let q = 3; q < d.length; q += 16) if (d[q]) lit++;
      return { lit, w: c.width, h: c.height, panel: !!document.getElementById('th-view'), skin: skin.count };`);
    assert.ok(drawn.panel, 'the View panel is mounted');
    assert.ok(drawn.skin > 40, 'the default skin is in the program: ' + JSON.stringify(drawn));
    assert.ok(drawn.w >= 640 && drawn.h >= 360, `canvas ${drawn.w}×${drawn.h}`);
    assert.ok(drawn.lit > 200, 'the playfield is drawn: ' + drawn.lit);
    app.kill('SIGTERM');
    await app.exited;
    app = await s.launch(BIN);
    await hubReady(app);
    assert.deepEqual(await check(app, 'recall'), ALL_OK);
  } finally {
    await s.stop();
  }
});
