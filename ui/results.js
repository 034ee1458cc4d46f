// Stand-in: the result card after a map (__results). Not in this build yet; the real module replaces this file whole.
window.__results = { onFrame() {} };
