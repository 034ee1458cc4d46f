// The tosu pages of the hub: the launch row and pills, the first-run checklist with its
// self-heal, and the in-game overlay card with tosu's settings socket. jsdom, a fake clock,
// commands answered by the test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';

const BODY = `
  <span id="osu-pill" class="pill off">osu!</span><span id="tosu-pill" class="pill off">tosu</span>
  <button class="tab" data-tab="overlays">Overlays</button><button class="tab" data-tab="account">Settings</button>
  <div id="hm-acts"></div><div id="setup-card"></div><div id="launcher"></div>
  <p id="ig-line"></p><div id="ov-ingame" class="card" hidden></div>`;

const TOSU_OK = { running: false, found: true, path: '/home/p/tosu/tosu', admin: false, close_with_app: true };

// A tosu settings socket: each opened socket is kept; the test answers getSettings.
function fakeSockets(win, sockets) {
  const later = (fn) => win.setTimeout(fn, 0);
  win.WebSocket = class {
    constructor(url) {
      this.url = url;
      this.sent = [];
      this.closed = false;
      sockets.push(this);
      if (sockets.refuse) throw new Error('refused');
      later(() => this.onopen && this.onopen());
    }
    send(t) { this.sent.push(t); }
    close() { this.closed = true; }
    answer(message) { this.onmessage({ data: JSON.stringify({ command: 'getSettings', message }) }); }
  };
}

async function open({ commands = {}, storage = {}, scripts = ['launcher.js', 'setup.js', 'ingame.js'], tosuUp = false,
  win = true, before = null } = {}) {
  const clock = new FakeClock();
  const sockets = [];
  const bus = createBus({
    commands: {
      set_hub_key: (a) => a.key, overlay_env: () => ({ running: false, stable: false }),
      launcher_info: () => ({ lazer: true, stable: true }), tosu_info: () => TOSU_OK,
      tosu_default_path: () => '/home/p/.local/share/Mireloquin/tosu',
      tosu_overlay_status: () => ({ tosu: false }),
      ...commands,
    },
  });
  const page = openWindow({
    bus, clock, storage: new SharedStorage({ lang: 'en', ...storage }), html: BODY,
    scripts: ['config.js', 'mods.js', 'shared.js', 'hotkey.js', ...scripts],
    before(w) {
      w.__tosuUp = tosuUp;
      if (win) w.document.body.classList.add('win');
      fakeSockets(w, sockets);
      if (before) before(w);
    },
  });
  // The checklist redraws on its own 1.2 s beat, after the launcher's first answers.
  await clock.tick(1300);
  const $ = (s) => page.document.querySelector(s);
  const text = (s) => ($(s) ? $(s).textContent.replace(/\s+/g, ' ').trim() : null);
  return { bus, page, clock, sockets, $, text, win: page.window, close: () => bus.close() };
}

test('launcher: before tosu answers it counts as found and stopped', async () => {
  const t = await open({ commands: { tosu_info: () => new Promise(() => {}) }, scripts: ['launcher.js'] });
  assert.equal(t.text('#tosu-pill'), 'tosu stopped · click to open');
  assert.equal(t.$('#tosu-pill').className, 'pill warn');
  t.close();
});

