// Stand-in: the feedback form. Not in this build yet; the real module replaces this file whole.
