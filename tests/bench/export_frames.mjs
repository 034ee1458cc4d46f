// Whether the export's frames could be drawn apart, in workers: a built play of 2785319.osu at
// 1280×720 in the default skin, drawn from 30 s on in the hub of the real program under Xvfb.
//   1. in order on the page, every frame, twice (the second run with the page's pictures kept);
//   2. on the page again, but only every Nth frame for real and the others into a 1×1 canvas of
//      the same reported size (the viewer keeps state from frame to frame: eased HUD values, the
//      score's roll, the health marker's bulge, the flashlight's follow, counts of kept pictures),
//      and once more with the others into a context that draws nothing (what the script costs);
//   3. in a worker (an OffscreenCanvas, the same scripts, skin bytes and faces), every frame and
//      every Nth frame;
//   4. as the export makes its frames, with an H.264 encoder at "For Discord"'s first settings:
//      on the page (draw, lay over the background, make the frame, encode), then pipelined, the
//      worker drawing each frame and handing it over (`transferToImageBitmap`, at most 3 on their
//      way) while the page lays, makes and encodes the one before.
// Step 4 prints each way's time a frame (first frame to the encoder's flush; both ways also hash
// every Nth frame, on the drawing's thread), and for the worker its drawing and its handing over a
// frame, and the page's laying and encoding.
// Prints how many of the frames drawn for real equal the page's (a hash of all pixels) and the
// time of a real and of a 1×1 frame: the 1×1 frame is what a worker drawing every Nth frame pays
// for each frame it leaves to the others. Asserts nothing.
//   MIRELOQUIN_BIN=build/mireloquin MIRELOQUIN_FAKE_TRAY_HOST=build/mireloquin_fake_tray_host \
//   node tests/bench/export_frames.mjs [frames, default 360] [N, default 4]
// (it starts the real program under Xvfb: run it alone, or in a network and /tmp of its own)
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, run, waitFor } from '../e2e/harness.mjs';
import { startService } from '../fakes/service.mjs';
import { mapText, osr, dequeued } from './export-hub.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BIN = process.env.MIRELOQUIN_BIN || join(ROOT, 'build/mireloquin');
process.env.MIRELOQUIN_FAKE_TRAY_HOST ||= join(ROOT, 'build/mireloquin_fake_tray_host');
const F = Number(process.argv[2]) || 360, N = Number(process.argv[3]) || 4, R = 1;

