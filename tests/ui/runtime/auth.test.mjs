// Sign-in and service access: failure counting, sign-out in every window, the score agreement,
// and the browser sign-in on a fake clock and against the fake service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';

const SCRIPTS = ['config.js', 'shared.js'];
const UNREACHABLE = "Can't reach the server. Check your connection; it may be restarting.";

// Runs an Auth call in the page and gives {ok, value} or {ok: false, error: message}.
async function call(p, expr) {
  p.window.__out = null;
  p.run(`__out = (${expr}).then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, error: e && e.message !== undefined ? e.message : String(e) }))`);
  const r = await p.window.__out;
  return JSON.parse(JSON.stringify(r));
}
function netEvents(p) {
  const seen = [];
  p.window.addEventListener('net', (e) => seen.push(e.detail.down));
  return seen;
}

test('the offline state: two failures in a row say down once, the next reply says up once', async () => {
  for (const [outcomes, want] of [
    [['fail', 'fail', 'fail', 'ok'], [true, false]],
    [['fail', 'ok'], []],
    [['fail', 'fail'], [true]],
    [['fail', 'ok', 'fail', 'ok'], []],
    [['fail', 'fail', 'ok', 'ok', 'fail', 'fail'], [true, false, true]],
  ]) {
    const queue = outcomes.slice();
    const bus = createBus({ commands: {
      backend_request: () => { if (queue.shift() === 'fail') throw 'network error'; return { status: 200, body: '{"ok":1}' }; },
    } });
    const p = openWindow({ bus, scripts: SCRIPTS });
    const seen = netEvents(p);
    for (const o of outcomes) {
      const r = await call(p, 'Auth.api("/api/me")');
      if (o === 'fail') assert.deepEqual(r, { ok: false, error: UNREACHABLE });
      else assert.deepEqual(r, { ok: true, value: { ok: 1 } });
    }
    assert.deepEqual(seen, want, outcomes.join(','));
  }
});

test('replies against the fake service: bodies, statuses and the request sent', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  svc.seed({ users: { tok123: { id: 7, username: 'Lumen', consent: true } } });
  const bus = createBus({ serviceUrl: svc.url });
  const storage = new SharedStorage({ token: 'tok123' });
  const p = openWindow({ bus, storage, scripts: SCRIPTS });
  svc.reply('GET /api/a', [{ status: 500, body: { error: 'The database is asleep.' } }]);
  svc.reply('GET /api/b', [{ status: 502, body: '<html>bad gateway</html>' }]);
  svc.reply('GET /api/c', [{ status: 200, body: 'not json' }]);
  svc.reply('GET /api/d', [{ status: 404, body: { error: '' } }]);
  svc.reply('GET /api/e', [{ status: 204, body: '' }]);
  for (const [expr, want] of [
    ['Auth.api("/api/me")', { ok: true, value: { user: { id: 7, username: 'Lumen', consent: true, settings: {} } } }],
    ['Auth.api("/api/a")', { ok: false, error: 'The database is asleep.' }],
    ['Auth.api("/api/b")', { ok: false, error: 'HTTP 502' }],
    ['Auth.api("/api/c")', { ok: true, value: null }],
    ['Auth.api("/api/d")', { ok: false, error: 'HTTP 404' }],
    ['Auth.api("/api/e")', { ok: true, value: null }],
    ['Auth.api("/api/me/settings", { method: "patch", body: JSON.stringify({ lang: "pl" }) })', { ok: true, value: { ok: true } }],
  ]) assert.deepEqual(await call(p, expr), want, expr);
  const patch = svc.requests('PATCH /api/me/settings')[0];
  assert.equal(patch.headers.authorization, 'Bearer tok123');
  assert.deepEqual(JSON.parse(patch.body), { lang: 'pl' });
  assert.deepEqual(bus.callsOf('backend_request').at(-1).args,
    { method: 'PATCH', path: '/api/me/settings', token: 'tok123', body: '{"lang":"pl"}' });
  assert.equal(bus.callsOf('backend_request')[0].args.body, null);

  svc.reply('GET /api/rec', [{ status: 200, body: 'line one\nline two' }, { status: 410, body: { error: 'gone' } }]);
  assert.deepEqual(await call(p, 'Auth.text("/api/rec")'), { ok: true, value: 'line one\nline two' });
  assert.deepEqual(await call(p, 'Auth.text("/api/rec")'), { ok: false, error: 'gone' });
  await svc.close();
  // The service gone: the command itself fails; Auth.text passes that failure on unchanged.
  assert.deepEqual(await call(p, 'Auth.text("/api/rec")'), { ok: false, error: 'network error' });
  assert.deepEqual(await call(p, 'Auth.api("/api/me")'), { ok: false, error: UNREACHABLE });
});

