// The overlay pages in Chromium under the program's content-security policy: each loads as its
// own window, framed by the layout studio or the elements window, and as an OBS page, without a
// script error; the window fits the widget at any scale; hit rectangles are on-screen boxes; the
// seven styles look apart; another player's name is only text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { createBus, startPages, testPage, openChromiumPage, UI } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { mainFrame, playingFrame } from '../../fixtures/tosu/frames.mjs';

const PAGES = [['index.html', 'live'], ['board.html', 'board'], ['board.html', 'boardplay'], ['run.html', 'run'],
  ['notice.html', 'notice'], ...['session', 'chase', 'keys', 'chat', 'stream'].map((l) => ['gadget.html', l])];
const PARENT_JS = `
window.__sizes = []; window.__emits = [];
window.__studioSize = function (l, w, h) { __sizes.push(['studio', l, w, h]); };
window.__hostSize = function (l, w, h) { __sizes.push(['host', l, w, h]); };
window.__hostEmit = function (n, p) { __emits.push([n, p]); };
new URLSearchParams(location.search).getAll('f').forEach(function (src) {
  var f = document.createElement('iframe'); f.src = src; f.width = 700; f.height = 500; document.body.appendChild(f);
});`;
const streamCopy = (file) => readFileSync(join(UI, file), 'utf8').replace('<html lang="en">', '<html lang="en" class="stream">');

let browser, pages, svc;
before(async () => {
  svc = await startService();
  pages = await startPages({
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: svc.url, AVATAR_URL: svc.url + '/avatars', COVER_URL: svc.url + '/covers' },
    pages: {
      '/parent.html': testPage(['parent.js']),
      '/obs-index.html': streamCopy('index.html'), '/obs-board.html': streamCopy('board.html'), '/obs-notice.html': streamCopy('notice.html'),
    },
    files: { '/parent.js': PARENT_JS },
  });
  browser = await launchChromium();
});
after(async () => {
  await browser.close();
  await pages.close();
  await svc.close();
});

const slimmed = (page, f) => page.evaluate((raw) => Tosu.slim(raw), f);
async function open(bus, label, path, { errors = [], setup = null } = {}) {
  const page = await openChromiumPage(browser, bus, { label, url: pages.origin + path, setup: async (p) => {
    p.on('pageerror', (e) => errors.push(String(e)));
    if (setup) await setup(p);
  } });
  await page.waitForFunction(() => typeof window.__ovChrome === 'object');
  return page;
}
const windowBus = () => createBus({ serviceUrl: svc.url, commands: { set_hit_regions: () => null, overlay_env: () => ({ h: 0 }) } });

test('every overlay page loads as its own window without a script error, fits it and reports its regions', async () => {
  for (const [file, label] of PAGES) {
    const bus = windowBus();
    const errors = [];
    const page = await open(bus, label, '/' + file, { errors });
    await until(() => bus.windowCalls.some((c) => c.method === 'setSize') && bus.callsOf('set_hit_regions').length, label + ' fitted');
    bus.deliver(label, 'tosu-frame', await slimmed(page, playingFrame(50)));
    bus.deliver(label, 'edit-mode', true);
    await page.waitForTimeout(350);
    bus.deliver(label, 'edit-mode', false);
    await page.waitForTimeout(100);
    assert.deepEqual(errors, [], label);
    await page.close();
  }
});

