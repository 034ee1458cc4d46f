// The small helpers, options, preview data and overlay tables every page shares.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'guard.js'];
function page(opts = {}) {
  return openWindow({ bus: createBus(), scripts: SCRIPTS, ...opts });
}

test('time and clock formats', () => {
  const p = page();
  const hour = 3600000 + 2 * 60000 + 3400;
  for (const [ms, time, clock] of [
    [83250, '1:23.25', '1:23'], [hour, '1:02:03.40', '1:02:03'], [-5, '0:00.00', '0:00'],
    [undefined, '0:00.00', '0:00'], [59999, '0:59.99', '0:59'], [600000, '10:00.00', '10:00'],
  ]) {
    assert.equal(p.run(`U.time(${ms})`), time, `time ${ms}`);
    assert.equal(p.run(`U.clock(${ms})`), clock, `clock ${ms}`);
  }
});

test('run categories: names, keys and labels', () => {
  const p = page();
  for (const [expr, want] of [
    ['U.ppName(1000)', '1kPP%'], ['U.ppName(1500)', '1500PP%'], ['U.ppName(500)', '500PP%'], ['U.ppName(3000)', '3kPP%'],
    ['U.catName({kind: "timed", limit_min: 10, variant: "rx"})', '10-min total pp RX'],
    ['U.catName({kind: "target", target_pp: 2000, variant: "nm"})', '2kPP% NoDT'],
    ['U.runKey(U.catFromKey("target:1000:osu:rx"))', 'target:1000:osu:rx'],
    ['U.runKey({kind: "timed", limit_min: 5})', 'timed:5:osu'],
    ['U.runLabel({kind: "target", target_pp: 500, mode: "taiko"})', '500PP% (taiko)'],
    ['U.runLabel({kind: "target", target_pp: 500, mode: "osu"})', '500PP%'],
  ]) assert.equal(p.run(expr), want, expr);
  assert.deepEqual(p.json('U.catFromKey("target:1000:osu:rx")'),
    { kind: 'target', target_pp: 1000, mode: 'osu', variant: 'rx' });
  assert.deepEqual(p.json('U.catFromKey("timed:5")'), { kind: 'timed', limit_min: 5, mode: 'osu', variant: '' });
});

test('escaping covers the single quote as well', () => {
  const p = page();
  assert.equal(p.run(`U.esc("<a href='x' title=\\"y\\">&</a>")`), '&lt;a href=&#39;x&#39; title=&quot;y&quot;&gt;&amp;&lt;/a&gt;');
  assert.equal(p.run('U.esc(null)'), '');
  assert.equal(p.run('U.esc(undefined)'), '');
  assert.equal(p.run('U.esc(0)'), '0');
  // A name drawn into a single-quoted attribute stays one attribute value.
  const div = p.document.createElement('div');
  div.innerHTML = p.run(`"<span title='" + U.esc("x' onclick='alert(1)") + "'>n</span>"`);
  assert.equal(div.firstChild.getAttribute('onclick'), null);
  assert.equal(div.firstChild.title, "x' onclick='alert(1)");
});