test('401 signs out every window, the one that got it at once', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const bus = createBus({ serviceUrl: svc.url });
  const storage = new SharedStorage({ token: 'stale' });
  const hub = openWindow({ bus, storage, scripts: SCRIPTS });
  const live = openWindow({ bus, storage, label: 'live', path: '/index.html', scripts: SCRIPTS });
  const heard = { hub: [], live: [] };
  hub.window.addEventListener('storage', (e) => heard.hub.push([e.key, e.oldValue, e.newValue]));
  live.window.addEventListener('storage', (e) => heard.live.push([e.key, e.oldValue, e.newValue]));
  const r = call(hub, 'Auth.api("/api/me")');
  assert.deepEqual(await r, { ok: false, error: 'logged out' });
  assert.deepEqual(heard.hub, [['token', 'stale', null]], 'own window told before the call settles');
  await flush();
  assert.deepEqual(heard.live, [['token', 'stale', null]]);
  assert.equal(live.run('Auth.token'), null);
  // Clearing an absent token changes nothing and tells nobody.
  hub.run('Auth.token = ""');
  await flush();
  assert.equal(heard.hub.length + heard.live.length, 2);
});

function consentPage(svc, { path = '/hub.html', label = 'hub' } = {}) {
  const bus = createBus({ serviceUrl: svc.url });
  svc.seed({ users: { tk: { id: 1, username: 'Lumen', consent: false } } });
  return openWindow({ bus, label, path, storage: new SharedStorage({ token: 'tk' }), scripts: SCRIPTS });
}
const dialogs = (p) => p.document.querySelectorAll('.consent-layer').length;
async function waitFor(fn, what) {
  for (let i = 0; i < 200; i++) { if (fn()) return; await new Promise((r) => setTimeout(r, 5)); }
  throw new Error('timed out waiting for ' + what);
}

test('403 asking for the agreement: agreed, declined, and in an overlay', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  svc.seed({ rooms: { 'OSU-AB12': { code: 'OSU-AB12', title: 'Friday' } } });
  const join = 'Auth.api("/api/rooms/join", { method: "POST", body: JSON.stringify({ code: "OSU-AB12" }) })';

  const hub = consentPage(svc);
  let r = call(hub, join);
  await waitFor(() => dialogs(hub) === 1, 'the dialog');
  const card = hub.document.querySelector('.consent-card');
  assert.equal(card.querySelector('h3').textContent, 'Score and replay agreement');
  assert.equal(card.querySelectorAll('li').length, 3);
  assert.deepEqual([...card.querySelectorAll('button')].map((b) => b.textContent), ['Not now', 'I agree']);
  hub.document.querySelector('.consent-layer').click();
  assert.equal(dialogs(hub), 1, 'a click beside the card does nothing');
  card.querySelector('.consent-yes').click();
  assert.deepEqual((await r).value.code, 'OSU-AB12');
  assert.equal(dialogs(hub), 0);
  assert.equal(svc.state.users.tk.consent, true);
  assert.equal(svc.requests('POST /api/rooms/join').length, 2);

  svc.state.users.tk.consent = false;
  r = call(hub, join);
  await waitFor(() => dialogs(hub) === 1, 'the dialog');
  hub.document.querySelector('.consent-no').click();
  assert.deepEqual(await r, { ok: false, error: 'You need to accept the score agreement first.' });
  assert.equal(svc.requests('POST /api/rooms/join').length, 3);
  assert.equal(svc.requests('POST /api/me/consent').length, 1);

  // The agreement cannot be recorded: counts as declined.
  svc.reply('POST /api/me/consent', { status: 500, body: { error: 'down' } });
  r = call(hub, join);
  await waitFor(() => dialogs(hub) === 1, 'the dialog');
  hub.document.querySelector('.consent-yes').click();
  assert.deepEqual(await r, { ok: false, error: 'You need to accept the score agreement first.' });

  const overlay = consentPage(svc, { path: '/index.html', label: 'live' });
  r = await call(overlay, join);
  assert.deepEqual(r, { ok: false, error: 'You need to accept the score agreement first.' });
  assert.equal(dialogs(overlay), 0);
});

