// Stand-in: the active room's live tracking (__roomLive). Not in this build yet; the real module replaces this file whole.
window.__roomLive = { onFrame() {} };
