// Stand-in: the MP4 writer (Mp4Mux). Not in this build yet; the real module replaces this file whole.
window.Mp4Mux = {};