test('launcher: pills, head and tiles follow osu!, the clients found and tosu', async () => {
  const cases = [
    { name: 'all live', env: { running: true, stable: false }, tosu: { ...TOSU_OK, running: true }, up: true,
      pill: ['pill on', 'tosu'], osu: ['pill on', 'osu!lazer', 'osu!lazer running'], head: 'Ready to play',
      lazer: 'Running ✓', stable: 'Close the other client first', tile: 'Connected ✓', tileDisabled: true },
    { name: 'stable, tosu stopped', env: { running: true, stable: true }, tosu: TOSU_OK, up: false,
      pill: ['pill warn', 'tosu stopped · click to open'], osu: ['pill on', 'osu!stable', 'osu!stable running'],
      head: 'Connect the overlays', lazer: 'Close the other client first', stable: 'Running ✓', tile: 'Open', tileDisabled: false },
    { name: 'nothing found', env: { running: false }, info: { lazer: false, stable: true },
      tosu: { ...TOSU_OK, found: false, path: '' }, up: false,
      pill: ['pill off', 'tosu not found · click to get it'], osu: ['pill off', 'osu!', 'osu! not running'], head: 'Start osu!',
      lazer: 'Not found: start it once yourself', stable: 'Click to start', tile: 'Not found — get it', tileDisabled: false },
  ];
  for (const c of cases) {
    const t = await open({ tosuUp: c.up, scripts: ['launcher.js'], commands: {
      overlay_env: () => c.env, tosu_info: () => c.tosu, launcher_info: () => c.info || { lazer: true, stable: true } } });
    assert.deepEqual([t.$('#tosu-pill').className, t.text('#tosu-pill')], c.pill, c.name);
    assert.deepEqual([t.$('#osu-pill').className, t.text('#osu-pill'), t.$('#osu-pill').title], c.osu, c.name);
    assert.equal(t.text('.lc-head h3'), c.head, c.name);
    assert.equal(t.text('[data-lc-launch="lazer"] small'), c.lazer, c.name);
    assert.equal(t.text('[data-lc-launch="stable"] small'), c.stable, c.name);
    assert.equal(t.text('[data-lc-tosu] small'), c.tile, c.name);
    assert.equal(t.$('[data-lc-tosu]').disabled, c.tileDisabled, c.name);
    if (c.info) assert.equal(t.$('[data-lc-launch="lazer"]').disabled, true, c.name);
    assert.equal(t.text('.lc-path'), c.tosu.found ? 'Found: ' + c.tosu.path : 'tosu not found', c.name);
    assert.equal(t.text('#tosu-browse'), c.tosu.found ? 'Change…' : 'Choose tosu…', c.name);
    assert.equal(t.$('#tosu-admin'), null, 'no switch for running tosu as administrator: ' + c.name);
    t.close();
  }
});

test('launcher: a running tosu out of reach is "connecting" for 6 s, then blocked, and a click fixes it', async () => {
  const t = await open({ scripts: ['launcher.js'], commands: { tosu_info: () => ({ ...TOSU_OK, running: true }), tosu_fix: () => 'restarting' } });
  assert.equal(t.text('[data-lc-tosu] small'), 'Running — connecting…');
  assert.equal(t.$('[data-lc-tosu]').disabled, true);
  await t.clock.tick(5000);
  assert.equal(t.text('[data-lc-tosu] small'), 'Running — connecting…', 'still inside 6 s at the second refresh');
  await t.clock.tick(2500);
  assert.equal(t.text('[data-lc-tosu] small'), 'Running but blocked — Fix');
  assert.equal(t.text('#tosu-pill'), 'tosu blocked · click to fix');
  t.$('[data-lc-tosu]').click();
  await flush();
  const fix = t.bus.callsOf('tosu_fix');
  assert.equal(fix.length, 1);
  assert.equal('elevate' in (fix[0].args || {}), false, 'no elevate: the prompt may follow');
  assert.equal(t.text('#tosu-pill'), 'starting tosu…');
  t.close();
});

test('launcher: tosu not found opens its release page; a failed start shows in the head', async () => {
  let t = await open({ scripts: ['launcher.js'], commands: { tosu_info: () => ({ ...TOSU_OK, found: false }) } });
  t.$('#tosu-pill').click();
  await flush();
  assert.deepEqual(t.bus.callsOf('open_url').map((c) => c.args.url), ['https://github.com/tosuapp/tosu/releases/latest']);
  t.close();
  t = await open({ scripts: ['launcher.js'], commands: { tosu_start: () => { throw 'tosu could not start: Permission denied'; } } });
  t.$('[data-lc-tosu]').click();
  await flush();
  assert.equal(t.text('.lc-sub'), 'tosu could not start: Permission denied');
  await t.clock.tick(3500);
  assert.equal(t.text('[data-lc-tosu] small'), 'Open', 'busy cleared after 3.5 s');
  t.close();
});

