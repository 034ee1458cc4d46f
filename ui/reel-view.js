// Stand-in: the reel view. Not in this build yet; the real module replaces this file whole.
