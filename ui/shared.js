// The runtime every window page shares: sign-in and service access, the score agreement, small
// helpers, overlay options, preview data, the tosu broker and the overlay and screen tables.
// A classic script: its top-level names are globals for every later script of the page.

// ---- guarded storage and page interface -------------------------------------------------------
// Storage can be switched off or full; every read then gives nothing and every write is dropped.
function storeGet(key) {
  try { return window.localStorage.getItem(key); } catch (e) { return null; }
}
function storeSet(key, value) {
  try { window.localStorage.setItem(key, value); } catch (e) { /* dropped */ }
}
function storeDel(key) {
  try { window.localStorage.removeItem(key); } catch (e) { /* dropped */ }
}
// A stored JSON object, or null when it is missing, unreadable or not an object.
function storeJson(key) {
  const text = storeGet(key);
  if (text == null) return null;
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch (e) { return null; }
}

function appInvoke(cmd, args) {
  const app = window.__APP__;
  if (!app || !app.core || typeof app.core.invoke !== 'function') {
    return Promise.reject('the page interface is not there');
  }
  try { return Promise.resolve(app.core.invoke(cmd, args)); } catch (e) { return Promise.reject(e); }
}
function appListen(name, handler) {
  const app = window.__APP__;
  if (!app || !app.event || typeof app.event.listen !== 'function') return Promise.resolve(() => {});
  try { return Promise.resolve(app.event.listen(name, handler)).catch(() => () => {}); }
  catch (e) { return Promise.resolve(() => {}); }
}
function appEmit(name, payload) {
  const app = window.__APP__;
  if (!app || !app.event || typeof app.event.emit !== 'function') return Promise.resolve();
  try { return Promise.resolve(app.event.emit(name, payload)).catch(() => {}); }
  catch (e) { return Promise.resolve(); }
}
function appEmitTo(label, name, payload) {
  const app = window.__APP__;
  if (!app || !app.event || typeof app.event.emitTo !== 'function') {
    return Promise.reject('the page interface is not there');
  }
  try { return Promise.resolve(app.event.emitTo(label, name, payload)); } catch (e) { return Promise.reject(e); }
}
// Command failures arrive as plain strings, page failures as Errors: one text for both.
function errText(e) {
  if (e && typeof e === 'object' && 'message' in e) return String(e.message);
  return String(e);
}
// opts {hub: true}: the hub's toast line only, not also over the game.
function sayToast(text, bad, opts) {
  if (typeof window.__say !== 'function') return;
  try {
    if (opts) window.__say(text, !!bad, opts); else window.__say(text, !!bad);
  } catch (e) { /* the toast is only a courtesy */ }
}

// ---- the score and replay agreement -----------------------------------------------------------
const Consent = {
  _open: null,
  canAsk() { return /hub\.html$/.test(location.pathname); },
  ask() {
    if (Consent._open) return Consent._open;
    Consent._open = new Promise((resolve) => {
      const layer = document.createElement('div');
      layer.className = 'consent-layer';
      Object.assign(layer.style, {
        position: 'fixed', inset: '0', zIndex: '2147483647', display: 'flex',
        alignItems: 'center', justifyContent: 'center', padding: '16px',
        background: 'rgba(0, 0, 0, 0.6)',
      });
      const card = document.createElement('div');
      card.className = 'consent-card';
      card.setAttribute('role', 'dialog');
      Object.assign(card.style, {
        maxWidth: '460px', background: 'var(--panel, #1e1519)', color: 'var(--text, #f6eef2)',
        border: '1px solid var(--line, #3a2c33)', borderRadius: '12px', padding: '18px 20px',
        fontSize: '13px',
      });
      const h = document.createElement('h3');
      h.textContent = 'Score and replay agreement';
      const lead = document.createElement('p');
      lead.textContent = 'Rooms, speedruns and duels submit your plays automatically:';
      const list = document.createElement('ol');
      for (const text of [
        'Your plays in these modes (map, score, accuracy, mods, time), as the desktop app sees them, are kept and shown on leaderboards and your profile.',
        "Replays: when osu! keeps a replay, only a link to that score on osu!'s website is kept. When it doesn't, the app may upload the replay file from your PC and we store it so others can download it.",
        "You can delete your stored replays on your profile and withdraw this agreement in Account any time. Without it, rooms and speedruns don't submit your scores.",
      ]) {
        const li = document.createElement('li');
        li.textContent = text;
        list.appendChild(li);
      }
      const row = document.createElement('div');
      row.className = 'consent-buttons';
      Object.assign(row.style, { display: 'flex', justifyContent: 'flex-end', gap: '8px' });
      const no = document.createElement('button');
      no.type = 'button';
      no.className = 'quiet consent-no';
      no.textContent = 'Not now';
      const yes = document.createElement('button');
      yes.type = 'button';
      yes.className = 'consent-yes';
      yes.textContent = 'I agree';
      row.append(no, yes);
      card.append(h, lead, list, row);
      layer.appendChild(card);
      const finish = (answer) => {
        layer.remove();
        Consent._open = null;
        resolve(answer);
      };
      no.addEventListener('click', () => finish(false));
      yes.addEventListener('click', () => {
        no.disabled = yes.disabled = true;
        // Recording the agreement must never ask for the agreement: that would wait on itself.
        Auth._call('/api/me/consent', { method: 'POST' }, true)
          .then(() => finish(true), () => finish(false));
      });
      (document.body || document.documentElement).appendChild(layer);
    });
    return Consent._open;
  },
};

// ---- sign-in and service access ---------------------------------------------------------------
const Auth = {
  _fails: 0,
  get token() { return storeGet('token'); },
  set token(value) {
    const old = storeGet('token');
    if (value == null || value === '') storeDel('token');
    else storeSet('token', String(value));
    const now = storeGet('token');
    if (now === old) return;
    // The browser tells only the other windows; the window that signs in or out reacts at once too.
    let ev;
    try {
      ev = new StorageEvent('storage', { key: 'token', oldValue: old, newValue: now });
    } catch (e) {
      ev = new Event('storage');
      Object.assign(ev, { key: 'token', oldValue: old, newValue: now });
    }
    window.dispatchEvent(ev);
  },
  api(path, opts) { return Auth._call(path, opts || {}, false); },
  async _call(path, opts, isRetry) {
    const method = String(opts.method || 'GET').toUpperCase();
    const body = opts.body == null ? null : opts.body;
    // The program takes the body only as text: anything else is this page's own fault, refused here
    // before it can count as the network being down.
    if (body !== null && typeof body !== 'string') throw new TypeError('A service request body must be JSON text, not ' + (Array.isArray(body) ? 'a list' : typeof body) + ' (' + path + ')');
    let reply;
    try {
      reply = await appInvoke('backend_request', { method, path, token: Auth.token, body });
    } catch (e) {
      Auth._fails += 1;
      if (Auth._fails === 2) Auth._net(true);
      throw new Error("Can't reach the server. Check your connection; it may be restarting.");
    }
    if (Auth._fails !== 0) {
      const was = Auth._fails;
      Auth._fails = 0;
      if (was >= 2) Auth._net(false);
    }
    const status = reply && Number.isFinite(Number(reply.status)) ? Number(reply.status) : 0;
    if (status === 401) {
      Auth.token = null;
      throw new Error('logged out');
    }
    let json = null;
    try { json = JSON.parse(reply.body); } catch (e) { json = null; }
    if (status === 403 && json && json.consent_required === true && !isRetry && Consent.canAsk()) {
      if (await Consent.ask()) return Auth._call(path, opts, true);
    }
    if (status < 200 || status > 299) {
      const msg = json && typeof json === 'object' && json.error != null && json.error !== ''
        ? String(json.error) : 'HTTP ' + status;
      throw new Error(msg);
    }
    return json === undefined ? null : json;
  },
  _net(down) {
    let ev;
    try { ev = new CustomEvent('net', { detail: { down } }); }
    catch (e) { ev = new Event('net'); ev.detail = { down }; }
    window.dispatchEvent(ev);
  },
  async text(path) {
    const reply = await appInvoke('backend_request', { method: 'GET', path, token: Auth.token, body: null });
    const status = reply ? Number(reply.status) : 0;
    if (!(status >= 200 && status <= 299)) {
      let json = null;
      try { json = JSON.parse(reply.body); } catch (e) { json = null; }
      throw new Error(json && json.error ? String(json.error) : 'HTTP ' + status);
    }
    return reply.body == null ? '' : String(reply.body);
  },
  async login(onStatus) {
    // The waiting line also hands over the address, for a desktop where no browser opens.
    const report = (text, address) => {
      if (typeof onStatus !== 'function') return;
      try { onStatus(text, address); } catch (e) { /* a broken callback must not stop the sign-in */ }
    };
    const bytes = new Uint8Array(24);
    try {
      window.crypto.getRandomValues(bytes);
    } catch (e) {
      report('Sign-in failed: ' + errText(e));
      return false;
    }
    const code = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    const address = CONFIG.BACKEND_URL + '/login?app_code=' + code;
    try {
      await appInvoke('open_url', { url: address });
    } catch (e) {
      // The sign-in still works from a browser opened by hand: keep waiting with the address shown.
      report('Could not open the browser: ' + errText(e), address);
    }
    report('Waiting for you to finish signing in in the browser…', address);
    let lastError = '';
    for (let round = 1; round <= 200; round++) {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      try {
        const reply = await Auth.api('/api/app/poll?code=' + code);
        if (reply && reply.token) {
          Auth.token = reply.token;
          return true;
        }
        lastError = '';
      } catch (e) {
        lastError = errText(e);
      }
      if (round % 4 === 0 && lastError) report('Still waiting… ' + lastError);
    }
    report(lastError ? 'Sign-in failed: ' + lastError : 'Sign-in timed out — try again.');
    return false;
  },
};

