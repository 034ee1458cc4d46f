// The editing tools and drag snapping of overlay.js in jsdom: where a snap lands and which guide
// lines it sends, the drag and drop timing on a fake clock, the settings box's rows, the
// right-click menu, the part order and the handles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { clockFrames } from './open.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'guard.js', 'overlay.js'];
const BODY = `<div class="widget" id="w">
  <div class="grp"><div data-opt="title" id="p-title">t</div><div data-opt="bar" id="p-bar">b</div><div data-ord="list" id="p-list">l</div></div>
  <div data-opt="plays" id="p-plays">p</div>
</div>`;

function open({ label = 'run', entries = {}, screen = null, dpr = 1 } = {}) {
  const bus = createBus({ commands: { set_hit_regions: () => null, pop_state: () => null, reset_widget_position: () => null } });
  const clock = new FakeClock();
  const storage = new SharedStorage(entries);
  const errors = [];
  const page = openWindow({
    bus, label, storage, clock, errors, path: '/gadget.html', html: BODY, scripts: SCRIPTS,
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: 'http://127.0.0.1:1' },
    before(win) {
      clockFrames(win);
      Object.defineProperty(win, 'devicePixelRatio', { value: dpr, configurable: true });
      if (screen) win.__APP_STUB_SCREEN__ = screen;
    },
  });
  const $ = (sel) => page.document.querySelector(sel);
  const opts = () => JSON.parse(storage.data.get('opts_' + label) || '{}');
  return { bus, clock, storage, page, errors, $, opts };
}

function fire(page, el, type, init = {}) {
  const Ctor = type.startsWith('pointer') || type.startsWith('mouse') || type === 'contextmenu' ? page.window.MouseEvent : page.window.Event;
  el.dispatchEvent(new Ctor(type, { bubbles: true, cancelable: true, button: 0, ...init }));
}

// ---- where a snap lands ------------------------------------------------------------------------
test('snap target: threshold, grid at 1.5, ties, everything off', async () => {
  const t = open();
  await flush();
  const mon = { x: 0, y: 0, w: 1920, h: 1080 };
  const on = { center: true, overlays: false, grid: 0, guides: true };
  const cases = [
    // [name, window, monitor, settings, dpr, others, want {x: [v, k, lines], y: [...]}]
    ['13 px from centred snaps to the middle', { x: 873, y: 0, w: 200, h: 100 }, mon, on, 1, [],
      { x: [860, 'c', [[960, 'c']]], y: [0, '', []] }],
    ['14 px from centred stays', { x: 874, y: 0, w: 200, h: 100 }, mon, on, 1, [], { x: [874, '', []], y: [0, '', []] }],
    ['the threshold grows with the ratio', { x: 880, y: 0, w: 200, h: 100 }, mon, on, 1.5, [],
      { x: [860, 'c', [[960, 'c']]], y: [0, '', []] }],
    ['grid 16 at ratio 1.5: multiples of 24 from the monitor edge', { x: 1920 + 37, y: 59, w: 300, h: 90 },
      { x: 1920, y: 0, w: 2560, h: 1440 }, { center: false, overlays: false, grid: 16, guides: true }, 1.5, [],
      { x: [1920 + 48, 'g', [[1968, 'g'], [2268, 'g']]], y: [48, 'g', [[48, 'g'], [138, 'g']]] }],
    ['centre and another overlay leading edge tie: both lines', { x: 865, y: 500, w: 200, h: 100 }, mon,
      { ...on, overlays: true }, 1, [{ x: 860, y: 0, w: 100, h: 40 }],
      { x: [860, 'c', [[960, 'c'], [860, 'o']]], y: [490, 'c', [[540, 'c']]] }],
    ['at equal distance the first candidate wins', { x: 865, y: 0, w: 200, h: 100 }, mon, { ...on, overlays: true }, 1,
      [{ x: 870, y: 900, w: 100, h: 40 }],
      { x: [860, 'c', [[960, 'c']]], y: [0, '', []] }],
    ['placed after another with the gap', { x: 312, y: 0, w: 200, h: 100 }, mon, { ...on, center: false, overlays: true }, 1,
      [{ x: 100, y: 900, w: 200, h: 40 }],
      { x: [308, 'o', [[304, 'o']]], y: [0, '', []] }],
    ['all off', { x: 873, y: 487, w: 200, h: 100 }, mon, { center: false, overlays: false, grid: 0, guides: true }, 1, [],
      { x: [873, '', []], y: [487, '', []] }],
  ];
  for (const [name, win, m, cfg, dpr, others, want] of cases) {
    const r = t.page.json(`OvSnap.snapTarget(${JSON.stringify(win)}, ${JSON.stringify(m)}, ${JSON.stringify(cfg)}, ${dpr}, ${JSON.stringify(others)})`);
    const got = (a) => [a.v, a.k, a.lines.map((l) => [l.p, l.k])];
    assert.deepEqual({ x: got(r.sx), y: got(r.sy) }, want, name);
  }
  t.bus.close();
});

