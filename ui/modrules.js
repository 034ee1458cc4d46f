// Stand-in: the mod rules of rooms. Not in this build yet; the real module replaces this file whole.
