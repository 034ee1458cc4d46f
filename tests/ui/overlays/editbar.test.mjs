// The editor bar, the guides page and the backdrop page in jsdom: chips and the preview switch,
// snapping settings, "Sure?", revert, the window fit, guide placement and drawing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { openOverlay, fixBoxes } from './open.mjs';

// A widget's record as get_overlay_cfg answers it: every field there.
const rec = (enabled, fx, fy = 0.5) => ({ enabled, fx, fy, mon: null, ax: 0, ay: 0 });

function bar({ entries = {}, cfg = {}, screen = null, box = null, failCfg = false } = {}) {
  const state = { cfg: JSON.parse(JSON.stringify(cfg)), backdrop: false };
  const bus = createBus({
    commands: {
      get_overlay_cfg: () => { if (failCfg) throw 'no layout'; return state.cfg; },
      set_overlay_cfg: (a) => { state.cfg = a.cfg; return null; },
      set_widget_enabled: (a) => { state.cfg[a.label] = Object.assign({}, state.cfg[a.label], { enabled: a.enabled }); return null; },
      reset_widget_position: () => null,
      backdrop_state: () => state.backdrop,
      set_backdrop: (a) => { state.backdrop = a.on; return null; },
      set_edit_mode: () => null,
    },
  });
  const clock = new FakeClock();
  const storage = new SharedStorage(entries);
  const errors = [];
  const page = openOverlay({ bus, file: 'editbar.html', label: 'editbar', storage, clock, errors,
    before(win) {
      if (screen) win.__APP_STUB_SCREEN__ = screen;
      if (box) fixBoxes(win, [['#bar', box]]);
    } });
  const $ = (id) => page.document.getElementById(id);
  const click = (id) => $(id).dispatchEvent(new page.window.MouseEvent('click', { bubbles: true }));
  const chip = (label) => page.document.querySelector('[data-label="' + label + '"]');
  const previews = () => bus.sent('preview-state').map((e) => e.payload);
  return { bus, clock, storage, page, errors, $, click, chip, previews, state };
}
const enter = async (t) => { t.bus.deliver('editbar', 'edit-mode', true); await flush(); await flush(); };

test('bar: texts, ids and the 13 chips in order', async () => {
  const t = bar({ cfg: { live: rec(true, 0) } });
  await flush();
  assert.deepEqual(Array.from(t.page.document.querySelectorAll('#chips button')).map((b) => b.textContent),
    ['Live', 'pp', 'Acc', 'Combo', 'Board', 'In-game', 'Timer', 'Session', 'Playlist', 'Keys', 'Chat', 'Friends', 'Pop-ups']);
  assert.equal(t.chip('live').className, 'chip on');
  assert.equal(t.$('hint').textContent, 'Drag an overlay to move it, or its corner to resize it. ⚙ (or a right-click) has its options.');
  for (const id of ['bar', 'chips', 'hint', 'more']) assert.equal(t.$(id).hasAttribute('data-drag-region'), true, id);
  assert.deepEqual(t.errors, []);
  t.bus.close();
});

test('a chip turned on that hides in this preview switches it, with the hint for 6 s', async () => {
  const cases = [
    // [name, label, opts, preview before, previews sent after, hint]
    ['in-game board from the menu', 'boardplay', null, 'menu', ['menu', 'play'],
      'Switched the preview to Playing: that overlay shows while you play.'],
    ['a menu-only overlay from playing', 'chat', null, 'play', ['menu', 'play', 'menu'],
      'Switched the preview to Menu: that overlay shows in the menus.'],
    ['always stays', 'live', null, 'menu', ['menu'], null],
    ['custom without screens never shows: stays', 'run', { show: 'custom', screens: [] }, 'menu', ['menu'], null],
  ];
  for (const [name, label, opts, before, want, said] of cases) {
    const t = bar({ entries: opts ? { ['opts_' + label]: JSON.stringify(opts) } : {} });
    await enter(t);
    if (before === 'play') t.click('p-play');
    await flush();
    t.chip(label).dispatchEvent(new t.page.window.MouseEvent('click', { bubbles: true }));
    await flush(); await flush(); await flush();
    assert.deepEqual(t.previews(), want, name);
    assert.equal(t.state.cfg[label].enabled, true, name);
    if (said) {
      assert.equal(t.$('hint').textContent, said, name);
      await t.clock.tick(5900);
      assert.equal(t.$('hint').textContent, said, name);
      await t.clock.tick(200);
      assert.match(t.$('hint').textContent, /^Drag an overlay/, name);
    }
    // Only the overlay that shows in neither preview stays marked away.
    assert.equal(t.chip(label).classList.contains('away'), label === 'run', name);
    t.bus.close();
  }
});

