// The real program's hub on the fake service's live link: after signing in it goes live over
// /ws with the token it was given, and a snap the service sends reaches a party listener in the
// party overlay window through the program's own events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session, run, waitFor } from './harness.mjs';
import { startService } from '../fakes/service.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
let s, svc, app;

before(async () => {
  svc = await startService();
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

test('signed in, the hub goes live and a snap reaches the party window', async () => {
  await run(app, 'hub', 'Auth.token = "tok"; return true');
  await waitFor(() => run(app, 'hub', 'return window.__liveUp === true'), { what: 'live' });
  const auth = svc.wsMessages.filter((m) => m.path === '/ws' && m.message.t === 'auth');
  assert.deepEqual(auth.map((m) => m.message.token), ['tok']);
  // The party window gets its page when it is first shown, as the overlay loop shows it over the game.
  await run(app, 'hub', 'await (await window.__APP__.window.getAllWindows()).find((w) => w.label === "party").show(); return true');
  await waitFor(() => run(app, 'party', 'return location.protocol === "app:" && document.readyState === "complete"'), { what: 'party page' });
  await run(app, 'party', 'window.__heard = []; await window.__APP__.event.listen("party", (e) => window.__heard.push(e.payload)); return true');
  // The party overlay counts as shown, as the overlay loop says when it is over the game.
  await run(app, 'hub', 'window.__ovVis = new Set(["party"]); return true');
  svc.push('/ws', { t: 'snap', players: [{ id: 5, name: 'Ada', st: 'playing', sc: 1234 }] });
  const heard = await waitFor(() => run(app, 'party', 'return window.__heard.find((p) => p.players.length === 1) || null'),
    { what: 'the party in the party window' });
  assert.equal(heard.status, 'live');
  assert.equal(heard.me, 7);
  assert.deepEqual(heard.players.map(({ at, ...p }) => p), [{ id: 5, name: 'Ada', st: 'playing', sc: 1234 }]);
});
