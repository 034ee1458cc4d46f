// The layout studio: its snapping, sizing and show-rule tables, undo on a fake clock, and the
// editor on the real hub page (putting overlays on and off screens, the side panel's fields,
// codes that fail, keys, closing).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub } from '../../ui/hub/hub-page.mjs';
import { codeOf } from './layout-page.mjs';

const LABELS = ['live', 'pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress', 'mapinfo', 'mappp', 'stars',
  'title', 'mapstats', 'mods', 'board', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'notice', 'party', 'boardplay'];
const layout = (on = {}) => Object.fromEntries(LABELS.map((l) => [l, { enabled: false, fx: 0.1, fy: 0.1, ax: 0, ay: 0, mon: null, ...(on[l] || {}) }]));

let shared = null;
async function page() {
  if (!shared) shared = await openHub();
  return shared;
}
test.after(() => { if (shared) shared.close(); });

test('snapping: outer lines first, then the other overlays\' seen edges, grid only on a free axis, clamp last, none with Alt', async () => {
  const h = await page();
  const stage = { w: 960, h: 540 };
  const all = { edges: true, center: true, items: true, grid: 0 };
  const other = { x: 200, y: 400, w: 100, h: 60, m: 4 };
  const cases = [
    ['near the left edge', { x: 3, y: 100 }, all, [], false, { x: 0, y: 100, gx: 0, gy: null }],
    ['its middle near the stage middle', { x: 432, y: 100 }, all, [], false, { x: 430, y: 100, gx: 480, gy: null }],
    ['near the right edge', { x: 858, y: 100 }, all, [], false, { x: 860, y: 100, gx: 960, gy: null }],
    ['seen edge to seen edge', { x: 203, y: 100 }, all, [other], false, { x: 200, y: 100, gx: 204, gy: null }],
    ['an equal pull: the edge wins over an overlay', { x: 3, y: 100 }, all, [{ x: 6, y: 0, w: 200, h: 50, m: 4 }], false, { x: 0, y: 100, gx: 0, gy: null }],
    ['no items: the overlay is not a line', { x: 203, y: 100 }, { ...all, items: false }, [other], false, { x: 203, y: 100, gx: null, gy: null }],
    ['grid on the axis no line took', { x: 3, y: 203 }, { ...all, grid: 16 }, [], false, { x: 0, y: 200, gx: 0, gy: null }],
    ['grid alone', { x: 27, y: 13 }, { edges: false, center: false, items: false, grid: 16 }, [], false, { x: 24, y: 16, gx: null, gy: null }],
    ['clamped last', { x: 955, y: 600 }, { ...all, edges: false }, [], false, { x: 860, y: 490, gx: null, gy: null }],
    ['Alt: no snapping, still on the stage', { x: 3, y: -5 }, all, [], true, { x: 3, y: 0, gx: null, gy: null }],
  ];
  for (const [name, at, snap, others, alt, want] of cases) {
    const got = h.win.eval(`studioSnap(${JSON.stringify({ ...at, w: 100, h: 50 })}, ${JSON.stringify(stage)}, 4, ${JSON.stringify(others)}, ${JSON.stringify(snap)}, 0.5, ${alt})`);
    assert.deepEqual({ ...got }, want, name);
  }
});

