// The hub controller: tabs, the status pills, the tosu fan-out, the account pane, server notices,
// banners and pop-up cards, the two window modes, Quit, the network bar and the storage
// migrations; and the panels it draws for other features: the run card and leaderboards, the
// rooms list, the update bar and the two status cards of the Overlays tab.
// The page lives as long as the program: everything here keeps running while the hub is hidden.
//
// Later scripts use six of its names by their bare name; everything else stays in the closure.

const $ = (sel) => document.querySelector(sel);
function invoke(cmd, args) { return appInvoke(cmd, args); }
const PRESETS = [300, 500, 1000, 2000, 3000, 5000, 10000, 15000, 20000]
  .map((pp) => ({ kind: 'target', target_pp: pp, mode: 'osu', variant: '' }))
  .concat([3, 5, 10, 20].map((min) => ({ kind: 'timed', limit_min: min, mode: 'osu', variant: '' })));
function label(cat) { return U.runLabel(cat); }
// Set by the closure below; `let` so that later scripts always reach the current one.
let loadRooms = () => Promise.resolve();
let popup = () => {};

(function hubController() {
  const $$ = (sel, root) => Array.from((root || document).querySelectorAll(sel));
  const esc = U.esc;
  const say = (text, bad) => sayToast(text, bad);
  const hook = (name) => (typeof window[name] === 'function' ? window[name] : null);
  const ignore = () => {};
  const quiet = (p) => Promise.resolve(p).catch(ignore);
  const playing = () => window.__osuState === 2;
  const plural = (n, one, many) => n + (n === 1 ? one : many);
  const pad2 = (n) => String(n).padStart(2, '0');
  const reducedMotion = () => {
    try { return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches); }
    catch (e) { return false; }
  };
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  };
  const button = (text, cls) => {
    const b = el('button', cls || 'btn', text);
    b.type = 'button';
    return b;
  };
  // The run card is drawn ten times a second: an unchanged text or class is not written again, so
  // the page does no style or layout work for it and a selection or hover on it survives.
  const setText = (node, text) => { if (node && node.textContent !== text) node.textContent = text; };
  const setClass = (node, cls) => { if (node && node.className !== cls) node.className = cls; };

  // ============================================================================ tabs
  const allTabs = () => $$('.tab');
  const tabByName = (name) => allTabs().find((t) => t.getAttribute('data-tab') === name) || null;
  const shownTabs = () => allTabs().filter((t) => !t.hidden);

  shownTabs().slice(0, 9).forEach((t, i) => {
    const mark = 'Alt+' + (i + 1);
    t.title = t.title ? t.title + ' · ' + mark : mark;
  });

  function openTab(tab) {
    const name = tab.getAttribute('data-tab');
    storeSet('hub_tab', name);
    for (const t of allTabs()) t.classList.toggle('active', t === tab);
    // A pane shown again after being hidden hears `pane-shown`: a tab script that draws a hidden
    // pane of the hub only when it first shows waits for it.
    for (const pane of $$('section.pane')) {
      const was = pane.hidden;
      pane.hidden = pane.id !== 'tab-' + name;
      if (was && !pane.hidden) pane.dispatchEvent(new Event('pane-shown'));
    }
    if (name === 'boards') loadBoards();
    else if (name === 'rooms') loadRooms();
    else if (name === 'account') drawAccount();
    else if (name === 'overlays') {
      setTimeout(drawEnvCard, 60);
      setTimeout(drawPerfCard, 70);
    }
    // Stream and Stats are parts of Watch and Replays: their side-bar tab stays lit.
    if (name === 'stream' || name === 'stats') {
      const parent = tabByName(name === 'stream' ? 'watch' : 'replays');
      if (parent) parent.classList.add('active');
    }
  }
  for (const t of allTabs()) t.addEventListener('click', () => openTab(t));
  const clickTab = (name) => { const t = tabByName(name); if (t) t.click(); };
  for (const [id, name] of [['watch-stream', 'stream'], ['stream-back', 'watch'], ['stats-back', 'replays']]) {
    const b = document.getElementById(id);
    if (b) b.addEventListener('click', () => clickTab(name));
  }

  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !document.body.classList.contains('win')) {
      const wiz = $('#wiz');
      if (!wiz || wiz.hidden) hideHub();
      return;
    }
    if (!e.altKey || e.ctrlKey || e.shiftKey) return;
    const m = /^Digit([1-9])$/.exec(e.code || '');
    if (!m) return;
    const tab = shownTabs()[Number(m[1]) - 1];
    if (!tab) return;
    e.preventDefault();
    tab.click();
  });

  window.addEventListener('load', () => {
    setTimeout(() => {
      const t = tabByName(storeGet('hub_tab') || '');
      if (t && !t.classList.contains('active')) t.click();
    }, 0);
  });

  // ============================================================================ run screen
  // ---- the rules picker
  const VARIANT_KEYS = ['', 'nm', 'rx'];
  let runVariant = VARIANT_KEYS.includes(storeGet('run_variant')) ? storeGet('run_variant') : '';
  const markSeg = (row, value) => {
    if (!row) return;
    for (const b of $$('button', row)) b.classList.toggle('on', (b.getAttribute('data-v') || '') === value);
  };
  function applyVariant(v) {
    runVariant = v;
    markSeg($('#rs-var'), v);
    const note = $('#rs-var-note');
    const row = U.VARIANTS.find((r) => r[0] === v);
    if (note) note.textContent = row ? row[2] : '';
  }
  applyVariant(runVariant);
  const rsVar = $('#rs-var');
  if (rsVar) {
    rsVar.addEventListener('click', (e) => {
      const b = e.target.closest && e.target.closest('button[data-v]');
      if (!b) return;
      const v = b.getAttribute('data-v') || '';
      storeSet('run_variant', v);
      applyVariant(v);
      const reload = hook('__runSetupLoad');
      if (reload) { try { reload(); } catch (err) { /* the goal picker redraws itself next time */ } }
    });
  }
  window.__runVariant = () => runVariant;

  // ---- the custom run form
  const FORM_KINDS = {
    target: { label: 'Target pp', min: 50, max: 20000, def: 1000 },
    timed: { label: 'Minutes', min: 5, max: 600, def: 30 },
  };
  function resetValue() {
    const kind = ($('#c-kind') || {}).value === 'timed' ? 'timed' : 'target';
    const f = FORM_KINDS[kind];
    const box = $('#c-val');
    if (box) { box.min = String(f.min); box.max = String(f.max); box.value = String(f.def); }
    const lab = $('#c-val-label');
    if (lab) lab.textContent = f.label;
  }
  if ($('#c-kind')) $('#c-kind').addEventListener('change', resetValue);
  if ($('#c-arm')) {
    $('#c-arm').addEventListener('click', () => {
      const kind = $('#c-kind').value === 'timed' ? 'timed' : 'target';
      const mode = $('#c-mode').value;
      const variant = VARIANT_KEYS.includes($('#c-var').value) ? $('#c-var').value : '';
      if (mode === 'mania' && variant === 'rx') { window.alert('mania has no Relax.'); return; }
      const f = FORM_KINDS[kind];
      const raw = Math.round(Number($('#c-val').value));
      const n = Math.min(f.max, Math.max(f.min, Number.isFinite(raw) ? raw : f.def));
      $('#c-val').value = String(n);
      Run.arm(kind === 'target' ? { kind, target_pp: n, mode, variant } : { kind, limit_min: n, mode, variant });
    });
  }

  // ---- counted plays
  const runActive = (rs) => !!rs && (rs.status === 'armed' || rs.status === 'running');
  // Best play per map; at equal pp a confirmed play beats one osu! has not confirmed yet.
  function countedPlays(plays) {
    const best = new Map();
    for (const p of Array.isArray(plays) ? plays : []) {
      if (!p) continue;
      const old = best.get(p.bid);
      const pp = Number(p.pp) || 0;
      if (!old || pp > (Number(old.pp) || 0) || (pp === (Number(old.pp) || 0) && p.confirmed && !old.confirmed)) {
        best.set(p.bid, p);
      }
    }
    return Array.from(best.values()).sort((a, b) => (Number(b.pp) || 0) - (Number(a.pp) || 0)).slice(0, 100);
  }

  // ---- hold-to-confirm buttons
  function holdButton(btn, color, action) {
    if (!btn) return;
    let p = 0, start = 0, holding = false, raf = 0, completed = false;
    const paint = () => {
      const at = (p * 100).toFixed(2) + '%';
      btn.style.backgroundImage = p > 0 ? 'linear-gradient(90deg, ' + color + ' ' + at + ', transparent ' + at + ')' : '';
    };
    const frame = () => {
      raf = 0;
      if (holding) {
        p = Math.min(1, (Date.now() - start) / 1000);
        if (p >= 1) {
          holding = false;
          completed = true;
          paint();
          btn.classList.add('done');
          try { action(); } catch (e) { /* the engine reports its own failures */ }
          setTimeout(() => { btn.classList.remove('done'); p = 0; paint(); }, 350);
          return;
        }
      } else {
        p = Math.max(0, p - 0.08);
      }
      paint();
      if (holding || p > 0) raf = window.requestAnimationFrame(frame);
    };
    const go = () => { if (!raf) raf = window.requestAnimationFrame(frame); };
    btn.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || e.isPrimary === false) return;
      holding = true;
      completed = false;
      start = Date.now() - p * 1000;
      go();
    });
    const stop = () => { if (holding) { holding = false; go(); } };
    for (const name of ['pointerup', 'pointerleave', 'pointercancel']) btn.addEventListener(name, stop);
    btn.addEventListener('click', () => {
      if (!completed) say('Hold the button for 1 second');
      completed = false;
    });
  }
  holdButton($('#rl-abort'), 'rgba(255, 90, 110, .85)', () => Run.abort());
  holdButton($('#rl-restart'), 'rgba(255, 102, 170, .8)', () => {
    const cat = Run.state.category;
    Run.abort();
    if (cat) Run.arm(Object.assign({}, cat));
    say('Run restarted: start any map');
  });

  // ---- submitting a timed run early
  let finishArmed = 0;
  if ($('#rl-finish')) {
    $('#rl-finish').addEventListener('click', () => {
      const b = $('#rl-finish');
      if (finishArmed) {
        clearTimeout(finishArmed);
        finishArmed = 0;
        b.textContent = 'Submit run now';
        Run.finishTimedNow();
        return;
      }
      b.textContent = 'Click again to submit now';
      finishArmed = setTimeout(() => { finishArmed = 0; b.textContent = 'Submit run now'; }, 4000);
    });
  }

  // ---- a run against the active room
  function pauseRoom(on) {
    const f = hook('__pauseRoom');
    if (f) { try { f('speedrun', on); } catch (e) { /* the room keeps its own state */ } }
  }
  function setRoom(code) {
    const pl = window.PL;
    if (code && pl && typeof pl.activate === 'function') {
      let act = null;
      try { act = typeof pl.active === 'function' ? pl.active() : null; } catch (e) { act = null; }
      if (act) { try { pl.activate(null); } catch (e) { /* the playlist keeps its own state */ } }
    }
    U.writeActiveRoom(code);
  }
  window.__setActiveRoom = (code, title) => {
    const c = code == null ? '' : String(code);
    const rs = Run.state;
    if (!c || !runActive(rs)) { setRoom(c); return true; }
    const name = title ? String(title) : c;
    if (!rs.plays || rs.plays.length === 0) {
      Run.abort();
      pauseRoom(false);
      setRoom(c);
      say('Speedrun stopped (nothing played yet): ' + name + ' is your active room');
      return true;
    }
    const card = $('#run-conflict');
    if (card) {
      const n = countedPlays(rs.plays).length;
      card.innerHTML = '<b>⏱ Your ' + esc(label(rs.category)) + ' speedrun is still running</b><p>'
        + esc(Run.weighted().toFixed(2)) + 'pp from ' + esc(plural(n, ' map', ' maps')) + ' · '
        + esc(U.clock(U.runElapsed(rs))) + '. Making ' + esc(name)
        + " your active room stops the run (rooms and runs don't mix).</p><div class=\"bar\">"
        + '<button type="button" class="btn danger" data-conflict="abort">Abort run &amp; activate room</button>'
        + '<button type="button" class="btn ghost" data-conflict="keep">Keep my run</button></div>';
      card.dataset.code = c;
      card.dataset.title = name;
      card.hidden = false;
    }
    clickTab('rooms');
    say('A speedrun is running: abort it first to activate this room', true);
    return false;
  };
  if ($('#run-conflict')) {
    $('#run-conflict').addEventListener('click', (e) => {
      const b = e.target.closest && e.target.closest('[data-conflict]');
      if (!b) return;
      const card = $('#run-conflict');
      card.hidden = true;
      if (b.getAttribute('data-conflict') !== 'abort') return;
      Run.abort();
      pauseRoom(false);
      setRoom(card.dataset.code || '');
      say('Speedrun aborted: ' + (card.dataset.title || card.dataset.code) + ' is your active room');
      loadRooms();
    });
  }

  // ---- the live run card
  const card = {
    runKey: null, first: true, lastWeighted: 0, paused: false, listHtml: null, statsHtml: null,
    seen: new Map(),
  };
  const anim = {
    shown: 0, target: 0, goal: 0, suffix: '', elapsed: 0, share: 0, live: false, started: false,
    tween: null, gain: null, last: 0,
  };
  const animOn = () => {
    const rr = window.RunReview;
    try { return !(rr && typeof rr.anim === 'function') || rr.anim() !== false; } catch (e) { return true; }
  };
  const reviewedBid = () => {
    const rr = window.RunReview;
    try { return rr && typeof rr.bid === 'function' ? rr.bid() : 0; } catch (e) { return 0; }
  };
  function setTarget(t, live) {
    const now = Date.now();
    if (!anim.started) { anim.started = true; anim.shown = t; anim.target = t; return; }
    if (t === anim.target) return;
    if (animOn()) {
      if (t - anim.shown > 0.5 && !live) anim.tween = { from: anim.shown, to: t, start: now, dur: 2000 };
      else if (anim.tween) anim.tween = { from: anim.shown, to: t, start: now, dur: 900 };
    }
    anim.target = t;
  }
  function titleParts(p) {
    const t = p && p.title ? String(p.title) : '';
    if (!t) return { title: 'Map #' + (p ? p.bid : ''), artist: '', diff: '' };
    const m = /^(.*) - (.*) \[([^\]]*)\]$/.exec(t);
    return m ? { title: m[2], artist: m[1], diff: m[3] } : { title: t, artist: '', diff: '' };
  }
  function playRow(p, i, now) {
    const seen = card.seen.get(p.bid);
    const fresh = seen && now - seen.at < 4000;
    const conf = seen && now - seen.confAt < 1300;
    const cls = ['rp'];
    if (i < 3) cls.push('top' + (i + 1));
    if (fresh) cls.push('fresh');
    if (conf) cls.push('confirm');
    const rb = reviewedBid();
    if (rb && rb === p.bid) cls.push('reviewed');
    const tp = titleParts(p);
    const set = Number(p.set);
    const cover = set > 0
      ? '<img class="rp-cover" alt="" loading="lazy" src="' + esc(U.cover(set, 'list@2x')) + '">'
      : '';
    const modTags = Mods.list(String(p.mods || '')).filter((m) => m !== 'CL').map((m) => '<i>' + esc(m) + '</i>').join('');
    const state = p.app
      ? '<span class="rp-st app" title="osu! keeps no pp for Relax: the pp the app worked out for this play counts">✓ tracked by the app</span>'
      : p.confirmed ? '<span class="rp-st ok">✓ confirmed</span>' : '<span class="rp-st wait">… waiting for osu!</span>';
    const pp = Number(p.pp) || 0;
    const est = !p.confirmed && !p.app;
    const w = Math.pow(0.95, i);
    const n = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
    return '<div class="' + cls.join(' ') + '" data-i="' + i + '" title="Click for the full score">'
      + '<span class="rp-rank">#' + (i + 1) + (fresh ? ' <em class="rp-new">NEW</em>' : '') + '</span>' + cover
      + '<span class="rp-map"><b>' + esc(tp.title) + '</b>' + (tp.artist ? ' by ' + esc(tp.artist) : '')
      + (tp.diff ? ' <span class="rp-diff">' + esc(tp.diff) + '</span>' : '') + '</span>'
      + '<span class="rp-fig">' + n(p.acc).toFixed(2) + '% · ' + esc(Math.round(n(p.score)).toLocaleString(U.loc()))
      + ' · ' + Math.round(n(p.combo)) + 'x</span>' + state
      + '<span class="rp-mods">' + modTags + '</span>'
      + '<span class="rp-pp' + (est ? ' est' : '') + '">' + Math.round(pp) + 'pp'
      + (est ? ' <small>client value</small>' : '') + '</span>'
      + '<span class="rp-w">weighted ' + Math.round(w * 100) + '% (' + Math.round(pp * w) + 'pp)</span></div>';
  }
  function drawRunCard() {
    const rs = Run.state || {};
    const active = runActive(rs);
    if (active !== card.paused) { card.paused = active; pauseRoom(active); }
    const live = $('#run-live');
    const setup = $('#run-setup');
    if (!live) return;
    live.hidden = !rs.status || rs.status === 'idle';
    if (setup) setup.hidden = active;
    if (live.hidden) return;
    const now = Date.now();
    const cat = rs.category || {};
    const sprint = cat.kind === 'target';
    const key = rs.startedAt + '|' + label(cat);
    const plays = countedPlays(rs.plays);
    if (key !== card.runKey) {
      // Plays already there when a run is first drawn are neither new nor just confirmed.
      card.runKey = key;
      card.seen = new Map();
      for (const p of plays) card.seen.set(p.bid, { pp: Number(p.pp) || 0, at: -Infinity, confirmed: !!p.confirmed, confAt: -Infinity });
    }
    for (const p of plays) {
      const pp = Number(p.pp) || 0;
      const s = card.seen.get(p.bid);
      if (!s) { card.seen.set(p.bid, { pp, at: now, confirmed: !!p.confirmed, confAt: p.confirmed ? now : -Infinity }); continue; }
      if (pp > s.pp + 1) s.at = now;
      s.pp = pp;
      if (p.confirmed && !s.confirmed) { s.confirmed = true; s.confAt = now; }
    }

    setText($('#rl-cat'), label(cat));
    const st = U.runState(rs);
    const pill = $('#rl-status');
    setClass(pill, 'pill rs-pill rs-' + st.key);
    setText(pill, (st.icon ? st.icon + ' ' : '') + st.label);
    const elapsed = U.runElapsed(rs);
    const budget = (Number(cat.limit_min) || 0) * 60000;
    const time = $('#rl-time');
    setClass(time, 'rl-time rs-t-' + st.key);
    setText(time, U.time(!sprint && rs.status === 'running' ? Math.max(0, budget - elapsed) : elapsed));

    const weighted = Number(Run.weighted()) || 0;
    const liveNow = !!rs.liveBid;
    const target = liveNow ? Number(Run.live()) || 0 : weighted;
    $('#rl-pp').classList.toggle('r-live', liveNow);
    anim.goal = sprint ? Number(cat.target_pp) || 0 : 0;
    anim.suffix = sprint ? ' / ' + cat.target_pp : '';
    anim.elapsed = elapsed;
    anim.share = budget > 0 ? elapsed / budget * 100 : 0;
    anim.live = liveNow;
    if (!card.first && weighted - card.lastWeighted > 0.05) anim.gain = { value: weighted - card.lastWeighted, start: now };
    card.first = false;
    card.lastWeighted = weighted;
    setTarget(target, liveNow);

    const scores = Array.isArray(rs.plays) ? rs.plays.length : 0;
    setText($('#rl-plays'), plural(plays.length, ' map', ' maps') + ' counted'
      + (scores > plays.length ? ' (' + scores + " scores — only a map's best counts)" : ''));

    let html = plays.map((p, i) => playRow(p, i, now)).join('');
    for (const x of [].concat(rs.lost || [], rs.rejected || [])) {
      if (!x) continue;
      html += '<div class="rp-x"><span>✕</span> <span>' + esc(x.title || 'Map #' + x.bid) + '</span> <span class="hint">'
        + esc(x.reason || '') + '</span></div>';
    }
    if (html !== card.listHtml) { card.listHtml = html; $('#rl-list').innerHTML = html; }
    card.plays = plays;

    const fig = (name, value) => '<div class="st"><span>' + name + '</span><b>' + value + '</b></div>';
    const minutes = elapsed / 60000;
    let stats = fig('Total pp', anim.shown.toFixed(2));
    if (sprint) {
      stats += weighted >= anim.goal && anim.goal > 0 ? fig('Target reached', '✓')
        : fig('Still to go', Math.max(0, anim.goal - weighted).toFixed(2));
    }
    stats += fig('Best play', plays.length ? Math.round(Number(plays[0].pp) || 0) + 'pp' : '–');
    stats += fig('Maps counted', String(plays.length));
    stats += fig('pp per minute', elapsed < 30000 ? '–' : (anim.shown / minutes).toFixed(1));
    if (stats !== card.statsHtml) { card.statsHtml = stats; $('#rl-stats').innerHTML = stats; }

    const sk = rs.skipped || {};
    const skipped = [];
    if (sk.unranked > 0) skipped.push(sk.unranked + ' unranked');
    if (sk.no_pp > 0) skipped.push(sk.no_pp + ' without pp yet (osu! can take a minute to calculate it)');
    if (sk.bad_mods > 0) skipped.push(sk.bad_mods + " with mods these rules don't allow");
    setText($('#rl-note'), rs.note ? String(rs.note)
      : skipped.length ? 'Not counted: ' + skipped.join(', ') : rs.synced ? '✓ synced with osu!' : '');

    const diag = $('#rl-diag');
    if (diag) setText(diag, String(Run.diagText()));

    const result = $('#rl-result');
    const r = rs.result;
    if (r) {
      const total = Number(r.total_pp) || 0;
      let inner;
      if (r.verified) {
        inner = '✔ Verified: <b>' + esc(sprint ? U.time(r.duration_ms) : total.toFixed(2) + 'pp') + '</b> · server pp '
          + esc(total.toFixed(2)) + ' from ' + esc(String(Number(r.maps) || 0)) + ' maps'
          + (r.run_id != null ? ' <button type="button" class="btn sm" data-run="' + esc(r.run_id) + '">View run</button>' : '');
      } else {
        inner = '✖ ' + esc(r.reason || 'Not verified') + ' · server counted ' + esc(total.toFixed(2)) + 'pp from '
          + esc(String(Number(r.maps) || 0)) + ' maps';
      }
      if (result.innerHTML !== inner) result.innerHTML = inner;
      result.hidden = false;
    } else {
      result.hidden = true;
    }
    $('#rl-finish').hidden = !(cat.kind === 'timed' && rs.status === 'running');
    kickFrames();
  }
  if ($('#rl-list')) {
    $('#rl-list').addEventListener('click', (e) => {
      const row = e.target.closest && e.target.closest('.rp[data-i]');
      if (!row || !card.plays) return;
      const i = Number(row.getAttribute('data-i'));
      const play = card.plays[i];
      const pi = window.PlayInfo;
      if (play && pi && typeof pi.show === 'function') pi.show(play, { rank: i + 1 });
    });
  }

  // ---- the pp counter animation
  function step() {
    const now = Date.now();
    anim.last = now;
    if (anim.tween) {
      const t = anim.tween;
      const k = Math.min(1, Math.max(0, (now - t.start) / t.dur));
      const e = k < 0.5 ? 4 * k * k * k : 1 - Math.pow(-2 * k + 2, 3) / 2;
      anim.shown = t.from + (t.to - t.from) * e;
      if (k >= 1) { anim.shown = t.to; anim.tween = null; }
    } else if (animOn()) {
      const dt = Math.min(100, Math.max(0, now - (anim.stepAt || now)));
      anim.shown += (anim.target - anim.shown) * (1 - Math.exp(-dt / 140));
      if (Math.abs(anim.target - anim.shown) < 0.005) anim.shown = anim.target;
    } else {
      anim.shown = anim.target;
    }
    anim.stepAt = now;
    const pp = $('#rl-pp');
    const fill = $('#rl-fill');
    if (!pp || !fill) return;
    const counting = !!anim.tween;
    pp.classList.toggle('counting', counting);
    fill.classList.toggle('counting', counting);
    pp.textContent = anim.shown.toFixed(2) + 'pp' + anim.suffix;
    const share = anim.goal > 0 ? anim.shown / anim.goal * 100 : anim.share;
    fill.style.transition = 'none';
    fill.style.width = Math.min(100, Math.max(0, share)) + '%';
    const gain = $('#rl-gain');
    if (!gain) return;
    const g = anim.gain;
    const age = g ? now - g.start : Infinity;
    if (g && age < 1800) {
      gain.textContent = '+' + g.value.toFixed(2) + 'pp';
      gain.style.opacity = '1';
      gain.style.transform = '';
    } else if (g && age < 4400) {
      const k = (age - 1800) / 2600;
      gain.textContent = '+' + (g.value * (1 - k * k * (3 - 2 * k))).toFixed(2) + 'pp';
      gain.style.opacity = String(1 - k);
      gain.style.transform = 'translateY(' + (-6 * k).toFixed(2) + 'px)';
    } else {
      anim.gain = null;
      if (gain.textContent) gain.textContent = '';
    }
  }
  // Frames only while the card can be seen: a frame on every refresh of a fast screen kept the
  // idle program busy beside osu!.
  let raf = 0;
  const visibleCard = () => !document.hidden && $('#run-live') && !$('#run-live').hidden && !$('#tab-run').hidden;
  function frame() {
    raf = 0;
    if (!visibleCard()) return;
    step();
    raf = window.requestAnimationFrame(frame);
  }
  function kickFrames() {
    if (!raf && visibleCard() && typeof window.requestAnimationFrame === 'function') raf = window.requestAnimationFrame(frame);
  }
  setInterval(kickFrames, 50);
  document.addEventListener('visibilitychange', step);
  window.__ppReplay = (from) => {
    const f = Number(from);
    const w = Number(Run.weighted()) || 0;
    if (!Number.isFinite(f) || !(w - f > 0.5)) return;
    const now = Date.now();
    anim.started = true;
    anim.shown = f;
    anim.target = w;
    anim.tween = { from: f, to: w, start: now, dur: 2000 };
    anim.gain = { value: w - f, start: now };
    kickFrames();
  };
  setInterval(() => { if (!document.hidden) drawRunCard(); }, 100);
  if (typeof Run.subscribe === 'function') Run.subscribe(() => drawRunCard());

  // ---- copying the diagnosis: five lines, which the clipboard command refuses, so the page's
  // own clipboard takes them.
  function copyDiagnosis(btn) {
    const area = document.createElement('textarea');
    area.value = String(Run.diagText());
    area.setAttribute('readonly', '');
    Object.assign(area.style, { position: 'fixed', left: '-9999px', top: '0', opacity: '0' });
    document.body.appendChild(area);
    area.select();
    let ok = false;
    try { ok = document.execCommand('copy') === true; } catch (e) { ok = false; }
    area.remove();
    const old = 'Copy this';
    btn.textContent = ok ? '✓' : '!';
    setTimeout(() => { btn.textContent = old; }, 1200);
  }

  // ============================================================================ leaderboards
  const lb = { built: false, building: null, variant: '', scope: 'global', period: 'all', seq: 0, recentSeq: 0 };
  const catKey = (c) => U.runKey(Object.assign({}, c, { variant: '' }));
  async function buildCategories() {
    let listed = [];
    try {
      const r = await Auth.api('/api/runs/categories');
      listed = r && Array.isArray(r.categories) ? r.categories : [];
    } catch (e) { listed = []; }
    const seen = new Set();
    const cats = [];
    for (const c of PRESETS.concat(listed)) {
      if (!c || (c.kind !== 'target' && c.kind !== 'timed')) continue;
      const cc = { kind: c.kind, mode: c.mode || 'osu', variant: '' };
      if (c.kind === 'target') cc.target_pp = Number(c.target_pp); else cc.limit_min = Number(c.limit_min);
      const k = catKey(cc);
      if (seen.has(k)) continue;
      seen.add(k);
      cats.push(cc);
    }
    const sprints = cats.filter((c) => c.kind === 'target').sort((a, b) => a.target_pp - b.target_pp);
    const timed = cats.filter((c) => c.kind === 'timed').sort((a, b) => a.limit_min - b.limit_min);
    const sel = $('#lb-cat');
    sel.replaceChildren();
    for (const [name, group] of [['Race to a pp goal', sprints], ['Most pp in a play-time budget', timed]]) {
      const og = document.createElement('optgroup');
      og.label = name;
      for (const c of group) {
        const o = document.createElement('option');
        o.value = catKey(c);
        o.textContent = label(c);
        og.appendChild(o);
      }
      sel.appendChild(og);
    }
    const stored = storeGet('lb_cat');
    if (stored && Array.from(sel.options).some((o) => o.value === stored)) sel.value = stored;
    lb.built = true;
  }
  async function loadBoards() {
    if (!lb.built) {
      if (!lb.building) lb.building = buildCategories().finally(() => { lb.building = null; });
      await lb.building;
    }
    const want = window.__wantBoard;
    if (want) {
      window.__wantBoard = null;
      const c = U.catFromKey(want);
      lb.variant = VARIANT_KEYS.includes(c.variant) ? c.variant : '';
      markSeg($('#lb-var'), lb.variant);
      const k = catKey(c);
      const sel = $('#lb-cat');
      if (!Array.from(sel.options).some((o) => o.value === k)) {
        const o = document.createElement('option');
        o.value = k;
        o.textContent = label(Object.assign({}, c, { variant: '' }));
        sel.appendChild(o);
      }
      sel.value = k;
    }
    drawBoard();
    drawRecent();
  }
  const boardCat = () => U.catFromKey(($('#lb-cat') || {}).value || 'target:1000:osu');
  const boardKey = () => catKey(boardCat()) + (lb.variant ? ':' + lb.variant : '');
  const age = (at) => {
    const s = Math.max(0, (Date.now() - Number(at)) / 1000);
    if (s < 90) return 'just now';
    if (s < 5400) return Math.round(s / 60) + ' min ago';
    if (s < 129600) return Math.round(s / 3600) + ' h ago';
    return Math.round(s / 86400) + ' d ago';
  };
  const appTag = (e) => {
    const n = Number(e && e.app_plays) || 0;
    if (!n) return '';
    return ' <span class="badge app" title="' + esc(plural(n, ' play', ' plays'))
      + ' with pp worked out by the app (osu! keeps no pp for Relax)">app</span>';
  };
  const value = (e, timed) => (timed ? (Number(e.total_pp) || 0).toFixed(1) + 'pp' : U.time(e.duration_ms));
  const gap = (e, lead, timed) => {
    if (!lead || e === lead || Number(e.rank) === 1) return '';
    if (timed) return '−' + Math.max(0, (Number(lead.total_pp) || 0) - (Number(e.total_pp) || 0)).toFixed(1) + 'pp';
    return '+' + U.time(Math.max(0, (Number(e.duration_ms) || 0) - (Number(lead.duration_ms) || 0)));
  };
  const isMe = (e, mine) => !!e && (e.me === true || (!!mine && mine.user_id != null && e.user_id === mine.user_id));
  async function drawBoard() {
    const seq = ++lb.seq;
    const list = $('#lb-list');
    const head = $('#lb-head');
    const podium = $('#lb-podium');
    const cat = boardCat();
    const timed = cat.kind === 'timed';
    list.classList.add('loading');
    if (!list.textContent.trim()) list.textContent = 'Loading…';
    const q = '?key=' + encodeURIComponent(boardKey()) + '&scope=' + lb.scope + '&period=' + lb.period + '&limit=100';
    let r;
    try {
      r = await Auth.api('/api/runs/leaderboard' + q);
    } catch (e) {
      if (seq !== lb.seq) return;
      list.classList.remove('loading');
      head.replaceChildren();
      podium.replaceChildren();
      const msg = errText(e);
      list.hidden = false;
      list.textContent = msg === 'logged out' || /logged in/i.test(msg)
        ? 'Sign in (Account tab) to see your friends and country.' : 'Could not load.';
      return;
    }
    if (seq !== lb.seq) return;
    list.classList.remove('loading');
    const runs = r && Array.isArray(r.runs) ? r.runs : [];
    const mine = r && r.mine ? r.mine : null;
    const players = Number(r && r.players) || runs.length;
    let h = '<b>' + esc(label(Object.assign({}, cat, { variant: lb.variant }))) + '</b> '
      + (timed ? 'most pp wins' : 'fastest time wins') + ' · ' + plural(players, ' player', ' players');
    if (lb.scope === 'global' && lb.period === 'all') {
      const total = Number(r && r.total) || runs.length;
      h += ' · ' + plural(total, ' run', ' runs');
    }
    if (lb.scope === 'friends') h += ' · you and your friends';
    if (lb.scope === 'country') {
      const cc = r && r.country ? String(r.country) : '';
      h += ' · ' + (cc ? U.flag(cc) + ' ' + esc(cc.toUpperCase()) : 'your country');
    }
    if (lb.period === 'week') h += ' · last 7 days';
    if (lb.period === 'month') h += ' · last 30 days';
    if (mine) h += ' <span class="lb-mine">Your best <b>' + esc(value(mine, timed)) + '</b> #' + esc(String(mine.rank)) + '</span>';
    h += ' <button type="button" class="btn sm" id="lb-race">Race this</button>';
    head.innerHTML = h;
    const lead = runs[0];
    const place = (e) => {
      if (!e) return '<div class="pod empty"></div>';
      return '<div class="pod pod-' + esc(String(e.rank)) + (isMe(e, mine) ? ' me' : '') + '" data-run="' + esc(e.run_id)
        + '" title="See this run play by play"><span class="pod-rank">#' + esc(String(e.rank)) + '</span>' + U.avatarImg(e)
        + '<span class="pod-name">' + U.flag(e.country) + '<b>' + esc(e.username) + '</b>' + appTag(e) + '</span>'
        + '<span class="val">' + esc(value(e, timed)) + '</span><span class="gap">' + esc(gap(e, lead, timed)) + '</span></div>';
    };
    podium.innerHTML = runs.length ? place(runs[1]) + place(runs[0]) + place(runs[2]) : '';
    const row = (e) => '<div class="lb-row' + (isMe(e, mine) ? ' me' : '') + '" data-run="' + esc(e.run_id)
      + '" title="See this run play by play"><span class="lb-rank">#' + esc(String(e.rank)) + '</span>' + U.avatarImg(e)
      + U.flag(e.country) + '<b>' + esc(e.username) + '</b>' + appTag(e) + '<span class="hint">'
      + esc(plural(Number(e.maps) || 0, ' map', ' maps')) + ' · ' + esc(age(e.at)) + '</span><span class="gap">'
      + esc(gap(e, lead, timed)) + '</span><span class="val">' + esc(value(e, timed)) + '</span></div>';
    let rows = runs.slice(3).map(row).join('');
    if (mine && !runs.some((e) => isMe(e, mine))) {
      rows += '<div class="lb-row lb-more">⋯</div>' + row(Object.assign({ me: true }, mine));
    }
    if (!runs.length) {
      list.hidden = false;
      list.innerHTML = '<p>No runs here' + (lb.period !== 'all' ? ' in that time' : '') + ' yet.</p><p class="hint">Be the first — press Race this.</p>';
    } else if (!rows) {
      list.hidden = true;
      list.replaceChildren();
    } else {
      list.hidden = false;
      list.innerHTML = rows;
    }
  }
  async function drawRecent() {
    const seq = ++lb.recentSeq;
    const box = $('#lb-recent');
    let r;
    try {
      r = await Auth.api('/api/runs/recent?limit=12');
    } catch (e) {
      if (seq === lb.recentSeq) box.textContent = 'Could not load.';
      return;
    }
    if (seq !== lb.recentSeq) return;
    const runs = (r && Array.isArray(r.runs) ? r.runs : []).slice(0, 12);
    if (!runs.length) { box.textContent = 'No runs yet.'; return; }
    box.innerHTML = runs.map((e) => {
      const cat = U.catFromKey(e.key);
      const pb = e.pb ? (Number(e.rank) === 1 ? ' <span class="badge wr">#1</span>' : ' <span class="badge pb">PB #' + esc(String(e.rank)) + '</span>') : '';
      return '<div class="lb-rec" data-run="' + esc(e.run_id) + '">' + U.avatarImg(e) + U.flag(e.country) + '<b>' + esc(e.username)
        + '</b><span class="hint">' + esc(label(cat)) + ' · ' + esc(age(e.at)) + '</span>' + pb + appTag(e)
        + '<span class="val">' + esc(value(e, cat.kind === 'timed')) + '</span></div>';
    }).join('');
  }
  if ($('#lb-cat')) {
    $('#lb-cat').addEventListener('change', () => { storeSet('lb_cat', $('#lb-cat').value); drawBoard(); });
    for (const [id, field] of [['lb-var', 'variant'], ['lb-scope', 'scope'], ['lb-period', 'period']]) {
      const row = document.getElementById(id);
      row.addEventListener('click', (e) => {
        const b = e.target.closest && e.target.closest('button[data-v]');
        if (!b) return;
        lb[field] = b.getAttribute('data-v') || '';
        markSeg(row, lb[field]);
        drawBoard();
      });
    }
    $('#lb-head').addEventListener('click', (e) => {
      if (!(e.target.closest && e.target.closest('#lb-race'))) return;
      if (runActive(Run.state) && !window.confirm('A run is already going. Throw it away and race this one instead?')) return;
      if (runActive(Run.state)) Run.abort();
      Run.arm(Object.assign(boardCat(), { variant: lb.variant }));
      clickTab('run');
    });
    setInterval(() => {
      if (!document.hidden && lb.built && !$('#tab-boards').hidden) { drawBoard(); drawRecent(); }
    }, 60000);
  }

  // ============================================================================ rooms
  let myId = 0;
  let askingId = null;
  let roomsSeq = 0;
  let lastRooms = null;
  function askMyId() {
    if (myId || askingId) return;
    askingId = Auth.api('/api/me').then((r) => {
      const id = r && r.user ? Number(r.user.id) : 0;
      if (id > 0) { myId = id; if (lastRooms) drawRooms(lastRooms); }
    }, ignore).finally(() => { askingId = null; });
  }
  // The rule badges are the room page's (rooms.js), shared with the list.
  const badgesOf = (r) => (typeof roomBadges === 'function' ? roomBadges(r) : '');
  function drawRooms(rooms) {
    const box = $('#rooms-list');
    const active = storeGet('active_room');
    const open = rooms.filter((r) => r && r.closed_at == null);
    const closed = rooms.filter((r) => r && r.closed_at != null);
    let html = '';
    for (const r of open) {
      const code = String(r.code);
      const on = code === active;
      const maps = Number(r.map_count) || 0;
      const played = Number(r.my_played) || 0;
      const pct = maps > 0 ? Math.round(played / maps * 100) : 0;
      html += '<div class="card room' + (on ? ' active' : '') + '" data-code="' + esc(code) + '" data-title="' + esc(r.title) + '">'
        + '<div class="rm-h"><b>' + esc(r.title) + '</b>' + (on ? ' <span class="badge ok">● Active</span>' : '') + '</div>'
        + '<div class="rm-meta">' + U.codeChip(code) + ' · ' + maps + ' maps · ' + (Number(r.member_count) || 0)
        + ' players · by ' + esc(r.owner_username) + '</div>'
        + '<div class="rm-badges">' + badgesOf(r) + '</div>'
        + '<div class="rm-prog" title="' + played + ' of ' + maps + ' maps played"><div class="r-bar"><div class="r-fill" style="width:'
        + pct + '%"></div></div><span class="hint">' + played + '/' + maps + ' played</span></div>'
        + '<div class="rm-btns"><button type="button" class="btn sm" data-room="open">Open</button>'
        + '<button type="button" class="btn ghost sm" data-room="active" title="The overlays follow this room">'
        + (on ? '★ Active' : '☆ Set active') + '</button>'
        + '<button type="button" class="btn ghost sm" data-room="chat" title="Open this room\'s chat"><svg class="ic"><use href="#i-chat"/></svg></button>'
        + (myId && Number(r.owner_id) === myId
          ? '<button type="button" class="btn ghost sm danger" data-room="close" title="Close the room: it stays as read-only history">✕</button>' : '')
        + '</div></div>';
    }
    if (!open.length) html += '<div class="card room-none">You are not in any open rooms: join one with a code above, or create one.</div>';
    if (closed.length) {
      html += '<h3 class="rm-hist">History <small>closed rooms, read only</small></h3>';
      for (const r of closed) {
        html += '<div class="card room closed" data-code="' + esc(r.code) + '" data-title="' + esc(r.title) + '">'
          + '<div class="rm-h"><b>' + esc(r.title) + '</b> <span class="badge">Closed</span></div>'
          + '<div class="rm-meta">' + (Number(r.map_count) || 0) + ' maps · ' + (Number(r.member_count) || 0) + ' players · by '
          + esc(r.owner_username) + ' · ' + esc(new Date(Number(r.closed_at)).toLocaleDateString(U.loc())) + '</div>'
          + '<div class="rm-btns"><button type="button" class="btn ghost sm" data-room="open">View history</button></div></div>';
      }
    }
    box.innerHTML = html;
  }
  loadRooms = async function () {
    const box = $('#rooms-list');
    if (!box) return;
    const seq = ++roomsSeq;
    if (!Auth.token) {
      lastRooms = null;
      box.innerHTML = '<div class="card room-none">Sign in (Account tab) to see your rooms.</div>';
      return;
    }
    askMyId();
    let r;
    try {
      r = await Auth.api('/api/rooms/mine');
    } catch (e) {
      if (seq === roomsSeq) box.innerHTML = '<div class="card room-none">Could not load rooms.</div>';
      return;
    }
    if (seq !== roomsSeq) return;
    lastRooms = r && Array.isArray(r.rooms) ? r.rooms : [];
    drawRooms(lastRooms);
  };
  if ($('#rooms-list')) {
    $('#rooms-list').addEventListener('click', async (e) => {
      const b = e.target.closest && e.target.closest('[data-room]');
      if (!b) return;
      const cardEl = b.closest('[data-code]');
      const code = cardEl.getAttribute('data-code');
      const title = cardEl.getAttribute('data-title') || code;
      const what = b.getAttribute('data-room');
      if (what === 'open') {
        if (typeof showRoom === 'function') showRoom(code);
      } else if (what === 'chat') {
        if (typeof dockOpen === 'function') dockOpen('room', code, title);
      } else if (what === 'active') {
        window.__setActiveRoom(storeGet('active_room') === code ? '' : code, title);
        loadRooms();
      } else if (what === 'close') {
        if (!window.confirm('Close "' + title + '"? It stays as read-only history (leaderboard and chat).')) return;
        try {
          const r = await Auth.api('/api/rooms/' + encodeURIComponent(code) + '/close', { method: 'POST' });
          if (storeGet('active_room') === code) storeDel('active_room');
          const n = Number(r && r.dropped) || 0;
          say(n > 0 ? 'Room closed — the ' + n + ' oldest history room' + (n === 1 ? ' was' : 's were') + ' removed'
            : 'Room closed — it is in your history');
        } catch (err) {
          say(errText(err), true);
        }
        loadRooms();
      }
    });
  }
  async function joinRoom() {
    const box = $('#join-code');
    const msg = $('#join-msg');
    const code = box.value.trim().toUpperCase();
    if (!code) return;
    try {
      await Auth.api('/api/rooms/join', { method: 'POST', body: JSON.stringify({ code }) });
      msg.textContent = 'Joined!';
      box.value = '';
      loadRooms();
    } catch (e) {
      const text = errText(e);
      if (!Auth.token) msg.textContent = 'Sign in first.';
      else if (text && !/^HTTP/.test(text) && !/not found/i.test(text)) msg.textContent = text;
      else msg.textContent = 'Could not join that code. Check it and try again.';
    }
  }
  if ($('#join-btn')) {
    $('#join-btn').addEventListener('click', joinRoom);
    $('#join-code').addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); $('#join-btn').click(); } });
  }

  // ============================================================================ legal links, net bar
  document.addEventListener('click', (e) => {
    const a = e.target.closest && e.target.closest('[data-legal-url]');
    if (!a) return;
    e.preventDefault();
    quiet(invoke('open_url', { url: CONFIG.BACKEND_URL + a.getAttribute('data-legal-url') }));
  });
  const NET_DOWN = "Can't reach the server. Retrying…";
  let netTimer = 0;
  window.addEventListener('net', (e) => {
    let bar = document.getElementById('net-bar');
    if (!bar) {
      bar = el('div', 'net-bar', NET_DOWN);
      bar.id = 'net-bar';
      document.body.appendChild(bar);
    }
    clearTimeout(netTimer);
    if (e.detail && e.detail.down) {
      bar.textContent = NET_DOWN;
      bar.classList.add('show');
      return;
    }
    bar.textContent = 'Back online';
    netTimer = setTimeout(() => { bar.classList.remove('show'); bar.textContent = NET_DOWN; }, 1800);
  });

  // ============================================================================ language, theme
  const patchSettings = (body) => {
    if (!Auth.token) return;
    quiet(Auth.api('/api/me/settings', { method: 'PATCH', body: JSON.stringify(body) }));
  };
  const langNow = () => (window.I18N ? I18N.lang : 'en');
  function markLang() {
    for (const b of $$('.lang-opt')) b.classList.toggle('on', b.getAttribute('data-lang') === langNow());
  }
  for (const b of $$('.lang-opt')) {
    b.addEventListener('click', () => {
      if (window.I18N) I18N.set(b.getAttribute('data-lang'));
      markLang();
    });
  }
  window.addEventListener('langchange', (e) => {
    markLang();
    quitLabel();
    if (!(e.detail && e.detail.silent)) patchSettings({ lang: e.detail ? e.detail.lang : langNow() });
  });
  window.addEventListener('themechange', (e) => {
    if (e.detail && !e.detail.silent) patchSettings({ theme: e.detail.theme });
  });
  window.addEventListener('effectchange', (e) => {
    if (e.detail && !e.detail.silent) patchSettings({ effect: e.detail.effect });
  });
  const putThemePicker = () => {
    if ($('#theme-pick') && window.Theme && typeof Theme.picker === 'function') $('#theme-pick').innerHTML = Theme.picker();
  };
  setTimeout(markLang, 0);

  // ============================================================================ server notices
  const notice = { announcement: '', restart_at: 0 };
  const marksSaid = new Set();
  let annHandled = null;
  let restartSaidFor = 0;
  const MARKS = [10, 30, 60, 120, 300];
  const runningVersion = () => String(($('#ver') || {}).textContent || '').replace(/^v/, '');
  function pollNotice() {
    return Auth.api('/api/app/version').then((r) => {
      notice.announcement = r && r.announcement ? String(r.announcement) : '';
      notice.restart_at = Number(r && r.restart_at) || 0;
      drawStrip();
      if (window.Theme && typeof Theme.setEvent === 'function') Theme.setEvent(r && r.logo_event ? String(r.logo_event) : '');
      const running = runningVersion();
      if (r && r.latest && running && versionOlder(running, String(r.latest)) && $('#upd') && $('#upd').hidden) updateCheck();
    }, ignore);
  }
  function announcementCard(text) {
    const lines = text.split(/\r?\n/).map((l) => l.trim());
    const at = lines.findIndex((l) => l !== '');
    const first = at < 0 ? '' : lines[at];
    const rest = at < 0 ? [] : lines.slice(at + 1).filter((l) => l !== '');
    const cut = (s, n) => Array.from(s).slice(0, n).join('');
    let body = cut(rest.join(' '), 160);
    if (!rest.length && Array.from(first).length > 90) body = Array.from(first).slice(90, 250).join('');
    return { id: 'ann', icon: '📢', title: first ? cut(first, 90) : 'Announcement', text: body, ttl: 20000, actions: [] };
  }
  function drawStrip() {
    const now = Date.now();
    const parts = [];
    if (notice.restart_at > now) {
      const secs = Math.round((notice.restart_at - now) / 1000);
      parts.push('Server restarting in ' + Math.floor(secs / 60) + ':' + pad2(secs % 60)
        + ' — your run and scores are saved, the app reconnects by itself.');
    }
    if (notice.announcement) parts.push(notice.announcement);
    const strip = $('#notice');
    if (strip) {
      strip.hidden = parts.length === 0;
      $('#notice-msg').textContent = parts.join('  ·  ');
    }
    const ann = notice.announcement;
    if (ann && ann !== annHandled) {
      annHandled = ann;
      if (storeGet('seen_announcement') !== ann) {
        storeSet('seen_announcement', ann);
        popup(announcementCard(ann));
      }
    }
    countdown(now);
  }
  function countdown(now) {
    const at = notice.restart_at;
    if (!at || playing()) return;
    const left = Math.round((at - now) / 1000);
    if (left > 0) {
      const mark = MARKS.find((m) => m >= left);
      if (mark == null || marksSaid.has(mark + '@' + at)) return;
      for (const m of MARKS) if (m >= mark) marksSaid.add(m + '@' + at);
      banner('⚠ The server restarts in ' + (left >= 60 ? Math.round(left / 60) + ' min' : left + ' s') + ': your run is saved', 7000);
    } else if (now - at <= 90000 && restartSaidFor !== at) {
      restartSaidFor = at;
      banner('⚠ The server is restarting: back in a moment', 8000);
    }
  }

  // ============================================================================ banners, cards
  function banner(text, ms) {
    const life = ms == null ? 6000 : Number(ms);
    if (playing()) return false;
    invoke('banner_show', { text, ms: life }).then((shown) => {
      if (shown !== false) return;
      // Exclusive fullscreen: tosu's in-game overlay draws the line from the stream push.
      window.__banner = { text, until: Date.now() + life };
      window.dispatchEvent(new Event('banner'));
    }, ignore);
    return true;
  }
  function restarting(text, ms) {
    storeSet('restart_note', String(Date.now()));
    return banner(text, ms);
  }
  window.__restarting = restarting;
  setTimeout(() => {
    const at = Number(storeGet('restart_note'));
    storeDel('restart_note');
    const back = Date.now() - at;
    if (at > 0 && back >= 0 && back < 300000) banner('✓ Mireloquin is back', 4000);
  }, 6000);
  const dnd = () => {
    const d = window.__dnd;
    try { return typeof d === 'function' ? d() === true : d === true; } catch (e) { return false; }
  };
  popup = function (cardData, urgent) {
    if (!urgent && dnd()) return;
    if (!urgent && playing()) { setTimeout(() => popup(cardData, urgent), 5000); return; }
    quiet(appEmit('notice-push', cardData));
  };
  appListen('notice-act', (e) => {
    const p = e && e.payload;
    if (!p || typeof p.id !== 'string' || p.id.indexOf('upd:') !== 0 || p.act !== 'a') return;
    const b = $('#upd-btn');
    if (b && !b.disabled) b.click();
  });

  // ============================================================================ updates
  function versionParts(v) {
    const out = String(v == null ? '' : v).split('.').slice(0, 3).map((x) => {
      const n = parseInt(x, 10);
      return Number.isFinite(n) ? n : 0;
    });
    while (out.length < 3) out.push(0);
    return out;
  }
  function versionOlder(a, b) {
    const pa = versionParts(a), pb = versionParts(b);
    for (let i = 0; i < 3; i++) if (pa[i] !== pb[i]) return pa[i] < pb[i];
    return false;
  }
  const upd = { updating: false, downloading: false, autoWant: '', popped: '', retry: 0 };
  const firstLine = (text, n) => {
    const line = String(text || '').split(/\r?\n/).map((l) => l.trim()).find((l) => l !== '') || '';
    return Array.from(line).slice(0, n).join('');
  };
  function drawUpdateNote(text) {
    const box = $('#upd-note');
    if (!box) return;
    box.replaceChildren();
    const lines = String(text || '').split(/\r?\n/).map((l) => l.trim()).filter((l) => l !== '');
    let list = null;
    let boldDone = false;
    for (const line of lines) {
      const m = /^[*\-•]\s*(.*)$/.exec(line);
      if (m) {
        if (!list) { list = el('ul'); box.appendChild(list); }
        list.appendChild(el('li', null, m[1]));
        continue;
      }
      list = null;
      if (!boldDone) { boldDone = true; box.appendChild(el('p', 'upd-first')).appendChild(el('b', null, line)); }
      else box.appendChild(el('p', null, line));
    }
    box.hidden = lines.length === 0;
  }
  async function updateCheck() {
    if (upd.updating) return;
    let running = '';
    try { running = String(await window.__APP__.app.getVersion()); } catch (e) { return; }
    if (!running || running === 'undefined' || running === 'null') return;
    $('#ver').textContent = 'v' + running;
    let minimum = '0.0.0';
    let message = '';
    try {
      const r = await Auth.api('/api/app/version');
      if (r && r.minimum) minimum = String(r.minimum);
      if (r && r.update_message) message = String(r.update_message);
    } catch (e) { /* offline: no minimum */ }
    const required = versionOlder(running, minimum);
    let offer = null;
    let failure = '';
    try { offer = await invoke('update_check'); } catch (e) { failure = errText(e); }
    if (upd.updating) return;
    const version = offer && offer.version ? String(offer.version) : '';
    if (!version && !required) return;
    if (required && version) upd.autoWant = version;
    const key = required ? 'required:' + running : version;
    if (key !== upd.popped && (required || key !== storeGet('upd_popped'))) {
      upd.popped = key;
      storeSet('upd_popped', key);
      const actions = [{ id: 'a', label: 'Update now', primary: true }];
      if (!required) actions.push({ id: 'd', label: 'Later' });
      popup({
        id: 'upd:' + key, icon: '⬆',
        title: required ? 'Please update the app' : 'Update ' + version + ' is available',
        text: firstLine(message, 120) || (required ? 'Version ' + running + ' is no longer supported.' : 'You have ' + running + '.'),
        ttl: required ? 0 : 30000, actions,
      }, required);
    }
    const bar = $('#upd');
    bar.hidden = false;
    bar.classList.toggle('required', required);
    let text = required
      ? 'This version (' + running + ') is outdated and no longer supported: it updates by itself as soon as you are not in a map.'
      : 'Version ' + version + ' is available (you have ' + running + ').';
    if (!version && failure) text += " (couldn't check for updates: " + failure + ')';
    $('#upd-msg').textContent = text;
    drawUpdateNote(message);
    const btn = $('#upd-btn');
    btn.disabled = false;
    btn.textContent = 'Update now';
    clearTimeout(upd.retry);
    if (required && !version) upd.retry = setTimeout(updateCheck, 8000);
  }
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function install() {
    const btn = $('#upd-btn');
    if (!btn || btn.disabled || upd.updating) return;
    upd.updating = true;
    btn.disabled = true;
    clearTimeout(upd.retry);
    for (;;) {
      btn.textContent = 'Looking for the update…';
      let offer = null;
      try { offer = await invoke('update_check'); } catch (e) { offer = null; }
      if (offer && offer.version) break;
      await wait(3000);
    }
    btn.textContent = 'Downloading…';
    upd.downloading = true;
    restarting('⬇ Updating Mireloquin: it restarts in a moment', 20000);
    try {
      await invoke('update_install');
      upd.downloading = false;
      btn.textContent = 'Installing…';
    } catch (e) {
      upd.downloading = false;
      upd.updating = false;
      btn.disabled = false;
      btn.textContent = 'Failed — retry';
      $('#upd-msg').textContent += ' (' + errText(e) + ')';
    }
  }
  if ($('#upd-btn')) $('#upd-btn').addEventListener('click', install);
  if ($('#upd-web')) $('#upd-web').addEventListener('click', () => quiet(invoke('open_url', { url: CONFIG.BACKEND_URL })));
  appListen('update-progress', (e) => {
    const p = e && e.payload;
    if (!upd.downloading || !p) return;
    const total = Number(p.total);
    if (total > 0) $('#upd-btn').textContent = 'Downloading… ' + Math.round(Number(p.got) / total * 100) + '%';
  });
  function autoTick() {
    if (!upd.autoWant || upd.updating) return;
    const video = window.__replayVideo;
    const calm = !playing() && !(Run.state && Run.state.status === 'running') && !(video && video.busy);
    const btn = $('#upd-btn');
    if (!calm || !btn || btn.disabled) return;
    upd.autoWant = '';
    btn.click();
  }
  window.__autoUpdate = { tick: autoTick, get want() { return upd.autoWant; } };
  setInterval(autoTick, 15000);

  // The update bar's room under the panel, in --ub on the stack.
  function measureBar() {
    const bar = $('#upd');
    const stack = $('.stack');
    if (!bar || !stack) return;
    let room = 0;
    if (!bar.hidden && !bar.classList.contains('required')) {
      let margin = 0;
      try { margin = parseFloat(window.getComputedStyle(bar).marginBottom) || 0; } catch (e) { margin = 0; }
      room = bar.offsetHeight + 10 + margin;
    }
    stack.style.setProperty('--ub', room + 'px');
  }
  if ($('#upd')) {
    const mo = new MutationObserver(measureBar);
    mo.observe($('#upd'), { attributes: true, attributeFilter: ['hidden', 'class'] });
    mo.observe(document.body, { attributes: true, attributeFilter: ['class'] });
    if (typeof ResizeObserver === 'function') new ResizeObserver(measureBar).observe($('#upd'));
    measureBar();
  }

  // ============================================================================ start-up: step 4
  setTimeout(() => { pollNotice(); U.poll(pollNotice, 30000); }, 2000);
  setInterval(drawStrip, 1000);
  setTimeout(() => { updateCheck(); setInterval(updateCheck, 60000); }, 1500);

  // ============================================================================ status, tosu
  const FRAME_HOOKS = [['__plays', 'frame'], ['Run', 'onTosu'], ['__roomLive', 'onFrame'], ['__results', 'onFrame'],
    ['__duel', 'onFrame'], ['__deck', 'onFrame'], ['__spectate', 'frame'], ['__lobby', 'onFrame'], ['__presence', 'onFrame']];
  function onFrame(f) {
    const menu = f && f.menu ? f.menu : {};
    window.__osuState = menu.state;
    window.__curMap = menu.bm;
    for (const [name, method] of FRAME_HOOKS) {
      const target = name === 'Run' ? Run : window[name];
      if (!target || typeof target[method] !== 'function') continue;
      try { target[method](f); } catch (e) { /* one consumer failing must not starve the others */ }
    }
  }
  function onStatus(up) {
    window.__tosuUp = !!up;
    const pill = $('#tosu-pill');
    if (pill) pill.className = up ? 'pill on' : 'pill off';
    if (typeof drawLauncher === 'function') { try { drawLauncher(); } catch (e) { /* the pills keep their class */ } }
    // The checklist's tosu row follows at once rather than on its own beat.
    window.dispatchEvent(new Event('tosu-changed'));
  }

  // ============================================================================ account
  let acctSeq = 0;
  async function drawAccount() {
    const box = $('#acct');
    if (!box) return;
    const seq = ++acctSeq;
    const theme = window.Theme;
    if (!Auth.token) {
      if (theme && typeof theme.fromAccount === 'function') theme.fromAccount();
      const btn = button('Sign in with osu!');
      btn.addEventListener('click', () => {
        btn.disabled = true;
        const line = el('p', 'hint');
        btn.after(line);
        Auth.login((text, address) => {
          line.textContent = text;
          if (address) line.insertAdjacentHTML('beforeend', '<br>' + U.signInAddress(address));
        }).then((ok) => {
          if (ok && Auth.token) drawAccount(); else btn.disabled = false;
        });
      });
      box.replaceChildren(el('p', null, 'Not signed in.'), btn, el('p', 'hint', 'Opens your browser; the app never sees your password.'));
      return;
    }
    let r;
    try {
      r = await Auth.api('/api/me');
    } catch (e) {
      if (seq === acctSeq) box.replaceChildren(el('p', null, 'Signed out.'));
      return;
    }
    if (seq !== acctSeq) return;
    const user = r && r.user;
    if (!user) { box.replaceChildren(el('p', null, 'Session expired.')); return; }
    if (Number(user.id) > 0) myId = Number(user.id);
    const settings = user.settings && typeof user.settings === 'object' ? user.settings : {};
    const accLang = user.lang != null ? user.lang : settings.lang;
    if (accLang) {
      if (window.I18N && accLang !== I18N.lang) I18N.set(accLang, true);
    } else {
      patchSettings({ lang: langNow() });
    }
    if (theme && typeof theme.fromAccount === 'function') {
      theme.fromAccount(user.theme != null ? user.theme : settings.theme, user.effect != null ? user.effect : settings.effect);
    }
    const who = el('p', null, 'Signed in as ');
    who.appendChild(el('b', null, String(user.username == null ? '' : user.username))).setAttribute('data-no-i18n', '');
    const out = button('Sign out', 'btn ghost');
    out.addEventListener('click', async () => {
      await quiet(Auth.api('/api/logout', { method: 'POST' }));
      Auth.token = null;
      drawAccount();
    });
    const agreed = user.consent === true;
    const agreement = el('p', null, 'Score and replay agreement: ');
    agreement.appendChild(el('b', null, agreed ? 'accepted' : 'not accepted'));
    const change = button(agreed ? 'Withdraw' : 'Review', 'btn ghost sm');
    change.addEventListener('click', async () => {
      if (agreed) await quiet(Auth.api('/api/me/consent', { method: 'DELETE' }));
      else await Consent.ask();
      drawAccount();
    });
    agreement.append(' ', change);
    box.replaceChildren(who, out, agreement);
    if (!agreed) Consent.ask().then((yes) => { if (yes) drawAccount(); });
  }

  // ============================================================================ start-up: step 5
  drawRunCard();
  // What draws nothing of the first view waits until the document is parsed and then for the
  // next turn, so the first paint does not wait for it: the tosu sockets (creating the first one
  // alone held the page for tens of milliseconds in Chromium), and the theme picker and account
  // of the hidden Account pane. Not the page's load event: that also waits for every picture the
  // page asked for, and a slow picture host must not keep the engine from tosu. Every script of
  // the page has run by then; the pill shows tosu as off until the broker says more.
  let laterStarted = false;
  const afterFirstView = () => {
    if (laterStarted) return;
    laterStarted = true;
    setTimeout(() => {
      if (typeof Tosu !== 'undefined' && Tosu && typeof Tosu.broker === 'function') Tosu.broker(onFrame, onStatus);
      putThemePicker();
      drawAccount();
    }, 0);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', afterFirstView, { once: true });
  else afterFirstView();

  // ============================================================================ window modes
  let hiding = false;
  let leaveTimer = 0;
  let lastEnter = -Infinity;
  const setMode = (mode) => { document.body.classList.toggle('win', mode === 'window'); };
  const stackEl = () => $('.stack');
  const clearLeave = () => {
    const s = stackEl();
    if (s) s.classList.remove('leave');
    document.body.classList.remove('leave');
  };
  function hideHub() {
    if (hiding) return;
    hiding = true;
    const done = () => { hiding = false; };
    if (reducedMotion() || document.hidden) {
      invoke('close_hub').then(done, done);
      return;
    }
    const s = stackEl();
    if (s) { s.classList.remove('enter'); s.classList.add('leave'); }
    document.body.classList.add('leave');
    leaveTimer = setTimeout(() => {
      const settle = () => {
        leaveTimer = setTimeout(() => { leaveTimer = 0; clearLeave(); hiding = false; }, 250);
      };
      invoke('close_hub').then(settle, settle);
    }, 130);
  }
  window.addEventListener('hub-shown', () => {
    const now = Date.now();
    if (reducedMotion() || now - lastEnter < 400) return;
    lastEnter = now;
    clearTimeout(leaveTimer);
    leaveTimer = 0;
    hiding = false;
    clearLeave();
    const s = stackEl();
    if (!s) return;
    s.classList.remove('enter');
    void s.offsetWidth;
    s.classList.add('enter');
    document.body.classList.add('enter');
    setTimeout(() => { s.classList.remove('enter'); document.body.classList.remove('enter'); }, 400);
  });
  appListen('win-visible', (e) => {
    if (e && e.payload === true) window.dispatchEvent(new Event('hub-shown'));
  });
  // The page is parsed as a window (the body's class in the markup): started without osu!, the
  // program shows the hub as a window before the page can ask, and a first paint of the panel
  // would flash the dim and the panel's deep shadow, then lay the whole page out again. The answer
  // puts the panel back when the hub is the panel.
  invoke('hub_mode').then(setMode, ignore);
  appListen('hub-mode', (e) => setMode(e ? e.payload : ''));
  const currentWindow = () => {
    try { return window.__APP__.window.getCurrentWindow(); } catch (e) { return null; }
  };
  for (const b of $$('[data-win]')) {
    b.addEventListener('click', () => {
      const what = b.getAttribute('data-win');
      const w = currentWindow();
      if (what === 'min') { if (w) quiet(w.minimize()); } else if (what === 'max') { if (w) quiet(w.toggleMaximize()); } else hideHub();
    });
  }
  if ($('#hub-close')) $('#hub-close').addEventListener('click', hideHub);
  if ($('#backdrop')) $('#backdrop').addEventListener('click', hideHub);

  document.addEventListener('click', (e) => {
    const diag = e.target && e.target.closest ? e.target.closest('#rl-diagcopy') : null;
    if (diag) {
      e.preventDefault();
      e.stopPropagation();
      copyDiagnosis(diag);
      return;
    }
    U.copyClick(e);
  }, true);
  document.addEventListener('contextmenu', (e) => e.preventDefault());

  function quitLabel() {
    const span = $('#quit-app span');
    if (span) span.textContent = langNow() === 'pl' ? 'Zamknij' : 'Quit';
  }
  if ($('#quit-app')) $('#quit-app').addEventListener('click', () => quiet(invoke('quit_app')));
  quitLabel();
  if ($('#open-site')) $('#open-site').addEventListener('click', () => quiet(invoke('open_url', { url: CONFIG.BACKEND_URL })));

  // ============================================================================ Overlays tab cards
  quiet(invoke('set_force_exclusive', { on: storeGet('force_excl') === '1' }));
  quiet(invoke('set_fullscreen_hub', { on: storeGet('fs_hub') !== '0' }));
  const overlaysShown = () => !document.hidden && $('#tab-overlays') && !$('#tab-overlays').hidden;
  function screenLine() {
    const live = document.getElementById('scr-live');
    if (!live) return;
    const st = window.__osuState;
    live.textContent = st == null ? "osu! isn't sending data (is tosu running?)"
      : Screens.name(Screens.of(st)) + ' (tosu state ' + st + ')';
  }
  function drawDiag(env) {
    const list = document.getElementById('ov-diag-list');
    if (!list) return;
    const d = env && env.diag;
    if (!d) { list.textContent = 'No information yet. Start osu! and look again.'; return; }
    let html = '';
    for (const w of Array.isArray(d.widgets) ? d.widgets : []) {
      const name = w.label === 'elements' ? 'Elements (pp, combo, map card…)'
        : Object.prototype.hasOwnProperty.call(WIDGET_TITLES, w.label) ? WIDGET_TITLES[w.label] : String(w.label);
      html += '<div class="od-row' + (w.shown ? ' on' : '') + '"><i class="dot"></i><b>' + esc(name) + '</b> <span>'
        + esc(w.reason) + '</span></div>';
    }
    const note = (!d.settled ? 'osu! just started: overlays wait a few seconds so they do not cover its loading screen. ' : '')
      + (d.muted ? 'Hide all is on (tray or hotkey). ' : '');
    if (note) html += '<p class="hint">' + esc(note) + '</p>';
    list.innerHTML = html;
  }
  const swRow = (id, title, sub) => '<label class="set-row"><span><b>' + title + '</b><small>' + sub
    + '</small></span><span class="switch"><input type="checkbox" id="' + id + '"><i></i></span></label>';
  async function drawEnvCard() {
    const box = $('#ov-env');
    if (!box) return;
    let env = null;
    try { env = await invoke('overlay_env'); } catch (e) { env = null; }
    let line = 'osu! is not running';
    if (env && env.running) {
      line = (env.stable ? 'osu!stable' : 'osu!lazer') + ' is running';
      if (Number.isFinite(Number(env.w)) && Number.isFinite(Number(env.h)) && env.w != null && env.h != null) {
        line += ', ' + Number(env.w) + ' × ' + Number(env.h);
      }
      if (env.exclusive_now) line += ', exclusive fullscreen';
    }
    const keyName = window.HubKey && typeof HubKey.nice === 'function' ? HubKey.nice(HubKey.get()) : U.hubKeyName();
    const screens = SCREEN_DEFS.map(([k, n]) => '<option value="' + esc(k) + '">' + esc(n) + '</option>').join('');
    const desktop = env && env.diag && typeof env.diag.desktop === 'string' ? env.diag.desktop : '';
    box.innerHTML = '<h3>osu! and the hub</h3><p class="muted">' + esc(line) + '</p>'
      + (desktop ? '<p id="ov-desktop" class="hint">' + esc(desktop) + '</p>' : '')
      + '<div class="set-row"><span><b>Key that opens the hub</b><small>Typing in osu!\'s chat or search? <b>Ctrl + Shift + T</b>'
      + ' pauses every key of the app, and again brings them back.</small><span id="hk-msg" class="hint"></span></span>'
      + '<kbd id="hk-now">' + esc(keyName) + '</kbd><button type="button" id="hk-change" class="btn ghost sm">Change</button></div>'
      + swRow('fs-hub', 'The full hub over fullscreen osu!', "osu!lazer leaves fullscreen while it's open and comes back when you close it.")
      + swRow('force-excl', 'My osu! is in exclusive fullscreen', 'Never draw over it: turn this on if the hub key drops osu! to windowed. Borderless works best with overlays.')
      + '<p id="ig-line" class="ov-ig-line"></p>'
      + '<details id="ov-diag"><summary>Why isn\'t an overlay showing?</summary><div id="ov-diag-list"></div>'
      + '<p>osu!\'s screen now: <b id="scr-live"></b>. An overlay on the wrong screen? Go to that screen in osu!, pick its name here and press the button: it\'s remembered.</p>'
      + '<div class="bar"><select id="scr-pick">' + screens + '</select><button type="button" id="scr-assign" class="btn ghost sm">This screen is…</button></div>'
      + '<p class="hint">In exclusive fullscreen, tosu draws your overlays inside the game. Or put them on a <b>second monitor</b> (Edit layout, then drag them across).</p></details>';
    const fs = $('#fs-hub');
    fs.checked = storeGet('fs_hub') !== '0';
    fs.addEventListener('change', () => { storeSet('fs_hub', fs.checked ? '1' : '0'); quiet(invoke('set_fullscreen_hub', { on: fs.checked })); });
    const fx = $('#force-excl');
    fx.checked = storeGet('force_excl') === '1';
    fx.addEventListener('change', () => { storeSet('force_excl', fx.checked ? '1' : '0'); quiet(invoke('set_force_exclusive', { on: fx.checked })); });
    const change = $('#hk-change');
    change.addEventListener('click', () => {
      if (!window.HubKey || typeof HubKey.picker !== 'function') return;
      HubKey.picker(change, (msg, bad) => {
        const m = $('#hk-msg');
        if (m) { m.textContent = msg; m.style.color = bad ? '#ff8a94' : ''; }
        const now = $('#hk-now');
        if (now) now.textContent = HubKey.nice(HubKey.get());
      });
    });
    $('#scr-assign').addEventListener('click', () => {
      const st = window.__osuState;
      if (st == null) return;
      Screens.assign($('#scr-pick').value, st);
      screenLine();
    });
    if (window.InGame && typeof InGame.render === 'function') { try { InGame.render(); } catch (e) { /* its own line */ } }
    drawDiag(env);
    screenLine();
  }
  setInterval(screenLine, 400);
  setInterval(() => {
    const d = document.getElementById('ov-diag');
    if (!overlaysShown() || !d || !d.open) return;
    invoke('overlay_env').then(drawDiag, ignore);
  }, 1500);

  const GB = 1073741824, MB = 1048576;
  const memText = (b) => (Number(b) >= GB ? (Number(b) / GB).toFixed(1) + ' GB' : Math.round((Number(b) || 0) / MB) + ' MB');
  const PERF_ROWS = [
    ['Mireloquin', 'app', 'the app, its windows and overlays (in your system monitor: mireloquin and its WebKitWebProcess web processes)'],
    ['tosu', 'tosu', 'reads osu! for the overlays'],
    ['In-game overlay', 'overlay', "tosu's, draws inside the game"],
    ['OBS', 'obs', 'all of OBS, your stream overlays with it'],
  ];
  let perfRetry = 0;
  function usage() {
    invoke('perf_usage').then((r) => {
      const box = document.getElementById('ov-use');
      if (!r || !box) return;
      if (!r.ready) { clearTimeout(perfRetry); perfRetry = setTimeout(usage, 800); return; }
      box.innerHTML = PERF_ROWS.filter(([, k]) => k !== 'obs' || r.obs).map(([name, k, desc]) => {
        const part = r[k];
        const on = !!part;
        return '<div class="ovu-row' + (on ? '' : ' off') + '"><b>' + name + '</b><span>'
          + (on ? (Number(part.cpu) || 0).toFixed(1) + '% CPU' : 'not running') + '</span><span>'
          + (on ? memText(part.mem) : '') + '</span><small>' + desc + '</small></div>';
      }).join('');
    }, ignore);
  }
  async function drawPerfCard() {
    const box = $('#ov-perf');
    if (!box) return;
    let smooth = true;
    try { smooth = (await invoke('smooth_mode_get')) !== false; } catch (e) { smooth = true; }
    box.innerHTML = '<h3>How much of your PC <small>Right now</small></h3><div id="ov-use">Measuring…</div>'
      + '<div class="set-row"><span><b>Smooth mode</b><small>Overlays and the run timer at full speed even while the game covers them. Off: a little less of your PC.</small></span>'
      + '<button type="button" id="smooth-restart" class="btn sm" hidden>Restart the app</button>'
      + '<label class="switch"><input type="checkbox" id="smooth-on"><i></i></label></div>';
    const sw = $('#smooth-on');
    sw.checked = smooth;
    sw.addEventListener('change', () => {
      quiet(invoke('smooth_mode_set', { on: sw.checked }));
      $('#smooth-restart').hidden = false;
    });
    $('#smooth-restart').addEventListener('click', () => {
      restarting('Restarting Mireloquin…', 4000);
      setTimeout(() => quiet(invoke('restart_app')), 700);
    });
    usage();
  }
  setInterval(() => { if (overlaysShown() && document.getElementById('ov-use')) usage(); }, 2000);

  // ============================================================================ migrations
  // No version numbers: a marker present means done. A marker that cannot be stored means the
  // migration runs again next time, so the widget switches wait until the marker is kept.
  // Whether the player had overlay options or sizes before these lines write any: the Overlays
  // tab's first-launch layout (a later script) must not take the migrations' for the player's.
  window.__layoutKeysBefore = (() => {
    try {
      for (let i = 0; i < window.localStorage.length; i++) if (/^(opts|scale)_/.test(window.localStorage.key(i) || '')) return true;
      return false;
    } catch (e) { return true; }
  })();
  if (storeGet('mig_board_screens') == null) {
    Opts.set('board', { show: 'custom', screens: ['playing', 'select'] });
    storeSet('mig_board_screens', '1');
  }
  if (storeGet('mig_board_split') == null) {
    Opts.set('board', { screens: ['select'] });
    storeSet('mig_board_split', '1');
  }
  if (storeGet('mig_boardplay_default') == null) {
    storeSet('mig_boardplay_default', '1');
    if (storeGet('mig_boardplay_default') === '1') {
      Opts.set('boardplay', { show: 'custom', screens: ['playing'], look: 'compact', alpha: 80, bare: false, avatars: true });
      quiet(invoke('set_widget_enabled', { label: 'boardplay', enabled: true }));
      quiet(invoke('set_widget_enabled', { label: 'notice', enabled: true }));
    }
  }
})();
