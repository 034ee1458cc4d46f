// A fake online service on 127.0.0.1: the HTTP paths the pages call, the sign-in page and its
// poll, the /ws and /ws/watch sockets, and tiny pictures at the flag, avatar and map-cover addresses.
// State is seeded per test; any path can be given scripted replies; every request is logged
// with its headers and body. CORS answers the app's origin, Authorization preflight included.
//   node tests/fakes/service.mjs     runs it alone (PORT overrides 0) and prints its port
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';
import { WebSocketServer } from 'ws';
import { attachLive } from './service-live.mjs';
import { mapsState, routeMaps } from './service-maps.mjs';
import { layoutRoute } from './service-layouts.mjs';
import { accountRoute } from './service-account.mjs';
import { socialRoute } from './service-social.mjs';
import { serveWatch } from './service-watch.mjs';
import { duelsState, addDuelHelpers, routeDuels } from './service-duels.mjs';

// A 1x1 PNG: enough for an <img> to load.
export const TINY_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

const MAX_BODY = 1 << 20;
// The program's own page origin, and the scheme's plain form WebKitGTK measurements used.
export const APP_ORIGINS = ['app://mireloquin.localhost', 'app://localhost'];

export function emptyState() {
  return {
    users: {},          // token -> {id, username, consent, settings, friends: [ids], view: {opts, at}}
    logins: {},         // sign-in code -> token or null (null until completed)
    version: { minimum: '0.0.0', latest: '0.0.0', update_message: '', announcement: '', restart_at: null, logo_event: null },
    beatmaps: {},       // map id -> {status, stars}
    rooms: {},          // code -> room; its `players` (user id -> scores) and `feed` (events) answer below
    playlists: {},      // code -> {title, maps}
    notifications: [],  // {id, kind, at, read, ...}; answered as {notifications, unread}
    people: [],         // users found by /api/users/search: {id, username}; answered as {users}
    // Categories ({kind, target_pp | limit_min, mode}), the board's runs and the latest runs,
    // answered as {categories}, {runs, players, total} and {runs}.
    runs: { categories: [], leaderboard: [], recent: [] },
    // A list seeded as an array is answered in the service's record ({players}, {items},
    // {friends}, {items, following}); a seeded record is answered as it is.
    lists: { 'watch/players': [], recordings: [], friends: [], activity: [] },
    watch: {},          // match code -> {status, ...}
    duelRecordings: {}, // match code -> recording card
    replays: {},        // id -> {description, bytes (Buffer), key, owner, sharedWith: [user ids]}
    feedback: [],
    reports: [],
    consentPaths: ['POST /api/rooms/join'],
    // Map boards: map id -> rooms [{code, title, scores: [...] best first}], answered with the
    // asking user's id as `me`; plays: {user, at (ms), accuracy} answered by /api/app/plays as
    // {count, avg_accuracy} since `since`; covers: the set ids whose cover picture exists.
    boards: {},
    plays: [],
    covers: [],
    ...mapsState(),
    ...duelsState(),
  };
}