// ---- small helpers ----------------------------------------------------------------------------
const U = {
  HUB_KEY_DEFAULT: 'Shift+KeyO',
  VARIANTS: [
    ['', 'Normal', 'Any mods except Relax / Autopilot'],
    ['nm', 'No-DT', 'Any mods but DoubleTime / Nightcore (HD, HR, HT, EZ, FL... are fine)'],
    ['rx', 'Relax', 'Relax (RX) on for every play'],
  ],
  poll(fn, ms) {
    let missed = false;
    const run = () => {
      try {
        const r = fn();
        if (r && typeof r.catch === 'function') r.catch(() => {});
      } catch (e) { /* the next round tries again */ }
    };
    const id = setInterval(() => {
      if (document.hidden && U._liveUp()) { missed = true; return; }
      run();
    }, ms);
    document.addEventListener('visibilitychange', () => {
      if (missed && !document.hidden) { missed = false; run(); }
    });
    return id;
  },
  _liveUp() {
    const hook = window.__liveUp;
    try { return typeof hook === 'function' ? hook() === true : hook === true; } catch (e) { return false; }
  },
  starsHtml(a, b) {
    const has = (v) => typeof v === 'number' && Number.isFinite(v) && v !== 0;
    if (!has(a) && !has(b)) return '';
    if (!has(a) || !has(b) || Math.abs(a - b) < 0.01) {
      return '<span class="sr-stars">★' + (has(a) ? a : b).toFixed(2) + '</span>';
    }
    const up = b > a;
    return '<span class="sr-stars">★' + a.toFixed(2) + ' → <b class="' + (up ? 'up' : 'down') + '">★'
      + b.toFixed(2) + (up ? '▲' : '▼') + '</b></span>';
  },
  roomLabel(title) {
    const t = String(title == null ? '' : title).trim();
    return t.length < 3 ? 'Room: ' + t : t;
  },
  esc(v) {
    if (v == null) return '';
    return String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  },
  keyName(acc) {
    return String(acc == null ? '' : acc).replace(/Key(?=[A-Z])/g, '').replace(/Digit(?=[0-9])/g, '')
      .split('+').join(' + ');
  },
  hubKeyName() { return U.keyName(storeGet('hub_key') || U.HUB_KEY_DEFAULT); },
  loc() {
    try {
      if (typeof I18N !== 'undefined' && I18N && I18N.lang === 'pl') return 'pl-PL';
    } catch (e) { /* no localisation in this page */ }
    return [];
  },
  time(ms) {
    const pad2 = (n) => String(n).padStart(2, '0');
    const cs = Math.floor(Math.max(0, Number(ms) || 0) / 10);
    const h = Math.floor(cs / 360000), m = Math.floor(cs / 6000) % 60, s = Math.floor(cs / 100) % 60;
    const tail = pad2(s) + '.' + pad2(cs % 100);
    return h > 0 ? h + ':' + pad2(m) + ':' + tail : m + ':' + tail;
  },
  // Overlays write numbers the English way whatever the language: 1,234,567.
  group(v) {
    const n = Number(v);
    return String(Math.round(Number.isFinite(n) ? n : 0)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  },
  clock(ms) {
    const pad2 = (n) => String(n).padStart(2, '0');
    const total = Math.floor(Math.max(0, Number(ms) || 0) / 1000);
    const h = Math.floor(total / 3600), m = Math.floor(total / 60) % 60, s = total % 60;
    return h > 0 ? h + ':' + pad2(m) + ':' + pad2(s) : m + ':' + pad2(s);
  },
  ppName(goal) {
    const n = Number(goal);
    return n >= 1000 && n % 1000 === 0 ? n / 1000 + 'kPP%' : goal + 'PP%';
  },
  variantTag(v) { return v === 'rx' ? 'RX' : v === 'nm' ? 'NoDT' : ''; },
  catName(cat) {
    if (!cat) return '';
    const base = cat.kind === 'target' ? U.ppName(cat.target_pp) : cat.limit_min + '-min total pp';
    const tag = U.variantTag(cat.variant);
    return tag ? base + ' ' + tag : base;
  },
  catFromKey(key) {
    const [kind, num, mode, variant] = String(key == null ? '' : key).split(':');
    const cat = { kind };
    cat[kind === 'target' ? 'target_pp' : 'limit_min'] = Number(num);
    cat.mode = mode || 'osu';
    cat.variant = variant || '';
    return cat;
  },
  runKey(cat) {
    const n = cat.kind === 'target' ? cat.target_pp : cat.limit_min;
    return cat.kind + ':' + n + ':' + (cat.mode || 'osu') + (cat.variant ? ':' + cat.variant : '');
  },
  runLabel(cat) {
    const mode = cat && cat.mode;
    return U.catName(cat) + (mode && mode !== 'osu' ? ' (' + mode + ')' : '');
  },
  // opts is passed on to the toasts (sayToast).
  async playMap(mapId, setId, opts) {
    const timer = setTimeout(() => sayToast('Getting the map…', false, opts), 400);
    try {
      const set = Number(setId);
      const result = await appInvoke('play_map', {
        beatmapId: Number(mapId) || 0,
        setId: Number.isFinite(set) && set > 0 ? set : null,
      });
      if (result === 'downloaded') sayToast('Downloaded: osu! imports it and opens it', false, opts);
      return result;
    } catch (e) {
      sayToast(errText(e), true, opts);
      throw e;
    } finally {
      clearTimeout(timer);
    }
  },
  maskCode(code) {
    const c = String(code == null ? '' : code);
    const m = /^[A-Za-z]+-/.exec(c);
    const keep = m ? m[0] : '';
    return keep + '•'.repeat(Math.max(4, c.length - keep.length));
  },
  // Where a sign-in goes when no browser opened by itself: the address, to copy into one.
  signInAddress(address) {
    return '<span class="login-addr"><span class="hint">No browser opened? Open this address in one:</span> <code>' + U.esc(address)
      + '</code> <button type="button" class="btn ghost sm" data-copy="' + U.esc(address) + '">Copy</button></span>';
  },
  COPY_ICON: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true">'
    + '<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M4 16V6a2 2 0 0 1 2-2h10"/></svg>',
  codeChip(code) {
    return '<span class="code-chip"><span class="code-mask">' + U.esc(U.maskCode(code))
      + '</span><button type="button" class="copy-btn" data-copy="' + U.esc(code)
      + '" title="Copy room code" aria-label="Copy room code">' + U.COPY_ICON + '</button></span>';
  },
  _copyOld: new WeakMap(),
  copyClick(e) {
    let el = e && e.target;
    if (el && el.nodeType !== 1) el = el.parentElement;
    const btn = el && typeof el.closest === 'function' ? el.closest('[data-copy]') : null;
    if (!btn) return false;
    e.preventDefault();
    e.stopPropagation();
    // A second click while the mark shows must not remember the mark as the button's text.
    if (!U._copyOld.has(btn)) U._copyOld.set(btn, btn.innerHTML);
    appInvoke('copy_text', { text: btn.getAttribute('data-copy') }).then(() => '✓', () => '!').then((mark) => {
      btn.textContent = mark;
      setTimeout(() => {
        if (!U._copyOld.has(btn)) return;
        btn.innerHTML = U._copyOld.get(btn);
        U._copyOld.delete(btn);
      }, 1200);
    });
    return true;
  },
  // The player's choices of a room's next map, made in the playlist overlay: page storage
  // `room_next` {room, skipped: [beatmap ids], pick: a beatmap id or null}, for that room only.
  roomChoice(code) {
    const c = storeJson('room_next');
    if (!c || typeof c !== 'object' || c.room !== code) return { room: code, skipped: [], pick: null };
    const ids = Array.isArray(c.skipped) ? c.skipped.map(Number).filter(Number.isFinite) : [];
    return { room: code, skipped: ids, pick: Number.isFinite(Number(c.pick)) && c.pick !== null ? Number(c.pick) : null };
  },
  // A room's next map, the one rule of the hub's `next_map` and the playlist overlay: the map
  // picked when it is one of the room's; else the first map in the room's order without the
  // player's score that was not skipped; when every one of those was skipped, the first of them.
  roomNext(maps, done, choice) {
    const list = Array.isArray(maps) ? maps.filter((m) => m && typeof m === 'object') : [];
    const id = (m) => Math.round(Number(m.beatmap_id));
    const c = choice || { skipped: [], pick: null };
    if (c.pick !== null && c.pick !== undefined) {
      const m = list.find((x) => id(x) === c.pick);
      if (m) return m;
    }
    const left = list.filter((m) => !done(m));
    return left.find((m) => !c.skipped.includes(id(m))) || left[0] || null;
  },
  mapStatus(frame, word) {
    if (word) {
      const w = String(word);
      const low = w.toLowerCase();
      return { label: w.charAt(0).toUpperCase() + w.slice(1), gives: low === 'ranked' || low === 'approved' };
    }
    const bm = frame && frame.menu && frame.menu.bm;
    const rs = bm ? bm.rankedStatus : undefined;
    if (rs == null) return { label: '', gives: true };
    const names = ['Unknown', 'Not submitted', 'Pending / graveyard', 'Update available', 'Ranked',
      'Approved', 'Qualified', 'Loved'];
    const label = Number.isInteger(rs) && rs >= 0 && rs < names.length ? names[rs] : 'Status ' + rs;
    let gives = false;
    if (typeof PlayGuard !== 'undefined' && PlayGuard && PlayGuard.PP_STATUS) {
      const list = PlayGuard.PP_STATUS[frame.client === 'lazer' ? 'lazer' : 'stable'] || [];
      gives = list.includes(rs);
    }
    return { label, gives };
  },
  fps(label, gap) {
    const f = Number(Opts.get(label).fps);
    return f > 0 ? 1000 / f : gap;
  },
  runElapsed(rs) {
    if (!rs || !rs.category) return 0;
    if (rs.category.kind === 'target' && rs.status === 'verified' && rs.result
      && rs.result.duration_ms != null) return rs.result.duration_ms;
    if (rs.status === 'running') {
      let ms = rs.playMs || 0;
      if (rs.countAt) {
        const since = Date.now() - rs.countAt;
        if (since < 1500) ms += Math.min(Math.max(since, 0), 400);
      }
      return ms;
    }
    return rs.finalMs || rs.playMs || 0;
  },
  runState(rs) {
    const status = rs && rs.status;
    if (status === 'verified') return { key: 'verified', icon: '✓', label: 'Verified' };
    if (status === 'failed') return { key: 'failed', icon: '✕', label: 'Not verified' };
    if (status === 'finished') return { key: 'verifying', icon: '…', label: 'Verifying' };
    if (status === 'armed') return { key: 'armed', icon: '❚❚', label: 'Waiting for a map' };
    if (status === 'running') {
      return rs.countAt && Date.now() - rs.countAt < 700
        ? { key: 'playing', icon: '▶', label: 'Playing' }
        : { key: 'paused', icon: '❚❚', label: 'Paused' };
    }
    return { key: 'idle', icon: '', label: 'No run' };
  },
  starColor(sr) {
    const s = Number(sr);
    if (sr == null || sr === '' || !Number.isFinite(s)) return 'var(--muted)';
    if (s < 2) return '#66ccff';
    if (s < 2.7) return '#4dffd5';
    if (s < 4) return '#7cff4f';
    if (s < 5.3) return '#ffd15c';
    if (s < 6.5) return '#ff8a5b';
    if (s < 8) return '#ff5e8a';
    return '#c186ff';
  },
  flag(cc) {
    const c = String(cc == null ? '' : cc);
    if (!/^[A-Za-z]{2}$/.test(c)) return '';
    const base = (window.CONFIG && CONFIG.FLAG_URL) || 'https://flagcdn.com';
    const up = c.toUpperCase();
    return '<img class="flag" src="' + U.esc(base + '/w40/' + c.toLowerCase() + '.png') + '" alt="' + up
      + '" title="' + up + '" loading="lazy">';
  },
  // The address of a map set's picture in one of osu!'s sizes ('cover@2x', 'card', 'list@2x' ...);
  // empty without a set.
  cover(set, size) {
    const id = Number(set);
    if (!(Number.isFinite(id) && id > 0)) return '';
    return ((window.CONFIG && CONFIG.COVER_URL) || 'https://assets.ppy.sh') + '/beatmaps/' + Math.floor(id) + '/covers/'
      + (size || 'cover@2x') + '.jpg';
  },
  // A player's picture from a row with avatar_url and user_id: only an https address is taken,
  // anything else is replaced by osu!'s avatar of the user.
  avatarImg(e) {
    const url = e && e.avatar_url != null ? String(e.avatar_url) : '';
    const id = e && e.user_id != null ? String(e.user_id) : '';
    const src = /^https:\/\//i.test(url) ? url
      : ((window.CONFIG && CONFIG.AVATAR_URL) || 'https://a.ppy.sh') + '/' + encodeURIComponent(id);
    return '<img class="av" alt="" loading="lazy" src="' + U.esc(src) + '">';
  },
  // The active room (a code, or none): kept in page storage for every window and told to this
  // page's readers by the `active-room` event.
  writeActiveRoom(code) {
    const c = code == null ? '' : String(code);
    if (c) storeSet('active_room', c); else storeDel('active_room');
    try { window.dispatchEvent(new CustomEvent('active-room', { detail: { code: c } })); } catch (e) { /* no listeners */ }
  },
  // The hits of a frame's play so far (300s, 100s, 50s and misses).
  hitCount(f) {
    const h = (f && f.gameplay && f.gameplay.hits) || {};
    return (Number(h['300']) || 0) + (Number(h['100']) || 0) + (Number(h['50']) || 0) + (Number(h['0']) || 0);
  },
  // Whether the game's song clock of a play can be believed yet. While a map loads the game
  // already says it is playing, but its clock still runs the song select's preview: the clock
  // counts once it stands at the map's start (50 ms of leeway) or a hit has come since the play
  // began. clk: {trusted, base}, base the hit count the play began with (lowered when the count
  // falls, as on a retry); both kept by the caller for the play.
  clockTrusted(clk, f) {
    const hits = U.hitCount(f);
    if (hits < clk.base) clk.base = hits;
    const time = (f && f.menu && f.menu.bm && f.menu.bm.time) || {};
    const t = time.current == null ? NaN : Number(time.current);
    if (!clk.trusted && Number.isFinite(t) && (t <= (Number(time.firstObj) || 0) + 50 || hits > clk.base)) clk.trusted = true;
    return clk.trusted;
  },
};

// ---- overlay options --------------------------------------------------------------------------
const Opts = {
  base: { style: 'seamless' },
  defaults: (() => {
    const play = (extra) => Object.assign({ show: 'play', alpha: 80 }, extra);
    const always = (extra) => Object.assign({ show: 'always', alpha: 80 }, extra);
    return {
      live: always({ title: false, map: true, acc: true, pp: true, combo: true, hits: true, score: true }),
      board: { show: 'custom', screens: ['select'], alpha: 80, look: 'compact', cover: true, avatars: true },
      boardplay: { show: 'custom', screens: ['playing'], alpha: 80, look: 'compact', avatars: true },
      run: always({ title: false, note: false, bar: true, plays: true }),
      session: always({ title: false, plays: true, acc: true, time: true, ur: true }),
      chase: play({ title: false, name: true, gap: true }),
      playlist: { show: 'menu', alpha: 80, title: false, bar: true, next: true },
      keys: play({ title: false, counts: true, ur: true, label: true }),
      chat: { show: 'menu', alpha: 80, title: false, lines: 3 },
      stream: always({ title: false, lines: 6, viewers: true, names: true, queue: true }),
      party: { title: false },
      pp: play({ label: true }),
      acc: play({ label: true }),
      ppfc: play({ label: true }),
      score: play({ label: true }),
      miss: play({ label: true }),
      ur: play({ label: true }),
      hiterr: play({ label: true }),
      combo: play({ label: true, max: false }),
      hits: play({ h300: true, h100: true, h50: true, hmiss: true, label: true }),
      grade: play({ label: false }),
      progress: play({ time: true }),
      mods: always({}),
      mapinfo: always({ cover: true, pp: true, stats: true, status: true }),
      mappp: always({ fc: true, a100: true, a99: true, a98: true, a97: false, a95: true }),
      stars: always({ base: true, aimspeed: true }),
      title: always({ artist: true, diff: true, mapper: false }),
      mapstats: always({ ar: true, cs: true, od: true, hp: true, bpm: true, len: true, label: true }),
    };
  })(),
  hotkeyDefaults: {
    all: 'Alt+0', live: 'Alt+1', board: 'Alt+2', run: 'Alt+3', session: 'Alt+4', playlist: 'Alt+6',
    keys: 'Alt+7', boardplay: 'Alt+8', chat: 'Alt+9', next: 'Alt+N', prev: 'Alt+B',
  },
  oldTitles: ['live', 'session', 'chase', 'playlist', 'keys', 'party'],
  get(label) {
    const own = Object.prototype.hasOwnProperty.call(Opts.defaults, label) ? Opts.defaults[label] : {};
    // Copies, so that a page changing its options object never changes the defaults.
    return Object.assign({}, Opts.base, JSON.parse(JSON.stringify(own)), storeJson('opts_' + label) || {});
  },
  set(label, patch) {
    const merged = Object.assign(Opts.get(label), patch || {});
    storeSet('opts_' + label, JSON.stringify(merged));
    return merged;
  },
  // Whether an overlay with the options o shows in the layout preview of a play ('play') or of
  // the menus (anything else): a screen list of its own shows in the play's when it holds the
  // playing screen, in the menus' when it holds any other.
  inPreview(o, preview) {
    const mode = (o && o.show) || 'always';
    const play = preview === 'play';
    if (mode === 'play') return play;
    if (mode === 'menu') return !play;
    if (mode === 'custom') {
      const list = o && Array.isArray(o.screens) ? o.screens.map(String) : [];
      return list.some((k) => (play ? k === 'playing' : k !== 'playing'));
    }
    return true;
  },
  hotkeys() { return Object.assign({}, Opts.hotkeyDefaults, storeJson('hotkeys') || {}); },
  setHotkey(name, acc) {
    const all = Opts.hotkeys();
    all[name] = acc;
    storeSet('hotkeys', JSON.stringify(all));
    return all;
  },
};

// ---- preview data for the layout editor -------------------------------------------------------
const Sim = {
  map: { id: 3141592, set: 1414213, artist: 'Velvet Quarry feat. Noa Linde', title: 'Orbit of Glass',
    diff: "Tessa's Expert", sr: 7.43 },
  players: [
    ['Lumen', 9420000, 98.9, 612], ['Brisk', 8815000, 97.4, 571], ['Tallow', 8410000, 96.8, 548],
    ['Quillon', 7960000, 95.1, 497], ['Sprocket', 7120000, 93.6, 441], ['Fennel', 6480000, 92.2, 402],
    ['Cobble', 5920000, 90.9, 366],
  ],
  board(me) {
    return {
      beatmap_id: Sim.map.id,
      me: me === undefined ? 0 : me,
      rooms: [{
        code: 'OSU-DEMO', title: 'Friday Farm Night',
        scores: Sim.players.map(([username, total, accuracy, pp], i) => ({
          rank: i + 1, user_id: -(i + 1), username, avatar_url: '', total_score: total, accuracy, pp,
          mods: i % 3 === 0 ? 'HD,DT' : '', misses: i, combo: 1285 - 61 * i,
        })),
      }],
    };
  },
  frame(preview, t) {
    const tt = Number(t) || 0;
    const p = (((tt % 90000) + 90000) % 90000) / 90000;
    const play = preview === 'play';
    const m = Sim.map;
    const frame = {
      menu: {
        state: play ? 2 : 5,
        mods: play ? { num: 72, str: 'HDDT', list: ['HD', 'DT'] } : { num: 0, str: 'NM', list: [] },
        bm: {
          id: m.id, set: m.set, rankedStatus: 4,
          metadata: { artist: m.artist, title: m.title, difficulty: m.diff, mapper: 'Tessa' },
          stats: { fullSR: 7.43, SR: 0, baseSR: play ? 5.21 : 7.43, AR: 9.6, CS: 4.2, OD: 9.1, HP: 5.5,
            BPM: 200, maxCombo: 1285, aim: 3.62, speed: 3.41 },
          time: { firstObj: 1200, current: play ? 1200 + 90000 * p : 0, full: 91200, mp3: 93000 },
        },
        pp: { 100: 512.4, 99: 471.8, 98: 441.2, 97: 417.9, 96: 398.6, 95: 381.3 },
      },
    };
    if (!play) {
      frame.gameplay = { accuracy: 100, combo: { current: 0, max: 0 }, pp: { current: 0, fc: 0 }, score: 0,
        hits: { 0: 0, 50: 0, 100: 0, 300: 0 } };
      return frame;
    }
    const n = Math.floor(1100 * p);
    const miss = Math.floor(n / 260), h100 = Math.floor(n / 22), h50 = Math.floor(n / 150);
    const h300 = n - miss - h100 - h50;
    const acc = n === 0 ? 100 : (300 * h300 + 100 * h100 + 50 * h50) / (300 * n) * 100;
    frame.gameplay = {
      accuracy: acc,
      combo: { current: n % 260, max: 260 },
      pp: { current: 560 * p * Math.pow(acc / 100, 6), fc: 512.4 * Math.pow(acc / 100, 5) },
      score: Math.floor(n * (1200 + 6 * n)),
      hits: { 0: miss, 50: h50, 100: h100, 300: h300, unstableRate: 82.4 },
      err: { n, mean: 3.4, early: -11.8, late: 14.2 },
      rank: acc > 99 && miss === 0 ? 'SH' : acc > 93 ? 'A' : 'B',
    };
    return frame;
  },
  run(t) {
    const now = Date.now();
    const tt = Number(t) || 0;
    const p = (tt % 120000) / 120000;
    return {
      status: 'running', category: { kind: 'target', target_pp: 1000, mode: 'osu' },
      startedAt: now - tt, endedAt: 0, playMs: Math.floor(0.8 * tt), countAt: now, weighted: 1000 * p,
      plays: Array.from({ length: Math.floor(14 * p) }, () => ({})), note: '',
    };
  },
};

// ---- the window's visibility ------------------------------------------------------------------
// These windows are hidden and shown by the native side, which the browser alone does not report:
// document.hidden follows the native window, and showing it again makes the page catch up.
(function followWindowVisibility() {
  if (!window.__APP__ || !('hidden' in document)) return;
  let shown = true;
  let browserHidden = () => false;
  for (let proto = Object.getPrototypeOf(document); proto; proto = Object.getPrototypeOf(proto)) {
    const desc = Object.getOwnPropertyDescriptor(proto, 'hidden');
    if (desc && desc.get) { browserHidden = () => desc.get.call(document); break; }
  }
  try {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => !shown || browserHidden() });
  } catch (e) { return; }
  appListen('win-visible', (e) => {
    shown = !!(e && e.payload);
    if (!shown) return;
    document.dispatchEvent(new Event('visibilitychange'));
    appEmit('tosu-request', {});
    appEmit('party-request', {});
  });
})();

