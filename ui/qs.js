// Quick settings: the small box under the top bar for the player's status, what friends see, who
// may watch, notifications, result cards, the taskbar and the language. It also answers
// __notifyPrefs for every page that asks whether a kind of notification is wanted.
(function quickSettings() {
  'use strict';

  const NOTIFY_KEYS = ['room', 'rank1', 'friends', 'sound', 'spec'];
  // Notification preferences: every member on unless app_notify says otherwise.
  function notifyPrefs() {
    const out = {};
    for (const k of NOTIFY_KEYS) out[k] = true;
    const saved = storeJson('app_notify');
    if (saved) for (const k of NOTIFY_KEYS) if (typeof saved[k] === 'boolean') out[k] = saved[k];
    return out;
  }
  window.__notifyPrefs = notifyPrefs;

  const box = document.getElementById('qs');
  const btn = document.getElementById('qs-btn');
  if (!box || !btn) return;

  const STATUS = [
    ['online', 'Online', '#5dd68a'], ['dnd', 'Do not disturb', '#ff5d6c'],
    ['brb', 'Be right back', '#ffc857'], ['invisible', 'Invisible', '#8b8b93'],
  ];
  const WHO = [['everyone', 'Everyone'], ['friends', 'Friends'], ['nobody', 'Nobody']];
  const WHO_KEYS = WHO.map((w) => w[0]);
  let taskbar = true;
  let isOpen = false;

  const presenceModule = () => {
    const p = window.__presence;
    return p && typeof p === 'object' ? p : null;
  };
  function prefs() {
    const p = presenceModule();
    let v = null;
    try { v = p && typeof p.get === 'function' ? p.get() : null; } catch (e) { v = null; }
    const pr = v && typeof v === 'object' ? v : {};
    const status = STATUS.some((s) => s[0] === pr.status) ? pr.status : 'online';
    const vis = WHO_KEYS.includes(pr.vis) ? pr.vis : 'everyone';
    const svis = WHO_KEYS.includes(pr.spectate_vis) ? pr.spectate_vis : (pr.spectate === false ? 'nobody' : 'everyone');
    return { status, vis, spectate_vis: svis, show_map: pr.show_map !== false, show_live: pr.show_live !== false };
  }
  function setPresence(patch) {
    const p = presenceModule();
    if (!p || typeof p.set !== 'function') return;
    try { Promise.resolve(p.set(patch)).catch(() => {}); } catch (e) { /* kept as it was */ }
  }
  const flagOn = (key) => storeGet(key) !== '0';

  function dot() {
    const d = btn.querySelector('.qs-dot');
    if (!d) return;
    const st = STATUS.find((s) => s[0] === prefs().status);
    const colour = st ? st[2] : STATUS[0][2];
    if (d.style.background !== colour) d.style.background = colour;
  }

  const sw = (kind, key, text, on) => '<label class="qs-sw"><input type="checkbox" data-qs="' + kind + ':' + key + '"'
    + (on ? ' checked' : '') + '><span class="sw"></span><b>' + text + '</b></label>';
  const seg = (attr, current, list) => '<div class="seg qs-seg">' + list.map(([k, name]) => '<button type="button" ' + attr
    + '="' + k + '"' + (k === current ? ' class="on"' : '') + '>' + name + '</button>').join('') + '</div>';
  const note = (text) => '<p class="qs-note">' + text + '</p>';
  const head = (text) => '<h4 class="qs-h">' + text + '</h4>';

  function draw() {
    dot();
    const pr = prefs();
    const n = notifyPrefs();
    let lang = 'en';
    try { if (typeof I18N !== 'undefined' && I18N && I18N.lang === 'pl') lang = 'pl'; } catch (e) { lang = 'en'; }
    box.innerHTML = '<div class="qs-top"><b>Quick settings</b><button type="button" class="qs-x" data-qs-close title="Close">✕</button></div>'
      + head('Status') + '<div class="qs-sts">' + STATUS.map(([k, name, colour]) => '<button type="button" class="qs-st'
        + (k === pr.status ? ' on' : '') + '" data-st="' + k + '"><i class="st-dot" style="background:' + colour + '"></i>' + name + '</button>').join('') + '</div>'
      + head('Who sees what you play') + seg('data-vis', pr.vis, WHO)
      + sw('p', 'show_map', 'The map I am on', pr.show_map) + sw('p', 'show_live', 'Live score, accuracy and combo', pr.show_live)
      + head('Who can watch me play') + seg('data-svis', pr.spectate_vis, WHO)
      + note('Live, in the app and on the website: your cursor, keys, hits and the map. Nothing is sent while nobody watches.')
      + head('Notifications')
      + sw('n', 'room', 'Room chat', n.room) + sw('n', 'rank1', 'Someone takes #1', n.rank1)
      + sw('n', 'friends', 'Friend messages and invites', n.friends) + sw('n', 'sound', 'Sound when a speedrun ends', n.sound)
      + sw('n', 'spec', "My watchers' chat in the game", n.spec)
      + note('Do not disturb silences all of them.')
      + head('Result card')
      + sw('r', 'auto_results', 'After maps of your active room', flagOn('auto_results'))
      + sw('r', 'results_run', 'After each play of a speedrun', flagOn('results_run'))
      + sw('r', 'run_review_anim', 'Animations (counting, climbing list)', flagOn('run_review_anim'))
      + note('The card with your score, pp and where it puts you, shown in the hub after a play.')
      + head('App')
      + sw('a', 'taskbar', 'Keep Mireloquin in the taskbar', taskbar)
      + note('Closing the window (or playing osu!) leaves it minimised in the taskbar, one click away. Off: it hides in the tray.')
      + sw('r', 'report_on_close', 'Your session when osu! closes', flagOn('report_on_close'))
      + note('After a session, the app opens on it: its replays to watch, clip or make a video of, its numbers a click away.')
      + head('Language')
      + '<div class="seg qs-seg" data-no-i18n>' + [['en', 'English'], ['pl', 'Polski']].map(([k, name]) => '<button type="button" data-qs-lang="'
        + k + '"' + (k === lang ? ' class="on"' : '') + '>' + name + '</button>').join('') + '</div>';
  }

  function open(want) {
    const next = want === true || want === false ? want : !isOpen;
    if (next === isOpen && next) { draw(); return; }
    isOpen = next;
    if (isOpen) draw();
    box.hidden = !isOpen;
    box.classList.toggle('open', isOpen);
    box.setAttribute('aria-hidden', isOpen ? 'false' : 'true');
    btn.classList.toggle('on', isOpen);
  }
  window.__qs = { open, draw };

  btn.addEventListener('click', (e) => {
    e.stopPropagation();
    open();
  });
  document.addEventListener('click', (e) => {
    if (!isOpen) return;
    // The path as dispatched: a button redrawn by its own click is no longer inside the box.
    const path = typeof e.composedPath === 'function' ? e.composedPath() : [e.target];
    if (path.includes(box) || path.includes(btn)) return;
    open(false);
  });
  document.addEventListener('keydown', (e) => {
    if (!isOpen || e.key !== 'Escape') return;
    e.stopPropagation();
    e.preventDefault();
    open(false);
  }, true);

  box.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target : e.target && e.target.parentElement;
    if (!t) return;
    if (t.closest('[data-qs-close]')) { open(false); return; }
    const st = t.closest('[data-st]');
    if (st) { setPresence({ status: st.getAttribute('data-st') }); draw(); return; }
    const vis = t.closest('[data-vis]');
    if (vis) { setPresence({ vis: vis.getAttribute('data-vis') }); draw(); return; }
    const svis = t.closest('[data-svis]');
    if (svis) { setPresence({ spectate_vis: svis.getAttribute('data-svis') }); draw(); return; }
    const lang = t.closest('[data-qs-lang]');
    if (lang) {
      try { if (typeof I18N !== 'undefined' && I18N && typeof I18N.set === 'function') I18N.set(lang.getAttribute('data-qs-lang')); }
      catch (err) { /* no localisation here */ }
      setTimeout(draw, 60);
    }
  });
  box.addEventListener('change', (e) => {
    const input = e.target;
    const mark = input && input.getAttribute ? input.getAttribute('data-qs') : null;
    if (!mark) return;
    const kind = mark.slice(0, 1);
    const key = mark.slice(2);
    const on = !!input.checked;
    if (kind === 'p') setPresence({ [key]: on });
    else if (kind === 'a') {
      taskbar = on;
      appInvoke('taskbar_keep_set', { on }).catch(() => {});
    } else if (kind === 'r') {
      storeSet(key, on ? '1' : '0');
      for (const other of document.querySelectorAll('input[type="checkbox"][data-rv-flag], input[type="checkbox"][data-flag]')) {
        if (other === input) continue;
        if (other.getAttribute('data-rv-flag') === key || other.getAttribute('data-flag') === key) other.checked = on;
      }
    } else if (kind === 'n') {
      const n = notifyPrefs();
      n[key] = on;
      storeSet('app_notify', JSON.stringify(n));
    }
  });

  window.addEventListener('langchange', () => { setTimeout(draw, 60); });
  const p = presenceModule();
  if (p && typeof p.subscribe === 'function') {
    try { p.subscribe(() => { dot(); if (isOpen) draw(); }); } catch (e) { /* the dot stays */ }
  }
  draw();
  appInvoke('taskbar_keep_get').then((v) => {
    taskbar = v !== false;
    if (isOpen) draw();
  }, () => {});
})();
