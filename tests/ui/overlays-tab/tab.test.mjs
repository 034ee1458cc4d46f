// The hub's Overlays tab on the real hub page: the two pictures and the count, the hotkeys over
// the game (only with osu! focused and typing mode off) and their capture, the bulk buttons,
// saved layouts, the first-run setup and the first launch's layout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, SharedStorage, serviceTable } from '../../ui/hub/hub-page.mjs';
import { heldShortcuts, pressShortcut } from '../../fakes/shortcuts.mjs';

const LABELS = ['live', 'pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress', 'mapinfo', 'mappp', 'stars',
  'title', 'mapstats', 'mods', 'board', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'notice', 'party', 'boardplay'];
// A whole layout with only the given overlays on.
const layout = (on = {}) => Object.fromEntries(LABELS.map((l) => [l, { enabled: false, fx: 0.1, fy: 0.1, mon: null, ...(on[l] || {}) }]));
const key = (h, code, mods = {}) => {
  const e = new h.win.KeyboardEvent('keydown', { code, key: code.replace(/^(Key|Digit)/, ''), bubbles: true, cancelable: true, ...mods });
  h.doc.dispatchEvent(e);
  return e;
};
async function tab(options = {}) {
  const h = await openHub(options);
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(100);
  return h;
}
const box = (h) => h.$('#ov-controls');
const tags = (h, scene) => Array.from(h.doc.querySelectorAll(`.ov-stage[data-scene="${scene}"] .ovp-tag`), (t) => t.getAttribute('data-l'));

test('the pictures: who shows while playing and in menus, what is on another screen, and the count', async () => {
  const cases = [
    [{ live: { enabled: true } }, { opts_live: '{"show":"custom","screens":["results"]}' }, [], ['live'], '1 overlay on'],
    [{ run: { enabled: true }, keys: { enabled: true }, board: { enabled: true, mon: 'HDMI-1' } }, {}, ['run', 'keys'], ['run'], '3 overlays on · 1 on another screen'],
    [{}, {}, [], [], 'No overlay is on yet: switch some on below.'],
  ];
  for (const [on, storage, playing, select, count] of cases) {
    const h = await tab({ commands: { get_overlay_cfg: () => layout(on) }, storage });
    assert.deepEqual(tags(h, 'playing'), playing, count);
    assert.deepEqual(tags(h, 'select'), select, count);
    assert.equal(h.$('.ov-count').textContent, count);
    if (!playing.length) assert.equal(h.$('.ov-stage[data-scene="playing"]').textContent, 'Nothing here');
    assert.deepEqual(h.errors, []);
    h.close();
  }
});

test('hotkeys exist only while osu! has the focus and typing mode is off; presses reach their overlay, taken keys are skipped', async () => {
  const h = await tab({ commands: { get_overlay_cfg: () => layout(), toggle_widget: () => null } });
  h.bus.shortcutsTaken = new Set(['Alt+Digit4']);
  assert.deepEqual(heldShortcuts(h.bus), []);
  h.bus.broadcast('osu-focus', true);
  await h.clock.tick(10);
  const all = ['Alt+Digit0', 'Alt+Digit1', 'Alt+Digit2', 'Alt+Digit3', 'Alt+Digit6', 'Alt+Digit7', 'Alt+Digit8', 'Alt+Digit9', 'Alt+KeyB', 'Alt+KeyN'];
  assert.deepEqual(heldShortcuts(h.bus), all);
  const next = [], step = [];
  h.win.__nextMap = () => next.push(1);
  h.win.__playlistStep = (d) => step.push(d);
  pressShortcut(h.bus, 'Alt+1');
  pressShortcut(h.bus, 'Alt+1', 'Released');
  pressShortcut(h.bus, 'Alt+0');
  pressShortcut(h.bus, 'Alt+N');
  pressShortcut(h.bus, 'Alt+B');
  await h.clock.tick(10);
  assert.deepEqual(h.bus.callsOf('toggle_widget').map((c) => c.args.label), ['live', 'all']);
  assert.deepEqual([next, step], [[1], [-1]]);
  h.bus.broadcast('typing-mode', true);
  await h.clock.tick(10);
  assert.deepEqual(heldShortcuts(h.bus), []);
  h.bus.broadcast('typing-mode', false);
  await h.clock.tick(10);
  assert.deepEqual(heldShortcuts(h.bus), all);
  h.bus.broadcast('osu-focus', false);
  await h.clock.tick(10);
  assert.deepEqual(heldShortcuts(h.bus), []);
  // Without the hooks a press does nothing and breaks nothing.
  h.bus.broadcast('osu-focus', true);
  await h.clock.tick(10);
  delete h.win.__nextMap;
  delete h.win.__playlistStep;
  pressShortcut(h.bus, 'Alt+N');
  pressShortcut(h.bus, 'Alt+B');
  await h.clock.tick(10);
  assert.deepEqual(h.errors, []);
  h.close();
});

