// The session report: a session's own page in the Stats tab, its plays read closely against the
// player's usual session: scores and replays, a time line, what stood out, misses by kind of note
// (the maps are read and sorted by Patterns), consistency, timing, new bests, tries and where the
// failed tries ended. It also opens by itself when osu! closes after a session.
(function () {
  'use strict';
  const tabEl = document.getElementById('tab-stats');
  if (!tabEl || typeof Patterns === 'undefined' || !window.Patterns || !window.__stats || typeof Auth === 'undefined') return;
  const P = window.Patterns;
  const esc = (v) => U.esc(v);
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
  const known = (v) => v != null && v !== '' && Number.isFinite(Number(v));
  const tr = (s) => (window.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const MAX_MAPS = 40;
  const LOADERS = 3;
  const KIND_NAMES = [['stream', 'Streams'], ['burst', 'Bursts'], ['jump', 'Jumps'], ['slider', 'Sliders'], ['other', 'Other notes']];
  const ICONS = { aim: '◎', tap: '♫', even: '≈', timing: '◷', fatigue: '↘', warmup: '↗', sliders: '∿', endurance: '⌛', start: '⚑' };

  const el = document.createElement('div');
  el.id = 'st-report';
  el.className = 'sr';
  el.hidden = true;
  tabEl.appendChild(el);

  const cache = new Map(); // map id -> parsed map | null
  let cur = null;           // { start, end, detail, analysis, err, show, seq }
  let seq = 0;
  let scrollBefore = null;
  const main = () => document.querySelector('main');

  // ---- words ----------------------------------------------------------------------------------------
  function duration(ms) {
    const m = Math.round(Math.max(0, num(ms)) / 60000);
    if (m < 60) return m + ' min';
    return Math.floor(m / 60) + ' h' + (m % 60 ? ' ' + (m % 60) + ' min' : '');
  }
  const clock = (ms) => { try { return new Date(num(ms)).toLocaleTimeString(U.loc(), { hour: 'numeric', minute: '2-digit' }); } catch (e) { return ''; } };
  const upper = (s) => (s ? s.charAt(0).toUpperCase() + s.slice(1) : s);
  const pct = (r) => { const x = r * 100; return (x < 1 ? x.toFixed(2) : x.toFixed(1)) + '%'; };
  const plural = (n, one, many) => n + ' ' + tr(n === 1 ? one : many);

  // ---- maps -------------------------------------------------------------------------------------------
  async function readMap(id, set) {
    let text = null;
    try { text = await appInvoke('load_osu_file', { beatmapId: id, setId: set > 0 ? set : null }); } catch (e) { text = null; }
    if (typeof text !== 'string' || !text) {
      try { text = await Auth.text('/api/osu-file/' + id); } catch (e) { text = null; }
    }
    if (typeof text !== 'string' || !text || typeof OsuMap === 'undefined') return null;
    try {
      const m = OsuMap.parse(text);
      return m && Array.isArray(m.objects) && m.objects.length ? m : null;
    } catch (e) { return null; }
  }
  async function readMaps(plays) {
    const order = [];
    const sets = new Map();
    for (const p of plays) {
      const id = num(p.beatmap_id);
      if (!id) continue;
      if (!sets.has(id)) order.push(id);
      sets.set(id, num(p.beatmapset_id));
    }
    const todo = order.slice(0, MAX_MAPS);
    let next = 0;
    const worker = async () => {
      while (next < todo.length) {
        const id = todo[next++];
        if (cache.has(id)) continue;
        cache.set(id, await readMap(id, sets.get(id)));
      }
    };
    await Promise.all(Array.from({ length: LOADERS }, worker));
    const maps = {};
    for (const id of todo) if (cache.get(id)) maps[id] = cache.get(id);
    return maps;
  }

  // ---- opening ------------------------------------------------------------------------------------------
  async function open(s) {
    if (!s) return;
    if (!cur && scrollBefore == null) { const m = main(); scrollBefore = m ? m.scrollTop : 0; }
    const my = ++seq;
    cur = { start: num(s.start), end: num(s.end), detail: null, analysis: null, err: '', show: null };
    el.hidden = false;
    tabEl.classList.add('sr-open');
    draw();
    const m = main();
    if (m) m.scrollTop = 0;
    try {
      const detail = await Auth.api('/api/me/sessions/detail?start=' + cur.start + '&end=' + cur.end);
      if (my !== seq || !cur) return;
      const plays = detail && Array.isArray(detail.plays) ? detail.plays : [];
      const maps = await readMaps(plays);
      if (my !== seq || !cur) return;
      cur.detail = { plays, before: detail && detail.before && typeof detail.before === 'object' ? detail.before : {} };
      cur.analysis = P.report({ plays, before: cur.detail.before, maps });
    } catch (e) {
      if (my !== seq || !cur) return;
      cur.err = errText(e) || 'Could not load this session.';
    }
    draw();
  }
  function close() {
    if (!cur) return;
    seq += 1;
    cur = null;
    el.hidden = true;
    el.innerHTML = '';
    lastHtml = null;
    tabEl.classList.remove('sr-open');
    const m = main();
    if (m && scrollBefore != null) m.scrollTop = scrollBefore;
    scrollBefore = null;
  }

  // ---- the usual session -----------------------------------------------------------------------------------
  function usual(start) {
    const data = window.__stats.data;
    const list = data && Array.isArray(data.sessions) ? data.sessions : [];
    const i = list.findIndex((s) => num(s.start) === num(start));
    const before = (i >= 0 ? list.slice(i + 1) : list.filter((s) => num(s.start) < num(start))).slice(0, 20);
    if (before.length < 3) return null;
    const avg = (f) => { const xs = before.map(f).filter((x) => x != null && Number.isFinite(x)); return xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : null; };
    return {
      n: before.length,
      length: avg((s) => num(s.end) - num(s.start)),
      plays: avg((s) => num(s.plays)),
      rate: avg((s) => (num(s.plays) > 0 ? num(s.passes) / num(s.plays) * 100 : null)),
      acc: avg((s) => (known(s.avg_acc) ? num(s.avg_acc) : null)),
    };
  }
  // near: the size under which a difference says "about average"; better: more is better, less is
  // worse, or neither when null.
  function versus(now, avg, near, fmt, unit, better, u, shown) {
    if (!u || now == null || avg == null) return '';
    const diff = now - avg;
    const tip = tr('Your average over the ') + u.n + tr(' sessions before this one: ') + shown(avg);
    if (Math.abs(diff) < near) return '<span class="sx-ch" title="' + esc(tip) + '">' + esc(tr('about average')) + '</span>';
    const cls = better == null ? '' : (diff > 0) === better ? ' good' : ' bad';
    return '<span class="sx-ch' + cls + '" title="' + esc(tip) + '">' + (diff > 0 ? '▲' : '▼') + ' ' + esc(fmt(Math.abs(diff)) + unit + tr(' vs avg')) + '</span>';
  }

  // ---- drawing ------------------------------------------------------------------------------------------------
  const outcomeWord = (o) => ({ fail: 'Failed', quit: 'Quit', retry: 'Retried' }[o] || 'Not passed');
  function timeline(plays) {
    if (!plays.length) return '';
    const t0 = Math.min(...plays.map((p) => num(p.started_at)));
    const t1 = Math.max(...plays.map((p) => num(p.ended_at)));
    const len = Math.max(1, t1 - t0);
    const marks = plays.map((p, i) => {
      const left = (num(p.started_at) - t0) / len * 100;
      const w = (num(p.ended_at) - num(p.started_at)) / len * 100;
      const h = Math.round(14 + 86 * Math.min(1, Math.max(0, (num(p.stars) - 1.5) / 7)));
      const pass = p.outcome === 'pass';
      const name = String((p.title || '') + ' [' + (p.version || '') + ']').replace(/\|/g, '/');
      const g = String(p.rank || '').replace(/H$/, '').replace(/^X$/, 'SS');
      const res = pass ? [g || tr('Passed'), num(p.accuracy).toFixed(2) + '%', Math.round(num(p.pp)) + 'pp'].join(' · ')
        : tr(outcomeWord(p.outcome)) + (known(p.progress) ? tr(' at ') + Math.round(num(p.progress) * 100) + '%' : '');
      const tip = [name, '★' + num(p.stars).toFixed(2) + (p.mods ? ' +' + p.mods : ''), res, clock(p.started_at)].join('\n');
      return '<i class="sr-mark ' + (pass ? 'ok' : 'no') + '" data-sr-mark="' + i + '" data-tip="' + esc(tip) + '" style="left:' + left.toFixed(2) + '%;width:max(3px,calc(' + w.toFixed(2) + '% - 2px));height:' + h + '%"></i>';
    }).join('');
    return '<div class="sr-line">' + marks + '</div><div class="sr-axis"><span>' + esc(clock(t0)) + '</span><span>' + esc(clock(t0 + len / 2)) + '</span><span>' + esc(clock(t1)) + '</span></div>';
  }
  function kindsCard(a) {
    const k = a.kinds;
    const rows = KIND_NAMES.filter(([key]) => num(k.notes[key]) > 0);
    let html = '<section class="sx-card"><h3>' + esc(tr('Aim or tapping')) + ' <small>' + esc(tr('misses by the kind of note')) + '</small></h3>';
    if (!rows.length) {
      return html + '<p class="hint">' + esc(tr(a.analysed ? 'No notes to sort.' : 'The maps of this session could not be read from your Songs folder, so misses cannot be sorted by note.')) + '</p></section>';
    }
    const rate = (key) => num(k.misses[key]) / num(k.notes[key]);
    const top = Math.max(0.02, ...rows.map(([key]) => rate(key)));
    html += rows.map(([key, name]) => {
      const n = num(k.notes[key]), m = num(k.misses[key]), o = num(k.n100[key]) + num(k.n50[key]);
      const tip = m + tr(' misses, ') + num(k.n100[key]) + tr(' 100s, ') + num(k.n50[key]) + tr(' 50s of ') + n + tr(' notes');
      return '<div class="sr-kind" data-tip="' + esc(tip) + '"><b>' + esc(tr(name)) + '</b><span class="sr-kbar"><i style="width:' + (rate(key) / top * 100).toFixed(1) + '%"></i></span>'
        + '<span>' + esc(pct(rate(key)) + tr(' missed')) + '</span><small>' + esc(m + tr(' of ') + n + ' · ' + pct(o / n) + ' 100/50') + '</small></div>';
    }).join('');
    return html + '<p class="hint">' + esc(plural(num(k.sliderbreaks), 'slider break', 'slider breaks')) + '</p></section>';
  }
  function urChart(a) {
    const urs = a.urs;
    if (urs.length < 2) return '<p class="hint">' + esc(tr('Not enough timed plays to show how your timing went.')) + '</p>';
    const W = 520, H = 150, L = 34, R = 10, T = 10, B = 20;
    const lo = Math.max(0, 0.9 * Math.min(...urs.map((u) => u.ur))), hi = 1.08 * Math.max(...urs.map((u) => u.ur));
    const y = (u) => T + (H - T - B) * (1 - (u - lo) / Math.max(1e-9, hi - lo));
    const x = (i) => L + (W - L - R) * (urs.length === 1 ? 0.5 : i / (urs.length - 1));
    let s = '<svg class="sr-ur" viewBox="0 0 ' + W + ' ' + H + '" width="' + W + '" height="' + H + '">';
    for (const f of [0, 0.5, 1]) {
      const val = lo + (hi - lo) * f;
      s += '<line class="sx-grid" x1="' + L + '" x2="' + (W - R) + '" y1="' + y(val) + '" y2="' + y(val) + '"/><text class="sx-axis" x="' + (L - 4) + '" y="' + (y(val) + 3) + '" text-anchor="end">' + Math.round(val) + '</text>';
    }
    s += '<line class="sr-avg" x1="' + L + '" x2="' + (W - R) + '" y1="' + y(a.ur) + '" y2="' + y(a.ur) + '"/>';
    s += '<polyline class="sr-urline" points="' + urs.map((u, i) => x(i).toFixed(1) + ',' + y(u.ur).toFixed(1)).join(' ') + '"/>';
    urs.forEach((u, i) => { s += '<circle class="' + (u.pass ? 'ok' : 'no') + '" cx="' + x(i).toFixed(1) + '" cy="' + y(u.ur).toFixed(1) + '" r="3.5" data-tip="' + esc(tr('Play ') + (i + 1) + '\n' + 'UR ' + Math.round(u.ur) + (u.pass ? '' : tr(' · not passed'))) + '"/>'; });
    s += '<text class="sx-axis" x="' + L + '" y="' + (H - 4) + '">' + esc(tr('first play')) + '</text><text class="sx-axis" x="' + (W - R) + '" y="' + (H - 4) + '" text-anchor="end">' + esc(tr('last play')) + '</text>';
    return s + '</svg>';
  }
  function biasHtml(a) {
    if (a.bias == null) return '<p class="hint">' + esc(tr('No timing data in this session.')) + '</p>';
    const pos = Math.min(100, Math.max(0, (a.bias + 20) / 40 * 100));
    const mid = Math.abs(a.bias) < 0.5 ? tr('right on time') : Math.abs(a.bias).toFixed(1) + (a.bias < 0 ? tr(' ms early') : tr(' ms late'));
    return '<div class="sr-bias"><span>' + esc(tr('early')) + '</span><span class="sr-btrack"><i style="left:' + pos.toFixed(1) + '%"></i></span><span>' + esc(tr('late')) + '</span></div><p class="sr-bmid">' + esc(mid) + '</p>'
      + '<p class="hint">' + esc(tr('Early hits average ') + Math.abs(num(a.early)).toFixed(1) + tr(' ms, late hits ') + Math.abs(num(a.late)).toFixed(1) + tr(' ms.')) + '</p>';
  }
  let lastHtml = null;
  function draw() {
    if (!cur) return;
    const c = cur;
    const st = window.__stats;
    const dayName = upper((() => { try { return new Date(c.start).toLocaleDateString(U.loc(), { weekday: 'long', day: 'numeric', month: 'long' }); } catch (e) { return ''; } })());
    const a = c.analysis;
    const first = a && a.start != null ? a.start : c.start;
    const last = a && a.end != null ? a.end : c.end;
    const earlier = st.neighbor(c.start, -1), later = st.neighbor(c.start, 1);
    let html = '<div class="sr-head"><button type="button" class="btn ghost sm" data-sr-back title="Back (Esc)">‹</button><div><h2>' + esc(dayName) + '</h2><small>'
      + esc(tr('Session · ') + clock(c.start) + ' – ' + clock(c.end) + ' · ' + duration(last - first)) + '</small></div>'
      + '<button type="button" class="btn ghost sm" data-sr-near="-1" title="The session before this one"' + (earlier ? '' : ' disabled') + '>' + esc(tr('Earlier')) + '</button>'
      + '<button type="button" class="btn ghost sm" data-sr-near="1" title="The session after this one"' + (later ? '' : ' disabled') + '>' + esc(tr('Later')) + '</button></div>';
    if (c.err) html += '<p class="sr-err" data-no-i18n>' + esc(c.err) + '</p>';
    else if (!a) html += '<p class="hint">' + esc(tr('Reading the session and its maps…')) + '</p>';
    if (a && !c.err) {
      const plays = c.detail.plays;
      const u = usual(c.start);
      const rate = a.plays ? a.passes / a.plays * 100 : null;
      const len = a.start != null ? a.end - a.start : c.end - c.start;
      const tileH = (label, value, under, ch, raw) => '<div class="sx-tile"><span class="sx-tl">' + esc(tr(label)) + '</span><b' + (raw ? ' data-no-i18n' : '') + '>' + esc(value) + '</b><small' + (raw ? ' data-no-i18n' : '') + '>' + esc(under) + '</small>' + ch + '</div>';
      html += '<div class="sx-tiles">'
        + tileH('Session', duration(len), duration(a.play_ms) + tr(' in maps'), versus(len, u && u.length, 60000, (x) => duration(x), '', null, u, (x) => duration(x)))
        + tileH('Plays', String(a.plays), '', versus(a.plays, u && u.plays, 1, (x) => x.toFixed(1).replace(/\.0$/, ''), '', null, u, (x) => x.toFixed(1)))
        + tileH('Passed', String(a.passes), rate == null ? '' : Math.round(rate) + tr('% of tries'), versus(rate, u && u.rate, 1, (x) => x.toFixed(1), tr(' pts'), true, u, (x) => x.toFixed(1) + '%'))
        + tileH('Maps', String(a.maps), '', '')
        + tileH('Accuracy', a.acc == null ? '—' : a.acc.toFixed(2) + '%', tr('passed plays'), versus(a.acc, u && u.acc, 0.05, (x) => x.toFixed(2), '%', true, u, (x) => x.toFixed(2) + '%'))
        + tileH('Best play', a.best && known(a.best.pp) ? Math.round(num(a.best.pp)) + 'pp' : '—', a.best ? String(a.best.title || '') : '', '', true) + '</div>';
      const withRep = plays.filter((p) => st.hasReplay(p));
      const show = c.show || (withRep.length ? 'replay' : plays.some((p) => p.outcome === 'pass') ? 'pass' : 'all');
      const visible = plays.map((p, i) => [p, i]).filter(([p]) => show === 'all' || (show === 'pass' ? p.outcome === 'pass' : !!st.hasReplay(p)));
      html += '<section class="sx-card"><h3>' + esc(tr('Scores and replays')) + ' <small>' + visible.length + esc(tr(' of ')) + plays.length + '</small></h3><span class="ly-seg" role="group">'
        + [['replay', 'With a replay'], ['pass', 'Passed'], ['all', 'All']].map(([k, l]) => '<button type="button" data-sr-show="' + k + '" class="' + (show === k ? 'on' : '') + '">' + esc(tr(l)) + '</button>').join('') + '</span>'
        + '<div class="sx-plays">' + (visible.length ? visible.map(([p, i]) => st.row(p, i)).join('') : '<p class="hint">' + esc(tr('None here: pick Passed or All.')) + '</p>') + '</div></section>';
      html += '<section class="sx-card"><h3>' + esc(tr('How it went')) + '</h3>' + timeline(plays) + '</section>';
      if (a.notes.length) html += '<section class="sx-card"><h3>' + esc(tr('What stood out')) + '</h3>' + a.notes.map((n) => '<p class="sr-note sr-' + esc(n.kind) + '"><i>' + (ICONS[n.kind] || '') + '</i>' + esc(tr(n.text)) + '</p>').join('') + '</section>';
      html += kindsCard(a);
      html += '<section class="sx-card"><h3>' + esc(tr('Consistency')) + (a.ur != null ? ' <small>' + esc(tr('average UR ') + Math.round(a.ur) + tr(' (lower is steadier)')) + '</small>' : '') + '</h3>' + urChart(a) + biasHtml(a) + '</section>';
      html += '<section class="sx-card sr-two"><div><h3>' + esc(tr('New personal bests')) + ' <small>' + a.pbs.length + '</small></h3>' + a.pbs.slice(0, 8).map((b) => '<p class="sr-li"><b data-no-i18n>' + esc(b.play.title)
        + '</b> <small data-no-i18n>' + esc(b.play.version || '') + '</small> ' + esc((known(b.play.pp) ? Math.round(num(b.play.pp)) + 'pp' : String(num(b.play.score))) + (b.first ? tr(' · first pass') : tr(' · was ') + Math.round(num(b.was.pp)) + 'pp')) + '</p>').join('')
        + '</div><div><h3>' + esc(tr('Tries a map')) + '</h3>' + a.tries.slice(0, 8).map((x) => '<p class="sr-li"><b data-no-i18n>' + esc(x.title) + '</b> <small data-no-i18n>' + esc(x.version || '') + '</small> '
          + esc(plural(x.tries, 'try', 'tries') + (x.passedAt ? tr(' · passed on try ') + x.passedAt : tr(' · not passed'))) + '</p>').join('') + '</div></section>';
      html += '<section class="sx-card"><h3>' + esc(tr('Where tries ended')) + '</h3>' + (a.fails.length
        ? '<div class="sr-fails">' + a.fails.map((f) => '<i style="left:' + (Math.min(1, Math.max(0, f)) * 100).toFixed(1) + '%" data-tip="' + Math.round(f * 100) + '%"></i>').join('') + '</div><div class="sr-axis"><span>' + esc(tr('start')) + '</span><span>' + esc(tr('middle')) + '</span><span>' + esc(tr('end')) + '</span></div>'
          + '<p class="hint">' + esc(plural(a.fails.length, 'try', 'tries') + tr(' did not pass. Each mark is where one ended.')) + '</p>'
        : '<p class="hint">' + esc(tr('Every try in this session passed.')) + '</p>') + '</section>';
    }
    if (html === lastHtml) return;
    lastHtml = html;
    el.innerHTML = html;
  }

  // ---- what the player does -------------------------------------------------------------------------------
  el.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target : null;
    if (!t || !cur) return;
    let b;
    if (t.closest('[data-sr-back]')) { close(); return; }
    if ((b = t.closest('[data-sr-show]'))) { cur.show = b.getAttribute('data-sr-show'); draw(); return; }
    if ((b = t.closest('[data-sr-near]'))) { const s = window.__stats.neighbor(cur.start, Number(b.getAttribute('data-sr-near'))); if (s) open(s); return; }
    if ((b = t.closest('[data-sr-mark]'))) {
      const i = b.getAttribute('data-sr-mark');
      let rowEl = el.querySelector('[data-sx-i="' + i + '"]');
      if (!rowEl) { cur.show = 'all'; draw(); rowEl = el.querySelector('[data-sx-i="' + i + '"]'); }
      if (rowEl) {
        const reduce = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
        if (typeof rowEl.scrollIntoView === 'function') rowEl.scrollIntoView({ block: 'center', behavior: reduce ? 'auto' : 'smooth' });
        rowEl.classList.remove('flash');
        void rowEl.offsetWidth;
        rowEl.classList.add('flash');
      }
    }
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && cur && !tabEl.hidden) { e.stopImmediatePropagation(); e.preventDefault(); close(); }
  }, true);
  window.addEventListener('langchange', () => { lastHtml = null; draw(); });
  window.addEventListener('replays:known', () => { lastHtml = null; draw(); });

  // ---- opening by itself when osu! closes ------------------------------------------------------------------
  let running = null;
  let reported = null;
  let acting = false;
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  async function osuClosed() {
    if (acting || storeGet('report_on_close') === '0' || !Auth.token) return;
    acting = true;
    try {
      const plays = window.__plays;
      if (plays && typeof plays.flush === 'function') { try { await plays.flush(); } catch (e) { /* silent */ } }
      await wait(2500);
      let s;
      try { const r = await Auth.api('/api/me/sessions?limit=1'); s = r && Array.isArray(r.sessions) ? r.sessions[0] : null; } catch (e) { return; }
      if (!s || !num(s.plays) || Date.now() - num(s.end) > 15 * 60000 || reported === num(s.start)) return;
      reported = num(s.start);
      appInvoke('open_app_window', {}).catch(() => {});
      const lib = window.__library, ses = window.__sessions;
      if (lib && typeof lib.show === 'function' && ses && typeof ses.openSession === 'function') { lib.show('sessions'); ses.openSession(s); }
      else {
        const tab = document.querySelector('[data-tab="stats"]');
        if (tab) tab.click();
        open(s);
      }
    } finally { acting = false; }
  }
  function onClient(state) {
    const now = !!(state && state.running);
    if (running === true && !now) osuClosed();
    running = now;
  }
  appListen('osu-client', (e) => onClient(e && e.payload));
  appInvoke('overlay_env', {}).then((env) => { if (running === null) running = !!(env && env.running); }, () => {});

  window.__sessionReport = { open, close, osuClosed, redraw: () => { lastHtml = null; draw(); }, get current() { return cur; } };
})();
