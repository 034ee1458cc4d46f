// Stand-in: ranked matches. Not in this build yet; the real module replaces this file whole.
