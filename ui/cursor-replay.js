// Stand-in: cursor replays (CursorReplay). Not in this build yet; the real module replaces this file whole.
window.CursorReplay = {};
