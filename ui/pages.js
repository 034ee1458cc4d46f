// Stand-in: the panes without a tab and the Skins and Storage mounting. Not in this build yet; the real module replaces this file whole.