test('capturing a hotkey: a modifier alone or a bare typing key keeps capturing, Escape clears it, the rest is stored', async () => {
  const h = await tab({ commands: { get_overlay_cfg: () => layout() } });
  h.bus.broadcast('osu-focus', true);
  await h.clock.tick(10);
  const button = () => h.$('.ov-row[data-l="live"] [data-hk]');
  const cases = [
    [[['ControlLeft', { ctrlKey: true }], ['KeyZ'], ['Digit5'], ['Space']], 'press keys…', 'Alt+Digit1'],
    [[['KeyZ', { altKey: true }]], 'Alt+Z', 'Alt+KeyZ'],
    [[['Digit5', { ctrlKey: true, shiftKey: true }]], 'Ctrl+Shift+5', 'Ctrl+Shift+Digit5'],
    [[['F2']], 'F2', 'F2'],
    [[['Escape']], 'none', null],
  ];
  for (const [presses, shown, held] of cases) {
    button().click();
    await h.clock.tick(10);
    assert.equal(button().textContent, 'press keys…');
    for (const [code, mods] of presses) assert.equal(key(h, code, mods).defaultPrevented, true, code);
    await h.clock.tick(10);
    assert.equal(button().textContent, shown, presses[0][0]);
    const live = heldShortcuts(h.bus).filter((s) => !/^Alt\+(Digit[02-9]|KeyB|KeyN)$/.test(s));
    assert.deepEqual(live, held ? [held] : [], shown);
    if (shown === 'press keys…') key(h, 'Escape');
    await h.clock.tick(10);
  }
  assert.equal(JSON.parse(h.storage.data.get('hotkeys')).live, '');
  h.close();
});

test('bulk buttons: every row in Game and OBS, and the in-game list placed over lazer\'s own', async () => {
  const h = await tab({ commands: { get_overlay_cfg: () => layout({ live: { enabled: true } }), set_widget_position: () => null },
    storage: { ov_adv: '1', opts_keys: '{"game":false,"obs":false}' } });
  h.$('[data-allon]').click();
  await h.clock.tick(10);
  const boxes = Array.from(box(h).querySelectorAll('[data-o="game"], [data-o="obs"]'));
  assert.equal(boxes.length, 56);
  assert.ok(boxes.every((b) => b.checked));
  assert.ok(h.$('.ov-row[data-l="keys"]').classList.contains('off'));
  h.$('.ov-row[data-l="boardplay"] [data-fold]').click();
  await h.clock.tick(10);
  h.$('.ov-row[data-l="boardplay"] [data-lazer]').click();
  await h.clock.tick(10);
  const o = JSON.parse(h.storage.data.get('opts_boardplay'));
  assert.deepEqual([o.look, o.show, o.screens], ['lazer', 'custom', ['playing']]);
  assert.equal(h.storage.data.get('scale_boardplay'), '1');
  assert.deepEqual(h.bus.callsOf('set_widget_position').map((c) => c.args), [{ label: 'boardplay', fx: 0.005, fy: 0.3 }]);
  assert.deepEqual(tags(h, 'playing'), ['live']);
  h.close();
});

test('saved layouts: a name differing only in case replaces the saved one under its old name; a refused built-in says so', async () => {
  const old = [{ name: 'Practice', cfg: {}, opts: {}, scales: {} }, { name: 'Stream', cfg: {}, opts: {}, scales: {} }];
  const h = await tab({ commands: { get_overlay_cfg: () => layout({ run: { enabled: true } }), set_overlay_cfg: () => { throw 'the layout map is busy'; } },
    storage: { layout_profiles: JSON.stringify(old) } });
  h.$('[data-lay-name]').value = '  practice  ';
  h.$('[data-lay-form]').dispatchEvent(new h.win.Event('submit', { bubbles: true, cancelable: true }));
  await h.clock.tick(10);
  const list = JSON.parse(h.storage.data.get('layout_profiles'));
  assert.deepEqual(list.map((p) => p.name), ['Practice', 'Stream']);
  assert.equal(list[0].cfg.run.enabled, true);
  assert.equal(h.storage.data.get('layout_active'), 'Practice');
  assert.equal(h.$('#hub-toast').textContent, 'Layout "Practice" saved');
  assert.match(h.$('.ov-lay.on').textContent, /^✓ Practice/);
  h.storage.data.set('opts_live', '{"acc":false}');
  h.$('[data-lay-b="0"]').click();
  await h.clock.tick(10);
  assert.equal(h.$('#hub-toast').textContent, 'Layout "Default" was loaded here, but the overlays did not take it: the layout map is busy');
  assert.ok(h.$('#hub-toast').classList.contains('bad'));
  assert.equal(h.storage.data.get('opts_live'), '{"title":false}');
  assert.equal(h.storage.data.get('scale_run'), '0.9421');
  h.close();
});

