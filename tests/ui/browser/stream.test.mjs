// The stream pages in Chromium against the real stream server (tests/native/online/stream_serve,
// built with the program), the fake tosu on 24050 and the fake service behind /proxy.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { startService } from '../../fakes/service.mjs';
import { startTosu, loadScene } from '../../fakes/tosu.mjs';
import { REPO } from '../../fakes/pages.mjs';

const SERVE = process.env.MIRELOQUIN_STREAM_SERVE || join(REPO, 'build', 'tests', 'native', 'online', 'stream_serve');
const KEY = '00112233445566778899aabb';
let skip = existsSync(SERVE) ? false : 'stream_serve is not built (set MIRELOQUIN_STREAM_SERVE)';

// The shim's tosu address is fixed: when another program holds it the tests say so and skip.
let tosu = null;
if (!skip) {
  try {
    tosu = await startTosu({ port: 24050 });
  } catch (e) {
    if (e && e.code === 'EADDRINUSE') skip = '127.0.0.1:24050 is taken by another program, so the fake tosu cannot listen there';
    else throw e;
  }
}

let browser, svc, serve, port = 0;
const lines = [];
async function send(line) {
  const n = lines.length;
  serve.stdin.write(line + '\n');
  await until(() => lines.slice(n).some((l) => l.startsWith('ok ')), 'stream_serve took ' + line.split(' ')[0]);
}
const layout = {
  live: { enabled: true, fx: 1, fy: 0, ax: 1, ay: 0 },
  run: { enabled: true, fx: 0, fy: 1, ax: 0, ay: 1 },
  board: { enabled: true, fx: 0.5, fy: 0.5, ax: 0.5, ay: 0.5, mon: 'HDMI-2' },
  keys: { enabled: false, fx: 0.5, fy: 0.5, ax: 0.5, ay: 0.5 },
};
const pageState = (extra = {}) => JSON.stringify({
  opts: { live: { show: 'always' }, run: { show: 'always' } }, scales: { live: 1 }, layout, zoom: 1,
  active_room: '', run: null, party: null, feed: null, notices: [], banner: null, ...extra,
});

before(async () => {
  if (skip) return;
  svc = await startService();
  serve = spawn(SERVE, [KEY, svc.url], { stdio: ['pipe', 'pipe', 'inherit'] });
  createInterface({ input: serve.stdout }).on('line', (l) => lines.push(l));
  const first = await until(() => lines.find((l) => l.startsWith('port ')), 'the server bound a port');
  port = Number(first.slice(5));
  assert.ok(port >= 24060 && port <= 24069, first);
  await send('game 1920 1080 1000');
  await send('flags 1 1 0');
  await send('push ' + pageState());
  browser = await launchChromium({ viewport: { width: 1920, height: 1080 } });
});
after(async () => {
  if (skip) { await tosu?.close(); return; }
  await browser?.close();
  serve.stdin.end();
  await new Promise((r) => serve.once('exit', r));
  await svc.close();
  await tosu.close();
});

const frameBoxes = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#stage iframe'), (f) => {
  const r = f.getBoundingClientRect();
  return { label: f.dataset.label, src: f.getAttribute('src'), left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}));

test('all.html places a frame for each overlay of the game at its anchor, none for another monitor', { skip }, async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${port}/all.html?k=${KEY}&preview=1`);
  const boxes = await until(async () => {
    const b = await frameBoxes(page);
    return b.length === 2 && b.every((f) => f.right - f.left !== 400) ? b : null;
  }, 'two frames sized by their overlays', 15000);
  const live = boxes.find((b) => b.label === 'live');
  const run = boxes.find((b) => b.label === 'run');
  assert.equal(live.src, `/index.html?w=live&k=${KEY}&s=1`);
  assert.equal(run.src, `/run.html?w=run&k=${KEY}&s=1`);
  assert.ok(Math.abs(live.right - 1920) < 1.5 && Math.abs(live.top) < 0.5, JSON.stringify(live));
  assert.ok(Math.abs(run.left) < 0.5 && Math.abs(run.bottom - 1080) < 1.5, JSON.stringify(run));
  // The overlay pages read tosu themselves through the shim's own connection.
  tosu.show('ws', loadScene('playing').filter((l) => l.frame && (l.feed || 'ws') === 'ws').at(-1).frame);
  const liveFrame = page.frames().find((f) => f.url().includes('w=live'));
  await until(async () => !(await liveFrame.evaluate(() => document.body.innerText)).includes('Waiting for osu!'), 'live data in the live overlay', 10000);
  await page.waitForTimeout(1000);  // the overlays' first paint, for the picture only
  await page.screenshot({ path: join(process.env.TMPDIR || '/tmp', 'mireloquin-all-overlays.png') });
  // The overlay page got the shim from the server: its head starts with it.
  const head = await liveFrame.evaluate(
    () => document.head.firstElementChild.getAttribute('src'));
  assert.equal(head, '/stream-shim.js');
  assert.deepEqual(errors, []);
  await page.close();
});

test('stream-away follows active and editing; /proxy reaches the service with the token', { skip }, async () => {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/index.html?w=live&k=${KEY}`);
  const away = () => page.evaluate(() => document.body.classList.contains('stream-away'));
  await until(async () => (await away()) === false, 'shown while active');
  await send('flags 0 1 0');
  await until(away, 'away while not active');
  await send('flags 0 1 1');
  await until(async () => (await away()) === false, 'shown while editing');
  assert.ok(await page.evaluate(() => document.documentElement.classList.contains('stream')));
  assert.equal(await page.evaluate(() => localStorage.getItem('token')), 'stream');
  await send('token s3cret');
  const reply = await page.evaluate(() => window.__APP__.core.invoke('backend_request', { method: 'GET', path: '/api/me', body: null }));
  assert.equal(typeof reply.status, 'number');
  const seen = svc.requests('GET /api/me').at(-1);
  assert.equal(seen.headers.authorization, 'Bearer s3cret');
  const refused = await page.evaluate(() => window.__APP__.core.invoke('backend_request', { method: 'GET', path: '/api/%72eplays/1/download' }).then(() => 'ok', (e) => e.message));
  assert.equal(refused, 'proxy 403');
  const other = await page.evaluate(() => window.__APP__.core.invoke('quit_app', {}).then(() => 'ok', (e) => e.message));
  assert.equal(other, 'not available in the stream view');
  await send('flags 1 1 0');
  await page.close();
});

test('inside the game a 1280-px frame of all.html reports its width and brings overlay-small', { skip }, async () => {
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.setContent(`<iframe style="border:0;width:1280px;height:720px" src="http://127.0.0.1:${port}/all.html?k=${KEY}&ig=1"></iframe>`);
  await until(() => lines.includes('event overlay-small'), 'overlay-small', 10000);
  await page.close();
});
