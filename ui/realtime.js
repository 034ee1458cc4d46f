// The hub's live link to the online service (/ws): the player's own frames go out, paced and as
// deltas where the service takes them; friends' and room members' frames come in and reach the
// overlays as the `party` event; notifications become bell entries and pop-up cards over the game;
// the service's change signals become window events of the hub; the account's active room and the
// app's one are kept in step. Only the hub loads this script.
(function () {
  const obj = (v) => (v && typeof v === 'object' ? v : {});
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const str = (v) => (v == null ? '' : String(v));

  const L = {
    socket: null, status: 'offline', me: 0, retry: 1000, stopped: false, rate: 50, delta: false,
    lastText: '', lastSentAt: 0, lastFrame: null, lastFullAt: 0, tosu: null, tosuAt: 0, played: 0,
    players: new Map(), mine: null, reconnect: null,
  };
  const est = typeof StdScore !== 'undefined' && StdScore.Est ? new StdScore.Est() : null;
  window.__liveUp = false;

  const fire = (name, detail) => {
    try { window.dispatchEvent(new CustomEvent(name, { detail })); } catch (e) { /* a reader failed */ }
  };
  const say = (text, bad) => { if (typeof window.__say === 'function') { try { window.__say(text, !!bad); } catch (e) { /* courtesy */ } } };

  // ---- the party broadcast: at most one per 50 ms, one pending timer ------------------------------
  let lastCast = 0;
  let castTimer = null;
  function broadcast() {
    const now = Date.now();
    if (now - lastCast < 50) {
      if (!castTimer) castTimer = setTimeout(() => { castTimer = null; broadcast(); }, 50 - (now - lastCast));
      return;
    }
    lastCast = now;
    const state = { status: L.status, me: L.me, mine: L.mine, players: Array.from(L.players.values()) };
    window.__lastParty = state;
    const shown = window.__ovVis;
    if (!shown) appEmit('party', state);
    else if (typeof shown.has === 'function' && shown.has('party')) appEmitTo('party', 'party', state).catch(() => {});
  }

  // ---- the player's own frame ----------------------------------------------------------------------
  function build(tf) {
    const menu = obj(tf.menu), bm = obj(menu.bm), meta = obj(bm.metadata), stats = obj(bm.stats), time = obj(bm.time);
    const gp = obj(tf.gameplay), rs = obj(tf.resultsScreen);
    const id = num(bm.id);
    let reason = 'x';
    try { reason = PlayGuard.reason(tf, '*'); } catch (e) { reason = 'x'; }
    let st;
    if (menu.state === 2 && reason === '') { L.played = id; st = 'playing'; }
    else if (menu.state === 7 && L.played !== 0 && L.played === id) st = 'finished';
    else { st = 'menu'; if (menu.state !== 7) L.played = 0; }
    const f = {
      t: 'f', st, b: id, set: num(bm.set), ti: str(meta.title), ar: str(meta.artist), v: str(meta.difficulty),
      sr: num(stats.fullSR), md: Mods.list(str(obj(menu.mods).str)).join(','),
    };
    let live = 0;
    try { live = est ? num(StdScore.live(est, tf)) : 0; } catch (e) { live = 0; }
    if (st !== 'menu') {
      const done = st === 'finished';
      f.sc = Math.round(live || (done && num(rs.score)) || num(gp.score));
      f.cb = num(obj(gp.combo).current);
      f.ac = (done && num(rs.accuracy)) || num(gp.accuracy);
      if (done) f.pr = 1;
      else {
        const span = num(time.full) - num(time.firstObj);
        f.pr = span > 0 ? Math.min(1, Math.max(0, (num(time.current) - num(time.firstObj)) / span)) : 0;
      }
      f.ms = num(obj(gp.hits)['0']);
      f.pp = Math.round(num(obj(gp.pp).current));
    }
    return FrameDelta.clean(f);
  }

  function send(message) {
    try { L.socket.send(typeof message === 'string' ? message : JSON.stringify(message)); } catch (e) { /* the close follows */ }
  }

  function trySend(forced) {
    if (!L.tosu || !L.socket || L.socket.readyState !== 1 || L.status !== 'live') return;
    const now = Date.now();
    if (now - L.tosuAt > 15000) return;
    const frame = build(L.tosu);
    L.mine = frame;
    const text = JSON.stringify(frame);
    const wait = text !== L.lastText ? (frame.st === 'playing' ? L.rate : 250) : 5000;
    if (!forced && now - L.lastSentAt < wait) return;
    if (L.delta && L.lastFrame && now - L.lastFullAt < 60000) send(FrameDelta.diff(L.lastFrame, frame));
    else { send(text); L.lastFullAt = now; }
    L.lastFrame = frame;
    L.lastText = text;
    L.lastSentAt = now;
  }

  function onTosu(tf) {
    if (!tf || typeof tf !== 'object') return;
    L.tosu = tf;
    L.tosuAt = Date.now();
    trySend(false);
  }

  // ---- connecting -----------------------------------------------------------------------------------
  function applyRate(m) {
    let v = Number(m.rate);
    if (!v) v = Number(m.ms);
    L.rate = Number.isFinite(v) && v ? Math.min(2000, Math.max(50, v)) : 50;
  }

  function schedule() {
    if (L.reconnect) clearTimeout(L.reconnect);
    const wait = L.retry + Math.random() * 500;
    L.retry = Math.min(30000, L.retry * 2);
    L.reconnect = setTimeout(() => { L.reconnect = null; connect(); }, wait);
  }

  function connect() {
    if (L.reconnect) { clearTimeout(L.reconnect); L.reconnect = null; }
    if (L.socket) return;
    const token = Auth.token;
    if (!token) { L.status = 'signed-out'; broadcast(); return; }
    let ws;
    try { ws = new WebSocket(str(CONFIG.BACKEND_URL).replace(/^http/, 'ws') + '/ws'); } catch (e) { schedule(); return; }
    L.socket = ws;
    L.status = 'connecting';
    ws.onopen = () => { if (L.socket === ws) send({ t: 'auth', token: Auth.token }); };
    ws.onmessage = (ev) => { if (L.socket === ws) onMessage(ev.data); };
    ws.onerror = () => {};
    ws.onclose = (ev) => {
      if (L.socket !== ws) return;
      L.socket = null;
      window.__liveUp = false;
      if (ev && ev.code === 4001) { L.stopped = true; L.status = 'signed-out'; broadcast(); return; }
      L.status = 'offline';
      broadcast();
      if (!L.stopped) schedule();
    };
  }

  function onMessage(data) {
    let m;
    try { m = JSON.parse(data); } catch (e) { return; }
    if (!m || typeof m !== 'object') return;
    switch (m.t) {
      case 'hello':
        if ('rate' in m) applyRate(m);
        L.me = num(Number(m.me));
        L.retry = 1000;
        L.status = 'live';
        window.__liveUp = true;
        L.lastText = '';
        L.lastFrame = null;
        L.delta = m.delta === true;
        trySend(true);
        syncPass(true);
        break;
      case 'rate': applyRate(m); break;
      case 'resync': L.lastFrame = null; trySend(true); break;
      case 'snap': {
        L.players = new Map();
        const now = Date.now();
        for (const p of Array.isArray(m.players) ? m.players : []) {
          if (p && typeof p === 'object') L.players.set(Number(p.id), Object.assign({}, p, { at: now }));
        }
        broadcast();
        break;
      }
      case 'd': {
        const now = Date.now();
        for (const [key, change] of Object.entries(obj(m.p))) {
          const p = L.players.get(Number(key));
          if (!p) continue;
          for (const [k, v] of Object.entries(obj(change))) {
            if (v === null) delete p[k]; else p[k] = v;
          }
          p.at = now;
        }
        broadcast();
        break;
      }
      case 'msg': fire('live:msg', { conv: m.conv, upd: m.upd }); break;
      case 'typing': fire('live:typing', m); break;
      case 'together': fire('live:together', m); break;
      case 'n': onNotice(m.n); break;
      case 'active': setActive(str(m.code)); break;
      case 'lobby': fire('live:lobby', { code: m.code }); break;
      case 'ranked': fire('live:ranked', undefined); break;
      case 'tournament': fire('live:tournament', { code: m.code }); break;
      case 'duel': fire('live:duel', { code: m.code }); break;
      default: break;
    }
  }

  // ---- notifications ---------------------------------------------------------------------------------
  const INVITES = {
    duel_invite: [300000, 'Accept duel', 'Decline'], party_invite: [90000, 'Join', 'Decline'],
    room_invite: [90000, 'Join', 'Decline'], lobby_invite: [90000, 'Join', 'Decline'],
    ranked_found: [35000, "I'm ready", 'Leave (dodge)'], ranked_duo: [60000, 'Join', 'Decline'],
  };
  const outcome = (o, other) => (o === 'won' ? 'won 🏆' : o === 'lost' ? 'lost' : other);
  const signed = (v) => (Number(v) >= 0 ? '+' : '') + str(v);
  const TEXTS = {
    moderation: ['🔔', (d) => '🛡 ' + str(d.text)],
    follow: ['👋', (d, who) => '👋 ' + who + ' followed you'],
    friends: ['🤝', (d, who) => '🤝 ' + who + ' followed you back: you are friends now'],
    party_invite: ['🎉', (d, who, title) => '🎉 ' + who + ' invited you to the group ' + title + ' (code ' + str(d.code) + ')'],
    group_added: ['🔔', (d, who, title) => '👥 ' + who + ' added you to the group ' + title],
    live: ['🔴', (d, who) => '🔴 ' + who + ' is playing live' + (d.map ? ': ' + str(d.map) : '')],
    mention: ['🔔', (d, who, title) => '💬 ' + who + ' mentioned you in ' + title + ': ' + str(d.text)],
    rank1_lost: ['🥇', (d, who) => '🥇 ' + who + ' took your #1' + (d.map ? ' on ' + str(d.map) : '') + ' in ' + str(d.room || d.code)],
    room_join: ['👋', (d, who, title) => '👋 ' + who + ' joined your room ' + title],
    duel_invite: ['⚔', (d, who) => '⚔ ' + who + ' challenged you to a ' + str(d.mode) + ' duel on ' + str(d.map || 'a map')],
    duel_result: ['⚔', (d) => (d.ranked ? '🏅 Ranked ' : '⚔ Duel ') + outcome(d.outcome, 'drawn') + ' vs ' + str(d.vs)
      + ' (' + str(d.score) + ')' + (d.ranked && obj(d.ranked).delta != null ? ' · rating ' + signed(d.ranked.delta) : '')],
    room_invite: ['🎯', (d, who, title) => '🎯 ' + who + ' invited you to the room ' + title],
    lobby_invite: ['🎮', (d, who, title, name) => '🎮 ' + who + ' invited you to the lobby ' + name],
    tournament_match: ['🔔', (d) => '🏆 Your tournament match: ' + str(d.map) + '. Open the Duels tab and press ready'],
    ranked_found: ['🏅', (d) => '🏅 ' + str(d.name || 'Ranked') + (d.round ? ' round ' + str(d.round) : '') + ': ' + str(d.map)
      + (d.stars != null && d.stars !== '' ? ' ★' + Number(d.stars).toFixed(2) : '') + '. Get ready!'],
    ranked_match: ['🏅', (d) => '🏅 ' + str(d.name || 'Ranked') + ' match found! ' + (d.mulligan ? 'Choose your cards in the Ranked tab'
      : d.picking ? 'Pick the first map in the Ranked tab' : 'The other side picks the first map')],
    ranked_pick: ['🏅', (d) => '🏅 ' + str(d.name || 'Ranked') + ' round ' + str(d.round) + ': your pick. Choose the next map in the Ranked tab'],
    ranked_result: ['🏅', (d) => '🏅 ' + str(d.name || 'Ranked') + ' ' + outcome(d.outcome, 'no contest')
      + (d.delta != null && d.outcome !== 'no contest' ? ' (' + signed(d.delta) + ', now ' + str(d.rating) + ')' : '')
      + (d.reason === 'forfeit' ? ' · forfeit' : '')],
    ranked_duo: ['🤝', (d, who) => '🤝 ' + who + ' wants to play ' + str(d.name || 'ranked') + ' as a duo with you'],
    tournament_next: ['🔔', (d, who, title, name) => '🏆 You are through to the next round of ' + name],
    tournament_invite: ['🔔', (d, who, title, name) => '🏆 ' + who + ' invited you to the tournament ' + name],
    tournament_team: ['🔔', (d, who, title, name) => '🏆 ' + who + ' asked you into the team ' + str(d.team) + ' (' + name + ')'],
    replays_full: ['🔔', (d) => '🎞 Your replay room is full (' + Math.round(num(Number(d.used)) / 1048576) + ' of '
      + Math.round(num(Number(d.limit)) / 1048576) + ' MB): star the ones to keep, or delete some in Replays'],
    replays_removed: ['🔔', (d) => {
      const n = d.n || 1;
      return '🎞 Your replay room was full: ' + str(n) + ' of your oldest replay' + (Number(n) === 1 ? '' : 's') + ' went to make room';
    }],
  };
  const who = (n) => (n.actor && n.actor.username != null && n.actor.username !== '' ? str(n.actor.username) : 'Someone');

  function noticeText(n) {
    if (!n || typeof n !== 'object' || !Object.prototype.hasOwnProperty.call(TEXTS, n.kind)) return '';
    const d = obj(n.data);
    try { return TEXTS[n.kind][1](d, who(n), str(d.title || d.code), str(d.name || d.code)); } catch (e) { return ''; }
  }

  const pending = new Map();
  function show(n, text, repeat) {
    let prefs = { friends: true };
    if (typeof window.__notifyPrefs === 'function') { try { prefs = obj(window.__notifyPrefs()); } catch (e) { /* defaults */ } }
    if (!text || window.__dnd === true || prefs.friends === false) return;
    if (!repeat && typeof window.__bell === 'function') { try { window.__bell(n); } catch (e) { /* the bell is its own */ } }
    const invite = INVITES[n.kind];
    if (!invite && window.__osuState === 2) { setTimeout(() => show(n, text, true), 5000); return; }
    const age = n.at != null && Number.isFinite(Number(n.at)) ? Date.now() - Number(n.at) : 0;
    const ttl = invite ? Math.max(5000, Math.round(invite[0] - age)) : 8000;
    if (n.kind === 'ranked_found' && typeof window.__runChime === 'function') { try { window.__runChime(); } catch (e) { /* no sound */ } }
    const id = 'n' + n.id;
    pending.set(id, n);
    const actor = obj(n.actor);
    appEmit('notice-push', {
      id, icon: TEXTS[n.kind][0],
      avatar: actor.id != null && actor.id !== '' ? str(CONFIG.AVATAR_URL) + '/' + encodeURIComponent(str(actor.id)) : '',
      title: text.replace(/^\S+ ?/, ''), text: '', ttl,
      actions: invite ? [{ id: 'a', label: invite[1], primary: true }, { id: 'd', label: invite[2] }] : [],
    });
  }

  function onNotice(n) {
    if (!n || typeof n !== 'object') return;
    const text = noticeText(n);
    fire('live:n', { n });
    show(n, text, false);
  }

  async function answer(n, yes) {
    if (!Auth.token || !n) return;
    const d = obj(n.data);
    const code = encodeURIComponent(str(d.code));
    const post = (path, body) => Auth.api(path, { method: 'POST', body: body === undefined ? null : JSON.stringify(body) });
    const name = who(n);
    const actorId = obj(n.actor).id;
    try {
      switch (n.kind) {
        case 'duel_invite':
          await post('/api/duels/' + code + '/' + (yes ? 'accept' : 'decline'));
          fire('live:duel', { code: d.code });
          if (yes) say('Duel accepted: get ready in the Duels tab');
          break;
        case 'ranked_found':
          if (yes) await post('/api/duels/' + code + '/ready', { ready: true });
          else await post('/api/duels/' + code + '/leave');
          fire('live:duel', { code: d.code });
          say(yes ? 'Ready ✓' : 'You left the match');
          break;
        case 'follow': {
          if (!yes) return;
          const r = await post('/api/friends', { user_id: actorId });
          say(r && r.status === 'friends' ? 'You are friends now' : 'Following ' + name);
          break;
        }
        case 'party_invite':
          if (!yes) return;
          await post('/api/parties/join', { code: d.code });
          say('Joined ' + str(d.title || d.code));
          break;
        case 'lobby_invite':
          if (!yes) return;
          await post('/api/lobbies/join', { code: d.code });
          fire('live:lobby', { code: d.code });
          say('Joined ' + str(d.name || d.code));
          break;
        case 'room_invite':
          if (!yes) return;
          await post('/api/rooms/join', { code: d.code });
          say('Joined ' + str(d.title || d.code));
          break;
        case 'ranked_duo':
          if (!yes) return;
          await post('/api/ranked/queue', { queue: d.queue, mate_id: actorId });
          fire('live:ranked', undefined);
          say('Searching as a duo with ' + name);
          break;
        default: break;
      }
    } catch (e) {
      say(errText(e), true);
    }
  }

  window.__noticeText = noticeText;
  window.__noticeAct = (n, yes) => {
    if (n && typeof n === 'object') appEmit('notice-drop', 'n' + n.id);
    return answer(n, !!yes);
  };

  // ---- the active room, kept in step with the account ---------------------------------------------------
  let agreed = null;
  function setActive(code) {
    agreed = code;
    U.writeActiveRoom(code);
    const rooms = document.getElementById('tab-rooms');
    if (rooms && !rooms.hidden && typeof loadRooms === 'function') {
      try { Promise.resolve(loadRooms()).catch(() => {}); } catch (e) { /* the list keeps what it had */ }
    }
  }
  async function syncPass(first) {
    if (!Auth.token) return;
    const local = storeGet('active_room') || '';
    if (first) {
      let me;
      try { me = await Auth.api('/api/me'); } catch (e) { return; }
      const acc = str(obj(obj(me).user).active_room);
      if (acc !== '' && acc !== local) { setActive(acc); return; }
      agreed = acc;
    }
    if (local === agreed) return;
    agreed = local;
    Auth.api('/api/me/active-room', { method: 'PUT', body: JSON.stringify({ code: local || null }) }).catch(() => {});
  }

  // ---- wiring ---------------------------------------------------------------------------------------------
  window.addEventListener('storage', (e) => {
    if (!e || e.key !== 'token') return;
    L.stopped = false;
    L.retry = 1000;
    if (L.socket) { try { L.socket.close(); } catch (err) { /* its close handler follows */ } }
    else connect();
  });
  appListen('party-request', () => broadcast());
  appListen('notice-act', (e) => {
    const p = obj(e && e.payload);
    const n = pending.get(p.id);
    if (!n) return;
    pending.delete(p.id);
    answer(n, p.act === 'a');
  });
  if (typeof Tosu !== 'undefined' && Tosu && typeof Tosu.on === 'function') Tosu.on(onTosu);
  // The hub's own fan-out hands frames here too: once the overlay set is known, tosu-frame goes to
  // the shown overlays only and no longer reaches the hub's own listeners.
  window.__liveLink = { onFrame: onTosu };
  setInterval(() => trySend(false), 50);
  setInterval(() => { if (L.mine && L.mine.st !== 'menu') broadcast(); }, 250);
  setInterval(() => { if (window.__liveUp === true) syncPass(false); }, 2000);
  connect();
})();
