// The player's current duel (__duel): which match is theirs, its record from the service, the
// Duels card with its actions, and `duel-state` for the run timer and the in-game board while the
// match counts down, is played or is judged. __pauseRoom (below) keeps the active room paused
// while a speedrun or a duel holds it.
(function () {
  const ACTIVE = ['countdown', 'live', 'judging'];
  const POLL_MS = 3000;
  const PUSH_MS = 250;
  const HAVE_FORGET_MS = 8000;
  const esc = U.esc;
  const str = (v) => (v == null ? '' : String(v));
  const num = (v) => (v == null || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
  const enc = (code) => encodeURIComponent(str(code));

  // st.code: the match followed; rec: its last record, readAt the local time of that read;
  // totalMs: the length of the live part, taken at the first live read; been: the record was in
  // countdown, live or judging once; over: it left them after that (or the service has no such
  // match any more); spent: play time on the duel's map since the read (state 2 in osu!).
  const fresh = (code) => ({ code, rec: null, readAt: 0, totalMs: null, been: false, over: false, sentLive: false,
    spent: 0, playAt: 0, told: '', replay: null, replayAsked: false });
  let st = fresh(null);
  let me = null; // the signed-in player's id
  let meFor = null; // the token that id belongs to
  let readSeq = 0;
  let picked = null; // {id, username, avatar_url}: the opponent picked for a new duel
  const haveMap = new Map(); // set id -> true | false (false forgotten after a while)

  const avatar = (url, id) => (typeof url === 'string' && /^https:\/\/\S+$/i.test(url) ? url
    : str(CONFIG.AVATAR_URL) + '/' + enc(num(id) || 0));
  const players = () => (st.rec && Array.isArray(st.rec.players) ? st.rec.players.filter((p) => p && typeof p === 'object') : []);
  const mine = () => players().find((p) => me != null && Number(p.id) === me) || null;
  const isActive = () => !!(st.rec && ACTIVE.includes(st.rec.status)) && !st.over;
  const underWay = () => !!st.code && !st.over;
  const isRanked = (r) => !!r && r.kind === 'ranked';
  const mapOf = (r) => (r && r.map && typeof r.map === 'object' ? r.map : {});

  async function whoAmI() {
    const tok = Auth.token;
    if (!tok) { me = null; meFor = null; return null; }
    if (meFor === tok && me != null) return me;
    try {
      const r = await Auth.api('/api/me');
      const id = num(r && r.user && r.user.id);
      if (Auth.token === tok) { me = id; meFor = tok; }
    } catch (e) { /* asked again with the next read */ }
    return me;
  }

  // ---- which match, and its record ---------------------------------------------------------
  function follow(code) {
    const c = str(code);
    if (!c) return;
    if (c !== st.code || st.over) { st = fresh(c); }
    read();
  }
  async function readLive() {
    if (!Auth.token) { drop(); return; }
    await whoAmI();
    let list = null;
    try { const r = await Auth.api('/api/watch/live'); if (r && Array.isArray(r.matches)) list = r.matches; } catch (e) { /* older service */ }
    if (!list) {
      try { const r = await Auth.api('/api/duels/live'); if (r && Array.isArray(r.duels)) list = r.duels; } catch (e) { return; }
    }
    if (!list) return;
    // The match followed stays until it is over: the list may hold another of the player's own.
    if (underWay()) return;
    const own = list.find((m) => m && typeof m === 'object' && m.own && m.code != null && m.code !== '');
    if (own && str(own.code) !== st.code) follow(own.code);
    else if (!own && !st.code) draw();
  }
  // The record: a 404 means the match is gone. The reply's status is needed here, so the request
  // goes to the command itself.
  async function read() {
    const code = st.code;
    if (!code || !Auth.token) return;
    const n = ++readSeq;
    let reply;
    try {
      reply = await appInvoke('backend_request', { method: 'GET', path: '/api/watch/' + enc(code), token: Auth.token, body: null });
    } catch (e) { return; }
    if (n !== readSeq || code !== st.code) return;
    const status = Number(reply && reply.status) || 0;
    if (status === 401) { Auth.token = null; return; }
    if (status === 404) { if (st.rec) { st.over = true; changed(); } else { st = fresh(null); draw(); } return; }
    if (status < 200 || status > 299) return;
    let rec;
    try { rec = JSON.parse(reply.body); } catch (e) { return; }
    if (!rec || typeof rec !== 'object' || Array.isArray(rec)) return;
    take(rec);
  }
  function take(rec) {
    const now = Date.now();
    if (!rec.code) rec.code = st.code;
    st.rec = rec;
    st.readAt = now;
    st.spent = 0;
    if (st.playAt) st.playAt = now;
    const active = ACTIVE.includes(rec.status);
    if (active) st.been = true;
    if ((st.been && !active) || rec.status === 'finished') st.over = true;
    if (rec.status === 'live' && st.totalMs == null && num(rec.ends_at) != null && num(rec.server_now) != null) {
      st.totalMs = Math.max(0, rec.ends_at - rec.server_now);
    }
    changed();
  }
  function changed() {
    const { server_now: _t, ...rest } = st.rec || {};
    const sig = JSON.stringify(rest) + (st.over ? ':over' : '');
    if (sig !== st.told) {
      st.told = sig;
      const sp = window.__spectate;
      if (sp && typeof sp.duel === 'function' && st.rec) { try { sp.duel(st.rec, me); } catch (e) { /* the theater is its own */ } }
    }
    if (st.over) askReplay();
    push();
    if (typeof window.__pauseRoom === 'function') window.__pauseRoom('duel', isActive());
    askHave();
    draw();
    try { window.dispatchEvent(new CustomEvent('duel-changed', { detail: { code: st.code } })); } catch (e) { /* no listeners */ }
  }
  function drop() {
    if (st.sentLive) appEmit('duel-state', null);
    if (typeof window.__pauseRoom === 'function') window.__pauseRoom('duel', false);
    st = fresh(null);
    draw();
  }

  // ---- duel-state ------------------------------------------------------------------------------
  // The service's time now, from the record's own clock and the time since it was read.
  const serverNow = () => num(st.rec.server_now) != null ? st.rec.server_now + (Date.now() - st.readAt) : Date.now();
  function playedSince() { return st.spent + (st.playAt ? Date.now() - st.playAt : 0); }
  function overlayState() {
    const r = st.rec;
    const my = mine();
    if (!r || !my || !isActive()) return null;
    const now = serverNow();
    const endsAt = num(r.ends_at);
    const mods = ModRules.list(r.mods);
    const mapId = num(mapOf(r).beatmap_id) || 0;
    const pp = r.scoring === 'pp';
    const party = window.__lastParty && Array.isArray(window.__lastParty.players) ? window.__lastParty.players : [];
    const left = endsAt == null ? 0 : Math.max(0, endsAt - now);
    return {
      status: r.status, mode: str(r.mode), map_id: mapId, mods, scoring: pp ? 'pp' : 'score',
      relax: mods.includes('RX'), ranked: isRanked(r), ranked_hp: null,
      budget_ms: num(r.budget_ms) || 0,
      budget_left: Math.max(0, (num(my.budget_left_ms) || 0) - playedSince()),
      total_ms: st.totalMs != null ? st.totalMs : endsAt != null && num(r.server_now) != null ? Math.max(0, endsAt - r.server_now) : 0,
      total_left: left,
      countdown: r.status === 'countdown' ? left : 0,
      attempts: num(my.attempts) || 0,
      players: players().map((p) => {
        const self = Number(p.id) === me;
        const best = p.live_best && typeof p.live_best === 'object' ? p.live_best : null;
        const lp = self ? null : party.find((x) => x && Number(x.id) === Number(p.id) && Number(x.b) === mapId && mapId > 0);
        return {
          id: num(p.id), name: str(p.username), avatar_url: str(p.avatar_url), team: Number(p.team) === 2 ? 2 : 1,
          me: self, mate: !self && (Number(p.team) === 2 ? 2 : 1) === (Number(my.team) === 2 ? 2 : 1),
          best: best ? num(pp ? best.pp : best.score) : null,
          best_acc: best ? num(best.acc != null ? best.acc : best.accuracy) : null,
          live: lp ? { score: num(lp.sc) || 0, acc: num(lp.ac) || 0, combo: num(lp.cb) || 0, pp: num(lp.pp) || 0 } : null,
        };
      }),
    };
  }
  function push() {
    const s = overlayState();
    if (s) { st.sentLive = true; appEmit('duel-state', s); return; }
    if (st.sentLive) { st.sentLive = false; appEmit('duel-state', null); }
  }

  // ---- the map: on this PC or not -----------------------------------------------------------------
  function askHave() {
    const set = num(mapOf(st.rec).beatmapset_id);
    if (!Number.isInteger(set) || set <= 0 || haveMap.has(set) || st.over) return;
    haveMap.set(set, 'asking');
    appInvoke('have_map', { setId: set }).then((v) => {
      if (v === true || v === false) {
        haveMap.set(set, v);
        if (v === false) setTimeout(() => { if (haveMap.get(set) === false) { haveMap.delete(set); askHave(); } }, HAVE_FORGET_MS);
      } else haveMap.set(set, null);
      draw();
    }, () => { haveMap.set(set, null); });
  }
  function askReplay() {
    if (st.replayAsked || !st.code) return;
    st.replayAsked = true;
    const code = st.code;
    Auth.api('/api/recordings/of/duel/' + enc(code)).then((card) => {
      if (st.code === code && card && typeof card === 'object') { st.replay = card; draw(); }
    }, () => {});
  }

  // ---- the card ----------------------------------------------------------------------------------
  const clock = (ms) => { const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000)); return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0'); };
  function kindText(r) {
    const tn = r.tournament && typeof r.tournament === 'object' ? r.tournament : null;
    if (tn) return str(tn.name) + ' · round ' + str(tn.round);
    if (isRanked(r)) return 'Ranked ' + str(r.ranked && r.ranked.name);
    return str(r.mode) + ' duel';
  }
  function statusText(r) {
    if (st.over) return 'Finished';
    const left = num(r.ends_at) != null ? Math.max(0, r.ends_at - serverNow()) : 0;
    if (r.status === 'countdown') return 'Starts in ' + Math.ceil(left / 1000) + ' s';
    if (r.status === 'live') return 'Live';
    if (r.status === 'judging') return 'Checking scores…';
    const waiting = players().filter((p) => !p.accepted).map((p) => str(p.username));
    return waiting.length ? 'Waiting for ' + waiting.join(', ') : 'Waiting';
  }
  const bestText = (r, p) => {
    const b = p.live_best && typeof p.live_best === 'object' ? p.live_best : null;
    const v = b ? num(r.scoring === 'pp' ? b.pp : b.score) : null;
    if (v == null) return '—';
    return r.scoring === 'pp' ? v.toFixed(1) + 'pp' : U.group(v);
  };
  function playerRow(r, p) {
    const self = Number(p.id) === me;
    const budget = self && isActive() ? Math.max(0, (num(p.budget_left_ms) || 0) - playedSince()) : num(p.budget_left_ms);
    const tries = num(p.attempts) || 0;
    const live = r.status === 'live' && !st.over && !self;
    return '<div class="du-p' + (self ? ' me' : '') + '"><img class="av" alt="" loading="lazy" src="' + esc(avatar(p.avatar_url, p.id)) + '">'
      + '<b class="du-name" data-no-i18n>' + esc(p.username) + '</b>' + (p.accepted ? ' <span class="du-ok" title="Accepted">✓</span>' : '')
      + '<span class="du-best" data-no-i18n>' + esc(bestText(r, p)) + '</span>'
      + (budget != null ? '<span class="du-budget">budget ' + clock(budget) + '</span>' : '')
      + '<span class="du-tries">' + tries + (tries === 1 ? ' try' : ' tries') + '</span>'
      + (live ? '<button type="button" class="btn sm ghost" data-du="watch" data-id="' + esc(num(p.id) || 0) + '">Watch</button>'
        + '<button type="button" class="btn sm ghost" data-du="spec" data-id="' + esc(num(p.id) || 0) + '">👁 Spectate</button>' : '')
      + '</div>';
  }
  function cardHtml() {
    const r = st.rec;
    const m = mapOf(r);
    const my = mine();
    const set = num(m.beatmapset_id);
    const have = set ? haveMap.get(set) : null;
    const title = str(m.artist) + ' - ' + str(m.title) + ' [' + str(m.version) + ']';
    const teams = [1, 2].map((t) => players().filter((p) => (Number(p.team) === 2 ? 2 : 1) === t));
    let acts = '';
    if (!st.over) {
      if (my && !my.accepted) {
        acts += '<button type="button" class="btn primary" data-du="accept">Accept duel</button>'
          + '<button type="button" class="btn ghost" data-du="decline">Decline</button>';
      } else if ((isRanked(r) || r.tournament) && !isActive()) {
        acts += '<button type="button" class="btn primary" data-du="ready">I\'m ready</button>';
      }
      if (my) acts += '<button type="button" class="btn ghost danger" data-du="leave">' + (isRanked(r) ? 'Leave (dodge)' : 'Leave') + '</button>';
    } else if (st.replay) {
      acts += '<button type="button" class="btn primary" data-du="replay">Watch the replay</button>';
    }
    acts += '<button type="button" class="btn ghost" data-copy="' + esc(st.code) + '">Copy code</button>';
    if (st.over) acts += '<button type="button" class="btn ghost" data-du="close" title="Close">✕</button>';
    const left = num(r.ends_at) != null ? Math.max(0, r.ends_at - serverNow()) : null;
    return '<div class="card du-card' + (st.over ? ' over' : '') + '" data-code="' + esc(st.code) + '">'
      + '<div class="du-head"><b class="du-kind" data-no-i18n>' + esc(kindText(r)) + '</b>'
      + '<span class="pill du-status du-' + esc(st.over ? 'over' : r.status) + '">' + esc(statusText(r)) + '</span></div>'
      + '<div class="du-rules hint" data-no-i18n>' + esc(ModRules.line(r)) + '</div>'
      + (r.status === 'live' && !st.over && left != null ? '<div class="du-left">Total time left <b>' + clock(left) + '</b></div>' : '')
      + '<div class="du-map">' + (set ? '<img class="du-cover" alt="" loading="lazy" src="' + esc(U.cover(set, 'list@2x')) + '">' : '')
      + '<span class="du-title" data-no-i18n>' + esc(m.title || m.artist ? title : 'Map #' + (num(m.beatmap_id) || 0)) + '</span>'
      + (st.over ? '' : have === false
        ? '<button type="button" class="btn sm primary" data-du="get">Download this map</button>'
        : '<button type="button" class="btn sm primary" data-du="play">Play this map</button>') + '</div>'
      + teams.filter((t) => t.length).map((t, i) => '<div class="du-team du-t' + (i + 1) + '">' + t.map((p) => playerRow(r, p)).join('') + '</div>').join('')
      + '<div class="du-acts">' + acts + '</div></div>';
  }
  function pickedHtml() {
    const p = picked;
    return '<div class="card du-card du-new"><div class="du-head"><b>New 1v1 duel</b></div>'
      + '<div class="du-p"><img class="av" alt="" src="' + esc(avatar(p.avatar_url, p.id)) + '">'
      + '<b class="du-name" data-no-i18n>' + esc(p.username || '#' + p.id) + '</b>'
      + '<button type="button" class="btn sm ghost" data-du="profile" data-id="' + esc(p.id) + '">Profile</button></div>'
      + '<p class="hint">Challenges are sent from the website: once they accept, the duel shows up here.</p>'
      + '<div class="du-acts"><button type="button" class="btn ghost" data-du="unpick" title="Close">✕</button></div></div>';
  }
  function bodyHtml() {
    if (st.rec) return cardHtml();
    if (picked) return pickedHtml();
    return '<div class="card du-empty"><b>No duel right now</b><p class="hint">When a friend challenges you, accept it on the card over the game or in the bell.</p></div>';
  }
  // Other panes (Ranked) show the same card for their kind of match: host -> which records.
  const hosts = new Map();
  function draw() {
    const html = bodyHtml();
    const put = (el, h) => { if (el && el.__duHtml !== h) { el.__duHtml = h; el.innerHTML = h; } };
    put(document.getElementById('du-body'), html);
    for (const [el, which] of hosts) put(el, st.rec && which(st.rec) ? cardHtml() : '');
  }

  // ---- actions -------------------------------------------------------------------------------------
  async function post(what, body) {
    const code = st.code;
    try {
      await Auth.api('/api/duels/' + enc(code) + '/' + what, { method: 'POST', body: body === undefined ? null : JSON.stringify(body) });
    } catch (e) {
      sayToast(errText(e), true);
      return false;
    }
    if (st.code === code) read();
    return true;
  }
  async function act(btn) {
    const what = btn.getAttribute('data-du');
    const id = num(btn.getAttribute('data-id'));
    const r = st.rec || {};
    const m = mapOf(r);
    switch (what) {
      case 'accept': await post('accept'); break;
      case 'decline': await post('decline'); break;
      case 'ready': await post('ready', { ready: true }); break;
      case 'leave':
        if (typeof window.confirm === 'function' && !window.confirm('Leave this match?')) return;
        await post('leave');
        break;
      case 'watch': { const sp = window.__spectate; if (sp && typeof sp.watch === 'function') sp.watch(st.code, id); break; }
      case 'spec': {
        const p = players().find((x) => Number(x.id) === id);
        if (p && typeof window.spectatePlayer === 'function') window.spectatePlayer(str(p.username), id);
        break;
      }
      case 'play': U.playMap(num(m.beatmap_id) || 0, num(m.beatmapset_id)).catch(() => {}); break;
      case 'get':
        appInvoke('get_map', { setId: Math.max(0, Math.floor(num(m.beatmapset_id) || 0)) }).then(() => {
          haveMap.delete(num(m.beatmapset_id));
          sayToast('Downloaded: osu! imports it and opens it');
        }, (e) => sayToast(errText(e), true));
        break;
      case 'replay': {
        const sr = window.__spectateReplay;
        if (st.replay && sr && typeof sr.openRec === 'function') sr.openRec({ card: st.replay });
        break;
      }
      case 'close': st = fresh(null); draw(); readLive(); break;
      case 'unpick': picked = null; draw(); break;
      case 'profile': { const cp = window.ChannelPage; if (cp && typeof cp.show === 'function') cp.show(id); break; }
      default: break;
    }
  }
  document.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target : null;
    const cardEl = t && t.closest('.du-card');
    if (!cardEl) return;
    if (U.copyClick(e)) return;
    const btn = t.closest('[data-du]');
    if (btn) act(btn);
  });

  // ---- a new duel with a picked player -------------------------------------------------------------
  window.__duelWith = function (userId) {
    if (underWay()) { sayToast('Finish or leave your current duel first', true); return; }
    const id = num(userId);
    if (!id) return;
    picked = { id, username: '', avatar_url: '' };
    const tab = document.querySelector('.tab[data-tab="duels"]');
    if (tab) tab.click();
    draw();
    Auth.api('/api/users/' + id + '/profile').then((r) => {
      const u = r && r.user && typeof r.user === 'object' ? r.user : null;
      if (!picked || picked.id !== id || !u) return;
      picked = { id, username: str(u.username), avatar_url: str(u.avatar_url) };
      draw();
    }, () => {});
  };

  // ---- signals and clocks -------------------------------------------------------------------------
  const onSignal = (e) => { const c = e && e.detail && e.detail.code; if (c != null && c !== '') { whoAmI().then(() => follow(c)); } };
  window.addEventListener('live:duel', onSignal);
  window.addEventListener('live:tournament', onSignal);
  window.addEventListener('storage', (e) => {
    if (e && e.key !== 'token' && e.key !== null) return;
    if (!Auth.token) { drop(); return; }
    readLive();
  });
  const tab = document.querySelector('.tab[data-tab="duels"]');
  if (tab) tab.addEventListener('click', () => { draw(); readLive(); });
  setInterval(() => { if (st.code && !st.over) read(); }, POLL_MS);
  let lastDraw = 0;
  setInterval(() => {
    if (isActive() || st.sentLive) push();
    const now = Date.now();
    if (st.rec && !st.over && now - lastDraw >= 1000) { lastDraw = now; draw(); }
  }, PUSH_MS);
  readLive();
  draw();

  window.__duel = {
    // Play time counts against the budget only in a map (state 2) on the duel's own map.
    onFrame(f) {
      const now = Date.now();
      if (st.playAt) { st.spent += now - st.playAt; st.playAt = 0; }
      const mapId = num(mapOf(st.rec).beatmap_id);
      const bid = num(f && f.menu && f.menu.bm && f.menu.bm.id);
      if (isActive() && f && f.menu && f.menu.state === 2 && mapId && bid === mapId) st.playAt = now;
    },
    state: overlayState,
    get current() { return st.rec ? Object.assign({}, st.rec, { over: st.over }) : null; },
    // Draws the card into another pane too (the Ranked tab) while it is connected.
    host(el, which) { if (el) { hosts.set(el, typeof which === 'function' ? which : () => true); el.__duHtml = null; draw(); } },
    unhost(el) { hosts.delete(el); },
    refresh: readLive,
  };
})();

