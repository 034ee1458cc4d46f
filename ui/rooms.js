// Stand-in: the room page (showRoom, leftText, openRoomDetail, __nextMap). Not in this build yet; the real module replaces this file whole.
function showRoom(code) {
  if (typeof window.__say === 'function') window.__say('The room page is not in this build yet.', true);
}
function openRoomDetail(code) { showRoom(code); }
// Time left, shortened to its two largest units.
function leftText(ms) {
  const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000));
  const d = Math.floor(s / 86400), h = Math.floor(s / 3600) % 24, m = Math.floor(s / 60) % 60;
  if (d > 0) return d + 'd ' + h + 'h';
  if (h > 0) return h + 'h ' + m + 'm';
  return m + 'm ' + (s % 60) + 's';
}
window.__nextMap = () => {
  if (typeof window.__say === 'function') window.__say('The next-map key is not in this build yet.', true);
};
