// The real program aimed at the fake online service through the test-only service address: the
// native requests and the pages' CONFIG.BACKEND_URL both go there, and a request's reply reaches
// the page with its status first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session, run, waitFor } from './harness.mjs';
import { startService } from '../fakes/service.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
let s, svc, app;

before(async () => {
  svc = await startService();
  svc.seed({ version: { minimum: '1.0.0', latest: '9.9.9', update_message: 'ok "quoted"\n', announcement: '',
    restart_at: null, logo_event: null } });
  svc.state.users.tok = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [] };
  s = new Session();
  await s.start();
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => run(app, 'hub', 'return location.pathname === "/hub.html" && document.readyState === "complete"'),
    { what: 'hub page' });
});
after(async () => {
  await s.stop();
  await svc.close();
});

test('the pages take the service address the program was given', async () => {
  assert.equal(await run(app, 'hub', 'return CONFIG.BACKEND_URL'), svc.url);
});

test('a native request reaches the fake service and answers status first', async () => {
  const reply = await run(app, 'hub', `const r = await window.__APP__.core.invoke('backend_request',
    { method: 'GET', path: '/api/me', token: 'tok' });
    return { keys: Object.keys(r), status: r.status, body: JSON.parse(r.body) }`);
  assert.deepEqual(reply.keys, ['status', 'body']);
  assert.equal(reply.status, 200);
  assert.equal(reply.body.user.username, 'Mira');
  const seen = svc.requests('GET /api/me');
  assert.equal(seen.length, 1);
  assert.equal(seen[0].headers.authorization, 'Bearer tok');
  const version = await run(app, 'hub', `const r = await window.__APP__.core.invoke('backend_request',
    { method: 'GET', path: '/api/app/version' });
    return JSON.parse(r.body).update_message`);
  assert.equal(version, 'ok "quoted"\n');
});
