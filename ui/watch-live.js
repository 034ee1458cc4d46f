// Stand-in: the Watch tab's live list. Not in this build yet; the real module replaces this file whole.
