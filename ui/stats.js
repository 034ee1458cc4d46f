// Stand-in: the Stats pane. Not in this build yet; the real module replaces this file whole.
