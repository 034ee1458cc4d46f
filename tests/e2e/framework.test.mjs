// The framework on its own, through a small program with fixture pages and commands that answer
// in every way a command can.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, chmodSync, renameSync, readFileSync, readlinkSync, existsSync, writeFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { Session, run, waitFor } from './harness.mjs';

const PROBE = process.env.MIRELOQUIN_PROBE;
let s, app;

before(async () => {
  s = new Session();
  await s.start({ trayHost: false });
  app = await s.launch(PROBE);
  await waitFor(() => run(app, 'main', 'return document.readyState === "complete" && !!window.sawAppFirst'), { what: 'page load' });
});
after(async () => { await s.stop(); });

test('the page interface is there before the page\'s first script, in frames too', async () => {
  assert.equal(await run(app, 'main', 'return window.sawAppFirst'), 'object');
  const frame = await run(app, 'main', `
    const f = document.createElement('iframe'); f.src = 'frame.html'; document.body.append(f);
    await new Promise(r => f.onload = r);
    return [f.contentWindow.sawAppFirst, typeof f.contentWindow.__APP__.core.invoke];`);
  assert.deepEqual(frame, ['object', 'function']);
});

test('commands answer once with JSON, bytes or a failure text', async () => {
  const cases = await run(app, 'main', `
    const inv = window.__APP__.core.invoke;
    const settle = p => p.then(v => v instanceof ArrayBuffer ? {bytes: Array.from(new Uint8Array(v))} : {ok: v}, e => ({rejected: e}));
    return [
      await settle(inv('echo', {a: 1, s: 'ż'})),
      await settle(inv('echo', new Uint8Array([1, 2, 3]), {headers: {'x-name': 'a%20b', 'x-id': '7', 'other': 'no'}})),
      await settle(inv('bytes', {n: 5})),
      await settle(inv('bytes', new Blob([new Uint8Array([9, 8])]))),
      await settle(inv('fail', {text: 'That is not a skin (.osk).'})),
      await settle(inv('drop')),
      await settle(inv('twice')),
      await settle(inv('throw')),
      await settle(inv('later')),
      await settle(inv('no_such_command')),
    ];`);
  assert.deepEqual(cases[0], { ok: { name: 'echo', label: 'main', raw: false, payload: { a: 1, s: 'ż' }, headers: {}, bodySize: 0 } });
  assert.deepEqual(cases[1], { ok: { name: 'echo', label: 'main', raw: true, payload: null, headers: { 'x-name': 'a%20b', 'x-id': '7' }, bodySize: 3 } });
  assert.deepEqual(cases[2], { bytes: [0, 1, 2, 3, 4] });
  assert.deepEqual(cases[3], { bytes: [9, 8] });
  assert.deepEqual(cases[4], { rejected: 'That is not a skin (.osk).' });
  assert.deepEqual(cases[5], { rejected: 'the command ended without an answer' });
  assert.deepEqual(cases[6], { ok: 'first' });
  assert.deepEqual(cases[7], { rejected: 'the command threw' });
  assert.deepEqual(cases[8], { ok: 'from a worker' });
  assert.deepEqual(cases[9], { rejected: 'Command no_such_command not found' });
});

test('events reach every window, one window by label, and child frames', async () => {
  const got = await run(app, 'second', `
    window.heard = [];
    await window.__APP__.event.listen('hello', e => window.heard.push(e.payload));
    return true;`);
  assert.equal(got, true);
  const result = await run(app, 'main', `
    const f = document.querySelector('iframe');
    const inFrame = new Promise(r => f.contentWindow.__APP__.event.listen('hello', e => r(e.payload)));
    await window.__APP__.event.emit('hello', {n: 1});
    await window.__APP__.event.emitTo('second', 'hello', {n: 2});
    let unknown;
    try { await window.__APP__.event.emitTo('nobody', 'hello', 1); unknown = 'resolved'; } catch (e) { unknown = e; }
    return [await inFrame, unknown];`);
  assert.deepEqual(result, [{ n: 1 }, 'no window with the label nobody']);
  await waitFor(async () => (await run(app, 'second', 'return window.heard.length')) === 2, { what: 'events in second' });
  assert.deepEqual(await run(app, 'second', 'return window.heard'), [{ n: 1 }, { n: 2 }]);
});

