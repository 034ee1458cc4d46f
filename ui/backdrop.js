// A picture of the game behind the overlays while the layout is edited without osu! on screen:
// the song selection, or gameplay while the editor bar previews playing.
(function backdrop() {
  'use strict';
  const menu = document.getElementById('s-menu');
  const play = document.getElementById('s-play');
  function show(p) {
    const playing = p === 'play';
    play.hidden = !playing;
    menu.hidden = playing;
  }
  window.__showBackdrop = show;
  document.addEventListener('contextmenu', (e) => e.preventDefault(), true);
  show(location.hash === '#play' ? 'play' : 'menu');
  const app = window.__APP__;
  if (!app || !app.event || typeof app.event.listen !== 'function') return;
  const on = (name, fn) => { try { Promise.resolve(app.event.listen(name, fn)).catch(() => {}); } catch (e) { /* none */ } };
  on('preview-state', (e) => show(e ? e.payload : null));
  on('edit-mode', (e) => { if (e && e.payload) show('menu'); });
})();
