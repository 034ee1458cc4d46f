// The hub's toast line (`__say`) and the new-room form's opening button. Creating rooms and
// adding maps are not in this build yet; the toast is.
(function () {
  let hideTimer = 0;
  // One line at a time: a newer message replaces the one showing and restarts its 3.6 s.
  window.__say = function (text, bad) {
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
    appInvoke('toast_overlay', { text: (bad ? '✕ ' : '✓ ') + line }).catch(() => {});
  };
  const open = document.getElementById('nr-open');
  if (open) open.addEventListener('click', () => window.__say('Creating rooms is not in this build yet.', true));
})();
