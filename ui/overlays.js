// The hub's Overlays tab: every overlay with its switch, places, show rule, look and hotkey, the
// layout as two small pictures of the game, the first-run setup; and saved layouts with the share
// codes players pass around (short ones kept by the service, long ones holding the layout).
// The layout editor (studio.js) and the stream pages read WIDGET_INFO and the layout functions.

const WIDGET_INFO = (() => {
  const rows = [
    ['live', 'Live stats', 'pp, accuracy, combo and hit counts for the map you are playing, together. (Want them apart? Each is its own element too: Live pp, Accuracy, Combo, Hit counts…)'],
    ['pp', 'Live pp', 'Your live pp, on its own.'],
    ['ppfc', 'pp if FC', 'What this play gives if you full-combo the rest of the map.'],
    ['acc', 'Accuracy', 'Your live accuracy, on its own.'],
    ['combo', 'Combo', 'Your live combo, on its own (the max combo too, if you like).'],
    ['score', 'Score', 'Your live score.'],
    ['hits', 'Hit counts', '300 / 100 / 50 / miss: show only the ones you want.'],
    ['miss', 'Misses', 'Just the misses.'],
    ['grade', 'Grade', "The grade the play has right now (SS, S, A…), in osu!'s colours."],
    ['ur', 'Unstable rate', 'How steady your timing is (lower is steadier).'],
    ['hiterr', 'Hit timing', 'Whether you hit early or late on average, in milliseconds.'],
    ['progress', 'Song progress', 'How far into the map you are, and how long is left.'],
    ['mapinfo', 'Map card', 'The map: its banner, title, difficulty, mapper, stars, length, BPM and ranked status.'],
    ['mappp', 'Map pp', 'How much pp the map gives with your mods: SS, 99, 98, 97 and 95%, and while you play, if you FC.'],
    ['stars', 'Star rating', 'The star rating with your mods, and its aim and speed parts.'],
    ['title', 'Now playing', 'Artist - title [difficulty], as one clean line.'],
    ['mapstats', 'Map stats', 'AR, CS, OD, HP, BPM and length.'],
    ['mods', 'Mods', 'The mods picked.'],
    ['board', 'Map leaderboard', 'Menus: map banner + room scores. While playing: a compact osu!-style list with your live rank.'],
    ['run', 'Run timer', 'Timer and weighted pp of your current run.'],
    ['session', 'Session stats', 'Plays, average accuracy, time and last UR since you opened the app.'],
    ['playlist', 'Playlist progress', 'Progress through your active playlist or room and the next map to play (hotkeys open the next and previous one in osu!).'],
    ['keys', 'Keys & UR', 'Key and mouse-button counters (lighting up as you press) and unstable rate.'],
    ['chat', 'Room chat', 'The latest 1, 2 or 3 lines of your active room: chat messages and who took #1 on a map. Chat in the hub (Rooms tab).'],
    ['stream', 'Stream chat', 'While you stream: what your viewers say, your map requests, and how many watch you (and who). Answer them in the hub (Your stream).'],
    ['notice', 'Pop-up notifications', 'Invites (duels, parties, rooms, friends) with a timer and Accept / Decline, and other news, in a corner of the game.'],
    ['party', 'Friend list', 'Your friends, your groups and room members, live: who is on, what they play, their score and combo. Turn off "Full rows" for a compact list.'],
    ['boardplay', 'In-game leaderboard', 'The compact osu!-style list while you play: top 3 and where you stand live.'],
  ];
  const info = {};
  for (const [label, title, desc] of rows) {
    info[label] = { title, desc, opts: (WIDGET_OPTS[label] || []).map((o) => o.slice()) };
  }
  return info;
})();

const WIDGET_CATS = [
  ['play', 'Gameplay numbers', ['pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress']],
  ['map', 'The map', ['mapinfo', 'mappp', 'stars', 'title', 'mapstats', 'mods']],
  ['panel', 'Panels', []],
];
function catOf(label) {
  const hit = WIDGET_CATS.find((c) => c[2].includes(label));
  return hit ? hit[0] : WIDGET_CATS[WIDGET_CATS.length - 1][0];
}

const SHOW_MODES = [
  ['always', 'Always'], ['play', 'Only while playing'], ['menu', 'Only in menus'], ['custom', 'On chosen screens…'],
];

async function gameSize() {
  try {
    const env = await appInvoke('overlay_env');
    const w = env && Number(env.w), h = env && Number(env.h);
    if (w > 200 && h > 200) {
      const dpr = Number(window.devicePixelRatio) || 1;
      return { w: w / dpr, h: h / dpr };
    }
  } catch (e) { /* the screen's size below */ }
  const s = window.screen || {};
  return { w: Number(s.width) || 1920, h: Number(s.height) || 1080 };
}

// ============================================================================ layouts and codes

const BUILT_IN_LAYOUTS = [];
const DEFAULT_LAYOUT = (() => {
  const spots = [
    ['pp', 0, 0.905, 0.2], ['acc', 0, 0.905, 0.285], ['combo', 0, 0.905, 0.37], ['ppfc', 0, 0.905, 0.455],
    ['score', 0, 0.905, 0.54], ['miss', 0, 0.905, 0.625], ['grade', 0, 0.85, 0.2], ['ur', 0, 0.8, 0.8],
    ['hiterr', 0, 0.46, 0.82], ['hits', 0, 0.4, 0.9], ['progress', 0, 0.36, 0.955], ['mods', 0, 0.02, 0.05],
    ['mapinfo', 0, 0.02, 0.62], ['mappp', 0, 0.02, 0.45], ['stars', 0, 0.3, 0.02], ['title', 0, 0.36, 0.05],
    ['mapstats', 0, 0.36, 0.11], ['live', 0, 0.8176, 0.175], ['board', 0, 0, 0.3139], ['run', 1, 0.7809, 0.0083],
    ['session', 0, 0.4344, 0.0507], ['playlist', 0, 0.4371, 0.2264], ['keys', 0, 0.9008, 0.8944],
    ['chat', 0, 0.3211, 0.8229], ['notice', 1, 0.8641, 0.9181], ['party', 1, 0.0047, 0.6007],
    ['boardplay', 1, 0.0012, 0.1625],
  ];
  const cfg = {};
  for (const [label, on, fx, fy] of spots) cfg[label] = { enabled: !!on, fx, fy, mon: null };
  return {
    name: 'Default',
    cfg,
    opts: {
      live: { title: false },
      board: { alpha: 57, width: 1063, rows: 15 },
      run: { alpha: 100, width: 327 },
      session: { show: 'custom', title: false, screens: ['select', 'results'], width: 271 },
      playlist: { show: 'custom', screens: ['multi', 'select'], width: 374 },
      keys: { show: 'custom', screens: ['playing'] },
      chat: { alpha: 53, lines: 6, line2: false, line3: false, width: 613 },
      party: { full: false, alpha: 100, title: false, rooms: false },
      boardplay: { width: 350, rows: 11 },
    },
    scales: { run: '0.9421', session: '1.168', chat: '1.5175', party: '1.7675', boardplay: '1.1412' },
    boardUi: null,
    screenMap: null,
  };
})();
BUILT_IN_LAYOUTS.push(DEFAULT_LAYOUT);

function getProfiles() {
  const text = storeGet('layout_profiles');
  if (text == null) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list.filter((p) => p && typeof p === 'object' && typeof p.name === 'string') : [];
  } catch (e) { return []; }
}
function putProfiles(list) { storeSet('layout_profiles', JSON.stringify(Array.isArray(list) ? list : [])); }
function activeProfile() { return storeGet('layout_active') || ''; }
// Saves the layout now under a name (trimmed, 30 characters at most); a saved layout of the same
// name in other letter case is replaced and keeps its name. Answers the name kept, '' for none.
async function saveLayoutAs(name) {
  const wanted = String(name == null ? '' : name).trim().slice(0, 30);
  if (!wanted) return '';
  const snap = await snapshotLayout();
  const list = getProfiles();
  const i = list.findIndex((p) => p.name.toLowerCase() === wanted.toLowerCase());
  const kept = i >= 0 ? list[i].name : wanted;
  const record = Object.assign({ name: kept }, snap);
  if (i >= 0) list[i] = record; else list.push(record);
  putProfiles(list);
  storeSet('layout_active', kept);
  return kept;
}

const LAYOUT_LABELS = Object.keys(WIDGET_INFO);
const storedJson = (key) => {
  const text = storeGet(key);
  if (text == null) return null;
  try { return JSON.parse(text); } catch (e) { return null; }
};
const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

async function snapshotLayout() {
  let cfg = {};
  try { const c = await appInvoke('get_overlay_cfg'); if (isObj(c)) cfg = c; } catch (e) { /* an empty layout */ }
  const opts = {}, scales = {};
  for (const label of LAYOUT_LABELS) {
    opts[label] = Opts.get(label);
    scales[label] = storeGet('scale_' + label);
  }
  const game = await gameSize();
  return { cfg, opts, scales, boardUi: storedJson('board_ui'), screenMap: storedJson('screen_map'), game };
}

const round4 = (v) => { const n = Number(v); return Number.isFinite(n) ? Math.round(n * 1e4) / 1e4 : 0; };

// Whether two values read the same as JSON texts, without writing the texts for the common
// case of two strings, two booleans or two finite numbers.
const hasOwn = (o, key) => Object.prototype.hasOwnProperty.call(o, key);
function sameAsJson(a, b) {
  const t = typeof a;
  if (t === typeof b && (t === 'string' || t === 'boolean' || (t === 'number' && Number.isFinite(a) && Number.isFinite(b)))) return a === b;
  return JSON.stringify(a) === JSON.stringify(b);
}

