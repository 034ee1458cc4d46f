// ViewOpts under jsdom: loading and cleaning, the account connection, borrowing a look, the frame
// pacing and limits, osu!lazer's scaling, the song cache line and the View panel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';

function open({ stored = {}, commands = null, focus = true, before = null } = {}) {
  const storage = new SharedStorage(stored);
  const clock = new FakeClock();
  const bus = commands ? createBus({ commands }) : null;
  const page = openWindow({ bus, storage, clock, scripts: ['view.js'], before(win) {
    win.document.hasFocus = () => focus;
    win.confirm = () => true;
    if (before) before(win);
  } });
  return { page, storage, clock, bus, V: page.window.ViewOpts, stored: (k) => storage.data.get(k) ?? null };
}

test('a stored record is cleaned on load: markers, unknown scaling, wrong types, ranges', () => {
  const cases = [
    [{ mapsnd: false }, { mapsnd: true }],
    [{ mapsnd: false, hs2: true }, { mapsnd: false }],
    [{ hd: false }, { hd: true }],
    [{ hd: false, hd2: true }, { hd: false }],
    [{ cursor: 500 }, { cursor: 200 }],
    [{ sw: 3, ui: 999, dim: -4 }, { sw: 20, ui: 160, dim: 0 }],
    [{ scale: 'zoom' }, { scale: 'off' }],
    [{ dim: '50', score: 'yes' }, { dim: 80, score: true }],
  ];
  for (const [rec, want] of cases) {
    const { page, V } = open({ stored: { view_opts: JSON.stringify(rec) } });
    for (const k of Object.keys(want)) assert.equal(V.v[k], want[k], JSON.stringify(rec) + ' ' + k);
    page.close();
  }
  const broken = open({ stored: { view_opts: '{nope', video_export: JSON.stringify({ opts: { dim: 40, hs2: true, mapsnd: false } }) } });
  assert.equal(broken.V.v.dim, 40, 'the video export\'s old options stand in');
  assert.equal(broken.V.v.mapsnd, false);
  const perf = open({ stored: { view_perf: JSON.stringify({ res: 1080, fps: 75 }) } });
  assert.deepEqual({ ...perf.V.perf }, { res: 1080, fps: 'auto' });
});

test('set: unknown keys, same values and a borrowed look change nothing; a change is stored and told', () => {
  const { V, stored } = open();
  const seen = [];
  const stop = V.on((v) => seen.push(v.dim));
  V.set('nope', 1);
  V.set('dim', 80);
  assert.equal(V.version, 0);
  V.set('dim', 60);
  assert.equal(V.version, 1);
  assert.equal(JSON.parse(stored('view_opts')).dim, 60);
  assert.equal(stored('view_dirty'), '1');
  assert.deepEqual(seen, [60]);
  stop();
  V.borrow({ dim: 10, cursor: 900 }, 'Rin', false);
  assert.equal(V.v.dim, 10);
  assert.equal(V.v.cursor, 200, 'their record is cleaned too');
  const version = V.version;
  V.set('dim', 30);
  assert.equal(V.version, version, 'set is refused while their options are drawn');
  assert.equal(JSON.parse(stored('view_opts')).dim, 60, 'view_opts keeps your own');
  assert.deepEqual({ ...V.lent }, { name: 'Rin', view: true, skin: false });
  V.borrow(null);
  assert.equal(V.v.dim, 60, 'yours back unchanged');
  assert.equal(V.lent, null);
  V.borrow(null, 'Rin', true);
  assert.deepEqual({ ...V.lent }, { name: 'Rin', view: false, skin: true });
});

test('show(): fractions, sizes, the scaling area and the height limit', () => {
  const { V } = open({ stored: { view_opts: JSON.stringify({ cursor: 150, ui: 120, scale: 'play', sx: 0, sy: 100, sw: 50, sh: 40, counts: false, szhp: 150 }),
    view_perf: JSON.stringify({ res: 720, fps: 60 }) } });
  const s = V.show();
  assert.equal(s.cursor, 1.5);
  assert.equal(s.ui, 1.2);
  assert.equal(s.hits, false);
  assert.equal(s.sz.hp, 1.5);
  assert.deepEqual({ ...s.area }, { mode: 'play', x: 0, y: 1, w: 0.5, h: 0.4 });
  assert.equal(s.res, 720);
  assert.equal('blur' in s || 'mapsnd' in s, false);
});

