// The fake service's replay, recording, session, play and map routes: what the replay library,
// the replay files page, statistics, the session report, video export and skin uploads ask of the
// online service. startService (service.mjs) asks routeMaps first; null means "not one of these".
// State (seeded per test, beside service.mjs's own):
//   savedReplays   uploaded .osr files: {id, owner, replay_md5, beatmap_md5, mods, accuracy,
//                  max_combo, n300, n100, n50, nmiss, played_at, uploaded_at, map, share, star,
//                  key, player}; POST /api/replays adds one (its bytes also go to `replays`, so the
//                  download route of service.mjs serves them)
//   beatmapsByMd5  checksum -> beatmap record answered by /api/beatmaps/md5/
//   recordingCards id -> {card, owners: [user ids], data (text of /data?plain=1)}; the lists by
//                  scope answer from these once any is seeded
//   replayRoom     the `room` record of the lists ({limit, used, over, removal_at, skin})
//   tournaments    matches of /api/watch/recent
//   sessions       user id -> [SessionSummary] (newest first); sessionDetails "start-end" -> detail
//   myPlays        user id -> [PlayRecord]; playsSummary user id -> PlaysSummary
//   osuFiles       beatmap id -> .osu text; mapAudio "set-beatmap" -> Buffer (no token needed)
//   skinUploads    [{user, method, name, size, hash}]; GET /api/me/skins lists the added ones
import { createHash } from 'node:crypto';

export function mapsState() {
  return {
    savedReplays: [], beatmapsByMd5: {}, recordingCards: {}, replayRoom: null, tournaments: [],
    sessions: {}, sessionDetails: {}, myPlays: {}, playsSummary: {}, osuFiles: {}, mapAudio: {},
    skinUploads: [],
  };
}

const MAX_PLAYS_POST = 50;
const MIN_OSR = 100;
const MAX_OSR = 4 * 1024 * 1024;

const limitOf = (q, fallback) => {
  const n = Number(q.get('limit'));
  return Number.isInteger(n) && n > 0 ? n : fallback;
};

