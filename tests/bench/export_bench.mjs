// The program's own video export: a 60 s part of a built play of 2785319.osu (a tone as its song)
// at 720p60 in each preset ("For Discord", "Discord Nitro", "Best quality"), made in the hub of
// the real program under Xvfb, each beside two references timed in the same run:
//   1. the encoder alone: the same page, encoder configuration (and every re-configuration),
//      frame options and frame count, fed from a canvas that only clears and writes the frame
//      number (no sound, drawing, writer, upload);
//   2. ffmpeg re-encoding the exported file's frames at its codec, size, rate and mode (libx264
//      -b:v at the plan's bitrate; libvpx-vp9 for VP9) to -f null, decoding included.
// Then the sound's offset against the picture, measured from a file: a 2 s export of a source
// whose picture turns white at frame 30 and whose sound clicks at 0.5 s; ffmpeg decodes both
// (the edit list honoured) and the click's time less the white frame's is the offset.
// Prints per preset the size against the plan (target 0.85-1.0), the time by stage (the sound,
// the replay drawing, laying the frame's pictures and making it of its canvas, the encoder's calls, the
// upload, the rest waiting on the encoder; each timed once a frame, so the export runs at its own
// speed) and both ratios (targets ≤ 2× the encoder alone, ≤ 3× ffmpeg), each met or missed;
// asserts nothing.
//
//   MIRELOQUIN_BIN=build/mireloquin MIRELOQUIN_FAKE_TRAY_HOST=build/mireloquin_fake_tray_host \
//   node tests/bench/export_bench.mjs [seconds, default 60] [presets, default discord,nitro,best]
// (it starts the real program under Xvfb: run it alone, or in a network and /tmp of its own)
// With EXPORT_BENCH_PROFILE=1 every 2D context method is timed during the export and the costliest
// are printed per preset (time, calls; the timing itself adds about a microsecond a call).
// WEBKIT_* variables in the benchmark's environment reach the program (the harness's
// WEBKIT_DISABLE_COMPOSITING_MODE=1 included: "0" turns WebKit's compositing back on), to compare
// the web process's canvas paths.
import { spawnSync, execFileSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { run, waitFor } from '../e2e/harness.mjs';
import { probe } from '../e2e/video-state.mjs';
import { exportHub, putPlay, dequeued } from './export-hub.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BIN = process.env.MIRELOQUIN_BIN || join(ROOT, 'build/mireloquin');
process.env.MIRELOQUIN_FAKE_TRAY_HOST ||= join(ROOT, 'build/mireloquin_fake_tray_host');
const SECS = Number(process.argv[2]) || 60;
const PRESETS = (process.argv[3] || 'discord,nitro,best').split(',');
const OPTS = { res: '720', fps: 60 };
const PROFILE = !!process.env.EXPORT_BENCH_PROFILE;

// Waits for a page job started in the background (the control socket answers within 30 s).
const settle = (app, name, timeout) => waitFor(() => run(app, 'hub', `const j = window[${JSON.stringify(name)}];
  if (j.error) throw new Error(j.error); return j.done ? j : null`), { what: name, timeout, interval: 500 });
const met = (ok) => (ok ? 'met' : 'MISSED');

// One export with its encoder's configurations and frame options noted, and its time by stage.
async function exportOne(app, preset) {
  await run(app, 'hub', `
    const job = window.__exportJob = { done: false, frames: [], cfgs: [], phases: {}, stage: { draw: 0, lay: 0, encode: 0, upload: 0 } };
    const P = VideoEncoder.prototype, configure = P.configure, encode = P.encode;
    const CV = window.CursorView, cvDraw = CV.draw;
    const C2 = [window.CanvasRenderingContext2D, window.OffscreenCanvasRenderingContext2D].filter(Boolean).map((k) => k.prototype);
    const core = window.__APP__.core, invoke = core.invoke;
    const timed = (key, fn) => function (...a) { const t = performance.now(); try { return fn.apply(this, a); } finally { job.stage[key] += performance.now() - t; } };
    // The export's own encoder only: its frame-rate probe (one 128×72 frame) is left out.
    P.configure = function (cfg) {
      this.probe = cfg.width === 128 && cfg.height === 72;
      if (!this.probe) job.cfgs.push({ at: job.frames.length, cfg: JSON.parse(JSON.stringify(cfg)) });
      return configure.call(this, cfg);
    };
    const draw = timed('draw', cvDraw);
    P.encode = timed('encode', function (frame, o) {
      if (job.drawEnd) { job.stage.lay += performance.now() - job.drawEnd; job.drawEnd = 0; }
      if (!this.probe) job.frames.push(o ? JSON.parse(JSON.stringify(o)) : undefined);
      return encode.call(this, frame, o);
    });
    // From the viewer's drawing to the encoder's call: the painter laying the backgrounds, the
    // drawn layer and the title card, then the frame made of its canvas.
    CV.draw = function (...a) { try { return draw.apply(this, a); } finally { job.drawEnd = performance.now(); } };
    core.invoke = function (cmd, ...a) {
      if (cmd !== 'video_part') return invoke.call(this, cmd, ...a);
      const t = performance.now();
      return Promise.resolve(invoke.call(this, cmd, ...a)).finally(() => { job.stage.upload += performance.now() - t; });
    };
    // Every method of both 2D contexts timed by name (only when asked: the timing slows the calls).
    const methods = [];
    if (${PROFILE}) {
      job.calls = {};
      for (const proto of C2) {
        for (const name of Object.getOwnPropertyNames(proto)) {
          const fn = Object.getOwnPropertyDescriptor(proto, name).value;
          if (typeof fn !== 'function' || name === 'constructor') continue;
          methods.push([proto, name, fn]);
          const key = proto.constructor.name.replace('RenderingContext2D', '') + '.' + name;
          proto[name] = function (...a) {
            const t = performance.now();
            try { return fn.apply(this, a); } finally { const e = job.calls[key] ||= [0, 0]; e[0] += performance.now() - t; e[1]++; }
          };
        }
      }
    }
    const undo = () => { for (const [proto, name, fn] of methods) proto[name] = fn; P.configure = configure; P.encode = encode; CV.draw = cvDraw; core.invoke = invoke; };
    const RV = __replayVideo, src = RV.osrSource(__vx.o);
    const w = src.whole(RV.DEFAULTS), len = w.to - w.from;
    const at = Math.min(0.25, Math.max(0, 1 - ${SECS * 1000} / len));
    const opts = { ...RV.DEFAULTS, ...${JSON.stringify(OPTS)}, clip: [at, Math.min(1, at + ${SECS * 1000} / len)] };
    const part = RV.span(src, opts);
    job.secs = (part.to - part.from) / 1000;
    job.plan = RV.plan(${JSON.stringify(preset)}, job.secs, opts);
    const t0 = performance.now();
    RV.make(src, ${JSON.stringify(preset)}, opts, (x, phase) => { if (!(phase in job.phases)) job.phases[phase] = performance.now() - t0; }, null)
      .then((v) => { job.ms = performance.now() - t0; job.video = v; undo(); job.done = true; },
        (e) => { undo(); job.error = String(e && e.message || e); });
    return true`);
  const ex = await settle(app, '__exportJob', 1800000);

  // The encoder alone on the same configurations, options and frame count.
  await run(app, 'hub', `
    const ex = window.__exportJob, job = window.__encoderJob = { done: false, bytes: 0 };
    const first = ex.cfgs[0].cfg, { width: w, height: h, framerate: fps } = first;
    // A canvas of the export's kind (read back every frame: in memory where WebKit composites).
    const c = new OffscreenCanvas(w, h), g = c.getContext('2d', { willReadFrequently: true });
    let err = null;
    const enc = new VideoEncoder({ output(chunk) { job.bytes += chunk.byteLength; }, error(e) { err = e; } });
    ${dequeued}
    (async () => {
      const t0 = performance.now();
      let next = 0;
      for (let f = 0; f < ex.frames.length; f++) {
        while (next < ex.cfgs.length && ex.cfgs[next].at === f) enc.configure(ex.cfgs[next++].cfg);
        if (err) throw err;
        g.fillStyle = '#000';
        g.fillRect(0, 0, w, h);
        g.fillStyle = '#fff';
        g.font = Math.round(h / 10) + 'px sans-serif';
        g.fillText(String(f), w / 20, h / 6);
        const frame = new VideoFrame(c, { timestamp: Math.round(f * 1e6 / fps), duration: Math.round(1e6 / fps) });
        try { enc.encode(frame, ex.frames[f]); } finally { frame.close(); }
        while (enc.encodeQueueSize > 4 && !err) await dequeued(enc);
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
  const cfg = ex.cfgs[0].cfg;
  const codecArgs = p.video.codec_name === 'vp9' ? ['-c:v', 'libvpx-vp9', '-b:v', String(ex.plan.vbps)]
    : cfg.bitrateMode === 'quantizer' ? ['-c:v', 'libx264', '-qp', '22'] : ['-c:v', 'libx264', '-b:v', String(ex.plan.vbps)];
  const args = ['-v', 'error', '-i', file, '-an', ...codecArgs, '-s', `${cfg.width}x${cfg.height}`, '-r', String(cfg.framerate), '-f', 'null', '-'];
  const f0 = performance.now();
  const ff = spawnSync('ffmpeg', args, { encoding: 'utf8' });
  const ffMs = performance.now() - f0;
  if (ff.status !== 0) throw new Error('ffmpeg: ' + ff.stderr);

  const sec = (ms) => (ms / 1000).toFixed(1) + ' s';
  const size = statSync(file).size;
  const ph = ex.phases, st = ex.stage;
  const picture = ph.save - ph.picture;
  const rest = picture - st.draw - st.lay - st.encode;
  const sizeRatio = size / 1e6 / ex.plan.est, encRatio = ex.ms / alone.ms, ffRatio = ex.ms / ffMs;
  console.log(`\n"${preset}": ${ex.secs.toFixed(2)} s at ${cfg.width}×${cfg.height}, ${cfg.framerate} fps; codec ${cfg.codec} (${p.video.codec_name}, ${p.audio.codec_name} sound), ` +
    `mode ${cfg.bitrateMode}` + (cfg.bitrate ? ` first asked ${Math.round(cfg.bitrate / 1000)} kbit/s, ${ex.cfgs.length} configurations` : '') + `, ${ex.frames.length} frames`);
  console.log(`  size ${(size / 1e6).toFixed(2)} MB against the plan ${ex.plan.est.toFixed(2)} MB: ${sizeRatio.toFixed(3)} (target 0.85-1.0) ${met(sizeRatio >= 0.85 && sizeRatio <= 1.0)}`);
  console.log(`  export ${sec(ex.ms)} (${(ex.ms / 1000 / ex.secs).toFixed(2)}× real time): sound ${sec(ph.picture - ph.sound)}, picture ${sec(picture)} ` +
    `[replay drawing ${sec(st.draw)}, laying and making frames ${sec(st.lay)}, encoder calls ${sec(st.encode)}, waiting on the encoder and the rest ${sec(rest)}; upload ${sec(st.upload)} beside it], save ${sec(ex.ms - ph.save)}`);
  if (ex.calls) {
    const top = Object.entries(ex.calls).sort((a, b) => b[1][0] - a[1][0]).slice(0, 12);
    console.log('  2D calls: ' + top.map(([k, [ms, n]]) => `${k} ${sec(ms)} (${n})`).join(', '));
  }
  console.log(`  encoder alone ${sec(alone.ms)}: export ratio ${encRatio.toFixed(2)} (target ≤ 2) ${met(encRatio <= 2)}`);
  console.log(`  ffmpeg ${sec(ffMs)}: export ratio ${ffRatio.toFixed(2)} (target ≤ 3) ${met(ffRatio <= 3)}; ffmpeg ${args.slice(2, -3).join(' ')}`);
  return { preset, sizeRatio, encRatio, ffRatio };
}

// The sound's offset against the picture: white from frame 30 (0.5 s at 60 fps), a click at 0.5 s.
async function syncOffset(app) {
  await run(app, 'hub', `
    const job = window.__syncJob = { done: false, said: [] };
    // What the export says of the sound encoder's delay (its first export measures it).
    const core = window.__APP__.core, invoke = core.invoke;
    core.invoke = function (cmd, body, ...a) {
      if (cmd === 'debug_log' && body && /^Video export:/.test(body.line)) job.said.push(body.line);
      return invoke.call(this, cmd, body, ...a);
    };
    const src = {
      name: 'sync check', choices: [], title: () => ({}), whole: () => ({ from: 0, to: 2000 }), busy: () => 0,
      ready: async () => {}, sids: () => [0],
      fork: () => ({ seek() {}, draw(t, layer) {
        const g = layer.getContext('2d');
        g.fillStyle = t >= 500 - 1e-6 ? '#fff' : '#000';
        g.fillRect(0, 0, layer.width, layer.height);
        return 0;
      } }),
      mix: async (ctx) => {
        const b = ctx.createBuffer(1, 480, 48000);
        b.getChannelData(0).forEach((_, i, a) => { a[i] = 0.8 * Math.sin(2 * Math.PI * 3000 * i / 48000); });
        const n = ctx.createBufferSource();
        n.buffer = b;
        n.connect(ctx.destination);
        n.start(0.5);
        return [];
      },
    };
    __replayVideo.make(src, 'best', { res: '720', fps: 60, title: false, clip: [0, 1] }, null, null)
      .then((v) => { job.video = v; }, (e) => { job.error = String(e && e.message || e); })
      .finally(() => { core.invoke = invoke; setTimeout(() => { job.done = true; }, 0); });
    return true`);
  const job = await settle(app, '__syncJob', 600000);
  for (const line of job.said) console.log('  ' + line);
  const file = job.video.path;
  const gray = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:v', '-vf', 'scale=32:18', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'], { maxBuffer: 1 << 26 });
  let white = -1;
  for (let f = 0; f * 576 < gray.length; f++) {
    let sum = 0;
    for (let i = 0; i < 576; i++) sum += gray[f * 576 + i];
    if (sum / 576 > 128) { white = f; break; }
  }
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:a', '-ac', '1', '-f', 'f32le', '-'], { maxBuffer: 1 << 26 });
  const x = new Float32Array(raw.buffer, raw.byteOffset, raw.length >> 2);
  const click = x.findIndex((v) => Math.abs(v) > 0.3);
  const p = probe(file);
  const offset = click / 48000 * 1000 - white * 1000 / 60;
  console.log(`\nsound against picture (${p.audio.codec_name}): the click at ${(click / 48).toFixed(1)} ms, the white frame ${white} at ${(white * 1000 / 60).toFixed(1)} ms: ` +
    `offset ${offset.toFixed(1)} ms (target ≤ 5) ${met(Math.abs(offset) <= 5)}`);
  return offset;
}

const webkit = Object.fromEntries(Object.entries(process.env).filter(([k]) => k.startsWith('WEBKIT_')));
const { app, song, end } = await exportHub(BIN, { env: webkit });
try {
  await putPlay(app, song);
  console.log(`export_bench: ${SECS} s of 2785319.osu at 720p60${Object.keys(webkit).length ? ' with ' + Object.entries(webkit).map(([k, v]) => k + '=' + v).join(' ') : ''}; load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  await syncOffset(app);
  for (const preset of PRESETS) await exportOne(app, preset);
  console.log(`\nload at the end ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
} finally {
  await end();
}
