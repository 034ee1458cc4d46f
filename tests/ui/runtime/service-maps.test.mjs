// The fake service's replay, recording, session, play, map and skin routes behave as the pages
// rely on: binary bodies arrive whole, answers carry the fields the pages read, the token is
// asked for where the service asks for it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { startService } from '../../fakes/service.mjs';

async function service(t) {
  const svc = await startService();
  t.after(() => svc.close());
  svc.seed({ users: { tk: { id: 3, username: 'Tallow', friends: [4] }, tk4: { id: 4, username: 'Ash', friends: [3] } } });
  const call = async (method, path, { token = 'tk', body, json } = {}) => {
    const headers = token ? { Authorization: 'Bearer ' + token } : {};
    if (json !== undefined) headers['Content-Type'] = 'application/json';
    const res = await fetch(svc.url + path, { method, headers, body: json !== undefined ? JSON.stringify(json) : body });
    const type = res.headers.get('content-type') || '';
    const data = type.includes('json') ? await res.json() : Buffer.from(await res.arrayBuffer());
    return { status: res.status, type, data };
  };
  return { svc, call };
}

test('replay files: upload of raw bytes, duplicates, share and link, the list, delete', async (t) => {
  const { svc, call } = await service(t);
  // Bytes that are not UTF-8: a text decode on the way would change them.
  const osr = Buffer.from(Array.from({ length: 300 }, (_, i) => (i * 37 + 200) & 0xff));
  assert.equal((await call('POST', '/api/replays?only_rooms=false&keep=true', { token: null, body: osr })).status, 401);
  assert.equal((await call('POST', '/api/replays?only_rooms=false&keep=true', { body: osr.subarray(0, 99) })).status, 400);
  const first = await call('POST', '/api/replays?only_rooms=false&keep=true', { body: osr });
  assert.equal(first.status, 200);
  assert.equal(first.data.duplicate, false);
  assert.equal(first.data.replay.replay_md5, createHash('md5').update(osr).digest('hex'));
  const again = await call('POST', '/api/replays?only_rooms=true&keep=false', { body: osr });
  assert.deepEqual([again.data.duplicate, again.data.replay.id], [true, first.data.replay.id]);
  const id = first.data.replay.id;
  const download = await call('GET', `/api/replays/${id}/download`);
  assert.equal(download.status, 200);
  assert.ok(download.data.equals(osr));

  const priv = await call('PATCH', `/api/replays/${id}`, { json: { share: 'private' } });
  assert.deepEqual(priv.data, { share: 'private', link: null, key: null, star: false });
  const link = await call('POST', `/api/replays/${id}/link`);
  assert.equal(link.data.listed, true);
  assert.equal(link.data.share, 'link');
  assert.match(link.data.link, new RegExp(`/r/${id}\\?k=${link.data.key}$`));
  // Anyone with the key downloads it.
  assert.equal((await call('GET', `/api/replays/${id}/download?k=${link.data.key}`, { token: null })).status, 200);
  assert.equal((await call('PATCH', `/api/replays/${id}`, { json: { star: true } })).data.star, true);
  assert.equal((await call('PATCH', `/api/replays/${id}`, { json: {} })).status, 400);
  assert.equal((await call('PATCH', `/api/replays/${id}`, { token: 'tk4', json: { star: false } })).status, 404);

  const mine = await call('GET', '/api/me/replays?limit=200');
  assert.deepEqual(mine.data.replays.map((r) => r.id), [id]);
  assert.deepEqual((await call('GET', '/api/me/replays?limit=200', { token: 'tk4' })).data.replays, []);
  assert.equal((await call('DELETE', `/api/replays/${id}`)).status, 200);
  assert.deepEqual((await call('GET', '/api/me/replays?limit=5')).data.replays, []);
  assert.equal((await call('GET', `/api/replays/${id}/download`)).status, 404);
  assert.equal(svc.requests('POST /api/replays')[0].query.keep, 'true');
});

test('maps: the beatmap by checksum, the .osu copy and the song without a token', async (t) => {
  const { svc, call } = await service(t);
  svc.seed({
    beatmapsByMd5: { ['a'.repeat(32)]: { id: 7, beatmapset_id: 70, version: 'Hard' } },
    osuFiles: { 7: 'osu file format v14\n' },
    mapAudio: { '70-7': Buffer.from([0, 255, 1]) },
  });
  assert.equal((await call('GET', '/api/beatmaps/md5/' + 'A'.repeat(32))).data.beatmap.beatmapset_id, 70);
  const missing = await call('GET', '/api/beatmaps/md5/' + 'b'.repeat(32));
  assert.equal(missing.status, 404);
  assert.match(missing.data.error, /not on osu/i);
  const osu = await call('GET', '/api/osu-file/7');
  assert.equal(osu.data.toString(), 'osu file format v14\n');
  assert.match(osu.type, /^text\/plain/);
  assert.equal((await call('GET', '/api/osu-file/8')).status, 404);
  const song = await call('GET', '/api/map-audio/70?b=7', { token: null });
  assert.deepEqual([...song.data], [0, 255, 1]);
  assert.equal((await call('GET', '/api/map-audio/70?b=8', { token: null })).status, 404);
});