document.addEventListener('contextmenu', (e) => e.preventDefault(), true);
document.addEventListener('dragstart', (e) => {
  if (e.target && e.target.tagName === 'IMG') e.preventDefault();
}, true);
// Country flags are markup strings; a picture that fails to load leaves, without an inline handler.
document.addEventListener('error', (e) => {
  const t = e.target;
  if (t && t.tagName === 'IMG' && t.classList && t.classList.contains('flag')) t.remove();
}, true);

// ---- the tosu broker --------------------------------------------------------------------------
function tosuBpm(bpm) {
  if (!bpm || typeof bpm !== 'object') return bpm;
  for (const k of ['common', 'max', 'min']) {
    if (typeof bpm[k] === 'number' && bpm[k] > 0) return bpm[k];
  }
  for (const k of ['common', 'max', 'min']) {
    if (typeof bpm[k] === 'number') return bpm[k];
  }
  return undefined;
}
function tosuPick(src, keys) {
  if (!src || typeof src !== 'object') return undefined;
  const out = {};
  for (const k of keys) out[k] = src[k];
  return out;
}
// Hit errors grow with every note: five numbers and the last 16 entries are all the pages use.
function tosuErrors(list) {
  if (!Array.isArray(list) || list.length === 0) return undefined;
  let n = 0, sum = 0, early = 0, earlyN = 0, late = 0, lateN = 0;
  for (let i = 0; i < list.length; i++) {
    const v = Number(list[i]);
    if (!Number.isFinite(v)) continue;
    n++;
    sum += v;
    if (v < 0) { early += v; earlyN++; } else { late += v; lateN++; }
  }
  if (n === 0) return undefined;
  return { n, mean: sum / n, early: earlyN ? early / earlyN : 0, late: lateN ? late / lateN : 0,
    tail: list.slice(-16) };
}

