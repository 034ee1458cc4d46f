// Stand-in: a play's detail card (PlayInfo). Not in this build yet; the real module replaces this file whole.
(function () {
  const notYet = function (what) { if (typeof window.__say === 'function') window.__say(what + ' not in this build yet.', true); };
  window.PlayInfo = { show() { notYet('The play card is'); } };
})();