test('key names, masks and small markup', () => {
  const p = page();
  for (const [expr, want] of [
    ['U.keyName("Ctrl+Alt+Digit5")', 'Ctrl + Alt + 5'], ['U.keyName("Shift+KeyO")', 'Shift + O'],
    ['U.keyName("Ctrl+Numpad5")', 'Ctrl + Numpad5'], ['U.keyName("Alt+F4")', 'Alt + F4'],
    ['U.maskCode("OSU-XW6G")', 'OSU-••••'], ['U.maskCode("AB")', '••••'], ['U.maskCode("OSU-ABCDEFG")', 'OSU-•••••••'],
    ['U.roomLabel("  ab ")', 'Room: ab'], ['U.roomLabel(" Friday ")', 'Friday'],
    ['U.starsHtml(0, 0)', ''], ['U.starsHtml()', ''],
    ['U.starsHtml(4.57, 4.575)', '<span class="sr-stars">★4.57</span>'],
    ['U.starsHtml(5.2, undefined)', '<span class="sr-stars">★5.20</span>'],
    ['U.starsHtml(5, 6.5)', '<span class="sr-stars">★5.00 → <b class="up">★6.50▲</b></span>'],
    ['U.starsHtml(5, 4)', '<span class="sr-stars">★5.00 → <b class="down">★4.00▼</b></span>'],
    ['U.starColor(undefined)', 'var(--muted)'], ['U.starColor(1.99)', '#66ccff'], ['U.starColor(2)', '#4dffd5'],
    ['U.starColor(3.99)', '#7cff4f'], ['U.starColor(5.29)', '#ffd15c'], ['U.starColor(6.49)', '#ff8a5b'],
    ['U.starColor(7.99)', '#ff5e8a'], ['U.starColor(8)', '#c186ff'],
    ['U.flag("pol")', ''], ['U.flag("p1")', ''],
    ['U.hubKeyName()', 'Shift + O'],
  ]) assert.equal(p.run(expr), want, expr);
  const chip = p.document.createElement('div');
  chip.innerHTML = p.run('U.codeChip("OSU-XW\\"6G")');
  assert.equal(chip.querySelector('.code-mask').textContent, 'OSU-•••••');
  assert.equal(chip.querySelector('button.copy-btn').dataset.copy, 'OSU-XW"6G');
  assert.equal(chip.querySelector('button.copy-btn').title, 'Copy room code');
  const flag = p.document.createElement('div');
  flag.innerHTML = p.run('U.flag("Pl")');
  const img = flag.querySelector('img.flag');
  assert.match(img.getAttribute('src'), /\/w40\/pl\.png$/);
  assert.equal(img.alt, 'PL');
  assert.equal(img.getAttribute('loading'), 'lazy');
});

test('map status from the status word, tosu number and client', () => {
  const p = page();
  const fr = (rs, client = 'stable') => JSON.stringify({ client, menu: { bm: { rankedStatus: rs } } });
  for (const [expr, label, gives] of [
    [`U.mapStatus(${fr(4)}, "loved")`, 'Loved', false],
    [`U.mapStatus(${fr(7)}, "ranked")`, 'Ranked', true],
    [`U.mapStatus(${fr(5)})`, 'Approved', true],
    [`U.mapStatus(${fr(5, 'lazer')})`, 'Approved', true],
    [`U.mapStatus(${fr(7)})`, 'Loved', false],
    [`U.mapStatus(${fr(9)})`, 'Status 9', false],
    ['U.mapStatus({menu: {bm: {}}})', '', true],
    ['U.mapStatus(null)', '', true],
  ]) assert.deepEqual(p.json(expr), { label, gives }, expr);
  // Without the play guard in the page no map counts as giving pp.
  const bare = openWindow({ bus: createBus(), scripts: ['config.js', 'shared.js'] });
  assert.deepEqual(bare.json(`U.mapStatus(${fr(4)})`), { label: 'Ranked', gives: false });
});

test('run clock and elapsed time', () => {
  // A still clock: the smoothing between tosu frames depends on how old countAt is.
  const p = page({ clock: new FakeClock() });
  p.run('var NOW = Date.now()');
  for (const [rs, state, ms] of [
    ['{status: "verified", category: {kind: "target"}, result: {duration_ms: 4321}, playMs: 10}', 'verified', 4321],
    ['{status: "running", category: {kind: "target"}, playMs: 1000, countAt: NOW - 200}', 'playing', 1200],
    ['{status: "running", category: {kind: "target"}, playMs: 1000, countAt: NOW - 1000}', 'paused', 1400],
    ['{status: "running", category: {kind: "timed"}, playMs: 1000, countAt: NOW - 5000}', 'paused', 1000],
    ['{status: "finished", category: {kind: "target"}, finalMs: 900, playMs: 800}', 'verifying', 900],
    ['{status: "failed", category: {kind: "target"}, playMs: 800}', 'failed', 800],
    ['{status: "armed", category: {kind: "target"}}', 'armed', 0],
    ['{status: "running", playMs: 1000}', 'paused', 0],
    ['{}', 'idle', 0],
  ]) {
    assert.equal(p.run(`U.runState(${rs}).key`), state, rs);
    const got = p.run(`U.runElapsed(${rs})`);
    assert.equal(got, ms, rs);
  }
});

