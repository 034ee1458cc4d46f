// ffmpeg and ffprobe for the video tests: real encoders' samples as the MP4 writer's input, and
// the checks of a written file. Both come from Debian's ffmpeg (dev.sh installs it); without it
// these tests fail saying so instead of passing unchecked.
import { execFileSync, spawnSync } from 'node:child_process';

export function needTools() {
  for (const tool of ['ffmpeg', 'ffprobe']) {
    const r = spawnSync(tool, ['-version'], { stdio: 'ignore' });
    if (r.error || r.status !== 0) throw new Error(tool + ' is not installed: install Debian\'s ffmpeg (./dev.sh install) to run the video file checks');
  }
}

export const ffmpeg = (args) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], { maxBuffer: 1 << 28 });
export const probe = (args) => JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-of', 'json', ...args], { encoding: 'utf8', maxBuffer: 1 << 28 }));

// Everything ffmpeg says while decoding the whole file; nothing when the file is sound.
export function decodeErrors(file, before = []) {
  const r = spawnSync('ffmpeg', ['-v', 'error', ...before, '-i', file, '-f', 'null', '-'], { encoding: 'utf8' });
  return (r.stdout + r.stderr).trim() + (r.status === 0 ? '' : ' (exit ' + r.status + ')');
}

// ffprobe's hex dumps ("00000000: 0164 000d ...  .d..") as bytes.
export function unhex(dump) {
  const out = [];
  for (const line of String(dump || '').split('\n')) {
    if (!/^[0-9a-f]{8}: /.test(line)) continue;
    const hex = line.slice(10, 49).replace(/ /g, '');
    for (let i = 0; i + 1 < hex.length; i += 2) out.push(parseInt(hex.slice(i, i + 2), 16));
  }
  return Uint8Array.from(out);
}

// A Matroska file's streams and packets (in file order) with their bytes.
export function packetsOf(file) {
  const { streams } = probe(['-show_streams', '-show_data', file]);
  const { packets } = probe(['-show_packets', '-show_data', file]);
  return {
    streams: streams.map((s) => ({ ...s, extra: unhex(s.extradata) })),
    packets: packets.map((p) => ({ ...p, bytes: unhex(p.data), key: String(p.flags || '').startsWith('K') })),
  };
}

// The file's top-level boxes in order.
export function topBoxes(bytes) {
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = [];
  for (let at = 0; at + 8 <= bytes.length;) {
    let size = dv.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (size === 1) size = dv.getUint32(at + 8) * 2 ** 32 + dv.getUint32(at + 12);
    out.push(type);
    if (type === 'mdat' || size < 8) break;
    at += size;
  }
  return out;
}

// The strongest frequency of a signal, from the magnitude of a radix-2 FFT over its first 2^k
// samples (Hann windowed), refined between bins.
export function peakHz(x, rate) {
  let n = 1;
  while (n * 2 <= x.length) n *= 2;
  const re = new Float64Array(n), im = new Float64Array(n);
  for (let i = 0; i < n; i++) re[i] = x[i] * (0.5 - 0.5 * Math.cos(2 * Math.PI * i / n));
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const a = -2 * Math.PI / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; k++) {
        const wr = Math.cos(a * k), wi = Math.sin(a * k);
        const p = i + k, q = p + len / 2;
        const tr = re[q] * wr - im[q] * wi, ti = re[q] * wi + im[q] * wr;
        re[q] = re[p] - tr; im[q] = im[p] - ti;
        re[p] += tr; im[p] += ti;
      }
    }
  }
  let best = 1;
  const mag = (k) => Math.hypot(re[k], im[k]);
  for (let k = 2; k < n / 2; k++) if (mag(k) > mag(best)) best = k;
  const l = mag(best - 1), c = mag(best), r = mag(best + 1);
  const shift = (r - l) / (2 * (2 * c - l - r) || 1);
  return (best + shift) * rate / n;
}