test('sizing: a corner follows the diagonal and the room to the stage edge, a side sets the width, the bottom the rows', async () => {
  const h = await page();
  const b0 = { x: 100, y: 100, w: 200, h: 100 };
  const stage = { w: 960, h: 540 };
  const corner = [
    ['grown along the diagonal', { x: 100, y: 100 }, 0, 0, 200, 100, 1, 2],
    ['held by the room to the right edge', { x: 700, y: 100 }, 0, 0, 2000, 1000, 1, 1.3],
    ['from the top-left handle', { x: 300, y: 200 }, 1, 1, -100, -50, 1, 1.5],
    ['never under 0.3', { x: 100, y: 100 }, 0, 0, -190, -95, 1, 0.3],
    ['never over 4', { x: 0, y: 0 }, 0, 0, 2000, 1000, 2, 4],
    ['rounded to hundredths', { x: 100, y: 100 }, 0, 0, 46.8, 23.4, 1, 1.23],
  ];
  for (const [name, fixed, ox, oy, dx, dy, s0, want] of corner) {
    assert.equal(h.win.eval(`studioCornerScale(${JSON.stringify(b0)}, ${JSON.stringify(fixed)}, ${ox}, ${oy}, ${dx}, ${dy}, ${JSON.stringify(stage)}, ${s0})`), want, name);
  }
  const side = [
    ['wider by the travel', 100, 0, 50, 960, 0.5, 1, 484],
    ['held by the room', 900, 0, 500, 960, 0.5, 1, 104],
    ['from the left side', 300, 1, -100, 960, 0.5, 2, 284],
    ['never under 40', 100, 0, -195, 960, 0.5, 1, 40],
    ['never over 3000', 0, 0, 5000, 96000, 0.1, 1, 3000],
  ];
  for (const [name, fx, ox, dx, sw, k, s0, want] of side) {
    assert.equal(h.win.eval(`studioSideWidth(${JSON.stringify(b0)}, {x: ${fx}, y: 0}, ${ox}, ${dx}, {w: ${sw}, h: 540}, ${k}, ${s0})`), want, name);
  }
  assert.deepEqual([h.win.eval('studioRows(6, 45, 15, 1, 30)'), h.win.eval('studioRows(6, 900, 15, 1, 30)'), h.win.eval('studioRows(3, -200, 15, 1, 10)')], [9, 30, 1]);
});

test('show rules: the screens of a rule and the plainest rule for a set', async () => {
  const h = await page();
  const screens = [
    [{}, ['menu', 'select', 'multi', 'playing', 'results', 'editor']],
    [{ show: 'play', screens: ['select'] }, ['playing']],
    [{ show: 'menu' }, ['menu', 'select', 'multi', 'results', 'editor']],
    [{ show: 'custom', screens: ['results', 'lobby', 'select'] }, ['select', 'results']],
  ];
  for (const [o, want] of screens) assert.deepEqual(JSON.parse(JSON.stringify(h.win.eval(`studioScreensOf(${JSON.stringify(o)})`))), want, JSON.stringify(o));
  const plain = [
    [['editor', 'results', 'playing', 'multi', 'select', 'menu'], { show: 'always' }],
    [['playing'], { show: 'play' }],
    [['menu', 'select', 'multi', 'results', 'editor'], { show: 'menu' }],
    [['results', 'menu'], { show: 'custom', screens: ['menu', 'results'] }],
    [['select'], { show: 'custom', screens: ['select'] }],
  ];
  for (const [set, want] of plain) assert.deepEqual(JSON.parse(JSON.stringify(h.win.eval(`studioPlainest(${JSON.stringify(set)})`))), want, set.join());
});

test('undo on a fake clock: 80 steps kept of 81; one tag within 1200 ms is one step, its time renewed', async () => {
  const h = await page();
  h.win.eval(`window.__t = { now: 0, state: 0, put: [] };
    window.__h = studioHistory({ now: () => __t.now, take: () => __t.state, put: (s) => { __t.state = s; __t.put.push(s); } });`);
  const run = (code) => h.win.eval(code);
  for (let i = 1; i <= 81; i++) run(`__t.state = ${i}; __h.push()`);
  assert.equal(run('__h.undo.length'), 80);
  run('__t.state = 82');
  let undone = 0;
  while (run('__h.back()')) undone += 1;
  assert.equal(undone, 80);
  assert.equal(run('__t.state'), 2, 'the oldest step left is the second');
  assert.equal(run('__h.redo.length'), 80);
  run('__h.forward()');
  assert.equal(run('__t.state'), 3);
  run('__h.push()');
  assert.equal(run('__h.redo.length'), 0, 'a new step empties redo');
  const tagged = [[0, 'opacity:live', true], [1199, 'opacity:live', false], [2398, 'opacity:live', false], [3598, 'opacity:live', true],
    [3600, 'alpha:live', true], [3700, null, true], [3701, null, true]];
  run('__h.clear()');
  for (const [t, tag, stored] of tagged) {
    assert.equal(run(`__t.now = ${t}; __h.push(${JSON.stringify(tag)})`), stored, t + ' ' + tag);
  }
  assert.equal(run('__h.undo.length'), 5);
});

