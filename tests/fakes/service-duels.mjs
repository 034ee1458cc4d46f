// The fake service's duel, run-board and top-play routes: what the Duels tab, a run's page and
// the play review ask of the online service. startService (service.mjs) asks routeDuels after
// routeMaps; null means "not one of these".
// State (seeded per test, beside service.mjs's own):
//   watch          match code -> match record (service.mjs's own list of matches); the duels among
//                  them are answered with the service's time `server_now` of each read
//   duelCodes      the codes svc.duel made (their records get a fresh server_now)
//   runBoards      run id -> speedrun board ({me, rows, place, start, of, kind, ...})
//   tops           user id -> {plays, osu} of /api/users/<id>/top
//   lobbies        lobby code -> {code, name}; POST /api/lobbies/join adds the player to `members`
// svc.duel(code, patch) merges patch into the match's record and tells the players' /ws sockets
// {t: "duel", code}, as the service does on every change of a duel.
export function duelsState() {
  return { duelCodes: [], runBoards: {}, tops: {}, lobbies: {} };
}

const LIVE = ['waiting', 'countdown', 'live', 'judging'];

export function addDuelHelpers(svc) {
  svc.duel = (code, patch = {}) => {
    const st = svc.state;
    st.watch[code] = { code, ...(st.watch[code] || {}), ...patch };
    if (!st.duelCodes.includes(code)) st.duelCodes.push(code);
    const ids = new Set((st.watch[code].players || []).map((p) => p.id));
    const text = JSON.stringify({ t: 'duel', code });
    for (const s of svc.sockets) if (s.path === '/ws' && s.user && ids.has(s.user.id) && s.ws.readyState === 1) s.ws.send(text);
    return st.watch[code];
  };
}

export function routeDuels(svc, method, url, user, json) {
  const st = svc.state;
  const p = url.pathname;
  const ok = (body) => ({ status: 200, body });
  const fail = (status, error) => ({ status, body: { error } });
  let m;
  const record = (code) => {
    const w = st.watch[code];
    return w && st.duelCodes.includes(code) ? { ...w, server_now: Date.now() } : w;
  };
  if (method === 'GET' && (p === '/api/watch/live' || p === '/api/duels/live')) {
    if (!user) return fail(401, 'logged out');
    const list = Object.keys(st.watch).map(record).filter((w) => w && LIVE.includes(w.status))
      .map((w) => ({ ...w, own: (w.players || []).some((x) => x.id === user.id) }));
    return ok(p === '/api/watch/live' ? { matches: list } : { duels: list });
  }
  if (method === 'GET' && (m = /^\/api\/watch\/([^/]+)$/.exec(p)) && st.duelCodes.includes(decodeURIComponent(m[1]))) {
    return ok(record(decodeURIComponent(m[1])));
  }
  if (method === 'POST' && (m = /^\/api\/duels\/([^/]+)\/(accept|decline|ready|leave)$/.exec(p))) {
    if (!user) return fail(401, 'logged out');
    const w = st.watch[decodeURIComponent(m[1])];
    if (!w) return fail(404, 'No duel with that code.');
    const me = (w.players || []).find((x) => x.id === user.id);
    if (!me) return fail(403, 'You are not in this duel.');
    if (m[2] === 'accept') me.accepted = true;
    if (m[2] === 'decline' || m[2] === 'leave') { me.left = true; w.status = 'finished'; }
    if (m[2] === 'ready') {
      if (!json || json.ready !== true) return fail(400, 'ready must be true');
      me.ready = true;
    }
    return ok({ ok: true });
  }
  if (method === 'POST' && p === '/api/lobbies/join') {
    if (!user) return fail(401, 'logged out');
    const lobby = st.lobbies[String(json && json.code || '')];
    if (!lobby) return fail(404, 'No lobby with that code.');
    lobby.members = Array.from(new Set([...(lobby.members || []), user.id]));
    return ok({ code: lobby.code, name: lobby.name });
  }
  if (method === 'GET' && (m = /^\/api\/runs\/([^/]+)\/board$/.exec(p))) {
    const b = st.runBoards[decodeURIComponent(m[1])];
    if (!b) return fail(404, 'No run with that id.');
    const n = Number(url.searchParams.get('n')) || 6;
    return ok({ ...b, rows: (b.rows || []).slice(0, n) });
  }
  if (method === 'GET' && (m = /^\/api\/users\/(\d+)\/top$/.exec(p))) {
    return ok(st.tops[m[1]] || { plays: [], osu: null });
  }
  return null;
}
