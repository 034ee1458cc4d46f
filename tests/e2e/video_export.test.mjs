// A replay file's video made by the real program (WebKitGTK's encoders on GStreamer): the hub
// builds the state the theater would hold for a built play with a tone as its song, opens the
// export panel over a host element and exports "For Discord"; the MP4 lands in the temporary
// home's Videos/Mireloquin and ffprobe reads it. Then the same with the hub hidden, a run
// cancelled halfway and one cancelled while its sound is mixed, neither leaving a video nor a part
// behind; the whole replay "For Discord" under 10 MB; a built play too long for 10 MB said so at
// once; and without a sound encoder, the text before any mixing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { Session, run, waitFor, windows } from './harness.mjs';
import { videoFolders, tone, replayState, probe } from './video-state.mjs';
import { startService } from '../fakes/service.mjs';

const require = createRequire(import.meta.url);
const { OsuMap } = require('../ui/engine/load.js');
const { buildPlay } = require('../ui/engine/play-builder.js');

const BIN = process.env.MIRELOQUIN_BIN;
const HERE = dirname(fileURLToPath(import.meta.url));
const MAP = readFileSync(resolve(HERE, '../fixtures/maps/2785319.osu'), 'utf8');
let s, svc, app, dirs, alive, long;

// The map's objects four times over, each copy 120 s after the last: a play of 8 minutes.
function repeated(text, times, every) {
  const [head, objs] = text.split('[HitObjects]');
  const lines = objs.split(/\r?\n/).filter((l) => l.trim());
  const out = [];
  for (let k = 0; k < times; k++) {
    for (const l of lines) {
      const f = l.split(',');
      f[2] = String(Number(f[2]) + k * every);
      if (Number(f[3]) & 8) f[5] = String(Number(f[5]) + k * every);
      out.push(f.join(','));
    }
  }
  return head + '[HitObjects]\n' + out.join('\n') + '\n';
}

before(async () => {
  svc = await startService();
  s = new Session();
  dirs = videoFolders(s);
  const map = OsuMap.parse(MAP);
  const { osr } = buildPlay(map, { 4: { miss: true } });
  const longText = repeated(MAP, 4, 120000);
  const longMap = OsuMap.parse(longText);
  long = { osr: buildPlay(longMap).osr, mapText: longText, song: tone(s.root, Math.ceil(longMap.objects.at(-1).end / 1000) + 2, 'long.ogg') };
  const song = tone(s.root, Math.ceil(map.objects.at(-1).end / 1000) + 2);
  await s.start();
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.__replayVideo && !!window.OsrPlay'),
    { what: 'hub page', timeout: 180000 });
  // Nothing in the page has touched sound or video yet.
  alive = await replayState(app, { osr, mapText: MAP, song,
    info: { artist: 'Tone', title: 'Four-forty', version: 'Hz', beatmap_id: 1, beatmapset_id: 2785319 } });
});
after(async () => {
  await s.stop();
  await svc.close();
});

// Opens the panel on a part of the given length (ms on the player's clock, a second in), picks
// "For Discord" at 480p and waits until Export can be pressed.
// With ms null the whole replay; `preset` and `res` as the buttons name them.
async function openPanel(ms, { preset = 'discord', res = '480', state = '__vx' } = {}) {
  await run(app, 'hub', `
    const o = window[${JSON.stringify(state)}].o;
    const w = __replayVideo.osrSource(o).whole(__replayVideo.DEFAULTS);
    __replayVideo.open(o, document.getElementById('vx-host'), ${ms == null ? '{}' : `{ part: [w.from + 1000, w.from + 1000 + ${ms}] }`});
    const q = (sel) => document.querySelector('#vx-host ' + sel);
    q('[data-preset="${preset}"]').click();
    q('[data-tab="video"]').click();
    q('[data-res="${res}"]').click();
    return true`);
  await waitFor(() => run(app, 'hub', 'const b = document.querySelector("#vx-host [data-act=go]"); return !!b && !b.disabled'),
    { what: 'Export to be enabled' });
  return run(app, 'hub', 'return { opts: __replayVideo.opts, sum: document.querySelector("#vx-host .vx-sum").textContent }');
}

