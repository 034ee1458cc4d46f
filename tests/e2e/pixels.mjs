// The screen as the player sees it over the fake game: the root window read back with xwd, the
// game painted one known colour, and where each shown overlay draws (its widget's box with the
// widget's own shadow, or each layout element's in the elements window). One compositor case per
// test file (none, xcompmgr started before the program, xcompmgr started after it), since each
// needs its own X server; the table of overlays is the same in all three.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Session, IDENTIFIER, run, windows, waitFor, sleep } from './harness.mjs';
import { useSession, tool, fakeProgram, focusOn, clientRect } from './game.mjs';
import { playingFrame } from '../fixtures/tosu/frames.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const GAME = { x: 100, y: 80, w: 1200, h: 800 };
const GAME_RGB = [0x2e, 0x7d, 0x32];
// Anti-aliased edges of the drawing may mix with the game over a pixel; nothing else may differ.
const EDGE_PX = 1;
const TOLERANCE = 3;
const NOTICE_TEXT = 'Your desktop runs without a compositor: overlays are cut to their shapes, not see-through.';
const MAP = 2116202;

const off = { enabled: false, fx: 0, fy: 0, mon: null, ax: 0, ay: 0 };
const LAYOUT = {
  live: { enabled: true, fx: 0.02, fy: 0.03, mon: null, ax: 0, ay: 0 },
  boardplay: { enabled: true, fx: 0.35, fy: 0.03, mon: null, ax: 0, ay: 0 },
  notice: { enabled: true, fx: 1, fy: 1, mon: null, ax: 1, ay: 1 },
  pp: { enabled: true, fx: 0.75, fy: 0.1, mon: null, ax: 0, ay: 0 },
  acc: { enabled: true, fx: 0.75, fy: 0.45, mon: null, ax: 0, ay: 0 },
};
for (const label of ['board', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'party', 'ppfc', 'combo', 'score',
  'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress', 'mods', 'mapinfo', 'mappp', 'stars', 'title', 'mapstats'])
  LAYOUT[label] = off;

// ---- the screen ---------------------------------------------------------------------------------

// xwd's dump of the root window: a big-endian header of 25 numbers, the window's name, the colour
// map, then the rows of pixels in the header's byte order.
export function readXwd(buf) {
  const h = (i) => buf.readUInt32BE(i * 4);
  const [headerSize, , , , width, height, , byteOrder, , , , bpp, bytesPerLine, , rMask, gMask, bMask, , , ncolors] =
    Array.from({ length: 25 }, (_, i) => h(i));
  // Xvfb may say 24 bits a pixel and still lay each pixel out in four bytes: the row length tells.
  assert.ok(bpp === 24 || bpp === 32, `a 24-bit screen: ${bpp} bits a pixel`);
  const step = Math.floor(bytesPerLine / width) >= 4 ? 4 : 3;
  const data = headerSize + ncolors * 12;
  const shift = (m) => 31 - Math.clz32(m & -m);
  const at = (x, y) => {
    const o = data + y * bytesPerLine + x * step;
    let p = 0;
    for (let i = 0; i < step; i++) p += buf[o + (byteOrder === 0 ? i : step - 1 - i)] * 2 ** (8 * i);
    return [(p & rMask) >>> shift(rMask), (p & gMask) >>> shift(gMask), (p & bMask) >>> shift(bMask)];
  };
  return { width, height, at };
}

// The screen's own memory, as Xvfb keeps it: XGetImage of the root (xwd) leaves undefined what
// 32-bit windows cover when no compositor draws them.
async function screenshot(s) {
  return readXwd(readFileSync(s.framebuffer));
}

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= TOLERANCE);
const inBox = (x, y, b) => x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
const grow = (b, l, t, r, bt) => ({ x: b.x - l, y: b.y - t, w: b.w + l + r, h: b.h + t + bt });

// Where a page's widget draws, in its window: its box and the reach of its shadow, or nothing
// while it is faded out. Frames of the elements window answer for each element.
const WIDGET_BOXES = `
  const reach = (el) => {
    const out = { l: 0, t: 0, r: 0, b: 0 };
    const sh = getComputedStyle(el).boxShadow;
    if (!sh || sh === 'none') return out;
    for (const one of sh.split(/,(?![^(]*\\))/)) {
      if (/inset/.test(one)) continue;
      const n = (one.replace(/rgba?\\([^)]*\\)/, '').match(/-?[\\d.]+px/g) || []).map(parseFloat);
      const [x = 0, y = 0, blur = 0, spread = 0] = n;
      out.l = Math.max(out.l, blur + spread - x); out.r = Math.max(out.r, blur + spread + x);
      out.t = Math.max(out.t, blur + spread - y); out.b = Math.max(out.b, blur + spread + y);
    }
    return out;
  };
  const boxOf = (doc, dx, dy) => {
    const w = doc.querySelector('.widget');
    if (!w || doc.body.classList.contains('ov-away') || Number(getComputedStyle(w).opacity) === 0) return null;
    const r = w.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return null;
    return { x: r.left + dx, y: r.top + dy, w: r.width, h: r.height, reach: reach(w) };
  };
  if (!document.getElementById('els')) { const b = boxOf(document, 0, 0); return b ? [b] : []; }
  const out = [];
  for (const item of document.querySelectorAll('#els .el-item')) {
    const f = item.querySelector('iframe');
    const c = item.getBoundingClientRect();
    const b = f && f.contentDocument && boxOf(f.contentDocument, c.left, c.top);
    if (b) out.push(Object.assign(b, { label: item.getAttribute('data-label') }));
  }
  return out;`;

