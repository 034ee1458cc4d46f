// The chrome every overlay page ends with: it fits the window to the page's one .widget times the
// player's scale, fades the widget on the screens it does not belong to, reports the rectangles of
// its controls so that every other click goes through to the game, and turns the overlay into a
// draggable, previewed layout piece while the layout is edited or osu! plays a map by itself.
// The editing tools (OvTools) and drag snapping (OvSnap) come first in this file; the chrome calls
// them through their hooks.
// The editing tools of one overlay: toolbar, corner grip, width and rows handles, right-click
// menu, settings box and the live overlay's free layout. The chrome below calls them through
// window.OvTools with itself as the first argument; they show only with its editing look.
(function overlayTools() {
  'use strict';
  if (window.OvTools) return;
  const SHOW = [['always', 'Always'], ['play', 'Only while playing'], ['menu', 'Only in menus'],
    ['custom', 'On chosen screens…']];
  const NAMES = {
    title: 'Title', acc: 'Accuracy', note: 'Status text', pp: 'pp', name: 'Chasing', combo: 'Combo',
    gap: 'Live gap', hits: 'Hit counts', next: 'Next map', score: 'Score', counts: 'Key counters',
    bar: 'Progress bar', ur: 'UR', plays: 'Plays counted', map: 'Map name', live: 'Live rank',
    label: 'Label', max: 'Max combo',
  };
  const NO_PIECE = '.ov-ctl, .ov-grip, .ov-hw, .ov-hh, .ov-pop, .ov-menu, button, input, select, textarea';
  const esc = (v) => U.esc(v);
  const el = (tag, cls, attrs) => {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    for (const [k, v] of Object.entries(attrs || {})) n.setAttribute(k, v);
    return n;
  };
  const ignore = (p) => { try { Promise.resolve(p).catch(() => {}); } catch (e) { /* ignored */ } };
  const num = (v, dflt) => (v === '' || v === null || v === undefined || typeof v === 'boolean'
    || !Number.isFinite(Number(v)) ? dflt : Number(v));
  const targetEl = (e) => (e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement);

  let pop = null;
  let menu = null;
  let openTimer = null;

  function popOpen() { return !!(pop && !pop.hidden); }

  // ---- parts and their order --------------------------------------------------------------------
  const partKey = (p) => p.getAttribute('data-opt') || p.getAttribute('data-ord');
  function groups(c) {
    const out = new Map();
    for (const p of c.widget.querySelectorAll('[data-opt], [data-ord]')) {
      const g = out.get(p.parentElement) || [];
      g.push(p);
      out.set(p.parentElement, g);
    }
    return out;
  }
  function orderOf(c) {
    const o = c.opts.order;
    return o && typeof o === 'object' && !Array.isArray(o) ? o : {};
  }
  function ranked(c, group) {
    const order = orderOf(c);
    return group.map((p, i) => {
      const v = order[partKey(p)];
      return { p, at: typeof v === 'number' && Number.isFinite(v) ? v : i };
    });
  }
  function applyOrder(c) {
    for (const group of groups(c).values()) {
      for (const { p, at } of ranked(c, group)) p.style.order = String(10 + at);
    }
  }
  function move(c, part, dir) {
    const group = groups(c).get(part.parentElement) || [];
    const list = ranked(c, group).sort((a, b) => a.at - b.at).map((r) => r.p);
    const i = list.indexOf(part);
    const j = i + dir;
    if (i < 0 || j < 0 || j >= list.length) return false;
    [list[i], list[j]] = [list[j], list[i]];
    const order = Object.assign({}, orderOf(c));
    list.forEach((p, k) => { order[partKey(p)] = k; });
    Opts.set(c.label, { order });
    return true;
  }

  // ---- the live overlay's free layout ----------------------------------------------------------
  function applyLive(c) {
    const o = c.opts;
    const free = !!o.free;
    const w = c.widget;
    w.classList.toggle('free', free);
    document.body.classList.toggle('free', free);
    w.style.setProperty('--fh', num(o.fh, 260) + 'px');
    if (free && !(num(o.width, 0) > 0)) w.style.width = '420px';
    const col = o.col && typeof o.col === 'object' ? o.col : {};
    const sz = o.sz && typeof o.sz === 'object' ? o.sz : {};
    const pos = o.pos && typeof o.pos === 'object' ? o.pos : {};
    for (const [key] of LIVE_KEYS) {
      const piece = w.querySelector('[data-free="' + key + '"]');
      if (!piece) continue;
      if (typeof col[key] === 'string' && /^#[0-9a-fA-F]{6}$/.test(col[key])) {
        piece.setAttribute('data-c', '');
        piece.style.setProperty('--c', col[key]);
      } else {
        piece.removeAttribute('data-c');
        piece.style.removeProperty('--c');
      }
      piece.style.setProperty('--s', String(num(sz[key], 100) / 100));
      const p = pos[key] && typeof pos[key] === 'object' ? pos[key] : LIVE_POS[key];
      if (free && p) {
        piece.style.left = num(p.x, 0) + 'px';
        piece.style.top = num(p.y, 0) + 'px';
      } else {
        piece.style.removeProperty('left');
        piece.style.removeProperty('top');
      }
    }
  }
  function pieceDrag(c, e) {
    if (e.button !== 0 || c.label !== 'live' || !c.opts.free) return;
    if (!(c.editing || c.autoLive || popOpen())) return;
    const t = targetEl(e);
    if (!t || t.closest(NO_PIECE)) return;
    const piece = t.closest('[data-free]');
    if (!piece || !c.widget.contains(piece)) return;
    e.stopPropagation();
    e.preventDefault();
    const key = piece.getAttribute('data-free');
    const sx = parseFloat(piece.style.left) || 0, sy = parseFloat(piece.style.top) || 0;
    const x0 = e.screenX, y0 = e.screenY;
    let at = { x: Math.round(sx), y: Math.round(sy) };
    const onMove = (m) => {
      const s = c.scale || 1;
      at = { x: Math.max(0, Math.round(sx + (m.screenX - x0) / s)), y: Math.max(0, Math.round(sy + (m.screenY - y0) / s)) };
      piece.style.left = at.x + 'px';
      piece.style.top = at.y + 'px';
    };
    const onUp = () => {
      document.removeEventListener('mousemove', onMove, true);
      document.removeEventListener('mouseup', onUp, true);
      const cur = c.opts.pos;
      Opts.set(c.label, { pos: Object.assign({}, cur && typeof cur === 'object' ? cur : {}, { [key]: at }) });
      c.applyOpts();
    };
    document.addEventListener('mousemove', onMove, true);
    document.addEventListener('mouseup', onUp, true);
  }

  // ---- handles ----------------------------------------------------------------------------------
  // Each handle captures the pointer and measures motion in screen pixels.
  function handle(node, start) {
    node.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.stopPropagation();
      e.preventDefault();
      try { node.setPointerCapture(e.pointerId); } catch (err) { /* not every engine */ }
      const h = start(e.screenX, e.screenY);
      const onMove = (m) => h.move(m.screenX - e.screenX, m.screenY - e.screenY);
      const onUp = () => {
        node.removeEventListener('pointermove', onMove);
        node.removeEventListener('pointerup', onUp);
        node.removeEventListener('pointercancel', onUp);
        h.end();
      };
      node.addEventListener('pointermove', onMove);
      node.addEventListener('pointerup', onUp);
      node.addEventListener('pointercancel', onUp);
    });
    node.addEventListener('mousedown', (e) => e.stopPropagation());
  }
  function gripStart(c) {
    const s0 = c.scale;
    const w0 = (c.widget.offsetWidth || 1) * s0;
    return {
      move(dx) { c.setScale(s0 * (w0 + dx) / w0, false); },
      end() { c.setScale(c.scale, true); },
    };
  }
  function widthStart(c) {
    const w = c.widget.offsetWidth;
    let moved = null;
    return {
      move(dx) {
        moved = Math.min(Math.max(Math.round(w + dx / (c.scale || 1)), 200), 1500);
        c.widget.style.width = moved + 'px';
        document.body.classList.add('wset');
        c.fit();
      },
      end() {
        if (moved === null) return;
        Opts.set(c.label, { width: moved });
        c.applyOpts();
      },
    };
  }
  function rowsStart(c) {
    const rows = [...c.widget.querySelectorAll('.lz')].filter((r) => !r.closest('[hidden]'));
    const first = rows.length ? rows[0].getBoundingClientRect().height : 0;
    const step = ((first > 0 ? first : 60) + 8) * (c.scale || 1);
    const saved = num(c.opts.rows, NaN);
    const start = Number.isFinite(saved) ? saved : rows.length || 5;
    let cur = start;
    return {
      move(dx, dy) {
        const n = Math.min(Math.max(start + Math.round(dy / step), 1), 30);
        if (n === cur) return;
        cur = n;
        Opts.set(c.label, { rows: n });
        window.dispatchEvent(new Event('ovr-opts'));
      },
      end() {},
    };
  }

  // ---- settings box -----------------------------------------------------------------------------
  function row(name, control) { return '<label class="ov-row"><span>' + esc(name) + '</span>' + control + '</label>'; }
  function choice(key, list, cur) {
    return '<select data-k="' + key + '">' + list.map(([v, n]) => '<option value="' + esc(v) + '"'
      + (v === cur ? ' selected' : '') + '>' + esc(n) + '</option>').join('') + '</select>';
  }
  function slider(key, min, max, v) {
    return '<input type="range" data-k="' + key + '" min="' + min + '" max="' + max + '" value="' + v
      + '"><b data-val="' + key + '">' + v + '%</b>';
  }
  function numRow(name, key, min, max, v) {
    return '<div class="ov-row"><span>' + esc(name) + '</span><input type="range" data-num="' + key + '" min="' + min
      + '" max="' + max + '" value="' + v + '"><input type="number" class="ov-n" data-num="' + key + '" min="' + min
      + '" max="' + max + '" value="' + v + '"></div>';
  }
  function sw(attr, name, on) {
    return '<label class="ov-sw"><input type="checkbox" ' + attr + (on ? ' checked' : '') + '><span>' + esc(name) + '</span></label>';
  }
  function buildPop(c) {
    const o = c.opts;
    const label = c.label;
    const title = WIDGET_TITLES[label] || label;
    const keys = Opts.hotkeys();
    const key = typeof keys[label] === 'string' && keys[label] ? keys[label] : '';
    let h = '<div class="ov-head" title="' + esc('Hotkey: ' + (key || 'none') + ' (change it in the hub)') + '"><b>'
      + esc(title) + '</b>' + (key ? '<kbd>' + esc(key) + '</kbd>' : '') + '</div><div class="ov-grid">';
    const show = SHOW.some((s) => s[0] === o.show) ? o.show : 'always';
    h += row('Show', choice('show', SHOW, show));
    const style = OV_STYLES.some((s) => s[0] === o.style) ? o.style : 'seamless';
    h += row('Style', choice('style', OV_STYLES.map((s) => [s[0], s[1]]), style));
    if (label === 'board' || label === 'boardplay') {
      h += row('Look', choice('look', [['compact', 'Compact'], ['lazer', "Over lazer's list"]], o.look === 'lazer' ? 'lazer' : 'compact'));
    }
    const alpha = Math.min(Math.max(Math.round(num(o.alpha, 80)), 0), 100);
    const opacity = Math.min(Math.max(Math.round(num(o.opacity, 100)), 10), 100);
    h += row('Background', slider('alpha', 0, 100, alpha)) + row('Opacity', slider('opacity', 10, 100, opacity)) + '</div>';
    if (show === 'custom') {
      const on = Array.isArray(o.screens) ? o.screens.map(String) : [];
      h += '<div class="ov-screens">' + SCREEN_DEFS.map(([k, n]) => sw('data-screen="' + k + '"', n, on.includes(k))).join('') + '</div>';
    }
    if (label === 'chat' || label === 'stream') {
      const lines = Math.min(Math.max(Math.round(num(o.lines, label === 'stream' ? 6 : 3)), 1), 10);
      const sw0 = Math.round(((window.screen && window.screen.width) || 0) * (Number(window.devicePixelRatio) || 1));
      const wmax = Math.max(1200, sw0);
      const width = Math.min(Math.max(Math.round(num(o.width, c.widget.offsetWidth)), 240), wmax);
      h += numRow('Lines', 'lines', 1, 10, lines) + numRow('Width', 'width', 240, wmax, width);
    }
    const parts = WIDGET_OPTS[label] || [];
    if (parts.length) h += '<div class="ov-parts">' + parts.map(([k, n]) => sw('data-k="' + k + '"', n, o[k] !== false)).join('') + '</div>';
    if (label === 'live') h += '<details class="ov-live"><summary>Colours &amp; layout</summary>' + liveRows(o) + '</details>';
    h += '<div class="ov-foot"><button type="button" data-act="size" title="Reset size">↺ Size</button>'
      + '<button type="button" data-act="pos" title="Reset position">↺ Position</button>'
      + '<button type="button" data-act="done">Done</button></div>';
    const keep = pop.querySelector('details.ov-live');
    const wasOpen = !!(keep && keep.open);
    pop.innerHTML = h;
    const det = pop.querySelector('details.ov-live');
    if (det && wasOpen) det.open = true;
  }
  function rebuild(c) {
    buildPop(c);
    c.fit();
  }
  function onPopChange(c, e) {
    const t = e.target;
    if (!t || !t.getAttribute) return;
    const scr = t.getAttribute('data-screen');
    if (scr) {
      const cur = Array.isArray(c.opts.screens) ? c.opts.screens.map(String) : [];
      const next = t.checked ? (cur.includes(scr) ? cur : cur.concat(scr)) : cur.filter((k) => k !== scr);
      Opts.set(c.label, { screens: next });
      c.applyOpts();
      return;
    }
    const k = t.getAttribute('data-k');
    if (!k || t.type === 'range') return;
    Opts.set(c.label, { [k]: t.type === 'checkbox' ? t.checked : t.value });
    c.applyOpts();
    if (k === 'show' || k === 'free') rebuild(c);
  }
  function onPopInput(c, e) {
    const t = e.target;
    if (!t || !t.getAttribute) return;
    if (c.label === 'live' && liveEdit(c.label, t)) { c.applyOpts(); return; }
    const nk = t.getAttribute('data-num');
    if (nk) {
      const min = Number(t.getAttribute('min')), max = Number(t.getAttribute('max'));
      const typed = t.value === '' ? NaN : Number(t.value);
      const v = Number.isFinite(typed) ? Math.min(Math.max(Math.round(typed), min), max) : min;
      for (const other of pop.querySelectorAll('[data-num="' + nk + '"]')) if (other !== t) other.value = String(v);
      Opts.set(c.label, { [nk]: v });
      c.applyOpts();
      c.fit();
      return;
    }
    const k = t.getAttribute('data-k');
    if (t.type === 'range' && (k === 'alpha' || k === 'opacity')) {
      const v = Number(t.value);
      const out = pop.querySelector('[data-val="' + k + '"]');
      if (out) out.textContent = v + '%';
      Opts.set(c.label, { [k]: v });
      c.applyOpts();
    }
  }
  function onPopClick(c, e) {
    const t = targetEl(e);
    if (!t) return;
    if (c.label === 'live' && liveClick(c.label, t)) {
      c.applyOpts();
      rebuild(c);
      return;
    }
    const act = t.closest('[data-act]');
    if (!act) return;
    const a = act.getAttribute('data-act');
    if (a === 'size') c.setScale(1);
    else if (a === 'pos') ignore(appInvoke('reset_widget_position', { label: c.label }));
    else if (a === 'done') togglePop(c, false);
  }
  function togglePop(c, want) {
    if (!pop) return;
    const open = want === undefined ? !popOpen() : !!want;
    if (openTimer !== null) { clearTimeout(openTimer); openTimer = null; }
    if (open) buildPop(c);
    pop.hidden = !open;
    c.fit();
    if (open) {
      openTimer = setTimeout(() => { openTimer = null; ignore(appInvoke('pop_state', { label: c.label, open: true })); }, 160);
    } else {
      ignore(appInvoke('pop_state', { label: c.label, open: false }));
    }
    c.reportHits();
  }

  // ---- right-click menu -------------------------------------------------------------------------
  function closeMenu() {
    if (!menu || menu.hidden) return;
    menu.hidden = true;
    menu.innerHTML = '';
  }
  function openMenu(c, e) {
    const t = targetEl(e);
    const o = c.opts;
    const items = [];
    const part = t && t.closest('[data-opt]');
    if (part && c.widget.contains(part)) {
      const k = part.getAttribute('data-opt');
      items.push(['Hide ' + (NAMES[k] || k), () => Opts.set(c.label, { [k]: false })]);
      items.push(['Move up', () => move(c, part, -1)]);
      items.push(['Move down', () => move(c, part, 1)]);
    }
    if (!o.style || o.style === 'seamless') items.push(['Show a panel behind it', () => Opts.set(c.label, { style: 'card' })]);
    else items.push(['Text only (seamless)', () => Opts.set(c.label, { style: 'seamless' })]);
    const hidden = Object.keys(NAMES).filter((k) => o[k] === false && c.widget.querySelector('[data-opt="' + k + '"]'));
    if (hidden.length) {
      items.push(['Restore hidden (' + hidden.length + ')', () => {
        const patch = {};
        for (const k of hidden) patch[k] = true;
        Opts.set(c.label, patch);
      }]);
    }
    items.push(['Reset size', () => c.setScale(1)]);
    menu.innerHTML = items.map(([n], i) => '<button type="button" data-i="' + i + '">' + esc(n) + '</button>').join('');
    menu._items = items;
    menu.hidden = false;
    const s = c.scale || 1;
    const x = e.clientX / s - c.widget.offsetLeft, y = e.clientY / s - c.widget.offsetTop;
    menu.style.left = Math.max(4, Math.min(x, c.widget.offsetWidth - 170)) + 'px';
    menu.style.top = Math.max(4, Math.min(y, c.widget.offsetHeight - menu.offsetHeight - 4)) + 'px';
  }

  function build(c) {
    const w = c.widget;
    const bar = el('div', 'ov-ctl');
    bar.innerHTML = '<button type="button" data-tool="pop" title="Settings">⚙</button>'
      + '<button type="button" data-tool="down" title="Smaller">−</button>'
      + '<button type="button" data-tool="one" title="Reset size">⟲</button>'
      + '<button type="button" data-tool="up" title="Bigger">+</button>';
    bar.addEventListener('click', (e) => {
      const b = targetEl(e) && targetEl(e).closest('[data-tool]');
      if (!b) return;
      const k = b.getAttribute('data-tool');
      if (k === 'pop') togglePop(c);
      else if (k === 'one') c.setScale(1);
      else c.setScale(Math.round((c.scale + (k === 'up' ? 0.1 : -0.1)) * 100) / 100);
    });
    const grip = el('div', 'ov-grip', { title: 'Drag to resize' });
    grip.innerHTML = '<svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true"><path d="M11 4 4 11M11 8 8 11" stroke="currentColor" stroke-width="1.6" fill="none" stroke-linecap="round"/></svg>';
    const hw = el('div', 'ov-hw', { title: 'Drag to change the width' });
    w.append(bar, grip, hw);
    handle(grip, () => gripStart(c));
    handle(hw, () => widthStart(c));
    if (c.label === 'board' || c.label === 'boardplay') {
      const hh = el('div', 'ov-hh', { title: 'Drag to show more or fewer players' });
      w.append(hh);
      handle(hh, () => rowsStart(c));
    }
    menu = el('div', 'ov-menu');
    menu.hidden = true;
    w.append(menu);
    menu.addEventListener('click', (e) => {
      const b = targetEl(e) && targetEl(e).closest('[data-i]');
      if (!b || !menu._items) return;
      const item = menu._items[Number(b.getAttribute('data-i'))];
      closeMenu();
      if (item) { item[1](); c.applyOpts(); }
    });
    pop = el('div', 'ov-pop');
    pop.hidden = true;
    w.insertAdjacentElement('afterend', pop);
    pop.addEventListener('change', (e) => onPopChange(c, e));
    pop.addEventListener('input', (e) => onPopInput(c, e));
    pop.addEventListener('click', (e) => onPopClick(c, e));
    w.addEventListener('mousedown', (e) => pieceDrag(c, e), true);
    document.addEventListener('mousedown', (e) => {
      if (menu && !menu.hidden && !menu.contains(targetEl(e))) closeMenu();
    }, true);
    document.addEventListener('contextmenu', (e) => {
      if (!(c.editing || c.autoLive)) return;
      e.preventDefault();
      openMenu(c, e);
    });
  }

  window.OvTools = {
    NAMES, SHOW,
    build, applyOrder, applyLive, move,
    togglePop,
    closePop(c) { togglePop(c, false); },
    closeMenu() { closeMenu(); },
    rebuildPop(c) { if (popOpen()) rebuild(c); },
  };
})();

