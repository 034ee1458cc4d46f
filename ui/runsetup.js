// Stand-in: the goal picker of the run screen. Not in this build yet; the real module replaces this file whole.
window.__runSetupLoad = () => {};
