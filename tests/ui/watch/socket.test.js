// The hub's spectating socket without a page: sign-in first, what hello announces, the clock from
// pongs, reconnect waits, and closing when nothing is wanted. A fake socket and clock drive it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const UI = path.join(__dirname, '..', '..', '..', 'ui');
global.CursorCodec = require(path.join(UI, 'cursor-codec.js'));
const { WatchSocket, chFor, logLine } = require(path.join(UI, 'spectate.js'));

function rig({ tok = 'tk' } = {}) {
  let now = 1000;
  const timers = [];
  const sockets = [];
  const logs = [];
  const got = [];
  class FakeWS {
    constructor(url) { this.url = url; this.sent = []; this.readyState = 0; this.bufferedAmount = 0; sockets.push(this); }
    send(x) { this.sent.push(typeof x === 'string' ? JSON.parse(x) : x); }
    close() { this.readyState = 3; }
    open() { this.readyState = 1; this.onopen(); }
    say(m) { this.onmessage({ data: typeof m === 'string' ? m : JSON.stringify(m) }); }
    drop(code = 1006) { this.readyState = 3; this.onclose({ code, reason: '' }); }
  }
  const metas = [];
  const s = new WatchSocket({
    WebSocket: FakeWS, url: () => 'ws://svc/ws/watch', token: () => tok, now: () => now, log: (l) => logs.push(l),
    setTimeout: (f, ms) => { const t = { at: now + ms, f }; timers.push(t); return t; },
    clearTimeout: (t) => { const i = timers.indexOf(t); if (i >= 0) timers.splice(i, 1); },
    setInterval: (f, ms) => { const t = { at: now + ms, f, every: ms }; timers.push(t); return t; },
    onMeta: (forced) => metas.push(forced), onMessage: (m) => got.push(m), onPacket: (from, p, n) => got.push({ from, n }),
  });
  const advance = (ms) => {
    const end = now + ms;
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      const t = timers[0];
      if (!t || t.at > end) break;
      now = t.at;
      if (t.every) t.at += t.every; else timers.shift();
      t.f();
    }
    now = end;
  };
  return { s, sockets, logs, got, metas, advance, get now() { return now; }, set now(v) { now = v; } };
}

test('channels: F- and digits is a player, anything else a match', () => {
  assert.deepEqual(['F-123', 'F-12a', 'ABC12', 'F-'].map(chFor), ['user:123', 'duel:F-12a', 'duel:ABC12', 'duel:F-']);
});

test('nothing opens without a token or without anything wanted', () => {
  const a = rig({ tok: '' });
  a.s.wantPub = 'duel:X';
  a.s.connect();
  const b = rig();
  b.s.connect();
  assert.deepEqual([a.sockets.length, b.sockets.length], [0, 0]);
});

test('auth goes first; hello announces pub, a forced meta, sub, then four pings', () => {
  const r = rig();
  r.s.wantPub = 'duel:AB';
  r.s.wantSubs.set('user:5', 5);
  r.s.connect();
  const ws = r.sockets[0];
  assert.equal(ws.binaryType, 'arraybuffer');
  ws.open();
  assert.deepEqual(ws.sent, [{ t: 'auth', token: 'tk' }]);
  ws.say({ t: 'hello' });
  assert.deepEqual([r.s.batchMs, r.s.maxHz], [250, 120]);
  assert.deepEqual(ws.sent.slice(1), [{ t: 'pub', ch: 'duel:AB' }, { t: 'sub', ch: 'user:5', src: 5 }]);
  assert.deepEqual(r.metas, [true]);
  r.advance(800);
  const pings = ws.sent.filter((m) => m.t === 'ping').map((m) => m.c - 1000);
  assert.deepEqual(pings, [0, 250, 500, 750]);
  r.advance(3000);
  assert.equal(ws.sent.filter((m) => m.t === 'ping').length, 5, 'then every 3 s');
  ws.say({ t: 'hello', batch_ms: 0, max_hz: 240 });
  assert.deepEqual([r.s.batchMs, r.s.maxHz], [250, 240]);
});

test('the clock takes the best of 8 round trips and moves only by more than 5 ms', () => {
  const r = rig();
  const pong = (rt, off) => { const c = r.now; r.now += rt; r.s.pong({ c, s: r.now + off - rt / 2 }, r.now); };
  // [round trip, offset] -> the offset in force after it
  const cases = [[40, 100, 100], [30, 120, 120], [60, 90, 120], [31, 124, 120], [29, 126, 126], [5001, 0, 126], [-1, 0, 126]];
  for (const [rt, off, want] of cases) {
    if (rt < 0) { r.s.pong({ c: r.now + 1, s: 0 }, r.now); } else pong(rt, off);
    assert.ok(Math.abs(r.s.off - want) < 1e-9, `after ${rt} ms: ${r.s.off}`);
  }
  assert.equal(r.s.hist.length, 3, 'history grows only when the offset moves');
  assert.equal(r.s.ping, 29);
  pong(5000, 300);
  assert.ok(Math.abs(r.s.off - 126) < 1e-9, 'exactly 5000 ms is taken, though not the best');
  assert.equal(r.s.ping, 5000);
  const t = r.s.hist[1].at;
  assert.equal(r.s.offAt(t - 1), r.s.hist[0].off);
  assert.equal(r.s.offAt(t), r.s.hist[1].off);
  assert.equal(r.s.offAt(0), r.s.off, 'before any history: the offset now');
});

