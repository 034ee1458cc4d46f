// The pictures an export hands its encoder, to check a change of the drawing pixel for pixel: one
// export of a built play of 2785319.osu made in the hub of the real program under Xvfb, every frame
// read back (a copy of each VideoFrame the encoder is given) and hashed; written to a file, and
// compared with another such file (made by another build of the program on the same part).
//   MIRELOQUIN_BIN=build/mireloquin MIRELOQUIN_FAKE_TRAY_HOST=build/mireloquin_fake_tray_host \
//   node tests/bench/export_pixels.mjs out.json [seconds, default 20] [start, a fraction of the
//     play, default 0.25] [preset, default best] [View choices as JSON, default the hub's own]
//   node tests/bench/export_pixels.mjs --compare a.json b.json
// With EXPORT_PIXELS_DUMP=f1,f2,... those frames' bytes are kept beside out.json (out.json.f<n>),
// and the comparison then also tells how many bytes of them differ and by how much at most.
// (it starts the real program under Xvfb: run it alone, or in a network and /tmp of its own)
// Asserts nothing.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
if (args[0] === '--compare') {
  const [a, b] = [args[1], args[2]].map((p) => JSON.parse(readFileSync(p, 'utf8')));
  const n = Math.max(a.hashes.length, b.hashes.length);
  const bad = [];
  for (let f = 0; f < n; f++) if (a.hashes[f] !== b.hashes[f]) bad.push(f);
  console.log(`${a.label} against ${b.label}: ${n - bad.length} of ${n} frames equal` +
    (a.hashes.length !== b.hashes.length ? ` (${a.hashes.length} and ${b.hashes.length} frames)` : '') +
    (bad.length ? `; differ: ${bad.slice(0, 20).join(', ')}${bad.length > 20 ? ', …' : ''}` : ''));
  for (const f of a.dumped || []) {
    const pa = args[1] + '.f' + f, pb = args[2] + '.f' + f;
    if (!existsSync(pa) || !existsSync(pb)) continue;
    const x = readFileSync(pa), y = readFileSync(pb);
    let diff = 0, most = 0;
    for (let i = 0; i < Math.min(x.length, y.length); i++) {
      const d = Math.abs(x[i] - y[i]);
      if (d) { diff++; if (d > most) most = d; }
    }
    console.log(`  frame ${f}: ${diff} of ${x.length} bytes differ, by at most ${most}`);
  }
  process.exit(0);
}

const { run, waitFor } = await import('../e2e/harness.mjs');
const { exportHub, putPlay } = await import('./export-hub.mjs');

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BIN = process.env.MIRELOQUIN_BIN || join(ROOT, 'build/mireloquin');
process.env.MIRELOQUIN_FAKE_TRAY_HOST ||= join(ROOT, 'build/mireloquin_fake_tray_host');
const OUT = args[0];
const SECS = Number(args[1]) || 20, START = args[2] != null ? Number(args[2]) : 0.25, PRESET = args[3] || 'best';
const VIEW = args[4] ? JSON.parse(args[4]) : null;
const DUMP = (process.env.EXPORT_PIXELS_DUMP || '').split(',').filter(Boolean).map(Number);
if (!OUT) throw new Error('usage: export_pixels.mjs out.json [seconds] [start] [preset] [view]');

const { app, song, end } = await exportHub(BIN);
try {
  await putPlay(app, song);
  await run(app, 'hub', `
    const job = window.__pixelJob = { done: false, hashes: [], dumps: {}, pending: 0 };
    const dump = new Set(${JSON.stringify(DUMP)});
    if (${JSON.stringify(VIEW)} && window.ViewOpts) Object.assign(ViewOpts.v, ${JSON.stringify(VIEW)});
    const P = VideoEncoder.prototype, configure = P.configure, encode = P.encode;
    let first = null;
    // The export's first encoder only (not the frame-rate probe's, not a later attempt's).
    P.configure = function (cfg) {
      if (!(cfg.width === 128 && cfg.height === 72) && !first) first = this;
      return configure.call(this, cfg);
    };
    const hex = (b) => { let s = ''; for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000)); return btoa(s); };
    P.encode = function (frame, o) {
      if (this === first) {
        const f = job.hashes.length;
        job.hashes.push(null);
        const c = frame.clone();
        const buf = new Uint8Array(c.allocationSize());
        job.pending++;
        c.copyTo(buf).then(() => {
          let h = 2166136261 >>> 0;
          const w = new Uint32Array(buf.buffer, 0, buf.length >> 2);
          for (let i = 0; i < w.length; i++) { h ^= w[i]; h = Math.imul(h, 16777619) >>> 0; }
          job.hashes[f] = (h >>> 0).toString(16) + ':' + c.format;
          if (dump.has(f)) job.dumps[f] = hex(buf);
        }).finally(() => { c.close(); job.pending--; });
      }
      return encode.call(this, frame, o);
    };
    const RV = __replayVideo, src = RV.osrSource(__vx.o);
    const w = src.whole(RV.DEFAULTS), len = w.to - w.from;
    const at = Math.min(${START}, Math.max(0, 1 - ${SECS * 1000} / len));
    const opts = { ...RV.DEFAULTS, res: '720', fps: 60, clip: [at, Math.min(1, at + ${SECS * 1000} / len)] };
    RV.make(src, ${JSON.stringify(PRESET)}, opts, null, null)
      .then(async () => { while (job.pending) await new Promise((r) => setTimeout(r, 20)); P.configure = configure; P.encode = encode; job.done = true; },
        (e) => { job.error = String(e && e.message || e); });
    return true`);
  const job = await waitFor(() => run(app, 'hub', `const j = window.__pixelJob; if (j.error) throw new Error(j.error);
    return j.done ? { hashes: j.hashes, dumped: Object.keys(j.dumps).map(Number) } : null`), { what: 'the export', timeout: 1800000, interval: 500 });
  for (const f of job.dumped) {
    const b64 = await run(app, 'hub', `return window.__pixelJob.dumps[${f}]`);
    writeFileSync(OUT + '.f' + f, Buffer.from(b64, 'base64'));
  }
  writeFileSync(OUT, JSON.stringify({ label: BIN, secs: SECS, start: START, preset: PRESET, view: VIEW, dumped: job.dumped, hashes: job.hashes }));
  console.log(`export_pixels: ${job.hashes.length} frames of ${BIN} into ${OUT}`);
} finally {
  await end();
}
