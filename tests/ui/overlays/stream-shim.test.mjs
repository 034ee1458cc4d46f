// The browser-source shim in jsdom: a fake /stream.json, fake timers, no program around it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, FakeClock, SharedStorage, flush } from '../../fakes/pages.mjs';

function shim({ url = '/index.html?w=live&k=KEY', snapshot = {}, app = false } = {}) {
  const clock = new FakeClock();
  const fetches = [];
  const state = { snapshot, status: 200 };
  const sockets = [];
  const page = openWindow({
    path: url, clock, storage: new SharedStorage(), scripts: ['stream-shim.js'],
    before(win) {
      if (app) win.__APP__ = { core: {}, event: {} };
      win.fetch = async (u, init = {}) => {
        fetches.push({ url: String(u), init });
        if (String(u) === '/stream.json') {
          const body = JSON.stringify(state.snapshot);
          return { status: state.status, text: async () => body, json: async () => JSON.parse(body) };
        }
        return { status: 200, json: async () => ({ status: 200, body: '{}' }) };
      };
      win.WebSocket = class { constructor(u) { this.url = u; sockets.push(this); } };
    },
  });
  const raised = [];
  if (!app) {
    for (const name of ['run-state', 'party', 'room-feed', 'notice-push', 'tosu-status']) {
      page.window.__APP__.event.listen(name, (e) => raised.push([name, JSON.parse(JSON.stringify(e.payload))]));
    }
  }
  return { page, clock, fetches, state, sockets, raised };
}

const snap = (S, flags = {}) => ({ active: true, running: true, native: [], editing: false, game: { w: 1, h: 1, sf: 1 }, state: S, ...flags });

test('inside the program the shim changes nothing', async () => {
  const s = shim({ app: true });
  await s.clock.tick(1000);
  assert.equal(s.fetches.length, 0);
  assert.equal(s.sockets.length, 0);
  assert.equal(s.page.document.documentElement.className, '');
  assert.equal(s.page.window.localStorage.getItem('token'), null);
});

test('a changed run, party or feed is raised once; a card once per id:rev with its ttl', async () => {
  const now = 1_700_000_000_000;
  const S = { run: { pp: 1 }, party: null, notices: [{ id: 'a', rev: 1, until: now + 500, title: 't' }],
    opts: { live: { alpha: 50 } }, scales: { live: 1.25 }, active_room: 'R' };
  const s = shim({ snapshot: snap(S) });
  await s.clock.tick(700);
  assert.deepEqual(s.raised.filter(([n]) => n === 'run-state'), [['run-state', { pp: 1 }]]);
  assert.equal(s.raised.filter(([n]) => n === 'party').length, 0, 'null is not raised');
  const cards = s.raised.filter(([n]) => n === 'notice-push');
  assert.equal(cards.length, 1);
  assert.equal(cards[0][1].ttl, 1500);
  assert.deepEqual(cards[0][1].actions, []);
  assert.equal(cards[0][1].title, 't');
  assert.equal(s.page.window.localStorage.getItem('opts_live'), '{"alpha":50}');
  assert.equal(s.page.window.localStorage.getItem('scale_live'), '1.25');
  assert.equal(s.page.window.localStorage.getItem('active_room'), 'R');
  assert.equal(s.page.window.localStorage.getItem('token'), 'stream');
  s.state.snapshot = snap({ ...S, run: { pp: 2 }, notices: [{ id: 'a', rev: 2, until: now + 9000 }] });
  await s.clock.tick(300);
  assert.equal(s.raised.filter(([n]) => n === 'run-state').length, 2);
  assert.equal(s.raised.filter(([n]) => n === 'notice-push').length, 2);
  const headers = s.fetches.find((f) => f.url === '/stream.json').init.headers;
  assert.equal(headers['X-Stream-Key'], 'KEY');
});

test('stream-away: neither active nor editing, or in the game while the program draws it', async () => {
  const s = shim({ url: '/index.html?w=live&k=K&ig=1', snapshot: snap({}, { active: false }) });
  const away = () => s.page.document.body.classList.contains('stream-away');
  await s.clock.tick(10);
  assert.equal(away(), true);
  s.state.snapshot = snap({}, { active: false, editing: true });
  await s.clock.tick(300);
  assert.equal(away(), false);
  s.state.snapshot = snap({}, { native: ['live'] });
  await s.clock.tick(300);
  assert.equal(away(), true);
  s.state.status = 404;  // the program stops answering: the last state stays
  s.state.snapshot = snap({});
  await s.clock.tick(300);
  assert.equal(away(), true);
});

test('the run timer polls every 70 ms; no w is the board; a bad s stores no scale', async () => {
  const run = shim({ url: '/run.html?w=run&k=K&s=0' });
  await run.clock.tick(700);
  assert.ok(run.fetches.length >= 10, String(run.fetches.length));
  assert.equal(run.page.window.localStorage.getItem('scale_run'), null);
  const board = shim({ url: '/board.html?s=abc' });
  assert.equal(board.page.window.__APP__.window.getCurrentWindow().label, 'board');
  assert.equal(board.page.window.localStorage.length, 1);  // the token marker only
  await assert.rejects(board.page.window.__APP__.core.invoke('local_map', {}), /not available in the stream view/);
  assert.equal(await board.page.window.__APP__.core.invoke('pop_state', {}), undefined);
  await flush();
});
