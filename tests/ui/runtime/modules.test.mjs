// The shared page modules (play guard, standardised score, folds, hub key, links) and the
// runtime's window hooks (visibility, polling, copying, getting a map).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';

const require = createRequire(import.meta.url);
const PlayGuard = require('../../../ui/guard.js');
const StdScore = require('../../../ui/std-score.js');

const frame = (mods, extra = {}) => ({ menu: { state: 2, mods }, ...extra });

test('play guard: mods by variant, and other players', () => {
  const me = { userProfile: { name: 'player' } };
  for (const [mods, variant, want] of [
    [{ num: 72, str: 'HDDT' }, 'nm', 'this is a No-DT run: DT / NC not allowed'],
    [{ num: 72, str: 'HDDT' }, '', ''],
    [{ num: 128, str: 'RX' }, '', 'autoplay / relax mod'],
    [{ num: 128, str: 'RX' }, 'rx', ''],
    [{ num: 8, str: 'HD' }, 'rx', 'this is a Relax run: turn on Relax (RX)'],
    [{ num: 136, str: 'HDRX' }, 'rx', ''],
    [{ num: 2048, str: 'AT' }, 'rx', 'autoplay / autopilot mod'],
    [{ num: 8192, str: 'AP' }, '*', 'autoplay / autopilot mod'],
    [{ num: 128, str: 'RX' }, '*', ''],
    [{ num: 4194304, str: 'CN' }, 'nm', 'autoplay / relax mod'],
    [{ num: 576, str: 'NC' }, 'nm', 'this is a No-DT run: DT / NC not allowed'],
    [{ num: 4194304, str: 'CN' }, '', 'autoplay / relax mod'],
    [{ num: 8, str: 'HD' }, 'nm', ''],
    [{ num: 0, str: '' }, 'rx', 'this is a Relax run: turn on Relax (RX)'],
    // The acronyms the broker read: osu!lazer's own, which a two-letter split of "SV2DATC" would
    // have read as SV 2D AT C, an Autoplay play.
    [{ num: 536870912, str: 'SV2DATC', list: ['SV2', 'DA', 'TC'] }, '*', ''],
    [{ num: 536870912, str: 'SV2DATC', list: ['SV2', 'DA', 'TC'] }, 'nm', ''],
    [{ num: 0, str: 'ATCL', list: ['AT', 'CL'] }, '*', 'autoplay / autopilot mod'],
  ]) assert.equal(PlayGuard.reason(frame(mods, me), variant), want, `${mods.str}/${mods.num} ${variant}`);
  for (const [shown, profile, want] of [
    ['Player ', 'player', ''], ['', 'player', ''], ['Someone', 'player', 'replay of another player'],
    ['Someone', undefined, ''],
  ]) {
    const f = { menu: { mods: { num: 0, str: '' } }, gameplay: { name: shown }, userProfile: { name: profile } };
    assert.equal(PlayGuard.reason(f), want, `${shown}/${profile}`);
  }
  assert.equal(PlayGuard.reason({}), '');
  assert.equal(PlayGuard.BAD_BITS, 4204672);
  assert.equal(PlayGuard.resultsReason({ resultsScreen: { name: ' Other ' }, userProfile: { name: 'me' } }), 'replay of another player');
  assert.equal(PlayGuard.resultsReason({ resultsScreen: { name: 'ME' }, userProfile: { name: 'me' } }), '');
  for (const [mods, want] of [[{ num: 2048, str: 'AT' }, true], [{ num: 4194304, str: 'CN' }, true], [{ num: 128, str: 'RX' }, false],
    [{ num: 8192, str: 'AP' }, false], [{ num: 0, str: 'CN', list: ['CN'] }, true]]) {
    assert.equal(PlayGuard.isAutoplay(frame(mods)), want, JSON.stringify(mods));
  }
  assert.equal(PlayGuard.isAutoplay({ menu: {} }), false);
  for (const [client, rs, want] of [['stable', 7, false], ['lazer', 7, false], ['lazer', 4, true], ['stable', 5, true],
    ['stable', 6, false], ['stable', 2, false], ['stable', undefined, true]]) {
    assert.equal(PlayGuard.ppMap({ client, menu: { bm: { rankedStatus: rs } } }), want, `${client} ${rs}`);
  }
});

