// The live link against the fake service's /ws over a real socket: a known token goes live and
// hears the party; an unknown one is closed with 4001 and stays signed out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, flush } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { LINK_SCRIPTS } from './live-page.mjs';

async function until(check, ms = 5000) {
  const end = Date.now() + ms;
  while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 20)); }
  return check();
}

test('a known token: hello, live, the first frame full, a snap reaches the party listeners', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  svc.seed({ users: { tk: { id: 42, username: 'Lumen' } } });
  svc.live = { rate: 100, delta: true };
  const bus = createBus({ serviceUrl: svc.url });
  t.after(() => bus.close());
  const hub = openWindow({ bus, storage: new SharedStorage({ token: 'tk' }), scripts: LINK_SCRIPTS, config: { BACKEND_URL: svc.url, TOSU_WS: 'ws://127.0.0.1:9/ws' } });
  assert.ok(await until(() => hub.run('window.__liveUp') === true), 'live');
  hub.run('__liveLink.onFrame({ menu: { state: 5, bm: { id: 3, metadata: { title: "Tide" } }, mods: { str: "" } } })');
  assert.ok(await until(() => svc.wsMessages.some((m) => m.message.t === 'f')));
  assert.deepEqual(svc.wsMessages.map((m) => m.message.t), ['auth', 'f']);
  svc.push('/ws', { t: 'snap', players: [{ id: 5, name: 'Ada', st: 'playing' }] });
  assert.ok(await until(() => bus.sent('party').some((e) => e.payload.players.length === 1)));
  const party = bus.sent('party').at(-1).payload;
  assert.equal(party.status, 'live');
  assert.equal(party.me, 42);
  assert.equal(party.mine.ti, 'Tide');
});

test('an unknown token is closed with 4001: signed out, and no second socket', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  const bus = createBus({ serviceUrl: svc.url });
  t.after(() => bus.close());
  const hub = openWindow({ bus, storage: new SharedStorage({ token: 'nobody' }), scripts: LINK_SCRIPTS, config: { BACKEND_URL: svc.url, TOSU_WS: 'ws://127.0.0.1:9/ws' } });
  assert.ok(await until(() => bus.sent('party').some((e) => e.payload.status === 'signed-out')));
  await new Promise((r) => setTimeout(r, 1700));
  await flush();
  assert.equal(svc.wsMessages.filter((m) => m.message.t === 'auth').length, 1);
  assert.equal(hub.run('window.__liveUp'), false);
});