test('three 403s at once share one dialog and each retries once', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const hub = consentPage(svc);
  const agreeFirst = { status: 403, body: { consent_required: true, error: 'agree first' } };
  svc.reply('GET /api/x', [agreeFirst, { status: 403, body: { consent_required: true, error: 'still no' } }]);
  svc.reply('GET /api/y', [agreeFirst, { status: 200, body: { fine: true } }]);
  svc.reply('GET /api/z', [agreeFirst, { status: 403, body: { consent_required: true } }]);
  const calls = ['/api/x', '/api/y', '/api/z'].map((path) => call(hub, `Auth.api("${path}")`));
  await waitFor(() => svc.log.length === 3, 'three requests');
  await flush();
  assert.equal(dialogs(hub), 1);
  hub.document.querySelector('.consent-yes').click();
  // A 403 again on the one retry asks nothing more: the service's text, or the status.
  assert.deepEqual(await Promise.all(calls), [
    { ok: false, error: 'still no' }, { ok: true, value: { fine: true } }, { ok: false, error: 'HTTP 403' },
  ]);
  for (const path of ['/api/x', '/api/y', '/api/z']) assert.equal(svc.requests('GET ' + path).length, 2, path);
  assert.equal(dialogs(hub), 0);
});

// ---- sign-in through the browser, on a fake clock ------------------------------------------------
function loginPage(polls, { openFails = null } = {}) {
  const clock = new FakeClock();
  let round = 0;
  const bus = createBus({ commands: {
    open_url: () => { if (openFails) throw openFails; return null; },
    backend_request: (args) => {
      const outcome = polls(++round, args);
      if (outcome instanceof Error) throw outcome.message;
      return outcome;
    },
  } });
  const storage = new SharedStorage();
  const p = openWindow({ bus, clock, storage, scripts: SCRIPTS, config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: 'https://svc.test' } });
  const said = [];
  p.window.__said = (s) => said.push(s);
  p.window.__done = null;
  p.run('__done = Auth.login(__said)');
  return { p, bus, clock, said, storage, rounds: () => round };
}
const reply = (obj) => ({ status: 200, body: JSON.stringify(obj) });

test('sign-in: the token arrives at round 5', async () => {
  const s = loginPage((n) => (n < 5 ? reply({ token: null }) : reply({ token: 'fresh-token' })));
  await s.clock.tick(1500 * 4);
  assert.equal(s.rounds(), 4);
  assert.equal(s.storage.data.get('token'), undefined);
  await s.clock.tick(1499);
  assert.equal(s.rounds(), 4, 'a poll waits its full 1500 ms');
  await s.clock.tick(1);
  assert.equal(await s.p.window.__done, true);
  assert.equal(s.storage.data.get('token'), 'fresh-token');
  assert.deepEqual(s.said, ['Waiting for you to finish signing in in the browser…']);
  const url = s.bus.callsOf('open_url')[0].args.url;
  const m = /^https:\/\/svc\.test\/login\?app_code=([0-9a-f]{48})$/.exec(url);
  assert.ok(m, url);
  assert.equal(s.bus.callsOf('backend_request')[0].args.path, '/api/app/poll?code=' + m[1]);
});

test('sign-in: "Still waiting" after every fourth round only while the last poll failed', async () => {
  const s = loginPage((n) => (n === 4 || n === 7 || n === 8 || n === 11 ? new Error('network error') : reply({})));
  await s.clock.tick(1500 * 12);
  assert.deepEqual(s.said.slice(1), [`Still waiting… ${UNREACHABLE}`, `Still waiting… ${UNREACHABLE}`]);
});

