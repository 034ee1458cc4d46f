// Stand-in: play records (__plays). Not in this build yet; the real module replaces this file whole.
window.__plays = { frame() {} };
