// Stand-in: player profiles (showPlayerProfile, runKeyLabel, linkChips). Not in this build yet; the real module replaces this file whole.
function runKeyLabel(key) { return U.runLabel(U.catFromKey(key)); }
function linkChips() { return ''; }
function showPlayerProfile() {
  if (typeof window.__say === 'function') window.__say('Player profiles are not in this build yet.', true);
}
