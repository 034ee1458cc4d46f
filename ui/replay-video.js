// Stand-in: video export (__replayVideo). Not in this build yet; the real module replaces this file whole.
window.__replayVideo = { busy: false };