test('a frame whose __APP__ was replaced still hears events', async () => {
  const heard = await run(app, 'main', `
    const f = document.querySelector('iframe');
    const p = new Promise(r => f.contentWindow.__APP__.event.listen('after-replace', e => r(e.payload)));
    f.contentWindow.__APP__ = {substitute: true};
    await window.__APP__.event.emit('after-replace', 'still');
    return await p;`);
  assert.equal(heard, 'still');
});

test('two windows share one storage with storage events', async () => {
  await run(app, 'second', `window.storageSeen = null; addEventListener('storage', e => window.storageSeen = [e.key, e.newValue]); return 1`);
  await run(app, 'main', `localStorage.setItem('shared-key', 'v' + 42); return 1`);
  assert.equal(await run(app, 'second', `return localStorage.getItem('shared-key')`), 'v42');
  await waitFor(async () => JSON.stringify(await run(app, 'second', 'return window.storageSeen')) === '["shared-key","v42"]',
    { what: 'storage event' });
});

test('inline scripts do not run', async () => {
  const r = await run(app, 'main', `
    const f = document.createElement('iframe'); f.src = 'inline.html'; document.body.append(f);
    await new Promise(r => f.onload = r);
    const s = document.createElement('script'); s.textContent = 'window.inlineHere = true'; document.body.append(s);
    return [f.contentWindow.inlineRan === true, window.inlineHere === true, f.contentWindow.sawAppFirst];`);
  assert.deepEqual(r, [false, false, 'object']);
});

test('a frame of another origin cannot run commands', async () => {
  // Under the program's policy such a frame runs no script at all; without the policy its
  // command still does not run.
  const relaxed = new Session();
  await relaxed.start({ trayHost: false, windowManager: false });
  const other = await relaxed.launch(PROBE, [], { PROBE_CONTENT_SECURITY_POLICY: '' });
  await waitFor(() => run(other, 'main', 'return document.readyState === "complete" && !!window.sawAppFirst'), { what: 'page load' });
  const before = await run(other, 'main', `return await window.__APP__.core.invoke('count')`);
  const r = await run(other, 'main', `
    const got = new Promise(r => addEventListener('message', e => r(e.data), {once: true}));
    const f = document.createElement('iframe'); f.sandbox = 'allow-scripts'; f.src = 'sandboxed.html';
    document.body.append(f);
    return await got;`);
  const afterwards = await run(other, 'main', `return await window.__APP__.core.invoke('count')`);
  await relaxed.stop();
  assert.equal(typeof r.rejected, 'string');
  assert.equal(afterwards, before);
});

test('the asset scheme ignores the query and types by extension', async () => {
  const r = await run(app, 'main', `
    const a = await fetch('first.js?v=2'); const b = await fetch('/missing.js'); const c = await fetch('first.JS');
    return [a.status, a.headers.get('content-type'), b.status, c.status];`);
  assert.deepEqual(r, [200, 'text/javascript; charset=utf-8', 404, 404]);
});

test('an asset answered again from the kept copy has the same bytes, type and policy', async () => {
  const r = await run(app, 'main', `
    const ask = async () => { const f = await fetch('first.js'); return [f.status, f.headers.get('content-type'), f.headers.get('content-security-policy'), await f.text()]; };
    return [await ask(), await ask(), (await fetch('/missing.js')).status, (await fetch('/missing.js')).status];`);
  const [first, again, missing, missingAgain] = r;
  assert.equal(first[0], 200);
  assert.ok(first[2], 'the first answer carries the content security policy');
  assert.ok(first[3].length > 0);
  assert.deepEqual(again, first);
  assert.deepEqual([missing, missingAgain], [404, 404]);
});

