// A player's main writes of the hub, each driven through the real program's own pages under Xvfb
// against the fake online service, which checks the shape of what it receives and records every
// request as it arrived: the test reads the service's log, not what the page meant to send.
// One program for the file, signed in through the browser as a player is: the journeys run in
// order and each names the requests it must have caused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, copyFileSync, readFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, START_MS } from './harness.mjs';
import { startService } from '../fakes/service.mjs';
import { writesSince as writes, routeOf, fromThePage as checkRequest, hubTools, SAYINGS } from './journeys.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const HERE = dirname(fileURLToPath(import.meta.url));
const OSR = resolve(HERE, '../fixtures/replays/osu-1.osr');
const OSK = resolve(HERE, '../fixtures/skins/stored-three-entries.osk');
const MIRA = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [] };
let s, svc, app, browser, token = null;

const { hub, until, tab, typeInto, click, textOf, said } = hubTools(() => app);
const mark = () => svc.log.length;
const writesSince = (from) => writes(svc, from);
const fromThePage = (r, json) => checkRequest(r, token, json);
// Presses a button, waits until the page shows it is done, and checks the one write it caused.
async function oneWrite(button, done, what, route, json) {
  const from = mark();
  await click(button);
  await until(done, what);
  const out = writesSince(from);
  assert.deepEqual(out.map(routeOf), [route]);
  fromThePage(out[0], json);
}

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  svc = await startService();
  svc.state.users.tok9 = { id: 9, username: 'Ada', consent: true, settings: {}, friends: [], links: { twitch: 'ada' } };
  svc.state.rooms['OSU-AB12'] = {
    code: 'OSU-AB12', title: 'Friday Farm Night', map_count: 3, member_count: 1, owner_username: 'Ada', owner_id: 9,
    my_played: 0, members: [9],
  };
  // The Yours list answers from recording cards once one is seeded; the uploaded file joins it.
  svc.state.recordingCards.r1 = { card: { id: 'r1', kind: 'duel', title: 'Duel of the day', mine: { star: false, share: 'private' } }, owners: [7] };
  s = new Session();
  browser = s.fakeBrowser();
  // An osu!lazer export on this PC, for "Your plays".
  const exports = join(s.env.APPDATA, 'osu', 'exports');
  mkdirSync(exports, { recursive: true });
  copyFileSync(OSR, join(exports, 'Mira playing a map.osr'));
  await s.start();
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await until(() => hub('return location.pathname === "/hub.html" && document.readyState === "complete" && !!window.__library'), 'hub page', START_MS);
  await hub(SAYINGS);
});
after(async () => {
  await s?.stop();
  await svc?.close();
});


// Presses "Sign in with osu!" and does what the player does in the browser the program opened.
async function signInAs(newToken, user) {
  await tab('account');
  const seen = browser.opened().length;
  await until(() => hub(`const b = [...document.querySelectorAll('#acct button')].find((x) => x.textContent === 'Sign in with osu!');
    if (!b || b.disabled) return false; b.click(); return true`), 'the sign-in button');
  const url = await until(() => browser.opened()[seen], 'the browser opened on the sign-in page');
  const m = new RegExp('^' + svc.url.replace(/[.]/g, '\\.') + '/login\\?app_code=([0-9a-f]{48})$').exec(url);
  assert.ok(m, `the sign-in page with a one-time code: ${url}`);
  assert.equal((await fetch(url)).status, 200, 'the service knows the sign-in page');
  svc.complete(m[1], newToken, user);
  token = newToken;
  await until(async () => (await textOf('#acct')).includes('Signed in as Mira'), 'signed in');
  assert.equal(await hub('return Auth.token'), newToken);
  const polls = svc.requests('GET /api/app/poll').filter((r) => r.query.code === m[1]);
  assert.ok(polls.length >= 1, 'the program polled for its code');
  return m[1];
}

test('Hub: sign in through the browser, sign out, and in again', async () => {
  await signInAs('tok', { ...MIRA });
  const from = mark();
  await until(() => hub(`const b = [...document.querySelectorAll('#acct button')].find((x) => x.textContent === 'Sign out');
    if (!b) return false; b.click(); return true`), 'the sign-out button');
  await until(async () => (await textOf('#acct')).includes('Not signed in.'), 'signed out');
  assert.equal(await hub('return Auth.token'), null);
  const out = writesSince(from);
  assert.deepEqual(out.map(routeOf), ['POST /api/logout']);
  fromThePage(out[0]);
  assert.equal(svc.state.users.tok, undefined, 'the service ended the session');
  await signInAs('tok2', { ...MIRA });
});

