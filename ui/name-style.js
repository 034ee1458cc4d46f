// Stand-in: styled player names. Not in this build yet; the real module replaces this file whole.
