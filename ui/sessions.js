// Sessions: the first view of the Replays tab. The player's sessions as the service forms them,
// newest first, each with the passes whose replay lies on this PC as replay cards: watch one,
// clip it, make a video of it, save it on the profile; a session opens on its own with all its
// passes, and its numbers are a click away in the Stats tab's session report.
(function () {
  'use strict';
  if (!window.__APP__ || !window.ReplayCards || typeof Auth === 'undefined') return;
  const RC = window.ReplayCards;
  const esc = (v) => U.esc(v);
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
  const tr = (s) => (window.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const say = (text, bad) => sayToast(text, bad);
  const CARDS = 8;
  const PROFILE_MS = 60000;

  const st = { list: null, more: false, busy: false, err: '', plays: new Map(), files: null, saved: null, open: null, shown: 5 };
  let openSes = null;
  let profile = null; // { at, map }
  let drawn = [];    // card number -> { play, rep }
  const el = document.createElement('div');
  el.id = 'md-ses';
  el.className = 'ses';
  let lastHtml = null;

  const keyOf = (s) => num(s.start) + '-' + num(s.end);
  const files = () => window.__replayFiles || null;

  // ---- words ------------------------------------------------------------------------------------
  function duration(ms) {
    const m = Math.round(Math.max(0, num(ms)) / 60000);
    if (m < 60) return m + ' min';
    const h = Math.floor(m / 60), r = m % 60;
    return h + ' h' + (r ? ' ' + r + ' min' : '');
  }
  function clock(ms) {
    try { return new Date(num(ms)).toLocaleTimeString(U.loc(), { hour: 'numeric', minute: '2-digit' }); } catch (e) { return ''; }
  }
  const upper = (s) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : s);
  function dayWord(ms) {
    const d = new Date(num(ms));
    const a = new Date(d.getFullYear(), d.getMonth(), d.getDate());
    const n = new Date(Date.now());
    const b = new Date(n.getFullYear(), n.getMonth(), n.getDate());
    const days = Math.round((b - a) / 86400000);
    let w;
    try {
      if (days === 0) w = tr('Today');
      else if (days === 1) w = tr('Yesterday');
      else if (days < 7) w = d.toLocaleDateString(U.loc(), { weekday: 'long' });
      else w = d.toLocaleDateString(U.loc(), { weekday: 'short', day: 'numeric', month: 'short' });
    } catch (e) { w = ''; }
    return upper(w);
  }
  const count = (n, word) => n + ' ' + tr(word + (n === 1 ? '' : 's'));

  // ---- loading ------------------------------------------------------------------------------------
  async function profileReplays(fresh) {
    if (!Auth.token) return new Map();
    if (!fresh && profile && Date.now() - profile.at < PROFILE_MS) return profile.map;
    const map = new Map();
    try {
      const r = await Auth.api('/api/me/replays?limit=200');
      for (const x of r && Array.isArray(r.replays) ? r.replays : []) if (x && x.replay_md5) map.set(x.replay_md5, x.id);
    } catch (e) { /* none known */ }
    profile = { at: Date.now(), map };
    st.saved = map;
    return map;
  }
  async function passes(s) {
    const key = keyOf(s);
    try {
      const r = await Auth.api('/api/me/sessions/detail?start=' + num(s.start) + '&end=' + num(s.end));
      const list = (r && Array.isArray(r.plays) ? r.plays : []).filter((p) => p && p.outcome === 'pass').sort((a, b) => num(b.ended_at) - num(a.ended_at));
      st.plays.set(key, list);
    } catch (e) { st.plays.set(key, null); }
    draw();
  }
  // Two sessions' passes at a time.
  async function fetchPasses(list) {
    const todo = list.filter((s) => !st.plays.has(keyOf(s)) || s.live);
    let next = 0;
    const worker = async () => { while (next < todo.length) { const s = todo[next++]; await passes(s); } };
    await Promise.all([worker(), worker()]);
  }
  function askFiles() {
    const rf = files();
    if (!rf || typeof rf.index !== 'function') { st.files = []; return Promise.resolve(); }
    return Promise.resolve(rf.index()).then((v) => { st.files = Array.isArray(v) ? v : []; }, () => { st.files = []; }).then(draw);
  }
  async function load() {
    if (!Auth.token) { st.list = []; draw(); return; }
    if (st.busy) return;
    st.busy = true;
    try {
      const r = await Auth.api('/api/me/sessions?limit=' + (st.shown + 1) + '&top=0');
      const got = r && Array.isArray(r.sessions) ? r.sessions : [];
      st.more = got.length > st.shown;
      st.list = got.slice(0, st.shown);
      st.err = '';
    } catch (e) {
      const m = errText(e);
      st.err = m === 'logged out' ? '' : m || 'Could not load your sessions.';
      if (!st.list) st.list = [];
    }
    st.busy = false;
    draw();
    askFiles();
    profileReplays(true).then(draw);
    fetchPasses(st.list);
  }

  // ---- cards --------------------------------------------------------------------------------------------
  function repOf(p) {
    const rf = files();
    if (!st.files || !rf || typeof rf.replayOf !== 'function') return null;
    return rf.replayOf(p, st.files);
  }
  function card(p, rep) {
    const n = drawn.length;
    drawn.push({ play: p, rep });
    const data = { id: n, map: { title: p.title, artist: p.artist, version: p.version, beatmapset_id: p.beatmapset_id },
      mods: p.mods || '', accuracy: p.accuracy, max_combo: p.max_combo, pp: p.pp, n300: p.n300, n100: p.n100, n50: p.n50, nmiss: p.nmiss,
      rank: p.rank, length: num(p.length_ms), played_at: p.ended_at };
    let acts;
    if (rep) {
      const onProfile = st.saved && rep.rmd5 && st.saved.has(rep.rmd5);
      acts = '<button type="button" class="btn sm" data-ses-clip="' + n + '" title="Cut a part of it to share">Clip</button>'
        + '<button type="button" class="btn sm" data-ses-video="' + n + '" title="Make a video of it: pick its part, for Discord or in full quality">Video</button>'
        + (onProfile ? '<span class="ses-mark" title="It is on your profile">On your profile</span>'
          : '<button type="button" class="btn sm ghost" data-ses-save="' + n + '" title="Save it on your profile, where others can watch it">Save</button>');
    } else {
      acts = '<button type="button" class="btn sm ghost" data-ses-map="' + n + '" title="Open its map in osu!">Play the map</button>';
    }
    const html = RC.file(data, { own: true, acts, tag: rep ? '' : tr('No replay on this PC') });
    return rep ? html : html.replace('class="rc-card rc-file', 'class="rc-card rc-file ses-norep');
  }
  function heading(s, alone) {
    const when = dayWord(s.start) + ' ' + clock(s.start) + ' – ' + (s.live ? tr('now') : clock(s.end));
    const bits = [duration(num(s.end) - num(s.start)), count(num(s.plays), 'play'), num(s.passes) + tr(' passed')];
    return '<div class="ses-h"><div><b>' + esc(when) + '</b>' + (s.live ? ' <span class="ses-live">' + esc(tr('Live')) + '</span>' : '')
      + '<small>' + esc(bits.join(' · ')) + '</small></div>'
      + (alone ? '<button type="button" class="btn sm ghost" data-ses-stats title="Its numbers: how it went, misses, consistency">Stats</button>'
        : '<button type="button" class="btn sm ghost" data-ses-open="' + esc(keyOf(s)) + '">All its plays</button>') + '</div>';
  }
  function sessionHtml(s) {
    const key = keyOf(s);
    let inner;
    if (!st.plays.has(key)) inner = '<p class="hint">' + esc(tr('Loading its plays…')) + '</p>';
    else if (st.plays.get(key) === null) inner = '<p class="hint">' + esc(tr('Its plays could not be loaded.')) + '</p>';
    else if (st.files === null) inner = '<p class="hint">' + esc(tr('Looking for its replays on this PC…')) + '</p>';
    else {
      const list = st.plays.get(key);
      const withRep = [];
      for (const p of list) { const r = repOf(p); if (r) withRep.push([p, r]); }
      const shown = withRep.slice(0, CARDS);
      if (shown.length) inner = '<div class="rpl-grid ses-grid">' + shown.map(([p, r]) => card(p, r)).join('') + '</div>';
      else if (list.length) inner = '<p class="hint">' + esc(tr('No replay of its passes on this PC.')) + '</p><p class="hint">' + esc(tr('osu!stable keeps a replay of the scores on its own leaderboards (its Data/r folder); osu!lazer keeps them all.')) + '</p>';
      else inner = '<p class="hint">' + esc(tr('No passes in this session.')) + '</p>';
      const left = list.length - shown.length;
      if (shown.length && left > 0) inner += '<button type="button" class="btn ghost sm" data-ses-open="' + esc(key) + '">' + esc(left === 1 ? tr('1 more pass') : left + tr(' more passes')) + '</button>';
    }
    return '<section class="ses-one">' + heading(s, false) + inner + '</section>';
  }
  function alonePage(s) {
    const key = keyOf(s);
    let inner;
    const list = st.plays.get(key);
    if (!st.plays.has(key) || st.files === null) inner = '<p class="hint">' + esc(tr('Loading its plays…')) + '</p>';
    else if (list === null) inner = '<p class="hint">' + esc(tr('Its plays could not be loaded.')) + '</p>';
    else if (!list.length) inner = '<p class="hint">' + esc(tr('No passes in this session.')) + '</p>';
    else {
      const withRep = [], without = [];
      for (const p of list) { const r = repOf(p); (r ? withRep : without).push([p, r]); }
      inner = '<div class="rpl-grid ses-grid">' + withRep.concat(without).map(([p, r]) => card(p, r)).join('') + '</div>';
    }
    return '<button type="button" class="btn ghost sm" data-ses-back>‹ ' + esc(tr('Sessions')) + '</button><section class="ses-one">' + heading(s, true) + inner + '</section>';
  }
  function draw() {
    if (!el.isConnected) return;
    drawn = [];
    let html;
    if (!Auth.token) html = '<div class="ly-empty"><b>' + esc(tr('Sign in to see your sessions')) + '</b><p>' + esc(tr('Sign in on the Account tab: every session you play with the app open shows up here, with its replays.')) + '</p></div>';
    else if (st.open) {
      const s = (st.list || []).find((x) => keyOf(x) === st.open) || openSes;
      html = s ? alonePage(s) : '';
    } else if (st.list === null) html = '<p class="hint">' + esc(tr('Loading your sessions…')) + '</p>';
    else if (!st.list.length) {
      html = st.err ? '<div class="ly-empty"><b>' + esc(tr('Your sessions could not be loaded')) + '</b><p data-no-i18n>' + esc(st.err) + '</p></div>'
        : '<div class="ly-empty"><b>' + esc(tr('No sessions yet')) + '</b><p>' + esc(tr('Play a few maps with the app open: plays less than 20 minutes apart make a session, and its replays show up here.')) + '</p></div>';
    } else {
      html = '<div class="ses-top"><p class="hint">' + esc(tr('Your sessions, newest first: watch a replay, clip it or make a video of it.')) + '</p><button type="button" class="btn sm ghost" data-ses-stats>Stats</button></div>'
        + st.list.map(sessionHtml).join('')
        + (st.more ? '<button type="button" class="btn ghost" data-ses-earlier' + (st.busy ? ' disabled' : '') + '>' + esc(tr('Earlier sessions')) + '</button>' : '');
    }
    if (html === lastHtml) return;
    lastHtml = html;
    el.innerHTML = html;
  }
  function mount(host) {
    if (host && el.parentNode !== host) host.appendChild(el);
    draw();
  }
  function scrollTop() { const m = document.querySelector('main'); if (m) m.scrollTop = 0; }
  function openSession(s) {
    if (!s) return;
    openSes = s;
    st.open = keyOf(s);
    draw();
    scrollTop();
    if (!st.plays.has(st.open) || s.live) passes(s);
    if (st.files === null) askFiles();
  }

  // ---- what the player does --------------------------------------------------------------------------
  async function clip(n, btn) {
    const c = drawn[n];
    if (!c || !c.rep) return;
    const rf = files();
    let map = await profileReplays(false);
    let id = c.rep.rmd5 ? map.get(c.rep.rmd5) : undefined;
    if (id === undefined) {
      if (typeof window.confirm !== 'function' || !window.confirm(tr('A clip is cut from the copy on your profile. Save this replay on your profile first?'))) return;
      btn.disabled = true;
      try { await rf.postPath(c.rep.path); } catch (e) { say(errText(e), true); btn.disabled = false; return; }
      map = await profileReplays(true);
      draw();
      id = c.rep.rmd5 ? map.get(c.rep.rmd5) : undefined;
      if (id === undefined) { say('It was saved, but could not be found on your profile yet. Try again in a moment.', true); btn.disabled = false; return; }
    }
    try {
      const raw = await appInvoke('read_replay', { path: c.rep.path });
      const bytes = raw instanceof Uint8Array ? raw : new Uint8Array(raw);
      await window.__spectateReplay.openOsr({ bytes, savedId: id, name: rf && rf.baseName ? rf.baseName(c.rep.path) : '', clip: true });
    } catch (e) { say(errText(e), true); }
  }
  function playMap(p) {
    if (!p || typeof U.playMap !== 'function') return;
    U.playMap(p.beatmap_id, p.beatmapset_id || 0).catch(() => {});
  }
  el.addEventListener('click', (e) => {
    e.stopPropagation();
    const t = e.target && e.target.closest ? e.target : null;
    if (!t) return;
    const hit = (sel) => t.closest(sel);
    const rf = files();
    let b;
    if ((b = hit('[data-ses-open]'))) {
      const key = b.getAttribute('data-ses-open');
      openSession((st.list || []).find((s) => keyOf(s) === key));
      return;
    }
    if (hit('[data-ses-back]')) { st.open = null; draw(); scrollTop(); return; }
    if (hit('[data-ses-earlier]')) { st.shown += 5; load(); return; }
    if (hit('[data-ses-stats]')) {
      const tab = document.querySelector('[data-tab="stats"]');
      if (tab) tab.click();
      if (st.open) {
        const s = (st.list || []).find((x) => keyOf(x) === st.open) || openSes;
        const sr = window.__sessionReport;
        if (s && sr && typeof sr.open === 'function') sr.open({ start: s.start, end: s.end });
      }
      return;
    }
    const at = (attr) => { const x = hit('[' + attr + ']'); return x ? [num(x.getAttribute(attr)), x] : null; };
    let a;
    if ((a = at('data-ses-clip'))) { clip(a[0], a[1]); return; }
    if ((a = at('data-ses-video'))) { const c = drawn[a[0]]; if (c && c.rep && rf) rf.watchPath(c.rep.path, true); return; }
    if ((a = at('data-ses-map'))) { const c = drawn[a[0]]; if (c) playMap(c.play); return; }
    if ((a = at('data-ses-save'))) {
      const c = drawn[a[0]];
      if (!c || !c.rep || !rf) return;
      a[1].disabled = true;
      rf.postPath(c.rep.path).then((r) => {
        say(r && r.duplicate ? 'It was already on your profile' : 'Saved on your profile', false);
        return profileReplays(true).then(draw);
      }, (err) => { say(errText(err), true); a[1].disabled = false; });
      return;
    }
    if ((b = hit('[data-rpl-file]'))) {
      const c = drawn[num(b.getAttribute('data-rpl-file'))];
      if (!c) return;
      if (c.rep && rf) rf.watchPath(c.rep.path, false); else playMap(c.play);
    }
  });
  window.addEventListener('langchange', () => { lastHtml = null; draw(); });

  window.__sessions = { mount, load, draw, openSession, get state() { return st; } };
})();