test('snap settings: defaults, stored values over them, edges never, bad text', async () => {
  const cases = [
    [null, { center: true, overlays: false, grid: 0, guides: true, edges: false }],
    ['{"edges": true, "center": false}', { center: false, overlays: false, grid: 0, guides: true, edges: false }],
    ['{"grid": 999, "overlays": true}', { center: true, overlays: true, grid: 200, guides: true, edges: false }],
    ['{"grid": "x"}', { center: true, overlays: false, grid: 0, guides: true, edges: false }],
    ['not json', { center: true, overlays: false, grid: 0, guides: true, edges: false }],
  ];
  for (const [stored, want] of cases) {
    const t = open({ entries: stored === null ? {} : { edit_snap: stored } });
    await flush();
    assert.deepEqual(t.page.json('OvSnap.snapCfg()'), want, String(stored));
    t.bus.close();
  }
});

// ---- a drag ------------------------------------------------------------------------------------
function screenTable(x, y) {
  return {
    windows: { run: { x, y, width: 200, height: 100, visible: true, dpr: 1 } },
    monitors: [{ name: 'a', x: 0, y: 0, width: 1920, height: 1080, dpr: 1 }],
  };
}
const guides = (bus) => bus.sent('snap-guide').map((e) => e.payload);

test('a drag: guides while it moves, the snap 380 ms after the last move, a null 900 ms later', async () => {
  const t = open({ screen: screenTable(100, 100) });
  await flush();
  t.bus.deliver('run', 'edit-mode', true);
  await flush();
  fire(t.page, t.$('#p-plays'), 'mousedown');
  t.page.run('__APP_STUB_MOVE__(500, 300)');
  await t.clock.tick(200);
  // The chrome sized the window to the widget: 16 x 16 pixels in jsdom, so centred is x 952.
  assert.equal(t.page.json('__APP_STUB_SCREEN__.windows.run.width'), 16);
  t.page.run('__APP_STUB_MOVE__(946, 300)');
  await t.clock.tick(300);
  assert.equal(t.bus.windowCalls.filter((c) => c.method === 'setPosition').length, 0, 'the drop waits for 380 ms of quiet');
  const during = guides(t.bus);
  assert.ok(during.length >= 1);
  assert.deepEqual(during[0], { mon: { x: 0, y: 0, w: 1920, h: 1080, dpr: 1 }, v: [], h: [] });
  await t.clock.tick(100);
  const moves = t.bus.windowCalls.filter((c) => c.method === 'setPosition');
  assert.deepEqual(moves.map((c) => c.args[0]), [{ type: 'Physical', x: 952, y: 300 }]);
  assert.equal(t.page.document.body.classList.contains('snapped'), true);
  assert.deepEqual(guides(t.bus).at(-1), { mon: { x: 0, y: 0, w: 1920, h: 1080, dpr: 1 }, v: [{ p: 960, k: 'c' }], h: [] });
  await t.clock.tick(700);
  assert.equal(t.page.document.body.classList.contains('snapped'), false);
  await t.clock.tick(200);
  assert.equal(guides(t.bus).at(-1), null);
  // The press is forgotten at the drop: the program moving the window later snaps nothing.
  const n = guides(t.bus).length;
  t.page.run('__APP_STUB_MOVE__(870, 300)');
  await t.clock.tick(1000);
  assert.equal(guides(t.bus).length, n);
  t.bus.close();
});