const step = () => run(app, 'hub', `
  const el = document.querySelector('#vx-host .rv');
  if (!el) return { step: 'closed' };
  const t = (sel) => { const x = el.querySelector(sel); return x ? x.textContent : ''; };
  if (el.querySelector('.rv-work')) return { step: 'work', phase: t('[data-work-phase]'), left: t('[data-work-left]') };
  if (el.querySelector('[data-act=copy]')) return { step: 'done', path: el.querySelector('.rv-done [title]').getAttribute('title'), text: el.textContent };
  if (el.querySelector('.rv-done')) return { step: 'error', text: el.textContent };
  return { step: 'choose' };`);

async function exportOnce(ms, before = async () => {}, timeout = 240000) {
  const had = dirs.videos();
  const shown = await openPanel(ms);
  assert.match(shown.sum, /^For Discord · 854×480 · \d+ fps/);
  await before();
  assert.equal(await run(app, 'hub', 'document.querySelector("#vx-host [data-act=go]").click(); return __replayVideo.busy'), true);
  // The first media use of a fresh home also builds GStreamer's plugin registry: minutes on a busy machine.
  let seen = null;
  const done = await waitFor(async () => { seen = await step(); return seen.step === 'work' ? null : seen; },
    { what: 'the export', timeout, interval: 250 }).catch((e) => { throw new Error(e.message + '; the panel: ' + JSON.stringify(seen)); });
  assert.equal(done.step, 'done', done.text);
  assert.equal(await run(app, 'hub', 'return __replayVideo.busy'), false);
  const made = dirs.videos().filter((f) => !had.includes(f));
  assert.equal(made.length, 1, 'one new video: ' + made.join(', '));
  assert.equal(done.path, join(dirs.out, made[0]));
  // Named after the play; a name already taken gets a number.
  assert.match(made[0], /^Rei - Tone - Four-forty \[Hz\]( \(\d+\))?\.mp4$/);
  assert.deepEqual(dirs.leftParts(), [], 'no part is left once the video is saved');
  await run(app, 'hub', '__replayVideo.close(); return true');
  return { file: done.path, ms, shown };
}

function checkFile({ file, ms: part, shown }) {
  // A whole replay is as long as the panel says (m:ss).
  const ms = part == null ? null : part;
  const size = statSync(file).size;
  assert.ok(size < 10e6, `${size} bytes is under 10 MB`);
  const head = readFileSync(file).subarray(0, 64 * 1024);
  assert.ok(head.indexOf('moov') >= 0 && head.indexOf('moov') < head.indexOf('mdat'), 'the index stands before the media');
  const p = probe(file);
  assert.equal(p.decode, '', 'ffmpeg decodes the whole file without a complaint');
  assert.ok(['h264', 'vp9'].includes(p.video.codec_name), p.video.codec_name);
  assert.ok(['aac', 'opus'].includes(p.audio.codec_name), p.audio.codec_name);
  assert.equal(p.video.width, 854);
  assert.equal(p.video.height, 480);
  const [num, den] = p.video.avg_frame_rate.split('/').map(Number);
  const fps = num / den, frame = 1 / fps;
  if (ms == null) {
    const [m, sec] = shown.sum.match(/(\d+):(\d\d)$/).slice(1).map(Number);
    assert.ok(Math.abs(Number(p.video.duration) - (m * 60 + sec)) <= 0.5 + frame, `video ${p.video.duration} s for ${shown.sum}`);
  } else {
    assert.ok(Math.abs(Number(p.video.duration) - ms / 1000) <= frame + 1e-6, `video ${p.video.duration} s for a part of ${ms} ms`);
    assert.equal(Number(p.video.nb_frames), Math.ceil(ms / 1000 * fps));
  }
  // The sound is exactly as long as the picture (the edit list's whole milliseconds aside).
  assert.ok(Math.abs(Number(p.audio.duration) - Number(p.video.duration)) < 0.002, `sound ${p.audio.duration} s, picture ${p.video.duration} s`);
  assert.equal(Number(p.audio.sample_rate), 48000);
  assert.equal(p.audio.channels, 2);
  return p;
}

