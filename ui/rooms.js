// The room page of the Rooms tab (showRoom, openRoomDetail), the rule badges and time left that
// the rooms list shares, the active room's next unplayed map (page storage `next_map`, the
// next-map key `__nextMap`) and the active room's feed for the chat overlay (`room-feed`).
// Outside text (titles, names, map fields, feed lines) goes in as text or through U.esc.

// Time left, shortened to its two largest units.
function leftText(ms) {
  const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000));
  const d = Math.floor(s / 86400), h = Math.floor(s / 3600) % 24, m = Math.floor(s / 60) % 60;
  if (d > 0) return d + 'd ' + h + 'h';
  if (h > 0) return h + 'h ' + m + 'm';
  return m + 'm ' + (s % 60) + 's';
}

// A room's rules as badges (markup), for the rooms list and the room page.
function roomBadges(r) {
  const esc = U.esc;
  const out = [];
  if (!r || typeof r !== 'object') return '';
  if (r.ends_at != null) {
    const left = Number(r.ends_at) - Date.now();
    out.push(left > 0
      ? '<span class="badge" title="Time left in this room">⏱ ' + esc(leftText(left)) + '</span>'
      : '<span class="badge">⏱ locked</span>');
  }
  const tries = Number(r.attempts_per_map);
  if (tries > 0) out.push('<span class="badge">' + esc(tries + (tries === 1 ? ' attempt' : ' attempts')) + '/map</span>');
  if (r.one_try) out.push('<span class="badge">1-try</span>');
  if (r.mod_policy === 'nomod') out.push('<span class="badge">NoMod</span>');
  else if (r.mod_policy === 'allowed') out.push('<span class="badge">Chosen mods</span>');
  return out.join(' ');
}

// Opens a room's page in the Rooms tab; openRoomDetail does it from another pane.
function showRoom(code) { return roomPage.show(code); }
function openRoomDetail(code) { roomPage.open(code); }
const roomPage = { show() {}, open() {} };

