// Stand-in: drag reordering of lists (Reorder). Not in this build yet; the real module replaces this file whole.
window.Reorder = { attach() {} };