test('due and limit: the shared schedule, the unfocused caps', () => {
  const { V } = open({ stored: { view_perf: JSON.stringify({ res: 'auto', fps: 60 }) } });
  const step = 1000 / 60;
  assert.equal(V.due(1000 - step), true, 'first frame');
  // nextFrame is now 1000.
  assert.equal(V.due(990), false);
  assert.equal(V.due(998.5), true);
  assert.equal(V.due(1000 + step - 3), false, 'the next is due at 1016.67');
  assert.equal(V.due(1200), true, 'a long gap');
  assert.equal(V.due(1216.67 - 3), false);
  assert.equal(V.due(1216.67 - 1), true);
  const cases = [[{ res: 'auto', fps: 'auto' }, { h: 1080, fps: 60 }], [{ res: 720, fps: 144 }, { h: 720, fps: 60 }], [{ res: 1440, fps: 30 }, { h: 1080, fps: 30 }]];
  for (const [perf, want] of cases) {
    const away = open({ stored: { view_perf: JSON.stringify(perf) }, focus: false });
    assert.deepEqual({ ...away.V.limit() }, want, JSON.stringify(perf));
  }
  const auto = open();
  assert.equal(auto.V.due(5), true);
  assert.equal(auto.V.due(5), true, 'no limit: always due');
});

function fakeRemote(answer) {
  const r = { puts: [], answer, putAnswer: { at: 77 } };
  r.get = () => (r.answer instanceof Error ? Promise.reject(r.answer) : Promise.resolve(r.answer));
  r.put = (opts) => { r.puts.push(opts); return r.putAnswer instanceof Error ? Promise.reject(r.putAnswer) : Promise.resolve(r.putAnswer); };
  return r;
}

test('useRemote: a newer account record replaces yours, cleaned; a dirty one is pushed instead', async () => {
  const a = open({ stored: { view_at: '5' } });
  const r = fakeRemote({ opts: { cursor: 500, ui: 5000, dim: 20, scale: 'bad', hs2: true, mapsnd: false }, at: 9 });
  await a.V.useRemote(r);
  assert.equal(a.V.v.cursor, 200, 'a remote cursor of 500 arrives as 200');
  assert.equal(a.V.v.ui, 160);
  assert.equal(a.V.v.dim, 20);
  assert.equal(a.V.v.scale, 'off');
  assert.equal(a.V.v.mapsnd, false);
  assert.equal(a.stored('view_at'), '9');
  assert.equal(a.stored('view_dirty'), null, 'not marked dirty');
  assert.equal(JSON.parse(a.stored('view_opts')).cursor, 200, 'stored as cleaned');
  // Older or equal: kept as it is.
  const b = open({ stored: { view_at: '9', view_opts: JSON.stringify({ dim: 45 }) } });
  await b.V.useRemote(fakeRemote({ opts: { dim: 20 }, at: 9 }));
  assert.equal(b.V.v.dim, 45);
  // Dirty: pushed, and the answer's at is stored.
  const c = open({ stored: { view_at: '1', view_dirty: '1', view_opts: JSON.stringify({ dim: 45 }) } });
  const rc = fakeRemote({ opts: { dim: 20 }, at: 99 });
  await c.V.useRemote(rc);
  await flush();
  assert.equal(c.V.v.dim, 45);
  assert.equal(rc.puts.length, 1);
  assert.equal(rc.puts[0].dim, 45);
  assert.equal(c.stored('view_at'), '77');
  assert.equal(c.stored('view_dirty'), null);
});

