// A replay's own page beside its picture: who played it, its likes and views, what its player
// wrote, the play's numbers, the map, and the comments. Every way to the service and the app comes
// in through `use`.
(function () {
  'use strict';
  const hasDoc = typeof document !== 'undefined';
  const esc = (s) => String(s == null ? '' : s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
  const enc = encodeURIComponent;
  const t = (s) => (typeof window !== 'undefined' && typeof window.t === 'function' ? window.t(s) : s);
  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const UU = () => (typeof U !== 'undefined' ? U : typeof window !== 'undefined' ? window.U : null);
  const fmt = (n) => Math.round(Number(n) || 0).toLocaleString('en');

  // The grade of a replay file: osu!lazer's own when it has one, else osu!stable's rule.
  function grade(rp) {
    const own = rp && rp.lazer && rp.lazer.rank;
    if (own) {
      const g = String(own);
      return { g: g === 'XH' || g === 'X' ? 'SS' : g === 'SH' ? 'S' : g, silver: /H$/.test(g) };
    }
    const n3 = rp.n300 || 0, n1 = rp.n100 || 0, n5 = rp.n50 || 0, m = rp.nmiss || 0;
    const n = n3 + n1 + n5 + m;
    const p = n ? n3 / n : 0;
    const hdfl = /HD|FL/.test(String(rp.modsText || ''));
    let g;
    if (p === 1) g = 'SS';
    else if (p > 0.9 && n5 / n <= 0.01 && !m) g = 'S';
    else if ((p > 0.8 && !m) || p > 0.9) g = 'A';
    else if ((p > 0.7 && !m) || p > 0.8) g = 'B';
    else if (p > 0.6) g = 'C';
    else g = 'D';
    return { g, silver: hdfl && (g === 'SS' || g === 'S') };
  }

  const ways = { api: null, me: () => null, toast: () => {}, channel: null, file: null, link: null, origin: '', playMap: null };
  const st = { el: null, info: null, hooks: null, kind: '', ref: '', token: '', n: 0, social: null, comments: null, rel: null, top: null, sort: 'top', watched: false, timer: null, edit: false };

  const q = (path) => (st.token ? path + (path.includes('?') ? '&' : '?') + 'token=' + enc(st.token) : path);
  const call = (path, o) => Promise.resolve().then(() => ways.api(path, o || {}));
  const whose = () => {
    const o = st.info && st.info.osr;
    if (o && o.rec) return o.rec.others ? (o.rec.player && o.rec.player.id > 0 ? o.rec.player : null) : o.rec.user || null;
    const r = st.info && st.info.rec;
    return r && Array.isArray(r.owners) && r.owners.length === 1 ? r.owners[0] : null;
  };

  function date(ms) {
    if (!num(ms)) return '';
    try { return new Date(ms).toLocaleDateString(UU() && UU().loc ? UU().loc() : undefined, { day: 'numeric', month: 'short', year: 'numeric' }); } catch (e) { return ''; }
  }
  const mapLine = (m) => (m ? (m.artist ? m.artist + ' - ' : '') + (m.title || '') + (m.version ? ' [' + m.version + ']' : '') : '');

  // Times written in a comment (m:ss or h:m:ss, not inside a longer run of digits and colons)
  // become buttons that seek the replay there, unless past its length.
  function bodyHtml(text, length) {
    return esc(text).replace(/(^|[^\d:])(\d{1,2}(?::\d{1,2})?:[0-5]\d)(?![\d:])/g, (all, pre, time) => {
      const parts = time.split(':').map(Number);
      const ms = (parts.length === 3 ? parts[0] * 3600 + parts[1] * 60 + parts[2] : parts[0] * 60 + parts[1]) * 1000;
      if (num(length) && ms > length) return all;
      return pre + '<button type="button" class="wa-time" data-wa-seek="' + ms + '" title="' + esc(t('Watch from ') + time) + '">' + time + '</button>';
    });
  }

  const now = () => (st.hooks && typeof st.hooks.now === 'function' ? st.hooks.now() : 0);
  // Times as a comment writes them: h:mm:ss from an hour on, else m:ss, seconds floored.
  function timeText(ms) {
    const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000));
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), ss = String(s % 60).padStart(2, '0');
    return h ? h + ':' + String(m).padStart(2, '0') + ':' + ss : m + ':' + ss;
  }
  function ago(at) {
    const m = Math.max(1, Math.round((Date.now() - at) / 60000));
    return m < 60 ? m + 'm ago' : m < 1440 ? Math.round(m / 60) + 'h ago' : m < 43200 ? Math.round(m / 1440) + 'd ago' : date(at);
  }
  function commentHtml(c, me) {
    const mine = me && c.user && c.user.id === me.id;
    const owner = me && ((st.owners || []).some((o) => o.id === me.id));
    const canDel = c.can_delete !== undefined ? !!c.can_delete : !!(mine || owner || (me && me.is_admin));
    const replies = Array.isArray(c.replies) ? c.replies : [];
    return '<div class="wa-c" data-cid="' + esc(c.id) + '" data-no-i18n>' + (c.pinned ? '<small>' + esc(t('Pinned by')) + '</small> ' : '') +
      '<b>' + esc(c.user && c.user.username) + '</b>' + (c.creator ? ' <i>' + esc(t('Creator')) + '</i>' : '') + (num(c.at) ? ' <small>' + esc(ago(c.at)) + '</small>' : '') +
      ' <span class="wa-body">' + bodyHtml(c.body, len()) + '</span> <button type="button" class="wa-clike" data-cid="' + esc(c.id) + '">♥ ' + fmt(c.likes) + '</button>' +
      (canDel ? '<button type="button" class="wa-cdel" data-cid="' + esc(c.id) + '">' + esc(t('Delete')) + '</button>' : '') +
      replies.map((x) => commentHtml(x, me)).join('') + '</div>';
  }
  function findComment(id) {
    for (const c of st.comments || []) { if (String(c.id) === id) return [c, null]; for (const r of c.replies || []) if (String(r.id) === id) return [r, c]; }
    return [null, null];
  }
  const len = () => (st.hooks && typeof st.hooks.length === 'function' ? st.hooks.length() : null);

  function draw() {
    const el = st.el;
    if (!el) return;
    const info = st.info;
    const o = info.osr, r = info.rec, map = info.map || {};
    const who = whose();
    const me = ways.me ? ways.me() : null;
    const soc = st.social || {};
    const clip = o && o.rec && o.rec.clip;
    const title = clip && clip.name ? esc(clip.name) : o ? esc(mapLine(map)) + (num(map.stars) ? ' <span>★' + map.stars.toFixed(2) + '</span>' : '') : esc((r && r.title) || t('Replay'));
    let people = '';
    if (o && o.rec && o.rec.others) {
      const p = o.rec.player || {};
      people = (p.id > 0 ? '<a href="#" data-wa-user="' + esc(p.id) + '" data-no-i18n>' + esc(p.username) + '</a>' : '<span data-no-i18n>' + esc(p.username || '') + '</span>') +
        ' ' + esc(t('posted by')) + ' <span data-no-i18n>' + esc((o.rec.user && o.rec.user.username) || '') + '</span>';
    } else if (who) people = '<a href="#" data-wa-user="' + esc(who.id) + '" data-no-i18n>' + esc(who.username) + '</a>';
    if (who && me && who.id !== me.id && st.rel) {
      const F = { none: ['Follow', ''], sent: ['Following ✓', ''], received: ['Follow back', 'They follow you: follow back and you are friends'], friends: ['Friends ✓', ''] }[st.rel];
      if (F) people += ' <button type="button" class="wa-follow" title="' + esc(t(F[1])) + '">' + esc(t(F[0])) + '</button>';
    }
    let play = '';
    if (o && o.rp) {
      const rp = o.rp;
      const g = grade(rp);
      const pp = num(o.pp) ? o.pp : o.rec && num(o.rec.pp) ? o.rec.pp : null;
      play = '<div class="wa-play" data-no-i18n><b class="wa-grade' + (g.silver ? ' silver' : '') + '">' + esc(g.g) + '</b> ' + fmt(rp.score) + ' · ' + (Number(rp.accuracy) || 0).toFixed(2) + '%' +
        (pp !== null ? ' · ' + Math.round(pp) + 'pp' : '') + ' · ' + fmt(rp.maxCombo) + 'x · ' + [rp.n300, rp.n100, rp.n50].map(fmt).join(' / ') + ' / ' + fmt(rp.nmiss) + ' ' + esc(t('Miss')) +
        '<div>' + esc(t('Mods')) + ': ' + esc(rp.modsText || t('None')) + ' · ' + esc(t('Played')) + ' ' + esc(date(rp.playedAt)) + ' · ' + esc(t('Game')) + ' ' + (rp.lazer ? 'osu!lazer' : 'osu!stable') + '</div></div>';
    } else if (r) {
      const len = num(r.ended_at) && num(r.started_at) ? r.ended_at - r.started_at : r.info && r.info.duration_ms;
      const s = Math.round((Number(len) || 0) / 1000);
      play = '<div class="wa-play" data-no-i18n>' + esc(t('What')) + ' ' + esc(st.hooks && st.hooks.label ? st.hooks.label : '') + ' · ' + esc(t('Rounds')) + ' ' + esc((r.info && r.info.rounds) || 0) +
        ' · ' + esc(t('Length')) + ' ' + Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0') + ' · ' + esc(t('Played')) + ' ' + esc(date(r.ended_at || r.created_at)) + '</div>';
    }
    const maps = r && Array.isArray(info.runPlays) && info.runPlays.length >= 2 ? '<h3>' + esc(t('The maps')) + '</h3>' + info.runPlays.map((p) => '<div class="wa-map" data-no-i18n>' + esc(mapLine(p)) +
      (num(p.stars) ? ' ★' + p.stars.toFixed(2) : '') + (p.mods ? ' +' + esc(p.mods) : '') + ' ' + Math.round(Number(p.pp) || 0) + 'pp' + (p.osr ? '' : ' · ' + esc(t('no replay of it'))) + '</div>').join('')
      : map.beatmap_id ? '<h3>' + esc(t('The map')) + '</h3><div class="wa-map" data-no-i18n>' + esc(mapLine(map)) + (map.creator ? ' · ' + esc(t('mapped by')) + ' ' + esc(map.creator) : '') +
        ' <a href="#" data-wa-link="' + esc(map.beatmapset_id ? 'https://osu.ppy.sh/beatmapsets/' + enc(map.beatmapset_id) + '#osu/' + enc(map.beatmap_id) : 'https://osu.ppy.sh/b/' + enc(map.beatmap_id)) + '">' + esc(t('Beatmap page')) + '</a>' +
        ' <a href="#" data-wa-direct="' + esc(map.beatmap_id) + '" data-wa-set="' + esc(map.beatmapset_id || '') + '" title="' + esc(t('Opens it in osu! (osu!direct: osu!supporter)')) + '">osu!direct</a></div>' : '';
    const ownsIt = !!(me && o && o.rec && o.rec.user && o.rec.user.id === me.id);
    const desc = !(o && o.rec) ? '' : st.edit && ownsIt
      ? '<form class="wa-dform"><textarea maxlength="500" rows="4" placeholder="' + esc(t('Say something about this play')) + '"></textarea><button type="submit">' + esc(t('Save')) + '</button><button type="button" class="wa-dcancel">' + esc(t('Cancel')) + '</button></form>'
      : '<div class="wa-desc" data-no-i18n>' + esc(o.rec.description || (ownsIt ? t('Write a few words about this play: what was hard, what you are proud of.') : t('No description.'))) + '</div>' +
        (ownsIt ? '<button type="button" class="wa-dedit">' + esc(t('Edit')) + '</button>' : '');
    const cs = st.comments;
    const count = num(soc.comments) ? soc.comments : cs ? cs.length : 0;
    const comments = '<h3>' + fmt(count) + ' ' + esc(t(count === 1 ? 'comment' : 'comments')) + '</h3>' +
      '<button type="button" class="wa-sort' + (st.sort === 'top' ? ' on' : '') + '" data-sort="top">' + esc(t('Top')) + '</button><button type="button" class="wa-sort' + (st.sort === 'new' ? ' on' : '') + '" data-sort="new">' + esc(t('Newest')) + '</button>' +
      (me ? '<form class="wa-form"><textarea maxlength="500" rows="2" placeholder="' + esc(t('Add a comment…')) + '"></textarea>' +
        '<button type="button" class="wa-now" title="' + esc(t("Put the replay's time now in it: a link to that moment")) + '" data-no-i18n>' + timeText(now()) + '</button>' +
        '<button type="submit">' + esc(t('Comment')) + '</button></form>' : '<p>' + esc(t('Sign in with osu! to comment.')) + '</p>') +
      '<div class="wa-list">' + (cs === null ? '' : !cs.length ? '<p>' + esc(t('No comments yet. Be the first!')) + '</p>' : cs.map((c) => commentHtml(c, me)).join('')) + '</div>';
    const html = '<div class="wa-head"><b>' + esc(t('About')) + '</b><button type="button" class="wa-close" title="' + esc(t('Close (I)')) + '">×</button></div>' +
      '<h2 class="wa-title">' + title + '</h2><div class="wa-people">' + people + '</div>' +
      '<div class="wa-acts"><button type="button" class="wa-like" title="' + esc(t(soc.liked ? 'Liked' : 'Like')) + '">♥ <span data-no-i18n>' + fmt(soc.likes) + '</span></button>' +
      '<span class="wa-views" data-no-i18n>👁 ' + fmt(soc.views) + '</span><button type="button" class="wa-share" title="' + esc(t('Copy the link')) + '">' + esc(t('Share')) + '</button>' +
      (o && o.id ? '<a href="#" data-wa-link="' + esc((ways.origin || '') + '/api/replays/' + enc(o.id) + '/download' + (o.key ? '?k=' + enc(o.key) : '')) + '" title="' + esc(t('The replay file (.osr), to watch in osu!')) + '">.osr</a>' : '') + '</div>' +
      desc + play + maps + comments;
    const ae = document.activeElement;
    const typing = ae && el.contains(ae) && ae.tagName === 'TEXTAREA' ? ae.value : null;
    if (el.__html !== html) {
      el.innerHTML = html;
      el.__html = html;
      if (typing !== null) { const ta = el.querySelector('textarea'); if (ta) { ta.value = typing; ta.focus(); } }
    }
  }

  function onClick(e) {
    const a = e.target.closest('a, button');
    if (!a || !st.el) return;
    const info = st.info;
    if (a.matches('[data-wa-seek]')) { e.preventDefault(); if (st.hooks && st.hooks.seek) st.hooks.seek(Number(a.getAttribute('data-wa-seek'))); return; }
    if (a.matches('[data-wa-user]')) { e.preventDefault(); if (st.hooks && st.hooks.close) st.hooks.close(); if (ways.channel) ways.channel(Number(a.getAttribute('data-wa-user'))); return; }
    if (a.matches('[data-wa-link]')) { e.preventDefault(); if (ways.link) ways.link(a.getAttribute('data-wa-link')); return; }
    // The osu!direct link opens the map in osu! through the app rather than an osu:// address,
    // which the system opener refuses.
    if (a.matches('[data-wa-direct]')) {
      e.preventDefault();
      const id = Number(a.getAttribute('data-wa-direct')), set = Number(a.getAttribute('data-wa-set')) || null;
      const play = ways.playMap || (UU() && UU().playMap);
      if (play) Promise.resolve(play(id, set)).catch(() => {});
      return;
    }
    if (a.classList.contains('wa-now')) {
      const ta = st.el.querySelector('.wa-form textarea');
      if (ta) { const at = ta.selectionStart || ta.value.length; const ins = timeText(now()) + ' '; ta.value = ta.value.slice(0, at) + ins + ta.value.slice(at); ta.focus(); }
      return;
    }
    if (a.classList.contains('wa-clike')) {
      if (!ways.me || !ways.me()) { ways.toast(t('Sign in with osu! to like it'), true); return; }
      const [c] = findComment(a.dataset.cid);
      if (!c) return;
      const n = st.n;
      call(q('/api/social/comments/' + enc(c.id) + '/like'), { method: 'POST', body: { on: !c.liked } }).then((d) => {
        if (n !== st.n) return;
        if (d) { c.liked = !!d.liked; c.likes = d.likes; }
        draw();
      }, (err) => ways.toast(String(err && err.message || err), true));
      return;
    }
    if (a.classList.contains('wa-cdel')) {
      const [c, parent] = findComment(a.dataset.cid);
      if (!c) return;
      const ask = ways.confirm || ((text) => Promise.resolve(window.confirm(text)));
      const n = st.n;
      Promise.resolve(ask(t('Delete this comment?'))).then((yes) => {
        if (!yes) return null;
        return call('/api/social/comments/' + enc(c.id), { method: 'DELETE' }).then((d) => {
          if (n !== st.n) return;
          if (parent) parent.replies = parent.replies.filter((x) => x !== c);
          else st.comments = st.comments.filter((x) => x !== c);
          const was = st.social && num(st.social.comments) ? st.social.comments : 0;
          st.social = Object.assign({}, st.social, { comments: d && num(d.comments) ? d.comments : Math.max(0, was - 1) });
          draw();
        });
      }).catch((err) => ways.toast(String(err && err.message || err), true));
      return;
    }
    if (a.classList.contains('wa-dedit')) {
      st.edit = true;
      draw();
      const ta = st.el.querySelector('.wa-dform textarea');
      if (ta) { ta.value = (info.osr.rec && info.osr.rec.description) || ''; ta.focus(); }
      return;
    }
    if (a.classList.contains('wa-dcancel')) { st.edit = false; draw(); return; }
    if (a.classList.contains('wa-close')) { if (st.hooks && st.hooks.toggle) st.hooks.toggle(); return; }
    if (a.classList.contains('wa-share')) { if (st.hooks && st.hooks.share) st.hooks.share(); return; }
    if (a.classList.contains('wa-sort')) { st.sort = a.getAttribute('data-sort'); loadComments(st.n); return; }
    if (a.classList.contains('wa-like')) {
      if (!ways.me || !ways.me()) { ways.toast(t('Sign in with osu! to like it'), true); return; }
      const on = !(st.social && st.social.liked);
      const n = st.n;
      call(q('/api/social/' + st.kind + '/' + enc(st.ref) + '/like'), { method: 'POST', body: { on } }).then((d) => {
        if (n !== st.n) return;
        st.social = Object.assign({}, st.social, d || {}, { liked: on });
        draw();
      }, (err) => ways.toast(String(err && err.message || err), true));
      return;
    }
    if (a.classList.contains('wa-follow')) {
      const who = whose();
      const n = st.n;
      if (st.rel === 'none' || st.rel === 'received') {
        call('/api/friends', { method: 'POST', body: { user_id: who.id } }).then((d) => {
          if (n !== st.n) return;
          st.rel = d && d.status === 'friends' ? 'friends' : 'sent';
          ways.toast(st.rel === 'friends' ? t('You are friends now') : t('Following ') + who.username);
          draw();
        }, (err) => ways.toast(String(err && err.message || err), true));
      } else {
        call('/api/friends/' + enc(who.id), { method: 'DELETE' }).then(() => { if (n === st.n) { st.rel = st.rel === 'friends' ? 'received' : 'none'; draw(); } },
          (err) => ways.toast(String(err && err.message || err), true));
      }
    }
    void info;
  }

  function onSubmit(e) {
    if (e.target.matches('.wa-dform')) {
      e.preventDefault();
      const text = e.target.querySelector('textarea').value;
      const n = st.n;
      const o = st.info.osr;
      call('/api/replays/' + enc(o.id), { method: 'PATCH', body: { description: text } }).then((d) => {
        if (n !== st.n) return;
        o.rec.description = d && typeof d.description === 'string' ? d.description : text;
        st.edit = false;
        ways.toast(t('Saved'));
        draw();
      }, (err) => ways.toast(String(err && err.message || err), true));
      return;
    }
    if (!e.target.matches('.wa-form')) return;
    e.preventDefault();
    const ta = e.target.querySelector('textarea');
    const text = ta.value.trim();
    if (!text) return;
    const btn = e.target.querySelector('[type=submit]');
    btn.disabled = true;
    const n = st.n;
    call(q('/api/social/' + st.kind + '/' + enc(st.ref) + '/comments'), { method: 'POST', body: { text } }).then((d) => {
      if (n !== st.n) return;
      ta.value = '';
      if (d && d.comment) st.comments = [d.comment].concat(st.comments || []);
      if (d && num(d.comments)) st.social = Object.assign({}, st.social, { comments: d.comments });
      draw();
    }, (err) => ways.toast(String(err && err.message || err), true)).then(() => { btn.disabled = false; });
  }

  function loadComments(n) {
    return call(q('/api/social/' + st.kind + '/' + enc(st.ref) + '/comments' + '?sort=' + st.sort)).then((d) => {
      if (n === st.n) { st.comments = d && Array.isArray(d.comments) ? d.comments : []; draw(); }
    }, () => { if (n === st.n) { st.comments = []; draw(); } });
  }

  async function load(n) {
    try { const s = await call(q('/api/social/' + st.kind + '/' + enc(st.ref))); if (n === st.n) st.social = s || null; } catch (e) { /* an older service */ }
    if (n !== st.n) return;
    draw();
    await loadComments(n);
    const who = whose();
    const me = ways.me ? ways.me() : null;
    if (n === st.n && who && me && who.id !== me.id) {
      try { const p = await call('/api/users/' + enc(who.id) + '/profile'); if (n === st.n) st.rel = (p && p.relation) || 'none'; } catch (e) { if (n === st.n) st.rel = 'none'; }
      draw();
    }
  }

  function attach(player, info, hooks) {
    detach();
    if (!info || (!info.osr && !info.rec) || !ways.api) return;
    st.n++;
    st.info = info; st.hooks = hooks || {};
    st.kind = info.osr ? 'file' : 'rec';
    st.ref = info.osr ? info.osr.id : info.rec.id;
    st.token = info.osr ? info.osr.key || '' : info.rec.token || '';
    st.social = null; st.comments = null; st.rel = null; st.watched = false; st.sort = 'top'; st.edit = false;
    st.owners = info.osr ? (info.osr.rec && info.osr.rec.user ? [info.osr.rec.user] : []) : (Array.isArray(info.rec.owners) ? info.rec.owners : []);
    const el = document.createElement('aside');
    el.className = 'wa';
    el.setAttribute('aria-label', t('About this replay'));
    el.addEventListener('click', onClick);
    el.addEventListener('submit', onSubmit);
    st.timer = setInterval(() => { const b = el.querySelector('.wa-now'); if (b) { const x = timeText(now()); if (b.textContent !== x) b.textContent = x; } }, 500);
    (st.hooks.host || player).appendChild(el);
    st.el = el;
    draw();
    load(st.n);
  }
  function detach() {
    clearInterval(st.timer);
    st.timer = null;
    st.el = null; st.info = null;
    st.n++;
  }
  function started() {
    if (!st.info || st.watched) return;
    st.watched = true;
    const n = st.n;
    call(q('/api/social/' + st.kind + '/' + enc(st.ref) + '/view'), { method: 'POST' }).then((d) => {
      if (n === st.n && d && num(d.views)) { st.social = Object.assign({}, st.social, { views: d.views }); draw(); }
    }, () => {});
  }

  const WatchAbout = { attach, started, detach, use(w) { Object.assign(ways, w || {}); }, get open() { return !!st.info; }, grade };
  if (hasDoc) window.WatchAbout = WatchAbout;
  if (typeof module === 'object' && module && module.exports) module.exports = WatchAbout;
})();