// origins: the Origins CORS answers (default: the app's own and local test servers).
export async function startService({ port = 0, origins = null, state = {} } = {}) {
  const svc = {
    port: 0, url: '', state: Object.assign(emptyState(), state), log: [], scripts: new Map(),
    sockets: [], wsMessages: [], origins,
    seed(patch) { Object.assign(svc.state, patch); return svc; },
    // Scripted replies for "METHOD /path" (path without query): each {status, body, times (1 by
    // default; Infinity = always), delay ms}; used in order before the path's own behaviour.
    reply(route, replies) {
      const list = (Array.isArray(replies) ? replies : [replies]).map((r) => ({ times: 1, ...r }));
      svc.scripts.set(route, (svc.scripts.get(route) || []).concat(list));
      return svc;
    },
    // The player finished signing in on the website for this code.
    complete(code, token, user = null) {
      svc.state.logins[code] = token;
      if (user) svc.state.users[token] = { consent: false, settings: {}, friends: [], ...user };
    },
    logins() { return Object.keys(svc.state.logins); },
    requests(route) {
      return svc.log.filter((r) => !route || `${r.method} ${r.path}` === route);
    },
    push(path, message) {
      const text = typeof message === 'string' ? message : JSON.stringify(message);
      for (const s of svc.sockets) if (s.path === path && s.ws.readyState === 1) s.ws.send(text);
    },
    close() {
      for (const s of svc.sockets) s.ws.terminate();
      wss.close();
      return new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); });
    },
  };

  addDuelHelpers(svc);

  const allowed = (origin) => {
    if (!origin) return false;
    if (svc.origins) return svc.origins.includes(origin);
    return APP_ORIGINS.includes(origin) || /^http:\/\/(127\.0\.0\.1|localhost|app\.localhost)(:\d+)?$/.test(origin);
  };

  const server = createServer((req, res) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) { res.writeHead(413); res.end(); req.destroy(); return; }
      chunks.push(c);
    });
    req.on('end', () => handle(req, res, Buffer.concat(chunks)).catch((e) => {
      if (!res.headersSent) res.writeHead(500, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ error: String(e && e.message || e) }));
    }));
  });

  async function handle(req, res, rawBody) {
    const bodyText = rawBody.toString('utf8');
    const url = new URL(req.url, 'http://127.0.0.1');
    // What arrived, as it arrived: `json` is the body read as JSON (undefined when it is none).
    let parsed;
    try { parsed = bodyText ? JSON.parse(bodyText) : undefined; } catch (e) { parsed = undefined; }
    const entry = {
      method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams),
      headers: { ...req.headers }, body: bodyText, json: parsed,
    };
    svc.log.push(entry);
    const cors = {};
    if (allowed(req.headers.origin)) {
      cors['Access-Control-Allow-Origin'] = req.headers.origin;
      cors.Vary = 'Origin';
    }
    if (req.method === 'OPTIONS') {
      if (cors['Access-Control-Allow-Origin']) {
        cors['Access-Control-Allow-Methods'] = 'GET, POST, PUT, PATCH, DELETE, OPTIONS';
        cors['Access-Control-Allow-Headers'] = 'Authorization, Content-Type';
        cors['Access-Control-Max-Age'] = '600';
      }
      res.writeHead(204, cors);
      res.end();
      return;
    }
    const send = (status, body, type = 'application/json') => {
      const data = Buffer.isBuffer(body) ? body : typeof body === 'string' ? body : JSON.stringify(body);
      res.writeHead(status, { ...cors, 'Content-Type': type });
      res.end(data);
    };
    const route = `${req.method} ${url.pathname}`;
    const script = svc.scripts.get(route);
    if (script && script.length) {
      const r = script[0];
      r.times -= 1;
      if (r.times <= 0) script.shift();
      if (r.delay) await new Promise((ok) => setTimeout(ok, r.delay));
      send(r.status ?? 200, r.body === undefined ? '' : r.body);
      return;
    }
    const auth = /^Bearer (.+)$/.exec(req.headers.authorization || '');
    const token = auth ? auth[1] : null;
    const user = token ? svc.state.users[token] || null : null;
    const json = parsed === undefined ? null : parsed;
    const out = accountRoute(svc, req.method, url.pathname, user, json) || socialRoute(svc, req.method, url.pathname, url.searchParams, user, json)
      || routeMaps(svc, req.method, url, user, json, rawBody) || routeDuels(svc, req.method, url, user, json)
      || routeRequest(req.method, url, user, token, json);
    if (out.bytes) send(out.status, out.bytes, 'application/octet-stream');
    else if (out.png) send(200, TINY_PNG, 'image/png');
    else if (out.html) send(out.status, out.html, 'text/html; charset=utf-8');
    else if (out.text !== undefined) send(out.status, out.text, 'text/plain; charset=utf-8');
    else send(out.status, out.body);
  }

  function routeRequest(method, url, user, token, json) {
    const st = svc.state;
    const p = url.pathname;
    const q = url.searchParams;
    const ok = (body) => ({ status: 200, body });
    const fail = (status, error) => ({ status, body: { error } });
    const mustUser = () => (user ? null : fail(401, 'logged out'));
    let m;
    if (method === 'GET' && p === '/login') {
      const code = q.get('app_code') || '';
      if (!/^[0-9a-f]{48}$/.test(code)) return { status: 400, html: '<p>bad code</p>' };
      if (!(code in st.logins)) st.logins[code] = null;
      return { status: 200, html: '<!doctype html><title>Sign in</title><p>Sign in to Mireloquin</p>' };
    }
    if ((m = /^\/flags\/w40\/([a-z]{2})\.png$/.exec(p)) || (m = /^\/avatars\/(\d+)$/.exec(p))
      || (method === 'GET' && ((m = /^\/api\/avatar\/(\d+)$/.exec(p)) || (m = /^\/api\/map-cover\/(\d+)$/.exec(p))))) {
      return { png: true };
    }
    if ((m = /^\/covers\/beatmaps\/(\d+)\/covers\/cover@2x\.jpg$/.exec(p))) {
      return st.covers.map(String).includes(m[1]) ? { png: true } : fail(404, 'not found');
    }
    if (st.consentPaths.includes(`${method} ${p}`) && user && !user.consent) {
      return { status: 403, body: { error: 'You need to accept the score agreement first.', consent_required: true } };
    }
    if (method === 'GET' && p === '/api/app/poll') {
      const code = q.get('code') || '';
      return ok({ token: st.logins[code] ?? null });
    }
    if (method === 'GET' && p === '/api/app/version') return ok(st.version);
    if (method === 'GET' && (m = /^\/api\/app\/beatmap\/(\d+)\/details$/.exec(p))) {
      const b = st.beatmaps[m[1]];
      return b ? ok(b) : fail(404, 'not found');
    }
    if (method === 'GET' && (m = /^\/api\/app\/map\/(\d+)$/.exec(p))) {
      if (!user) return mustUser();
      return ok({ beatmap_id: Number(m[1]), me: user.id, rooms: st.boards[m[1]] || [] });
    }
    if (method === 'GET' && p === '/api/app/plays') {
      if (!user) return mustUser();
      const since = Number(q.get('since'));
      if (!Number.isFinite(since)) return fail(400, 'since must be a time in ms');
      const mine = st.plays.filter((x) => x && x.user === user.id && Number(x.at) >= since);
      const avg = mine.length ? mine.reduce((a, x) => a + Number(x.accuracy || 0), 0) / mine.length : null;
      return ok({ count: mine.length, avg_accuracy: avg });
    }
    if (p === '/api/me' && method === 'GET') return mustUser() || ok({ user: { id: user.id, username: user.username, consent: !!user.consent, settings: user.settings || {}, ...(user.active_room ? { active_room: user.active_room } : {}) } });
    if (p === '/api/me/settings' && method === 'PATCH') {
      if (!user) return mustUser();
      user.settings = Object.assign(user.settings || {}, json && typeof json === 'object' ? json : {});
      return ok({ ok: true });
    }
    if (p === '/api/me/consent' && (method === 'POST' || method === 'DELETE')) {
      if (!user) return mustUser();
      user.consent = method === 'POST';
      return ok({ ok: true, consent: user.consent });
    }
    // The View options kept on the account: the record and when it was last stored.
    if (p === '/api/me/view' && method === 'GET') {
      return mustUser() || ok({ opts: user.view ? user.view.opts : null, at: user.view ? user.view.at : 0 });
    }
    if (p === '/api/me/view' && method === 'PUT') {
      if (!user) return mustUser();
      if (!json || typeof json.opts !== 'object' || json.opts === null || Array.isArray(json.opts)) return fail(400, 'bad options');
      const at = Math.max(Date.now(), user.view ? user.view.at + 1 : 0);
      user.view = { opts: json.opts, at };
      return ok({ at });
    }
    if (p === '/api/logout' && method === 'POST') {
      if (token) delete st.users[token];
      return ok({ ok: true });
    }
    if (p === '/api/rooms/mine' && method === 'GET') {
      return mustUser() || ok({ rooms: Object.values(st.rooms).filter((r) => (r.members || []).includes(user.id)) });
    }
    if (p === '/api/rooms/join' && method === 'POST') {
      if (!user) return mustUser();
      if (!json || typeof json !== 'object' || Object.keys(json).join() !== 'code' || typeof json.code !== 'string') return fail(400, 'code: a room code');
      const room = st.rooms[json.code.toUpperCase()];
      if (!room) return fail(404, 'No room with that code.');
      room.members = Array.from(new Set([...(room.members || []), user.id]));
      return ok(room);
    }
    if (method === 'POST' && (m = /^\/api\/rooms\/([^/]+)\/close$/.exec(p))) {
      if (!user) return mustUser();
      const room = st.rooms[m[1]];
      if (!room) return fail(404, 'No room with that code.');
      room.closed = true;
      room.closed_at = Date.now();
      // The service keeps a bounded history and says how many old closed rooms it dropped.
      return ok({ ok: true, dropped: 0 });
    }
    if (method === 'GET' && (m = /^\/api\/rooms\/([^/]+)\/player\/(\d+)$/.exec(p))) {
      const room = st.rooms[m[1]];
      if (!room) return fail(404, 'No room with that code.');
      return ok({ scores: (room.players && room.players[m[2]]) || [] });
    }
    if (method === 'GET' && (m = /^\/api\/rooms\/([^/]+)\/feed$/.exec(p))) {
      const room = st.rooms[m[1]];
      if (!room) return fail(404, 'No room with that code.');
      const after = Number(q.get('after')) || 0;
      const events = (room.feed || []).filter((e) => Number(e.id) > after);
      return ok({ events, last_id: events.reduce((n, e) => Math.max(n, Number(e.id) || 0), after) });
    }
    if (method === 'GET' && (m = /^\/api\/playlists\/([^/]+)$/.exec(p))) {
      const list = st.playlists[decodeURIComponent(m[1])];
      return list ? ok(list) : fail(404, 'No playlist with that code.');
    }
    if (method === 'GET' && (m = /^\/api\/rooms\/([^/]+)$/.exec(p))) {
      const room = st.rooms[m[1]];
      return room ? ok(room) : fail(404, 'No room with that code.');
    }
    if (p === '/api/notifications' && method === 'GET') {
      return mustUser() || ok({ notifications: st.notifications, unread: st.notifications.filter((n) => n && !n.read).length });
    }
    if (p === '/api/notifications/read' && method === 'POST') {
      if (!user) return mustUser();
      for (const n of st.notifications) n.read = true;
      return ok({ ok: true });
    }
    if (p === '/api/users/search' && method === 'GET') {
      const term = (q.get('q') || '').toLowerCase();
      return ok({ users: st.people.filter((u) => term && String(u.username).toLowerCase().includes(term)) });
    }
    if (method === 'GET' && p === '/api/runs/categories') return ok({ categories: st.runs.categories || [] });
    if (method === 'GET' && p === '/api/runs/leaderboard') {
      const runs = st.runs.leaderboard || [];
      return ok({ runs, players: new Set(runs.map((r) => r && r.user_id)).size, total: runs.length });
    }
    if (method === 'GET' && p === '/api/runs/recent') return ok({ runs: st.runs.recent || [] });
    if (method === 'GET' && (m = /^\/api\/(watch\/players|recordings|friends|activity)$/.exec(p))) {
      const list = st.lists[m[1]] || [];
      if (!Array.isArray(list)) return ok(list);
      if (m[1] === 'watch/players') return ok({ players: list });
      if (m[1] === 'friends') return ok({ friends: list });
      if (m[1] === 'activity') return ok({ items: list, following: 0 });
      return ok({ items: list });
    }
    if (method === 'GET' && (m = /^\/api\/watch\/([^/]+)$/.exec(p))) {
      const w = st.watch[m[1]];
      return w ? ok(w) : fail(404, 'No match with that code.');
    }
    if (method === 'GET' && (m = /^\/api\/recordings\/of\/duel\/([^/]+)$/.exec(p))) {
      const r = st.duelRecordings[m[1]];
      return r ? ok(r) : fail(404, 'No recording of that match.');
    }
    if (method === 'GET' && (m = /^\/api\/replays\/(\d+)(\/download)?$/.exec(p))) {
      const r = st.replays[m[1]];
      const may = r && ((r.key && q.get('k') === r.key)
        || (user && (user.id === r.owner || (r.sharedWith || []).includes(user.id))));
      if (!may) return fail(404, 'not found');
      if (m[2]) return { status: 200, bytes: Buffer.from(r.bytes || []) };
      return ok(r.description || {});
    }
    const layouts = layoutRoute(method, p, st, json);
    if (layouts) return layouts;
    return fail(404, 'not found');
  }

  const wss = new WebSocketServer({ noServer: true });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname !== '/ws' && url.pathname !== '/ws/watch') { socket.destroy(); return; }
    wss.handleUpgrade(req, socket, head, (ws) => {
      const s = { ws, path: url.pathname, query: Object.fromEntries(url.searchParams), origin: req.headers.origin ?? null };
      svc.sockets.push(s);
      if (s.path === '/ws') attachLive(svc, s);
      if (s.path === '/ws/watch') serveWatch(svc, s);
      ws.on('message', (data) => {
        const text = data.toString();
        let message = text;
        try { message = JSON.parse(text); } catch (e) { /* kept as text */ }
        svc.wsMessages.push({ path: s.path, message });
      });
      ws.on('close', () => { svc.sockets = svc.sockets.filter((x) => x !== s); });
    });
  });

  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  svc.port = server.address().port;
  svc.url = `http://127.0.0.1:${svc.port}`;
  return svc;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const svc = await startService({ port: Number(process.env.PORT) || 0 });
  console.log(svc.port);
}