test('Hub: feedback reaches the service with the app\'s facts', async () => {
  await tab('feedback');
  const version = await hub('return await window.__APP__.app.getVersion()');
  const message = 'The map list jumps back to the top after every play.';
  await click('#fb-kinds [data-k="idea"]');
  await typeInto('#fb-text', '  ' + message + '\n');
  const screen = await hub('return screen.width + "x" + screen.height');
  const osu = await hub('return document.getElementById("osu-pill").getAttribute("title") || ""');
  await oneWrite('#fb-send', async () => (await textOf('#fb-msg')) === 'Sent. Thank you!', 'the feedback sent',
    'POST /api/feedback', { kind: 'idea', message, app_version: version, info: { app: version, osu, os: '', screen, tab: 'feedback' } });
  assert.equal(await hub('return document.getElementById("fb-text").value'), '', 'the box is emptied');
});

test('Hub: a player\'s channel is reported with the reason and the words', async () => {
  await hub('ChannelPage.show(9); return true');
  await until(() => click('[data-ch-report]'), 'the channel\'s report button');
  await until(() => hub('const d = document.querySelector(".rp-dlg"); return !!d && d.open'), 'the report dialog');
  await hub(`const d = document.querySelector('.rp-dlg');
    d.querySelector('input[name="reason"][value="2"]').click();
    d.querySelector('textarea[name="more"]').value = '  posts the same link in every room ';
    return true`);
  await oneWrite('.rp-dlg [data-rp="send"]', async () => (await textOf('.rp-dlg .rp-st')) === 'Thanks: the admins will look at it.', 'the report sent',
    'POST /api/report', { kind: 'profile', ref: '9', reason: 'Spam or a scam: posts the same link in every room' });
  await until(() => hub('return !document.querySelector(".rp-dlg").open'), 'the dialog to close by itself');
});

test('Rooms: join by code, make it the active room and clear it again', async () => {
  await until(() => hub('return window.__liveUp === true'), 'the live link');
  await tab('rooms');
  const from = mark();
  await typeInto('#join-code', ' osu-ab12 ');
  await click('#join-btn');
  await until(async () => (await textOf('#join-msg')) === 'Joined!', 'joined');
  const card = '#rooms-list [data-code="OSU-AB12"]';
  await until(() => hub(`return !!document.querySelector('${card} [data-room="active"]')`), 'the room\'s card');
  await click(`${card} [data-room="active"]`);
  await until(() => svc.state.users.tok2.active_room === 'OSU-AB12', 'the account to hold the active room');
  await until(async () => (await textOf(card)).includes('● Active'), 'the card marked active');
  await click(`${card} [data-room="active"]`);
  await until(() => svc.state.users.tok2.active_room === null, 'the account\'s active room cleared');
  const out = writesSince(from);
  assert.deepEqual(out.map(routeOf), ['POST /api/rooms/join', 'PUT /api/me/active-room', 'PUT /api/me/active-room']);
  fromThePage(out[0], { code: 'OSU-AB12' });
  fromThePage(out[1], { code: 'OSU-AB12' });
  fromThePage(out[2], { code: null });
  assert.deepEqual(svc.state.rooms['OSU-AB12'].members, [9, 7]);
});

test('Profile: the links are saved and shown as the service keeps them', async () => {
  // The tab draws the form anew when it opens: the one to fill is the one drawn after this click.
  await hub('const old = document.querySelector("#acct-extra .pl-links"); if (old) old.dataset.old = "1"; return true');
  await tab('account');
  await until(() => hub('return !!document.querySelector("#acct-extra .pl-links:not([data-old]) [data-pl-save]")'), 'the profile links form');
  await typeInto('[data-pl-link="discord"]', 'mira.plays');
  await typeInto('[data-pl-link="youtube"]', '@MiraPlays');
  await typeInto('[data-pl-link="twitch"]', 'https://www.twitch.tv/miraplays');
  await oneWrite('#acct-extra [data-pl-save]', async () => (await textOf('#acct-extra .pl-msg')) === 'Saved', 'the links saved',
    'PATCH /api/me/profile', { discord: 'mira.plays', youtube: '@MiraPlays', twitch: 'https://www.twitch.tv/miraplays' });
  assert.deepEqual(svc.state.users.tok2.links, { discord: 'mira.plays', youtube: '@MiraPlays', twitch: 'miraplays' });
  assert.equal(await hub('return document.querySelector(\'[data-pl-link="twitch"]\').value'), 'miraplays', 'the form shows what is stored');
});

