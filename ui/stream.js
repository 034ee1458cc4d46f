// Stand-in: the stream push and the OBS card. Not in this build yet; the real module replaces this file whole.
