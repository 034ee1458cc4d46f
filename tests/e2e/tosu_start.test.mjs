// The real program under Xvfb with a tosu of its own to start: the fake tosu stands in a folder
// of the player's home as the executable "tosu" and reads its allow-list from the tosu.env beside
// it, as tosu does. At start the program lets its pages into that list (keeping a backup), starts
// tosu, the hub passes tosu's Origin check, and quitting stops the tosu the program started but
// not one the player started. tosu's address cannot be moved, so when another program holds the
// port the tests are skipped and say so.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, chmodSync, existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import WebSocket from 'ws';
import { Session, run, waitFor } from './harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const TOSU_PORT = 24050;
const FAKE = resolve('tests/fakes/tosu.mjs');

async function portFree(port) {
  return new Promise((done) => {
    const srv = createServer();
    srv.once('error', () => done(false));
    srv.listen(port, '127.0.0.1', () => srv.close(() => done(true)));
  });
}
async function listening(port) {
  return !(await portFree(port));
}
function alive(pid) {
  try { process.kill(pid, 0); return true; } catch (e) { return false; }
}

const skip = (await portFree(TOSU_PORT)) ? false
  : `127.0.0.1:${TOSU_PORT} is taken by another program (a real tosu or another test), so no tosu can be started there`;

let s, app, dir;
before(async () => {
  if (skip) return;
  s = new Session();
  await s.start();
  dir = join(s.home, 'tosu');
  mkdirSync(dir, { recursive: true });
  // The player's own tosu.env, without the app's host.
  writeFileSync(join(dir, 'tosu.env'), 'ALLOWED_IPS=127.0.0.1,localhost\r\nPOLL_RATE=150\r\n');
  const exe = join(dir, 'tosu');
  writeFileSync(exe, `#!/bin/sh\necho $$ > "${dir}/pid"\nexec "${process.execPath}" "${FAKE}" --env "${dir}/tosu.env"\n`);
  chmodSync(exe, 0o755);
  // As a new player: a start made only to pass the first-run setup would start this tosu too.
  app = await s.launch(BIN, [], {}, { firstRun: true });
});
after(async () => {
  if (s) await s.stop();
  if (dir && existsSync(join(dir, 'pid'))) {
    const pid = Number(readFileSync(join(dir, 'pid'), 'utf8'));
    if (pid && alive(pid)) process.kill(pid, 'SIGKILL');
  }
});

test('at start the app lets its pages into tosu.env, keeps a backup and starts tosu, which lets the hub in', { skip }, async () => {
  await waitFor(() => listening(TOSU_PORT), { what: 'the tosu the app started', timeout: 60000, interval: 200 });
  const env = readFileSync(join(dir, 'tosu.env'), 'utf8');
  assert.match(env, /^ALLOWED_IPS=127\.0\.0\.1,localhost,mireloquin\.localhost\r$/m);
  assert.match(env, /^OPEN_DASHBOARD_ON_STARTUP=false/m);
  assert.equal(readFileSync(join(dir, 'tosu.env.bak-before-mireloquin'), 'utf8'), 'ALLOWED_IPS=127.0.0.1,localhost\r\nPOLL_RATE=150\r\n');
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!document.getElementById("tosu-pill")'),
    { what: 'the hub page', timeout: 30000 });
  await waitFor(async () => (await run(app, 'hub', 'return document.getElementById("tosu-pill").className')) === 'pill on',
    { what: 'the tosu pill on', timeout: 60000, interval: 200 });
  const info = await run(app, 'hub', 'return await window.__APP__.core.invoke("tosu_info")');
  assert.equal(info.found, true);
  assert.equal(info.path, join(dir, 'tosu'));
});

test("the in-game overlay is placed over tosu's settings socket at the size asked", { skip }, async () => {
  const placed = await run(app, 'hub', 'return await InGame.place(1366, 768)');
  assert.equal(placed, true);
  const ws = new WebSocket(`ws://127.0.0.1:${TOSU_PORT}/websocket/commands?l=__ingame__`);
  await new Promise((ok, bad) => { ws.on('open', ok); ws.on('error', () => bad(new Error('no settings socket'))); });
  const answer = new Promise((ok) => { ws.on('message', (data) => ok(JSON.parse(String(data)))); });
  ws.send('getSettings:__ingame__:');
  const { message } = await answer;
  ws.close();
  const entry = message.profiles[0].overlays.find((o) => o.folderName === 'mireloquin');
  assert.deepEqual([entry.width, entry.height, entry.url], [1366, 768, 'tosu://server/mireloquin']);
});

test('quitting stops the tosu the app started', { skip }, async () => {
  await waitFor(() => existsSync(join(dir, 'pid')), { what: 'the started tosu', timeout: 60000 });
  const pid = Number(readFileSync(join(dir, 'pid'), 'utf8'));
  assert.ok(alive(pid));
  run(app, 'hub', 'window.__APP__.core.invoke("quit_app"); return 1').catch(() => {});
  const { code } = await app.exited;
  assert.equal(code, 0);
  await waitFor(() => !alive(pid), { what: 'tosu stopped with the app', timeout: 10000 });
  // The record of the start is cleared, so the next start does not take a stranger's tosu for it.
  const record = readdirSync(s.root, { recursive: true }).map(String).find((f) => f.endsWith('tosu.json'));
  assert.ok(record, 'tosu.json written');
  assert.equal(JSON.parse(readFileSync(join(s.root, record), 'utf8')).started_by_app, false);
});