test('snapping settings: stored edges off, bad text the defaults, grid clamped and not redrawn while typed', async () => {
  const t = bar({ entries: { edit_snap: '{"edges": true, "grid": 16}' } });
  await enter(t);
  assert.equal(t.$('s-grid').value, '16');
  const grid = t.$('s-grid');
  for (const [typed, stored] of [['250', 200], ['-5', 0], ['x', 0], ['7.6', 8]]) {
    grid.value = typed;
    grid.dispatchEvent(new t.page.window.Event('input', { bubbles: true }));
    assert.equal(JSON.parse(t.storage.data.get('edit_snap')).grid, stored, typed);
  }
  grid.value = '250';
  grid.dispatchEvent(new t.page.window.Event('input', { bubbles: true }));
  assert.equal(grid.value, '250');
  t.click('s-center');
  assert.equal(grid.value, '200');
  assert.deepEqual(JSON.parse(t.storage.data.get('edit_snap')), { center: false, overlays: false, grid: 200, guides: true, edges: false });
  assert.equal(t.$('s-center').classList.contains('on'), false);
  t.storage.data.set('edit_snap', '{oops');
  await enter(t);
  assert.equal(grid.value, '');
  assert.equal(t.$('s-center').classList.contains('on'), true);
  t.bus.close();
});

test('"Sure?" for 2200 ms; Reset sizes then writes every scale', async () => {
  const t = bar();
  await enter(t);
  t.click('a-size');
  assert.equal(t.$('a-size').textContent, 'Sure?');
  await t.clock.tick(2200);
  assert.equal(t.$('a-size').textContent, 'Reset sizes');
  assert.equal(t.storage.data.get('scale_live'), undefined);
  t.click('a-size');
  await t.clock.tick(1000);
  t.click('a-size');
  assert.equal(t.$('a-size').textContent, 'Reset sizes');
  assert.equal(t.storage.data.get('scale_live'), '1');
  assert.equal(t.storage.data.get('scale_notice'), '1');
  t.click('a-pos');
  t.click('a-pos');
  await flush(); await flush();
  assert.equal(t.bus.callsOf('reset_widget_position').length, 13);
  t.bus.close();
});

test('revert: the layout map back, saved texts back, absent scale "1", absent options removed', async () => {
  const t = bar({ cfg: { live: rec(true, 0.1) }, entries: { scale_live: '1.4', opts_board: '{"alpha":50}' } });
  await enter(t);
  t.state.cfg = { live: rec(false, 0.9) };
  t.storage.data.set('scale_live', '2');
  t.storage.data.set('scale_run', '3');
  t.storage.data.set('opts_board', '{"alpha":10}');
  t.storage.data.set('opts_run', '{"title":true}');
  t.click('a-revert');
  t.click('a-revert');
  await flush(); await flush(); await flush();
  assert.deepEqual(t.state.cfg, { live: rec(true, 0.1) });
  assert.equal(t.storage.data.get('scale_live'), '1.4');
  assert.equal(t.storage.data.get('scale_run'), '1');
  assert.equal(t.storage.data.get('opts_board'), '{"alpha":50}');
  assert.equal(t.storage.data.has('opts_run'), false);
  assert.equal(t.chip('live').classList.contains('on'), true);
  t.bus.close();
});

test('revert in the first session, whose edit-mode event came before the page loaded', async () => {
  const t = bar({ cfg: { live: rec(true, 0.1) }, entries: { scale_live: '1.4' } });
  await flush(); await flush();
  t.state.cfg = { live: rec(true, 0.7) };
  t.storage.data.set('scale_live', '2');
  t.click('a-revert');
  t.click('a-revert');
  await flush(); await flush(); await flush();
  assert.deepEqual(t.state.cfg, { live: rec(true, 0.1) });
  assert.equal(t.storage.data.get('scale_live'), '1.4');
  t.bus.close();
});

test('fit: ceil((w + 12) x scale), middle kept, changes under 2 px ignored', async () => {
  const screen = { windows: { editbar: { x: 1000, y: 20, width: 1460, height: 112, visible: true, dpr: 1.5 } },
    monitors: [{ name: 'a', x: 0, y: 0, width: 3840, height: 2160, dpr: 1.5 }] };
  const t = bar({ screen, box: [6, 6, 900, 80] });
  await enter(t);
  await t.clock.tick(50);
  assert.deepEqual(t.page.json('__APP_STUB_SCREEN__.windows.editbar'), { x: 1046, y: 20, width: 1368, height: 138, visible: true, dpr: 1.5 });
  const n = t.bus.windowCalls.length;
  t.page.run('__APP_STUB_SCREEN__.windows.editbar.width = 1369; __APP_STUB_SCREEN__.windows.editbar.height = 137');
  await enter(t);
  await t.clock.tick(50);
  assert.equal(t.bus.windowCalls.filter((c) => c.method === 'setSize').length, t.bus.windowCalls.slice(0, n).filter((c) => c.method === 'setSize').length);
  t.bus.close();
});