// Drag snapping: while the player drags an overlay window over the game, the window snaps to the
// middle of its monitor, to the other overlays or to a grid, and the guides window draws the lines.
// Positions and sizes here are physical screen pixels.
(function overlaySnap() {
  'use strict';
  if (window.OvSnap) return;
  const OVERLAYS = ['live', 'board', 'boardplay', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'party', 'notice'];
  const DEFAULTS = { center: true, overlays: false, grid: 0, guides: true };

  function snapCfg() {
    let stored = null;
    try {
      const text = storeGet('edit_snap');
      stored = text == null ? null : JSON.parse(text);
    } catch (e) { stored = null; }
    const cfg = Object.assign({}, DEFAULTS, stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {});
    const grid = Math.round(Number(cfg.grid));
    return {
      center: cfg.center !== false && !!cfg.center,
      overlays: !!cfg.overlays,
      grid: Number.isFinite(grid) ? Math.min(Math.max(grid, 0), 200) : 0,
      guides: cfg.guides !== false && !!cfg.guides,
      edges: false,
    };
  }

  function axis(start, len, from, total, cfg, dpr, others) {
    const th = 14 * dpr, gap = 8 * dpr, grid = cfg.grid * dpr;
    const cand = [];
    if (cfg.center) cand.push({ v: from + total / 2 - len / 2, line: from + total / 2, k: 'c' });
    if (cfg.overlays) {
      for (const [o, l] of others) {
        cand.push({ v: o, line: o, k: 'o' });
        cand.push({ v: o + l - len, line: o + l, k: 'o' });
        cand.push({ v: o + l / 2 - len / 2, line: o + l / 2, k: 'o' });
        cand.push({ v: o + l + gap, line: o + l + gap / 2, k: 'o' });
        cand.push({ v: o - gap - len, line: o - gap / 2, k: 'o' });
      }
    }
    let best = null;
    for (const c of cand) {
      const d = Math.abs(c.v - start);
      if (d < th && (!best || d < Math.abs(best.v - start))) best = c;
    }
    if (best) {
      return {
        v: Math.round(best.v), k: best.k,
        lines: cand.filter((c) => Math.abs(c.v - best.v) <= 1.5).map((c) => ({ p: Math.round(c.line), k: c.k })),
      };
    }
    if (grid >= 1) {
      const v = Math.round(from + Math.round((start - from) / grid) * grid);
      return { v, k: 'g', lines: [{ p: v, k: 'g' }, { p: Math.round(v + len), k: 'g' }] };
    }
    return { v: start, k: '', lines: [] };
  }

  // win {x, y, w, h}, mon {x, y, w, h}, others [{x, y, w, h}]: where the window would snap to.
  function snapTarget(win, mon, cfg, dpr, others) {
    if (!win || !mon) return null;
    const r = Number(dpr) > 0 ? Number(dpr) : 1;
    const list = Array.isArray(others) ? others : [];
    const x = axis(win.x, win.w, mon.x, mon.w, cfg, r, list.map((o) => [o.x, o.w]));
    const y = axis(win.y, win.h, mon.y, mon.h, cfg, r, list.map((o) => [o.y, o.h]));
    return { x: win.x, y: win.y, sx: x, sy: y, mon: { x: mon.x, y: mon.y, w: mon.w, h: mon.h, dpr: r } };
  }
  function guideOf(t, cfg) {
    if (!t || !cfg.guides) return null;
    return { mon: t.mon, v: t.sx.lines, h: t.sy.lines };
  }

  function attach(c) {
    const app = window.__APP__;
    const win = app && app.window && app.window.getCurrentWindow ? app.window.getCurrentWindow() : null;
    if (!win || typeof win.onMoved !== 'function') return;
    let pressAt = null;
    let dropTimer = null;
    let busy = false;
    let cache = null;
    const note = () => { pressAt = Date.now(); };
    c.widget.addEventListener('pointerdown', note, true);
    c.widget.addEventListener('mousedown', note, true);

    async function otherRects() {
      if (cache && Date.now() - cache.at < 500) return cache.list;
      const all = await app.window.getAllWindows();
      const list = [];
      for (const w of all || []) {
        if (!w || w.label === c.label || !OVERLAYS.includes(w.label)) continue;
        try {
          if (!(await w.isVisible())) continue;
          const p = await w.outerPosition();
          const s = await w.outerSize();
          list.push({ x: p.x, y: p.y, w: s.width, h: s.height });
        } catch (e) { /* that window is skipped */ }
      }
      cache = { at: Date.now(), list };
      return list;
    }
    async function compute() {
      const p = await win.outerPosition();
      const s = await win.outerSize();
      const m = await app.window.currentMonitor();
      if (!m || !m.position || !m.size) return null;
      const cfg = snapCfg();
      const others = cfg.overlays ? await otherRects() : [];
      const t = snapTarget({ x: p.x, y: p.y, w: s.width, h: s.height },
        { x: m.position.x, y: m.position.y, w: m.size.width, h: m.size.height },
        cfg, Number(window.devicePixelRatio) || 1, others);
      return { t, cfg };
    }
    async function drop() {
      dropTimer = null;
      pressAt = null;
      cache = null;
      const r = await compute();
      if (!r || !r.t) return;
      const { t, cfg } = r;
      if ((t.sx.k || t.sy.k) && (t.sx.v !== t.x || t.sy.v !== t.y)) {
        const Pos = app.dpi && app.dpi.PhysicalPosition;
        await win.setPosition(Pos ? new Pos(t.sx.v, t.sy.v) : { type: 'Physical', x: t.sx.v, y: t.sy.v });
        document.body.classList.add('snapped');
        setTimeout(() => document.body.classList.remove('snapped'), 700);
      }
      appEmit('snap-guide', guideOf(t, cfg));
      setTimeout(() => appEmit('snap-guide', null), 900);
    }
    function moved() {
      if (!(c.editing || c.autoLive)) return;
      if (pressAt === null || Date.now() - pressAt > 10000) return;
      if (dropTimer !== null) clearTimeout(dropTimer);
      dropTimer = setTimeout(() => { drop().catch(() => {}); }, 380);
      if (busy) return;
      busy = true;
      compute().then((r) => {
        if (r && r.t) appEmit('snap-guide', guideOf(r.t, r.cfg));
      }).catch(() => {}).finally(() => { busy = false; });
    }
    try { Promise.resolve(win.onMoved(moved)).catch(() => {}); } catch (e) { /* no moved notification here */ }
  }

  window.OvSnap = { OVERLAYS, snapCfg, snapTarget, guideOf, attach };
})();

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
    if (editing) return Opts.inPreview(opts, preview);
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
  // What the page paints, for a desktop that cuts the window to it (no compositor): the boxes of
  // elements that paint a background, a border or a picture, and the lines of text, in CSS
  // pixels of the window. Boxes inside another are dropped; past MAX_DRAWN boxes the widget's
  // own box stands for them all.
  const MAX_DRAWN = 160;
  const clearColour = (c) => !c || c === 'transparent' || /^rgba\(.*,\s*0\)$/.test(c);
  function paints(el, cs) {
    if (!clearColour(cs.backgroundColor) || (cs.backgroundImage && cs.backgroundImage !== 'none')) return true;
    if (/^(IMG|SVG|CANVAS|VIDEO|svg)$/.test(el.tagName)) return true;
    for (const side of ['Top', 'Right', 'Bottom', 'Left'])
      if (parseFloat(cs['border' + side + 'Width']) > 0 && !clearColour(cs['border' + side + 'Color'])) return true;
    return false;
  }
  function drawnBoxes() {
    const unit = rectUnit();
    const boxes = [];
    const add = (r) => {
      if (r.width * unit < 1 || r.height * unit < 1) return;
      boxes.push([r.left * unit, r.top * unit, (r.left + r.width) * unit, (r.top + r.height) * unit]);
    };
    const walk = (el) => {
      if (el.hidden || boxes.length > MAX_DRAWN) return;
      const cs = getComputedStyle(el);
      if (cs.display === 'none' || (cs.opacity !== '' && Number(cs.opacity) === 0)) return;
      if (cs.visibility !== 'hidden') {
        if (paints(el, cs)) add(el.getBoundingClientRect());
        for (const n of el.childNodes) {
          if (n.nodeType !== 3 || !n.textContent.trim()) continue;
          const range = document.createRange();
          range.selectNodeContents(n);
          if (typeof range.getClientRects === 'function') for (const r of range.getClientRects()) add(r);
        }
      }
      for (const c of el.children) walk(c);
    };
    for (const el of [widget, ...document.querySelectorAll('.ov-pop, .ov-menu')]) if (el) walk(el);
    if (boxes.length > MAX_DRAWN) {
      boxes.length = 0;
      add(widget.getBoundingClientRect());
    }
    const within = (a, b) => a[0] >= b[0] && a[1] >= b[1] && a[2] <= b[2] && a[3] <= b[3];
    return boxes.filter((a, i) => !boxes.some((b, j) => j !== i && within(a, b) && (!within(b, a) || j < i)));
  }
  // In physical pixels, rounded outwards: nothing when the whole window counts (the editing
  // tools reach around the widget), none while the overlay is faded out.
  function drawnRects() {
    if (editing || autoLive) return null;
    if (body.classList.contains('ov-away')) return [];
    const dpr = Number(window.devicePixelRatio) || 1;
    return drawnBoxes().map(([l, t, r, b]) => {
      const x = Math.floor(l * dpr), y = Math.floor(t * dpr);
      return [x, y, Math.ceil(r * dpr) - x, Math.ceil(b * dpr) - y];
    });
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
    const drawn = drawnRects();
    const sig = JSON.stringify([interactive, rects, drawn]);
    if (sig === lastSig) return;
    lastSig = sig;
    ignore(appInvoke('set_hit_regions', { label, interactive, rects, drawn }));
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
