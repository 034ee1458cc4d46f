// Stand-in: the live party link. Not in this build yet; the real module replaces this file whole.
