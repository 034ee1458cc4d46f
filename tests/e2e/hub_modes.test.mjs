// The real program under Xvfb with openbox: the hub's two modes. With no game the tray's
// "In-game panel" turns the window into the panel over the monitor and, again, brings the window
// back where it was; over osu!lazer the hub key turns the window-mode hub into the panel on the
// game's rectangle (on top of the overlays, without a taskbar button) and the key again, or Esc,
// gives the game the keyboard back; over osu!stable a game that takes the focus back from the
// panel is minimised and the panel comes back over the monitor.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Session, IDENTIFIER, run, windows, waitFor, sleep } from './harness.mjs';
import { useSession, tool, fakeProgram, focusOn, outerRect, stackingTopFirst, topLevel } from './game.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const GAME_AT = [160, 120, 900, 640];
// A window-mode placement of the player's own, away from both the screen's and the game's.
const PLACED = { x: 200, y: 90, w: 1100, h: 760 };

let s, app, trayName, screen;

const invoke = (cmd, args = {}) => run(app, 'hub', `return await window.__APP__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
const win = async (label) => (await windows(app)).find((w) => w.label === label);
const hubMode = () => invoke('hub_mode');
const netState = async (xid) => (await tool('xprop', '-id', String(xid), '_NET_WM_STATE')).match(/_NET_WM_STATE_[A-Z_]+/g) || [];
const activeWindow = async () => Number((/window id # (0x[0-9a-f]+)/.exec(await tool('xprop', '-root', '_NET_ACTIVE_WINDOW')) || [])[1]);
const viewable = async (xid) => /Map State: IsViewable/.test(await tool('xwininfo', '-id', String(xid)));
const same = (a, b) => a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

async function tray(label) {
  const layout = await s.gdbus(['--dest', trayName, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
  const item = [...layout.matchAll(/\((\d+), \{'label': <'([^']*)'>/g)].find((m) => m[2] === label);
  assert.ok(item, `tray item "${label}" in ${layout}`);
  await s.gdbus(['--dest', trayName, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event', '--',
    item[1], 'clicked', '<0>', '0']);
}

// What the player sees of the hub, for the failure texts.
async function hubSeen() {
  const hub = await win('hub');
  return JSON.stringify({ hub, mode: await hubMode(), state: await netState(hub.xid), rect: await outerRect(hub.xid),
    active: await activeWindow(), viewable: await viewable(hub.xid) });
}

// The panel: the page in its panel look, the window over `area`, on top, without a taskbar
// button, and in front.
async function panelOver(area) {
  await waitFor(async () => {
    const hub = await win('hub');
    if (!hub?.visible || !(await viewable(hub.xid))) return false;
    const state = await netState(hub.xid);
    return (await hubMode()) === 'overlay' && same(await outerRect(hub.xid), area) &&
      state.includes('_NET_WM_STATE_SKIP_TASKBAR') && state.includes('_NET_WM_STATE_ABOVE') &&
      (await activeWindow()) === hub.xid &&
      (await run(app, 'hub', 'return !document.body.classList.contains("win")'));
  }, { what: `the panel over ${JSON.stringify(area)}`, timeout: 15000 }).catch(async (e) => { throw new Error(`${e.message}: ${await hubSeen()}`); });
}

// Closed over the game: the game has the keyboard, the hub is a window again that waits
// minimised in the taskbar (the player keeps it there unless told otherwise), not on screen.
async function closedOverGame(game) {
  await waitFor(async () => {
    const hub = await win('hub');
    const state = await netState(hub.xid);
    return (await activeWindow()) === game.xid && !(await viewable(hub.xid)) && (await hubMode()) === 'window' &&
      state.includes('_NET_WM_STATE_HIDDEN') && !state.includes('_NET_WM_STATE_SKIP_TASKBAR');
  }, { what: 'the hub closed with the game active', timeout: 15000 }).catch(async (e) => { throw new Error(`${e.message}: ${await hubSeen()}`); });
}

// The hub key is the system's only while something over the game wants it.
// Held for 1.2 s in a row: just after another game or the panel, the key can still be held for
// them and let go once the program's watch (which looks at the processes once a second) finds the
// new game, and held again a pass later. A press in between reaches the game.
async function hubKeyHeld() {
  let since = null;
  await waitFor(async () => {
    const held = await run(app, 'hub', "return await window.__APP__.globalShortcut.isRegistered('Shift+KeyO')");
    if (!held) since = null;
    else since ??= Date.now();
    return since !== null && Date.now() - since >= 1200;
  }, { what: 'the hub key held over the focused game' });
}
// Presses of the hub key closer than 300 ms count once.
let lastKey = 0;
async function hubKey() {
  await sleep(Math.max(0, lastKey + 400 - Date.now()));
  await tool('xdotool', 'key', 'shift+o');
  lastKey = Date.now();
}

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  s = new Session();
  await s.start();
  useSession(s);
  const root = await tool('xwininfo', '-root');
  screen = { x: 0, y: 0, w: Number(/Width: (\d+)/.exec(root)[1]), h: Number(/Height: (\d+)/.exec(root)[1]) };
  // One overlay over the game, for the panel to lie above.
  const cfg = { live: { enabled: true, fx: 0.5, fy: 0.5, mon: null, ax: 0.5, ay: 0.5 } };
  for (const label of ['board', 'boardplay', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'party', 'notice'])
    cfg[label] = { enabled: false, fx: 0, fy: 0, mon: null, ax: 0, ay: 0 };
  const cfgFile = join(s.env.APPDATA, IDENTIFIER, 'overlay.json');
  mkdirSync(dirname(cfgFile), { recursive: true });
  writeFileSync(cfgFile, JSON.stringify(cfg));
  app = await s.launch(BIN);
  trayName = await waitFor(() => (/registered (\S+)/.exec(s.tray.output) || [])[1], { what: 'tray item' });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.__APP__'), { what: 'hub page' });
  await waitFor(async () => (await win('hub'))?.visible && (await hubMode()) === 'window', { what: 'the hub as a window at start without osu!' });
});
after(async () => { await s?.stop(); });

test('with no game the tray\'s "In-game panel" opens the panel over the monitor, and again brings the window back', async () => {
  // The first opening is maximised; the player's own placement is the one to come back to.
  const hub = await win('hub');
  let asked = 0;
  await waitFor(async () => {
    if (asked++ % 20 === 0) {
      await run(app, 'hub', `const w = window.__APP__.window.getCurrentWindow(), dpi = window.__APP__.dpi;
        if (await w.isMaximized()) await w.toggleMaximize();
        await w.setSize(new dpi.PhysicalSize(${PLACED.w}, ${PLACED.h}));
        await w.setPosition(new dpi.PhysicalPosition(${PLACED.x}, ${PLACED.y}));
        return 1`);
    }
    return same(await outerRect(hub.xid), PLACED) && !(await netState(hub.xid)).some((a) => a.startsWith('_NET_WM_STATE_MAXIMIZED'));
  }, { what: 'the hub at the player\'s placement' }).catch(async (e) => { throw new Error(`${e.message}: ${await hubSeen()}`); });
  await tray('In-game panel');
  await panelOver(screen);
  await tray('In-game panel');
  await waitFor(async () => {
    const state = await netState(hub.xid);
    return (await hubMode()) === 'window' && (await viewable(hub.xid)) && same(await outerRect(hub.xid), PLACED) &&
      !state.includes('_NET_WM_STATE_SKIP_TASKBAR') && !state.includes('_NET_WM_STATE_ABOVE') &&
      (await run(app, 'hub', 'return document.body.classList.contains("win")'));
  }, { what: 'the window back where it was', timeout: 15000 }).catch(async (e) => { throw new Error(`${e.message}: ${await hubSeen()}`); });
});

test('over osu!lazer the hub key turns the window into the panel on the game, above the overlays; the key or Esc closes it', async () => {
  const game = await fakeProgram('osu!.exe', GAME_AT, 'osulazer');
  await focusOn(game);
  const hub = await win('hub');
  assert.equal(await hubMode(), 'window');
  await waitFor(async () => (await invoke('overlay_env')).diag?.widgets?.find((w) => w.label === 'live')?.shown,
    { what: 'live shown over the game', timeout: 30000 });
  await hubKeyHeld();
  await hubKey();
  const area = await outerRect(game.xid);
  await panelOver(area);
  // The overlays stay up under the panel: the panel lies over them and over the game.
  let order;
  await waitFor(async () => {
    order = await stackingTopFirst();
    const at = async (xid) => order.indexOf(await topLevel(xid));
    const shown = await win('live');
    const panel = await at(hub.xid), live = await at(shown.xid), under = await at(game.xid);
    return shown.mapped && panel >= 0 && live > panel && under > panel;
  }, { what: 'the panel above live and the game' }).catch((e) => { throw new Error(`${e.message}: ${order}`); });

  await hubKey();
  await closedOverGame(game);

  await hubKeyHeld();
  await hubKey();
  await panelOver(await outerRect(game.xid));
  await tool('xdotool', 'key', 'Escape');
  await closedOverGame(game);
  game.send('quit');
  await game.exited;
});

test('over osu!stable a game that takes the focus back is minimised and the panel shows over the monitor', async () => {
  const game = await fakeProgram('osu!.exe', GAME_AT);
  await focusOn(game);
  // osu!stable grabs the foreground back from the freshly shown panel, well within the half
  // second the program gives it before it looks: the fake game does so itself, at once.
  game.send('grab-once');
  await waitFor(() => game.output.includes('did grab-once'), { what: 'the game set to take the focus back' });
  await hubKeyHeld();
  await hubKey();
  const hub = await win('hub');
  await waitFor(() => game.output.includes('grabbed back'), { what: 'the game taking the focus back from the panel' })
    .catch(async (e) => { throw new Error(`${e.message}: ${game.output} ${await hubSeen()}`); });
  await waitFor(async () => (await netState(game.xid)).includes('_NET_WM_STATE_HIDDEN'), { what: 'the game minimised', timeout: 10000 })
    .catch(async (e) => { throw new Error(`${e.message}: ${game.output} ${await hubSeen()}`); });
  await panelOver(screen);
  await tool('xdotool', 'key', 'Escape');
  await waitFor(async () => !(await viewable(hub.xid)) && (await hubMode()) === 'window', { what: 'the panel closed' })
    .catch(async (e) => { throw new Error(`${e.message}: ${await hubSeen()}`); });
});
