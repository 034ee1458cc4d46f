// A replay's own page beside its picture: who played it, its likes and views, its link and file,
// who may watch it, what its player wrote, the play's numbers, the map, and the comments with
// their replies. Every way to the service and the app comes in through `use`.
(function () {
  'use strict';
  const hasDoc = typeof document !== 'undefined';
  const UU = () => (typeof U !== 'undefined' ? U : typeof window !== 'undefined' ? window.U : null);
  const esc = (s) => UU().esc(s);
  const enc = encodeURIComponent;
  const t = (s) => (typeof window !== 'undefined' && typeof window.t === 'function' ? window.t(s) : s);
  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const fmt = (n) => Math.round(Number(n) || 0).toLocaleString('en');
  const errText = (e) => String((e && e.message) || e);
  const OSU = 'https://osu.ppy.sh';

  // The grade of a replay file: osu!lazer's own when it has one, else osu!stable's rule; the
  // replay cards' reading, which the page loads before this script.
  function grade(rp) {
    const r = rp || {};
    const cards = typeof ReplayCards !== 'undefined' ? ReplayCards : typeof require === 'function' ? require('./replay-cards.js') : null;
    return cards.gradeOf({ rank: r.lazer && r.lazer.rank ? r.lazer.rank : null, n300: r.n300, n100: r.n100, n50: r.n50, nmiss: r.nmiss, mods: r.modsText });
  }

  const msOf = (v) => (num(v) ? v : typeof v === 'string' && v ? Date.parse(v) : NaN);
  // The play among its player's top plays: the first on the same map set within 10 minutes of it.
  function topPlace(plays, beatmapId, playedAt) {
    if (!Array.isArray(plays) || !beatmapId || !num(playedAt)) return null;
    const i = plays.findIndex((p) => p && Number(p.beatmap_id) === Number(beatmapId) && Math.abs(msOf(p.at) - playedAt) <= 600000);
    if (i < 0) return null;
    return { place: i + 1, weight: Math.round(Math.pow(0.95, i) * 100) };
  }

  const ways = {
    api: null, me: () => null, toast: () => {}, channel: null, file: null, link: null, origin: '', playMap: null,
    confirm: null, report: null, cards: null, email: '',
  };
  const st = {
    el: null, info: null, hooks: null, kind: '', ref: '', token: '', n: 0, social: null, comments: null, rel: null, follows: null,
    top: null, sort: 'top', watched: false, timer: null, edit: false, open: new Set(), replyTo: null, owners: [], owner: null, player: null, busy: false,
  };

  const q = (path) => (st.token ? path + (path.includes('?') ? '&' : '?') + 'token=' + enc(st.token) : path);
  const call = (path, o) => Promise.resolve().then(() => ways.api(path, o || {}));
  const meNow = () => (ways.me ? ways.me() : null);
  const bad = (e) => ways.toast(errText(e), true);
  const row = () => (st.info && st.info.osr && st.info.osr.rec) || null;
  const cards = () => ways.cards || (typeof window !== 'undefined' ? window.ReplayCards : null);
  const ask = (text) => Promise.resolve(ways.confirm ? ways.confirm(text) : typeof window !== 'undefined' && window.confirm ? window.confirm(text) : false);
  // Whose it is to the eye: the play's player when someone else put the file up, else the one owner.
  const whose = () => {
    const r = row();
    if (r && r.others) return r.player && r.player.id > 0 ? r.player : null;
    return st.owner;
  };
  const isMe = (u) => { const me = meNow(); return !!(me && u && Number(u.id) === Number(me.id)); };
  const keep = () => st.owners.some(isMe);
  const playIsMine = () => { const r = row(); return !!(r && r.others && r.player && isMe(r.player) && !isMe(r.user)); };
  const playedIt = () => { const ps = st.info && st.info.players; return Array.isArray(ps) && ps.some(isMe); };

  function date(ms) {
    if (!num(ms)) return '';
    try { return new Date(ms).toLocaleDateString(UU() && UU().loc ? UU().loc() : undefined, { day: 'numeric', month: 'short', year: 'numeric' }); } catch (e) { return ''; }
  }
  const mapLine = (m) => (m ? (m.artist ? m.artist + ' - ' : '') + (m.title || '') + (m.version ? ' [' + m.version + ']' : '') : '');
  const mapPage = (m) => (m.beatmapset_id ? OSU + '/beatmapsets/' + enc(m.beatmapset_id) + '#osu/' + enc(m.beatmap_id) : OSU + '/b/' + enc(m.beatmap_id));
  const cover = (setId) => { const c = cards(); return c && typeof c.cover === 'function' && setId ? ' ' + c.cover(setId) : ''; };
  const person = (u) => (u && u.id > 0
    ? '<a href="#" class="wa-person" data-wa-user="' + esc(u.id) + '" data-no-i18n>' + (u.avatar_url ? '<img src="' + esc(u.avatar_url) + '" alt="">' : '') + esc(u.username) + '</a>'
    : '<span class="wa-person" data-no-i18n>' + esc((u && u.username) || '') + '</span>');
  const canDo = () => !!meNow();

  // Times written in a comment (m:ss or h:m:ss, not inside a longer run of digits and colons)
  // become buttons that seek the replay there, unless past its length.
  function bodyHtml(text, length) {
    return esc(text).replace(/(^|[^\d:])(\d{1,2}(?::\d{1,2})?:[0-5]\d)(?![\d:])/g, (all, pre, time) => {
      const parts = time.split(':').map(Number);
      const ms = (parts.length === 3 ? parts[0] * 3600 + parts[1] * 60 + parts[2] : parts[0] * 60 + parts[1]) * 1000;
      if (num(length) && ms > length) return all;
      return pre + '<button type="button" class="wa-time" data-wa-seek="' + ms + '" title="' + esc(t('Watch from ' + time)) + '">' + time + '</button>';
    });
  }

  const now = () => (st.hooks && typeof st.hooks.now === 'function' ? st.hooks.now() : 0);
  const len = () => (st.hooks && typeof st.hooks.length === 'function' ? st.hooks.length() : null);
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

  // ------------------------------------------------------------------------------ comments
  const creatorName = () => { const w = whose(); return (w && w.username) || (st.owners[0] && st.owners[0].username) || ''; };
  function commentHtml(c, me, top) {
    const mine = me && c.user && Number(c.user.id) === Number(me.id);
    const owner = keep();
    const canDel = c.can_delete !== undefined ? !!c.can_delete : !!(mine || owner || (me && me.is_admin));
    const head = (c.pinned ? '<div class="wa-pin"><small>' + esc(t('Pinned by')) + '</small> <small data-no-i18n>' + esc(creatorName()) + '</small></div>' : '') +
      '<div class="wa-chead">' + person(c.user) + (c.creator ? ' <i class="wa-badge">' + esc(t('Creator')) + '</i>' : '') +
      (num(c.at) ? ' <small class="wa-ago">' + esc(ago(c.at)) + '</small>' : '') + '</div>';
    const heart = c.hearted ? ' <span class="wa-hearted" title="' + esc(t('Liked by ' + creatorName())) + '">' +
      (st.owners[0] && st.owners[0].avatar_url ? '<img src="' + esc(st.owners[0].avatar_url) + '" alt="">' : '') + '❤</span>' : '';
    const acts = '<button type="button" class="wa-clike' + (c.liked ? ' on' : '') + '" data-cid="' + esc(c.id) + '">♥ <span data-no-i18n>' + fmt(c.likes) + '</span></button>' + heart +
      (me ? '<button type="button" class="wa-reply" data-cid="' + esc(c.id) + '">' + esc(t('Reply')) + '</button>' : '') +
      (owner && top ? '<button type="button" class="wa-cpin" data-cid="' + esc(c.id) + '">' + esc(t(c.pinned ? 'Unpin' : 'Pin')) + '</button>' : '') +
      (owner ? '<button type="button" class="wa-cheart" data-cid="' + esc(c.id) + '" title="' + esc(t(c.hearted ? 'Take your heart back' : 'Give it your heart')) + '">' + (c.hearted ? '❤' : '♡') + '</button>' : '') +
      (me && !mine ? '<button type="button" class="wa-creport" data-cid="' + esc(c.id) + '">' + esc(t('Report')) + '</button>' : '') +
      (canDel ? '<button type="button" class="wa-cdel" data-cid="' + esc(c.id) + '">' + esc(t('Delete')) + '</button>' : '');
    let thread = '';
    if (top) {
      const replies = Array.isArray(c.replies) ? c.replies : [];
      const opened = st.open.has(String(c.id));
      const shown = replies.length <= 2 || opened ? replies : replies.slice(0, 2);
      thread = (replies.length > 2 ? '<button type="button" class="wa-more" data-cid="' + esc(c.id) + '">' + esc(opened ? t('Hide replies') : replies.length + ' replies') + '</button>' : '') +
        '<div class="wa-replies">' + shown.map((x) => commentHtml(x, me, false)).join('') + '</div>' +
        (me && st.replyTo === String(c.id) ? '<form class="wa-rform" data-cid="' + esc(c.id) + '"><textarea maxlength="500" rows="2" placeholder="' + esc(t('Add a reply…')) + '"></textarea>' +
          '<button type="button" class="wa-rcancel">' + esc(t('Cancel')) + '</button><button type="submit"' + (st.busy ? ' disabled' : '') + '>' + esc(t('Reply')) + '</button></form>' : '');
    }
    return '<div class="wa-c' + (top ? '' : ' wa-r') + '" data-cid="' + esc(c.id) + '">' + head + '<div class="wa-body" data-no-i18n>' + bodyHtml(c.body, len()) + '</div>' +
      '<div class="wa-cacts">' + acts + '</div>' + thread + '</div>';
  }
  function findComment(id) {
    for (const c of st.comments || []) { if (String(c.id) === id) return [c, null]; for (const r of c.replies || []) if (String(r.id) === id) return [r, c]; }
    return [null, null];
  }

  // ------------------------------------------------------------------------------ the pane
  function starsHtml(map, r) {
    if (!num(map.stars)) return '';
    let h = ' <span class="wa-stars" data-no-i18n>★' + map.stars.toFixed(2) + '</span>';
    const ms = r && r.mod_stars;
    if (num(ms) && Math.abs(ms - map.stars) >= 0.005) {
      const mods = (r && r.mods) || (st.info.osr.rp && st.info.osr.rp.modsText) || '';
      h += ' <span class="wa-modstars" title="' + esc(t("With the play's mods (+" + mods + ')')) + '" data-no-i18n>' + (ms > map.stars ? '↑' : '↓') + '★' + ms.toFixed(2) + '</span>';
    }
    return h;
  }
  function shareHtml(me) {
    const C = cards();
    if (!me || !C || !C.VIS) return '';
    const o = st.info.osr, r = st.info.rec;
    let cur = '';
    if (o) { if (!(st.owners.length === 1 && isMe(st.owners[0]))) return ''; cur = (row() && row().share) || 'public'; }
    else { if (!r || !r.mine) return ''; cur = r.mine.share || 'players'; }
    const v = C.VIS[cur] || C.VIS.public;
    return '<button type="button" class="wa-vis" title="' + esc(t('Who may watch it')) + '">' + ((C.IC && C.IC[v[1]]) || '') + '<span>' + esc(t(v[0])) + '</span>' + ((C.IC && C.IC.chev) || '›') + '</button>';
  }
  const shareNow = () => { const o = st.info.osr; return o ? (row() && row().share) || 'public' : (st.info.rec.mine && st.info.rec.mine.share) || ''; };
  const pinned = () => (st.info.osr ? !!(row() && row().featured) : !!(st.info.rec.mine && st.info.rec.mine.featured));
  function actionsHtml(me) {
    const o = st.info.osr, r = row();
    const soc = st.social || {};
    let h = '<button type="button" class="wa-like' + (soc.liked ? ' on' : '') + '" title="' + esc(t(soc.liked ? 'Liked' : 'Like')) + '">♥ <span data-no-i18n>' + fmt(soc.likes) + '</span></button>' +
      '<span class="wa-views" data-no-i18n>👁 ' + fmt(soc.views) + '</span>' +
      '<button type="button" class="wa-share" title="' + esc(t('Copy the link')) + '">' + esc(t('Share')) + '</button>' +
      (me ? '<button type="button" class="wa-send" title="' + esc(t('Send it to a friend or a group, as a card in Chat')) + '">' + esc(t('Send')) + '</button>' : '');
    if (o) {
      if (r && r.clip && r.clip.whole) h += '<button type="button" class="wa-whole">' + esc(t('Whole replay')) + '</button>';
      else h += '<a href="#" class="wa-osr" data-wa-link="' + esc('/api/replays/' + enc(o.id) + '/download' + (st.token ? '?k=' + enc(st.token) : '')) + '" title="' + esc(t('The replay file (.osr), to watch in osu!')) + '">.osr</a>';
    }
    const vis = shareHtml(me);
    h += vis;
    if (vis && shareNow() === 'public' && !(o && r && r.player_hid)) {
      const on = pinned();
      h += '<button type="button" class="wa-feature' + (on ? ' on' : '') + '" title="' + esc(t(on ? 'First on your profile: press again and your most watched goes first' : 'Show it first on your profile')) + '">' +
        esc(t(on ? 'Pinned' : 'Pin to profile')) + '</button>';
    }
    if (o && me && playIsMine()) {
      const hid = !!(r && r.player_hid);
      h += '<button type="button" class="wa-hide' + (hid ? ' on' : '') + '" title="' + esc(t(hid ? 'Everyone may see it again (as its uploader shares it)' : 'Only you and its uploader will see it')) + '">' +
        esc(t(hid ? 'Hidden by you' : 'Hide it')) + '</button>';
    }
    if (me && ((o && playIsMine()) || (!o && playedIt() && st.owners.some((x) => !isMe(x))))) {
      const mail = ways.email || (() => { try { return 'removals@' + new URL(ways.origin).hostname; } catch (e) { return ''; } })();
      const tip = t("Ask the site's admins to remove it for everyone" + (o ? ' (hidden at once)' : '') + (mail ? '; or write to ' + mail : ''));
      h += '<button type="button" class="wa-removal" title="' + esc(tip) + '">' + esc(t('Ask to remove it')) + '</button>';
    }
    if (o && me && !keep()) h += '<button type="button" class="wa-report" title="' + esc(t('Tell the admins it breaks the rules')) + '">' + esc(t('Report')) + '</button>';
    return h;
  }
  function playHtml() {
    const o = st.info.osr, r = st.info.rec;
    const line = (label, value) => '<div class="wa-kv"><span>' + esc(label) + '</span> <b data-no-i18n>' + value + '</b></div>';
    if (o && o.rp) {
      const rp = o.rp, rw = o.rec || {};
      const g = grade(rp);
      const pp = num(o.pp) ? o.pp : num(rw.pp) ? rw.pp : null;
      const OP = typeof window !== 'undefined' ? window.OsrPlay : null;
      const mods = OP && typeof OP.modsLine === 'function' ? OP.modsLine(rp) : rp.modsText ? '+' + rp.modsText : '';
      let h = '<div class="wa-score" data-no-i18n><b class="wa-grade' + (g.silver ? ' silver' : '') + '">' + esc(g.g) + '</b> ' + fmt(rp.score) + ' · ' + (Number(rp.accuracy) || 0).toFixed(2) + '%' +
        (pp !== null ? ' · ' + fmt(pp) + 'pp' : '') + ' · ' + fmt(rp.maxCombo) + 'x</div>' +
        '<div class="wa-hits" data-no-i18n>' + [[rp.n300, '300'], [rp.n100, '100'], [rp.n50, '50']].map(([v, k]) => '<span>' + fmt(v) + ' <small>' + k + '</small></span>').join(' ') +
        ' <span>' + fmt(rp.nmiss) + ' <small>' + esc(t('Miss')) + '</small></span></div>';
      h += '<div class="wa-kvs">' + (mods ? line(t('Mods'), esc(mods)) : '<div class="wa-kv"><span>' + esc(t('Mods')) + '</span> <b>' + esc(t('None')) + '</b></div>') + line(t('Played'), esc(date(msOf(rp.playedAt))));
      const th = rw.then || {};
      if (num(th.rank)) {
        let v = '#' + fmt(th.rank);
        if (num(th.rank_after) && th.rank_after !== th.rank) v += ' → #' + fmt(th.rank_after) + ' ' + (th.rank_after < th.rank ? '▲' : '▼') + fmt(Math.abs(th.rank - th.rank_after));
        h += line(t('Rank then'), esc(v));
      }
      if (num(th.country_rank)) h += line(t('Country rank then'), '#' + fmt(th.country_rank));
      if (num(th.pp)) h += line(t('pp then'), fmt(th.pp) + (num(th.gain) && th.gain >= 0.05 ? ' +' + th.gain.toFixed(1) + 'pp' : ''));
      if (num(th.map_rank)) h += line(t('Map rank then'), '#' + fmt(th.map_rank));
      if (st.top) h += line(t('Top play'), '#' + st.top.place + ' (' + st.top.weight + '%)');
      if (rw.uploaded_at) h += line(t('Uploaded'), esc(date(msOf(rw.uploaded_at))));
      h += line(t('Game'), rp.lazer ? 'osu!lazer' : 'osu!stable');
      return '<h3>' + esc(t('The play')) + '</h3>' + h + '</div>';
    }
    if (r) {
      const start = msOf(r.started_at), end = msOf(r.ended_at);
      const ms = num(start) && num(end) ? end - start : r.info && r.info.duration_ms;
      const s = Math.round((Number(ms) || 0) / 1000);
      const info = r.info || {};
      return '<h3>' + esc(t('The play')) + '</h3><div class="wa-kvs">' + line(t('What'), esc((st.hooks && st.hooks.label) || '')) +
        (num(info.rounds) ? line(t('Rounds'), fmt(info.rounds)) : Array.isArray(info.rounds) ? line(t('Rounds'), fmt(info.rounds.length)) : '') +
        (num(info.total_pp) ? line(t('Total'), fmt(info.total_pp) + 'pp') : '') +
        line(t('Length'), Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0')) + line(t('Played'), esc(date(num(end) ? end : msOf(r.created_at)))) + '</div>';
    }
    return '';
  }
  function mapsHtml() {
    const info = st.info, map = info.map || {};
    const plays = Array.isArray(info.runPlays) ? info.runPlays : [];
    if (info.rec && plays.length >= 2) {
      return '<h3>' + esc(t('The maps')) + '</h3>' + plays.map((p) => '<div class="wa-map"' + cover(p.beatmapset_id) + '><div data-no-i18n><b>' + esc((p.artist ? p.artist + ' - ' : '') + (p.title || '')) + '</b>' +
        (p.version ? ' [' + esc(p.version) + ']' : '') + (num(p.stars) ? ' ★' + p.stars.toFixed(2) : '') + (p.mods ? ' +' + esc(p.mods) : '') + ' ' + fmt(p.pp) + 'pp</div>' +
        (p.osr ? '' : '<small>' + esc(t('no replay of it')) + '</small>') +
        (p.beatmap_id ? ' <a href="#" data-wa-link="' + esc(mapPage(p)) + '">' + esc(t('Beatmap page')) + '</a>' : '') + '</div>').join('');
    }
    if (!map.beatmap_id) return '';
    return '<h3>' + esc(t('The map')) + '</h3><div class="wa-map"' + cover(map.beatmapset_id) + '><div data-no-i18n><b>' + esc((map.artist ? map.artist + ' - ' : '') + (map.title || '')) + '</b>' +
      (map.version ? ' [' + esc(map.version) + ']' : '') + (num(map.stars) ? ' ★' + map.stars.toFixed(2) : '') + '</div>' +
      (map.creator ? '<div><span>' + esc(t('mapped by')) + '</span> <span data-no-i18n>' + esc(map.creator) + '</span></div>' : '') +
      '<a href="#" data-wa-link="' + esc(mapPage(map)) + '">' + esc(t('Beatmap page')) + '</a> ' +
      '<a href="#" data-wa-direct="' + esc(map.beatmap_id) + '" data-wa-set="' + esc(map.beatmapset_id || '') + '" title="' + esc(t('Opens it in osu! (osu!direct: osu!supporter)')) + '">osu!direct</a></div>';
  }

  function draw() {
    const el = st.el;
    if (!el) return;
    const info = st.info;
    const o = info.osr, r = info.rec, rw = row(), map = info.map || {};
    const who = whose();
    const me = meNow();
    const clip = rw && rw.clip;
    let title;
    if (clip && clip.name) title = '<span data-no-i18n>' + esc(clip.name) + '</span>';
    else if (o) title = (map.beatmap_id ? '<a href="#" data-wa-link="' + esc(mapPage(map)) + '" data-no-i18n>' + esc(mapLine(map)) + '</a>' : '<span data-no-i18n>' + esc(mapLine(map)) + '</span>') + starsHtml(map, rw);
    else title = r && r.title ? '<span data-no-i18n>' + esc(r.title) + '</span>' : esc(t('Replay'));
    let people = '';
    if (rw && rw.others) people = person(rw.player || {}) + ' <span>' + esc(t('posted by')) + '</span> ' + person(rw.user || {});
    else people = st.owners.map(person).join(' ');
    if (who && me && !isMe(who) && st.rel) {
      const F = { none: ['Follow', ''], sent: ['Following ✓', ''], received: ['Follow back', 'They follow you: follow back and you are friends'], friends: ['Friends ✓', ''] }[st.rel];
      if (F) people += ' <button type="button" class="wa-follow"' + (F[1] ? ' title="' + esc(t(F[1])) + '"' : '') + '>' + esc(t(F[0])) + '</button>';
    }
    const hidNote = o && rw && rw.player_hid ? '<p class="wa-hid">' + esc(t(rw.player && isMe(rw.player) ? 'You hid it: only you and its uploader see it.' : 'Its player hid it: only you and they see it.')) + '</p>' : '';
    const ownsIt = !!(o && rw && st.owners.length === 1 && isMe(st.owners[0]));
    const desc = !(o && rw) ? '' : st.edit && ownsIt
      ? '<form class="wa-dform"><textarea maxlength="500" rows="4" placeholder="' + esc(t('Say something about this play')) + '"></textarea><button type="submit">' + esc(t('Save')) + '</button><button type="button" class="wa-dcancel">' + esc(t('Cancel')) + '</button></form>'
      : (rw.description ? '<div class="wa-desc" data-no-i18n>' + esc(rw.description) + '</div>'
        : '<div class="wa-desc">' + esc(t(ownsIt ? 'Write a few words about this play: what was hard, what you are proud of.' : 'No description.')) + '</div>') +
        (ownsIt ? '<button type="button" class="wa-dedit">' + esc(t('Edit')) + '</button>' : '');
    const cs = st.comments;
    const soc = st.social || {};
    const count = num(soc.comments) ? soc.comments : cs ? cs.length : 0;
    const comments = '<h3 class="wa-count">' + fmt(count) + (count === 1 ? ' comment' : ' comments') + '</h3>' +
      '<button type="button" class="wa-sort' + (st.sort === 'top' ? ' on' : '') + '" data-sort="top">' + esc(t('Top')) + '</button><button type="button" class="wa-sort' + (st.sort === 'new' ? ' on' : '') + '" data-sort="new">' + esc(t('Newest')) + '</button>' +
      (me ? '<form class="wa-form"><textarea maxlength="500" rows="2" placeholder="' + esc(t('Add a comment…')) + '"></textarea>' +
        '<button type="button" class="wa-now" title="' + esc(t("Put the replay's time now in it: a link to that moment")) + '" data-no-i18n>' + timeText(now()) + '</button>' +
        '<button type="submit"' + (st.busy ? ' disabled' : '') + '>' + esc(t('Comment')) + '</button></form>' : '<p>' + esc(t('Sign in with osu! to comment.')) + '</p>') +
      '<div class="wa-list">' + (cs === null ? '' : !cs.length ? '<p>' + esc(t('No comments yet. Be the first!')) + '</p>' : cs.map((c) => commentHtml(c, me, true)).join('')) + '</div>';
    const html = '<div class="wa-head"><b>' + esc(t('About')) + '</b><button type="button" class="wa-close" title="' + esc(t('Close (I)')) + '">×</button></div>' +
      '<h2 class="wa-title">' + title + '</h2><div class="wa-people">' + people + '</div>' +
      '<div class="wa-acts">' + actionsHtml(me) + '</div>' + hidNote + desc + playHtml() + mapsHtml() + comments;
    if (el.__html === html) return;
    // What is being written in any of the forms, its focus and caret, survive the redraw.
    const kept = Array.from(el.querySelectorAll('textarea'), (ta) => [formKey(ta), ta.value]);
    const ae = el.ownerDocument.activeElement;
    const focus = ae && el.contains(ae) && ae.tagName === 'TEXTAREA' ? [formKey(ae), ae.selectionStart, ae.selectionEnd] : null;
    el.innerHTML = html;
    el.__html = html;
    for (const ta of el.querySelectorAll('textarea')) {
      const k = kept.find(([key]) => key === formKey(ta));
      if (k) ta.value = k[1];
      if (focus && focus[0] === formKey(ta)) { ta.focus(); try { ta.setSelectionRange(focus[1], focus[2]); } catch (e) { /* not a text field */ } }
    }
  }
  const formKey = (ta) => { const f = ta.closest('form'); return f ? f.className + ':' + (f.getAttribute('data-cid') || '') : ''; };

  // ------------------------------------------------------------------------------ actions
  function like() {
    if (!canDo()) { ways.toast(t('Sign in with osu! to like it'), true); return; }
    const on = !(st.social && st.social.liked);
    const n = st.n;
    call(q('/api/social/' + st.kind + '/' + enc(st.ref) + '/like'), { method: 'POST', body: JSON.stringify({ on }) }).then((d) => {
      if (n !== st.n) return;
      st.social = Object.assign({}, st.social, d || {}, { liked: on });
      draw();
    }, bad);
  }
  function follow() {
    const who = whose();
    if (!who) return;
    const n = st.n;
    if (st.rel === 'none' || st.rel === 'received') {
      call('/api/friends', { method: 'POST', body: JSON.stringify({ user_id: who.id }) }).then((d) => {
        if (n !== st.n) return;
        st.rel = d && d.status === 'friends' ? 'friends' : 'sent';
        ways.toast(st.rel === 'friends' ? t('You are friends now') : t('Following ' + who.username));
        draw();
      }, bad);
      return;
    }
    const go = () => call('/api/friends/' + enc(who.id), { method: 'DELETE' }).then(() => { if (n === st.n) { st.rel = st.rel === 'friends' ? 'received' : 'none'; draw(); } }, bad);
    if (st.rel === 'friends') ask(t('Unfollow ' + who.username + '? You are no longer friends.')).then((yes) => { if (yes) go(); });
    else go();
  }
  function cardRef() {
    const ref = { kind: st.kind, id: st.ref };
    if (st.token) ref.key = st.token;
    return { kind: 'replay', ref };
  }
  async function send(btn) {
    const n = st.n;
    let friends = [], groups = [];
    try {
      const [f, g] = await Promise.all([call('/api/friends').catch(() => null), call('/api/parties').catch(() => null)]);
      friends = (f && Array.isArray(f.friends) && f.friends) || [];
      groups = (g && Array.isArray(g.parties) && g.parties) || [];
    } catch (e) { /* neither */ }
    if (n !== st.n) return;
    if (!friends.length && !groups.length) { ways.toast(t('Follow each other with someone, or start a group in Chat, to send it'), true); return; }
    const C = cards();
    const items = groups.map((g) => ({ act: 'g:' + g.code, icon: 'people', label: g.title || g.code, desc: '' }))
      .concat(friends.map((f) => ({ act: 'f:' + f.id, icon: '', label: f.username, desc: '' })));
    const pick = (act) => {
      const g = act.startsWith('g:') ? groups.find((x) => 'g:' + x.code === act) : null;
      const f = act.startsWith('f:') ? friends.find((x) => 'f:' + x.id === act) : null;
      if (!g && !f) return;
      const path = g ? '/api/parties/' + enc(g.code) + '/items' : '/api/friends/' + enc(f.id) + '/messages';
      call(path, { method: 'POST', body: JSON.stringify(cardRef()) }).then(() => ways.toast(t('Sent to ' + (g ? g.title || g.code : f.username))), bad);
    };
    if (C && typeof C.openMenu === 'function') C.openMenu(btn, items, pick, false);
  }
  function pickShare(btn) {
    const C = cards();
    if (!C) return;
    const o = st.info.osr, r = st.info.rec;
    const choices = o ? C.FILE_SHARES : (r.mine && Array.isArray(r.mine.shares) ? r.mine.shares : []);
    const cur = shareNow();
    C.openMenu(btn, C.visList(choices, cur), (share) => {
      if (share === cur) return;
      const n = st.n;
      call((o ? '/api/replays/' : '/api/recordings/') + enc(st.ref), { method: 'PATCH', body: JSON.stringify({ share }) }).then((d) => {
        if (n !== st.n || !d) return;
        if (o) {
          const rw = o.rec || (o.rec = {});
          if (d.share) rw.share = d.share;
          if ('link' in d) rw.link = d.link;
          if ('key' in d) { rw.key = d.key || ''; o.key = d.key || ''; st.token = d.key || ''; }
        } else if (d.mine) r.mine = d.mine;
        draw();
      }, bad);
    }, true);
  }
  function feature() {
    const on = !pinned();
    const n = st.n;
    call('/api/me/profile', { method: 'PATCH', body: JSON.stringify({ featured: on ? { kind: st.kind, id: st.ref } : null }) }).then((d) => {
      if (n !== st.n) return;
      const is = !!(d && d.featured && String(d.featured.id) === String(st.ref));
      if (st.info.osr) { const rw = st.info.osr.rec || (st.info.osr.rec = {}); rw.featured = is; } else { st.info.rec.mine = Object.assign({}, st.info.rec.mine, { featured: is }); }
      ways.toast(t(is ? 'First on your profile now' : 'Your most watched goes first on your profile'));
      draw();
    }, bad);
  }
  function hide() {
    const rw = row();
    const on = !(rw && rw.player_hid);
    const n = st.n;
    call('/api/replays/' + enc(st.ref) + '/hide', { method: 'POST', body: JSON.stringify({ on }) }).then((d) => {
      if (n !== st.n) return;
      rw.player_hid = d && d.replay && 'player_hid' in d.replay ? !!d.replay.player_hid : on;
      ways.toast(t(rw.player_hid ? 'Hidden: only you and its uploader see it' : 'Shown again'));
      draw();
    }, bad);
  }
  function removal() {
    const file = !!st.info.osr;
    const n = st.n;
    ask(file ? t('Ask the admins to remove this replay of your play for everyone? It is hidden from all but you and its uploader at once.')
      : t('Ask the admins to remove this replay of your play for everyone?')).then((yes) => {
      if (!yes) return null;
      return call('/api/removal', { method: 'POST', body: JSON.stringify({ kind: st.kind, id: st.ref }) }).then(() => {
        if (n !== st.n) return;
        if (file && row()) row().player_hid = true;
        ways.toast(file ? t('Asked: the admins will remove it (hidden now)') : t('Asked: the admins will remove it'));
        draw();
      });
    }).catch(bad);
  }
  const report = (kind, id) => { if (ways.report) Promise.resolve(ways.report(kind, id)).catch(bad); };

  function commentAct(a) {
    const [c, parent] = findComment(a.dataset.cid);
    if (!c) return;
    const n = st.n;
    if (a.classList.contains('wa-clike')) {
      if (!canDo()) { ways.toast(t('Sign in with osu! to like it'), true); return; }
      call(q('/api/social/comments/' + enc(c.id) + '/like'), { method: 'POST', body: JSON.stringify({ on: !c.liked }) }).then((d) => {
        if (n !== st.n) return;
        if (d) { c.liked = !!d.liked; if (num(d.likes)) c.likes = d.likes; }
        draw();
      }, bad);
    } else if (a.classList.contains('wa-cpin') || a.classList.contains('wa-cheart')) {
      const what = a.classList.contains('wa-cpin') ? 'pin' : 'heart';
      const on = what === 'pin' ? !c.pinned : !c.hearted;
      call(q('/api/social/comments/' + enc(c.id) + '/' + what), { method: 'POST', body: JSON.stringify({ on }) }).then(() => { if (n === st.n) loadComments(n); }, bad);
    } else if (a.classList.contains('wa-creport')) report('comment', c.id);
    else if (a.classList.contains('wa-reply')) {
      st.replyTo = String((parent || c).id);
      draw();
      const ta = st.el.querySelector('.wa-rform textarea');
      if (ta) { if (!ta.value && c.user) ta.value = '@' + c.user.username + ' '; ta.focus(); }
    } else if (a.classList.contains('wa-more')) {
      const id = String(c.id);
      if (st.open.has(id)) st.open.delete(id); else st.open.add(id);
      draw();
    } else if (a.classList.contains('wa-cdel')) {
      ask(t('Delete this comment?')).then((yes) => {
        if (!yes) return null;
        return call('/api/social/comments/' + enc(c.id), { method: 'DELETE' }).then((d) => {
          if (n !== st.n) return;
          if (parent) parent.replies = parent.replies.filter((x) => x !== c);
          else st.comments = st.comments.filter((x) => x !== c);
          const was = st.social && num(st.social.comments) ? st.social.comments : (st.comments || []).length + 1;
          st.social = Object.assign({}, st.social, { comments: d && num(d.comments) ? d.comments : Math.max(0, was - 1) });
          draw();
        });
      }).catch(bad);
    }
  }

  function onClick(e) {
    const a = e.target.closest('a, button');
    if (!a || !st.el) return;
    const info = st.info;
    if (a.matches('[data-wa-seek]')) {
      e.preventDefault();
      if (st.hooks.seek) st.hooks.seek(Number(a.getAttribute('data-wa-seek')));
      // On a narrow screen the pane covers the picture: it steps aside.
      if (typeof window !== 'undefined' && window.innerWidth <= 900 && st.hooks.toggle) st.hooks.toggle(false);
      return;
    }
    if (a.matches('[data-wa-user]')) { e.preventDefault(); if (st.hooks.close) st.hooks.close(); if (ways.channel) ways.channel(Number(a.getAttribute('data-wa-user'))); return; }
    if (a.matches('[data-wa-link]')) {
      e.preventDefault();
      let url = a.getAttribute('data-wa-link');
      try { url = new URL(url, ways.origin || undefined).href; } catch (err) { /* as it is */ }
      if (ways.link) ways.link(url);
      return;
    }
    // The osu!direct link opens the map in osu! through the app's own map opener: the system
    // opener the other links go to takes web addresses only.
    if (a.matches('[data-wa-direct]')) {
      e.preventDefault();
      const id = Number(a.getAttribute('data-wa-direct')), set = Number(a.getAttribute('data-wa-set')) || null;
      const play = ways.playMap || (UU() && UU().playMap);
      if (play) Promise.resolve(play(id, set)).catch(() => {});
      return;
    }
    if (a.dataset.cid && !a.closest('form')) { commentAct(a); return; }
    const is = (c) => a.classList.contains(c);
    if (is('wa-now')) {
      const ta = st.el.querySelector('.wa-form textarea');
      if (ta) { const at = ta.selectionStart || ta.value.length; const ins = timeText(now()) + ' '; ta.value = ta.value.slice(0, at) + ins + ta.value.slice(at); ta.focus(); ta.setSelectionRange(at + ins.length, at + ins.length); }
    } else if (is('wa-rcancel')) { st.replyTo = null; draw(); }
    else if (is('wa-dedit')) {
      st.edit = true;
      draw();
      const ta = st.el.querySelector('.wa-dform textarea');
      if (ta) { ta.value = (row() && row().description) || ''; ta.focus(); }
    } else if (is('wa-dcancel')) { st.edit = false; draw(); }
    else if (is('wa-close')) { if (st.hooks.toggle) st.hooks.toggle(false); }
    else if (is('wa-share')) { if (st.hooks.share) st.hooks.share(); }
    else if (is('wa-sort')) { st.sort = a.getAttribute('data-sort') === 'new' ? 'new' : 'top'; loadComments(st.n); }
    else if (is('wa-like')) like();
    else if (is('wa-follow')) follow();
    else if (is('wa-send')) send(a);
    else if (is('wa-whole')) { const w = row() && row().clip && row().clip.whole; if (w && ways.file) ways.file(w); }
    else if (is('wa-vis')) pickShare(a);
    else if (is('wa-feature')) feature();
    else if (is('wa-hide')) hide();
    else if (is('wa-removal')) removal();
    else if (is('wa-report')) report('replay', info.osr ? info.osr.id : st.ref);
  }

  function onSubmit(e) {
    const f = e.target;
    if (f.matches('.wa-dform')) {
      e.preventDefault();
      const text = f.querySelector('textarea').value;
      const btn = f.querySelector('[type=submit]');
      btn.disabled = true;
      const n = st.n;
      const o = st.info.osr;
      call('/api/replays/' + enc(o.id), { method: 'PATCH', body: JSON.stringify({ description: text }) }).then((d) => {
        if (n !== st.n) return;
        o.rec.description = d && typeof d.description === 'string' ? d.description : text;
        st.edit = false;
        ways.toast(t('Saved'));
        draw();
      }, bad).then(() => { btn.disabled = false; });
      return;
    }
    if (!f.matches('.wa-form, .wa-rform')) return;
    e.preventDefault();
    const ta = f.querySelector('textarea');
    const text = ta.value.trim();
    if (!text) return;
    const parent = f.matches('.wa-rform') ? f.getAttribute('data-cid') : null;
    const n = st.n;
    st.busy = true;
    draw();
    const body = parent ? { text, parent: isNaN(Number(parent)) ? parent : Number(parent) } : { text };
    call(q('/api/social/' + st.kind + '/' + enc(st.ref) + '/comments'), { method: 'POST', body: JSON.stringify(body) }).then((d) => {
      if (n !== st.n) return;
      ta.value = '';
      const c = d && d.comment;
      if (c && parent) {
        const [top] = findComment(parent);
        if (top) { top.replies = (top.replies || []).concat([c]); st.open.add(String(top.id)); }
        st.replyTo = null;
      } else if (c) st.comments = [c].concat(st.comments || []);
      if (d && num(d.comments)) st.social = Object.assign({}, st.social, { comments: d.comments });
    }, bad).then(() => { if (n === st.n) { st.busy = false; draw(); } });
  }

  // ------------------------------------------------------------------------------ loading
  function loadComments(n) {
    return call(q('/api/social/' + st.kind + '/' + enc(st.ref) + '/comments?sort=' + st.sort)).then((d) => {
      if (n === st.n) { st.comments = d && Array.isArray(d.comments) ? d.comments : []; draw(); }
    }, () => { if (n === st.n) { st.comments = st.comments || []; draw(); } });
  }

  async function load(n) {
    try { const s = await call(q('/api/social/' + st.kind + '/' + enc(st.ref))); if (n === st.n) st.social = s || null; } catch (e) { /* an older service */ }
    if (n !== st.n) return;
    draw();
    await loadComments(n);
    if (n !== st.n) return;
    const who = whose();
    const o = st.info.osr;
    const map = st.info.map || {};
    const at = o && o.rp ? msOf(o.rp.playedAt) : NaN;
    if (o && who && map.beatmap_id && num(at)) {
      try {
        const d = await call('/api/users/' + enc(who.id) + '/top');
        if (n !== st.n) return;
        st.top = topPlace(d && d.plays, map.beatmap_id, at);
        draw();
      } catch (e) { /* a player without top plays */ }
    }
    if (n !== st.n) return;
    if (who && meNow() && !isMe(who)) {
      try {
        const p = await call('/api/users/' + enc(who.id) + '/profile');
        if (n !== st.n) return;
        st.rel = (p && p.relation) || 'none';
        st.follows = p ? p.follows : null;
        draw();
      } catch (e) { /* no follow button */ }
    }
  }

  const STYLE = '.wa{display:flex;flex-direction:column;gap:8px;padding:12px;overflow:auto}.wa-head{display:flex;justify-content:space-between;align-items:center}' +
    '.wa-acts,.wa-people,.wa-cacts{display:flex;flex-wrap:wrap;gap:6px;align-items:center}.wa-person img,.wa-hearted img{width:20px;height:20px;border-radius:50%;vertical-align:middle;margin-right:4px}' +
    '.wa-acts .on,.wa-cacts .on,.wa-sort.on{font-weight:700}.wa-grade.silver{color:#c8d0dc}.wa-kv{display:flex;gap:6px}.wa-kv span{opacity:.7}.wa-map{padding:8px;border-radius:8px;background:var(--cover,none) center/cover}' +
    '.wa-c{padding:6px 0}.wa-r{margin-left:24px}.wa-body{white-space:pre-wrap;overflow-wrap:anywhere}.wa-time{padding:0 2px}.wa-hid{opacity:.8;font-style:italic}.wa-vis svg{width:14px;height:14px}';
  function styleOnce() {
    if (document.getElementById('wa-style')) return;
    const s = document.createElement('style');
    s.id = 'wa-style';
    s.textContent = STYLE;
    document.head.appendChild(s);
  }

  function attach(player, info, hooks) {
    detach();
    if (!info || (!info.osr && !info.rec) || !ways.api) return;
    st.n++;
    st.info = info; st.hooks = hooks || {};
    st.kind = info.osr ? 'file' : 'rec';
    st.ref = info.osr ? info.osr.id : info.rec.id;
    st.token = info.osr ? info.osr.key || '' : info.rec.token || '';
    Object.assign(st, { social: null, comments: null, rel: null, follows: null, top: null, watched: false, sort: 'top', edit: false, replyTo: null, busy: false });
    st.open = new Set();
    st.owners = info.osr ? (info.osr.rec && info.osr.rec.user ? [info.osr.rec.user] : []) : (Array.isArray(info.rec.owners) ? info.rec.owners : []);
    st.owner = st.owners.length === 1 ? st.owners[0] : null;
    st.player = info.osr && info.osr.rec && info.osr.rec.others ? info.osr.rec.player || null : null;
    styleOnce();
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

  const WatchAbout = { attach, started, detach, use(w) { Object.assign(ways, w || {}); }, get open() { return !!st.info; }, grade, topPlace };
  if (hasDoc) window.WatchAbout = WatchAbout;
  if (typeof module === 'object' && module && module.exports) module.exports = WatchAbout;
})();
