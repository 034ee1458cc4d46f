// Stand-in: presence (__presence, __dnd). Not in this build yet; the real module replaces this file whole.
(function () {
  const notYet = function (what) { if (typeof window.__say === 'function') window.__say(what + ' not in this build yet.', true); };
  window.__dnd = false;
  window.__presence = {
    onFrame() {},
    get() { return null; },
    set() { notYet('Presence is'); },
    subscribe() {},
  };
})();
