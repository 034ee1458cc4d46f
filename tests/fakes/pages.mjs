// Runs the program's pages under test: an event bus and command table that stand in for the
// native side (one per test, joining that test's windows), jsdom windows that share one storage,
// a fake clock for page timers, an HTTP server that serves ui/ with the program's
// content-security policy, and Chromium pages wired to the same bus.
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join, normalize, extname, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { JSDOM, VirtualConsole } from 'jsdom';

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO = join(HERE, '..', '..');
export const UI = join(REPO, 'ui');
const STUB_SOURCE = readFileSync(join(HERE, 'app-stub.js'), 'utf8') + readFileSync(join(HERE, 'app-stub-shortcuts.js'), 'utf8');
import { SHORTCUT_COMMANDS } from './shortcuts.mjs';
import { refusal, isBytes, programRow, answerAs } from './commands.mjs';

// The program's own content-security policy, read from where the program keeps it
// (src/config/app_config.cpp: the string literals of content_security_policy()), so the pages
// run here under exactly the rules they meet in the program. extraConnect widens connect-src for
// fakes that live elsewhere.
const APP_CONFIG = join(REPO, 'src', 'config', 'app_config.cpp');
let policyText = null;
export function programPolicy() {
  if (policyText) return policyText;
  const source = readFileSync(APP_CONFIG, 'utf8');
  const body = source.match(/content_security_policy\(\)\s*\{([\s\S]*?)\n\}/);
  const literals = body && body[1].match(/=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);/);
  if (!literals) throw new Error(`the content-security policy was not found in ${APP_CONFIG}`);
  policyText = [...literals[1].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => JSON.parse(`"${m[1]}"`)).join('');
  return policyText;
}
export function contentPolicy(extraConnect = []) {
  const policy = programPolicy();
  if (!extraConnect.length) return policy;
  return policy.split('; ').map((d) => (d.startsWith('connect-src ') ? [d, ...extraConnect].join(' ') : d)).join('; ');
}

export function configSource(config) {
  return 'const CONFIG = ' + JSON.stringify(config) + ';\nwindow.CONFIG = CONFIG;\n';
}

const errorText = (e) => (e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e));
const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

// ---- the native side's stand-in ----------------------------------------------------------------
// commands: name -> (args, {label, opts, bus}) => value | Promise; a throw or rejection becomes the
// command's failure text. serviceUrl: where the default backend_request sends its requests.
export function createBus({ commands = {}, serviceUrl = null, version = '0.0.0' } = {}) {
  const windows = new Map();
  const bus = {
    commands: { ...commands },
    serviceUrl,
    version,
    calls: [],
    events: [],
    windowCalls: [],
    pendingLink: null,
    windows,
    pages: [],
    // Closes every jsdom window opened on this bus: their timers and sockets stop with them.
    close() { for (const p of bus.pages.splice(0)) p.close(); },
    // Registers a window; deliver(name, payload) hands an event to its page.
    attach(label, deliver) {
      windows.set(label, deliver);
      return () => { if (windows.get(label) === deliver) windows.delete(label); };
    },
    host(label) {
      return { label, version: bus.version, call: (kind, data) => bus.handle(label, kind, data) };
    },
    async handle(label, kind, data) {
      try {
        return { ok: true, value: await bus.dispatch(label, kind, data || {}) };
      } catch (e) {
        return { ok: false, error: errorText(e) };
      }
    },
    async dispatch(label, kind, data) {
      if (kind === 'invoke') return bus.invoke(label, data.cmd, data.args, data.opts, data.raw === true);
      if (kind === 'emit') { bus.broadcast(data.name, data.payload, label); return null; }
      if (kind === 'emitTo') return bus.emitTo(data.label, data.name, data.payload, label);
      if (kind === 'window') { bus.windowCalls.push({ label, method: data.method, args: clone(data.args) }); return null; }
      throw new Error('unknown call ' + kind);
    },
    // Every call is checked as the program checks it (the command is one of its rows, each argument
    // there and of its kind) before any answer runs: a test's table replaces answers, never the check.
    // Global shortcuts are the framework's own calls, answered beside the table.
    async invoke(label, cmd, args, opts = null, raw = isBytes(args)) {
      bus.calls.push({ label, cmd, args: clone(args) });
      const own = Object.prototype.hasOwnProperty.call(bus.commands, cmd) ? bus.commands[cmd] : null;
      if (!Object.prototype.hasOwnProperty.call(SHORTCUT_COMMANDS, cmd)) {
        const why = refusal(cmd, args, raw);
        if (why !== null) throw why;
      }
      const handler = own || DEFAULT_COMMANDS[cmd];
      if (!handler) throw `${cmd}: no answer in this test (the program has the command)`;
      // The answer reaches the page only when it is one the program can give (shortcuts are the
      // framework's own calls, outside the table).
      if (!programRow(cmd)) return handler(args, { label, opts, bus });
      return answerAs(cmd, () => handler(args, { label, opts, bus }));
    },
    // An event to every window (from a page, or a native event when from is absent).
    broadcast(name, payload, from = null) {
      bus.events.push({ from, to: null, name, payload: clone(payload) });
      for (const deliver of windows.values()) queueMicrotask(() => deliver(name, clone(payload)));
    },
    emitTo(to, name, payload, from = null) {
      const deliver = windows.get(to);
      if (!deliver) throw `window "${to}" not found`;
      bus.events.push({ from, to, name, payload: clone(payload) });
      queueMicrotask(() => deliver(name, clone(payload)));
      return null;
    },
    // A native event to one window, as the program sends win-visible, overlay-vis or deep-link.
    deliver(to, name, payload) { return bus.emitTo(to, name, payload, null); },
    sent(name) { return bus.events.filter((e) => e.name === name); },
    callsOf(cmd) { return bus.calls.filter((c) => c.cmd === cmd); },
  };
  return bus;
}