function packLayout(snap) {
  const s = snap || {};
  const cfg = isObj(s.cfg) ? s.cfg : {};
  const out = {};
  for (const label of LAYOUT_LABELS) {
    if (!isObj(cfg[label])) continue;
    const c = cfg[label];
    const o = isObj(s.opts && s.opts[label]) ? s.opts[label] : {};
    // The base options under the label's own defaults, looked up without merging them per call.
    const own = Opts.defaults[label] || {};
    const defaultOf = (key) => (hasOwn(own, key) ? own[key] : hasOwn(Opts.base, key) ? Opts.base[key] : ({})[key]);
    const changes = {};
    for (const key of Object.keys(o)) {
      if (key === 'screens' && o.show !== 'custom') continue;
      if (sameAsJson(o[key], defaultOf(key))) continue;
      let v = o[key];
      if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) v = Number(v);
      changes[key] = v;
    }
    if (label === 'board' && isObj(s.boardUi) && (s.boardUi.expanded || s.boardUi.collapsed)) {
      changes._ui = { expanded: !!s.boardUi.expanded, collapsed: !!s.boardUi.collapsed };
    }
    if (round4(c.ax) !== 0 || round4(c.ay) !== 0) changes._a = [round4(c.ax), round4(c.ay)];
    const row = [c.enabled ? 1 : 0, round4(c.fx), round4(c.fy)];
    const stored = s.scales ? s.scales[label] : null;
    const hasChanges = Object.keys(changes).length > 0;
    if (stored != null || hasChanges) row.push(stored != null ? round4(stored) : 1);
    if (hasChanges) row.push(changes);
    out[label] = row;
  }
  const g = { t0: 1 };
  if (isObj(s.screenMap) && Object.keys(s.screenMap).length) g.sm = s.screenMap;
  const gh = s.game ? Number(s.game.h) : 0;
  if (gh > 200) g.gh = Math.round(gh);
  out._g = g;
  return out;
}

// A code is somebody else's text: values the overlays would take as sizes or styles are kept
// only inside the ranges the program offers; a failing one is dropped and its default applies.
const LAYOUT_RANGES = {
  rows: [1, 30], lines: [1, 10], fh: [120, 700], alpha: [0, 100], opacity: [10, 100], radius: [0, 40],
};
const SCREEN_KEYS = SCREEN_DEFS.map((d) => d[0]);
const inRange = (v, [lo, hi]) => typeof v === 'number' && Number.isFinite(v) && v >= lo && v <= hi;
const isColour = (v) => v === '' || (typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v));
function cleanScreenMap(m) {
  if (!isObj(m)) return null;
  const out = {};
  for (const key of Object.keys(m)) {
    const v = m[key];
    if (!SCREEN_KEYS.includes(key) || !Array.isArray(v) || !v.every((n) => Number.isInteger(n))) continue;
    out[key] = v.slice();
  }
  return out;
}
// The redraw rates the tab offers (0: the overlay's own), and the on/off options the overlays
// and the built-in layout have: a layout code's other keys are dropped.
const FPS_CHOICES = [0, 5, 15, 30, 60, 120];
const flagsOf = (d) => Object.keys(d).filter((k) => typeof d[k] === 'boolean');
const OPTION_FLAGS = new Set(['game', 'obs', 'bare', 'free',
  ...Object.values(WIDGET_OPTS).flatMap((parts) => parts.map((p) => p[0])),
  ...Object.values(Opts.defaults).flatMap(flagsOf), ...Object.values(DEFAULT_LAYOUT.opts).flatMap(flagsOf)]);

function cleanOptions(o) {
  const out = {};
  const keepMap = (v, ok) => {
    if (!isObj(v)) return undefined;
    const m = {};
    for (const k of Object.keys(v)) if (ok(v[k])) m[k] = v[k];
    return m;
  };
  for (const key of Object.keys(o)) {
    const v = o[key];
    let keep = v;
    if (key === 'width') keep = v === 0 || inRange(v, [40, 3000]) ? v : undefined;
    else if (Object.prototype.hasOwnProperty.call(LAYOUT_RANGES, key)) keep = inRange(v, LAYOUT_RANGES[key]) ? v : undefined;
    else if (key === 'sz') keep = keepMap(v, (n) => inRange(n, [50, 250]));
    else if (key === 'col') keep = keepMap(v, isColour);
    else if (key === 'pos') {
      keep = keepMap(v, (p) => isObj(p) && Object.keys(p).every((k) => typeof p[k] === 'number' && Number.isFinite(p[k])));
    } else if (key === 'style') keep = OV_STYLES.some((s) => s[0] === v) ? v : undefined;
    else if (key === 'font') keep = OV_FONTS.some((f) => f[0] === v) ? v : undefined;
    else if (key === 'textc' || key === 'accent') keep = isColour(v) ? v : undefined;
    else if (key === 'screens') keep = Array.isArray(v) && v.every((k) => SCREEN_KEYS.includes(k)) ? v.slice() : undefined;
    else if (key === 'screen_map') keep = cleanScreenMap(v) || undefined;
    else if (key === 'fps') keep = (typeof v === 'number' || (typeof v === 'string' && v !== '')) && FPS_CHOICES.includes(Number(v)) ? v : undefined;
    else if (key === 'show') keep = SHOW_MODES.some((m) => m[0] === v) ? v : undefined;
    else if (key === 'look') keep = v === 'compact' || v === 'lazer' ? v : undefined;
    else if (key === 'order') keep = keepMap(v, (n) => typeof n === 'number' && Number.isFinite(n));
    else if (key === 'pins') keep = Array.isArray(v) && v.length <= 1000 && v.every((n) => Number.isInteger(n)) ? v.slice() : undefined;
    else keep = OPTION_FLAGS.has(key) && typeof v === 'boolean' ? v : undefined;
    if (keep !== undefined) out[key] = keep;
  }
  return out;
}
const unit = (v) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(Math.max(v, 0), 1) : 0);

function unpackLayout(packed) {
  const p = isObj(packed) ? packed : {};
  const g = isObj(p._g) ? p._g : null;
  const older = !(g && g.t0);
  const cfg = {}, opts = {}, scales = {};
  let boardUi = null;
  for (const label of LAYOUT_LABELS) {
    const row = p[label];
    if (!Array.isArray(row)) continue;
    const entry = { enabled: !!row[0], fx: unit(row[1]), fy: unit(row[2]), mon: null };
    const o = isObj(row[4]) ? Object.assign({}, row[4]) : {};
    if (older) {
      if (Opts.oldTitles.includes(label) && !('title' in o)) o.title = true;
      if (!('style' in o)) o.style = o.bare === true ? 'seamless' : 'card';
    }
    if (label === 'board' && '_ui' in o) {
      if (isObj(o._ui)) boardUi = { expanded: !!o._ui.expanded, collapsed: !!o._ui.collapsed };
      delete o._ui;
    }
    if ('_a' in o) {
      if (Array.isArray(o._a)) { entry.ax = unit(o._a[0]); entry.ay = unit(o._a[1]); }
      delete o._a;
    }
    cfg[label] = entry;
    opts[label] = cleanOptions(o);
    const sc = row.length > 3 ? Number(row[3]) : NaN;
    scales[label] = Number.isFinite(sc) && sc > 0 && sc !== 1 ? String(row[3]) : null;
  }
  const screenMap = g ? cleanScreenMap(g.sm) : null;
  const gh = g ? Number(g.gh) : 0;
  return { cfg, opts, scales, boardUi, screenMap, game: gh > 200 ? { h: gh } : null };
}

// Codes fetched by short code come from the service: a code or an inflated layout beyond these
// sizes is refused instead of being unpacked.
const CODE_MAX = 256 * 1024;
const INFLATE_MAX = 1024 * 1024;
const DAMAGED = 'The code is damaged';

function bytesToBase64(bytes) {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}
function base64ToBytes(text) {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}
const toUrl64 = (b64) => b64.replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
function fromUrl64(text) {
  if (/[^A-Za-z0-9_-]/.test(text)) throw new Error('The code holds characters that base64url does not use');
  const std = text.replace(/-/g, '+').replace(/_/g, '/');
  return base64ToBytes(std + '='.repeat((4 - (std.length % 4)) % 4));
}
// Raw DEFLATE in script, both ways, synchronous: a code is a few hundred bytes, and the page's
// compression streams cost a round trip through the platform's worker threads for each of them.
// The writer makes one block over LZ77 matches (hash chains, one step of lazy matching), with its
// own Huffman codes, the fixed ones or the bytes stored, whichever is shortest; any DEFLATE reader
// takes its output. The reader takes every valid stream
// (stored, fixed and dynamic blocks) and refuses damaged ones with a text saying what is wrong.
const DEFLATE_LEN_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const DEFLATE_LEN_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DEFLATE_DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073,
  4097, 6145, 8193, 12289, 16385, 24577];
const DEFLATE_DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
const DEFLATE_CL_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
const DEFLATE_FIXED_LIT = Array.from({ length: 288 }, (_, s) => (s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8));
const DEFLATE_FIXED_DIST = new Array(30).fill(5);
// Small tables are plain arrays: a typed array of a few hundred entries costs an allocation
// outside the heap, and the garbage collector's time with it, on every code.
const deflateZeros = (n) => new Array(n).fill(0);
const deflateDamaged = (why) => new Error('The DEFLATE stream is damaged: ' + why);

