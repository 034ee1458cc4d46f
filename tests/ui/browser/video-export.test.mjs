// The video export in Chromium with its real encoders: a stub source whose frames are numbered
// pictures and whose sound is a 1 kHz tone rendered offline, exported through the page's own run
// (sound mix, encoders, MP4 writer, uploader) to a fake native side; the file the pieces make is
// checked by ffmpeg and ffprobe. Also the motion blur's average of four moments, in pixels.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from '../../fakes/chromium.mjs';
import { checkSource } from '../../fakes/commands.mjs';
import { needTools, ffmpeg, probe, decodeErrors, topBoxes, peakHz } from '../video/media-tools.mjs';
import { nd, meta, play, T0 } from '../video/recording-builder.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const script = (name) => readFileSync(join(root, 'ui', name), 'utf8');

let server, browser, dir, origin;
before(async () => {
  needTools();
  dir = mkdtempSync(join(tmpdir(), 'mireloquin-export-'));
  // The encoders exist only in a secure context: a page of our own on the loopback address.
  server = http.createServer((req, res) => { res.writeHead(200, { 'content-type': 'text/html' }); res.end('<!doctype html><body></body>'); });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  origin = 'http://127.0.0.1:' + server.address().port + '/';
  browser = await launchChromium();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// A page with the writer and the export script; the script's inner parts are reached through
// the module form it offers node.
async function page(before = []) {
  const p = await browser.newPage();
  const errors = [];
  p.on('pageerror', (e) => errors.push(String(e)));
  await p.goto(origin);
  for (const name of [...before, 'mp4mux.js']) await p.addScriptTag({ content: script(name) });
  await p.addScriptTag({ content: checkSource() });
  await p.addScriptTag({ content: 'window.module = { exports: {} };' });
  await p.addScriptTag({ content: script('replay-video.js') });
  await p.evaluate(() => { window.RV = window.module.exports; delete window.module; });
  return { p, errors };
}

// Exports 3 s at 480p30 "For Discord" with the encoders the platform offers (or only VP9), and
// hands back the pieces sent to the native side and the finished video.
function exportIn(p, { vp9Only, rec = null }) {
  return p.evaluate(async ({ vp9Only, rec }) => {
    const calls = [];
    let head = null;
    window.__APP__ = { core: { invoke: async (cmd, body, o) => {
      checkCall(cmd, body);
      const headers = (o && o.headers) || {};
      if (cmd === 'video_part') calls.push({ cmd, id: headers['x-id'], at: Number(headers['x-at']), body: body.slice() });
      else if (cmd === 'video_finish') { head = body.slice(); calls.push({ cmd, id: headers['x-id'], name: headers['x-name'] }); return checkAnswer(cmd, '/videos/out.mp4'); }
      else calls.push({ cmd, args: body });
      return checkAnswer(cmd, null);
    } } };
    const env = RV.internals.env;
    const ask = env.ask;
    if (vp9Only) env.ask = (cfg) => (cfg.codec.startsWith('vp09') ? ask(cfg) : Promise.resolve({ supported: false }));
    const src = rec ? RV.recSource({ ...rec, ids: () => null, map: async () => null }) : {
      name: 'Ann - Map [Hard] +DT', choices: ['intro', 'title', 'results'],
      title: () => ({ name: 'Ann', what: 'Artist - Map [Hard]', line: '+DT  ·  99.00%', short: 'Map [Hard]', mods: 'DT' }),
      whole: () => ({ from: 0, to: 3000 }), busy: () => 1000, ready: async () => {}, sids: () => [0],
      fork: () => ({
        seek() {},
        draw(t, layer) {
          const g = layer.getContext('2d');
          g.clearRect(0, 0, layer.width, layer.height);
          g.fillStyle = 'hsl(' + Math.round(t / 5) % 360 + ', 80%, 50%)';
          g.fillRect((t / 3000) * (layer.width - 100), 100, 100, 100);
          g.fillStyle = '#fff';
          g.font = '48px sans-serif';
          g.fillText(String(Math.round(t)), 20, 60);
          return 0;
        },
      }),
      mix: async (ctx) => {
        const osc = ctx.createOscillator();
        osc.frequency.value = 1000;
        const gain = ctx.createGain();
        gain.gain.value = 0.5;
        osc.connect(gain).connect(ctx.destination);
        osc.start(0);
        return [];
      },
    };
    const seen = [];
    try {
      const v = await RV.make(src, 'discord', { res: '480', fps: 30, title: true, clip: [0, 1] }, (x, phase) => seen.push(phase), null);
      const parts = calls.filter((c) => c.cmd === 'video_part');
      const size = head.length + parts.reduce((n, c) => n + c.body.length, 0);
      const file = new Uint8Array(size);
      file.set(head, 0);
      let at = head.length;
      for (const c of parts) { file.set(c.body, at); at += c.body.length; }
      let bin = '';
      for (let i = 0; i < file.length; i += 0x8000) bin += String.fromCharCode.apply(null, file.subarray(i, i + 0x8000));
      return { v, b64: btoa(bin), phases: [...new Set(seen)],
        calls: calls.map((c) => ({ cmd: c.cmd, id: c.id, at: c.at, len: c.body ? c.body.length : 0, name: c.name })) };
    } finally { env.ask = ask; }
  }, { vp9Only, rec });
}

for (const [name, vp9Only, codec] of [['VP9', true, 'vp9'], ['the first encoder offered', false, null]]) {
  test('an export with ' + name + ' and Opus: the pieces make a file ffmpeg decodes silently, its tone rendered offline', async () => {
    const { p, errors } = await page();
    try {
      const { v, b64, calls, phases } = await exportIn(p, { vp9Only });
      const parts = calls.filter((c) => c.cmd === 'video_part');
      const finish = calls.find((c) => c.cmd === 'video_finish');
      assert.deepEqual(phases, ['sound', 'picture', 'save']);
      assert.ok(parts.length >= 1 && parts.every((c) => c.id === finish.id && /^[a-z0-9]+$/.test(c.id)), 'one id, letters and digits');
      let at = 0;
      for (const c of parts) { assert.equal(c.at, at, 'pieces in order, each at its offset'); at += c.len; }
      assert.equal(finish.name, encodeURIComponent('Ann - Map [Hard] +DT'));
      assert.deepEqual([v.w, v.h, v.fps, v.secs, v.path], [854, 480, 30, 3, '/videos/out.mp4']);
      const bytes = Buffer.from(b64, 'base64');
      assert.equal(bytes.length, v.size);
      const file = join(dir, (vp9Only ? 'vp9' : 'first') + '.mp4');
      writeFileSync(file, bytes);
      assert.equal(decodeErrors(file), '', 'ffmpeg decodes it silently');
      assert.deepEqual(topBoxes(bytes), ['ftyp', 'moov', 'mdat']);
      const { streams, format } = probe(['-count_frames', '-show_streams', '-show_format', file]);
      const [vs, as] = streams;
      if (codec) assert.equal(vs.codec_name, codec);
      else assert.ok(['h264', 'vp9'].includes(vs.codec_name), vs.codec_name);
      assert.deepEqual([vs.width, vs.height, as.codec_name, as.sample_rate, as.channels], [854, 480, 'opus', '48000', 2]);
      assert.equal(Number(vs.nb_read_frames), 90, 'every frame');
      assert.ok(Math.abs(Number(vs.duration) - 3) <= 1 / 30, 'picture length ' + vs.duration);
      assert.ok(Math.abs(Number(format.duration) - 3) <= 1 / 30 + 0.03, 'file length ' + format.duration);
      assert.equal(Number(vs.start_time), 0);
      const raw = ffmpeg(['-i', file, '-map', '0:a', '-ss', '1', '-t', '1', '-ac', '1', '-f', 'f32le', '-']);
      const sound = new Float32Array(raw.buffer, raw.byteOffset, raw.length >> 2);
      assert.ok(Math.abs(peakHz(sound, 48000) - 1000) < 5, 'the tone at ' + peakHz(sound, 48000));
      assert.deepEqual(errors, []);
    } finally { await p.close(); }
  });
}

test('motion blur: a frame is the average of four moments a quarter frame apart', async () => {
  const { p, errors } = await page();
  try {
    const got = await p.evaluate(async () => {
      const out = {};
      for (const blur of [true, false]) {
        window.ViewOpts = { v: { bg: false, dim: 0, blur }, show: () => ({}) };
        const times = [];
        let n = 0;
        const src = {
          ready: async () => {}, sids: () => [],
          fork: () => ({
            seek() {},
            // Each moment lights its own quarter of the picture.
            draw(t, layer) {
              times.push(t);
              const g = layer.getContext('2d');
              g.clearRect(0, 0, layer.width, layer.height);
              g.fillStyle = '#fff';
              g.fillRect((n++ % 4) * layer.width / 4, 0, layer.width / 4, layer.height);
              return 0;
            },
          }),
        };
        const paint = await RV.internals.painter(src, { from: 1000, to: 2000 }, { w: 400, h: 100, fps: 30 }, { title: false });
        await paint.draw(10);
        const g = paint.canvas.getContext('2d');
        out[blur] = { times, px: [50, 150, 250, 350].map((x) => g.getImageData(x, 50, 1, 1).data[0]) };
      }
      return out;
    });
    const frame = 1000 + 10 * 1000 / 30;
    const q = 1000 / 30 / 8;
    assert.deepEqual(got.true.times.map((t) => Math.round((t - frame) / q)), [-3, -1, 1, 3], 'moments at f ∓ 3/8 and ∓ 1/8');
    // Each laying rounds to 8 bits, so the earliest moment loses a little more than the last.
    for (const v of got.true.px) assert.ok(Math.abs(v - 255 / 4) <= 4, 'each moment weighs a quarter: ' + got.true.px);
    assert.deepEqual(got.false.px, [255, 0, 0, 0], 'without blur one moment, drawn whole');
    assert.deepEqual(got.false.times, [frame]);
    assert.deepEqual(errors, []);
  } finally { await p.close(); }
});

test('a match recording side by side, drawn by the recording player and the replay drawing: every frame, each pane drawn, its combo break heard', async () => {
  const { p, errors } = await page(['mods.js', 'osumap.js', 'storyboard.js', 'cursor-codec.js', 'cursor-view.js', 'cursor-replay.js', 'spectate-audio.js']);
  try {
    // Ann's combo of 25 breaks 2.5 s in: seen 4 s into the video, where the made-up
    // "combobreak" must sound (no song: the map is not to be had).
    const text = nd([meta(T0, 1, { mods: '' }), meta(T0, 2, { mods: 'HD' }), ...play(1, 0, 3000, { combo: (i) => (i < 25 ? i : 0) }), ...play(2, 0, 3000)]);
    const rec = { text, cut: false, players: [{ id: 1, team: 1 }, { id: 2, team: 2 }], names: { 1: 'Ann', 2: 'Bo' },
      colors: { 1: '#ff66aa', 2: '#66ccff' }, scoring: 'score', solo: false, follow: 0, split: 'live', race: null, first: null,
      title: { name: 'Ann vs Bo', what: 'A map', line: '1v1 duel', short: 'A', file: 'Ann vs Bo - A map' } };
    const { v, b64, calls } = await exportIn(p, { vp9Only: true, rec });
    assert.equal(calls.find((c) => c.cmd === 'video_finish').name, encodeURIComponent('Ann vs Bo - A map'));
    // The whole: from 0 (the first play is 1.5 s in) to the recording's end, 4.55 s.
    assert.equal(v.secs, 4.55);
    const file = join(dir, 'rec.mp4');
    writeFileSync(file, Buffer.from(b64, 'base64'));
    assert.equal(decodeErrors(file), '');
    const { streams } = probe(['-count_frames', '-show_streams', '-select_streams', 'v', file]);
    assert.equal(Number(streams[0].nb_read_frames), Math.ceil(4.55 * 30));
    // At 3 s (the title card gone) each player's pane is drawn over the black picture, one a half.
    const gray = ffmpeg(['-ss', '3', '-i', file, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-']);
    const lit = (x0, x1) => { let n = 0; for (let y = 0; y < 480; y++) for (let x = x0; x < x1; x++) if (gray[y * 854 + x] > 96) n++; return n; };
    assert.ok(lit(0, 427) > 20 && lit(427, 854) > 20, 'drawn in each half: ' + lit(0, 427) + ' ' + lit(427, 854));
    const raw = ffmpeg(['-i', file, '-map', '0:a', '-ac', '1', '-f', 'f32le', '-']);
    const sound = new Float32Array(raw.buffer, raw.byteOffset, raw.length >> 2);
    const rms = (a, b) => { let e = 0; for (let i = a * 48000; i < b * 48000; i++) e += sound[i] * sound[i]; return Math.sqrt(e / ((b - a) * 48000)); };
    assert.ok(rms(4, 4.3) > 0.02 && rms(1, 3.8) < 0.002, `the combo break heard at 4 s and nothing before: ${rms(4, 4.3)} ${rms(1, 3.8)}`);
    assert.deepEqual(errors, []);
  } finally { await p.close(); }
});

test('a long sound mixed and encoded a chunk at a time is the whole mix: the same samples, the same packets\' count', async () => {
  const { p, errors } = await page(['mods.js']);
  try {
    const got = await p.evaluate(async () => {
      const I = RV.internals;
      // A song of its own (a WAV of two tones and seeded noise) through the replay file's mix:
      // NC plays it at 1.5× through the low-pass and gain, DT stretches it; the play fails 2.1 s
      // 1.7 s in (NC: inside a chunk) or 2.2 s in (DT: over the edge at 2.4 s, which moves past the
      // slowdown), rate, filter and gain automated; hitsounds straddle chunk edges.
      const sr = 48000, secs = 5;
      const n = sr * 6, wav = new DataView(new ArrayBuffer(44 + n * 4));
      const str = (at, t) => { for (let i = 0; i < 4; i++) wav.setUint8(at + i, t.charCodeAt(i)); };
      str(0, 'RIFF'); wav.setUint32(4, 36 + n * 4, true); str(8, 'WAVE'); str(12, 'fmt ');
      wav.setUint32(16, 16, true); wav.setUint16(20, 1, true); wav.setUint16(22, 2, true); wav.setUint32(24, sr, true);
      wav.setUint32(28, sr * 4, true); wav.setUint16(32, 4, true); wav.setUint16(34, 16, true); str(36, 'data'); wav.setUint32(40, n * 4, true);
      let seed = 7;
      const noise = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 - 0.5; };
      for (let i = 0; i < n; i++) {
        const l = 0.4 * Math.sin(2 * Math.PI * 440 * i / sr) + 0.1 * noise(), r = 0.3 * Math.sin(2 * Math.PI * 3000 * i / sr) + 0.1 * noise();
        wav.setInt16(44 + i * 4, Math.round(l * 32767), true);
        wav.setInt16(46 + i * 4, Math.round(r * 32767), true);
      }
      const click = new AudioBuffer({ length: 0.15 * sr, numberOfChannels: 1, sampleRate: 44100 });
      click.getChannelData(0).forEach((_, i, a) => { a[i] = Math.sin(i / 3) * Math.exp(-i / 2000); });
      I.env.hitBufs = async () => (name) => (name === 'click' ? click : null);
      const hits = [0.75, 1.58, 2.39, 3.2, 4.79].map((when) => ({ when, snd: { name: 'click', vol: 60 } }));
      const player = (fs) => ({ m0: -300, lo: 0, rate: 1.5, id: 1, metas: { 1: { fail: { at: -300 + 400 + fs, ms: 500 } } } });
      const join = async (sound) => {
        if (!sound.chunks) return [sound.getChannelData(0), sound.getChannelData(1)];
        const out = [new Float32Array(sound.length), new Float32Array(sound.length)];
        let at = 0;
        for await (const part of sound.chunks()) { for (const c of [0, 1]) out[c].set(part.getChannelData(c), at); at += part.length; }
        return out;
      };
      const encoded = async (sound) => {
        const a = await I.encodeSound(sound, 96000, null, null, 'opus');
        return { packets: a.samples.length, dur: a.samples.reduce((s, x) => s + x.dur, 0) };
      };
      const out = {};
      for (const [mods, fs] of [['NC', 1700], ['DT', 2200]]) {
        const o = { player: player(fs), r: { modsText: mods }, songAb: new Uint8Array(wav.buffer) };
        const src = { mix: async (ctx, from, s, vols, tell) => [...await I.mixOsr(o, ctx, from, s, vols, tell), ...hits] };
        const whole = await I.mix(src, 400, secs, null, null);
        I.chunk = 38400;
        const chunked = await I.mix(src, 400, secs, null, null);
        const e = [await encoded(await I.mix(src, 400, secs, null, null))];
        I.chunk = 0;
        e.push(await encoded(whole));
        const [a, b] = [await join(whole), await join(chunked)];
        let diff = 0, at = -1, rms = 0;
        for (const c of [0, 1]) for (let i = 0; i < a[c].length; i++) {
          const d = Math.abs(a[c][i] - b[c][i]);
          if (d > diff) { diff = d; at = i; }
          rms += a[c][i] * a[c][i];
        }
        out[mods] = { chunked: !!chunked.chunks, whole: !whole.chunks, len: [a[0].length, b[0].length], diff, at, rms: Math.sqrt(rms / a[0].length / 2), e };
      }
      return out;
    });
    for (const [mods, r] of Object.entries(got)) {
      assert.ok(r.chunked && r.whole, mods + ': one path each ' + JSON.stringify(r));
      assert.deepEqual(r.len, [240000, 240000], mods);
      assert.ok(r.rms > 0.05, mods + ': a mix that is not silence, rms ' + r.rms);
      // The same samples: a chunk's song starts where the whole one stands by then, its
      // automation from the value reached. What is left is float rounding at a chunk's first
      // frames (the read position computed once instead of summed frame by frame).
      assert.ok(r.diff <= 1e-6, mods + `: ${r.diff} apart at frame ${r.at}`);
      assert.deepEqual(r.e[0], r.e[1], mods + ': the encoder is fed the same blocks');
    }
    assert.deepEqual(errors, []);
  } finally { await p.close(); }
});
