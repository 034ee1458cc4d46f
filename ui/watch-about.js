// Stand-in: the Watch tab's about box. Not in this build yet; the real module replaces this file whole.
