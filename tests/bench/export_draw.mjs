// What the export's frames cost to draw, alone and beside a running video encoder: the export's
// own painter (the replay viewer's drawing of a built play of 2785319.osu at 1280×720, its
// background and title card, and a VideoFrame of the result) over N frames, in the hub of the real
// program under Xvfb, in turns (a fresh hub page each turn):
//   alone:   the painter's frames back to back;
//   yields:  the same, the page yielded every 4th frame (as often as the export's loop yields);
//   encoder: the same, while an H.264 encoder at the export's settings encodes a fixed picture of
//            its own (a YUV buffer, no canvas), waited for as the export waits (at most 4 queued);
//   loop:    the export's frame loop (the painter's frames handed to that encoder, the page yielded
//            every 8th frame), timed by part.
// Prints each turn's time per frame and the median; the drawing beside the encoder against alone
// is what the machine's other work (the encoder's threads here) takes from the page's thread.
// Asserts nothing.
//   MIRELOQUIN_BIN=build/mireloquin MIRELOQUIN_FAKE_TRAY_HOST=build/mireloquin_fake_tray_host \
//   node tests/bench/export_draw.mjs [frames, default 1200] [turns, default 3]
// (it starts the real program under Xvfb: run it alone, or in a network and /tmp of its own)
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { run, waitFor } from '../e2e/harness.mjs';
import { exportHub, hubReady, putPlay, dequeued } from './export-hub.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BIN = process.env.MIRELOQUIN_BIN || join(ROOT, 'build/mireloquin');
process.env.MIRELOQUIN_FAKE_TRAY_HOST ||= join(ROOT, 'build/mireloquin_fake_tray_host');
const F = Number(process.argv[2]) || 1200, TURNS = Number(process.argv[3]) || 3;
const RV = readFileSync(join(ROOT, 'ui', 'replay-video.js'), 'utf8');

// One case on the page: the painter is the export script's own, reached through the module form it
// offers (loaded beside the page's copy).
const CASE = (kind) => `
  try { const ac = new AudioContext(); await ac.close(); } catch (e) { /* the encoder is not the first media use */ }
  // The hub loads the skin and its layout after the page: a case waits for both, or it would draw
  // the plain look (and the plain HUD) for as long as it does not yield.
  while (!(window.OsuSkin && OsuSkin.current)) await new Promise((r) => setTimeout(r, 50));
  if (CursorView.layoutOf && CursorView.layoutOf.ready) await CursorView.layoutOf.ready(OsuSkin.current);
  const RVm = window.__rvModule, I = RVm.internals;
  const src = RVm.osrSource(__vx.o);
  const w = src.whole(RVm.DEFAULTS), len = w.to - w.from;
  const opts = { ...RVm.DEFAULTS, res: '720', fps: 60, clip: [0.25, 0.25 + ${F} / 60 * 1000 / len] };
  const part = RVm.span(src, opts);
  const pl = RVm.plan('best', (part.to - part.from) / 1000, opts);
  const paint = await I.painter(src, part, pl, opts);
  let enc = null, err = null, waits = 0;
  if (['encoder', 'loop'].includes(${JSON.stringify(kind)})) {
    enc = new VideoEncoder({ output() {}, error(e) { err = e; } });
    enc.configure({ codec: 'avc1.640028', width: 1280, height: 720, framerate: 60, latencyMode: 'quality', bitrateMode: 'variable', bitrate: 4500000, avc: { format: 'avc' } });
  }
  ${dequeued}
  const yuv = new Uint8Array(1280 * 720 * 3 / 2);
  for (let i = 0; i < yuv.length; i++) yuv[i] = (i * 2654435761 >>> 24) & 255;
  const part_ = { draw: 0, frame: 0, wait: 0 };
  const t0 = performance.now();
  for (let f = 0; f < ${F}; f++) {
    const a = performance.now();
    if (paint.prep) await paint.prep(f);
    await paint.draw(f);
    const b = performance.now();
    part_.draw += b - a;
    const own = new VideoFrame(paint.canvas, { timestamp: f * 16667, duration: 16667 });
    if (${JSON.stringify(kind)} === 'loop') {
      try { enc.encode(own, { keyFrame: f % 180 === 0 }); } finally { own.close(); }
    } else {
      own.close();
      if (enc) {
        const fixed = new VideoFrame(yuv, { format: 'I420', codedWidth: 1280, codedHeight: 720, timestamp: f * 16667, duration: 16667 });
        try { enc.encode(fixed, { keyFrame: f % 180 === 0 }); } finally { fixed.close(); }
      }
    }
    const c = performance.now();
    part_.frame += c - b;
    if (enc) while (enc.encodeQueueSize > 4 && !err) { waits++; await dequeued(enc); }
    if (${JSON.stringify(kind)} === 'loop' && f % 8 === 0) await I.nextTask();
    if (${JSON.stringify(kind)} === 'yields' && f % 4 === 0) await I.nextTask();
    part_.wait += performance.now() - c;
  }
  const ms = performance.now() - t0;
  if (enc) { await enc.flush(); enc.close(); }
  if (err) throw err;
  return { ms, part: part_, waits };`;

const { app, song, end } = await exportHub(BIN, { songSecs: 5 });
try {
  console.log(`export_draw: ${F} frames of 2785319.osu at 1280×720, ${TURNS} turns; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  const got = { alone: [], yields: [], encoder: [], loop: [] };
  for (let turn = 0; turn < TURNS; turn++) {
    for (const kind of Object.keys(got)) {
      if (turn || kind !== 'alone') {
        await run(app, 'hub', 'setTimeout(() => location.reload(), 0); return true');
        await new Promise((r) => setTimeout(r, 1500));
        await hubReady(app);
      }
      await run(app, 'hub', 'if (CursorView.fontsReady) await CursorView.fontsReady(); return true');
      await run(app, 'hub', `window.module = { exports: {} };\n${RV}\nwindow.__rvModule = window.module.exports; delete window.module; return true`);
      await putPlay(app, song);
      await run(app, 'hub', `window.__drawCase = null; (async () => { ${CASE(kind)} })().then((v) => { window.__drawCase = v; }, (e) => { window.__drawCase = { err: String(e && e.stack || e) }; }); return true`);
      const v = await waitFor(() => run(app, 'hub', 'return window.__drawCase'), { what: kind, timeout: 900000, interval: 250 });
      if (v.err) throw new Error(v.err);
      got[kind].push(v);
      const per = (x) => (x / F).toFixed(2);
      console.log(`  turn ${turn + 1} ${kind.padEnd(7)} ${per(v.ms)} ms a frame (painter ${per(v.part.draw)}, frames and encoder calls ${per(v.part.frame)}, waiting ${per(v.part.wait)}; ${v.waits} waits)`);
    }
  }
  const med = (l) => { const q = l.map((v) => v.part.draw / F).sort((a, b) => a - b); return q[Math.floor(q.length / 2)]; };
  console.log(`painter's frame, median: alone ${med(got.alone).toFixed(2)} ms, yielding ${med(got.yields).toFixed(2)} ms, beside the encoder ${med(got.encoder).toFixed(2)} ms (${(med(got.encoder) / med(got.alone)).toFixed(2)}×), in the export's loop ${med(got.loop).toFixed(2)} ms (${(med(got.loop) / med(got.alone)).toFixed(2)}×)`);
  console.log(`load at the end ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
} finally {
  await end();
}