test('useRemote: changes push after 1,200 ms; a failed push keeps view_dirty; an older connection is dropped', async () => {
  const { V, clock, stored } = open();
  const r = fakeRemote({});
  await V.useRemote(r);
  V.set('dim', 30);
  V.set('dim', 35);
  await clock.tick(1100);
  assert.equal(r.puts.length, 0);
  await clock.tick(200);
  assert.equal(r.puts.length, 1, 'one push for the burst');
  assert.equal(r.puts[0].dim, 35);
  assert.equal(stored('view_dirty'), null);
  r.putAnswer = new Error('down');
  V.set('dim', 40);
  await clock.tick(1300);
  assert.equal(stored('view_dirty'), '1', 'stays for the next connection');
  // A slow answer for a connection replaced meanwhile changes nothing.
  let release;
  const slow = { get: () => new Promise((res) => { release = res; }), put: () => Promise.resolve({ at: 1 }) };
  const p = V.useRemote(slow);
  await V.useRemote(null);
  release({ opts: { dim: 5 }, at: 1e12 });
  await p;
  assert.equal(V.v.dim, 40);
  V.set('dim', 45);
  await clock.tick(2000);
  assert.equal(r.puts.length, 2, 'no connection: nothing pushed');
});

test('fromLazer and the once-per-storage import at the first start in the app', async () => {
  const cases = [
    [{ mode: 'play', x: 0.25, y: 0.5, w: 0.6, h: 0.7, ui: 1.25 }, { scale: 'play', sx: 25, sy: 50, sw: 60, sh: 70, ui: 125 }],
    [{ mode: 'off', x: 0.5, y: 0.5, w: 1, h: 1, ui: 1 }, { scale: 'off', ui: 100 }],
    [{ mode: 'all', x: 0.5, y: 0.5, w: 0.1, h: 1, ui: 3 }, { scale: 'all', sw: 10, ui: 160 }],
    [{ mode: 'weird', x: 0, y: 0, w: 1, h: 1 }, { scale: 'off' }],
  ];
  for (const [answer, want] of cases) {
    const h = open({ commands: { lazer_scaling: () => answer } });
    await flush();
    for (const k of Object.keys(want)) assert.equal(h.V.v[k], want[k], JSON.stringify(answer) + ' ' + k);
    assert.equal(h.stored('view_lazer'), '1');
    h.page.close();
  }
  const again = open({ stored: { view_lazer: '1' }, commands: { lazer_scaling: () => cases[0][0] } });
  await flush();
  assert.equal(again.V.v.scale, 'off', 'offered once per storage');
  assert.equal(again.bus.callsOf('lazer_scaling').length, 0);
  const failing = open({ commands: { lazer_scaling: () => { throw 'not built yet'; } } });
  assert.equal(await failing.V.fromLazer(true), null);
  const site = open();
  assert.equal(await site.V.fromLazer(true), null, 'on the website there is no osu!lazer');
});

