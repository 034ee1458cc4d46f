// The notification bell of the top bar: the unread count, and a list in which invitations can be
// answered. Notifications come from the service on a poll and live from the live link (__bell).
(function bell() {
  'use strict';
  const qsBtn = document.getElementById('qs-btn');
  if (!qsBtn || !qsBtn.parentNode || !window.__APP__) return;

  const INVITES = ['duel_invite', 'party_invite', 'room_invite', 'lobby_invite'];
  const AVATAR_HOST = () => (window.CONFIG && CONFIG.AVATAR_URL) || 'https://a.ppy.sh';
  const state = { list: [], unread: 0, open: false, answered: new Set(), arriving: new Set() };

  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'qs-btn bell-btn';
  btn.title = 'Notifications';
  btn.innerHTML = '<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">'
    + '<path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 2h-15z"/><path d="M10 20.5a2 2 0 0 0 4 0"/></svg><b class="bell-n" hidden></b>';
  qsBtn.parentNode.insertBefore(btn, qsBtn);
  const count = btn.querySelector('.bell-n');
  const pop = document.createElement('div');
  pop.className = 'bell-pop';
  pop.hidden = true;
  qsBtn.parentNode.appendChild(pop);

  const key = (n) => String(n && n.id);
  const has = (id) => state.list.some((n) => key(n) === id);

  function drawCount() {
    const text = state.unread > 9 ? '9+' : String(state.unread);
    if (count.textContent !== text) count.textContent = text;
    const hide = state.unread <= 0;
    if (count.hidden !== hide) count.hidden = hide;
  }

  function age(at) {
    const s = Math.round((Date.now() - (Number(at) || 0)) / 1000);
    if (s < 60) return 'now';
    if (s < 3600) return Math.floor(s / 60) + 'm';
    if (s < 86400) return Math.floor(s / 3600) + 'h';
    return Math.floor(s / 86400) + 'd';
  }
  function text(n) {
    const hook = window.__noticeText;
    if (typeof hook !== 'function') return n.kind == null ? '' : String(n.kind);
    try { const t = hook(n); return t == null ? '' : String(t); } catch (e) { return ''; }
  }
  function answers(n) {
    if (state.answered.has(key(n))) return '';
    const b = (yes, label) => '<button type="button" class="btn sm' + (yes ? '' : ' ghost') + '" data-bell-ans="' + (yes ? 'yes' : 'no')
      + '" data-bell-id="' + U.esc(key(n)) + '">' + label + '</button>';
    if (INVITES.includes(n.kind)) {
      const life = n.kind === 'duel_invite' ? 5 * 60000 : 30 * 60000;
      if (Date.now() - (Number(n.at) || 0) >= life) return '';
      return b(true, n.kind === 'duel_invite' ? 'Accept duel' : 'Join') + b(false, 'Decline');
    }
    if (n.kind === 'follow') return b(true, 'Follow back');
    return '';
  }
  function draw() {
    if (!state.open) return;
    const rows = [];
    for (const n of state.list.slice(0, 30)) {
      const t = text(n);
      if (!t) continue;
      const actor = n.actor && typeof n.actor === 'object' ? n.actor : null;
      const pic = actor && actor.id != null
        ? '<img class="bell-av" src="' + U.esc(AVATAR_HOST() + '/' + (Number(actor.id) || 0)) + '" alt="" loading="lazy">'
        : '<span class="bell-av">🔔</span>';
      const acts = answers(n);
      rows.push('<div class="bell-i' + (n.read ? '' : ' new') + '">' + pic + '<div class="bell-b"><p>' + U.esc(t) + '</p>'
        + (acts ? '<div class="bell-acts">' + acts + '</div>' : '') + '</div><time>' + age(n.at) + '</time></div>');
    }
    pop.innerHTML = '<h4>Notifications</h4>' + (rows.length ? rows.join('') : '<p class="bell-none">Nothing yet.</p>');
  }

  async function load() {
    if (!Auth.token) return;
    const arrived = [];
    state.arriving.add(arrived);
    let reply;
    try {
      reply = await Auth.api('/api/notifications');
    } catch (e) {
      return;
    } finally {
      state.arriving.delete(arrived);
    }
    const list = reply && Array.isArray(reply.notifications) ? reply.notifications.filter((n) => n && typeof n === 'object') : [];
    const ids = new Set(list.map(key));
    const missing = arrived.filter((n) => !ids.has(key(n)));
    state.list = missing.concat(list);
    state.unread = Math.max(0, Number(reply && reply.unread) || 0) + missing.filter((n) => !n.read).length;
    drawCount();
    draw();
  }

  function add(n) {
    if (!n || typeof n !== 'object' || has(key(n))) return;
    state.list.unshift(n);
    for (const arr of state.arriving) arr.push(n);
    if (!n.read) state.unread++;
    drawCount();
    draw();
  }
  window.__bell = add;

  async function openList() {
    state.open = true;
    btn.classList.add('on');
    pop.hidden = false;
    draw();
    await load();
    if (!state.open) return;
    draw();
    if (state.unread > 0 || state.list.some((n) => !n.read)) {
      state.unread = 0;
      for (const n of state.list) n.read = true;
      drawCount();
      Auth.api('/api/notifications/read', { method: 'POST', body: '{}' }).catch(() => {});
    }
  }
  function shut() {
    if (!state.open) return;
    state.open = false;
    btn.classList.remove('on');
    pop.hidden = true;
  }

  btn.addEventListener('click', (e) => {
    e.stopPropagation();
    if (state.open) shut(); else openList();
  });
  pop.addEventListener('click', (e) => {
    const b = e.target && e.target.closest ? e.target.closest('[data-bell-ans]') : null;
    if (!b) return;
    e.stopPropagation();
    const id = b.getAttribute('data-bell-id');
    const n = state.list.find((x) => key(x) === id);
    if (!n) return;
    state.answered.add(id);
    draw();
    const act = window.__noticeAct;
    if (typeof act === 'function') {
      try { Promise.resolve(act(n, b.getAttribute('data-bell-ans') === 'yes')).catch(() => {}); } catch (err) { /* it says its own errors */ }
    }
  });
  document.addEventListener('click', (e) => {
    if (!state.open) return;
    const path = typeof e.composedPath === 'function' ? e.composedPath() : [e.target];
    if (path.includes(pop) || path.includes(btn)) return;
    shut();
  });
  window.addEventListener('storage', (e) => { if (e && e.key === 'token') load(); });
  drawCount();
  load();
  U.poll(load, 60000);
})();
