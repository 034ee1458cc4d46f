// Stand-in: What's new (WhatsNew). Not in this build yet; the real module replaces this file whole.
window.WhatsNew = {};
