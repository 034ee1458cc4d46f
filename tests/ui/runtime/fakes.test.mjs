// The fakes later page work stands on: they run alone, and behave as the real services do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, writeFileSync, mkdtempSync, rmSync, utimesSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import WebSocket from 'ws';
import { startService, TINY_PNG } from '../../fakes/service.mjs';
import { startTosu } from '../../fakes/tosu.mjs';
import { mainFrame, v2From } from '../../fixtures/tosu/frames.mjs';
import { createBus, openWindow, flush, keptFile, startPages } from '../../fakes/pages.mjs';

async function runAlone(t, script, env = {}) {
  const child = spawn(process.execPath, [script], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => child.kill());
  let out = '';
  for await (const chunk of child.stdout) {
    out += chunk;
    if (out.includes('\n')) break;
  }
  return Number(out.trim());
}

test('the fake service runs alone and prints its port', async (t) => {
  const port = await runAlone(t, 'tests/fakes/service.mjs');
  assert.ok(port > 0);
  const res = await fetch(`http://127.0.0.1:${port}/api/app/version`);
  assert.equal(res.status, 200);
  assert.equal((await res.json()).latest, '0.0.0');
});

test('the fake tosu runs alone', async (t) => {
  const port = await runAlone(t, 'tests/fakes/tosu.mjs', { PORT: '0' });
  assert.ok(port > 0);
  const ws = new WebSocket(`ws://127.0.0.1:${port}/websocket/v2`);
  await once(ws, 'open');
  ws.close();
});

test('service: CORS for the app origin, with the Authorization preflight', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  for (const [origin, allowed] of [['app://mireloquin.localhost', true], ['app://localhost', true], ['http://127.0.0.1:5555', true], ['https://evil.example', false]]) {
    const res = await fetch(svc.url + '/api/me', { method: 'OPTIONS', headers: {
      Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' } });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
    if (allowed) assert.match(res.headers.get('access-control-allow-headers'), /Authorization/);
  }
});

test('service: seeded state, scripted replies, the log, pictures and sockets', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  svc.seed({ users: { tk: { id: 3, username: 'Tallow' } } });
  const get = (path, token) => fetch(svc.url + path, { headers: token ? { Authorization: 'Bearer ' + token } : {} });
  assert.equal((await get('/api/me')).status, 401);
  assert.equal((await (await get('/api/me', 'tk')).json()).user.username, 'Tallow');
  svc.reply('GET /api/me', { status: 503, body: { error: 'busy' }, times: 2 });
  assert.equal((await get('/api/me', 'tk')).status, 503);
  assert.equal((await get('/api/me', 'tk')).status, 503);
  assert.equal((await get('/api/me', 'tk')).status, 200, 'scripted replies run out');
  const feedback = (body) => fetch(svc.url + '/api/feedback', { method: 'POST', headers: { Authorization: 'Bearer tk' }, body });
  const sent = '{"kind":"idea","message":"hi there","app_version":"1.0.0"}';
  assert.equal((await feedback(sent)).status, 200);
  // A body of another shape is refused and kept nowhere, though it is logged as it came.
  assert.equal((await feedback('{"text":"hi there"}')).status, 400);
  const logged = svc.requests('POST /api/feedback');
  assert.deepEqual(logged.map((r) => r.body), [sent, '{"text":"hi there"}']);
  assert.deepEqual(logged[1].json, { text: 'hi there' });
  assert.equal(logged[0].headers.authorization, 'Bearer tk');
  assert.deepEqual(svc.state.feedback, [{ user: 3, body: JSON.parse(sent) }]);
  const png = await get('/flags/w40/pl.png');
  assert.equal(png.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await png.arrayBuffer()), TINY_PNG);
  assert.equal((await get('/avatars/4411')).status, 200);
  // Sign-in: the code is known once the browser opened the page; the poll answers the token.
  const code = 'ab'.repeat(24);
  assert.equal((await get('/login?app_code=' + code)).status, 200);
  assert.deepEqual(svc.logins(), [code]);
  assert.deepEqual(await (await get('/api/app/poll?code=' + code)).json(), { token: null });
  svc.complete(code, 'new-token');
  assert.deepEqual(await (await get('/api/app/poll?code=' + code)).json(), { token: 'new-token' });
  assert.equal((await get('/login?app_code=nothex')).status, 400);
  // The live sockets record what pages send and push what the test sends, once signed in.
  for (const path of ['/ws', '/ws/watch']) {
    const ws = new WebSocket(`ws://127.0.0.1:${svc.port}${path}?token=tk`, { origin: 'app://localhost' });
    await once(ws, 'open');
    const hello = once(ws, 'message');
    ws.send(JSON.stringify({ t: 'auth', token: 'tk' }));
    assert.equal(JSON.parse((await hello)[0].toString()).t, 'hello', path);
    const got = once(ws, 'message');
    svc.push(path, { type: 'party', n: 1 });
    assert.deepEqual(JSON.parse((await got)[0].toString()), { type: 'party', n: 1 });
    ws.close();
  }
  assert.deepEqual(svc.wsMessages.map((m) => m.path), ['/ws', '/ws/watch']);
});

