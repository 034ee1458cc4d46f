// OsuSkin: opens an osu! skin archive (.osk, a ZIP of the skin folder) inside the page, reads
// skin.ini, keeps the pictures and hit sounds the replay viewer uses, holds the skin in use for
// the whole page, remembers the player's choice in IndexedDB and falls back to the shipped default.
//
// Skin object:
//   { name, author, settings, count (pictures kept), files {path: Blob} (lower case, "/",
//     always "skin.ini"), el(base) -> picture | null, frames(base, sep = '-') -> [picture],
//     sounds {name: Blob}, digits / score / combo ({'0'..'9': picture} | null),
//     scoreExtra {',', '.', '%', 'x': picture | null}, comboX (picture | null), isDefault }
//   Picture: { img (bitmap), s (2 for @2x), w, h (1x size), tint(colour) -> drawable }
// Settings record: { name, author, combo [rgb texts], sliderBorder, sliderTrack, hitPrefix,
//   hitOverlap, scorePrefix, scoreOverlap, comboPrefix, comboOverlap, overlayAbove, cursorCentre,
//   ballTint, fps, fpsSet, spinnerBg, ballColor, noBlink, overlayText }
// OsuSkin.current, .ready (Promise of the remembered skin), .use(skin | null), .useDefault(),
//   .load(file) -> skin, .onChange(fn) -> remove(), .picker(classes) -> element with detach(),
//   .defaultBytes() -> Promise<ArrayBuffer | null>, .fromOsk(bytes | Blob) -> skin,
//   .build(files) -> skin, .listZip(bytes) -> [{name, method, size, at}],
//   .readZip(bytes, entry) -> Promise<Uint8Array>, .parseIni(text), .settings(ini).
// Errors: "This is not an .osk file (not a zip).", "broken zip entry NAME",
//   "unsupported packing in NAME", "No skin pictures found in that file.".
(function (root) {
  'use strict';

  const NOT_ZIP = 'This is not an .osk file (not a zip).';
  const NO_PICTURES = 'No skin pictures found in that file.';
  // Archives come from other players: one entry and one skin may inflate only so far, and a
  // picture may declare only so large a size, before it is refused.
  const MAX_ENTRY = 32 * 1024 * 1024;
  const MAX_SKIN = 256 * 1024 * 1024;
  const MAX_SIDE = 8192;
  const MAX_SOUND = 2000000;
  const DB_NAME = 'osu-skin';
  const STORE = 'skin';
  const KEY = 'current';

  const FIXED = ['hitcircle', 'hitcircleoverlay', 'approachcircle', 'sliderstartcircle',
    'sliderstartcircleoverlay', 'sliderb', 'sliderfollowcircle', 'reversearrow', 'cursor',
    'cursortrail', 'cursormiddle', 'spinner-circle', 'spinner-approachcircle', 'scorebar-bg',
    'scorebar-colour', 'hit0', 'hit50', 'hit100', 'sliderscorepoint', 'sliderendcircle',
    'sliderendcircleoverlay', 'sliderb-nd', 'sliderb-spec', 'followpoint', 'hit300', 'hit300g',
    'hit300k', 'hit100k', 'spinner-background', 'spinner-metre', 'spinner-bottom', 'spinner-top',
    'spinner-middle', 'spinner-middle2', 'spinner-glow', 'spinner-clear', 'spinner-spin',
    'spinner-rpm', 'scorebar-ki', 'scorebar-kidanger', 'scorebar-kidanger2', 'scorebar-marker',
    'lighting', 'particle50', 'particle100', 'particle300', 'sliderpoint10', 'sliderpoint30',
    'inputoverlay-key', 'inputoverlay-background'];
  const MODS = ['nofail', 'easy', 'hidden', 'hardrock', 'suddendeath', 'perfect', 'doubletime',
    'nightcore', 'halftime', 'flashlight', 'relax', 'relax2', 'spunout', 'autoplay', 'cinema',
    'scorev2', 'touchdevice', 'fadein', 'mirror', 'target'];
  const ANIMATED = ['hit0', 'hit50', 'hit100', 'hit300', 'hit300g', 'hit300k', 'hit100k',
    'sliderfollowcircle', 'scorebar-colour', 'followpoint'];
  const SOUNDS = [];
  for (const set of ['normal-', 'soft-', 'drum-']) {
    for (const s of ['hitnormal', 'hitwhistle', 'hitfinish', 'hitclap']) SOUNDS.push(set + s);
  }
  SOUNDS.push('combobreak');
  const SOUND_EXT = ['.wav', '.ogg', '.mp3'];
  // An osu!lazer skin's own HUD layout, drawn by the viewer.
  const LAYOUTS = ['mainhudcomponents.json', 'playfield.json'];

  function toBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    throw new TypeError('expected bytes');
  }

  async function bytesOf(data) {
    if (data && typeof data.arrayBuffer === 'function' && !(data instanceof ArrayBuffer)) {
      return new Uint8Array(await data.arrayBuffer());
    }
    return toBytes(data);
  }

  // ---- ZIP ------------------------------------------------------------------------------------

  const u16 = (b, p) => b[p] | (b[p + 1] << 8);
  const u32 = (b, p) => (b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (b[p + 3] << 24)) >>> 0;

  // Names that would climb out of the skin folder, or start at the root, are never taken.
  function safeName(name) {
    if (name.startsWith('/')) return false;
    return name.split('/').indexOf('..') < 0;
  }

  // Code page 437, the ZIP format's own text for names without the UTF-8 flag, above ASCII.
  const CP437 = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌' +
    '█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

  // Entry names: UTF-8 when the entry says so. Without the flag, archivers write the system's own
  // code page: UTF-8 when the bytes are valid UTF-8 (ASCII is), else Shift-JIS (map sets made on
  // Japanese systems), else code page 437.
  function nameDecoder() {
    const utf8 = new TextDecoder('utf-8');
    const strict = new TextDecoder('utf-8', { fatal: true });
    let sjis;
    try { sjis = new TextDecoder('shift_jis', { fatal: true }); } catch (e) { sjis = null; }
    return (bytes, flagged) => {
      if (flagged) return utf8.decode(bytes);
      try { return strict.decode(bytes); } catch (e) { /* not UTF-8 */ }
      if (sjis) {
        try { return sjis.decode(bytes); } catch (e) { /* not Shift-JIS */ }
      }
      let out = '';
      for (const c of bytes) out += c < 128 ? String.fromCharCode(c) : CP437[c - 128];
      return out;
    };
  }

  function listZip(data) {
    const b = toBytes(data);
    const n = b.length;
    let eocd = -1;
    for (let p = n - 22; p >= 0 && p >= n - 65557; p--) {
      if (u32(b, p) === 0x06054b50) { eocd = p; break; }
    }
    if (eocd < 0) throw new Error(NOT_ZIP);
    const count = u16(b, eocd + 10);
    let p = u32(b, eocd + 16);
    const decode = nameDecoder();
    const out = [];
    for (let read = 0; read < count && p + 46 <= n; read++) {
      if (u32(b, p) !== 0x02014b50) break;
      const nameLen = u16(b, p + 28);
      const extraLen = u16(b, p + 30);
      const commentLen = u16(b, p + 32);
      if (p + 46 + nameLen > n) break;
      const name = decode(b.subarray(p + 46, p + 46 + nameLen), (u16(b, p + 8) & 0x800) !== 0).replace(/\\/g, '/');
      if (safeName(name)) out.push({ name, method: u16(b, p + 10), size: u32(b, p + 20), at: u32(b, p + 42) });
      p += 46 + nameLen + extraLen + commentLen;
    }
    return out;
  }

  async function inflate(bytes, limit, name) {
    const broken = () => new Error('broken zip entry ' + name);
    let reader;
    try {
      const stream = new root.DecompressionStream('deflate-raw');
      const writer = stream.writable.getWriter();
      writer.write(bytes).catch(() => {});
      writer.close().catch(() => {});
      reader = stream.readable.getReader();
    } catch (e) {
      throw broken();
    }
    const chunks = [];
    let total = 0;
    for (;;) {
      let step;
      try { step = await reader.read(); } catch (e) { throw broken(); }
      if (step.done) break;
      total += step.value.length;
      if (total > limit) {
        reader.cancel().catch(() => {});
        throw broken();
      }
      chunks.push(step.value);
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  }

  // budget (optional): {left} bytes the whole archive may still inflate to.
  async function readZip(data, entry, budget) {
    const b = toBytes(data);
    const name = entry.name;
    const at = entry.at;
    if (!(at + 30 <= b.length) || u32(b, at) !== 0x04034b50) throw new Error('broken zip entry ' + name);
    const start = at + 30 + u16(b, at + 26) + u16(b, at + 28);
    const end = start + entry.size;
    if (end > b.length) throw new Error('broken zip entry ' + name);
    const limit = Math.min(MAX_ENTRY, budget ? budget.left : MAX_ENTRY);
    let out;
    if (entry.method === 0) {
      if (entry.size > limit) throw new Error('broken zip entry ' + name);
      out = b.slice(start, end);
    } else if (entry.method === 8) {
      out = await inflate(b.subarray(start, end), limit, name);
    } else {
      throw new Error('unsupported packing in ' + name);
    }
    if (budget) budget.left -= out.length;
    return out;
  }

  // ---- skin.ini -------------------------------------------------------------------------------

  function parseIni(text) {
    const ini = { General: {}, Colours: {}, Fonts: {} };
    let section = null;
    let s = String(text == null ? '' : text);
    if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
    for (const raw of s.split('\n')) {
      let line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
      const c = line.search(/(^|\s)\/\//);
      if (c >= 0) line = line.slice(0, c);
      line = line.trim();
      if (line === '') continue;
      if (line[0] === '[' && line[line.length - 1] === ']') {
        section = line.slice(1, -1).trim();
        continue;
      }
      const colon = line.indexOf(':');
      if (colon < 0 || !section || !Object.prototype.hasOwnProperty.call(ini, section)) continue;
      ini[section][line.slice(0, colon).trim()] = line.slice(colon + 1).trim();
    }
    return ini;
  }

  function colourOf(value) {
    if (typeof value !== 'string') return null;
    const parts = value.split(',');
    if (parts.length < 3) return null;
    const c = [];
    for (let i = 0; i < 3; i++) {
      if (!/^\s*[+-]?\d+/.test(parts[i])) return null;
      const v = parseInt(parts[i], 10);
      if (!(v >= 0 && v <= 255)) return null;
      c.push(v);
    }
    return 'rgb(' + c.join(',') + ')';
  }

  function prefixOf(value, dflt) {
    if (typeof value !== 'string') return dflt;
    return value.replace(/\\/g, '/').replace(/^\/+/, '').toLowerCase();
  }

  function settings(ini) {
    const g = (ini && ini.General) || {};
    const col = (ini && ini.Colours) || {};
    const f = (ini && ini.Fonts) || {};
    const number = (v, dflt) => {
      if (typeof v !== 'string') return dflt;
      const n = Number(v);
      return isFinite(n) ? n : dflt;
    };
    const name = typeof g.Name === 'string' ? g.Name.replace(/^[\s\-\u2013\u2014_.]+/, '').trim() : '';
    const combo = [];
    for (let i = 1; i <= 8; i++) {
      const c = colourOf(col['Combo' + i]);
      if (c) combo.push(c);
    }
    const fpsValue = number(g.AnimationFramerate, 60);
    return {
      name: name || 'Skin',
      author: typeof g.Author === 'string' ? g.Author : '',
      combo: combo.length ? combo : ['rgb(255,192,0)', 'rgb(0,202,0)', 'rgb(18,124,255)', 'rgb(242,24,57)'],
      sliderBorder: colourOf(col.SliderBorder) || 'rgb(255,255,255)',
      sliderTrack: colourOf(col.SliderTrackOverride),
      hitPrefix: prefixOf(f.HitCirclePrefix, 'default'),
      hitOverlap: number(f.HitCircleOverlap, -2),
      scorePrefix: prefixOf(f.ScorePrefix, 'score'),
      scoreOverlap: number(f.ScoreOverlap, 0),
      comboPrefix: prefixOf(f.ComboPrefix, 'score'),
      comboOverlap: number(f.ComboOverlap, 0),
      overlayAbove: number(g.HitCircleOverlayAboveNumber, 1) !== 0,
      cursorCentre: number(g.CursorCentre, 1) !== 0,
      ballTint: number(g.AllowSliderBallTint, 0) !== 0,
      fps: Math.max(1, fpsValue),
      fpsSet: number(g.AnimationFramerate, 0) > 0,
      spinnerBg: colourOf(col.SpinnerBackground) || 'rgb(100,100,100)',
      ballColor: colourOf(col.SliderBall),
      noBlink: number(g.SpinnerNoBlink, 0) !== 0,
      overlayText: colourOf(col.InputOverlayText),
    };
  }

  function wantedPictures(st) {
    const want = new Set(FIXED);
    for (const m of MODS) want.add('selection-mod-' + m);
    for (const base of ANIMATED) for (let i = 0; i < 120; i++) want.add(base + '-' + i);
    for (let i = 0; i < 120; i++) want.add('sliderb' + i);
    for (let d = 0; d < 10; d++) {
      want.add(st.hitPrefix + '-' + d);
      want.add(st.scorePrefix + '-' + d);
      want.add(st.comboPrefix + '-' + d);
    }
    for (const x of ['comma', 'dot', 'percent', 'x']) want.add(st.scorePrefix + '-' + x);
    want.add(st.comboPrefix + '-x');
    return want;
  }

  function soundOf(path) {
    for (const ext of SOUND_EXT) {
      if (path.endsWith(ext)) {
        const base = path.slice(0, -ext.length);
        return SOUNDS.indexOf(base) >= 0 ? { base, ext } : null;
      }
    }
    return null;
  }

  function pictureBase(path) {
    if (!path.endsWith('.png')) return null;
    const stem = path.slice(0, -4);
    return stem.endsWith('@2x') ? stem.slice(0, -3) : stem;
  }

  // ---- pictures -------------------------------------------------------------------------------

  // The canvas maker and the tint of every drawing: the storyboard reader's, which the page loads
  // before this script.
  const { makeCanvas: canvas, paintTinted } = (() => {
    const m = root && root.Storyboard ? root.Storyboard : typeof require === 'function' ? require('./storyboard.js') : null;
    if (!m || typeof m.makeCanvas !== 'function' || typeof m.paintTinted !== 'function') throw new Error('OsuSkin needs Storyboard loaded first');
    return m;
  })();

  function makePicture(img, s) {
    const tints = new Map();
    return {
      img, s, w: img.width / s, h: img.height / s,
      tint(colour) {
        if (!colour) return img;
        const hit = tints.get(colour);
        if (hit) return hit;
        const c = canvas(img.width, img.height);
        if (!c) return img;
        paintTinted(c.getContext('2d'), img, colour, img.width, img.height);
        tints.set(colour, c);
        return c;
      },
    };
  }

  function emptyPicture() {
    return makePicture(canvas(1, 1) || { width: 1, height: 1 }, 1);
  }

  // The size a PNG declares in its header, or null when the bytes are not a PNG.
  async function pngSize(blob) {
    const head = new Uint8Array(await blob.slice(0, 24).arrayBuffer());
    if (head.length < 24 || head[0] !== 0x89 || head[1] !== 0x50 || head[2] !== 0x4e || head[3] !== 0x47) return null;
    const be = (p) => ((head[p] << 24) | (head[p + 1] << 16) | (head[p + 2] << 8) | head[p + 3]) >>> 0;
    return { w: be(16), h: be(20) };
  }

  async function decode(blob) {
    try {
      const size = await pngSize(blob);
      if (size && (size.w > MAX_SIDE || size.h > MAX_SIDE)) return null;
      if (typeof root.createImageBitmap !== 'function') return null;
      return await root.createImageBitmap(blob);
    } catch (e) {
      return null;
    }
  }

  async function build(files) {
    files = files || {};
    const iniBlob = files['skin.ini'];
    const iniText = iniBlob ? await iniBlob.text() : '';
    const st = settings(parseIni(iniText));
    const pictures = Object.create(null);
    const blank = new Set();
    const jobs = [];
    for (const base of wantedPictures(st)) {
      const big = files[base + '@2x.png'];
      const file = big || files[base + '.png'];
      if (!file) continue;
      const s = big ? 2 : 1;
      jobs.push(decode(file).then((img) => {
        if (!img) return;
        if (img.width <= 1 || img.height <= 1) {
          blank.add(base);
          if (typeof img.close === 'function') img.close();
          return;
        }
        pictures[base] = makePicture(img, s);
      }));
    }
    await Promise.all(jobs);

    const sounds = {};
    for (const path of Object.keys(files)) {
      const snd = soundOf(path);
      if (!snd) continue;
      if (!sounds[snd.base] || snd.ext === '.wav') sounds[snd.base] = files[path];
    }

    const el = (base) => pictures[base] || null;
    const frames = (base, sep) => {
      const joint = sep === undefined ? '-' : sep;
      const list = [];
      for (let i = 0; ; i++) {
        const name = base + joint + i;
        if (pictures[name]) list.push(pictures[name]);
        else if (blank.has(name)) list.push(emptyPicture());
        else break;
      }
      if (list.length) return list;
      if (pictures[base]) return [pictures[base]];
      if (blank.has(base)) return [emptyPicture()];
      return [];
    };
    const font = (prefix) => {
      const map = {};
      for (let d = 0; d < 10; d++) {
        const p = el(prefix + '-' + d);
        if (!p) return null;
        map[String(d)] = p;
      }
      return map;
    };
    return {
      name: st.name,
      author: st.author,
      settings: st,
      count: Object.keys(pictures).length,
      files,
      el,
      frames,
      sounds,
      digits: font(st.hitPrefix),
      score: font(st.scorePrefix),
      combo: font(st.comboPrefix),
      scoreExtra: {
        ',': el(st.scorePrefix + '-comma'), '.': el(st.scorePrefix + '-dot'),
        '%': el(st.scorePrefix + '-percent'), x: el(st.scorePrefix + '-x'),
      },
      comboX: el(st.comboPrefix + '-x'),
      isDefault: false,
    };
  }

  async function fromOsk(data) {
    const bytes = await bytesOf(data);
    const entries = listZip(bytes);
    let ini = null;
    for (const e of entries) {
      const lower = e.name.toLowerCase();
      if (lower !== 'skin.ini' && !lower.endsWith('/skin.ini')) continue;
      if (!ini || e.name.length < ini.name.length) ini = e;
    }
    const budget = { left: MAX_SKIN };
    const base = ini ? ini.name.slice(0, ini.name.length - 'skin.ini'.length).toLowerCase() : '';
    const iniBytes = ini ? await readZip(bytes, ini, budget) : new Uint8Array(0);
    const st = settings(parseIni(new TextDecoder('utf-8').decode(iniBytes)));
    const want = wantedPictures(st);
    const files = { 'skin.ini': new Blob([iniBytes], { type: 'text/plain' }) };
    for (const e of entries) {
      const lower = e.name.toLowerCase();
      if (e === ini || !lower.startsWith(base)) continue;
      const path = lower.slice(base.length);
      const snd = soundOf(path);
      let type = null;
      if (snd && e.size < MAX_SOUND) type = snd.ext === '.mp3' ? 'audio/mpeg' : 'audio/' + snd.ext.slice(1);
      else if (want.has(pictureBase(path))) type = 'image/png';
      else if (LAYOUTS.indexOf(path) >= 0) type = 'application/json';
      if (!type || path in files) continue;
      files[path] = new Blob([await readZip(bytes, e, budget)], { type });
    }
    return build(files);
  }

  // ---- the skin in use ------------------------------------------------------------------------

  const script = root.document && root.document.currentScript;
  let defaultUrl = null;
  try {
    if (script && script.src) defaultUrl = new URL('skins/default.osk', script.src).href;
  } catch (e) {
    defaultUrl = null;
  }

  const listeners = new Set();
  let chosen = false; // a skin was made current by this page already
  let defaultFetch = null;

  function pageLoaded() {
    const doc = root.document;
    if (!doc || doc.readyState === 'complete') return Promise.resolve();
    return new Promise((resolve) => root.addEventListener('load', () => resolve(), { once: true }));
  }

  function defaultBytes() {
    if (!defaultUrl || typeof root.fetch !== 'function') return Promise.resolve(null);
    if (!defaultFetch) {
      defaultFetch = pageLoaded()
        .then(() => root.fetch(defaultUrl))
        .then((r) => (r.ok ? r.arrayBuffer() : null))
        // a refused request, or a body dropped half-way: null now, and another try next time
        .catch(() => null)
        .then((b) => {
          if (!b) defaultFetch = null; // try again at the next call
          return b;
        });
    }
    return defaultFetch;
  }

  async function loadDefault() {
    try {
      const bytes = await defaultBytes();
      if (!bytes) return null;
      const skin = await fromOsk(bytes);
      if (!skin.count) return null;
      skin.isDefault = true;
      return skin;
    } catch (e) {
      return null;
    }
  }

  function openDb() {
    return new Promise((resolve, reject) => {
      const req = root.indexedDB.open(DB_NAME, 1);
      req.onupgradeneeded = () => { req.result.createObjectStore(STORE); };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
      req.onblocked = () => reject(new Error('blocked'));
    });
  }

  async function store(run) {
    const db = await openDb();
    try {
      await new Promise((resolve, reject) => {
        const tx = db.transaction(STORE, 'readwrite');
        run(tx.objectStore(STORE));
        tx.oncomplete = () => resolve();
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error);
      });
    } finally {
      db.close();
    }
  }

  async function readRecord() {
    const db = await openDb();
    try {
      return await new Promise((resolve, reject) => {
        const req = db.transaction(STORE, 'readonly').objectStore(STORE).get(KEY);
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
    } finally {
      db.close();
    }
  }

  function tell() {
    for (const fn of Array.from(listeners)) {
      try { fn(current); } catch (e) { /* one listener's fault stops no other */ }
    }
  }

  async function remember(skin) {
    if (!root.indexedDB) return;
    try {
      if (skin === null) await store((s) => s.put({ plain: true }, KEY));
      else if (skin.isDefault) await store((s) => s.delete(KEY));
      else await store((s) => s.put({ name: skin.name, files: skin.files }, KEY));
    } catch (e) {
      // private browsing and the like: the choice lasts for this page only
    }
  }

  function use(skin) {
    chosen = true;
    current = skin || null;
    tell();
    return remember(current);
  }

  async function useDefault() {
    chosen = true;
    if (root.indexedDB) {
      try { await store((s) => s.delete(KEY)); } catch (e) { /* nothing remembered to forget */ }
    }
    current = await loadDefault();
    tell();
    return current;
  }

  async function load(file) {
    const skin = await fromOsk(file);
    if (!skin.count) throw new Error(NO_PICTURES);
    await use(skin);
    return skin;
  }

  function onChange(fn) {
    listeners.add(fn);
    return () => listeners.delete(fn);
  }

  async function start() {
    let skin = null;
    try {
      const record = await readRecord();
      if (record && record.files) skin = await build(record.files);
      else if (record && record.plain) skin = null;
      else skin = await loadDefault();
    } catch (e) {
      skin = await loadDefault();
    }
    if (!chosen) {
      current = skin;
      tell();
    }
    return current;
  }

  function picker(classes) {
    const doc = root.document;
    const cls = classes === undefined ? 'btn sm ghost' : classes;
    const bar = doc.createElement('div');
    bar.style.display = 'flex';
    bar.style.flexWrap = 'wrap';
    bar.style.gap = '8px';
    bar.style.alignItems = 'center';
    const label = doc.createElement('span');
    const button = (text) => {
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = cls;
      b.textContent = text;
      return b;
    };
    const loadBtn = button('Load skin (.osk)');
    const defaultBtn = button('Default skin');
    const plainBtn = button('Plain look');
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = '.osk,.zip';
    input.hidden = true;
    input.style.display = 'none';
    bar.append(label, loadBtn, defaultBtn, plainBtn, input);

    const show = (skin) => {
      if (skin) {
        let text = 'Skin: ' + String(skin.name).trim();
        if (skin.author) text += ' by ' + skin.author;
        if (skin.isDefault) text += ' (default)';
        label.textContent = text;
      } else {
        label.textContent = 'Skin: plain (load your osu! skin to watch with it)';
      }
      plainBtn.hidden = !skin;
      defaultBtn.hidden = !defaultUrl || !!(skin && skin.isDefault);
    };
    show(OsuSkin.current);
    const off = onChange(show);

    loadBtn.addEventListener('click', () => input.click());
    input.addEventListener('change', async () => {
      const file = input.files && input.files[0];
      input.value = '';
      if (!file) return;
      label.textContent = 'Opening ' + file.name + '…';
      try {
        await load(file);
      } catch (e) {
        label.textContent = 'Could not open that skin: ' + (e && e.message ? e.message : String(e));
      }
    });
    defaultBtn.addEventListener('click', () => {
      label.textContent = 'Loading the default skin…';
      useDefault();
    });
    plainBtn.addEventListener('click', () => { use(null); });
    bar.detach = off;
    return bar;
  }

  const OsuSkin = {
    use, useDefault, load, onChange, picker, defaultBytes, fromOsk, build,
    listZip, readZip, parseIni, settings,
  };
  // The remembered skin is read, and its pictures decoded, when something first asks for it (a
  // replay drawn, a skin picker shown, `ready` awaited), not at every page's load: the default
  // skin alone decodes to some 19 MiB of pictures, which a page that never draws one never needs.
  let current = null;
  let started = null;
  const begin = () => started || (started = root.indexedDB && root.document ? start() : Promise.resolve(null));
  Object.defineProperty(OsuSkin, 'current', {
    enumerable: true,
    get() { begin(); return current; },
    set(skin) { current = skin; },
  });
  Object.defineProperty(OsuSkin, 'ready', { enumerable: true, get: begin });

  if (typeof module !== 'undefined' && module.exports) module.exports = OsuSkin;
  else root.OsuSkin = OsuSkin;
})(typeof globalThis !== 'undefined' ? globalThis : this);
