// The Home pane: who you are and how others see you, who is live, your newest replays, your
// friends, the room or playlist you play from, what followed players did, and the run card.
// The modules it draws with load after it, so it starts on DOMContentLoaded; each of them is
// optional, and a missing one hides its block.
(function home() {
  'use strict';
  if (typeof document === 'undefined' || !document.getElementById('tab-home')) return;

  const byId = (id) => document.getElementById(id);
  const esc = (v) => U.esc(v);
  const hook = (name) => (typeof window[name] === 'function' ? window[name] : null);
  const obj = (name) => (window[name] && typeof window[name] === 'object' ? window[name] : null);
  const fn = (o, name) => (o && typeof o[name] === 'function' ? o[name].bind(o) : null);
  const quiet = (p) => Promise.resolve(p).catch(() => {});
  const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  const AVATAR_HOST = () => (window.CONFIG && CONFIG.AVATAR_URL) || 'https://a.ppy.sh';

  // The markup last written into an element rides on the element: equal markup writes nothing,
  // so a card under the mouse keeps its hover and focus through the periodic redraws.
  function put(el, html) {
    if (!el || el.__hmHtml === html) return false;
    el.innerHTML = html;
    el.__hmHtml = html;
    return true;
  }
  function show(el, on) {
    if (el && el.hidden === !!on) el.hidden = !on;
  }
  // Compared with what was written, not with what shows: the translator may have changed that.
  function setText(el, text) {
    if (!el || el.__hmText === text) return;
    el.textContent = text;
    el.__hmText = text;
  }

  function ago(at) {
    const m = Math.max(1, Math.floor((Date.now() - num(at)) / 60000));
    if (m < 60) return m + 'm ago';
    if (m < 1440) return Math.round(m / 60) + 'h ago';
    return Math.round(m / 1440) + 'd ago';
  }
  function timeOf(v) {
    if (v == null || v === '') return 0;
    const n = Number(v);
    if (Number.isFinite(n)) return n;
    const t = Date.parse(String(v));
    return Number.isFinite(t) ? t : 0;
  }

  const state = {
    me: null, meToken: null, meAsk: null,
    mine: [], act: null, runSig: null,
    room: { code: '', at: 0, room: null },
    drawing: false,
  };
  const signedIn = () => !!Auth.token;
  const homeShown = () => {
    const pane = byId('tab-home');
    return !!pane && !pane.hidden && !document.hidden;
  };

  // ---- the account ---------------------------------------------------------------------------
  function account() {
    const token = Auth.token;
    if (!token) return Promise.resolve(null);
    if (state.me && state.meToken === token) return Promise.resolve(state.me);
    if (state.meAsk && state.meToken === token) return state.meAsk;
    state.meToken = token;
    state.meAsk = Auth.api('/api/me').then((r) => {
      const user = r && r.user && typeof r.user === 'object' ? r.user : null;
      if (state.meToken === token && user) state.me = user;
      return state.me;
    }, () => state.me).finally(() => { state.meAsk = null; });
    return state.meAsk;
  }
  function forget() {
    state.me = null;
    state.meToken = null;
    state.meAsk = null;
    state.mine = [];
    state.act = null;
  }

  // ---- icons ---------------------------------------------------------------------------------
  function icon(name) {
    const rc = obj('ReplayCards');
    const set = (rc && rc.IC) || obj('IC');
    return set && typeof set[name] === 'string' ? set[name] : '';
  }
  function emptyState(ic, title, text) {
    return '<div class="hm-empty">' + icon(ic) + '<b>' + title + '</b><p>' + text + '</p></div>';
  }

  // ---- the run card ----------------------------------------------------------------------------
  function runState() {
    const run = obj('Run');
    return run && run.state && typeof run.state === 'object' ? run.state : null;
  }
  function runPp(run) {
    const live = fn(run, 'live');
    const weighted = fn(run, 'weighted');
    try {
      const v = live ? num(live()) : 0;
      return v || (weighted ? num(weighted()) : 0);
    } catch (e) { return 0; }
  }
  function drawRun() {
    const card = byId('hm-run');
    if (!card) return;
    const run = obj('Run');
    const rs = runState();
    if (!rs || !rs.category || !rs.status || rs.status === 'idle') {
      state.runSig = null;
      put(card, '');
      show(card, false);
      return;
    }
    const cat = rs.category;
    const elapsed = U.runElapsed(rs);
    const pp = runPp(run);
    const playingMap = rs.liveBid || '';
    const sig = [rs.status, Array.isArray(rs.plays) ? rs.plays.length : 0, Math.floor(elapsed / 200),
      playingMap, Math.round(pp * 10)].join('|');
    if (sig === state.runSig && !card.hidden) return;
    state.runSig = sig;
    const st = U.runState(rs);
    const timed = cat.kind === 'timed';
    const shownMs = timed && rs.status === 'running' ? Math.max(0, num(cat.limit_min) * 60000 - elapsed) : elapsed;
    const target = cat.kind === 'target' ? ' / ' + num(cat.target_pp) : '';
    // The milestone alone: the rules and the mode stay on the Speedrun tab.
    const milestone = cat.kind === 'target' ? U.ppName(cat.target_pp) : num(cat.limit_min) + '-min total pp';
    put(card, '<div class="hm-run-top"><b>Your run · <span>' + esc(milestone) + '</span></b>'
      + '<span class="hm-run-st rs-t-' + esc(st.key) + '">' + esc(st.icon) + ' ' + esc(st.label) + '</span></div>'
      + '<div class="hm-run-time rs-t-' + esc(st.key) + '">' + esc(U.time(shownMs)) + '</div>'
      + '<div class="hm-run-pp"><b>' + pp.toFixed(2) + 'pp</b>' + target + '</div>'
      + '<button type="button" class="btn sm" data-hm="run">Open run</button>');
    show(card, true);
  }

  // ---- you ---------------------------------------------------------------------------------------
  const STATUS_TEXT = { online: 'Online', dnd: 'Do not disturb', brb: 'Be right back', invisible: 'Invisible' };
  const VIS_TEXT = { everyone: 'Everyone sees it', friends: 'Friends see it', nobody: 'Nobody sees it' };
  function presence() {
    const p = obj('__presence');
    const get = fn(p, 'get');
    if (!get) return null;
    try {
      const v = get();
      return v && typeof v === 'object' ? v : null;
    } catch (e) { return null; }
  }
  function drawChip() {
    const chip = byId('hm-st');
    if (!chip) return;
    const pr = state.me && signedIn() ? presence() : null;
    if (!pr) { show(chip, false); return; }
    const status = STATUS_TEXT[pr.status] ? pr.status : 'online';
    const vis = status === 'invisible' ? 'Nobody sees it' : (VIS_TEXT[pr.vis] || VIS_TEXT.everyone);
    put(chip, '<i class="st-dot st-' + status + '"></i><b>' + STATUS_TEXT[status] + '</b><span class="hm-st-vis">'
      + vis + '</span><svg class="hm-st-gear"><use href="#i-gear"/></svg>');
    show(chip, true);
  }
  function drawYou() {
    const hello = byId('home-hello');
    const av = byId('hm-av');
    const img = byId('hub-av');
    const me = signedIn() ? state.me : null;
    if (!me) {
      put(hello, 'Home');
      show(av, false);
      show(byId('hm-st'), false);
      return;
    }
    put(hello, 'Welcome back, <span data-nm="' + num(me.id) + '" data-no-i18n>' + esc(me.username) + '</span>');
    const src = me.avatar_url ? String(me.avatar_url) : AVATAR_HOST() + '/' + num(me.id);
    if (img && img.getAttribute('src') !== src) img.setAttribute('src', src);
    show(av, true);
    drawChip();
  }

  // ---- your replays ------------------------------------------------------------------------------
  function cardsModule() {
    const rc = obj('ReplayCards');
    return fn(rc, 'rec') ? rc : null;
  }
  // Only one row shows: the columns of the grid as laid out decide, and two cards always stay.
  function fitReplays() {
    const grid = byId('hm-replays');
    if (!grid) return;
    const cards = Array.from(grid.children).filter((c) => !c.classList.contains('hm-empty'));
    if (!cards.length) return;
    for (const c of cards) show(c, true);
    const top = cards[0].offsetTop;
    let cols = 0;
    while (cols < cards.length && cards[cols].offsetTop === top) cols++;
    const keep = Math.max(2, cols);
    cards.forEach((c, i) => show(c, i < keep));
  }
  async function drawReplays() {
    const grid = byId('hm-replays');
    const rc = cardsModule();
    if (!grid) return;
    if (!rc || !signedIn()) { state.mine = []; return; }
    let reply;
    try {
      reply = await Auth.api('/api/recordings?scope=mine&limit=6&sort=new');
    } catch (e) { return; }
    const items = reply && Array.isArray(reply.items) ? reply.items.slice(0, 6) : [];
    state.mine = items;
    let html = '';
    if (!items.length) {
      html = emptyState('film', 'No replays yet', 'Play with the app open: it keeps every play as a replay, ready to watch and to share.');
    } else {
      html = items.map((it) => { try { return String(rc.rec(it)); } catch (e) { return ''; } }).join('');
    }
    if (put(grid, html)) fitReplays();
  }

  // ---- following ---------------------------------------------------------------------------------
  function feed() {
    const af = obj('ActivityFeed');
    return fn(af, 'html') ? af : null;
  }
  async function drawActivity() {
    const box = byId('hm-act');
    const body = byId('hm-activity');
    const af = feed();
    if (!box) return;
    if (!af || !signedIn()) { show(box, false); return; }
    let reply;
    try {
      reply = await Auth.api('/api/activity?limit=12');
    } catch (e) { return; }
    state.act = reply && typeof reply === 'object' ? reply : null;
    const all = state.act && Array.isArray(state.act.items) ? state.act.items : [];
    const shown = new Set(state.mine.map((r) => String(r && r.id)));
    const items = all.filter((it) => it && it.kind !== 'live'
      && !(it.ref && it.ref.kind === 'rec' && shown.has(String(it.ref.id))));
    if (!items.length) { show(box, false); return; }
    const label = hook('runKeyLabel');
    put(body, af.html(items, {
      compact: true, limit: 6, following: num(state.act.following), runAttr: 'data-run',
      runLabel: label || undefined, runTime: (ms) => U.time(ms),
    }));
    show(box, true);
  }

  // ---- live now ----------------------------------------------------------------------------------
  async function drawLive() {
    const box = byId('hm-live');
    const af = feed();
    if (!box) return;
    if (!af || !signedIn() || typeof af.liveCard !== 'function') { show(box, false); return; }
    let players = [];
    try {
      const r = await Auth.api('/api/watch/players?sort=watchers&limit=12&live=1');
      players = r && Array.isArray(r.players) ? r.players : [];
    } catch (e) { players = []; }
    const followed = (state.act && Array.isArray(state.act.items) ? state.act.items : [])
      .filter((it) => it && it.kind === 'live' && it.user);
    const ids = new Set(followed.map((it) => num(it.user.id)));
    const myId = state.me ? num(state.me.id) : -1;
    const others = players.filter((p) => p && p.playing && !p.self && num(p.id) !== myId && !ids.has(num(p.id)))
      .map((p) => ({ kind: 'live', user: { id: p.id, username: p.username, avatar_url: p.avatar_url }, live: { map: p.map, watchers: p.watchers } }));
    const list = followed.concat(others).slice(0, 10);
    setText(byId('hm-live-n'), list.length ? String(list.length) : '');
    if (!list.length) { show(box, false); return; }
    put(byId('hm-live-row'), '<div class="af-strip">' + list.map((it) => af.liveCard(it)).join('') + '</div>');
    show(box, true);
  }

  // ---- friends -----------------------------------------------------------------------------------
  const GROUP = { play: 0, on: 1, brb: 2, dnd: 2, off: 3 };
  function friendState(f) {
    const p = f && f.presence && typeof f.presence === 'object' ? f.presence : null;
    const seen = timeOf(p && p.last_seen);
    if (!p || !p.status || p.status === 'offline' || p.status === 'invisible') {
      return { key: 'off', line: seen ? 'Last seen' : 'Offline', tail: seen ? ago(seen) : '', seen };
    }
    const map = p.map && typeof p.map === 'object' ? p.map.title : p.map;
    if (Number(p.state) === 2 && map) return { key: 'play', line: 'Playing', tail: String(map), own: true, seen };
    if (p.status === 'dnd') return { key: 'dnd', line: 'Do not disturb', seen };
    if (p.status === 'brb') return { key: 'brb', line: 'Away', seen };
    return { key: 'on', line: 'Online', seen };
  }
  function friendsHtml(friends) {
    const rows = friends.filter((f) => f && typeof f === 'object').map((f) => ({ f, s: friendState(f) }));
    rows.sort((a, b) => (GROUP[a.s.key] - GROUP[b.s.key]) || (b.s.seen - a.s.seen));
    const online = rows.filter((r) => r.s.key !== 'off').length;
    const html = rows.slice(0, 7).map(({ f, s }) => {
      const id = num(f.id);
      const src = f.avatar_url ? String(f.avatar_url) : AVATAR_HOST() + '/' + id;
      return '<button type="button" class="hf ' + s.key + '" data-prof="' + id + '">'
        + '<span class="hf-pic"><img src="' + esc(src) + '" alt="" loading="lazy"><i class="hf-dot"></i></span>'
        + '<span class="hf-txt"><span class="hf-nm">' + U.flag(f.country) + '<b data-nm="' + id + '" data-no-i18n>' + esc(f.username) + '</b></span>'
        // The fixed words and what follows them are separate texts, so each is translated alone.
        + '<small class="hf-line">' + esc(s.line) + (s.tail ? ' <span' + (s.own ? ' data-no-i18n' : '') + '>' + esc(s.tail) + '</span>' : '')
        + '</small></span></button>';
    }).join('');
    return { html, online, count: rows.length };
  }
  async function drawFriends() {
    const box = byId('hm-friends');
    if (!box || !signedIn()) return;
    let reply;
    try {
      reply = await Auth.api('/api/friends');
    } catch (e) { return; }
    const friends = reply && Array.isArray(reply.friends) ? reply.friends : [];
    const out = friendsHtml(friends);
    setText(byId('hm-friends-n'), out.online ? out.online + ' online' : '');
    put(box, out.count ? out.html : emptyState('people', 'No friends yet',
      'Find players with the search at the top and follow them. Follow each other and you are friends.'));
  }

  // ---- you play from -----------------------------------------------------------------------------
  function activePlaylist() {
    const pl = obj('PL');
    const active = fn(pl, 'active');
    try {
      const a = active ? active() : null;
      return a && typeof a === 'object' && a.code ? a : null;
    } catch (e) { return null; }
  }
  async function roomOf(code) {
    const c = state.room;
    if (c.code === code && c.room && Date.now() - c.at < 60000) return c.room;
    try {
      const room = await Auth.api('/api/rooms/' + encodeURIComponent(code));
      state.room = { code, at: Date.now(), room: room && typeof room === 'object' ? room : null };
    } catch (e) {
      state.room = { code, at: Date.now(), room: null };
    }
    return state.room.room;
  }
  const mapsText = (m) => m + (m === 1 ? ' map' : ' maps');
  async function drawList() {
    const box = byId('hm-list');
    if (!box) return;
    const pl = activePlaylist();
    const code = storeGet('active_room') || '';
    if (!signedIn() || (!pl && !code)) { show(box, false); return; }
    let title = '', line = '', count = '', next = '', view = '', target = '';
    if (pl) {
      let data = null;
      try { data = await obj('PL').load(); } catch (e) { data = null; }
      const maps = data && Array.isArray(data.maps) ? data.maps : [];
      title = (data && data.title) || pl.title || pl.code;
      let pos = -1;
      try { pos = typeof PL.pos === 'function' ? num(PL.pos()) : -1; } catch (e) { pos = -1; }
      line = 'Playlist';
      count = maps.length ? (pos >= 0 ? ' · ' + (pos + 1) + ' of ' + maps.length + ' maps' : ' · ' + mapsText(maps.length)) : '';
      const nextMap = pos >= 0 ? maps[pos + 1] : null;
      next = nextMap ? String(nextMap.title || nextMap.name || '') : '';
      view = 'playlists';
      target = pl.code;
    } else {
      const room = await roomOf(code);
      title = (room && room.title) || code;
      const maps = room && Array.isArray(room.beatmaps) ? room.beatmaps.length : 0;
      line = 'Room';
      count = room ? ' · ' + mapsText(maps) : '';
      const nm = storeJson('next_map');
      next = nm && nm.title ? String(nm.title) : '';
      view = 'rooms';
      target = code;
    }
    box.__hmList = { view, code: target };
    put(box, '<div class="hm-list-h">You play from</div>'
      + '<b class="hm-list-t" data-no-i18n>' + esc(title) + '</b>'
      + '<div class="hm-list-l"><span>' + esc(line) + '</span>' + (count ? '<span>' + esc(count) + '</span>' : '') + '</div>'
      + (next ? '<div class="hm-list-n">Next: <span data-no-i18n>' + esc(next) + '</span></div>' : '')
      + '<div class="hm-list-b"><button type="button" class="btn sm" data-hm="next" title="Alt+N, from inside osu!">Next map</button>'
      + '<button type="button" class="btn ghost sm" data-hm="list">Open</button></div>');
    show(box, true);
  }

  // ---- all of it ---------------------------------------------------------------------------------
  async function drawAll() {
    if (state.drawing) return;
    state.drawing = true;
    try {
      const inside = signedIn();
      show(byId('hm-grid'), inside);
      if (inside) await account();
      drawYou();
      if (!inside) {
        show(byId('hm-live'), false);
        show(byId('hm-act'), false);
        show(byId('hm-list'), false);
        return;
      }
      await drawReplays();
      await drawActivity();
      await drawLive();
      await Promise.all([drawFriends(), drawList()]);
    } catch (e) {
      /* a failed block keeps what it showed; the next drawing tries again */
    } finally {
      state.drawing = false;
    }
  }

  // ---- clicks ------------------------------------------------------------------------------------
  function openTab(name) {
    const t = document.querySelector('.tab[data-tab="' + name + '"]');
    if (t) t.click();
  }
  function channel(id) {
    const cp = obj('ChannelPage');
    if (cp && typeof cp.show === 'function') cp.show(num(id));
  }
  function openList() {
    const box = byId('hm-list');
    const info = box && box.__hmList;
    if (!info) return;
    openTab('rooms');
    const pls = obj('__playlists');
    if (pls && typeof pls.show === 'function') { try { pls.show(info.view); } catch (e) { /* its own view */ } }
    if (info.view === 'playlists') {
      if (pls && typeof pls.open === 'function') pls.open(info.code);
    } else {
      const open = hook('openRoomDetail');
      if (open) open(info.code);
    }
  }
  function onClick(e) {
    const t = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    if (!t || !t.closest) return;
    const lib = obj('__library');
    if (lib && typeof lib.own === 'function') {
      try { if (lib.own(e, state.mine) === true) return; } catch (err) { /* not one of its buttons */ }
    }
    if (t.closest('#hm-st')) {
      setTimeout(() => { const q = obj('__qs'); if (q && typeof q.open === 'function') q.open(true); }, 0);
      return;
    }
    const watch = t.closest('[data-rpl-watch]');
    if (watch) {
      const sr = obj('__spectateReplay');
      if (sr && typeof sr.openRec === 'function') sr.openRec({ id: num(watch.getAttribute('data-rpl-watch')) });
      return;
    }
    const user = t.closest('[data-rpl-user]');
    if (user) { channel(user.getAttribute('data-rpl-user')); return; }
    const live = t.closest('[data-player]');
    if (live) {
      const sp = obj('__spectate');
      if (sp && typeof sp.player === 'function') sp.player(num(live.getAttribute('data-player')));
      return;
    }
    const chw = t.closest('[data-chw]');
    if (chw) {
      const id = num(chw.getAttribute('data-id'));
      if (chw.getAttribute('data-chw') === 'rec') {
        const sr = obj('__spectateReplay');
        if (sr && typeof sr.openRec === 'function') sr.openRec({ id });
        return;
      }
      const key = chw.getAttribute('data-key') || '';
      const dl = obj('__deepLink');
      if (dl && typeof dl.open === 'function') {
        dl.open('mireloquin://replay/' + id + (key ? '?k=' + encodeURIComponent(key) : ''));
      }
      return;
    }
    const prof = t.closest('[data-prof]');
    if (prof) { channel(prof.getAttribute('data-prof')); return; }
    const act = t.closest('[data-hm]');
    if (!act) return;
    const what = act.getAttribute('data-hm');
    if (what === 'run') openTab('run');
    else if (what === 'watch') openTab('watch');
    else if (what === 'replays') {
      if (lib && typeof lib.show === 'function') lib.show('mine'); else openTab('replays');
    } else if (what === 'activity') {
      openTab('chat');
      setTimeout(() => {
        const tab = document.querySelector('#tab-chat [data-k="act:"]');
        if (tab) tab.click();
      }, 60);
    } else if (what === 'next') {
      const next = hook('__nextMap');
      if (next) quiet(next());
    } else if (what === 'list') openList();
  }

  // ---- wiring ------------------------------------------------------------------------------------
  const pane = byId('tab-home');
  pane.addEventListener('click', onClick);
  const homeTab = document.querySelector('.tab[data-tab="home"]');
  if (homeTab) homeTab.addEventListener('click', () => { quiet(drawAll()); });
  window.addEventListener('hub-shown', () => { if (homeShown()) quiet(drawAll()); });
  window.addEventListener('storage', (e) => {
    if (!e) return;
    if (e.key === 'token') { forget(); quiet(drawAll()); return; }
    if (['active_playlist', 'active_room', 'playlist_pos', 'next_map'].includes(e.key)) quiet(drawList());
  });
  for (const name of ['active-room', 'active-playlist']) window.addEventListener(name, () => { quiet(drawList()); });
  window.addEventListener('replay-changed', () => { if (homeShown()) quiet(drawReplays()); });
  let fitTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(fitTimer);
    fitTimer = setTimeout(fitReplays, 50);
  });
  setInterval(() => {
    if (!homeShown() || !signedIn() || state.drawing) return;
    quiet(drawFriends());
    quiet(drawLive());
  }, 30000);
  setInterval(() => { if (!document.hidden) drawRun(); }, 500);

  function start() {
    drawRun();
    const pr = obj('__presence');
    if (pr && typeof pr.subscribe === 'function') {
      try { pr.subscribe(() => drawChip()); } catch (e) { /* no chip updates */ }
    }
    quiet(drawAll());
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