test('recordings: lists by scope with the room, one card, its link, its text, delete', async (t) => {
  const { svc, call } = await service(t);
  svc.seed({
    replayRoom: { limit: 100, used: 10, over: false, removal_at: 0, skin: 0 },
    recordingCards: {
      r1: { card: { id: 'r1', kind: 'duel', title: 'Mine', share: 'private' }, owners: [3], data: '{"t":1}\n{"t":2}\n' },
      r2: { card: { id: 'r2', kind: 'run', title: "Ash's", share: 'public' }, owners: [4] },
    },
    tournaments: Array.from({ length: 15 }, (_, i) => ({ code: 'T' + i, kind: 'tournament' })),
  });
  const mine = await call('GET', '/api/recordings?scope=mine&limit=10&sort=new&files=1');
  assert.deepEqual(mine.data.items.map((c) => c.id), ['r1']);
  assert.deepEqual([mine.data.scope, mine.data.total, mine.data.room.limit], ['mine', 1, 100]);
  assert.deepEqual((await call('GET', '/api/recordings?scope=friends&limit=10')).data.items.map((c) => c.id), ['r2']);
  const everyone = await call('GET', '/api/recordings?scope=public&limit=10', { token: null });
  assert.deepEqual([everyone.data.items.map((c) => c.id), 'scope' in everyone.data], [['r2'], false]);
  assert.equal((await call('GET', '/api/recordings?scope=mine', { token: null })).status, 401);
  assert.equal((await call('GET', '/api/recordings/r1')).data.title, 'Mine');
  assert.equal((await call('GET', '/api/recordings/r1/data?plain=1')).data.toString(), '{"t":1}\n{"t":2}\n');
  assert.match((await call('POST', '/api/recordings/r1/link')).data.link, /\/w\/r1$/);
  assert.equal((await call('PATCH', '/api/recordings/r1', { json: { star: true } })).data.mine.star, true);
  assert.equal((await call('PATCH', '/api/recordings/r2', { json: { star: true } })).status, 403);
  assert.deepEqual((await call('DELETE', '/api/recordings/r1')).data, { room: { limit: 100, used: 10, over: false, removal_at: 0, skin: 0 } });
  assert.equal((await call('GET', '/api/recordings/r1')).status, 404);
  assert.equal((await call('GET', '/api/watch/recent?limit=12&kind=tournament')).data.matches.length, 12);
});

test('sessions and plays of the signed-in player', async (t) => {
  const { svc, call } = await service(t);
  svc.seed({
    sessions: { 3: [{ start: 3000, end: 3500 }, { start: 2000, end: 2500 }, { start: 1000, end: 1500 }] },
    sessionDetails: { '2000-2500': { plays: [{ beatmap_id: 1 }] } },
    playsSummary: { 3: { totals: { plays: 2 } } },
  });
  assert.deepEqual((await call('GET', '/api/me/sessions?limit=2&top=0')).data.sessions.map((s) => s.start), [3000, 2000]);
  assert.deepEqual((await call('GET', '/api/me/sessions?limit=5&top=0&before=2500')).data.sessions.map((s) => s.start), [2000, 1000]);
  assert.deepEqual((await call('GET', '/api/me/sessions/detail?start=2000&end=2500')).data.plays, [{ beatmap_id: 1 }]);
  assert.deepEqual((await call('GET', '/api/me/sessions/detail?start=9&end=10')).data, { plays: [] });
  assert.equal((await call('GET', '/api/me/sessions/detail?start=x&end=10')).status, 400);
  assert.equal((await call('GET', '/api/me/sessions', { token: null })).status, 401);

  const plays = Array.from({ length: 51 }, (_, i) => ({ beatmap_id: i, outcome: 'pass' }));
  assert.equal((await call('POST', '/api/me/plays', { json: { plays } })).status, 400);
  assert.equal((await call('POST', '/api/me/plays', { json: { plays: plays.slice(0, 50) } })).data.stored, 50);
  const got = await call('GET', '/api/me/plays?sort=new&outcome=pass&limit=10&tz=0');
  assert.deepEqual([got.data.plays.length, got.data.total], [10, 50]);
  assert.deepEqual((await call('GET', '/api/me/plays/summary?range=all&tz=0')).data, { totals: { plays: 2 } });
  assert.deepEqual((await call('GET', '/api/me/plays/summary?range=all&tz=0', { token: 'tk4' })).data, {});
});

test('skins: add with POST, replace with PUT, a zip body only', async (t) => {
  const { svc, call } = await service(t);
  const zip = Buffer.from([0x50, 0x4b, 3, 4, 0, 0]);
  assert.equal((await call('POST', '/api/me/skins?name=My%20Skin', { body: zip })).data.name, 'My Skin');
  assert.equal((await call('PUT', '/api/me/skin?name=My%20Skin', { body: zip })).status, 200);
  assert.equal((await call('POST', '/api/me/skins?name=x', { body: Buffer.from('not a zip') })).status, 400);
  assert.equal((await call('POST', '/api/me/skins', { body: zip })).status, 400);
  assert.equal((await call('POST', '/api/me/skins?name=x', { token: null, body: zip })).status, 401);
  assert.deepEqual(svc.state.skinUploads.map((u) => [u.method, u.name, u.size]), [['POST', 'My Skin', 6], ['PUT', 'My Skin', 6]]);
});
