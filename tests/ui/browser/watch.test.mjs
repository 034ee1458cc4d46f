// Live spectating in Chromium over the fake service's /ws/watch: a publisher page fed cursor
// batches, a watcher page that receives them on the service's clock, a dropped connection
// announced again, the own channel refused, chat with the unsent line, and the theater's keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { startPages, createBus, openChromiumPage, testPage } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { watchState } from '../../fakes/service-watch.mjs';

const SCRIPTS = ['i18n.js', 'config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'spectate-audio.js', 'cursor-replay.js',
  'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'spectate.js'];
const BODY = '<section id="tab-watch"><div id="watch-body"></div></section><section id="tab-stream"><div id="stream-body"></div></section><b id="stream-badge"></b>';
const OFFSET = 250000;
let browser, pages, svc, bus, pub, viewer;
const said = { pub: [], viewer: [] };

async function open(label, host, tokenValue) {
  return openChromiumPage(browser, bus, {
    label, url: host + '/watch-test.html',
    setup: async (page) => {
      page.on('pageerror', (e) => said[label].push(['pageerror', String(e)]));
      await page.exposeBinding('__sayOut', (src, text, bad) => said[label].push([text, !!bad]));
      await page.addInitScript((tk) => { localStorage.setItem('token', tk); window.__say = (t, b) => window.__sayOut(t, b); }, tokenValue);
    },
  });
}

before(async () => {
  svc = await startService();
  svc.seed({ users: { tp: { id: 5, username: 'Pub' }, tw: { id: 9, username: 'Watcher' } },
    lists: { 'watch/players': [{ id: 5, username: 'Pub', playing: true, watchers: 1, map: "<img src=x onerror=alert(1)>'" }], recordings: [], friends: [], activity: [] } });
  pages = await startPages({ config: { BACKEND_URL: svc.url, TOSU_WS: 'ws://127.0.0.1:1/ws' }, pages: { '/watch-test.html': testPage(SCRIPTS, BODY) } });
  bus = createBus({ serviceUrl: svc.url, commands: { debug_log: () => null, cursor_start: () => null, cursor_stop: () => null,
    overlay_env: () => ({ running: true, stable: false }), load_osu_file: () => { throw 'map file not found'; } } });
  browser = await launchChromium();
  watchState(svc).offset = OFFSET;
  pub = await open('pub', pages.origin, 'tp');
  viewer = await open('viewer', pages.origin.replace('127.0.0.1', 'localhost'), 'tw');
});
after(async () => { await browser.close(); await pages.close(); await svc.close(); });

test('the watcher gets the publisher\'s samples stamped on the service clock', async () => {
  await until(() => pub.evaluate(() => __spectate.me.id === 5), 'the publisher knows who it is', 15000);
  await pub.evaluate(() => __spectate.publish('user:5'));
  await until(() => svc.watch.sockets.some((s) => s.pub === 'user:5'), 'published', 15000);
  await viewer.evaluate(() => __spectate.player(5));
  await until(() => svc.watch.sockets.some((s) => s.subs.has('user:5')), 'subscribed', 15000);
  await until(() => pub.evaluate(() => __spectate.conn.synced && Math.abs(__spectate.conn.off - 250000) < 50), 'the publisher took the offset', 15000);
  svc.watch.watchers(5, ['Watcher']);
  const t0 = Date.now();
  for (let i = 0; i < 5; i++) {
    bus.deliver('pub', 'cursor-batch', Array.from({ length: 10 }, (_, j) => [t0 + i * 80 + j * 8, 100 + j * 3, 200, j === 5 ? 4 : 0]));
    await new Promise((r) => setTimeout(r, 60));
  }
  await until(() => svc.watch.packets.length > 0, 'packets reach the service', 15000);
  const got = await until(() => viewer.evaluate(() => {
    const tr = __spectate.viewer && __spectate.viewer.tracks.get(5);
    return tr && tr.s.length ? tr.s.map((s) => [s.t, s.x, s.k & 15]) : null;
  }), 'the watcher gets the samples', 15000);
  // The offset is as good as the round trips on this machine, a few ms; far from 0 or 2^32 wraps.
  assert.ok(Math.abs(got[0][0] - (t0 + OFFSET)) < 200, 'service time: ' + (got[0][0] - t0));
  assert.ok(got.some((s) => s[2] === 4), 'the key press came through');
  assert.deepEqual(said.viewer.filter((x) => x[0] === 'pageerror'), []);
  assert.equal(await viewer.evaluate(() => !!document.querySelector('#watch-body img[src="x"]')), false, 'a hostile map name stays text');
});

test('after a drop both pages sign in again and announce what they want', async () => {
  const mark = svc.wsMessages.length;
  svc.watch.drop();
  await until(() => svc.watch.sockets.filter((s) => s.user).length === 2 && svc.wsMessages.slice(mark).filter((m) => m.message.t === 'ping').length >= 8, 'both back', 8000);
  const types = svc.wsMessages.slice(mark).map((m) => m.message.t);
  assert.ok(types.indexOf('auth') < types.indexOf('pub') && types.indexOf('pub') < types.indexOf('meta'), types.join(','));
  assert.ok(types.includes('sub') && types.indexOf('auth') < types.indexOf('sub'));
});

test('chat goes both ways; a line typed while disconnected stays with a red note', async () => {
  await viewer.fill('#theater .sc-form input', 'hello <b>there</b>');
  await viewer.press('#theater .sc-form input', 'Enter');
  await until(() => viewer.evaluate(() => Array.from(document.querySelectorAll('#theater .sc-line'), (l) => l.textContent).includes('Watcher: hello <b>there</b>')), 'echoed');
  assert.equal(await viewer.inputValue('#theater .sc-form input'), '');
  assert.equal(svc.watch.chat.at(-1).text, 'hello <b>there</b>');
  svc.watch.drop();
  await until(() => viewer.evaluate(() => !__spectate.conn.ready), 'down');
  await viewer.fill('#theater .sc-form input', 'are you there');
  await viewer.press('#theater .sc-form input', 'Enter');
  assert.equal(await viewer.inputValue('#theater .sc-form input'), 'are you there');
  assert.equal(await viewer.evaluate(() => document.querySelector('#theater .sc-sys.bad').textContent), 'Not connected: your message was not sent.');
  await until(() => viewer.evaluate(() => __spectate.conn.ready), 'back', 8000);
});

test('with the chat hidden, lines float over the picture', async () => {
  await until(() => pub.evaluate(() => __spectate.conn.ready), 'publisher ready', 8000);
  await viewer.evaluate(() => document.activeElement && document.activeElement.blur());
  await viewer.keyboard.press('c');
  assert.equal(await viewer.evaluate(() => document.getElementById('theater').classList.contains('chat-off')), true);
  await pub.evaluate(() => __spectate.conn.wsSend({ t: 'chat', ch: 'user:5', text: 'float <i>me</i>' }));
  const line = await until(() => viewer.evaluate(() => { const f = document.querySelector('#theater .th-fl'); return f && f.textContent; }), 'a floating line');
  assert.equal(line, 'Pub float <i>me</i>');
  await viewer.keyboard.press('c');
});

test('the service refusing the own channel stops publishing quietly', async () => {
  await until(() => pub.evaluate(() => __spectate.conn.ready), 'publisher ready', 8000);
  said.pub.length = 0;
  svc.watch.send('user:5', { t: 'err', ch: 'user:5', error: 'Sharing is off' });
  await until(() => pub.evaluate(() => __spectate.conn.wantPub === ''), 'stopped');
  assert.deepEqual(said.pub, []);
});

test('theater keys: F into full screen, Esc leaves it first, then closes; keys typed in the chat do nothing', async () => {
  await viewer.click('#theater .th-canvas', { force: true }).catch(() => {});
  await viewer.focus('#theater .sc-form input');
  await viewer.keyboard.press('f');
  assert.equal(await viewer.evaluate(() => document.body.classList.contains('th-full')), false);
  await viewer.evaluate(() => document.activeElement.blur());
  await viewer.keyboard.press('f');
  assert.equal(await viewer.evaluate(() => document.body.classList.contains('th-full')), true);
  assert.deepEqual(bus.windowCalls.filter((c) => c.method === 'setFullscreen').map((c) => [c.label, c.args[0]]), [['viewer', true]]);
  await viewer.keyboard.press('Escape');
  assert.deepEqual(await viewer.evaluate(() => [document.body.classList.contains('th-full'), !!document.getElementById('theater')]), [false, true]);
  assert.deepEqual(bus.windowCalls.filter((c) => c.method === 'setFullscreen').map((c) => c.args[0]), [true, false]);
  await viewer.keyboard.press('Escape');
  assert.equal(await viewer.evaluate(() => !!document.getElementById('theater')), false);
  await until(() => svc.wsMessages.some((m) => m.message.t === 'unsub' && m.message.ch === 'user:5'), 'unsubscribed');
});
