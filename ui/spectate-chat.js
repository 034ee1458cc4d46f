// Stand-in: spectator chat. Not in this build yet; the real module replaces this file whole.
