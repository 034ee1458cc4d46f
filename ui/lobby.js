// Stand-in: lobbies (__lobby). Not in this build yet; the real module replaces this file whole.
window.__lobby = { onFrame() {} };
