// The two status cards of the Overlays tab: osu! and the hub, and how much of the PC the app takes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, flush } from './hub-page.mjs';

test('the PC card: GB above a gibibyte, the OBS row only while OBS runs, not-ready asked again', async () => {
  const replies = [
    { ready: false, app: null, tosu: null, overlay: null, obs: null },
    { ready: true, app: { cpu: 3.14, mem: 1073741824 }, tosu: { cpu: 0.5, mem: 52428800 }, overlay: null, obs: null },
    { ready: true, app: { cpu: 1, mem: 1073741823 }, tosu: null, overlay: null, obs: { cpu: 9.99, mem: 2147483648 } },
  ];
  const h = await openHub({ commands: { perf_usage: () => replies.shift() || replies.at(-1) } });
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(70);
  assert.equal(h.$('#ov-use').textContent, 'Measuring…');
  await h.clock.tick(800);
  const rows = () => Array.from(h.doc.querySelectorAll('.ovu-row'), (r) => [r.className, r.querySelector('b').textContent,
    r.children[1].textContent, r.children[2].textContent]);
  assert.deepEqual(rows(), [
    ['ovu-row', 'Mireloquin', '3.1% CPU', '1.0 GB'], ['ovu-row', 'tosu', '0.5% CPU', '50 MB'],
    ['ovu-row off', 'In-game overlay', 'not running', ''],
  ]);
  await h.clock.tick(2000);
  assert.deepEqual(rows().map((r) => r[1]), ['Mireloquin', 'tosu', 'In-game overlay', 'OBS']);
  assert.equal(rows()[0][3], '1024 MB');
  assert.equal(rows()[3][3], '2.0 GB');
  h.close();
});

test('smooth mode: the switch sends its choice and offers a restart that says so first', async () => {
  const h = await openHub({ commands: { smooth_mode_get: () => false } });
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(100);
  const sw = h.$('#smooth-on');
  assert.equal(sw.checked, false);
  sw.checked = true;
  sw.dispatchEvent(new h.win.Event('change'));
  await flush();
  assert.deepEqual(h.bus.callsOf('smooth_mode_set').map((c) => c.args), [{ on: true }]);
  assert.equal(h.$('#smooth-restart').hidden, false);
  h.$('#smooth-restart').click();
  await h.clock.tick(699);
  assert.equal(h.bus.callsOf('restart_app').length, 0);
  assert.deepEqual(h.bus.callsOf('banner_show').at(-1).args, { text: 'Restarting Mireloquin…', ms: 4000 });
  await h.clock.tick(1);
  assert.equal(h.bus.callsOf('restart_app').length, 1);
  h.close();
});

test('the osu! card: the saved fullscreen choices go native at load, the switches store and send them', async () => {
  const env = { running: true, stable: false, w: 1920, h: 1080, exclusive_now: true,
    diag: { settled: false, muted: true, widgets: [{ label: 'live', reason: 'shown', shown: true }, { label: 'elements', reason: 'osu! is not the focused window', shown: false }] } };
  const h = await openHub({ commands: { overlay_env: () => env } });
  assert.deepEqual([h.bus.callsOf('set_force_exclusive')[0].args, h.bus.callsOf('set_fullscreen_hub')[0].args], [{ on: false }, { on: true }]);
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(60);
  assert.equal(h.$('#ov-env .muted').textContent, 'osu!lazer is running, 1920 × 1080, exclusive fullscreen');
  const fx = h.$('#force-excl');
  fx.checked = true;
  fx.dispatchEvent(new h.win.Event('change'));
  assert.equal(h.storage.data.get('force_excl'), '1');
  assert.deepEqual(h.bus.callsOf('set_force_exclusive').at(-1).args, { on: true });
  const rows = Array.from(h.doc.querySelectorAll('.od-row'), (r) => [r.className, r.textContent]);
  assert.deepEqual(rows, [['od-row on', 'Live stats shown'], ['od-row', 'Elements (pp, combo, map card…) osu! is not the focused window']]);
  assert.match(h.$('#ov-diag-list').textContent, /osu! just started: .*Hide all is on \(tray or hotkey\)\. $/);
  assert.equal(h.$('#scr-live').textContent, "osu! isn't sending data (is tosu running?)");
  h.win.__osuState = 5;
  await h.clock.tick(400);
  assert.equal(h.$('#scr-live').textContent, 'Song select (tosu state 5)');
  h.$('#scr-pick').value = 'results';
  h.$('#scr-assign').click();
  assert.equal(h.$('#scr-live').textContent, 'Results (tosu state 5)');
  // tosu's numbers: a multiplayer room is 12; busy (9) is no screen, osu! is still in the room.
  for (const [state, line] of [[12, 'Multiplayer & playlists (tosu state 12)'], [9, 'Multiplayer & playlists (tosu state 9)'],
    [17, 'Results (tosu state 17)'], [13, 'Multiplayer & playlists (tosu state 13)']]) {
    h.win.__osuState = state;
    await h.clock.tick(400);
    assert.equal(h.$('#scr-live').textContent, line, String(state));
  }
  h.win.__osuState = 9;
  h.$('#scr-pick').value = 'editor';
  h.$('#scr-assign').click();
  assert.equal(h.$('#scr-live').textContent, 'Multiplayer & playlists (tosu state 9)', 'busy is not taught to a screen');
  assert.equal(JSON.parse(h.storage.data.get('screen_map')).editor.includes(9), false);
  h.close();
});

test('without osu! the card says so and the list waits for information', async () => {
  const h = await openHub({ commands: { overlay_env: () => { throw 'no'; } } });
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(60);
  assert.equal(h.$('#ov-env .muted').textContent, 'osu! is not running');
  assert.equal(h.$('#ov-diag-list').textContent, 'No information yet. Start osu! and look again.');
  h.close();
});
