// The overlay chrome in jsdom: when an overlay shows or fades, what it reports as hit regions,
// its scale and fit, auto-live, and the layout-edit simulation's hooks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { clockFrames, fixBoxes, slim, mainFrame } from './open.mjs';
import { playingFrame } from '../../fixtures/tosu/frames.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'guard.js', 'overlay.js'];
const BODY = `<div class="widget" id="w">
  <div data-opt="title"><button id="b-title">t</button></div>
  <button id="b-main">go</button><button id="b-thin">thin</button><span id="plain">x</span>
</div>`;

function open({ label = 'live', opts = null, scale = null, path = '/index.html', before = null, boxes = [], dpr = 1 } = {}) {
  const bus = createBus({ commands: { set_hit_regions: () => null } });
  const clock = new FakeClock();
  const entries = {};
  if (opts) entries['opts_' + label] = JSON.stringify(opts);
  if (scale !== null) entries['scale_' + label] = scale;
  const storage = new SharedStorage(entries);
  const errors = [];
  const page = openWindow({
    bus, label, storage, clock, errors, path, html: BODY, scripts: SCRIPTS,
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: 'http://127.0.0.1:1' },
    before(win) {
      clockFrames(win);
      Object.defineProperty(win, 'devicePixelRatio', { value: dpr, configurable: true });
      fixBoxes(win, boxes);
      if (before) before(win);
    },
  });
  const away = () => page.document.body.classList.contains('ov-away');
  const ignoreCalls = () => bus.windowCalls.filter((c) => c.method === 'setIgnoreCursorEvents').map((c) => c.args[0]);
  const hits = () => bus.callsOf('set_hit_regions').map((c) => c.args);
  const frame = (f) => bus.deliver(label, 'tosu-frame', slim(page, f));
  return { bus, clock, storage, page, away, ignoreCalls, hits, frame, errors };
}

const MENU = mainFrame();                       // song select, state 5
const PLAY = playingFrame(40);                  // the player's own play
const REPLAY = playingFrame(40, { gameplay: { name: 'Someone Else' } });
const AUTO = playingFrame(40, { menu: { mods: { num: 2048, str: 'AT' } } });
const CINEMA = playingFrame(40, { menu: { mods: { num: 4194304, str: '' } } });

test('visibility: mode, screen, playing, editing, preview, gate, place and studio decide', async () => {
  const cases = [
    // [name, opts, setup, steps, faded]
    ['always on a menu', { show: 'always' }, {}, [['f', MENU]], false],
    ['play mode in a menu', { show: 'play' }, {}, [['f', MENU]], true],
    ['play mode, own play', { show: 'play' }, {}, [['f', PLAY]], false],
    ['play mode, a replay of another player is not playing', { show: 'play' }, {}, [['f', REPLAY]], true],
    ['menu mode, own play', { show: 'menu' }, {}, [['f', PLAY]], true],
    ['custom select on song select', { show: 'custom', screens: ['select'] }, {}, [['f', MENU]], false],
    ['custom select while playing', { show: 'custom', screens: ['select'] }, {}, [['f', PLAY]], true],
    ['custom without screens', { show: 'custom', screens: [] }, {}, [['f', MENU]], true],
    ['custom without screens, editing, menu preview', { show: 'custom', screens: [] }, {}, [['edit', true]], true],
    ['custom without screens, editing, play preview', { show: 'custom', screens: [] }, {}, [['edit', true], ['preview', 'play']], true],
    ['custom playing, editing, play preview', { show: 'custom', screens: ['playing'] }, {}, [['edit', true], ['preview', 'play']], false],
    ['menu mode, editing, play preview', { show: 'menu' }, {}, [['edit', true], ['preview', 'play']], true],
    ['play mode, editing, menu preview', { show: 'play' }, {}, [['edit', true]], true],
    ['gate closed', { show: 'always' }, { gate: false }, [['f', MENU]], true],
    ['gate closed, editing', { show: 'always' }, { gate: false }, [['edit', true]], false],
    ['gate closed, auto-live', { show: 'always' }, { gate: false }, [['f', AUTO]], false],
    ['game place off in a window', { show: 'always', game: false }, {}, [['f', MENU]], true],
    ['obs place off in a window', { show: 'always', obs: false }, {}, [['f', MENU]], false],
    ['obs place off on an OBS page', { show: 'always', obs: false }, { path: '/index.html?k=abc&w=live' }, [['f', MENU]], true],
    ['obs place off inside the in-game overlay', { show: 'always', obs: false }, { path: '/index.html?k=abc&ig=1' }, [['f', MENU]], false],
    ['place ignored while editing', { show: 'always', game: false }, {}, [['edit', true]], false],
    ['studio frame, custom without screens', { show: 'custom', screens: [] }, { studio: true }, [['f', MENU]], false],
    ['studio frame, closed gate', { show: 'always' }, { studio: true, gate: false }, [['f', MENU]], false],
  ];
  for (const [name, opts, setup, steps, faded] of cases) {
    const t = open({ opts, path: setup.path, before(win) {
      if (setup.gate !== undefined) win.__ovGate = () => setup.gate;
      if (setup.studio) win.__studio = true;
    } });
    await flush();
    for (const [kind, v] of steps) {
      if (kind === 'f') t.frame(v);
      if (kind === 'edit') t.bus.deliver('live', 'edit-mode', v);
      if (kind === 'preview') t.bus.deliver('live', 'preview-state', v);
      await flush();
    }
    await t.clock.tick(460);
    assert.equal(t.away(), faded, name);
    assert.deepEqual(t.errors, [], name);
    t.bus.close();
  }
});

