// The account pane with the language and theme kept on the account, and the tosu fan-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, runDouble, WITHOUT_RUN, flush } from './hub-page.mjs';
import { playingFrame } from '../../fixtures/tosu/frames.mjs';

async function accountHub(me, storage = {}) {
  const api = serviceTable({ 'GET /api/me': me, 'PATCH /api/me/settings': { ok: true }, 'POST /api/logout': { ok: true },
    'DELETE /api/me/consent': { ok: true } });
  const h = await openHub({ storage, commands: { backend_request: api } });
  await flush();
  h.api = api;
  return h;
}
const patches = (h) => h.api.requests.filter((r) => r.method === 'PATCH' && r.path === '/api/me/settings').map((r) => r.body);

test('the pane: signed out, signed in, an expired session and an unreachable service', async () => {
  const cases = [
    [{}, { user: { id: 1 } }, 'Not signed in.Sign in with osu!Opens your browser; the app never sees your password.'],
    [{ token: 'tk' }, { user: { id: 1, username: 'Lumen', consent: true, lang: 'en' } }, 'Signed in as LumenSign outScore and replay agreement: accepted Withdraw'],
    [{ token: 'tk' }, { ok: true }, 'Session expired.'],
    [{ token: 'tk' }, { status: 500, body: {} }, 'Signed out.'],
  ];
  for (const [storage, me, text] of cases) {
    const h = await accountHub(me, storage);
    assert.equal(h.$('#acct').textContent, text, JSON.stringify(me));
    h.close();
  }
});

test('the account\'s language is taken silently; an account without one gets the page\'s', async () => {
  const h = await accountHub({ user: { id: 1, username: 'L', consent: true, lang: 'pl' } }, { token: 'tk' });
  assert.equal(h.win.I18N.lang, 'pl');
  assert.deepEqual(patches(h), [], 'nothing sent back');
  assert.equal(h.$('.lang-opt.on').getAttribute('data-lang'), 'pl');
  h.$('.lang-opt[data-lang="en"]').click();
  await flush();
  assert.deepEqual(patches(h), [{ lang: 'en' }]);
  h.close();
  const none = await accountHub({ user: { id: 1, username: 'L', consent: true } }, { token: 'tk', lang: 'pl' });
  assert.deepEqual(patches(none), [{ lang: 'pl' }]);
  none.close();
});

test('language and theme changes reach the account only while signed in', async () => {
  const h = await accountHub({ user: { id: 1 } });
  h.$('.lang-opt[data-lang="pl"]').click();
  h.win.dispatchEvent(new h.win.CustomEvent('themechange', { detail: { theme: 'ocean', silent: false } }));
  await flush();
  assert.deepEqual(patches(h), []);
  h.storage.data.set('token', 'tk');
  h.win.dispatchEvent(new h.win.CustomEvent('themechange', { detail: { theme: 'ocean', silent: false } }));
  h.win.dispatchEvent(new h.win.CustomEvent('effectchange', { detail: { effect: 'snow', silent: true } }));
  h.win.dispatchEvent(new h.win.CustomEvent('effectchange', { detail: { effect: 'rain', silent: false } }));
  await flush();
  assert.deepEqual(patches(h), [{ theme: 'ocean' }, { effect: 'rain' }]);
  h.close();
});

test('Sign out logs out, forgets the token and redraws; Withdraw takes the agreement back', async () => {
  const h = await accountHub({ user: { id: 1, username: 'L', consent: true, lang: 'en' } }, { token: 'tk' });
  h.$('.tab[data-tab="account"]').click();
  await flush();
  Array.from(h.doc.querySelectorAll('#acct button')).find((b) => b.textContent === 'Withdraw').click();
  await flush();
  assert.equal(h.api.requests.filter((r) => r.method === 'DELETE' && r.path === '/api/me/consent').length, 1);
  Array.from(h.doc.querySelectorAll('#acct button')).find((b) => b.textContent === 'Sign out').click();
  await flush();
  assert.equal(h.api.requests.filter((r) => r.path === '/api/logout').length, 1);
  assert.equal(h.storage.data.has('token'), false);
  assert.match(h.$('#acct').textContent, /^Not signed in\./);
  h.close();
});

test('every changed tosu frame sets the page hooks and reaches each module in order', async () => {
  const order = [];
  const run = runDouble();
  // Drive the real broker: a fake WebSocket that the test feeds.
  const sockets = [];
  const k = await openHub({
    scripts: WITHOUT_RUN,
    before(win) {
      win.Run = { ...run, onTosu: () => order.push('Run.onTosu') };
      win.WebSocket = class { constructor(url) { this.url = url; sockets.push(this); } close() {} send() {} };
    },
  });
  // The modules' hooks, set after load the way their scripts would.
  for (const [name, method] of [['__plays', 'frame'], ['__roomLive', 'onFrame'], ['__results', 'onFrame'], ['__duel', 'onFrame'],
    ['__deck', 'onFrame'], ['__spectate', 'frame'], ['__lobby', 'onFrame'], ['__presence', 'onFrame']]) {
    k.win[name] = { [method]: () => order.push(name + '.' + method) };
  }
  k.win.__duel = { onFrame: () => { order.push('__duel.onFrame'); throw new Error('broken module'); } };
  const main = sockets.find((s) => /\/ws$/.test(s.url));
  const tosuRow = () => Array.from(k.doc.querySelectorAll('#setup-card .su-title'), (e) => e.textContent).find((t) => /tosu/.test(t));
  assert.equal(tosuRow(), 'tosu is not running');
  main.onopen();
  assert.equal(k.win.__tosuUp, true);
  assert.equal(k.$('#tosu-pill').className, 'pill on');
  // The checklist follows at once, not on its next beat.
  assert.equal(tosuRow(), 'tosu is connected');
  main.onmessage({ data: JSON.stringify(playingFrame(12, { menu: { bm: { id: 42, set: 7 } } })) });
  assert.equal(k.win.__osuState, 2);
  assert.equal(k.win.__curMap.id, 42);
  assert.deepEqual(order, ['__plays.frame', 'Run.onTosu', '__roomLive.onFrame', '__results.onFrame', '__duel.onFrame', '__deck.onFrame',
    '__spectate.frame', '__lobby.onFrame', '__presence.onFrame']);
  main.onclose();
  assert.equal(k.win.__tosuUp, false);
  assert.equal(tosuRow(), 'tosu is not running');
  // The launcher has no tosu answer in this test, so tosu counts as found and stopped.
  assert.equal(k.$('#tosu-pill').className, 'pill warn');
  assert.equal(k.$('#tosu-pill').textContent, 'tosu stopped · click to open');
  k.close();
});
