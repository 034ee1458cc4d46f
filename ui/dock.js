// The Chat page: room, group and friend conversations (the tabs on the left, the open one in the
// middle, its side panel on the right), fetched when the live link says a line came and polled
// while it is down; replies, reactions, edits, replay cards watched together, slash commands,
// the new-chat menu, the replay picker and the Activity view. Outside text goes in escaped.
const dockOpen = (() => {
  const esc = U.esc;
  const obj = (v) => (v && typeof v === 'object' ? v : {});
  const str = (v) => (v == null ? '' : String(v));
  const enc = (v) => encodeURIComponent(str(v));
  // Made on the first card drawn: an engine's first number format readies its locale data, some
  // tens of ms the hub's load need not wait for.
  let grouping = null;
  const group = (v) => (grouping || (grouping = new Intl.NumberFormat('en-US'))).format(Math.round(Number(v) || 0));
  const REACTIONS = ['👍', '❤️', '😂', '🔥', '😮', '🎉'];
  const KIND_ORDER = { party: 0, room: 1, dm: 2 };
  const MAX_LINES = 200;
  const say = (t, bad) => sayToast(t, bad);
  const api = (path, opts) => Auth.api(path, opts);
  const send = (path, method, body) => Auth.api(path, { method, body: body === undefined ? null : JSON.stringify(body) });
  const avatar = (id) => str(CONFIG.AVATAR_URL) + '/' + enc(id);
  const picture = (url, id) => (typeof url === 'string' && /^https:\/\/\S+$/i.test(url) ? url : avatar(id));
  const cover = (set) => U.cover(set, 'card');
  const hm = (at) => {
    const d = new Date(typeof at === 'number' ? at : Date.parse(at) || Number(at) || 0);
    return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
  };
  const tag = (id) => (window.NameStyle && typeof NameStyle.tag === 'function' ? NameStyle.tag(id) : (Number(id) > 0 ? ' data-nm="' + Number(id) + '"' : ''));
  const liveUp = () => window.__liveUp === true;
  const visible = () => !document.hidden;
  const onChatPage = () => { const p = document.getElementById('tab-chat'); return !!p && !p.hidden; };

  // ---- state -----------------------------------------------------------------------------------------
  const readTabs = () => {
    try {
      const v = JSON.parse(storeGet('dock_tabs'));
      return Array.isArray(v) ? v.filter((t) => t && ['room', 'party', 'dm'].includes(t.k) && t.id != null).map((t) => ({ k: t.k, id: str(t.id), name: str(t.name) })) : null;
    } catch (e) { return null; }
  };
  const stored = readTabs();
  const D = {
    tabs: stored || [], seeded: stored !== null, active: storeGet('dock_active') || '', per: new Map(), me: { id: 0, name: '' },
    typing: new Map(), reply: null, edit: null, react: null, pings: [], friends: null, friendsAt: 0, dmLast: null,
    follow: true, allBusy: false, lastAll: 0, typedAt: 0, cards: new Map(), menu: null, picker: null,
    act: { items: null, following: 0, live: 0, at: 0 }, panelSeq: 0, lastHtml: {},
    ver: 0, shown: null, putTop: -1,
  };
  const keyOf = (t) => t.k + ':' + t.id;
  const convOf = (t) => (t.k === 'party' ? 'party:' + t.id : t.k === 'dm' ? 'dm:' + t.id : '');
  const find = (key) => D.tabs.find((t) => keyOf(t) === key) || null;
  const data = (t) => {
    const k = keyOf(t);
    if (!D.per.has(k)) D.per.set(k, { after: 0, msgs: [], unread: 0, ready: false, fetching: null, again: false });
    return D.per.get(k);
  };
  const activeTab = () => find(D.active);
  const store = () => storeSet('dock_tabs', JSON.stringify(D.tabs.map((t) => ({ k: t.k, id: t.id, name: t.name }))));

  // ---- the page's pieces ---------------------------------------------------------------------------------
  const root = document.getElementById('dock');
  function style() {
    if (document.getElementById('dock-css')) return;
    const st = document.createElement('style');
    st.id = 'dock-css';
    // The row is as tall as the dock and no taller, so that the log scrolls inside it instead
    // of growing with its lines.
    st.textContent = '.dk{display:grid;grid-template-columns:230px 1fr auto;grid-template-rows:minmax(0,1fr);gap:10px;height:100%;min-height:420px}'
      + '.dk-left{display:flex;flex-direction:column;gap:4px;overflow:auto}.dk-new{text-align:left}'
      + '.dk-h{font-size:11px;text-transform:uppercase;color:var(--muted);margin:8px 0 2px}'
      + '.dk-tab{display:flex;align-items:center;gap:6px;padding:5px 6px;border-radius:8px;cursor:pointer;width:100%;text-align:left;background:none;border:0;color:inherit}'
      + '.dk-tab.on{background:var(--panel2,rgba(255,255,255,.06))}.dk-tab .dk-n{margin-left:auto;background:var(--accent);color:#fff;border-radius:9px;padding:0 6px;font-size:11px}'
      + '.dk-tab.off{opacity:.55}.dk-av{width:22px;height:22px;border-radius:50%}.dk-dot{width:8px;height:8px;border-radius:50%;background:#777}'
      + '.dk-dot.online{background:#5fd38d}.dk-dot.playing{background:#6cb6ff}.dk-dot.dnd{background:#ff6b6b}.dk-dot.brb{background:#ffd15c}'
      + '.dk-mid{display:flex;flex-direction:column;min-width:0;min-height:0}.dk-log{flex:1;overflow:auto;padding:4px 2px;min-height:200px}'
      // A line out of sight is neither laid out nor painted: lines that come and go at the ends
      // cost the lines on screen only. Its last size is kept while it is away.
      + '.dk-line{display:flex;gap:8px;padding:3px 0;position:relative;content-visibility:auto;contain-intrinsic-size:auto 44px}.dk-line.hl{background:rgba(255,200,0,.12)}.dk-body{min-width:0;flex:1}'
      + '.dk-name{font-weight:700;margin-right:6px;cursor:pointer}.dk-time{color:var(--muted);font-size:11px}.dk-words{white-space:pre-wrap;word-break:break-word}'
      + '.dk-ev{color:var(--muted);font-size:12px}.dk-acts{position:absolute;right:0;top:0;display:none;gap:2px}.dk-line:hover .dk-acts{display:flex}'
      + '.dk-quote{border-left:2px solid var(--line);padding-left:6px;color:var(--muted);font-size:12px;cursor:pointer}'
      + '.dk-reacts button{font-size:12px;border-radius:9px;padding:0 5px;margin-right:3px}.dk-reacts button.on{border-color:var(--accent)}'
      + '.dk-card{border:1px solid var(--line);border-radius:10px;padding:6px 8px;margin-top:4px;background-size:cover}'
      + '.dk-mention{background:rgba(255,102,170,.2);border-radius:4px}.dk-foot{min-height:16px;font-size:12px;color:var(--muted)}'
      + '.dk-form{display:flex;gap:6px}.dk-form input{flex:1}.dk-side{width:250px;overflow:auto}.dk-side[hidden]{display:none}'
      + '.dk-menu,.dk-picker{border:1px solid var(--line);border-radius:10px;padding:8px;background:var(--panel)}.dk-together{font-size:12px}';
    document.head.appendChild(st);
  }
  function skeleton() {
    if (!root || root.querySelector('.dk')) return;
    style();
    root.innerHTML = '<div class="dk"><div class="dk-left"><button type="button" class="btn ghost dk-new" data-dk-new>＋ New chat or group</button>'
      + '<div class="dk-menu-box"></div><div class="dk-tabs"></div></div>'
      + '<div class="dk-mid"><div class="dk-together"></div><div class="dk-log"></div><div class="dk-foot"></div><div class="dk-share"></div>'
      + '<div class="dk-replybar"></div><div class="dk-picker-box"></div><p class="dk-fail" role="alert" hidden></p>'
      + '<form class="dk-form"><input type="text" maxlength="300" class="dk-input"><button type="button" class="btn ghost dk-film" data-dk-film title="Send a replay">🎞</button>'
      + '<button type="submit" class="btn primary">Send</button></form></div>'
      + '<aside class="dk-side" hidden></aside></div>';
    const log = root.querySelector('.dk-log');
    // Only a step up leaves the end. The dock's own scroll to the end, and the engine keeping the
    // view on the lines shown while the ones in view take their height, move the log down from
    // where the dock put it, and by the time their event comes the lines may have grown under it.
    log.addEventListener('scroll', () => {
      if (D.follow && D.putTop >= 0 && log.scrollTop >= D.putTop) return;
      D.follow = log.scrollHeight - log.scrollTop - log.clientHeight <= 60;
      D.putTop = D.follow ? log.scrollTop : -1;
    });
    root.addEventListener('load', () => { if (D.follow) later({ end: true }); }, true);
    root.querySelector('.dk-form').addEventListener('submit', (e) => { e.preventDefault(); submit(); });
    root.querySelector('.dk-input').addEventListener('input', typed);
    root.addEventListener('click', onClick);
    root.addEventListener('keydown', (e) => { if (e.key === 'Escape' && D.edit) { D.edit = null; changed(); drawLog(); } });
  }
  // The skeleton's pieces are looked up once: a search from the root walks the whole log.
  const FIXED = new Set(['.dk-log', '.dk-input', '.dk-form', '.dk-tabs', '.dk-foot', '.dk-share', '.dk-replybar', '.dk-together', '.dk-side',
    '.dk-fail', '.dk-menu-box', '.dk-picker-box', '[data-dk-film]']);
  const pieces = new Map();
  const $ = (sel) => {
    if (!root) return null;
    if (!FIXED.has(sel)) return root.querySelector(sel);
    let el = pieces.get(sel);
    if (!el || !el.isConnected) { el = root.querySelector(sel); if (el) pieces.set(sel, el); else pieces.delete(sel); }
    return el;
  };
  // Rewrites a piece only when its markup changed, so focus, menus and scroll survive redraws.
  function put(sel, html) {
    const el = $(sel);
    if (!el) return null;
    if (D.lastHtml[sel] !== html) { el.innerHTML = html; D.lastHtml[sel] = html; }
    return el;
  }
  // Lines out of sight are laid out at a guessed height; once the end brings them into sight they
  // take their own and the end moves on, so the log follows it for the next frames too.
  const settle = { frame: 0, left: 0, quiet: 0 };
  function toEnd() {
    const log = $('.dk-log');
    if (!log) return;
    log.scrollTop = log.scrollHeight;
    D.putTop = log.scrollTop;
    if (typeof requestAnimationFrame !== 'function') return;
    settle.left = 30;
    settle.quiet = 0;
    if (!settle.frame) settle.frame = requestAnimationFrame(settled);
  }
  // Until the end has stayed put for three frames (at most 30).
  function settled() {
    settle.frame = 0;
    const log = $('.dk-log');
    if (!log || !D.follow || D.active === 'act:') return;
    if (log.scrollHeight - log.scrollTop - log.clientHeight > 1) { log.scrollTop = log.scrollHeight; D.putTop = log.scrollTop; settle.quiet = 0; } else settle.quiet += 1;
    if (--settle.left > 0 && settle.quiet < 3) settle.frame = requestAnimationFrame(settled);
  }

  // ---- the tab list ------------------------------------------------------------------------------------------
  function statusOf(p) {
    const pr = p && typeof p === 'object' ? p : null;
    if (!pr || !pr.status || pr.status === 'offline') return 'offline';
    if (pr.status === 'dnd') return 'dnd';
    if (pr.status === 'brb') return 'brb';
    if (pr.state === 2) return 'playing';
    return 'online';
  }
  const STATUS_RANK = { playing: 0, online: 1, brb: 2, dnd: 3, offline: 4 };
  function drawTabs() {
    if (!root) return;
    const signed = !!Auth.token;
    const sorted = D.tabs.slice().sort((a, b) => KIND_ORDER[a.k] - KIND_ORDER[b.k]);
    const row = (t) => {
      const d = data(t);
      const mark = t.k === 'room' ? '<span class="dk-mk">#</span>' : t.k === 'party' ? '<span class="dk-mk">👥</span>' : '<span class="dk-mk">@</span>';
      return '<div class="dk-tab' + (keyOf(t) === D.active ? ' on' : '') + '" data-dk-tab="' + esc(keyOf(t)) + '">' + mark
        + '<span data-no-i18n>' + esc(t.name) + '</span>' + (d.unread ? '<b class="dk-n">' + (d.unread > 9 ? '9+' : d.unread) + '</b>' : '')
        + '<button type="button" class="btn ghost sm" data-dk-close="' + esc(keyOf(t)) + '" aria-label="Close">×</button></div>';
    };
    let h = '';
    if (signed && onChatPage()) {
      h += '<div class="dk-tab' + (D.active === 'act:' ? ' on' : '') + '" data-dk-tab="act:">⚡ Activity'
        + (D.act.live ? ' <b class="dk-n">' + D.act.live + ' live</b>' : '') + '</div>';
    }
    const parts = [['party', 'Groups'], ['room', 'Rooms']];
    for (const [k, title] of parts) {
      const list = sorted.filter((t) => t.k === k);
      if (list.length) h += '<div class="dk-h">' + title + '</div>' + list.map(row).join('');
    }
    const dms = sorted.filter((t) => t.k === 'dm');
    const friends = D.friends && onChatPage() ? D.friends : null;
    if (friends) {
      const ids = new Set(friends.map((f) => str(f.id)));
      const list = friends.slice().sort((a, b) => {
        const ua = data({ k: 'dm', id: str(a.id) }).unread, ub = data({ k: 'dm', id: str(b.id) }).unread;
        if (ua !== ub) return ub - ua;
        const sa = STATUS_RANK[statusOf(a.presence)], sb = STATUS_RANK[statusOf(b.presence)];
        if (sa !== sb) return sa - sb;
        return str(a.username).localeCompare(str(b.username));
      });
      const extra = dms.filter((t) => !ids.has(t.id));
      if (list.length || extra.length) {
        h += '<div class="dk-h">Friends</div>' + list.map((f) => {
          const st = statusOf(f.presence);
          const key = 'dm:' + str(f.id);
          const u = data({ k: 'dm', id: str(f.id) }).unread;
          const p = obj(f.presence);
          const playing = st === 'playing' && p.map && p.map.title ? '<small class="dk-ev" data-no-i18n>playing ' + esc(p.map.title) + '</small>' : '';
          return '<div class="dk-tab' + (key === D.active ? ' on' : '') + (st === 'offline' ? ' off' : '') + '" data-dk-friend="' + esc(f.id) + '" data-dk-fname="' + esc(f.username) + '">'
            + '<img class="dk-av" alt="" src="' + esc(avatar(f.id)) + '"><span class="dk-dot ' + st + '"></span><span><b' + tag(f.id) + ' data-no-i18n>' + esc(f.username) + '</b>' + playing + '</span>'
            + (u ? '<b class="dk-n">' + (u > 9 ? '9+' : u) + '</b>' : '') + '</div>';
        }).join('') + extra.map(row).join('');
      }
    } else if (dms.length) {
      h += '<div class="dk-h">Friends</div>' + dms.map(row).join('');
    }
    put('.dk-tabs', h);
    const total = D.tabs.reduce((a, t) => a + data(t).unread, 0);
    const badge = document.getElementById('chat-badge');
    if (badge) {
      const text = total > 99 ? '99+' : String(total);
      if (badge.textContent !== text) badge.textContent = text;
      badge.hidden = total === 0;
    }
  }

  // ---- drawing the log --------------------------------------------------------------------------------------
  const OSU = /^https?:\/\/osu\.ppy\.sh\//i;
  function cardsOf(text) {
    const maps = [], scores = [];
    for (const m of str(text).matchAll(/https?:\/\/osu\.ppy\.sh\/(?:beatmapsets\/\d+#\w+\/(\d+)|b\/(\d+)|beatmaps\/(\d+))/gi)) {
      const id = m[1] || m[2] || m[3];
      if (!maps.includes(id) && maps.length < 3) maps.push(id);
    }
    for (const m of str(text).matchAll(/https?:\/\/osu\.ppy\.sh\/scores\/(?:\w+\/)?(\d+)/gi)) {
      if (!scores.includes(m[1]) && scores.length < 3) scores.push(m[1]);
    }
    return { maps, scores };
  }
  function words(text) {
    const raw = str(text);
    let out = '';
    let at = 0;
    for (const m of raw.matchAll(/https?:\/\/[^\s<>"'`]+/g)) {
      out += esc(raw.slice(at, m.index));
      out += '<a href="#" data-dk-url="' + esc(m[0]) + '">' + esc(m[0]) + '</a>';
      at = m.index + m[0].length;
    }
    out += esc(raw.slice(at));
    const me = D.me.name;
    if (me) {
      const pat = new RegExp('@' + esc(me).replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi');
      out = out.replace(/(<[^>]*>)|([^<]+)/g, (all, tagText, plain) => (tagText ? tagText : plain.replace(pat, (x) => '<mark class="dk-mention">' + x + '</mark>')));
    }
    return out;
  }
  const gradeOf = (g) => { const s = str(g).toUpperCase(); return s === 'X' || s === 'XH' ? 'SS' : s === 'SH' ? 'S' : s; };
  const mapName = (d) => (d.artist ? d.artist + ' - ' : '') + (d.title || 'a map') + ' [' + str(d.version) + ']';
  const mmss = (s) => Math.floor((Number(s) || 0) / 60) + ':' + String(Math.floor((Number(s) || 0) % 60)).padStart(2, '0');
  function scoreBits(d) {
    return '<span>' + esc(gradeOf(d.rank)) + '</span> <span>' + esc(Math.round(Number(d.pp) || 0)) + 'pp</span> <span>' + (Number(d.accuracy) || 0).toFixed(2)
      + '%</span> <span>' + group(d.combo) + 'x</span>' + (d.mods ? ' <span>+' + esc(str(d.mods).replace(/,/g, '')) + '</span>' : '')
      + ' <span>★' + (Number(d.stars) || 0).toFixed(2) + '</span>';
  }
  function osuButtons(d, score) {
    return (d.beatmap_id ? '<button type="button" class="btn sm" data-dk-play="' + esc(d.beatmap_id) + '" data-dk-set="' + esc(d.beatmapset_id) + '">Open in osu!</button>' : '')
      + (score && d.score_id ? ' <button type="button" class="btn ghost sm" data-dk-score="' + esc(d.score_id) + '">Score page</button>' : '');
  }
  function linkCard(kind, id) {
    const c = D.cards.get(kind + ':' + id);
    if (!c) { askCard(kind, id); return '<div class="dk-card">' + (kind === 'b' ? 'Loading map…' : 'Loading score…') + '</div>'; }
    if (c.state === 'loading') return '<div class="dk-card">' + (kind === 'b' ? 'Loading map…' : 'Loading score…') + '</div>';
    if (c.state === 'missing') return '<div class="dk-card">' + (kind === 'b' ? 'Map not found' : 'Score not found') + '</div>';
    if (c.html == null) c.html = cardHtml(kind, c.data);
    return c.html;
  }
  // A filled card's markup, made once per card: many lines link the same map or score.
  function cardHtml(kind, d) {
    const bg = cover(d.beatmapset_id);
    const head = bg ? '<img class="dk-cover" alt="" loading="lazy" decoding="async" src="' + esc(bg) + '">' : '';
    if (kind === 's') {
      return '<div class="dk-card">' + head + '<div><b data-no-i18n>' + esc(str(d.player)) + "</b>'s score</div><div data-no-i18n>" + esc(str(d.artist) + ' - ' + str(d.title) + ' [' + str(d.version) + ']')
        + '</div><div>' + scoreBits(d) + '</div>' + osuButtons(d, true) + '</div>';
    }
    return '<div class="dk-card">' + head + '<div data-no-i18n>' + esc(str(d.artist) + ' - ' + str(d.title) + ' [' + str(d.version) + ']') + '</div><div>★'
      + (Number(d.stars) || 0).toFixed(2) + ' · ' + esc(d.status) + ' · ' + mmss(d.length) + ' · ' + Math.round(Number(d.bpm) || 0) + ' bpm</div>' + osuButtons(d, false) + '</div>';
  }
  function askCard(kind, id) {
    const key = kind + ':' + id;
    D.cards.set(key, { state: 'loading' });
    api(kind === 'b' ? '/api/beatmaps/' + enc(id) + '/card' : '/api/scores/' + enc(id) + '/card')
      .then((d) => { D.cards.set(key, d && typeof d === 'object' ? { state: 'ok', data: d } : { state: 'missing' }); })
      .catch(() => { D.cards.set(key, { state: 'missing' }); })
      .then(() => { changed(); later({ log: true }); });
  }
  function replayCard(l, tab) {
    const d = obj(l.data);
    const ref = obj(d.ref);
    const kind = ref.kind || d.kind || 'file', id = ref.id != null ? ref.id : d.id, key = ref.key != null ? ref.key : d.key;
    const clip = typeof d.clip === 'string' ? d.clip : obj(d.clip).name;
    const map = typeof d.map === 'string' ? d.map : d.map ? mapName(obj(d.map)) : '';
    const bg = cover(d.set);
    const conv = convOf(tab);
    const canTogether = conv && window.Together && typeof Together.start === 'function';
    return '<div class="dk-card">' + (bg ? '<img class="dk-cover" alt="" loading="lazy" decoding="async" src="' + esc(bg) + '">' : '') + '<div>' + (clip ? 'a clip' : 'a replay')
      + (d.player ? ' · <span data-no-i18n>' + esc(d.player) + '</span>' : '') + '</div><div data-no-i18n>' + esc(clip ? clip + ' · ' + map : map) + '</div>'
      + '<button type="button" class="btn sm" data-dk-watch="' + esc(kind) + '" data-dk-id="' + esc(id) + '" data-dk-key="' + esc(key == null ? '' : key) + '">▶ Watch</button>'
      + (canTogether ? ' <button type="button" class="btn ghost sm" data-dk-together="' + esc(l.id) + '">Watch together</button>' : '') + '</div>';
  }
  // Pictures of lines out of sight are fetched when they come into view.
  function lineHtml(l, tab) {
    const time = '<span class="dk-time">' + hm(l.at) + '</span>';
    const who = '<b class="dk-name" data-dk-prof="' + esc(l.uid) + '"' + tag(l.uid) + ' data-no-i18n>' + esc(l.who) + '</b>';
    const ev = (icon, text) => '<div class="dk-line dk-ev" data-dk-line="' + esc(l.id) + '">' + icon + ' ' + text + ' ' + time + '</div>';
    switch (l.kind) {
      case 'sys': return '<div class="dk-line dk-sys">' + l.html + '</div>';
      case 'rank1': return ev('🥇', who + ' took #1 on <span data-no-i18n>' + esc(l.map) + '</span>');
      case 'join': {
        const by = obj(l.data).by;
        return ev('👋', by ? '<b data-no-i18n>' + esc(by) + '</b> added ' + who : who + ' joined');
      }
      case 'rename': return ev('✏️', who + ' named the group <span data-no-i18n>' + esc(obj(l.data).title) + '</span>');
      case 'leave': return ev('🚪', who + ' left');
      case 'score': {
        const d = obj(l.data);
        return '<div class="dk-line" data-dk-line="' + esc(l.id) + '"><div class="dk-body"><div class="dk-card">' + who + ' ' + time + ' shared a score<div data-no-i18n>' + esc(mapName(d))
          + '</div><div>' + scoreBits(d) + '</div>' + osuButtons(d, true) + '</div>' + reactions(l, tab) + '</div>' + actions(l, tab) + '</div>';
      }
      case 'map': {
        const d = obj(l.data);
        return '<div class="dk-line" data-dk-line="' + esc(l.id) + '"><div class="dk-body"><div class="dk-card">' + who + ' ' + time + ' shared a map<div data-no-i18n>' + esc(mapName(d))
          + '</div><div>★' + (Number(d.stars) || 0).toFixed(2) + ' ' + esc(d.status) + ' · ' + mmss(d.length) + '</div>' + osuButtons(d, false) + '</div>' + reactions(l, tab) + '</div>' + actions(l, tab) + '</div>';
      }
      default: {
        const r = l.reply ? obj(l.reply) : null;
        const quote = r ? '<div class="dk-quote" data-dk-jump="' + esc(r.id) + '"><b data-no-i18n>' + esc(r.who) + '</b> '
          + (r.deleted ? '<i>taken back</i>' : '<span data-no-i18n>' + esc(r.text) + '</span>') + '</div>' : '';
        let body;
        if (l.deleted) body = '<div class="dk-words dk-gone">This message was taken back</div>';
        else if (D.edit && D.edit.key === keyOf(tab) && D.edit.id === l.id) {
          body = '<div class="dk-editing"><input type="text" maxlength="300" class="dk-edit" value="' + esc(l.text) + '"> <button type="button" class="btn sm" data-dk-save>Save</button>'
            + ' <button type="button" class="btn ghost sm" data-dk-cancel>Cancel</button></div>';
        } else {
          const c = cardsOf(l.text);
          body = (l.text ? '<div class="dk-words" data-no-i18n>' + words(l.text) + (l.edited ? ' <small class="dk-time">(edited)</small>' : '') + '</div>' : '')
            + c.maps.map((id) => linkCard('b', id)).join('') + c.scores.map((id) => linkCard('s', id)).join('');
        }
        if (l.kind === 'replay' && !l.deleted) body += replayCard(l, tab);
        return '<div class="dk-line" data-dk-line="' + esc(l.id) + '"><img class="dk-av" alt="" loading="lazy" decoding="async" data-dk-prof="' + esc(l.uid) + '" src="' + esc(avatar(l.uid)) + '">'
          + '<div class="dk-body">' + quote + who + time + body + reactions(l, tab) + '</div>' + actions(l, tab) + '</div>';
      }
    }
  }
  function actions(l, tab) {
    if (tab.k === 'room' || l.id == null || l.deleted || ['join', 'leave', 'rename', 'sys'].includes(l.kind)) return '';
    let h = '<div class="dk-acts"><button type="button" class="btn ghost sm" data-dk-react="' + esc(l.id) + '">React</button>'
      + '<button type="button" class="btn ghost sm" data-dk-reply="' + esc(l.id) + '">Reply</button>';
    if (l.mine && (l.kind === 'chat' || l.kind === 'dm')) {
      h += '<button type="button" class="btn ghost sm" data-dk-edit="' + esc(l.id) + '">Edit</button>'
        + '<button type="button" class="btn ghost sm" data-dk-del="' + esc(l.id) + '">Take it back</button>';
    }
    h += '</div>';
    if (D.react && D.react.key === keyOf(tab) && D.react.id === l.id) {
      h += '<div class="dk-pick">' + REACTIONS.map((e) => '<button type="button" class="btn ghost sm" data-dk-emoji="' + e + '" data-dk-for="' + esc(l.id) + '">' + e + '</button>').join('') + '</div>';
    }
    return h;
  }
  function reactions(l, tab) {
    const r = obj(l.reactions);
    const list = Object.keys(r).filter((e) => Array.isArray(r[e]) && r[e].length);
    if (!list.length || tab.k === 'room') return '';
    return '<div class="dk-reacts">' + list.map((e) => '<button type="button" class="btn ghost sm' + (r[e].map(Number).includes(D.me.id) ? ' on' : '')
      + '" data-dk-emoji="' + esc(e) + '" data-dk-for="' + esc(l.id) + '">' + esc(e) + ' ' + r[e].length + '</button>').join('') + '</div>';
  }

  // A line's markup is kept until something it shows may have changed (D.ver: reactions, edits,
  // cards, the player's name, the clock of the 20 s redraw); then it is made again, and only the
  // lines whose markup differs are written. Lines come and go at the ends, so the log takes new
  // lines and loses old ones without being written again whole.
  function cached(l, tab) {
    if (l._v !== D.ver || l._k !== keyOf(tab)) { l._h = lineHtml(l, tab); l._v = D.ver; l._k = keyOf(tab); }
    return l._h;
  }
  // The same line, or the same line fetched again (a changed line comes as a new object).
  const same = (a, b) => a === b || (!!a && !!b && a.id != null && a.kind !== 'sys' && b.kind !== 'sys' && String(a.id) === String(b.id));
  const scratch = document.createElement('template');
  function nodeOf(html) {
    scratch.innerHTML = html;
    const c = scratch.content;
    return c.childNodes.length === 1 && c.firstChild.nodeType === 1 ? c.firstChild : null;
  }
  // The line at the top of the view and how far below the log's top it stands, so that the view
  // can be kept on it while older lines leave above it.
  function topLine(log, from) {
    const kids = log.children;
    const top = log.getBoundingClientRect().top;
    let lo = from, hi = kids.length - 1;
    if (lo > hi) return null;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (kids[mid].getBoundingClientRect().bottom <= top) lo = mid + 1; else hi = mid;
    }
    return { el: kids[lo], at: kids[lo].getBoundingClientRect().top - top };
  }
  function patchLog(log, tab, msgs) {
    const sh = D.shown;
    if (!sh || sh.key !== keyOf(tab) || log.children.length !== sh.lines.length) return false;
    let cut = 0;
    while (cut < sh.lines.length && !same(sh.lines[cut], msgs[0])) cut++;
    const keep = sh.lines.length - cut;
    if (keep > msgs.length) return false;
    for (let i = 0; i < keep; i++) if (!same(msgs[i], sh.lines[cut + i])) return false;
    const fresh = [];
    if (sh.ver !== D.ver) {
      for (let i = 0; i < keep; i++) {
        const l = msgs[i];
        const before = sh.lines[cut + i] === l ? l._h : undefined;
        const h = cached(l, tab);
        if (h === before) continue;
        const node = nodeOf(h);
        if (!node) return false;
        fresh.push([log.children[cut + i], node]);
      }
    }
    // Older lines leave above the view while the player reads further up: the view stays on the
    // line it shows (not every engine anchors the scroll by itself).
    const anchor = cut && !D.follow ? topLine(log, cut) : null;
    for (const [old, node] of fresh) old.replaceWith(node);
    if (cut) {
      const r = document.createRange();
      r.setStartBefore(log.firstElementChild);
      r.setEndAfter(log.children[cut - 1]);
      r.deleteContents();
    }
    const add = msgs.slice(keep);
    if (add.length) log.insertAdjacentHTML('beforeend', add.map((l) => cached(l, tab)).join(''));
    if (anchor && anchor.el.isConnected) {
      const moved = anchor.el.getBoundingClientRect().top - log.getBoundingClientRect().top - anchor.at;
      if (moved) log.scrollTop += moved;
    }
    sh.lines = msgs.slice();
    sh.ver = D.ver;
    D.lastHtml['.dk-log'] = null;
    return true;
  }
  const changed = () => { D.ver += 1; };
  // What the live link brings, cards filled and pictures loaded are drawn at the next frame, once
  // for all that came since the last one: the log is written, read and scrolled there only. A
  // hidden window may get no frames, so a timer draws too.
  const due = { tabs: false, log: false, panel: false, end: false, frame: 0, timer: 0 };
  function flush() {
    if (due.frame && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(due.frame);
    clearTimeout(due.timer);
    due.frame = 0;
    due.timer = 0;
    const { tabs, log, panel, end } = due;
    due.tabs = due.log = due.panel = due.end = false;
    if (tabs) drawTabs();
    if (log) drawLog(); else if (end && D.follow) toEnd();
    if (panel) drawPanel();
  }
  function later(what) {
    for (const k of ['tabs', 'log', 'panel', 'end']) if (what[k]) due[k] = true;
    if (due.timer) return;
    if (typeof requestAnimationFrame === 'function') due.frame = requestAnimationFrame(flush);
    due.timer = setTimeout(flush, 250);
  }

  function drawLog() {
    if (!root || !root.querySelector('.dk')) return;
    const log = $('.dk-log');
    const input = $('.dk-input');
    const form = $('.dk-form');
    const signed = !!Auth.token;
    const tab = activeTab();
    let h;
    if (!signed) h = '<p class="hint">Sign in (Account tab) to chat.</p>';
    else if (D.active === 'act:') {
      const fn = window.ActivityFeed && typeof ActivityFeed.html === 'function' ? ActivityFeed.html : null;
      h = fn ? fn(D.act.items || [], { following: D.act.following, runAttr: 'data-run', runLabel: typeof runKeyLabel === 'function' ? runKeyLabel : String, runTime: U.time }) : '';
    } else if (!tab) h = '<p class="hint">Press ＋ to open a room chat or talk to a friend.</p>';
    else {
      const d = data(tab);
      if (d.msgs.length && log && patchLog(log, tab, d.msgs)) h = null;
      else h = d.msgs.length ? d.msgs.map((l) => cached(l, tab)).join('') : '<p class="hint">' + (d.ready ? 'No messages yet. Say hi!' : 'Loading…') + '</p>';
      if (h != null) D.shown = d.msgs.length ? { key: keyOf(tab), ver: D.ver, lines: d.msgs.slice() } : null;
    }
    if (h != null) {
      if (D.active === 'act:' || !tab || !signed) D.shown = null;
      put('.dk-log', h);
    }
    const showInput = signed && !!tab && D.active !== 'act:';
    if (form) form.hidden = !showInput;
    if (input && tab) input.placeholder = input.dataset.failed ? input.placeholder : 'Message ' + tab.name + '…';
    const film = $('[data-dk-film]');
    if (film) film.hidden = !tab || !convOf(tab);
    put('.dk-share', showInput ? '<button type="button" class="btn ghost sm" data-dk-cmd="/np">🎵 Share the map I\'m on</button> '
      + '<button type="button" class="btn ghost sm" data-dk-cmd="/last">🏆 Share my last score</button>' : '');
    put('.dk-replybar', D.reply && tab && D.reply.key === keyOf(tab) ? 'Replying to <b data-no-i18n>' + esc(D.reply.who) + '</b> <span data-no-i18n>'
      + esc(str(D.reply.text).slice(0, 80)) + '</span> <button type="button" class="btn ghost sm" data-dk-unreply>×</button>' : '');
    drawFoot();
    drawTogether();
    if (D.active === 'act:') { if (log) log.scrollTop = 0; } else if (D.follow) toEnd();
  }
  function drawFoot() {
    const tab = activeTab();
    const t = tab ? D.typing.get(convOf(tab)) : null;
    put('.dk-foot', t && t.until > Date.now() ? '<span data-no-i18n>' + esc(t.name) + '</span> is typing…' : '');
  }
  function drawTogether() {
    const tab = activeTab();
    const conv = tab ? convOf(tab) : '';
    const T = window.Together;
    const s = conv && T && typeof T.in === 'function' ? T.in(conv) : null;
    let h = '';
    if (s) {
      const ref = obj(s.ref);
      const what = '<span data-no-i18n>' + esc(ref.clip ? ref.clip + ' · ' + str(ref.map) : str(ref.map)) + '</span>';
      if (s.lead) h = 'You lead, watching together ' + what + ' <button type="button" class="btn ghost sm" data-dk-tstop>Stop</button>';
      else if (s.follow) h = 'Watching together with <b data-no-i18n>' + esc(s.name) + '</b> ' + what + ' <button type="button" class="btn ghost sm" data-dk-tstop>Leave</button>';
      else h = '<b data-no-i18n>' + esc(s.name) + '</b> is watching ' + what + ' <button type="button" class="btn sm" data-dk-tjoin>Join</button>';
    }
    put('.dk-together', h);
  }
  // The Chat pane is hidden at load: its markup and styles are made when it first shows (its tab's
  // click draws it, and so does opening a conversation); until then only the unread badge is kept.
  const unseen = () => { const pane = root && root.closest('section.pane'); return !!pane && pane.hidden && !root.querySelector('.dk'); };
  function draw() {
    if (unseen()) { drawTabs(); return; }
    skeleton(); drawTabs(); drawLog(); drawPanel();
  }

  // ---- fetching ---------------------------------------------------------------------------------------------------
  function lineOf(tab, x) {
    const u = obj(x.user);
    const base = { id: x.id, text: str(x.text), at: x.at, data: x.data == null ? null : x.data, reply: x.reply || null, edited: !!x.edited,
      deleted: !!x.deleted, reactions: obj(x.reactions) };
    if (tab.k === 'dm') {
      const mine = x.mine === true;
      return Object.assign(base, { kind: x.kind === 'replay' ? 'replay' : 'dm', who: mine ? 'You' : tab.name, uid: mine ? D.me.id : Number(tab.id), mine });
    }
    return Object.assign(base, { kind: str(x.kind), who: u.username != null && u.username !== '' ? str(u.username) : 'Someone', uid: Number(u.id) || 0,
      mine: D.me.id > 0 && Number(u.id) === D.me.id });
  }
  async function fetchOnce(tab, d) {
    const wasReady = d.ready;
    if (tab.k === 'room') {
      const r = obj(await api('/api/rooms/' + enc(tab.id) + '/feed?after=' + d.after));
      const events = Array.isArray(r.events) ? r.events : [];
      if (!events.length) { d.ready = true; return false; }
      const lines = events.map((e) => {
        const u = obj(e.user), b = obj(e.beatmap);
        return { id: e.id, kind: str(e.kind), who: u.username ? str(u.username) : 'Someone', uid: Number(u.id) || 0, text: str(e.text), at: e.at,
          map: b.title ? b.title + (b.version ? ' [' + b.version + ']' : '') : 'a map', mine: Number(u.id) === D.me.id, reactions: {} };
      }).filter((l) => ['chat', 'rank1', 'join'].includes(l.kind));
      if (r.last_id != null) d.after = r.last_id;
      d.msgs = d.msgs.concat(lines).slice(-MAX_LINES);
      if (wasReady) d.unread += lines.filter((l) => l.kind === 'chat').length;
      d.ready = true;
      return true;
    }
    const path = tab.k === 'party' ? '/api/parties/' + enc(tab.id) + '/items?after=' + d.after : '/api/friends/' + enc(tab.id) + '/messages?after=' + d.after;
    const r = obj(await api(path));
    const items = Array.isArray(tab.k === 'party' ? r.items : r.messages) ? (tab.k === 'party' ? r.items : r.messages) : [];
    if (r.last_id != null) d.after = r.last_id;
    if (!items.length) { d.ready = true; return false; }
    const lines = items.map((x) => lineOf(tab, x));
    d.msgs = d.msgs.concat(lines).slice(-MAX_LINES);
    const conv = convOf(tab);
    const typist = D.typing.get(conv);
    if (typist && lines.some((l) => l.who === typist.name)) D.typing.delete(conv);
    if (wasReady) {
      for (const l of lines) {
        if (l.mine) continue;
        if (tab.k === 'party') {
          if (!['chat', 'score', 'map', 'replay'].includes(l.kind)) continue;
          d.unread += 1;
          ping(tab.name + ' · ' + l.who, l.text || 'shared a ' + l.kind);
        } else {
          d.unread += 1;
          ping(tab.name, l.text || 'sent a replay');
        }
      }
    }
    d.ready = true;
    return true;
  }
  function fetchTab(tab) {
    const d = data(tab);
    if (d.fetching) { d.again = true; return d.fetching; }
    d.fetching = (async () => {
      let changed = false;
      do {
        d.again = false;
        try { changed = (await fetchOnce(tab, d)) || changed; } catch (e) { /* no change; the next poll tries again */ }
      } while (d.again);
      d.fetching = null;
      return changed;
    })();
    return d.fetching;
  }
  async function fetchAll() {
    if (D.allBusy || !Auth.token || !D.tabs.length) return;
    D.allBusy = true;
    D.lastAll = Date.now();
    let any = false;
    try {
      for (const tab of D.tabs.slice()) {
        const changed = await fetchTab(tab);
        if (changed && keyOf(tab) === D.active) data(tab).unread = 0;
        any = any || changed;
      }
    } finally { D.allBusy = false; }
    if (any) later({ tabs: true, log: true });
  }
  async function refetchLines(tab, ids) {
    if (tab.k === 'room') return;
    const path = tab.k === 'party' ? '/api/parties/' + enc(tab.id) + '/items?ids=' : '/api/friends/' + enc(tab.id) + '/messages?ids=';
    let r;
    try { r = obj(await api(path + ids.map(enc).join(','))); } catch (e) { return; }
    const list = Array.isArray(tab.k === 'party' ? r.items : r.messages) ? (tab.k === 'party' ? r.items : r.messages) : [];
    const d = data(tab);
    for (const x of list) {
      const line = lineOf(tab, x);
      const at = d.msgs.findIndex((l) => String(l.id) === String(line.id));
      if (at >= 0) d.msgs[at] = line;
      for (const l of d.msgs) {
        if (l.reply && String(l.reply.id) === String(line.id)) l.reply = Object.assign({}, l.reply, { text: line.deleted ? '' : line.text.slice(0, 90), deleted: line.deleted });
      }
    }
    changed();
    if (keyOf(tab) === D.active) later({ log: true });
  }

  // ---- tabs -------------------------------------------------------------------------------------------------------
  function select(key) {
    D.active = key;
    storeSet('dock_active', key);
    const t = find(key);
    if (t) data(t).unread = 0;
    D.follow = true;
    D.react = null;
    drawTabs();
    drawLog();
    toEnd();
    drawPanel();
    if (key === 'act:') loadActivity(true);
  }
  function add(k, id, name, { selectIt = true } = {}) {
    const tab = { k, id: str(id), name: str(name) };
    if (!find(keyOf(tab))) { D.tabs.push(tab); store(); }
    if (selectIt) select(keyOf(tab));
    fetchAll();
    return find(keyOf(tab));
  }
  function closeTab(key) {
    D.tabs = D.tabs.filter((t) => keyOf(t) !== key);
    D.per.delete(key);
    store();
    if (D.active === key) {
      const last = D.tabs[D.tabs.length - 1];
      D.active = last ? keyOf(last) : '';
      storeSet('dock_active', D.active);
    }
    draw();
  }
  function showChatPage() {
    const b = document.querySelector('.tab[data-tab="chat"]');
    if (b && typeof b.click === 'function') b.click();
  }
  function open(k, id, name) {
    skeleton();
    add(k, id, name);
    showChatPage();
    D.follow = true;
    toEnd();
  }

  async function friendName(id) {
    try {
      const r = obj(await api('/api/friends'));
      const f = (Array.isArray(r.friends) ? r.friends : []).find((x) => str(x.id) === str(id));
      return f && f.username ? str(f.username) : 'Friend';
    } catch (e) { return 'Friend'; }
  }
  window.addEventListener('live:msg', async (e) => {
    const d = obj(e && e.detail);
    const conv = str(d.conv);
    const at = conv.indexOf(':');
    if (at < 0) return;
    const k = conv.slice(0, at), id = conv.slice(at + 1);
    let tab = find(k + ':' + id);
    if (!tab) {
      if (k !== 'dm' && k !== 'party') return;
      let name;
      if (k === 'dm') name = await friendName(id);
      else { try { name = str(obj(await api('/api/parties/' + enc(id))).title) || id; } catch (err) { name = id; } }
      if (find(k + ':' + id)) return;
      tab = { k, id, name };
      D.tabs.push(tab);
      store();
      await fetchTab(tab);
      data(tab).ready = true;
      later({ tabs: true });
      return;
    }
    if (d.upd != null && d.upd !== '') { refetchLines(tab, [d.upd]); return; }
    const changed = await fetchTab(tab);
    if (changed && keyOf(tab) === D.active) data(tab).unread = 0;
    later({ tabs: changed, log: changed, panel: tab.k === 'party' && keyOf(tab) === D.active });
  });

  // ---- typing, pings -------------------------------------------------------------------------------------------------
  window.addEventListener('live:typing', (e) => {
    const d = obj(e && e.detail);
    if (!d.conv || Number(d.id) === D.me.id) return;
    D.typing.set(str(d.conv), { name: str(d.name), until: Date.now() + 5000 });
    drawFoot();
    setTimeout(drawFoot, 5100);
  });
  function typed() {
    const tab = activeTab();
    const input = $('.dk-input');
    if (!tab || !convOf(tab) || !input || !input.value) return;
    const now = Date.now();
    if (now - D.typedAt < 2500) return;
    D.typedAt = now;
    send('/api/chat/typing', 'POST', { conv: convOf(tab) }).catch(() => {});
  }
  function ping(name, text) {
    let prefs = { friends: true };
    if (typeof window.__notifyPrefs === 'function') { try { prefs = obj(window.__notifyPrefs()); } catch (e) { /* defaults */ } }
    if (window.__dnd === true || prefs.friends === false) return;
    D.pings.push('💬 ' + name + ': ' + str(text).slice(0, 80));
  }
  setInterval(() => {
    if (!D.pings.length || window.__osuState === 2 || !document.getElementById('toast')) return;
    const last = D.pings[D.pings.length - 1];
    const more = D.pings.length - 1;
    D.pings = [];
    say(last + (more ? '  (+' + more + ' more)' : ''));
  }, 1500);

  // ---- sending and commands --------------------------------------------------------------------------------------------
  const HELP = [['/np', 'share the map you have open in osu!'], ['/last', 'share your newest passed score (as a score card)'],
    ['/roll [max]', 'roll a number from 1 to max (100 if you leave it out); the server rolls'], ['/flip', 'flip a coin'],
    ['/me <action>', 'say what you do, e.g. "/me is warming up"'], ['/clear', 'clear this chat on your screen (nothing is deleted)'], ['/help', 'show this list']];
  function local(tab, html) {
    const d = data(tab);
    d.msgs = d.msgs.concat([{ kind: 'sys', html, at: Date.now() }]).slice(-MAX_LINES);
    drawLog();
  }
  async function post(tab, text) {
    const reply = D.reply && D.reply.key === keyOf(tab) ? D.reply.id : undefined;
    const body = { text };
    if (reply !== undefined) body.reply_to = reply;
    if (tab.k === 'party') await send('/api/parties/' + enc(tab.id) + '/items', 'POST', Object.assign({ kind: 'chat' }, body));
    else if (tab.k === 'room') await send('/api/rooms/' + enc(tab.id) + '/chat', 'POST', body);
    else await send('/api/friends/' + enc(tab.id) + '/messages', 'POST', body);
    if (reply !== undefined) D.reply = null;
    await fetchTab(tab);
    data(tab).unread = 0;
    drawLog();
    fetchAll();
  }
  // Runs a text: a command or a line. Throws the failure's text.
  async function run(tab, text) {
    if (text[0] !== '/') return post(tab, text);
    const word = text.split(/\s+/)[0].toLowerCase();
    switch (word) {
      case '/np': {
        const m = window.__curMap;
        if (!m || !m.id) { local(tab, esc('Nothing to share: select a map in osu! first (tosu has to be running).')); return undefined; }
        const md = obj(m.metadata);
        return post(tab, '🎵 Now playing: ' + str(md.artist) + ' - ' + str(md.title) + ' [' + str(md.difficulty) + '] https://osu.ppy.sh/b/' + m.id);
      }
      case '/last': {
        const s = obj(await api('/api/me/last-score'));
        return post(tab, '🏆 ' + str(s.artist) + ' - ' + str(s.title) + ' [' + str(s.version) + '] https://osu.ppy.sh/scores/' + str(s.score_id));
      }
      case '/roll': case '/flip': case '/me': return post(tab, text);
      case '/clear': data(tab).msgs = []; drawLog(); return undefined;
      case '/help':
        local(tab, '<b>Chat commands</b>' + HELP.map(([c, h]) => '<div><code>' + esc(c) + '</code> ' + esc(h) + '</div>').join(''));
        return undefined;
      default:
        local(tab, 'Unknown command <code>' + esc(word) + '</code>. Type <code>/help</code> for the list.');
        return undefined;
    }
  }
  async function submit() {
    const tab = activeTab();
    const input = $('.dk-input');
    if (!tab || !input) return;
    const text = input.value.trim();
    if (!text) return;
    input.value = '';
    D.follow = true;
    const fail = $('.dk-fail');
    try {
      await run(tab, text);
      delete input.dataset.failed;
      input.placeholder = 'Message ' + tab.name + '…';
      if (fail) fail.hidden = true;
    } catch (e) {
      // The text comes back unless something new was typed meanwhile, and the failure shows
      // where it is seen (the placeholder is hidden behind the kept text).
      if (!input.value) input.value = text;
      input.dataset.failed = '1';
      input.placeholder = errText(e);
      if (fail) {
        fail.textContent = 'Not sent: ' + errText(e) + ' Your text is kept: press Enter to try again.';
        fail.hidden = false;
      }
    }
  }

  // ---- clicks ------------------------------------------------------------------------------------------------------------
  function lineById(tab, id) { return data(tab).msgs.find((l) => String(l.id) === String(id)) || null; }
  async function onClick(e) {
    const t = e.target;
    if (!t || !t.closest) return;
    const at = (sel) => t.closest(sel);
    const tab = activeTab();
    let el;
    if (D.react && !at('[data-dk-emoji]') && !at('[data-dk-react]') && at('.dk-log')) { D.react = null; changed(); drawLog(); }
    if ((el = at('[data-dk-close]'))) { e.stopPropagation(); closeTab(el.getAttribute('data-dk-close')); return; }
    if ((el = at('[data-dk-tab]'))) { select(el.getAttribute('data-dk-tab')); return; }
    if ((el = at('[data-dk-friend]'))) {
      const id = el.getAttribute('data-dk-friend');
      if (find('dm:' + id)) select('dm:' + id); else add('dm', id, el.getAttribute('data-dk-fname'));
      return;
    }
    if ((el = at('[data-dk-url]'))) { e.preventDefault(); appInvoke('open_url', { url: el.getAttribute('data-dk-url') }).catch((err) => say(errText(err), true)); return; }
    if ((el = at('[data-dk-play]'))) { U.playMap(Number(el.getAttribute('data-dk-play')), Number(el.getAttribute('data-dk-set')) || 0).catch(() => {}); return; }
    if ((el = at('[data-dk-score]'))) { appInvoke('open_url', { url: 'https://osu.ppy.sh/scores/' + enc(el.getAttribute('data-dk-score')) }).catch(() => {}); return; }
    if ((el = at('[data-dk-cmd]')) && tab) { try { await run(tab, el.getAttribute('data-dk-cmd')); } catch (err) { say(errText(err), true); } return; }
    if (at('[data-dk-unreply]')) { D.reply = null; drawLog(); return; }
    if (at('[data-dk-new]')) { toggleMenu(); return; }
    if (at('[data-dk-film]')) { togglePicker(); return; }
    if (at('[data-dk-tstop]')) { if (window.Together) Together.stop(); return; }
    if (at('[data-dk-tjoin]') && tab) { if (window.Together) Together.join(convOf(tab)); return; }
    if ((el = at('[data-dk-watch]'))) {
      const kind = el.getAttribute('data-dk-watch'), id = el.getAttribute('data-dk-id'), key = el.getAttribute('data-dk-key');
      if (kind === 'rec') { const sr = window.__spectateReplay; if (sr && typeof sr.openRec === 'function') sr.openRec({ id: Number(id) || id }); }
      else { const dl = window.__deepLink; if (dl && typeof dl.open === 'function') dl.open('mireloquin://replay/' + enc(id) + (key ? '?k=' + enc(key) : '')); }
      return;
    }
    if ((el = at('[data-dk-together]')) && tab) {
      const l = lineById(tab, el.getAttribute('data-dk-together'));
      const d = obj(l && l.data), ref = obj(d.ref);
      if (window.Together) Together.start(convOf(tab), { kind: ref.kind || d.kind || 'file', id: ref.id != null ? ref.id : d.id, key: ref.key != null ? ref.key : d.key,
        map: typeof d.map === 'string' ? d.map : d.map ? mapName(obj(d.map)) : '', clip: typeof d.clip === 'string' ? d.clip : obj(d.clip).name || '' });
      return;
    }
    if ((el = at('[data-player]')) && at('.dk-log')) { const s = window.__spectate; if (s && typeof s.player === 'function') s.player(Number(el.getAttribute('data-player'))); return; }
    if ((el = at('[data-dk-react]')) && tab) {
      const id = el.getAttribute('data-dk-react');
      D.react = D.react && D.react.id === id ? null : { key: keyOf(tab), id: lineById(tab, id) ? lineById(tab, id).id : id };
      changed();
      drawLog();
      return;
    }
    if ((el = at('[data-dk-emoji]')) && tab) {
      const l = lineById(tab, el.getAttribute('data-dk-for'));
      if (!l) return;
      const emoji = el.getAttribute('data-dk-emoji');
      const had = Array.isArray(obj(l.reactions)[emoji]) && l.reactions[emoji].map(Number).includes(D.me.id);
      D.react = null;
      try {
        const r = obj(await send('/api/chat/react', 'POST', { conv: convOf(tab), id: l.id, emoji, on: !had }));
        if (r.reactions) l.reactions = obj(r.reactions);
      } catch (err) { say(errText(err), true); }
      changed();
      drawLog();
      return;
    }
    if ((el = at('[data-dk-reply]')) && tab) {
      const l = lineById(tab, el.getAttribute('data-dk-reply'));
      if (!l) return;
      D.reply = { key: keyOf(tab), id: l.id, who: l.who, text: l.text };
      drawLog();
      const input = $('.dk-input');
      if (input) input.focus();
      return;
    }
    if ((el = at('[data-dk-edit]')) && tab) { const l = lineById(tab, el.getAttribute('data-dk-edit')); if (l) { D.edit = { key: keyOf(tab), id: l.id }; changed(); drawLog(); } return; }
    if (at('[data-dk-cancel]')) { D.edit = null; changed(); drawLog(); return; }
    if (at('[data-dk-save]') && tab && D.edit) {
      const id = D.edit.id;
      const input = $('.dk-edit');
      D.edit = null;
      changed();
      try { await send('/api/chat/msg', 'PATCH', { conv: convOf(tab), id, text: input ? input.value : '' }); } catch (err) { say(errText(err), true); }
      drawLog();
      refetchLines(tab, [id]);
      return;
    }
    if ((el = at('[data-dk-del]')) && tab) {
      const id = lineById(tab, el.getAttribute('data-dk-del')).id;
      if (typeof window.confirm === 'function' && !window.confirm('Take this message back? It says so in its place.')) return;
      try { await send('/api/chat/msg?conv=' + enc(convOf(tab)) + '&id=' + enc(id), 'DELETE'); } catch (err) { say(errText(err), true); }
      refetchLines(tab, [id]);
      return;
    }
    if ((el = at('[data-dk-jump]')) && tab) {
      const target = Array.from(root.querySelectorAll('[data-dk-line]')).find((x) => x.getAttribute('data-dk-line') === el.getAttribute('data-dk-jump'));
      if (target) {
        if (typeof target.scrollIntoView === 'function') target.scrollIntoView({ block: 'center' });
        target.classList.add('hl');
        setTimeout(() => target.classList.remove('hl'), 1600);
      }
      return;
    }
    if (at('[data-dk-noprof]')) return;
    if ((el = at('[data-dk-prof]'))) {
      const id = Number(el.getAttribute('data-dk-prof'));
      if (id > 0 && typeof showPlayerProfile === 'function') showPlayerProfile(id);
    }
  }

  // ---- the side panel (groups, friends, rooms) ---------------------------------------------------------------------------
  async function friendsList(force) {
    if (!Auth.token) return D.friends || [];
    if (!force && D.friends && Date.now() - D.friendsAt < 20000) return D.friends;
    try {
      const r = obj(await api('/api/friends'));
      if (Array.isArray(r.friends)) { D.friends = r.friends; D.friendsAt = Date.now(); }
    } catch (e) { /* the old list stays */ }
    return D.friends || [];
  }
  function words2(p) {
    const pr = p && typeof p === 'object' ? p : null;
    if (!pr || !pr.status || pr.status === 'offline') return 'offline';
    if (pr.state === 2 && pr.map) return 'playing ' + str(pr.map.title) + ' [' + str(pr.map.version) + ']';
    if (pr.status === 'brb') return pr.away ? 'away · ' + pr.away : 'be right back';
    if (pr.status === 'dnd') return 'do not disturb';
    return 'online';
  }
  const person = (id, name, extra = '') => '<img class="dk-av" alt="" src="' + esc(avatar(id)) + '" data-dk-prof="' + esc(id) + '"> <b data-dk-prof="' + esc(id) + '"' + tag(id) + ' data-no-i18n>'
    + esc(name) + '</b>' + extra;
  function hidePanel() { const side = $('.dk-side'); if (side) { side.hidden = true; side.innerHTML = ''; D.lastHtml['.dk-side'] = ''; } }
  async function drawPanel() {
    const side = $('.dk-side');
    const tab = activeTab();
    const mine = ++D.panelSeq;
    if (!side || !tab || !Auth.token || !onChatPage() || D.active === 'act:') { hidePanel(); return; }
    try {
      let h;
      if (tab.k === 'party') {
        const g = obj(await api('/api/parties/' + enc(tab.id)));
        let friends = [];
        try { const r = obj(await api('/api/friends')); friends = Array.isArray(r.friends) ? r.friends : []; } catch (e) { friends = []; }
        if (mine !== D.panelSeq) return;
        const members = Array.isArray(g.members) ? g.members : [];
        const ids = new Set(members.map((m) => str(m.id)));
        const owner = Number(g.owner_id) === D.me.id;
        h = '<form class="dk-rename"><input type="text" maxlength="40" class="dk-title" value="' + esc(g.title) + '"> <button type="submit" class="btn sm">Rename</button></form>'
          + '<div class="dk-h">Members · ' + members.length + '</div>' + members.map((m) => '<div class="dk-mem">' + person(m.id, m.username, (m.owner ? ' <small>owner</small>' : '')
            + ' <small class="dk-ev">' + esc(words2(m.presence)) + '</small>' + (owner && Number(m.id) !== D.me.id ? ' <button type="button" class="btn ghost sm" data-dk-noprof data-dk-kick="'
            + esc(m.id) + '" data-dk-kname="' + esc(m.username) + '">×</button>' : '')) + '</div>').join('')
          + '<div class="dk-h">Add friends</div>' + friends.filter((f) => !ids.has(str(f.id))).map((f) => '<button type="button" class="btn ghost sm" data-dk-noprof data-dk-addm="' + esc(f.id) + '">'
            + '<img class="dk-av" alt="" src="' + esc(avatar(f.id)) + '"> <span data-no-i18n>' + esc(f.username) + '</span> ＋</button>').join('')
          + '<div class="dk-sfoot"><button type="button" class="btn ghost sm" data-dk-code="' + esc(tab.id) + '">Code ' + esc(tab.id) + '</button> <button type="button" class="btn ghost sm" data-dk-leave>Leave</button></div>';
      } else if (tab.k === 'dm') {
        const list = await friendsList(true);
        if (mine !== D.panelSeq) return;
        const f = list.find((x) => str(x.id) === tab.id);
        h = f ? '<div class="dk-friend" data-dk-prof="' + esc(f.id) + '">' + person(f.id, f.username) + '<div class="dk-ev">' + esc(words2(f.presence)) + '</div><div>'
          + (Number(f.room_count) || 0) + (Number(f.room_count) === 1 ? ' room' : ' rooms') + '</div><button type="button" class="btn sm">View profile</button></div>'
          : '<p class="hint">Not on your friends list anymore.</p>';
      } else {
        const room = obj(await api('/api/rooms/' + enc(tab.id)));
        const friends = await friendsList(false);
        if (mine !== D.panelSeq) return;
        const lb = Array.isArray(room.leaderboard) ? room.leaderboard : [];
        const maps = Array.isArray(room.beatmaps) ? room.beatmaps.length : 0;
        const fids = new Set(friends.map((f) => str(f.id)));
        const on = new Set(lb.map((p) => str(p.user_id)));
        const medal = ['🥇', '🥈', '🥉'];
        h = '<div class="dk-h" data-no-i18n>' + esc(room.title || tab.name) + '</div><button type="button" class="btn sm" data-dk-roompage>Open room page</button>'
          + '<div class="dk-h">Leaderboard · ' + lb.length + ' players · ' + maps + ' maps</div>'
          + lb.map((p, i) => '<div class="dk-lb" data-dk-prof="' + esc(p.user_id) + '"><span>' + (medal[i] || '#' + (i + 1)) + '</span> ' + person(p.user_id, p.username)
            + ' <span>' + group(p.total_score) + '</span>' + (fids.has(str(p.user_id)) ? ' <button type="button" class="btn ghost sm" data-dk-noprof data-dk-msg="' + esc(p.user_id) + '" data-dk-mname="'
            + esc(p.username) + '">💬</button>' : '') + '<div class="dk-ev">' + esc(p.maps_played) + '/' + maps + ' maps · ' + esc(p.tries) + ' tries · '
            + (p.avg_accuracy == null ? '—' : (Number(p.avg_accuracy) || 0).toFixed(2)) + '% · ' + Math.round(Number(p.total_pp) || 0) + 'pp</div></div>').join('');
        const invite = friends.filter((f) => !on.has(str(f.id)));
        if (!room.closed && invite.length) {
          h += '<div class="dk-h">Invite friends</div>' + invite.map((f) => '<button type="button" class="btn ghost sm" data-dk-noprof data-dk-invite="' + esc(f.id) + '">'
            + '<img class="dk-av" alt="" src="' + esc(avatar(f.id)) + '"> <span data-no-i18n>' + esc(f.username) + '</span></button>').join('');
        }
      }
      if (put('.dk-side', h)) side.hidden = false;
    } catch (e) {
      if (mine === D.panelSeq) hidePanel();
    }
  }
  if (root) {
    root.addEventListener('submit', async (e) => {
      const f = e.target;
      if (!f.classList || !f.classList.contains('dk-rename')) return;
      e.preventDefault();
      const tab = activeTab();
      if (!tab) return;
      try {
        const g = obj(await send('/api/parties/' + enc(tab.id), 'PATCH', { title: f.querySelector('.dk-title').value }));
        tab.name = str(g.title) || tab.name;
        store();
        drawTabs();
        drawLog();
      } catch (err) { say(errText(err), true); }
    });
    root.addEventListener('click', async (e) => {
      const t = e.target;
      if (!t || !t.closest || !t.closest('.dk-side, .dk-menu-box, .dk-picker-box')) return;
      const tab = activeTab();
      const at = (s) => t.closest(s);
      let el;
      try {
        if ((el = at('[data-dk-kick]')) && tab) {
          const name = el.getAttribute('data-dk-kname');
          if (typeof window.confirm === 'function' && !window.confirm('Take ' + name + ' out of the group?')) return;
          await send('/api/parties/' + enc(tab.id) + '/members/' + enc(el.getAttribute('data-dk-kick')), 'DELETE');
          drawPanel();
        } else if ((el = at('[data-dk-addm]')) && tab) {
          el.disabled = true;
          try { await send('/api/parties/' + enc(tab.id) + '/members', 'POST', { user_id: Number(el.getAttribute('data-dk-addm')) }); drawPanel(); }
          catch (err) { el.disabled = false; throw err; }
        } else if ((el = at('[data-dk-code]'))) {
          const code = el.getAttribute('data-dk-code');
          appInvoke('copy_text', { text: code }).then(() => say('Group code copied: ' + code), () => say(code));
        } else if (at('[data-dk-leave]') && tab) {
          if (typeof window.confirm === 'function' && !window.confirm('Leave ' + tab.name + '?')) return;
          await send('/api/parties/' + enc(tab.id) + '/leave', 'POST');
          closeTab(keyOf(tab));
          say('You left ' + tab.name);
        } else if (at('[data-dk-roompage]') && tab) {
          const b = document.querySelector('.tab[data-tab="rooms"]');
          if (b) b.click();
          if (typeof openRoomDetail === 'function') openRoomDetail(tab.id);
        } else if ((el = at('[data-dk-msg]'))) {
          const id = el.getAttribute('data-dk-msg');
          if (find('dm:' + id)) select('dm:' + id); else add('dm', id, el.getAttribute('data-dk-mname'));
        } else if ((el = at('[data-dk-invite]')) && tab) {
          el.disabled = true;
          try { await send('/api/rooms/' + enc(tab.id) + '/invite', 'POST', { user_id: Number(el.getAttribute('data-dk-invite')) }); el.textContent = '✓'; }
          catch (err) { el.disabled = false; throw err; }
        } else menuClick(e, at);
      } catch (err) { say(errText(err), true); }
    });
  }

  // ---- the "＋" menu ------------------------------------------------------------------------------------------------------
  function toggleMenu() {
    if (!Auth.token) return;
    if (D.menu) { D.menu = null; put('.dk-menu-box', ''); return; }
    D.menu = { view: 'list', chosen: new Set() };
    put('.dk-menu-box', '<div class="dk-menu">Loading…</div>');
    const safe = (p, field) => api(p).then((r) => (Array.isArray(obj(r)[field]) ? r[field] : []), () => []);
    Promise.all([safe('/api/parties', 'parties'), safe('/api/rooms/mine', 'rooms'), safe('/api/friends', 'friends')]).then(([parties, rooms, friends]) => {
      if (!D.menu) return;
      const openKeys = new Set(D.tabs.map(keyOf));
      D.menu.parties = parties.filter((p) => !openKeys.has('party:' + str(p.code)));
      D.menu.rooms = rooms.filter((r) => !openKeys.has('room:' + str(r.code)));
      D.menu.allFriends = friends;
      D.menu.friends = friends.filter((f) => !openKeys.has('dm:' + str(f.id)));
      drawMenu();
    });
  }
  function drawMenu() {
    const m = D.menu;
    if (!m) { put('.dk-menu-box', ''); return; }
    let h = '<div class="dk-menu">';
    if (m.view === 'new') {
      const ph = (D.me.name || 'My') + "'s group";
      h += '<div class="dk-h">New group</div><input type="text" maxlength="40" class="dk-gname" placeholder="' + esc(ph) + '">'
        + '<div class="dk-h">Add friends</div>' + (m.allFriends.length ? m.allFriends.map((f) => '<button type="button" class="btn ghost sm' + (m.chosen.has(str(f.id)) ? ' on' : '')
          + '" data-dk-chip="' + esc(f.id) + '" aria-pressed="' + m.chosen.has(str(f.id)) + '"><span data-no-i18n>' + esc(f.username) + '</span></button>').join('')
          : '<p class="hint">Friends (you follow each other) can be added at once; anyone else joins with its code.</p>')
        + '<button type="button" class="btn primary sm" data-dk-start>Start the group</button>';
    } else {
      h += '<div class="dk-h">Groups</div>' + m.parties.map((p) => '<button type="button" class="btn ghost sm" data-dk-mopen="party" data-dk-mid="' + esc(p.code) + '" data-dk-mname="'
        + esc(p.title) + '"><span data-no-i18n>' + esc(p.title) + '</span></button>').join('')
        + '<form class="dk-joinform"><input type="text" maxlength="12" class="dk-jcode" placeholder="Group code"> <button type="button" class="btn sm" data-dk-join>Join</button>'
        + ' <button type="button" class="btn ghost sm" data-dk-newg>New group</button></form>';
      if (m.rooms.length) {
        h += '<div class="dk-h">Rooms</div>' + m.rooms.map((r) => '<button type="button" class="btn ghost sm" data-dk-mopen="room" data-dk-mid="' + esc(r.code) + '" data-dk-mname="'
          + esc(r.title) + '"># <span data-no-i18n>' + esc(r.title) + '</span></button>').join('');
      }
      if (m.friends.length) {
        h += '<div class="dk-h">Friends</div><div class="dk-grid">' + m.friends.map((f) => '<button type="button" class="btn ghost sm" data-dk-mopen="dm" data-dk-mid="' + esc(f.id)
          + '" data-dk-mname="' + esc(f.username) + '"><img class="dk-av" alt="" src="' + esc(avatar(f.id)) + '"><span class="dk-dot ' + statusOf(f.presence) + '"></span><span data-no-i18n>'
          + esc(f.username) + '</span></button>').join('') + '</div>';
      }
      if (!m.rooms.length && !m.friends.length) h += '<p class="hint">No other rooms or friends to open. Join a room or add friends on the website.</p>';
    }
    put('.dk-menu-box', h + '</div>');
  }
  async function menuClick(e, at) {
    const m = D.menu;
    let el;
    if ((el = at('[data-dk-mopen]'))) {
      D.menu = null;
      put('.dk-menu-box', '');
      add(el.getAttribute('data-dk-mopen'), el.getAttribute('data-dk-mid'), el.getAttribute('data-dk-mname'));
      return;
    }
    if (!m) { pickerClick(at); return; }
    if (at('[data-dk-newg]')) { m.view = 'new'; drawMenu(); return; }
    if ((el = at('[data-dk-chip]'))) {
      const id = el.getAttribute('data-dk-chip');
      if (m.chosen.has(id)) m.chosen.delete(id); else m.chosen.add(id);
      drawMenu();
      return;
    }
    if (at('[data-dk-join]')) {
      const code = ($('.dk-jcode') || {}).value;
      if (!code || !code.trim()) return;
      const g = obj(await send('/api/parties/join', 'POST', { code: code.trim() }));
      D.menu = null;
      put('.dk-menu-box', '');
      add('party', g.code || code.trim(), g.title || code.trim());
      return;
    }
    if (at('[data-dk-start]')) {
      const title = (($('.dk-gname') || {}).value || '').trim();
      const g = obj(await send('/api/parties', 'POST', { title }));
      for (const id of m.allFriends.map((f) => str(f.id)).filter((id) => m.chosen.has(id))) {
        try { await send('/api/parties/' + enc(g.code) + '/members', 'POST', { user_id: Number(id) }); } catch (err) { say(errText(err), true); }
      }
      D.menu = null;
      put('.dk-menu-box', '');
      add('party', g.code, g.title);
    }
  }

  // ---- the replay picker ---------------------------------------------------------------------------------------------------
  const SHARE = { public: 'Public', link: 'Listed', private: 'Only you' };
  function togglePicker() {
    const tab = activeTab();
    if (!tab || !convOf(tab)) return;
    if (D.picker) { D.picker = null; put('.dk-picker-box', ''); return; }
    D.picker = { key: keyOf(tab), list: null };
    put('.dk-picker-box', '<div class="dk-picker">Loading…</div>');
    api('/api/me/replays?limit=20').then((r) => (Array.isArray(obj(r).replays) ? r.replays : []), () => []).then((list) => {
      if (!D.picker) return;
      D.picker.list = list;
      const row = (r, i) => {
        const clip = r.clip ? (obj(r.clip).name || 'A clip') + ' · ' : '';
        const map = obj(r.map);
        const name = clip + (map.title ? str(map.artist) + ' - ' + str(map.title) + ' [' + str(map.version) + ']' : 'A replay file');
        const when = new Date(Date.parse(r.uploaded_at || r.played_at) || Number(r.uploaded_at || r.played_at) || Date.now()).toLocaleDateString(U.loc());
        return '<button type="button" class="btn ghost sm" data-dk-pick="' + i + '"><span data-no-i18n>' + esc(name) + '</span> <small>' + esc(SHARE[r.share] || '') + ' · ' + esc(when) + '</small></button>';
      };
      put('.dk-picker-box', '<div class="dk-picker"><div class="dk-h">Send one of your replays</div>' + (list.length ? list.map(row).join('')
        : '<p class="hint">No replays of yours yet: upload one in Replays.</p>') + '<p class="hint">Anyone\'s replay: Send, on its page.</p></div>');
    });
  }
  async function pickerClick(at) {
    const el = at('[data-dk-pick]');
    if (!el || !D.picker || !D.picker.list) return;
    const r = D.picker.list[Number(el.getAttribute('data-dk-pick'))];
    const tab = find(D.picker.key);
    D.picker = null;
    put('.dk-picker-box', '');
    if (!r || !tab) return;
    const ref = { kind: 'file', id: r.id };
    if (r.key) ref.key = r.key;
    const path = tab.k === 'party' ? '/api/parties/' + enc(tab.id) + '/items' : '/api/friends/' + enc(tab.id) + '/messages';
    await send(path, 'POST', { kind: 'replay', ref });
    await fetchTab(tab);
    drawLog();
  }
  // The path as it was when the click began: a redraw may have taken the target out meanwhile.
  document.addEventListener('click', (e) => {
    if (!root) return;
    const path = typeof e.composedPath === 'function' ? e.composedPath() : [e.target];
    const inside = (sel) => path.some((n) => n && n.matches && n.matches(sel));
    if (D.menu && !inside('.dk-menu-box') && !inside('[data-dk-new]')) { D.menu = null; put('.dk-menu-box', ''); }
    if (D.picker && !inside('.dk-picker-box') && !inside('[data-dk-film]')) { D.picker = null; put('.dk-picker-box', ''); }
  });

  // ---- the Activity view ----------------------------------------------------------------------------------------------------
  async function loadActivity(force) {
    if (!Auth.token) return;
    if (!force && D.act.items && Date.now() - D.act.at < 20000) return;
    try {
      const r = obj(await api('/api/activity'));
      D.act.items = Array.isArray(r.items) ? r.items : [];
      D.act.following = Number(r.following) || 0;
      D.act.live = D.act.items.filter((x) => x && x.kind === 'live').length;
      D.act.at = Date.now();
      drawTabs();
      if (D.active === 'act:') drawLog();
    } catch (e) { /* nothing changes */ }
  }
  window.addEventListener('live:n', (e) => { const n = obj(obj(e && e.detail).n); if (n.kind === 'live') loadActivity(true); });

  // ---- start ----------------------------------------------------------------------------------------------------------------
  async function loadMe() {
    if (!Auth.token) { D.me = { id: 0, name: '' }; return; }
    try {
      const u = obj(obj(await api('/api/me')).user);
      D.me = { id: Number(u.id) || 0, name: str(u.username) };
      changed();
    } catch (e) { /* keeps the last */ }
  }
  async function seed() {
    if (D.seeded || !Auth.token) return;
    try {
      const r = obj(await api('/api/rooms/mine'));
      const rooms = Array.isArray(r.rooms) ? r.rooms : [];
      for (const room of rooms) if (!find('room:' + str(room.code))) D.tabs.push({ k: 'room', id: str(room.code), name: str(room.title) });
      store();
      D.seeded = true;
      if (!activeTab() && D.active !== 'act:' && D.tabs.length) { D.active = keyOf(D.tabs[0]); storeSet('dock_active', D.active); }
      draw();
      fetchAll();
    } catch (e) { /* tried again in 5 s */ }
  }
  async function dmScan() {
    if (liveUp() || !Auth.token) return;
    let r;
    try { r = obj(await api('/api/dm/unread')); } catch (e) { return; }
    const senders = Array.isArray(r.senders) ? r.senders : [];
    if (!D.dmLast) { D.dmLast = new Map(senders.map((s) => [str(s.from_id), Number(s.last_id) || 0])); return; }
    let added = false;
    for (const s of senders) {
      const id = str(s.from_id), last = Number(s.last_id) || 0;
      if (last <= (D.dmLast.get(id) || 0)) continue;
      D.dmLast.set(id, last);
      if (find('dm:' + id)) continue;
      const tab = { k: 'dm', id, name: await friendName(id) };
      D.tabs.push(tab);
      store();
      const d = data(tab);
      d.after = last - 1;
      d.ready = true;
      added = true;
    }
    if (added) { drawTabs(); fetchAll(); }
  }

  if (!activeTab() && D.active !== 'act:' && D.tabs.length) D.active = keyOf(D.tabs[0]);
  if (root) draw();
  loadMe().then(() => { draw(); fetchAll(); seed(); });
  setInterval(seed, 5000);
  setInterval(() => { if (visible() && (!liveUp() || Date.now() - D.lastAll >= 30000)) fetchAll(); }, 3500);
  setInterval(dmScan, 5000);
  setInterval(() => { if (Auth.token && visible()) { changed(); later({ log: true }); } }, 20000);
  setInterval(() => { if (visible() && onChatPage()) { drawPanel(); friendsList(true).then(drawTabs); } }, 20000);
  setInterval(() => { if (visible() && onChatPage()) loadActivity(false); }, 30000);
  setTimeout(() => { friendsList(true).then(drawTabs); }, 1500);
  setTimeout(() => loadActivity(true), 2000);
  window.addEventListener('together:change', drawTogether);
  window.addEventListener('storage', (e) => {
    if (!e || e.key !== 'token') return;
    loadMe().then(() => { draw(); fetchAll(); seed(); });
  });
  document.addEventListener('click', (e) => {
    if (e.target && e.target.closest && e.target.closest('.tab[data-tab="chat"]')) setTimeout(() => { D.follow = true; draw(); toEnd(); }, 0);
  });

  window.dockOpen = open;
  return open;
})();
