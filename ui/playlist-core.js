// Stand-in: playlists (PL). Not in this build yet; the real module replaces this file whole.
window.PL = {
  active() { return null; },
  activate() {},
  load() { return Promise.resolve(null); },
  pos() { return -1; },
};
