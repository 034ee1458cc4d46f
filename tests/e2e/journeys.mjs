// What the journeys share: the writes the fake service received and the checks of a request a
// page made through the program, and for the watching journeys a replay file of a built play kept
// on the service with its map, so the theater can open it by its link.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { run, waitFor } from './harness.mjs';

const require = createRequire(import.meta.url);
const { OsuMap } = require('../ui/engine/load.js');
const { buildPlay, mapText } = require('../ui/engine/play-builder.js');

export const MAP_ID = 4242;
export const REPLAY_ID = 1;

// A minute of circles, one a second, and a play of it: long enough to seek and pause in.
export function seedReplay(svc, owner) {
  const rows = Array.from({ length: 60 }, (_, i) => `${100 + (i % 5) * 70},${120 + (i % 3) * 60},${1000 + i * 1000},1,0`);
  const text = mapText({ ar: 8, rows });
  const md5 = createHash('md5').update(text).digest('hex');
  const { osr } = buildPlay(OsuMap.parse(text), {}, { beatmapMd5: md5 });
  const bytes = Buffer.from(osr);
  const map = { beatmap_id: MAP_ID, beatmapset_id: 77, artist: 'Camellia', title: 'Watch Together', version: 'Minute', creator: 'Mira', stars: 4.2 };
  svc.state.beatmapsByMd5[md5] = map;
  svc.state.osuFiles[MAP_ID] = text;
  const row = {
    id: REPLAY_ID, owner: owner.id, user: { id: owner.id, username: owner.username, avatar_url: '' }, others: false,
    replay_md5: createHash('md5').update(bytes).digest('hex'), beatmap_md5: md5, share: 'public', star: false, key: null,
    link: null, featured: false, map, uploaded_at: Date.now(), description: '',
  };
  svc.state.savedReplays.push(row);
  svc.state.replays[REPLAY_ID] = { description: { replay: row }, bytes: [...bytes], key: null, owner: owner.id, sharedWith: [] };
  return { bytes, map, row };
}

// What came in that changes something, from a point of the log on, without what the hub sends
// by itself meanwhile (its presence, the language and the View options kept on the account, the
// views a replay counts when it starts playing, the skin the app uses sent to the account), and
// not the routes named in `also`.
const BACKGROUND = ['POST /api/me/presence/beat', 'PATCH /api/me/settings', 'PUT /api/me/view', 'POST /api/me/skin/default', 'PUT /api/me/skin'];
export const routeOf = (r) => `${r.method} ${r.path}`;
export function writesSince(svc, from, also = []) {
  return svc.log.slice(from).filter((r) => r.method !== 'GET' && r.method !== 'OPTIONS' && !BACKGROUND.includes(routeOf(r)) && !also.includes(routeOf(r))
    && !/^\/api\/social\/(file|rec)\/[^/]+\/view$/.test(r.path));
}

// A request of a page through the program: the player's token, and a JSON body sent as JSON.
export function fromThePage(r, token, json) {
  assert.equal(r.headers.authorization, 'Bearer ' + token, `${routeOf(r)} carries the player's token`);
  assert.equal(r.headers.accept, 'application/json', `${routeOf(r)} asks for JSON`);
  if (json === undefined) {
    assert.equal(r.body, '', `${routeOf(r)} has no body`);
    return;
  }
  assert.equal(r.headers['content-type'], 'application/json', `${routeOf(r)} says its body is JSON`);
  assert.deepEqual(r.json, json, `${routeOf(r)} body`);
}

// Driving the hub page of a program: scripts, clicks and typing as the player's, and waits that
// are generous for a busy machine. `said` waits for a toast recorded after SAYINGS ran.
export const SAYINGS = `window.__said = []; const o = window.__say;
  window.__say = (t, bad, ...r) => { window.__said.push([String(t), !!bad]); return o && o(t, bad, ...r); }; return true`;
export function hubTools(app) {
  const hub = (body) => run(app(), 'hub', body);
  const until = (check, what, timeout = 45000) => waitFor(check, { what, timeout, interval: 100 });
  const q = (sel) => `document.querySelector(${JSON.stringify(sel)})`;
  return {
    hub, until,
    tab: (name) => hub(`document.querySelector('.side [data-tab="${name}"], [data-tab="${name}"]').click(); return true`),
    typeInto: (sel, value) => hub(`const el = ${q(sel)};
      el.value = ${JSON.stringify(value)}; el.dispatchEvent(new Event('input', { bubbles: true })); return true`),
    click: (sel) => hub(`const el = ${q(sel)}; if (!el) return false; el.click(); return true`),
    textOf: (sel) => hub(`const el = ${q(sel)}; return el ? el.textContent : null`),
    said: (re) => until(() => hub(`return window.__said.find((x) => ${re}.test(x[0])) || null`), `the hub to say ${re}`),
  };
}
