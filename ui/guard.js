// PlayGuard: is what tosu shows a genuine attempt by the signed-in player? Runs, sessions and the
// live link ignore plays that fail it; the service checks every play against osu!'s own records.
const PlayGuard = (() => {
  const M = typeof Mods !== 'undefined' ? Mods : require('./mods.js');
  const BAD_MODS = ['RX', 'AT', 'AP', 'CN'];
  const BAD_BITS = M.bits(BAD_MODS);
  const NO_DT = ['DT', 'NC'];
  const PP_STATUS = { lazer: [4, 5], stable: [4, 5] };

  // The bits carry every mod checked here on both clients; the acronyms the broker read (its
  // `list`) are checked too. tosu's text of the mods is never cut up: "v2", "10K" and osu!lazer's
  // "SV2" put a two-letter split out of step.
  function mods(frame) {
    const m = frame && frame.menu && frame.menu.mods;
    if (!m || typeof m !== 'object') return null;
    return M.listAndBits(m);
  }
  function player(name) {
    return name == null ? '' : String(name).trim().toLowerCase();
  }
  function otherPlayer(shown, me) {
    const a = player(shown), b = player(me);
    return a !== '' && b !== '' && a !== b;
  }

  function reason(frame, variant) {
    const v = variant == null ? '' : String(variant);
    const m = mods(frame);
    if (m) {
      const has = (list) => m.some((p) => list.includes(p));
      if (v === 'rx' || v === '*') {
        if (has(['AT', 'AP', 'CN'])) return 'autoplay / autopilot mod';
        if (v === 'rx' && !has(['RX'])) return 'this is a Relax run: turn on Relax (RX)';
      } else {
        if (has(BAD_MODS)) return 'autoplay / relax mod';
        if (v === 'nm' && has(NO_DT)) return 'this is a No-DT run: DT / NC not allowed';
      }
    }
    const g = frame && frame.gameplay, me = frame && frame.userProfile;
    if (otherPlayer(g && g.name, me && me.name)) return 'replay of another player';
    return '';
  }

  function isAutoplay(frame) {
    const m = mods(frame);
    if (!m) return false;
    return m.includes('AT') || m.includes('CN');
  }

  function ppMap(frame) {
    const bm = frame && frame.menu && frame.menu.bm;
    if (!bm || bm.rankedStatus == null) return true;
    return PP_STATUS[frame.client === 'lazer' ? 'lazer' : 'stable'].includes(bm.rankedStatus);
  }

  function resultsReason(frame) {
    const r = frame && frame.resultsScreen, me = frame && frame.userProfile;
    return otherPlayer(r && r.name, me && me.name) ? 'replay of another player' : '';
  }

  return { BAD_BITS, BAD_MODS, NO_DT, PP_STATUS, reason, isAutoplay, ppMap, resultsReason };
})();
if (typeof module !== 'undefined' && module.exports) module.exports = PlayGuard;
