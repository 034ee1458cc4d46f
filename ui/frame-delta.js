// Stand-in: the spectating frame deltas. Not in this build yet; the real module replaces this file whole.
