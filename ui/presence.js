// Presence: what the player does in osu! reaches the service every few seconds (the beat), and the
// player's presence preferences (status, who sees what) are read and changed here. __dnd follows
// the status for the hub's other modules.
(function () {
  const obj = (v) => (v && typeof v === 'object' ? v : {});
  const DEFAULTS = { status: 'online', vis: 'everyone', show_map: true, show_live: true };
  const P = {
    frame: null, frameAt: 0, prefs: Object.assign({}, DEFAULTS), served: Object.assign({}, DEFAULTS),
    loaded: false, subs: new Set(), lastKey: null, lastAt: 0,
  };

  function tell() {
    window.__dnd = P.prefs.status === 'dnd';
    for (const fn of Array.from(P.subs)) {
      try { fn(P.prefs); } catch (e) { /* one subscriber failing must not stop the others */ }
    }
  }

  function content(f) {
    const menu = obj(f.menu), bm = obj(menu.bm), meta = obj(bm.metadata), gp = obj(f.gameplay);
    const state = menu.state;
    const map = meta.title ? {
      id: bm.id, set: bm.set, title: meta.title, artist: meta.artist, version: meta.difficulty,
      sr: obj(bm.stats).fullSR, mods: obj(menu.mods).str || '',
    } : null;
    const pp = typeof gp.pp === 'number' ? gp.pp : obj(gp.pp).current;
    const live = state === 2 ? { score: gp.score, acc: gp.accuracy, combo: gp.combo, pp, miss: obj(gp.hits)['0'] } : null;
    return { state, map, live, id: bm.id, mods: obj(menu.mods).str || '' };
  }

  async function beat() {
    if (!Auth.token) return;
    if (document.hidden && !P.frame) return;
    const now = Date.now();
    const fresh = !!P.frame && now - P.frameAt < 15000;
    let body, key;
    if (fresh) {
      const c = P.frame;
      body = { state: c.state, map: c.map, live: c.live, osu: true };
      key = [c.state, c.id, c.mods].join('|');
    } else {
      let running = false;
      try { running = !!obj(await appInvoke('overlay_env', {})).running; } catch (e) { running = false; }
      body = running ? { state: 0, osu: true } : { state: -1, osu: false };
      key = running ? 'running' : 'closed';
    }
    const inMap = !!P.frame && P.frame.state === 2;
    if (key === P.lastKey && !inMap && now - P.lastAt < 20000) return;
    P.lastKey = key;
    P.lastAt = now;
    try {
      await Auth.api('/api/me/presence/beat', { method: 'POST', body: JSON.stringify(body) });
    } catch (e) {
      P.lastAt = 0;
    }
  }

  async function load() {
    if (!Auth.token) return;
    try {
      const prefs = await Auth.api('/api/me/presence');
      if (!prefs || typeof prefs !== 'object') return;
      P.prefs = Object.assign({}, prefs);
      P.served = Object.assign({}, prefs);
      P.loaded = true;
      tell();
    } catch (e) { /* the last preferences stay */ }
  }

  async function set(part) {
    const change = Object.assign({}, obj(part));
    P.prefs = Object.assign({}, P.prefs, change);
    tell();
    try {
      const prefs = await Auth.api('/api/me/presence', { method: 'PATCH', body: JSON.stringify(change) });
      if (prefs && typeof prefs === 'object') {
        P.prefs = Object.assign({}, prefs);
        P.served = Object.assign({}, prefs);
        tell();
      }
    } catch (e) {
      // The service still shows what it had: the switch must not look applied.
      P.prefs = Object.assign({}, P.served);
      tell();
      if (typeof window.__say === 'function') { try { window.__say(errText(e), true); } catch (err) { /* courtesy */ } }
    }
  }

  window.__presence = {
    onFrame(f) {
      if (!f || typeof f !== 'object') return;
      P.frame = content(f);
      P.frameAt = Date.now();
      const link = window.__liveLink;
      if (link && typeof link.onFrame === 'function') { try { link.onFrame(f); } catch (e) { /* the link is its own */ } }
    },
    get() { return P.prefs; },
    set,
    load,
    subscribe(fn) {
      if (typeof fn !== 'function') return;
      P.subs.add(fn);
      if (P.loaded) { try { fn(P.prefs); } catch (e) { /* its own failure */ } }
    },
  };

  window.addEventListener('storage', (e) => {
    if (!e || e.key !== 'token') return;
    P.loaded = false;
    P.lastKey = null;
    load();
  });
  setInterval(() => { if (!P.loaded) load(); }, 20000);
  setTimeout(() => { beat(); setInterval(beat, 5000); }, 1500);
  load();
})();
