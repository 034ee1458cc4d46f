// The hub's live-link scripts in jsdom on a fake clock, with a scripted socket in place of the
// service's /ws: each socket the page opens is kept, opened by the test, fed messages and closed
// with a code; what the page sends is parsed. Math.random is seeded, so reconnect jitter repeats.
import { createRequire } from 'node:module';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';

const require = createRequire(import.meta.url);
const { seeded } = require('../../fakes/seeded.js');

export const LINK_SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'guard.js', 'frame-delta.js', 'std-score.js', 'realtime.js'];
export const BACKEND = 'http://svc.test';

export function socketClass(win, sockets) {
  return class FakeSocket {
    constructor(url) {
      this.url = url;
      this.readyState = 0;
      this.sent = [];
      this.times = [];
      sockets.push(this);
      this.born = win.Date.now();
    }
    send(text) { this.sent.push(JSON.parse(text)); this.times.push(win.Date.now()); }
    close() { if (this.readyState < 2) { this.readyState = 2; queueMicrotask(() => this.closed(1005)); } }
    open() { this.readyState = 1; this.onopen && this.onopen({}); }
    receive(m) { this.onmessage && this.onmessage({ data: typeof m === 'string' ? m : JSON.stringify(m) }); }
    closed(code) { this.readyState = 3; this.onclose && this.onclose({ code }); }
  };
}

// A trimmed tosu frame: state, map, mods and the live numbers the link reads.
const BITS = { NF: 1, EZ: 2, HD: 8, HR: 16, DT: 64, RX: 128, HT: 256, FL: 1024, AT: 2048, AP: 8192, CN: 4194304 };
export function tosuFrame({ state = 5, id = 75, set = 9, title = 'Tide', artist = 'Ana', version = 'Hard', sr = 4.2567,
  mods = '', score = 0, combo = 0, acc = 0, pct = 0, miss = 0, pp = 0, name = 'Lumen', results = null } = {}) {
  const list = mods.match(/../g) || [];
  return {
    client: 'lazer',
    menu: { state, mods: { str: mods, num: list.reduce((a, m) => a | (BITS[m] || 0), 0), list }, bm: { id, set, metadata: { title, artist, difficulty: version }, stats: { fullSR: sr },
      time: { firstObj: 1000, full: 101000, current: 1000 + pct * 100000 } } },
    gameplay: { name, score, combo: { current: combo, max: combo }, accuracy: acc, hits: { 0: miss, 300: 10 }, pp: { current: pp } },
    resultsScreen: results || { score: 0, accuracy: 0 },
    userProfile: { name: 'Lumen' },
  };
}

export async function openLink({ token = 'tk', scripts = LINK_SCRIPTS, before = null, seed = 7, commands = {}, storage = null,
  config = {}, html = '' } = {}) {
  const clock = new FakeClock();
  const bus = createBus({ commands });
  const sockets = [];
  const store = storage || new SharedStorage(token ? { token } : {});
  const page = openWindow({
    bus, clock, storage: store, label: 'hub', html, scripts,
    config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: BACKEND, AVATAR_URL: 'https://avatars.test', ...config },
    before(win) {
      win.WebSocket = socketClass(win, sockets);
      win.Math.random = seeded(seed);
      if (before) before(win);
    },
  });
  await flush();
  const last = () => sockets[sockets.length - 1];
  // Opens the newest socket and answers its auth with hello.
  const live = async (hello = {}) => {
    last().open();
    last().receive({ t: 'hello', me: 1, ...hello });
    await flush();
  };
  const frame = (f) => page.run('__liveLink.onFrame(' + JSON.stringify(f) + ')');
  const sentOf = (t) => sockets.flatMap((s) => s.sent).filter((m) => !t || m.t === t);
  return { clock, bus, page, win: page.window, sockets, last, live, frame, sentOf, storage: store, close: () => bus.close() };
}

// backend_request answering from a table "METHOD /path" -> body (or a function of the request).
export function service(routes, requests = []) {
  const fn = async (args) => {
    const path = String(args.path).split('?')[0];
    requests.push({ method: args.method, path: args.path, body: args.body == null ? null : JSON.parse(args.body) });
    const r = routes[args.method + ' ' + path];
    const v = typeof r === 'function' ? r(args) : r;
    if (v === undefined) return { status: 404, body: JSON.stringify({ error: 'not found' }) };
    if (v && v.http) return { status: v.http, body: JSON.stringify(v.body) };
    return { status: 200, body: JSON.stringify(v) };
  };
  fn.requests = requests;
  return fn;
}

export { flush };