test('failed connections wait 1, 2, 4, 8, 15, 15 s; a hello sets the wait back to 1 s', () => {
  const r = rig();
  r.s.wantSubs.set('duel:X', 0);
  r.s.connect();
  const waits = [];
  for (let i = 0; i < 6; i++) {
    const n = r.sockets.length;
    r.sockets[n - 1].drop();
    const from = r.now;
    while (r.sockets.length === n) r.advance(100);
    waits.push(r.now - from);
  }
  assert.deepEqual(waits, [1000, 2000, 4000, 8000, 15000, 15000]);
  const ws = r.sockets.at(-1);
  ws.open(); ws.say({ t: 'hello' });
  ws.drop();
  const from = r.now, n = r.sockets.length;
  while (r.sockets.length === n) r.advance(100);
  assert.equal(r.now - from, 1000);
  assert.ok(r.logs.includes('socket closed (1006 )'));
});

test('closing because nothing is wanted does not reconnect; while wanted close does nothing', () => {
  const r = rig();
  r.s.wantPub = 'user:5';
  r.s.connect();
  r.sockets[0].open(); r.sockets[0].say({ t: 'hello' });
  r.s.close();
  assert.equal(r.sockets[0].readyState, 1, 'still wanted');
  r.s.wantPub = '';
  r.s.close();
  assert.equal(r.sockets[0].readyState, 3);
  r.advance(60000);
  assert.equal(r.sockets.length, 1);
  assert.equal(r.s.wsSend({ t: 'chat' }), false, 'nothing goes while not ready');
});

test('messages: watcher packets unwrapped, garbage dropped, chat never logged, chatlog by its count', () => {
  const r = rig();
  r.s.wantSubs.set('duel:X', 0);
  r.s.connect();
  const ws = r.sockets[0];
  ws.open(); ws.say({ t: 'hello' });
  const [p] = global.CursorCodec.encode([{ t: 1, x: 1, y: 1, k: 0 }]);
  const w = new Uint8Array(5 + p.length); w.set([1, 7, 0, 0, 0]); w.set(p, 5);
  ws.onmessage({ data: w.buffer });
  ws.onmessage({ data: new Uint8Array([2, 1, 2, 3, 4, 5]).buffer });
  ws.say('{not json');
  ws.say({ t: 'chat', ch: 'duel:X', text: 'secret words' });
  ws.say({ t: 'chatlog', ch: 'duel:X', msgs: [{ text: 'older secret' }, { text: 'b' }] });
  ws.say({ t: 'cfg', batch_ms: 500 });
  assert.deepEqual(r.got[0], { from: 7, n: p.length + 5 });
  assert.deepEqual(r.got.slice(1).map((m) => m.t), ['chat', 'chatlog']);
  assert.equal(r.s.batchMs, 500);
  const text = r.logs.join('\n');
  assert.ok(!text.includes('secret'), text);
  assert.ok(r.logs.includes('server: {"t":"chatlog","ch":"duel:X","lines":2}'));
  assert.equal(logLine('x'.repeat(300), { t: 'err' }).length, 'server: '.length + 160);
});

test('a clip marks the 20 s before the position and the 10 s after; edges keep a second apart', () => {
  const { clipAround, clipEdge } = require(path.join(UI, 'spectate.js'));
  assert.deepEqual(clipAround(5000, 60000), { a: 0, b: 15000 });
  assert.deepEqual(clipAround(24000, 25000), { a: 0, b: 25000 });
  assert.deepEqual(clipAround(100000, 180000), { a: 80000, b: 110000 });
  assert.deepEqual(clipAround(-50, 500), { a: 0, b: 500 }, 'a replay under a second: all of it');
  assert.deepEqual(clipEdge({ a: 0, b: 15000 }, 'a', 20000, 60000), { a: 14000, b: 15000 });
  assert.deepEqual(clipEdge({ a: 5000, b: 15000 }, 'b', 0, 60000), { a: 5000, b: 6000 });
  assert.deepEqual(clipEdge({ a: 5000, b: 15000 }, 'b', 1e9, 60000), { a: 5000, b: 60000 });
});

test('a mute\'s time left and how long the stream has been on', () => {
  const { leftText, liveFor } = require(path.join(UI, 'spectate.js'));
  const now = 1e12;
  assert.deepEqual([0, now + 90 * 60000, now + 30000, now + 59 * 60000, now + 3 * 86400000].map((u) => leftText(u, now)),
    ['until you take it back', '2 h left', '1 min left', '59 min left', '3 d left']);
  assert.deepEqual([now - 20000, now - 133 * 60000].map((s) => liveFor(s, now)), ['1 min', '2 h 13 min']);
});