test('moves that are not the player dragging: no guides, no snap', async () => {
  const cases = [
    ['a press 11 s old', true, 11000],
    ['not editing', false, 0],
  ];
  for (const [name, edit, age] of cases) {
    const t = open({ screen: screenTable(100, 100) });
    await flush();
    if (edit) t.bus.deliver('run', 'edit-mode', true);
    await flush();
    fire(t.page, t.$('#p-plays'), 'mousedown');
    await t.clock.tick(age);
    t.page.run('__APP_STUB_MOVE__(866, 300)');
    await t.clock.tick(2000);
    assert.deepEqual(guides(t.bus).filter((g) => g !== null), [], name);
    assert.equal(t.bus.windowCalls.filter((c) => c.method === 'setPosition').length, 0, name);
    t.bus.close();
  }
});

test('all snapping off: the drop sends one guide without lines, then a null', async () => {
  const t = open({ screen: screenTable(100, 100), entries: { edit_snap: '{"center": false}' } });
  await flush();
  t.bus.deliver('run', 'edit-mode', true);
  await flush();
  fire(t.page, t.$('#w'), 'mousedown', { button: 2 });
  t.page.run('__APP_STUB_MOVE__(866, 300)');
  await t.clock.tick(400);
  const before = guides(t.bus).length;
  assert.deepEqual(guides(t.bus).at(-1), { mon: { x: 0, y: 0, w: 1920, h: 1080, dpr: 1 }, v: [], h: [] });
  await t.clock.tick(900);
  assert.deepEqual(guides(t.bus).slice(before), [null]);
  assert.equal(t.bus.windowCalls.filter((c) => c.method === 'setPosition').length, 0);
  t.bus.close();
});

// ---- the settings box ----------------------------------------------------------------------------
test('settings box: pop_state 160 ms after opening, at once on closing, also when closed', async () => {
  const t = open();
  await flush();
  const pops = () => t.bus.callsOf('pop_state').map((c) => c.args.open);
  t.bus.deliver('run', 'edit-mode', true);
  await flush();
  fire(t.page, t.$('.ov-ctl [title="Settings"]'), 'click');
  assert.equal(t.$('.ov-pop').hidden, false);
  await t.clock.tick(150);
  assert.deepEqual(pops(), []);
  await t.clock.tick(20);
  assert.deepEqual(pops(), [true]);
  fire(t.page, t.$('.ov-pop [data-act="done"]'), 'click');
  await flush();
  assert.equal(t.$('.ov-pop').hidden, true);
  assert.deepEqual(pops(), [true, false]);
  t.page.run('OvTools.closePop(__ovChrome)');
  await flush();
  assert.deepEqual(pops(), [true, false, false]);
  // Closed before its 160 ms: the late opening call would leave the window enlarged, so it never comes.
  fire(t.page, t.$('.ov-ctl [title="Settings"]'), 'click');
  await t.clock.tick(50);
  fire(t.page, t.$('.ov-ctl [title="Settings"]'), 'click');
  await t.clock.tick(500);
  assert.deepEqual(pops(), [true, false, false, false]);
  t.bus.close();
});

test('settings box rows: Lines 50 saves 10, a word the low end; Background shows its percent', async () => {
  const t = open({ label: 'chat' });
  await flush();
  t.page.run('OvTools.togglePop(__ovChrome, true)');
  const box = t.$('.ov-pop input[type="number"][data-num="lines"]');
  const slide = t.$('.ov-pop input[type="range"][data-num="lines"]');
  const cases = [['50', 10], ['abc', 1], ['0', 1], ['4.6', 5]];
  for (const [typed, want] of cases) {
    box.value = typed;
    fire(t.page, box, 'input');
    assert.equal(t.opts().lines, want, typed);
    assert.equal(slide.value, String(want), typed);
  }
  const bg = t.$('.ov-pop input[data-k="alpha"]');
  bg.value = '35';
  fire(t.page, bg, 'input');
  assert.equal(t.$('.ov-pop [data-val="alpha"]').textContent, '35%');
  assert.equal(t.opts().alpha, 35);
  const show = t.$('.ov-pop select[data-k="show"]');
  show.value = 'custom';
  fire(t.page, show, 'change');
  assert.equal(t.opts().show, 'custom');
  const sel = t.$('.ov-pop input[data-screen="select"]');
  assert.ok(sel, 'the screen switches come with custom');
  sel.checked = true;
  fire(t.page, sel, 'change');
  assert.deepEqual(t.opts().screens, ['select']);
  assert.equal(t.$('.ov-pop .ov-head').getAttribute('title'), 'Hotkey: Alt+9 (change it in the hub)');
  t.bus.close();
});

