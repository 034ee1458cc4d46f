// The fake service's watching routes that pages write to: likes, views and comments of a replay,
// clips cut from a replay file, the player's stream record with its moderators and mutes, map
// requests of a stream and the words of watching together. Each checks the shape of its JSON body
// and refuses another with 400; what they keep is in svc.state.social:
//   likes     "kind:ref" -> Set of user ids        views  "kind:ref" -> count
//   comments  [{id, on ("kind:ref"), user, parent, body, at, likes: Set, pinned, hearted}]
//   clips     [{user, replay, from, to, name}]      streams  user id -> stream record
//   requests  user id -> [{id, by, map}]            together [{from, body}]
// A `together` word goes, as the live link's `together` message, to the friend of a "dm:" chat
// (named after the sender on their side) or to every other player's /ws for a group.
const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const onlyKeys = (o, allowed) => Object.keys(o).every((k) => allowed.includes(k));
const bool = (v) => typeof v === 'boolean';
const text = (v, min, max) => typeof v === 'string' && v.length >= min && v.length <= max;
const count = (v) => Number.isInteger(v) && v >= 0;

function socialState(st) {
  return st.social || (st.social = { likes: {}, views: {}, comments: [], clips: [], streams: {}, requests: {}, together: [], nid: 0 });
}
function streamOf(so, user) {
  return so.streams[user.id] || (so.streams[user.id] = { title: '', chat: true, requests: false, slow: 0, mods: [], mutes: [], words: '' });
}

