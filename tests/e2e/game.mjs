// What the end-to-end tests over the fake game share: the fake game started under a name of
// one's choice, focus given to it as the window manager sees it, and where windows are on the
// X screen. One session a test file: `useSession` hands it over in `before`.
import { chmodSync, copyFileSync, existsSync, linkSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { waitFor } from './harness.mjs';

let s = null;
export function useSession(session) { s = session; }

// The fake game is built beside the program's tests; the variable wins when it is set.
// The fake game under another name: a hard link where the folder shares the build's filesystem
// (the program is told by its executable's name, not its inode), else a copy (a /tmp on tmpfs).
export function placeFakeGame(path) {
  try {
    linkSync(fakeGamePath(), path);
  } catch (e) {
    if (e.code !== 'EXDEV') throw e;
    copyFileSync(fakeGamePath(), path);
    chmodSync(path, 0o755);
  }
}

export function fakeGamePath() {
  if (process.env.MIRELOQUIN_FAKE_OSU) return process.env.MIRELOQUIN_FAKE_OSU;
  for (let dir = dirname(process.env.MIRELOQUIN_BIN); dir !== dirname(dir); dir = dirname(dir)) {
    const p = join(dir, 'tests', 'native', 'overlay', 'fake_osu');
    if (existsSync(p)) return p;
  }
  throw new Error('fake_osu not found near ' + process.env.MIRELOQUIN_BIN + ' (set MIRELOQUIN_FAKE_OSU)');
}

export async function tool(cmd, ...args) {
  const p = s.spawn(cmd, args);
  const { code } = await p.exited;
  if (code !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${p.output}`);
  return p.output;
}

// A fake program started from a hard link with the given name, in a folder of its own (named
// after the program unless given: osu!lazer's executable is told apart by its folder).
export async function fakeProgram(name, geometry, folder = null) {
  const dir = join(s.root, 'programs', folder || name.replace(/[^a-z]/gi, '_'));
  mkdirSync(dir, { recursive: true });
  const link = join(dir, name);
  placeFakeGame(link);
  const child = s.spawn(link, geometry.map(String), { spawn: { stdio: ['pipe', 'pipe', 'pipe'] } });
  child.send = (line) => child.stdin.write(line + '\n');
  await waitFor(() => child.output.includes(' mapped'), { what: `${name} mapped` }).catch(async (e) => {
    throw new Error(`${e.message}: ${child.output} exit ${child.exitCode} tree ${await tool('xwininfo', '-root', '-tree')}`);
  });
  child.xid = Number(await waitFor(async () => (await tool('xdotool', 'search', '--pid', String(child.pid))).trim().split('\n')[0],
    { what: `${name} window` }));
  return child;
}

// osu!lazer's own settings in the session's APPDATA: screen scaling over everything at 0.8,
// centred, and the mouse read absolutely (High precision mouse off).
export function lazerSettings() {
  const lazer = join(s.env.APPDATA, 'osu');
  mkdirSync(lazer, { recursive: true });
  writeFileSync(join(lazer, 'game.ini'), 'Scaling = Everything\nScalingSizeX = 0.8\nScalingSizeY = 0.8\n');
  writeFileSync(join(lazer, 'input.json'), JSON.stringify({
    InputHandlers: [{ $type: 'osu.Framework.Input.Handlers.Mouse.MouseHandler, osu.Framework', Enabled: true, UseRelativeMode: false, Sensitivity: 1.0 }],
  }));
  return lazer;
}

// Gives a fake program the focus and waits until the window manager reports it active; asks
// again now and then, since requests from two programs may reach the window manager in any order.
export async function focusOn(child, command = 'focus') {
  let asked = 0;
  await waitFor(async () => {
    if (asked++ % 20 === 0) child.send(command);
    const active = /window id # (0x[0-9a-f]+)/.exec(await tool('xprop', '-root', '_NET_ACTIVE_WINDOW'));
    return active && Number(active[1]) === child.xid;
  }, { what: 'focus on ' + child.spawnfile, interval: 50 });
}

// Where a window's own area is on the screen, and the same with its frame.
export async function clientRect(xid) {
  const info = await tool('xwininfo', '-id', String(xid));
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), w: num('Width'), h: num('Height') };
}
export async function outerRect(xid) {
  const r = await clientRect(xid);
  const ext = /= (\d+), (\d+), (\d+), (\d+)/.exec(await tool('xprop', '-id', String(xid), '_NET_FRAME_EXTENTS'));
  if (!ext) return r;
  const [l, rt, t, b] = ext.slice(1).map(Number);
  return { x: r.x - l, y: r.y - t, w: r.w + l + rt, h: r.h + t + b };
}

// The X server's own stacking order of the root's children, topmost first (`xwininfo -children`
// lists XQueryTree's answer from the top): windows no window manager holds are in it too.
export async function stackingTopFirst() {
  return [...(await tool('xwininfo', '-root', '-children')).matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => Number(m[1]));
}
// The root's child that holds a window: the window manager's frame, or the window itself.
export async function topLevel(xid) {
  for (let id = xid; ;) {
    const tree = await tool('xwininfo', '-id', String(id), '-tree');
    const root = Number(/Root window id: (0x[0-9a-f]+)/.exec(tree)[1]);
    const parent = Number(/Parent window id: (0x[0-9a-f]+)/.exec(tree)[1]);
    if (parent === root) return id;
    id = parent;
  }
}