test('tosu: origins, unknown paths, stop and restart on the same port', async (t) => {
  const tosu = await startTosu();
  t.after(() => tosu.close());
  const ws = new WebSocket(tosu.url, { origin: 'app://localhost' });
  await once(ws, 'open');
  assert.deepEqual(tosu.origins, [{ path: '/ws', origin: 'app://localhost' }]);
  const bad = new WebSocket(`ws://127.0.0.1:${tosu.port}/json`);
  await once(bad, 'error');
  const port = tosu.port;
  const closed = once(ws, 'close');
  await tosu.stop();
  await closed;
  await tosu.restart();
  assert.equal(tosu.port, port);
  const again = new WebSocket(tosu.url);
  await once(again, 'open');
  const msg = once(again, 'message');
  await tosu.waitFor('ws');
  tosu.push('ws', { menu: { state: 2 } });
  assert.deepEqual(JSON.parse((await msg)[0].toString()), { menu: { state: 2 } });
  again.close();
});

test('tosu: every 150 ms a full frame on both feeds, repeats included, nothing while no game runs', async (t) => {
  const tosu = await startTosu();
  t.after(() => tosu.close());
  const got = { ws: [], v2: [] };
  for (const [feed, path] of [['ws', '/ws'], ['v2', '/websocket/v2']]) {
    const ws = new WebSocket(`ws://127.0.0.1:${tosu.port}${path}`);
    t.after(() => ws.close());
    ws.on('message', (m) => got[feed].push([Date.now(), m.toString()]));
    await once(ws, 'open');
  }
  await new Promise((r) => setTimeout(r, 400));
  assert.deepEqual([got.ws.length, got.v2.length], [0, 0], 'no game: the sockets open, nothing comes');
  assert.equal(tosu.pollMs, 150, "tosu's own pace");
  const main = mainFrame({ menu: { state: 0 } });
  tosu.show('ws', main);
  tosu.show('v2', v2From(main));
  const from = tosu.polls;
  for (let i = 0; i < 4; i++) await tosu.nextPoll();
  tosu.quit();
  const polls = tosu.polls - from;
  await new Promise((r) => setTimeout(r, 100));
  for (const feed of ['ws', 'v2']) {
    assert.equal(got[feed].length, polls, `${feed}: one frame a poll`);
    assert.equal(new Set(got[feed].map(([, text]) => text)).size, 1, `${feed}: the same frame again and again`);
  }
  assert.deepEqual(JSON.parse(got.ws[0][1]), main, 'in full');
  await tosu.nextPoll();
  await tosu.nextPoll();
  await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual([got.ws.length, got.v2.length], [polls, polls], 'osu! closed: nothing more');
});

test('page interface stand-in: unknown commands, unknown windows, a service that is down', async () => {
  const bus = createBus({ serviceUrl: 'http://127.0.0.1:1' });
  const p = openWindow({ bus, scripts: [] });
  const outcome = (expr) => p.run(`(${expr}).then((v) => ['ok', v], (e) => ['fail', e])`).then((r) => JSON.parse(JSON.stringify(r)));
  assert.deepEqual(await outcome('__APP__.core.invoke("nope", {})'), ['fail', 'Command nope not found']);
  assert.deepEqual(await outcome('__APP__.event.emitTo("ghost", "x", 1)'), ['fail', 'window "ghost" not found']);
  assert.deepEqual(await outcome('__APP__.core.invoke("backend_request", { method: "GET", path: "/api/me" })'), ['fail', 'network error']);
  assert.deepEqual(await outcome('__APP__.core.invoke("backend_request", { method: "GET", path: "/etc/passwd" })'), ['fail', 'bad path']);
  assert.deepEqual(await outcome('__APP__.window.getCurrentWindow().minimize()'), ['ok', null]);
  assert.deepEqual(bus.windowCalls, [{ label: 'hub', method: 'minimize', args: [] }]);
  assert.equal(await p.run('__APP__.app.getVersion()'), '0.0.0');
  // A page that already has an interface keeps it.
  const pre = openWindow({ bus: null, scripts: [] });
  pre.run('window.__APP__ = { mine: true }; window.__APP_STUB_HOST__ = { call() {} }');
  pre.run(readFileSync('tests/fakes/app-stub.js', 'utf8'));
  assert.equal(pre.run('__APP__.mine'), true);
  // Events: listen, emit to all, and unlisten.
  p.window.__seen = [];
  await p.run('__APP__.event.listen("ping", (e) => __seen.push(e.payload)).then((off) => { window.__off = off; })');
  await p.run('__APP__.event.emit("ping", { n: 1 })');
  await flush();
  p.run('__off()');
  bus.broadcast('ping', { n: 2 });
  await flush();
  assert.deepEqual(p.json('__seen'), [{ n: 1 }]);
});