test('standardised score estimate', () => {
  const play = (h300, combo, current, extra = {}) => ({
    menu: { state: 2, bm: { id: 5, time: { firstObj: 0, current, full: 1000 } }, mods: extra.mods },
    gameplay: { hits: { 300: h300, 100: extra.h100 || 0, 50: 0, 0: extra.miss || 0 }, combo: { current: combo }, score: extra.score },
    client: extra.client,
  });
  let est = new StdScore.Est();
  assert.equal(est.update({ menu: { state: 5 } }), 0, 'menus only give 0');
  assert.equal(est.update(play(100, 100, 500)), 519843);
  assert.equal(est.update({ menu: { state: 7 } }), 519843, 'the results screen keeps the number');
  // Fewer judged objects than before: a restart.
  const restarted = est.update(play(10, 10, 50));
  assert.equal(est.judged, 10);
  assert.ok(restarted > 0 && restarted < 1000000);
  est = new StdScore.Est();
  est.update(play(100, 100, 500));
  est.update({ ...play(5, 5, 20), menu: { state: 2, bm: { id: 6, time: { firstObj: 0, current: 20, full: 1000 } } } });
  assert.equal(est.mapId, 6, 'another map resets');
  assert.equal(est.judged, 5);
  est = new StdScore.Est();
  const hd = est.update(play(100, 100, 500, { mods: { num: 8, str: 'HDHD' } }));
  assert.ok(Math.abs(hd - 519843 * 1.06) < 2);
  for (const [mods, want] of [['HDHD', 1.06], ['hddt', 1.06 * 1.2], ['NF', 0.5], ['XX', 1], ['', 1], [null, 1],
    ['HDHRDTFL', 1.06 * 1.1 * 1.2 * 1.12], [['SV2', 'HD'], 1.06], [['hd', 'HD', 'DA'], 1.06], [[], 1]]) {
    assert.ok(Math.abs(StdScore.mult(mods) - want) < 1e-12, String(mods));
  }
  // The frame's mods: the broker's acronyms, else its bits (Nightcore's hold DoubleTime's).
  for (const [mods, want] of [[{ num: 584, str: 'HDNC' }, 1.06 * 1.2], [{ num: 536870920, str: 'SV2HD', list: ['SV2', 'HD'] }, 1.06],
    [{ num: 0, str: 'HD' }, 1]]) {
    const v = new StdScore.Est().update(play(100, 100, 500, { mods }));
    assert.ok(Math.abs(v - 519843 * want) < 2, JSON.stringify(mods));
  }
  // osu!lazer's score may be classic or standardised, as its score display is set: the number
  // shown is the estimate on either client.
  est = new StdScore.Est();
  assert.equal(StdScore.live(est, play(100, 100, 500, { client: 'lazer', score: 777777 })), 519843);
  assert.equal(StdScore.live(new StdScore.Est(), play(100, 100, 500, { client: 'lazer', score: 23456789 })), 519843);
  assert.equal(StdScore.live(new StdScore.Est(), play(100, 100, 500, { client: 'lazer', score: 0 })), 519843);
  assert.equal(StdScore.live(new StdScore.Est(), play(100, 100, 500, { client: 'stable', score: 777777 })), 519843);
  const span = new StdScore.Est();
  assert.equal(span.update({ menu: { state: 2, bm: { time: { firstObj: 10, current: 5, full: 10 } } },
    gameplay: { hits: { 300: 1 }, combo: 1 } }), Math.round(1e6 * (0.7 * Math.min(1, 1 / ((2 / 3) * Math.pow(1.5, 1.5))) + 0.3)));
});

test('page modules load as page globals too', () => {
  const p = openWindow({ bus: createBus(), scripts: ['config.js', 'mods.js', 'shared.js', 'guard.js', 'std-score.js'] });
  assert.equal(p.run('typeof PlayGuard.reason'), 'function');
  assert.equal(p.run('new StdScore.Est().update(null)'), 0);
});

const HUB_HTML = `
  <div class="rs-section">Runs <button id="inner">x</button></div><div id="runs">runs</div>
  <div class="hm-card"><h3>  Friends online  </h3><p id="f1">a</p><p id="f2">b</p></div>
  <div id="tab-account"><h2>Account</h2><div id="acct">acct</div></div>
  <div class="rd-chat"><h3></h3><div id="chat">chat</div></div>
  <div class="rd-chat"><h3></h3><div id="chat2">chat2</div></div>
  <div class="hm-card"><div><h3>Nested is no heading</h3></div></div>`;