// Mods under which health at 0 does not end the play: NoFail, Relax, Autoplay, Autopilot, Cinema.
const TOSU_NO_FAIL = ['NF', 'RX', 'AT', 'AP', 'CN'];

const Tosu = {
  v2: { hp: undefined, failed: false, aim: undefined, speed: undefined, mods: undefined },
  skinNow: null,
  apiStatus: {},
  baseStars: {},
  apiAsked: new Set(),
  picked: { id: null, at: 0 },
  _up: null,
  _lastText: null,
  _last: null,
  _seenAt: 0,
  _started: false,
  slim(f) {
    const src = f && typeof f === 'object' ? f : {};
    const out = { client: src.client };
    const m = src.menu && typeof src.menu === 'object' ? src.menu : null;
    if (m) {
      // gameMode (0 osu!, 1 taiko, 2 catch, 3 mania): a run of one mode counts only its plays.
      out.menu = { state: m.state, gameMode: m.gameMode, mods: Tosu.mods(m.mods, src.client) };
      const bm = m.bm && typeof m.bm === 'object' ? m.bm : null;
      if (bm) {
        const id = bm.id;
        const st = bm.stats && typeof bm.stats === 'object' ? bm.stats : {};
        const known = id != null && Object.prototype.hasOwnProperty.call(Tosu.apiStatus, id);
        const base = id != null && Object.prototype.hasOwnProperty.call(Tosu.baseStars, id);
        out.menu.bm = {
          id, set: bm.set, rankedStatus: bm.rankedStatus,
          api: known ? Tosu.apiStatus[id] : undefined,
          metadata: bm.metadata,
          stats: { fullSR: st.fullSR, SR: st.SR, maxCombo: st.maxCombo, AR: st.AR, CS: st.CS, OD: st.OD,
            HP: st.HP, BPM: tosuBpm(st.BPM), baseSR: base ? Tosu.baseStars[id] : undefined,
            aim: Tosu.v2.aim, speed: Tosu.v2.speed },
          time: bm.time,
        };
      }
      if (m.pp && typeof m.pp === 'object') {
        out.menu.pp = {};
        for (const k of ['100', '99', '98', '97', '96', '95']) {
          if (m.pp[k] !== undefined) out.menu.pp[k] = m.pp[k];
        }
      }
    }
    const g = src.gameplay && typeof src.gameplay === 'object' ? src.gameplay : {};
    out.gameplay = {
      hp: { normal: Tosu.v2.hp }, failed: Tosu.v2.failed === true && Tosu.canFail(out.menu && out.menu.mods),
      name: g.name, accuracy: g.accuracy, score: g.score, combo: g.combo, pp: g.pp, keyOverlay: g.keyOverlay,
    };
    if (g.hits && typeof g.hits === 'object') {
      const hits = {};
      for (const k of Object.keys(g.hits)) if (k !== 'hitErrorArray' && k !== 'grade') hits[k] = g.hits[k];
      out.gameplay.hits = hits;
      out.gameplay.err = tosuErrors(g.hits.hitErrorArray);
      out.gameplay.rank = g.hits.grade && typeof g.hits.grade === 'object' ? g.hits.grade.current : undefined;
    }
    out.resultsScreen = tosuPick(src.resultsScreen, ['score', 'createdAt', 'maxCombo', 'grade', 'name', 'accuracy']);
    out.userProfile = tosuPick(src.userProfile, ['name', 'id']);
    return out;
  },
  clearSecond() {
    Object.assign(Tosu.v2, { hp: undefined, failed: false, aim: undefined, speed: undefined, mods: undefined });
  },
  // A frame of the second feed: its values enter the next main-feed frame.
  second(j) {
    const play = j.play && typeof j.play === 'object' ? j.play : {};
    // This feed gives health in percent; the main feed, and every page, count 0 to 200.
    const hp = play.healthBar && typeof play.healthBar === 'object' ? play.healthBar.normal : undefined;
    Tosu.v2.hp = typeof hp === 'number' && Number.isFinite(hp) ? hp * 2 : undefined;
    Tosu.v2.failed = play.failed === true;
    const pm = play.mods && typeof play.mods === 'object' ? play.mods : null;
    Tosu.v2.mods = pm && Array.isArray(pm.array) && typeof pm.name === 'string'
      ? { name: pm.name, list: pm.array.map((x) => (x && typeof x === 'object' ? x.acronym : x))
        .filter((a) => typeof a === 'string' && a !== '') }
      : undefined;
    const stars = j.beatmap && j.beatmap.stats ? j.beatmap.stats.stars : undefined;
    if (stars && typeof stars === 'object') {
      const num = (v) => { const x = Number(v); return Number.isFinite(x) && x !== 0 ? x : undefined; };
      Tosu.v2.aim = num(stars.aim);
      Tosu.v2.speed = num(stars.speed);
    }
  },
  // The main feed's mods with `list`, their acronyms: osu!lazer's own, from the second feed, when
  // they are the mods of this frame (the same text); else read from the bits. An acronym the
  // pages do not know stays whole.
  mods(mods, client) {
    if (!mods || typeof mods !== 'object') return mods;
    const v2 = Tosu.v2.mods;
    const list = client === 'lazer' && v2 && v2.name === mods.str ? v2.list.slice() : Mods.fromBits(mods.num);
    return { num: mods.num, str: mods.str, list };
  },
  // The results screen's numbers once the game has put them there. Its first frames can still
  // lack the score: a page waits up to RESULT_WAIT_MS of results frames for it, then keeps no
  // play, never one of zeros.
  RESULT_WAIT_MS: 5000,
  result(f) {
    const r = f && f.resultsScreen && typeof f.resultsScreen === 'object' ? f.resultsScreen : null;
    const score = r ? Number(r.score) : NaN;
    if (!(Number.isFinite(score) && score > 0)) return null;
    const n = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
    return { score, accuracy: n(r.accuracy), maxCombo: n(r.maxCombo) };
  },
  // Health at 0 is a fail only when the mods let the play fail.
  canFail(mods) {
    return !Mods.listAndBits(mods).some((a) => TOSU_NO_FAIL.includes(a));
  },
  broker(onFrame, onStatus) {
    if (Tosu._started) return;
    Tosu._started = true;
    let reported = false;
    const report = (up) => {
      if (reported && Tosu._up === up) return;
      reported = true;
      Tosu._up = up;
      appEmit('tosu-status', up);
      if (typeof onStatus === 'function') {
        try { onStatus(up); } catch (e) { /* the broker keeps running */ }
      }
    };
    const frame = (raw) => {
      Tosu._seenAt = Date.now();
      Tosu.skinNow = Tosu.skinOf(raw);
      Tosu.wantStatus(raw.menu && raw.menu.bm ? raw.menu.bm.id : undefined);
      const slim = Tosu.slim(raw);
      const text = JSON.stringify(slim);
      // Menus and a paused game send the same frame many times a second.
      if (text === Tosu._lastText) return;
      Tosu._lastText = text;
      Tosu._last = slim;
      if (typeof onFrame === 'function') {
        try { onFrame(slim); } catch (e) { /* one failing consumer must not stop the fan-out */ }
      }
      const shown = window.__ovVis;
      if (!shown) { appEmit('tosu-frame', slim); return; }
      for (const label of shown) appEmitTo(label, 'tosu-frame', slim).catch(() => {});
    };
    const parse = (ev) => {
      try {
        const v = JSON.parse(ev.data);
        return v && typeof v === 'object' ? v : null;
      } catch (e) { return null; }
    };
    const openMain = () => {
      let ws;
      try { ws = new WebSocket(CONFIG.TOSU_WS); } catch (e) {
        report(false);
        setTimeout(openMain, 4000);
        return;
      }
      ws.onopen = () => report(true);
      ws.onmessage = (ev) => { const raw = parse(ev); if (raw) frame(raw); };
      ws.onclose = () => { report(false); setTimeout(openMain, 4000); };
    };
    const url = String(CONFIG.TOSU_WS);
    const at = url.indexOf('/ws', url.indexOf('://') + 3);
    const secondUrl = at < 0 ? url : url.slice(0, at) + '/websocket/v2' + url.slice(at + 3);
    const openSecond = () => {
      let ws;
      try { ws = new WebSocket(secondUrl); } catch (e) { setTimeout(openSecond, 8000); return; }
      ws.onmessage = (ev) => { const j = parse(ev); if (j) Tosu.second(j); };
      // Its values end with it: no health, mods or fail of a play long gone enters later frames.
      ws.onclose = () => { Tosu.clearSecond(); setTimeout(openSecond, 8000); };
    };
    appListen('tosu-request', () => {
      appEmit('tosu-status', Tosu._up === true);
      if (Tosu._last) appEmit('tosu-frame', Tosu._last);
    });
    appListen('overlay-vis', (e) => {
      const labels = e && Array.isArray(e.payload) ? e.payload : [];
      window.__ovVis = new Set(labels.map(String));
    });
    openMain();
    openSecond();
  },
  // osu!lazer keeps its skins in its database and tosu sends no folder for them: the skin list
  // finds osu!lazer's skin in use by its settings, so no folder is named and none looked up.
  skinOf(raw) {
    const folders = raw.settings && typeof raw.settings === 'object' ? raw.settings.folders : null;
    const skin = folders && typeof folders === 'object' ? folders.skin : undefined;
    if (raw.client === 'lazer') return { client: raw.client, folder: null, name: 'osu!lazer skin', at: Date.now() };
    const folder = typeof skin === 'string' && skin !== '' ? skin : null;
    return { client: raw.client, folder, name: folder, at: Date.now() };
  },
  wantStatus(id) {
    const now = Date.now();
    if (id !== Tosu.picked.id) Tosu.picked = { id, at: now };
    if (!(typeof id === 'number' && id > 0)) return;
    if (now - Tosu.picked.at < 1000 || Tosu.apiAsked.has(id) || !Auth.token) return;
    Tosu.apiAsked.add(id);
    Auth.api('/api/app/beatmap/' + id + '/details').then((reply) => {
      if (reply && reply.status != null && reply.status !== '') Tosu.apiStatus[id] = String(reply.status);
      const stars = reply ? Number(reply.stars) : NaN;
      if (stars > 0) Tosu.baseStars[id] = stars;
    }, () => {
      setTimeout(() => Tosu.apiAsked.delete(id), 60000);
    });
  },
  on(cb) {
    appListen('tosu-frame', (e) => { if (typeof cb === 'function') cb(e ? e.payload : undefined); })
      .then(() => appEmit('tosu-request', {}));
  },
  onStatus(cb) {
    appListen('tosu-status', (e) => { if (typeof cb === 'function') cb(!!(e && e.payload)); });
  },
};

