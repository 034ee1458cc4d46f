// Run: the speedrun engine's face, idle in this build. The hub draws its card from `state` and
// asks it for pp; the counting engine (arming, tracking plays, verifying) is not in this build,
// so arming says so instead of pretending a run started.
const Run = (function () {
  const subscribers = [];
  const state = {
    status: 'idle', category: null, startedAt: 0, plays: [], liveBid: 0, lost: [], rejected: [],
    skipped: { unranked: 0, no_pp: 0, bad_mods: 0 }, note: '', verifiedAt: 0, result: null,
  };
  const say = (text) => {
    if (typeof window.__say === 'function') {
      try { window.__say(text, true); } catch (e) { /* the toast is only a courtesy */ }
    }
  };
  return {
    get state() { return state; },
    arm() {
      say('Speedruns are not in this build yet.');
      return false;
    },
    abort() { /* nothing runs */ },
    finishTimedNow() { /* nothing runs */ },
    weighted() { return 0; },
    live() { return 0; },
    onTosu() { /* no run to count plays for */ },
    subscribe(fn) { if (typeof fn === 'function') subscribers.push(fn); },
    // Five lines on what the engine sees, for a player asking why the clock does not move.
    diagText() {
      const up = window.__tosuUp === true;
      const st = window.__osuState;
      const bm = window.__curMap;
      return [
        'Run engine: not in this build yet',
        'Run: ' + state.status,
        'tosu: ' + (up ? 'connected' : 'not connected'),
        'osu! state: ' + (st === undefined ? 'none yet' : String(st)),
        'Map: ' + (bm && bm.id ? String(bm.id) : 'none'),
      ].join('\n');
    },
  };
})();
window.Run = Run;
