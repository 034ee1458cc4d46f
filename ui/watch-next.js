// Stand-in: the Watch tab's next player. Not in this build yet; the real module replaces this file whole.