// ---- menu and order ------------------------------------------------------------------------------
test('right-click menu: items by place, restore only for parts the page has, order moves', async () => {
  const t = open({ entries: { opts_run: JSON.stringify({ title: true, bar: false, note: false, style: 'card' }) } });
  await flush();
  t.bus.deliver('run', 'edit-mode', true);
  await flush();
  const items = () => [...t.page.document.querySelectorAll('.ov-menu button')].map((b) => b.textContent);
  const pick = (text) => fire(t.page, [...t.page.document.querySelectorAll('.ov-menu button')].find((b) => b.textContent === text), 'click');
  fire(t.page, t.$('#p-title'), 'contextmenu', { clientX: 20, clientY: 10 });
  // note is false but the page has no note part: only bar counts.
  assert.deepEqual(items(), ['Hide Title', 'Move up', 'Move down', 'Text only (seamless)', 'Restore hidden (1)', 'Reset size']);
  const saves = () => t.storage.data.get('opts_run');
  const before = saves();
  pick('Move up');
  assert.equal(saves(), before, 'the first part does not move and nothing is saved');
  assert.equal(t.$('.ov-menu').hidden, true);
  fire(t.page, t.$('#p-title'), 'contextmenu', { clientX: 20, clientY: 10 });
  pick('Move down');
  assert.deepEqual(t.opts().order, { bar: 0, title: 1, list: 2 });
  assert.deepEqual(['#p-title', '#p-bar', '#p-list', '#p-plays'].map((s) => t.$(s).style.order), ['11', '10', '12', '10']);
  fire(t.page, t.$('#w'), 'contextmenu', { clientX: 5, clientY: 5 });
  assert.deepEqual(items(), ['Text only (seamless)', 'Restore hidden (1)', 'Reset size']);
  fire(t.page, t.page.document.body, 'mousedown');
  assert.equal(t.$('.ov-menu').hidden, true, 'a press outside closes it');
  fire(t.page, t.$('#w'), 'contextmenu', { clientX: 5, clientY: 5 });
  pick('Restore hidden (1)');
  assert.equal(t.opts().bar, true);
  assert.equal(t.$('#p-bar').hidden, false);
  t.bus.deliver('run', 'edit-mode', false);
  await flush();
  const ev = new t.page.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  t.$('#w').dispatchEvent(ev);
  assert.equal(t.$('.ov-menu').hidden, true, 'no menu outside editing');
  t.bus.close();
});

test('width handle stops at 200 and saves the clamped width; rows handle steps by whole rows', async () => {
  const t = open({ label: 'board' });
  await flush();
  t.bus.deliver('board', 'edit-mode', true);
  await flush();
  const hw = t.$('.ov-hw');
  fire(t.page, hw, 'pointerdown', { screenX: 500, screenY: 0 });
  fire(t.page, hw, 'pointermove', { screenX: -2000, screenY: 0 });
  assert.equal(t.$('#w').style.width, '200px');
  fire(t.page, hw, 'pointerup', { screenX: -2000, screenY: 0 });
  assert.equal(t.opts().width, 200);
  const hh = t.$('.ov-hh');
  let redraws = 0;
  t.page.window.addEventListener('ovr-opts', () => { redraws++; });
  // No rows on the page: 5 to start, one step 68 px.
  const cases = [[30, undefined, 0], [40, 6, 1], [-1000, 1, 2], [5000, 30, 3]];
  fire(t.page, hh, 'pointerdown', { screenX: 0, screenY: 100 });
  for (const [dy, rows, n] of cases) {
    fire(t.page, hh, 'pointermove', { screenX: 0, screenY: 100 + dy });
    assert.equal(t.opts().rows, rows, String(dy));
    assert.equal(redraws, n, String(dy));
  }
  fire(t.page, hh, 'pointerup', { screenX: 0, screenY: 100 });
  t.bus.close();
});
