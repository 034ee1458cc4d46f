// The layout editor inside the hub: osu!'s screen, smaller, with every overlay on it as its real
// page in a frame playing made-up numbers; screen tabs, snapping, zoom, undo; the element hub on
// the right and the picked overlay's settings (or the layouts and codes) on the left.
// Positions are fractions of the osu! window, saved at once through the layout commands.

const STUDIO_SCREENS = ['menu', 'select', 'multi', 'playing', 'results', 'editor'];
const STUDIO_TAB_NAMES = { select: 'Song select', playing: 'Playing', always: 'Always', menu: 'Main menu', multi: 'Multiplayer', results: 'Results' };
const STUDIO_EXTRA_TABS = ['menu', 'multi', 'results'];
const STUDIO_GLYPHS = {
  live: '◉', pp: 'pp', acc: '%', combo: '×', board: '#1', boardplay: '#', run: '⏱', session: 'Σ', playlist: '▶',
  keys: 'K1', chat: '“', party: '◍', notice: '!', ppfc: 'FC', score: '123', hits: '300', miss: '✕', grade: 'S', ur: 'UR',
  hiterr: '±', progress: '▬', mods: 'HD', mapinfo: '▣', mappp: '★pp', stars: '★', title: '♪', mapstats: 'AR',
};
const STUDIO_LISTS = { board: ['rows', 1, 30, 'players'], boardplay: ['rows', 1, 30, 'players'], chat: ['lines', 1, 10, 'lines'] };

// The screens an overlay's options show it on.
function studioScreensOf(o) {
  const show = o && o.show ? o.show : 'always';
  if (show === 'always') return STUDIO_SCREENS.slice();
  if (show === 'play') return ['playing'];
  if (show === 'menu') return STUDIO_SCREENS.filter((s) => s !== 'playing');
  const list = o && Array.isArray(o.screens) ? o.screens : [];
  return STUDIO_SCREENS.filter((s) => list.includes(s));
}
// The plainest show rule for a set of screens.
function studioPlainest(set) {
  const has = (s) => set.includes(s);
  const n = STUDIO_SCREENS.filter(has).length;
  if (n === 6) return { show: 'always' };
  if (n === 1 && has('playing')) return { show: 'play' };
  if (n === 5 && !has('playing')) return { show: 'menu' };
  return { show: 'custom', screens: STUDIO_SCREENS.filter(has) };
}

// A move snapped to the stage and to the other overlays. box {x, y, w, h} (the wanted position),
// stage {w, h}, inset: the moved overlay's window edge on the stage, others [{x, y, w, h, m}],
// snap {edges, center, items, grid}, k: stage px per game px. Answers {x, y, gx, gy} (guide lines
// or null).
function studioSnap(box, stage, inset, others, snap, k, alt) {
  const clampAxis = (v, len, size) => Math.min(Math.max(v, 0), Math.max(0, len - size));
  if (alt) return { x: clampAxis(box.x, stage.w, box.w), y: clampAxis(box.y, stage.h, box.h), gx: null, gy: null };
  const axis = (pos, size, len, key) => {
    const outer = [];
    if (snap.edges) outer.push(0, len);
    if (snap.center) outer.push(len / 2);
    const inner = [];
    if (snap.items) {
      for (const b of others) {
        const s = key === 'x' ? b.x : b.y, l = key === 'x' ? b.w : b.h;
        inner.push(s + b.m, s + l / 2, s + l - b.m);
      }
    }
    let best = null;
    const tryPairs = (lines, points) => {
      for (const line of lines) {
        for (const p of points) {
          const d = line - (pos + p);
          if (Math.abs(d) <= 6 && (!best || Math.abs(d) < Math.abs(best.d))) best = { d, line };
        }
      }
    };
    tryPairs(outer, [0, size / 2, size]);
    tryPairs(inner, [inset, size / 2, size - inset]);
    if (best) return { v: pos + best.d, guide: best.line };
    if (snap.grid) {
      const g = snap.grid * k;
      return { v: Math.round(pos / g) * g, guide: null };
    }
    return { v: pos, guide: null };
  };
  const ax = axis(box.x, box.w, stage.w, 'x');
  const ay = axis(box.y, box.h, stage.h, 'y');
  return { x: clampAxis(ax.v, stage.w, box.w), y: clampAxis(ay.v, stage.h, box.h), gx: ax.guide, gy: ay.guide };
}

// Sizing by a corner: the scale that follows the travel along the box's diagonal, held by the
// room between the fixed point and the stage edge on the handle's side.
function studioCornerScale(b0, fixed, ox, oy, dx, dy, stage, s0) {
  const tw = b0.w + (ox === 1 ? -dx : dx);
  const th = b0.h + (oy === 1 ? -dy : dy);
  const t = (tw * b0.w + th * b0.h) / (b0.w * b0.w + b0.h * b0.h);
  const roomX = (ox === 1 ? fixed.x : stage.w - fixed.x) / b0.w;
  const roomY = (oy === 1 ? fixed.y : stage.h - fixed.y) / b0.h;
  const s = s0 * Math.min(t, roomX, roomY);
  return Math.round(Math.min(Math.max(s, OV_SIZE.min), OV_SIZE.max) * 100) / 100;
}
// Sizing by a side: the overlay's own width (before its scale, without the window's edges).
function studioSideWidth(b0, fixed, ox, dx, stage, k, s0) {
  const room = ox === 1 ? fixed.x : stage.w - fixed.x;
  const wanted = Math.min(b0.w + (ox === 1 ? -dx : dx), room);
  return Math.min(Math.max(Math.round(wanted / (k * s0) - 16), OV_SIZE.wmin), OV_SIZE.wmax);
}
function studioRows(measured, dy, step, lo, hi) {
  return Math.min(Math.max(Math.round(measured + dy / step), lo), hi);
}

// Undo and redo: at most 80 steps; a step with the tag of the last one, less than 1200 ms after
// it, only renews its time (a slider dragged is one step). take() gives the state now, put(s)
// brings one back.
function studioHistory({ now, take, put, changed }) {
  const h = {
    undo: [], redo: [], tag: null, at: 0,
    push(tag) {
      const t = now();
      if (tag && tag === h.tag && t - h.at < 1200) { h.at = t; return false; }
      h.tag = tag || null;
      h.at = t;
      h.undo.push(take());
      if (h.undo.length > 80) h.undo.shift();
      h.redo = [];
      if (changed) changed();
      return true;
    },
    // Takes back the last step, or the step given (the state push kept), wherever it is now.
    drop(step) {
      if (step === undefined) h.undo.pop();
      else { const i = h.undo.lastIndexOf(step); if (i >= 0) h.undo.splice(i, 1); }
      h.tag = null;
      if (changed) changed();
    },
    top() { return h.undo[h.undo.length - 1]; },
    back() {
      if (!h.undo.length) return false;
      h.redo.push(take());
      put(h.undo.pop());
      h.tag = null;
      if (changed) changed();
      return true;
    },
    forward() {
      if (!h.redo.length) return false;
      h.undo.push(take());
      put(h.redo.pop());
      h.tag = null;
      if (changed) changed();
      return true;
    },
    clear() { h.undo = []; h.redo = []; h.tag = null; if (changed) changed(); },
  };
  return h;
}