(function rooms() {
  const byId = (id) => document.getElementById(id);
  const esc = U.esc;
  const ignore = () => {};
  const enc = (code) => encodeURIComponent(String(code));
  const hubOnly = { hub: true };
  const list = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
  const str = (v) => (v == null ? '' : String(v));
  const mapName = (m) => str(m.artist) + ' - ' + str(m.title) + ' [' + str(m.version) + ']';
  const count = (v) => (Array.isArray(v) ? v.length : Math.max(0, Number(v) || 0));

  // ---- the player's id, asked once per sign-in --------------------------------------------------
  let myId = 0;
  let askingId = null;
  function meId() {
    if (myId) return Promise.resolve(myId);
    if (!askingId) {
      askingId = Auth.api('/api/me').then((r) => {
        const id = r && r.user ? Number(r.user.id) : 0;
        if (!(id > 0)) throw new Error('Sign in (Account tab) to see your rooms.');
        myId = id;
        return id;
      }).finally(() => { askingId = null; });
    }
    return askingId;
  }

  // ---- the room page ------------------------------------------------------------------------------
  const page = { code: '', room: null, sort: 'total_score', seq: 0, scoreSeq: 0 };
  const SORTS = ['total_score', 'total_pp', 'avg_accuracy', 'maps_played'];

  function setMsg(text) {
    const msg = byId('rd-msg');
    if (msg) msg.textContent = text || '';
  }
  function drawActive() {
    const b = byId('rd-active');
    if (!b) return;
    const closed = !!page.room && page.room.closed_at != null;
    b.hidden = closed || !page.code;
    b.textContent = storeGet('active_room') === page.code ? '★ Active room' : '☆ Set active room';
  }
  function drawMaps() {
    const box = byId('rd-maps');
    if (!box) return;
    const maps = list(page.room && page.room.beatmaps);
    box.innerHTML = maps.map((m) => {
      const stars = Number(m.stars);
      const star = m.stars != null && m.stars !== '' && Number.isFinite(stars) ? stars.toFixed(2) : '?';
      const by = count(m.played_by);
      return '<div class="rd-map" data-bid="' + esc(str(Number(m.beatmap_id) || 0)) + '">'
        + '<span class="rd-star" style="color:' + esc(U.starColor(m.stars)) + '">★ ' + esc(star) + '</span>'
        + '<span class="rd-name" data-no-i18n>' + esc(mapName(m)) + '</span>'
        + '<span class="hint" title="Players with a score on this difficulty">👥 ' + by + '</span></div>';
    }).join('');
  }
  function drawBoard() {
    const box = byId('rd-lb');
    const tabs = byId('rd-tabs');
    if (tabs) for (const b of tabs.querySelectorAll('[data-sort]')) b.classList.toggle('on', b.getAttribute('data-sort') === page.sort);
    if (!box) return;
    const total = list(page.room && page.room.beatmaps).length;
    const field = page.sort;
    const rows = list(page.room && page.room.leaderboard).slice()
      .sort((a, b) => (Number(b[field]) || 0) - (Number(a[field]) || 0));
    const medal = ['🥇', '🥈', '🥉'];
    box.innerHTML = rows.map((e, i) => {
      const acc = e.avg_accuracy != null && Number.isFinite(Number(e.avg_accuracy)) ? Number(e.avg_accuracy).toFixed(2) : '—';
      return '<div class="rd-row" data-uid="' + esc(str(Number(e.user_id) || 0)) + '" data-name="' + esc(str(e.username)) + '">'
        + '<span class="rd-place">' + (i < 3 ? medal[i] : '#' + (i + 1)) + '</span>' + U.avatarImg(e)
        + '<b data-no-i18n>' + esc(str(e.username)) + '</b>'
        + '<span class="rd-score">' + esc((Number(e.total_score) || 0).toLocaleString(U.loc())) + '</span>'
        + '<span class="hint">' + (Number(e.maps_played) || 0) + '/' + total + ' maps · ' + (Number(e.tries) || 0) + ' tries · '
        + esc(acc) + '% · ' + Math.round(Number(e.total_pp) || 0) + 'pp</span></div>';
    }).join('');
  }
  function scorePanel(on) {
    const panel = byId('rd-scorepanel');
    if (panel) panel.hidden = !on;
    for (const id of ['rd-lb', 'rd-tabs']) { const el = byId(id); if (el) el.hidden = on; }
  }
  async function openScores(uid, name) {
    const mine = ++page.scoreSeq;
    const code = page.code;
    const title = byId('rd-scoretitle');
    const box = byId('rd-scores');
    if (title) title.textContent = name;
    if (box) box.textContent = 'Loading…';
    scorePanel(true);
    let r;
    try {
      r = await Auth.api('/api/rooms/' + enc(code) + '/player/' + enc(uid));
    } catch (e) {
      if (mine !== page.scoreSeq) return;
      if (box) box.replaceChildren();
      setMsg(errText(e));
      return;
    }
    if (mine !== page.scoreSeq || code !== page.code) return;
    const played = new Set(list(r && r.scores).filter((s) => s.played).map((s) => Number(s.beatmap_id)));
    if (box) {
      box.innerHTML = list(page.room && page.room.beatmaps).map((m) => '<div class="rd-map' + (played.has(Number(m.beatmap_id)) ? ' done' : '')
        + '"><span class="rd-name" data-no-i18n>' + esc(mapName(m)) + '</span>'
        + (played.has(Number(m.beatmap_id)) ? ' <span class="badge ok">✓</span>' : '') + '</div>').join('');
    }
  }

  roomPage.show = async function (code) {
    const c = str(code).trim();
    if (!c) return;
    const pls = window.__playlists;
    if (pls && typeof pls.show === 'function') { try { pls.show('rooms'); } catch (e) { /* its own view */ } }
    for (const id of ['rooms-list', 'new-room']) { const el = byId(id); if (el) el.hidden = true; }
    const detail = byId('room-detail');
    if (detail) detail.hidden = false;
    const mine = ++page.seq;
    page.code = c;
    page.room = null;
    page.scoreSeq += 1;
    scorePanel(false);
    setMsg('');
    const title = byId('rd-title');
    if (title) title.textContent = c;
    const badges = byId('rd-badges');
    if (badges) badges.replaceChildren();
    drawMaps();
    drawBoard();
    drawActive();
    let r;
    try {
      r = await Auth.api('/api/rooms/' + enc(c));
    } catch (e) {
      if (mine === page.seq) setMsg(errText(e));
      return;
    }
    if (mine !== page.seq) return;
    page.room = r && typeof r === 'object' ? r : {};
    if (title) title.textContent = str(page.room.title) || c;
    if (badges) badges.innerHTML = roomBadges(page.room);
    drawMaps();
    drawBoard();
    drawActive();
  };
  roomPage.open = function (code) {
    const t = document.querySelector('.tab[data-tab="rooms"]');
    if (t) t.click();
    setTimeout(() => { showRoom(code); }, 60);
  };

  function back() {
    page.seq += 1;
    page.code = '';
    page.room = null;
    const detail = byId('room-detail');
    if (detail) detail.hidden = true;
    const listEl = byId('rooms-list');
    if (listEl) listEl.hidden = false;
    if (typeof loadRooms === 'function') Promise.resolve(loadRooms()).catch(ignore);
  }
  const on = (id, fn) => { const el = byId(id); if (el) el.addEventListener('click', fn); };
  on('rd-back', back);
  on('rd-scoreback', () => { page.scoreSeq += 1; scorePanel(false); });
  on('rd-chat-open', () => {
    if (!page.code || typeof dockOpen !== 'function') return;
    dockOpen('room', page.code, str(page.room && page.room.title) || page.code);
  });
  on('rd-active', () => {
    if (!page.code || typeof window.__setActiveRoom !== 'function') return;
    const title = str(page.room && page.room.title) || page.code;
    window.__setActiveRoom(storeGet('active_room') === page.code ? '' : page.code, title);
    drawActive();
  });
  on('rd-tabs', (e) => {
    const b = e.target.closest && e.target.closest('[data-sort]');
    if (!b || !SORTS.includes(b.getAttribute('data-sort'))) return;
    page.sort = b.getAttribute('data-sort');
    drawBoard();
  });
  on('rd-lb', (e) => {
    const row = e.target.closest && e.target.closest('[data-uid]');
    if (!row || !page.room) return;
    openScores(row.getAttribute('data-uid'), row.getAttribute('data-name') || '');
  });

  // ---- the active room's next map -------------------------------------------------------------
  // `next_map` {setId, beatmapId, title}: the active room's next map by U.roomNext (the first map
  // in the room's order that the player has no score on and did not skip in the playlist
  // overlay, or the one picked there); null when every map is played or no room is active. The
  // hub alone writes it; the overlay only records the player's choices (`room_next`).
  const next = { seq: 0, code: '', maps: [], played: new Set() };
  function writeNext(v) {
    const text = JSON.stringify(v == null ? null : v);
    if (storeGet('next_map') !== text) storeSet('next_map', text);
  }
  function nextOf() {
    const m = U.roomNext(next.maps, (b) => next.played.has(Number(b.beatmap_id)), U.roomChoice(next.code));
    return m ? { setId: Number(m.beatmapset_id) || 0, beatmapId: Number(m.beatmap_id) || 0, title: mapName(m) } : null;
  }
  async function refreshNext() {
    const code = storeGet('active_room') || '';
    const mine = ++next.seq;
    if (!code || !Auth.token) { next.code = ''; next.maps = []; writeNext(null); return null; }
    const room = await Auth.api('/api/rooms/' + enc(code));
    const id = await meId();
    const player = await Auth.api('/api/rooms/' + enc(code) + '/player/' + enc(id));
    if (mine !== next.seq || (storeGet('active_room') || '') !== code) return undefined;
    rememberTitle(code, room && room.title);
    next.code = code;
    next.maps = list(room && room.beatmaps);
    next.played = new Set(list(player && player.scores).filter((s) => s.played).map((s) => Number(s.beatmap_id)));
    const v = nextOf();
    writeNext(v);
    return v;
  }
  function roomChanged() {
    next.code = '';
    next.maps = [];
    writeNext(null);
    refreshNext().catch(ignore);
    pollFeed();
    drawActive();
  }
  window.addEventListener('active-room', roomChanged);
  window.addEventListener('storage', (e) => {
    if (!e) return;
    if (e.key === 'active_room') roomChanged();
    if (e.key === 'token') { myId = 0; roomChanged(); }
    // A skip or a pick in the playlist overlay: the same room's maps, chosen again.
    if (e.key === 'room_next' && next.code && next.code === (storeGet('active_room') || '')) writeNext(nextOf());
  });
  // A play has just ended and its score has had time to reach the service.
  window.addEventListener('room-played', () => { refreshNext().catch(ignore); });

  window.__nextMap = async function () {
    if (window.PL && typeof PL.active === 'function' && PL.active() && typeof window.__playlistStep === 'function') {
      window.__playlistStep(1);
      return;
    }
    if (!storeGet('active_room')) {
      sayToast('No active room or playlist — pick one in the hub', true, hubOnly);
      return;
    }
    let v = storeJson('next_map');
    if (!v) {
      try { v = await refreshNext(); } catch (e) { sayToast(errText(e), true, hubOnly); return; }
    }
    if (!v) { sayToast('All done 🎉', false, hubOnly); return; }
    try { await U.playMap(v.beatmapId, v.setId, hubOnly); } catch (e) { /* said by playMap, in the hub only */ }
  };

  // ---- the active room's feed ---------------------------------------------------------------------
  const feed = { code: '', after: 0, lines: [], title: '', busy: false, titles: new Map() };
  function emitFeed() {
    const payload = { title: feed.title, lines: feed.lines.slice() };
    window.__lastFeed = payload;
    appEmit('room-feed', payload);
  }
  function rememberTitle(code, title) {
    const t = str(title);
    if (!t) return;
    feed.titles.set(code, t);
    if (code === feed.code && feed.title !== t) { feed.title = t; emitFeed(); }
  }
  const beatmapName = (b) => {
    if (!b || typeof b !== 'object' || !str(b.title)) return 'a map';
    return str(b.title) + (str(b.version) ? ' [' + str(b.version) + ']' : '');
  };
  function lineOf(ev) {
    const who = ev.user && str(ev.user.username) ? str(ev.user.username) : 'Someone';
    if (ev.kind === 'chat') return { k: 'chat', t: who + ': ' + str(ev.text) };
    if (ev.kind === 'rank1') return { k: 'rank1', t: who + ' took #1 on ' + beatmapName(ev.beatmap) };
    if (ev.kind === 'join') return { k: 'join', t: who + ' joined' };
    return null;
  }
  async function pollFeed() {
    const code = storeGet('active_room') || '';
    if (code !== feed.code) {
      // A new room starts with an empty feed.
      feed.code = code;
      feed.after = 0;
      feed.lines = [];
      feed.title = feed.titles.get(code) || '';
      emitFeed();
    }
    if (!code || !Auth.token || feed.busy) return;
    feed.busy = true;
    try {
      const r = await Auth.api('/api/rooms/' + enc(code) + '/feed?after=' + encodeURIComponent(feed.after));
      if (code !== feed.code) return;
      const last = Number(r && r.last_id);
      if (r && r.last_id != null && Number.isFinite(last)) feed.after = last;
      const add = list(r && r.events).map(lineOf).filter(Boolean);
      if (!add.length) return;
      feed.lines = feed.lines.concat(add).slice(-10);
      emitFeed();
    } catch (e) {
      /* the next round asks again */
    } finally {
      feed.busy = false;
    }
  }
  appListen('room-feed-request', () => emitFeed());
  setInterval(pollFeed, 5000);
  if (storeGet('active_room')) {
    refreshNext().catch(ignore);
    pollFeed();
  }
})();
