// The fake service's routes of the player's own account that pages write to: the profile (its
// links and the replay pinned first), the active room, feedback and reports. Each checks the
// shape of what it receives as the service would and refuses anything else with 400, so a page
// that sends the wrong body fails its test instead of being answered.
//   GET   /api/users/<id>/profile   {user {id, username, links}, featured, relation}
//   PATCH /api/me/profile           {discord, youtube, twitch} (texts, at most 200 characters) ->
//                                   {links}; or {featured: {kind "file"|"rec", id} | null} -> {featured}
//   PUT   /api/me/active-room       {code: a room the player is in, or null} -> {ok, code}
//   POST  /api/feedback             {kind, message (5 to 2000), app_version, info?} -> {ok}
//   POST  /api/report               {kind, ref (text), reason (1 to 300)} -> {ok}
// State: a user's `links`, `featured` and `active_room` (its GET /api/me answer carries that).
const LINK_KINDS = ['discord', 'youtube', 'twitch'];
const FEEDBACK_KINDS = ['bug', 'idea', 'other'];
const REPORT_KINDS = ['profile', 'comment', 'replay'];
const INFO_KEYS = ['app', 'osu', 'os', 'screen', 'tab'];

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const onlyKeys = (o, allowed) => Object.keys(o).every((k) => allowed.includes(k));
const text = (v, min, max) => typeof v === 'string' && v.length >= min && v.length <= max;

export function accountRoute(svc, method, p, user, json) {
  const st = svc.state;
  const ok = (body) => ({ status: 200, body });
  const fail = (status, error) => ({ status, body: { error } });
  let m;
  if (method === 'GET' && (m = /^\/api\/users\/(\d+)\/profile$/.exec(p))) {
    const who = Object.values(st.users).find((u) => u && u.id === Number(m[1]));
    if (!who) return fail(404, 'No such player.');
    const rel = user && user.id !== who.id ? ((user.friends || []).includes(who.id) ? 'friends' : 'none') : 'none';
    return ok({
      user: { id: who.id, username: who.username, avatar_url: '', links: who.links || {}, country: who.country || '', created_at: 0 },
      featured: who.featured || null, relation: rel, follows: { followers: 0, following: 0 },
      stats: { rooms: 0, scores: 0, best_pp: 0 }, top: [], replays: [], recs: [], runs: [], plus: {},
    });
  }
  const route = `${method} ${p}`;
  if (!['PATCH /api/me/profile', 'PUT /api/me/active-room', 'POST /api/feedback', 'POST /api/report'].includes(route)) return null;
  if (!user) return fail(401, 'logged out');
  if (!isObj(json)) return fail(400, 'A JSON object is needed');
  if (route === 'PATCH /api/me/profile') {
    if ('featured' in json) {
      const f = json.featured;
      if (Object.keys(json).length !== 1 || (f !== null && !(isObj(f) && onlyKeys(f, ['kind', 'id'])
        && ['file', 'rec'].includes(f.kind) && (Number.isInteger(f.id) || text(f.id, 1, 64))))) return fail(400, 'featured: {kind, id} or null');
      user.featured = f === null ? null : { kind: f.kind, id: f.id };
      return ok({ featured: user.featured });
    }
    if (!Object.keys(json).length || !onlyKeys(json, LINK_KINDS) || !Object.values(json).every((v) => text(v, 0, 200))) {
      return fail(400, 'links: discord, youtube and twitch as text');
    }
    const links = { ...(user.links || {}) };
    for (const [k, v] of Object.entries(json)) {
      const kept = v.trim().replace(/^https:\/\/(www\.)?(youtube\.com|twitch\.tv)\//, '');
      if (kept) links[k] = kept; else delete links[k];
    }
    user.links = links;
    return ok({ links });
  }
  if (route === 'PUT /api/me/active-room') {
    if (!onlyKeys(json, ['code']) || !('code' in json) || (json.code !== null && !text(json.code, 1, 32))) return fail(400, 'code: a room code or null');
    if (json.code !== null) {
      const room = st.rooms[json.code];
      if (!room || !(room.members || []).includes(user.id)) return fail(404, 'You are not in that room.');
    }
    user.active_room = json.code;
    return ok({ ok: true, code: json.code });
  }
  if (route === 'POST /api/feedback') {
    const info = json.info;
    const good = onlyKeys(json, ['kind', 'message', 'app_version', 'info']) && FEEDBACK_KINDS.includes(json.kind)
      && text(json.message, 5, 2000) && json.message === json.message.trim() && typeof json.app_version === 'string'
      && (info === undefined || (isObj(info) && onlyKeys(info, INFO_KEYS) && INFO_KEYS.every((k) => typeof info[k] === 'string')));
    if (!good) return fail(400, 'feedback: kind, message, app_version and info');
    st.feedback.push({ user: user.id, body: json });
    return ok({ ok: true });
  }
  const good = onlyKeys(json, ['kind', 'ref', 'reason']) && REPORT_KINDS.includes(json.kind)
    && text(json.ref, 1, 64) && text(json.reason, 1, 300);
  if (!good) return fail(400, 'report: kind, ref and reason');
  st.reports.push({ user: user.id, body: json });
  return ok({ ok: true });
}
