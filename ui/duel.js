// Stand-in: duels (__duel). Not in this build yet; the real module replaces this file whole.
// __pauseRoom is real: who keeps the active room paused (a speedrun, a duel) and the room's
// return when the last of them is done.
window.__duel = { onFrame() {} };
(function () {
  function reasons() {
    try {
      const v = JSON.parse(storeGet('room_paused_by'));
      return Array.isArray(v) ? v.filter((x) => typeof x === 'string' && x !== '') : [];
    } catch (e) { return []; }
  }
  function setRoom(code) {
    if (code) storeSet('active_room', code); else storeDel('active_room');
    try { window.dispatchEvent(new CustomEvent('active-room', { detail: { code: code || '' } })); } catch (e) { /* no listeners */ }
  }
  function playlistActive() {
    try { return !!(window.PL && typeof PL.active === 'function' && PL.active()); } catch (e) { return false; }
  }
  // The last reason has gone: the room comes back unless the player chose another room or a
  // playlist meanwhile.
  function release(quiet) {
    const before = storeGet('room_before_pause');
    storeDel('room_paused_by');
    storeDel('room_before_pause');
    if (!before || storeGet('active_room') || playlistActive()) return;
    setRoom(before);
    if (!quiet) sayToast('Your active room is back');
  }
  window.__pauseRoom = function (why, on) {
    const what = String(why == null ? '' : why);
    if (!what) return;
    const list = reasons();
    if (on) {
      if (list.includes(what)) return;
      const first = list.length === 0;
      list.push(what);
      storeSet('room_paused_by', JSON.stringify(list));
      const code = storeGet('active_room');
      if (first && code) {
        storeSet('room_before_pause', code);
        setRoom('');
        sayToast('Your active room is paused for the ' + what);
      }
      return;
    }
    const left = list.filter((x) => x !== what);
    if (left.length === list.length) return;
    if (left.length) { storeSet('room_paused_by', JSON.stringify(left)); return; }
    release(false);
  };
  // A pause kept when the program ended mid-run would hold the room for good: whoever paused it
  // asks again after this start.
  if (storeGet('room_paused_by') != null) release(false);
})();
