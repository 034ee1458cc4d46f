// The active room's live tracking (__roomLive): when a play ends with a room active, the room
// page asks for the next unplayed map once the score has had time to reach the service.
window.__roomLive = (function () {
  const SETTLE_MS = 5000;
  let playing = false;
  let timer = 0;
  return {
    onFrame(f) {
      const now = !!(f && f.menu && f.menu.state === 2);
      const ended = playing && !now;
      playing = now;
      if (!ended || !storeGet('active_room')) return;
      clearTimeout(timer);
      timer = setTimeout(() => {
        try { window.dispatchEvent(new CustomEvent('room-played')); } catch (e) { /* no listener */ }
      }, SETTLE_MS);
    },
  };
})();
