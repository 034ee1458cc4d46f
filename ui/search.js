// Stand-in: the search box. Not in this build yet; the real module replaces this file whole.