test('launcher: a launch from the in-game panel closes the panel; from the window it does not', async () => {
  for (const win of [false, true]) {
    const t = await open({ win, scripts: ['launcher.js'], commands: { launch_osu: () => null } });
    t.$('[data-lc-launch="stable"]').click();
    await flush();
    assert.equal(t.text('[data-lc-launch="stable"] small'), 'Starting…');
    await t.clock.tick(600);
    assert.deepEqual(t.bus.callsOf('launch_osu').map((c) => c.args), [{ which: 'stable' }]);
    assert.equal(t.bus.callsOf('close_hub').length, win ? 0 : 1, 'win=' + win);
    t.close();
  }
});

test('launcher: the row is kept while nothing changes, so a switch in use survives the refresh', async () => {
  const t = await open({ scripts: ['launcher.js'], commands: { tosu_set_close_with_app: () => null } });
  const sw = t.$('#tosu-close');
  await t.clock.tick(5000);
  assert.equal(t.$('#tosu-close'), sw, 'same element after two refreshes');
  sw.checked = false;
  sw.dispatchEvent(new t.win.Event('change', { bubbles: true }));
  await flush();
  assert.deepEqual(t.bus.callsOf('tosu_set_close_with_app').map((c) => c.args), [{ on: false }]);
  assert.equal(t.$('#tosu-close').checked, false);
  t.close();
});

test('checklist: all well folds into the chip; the chip and "Hide steps" store the choice', async () => {
  const t = await open({ tosuUp: true, storage: { token: 'tok', hub_key_picked: '1' } });
  assert.equal(t.$('#setup-card').hidden, true);
  assert.equal(t.text('#hm-acts'), '✓ All set');
  assert.equal(t.$('#hm-acts button').title, 'Show the setup steps');
  t.$('#hm-acts button').click();
  await flush();
  assert.equal(t.win.localStorage.getItem('setup_open'), '1');
  assert.equal(t.text('.su-head h3'), "You're all set");
  assert.equal(t.text('#hm-acts'), '');
  t.$('[data-su="hide"]').click();
  await flush();
  assert.equal(t.win.localStorage.getItem('setup_open'), '0');
  assert.equal(t.$('#setup-card').hidden, true);
  t.close();
});

test('checklist: rows by state, in their order', async () => {
  const t = await open({ commands: { tosu_info: () => ({ ...TOSU_OK, found: false }) } });
  const titles = Array.from(t.page.document.querySelectorAll('.su-title'), (e) => e.textContent);
  assert.deepEqual(titles, ['Open this menu with Shift + O', 'Install tosu?', 'Open osu!', 'Sign in with osu!', 'Make it yours']);
  assert.equal(t.text('.su-head h3'), 'Get set up');
  assert.equal(t.$('.su-into code').textContent, '/home/p/.local/share/Mireloquin/tosu');
  assert.match(t.text('#setup-card'), /a free open-source program by KotRikD \(github\.com\/tosuapp\/tosu\)/);
  assert.ok(t.$('[data-su="keep"]'), 'Keep offered while no key was picked');
  t.$('[data-su="keep"]').click();
  await flush();
  assert.equal(t.win.localStorage.getItem('hub_key_picked'), '1');
  t.close();
});

test('checklist: Install passes the folder, or null when none is known, and shows the failure', async () => {
  for (const [path, dir] of [['/srv/games', '/srv/games'], [null, null]]) {
    const t = await open({ commands: {
      tosu_info: () => ({ ...TOSU_OK, found: false }),
      tosu_default_path: () => { if (path == null) throw 'no folder'; return path; },
      tosu_install: () => { throw 'Could not download tosu: the download does not match its published checksum'; },
    } });
    t.$('[data-su="install"]').click();
    await flush();
    assert.deepEqual(t.bus.callsOf('tosu_install').map((c) => c.args), [{ dir }]);
    assert.match(t.text('#setup-card'), /does not match its published checksum/);
    t.close();
  }
});

