// The watching area's writes in the real program against the fake service, which refuses a body
// of the wrong shape: on a replay file's own page a like, a comment and the pin to the profile, a
// clip cut from it; on the player's Your stream page a setting and a muted viewer; watching a
// friend who takes map requests, a request. The service's log holds each route with its JSON
// body, in the order the player did them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session, START_MS } from './harness.mjs';
import { startService } from '../fakes/service.mjs';
import { writesSince, routeOf, fromThePage, hubTools, SAYINGS, seedReplay, REPLAY_ID, MAP_ID } from './journeys.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const MIRA = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [9] };
const ADA = { id: 9, username: 'Ada', consent: true, settings: {}, friends: [7] };
let s, svc, app;
const { hub, until, tab, typeInto, click, textOf, said } = hubTools(() => app);

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  svc = await startService();
  svc.state.users.tok = { ...MIRA };
  svc.state.users.tok9 = { ...ADA };
  seedReplay(svc, MIRA);
  // Ada plays now and takes map requests.
  svc.state.lists['watch/players'] = [{ id: 9, username: 'Ada', avatar_url: '', bid: MAP_ID, sid: 77, map: 'Camellia - Watch Together [Minute]', status: 'playing', watchers: 0 }];
  svc.state.social = { likes: {}, views: {}, comments: [], clips: [], requests: {}, together: [], nid: 0,
    streams: { 9: { title: 'Ada farms', chat: true, requests: true, slow: 0, mods: [], mutes: [], words: '' } } };
  s = new Session();
  await s.start();
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await until(() => hub('return location.pathname === "/hub.html" && document.readyState === "complete" && !!window.__spectateReplay'), 'hub page', START_MS);
  await hub(SAYINGS);
  // The theater draws on animation frames: the hub is shown, as a player watching has it.
  await hub('await window.__APP__.window.getCurrentWindow().show(); return true');
  await hub('Auth.token = "tok"; return true');
  await until(() => hub('return !!(window.__spectate && window.__spectate.me && window.__spectate.me.id === 7)'), 'the Watch tab knowing the player');
});
after(async () => {
  await s?.stop();
  await svc?.close();
});

test('Watch: like, comment, pin, clip, stream settings, a muted viewer and a map request reach the service in order', async () => {
  const from = svc.log.length;

  // The replay file's own page, opened by its link.
  await hub(`window.__deepLink.open('mireloquin://replay/${REPLAY_ID}'); return true`);
  await until(() => hub('return !!document.querySelector(".wa-like") && !!document.querySelector(".wa-form textarea")'), 'the replay\'s page');
  await click('.wa-like');
  await until(() => hub('return !!document.querySelector(".wa-like.on")'), 'liked');
  await hub(`const ta = document.querySelector('.wa-form textarea');
    ta.value = 'That stream at 0:12 was clean'; ta.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('.wa-form').requestSubmit(); return true`);
  await until(async () => ((await textOf('.wa-c .wa-body')) || '').includes('That stream at'), 'the comment shown');
  await until(() => click('.wa-feature'), 'the pin button');
  await said(/^First on your profile now$/);

  // A clip of it: marked around where it plays, named and saved.
  await until(() => click('.th-clip'), 'the clip button');
  await until(() => hub('return !!document.querySelector(".th-clipname")'), 'the clip bar');
  await typeInto('.th-clipname', 'The stream part');
  await click('.th-clipsave');
  await until(() => svc.state.social.clips.length === 1, 'the clip kept by the service').catch(async (e) => {
    const sent = svc.requests(`POST /api/replays/${REPLAY_ID}/clip`).map((r) => r.body);
    throw new Error(`${e.message}; the hub said ${JSON.stringify(await hub('return window.__said'))}; sent ${JSON.stringify(sent)}`);
  });
  await hub('window.__spectate.stop(); return true');

  // Your stream: chat off, and a viewer muted for an hour.
  await tab('stream');
  await until(() => hub('const c = document.querySelector(".ys-chat"); return !!c && !c.disabled'), 'the stream settings');
  await click('.ys-chat');
  await until(() => svc.state.social.streams[7] && svc.state.social.streams[7].chat === false, 'chat off on the service');
  await typeInto('.ys-mwho', 'Ada');
  await hub(`const len = document.querySelector('.ys-mlen'); len.value = '60'; len.dispatchEvent(new Event('change', { bubbles: true }));
    document.querySelector('.ys-mute').requestSubmit(); return true`);
  await said(/^Ada is muted$/);

  // Watching Ada, who takes requests: one map sent.
  await hub('window.__spectate.player(9); return true');
  await until(() => hub('const f = document.querySelector(".rq-form"); return !!f && f.isConnected'), 'the map request box');
  await hub(`const i = document.querySelector('.rq-form input'); i.value = '  https://osu.ppy.sh/b/${MAP_ID}  ';
    document.querySelector('.rq-form').requestSubmit(); return true`);
  await until(() => (svc.state.social.requests[9] || []).length === 1, 'the request kept by the service');

  // The active room is kept in step with the account by itself all along (another journey's).
  const out = writesSince(svc, from, ['PUT /api/me/active-room']);
  assert.deepEqual(out.map(routeOf), [
    `POST /api/social/file/${REPLAY_ID}/like`, `POST /api/social/file/${REPLAY_ID}/comments`, 'PATCH /api/me/profile',
    `POST /api/replays/${REPLAY_ID}/clip`, 'PATCH /api/me/stream', 'POST /api/me/stream/mutes', 'POST /api/streams/9/requests',
  ]);
  const [like, comment, pin, clip, stream, mute, request] = out;
  fromThePage(like, 'tok', { on: true });
  fromThePage(comment, 'tok', { text: 'That stream at 0:12 was clean' });
  assert.equal(pin.json && pin.json.featured && pin.json.featured.kind, 'file');
  fromThePage(pin, 'tok', { featured: { kind: 'file', id: pin.json.featured.id } });
  assert.equal(String(pin.json.featured.id), String(REPLAY_ID));
  assert.equal(clip.json && clip.json.name, 'The stream part');
  fromThePage(clip, 'tok', { from: clip.json.from, to: clip.json.to, name: 'The stream part' });
  assert.ok(Number.isInteger(clip.json.from) && clip.json.to > clip.json.from, `a clip of the play: ${clip.body}`);
  fromThePage(stream, 'tok', { chat: false });
  fromThePage(mute, 'tok', { name: 'Ada', minutes: 60 });
  fromThePage(request, 'tok', { map: `https://osu.ppy.sh/b/${MAP_ID}` });
  assert.deepEqual(svc.state.users.tok.featured, { kind: 'file', id: pin.json.featured.id });
  assert.deepEqual(svc.state.social.streams[7].mutes.map((m) => m.username), ['Ada']);
});
