// Stand-in: a run's page (RunDetail). Not in this build yet; the real module replaces this file whole.
(function () {
  const notYet = function (what) { if (typeof window.__say === 'function') window.__say(what + ' not in this build yet.', true); };
  window.RunDetail = { use() {}, show() { notYet('Run pages are'); } };
})();
