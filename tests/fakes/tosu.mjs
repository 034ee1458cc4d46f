// A fake tosu: the two live-data WebSockets on 127.0.0.1 (/ws and /websocket/v2). It replays
// scenes from tests/fixtures/tosu/*.jsonl, pushes single frames, drops every connection, stops
// and starts again on the same port, and records the Origin each client sent.
//   node tests/fakes/tosu.mjs [scene ...]   listens on 24050 (PORT overrides) and loops the scenes
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { WebSocketServer } from 'ws';

const HERE = dirname(fileURLToPath(import.meta.url));
export const SCENES = join(HERE, '..', 'fixtures', 'tosu');
const FEEDS = { '/ws': 'ws', '/websocket/v2': 'v2' };

// A scene: one JSON object a line, {feed: "ws" | "v2" (default "ws"), wait: ms before it
// (default 0), frame: the message} or {text: a raw message} for messages that are not JSON.
export function loadScene(name) {
  const file = name.includes('/') ? name : join(SCENES, name.endsWith('.jsonl') ? name : name + '.jsonl');
  return readFileSync(file, 'utf8').split('\n').filter((l) => l.trim() !== '').map((line, i) => {
    try { return JSON.parse(line); } catch (e) { throw new Error(`${file}:${i + 1}: ${e.message}`); }
  });
}

export async function startTosu({ port = 0 } = {}) {
  const wss = new WebSocketServer({ noServer: true });
  const clients = new Set();
  const tosu = {
    port: 0, origins: [], connections: 0, server: null,
    get url() { return `ws://127.0.0.1:${tosu.port}/ws`; },
    clients(feed) { return Array.from(clients).filter((c) => !feed || c.feed === feed); },
    // Sends one message to every client of a feed; a frame object is sent as JSON text.
    push(feed, frame) {
      const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
      for (const c of clients) if (c.feed === feed && c.ws.readyState === 1) c.ws.send(text);
    },
    // Replays a scene (a name in tests/fixtures/tosu or a list of lines); resolves when done.
    async play(scene) {
      const lines = typeof scene === 'string' ? loadScene(scene) : scene;
      for (const line of lines) {
        if (line.wait) await new Promise((r) => setTimeout(r, line.wait));
        tosu.push(line.feed || 'ws', line.text !== undefined ? String(line.text) : line.frame);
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
    close() { return tosu.stop().then(() => wss.close()); },
  };
  const listen = (p) => new Promise((resolve, reject) => {
    const server = createServer((req, res) => { res.writeHead(404); res.end(); });
    server.on('upgrade', (req, socket, head) => {
      const path = new URL(req.url, 'http://127.0.0.1').pathname;
      const feed = FEEDS[path];
      tosu.origins.push({ path, origin: req.headers.origin ?? null });
      if (!feed) { socket.destroy(); return; }
      wss.handleUpgrade(req, socket, head, (ws) => {
        const client = { ws, feed, origin: req.headers.origin ?? null };
        clients.add(client);
        tosu.connections++;
        ws.on('close', () => clients.delete(client));
        ws.on('error', () => clients.delete(client));
      });
    });
    server.once('error', reject);
    server.listen(p, '127.0.0.1', () => { tosu.server = server; tosu.port = server.address().port; resolve(); });
  });
  await listen(port);
  return tosu;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const tosu = await startTosu({ port: Number(process.env.PORT) || 24050 });
  console.log(tosu.port);
  const scenes = process.argv.slice(2);
  if (scenes.length) {
    for (;;) {
      for (const s of scenes) await tosu.play(s);
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}