// ---- overlay and element tables ---------------------------------------------------------------
const WIDGET_TITLES = {
  live: 'Live stats', board: 'Song select leaderboard', boardplay: 'In-game leaderboard', run: 'Run timer',
  session: 'Session stats', playlist: 'Playlist progress', keys: 'Keys & UR', chat: 'Room chat',
  party: 'Friend list', notice: 'Pop-up notifications', pp: 'Live pp', ppfc: 'pp if FC', acc: 'Accuracy',
  combo: 'Combo', score: 'Score', hits: 'Hit counts', miss: 'Misses', grade: 'Grade', ur: 'Unstable rate',
  hiterr: 'Hit timing', progress: 'Song progress', mods: 'Mods', mapinfo: 'Map card', mappp: 'Map pp',
  stars: 'Star rating', title: 'Now playing', mapstats: 'Map stats',
};
const WIDGET_OPTS = {
  live: [['title', 'Title'], ['map', 'Map name'], ['acc', 'Accuracy'], ['pp', 'pp'], ['combo', 'Combo'],
    ['hits', '300 / 100 / 50 / miss'], ['score', 'Score']],
  board: [['cover', 'Map banner (menus)'], ['avatars', 'Avatars']],
  boardplay: [['avatars', 'Avatars']],
  run: [['title', 'Title'], ['note', 'Status text'], ['bar', 'Progress bar'], ['plays', 'Plays counted']],
  session: [['title', 'Title'], ['plays', 'Plays'], ['acc', 'Average accuracy'], ['time', 'Session time'],
    ['ur', 'Last UR']],
  playlist: [['title', 'Title'], ['bar', 'Progress bar'], ['next', 'Next map + button']],
  keys: [['title', 'Title'], ['counts', 'Key counters'], ['label', 'Key names'], ['ur', 'Unstable rate']],
  chat: [['title', 'Title']],
  stream: [['title', 'Title'], ['viewers', 'How many watch'], ['names', 'Who watches'], ['queue', 'Map requests']],
  party: [['title', 'Title'], ['full', 'Full rows (off = compact list)'], ['parties', 'Group members'],
    ['friends', 'Friends'], ['rooms', 'Room members'], ['offline', 'Offline players'],
    ['compact', 'Compact (expand on hover or hotkey)']],
  pp: [['label', 'Label']],
  ppfc: [['label', 'Label']],
  acc: [['label', 'Label']],
  combo: [['label', 'Label'], ['max', 'Max combo']],
  score: [['label', 'Label']],
  hits: [['h300', '300'], ['h100', '100'], ['h50', '50'], ['hmiss', 'Misses'], ['label', 'Labels']],
  miss: [['label', 'Label']],
  grade: [['label', 'Label']],
  ur: [['label', 'Label']],
  hiterr: [['label', 'Label']],
  progress: [['time', 'Time']],
  mapinfo: [['cover', 'Background picture'], ['pp', 'pp (SS, 98%, 95%)'], ['stats', 'AR / CS / OD / HP'],
    ['status', 'Ranked status']],
  mappp: [['fc', 'If FC (while playing)'], ['a100', 'SS'], ['a99', '99%'], ['a98', '98%'], ['a97', '97%'],
    ['a95', '95%']],
  stars: [['base', 'Without mods'], ['aimspeed', 'Aim and speed']],
  title: [['artist', 'Artist'], ['diff', 'Difficulty'], ['mapper', 'Mapper']],
  mapstats: [['ar', 'AR'], ['cs', 'CS'], ['od', 'OD'], ['hp', 'HP'], ['bpm', 'BPM'], ['len', 'Length'],
    ['label', 'Labels']],
};
// The same list, in the same order, as the native side's table of layout elements.
const ELEMENT_LABELS = ['pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr',
  'progress', 'mods', 'mapinfo', 'mappp', 'stars', 'title', 'mapstats'];