async function studio({ on = {}, storage = {}, commands = {} } = {}) {
  const state = { cfg: layout(on) };
  const h = await openHub({
    storage,
    commands: {
      get_overlay_cfg: () => JSON.parse(JSON.stringify(state.cfg)), set_studio: () => null, set_widget_enabled: () => null,
      set_widget_position: () => null, set_overlay_cfg: (a) => { state.cfg = a.cfg; return null; }, set_edit_mode: () => null, ...commands,
    },
  });
  h.state = state;
  return h;
}
const opts = (h, l) => JSON.parse(h.storage.data.get('opts_' + l) || '{}');
const key = (h, code, keyText, mods = {}, target = null) => {
  const e = new h.win.KeyboardEvent('keydown', { code, key: keyText, bubbles: true, cancelable: true, ...mods });
  (target || h.doc.body).dispatchEvent(e);
  return e;
};
const panel = (h) => h.$('.sd-left');

test('opening and closing: frames for the enabled overlays, the overlays step aside, Escape lets go then closes, the tab redraws', async () => {
  const h = await studio({ on: { run: { enabled: true }, live: { enabled: true } }, storage: { opts_live: '{"show":"play"}' } });
  h.$('.tab[data-tab="overlays"]').click();
  await h.clock.tick(100);
  await h.win.Studio.open('live');
  await h.clock.tick(10);
  assert.equal(h.$('#studio').hidden, false);
  assert.deepEqual(h.bus.callsOf('set_studio').map((c) => c.args.on), [true]);
  assert.deepEqual(Array.from(h.doc.querySelectorAll('.sd-item iframe'), (f) => f.getAttribute('src')).sort(),
    ['index.html?w=live&studio=1', 'run.html?w=run&studio=1']);
  assert.equal(h.$('.sd-tab.on').getAttribute('data-tab'), 'playing', 'moved to the tab the pick shows on');
  assert.equal(h.$('.sd-item.picked').getAttribute('data-l'), 'live');
  assert.equal(key(h, 'Escape', 'Escape').defaultPrevented, true);
  assert.equal(h.$('#studio').hidden, false, 'Escape let go of the pick first');
  assert.equal(h.$('.sd-item.picked'), null);
  const before = h.bus.callsOf('get_overlay_cfg').length;
  key(h, 'Escape', 'Escape');
  await h.clock.tick(10);
  assert.equal(h.$('#studio').hidden, true);
  assert.equal(h.doc.querySelectorAll('.sd-item').length, 0, 'frames removed');
  assert.deepEqual(h.bus.callsOf('set_studio').map((c) => c.args.on), [true, false]);
  assert.ok(h.bus.callsOf('get_overlay_cfg').length > before, 'the tab drew itself again');
  assert.equal(h.$('.pane:not([hidden])').id, 'tab-overlays', 'the hub stayed open');
  await h.win.Studio.open();
  h.bus.deliver('hub', 'win-visible', false);
  await h.clock.tick(10);
  assert.equal(h.win.Studio.isOpen(), false);
  assert.deepEqual(h.errors, []);
  h.close();
});