test('options: defaults, saves and hotkeys', () => {
  const storage = new SharedStorage({ opts_live: '{"acc": false, "alpha": 55}', hotkeys: '{"live": "Alt+L"}', opts_board: 'not json' });
  const p = page({ storage });
  assert.deepEqual(p.json('Opts.get("notice")'), { style: 'seamless' });
  const party = p.run('Opts.get("party")');
  assert.equal('show' in party, false);
  assert.equal('alpha' in party, false);
  assert.equal(party.title, false);
  const live = p.run('Opts.get("live")');
  assert.equal(live.acc, false);
  assert.equal(live.alpha, 55);
  assert.equal(live.show, 'always');
  assert.equal(live.pp, true);
  assert.deepEqual(p.json('Opts.get("board").screens'), ['select']);
  p.run('Opts.get("board").screens.push("menu")');
  assert.deepEqual(p.json('Opts.get("board").screens'), ['select'], 'a caller cannot change the defaults');
  p.run('Opts.set("combo", {max: true})');
  assert.deepEqual(JSON.parse(storage.data.get('opts_combo')), { style: 'seamless', show: 'play', alpha: 80, label: true, max: true });
  const keys = p.run('Opts.hotkeys()');
  assert.equal(keys.live, 'Alt+L');
  assert.equal(keys.all, 'Alt+0');
  assert.equal(Object.values(keys).includes('Alt+5'), false);
  p.run('Opts.setHotkey("chat", "Alt+C")');
  assert.deepEqual(JSON.parse(storage.data.get('hotkeys')).chat, 'Alt+C');
  assert.equal(JSON.parse(storage.data.get('hotkeys')).live, 'Alt+L');
  assert.equal(p.run('U.fps("live", 33)'), 33);
  p.run('Opts.set("live", {fps: 20})');
  assert.equal(p.run('U.fps("live", 33)'), 50);
});

test('storage that cannot be used reads as defaults and drops writes', () => {
  const storage = new SharedStorage({ token: 'abc', hub_key: 'Alt+KeyH' });
  storage.broken = true;
  const p = page({ storage });
  assert.equal(p.run('Auth.token'), null);
  assert.equal(p.run('U.hubKeyName()'), 'Shift + O');
  assert.equal(p.run('Opts.get("live").show'), 'always');
  p.run('Opts.set("live", {acc: false}); Opts.setHotkey("live", "Alt+Q"); Auth.token = "x"');
  assert.equal(p.run('Opts.hotkeys().live'), 'Alt+1');
  assert.equal(p.run('Screens.of(5)'), 'select');
});

test('preview data', () => {
  const p = page();
  const start = p.run('Sim.frame("play", 0)');
  assert.equal(start.gameplay.err.n, 0);
  assert.equal(start.gameplay.accuracy, 100);
  assert.equal(start.gameplay.rank, 'SH');
  assert.equal(start.menu.state, 2);
  const late = p.run('Sim.frame("play", 89999)');
  const h = late.gameplay.hits;
  assert.equal(h[0] + h[50] + h[100] + h[300], 1099);
  assert.equal(h[0], 4);
  assert.equal(late.gameplay.rank, 'A');
  const menu = p.run('Sim.frame("menu", 5000)');
  assert.equal(menu.menu.state, 5);
  assert.equal(menu.menu.bm.time.current, 0);
  assert.equal(menu.gameplay.score, 0);
  const board = p.json('Sim.board(3)');
  assert.equal(board.me, 3);
  assert.equal(board.rooms[0].scores.length, 7);
  assert.deepEqual(board.rooms[0].scores[3], { rank: 4, user_id: -4, username: 'Quillon', avatar_url: '', total_score: 7960000,
    accuracy: 95.1, pp: 497, mods: 'HD,DT', misses: 3, combo: 1285 - 183 });
  const run = p.run('Sim.run(60000)');
  assert.equal(run.plays.length, 7);
  assert.equal(run.playMs, 48000);
  assert.equal(run.weighted, 500);
});

