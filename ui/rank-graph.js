// Stand-in: the rank graph (RankGraph). Not in this build yet; the real module replaces this file whole.
window.RankGraph = { draw() { return ''; } };
