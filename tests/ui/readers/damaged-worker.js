'use strict';
// Runs seeded damaged-input cases against the readers and reports each case before it starts, so
// the watchdog in damaged.test.js can name the seed and case of a hang. Any answer other than a
// value or one of the readers' own failure texts is posted back as a fault.
const { parentPort, workerData } = require('node:worker_threads');
const fs = require('node:fs');
const path = require('node:path');

globalThis.createImageBitmap = async (blob) => {
  const b = Buffer.from(await blob.arrayBuffer());
  if (b.length < 24 || b.readUInt32BE(0) !== 0x89504e47) throw new Error('not a picture');
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20), close() {} };
};
const UI = path.join(__dirname, '..', '..', '..', 'ui');
const Osr = require(path.join(UI, 'osr.js'));
const OsuMap = require(path.join(UI, 'osumap.js'));
const Storyboard = require(path.join(UI, 'storyboard.js'));
const OsuSkin = require(path.join(UI, 'osuskin.js'));
const { RecordingContext } = require('./recording-context.js');
const { frameStream } = require('../../fakes/osr-builder.js');
const { seeded: rng } = require('../../fakes/seeded.js');

const FIX = path.join(__dirname, '..', '..', 'fixtures');
const list = (dir, ext) => fs.readdirSync(path.join(FIX, dir)).filter((f) => f.endsWith(ext)).map((f) => path.join(FIX, dir, f));
const FILES = {
  osr: [...list('replays', '.osr'), ...list('pairs', '.osr')],
  osu: [...list('maps', '.osu'), ...list('pairs', '.osu')],
  osb: list('storyboards', '.osb'),
  osk: [...list('skins', '.osk'), ...list('archives', '.osz')],
};
const BYTES = {};
for (const kind of Object.keys(FILES)) BYTES[kind] = FILES[kind].map((f) => fs.readFileSync(f));

FILES.lzma = FILES.osr.filter((f, i) => frameStream(BYTES.osr[i]).length > 0);
BYTES.lzma = FILES.lzma.map((f) => frameStream(fs.readFileSync(f)));
const LZMA_TEXTS = ['not LZMA data', 'replay too large', 'LZMA data cut short', 'bad LZMA data'];

const OSR_TEXTS = ['This is not an osu! replay file.', 'This replay file is cut short.', 'This replay file is damaged.',
  'This replay\'s cursor frames are damaged.', 'not LZMA data', 'replay too large', 'LZMA data cut short', 'bad LZMA data'];

function mutate(src, rand) {
  const int = (n) => Math.floor(rand() * n);
  let b = Buffer.from(src);
  const kind = int(5);
  if (kind === 0 && b.length) {
    b = b.subarray(0, int(b.length));
  } else if (kind === 1) {
    for (let i = 1 + int(8); i > 0 && b.length; i--) b[int(b.length)] ^= 1 << int(8);
  } else if (kind === 2 && b.length) {
    const at = int(b.length);
    for (let i = 0, n = 1 + int(64); i < n && at + i < b.length; i++) b[at + i] = int(256);
  } else if (kind === 3 && b.length > 4) {
    // a huge length or count field somewhere
    const at = int(b.length - 4);
    b.writeUInt32LE([0xffffffff, 0x7fffffff, 0x80000000, 0x00ffffff][int(4)], at);
  } else if (b.length) {
    const at = int(b.length);
    b = Buffer.concat([b.subarray(0, at), b.subarray(at, at + int(4096)), b.subarray(at)]);
  }
  return b;
}

async function runCase(kind, bytes, rand) {
  if (kind === 'lzma') {
    try {
      if (!(Osr.lzma(bytes) instanceof Uint8Array)) return 'lzma returned no bytes';
    } catch (e) {
      if (!LZMA_TEXTS.includes(e && e.message)) return 'lzma threw ' + (e && e.stack);
    }
    return null;
  }
  if (kind === 'osr') {
    const frames = bytes.length < 40000 || rand() < 0.2;
    try {
      const r = Osr.parse(bytes, { frames });
      if (!Array.isArray(r.frames) || typeof r.mode !== 'number') return 'parse returned no record';
    } catch (e) {
      if (!OSR_TEXTS.includes(e && e.message)) return 'parse threw ' + (e && e.stack);
    }
    return null;
  }
  if (kind === 'osu') {
    const text = bytes.toString(rand() < 0.5 ? 'utf8' : 'latin1');
    const map = OsuMap.parse(text);
    if (!map || !Array.isArray(map.objects)) return 'parse returned no map';
    const look = OsuMap.look(map, rand() < 0.5 ? 'HDHR' : 'EZ');
    for (const o of map.objects.slice(0, 200)) {
      if (o.kind === 'slider') OsuMap.ballAt(o, rand());
      OsuMap.place(o, o, look);
    }
    return null;
  }
  if (kind === 'osb') {
    const text = bytes.toString('utf8');
    const sb = rand() < 0.5 ? Storyboard.parse('', text) : Storyboard.parse(text, '');
    if (!sb || !Array.isArray(sb.layers)) return 'parse returned no storyboard';
    Storyboard.attach(sb, () => ({ width: 4, height: 4 }));
    const ctx = new RecordingContext();
    for (const t of [-1000, 0, 500, 5000]) Storyboard.under(ctx, sb, t, 640, 480, {});
    return null;
  }
  const allowed = (e, name) => e && (e.message === 'This is not an .osk file (not a zip).' ||
    (name !== undefined && (e.message === 'broken zip entry ' + name || e.message === 'unsupported packing in ' + name)));
  let entries;
  try {
    entries = OsuSkin.listZip(bytes);
  } catch (e) {
    return allowed(e) ? null : 'listZip threw ' + (e && e.stack);
  }
  for (const entry of entries.slice(0, 40)) {
    try { await OsuSkin.readZip(bytes, entry); } catch (e) {
      if (!allowed(e, entry.name)) return 'readZip threw ' + (e && e.stack);
    }
  }
  try { await OsuSkin.fromOsk(bytes); } catch (e) {
    if (!(e && (/^broken zip entry /.test(e.message) || /^unsupported packing in /.test(e.message)))) return 'fromOsk threw ' + (e && e.stack);
  }
  return null;
}

(async () => {
  const kinds = Object.keys(FILES);
  // Every fixture cut short at evenly spaced points, the same on every run.
  const cutRand = rng(0);
  for (const kind of kinds) {
    for (let which = 0; which < BYTES[kind].length; which++) {
      const whole = BYTES[kind][which];
      const points = whole.length > 40000 ? 12 : 24;
      for (let k = 0; k < points; k++) {
        const cut = Math.floor(whole.length * k / points);
        const label = `cut at ${cut} of ${path.basename(FILES[kind][which])}`;
        parentPort.postMessage({ start: label });
        const fault = await runCase(kind, whole.subarray(0, cut), cutRand);
        if (fault) parentPort.postMessage({ fault: `${label}: ${fault}` });
      }
    }
  }
  for (const seed of workerData.seeds) {
    const rand = rng(seed);
    for (let i = 0; i < workerData.cases; i++) {
      const kind = kinds[Math.floor(rand() * kinds.length)];
      const which = Math.floor(rand() * BYTES[kind].length);
      const label = `seed ${seed} case ${i}: ${path.basename(FILES[kind][which])}`;
      parentPort.postMessage({ start: label });
      const fault = await runCase(kind, mutate(BYTES[kind][which], rand), rand);
      if (fault) parentPort.postMessage({ fault: `${label}: ${fault}` });
    }
  }
  parentPort.postMessage({ done: true });
})();