test('framed by the studio or the elements window: sizes go to the parent, commands stay, events come by __fire', async () => {
  const bus = windowBus();
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } } });
  const frames = PAGES.map(([file, label], i) => '/' + file + '?' + (i % 2 ? 'host=1' : 'studio=1') + '&w=' + label);
  const parent = await openChromiumPage(browser, bus, { label: 'hub', url: pages.origin + '/parent.html?' + frames.map((f) => 'f=' + encodeURIComponent(f)).join('&') });
  const errors = [];
  parent.on('pageerror', (e) => errors.push(String(e)));
  await parent.evaluate(() => localStorage.setItem('token', 'tk'));
  await until(async () => (await parent.evaluate(() => __sizes.length)) >= PAGES.length, 'every frame sized');
  const sizes = await parent.evaluate(() => __sizes);
  for (const [i, [, label]] of PAGES.entries()) {
    assert.ok(sizes.some(([mode, l, w, h]) => mode === (i % 2 ? 'host' : 'studio') && l === label && w > 16 && h > 16), label + ' ' + JSON.stringify(sizes));
  }
  const frame = parent.frames().find((f) => f !== parent.mainFrame() && f.url().includes('/index.html'));
  const seen = await frame.evaluate(async () => {
    const w = __APP__.window.getCurrentWindow();
    const awaited = await w;
    const got = [];
    __APP__.event.listen('x', () => { throw new Error('one handler fails'); });
    __APP__.event.listen('x', (e) => got.push(e.payload));
    window.__fire('x', 7);
    const me = await Auth.api('/api/me');
    return { same: awaited === w, label: w.label, framed: document.documentElement.classList.contains('framed'), studio: window.__studio === true,
      got, me: me.user.username, commands: await __APP__.core.invoke('set_edit_mode', { on: true }) };
  });
  assert.deepEqual(seen, { same: true, label: 'live', framed: true, studio: true, got: [7], me: 'Lumen', commands: undefined });
  const hostFrame = parent.frames().find((f) => f !== parent.mainFrame() && f.url().includes('host=1'));
  assert.equal(await hostFrame.evaluate(() => window.__studio), undefined);
  await until(async () => (await parent.evaluate(() => __emits.some((e) => e[0] === 'tosu-request'))), 'tosu-request through __hostEmit');
  const reached = bus.calls.map((c) => c.cmd).filter((c) => c !== 'backend_request');
  assert.deepEqual(reached, [], 'only backend_request leaves a frame');
  assert.equal(bus.windowCalls.length, 0, 'no window call leaves a frame');
  const studioPage = await frame.evaluate(() => document.body.classList.contains('ov-away'));
  assert.equal(studioPage, false, 'always visible in the studio');
  assert.deepEqual(errors, []);
  await parent.close();
});

test('the top window with studio=1 keeps the real page interface', async () => {
  const bus = windowBus();
  const page = await open(bus, 'live', '/index.html?studio=1&w=live');
  await until(() => bus.callsOf('set_hit_regions').length, 'regions reach the native side');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('framed') || window.__studio === true), false);
  await page.close();
});

test('OBS page: the place option counts, and no tool, copy or card button shows, also on Autoplay', async () => {
  const bus = windowBus();
  await svc.seed({ users: {} });
  const live = await open(bus, 'live', '/obs-index.html?k=abc&w=live', { setup: (p) => p.addInitScript(() => {
    localStorage.setItem('opts_live', JSON.stringify({ show: 'always', obs: false }));
  }) });
  await live.waitForFunction(() => document.body.classList.contains('ov-away'));
  await live.evaluate(() => { localStorage.setItem('opts_live', JSON.stringify({ show: 'always' })); __ovRefresh(); });
  bus.deliver('live', 'tosu-frame', await slimmed(live, playingFrame(20, { menu: { mods: { num: 2048, str: 'AT' } } })));
  await live.waitForFunction(() => document.body.classList.contains('editing'));
  const shown = await live.evaluate(() => {
    const w = document.querySelector('.widget');
    for (const c of ['ov-ctl', 'ov-grip', 'ov-pop']) { const d = document.createElement('div'); d.className = c; d.textContent = c; w.appendChild(d); }
    return Array.from(w.querySelectorAll('.ov-ctl, .ov-grip, .ov-pop')).filter((e) => getComputedStyle(e).display !== 'none').length;
  });
  assert.equal(shown, 0);
  await live.close();
  const board = await open(bus, 'board', '/obs-board.html?k=abc&w=board');
  assert.deepEqual(await board.evaluate(() => ['#b-tools', '#b-login'].map((s) => getComputedStyle(document.querySelector(s)).display)), ['none', 'none']);
  await board.close();
  const notice = await open(bus, 'notice', '/obs-notice.html?k=abc&w=notice');
  bus.deliver('notice', 'notice-push', { id: 'n1', title: 'Hello', ttl: 5000, actions: [{ id: 'a', label: 'Accept' }] });
  await notice.waitForSelector('.nt-card');
  assert.deepEqual(await notice.evaluate(() => ['.nt-x', '.nt-acts'].map((s) => getComputedStyle(document.querySelector(s)).display)), ['none', 'none']);
  await notice.close();
});

test('fit: the window takes ceil((W + 16) x scale) of the widget at scale 1 and 2.5', async () => {
  for (const scale of [1, 2.5]) {
    const bus = windowBus();
    const page = await open(bus, 'live', '/index.html', { setup: (p) => p.addInitScript((s) => localStorage.setItem('scale_live', String(s)), scale) });
    bus.deliver('live', 'tosu-frame', await slimmed(page, mainFrame()));
    await page.waitForTimeout(300);
    const box = await page.locator('.widget').boundingBox();
    const sizes = bus.windowCalls.filter((c) => c.method === 'setSize').map((c) => [c.args[0].width, c.args[0].height]);
    const want = [Math.ceil(box.width + 16 * scale), Math.ceil(box.height + 16 * scale)];
    const got = sizes.at(-1);
    assert.ok(Math.abs(got[0] - want[0]) <= 1 && Math.abs(got[1] - want[1]) <= 1, `scale ${scale}: ${got} vs ${want}`);
    if (scale === 1) assert.equal(got[0], 316, 'a 300 px widget and its margins');
    await page.close();
  }
});

