// Stand-in: the notification bell (__bell). Not in this build yet; the real module replaces this file whole.
window.__bell = {};
