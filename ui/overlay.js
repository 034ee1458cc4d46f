// The chrome every overlay page ends with: it fits the window to the page's one .widget times the
// player's scale, fades the widget on the screens it does not belong to, reports the rectangles of
// its controls so that every other click goes through to the game, and turns the overlay into a
// draggable, previewed layout piece while the layout is edited or osu! plays a map by itself.
// The settings box, the toolbar (OvTools) and drag snapping (OvSnap) are separate scripts; the
// chrome calls them only where a page loads them.
(function overlayChrome() {
  'use strict';
  const app = window.__APP__;
  const widget = document.querySelector('.widget');
  if (!app || !widget) return;
  let win = null;
  try { win = app.window && app.window.getCurrentWindow ? app.window.getCurrentWindow() : null; } catch (e) { win = null; }
  if (!win) return;
  const body = document.body;
  const label = typeof win.label === 'string' ? win.label : '';
  const query = new URLSearchParams(location.search);
  const PLACE = query.has('k') && !query.get('ig') ? 'obs' : 'game';
  const HIT_SEL = 'button, a[href], input, select, textarea, summary, [data-hit], .pt-row, .pt-d';
  const NO_DRAG = 'button, input, select, textarea, .ov-ctl, .ov-grip, .ov-hw, .ov-hh, .ov-pop, .ov-menu';
  const tools = () => (window.OvTools && typeof window.OvTools === 'object' ? window.OvTools : null);
  const tool = (name, ...args) => {
    const t = tools();
    if (!t || typeof t[name] !== 'function') return undefined;
    try { return t[name](chrome, ...args); } catch (e) { return undefined; }
  };
  const ignore = (p) => { try { Promise.resolve(p).catch(() => {}); } catch (e) { /* ignored */ } };
  const winCall = (name, ...args) => {
    try { if (typeof win[name] === 'function') ignore(win[name](...args)); } catch (e) { /* ignored */ }
  };

  let opts = Opts.get(label);
  let scale = readScale(storeGet('scale_' + label));
  let editing = false;
  let autoLive = false;
  let playing = false;
  let state = -1;
  let preview = 'menu';
  let hideTimer = null;
  let lastSize = null;
  let fitPending = 0;
  let lastSig = null;
  let lastHitAt = -Infinity;
  let hitTimer = null;
  let hitDue = 0;
  let simTimer = null;
  let noClasses = [];

  function readScale(text) {
    const v = parseFloat(text);
    return clampScale(Number.isFinite(v) && v !== 0 ? v : 1);
  }
  function clampScale(v) { return Math.min(Math.max(v, OV_SIZE.min), OV_SIZE.max); }

  // ---- options ------------------------------------------------------------------------------------
  function applyOpts() {
    opts = Opts.get(label);
    const alpha = Number(opts.alpha);
    widget.style.setProperty('--bga', String((Number.isFinite(alpha) && opts.alpha !== '' && opts.alpha !== null
      && typeof opts.alpha !== 'boolean' ? Math.min(Math.max(alpha, 0), 100) : 80) / 100));
    const op = Number(opts.opacity);
    widget.style.setProperty('--op', String((Number.isFinite(op) && op !== 0 ? Math.min(Math.max(op, 10), 100) : 100) / 100));
    applyStyle(body, opts);
    const width = Number(opts.width);
    if (Number.isFinite(width) && width > 0) {
      widget.style.width = Math.round(width) + 'px';
      body.classList.add('wset');
    } else {
      widget.style.removeProperty('width');
      body.classList.remove('wset');
    }
    body.setAttribute('data-look', opts.look === 'lazer' ? 'lazer' : 'compact');
    for (const part of widget.querySelectorAll('[data-opt]')) {
      const off = opts[part.getAttribute('data-opt')] === false;
      if (part.hidden !== off) part.hidden = off;
    }
    tool('applyOrder');
    if (label === 'live') tool('applyLive');
    const now = [];
    for (const key of Object.keys(opts)) if (opts[key] === false && /^[\w-]+$/.test(key)) now.push('no-' + key);
    for (const c of noClasses) if (!now.includes(c)) body.classList.remove(c);
    for (const c of now) body.classList.add(c);
    noClasses = now;
    const vis = visible();
    fade(vis);
    reportHits();
    return vis;
  }

  // ---- visibility ---------------------------------------------------------------------------------
  function gateOpen() {
    const gate = window.__ovGate;
    if (gate === undefined || gate === null) return true;
    try { return typeof gate === 'function' ? gate() !== false : gate !== false; } catch (e) { return true; }
  }
  function modeHolds(mode, st, pl) {
    if (mode === 'play') return pl;
    if (mode === 'menu') return !pl;
    if (mode === 'custom') return screens().includes(Screens.of(st));
    return true;
  }
  function screens() { return Array.isArray(opts.screens) ? opts.screens.map(String) : []; }
  function visible() {
    if (window.__studio) return true;
    if (!editing && !autoLive && !gateOpen()) return false;
    const mode = opts.show || 'always';
    if (editing) {
      if (mode === 'custom') return screens().some((k) => (preview === 'play' ? k === 'playing' : k !== 'playing'));
      return modeHolds(mode, -1, preview === 'play');
    }
    return modeHolds(mode, state, playing) && opts[PLACE] !== false;
  }

  function fade(vis) {
    if (vis) {
      if (hideTimer !== null) { clearTimeout(hideTimer); hideTimer = null; }
      body.classList.remove('ov-away');
    } else if (hideTimer === null && !body.classList.contains('ov-away')) {
      hideTimer = setTimeout(() => {
        hideTimer = null;
        body.classList.add('ov-away');
        if (!editing) tool('closePop');
        reportHits();
      }, editing ? 0 : 450);
    }
    if (editing || autoLive) winCall('setIgnoreCursorEvents', !vis);
    else if (!vis) winCall('setIgnoreCursorEvents', true);
  }

  // ---- hit regions --------------------------------------------------------------------------------
  // How many on-screen pixels one unit of getBoundingClientRect is under the body's zoom: engines
  // differ, so the body itself (always as wide as the viewport on screen) tells.
  function rectUnit() {
    if (scale === 1) return 1;
    const bw = body.getBoundingClientRect().width;
    const vw = document.documentElement.clientWidth;
    if (!(bw > 0) || !(vw > 0)) return 1;
    return Math.abs(bw - vw) <= Math.abs(bw * scale - vw) ? 1 : scale;
  }
  function hitRects() {
    const dpr = Number(window.devicePixelRatio) || 1;
    const unit = rectUnit();
    const out = [];
    for (const el of document.querySelectorAll(HIT_SEL)) {
      if (el.disabled || el.closest('[hidden]')) continue;
      const cs = getComputedStyle(el);
      if (cs.visibility === 'hidden' || cs.display === 'none') continue;
      const r = el.getBoundingClientRect();
      const w = r.width * unit, h = r.height * unit;
      if (w < 2 || h < 2) continue;
      out.push([Math.round((r.left * unit - 4) * dpr), Math.round((r.top * unit - 4) * dpr),
        Math.round((w + 8) * dpr), Math.round((h + 8) * dpr)]);
    }
    return out;
  }
  function reportHits() {
    const now = Date.now();
    if (now - lastHitAt < 250) {
      const due = lastHitAt + 260;
      if (hitTimer === null || hitDue !== due) {
        if (hitTimer !== null) clearTimeout(hitTimer);
        hitDue = due;
        hitTimer = setTimeout(() => { hitTimer = null; reportHits(); }, due - now);
      }
      return;
    }
    if (hitTimer !== null) { clearTimeout(hitTimer); hitTimer = null; }
    lastHitAt = now;
    const interactive = editing || autoLive;
    const rects = interactive || playing || body.classList.contains('ov-away') ? [] : hitRects();
    const sig = JSON.stringify([interactive, rects]);
    if (sig === lastSig) return;
    lastSig = sig;
    ignore(appInvoke('set_hit_regions', { label, interactive, rects }));
  }

  // ---- scale and fit ------------------------------------------------------------------------------
  function setScale(v, save = true) {
    scale = clampScale(Number(v));
    body.style.zoom = String(scale);
    const pop = document.querySelector('.ov-pop');
    if (pop) pop.style.zoom = String(1 / scale);
    if (save) storeSet('scale_' + label, String(scale));
    fit();
  }
  function fit() {
    if (fitPending) return;
    const run = () => { fitPending = 0; fitNow(); };
    fitPending = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : setTimeout(run, 16) || 1;
  }
  function fitNow() {
    const unit = rectUnit();
    const r = widget.getBoundingClientRect();
    let w = r.width ? r.width * unit / scale : widget.offsetWidth;
    let h = r.height ? r.height * unit / scale : widget.offsetHeight;
    const pop = document.querySelector('.ov-pop');
    if (pop && !pop.hidden && !pop.closest('[hidden]')) {
      const pr = pop.getBoundingClientRect();
      w = Math.max(w, 268);
      h = Math.max(h, (pr.height ? pr.height * unit / scale : pop.offsetHeight) + 4);
    }
    const size = [Math.ceil((w + 16) * scale), Math.ceil((h + 16) * scale)];
    if (lastSize && lastSize[0] === size[0] && lastSize[1] === size[1]) return;
    lastSize = size;
    const Size = app.dpi && app.dpi.LogicalSize;
    winCall('setSize', Size ? new Size(size[0], size[1]) : { type: 'Logical', width: size[0], height: size[1] });
  }

  // ---- moving -------------------------------------------------------------------------------------
  function syncDrag() {
    widget.removeAttribute('data-drag-region');
    for (const el of widget.querySelectorAll('[data-drag-region]')) el.removeAttribute('data-drag-region');
  }
  widget.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(editing || autoLive)) return;
    const t = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    if (t && t.closest(NO_DRAG)) return;
    if (t && label === 'live' && opts.free && t.closest('[data-free]')) return;
    winCall('startDragging');
  });
  function editLook() {
    body.classList.toggle('editing', editing || autoLive);
    syncDrag();
  }

  // ---- game frames --------------------------------------------------------------------------------
  Tosu.on((f) => {
    if (editing || !f || typeof f !== 'object') return;
    const st = f.menu && typeof f.menu.state === 'number' ? f.menu.state : -1;
    const auto = st === 2 && PlayGuard.isAutoplay(f);
    if (auto !== autoLive) {
      autoLive = auto;
      editLook();
      if (!autoLive) { tool('closeMenu'); tool('closePop'); }
    }
    const now = st === 2 && (PlayGuard.reason(f, '*') === '' || auto);
    const moved = Screens.of(st) !== Screens.of(state);
    state = st;
    if (now !== playing || moved) {
      playing = now;
      applyOpts();
    }
  });
  Tosu.onStatus((up) => {
    if (up || !playing || editing) return;
    playing = false;
    autoLive = false;
    editLook();
    applyOpts();
  });

  // ---- layout editing ----------------------------------------------------------------------------
  function startSim() {
    stopSim(false);
    window.__editing = true;
    const t0 = Date.now();
    simTimer = setInterval(() => {
      const t = Date.now() - t0;
      try { if (typeof window.__feed === 'function') window.__feed(Sim.frame(preview, t)); } catch (e) { /* page's own */ }
      try { if (typeof window.__feedRun === 'function') window.__feedRun(Sim.run(t)); } catch (e) { /* page's own */ }
    }, 150);
  }
  function stopSim(end = true) {
    if (simTimer !== null) clearInterval(simTimer);
    simTimer = null;
    if (!end) return;
    window.__editing = false;
    try { if (typeof window.__endSim === 'function') window.__endSim(); } catch (e) { /* page's own */ }
  }
  appListen('edit-mode', (e) => {
    editing = !!(e && e.payload);
    editLook();
    if (editing) {
      preview = 'menu';
      playing = false;
      startSim();
    } else {
      appEmit('snap-guide', null);
      tool('closeMenu');
      stopSim();
      playing = false;
      tool('closePop');
    }
    applyOpts();
  });
  appListen('preview-state', (e) => {
    preview = e && e.payload === 'menu' ? 'menu' : 'play';
    if (!editing) return;
    playing = preview === 'play';
    applyOpts();
  });
  appListen('ov-shown', () => {
    lastSize = null;
    applyOpts();
    fit();
  });

  // ---- other windows ------------------------------------------------------------------------------
  window.addEventListener('storage', (e) => {
    if (e.key === 'opts_' + label || e.key === null) {
      applyOpts();
      tool('rebuildPop');
    }
    if (e.key === 'scale_' + label || e.key === null) setScale(readScale(e.newValue), false);
  });
  window.addEventListener('resize', () => reportHits());
  if (typeof MutationObserver === 'function') {
    new MutationObserver(() => reportHits()).observe(body, {
      childList: true, subtree: true, attributes: true, attributeFilter: ['hidden', 'class'],
    });
  }
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => { syncDrag(); fit(); }).observe(widget);
  } else {
    syncDrag();
  }
  setInterval(reportHits, 600);

  const chrome = {
    label, widget, place: PLACE, HIT_SEL,
    get opts() { return opts; },
    get scale() { return scale; },
    get editing() { return editing; },
    get autoLive() { return autoLive; },
    get playing() { return playing; },
    setScale, fit, applyOpts, reportHits,
  };
  window.__ovChrome = chrome;
  window.__ovRefresh = applyOpts;
  window.__applyOpts = applyOpts;

  tool('build');
  if (window.OvSnap && typeof window.OvSnap.attach === 'function') {
    try { window.OvSnap.attach(chrome); } catch (e) { /* snapping is optional */ }
  }
  setScale(scale, false);
  applyOpts();
})();
