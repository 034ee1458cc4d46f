// A fake tosu: the two live-data WebSockets on 127.0.0.1 (/ws and /websocket/v2). As tosu does,
// it sends each feed's frame of the moment to every client of that feed every poll (150 ms by
// default), in full and again when nothing changed, and nothing while no game runs (the sockets
// still open). Scenes from tests/fixtures/tosu/*.jsonl set those frames one line at a time. It
// also drops every connection, stops and starts again on the same port, and records the Origin
// each client sent. Given an allow-list (or a tosu.env to read it from, as tosu does at start) it
// refuses an upgrade with 403 unless the hostname of the Origin (or Referer) is listed or neither
// header came. Its settings socket (/websocket/commands) answers getSettings with the settings it
// holds and keeps what saveSettings and updateSettings send.
//   node tests/fakes/tosu.mjs [--env tosu.env] [scene ...]   listens on 24050 (PORT overrides) and
//   loops the scenes
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { WebSocketServer } from 'ws';

const HERE = dirname(fileURLToPath(import.meta.url));
export const SCENES = join(HERE, '..', 'fixtures', 'tosu');
const FEEDS = { '/ws': 'ws', '/websocket/v2': 'v2' };

// A scene: one JSON object a line, {feed: "ws" | "v2" (default "ws"), wait: ms before it
// (default 0), frame: what that feed sends from now on}, {quit: true} (the game closes: nothing
// is sent until the next frame) or {text: a raw message, sent once} for messages that are not JSON.
export function loadScene(name) {
  const file = name.includes('/') ? name : join(SCENES, name.endsWith('.jsonl') ? name : name + '.jsonl');
  return readFileSync(file, 'utf8').split('\n').filter((l) => l.trim() !== '').map((line, i) => {
    try { return JSON.parse(line); } catch (e) { throw new Error(`${file}:${i + 1}: ${e.message}`); }
  });
}

// The hosts of tosu.env's ALLOWED_IPS lines (tosu's default when there is none), as tosu reads them.
export function allowedFromEnv(text) {
  let list = null;
  for (const raw of String(text).split(/\r?\n/)) {
    const line = raw.trimStart();
    if (!line.startsWith('ALLOWED_IPS=')) continue;
    list = line.slice('ALLOWED_IPS='.length).split(',').map((h) => h.trim()).filter(Boolean);
  }
  return list || ['127.0.0.1', 'localhost', 'absolute'];
}

function hostOf(value) {
  try { return new URL(value).hostname; } catch (e) { return ''; }
}

// allowed: the hostnames let in (null lets everyone in); envFile: read it from that tosu.env.
// settings: what getSettings answers at first.
// The fake tosu on tosu's own address (127.0.0.1:24050, which the pages have built in): {tosu},
// or {skip: why} when another program holds the port, since the address cannot be moved.
export async function startTosuOnItsPort() {
  try {
    return { tosu: await startTosu({ port: 24050 }), skip: false };
  } catch (e) {
    if (e && e.code === 'EADDRINUSE') {
      return { tosu: null, skip: '127.0.0.1:24050 is taken by another program (a real tosu or another test), so the fake tosu cannot listen there' };
    }
    throw e;
  }
}

