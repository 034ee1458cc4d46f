// Stand-in: the first-run checklist. Not in this build yet; the real module replaces this file whole.