test('placement anchors', () => {
  const p = page();
  for (const [expr, want] of [
    ['Anchor.nearest(0.33)', 0], ['Anchor.nearest(1/3)', 0.5], ['Anchor.nearest(2/3)', 0.5], ['Anchor.nearest(0.67)', 1],
    ['Anchor.edge(1, 1, 200, 1000)', 800], ['Anchor.edge(0.95, 0, 200, 1000)', 800], ['Anchor.edge(0.5, 0.5, 1200, 1000)', -100],
    ['Anchor.edge(undefined, "x", 100, 1000)', 0], ['Anchor.edge(-0.2, 0, 100, 1000)', 0],
  ]) assert.equal(p.run(expr), want, expr);
  assert.deepEqual(p.json('Anchor.of(700, 200, 1000)'), { f: 0.9, a: 1 });
  assert.deepEqual(p.json('Anchor.of(-50, 100, 1000)'), { f: 0, a: 0 });
});

test('tables are in their orders', () => {
  const p = page();
  assert.deepEqual(p.json('ELEMENT_LABELS'), ['pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr',
    'progress', 'mods', 'mapinfo', 'mappp', 'stars', 'title', 'mapstats']);
  assert.deepEqual(p.json('OV_STYLES.map((s) => s[0])'), ['seamless', 'card', 'glass', 'outline', 'pills', 'neon', 'bold']);
  assert.deepEqual(p.json('SCREEN_DEFS.map((s) => s[0])'), ['menu', 'select', 'multi', 'playing', 'results', 'editor']);
  assert.deepEqual(p.json('WIDGET_OPTS.mappp.map((s) => s[0])'), ['fc', 'a100', 'a99', 'a98', 'a97', 'a95']);
  // Every element has a title and its switches are options with defaults.
  for (const label of p.run('ELEMENT_LABELS')) {
    assert.equal(typeof p.run(`WIDGET_TITLES[${JSON.stringify(label)}]`), 'string', label);
    for (const key of p.run(`(WIDGET_OPTS[${JSON.stringify(label)}] || []).map((o) => o[0])`)) {
      assert.equal(typeof p.run(`Opts.get(${JSON.stringify(label)})[${JSON.stringify(key)}]`), 'boolean', `${label}.${key}`);
    }
  }
  assert.equal(p.run('window.CONFIG === CONFIG'), true);
});

test('applyStyle in jsdom', () => {
  const p = page();
  const el = p.document.createElement('div');
  p.window.el = el;
  for (const [opts, style, bare, props] of [
    [{ style: 'fancy' }, 'seamless', true, {}],
    [{ style: 'card', textc: '#FFF', accent: '#ff00aa', radius: 55 }, 'card', false, { '--pink': '#ff00aa', '--st-radius': '40px' }],
    [{ style: 'glass', radius: '' }, 'glass', false, {}],
    [{ style: 'neon', radius: -3, shadow: 'none' }, 'neon', true, { '--st-radius': '0px', '--st-sh': 'none' }],
    [{ font: 'Ve"rd\\ana', textc: '#a1b2c3', shadow: 'toString' }, 'seamless', true,
      { '--st-font': '"Verdana", "Segoe UI", system-ui, sans-serif', '--text': '#a1b2c3' }],
  ]) {
    assert.equal(p.run(`applyStyle(el, ${JSON.stringify(opts)})`), style);
    assert.equal(el.dataset.style, style);
    assert.equal(el.classList.contains('bare'), bare);
    for (const prop of ['--st-font', '--text', '--pink', '--st-sh', '--st-radius']) {
      assert.equal(el.style.getPropertyValue(prop), props[prop] || '', `${JSON.stringify(opts)} ${prop}`);
    }
  }
});

