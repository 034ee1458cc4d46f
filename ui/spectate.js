// Stand-in: the Watch tab (__spectate, __spectateReplay). Not in this build yet; the real module replaces this file whole.
(function () {
  const notYet = function (what) { if (typeof window.__say === 'function') window.__say(what + ' not in this build yet.', true); };
  window.__spectate = {
    frame() {},
    player() { notYet('Watching players is'); },
    watch() { notYet('Watching matches is'); },
  };
  window.__spectateReplay = {
    close() {},
    open() { notYet('The replay theater is'); },
    openRec() { notYet('The replay theater is'); },
    openOsr() { notYet('The replay theater is'); },
  };
})();
