// The hub's toast line (`__say`) and the new-room form's opening button. Creating rooms and
// adding maps are not in this build yet; the toast is.
(function () {
  let hideTimer = 0;
  // One line at a time: a newer message replaces the one showing and restarts its 3.6 s.
  // opts {hub: true}: only here, not also over the game.
  window.__say = function (text, bad, opts) {
    const line = String(text == null ? '' : text);
    const el = document.getElementById('hub-toast');
    if (el) {
      el.textContent = line;
      el.classList.toggle('bad', !!bad);
      el.hidden = false;
      // Restart the entrance when a message replaces another.
      el.classList.remove('in');
      void el.offsetWidth;
      el.classList.add('in');
      clearTimeout(hideTimer);
      hideTimer = setTimeout(() => { el.hidden = true; el.classList.remove('in'); }, 3600);
    }
    if (opts && opts.hub) return;
    appInvoke('toast_overlay', { text: (bad ? '✕ ' : '✓ ') + line }).catch(() => {});
  };
  // Alt+A in osu! asks to add the map on screen to the active room; the service has no route for
  // it in this build, so the player hears that instead of nothing.
  appListen('add-map-hotkey', () => window.__say('Adding maps is not in this build yet.', true));
  const open = document.getElementById('nr-open');
  if (open) open.addEventListener('click', () => window.__say('Creating rooms is not in this build yet.', true));
})();
