// The real program under Xvfb: the tray menu as a status-notifier host reads it, a global
// shortcut pressed with xdotool, and a second launch carrying a link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { Session, run, waitFor, windows, sleep } from './harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
let s, app, trayName;

// A control request made while the process is being replaced may never be answered.
const within = (ms, p) => Promise.race([p, new Promise((_, reject) => setTimeout(() => reject(new Error('no answer')), ms))]);

const hubWindow = async () => (await windows(app)).find((w) => w.label === 'hub');

function menuItems(layout) {
  // GetLayout answers (u(ia{sv}av)); the children are (ia{sv}av) records in order.
  const items = [];
  const re = /\((\d+), \{([^{}]*)\}, @?a?v?\s*\[\]\)/g;
  let m;
  while ((m = re.exec(layout))) {
    const props = m[2];
    const label = /'label': <'((?:[^'\\]|\\.)*)'>/.exec(props) || /'label': <"((?:[^"\\]|\\.)*)">/.exec(props);
    const toggle = /'toggle-state': <(\d+)>/.exec(props);
    items.push({ id: Number(m[1]), label: label ? label[1] : '', checked: toggle ? toggle[1] === '1' : null });
  }
  return items;
}

before(async () => {
  s = new Session();
  await s.start();
  // A stand-in web browser: the desktop's handler of http(s) links writes what it was given.
  s.opened = s.fakeBrowser().file;
  app = await s.launch(BIN);
  trayName = await waitFor(() => (/registered (\S+)/.exec(s.tray.output) || [])[1], { what: 'tray item' });
  await waitFor(async () => (await hubWindow())?.visible, { what: 'hub shown at start without osu!' });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.__APP__'), { what: 'hub page' });
});
after(async () => { await s.stop(); });

