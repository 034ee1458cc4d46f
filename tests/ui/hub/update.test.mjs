// The update bar: version order, the required rule, the cards, installing and the automatic install.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, runDouble, WITHOUT_RUN, flush } from './hub-page.mjs';

async function updateHub({ version = '3.6.31', minimum = '0.0.0', message = '', offer = () => null, install = () => null, storage = {}, run } = {}) {
  const api = serviceTable({ 'GET /api/app/version': () => ({ minimum, update_message: message }) });
  const engine = runDouble(run || {});
  const h = await openHub({ version, storage, scripts: WITHOUT_RUN, commands: { backend_request: api, update_check: offer, update_install: install },
    before(win) { win.Run = engine; } });
  h.engine = engine;
  return h;
}
const updCards = (h) => h.bus.sent('notice-push').map((e) => e.payload).filter((c) => c.id.startsWith('upd:'));

test('version order: older only when the first differing part is smaller', async () => {
  const cases = [
    ['3.6.31', '3.6.32', true], ['3.6.31', '3.7', true], ['3.6', '3.6.0', false], ['3.6.0', '3.6', false],
    ['3.10.0', '3.9.9', false], ['3.9.9', '3.10.0', true], ['3.6.31', '3.6.31', false], ['3.6.x', '3.6.1', true],
  ];
  for (const [running, minimum, older] of cases) {
    const h = await updateHub({ version: running, minimum });
    await h.clock.tick(1500);
    assert.equal(h.$('#upd').hidden, !older, running + ' against ' + minimum);
    if (older) assert.equal(h.$('#upd').classList.contains('required'), true);
    h.close();
  }
});

test('an optional update: its card once ever, "Later" leaves the bar, the version button set', async () => {
  const h = await updateHub({ offer: () => ({ version: '3.7.0' }), message: '\n  Faster boards\n- fixes\n* more' });
  await h.clock.tick(1500);
  assert.equal(h.$('#ver').textContent, 'v3.6.31');
  assert.deepEqual(updCards(h), [{ id: 'upd:3.7.0', icon: '⬆', title: 'Update 3.7.0 is available', text: 'Faster boards', ttl: 30000,
    actions: [{ id: 'a', label: 'Update now', primary: true }, { id: 'd', label: 'Later' }] }]);
  assert.equal(h.$('#upd-msg').textContent, 'Version 3.7.0 is available (you have 3.6.31).');
  assert.equal(h.$('#upd-note').innerHTML, '<p class="upd-first"><b>Faster boards</b></p><ul><li>fixes</li><li>more</li></ul>');
  h.bus.deliver('hub', 'notice-act', { id: 'upd:3.7.0', act: 'd' });
  await h.clock.tick(60000);
  assert.equal(updCards(h).length, 1);
  assert.equal(h.$('#upd').hidden, false);
  const storage = h.storage;
  h.close();
  const again = await updateHub({ offer: () => ({ version: '3.7.0' }), storage });
  await again.clock.tick(1500);
  assert.equal(updCards(again).length, 0, 'not after a restart either');
  again.close();
});

test('a required update is carded once per start, urgent, and keeps checking every 8 s until offered', async () => {
  let offered = null;
  const h = await updateHub({ minimum: '3.7.0', offer: () => offered });
  await h.clock.tick(1500);
  assert.equal(updCards(h).length, 1);
  assert.equal(updCards(h)[0].ttl, 0);
  assert.deepEqual(updCards(h)[0].actions.map((a) => a.id), ['a']);
  assert.equal(updCards(h)[0].text, 'Version 3.6.31 is no longer supported.');
  assert.equal(h.$('#upd-msg').textContent, 'This version (3.6.31) is outdated and no longer supported: it updates by itself as soon as you are not in a map.');
  const checks = () => h.bus.callsOf('update_check').length;
  const before = checks();
  await h.clock.tick(8000);
  assert.equal(checks(), before + 1);
  await h.clock.tick(8000);
  assert.equal(checks(), before + 2);
  offered = { version: '3.7.1' };
  h.win.__osuState = 2; // in a map: the automatic install waits
  await h.clock.tick(8000);
  assert.equal(h.win.__autoUpdate.want, '3.7.1');
  const n = checks();
  await h.clock.tick(8000);
  assert.equal(checks(), n, 'no more 8 s rechecks once offered');
  assert.equal(updCards(h).length, 1);
  const storage = h.storage;
  h.close();
  const again = await updateHub({ minimum: '3.7.0', storage });
  await again.clock.tick(1500);
  assert.equal(updCards(again).length, 1, 'again after a restart');
  again.close();
});