test('folds: keys, clicks, keys pressed and the saved state', () => {
  const storage = new SharedStorage({ folds: JSON.stringify({ '#tab-account > h2:Account': true }) });
  const p = openWindow({ bus: createBus(), storage, html: HUB_HTML, scripts: ['config.js', 'shared.js', 'fold.js'] });
  const d = p.document;
  assert.equal(d.querySelectorAll('.fold-h').length, 5);
  assert.ok(d.querySelector('#tab-account > h2').classList.contains('shut'), 'saved state applied at load');
  assert.ok(d.getElementById('acct').classList.contains('fold-hide'));
  const card = d.querySelector('.hm-card > h3');
  assert.equal(card.getAttribute('role'), 'button');
  assert.equal(card.tabIndex, 0);
  assert.equal(card.querySelector('.fold-c').textContent, '▾');
  card.click();
  assert.ok(d.getElementById('f1').classList.contains('fold-hide') && d.getElementById('f2').classList.contains('fold-hide'));
  const saved = JSON.parse(storage.data.get('folds'));
  assert.equal(saved['.hm-card > h3:Friends online'], true);
  d.getElementById('inner').click();
  assert.equal(d.getElementById('runs').classList.contains('fold-hide'), false, 'a button inside does not fold');
  const rs = d.querySelector('.rs-section');
  for (const [key, folds] of [['Enter', true], [' ', false], ['a', false]]) {
    const ev = new p.window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    rs.dispatchEvent(ev);
    assert.equal(d.getElementById('runs').classList.contains('fold-hide'), folds, key);
    assert.equal(ev.defaultPrevented, key !== 'a', key);
  }
  // Empty headings are told apart by their place among their kind.
  d.querySelectorAll('.rd-chat > h3')[1].click();
  assert.equal(JSON.parse(storage.data.get('folds'))['.rd-chat > h3:1'], true);
  assert.equal(d.getElementById('chat').classList.contains('fold-hide'), false);
  assert.equal(d.getElementById('chat2').classList.contains('fold-hide'), true);
  const long = 'x'.repeat(45);
  const p2 = openWindow({ bus: createBus(), storage, html: `<div class="rs-section">${long}</div><div></div>`, scripts: ['config.js', 'shared.js', 'fold.js'] });
  p2.document.querySelector('.rs-section').click();
  assert.equal(JSON.parse(storage.data.get('folds'))['.rs-section:' + 'x'.repeat(30)], true);
});

function hubKeyPage({ stored = {}, setHubKey = (a) => a.key, clock = new FakeClock() } = {}) {
  const bus = createBus({ commands: { set_hub_key: setHubKey } });
  const storage = new SharedStorage(stored);
  const said = [];
  const p = openWindow({
    bus, storage, clock, html: '<kbd data-hubkey></kbd><button id="hub-close"></button><button id="pick">Change</button>',
    scripts: ['config.js', 'shared.js', 'hotkey.js'], before: (w) => { w.__say = (m, bad) => said.push([m, bad]); },
  });
  return { p, bus, storage, said, clock };
}

test('hub key at start: stored key, bare typing keys, a refusal', async () => {
  for (const [stored, want] of [['KeyR', 'Shift+KeyO'], ['Alt+KeyR', 'Alt+KeyR'], ['Digit4', 'Shift+KeyO'],
    ['NumpadAdd', 'Shift+KeyO'], ['F8', 'F8'], [undefined, 'Shift+KeyO'], ['Space', 'Shift+KeyO']]) {
    const s = hubKeyPage({ stored: stored ? { hub_key: stored } : {} });
    await flush();
    assert.equal(s.p.run('HubKey.get()'), want, String(stored));
    assert.equal(s.bus.callsOf('set_hub_key')[0].args.key, want);
    assert.equal(s.p.document.querySelector('[data-hubkey]').textContent, s.p.run('U.keyName(HubKey.get())'));
  }
  const s = hubKeyPage({ stored: { hub_key: 'Ctrl+KeyQ' }, setHubKey: () => { throw 'taken'; } });
  await flush();
  assert.equal(s.p.run('HubKey.get()'), 'Shift+KeyO');
  assert.equal(s.storage.data.get('hub_key'), 'Ctrl+KeyQ', 'the stored choice is left alone');
  assert.equal(s.p.document.getElementById('hub-close').title, 'Close (Esc / Shift + O)');
});

