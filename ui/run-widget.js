// The run timer over the game: the speedrun the hub's run engine pushes, with a stopwatch that
// runs smoothly although the game's clock arrives in steps; a duel takes it over. It is in use
// only while a duel or run is on, and for 30 s after a run ended; the chrome fades it otherwise.
(function runTimer() {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const w = document.querySelector('.run-w');
  if (!w) return;
  const el = {
    cat: $('r-cat'), status: $('r-status'), ms: $('r-ms'), dot: $('r-dot'), time: $('r-time'), fill: $('r-fill'),
    pp: $('r-pp'), target: $('r-target'), plays: $('r-plays'), note: $('r-note'),
  };
  const RESULT_MS = 30000;
  const DUEL_ON = ['countdown', 'live', 'judging'];
  let run = { status: 'idle', plays: [], weighted: 0 };
  let simRun = null;
  let duel = null;
  let duelAt = 0;
  let sw = { shown: 0, at: 0, key: '' };
  let lastGate = null;
  let lastDraw = -Infinity;
  let gap = U.fps('run', 0);
  let frameId = null;
  let sleepId = null;

  const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  const text = (node, t) => { if (node.textContent !== t) node.textContent = t; };
  const attr = (node, k, v) => { if (node.getAttribute(k) !== v) node.setAttribute(k, v); };
  // The unit is a word of its own, so that a translation can leave it and take the rest.
  function figure(node, value, unit) {
    if (node.__fig === value + '|' + unit) return;
    node.__fig = value + '|' + unit;
    node.textContent = value;
    if (unit) {
      const u = document.createElement('span');
      u.className = 'u';
      u.textContent = unit;
      node.appendChild(u);
    }
  }

  function gate() {
    if (duel && DUEL_ON.includes(duel.status)) return true;
    const st = run.status;
    if (st === 'armed' || st === 'running') return true;
    if (st === 'finished' || st === 'verified' || st === 'failed') {
      const end = Math.max(num(run.endedAt), num(run.verifiedAt));
      return end > 0 && Date.now() - end < RESULT_MS;
    }
    return false;
  }

  function smoothElapsed(rs) {
    const now = Date.now();
    const raw = U.runElapsed(rs);
    const key = rs.status + ':' + rs.startedAt;
    const counting = rs.status === 'running' && rs.countAt && now - rs.countAt < 1500;
    if (!counting || key !== sw.key) {
      sw = { shown: raw, at: now, key };
      return raw;
    }
    const dt = Math.min(Math.max(now - sw.at, 0), 250);
    const carried = sw.shown + dt;
    let v;
    if (Math.abs(raw - carried) > 1500) v = raw;
    else if (raw >= carried) v = carried + (raw - carried) * 0.25;
    else v = carried - Math.min(carried - raw, dt * 0.5);
    sw = { shown: v, at: now, key };
    return v;
  }

  function category(cat) {
    if (!cat) return 'Run';
    if (cat.kind === 'target') return U.ppName(cat.target_pp);
    return cat.limit_min + '-min total pp';
  }

  function drawRun(rs) {
    const state = U.runState(rs);
    attr(w, 'data-rs', state.key);
    text(el.dot, state.icon);
    attr(el.dot, 'title', state.label);
    text(el.status, state.label);
    attr(el.status, 'class', 'conn rs-' + state.key);
    const cat = rs.category;
    text(el.cat, category(cat));
    let t = smoothElapsed(rs);
    if (cat && cat.kind === 'timed' && rs.status === 'running') t = Math.max(0, num(cat.limit_min) * 60000 - t);
    text(el.time, U.time(t));
    const live = !!rs.liveBid;
    const pp = live ? num(rs.live != null ? rs.live : rs.weighted) : num(rs.weighted);
    figure(el.pp, pp.toFixed(2), 'pp');
    el.pp.classList.toggle('r-live', live);
    const target = cat && cat.kind === 'target';
    text(el.target, target ? '/ ' + cat.target_pp : '');
    const maps = new Set((Array.isArray(rs.plays) ? rs.plays : []).map((p, i) => (p && p.bid != null ? 'b' + p.bid : 'i' + i)));
    text(el.plays, maps.size + ' map' + (maps.size === 1 ? '' : 's'));
    el.fill.style.width = (target && num(cat.target_pp) > 0 ? Math.min(100, pp / num(cat.target_pp) * 100) : 0) + '%';
    const ms = rs.mapStatus;
    if (!ms || !ms.label || rs.status === 'idle' || rs.status === 'verified') {
      el.ms.hidden = true;
    } else {
      el.ms.hidden = false;
      text(el.ms, ms.gives ? '✓ ' + ms.label : '✕ ' + ms.label + ': no pp, no time');
      attr(el.ms, 'class', 'chip ' + (ms.gives ? 'ok' : 'no'));
    }
    text(el.note, rs.note ? String(rs.note) : (!rs.status || rs.status === 'idle' ? 'Set up a run in the hub (' + U.hubKeyName() + ').' : ''));
  }

  function drawDuel(d) {
    const gone = Date.now() - duelAt;
    const liveNow = d.status === 'live';
    const total = liveNow ? Math.max(0, num(d.total_left) - gone) : num(d.total_left);
    const count = Math.max(0, num(d.countdown) - gone);
    attr(w, 'data-rs', liveNow ? 'running' : 'paused');
    text(el.dot, '⚔');
    attr(el.dot, 'title', 'Duel');
    const mods = Array.isArray(d.mods) ? d.mods.map(String).join('') : '';
    text(el.cat, String(d.mode || '').toUpperCase() + ' DUEL' + (mods ? ' · +' + mods : ''));
    text(el.status, d.status === 'countdown' ? 'starts in ' + Math.ceil(count / 1000)
      : d.status === 'judging' ? 'checking scores…' : 'your play time');
    attr(el.status, 'class', liveNow ? 'conn rs-running' : 'conn rs-paused');
    text(el.time, U.time(num(d.budget_left)));
    el.fill.style.width = Math.min(100, (1 - num(d.budget_left) / Math.max(1, num(d.budget_ms))) * 100) + '%';
    figure(el.pp, 'Total ' + U.clock(total), '');
    el.pp.classList.toggle('r-live', total < 60000);
    text(el.target, '/ ' + U.clock(num(d.total_ms)));
    const n = num(d.attempts);
    text(el.plays, n + (n === 1 ? ' try' : ' tries'));
    el.ms.hidden = true;
    text(el.note, liveNow && num(d.budget_left) <= 0 ? 'Out of play time: finish this attempt' : '');
  }

  function draw() {
    if (duel) drawDuel(duel);
    else drawRun(window.__editing && simRun ? simRun : run);
  }

  // One loop on the screen's refresh while in use; out of use it looks twice a second.
  function step() {
    frameId = null;
    sleepId = null;
    const now = Date.now();
    if (!document.hidden && (!(gap > 0) || now - lastDraw >= gap - 2)) {
      lastDraw = now;
      draw();
    }
    const g = gate();
    if (g !== lastGate) {
      lastGate = g;
      if (typeof window.__ovRefresh === 'function') window.__ovRefresh();
    }
    if (g || window.__editing) frameId = requestAnimationFrame(step);
    else sleepId = setTimeout(step, 500);
  }
  function wake() {
    if (frameId !== null) cancelAnimationFrame(frameId);
    if (sleepId !== null) clearTimeout(sleepId);
    frameId = requestAnimationFrame(step);
    sleepId = null;
  }
  const refresh = () => { if (typeof window.__ovRefresh === 'function') window.__ovRefresh(); };

  appListen('run-state', (e) => {
    if (window.__editing) return;
    const p = e && e.payload;
    if (!p || typeof p !== 'object') return;
    run = p;
    draw();
    refresh();
    wake();
  });
  appListen('duel-state', (e) => {
    const p = e && e.payload;
    duel = p && typeof p === 'object' ? p : null;
    duelAt = Date.now();
    refresh();
    wake();
  });
  window.addEventListener('storage', (e) => { if (e.key === 'opts_run' || e.key === null) gap = U.fps('run', 0); });

  window.__ovGate = gate;
  window.__feedRun = (rs) => { simRun = rs; wake(); };
  window.__endSim = () => { simRun = null; draw(); appEmit('run-request', {}); };

  draw();
  appEmit('run-request', {});
  wake();
})();