test('checklist: Fix asks without elevate; the self-heal waits 15 s, then heals at most every 90 s, never elevated', async () => {
  let running = true;
  const t = await open({ scripts: ['launcher.js', 'setup.js'], commands: {
    tosu_info: () => ({ ...TOSU_OK, running }), tosu_fix: () => 'restarting', tosu_start: () => 'starting' } });
  t.$('[data-su="fix"]').click();
  await flush();
  assert.deepEqual(t.bus.callsOf('tosu_fix').map((c) => 'elevate' in (c.args || {})), [false]);
  await t.clock.tick(4000);
  t.bus.calls.length = 0;
  // Passes every 5 s: the first marks it down, the ones under 15 s wait.
  await t.clock.tick(20000);
  assert.deepEqual(t.bus.callsOf('tosu_fix').map((c) => c.args), [{ elevate: false }]);
  await t.clock.tick(60000);
  assert.equal(t.bus.callsOf('tosu_fix').length, 1, 'no second heal inside 90 s');
  running = false;
  await t.clock.tick(35000);
  assert.equal(t.bus.callsOf('tosu_start').length, 1, 'a stopped tosu is started');
  t.win.__tosuUp = true;
  await t.clock.tick(200000);
  assert.equal(t.bus.callsOf('tosu_start').length + t.bus.callsOf('tosu_fix').length, 2, 'nothing once connected');
  t.close();
});

const STATUS_OK = { tosu: true, running: true, enabled: true, installed: true, placed: true, w: 1920, h: 1080,
  entry: { width: 1920, height: 1080 } };

test('in-game: the line and the card by status', async () => {
  const cases = [
    { st: { tosu: false }, line: "Inside the game (tosu): tosu wasn't found, so nothing is drawn inside the game.", card: false },
    { st: STATUS_OK, off: '1', line: 'Inside the game (tosu): off. Turn on', card: false },
    { st: STATUS_OK, line: 'Inside the game (tosu): ready, so your overlays show in exclusive fullscreen too. Turn off', card: false },
    { st: { tosu: true, placed: false, entry: null }, stable: false, line: 'Inside the game (tosu): not set up. Only needed for exclusive fullscreen. Set it up', card: false },
    { st: { tosu: true, placed: false, entry: null }, stable: true, line: 'Inside the game (tosu): needs a look, below.',
      reason: "Your overlays aren't set up inside the game yet." },
    { st: { ...STATUS_OK, needs_restart: true }, reason: 'tosu needs a restart to draw inside the game.' },
    { st: { ...STATUS_OK, entry: { width: 300, height: 300 }, foreign: true }, reason: "The in-game overlay doesn't have your game's size.", foreign: true },
  ];
  for (const c of cases) {
    const t = await open({ scripts: ['ingame.js'], storage: c.off ? { ig_off: c.off } : {}, commands: {
      tosu_overlay_status: () => c.st, launcher_info: () => ({ lazer: true, stable: c.stable !== false }) } });
    await t.clock.tick(10);
    if (c.line) assert.equal(t.text('#ig-line'), c.line);
    assert.equal(!t.$('#ov-ingame').hidden, c.card !== false, JSON.stringify(c.st));
    if (c.reason) {
      assert.match(t.text('#ov-ingame'), new RegExp('^Inside the game \\(tosu\\) ?⚠ ' + c.reason.replace(/[()?.]/g, '\\$&')));
      assert.equal(t.text('#ov-ingame .ig-note') !== '', !!c.foreign);
    }
    t.close();
  }
});

