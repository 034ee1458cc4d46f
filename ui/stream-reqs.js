// Stand-in: stream map requests. Not in this build yet; the real module replaces this file whole.
