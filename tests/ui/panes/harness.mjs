// What the pane tests share: the hub's real markup, a service double that answers by route and
// records every request, and a hub window with doubles of the modules that come from elsewhere.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createBus, openWindow, SharedStorage, FakeClock, flush, REPO } from '../../fakes/pages.mjs';

export { createBus, openWindow, SharedStorage, FakeClock, flush, REPO };

// The hub page's body without its script tags: the elements every hub script looks for.
export function hubBody() {
  const html = readFileSync(join(REPO, 'ui', 'hub.html'), 'utf8');
  const body = html.slice(html.indexOf('<body>') + 6, html.indexOf('</body>'));
  return body.replace(/<script[^>]*><\/script>\s*/g, '');
}

// A backend_request command that answers from a table of "METHOD /path" -> value, function of
// ({query, body, args}) or {status, body}. Unknown routes answer 404. Every request is kept.
export function service(table = {}) {
  const log = [];
  const routes = { ...table };
  const handler = async (args) => {
    const [path, query = ''] = String(args.path).split('?');
    const route = String(args.method || 'GET').toUpperCase() + ' ' + path;
    let body = null;
    try { body = args.body == null ? null : JSON.parse(args.body); } catch (e) { body = args.body; }
    log.push({ route, query: new URLSearchParams(query), body, token: args.token });
    let v = routes[route];
    if (typeof v === 'function') v = await v({ query: new URLSearchParams(query), body, args });
    if (v === undefined) return { status: 404, body: JSON.stringify({ error: 'not found' }) };
    if (v && typeof v === 'object' && v.__status) return { status: v.__status, body: JSON.stringify(v.body ?? {}) };
    return { status: 200, body: JSON.stringify(v) };
  };
  return { handler, log, routes, of: (route) => log.filter((r) => r.route === route) };
}
export const fail = (status, error) => ({ __status: status, body: { error } });

// Records calls made to a module double: rec.calls is [[name, ...args]].
export function recorder() {
  const calls = [];
  // Arguments are kept as plain values: the page's objects belong to another realm.
  const plain = (v) => (v === undefined || typeof v === 'function' ? v : JSON.parse(JSON.stringify(v)));
  const make = (name, answer) => (...args) => { calls.push([name, ...args.map(plain)]); return typeof answer === 'function' ? answer(...args) : answer; };
  return { calls, make, of: (name) => calls.filter((c) => c[0] === name).map((c) => c.slice(1)) };
}

// Opens the hub markup with the given scripts after config.js and shared.js.
export function hub({ scripts, routes = {}, commands = {}, storage = new SharedStorage(), clock = new FakeClock(), before = null, version = '3.6.31' } = {}) {
  const svc = service(routes);
  const bus = createBus({ version, commands: { backend_request: svc.handler, ...commands } });
  const errors = [];
  const page = openWindow({
    bus, storage, clock, label: 'hub', path: '/hub.html', html: hubBody(), errors,
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: 'https://svc.test' },
    scripts: ['config.js', 'shared.js', ...scripts], before,
  });
  return { page, bus, svc, clock, storage, errors, win: page.window, doc: page.document, $: (s) => page.document.querySelector(s) };
}