// Runs on the page and in the worker alike.
const common = `
  const FONTS = [['Unbounded', 'unbounded-latin.woff2', '200 900'], ['DM Sans', 'dmsans-latin.woff2', '100 1000'], ['Bricolage Grotesque', 'bricolage-latin.woff2', '200 800']];
  const hash = (g) => { const d = g.getImageData(0, 0, 1280, 720).data; let h = 2166136261 >>> 0; for (let i = 0; i < d.length; i++) { h ^= d[i]; h = Math.imul(h, 16777619) >>> 0; } return h; };
  // In the worker: the frames handed over and not yet laid by the page.
  let onTheirWay = 0, wake = null;
  const laid = () => { onTheirWay--; if (wake) { const w = wake; wake = null; w(); } };
  async function frames(osrB64, mapText, F, N, R, everyNth, skinBytes, sink) {
    const rp = Osr.parse(Uint8Array.from(atob(osrB64), (c) => c.charCodeAt(0)));
    const skin = await OsuSkin.fromOsk(skinBytes);
    await CursorView.layoutOf.ready(skin);
    const parsed = OsuMap.parse(mapText);
    const fp = new OsrPlay.Player(rp, parsed, { id: 1 });
    const map = { parsed, mods: fp.mods || '', look: OsuMap.look(parsed, fp.mods || ''), rate: fp.rate, time: (t) => fp.mapTime(t), judged: fp.judged, sb: null };
    const c = new OffscreenCanvas(1280, 720), g = c.getContext('2d');
    const tiny = new OffscreenCanvas(1, 1), tg = tiny.getContext('2d');
    // Or a context that draws nothing: it keeps the transform and the state it is given, measures
    // text and makes gradients and patterns with the 1×1 one.
    const stub = (() => {
      let m = new DOMMatrix(), stack = [];
      const state = { globalAlpha: 1, globalCompositeOperation: 'source-over', font: '10px sans-serif', fillStyle: '#000', strokeStyle: '#000', lineWidth: 1, textAlign: 'start', textBaseline: 'alphabetic', filter: 'none', imageSmoothingEnabled: true, imageSmoothingQuality: 'low', lineCap: 'butt', lineJoin: 'miter', shadowBlur: 0, shadowColor: 'rgba(0,0,0,0)', lineDashOffset: 0, miterLimit: 10, direction: 'inherit', letterSpacing: '0px' };
      const own = {
        canvas: null,
        save() { stack.push([m, Object.assign({}, state)]); },
        restore() { const x = stack.pop(); if (x) { m = x[0]; Object.assign(state, x[1]); } },
        getTransform() { return DOMMatrix.fromMatrix(m); },
        setTransform(a, b, c, d, e, f) { m = typeof a === 'object' ? DOMMatrix.fromMatrix(a) : new DOMMatrix([a, b, c, d, e, f]); },
        resetTransform() { m = new DOMMatrix(); },
        transform(a, b, c, d, e, f) { m = m.multiply(new DOMMatrix([a, b, c, d, e, f])); },
        translate(x, y) { m = m.translate(x, y); },
        scale(x, y) { m = m.scale(x, y); },
        rotate(r) { m = m.rotate(r * 180 / Math.PI); },
        measureText(t) { tg.font = state.font; return tg.measureText(t); },
        createLinearGradient(...a) { return tg.createLinearGradient(...a); },
        createRadialGradient(...a) { return tg.createRadialGradient(...a); },
        createConicGradient(...a) { return tg.createConicGradient(...a); },
        createPattern(...a) { return tg.createPattern(...a); },
        getLineDash() { return []; },
        isPointInPath() { return false; },
        getImageData(x, y, w, h) { return new ImageData(Math.max(1, w), Math.max(1, h)); },
      };
      return new Proxy(own, {
        get(t, k) { if (k in t) return t[k]; if (k in state) return state[k]; return () => {}; },
        set(t, k, v) { state[k] = v; return true; },
        has() { return true; },
      });
    })();
    const holder = { width: 1280, height: 720, getContext: () => (everyNth === 'stub' ? stub : tg) };
    const out = { hashes: {}, real: 0, nReal: 0, other: 0, nOther: 0, sink: 0, hand: 0, wall: 0 };
    const w0 = performance.now();
    for (let f = 0; f < F; f++) {
      const t = 30000 + f * 1000 / 60;
      // As the export's player steps.
      if (t < fp.pos && fp.pos - t <= 200) fp.pos = Math.max(0, t); else fp.seek(t);
      const opts = { only: fp.id, names: { [fp.id]: 'Rin' }, colors: { [fp.id]: '#ff66aa' }, map, metas: fp.metas, skin };
      const mine = f % N === R, real = mine || !everyNth;
      const t0 = performance.now();
      CursorView.draw(real ? c : holder, fp.viewer, opts);
      if (real) g.getImageData(0, 0, 1, 1); else if (everyNth !== 'stub') tg.getImageData(0, 0, 1, 1);
      const dt = performance.now() - t0;
      if (real) { out.real += dt; out.nReal++; } else { out.other += dt; out.nOther++; }
      if (mine) out.hashes[f] = hash(g);
      if (sink) { const t1 = performance.now(); await sink(c, f, out); out.sink += performance.now() - t1; }
    }
    out.wall = performance.now() - w0;
    return out;
  }
  // The worker's side of step 4: each frame handed over to the page.
  async function handOver(c, f, out) {
    const t0 = performance.now();
    const pic = c.transferToImageBitmap();
    out.hand += performance.now() - t0;
    onTheirWay++;
    postMessage({ pic, f }, [pic]);
    while (onTheirWay >= 3) await new Promise((r) => { wake = r; });
  }`;

