// The one click-through window that holds every enabled layout element over the game: each is a
// frame of the gadget page at its spot, dragged here while the layout is edited; over them all
// the duel deck, whose cards and buttons are the only other places that take the mouse.
(function elementsWindow() {
  'use strict';
  const app = window.__APP__;
  if (!app) return;
  const box = document.getElementById('els');
  const items = new Map();
  let cfg = {};
  let editing = false;
  let preview = 'menu';
  let drag = null;
  let lastSig = null;
  const ignore = (p) => { try { Promise.resolve(p).catch(() => {}); } catch (e) { /* ignored */ } };
  let win = null;
  try { win = app.window.getCurrentWindow(); } catch (e) { win = null; }
  try { if (win) ignore(win.setIgnoreCursorEvents(true)); } catch (e) { /* ignored */ }

  const deck = DeckView.mount(document.body, {
    act(act, key) { appEmitTo('hub', 'deck-click', { act, key: key === undefined ? null : key }).catch(() => {}); },
  });

  function fire(item, name, payload) {
    try {
      const w = item.frame.contentWindow;
      if (item.loaded && w && typeof w.__fire === 'function') w.__fire(name, payload);
    } catch (e) { /* a frame still loading misses it */ }
  }
  const fireAll = (name, payload) => { for (const it of items.values()) fire(it, name, payload); };

  // ---- hit regions ------------------------------------------------------------------------------
  const dpr = () => Number(window.devicePixelRatio) || 1;
  function boxOf(el, grow) {
    const r = el.getBoundingClientRect();
    const d = dpr();
    return [Math.round((r.left - grow) * d), Math.round((r.top - grow) * d), Math.round((r.width + 2 * grow) * d), Math.round((r.height + 2 * grow) * d)];
  }
  // What the window paints: each element's own drawing (its frame reports it) at its spot, and
  // the deck's visible parts; the whole window while editing (the outlines and the drag).
  function drawnRects() {
    if (editing || drag !== null) return null;
    const d = dpr();
    const out = [];
    for (const it of items.values()) {
      if (!it.drawn) {  // the element's page counts all of its frame (its own editing look)
        if (it.w > 0 && it.h > 0) out.push(boxOf(it.el, 0));
        continue;
      }
      const ox = Math.round(it.x * d), oy = Math.round(it.y * d);
      for (const [x, y, w, h] of it.drawn) out.push([x + ox, y + oy, w, h]);
    }
    for (const el of deck.el.children) {
      const r = el.getBoundingClientRect();
      if (r.width >= 1 && r.height >= 1 && getComputedStyle(el).visibility !== 'hidden') out.push(boxOf(el, 1));
    }
    return out;
  }
  function reportHits(all = false) {
    const interactive = all || drag !== null;
    const rects = [];
    if (!interactive) {
      if (editing) for (const it of items.values()) rects.push(boxOf(it.el, 0));
      for (const b of deck.el.querySelectorAll('button, [data-hit]')) {
        const r = b.getBoundingClientRect();
        if (r.width >= 1 && r.height >= 1) rects.push(boxOf(b, 4));
      }
    }
    const drawn = drawnRects();
    const sig = JSON.stringify([interactive, rects, drawn]);
    if (sig === lastSig) return;
    lastSig = sig;
    ignore(appInvoke('set_hit_regions', { label: 'elements', interactive, rects, drawn }));
  }

  // ---- placing ----------------------------------------------------------------------------------
  function place(label) {
    const it = items.get(label);
    const c = cfg[label];
    if (!it || !c || (drag && drag.label === label)) return;
    const x = Anchor.edge(c.fx, c.ax, it.w, window.innerWidth);
    const y = Anchor.edge(c.fy, c.ay, it.h, window.innerHeight);
    it.x = x;
    it.y = y;
    it.el.style.transform = 'translate(' + Math.round(x) + 'px, ' + Math.round(y) + 'px)';
  }
  function add(label) {
    const el = document.createElement('div');
    el.className = 'el-item';
    el.setAttribute('data-label', label);
    const frame = document.createElement('iframe');
    frame.tabIndex = -1;
    frame.setAttribute('allowtransparency', 'true');
    const hit = document.createElement('div');
    hit.className = 'el-hitl';
    el.append(frame, hit);
    const it = { label, el, frame, hit, w: 0, h: 0, x: 0, y: 0, loaded: false, drawn: [] };
    frame.addEventListener('load', () => {
      it.loaded = true;
      if (editing) {
        fire(it, 'edit-mode', true);
        fire(it, 'preview-state', preview);
      }
      appEmit('tosu-request', {});
    });
    frame.src = 'gadget.html?w=' + encodeURIComponent(label) + '&host=1';
    hit.addEventListener('pointerdown', (e) => startDrag(it, e));
    items.set(label, it);
    box.appendChild(el);
    place(label);
  }

  // ---- dragging ---------------------------------------------------------------------------------
  function startDrag(it, e) {
    if (!editing || e.button !== 0) return;
    e.preventDefault();
    try { it.hit.setPointerCapture(e.pointerId); } catch (err) { /* not every engine */ }
    const x0 = it.x, y0 = it.y, px = e.clientX, py = e.clientY;
    drag = { label: it.label, x: x0, y: y0 };
    it.el.classList.add('dragging');
    reportHits(true);
    const move = (m) => {
      const x = Math.min(Math.max(x0 + (m.clientX - px), 0), Math.max(0, window.innerWidth - it.w));
      const y = Math.min(Math.max(y0 + (m.clientY - py), 0), Math.max(0, window.innerHeight - it.h));
      drag.x = x;
      drag.y = y;
      it.el.style.transform = 'translate(' + Math.round(x) + 'px, ' + Math.round(y) + 'px)';
    };
    const end = () => {
      it.hit.removeEventListener('pointermove', move);
      it.hit.removeEventListener('pointerup', end);
      it.hit.removeEventListener('pointercancel', end);
      try { it.hit.releasePointerCapture(e.pointerId); } catch (err) { /* already gone */ }
      it.el.classList.remove('dragging');
      const d = drag;
      drag = null;
      if (!d) return;
      const ax = Anchor.of(d.x, it.w, window.innerWidth);
      const ay = Anchor.of(d.y, it.h, window.innerHeight);
      const pos = { fx: ax.f, fy: ay.f, ax: ax.a, ay: ay.a };
      cfg[it.label] = Object.assign({}, cfg[it.label], pos);
      place(it.label);
      reportHits();
      ignore(appInvoke('set_widget_position', Object.assign({ label: it.label }, pos)));
    };
    it.hit.addEventListener('pointermove', move);
    it.hit.addEventListener('pointerup', end);
    it.hit.addEventListener('pointercancel', end);
  }

  // ---- the frames' calls ------------------------------------------------------------------------
  window.__hostSize = (label, w, h) => {
    const it = items.get(label);
    if (!it || !(Number(w) > 0) || !(Number(h) > 0)) return;
    it.w = Number(w);
    it.h = Number(h);
    it.el.style.width = it.w + 'px';
    it.el.style.height = it.h + 'px';
    place(label);
    reportHits();
  };
  window.__hostDrawn = (label, drawn) => {
    const it = items.get(label);
    if (!it) return;
    it.drawn = Array.isArray(drawn) ? drawn : null;
    reportHits();
  };
  window.__hostEmit = (name, payload) => {
    if (name === 'tosu-request') appEmit('tosu-request', payload === undefined ? {} : payload);
  };

  // ---- sync -------------------------------------------------------------------------------------
  async function sync() {
    let got;
    try { got = await appInvoke('get_overlay_cfg', {}); } catch (e) { return; }
    cfg = got && typeof got === 'object' ? got : {};
    for (const label of ELEMENT_LABELS) {
      const on = !!(cfg[label] && cfg[label].enabled);
      const it = items.get(label);
      if (on && !it) add(label);
      else if (!on && it) { it.el.remove(); items.delete(label); }
      else if (on) place(label);
    }
    reportHits();
  }
  const loop = () => {
    if (!document.hidden) sync();
    setTimeout(loop, 700);
  };

  for (const name of ['tosu-frame', 'tosu-status', 'win-visible', 'ov-shown']) {
    appListen(name, (e) => fireAll(name, e ? e.payload : null));
  }
  appListen('preview-state', (e) => {
    preview = e && e.payload === 'play' ? 'play' : 'menu';
    fireAll('preview-state', preview);
  });
  appListen('edit-mode', (e) => {
    editing = !!(e && e.payload);
    document.body.classList.toggle('editing', editing);
    if (editing) preview = 'menu';
    fireAll('edit-mode', editing);
    if (editing) fireAll('preview-state', preview);
    reportHits();
  });
  appListen('deck-state', (e) => {
    const s = e && e.payload && typeof e.payload === 'object' ? e.payload : {};
    deck.set(Object.assign({}, s, { click: true }));
    reportHits();
  });
  appEmitTo('hub', 'deck-request', {}).catch(() => {});
  window.addEventListener('resize', () => {
    for (const label of items.keys()) place(label);
    reportHits();
  });
  loop();
})();