// Kept copies serve the start-up pages' many asks for the same files; once the pages stop asking
// they are let go, and the next ask is decoded from the table again with the same answer.
test('kept assets are let go once the pages stop asking, and the next answer is the same', async () => {
  const own = new Session();
  const trace = join(own.root, 'trace.txt');
  try {
    await own.start({ trayHost: false });
    const probe = await own.launch(PROBE, [], { MIRELOQUIN_START_TRACE: trace });
    await waitFor(() => run(probe, 'main', 'return document.readyState === "complete" && !!window.sawAppFirst'), { what: 'page load' });
    const ask = () => run(probe, 'main', `const f = await fetch('first.js'); return [f.status, f.headers.get('content-type'), await f.text()];`);
    const decodes = () => readFileSync(trace, 'utf8').split('\n').filter((l) => l.includes(' asset /first.js '))
      .map((l) => Number(/ decode=([\d.]+)/.exec(l)[1]) > 0);
    const first = await ask();
    assert.equal(first[0], 200);
    assert.deepEqual(await ask(), first);
    const before = decodes();
    assert.equal(before.at(-1), false, 'the second ask is answered from the kept copy');
    await new Promise((r) => setTimeout(r, 8000));
    assert.deepEqual(await ask(), first);
    assert.deepEqual(await ask(), first);
    assert.deepEqual(decodes().slice(before.length), [true, false], 'decoded again after the pause, then kept again');
  } finally {
    await own.stop();
  }
});