test('in-game: place fills or creates the counter entry and sends save, then update', async () => {
  const cases = [
    { name: 'no settings yet', given: null, id: 1, profile: 'default' },
    { name: 'an empty reply', given: {}, id: 1, profile: 'default' },
    { name: 'ids 3 and 7', given: { ingame_profile: 'p2', profiles: [{ id: 'p1', overlays: [] },
      { id: 'p2', overlays: [{ id: 3, folderName: 'a' }, { id: 7, folderName: 'b' }] }] }, id: 8, profile: 'p2' },
    { name: 'present at 300', given: { ingame_profile: 'x', profiles: [{ id: 'x', overlays: [
      { id: 5, folderName: 'mireloquin', width: 300, height: 300, _enabled: false }] }] }, id: 5, profile: 'x' },
  ];
  for (const c of cases) {
    const t = await open({ scripts: ['ingame.js'] });
    const done = t.page.run('InGame.place(1600, 900)');
    await t.clock.tick(0);
    const ws = t.sockets.at(-1);
    assert.equal(ws.url, 'ws://127.0.0.1:24050/websocket/commands?l=__ingame__');
    assert.deepEqual(ws.sent, ['getSettings:__ingame__:']);
    ws.answer(c.given);
    await t.clock.tick(500);
    assert.equal(await done, true);
    assert.equal(ws.sent.length, 3, c.name);
    assert.ok(ws.sent[1].startsWith('saveSettings:__ingame__:') && ws.sent[2].startsWith('updateSettings:__ingame__:'));
    const saved = JSON.parse(ws.sent[1].slice('saveSettings:__ingame__:'.length));
    assert.equal(ws.sent[2].slice('updateSettings:__ingame__:'.length), ws.sent[1].slice('saveSettings:__ingame__:'.length));
    const profile = saved.profiles.find((p) => p.id === c.profile);
    const entry = profile.overlays.find((o) => o.folderName === 'mireloquin');
    assert.deepEqual({ id: entry.id, w: entry.width, h: entry.height, top: entry.top, left: entry.left, scale: entry.scale, on: entry._enabled },
      { id: c.id, w: 1600, h: 900, top: 0, left: 0, scale: 1, on: true }, c.name);
    if (c.id === 1) assert.deepEqual(entry, { _enabled: true, _settings: false, id: 1, folderName: 'mireloquin',
      url: 'tosu://server/mireloquin', z_index: 1, width: 1600, height: 900, top: 0, left: 0, scale: 1 });
    assert.equal(ws.closed, true);
    t.close();
  }
});

test('in-game: settings of a shape the app does not know are left as they are, also by the self-acting set-up', async () => {
  for (const given of [{ something: 1 }, { profiles: 'default' }, [], 'profiles', 7]) {
    const t = await open({ scripts: ['ingame.js'] });
    const done = t.page.run('InGame.place(1600, 900)').then(() => 'ok', (e) => e.message);
    await t.clock.tick(0);
    const ws = t.sockets.at(-1);
    ws.answer(given);
    await t.clock.tick(500);
    assert.equal(await done, 'tosu sent settings in a form the app does not know', JSON.stringify(given));
    assert.deepEqual(ws.sent, ['getSettings:__ingame__:'], 'nothing saved');
    t.close();
  }
  // The set-up running by itself asks once and says why, without trying again or saving.
  const t = await open({ scripts: ['ingame.js'], commands: { overlay_env: () => ({ running: true, stable: true }),
    tosu_overlay_status: () => ({ ...STATUS_OK, placed: false }), tosu_overlay_install: () => ({ restart: false }) } });
  await t.clock.tick(3000);
  for (let i = 0; i < 20 && !t.sockets.length; i++) await t.clock.tick(100);
  t.sockets.at(-1).answer({ profile: 'mine' });
  await t.clock.tick(3000);
  assert.equal(t.sockets.length, 1);
  assert.deepEqual(t.sockets[0].sent, ['getSettings:__ingame__:']);
  t.close();
});

test('in-game: the self-acting set-up never restarts tosu while a map is in play, and goes on once it ends', async () => {
  const t = await open({ scripts: ['ingame.js'], commands: {
    overlay_env: () => ({ running: true, stable: true }), tosu_overlay_status: () => ({ ...STATUS_OK, needs_restart: true }),
    tosu_fix: () => 'restarting' } });
  const frame = (state) => t.page.run(`Tosu._last = { menu: { state: ${state} } }; Tosu._seenAt = Date.now();`);
  for (let i = 0; i < 20; i++) { frame(2); await t.clock.tick(5000); }
  assert.equal(t.bus.callsOf('tosu_fix').length, 0, 'in play for 100 s');
  frame(7);
  await t.clock.tick(1000);
  assert.equal(t.bus.callsOf('tosu_fix').length, 1, 'at the results screen');
  // A frame more than 10 s old says nothing of the game: tosu itself may be gone.
  frame(2);
  await t.clock.tick(90000);
  assert.equal(t.bus.callsOf('tosu_fix').length, 2);
  t.close();
});