test('putting on and taking off screens: the plainest rule, switched off with the last screen, one undo step each', async () => {
  const h = await studio({ on: { run: { enabled: true }, keys: { enabled: false } } });
  await h.win.Studio.open('run');
  await h.clock.tick(10);
  assert.equal(h.$('.sd-tab.on').getAttribute('data-tab'), 'select');
  key(h, 'Delete', 'Delete');
  await h.clock.tick(10);
  assert.deepEqual([opts(h, 'run').show, opts(h, 'run').screens], ['custom', ['menu', 'multi', 'playing', 'results', 'editor']]);
  assert.equal(h.$('.sd-status').textContent, 'Run timer is off this screen.');
  assert.equal(h.state.cfg.run.enabled, true);
  // A card of an overlay that is off, clicked on Song select: on Song select only.
  const card = h.$('[data-card="keys"]');
  card.dispatchEvent(new h.win.MouseEvent('pointerdown', { bubbles: true, button: 0, clientX: 5, clientY: 5 }));
  h.win.dispatchEvent(new h.win.MouseEvent('pointerup', { bubbles: true, clientX: 6, clientY: 5 }));
  await h.clock.tick(10);
  assert.equal(opts(h, 'keys').show, 'custom');
  assert.deepEqual(opts(h, 'keys').screens, ['select']);
  assert.deepEqual(h.bus.callsOf('set_widget_enabled').map((c) => c.args).filter((a) => a.label === 'keys'), [{ label: 'keys', enabled: true }]);
  assert.equal(h.$('.sd-status').textContent, 'Keys & UR is on this screen: drag it where you want it.');
  assert.equal(h.$('.sd-item.picked').getAttribute('data-l'), 'keys');
  key(h, 'Delete', 'Delete');
  await h.clock.tick(10);
  assert.equal(h.$('.sd-status').textContent, 'Keys & UR is off.');
  assert.deepEqual(h.bus.callsOf('set_widget_enabled').at(-1).args, { label: 'keys', enabled: false });
  // Three steps; the undo brings back page storage first, then the whole map.
  assert.equal(h.win.__studioState.hist.undo.length, 3);
  key(h, 'KeyZ', 'z', { ctrlKey: true });
  await h.clock.tick(10);
  assert.deepEqual(opts(h, 'keys').screens, ['select']);
  assert.equal(h.bus.callsOf('set_overlay_cfg').at(-1).args.cfg.keys.enabled, true);
  key(h, 'KeyZ', 'z', { ctrlKey: true });
  key(h, 'KeyZ', 'z', { ctrlKey: true });
  await h.clock.tick(10);
  assert.equal(h.storage.data.has('opts_run'), false, 'back to no stored options at all');
  assert.equal(h.bus.callsOf('set_overlay_cfg').at(-1).args.cfg.keys.enabled, false);
  key(h, 'KeyY', 'y', { ctrlKey: true });
  await h.clock.tick(10);
  assert.equal(opts(h, 'run').show, 'custom');
  h.close();
});