test('a hidden overlay fades 450 ms after the first hidden decision, never pushed back; the window is never hidden', async () => {
  const t = open({ opts: { show: 'play' } });
  await flush();
  t.frame(MENU);
  await t.clock.tick(400);
  t.page.run('__ovRefresh()');
  assert.equal(t.away(), false);
  await t.clock.tick(51);
  assert.equal(t.away(), true, 'faded 450 ms after the first decision');
  assert.equal(t.ignoreCalls().at(-1), true, 'a hidden overlay ignores the cursor');
  assert.ok(!t.bus.windowCalls.some((c) => c.method === 'hide' || c.method === 'show'));
  t.frame(PLAY);
  await flush();
  assert.equal(t.away(), false, 'shown again at once');
  t.bus.close();
});

test('menu mode fades at once when the editor previews play, and takes no mouse there', async () => {
  const t = open({ opts: { show: 'menu' } });
  await flush();
  t.bus.deliver('live', 'edit-mode', true);
  await t.clock.tick(10);
  assert.equal(t.away(), false);
  assert.equal(t.ignoreCalls().at(-1), false, 'editing: the visible overlay takes the whole mouse');
  t.bus.deliver('live', 'preview-state', 'play');
  await t.clock.tick(1);
  assert.equal(t.away(), true);
  assert.equal(t.ignoreCalls().at(-1), true);
  t.bus.close();
});

test('stored scale and opacity: bad values fall back, bounds hold, the stored text stays', async () => {
  const scales = [['abc', '1'], ['0', '1'], ['9', '4'], ['0.1', '0.3'], ['2.5', '2.5'], [null, '1']];
  for (const [stored, zoom] of scales) {
    const t = open({ scale: stored });
    await flush();
    assert.equal(t.page.document.body.style.zoom, zoom, 'scale ' + stored);
    assert.equal(t.storage.data.get('scale_live') ?? null, stored, 'not rewritten at start');
    t.bus.close();
  }
  const opacities = [[0, '1'], [undefined, '1'], [5, '0.1'], [55, '0.55'], [300, '1']];
  for (const [opacity, op] of opacities) {
    const t = open({ opts: opacity === undefined ? { show: 'always' } : { opacity } });
    await flush();
    assert.equal(t.page.document.getElementById('w').style.getPropertyValue('--op'), op, 'opacity ' + opacity);
    t.bus.close();
  }
});

test('hit regions: controls grown by 4 px times dpr, none inside hidden parts or under 2 px, the same list sent once', async () => {
  const boxes = [['#b-title', [10, 10, 30, 20]], ['#b-main', [20.2, 40.6, 50, 21]], ['#b-thin', [90, 40, 1, 20]],
    ['body', [0, 0, 300, 200]]];
  const t = open({ opts: { show: 'always', title: false }, boxes, dpr: 1.5 });
  await flush();
  await t.clock.tick(700);
  const sent = t.hits();
  const { label, interactive, rects } = sent.at(-1);
  assert.deepEqual({ label, interactive, rects }, { label: 'live', interactive: false,
    rects: [[Math.round(16.2 * 1.5), Math.round(36.6 * 1.5), Math.round(58 * 1.5), Math.round(29 * 1.5)]] });
  await t.clock.tick(3000);
  assert.equal(t.hits().length, sent.length, 'the same list is not sent again');
  // Playing: nothing takes the mouse; faded likewise.
  t.frame(PLAY);
  await t.clock.tick(300);
  assert.deepEqual(t.hits().at(-1).rects, []);
  t.bus.close();
});

