// The program's own video export: a 60 s part of a built play of 2785319.osu (a tone as its song)
// at 720p60 "Best quality", made in the hub of the real program under Xvfb, beside two references
// timed in the same run:
//   1. the encoder alone: the same page, encoder configuration, frame options and frame count,
//      fed from a canvas that only clears and writes the frame number (no sound, writer, upload);
//   2. ffmpeg re-encoding the exported file's frames at its codec, size, rate and mode (libx264
//      -qp 22 for "quantizer", else -b:v at the plan's bitrate; libvpx-vp9 for VP9) to -f null,
//      decoding included.
// Prints codec, mode, times, the multiple of real time, where the export's time went and both
// ratios; asserts nothing. Targets: export ≤ 2× the encoder alone, ≤ 3× ffmpeg.
//
//   MIRELOQUIN_BIN=build/mireloquin MIRELOQUIN_FAKE_TRAY_HOST=build/mireloquin_fake_tray_host \
//   flock /tmp/e2e.lock node tests/bench/export_bench.mjs [seconds, default 60]
import { spawnSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { Session, run, waitFor } from '../e2e/harness.mjs';
import { videoFolders, tone, replayState, probe } from '../e2e/video-state.mjs';
import { startService } from '../fakes/service.mjs';

const require = createRequire(import.meta.url);
const { OsuMap, fixture } = require('../ui/engine/load.js');
const { buildPlay } = require('../ui/engine/play-builder.js');

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BIN = process.env.MIRELOQUIN_BIN || join(ROOT, 'build/mireloquin');
process.env.MIRELOQUIN_FAKE_TRAY_HOST ||= join(ROOT, 'build/mireloquin_fake_tray_host');
const SECS = Number(process.argv[2]) || 60;
const OPTS = { res: '720', fps: 60 };

const mapText = readFileSync(fixture('maps', '2785319.osu'), 'utf8');
const map = OsuMap.parse(mapText);
const { osr } = buildPlay(map);

// Waits for a page job started in the background (the control socket answers within 30 s).
const settle = (app, name, timeout) => waitFor(() => run(app, 'hub', `const j = window[${JSON.stringify(name)}];
  if (j.error) throw new Error(j.error); return j.done ? j : null`), { what: name, timeout, interval: 500 });

const svc = await startService();
const s = new Session();
const dirs = videoFolders(s);
try {
  const song = tone(s.root, Math.ceil(map.objects.at(-1).end / 1000) + 2);
  await s.start({ trayHost: !!process.env.MIRELOQUIN_FAKE_TRAY_HOST });
  const app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.__replayVideo && !!window.OsrPlay'),
    { what: 'hub page', timeout: 30000 });
  await replayState(app, { osr, mapText, song, info: { artist: 'Tone', title: 'Four-forty', version: 'Hz', beatmap_id: 1, beatmapset_id: 2785319 } });

  // The export, with the encoder's configuration and every frame's options noted on the way.
  await run(app, 'hub', `
    const job = window.__exportJob = { done: false, frames: [], phases: {} };
    const P = VideoEncoder.prototype, configure = P.configure, encode = P.encode;
    // The export's own encoder only: its frame-rate probe (one 128×72 frame) is left out.
    P.configure = function (cfg) {
      this.probe = cfg.width === 128 && cfg.height === 72;
      if (!job.cfg && !this.probe) job.cfg = JSON.parse(JSON.stringify(cfg));
      return configure.call(this, cfg);
    };
    P.encode = function (frame, o) { if (!this.probe) job.frames.push(o ? JSON.parse(JSON.stringify(o)) : undefined); return encode.call(this, frame, o); };
    const RV = __replayVideo, src = RV.osrSource(__vx.o);
    const w = src.whole(RV.DEFAULTS), len = w.to - w.from;
    const at = Math.min(0.25, Math.max(0, 1 - ${SECS * 1000} / len));
    const opts = { ...RV.DEFAULTS, ...${JSON.stringify(OPTS)}, clip: [at, Math.min(1, at + ${SECS * 1000} / len)] };
    const part = RV.span(src, opts);
    job.secs = (part.to - part.from) / 1000;
    job.plan = RV.plan('best', job.secs, opts);
    const t0 = performance.now();
    RV.make(src, 'best', opts, (x, phase) => { if (!(phase in job.phases)) job.phases[phase] = performance.now() - t0; }, null)
      .then((v) => { job.ms = performance.now() - t0; job.video = v; P.configure = configure; P.encode = encode; job.done = true; },
        (e) => { P.configure = configure; P.encode = encode; job.error = String(e && e.message || e); });
    return true`);
  const ex = await settle(app, '__exportJob', 1800000);

  // The encoder alone on the same configuration, options and frame count.
  await run(app, 'hub', `
    const ex = window.__exportJob, job = window.__encoderJob = { done: false, bytes: 0 };
    const { width: w, height: h, framerate: fps } = ex.cfg;
    const c = new OffscreenCanvas(w, h), g = c.getContext('2d');
    let err = null;
    const enc = new VideoEncoder({ output(chunk) { job.bytes += chunk.byteLength; }, error(e) { err = e; } });
    const dequeued = () => new Promise((r) => { const t = setTimeout(done, 40); function done() { clearTimeout(t); enc.removeEventListener('dequeue', done); r(); } enc.addEventListener('dequeue', done); });
    (async () => {
      const t0 = performance.now();
      enc.configure(ex.cfg);
      for (let f = 0; f < ex.frames.length; f++) {
        if (err) throw err;
        g.fillStyle = '#000';
        g.fillRect(0, 0, w, h);
        g.fillStyle = '#fff';
        g.font = Math.round(h / 10) + 'px sans-serif';
        g.fillText(String(f), w / 20, h / 6);
        const frame = new VideoFrame(c, { timestamp: Math.round(f * 1e6 / fps), duration: Math.round(1e6 / fps) });
        try { enc.encode(frame, ex.frames[f]); } finally { frame.close(); }
        while (enc.encodeQueueSize > 4 && !err) await dequeued();
      }
      await enc.flush();
      enc.close();
      job.ms = performance.now() - t0;
      job.done = true;
    })().catch((e) => { job.error = String(e && e.message || e); });
    return true`);
  const alone = await settle(app, '__encoderJob', 1800000);

  // ffmpeg on the exported file's frames, at its codec, size, rate and mode.
  const file = ex.video.path;
  const p = probe(file);
  const cfg = ex.cfg;
  const codecArgs = p.video.codec_name === 'vp9' ? ['-c:v', 'libvpx-vp9', '-b:v', String(ex.plan.vbps)]
    : cfg.bitrateMode === 'quantizer' ? ['-c:v', 'libx264', '-qp', '22'] : ['-c:v', 'libx264', '-b:v', String(ex.plan.vbps)];
  const args = ['-v', 'error', '-i', file, '-an', ...codecArgs, '-s', `${cfg.width}x${cfg.height}`, '-r', String(cfg.framerate), '-f', 'null', '-'];
  const f0 = performance.now();
  const ff = spawnSync('ffmpeg', args, { encoding: 'utf8' });
  const ffMs = performance.now() - f0;
  if (ff.status !== 0) throw new Error('ffmpeg: ' + ff.stderr);

  // x264 writes its own settings into the first frame: what the platform's encoder really ran.
  const bytes = readFileSync(file);
  const sei = bytes.indexOf('x264 - core');
  const x264 = sei < 0 ? '' : bytes.subarray(sei, bytes.indexOf(0, sei)).toString('latin1').split(' ')
    .filter((o) => /^(rc|bitrate|crf|qp|bframes|ref|subme|me|threads|rc_lookahead|keyint|vbv_maxrate|vbv_bufsize)=/.test(o)).join(' ');

  const sec = (ms) => (ms / 1000).toFixed(1).padStart(7) + ' s';
  const size = statSync(file).size;
  const ph = ex.phases;
  console.log(`export_bench: ${ex.secs.toFixed(2)} s of 2785319.osu at ${cfg.width}×${cfg.height}, ${cfg.framerate} fps, "Best quality"`);
  console.log(`codec ${cfg.codec} (${p.video.codec_name}, ${p.audio.codec_name} sound), mode ${cfg.bitrateMode}` +
    (cfg.bitrate ? ` at ${Math.round(cfg.bitrate / 1000)} kbit/s` : '') + `, ${ex.frames.length} frames, ${(size / 1e6).toFixed(1)} MB`);
  console.log(`size against the plan ${(size / 1e6 / ex.plan.est).toFixed(3)} (plan ${ex.plan.est.toFixed(1)} MB; target 0.85-1.0)`);
  if (x264) console.log(`the platform's x264: ${x264}`);
  console.log(`export        ${sec(ex.ms)}  ${(ex.ms / 1000 / ex.secs).toFixed(2)}× real time` +
    `  (sound ${sec(ph.picture - ph.sound).trim()}, picture ${sec(ph.save - ph.picture).trim()}, save ${sec(ex.ms - ph.save).trim()})`);
  console.log(`encoder alone ${sec(alone.ms)}  export ratio ${(ex.ms / alone.ms).toFixed(2)} (target ≤ 2)`);
  console.log(`ffmpeg        ${sec(ffMs)}  export ratio ${(ex.ms / ffMs).toFixed(2)} (target ≤ 3): ffmpeg ${args.slice(2, -3).join(' ')}`);
} finally {
  await s.stop();
  await svc.close();
}
