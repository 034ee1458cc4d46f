// Stand-in: the live link to the online service. Not in this build yet; the real module replaces this file whole.
(function () {
  const notYet = function (what) { if (typeof window.__say === 'function') window.__say(what + ' not in this build yet.', true); };
  // No live link: the notice poll is never skipped for it.
  window.__liveUp = () => false;
  window.__noticeText = () => '';
  window.__noticeAct = () => { notYet('Answering notifications is'); return Promise.resolve(); };
})();