export async function startTosu({ port = 0, pollMs = 150, allowed = null, envFile = null, settings = null } = {}) {
  if (envFile) {
    let text = '';
    try { text = readFileSync(envFile, 'utf8'); } catch (e) { /* tosu starts with its defaults */ }
    allowed = allowedFromEnv(text);
  }
  const wss = new WebSocketServer({ noServer: true });
  const clients = new Set();
  // What each feed sends at every poll: the JSON text of the game's frame, or null (no game).
  const now = { ws: null, v2: null };
  let polls = 0;
  let waiting = [];
  const tosu = {
    port: 0, origins: [], refused: [], connections: 0, server: null, pollMs, allowed,
    // The settings socket: what getSettings answers, and every command received, in order.
    settings, commands: [],
    get url() { return `ws://127.0.0.1:${tosu.port}/ws`; },
    get polls() { return polls; },
    clients(feed) { return Array.from(clients).filter((c) => !feed || c.feed === feed); },
    // Sends one message at once to every client of a feed, outside the polls (tosu never sends
    // anything else; for messages that are not JSON).
    push(feed, frame) {
      const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
      for (const c of clients) if (c.feed === feed && c.ws.readyState === 1) c.ws.send(text);
    },
    // The frame a feed sends from the next poll on.
    show(feed, frame) { now[feed] = JSON.stringify(frame); },
    // osu! closes: the polls send nothing until a frame is shown again.
    quit() { now.ws = null; now.v2 = null; },
    get running() { return now.ws !== null || now.v2 !== null; },
    // Resolves once the next poll has sent what is shown now.
    nextPoll() { return new Promise((r) => waiting.push(r)); },
    // Replays a scene (a name in tests/fixtures/tosu or a list of lines); each line's frame is
    // sent by at least one poll before the next line. Resolves when done.
    async play(scene) {
      const lines = typeof scene === 'string' ? loadScene(scene) : scene;
      for (const line of lines) {
        if (line.wait) await new Promise((r) => setTimeout(r, line.wait));
        if (line.text !== undefined) { tosu.push(line.feed || 'ws', String(line.text)); continue; }
        if (line.quit) tosu.quit(); else tosu.show(line.feed || 'ws', line.frame);
        await tosu.nextPoll();
      }
    },
    // Waits until n clients of a feed are connected.
    async waitFor(feed, n = 1, ms = 10000) {
      const end = Date.now() + ms;
      while (tosu.clients(feed).length < n) {
        if (Date.now() > end) throw new Error(`no ${feed} client after ${ms} ms`);
        await new Promise((r) => setTimeout(r, 10));
      }
    },
    dropAll() { for (const c of clients) c.ws.terminate(); clients.clear(); },
    async stop() {
      tosu.dropAll();
      if (!tosu.server) return;
      const s = tosu.server;
      tosu.server = null;
      await new Promise((r) => { s.closeAllConnections?.(); s.close(() => r()); });
    },
    async restart() { await tosu.stop(); await listen(tosu.port); },
    close() { clearInterval(timer); return tosu.stop().then(() => wss.close()); },
  };
  // Within a poll the second feed goes first, so its values usually enter the main frame of the
  // same poll; the broker must not count on it (tosu's two feeds keep their own pace).
  const poll = () => {
    polls++;
    for (const feed of ['v2', 'ws']) {
      if (now[feed] === null) continue;
      for (const c of clients) if (c.feed === feed && c.ws.readyState === 1) c.ws.send(now[feed]);
    }
    const done = waiting;
    waiting = [];
    for (const r of done) r();
  };
  const timer = setInterval(poll, pollMs);
  // "name:profile:payload"; only the settings commands are known here.
  const onCommand = (ws, text) => {
    const m = /^([A-Za-z]+):([^:]*):([\s\S]*)$/.exec(text);
    if (!m) return;
    const [, name, profile, payload] = m;
    let value = null;
    if (payload) { try { value = JSON.parse(payload); } catch (e) { value = payload; } }
    tosu.commands.push({ name, profile, value });
    if (name === 'getSettings') ws.send(JSON.stringify({ command: 'getSettings', message: tosu.settings }));
    else if (name === 'saveSettings' && value && typeof value === 'object') tosu.settings = value;
  };
  const listen = (p) => new Promise((resolve, reject) => {
    const server = createServer((req, res) => { res.writeHead(404); res.end(); });
    server.on('upgrade', (req, socket, head) => {
      const path = new URL(req.url, 'http://127.0.0.1').pathname;
      const feed = path === '/websocket/commands' ? 'commands' : FEEDS[path];
      const origin = req.headers.origin ?? null;
      tosu.origins.push({ path, origin });
      if (!feed) { socket.destroy(); return; }
      const from = origin ?? req.headers.referer ?? null;
      if (tosu.allowed && from !== null && !tosu.allowed.includes(hostOf(from))) {
        tosu.refused.push({ path, origin: from });
        socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
        return;
      }
      wss.handleUpgrade(req, socket, head, (ws) => {
        const client = { ws, feed, origin: req.headers.origin ?? null };
        clients.add(client);
        tosu.connections++;
        if (feed === 'commands') ws.on('message', (data) => onCommand(ws, String(data)));
        ws.on('close', () => clients.delete(client));
        ws.on('error', () => clients.delete(client));
      });
    });
    server.once('error', reject);
    server.listen(p, '127.0.0.1', () => { tosu.server = server; tosu.port = server.address().port; resolve(); });
  });
  try {
    await listen(port);
  } catch (e) {
    // A port held by someone else: nothing of this fake may keep the process alive.
    clearInterval(timer);
    wss.close();
    throw e;
  }
  return tosu;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  const at = args.indexOf('--env');
  const envFile = at >= 0 ? args.splice(at, 2)[1] : null;
  const tosu = await startTosu({ port: process.env.PORT !== undefined && process.env.PORT !== "" ? Number(process.env.PORT) : 24050, envFile });
  console.log(tosu.port);
  const scenes = args;
  if (scenes.length) {
    for (;;) {
      for (const s of scenes) await tosu.play(s);
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}
