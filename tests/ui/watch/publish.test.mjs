// Publishing and sharing in jsdom with a fake socket and clock: samples stamped on the service
// clock modulo 2^32 with what the player does, packets dropped behind a full socket buffer,
// which channel wins, the map clock's trust, report pacing, quiet sharing, watchers' pop-ups,
// and the player search percent-encoded.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush, framesOnTimers } from '../../fakes/pages.mjs';
import { sentBody } from './sent.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'spectate.js'];

async function rig({ me = { id: 5, username: 'Pub' }, answers = {}, lang = '', hidden = false } = {}) {
  const clock = new FakeClock();
  const sockets = [];
  const requests = [];
  const bus = createBus({ commands: {
    debug_log: () => null, cursor_start: () => null, cursor_stop: () => null, overlay_env: () => ({ running: true, stable: true }),
    backend_request: ({ method, path, body }) => {
      requests.push([method, path, sentBody({ body })]);
      const k = Object.keys(answers).find((x) => path === x || path.startsWith(x + '?'));
      if (path === '/api/me') return { status: 200, body: JSON.stringify({ user: me }) };
      // An answer may be a function of the path: its value, or a promise of it, is the reply.
      if (k && typeof answers[k] === 'function') return Promise.resolve(answers[k](path)).then((v) => ({ status: 200, body: JSON.stringify(v) }));
      return k ? { status: 200, body: JSON.stringify(answers[k]) } : { status: 404, body: '{"error":"not found"}' };
    },
  } });
  const said = [];
  const page = openWindow({ bus, clock, storage: new SharedStorage(lang ? { token: 'tk', lang } : { token: 'tk' }), config: { BACKEND_URL: 'http://svc.test' },
    scripts: lang ? ['i18n.js', ...SCRIPTS] : SCRIPTS,
    html: '<section id="tab-watch"' + (hidden ? ' hidden' : '') + '><div id="watch-body"></div></section><section id="tab-stream"' + (hidden ? ' hidden' : '')
      + '><div id="stream-body"></div></section><b id="stream-badge"></b>',
    before(win) {
      win.__say = (t, b) => said.push([t, !!b]);
      framesOnTimers(win);
      win.WebSocket = class {
        constructor(url) { this.url = url; this.readyState = 0; this.sent = []; this.bufferedAmount = 0; sockets.push(this); }
        send(x) { this.sent.push(typeof x === 'string' ? JSON.parse(x) : new Uint8Array(x)); }
        close() { this.readyState = 3; }
      };
    } });
  await clock.tick(10);
  const w = page.window;
  const ws = () => sockets.at(-1);
  const ready = async (hello = {}) => { const s = ws(); s.readyState = 1; s.onopen(); s.onmessage({ data: JSON.stringify({ t: 'hello', ...hello }) }); await flush(); };
  const say = (m) => ws().onmessage({ data: JSON.stringify(m) });
  const pongs = async (off) => { const now = w.Date.now(); for (const p of ws().sent.filter((m) => m.t === 'ping')) say({ t: 'pong', c: p.c, s: now + off - (now - p.c) / 2 }); };
  const bins = () => ws().sent.filter((m) => m instanceof Uint8Array || ArrayBuffer.isView(m));
  const texts = (t) => ws().sent.filter((m) => m && m.t === t);
  const batch = (samples) => bus.deliver('hub', 'cursor-batch', samples);
  return { page, w, clock, bus, sockets, ws, ready, say, pongs, bins, texts, batch, said, requests };
}
const decode = (r, b) => JSON.parse(JSON.stringify(r.w.CursorCodec.decode(Uint8Array.from(b))));
const frame = (o = {}) => ({ menu: { state: 2, bm: { id: 7, set: 3, metadata: { artist: 'A', title: 'T', difficulty: 'D' }, time: { current: o.cur ?? 5000, firstObj: o.first ?? 1200 } }, mods: { str: o.mods ?? 'HD,DT' } },
  gameplay: { score: 10, accuracy: 99.123, combo: { current: 3, max: 4 }, hits: { 300: o.h ?? 1, 100: 0, 50: 0, 0: 0 }, pp: { current: 1.26 }, keyOverlay: o.ko === undefined ? { k1: { count: o.k1 ?? 1, isPressed: true } } : o.ko } });

