// The banner window's page: one line in a pill. The native side sends the line as `banner-text`
// and shows and hides the window itself; the page never hides the pill.
(function () {
  var pill = document.getElementById('pill');
  var text = document.getElementById('text');
  function show(payload) {
    text.textContent = payload == null ? '' : String(payload);
    pill.hidden = false;
    // Restart the entry animation for every message.
    pill.classList.remove('enter');
    void pill.offsetWidth;
    pill.classList.add('enter');
  }
  var app = window.__APP__;
  if (!app || !app.event || !app.event.listen) return;
  app.event.listen('banner-text', function (e) { show(e ? e.payload : ''); }).then(function () {
    // Until the native side hears this, banner_show answers false and the hub shows the line
    // its own way. Sent to this window alone: the native side hears it, no other page needs it.
    return app.event.emitTo(app.window.getCurrentWindow().label, 'banner-ready', null);
  }).catch(function () { /* no native side to tell: banner_show keeps answering false */ });
})();
