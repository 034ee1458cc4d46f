// The live link: the frames it builds, their pacing and deltas, the connection's life, and the
// party broadcast that follows it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openLink, tosuFrame, flush } from './live-page.mjs';
import { openWindow } from '../../fakes/pages.mjs';

const fulls = (h) => h.sentOf('f');

test('the frame it builds, screen by screen', async () => {
  const play = { state: 2, mods: 'HDDT', score: 123456, combo: 50, acc: 98.7654, pct: 0.12345, miss: 2, pp: 123.6 };
  const cases = [
    ['song select', [{}], { t: 'f', st: 'menu', b: 75, set: 9, ti: 'Tide', ar: 'Ana', v: 'Hard', sr: 4.26, md: '' }],
    ['a real play', [play], { st: 'playing', b: 75, set: 9, ti: 'Tide', ar: 'Ana', v: 'Hard', sr: 4.26, md: 'HD,DT',
      cb: 50, ac: 98.77, pr: 0.123, ms: 2, pp: 124 }],
    ['Relax counts', [{ ...play, mods: 'RX' }], { st: 'playing', md: 'RX' }],
    ['Autoplay does not', [{ ...play, mods: 'HDAT' }], { st: 'menu', md: 'HD,AT' }],
    ['nor someone else shown', [{ ...play, name: 'Other' }], { st: 'menu' }],
    ['the results of the map just played', [play, { state: 7, results: { score: 900000, accuracy: 97.5 } }],
      { st: 'finished', ac: 97.5, pr: 1 }],
    ['the results of another map', [play, { state: 7, id: 76, results: { score: 900000, accuracy: 97.5 } }], { st: 'menu' }],
    ['a results screen after song select', [play, {}, { state: 7 }], { st: 'menu' }],
  ];
  for (const [name, frames, want] of cases) {
    const h = await openLink();
    await h.live();
    for (const f of frames) { h.frame(tosuFrame(f)); await h.clock.tick(300); }
    const got = fulls(h).at(-1);
    if (want.t) assert.deepEqual(got, want, name);
    else for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, name + ': ' + k);
    if (got.st !== 'menu') assert.ok(Number.isInteger(got.sc), name + ': a whole score');
    if (got.st === 'menu') assert.equal('sc' in got || 'pr' in got, false, name + ': no live numbers off a play');
    h.close();
  }
});

test('with deltas allowed: full after hello, then only what changed; leaving a play says nothing of its numbers', async () => {
  const h = await openLink();
  h.frame(tosuFrame({ state: 2, score: 1000, combo: 1, acc: 100, pct: 0.1 }));
  await h.live({ delta: true });
  assert.equal(h.last().sent.at(-1).t, 'f');
  h.frame(tosuFrame({ state: 2, score: 1000, combo: 2, acc: 100, pct: 0.1 }));
  await h.clock.tick(60);
  assert.deepEqual(h.last().sent.at(-1), { t: 'g', cb: 2 });
  h.frame(tosuFrame({ state: 5 }));
  await h.clock.tick(300);
  assert.deepEqual(h.last().sent.at(-1), { t: 'g', st: 'menu' });
  h.last().receive({ t: 'resync' });
  assert.deepEqual(h.last().sent.at(-1), { t: 'f', st: 'menu', b: 75, set: 9, ti: 'Tide', ar: 'Ana', v: 'Hard', sr: 4.26, md: '' });
  h.close();
});