test('the first-run setup: shown while setup_done is unset, three steps, Finish ends the editing it believes on', async () => {
  for (const editing of [true, false]) {
    const h = await openHub({ storage: new SharedStorage({ lang: 'en', layout_inited: '1' }), commands: { get_overlay_cfg: () => layout(), set_edit_mode: () => null } });
    const wiz = h.$('#wiz');
    assert.equal(wiz.hidden, false);
    assert.match(wiz.textContent, /Step 1 of 3Welcome to Mireloquin.*Press Shift \+ O in osu! to open this panel\./);
    assert.equal(h.$('[data-wz="back"]').hidden, true);
    assert.ok(h.bus.windowCalls.some((c) => c.method === 'show') && h.bus.windowCalls.some((c) => c.method === 'setFocus'));
    h.$('[data-wz="next"]').click();
    await h.clock.tick(10);
    assert.match(wiz.textContent, /Step 2 of 3Sign in.*Sign in with osu!/);
    h.$('[data-wz="next"]').click();
    await h.clock.tick(10);
    assert.equal(h.$('[data-wz="next"]').textContent, 'Finish');
    assert.ok(wiz.querySelector('.wz-controls .ov-row[data-l="live"]'), 'the controls in the card');
    if (editing) { h.bus.broadcast('edit-mode', true); await h.clock.tick(10); }
    h.$('[data-wz="next"]').click();
    await h.clock.tick(10);
    assert.equal(wiz.hidden, true);
    assert.equal(h.storage.data.get('setup_done'), '1');
    assert.deepEqual(h.bus.callsOf('set_edit_mode').map((c) => c.args), editing ? [{ on: false }] : []);
    h.close();
  }
});

test('first launch: Default once, never over a saved layout or stored options', async () => {
  const markers = { lang: 'en', setup_done: '1', mig_board_screens: '1', mig_board_split: '1', mig_boardplay_default: '1' };
  const cases = [
    ['fresh', {}, false, true],
    ['fresh, the hub\'s migrations writing options first', { mig_board_screens: null, mig_board_split: null, mig_boardplay_default: null }, false, true],
    ['saved by the program', {}, true, false],
    ['options stored', { scale_live: '1.2' }, false, false],
    ['already checked', { layout_inited: '1' }, false, false],
  ];
  for (const [name, extra, saved, applied] of cases) {
    const storage = new SharedStorage(Object.fromEntries(Object.entries({ ...markers, ...extra }).filter(([, v]) => v != null)));
    const h = await openHub({ storage, commands: { cfg_was_saved: () => saved, set_overlay_cfg: () => null } });
    await h.clock.tick(10);
    const calls = h.bus.callsOf('set_overlay_cfg');
    assert.equal(calls.length, applied ? 1 : 0, name);
    if (applied) {
      assert.equal(Object.keys(calls[0].args.cfg).length, 27);
      assert.deepEqual(calls[0].args.cfg.run, { enabled: true, fx: 0.7809, fy: 0.0083, mon: null });
      assert.equal(storage.data.get('layout_active'), 'Default');
      assert.equal(storage.data.get('opts_chat'), '{"alpha":53,"lines":6,"line2":false,"line3":false,"width":613}');
      h.close();
      const again = await openHub({ storage, commands: { cfg_was_saved: () => false, set_overlay_cfg: () => null } });
      await again.clock.tick(10);
      assert.equal(again.bus.callsOf('set_overlay_cfg').length, 0, 'only once');
      again.close();
    } else h.close();
    assert.equal(storage.data.get('layout_inited'), '1', name);
  }
});