test('tosu: the allow-list of tosu.env decides who opens a socket; the settings socket keeps what is saved', async (t) => {
  const { mkdtempSync, writeFileSync } = await import('node:fs');
  const { join } = await import('node:path');
  const { tmpdir } = await import('node:os');
  const dir = mkdtempSync(join(tmpdir(), 'fake-tosu-'));
  writeFileSync(join(dir, 'tosu.env'), 'POLL_RATE=150\r\n  ALLOWED_IPS=127.0.0.1,localhost,absolute,mireloquin.localhost\r\n');
  const tosu = await startTosu({ envFile: join(dir, 'tosu.env'), settings: { profiles: [] } });
  t.after(() => tosu.close());
  const tryOpen = (headers) => new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${tosu.port}/ws`, { headers });
    ws.on('open', () => { ws.close(); resolve('open'); });
    ws.on('unexpected-response', (req, res) => resolve(res.statusCode));
    ws.on('error', () => resolve('error'));
  });
  const cases = [
    [{ Origin: 'http://mireloquin.localhost' }, 'open'],
    [{ Origin: 'http://127.0.0.1:5173' }, 'open'],
    [{ Origin: 'http://evil.example' }, 403],
    [{ Referer: 'http://evil.example/page' }, 403],
    [{ Referer: 'http://localhost/page' }, 'open'],
    [{}, 'open'],
  ];
  for (const [headers, want] of cases) assert.equal(await tryOpen(headers), want, JSON.stringify(headers));
  assert.deepEqual(tosu.refused.map((r) => r.origin), ['http://evil.example', 'http://evil.example/page']);
  // Without a tosu.env line tosu's own default holds, which lacks the app's host.
  const { allowedFromEnv } = await import('../../fakes/tosu.mjs');
  assert.deepEqual(allowedFromEnv('OPEN_DASHBOARD_ON_STARTUP=false\n'), ['127.0.0.1', 'localhost', 'absolute']);

  const ws = new WebSocket(`ws://127.0.0.1:${tosu.port}/websocket/commands?l=__ingame__`);
  await once(ws, 'open');
  ws.send('getSettings:__ingame__:');
  const [first] = await once(ws, 'message');
  assert.deepEqual(JSON.parse(String(first)), { command: 'getSettings', message: { profiles: [] } });
  ws.send('saveSettings:__ingame__:' + JSON.stringify({ profiles: [{ id: 'default' }] }));
  ws.send('updateSettings:__ingame__:' + JSON.stringify({ profiles: [{ id: 'default' }] }));
  ws.send('getSettings:__ingame__:');
  const [second] = await once(ws, 'message');
  assert.deepEqual(JSON.parse(String(second)).message, { profiles: [{ id: 'default' }] });
  assert.deepEqual(tosu.commands.map((c) => c.name), ['getSettings', 'saveSettings', 'updateSettings', 'getSettings']);
  ws.close();
});

test('tosu: a fake that finds its port taken refuses and leaves nothing that keeps the process alive', async (t) => {
  const held = await startTosu({ port: 0 });
  t.after(() => held.close());
  const child = spawn(process.execPath, ['--input-type=module', '-e',
    `import('${new URL('../../fakes/tosu.mjs', import.meta.url).href}').then((m) => m.startTosu({ port: ${held.port} })).catch((e) => console.log(e.code));`],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  // One that hangs is ended here, so the check fails instead of holding the run.
  const stuck = setTimeout(() => child.kill('SIGKILL'), 20000);
  const [code, signal] = await once(child, 'exit');
  clearTimeout(stuck);
  assert.deepEqual([code, signal], [0, null], 'the process ended by itself');
  assert.equal(out.trim(), 'EADDRINUSE');
});

test('pages server: files answered from memory, a file changed on disk read again, none for what is missing', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'mireloquin-kept-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const file = join(dir, 'page.js');
  writeFileSync(file, 'one');
  assert.equal(String(keptFile(file)), 'one');
  assert.equal(keptFile(file), keptFile(file), 'the same bytes, not read again');
  writeFileSync(file, 'three');
  assert.equal(String(keptFile(file)), 'three', 'a new size');
  writeFileSync(file, 'seven');
  utimesSync(file, new Date(), new Date(Date.now() + 5000));
  assert.equal(String(keptFile(file)), 'seven', 'the same size, a new time of change');
  assert.equal(keptFile(join(dir, 'missing.js')), null);
  assert.equal(keptFile(dir), null, 'a folder is no file');

  const pages = await startPages();
  t.after(() => pages.close());
  const hub = await fetch(pages.origin + '/hub.html');
  assert.equal(hub.status, 200);
  assert.equal(await hub.text(), readFileSync('ui/hub.html', 'utf8'));
  for (const path of ['/nothing-here.js', '/fonts', '/%2e%2e/package.json']) {
    assert.equal((await fetch(pages.origin + path)).status, 404, path);
  }
});