test('backdrop button follows backdrop_state; Done ends edit mode', async () => {
  const t = bar();
  await enter(t);
  assert.equal(t.$('b-back').classList.contains('on'), false);
  t.click('b-back');
  await flush(); await flush(); await flush();
  assert.equal(t.state.backdrop, true);
  assert.equal(t.$('b-back').classList.contains('on'), true);
  t.click('done');
  await flush();
  assert.deepEqual(t.bus.callsOf('set_edit_mode').map((c) => c.args), [{ on: false }]);
  t.bus.close();
});

test('guides: moved once per monitor, lines at (p - mon.x) / dpr, tags but none for the grid', async () => {
  const bus = createBus();
  const page = openOverlay({ bus, file: 'guides.html', label: 'guides', storage: new SharedStorage(), clock: new FakeClock() });
  const mon = { x: 1920, y: 0, w: 2400, h: 1350, dpr: 1.25 };
  const g = { mon, v: [{ p: 2880, k: 'c' }, { p: 2000, k: 'g' }], h: [{ p: 675, k: 'o' }] };
  bus.deliver('guides', 'snap-guide', g);
  await flush();
  bus.deliver('guides', 'snap-guide', g);
  await flush();
  const lines = () => Array.from(page.document.querySelectorAll('.ln')).map((l) => [l.className, l.style.left || l.style.top, l.textContent]);
  assert.deepEqual(lines(), [['ln v k-c', '768px', 'Center'], ['ln v k-g', '64px', ''], ['ln h k-o', '540px', 'Align']]);
  const moves = bus.windowCalls.filter((c) => c.method === 'setPosition' || c.method === 'setSize');
  assert.deepEqual(moves.map((c) => c.args[0]), [{ type: 'Physical', x: 1920, y: 0 }, { type: 'Physical', width: 2400, height: 1350 }]);
  bus.deliver('guides', 'snap-guide', null);
  await flush();
  assert.deepEqual(lines(), []);
  assert.equal(bus.windowCalls.filter((c) => c.method === 'setPosition').length, 1);
  bus.deliver('guides', 'snap-guide', { mon: { ...mon, x: 0 }, v: [], h: [] });
  await flush();
  assert.equal(bus.windowCalls.filter((c) => c.method === 'setPosition').length, 2);
  bus.close();
});

test('backdrop: play on "play", menu for anything else and on entering edit mode', async () => {
  const bus = createBus();
  const page = openOverlay({ bus, file: 'backdrop.html', label: 'backdrop', storage: new SharedStorage(), clock: new FakeClock() });
  const shown = () => (page.document.getElementById('s-play').hidden ? 'menu' : 'play');
  assert.equal(shown(), 'menu');
  for (const [ev, p, want] of [['preview-state', 'play', 'play'], ['preview-state', 'x', 'menu'],
    ['preview-state', 'play', 'play'], ['edit-mode', true, 'menu']]) {
    bus.deliver('backdrop', ev, p);
    await flush();
    assert.equal(shown(), want, ev + ' ' + p);
  }
  bus.close();
});

test('backdrop pictures: baseline JPEG, 2000 x 1125 (the Overlays tab\'s copies 1024 x 576), three components', async () => {
  const { readFileSync } = await import('node:fs');
  for (const [name, w, h] of [['backdrop-menu.jpg', 2000, 1125], ['backdrop-play.jpg', 2000, 1125], ['backdrop-menu-small.jpg', 1024, 576], ['backdrop-play-small.jpg', 1024, 576]]) {
    const b = readFileSync(new URL('../../../ui/' + name, import.meta.url));
    assert.equal(b.readUInt16BE(0), 0xffd8, name);
    let at = 2, sof = null;
    while (at + 4 <= b.length && sof === null) {
      const marker = b.readUInt16BE(at);
      const len = b.readUInt16BE(at + 2);
      if (marker >= 0xffc0 && marker <= 0xffcf && ![0xffc4, 0xffc8, 0xffcc].includes(marker)) sof = { marker, at };
      at += 2 + len;
    }
    assert.ok(sof, name);
    assert.equal(sof.marker, 0xffc0, name + ' is baseline');
    assert.deepEqual([b.readUInt16BE(sof.at + 7), b.readUInt16BE(sof.at + 5), b[sof.at + 9]], [w, h, 3], name);
  }
});