test('Update now keeps looking every 3 s, shows the download, and a failure offers a retry', async () => {
  let offered = null;
  let finishInstall;
  const h = await updateHub({ minimum: '3.7.0', offer: () => offered, install: () => new Promise((resolve, reject) => { finishInstall = { resolve, reject }; }) });
  await h.clock.tick(1500);
  const btn = h.$('#upd-btn');
  btn.click();
  assert.equal(btn.disabled, true);
  assert.equal(btn.textContent, 'Looking for the update…');
  const looks = h.bus.callsOf('update_check').length;
  await h.clock.tick(3000);
  assert.equal(h.bus.callsOf('update_check').length, looks + 1);
  offered = { version: '3.7.1' };
  await h.clock.tick(3000);
  assert.equal(btn.textContent, 'Downloading…');
  assert.deepEqual(h.bus.callsOf('banner_show').at(-1).args, { text: '⬇ Updating Mireloquin: it restarts in a moment', ms: 20000 });
  assert.ok(h.storage.data.has('restart_note'));
  h.bus.deliver('hub', 'update-progress', { got: 512, total: 2048 });
  await flush();
  assert.equal(btn.textContent, 'Downloading… 25%');
  h.bus.deliver('hub', 'update-progress', { got: 100, total: 0 });
  await flush();
  assert.equal(btn.textContent, 'Downloading… 25%', 'an unknown total changes nothing');
  finishInstall.reject('updater: signature mismatch');
  await flush();
  assert.equal(btn.textContent, 'Failed — retry');
  assert.equal(btn.disabled, false);
  assert.match(h.$('#upd-msg').textContent, / \(updater: signature mismatch\)$/);
  h.close();
});

test('a failed check is said in the bar only when nothing is available', async () => {
  const h = await updateHub({ minimum: '9.0.0', offer: () => { throw 'updater: no network'; } });
  await h.clock.tick(1500);
  assert.match(h.$('#upd-msg').textContent, / \(couldn't check for updates: updater: no network\)$/);
  h.close();
});

test('the automatic install waits for a quiet moment: not in a map, a run or a video', async () => {
  const h = await updateHub({ minimum: '3.7.0', offer: () => ({ version: '3.7.1' }), install: () => new Promise(() => {}) });
  await h.clock.tick(1500);
  assert.equal(h.win.__autoUpdate.want, '3.7.1');
  const installs = () => h.bus.callsOf('update_install').length;
  // The 15 s timer runs the same check as the hook; the held moments go through the hook.
  h.win.__osuState = 2;
  h.win.__autoUpdate.tick();
  h.win.__osuState = 5;
  h.engine.state.status = 'running';
  h.win.__autoUpdate.tick();
  h.engine.state.status = 'idle';
  h.win.__replayVideo = { busy: true };
  h.win.__autoUpdate.tick();
  await h.clock.tick(15000);
  assert.equal(installs(), 0);
  assert.equal(h.win.__autoUpdate.want, '3.7.1');
  h.win.__replayVideo = { busy: false };
  await h.clock.tick(15000);
  assert.equal(installs(), 1);
  assert.equal(h.win.__autoUpdate.want, '');
  h.close();
});
