// Stand-in: quick settings. Not in this build yet; the real module replaces this file whole.
