// The result of a map (__results): after the player's own play of a map, its best score on this
// computer under page storage `pb_<beatmap id>` {score, acc, pp, mods, at}, kept only over no
// record or a lower score.
window.__results = (function () {
  let play = null; // {bid, pp, since}: the map being played, its last live pp, when its results came
  const rooms = roomScores();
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
        if (!play || play.bid !== bid) { play = { bid, pp: 0 }; rooms.start(bid); }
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
      rooms.results(bid);
      // The first frames of the results screen can still lack the score: wait for it, a while.
      if (play.since == null) play.since = Date.now();
      if (bid > 0 && record(bid, f)) play = null;
      else if (Date.now() - play.since >= Tosu.RESULT_WAIT_MS) play = null;
    },
  };
})();

// room-scores-changed {beatmap_id}: the player's rows on the map's room boards are kept when a play
// starts; after its results the boards are asked again at 3, 10 and 30 s, and the first answer
// whose rows differ (a new row, a better score) tells every window once.
function roomScores() {
  const ASK_MS = [3000, 10000, 30000];
  let cur = null; // {bid, kept (the rows' text, undefined until read), asked, sent, timers}
  const rowsOf = (r) => {
    const me = r && r.me;
    const out = [];
    for (const room of r && Array.isArray(r.rooms) ? r.rooms : []) {
      for (const s of room && Array.isArray(room.scores) ? room.scores : []) {
        if (s && me != null && s.user_id === me) out.push([room.code, s.score, s.pp, s.accuracy, s.mods]);
      }
    }
    return JSON.stringify(out);
  };
  const read = (bid) => Auth.api('/api/app/map/' + bid).then(rowsOf);
  function stop() { if (cur) for (const t of cur.timers) clearTimeout(t); cur = null; }
  return {
    start(bid) {
      stop();
      if (!(bid > 0) || !Auth.token) return;
      const mine = { bid, kept: undefined, asked: false, sent: false, timers: [] };
      cur = mine;
      read(bid).then((rows) => { if (mine.kept === undefined) mine.kept = rows; }, () => {});
    },
    results(bid) {
      const mine = cur;
      if (!mine || mine.bid !== bid || mine.asked) return;
      mine.asked = true;
      mine.timers = ASK_MS.map((ms) => setTimeout(() => {
        if (mine.sent || cur !== mine) return;
        read(bid).then((rows) => {
          if (mine.sent || cur !== mine) return;
          if (mine.kept === undefined) { mine.kept = rows; return; }
          if (rows === mine.kept) return;
          mine.sent = true;
          appEmit('room-scores-changed', { beatmap_id: bid });
        }, () => {});
      }, ms));
    },
  };
}
