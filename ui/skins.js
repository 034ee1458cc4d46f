// Stand-in: the skin list (Skins). Not in this build yet; the real module replaces this file whole.
window.Skins = { list() { return Promise.resolve([]); } };