test('other windows wait for the first page to load; one shown meanwhile gets its page at once; one made to wait for its show waits for it', async () => {
  // The first page's load waits on a picture this server holds until the test lets it go.
  const held = [];
  const server = createServer((req, res) => { held.push(res); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const s2 = new Session();
  try {
    await s2.start({ trayHost: false });
    const probe = await s2.launch(PROBE, [], { PROBE_FIRST_PAGE: `hold.html?port=${server.address().port}` });
    await waitFor(() => held.length > 0, { what: 'the first page asking for its picture' });
    const loaded = 'return location.protocol === "app:" && document.readyState === "complete"';
    const page = 'return location.protocol === "app:" ? document.readyState : "no page"';
    assert.deepEqual([await run(probe, 'main', page), await run(probe, 'second', page), await run(probe, 'third', page)],
      ['interactive', 'no page', 'no page']);
    // A window made to load its page on its first show keeps waiting past the first page's load.
    await run(probe, 'main', 'await window.__APP__.core.invoke("make_shown_later"); return 1');
    await run(probe, 'main', `const all = await window.__APP__.window.getAllWindows();
      await all.find((w) => w.label === 'third').show(); return 1`);
    await waitFor(() => run(probe, 'third', loaded), { what: 'the shown window\'s page' });
    assert.equal(await run(probe, 'third', 'return !!window.sawAppFirst && document.title'), 'probe');
    assert.equal(await run(probe, 'second', page), 'no page');
    for (const res of held) res.end();
    await waitFor(() => run(probe, 'main', loaded), { what: 'the first page loaded' });
    await waitFor(() => run(probe, 'second', loaded), { what: 'the waiting window\'s page' });
    assert.equal(await run(probe, 'second', 'return !!window.sawAppFirst && document.title'), 'probe');
    // An event sent to it before it has a page gives it none; it gets its page when shown.
    await run(probe, 'main', 'await window.__APP__.event.emitTo("shown_later", "early", 1); return 1');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await run(probe, 'shown_later', page), 'no page');
    await run(probe, 'main', `const all = await window.__APP__.window.getAllWindows();
      await all.find((w) => w.label === 'shown_later').show(); return 1`);
    await waitFor(() => run(probe, 'shown_later', loaded), { what: 'the page on its first show' });
    assert.equal(await run(probe, 'shown_later', 'return !!window.sawAppFirst && document.title'), 'probe');
    await run(probe, 'shown_later', 'window.heard = []; await window.__APP__.event.listen("late", (e) => window.heard.push(e.payload)); return 1');
    await run(probe, 'main', 'await window.__APP__.event.emitTo("shown_later", "late", 2); return 1');
    await waitFor(() => run(probe, 'shown_later', 'return window.heard.length === 1 && window.heard[0] === 2'), { what: 'an event after its load' });
  } finally {
    await s2.stop();
    server.closeAllConnections();
    server.close();
  }
});

test('a second launch hands its arguments and folder over and exits 0', async () => {
  await run(app, 'main', `window.second = null; await window.__APP__.event.listen('second-launch', e => window.second = e.payload); return 1`);
  const again = s.spawn(PROBE, ['probe://x', '--flag'], { spawn: { cwd: s.home } });
  const { code } = await again.exited;
  assert.equal(code, 0);
  const got = await waitFor(() => run(app, 'main', 'return window.second'), { what: 'second launch' });
  assert.deepEqual(got.args.slice(1), ['probe://x', '--flag']);
  assert.equal(got.cwd, s.home);
});

test('restart runs the program again from its recorded path with the same arguments', async () => {
  const r = new Session();
  try {
    await r.start({ trayHost: false, windowManager: false });
    // A copy that is replaced while it runs, as an update replaces the program.
    const bin = join(r.root, 'probe-copy');
    copyFileSync(PROBE, bin);
    chmodSync(bin, 0o755);
    const marker = join(r.root, 'exits.txt');
    const probe = await r.launch(bin, ['--keep', 'these words'], { PROBE_EXIT_MARKER: marker });
    const loaded = () => waitFor(() => run(probe, 'main', 'return !!window.sawAppFirst'), { what: 'page load' });
    await loaded();
    const cmdline = () => readFileSync(`/proc/${probe.pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
    const before = cmdline();
    copyFileSync(PROBE, bin + '.new');
    renameSync(bin + '.new', bin);

    // From the main thread: at once, without the exit callback.
    await run(probe, 'main', `window.mark = 1; window.__APP__.core.invoke('restart_now'); return 1`).catch(() => {});
    await waitFor(async () => (await run(probe, 'main', 'return !!window.sawAppFirst && window.mark === undefined')),
      { what: 'restarted page' });
    assert.deepEqual(cmdline(), before);
    assert.equal(readlinkSync(`/proc/${probe.pid}/exe`), bin, 'runs the new file, not the deleted old one');
    assert.equal(existsSync(marker), false);

    // From another thread: the loop ends, the exit callback runs, then the program starts again.
    await run(probe, 'main', `window.mark = 2; await window.__APP__.core.invoke('restart_from_worker'); return 1`).catch(() => {});
    await waitFor(async () => (await run(probe, 'main', 'return !!window.sawAppFirst && window.mark === undefined')),
      { what: 'restarted page' });
    assert.equal(readFileSync(marker, 'utf8'), 'exit\n');
    assert.deepEqual(cmdline(), before);
  } finally {
    await r.stop();
  }
});

test('a hidden window keeps its timers running', async () => {
  await run(app, 'main', 'window.ticks = 0; window.tick = setInterval(() => window.ticks++, 20); return 1');
  await new Promise((r) => setTimeout(r, 1000));
  const ticks = await run(app, 'main', 'clearInterval(window.tick); return window.ticks');
  // A throttled hidden page fires about once a second.
  assert.ok(ticks >= 20, `only ${ticks} ticks in a second`);
});

test('a key another program holds cannot be registered, and the failure says so', async () => {
  const other = await s.launch(PROBE, [], { PROBE_IDENTIFIER: 'com.example.probe-two' });
  await waitFor(() => run(other, 'main', 'return !!window.sawAppFirst'), { what: 'second program' });
  await run(app, 'main', `await window.__APP__.globalShortcut.register('Ctrl+Alt+KeyB', () => {}); return 1`);
  const refused = await run(other, 'main', `
    try { await window.__APP__.globalShortcut.register('ctrl+alt+b', () => {}); return 'registered'; } catch (e) { return e; }`);
  assert.match(refused, /^Failed to register shortcut Ctrl\+Alt\+KeyB: .*BadAccess/);
  assert.equal(await run(other, 'main', `return await window.__APP__.globalShortcut.isRegistered('Ctrl+Alt+KeyB')`), false);
  await run(app, 'main', `await window.__APP__.globalShortcut.unregister('Ctrl+Alt+KeyB'); return 1`);
  assert.equal(await run(other, 'main', `await window.__APP__.globalShortcut.register('Ctrl+Alt+KeyB', () => {}); return 'registered'`), 'registered');
});

// A feed and package served on this machine, signed by Debian's minisign.
async function updateServer(root, { version, packageBytes, signWith }) {
  const run = async (cmd, args) => {
    const p = s.spawn(cmd, args);
    const { code } = await p.exited;
    if (code !== 0) throw new Error(`${cmd}: ${p.output}`);
  };
  for (const name of ['good', 'other'])
    await run('minisign', ['-G', '-f', '-W', '-p', join(root, `${name}.pub`), '-s', join(root, `${name}.key`)]);
  writeFileSync(join(root, 'package'), packageBytes);
  await run('minisign', ['-S', '-s', join(root, `${signWith}.key`), '-m', join(root, 'package'), '-t', `mireloquin ${version} linux-x86_64`]);
  const signature = readFileSync(join(root, 'package.minisig'), 'utf8');
  const server = createServer((req, res) => {
    if (req.url === '/feed.json') {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ version, notes: 'Faster replays',
        platforms: { 'linux-x86_64': { url: `http://127.0.0.1:${server.address().port}/pkg`, signature } } }));
    } else if (req.url === '/pkg') {
      res.setHeader('content-length', String(packageBytes.length));
      // In pieces, so progress has more than one step to tell.
      const half = Math.floor(packageBytes.length / 2);
      res.write(packageBytes.subarray(0, half));
      setTimeout(() => res.end(packageBytes.subarray(half)), 50);
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, feed: `http://127.0.0.1:${server.address().port}/feed.json`, pub: readFileSync(join(root, 'good.pub'), 'utf8') };
}

test('the page interface checks for an update, downloads it with progress and installs it', async () => {
  const cases = [
    { name: 'a newer signed package', version: '0.0.2', signWith: 'good', installs: true },
    { name: 'a package signed by another key', version: '0.0.2', signWith: 'other', installs: false },
    { name: 'nothing newer', version: '0.0.1', signWith: 'good', installs: false },
  ];
  for (const c of cases) {
    const r = new Session();
    let served;
    try {
      await r.start({ trayHost: false, windowManager: false });
      // The update replaces this copy, never the build's own probe.
      const bin = join(r.root, 'probe-copy');
      copyFileSync(PROBE, bin);
      chmodSync(bin, 0o755);
      const packageBytes = randomBytes(300000);
      served = await updateServer(r.root, { version: c.version, packageBytes, signWith: c.signWith });
      const probe = await r.launch(bin, [], { PROBE_UPDATE_FEED: served.feed, PROBE_UPDATE_PUBKEY: served.pub });
      await waitFor(() => run(probe, 'main', 'return !!window.sawAppFirst'), { what: 'page load' });
      const got = await run(probe, 'main', `
        const u = await window.__APP__.updater.check();
        if (!u) return { none: true };
        const events = [];
        let outcome = 'installed';
        try { await u.downloadAndInstall(e => events.push(e)); } catch (e) { outcome = e; }
        return { version: u.version, current: u.currentVersion, body: u.body, events, outcome };`);
      if (c.version === '0.0.1') {
        assert.deepEqual(got, { none: true }, c.name);
        continue;
      }
      assert.equal(got.version, '0.0.2', c.name);
      assert.equal(got.current, '0.0.1', c.name);
      assert.equal(got.body, 'Faster replays', c.name);
      assert.deepEqual(got.events[0], { event: 'Started', data: { contentLength: packageBytes.length } }, c.name);
      const progress = got.events.filter((e) => e.event === 'Progress');
      assert.equal(progress.reduce((n, e) => n + e.data.chunkLength, 0), packageBytes.length, c.name);
      if (c.installs) {
        assert.equal(got.outcome, 'installed', c.name);
        assert.equal(got.events.at(-1).event, 'Finished', c.name);
        assert.ok(readFileSync(bin).equals(packageBytes), `${c.name}: the program file is the package`);
        assert.equal(statSync(bin).mode & 0o111, 0o111, c.name);
      } else {
        assert.equal(typeof got.outcome, 'string', c.name);
        assert.notEqual(got.outcome, 'installed', c.name);
        assert.ok(readFileSync(bin).equals(readFileSync(PROBE)), `${c.name}: the program file is untouched`);
      }
    } finally {
      if (served) served.server.close();
      await r.stop();
    }
  }
});

test('images, menus, tray icons and resources made by a page', async () => {
  const got = await run(app, 'main', `
    const A = window.__APP__;
    const settle = p => p.then(v => ({ ok: v }), e => ({ rejected: e }));
    // A 2x1 picture from its pixels, and a PNG read back to pixels.
    const px = new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128]);
    const img = await A.image.Image.new(px, 2, 1);
    const back = Array.from(await img.rgba());
    const canvas = new OffscreenCanvas(3, 2);
    const g = canvas.getContext('2d'); g.fillStyle = '#00ff00'; g.fillRect(0, 0, 3, 2);
    const png = await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer();
    const fromPng = await A.image.Image.fromBytes(png);
    const pngSize = await fromPng.size();
    const firstPixel = Array.from((await fromPng.rgba()).slice(0, 4));
    const wrongSize = await settle(A.image.Image.new(px, 3, 1));
    const notPicture = await settle(A.image.Image.fromBytes(new Uint8Array([1, 2, 3])));
    // A menu of three items, changed and read back.
    const chosen = [];
    const open = await A.menu.MenuItem.new({ id: 'open', text: 'Open', action: id => chosen.push(id) });
    const mute = await A.menu.CheckMenuItem.new({ id: 'mute', text: 'Mute', checked: false });
    const menu = await A.menu.Menu.new({ items: [open, { item: 'Separator' }, mute] });
    await mute.setChecked(true);
    await open.setText('Open the hub');
    const items = (await menu.items()).map(i => [i.id, i.kind]);
    const texts = [await open.text(), await mute.isChecked()];
    const tray = await A.tray.TrayIcon.new({ id: 'probe-tray', icon: img, menu, tooltip: 'Probe' });
    const again = await settle(A.tray.TrayIcon.new({ id: 'probe-tray' }));
    const found = (await A.tray.TrayIcon.getById('probe-tray')).id;
    await A.tray.TrayIcon.removeById('probe-tray');
    const gone = await A.tray.TrayIcon.getById('probe-tray');
    await img.close();
    const closed = await settle(img.size());
    const closeTwice = await settle(img.close());
    return { back, pngSize, firstPixel, wrongSize, notPicture: typeof notPicture.rejected, items, texts,
             again, found, gone, closed, closeTwice };`);
  assert.deepEqual(got.back, [255, 0, 0, 255, 0, 0, 255, 128]);
  assert.deepEqual(got.pngSize, { width: 3, height: 2 });
  assert.deepEqual(got.firstPixel, [0, 255, 0, 255]);
  assert.deepEqual(got.wrongSize, { rejected: 'an image of width 3 and height 1 needs 12 bytes of RGBA' });
  assert.equal(got.notPicture, 'string');
  assert.deepEqual(got.items.map(([, kind]) => kind), ['item', 'separator', 'check']);
  assert.deepEqual([got.items[0][0], got.items[2][0]], ['open', 'mute']);
  assert.deepEqual(got.texts, ['Open the hub', true]);
  assert.deepEqual(got.again, { rejected: 'a tray icon with the id probe-tray exists already' });
  assert.equal(got.found, 'probe-tray');
  assert.equal(got.gone, null);
  assert.deepEqual(got.closed, { rejected: 'there is no image with that id' });
  assert.deepEqual(got.closeTwice, { rejected: 'there is no resource with that id' });
});
