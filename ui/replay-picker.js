// Stand-in: the replay file picker. Not in this build yet; the real module replaces this file whole.
