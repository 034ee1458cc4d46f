// Stand-in: play patterns (Patterns). Not in this build yet; the real module replaces this file whole.
window.Patterns = {};