export function socialRoute(svc, method, p, q, user, json) {
  const st = svc.state;
  const so = socialState(st);
  const ok = (body) => ({ status: 200, body });
  const fail = (status, error) => ({ status, body: { error } });
  const bad = (what) => fail(400, what);
  const users = () => Object.values(st.users);
  let m;
  const social = (key) => {
    const [kind, ref] = key.split(':');
    return {
      likes: (so.likes[key] || new Set()).size, views: so.views[key] || 0, liked: !!(user && so.likes[key] && so.likes[key].has(user.id)),
      comments: so.comments.filter((c) => c.on === key).length, kind, ref,
    };
  };
  const commentOut = (c) => ({
    id: c.id, user: { id: c.user.id, username: c.user.username, avatar_url: '' }, parent: c.parent, pinned: c.pinned,
    creator: false, at: c.at, body: c.body, liked: !!(user && c.likes.has(user.id)), likes: c.likes.size, hearted: c.hearted,
    can_delete: !!(user && user.id === c.user.id),
  });

  if ((m = /^\/api\/social\/(file|rec)\/([^/]+)(\/like|\/view|\/comments)?$/.exec(p))) {
    const key = m[1] + ':' + decodeURIComponent(m[2]);
    if (method === 'GET' && !m[3]) return ok(social(key));
    if (method === 'GET' && m[3] === '/comments') {
      const top = so.comments.filter((c) => c.on === key && !c.parent);
      const list = (q.get('sort') === 'new' ? top.slice().reverse() : top).map((c) => ({
        ...commentOut(c), replies: so.comments.filter((r) => r.parent === c.id).map(commentOut),
      }));
      return ok({ comments: list });
    }
    if (method !== 'POST') return null;
    if (m[3] === '/view') {
      so.views[key] = (so.views[key] || 0) + 1;
      return ok({ views: so.views[key] });
    }
    if (!user) return fail(401, 'logged out');
    if (m[3] === '/like') {
      if (!isObj(json) || !onlyKeys(json, ['on']) || !bool(json.on)) return bad('like: {on}');
      const set = so.likes[key] || (so.likes[key] = new Set());
      if (json.on) set.add(user.id); else set.delete(user.id);
      return ok(social(key));
    }
    if (!isObj(json) || !onlyKeys(json, ['text', 'parent']) || !text(json.text, 1, 500) || !json.text.trim()
      || (json.parent !== undefined && !so.comments.some((c) => c.id === json.parent && c.on === key))) return bad('comment: {text, parent?}');
    const c = { id: ++so.nid, on: key, user, parent: json.parent, body: json.text, at: Date.now(), likes: new Set(), pinned: false, hearted: false };
    so.comments.push(c);
    return ok({ comment: { ...commentOut(c), replies: [] }, comments: social(key).comments });
  }
  if (method === 'POST' && (m = /^\/api\/social\/comments\/(\d+)\/(like|pin|heart)$/.exec(p))) {
    if (!user) return fail(401, 'logged out');
    const c = so.comments.find((x) => x.id === Number(m[1]));
    if (!c) return fail(404, 'No such comment.');
    if (!isObj(json) || !onlyKeys(json, ['on']) || !bool(json.on)) return bad(m[2] + ': {on}');
    if (m[2] === 'like') { if (json.on) c.likes.add(user.id); else c.likes.delete(user.id); return ok({ liked: json.on, likes: c.likes.size }); }
    if (m[2] === 'pin') for (const x of so.comments) if (x.on === c.on) x.pinned = json.on && x === c;
    if (m[2] === 'heart') c.hearted = json.on;
    return ok({ ok: true });
  }
  if (method === 'POST' && (m = /^\/api\/replays\/(\d+)\/clip$/.exec(p))) {
    if (!user) return fail(401, 'logged out');
    const r = (st.savedReplays || []).find((x) => String(x.id) === m[1]);
    const may = r && (r.owner === user.id || (r.key && q.get('k') === r.key));
    if (!may) return fail(404, 'not found');
    if (!isObj(json) || !onlyKeys(json, ['from', 'to', 'name']) || !Number.isInteger(json.from) || !Number.isInteger(json.to) || json.to <= json.from
      || (json.name !== undefined && !text(json.name, 1, 80))) return bad('clip: {from, to, name?}');
    so.clips.push({ user: user.id, replay: r.id, from: json.from, to: json.to, name: json.name || '' });
    return ok({ link: `${svc.url}/r/${r.id}/clip/${so.clips.length}` });
  }
  if (method === 'GET' && (m = /^\/api\/users\/(\d+)\/top$/.exec(p))) return ok({ plays: [] });

  // The player's stream and its moderation: every change answers the whole record.
  if (p === '/api/me/stream' || p.startsWith('/api/me/stream/')) {
    if (!user) return fail(401, 'logged out');
    const rec = streamOf(so, user);
    const player = (b) => (b.id !== undefined ? users().find((u) => u.id === b.id) : users().find((u) => u.username === b.name));
    if (method === 'GET' && p === '/api/me/stream') return ok(rec);
    if (method === 'PATCH' && p === '/api/me/stream') {
      const checks = { title: (v) => text(v, 0, 80), chat: bool, requests: bool, slow: (v) => [0, 3, 10, 30, 60].includes(v), words: (v) => text(v, 0, 2000) };
      if (!isObj(json) || !Object.keys(json).length || !Object.entries(json).every(([k, v]) => checks[k] && checks[k](v))) return bad('stream: title, chat, requests, slow or words');
      Object.assign(rec, json);
      return ok(rec);
    }
    const who = (b, extra) => isObj(b) && onlyKeys(b, ['id', 'name', ...extra]) && ((b.id !== undefined) !== (b.name !== undefined))
      && (b.id === undefined || Number.isInteger(b.id)) && (b.name === undefined || text(b.name, 1, 32));
    if (method === 'POST' && p === '/api/me/stream/mutes') {
      if (!who(json, ['minutes']) || ![5, 60, 1440, 0].includes(json.minutes)) return bad('mute: {id or name, minutes}');
      const u = player(json);
      if (!u) return fail(404, 'No player by that name has signed in to Mireloquin.');
      rec.mutes = rec.mutes.filter((x) => x.id !== u.id).concat({ id: u.id, username: u.username, avatar_url: '',
        until: json.minutes ? Date.now() + json.minutes * 60000 : undefined, by: { id: user.id, username: user.username } });
      return ok(rec);
    }
    if (method === 'POST' && p === '/api/me/stream/mods') {
      if (!who(json, [])) return bad('moderator: {id} or {name}');
      const u = player(json);
      if (!u) return fail(404, 'No player by that name has signed in to Mireloquin.');
      rec.mods = rec.mods.filter((x) => x.id !== u.id).concat({ id: u.id, username: u.username, avatar_url: '', at: Date.now() });
      return ok(rec);
    }
    if (method === 'DELETE' && (m = /^\/api\/me\/stream\/(mods|mutes)\/(\d+)$/.exec(p))) {
      rec[m[1]] = rec[m[1]].filter((x) => x.id !== Number(m[2]));
      return ok(rec);
    }
    return null;
  }
  if ((m = /^\/api\/streams\/(\d+)\/requests$/.exec(p))) {
    const owner = users().find((u) => u.id === Number(m[1]));
    if (!owner) return fail(404, 'No such player.');
    const open = !!streamOf(so, owner).requests;
    const list = so.requests[owner.id] || (so.requests[owner.id] = []);
    const answer = (extra) => ok({ open, queue: list.map((r) => ({ id: r.id, by: r.by, title: r.map, artist: '', version: '', beatmapset_id: 0, stars: 0 })), recent: [], ...extra });
    if (method === 'GET') return answer({});
    if (method !== 'POST') return null;
    if (!user) return fail(401, 'logged out');
    if (!isObj(json) || !onlyKeys(json, ['map']) || !text(json.map, 1, 200) || json.map !== json.map.trim()) return bad('request: {map}');
    if (!open) return fail(403, 'Map requests are off.');
    const r = { id: ++so.nid, by: { id: user.id, username: user.username, avatar_url: '' }, map: json.map };
    list.push(r);
    return answer({ id: r.id });
  }
  if (method === 'POST' && p === '/api/chat/together') {
    if (!user) return fail(401, 'logged out');
    const ref = json && json.ref;
    const stop = isObj(json) && onlyKeys(json, ['conv', 'stop']) && text(json.conv, 1, 64) && json.stop === true;
    const word = isObj(json) && onlyKeys(json, ['conv', 'ref', 'pos', 'playing', 'speed']) && text(json.conv, 1, 64)
      && isObj(ref) && onlyKeys(ref, ['kind', 'id', 'key']) && ['rec', 'file'].includes(ref.kind) && ref.id !== undefined
      && count(json.pos) && bool(json.playing) && typeof json.speed === 'number' && json.speed >= 0.25 && json.speed <= 2;
    if (!stop && !word) return bad('together: {conv, ref, pos, playing, speed} or {conv, stop}');
    so.together.push({ from: user.id, body: json });
    // A friend chat is "dm:" and the other's id on each side; a group's name is the same for all.
    const dm = /^dm:(\d+)$/.exec(json.conv);
    const out = JSON.stringify({ t: 'together', ...json, conv: dm ? 'dm:' + user.id : json.conv, from: user.id, name: user.username });
    for (const s of svc.sockets) {
      if (s.path !== '/ws' || !s.user || s.user.id === user.id || s.ws.readyState !== 1) continue;
      if (!dm || s.user.id === Number(dm[1])) s.ws.send(out);
    }
    return ok({ ok: true });
  }
  return null;
}