test('"For Discord": a playable MP4 of the part in Videos/Mireloquin, made as the first media use after start-up', async () => {
  const made = await exportOnce(2000);
  checkFile(made);
  // A web process that died would have been reloaded, and the page's own mark gone with it.
  assert.equal(await run(app, 'hub', 'return window.__vx ? window.__vx.alive : null'), alive, 'the web process lived through it');
});

test('with the hub hidden the export runs from start to end', async () => {
  const made = await exportOnce(1500, async () => {
    await run(app, 'hub', 'await window.__APP__.window.getCurrentWindow().hide(); return true');
    await waitFor(async () => !(await windows(app)).find((w) => w.label === 'hub').visible, { what: 'the hub hidden' });
  });
  assert.equal((await windows(app)).find((w) => w.label === 'hub').visible, false, 'still hidden when done');
  await run(app, 'hub', 'await window.__APP__.window.getCurrentWindow().show(); return true');
  checkFile(made);
});

test('Cancel halfway leaves no video and no part, and the choices as they were', async () => {
  const before = dirs.videos();
  const opened = await openPanel(4000);
  await run(app, 'hub', 'document.querySelector("#vx-host [data-act=go]").click(); return true');
  const mid = await waitFor(async () => {
    const x = await step();
    return x.step !== 'work' || (x.phase === 'Drawing the video…' && parseInt(x.left, 10) >= 40) ? x : null;
  }, { what: 'the picture half drawn', timeout: 120000, interval: 100 });
  assert.equal(mid.step, 'work', JSON.stringify(mid));
  assert.equal(dirs.leftParts().length, 1, 'the part under way');
  await run(app, 'hub', 'document.querySelector("#vx-host [data-act=cancel]").click(); return true');
  await waitFor(async () => (await step()).step === 'choose', { what: 'back to the choices after ' + mid.left });
  assert.equal(await run(app, 'hub', 'return __replayVideo.busy'), false);
  assert.deepEqual(await run(app, 'hub', 'return __replayVideo.opts'), opened.opts);
  await waitFor(() => dirs.leftParts().length === 0, { what: 'the part dropped' });
  assert.deepEqual(dirs.videos(), before);
  await run(app, 'hub', '__replayVideo.close(); return true');
});

// Counts the offline contexts the page makes from now on (every mix makes at least one).
const countMixes = () => run(app, 'hub', `
  if (!window.__mixes) {
    const Real = window.OfflineAudioContext;
    window.__mixes = { n: 0, Real };
    window.OfflineAudioContext = function (...a) { window.__mixes.n++; return new Real(...a); };
  }
  window.__mixes.n = 0;
  return true`);
const mixes = () => run(app, 'hub', 'return window.__mixes.n');

// Its picture ends inside its last frame and its sound inside a packet: both must go on to the
// frame's end (WebKitGTK's AAC encoder drops a part-filled last packet and lags 1600 samples).
test('"For Discord" of the whole replay: under 10 MB, its sound and picture of one length', async () => {
  const made = await exportOnce(null, async () => {}, 900000);
  const size = statSync(made.file).size;
  assert.ok(size < 10e6 && size > 0.85 * 9.5e6 * 0.96, `${size} bytes: under 10 MB and near the plan`);
  checkFile(made);
});

