// Stand-in: the Overlays tab controls and the first-run wizard. Not in this build yet; the real module replaces this file whole.