// The defaults answer as the program does; a test's table replaces any of them.
const DEFAULT_COMMANDS = {
  ...SHORTCUT_COMMANDS,
  async backend_request(args, { bus }) {
    const path = String(args.path || '');
    if (!path.startsWith('/api/')) throw 'bad path';
    if (!bus.serviceUrl) throw 'network error';
    const headers = {};
    if (args.token) headers.Authorization = 'Bearer ' + args.token;
    if (args.body != null) headers['Content-Type'] = 'application/json';
    let res;
    try {
      res = await fetch(bus.serviceUrl + path, {
        method: String(args.method || 'GET'), headers, body: args.body == null ? undefined : String(args.body),
      });
    } catch (e) {
      throw 'network error';
    }
    return { status: res.status, body: await res.text() };
  },
  open_url() { return null; },
  copy_text() { return null; },
  // No osu! running: the record (OverlayEnv) the program gives then.
  overlay_env() {
    return { exclusive_recent: false, running: false, visible: false, stable: false, focused: false,
      exclusive_now: false, forced: false, w: null, h: null, diag: null };
  },
  deep_link_take(args, { bus }) {
    const link = bus.pendingLink;
    bus.pendingLink = null;
    return link;
  },
};

// ---- one storage for a test's windows ------------------------------------------------------------
// Every window of the origin sees one storage; a change fires `storage` in the other windows only.
// broken = true makes every call throw, as storage that cannot be used does.
export class SharedStorage {
  constructor(entries = {}) {
    this.data = new Map(Object.entries(entries));
    this.windows = new Set();
    this.broken = false;
  }
  forWindow(win) {
    this.windows.add(win);
    const self = this;
    const check = () => { if (self.broken) throw new win.DOMException('storage is not available', 'SecurityError'); };
    return {
      get length() { check(); return self.data.size; },
      key(i) { check(); return Array.from(self.data.keys())[i] ?? null; },
      getItem(k) { check(); const v = self.data.get(String(k)); return v === undefined ? null : v; },
      setItem(k, v) { check(); self.change(win, String(k), String(v)); },
      removeItem(k) { check(); self.change(win, String(k), null); },
      clear() { check(); for (const k of Array.from(self.data.keys())) self.change(win, k, null); },
    };
  }
  change(from, key, value) {
    const old = this.data.has(key) ? this.data.get(key) : null;
    if (value === null) this.data.delete(key); else this.data.set(key, value);
    if (old === value) return;
    for (const w of this.windows) {
      if (w === from) continue;
      setImmediate(() => {
        if (!w.document) return;
        w.dispatchEvent(new w.StorageEvent('storage', { key, oldValue: old, newValue: value, url: w.location.href }));
      });
    }
  }
}

