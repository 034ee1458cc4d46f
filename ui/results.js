// The result of a map (__results): after the player's own play of a map, its best score on this
// computer under page storage `pb_<beatmap id>` {score, acc, pp, mods, at}, kept only over no
// record or a lower score.
window.__results = (function () {
  let play = null; // {bid, pp, since}: the map being played, its last live pp, when its results came
  function record(bid, f) {
    const r = Tosu.result(f);
    if (!r) return false;
    const score = r.score;
    const key = 'pb_' + bid;
    const old = storeJson(key);
    if (old && Number(old.score) >= score) return true;
    const mods = f.menu && f.menu.mods && f.menu.mods.str != null ? String(f.menu.mods.str) : '';
    storeSet(key, JSON.stringify({ score, acc: r.accuracy, pp: play.pp, mods, at: Date.now() }));
    return true;
  }
  return {
    onFrame(f) {
      if (!f || !f.menu) return;
      const bid = Number(f.menu.bm && f.menu.bm.id) || 0;
      if (f.menu.state === 2) {
        if (!play || play.bid !== bid) play = { bid, pp: 0 };
        const pp = Number(f.gameplay && f.gameplay.pp && f.gameplay.pp.current);
        if (Number.isFinite(pp)) play.pp = pp;
        return;
      }
      if (!play) return;
      if (Screens.of(f.menu.state) !== 'results') {
        // Left the play some other way (quit, failed back to song select): no result to keep.
        play = null;
        return;
      }
      if (bid !== play.bid || PlayGuard.resultsReason(f) !== '') { play = null; return; }
      // The first frames of the results screen can still lack the score: wait for it, a while.
      if (play.since == null) play.since = Date.now();
      if (bid > 0 && record(bid, f)) play = null;
      else if (Date.now() - play.since >= Tosu.RESULT_WAIT_MS) play = null;
    },
  };
})();
