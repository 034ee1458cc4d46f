// Stand-in: replay cards (ReplayCards). Not in this build yet; the real module replaces this file whole.
window.ReplayCards = {};
