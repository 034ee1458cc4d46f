// The hub's "On stream (OBS)" card, and behind it the feed of the local stream server: while the
// server is on, the page state the stream pages read and the sign-in they share.
const STREAM_PAGES = [
  ['live', 'Live stats', 'index.html', '360 × 340'],
  ['board', 'Song select leaderboard', 'board.html', '360 × 520'],
  ['boardplay', 'In-game leaderboard', 'board.html', '320 × 380'],
  ['run', 'Run timer', 'run.html', '320 × 200'],
  ['session', 'Session stats', 'gadget.html', '300 × 200'],
  ['playlist', 'Playlist progress', 'gadget.html', '320 × 360'],
  ['keys', 'Keys & UR', 'gadget.html', '300 × 180'],
  ['pp', 'Live pp', 'gadget.html', '200 × 100'],
  ['acc', 'Accuracy', 'gadget.html', '220 × 100'],
  ['combo', 'Combo', 'gadget.html', '220 × 100'],
];

const Stream = (function () {
  let enabled = false;
  let cards = [];
  let quick = null;

  const invoke = (cmd, args) => {
    try {
      return Promise.resolve(appInvoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
  };
  const stored = (key) => {
    try { return storeGet(key); } catch (e) { return null; }
  };
  const number = (text) => {
    const n = Number(text);
    return text == null || text === '' || !Number.isFinite(n) ? 0 : n;
  };

  function labels() {
    const out = [];
    const add = (table) => {
      if (!table) return;
      for (const label of Object.keys(table)) if (!out.includes(label)) out.push(label);
    };
    add(typeof WIDGET_OPTS !== 'undefined' ? WIDGET_OPTS : null);
    add(typeof WIDGET_INFO !== 'undefined' ? WIDGET_INFO : null);
    return out;
  }

  function runState() {
    const R = typeof Run !== 'undefined' ? Run : null;
    const state = Object.assign({}, R && R.state);
    state.weighted = R ? R.weighted() : 0;
    state.live = R ? R.live() : 0;
    return state;
  }

  async function push() {
    if (!enabled) return;
    try {
      const opts = {};
      const scales = {};
      for (const label of labels()) {
        opts[label] = Opts.get(label);
        const s = number(stored('scale_' + label));
        scales[label] = s || 1;
      }
      const room = stored('active_room');
      const zoom = (number(stored('stream_zoom')) || 100) / 100;
      const layout = await invoke('get_overlay_cfg', {});
      const now = Date.now();
      cards = cards.filter((c) => c.until > now);
      const banner = window.__banner && window.__banner.until > now ? window.__banner : null;
      await invoke('stream_set_token', { token: Auth.token || '' });
      const page = {
        opts, scales, layout, zoom, active_room: room == null ? '' : room, run: runState(),
        party: window.__lastParty == null ? null : window.__lastParty,
        feed: window.__lastFeed == null ? null : window.__lastFeed,
        notices: cards.slice(), banner,
      };
      await invoke('stream_push', { json: JSON.stringify(page) });
      await invoke('stream_set_token', { token: Auth.token || '' });
    } catch (e) {
      // The native side not ready: the next pass tries again.
    }
  }

  function soon() {
    if (!enabled || quick) return;
    quick = setTimeout(() => {
      quick = null;
      push();
    }, 30);
  }

  function addressRow(name, size, url, open) {
    return '<div class="st-row"><b>' + U.esc(name) + '</b> <span class="st-size">' + U.esc(size)
      + '</span> <code>' + U.esc(url) + '</code> <button type="button" class="copy-btn" data-copy="' + U.esc(url)
      + '" title="Copy the address to paste into OBS">Copy</button> <button type="button" data-open="'
      + U.esc(open || url) + '" title="Open it in your browser">Open</button></div>';
  }

  function onStream(layout) {
    let n = 0;
    for (const [label, cfg] of Object.entries(layout || {})) {
      if (!cfg || cfg.enabled !== true || cfg.mon) continue;
      if (Opts.get(label).obs === false) continue;
      n++;
    }
    return n;
  }

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  async function render() {
    const host = document.getElementById('ov-stream');
    let info = null;
    try { info = await invoke('stream_info', {}); } catch (e) { info = null; }
    enabled = !!(info && info.enabled);
    if (enabled) push();
    const pct = Math.trunc(number(stored('stream_zoom'))) || 100;
    const head = '<div class="st-head"><h3>On stream (OBS)</h3><label class="switch"><input type="checkbox" id="st-on"'
      + (enabled ? ' checked' : '') + '><i></i></label></div>';
    let body;
    if (!enabled) {
      body = '<p>Off: nothing runs. Turn it on while you stream with OBS: game and window capture can\'t see the overlays on your screen, but an OBS Browser Source can.</p>';
    } else {
      for (let i = 0; i < 6 && !(info && info.port); i++) {
        await sleep(400);
        try { info = await invoke('stream_info', {}); } catch (e) { /* still none */ }
      }
      if (!(info && info.port)) {
        body = '<p>The local server could not start (ports 24060–24069 are busy).</p>';
      } else {
        const base = 'http://127.0.0.1:' + info.port + '/';
        const all = base + 'all.html?k=' + info.key;
        let layout = null;
        try { layout = await invoke('get_overlay_cfg', {}); } catch (e) { layout = null; }
        const size = info.w && info.h ? ': <b>' + info.w + ' × ' + info.h + '</b>' : ' (start osu! to see it here)';
        const scale = info.sf ? Math.round(info.sf * 100) + '%' : '?';
        body = '<p>In OBS, add a <b>Browser Source</b> over your game capture with this address, its <b>Width</b> and <b>Height</b> set to your game\'s size'
          + size + '. <b>Copy</b> it from here: Open adds a dark backdrop to judge the layout by.</p>'
          + addressRow('All overlays', 'game size', all, all + '&preview=1')
          + '<div class="st-zoom"><label for="st-zoom">Overlay size on stream</label> <input type="range" id="st-zoom" min="50" max="200" step="5" value="'
          + pct + '"> <span id="st-zoomv">' + pct + '%</span><p>Display scale ' + scale
          + ': drag it if the overlays look too small or too big on stream.</p></div>'
          + '<p><b>' + onStream(layout) + '</b> of your overlays are on stream, each at its place in the game: choose which with <b>OBS</b> in the list above. They hide while osu! isn\'t the focused window; keep the app running while you stream.</p>'
          // Each state is one whole sentence, so each reads whole in every language.
          + '<p class="st-links"><span>' + (info.has_token ? '✓ The stream pages share your sign-in.' : '✗ The stream pages are not signed in: sign in on the Account tab.')
          + '</span> <span>' + (info.has_state ? '✓ Overlay data reaches them.' : '… Overlay data is starting.') + '</span></p>'
          + '<details><summary>One overlay per source</summary>'
          + STREAM_PAGES.map(([label, name, page, sz]) => addressRow(name, sz, base + page + '?w=' + label + '&k=' + info.key)).join('')
          + '</details><p>The addresses hold a private key: keep them off stream.</p>';
      }
    }
    drawn = { token: !!(info && info.has_token), state: !!(info && info.has_state), enabled };
    if (!host) return;
    host.innerHTML = head + body;
    hook(host);
  }

  function hook(host) {
    host.onclick = (e) => {
      if (U.copyClick(e)) return;
      const el = e.target && e.target.closest ? e.target.closest('[data-open]') : null;
      if (el) invoke('open_url', { url: el.getAttribute('data-open') }).catch(() => {});
    };
    const zoom = host.querySelector('#st-zoom');
    if (zoom) {
      zoom.oninput = () => {
        storeSet('stream_zoom', String(zoom.value));
        const v = host.querySelector('#st-zoomv');
        if (v) v.textContent = zoom.value + '%';
        push();
      };
    }
    const box = host.querySelector('#st-on');
    if (box) {
      box.onchange = () => {
        invoke('stream_set_enabled', { on: box.checked }).catch(() => {});
        setTimeout(render, 300);
      };
    }
  }

  // What the card last showed: it is drawn again when the stream's state moves under it.
  let drawn = null;
  function follow() {
    invoke('stream_info', {}).then((info) => {
      const on = !!(info && info.enabled);
      const moved = drawn && (drawn.enabled !== on || (on && (drawn.token !== !!info.has_token || drawn.state !== !!info.has_state)));
      if (on !== enabled) {
        enabled = on;
        if (on) push();
      }
      if (moved) render();
    }, () => {});
  }

  function start() {
    setInterval(push, 1000);
    setInterval(follow, 3000);
    if (typeof Run !== 'undefined' && Run.subscribe) Run.subscribe(soon);
    window.addEventListener('storage', soon);
    // Signing in or out changes what the stream pages share: the card says so once it is passed on.
    window.addEventListener('storage', (e) => { if (e && e.key === 'token') setTimeout(render, 400); });
    window.addEventListener('banner', soon);
    appListen('notice-push', (e) => {
      const n = (e && e.payload) || {};
      const now = Date.now();
      cards = cards.filter((c) => c.id !== n.id);
      cards.push({
        id: n.id, icon: n.icon, avatar: n.avatar, title: n.title, text: n.text,
        until: now + (n.ttl == null ? 8000 : n.ttl), rev: now,
      });
      soon();
    });
    appListen('notice-drop', (e) => {
      const id = e ? e.payload : undefined;
      cards = cards.filter((c) => c.id !== id);
      soon();
    });
    document.addEventListener('click', (e) => {
      const tab = e.target && e.target.closest ? e.target.closest('[data-tab="overlays"]') : null;
      if (tab) setTimeout(render, 80);
    });
    render();
  }

  start();
  return { render, push, get enabled() { return enabled; }, get cards() { return cards.slice(); } };
})();