(function layoutStudio() {
  const esc = U.esc;
  const quiet = (p) => Promise.resolve(p).catch(() => {});
  const clone = (v) => JSON.parse(JSON.stringify(v == null ? {} : v));
  const LABELS = () => Object.keys(typeof WIDGET_INFO === 'object' ? WIDGET_INFO : {});
  const info = (l) => (typeof WIDGET_INFO === 'object' && WIDGET_INFO[l]) || { title: l, desc: '', opts: [] };
  const PAGES = { live: 'index.html', board: 'board.html', boardplay: 'board.html', run: 'run.html', notice: 'notice.html' };
  const pageOf = (l) => PAGES[l] || 'gadget.html';
  const root = () => document.getElementById('studio');
  const storedList = (key, ok) => {
    try { const v = JSON.parse(storeGet(key)); return Array.isArray(v) ? v.filter(ok) : []; } catch (e) { return []; }
  };

  const S = {
    open: false, built: false, cfg: {}, tab: 'select', pick: null,
    game: { w: 1920, h: 1080 }, stage: { w: 960, h: 540 }, k: 0.5, zoom: 1,
    drag: null, tabs: ['select', 'playing', 'always'], snap: { edges: true, center: true, items: true, grid: 0 },
    locks: new Set(), items: new Map(), opening: null, statusTimer: 0, menu: null, preview: false, panes: null, lines: null,
  };
  const hist = studioHistory({
    now: () => Date.now(),
    take: () => snapshot(),
    put: (s) => restore(s),
    changed: () => paintUndo(),
  });

  function loadPrefs() {
    const extra = storedList('studio_scenes', (s) => STUDIO_EXTRA_TABS.includes(s));
    S.tabs = ['select', 'playing', 'always'].concat(STUDIO_EXTRA_TABS.filter((s) => extra.includes(s)));
    const snap = storeJson('studio_snap');
    if (snap) {
      for (const k of ['edges', 'center', 'items']) if (typeof snap[k] === 'boolean') S.snap[k] = snap[k];
      if ([0, 8, 16, 32, 64].includes(snap.grid)) S.snap.grid = snap.grid;
    }
    S.locks = new Set(storedList('studio_locks', (s) => typeof s === 'string'));
  }
  const saveTabs = () => storeSet('studio_scenes', JSON.stringify(S.tabs.filter((t) => STUDIO_EXTRA_TABS.includes(t))));
  const saveSnap = () => storeSet('studio_snap', JSON.stringify(S.snap));
  const saveLocks = () => storeSet('studio_locks', JSON.stringify(Array.from(S.locks)));

  // ---------------------------------------------------------------- state helpers
  const opts = (l) => Opts.get(l);
  const scaleOf = (l) => {
    const v = Number(storeGet('scale_' + l));
    return Number.isFinite(v) && v > 0 ? Math.min(Math.max(v, OV_SIZE.min), OV_SIZE.max) : 1;
  };
  const enabled = (l) => !!(S.cfg[l] && S.cfg[l].enabled);
  function onTab(l, tab) {
    if (!enabled(l)) return false;
    const o = opts(l);
    if ((tab || S.tab) === 'always') return (o.show || 'always') === 'always';
    return studioScreensOf(o).includes(tab || S.tab);
  }
  function snapshot() {
    const ls = {};
    for (const l of LABELS()) ls[l] = { opts: storeGet('opts_' + l), scale: storeGet('scale_' + l) };
    return { cfg: clone(S.cfg), ls };
  }
  function restore(snap) {
    for (const l of Object.keys(snap.ls || {})) {
      const r = snap.ls[l];
      if (r.opts == null) storeDel('opts_' + l); else storeSet('opts_' + l, r.opts);
      if (r.scale == null) storeDel('scale_' + l); else storeSet('scale_' + l, r.scale);
    }
    S.cfg = clone(snap.cfg);
    quiet(appInvoke('set_overlay_cfg', { cfg: S.cfg }));
    render();
  }
  function status(text) {
    const el = root() && root().querySelector('.sd-status');
    if (!el) return;
    el.textContent = text;
    clearTimeout(S.statusTimer);
    S.statusTimer = setTimeout(() => { el.textContent = ''; }, 3200);
  }
  const entry = (l) => {
    if (!S.cfg[l]) S.cfg[l] = { enabled: false, fx: 0.4, fy: 0.4, mon: null };
    return S.cfg[l];
  };
  function setEnabled(l, on) {
    entry(l).enabled = !!on;
    quiet(appInvoke('set_widget_enabled', { label: l, enabled: !!on }));
  }
  const num01 = (v) => { const n = Number(v); return Number.isFinite(n) ? Math.min(Math.max(n, 0), 1) : 0; };
  function saveSpot(l, fx, fy, ax, ay) {
    const had = !!S.cfg[l];
    const e = entry(l);
    if (!had) e.enabled = true;
    Object.assign(e, { fx: num01(fx), fy: num01(fy), ax: num01(ax), ay: num01(ay), mon: null });
    place(l);
    quiet(appInvoke('set_widget_position', { label: l, fx: e.fx, fy: e.fy, ax: e.ax, ay: e.ay }));
  }
  function boxOf(l) {
    const it = S.items.get(l);
    const nat = it ? it.nat : { w: 220, h: 90 };
    const w = nat.w * S.k, h = nat.h * S.k;
    if (S.drag && S.drag.label === l) return { x: S.drag.rx - S.drag.ox * w, y: S.drag.ry - S.drag.oy * h, w, h };
    const e = S.cfg[l] || {};
    return { x: Anchor.edge(Number(e.fx), Number(e.ax), w, S.stage.w), y: Anchor.edge(Number(e.fy), Number(e.ay), h, S.stage.h), w, h };
  }
  function saveBox(l, x, y, size) {
    const b = size || boxOf(l);
    const cx = Math.min(Math.max(x, 0), Math.max(0, S.stage.w - b.w));
    const cy = Math.min(Math.max(y, 0), Math.max(0, S.stage.h - b.h));
    const ax = Anchor.of(cx, b.w, S.stage.w), ay = Anchor.of(cy, b.h, S.stage.h);
    saveSpot(l, ax.f, ay.f, ax.a, ay.a);
  }
  function putOn(l, box) {
    hist.push();
    if (S.tab === 'always') Opts.set(l, { show: 'always' });
    else {
      const set = enabled(l) ? studioScreensOf(opts(l)) : [];
      if (!set.includes(S.tab)) set.push(S.tab);
      Opts.set(l, studioPlainest(set));
    }
    if (!enabled(l)) setEnabled(l, true);
    render();
    if (box) saveBox(l, box.x, box.y, box);
    pickIt(l);
  }
  function takeOff(l) {
    hist.push();
    const rest = S.tab === 'always' ? [] : studioScreensOf(opts(l)).filter((s) => s !== S.tab);
    if (rest.length) Opts.set(l, studioPlainest(rest));
    else setEnabled(l, false);
    if (S.pick === l) S.pick = null;
    render();
    status(info(l).title + (rest.length ? ' is off this screen.' : ' is off.'));
  }

  // ---------------------------------------------------------------- the view
  function build() {
    const el = root();
    if (!el || S.built) return;
    S.built = true;
    el.innerHTML = '<div class="sd-top"><b class="sd-title">Layout editor</b><div class="sd-tabs"></div><span class="sd-status" aria-live="polite"></span>'
      + '<button type="button" class="btn ghost sm" data-act="undo" title="Undo (Ctrl+Z)">↶</button>'
      + '<button type="button" class="btn ghost sm" data-act="redo" title="Redo (Ctrl+Y)">↷</button>'
      + '<button type="button" class="btn ghost sm" data-act="preview" title="Hide the editor\'s frames to see it as the game will (P)">Preview</button>'
      + '<button type="button" class="btn ghost sm" data-act="game" title="Arrange them right over osu! instead">Edit on the game</button>'
      + '<button type="button" class="btn sm" data-act="done">Done</button></div>'
      + '<aside class="sd-left"></aside>'
      + '<div class="sd-mid"><div class="sd-stage"><div class="sd-back"></div><div class="sd-grid"></div><div class="sd-items"></div>'
      + '<div class="sd-guide sd-gx" hidden></div><div class="sd-guide sd-gy" hidden></div><div class="sd-dropbox" hidden></div>'
      + '<p class="sd-hint">Drag an overlay from the right onto the screen</p></div></div>'
      + '<aside class="sd-right"><h3>Elements</h3><input type="search" class="sd-find" placeholder="Find an overlay…"><div class="sd-cards"></div>'
      + '<div class="sd-drop">Drop it here to take it off this screen</div></aside>'
      + '<div class="sd-bottom"><span class="sd-group">Snap to '
      + [['edges', 'Screen edges'], ['center', 'Middle'], ['items', 'Other overlays']].map(([k, n]) => '<button type="button" class="sd-tg" data-snap="' + k + '">' + n + '</button>').join('')
      + '</span><label class="sd-group">Grid <select data-grid>' + [0, 8, 16, 32, 64].map((g) => '<option value="' + g + '">' + (g ? g + ' px' : 'off') + '</option>').join('') + '</select></label>'
      + '<span class="sd-group">Zoom <button type="button" class="sd-tg" data-zoom="out" title="Zoom out (Ctrl + wheel)">−</button><span class="sd-zoom">Fit</span>'
      + '<button type="button" class="sd-tg" data-zoom="in" title="Zoom in (Ctrl + wheel)">+</button></span>'
      + '<span class="sd-group"><button type="button" class="btn ghost sm" data-reset="pos" title="Every overlay back in its first place">Reset positions</button>'
      + '<button type="button" class="btn ghost sm" data-reset="size" title="Every overlay back to normal size">Reset sizes</button>'
      + '<button type="button" class="btn ghost sm" data-reset="all" title="Everything as it was when you opened the editor">Revert all</button></span></div>'
      + '<div class="sd-pill" hidden></div>';
    el.addEventListener('click', onClick);
    el.addEventListener('pointerdown', onPointerDown);
    el.addEventListener('contextmenu', onContext);
    el.addEventListener('input', onPanelInput);
    el.addEventListener('change', onPanelChange);
    el.addEventListener('submit', onPanelSubmit);
    el.querySelector('.sd-mid').addEventListener('wheel', onWheel, { passive: false });
    el.querySelector('.sd-mid').addEventListener('scroll', () => { S.panes = null; }, { passive: true });
    el.querySelector('.sd-find').addEventListener('input', drawHub);
    if (typeof ResizeObserver === 'function') new ResizeObserver(() => { if (S.open) layout(); }).observe(el.querySelector('.sd-mid'));
    window.addEventListener('resize', () => { if (S.open) layout(); });
  }
  const q = (sel) => root().querySelector(sel);

  function paintSnap() {
    for (const b of root().querySelectorAll('[data-snap]')) b.classList.toggle('on', !!S.snap[b.getAttribute('data-snap')]);
    q('[data-grid]').value = String(S.snap.grid);
  }
  function paintUndo() {
    if (!S.built) return;
    q('[data-act="undo"]').disabled = hist.undo.length === 0;
    q('[data-act="redo"]').disabled = hist.redo.length === 0;
  }

  function layout() {
    if (!S.open) return;
    const mid = q('.sd-mid');
    const r = mid.getBoundingClientRect();
    const roomW = r.width - 38, roomH = r.height - 38;
    const aspect = S.game.w / S.game.h;
    let w = Math.max(160, roomW);
    let h = w / aspect;
    if (h > roomH) { h = Math.max(90, roomH); w = h * aspect; }
    w *= S.zoom; h *= S.zoom;
    const stage = q('.sd-stage');
    stage.style.width = w + 'px';
    stage.style.height = h + 'px';
    S.stage = { w, h };
    S.k = w / S.game.w;
    S.panes = null;
    S.lines = null;
    q('.sd-zoom').textContent = S.zoom === 1 ? 'Fit' : Math.round(S.zoom * 100) + '%';
    const g = (S.snap.grid || 16) * S.k;
    const grid = q('.sd-grid');
    grid.style.backgroundSize = g + 'px ' + g + 'px';
    grid.hidden = !S.snap.grid;
    for (const l of S.items.keys()) place(l);
  }

  function makeItem(l) {
    const c = document.createElement('div');
    c.className = 'sd-item';
    c.setAttribute('data-l', l);
    const f = document.createElement('iframe');
    f.tabIndex = -1;
    f.title = info(l).title;
    f.src = pageOf(l) + '?w=' + encodeURIComponent(l) + '&studio=1';
    c.appendChild(f);
    const list = STUDIO_LISTS[l];
    c.insertAdjacentHTML('beforeend', '<div class="sd-hit"></div><span class="sd-tag"></span>'
      + ['nw', 'ne', 'sw', 'se'].map((hd) => '<i class="sd-h sd-c" data-h="' + hd + '" title="Drag to make it bigger or smaller"></i>').join('')
      + ['w', 'e'].map((hd) => '<i class="sd-h sd-side" data-h="' + hd + '" title="Drag to make it wider or narrower"></i>').join('')
      + (list ? '<i class="sd-h sd-bot" data-h="s" title="Drag to show more or fewer ' + list[3] + '"></i>' : ''));
    const it = { el: c, frame: f, tag: c.querySelector('.sd-tag'), nat: { w: 220, h: 90 }, loaded: false, base: null };
    f.addEventListener('load', () => { it.loaded = true; feed(it); });
    q('.sd-items').appendChild(c);
    S.items.set(l, it);
    tagText(l);
    return it;
  }
  function feed(it) {
    if (!it.loaded) return;
    try {
      const w = it.frame.contentWindow;
      if (!w || typeof w.__fire !== 'function') return;
      w.__fire('edit-mode', true);
      w.__fire('preview-state', S.tab === 'playing' ? 'play' : 'menu');
    } catch (e) { /* the frame feeds itself when it loads */ }
  }
  function dropItem(l) {
    const it = S.items.get(l);
    if (!it) return;
    it.el.remove();
    S.items.delete(l);
  }
  function tagText(l, text) {
    const it = S.items.get(l);
    if (!it) return;
    const t = text != null ? text : info(l).title + (S.locks.has(l) ? ' 🔒' : '');
    if (it.tag.textContent !== t) it.tag.textContent = t;
  }
  // The item being dragged keeps the left and top it had when the drag began and follows the
  // pointer by its transform alone, as a layer of its own above the other items: a move then lays
  // nothing out, paints none of the other frames again and, with nothing painted over the moving
  // layer, leaves the page's layers as they were (with twenty frames on the stage, laying out,
  // painting and sorting layers again on every move took most of each frame).
  function place(l) {
    const it = S.items.get(l);
    if (!it || !S.open) return;
    const b = boxOf(l);
    const st = it.el.style;
    if (S.drag && S.drag.label === l) {
      if (!it.base) {
        it.base = { x: b.x, y: b.y };
        Object.assign(st, { left: b.x + 'px', top: b.y + 'px', willChange: 'transform', zIndex: '1' });
      }
      st.transform = 'translate(' + (b.x - it.base.x) + 'px, ' + (b.y - it.base.y) + 'px)';
    } else {
      if (it.base) { it.base = null; Object.assign(st, { transform: '', willChange: '', zIndex: '' }); }
      Object.assign(st, { left: b.x + 'px', top: b.y + 'px' });
    }
    Object.assign(st, { width: b.w + 'px', height: b.h + 'px' });
    Object.assign(it.frame.style, { width: it.nat.w + 'px', height: it.nat.h + 'px', transform: 'scale(' + S.k + ')' });
  }

  function render() {
    if (!S.open) return;
    S.lines = null;
    for (const l of LABELS()) {
      if (enabled(l)) {
        const it = S.items.get(l) || makeItem(l);
        it.el.hidden = !onTab(l);
        it.el.classList.toggle('picked', S.pick === l);
        it.el.classList.toggle('locked', S.locks.has(l));
        tagText(l);
        place(l);
      } else dropItem(l);
    }
    if (S.pick && !onTab(S.pick)) S.pick = null;
    for (const [l, it] of S.items) it.el.classList.toggle('picked', S.pick === l);
    q('.sd-hint').hidden = LABELS().some((l) => onTab(l));
    const stage = q('.sd-stage');
    stage.setAttribute('data-tab', S.tab);
    root().classList.toggle('preview', S.preview);
    q('[data-act="preview"]').classList.toggle('on', S.preview);
    drawTabs();
    drawHub();
    drawPanel();
    paintUndo();
  }

  function drawTabs() {
    const extra = STUDIO_EXTRA_TABS.filter((t) => !S.tabs.includes(t));
    q('.sd-tabs').innerHTML = S.tabs.map((t) => '<button type="button" class="sd-tab' + (t === S.tab ? ' on' : '') + '" data-tab="' + t + '">'
      + esc(STUDIO_TAB_NAMES[t]) + ' <small>' + LABELS().filter((l) => onTab(l, t)).length + '</small>'
      + (STUDIO_EXTRA_TABS.includes(t) ? '<span class="sd-tabx" data-tabx="' + t + '" title="Remove this tab">×</span>' : '') + '</button>').join('')
      + (extra.length ? '<button type="button" class="sd-tab sd-add" data-tabadd title="Edit another screen">+</button>' : '');
  }
  function switchTab(t) {
    S.tab = t;
    S.pick = null;
    for (const it of S.items.values()) feed(it);
    render();
  }
  function pickIt(l) {
    S.pick = l && onTab(l) ? l : null;
    for (const [k, it] of S.items) it.el.classList.toggle('picked', S.pick === k);
    drawHub();
    drawPanel();
  }

  function drawHub() {
    if (!S.built) return;
    const find = String(q('.sd-find').value || '').trim().toLowerCase();
    const match = LABELS().filter((l) => !find || (info(l).title + ' ' + info(l).desc).toLowerCase().includes(find));
    const card = (l) => {
      const here = onTab(l);
      const state = here ? 'On this screen' : enabled(l) ? 'On other screens' : 'Off';
      return '<div class="sd-card' + (here ? ' here' : '') + (S.pick === l ? ' picked' : '') + '" data-card="' + esc(l) + '" title="' + esc(info(l).desc) + '">'
        + '<i>' + esc(STUDIO_GLYPHS[l] || '·') + '</i><b>' + esc(info(l).title) + '</b><small class="sd-state">' + state + '</small>'
        + (S.locks.has(l) ? '<span title="Locked">🔒</span>' : '') + (here ? '' : '<span class="sd-plus">+</span>') + '</div>';
    };
    let h = '';
    const here = match.filter((l) => onTab(l));
    if (here.length) h += '<h4>On this screen</h4>' + here.map(card).join('');
    const rest = match.filter((l) => !onTab(l));
    if (typeof WIDGET_CATS !== 'undefined' && Array.isArray(WIDGET_CATS) && typeof catOf === 'function') {
      for (const [key, name] of WIDGET_CATS) {
        const g = rest.filter((l) => catOf(l) === key);
        if (g.length) h += '<h4>' + esc(name) + '</h4>' + g.map(card).join('');
      }
    } else if (rest.length) h += '<h4>Add to this screen</h4>' + rest.map(card).join('');
    q('.sd-cards').innerHTML = match.length ? h : '<p class="muted">No overlay by that name.</p>';
  }

  // ---------------------------------------------------------------- opening and closing
  async function open(pick, screen) {
    if (S.open) return;
    build();
    if (!root()) return;
    loadPrefs();
    let cfg = {};
    try { const c = await appInvoke('get_overlay_cfg'); if (c && typeof c === 'object') cfg = c; } catch (e) { cfg = {}; }
    try { S.game = typeof gameSize === 'function' ? await gameSize() : S.game; } catch (e) { /* the last size */ }
    S.cfg = clone(cfg);
    S.open = true;
    root().hidden = false;
    S.pick = null;
    hist.clear();
    S.opening = snapshot();
    S.zoom = 1;
    quiet(appInvoke('set_studio', { on: true }));
    window.addEventListener('keydown', onKey, true);
    paintSnap();
    layout();
    render();
    if (screen && screen !== S.tab && S.tabs.includes(screen)) switchTab(screen);
    if (pick && enabled(pick)) {
      const where = [S.tab, 'playing', 'select', 'always'].find((t) => S.tabs.includes(t) && onTab(pick, t));
      if (where && where !== S.tab) switchTab(where);
      pickIt(pick);
      render();
    }
    const a = document.activeElement;
    if (a && a !== document.body && typeof a.blur === 'function' && !root().contains(a)) a.blur();
  }
  function close() {
    if (!S.open) return;
    S.open = false;
    root().hidden = true;
    window.removeEventListener('keydown', onKey, true);
    closeMenu();
    for (const l of Array.from(S.items.keys())) dropItem(l);
    quiet(appInvoke('set_studio', { on: false }));
    const box = window.__ovBox;
    if (box && box.isConnected && typeof renderControls === 'function') quiet(renderControls(box));
  }

  // ---------------------------------------------------------------- pointer work on the stage
  // Where the stage and the right panel lie on the page, read once and kept until the stage is
  // laid out again or the middle area scrolls: read on every pointer move, right after the move
  // wrote its styles, each read forced a style and layout pass of the whole hub page.
  const panes = () => {
    if (!S.panes) S.panes = { stage: q('.sd-stage').getBoundingClientRect(), right: q('.sd-right').getBoundingClientRect() };
    return S.panes;
  };
  const within = (r, e) => e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
  const stagePoint = (e) => {
    const r = panes().stage;
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const overRight = (e) => within(panes().right, e);
  const overStage = (e) => within(panes().stage, e);
  // Pointer moves are taken at most once per frame: each pass works from the latest move, and
  // the release first finishes a pass still waiting, so the drop lands where the last move was.
  function perFrame(step) {
    let last = null, id = 0;
    const run = () => { id = 0; const ev = last; last = null; if (ev) step(ev); };
    return {
      move(ev) {
        last = ev;
        if (id) return;
        if (typeof requestAnimationFrame === 'function') id = requestAnimationFrame(run);
        else run();
      },
      flush() {
        if (id && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(id);
        run();
      },
    };
  }
  // The other overlays' boxes on the current tab, for snapping, kept for the drag: recomputed when
  // one of them reports a new size or the stage changes, not read again from page storage per move.
  function snapLines(l) {
    if (!S.lines || S.lines.label !== l) {
      const boxes = LABELS().filter((o) => o !== l && onTab(o) && S.items.has(o)).map((o) => Object.assign(boxOf(o), { m: 8 * scaleOf(o) * S.k }));
      S.lines = { label: l, boxes };
    }
    return S.lines.boxes;
  }
  // The guide lines are layers of their own moved by their transform, written only when they change.
  function guides(gx, gy) {
    const put = (el, v, axis) => {
      if (el.hidden !== (v == null)) el.hidden = v == null;
      const t = v == null ? null : 'translate' + axis + '(' + v + 'px)';
      if (t != null && el.style.transform !== t) el.style.transform = t;
    };
    put(q('.sd-gx'), gx, 'X');
    put(q('.sd-gy'), gy, 'Y');
  }
  const capture = (el, id) => { try { if (el.setPointerCapture) el.setPointerCapture(id); } catch (e) { /* not every pointer */ } };
  const release = (el, id) => { try { if (el.releasePointerCapture) el.releasePointerCapture(id); } catch (e) { /* gone */ } };

  function measureRows(l, s0) {
    const list = STUDIO_LISTS[l];
    const it = S.items.get(l);
    let rows = [];
    try {
      const d = it.frame.contentDocument;
      rows = Array.from(d.querySelectorAll('.lz, #ch-lines > *')).filter((r) => r.getClientRects().length > 0);
    } catch (e) { rows = []; }
    let step = rows.length >= 2 ? rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top
      : rows.length === 1 ? rows[0].getBoundingClientRect().height + 4 : 40;
    step = Math.max(4, step * s0 * S.k);
    const cur = Number(opts(l)[list[0]]);
    const count = Number.isFinite(cur) && cur > 0 ? cur : rows.length || list[1];
    return { step, count };
  }

  function itemPress(e, l, handle) {
    if (S.locks.has(l)) { status(info(l).title + ' is locked: unlock it on the left to move it.'); return; }
    const el = e.target;
    capture(el, e.pointerId);
    panes();
    const b0 = boxOf(l), s0 = scaleOf(l);
    const ox = ['nw', 'sw', 'w'].includes(handle) ? 1 : 0;
    const oy = ['nw', 'ne'].includes(handle) ? 1 : 0;
    const fixed = { x: b0.x + ox * b0.w, y: b0.y + oy * b0.h };
    const sx = e.clientX, sy = e.clientY;
    let real = false, rows = null, lastSize = null;
    S.lines = null;
    const step = (ev) => {
      const dx = ev.clientX - sx, dy = ev.clientY - sy;
      if (!real) {
        if (Math.hypot(dx, dy) < 3) return;
        real = true;
        hist.push();
        root().classList.add(handle ? 'sizing' : 'moving');
        S.drag = { label: l, rx: fixed.x, ry: fixed.y, ox, oy };
        if (handle === 's') rows = measureRows(l, s0);
      }
      if (handle === 's') {
        const list = STUDIO_LISTS[l];
        const n = studioRows(rows.count, dy, rows.step, list[1], list[2]);
        if (n !== opts(l)[list[0]]) Opts.set(l, { [list[0]]: n });
        tagText(l, n + ' ' + list[3]);
      } else if (handle === 'w' || handle === 'e') {
        const wv = studioSideWidth(b0, fixed, ox, dx, S.stage, S.k, s0);
        if (wv !== opts(l).width) Opts.set(l, { width: wv });
        tagText(l, wv + ' px wide');
      } else if (handle) {
        const s = studioCornerScale(b0, fixed, ox, oy, dx, dy, S.stage, s0);
        if (s !== lastSize && String(s) !== storeGet('scale_' + l)) storeSet('scale_' + l, String(s));
        lastSize = s;
        tagText(l, Math.round(s * 100) + '%');
      } else {
        const p = studioSnap({ x: b0.x + dx, y: b0.y + dy, w: b0.w, h: b0.h }, S.stage, 8 * s0 * S.k, snapLines(l), S.snap, S.k, ev.altKey);
        S.drag.rx = p.x; S.drag.ry = p.y;
        guides(p.gx, p.gy);
        place(l);
        tagText(l, (p.x / S.stage.w * 100).toFixed(1) + '% · ' + (p.y / S.stage.h * 100).toFixed(1) + '%');
        q('.sd-right').classList.toggle('drop-on', overRight(ev));
      }
    };
    const moves = perFrame(step);
    const move = (ev) => moves.move(ev);
    const up = (ev) => {
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', up, true);
      moves.flush();
      S.lines = null;
      release(el, e.pointerId);
      root().classList.remove('sizing', 'moving');
      q('.sd-right').classList.remove('drop-on');
      guides(null, null);
      tagText(l);
      if (!real) return;
      const at = S.drag;
      S.drag = null;
      if (!handle) {
        if (overRight(ev)) { hist.drop(); place(l); takeOff(l); return; }
        const b = boxOf(l);
        saveBox(l, at.rx, at.ry, b);
        refreshNumbers();
        return;
      }
      saveSpot(l, fixed.x / S.stage.w, fixed.y / S.stage.h, ox, oy);
      setTimeout(() => {
        if (S.drag || !S.items.has(l) || !S.open) return;
        const b = boxOf(l);
        saveBox(l, b.x, b.y, b);
        refreshNumbers();
      }, 450);
      refreshNumbers();
    };
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', up, true);
  }

  function cardPress(e, l) {
    const el = e.target;
    capture(el, e.pointerId);
    const sx = e.clientX, sy = e.clientY;
    let dragging = false;
    const pill = q('.sd-pill'), drop = q('.sd-dropbox');
    panes();
    const size = () => {
      if (S.items.has(l)) { const b = boxOf(l); return { w: b.w, h: b.h }; }
      return { w: 200 * S.k, h: 80 * S.k };
    };
    const boxAt = (ev) => {
      const p = stagePoint(ev), s = size();
      return {
        x: Math.min(Math.max(p.x - s.w / 2, 0), Math.max(0, S.stage.w - s.w)),
        y: Math.min(Math.max(p.y - s.h / 2, 0), Math.max(0, S.stage.h - s.h)), w: s.w, h: s.h,
      };
    };
    const move = (ev) => {
      if (!dragging && Math.hypot(ev.clientX - sx, ev.clientY - sy) < 5) return;
      dragging = true;
      pill.hidden = false;
      pill.textContent = info(l).title;
      pill.style.left = ev.clientX + 12 + 'px';
      pill.style.top = ev.clientY + 10 + 'px';
      if (overStage(ev)) {
        const b = boxAt(ev);
        Object.assign(drop.style, { left: b.x + 'px', top: b.y + 'px', width: b.w + 'px', height: b.h + 'px' });
        drop.hidden = false;
      } else drop.hidden = true;
    };
    const up = (ev) => {
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', up, true);
      release(el, e.pointerId);
      pill.hidden = true;
      drop.hidden = true;
      if (!dragging) {
        if (onTab(l)) pickIt(l);
        else { putOn(l); status(info(l).title + ' is on this screen: drag it where you want it.'); }
        return;
      }
      if (overStage(ev)) putOn(l, boxAt(ev));
    };
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', up, true);
  }

  function onPointerDown(e) {
    if (S.menu && !(e.target.closest && e.target.closest('.sd-menu, [data-tabadd]'))) closeMenu();
    if (e.button !== 0 && e.button !== undefined) return;
    const card = e.target.closest && e.target.closest('[data-card]');
    if (card) { e.preventDefault(); cardPress(e, card.getAttribute('data-card')); return; }
    const item = e.target.closest && e.target.closest('.sd-item');
    const inStage = e.target.closest && e.target.closest('.sd-stage');
    if (!inStage) return;
    if (!item) { pickIt(null); return; }
    e.preventDefault();
    const l = item.getAttribute('data-l');
    if (S.pick !== l) pickIt(l);
    const h = e.target.closest('[data-h]');
    itemPress(e, l, h ? h.getAttribute('data-h') : null);
  }

  // ---------------------------------------------------------------- zoom, menu, keys
  function zoomTo(z, px, py) {
    const mid = q('.sd-mid');
    const mr = mid.getBoundingClientRect();
    const x = px == null ? mr.left + mr.width / 2 : px, y = py == null ? mr.top + mr.height / 2 : py;
    const sr = q('.sd-stage').getBoundingClientRect();
    const fx = sr.width ? (x - sr.left) / sr.width : 0.5, fy = sr.height ? (y - sr.top) / sr.height : 0.5;
    S.zoom = Math.round(Math.min(Math.max(z, 1), 4) * 100) / 100;
    layout();
    const nr = q('.sd-stage').getBoundingClientRect();
    mid.scrollLeft += nr.left + fx * nr.width - x;
    mid.scrollTop += nr.top + fy * nr.height - y;
  }
  function onWheel(e) {
    if (!e.ctrlKey) return;
    e.preventDefault();
    zoomTo(S.zoom * (e.deltaY < 0 ? 1.15 : 1 / 1.15), e.clientX, e.clientY);
  }
  function closeMenu() { if (S.menu) { S.menu.remove(); S.menu = null; } }
  function menuAt(x, y, items) {
    closeMenu();
    const m = document.createElement('div');
    m.className = 'sd-menu';
    m.innerHTML = items.map(([k, t]) => '<button type="button" data-m="' + k + '">' + esc(t) + '</button>').join('');
    m.style.left = x + 'px';
    m.style.top = y + 'px';
    root().appendChild(m);
    S.menu = m;
  }
  function onContext(e) {
    const item = e.target.closest && e.target.closest('.sd-item');
    if (!item) return;
    e.preventDefault();
    const l = item.getAttribute('data-l');
    pickIt(l);
    menuAt(e.clientX, e.clientY, [['lock', S.locks.has(l) ? 'Unlock' : 'Lock in place'], ['middle', 'Middle of the screen'], ['normal', 'Normal size'], ['off', 'Take off this screen']]);
    S.menu.setAttribute('data-for', l);
  }
  function toggleLock(l) {
    if (S.locks.has(l)) S.locks.delete(l); else S.locks.add(l);
    saveLocks();
    render();
  }
  function nudge(l, dx, dy) {
    if (S.locks.has(l)) return;
    hist.push('nudge:' + l);
    const b = boxOf(l);
    saveBox(l, b.x + dx * S.k, b.y + dy * S.k, b);
    refreshNumbers();
  }
  const isField = (t) => t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName || ''));
  function onKey(e) {
    if (!S.open) return;
    e.stopPropagation();
    const t = e.target;
    if (isField(t) && t.type !== 'checkbox' && t.type !== 'range' && t.type !== 'button') {
      if (e.key === 'Escape') { e.preventDefault(); t.blur(); }
      return;
    }
    const ctrl = e.ctrlKey || e.metaKey;
    const k = e.key;
    const done = () => e.preventDefault();
    if (ctrl && (k === 'z' || k === 'Z')) { done(); if (e.shiftKey) hist.forward(); else hist.back(); return; }
    if (ctrl && (k === 'y' || k === 'Y')) { done(); hist.forward(); return; }
    if (ctrl && k === '0') { done(); zoomTo(1); return; }
    if (ctrl && k === '-') { done(); zoomTo(S.zoom / 1.25); return; }
    if (ctrl && (k === '=' || k === '+')) { done(); zoomTo(S.zoom * 1.25); return; }
    if (k === 'Escape') {
      done();
      if (S.menu) closeMenu(); else if (S.pick) pickIt(null); else close();
      return;
    }
    if (S.pick && k.startsWith('Arrow')) {
      done();
      const n = e.shiftKey ? 10 : 1;
      nudge(S.pick, k === 'ArrowLeft' ? -n : k === 'ArrowRight' ? n : 0, k === 'ArrowUp' ? -n : k === 'ArrowDown' ? n : 0);
      return;
    }
    if (S.pick && (k === 'Delete' || k === 'Backspace')) { done(); takeOff(S.pick); return; }
    if ((k === 'p' || k === 'P') && !ctrl) { done(); S.preview = !S.preview; render(); }
  }

  // ---------------------------------------------------------------- clicks
  function onClick(e) {
    const t = e.target;
    const hit = (sel) => (t.closest ? t.closest(sel) : null);
    let b;
    if ((b = hit('[data-m]'))) {
      const l = S.menu && S.menu.getAttribute('data-for');
      const m = b.getAttribute('data-m');
      closeMenu();
      if (!l) { if (m.startsWith('tab:')) { S.tabs.push(m.slice(4)); saveTabs(); switchTab(m.slice(4)); } return; }
      if (m === 'lock') toggleLock(l);
      else if (m === 'middle') { hist.push(); const c = entry(l); saveSpot(l, 0.5, c.fy, 0.5, c.ay); refreshNumbers(); }
      else if (m === 'normal') { hist.push(); storeSet('scale_' + l, '1'); refreshNumbers(); }
      else if (m === 'off') takeOff(l);
      return;
    }
    if ((b = hit('[data-tabx]'))) {
      const tab = b.getAttribute('data-tabx');
      S.tabs = S.tabs.filter((x) => x !== tab);
      saveTabs();
      if (S.tab === tab) switchTab('select'); else render();
      return;
    }
    if ((b = hit('[data-tabadd]'))) {
      const r = b.getBoundingClientRect();
      menuAt(r.left, r.bottom + 6, STUDIO_EXTRA_TABS.filter((x) => !S.tabs.includes(x)).map((x) => ['tab:' + x, STUDIO_TAB_NAMES[x]]));
      return;
    }
    if ((b = hit('[data-tab]')) && b.classList.contains('sd-tab')) { switchTab(b.getAttribute('data-tab')); return; }
    if ((b = hit('[data-act]'))) {
      const a = b.getAttribute('data-act');
      if (a === 'undo') hist.back();
      else if (a === 'redo') hist.forward();
      else if (a === 'preview') { S.preview = !S.preview; render(); }
      else if (a === 'done') close();
      else if (a === 'game') { close(); quiet(appInvoke('set_edit_mode', { on: true })); }
      return;
    }
    if ((b = hit('[data-snap]'))) { const k = b.getAttribute('data-snap'); S.snap[k] = !S.snap[k]; saveSnap(); paintSnap(); return; }
    if ((b = hit('[data-zoom]'))) { zoomTo(b.getAttribute('data-zoom') === 'in' ? S.zoom * 1.25 : S.zoom / 1.25); return; }
    if ((b = hit('[data-reset]'))) { resets(b.getAttribute('data-reset')); return; }
    if (hit('.sd-left')) panelClick(e);
  }
  async function resets(which) {
    hist.push();
    if (which === 'pos') {
      for (const l of LABELS()) await appInvoke('reset_widget_position', { label: l }).catch(() => {});
      try { const c = await appInvoke('get_overlay_cfg'); if (c && typeof c === 'object') S.cfg = clone(c); } catch (e) { /* our copy */ }
      render();
      status('Every overlay is back in its first place.');
    } else if (which === 'size') {
      for (const l of LABELS()) storeSet('scale_' + l, '1');
      render();
      status('Every overlay is back to normal size.');
    } else if (which === 'all' && S.opening) {
      restore(S.opening);
      status('Everything is as it was when you opened the editor.');
    }
  }

  // ================================================================ the side panel
  const PANEL_STYLES = OV_PANEL_STYLES.concat(['pills']);
  const styleButton = (key, name, desc, on) => '<button type="button" class="sd-style' + (on ? ' on' : '') + '" data-style="' + key + '" title="' + esc(desc) + '">'
    + '<span class="sd-sw" data-st="' + key + '"><b>412</b><small>pp</small></span><span>' + esc(name) + '</span></button>';
  const styleGrid = (cur) => '<div class="sd-styles">' + OV_STYLES.map(([k, n, d]) => styleButton(k, n, d, k === cur)).join('') + '</div>';
  const numOr = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : v !== '' && v != null && Number.isFinite(Number(v)) ? Number(v) : d);

  function rowsDefault(l, o) { return l === 'boardplay' ? 5 : l === 'board' && o.look === 'lazer' ? 10 : 6; }

  function panelPicked(l) {
    const o = opts(l);
    const i = info(l);
    const style = OV_STYLES.some((s) => s[0] === o.style) ? o.style : 'seamless';
    const screens = studioScreensOf(o);
    const chip = (k, n) => '<button type="button" class="sd-chip' + (screens.includes(k) ? ' on' : '') + '" data-scr="' + k + '">' + n + '</button>';
    let h = '<div class="sd-p-head"><i>' + esc(STUDIO_GLYPHS[l] || '·') + '</i><b>' + esc(i.title) + '</b><p class="muted">' + esc(i.desc) + '</p>'
      + '<button type="button" class="btn ghost sm" data-p="lock">' + (S.locks.has(l) ? 'Unlock' : 'Lock') + '</button>'
      + '<button type="button" class="btn ghost sm" data-p="off">Take off this screen</button></div>';
    h += '<h5>Shows on</h5><div class="sd-chips">' + [['menu', 'Main menu'], ['select', 'Song select'], ['multi', 'Multiplayer'], ['playing', 'Playing'], ['results', 'Results']].map(([k, n]) => chip(k, n)).join('')
      + '<button type="button" class="sd-chip' + ((o.show || 'always') === 'always' ? ' on' : '') + '" data-p="everywhere" title="On every screen">Everywhere</button></div><p class="muted">One spot on every screen it shows on.</p>';
    h += '<h5>Style</h5>' + styleGrid(style)
      + '<label class="sd-row">Font <select data-k="font">' + OV_FONTS.map(([f, n]) => '<option value="' + esc(f) + '"' + ((o.font || '') === f ? ' selected' : '') + '>' + esc(n) + '</option>').join('') + '</select></label>'
      + '<div class="sd-row">Colours <label>Text <input type="color" data-k="textc" value="' + esc(/^#[0-9a-fA-F]{6}$/.test(o.textc || '') ? o.textc : '#f6eef2') + '"></label>'
      + '<label title="Accent (pp and highlights)">Accent <input type="color" data-k="accent" value="' + esc(/^#[0-9a-fA-F]{6}$/.test(o.accent || '') ? o.accent : '#ff66aa') + '"></label>'
      + '<button type="button" class="sd-mini" data-p="colours" title="The usual colours">↺</button></div>'
      + '<div class="sd-row">Shadow ' + [['none', 'None'], ['soft', 'Soft'], ['strong', 'Strong']].map(([k, n]) => '<button type="button" class="sd-chip' + ((o.shadow || 'soft') === k ? ' on' : '') + '" data-shadow="' + k + '">' + n + '</button>').join('') + '</div>'
      + '<label class="sd-row">Opacity <input type="range" min="10" max="100" data-k="opacity" value="' + numOr(o.opacity, 100) + '"><span data-show="opacity">' + numOr(o.opacity, 100) + '%</span></label>';
    if (PANEL_STYLES.includes(style)) {
      h += '<label class="sd-row">Background <input type="range" min="0" max="100" data-k="alpha" value="' + numOr(o.alpha, 80) + '"></label>'
        + '<label class="sd-row">Corners <input type="range" min="0" max="30" data-k="radius" value="' + numOr(o.radius, 14) + '"></label>';
    }
    h += '<button type="button" class="btn ghost sm" data-p="styleall">Use this style on every overlay</button>';
    if (i.opts && i.opts.length) {
      h += '<h5>Parts</h5>' + i.opts.map(([k, n]) => '<label class="sd-row"><input type="checkbox" data-part="' + esc(k) + '"' + (o[k] !== false ? ' checked' : '') + '> ' + esc(n) + '</label>').join('');
    }
    if (l === 'board' || l === 'boardplay') {
      h += '<h5>Look</h5><select data-k="look"><option value="compact"' + (o.look !== 'lazer' ? ' selected' : '') + '>Compact card</option><option value="lazer"'
        + (o.look === 'lazer' ? ' selected' : '') + ">Over lazer's own list</option></select>";
    }
    if (l === 'chat') h += '<label class="sd-row">Lines <input type="range" min="1" max="10" data-k="lines" value="' + numOr(o.lines, 3) + '"></label>';
    if (l === 'live') h += '<details class="sd-live"><summary>Colours &amp; free layout</summary>' + liveRows(o) + '</details>';
    const w = numOr(o.width, 0);
    h += '<h5>Size &amp; place</h5><div class="sd-row">Size <input type="range" min="30" max="400" data-n="size" value="' + Math.round(scaleOf(l) * 100) + '">'
      + '<input type="number" min="30" max="400" data-n="size" value="' + Math.round(scaleOf(l) * 100) + '">%</div>'
      + '<div class="sd-row">Width <input type="number" min="40" max="3000" data-n="width" placeholder="Auto" value="' + (w > 0 ? w : '') + '">px'
      + '<button type="button" class="sd-mini" data-p="autowidth" title="Auto: as wide as it needs to be">↺</button></div>';
    if (l === 'board' || l === 'boardplay') {
      const r = numOr(o.rows, rowsDefault(l, o));
      h += '<label class="sd-row">Rows <input type="range" min="1" max="30" data-k="rows" value="' + r + '"><span data-show="rows">' + r + '</span></label>';
    }
    h += '<p class="muted">Corners make it bigger or smaller, the sides wider or narrower' + (STUDIO_LISTS[l] ? ', the bottom edge longer or shorter' : '') + '.</p>'
      + '<div class="sd-row">Position X <input type="number" min="0" max="100" step="0.1" data-n="x"> Y <input type="number" min="0" max="100" step="0.1" data-n="y"> % of the screen</div>'
      + '<div class="sd-align">' + [['⇤', 'Left edge', 'x', 0], ['↔', 'Middle (left and right)', 'x', 0.5], ['⇥', 'Right edge', 'x', 1],
        ['⤒', 'Top edge', 'y', 0], ['↕', 'Middle (up and down)', 'y', 0.5], ['⤓', 'Bottom edge', 'y', 1]]
        .map(([g, t, ax, v], n) => '<button type="button" class="sd-mini' + (n === 3 ? ' gap' : '') + '" data-align="' + ax + ':' + v + '" title="' + esc(t) + '">' + g + '</button>').join('') + '</div>';
    const hk = Opts.hotkeys()[l];
    h += '<p class="muted">' + (hk ? 'Hotkey ' + esc(hk) + ' shows / hides it in the game.' : 'No hotkey: give it one in the Overlays tab.') + '</p>';
    return h;
  }

  function panelNone() {
    const here = LABELS().filter((l) => onTab(l));
    let h = '<div class="sd-p-head"><i>✥</i><b>' + esc(STUDIO_TAB_NAMES[S.tab]) + '</b><p class="muted">'
      + (S.tab === 'always' ? 'Overlays here show on every screen.' : 'What shows on this screen of osu!.') + '</p></div>'
      + '<ol class="sd-how"><li>Drag an overlay from the right onto the screen.</li><li>Drag it back to take it off this screen.</li><li>Click one to change its style, parts and size.</li></ol>';
    if (here.length) h += '<h5>On this screen</h5><div class="sd-here">' + here.map((l) => '<button type="button" class="sd-chip" data-pickl="' + esc(l) + '">' + esc(STUDIO_GLYPHS[l] || '·') + ' ' + esc(info(l).title) + '</button>').join('') + '</div>';
    h += '<h5>One style for every overlay</h5>' + styleGrid(null).replace(/data-style=/g, 'data-allstyle=');
    const built = typeof BUILT_IN_LAYOUTS !== 'undefined' ? BUILT_IN_LAYOUTS : [];
    const saved = typeof getProfiles === 'function' ? getProfiles() : [];
    h += '<h5>Layouts</h5><div class="sd-lays">' + built.map((l, n) => '<button type="button" class="sd-chip" data-lay="b:' + n + '">' + esc(l.name) + '</button>').join('')
      + saved.map((l, n) => '<button type="button" class="sd-chip" data-lay="s:' + n + '">' + esc(l.name) + '</button>').join('') + '</div>'
      + '<form class="sd-form" data-form="save"><input type="text" maxlength="30" placeholder="Name this layout"><button type="submit" class="btn sm">Save</button></form>';
    h += '<h5>Share</h5><div class="sd-row"><button type="button" class="btn sm" data-p="getcode">Get a code</button><input type="text" readonly class="sd-code" placeholder="······">'
      + '<button type="button" class="sd-mini" data-p="copy" title="Copy the code">⧉</button></div>'
      + '<form class="sd-form" data-form="use"><input type="text" placeholder="Type or paste a code"><button type="submit" class="btn sm">Use</button></form>'
      + '<p class="muted sd-note">A code carries every overlay: where it is, its size, style and parts. Sizes follow the screen it is used on.</p>';
    h += '<h5>Keys</h5><dl class="sd-keys">' + [['Ctrl + Z / Ctrl + Y', 'Undo / redo'], ['Arrows (Shift: 10)', 'Move the picked one'], ['Delete', 'Take it off this screen'],
      ['Alt while dragging', 'No snapping'], ['Esc', 'Let go of it, then close']].map(([a, b]) => '<dt>' + esc(a) + '</dt><dd>' + esc(b) + '</dd>').join('') + '</dl>';
    return h;
  }

  function drawPanel() {
    if (!S.built) return;
    const left = q('.sd-left');
    left.innerHTML = S.pick ? panelPicked(S.pick) : panelNone();
    left.setAttribute('data-for', S.pick || '');
    refreshNumbers();
  }
  function refreshNumbers() {
    if (!S.open || !S.pick) return;
    const left = q('.sd-left');
    const l = S.pick;
    const b = boxOf(l);
    const set = (sel, v) => { for (const el of left.querySelectorAll(sel)) if (el !== document.activeElement) el.value = v; };
    set('[data-n="x"]', S.stage.w ? (b.x / S.stage.w * 100).toFixed(1) : '0');
    set('[data-n="y"]', S.stage.h ? (b.y / S.stage.h * 100).toFixed(1) : '0');
    set('[data-n="size"]', String(Math.round(scaleOf(l) * 100)));
    const w = numOr(opts(l).width, 0);
    set('[data-n="width"]', w > 0 ? String(w) : '');
  }

  function everyStyle(patch) {
    hist.push();
    for (const l of LABELS()) Opts.set(l, patch);
    status('Every overlay has that style now.');
    drawPanel();
  }
  async function panelClick(e) {
    const t = e.target;
    const hit = (sel) => (t.closest ? t.closest(sel) : null);
    let b;
    const l = S.pick;
    if ((b = hit('[data-pickl]'))) { pickIt(b.getAttribute('data-pickl')); return; }
    if ((b = hit('[data-allstyle]'))) { everyStyle({ style: b.getAttribute('data-allstyle') }); return; }
    if ((b = hit('[data-lay]'))) { loadLayout(b.getAttribute('data-lay')); return; }
    if ((b = hit('[data-p="getcode"]'))) {
      const note = q('.sd-note');
      note.textContent = 'Making a short code…';
      const r = await shareLayout();
      const field = q('.sd-code');
      field.value = r.code;
      note.textContent = r.msg;
      try { field.focus(); field.select(); } catch (err) { /* a courtesy */ }
      return;
    }
    if ((b = hit('[data-p="copy"]'))) {
      const field = q('.sd-code'), note = q('.sd-note');
      if (!field.value) { note.textContent = 'Press "Get a code" first.'; return; }
      const copy = typeof window.__copyLayoutCode === 'function' ? window.__copyLayoutCode : null;
      if (copy && await copy(field.value)) { note.textContent = 'Copied.'; return; }
      try { field.select(); } catch (err) { /* a courtesy */ }
      note.textContent = 'Press Ctrl+C to copy the selected code.';
      return;
    }
    if (!l) return;
    const o = opts(l);
    if ((b = hit('[data-p]'))) {
      const p = b.getAttribute('data-p');
      if (p === 'lock') toggleLock(l);
      else if (p === 'off') takeOff(l);
      else if (p === 'colours') { hist.push(); Opts.set(l, { textc: '', accent: '' }); drawPanel(); }
      else if (p === 'styleall') {
        everyStyle({ style: o.style, font: o.font || '', textc: o.textc || '', accent: o.accent || '', shadow: o.shadow || '',
          radius: o.radius == null ? '' : o.radius, alpha: o.alpha == null ? 80 : o.alpha });
      } else if (p === 'everywhere') {
        hist.push();
        if ((o.show || 'always') === 'always') Opts.set(l, studioPlainest([S.tab === 'always' ? 'select' : S.tab]));
        else Opts.set(l, { show: 'always' });
        render();
      } else if (p === 'autowidth') { hist.push(); Opts.set(l, { width: 0 }); refreshNumbers(); }
      return;
    }
    if ((b = hit('[data-style]'))) { hist.push(); Opts.set(l, { style: b.getAttribute('data-style') }); drawPanel(); return; }
    if ((b = hit('[data-shadow]'))) { hist.push(); Opts.set(l, { shadow: b.getAttribute('data-shadow') }); drawPanel(); return; }
    if ((b = hit('[data-scr]'))) {
      const k = b.getAttribute('data-scr');
      const cur = studioScreensOf(o);
      const next = cur.includes(k) ? cur.filter((s) => s !== k) : cur.concat([k]);
      if (!next.length) { status('It needs one screen at least: "Take off this screen" switches it off.'); return; }
      hist.push();
      Opts.set(l, studioPlainest(next));
      render();
      return;
    }
    if ((b = hit('[data-align]'))) {
      hist.push();
      const [ax, v] = b.getAttribute('data-align').split(':');
      const c = entry(l), n = Number(v);
      if (ax === 'x') saveSpot(l, n, c.fy, n, c.ay); else saveSpot(l, c.fx, n, c.ax, n);
      refreshNumbers();
      return;
    }
    if (l === 'live' && hit('[data-ckr], [data-lvreset]')) {
      hist.push();
      liveClick(l, t);
      drawPanel();
    }
  }

  async function loadLayout(ref) {
    const [kind, n] = ref.split(':');
    const lay = kind === 'b' ? (BUILT_IN_LAYOUTS || [])[Number(n)] : getProfiles()[Number(n)];
    if (!lay) return;
    hist.push();
    if (kind === 'b') for (const l of LABELS()) storeDel('opts_' + l);
    let failed = null;
    try { await applyLayout(lay); } catch (e) { failed = errText(e); }
    storeSet('layout_active', lay.name);
    try { const c = await appInvoke('get_overlay_cfg'); if (c && typeof c === 'object') S.cfg = clone(c); } catch (e) { /* our copy */ }
    if (failed != null && lay.cfg) S.cfg = Object.assign(S.cfg, clone(lay.cfg));
    render();
    if (failed != null) status('Layout "' + lay.name + '" could not reach the overlays: ' + failed);
    else status('Layout "' + lay.name + '" loaded.');
  }

  function panelNumberInput(t, l, final) {
    const n = t.getAttribute('data-n');
    const o = opts(l);
    if (n === 'size') {
      const raw = Number(t.value);
      if (final) {
        const s = Math.min(Math.max((Number.isFinite(raw) && t.value !== '' ? raw : 100) / 100, OV_SIZE.min), OV_SIZE.max);
        if (s !== scaleOf(l)) { hist.push('scale:' + l); storeSet('scale_' + l, String(s)); }
      } else {
        const s = raw / 100;
        if (!(s >= OV_SIZE.min && s <= OV_SIZE.max)) return;
        hist.push('scale:' + l);
        storeSet('scale_' + l, String(s));
      }
      refreshNumbers();
      return;
    }
    if (n === 'width') {
      if (t.value === '') {
        if (!final) { hist.push('width:' + l); Opts.set(l, { width: 0 }); }
        return;
      }
      const raw = Math.round(Number(t.value));
      if (final) {
        const v = Number.isFinite(raw) ? Math.min(Math.max(raw, OV_SIZE.wmin), OV_SIZE.wmax) : OV_SIZE.wmin;
        if (v !== numOr(o.width, 0)) { hist.push('width:' + l); Opts.set(l, { width: v }); }
        t.value = String(v);
      } else {
        if (!(raw >= OV_SIZE.wmin && raw <= OV_SIZE.wmax)) return;
        hist.push('width:' + l);
        Opts.set(l, { width: raw });
      }
      return;
    }
    if ((n === 'x' || n === 'y') && !final) {
      if (t.value === '' || !Number.isFinite(Number(t.value))) return;
      hist.push('pos:' + l);
      const b = boxOf(l), v = Number(t.value) / 100;
      if (n === 'x') saveBox(l, v * S.stage.w, b.y, b); else saveBox(l, b.x, v * S.stage.h, b);
    }
  }

  function onPanelInput(e) {
    const t = e.target;
    if (!t.closest || !t.closest('.sd-left')) return;
    const l = S.pick;
    if (!l) return;
    if (t.getAttribute('data-n')) { panelNumberInput(t, l, false); return; }
    if (l === 'live' && (t.getAttribute('data-ck') || t.getAttribute('data-sk'))) { hist.push('live:' + l); liveEdit(l, t); return; }
    if (t.getAttribute('data-part')) return;
    const k = t.getAttribute('data-k') || (l === 'live' ? t.getAttribute('data-num') : null);
    if (!k || t.type === 'checkbox' || t.tagName === 'SELECT') return;
    hist.push(k + ':' + l);
    const v = t.type === 'range' || t.type === 'number' ? Number(t.value) : t.value;
    Opts.set(l, { [k]: v });
    const shown = q('[data-show="' + k + '"]');
    if (shown) shown.textContent = k === 'opacity' ? v + '%' : String(v);
  }
  function onPanelChange(e) {
    const t = e.target;
    if (t.hasAttribute && t.hasAttribute('data-grid')) {
      const g = Number(t.value);
      S.snap.grid = [8, 16, 32, 64].includes(g) ? g : 0;
      saveSnap();
      layout();
      return;
    }
    if (!t.closest || !t.closest('.sd-left')) return;
    const l = S.pick;
    if (!l) return;
    if (t.getAttribute('data-n')) { panelNumberInput(t, l, true); return; }
    if (t.getAttribute('data-part')) { hist.push(); Opts.set(l, { [t.getAttribute('data-part')]: t.checked }); return; }
    const k = t.getAttribute('data-k');
    if (t.type === 'checkbox' && t.getAttribute('data-k')) {
      hist.push(t.getAttribute('data-k') + ':' + l);
      Opts.set(l, { [t.getAttribute('data-k')]: t.checked });
      if (t.getAttribute('data-k') === 'free') drawPanel();
      return;
    }
    if (k && t.tagName === 'SELECT') {
      hist.push(k + ':' + l);
      Opts.set(l, { [k]: t.value });
      if (k === 'look') drawPanel();
    }
  }
  async function onPanelSubmit(e) {
    const form = e.target;
    if (!form.closest || !form.closest('.sd-left')) return;
    e.preventDefault();
    const input = form.querySelector('input');
    if (form.getAttribute('data-form') === 'use') {
      const code = String(input.value || '').trim();
      if (!code) return;
      hist.push();
      // Steps made while the code loads stay: a failure takes back this one only.
      const step = hist.top();
      const note = q('.sd-note');
      try {
        const msg = await useLayoutCode(code, (p) => { note.textContent = p; });
        try { const c = await appInvoke('get_overlay_cfg'); if (c && typeof c === 'object') S.cfg = clone(c); } catch (err) { /* our copy */ }
        render();
        status(msg);
      } catch (err) {
        hist.drop(step);
        paintUndo();
        const n2 = q('.sd-note');
        if (n2) n2.textContent = errText(err);
        render();
        const n3 = q('.sd-note');
        if (n3) n3.textContent = errText(err);
      }
      return;
    }
    const kept = await saveLayoutAs(input.value);
    if (!kept) return;
    drawPanel();
    status('Layout "' + kept + '" saved.');
  }

  // ---------------------------------------------------------------- the page's hooks
  window.__studioSize = function (label, w, h) {
    const it = S.items.get(label);
    if (!it || !(Number(w) > 0) || !(Number(h) > 0)) return;
    it.nat = { w: Number(w), h: Number(h) };
    if (S.lines && S.lines.label !== label) S.lines = null;
    place(label);
    if (S.pick === label) refreshNumbers();
  };
  appListen('win-visible', (e) => { if (e && e.payload === false) close(); });
  window.Studio = {
    open: (pick, screen) => open(pick, screen),
    close: () => close(),
    glyph: (label) => STUDIO_GLYPHS[label] || '',
    isOpen: () => S.open,
  };
  // For the page tests: the editor's state and history, read only by them.
  window.__studioState = { S, hist };
})();
