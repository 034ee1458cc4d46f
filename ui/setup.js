// The first-run checklist at the top of Home: the hub key, tosu, osu!, the account and a tip. It
// offers to install tosu when none is found and quietly restarts a tosu that stays out of reach;
// once all is in order it folds into an "All set" chip in the Home header. It reads the
// launcher's globals (lcTosu, lcEnv, refreshLauncher), which load before it.
(function setup() {
  'use strict';
  if (typeof document === 'undefined') return;
  const card = () => document.getElementById('setup-card');
  if (!card()) return;

  const HEAL_AFTER_MS = 15000;
  const HEAL_GAP_MS = 90000;
  const TOSU_MAKER = 'KotRikD';

  let installing = false;
  let intoDir = '';
  let msg = '';
  let busy = '';
  let keyMsg = '';
  let keyBad = false;
  let openPref = storeGet('setup_open') === '1';
  let sig = '';
  let downSince = 0;
  let healAt = 0;

  const esc = (v) => U.esc(v);
  const launcherTosu = () => (typeof lcTosu === 'object' && lcTosu ? lcTosu : { running: false, found: true });
  const launcherEnv = () => (typeof lcEnv === 'object' && lcEnv ? lcEnv : { running: false, stable: false });
  const hubKey = () => (typeof HubKey === 'object' && HubKey ? HubKey : null);
  const signedIn = () => { try { return !!(Auth && Auth.token); } catch (e) { return false; } };

  function gather() {
    const k = hubKey();
    const t = launcherTosu();
    const env = launcherEnv();
    const s = {
      connected: window.__tosuUp === true,
      tosuRunning: !!t.running,
      tosuFound: t.found !== false,
      running: !!env.running,
      stable: !!env.stable,
      signed: signedIn(),
      key: k ? k.nice() : U.hubKeyName(),
      picked: k ? k.picked() : storeGet('hub_key_picked') === '1',
      keyBusy: !!(k && k.busy),
      keyBlocked: k ? k.blocked || '' : '',
    };
    s.allWell = s.connected && s.signed && s.picked && !s.keyBusy && !s.keyBlocked;
    s.shown = !s.allWell || openPref;
    return s;
  }

  function row(state, title, text, buttons) {
    const mark = state === 'ok' ? '✓' : state === 'warn' ? '!' : '○';
    return '<div class="su-row ' + state + '"><span class="su-mark">' + mark + '</span><div class="su-body">'
      + '<b class="su-title">' + title + '</b><p class="su-text muted">' + text + '</p>'
      + (buttons ? '<div class="su-btns">' + buttons + '</div>' : '') + '</div></div>';
  }
  const btn = (act, label, ghost) => '<button type="button" class="btn sm' + (ghost ? ' ghost' : '') + '" data-su="' + act + '"'
    + (busy && (act === 'open' || act === 'fix') ? ' disabled' : '') + '>' + esc(label) + '</button>';

  function keyNote() {
    if (!keyMsg) return '';
    return keyBad ? '<p class="su-note err">' + esc(keyMsg) + '</p>' : '<p class="su-note small muted">' + esc(keyMsg) + '</p>';
  }

  function keyRow(s) {
    if (s.keyBusy) {
      return row('warn', 'The hub key is taken by another program',
        "Another program holds this key first (a shortcut of your desktop, for one), so it can't open the hub. Pick another key.",
        '<kbd data-no-i18n>' + esc(s.key) + '</kbd>' + btn('key', 'Change key') + keyNote());
    }
    if (s.keyBlocked) {
      return row('warn', 'osu! was in exclusive fullscreen',
        "You pressed the hub key, but nothing can be drawn over osu! in exclusive fullscreen. In osu!'s settings, set the display mode to Borderless (or Windowed): then the hub opens over the game.",
        btn('seen', 'Got it') + keyNote());
    }
    return row(s.picked ? 'ok' : 'todo', 'Open this menu with <kbd data-no-i18n>' + esc(s.key) + '</kbd>',
      'Press it in osu! any time to open the hub over the game. Want another key? Press Change, then the key (or a combo like Ctrl + Alt + O).',
      btn('key', 'Change key', s.picked) + (s.picked ? '' : btn('keep', 'Keep ' + s.key)) + keyNote());
  }

  function tosuRow(s) {
    if (s.connected) return row('ok', 'tosu is connected', 'The overlays can read the game.', '');
    if (s.tosuRunning) {
      return row('warn', "tosu is running, but the app can't reach it",
        'Its allow-list probably misses the app. Fix adds it and restarts tosu.',
        btn('fix', busy === 'fix' ? 'Fixing…' : 'Fix tosu') + errLine());
    }
    if (s.tosuFound) {
      return row('warn', 'tosu is not running', 'It reads the game for the overlays. The app normally starts it by itself.',
        btn('open', busy === 'open' ? 'Starting…' : 'Open tosu') + errLine());
    }
    if (installing) {
      return row('todo', 'Installing tosu…',
        'Downloading the latest tosu from GitHub and setting it up for you. This takes a few seconds.', '');
    }
    const text = 'The overlays read the game through <b>tosu</b>, a free open-source program by ' + esc(TOSU_MAKER)
      + ' (<a href="#" data-su="site">' + esc(TOSU_PAGE.replace(/^https:\/\//, '')) + '</a>). '
      + 'Install downloads its latest release from GitHub into the app\'s folder and starts it. Nothing is downloaded unless you press Install.';
    const buttons = '<div class="su-into"><span class="muted">Install into</span> <code title="Where tosu will be put">'
      + esc(intoDir) + '</code> ' + btn('into', 'Change…', true) + '</div>'
      + btn('install', 'Install tosu') + btn('browse', 'I have it: choose tosu…', true)
      + btn('site', 'I\'ll download it myself ↗', true) + errLine();
    return row('warn', 'Install tosu?', text, buttons);
  }
  function errLine() { return msg ? '<p class="su-note err">' + esc(msg) + '</p>' : ''; }
  // A client that would not start: which one, and why, under the buttons of the osu! row.
  let launchFail = null;
  function launch(which) {
    return appInvoke('launch_osu', { which }).then(() => {
      if (launchFail) { launchFail = null; draw(true); }
    }, (e) => {
      launchFail = { which, text: errText(e) };
      draw(true);
    });
  }
  function launchLine() {
    if (!launchFail) return '';
    const lazer = launchFail.which === 'lazer';
    return '<p class="su-note err">' + esc((lazer ? 'osu!lazer' : 'osu!stable') + ' did not start: ' + launchFail.text) + '</p>'
      + (lazer ? '<p class="su-note">' + esc('Not installed yet? Get osu!lazer from osu.ppy.sh, start it once, then press osu!lazer here again.') + '</p>'
        + btn('getlazer', 'Get osu!lazer ↗', true) : '');
  }

  function osuRow(s) {
    if (s.running) {
      return row('ok', 'osu!' + (s.stable ? 'stable' : 'lazer') + ' is running',
        'The overlays show on top of it while it is focused.', '');
    }
    return row('todo', 'Open osu!', 'Start the game — the overlays appear over it.',
      btn('lazer', 'osu!lazer') + btn('stable', 'osu!stable', true) + launchLine());
  }

  function accountRow(s) {
    if (s.signed) return row('ok', 'Signed in', 'Runs and rooms are saved to your account.', '');
    return row('todo', 'Sign in with osu!',
      'Needed to save runs, join rooms and appear on leaderboards. Your password is never shared.', btn('signin', 'Sign in'));
  }

  function draw(force) {
    const s = gather();
    const now = JSON.stringify([installing, s.key, s.picked, s.keyBusy, s.keyBlocked, keyMsg, s.connected,
      [s.tosuRunning, s.tosuFound], s.running, s.stable, s.signed, msg, busy, s.shown, s.allWell]);
    if (!force && now === sig) return;
    sig = now;
    const box = card();
    const acts = document.getElementById('hm-acts');
    if (!box) return;
    if (!s.shown) {
      box.hidden = true;
      box.innerHTML = '';
      if (acts) {
        acts.innerHTML = '<button type="button" class="chip su-chip" data-su="unfold" title="Show the setup steps">✓ All set</button>';
      }
      return;
    }
    if (acts && acts.querySelector('[data-su="unfold"]')) acts.innerHTML = '';
    box.hidden = false;
    const head = s.allWell
      ? '<div class="su-head"><div><h3>You\'re all set</h3><p class="muted">Everything is connected.</p></div>'
        + btn('hide', 'Hide steps', true) + '</div>'
      : '<div class="su-head"><div><h3>Get set up</h3><p class="muted">A few quick things and the overlays work.</p></div></div>';
    box.innerHTML = head + keyRow(s) + tosuRow(s) + osuRow(s) + accountRow(s)
      + row('todo', 'Make it yours', 'Overlays tab: place and resize every overlay. Speedrun tab: pick a goal, then play any map.',
        btn('overlays', 'Open overlays', true));
  }

  function refresh() {
    sig = '';
    const again = typeof refreshLauncher === 'function' ? refreshLauncher() : null;
    draw(true);
    return Promise.resolve(again).then(() => draw(), () => draw());
  }

  function setOpen(on) {
    openPref = on;
    storeSet('setup_open', on ? '1' : '0');
    draw(true);
  }

  function install() {
    if (installing) return;
    installing = true;
    msg = '';
    draw();
    appInvoke('tosu_install', { dir: intoDir ? intoDir : null }).then(() => { msg = ''; }, (e) => { msg = errText(e); })
      .then(() => {
        installing = false;
        refresh();
        setTimeout(refresh, 2500);
      });
  }

  function startOrFix(which) {
    if (busy) return;
    busy = which;
    draw();
    appInvoke(which === 'fix' ? 'tosu_fix' : 'tosu_start').catch((e) => { msg = errText(e); draw(); });
    setTimeout(() => { busy = ''; refresh(); }, 4000);
  }

  function clickTab(name) {
    const tab = document.querySelector('.tab[data-tab="' + name + '"]');
    if (tab) tab.click();
  }

  const ACTIONS = {
    install,
    open: () => startOrFix('open'),
    fix: () => startOrFix('fix'),
    browse: () => appInvoke('tosu_browse').then((p) => {
      if (typeof p === 'string' && p) { msg = ''; refresh(); }
    }, (e) => { msg = errText(e); draw(); }),
    into: () => appInvoke('pick_folder', { title: 'Where should tosu be installed?', start: intoDir || null }).then((p) => {
      if (typeof p === 'string' && p) { intoDir = p; draw(true); }
    }, (e) => { msg = errText(e); draw(); }),
    site: () => { appInvoke('open_url', { url: TOSU_LATEST }).catch(() => {}); },
    lazer: () => launch('lazer'),
    stable: () => launch('stable'),
    getlazer: () => { appInvoke('open_url', { url: 'https://osu.ppy.sh/home/download' }).catch((e) => { msg = errText(e); draw(true); }); },
    signin: () => clickTab('account'),
    overlays: () => clickTab('overlays'),
    keep: () => { storeSet('hub_key_picked', '1'); keyMsg = ''; draw(); },
    seen: () => { const k = hubKey(); if (k) k.seen(); keyMsg = ''; draw(); },
    key: (el) => {
      const k = hubKey();
      if (!k) return;
      k.picker(el, (note, bad) => { keyMsg = note; keyBad = !!bad; draw(true); });
    },
    hide: () => setOpen(!openPref),
    unfold: () => setOpen(true),
  };

  document.addEventListener('click', (e) => {
    const el = e.target && typeof e.target.closest === 'function' ? e.target.closest('[data-su]') : null;
    if (!el || el.disabled) return;
    const act = ACTIONS[el.getAttribute('data-su')];
    if (!act) return;
    e.preventDefault();
    try {
      const r = act(el);
      if (r && typeof r.catch === 'function') r.catch((err) => { msg = errText(err); draw(); });
    } catch (err) { msg = errText(err); draw(); }
  });
  window.addEventListener('hub-key', () => draw());
  window.addEventListener('tosu-changed', () => draw());

  // tosu found but out of reach is started (or fixed) without a press: one more pass to come up
  // by itself, then 15 s, then at most once every 90 s. No elevation prompt comes from here.
  function heal() {
    if (window.__tosuUp === true || installing || busy) { downSince = 0; return Promise.resolve(); }
    return Promise.all([appInvoke('tosu_info'), appInvoke('overlay_env')]).then(([t]) => {
      if (window.__tosuUp === true || !t || !t.found) { downSince = 0; return; }
      const now = Date.now();
      if (!downSince) { downSince = now; return; }
      if (now - downSince < HEAL_AFTER_MS) return;
      if (healAt && now - healAt < HEAL_GAP_MS) return;
      healAt = now;
      const call = t.running ? appInvoke('tosu_fix', { elevate: false }) : appInvoke('tosu_start');
      return call.catch(() => {});
    }, () => {});
  }

  appInvoke('tosu_default_path').then((p) => { if (typeof p === 'string') { intoDir = p; draw(true); } }, () => {});
  draw();
  setInterval(draw, 1200);
  setInterval(heal, 5000);
})();