test('without a sound encoder the export says so before any mixing', async () => {
  await countMixes();
  await run(app, 'hub', 'window.__keptAE = window.AudioEncoder; window.AudioEncoder = undefined; return true');
  try {
    await openPanel(2000);
    await run(app, 'hub', 'document.querySelector("#vx-host [data-act=go]").click(); return true');
    const end = await waitFor(async () => { const x = await step(); return x.step === 'work' ? null : x; }, { what: 'the export to stop', timeout: 60000 });
    assert.equal(end.step, 'error');
    assert.match(end.text, /This PC cannot make videos with sound \(no AAC or Opus encoder\)\./);
    assert.equal(await mixes(), 0, 'nothing mixed');
    assert.deepEqual(dirs.leftParts(), []);
  } finally {
    await run(app, 'hub', 'window.AudioEncoder = window.__keptAE; __replayVideo.close(); return true');
  }
});

// An 8-minute built play (the map four times over).
async function withLong(fn) {
  await run(app, 'hub', 'window.__vxKept = window.__vx; return true');
  await replayState(app, { ...long, info: { artist: 'Tone', title: 'Four-forty', version: 'Long', beatmap_id: 1, beatmapset_id: 2785319 } });
  await run(app, 'hub', 'window.__vxLong = window.__vx; window.__vx = window.__vxKept; return true');
  try { await fn(); } finally { await run(app, 'hub', '__replayVideo.close(); return true'); }
}

test('a part too long for 10 MB: "For Discord" says so at once, saves nothing and offers no copy', async () => {
  await withLong(async () => {
    const before = dirs.videos();
    await countMixes();
    const shown = await openPanel(null, { state: '__vxLong', res: 'auto' });
    assert.match(shown.sum, /^For Discord · 640×360 · 30 fps/);
    await run(app, 'hub', 'document.querySelector("#vx-host [data-act=go]").click(); return true');
    const end = await waitFor(async () => { const x = await step(); return x.step === 'work' ? null : x; }, { what: 'the export to stop', timeout: 60000 });
    assert.equal(end.step, 'error', JSON.stringify(end));
    assert.match(end.text, /This part is too long to fit in 10 MB at this quality: shorten it or pick another preset\./);
    assert.equal(await run(app, 'hub', 'return !!document.querySelector("#vx-host [data-act=copy]")'), false, 'no "Copy for Discord"');
    assert.equal(await mixes(), 0, 'said before the sound is mixed');
    assert.deepEqual(dirs.videos(), before);
    assert.deepEqual(dirs.leftParts(), []);
  });
});

test('Cancel while the sound is mixed: back to the choices at once, the mix stops, no part is left', async () => {
  await withLong(async () => {
    const before = dirs.videos();
    await countMixes();
    await openPanel(null, { state: '__vxLong', preset: 'nitro', res: 'auto' });
    await run(app, 'hub', 'document.querySelector("#vx-host [data-act=go]").click(); return true');
    // Mixing 8 minutes of sound, a minute at a time: Cancel once its second minute is under way.
    const mid = await waitFor(async () => {
      const x = await step();
      return x.step !== 'work' || (x.phase === 'Mixing the sound…' && (await mixes()) >= 3) ? x : null;
    }, { what: 'the sound under way', timeout: 240000, interval: 100 });
    assert.equal(mid.step, 'work', JSON.stringify(mid));
    // Timed in the page: the test's own round trips to it take seconds on a busy machine.
    const back = await run(app, 'hub', `
      const t0 = performance.now();
      document.querySelector('#vx-host [data-act=cancel]').click();
      const choosing = () => { const el = document.querySelector('#vx-host .rv'); return !!el && !el.querySelector('.rv-work, .rv-done'); };
      while (!choosing() && performance.now() - t0 < 5000) await new Promise((r) => setTimeout(r, 10));
      return choosing() ? performance.now() - t0 : null`);
    assert.ok(back != null && back < 1000, `back to the choices after ${back} ms`);
    assert.equal((await step()).step, 'choose');
    assert.equal(await run(app, 'hub', 'return __replayVideo.busy'), false);
    const seen = await mixes();
    await new Promise((r) => setTimeout(r, 4000));
    assert.equal(await mixes(), seen, 'no further minute of sound is mixed');
    assert.deepEqual(dirs.leftParts(), [], 'no part: the picture never began');
    assert.deepEqual(dirs.videos(), before);
  });
});