test('live overlay rows: markup, edits and resets', () => {
  const storage = new SharedStorage({ opts_live: JSON.stringify({ col: { acc: '#112233', pp: '"><b>' }, sz: { acc: 150, pp: 80 }, pos: { acc: { x: 1, y: 2 }, pp: { x: 3, y: 4 } } }) });
  const p = page({ storage });
  const box = p.document.createElement('div');
  box.innerHTML = p.run('liveRows(Opts.get("live"))');
  assert.equal(box.querySelector('[data-num="fh"]'), null, 'no height row unless free');
  assert.equal(box.querySelectorAll('.lv-row').length, 10);
  assert.equal(box.querySelector('[data-ck="acc"]').value, '#112233');
  assert.equal(box.querySelector('[data-ck="pp"]').getAttribute('value'), '#ff66aa', 'a bad saved colour shows the default');
  assert.equal(box.querySelector('b'), box.querySelector('.lv-free b'), 'saved text never becomes markup');
  assert.equal(box.querySelector('[data-sk="acc"]').disabled, true);
  assert.equal(box.querySelector('[data-sk="acc"]').getAttribute('value'), '150');
  box.innerHTML = p.run('liveRows({free: true, fh: 400})');
  assert.deepEqual([...box.querySelectorAll('[data-num="fh"]')].map((e) => e.getAttribute('value')), ['400', '400']);
  assert.equal(box.querySelector('[data-sk="acc"]').disabled, false);

  box.innerHTML = p.run('liveRows(Opts.get("live"))');
  p.window.box = box;
  const colour = box.querySelector('[data-ck="h50"]');
  colour.value = '#abcdef';
  assert.equal(p.run('liveEdit("live", box.querySelector(\'[data-ck="h50"]\'))'), true);
  const size = box.querySelector('[data-sk="h50"]');
  size.value = '200';
  assert.equal(p.run('liveEdit("live", box.querySelector(\'[data-sk="h50"]\'))'), true);
  assert.equal(p.run('liveEdit("live", box.querySelector(\'[data-k="free"]\'))'), false);
  let saved = JSON.parse(storage.data.get('opts_live'));
  assert.equal(saved.col.h50, '#abcdef');
  assert.equal(saved.col.acc, '#112233');
  assert.equal(saved.sz.h50, 200);

  assert.equal(p.run('liveClick("live", box.querySelector(\'[data-ckr="acc"]\'))'), true);
  saved = JSON.parse(storage.data.get('opts_live'));
  assert.equal('acc' in saved.col || 'acc' in saved.sz || 'acc' in saved.pos, false);
  assert.deepEqual(saved.pos.pp, { x: 3, y: 4 });
  assert.equal(saved.sz.pp, 80);
  assert.equal(saved.col.h50, '#abcdef');
  assert.equal(p.run('liveClick("live", box.querySelector(".lv-row span"))'), false);
  assert.equal(p.run('liveClick("live", box.querySelector("[data-lvreset]"))'), true);
  saved = JSON.parse(storage.data.get('opts_live'));
  assert.deepEqual([saved.col, saved.sz, saved.pos, saved.fh], [{}, {}, {}, 260]);
});

