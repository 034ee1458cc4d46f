// What to watch next at the end of a replay: the service's picks as big cards over the picture,
// the play rising through its player's top plays (or a speedrun to its place on the board), and
// an autoplay countdown. Beside a replay's page the same picks are listed as "Up next".
(function () {
  'use strict';
  const hasDoc = typeof document !== 'undefined';
  const AUTO_S = 20;
  const esc = (s) => U.esc(s);
  const enc = encodeURIComponent;
  const t = (s) => (typeof window !== 'undefined' && typeof window.t === 'function' ? window.t(s) : s);
  const num = (v) => typeof v === 'number' && Number.isFinite(v);

  // The panel's zoom and each card's width for n picks on a stage.
  function size(w, h, n, other = 0) {
    const zoom = Math.round(Math.max(1, Math.min(2.2, w / 1280, h / 760)) * 100) / 100;
    const space = (h - 238) / zoom - 60 - 120 - other / zoom;
    const cap = [520, 462, 428][Math.max(1, Math.min(3, n)) - 1];
    const card = Math.min(cap, Math.max(220, space * 16 / 9));
    return { zoom, card, grid: card * n + 16 * (n - 1) };
  }
  const small = (w, h) => w < 640 || h < 560;
  const climbMs = (steps) => Math.min(1500, 650 + 170 * steps);
  const riseMs = (steps, calm) => (!steps || calm ? 900 + 900 + 1200 : 900 + climbMs(steps) + 1200);

  // cubic-bezier(x1, y1, x2, y2) at time x: solved for the curve's parameter by Newton's method.
  function bezier(x1, y1, x2, y2) {
    const cx = 3 * x1, bx = 3 * (x2 - x1) - cx, ax = 1 - cx - bx;
    const cy = 3 * y1, by = 3 * (y2 - y1) - cy, ay = 1 - cy - by;
    const X = (s) => ((ax * s + bx) * s + cx) * s;
    const dX = (s) => (3 * ax * s + 2 * bx) * s + cx;
    return (x) => {
      if (x <= 0) return 0;
      if (x >= 1) return 1;
      let s = x;
      for (let i = 0; i < 8; i++) {
        const e = X(s) - x;
        if (Math.abs(e) < 1e-5) break;
        const d = dX(s);
        if (Math.abs(d) < 1e-9) break;
        s -= e / d;
      }
      s = Math.min(1, Math.max(0, s));
      return ((ay * s + by) * s + cy) * s;
    };
  }
  const ease = bezier(0.3, 0.8, 0.2, 1);
  const smooth = (s) => s * s * (3 - 2 * s);

  // The rows around a top play: K others from `start`, the play at the foot.
  function around(others, place, K) {
    const start = Math.max(0, Math.min(place - Math.ceil(K / 2), others.length - K));
    return { start, rows: others.slice(start, start + K), steps: 0 };
  }
  function stepsOf(shown, place, start) {
    const row = place - 1 - start;
    return Math.max(0, shown - row);
  }

  function starColor(s) {
    if (!num(s)) return 'var(--muted, #888)';
    return s < 2 ? '#66ccff' : s < 2.7 ? '#4dffd5' : s < 4 ? '#7cff4f' : s < 5.3 ? '#ffd15c' : s < 6.5 ? '#ff8a5b' : s < 8 ? '#ff5e8a' : '#c186ff';
  }
  const gradeShown = (g) => (g === 'X' || g === 'XH' ? 'SS' : g === 'SH' ? 'S' : g || '·');
  const cfg = (k, d) => (typeof window !== 'undefined' && window.CONFIG && window.CONFIG[k]) || d;
  const avatar = (url, id) => esc(url || (num(Number(id)) && id ? cfg('AVATAR_URL', 'https://a.ppy.sh') + '/' + enc(id) : ''));
  const pic = (url, id) => { const a = avatar(url, id); return a ? '<img class="wn-av" src="' + a + '" alt="">' : ''; };
  const en1 = (v) => (Number(v) || 0).toLocaleString('en', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

  // A speedrun's name: a timed run its limit, others their target; the variant after it.
  function runName(b) {
    const v = b.variant === 'rx' ? ' RX' : b.variant === 'nm' ? ' NoDT' : '';
    if (b.kind === 'timed') return (Number(b.limit_min) || 0) + '-min total pp' + v;
    const pp = Number(b.target_pp) || 0;
    return (pp >= 1000 && pp % 1000 === 0 ? pp / 1000 + 'kPP%' : pp + 'PP%') + v;
  }
  // A run's time as [h:]m:ss.mmm.
  function runTime(ms) {
    const t = Math.max(0, Math.round(Number(ms) || 0));
    const h = Math.floor(t / 3600000), m = Math.floor(t / 60000) % 60, sec = Math.floor(t / 1000) % 60;
    return (h ? h + ':' + String(m).padStart(2, '0') : String(m)) + ':' + String(sec).padStart(2, '0') + '.' + String(t % 1000).padStart(3, '0');
  }
  function agoText(at, now) {
    const m = Math.max(1, Math.round((now - Number(at)) / 60000));
    return m < 60 ? m + 'm ago' : m < 1440 ? Math.round(m / 60) + 'h ago' : Math.round(m / 1440) + 'd ago';
  }
  function gapText(row, timed) {
    const g = Number(row.gap);
    if (!num(g) || !g) return '';
    if (timed) return '−' + g.toFixed(1) + 'pp';
    return g < 60000 ? '+' + (g / 1000).toFixed(2) + 's' : '+' + runTime(g);
  }
  // The board's rows: the runs around this one, then this run at the foot.
  function runRow(r, place, mine, timed, now) {
    const code = String(r.country || '').toLowerCase();
    const flag = /^[a-z]{2}$/.test(code) ? '<img class="wn-flag" src="' + esc(cfg('FLAG_URL', 'https://flagcdn.com') + '/w40/' + code + '.png') + '" title="' + esc(code.toUpperCase()) + '" alt="">' : '';
    const plays = Number(r.plays) || 0;
    return '<div class="wn-row' + (mine ? ' wn-play' : '') + '" data-no-i18n><b data-place="' + place + '" class="' + (place <= 3 ? 'wn-m' + place : '') + '">#' + place + '</b>' +
      pic(r.avatar_url, r.user_id) + flag + '<span class="wn-name">' + esc(r.username || '') + '</span><span class="wn-sub">' + plays + ' ' + esc(t(plays === 1 ? 'play' : 'plays')) +
      (num(Number(r.at)) && r.at ? ' · ' + esc(agoText(r.at, now)) : '') + '</span><span class="wn-gap">' + esc(gapText(r, timed)) + '</span><b class="wn-val">' +
      esc(timed ? en1(r.total_pp) + 'pp' : runTime(r.duration_ms)) + '</b></div>';
  }
  function runPanel(b, now) {
    const timed = b.kind === 'timed';
    const rows = Array.isArray(b.rows) ? b.rows : [];
    const start = Number(b.start) || 0;
    const place = Number(b.place) || 1;
    const me = b.me || {};
    const html = '<div class="wn-top wn-run"><div class="wn-head" data-no-i18n>' + pic(me.avatar_url, me.user_id) + '<b>' + esc(runName(b)) + '</b> <span>' +
      esc(t('Speedrun leaderboard · ') + t(timed ? 'most pp wins' : 'fastest time wins')) + '</span><b class="wn-place">#' + esc(place) +
      (Number(b.of) > 1 ? ' ' + esc(t('of ')) + esc(b.of) + esc(t(' runs')) : '') + '</b></div>' +
      rows.map((r, i) => runRow(r, start + 1 + i, false, timed, now)).join('') + runRow(me, place, true, timed, now) + '</div>';
    return { steps: stepsOf(rows.length, place, start), html };
  }
  // The play itself, big: who, the map, the grade and result, and what it did to their rank.
  function playPanel(info) {
    const o = info.osr || {};
    const rp = o.rp || {};
    const row = o.rec || {};
    const who = row.others ? row.player || {} : row.user || {};
    const name = who.username || rp.player || '';
    const m = info.map || {};
    const RC = typeof window !== 'undefined' ? window.ReplayCards : null;
    const g = RC && RC.gradeOf ? RC.gradeOf({ rank: rp.lazer && rp.lazer.rank, n300: rp.n300, n100: rp.n100, n50: rp.n50, nmiss: rp.nmiss, mods: rp.modsText }) : null;
    const OP = typeof window !== 'undefined' ? window.OsrPlay : null;
    const miss = Number(rp.nmiss) || 0;
    const th = row.then || {};
    let rank = '';
    if (num(Number(th.rank)) && th.rank) {
      rank = t('osu! rank then') + ' #' + Number(th.rank).toLocaleString('en');
      const after = Number(th.after);
      if (num(after) && after && after !== Number(th.rank)) rank += ' → #' + after.toLocaleString('en') + t(' after it') + ' ' + (after < th.rank ? '▲' : '▼') + Math.abs(th.rank - after);
    }
    const gain = Number(th.gain);
    const mapRank = Number(th.map_rank);
    return '<div class="wn-playcard" data-no-i18n>' + pic(who.avatar_url, who.id) + '<b>' + esc(name) + '</b><span>' + esc((m.artist ? m.artist + ' - ' : '') + (m.title || '') + (m.version ? ' [' + m.version + ']' : '')) +
      (num(Number(m.stars)) && m.stars ? ' ★' + Number(m.stars).toFixed(2) : '') + '</span>' +
      (g ? '<i class="rc-grade g-' + esc(g.g) + (g.silver ? ' silver' : '') + '">' + esc(g.g) + '</i>' : '') +
      '<span>' + esc((Number(rp.accuracy) || 0).toFixed(2) + '% · ' + (Number(rp.maxCombo) || 0) + 'x · ' + miss + ' ' + t(miss === 1 ? 'miss' : 'misses') +
        (OP && OP.modsLine && rp.modsText ? ' · ' + OP.modsLine(rp) : '') + (num(Number(row.pp)) && row.pp ? ' · ' + Math.round(row.pp) + 'pp' : '')) + '</span>' +
      (rank || (num(gain) && gain >= 0.05) || mapRank ? '<span>' + esc([rank, num(gain) && gain >= 0.05 ? '+' + gain.toFixed(1) + 'pp' : '', mapRank ? '#' + mapRank + t(' on the map') : ''].filter(Boolean).join(' · ')) + '</span>' : '') + '</div>';
  }
  // Mods as two-letter chips, marked by whether they raise or lower the map.
  const RAISE = new Set(['DT', 'NC', 'HR', 'HD', 'FL', 'SD', 'PF']), LOWER = new Set(['EZ', 'HT', 'DC', 'NF']);
  const modChips = (mods) => (String(mods || '').match(/[A-Z0-9]{2}/g) || []).map((m) => '<i class="wn-mod' + (RAISE.has(m) ? ' up' : LOWER.has(m) ? ' down' : '') + '">' + esc(m) + '</i>').join('');

  function askOf(info) {
    if (!info) return '';
    const o = info.osr;
    if (o && o.id) return 'kind=file&id=' + enc(o.id) + (o.key ? '&token=' + enc(o.key) : '');
    const r = info.rec;
    if (r && r.id) return 'kind=rec&id=' + enc(r.id) + (r.token ? '&token=' + enc(r.token) : '');
    const md5 = o && o.rp && o.rp.beatmapMd5;
    if (/^[0-9a-f]{32}$/i.test(String(md5 || ''))) return 'md5=' + md5;
    return '';
  }

  const CSS = `
.wn{position:absolute;inset:0;z-index:5;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:12px;background:rgba(8,5,7,.8);overflow:auto;isolation:isolate}
.wn>*{zoom:var(--wn-zoom,1)}.wn-bg{position:absolute;inset:0;background:#120d0f var(--cover) center/cover;opacity:.2;filter:blur(6px);z-index:-1;zoom:1}
.wn-bar{display:flex;gap:10px;align-items:center;width:max(var(--wn-grid,640px),min(720px,90%))}.wn-bar h2{flex:1;margin:0;font-size:20px}
.wn-body{display:flex;flex-direction:column;align-items:center;gap:14px}
.wn-grid{display:grid;grid-template-columns:repeat(auto-fit,var(--wn-card,300px));gap:16px;justify-content:center;width:var(--wn-grid,auto)}
.wn.climbing .wn-grid{display:none}
.wn-top{display:flex;flex-direction:column;gap:7px;width:min(760px,92vw)}
.wn-head{display:flex;gap:8px;align-items:center}.wn-head .wn-worth,.wn-head .wn-place{margin-left:auto}
.wn-row{position:relative;display:flex;gap:10px;align-items:center;height:54px;padding:0 12px;border-radius:10px;background:rgba(255,255,255,.06);will-change:transform}
.wn-row.wn-play{background:rgba(255,102,170,.25);z-index:1}.wn-row .wn-val,.wn-row>b:last-child{margin-left:auto}
.wn-av{width:32px;height:32px;border-radius:50%;object-fit:cover}.wn-flag{width:20px;height:auto}
.wn-sub,.wn-gap{opacity:.7;font-size:12px}.wn-m1{color:#ffd15c}.wn-m2{color:#cfd8e3}.wn-m3{color:#d9925b}
.wn-mod{font-style:normal;font-size:11px;padding:1px 4px;border-radius:4px;background:#3a3236}.wn-mod.up{background:#8a2b4c}.wn-mod.down{background:#2b5e8a}
.wn-playcard{display:flex;flex-direction:column;align-items:center;gap:6px;font-size:15px}
.wn-first{position:relative}.wn-first::after{content:"";position:absolute;left:0;bottom:0;height:4px;background:#ff66aa;animation:wn-fill var(--wn-fill,20s) linear forwards}
@keyframes wn-fill{from{width:0}to{width:100%}}`;
  function style() {
    if (!hasDoc || document.getElementById('wn-style')) return;
    const el = document.createElement('style');
    el.id = 'wn-style';
    el.textContent = CSS;
    document.head.appendChild(el);
  }

  const ways = { api: null, rec: null, file: null, channel: null };
  const st = { el: null, n: 0, timer: null, ro: null, left: 0 };

  function hide() {
    st.n++;
    clearInterval(st.timer);
    st.timer = null;
    if (st.ro) { st.ro.disconnect(); st.ro = null; }
    if (st.el) st.el.remove();
    st.el = null;
  }

  function cardsOf(items, big) {
    const RC = window.ReplayCards;
    return items.map((p) => {
      if (p.kind === 'file') return RC.file(p.file, { grid: big, social: p.social, tag: big ? t({ map: 'Same map', like: 'Similar map', yours: 'Yours' }[p.why] || '') : '' });
      return RC.rec(p, { grid: big, tag: big ? t({ map: 'Same map', like: 'Similar map', yours: 'Yours' }[p.why] || '') : '' });
    }).join('');
  }

  function click(e) {
    const u = e.target.closest('[data-rpl-user]');
    if (u && ways.channel) { ways.channel(Number(u.getAttribute('data-rpl-user'))); return; }
    const w = e.target.closest('[data-rpl-watch]');
    if (w && ways.rec) { ways.rec(Number(w.getAttribute('data-rpl-watch'))); return; }
    const f = e.target.closest('[data-rpl-file]');
    if (f && ways.file) ways.file(f.getAttribute('data-rpl-file'));
  }

  const weightText = (pl) => 'weight ' + Math.round(Math.pow(0.95, pl - 1) * 100) + '%';
  const weightedText = (pp, pl) => '(' + Math.round((Number(pp) || 0) * Math.pow(0.95, pl - 1)) + 'pp)';
  function topPanel(play, tops, K, who) {
    const others = (tops.plays || []).filter((p) => p !== play.top);
    const place = play.place;
    const a = around(others, place, K);
    const worth = (Number(play.top.pp) || 0) * Math.pow(0.95, place - 1);
    const row = (p, pl, mine) => '<div class="wn-row' + (mine ? ' wn-play' : '') + '" data-no-i18n data-pp="' + (Number(p.pp) || 0) + '"><b data-place="' + pl + '">#' + pl + '</b><i>' + esc(gradeShown(p.grade)) + '</i><span>' +
      esc(p.title || t('A map')) + ' by ' + esc(p.artist || '') + '</span><span style="color:' + starColor(p.stars) + '">' + esc(p.version || '') + '</span>' + modChips(p.mods) + '<span>' +
      (Number(p.accuracy) || 0).toFixed(2) + '%</span><span>★ ' + (Number(p.stars) || 0).toFixed(2) + '</span><span class="wn-w">' + weightText(pl) + '</span><span class="wn-wpp">' + weightedText(p.pp, pl) + '</span><b>' + Math.round(Number(p.pp) || 0) + 'pp</b></div>';
    const rows = a.rows.map((p, i) => row(p, a.start + 1 + i, false)).join('') + row(play.top, place, true);
    const osu = tops.osu || {};
    const total = num(Number(osu.pp)) && osu.pp ? Number(osu.pp) : null;
    return { steps: stepsOf(a.rows.length, place, a.start), worth, total, html: '<div class="wn-top"><div class="wn-head" data-no-i18n>' + pic(who && who.avatar_url, who && who.id) + esc((who && who.username) || '') + (osu.rank ? ' #' + esc(osu.rank) + ' · ' : ' ') +
      esc(t('Top plays on osu!')) + '<b class="wn-worth">+' + worth.toFixed(1) + 'pp</b>' + (total !== null ? '<span class="wn-total"></span>' : '') + '</div>' + rows + '</div>' };
  }

  async function show(player, info, hooks) {
    hide();
    hooks = hooks || {};
    const n = st.n;
    const ask = askOf(info);
    const stage = player && player.querySelector ? player.querySelector('.th-stage') : null;
    if (!ask || !window.ReplayCards || !stage || !ways.api) return;
    const row = info.osr && info.osr.rec;
    const end = Object.assign({ screen: 'next', top: true }, (row && row.end) || {});
    if (end.top !== false) end.top = true;
    const theirs = end.screen === 'player' && row && row.user;
    const want = end.screen === 'next' || theirs;
    const w = stage.clientWidth || 1280, h = stage.clientHeight || 760;
    const isSmall = small(w, h);
    const K = isSmall ? 4 : 6;
    const picksP = want ? Promise.resolve(ways.api('/api/recordings/next?' + ask + (theirs ? '&who=player' : ''))).then((d) => (d && Array.isArray(d.items) ? d.items : []), () => []) : Promise.resolve([]);
    const topP = end.top ? topPlace(info, K).catch(() => null) : Promise.resolve(null);
    const [items, top] = await Promise.all([picksP, topP]);
    if (n !== st.n) return;
    const picks = items.slice(0, 3);
    const playHtml = end.screen === 'play' && row ? playPanel(info) : '';
    if (!picks.length && !top && !playHtml) return;
    style();
    const el = document.createElement('div');
    el.className = 'wn';
    const cover = window.ReplayCards.cover && info.map ? window.ReplayCards.cover(info.map.beatmapset_id) : '';
    const heading = theirs ? t('More from ') + (row.user.username || '') : t('Watch next');
    el.innerHTML = '<div class="wn-bg"' + (cover ? ' ' + cover : '') + '></div><div class="wn-bar"><h2' + (picks.length ? '' : ' hidden') + ' data-no-i18n>' + esc(heading) + '</h2><span class="wn-count"></span>' +
      '<button type="button" class="wn-again">' + esc(t('Watch again')) + '</button><button type="button" class="wn-x" aria-label="' + esc(t('Close')) + '">×</button></div>' +
      '<div class="wn-body">' + playHtml + (top ? top.html : '') + '<div class="wn-grid">' + cardsOf(picks, !isSmall) + '</div></div>';
    stage.appendChild(el);
    st.el = el;
    for (const f of el.querySelectorAll('.wn-flag')) f.addEventListener('error', () => f.remove());
    el.addEventListener('click', (e) => {
      if (e.target.closest('.wn-again')) { if (hooks.again) hooks.again(); hide(); return; }
      if (e.target.closest('.wn-x')) { hide(); return; }
      if (e.target.closest('.wn-cancel')) { clearInterval(st.timer); st.timer = null; el.querySelector('.wn-count').textContent = ''; const m = el.querySelector('.wn-first'); if (m) m.classList.remove('wn-first'); return; }
      click(e);
    });
    const fit = () => {
      const s = size(stage.clientWidth || 1280, stage.clientHeight || 760, Math.max(1, picks.length), (el.querySelector('.wn-top') || { offsetHeight: 0 }).offsetHeight || 0);
      el.style.setProperty('--wn-zoom', String(s.zoom));
      el.style.setProperty('--wn-card', s.card + 'px');
      el.style.setProperty('--wn-grid', s.grid + 'px');
    };
    fit();
    if (typeof ResizeObserver === 'function') { st.ro = new ResizeObserver(fit); st.ro.observe(stage); }
    const calm = document.documentElement.classList.contains('calm') || document.body.classList.contains('calm');
    const riseLen = top ? riseMs(top.steps, calm) : 0;
    if (top) rise(el, top, calm, n);
    const climbing = !!(top && picks.length);
    if (climbing) {
      el.classList.add('climbing');
      setTimeout(() => { if (n === st.n) { el.classList.remove('climbing'); el.classList.add('picks'); fit(); } }, riseLen + 1200);
    }
    const auto = typeof hooks.autoplay === 'function' ? hooks.autoplay() : false;
    if (picks.length && auto !== false && auto !== undefined && auto !== null) {
      const secs = num(auto) && auto > 0 ? auto : AUTO_S;
      setTimeout(() => { if (n === st.n) countdown(el, secs); }, riseLen + (climbing ? 1200 : 0));
    }
  }

  // The play rising to its place: after the intro its row climbs from the foot, each row it
  // passes slides one down, their place numbers change when half passed, and the total counts up.
  function rise(el, top, calm, n) {
    const box = el.querySelector('.wn-top');
    if (!box) return;
    const rows = Array.from(box.querySelectorAll('.wn-row:not(.wn-play)'));
    const play = box.querySelector('.wn-play');
    const worth = box.querySelector('.wn-head .wn-worth');
    const total = box.querySelector('.wn-total');
    if (worth) worth.style.visibility = 'hidden';
    setTimeout(() => { if (n === st.n && worth) worth.style.visibility = ''; }, 450);
    const steps = top.steps;
    const gap = 7;
    const pitch = ((play && play.offsetHeight) || 54) + gap;
    const climb = steps && !calm ? climbMs(steps) : 900;
    const countUp = (f) => { if (total && num(top.total)) total.textContent = en1(top.total - top.worth * (1 - f)) + 'pp'; };
    countUp(0);
    const raf = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f) => setTimeout(() => f(Date.now()), 16);
    setTimeout(() => {
      if (n !== st.n) return;
      if (!steps || calm) {
        const t0 = Date.now();
        const tick = () => { if (n !== st.n) return; const f = Math.min(1, (Date.now() - t0) / 900); countUp(1 - Math.pow(1 - f, 3)); if (f < 1) raf(tick); else if (play) play.classList.add('landed'); };
        raf(tick);
        return;
      }
      const t0 = Date.now();
      let lastY = 0, lastT = t0;
      const first = rows.length - steps;
      const tick = () => {
        if (n !== st.n || !play) return;
        const now = Date.now();
        const f = Math.min(1, (now - t0) / climb);
        const p = ease(f) * steps;
        const y = -p * pitch;
        const dt = Math.max(1, now - lastT);
        const blur = Math.min(16, 1.5 * Math.abs(y - lastY) * 16.7 / dt);
        play.style.transform = 'translateY(' + y.toFixed(1) + 'px)';
        play.style.filter = f < 1 && blur > 0.4 ? 'blur(0 ' + blur.toFixed(1) + 'px)' : '';
        lastY = y; lastT = now;
        for (let j = first; j < rows.length; j++) {
          const sj = Math.min(1, Math.max(0, p - (rows.length - 1 - j)));
          rows[j].style.transform = 'translateY(' + (smooth(sj) * pitch).toFixed(1) + 'px)';
          const b = rows[j].querySelector('b');
          if (b && b.dataset.place) {
            const pl = Number(b.dataset.place) + (sj > 0.5 ? 1 : 0);
            const text = '#' + pl;
            if (b.textContent !== text) {
              b.textContent = text;
              const w = rows[j].querySelector('.wn-w'), wp = rows[j].querySelector('.wn-wpp');
              if (w) w.textContent = weightText(pl);
              if (wp) wp.textContent = weightedText(rows[j].dataset.pp, pl);
            }
          }
        }
        countUp(ease(f));
        if (f < 1) raf(tick);
        else { play.style.filter = ''; play.classList.add('landed'); }
      };
      raf(tick);
    }, 900);
  }

  function countdown(el, secs) {
    const first = el.querySelector('.wn-grid > *');
    if (!first) return;
    first.classList.add('wn-first');
    first.style.setProperty('--wn-fill', secs + 's');
    st.left = secs;
    const cnt = el.querySelector('.wn-count');
    const draw = () => { cnt.innerHTML = esc(t('Up next in')) + ' <b data-no-i18n>' + st.left + '</b> <button type="button" class="wn-cancel">' + esc(t('Cancel')) + '</button>'; };
    draw();
    st.timer = setInterval(() => {
      st.left--;
      if (st.left > 0) { draw(); return; }
      clearInterval(st.timer);
      st.timer = null;
      const b = first.querySelector('[data-rpl-watch], [data-rpl-file]') || first;
      b.click();
    }, 1000);
  }

  async function topPlace(info, K) {
    const o = info.osr;
    if (info.rec && info.rec.info && info.rec.info.run) {
      const b = await ways.api('/api/runs/' + enc(info.rec.info.run) + '/board?n=' + K);
      if (!b || !b.me) return null;
      return runPanel(b, Date.now());
    }
    if (!o || !o.rp || !o.rec || !info.map || !info.map.beatmap_id) return null;
    const row = o.rec;
    const who = row.others ? (row.player && row.player.id > 0 ? row.player : null) : row.user;
    if (!who || !who.id || !num(o.rp.playedAt)) return null;
    const tops = await ways.api('/api/users/' + enc(who.id) + '/top');
    const plays = tops && Array.isArray(tops.plays) ? tops.plays : [];
    const i = plays.findIndex((p) => p.beatmap_id === info.map.beatmap_id && Math.abs(Number(p.at) - o.rp.playedAt) <= 600000);
    if (i < 0) return null;
    return topPanel({ top: plays[i], place: i + 1 }, tops, K, who);
  }

  async function list(host, info) {
    if (!host) return;
    host.innerHTML = '';
    if (!host.__wn) { host.__wn = true; host.addEventListener('click', click); }
    const ask = askOf(info);
    if (!ask || !window.ReplayCards || !ways.api) return;
    let items = [];
    try { const d = await ways.api('/api/recordings/next?' + ask); items = d && Array.isArray(d.items) ? d.items : []; } catch (e) { items = []; }
    if (!host.isConnected || !items.length) return;
    host.innerHTML = '<h3>' + esc(t('Up next')) + '</h3>' + items.map((p) => (p.kind === 'file' ? window.ReplayCards.file(p.file, { social: p.social }) : window.ReplayCards.rec(p, {}))).join('');
  }

  const WatchNext = {
    show, hide, list,
    use(w) { Object.assign(ways, w || {}); },
    get open() { return !!st.el; },
    size, small, climbMs, riseMs, ease, smooth, around, stepsOf, askOf, starColor, runName, runTime, agoText, gapText,
  };
  if (hasDoc) window.WatchNext = WatchNext;
  if (typeof module === 'object' && module && module.exports) module.exports = WatchNext;
})();
