// The Rooms tab's Playlists view (__playlists): the switch between the rooms and the playlists,
// and one playlist's page with its maps and the button that makes it the active playlist.
// The service lists no playlists of a player, so the view opens the playlist it is given, or the
// active one.
(function () {
  const byId = (id) => document.getElementById(id);
  let openCode = '';
  let seq = 0;

  function show(view) {
    const playlists = view === 'playlists';
    const rooms = byId('rm-rooms');
    const body = byId('pl-body');
    if (rooms) rooms.hidden = playlists;
    if (body) body.hidden = !playlists;
    const tabs = byId('rm-tabs');
    if (tabs) {
      for (const b of tabs.querySelectorAll('[data-rm]')) {
        const on = (b.getAttribute('data-rm') === 'playlists') === playlists;
        b.classList.toggle('on', on);
        b.setAttribute('aria-selected', on ? 'true' : 'false');
      }
    }
    if (playlists && !openCode) {
      const a = PL.active();
      if (a) open(a.code);
      else if (body) body.innerHTML = '<div class="card room-none">No playlist open yet.</div>';
    }
  }

  function activeButton(code) {
    const a = PL.active();
    const on = !!a && a.code === code;
    return '<button type="button" class="btn ghost sm" data-pl="active">' + (on ? '★ Active' : '☆ Set active') + '</button>';
  }

  async function open(code) {
    const body = byId('pl-body');
    if (!body || code == null || code === '') return;
    const c = String(code);
    const mine = ++seq;
    openCode = c;
    body.textContent = 'Loading…';
    let r;
    try {
      r = await Auth.api('/api/playlists/' + encodeURIComponent(c));
    } catch (e) {
      if (mine === seq) body.innerHTML = '<div class="card room-none">' + U.esc(errText(e)) + '</div>';
      return;
    }
    if (mine !== seq) return;
    const title = r && r.title != null && r.title !== '' ? String(r.title) : c;
    const maps = r && Array.isArray(r.maps) ? r.maps.filter((m) => m && typeof m === 'object') : [];
    body.dataset.code = c;
    body.dataset.title = title;
    body.innerHTML = '<div class="card pl-page"><div class="bar"><h2 data-no-i18n>' + U.esc(title) + '</h2>'
      + '<span class="pl-btn">' + activeButton(c) + '</span></div>'
      + '<ol class="pl-maps" data-no-i18n>' + maps.map((m) => '<li>' + U.esc(String(m.artist == null ? '' : m.artist))
        + ' - ' + U.esc(String(m.title == null ? '' : m.title)) + ' [' + U.esc(String(m.version == null ? '' : m.version)) + ']'
        + (m.passed ? ' <span class="badge ok">✓</span>' : '') + '</li>').join('') + '</ol></div>';
  }

  function redrawButton() {
    const body = byId('pl-body');
    const slot = body && body.querySelector('.pl-btn');
    if (slot && body.dataset.code) slot.innerHTML = activeButton(body.dataset.code);
  }

  const tabs = byId('rm-tabs');
  if (tabs) {
    tabs.addEventListener('click', (e) => {
      const b = e.target.closest && e.target.closest('[data-rm]');
      if (b) show(b.getAttribute('data-rm'));
    });
  }
  const body = byId('pl-body');
  if (body) {
    body.addEventListener('click', (e) => {
      if (!(e.target.closest && e.target.closest('[data-pl="active"]'))) return;
      const code = body.dataset.code;
      const a = PL.active();
      if (a && a.code === code) PL.activate(null);
      else PL.activate(code, body.dataset.title || code);
    });
  }
  window.addEventListener('active-playlist', redrawButton);

  window.__playlists = { show, open };
})();