test('screens follow a correction made in another window', async () => {
  const storage = new SharedStorage();
  const bus = createBus();
  const hub = openWindow({ bus, storage, scripts: SCRIPTS });
  const live = openWindow({ bus, storage, label: 'live', path: '/index.html', scripts: SCRIPTS });
  assert.equal(live.run('Screens.of(5)'), 'select');
  assert.equal(live.run('Screens.of(3)'), 'other');
  assert.equal(live.run('Screens.name("results")'), 'Results');
  assert.equal(live.run('Screens.name("nope")'), 'Other');
  hub.run('Screens.assign("results", 3)');
  hub.run('Screens.assign("results", 5)');
  hub.run('Screens.assign("bogus", 4)');
  await flush();
  for (const w of [hub, live]) {
    assert.equal(w.run('Screens.of(3)'), 'results');
    assert.equal(w.run('Screens.of(5)'), 'results');
    assert.equal(w.run('Screens.of(4)'), 'select');
  }
  const m = live.run('Screens.map');
  const holders = Object.keys(m).filter((k) => m[k].includes(3));
  assert.deepEqual(holders, ['results']);
});

test("screens by tosu's state numbers, busy and unknown keeping the screen osu! is on", () => {
  const names = (states) => {
    const p = openWindow({ bus: createBus(), storage: new SharedStorage(), scripts: SCRIPTS });
    return states.map((n) => p.run(`Screens.of(${n})`));
  };
  for (const [what, states, want] of [
    ['osu!stable to a play and its results', [0, 5, 9, 2, 10, 7], ['menu', 'select', 'select', 'playing', 'playing', 'results']],
    ['osu!stable multiplayer', [11, 12, 13, 2, 14, 17, 18, 12], ['multi', 'multi', 'multi', 'playing', 'results', 'results', 'results', 'multi']],
    ['osu!lazer', [0, 5, 2, 7, 11, 13, 1], ['menu', 'select', 'playing', 'results', 'multi', 'multi', 'editor']],
    ['busy before any screen', [9, 10, 4], ['other', 'other', 'select']],
    ['no screen of the overlays', [3, 6, 9, 15, 23], ['other', 'other', 'other', 'other', 'other']],
  ]) assert.deepEqual(names(states), want, what);
  const storage = new SharedStorage();
  const p = openWindow({ bus: createBus(), storage, scripts: SCRIPTS });
  p.run('Screens.assign("results", 9); Screens.assign("multi", 10)');
  assert.equal(storage.data.get('screen_map'), undefined, 'busy and unknown are never taught');
  storage.data.set('screen_map', JSON.stringify({ multi: [9, 10, 11] }));
  p.run('Screens.drop()');
  assert.deepEqual([5, 9, 11, 10].map((n) => p.run(`Screens.of(${n})`)), ['select', 'select', 'multi', 'multi'],
    'a saved list that holds them does not make them a screen');
});

test('a screen table saved with the older numbers moves to the new ones once, keeping the player\'s own choices', () => {
  const storage = new SharedStorage();
  // The older defaults, but 6 put under song select and 17 under the main menu by the player.
  storage.data.set('screen_map', JSON.stringify({ menu: [0, 17], select: [4, 5, 6], multi: [9, 10, 11], playing: [2],
    results: [7, 12], editor: [1] }));
  const p = openWindow({ bus: createBus(), storage, scripts: SCRIPTS });
  assert.deepEqual(p.json('Screens.map'), { menu: [0, 17], select: [4, 5, 6], multi: [11, 12, 13], playing: [2],
    results: [7, 14, 18], editor: [1] });
  assert.deepEqual([12, 13, 14, 17, 18, 6].map((n) => p.run(`Screens.of(${n})`)), ['multi', 'multi', 'results', 'menu', 'results', 'select']);
  // Once: a choice made after the move is not moved again.
  p.run('Screens.assign("results", 12); Screens.drop()');
  const again = openWindow({ bus: createBus(), storage, scripts: SCRIPTS });
  assert.equal(again.run('Screens.of(12)'), 'results');
  assert.equal(JSON.parse(storage.data.get('screen_map')).v, 2);
});

test('the locale follows the interface language when localisation is in the page', () => {
  assert.deepEqual(page().json('U.loc()'), []);
  for (const [lang, want] of [['pl', 'pl-PL'], ['en', []]]) {
    const p = page({ before: (w) => { w.I18N = { lang }; } });
    assert.deepEqual(p.json('U.loc()'), want, lang);
  }
});
