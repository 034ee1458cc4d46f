// The player's overlays inside osu! through tosu's in-game overlay, which also draws over
// exclusive fullscreen: the counter is installed into tosu, placed in tosu's in-game settings at
// the game's size over tosu's own settings socket and kept there; the hub shows how it stands in
// the line `ig-line` and, when something needs the player, the card `ov-ingame`.
const InGame = (function inGame() {
  'use strict';
  const FOLDER = 'mireloquin';
  const TOSU_WS = 'ws://127.0.0.1:24050/websocket/commands?l=__ingame__';
  const OFF_KEY = 'ig_off';

  const auto = { busy: false, tries: 0, last: 0, held: 0 };
  let sizing = 0;

  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  const isOff = () => storeGet(OFF_KEY) === '1';
  const byId = (id) => (typeof document === 'undefined' ? null : document.getElementById(id));

  const asError = (e) => (e && typeof e === 'object' && typeof e.message === 'string' ? e : new Error(String(e)));

  // One exchange on tosu's settings socket: fn gets tosu's settings, a save and done.
  function tosuCall(fn, timeout = 6000) {
    return new Promise((resolve, reject) => {
      let ws = null;
      let over = false;
      const close = () => { try { if (ws) ws.close(); } catch (e) { /* already closed */ } };
      const finish = (value, error) => {
        if (over) return;
        over = true;
        clearTimeout(timer);
        close();
        if (error) reject(asError(error)); else resolve(value);
      };
      const timer = setTimeout(() => finish(undefined, new Error('tosu did not answer')), timeout);
      try {
        ws = new WebSocket(TOSU_WS);
      } catch (e) {
        over = true;
        clearTimeout(timer);
        reject(asError(e));
        return;
      }
      const send = (text) => { try { ws.send(text); } catch (e) { /* the next exchange tries again */ } };
      const save = (settings) => {
        const text = JSON.stringify(settings);
        send('saveSettings:__ingame__:' + text);
        // saveSettings writes tosu's file; updateSettings is what the running overlay listens to,
        // without it the overlay keeps tosu's 300 by 300 until the game restarts.
        setTimeout(() => send('updateSettings:__ingame__:' + text), 150);
      };
      ws.onopen = () => send('getSettings:__ingame__:');
      ws.onmessage = (ev) => {
        let m;
        try { m = JSON.parse(typeof ev.data === 'string' ? ev.data : String(ev.data)); } catch (e) { return; }
        if (!m || m.command !== 'getSettings') return;
        try { fn(m.message, save, finish); } catch (e) { finish(undefined, e); }
      };
      ws.onerror = () => finish(undefined, new Error('could not reach tosu'));
    });
  }

  function defaults() {
    return { obs_profile: 'default', ingame_profile: 'default', profiles: [{ id: 'default', name: 'default', overlays: [] }] };
  }

  const UNKNOWN_FORM = 'tosu sent settings in a form the app does not know';
  // tosu's settings as they are, the default only where tosu has none yet; any other shape is
  // left alone, since saving over it would lose the player's own overlays.
  function settingsOf(message) {
    if (message == null || message === '') return defaults();
    if (typeof message !== 'object' || Array.isArray(message)) return null;
    if (Object.keys(message).length === 0) return defaults();
    return Array.isArray(message.profiles) ? message : null;
  }

  function place(w, h) {
    return tosuCall((message, save, done) => {
      const settings = settingsOf(message);
      if (!settings) {
        const e = new Error(UNKNOWN_FORM);
        e.unknownForm = true;
        done(undefined, e);
        return;
      }
      if (!settings.profiles.length) settings.profiles.push({ id: 'default', name: 'default', overlays: [] });
      const profile = settings.profiles.find((p) => p && p.id === settings.ingame_profile) || settings.profiles[0];
      if (!Array.isArray(profile.overlays)) profile.overlays = [];
      let entry = profile.overlays.find((o) => o && o.folderName === FOLDER);
      if (!entry) {
        const top = profile.overlays.reduce((m, o) => Math.max(m, Number(o && o.id) || 0), 0);
        entry = { _enabled: true, _settings: false, id: top + 1, folderName: FOLDER, url: 'tosu://server/' + FOLDER, z_index: 1 };
        profile.overlays.push(entry);
      }
      Object.assign(entry, { _enabled: true, width: w, height: h, top: 0, left: 0, scale: 1 });
      save(settings);
      setTimeout(() => done(true), 400);
    });
  }

  function status() {
    return appInvoke('tosu_overlay_status').then((st) => (st && typeof st === 'object' ? st : { tosu: false }),
      () => ({ tosu: false }));
  }

  function ready(st) {
    return !!(st && st.tosu && st.enabled && st.installed && st.placed && st.entry
      && st.entry.width === st.w && st.entry.height === st.h && !st.needs_restart);
  }

  function note(box, quiet, text) {
    const n = box && typeof box.querySelector === 'function' ? box.querySelector('.ig-note') : null;
    if (n) n.textContent = text;
    if (!quiet) {
      const line = byId('ig-line');
      if (line) line.textContent = text;
    }
  }

  async function setup(box, quiet) {
    let st;
    try {
      note(box, quiet, 'Installing…');
      const inst = await appInvoke('tosu_overlay_install');
      st = await status();
      if (inst && inst.restart) {
        note(box, quiet, 'Restarting tosu so it loads the in-game overlay…');
        await appInvoke('tosu_fix', { elevate: !quiet });
        await wait(2500);
      } else if (!st.running) {
        note(box, quiet, 'Starting tosu…');
        await appInvoke('tosu_start');
        await wait(2500);
      }
      st = await status();
      note(box, quiet, 'Placing the overlay in the game…');
    } catch (e) {
      note(box, quiet, errText(e));
      await render();
      return false;
    }
    let last = null;
    for (let i = 0; i < 8; i++) {
      try {
        await place(st.w, st.h);
        last = null;
        break;
      } catch (e) {
        last = e;
        if (e && e.unknownForm) break;
        await wait(1200);
      }
    }
    if (last && last.unknownForm) {
      note(box, quiet, errText(last));
      return false;
    }
    if (last) {
      note(box, quiet, 'Installed, but tosu is not answering yet (' + errText(last) + '). Press the button again once tosu is running.');
      return false;
    }
    await render();
    return true;
  }

  const pause = () => (auto.tries >= 3 ? 600000 : 60000);

  // One counted attempt of the self-acting set-up: busy while it runs, stamped and counted.
  async function attempt(work) {
    auto.busy = true;
    auto.last = Date.now();
    auto.tries += 1;
    try { await work(); } finally { auto.busy = false; }
  }
  const fixQuietly = (settle) => attempt(async () => {
    try {
      await appInvoke('tosu_fix', { elevate: false });
      if (settle) await wait(settle);
    } catch (e) { /* the card says what to do */ }
  });

  // A map in play on the hub's last tosu frame (one at most 10 s old): tosu is not stopped under
  // the player. The set-up goes on at the next screen change.
  function inPlay() {
    const f = typeof Tosu !== 'undefined' ? Tosu._last : null;
    const seen = typeof Tosu !== 'undefined' ? Tosu._seenAt : 0;
    return !!(f && f.menu && f.menu.state === 2 && Date.now() - seen <= 10000);
  }
  function afterPlay() {
    if (auto.held) return;
    auto.held = setInterval(() => {
      if (inPlay()) return;
      clearInterval(auto.held);
      auto.held = 0;
      autoSetup().catch(() => {});
    }, 500);
  }

  async function autoSetup() {
    if (isOff()) return;
    if (inPlay()) { afterPlay(); return; }
    if (auto.busy || (auto.last && Date.now() - auto.last < pause())) return;
    let env;
    try { env = await appInvoke('overlay_env'); } catch (e) { return; }
    if (!env || typeof env !== 'object') return;
    // osu!lazer is left alone.
    if (env.running && !env.stable) return;
    if (!env.running) {
      let info;
      try { info = await appInvoke('launcher_info'); } catch (e) { return; }
      if (!info || info.stable !== true) return;
      const st = await status();
      if (st.tosu && !st.needs_restart) auto.tries = 0;
      if (st.tosu && st.running && st.installed && st.enabled && st.needs_restart) await fixQuietly(0);
      // No game running: tosu and its overlay program are only made ready for the next start.
      return;
    }
    const st = await status();
    if (!st.tosu || ready(st)) {
      if (st.tosu) auto.tries = 0;
      return;
    }
    if (st.needs_restart && st.running && st.installed && st.enabled) {
      await fixQuietly(3000);
      return;
    }
    await attempt(() => setup(byId('ov-ingame'), true));
  }

  const LINES = {
    notosu: ["tosu wasn't found, so nothing is drawn inside the game.", ''],
    off: ['off.', '<button type="button" class="btn ghost sm" data-ig-on>Turn on</button>'],
    ready: ['ready, so your overlays show in exclusive fullscreen too.', '<button type="button" class="btn ghost sm" data-ig-off>Turn off</button>'],
    unset: ['not set up. Only needed for exclusive fullscreen.', '<button type="button" class="btn ghost sm" data-ig-on>Set it up</button>'],
    bad: ['needs a look, below.', ''],
  };

  function stateOf(st, off, stableKnown) {
    const sized = !st.entry || (st.entry.width === st.w && st.entry.height === st.h);
    if (!st.tosu) return 'notosu';
    if (off) return 'off';
    if (st.enabled && st.installed && st.placed && sized && !st.needs_restart) return 'ready';
    if (stableKnown || st.installed) return 'bad';
    return 'unset';
  }

  async function render() {
    const card = byId('ov-ingame');
    if (!card) return;
    const st = await status();
    const off = isOff();
    let stableKnown = false;
    try { const info = await appInvoke('launcher_info'); stableKnown = !!(info && info.stable); } catch (e) { /* not known */ }
    const state = stateOf(st, off, stableKnown);
    const line = byId('ig-line');
    if (line) {
      const [text, button] = LINES[state];
      line.innerHTML = '<b>Inside the game (tosu):</b> ' + U.esc(text) + (button ? ' ' + button : '');
    }
    if (state !== 'bad') {
      card.hidden = true;
      return;
    }
    const reason = !st.enabled || !st.installed || !st.placed ? "Your overlays aren't set up inside the game yet."
      : st.needs_restart ? 'tosu needs a restart to draw inside the game.'
        : "The in-game overlay doesn't have your game's size.";
    const foreign = st.foreign
      ? 'A folder named mireloquin that this app did not create is in tosu\'s counters: setting up moves it aside (mireloquin.backup-…) and keeps it.'
      : '';
    card.innerHTML = '<h3>Inside the game (tosu)</h3>'
      + '<p>⚠ ' + U.esc(reason) + ' <small class="muted">tosu draws your overlays inside osu!, also in exclusive fullscreen. Nothing in osu! itself is changed.</small></p>'
      + '<div class="ig-btns"><button type="button" class="btn" data-ig-on>Fix it</button> '
      + '<button type="button" class="btn ghost" data-ig-off>Turn off</button></div>'
      + '<p class="ig-note small muted">' + U.esc(foreign) + '</p>';
    card.hidden = false;
  }

  function onSmall() {
    const now = Date.now();
    if (sizing && now - sizing < 2500) return;
    sizing = now;
    status().then((st) => {
      if (st.tosu && st.enabled && st.installed) return place(st.w, st.h);
      return null;
    }).catch(() => {});
  }

  if (typeof document !== 'undefined') {
    document.addEventListener('click', (e) => {
      const t = e.target && typeof e.target.closest === 'function' ? e.target : null;
      if (!t) return;
      if (t.closest('[data-ig-on]')) {
        storeDel(OFF_KEY);
        auto.tries = 0;
        setup(byId('ov-ingame'), false).catch(() => {});
      } else if (t.closest('[data-ig-off]')) {
        storeSet(OFF_KEY, '1');
        appInvoke('tosu_overlay_remove').catch(() => {}).then(() => render());
      } else if (t.closest('[data-tab="overlays"]')) {
        setTimeout(() => { render().catch(() => {}); }, 120);
      }
    });
    appListen('osu-client', (e) => {
      const p = e && e.payload && typeof e.payload === 'object' ? e.payload : {};
      // tosu's overlay program stops about 10 s after the game closes and is brought back at once.
      if (!p.running) setTimeout(() => { autoSetup().catch(() => {}); }, 13000);
      else if (p.stable) setTimeout(() => { autoSetup().catch(() => {}); }, 1500);
    });
    appListen('overlay-small', onSmall);
    render().catch(() => {});
    setTimeout(() => {
      autoSetup().catch(() => {});
      setInterval(() => { autoSetup().catch(() => {}); }, 30000);
    }, 4000);
  }

  return { render, place, autoSetup, tosuCall, status, setup, ready };
})();
window.InGame = InGame;
