// Stand-in: the launch row and the status pills (drawLauncher). Not in this build yet; the real module replaces this file whole.
function drawLauncher() {}
