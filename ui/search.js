// The search field of the top bar: tabs, speedrun goals, overlays, the player's rooms and other
// players, in one list driven by the keyboard or the mouse.
(function search() {
  'use strict';
  const input = document.getElementById('hs-input');
  const res = document.getElementById('hs-res');
  if (!input || !res) return;

  const clickTab = (name) => {
    const t = document.querySelector('.tab[data-tab="' + name + '"]');
    if (t) t.click();
  };
  const openQs = () => {
    const q = window.__qs;
    if (q && typeof q.open === 'function') q.open(true);
  };

  function fixedItems() {
    const items = [];
    for (const [name, tab] of [['Home', 'home'], ['Speedrun', 'run'], ['Leaderboards', 'boards'], ['Rooms', 'rooms'],
      ['Your stream', 'stream'], ['Overlays', 'overlays'], ['Account', 'account']]) {
      items.push({ group: 'Go to', name, small: '', act: () => clickTab(tab) });
    }
    const presets = typeof PRESETS !== 'undefined' && Array.isArray(PRESETS) ? PRESETS : [];
    for (const cat of presets) {
      if (!cat || typeof cat !== 'object') continue;
      const small = cat.kind === 'timed' ? 'most pp in ' + cat.limit_min + ' min' : 'fastest to ' + cat.target_pp + ' pp';
      items.push({ group: 'Speedrun', name: U.runLabel(cat), small, act: () => clickTab('run') });
    }
    const titles = typeof WIDGET_TITLES !== 'undefined' && WIDGET_TITLES ? WIDGET_TITLES : {};
    for (const key of Object.keys(titles)) {
      items.push({
        group: 'Overlays', name: titles[key], small: 'overlay',
        act: () => {
          clickTab('overlays');
          setTimeout(() => {
            const row = Array.from(document.querySelectorAll('.ovr')).find((r) => r.getAttribute('data-w') === key);
            if (!row) return;
            try { row.scrollIntoView({ block: 'center', behavior: 'smooth' }); } catch (e) { /* no scrolling here */ }
            row.classList.add('flash');
            setTimeout(() => row.classList.remove('flash'), 1400);
          }, 80);
        },
      });
    }
    items.push({ group: 'Settings', name: 'Status, do not disturb, invisible', small: '', act: openQs, qs: true });
    items.push({ group: 'Settings', name: 'Notifications', small: '', act: openQs, qs: true });
    items.push({ group: 'Settings', name: 'Language', small: '', act: () => clickTab('account') });
    return items;
  }

  let rooms = [];
  let roomsAt = -Infinity;
  let roomsAsk = null;
  let seq = 0;
  let items = [];
  let sel = 0;
  let typing = 0;
  let hideTimer = 0;
  let blurTimer = 0;
  let shown = false;

  function loadRooms() {
    if (!Auth.token || roomsAsk || Date.now() - roomsAt < 30000) return roomsAsk || Promise.resolve();
    roomsAt = Date.now();
    roomsAsk = Auth.api('/api/rooms/mine').then((r) => {
      if (r && Array.isArray(r.rooms)) rooms = r.rooms.filter((x) => x && typeof x === 'object');
    }, () => {}).finally(() => { roomsAsk = null; });
    return roomsAsk;
  }

  function roomItems(q) {
    return rooms.filter((r) => (String(r.title == null ? '' : r.title) + ' ' + String(r.code == null ? '' : r.code)).toLowerCase().includes(q))
      .slice(0, 5)
      .map((r) => ({
        group: 'Your rooms', name: String(r.title == null ? '' : r.title), small: String(r.code == null ? '' : r.code),
        act: () => {
          clickTab('rooms');
          if (typeof showRoom === 'function') showRoom(String(r.code));
        },
      }));
  }

  function draw() {
    if (!items.length) {
      res.innerHTML = '<div class="hs-none">Nothing found</div>';
    } else {
      let group = null;
      res.innerHTML = items.map((it, i) => {
        let out = '';
        if (it.group !== group) { group = it.group; out += '<div class="hs-g">' + U.esc(group) + '</div>'; }
        return out + '<button type="button" class="hs-i' + (i === sel ? ' on' : '') + '" data-i="' + i + '">'
          + (it.pic ? '<img src="' + U.esc(it.pic) + '" alt="" loading="lazy">' : '')
          + '<b>' + U.esc(it.name) + '</b>' + (it.small ? '<small>' + U.esc(it.small) + '</small>' : '') + '</button>';
      }).join('');
    }
    if (!shown) {
      shown = true;
      clearTimeout(hideTimer);
      res.hidden = false;
      const raf = typeof requestAnimationFrame === 'function' ? requestAnimationFrame : (f) => setTimeout(f, 16);
      raf(() => { if (shown) res.classList.add('open'); });
    }
  }
  function shut() {
    seq++;
    if (!shown) return;
    shown = false;
    res.classList.remove('open');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => { if (!shown) res.hidden = true; }, 160);
  }

  async function run() {
    const q = input.value.trim().toLowerCase();
    if (!q) { shut(); return; }
    const mine = ++seq;
    const local = fixedItems().filter((it) => (it.name + ' ' + it.small).toLowerCase().includes(q)).slice(0, 8);
    const here = roomItems(q).concat(local);
    items = here;
    sel = 0;
    draw();
    if (q.length < 2) return;
    let reply;
    try {
      reply = await Auth.api('/api/users/search?q=' + encodeURIComponent(q));
    } catch (e) { return; }
    if (mine !== seq) return;
    const users = reply && Array.isArray(reply.users) ? reply.users.filter((u) => u && typeof u === 'object') : [];
    items = users.map((u) => ({
      group: 'Players', name: String(u.username == null ? '' : u.username), small: '', pic: u.avatar_url ? String(u.avatar_url) : '',
      act: () => {
        const id = Number(u.id) || 0;
        if (window.ChannelPage && typeof ChannelPage.show === 'function') ChannelPage.show(id);
        else if (typeof showPlayerProfile === 'function') showPlayerProfile(id);
      },
    })).concat(roomItems(q), local);
    sel = 0;
    draw();
  }

  function pick(i, byMouse) {
    const it = items[i];
    if (!it) return;
    input.value = '';
    shut();
    input.blur();
    // A mouse pick happens on the press; the click that follows would shut the quick-settings
    // box again as a click outside it, so that one opens after the click.
    if (byMouse && it.qs) {
      document.addEventListener('click', () => setTimeout(it.act, 0), { once: true });
      return;
    }
    it.act();
  }

  input.addEventListener('input', () => {
    clearTimeout(typing);
    typing = setTimeout(run, 160);
  });
  input.addEventListener('focus', () => {
    clearTimeout(blurTimer);
    const had = input.value.trim() !== '';
    Promise.resolve(loadRooms()).then(() => { if (had && document.activeElement === input) run(); });
  });
  input.addEventListener('blur', () => {
    clearTimeout(blurTimer);
    blurTimer = setTimeout(shut, 120);
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!items.length) { sel = 0; return; }
      sel = (sel + (e.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length;
      if (shown) draw();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (shown) pick(sel, false);
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      e.preventDefault();
      input.value = '';
      shut();
      input.blur();
    }
  });
  res.addEventListener('mousedown', (e) => {
    const b = e.target && e.target.closest ? e.target.closest('.hs-i') : null;
    if (!b) return;
    e.preventDefault();
    pick(Number(b.getAttribute('data-i')), true);
  });
  document.addEventListener('keydown', (e) => {
    if (e.key !== '/' || e.ctrlKey || e.altKey || e.metaKey) return;
    const t = e.target;
    const tag = t && t.tagName ? t.tagName.toLowerCase() : '';
    if (tag === 'input' || tag === 'textarea' || tag === 'select') return;
    e.preventDefault();
    input.focus();
  });
})();