test('pacing: the playing interval from the service, 250 ms in menus, a 5 s keepalive, full every 60 s', async () => {
  const gaps = async (hello, state, ms) => {
    const h = await openLink();
    h.frame(tosuFrame({ state }));
    await h.live({ delta: true, ...hello });
    const s = h.last();
    const from = s.sent.length;
    for (let t = 0, i = 0; t < ms; t += 10, i++) {
      h.frame(tosuFrame({ state, combo: i, version: 'v' + i }));
      await h.clock.tick(10);
    }
    const times = s.times.slice(from - 1);
    h.close();
    return times.slice(1).map((t, i) => t - times[i]);
  };
  const min = (list) => Math.min(...list);
  assert.equal(min(await gaps({ rate: 10 }, 2, 1000)), 50, 'rate 10 is held at 50 ms');
  assert.equal(min(await gaps({ rate: 99999 }, 2, 6000)), 2000, 'rate 99999 is held at 2000 ms');
  assert.equal(min(await gaps({ rate: 'soon' }, 2, 1000)), 50, 'a rate that is no number gives 50 ms');
  assert.equal(min(await gaps({ rate: 300 }, 2, 2000)), 300);
  assert.equal(min(await gaps({ rate: 300 }, 5, 2000)), 250, 'menus go at most four times a second');

  const h = await openLink();
  h.frame(tosuFrame({}));
  await h.live({ delta: true });
  for (let i = 0; i < 14; i++) { await h.clock.tick(5000); h.frame(tosuFrame({})); }
  const s = h.last();
  assert.deepEqual(s.sent.slice(2, 5), [{ t: 'g' }, { t: 'g' }, { t: 'g' }], 'nothing new: an empty delta every 5 s');
  assert.equal(s.times[3] - s.times[2], 5000);
  const full = s.sent.findIndex((m, i) => i > 1 && m.t === 'f');
  assert.equal(s.times[full] - s.times[1], 60000, 'the keepalive due at 60 s goes full');
  h.close();
});

test('without delta in hello every frame goes full; tosu silent for 15 s stops even the keepalive', async () => {
  const h = await openLink();
  h.frame(tosuFrame({ state: 2 }));
  await h.live({ delta: false });
  for (let i = 1; i <= 5; i++) { h.frame(tosuFrame({ state: 2, combo: i })); await h.clock.tick(60); }
  assert.deepEqual(h.last().sent.map((m) => m.t), ['auth', 'f', 'f', 'f', 'f', 'f', 'f']);
  const before = h.last().sent.length;
  await h.clock.tick(16000);
  const quietFrom = h.last().times.findIndex((t) => t > h.clock.now - 16000 + 15000);
  assert.equal(quietFrom, -1, 'nothing after 15 s without tosu');
  assert.ok(h.last().sent.length - before <= 3, 'only the keepalives before the 15 s');
  h.frame(tosuFrame({ state: 5 }));
  assert.equal(h.last().sent.at(-1).st, 'menu', 'the first frame afterwards goes at once');
  h.close();
});

test('reconnects after 1, 2, 4, 8, 16, then 30 s, each with up to 500 ms more; hello starts again at 1 s', async () => {
  const h = await openLink();
  assert.equal(h.sockets.length, 1);
  assert.equal(h.sockets[0].url, 'ws://svc.test/ws');
  const waits = [];
  for (let i = 0; i < 7; i++) {
    const born = h.last().born;
    h.last().closed(1006);
    const count = h.sockets.length;
    while (h.sockets.length === count) await h.clock.tick(10);
    waits.push(h.last().born - born);
  }
  const bases = [1000, 2000, 4000, 8000, 16000, 30000, 30000];
  waits.forEach((w, i) => assert.ok(w >= bases[i] && w < bases[i] + 510, `wait ${i}: ${w}`));
  assert.ok(new Set(waits.map((w, i) => w - bases[i])).size > 1, 'the jitter varies');
  await h.live();
  const born = h.last().born;
  h.last().closed(1006);
  const count = h.sockets.length;
  while (h.sockets.length === count) await h.clock.tick(10);
  assert.ok(h.last().born - born < 1510, 'after hello the next wait is about a second');
  h.close();
});

test('close 4001 stops the link until the token changes; signing out while live ends signed-out', async () => {
  const h = await openLink();
  h.last().open();
  assert.deepEqual(h.last().sent[0], { t: 'auth', token: 'tk' });
  h.last().closed(4001);
  await h.clock.tick(120000);
  assert.equal(h.sockets.length, 1, 'no reconnecting');
  assert.equal(h.page.json('__lastParty.status'), 'signed-out');
  h.page.run('Auth.token = "tk2"');
  await flush();
  assert.equal(h.sockets.length, 2, 'a new sign-in connects at once');
  await h.live();
  assert.equal(h.page.run('__liveUp'), true);
  h.page.run('Auth.token = null');
  await h.clock.tick(3000);
  assert.equal(h.page.run('__liveUp'), false);
  assert.equal(h.sockets.length, 2, 'signed out: no socket');
  assert.equal(h.page.json('__lastParty.status'), 'signed-out');
  h.close();
});