test('hub key: the one-time toast for players of the old default', async () => {
  for (const [stored, toast] of [
    [{ hub_key_picked: '1' }, true],
    [{ hub_key_picked: '1', hub_key_default: 'Shift+KeyO' }, false],
    [{ hub_key_picked: '1', hub_key: 'Alt+KeyH' }, false],
    [{}, false],
  ]) {
    const s = hubKeyPage({ stored });
    await s.clock.tick(3999);
    assert.equal(s.said.length, 0);
    await s.clock.tick(1);
    assert.deepEqual(s.said, toast ? [["The hub now opens with Shift + O (Ctrl + Shift + O is also AMD's overlay key). Change it in Settings if you like.", false]] : [], JSON.stringify(stored));
    assert.equal(s.storage.data.get('hub_key_default'), 'Shift+KeyO');
  }
});

test('hub key picker: modifiers wait, the order is Ctrl Alt Shift Super, refusals are reported', async () => {
  const s = hubKeyPage({ setHubKey: ({ key }) => { if (key === 'KeyO') throw 'A key you type with can\'t open the hub'; return key; } });
  await flush();
  const { p } = s;
  const btn = p.document.getElementById('pick');
  const reports = [];
  p.window.__done = (m, bad) => reports.push([m, bad]);
  const press = (init) => {
    const ev = new p.window.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    let reached = false;
    const h = () => { reached = true; };
    p.document.addEventListener('keydown', h);
    p.document.body.dispatchEvent(ev);
    p.document.removeEventListener('keydown', h);
    return { prevented: ev.defaultPrevented, reached };
  };
  p.run('HubKey.picker(document.getElementById("pick"), __done)');
  p.run('HubKey.picker(document.getElementById("pick"), __done)');
  assert.equal(btn.textContent, 'Press a key… (Esc cancels)');
  assert.ok(btn.classList.contains('on'));
  const shiftAlone = press({ code: 'ShiftLeft', key: 'Shift', shiftKey: true });
  assert.deepEqual(shiftAlone, { prevented: true, reached: false });
  assert.equal(btn.textContent, 'Press a key… (Esc cancels)', 'still listening');
  press({ code: '', key: 'Unidentified' });
  press({ code: 'KeyO', key: 'O', shiftKey: true });
  await flush();
  assert.deepEqual(reports, [['The hub now opens with Shift + O', false]]);
  assert.equal(btn.textContent, 'Change');
  assert.equal(s.storage.data.get('hub_key'), 'Shift+KeyO');
  assert.equal(s.storage.data.get('hub_key_picked'), '1');
  assert.equal(press({ code: 'KeyP', key: 'p' }).reached, true, 'the page gets its keys back');

  p.run('HubKey.picker(document.getElementById("pick"), __done)');
  press({ code: 'KeyK', key: 'k', ctrlKey: true, altKey: true, shiftKey: true, metaKey: true });
  await flush();
  assert.equal(s.bus.callsOf('set_hub_key').at(-1).args.key, 'Ctrl+Alt+Shift+Super+KeyK');
  assert.equal(p.document.querySelector('[data-hubkey]').textContent, 'Ctrl + Alt + Shift + Super + K');

  p.run('HubKey.picker(document.getElementById("pick"), __done)');
  press({ code: 'KeyO', key: 'o' });
  await flush();
  assert.deepEqual(reports.at(-1), ["A key you type with can't open the hub", true]);
  assert.equal(p.run('HubKey.get()'), 'Ctrl+Alt+Shift+Super+KeyK');

  const calls = s.bus.callsOf('set_hub_key').length;
  p.run('HubKey.picker(document.getElementById("pick"), __done)');
  press({ code: 'Escape', key: 'Escape' });
  await flush();
  assert.equal(btn.textContent, 'Change');
  assert.equal(s.bus.callsOf('set_hub_key').length, calls);
  assert.equal(reports.length, 3, 'Escape reports nothing');
});

