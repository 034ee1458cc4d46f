// Stand-in: the cursor packet codec. Not in this build yet; the real module replaces this file whole.