test('redraws: the rooms asked once a minute, not on each; only the newest layout answer draws', async () => {
  const svc = serviceTable({ 'GET /api/rooms/mine': { rooms: [{ code: 'R-1', title: 'One' }] } });
  let answers = [];
  const h = await tab({ commands: { get_overlay_cfg: () => (answers.length ? answers.shift()() : layout()), backend_request: svc },
    storage: { token: 'tok' } });
  const mine = () => svc.requests.filter((r) => r.path === '/api/rooms/mine').length;
  const redraw = () => h.win.eval('renderControls(document.getElementById("ov-controls"))');
  const first = mine();
  for (let i = 0; i < 5; i++) { redraw(); await h.clock.tick(50); }
  assert.equal(mine(), first, 'five redraws within the minute');
  await h.clock.tick(60000);
  redraw();
  await h.clock.tick(50);
  assert.equal(mine(), first + 1);
  // A slow answer of an older redraw lands after the newest one.
  let late;
  answers = [() => new Promise((r) => { late = () => r(layout({ live: { enabled: true } })); }), () => layout({ run: { enabled: true } })];
  redraw();
  await h.clock.tick(10);
  redraw();
  await h.clock.tick(50);
  late();
  await h.clock.tick(50);
  assert.deepEqual(tags(h, 'playing'), ['run']);
  h.close();
});

test('the room picker lists the rooms escaped and draws again when the run keeps the room', async () => {
  const h = await tab({
    commands: { get_overlay_cfg: () => layout(), backend_request: serviceTable({ 'GET /api/rooms/mine': { rooms: [{ code: 'R-1', title: '<b>Mine</b>' }, { code: 'R-2', title: 'Two' }] } }) },
    storage: { token: 'tok', active_room: 'R-2' },
  });
  const pick = h.$('[data-room]');
  assert.deepEqual(Array.from(pick.options, (o) => [o.value, o.textContent, o.selected]), [['', 'All my rooms', false], ['R-1', '<b>Mine</b>', false], ['R-2', 'Two', true]]);
  const asked = [];
  h.win.__setActiveRoom = (code, title) => { asked.push([code, title]); return false; };
  pick.value = 'R-1';
  pick.dispatchEvent(new h.win.Event('change', { bubbles: true }));
  await h.clock.tick(10);
  assert.deepEqual(asked, [['R-1', '<b>Mine</b>']]);
  assert.equal(h.$('[data-room]').value, 'R-2');
  h.close();
});

// What the box shows, with what its inputs hold (a typed value is no attribute) and which sections are open.
const shown = (h) => ({
  html: box(h).innerHTML,
  fields: Array.from(box(h).querySelectorAll('input, select'), (f) => (f.type === 'checkbox' ? f.checked : f.value)),
  open: Array.from(box(h).querySelectorAll('details'), (d) => d.open),
});
test('a later visit of the tab shows what a fresh drawing shows, whatever happened since the last one', async () => {
  const cases = [
    ['nothing changed', () => {}, layout({ live: { enabled: true } })],
    ['the layout changed elsewhere', (h, state) => { state.cfg = layout({ run: { enabled: true }, keys: { enabled: true } }); }, layout({ run: { enabled: true }, keys: { enabled: true } })],
    ['a name typed and the sharing opened', (h) => {
      const name = h.$('[data-lay-name]');
      name.value = 'half typed';
      name.dispatchEvent(new h.win.Event('input', { bubbles: true }));
      const share = h.$('.ov-share');
      share.open = true;
      share.dispatchEvent(new h.win.Event('toggle'));
    }, layout({ live: { enabled: true } })],
    ['a switch the program refused', async (h) => {
      const on = h.$('.ov-row[data-l="live"] [data-on]');
      on.checked = false;
      on.dispatchEvent(new h.win.Event('change', { bubbles: true }));
      await h.clock.tick(10);
      assert.ok(h.$('.ov-row[data-l="live"]').classList.contains('off'));
    }, layout({ live: { enabled: true } })],
  ];
  for (const [what, between, after] of cases) {
    const state = { cfg: layout({ live: { enabled: true } }) };
    const commands = { get_overlay_cfg: () => state.cfg, set_widget_enabled: () => { throw 'the overlay did not answer'; } };
    const h = await tab({ commands });
    h.$('.tab[data-tab="home"]').click();
    await between(h, state);
    h.$('.tab[data-tab="overlays"]').click();
    await h.clock.tick(100);
    h.win.__stepFrames();
    const fresh = await tab({ commands: { get_overlay_cfg: () => after } });
    assert.deepEqual(shown(h), shown(fresh), what);
    assert.ok(!shown(h).fields.includes('half typed'), what);
    assert.deepEqual(h.errors, [], what);
    h.close();
    fresh.close();
  }
});