test('in-game: a silent tosu fails the exchange after 6 s, a refused socket at once', async () => {
  const t = await open({ scripts: ['ingame.js'] });
  const p = t.page.run('InGame.place(800, 600)').then(() => 'ok', (e) => e.message);
  await t.clock.tick(6000);
  assert.equal(await p, 'tosu did not answer');
  t.sockets.refuse = true;
  assert.equal(await t.page.run('InGame.place(800, 600)').then(() => 'ok', (e) => e.message), 'refused');
  t.close();
});

test('in-game: autoSetup leaves osu!lazer alone and backs off to 10 minutes after three misses', async () => {
  let t = await open({ scripts: ['ingame.js'], commands: { overlay_env: () => ({ running: true, stable: false }) } });
  t.bus.calls.length = 0;
  await t.clock.tick(100000);
  assert.deepEqual([...new Set(t.bus.calls.map((c) => c.cmd))], ['overlay_env']);
  t.close();

  let st = { ...STATUS_OK, needs_restart: true };
  t = await open({ scripts: ['ingame.js'], commands: {
    overlay_env: () => ({ running: true, stable: true }), tosu_overlay_status: () => st, tosu_fix: () => 'restarting' } });
  await t.clock.tick(4000 + 3000);
  assert.equal(t.bus.callsOf('tosu_fix').length, 1);
  await t.clock.tick(60000 * 2 + 30000);
  assert.equal(t.bus.callsOf('tosu_fix').length, 3, 'one a minute');
  await t.clock.tick(300000);
  assert.equal(t.bus.callsOf('tosu_fix').length, 3, 'the fourth waits 10 minutes');
  await t.clock.tick(330000);
  assert.equal(t.bus.callsOf('tosu_fix').length, 4);
  assert.deepEqual(t.bus.callsOf('tosu_fix')[0].args, { elevate: false });
  st = STATUS_OK;
  await t.clock.tick(610000);
  assert.equal(t.page.run('1'), 1);
  st = { ...STATUS_OK, needs_restart: true };
  const before = t.bus.callsOf('tosu_fix').length;
  await t.clock.tick(61000);
  assert.equal(t.bus.callsOf('tosu_fix').length, before + 1, 'all well reset the count: a minute again');
  t.close();
});

test('in-game: two overlay-small events a second apart place once', async () => {
  const t = await open({ scripts: ['ingame.js'], commands: { tosu_overlay_status: () => STATUS_OK } });
  await t.clock.tick(10);
  const opened = t.sockets.length;
  t.bus.broadcast('overlay-small', {});
  await t.clock.tick(1000);
  t.bus.broadcast('overlay-small', {});
  await t.clock.tick(100);
  assert.equal(t.sockets.length - opened, 1);
  t.close();
});

test('checklist: a client that does not start says which and why; osu!lazer missing offers where to get it', async () => {
  const t = await open({ commands: { launch_osu: ({ which }) => {
    if (which === 'lazer') throw "couldn't find that osu! — start it once yourself so the app learns where it is";
    return null;
  }, open_url: () => null } });
  t.$('[data-su="lazer"]').click();
  await flush();
  assert.match(t.text('#setup-card'), /osu!lazer did not start: couldn't find that osu! — start it once yourself/);
  assert.match(t.text('#setup-card'), /Get osu!lazer from osu\.ppy\.sh/);
  t.$('[data-su="getlazer"]').click();
  await flush();
  assert.deepEqual(t.bus.callsOf('open_url').map((c) => c.args.url), ['https://osu.ppy.sh/home/download']);
  t.$('[data-su="stable"]').click();
  await flush();
  assert.equal(t.$('[data-su="getlazer"]'), null, 'a start that works clears the failure');
  assert.doesNotMatch(t.text('#setup-card'), /did not start/);
  t.close();
});
