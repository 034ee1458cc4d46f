// Opens the hub page in jsdom with the page interface stand-in: the body of ui/hub.html and its
// scripts in their order, on a fake clock, beside a test's own command table.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createBus, openWindow, SharedStorage, FakeClock, flush, UI } from '../../fakes/pages.mjs';

const HTML = readFileSync(join(UI, 'hub.html'), 'utf8');
export const BODY_SCRIPTS = Array.from(HTML.matchAll(/<script src="([^"]+)"[^>]*><\/script>/g), (m) => m[1])
  .filter((s) => s !== 'theme.js');
const BODY_TAG = /<body([^>]*)>/.exec(HTML);
const BODY = HTML.slice(BODY_TAG.index + BODY_TAG[0].length, HTML.indexOf('</body>')).replace(/<script[^>]*><\/script>\s*/g, '');
// The body's own attributes (its class among them) are there before any script runs, as the page is parsed.
function bodyAttributes(doc) {
  const probe = doc.createElement('template');
  probe.innerHTML = '<div' + BODY_TAG[1] + '></div>';
  for (const a of probe.content.firstChild.attributes) doc.body.setAttribute(a.name, a.value);
}

// Commands every hub load calls; a test's table replaces any of them.
export function baseCommands(calls = {}) {
  return {
    hub_mode: () => 'overlay', close_hub: () => null, quit_app: () => null, banner_show: () => true,
    set_widget_enabled: () => null, set_force_exclusive: () => null, set_fullscreen_hub: () => null,
    set_hub_key: (a) => a.key, update_check: () => null, update_install: () => null,
    perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }),
    smooth_mode_get: () => true, smooth_mode_set: () => null, restart_app: () => null, toast_overlay: () => null,
    ...calls,
  };
}

// Frames are stepped by the test: requestAnimationFrame only queues.
function manualFrames(win) {
  const queue = [];
  win.requestAnimationFrame = (fn) => { queue.push(fn); return queue.length; };
  win.cancelAnimationFrame = () => {};
  win.__stepFrames = (n = 1) => {
    for (let i = 0; i < n; i++) {
      const due = queue.splice(0);
      for (const fn of due) fn(win.Date.now());
    }
  };
}

// Opens the hub. Options: commands, storage (entries or a SharedStorage), service (a URL),
// version, config, before(win), scripts (defaults to the page's own list).
export async function openHub({
  commands = {}, storage = {}, serviceUrl = null, version = '3.6.31', before = null, scripts = BODY_SCRIPTS,
  clock = new FakeClock(), load = true,
} = {}) {
  const bus = createBus({ commands: baseCommands(commands), serviceUrl, version });
  const store = storage instanceof SharedStorage ? storage : new SharedStorage({ lang: 'en', setup_done: '1', layout_inited: '1', ...storage });
  const errors = [];
  const page = openWindow({
    bus, storage: store, clock, label: 'hub', path: '/hub.html', html: BODY, scripts, errors,
    config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: serviceUrl || 'http://127.0.0.1:9' },
    before(win) {
      bodyAttributes(win.document);
      manualFrames(win);
      win.matchMedia = win.matchMedia || (() => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
      // No sockets to a tosu that is not there.
      win.WebSocket = class { constructor() { throw new Error('no tosu in this test'); } };
      win.alerts = [];
      win.alert = (t) => win.alerts.push(String(t));
      win.confirms = [];
      win.confirmAnswer = true;
      win.confirm = (t) => { win.confirms.push(String(t)); return win.confirmAnswer; };
      if (before) before(win);
    },
  });
  if (load) {
    page.window.dispatchEvent(new page.window.Event('load'));
    await clock.tick(0);
  }
  await flush();
  const $ = (sel) => page.document.querySelector(sel);
  return { bus, page, clock, storage: store, errors, win: page.window, doc: page.document, $, close: () => bus.close() };
}

export { flush, FakeClock, SharedStorage };

// A backend_request command answering from a table: "METHOD /path" (without the query) ->
// a value (200 with it as JSON), {status, body} for another status, or a function of
// (query, body, args) giving either; a route missing from the table answers 404.
// Every request is kept in `requests` as {method, path, query, body}.
export function serviceTable(routes = {}, requests = []) {
  const answer = (status, body) => ({ status, body: JSON.stringify(body) });
  const fn = async (args) => {
    const url = new URL(String(args.path), 'http://service');
    const key = String(args.method).toUpperCase() + ' ' + url.pathname;
    let body = null;
    try { body = args.body == null ? null : JSON.parse(args.body); } catch (e) { body = args.body; }
    requests.push({ method: String(args.method).toUpperCase(), path: url.pathname, query: Object.fromEntries(url.searchParams), body, token: args.token });
    if (!Object.prototype.hasOwnProperty.call(routes, key)) return answer(404, { error: 'not found' });
    let r = routes[key];
    if (typeof r === 'function') r = await r(Object.fromEntries(url.searchParams), body, args);
    if (r && typeof r === 'object' && 'status' in r && Object.keys(r).every((k) => k === 'status' || k === 'body')) {
      return answer(r.status, r.body);
    }
    return answer(200, r);
  };
  fn.requests = requests;
  return fn;
}

// A speedrun engine double, standing in for run.js: the test sets `state` and the pp figures,
// and reads what the hub asked of it.
export function runDouble(state = {}) {
  const subs = [];
  const run = {
    state: { status: 'idle', category: null, startedAt: 0, plays: [], liveBid: 0, lost: [], rejected: [],
      skipped: { unranked: 0, no_pp: 0, bad_mods: 0 }, note: '', verifiedAt: 0, result: null, ...state },
    armed: [], aborts: 0, finished: 0, frames: [], weightedPp: 0, livePp: 0,
    arm(cat) { run.armed.push(JSON.parse(JSON.stringify(cat))); run.state = { ...run.state, status: 'armed', category: cat, plays: [] }; },
    abort() { run.aborts += 1; run.state = { ...run.state, status: 'idle', plays: [] }; },
    finishTimedNow() { run.finished += 1; },
    weighted() { return run.weightedPp; },
    live() { return run.livePp; },
    diagText() { return 'line 1\nline 2\nline 3\nline 4\nline 5'; },
    onTosu(f) { run.frames.push(f); },
    subscribe(fn) { subs.push(fn); },
    change(patch) { Object.assign(run.state, patch); for (const f of subs) f(); },
  };
  return run;
}
export const WITHOUT_RUN = BODY_SCRIPTS.filter((s) => s !== 'run.js');