const OV_SIZE = { min: 0.3, max: 4, wmin: 40, wmax: 3000 };
const OV_STYLES = [
  ['seamless', 'Seamless', 'Text only: blends into the game'],
  ['card', 'Card', 'A dark panel behind it'],
  ['glass', 'Glass', 'A light see-through panel'],
  ['outline', 'Outline', 'A thin frame, nothing filled'],
  ['pills', 'Pills', 'Each value on its own small pill'],
  ['neon', 'Neon', 'Glowing text'],
  ['bold', 'Bold', "Thick text with a dark edge, like osu!'s own numbers"],
];
const OV_PANEL_STYLES = ['card', 'glass', 'outline'];
const OV_FONTS = [
  ['', 'Default (Segoe UI)'], ['Bahnschrift', 'Bahnschrift'], ['Arial Black', 'Arial Black'],
  ['Trebuchet MS', 'Trebuchet MS'], ['Verdana', 'Verdana'], ['Consolas', 'Consolas'], ['Georgia', 'Georgia'],
  ['Impact', 'Impact'],
];
const OV_SHADOWS = {
  none: 'none',
  soft: '0 1px 3px rgba(0,0,0,.9), 0 0 8px rgba(0,0,0,.7)',
  strong: '0 0 2px #000, 0 0 2px #000, 0 2px 6px rgba(0,0,0,.95), 0 0 14px rgba(0,0,0,.8)',
};

