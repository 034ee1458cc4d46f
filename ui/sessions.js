// Stand-in: play sessions. Not in this build yet; the real module replaces this file whole.