test('samples are stamped on the service clock modulo 2^32, carry what the player does, and are thinned', async () => {
  const r = await rig();
  r.w.__spectate.publish('duel:AB');
  await r.clock.tick(10);
  await r.ready();
  await r.clock.tick(1);
  const now = r.w.Date.now();
  // offset so that now + offset rounds to 2^32 * 395 + 5
  const target = 2 ** 32 * 395 + 5;
  await r.pongs(target - now);
  assert.equal(r.w.__spectate.conn.off, target - now);
  assert.equal(r.w.__spectate.conn.hist.length, 1);
  r.batch([[now, 10, 10, 0xf1], [now + 8, 10, 10, 0xf1], [now + 16, 11, 10, 2]]);
  await flush();
  const [p] = r.bins();
  const d = decode(r, p);
  assert.deepEqual(d.samples.map((s) => [s.t, s.k]), [[5, 1 | (2 << 4)], [21, 2 | (2 << 4)]], 'in the menus: doing 2; a still repeat thinned');
  r.w.__spectate.frame(frame());
  await r.clock.tick(500);
  r.w.__spectate.frame(frame());
  r.batch([[now + 900, 50, 50, 0]]);
  await flush();
  assert.equal(decode(r, r.bins().at(-1)).samples[0].k >> 4, 1, 'the song clock stood still over 400 ms: paused');
});

test('behind a full socket buffer packets are dropped and the sequence goes on', async () => {
  const r = await rig();
  r.w.__spectate.publish('duel:AB');
  await r.clock.tick(10);
  await r.ready();
  const now = r.w.Date.now();
  r.batch([[now, 1, 1, 0]]);
  await flush();
  r.ws().bufferedAmount = 65536;
  r.batch([[now + 300, 50, 1, 0]]);
  await flush();
  r.ws().bufferedAmount = 0;
  r.batch([[now + 600, 90, 1, 0]]);
  await flush();
  assert.deepEqual(r.bins().map((b) => decode(r, b).seq), [0, 2]);
});

test('a live duel takes the channel from sharing without an unpub, and gives it back with one', async () => {
  const r = await rig({ answers: { '/api/me/presence': { spectate_vis: 'everyone', status: 'online' }, '/api/me/stream': { chat: true } } });
  await r.clock.tick(100);
  assert.equal(r.w.__spectate.conn.wantPub, 'user:5');
  await r.ready();
  const duel = { code: 'AB', status: 'live', players: [{ id: 5, accepted: true }] };
  r.w.__spectate.duel(duel, 5);
  assert.deepEqual(r.texts('pub').map((m) => m.ch), ['user:5', 'duel:AB']);
  assert.equal(r.texts('unpub').length, 0);
  r.w.__spectate.duel(Object.assign({}, duel, { status: 'done' }), 5);
  assert.equal(r.texts('unpub').length, 1);
  assert.equal(r.w.__spectate.conn.wantPub, 'user:5');
});

test('quiet sharing sends nothing of the play until somebody watches; new watchers pop up once', async () => {
  const r = await rig({ answers: { '/api/me/presence': { spectate: true, status: 'online' } } });
  await r.clock.tick(100);
  await r.ready();
  const now = r.w.Date.now();
  r.batch([[now, 1, 1, 0]]);
  r.w.__spectate.frame(frame());
  await r.clock.tick(100);
  assert.deepEqual([r.bins().length, r.texts('st').length], [0, 0]);
  r.say({ t: 'watchers', n: 6, names: ['Pub', 'a', 'b', 'c', 'd', 'e'] });
  await flush();
  const pops = r.bus.sent('notice-push').map((e) => e.payload);
  assert.deepEqual(pops.map((p) => [p.title, p.text]), [['5 more are watching you', 'a, b, c, d']], 'the player\'s own name is no news');
  r.batch([[now + 500, 5, 1, 0]]);
  r.w.__spectate.frame(frame());
  await r.clock.tick(100);
  assert.ok(r.bins().length >= 1 && r.texts('st').length >= 1);
  await r.clock.tick(100);
  const feed = r.bus.sent('stream-feed').at(-1).payload;
  assert.deepEqual(feed.lines.map((l) => l.t), ['👁 a is watching you', '👁 b is watching you', '👁 c is watching you']);
});

test('the map clock is trusted at the first object or a hit; reports pace at 80 ms with a 500 ms heartbeat', async () => {
  const r = await rig();
  r.w.__spectate.publish('duel:AB');
  await r.clock.tick(10);
  await r.ready();
  r.w.__spectate.frame(frame({ cur: 60000 }));
  await r.clock.tick(100);
  r.w.__spectate.frame(frame({ cur: 60100, k1: 2 }));
  await r.clock.tick(100);
  r.w.__spectate.frame(frame({ cur: 1250, k1: 3 }));
  const mts = r.texts('st').map((m) => m.mt);
  assert.deepEqual(mts, [null, null, 1250]);
  await r.clock.tick(30);
  r.w.__spectate.frame(frame({ cur: 1280, k1: 3 }));
  assert.equal(r.texts('st').length, 3, 'unchanged and under 500 ms: skipped');
  await r.clock.tick(500);
  r.w.__spectate.frame(frame({ cur: 1800, k1: 3 }));
  assert.equal(r.texts('st').length, 4, 'heartbeat');
  const st = r.texts('st')[0];
  assert.deepEqual([st.k, st.kp, st.h, st.a, st.pp], [[1, 0, 0, 0], 1, [1, 0, 0, 0], 99.12, 1.3]);
  const meta = r.texts('meta').at(-1);
  assert.deepEqual([meta.mods, meta.map, meta.bid, meta.sid, meta.client], ['HDDT', 'A - T [D]', 7, 3, 'stable']);
});

