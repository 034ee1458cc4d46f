// Keeps a list on screen up to date in place: rows that stay keep their elements (their pictures
// are not loaded again), only differing text and attributes are written, new rows slide in and
// rows that changed place glide there (first, last, invert, play).
(function morphModule(root) {
  'use strict';
  const TEXT = 3, ELEMENT = 1;

  function morph(a, b) {
    if (a.nodeType !== b.nodeType || a.nodeName !== b.nodeName) {
      const copy = b.cloneNode(true);
      if (a.parentNode) a.parentNode.replaceChild(copy, a);
      return copy;
    }
    if (a.nodeType === TEXT) {
      if (a.nodeValue !== b.nodeValue) a.nodeValue = b.nodeValue;
      return a;
    }
    if (a.nodeType !== ELEMENT) return a;
    for (const at of Array.from(b.attributes)) {
      if (a.getAttribute(at.name) !== at.value) a.setAttribute(at.name, at.value);
    }
    for (const at of Array.from(a.attributes)) {
      if (!b.hasAttribute(at.name)) a.removeAttribute(at.name);
    }
    const ac = a.childNodes, bc = b.childNodes;
    const n = Math.min(ac.length, bc.length);
    for (let i = 0; i < n; i++) morph(ac[i], bc[i]);
    for (let i = n; i < bc.length; i++) a.appendChild(bc[i].cloneNode(true));
    for (let i = ac.length - 1; i >= bc.length; i--) a.removeChild(ac[i]);
    return a;
  }

  function reducedMotion(win) {
    try { return !!(win.matchMedia && win.matchMedia('(prefers-reduced-motion: reduce)').matches); } catch (e) { return false; }
  }

  function build(doc, html) {
    const t = doc.createElement('template');
    t.innerHTML = String(html).trim();
    return t.content.firstElementChild || doc.createElement('div');
  }

  function list(box, items, options) {
    const opts = options || {};
    const doc = box.ownerDocument;
    const win = doc.defaultView || {};
    const animate = typeof opts.animate === 'boolean' ? opts.animate : !reducedMotion(win);
    const duration = Number.isFinite(Number(opts.duration)) && opts.duration !== null ? Number(opts.duration) : 280;
    const byKey = new Map();
    for (const child of Array.from(box.children)) {
      if (!child.hasAttribute('data-k')) box.removeChild(child);
      else byKey.set(child.getAttribute('data-k'), child);
    }
    const before = new Map();
    if (animate) for (const [k, row] of byKey) before.set(k, row.getBoundingClientRect().top);
    const wanted = new Set();
    const rows = [];
    let prev = null;
    for (const item of items || []) {
      const key = String(item.key);
      const html = String(item.html == null ? '' : item.html);
      wanted.add(key);
      let row = byKey.get(key);
      if (!row) {
        row = build(doc, html);
        row.setAttribute('data-k', key);
        row.__mo = html;
        if (animate) row.classList.add('mo-in');
      } else if (row.__mo !== html) {
        const next = build(doc, html);
        next.setAttribute('data-k', key);
        const kept = morph(row, next);
        if (kept !== row) byKey.delete(key);
        row = kept;
        row.__mo = html;
      }
      const at = prev ? prev.nextSibling : box.firstChild;
      if (row !== at) box.insertBefore(row, at);
      rows.push([key, row]);
      prev = row;
    }
    for (const [k, row] of byKey) if (!wanted.has(k) && row.parentNode === box) box.removeChild(row);
    if (!animate) return;
    for (const [key, row] of rows) {
      if (!before.has(key) || !byKey.has(key)) continue;
      const d = before.get(key) - row.getBoundingClientRect().top;
      if (Math.abs(d) < 1) continue;
      row.style.transition = 'none';
      row.style.transform = 'translateY(' + d + 'px)';
      void row.offsetHeight;
      row.style.transition = 'transform ' + duration + 'ms cubic-bezier(.2,.8,.2,1)';
      row.style.transform = '';
    }
  }

  const Morph = { morph, list };
  if (root && !root.Morph) root.Morph = Morph;
  if (typeof module === 'object' && module && module.exports) module.exports = Morph;
})(typeof window !== 'undefined' ? window : null);
