// The real program under Xvfb with a fake tray host: start-up state, the tray, the pages served
// from the table, links in and out, a global shortcut, and Quit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, existsSync } from 'node:fs';
import { join, relative } from 'node:path';
import { Session, run, windows, waitFor } from './harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const UI = join(process.cwd(), 'ui');
let s, app, item;

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? files(p) : [p];
  });
}

// The tray item's bus name as the fake host recorded it, and its menu as (id, label) pairs.
async function trayItem() {
  const out = await s.gdbus(['--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher',
    '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems']);
  const m = out.match(/'(org\.kde\.StatusNotifierItem-[^']+)'/);
  return m && m[1];
}
async function menu() {
  const out = await s.gdbus(['--dest', item, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
  return [...out.matchAll(/\((\d+), \{'label': <'([^']*)'>/g)].map((m) => [Number(m[1]), m[2]]);
}

before(async () => {
  s = new Session();
  await s.start({ compositor: true });
  // A stand-in web browser: the desktop's handler of https links writes what it was given.
  s.opened = s.fakeBrowser().file;
  app = await s.launch(BIN);
  item = await waitFor(trayItem, { what: 'tray item' });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof window.__APP__ === "object"'),
    { what: 'hub page' });
});
after(async () => { await s.stop(); });

test('at start the three start-up windows exist, hidden, with their titles', async () => {
  const ws = await windows(app);
  const labels = ws.map((w) => w.label).sort();
  // The framework creates the records marked for start; the foundation's own setup hook adds
  // nothing and shows nothing. The shell's hook opens the hub when osu! is not running and may
  // create overlay windows of its own.
  const withShell = (await menu()).length > 1;
  if (!withShell) assert.deepEqual(labels, ['banner', 'hub', 'notice']);
  for (const label of ['banner', 'hub', 'notice']) assert.ok(labels.includes(label), label);
  for (const w of ws) if (w.label !== 'hub' || !withShell) assert.equal(w.visible, false, w.label);
  const titles = Object.fromEntries(ws.map((w) => [w.label, w.title]));
  assert.equal(titles.hub, 'Mireloquin');
  assert.equal(titles.notice, 'Mireloquin — Notifications');
  assert.equal(titles.banner, 'Mireloquin — Message');
});

test('a shown overlay window stays above, out of the taskbar, frameless and transparent', async () => {
  // The notice window gets its page once the hub's has loaded.
  await waitFor(() => run(app, 'notice', 'return location.protocol === "app:" && typeof window.__APP__ === "object"'),
    { what: 'notice page' });
  await run(app, 'notice', 'await window.__APP__.window.getCurrentWindow().show(); return 1');
  const w = await waitFor(async () => (await windows(app)).find((x) => x.label === 'notice' && x.mapped), { what: 'notice shown' });
  const xprop = async (...args) => { const p = s.spawn('xprop', ['-id', String(w.xid), ...args]); await p.exited; return p.output; };
  const state = await waitFor(async () => { const o = await xprop('_NET_WM_STATE'); return o.includes('ABOVE') && o; }, { what: 'window state' });
  assert.match(state, /_NET_WM_STATE_ABOVE/);
  assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
  // GTK asks for no decorations through the Motif hints: flags 2, decorations 0.
  assert.match(await xprop('_MOTIF_WM_HINTS'), /= 0x2, 0x0, 0x0/);
  const info = s.spawn('xwininfo', ['-id', String(w.xid)]);
  await info.exited;
  assert.match(info.output, /Depth: 32/);
  await run(app, 'notice', 'await window.__APP__.window.getCurrentWindow().hide(); return 1');
});

test('the tray shows its tooltip and a Quit item', async () => {
  const tip = await s.gdbus(['--dest', item, '--object-path', '/StatusNotifierItem', '--method',
    'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'ToolTip']);
  assert.match(tip, /'Mireloquin overlay'/);
  const items = await menu();
  assert.equal(items.at(-1)[1], 'Quit');
  const isMenu = await s.gdbus(['--dest', item, '--object-path', '/StatusNotifierItem', '--method',
    'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'ItemIsMenu']);
  assert.match(isMenu, /false/);
});

test('pages read the version and call native commands', async () => {
  assert.equal(await run(app, 'hub', 'return await window.__APP__.app.getVersion()'), '3.6.31');
  assert.equal(await run(app, 'hub', 'return await window.__APP__.app.getName()'), 'Mireloquin');
  const unknown = await run(app, 'hub', `try { await window.__APP__.core.invoke('no_such_command', {}); return 'resolved'; } catch (e) { return e; }`);
  assert.equal(unknown, 'Command no_such_command not found');
  // The framework's version under this framework's own name, and no other.
  assert.match(await run(app, 'hub', 'return await window.__APP__.app.getFrameworkVersion()'), /^\d+\.\d+\.\d+$/);
  assert.deepEqual(await run(app, 'hub', 'return Object.keys(window.__APP__.app).filter(k => /version/i.test(k)).sort()'),
    ['getFrameworkVersion', 'getVersion']);
  // The updater asks the configured feed; this machine cannot reach the maker's host, so the
  // answer is the updater's own failure (or, where it can, an answer from the feed itself).
  const updater = await run(app, 'hub', `try { const u = await window.__APP__.updater.check(); return u === null ? 'none' : 'offer ' + u.version; } catch (e) { return e; }`);
  assert.match(updater, /^(could not fetch the update feed: |the update feed answered |none$|offer \d)/);
});

test('every ui/ file fetched in the hub is the file itself, scripts in ASCII and config.js with the service address filled in', async () => {
  // The program hands the pages its own service address in config.js (an https origin here,
  // since this test names no test address).
  const address = await run(app, 'hub', 'return CONFIG.BACKEND_URL');
  assert.match(address, /^https:\/\/[A-Za-z0-9.-]+$/);
  // Scripts are served as ASCII: every other character as the \u escapes of its UTF-16 units, but
  // for one after an odd number of backslashes and the spaces and line ends past ASCII.
  const kept = /[\u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]/;
  const escape = (c) => Array.from({ length: c.length },
    (_, i) => '\\u' + c.charCodeAt(i).toString(16).padStart(4, '0')).join('');
  const ascii = (text) => text.replace(/(\\*)([^\x00-\x7f])/gu,
    (_, slashes, c) => slashes + (slashes.length % 2 || kept.test(c) ? c : escape(c)));
  const served = (p, bytes) => {
    if (!p.endsWith('.js')) return bytes;
    const text = ascii(bytes.toString('utf8'));
    return Buffer.from(relative(UI, p) === 'config.js'
      ? text.replace("BACKEND_URL: ''", `BACKEND_URL: ${JSON.stringify(address)}`) : text);
  };
  const expected = Object.fromEntries(files(UI).map((p) => [
    '/' + relative(UI, p).split('\\').join('/'), createHash('sha256').update(served(p, readFileSync(p))).digest('hex')]));
  const got = await run(app, 'hub', `
    const out = {};
    for (const key of ${JSON.stringify(Object.keys(expected))}) {
      const r = await fetch(key);
      const d = await crypto.subtle.digest('SHA-256', await r.arrayBuffer());
      out[key] = r.status + ':' + Array.from(new Uint8Array(d), b => b.toString(16).padStart(2, '0')).join('');
    }
    return out;`);
  for (const [key, hash] of Object.entries(expected)) assert.equal(got[key], '200:' + hash, key);
});

test('links away from the pages and window.open go to the system browser, other schemes nowhere', async () => {
  await run(app, 'hub', `
    window.open('https://example.com/opened');
    const a = document.createElement('a'); a.href = 'https://example.com/clicked'; document.body.append(a); a.click();
    location.href = 'file:///etc/hostname';
    return 1;`);
  await waitFor(() => existsSync(s.opened) && readFileSync(s.opened, 'utf8').split('\n').filter(Boolean).length >= 2,
    { what: 'the fake browser' });
  const lines = readFileSync(s.opened, 'utf8').split('\n').filter(Boolean).sort();
  assert.deepEqual(lines, ['https://example.com/clicked', 'https://example.com/opened']);
  assert.equal(await run(app, 'hub', 'return location.href'), 'app://mireloquin.localhost/hub.html');
});

test('a mireloquin:// link opened by the desktop reaches the running program', async () => {
  await run(app, 'hub', `window.links = []; await window.__APP__.event.listen('deep-link://new-url', e => window.links.push(e.payload)); return 1`);
  const entry = join(s.env.XDG_DATA_HOME, 'applications', 'com.quorvel.mireloquin.desktop');
  assert.match(readFileSync(entry, 'utf8'), /MimeType=x-scheme-handler\/mireloquin;/);
  const gio = s.spawn('gio', ['open', 'mireloquin://watch/x']);
  assert.equal((await gio.exited).code, 0, gio.output);
  const links = await waitFor(async () => { const l = await run(app, 'hub', 'return window.links'); return l.length && l; },
    { what: 'the link' });
  assert.deepEqual(links, [['mireloquin://watch/x']]);
});

test('a global shortcut a page registers fires on the physical key', async () => {
  await run(app, 'hub', `window.presses = []; await window.__APP__.globalShortcut.register('Alt+KeyA', e => window.presses.push(e.state)); return 1`);
  assert.equal(await run(app, 'hub', `return await window.__APP__.globalShortcut.isRegistered('alt+a')`), true);
  // Another modifier set is another shortcut: no press.
  await s.spawn('xdotool', ['key', 'alt+shift+a']).exited;
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await run(app, 'hub', 'return window.presses'), []);
  await s.spawn('xdotool', ['key', 'alt+a']).exited;
  const presses = await waitFor(async () => { const p = await run(app, 'hub', 'return window.presses'); return p.length >= 2 && p; },
    { what: 'the shortcut' });
  assert.deepEqual(presses, ['Pressed', 'Released']);
  await run(app, 'hub', `await window.__APP__.globalShortcut.unregister('Alt+KeyA'); return 1`);
  assert.equal(await run(app, 'hub', `return await window.__APP__.globalShortcut.isRegistered('Alt+KeyA')`), false);
});

test('Quit in the tray ends the program with code 0', async () => {
  const quit = (await menu()).find(([, label]) => label === 'Quit');
  await s.gdbus(['--dest', item, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event', '--',
    String(quit[0]), 'clicked', '<0>', '0']);
  const { code } = await app.exited;
  assert.equal(code, 0);
  assert.equal(existsSync(join(s.runtime, 'com.quorvel.mireloquin', 'instance.sock')), false);
});