test('the panel: ids, texts, tabs with wrapping arrows, tiles and sliders, Reset, borrowed look disabled', async () => {
  const { page, V, stored } = open({ stored: { view_opts: JSON.stringify({ dim: 40 }) } });
  const p = V.panel();
  page.document.body.appendChild(p);
  assert.equal(V.panel(), p, 'one element');
  assert.equal(p.id, 'th-view');
  assert.equal(p.getAttribute('aria-label'), 'View');
  assert.deepEqual([...p.querySelectorAll('[data-view-tab]')].map((b) => [b.id, b.textContent]),
    [['view-tab-screen', 'HUD'], ['view-tab-skin', 'Skin'], ['view-tab-field', 'Playfield'], ['view-tab-sound', 'Sound']]);
  assert.deepEqual([...p.querySelectorAll('[data-view-pane]')].map((x) => [x.id, x.hidden]),
    [['view-screen', false], ['view-skin', true], ['view-field', true], ['view-sound', true]]);
  assert.equal(p.querySelector('.th-view-note').textContent, 'Kept in this browser for every replay and player you watch.');
  assert.equal(p.querySelector('[data-view-lazer]'), null, 'app-only');
  const closed = [];
  page.document.body.addEventListener('view:close', () => closed.push(1));
  p.querySelector('[data-view-close]').click();
  assert.equal(closed.length, 1);
  const key = (el, k) => el.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: k, bubbles: true }));
  key(p.querySelector('#view-tab-screen'), 'ArrowLeft');
  assert.equal(V.tab, 'sound', 'wraps round');
  key(p.querySelector('#view-tab-sound'), 'ArrowRight');
  assert.equal(V.tab, 'screen');
  // A tile sets its option; a size slider hides while its part is off.
  const pp = p.querySelector('input[data-view="pp"]');
  assert.equal(pp.closest('.vx-tile').textContent, 'pp');
  pp.checked = false;
  pp.dispatchEvent(new page.window.Event('change', { bubbles: true }));
  assert.equal(V.v.pp, false);
  assert.equal(p.querySelector('input[data-view="szpp"]').closest('.vx-range').hidden, true);
  // The dim slider: its output, its default button, the dimmed row.
  const dim = p.querySelector('input[data-view="dim"]');
  const row = dim.closest('.vx-range');
  assert.equal(row.querySelector('output').textContent, '40%');
  assert.equal(row.querySelector('[data-view-def="dim"]').getAttribute('aria-label'), 'Background dim: back to default');
  assert.equal(row.querySelector('[data-view-def="dim"]').hidden, false);
  row.querySelector('[data-view-def="dim"]').click();
  assert.equal(V.v.dim, 80);
  assert.equal(row.querySelector('[data-view-def="dim"]').hidden, true);
  p.querySelector('input[data-view="bg"]').click();
  assert.equal(row.classList.contains('off'), true);
  // Scaling choices move with the arrows; the sliders show unless Off.
  const scales = [...p.querySelectorAll('[data-view-scale]')];
  assert.deepEqual(scales.map((b) => b.textContent), ['Off', 'Everything', 'Gameplay']);
  assert.equal(p.querySelector('.vx-scale-sliders').hidden, true);
  key(scales[0], 'ArrowLeft');
  assert.equal(V.v.scale, 'play');
  assert.equal(p.querySelector('[data-scale-hint]').textContent, 'Only the playfield moves and shrinks; the numbers stay at the edges (osu!lazer: Gameplay).');
  assert.equal(p.querySelector('.vx-scale-sliders').hidden, false);
  p.querySelector('[data-view-perf="res:720"]').click();
  assert.equal(V.perf.res, 720);
  assert.equal(JSON.parse(stored('view_perf')).res, 720);
  // A watched player's View: options locked, the device limits free.
  V.borrow({ dim: 10 }, 'Rin & <b>', false);
  assert.equal(p.querySelector('.vx-lent').hidden, false);
  assert.equal(p.querySelector('.vx-lent-who').textContent, "Watching with Rin & <b>'s View");
  assert.equal(p.querySelector('.vx-lent b'), null, 'names go in as text');
  assert.equal(p.querySelector('input[data-view="dim"]').disabled, true);
  assert.equal(p.querySelector('[data-view-reset]').disabled, true);
  assert.equal(p.querySelector('[data-view-perf="res:480"]').disabled, false);
  p.querySelector('[data-view-mine]').click();
  assert.equal(V.lent, null);
  p.querySelector('[data-view-reset]').click();
  assert.equal(V.v.scale, 'off');
  assert.equal(V.perf.res, 'auto');
  assert.equal(stored('view_perf'), null);
});

