// Stand-in: the layout editor. Not in this build yet; the real module replaces this file whole.