test('the side panel: screen chips, Everywhere on Always, size and width fields, the opacity slider as one step', async () => {
  const h = await studio({ on: { run: { enabled: true } }, storage: { opts_run: '{"show":"custom","screens":["select"],"opacity":70}' } });
  await h.win.Studio.open('run');
  await h.clock.tick(10);
  panel(h).querySelector('[data-scr="select"]').click();
  await h.clock.tick(10);
  assert.equal(h.$('.sd-status').textContent, 'It needs one screen at least: "Take off this screen" switches it off.');
  assert.deepEqual(opts(h, 'run').screens, ['select']);
  assert.equal(h.win.__studioState.hist.undo.length, 0);
  // Everywhere, then Everywhere again on the Always tab: Song select only.
  panel(h).querySelector('[data-p="everywhere"]').click();
  h.$('.sd-tab[data-tab="always"]').click();
  await h.clock.tick(10);
  h.win.__studioState.S.pick = null;
  h.win.eval("document.querySelector('.sd-item[data-l=\"run\"] .sd-hit').dispatchEvent(new MouseEvent('pointerdown', {bubbles: true, button: 0}))");
  h.win.dispatchEvent(new h.win.MouseEvent('pointerup', { bubbles: true }));
  await h.clock.tick(10);
  panel(h).querySelector('[data-p="everywhere"]').click();
  await h.clock.tick(10);
  assert.deepEqual([opts(h, 'run').show, opts(h, 'run').screens], ['custom', ['select']]);
  await h.win.Studio.close();
  await h.win.Studio.open('run');
  await h.clock.tick(10);
  const field = (n) => panel(h).querySelector(`input[type="number"][data-n="${n}"]`);
  const type = (el, value, kind) => { el.value = value; el.dispatchEvent(new h.win.Event(kind, { bubbles: true })); };
  type(field('size'), '5', 'input');
  assert.equal(h.storage.data.get('scale_run') ?? null, null, 'a half-typed size waits');
  type(field('size'), '5', 'change');
  assert.equal(h.storage.data.get('scale_run'), '0.3');
  type(field('width'), '12', 'input');
  assert.equal(opts(h, 'run').width, undefined);
  type(field('width'), '12', 'change');
  assert.equal(opts(h, 'run').width, 40);
  assert.equal(field('width').value, '40');
  type(field('width'), '', 'input');
  assert.equal(opts(h, 'run').width, 0, 'emptied means automatic');
  const steps = h.win.__studioState.hist.undo.length;
  const slider = panel(h).querySelector('[data-k="opacity"]');
  for (let i = 0; i < 20; i++) { type(slider, String(69 - i), 'input'); await h.clock.tick(100); }
  assert.equal(opts(h, 'run').opacity, 50);
  assert.equal(panel(h).querySelector('[data-show="opacity"]').textContent, '50%');
  assert.equal(h.win.__studioState.hist.undo.length, steps + 1, 'two seconds of dragging are one step');
  h.$('[data-act="undo"]').click();
  await h.clock.tick(10);
  assert.equal(opts(h, 'run').opacity, 70);
  h.close();
});

test('a code that fails after a while takes back its own step, not one made meanwhile', async () => {
  const h = await studio({ on: { run: { enabled: true } }, storage: { token: 'tk' } });
  await h.win.Studio.open();
  await h.clock.tick(10);
  let fail = null;
  h.bus.commands.backend_request = () => new Promise((ok, no) => { fail = () => no('no such code'); });
  const form = panel(h).querySelector('[data-form="use"]');
  form.querySelector('input').value = 'ABCD1234';
  form.dispatchEvent(new h.win.Event('submit', { bubbles: true, cancelable: true }));
  await h.clock.tick(10);
  assert.equal(typeof fail, 'function', 'the code is being looked up');
  const hist = h.win.__studioState.hist;
  hist.push();
  const meanwhile = hist.undo.at(-1);
  fail();
  await h.clock.tick(10);
  assert.equal(hist.undo.length, 1);
  assert.equal(hist.undo[0], meanwhile);
  h.close();
});

test('codes in the side panel: a failing code leaves no step and shows why; one the overlays refuse is not reported loaded', async () => {
  const h = await studio({ on: { run: { enabled: true } } });
  await h.win.Studio.open();
  await h.clock.tick(10);
  const use = async (code) => {
    const form = panel(h).querySelector('[data-form="use"]');
    form.querySelector('input').value = code;
    form.dispatchEvent(new h.win.Event('submit', { bubbles: true, cancelable: true }));
    await h.clock.tick(10);
  };
  await use('OSUL9:abc');
  assert.equal(h.$('.sd-note').textContent, 'That is not a layout code');
  assert.equal(h.win.__studioState.hist.undo.length, 0);
  assert.equal(h.$('[data-act="undo"]').disabled, true);
  h.bus.commands.set_overlay_cfg = () => { throw 'the layout map is busy'; };
  h.win.CompressionStream = globalThis.CompressionStream;
  h.win.DecompressionStream = globalThis.DecompressionStream;
  h.win.TextEncoder = h.win.TextEncoder || globalThis.TextEncoder;
  h.win.TextDecoder = h.win.TextDecoder || globalThis.TextDecoder;
  await use(codeOf.v3({ live: [1, 0.5, 0.5, 1, { acc: false }], _g: { t0: 1 } }));
  assert.equal(h.$('.sd-note').textContent, 'the layout map is busy');
  assert.equal(opts(h, 'live').acc, false, 'page storage keeps what it took');
  panel(h).querySelector('[data-lay="b:0"]').click();
  await h.clock.tick(10);
  assert.equal(h.$('.sd-status').textContent, 'Layout "Default" could not reach the overlays: the layout map is busy');
  h.bus.commands.set_overlay_cfg = () => null;
  panel(h).querySelector('[data-lay="b:0"]').click();
  await h.clock.tick(10);
  assert.equal(h.$('.sd-status').textContent, 'Layout "Default" loaded.');
  h.close();
});

