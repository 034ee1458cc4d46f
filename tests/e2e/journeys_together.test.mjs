// Watching together between two real programs, each in a session of its own, signed in as two
// friends on the one fake service: Mira leads a replay file in their chat, Ada joins, and when
// Mira seeks ahead and pauses, Ada's player is at Mira's time within a second and paused too.
// The leader's words reach the service as JSON and come back to the follower over the live link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session, START_MS } from './harness.mjs';
import { startService } from '../fakes/service.mjs';
import { hubTools, seedReplay, REPLAY_ID } from './journeys.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const MIRA = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [9] };
const ADA = { id: 9, username: 'Ada', consent: true, settings: {}, friends: [7] };
const REF = { kind: 'file', id: REPLAY_ID };
let svc;
const sides = { leader: { token: 'tok', user: MIRA }, follower: { token: 'tok9', user: ADA } };
for (const side of Object.values(sides)) side.tools = hubTools(() => side.app);
const { leader, follower } = sides;

// Where the theater's player is, as its slider and its play button show it.
const playerOf = (side) => side.tools.hub(`const r = document.querySelector('.th-range'), b = document.querySelector('.th-play');
  return r && b && r.max !== '' && Number(r.max) > 0 ? { pos: Number(r.value), playing: b.textContent === '❚❚' } : null`);

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  svc = await startService();
  svc.state.users.tok = { ...MIRA };
  svc.state.users.tok9 = { ...ADA };
  const { row } = seedReplay(svc, MIRA);
  row.share = 'link';
  row.sharedWith = [9];
  svc.state.replays[REPLAY_ID].sharedWith = [9];
  await Promise.all(Object.values(sides).map(async (side) => {
    side.s = new Session();
    await side.s.start();
    side.app = await side.s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
    const { hub, until } = side.tools;
    await until(() => hub('return location.pathname === "/hub.html" && document.readyState === "complete" && typeof Together === "object"'), 'hub page', START_MS);
    // The theater draws on animation frames: the hub is shown, as a player watching has it.
    await hub('await window.__APP__.window.getCurrentWindow().show(); return true');
    await hub(`Auth.token = ${JSON.stringify(side.token)}; return true`);
    await until(() => hub('return window.__liveUp === true'), 'the live link', 60000);
  }));
});
after(async () => {
  for (const side of Object.values(sides)) await side.s?.stop();
  await svc?.close();
});

test('Watch together: the follower\'s player follows the leader\'s seek and pause within a second', async () => {
  await leader.tools.hub(`Together.start('dm:9', ${JSON.stringify(REF)}); return true`);
  await leader.tools.until(async () => {
    const p = await playerOf(leader);
    return p && p.playing;
  }, 'the leader\'s replay playing');
  const word = await follower.tools.until(() => svc.requests('POST /api/chat/together').find((r) => r.json && r.json.ref), 'the leader\'s first word');
  assert.equal(word.headers['content-type'], 'application/json');
  assert.equal(word.headers.authorization, 'Bearer tok');
  assert.deepEqual(Object.keys(word.json).sort(), ['conv', 'playing', 'pos', 'ref', 'speed']);
  assert.deepEqual({ conv: word.json.conv, ref: word.json.ref }, { conv: 'dm:9', ref: REF });

  await follower.tools.until(() => follower.tools.hub('const w = Together.in("dm:7"); return !!(w && w.seen)'), 'the follower seeing the lead');
  await follower.tools.hub('Together.join("dm:7"); return true');
  await follower.tools.until(async () => {
    const p = await playerOf(follower);
    return p && p.playing;
  }, 'the follower\'s replay playing');

  // The leader jumps 10 s ahead and pauses.
  await leader.tools.click('.th-jump[data-jump="10000"]');
  await leader.tools.until(async () => {
    await leader.tools.hub('const b = document.querySelector(".th-play"); if (b.textContent === "❚❚") b.click(); return true');
    const p = await playerOf(leader);
    return p && !p.playing;
  }, 'the leader paused');
  const target = (await playerOf(leader)).pos;
  assert.ok(target >= 10000, `the leader is past 10 s: ${target}`);
  const got = await follower.tools.until(async () => {
    const p = await playerOf(follower);
    return p && !p.playing && Math.abs(p.pos - target) <= 1000 ? p : null;
  }, `the follower paused within a second of ${target} ms`);
  assert.ok(Math.abs(got.pos - target) <= 1000, `${got.pos} against ${target}`);
  // Still there a moment later: a paused follower stays with a paused leader.
  const again = await follower.tools.until(async () => {
    await new Promise((r) => setTimeout(r, 1500));
    return playerOf(follower);
  }, 'the follower again');
  assert.ok(!again.playing && Math.abs(again.pos - target) <= 1000, `still with the leader: ${JSON.stringify(again)}`);

  await leader.tools.hub('Together.stop(); return true');
  await follower.tools.until(() => svc.requests('POST /api/chat/together').some((r) => r.json && r.json.stop === true), 'the stop word');
});