const svc = await startService();
const s = new Session();
try {
  await s.start({ trayHost: !!process.env.MIRELOQUIN_FAKE_TRAY_HOST });
  const app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.OsrPlay && !!window.Osr'), { what: 'hub page', timeout: 180000 });
  console.log(`export_frames: ${F} frames of 2785319.osu at 1280×720, every ${N}th drawn apart; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  const args = `${JSON.stringify(Buffer.from(osr).toString('base64'))}, ${JSON.stringify(mapText)}, ${F}, ${N}, ${R}`;
  await run(app, 'hub', `window.__frames = {};
    ${common}
    (async () => {
      if (CursorView.fontsReady) await CursorView.fontsReady();
      else await Promise.all(['350 16px Unbounded', '400 16px "DM Sans"', '600 16px "Bricolage Grotesque"'].map((f) => document.fonts.load(f)));
      const skinBytes = new Uint8Array(await (await fetch('/skins/default.osk')).arrayBuffer());
      const r = window.__frames;
      r.page = await frames(${args}, false, skinBytes);
      r.again = await frames(${args}, false, skinBytes);
      r.nth = await frames(${args}, true, skinBytes);
      r.stub = await frames(${args}, 'stub', skinBytes);
      // The export's frame making, at "For Discord"'s first encoder settings (the encoders need
      // the media framework started by an audio context first).
      const ac = new AudioContext();
      // (its suspend is not always answered here: half a second does)
      await Promise.race([ac.suspend(), new Promise((r) => setTimeout(r, 500))]);
      const cfg = { codec: 'avc1.640028', width: 1280, height: 720, framerate: 60, bitrate: 28000, bitrateMode: 'constant', latencyMode: 'quality', avc: { format: 'avc' } };
      ${dequeued}
      const made = () => {
        const bg = new OffscreenCanvas(1280, 720), bgg = bg.getContext('2d', { willReadFrequently: true });
        bgg.fillStyle = '#000';
        bgg.fillRect(0, 0, 1280, 720);
        const o = new OffscreenCanvas(1280, 720), og = o.getContext('2d', { willReadFrequently: true });
        const st = { lay: 0, encode: 0, n: 0, err: null, bytes: 0 };
        const enc = new VideoEncoder({ output(ch) { st.bytes += ch.byteLength; }, error(e) { st.err = String(e); } });
        enc.configure(cfg);
        st.take = async (pic, f) => {
          const t0 = performance.now();
          og.drawImage(bg, 0, 0);
          og.drawImage(pic, 0, 0);
          const t1 = performance.now();
          const vf = new VideoFrame(o, { timestamp: Math.round(f * 1e6 / 60), duration: 16667 });
          enc.encode(vf, { keyFrame: f % 180 === 0 });
          vf.close();
          st.lay += t1 - t0; st.encode += performance.now() - t1; st.n++;
          while (enc.encodeQueueSize > 4 && !st.err) await dequeued(enc);
        };
        st.end = async () => { await enc.flush(); enc.close(); };
        return st;
      };
      {
        const st = made(), t0 = performance.now();
        r.pageMade = await frames(${args}, false, skinBytes, st.take);
        await st.end();
        r.pageMade.made = { ms: performance.now() - t0, lay: st.lay, encode: st.encode, n: st.n, err: st.err };
      }
      const scripts = ['mods.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'cursor-view.js', 'osr.js', 'osr-play.js'].map((n) => new URL(n, location.href).href);
      const fontBase = new URL('fonts/', location.href).href;
      // mods.js attaches itself to window only.
      const src = 'self.window = self;\\n' + ${JSON.stringify(common)} + '\\n' +
        'onmessage = async (e) => { if (e.data.laid) { laid(); return; } try { importScripts(...e.data.scripts);' +
        ' for (const [fam, file, w] of FONTS) { const ff = new FontFace(fam, "url(" + e.data.fontBase + file + ")", { weight: w }); await ff.load(); self.fonts.add(ff); }' +
        ' const a = e.data.args; const all = await frames(a[0], a[1], a[2], a[3], a[4], false, e.data.skinBytes); const nth = await frames(a[0], a[1], a[2], a[3], a[4], true, e.data.skinBytes); postMessage({ all, nth });' +
        ' const handed = await frames(a[0], a[1], a[2], a[3], a[4], false, e.data.skinBytes, handOver); postMessage({ handed });' +
        ' } catch (err) { postMessage({ err: String(err && err.stack || err) }); } };';
      const w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
      w.onerror = (e) => { r.worker = { err: 'the worker failed: ' + e.message }; r.done = true; };
      let st = null, t0 = 0;
      w.onmessage = async (e) => {
        const d = e.data;
        if (d.pic) {
          if (!st) { st = made(); t0 = performance.now(); }
          await st.take(d.pic, d.f);
          d.pic.close();
          w.postMessage({ laid: true });
        } else if (d.handed) {
          await st.end();
          d.handed.made = { ms: performance.now() - t0, lay: st.lay, encode: st.encode, n: st.n, err: st.err };
          r.worker.handed = d.handed;
          r.done = true;
          w.terminate();
        } else {
          r.worker = d;
          if (d.err) r.done = true;
        }
      };
      w.postMessage({ scripts, fontBase, skinBytes, args: [${args}] });
    })().catch((e) => { window.__frames.err = String(e && e.stack || e); });
    return true`);
  const r = await waitFor(() => run(app, 'hub', 'const r = window.__frames; return r.err || r.done ? r : null'), { what: 'the frames', timeout: 900000, interval: 1000 });
  if (r.err) throw new Error(r.err);
  const same = (a, b) => {
    const ks = Object.keys(a.hashes), bad = ks.filter((k) => a.hashes[k] !== b.hashes[k]);
    return `${ks.length - bad.length} of ${ks.length} equal the page's` + (bad.length ? ` (not frames ${bad.slice(0, 8).join(', ')}${bad.length > 8 ? ', …' : ''})` : '');
  };
  const ms = (o) => `${(o.real / o.nReal).toFixed(2)} ms a frame` + (o.nOther ? `, ${(o.other / o.nOther).toFixed(2)} ms a 1×1 frame (${(o.other / o.nOther / (o.real / o.nReal)).toFixed(2)} of a real one)` : '');
  console.log(`page, in order:            ${ms(r.page)}`);
  console.log(`page, in order again:      ${ms(r.again)}; ${same(r.page, r.again)}`);
  console.log(`page, every ${N}th:           ${ms(r.nth)}; ${same(r.again, r.nth)}`);
  console.log(`page, every ${N}th, the others into a context that draws nothing: ${ms(r.stub).replace('1×1 frame', 'frame drawing nothing')}; ${same(r.again, r.stub)}`);
  if (r.worker.err) console.log('worker: ' + r.worker.err);
  else {
    console.log(`worker, in order:          ${ms(r.worker.all)}; ${same(r.again, r.worker.all)}`);
    console.log(`worker, every ${N}th:         ${ms(r.worker.nth)}; ${same(r.again, r.worker.nth)}`);
    const each = (o) => (o.made.ms / o.made.n).toFixed(2) + ' ms a frame' + (o.made.err ? ' (the encoder failed: ' + o.made.err + ')' : '');
    const pm = r.pageMade, h = r.worker.handed;
    console.log(`made as the export, on the page: ${each(pm)}: drawing ${(pm.real / pm.nReal).toFixed(2)}, laying ${(pm.made.lay / pm.made.n).toFixed(2)}, ` +
      `making and encoding ${(pm.made.encode / pm.made.n).toFixed(2)}, waiting on the encoder ${((pm.sink - pm.made.lay - pm.made.encode) / pm.made.n).toFixed(2)} ms a frame`);
    if (h) {
      console.log(`made as the export, pipelined: ${each(h)}: the worker drawing ${(h.real / h.nReal).toFixed(2)}, handing over ${(h.hand / h.nReal).toFixed(2)} ` +
        `and waiting for the page ${((h.sink - h.hand) / h.nReal).toFixed(2)} ms a frame ` +
        `(${same(r.again, h)}); the page laying ${(h.made.lay / h.made.n).toFixed(2)}, making and encoding ${(h.made.encode / h.made.n).toFixed(2)} ms a frame; ` +
        `${(pm.made.ms / h.made.ms).toFixed(2)}× as fast as on the page`);
    }
  }
  console.log(`load at the end ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
} finally {
  await s.stop();
  await svc.close();
}
