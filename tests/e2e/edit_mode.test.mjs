// Editing the layout over the game, in the real program under Xvfb with openbox and the fake
// game. As osu!stable (`osu!.exe`) the backdrop covers the game's monitor, the editor bar sits
// centred 12 px below the game's top, the guides cover the game click-through and the hub is put
// away; `live` dragged near the middle lands in it with the "Center" guide and is kept in
// overlay.json; "Playing" switches the preview; "Revert changes" puts the layout back; "Done"
// takes the three windows down and a click beside `live` reaches the game again. As osu!lazer
// (`osulazer/osu!.exe`) there is no backdrop, a click on `live` stays off the game, and after
// "Done" the hub is back as a window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Session, IDENTIFIER, run, windows, waitFor, sleep } from './harness.mjs';
import { useSession, tool, fakeProgram, focusOn, clientRect, outerRect, stackingTopFirst, topLevel } from './game.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const LIVE = { enabled: true, fx: 0.25, fy: 0.3, mon: null, ax: 0.5, ay: 0.5 };
const OFF = ['run', 'notice', 'board', 'boardplay', 'session', 'playlist', 'keys', 'chat', 'stream', 'party'];

let s, app, cfgFile;
const invoke = (cmd, args = {}) => run(app, 'hub', `return await window.__APP__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
const win = async (label) => (await windows(app)).find((w) => w.label === label);
// Where a window rests: going into the window manager's hands for editing, an overlay is mapped
// again, placed first by the manager and then by the program, so its spot is read once three reads
// 200 ms apart agree (5 s at most).
async function resting(label) {
  let last = await clientRect((await win(label)).xid), same = 0;
  for (let i = 0; i < 25 && same < 2; i++) {
    await sleep(200);
    const now = await clientRect((await win(label)).xid);
    same = now.x === last.x && now.y === last.y && now.w === last.w && now.h === last.h ? same + 1 : 0;
    last = now;
  }
  return last;
}
// The pixel at a window's middle.
const middle = (r) => [r.x + Math.round(r.w / 2), r.y + Math.round(r.h / 2)];
const mapped = async (label) => !!(await win(label))?.mapped;
// A press on a control of a page, once that page has it.
async function click(label, id) {
  await waitFor(() => run(app, label, `return !!document.getElementById(${JSON.stringify(id)})`), { what: `${id} in ${label}`, timeout: 20000 });
  await run(app, label, `document.getElementById(${JSON.stringify(id)}).click(); return 1`);
}

function writeLayout() {
  const cfg = { live: LIVE };
  for (const label of OFF) cfg[label] = { enabled: false, fx: 0, fy: 0, mon: null, ax: 0, ay: 0 };
  mkdirSync(dirname(cfgFile), { recursive: true });
  writeFileSync(cfgFile, JSON.stringify(cfg));
}

async function start(gameName, folder) {
  const game = await fakeProgram(gameName, [100, 80, 1600, 900], folder);
  await focusOn(game);
  app = await s.launch(BIN);
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.__APP__'), { what: 'hub page' });
  await waitFor(() => mapped('live'), { what: 'live shown over the game', timeout: 60000 });
  return game;
}

async function stop(game) {
  if (app && app.exitCode === null) {
    run(app, 'hub', 'window.__APP__.core.invoke("quit_app"); return 1').catch(() => {});
    const t = setTimeout(() => app.kill('SIGKILL'), 10000);
    await app.exited;
    clearTimeout(t);
  }
  game.kill();
  await game.exited;
}
// Each test runs one program over one game and ends both, passed or not.
async function withGame(name, folder, body) {
  writeLayout();
  const game = await start(name, folder);
  try { await body(game); } finally { await stop(game); }
}

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  s = new Session();
  await s.start();
  useSession(s);
  cfgFile = join(s.env.APPDATA, IDENTIFIER, 'overlay.json');
});
after(async () => { await s?.stop(); });

test('osu!stable: backdrop, bar, guides, a drag that snaps to the middle, preview, revert and done', () => withGame('osu!.exe', null, async (game) => {
  await invoke('set_edit_mode', { on: true });
  await waitFor(async () => (await mapped('editbar')) && (await mapped('guides')) && (await mapped('backdrop')),
    { what: 'editor bar, guides and backdrop', timeout: 30000 });
  await waitFor(async () => !(await mapped('hub')), { what: 'the hub put away' });

  const area = await outerRect(game.xid);
  const backdrop = await clientRect((await win('backdrop')).xid);
  // Its last row lies past the monitor, so window managers do not rank it as a fullscreen window.
  assert.deepEqual(backdrop, { x: 0, y: 0, w: 1920, h: 1081 }, 'the backdrop covers the game monitor');
  const bar = await clientRect((await win('editbar')).xid);
  assert.ok(Math.abs(bar.x + bar.w / 2 - (area.x + area.w / 2)) <= 1, `bar centred: ${JSON.stringify({ bar, area })}`);
  assert.equal(bar.y, area.y + 12);
  const guides = await clientRect((await win('guides')).xid);
  assert.deepEqual(guides, area, 'the guides cover the game');

  // Drag live by its middle to a little off the middle of the screen: it lands centred there.
  const to = [960 + 5, 540 - 4];
  // The guides the dragged overlay sends, as the guides page gets them.
  await run(app, 'hub', `window.__guides = []; await window.__APP__.event.listen('snap-guide', (e) => window.__guides.push(e.payload)); return 1`);
  await run(app, 'live', 'window.__downs = []; addEventListener("mousedown", (e) => window.__downs.push([e.screenX, e.screenY, e.target.className]), true); return 1');
  // The page ends a drag when the window's moves pause for 380 ms, and snaps it then: on a busy
  // machine the window manager's moves can stall that long mid-drag, which ends it early (the
  // rest of the move is then the program's, not snapped). Such a drag is made again from where
  // the window was left.
  const centred = (r) => Math.abs(r.x + r.w / 2 - 960) <= 1 && Math.abs(r.y + r.h / 2 - 540) <= 1;
  let snapped = false;
  const released = [];
  for (let attempt = 0; attempt < 3 && !snapped; attempt++) {
    const at = await resting('live');
    const start = middle(at);
    await tool('xdotool', 'mousemove', String(start[0]), String(start[1]));
    await sleep(300);
    await tool('xdotool', 'mousedown', '1');
    // The page hands the move to the window manager on the press, and the move starts from where
    // the pointer is by then: a first nudge of one pixel, then time for that to happen.
    await tool('xdotool', 'mousemove', String(start[0] + 1), String(start[1]));
    await sleep(800);
    for (let i = 1; i <= 10; i++) {
      await tool('xdotool', 'mousemove', String(Math.round(start[0] + (to[0] - start[0]) * i / 10)), String(Math.round(start[1] + (to[1] - start[1]) * i / 10)));
      await sleep(40);
    }
    // The window manager follows the pointer's moves in its own time: the release waits for it.
    await sleep(300);
    await tool('xdotool', 'mousemove', String(to[0]), String(to[1]));
    await sleep(300);
    await tool('xdotool', 'mouseup', '1');
    released.push(await clientRect((await win('live')).xid));
    snapped = await waitFor(async () => centred(await clientRect((await win('live')).xid)),
      { what: 'live snapped to the middle', timeout: 10000 }).then(() => true, () => false);
  }
  if (!snapped) {
    // What the press met: the shown windows that hold live's middle, topmost first, by the
    // program's labels (and the game's).
    const at = await clientRect((await win('live')).xid);
    let seen;
    try {
      const [mx, my] = middle(at);
      const shown = [{ label: 'the game', xid: game.xid }, ...(await windows(app)).filter((w) => w.mapped && w.xid)];
      const byFrame = new Map();
      for (const w of shown) byFrame.set(await topLevel(w.xid), w);
      const there = [];
      for (const id of await stackingTopFirst()) {
        const w = byFrame.get(id);
        if (!w) continue;
        const r = await clientRect(w.xid);
        if (mx >= r.x && mx < r.x + r.w && my >= r.y && my < r.y + r.h) there.push(`${w.label} ${JSON.stringify(r)}`);
      }
      seen = `at live's middle, topmost first: ${there.join('; ') || 'nothing'}`;
    } catch (e) { seen = `(the windows could not be read: ${e.message})`; }
    throw new Error(`live not snapped to the middle: live at ${JSON.stringify(at)} (at each release ${JSON.stringify(released)}), area ${JSON.stringify(area)}, `
      + `downs ${JSON.stringify(await run(app, 'live', 'return window.__downs'))}, body ${await run(app, 'live', 'return document.body.className')}, game ${game.output.slice(-300)}, ${seen}`);
  }
  const told = await run(app, 'hub', 'return window.__guides');
  const centre = told.filter(Boolean).flatMap((g) => [...(g.v || []), ...(g.h || [])]).filter((l) => l.k === 'c');
  assert.ok(centre.length > 0, 'the guides were told of the middle ("Center"): ' + JSON.stringify(told));
  assert.equal(await run(app, 'guides', 'return typeof window.__drawGuides'), 'function');
  await waitFor(() => {
    const kept = JSON.parse(readFileSync(cfgFile, 'utf8')).live;
    return kept.fx !== LIVE.fx && Math.abs(kept.fx - 0.5) < 0.05;
  }, { what: 'overlay.json holds the new spot', timeout: 10000 });

  await click('editbar', 'p-play');
  await waitFor(() => run(app, 'editbar', 'return document.getElementById("p-play").classList.contains("on")'), { what: 'the play preview' });
  await waitFor(() => run(app, 'backdrop', 'return !document.getElementById("s-play").hidden && document.getElementById("s-menu").hidden'),
    { what: 'the backdrop showing the play scene' });

  // Revert asks once, then puts back what was there when the editor opened.
  await click('editbar', 'a-revert');
  await click('editbar', 'a-revert');
  await waitFor(() => JSON.parse(readFileSync(cfgFile, 'utf8')).live.fx === LIVE.fx, { what: 'the layout reverted', timeout: 10000 });

  await click('editbar', 'done');
  await waitFor(async () => !(await mapped('editbar')) && !(await mapped('guides')) && !(await mapped('backdrop')),
    { what: 'the editor windows taken down', timeout: 15000 });
  await focusOn(game);
  // Beside live, over the game: the click reaches the game.
  const now = await clientRect((await win('live')).xid);
  const beside = [Math.max(area.x + 20, now.x - 30), now.y + Math.round(now.h / 2)];
  await tool('xdotool', 'mousemove', String(beside[0]), String(beside[1]));
  await sleep(400);
  await tool('xdotool', 'click', '1');
  await waitFor(() => game.output.includes(`click ${beside[0]} ${beside[1]}`), { what: 'the game got the click beside live' });
}));

test('osu!lazer: no backdrop, live takes the click while editing, and the hub comes back as a window', () => withGame('osu!.exe', 'osulazer', async (game) => {
  await invoke('open_app_window').catch(() => {});
  await waitFor(() => mapped('hub'), { what: 'the hub as a window' });
  await invoke('set_edit_mode', { on: true });
  await waitFor(async () => (await mapped('editbar')) && (await mapped('guides')), { what: 'editor bar and guides', timeout: 30000 });
  await sleep(500);
  assert.equal(await mapped('backdrop'), false, 'no backdrop over osu!lazer');
  const live = await resting('live');
  const mid = middle(live);
  await tool('xdotool', 'mousemove', String(mid[0]), String(mid[1]));
  await sleep(400);
  await tool('xdotool', 'click', '1');
  await sleep(600);
  assert.ok(!game.output.includes(`click ${mid[0]} ${mid[1]}`), 'the click on live stayed off the game');
  await click('editbar', 'done');
  await waitFor(async () => !(await mapped('editbar')) && (await mapped('hub')), { what: 'the hub back as a window', timeout: 15000 });
  assert.equal(await run(app, 'hub', 'return document.body.classList.contains("win")'), true);
}));