// Placement as osu!'s skin editor does it: a box on the right grows to the left, one in the
// middle stays centred. The native side computes the same.
const Anchor = {
  nearest(c) { return c < 1 / 3 ? 0 : c > 2 / 3 ? 1 : 0.5; },
  edge(f, a, size, len) {
    const ff = typeof f === 'number' && Number.isFinite(f) ? f : 0;
    const aa = typeof a === 'number' && Number.isFinite(a) ? a : 0;
    const x = ff * len - aa * size;
    if (size < len) return Math.min(Math.max(x, 0), len - size);
    return x;
  },
  of(x, size, len) {
    const a = Anchor.nearest((x + size / 2) / len);
    const f = Math.min(Math.max((x + a * size) / len, 0), 1);
    return { f, a };
  },
};

function applyStyle(el, o) {
  const opts = o || {};
  const style = OV_STYLES.some((s) => s[0] === opts.style) ? opts.style : 'seamless';
  el.setAttribute('data-style', style);
  el.classList.toggle('bare', !OV_PANEL_STYLES.includes(style));
  const css = el.style;
  const font = opts.font ? String(opts.font).replace(/["\\]/g, '') : '';
  if (font) css.setProperty('--st-font', '"' + font + '", "Segoe UI", system-ui, sans-serif');
  else css.removeProperty('--st-font');
  const hex = (v) => typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v);
  if (hex(opts.textc)) css.setProperty('--text', opts.textc); else css.removeProperty('--text');
  if (hex(opts.accent)) css.setProperty('--pink', opts.accent); else css.removeProperty('--pink');
  if (typeof opts.shadow === 'string' && Object.prototype.hasOwnProperty.call(OV_SHADOWS, opts.shadow)) {
    css.setProperty('--st-sh', OV_SHADOWS[opts.shadow]);
  } else css.removeProperty('--st-sh');
  const r = opts.radius === '' || opts.radius == null || typeof opts.radius === 'boolean' ? NaN : Number(opts.radius);
  if (Number.isFinite(r)) css.setProperty('--st-radius', Math.min(Math.max(r, 0), 40) + 'px');
  else css.removeProperty('--st-radius');
  return style;
}

const LIVE_KEYS = [
  ['head', 'Title bar', '#f6eef2'], ['map', 'Map name', '#f6eef2'], ['acc', 'Accuracy', '#ffd15c'],
  ['pp', 'pp', '#ff66aa'], ['combo', 'Combo', '#f6eef2'], ['h300', '300', '#66ccff'],
  ['h100', '100', '#9be89b'], ['h50', '50', '#ffd15c'], ['hmiss', 'Miss', '#ff6b81'], ['score', 'Score', '#f6eef2'],
];
const LIVE_POS = {
  head: { x: 12, y: 10 }, map: { x: 12, y: 44 }, acc: { x: 12, y: 90 }, pp: { x: 150, y: 90 },
  combo: { x: 288, y: 90 }, h300: { x: 12, y: 168 }, h100: { x: 110, y: 168 }, h50: { x: 208, y: 168 },
  hmiss: { x: 306, y: 168 }, score: { x: 270, y: 228 },
};

function liveRows(o) {
  const opts = o || {};
  const free = !!opts.free;
  const col = opts.col && typeof opts.col === 'object' ? opts.col : {};
  const sz = opts.sz && typeof opts.sz === 'object' ? opts.sz : {};
  let h = '<div class="lv"><label class="lv-free"><input type="checkbox" data-k="free"' + (free ? ' checked' : '')
    + '> <b>Free layout</b> <small>drag every stat anywhere while editing the layout</small></label>';
  if (free) {
    const fh = Number.isFinite(Number(opts.fh)) && opts.fh !== '' && opts.fh != null ? Number(opts.fh) : 260;
    h += '<div class="lv-row"><span>Height</span><input type="range" min="120" max="700" value="' + fh
      + '" data-num="fh"><input type="number" class="lv-n" min="120" max="700" value="' + fh + '" data-num="fh"></div>';
  }
  for (const [key, name, colour] of LIVE_KEYS) {
    const c = typeof col[key] === 'string' && /^#[0-9a-fA-F]{6}$/.test(col[key]) ? col[key] : colour;
    const s = Number.isFinite(Number(sz[key])) && sz[key] !== '' && sz[key] != null ? Number(sz[key]) : 100;
    h += '<div class="lv-row"><input type="color" class="lv-c" value="' + U.esc(c) + '" data-ck="' + key
      + '" title="Colour"><span>' + U.esc(name) + '</span><input type="range" min="50" max="250" value="' + s
      + '" data-sk="' + key + '" title="Size (free layout)"' + (free ? '' : ' disabled')
      + '><button type="button" class="lv-r" data-ckr="' + key + '" title="Reset this one">↺</button></div>';
  }
  return h + '<button type="button" class="lv-reset" data-lvreset>Reset colours, sizes and positions</button></div>';
}

function liveEdit(label, el) {
  if (!el || typeof el.getAttribute !== 'function') return false;
  const ck = el.getAttribute('data-ck');
  if (ck) {
    const cur = Opts.get(label).col;
    Opts.set(label, { col: Object.assign({}, cur && typeof cur === 'object' ? cur : {}, { [ck]: el.value }) });
    return true;
  }
  const sk = el.getAttribute('data-sk');
  if (sk) {
    const cur = Opts.get(label).sz;
    Opts.set(label, { sz: Object.assign({}, cur && typeof cur === 'object' ? cur : {}, { [sk]: Number(el.value) }) });
    return true;
  }
  return false;
}

function liveClick(label, el) {
  if (!el || typeof el.closest !== 'function') return false;
  const one = el.closest('[data-ckr]');
  if (one) {
    const key = one.getAttribute('data-ckr');
    const o = Opts.get(label);
    const without = (m) => {
      const copy = Object.assign({}, m && typeof m === 'object' ? m : {});
      delete copy[key];
      return copy;
    };
    Opts.set(label, { col: without(o.col), sz: without(o.sz), pos: without(o.pos) });
    return true;
  }
  if (el.closest('[data-lvreset]')) {
    Opts.set(label, { col: {}, sz: {}, pos: {}, fh: 260 });
    return true;
  }
  return false;
}

// tosu's state numbers: 11 a multiplayer lobby or osu!lazer's room, 12 osu!stable's room, 13 the
// multiplayer song select; 14, 17 and 18 the results of a multiplayer match.
const SCREEN_DEFS = [
  ['menu', 'Main menu & playlists', [0]],
  ['select', 'Song select', [4, 5]],
  ['multi', 'Multiplayer & playlists', [11, 12, 13]],
  ['playing', 'Playing', [2]],
  ['results', 'Results', [7, 14, 17, 18]],
  ['editor', 'Editor', [1]],
];

// The table a player saved before the numbers above were mended used osu!'s older reading: 6, 7
// and 12 under results, 9 to 11 under multiplayer, the rest as Other. Such a table is moved to the
// numbers above once; a number the player put on a screen of their own choosing stays there.
const SCREEN_TABLE_VERSION = 2;
const SCREEN_OLD = { 6: 'results', 9: 'multi', 10: 'multi', 12: 'results', 13: null, 14: null, 17: null, 18: null };
function screensMoved(m) {
  for (const [text, oldKey] of Object.entries(SCREEN_OLD)) {
    const n = Number(text);
    const where = Object.keys(m).find((k) => m[k].includes(n)) || null;
    if (where !== oldKey) continue;
    if (where) m[where] = m[where].filter((x) => x !== n);
    const def = SCREEN_DEFS.find((d) => d[2].includes(n));
    if (def && !m[def[0]].includes(n)) m[def[0]].push(n);
  }
  return m;
}

const Screens = {
  // osu! busy (9) or in a state tosu does not know (10): still on the screen it was on, so these
  // numbers give the screen of the last number that has one, and are never taught to a screen.
  between: [9, 10],
  _map: null,
  _held: 'other',
  get map() {
    if (!Screens._map) {
      const stored = storeJson('screen_map');
      const saved = stored && typeof stored === 'object' ? stored : {};
      const m = {};
      for (const [key, , nums] of SCREEN_DEFS) {
        m[key] = Array.isArray(saved[key]) ? saved[key].map(Number).filter(Number.isFinite) : nums.slice();
      }
      if (stored && saved.v !== SCREEN_TABLE_VERSION) {
        screensMoved(m);
        storeSet('screen_map', JSON.stringify(Object.assign({ v: SCREEN_TABLE_VERSION }, m)));
      }
      Screens._map = m;
    }
    return Screens._map;
  },
  drop() { Screens._map = null; },
  of(state) {
    const n = Number(state);
    if (Screens.between.includes(n)) return Screens._held;
    const m = Screens.map;
    let found = 'other';
    for (const [key] of SCREEN_DEFS) if (m[key].includes(n)) { found = key; break; }
    Screens._held = found;
    return found;
  },
  name(key) {
    const def = SCREEN_DEFS.find((d) => d[0] === key);
    return def ? def[1] : 'Other';
  },
  assign(key, state) {
    if (!SCREEN_DEFS.some((d) => d[0] === key)) return;
    const n = Number(state);
    if (!Number.isFinite(n) || Screens.between.includes(n)) return;
    const m = Screens.map;
    for (const k of Object.keys(m)) m[k] = m[k].filter((x) => x !== n);
    m[key].push(n);
    storeSet('screen_map', JSON.stringify(Object.assign({ v: SCREEN_TABLE_VERSION }, m)));
    Screens._map = null;
  },
};
window.addEventListener('storage', (e) => {
  if (e.key === 'screen_map' || e.key === null) Screens._map = null;
});

// Inflates bytes from outside (`format`: 'gzip' or 'deflate-raw') with a bound on what comes
// out: null past `limit`. The input goes in slices small enough that one cannot inflate far past
// the bound (deflate gives at most about 1032 bytes for one), and the bound is checked between
// them, so no engine inflates a whole write at once and nothing past the bound is kept. Damaged
// data throws.
async function inflateWithin(bytes, format, limit) {
  const stream = new DecompressionStream(format);
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const slice = Math.max(1024, Math.floor(limit / 1032));
  let out = new Uint8Array(Math.min(limit, Math.max(4096, bytes.length * 4)));
  let size = 0;
  let over = false;
  const drain = (async () => {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      if (size + value.length > limit) { over = true; reader.cancel().catch(() => {}); return; }
      if (size + value.length > out.length) {
        const grown = new Uint8Array(Math.min(limit, Math.max(out.length * 2, size + value.length)));
        grown.set(out.subarray(0, size));
        out = grown;
      }
      out.set(value, size);
      size += value.length;
    }
  })();
  let failure = null;
  try {
    for (let at = 0; at < bytes.length && !over; at += slice) await writer.write(bytes.subarray(at, at + slice));
    if (!over) await writer.close();
  } catch (e) { if (!over) failure = e; }
  try { await drain; } catch (e) { if (!over && !failure) failure = e; }
  if (over) { writer.abort().catch(() => {}); return null; }
  if (failure) throw failure;
  return out.subarray(0, size);
}
