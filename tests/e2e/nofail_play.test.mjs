// The real program under Xvfb with the fake tosu on tosu's own address and the fake service: a
// NoFail play that touches zero health and is quit reaches the service as a quit, never a fail.
// The address cannot be moved, so when another program holds the port the test is skipped and
// says so.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session, run, waitFor } from './harness.mjs';
import { startTosuOnItsPort } from '../fakes/tosu.mjs';
import { startService } from '../fakes/service.mjs';
import { playingFrame, mainFrame, mods, merge, v2From } from '../fixtures/tosu/frames.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const { tosu, skip } = await startTosuOnItsPort();

let s, svc, app;
before(async () => {
  if (skip) return;
  svc = await startService();
  svc.state.users.tok = { id: 4411, username: 'Lumen', consent: true, settings: {}, friends: [] };
  svc.reply('POST /api/me/plays', { status: 200, body: '{}', times: Infinity });
  s = new Session();
  await s.start();
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof __plays === "object"'),
    { what: 'the hub page', timeout: 90000, interval: 200 });
  await run(app, 'hub', 'localStorage.setItem("token", "tok"); return true');
  await waitFor(() => run(app, 'hub', 'return Tosu._up === true'), { what: 'the hub on tosu', timeout: 60000, interval: 200 });
  await tosu.waitFor('v2', 1, 30000);
});
after(async () => {
  if (s) await s.stop();
  if (svc) await svc.close();
  if (tosu) await tosu.close();
});

test('a NoFail play at zero health, then quit, is sent as a quit', { skip }, async () => {
  const nf = (judged, hp, song) => playingFrame(judged, merge({ menu: { mods: mods(['NF', 'HD']), bm: { time: { current: song } } } },
    { gameplay: { hp: { normal: hp, smooth: hp } } }));
  const lines = [];
  for (let i = 0; i <= 12; i++) {
    const hp = Math.max(0, 200 - i * 25);
    const f = nf(i * 5, hp, 1200 + i * 400);
    lines.push({ feed: 'v2', frame: v2From(f) }, { feed: 'ws', frame: f });
  }
  assert.equal(lines.at(-2).frame.play.failed, true, 'tosu itself says failed at zero health');
  await tosu.play(lines);
  await tosu.play([{ feed: 'v2', frame: v2From(mainFrame()) }, { feed: 'ws', frame: mainFrame() }]);
  await waitFor(() => svc.requests('POST /api/me/plays').length > 0, { what: 'the play sent', timeout: 60000, interval: 200 });
  const sent = svc.requests('POST /api/me/plays').flatMap((r) => JSON.parse(r.body).plays);
  assert.deepEqual(sent.map((p) => [p.outcome, p.mods, p.rank]), [['quit', 'NFHD', 'F']]);
});