// A canonical Huffman code from its code lengths, for reading: the count of codes of each length
// and the symbols in code order. Over-full codes are refused; an incomplete one only when it is
// the single one-bit code a writer sends for a tree of one symbol (`loose` takes any incomplete
// code: the fixed distance code leaves two of its 32 codes unused).
function huffmanOf(lengths, what, loose) {
  const count = deflateZeros(16);
  for (let s = 0; s < lengths.length; s++) count[lengths[s]]++;
  let left = 1;
  for (let len = 1; len <= 15; len++) {
    left = left * 2 - count[len];
    if (left < 0) throw deflateDamaged('its ' + what + ' code is over-subscribed');
  }
  const used = lengths.length - count[0];
  if (left > 0 && used > 0 && !loose && !(used === 1 && count[1] === 1 && what !== 'code-length')) throw deflateDamaged('its ' + what + ' code is incomplete');
  const offs = deflateZeros(16);
  for (let len = 1; len < 15; len++) offs[len + 1] = offs[len] + count[len];
  const symbols = deflateZeros(Math.max(used, 1));
  for (let s = 0; s < lengths.length; s++) if (lengths[s]) symbols[offs[lengths[s]]++] = s;
  count[0] = 0;
  return { count, symbols, used };
}

function inflateRaw(bytes, limit) {
  let pos = 0, bitBuf = 0, bitCnt = 0;
  const need = (n) => {
    while (bitCnt < n) {
      if (pos >= bytes.length) throw deflateDamaged('it ends too early');
      bitBuf |= bytes[pos++] << bitCnt;
      bitCnt += 8;
    }
  };
  const bits = (n) => {
    if (n === 0) return 0;
    need(n);
    const v = bitBuf & ((1 << n) - 1);
    bitBuf >>>= n;
    bitCnt -= n;
    return v;
  };
  const decode = (h) => {
    let code = 0, first = 0, index = 0;
    for (let len = 1; len <= 15; len++) {
      code |= bits(1);
      const c = h.count[len];
      if (code - first < c) return h.symbols[index + code - first];
      index += c;
      first = (first + c) << 1;
      code <<= 1;
    }
    throw deflateDamaged('it holds a code its tables do not have');
  };
  let out = new Uint8Array(Math.min(limit, Math.max(1024, bytes.length * 8)));
  let size = 0;
  const room = (n) => {
    if (size + n <= out.length) return true;
    if (size + n > limit) return false;
    const grown = new Uint8Array(Math.min(limit, Math.max(out.length * 2, size + n)));
    grown.set(out.subarray(0, size));
    out = grown;
    return true;
  };
  let fixed = null;
  for (;;) {
    const last = bits(1);
    const type = bits(2);
    if (type === 0) {
      bitBuf = 0;
      bitCnt = 0;
      if (pos + 4 > bytes.length) throw deflateDamaged('it ends too early');
      const len = bytes[pos] | (bytes[pos + 1] << 8);
      const nlen = bytes[pos + 2] | (bytes[pos + 3] << 8);
      pos += 4;
      if (len !== (~nlen & 0xffff)) throw deflateDamaged('a stored block\'s length does not match its check');
      if (pos + len > bytes.length) throw deflateDamaged('it ends too early');
      if (!room(len)) return null;
      out.set(bytes.subarray(pos, pos + len), size);
      size += len;
      pos += len;
    } else if (type === 1 || type === 2) {
      let lit, dist;
      if (type === 1) {
        if (!fixed) {
          fixed = { lit: huffmanOf(DEFLATE_FIXED_LIT, 'length'), dist: huffmanOf(DEFLATE_FIXED_DIST, 'distance', true) };
        }
        ({ lit, dist } = fixed);
      } else {
        const nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
        if (nlen > 286 || ndist > 30) throw deflateDamaged('it counts too many length or distance codes');
        const cl = deflateZeros(19);
        for (let i = 0; i < ncode; i++) cl[DEFLATE_CL_ORDER[i]] = bits(3);
        const clCode = huffmanOf(cl, 'code-length');
        if (clCode.used === 0) throw deflateDamaged('its code-length code is empty');
        const lengths = deflateZeros(nlen + ndist);
        for (let i = 0; i < nlen + ndist;) {
          const sym = decode(clCode);
          if (sym < 16) { lengths[i++] = sym; continue; }
          let repeat, value = 0;
          if (sym === 16) {
            if (i === 0) throw deflateDamaged('it repeats a code length before the first');
            value = lengths[i - 1];
            repeat = 3 + bits(2);
          } else repeat = sym === 17 ? 3 + bits(3) : 11 + bits(7);
          if (i + repeat > nlen + ndist) throw deflateDamaged('its code lengths run past their count');
          lengths.fill(value, i, i + repeat);
          i += repeat;
        }
        if (lengths[256] === 0) throw deflateDamaged('its block has no end code');
        lit = huffmanOf(lengths.slice(0, nlen), 'length');
        dist = huffmanOf(lengths.slice(nlen), 'distance');
      }
      for (;;) {
        const sym = decode(lit);
        if (sym < 256) {
          if (!room(1)) return null;
          out[size++] = sym;
        } else if (sym === 256) break;
        else {
          const li = sym - 257;
          if (li >= 29) throw deflateDamaged('it holds a length code that does not exist');
          const len = DEFLATE_LEN_BASE[li] + bits(DEFLATE_LEN_EXTRA[li]);
          const di = decode(dist);
          if (di >= 30) throw deflateDamaged('it holds a distance code that does not exist');
          const d = DEFLATE_DIST_BASE[di] + bits(DEFLATE_DIST_EXTRA[di]);
          if (d > size) throw deflateDamaged('it points back before its start');
          if (!room(len)) return null;
          for (let k = 0; k < len; k++, size++) out[size] = out[size - d];
        }
      }
    } else throw deflateDamaged('it holds a block of an unknown type');
    if (last) return out.subarray(0, size);
  }
}

// Code lengths of at most `max` bits for the frequencies: Huffman's tree, and when it comes out
// too deep, again over flattened frequencies. At least two symbols get a code (a reader wants
// one bit even for a tree of one symbol).
function huffmanLengths(freq, max) {
  const f = freq.slice();
  let used = 0;
  for (const x of f) if (x) used++;
  for (let s = 0; used < 2 && s < f.length; s++) if (!f[s]) { f[s] = 1; used++; }
  for (;;) {
    const lengths = deflateZeros(f.length);
    // Two queues: the leaves sorted by weight, and the joined nodes, which come out in weight order.
    const leaves = [];
    for (let s = 0; s < f.length; s++) if (f[s]) leaves.push(s);
    leaves.sort((a, b) => f[a] - f[b] || a - b);
    const weight = [], kidA = [], kidB = [];
    for (const s of leaves) { weight.push(f[s]); kidA.push(-1); kidB.push(s); }
    let li = 0, ni = leaves.length;
    const take = () => (li < leaves.length && (ni >= weight.length || weight[li] <= weight[ni]) ? li++ : ni++);
    for (let joins = leaves.length - 1; joins > 0; joins--) {
      const a = take(), b = take();
      weight.push(weight[a] + weight[b]); kidA.push(a); kidB.push(b);
    }
    const depth = deflateZeros(weight.length);
    let deepest = 0;
    for (let k = weight.length - 1; k >= leaves.length; k--) {
      depth[kidA[k]] = depth[kidB[k]] = depth[k] + 1;
    }
    for (let k = 0; k < leaves.length; k++) {
      lengths[kidB[k]] = depth[k];
      if (depth[k] > deepest) deepest = depth[k];
    }
    if (deepest <= max) return lengths;
    for (let s = 0; s < f.length; s++) if (f[s]) f[s] = (f[s] >> 1) | 1;
  }
}
// The canonical codes of the lengths, bit-reversed for a writer that fills bytes from the low bit.
function huffmanCodes(lengths) {
  const count = deflateZeros(16), next = deflateZeros(16);
  for (let s = 0; s < lengths.length; s++) count[lengths[s]]++;
  count[0] = 0;
  for (let len = 1, code = 0; len <= 15; len++) { code = (code + count[len - 1]) << 1; next[len] = code; }
  const codes = deflateZeros(lengths.length);
  for (let s = 0; s < lengths.length; s++) {
    const len = lengths[s];
    if (!len) continue;
    let c = next[len]++, r = 0;
    for (let i = 0; i < len; i++) { r = (r << 1) | (c & 1); c >>= 1; }
    codes[s] = r;
  }
  return codes;
}

// Length (3 to 258) to its code's index; distance less one to its code's index, directly below
// 256 and at 256 + (distance - 1) / 128 above, as both grow by powers of two up there.
let deflateIndexes = null;
function deflateIndexTables() {
  if (deflateIndexes) return deflateIndexes;
  const lenIndex = new Uint8Array(259), distIndex = new Uint8Array(512);
  for (let k = 0; k < 29; k++) lenIndex.fill(k, DEFLATE_LEN_BASE[k], k < 28 ? DEFLATE_LEN_BASE[k + 1] : 259);
  lenIndex[258] = 28;
  for (let k = 0; k < 30; k++) {
    const lo = DEFLATE_DIST_BASE[k] - 1, hi = k < 29 ? DEFLATE_DIST_BASE[k + 1] - 1 : 32768;
    for (let d = lo; d < hi; d++) distIndex[d < 256 ? d : 256 + (d >> 7)] = k;
  }
  deflateIndexes = { lenIndex, distIndex };
  return deflateIndexes;
}