test('sign-in: timeout after 200 rounds, and the last error when there is one', async () => {
  let s = loginPage(() => reply({ token: '' }));
  await s.clock.tick(1500 * 200);
  assert.equal(await s.p.window.__done, false);
  assert.equal(s.rounds(), 200);
  assert.equal(s.said.at(-1), 'Sign-in timed out — try again.');
  s = loginPage((n) => (n === 200 ? { status: 500, body: '{"error":"poll broke"}' } : reply({})));
  await s.clock.tick(1500 * 201);
  assert.equal(await s.p.window.__done, false);
  assert.equal(s.rounds(), 200);
  assert.equal(s.said.at(-1), 'Sign-in failed: poll broke');
});

test('sign-in: a browser that does not open gives the address to open by hand, and the wait goes on', async () => {
  const s = loginPage((n) => (n < 3 ? reply({}) : reply({ token: 'by-hand' })), { openFails: 'No application knows how to open the address' });
  s.p.window.__said = (text, address) => s.said.push([text, address]);
  s.p.run('__done = Auth.login(__said)');
  await s.clock.tick(1500 * 3);
  assert.equal(await s.p.window.__done, true);
  const address = s.bus.callsOf('open_url')[1].args.url;
  assert.match(address, /^https:\/\/svc\.test\/login\?app_code=[0-9a-f]{48}$/);
  assert.deepEqual(s.said.slice(-2), [['Could not open the browser: No application knows how to open the address', address],
    ['Waiting for you to finish signing in in the browser…', address]]);
  assert.equal(s.storage.data.get('token'), 'by-hand');
});

test('sign-in completed at the fake service reaches every window', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const storage = new SharedStorage();
  const config = { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: svc.url };
  const bus = createBus({ serviceUrl: svc.url });
  bus.commands.open_url = async ({ url }) => {
    // The browser opens the sign-in page; the player finishes there a little later.
    const res = await fetch(url);
    assert.equal(res.status, 200);
    const code = new URL(url).searchParams.get('app_code');
    setTimeout(() => svc.complete(code, 'tok-new', { id: 9, username: 'Brisk' }), 2000);
    return null;
  };
  const hub = openWindow({ bus, storage, scripts: SCRIPTS, config });
  const live = openWindow({ bus, storage, label: 'live', path: '/index.html', scripts: SCRIPTS, config });
  const heard = [];
  live.window.addEventListener('storage', (e) => heard.push(e.newValue));
  const ok = await hub.run('Auth.login()');
  assert.equal(ok, true);
  await flush();
  assert.deepEqual(heard, ['tok-new']);
  assert.equal(live.run('Auth.token'), 'tok-new');
  assert.equal(svc.logins().length, 1);
  assert.ok(svc.requests('GET /api/app/poll').length >= 2);
});

test('a body that is not text is refused by the page itself: nothing is sent and the network is not called down', async () => {
  const bus = createBus({ commands: { backend_request: () => ({ status: 200, body: '{"ok":1}' }) } });
  const p = openWindow({ bus, scripts: SCRIPTS });
  const seen = netEvents(p);
  for (const body of ['{ on: true }', '[1, 2]', '7', 'true']) {
    for (let i = 0; i < 2; i++) {
      const r = await call(p, `Auth.api("/api/social/replay/3/like", { method: "POST", body: ${body} })`);
      assert.equal(r.ok, false, body);
      assert.match(r.error, /must be JSON text/, body);
    }
  }
  assert.deepEqual(bus.callsOf('backend_request'), []);
  assert.deepEqual(seen, [], 'a fault of the page is not the network going down');
  assert.deepEqual(await call(p, 'Auth.api("/api/social/replay/3/like", { method: "POST", body: JSON.stringify({ on: true }) })'), { ok: true, value: { ok: 1 } });
  assert.equal(bus.callsOf('backend_request')[0].args.body, '{"on":true}');
  p.close();
});