// ---- a fake clock for page timers ----------------------------------------------------------------
export class FakeClock {
  constructor(start = 1_700_000_000_000) {
    this.now = start;
    this.timers = new Map();
    this.nextId = 1;
  }
  install(win) {
    const clock = this;
    win.setTimeout = (fn, ms = 0, ...args) => clock.add(fn, ms, args, false);
    win.setInterval = (fn, ms = 0, ...args) => clock.add(fn, ms, args, true);
    win.clearTimeout = win.clearInterval = (id) => { clock.timers.delete(id); };
    win.Date.now = () => clock.now;
    return this;
  }
  add(fn, ms, args, repeat) {
    const id = this.nextId++;
    const gap = Math.max(0, Number(ms) || 0);
    this.timers.set(id, { at: this.now + gap, gap, fn, args, repeat, seq: id });
    return id;
  }
  // Moves time on by ms, running every timer that falls due, in order, and letting the page's
  // promises settle between them.
  async tick(ms) {
    const end = this.now + ms;
    await flush();
    for (;;) {
      let due = null, dueId = null;
      for (const [id, t] of this.timers) {
        if (t.at <= end && (!due || t.at < due.at || (t.at === due.at && t.seq < due.seq))) { due = t; dueId = id; }
      }
      if (!due) break;
      this.now = due.at;
      if (due.repeat) { due.at += Math.max(1, due.gap); due.seq = this.nextId++; } else this.timers.delete(dueId);
      try { due.fn(...due.args); } catch (e) { /* a page error must not stop the clock */ }
      await flush();
    }
    this.now = end;
    await flush();
  }
}

// Lets queued microtasks, storage events and event deliveries run.
export async function flush(rounds = 5) {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setImmediate(r));
}

// ---- jsdom windows ---------------------------------------------------------------------------------
const scriptCache = new Map();
function uiScript(name) {
  if (!scriptCache.has(name)) {
    const file = join(UI, name);
    scriptCache.set(name, new vm.Script(readFileSync(file, 'utf8'), { filename: file }));
  }
  return scriptCache.get(name);
}

// Animation frames on the window's own timers (a fake clock's, where one is installed), about 60 a
// second, in place of jsdom's, which run on real time whatever the clock says. For a page's
// `before` hook.
export function framesOnTimers(win) {
  win.requestAnimationFrame = (f) => win.setTimeout(() => f(win.Date.now()), 16);
  win.cancelAnimationFrame = (id) => win.clearTimeout(id);
}

// Opens one page window. scripts: ui/ file names run in order, as classic scripts sharing one
// global scope; config (an object) stands in for config.js when given. html: the body markup.
export function openWindow({
  bus, label = 'hub', path = '/hub.html', storage = new SharedStorage(), clock = null,
  scripts = ['config.js', 'mods.js', 'shared.js'], config = null, html = '', origin = 'http://app.localhost',
  before = null, errors = [],
} = {}) {
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (e) => errors.push(e));
  const dom = new JSDOM(`<!doctype html><html><head></head><body>${html}</body></html>`, {
    url: origin + path, runScripts: 'outside-only', pretendToBeVisual: true, virtualConsole,
  });
  const win = dom.window;
  Object.defineProperty(win, 'localStorage', { value: storage.forWindow(win), configurable: true });
  if (clock) clock.install(win);
  // jsdom has no fetch of its own; node's stands in for the browser's (without CORS).
  if (typeof win.fetch !== 'function') win.fetch = (...args) => fetch(...args);
  const context = dom.getInternalVMContext();
  let detach = () => {};
  if (bus) {
    win.__APP_STUB_HOST__ = bus.host(label);
    new vm.Script(STUB_SOURCE, { filename: 'app-stub.js' }).runInContext(context);
    detach = bus.attach(label, (name, payload) => {
      if (typeof win.__APP_STUB_DELIVER__ === 'function') win.__APP_STUB_DELIVER__(name, payload);
    });
  }
  if (before) before(win);
  for (const name of scripts) {
    if (name === 'config.js' && config) {
      new vm.Script(configSource(config), { filename: 'config.js' }).runInContext(context);
    } else {
      uiScript(name).runInContext(context);
    }
  }
  const page = {
    window: win, document: win.document, label, storage, errors,
    // Evaluates an expression among the page's globals (top-level const names included).
    run(code) { return new vm.Script(code).runInContext(context); },
    // The same, passed through JSON: plain node values that compare with deepEqual.
    json(code) {
      const text = new vm.Script('JSON.stringify(' + code + ')').runInContext(context);
      return text === undefined ? undefined : JSON.parse(text);
    },
    close() { detach(); storage.windows.delete(win); win.close(); },
  };
  if (bus) bus.pages.push(page);
  return page;
}