test('Replays: a replay on this PC is saved on the profile and shared by link', async () => {
  const bytes = readFileSync(OSR);
  const md5 = createHash('md5').update(bytes).digest('hex');
  await hub('window.__library.show("plays"); return true');
  const save = '#rp-files [data-rf-save]';
  await until(() => hub(`return !!document.querySelector('${save}')`), 'the export\'s row with Save');
  let from = mark();
  await click(save);
  await said(/^Saved on your profile$/);
  let out = writesSince(from);
  assert.deepEqual(out.map(routeOf), ['POST /api/replays']);
  const up = out[0];
  assert.deepEqual(up.query, { only_rooms: '0', keep: '1' });
  assert.equal(up.headers.authorization, 'Bearer ' + token);
  assert.equal(up.headers['content-type'], 'application/octet-stream');
  assert.equal(Number(up.headers['content-length']), bytes.length);
  assert.deepEqual(svc.state.savedReplays.map((r) => [r.owner, r.replay_md5, r.keep, r.share]), [[7, md5, true, 'public']]);
  const id = svc.state.savedReplays[0].id;

  // Yours: who may watch it, from everyone to those with the link.
  await hub('window.__library.show("mine"); return true');
  const vis = `[data-rpl-vis="file:${id}"]`;
  await until(() => hub(`if (document.querySelector('[data-mi="link"]')) return true;
    const b = document.querySelector('${vis}'); if (b) b.click(); return false`), 'the who-may-watch menu');
  from = mark();
  await click('[data-mi="link"]');
  await said(/^Shared by link/);
  out = writesSince(from);
  assert.deepEqual(out.map(routeOf), [`PATCH /api/replays/${id}`]);
  fromThePage(out[0], { share: 'link' });
  const kept = svc.state.savedReplays[0];
  assert.equal(kept.share, 'link');
  assert.match(kept.link, new RegExp(`/r/${id}\\?k=${kept.key}$`));
});

test('Skins: an uploaded skin reaches the service under its own name', async () => {
  const bytes = readFileSync(OSK);
  await tab('skins');
  await until(() => hub('const b = document.querySelector(".sg-upload"); return !!b && !b.hidden'), 'the upload button');
  const from = mark();
  await hub(`const bytes = new Uint8Array(${JSON.stringify([...bytes])});
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'Mira ✦ Blue (2025).osk'));
    const input = document.querySelector('.sg-file');
    input.files = dt.files;
    input.dispatchEvent(new Event('change'));
    return true`);
  await until(async () => ((await textOf('.sg-status')) || '').includes('Added to your skins'), 'the skin added');
  const out = writesSince(from);
  assert.deepEqual(out.map(routeOf), ['POST /api/me/skins']);
  const up = out[0];
  assert.deepEqual(up.query, { name: 'Mira ✦ Blue (2025)' });
  assert.equal(up.headers.authorization, 'Bearer ' + token);
  assert.equal(up.headers['content-type'], 'application/zip');
  assert.equal(Number(up.headers['content-length']), bytes.length);
  assert.deepEqual(svc.state.skinUploads.map((u) => [u.user, u.name, u.size]), [[7, 'Mira ✦ Blue (2025)', bytes.length]]);
});

test('Overlays: a layout is published as a short code and read back from it', async () => {
  const label = 'live';
  await hub(`await window.__APP__.core.invoke('set_widget_enabled', { label: '${label}', enabled: true }); return true`);
  await tab('overlays');
  await until(() => click('[data-share-get]'), 'the "Get a code" button');
  const code = await until(() => hub('const o = document.querySelector("[data-share-out]"); return o && /^[A-Z0-9]{4,8}$/.test(o.value) ? o.value : null'),
    'the short code');
  const post = svc.requests('POST /api/layouts');
  assert.equal(post.length, 1);
  assert.match(post[0].json.data, /^OSUL\d:/);
  fromThePage(post[0], { data: post[0].json.data });
  assert.equal(svc.state.layouts[code], post[0].json.data);

  // Another layout meanwhile; the code brings the published one back.
  await hub(`await window.__APP__.core.invoke('set_widget_enabled', { label: '${label}', enabled: false }); return true`);
  await typeInto('[data-share-in]', code.toLowerCase());
  await click('[data-share-use]');
  const get = await until(() => svc.requests(`GET /api/layouts/${code}`)[0], 'the code looked up');
  fromThePage(get);
  await until(async () => (await hub('return await window.__APP__.core.invoke("get_overlay_cfg")'))[label].enabled === true,
    'the published layout back');
});
