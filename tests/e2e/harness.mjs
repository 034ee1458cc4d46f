// Runs programs under their own Xvfb display with a private D-Bus session, fake tray host,
// window manager and temporary home, and talks to them through their test control socket.
// Everything started here is ended by pid in stop(); nothing is left behind for other tests.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, chmodSync, readdirSync, readFileSync, existsSync, statSync, cpSync, renameSync, realpathSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, basename, dirname, relative } from 'node:path';
import net from 'node:net';
import { once } from 'node:events';

export const IDENTIFIER = 'com.quorvel.mireloquin';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// How long a start of the program may take: on a machine busy with other builds the hub page has
// been seen to need 30 s to load.
export const START_MS = 90000;

export async function waitFor(check, { timeout = 20000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) { last = e; }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

export class Session {
  constructor() {
    this.children = [];
    this.root = mkdtempSync(join(tmpdir(), 'mireloquin-e2e-'));
    this.home = join(this.root, 'home');
    this.runtime = join(this.root, 'run');
    for (const d of [this.home, this.runtime, join(this.root, 'data'), join(this.root, 'config'), join(this.root, 'appdata')])
      mkdirSync(d, { recursive: true });
    chmodSync(this.runtime, 0o700);
    this.env = {
      PATH: process.env.PATH,
      HOME: this.home,
      XDG_RUNTIME_DIR: this.runtime,
      XDG_DATA_HOME: join(this.root, 'data'),
      XDG_CONFIG_HOME: join(this.root, 'config'),
      XDG_CACHE_HOME: join(this.root, 'cache'),
      APPDATA: join(this.root, 'appdata'),
      LOCALAPPDATA: join(this.root, 'appdata'),
      NO_AT_BRIDGE: '1',
      GDK_BACKEND: 'x11',
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    };
  }

  spawn(cmd, args, opts = {}) {
    const child = spawn(cmd, args, { env: { ...this.env, ...(opts.env || {}) }, stdio: ['ignore', 'pipe', 'pipe'], ...opts.spawn });
    child.output = '';
    child.stdout.on('data', (d) => { child.output += d; });
    child.stderr.on('data', (d) => { child.output += d; });
    child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    this.children.push(child);
    return child;
  }

  // { framebuffer: true } keeps the screen's memory as an xwd file (`this.framebuffer`): what the
  // screen shows, also where no compositor puts 32-bit windows on the 24-bit root.
  async start({ windowManager = true, trayHost = true, compositor = false, framebuffer = false } = {}) {
    const fb = framebuffer ? ['-fbdir', join(this.root, 'fb')] : [];
    if (framebuffer) {
      mkdirSync(join(this.root, 'fb'));
      this.framebuffer = join(this.root, 'fb', 'Xvfb_screen0');
    }
    // Xvfb picks a free display itself and names it on fd 3, so parallel tests never collide.
    this.xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset', ...fb],
      { env: this.env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    this.xvfb.output = '';
    this.xvfb.stderr.on('data', (d) => { this.xvfb.output += d; });
    this.xvfb.exited = new Promise((resolve) => this.xvfb.on('exit', (code, signal) => resolve({ code, signal })));
    this.children.push(this.xvfb);
    let fdText = '';
    this.xvfb.stdio[3].on('data', (d) => { fdText += d; });
    this.display = Number(await waitFor(() => fdText.includes('\n') && fdText.trim(), { what: 'Xvfb' }));
    this.env.DISPLAY = `:${this.display}`;
    const bus = this.spawn('dbus-daemon', ['--session', '--nofork', '--print-address']);
    const address = await waitFor(() => bus.output.split('\n')[0].includes('unix:') && bus.output.split('\n')[0].trim(), { what: 'dbus' });
    this.env.DBUS_SESSION_BUS_ADDRESS = address;
    if (windowManager) await this.startWindowManager();
    // Transparent windows need a compositing manager; without one they fall back to opaque.
    if (compositor) this.spawn('xcompmgr', []);
    if (trayHost) {
      this.tray = this.spawn(process.env.MIRELOQUIN_FAKE_TRAY_HOST, []);
      await waitFor(() => this.tray.output.includes('ready'), { what: 'fake tray host' });
    }
  }

  // openbox has taken the screen once the root names its EWMH check window. One that ended first
  // (under load it can fail to open a display that Xvfb has just said it serves) is started again.
  async startWindowManager() {
    let wm = this.spawn('openbox', ['--sm-disable']);
    let restarts = 0;
    const claimed = () => new Promise((resolve) => execFile('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: this.env },
      (err, out) => resolve(!err && /window id/.test(out))));
    await waitFor(async () => {
      if (wm.exitCode !== null || wm.signalCode !== null) {
        if (++restarts > 5) throw new Error(`openbox keeps ending: ${wm.output.trim()}`);
        wm = this.spawn('openbox', ['--sm-disable']);
        return false;
      }
      return claimed();
    }, { what: 'openbox taking the screen' });
    this.wm = wm;
  }

  // Starts a program with a control socket and waits until its windows exist. The first start
  // of the program itself in a session is made as a player's who went through the first-run
  // setup (the hub stays hidden, no layout is put over what the test wrote): a start before it
  // leaves only that in page storage. { firstRun: true } starts as a new player instead.
  async launch(bin, args = [], env = {}, { firstRun = false } = {}) {
    if (!firstRun && !this.pastSetup && basename(bin) === 'mireloquin') await this.passSetup(bin, env);
    return this.start1(bin, args, env);
  }

  async passSetup(bin, env) {
    this.pastSetup = true;
    // The page storage such a start leaves is the same for every test of one build: it is made
    // once and kept beside the build's other temporary files, then copied into later sessions.
    const kept = setupStorePath(bin);
    if (existsSync(join(kept, 'complete'))) {
      for (const rel of readdirSync(kept)) if (rel !== 'complete') restoreStore(join(kept, rel), this.root);
      return;
    }
    // That start runs in folders of its own, so nothing this test has put in place (an osu!
    // install and its settings, say, which the hub reads as it loads) reaches the store that
    // every later test of the build starts from, and this test's own folders stay as it left them.
    const root = mkdtempSync(join(this.root, 'setup-'));
    const folders = { HOME: 'home', XDG_DATA_HOME: 'data', XDG_CONFIG_HOME: 'config', XDG_CACHE_HOME: 'cache', APPDATA: 'appdata', LOCALAPPDATA: 'appdata' };
    const own = {};
    for (const [name, d] of Object.entries(folders)) {
      own[name] = join(root, d);
      mkdirSync(own[name], { recursive: true });
    }
    const app = await this.start1(bin, [], { ...env, ...own });
    await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof storeSet === "function"'), { what: 'hub page', timeout: START_MS });
    await run(app, 'hub', `localStorage.clear(); localStorage.setItem('setup_done', '1'); localStorage.setItem('layout_inited', '1');
      return localStorage.length`);
    app.kill('SIGTERM');
    await app.exited;
    // The tray host keeps every item ever registered: a fresh one knows only the test's start.
    if (this.tray) {
      this.tray.kill('SIGTERM');
      await this.tray.exited;
      this.tray = this.spawn(process.env.MIRELOQUIN_FAKE_TRAY_HOST, []);
      await waitFor(() => this.tray.output.includes('ready'), { what: 'fake tray host' });
    }
    keepStore(kept, root, webviewDirs(['appdata', 'data', 'config', 'cache'].map((d) => join(root, d))));
    rmSync(root, { recursive: true, force: true });
    // Another test of the same build may have kept its store first: every test starts from the one kept.
    for (const rel of readdirSync(kept)) if (rel !== 'complete') restoreStore(join(kept, rel), this.root);
  }

  async start1(bin, args, env) {
    const control = join(this.root, `control-${this.children.length}.sock`);
    const app = this.spawn(bin, args, { env: { MIRELOQUIN_TEST_CONTROL: control, ...env } });
    app.control = control;
    await waitFor(async () => {
      if (app.exitCode !== null) throw new Error(`program ended early: ${app.output}`);
      const r = await request(control, { op: 'windows' });
      return r.ok && r.value.length > 0;
    }, { what: 'program start', timeout: START_MS });
    return app;
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        try { child.kill('SIGTERM'); } catch { /* gone */ }
        const t = setTimeout(() => { try { child.kill('SIGKILL'); } catch { /* gone */ } }, 3000);
        await child.exited;
        clearTimeout(t);
      }
    }
    rmSync(this.root, { recursive: true, force: true });
  }

  gdbus(args) {
    const child = this.spawn('gdbus', ['call', '--session', ...args]);
    return child.exited.then(({ code }) => {
      if (code !== 0) throw new Error(`gdbus ${args.join(' ')}: ${child.output}`);
      return child.output.trim();
    });
  }

  // A stand-in web browser as the desktop's handler of http(s) links, set up before launch: it
  // writes each link it is given to a file, and opened() lists them in order.
  fakeBrowser() {
    const file = join(this.root, 'opened.txt');
    const browser = this.writeExecutable('fake-browser', `#!/bin/sh\necho "$1" >> "${file}"\n`);
    mkdirSync(join(this.env.XDG_DATA_HOME, 'applications'), { recursive: true });
    writeFileSync(join(this.env.XDG_DATA_HOME, 'applications', 'fake-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${browser} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n`);
    writeFileSync(join(this.env.XDG_CONFIG_HOME, 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\nx-scheme-handler/http=fake-browser.desktop\n');
    return { file, opened: () => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []) };
  }

  writeExecutable(name, text) {
    const p = join(this.root, name);
    writeFileSync(p, text);
    chmodSync(p, 0o755);
    return p;
  }
}

// One kept store per program file: another build (or a rebuilt one) makes its own.
function setupStorePath(bin) {
  const real = realpathSync(bin);
  const st = statSync(real);
  const key = createHash('sha256').update(`${real}\0${st.size}\0${st.mtimeMs}`).digest('hex').slice(0, 16);
  return join(tmpdir(), 'mireloquin-e2e-setup', key);
}

function webviewDirs(dirs) {
  const out = [];
  const walk = (d) => {
    if (!existsSync(d)) return;
    for (const e of readdirSync(d, { withFileTypes: true })) {
      if (!e.isDirectory()) continue;
      const p = join(d, e.name);
      if (e.name === 'webview') out.push(p); else walk(p);
    }
  };
  for (const d of dirs) walk(d);
  return out;
}

// Written to a private folder first and renamed into place, so a run cut short leaves no half
// store that a later session would take as complete.
function keepStore(kept, root, webviews) {
  const temp = mkdtempSync(join(tmpdir(), 'mireloquin-e2e-setup-part-'));
  webviews.forEach((src, i) => {
    const slot = join(temp, String(i));
    cpSync(src, join(slot, 'tree'), { recursive: true });
    writeFileSync(join(slot, 'at'), relative(root, src));
  });
  writeFileSync(join(temp, 'complete'), '');
  mkdirSync(dirname(kept), { recursive: true });
  try { renameSync(temp, kept); } catch { rmSync(temp, { recursive: true, force: true }); }
}

function restoreStore(slot, root) {
  const at = readFileSync(join(slot, 'at'), 'utf8');
  const dest = join(root, at);
  rmSync(dest, { recursive: true, force: true });
  mkdirSync(dirname(dest), { recursive: true });
  cpSync(join(slot, 'tree'), dest, { recursive: true });
  chmodSync(dest, 0o700);
}

export function request(socketPath, message) {
  return new Promise((resolve, reject) => {
    const sock = net.createConnection(socketPath);
    // Decoded across chunks: a character split between two reads stays whole.
    sock.setEncoding('utf8');
    let data = '';
    sock.on('error', reject);
    // A program that ends (or restarts) mid-request closes the socket unanswered.
    sock.on('close', () => reject(new Error('the program closed the control socket')));
    sock.on('connect', () => sock.write(JSON.stringify(message) + '\n'));
    sock.on('data', (d) => {
      data += d;
      const nl = data.indexOf('\n');
      if (nl >= 0) {
        sock.end();
        resolve(JSON.parse(data.slice(0, nl)));
      }
    });
  });
}

// Runs an async function body in a window's page and gives its value.
export async function run(app, label, body) {
  const r = await request(app.control, { op: 'run', label, script: body });
  if (!r.ok) throw new Error(`script in ${label} failed: ${r.error}`);
  return r.value;
}

export async function windows(app) {
  const r = await request(app.control, { op: 'windows' });
  return r.value;
}

export { once };
