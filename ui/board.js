// The map leaderboards: `board` on song select (the map's banner over every room of the player
// that holds it) and `boardplay` while playing (a compact list with the player's running score
// slotted in). A duel, a lobby game or a speedrun on the map takes the list over. Every name, room
// title and mod comes from other players: all of it is escaped, and only numbers reach addresses.
(function leaderboards() {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const widget = document.querySelector('.board-w');
  if (!widget) return;
  let label = 'board';
  try {
    const l = window.__APP__.window.getCurrentWindow().label;
    label = typeof l === 'string' && l ? l : 'board';
  } catch (e) { label = 'board'; }
  const MODE = label === 'boardplay' ? 'play' : 'menu';
  const OBS = document.documentElement.classList.contains('stream');
  const el = {
    menu: $('b-menu'), play: $('b-play'), cover: $('b-cover'), title: $('b-title'), diff: $('b-diff'), conn: $('conn'),
    body: $('b-body'), login: $('b-login'), collapse: $('b-collapse'), more: $('b-more'),
  };

  const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  const intId = (v) => { const n = Number(v); return Number.isInteger(n) ? n : null; };
  const editing = () => window.__editing === true;
  const est = typeof StdScore !== 'undefined' && StdScore && StdScore.Est ? new StdScore.Est() : null;

  let map = { id: null, set: null, artist: '', title: '', diff: '', stars: 0 };
  let reply = null;
  let user = null;
  let playing = false;
  let wasPlaying = false;
  const live = { score: 0, acc: 100, pp: 0, combo: 0, mods: '' };
  let lastDraw = 0;
  let busy = false;
  let runSt = null, duelSt = null, lobbySt = null;
  let ui = { collapsed: false, expanded: false };
  const j = storeJson('board_ui');
  if (j) ui = { collapsed: j.collapsed === true, expanded: j.expanded === true };

  const modPieces = (m) => Mods.list(m).join(',');
  function pill(t, on) {
    el.conn.textContent = t;
    el.conn.classList.toggle('on', on);
    el.conn.classList.toggle('off', !on);
  }

  // ---- rows -------------------------------------------------------------------------------------------
  function avatar(row) {
    const letter = (String(row.base == null ? row.name || '' : row.base).charAt(0) || '?').toUpperCase();
    let src = '';
    if (typeof row.avatar === 'string' && /^https?:\/\//i.test(row.avatar)) src = row.avatar;
    else {
      const id = intId(row.uid);
      if (id !== null && id > 0) src = (CONFIG.AVATAR_URL || 'https://a.ppy.sh') + '/' + id;
    }
    return '<div class="av" data-l="' + U.esc(letter) + '">'
      + (src ? '<img class="av-img" src="' + U.esc(src) + '" alt="" loading="lazy">' : U.esc(letter)) + '</div>';
  }
  function chips(mods) {
    return String(mods == null ? '' : mods).split(',').map((m) => m.trim().toUpperCase())
      .filter((m) => m && m !== 'CL')
      .map((m) => '<span class="md' + (/^[A-Z0-9]{2}$/.test(m) ? ' md-' + m : '') + '">' + U.esc(m) + '</span>').join('');
  }
  function lzRow(r) {
    const cls = ['lz'];
    if (r.rank >= 1 && r.rank <= 3) cls.push('r' + r.rank);
    if (r.you) cls.push('you');
    if (r.pb) cls.push('pb');
    const acc = r.acc === undefined || r.acc === null || r.acc === '' ? '' : num(r.acc).toFixed(2) + '%';
    const combo = num(r.combo) ? Math.round(num(r.combo)) + 'x' : '';
    return '<div class="' + cls.join(' ') + '"><div class="rk">#' + r.rank + '</div>' + avatar(r)
      + '<div class="nm"><div class="n">' + U.esc(r.name) + chips(r.mods) + '</div><div class="s">'
      + U.group(r.score) + (r.unit ? ' ' + U.esc(r.unit) : '') + '</div></div><div class="ac">' + acc
      + (combo ? '<br>' + combo : '') + '</div></div>';
  }
  const scoreRow = (s, extra) => Object.assign({
    uid: s.user_id, name: String(s.username == null ? '' : s.username), base: s.username, avatar: s.avatar_url,
    score: s.total_score, acc: s.accuracy, combo: s.combo, mods: s.mods,
  }, extra || {});
  const myName = () => (user && user.username ? String(user.username) : 'You');
  const liveRow = (score) => ({ uid: user ? user.id : 0, name: myName(), base: myName(), avatar: user && user.avatar_url,
    score: score === undefined ? live.score : score, acc: live.acc, combo: live.combo, mods: live.mods, you: true });
  function ranked(rows) {
    rows.sort((a, b) => num(b.score) - num(a.score));
    rows.forEach((r, i) => { r.rank = i + 1; });
    return rows;
  }
  // The player's own row first, then the top, then the neighbours, then the rest.
  function pick(rows, want) {
    const y = rows.findIndex((r) => r.you);
    const order = [y, 0, 1, 2, y - 1, y + 1, y - 2, y + 2];
    for (let i = 3; i < rows.length; i++) order.push(i);
    const seen = new Set();
    const out = [];
    for (const i of order) {
      if (i < 0 || i >= rows.length || seen.has(i)) continue;
      seen.add(i);
      out.push(i);
      if (out.length >= want) break;
    }
    return out.sort((a, b) => a - b).map((i) => rows[i]);
  }
  // Rows for the list: a gap marker before every row that does not follow the one above.
  function items(head, rows, gaps) {
    const out = [];
    if (head) out.push({ key: 'head', html: head });
    const used = new Map();
    let prev = null, g = 0;
    for (const r of rows) {
      if (gaps && prev && r.rank !== prev.rank + 1) out.push({ key: 'gap' + (g++), html: '<div class="lz-gap">• • •</div>' });
      let key = r.you ? 'you' : r.uid + '|' + r.name;
      while (used.has(key)) key += '+';
      used.set(key, true);
      out.push({ key, html: r.html || lzRow(r) });
      prev = r;
    }
    return out;
  }
  function paint(box, list, gently) {
    if (window.Morph && typeof window.Morph.list === 'function') {
      try { window.Morph.list(box, list, gently ? {} : { animate: false }); return; } catch (e) { /* plain rebuild */ }
    }
    const html = list.map((i) => i.html).join('');
    if (box.__html !== html) { box.__html = html; box.innerHTML = html; }
  }
  const msg = (t) => [{ key: 'msg', html: '<div class="b-msg">' + U.esc(t) + '</div>' }];

  // ---- the lists ------------------------------------------------------------------------------------
  function visibleRooms() {
    const rooms = reply && Array.isArray(reply.rooms) ? reply.rooms.filter((r) => r && typeof r === 'object') : [];
    const code = storeGet('active_room') || '';
    const only = code ? rooms.filter((r) => r.code === code) : [];
    return only.length ? only : rooms;
  }
  const runOn = () => !!(runSt && (runSt.status === 'armed' || runSt.status === 'running'));
  function runHead() {
    const pp = runSt.liveBid ? num(runSt.live) : num(runSt.weighted);
    const cat = runSt.category;
    return '<div class="b-head">⏱ Speedrun · ' + Math.round(pp) + 'pp'
      + (cat && cat.kind === 'target' ? ' / ' + U.esc(cat.target_pp) : '') + '</div>';
  }
  const rowsOpt = (l) => { const n = Math.round(Number(Opts.get(l).rows)); return n > 0 ? n : 0; };

  function menuItems() {
    if (!Auth.token && !editing()) return msg('Sign in to see your rooms here.');
    if (map.id == null) return msg('Pick a map in osu!…');
    if (runOn()) {
      const plays = (Array.isArray(runSt.plays) ? runSt.plays.filter((p) => p && typeof p === 'object') : [])
        .slice().sort((a, b) => num(b.pp) - num(a.pp)).slice(0, rowsOpt('board') || 8);
      if (!plays.length) return [{ key: 'head', html: runHead() }].concat(msg('No plays counted yet: play any ranked map.'));
      const rows = plays.map((p, i) => {
        const t = p.title ? String(p.title) : '';
        const at = t.indexOf(' - ');
        const name = t ? (at >= 0 ? t.slice(at + 3) : t) : 'a map';
        return { rank: i + 1, uid: p.bid, name, base: name, score: Math.round(num(p.pp)), unit: 'pp', acc: p.acc, mods: modPieces(p.mods),
          you: p.bid === map.id };
      });
      return items(runHead(), rows, false);
    }
    if (!reply) return msg('Loading…');
    const rooms = visibleRooms();
    if (!rooms.length) return msg("This map isn't in any of your rooms.");
    const n = rowsOpt('board') || (document.body.getAttribute('data-look') === 'lazer' ? 10 : ui.expanded ? 15 : 6);
    const out = [];
    rooms.forEach((room, ri) => {
      out.push({ key: 'room' + ri + '|' + room.code, html: '<div class="b-room"><span>' + U.esc(room.title) + '</span>'
        + U.codeChip(room.code) + '</div>' });
      const scores = Array.isArray(room.scores) ? room.scores.filter((s) => s && typeof s === 'object') : [];
      if (!scores.length) {
        out.push({ key: 'empty' + ri, html: '<div class="b-msg">No scores yet — be the first!</div>' });
        return;
      }
      for (const it of items(null, scores.slice(0, n).map((s, i) => scoreRow(s, { rank: num(s.rank) || i + 1, you: s.user_id === reply.me })), false)) {
        out.push({ key: ri + ':' + it.key, html: it.html });
      }
    });
    return out;
  }

  function duelItems(d) {
    const pp = d.scoring === 'pp';
    const unit = pp ? 'pp' : '';
    const players = Array.isArray(d.players) ? d.players.filter((p) => p && typeof p === 'object') : [];
    const rows = [];
    for (const p of players) {
      const tag = p.mate ? ' · team' : '';
      if (p.live && !p.me) {
        rows.push({ uid: p.id, name: String(p.name) + tag + ' · live', base: p.name, avatar: p.avatar_url,
          score: pp ? p.live.pp : p.live.score, unit, acc: p.live.acc, combo: p.live.combo });
      }
      if (p.best) {
        rows.push({ uid: p.id, name: (p.me ? 'You' : String(p.name)) + tag + ' · best', base: p.me ? myName() : p.name,
          avatar: p.avatar_url, score: p.best, unit, acc: p.best_acc, pb: !!p.me });
      }
    }
    rows.push(Object.assign(liveRow(pp ? Math.round(live.pp) : live.score), { unit }));
    ranked(rows);
    const ranked_ = !!d.ranked;
    const big = (v) => (num(v) >= 1000000 ? (num(v) / 1000000).toFixed(2) + 'M' : Math.round(num(v) / 1000) + 'k');
    let head = (ranked_ ? '🏅 Ranked' : '⚔') + ' ' + U.esc(d.mode) + (d.relax ? ' Relax' : '') + (ranked_ ? '' : ' duel')
      + (pp ? ' · pp wins' : '');
    if (ranked_ && d.ranked_hp) head += ' · R' + U.esc(d.ranked_hp.round) + ' · ' + big(d.ranked_hp.mine) + ' vs ' + big(d.ranked_hp.theirs) + ' HP';
    let show = Math.max(rowsOpt('boardplay') || 5, 4);
    let bars = '';
    if (players.length > 2) {
      const me = players.find((p) => p.me);
      const myTeam = me ? me.team : 1;
      const totals = { mine: 0, them: 0 };
      for (const p of players) {
        const value = p.me ? (pp ? num(live.pp) : num(live.score)) : (p.live ? num(pp ? p.live.pp : p.live.score) : 0);
        totals[p.team === myTeam ? 'mine' : 'them'] += Math.max(num(p.best), value);
      }
      const cap = pp ? 1.1 * Math.max(1, totals.mine, totals.them) : (players.length / 2) * 1000000;
      const bar = (cls, name, v) => '<div class="tbar ' + cls + '"><span>' + name + '</span><i style="width:'
        + Math.min(100, v / cap * 100).toFixed(1) + '%"></i></div>';
      bars = bar('mine', 'Your team', totals.mine) + bar('them', 'Them', totals.them);
      show = Math.max(show, players.length + 1);
    }
    return items('<div class="b-head"><span>' + head + '</span>' + bars + '</div>', rows.slice(0, show), false);
  }

  function lobbyItems(l) {
    const pp = l.scoring === 'pp';
    const unit = pp ? 'pp' : '';
    const players = Array.isArray(l.players) ? l.players.filter((p) => p && typeof p === 'object') : [];
    const rows = [];
    let playingNow = 0;
    for (const p of players) {
      if (p.me) {
        if (p.best) rows.push({ uid: p.id, name: 'You · best', base: myName(), avatar: p.avatar_url, score: p.best, unit, acc: p.best_acc, pb: true });
        continue;
      }
      if (p.live) {
        playingNow += 1;
        rows.push({ uid: p.id, name: String(p.name) + ' · live', base: p.name, avatar: p.avatar_url, score: p.live.score, unit,
          acc: p.live.acc, combo: p.live.combo });
      } else if (p.best) {
        rows.push({ uid: p.id, name: String(p.name), base: p.name, avatar: p.avatar_url, score: p.best, unit, acc: p.best_acc });
      }
    }
    rows.push(Object.assign(liveRow(), { unit }));
    ranked(rows);
    const n = players.length;
    const head = '🏁 ' + (l.relax ? 'Relax lobby' : 'Lobby') + ' · ' + n + ' player' + (n === 1 ? '' : 's')
      + (playingNow ? ' · ' + playingNow + ' playing' : '') + (pp ? ' · pp wins' : '');
    return items('<div class="b-head">' + head + '</div>', pick(rows, Math.max(rowsOpt('boardplay') || 5, 4)), true);
  }

  function playItems() {
    if (duelSt && duelSt.map_id === map.id && map.id != null) return duelItems(duelSt);
    if (lobbySt && lobbySt.map_id === map.id && map.id != null) return lobbyItems(lobbySt);
    if (runOn()) {
      const rows = (Array.isArray(runSt.plays) ? runSt.plays : []).filter((p) => p && p.bid === map.id).map((p) => ({
        uid: 'run', name: 'Run best · ' + Math.round(num(p.pp)) + 'pp', base: myName(), score: num(p.score), acc: p.acc,
        combo: p.combo, mods: modPieces(p.mods), pb: true,
      }));
      rows.push(liveRow());
      return items(runHead(), ranked(rows).slice(0, Math.max(rowsOpt('boardplay') || 5, 3)), false);
    }
    const room = visibleRooms().find((r) => Array.isArray(r.scores) && r.scores.length);
    const rows = [];
    if (room) {
      for (const s of room.scores) {
        if (!s || typeof s !== 'object') continue;
        if (reply && s.user_id === reply.me) rows.push(scoreRow(s, { name: String(s.username) + ' · best', pb: true }));
        else rows.push(scoreRow(s));
      }
    } else if (map.id != null) {
      const pb = storeJson('pb_' + map.id);
      if (pb && num(pb.score) > 0) {
        rows.push({ uid: user ? user.id : 0, name: myName() + ' · best', base: myName(), score: pb.score, acc: pb.acc,
          mods: modPieces(pb.mods), pb: true });
      }
    }
    rows.push(liveRow());
    return items(null, pick(ranked(rows), rowsOpt('boardplay') || 5), true);
  }

  // ---- drawing -------------------------------------------------------------------------------------
  function render() {
    lastDraw = Date.now();
    widget.classList.toggle('playing', MODE === 'play');
    el.menu.hidden = MODE !== 'menu';
    el.play.hidden = MODE !== 'play';
    if (MODE === 'play') { paint(el.play, playItems(), true); return; }
    const named = map.title || map.artist;
    const title = named ? (map.artist ? map.artist + ' - ' + map.title : map.title) : 'Waiting for osu!…';
    if (el.title.textContent !== title) el.title.textContent = title;
    const diff = map.diff ? '[' + map.diff + ']' + (map.stars ? '  ★' + num(map.stars).toFixed(2) : '') : '';
    if (el.diff.textContent !== diff) el.diff.textContent = diff;
    const set = intId(map.set);
    const bg = set !== null && set > 0 ? 'linear-gradient(rgba(21, 15, 19, .25), rgba(21, 15, 19, .92)), url("'
      + U.cover(set) + '")' : '';
    if (el.cover.__bg !== bg) { el.cover.__bg = bg; el.cover.style.backgroundImage = bg; }
    el.login.hidden = !!Auth.token;
    const collapsed = ui.collapsed && !OBS;
    widget.classList.toggle('collapsed', collapsed);
    el.collapse.textContent = ui.collapsed ? '▸' : '▾';
    el.more.textContent = ui.expanded ? '⤡' : '⤢';
    el.more.hidden = ui.collapsed;
    paint(el.body, menuItems(), false);
  }

  function refresh() {
    if (editing() || map.id == null || !Auth.token || busy) { render(); return Promise.resolve(); }
    busy = true;
    const id = map.id;
    return (async () => {
      if (!user) {
        try {
          const me = await Auth.api('/api/me');
          user = me && me.user && typeof me.user === 'object' ? me.user : null;
        } catch (e) { /* asked again at the next refresh */ }
      }
      try {
        const r = await Auth.api('/api/app/map/' + intId(id));
        if (map.id === id && !editing()) { reply = r && typeof r === 'object' ? r : null; pill('● synced', true); }
      } catch (e) {
        pill(errText(e) === 'logged out' ? 'signed out' : 'offline', false);
      }
    })().finally(() => { busy = false; render(); });
  }

  function handle(f) {
    if (!f || typeof f !== 'object') return;
    const bm = f.menu && f.menu.bm;
    if (bm && bm.id != null && bm.id !== map.id) {
      const md = bm.metadata || {};
      const st = bm.stats || {};
      map = { id: bm.id, set: bm.set, artist: String(md.artist || ''), title: String(md.title || ''),
        diff: String(md.difficulty || ''), stars: num(st.fullSR) || num(st.SR) || 0 };
      reply = null;
      refresh();
    }
    playing = !!(f.menu && f.menu.state === 2 && PlayGuard.reason(f, '*') === '');
    const g = f.gameplay || {};
    live.score = (est ? StdScore.live(est, f) : 0) || num(g.score) || 0;
    live.acc = g.accuracy == null ? 100 : num(g.accuracy);
    live.pp = num(g.pp && g.pp.current);
    live.combo = num(g.combo && g.combo.current);
    live.mods = modPieces(f.menu ? f.menu.mods : null);
    if (wasPlaying && !playing && !editing()) {
      const last = Number(storeGet('last_sync_at')) || 0;
      const now = Date.now();
      if (now - last > 10000) {
        storeSet('last_sync_at', String(now));
        setTimeout(refresh, 2500);
      }
    }
    wasPlaying = playing;
    if (!playing || Date.now() - lastDraw > 220) render();
  }

  // ---- lazer look size --------------------------------------------------------------------------------
  function lazerScale() {
    appInvoke('overlay_env').then((env) => {
      const h = env ? num(env.h) : 0;
      if (!h) return;
      const dpr = Number(window.devicePixelRatio) || 1;
      document.body.style.setProperty('--lz-s', String(Math.max(0.4, h / 1440 / dpr)));
    }, () => { /* no native side here */ });
  }

  // ---- hooks and triggers ----------------------------------------------------------------------------
  window.__feed = (f) => {
    if (!(reply && reply.__sample)) {
      user = { id: -3, username: Sim.players[2][0], avatar_url: '' };
      reply = Object.assign(Sim.board(-3), { __sample: true });
      const m = Sim.map;
      map = { id: m.id, set: m.set, artist: m.artist, title: m.title, diff: m.diff, stars: m.sr };
      pill('● preview', true);
    }
    handle(f);
  };
  window.__endSim = () => {
    user = null; reply = null; playing = false; wasPlaying = false;
    Object.assign(live, { score: 0, acc: 100, pp: 0, combo: 0, mods: '' });
    if (est) est.reset(0);
    pill('…', false);
    map = { id: null, set: null, artist: '', title: '', diff: '', stars: 0 };
    render();
    appEmit('tosu-request', {});
  };
  const saveUi = () => storeSet('board_ui', JSON.stringify(ui));
  el.collapse.addEventListener('click', () => { ui.collapsed = !ui.collapsed; saveUi(); render(); });
  el.more.addEventListener('click', () => { ui.expanded = !ui.expanded; saveUi(); render(); });
  el.body.addEventListener('click', (e) => { U.copyClick(e); });
  el.login.addEventListener('click', async () => {
    el.login.disabled = true;
    try { await Auth.login(() => {}); } catch (e) { /* the pill tells */ }
    el.login.disabled = false;
    refresh();
  });
  // A picture that fails to load gives way to the name's letter (no inline handler: script-src 'self').
  document.addEventListener('error', (e) => {
    const t = e.target;
    if (!t || t.tagName !== 'IMG' || !t.classList.contains('av-img')) return;
    const box = t.parentElement;
    if (box) box.textContent = box.getAttribute('data-l') || '?';
  }, true);
  window.addEventListener('storage', (e) => {
    if (e.key === 'token') { if (!e.newValue) user = null; refresh(); }
    if (e.key === 'opts_board' || e.key === 'opts_boardplay') setTimeout(render, 50);
  });
  window.addEventListener('ovr-opts', () => render());
  window.addEventListener('focus', () => { refresh(); lazerScale(); });
  appListen('room-scores-changed', () => refresh());
  appListen('run-state', (e) => { if (editing()) return; runSt = e && e.payload && typeof e.payload === 'object' ? e.payload : null; render(); });
  appListen('duel-state', (e) => { duelSt = e && e.payload && typeof e.payload === 'object' ? e.payload : null; render(); });
  appListen('lobby-state', (e) => { lobbySt = e && e.payload && typeof e.payload === 'object' ? e.payload : null; render(); });
  setInterval(() => { if (!document.hidden) refresh(); }, 15000);
  setInterval(lazerScale, 5000);

  lazerScale();
  render();
  Tosu.on((f) => { if (!editing()) handle(f); });
  appEmit('run-request', {});
})();