// The LZ77 pass's arrays, kept between codes up to 64 KiB of input (larger ones get their own).
let deflateKept = null;
function deflateScratch(n) {
  if (deflateKept && deflateKept.size > n) return deflateKept;
  const size = Math.max(n + 1, 4096);
  const made = {
    size, lits: new Uint16Array(size), lens: new Uint16Array(size), dists: new Uint16Array(size),
    lenIdx: new Uint8Array(size), distIdx: new Uint8Array(size), prev: new Int32Array(size), heads: new Int32Array(1 << 15),
  };
  if (size <= 65536) deflateKept = made;
  return made;
}
let deflateFixed = null;
const deflateFixedCodes = () => deflateFixed || (deflateFixed = { lit: huffmanCodes(DEFLATE_FIXED_LIT), dist: huffmanCodes(DEFLATE_FIXED_DIST) });

function deflateRaw(bytes) {
  const n = bytes.length;
  // LZ77: a literal is its byte; a match is 256 + its length's index with the length and distance.
  const { lits, lens, dists, lenIdx, distIdx, prev, heads } = deflateScratch(n);
  let count = 0;
  // A hash table about the input's size: filling 32768 heads would cost more than a code itself.
  let hashBits = 8;
  while (hashBits < 15 && 1 << hashBits < n) hashBits++;
  const hashMask = (1 << hashBits) - 1;
  const head = heads.subarray(0, 1 << hashBits).fill(-1);
  const hashAt = (i) => ((bytes[i] << 10) ^ (bytes[i + 1] << 5) ^ bytes[i + 2] ^ (bytes[i] >> 3)) & hashMask;
  const insert = (i) => { if (i + 2 < n) { const h = hashAt(i); prev[i] = head[h]; head[h] = i; } };
  let mLen = 0, mDist = 0;
  const longest = (i) => {
    let best = 0, bestDist = 0, chain = 128;
    const max = Math.min(258, n - i);
    if (max >= 3) {
      for (let j = head[hashAt(i)]; j >= 0 && i - j <= 32768 && chain-- > 0; j = prev[j]) {
        if (bytes[j + best] !== bytes[i + best]) continue;
        let l = 0;
        while (l < max && bytes[j + l] === bytes[i + l]) l++;
        if (l > best) { best = l; bestDist = i - j; if (l >= 128) break; }
      }
    }
    if (best < 3) best = 0;
    mLen = best;
    mDist = bestDist;
  };
  let i = 0;
  if (n) longest(0);
  while (i < n) {
    const len = mLen, dist = mDist;
    insert(i);
    if (len) {
      // One step of laziness: a longer match one byte on sends this byte as a literal. A match
      // of 16 bytes or more is taken as it is.
      if (i + 1 < n && len < 16) longest(i + 1); else mLen = 0;
      if (mLen > len) { lits[count++] = bytes[i]; i++; continue; }
      lits[count] = 256; lens[count] = len; dists[count++] = dist;
      for (let k = 1; k < len; k++) insert(i + k);
      i += len;
    } else {
      lits[count++] = bytes[i];
      i++;
    }
    if (i < n) longest(i);
  }
  const { lenIndex, distIndex } = deflateIndexTables();
  const litFreq = deflateZeros(286), distFreq = deflateZeros(30);
  let extraBits = 0;
  for (let k = 0; k < count; k++) {
    if (lits[k] < 256) { litFreq[lits[k]]++; continue; }
    const d = dists[k] - 1;
    const li = lenIdx[k] = lenIndex[lens[k]], di = distIdx[k] = d < 256 ? distIndex[d] : distIndex[256 + (d >> 7)];
    litFreq[257 + li]++;
    distFreq[di]++;
    extraBits += DEFLATE_LEN_EXTRA[li] + DEFLATE_DIST_EXTRA[di];
  }
  litFreq[256] = 1;
  const litLen = huffmanLengths(litFreq, 15), distLen = huffmanLengths(distFreq, 15);
  let nlen = 286, ndist = 30;
  while (nlen > 257 && !litLen[nlen - 1]) nlen--;
  while (ndist > 1 && !distLen[ndist - 1]) ndist--;
  // The code lengths, run-length coded with 16 (repeat the last 3-6 times), 17 and 18 (zeros).
  const all = litLen.slice(0, nlen).concat(distLen.slice(0, ndist));
  const runs = [];
  for (let k = 0; k < all.length;) {
    const v = all[k];
    let r = 1;
    while (k + r < all.length && all[k + r] === v) r++;
    let left = r;
    if (v === 0) {
      while (left >= 11) { const c = Math.min(left, 138); runs.push(18, c - 11, 7); left -= c; }
      if (left >= 3) { runs.push(17, left - 3, 3); left = 0; }
    } else {
      runs.push(v, 0, 0);
      left--;
      while (left >= 3) { const c = Math.min(left, 6); runs.push(16, c - 3, 2); left -= c; }
    }
    while (left-- > 0) runs.push(v, 0, 0);
    k += r;
  }
  const clFreq = deflateZeros(19);
  for (let k = 0; k < runs.length; k += 3) clFreq[runs[k]]++;
  const clLen = huffmanLengths(clFreq, 7);
  let ncode = 19;
  while (ncode > 4 && !clLen[DEFLATE_CL_ORDER[ncode - 1]]) ncode--;

  // The block form that comes out shortest: these codes, the fixed ones, or the bytes stored.
  const fixedLit = (s) => (s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
  let dynamicBits = 17 + 3 * ncode + extraBits, fixedBits = 3 + extraBits;
  for (let k = 0; k < runs.length; k += 3) dynamicBits += clLen[runs[k]] + runs[k + 2];
  for (let sym = 0; sym < 286; sym++) { dynamicBits += litFreq[sym] * litLen[sym]; fixedBits += litFreq[sym] * fixedLit(sym); }
  for (let d = 0; d < 30; d++) { dynamicBits += distFreq[d] * distLen[d]; fixedBits += distFreq[d] * 5; }
  const storedBytes = n + 5 * Math.max(1, Math.ceil(n / 65535));
  if (storedBytes * 8 < Math.min(dynamicBits, fixedBits)) {
    const out = new Uint8Array(storedBytes);
    let at = 0;
    for (let from = 0; from < n || at === 0; from += 65535) {
      const len = Math.min(65535, n - from);
      out[at] = from + len >= n ? 1 : 0;
      out[at + 1] = len & 0xff; out[at + 2] = len >> 8; out[at + 3] = ~len & 0xff; out[at + 4] = (~len >> 8) & 0xff;
      out.set(bytes.subarray(from, from + len), at + 5);
      at += 5 + len;
    }
    return out;
  }
  const fixed = fixedBits <= dynamicBits;
  const litLens = fixed ? DEFLATE_FIXED_LIT : litLen, distLens = fixed ? DEFLATE_FIXED_DIST : distLen;
  const litCode = fixed ? deflateFixedCodes().lit : huffmanCodes(litLens), distCode = fixed ? deflateFixedCodes().dist : huffmanCodes(distLens);

  const out = new Uint8Array(((fixed ? fixedBits : dynamicBits) + 7 >> 3) + 8);
  let at = 0, buf = 0, cnt = 0;
  const put = (v, len) => {
    buf |= v << cnt;
    cnt += len;
    while (cnt >= 8) { out[at++] = buf & 0xff; buf >>>= 8; cnt -= 8; }
  };
  put(1, 1);
  if (fixed) put(1, 2);
  else {
    put(2, 2);
    put(nlen - 257, 5);
    put(ndist - 1, 5);
    put(ncode - 4, 4);
    for (let k = 0; k < ncode; k++) put(clLen[DEFLATE_CL_ORDER[k]], 3);
    const clCode = huffmanCodes(clLen);
    for (let k = 0; k < runs.length; k += 3) { put(clCode[runs[k]], clLen[runs[k]]); if (runs[k + 2]) put(runs[k + 1], runs[k + 2]); }
  }
  for (let k = 0; k < count; k++) {
    const lit = lits[k];
    if (lit < 256) { put(litCode[lit], litLens[lit]); continue; }
    const li = lenIdx[k], di = distIdx[k];
    put(litCode[257 + li], litLens[257 + li]);
    if (DEFLATE_LEN_EXTRA[li]) put(lens[k] - DEFLATE_LEN_BASE[li], DEFLATE_LEN_EXTRA[li]);
    put(distCode[di], distLens[di]);
    if (DEFLATE_DIST_EXTRA[di]) put(dists[k] - DEFLATE_DIST_BASE[di], DEFLATE_DIST_EXTRA[di]);
  }
  put(litCode[256], litLens[256]);
  if (cnt) put(0, 8 - cnt);
  if (at > out.length) throw new Error('The DEFLATE writer miscounted its block');
  return out.subarray(0, at);
}
const utf8 = (bytes) => new TextDecoder('utf-8', { fatal: true }).decode(bytes);

async function layoutToCode(snap) {
  const json = new TextEncoder().encode(JSON.stringify(packLayout(snap)));
  let packed = null;
  try {
    packed = deflateRaw(json);
  } catch (e) { packed = null; }
  if (packed) return 'OSUL2:' + toUrl64(bytesToBase64(packed));
  return 'OSUL3:' + toUrl64(bytesToBase64(json));
}

async function codeToLayout(code) {
  const text = String(code == null ? '' : code).trim();
  if (text.length > CODE_MAX) throw new Error(DAMAGED);
  const body = text.slice(6);
  if (text.startsWith('OSUL1:')) {
    const snap = JSON.parse(utf8(base64ToBytes(body)));
    if (!isObj(snap)) throw new Error(DAMAGED);
    const opts = {};
    if (isObj(snap.opts)) for (const label of Object.keys(snap.opts)) if (isObj(snap.opts[label])) opts[label] = cleanOptions(snap.opts[label]);
    return {
      cfg: snap.cfg, opts, scales: isObj(snap.scales) ? snap.scales : {}, boardUi: isObj(snap.boardUi) ? snap.boardUi : null,
      screenMap: cleanScreenMap(snap.screenMap), game: isObj(snap.game) ? snap.game : null,
    };
  }
  if (text.startsWith('OSUL2:')) {
    const raw = inflateRaw(fromUrl64(body), INFLATE_MAX);
    if (!raw) throw new Error(DAMAGED);
    return unpackLayout(JSON.parse(utf8(raw)));
  }
  if (text.startsWith('OSUL3:')) return unpackLayout(JSON.parse(utf8(fromUrl64(body))));
  throw new Error('That is not a layout code');
}

function applyLayout(layout) {
  const lay = layout || {};
  for (const label of LAYOUT_LABELS) {
    const o = lay.opts && isObj(lay.opts[label]) ? Object.assign({}, lay.opts[label]) : null;
    if (!o) continue;
    if (!('style' in o) && 'bare' in o) o.style = o.bare ? 'seamless' : 'card';
    storeSet('opts_' + label, JSON.stringify(o));
    const sc = lay.scales ? lay.scales[label] : null;
    if (sc != null) storeSet('scale_' + label, String(sc)); else storeDel('scale_' + label);
  }
  if (isObj(lay.screenMap)) storeSet('screen_map', JSON.stringify(lay.screenMap));
  if (isObj(lay.boardUi)) storeSet('board_ui', JSON.stringify(lay.boardUi));
  else if (isObj(lay.cfg) && 'board' in lay.cfg) storeDel('board_ui');
  return appInvoke('set_overlay_cfg', { cfg: lay.cfg || {} });
}

async function shareLayout() {
  const code = await layoutToCode(await snapshotLayout());
  try {
    const r = await Auth.api('/api/layouts', { method: 'POST', body: JSON.stringify({ data: code }) });
    if (r && r.id != null && String(r.id)) {
      return { code: String(r.id), msg: 'Share this code: anyone can type it into "Use a code".' };
    }
    throw new Error('HTTP 200');
  } catch (e) {
    const why = errText(e);
    const lead = why === 'logged out' ? 'Sign in (Account tab) to get a short code. ' : why + ' ';
    return { code, msg: lead + 'Here is the long code (' + code.length + ' characters) instead.' };
  }
}

async function useLayoutCode(text, onStatus) {
  const status = (t) => { if (typeof onStatus === 'function') { try { onStatus(t); } catch (e) { /* the caller's */ } } };
  let code = String(text == null ? '' : text).trim();
  if (/^[A-Za-z0-9]{4,8}$/.test(code)) {
    status('Looking the code up…');
    const r = await Auth.api('/api/layouts/' + code.toUpperCase());
    code = r && typeof r.data === 'string' ? r.data : '';
  }
  const lay = await codeToLayout(code);
  if (!lay || !isObj(lay.cfg)) throw new Error(DAMAGED);
  let cur = {};
  try { const c = await appInvoke('get_overlay_cfg'); if (isObj(c)) cur = c; } catch (e) { /* an empty layout */ }
  const cfg = {};
  for (const label of LAYOUT_LABELS) {
    if (isObj(lay.cfg[label])) {
      const e = lay.cfg[label];
      cfg[label] = { enabled: e.enabled !== false, fx: unit(e.fx), fy: unit(e.fy), ax: unit(e.ax), ay: unit(e.ay), mon: null };
    } else {
      const c = isObj(cur[label]) ? Object.assign({}, cur[label]) : {};
      if (typeof c.fx !== 'number') c.fx = 0;
      if (typeof c.fy !== 'number') c.fy = 0;
      c.enabled = false;
      cfg[label] = c;
    }
  }
  let factor = 1;
  const codeH = lay.game ? Number(lay.game.h) : 0;
  if (codeH > 200) factor = (await gameSize()).h / codeH;
  const scales = Object.assign({}, lay.scales || {});
  const resized = Math.abs(factor - 1) > 0.02;
  if (resized) {
    for (const label of Object.keys(lay.cfg)) {
      if (!LAYOUT_LABELS.includes(label)) continue;
      const base = Number(scales[label]);
      const s = Math.min(Math.max((Number.isFinite(base) && base > 0 ? base : 1) * factor, OV_SIZE.min), OV_SIZE.max);
      scales[label] = Math.abs(s - 1) <= 0.005 ? null : String(Math.round(s * 1000) / 1000);
    }
  }
  await applyLayout({ cfg, opts: lay.opts, scales, boardUi: lay.boardUi, screenMap: lay.screenMap });
  return resized ? 'Layout applied, sized for your screen.' : 'Layout applied.';
}

// ============================================================================ the tab
let registerHotkeys = () => Promise.resolve();
let startWizard = () => {};
let renderControls = () => Promise.resolve();

(function overlaysTab() {
  const esc = U.esc;
  const find = (sel) => (typeof $ === 'function' ? $(sel) : document.querySelector(sel));
  const quiet = (p) => Promise.resolve(p).catch(() => {});
  const say = (text, bad) => { if (typeof window.__say === 'function') { try { window.__say(text, !!bad); } catch (e) { /* a courtesy */ } } };
  const hook = (name) => (typeof window[name] === 'function' ? window[name] : null);
  const studio = () => (window.Studio && typeof window.Studio.open === 'function' ? window.Studio : null);
  const streamRender = () => {
    try { if (typeof Stream !== 'undefined' && Stream && typeof Stream.render === 'function') Stream.render(); } catch (e) { /* optional */ }
  };
  const glyph = (label) => {
    const s = studio();
    try { return s && typeof s.glyph === 'function' ? String(s.glyph(label) || '') : ''; } catch (e) { return ''; }
  };

  const unfolded = new Set();
  let capturing = null;
  let editing = false;
  let osuFocused = false;
  let typing = false;
  let registered = [];
  const wired = new WeakSet();
  // Per box: the markup drawn into it last, the element it began with and its stages; drawGen
  // changes when the language does, which words every drawing anew.
  const drawn = new WeakMap();
  let drawGen = 0;
  window.addEventListener('langchange', () => { drawGen++; });
  let stages = [];
  let lastCfg = {};
  let shownScreenW = 1920;

  const advanced = () => storeGet('ov_adv') === '1';
  const shows = (o) => (o && o.show ? o.show : 'always');
  const screensOf = (o) => (o && Array.isArray(o.screens) ? o.screens : []);
  const inScene = (o, scene) => Opts.inPreview(o, scene === 'playing' ? 'play' : 'menu');
  const isOn = (cfg, label) => !(cfg[label] && cfg[label].enabled === false);

  // ---------------------------------------------------------------- hotkeys
  const shortcuts = () => {
    const app = window.__APP__;
    return app && app.globalShortcut && typeof app.globalShortcut.register === 'function' ? app.globalShortcut : null;
  };
  function pressed(name) {
    if (name === 'next') { const f = hook('__nextMap'); if (f) { try { f(); } catch (e) { /* the hook's */ } } return; }
    if (name === 'prev') { const f = hook('__playlistStep'); if (f) { try { f(-1); } catch (e) { /* the hook's */ } } return; }
    if (name === 'party_expand') { appEmit('party-expand', {}); return; }
    quiet(appInvoke('toggle_widget', { label: name }));
  }
  let hotkeyRun = Promise.resolve();
  registerHotkeys = function () {
    hotkeyRun = hotkeyRun.then(async () => {
      const gs = shortcuts();
      const old = registered;
      registered = [];
      if (gs) for (const text of old) { try { await gs.unregister(text); } catch (e) { /* gone already */ } }
      if (!gs || !osuFocused || typing) return;
      const all = Opts.hotkeys();
      for (const name of Object.keys(all)) {
        const text = all[name];
        if (typeof text !== 'string' || !text) continue;
        try {
          await gs.register(text, (e) => { if (!e || e.state !== 'Released') pressed(name); });
          registered.push(text);
        } catch (e) { /* taken or invalid: left out without a word */ }
      }
    }).catch(() => {});
    return hotkeyRun;
  };

  window.addEventListener('keydown', (e) => {
    if (!capturing) return;
    e.preventDefault();
    e.stopPropagation();
    e.stopImmediatePropagation();
    const code = e.code || '';
    if (!code || /^(Control|Shift|Alt|Meta|OS)(Left|Right)?$/.test(code)) return;
    const mods = e.ctrlKey || e.altKey || e.shiftKey;
    let text;
    if (code === 'Escape' && !mods) text = '';
    else {
      // Taken system-wide over the game: a bare typing key would be lost to osu!'s chat.
      if (!mods && window.HubKey && typeof HubKey.typingKey === 'function' && HubKey.typingKey(code)) return;
      const parts = [];
      if (e.ctrlKey) parts.push('Ctrl');
      if (e.altKey) parts.push('Alt');
      if (e.shiftKey) parts.push('Shift');
      parts.push(code.replace(/^Key(?=[A-Z]$)/, '').replace(/^Digit(?=[0-9]$)/, ''));
      text = parts.join('+');
    }
    const name = capturing;
    capturing = null;
    Opts.setHotkey(name, text);
    registerHotkeys();
    redraw();
  }, true);

  // ---------------------------------------------------------------- drawing
  const box = () => window.__ovBox || find('#ov-controls');
  const redraw = () => { const b = box(); if (b) return renderControls(b); return Promise.resolve(); };

  // Every size is read before any tag moves: one layout for all the tags, not one per tag.
  // only: the stages to place in (all of them when absent).
  function placeTags(only) {
    const spots = [];
    for (const stage of only || stages) {
      if (!stage.isConnected) continue;
      const sw = stage.clientWidth, sh = stage.clientHeight;
      for (const tag of stage.querySelectorAll('.ovp-tag')) {
        const c = lastCfg[tag.getAttribute('data-l')] || {};
        spots.push([tag, Anchor.edge(Number(c.fx), Number(c.ax), tag.offsetWidth, sw) + 'px', Anchor.edge(Number(c.fy), Number(c.ay), tag.offsetHeight, sh) + 'px']);
      }
    }
    for (const [tag, left, top] of spots) {
      if (tag.style.left !== left) tag.style.left = left;
      if (tag.style.top !== top) tag.style.top = top;
    }
  }
  // A stage that went out of sight (its tab hidden) keeps its tags where they were: nothing is
  // measured then, which would lay out the page that is coming into sight.
  const resizeObserver = typeof ResizeObserver === 'function' ? new ResizeObserver((entries) => {
    const seen = entries.filter((e) => e.contentRect && e.contentRect.width > 0 && e.contentRect.height > 0 && stages.includes(e.target)).map((e) => e.target);
    if (seen.length) placeTags(seen);
  }) : null;

  function hotkeyButton(name, all) {
    const text = capturing === name ? 'press keys…' : all[name] ? all[name] : 'none';
    return '<button type="button" class="btn ghost sm ov-hk' + (capturing === name ? ' on' : '') + '" data-hk="' + esc(name)
      + '">' + esc(text) + '</button>';
  }
  const check = (attr, on, text, title) => '<label class="ov-chk"' + (title ? ' title="' + esc(title) + '"' : '') + '><input type="checkbox" '
    + attr + (on ? ' checked' : '') + '> ' + esc(text) + '</label>';
  const num = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : Number.isFinite(Number(v)) && v !== '' && v != null ? Number(v) : fallback);

  function optionsBlock(label, o) {
    let h = '<div class="ov-more">';
    if (['live', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'party'].includes(label)) {
      const cur = o.fps == null ? '0' : String(o.fps);
      h += '<label class="ov-f" title="How often this overlay redraws. Auto is right for most; a lower number saves a little power on busy ones, a higher one makes fast numbers look smoother.">Refresh rate <select data-o="fps">'
        + FPS_CHOICES.map((n) => [String(n), n ? n + ' per second' : 'Auto'])
          .map(([v, t]) => '<option value="' + v + '"' + (cur === v ? ' selected' : '') + '>' + t + '</option>').join('')
        + '</select></label>';
    }
    const style = OV_STYLES.some((s) => s[0] === o.style) ? o.style : 'seamless';
    h += '<label class="ov-f">Style <select data-o="style">' + OV_STYLES.map(([k, n]) => '<option value="' + k + '"'
      + (k === style ? ' selected' : '') + '>' + esc(n) + '</option>').join('') + '</select></label>';
    h += '<label class="ov-f">Background <input type="range" min="0" max="100" data-o="alpha" value="' + num(o.alpha, 80) + '"></label>';
    h += '<label class="ov-f">Opacity <input type="range" min="10" max="100" data-o="opacity" value="' + num(o.opacity, 100) + '"></label>';
    if (label === 'live') h += '<div class="ov-live">' + liveRows(o) + '</div>';
    if (label === 'chat' || label === 'stream') {
      const lines = num(o.lines, 3), width = num(o.width, 480);
      const wmax = Math.max(1200, Math.round(shownScreenW));
      h += '<label class="ov-f">Lines <input type="range" min="1" max="10" data-n="lines" value="' + lines + '"><input type="number" min="1" max="10" data-n="lines" value="' + lines + '"></label>';
      h += '<label class="ov-f">Width <input type="range" min="240" max="' + wmax + '" data-n="width" value="' + width + '"><input type="number" min="240" max="' + wmax + '" data-n="width" value="' + width + '"></label>';
    }
    const parts = WIDGET_INFO[label].opts;
    if (parts.length) h += '<div class="ov-parts">' + parts.map(([k, n]) => check('data-o="' + esc(k) + '"', o[k] !== false, n)).join('') + '</div>';
    if (label === 'board' || label === 'boardplay') {
      const look = o.look === 'lazer' ? 'lazer' : 'compact';
      const lz = label === 'board' ? "Cover lazer's song-select list" : "Cover lazer's in-game list";
      h += '<label class="ov-f">Look <select data-o="look"><option value="compact"' + (look === 'compact' ? ' selected' : '') + '>Compact card</option><option value="lazer"'
        + (look === 'lazer' ? ' selected' : '') + '>' + lz + '</option></select></label>'
        + '<button type="button" class="btn ghost sm" data-lazer title="Lazer-style rows sized and placed over lazer\'s own list">Place over lazer\'s list</button>';
    }
    return h + '<button type="button" class="btn ghost sm" data-reset>Reset position</button></div>';
  }

  function rowHtml(label, cfg, all, adv) {
    const info = WIDGET_INFO[label];
    const o = Opts.get(label);
    const on = isOn(cfg, label);
    const open = unfolded.has(label);
    let h = '<div class="ov-row' + (on ? '' : ' off') + '" data-l="' + esc(label) + '"><div class="ov-line">'
      + '<label class="switch"><input type="checkbox" data-on' + (on ? ' checked' : '') + '><i></i></label>'
      + '<span class="ov-name" title="' + esc(info.desc) + '"><b>' + esc(info.title) + '</b>'
      + (adv ? '<small>' + esc(info.desc) + '</small>' : '') + '</span>'
      + check('data-o="game"', o.game !== false, 'Game', 'In osu!: over the game on your screen, or inside it (tosu) in exclusive fullscreen')
      + check('data-o="obs"', o.obs !== false, 'OBS', 'On stream: in the All overlays Browser Source');
    if (adv) {
      const s = shows(o);
      h += '<label class="ov-f">When to show it <select data-o="show">' + SHOW_MODES.map(([k, n]) => '<option value="' + k + '"'
        + (k === s ? ' selected' : '') + '>' + esc(n) + '</option>').join('') + '</select></label>'
        + '<button type="button" class="btn ghost sm" data-fold title="More options">' + (open ? '▴' : '⚙') + '</button>';
    }
    h += hotkeyButton(label, all) + '</div>';
    if (adv && shows(o) === 'custom') {
      h += '<div class="ov-screens">Show on ' + SCREEN_DEFS.map(([k, n]) => check('data-scr="' + k + '"', screensOf(o).includes(k), n)).join('') + '</div>';
    }
    if (adv && open) h += optionsBlock(label, o);
    return h + '</div>';
  }

  function layoutsHtml() {
    const active = activeProfile();
    const mark = (name) => (name === active ? '✓ ' : '') + esc(name);
    let h = '<div class="ov-lays"><div class="ov-h"><h3>Layouts</h3><small>Save how everything looks, switch between setups whenever you like</small></div><div class="ov-lay-list">';
    BUILT_IN_LAYOUTS.forEach((l, i) => {
      h += '<button type="button" class="btn ghost sm' + (l.name === active ? ' on' : '') + '" data-lay-b="' + i
        + '" title="The starting setup: live stats, leaderboards, run timer and the friend list">' + mark(l.name) + '</button>';
    });
    getProfiles().forEach((p, i) => {
      h += '<span class="ov-lay' + (p.name === active ? ' on' : '') + '"><button type="button" class="btn ghost sm" data-lay-s="' + i
        + '" title="Use this layout">' + mark(p.name) + '</button><button type="button" class="btn ghost sm" data-lay-x="' + i + '" title="Delete">×</button></span>';
    });
    h += '</div><details class="ov-share"><summary>Share or restore a layout <small>with a short code</small></summary><div class="ov-share-cards">'
      + '<div class="card"><b>Share this layout</b><p class="hint">Get a short code for how your overlays look right now. Anyone can use it.</p>'
      + '<input type="text" readonly data-share-out><button type="button" class="btn ghost sm" data-share-copy>Copy</button><button type="button" class="btn sm" data-share-get>Get a code</button></div>'
      + '<div class="card"><b>Use a code</b><p class="hint">Type a short code, or paste a long one, to load that layout.</p>'
      + '<input type="text" data-share-in><button type="button" class="btn sm" data-share-use>Apply</button></div>'
      + '</div><p class="ov-msg" data-share-msg></p></details>'
      + '<form class="ov-save" data-lay-form><input type="text" maxlength="30" data-lay-name placeholder="Name this layout (e.g. Streaming, Practice)"><button type="submit" class="btn sm">Save current layout</button></form></div>';
    return h;
  }

  // The player's rooms for the room picker: asked once a minute at most (again at once for another
  // player or when a room changes), not on every redraw.
  const myRooms = { token: null, at: 0, rooms: [] };
  window.addEventListener('storage', (e) => { if (e && (e.key === 'room_rev' || e.key === null)) myRooms.at = 0; });
  async function roomsMine() {
    if (!Auth.token) return [];
    if (myRooms.token === Auth.token && myRooms.at && Date.now() - myRooms.at < 60000) return myRooms.rooms;
    let rooms = [];
    try { const r = await Auth.api('/api/rooms/mine'); if (r && Array.isArray(r.rooms)) rooms = r.rooms; } catch (e) { return []; }
    Object.assign(myRooms, { token: Auth.token, at: Date.now(), rooms });
    return rooms;
  }
  let drawSeq = 0;
  renderControls = async function (target) {
    if (!target) return;
    window.__ovBox = target;
    // Redraws overlap while answers come: only the newest one draws.
    const mine = ++drawSeq;
    let cfg = {};
    try { const c = await appInvoke('get_overlay_cfg'); if (isObj(c)) cfg = c; } catch (e) { /* an empty layout */ }
    const game = await gameSize();
    shownScreenW = (window.screen && Number(window.screen.width)) || game.w;
    const rooms = await roomsMine();
    if (mine !== drawSeq) return;
    const activeRoom = storeGet('active_room') || '';
    const all = Opts.hotkeys();
    const adv = advanced();
    lastCfg = cfg;
    const labels = LAYOUT_LABELS;
    const onLabels = labels.filter((l) => isOn(cfg, l));
    const elsewhere = onLabels.filter((l) => cfg[l] && cfg[l].mon != null).length;
    let count = onLabels.length
      ? onLabels.length + (onLabels.length === 1 ? ' overlay' : ' overlays') + ' on' + (elsewhere ? ' · ' + elsewhere + ' on another screen' : '')
      : 'No overlay is on yet: switch some on below.';
    let h = '<div class="ov-pic"><div class="ov-h"><button type="button" class="btn" data-edit>Edit layout</button>'
      + '<small>Drag overlays onto a picture of the game, pick their style, undo anything</small><span class="ov-count">' + esc(count) + '</span></div><div class="ov-scenes">';
    for (const [scene, name] of [['playing', 'While playing'], ['select', 'Song select and menus']]) {
      const here = onLabels.filter((l) => !(cfg[l] && cfg[l].mon != null) && inScene(Opts.get(l), scene));
      h += '<figure class="ov-scene"><div class="ov-stage" data-scene="' + scene + '" style="aspect-ratio: ' + (Math.round(game.w) || 16) + ' / ' + (Math.round(game.h) || 9) + '">'
        + (here.length ? here.map((l) => '<span class="ovp-tag" data-l="' + esc(l) + '" title="Change this overlay">'
          + (glyph(l) ? '<i>' + esc(glyph(l)) + '</i>' : '') + esc(WIDGET_INFO[l].title) + '</span>').join('') : '<span class="ov-none">Nothing here</span>')
        + '</div><figcaption>' + esc(name) + ' <small>' + here.length + '</small></figcaption></figure>';
    }
    h += '</div></div>' + layoutsHtml();
    h += '<div class="ov-h ov-sub"><h3>Hotkeys &amp; overlays</h3><label class="ov-f">Playing in <select data-room><option value="">All my rooms</option>'
      + rooms.filter((r) => r && r.code != null).map((r) => '<option value="' + esc(r.code) + '"' + (String(r.code) === activeRoom ? ' selected' : '') + '>'
        + esc(r.title != null && r.title !== '' ? r.title : r.code) + '</option>').join('') + '</select></label>'
      + '<button type="button" class="btn ghost sm" data-allon title="Every overlay in osu! and on stream (OBS)">All in Game and OBS</button>'
      + '<button type="button" class="btn ghost sm" data-adv>' + (adv ? 'Hide options' : 'All options') + '</button></div>';
    h += '<div class="ov-keys">' + [['all', 'Hide all'], ['next', 'Next map'], ['prev', 'Previous map (playlist)']]
      .map(([n, t]) => '<span class="ov-key">' + esc(t) + ' ' + hotkeyButton(n, all) + '</span>').join('') + '</div>';
    for (const [key, name] of WIDGET_CATS) {
      const members = labels.filter((l) => catOf(l) === key);
      if (!members.length) continue;
      h += '<div class="ov-group" data-cat="' + key + '"><h4>' + esc(name) + '</h4>' + members.map((l) => rowHtml(l, cfg, all, adv)).join('') + '</div>';
    }
    // A visit that finds the box as it was drawn last (the same controls, nothing touched in it
    // since) keeps it: only the tags move to the layout's spots when the frame is drawn.
    const kept = drawn.get(target);
    if (kept && kept.html === h && kept.gen === drawGen && target.firstElementChild === kept.first) {
      wire(target);
      stages = kept.stages;
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => placeTags());
      else placeTags();
      return;
    }
    target.innerHTML = h;
    wire(target);
    stages = Array.from(target.querySelectorAll('.ov-stage'));
    drawn.set(target, { html: h, gen: drawGen, first: target.firstElementChild, stages });
    if (resizeObserver) for (const s of stages) resizeObserver.observe(s);
    placeTags();
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => placeTags());
  };

  // ---------------------------------------------------------------- what the controls do
  function share(target, sel) { return target.querySelector(sel); }
  async function loadLayout(layout, builtIn) {
    if (builtIn) for (const l of LAYOUT_LABELS) storeDel('opts_' + l);
    storeSet('layout_active', layout.name);
    try {
      await applyLayout(layout);
      say('Layout "' + layout.name + '" loaded');
    } catch (e) {
      say('Layout "' + layout.name + '" was loaded here, but the overlays did not take it: ' + errText(e), true);
    }
    redraw();
  }
  const clampTo = (v, lo, hi) => Math.min(Math.max(Math.round(Number(v) || 0), lo), hi);

  function onInput(target, e) {
    const t = e.target;
    const row = t.closest && t.closest('.ov-row');
    const label = row && row.getAttribute('data-l');
    if (!label) return;
    if (liveEdit(label, t)) return;
    const n = t.getAttribute('data-n') || t.getAttribute('data-num');
    if (n) {
      const [lo, hi] = n === 'lines' ? [1, 10] : n === 'fh' ? [120, 700] : [240, Number(t.max) || 3000];
      if (t.value === '') return;
      const v = clampTo(t.value, lo, hi);
      for (const twin of row.querySelectorAll('[data-n="' + n + '"], [data-num="' + n + '"]')) if (twin !== t) twin.value = String(v);
      Opts.set(label, { [n]: v });
      return;
    }
    const o = t.getAttribute('data-o');
    if ((o === 'alpha' || o === 'opacity') && t.type === 'range') Opts.set(label, { [o]: Number(t.value) });
  }

  function onChange(target, e) {
    const t = e.target;
    if (t.hasAttribute('data-room')) {
      const title = t.selectedOptions && t.selectedOptions[0] ? t.selectedOptions[0].textContent : '';
      const f = hook('__setActiveRoom');
      if (f && f(t.value, t.value ? title : '') === false) redraw();
      return;
    }
    const row = t.closest && t.closest('.ov-row');
    const label = row && row.getAttribute('data-l');
    if (!label) return;
    if (t.hasAttribute('data-on')) {
      row.classList.toggle('off', !t.checked);
      quiet(appInvoke('set_widget_enabled', { label, enabled: t.checked }));
      return;
    }
    const scr = t.getAttribute('data-scr');
    if (scr) {
      const cur = screensOf(Opts.get(label)).filter((k) => k !== scr);
      if (t.checked) cur.push(scr);
      Opts.set(label, { screens: SCREEN_KEYS.filter((k) => cur.includes(k)) });
      return;
    }
    if (t.getAttribute('data-k') === 'free') { Opts.set(label, { free: t.checked }); redraw(); return; }
    if (t.getAttribute('data-ck') || t.getAttribute('data-sk')) { liveEdit(label, t); return; }
    if (t.getAttribute('data-n') || t.getAttribute('data-num')) { onInput(target, e); return; }
    const o = t.getAttribute('data-o');
    if (!o) return;
    const value = t.type === 'checkbox' ? t.checked : t.type === 'range' ? Number(t.value) : t.value;
    Opts.set(label, { [o]: value });
    if (o === 'show') redraw();
    if (o === 'obs') streamRender();
  }

  async function onClick(target, e) {
    const t = e.target;
    const hit = (sel) => (t.closest ? t.closest(sel) : null);
    let b;
    if ((b = hit('.ovp-tag')) || (b = hit('.ov-stage'))) {
      const s = studio();
      const tag = hit('.ovp-tag');
      const stage = hit('.ov-stage');
      if (s) s.open(tag ? tag.getAttribute('data-l') : undefined, stage ? stage.getAttribute('data-scene') : undefined);
      else editOnGame();
      return;
    }
    if (hit('[data-edit]')) { const s = studio(); if (s) s.open(); else editOnGame(); return; }
    if (hit('[data-adv]')) { storeSet('ov_adv', advanced() ? '0' : '1'); redraw(); return; }
    if (hit('[data-allon]')) {
      for (const l of LAYOUT_LABELS) Opts.set(l, { game: true, obs: true });
      streamRender();
      redraw();
      return;
    }
    if ((b = hit('[data-hk]'))) { capturing = b.getAttribute('data-hk'); redraw(); return; }
    if ((b = hit('[data-lay-b]'))) { const l = BUILT_IN_LAYOUTS[Number(b.getAttribute('data-lay-b'))]; if (l) loadLayout(l, true); return; }
    if ((b = hit('[data-lay-s]'))) { const l = getProfiles()[Number(b.getAttribute('data-lay-s'))]; if (l) loadLayout(l, false); return; }
    if ((b = hit('[data-lay-x]'))) {
      const list = getProfiles();
      const [gone] = list.splice(Number(b.getAttribute('data-lay-x')), 1);
      putProfiles(list);
      if (gone && gone.name === activeProfile()) storeDel('layout_active');
      redraw();
      return;
    }
    if (hit('[data-share-get]')) {
      const msg = share(target, '[data-share-msg]');
      msg.textContent = 'Making a short code…';
      const r = await shareLayout();
      const out = share(target, '[data-share-out]');
      out.value = r.code;
      try { out.select(); } catch (err) { /* selection is a courtesy */ }
      msg.textContent = r.msg;
      return;
    }
    if (hit('[data-share-copy]')) {
      const out = share(target, '[data-share-out]');
      const msg = share(target, '[data-share-msg]');
      if (!out.value) { msg.textContent = 'Press "Get a code" first.'; return; }
      try { out.select(); } catch (err) { /* selection is a courtesy */ }
      msg.textContent = await copyCode(out.value) ? 'Copied.' : 'Press Ctrl+C to copy the selected code.';
      return;
    }
    if (hit('[data-share-use]')) {
      const msg = share(target, '[data-share-msg]');
      try {
        const answer = await useLayoutCode(share(target, '[data-share-in]').value, (p) => { msg.textContent = p; });
        say(answer);
        redraw();
      } catch (err) { msg.textContent = errText(err); }
      return;
    }
    const row = hit('.ov-row');
    const label = row && row.getAttribute('data-l');
    if (!label) return;
    if (liveClick(label, t)) { redraw(); return; }
    if (hit('[data-fold]')) { if (unfolded.has(label)) unfolded.delete(label); else unfolded.add(label); redraw(); return; }
    if (hit('[data-reset]')) { quiet(appInvoke('reset_widget_position', { label })); return; }
    if (hit('[data-lazer]')) {
      const play = label === 'boardplay';
      Opts.set(label, { look: 'lazer', show: 'custom', screens: [play ? 'playing' : 'select'] });
      storeSet('scale_' + label, '1');
      await appInvoke('set_widget_position', { label, fx: play ? 0.005 : 0, fy: play ? 0.3 : 0.08 }).catch(() => {});
      redraw();
    }
  }

  async function onSubmit(target, e) {
    if (!e.target.hasAttribute('data-lay-form')) return;
    e.preventDefault();
    const input = e.target.querySelector('[data-lay-name]');
    const kept = await saveLayoutAs(input.value);
    if (!kept) { input.focus(); return; }
    say('Layout "' + kept + '" saved');
    redraw();
  }

  // Anything the player does in the box may leave it unlike its drawing (a typed name, a code,
  // a message, an unfolded section): the next draw then draws it whole again.
  function wire(target) {
    if (wired.has(target)) return;
    wired.add(target);
    for (const kind of ['click', 'change', 'input', 'submit', 'toggle']) target.addEventListener(kind, () => { drawn.delete(target); }, true);
    target.addEventListener('click', (e) => { onClick(target, e); });
    target.addEventListener('change', (e) => onChange(target, e));
    target.addEventListener('input', (e) => onInput(target, e));
    target.addEventListener('submit', (e) => { onSubmit(target, e); });
  }

  function editOnGame() {
    editing = true;
    quiet(appInvoke('set_edit_mode', { on: true }));
    appEmit('preview-state', 'menu');
  }

  // ---------------------------------------------------------------- the first-run setup
  let step = 0;
  const STEPS = 3;
  async function drawStep() {
    const card = find('#wiz');
    if (!card) return;
    let body = '';
    if (step === 0) {
      body = '<h2>Welcome to Mireloquin</h2><p>Overlays that live inside osu! — stats, a room leaderboard and a pp-run timer. Press <b data-no-i18n>'
        + esc(U.hubKeyName()) + '</b> in osu! to open this panel.</p>';
    } else if (step === 1) {
      body = '<h2>Sign in</h2><p>Sign in with your osu! account to see your rooms and save runs. The app never sees your password.</p>'
        + (Auth.token ? '<p class="wz-ok">✔ You are signed in.</p>' : '<p><button type="button" class="btn" data-wz-login>Sign in with osu!</button> <span class="muted" data-wz-status></span></p>');
    } else {
      body = '<h2>Place and customise your overlays</h2><p class="muted">Pick what you want, then <b>Edit layout</b> to drag things into place.</p><div class="wz-controls"></div>';
    }
    card.innerHTML = '<div class="wz-card card"><p class="wz-step">Step ' + (step + 1) + ' of ' + STEPS + '</p>' + body
      + '<div class="wz-nav"><button type="button" class="btn ghost" data-wz="back"' + (step === 0 ? ' hidden' : '') + '>Back</button>'
      + '<button type="button" class="btn" data-wz="next">' + (step === STEPS - 1 ? 'Finish' : 'Next') + '</button></div></div>';
    card.hidden = false;
    if (step === STEPS - 1) await renderControls(card.querySelector('.wz-controls'));
  }
  function wireWizard() {
    const card = find('#wiz');
    if (!card || wired.has(card)) return;
    wired.add(card);
    card.addEventListener('click', async (e) => {
      const b = e.target.closest && e.target.closest('[data-wz], [data-wz-login]');
      if (!b) return;
      if (b.hasAttribute('data-wz-login')) {
        b.disabled = true;
        const st = card.querySelector('[data-wz-status]');
        try {
          await Auth.login((t, address) => {
            if (!st) return;
            st.textContent = t;
            if (address) st.insertAdjacentHTML('beforeend', '<br>' + U.signInAddress(address));
          });
        } catch (err) { /* the step is drawn again */ }
        drawStep();
        return;
      }
      if (b.getAttribute('data-wz') === 'back') { step = Math.max(0, step - 1); drawStep(); return; }
      if (step < STEPS - 1) { step += 1; drawStep(); return; }
      storeSet('setup_done', '1');
      if (editing) { editing = false; quiet(appInvoke('set_edit_mode', { on: false })); }
      card.hidden = true;
      card.innerHTML = '';
      const tab = find('#ov-controls');
      if (window.__ovBox && !window.__ovBox.isConnected && tab) window.__ovBox = tab;
    });
  }
  startWizard = function () {
    step = 0;
    wireWizard();
    return drawStep();
  };

  // ---------------------------------------------------------------- start-up
  appListen('osu-focus', (e) => { osuFocused = !!(e && e.payload); registerHotkeys(); });
  appListen('typing-mode', (e) => { typing = !!(e && e.payload); registerHotkeys(); });
  appListen('edit-mode', (e) => { editing = !!(e && e.payload); });
  registerHotkeys();

  // The two pictures behind the tab's stages are fetched while the hub has nothing else to do
  // once it has loaded: the tab's first show then finds them in memory instead of taking in
  // 100 KB of picture in its own frame. They are held as the files (107 KB), not decoded: decoded
  // they would keep 4.5 MiB of pixels in the page for the program's life, though most sessions
  // never open the tab; the engine decodes them when the stages first paint.
  const backdrops = [];
  function warmBackdrops() {
    if (backdrops.length || typeof Image !== 'function') return;
    for (const name of ['backdrop-play-small.jpg', 'backdrop-menu-small.jpg']) {
      const img = new Image();
      img.decoding = 'async';
      img.src = name;
      backdrops.push(img);
    }
  }
  const whenIdle = () => (typeof requestIdleCallback === 'function' ? requestIdleCallback(warmBackdrops, { timeout: 4000 }) : setTimeout(warmBackdrops, 1500));
  if (document.readyState === 'complete') whenIdle();
  else window.addEventListener('load', whenIdle, { once: true });

  const tabButton = document.querySelector('.tab[data-tab="overlays"]');
  if (tabButton) tabButton.addEventListener('click', () => { warmBackdrops(); const b = find('#ov-controls'); if (b) renderControls(b); });
  const again = find('#ov-setup-again');
  if (again) again.addEventListener('click', () => startWizard());

  if (storeGet('setup_done') == null) {
    try {
      const w = window.__APP__ && window.__APP__.window && window.__APP__.window.getCurrentWindow();
      if (w) { quiet(w.show && w.show()); quiet(w.setFocus && w.setFocus()); }
    } catch (e) { /* the window shows when it can */ }
    startWizard();
  }

  (async function firstLaunch() {
    if (storeGet('layout_inited') != null) return;
    storeSet('layout_inited', '1');
    let saved = true;
    try { saved = (await appInvoke('cfg_was_saved')) !== false; } catch (e) { saved = true; }
    if (saved) return;
    // The hub's migrations run before this script and write options of their own.
    if (typeof window.__layoutKeysBefore === 'boolean') {
      if (window.__layoutKeysBefore) return;
    } else {
      try {
        for (let i = 0; i < window.localStorage.length; i++) {
          const k = window.localStorage.key(i);
          if (k && (k.startsWith('opts_') || k.startsWith('scale_'))) return;
        }
      } catch (e) { return; }
    }
    storeSet('layout_active', 'Default');
    quiet(applyLayout(DEFAULT_LAYOUT));
  })();

  // The player's copy: the page's clipboard, else the program's, else nothing (the caller hints).
  async function copyCode(text) {
    try {
      if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') { await navigator.clipboard.writeText(text); return true; }
    } catch (e) { /* the program's clipboard below */ }
    try { await appInvoke('copy_text', { text }); return true; } catch (e) { return false; }
  }
  window.__copyLayoutCode = copyCode;
})();
