// Stand-in: sound effects. Not in this build yet; the real module replaces this file whole.