// What a desktop without a compositor cuts the window to: the boxes of what paints (a background,
// a border, a picture) in physical pixels rounded outwards, a box inside another dropped; nothing
// while faded; the whole window (null) while editing, when the tools reach around the widget.
test('drawn regions: painting boxes rounded outwards, none when faded, the whole window while editing', async () => {
  const boxes = [['#w', [8, 8, 300.4, 120]], ['#b-main', [20, 40.5, 50, 21]], ['#b-title', [10, 10, 30, 20]], ['body', [0, 0, 316, 136]]];
  const t = open({ opts: { show: 'play' }, boxes, dpr: 1.5, before(win) {
    win.document.getElementById('w').style.background = 'rgb(21, 15, 19)';
    win.document.getElementById('b-main').style.border = '1px solid rgb(255, 102, 170)';
    win.document.getElementById('b-title').style.background = 'rgba(0, 0, 0, 0)';
  } });
  await flush();
  t.frame(PLAY);
  await t.clock.tick(700);
  assert.deepEqual(t.hits().at(-1).drawn, [[12, 12, 451, 180]], 'the widget; the button lies inside it; the clear title paints nothing');
  boxes[1][1] = [300, 40, 30, 20];  // sticking out past the widget's right edge
  await t.clock.tick(700);
  assert.deepEqual(t.hits().at(-1).drawn, [[12, 12, 451, 180], [450, 60, 45, 30]]);
  t.frame(MENU);  // a play-only overlay fades in the menus
  await t.clock.tick(1200);
  assert.ok(t.away());
  assert.deepEqual(t.hits().at(-1).drawn, []);
  t.bus.deliver('live', 'edit-mode', true);
  await t.clock.tick(700);
  assert.equal(t.hits().at(-1).drawn, null);
  t.bus.close();
});

test('hit reports: at most one per 250 ms, a late change reported 260 ms after the last report', async () => {
  const t = open({ opts: { show: 'always' }, boxes: [['#b-main', [0, 0, 40, 20]]] });
  await flush();
  await t.clock.tick(1);
  const n0 = t.hits().length;
  t.page.document.getElementById('b-main').hidden = true;   // a mutation asks for a report at once
  await t.clock.tick(1);
  assert.equal(t.hits().length, n0, 'throttled');
  await t.clock.tick(259);
  assert.equal(t.hits().length, n0 + 1, 'sent by the retry');
  assert.deepEqual(t.hits().at(-1).rects, []);
  t.bus.close();
});

// Engines read boxes under the body's zoom differently: some give on-screen pixels, some the
// unzoomed layout. Both models of the same overlay (scale 2.5 or 2) must give one answer.
const MODELS = [
  ['on-screen boxes', (k) => k, 1000],
  ['unzoomed boxes', (k, scale) => k / scale, 1000],
];
function modelBoxes(model, scale, list) {
  const [, f, vw] = model;
  return [['body', [0, 0, f(vw, scale), f(600, scale)]], ...list.map(([sel, b]) => [sel, b.map((v) => f(v * scale, scale))])];
}

test('fit: ceil((W + 16) x scale) from the unscaled box, once per frame, again after ov-shown', async () => {
  for (const model of MODELS) {
    const t = open({ scale: '2.5', boxes: modelBoxes(model, 2.5, [['#w', [8, 8, 300.2, 101]]]),
      before(win) { Object.defineProperty(win.document.documentElement, 'clientWidth', { value: model[2], configurable: true }); } });
    const sizes = () => t.bus.windowCalls.filter((c) => c.method === 'setSize').map((c) => [c.args[0].width, c.args[0].height]);
    await flush();
    await t.clock.tick(40);
    assert.deepEqual(sizes(), [[Math.ceil(316.2 * 2.5), Math.ceil(117 * 2.5)]], model[0]);
    for (let i = 0; i < 5; i++) t.page.run('__ovChrome.fit()');
    await t.clock.tick(40);
    assert.equal(sizes().length, 1, 'the same size is not set twice');
    t.bus.deliver('live', 'ov-shown', null);
    await t.clock.tick(40);
    assert.equal(sizes().length, 2, 'ov-shown sets it again');
    t.bus.close();
  }
});