test('snap and d keep the table: null deletes, unknown ids are skipped, the party still goes', async () => {
  const h = await openLink();
  await h.live();
  h.last().receive({ t: 'snap', players: [{ id: 5, name: 'Ada', st: 'playing', sc: 10 }, { id: 6, name: 'Bo', st: 'menu' }] });
  await h.clock.tick(100);
  h.last().receive({ t: 'd', p: { 5: { sc: null, cb: 3 }, 99: { sc: 1 } } });
  await h.clock.tick(100);
  const party = h.bus.sent('party').at(-1).payload;
  assert.deepEqual(party.players.map(({ at, ...p }) => p), [{ id: 5, name: 'Ada', st: 'playing', cb: 3 }, { id: 6, name: 'Bo', st: 'menu' }]);
  assert.equal(party.status, 'live');
  assert.equal(party.me, 1);
  assert.equal(typeof party.players[0].at, 'number');
  h.last().receive('not json');
  h.last().receive({ t: 'whatever' });
  h.close();
});

test('ten d within 20 ms make two broadcasts; with the overlay set only the party window hears, while shown', async () => {
  const h = await openLink();
  await h.live();
  h.last().receive({ t: 'snap', players: [{ id: 5, sc: 0 }] });
  await h.clock.tick(1000);
  const from = h.bus.sent('party').length;
  for (let i = 1; i <= 10; i++) { h.last().receive({ t: 'd', p: { 5: { sc: i } } }); await h.clock.tick(2); }
  await h.clock.tick(100);
  const casts = h.bus.sent('party').slice(from);
  assert.equal(casts.length, 2);
  assert.equal(casts[0].payload.players[0].sc, 1);
  assert.equal(casts[1].payload.players[0].sc, 10, 'the second carries the newest state');

  const party = openWindow({ bus: h.bus, label: 'party', scripts: [] });
  h.page.run('window.__ovVis = new Set(["live"])');
  const n = h.bus.sent('party').length;
  h.last().receive({ t: 'd', p: { 5: { sc: 11 } } });
  await h.clock.tick(100);
  assert.equal(h.bus.sent('party').length, n, 'party hidden: nothing goes');
  assert.equal(h.page.json('__lastParty.players[0].sc'), 11, '__lastParty still follows');
  h.page.run('window.__ovVis = new Set(["party"])');
  h.bus.broadcast('party-request', {});
  await h.clock.tick(100);
  assert.deepEqual(h.bus.sent('party').slice(n).map((e) => e.to), ['party']);
  party.close();
  h.close();
});

test('while the player is in a map the party goes every 250 ms with their own frame', async () => {
  const h = await openLink();
  await h.live();
  h.frame(tosuFrame({ state: 2 }));
  await h.clock.tick(100);
  const from = h.bus.sent('party').length;
  await h.clock.tick(1000);
  const casts = h.bus.sent('party').slice(from);
  assert.equal(casts.length, 4);
  assert.equal(casts[0].payload.mine.st, 'playing');
  h.frame(tosuFrame({ state: 5 }));
  await h.clock.tick(100);
  const still = h.bus.sent('party').length;
  await h.clock.tick(1000);
  assert.equal(h.bus.sent('party').length, still, 'in menus only changes broadcast');
  h.close();
});

test('without a token the link says signed-out and opens nothing', async () => {
  const h = await openLink({ token: null });
  await h.clock.tick(5000);
  assert.equal(h.sockets.length, 0);
  assert.equal(h.bus.sent('party')[0].payload.status, 'signed-out');
  h.close();
});

test('the tosu-frame event reaches the link as well', async () => {
  const h = await openLink();
  await h.live();
  h.bus.broadcast('tosu-frame', tosuFrame({ state: 5, id: 321 }));
  await flush();
  assert.equal(h.last().sent.at(-1).b, 321);
  h.close();
});
