// Pop-up cards over the game: invites with a countdown and Accept / Decline, news, watch notices.
// At most the four newest show; a card leaves by its time, a click, a drop or a newer copy of it.
// Only the card elements are touched: the chrome's own tools live in the same box.
(function notices() {
  'use strict';
  const box = document.querySelector('.notice-w');
  if (!box) return;
  const cards = [];
  let rev = 0;

  function push(p) {
    if (!p || typeof p !== 'object' || p.id == null) return;
    const now = Date.now();
    rev += 1;
    const card = Object.assign({}, p, { at: now, rev });
    // The time the card was made, when the sender gives one; any other `at` is now, so the card
    // still leaves by its time.
    const at = typeof p.at === 'number' ? p.at : typeof p.at === 'string' && p.at.trim() !== '' ? Number(p.at) : NaN;
    if (Number.isFinite(at)) card.at = at;
    if (p.rev !== undefined) card.rev = p.rev;
    const ttl = Number(p.ttl) || 0;
    card.until = ttl !== 0 ? Number(card.at) + ttl : 0;
    remove(card.id);
    cards.push(card);
    draw();
  }
  function remove(id) {
    const i = cards.findIndex((c) => String(c.id) === String(id));
    if (i >= 0) cards.splice(i, 1);
  }

  const safeAvatar = (a) => typeof a === 'string' && /^https?:\/\//i.test(a);
  function cardHtml(c) {
    const badge = c.avatar && safeAvatar(c.avatar)
      ? '<img src="' + U.esc(c.avatar) + '" alt="">'
      : U.esc(c.icon || '🔔');
    let h = '<div class="nt-top"><div class="nt-badge">' + badge + '</div><div class="nt-main"><div class="nt-title">'
      + U.esc(c.title) + '</div>' + (c.text ? '<div class="nt-text">' + U.esc(c.text) + '</div>' : '')
      + '</div><button type="button" class="nt-x" title="Close" data-act="x">✕</button></div>';
    const acts = Array.isArray(c.actions) ? c.actions : [];
    if (acts.length) {
      h += '<div class="nt-acts">';
      for (const a of acts) {
        if (!a || typeof a !== 'object') continue;
        h += '<button type="button"' + (a.primary ? ' class="primary"' : '') + ' data-act="' + U.esc(a.id) + '">'
          + U.esc(a.label) + '</button>';
      }
      h += (c.until ? '<span class="nt-left"></span>' : '') + '</div>';
    }
    if (c.until) h += '<div class="nt-bar"></div>';
    return h;
  }
  function make(c) {
    const el = document.createElement('div');
    el.className = 'nt-card';
    el.setAttribute('data-card', String(c.id));
    el.setAttribute('data-rev', String(c.rev));
    el.innerHTML = cardHtml(c);
    return el;
  }
  const cardEls = () => Array.from(box.children).filter((e) => e.hasAttribute('data-card'));

  function draw() {
    const now = Date.now();
    for (let i = cards.length - 1; i >= 0; i--) {
      if (cards[i].until !== 0 && cards[i].until <= now) cards.splice(i, 1);
    }
    const shown = cards.slice(-4);
    const ids = new Set(shown.map((c) => String(c.id)));
    let changed = false;
    for (const el of cardEls()) {
      if (!ids.has(el.getAttribute('data-card'))) { el.remove(); changed = true; }
    }
    let prev = null;
    for (const c of shown) {
      let el = cardEls().find((e) => e.getAttribute('data-card') === String(c.id)) || null;
      if (el && el.getAttribute('data-rev') !== String(c.rev)) { el.remove(); el = null; changed = true; }
      if (!el) { el = make(c); box.appendChild(el); changed = true; }
      const want = prev ? prev.nextElementSibling : cardEls()[0];
      if (want !== el) {
        if (prev) prev.after(el);
        else box.insertBefore(el, cardEls()[0] || box.firstChild);
      }
      prev = el;
      if (c.until) {
        const left = Math.max(0, c.until - now);
        const span = c.until - c.at;
        const label = el.querySelector('.nt-left');
        const t = Math.ceil(left / 1000) + 's';
        if (label && label.textContent !== t) label.textContent = t;
        const bar = el.querySelector('.nt-bar');
        if (bar) bar.style.width = (span > 0 ? left / span * 100 : 0).toFixed(1) + '%';
      }
    }
    if (changed && typeof window.__ovRefresh === 'function') window.__ovRefresh();
  }

  box.addEventListener('click', (e) => {
    const t = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    const btn = t && t.closest('[data-act]');
    const el = btn && btn.closest('[data-card]');
    if (!el || !box.contains(el)) return;
    const id = el.getAttribute('data-card');
    const act = btn.getAttribute('data-act');
    const card = cards.find((c) => String(c.id) === id);
    remove(id);
    draw();
    if (act !== 'x') appEmit('notice-act', { id: card ? card.id : id, act });
  });

  window.__ovGate = () => cards.length > 0;
  window.__feed = () => {
    if (cards.length) return;
    push({
      id: 'demo', icon: '⚔', title: 'Player one challenges you',
      text: '1v1 duel on Velvet Quarry - Orbit of Glass [Expert] +HD', ttl: 300000,
      actions: [{ id: 'a', label: 'Accept', primary: true }, { id: 'd', label: 'Decline' }],
    });
  };
  window.__endSim = () => { cards.length = 0; draw(); };
  appListen('notice-push', (e) => push(e && e.payload));
  appListen('notice-drop', (e) => { remove(e && e.payload); draw(); });
  setInterval(() => { if (cards.length) draw(); }, 1000);
  draw();
})();