(function () {
  function reasons() {
    try {
      const v = JSON.parse(storeGet('room_paused_by'));
      return Array.isArray(v) ? v.filter((x) => typeof x === 'string' && x !== '') : [];
    } catch (e) { return []; }
  }
  function playlistActive() {
    try { return !!(window.PL && typeof PL.active === 'function' && PL.active()); } catch (e) { return false; }
  }
  // The last reason has gone: the room comes back unless the player chose another room or a
  // playlist meanwhile.
  function release(quiet) {
    const before = storeGet('room_before_pause');
    storeDel('room_paused_by');
    storeDel('room_before_pause');
    if (!before || storeGet('active_room') || playlistActive()) return;
    U.writeActiveRoom(before);
    if (!quiet) sayToast('Your active room is back');
  }
  window.__pauseRoom = function (why, on) {
    const what = String(why == null ? '' : why);
    if (!what) return;
    const list = reasons();
    if (on) {
      if (list.includes(what)) return;
      const first = list.length === 0;
      list.push(what);
      storeSet('room_paused_by', JSON.stringify(list));
      const code = storeGet('active_room');
      if (first && code) {
        storeSet('room_before_pause', code);
        U.writeActiveRoom('');
        sayToast('Your active room is paused for the ' + what);
      }
      return;
    }
    const left = list.filter((x) => x !== what);
    if (left.length === list.length) return;
    if (left.length) { storeSet('room_paused_by', JSON.stringify(left)); return; }
    release(false);
  };
  // A pause kept when the program ended mid-run would hold the room for good: whoever paused it
  // asks again after this start.
  if (storeGet('room_paused_by') != null) release(false);
})();
