// The Stats tab: what the player has played, from the play records the service keeps, whether
// osu! is open or not. Overview (the period against the one before, play time per day, the week,
// the latest sessions, the most played maps, the osu! rank), Sessions (every session by day) and
// Plays (every play in a chosen order, at first the passes whose replay is on this PC).
(function () {
  'use strict';
  const tabEl = document.getElementById('tab-stats');
  const bodyEl = document.getElementById('st-body');
  if (!tabEl || !bodyEl || typeof Auth === 'undefined') return;
  const esc = (v) => U.esc(v);
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
  const known = (v) => v != null && v !== '' && Number.isFinite(Number(v));
  const tr = (s) => (window.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const say = (text, bad) => sayToast(text, bad);
  const loc = () => U.loc();

  const VIEWS = [['overview', 'Overview'], ['sessions', 'Sessions'], ['plays', 'Plays']];
  const RANGES = [['today', 'Today'], ['7d', '7 days'], ['30d', '30 days'], ['all', 'All time']];
  const ORDERS = [['recent', 'Most recent'], ['pp', 'Most pp'], ['stars', 'Stars'], ['score', 'Score'], ['acc', 'Accuracy'], ['combo', 'Combo'], ['length', 'Length'], ['misses', 'Misses']];
  const MODS = [['', 'Any mods'], ['NM', 'No mod'], ['HD', 'HD'], ['HR', 'HR'], ['DT', 'DT'], ['NC', 'NC'], ['EZ', 'EZ'], ['FL', 'FL'], ['HT', 'HT'], ['RX', 'RX']];
  const STARS = [['', 'Any stars'], ['0-3', 'Under 3★'], ['3-4', '3 – 4★'], ['4-5', '4 – 5★'], ['5-6', '5 – 6★'], ['6-7', '6 – 7★'], ['7-8', '7 – 8★'], ['8-99', '8★ and up']];
  const OUTCOMES = [['replay', 'With a replay'], ['pass', 'Passed'], ['fail', 'Not passed'], ['all', 'All']];
  const NOT_PASSED = { fail: 'Failed', quit: 'Quit', retry: 'Retried' };
  const has = (list, k) => list.some((x) => x[0] === k);
  const PAGE = 20;

  // ---- view state ---------------------------------------------------------------------------------
  const v = { view: 'overview', range: '7d', sort: 'recent', outcome: 'replay', q: '', mods: '', stars: '', best: false, limit: 40 };
  (function restore() {
    const kept = storeJson('stats_view');
    if (!kept) return;
    for (const k of ['view', 'range', 'sort', 'outcome', 'mods', 'stars']) if (typeof kept[k] === 'string') v[k] = kept[k];
    if (typeof kept.best === 'boolean') v.best = kept.best;
    if (kept.ver !== 2) v.outcome = 'replay';
    if (!has(VIEWS, v.view)) v.view = 'overview';
    if (!has(OUTCOMES, v.outcome)) v.outcome = 'replay';
    if (!has(RANGES, v.range)) v.range = '7d';
    if (!has(ORDERS, v.sort)) v.sort = 'recent';
    if (!has(MODS, v.mods)) v.mods = '';
    if (!has(STARS, v.stars)) v.stars = '';
  })();
  function keep() {
    storeSet('stats_view', JSON.stringify({ view: v.view, range: v.range, sort: v.sort, outcome: v.outcome, mods: v.mods, stars: v.stars, best: v.best, ver: 2 }));
  }

  const d = { sum: null, list: null, log: { sessions: null, more: false, busy: false }, day: null, files: null, saved: null, byId: new Map(), err: '', loading: false, open: new Set() };
  let me = null; // { token, id }

  // ---- words ----------------------------------------------------------------------------------------
  const count = (n) => Math.round(num(n)).toLocaleString('en-US');
  function duration(ms, narrow) {
    const m = Math.round(num(ms) / 60000);
    const mi = narrow ? 'm' : ' min', h = narrow ? 'h' : ' h';
    if (m < 60) return m + mi;
    const r = m % 60;
    return Math.floor(m / 60) + h + (r ? ' ' + r + mi : '');
  }
  function mmss(ms) { const s = Math.round(num(ms) / 1000); return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0'); }
  function ago(ms) {
    const s = Math.max(0, (Date.now() - num(ms)) / 1000);
    if (s < 90) return tr('just now');
    if (s < 5400) return Math.round(s / 60) + tr(' min ago');
    if (s < 129600) return Math.round(s / 3600) + tr(' h ago');
    return Math.round(s / 86400) + tr(' d ago');
  }
  const midnight = (ms) => { const x = new Date(num(ms)); return new Date(x.getFullYear(), x.getMonth(), x.getDate()).getTime(); };
  const daysAgo = (ms) => Math.round((midnight(Date.now()) - midnight(ms)) / 86400000);
  const upper = (s) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : s);
  const fmtDate = (ms, o) => { try { return new Date(num(ms)).toLocaleDateString(loc(), o); } catch (e) { return ''; } };
  const clock = (ms) => { try { return new Date(num(ms)).toLocaleTimeString(loc(), { hour: 'numeric', minute: '2-digit' }); } catch (e) { return ''; } };
  function dayWord(ms) {
    const n = daysAgo(ms);
    if (n === 0) return tr('Today');
    if (n === 1) return tr('Yesterday');
    if (n < 7) return upper(fmtDate(ms, { weekday: 'long' }));
    return upper(fmtDate(ms, { weekday: 'short', day: 'numeric', month: 'short' }));
  }
  function dayHeading(ms) {
    const n = daysAgo(ms);
    const year = new Date(num(ms)).getFullYear() !== new Date(Date.now()).getFullYear() ? { year: 'numeric' } : {};
    if (n <= 1) return { head: dayWord(ms), under: upper(fmtDate(ms, { weekday: 'long', day: 'numeric', month: 'long', ...year })) };
    if (n < 7) return { head: dayWord(ms) + ' ' + fmtDate(ms, { day: 'numeric', month: 'long', ...year }), under: '' };
    return { head: upper(fmtDate(ms, { weekday: 'long', day: 'numeric', month: 'long', ...year })), under: '' };
  }
  const plural = (n, word) => count(n) + ' ' + tr(word + (Math.round(num(n)) === 1 ? '' : 's'));
  function starColour(s) {
    const x = num(s);
    return x >= 6.5 ? '#c8a6ff' : x >= 5.3 ? '#ff7eb6' : x >= 4 ? '#ff9f6b' : x >= 2.7 ? '#ffd15c' : x >= 2 ? '#a6e96b' : '#7cc4ff';
  }
  function gradeHtml(g) {
    const s = String(g || '');
    const silver = /H$/.test(s);
    const shown = s.replace(/H$/, '');
    return '<span class="sx-grade g-' + esc(shown) + (silver ? ' silver' : '') + '">' + esc(shown) + '</span>';
  }
  const modMarks = (m) => (String(m || '').match(/[A-Z0-9]{2}/g) || []).map((x) => '<i class="sx-mod">' + esc(x) + '</i>').join('');
  const dayKey = (ms) => { const x = new Date(num(ms)); return x.getFullYear() + '-' + String(x.getMonth() + 1).padStart(2, '0') + '-' + String(x.getDate()).padStart(2, '0'); };
  const tz = () => new Date(Date.now()).getTimezoneOffset();
  const cover = (set) => (window.ReplayCards ? ReplayCards.cover(set, 'list@2x') : '');

  // ---- loading -----------------------------------------------------------------------------------------
  const signedIn = () => !!Auth.token;
  const rf = () => window.__replayFiles || null;
  function replaysKnown() { try { window.dispatchEvent(new CustomEvent('replays:known')); } catch (e) { /* no listeners */ } }
  function askReplays() {
    const files = rf();
    if (!files) return;
    if (typeof files.index === 'function') Promise.resolve(files.index()).then((x) => { d.files = Array.isArray(x) ? x : []; draw(); replaysKnown(); }, () => {});
    if (typeof files.saved === 'function') Promise.resolve(files.saved()).then((x) => { d.saved = x instanceof Set ? x : new Set(x || []); draw(); replaysKnown(); }, () => {});
  }
  function listQuery() {
    const replay = v.outcome === 'replay';
    let q = '/api/me/plays?sort=' + v.sort + '&outcome=' + (replay ? 'pass' : v.outcome) + '&limit=' + (replay ? Math.min(500, 5 * v.limit) : v.limit) + '&tz=' + tz();
    if (v.q) q += '&q=' + encodeURIComponent(v.q);
    if (v.mods) q += '&mods=' + v.mods;
    if (v.best) q += '&best=1';
    if (v.stars) { const [lo, hi] = v.stars.split('-'); q += '&min_stars=' + lo + '&max_stars=' + hi; }
    if (v.range !== 'all') q += '&range=' + v.range;
    return q;
  }
  // A full page may cut a day in two: that day's sessions wait for the next page, unless the page
  // holds nothing else.
  function holdBack(list) {
    if (list.length < PAGE) return { list, more: false };
    const last = dayKey(list[list.length - 1].start);
    const kept = list.filter((s) => dayKey(s.start) !== last);
    return { list: kept.length ? kept : list, more: true };
  }
  async function sessionsPage(before) {
    const r = await Auth.api('/api/me/sessions?limit=' + PAGE + '&top=0' + (before != null ? '&before=' + Math.round(num(before)) : ''));
    return holdBack(r && Array.isArray(r.sessions) ? r.sessions : []);
  }
  async function newestSessions() {
    const page = await sessionsPage(null);
    const old = d.log.sessions || [];
    const oldest = page.list.length ? page.list[page.list.length - 1] : null;
    const older = oldest ? old.filter((s) => num(s.start) < num(oldest.start)) : [];
    d.log.sessions = page.list.concat(older);
    if (!older.length) d.log.more = page.more;
  }
  let loadSeq = 0;
  let sumSeq = 0;   // the newest summary asked: an older answer landing later is dropped
  async function load(parts) {
    const want = Array.isArray(parts) && parts.length ? parts : ['sum', 'list', 'sessions'];
    if (!signedIn()) { draw(); return; }
    const my = ++loadSeq;
    d.loading = true;
    draw();
    askReplays();
    const jobs = [];
    if (want.includes('sum')) {
      const mine = ++sumSeq;
      jobs.push(Auth.api('/api/me/plays/summary?range=' + v.range + '&tz=' + tz()).then((r) => {
        if (mine === sumSeq) d.sum = r && typeof r === 'object' ? r : {};
      }));
    }
    if (want.includes('list')) {
      const q = listQuery();
      jobs.push(Auth.api(q).then((r) => { if (listQuery() === q) d.list = { plays: r && Array.isArray(r.plays) ? r.plays : [], total: num(r && r.total) }; }));
    }
    if (want.includes('sessions')) jobs.push(newestSessions());
    const res = await Promise.allSettled(jobs);
    const bad = res.find((x) => x.status === 'rejected');
    if (my === loadSeq) d.loading = false;
    d.err = bad ? (errText(bad.reason) || 'Could not load your stats.') : '';
    draw();
  }
  async function olderSessions() {
    const list = d.log.sessions || [];
    if (d.log.busy || !list.length) return;
    d.log.busy = true;
    draw();
    try {
      const page = await sessionsPage(list[list.length - 1].start);
      d.log.sessions = list.concat(page.list);
      d.log.more = page.more;
    } catch (e) { d.err = 'Could not load your sessions.'; }
    d.log.busy = false;
    draw();
  }
  async function openDay(key) {
    const [y, m, dd] = key.split('-').map(Number);
    const end = new Date(y, m - 1, dd + 1).getTime();
    d.day = { key, sessions: null };
    v.view = 'sessions';
    keep();
    draw();
    try {
      const r = await Auth.api('/api/me/sessions?limit=50&top=0&before=' + end);
      if (!d.day || d.day.key !== key) return;
      d.day.sessions = (r && Array.isArray(r.sessions) ? r.sessions : []).filter((s) => dayKey(s.start) === key);
    } catch (e) {
      if (d.day && d.day.key === key) { d.day.sessions = []; d.err = 'Could not load that day.'; }
    }
    draw();
  }

  // ---- replays of plays -----------------------------------------------------------------------------------
  function hasReplay(p) {
    const files = rf();
    if (!p || !d.files || !files || typeof files.replayOf !== 'function' || p.outcome !== 'pass') return null;
    return files.replayOf(p, d.files);
  }
  const onProfile = (rep) => !!(rep && rep.rmd5 && d.saved && d.saved.has(rep.rmd5));

  // ---- charts ------------------------------------------------------------------------------------------------
  function chartDays() {
    const daily = d.sum && Array.isArray(d.sum.daily) ? d.sum.daily : [];
    if (v.range === 'all') return daily.slice(-60).map((x) => ({ key: x.day, ms: num(x.play_ms), plays: num(x.plays), passes: num(x.passes) }));
    const n = v.range === 'today' ? 1 : v.range === '30d' ? 30 : 7;
    const by = new Map(daily.map((x) => [x.day, x]));
    const out = [];
    const now = new Date(Date.now());
    for (let i = n - 1; i >= 0; i--) {
      const key = dayKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - i).getTime());
      const x = by.get(key);
      out.push({ key, ms: x ? num(x.play_ms) : 0, plays: x ? num(x.plays) : 0, passes: x ? num(x.passes) : 0 });
    }
    return out;
  }
  const keyDate = (key) => { const [y, m, dd] = String(key).split('-').map(Number); return new Date(y, (m || 1) - 1, dd || 1).getTime(); };
  function scaleTop(days) {
    const maxMin = Math.max(0, ...days.map((x) => x.ms / 60000));
    return Math.max(15, Math.ceil(maxMin / 15) * 15);
  }
  function dailyChart(days) {
    if (!days.some((x) => x.ms > 0)) return '<p class="hint">' + esc(tr('No play time yet in this period.')) + '</p>';
    const W = 640, H = 180, L = 40, B = 22, T = 8;
    const ph = H - B - T, pw = W - L;
    const top = scaleTop(days);
    let s = '<svg class="sx-daily" viewBox="0 0 ' + W + ' ' + H + '" width="' + W + '" height="' + H + '" role="img">';
    for (const f of [0, 0.5, 1]) {
      const y = T + ph - f * ph;
      s += '<line class="sx-grid" x1="' + L + '" x2="' + W + '" y1="' + y + '" y2="' + y + '"/><text class="sx-axis" x="' + (L - 4) + '" y="' + (y + 3) + '" text-anchor="end">' + esc(duration(top * f * 60000, true)) + '</text>';
    }
    const band = pw / days.length;
    const bw = Math.max(3, Math.min(24, band - 2));
    const step = Math.ceil(days.length / 8);
    days.forEach((x, i) => {
      const cx = L + band * i + band / 2;
      const h = x.ms / 60000 / top * ph;
      const tip = [fmtDate(keyDate(x.key), { weekday: 'short', day: 'numeric', month: 'short' }), duration(x.ms) + tr(' played'), x.plays + tr(' plays, ') + x.passes + tr(' passed')]
        .concat(x.plays ? [tr('Click for the sessions')] : []).join('\n');
      s += '<g class="sx-day' + (x.plays ? ' on' : '') + '"' + (x.plays ? ' data-sx-day="' + esc(x.key) + '"' : '') + ' data-tip="' + esc(tip) + '"><rect class="sx-band" x="' + (L + band * i) + '" y="' + T + '" width="' + band + '" height="' + ph + '"/>';
      if (h > 0) {
        const r = Math.min(4, h / 2), x0 = cx - bw / 2, y0 = T + ph - h, y1 = T + ph;
        s += '<path class="sx-bar" d="M' + x0 + ' ' + y1 + 'V' + (y0 + r) + 'Q' + x0 + ' ' + y0 + ' ' + (x0 + r) + ' ' + y0 + 'H' + (x0 + bw - r) + 'Q' + (x0 + bw) + ' ' + y0 + ' ' + (x0 + bw) + ' ' + (y0 + r) + 'V' + y1 + 'Z"/>';
      }
      s += '</g>';
      const last = i === days.length - 1;
      if (i % step === 0 || (last && i % step >= step / 2)) {
        const label = days.length > 8 ? fmtDate(keyDate(x.key), { day: 'numeric', month: 'short' }) : fmtDate(keyDate(x.key), { weekday: 'short' });
        s += '<text class="sx-axis" x="' + cx + '" y="' + (H - 6) + '" text-anchor="middle">' + esc(label) + '</text>';
      }
    });
    return s + '</svg>';
  }
  const HEAT = ['#2e2328', '#5a2d42', '#8f3a62', '#c94a85', '#ff6fa9'];
  function weekChart(heat) {
    const rows = Array.isArray(heat) ? heat : [];
    let max = 0, any = false;
    for (const r of rows) for (const c of Array.isArray(r) ? r : []) { if (num(c) > 0) any = true; max = Math.max(max, num(c)); }
    if (!any) return '<p class="hint">' + esc(tr('Nothing to show yet.')) + '</p>';
    max = Math.max(1, max);
    const CW = 22, CH = 18, L = 34, T = 16;
    let s = '<svg class="sx-week" viewBox="0 0 ' + (L + 24 * CW) + ' ' + (T + 7 * CH) + '" width="' + (L + 24 * CW) + '" height="' + (T + 7 * CH) + '" role="img">';
    for (const h of [0, 6, 12, 18]) s += '<text class="sx-axis" x="' + (L + h * CW) + '" y="10">' + String(h).padStart(2, '0') + ':00</text>';
    const monday = new Date(2024, 0, 1).getTime();
    for (let r = 0; r < 7; r++) {
      const wd = fmtDate(monday + r * 86400000, { weekday: 'short' });
      s += '<text class="sx-axis" x="0" y="' + (T + r * CH + 12) + '">' + esc(wd) + '</text>';
      for (let h = 0; h < 24; h++) {
        const ms = num(rows[r] && rows[r][h]);
        const fill = ms > 0 ? HEAT[Math.min(4, Math.floor(ms / max * 4.999))] : 'rgba(255,255,255,.05)';
        const tip = wd + ' ' + String(h).padStart(2, '0') + ':00\n' + (ms > 0 ? duration(ms) + tr(' played') : tr('nothing'));
        s += '<rect class="sx-cell" x="' + (L + h * CW + 1) + '" y="' + (T + r * CH + 1) + '" width="' + (CW - 2) + '" height="' + (CH - 2) + '" rx="3" fill="' + fill + '" data-tip="' + esc(tip) + '"/>';
      }
    }
    return s + '</svg>';
  }

  // ---- overview ---------------------------------------------------------------------------------------------
  function change(now, before, unit, fmt) {
    if (v.range === 'all' || !known(now) || !known(before)) return '';
    const diff = num(now) - num(before);
    if (Math.abs(diff) < 1e-9) return '<span class="sx-ch">' + esc(tr('same as before')) + '</span>';
    return '<span class="sx-ch ' + (diff > 0 ? 'up' : 'down') + '">' + (diff > 0 ? '▲' : '▼') + ' ' + esc(fmt(Math.abs(diff))) + esc(unit) + '</span>';
  }
  function tile(label, value, under, ch, raw) {
    return '<div class="sx-tile"><span class="sx-tl">' + esc(tr(label)) + '</span><b' + (raw ? ' data-no-i18n' : '') + '>' + esc(value) + '</b><small' + (raw ? ' data-no-i18n' : '') + '>' + esc(under) + '</small>' + ch + '</div>';
  }
  function tiles() {
    const t = d.sum.totals || {}, p = d.sum.prev || {};
    const rate = (x) => (num(x.plays) > 0 ? num(x.passes) / num(x.plays) * 100 : null);
    const out = [tile('Play time', duration(t.play_ms, true), tr('in maps'), change(t.play_ms, p.play_ms, '', (x) => duration(x, true)))];
    if (t.sessions != null) out.push(tile('Sessions', count(t.sessions), num(t.session_ms) ? tr('avg ') + duration(t.session_ms, true) : '', change(t.sessions, p.sessions, '', count)));
    out.push(tile('Plays', count(t.plays), plural(t.maps, 'map'), change(t.plays, p.plays, '', count)));
    const r = rate(t);
    out.push(tile('Passed', count(t.passes), r == null ? '' : Math.round(r) + tr('% of plays'), change(r, rate(p), tr(' pts'), (x) => x.toFixed(1))));
    out.push(tile('Accuracy', known(t.avg_acc) ? num(t.avg_acc).toFixed(2) + '%' : '—', tr('passed plays'), change(t.avg_acc, p.avg_acc, '%', (x) => x.toFixed(2))));
    out.push(tile('Best pp', known(t.best_pp) ? Math.round(num(t.best_pp)) + 'pp' : '—', d.sum.top && d.sum.top.title ? String(d.sum.top.title) : '', change(t.best_pp, p.best_pp, 'pp', (x) => String(Math.round(x))), true));
    return '<div class="sx-tiles">' + out.join('') + '</div>';
  }
  function streakLine(days) {
    if (v.range === 'today' || v.range === 'all') return '';
    const played = days.filter((x) => x.ms > 0).length;
    let best = 0, run = 0;
    for (const x of days) { run = x.ms > 0 ? run + 1 : 0; best = Math.max(best, run); }
    return played + tr(' of ') + days.length + tr(' days played') + (best >= 2 ? tr(' · best streak ') + best + tr(' days') : '');
  }
  function liveBar() {
    const s = d.log.sessions && d.log.sessions[0];
    if (!s || !s.live) return '';
    const best = s.best && known(s.best.pp) && num(s.best.pp) > 0 ? tr(' · best ') + Math.round(num(s.best.pp)) + tr('pp on ') + (s.best.title || '') : '';
    return '<button type="button" class="sx-live" data-sx-ses="' + num(s.start) + '-' + num(s.end) + '"><i class="live-dot"></i><b>' + esc(tr('Session going on')) + '</b> '
      + esc(duration(num(s.end) - num(s.start)) + ' · ' + plural(s.plays, 'play') + ' · ' + count(s.passes) + tr(' passed') + best) + '</button>';
  }
  function mostPlayed() {
    const maps = Array.isArray(d.sum.maps) ? d.sum.maps : [];
    if (!maps.length) return '';
    return '<section class="sx-card"><h3>' + esc(tr('Most played')) + ' <small>' + esc(tr('by time on the map')) + '</small></h3><div class="sx-maps">' + maps.map((m) =>
      '<button type="button" class="sx-map" data-sx-map="' + num(m.beatmap_id) + ':' + num(m.beatmapset_id) + '" data-tip="' + esc(tr('Last played ') + ago(m.last_at)) + '">'
      + '<span class="sx-cover"' + cover(m.beatmapset_id) + '></span><span class="sx-mw"><b data-no-i18n>' + esc(m.title) + '</b><small data-no-i18n>' + esc((m.artist || '') + ' · ' + (m.version || ''))
      + '</small></span><span class="sx-star" style="color:' + starColour(m.stars) + '">★' + num(m.stars).toFixed(2) + '</span><span>' + esc(duration(m.play_ms)) + '<small>'
      + esc(count(m.plays) + tr(' plays · ') + count(m.passes) + tr(' passed')) + '</small></span><span>' + (known(m.best_pp) ? Math.round(num(m.best_pp)) + 'pp' : '—')
      + '<small>' + (known(m.best_acc) ? num(m.best_acc).toFixed(2) + '%' : esc(tr('no pass'))) + '</small></span></button>').join('') + '</div></section>';
  }
  function overview() {
    let html = '<div class="sx-bar"><span class="ly-seg" role="group" aria-label="Period">' + RANGES.map((r) => '<button type="button" data-sx-range="' + r[0] + '" class="' + (v.range === r[0] ? 'on' : '') + '">' + esc(tr(r[1])) + '</button>').join('')
      + '</span><span class="sx-status" data-no-i18n>' + esc(d.err ? tr(d.err) : d.loading ? tr('Loading…') : '') + '</span></div>';
    if (!d.sum) return html + '<p class="hint">' + esc(tr('Loading your stats…')) + '</p>';
    if (!d.sum.totals) return html + '<p class="hint">' + esc(tr('Your stats are not available on this server yet.')) + '</p>';
    const days = chartDays();
    html += liveBar() + tiles();
    html += '<section class="sx-card" id="sx-rank"><h3>' + esc(tr('Your osu! rank')) + '</h3><div id="sx-rank-graph"></div></section>';
    html += '<section class="sx-card"><h3>' + esc(tr('Play time per day')) + '</h3><p class="hint">' + esc(streakLine(days)) + '</p>' + dailyChart(days) + '</section>';
    html += '<section class="sx-card"><h3>' + esc(tr('When you play')) + '</h3>' + weekChart(d.sum.heat) + '</section>';
    const latest = (d.log.sessions || []).slice(0, 3);
    if (latest.length) html += '<section class="sx-card"><h3>' + esc(tr('Latest sessions')) + ' <button type="button" class="btn ghost sm" data-sx-view="sessions">' + esc(tr('All sessions')) + '</button></h3>' + sessionCards(latest, true) + '</section>';
    return html + mostPlayed();
  }

  // ---- sessions ---------------------------------------------------------------------------------------------
  function strip(s, longest) {
    const len = Math.max(1, num(s.end) - num(s.start));
    const track = Math.max(8, Math.min(100, len / longest * 100));
    const marks = (Array.isArray(s.strip) ? s.strip : []).map((m) => {
      const [start, dur, passed, stars] = Array.isArray(m) ? m : [m.start, m.duration, m.passed, m.stars];
      const left = num(start) * 1000 / len * 100;
      const h = Math.round(18 + 82 * Math.min(1, Math.max(0, (num(stars) - 1.5) / 7)));
      return '<i class="' + (passed ? 'ok' : 'no') + '" style="left:' + left.toFixed(2) + '%;width:max(2px,calc(' + (num(dur) * 1000 / len * 100).toFixed(2) + '% - 2px));height:' + h + '%"></i>';
    }).join('');
    return '<span class="sx-strip" style="width:' + track.toFixed(2) + '%">' + marks + '</span>';
  }
  function sessionCard(s, latestBox, longest) {
    const len = num(s.end) - num(s.start);
    const time = latestBox ? dayWord(s.start) + ', ' + clock(s.start) : clock(s.start) + ' – ' + (s.live ? tr('now') : clock(s.end));
    const best = s.best ? (known(s.best.pp) && num(s.best.pp) > 0 ? Math.round(num(s.best.pp)) + 'pp' : count(s.best.score)) : '';
    const label = tr('Session: ') + time + ', ' + duration(len) + ', ' + plural(s.plays, 'play') + ', ' + plural(s.bests, 'new personal best');
    return '<button type="button" class="sx-ses" data-sx-ses="' + num(s.start) + '-' + num(s.end) + '" aria-label="' + esc(label) + '"><span class="sx-sd"><b>' + esc(duration(len)) + '</b>'
      + (s.live ? '<i class="ses-live">' + esc(tr('Live')) + '</i>' : '') + '<small>' + esc(time) + '</small></span>' + strip(s, longest)
      + '<span>' + esc(plural(s.plays, 'play')) + '<small>' + esc(count(s.passes) + tr(' passed')) + '</small></span><span>' + (known(s.avg_acc) ? num(s.avg_acc).toFixed(2) + '%' : '—') + '</span>'
      + '<span class="sx-best">' + (s.best ? '<b>' + esc(best) + '</b><small data-no-i18n>' + esc(s.best.title || '') + '</small>' : esc(tr('No pass'))) + '</span>'
      + '<span class="sx-pb" title="' + esc(plural(s.bests, 'new personal best')) + '">🏆 ' + count(s.bests) + '</span><span class="sx-go">›</span></button>';
  }
  function sessionCards(list, latestBox) {
    const longest = Math.max(3600000, ...list.map((s) => num(s.end) - num(s.start)));
    return '<div class="sx-sessions">' + list.map((s) => sessionCard(s, latestBox, longest)).join('') + '</div>';
  }
  function byDay(list) {
    const longest = Math.max(3600000, ...list.map((s) => num(s.end) - num(s.start)));
    const groups = [];
    for (const s of list) {
      const k = dayKey(s.start);
      if (!groups.length || groups[groups.length - 1].key !== k) groups.push({ key: k, list: [] });
      groups[groups.length - 1].list.push(s);
    }
    return groups.map((g) => {
      const h = dayHeading(g.list[0].start);
      const total = g.list.reduce((a, s) => a + Math.max(0, num(s.end) - num(s.start)), 0);
      const plays = g.list.reduce((a, s) => a + num(s.plays), 0);
      return '<div class="sx-dayh"><b>' + esc(h.head) + '</b>' + (h.under ? '<small>' + esc(h.under) + '</small>' : '') + '<small>' + esc([plural(g.list.length, 'session'), duration(total), plural(plays, 'play')].join(' · ')) + '</small></div>'
        + '<div class="sx-sessions">' + g.list.map((s) => sessionCard(s, false, longest)).join('') + '</div>';
    }).join('');
  }
  function sessionsView() {
    let html = '<p class="hint sx-legend">' + esc(tr('A session is your plays with less than 20 minutes between them.')) + ' <i class="ok"></i>' + esc(tr('passed')) + ' <i class="no"></i>' + esc(tr('not passed'))
      + ' · ' + esc(tr('taller = more stars')) + ' · 🏆 ' + esc(tr('new personal bests')) + ' <span class="sx-status" data-no-i18n>' + esc(d.err ? tr(d.err) : '') + '</span></p>';
    if (d.day) {
      html += '<button type="button" class="btn ghost sm" data-sx-allses>‹ ' + esc(tr('All sessions')) + '</button>';
      if (d.day.sessions === null) return html + '<p class="hint">' + esc(tr('Loading that day…')) + '</p>';
      if (!d.day.sessions.length) return html + '<p class="hint">' + esc(tr('No session started that day.')) + '</p>';
      return html + byDay(d.day.sessions);
    }
    const list = d.log.sessions;
    if (list === null) return html + '<p class="hint">' + esc(tr('Loading your sessions…')) + '</p>';
    if (!list.length) return html + '<p class="hint">' + esc(tr('No sessions yet. Play a few maps with the app open: plays less than 20 minutes apart make a session.')) + '</p>';
    return html + byDay(list) + (d.log.more ? '<button type="button" class="btn ghost" data-sx-older' + (d.log.busy ? ' disabled' : '') + '>' + esc(tr(d.log.busy ? 'Loading…' : 'Show older sessions')) + '</button>' : '');
  }

  // ---- plays -------------------------------------------------------------------------------------------------
  function rankThen(p) {
    const t = p.then && typeof p.then === 'object' ? p.then : null;
    if (!t || p.outcome !== 'pass' || !known(t.rank)) return '<span class="sx-then"></span>';
    const moved = known(t.rank_after) ? num(t.rank) - num(t.rank_after) : 0;
    const tip = tr('Your osu! rank and pp when you played it: #') + count(t.rank) + (known(t.pp) ? ' · ' + count(t.pp) + 'pp' : '')
      + (known(t.rank_after) ? tr(' after it') + ' #' + count(t.rank_after) + (known(t.pp_after) ? ' · ' + count(t.pp_after) + 'pp' : '') : '');
    const under = known(t.gain) && num(t.gain) >= 0.05 ? '+' + num(t.gain).toFixed(1) + 'pp' : known(t.pp) ? count(t.pp) + tr('pp then') : tr('rank then');
    return '<span class="sx-then" title="' + esc(tip) + '"><b>#' + count(t.rank) + (moved ? ' <i class="' + (moved > 0 ? 'up' : 'down') + '">' + (moved > 0 ? '▲' : '▼') + count(Math.abs(moved)) + '</i>' : '') + '</b><small>' + esc(under) + '</small></span>';
  }
  function numbers(p, rep) {
    const sb = num(p.sliderbreaks);
    const hits = '<div><span>' + esc(tr('Hits')) + '</span><b>' + [num(p.n300), num(p.n100), num(p.n50), num(p.nmiss)].join(' / ') + '</b><small>' + esc(sb + (sb === 1 ? tr(' slider break') : tr(' slider breaks'))) + '</small></div>';
    const fc = known(p.pp_fc) && known(p.pp) && num(p.pp_fc) - num(p.pp) >= 1 && (num(p.nmiss) > 0 || sb > 0) ? '<small>' + Math.round(num(p.pp_fc)) + esc(tr('pp if a full combo')) + '</small>' : '';
    const mean = known(p.hit_mean) ? (Math.abs(num(p.hit_mean)) < 0.5 ? tr('on time') : Math.abs(num(p.hit_mean)).toFixed(1) + (num(p.hit_mean) < 0 ? tr(' ms early') : tr(' ms late'))) : '';
    const sign = (x) => (num(x) > 0 ? '+' : '') + num(x).toFixed(1) + ' ms';
    const client = p.client === 'lazer' ? 'osu!lazer' : p.client === 'stable' ? 'osu!stable' : '';
    let when = '';
    try { when = new Date(num(p.ended_at)).toLocaleString(loc(), { dateStyle: 'medium', timeStyle: 'short' }); } catch (e) { when = ''; }
    const acts = rep ? '<button type="button" class="btn sm" data-sx-watch="' + esc(p.id) + '">' + esc(tr('Watch the replay')) + '</button><button type="button" class="btn sm ghost" data-sx-video="' + esc(p.id) + '">' + esc(tr('Make a video')) + '</button>'
      + (onProfile(rep) ? '<span class="ses-mark">' + esc(tr('On your profile')) + '</span>' : '<button type="button" class="btn sm ghost" data-sx-save="' + esc(p.id) + '">' + esc(tr('Save on my profile')) + '</button>')
      : '<span class="hint">' + esc(tr(p.outcome === 'pass' ? 'No replay of it on this PC.' : 'osu! keeps no replay of a play not passed.')) + '</span>';
    return '<div class="sx-nums">' + hits
      + '<div><span>' + esc(tr('Accuracy')) + '</span><b>' + num(p.accuracy).toFixed(2) + '%</b><small>' + count(p.score) + esc(tr(' score')) + '</small></div>'
      + '<div><span>' + esc(tr('Combo')) + '</span><b>' + count(p.max_combo) + 'x</b>' + (known(p.map_combo) ? '<small>' + esc(tr('of ')) + count(p.map_combo) + '</small>' : '') + '</div>'
      + '<div><span>pp</span><b>' + (known(p.pp) ? Math.round(num(p.pp)) + 'pp' : '—') + '</b>' + fc + '</div>'
      + '<div><span>' + esc(tr('Timing')) + '</span><b>' + (known(p.ur) ? Math.round(num(p.ur)) + ' UR' : '—') + '</b><small>' + esc(mean) + (known(p.hit_early) ? ' · ' + sign(p.hit_early) + ' / ' + sign(p.hit_late) : '') + '</small></div>'
      + '<div><span>' + esc(tr('Map')) + '</span><b>★' + num(p.stars).toFixed(2) + '</b><small>' + esc(tr('aim ') + num(p.stars_aim).toFixed(2) + tr(' · speed ') + num(p.stars_speed).toFixed(2) + ' · ' + Math.round(num(p.bpm)) + ' BPM · AR ' + num(p.ar) + ' OD ' + num(p.od) + ' CS ' + num(p.cs)) + '</small></div>'
      + '<div><span>' + esc(tr('Played')) + '</span><b>' + esc(duration(p.duration_ms)) + '</b><small>' + esc([when, client, num(p.attempts) > 1 ? p.attempts + tr(' tries') : ''].filter(Boolean).join(' · ')) + '</small></div>'
      + '<div class="sx-nacts">' + acts + '<button type="button" class="btn sm ghost" data-sx-map="' + num(p.beatmap_id) + ':' + num(p.beatmapset_id) + '">' + esc(tr('Open the map in osu!')) + '</button></div></div>';
  }
  function row(p, index) {
    if (!p) return '';
    d.byId.set(String(p.id), p);
    const rep = hasReplay(p);
    const pass = p.outcome === 'pass';
    const res = pass ? gradeHtml(p.rank) + (p.then && known(p.then.map_rank) ? '<span class="sx-mr" title="' + esc(tr("Its place on the map's leaderboard when you set it")) + '">#' + count(p.then.map_rank) + '</span>' : '')
      : '<span class="sx-out">' + esc(tr(NOT_PASSED[p.outcome] || 'Not passed')) + (known(p.progress) ? ' · ' + Math.round(num(p.progress) * 100) + '%' : '') + '</span>';
    const misses = num(p.nmiss);
    const when = index != null ? clock(p.started_at || p.ended_at) : ago(p.ended_at);
    const under = num(p.attempts) > 1 ? num(p.attempts) + tr(' tries') : mmss(p.duration_ms);
    const open = d.open.has(String(p.id));
    return '<div class="sx-play' + (pass ? '' : ' failed') + (open ? ' open' : '') + '" data-sx-play="' + esc(p.id) + '"' + (index != null ? ' data-sx-i="' + num(index) + '"' : '') + '>'
      + (rep ? '<button type="button" class="sx-cover" data-sx-watch="' + esc(p.id) + '" title="Watch the replay" aria-label="Watch the replay"' + cover(p.beatmapset_id) + '>▶</button>' : '<span class="sx-cover"' + cover(p.beatmapset_id) + '></span>')
      + '<span class="sx-mw"><b data-no-i18n>' + esc(p.title) + '</b><small data-no-i18n>' + esc((p.artist || '') + ' · ' + (p.version || '') + (p.creator ? ' · ' + p.creator : '')) + '</small></span>'
      + '<span class="sx-star" style="color:' + starColour(p.stars) + '">★' + num(p.stars).toFixed(2) + '</span><span class="sx-mods">' + modMarks(p.mods) + '</span>' + res
      + '<span class="sx-acc">' + num(p.accuracy).toFixed(2) + '%<small>' + count(p.max_combo) + 'x' + (known(p.map_combo) ? ' / ' + count(p.map_combo) : '') + '</small></span>'
      + '<span class="sx-pp">' + (known(p.pp) ? Math.round(num(p.pp)) + 'pp' : '—') + '<small>' + esc(misses ? misses + (misses === 1 ? tr(' miss') : tr(' misses')) : tr('no misses')) + '</small></span>'
      + rankThen(p) + '<span class="sx-when">' + esc(when) + '<small>' + esc(under) + '</small></span><span class="sx-acts">'
      + (rep ? '<button type="button" class="btn sm ghost" data-sx-video="' + esc(p.id) + '">' + esc(tr('Make a video of it')) + '</button>'
        + (onProfile(rep) ? '<span class="ses-mark">' + esc(tr('On your profile')) + '</span>' : '<button type="button" class="btn sm ghost" data-sx-save="' + esc(p.id) + '">' + esc(tr('Save it on your profile')) + '</button>') : '')
      + '<button type="button" class="btn sm ghost" data-sx-nums="' + esc(p.id) + '">' + esc(tr('Its numbers')) + '</button></span>'
      + (open ? numbers(p, rep) : '') + '</div>';
  }
  function playsView() {
    const opt = (list, cur) => list.map((o) => '<option value="' + o[0] + '"' + (o[0] === cur ? ' selected' : '') + '>' + esc(tr(o[1])) + '</option>').join('');
    const tools = '<div class="sx-tools"><input type="search" id="sx-q" placeholder="Song, artist, difficulty or mapper" aria-label="Song, artist, difficulty or mapper" maxlength="60">'
      + '<span class="ly-seg" role="group">' + OUTCOMES.map((o) => '<button type="button" data-sx-outcome="' + o[0] + '" class="' + (v.outcome === o[0] ? 'on' : '') + '">' + esc(tr(o[1])) + '</button>').join('') + '</span>'
      + '<select id="sx-sort" aria-label="Order">' + opt(ORDERS, v.sort) + '</select><select id="sx-stars" aria-label="Stars">' + opt(STARS, v.stars) + '</select><select id="sx-mods" aria-label="Mods">' + opt(MODS, v.mods) + '</select>'
      + '<label class="rf-box"><input type="checkbox" id="sx-best"' + (v.best ? ' checked' : '') + '> ' + esc(tr('Best a map')) + '</label></div>';
    const replay = v.outcome === 'replay';
    let list = d.list ? d.list.plays : null;
    let head = '';
    let items = '';
    if (list === null) items = '<p class="hint">' + esc(tr('Loading…')) + '</p>';
    else if (replay && d.files === null) items = '<p class="hint">' + esc(tr('Looking for your replays on this PC…')) + '</p>';
    else {
      const all = list;
      if (replay) list = list.filter((p) => hasReplay(p)).slice(0, v.limit);
      head = replay ? count(list.length) + tr(' with a replay') : count(d.list.total) + (v.best ? tr(' maps') : tr(' plays'));
      if (list.length) items = list.map((p) => row(p, null)).join('');
      else if (replay && all.length) items = '<p class="hint">' + esc(tr('None of these has its replay on this PC: osu!stable keeps one of every pass, osu!lazer of every play it keeps.')) + '</p><button type="button" class="btn ghost sm" data-sx-outcome="pass">' + esc(tr('Show every pass')) + '</button>';
      else if (v.q || v.mods || v.stars || v.outcome !== 'all') items = '<p class="hint">' + esc(tr('No play matches.')) + '</p>';
      else items = '<p class="hint">' + esc(tr('No plays yet. Play a map with the app open and it shows up here.')) + '</p>';
      const total = replay ? d.list.plays.length : d.list.total;
      if (total > list.length && list.length) items += '<button type="button" class="btn ghost" data-sx-more>' + esc(tr('Show more (') + (total - list.length) + tr(' more') + (replay ? tr(' passed') : '') + ')') + '</button>';
    }
    return tools + '<h3 class="sx-h">' + esc(tr('Your plays')) + ' <small>' + esc(head) + '</small></h3><div class="sx-plays">' + items + '</div>';
  }

  // ---- drawing --------------------------------------------------------------------------------------------------
  let tip = null;
  let lastHtml = null;
  function draw() {
    if (!bodyEl.ownerDocument.defaultView) return;
    const reportOpen = tabEl.classList.contains('sr-open');
    let html;
    if (!signedIn()) html = '<p class="hint sx-signin">' + esc(tr('Sign in on the Account tab: every map you play with the app open is kept here, with your sessions and play time.')) + '</p>';
    else {
      const live = d.log.sessions && d.log.sessions[0] && d.log.sessions[0].live;
      html = '<div class="ly-tabs sx-tabs" role="tablist">' + VIEWS.map((x) => '<button type="button" role="tab" data-sx-view="' + x[0] + '" class="' + (v.view === x[0] ? 'on' : '') + '">'
        + (x[0] === 'sessions' && live ? '<i class="live-dot"></i>' : '') + esc(tr(x[1])) + '</button>').join('') + '</div>'
        + '<div class="sx-view">' + (v.view === 'overview' ? overview() : v.view === 'sessions' ? sessionsView() : playsView()) + '</div>';
    }
    if (html !== lastHtml) {
      const q = document.getElementById('sx-q');
      const focused = q && document.activeElement === q;
      const caret = focused ? [q.selectionStart, q.selectionEnd] : null;
      lastHtml = html;
      bodyEl.innerHTML = html;
      const nq = document.getElementById('sx-q');
      if (nq) {
        nq.value = typed != null ? typed : v.q;
        if (focused) { nq.focus(); try { nq.setSelectionRange(caret[0], caret[1]); } catch (e) { /* not a text field */ } }
      }
      if (v.view === 'overview') rankCard();
    }
    if (!tip) {
      tip = document.createElement('div');
      tip.className = 'sx-tip';
      tip.hidden = true;
      document.body.appendChild(tip);
    }
    void reportOpen;
  }
  async function rankCard() {
    const el = document.getElementById('sx-rank-graph');
    const rg = window.RankGraph;
    if (!el || !rg || typeof rg.mount !== 'function') { const c = document.getElementById('sx-rank'); if (c) c.remove(); return; }
    const token = Auth.token;
    if (!me || me.token !== token) {
      try { const r = await Auth.api('/api/me'); me = { token, id: r && r.user ? num(r.user.id) : 0 }; } catch (e) { return; }
    }
    if (!document.body.contains(el) || !me.id) return;
    const range = { today: '7d', '7d': '7d', '30d': '30d', all: 'all' }[v.range];
    try {
      rg.mount(el, { id: me.id, api: (path) => Auth.api(path), range, ranges: false, none: () => { const c = document.getElementById('sx-rank'); if (c) c.remove(); } });
    } catch (e) { /* the card stays empty */ }
  }
  function showTip(e) {
    if (!tip) return;
    const t = e.target && e.target.closest ? e.target.closest('[data-tip]') : null;
    if (!t || !tabEl.contains(t)) { tip.hidden = true; return; }
    const lines = String(t.getAttribute('data-tip')).split('\n');
    tip.innerHTML = '<b>' + esc(lines[0]) + '</b>' + lines.slice(1).map((l) => '<span>' + esc(l) + '</span>').join('');
    tip.hidden = false;
    const max = (window.innerWidth || 800) - 200;
    tip.style.left = Math.min(max, e.clientX + 14) + 'px';
    tip.style.top = e.clientY + 14 + 'px';
  }
  document.addEventListener('mousemove', showTip);

  // ---- what the player does -----------------------------------------------------------------------------------
  function set(patch, parts) { Object.assign(v, patch); v.limit = 40; keep(); d.list = parts.includes('list') ? null : d.list; load(parts); }
  let typed = null;
  let typing = null;
  bodyEl.addEventListener('input', (e) => {
    if (e.target && e.target.id === 'sx-q') {
      typed = e.target.value;
      clearTimeout(typing);
      typing = setTimeout(() => { v.q = String(typed).trim().slice(0, 60); v.limit = 40; load(['list']); }, 280);
    }
  });
  bodyEl.addEventListener('change', (e) => {
    const t = e.target;
    if (!t) return;
    if (t.id === 'sx-sort') set({ sort: t.value }, ['list']);
    else if (t.id === 'sx-stars') set({ stars: t.value }, ['list']);
    else if (t.id === 'sx-mods') set({ mods: t.value }, ['list']);
    else if (t.id === 'sx-best') set({ best: !!t.checked }, ['list']);
  });
  const findSession = (key) => {
    const [a, b] = String(key).split('-').map(Number);
    return { start: a, end: b };
  };
  // Row actions are taken before the rows' own clicks, for buttons anywhere in the tab (the
  // session report's rows too).
  document.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target : null;
    if (!t || !tabEl.contains(t)) return;
    const hit = (s) => t.closest(s);
    const files = rf();
    let b;
    const playOf = (attr) => d.byId.get(String(b.getAttribute(attr)));
    if ((b = hit('[data-sx-video]'))) {
      e.stopPropagation();
      const p = playOf('data-sx-video'); const rep = hasReplay(p);
      if (rep && files) files.watchPath(rep.path, true);
      return;
    }
    if ((b = hit('[data-sx-save]'))) {
      e.stopPropagation();
      const p = playOf('data-sx-save'); const rep = hasReplay(p);
      if (!rep || !files) return;
      b.disabled = true;
      const btn = b;
      files.postPath(rep.path).then((r) => {
        say(r && r.duplicate ? 'It was already on your profile' : 'Saved on your profile', false);
        return Promise.resolve(files.saved()).then((x) => { d.saved = x instanceof Set ? x : new Set(x || []); lastHtml = null; draw(); replaysKnown(); });
      }, (err) => { say(errText(err), true); btn.disabled = false; });
      return;
    }
    if ((b = hit('[data-sx-watch]'))) {
      e.stopPropagation();
      const p = playOf('data-sx-watch'); const rep = hasReplay(p);
      if (rep && files) files.openPath(rep.path);
      return;
    }
    if ((b = hit('[data-sx-map]'))) {
      e.stopPropagation();
      const [id, set] = b.getAttribute('data-sx-map').split(':').map(Number);
      if (typeof U.playMap === 'function') U.playMap(id, set || 0).catch(() => {});
      return;
    }
    if ((b = hit('[data-sx-nums]'))) {
      const id = b.getAttribute('data-sx-nums');
      if (d.open.has(id)) d.open.delete(id); else d.open.add(id);
      lastHtml = null;
      draw();
      const sr = window.__sessionReport;
      if (sr && sr.current && typeof sr.redraw === 'function') sr.redraw();
      return;
    }
    if (!bodyEl.contains(t)) return;
    if ((b = hit('[data-sx-view]'))) { v.view = b.getAttribute('data-sx-view'); d.day = null; keep(); draw(); if (v.view === 'plays' && !d.list) load(['list']); return; }
    if ((b = hit('[data-sx-range]'))) { set({ range: b.getAttribute('data-sx-range') }, ['sum', 'list']); return; }
    if ((b = hit('[data-sx-outcome]'))) { set({ outcome: b.getAttribute('data-sx-outcome') }, ['list']); return; }
    if (hit('[data-sx-more]')) { v.limit += 40; load(['list']); return; }
    if (hit('[data-sx-older]')) { olderSessions(); return; }
    if (hit('[data-sx-allses]')) { d.day = null; draw(); return; }
    if ((b = hit('[data-sx-day]'))) { openDay(b.getAttribute('data-sx-day')); return; }
    if ((b = hit('[data-sx-ses]'))) {
      const sr = window.__sessionReport;
      if (sr && typeof sr.open === 'function') sr.open(findSession(b.getAttribute('data-sx-ses')));
    }
  }, true);

  const shown = () => !tabEl.hidden;
  document.addEventListener('click', (e) => {
    const b = e.target && e.target.closest ? e.target.closest('[data-tab="stats"]') : null;
    if (b) load();
  });
  window.addEventListener('plays:changed', () => { if (shown()) load(); });
  window.addEventListener('langchange', () => { lastHtml = null; draw(); });
  window.addEventListener('replays:known', () => { lastHtml = null; draw(); });
  setInterval(() => {
    if (shown() && signedIn() && !document.hidden && v.view !== 'plays') load(['sum', 'sessions']);
  }, 60000);

  function neighbor(start, dir) {
    const list = (d.day && d.day.sessions) || d.log.sessions || [];
    const i = list.findIndex((s) => num(s.start) === num(start));
    if (i < 0) return null;
    // The log is newest first: the session before is the next one in it.
    return list[dir < 0 ? i + 1 : i - 1] || null;
  }
  window.__stats = {
    load, row: (p, i) => row(p, i), hasReplay, neighbor, holdBack,
    get view() { return v; },
    get data() { return { sum: d.sum, list: d.list, sessions: d.log.sessions }; },
    _charts: { scaleTop, dailyChart, weekChart, chartDays },
  };
  draw();
  if (shown()) load();
})();