test('keys: arrows nudge the picked overlay by game pixels (not when locked), one step per held key', async () => {
  const h = await studio({ on: { run: { enabled: true, fx: 0.5, fy: 0.5, ax: 0.5, ay: 0.5 } } });
  await h.win.Studio.open('run');
  await h.clock.tick(10);
  const S = h.win.__studioState.S;
  const before = S.cfg.run.fx;
  for (let i = 0; i < 5; i++) { key(h, 'ArrowRight', 'ArrowRight', { shiftKey: true }); await h.clock.tick(50); }
  const moved = S.cfg.run.fx - before;
  assert.ok(Math.abs(moved - 50 / 1920) < 1e-9, 'five presses of ten game pixels: ' + moved);
  assert.equal(h.win.__studioState.hist.undo.length, 1);
  assert.equal(h.bus.callsOf('set_widget_position').length, 5);
  h.$('.sd-left [data-p="lock"]').click();
  await h.clock.tick(10);
  assert.deepEqual(JSON.parse(h.storage.data.get('studio_locks')), ['run']);
  key(h, 'ArrowLeft', 'ArrowLeft');
  assert.equal(h.bus.callsOf('set_widget_position').length, 5, 'a locked overlay is not nudged');
  key(h, 'KeyP', 'p');
  assert.ok(h.$('#studio').classList.contains('preview'));
  h.close();
});

test('a screen chip of an overlay shown everywhere takes that screen out; the grid choice is kept', async () => {
  const h = await studio({ on: { run: { enabled: true } }, storage: { opts_run: '{"show":"always"}' } });
  await h.win.Studio.open('run');
  await h.clock.tick(10);
  assert.equal(panel(h).querySelectorAll('.sd-chip.on[data-scr]').length, 5);
  panel(h).querySelector('[data-scr="playing"]').click();
  await h.clock.tick(10);
  assert.equal(opts(h, 'run').show, 'menu');
  const grid = h.$('[data-grid]');
  grid.value = '32';
  grid.dispatchEvent(new h.win.Event('change', { bubbles: true }));
  assert.deepEqual(JSON.parse(h.storage.data.get('studio_snap')), { edges: true, center: true, items: true, grid: 32 });
  assert.equal(h.$('.sd-grid').hidden, false);
  h.close();
});

test('live stats pieces: a colour change and a reset of the pieces each undo to the state before them', async () => {
  const h = await studio({ on: { live: { enabled: true } }, storage: { opts_live: '{"col":{"pp":"#112233"}}' } });
  await h.win.Studio.open('live');
  await h.clock.tick(10);
  const colour = panel(h).querySelector('[data-ck="acc"]');
  colour.value = '#00ff00';
  colour.dispatchEvent(new h.win.Event('input', { bubbles: true }));
  assert.deepEqual(opts(h, 'live').col, { pp: '#112233', acc: '#00ff00' });
  panel(h).querySelector('[data-lvreset]').click();
  await h.clock.tick(10);
  assert.deepEqual(opts(h, 'live').col, {});
  h.$('[data-act="undo"]').click();
  await h.clock.tick(10);
  assert.deepEqual(opts(h, 'live').col, { pp: '#112233', acc: '#00ff00' });
  h.$('[data-act="undo"]').click();
  await h.clock.tick(10);
  assert.deepEqual(opts(h, 'live'), { col: { pp: '#112233' } });
  h.close();
});
