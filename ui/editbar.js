// The layout editor's bar over the game: the preview switch, one chip per overlay, the snapping
// settings, the backdrop switch, the resets and the revert to how the layout was when editing began.
(function editBar() {
  'use strict';
  const CHIPS = [['live', 'Live'], ['pp', 'pp'], ['acc', 'Acc'], ['combo', 'Combo'], ['board', 'Board'],
    ['boardplay', 'In-game'], ['run', 'Timer'], ['session', 'Session'], ['playlist', 'Playlist'], ['keys', 'Keys'],
    ['chat', 'Chat'], ['party', 'Friends'], ['notice', 'Pop-ups']];
  const HINT = 'Drag an overlay to move it, or its corner to resize it. ⚙ (or a right-click) has its options.';
  const SNAP_DEFAULTS = { center: true, overlays: false, grid: 0, guides: true };
  const $ = (id) => document.getElementById(id);
  const bar = $('bar');
  const hint = $('hint');
  const ignore = (p) => Promise.resolve(p).catch(() => {});

  let preview = 'menu';
  let snap = readSnap();
  let more = storeGet('editbar_more') === '1';
  let mini = false;
  let start = null;
  let sayTimer = null;
  let cfg = {};

  function readSnap() {
    let saved = null;
    try { saved = JSON.parse(storeGet('edit_snap')); } catch (e) { saved = null; }
    const s = Object.assign({}, SNAP_DEFAULTS, saved && typeof saved === 'object' && !Array.isArray(saved) ? saved : {});
    s.edges = false;
    return s;
  }
  function saveSnap() { storeSet('edit_snap', JSON.stringify(snap)); }

  function say(text) {
    hint.textContent = text;
    hint.classList.add('said');
    if (sayTimer !== null) clearTimeout(sayTimer);
    sayTimer = setTimeout(() => {
      sayTimer = null;
      hint.textContent = HINT;
      hint.classList.remove('said');
    }, 6000);
  }

  const shows = (label, p) => Opts.inPreview(Opts.get(label), p);

  async function drawChips() {
    try {
      const got = await appInvoke('get_overlay_cfg', {});
      cfg = got && typeof got === 'object' ? got : {};
    } catch (e) { cfg = {}; }
    const box = $('chips');
    box.textContent = '';
    for (const [label, text] of CHIPS) {
      const on = !!(cfg[label] && cfg[label].enabled === true);
      const away = on && !shows(label, preview);
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'chip' + (on ? ' on' : '') + (away ? ' away' : '');
      b.setAttribute('data-label', label);
      b.textContent = text;
      b.title = away ? (preview === 'play'
        ? 'On, but it shows in the menus: switch the preview to Menu to see it'
        : 'On, but it shows while playing: switch the preview to Playing to see it') : 'Show / hide this overlay';
      box.appendChild(b);
    }
  }

  function setPreview(p) {
    preview = p === 'play' ? 'play' : 'menu';
    appEmit('preview-state', preview);
    $('p-menu').classList.toggle('on', preview === 'menu');
    $('p-play').classList.toggle('on', preview === 'play');
    return drawChips();
  }

  async function chipClick(label) {
    const was = !!(cfg[label] && cfg[label].enabled === true);
    try { await appInvoke('set_widget_enabled', { label, enabled: !was }); } catch (e) { /* the chip keeps its mark */ }
    const other = preview === 'play' ? 'menu' : 'play';
    if (!was && !shows(label, preview) && shows(label, other)) {
      await setPreview(other);
      say(other === 'play' ? 'Switched the preview to Playing: that overlay shows while you play.'
        : 'Switched the preview to Menu: that overlay shows in the menus.');
    }
    await drawChips();
  }

  function drawSnap() {
    $('s-center').classList.toggle('on', !!snap.center);
    $('s-overlays').classList.toggle('on', !!snap.overlays);
    $('s-guides').classList.toggle('on', !!snap.guides);
    const g = Math.min(Math.max(Math.round(Number(snap.grid)) || 0, 0), 200);
    $('s-grid').value = g ? String(g) : '';
  }

  async function paintBackdrop() {
    try { $('b-back').classList.toggle('on', (await appInvoke('backdrop_state', {})) === true); } catch (e) { /* ignored */ }
  }

  function drawRows() {
    $('more').hidden = !more;
    $('b-more').classList.toggle('open', more);
    document.body.classList.toggle('mini', mini);
    $('b-hide').textContent = mini ? 'Show' : 'Hide';
  }

  // ---- the window follows the bar's size, its middle kept -------------------------------------
  let fitQueued = false;
  function fit() {
    if (fitQueued) return;
    fitQueued = true;
    requestAnimationFrame(() => { fitQueued = false; fitNow().catch(() => {}); });
  }
  async function fitNow() {
    const app = window.__APP__;
    const win = app && app.window && app.window.getCurrentWindow ? app.window.getCurrentWindow() : null;
    if (!win) return;
    const pos = await win.outerPosition();
    const size = await win.outerSize();
    const sf = Number(await win.scaleFactor()) || 1;
    const r = bar.getBoundingClientRect();
    const w = Math.ceil((r.width + 12) * sf);
    const h = Math.ceil((r.height + 12) * sf);
    if (Math.abs(w - size.width) < 2 && Math.abs(h - size.height) < 2) return;
    const dpi = app.dpi || {};
    await win.setSize(dpi.PhysicalSize ? new dpi.PhysicalSize(w, h) : { type: 'Physical', width: w, height: h });
    const x = Math.round(pos.x + (size.width - w) / 2);
    await win.setPosition(dpi.PhysicalPosition ? new dpi.PhysicalPosition(x, pos.y) : { type: 'Physical', x, y: pos.y });
  }

  // ---- actions asking "Sure?" first -------------------------------------------------------------
  const asking = new Map();
  function confirmThen(btn, run) {
    if (asking.has(btn)) {
      clearTimeout(asking.get(btn).timer);
      btn.textContent = asking.get(btn).text;
      btn.classList.remove('ask');
      asking.delete(btn);
      run();
      return;
    }
    const text = btn.textContent;
    btn.textContent = 'Sure?';
    btn.classList.add('ask');
    const timer = setTimeout(() => {
      asking.delete(btn);
      btn.textContent = text;
      btn.classList.remove('ask');
    }, 2200);
    asking.set(btn, { text, timer });
  }
  async function resetPositions() {
    for (const [label] of CHIPS) {
      try { await appInvoke('reset_widget_position', { label }); } catch (e) { /* next one */ }
    }
  }
  function resetSizes() { for (const [label] of CHIPS) storeSet('scale_' + label, '1'); }
  async function allTo(enabled) {
    for (const [label] of CHIPS) {
      try { await appInvoke('set_widget_enabled', { label, enabled }); } catch (e) { /* next one */ }
    }
    await drawChips();
  }
  async function takeSnapshot() {
    let map = null;
    try {
      const got = await appInvoke('get_overlay_cfg', {});
      map = got && typeof got === 'object' ? got : null;
    } catch (e) { map = null; }
    const keys = {};
    for (const [label] of CHIPS) for (const k of ['scale_' + label, 'opts_' + label]) keys[k] = storeGet(k);
    start = { map, keys };
  }
  async function revert() {
    if (!start) return;
    if (start.map) {
      try { await appInvoke('set_overlay_cfg', { cfg: start.map }); } catch (e) { /* ignored */ }
    }
    for (const [k, v] of Object.entries(start.keys)) {
      if (v !== null) storeSet(k, v);
      else if (k.startsWith('scale_')) storeSet(k, '1');
      else storeDel(k);
    }
    await drawChips();
  }

  // ---- wiring -----------------------------------------------------------------------------------
  $('p-menu').addEventListener('click', () => setPreview('menu'));
  $('p-play').addEventListener('click', () => setPreview('play'));
  $('b-more').addEventListener('click', () => {
    more = !more;
    storeSet('editbar_more', more ? '1' : '0');
    drawRows();
  });
  $('b-hide').addEventListener('click', () => { mini = !mini; drawRows(); });
  $('done').addEventListener('click', () => ignore(appInvoke('set_edit_mode', { on: false })));
  $('chips').addEventListener('click', (e) => {
    const chip = e.target && e.target.closest && e.target.closest('[data-label]');
    if (chip) chipClick(chip.getAttribute('data-label'));
  });
  for (const [id, key] of [['s-center', 'center'], ['s-overlays', 'overlays'], ['s-guides', 'guides']]) {
    $(id).addEventListener('click', () => { snap[key] = !snap[key]; saveSnap(); drawSnap(); });
  }
  $('s-grid').addEventListener('input', () => {
    const v = Math.round(Number($('s-grid').value));
    snap.grid = Number.isFinite(v) ? Math.min(Math.max(v, 0), 200) : 0;
    saveSnap();
  });
  $('b-back').addEventListener('click', async () => {
    try {
      const on = (await appInvoke('backdrop_state', {})) === true;
      await appInvoke('set_backdrop', { on: !on });
    } catch (e) { /* ignored */ }
    paintBackdrop();
  });
  $('a-pos').addEventListener('click', (e) => confirmThen(e.currentTarget, () => resetPositions()));
  $('a-size').addEventListener('click', (e) => confirmThen(e.currentTarget, () => resetSizes()));
  $('a-revert').addEventListener('click', (e) => confirmThen(e.currentTarget, () => revert()));
  $('a-on').addEventListener('click', () => allTo(true));
  $('a-off').addEventListener('click', () => allTo(false));
  window.addEventListener('storage', (e) => { if (e.key === null || String(e.key).startsWith('opts_')) drawChips(); });
  appListen('edit-mode', (e) => {
    paintBackdrop();
    if (!(e && e.payload)) return;
    setPreview('menu');
    snap = readSnap();
    drawSnap();
    takeSnapshot();
    fit();
  });
  if (typeof ResizeObserver === 'function') new ResizeObserver(() => fit()).observe(bar);

  hint.textContent = HINT;
  drawSnap();
  drawRows();
  $('p-menu').classList.add('on');
  drawChips();
  paintBackdrop();
  // The bar's window is made by entering edit mode, which announces itself before this page has
  // loaded: the first session's start snapshot is taken here, or its "Revert changes" would have
  // nothing to go back to.
  takeSnapshot();
})();