test('hub key: busy and blocked reports from the native side', async () => {
  const s = hubKeyPage();
  const { p } = s;
  let told = 0;
  p.window.addEventListener('hub-key', () => told++);
  s.bus.broadcast('hub-key-busy', { key: 'Ctrl+Alt+KeyH', error: 'BadAccess' });
  await flush();
  assert.equal(p.run('HubKey.busy.key'), 'Ctrl+Alt+KeyH');
  assert.deepEqual(s.said, [["Ctrl + Alt + H is taken by another program, so it can't open the hub. Pick another key in Settings.", true]]);
  s.bus.broadcast('hub-key-busy', null);
  s.bus.deliver('hub', 'hub-key-blocked', null);
  await flush();
  assert.equal(p.run('HubKey.busy'), null);
  assert.equal(p.run('HubKey.blocked'), 'exclusive');
  p.run('HubKey.seen()');
  assert.equal(p.run('HubKey.blocked'), '');
  assert.equal(told, 4);
  assert.equal(s.said.length, 1);
  assert.equal(p.run('HubKey.picked()'), false);
  s.storage.broken = true;
  assert.equal(p.run('HubKey.picked()'), true);
});

// ---- links ------------------------------------------------------------------------------------
async function linkPage(t, { token = null, seed = {} } = {}) {
  const svc = await startService();
  t.after(() => svc.close());
  svc.seed(seed);
  const bus = createBus({ serviceUrl: svc.url });
  t.after(() => bus.close());
  const opened = [];
  const said = [];
  const p = openWindow({
    bus, storage: new SharedStorage(token ? { token } : {}), scripts: ['config.js', 'shared.js', 'deeplink.js'],
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: svc.url },
    before: (w) => {
      w.__say = (m, bad) => said.push([m, bad]);
      w.__spectate = { player: (id) => opened.push(['player', id]), watch: (code) => opened.push(['watch', code]) };
      w.__spectateReplay = {
        open: (code) => opened.push(['open', code]),
        openRec: (src) => opened.push(['openRec', JSON.parse(JSON.stringify(src))]),
        openOsr: (src) => opened.push(['openOsr', JSON.parse(JSON.stringify({ ...src, bytes: Array.from(src.bytes) }))]),
      };
    },
  });
  return { p, svc, bus, opened, said, open: (link) => p.run(`__deepLink.open(${JSON.stringify(link)})`) };
}

test('link forms', async (t) => {
  const s = await linkPage(t, { seed: {
    watch: { 'ABC-12': { status: 'live' }, DONE1: { status: 'over' } },
    duelRecordings: { DONE1: { id: 4, title: 'the duel' } },
  } });
  const UNKNOWN = ['That link is not one the app knows: is the app up to date?', true];
  for (const [link, want] of [
    ['mireloquin://watch/abc-12/', ['watch', 'ABC-12']],
    ['MIRELOQUIN://Watch/U/77?x=1', ['player', 77]],
    ['mireloquin://watch/done1#frag', ['openRec', { card: { id: 4, title: 'the duel' } }]],
    ['mireloquin://watch/nothing', ['open', 'NOTHING']],
    ['mireloquin://rec/123//', ['openRec', { id: 123 }]],
    ['mireloquin://RP/AbCdEf12', ['openRec', { token: 'AbCdEf12' }]],
  ]) {
    s.opened.length = 0;
    await s.open(link);
    assert.deepEqual(s.opened, [want], link);
  }
  for (const link of ['mireloquin://rp/short', 'mireloquin://rp/' + 'a'.repeat(25), 'mireloquin://watch/ab',
    'mireloquin://rec/12x', 'mireloquin://', 'mireloquin://settings', 'https://example.com/watch/ABC']) {
    s.opened.length = 0;
    s.said.length = 0;
    await s.open(link);
    assert.deepEqual([s.opened, s.said], [[], [UNKNOWN]], link);
  }
  assert.deepEqual(s.svc.requests('GET /api/watch/ABC-12').length, 1);
});

