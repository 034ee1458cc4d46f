// Draws the snap lines that the overlay being dragged reports, over the whole monitor it is on;
// the page never takes the mouse.
(function guides() {
  'use strict';
  const TAGS = { c: 'Center', a: 'Edge', o: 'Align' };
  const box = document.getElementById('lines');
  const app = window.__APP__;
  let placed = null;
  document.addEventListener('contextmenu', (e) => e.preventDefault(), true);

  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  function place(mon) {
    const at = [num(mon.x), num(mon.y), Math.round(num(mon.w)), Math.round(num(mon.h))];
    if (placed && placed.every((v, i) => v === at[i])) return;
    placed = at;
    try {
      const win = app.window.getCurrentWindow();
      const dpi = app.dpi || {};
      Promise.resolve(win.setPosition(dpi.PhysicalPosition ? new dpi.PhysicalPosition(at[0], at[1]) : { type: 'Physical', x: at[0], y: at[1] })).catch(() => {});
      Promise.resolve(win.setSize(dpi.PhysicalSize ? new dpi.PhysicalSize(at[2], at[3]) : { type: 'Physical', width: at[2], height: at[3] })).catch(() => {});
    } catch (e) { /* the lines still draw */ }
  }
  function line(dir, at, k) {
    const el = document.createElement('div');
    const kind = typeof k === 'string' && /^[a-z]$/.test(k) ? k : 'c';
    el.className = 'ln ' + dir + ' k-' + kind;
    el.style[dir === 'v' ? 'left' : 'top'] = at + 'px';
    if (kind !== 'g') {
      const tag = document.createElement('span');
      tag.className = 'tag';
      tag.textContent = TAGS[kind] || TAGS.c;
      el.appendChild(tag);
    }
    box.appendChild(el);
  }
  function draw(g) {
    box.textContent = '';
    if (!g || typeof g !== 'object' || !g.mon || typeof g.mon !== 'object') return;
    place(g.mon);
    const d = num(g.mon.dpr) || 1;
    for (const l of Array.isArray(g.v) ? g.v : []) if (l) line('v', (num(l.p) - num(g.mon.x)) / d, l.k);
    for (const l of Array.isArray(g.h) ? g.h : []) if (l) line('h', (num(l.p) - num(g.mon.y)) / d, l.k);
  }
  window.__drawGuides = draw;
  if (app && app.event && typeof app.event.listen === 'function') {
    try { Promise.resolve(app.event.listen('snap-guide', (e) => draw(e ? e.payload : null))).catch(() => {}); } catch (e) { /* none */ }
  }
})();
