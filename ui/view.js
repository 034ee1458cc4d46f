// Stand-in: the replay viewer options (ViewOpts). Not in this build yet; the real module replaces this file whole.
window.ViewOpts = {};
