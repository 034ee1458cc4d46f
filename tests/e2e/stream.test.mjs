// The real program under Xvfb with the stream server switched on from the hub: stream.json holds
// the key (readable by this user only), and Chromium loads all.html with that key from the port
// the program reports, with the hub's pushed state in /stream.json.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { Session, run, waitFor, IDENTIFIER } from './harness.mjs';
import { launchChromium } from '../fakes/chromium.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
let s, app, browser;

before(async () => {
  s = new Session();
  await s.start();
  app = await s.launch(BIN);
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof Stream === "object"'),
    { what: 'the hub page with its stream card', timeout: 30000 });
  browser = await launchChromium({ viewport: { width: 1280, height: 720 } });
});
after(async () => {
  await browser?.close();
  if (s) await s.stop();
});

test('switched on, the server serves all.html and the pushed state with the key of stream.json', async () => {
  const file = join(s.env.APPDATA, IDENTIFIER, 'stream.json');
  const before = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(before.enabled, false);
  assert.match(before.key, /^[0-9a-f]{24}$/);
  assert.equal(statSync(file).mode & 0o777, 0o600);
  await run(app, 'hub', `return await window.__APP__.core.invoke('stream_set_enabled', { on: true })`);
  const info = await waitFor(async () => {
    const i = await run(app, 'hub', `return await window.__APP__.core.invoke('stream_info', {})`);
    return i.port ? i : null;
  }, { what: 'a bound port', timeout: 10000 });
  assert.ok(info.port >= 24060 && info.port <= 24069);
  assert.equal(info.key, before.key);
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { enabled: true, key: before.key });
  // The card follows the switch within its three seconds and pushes the page state.
  await waitFor(async () => (await run(app, 'hub', `return await window.__APP__.core.invoke('stream_info', {})`)).has_state,
    { what: 'the hub pushed its state', timeout: 15000 });
  const page = await browser.newPage();
  const answer = await page.goto(`http://127.0.0.1:${info.port}/all.html?k=${info.key}`);
  assert.equal(answer.status(), 200);
  assert.equal(answer.headers()['cache-control'], 'no-store');
  assert.equal(await page.title(), 'Mireloquin — all overlays');
  const snap = await page.evaluate(async (key) => (await fetch('/stream.json', { headers: { 'X-Stream-Key': key } })).json(), info.key);
  assert.deepEqual(Object.keys(snap), ['active', 'running', 'native', 'editing', 'game', 'state']);
  assert.ok(snap.state.opts && snap.state.layout, JSON.stringify(snap.state).slice(0, 200));
  const keyless = await page.evaluate(async () => (await fetch('/stream.json')).status);
  assert.equal(keyless, 404);
  await page.close();
  await run(app, 'hub', `return await window.__APP__.core.invoke('stream_set_enabled', { on: false })`);
  await waitFor(async () => (await run(app, 'hub', `return await window.__APP__.core.invoke('stream_info', {})`)).port === 0,
    { what: 'port 0 once off', timeout: 5000 });
});