test('replay links fetch the description and the file directly, with the key and the token', async (t) => {
  const s = await linkPage(t, { token: 'tk', seed: {
    users: { tk: { id: 5, username: 'Lumen' } },
    replays: {
      77: { key: 'abc', owner: 9, bytes: [1, 2, 3], description: { replay: { clip: { from: 1000, to: 5000, name: 'the jump', whole: 70 }, user: { id: 9 } } } },
      78: { key: 'zzz', owner: 5, bytes: [9], description: { replay: { user: { id: 5 } } } },
      79: { key: 'k', owner: 1, bytes: [4] },
    },
  } });
  await s.open('mireloquin://replay/77?k=abc');
  assert.deepEqual(s.opened, [['openOsr', { bytes: [1, 2, 3], savedId: 77, key: 'abc', part: [1000, 5000], name: 'the jump', whole: 70, uid: 9 }]]);
  const [desc, file] = s.svc.log.filter((r) => r.path.startsWith('/api/replays/'));
  assert.equal(desc.path, '/api/replays/77');
  assert.deepEqual(desc.query, { k: 'abc' });
  assert.equal(file.path, '/api/replays/77/download');
  assert.deepEqual(file.query, { k: 'abc' });
  assert.equal(file.headers.authorization, 'Bearer tk');
  s.opened.length = 0;
  await s.open('mireloquin://replay/78');
  assert.deepEqual(s.opened, [['openOsr', { bytes: [9], savedId: 78, key: '', part: null, name: '', whole: null, uid: 5 }]]);
  s.opened.length = 0;
  await s.open('mireloquin://replay/79?k=wrong');
  assert.deepEqual(s.opened, []);
  assert.deepEqual(s.said.at(-1), ['That replay is not shared with you, or it is not there any more.', true]);
});

test('the waiting link is taken on deep-link and once after load', async (t) => {
  const s = await linkPage(t);
  s.bus.pendingLink = 'mireloquin://rec/5';
  await new Promise((r) => setTimeout(r, 700));
  await flush();
  assert.deepEqual(s.opened, [['openRec', { id: 5 }]]);
  assert.equal(s.bus.callsOf('deep_link_take').length, 1);
  s.bus.deliver('hub', 'deep-link', null);
  await flush(10);
  assert.equal(s.bus.callsOf('deep_link_take').length, 2);
  assert.equal(s.opened.length, 1, 'nothing waits: nothing opens');
  assert.deepEqual(s.said, []);
  s.bus.pendingLink = 'mireloquin://watch/u/8';
  s.bus.deliver('hub', 'deep-link', null);
  await flush(10);
  assert.deepEqual(s.opened.at(-1), ['player', 8]);
  s.bus.commands.deep_link_take = () => { throw 'no hub'; };
  s.bus.deliver('hub', 'deep-link', null);
  await flush(10);
  assert.deepEqual(s.said, []);
});

test('links whose page part is missing are skipped without a message', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const said = [];
  const p = openWindow({ bus: createBus({ serviceUrl: svc.url }), scripts: ['config.js', 'shared.js', 'deeplink.js'],
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: svc.url }, before: (w) => { w.__say = (m, b) => said.push([m, b]); } });
  for (const link of ['mireloquin://watch/u/1', 'mireloquin://rec/1', 'mireloquin://watch/abc']) await p.run(`__deepLink.open(${JSON.stringify(link)})`);
  assert.deepEqual(said, []);
  p.close();
});

// ---- the window hooks -------------------------------------------------------------------------
test('visibility follows the native window and shown-again asks for fresh data', async () => {
  const bus = createBus();
  const p = openWindow({ bus, label: 'live', path: '/index.html', scripts: ['config.js', 'shared.js'] });
  let changes = 0;
  p.document.addEventListener('visibilitychange', () => changes++);
  assert.equal(p.document.hidden, false);
  bus.deliver('live', 'win-visible', false);
  await flush();
  assert.equal(p.document.hidden, true);
  assert.equal(changes, 0);
  assert.equal(bus.sent('tosu-request').length, 0);
  bus.deliver('live', 'win-visible', true);
  await flush();
  bus.deliver('live', 'win-visible', true);
  await flush();
  assert.equal(p.document.hidden, false);
  assert.equal(changes, 2, 'every shown-again dispatches');
  assert.deepEqual(bus.events.filter((e) => e.from === 'live').map((e) => e.name),
    ['tosu-request', 'party-request', 'tosu-request', 'party-request']);
  // Without the page interface nothing is redefined.
  const plain = openWindow({ bus: null, scripts: ['config.js', 'shared.js'] });
  assert.equal(Object.getOwnPropertyDescriptor(plain.document, 'hidden'), undefined);
});

