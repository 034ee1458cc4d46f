// Stand-in: replay files (__replayFiles). Not in this build yet; the real module replaces this file whole.
window.__replayFiles = { list() { return Promise.resolve([]); } };
