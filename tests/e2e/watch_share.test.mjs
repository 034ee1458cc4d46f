// Sharing one's play from the real program to the fake service's spectating socket, with the fake
// game as a focused osu!lazer: signed in with sharing on, the hub publishes its own channel but
// sends nothing of the play while nobody watches; once the service says one player watches, the
// cursor sampler starts and cursor packets reach the service, decoding to where the pointer is
// on the playfield and stamped on the service's clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { Session, run, waitFor, sleep } from './harness.mjs';
import { useSession, tool, fakeProgram, focusOn, clientRect, lazerSettings } from './game.mjs';
import { startService } from '../fakes/service.mjs';
import { watchState } from '../fakes/service-watch.mjs';

const CursorCodec = createRequire(import.meta.url)('../../ui/cursor-codec.js');
const BIN = process.env.MIRELOQUIN_BIN;
// The service's clock runs this far ahead of the machine's; packets carry its time mod 2^32.
const OFFSET = 3600000;
let s, svc, app, game;
const hub = (body) => run(app, 'hub', body);

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  svc = await startService();
  svc.state.users.tok = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [] };
  svc.reply('GET /api/me/presence', { status: 200, body: JSON.stringify({ status: 'online', spectate_vis: 'everyone' }), times: Infinity });
  const w = watchState(svc);
  w.offset = OFFSET;
  w.hello = { batch_ms: 100, max_hz: 60 };
  s = new Session();
  await s.start();
  useSession(s);
  lazerSettings();
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => hub('return location.pathname === "/hub.html" && document.readyState === "complete" && !!window.__spectate'),
    { what: 'hub page' });
  game = await fakeProgram('osu!.exe', [100, 80, 1000, 800], 'osulazer');
});
after(async () => {
  if (app && app.exitCode === null) {
    hub('window.__APP__.core.invoke("quit_app"); return 1').catch(() => {});
    const t = setTimeout(() => app.kill('SIGKILL'), 10000);
    await app.exited;
    clearTimeout(t);
  }
  await s?.stop();
  await svc?.close();
});

test('sharing on: quiet while nobody watches, then one watcher and the packets reach the service', async () => {
  const w = watchState(svc);
  await focusOn(game);
  const client = await clientRect(game.xid);
  await tool('xdotool', 'mousemove', String(client.x + 500), String(client.y + 410));
  await hub('Auth.token = "tok"; return true');

  const sock = await waitFor(() => w.sockets.find((x) => x.user && x.user.id === 7 && x.pub === 'user:7'),
    { what: 'the hub publishing its own channel', timeout: 30000 });
  // Quiet: the channel is there, the play is not.
  await sleep(1500);
  assert.equal(w.packets.length, 0, 'no cursor packet while nobody watches');

  w.watchers(7, ['Ada']);
  await waitFor(() => hub('return window.__spectate.state.pub.watchers === 1'), { what: 'the page hearing of its watcher' });
  const got = await waitFor(() => w.packets.length >= 3 && w.packets, { what: 'cursor packets at the service', timeout: 30000 });
  assert.ok(got.every((p) => p.from === 7 && p.ch === 'user:7'), 'every packet is the player\'s, on their own channel');

  const decoded = got.map((p) => CursorCodec.decode(p.bytes));
  assert.ok(decoded.every(Boolean), 'every packet decodes');
  const seqs = decoded.map((d) => d.seq);
  for (let i = 1; i < seqs.length; i++) assert.equal(seqs[i], (seqs[i - 1] + 1) % 65536, `packets numbered in a row: ${seqs}`);
  const samples = decoded.flatMap((d) => d.samples);
  // Client (500, 410) of the scaled 1000 × 800 osu!lazer client is the playfield's middle.
  assert.ok(samples.some((x) => Math.abs(x.x - 256) <= 0.5 && Math.abs(x.y - 192) <= 0.5),
    `a sample at the playfield middle: ${JSON.stringify(samples.slice(-3))}`);
  // Stamped on the service's clock (an hour ahead of this machine's), modulo 2^32.
  const serviceNow = (Date.now() + OFFSET) % 2 ** 32;
  const last = samples[samples.length - 1];
  const behind = (serviceNow - last.t + 2 ** 32) % 2 ** 32;
  assert.ok(behind < 20000, `the last sample is ${behind} ms behind the service's clock`);
  // In the menus: no play, so what the player does is 2 in every sample.
  assert.ok(samples.every((x) => x.k >> 4 === 2), 'doing 2 (the menus) with no map played');
  assert.equal(sock.pub, 'user:7');
});
