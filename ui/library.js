// Stand-in: the Replays tab (__library). Not in this build yet; the real module replaces this file whole.
(function () {
  const notYet = function (what) { if (typeof window.__say === 'function') window.__say(what + ' not in this build yet.', true); };
  window.__library = { own() { return false; }, show() { notYet('The replay library is'); } };
})();
