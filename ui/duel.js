// Stand-in: duels (__duel, __pauseRoom). Not in this build yet; the real module replaces this file whole.
window.__duel = { onFrame() {} };
// Nothing can be active beside a run in this build, so there is nothing to pause.
window.__pauseRoom = () => {};
