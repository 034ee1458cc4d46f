// ReplayCards: the one place the hub draws a replay, a recording kept on the service (duel, ranked
// match, speedrun, clip) or a replay file on a profile, as a picture card or a list row, with the
// player's own buttons and the small menus under them; the shared words and formatters of replays
// and the grade of a replay file. Builds markup strings only: every outside text is escaped,
// pictures come from https addresses or numeric set ids, nothing outside reaches a style or handler.
(function (root) {
  'use strict';

  // One pass over the text: most hold none of the five characters and are given back as they
  // are; the others are copied once, in pieces between the characters replaced.
  // Kept here beside U.esc: node and the pages benchmark load this file without the shared runtime.
  const esc = (v) => {
    if (v == null) return '';
    const s = typeof v === 'string' ? v : String(v);
    let out = '', at = 0;
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      let as;
      if (c === 38) as = '&amp;';
      else if (c === 60) as = '&lt;';
      else if (c === 62) as = '&gt;';
      else if (c === 34) as = '&quot;';
      else if (c === 39) as = '&#39;';
      else continue;
      out += s.slice(at, i) + as;
      at = i + 1;
    }
    return at === 0 ? s : out + s.slice(at);
  };
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
  // An id that may go into markup and addresses: a whole positive number, else 0.
  const idOf = (v) => {
    if (typeof v === 'number') return Number.isInteger(v) && v > 0 ? v : 0;
    if (typeof v === 'string' && /^\d{1,15}$/.test(v)) return Number(v);
    return 0;
  };
  // Whole numbers with a comma between thousands, as toLocaleString('en-US') writes them; that call
  // is kept for what plain digits cannot say the same way (-0, 1e21 and beyond).
  const group = (v) => {
    const n = Math.round(num(v));
    if (n === 0 || !(n > -1e21 && n < 1e21)) return n.toLocaleString('en-US');
    const digits = String(n < 0 ? -n : n);
    let out = digits.length % 3 ? digits.slice(0, digits.length % 3) : digits.slice(0, 3);
    for (let i = out.length; i < digits.length; i += 3) out += ',' + digits.slice(i, i + 3);
    return n < 0 ? '-' + out : out;
  };
  // U is a top-level name of the shared script, not a property of the window.
  const loc = () => { try { return typeof U !== 'undefined' && U && typeof U.loc === 'function' ? U.loc() : []; } catch (e) { return []; } };
  const t = (s) => { try { return root.I18N && typeof root.I18N.t === 'function' ? root.I18N.t(s) : s; } catch (e) { return s; } };
  const cfg = (k, d) => (root.CONFIG && root.CONFIG[k] ? String(root.CONFIG[k]) : d);

  const svg = (body) => '<svg class="rc-ic" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + body + '</svg>';
  const IC = {
    play: svg('<path d="M8 5.5v13l10.5-6.5z"/>'),
    star: svg('<path d="m12 3.5 2.6 5.3 5.9.9-4.3 4.1 1 5.8-5.2-2.7-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z"/>'),
    link: svg('<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1"/><path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>'),
    del: svg('<path d="M4.5 7h15M10 7V4.5h4V7M6.5 7l1 13h9l1-13M10 11v5M14 11v5"/>'),
    film: svg('<rect x="3.5" y="5" width="17" height="14" rx="2"/><path d="M7.5 5v14M16.5 5v14M3.5 9.5h4M3.5 14.5h4M16.5 9.5h4M16.5 14.5h4"/>'),
    search: svg('<circle cx="10.5" cy="10.5" r="6.5"/><path d="m15.5 15.5 5 5"/>'),
    grid: svg('<rect x="4" y="4" width="7" height="7" rx="1.5"/><rect x="13" y="4" width="7" height="7" rx="1.5"/><rect x="4" y="13" width="7" height="7" rx="1.5"/><rect x="13" y="13" width="7" height="7" rx="1.5"/>'),
    list: svg('<path d="M8.5 6.5h11M8.5 12h11M8.5 17.5h11M4.5 6.5h.01M4.5 12h.01M4.5 17.5h.01"/>'),
    up: svg('<path d="M12 19.5v-14M6 11l6-6 6 6"/>'),
    globe: svg('<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c2.6 2.7 3.8 5.7 3.8 9s-1.2 6.3-3.8 9c-2.6-2.7-3.8-5.7-3.8-9S9.4 5.7 12 3z"/>'),
    lock: svg('<rect x="5" y="10.5" width="14" height="10" rx="2"/><path d="M8 10.5V8a4 4 0 0 1 8 0v2.5"/>'),
    people: svg('<circle cx="9" cy="9" r="3.5"/><path d="M2.5 19.5c.9-3.2 3.4-5 6.5-5s5.6 1.8 6.5 5"/><path d="M15.5 5.8a3.5 3.5 0 0 1 0 6.4M18 14.8c1.7.7 2.9 2.3 3.5 4.7"/>'),
    chev: svg('<path d="m9 6 6 6-6 6"/>'),
    more: svg('<circle cx="12" cy="5.5" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="12" cy="18.5" r="1"/>'),
    down: svg('<path d="m6 9 6 6 6-6"/>'),
    check: svg('<path d="m5 12.5 4.5 4.5L19 7.5"/>'),
  };

  const VIS = {
    private: ['Private', 'lock', 'Only you'],
    players: ['Private', 'lock', 'Only the players'],
    friends: ['Friends', 'people', 'The players and your friends'],
    link: ['Listed', 'link', 'Your friends, and anyone with the link'],
    public: ['Public', 'globe', 'Anyone: on your profile too'],
  };
  const visOf = (k) => (Object.prototype.hasOwnProperty.call(VIS, k) ? VIS[k] : VIS.public);
  const FILE_SHARES = ['private', 'link', 'public'];
  const KIND_NAME = { duel: 'Duel', ranked: 'Ranked', run: 'Speedrun', clip: 'Clip', file: 'File' };
  const kindName = (k) => (Object.prototype.hasOwnProperty.call(KIND_NAME, k) ? KIND_NAME[k] : 'Replay');
  const QUEUES = { '1v1': '1v1', '2v2': '2v2', '1v1rx': '1v1 Relax', '2v2rx': '2v2 Relax' };
  const STATUS = { ranked: 'Ranked', approved: 'Approved', qualified: 'Qualified', loved: 'Loved', pending: 'Pending', wip: 'WIP', graveyard: 'Graveyard' };
  const THUMBS = ['status', 'pp', 'score', 'acc', 'combo', 'rank', 'stars', 'mods'];

  // ---- formatters ---------------------------------------------------------------------------------
  function mb(v) {
    const b = num(v);
    const m = b / 1048576;
    if (m < 0.1) return (b === 0 ? 0 : Math.max(1, Math.round(b / 1024))) + ' KB';
    return (m < 10 ? m.toFixed(1) : String(Math.round(m))) + ' MB';
  }
  const pad2 = (n) => String(n).padStart(2, '0');
  function dur(ms) {
    const s = Math.max(0, Math.round(num(ms) / 1000));
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, sec = s % 60;
    return s >= 3600 ? h + ':' + pad2(m) + ':' + pad2(sec) : Math.floor(s / 60) + ':' + pad2(sec);
  }
  function day(ms) {
    if (ms == null || ms === '' || !num(ms)) return '';
    try { return new Date(num(ms)).toLocaleDateString(loc(), { day: 'numeric', month: 'short' }); } catch (e) { return ''; }
  }
  function ago(ms, now) {
    const s = Math.max(0, ((now == null ? Date.now() : now) - num(ms)) / 1000);
    if (s < 60) return 'just now';
    let k, unit;
    if (s < 3600) { k = s / 60; unit = 'minute'; }
    else if (s < 86400) { k = s / 3600; unit = 'hour'; }
    else if (s < 7 * 86400) { k = s / 86400; unit = 'day'; }
    else if (s < 30 * 86400) { k = s / 604800; unit = 'week'; }
    else if (s < 365 * 86400) { k = s / 2592000; unit = 'month'; }
    else { k = s / 31536000; unit = 'year'; }
    const n = Math.max(1, Math.floor(k));
    return n + ' ' + unit + (n === 1 ? '' : 's') + ' ago';
  }
  const noZero = (text) => text.replace(/\.0$/, '');
  function many(v) {
    const n = num(v);
    if (n < 1000) return String(n);
    if (n < 1000000) return noZero(n < 10000 ? (n / 1000).toFixed(1) : String(Math.round(n / 1000))) + 'K';
    return noZero(n < 10000000 ? (n / 1000000).toFixed(1) : String(Math.round(n / 1000000))) + 'M';
  }
  // A place on a board: the text and its medal, or null.
  function placeText(n) {
    const p = Math.floor(num(n));
    if (!(p > 0)) return null;
    if (p <= 3) return { text: ['1st', '2nd', '3rd'][p - 1], medal: ['gold', 'silver', 'bronze'][p - 1] };
    if (p < 1000) return { text: '#' + p, medal: '' };
    if (p < 10000) return { text: '#' + (Math.floor(p / 100) / 10).toFixed(1) + 'k', medal: '' };
    return { text: '#' + Math.floor(p / 1000) + 'k', medal: '' };
  }
  function placeChip(n, of, board) {
    const p = placeText(n);
    if (!p) return '';
    const tip = '#' + group(n) + (num(of) > 0 ? ' of ' + group(of) : '') + (board ? ' on ' + board : '');
    return '<span class="rc-place' + (p.medal ? ' rc-' + p.medal : '') + '" title="' + esc(tip) + '">' + esc(p.text) + '</span>';
  }
  function mapName(m) {
    if (!m || !m.title) return '';
    const base = m.artist ? m.artist + ' - ' + m.title : String(m.title);
    return base + (m.version ? ' [' + m.version + ']' : '');
  }
  function coverUrl(setId, form) {
    const id = idOf(setId);
    return id ? cfg('COVER_URL', 'https://assets.ppy.sh') + '/beatmaps/' + id + '/covers/' + (form || 'card@2x') + '.jpg' : '';
  }
  // The style attribute of a picture: its address built from a numeric set id only.
  function cover(setId, form) {
    const u = coverUrl(setId, form);
    return u ? ' style="--cover:url(&quot;' + esc(u) + '&quot;)"' : '';
  }
  function avatarOf(p) {
    const a = p && typeof p.avatar_url === 'string' ? p.avatar_url : '';
    if (/^https:\/\/[^\s"'<>()\\]+$/i.test(a)) return a;
    const id = idOf(p && p.id);
    return id ? cfg('AVATAR_URL', 'https://a.ppy.sh') + '/' + id : '';
  }

  // ---- the grade of a replay file ----------------------------------------------------------------------
  function gradeOf(f) {
    const file = f || {};
    if (file.rank != null && file.rank !== '') {
      const r = String(file.rank);
      const g = r === 'XH' || r === 'X' ? 'SS' : r === 'SH' ? 'S' : r;
      return { g, silver: /H$/.test(r) };
    }
    const c300 = num(file.n300), c100 = num(file.n100), c50 = num(file.n50), miss = num(file.nmiss);
    const n = c300 + c100 + c50 + miss;
    const p = n ? c300 / n : 0;
    const hasMiss = miss > 0;
    let g;
    if (p === 1) g = 'SS';
    else if (p > 0.9 && c50 / n <= 0.01 && !hasMiss) g = 'S';
    else if ((p > 0.8 && !hasMiss) || p > 0.9) g = 'A';
    else if ((p > 0.7 && !hasMiss) || p > 0.8) g = 'B';
    else if (p > 0.6) g = 'C';
    else g = 'D';
    return { g, silver: (g === 'SS' || g === 'S') && /HD|FL/.test(String(file.mods || '')) };
  }

  // ---- what a recording was -----------------------------------------------------------------------------
  const info = (r) => (r && r.info && typeof r.info === 'object' ? r.info : {});
  function sourceKind(r) {
    const i = info(r);
    return r && r.kind === 'clip' && i.source && i.source.kind ? i.source.kind : r && r.kind;
  }
  function names(list) {
    return (Array.isArray(list) ? list : []).map((p) => (p && p.username != null ? String(p.username) : '')).filter(Boolean);
  }
  function about(r, date) {
    const i = info(r);
    const bits = [];
    if (r && r.kind === 'clip') {
      bits.push(t('Clip of ') + (i.source && i.source.title ? String(i.source.title) : t('a replay')));
      bits.push(dur(num(i.to) - num(i.from)));
    }
    const kind = sourceKind(r);
    if (!(r && r.kind === 'clip')) {
      if (kind === 'ranked') {
        const q = i.queue != null ? (Object.prototype.hasOwnProperty.call(QUEUES, i.queue) ? QUEUES[i.queue] : String(i.queue)) : '';
        bits.push(t('Ranked ') + q);
        const rounds = Array.isArray(i.rounds) ? i.rounds.length : 0;
        bits.push(rounds + t(rounds === 1 ? ' round' : ' rounds'));
        const teams = i.teams && typeof i.teams === 'object' ? i.teams : {};
        const win = i.winner != null && Object.prototype.hasOwnProperty.call(teams, i.winner) ? names(teams[i.winner]) : [];
        bits.push(win.length ? win.join(' & ') + t(' won') : t('no contest'));
        if (r.started_at != null && r.ended_at != null) bits.push(dur(num(r.ended_at) - num(r.started_at)));
      } else if (kind === 'run') {
        if (i.total_pp != null && Number.isFinite(Number(i.total_pp))) bits.push(Math.round(num(i.total_pp)) + 'pp');
        if (i.duration_ms != null) bits.push(dur(i.duration_ms));
        if (i.player && i.player.username) bits.push(String(i.player.username));
      } else if (i.map && typeof i.map === 'object') {
        bits.push((i.mode || '1v1') + t(' duel'));
        bits.push(String(i.map.title || '') + (i.map.version ? ' [' + i.map.version + ']' : ''));
      }
    }
    if (date !== false) bits.push(day(r && (r.ended_at || r.created_at)));
    if (r && r.mine && r.bytes != null) bits.push(mb(r.bytes));
    return bits.filter((b) => b !== '' && b != null).join(' · ');
  }
  function recSet(r) {
    const i = info(r);
    if (i.map && idOf(i.map.beatmapset_id)) return idOf(i.map.beatmapset_id);
    if (Array.isArray(i.rounds) && i.rounds[0] && idOf(i.rounds[0].beatmapset_id)) return idOf(i.rounds[0].beatmapset_id);
    return 0;
  }
  function recLength(r) {
    const i = info(r);
    if (r.kind === 'clip') return num(i.to) - num(i.from);
    if (r.kind === 'run') return null;
    return r.ended_at && r.started_at ? num(r.ended_at) - num(r.started_at) : null;
  }

  // ---- the picture of a speedrun --------------------------------------------------------------------------
  function runCuts(i) {
    const sets = (Array.isArray(i && i.sets) ? i.sets : []).map(idOf).filter(Boolean).slice(0, 4);
    if (!sets.length) return '<span class="rc-cuts rc-cuts-0"></span>';
    const form = sets.length === 1 ? 'card@2x' : 'list@2x';
    return '<span class="rc-cuts rc-cuts-' + sets.length + '">' + sets.map((s, k) => '<i class="rc-cut" style="--k:' + k + ';--n:'
      + sets.length + ';--cover:url(&quot;' + esc(coverUrl(s, form)) + '&quot;)"></i>').join('') + '</span>';
  }
  function runTime(ms) {
    const cs = Math.floor(Math.max(0, num(ms)) / 10);
    const h = Math.floor(cs / 360000), m = Math.floor(cs / 6000) % 60, s = Math.floor(cs / 100) % 60;
    return (h ? h + ':' + pad2(m) : String(m)) + ':' + pad2(s) + '.' + pad2(cs % 100);
  }
  function runCategory(i) {
    if (i && i.kind === 'target') {
      const goal = Math.round(num(i.target_pp));
      return goal >= 1000 && goal % 1000 === 0 ? goal / 1000 + 'kPP%' : goal + 'PP%';
    }
    return num(i && i.limit_min) + '-min total pp';
  }
  function runShot(i, opts) {
    const x = i || {};
    let big, under;
    if (x.kind === 'target') {
      big = runTime(x.duration_ms);
      under = num(x.total_pp).toFixed(1) + ' / ' + Math.round(num(x.target_pp)) + 'pp';
    } else {
      big = num(x.total_pp).toFixed(1) + 'pp';
      const n = num(x.plays);
      under = n + (n === 1 ? ' map' : ' maps');
    }
    const place = opts && opts.place && x.place ? placeChip(x.place.place, x.place.of, 'its leaderboard now') : '';
    return runCuts(x) + '<span class="rc-timer"><span class="rc-timer-h"><b data-no-i18n>osu!</b> <span>' + esc(runCategory(x))
      + '</span></span><span class="rc-timer-big">' + esc(big) + '</span><span class="rc-timer-u">' + esc(under) + '</span></span>' + place;
  }

  // ---- buttons and chips ---------------------------------------------------------------------------------
  function visBtn(kind, id, share) {
    const v = visOf(share);
    return '<button type="button" class="rc-vis" data-rpl-vis="' + kind + ':' + esc(id) + '" title="Who may watch it" aria-haspopup="menu">'
      + IC[v[1]] + '<span>' + esc(t(v[0])) + '</span>' + IC.down + '</button>';
  }
  function starBtn(kind, id, on) {
    const tip = kind === 'rec'
      ? (on ? 'Starred: kept when your room is short' : 'Star: keep it when your room is short')
      : (on ? 'Starred: one of your favourites' : 'Star: one of your favourites');
    return '<button type="button" class="rc-star' + (on ? ' on' : '') + '" data-rpl-star="' + kind + ':' + esc(id) + '" title="' + esc(tip)
      + '" aria-label="' + esc(tip + (on ? ' (click to unstar)' : '')) + '" aria-pressed="' + (on ? 'true' : 'false') + '">' + IC.star + '</button>';
  }
  function moreBtn(kind, id) {
    return '<button type="button" class="rc-more" data-rpl-menu="' + kind + ':' + esc(id) + '" aria-label="More" title="More" aria-haspopup="menu">' + IC.more + '</button>';
  }
  function visChip(share) {
    if (!share || !Object.prototype.hasOwnProperty.call(VIS, share) || share === 'public') return '';
    const v = VIS[share];
    return '<span class="rc-chip rc-share">' + IC[v[1]] + esc(t(v[0])) + '</span>';
  }
  function seen(views, at) {
    const bits = [];
    if (views != null && Number.isFinite(Number(views))) {
      const n = num(views);
      bits.push(n === 0 ? t('No views') : many(n) + (n === 1 ? t(' view') : t(' views')));
    }
    if (at) bits.push(ago(at));
    return bits.length ? '<span class="rc-seen">' + esc(bits.join(' · ')) + '</span>' : '';
  }
  function whoPic(players) {
    const first = players[0];
    const id = idOf(first && first.id);
    const src = avatarOf(first);
    return '<a class="rc-av" href="/u/' + id + '" data-rpl-user="' + id + '">' + (src ? '<img src="' + esc(src) + '" alt="" loading="lazy">' : '') + '</a>';
  }
  function whoNames(players) {
    const id = idOf(players[0] && players[0].id);
    return '<a class="rc-who" href="/u/' + id + '" data-rpl-user="' + id + '" data-nm="' + id + '" data-no-i18n>'
      + esc(names(players).join(' & ')) + '</a>';
  }

  // ---- a recording ----------------------------------------------------------------------------------------
  function rec(r, opts) {
    const o = Object.assign({ grid: true, bare: false, tag: '', acts: null }, opts || {});
    const card = r || {};
    const id = idOf(card.id) || esc(card.id);
    const i = info(card);
    const owners = (Array.isArray(card.owners) ? card.owners : []).filter((p) => p && typeof p === 'object');
    const whose = !card.mine && !o.bare && owners.length > 0;
    const title = card.title != null ? String(card.title) : '';
    const len = recLength(card);
    const starred = !!(card.mine && card.mine.star);
    const isRun = card.kind === 'run';
    const pic = isRun ? runShot(i, { place: o.grid }) : '';
    const set = recSet(card);
    const acts = o.acts != null ? String(o.acts)
      : (!o.bare && card.mine ? visBtn('rec', id, card.mine.share) + starBtn('rec', id, starred) + moreBtn('rec', id) : '');
    const chip = '<span class="rc-kind">' + esc(t(kindName(card.kind))) + '</span>';
    const tag = o.tag ? '<span class="rc-tag">' + esc(o.tag) + '</span>' : '';
    if (!o.grid) {
      return '<div class="rc-row' + (starred ? ' starred' : '') + '" data-rpl="' + id + '">'
        + '<button type="button" class="rc-thumb' + (isRun ? ' rc-run' : '') + '" data-rpl-watch="' + id + '" aria-label="' + esc(t('Watch ') + title) + '"'
        + (isRun ? '' : cover(set)) + '>' + pic + '<span class="rc-playic">' + IC.play + '</span>' + chip + tag + '</button>'
        + '<span class="rc-words"><b class="rc-title" data-no-i18n>' + esc(title) + '</b>'
        + (whose ? whoNames(owners) : '') + '<span class="rc-about">' + esc(about(card, true)) + '</span></span>'
        + (acts ? '<span class="rc-acts">' + acts + '</span>' : '') + '</div>';
    }
    return '<div class="rc-card' + (starred ? ' starred' : '') + '" data-rpl="' + id + '">'
      + '<button type="button" class="rc-pic' + (isRun ? ' rc-run' : '') + '" data-rpl-watch="' + id + '" aria-label="' + esc(t('Watch ') + title) + '"'
      + (isRun ? '' : cover(set)) + '>' + pic + '<span class="rc-playic">' + IC.play + '</span>' + chip
      + (len != null && len > 0 ? '<span class="rc-len">' + esc(dur(len)) + '</span>' : '') + tag + '</button>'
      + '<div class="rc-body">' + (whose ? whoPic(owners) : '') + '<div class="rc-words"><b class="rc-title" data-no-i18n>' + esc(title) + '</b>'
      + (whose ? whoNames(owners) : '') + '<span class="rc-about">' + esc(about(card, false)) + '</span>'
      + seen(card.social && card.social.views, card.ended_at || card.created_at) + '</div>'
      + (acts ? '<div class="rc-acts">' + acts + '</div>' : '') + '</div></div>';
  }

  // ---- a replay file --------------------------------------------------------------------------------------
  function autoThumb(f) {
    return ['status', num(f && f.pp) > 0 ? 'pp' : 'score', 'rank'];
  }
  function thumbChip(key, f) {
    const m = f.map && typeof f.map === 'object' ? f.map : {};
    switch (key) {
      case 'status': return Object.prototype.hasOwnProperty.call(STATUS, m.status) ? '<span class="rc-chip rc-st-' + esc(m.status) + '">' + esc(t(STATUS[m.status])) + '</span>' : '';
      case 'pp': return num(f.pp) > 0 ? '<span class="rc-chip">' + esc(group(f.pp)) + 'pp</span>' : '';
      case 'score': return num(f.score) > 0 ? '<span class="rc-chip">' + esc(group(f.score)) + '</span>' : '';
      case 'acc': return f.accuracy != null && Number.isFinite(Number(f.accuracy)) ? '<span class="rc-chip">' + num(f.accuracy).toFixed(2) + '%</span>' : '';
      case 'combo': return num(f.max_combo) > 0 ? '<span class="rc-chip">' + esc(group(f.max_combo)) + 'x</span>' : '';
      case 'rank': return placeChip(f.map_rank, 0, "its map's leaderboard");
      case 'stars': {
        const s = num(f.stars) > 0 ? num(f.stars) : num(m.stars);
        return s > 0 ? '<span class="rc-chip">★' + s.toFixed(2) + '</span>' : '';
      }
      case 'mods': return f.mods ? '<span class="rc-chip">+' + esc(f.mods) + '</span>' : '';
      default: return '';
    }
  }
  function fileTitle(f) {
    if (f.clip && f.clip.name) return String(f.clip.name);
    const n = mapName(f.map);
    return n || t('A replay file');
  }
  function file(f0, opts) {
    const f = f0 || {};
    const o = Object.assign({ grid: true, bare: false, tag: '', acts: null }, opts || {});
    if (o.own === undefined) o.own = !o.bare;
    const social = o.social !== undefined ? o.social : f.social;
    const id = idOf(f.id) || esc(f.id);
    const m = f.map && typeof f.map === 'object' ? f.map : {};
    const whoP = f.others ? f.player : f.user;
    const whoKnown = !!(whoP && idOf(whoP.id));
    const whose = whoKnown && (!!f.others || (!o.own && !o.bare));
    const title = fileTitle(f);
    const bits = [];
    const pname = f.player && f.player.username != null ? String(f.player.username) : '';
    if (pname && ((!o.grid && whose) || (f.others && !idOf(f.player && f.player.id)))) bits.push(pname);
    if (f.others && !o.own && f.user && f.user.username) bits.push('posted by ' + String(f.user.username));
    if (f.mods) bits.push('+' + f.mods + (f.speed ? ' ' + f.speed : ''));
    if (f.accuracy != null && Number.isFinite(Number(f.accuracy))) bits.push(num(f.accuracy).toFixed(2) + '%');
    bits.push(num(f.max_combo) + 'x');
    if (f.pp != null && Number.isFinite(Number(f.pp)) && num(f.pp) > 0) bits.push(Math.round(num(f.pp)) + 'pp');
    if (!o.grid) { const d = day(f.uploaded_at || f.played_at); if (d) bits.push(d); }
    if (o.own && !f.clip && f.size != null && num(f.size) > 0) bits.push(mb(f.size));
    const acts = o.acts != null ? String(o.acts)
      : (o.own ? visBtn('file', id, f.share || 'public') + (Object.prototype.hasOwnProperty.call(f, 'star') ? starBtn('file', id, !!f.star) : '') + moreBtn('file', id) : '');
    const hits = num(f.n300) + num(f.n100) + num(f.n50) + num(f.nmiss) > 0;
    const gr = hits ? gradeOf(f) : null;
    const badge = gr ? '<span class="rc-grade g-' + esc(gr.g) + (gr.silver ? ' silver' : '') + '">' + esc(gr.g) + '</span>' : '';
    let over = '';
    if (o.tag) over = '<span class="rc-tag">' + esc(o.tag) + '</span>';
    else if (f.player_hid) over = '<span class="rc-chip rc-share">' + IC.lock + esc(t('Hidden by its player')) + '</span>';
    else if (!o.own) over = visChip(f.share);
    const keys = Array.isArray(f.thumb) && f.thumb.length ? f.thumb.filter((k) => THUMBS.includes(k)) : autoThumb(f);
    const chips = (f.clip ? '<span class="rc-chip rc-clip">' + esc(t('Clip')) + '</span>' : '') + keys.map((k) => thumbChip(k, f)).join('');
    const len = f.clip ? num(f.clip.to) - num(f.clip.from) : num(f.length);
    const set = idOf(m.beatmapset_id);
    const line = '<span class="rc-about" data-no-i18n>' + esc(bits.join(' · ')) + '</span>';
    const whoLink = (p) => {
      const pid = idOf(p.id);
      return '<a class="rc-who" href="/u/' + pid + '" data-rpl-user="' + pid + '" data-nm="' + pid + '" data-no-i18n>' + esc(p.username) + '</a>';
    };
    const poster = f.others && !o.own && f.user && idOf(f.user.id) ? '<span class="rc-by">posted by ' + whoLink(f.user) + '</span>' : '';
    if (!o.grid) {
      return '<div class="rc-row" data-rplf="' + id + '">'
        + '<button type="button" class="rc-thumb" data-rpl-file="' + id + '" aria-label="' + esc(t('Watch ') + title) + '"' + cover(set) + '>'
        + '<span class="rc-playic">' + IC.play + '</span><span class="rc-kind">' + esc(t(f.clip ? 'Clip' : 'File')) + '</span></button>'
        + '<span class="rc-words"><b class="rc-title" data-no-i18n>' + esc(title) + '</b>' + line + '</span>'
        + (acts ? '<span class="rc-acts">' + acts + '</span>' : '') + '</div>';
    }
    return '<div class="rc-card rc-file' + (f.star ? ' starred' : '') + '" data-rplf="' + id + '">'
      + '<button type="button" class="rc-pic" data-rpl-file="' + id + '" aria-label="' + esc(t('Watch ') + title) + '"' + cover(set) + '>'
      + '<span class="rc-playic">' + IC.play + '</span>' + badge + over + '<span class="rc-chips">' + chips + '</span>'
      + (len > 0 ? '<span class="rc-len">' + esc(dur(len)) + '</span>' : '') + '</button>'
      + '<div class="rc-body">' + (whose ? whoPic([whoP]) : '') + '<div class="rc-words"><b class="rc-title" data-no-i18n>' + esc(title) + '</b>'
      + (whose ? whoLink(whoP) : '') + poster + line + seen(social && social.views, f.uploaded_at || f.played_at) + '</div>'
      + (acts ? '<div class="rc-acts">' + acts + '</div>' : '') + '</div></div>';
  }

  // ---- menus -------------------------------------------------------------------------------------------------
  let open = null;
  function zoomOf(el) {
    let z = 1;
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      const v = parseFloat(root.getComputedStyle ? root.getComputedStyle(e).zoom : '');
      if (Number.isFinite(v) && v > 0) z *= v;
    }
    return z;
  }
  function closeMenu(opts) {
    const m = open;
    if (!m) return;
    open = null;
    m.stop();
    if (m.el.parentNode) m.el.parentNode.removeChild(m.el);
    if (m.btn) m.btn.setAttribute('aria-expanded', 'false');
    if (opts && opts.focus && m.btn && typeof m.btn.focus === 'function') m.btn.focus();
  }
  function visList(keys, current) {
    return (Array.isArray(keys) ? keys : []).map((k) => {
      const v = visOf(k);
      return { act: k, icon: v[1], label: v[0], desc: v[2], on: k === current };
    });
  }
  function openMenu(btn, items, pick, end) {
    if (open && open.btn === btn) { closeMenu({ focus: false }); return null; }
    closeMenu();
    const doc = btn.ownerDocument;
    const win = doc.defaultView || root;
    const el = doc.createElement('div');
    el.className = 'rc-menu';
    el.setAttribute('role', 'menu');
    el.innerHTML = (Array.isArray(items) ? items : []).map((it) => {
      const radio = typeof it.on === 'boolean';
      return '<button type="button" role="' + (radio ? 'menuitemradio' : 'menuitem') + '" class="rc-mi' + (it.danger ? ' danger' : '') + (it.on ? ' on' : '')
        + '" data-mi="' + esc(it.act) + '"' + (radio ? ' aria-checked="' + (it.on ? 'true' : 'false') + '"' : '') + '>'
        + (it.icon && IC[it.icon] ? IC[it.icon] : '') + '<span><b>' + esc(t(it.label)) + '</b>' + (it.desc ? '<small>' + esc(t(it.desc)) + '</small>' : '')
        + '</span>' + (it.on ? IC.check : '') + '</button>';
    }).join('');
    el.style.position = 'fixed';
    el.style.left = '0px';
    el.style.top = '0px';
    doc.body.appendChild(el);
    const z = zoomOf(el) || 1;
    const b = btn.getBoundingClientRect();
    const w = el.offsetWidth * z, h = el.offsetHeight * z;
    const vw = win.innerWidth, vh = win.innerHeight;
    let x = end ? b.right - w : b.left;
    x = Math.max(8, Math.min(x, vw - 8 - w));
    let y = b.bottom + 6;
    if (y + h > vh - 8 && b.top - 6 - h > 8) y = b.top - 6 - h;
    el.style.left = x / z + 'px';
    el.style.top = y / z + 'px';
    btn.setAttribute('aria-expanded', 'true');
    const list = () => Array.from(el.querySelectorAll('[data-mi]'));
    const first = el.querySelector('.rc-mi.on') || list()[0];
    if (first) first.focus();
    const onKey = (e) => {
      if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); if (e.stopImmediatePropagation) e.stopImmediatePropagation(); closeMenu({ focus: true }); return; }
      if (e.key === 'Tab') { closeMenu(); return; }
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const all = list();
        if (!all.length) return;
        const i = all.indexOf(doc.activeElement);
        const next = e.key === 'ArrowDown' ? (i + 1) % all.length : (i <= 0 ? all.length - 1 : i - 1);
        all[next].focus();
      }
    };
    const onDown = (e) => { if (!el.contains(e.target) && !btn.contains(e.target)) closeMenu(); };
    const onScroll = (e) => { if (!el.contains(e.target)) closeMenu(); };
    const onResize = () => closeMenu();
    const onClick = (e) => {
      const mi = e.target && e.target.closest ? e.target.closest('[data-mi]') : null;
      if (!mi) return;
      e.stopPropagation();
      const act = mi.getAttribute('data-mi');
      closeMenu({ focus: true });
      if (typeof pick === 'function') pick(act);
    };
    el.addEventListener('keydown', onKey);
    el.addEventListener('click', onClick);
    doc.addEventListener('pointerdown', onDown, true);
    doc.addEventListener('scroll', onScroll, true);
    win.addEventListener('resize', onResize);
    open = {
      el, btn,
      stop() {
        doc.removeEventListener('pointerdown', onDown, true);
        doc.removeEventListener('scroll', onScroll, true);
        win.removeEventListener('resize', onResize);
      },
    };
    return el;
  }

  const ReplayCards = {
    rec, file, about, runCuts, runShot, gradeOf, mb, dur, day, ago, many, cover, coverUrl, mapName, placeChip, placeText,
    openMenu, closeMenu, visList, IC, VIS, FILE_SHARES, KIND_NAME, THUMBS, autoThumb, avatarOf, idOf, esc, group,
    get menuOpen() { return open ? open.btn : null; },
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = ReplayCards;
  else root.ReplayCards = ReplayCards;
})(typeof globalThis !== 'undefined' ? globalThis : this);
