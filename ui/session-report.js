// Stand-in: the session report. Not in this build yet; the real module replaces this file whole.
