// A friend's duel from the real program under Xvfb, on the fake service and the fake tosu (on
// tosu's own port; skipped when another program holds it), with the fake game focused: signed in,
// the friend's challenge arrives as a notification, its card has "Accept duel", the card's button
// posts the acceptance, the Duels tab shows the duel, the service counts it down and starts it on
// the map tosu plays; the run timer and the in-game board hear duel-state, the run timer reads
// "1V1 DUEL", the hub publishes the duel's channel on /ws/watch, and the ended duel sends one null.
// It starts at the friend's challenge: the service has no route that sends one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Session, IDENTIFIER, run, waitFor, sleep } from './harness.mjs';
import { useSession, fakeProgram, focusOn } from './game.mjs';
import { startService } from '../fakes/service.mjs';
import { startTosuOnItsPort } from '../fakes/tosu.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const MAP = 2116202; // the map of the fake tosu's playing scene
const SET = 1011011;
const { tosu, skip: noTosu } = await startTosuOnItsPort();
let s, svc, app, game;
const hub = (body) => run(app, 'hub', body);

before(async () => {
  if (noTosu) return;
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  svc = await startService();
  svc.state.users.tok = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [8] };
  svc.state.users.ada = { id: 8, username: 'Ada', consent: true, settings: {}, friends: [7] };
  s = new Session();
  await s.start();
  useSession(s);
  game = await fakeProgram('osu!.exe', [100, 80, 800, 600]);
  await focusOn(game);
  // Only the run timer and the in-game board over the game.
  const cfgFile = join(s.env.APPDATA, IDENTIFIER, 'overlay.json');
  const cfg = { run: { enabled: true, fx: 1, fy: 0, mon: null, ax: 1, ay: 0 }, boardplay: { enabled: true, fx: 0, fy: 0.5, mon: null, ax: 0, ay: 0.5 },
    notice: { enabled: true, fx: 1, fy: 1, mon: null, ax: 1, ay: 1 } };
  for (const label of ['live', 'board', 'session', 'playlist', 'keys', 'chat', 'stream', 'party'])
    cfg[label] = { enabled: false, fx: 0, fy: 0, mon: null, ax: 0, ay: 0 };
  mkdirSync(dirname(cfgFile), { recursive: true });
  writeFileSync(cfgFile, JSON.stringify(cfg));
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => hub('return location.pathname === "/hub.html" && document.readyState === "complete" && !!window.__duel'),
    { what: 'hub page' });
});
after(async () => {
  await s?.stop();
  await svc?.close();
  if (tosu) await tosu.close();
});