// ---- the pages server --------------------------------------------------------------------------------
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.json': 'application/json', '.woff2': 'font/woff2',
};

// The program answers its pages' files from memory; so does this server: each file of ui/ is read
// once and kept, read again only when its size or time of change on disk differs (a file edited
// while the server runs). null when there is no such file.
const keptFiles = new Map();
export function keptFile(file) {
  let stat;
  try { stat = statSync(file); } catch { return null; }
  if (!stat.isFile()) return null;
  const kept = keptFiles.get(file);
  if (kept && kept.mtimeMs === stat.mtimeMs && kept.size === stat.size) return kept.body;
  const body = readFileSync(file);
  keptFiles.set(file, { mtimeMs: stat.mtimeMs, size: stat.size, body });
  return body;
}

// Serves ui/ at the root with the program's policy. config: the CONFIG object served as
// /config.js; pages: extra test pages, path -> html text; files: extra files, path -> text.
export async function startPages({ config = null, pages = {}, files = {}, port = 0 } = {}) {
  const log = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    log.push({ method: req.method, path: url.pathname });
    const send = (status, type, body) => {
      res.writeHead(status, {
        'Content-Type': type, 'Content-Security-Policy': contentPolicy(), 'Cache-Control': 'no-store',
      });
      res.end(body);
    };
    if (url.pathname === '/config.js' && config) return send(200, TYPES['.js'], configSource(config));
    if (Object.prototype.hasOwnProperty.call(pages, url.pathname)) return send(200, TYPES['.html'], pages[url.pathname]);
    if (Object.prototype.hasOwnProperty.call(files, url.pathname)) {
      return send(200, TYPES[extname(url.pathname)] || 'application/octet-stream', files[url.pathname]);
    }
    const file = normalize(join(UI, decodeURIComponent(url.pathname)));
    const body = file.startsWith(UI + sep) ? keptFile(file) : null;
    if (!body) return send(404, 'text/plain', 'not found');
    return send(200, TYPES[extname(file)] || 'application/octet-stream', body);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin, log,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}

// A blank test page that loads the named ui/ scripts in order, the way the program's pages do.
export function testPage(scripts, body = '') {
  const tags = scripts.map((s) => `<script src="/${s}"></script>`).join('\n');
  return `<!doctype html><html><head><meta charset="utf-8"><title>test</title></head><body>${body}\n${tags}\n</body></html>`;
}

// ---- Chromium pages on the same bus --------------------------------------------------------------------
// Opens url in a new page of the launched Chromium as the window `label`: the stub goes in before
// any page script, its calls reach the bus through a binding, events come back by evaluation.
// setup(page) runs before the page loads (to listen for page errors, say).
export async function openChromiumPage(chromium, bus, { label, url, setup = null }) {
  const page = await chromium.newPage();
  if (setup) await setup(page);
  // Bytes cross the binding as base64 text; the stub makes them an ArrayBuffer again.
  await page.exposeBinding('__appStubCall', async (source, kind, data) => {
    const r = await bus.handle(label, kind, data);
    if (!r.ok || !isBytes(r.value)) return r;
    const v = r.value;
    const view = ArrayBuffer.isView(v) ? Buffer.from(v.buffer, v.byteOffset, v.byteLength) : Buffer.from(v);
    return { ok: true, bytes: view.toString('base64') };
  });
  await page.addInitScript(`window.__APP_STUB_HOST__ = { label: ${JSON.stringify(label)},
    version: ${JSON.stringify(bus.version)}, call: (kind, data) => window.__appStubCall(kind, data) };\n${STUB_SOURCE}`);
  const detach = bus.attach(label, (name, payload) => {
    page.evaluate(([n, p]) => { if (window.__APP_STUB_DELIVER__) window.__APP_STUB_DELIVER__(n, p); }, [name, payload])
      .catch(() => {});
  });
  page.on('close', detach);
  await page.goto(url);
  return page;
}