test('the moderator search sends the typed text as one query value', async () => {
  const r = await rig({ answers: { '/api/me/presence': { spectate: true, status: 'online' }, '/api/me/stream': { chat: true, mods: [] },
    '/api/users/search': { users: [{ id: 8, username: '<img src=x onerror=alert(1)>' }] } } });
  await r.clock.tick(100);
  const who = r.page.document.querySelector('.ys-who');
  who.value = 'a&b#c?d=e';
  who.dispatchEvent(new r.w.Event('input'));
  await r.clock.tick(200);
  const asked = r.requests.filter(([, p]) => p.startsWith('/api/users/search'));
  assert.deepEqual(asked.map(([, p]) => p), ['/api/users/search?q=a%26b%23c%3Fd%3De']);
  assert.equal(r.page.document.querySelector('.ys-sug img'), null, 'a hostile name stays text');
  assert.equal(r.page.document.querySelector('.ys-sug [data-pick]').textContent, '<img src=x onerror=alert(1)>');
});

test('who may watch from presence: spectate false means nobody, neither means friends, invisible stops sharing', async () => {
  const cases = [[{ spectate: false, status: 'online' }, false, 'nobody'], [{ status: 'online' }, true, 'friends'],
    [{ spectate_vis: 'everyone', status: 'invisible' }, false, 'everyone'], [{ spectate_vis: 'everyone', spectate: false, status: 'online' }, true, 'everyone']];
  for (const [presence, on, vis] of cases) {
    const r = await rig({ answers: { '/api/me/presence': presence } });
    await r.clock.tick(100);
    assert.deepEqual(r.page.json('__spectate.state.share'), { on, vis }, JSON.stringify(presence));
    assert.equal(r.page.run('__spectate.conn.wantPub'), on ? 'user:5' : '');
    r.bus.close();
  }
});

test('chat lines of the own channel merge into one pop-up every 2.5 s, titled by the last sender', async () => {
  const r = await rig({ answers: { '/api/me/presence': { spectate: true, status: 'online' } } });
  await r.clock.tick(100);
  await r.ready();
  const line = (mid, uid, name, text) => r.say({ t: 'chat', ch: 'user:5', mid, uid, name, text, at: 0 });
  line(1, 7, 'A', 'first');
  await r.clock.tick(10);
  const first = r.bus.sent('notice-push').map((e) => e.payload.title);
  assert.deepEqual(first, ['A']);
  line(2, 8, 'B', 'two'); line(3, 5, 'Pub', 'mine'); line(4, 8, 'B', 'three'); line(5, 9, 'C', 'last <b>');
  await r.clock.tick(1000);
  assert.equal(r.bus.sent('notice-push').length, 1, 'held');
  await r.clock.tick(1600);
  const pops = r.bus.sent('notice-push').map((e) => e.payload);
  assert.deepEqual(pops.slice(1).map((p) => [p.id, p.title, p.text, p.ttl]), [['sp-c5', 'C (+2 more)', 'last <b>', 7000]]);
  r.bus.close();
});

