// The panes without a tab: a player's profile and a speedrun's page (drawn by their own modules,
// which the website shares, from the environment handed to them here), What's new, the signed-in
// player's button and menu, and the Skins and Storage pages made on their first opening.
// The last script of the hub page: every module it hands an environment to exists by now.
(function pages() {
  'use strict';
  if (!window.__APP__) return;

  const byId = (id) => document.getElementById(id);
  const obj = (name) => (window[name] && typeof window[name] === 'object' ? window[name] : null);
  const call = (o, name, ...args) => (o && typeof o[name] === 'function' ? o[name](...args) : undefined);
  const quiet = (p) => Promise.resolve(p).catch(() => {});
  const AVATAR_HOST = () => (window.CONFIG && CONFIG.AVATAR_URL) || 'https://a.ppy.sh';
  const clickTab = (name) => {
    const t = document.querySelector('.tab[data-tab="' + name + '"]');
    if (t) t.click();
  };
  const main = () => document.querySelector('main');

  let back = '';
  let me = null;
  let meAsked = null;
  let skins = null;
  let storage = null;

  // ---- panes -----------------------------------------------------------------------------------
  function showPane(name) {
    const active = document.querySelector('.tab.active');
    if (active) back = active.getAttribute('data-tab') || '';
    try { call(obj('__spectateReplay'), 'close'); } catch (e) { /* nothing was playing */ }
    for (const pane of document.querySelectorAll('.pane')) pane.hidden = pane.id !== 'tab-' + name;
    const m = main();
    if (m) m.scrollTop = 0;
  }
  document.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target : null;
    if (!t) return;
    if (t.closest('[data-pg-back]')) { clickTab(back || 'home'); return; }
    if (t.closest('[data-pg-acct]')) { clickTab('account'); }
  });

  // ---- the About text --------------------------------------------------------------------------
  const SAFE_URL = /^https?:\/\/(?:(?!&quot;|&#39;|&lt;|&gt;)\S)+$/i;
  const SAFE_IMG = /^https:\/\/(?:(?!&quot;|&#39;|&lt;|&gt;)\S)+$/i;
  // The innermost pair of a tag: its content holds no other opening of the same tag, so nested
  // tags close from the inside out over the passes.
  const pair = (open, close, name) => new RegExp('\\[' + open + '\\]((?:(?!\\[' + name + '[\\]=])[\\s\\S])*?)\\[\\/' + close + '\\]', 'gi');
  const RULES = [
    [/\[(b|i|u|s|strike)\]((?:(?!\[\1\])[\s\S])*?)\[\/\1\]/gi, (m, tag, x) => {
      const t = tag.toLowerCase();
      return '<' + (t === 'strike' ? 's' : t) + '>' + x + '</' + (t === 'strike' ? 's' : t) + '>';
    }],
    [pair('heading', 'heading', 'heading'), (m, x) => '<h4 class="bb-hd">' + x + '</h4>'],
    [/\[(centre|center)\]((?:(?!\[(?:centre|center)\])[\s\S])*?)\[\/\1\]/gi, (m, tag, x) => '<div class="bb-c">' + x + '</div>'],
    [/\[quote(?:=&quot;((?:(?!&quot;)[^\]\n])+?)&quot;)?\]((?:(?!\[quote[\]=])[\s\S])*?)\[\/quote\]/gi, (m, name, x) => {
      if (name !== undefined && plainLength(name) > 40) return m;
      return '<blockquote class="bb-q">' + (name !== undefined ? '<b>' + name + '</b><br>' : '') + x + '</blockquote>';
    }],
    [/\[size=(\d{2,3})\]((?:(?!\[size=)[\s\S])*?)\[\/size\]/gi, (m, n, x) => '<span style="font-size:' + Math.min(150, Math.max(50, Number(n))) + '%">' + x + '</span>'],
    [/\[color=([^\]\n]{0,40})\]((?:(?!\[color=)[\s\S])*?)\[\/color\]/gi, (m, c, x) => (
      /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(c) || /^[a-z]{3,20}$/i.test(c) ? '<span style="color:' + c + '">' + x + '</span>' : x)],
    [/\[url=([^\]\n]{1,500})\]((?:(?!\[url[\]=])[\s\S])*?)\[\/url\]/gi, (m, u, x) => (SAFE_URL.test(u) ? link(u, x) : x)],
    [/\[url\]([^[\]\n]*?)\[\/url\]/gi, (m, u) => (SAFE_URL.test(u) ? link(u, u) : u)],
    [/\[img\]([^[\]\n]*?)\[\/img\]/gi, (m, u) => (SAFE_IMG.test(u) ? '<img class="bb-img" src="' + u + '" alt="" loading="lazy" referrerpolicy="no-referrer">' : '')],
    [/\[box=([^\]\n]{0,60})\]((?:(?!\[box=)[\s\S])*?)\[\/box\]/gi, (m, t, x) => '<details class="bb-box"><summary>' + t + '</summary>' + x + '</details>'],
    [pair('list', 'list', 'list'), (m, x) => {
      const parts = x.split('[*]');
      const lead = parts.shift().trim();
      return (lead ? lead : '') + '<ul class="bb-list">' + parts.map((p) => '<li>' + p.trim() + '</li>').join('') + '</ul>';
    }],
  ];
  function plainLength(escaped) {
    return escaped.replace(/&(?:amp|lt|gt|quot|#39);/g, '_').length;
  }
  function link(href, text) {
    return '<a href="' + href + '" target="_blank" rel="noopener noreferrer nofollow">' + text + '</a>';
  }
  function bbcode(text) {
    let out = U.esc(text == null ? '' : String(text));
    for (let pass = 0; pass < 8; pass++) {
      let next = out;
      for (const [re, fn] of RULES) next = next.replace(re, fn);
      if (next === out) break;
      out = next;
    }
    return out.replace(/(<\/(?:ul|div|h4|blockquote|details)>)\r?\n/g, '$1').replace(/\r?\n/g, '<br>');
  }

  function runTimeMs(ms) {
    const total = Math.max(0, Math.floor(Number(ms) || 0));
    const pad = (n, w) => String(n).padStart(w, '0');
    const h = Math.floor(total / 3600000);
    const m = Math.floor(total / 60000) % 60;
    const s = Math.floor(total / 1000) % 60;
    const head = h > 0 ? h + ':' + pad(m, 2) : String(m);
    return head + ':' + pad(s, 2) + '.' + pad(total % 1000, 3);
  }

  // ---- follow buttons and icons ----------------------------------------------------------------
  const icon = (d) => '<svg class="ic" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + d + '</svg>';
  const PERSON = '<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c.8-3.6 3.3-5.5 6.5-5.5s5.7 1.9 6.5 5.5"/>';
  const IC = {
    add: icon(PERSON + '<path d="M19 8v6M16 11h6"/>'),
    ok: icon(PERSON + '<path d="m16 11.5 2 2 4-4"/>'),
    two: icon(PERSON + '<path d="M16 4.7a3.5 3.5 0 0 1 0 6.6M18 14.8c1.8.7 3 2.4 3.5 5.2"/>'),
    minus: icon(PERSON + '<path d="M16 11h6"/>'),
    flag: icon('<path d="M5 21V4"/><path d="M5 4h11l-2 4 2 4H5"/>'),
  };
  const fb = (cls, fr, title, ic, text, extra) => '<button type="button" class="btn ' + cls + ' pf-fb"' + (fr ? ' data-fr="' + fr + '"' : '')
    + (title ? ' title="' + title + '"' : '') + (extra || '') + '>' + ic + text + '</button>';
  function follow(rel) {
    if (rel === 'none') return fb('primary', 'add', '', IC.add, 'Follow');
    if (rel === 'sent') return fb('ghost', 'unfollow', 'Unfollow', IC.ok, 'Following ✓');
    if (rel === 'received') {
      return fb('primary', 'add', 'They follow you: follow back and you are friends', IC.add, 'Follow back')
        + fb('ghost', 'drop', 'They no longer follow you', IC.minus, 'Remove follower');
    }
    if (rel === 'friends') {
      return '<span class="pf-acts">' + fb('ghost pf-fr', 'remove', 'You follow each other (click to unfollow)', IC.two, 'Friends ✓')
        + fb('ghost pf-msg', '', '', '<svg class="ic" aria-hidden="true"><use href="#i-chat"/></svg>', 'Message', ' data-msg-friend') + '</span>';
    }
    return '';
  }

  // ---- the environments ------------------------------------------------------------------------
  const api = (path, opts) => Auth.api(path, opts);
  const ext = (url) => quiet(appInvoke('open_url', { url: String(url) }));
  const rec = (id) => call(obj('__spectateReplay'), 'openRec', { id });
  const runLabel = (key) => (typeof runKeyLabel === 'function' ? runKeyLabel(key) : String(key == null ? '' : key));
  const fmt = (n) => {
    const v = Number(n);
    return Math.round(Number.isFinite(v) ? v : 0).toLocaleString('en-US');
  };
  const channelEnv = {
    open: () => {
      showPane('channel');
      const b = document.querySelector('#tab-channel [data-pg-back]');
      if (b) b.hidden = false;
    },
    box: byId('channel-body'),
    api,
    me: () => me,
    toast: (text, bad) => sayToast(text, bad),
    scroll: (pos) => {
      const m = main();
      if (pos === undefined) return m ? m.scrollTop : 0;
      if (m) m.scrollTop = Number(pos) || 0;
      return undefined;
    },
    cards: () => window.ReplayCards,
    rec,
    file: (id, record) => {
      const key = record && record.key ? String(record.key) : '';
      call(obj('__deepLink'), 'open', 'mireloquin://replay/' + (Number(id) || 0) + (key ? '?k=' + encodeURIComponent(key) : ''));
    },
    flag: (cc) => U.flag(cc),
    follow,
    reportIcon: IC.flag,
    bbcode,
    links: (l) => (typeof linkChips === 'function' ? linkChips(l) : ''),
    runLabel,
    runTime: runTimeMs,
    fmt,
    bg: () => {},
    confirm: (text) => (typeof window.confirm === 'function' ? window.confirm(String(text)) : false),
    go: (name) => clickTab(String(name)),
    player: (id) => call(obj('__spectate'), 'player', id),
    ext,
  };
  const runEnv = {
    open: () => showPane('rundetail'),
    box: byId('run-body'),
    api: (path) => Auth.api(path),
    time: runTimeMs,
    label: runLabel,
    stars: (v) => {
      const n = v == null || v === '' ? NaN : Number(v);
      const has = Number.isFinite(n);
      return '<span class="star" style="color:' + U.starColor(has ? n : null) + '">★' + (has ? n.toFixed(2) : '?') + '</span>';
    },
    // Only web addresses become links: anything else could run as a script of the page.
    replay: (url, cls) => {
      if (!url) return '';
      const u = String(url);
      if (!/^https?:\/\/\S+$/i.test(u)) return '';
      const osu = /^https:/i.test(u);
      return '<a class="' + U.esc(cls || '') + '" href="' + U.esc(u) + '" target="_blank" rel="noopener noreferrer" title="'
        + (osu ? 'Watch or download the replay on osu!' : "Download this player's replay") + '">' + (osu ? '▶ replay on osu!' : '⤓ replay') + '</a>';
    },
    profile: (id) => call(obj('ChannelPage'), 'show', Number(id) || 0),
    rec,
    ext,
  };
  try { call(obj('ChannelPage'), 'use', channelEnv); } catch (e) { /* the profile pane stays empty */ }
  try { call(obj('RunDetail'), 'use', runEnv); } catch (e) { /* the run pane stays empty */ }

  const channelBody = byId('channel-body');
  document.addEventListener('click', (e) => {
    if (!channelBody || !e.target || !channelBody.contains(e.target) || !e.target.closest) return;
    const linkEl = e.target.closest('[data-link]');
    if (linkEl) {
      e.preventDefault();
      appInvoke('open_url', { url: linkEl.getAttribute('data-link') }).catch((err) => sayToast(errText(err), true));
      return;
    }
    const copy = e.target.closest('[data-copyname]');
    if (copy) {
      appInvoke('copy_text', { text: copy.getAttribute('data-copyname') }).then(() => sayToast('Discord name copied'), () => {});
      return;
    }
    if (e.target.closest('[data-msg-friend]')) {
      const cp = obj('ChannelPage');
      const user = cp && cp.data && cp.data.user;
      if (typeof dockOpen === 'function' && user) dockOpen('dm', user.id, user.username);
    }
  });

  // ---- the signed-in player --------------------------------------------------------------------
  const meBtn = byId('me-btn');
  const meMenu = byId('me-menu');
  function drawMe() {
    if (!meBtn) return;
    const img = meBtn.querySelector('img');
    const name = meBtn.querySelector('b');
    if (me) {
      if (img) {
        const src = me.avatar_url ? String(me.avatar_url) : AVATAR_HOST() + '/' + (Number(me.id) || 0);
        if (img.getAttribute('src') !== src) img.setAttribute('src', src);
        img.hidden = false;
      }
      if (name) {
        name.textContent = String(me.username == null ? '' : me.username);
        name.setAttribute('data-nm', String(Number(me.id) || 0));
        name.removeAttribute('data-nmd');
      }
      meBtn.classList.remove('out');
    } else {
      if (img) img.hidden = true;
      if (name) {
        name.textContent = 'Sign in';
        name.removeAttribute('data-nm');
        name.removeAttribute('data-nmd');
      }
      meBtn.classList.add('out');
      closeMenu(false);
    }
  }
  function whoAmI() {
    me = null;
    const token = Auth.token;
    if (!token) { meAsked = null; drawMe(); return Promise.resolve(null); }
    const ask = Auth.api('/api/me').then((r) => (r && r.user && typeof r.user === 'object' ? r.user : null), () => null);
    meAsked = ask;
    return ask.then((user) => {
      if (meAsked !== ask) return me;
      meAsked = null;
      me = user;
      drawMe();
      return me;
    });
  }
  function menuOpen() { return !!meMenu && !meMenu.hidden; }
  function closeMenu(focusBack) {
    if (!meMenu || meMenu.hidden) return;
    meMenu.hidden = true;
    if (meBtn) meBtn.setAttribute('aria-expanded', 'false');
    if (focusBack && meBtn) meBtn.focus();
  }
  if (meBtn) {
    meBtn.addEventListener('click', (e) => {
      e.stopPropagation();
      if (!me) { clickTab('account'); return; }
      if (!meMenu) return;
      meMenu.hidden = !meMenu.hidden;
      meBtn.setAttribute('aria-expanded', meMenu.hidden ? 'false' : 'true');
    });
  }
  document.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target : null;
    if (!t) return;
    if (t.closest('[data-me-profile]')) {
      closeMenu(false);
      if (me) call(obj('ChannelPage'), 'show', Number(me.id) || 0);
      return;
    }
    if (t.closest('[data-me-friends]')) {
      closeMenu(false);
      clickTab('chat');
      setTimeout(() => {
        const grp = document.querySelector('#tab-chat [data-grp="dm"]');
        if (grp && typeof grp.scrollIntoView === 'function') grp.scrollIntoView({ block: 'start' });
      }, 120);
      return;
    }
    if (!menuOpen()) return;
    if (meBtn && meBtn.contains(t)) return;
    if (meMenu.contains(t) && !t.closest('.tab, button, a, [role="menuitem"]')) return;
    closeMenu(false);
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && menuOpen()) {
      e.stopPropagation();
      closeMenu(true);
    }
  }, true);
  window.addEventListener('storage', (e) => { if (e && e.key === 'token') quiet(whoAmI()); });

  // ---- Skins and Storage, made when first opened -----------------------------------------------
  function lazyTab(tabName, moduleName, bodyId, get, set) {
    const tab = document.querySelector('.tab[data-tab="' + tabName + '"]');
    if (!tab) return;
    tab.addEventListener('click', () => {
      try {
        let page = get();
        if (!page) {
          const mod = obj(moduleName);
          const body = byId(bodyId);
          if (!mod || typeof mod.mount !== 'function' || !body) return;
          page = mod.mount(body);
          set(page);
        }
        call(page, 'show');
      } catch (e) { /* the page says its own errors */ }
    });
  }
  lazyTab('skins', 'SkinGallery', 'skins-body', () => skins, (p) => { skins = p; });
  lazyTab('storage', 'StoragePage', 'storage-body', () => storage, (p) => { storage = p; });

  // ---- What's new ------------------------------------------------------------------------------
  const appVersion = async () => {
    try {
      const v = await window.__APP__.app.getVersion();
      return v == null || v === '' ? '' : String(v);
    } catch (e) { return ''; }
  };
  async function log() {
    const res = await fetch('changelog.json', { cache: 'no-cache' });
    if (!res.ok) throw new Error('HTTP ' + res.status);
    const data = await res.json();
    return data && Array.isArray(data.versions) ? data.versions : [];
  }
  async function whatsNew() {
    showPane('whatsnew');
    const body = byId('wn-body');
    if (body) body.innerHTML = '<p class="muted">Loading…</p>';
    const version = await appVersion();
    const unseen = !!version && storeGet('whats_new_seen') !== version;
    try {
      const list = await log();
      if (typeof WhatsNew === 'undefined' || !WhatsNew || typeof WhatsNew.mount !== 'function') throw new Error('the update log is missing');
      WhatsNew.mount(body, list, { base: (window.CONFIG && CONFIG.BACKEND_URL) || '', open: unseen ? version : undefined });
    } catch (e) {
      if (body) {
        body.innerHTML = '';
        const p = document.createElement('p');
        p.className = 'muted';
        p.textContent = 'The update log could not be loaded: ' + errText(e);
        body.appendChild(p);
      }
    }
    if (version) storeSet('whats_new_seen', version);
    const ver = byId('ver');
    if (ver) ver.classList.remove('new');
  }
  const verBtn = byId('ver');
  if (verBtn) verBtn.addEventListener('click', () => { quiet(whatsNew()); });
  appListen('notice-act', (e) => {
    const p = e && e.payload;
    if (!p || typeof p.id !== 'string' || p.id.indexOf('wn:') !== 0 || p.act !== 'a') return;
    appInvoke('open_app_window').catch(() => {}).then(() => quiet(whatsNew()));
  });

  async function afterUpdate() {
    const version = await appVersion();
    if (!version) return;
    if (storeGet('whats_new_seen') === version) return;
    if (storeGet('setup_done') !== '1') { storeSet('whats_new_seen', version); return; }
    const ver = byId('ver');
    if (ver) ver.classList.add('new');
    if (storeGet('whats_new_told') === version) return;
    storeSet('whats_new_told', version);
    let text = '';
    try {
      const list = await log();
      const record = list.find((r) => r && r.version === version);
      text = record && typeof WhatsNew !== 'undefined' && WhatsNew && typeof WhatsNew.first === 'function' ? WhatsNew.first(record) : '';
    } catch (e) { text = ''; }
    if (typeof popup === 'function') {
      popup({
        id: 'wn:' + version, icon: '✨', title: "What's new in " + version, text: text || 'See what came in this update.',
        ttl: 30000, actions: [{ id: 'a', label: "See what's new", primary: true }, { id: 'd', label: 'Later' }],
      });
    }
  }

  quiet(whoAmI());
  quiet(afterUpdate());
})();