test('an accepted challenge goes live in the Duels tab and over the game', { skip: noTosu }, async () => {
  await hub('Auth.token = "tok"; return true');
  await waitFor(() => hub('return window.__liveUp === true'), { what: 'live' });
  for (const label of ['run', 'boardplay', 'notice']) {
    // The notice gets its page once the hub's has loaded, the overlays when shown over the game.
    await waitFor(() => run(app, label, 'return location.protocol === "app:" && document.readyState === "complete"'), { what: `${label} page` });
    await run(app, label, 'window.__heard = []; for (const n of ["duel-state", "notice-push"]) '
      + 'await window.__APP__.event.listen(n, (e) => window.__heard.push([n, e.payload])); return true');
  }
  const players = [{ id: 8, username: 'Ada', avatar_url: '', team: 1, accepted: true, live_best: null, budget_left_ms: 90000, attempts: 0 },
    { id: 7, username: 'Mira', avatar_url: '', team: 2, accepted: false, live_best: null, budget_left_ms: 90000, attempts: 0 }];
  svc.duel('DU-1', { status: 'waiting', kind: 'duel', tournament: null, mode: '1v1', scoring: 'score', mods: [], free_mods: true,
    map: { beatmap_id: MAP, beatmapset_id: SET, artist: 'Velvet Quarry', title: 'Song', version: 'Hard' },
    ends_at: Date.now() + 600000, budget_ms: 90000, players });
  svc.push('/ws', { t: 'n', n: { id: 31, kind: 'duel_invite', at: Date.now(), actor: { id: 8, username: 'Ada' },
    data: { code: 'DU-1', mode: '1v1', map: 'Velvet Quarry - Song [Hard]' } } });

  const card = await waitFor(() => run(app, 'notice', 'const c = window.__heard.find(([n]) => n === "notice-push"); return c ? c[1] : null'),
    { what: 'the invite card' });
  assert.equal(card.title, 'Ada challenged you to a 1v1 duel on Velvet Quarry - Song [Hard]');
  assert.deepEqual(card.actions.map((a) => a.label), ['Accept duel', 'Decline']);
  await run(app, 'notice', `await window.__APP__.event.emit("notice-act", { id: ${JSON.stringify(card.id)}, act: "a" }); return true`);
  await waitFor(() => svc.requests('POST /api/duels/DU-1/accept').length === 1, { what: 'the acceptance posted' });
  assert.equal(svc.state.watch['DU-1'].players[1].accepted, true);

  await hub('document.querySelector(\'.tab[data-tab="duels"]\').click(); return true');
  await waitFor(() => hub('const b = document.getElementById("du-body"); return !!b.querySelector(".du-card") && b.textContent.includes("1v1 duel")'),
    { what: 'the duel card in the Duels tab' }).catch(async (e) => {
    throw new Error(e.message + ': ' + JSON.stringify(await hub('return [document.getElementById("du-body").innerHTML, window.__duel.current]'))
      + JSON.stringify(svc.log.filter((r) => /duel|watch/.test(r.path)).map((r) => r.method + ' ' + r.path)));
  });

  tosu.play('playing');
  svc.duel('DU-1', { status: 'countdown', ends_at: Date.now() + 3000 });
  await waitFor(() => hub('return document.querySelector("#du-body .du-status").textContent.startsWith("Starts in")'), { what: 'the countdown' });
  svc.duel('DU-1', { status: 'live', ends_at: Date.now() + 120000 });
  const heardLive = (label) => waitFor(() => run(app, label, 'const d = window.__heard.filter(([n, p]) => n === "duel-state" && p && p.status === "live"); return d.length ? d.at(-1)[1] : null'),
    { what: label + ' hearing the live duel', timeout: 30000 });
  for (const label of ['run', 'boardplay']) {
    const d = await heardLive(label);
    assert.equal(d.map_id, MAP, label);
    assert.deepEqual(d.players.map((p) => [p.id, p.me]), [[8, false], [7, true]], label);
  }
  // The run timer draws while it is shown over the focused game.
  await focusOn(game);
  await waitFor(async () => ((await hub('return await window.__APP__.core.invoke("overlay_env", {})')).diag?.widgets || [])
    .some((w) => w.label === 'run' && w.shown), { what: 'the run timer shown over the game', timeout: 60000 })
    .catch(async (e) => { throw new Error(e.message + ': ' + JSON.stringify([await hub('return await window.__APP__.core.invoke("overlay_env", {})'), game.exitCode, game.output])); });
  await waitFor(() => run(app, 'run', 'return document.getElementById("r-cat").textContent === "1V1 DUEL"'), { what: 'the run timer reading 1V1 DUEL', timeout: 30000 })
    .catch(async (e) => {
      const env = await hub('return await window.__APP__.core.invoke("overlay_env", {})');
      throw new Error(e.message + ': ' + JSON.stringify([await run(app, 'run', 'return [document.getElementById("r-cat").textContent, document.hidden]'),
        (env.diag && env.diag.widgets || []).filter((w) => w.label === 'run')]));
    });
  await waitFor(() => svc.wsMessages.some((m) => m.path === '/ws/watch' && m.message && m.message.t === 'pub' && m.message.ch === 'duel:DU-1'),
    { what: 'the duel published on /ws/watch', timeout: 30000 });

  svc.duel('DU-1', { status: 'finished' });
  await waitFor(() => run(app, 'run', 'return window.__heard.some(([n, p]) => n === "duel-state" && p === null)'), { what: 'the null after the duel', timeout: 30000 });
  await sleep(1500);
  const after = await run(app, 'run', 'const i = window.__heard.findIndex(([n, p]) => n === "duel-state" && p === null); return window.__heard.slice(i).filter(([n]) => n === "duel-state").map(([, p]) => p)');
  assert.deepEqual(after, [null], 'one null, then nothing');
});