test('the panes hidden at load: their style sheet and chat boxes come with their first show, or with the own stream going on, as a load with them shown makes them', async () => {
  // Off, the player's stream opens no socket: nothing comes to chat on.
  const chatLine = (r, mid) => { if (r.sockets.length) r.say({ t: 'chat', ch: 'user:5', mid, uid: 7, name: 'A', text: 'hi ' + mid, at: 0 }); };
  const up = async (r) => { await r.clock.tick(100); if (r.sockets.length) await r.ready(); };
  const looks = (r) => {
    const d = r.page.document;
    return { style: d.getElementById('sp-style') && d.getElementById('sp-style').textContent, stream: d.getElementById('stream-body').innerHTML,
      boxes: d.querySelectorAll('.sc').length, logged: Array.from(d.querySelectorAll('.ys-own .sc-log .sc-line'), (x) => x.textContent) };
  };
  const show = async (r, id) => {
    const pane = r.page.document.getElementById(id);
    pane.hidden = false;
    pane.dispatchEvent(new r.w.Event('pane-shown'));
    await r.clock.tick(10);
  };
  for (const [presence, madeAtLoad] of [[{ spectate: false, status: 'online' }, false], [{ spectate: true, status: 'online' }, true]]) {
    const answers = { '/api/me/presence': presence, '/api/me/stream': { chat: true } };
    const shown = await rig({ answers });
    await up(shown);
    const r = await rig({ answers, hidden: true });
    await up(r);
    assert.equal(r.sockets.length, shown.sockets.length);
    const before = looks(r);
    assert.equal(r.w.__spectate.state.share.on, madeAtLoad);
    if (madeAtLoad) assert.deepEqual(before, looks(shown), 'the stream on: made with it, before a pane shows');
    else assert.deepEqual([before.style, before.boxes], [null, 0], 'nothing made before a pane shows');
    // Lines of the own chat reach its box from the moment the stream is on, seen or not.
    chatLine(shown, 1); chatLine(r, 1);
    await shown.clock.tick(10); await r.clock.tick(10);
    await show(r, 'tab-watch');
    assert.equal(looks(r).style, looks(shown).style, JSON.stringify(presence));
    await show(r, 'tab-stream');
    chatLine(shown, 2); chatLine(r, 2);
    await shown.clock.tick(3000); await r.clock.tick(3000);
    assert.deepEqual(looks(r), looks(shown), JSON.stringify(presence));
    assert.equal(looks(r).boxes, 1, 'the own chat in the stream page, the watch chat kept aside');
    assert.deepEqual(r.bus.sent('notice-push').map((e) => e.payload.text), shown.bus.sent('notice-push').map((e) => e.payload.text));
    shown.bus.close();
    r.bus.close();
  }
});

test('the stream page: mutes with their time left, slow mode saved, the keys kept only in pairs', async () => {
  const until = 1_700_000_000_000 + 90 * 60000;
  const r = await rig({ answers: { '/api/me/presence': { spectate: true, status: 'online' },
    '/api/me/stream': { chat: true, slow: 0, mutes: [{ id: 3, username: '<img src=x onerror=alert(1)>', until, by: { username: 'M' } }, { id: 4, username: 'y' }] } } });
  await r.clock.tick(100);
  const d = r.page.document;
  const rows = Array.from(d.querySelectorAll('.ys-mutes div'), (x) => x.firstChild.textContent.trim());
  assert.deepEqual(rows, ['<img src=x onerror=alert(1)> · 2 h left · by M', 'y · until you take it back']);
  assert.equal(d.querySelector('.ys-mutes img'), null);
  d.querySelector('[data-slow="10"]').click();
  await r.clock.tick(10);
  const patch = r.requests.find(([m, p]) => m === 'PATCH' && p === '/api/me/stream');
  assert.deepEqual(patch[2], { slow: 10 });
  const k1 = d.querySelector('.ys-k1'), k2 = d.querySelector('.ys-k2');
  k1.value = ' Z '; k1.dispatchEvent(new r.w.Event('change'));
  assert.equal(r.w.localStorage.getItem('osu_keys'), null, 'one key alone resets them');
  k2.value = 'X'; k2.dispatchEvent(new r.w.Event('change'));
  assert.equal(r.w.localStorage.getItem('osu_keys'), '["Z","X"]');
  assert.deepEqual(r.said.at(-1), ['Keys saved: Z and X', false]);
  r.bus.close();
});

test('watching a match: its rules, its players\' numbers and mods against the required ones', async () => {
  const match = { code: 'M1', kind: 'duel', mode: '1v1', scoring: 'score', mods: ['HD'], free_mods: true, map: { beatmap_id: 0 }, viewers: 2,
    players: [{ id: 7, username: 'A', team: 1, live_best: { score: 123456 }, attempts: 2 }, { id: 8, username: '<b>B</b>', team: 2 }] };
  const r = await rig({ answers: { '/api/watch/live': { matches: [match] } } });
  await r.clock.tick(100);
  r.page.run('__spectate.watch("M1")');
  await r.clock.tick(10);
  await r.ready();
  assert.deepEqual(r.texts('sub'), [{ t: 'sub', ch: 'duel:M1' }]);
  r.say({ t: 'meta', ch: 'duel:M1', id: 7, mods: 'HDDT', map: 'Art - Song [Hard]', bid: 0, sid: 0, client: 'lazer' });
  r.say({ t: 'meta', ch: 'duel:M1', id: 8, mods: 'DT', map: 'x', bid: 0, sid: 0 });
  await r.clock.tick(300);
  const d = r.page.document;
  assert.match(d.querySelector('.th-rules').textContent, /^required \+HD \(other mods allowed\) · ping /, 'two players: no team sums');
  const rows = Array.from(d.querySelectorAll('.th-row'));
  assert.equal(rows.length, 2);
  assert.match(rows[0].textContent, /^A 123,456 .*\+HDDT · osu!lazer · Art - Song \[Hard\] · 2 attempts · … waiting$/);
  assert.match(rows[1].textContent, /\+DT · x · … waiting$/, 'a client not told yet is left out');
  assert.equal(rows[0].querySelector('.good').textContent, '+HDDT');
  assert.equal(rows[1].querySelector('.bad').textContent, '+DT');
  assert.equal(rows[1].querySelector('b').textContent, '<b>B</b>');
  d.querySelector('[data-follow="8"]').click();
  assert.deepEqual(r.texts('sub').at(-1), { t: 'sub', ch: 'duel:M1', src: 8 });
  r.bus.close();
});