// One request: {status, body} / {status, bytes} / {status, text}, or null for another route.
export function routeMaps(svc, method, url, user, json, raw) {
  const st = svc.state;
  const p = url.pathname;
  const q = url.searchParams;
  const ok = (body) => ({ status: 200, body });
  const fail = (status, error) => ({ status, body: { error } });
  const needUser = () => fail(401, 'logged out');
  let m;

  if (method === 'POST' && p === '/api/replays') {
    if (!user) return needUser();
    if (!raw || raw.length < MIN_OSR || raw.length > MAX_OSR) return { status: 400, body: { error: 'not a replay file', reason: 'size' } };
    const md5 = createHash('md5').update(raw).digest('hex');
    // The program writes the flags 1 or 0; older callers wrote true or false.
    const flag = (k) => q.get(k) === '1' || q.get(k) === 'true';
    const onlyRooms = flag('only_rooms');
    const keep = flag('keep');
    const have = st.savedReplays.find((r) => r.owner === user.id && r.replay_md5 === md5);
    if (have) return ok({ replay: have, duplicate: true });
    const id = Object.keys(st.replays).reduce((n, k) => Math.max(n, Number(k) || 0), 0) + 1;
    const replay = {
      id, owner: user.id, replay_md5: md5, uploaded_at: Date.now(), share: onlyRooms ? 'private' : 'public',
      star: false, keep, key: null, link: null, player: user.username, others: false,
    };
    st.savedReplays.push(replay);
    st.replays[id] = { description: replay, bytes: [...raw], key: null, owner: user.id, sharedWith: [] };
    return ok({ replay, duplicate: false });
  }
  if ((m = /^\/api\/replays\/(\d+)(\/link)?$/.exec(p)) && (method === 'PATCH' || method === 'DELETE' || (method === 'POST' && m[2]))) {
    if (!user) return needUser();
    const at = st.savedReplays.findIndex((r) => String(r.id) === m[1] && r.owner === user.id);
    if (at < 0) return fail(404, 'not found');
    const r = st.savedReplays[at];
    if (method === 'DELETE') {
      st.savedReplays.splice(at, 1);
      delete st.replays[m[1]];
      return ok({ ok: true });
    }
    const linkOf = () => {
      if (!r.key) r.key = createHash('md5').update(`${r.id}:${r.replay_md5}`).digest('hex').slice(0, 16);
      r.link = `${svc.url}/r/${r.id}?k=${r.key}`;
      if (st.replays[m[1]]) st.replays[m[1]].key = r.key;
    };
    if (method === 'POST') {
      const listed = r.share === 'private';
      if (listed) r.share = 'link';
      linkOf();
      return ok({ share: r.share, link: r.link, key: r.key, listed });
    }
    if (json && ['private', 'link', 'public'].includes(json.share)) {
      r.share = json.share;
      if (r.share === 'link') linkOf();
    } else if (json && typeof json.star === 'boolean') {
      r.star = json.star;
    } else {
      return fail(400, 'share or star');
    }
    return ok({ share: r.share, link: r.link, key: r.key, star: r.star });
  }
  if (method === 'GET' && p === '/api/me/replays') {
    if (!user) return needUser();
    const mine = st.savedReplays.filter((r) => r.owner === user.id);
    return ok({ replays: mine.slice(0, limitOf(q, 50)) });
  }
  if (method === 'GET' && (m = /^\/api\/beatmaps\/md5\/([^/]+)$/.exec(p))) {
    const b = st.beatmapsByMd5[m[1].toLowerCase()];
    return b ? ok({ beatmap: b }) : fail(404, 'That map is not on osu!.');
  }

  // Recordings: the lists by scope (service.mjs keeps the plain /api/recordings list), one card,
  // its link, its text, deleting the player's copy.
  // Tests that seed only service.mjs's `lists.recordings` keep its plain answer.
  if (method === 'GET' && p === '/api/recordings' && q.has('scope') && Object.keys(st.recordingCards).length) {
    const scope = q.get('scope');
    if (!['mine', 'friends', 'everyone', 'public'].includes(scope)) return fail(400, 'bad scope');
    if (scope !== 'public' && scope !== 'everyone' && !user) return needUser();
    let items = Object.values(st.recordingCards).filter((r) => {
      if (scope === 'mine') return r.owners.includes(user.id);
      if (scope === 'friends') return r.owners.some((o) => (user.friends || []).includes(o));
      return r.card.share === undefined || r.card.share === 'public';
    }).map((r) => r.card);
    if (scope === 'mine' && q.get('files') === '1') {
      items = items.concat(st.savedReplays.filter((r) => r.owner === user.id).map((r) => ({ id: `f${r.id}`, kind: 'file', file: r })));
    }
    if (q.get('kind')) items = items.filter((c) => c.kind === q.get('kind'));
    if (q.get('star') === '1') items = items.filter((c) => c.star || (c.mine && c.mine.star));
    const total = items.length;
    const body = { items: items.slice(0, limitOf(q, 20)), total };
    if (scope !== 'public') body.scope = scope;
    if (scope === 'mine' && st.replayRoom) body.room = st.replayRoom;
    return ok(body);
  }
  if ((m = /^\/api\/recordings\/(?!of\/)([^/]+)(\/link|\/data)?$/.exec(p))) {
    const r = st.recordingCards[m[1]];
    if (!r) return fail(404, 'No recording with that id.');
    if (method === 'GET' && m[2] === '/data') return { status: 200, text: r.data || '' };
    if (method === 'GET' && !m[2]) return ok(r.card);
    if (!user) return needUser();
    if (!r.owners.includes(user.id)) return fail(403, 'not yours');
    if (method === 'POST' && m[2] === '/link') {
      r.card.link = `${svc.url}/w/${m[1]}`;
      return ok(r.card);
    }
    if (method === 'PATCH' && !m[2]) {
      if (json && typeof json.share === 'string') r.card.mine = { ...(r.card.mine || {}), share: json.share };
      else if (json && typeof json.star === 'boolean') r.card.mine = { ...(r.card.mine || {}), star: json.star };
      else return fail(400, 'share or star');
      return ok(r.card);
    }
    if (method === 'DELETE' && !m[2]) {
      r.owners = r.owners.filter((o) => o !== user.id);
      if (!r.owners.length) delete st.recordingCards[m[1]];
      return ok({ room: st.replayRoom });
    }
    return fail(405, 'method');
  }
  if (method === 'GET' && p === '/api/watch/recent') {
    const kind = q.get('kind');
    return ok({ matches: st.tournaments.filter((x) => !kind || !x.kind || x.kind === kind).slice(0, limitOf(q, 12)) });
  }

  // Sessions and plays of the signed-in player.
  if (method === 'GET' && p === '/api/me/sessions') {
    if (!user) return needUser();
    const before = q.has('before') ? Number(q.get('before')) : Infinity;
    const list = (st.sessions[user.id] || []).filter((s) => Number(s.start) < before);
    return ok({ sessions: list.slice(0, limitOf(q, 20)) });
  }
  if (method === 'GET' && p === '/api/me/sessions/detail') {
    if (!user) return needUser();
    const start = Number(q.get('start'));
    const end = Number(q.get('end'));
    if (!Number.isFinite(start) || !Number.isFinite(end)) return fail(400, 'start and end must be times in ms');
    return ok(st.sessionDetails[`${start}-${end}`] || { plays: [] });
  }
  if (p === '/api/me/plays' && method === 'POST') {
    if (!user) return needUser();
    const plays = json && json.plays;
    if (!Array.isArray(plays) || plays.length > MAX_PLAYS_POST) return fail(400, `plays: a list of at most ${MAX_PLAYS_POST}`);
    (st.myPlays[user.id] = st.myPlays[user.id] || []).push(...plays);
    return ok({ ok: true, stored: plays.length });
  }
  if (p === '/api/me/plays' && method === 'GET') {
    if (!user) return needUser();
    let plays = st.myPlays[user.id] || [];
    if (q.get('outcome') && q.get('outcome') !== 'all') plays = plays.filter((x) => !x.outcome || x.outcome === q.get('outcome'));
    return ok({ plays: plays.slice(0, limitOf(q, 50)), total: plays.length });
  }
  if (p === '/api/me/plays/summary' && method === 'GET') {
    if (!user) return needUser();
    return ok(st.playsSummary[user.id] || {});
  }

  // Maps: the service's .osu copy, and the song without a token.
  if (method === 'GET' && (m = /^\/api\/osu-file\/(\d+)$/.exec(p))) {
    const text = st.osuFiles[m[1]];
    return text === undefined ? fail(404, 'not found') : { status: 200, text };
  }
  if (method === 'GET' && (m = /^\/api\/map-audio\/(\d+)$/.exec(p))) {
    const song = st.mapAudio[`${m[1]}-${q.get('b') || 0}`] || st.mapAudio[m[1]];
    return song ? { status: 200, bytes: Buffer.from(song) } : fail(404, 'not found');
  }

  // Skin uploads: POST /api/me/skins (add) and PUT /api/me/skin (replace), a zip body.
  if ((method === 'POST' && p === '/api/me/skins') || (method === 'PUT' && p === '/api/me/skin')) {
    if (!user) return needUser();
    const name = q.get('name') || '';
    if (!name) return fail(400, 'name');
    if (!raw || raw.length < 4 || raw[0] !== 0x50 || raw[1] !== 0x4b) return fail(400, 'not a zip');
    // Skins are known by the checksum of their bytes: a second add of the same one adds nothing.
    const hash = createHash('md5').update(raw).digest('hex');
    const added = !(method === 'POST' && st.skinUploads.some((u) => u.user === user.id && u.method === 'POST' && u.hash === hash));
    st.skinUploads.push({ user: user.id, method, name, size: raw.length, hash });
    return ok({ ok: true, name, hash, added });
  }
  // The player's kept skins ({skins, max, max_mb}) and the shared ones (none here).
  if (method === 'GET' && p === '/api/me/skins') {
    if (!user) return needUser();
    const seen = new Map();
    for (const u of st.skinUploads) if (u.user === user.id && u.method === 'POST' && !seen.has(u.hash)) seen.set(u.hash, { hash: u.hash, name: u.name, current: false, kind: 'up', hidden: false });
    return ok({ skins: [...seen.values()], max: 20, max_mb: 30 });
  }
  if (method === 'GET' && p === '/api/skins') return ok({ skins: [], more: false });
  return null;
}