test('polls rest while hidden only when the live link is up, then catch up once', async () => {
  for (const [liveUp, callsWhileHidden] of [[true, 0], [false, 3], [() => true, 0], [undefined, 3]]) {
    const clock = new FakeClock();
    const bus = createBus();
    const p = openWindow({ bus, clock, scripts: ['config.js', 'shared.js'] });
    p.window.__liveUp = liveUp;
    p.window.__n = 0;
    p.run('U.poll(() => { __n++; }, 1000)');
    await clock.tick(2000);
    assert.equal(p.window.__n, 2);
    bus.deliver('hub', 'win-visible', false);
    await clock.tick(3000);
    assert.equal(p.window.__n, 2 + callsWhileHidden, String(liveUp));
    bus.deliver('hub', 'win-visible', true);
    await flush();
    assert.equal(p.window.__n, callsWhileHidden ? 5 : 3, `caught up once (${liveUp})`);
    p.run('U.poll(() => { throw new Error("x"); }, 500)');
    await clock.tick(1000);
    assert.equal(p.window.__n, callsWhileHidden ? 6 : 4, 'a failing poll harms no other');
  }
});

test('copy buttons and getting a map', async () => {
  const clock = new FakeClock();
  let copyFails = false;
  let mapAnswer = 'opened';
  let mapDelay = 0;
  const bus = createBus({ commands: {
    copy_text: () => { if (copyFails) throw 'no clipboard'; return null; },
    play_map: () => new Promise((ok, fail) => setTimeout(() => (mapAnswer instanceof Error ? fail(mapAnswer.message) : ok(mapAnswer)), mapDelay)),
  } });
  const said = [];
  const p = openWindow({ bus, clock, scripts: ['config.js', 'shared.js'], html: '<div id="box"></div><p id="other">x</p>',
    before: (w) => { w.__say = (m, bad) => said.push([m, bad]); } });
  p.document.getElementById('box').innerHTML = p.run('U.codeChip("OSU-XW6G")');
  const btn = p.document.querySelector('.copy-btn');
  const pageU = p.run('U');
  p.window.__ev = null;
  const click = (el) => {
    const ev = new p.window.MouseEvent('click', { bubbles: true, cancelable: true });
    let handled;
    p.document.addEventListener('click', (e) => { handled = pageU.copyClick(e); }, { once: true });
    el.dispatchEvent(ev);
    return handled;
  };
  assert.equal(click(btn), true);
  await flush();
  assert.equal(btn.textContent, '✓');
  assert.deepEqual(bus.callsOf('copy_text')[0].args, { text: 'OSU-XW6G' });
  assert.equal(click(btn), true);
  await clock.tick(1200);
  assert.ok(btn.querySelector('svg') && btn.textContent === '', 'the old picture comes back, not the mark');
  copyFails = true;
  click(btn);
  await flush();
  assert.equal(btn.textContent, '!');
  await clock.tick(1200);
  assert.ok(btn.querySelector('svg') && btn.textContent === '');
  assert.equal(click(p.document.getElementById('other')), false);

  const getMap = async (answer, delay) => {
    mapAnswer = answer;
    mapDelay = delay;
    said.length = 0;
    p.window.__r = null;
    p.run('__r = U.playMap(321, "99").then((v) => ["ok", v], (e) => ["fail", String(e)])');
    await clock.tick(delay + 10);
    return JSON.parse(JSON.stringify(await p.window.__r));
  };
  assert.deepEqual(await getMap('opened', 100), ['ok', 'opened']);
  assert.deepEqual(said, [], 'a quick answer shows nothing');
  assert.deepEqual(bus.callsOf('play_map').at(-1).args, { beatmapId: 321, setId: 99 });
  assert.deepEqual(await getMap('downloaded', 1000), ['ok', 'downloaded']);
  assert.deepEqual(said, [['Getting the map…', false], ['Downloaded: osu! imports it and opens it', false]]);
  assert.deepEqual(await getMap(new Error('no map'), 10), ['fail', 'no map']);
  assert.deepEqual(said, [['no map', true]]);
  p.run('U.playMap(undefined, 0).catch(() => {})');
  await clock.tick(20);
  assert.deepEqual(bus.callsOf('play_map').at(-1).args, { beatmapId: 0, setId: null });
});

test('context menu and picture drags are off', () => {
  const p = openWindow({ bus: createBus(), scripts: ['config.js', 'shared.js'], html: '<img id="i" src="data:,"><p id="t">x</p>' });
  const fire = (el, type) => {
    const ev = new p.window.MouseEvent(type, { bubbles: true, cancelable: true });
    el.dispatchEvent(ev);
    return ev.defaultPrevented;
  };
  assert.equal(fire(p.document.getElementById('t'), 'contextmenu'), true);
  assert.equal(fire(p.document.getElementById('i'), 'dragstart'), true);
  assert.equal(fire(p.document.getElementById('t'), 'dragstart'), false);
});
