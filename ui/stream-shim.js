// The page interface of an overlay page loaded outside the program (an OBS browser source, tosu's
// in-game overlay, a browser tab): local events, a window whose calls do nothing, online
// requests through the stream server's /proxy, live game data from tosu and the hub's pushed
// state from /stream.json. Inside the program's own windows it does nothing. all.html loads it
// too (the stream server serves no script of its own for it): there it lays out every overlay
// of the game in frames of these pages instead.
(function () {
  if (window.__APP__) return;
  if (document.documentElement.hasAttribute('data-all-overlays')) {
    allOverlays();
    return;
  }

  const query = new URLSearchParams(location.search);
  const label = query.get('w') || 'board';
  const key = query.get('k') || '';
  const inGame = !!query.get('ig');
  document.documentElement.classList.add('stream');

  const store = (name, value) => {
    try {
      if (localStorage.getItem(name) === value) return;
      localStorage.setItem(name, value);
      let ev;
      try { ev = new StorageEvent('storage', { key: name, newValue: value }); } catch (e) {
        ev = new Event('storage');
        ev.key = name;
        ev.newValue = value;
      }
      window.dispatchEvent(ev);
    } catch (e) { /* storage that cannot be used: the page keeps its defaults */ }
  };

  const scale = Number(query.get('s'));
  if (query.get('s') && Number.isFinite(scale) && scale > 0) store('scale_' + label, String(scale));

  const listeners = new Map();
  const raise = (name, payload) => {
    for (const fn of (listeners.get(name) || []).slice()) {
      try { fn({ payload }); } catch (e) { /* a listener that throws is skipped */ }
    }
  };

  const nothing = () => Promise.resolve();
  const tolerated = ['reset_widget_position', 'pop_state', 'set_widget_enabled', 'set_edit_mode'];

  async function proxy(args) {
    const a = args || {};
    const res = await fetch('/proxy', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Stream-Key': key },
      body: JSON.stringify({ method: a.method, path: a.path, body: a.body }),
    });
    if (res.status < 200 || res.status > 299) throw new Error('proxy ' + res.status);
    return res.json();
  }

  class LogicalSize {
    constructor(width, height) { this.width = width; this.height = height; }
  }

  const currentWindow = () => ({
    label,
    setSize(size) {
      if (window.parent && window.parent !== window && size) {
        window.parent.postMessage({ __ov: label, w: size.width, h: size.height }, '*');
      }
      return Promise.resolve();
    },
    setIgnoreCursorEvents: nothing, hide: nothing, show: nothing, onMoved: nothing, onResized: nothing,
    setPosition: nothing, setFocus: nothing, setAlwaysOnTop: nothing,
  });

  window.__APP__ = {
    core: {
      invoke(cmd, args) {
        if (cmd === 'backend_request') return proxy(args);
        if (tolerated.includes(cmd)) return Promise.resolve(undefined);
        return Promise.reject(new Error('not available in the stream view'));
      },
    },
    event: {
      listen(name, fn) {
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(fn);
        return Promise.resolve(() => {});
      },
      emit: nothing,
    },
    window: {
      getCurrentWindow: currentWindow,
      getAllWindows: () => Promise.resolve([]),
      currentMonitor: () => Promise.resolve(null),
    },
    dpi: { LogicalSize },
  };

  store('token', 'stream');

  // tosu, for the live game data; the hub takes the health bar from a feed this page does not open.
  function connect() {
    let socket;
    try { socket = new WebSocket('ws://127.0.0.1:24050/ws'); } catch (e) {
      setTimeout(connect, 4000);
      return;
    }
    socket.onopen = () => raise('tosu-status', true);
    socket.onmessage = (m) => {
      if (typeof Tosu === 'undefined') return;
      let frame;
      try { frame = JSON.parse(m.data); } catch (e) { return; }
      try {
        const hp = frame && frame.gameplay && frame.gameplay.hp ? frame.gameplay.hp.normal : undefined;
        if (Tosu.v2) Tosu.v2.hp = hp;
        raise('tosu-frame', Tosu.slim(frame));
      } catch (e) { /* a frame the page cannot read */ }
    };
    socket.onclose = () => {
      raise('tosu-status', false);
      setTimeout(connect, 4000);
    };
  }

  const last = { run: null, party: null, feed: null };
  const raisedCards = new Set();

  async function poll() {
    try {
      const res = await fetch('/stream.json', { headers: { 'X-Stream-Key': key }, cache: 'no-store' });
      if (res.status < 200 || res.status > 299) return;
      const snap = JSON.parse(await res.text());
      store('token', 'stream');
      const away = (snap.active !== true && snap.editing !== true)
        || (inGame && Array.isArray(snap.native) && snap.native.includes(label));
      if (document.body) document.body.classList.toggle('stream-away', away);
      const S = snap.state || {};
      for (const [name, opts] of Object.entries(S.opts || {})) store('opts_' + name, JSON.stringify(opts));
      const s = S.scales ? S.scales[label] : undefined;
      if (typeof s === 'number' && s > 0) store('scale_' + label, String(s));
      if (S.active_room != null) store('active_room', String(S.active_room));
      for (const [member, event] of [['run', 'run-state'], ['party', 'party'], ['feed', 'room-feed']]) {
        if (S[member] == null) continue;
        const text = JSON.stringify(S[member]);
        if (text === last[member]) continue;
        last[member] = text;
        raise(event, S[member]);
      }
      const now = Date.now();
      for (const card of Array.isArray(S.notices) ? S.notices : []) {
        const id = card.id + ':' + card.rev;
        if (raisedCards.has(id)) continue;
        raisedCards.add(id);
        raise('notice-push', Object.assign({}, card, { ttl: Math.max(1500, card.until - now), actions: [] }));
      }
    } catch (e) { /* the next poll tries again */ }
  }

  connect();
  poll();
  setInterval(poll, label === 'run' ? 70 : 300);

  // The all-in-one page: one frame per overlay on stream, placed and scaled as in the game.
  function allOverlays() {
    const PAGES = {
      live: 'index.html', board: 'board.html', boardplay: 'board.html', run: 'run.html',
      session: 'gadget.html', chase: 'gadget.html', playlist: 'gadget.html', keys: 'gadget.html',
      party: 'gadget.html', chat: 'gadget.html', notice: 'notice.html',
    };
    for (const e of ['pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr', 'progress',
      'mods', 'mapinfo', 'mappp', 'stars', 'title', 'mapstats']) PAGES[e] = 'gadget.html';

    const query = new URLSearchParams(location.search);
    const key = query.get('k') || '';
    const preview = !!query.get('preview');
    const inGame = !!query.get('ig');
    const stage = document.getElementById('stage');
    const hint = document.getElementById('hint');
    const banner = document.getElementById('banner');
    if (preview) document.body.classList.add('preview');

    const frames = new Map();  // label -> {el, w, h, cfg}
    let view = { W: 1920, H: 1080, sw: 0, sh: 0, Z: 1, zText: '' };

    function place(label) {
      const f = frames.get(label);
      if (!f || !f.cfg) return;
      const w = (f.w || 400) * view.Z;
      const h = (f.h || 300) * view.Z;
      const left = Math.min(Math.max(0, (Number(f.cfg.fx) || 0) * view.sw - (Number(f.cfg.ax) || 0) * w), Math.max(0, view.sw - w));
      const top = Math.min(Math.max(0, (Number(f.cfg.fy) || 0) * view.sh - (Number(f.cfg.ay) || 0) * h), Math.max(0, view.sh - h));
      f.el.style.left = left + 'px';
      f.el.style.top = top + 'px';
      f.el.style.transform = 'scale(' + view.Z + ')';
    }

    async function poll() {
      try {
        const res = await fetch('/stream.json', { headers: { 'X-Stream-Key': key }, cache: 'no-store' });
        if (res.status < 200 || res.status > 299) return;
        const snap = JSON.parse(await res.text());
        const S = snap.state || {};
        const game = snap.game || {};
        const W = Number(game.w) || 1920, H = Number(game.h) || 1080, sf = Number(game.sf) || 1;
        const sw = Math.min(innerWidth, innerHeight * W / H);
        const sh = sw * H / W;
        const zoom = Number(S.zoom) || 1;
        const Z = sf * (sw / W) * zoom;
        view = { W, H, sw, sh, Z, zText: Z.toFixed(3) + '(sf' + sf + ',W' + W + 'x' + H + ',zoom' + zoom + ')' };
        stage.style.width = sw + 'px';
        stage.style.height = sh + 'px';
        if (preview && Math.abs(innerWidth / innerHeight - W / H) > 0.02) {
          hint.textContent = 'This source is ' + innerWidth + '×' + innerHeight + '. Set it to ' + W + '×' + H
            + ' (your game) so the overlays line up with it.';
          hint.hidden = false;
        } else {
          hint.hidden = true;
        }
        if (inGame && S.banner && S.banner.until > Date.now()) {
          banner.textContent = String(S.banner.text == null ? '' : S.banner.text);
          banner.hidden = false;
        } else {
          banner.hidden = true;
        }
        const layout = S.layout || {};
        const opts = S.opts || {};
        for (const [label, page] of Object.entries(PAGES)) {
          const cfg = layout[label];
          const o = opts[label] || {};
          const wanted = !!(cfg && cfg.enabled === true && !cfg.mon && o[inGame ? 'game' : 'obs'] !== false);
          let f = frames.get(label);
          if (wanted) {
            if (!f) {
              const el = document.createElement('iframe');
              const s = S.scales && Number(S.scales[label]) ? Number(S.scales[label]) : 1;
              el.src = '/' + page + '?w=' + label + '&k=' + encodeURIComponent(key) + '&s=' + s + (inGame ? '&ig=1' : '');
              el.width = '400';
              el.height = '300';
              el.style.width = '400px';
              el.style.height = '300px';
              el.setAttribute('scrolling', 'no');
              el.setAttribute('allowtransparency', 'true');
              el.dataset.label = label;
              stage.appendChild(el);
              f = { el, w: 0, h: 0, cfg };
              frames.set(label, f);
            }
            f.cfg = cfg;
            place(label);
          } else if (f) {
            f.el.remove();
            frames.delete(label);
          }
        }
      } catch (e) { /* the next poll tries again */ }
    }

    window.addEventListener('message', (e) => {
      const m = e.data;
      if (!m || typeof m !== 'object' || typeof m.__ov !== 'string') return;
      const f = frames.get(m.__ov);
      if (!f) return;
      f.w = Math.ceil(Number(m.w) || 0);
      f.h = Math.ceil(Number(m.h) || 0);
      f.el.style.width = f.w + 'px';
      f.el.style.height = f.h + 'px';
      place(m.__ov);
    });

    poll();
    setInterval(poll, 500);

    if (inGame) {
      let sent = '';
      const report = () => {
        if (!view.sw) return;
        const figures = 'vw=' + innerWidth + '&vh=' + innerHeight + '&dpr=' + devicePixelRatio + '&stage='
          + Math.round(view.sw) + 'x' + Math.round(view.sh) + '&z=' + view.zText + '&frames=' + frames.size;
        if (figures === sent && innerWidth >= 1500) return;
        sent = figures;
        fetch('/debug?' + figures, { headers: { 'X-Stream-Key': key }, cache: 'no-store' }).catch(() => {});
      };
      setInterval(report, 1000);
      window.addEventListener('load', report);

      const css = document.createElement('link');
      css.rel = 'stylesheet';
      css.href = '/deck.css';
      document.head.appendChild(css);
      const script = document.createElement('script');
      script.src = '/deck-view.js';
      script.onload = () => {
        let deckView = null;
        try { deckView = DeckView.mount(document.getElementById('deck')); } catch (e) { return; }
        let busy = false;
        let lastText = null;
        let showing = false;
        const ask = async () => {
          if (busy) return;
          busy = true;
          try {
            const res = await fetch('/deck.json', { headers: { 'X-Stream-Key': key }, cache: 'no-store' });
            if (res.status >= 200 && res.status <= 299) {
              const d = JSON.parse(await res.text());
              const native = Array.isArray(d.native) ? d.native : [];
              const state = d.deck != null && !native.includes('elements') ? d.deck : {};
              const text = JSON.stringify(state);
              if (text !== lastText) {
                lastText = text;
                showing = !!state && typeof state === 'object' && Object.keys(state).length > 0;
                deckView.set(Object.assign({}, state, { click: false }));
              }
            }
          } catch (e) { /* asked again below */ }
          busy = false;
          setTimeout(ask, showing ? 100 : 400);
        };
        ask();
      };
      document.head.appendChild(script);
    }
  }
})();