test('a watched player\'s speedrun shows its board with the record, read once a minute', async () => {
  const r = await rig({ answers: { '/api/watch/players': { players: [{ id: 7, username: 'Run', playing: true }] },
    '/api/runs/leaderboard': { runs: [{ user_id: 3, username: 'Best', total_pp: 1000, duration_ms: 600000 }, { user_id: 7, username: 'Run', total_pp: 900, duration_ms: 700000 }] } } });
  await r.clock.tick(100);
  r.page.run('__spectate.player(7)');
  await r.clock.tick(10);
  await r.ready();
  r.say({ t: 'meta', ch: 'user:7', id: 7, mods: '', map: 'x', bid: 0, sid: 0, run: { s: 'running', k: 'target', t: 1000, l: 0, v: '', m: 'osu', ms: 65000, pp: 120.5, n: 2, top: [], maps: [] } });
  await r.clock.tick(600);
  const board = r.page.document.querySelector('#theater .th-board');
  assert.ok(board, 'the board is there');
  assert.match(board.textContent, /Best/);
  assert.match(board.textContent, /#2/);
  await r.clock.tick(5000);
  assert.equal(r.requests.filter(([, p]) => p.startsWith('/api/runs/leaderboard')).length, 1);
  assert.equal(r.requests.find(([, p]) => p.startsWith('/api/runs/leaderboard'))[1], '/api/runs/leaderboard?limit=100&key=target%3A1000%3Aosu');
  r.bus.close();
});

test('a match side by side: a column a side, its bar of bests and numbers now, the first player heard', async () => {
  const match = { code: 'M2', kind: 'duel', mode: '1v1', scoring: 'score', mods: [], free_mods: true, map: { beatmap_id: 0 }, ends_at: null,
    players: [{ id: 7, username: 'A', team: 1, attempts: 1 }, { id: 8, username: 'B', team: 2, live_best: { score: 123456 }, attempts: 2 }] };
  const r = await rig({ answers: { '/api/watch/live': { matches: [match] } } });
  await r.clock.tick(100);
  const calls = [];
  r.w.CursorView.split = (canvas, cols, o) => calls.push({ cols: cols.map((c) => c.map((p) => p.id)), bar: o.bar, ear: o.ear });
  r.page.run('__spectate.watch("M2")');
  await r.clock.tick(10);
  await r.ready();
  r.say({ t: 'st', ch: 'duel:M2', id: 7, at: r.w.Date.now() - 1000, mt: 1000, sc: 5000 });
  const chip = r.page.document.querySelector('[data-follow="split"]');
  assert.equal(chip.title, 'Each player in a picture of their own (click one to hear their sound)');
  chip.click();
  await r.clock.tick(100);
  const last = JSON.parse(JSON.stringify(calls.at(-1)));
  assert.deepEqual(last.cols, [[7], [8]]);
  assert.equal(last.ear, 7, 'the first player is heard until a picture is clicked');
  assert.deepEqual(last.bar.rows.map((x) => [x.name, x.main, x.word]), [['B', '123,456', 'best · 2 tries'], ['A', '5,000', 'now · 1 try']]);
  assert.deepEqual(r.texts('sub').at(-1), { t: 'sub', ch: 'duel:M2' }, 'side by side takes everybody');
  r.bus.close();
});

test('a watched player\'s header: picture, how they are, flag and name, the map; its tooltips from the first draw, in the page\'s language', async () => {
  const HOSTILE = '<img src=x onerror=alert(1)>\'';
  const player = { id: 7, username: HOSTILE, playing: true, friend: true, country: 'PL', avatar_url: 'https://a.test/7', title: 'my "stream"', map: 'Listed [X]', rank: 12 };
  const cases = [
    ['', 'Back to the list (Esc)', 'Your ping, and how far behind live the picture runs (so it never stutters)', 'Waiting for their game… · Friend', 'osu! rank'],
    ['pl', 'Wróć do listy (Esc)', 'Twój ping i o ile obraz jest za transmisją na żywo (żeby nigdy się nie zacinał)', 'Czekam na ich grę… · Znajomy', 'Pozycja w osu!'],
  ];
  for (const [lang, back, net, how, rank] of cases) {
    const r = await rig({ lang, answers: { '/api/watch/players': { players: [player] } } });
    await r.clock.tick(100);
    const d = r.page.document;
    assert.equal(d.querySelector('[data-watch-code="F-7"] .lv-name span').title, rank, lang + ': the card\'s rank');
    r.page.run('__spectate.player(7)');
    await r.clock.tick(1);
    const head = d.querySelector('#theater .th-what');
    assert.equal(d.querySelector('#theater .th-back').title, back, lang);
    assert.equal(d.querySelector('#theater .th-net').title, net, lang + ': before the first 250 ms');
    assert.equal(head.querySelector('img.th-av').getAttribute('src'), 'https://a.test/7');
    assert.equal(head.querySelector('img.flag').title, 'PL');
    assert.equal(head.querySelector('b').textContent, HOSTILE, 'a name stays text');
    assert.equal(head.textContent, how + '  ' + HOSTILE + ' my "stream" · Listed [X]');
    await r.clock.tick(10);
    await r.ready();
    r.say({ t: 'meta', ch: 'user:7', id: 7, mods: 'HD', map: 'From meta', bid: 0, sid: 0, client: 'lazer' });
    await r.clock.tick(300);
    assert.match(head.textContent, / · From meta \+HD · osu!lazer$/, lang);
    assert.equal(d.querySelectorAll('#theater img[src="x"]').length, 0);
    r.bus.close();
  }
});

test('a watched player\'s sound keeps its pitch by the mods read acronym by acronym: "DC" inside HD·CL is no Daycore', async () => {
  const player = { id: 7, username: 'P', playing: true };
  for (const [mods, pitch] of [['HDCL', false], ['SDCN', false], ['HDNC', true], ['DCHD', true], ['HD', false]]) {
    const r = await rig({ answers: { '/api/watch/players': { players: [player] } } });
    const synced = [];
    const noop = () => {};
    r.w.SpectateAudio = { rateOf: () => 1, shared: { v: { on: true }, music: noop, step: noop, stop: noop, failing: noop, follow: noop, prefetch: noop,
      sync: (mt, rate, playing, p) => synced.push(p) } };
    await r.clock.tick(100);
    r.page.run('__spectate.player(7)');
    await r.clock.tick(10);
    await r.ready();
    r.say({ t: 'meta', ch: 'user:7', id: 7, mods, map: 'M', bid: 5, sid: 3, client: 'lazer' });
    await r.clock.tick(300);
    assert.ok(synced.length > 0, mods + ': the sound follows the picture');
    assert.equal(synced.at(-1), pitch, mods);
    r.bus.close();
  }
});

test('list reads never overlap: one is on its way at a time, and the newest search is the one whose answer shows', async () => {
  const held = [];
  const r = await rig({ answers: { '/api/watch/players': (path) => new Promise((resolve) => held.push({ path, resolve })) } });
  await r.clock.tick(100);
  assert.equal(held.length, 1, 'the first read is asking');
  await r.clock.tick(6000 * 3);
  const d = r.page.document;
  const search = d.querySelector('#wt-tools input[type=search]');
  search.value = 'Ad';
  search.dispatchEvent(new r.w.Event('input', { bubbles: true }));
  await r.clock.tick(300);
  assert.equal(held.length, 1, 'the timer\'s reads and the search wait for the read on its way');
  let most = 0, asked = 0;
  while (held.length) {
    most = Math.max(most, held.length);
    const h = held.shift();
    asked++;
    const everyone = h.path.includes('limit=48');
    h.resolve({ players: !everyone ? [] : h.path.includes('&q=Ad') ? [{ id: 9, username: 'Ada', playing: true }] : [{ id: 3, username: 'Old', playing: true }] });
    await r.clock.tick(1);
  }
  assert.equal(most, 1);
  assert.ok(asked <= 3 * 4, 'the waiting reads became one more read, not one each: ' + asked);
  assert.ok(d.querySelector('[data-watch-code="E-9"], [data-player="9"]'), 'the search\'s answer is shown');
  assert.equal(d.querySelector('[data-player="3"]'), null, 'the older read\'s answer is not');
  r.bus.close();
});

test('a hidden hub draws no frames, so a watched match keeps only each player\'s latest meta until it shows again', async () => {
  const match = { code: 'M1', kind: 'duel', mode: '1v1', scoring: 'score', mods: [], free_mods: true, map: { beatmap_id: 0 }, viewers: 2,
    players: [{ id: 7, username: 'A', team: 1 }, { id: 8, username: 'B', team: 2 }] };
  const r = await rig({ answers: { '/api/watch/live': { matches: [match] } } });
  let viewer = null;
  const queueMeta = r.w.CursorView.Viewer.prototype.queueMeta;
  r.w.CursorView.Viewer.prototype.queueMeta = function (...a) { viewer = this; return queueMeta.apply(this, a); };
  await r.clock.tick(100);
  r.page.run('__spectate.watch("M1")');
  await r.clock.tick(10);
  await r.ready();
  r.say({ t: 'meta', ch: 'duel:M1', id: 7, mods: '', map: 'x', bid: 0, sid: 0 });
  r.say({ t: 'meta', ch: 'duel:M1', id: 8, mods: '', map: 'x', bid: 0, sid: 0 });
  await r.clock.tick(300);
  let hidden = true;
  Object.defineProperty(r.w.document, 'hidden', { configurable: true, get: () => hidden });
  const parked = [];
  const frames = r.w.requestAnimationFrame;
  r.w.requestAnimationFrame = (f) => parked.push(f);
  await r.clock.tick(50);
  for (let i = 0; i < 600; i++) {
    r.say({ t: 'meta', ch: 'duel:M1', id: 7 + (i % 2), mods: i >= 598 ? 'HD' : 'DT', map: 'x', bid: 0, sid: 0 });
    await r.clock.tick(100);
  }
  assert.ok(viewer, 'the metas were queued for the picture');
  assert.ok(viewer.queue.length <= 2, 'queued while hidden: ' + viewer.queue.length);
  hidden = false;
  r.w.requestAnimationFrame = frames;
  for (const f of parked.splice(0)) f(r.w.Date.now());
  await r.clock.tick(5000);
  const rows = Array.from(r.page.document.querySelectorAll('.th-row'));
  assert.deepEqual(rows.map((x) => /\+HD/.test(x.textContent)), [true, true], 'each player\'s latest meta is the one shown');
  r.bus.close();
});

test('the stream page says what each setting does, since when it is live, and what the viewers get of the player', async () => {
  const T1 = Date.UTC(2026, 2, 1, 12, 0, 0);
  const hhmm = (ms) => { const d = new Date(ms); return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0'); };
  for (const [lang, want] of [
    ['', { help: 'Shown with your stream on the Watch page.', muted: 'Muted viewers still watch you, but cannot write. A mute holds for your next streams too.',
      since: 'since ', own: "osu!'s own look", none: 'The one picked under Watching', block: 'For your viewers', keys: 'Your keys (K1 K2)' }],
    ['pl', { help: 'Pokazywane z twoim streamem na stronie Oglądaj.', muted: 'Wyciszeni widzowie nadal cię oglądają, ale nie mogą pisać. Wyciszenie obowiązuje też na kolejnych streamach.',
      since: 'od ', own: 'Własny wygląd osu!', none: 'Ta wybrana w Oglądaniu', block: 'Dla twoich widzów', keys: 'Twoje klawisze (K1 K2)' }],
  ]) {
    let record = {};
    const r = await rig({ lang, answers: { '/api/me/presence': { spectate: true, status: 'online' }, '/api/me/stream': () => record } });
    const d = r.page.document;
    let skin = null;
    r.w.Skins = { osuSkin: () => skin };
    // Live for 75 minutes by the service's clock (no offset taken yet: this PC's).
    const live = r.w.Date.now() - 75 * 60000;
    record = { chat: true, slow: 0, mods: [{ id: 6, username: 'Mod', at: T1 }], live: { since: live, peak: 3, unique: 9, chats: 2 } };
    await r.clock.tick(5000);
    const text = (s) => d.querySelector(s).textContent.trim();
    assert.ok(text('.ys-nums').includes('1 h 15 min'), lang + ': ' + text('.ys-nums'));
    assert.ok(text('.ys-nums').includes(want.since + hhmm(live)), lang + ': ' + text('.ys-nums'));
    assert.equal(d.querySelector('.ys-title').parentNode.querySelector('.ys-help').textContent, want.help, lang);
    assert.equal(d.querySelector('.ys-mutes').previousElementSibling.textContent, want.muted, lang);
    assert.ok(text('.ys-mods').startsWith('Mod ' + want.since), lang + ': ' + text('.ys-mods'));
    assert.equal(text('.ys-for h3'), want.block, lang);
    assert.ok(Array.from(d.querySelectorAll('.ys-for h4'), (h) => h.textContent).includes(want.keys), lang);
    assert.equal(d.querySelectorAll('.ys-for .ys-hz button').length, 3);
    for (const [now, shown] of [[null, want.none], [{ kind: 'default', id: 'stable:default', name: '' }, want.own], [{ kind: 'stable', id: 'stable:Cool:1', name: 'Cool Skin', path: '/s' }, 'Cool Skin']]) {
      skin = now;
      await r.clock.tick(5000);
      assert.equal(text('.ys-skin'), shown, lang + ': ' + JSON.stringify(now));
    }
    r.bus.close();
  }
});

test('a match of two teams of two: the rules line sums each team\'s best scores', async () => {
  const p = (id, team, score) => ({ id, username: 'P' + id, team, live_best: score === null ? null : { score, pp: score / 1000 } });
  for (const [scoring, want] of [['score', 'Team 1 300,000 · Team 2 450,500'], ['pp', 'Team 1 300.0pp · Team 2 450.5pp']]) {
    const match = { code: 'M2', kind: 'duel', mode: '2v2', scoring, mods: [], free_mods: true, map: { beatmap_id: 0 }, viewers: 1,
      players: [p(1, 1, 100000), p(2, 1, 200000), p(3, 2, 450500), p(4, 2, null)] };
    const r = await rig({ answers: { '/api/watch/live': { matches: [match] } } });
    await r.clock.tick(100);
    r.page.run('__spectate.watch("M2")');
    await r.clock.tick(10);
    await r.ready();
    await r.clock.tick(300);
    assert.match(r.page.document.querySelector('.th-rules').textContent, new RegExp('^free mods · ' + want.replace(/[.]/g, '\\.') + ' · ping '), scoring);
    r.bus.close();
  }
});

test('the stream page\'s writes reach the service with their bodies as JSON text', async () => {
  const req = { id: 11, by: { id: 9, username: 'V' }, beatmap_id: 70, beatmapset_id: 7, title: 'T', artist: 'A', version: 'Hard', stars: 5 };
  const r = await rig({ answers: { '/api/me/presence': { spectate: true, status: 'online' }, '/api/me/stream': { chat: true, requests: true, slow: 0 },
    '/api/streams/5/requests': { open: true, queue: [req, { ...req, id: 12 }] }, '/api/me/stream/mutes': { chat: true }, '/api/me/stream/mods': { chat: true },
    '/api/streams/requests/11': { open: true, queue: [] }, '/api/streams/requests/12': { open: true, queue: [req] } } });
  r.page.run('U.playMap = () => Promise.resolve()');
  await r.clock.tick(100);
  const d = r.page.document;
  const writes = () => r.requests.filter(([m]) => m !== 'GET');
  const set = (sel, value, ev = 'change') => { const el = d.querySelector(sel); el.value = value; el.dispatchEvent(new r.w.Event(ev, { bubbles: true })); };
  const submit = (sel) => d.querySelector(sel).dispatchEvent(new r.w.Event('submit', { cancelable: true }));
  for (const [act, want] of [
    [() => set('.ys-title', 'Farming'), ['PATCH', '/api/me/stream', { title: 'Farming' }]],
    [() => { const c = d.querySelector('.ys-chat'); c.checked = false; c.dispatchEvent(new r.w.Event('change')); }, ['PATCH', '/api/me/stream', { chat: false }]],
    [() => { set('.ys-words', 'spoiler, x'); d.querySelector('.ys-wsave').click(); }, ['PATCH', '/api/me/stream', { words: 'spoiler, x' }]],
    [() => { set('.ys-mwho', 'Bad'); set('.ys-mlen', '60'); submit('.ys-mute'); }, ['POST', '/api/me/stream/mutes', { name: 'Bad', minutes: 60 }]],
    [() => { set('.ys-who', 'Helper', 'input'); submit('.ys-add'); }, ['POST', '/api/me/stream/mods', { name: 'Helper' }]],
    [() => d.querySelector('[data-rq-skip="12"]').click(), ['POST', '/api/streams/requests/12', { status: 'skipped' }]],
    [() => d.querySelector('[data-rq-play="11"]').click(), ['POST', '/api/streams/requests/11', { status: 'played' }]],
  ]) {
    const before = writes().length;
    act();
    await r.clock.tick(20);
    assert.deepEqual(writes().slice(before), [want]);
  }
  assert.deepEqual(r.said.filter(([, bad]) => bad), []);
  r.bus.close();
});
