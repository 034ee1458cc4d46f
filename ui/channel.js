// Stand-in: player channel pages (ChannelPage). Not in this build yet; the real module replaces this file whole.
(function () {
  const notYet = function (what) { if (typeof window.__say === 'function') window.__say(what + ' not in this build yet.', true); };
  window.ChannelPage = { data: null, user: 0, use() {}, show() { notYet('Player pages are'); } };
})();