// ---- one compositor case ------------------------------------------------------------------------

// The harness runs WebKit without its own compositing, where a view lays each update of its page
// over its last frame and so keeps what a see-through page cleared: the program then cuts the
// overlays to what they draw with a compositor too, and these cases show that nothing of an
// earlier frame reaches the screen.
// `open` names the checks of this case that still fail, with why; they run and report as to do.
export function pixelTable(compositor, open = {}) {
  let s, app, game;
  const invoke = (cmd, args = {}) => run(app, 'hub', `return await window.__APP__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
  const env = () => invoke('overlay_env');
  const reasonOf = async (label) => ((await env()).diag?.widgets || []).find((w) => w.label === label)?.reason;

  // Frames and pushes from the hub, as its tosu broker and live state would send them.
  async function feed(others) {
    const raw = playingFrame(120, { menu: { bm: { id: MAP } } });
    const players = [{ id: 1, name: 'Me', me: true }].concat(Array.from({ length: others }, (_, i) => ({
      id: 100 + i, name: 'Player ' + (i + 1), best: 900000 - i * 40000, best_acc: 97.5 - i })));
    await run(app, 'hub', `const f = Tosu.slim(${JSON.stringify(raw)});
      for (const l of ['live', 'boardplay', 'elements']) await window.__APP__.event.emitTo(l, 'tosu-frame', f).catch(() => {});
      await window.__APP__.event.emitTo('boardplay', 'lobby-state', ${JSON.stringify({ map_id: MAP, scoring: 'score', players })});
      return 1`);
  }

  // Every overlay window the status list gives as shown, with where each draws on the screen.
  async function drawings() {
    const shown = ((await env()).diag?.widgets || []).filter((w) => w.shown).map((w) => w.label);
    const list = [];
    for (const w of (await windows(app)).filter((x) => x.mapped && shown.includes(x.label))) {
      const at = await clientRect(w.xid);
      for (const b of await run(app, w.label, WIDGET_BOXES))
        list.push({ label: b.label || w.label, window: at, box: { x: Math.floor(at.x + b.x), y: Math.floor(at.y + b.y), w: Math.ceil(b.w), h: Math.ceil(b.h) }, reach: b.reach });
    }
    return list;
  }

  // The screen over the game: outside every drawing exactly the game's colour; inside each, the
  // overlay's own pixels.
  async function check(labels) {
    const shot = await screenshot(s);
    const draw = await drawings();
    const faults = [];
    for (const label of labels)
      if (!draw.some((d) => d.label === label)) faults.push(`${label} draws nothing`);
    const areas = draw.map((d) => grow(d.box, d.reach.l + EDGE_PX, d.reach.t + EDGE_PX, d.reach.r + EDGE_PX, d.reach.b + EDGE_PX));
    const game = await clientRect(gameXid);
    let wrong = 0, first = null;
    for (let y = game.y; y < game.y + game.h; y++)
      for (let x = game.x; x < game.x + game.w; x++) {
        if (areas.some((a) => inBox(x, y, a))) continue;
        const px = shot.at(x, y);
        if (!near(px, GAME_RGB)) { wrong++; if (!first) first = { x, y, px }; }
      }
    if (wrong) faults.push(`${wrong} pixels outside the overlays' drawing are not the game's, first ${JSON.stringify(first)}`);
    for (const d of draw.filter((x) => labels.includes(x.label))) {
      let own = 0;
      for (let y = d.box.y; y < d.box.y + d.box.h; y++)
        for (let x = d.box.x; x < d.box.x + d.box.w; x++) if (!near(shot.at(x, y), GAME_RGB)) own++;
      if (own < d.box.w * d.box.h * 0.05) faults.push(`${d.label} shows ${own} of its own pixels in ${JSON.stringify(d.box)}`);
    }
    return { ok: faults.length === 0, faults, draw };
  }
  let gameXid = 0;

  async function screenShows(labels, what) {
    let last;
    await waitFor(async () => (last = await check(labels)).ok, { what, timeout: 60000, interval: 500 })
      .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(last)}`); });
    return last;
  }

  const rows = () => run(app, 'boardplay', 'return document.querySelectorAll("#b-play .lz").length');

  before(async () => {
    assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
    s = new Session();
    await s.start({ compositor: compositor === 'before', framebuffer: true });
    useSession(s);
    game = await fakeProgram('osu!.exe', [GAME.x, GAME.y, GAME.w, GAME.h]);
    gameXid = game.xid;
    game.send('paint ' + GAME_RGB.map((v) => v.toString(16).padStart(2, '0')).join(''));
    // The screen's memory holds the pointer's picture too: it rests in a corner away from the game.
    await tool('xdotool', 'mousemove', '1915', '1075');
    await focusOn(game);
    const cfgFile = join(s.env.APPDATA, IDENTIFIER, 'overlay.json');
    mkdirSync(dirname(cfgFile), { recursive: true });
    writeFileSync(cfgFile, JSON.stringify(LAYOUT));
    app = await s.launch(BIN);
    await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof Tosu === "object"'), { what: 'hub page', timeout: 30000 });
    // Shown on every screen, with room for ten rows, whatever tosu's state says.
    await run(app, 'hub', `for (const l of ['live', 'boardplay', 'pp', 'acc']) storeSet('opts_' + l, JSON.stringify(Object.assign(Opts.get(l), { show: 'always' })));
      storeSet('opts_boardplay', JSON.stringify(Object.assign(Opts.get('boardplay'), { show: 'always', rows: 10 })));
      return 1`);
    await focusOn(game);
    await waitFor(async () => (await reasonOf('live')) === 'shown' && (await reasonOf('boardplay')) === 'shown'
      && (await reasonOf('elements')) === 'shown', { what: 'the overlays shown', timeout: 60000 })
      .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify((await env()).diag)}`); });
    if (compositor === 'after') {
      s.spawn('xcompmgr', []);
      await waitFor(async () => (await env()).diag?.desktop === null, { what: 'the program sees the compositor', timeout: 30000 });
    }
  });
  after(async () => { await s?.stop(); });

  test(compositor === 'before' ? 'with a compositor no notice about it and no status line' : 'without a compositor the player is told once, on a card and in the status list', async () => {
    const cards = () => run(app, 'notice', `return [...document.querySelectorAll('.nt-card')].filter((c) => c.textContent.includes(${JSON.stringify(NOTICE_TEXT)})).length`);
    if (compositor === 'before') {
      await sleep(3000);  // a few passes of the overlay loop
      assert.equal(await cards(), 0);
      assert.equal((await env()).diag.desktop, null);
      return;
    }
    if (compositor === 'none') {
      await waitFor(async () => (await cards()) === 1, { what: 'the card', timeout: 30000 });
      assert.equal((await env()).diag.desktop, NOTICE_TEXT);
      await run(app, 'notice', 'for (const c of document.querySelectorAll(".nt-card")) c.querySelector(".nt-x").click(); return 1');
      await sleep(3000);
      assert.equal(await cards(), 0, 'told once');
      assert.equal((await env()).diag.desktop, NOTICE_TEXT);
    } else {
      // Started without one: told at the start; the compositor came, so the status line is gone.
      assert.equal((await env()).diag.desktop, null);
    }
  });

  test(`${compositor === 'none' ? 'without a compositor' : `xcompmgr started ${compositor} the program`}: live stats, the in-game board and two elements over the game`, { todo: open.table }, async () => {
    await waitFor(async () => { await feed(9); return (await rows()) === 10; }, { what: 'ten rows on the board', timeout: 30000, interval: 500 });
    await waitFor(() => run(app, 'elements', `const fs = [...document.querySelectorAll('#els iframe')];
      return fs.length === 2 && fs.every((f) => f.contentDocument && f.contentDocument.querySelector('.widget') && !f.contentDocument.body.classList.contains('ov-away'))`),
    { what: 'two elements drawn', timeout: 30000 });
    await screenShows(['live', 'boardplay', 'pp', 'acc'], 'the game seen around every overlay');
  });

  test('the board drawn with ten rows, then with three: the screen shows three', { todo: open.ghosts }, async () => {
    await waitFor(async () => { await feed(9); return (await rows()) === 10; }, { what: 'ten rows', timeout: 30000, interval: 500 });
    const tall = (await drawings()).find((d) => d.label === 'boardplay').box;
    await screenShows(['boardplay'], 'ten rows on the screen');
    await waitFor(async () => { await feed(2); return (await rows()) === 3; }, { what: 'three rows', timeout: 30000, interval: 500 });
    const last = await screenShows(['boardplay'], 'only three rows on the screen');
    const short = last.draw.find((d) => d.label === 'boardplay').box;
    assert.ok(short.h < tall.h * 0.6, `the board shrank: ${JSON.stringify({ tall, short })}`);
  });

}
