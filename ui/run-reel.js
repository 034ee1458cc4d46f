// Stand-in: the run reel. Not in this build yet; the real module replaces this file whole.