test('hit rectangles are on-screen boxes grown by 4 px, times dpr, in both engine models', async () => {
  for (const model of MODELS) {
    const t = open({ scale: '2', dpr: 1.5, boxes: modelBoxes(model, 2, [['#b-main', [20, 30, 50, 20]]]),
      before(win) { Object.defineProperty(win.document.documentElement, 'clientWidth', { value: model[2], configurable: true }); } });
    await flush();
    await t.clock.tick(700);
    assert.deepEqual(t.hits().at(-1).rects, [[(40 - 4) * 1.5, (60 - 4) * 1.5, (100 + 8) * 1.5, (40 + 8) * 1.5]], model[0]);
    t.bus.close();
  }
});

test('auto-live: Autoplay or Cinema gives the editing look and the whole mouse; the next menu frame ends it', async () => {
  for (const f of [AUTO, CINEMA]) {
    const t = open({ opts: { show: 'always' } });
    await flush();
    t.frame(f);
    await t.clock.tick(300);
    assert.equal(t.page.document.body.classList.contains('editing'), true);
    assert.equal(t.hits().at(-1).interactive, true);
    assert.equal(t.ignoreCalls().at(-1), false);
    t.page.document.getElementById('w').setAttribute('data-drag-region', '');
    t.frame(MENU);
    await t.clock.tick(300);
    assert.equal(t.page.document.body.classList.contains('editing'), false);
    assert.equal(t.hits().at(-1).interactive, false);
    assert.equal(t.page.document.getElementById('w').hasAttribute('data-drag-region'), false);
    t.bus.close();
  }
});

test('a lost tosu connection ends playing, so the window lets the mouse through again', async () => {
  const t = open({ opts: { show: 'play' } });
  await flush();
  t.frame(AUTO);
  await t.clock.tick(300);
  assert.equal(t.hits().at(-1).interactive, true);
  t.bus.deliver('live', 'tosu-status', false);
  await t.clock.tick(500);
  assert.equal(t.page.document.body.classList.contains('editing'), false);
  assert.equal(t.hits().at(-1).interactive, false);
  assert.equal(t.away(), true);
  t.bus.close();
});

test('layout editing feeds the page every 150 ms, ignores live frames, and ends with __endSim', async () => {
  const fed = [];
  let ended = 0;
  const t = open({ opts: { show: 'always' }, before(win) {
    win.__feed = (f) => fed.push(f.menu.state);
    win.__feedRun = (r) => fed.push(r.status);
    win.__endSim = () => { ended += 1; };
  } });
  await flush();
  t.bus.deliver('live', 'edit-mode', true);
  await t.clock.tick(310);
  assert.deepEqual(fed, [5, 'running', 5, 'running']);
  assert.equal(t.page.run('window.__editing'), true);
  t.bus.deliver('live', 'preview-state', 'play');
  await t.clock.tick(150);
  assert.equal(fed.at(-2), 2);
  t.bus.deliver('live', 'edit-mode', false);
  await t.clock.tick(300);
  assert.equal(ended, 1);
  assert.equal(fed.length, 6, 'no feeding after editing');
  assert.equal(t.page.run('window.__editing'), false);
  assert.deepEqual(t.bus.sent('snap-guide').map((e) => e.payload), [null]);
  t.bus.close();
});

test('a press on the widget moves the window only while editing, never from a button', async () => {
  const t = open({ opts: { show: 'always' } });
  await flush();
  const press = (id) => {
    const el = t.page.document.getElementById(id);
    el.dispatchEvent(new t.page.window.MouseEvent('mousedown', { bubbles: true, button: 0 }));
  };
  const drags = () => t.bus.windowCalls.filter((c) => c.method === 'startDragging').length;
  press('plain');
  await flush();
  assert.equal(drags(), 0);
  t.bus.deliver('live', 'edit-mode', true);
  await flush();
  press('plain');
  press('b-main');
  await flush();
  assert.equal(drags(), 1);
  t.bus.close();
});

test('options and scale from another window apply at once, without saving the scale again', async () => {
  const t = open({ opts: { show: 'always' } });
  await flush();
  t.storage.change(null, 'opts_live', JSON.stringify({ show: 'always', title: false, style: 'card' }));
  t.storage.change(null, 'scale_live', '1.5');
  await flush();
  assert.equal(t.page.document.querySelector('[data-opt="title"]').hidden, true);
  assert.equal(t.page.document.body.classList.contains('no-title'), true);
  assert.equal(t.page.document.body.getAttribute('data-style'), 'card');
  assert.equal(t.page.document.body.style.zoom, '1.5');
  assert.equal(t.storage.data.get('scale_live'), '1.5');
  t.bus.close();
});