test('a hit rectangle is the on-screen box grown by 4 px, times dpr, at dpr 1.5 and scale 2', async () => {
  const bus = windowBus();
  const page = await open(bus, 'board', '/board.html', { setup: async (p) => {
    const cdp = await p.context().newCDPSession(p);
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1000, height: 800, deviceScaleFactor: 1.5, mobile: false });
    await p.addInitScript(() => { localStorage.setItem('scale_board', '2'); localStorage.removeItem('token'); });
  } });
  assert.equal(await page.evaluate(() => devicePixelRatio), 1.5);
  await until(() => bus.callsOf('set_hit_regions').some((c) => c.args.rects.length === 3), 'three controls');
  await page.waitForTimeout(700);
  const boxes = [];
  for (const sel of ['#b-collapse', '#b-more', '#b-login']) boxes.push(await page.locator(sel).boundingBox());
  const want = boxes.map((b) => [Math.round((b.x - 4) * 1.5), Math.round((b.y - 4) * 1.5), Math.round((b.width + 8) * 1.5), Math.round((b.height + 8) * 1.5)]);
  const got = bus.callsOf('set_hit_regions').at(-1).args.rects;
  for (const [i, r] of got.entries()) {
    for (let k = 0; k < 4; k++) assert.ok(Math.abs(r[k] - want[i][k]) <= 1, `${JSON.stringify(got)} vs ${JSON.stringify(want)}`);
  }
  assert.ok(boxes[2].width > 150, 'the box is the zoomed one on screen');
  await page.close();
});

test('the seven styles look apart', async () => {
  const bus = windowBus();
  const page = await open(bus, 'live', '/index.html', { setup: (p) => p.addInitScript(() => localStorage.removeItem('scale_live')) });
  bus.deliver('live', 'tosu-frame', await slimmed(page, playingFrame(120)));
  await page.waitForTimeout(200);
  const dir = join(tmpdir(), 'mireloquin-overlay-styles');
  mkdirSync(dir, { recursive: true });
  const seen = new Map();
  for (const style of ['seamless', 'card', 'glass', 'outline', 'pills', 'neon', 'bold']) {
    await page.evaluate((s) => { localStorage.setItem('opts_live', JSON.stringify({ style: s })); __ovRefresh(); }, style);
    await page.waitForTimeout(250);
    const png = await page.screenshot({ clip: { x: 0, y: 0, width: 340, height: 240 } });
    writeFileSync(join(dir, style + '.png'), png);
    const h = createHash('sha1').update(png).digest('hex');
    assert.ok(!seen.has(h), `${style} looks like ${seen.get(h)}`);
    seen.set(h, style);
    assert.equal(await page.evaluate(() => document.body.classList.contains('bare')), !['card', 'glass', 'outline'].includes(style), style);
  }
  await page.close();
});

test('a name with markup shows as text and runs nothing', async () => {
  const evil = '<img src=x onerror="window.__hit=1">\'"&';
  svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { 2116202: [{ code: 'OSU-AB12', title: evil, scores: [
    { rank: 1, user_id: 3, username: evil, avatar_url: 'javascript:window.__hit=2', total_score: 900, accuracy: 99, combo: 5, mods: 'HD,<i>' }] }] } });
  const bus = windowBus();
  const errors = [];
  const page = await open(bus, 'board', '/board.html', { errors, setup: (p) => {
    p.on('dialog', (d) => { errors.push('dialog'); d.dismiss(); });
    return p.addInitScript(() => localStorage.setItem('token', 'tk'));
  } });
  bus.deliver('board', 'tosu-frame', await slimmed(page, mainFrame()));
  await page.waitForSelector('#b-body .lz');
  await page.waitForTimeout(300);
  const got = await page.evaluate(() => ({ name: document.querySelector('#b-body .lz .n').firstChild.textContent,
    title: document.querySelector('.b-room span').textContent, hit: window.__hit, imgs: document.querySelectorAll('#b-body .n img, .b-room img').length }));
  assert.deepEqual(got, { name: evil, title: evil, hit: undefined, imgs: 0 });
  assert.deepEqual(errors, []);
  await page.close();
});