test('in the app: the foot, the osu!lazer link\'s answers and the song cache line', async () => {
  let info = { count: 3, bytes: 400000 };
  let scaling = null;
  const { page, V, clock, bus } = open({ stored: { view_lazer: '1' }, commands: {
    lazer_scaling: () => scaling, song_cache_info: () => info, song_cache_clear: () => { info = { count: 0, bytes: 0 }; return null; },
  } });
  const p = V.panel();
  assert.equal(p.querySelector('.th-view-note').textContent, 'A video of the replay looks and sounds like this.');
  const link = p.querySelector('[data-view-lazer]');
  link.click();
  await flush();
  assert.equal(link.textContent, "osu!lazer's settings were not found on this PC");
  await clock.tick(2600);
  assert.equal(link.textContent, 'Use my osu!lazer settings');
  scaling = { mode: 'off', x: 0.5, y: 0.5, w: 1, h: 1 };
  link.click();
  await flush();
  assert.equal(link.textContent, 'osu!lazer has no screen scaling: off here too');
  const sizes = [[400000, 3, 'Songs kept on this PC: 3 · 1 MB'], [2450000000, 9, 'Songs kept on this PC: 9 · 2.5 GB'],
    [999600000, 2, 'Songs kept on this PC: 2 · 1000 MB']];
  const line = p.querySelector('.vx-songs-line');
  for (const [bytes, count, text] of sizes) {
    info = { count, bytes };
    p.querySelector('#view-tab-screen').click();
    p.querySelector('#view-tab-sound').click();
    await flush();
    assert.equal(line.textContent, text);
  }
  p.querySelector('[data-songs-clear]').click();
  await flush();
  assert.equal(line.textContent, 'Songs you watch with are kept on this PC (up to 1 GB), so they play at once next time.');
  assert.equal(p.querySelector('[data-songs-clear]').hidden, true);
  bus.commands.song_cache_info = () => { throw 'not built yet'; };
  p.querySelector('#view-tab-screen').click();
  p.querySelector('#view-tab-sound').click();
  await flush();
  assert.equal(line.textContent, 'Songs you watch with are kept on this PC (up to 1 GB), so they play at once next time.', 'a failure leaves the line');
  void page;
});

test('volumes come from the shared player sound, or its defaults without one', () => {
  const none = open();
  assert.deepEqual({ ...none.V.volumes() }, { music: 0.45, hits: 0.6 });
  const set = [];
  const shared = { v: { music: 0.2, hits: 0.9, on: false }, set: (k, x) => { set.push([k, x]); shared.v[k] = x; },
    context() {}, preview() { set.push(['preview']); }, listeners: new Set() };
  const h = open({ before(win) { win.SpectateAudio = { shared }; } });
  assert.deepEqual({ ...h.V.volumes() }, { music: 0.2, hits: 0.9 });
  const p = h.V.panel();
  const hits = p.querySelector('input[data-vol="hits"]');
  hits.value = '35';
  hits.dispatchEvent(new h.page.window.Event('input', { bubbles: true }));
  assert.deepEqual(set, [['on', true], ['hits', 0.35], ['preview']]);
});

test('against the fake service: the account keeps the options, a second device takes them cleaned', async () => {
  const { startService } = await import('../../fakes/service.mjs');
  const svc = await startService({ state: { users: { tk: { id: 7, username: 'Rin', consent: true, settings: {}, friends: [] } } } });
  const remote = {
    get: () => fetch(svc.url + '/api/me/view', { headers: { Authorization: 'Bearer tk' } }).then((r) => r.json()),
    put: (opts) => fetch(svc.url + '/api/me/view', { method: 'PUT', headers: { Authorization: 'Bearer tk', 'Content-Type': 'application/json' },
      body: JSON.stringify({ opts }) }).then((r) => r.json()),
  };
  try {
    const one = open();
    await one.V.useRemote(remote);
    one.V.set('dim', 35);
    await one.clock.tick(1300);
    await flush(20);
    assert.equal(one.stored('view_dirty'), null, 'confirmed by the account');
    const two = open();
    await two.V.useRemote(remote);
    assert.equal(two.V.v.dim, 35);
    const bad = await fetch(svc.url + '/api/me/view', { method: 'PUT', headers: { Authorization: 'Bearer tk', 'Content-Type': 'application/json' },
      body: JSON.stringify({ opts: { cursor: 100000, ui: 5000 } }) });
    assert.equal(bad.status, 200);
    const three = open();
    await three.V.useRemote(remote);
    assert.deepEqual([three.V.v.cursor, three.V.v.ui], [200, 160]);
    assert.equal((await fetch(svc.url + '/api/me/view')).status, 401);
    for (const path of ['/api/avatar/7', '/api/map-cover/123']) {
      const r = await fetch(svc.url + path);
      assert.equal(r.headers.get('content-type'), 'image/png', path);
    }
  } finally {
    await svc.close();
  }
});