test('the tray menu holds its fourteen items with texts and ticks, in order', async () => {
  const layout = await s.gdbus(['--dest', trayName, '--object-path', '/MenuBar', '--method',
    'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
  const items = menuItems(layout);
  assert.deepEqual(items.map((i) => i.label), [
    'Open Mireloquin', 'In-game panel', 'Live stats', 'Song select leaderboard', 'In-game leaderboard', 'Run timer',
    'Session stats', 'Playlist progress', 'Keys & UR', 'Room chat', 'Stream chat', 'Party', 'Pop-up notifications', 'Quit']);
  // Ticked when the layout has the widget enabled or holds no entry for it.
  const widgets = await run(app, 'hub', `return await window.__APP__.core.invoke('get_overlay_cfg').catch(() => ({}))`);
  const labels = ['live', 'board', 'boardplay', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'party', 'notice'];
  const ticks = labels.map((l) => (widgets[l] ? widgets[l].enabled : true));
  assert.deepEqual(items.map((i) => i.checked), [null, null, ...ticks, null]);
  const tip = await s.gdbus(['--dest', trayName, '--object-path', '/StatusNotifierItem', '--method',
    'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'ToolTip']);
  assert.match(tip, /Mireloquin overlay/);
});

test('"Open Mireloquin" brings the hidden hub back', async () => {
  await run(app, 'hub', 'await window.__APP__.window.getCurrentWindow().hide(); return 1');
  await waitFor(async () => !(await hubWindow()).visible, { what: 'hub hidden' });
  await s.gdbus(['--dest', trayName, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event',
    '1', 'clicked', '<0>', '0']);
  await waitFor(async () => (await hubWindow()).visible, { what: 'hub shown from the tray' });
});

test('closing the hub hides it instead, and the tray brings it back', async () => {
  await run(app, 'hub', `await window.__APP__.core.invoke('taskbar_keep_set', {on: false}); return 1`);
  await run(app, 'hub', 'setTimeout(() => window.__APP__.window.getCurrentWindow().close(), 0); return 1');
  await waitFor(async () => { const h = await hubWindow(); return h && !h.visible; }, { what: 'hub hidden on close' });
  assert.ok(await hubWindow(), 'the hub window still exists');
  await s.gdbus(['--dest', trayName, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event',
    '1', 'clicked', '<0>', '0']);
  await waitFor(async () => (await hubWindow()).visible, { what: 'hub shown again' });
  await run(app, 'hub', `await window.__APP__.core.invoke('taskbar_keep_set', {on: true}); return 1`);
});

test('Alt+A sends add-map-hotkey, Alt+Shift+A does not', async () => {
  await run(app, 'hub', `
    window.addMap = 0;
    await window.__APP__.event.listen('add-map-hotkey', () => window.addMap++);
    await window.__APP__.globalShortcut.register('Alt+KeyA');
    await window.__APP__.globalShortcut.register('Alt+Shift+KeyA');
    return 1`);
  const key = (combo) => s.spawn('xdotool', ['key', '--clearmodifiers', combo]).exited;
  await key('alt+a');
  await waitFor(() => run(app, 'hub', 'return window.addMap === 1'), { what: 'add-map-hotkey' });
  await key('alt+shift+a');
  await sleep(500);
  assert.equal(await run(app, 'hub', 'return window.addMap'), 1);
});

test('a second launch with a link sends deep-link to the hub, and the link is taken once', async () => {
  // Every take is recorded, the hub's own deep-link module's included.
  await run(app, 'hub', `
    window.links = 0;
    window.takes = [];
    const core = window.__APP__.core;
    const invoke = core.invoke.bind(core);
    core.invoke = (cmd, ...rest) => {
      const p = invoke(cmd, ...rest);
      if (cmd === 'deep_link_take') p.then(v => window.takes.push(v), () => {});
      return p;
    };
    await window.__APP__.event.listen('deep-link', () => window.links++);
    return 1`);
  const again = s.spawn(BIN, ['mireloquin://watch/AB12']);
  assert.equal((await again.exited).code, 0);
  await waitFor(() => run(app, 'hub', 'return window.links >= 1'), { what: 'deep-link event' });
  await run(app, 'hub', `await window.__APP__.core.invoke('deep_link_take'); await window.__APP__.core.invoke('deep_link_take'); return 1`);
  const takes = await run(app, 'hub', 'return window.takes');
  assert.deepEqual(takes.filter((t) => t !== null), ['mireloquin://watch/AB12']);
  assert.ok(takes.length >= 2);
  assert.equal(takes.at(-1), null);
});

test('commands answer through the real dispatcher', async () => {
  const r = await run(app, 'hub', `
    const inv = window.__APP__.core.invoke;
    const settle = p => p.then(v => ({ok: v}), e => ({rejected: e}));
    return [
      await settle(inv('hub_mode')),
      await settle(inv('open_url', {url: 'ftp://x'})),
      await settle(inv('get_map', {setId: 5.5})),
      await settle(inv('Get_map', {})),
      await settle(inv('smooth_mode_set', {on: false})),
      await settle(inv('smooth_mode_get')),
    ];`);
  assert.deepEqual(r, [
    { ok: 'window' },
    { rejected: 'only http(s) urls' },
    { rejected: 'invalid args `setId` for command `get_map`: invalid type: floating point `5.5`, expected u64' },
    { rejected: 'Command Get_map not found' },
    { ok: null },
    { ok: false },
  ]);
});

test('open_url hands an https link to the desktop\'s browser and refuses other schemes', async () => {
  const r = await run(app, 'hub', `
    const inv = window.__APP__.core.invoke;
    const settle = p => p.then(v => ({ok: v}), e => ({rejected: e}));
    return [await settle(inv('open_url', {url: 'https://osu.ppy.sh/b/75'})), await settle(inv('open_url', {url: 'HTTPS://x'}))];`);
  assert.deepEqual(r, [{ ok: null }, { rejected: 'only http(s) urls' }]);
  await waitFor(() => existsSync(s.opened) && readFileSync(s.opened, 'utf8').includes('https://osu.ppy.sh/b/75'),
    { what: 'the fake browser' });
  assert.deepEqual(readFileSync(s.opened, 'utf8').split('\n').filter(Boolean), ['https://osu.ppy.sh/b/75']);
});

test('pick_folder shows a folder chooser and answers null when it is cancelled', async () => {
  await run(app, 'hub', `
    window.picked = 'pending';
    window.__APP__.core.invoke('pick_folder', {title: 'Where is tosu?', start: null}).then(v => window.picked = v, e => window.picked = 'failed: ' + e);
    return 1`);
  const id = await waitFor(async () => {
    const search = s.spawn('xdotool', ['search', '--name', 'Where is tosu\\?']);
    await search.exited;
    return search.output.trim().split('\n').filter(Boolean)[0];
  }, { what: 'the folder chooser' });
  assert.equal(await run(app, 'hub', 'return window.picked'), 'pending');
  await s.spawn('xdotool', ['windowactivate', '--sync', id]).exited;
  await s.spawn('xdotool', ['key', 'Escape']).exited;
  await waitFor(async () => (await run(app, 'hub', 'return window.picked')) === null, { what: 'the answer', timeout: 10000 });
});

test('restart_app starts the program again in the same process, the call unanswered', async () => {
  await run(app, 'hub', `
    window.marker = 'before';
    window.restartAnswer = 'none';
    // Later, so this script's own answer leaves before the process is replaced.
    setTimeout(() => window.__APP__.core.invoke('restart_app').then(v => window.restartAnswer = v, e => window.restartAnswer = e), 300);
    return 1`);
  await waitFor(async () => {
    return within(2000, run(app, 'hub', 'return document.readyState === "complete" && !!window.__APP__ && window.marker === undefined'));
  }, { what: 'a fresh hub page after the restart', timeout: 30000 });
  assert.equal(app.exitCode, null);
  trayName = await waitFor(() => {
    const all = [...s.tray.output.matchAll(/registered (\S+)/g)].map((m) => m[1]);
    return all.length >= 2 && all[all.length - 1];
  }, { what: 'the tray of the restarted program' });
});

test('"Quit" ends the program with exit code 0', async () => {
  await s.gdbus(['--dest', trayName, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event',
    '14', 'clicked', '<0>', '0']);
  const { code } = await app.exited;
  assert.equal(code, 0);
});
