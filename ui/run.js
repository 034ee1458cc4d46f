// Run: the speedrun engine. A sprint (reach target_pp weighted pp in the least play time) or a
// timed run (the most weighted pp in limit_min minutes of play), counted from the tosu frames the
// hub hands it: only ranked play of the signed-in player under the run's rules moves the clock,
// and each map's results screen right after the run's own play of it is one score.
// Nothing verifies a run with the service in this build, and a run is not kept over a restart.
// Every change goes to every window as `run-state`, with the weighted and live pp added.
const Run = (function () {
  const ARMED_NOTE = 'Start any map in osu! to begin the clock.';
  const FINISHED_NOTE = 'Run finished: verifying runs with the service is not in this build yet.';
  const TOO_LONG_NOTE = 'Runs must finish within 23 hours.';
  const NO_SCORE_NOTE = 'Not counted: the results screen never showed the score.';
  const MAX_RUN_MS = 23 * 3600 * 1000;
  const MODES = ['osu', 'taiko', 'fruits', 'mania'];
  const MODE_NAMES = { osu: 'osu!', taiko: 'taiko', fruits: 'catch', mania: 'mania' };
  const VARIANTS = ['', 'nm', 'rx'];

  const idle = () => ({
    status: 'idle', category: null, rec: '', startedAt: 0, endedAt: 0, verifiedAt: 0, playMs: 0, finalMs: 0,
    countAt: 0, plays: [], liveBid: 0, mapStatus: { label: '', gives: false }, note: '', lost: [], rejected: [],
    skipped: { unranked: 0, no_pp: 0, bad_mods: 0 }, result: null, synced: false,
  });
  let state = idle();
  // The attempt on screen: its map, whether it counts, its last live pp and song clock.
  let play = null;
  let waiting = null;   // {attempt, since}: a results screen whose score has not come yet
  let scored = false;   // a results screen of this run was taken (the clock then never restarts)
  let firstBid = 0;     // the map the clock started on
  let lastWhy = '';     // why the frame on screen does not count, for diagText
  let lastFrame = null;
  const subscribers = [];
  let lastSent = '';

  const running = () => state.status === 'running';
  const active = () => state.status === 'armed' || state.status === 'running';

  function randomKey() {
    const c = window.crypto;
    if (!c || typeof c.getRandomValues !== 'function') return '';
    const bytes = new Uint8Array(8);
    c.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  // Weighted pp count like a fresh profile: the best pp per map, sorted, each next one worth 0.95
  // of the one before. The best per map is kept sorted and worked out again only when the plays
  // change, so the play on screen costs one pass per frame.
  let bestOf = { plays: null, list: [] };
  function bestList() {
    if (bestOf.plays === state.plays) return bestOf.list;
    const best = new Map();
    for (const p of state.plays) {
      const v = Number(p.pp);
      if (v > 0 && !(best.get(p.bid) >= v)) best.set(p.bid, v);
    }
    bestOf = { plays: state.plays, list: Array.from(best, ([bid, pp]) => ({ bid, pp })).sort((a, b) => b.pp - a.pp) };
    return bestOf.list;
  }
  function sumOf(list, skipBid, extra) {
    let sum = 0, w = 1, placed = !(extra > 0);
    for (const e of list) {
      if (e.bid === skipBid) continue;
      if (!placed && extra > e.pp) { sum += extra * w; w *= 0.95; placed = true; }
      sum += e.pp * w;
      w *= 0.95;
    }
    if (!placed) sum += extra * w;
    return sum;
  }
  const weighted = () => sumOf(bestList(), null, 0);
  function live() {
    const list = bestList();
    if (!play || !play.counts || !state.liveBid || !(play.pp > 0)) return sumOf(list, null, 0);
    const mine = list.find((e) => e.bid === play.bid);
    if (mine && mine.pp >= play.pp) return sumOf(list, null, 0);
    return sumOf(list, play.bid, play.pp);
  }

  // What the pages see changes with these; the whole record is encoded only when they do.
  function signature() {
    const k = state.skipped;
    return state.status + '|' + state.playMs + '|' + state.countAt + '|' + state.liveBid + '|' + state.note + '|'
      + state.plays.length + '|' + k.unranked + ',' + k.no_pp + ',' + k.bad_mods + '|' + state.mapStatus.label + '|'
      + state.mapStatus.gives + '|' + state.startedAt + '|' + state.endedAt + '|' + (play && play.counts ? play.pp : '');
  }
  function payload() {
    return Object.assign({}, state, { weighted: weighted(), live: live() });
  }
  function changed(force) {
    const sig = signature();
    if (sig === lastSent && !force) return;
    lastSent = sig;
    // The record goes out through the page interface; a page without one builds nothing to send.
    if (window.__APP__) appEmit('run-state', payload());
    for (const fn of subscribers.slice()) {
      try { fn(state); } catch (e) { /* one subscriber failing must not starve the others */ }
    }
  }

  function validCategory(cat) {
    if (!cat || typeof cat !== 'object') return null;
    const mode = cat.mode;
    const variant = cat.variant == null ? '' : cat.variant;
    if (!MODES.includes(mode) || !VARIANTS.includes(variant)) return null;
    if (variant === 'rx' && mode === 'mania') return null;
    if (cat.kind === 'target') {
      const n = Number(cat.target_pp);
      return Number.isInteger(n) && n > 0 ? { kind: 'target', target_pp: n, mode, variant } : null;
    }
    if (cat.kind === 'timed') {
      const n = Number(cat.limit_min);
      return Number.isInteger(n) && n > 0 ? { kind: 'timed', limit_min: n, mode, variant } : null;
    }
    return null;
  }

  function reset() {
    state = idle();
    play = null;
    waiting = null;
    scored = false;
    firstBid = 0;
    lastWhy = '';
  }

  function arm(category) {
    const cat = validCategory(category);
    if (!cat) return false;
    reset();
    Object.assign(state, { status: 'armed', category: cat, note: ARMED_NOTE, rec: randomKey() });
    changed();
    return true;
  }

  function finish() {
    Object.assign(state, { status: 'finished', endedAt: Date.now(), finalMs: state.playMs, liveBid: 0, countAt: 0, note: FINISHED_NOTE });
    play = null;
  }
  function tooLong(now) {
    if (!running() || now - state.startedAt < MAX_RUN_MS) return false;
    Object.assign(state, { status: 'failed', endedAt: now, finalMs: state.playMs, liveBid: 0, countAt: 0, note: TOO_LONG_NOTE });
    play = null;
    return true;
  }

  // The mods' clock rate: osu!'s time runs 1.5x under DT/NC and 0.75x under HT/DC.
  const rateOf = (f) => Mods.speed(Mods.listAndBits(f.menu && f.menu.mods)).rate;

  // Why the frame's play does not count for this run ('' when it counts).
  function whyNot(f) {
    const bm = (f.menu && f.menu.bm) || {};
    const status = U.mapStatus(f, bm.api);
    state.mapStatus = status;
    const cat = state.category;
    const mode = f.menu && f.menu.gameMode;
    if (Number.isInteger(mode) && MODES[mode] !== cat.mode) return 'Not counted: this run is for ' + MODE_NAMES[cat.mode];
    const why = PlayGuard.reason(f, cat.variant);
    if (why) return 'Not counted: ' + why;
    if (PlayGuard.isAutoplay(f)) return 'Not counted: autoplay';
    if (!status.gives) return (status.label || 'This map') + ': no pp, no time';
    return '';
  }

  const titleOf = (bm) => {
    const md = (bm && bm.metadata) || {};
    return String(md.artist || '') + ' - ' + String(md.title || '') + ' [' + String(md.difficulty || '') + ']';
  };

  function onPlaying(f, now) {
    const bm = (f.menu && f.menu.bm) || {};
    const bid = Number(bm.id) || 0;
    const t = Number(bm.time && bm.time.current);
    const why = whyNot(f);
    lastWhy = why;
    const fresh = !play || play.bid !== bid || (Number.isFinite(t) && Number.isFinite(play.t) && t < play.t - 50);
    if (fresh) {
      play = { bid, set: Number(bm.set) || 0, title: titleOf(bm), counts: false, pp: 0, t, at: now, trusted: false,
        base: U.hitCount(f) };
    }
    if (why) {
      // Neither its time nor its score counts.
      play.counts = false;
      state.note = why;
      state.liveBid = 0;
      state.countAt = 0;
      play.t = t;
      play.at = now;
      return;
    }
    if (state.status === 'armed') {
      Object.assign(state, { status: 'running', startedAt: now, playMs: 0, note: '' });
      firstBid = bid;
    } else if (fresh && !scored && bid === firstBid) {
      // A new attempt at the first map before any score starts the clock over.
      state.startedAt = now;
      state.playMs = 0;
    }
    state.note = '';
    play.counts = true;
    state.liveBid = bid;
    const pp = Number(f.gameplay && f.gameplay.pp && f.gameplay.pp.current);
    if (Number.isFinite(pp)) play.pp = pp;
    const trusted = U.clockTrusted(play, f);
    const moved = Number.isFinite(t) && Number.isFinite(play.t) && t > play.t;
    if (!fresh && trusted && moved) {
      const add = Math.min((t - play.t) / rateOf(f), Math.max(0, now - play.at));
      state.playMs += add;
      state.countAt = now;
      const cat = state.category;
      if (cat.kind === 'timed' && state.playMs >= cat.limit_min * 60000) {
        // The budget ends mid-map: the play on screen is unfinished and does not count.
        state.playMs = cat.limit_min * 60000;
        finish();
        return;
      }
    } else if (!moved) {
      state.countAt = 0;
    }
    play.t = t;
    play.at = now;
  }

  // A results screen that left before its score came: the play is not counted, and the run says so.
  function dropWaiting() {
    if (!waiting) return;
    waiting = null;
    state.note = NO_SCORE_NOTE;
  }

  function onResults(f, now) {
    const bm = (f.menu && f.menu.bm) || {};
    const bid = Number(bm.id) || 0;
    const attempt = waiting ? waiting.attempt : play;
    const since = waiting ? waiting.since : now;
    play = null;
    waiting = null;
    state.liveBid = 0;
    state.countAt = 0;
    if (!attempt || !attempt.counts || attempt.bid !== bid || PlayGuard.resultsReason(f) !== '') return;
    const r = Tosu.result(f);
    if (!r) {
      waiting = { attempt, since };
      if (now - since >= Tosu.RESULT_WAIT_MS) dropWaiting();
      return;
    }
    scored = true;
    const status = U.mapStatus(f, bm.api);
    const modWhy = PlayGuard.reason(Object.assign({}, f, { gameplay: {} }), state.category.variant);
    if (!status.gives) { state.skipped.unranked += 1; return; }
    if (modWhy) { state.skipped.bad_mods += 1; return; }
    if (!(attempt.pp > 0)) { state.skipped.no_pp += 1; return; }
    const mods = f.menu && f.menu.mods && f.menu.mods.str != null ? String(f.menu.mods.str) : '';
    state.plays = state.plays.concat([{
      bid, set: attempt.set, title: attempt.title, mods, acc: r.accuracy, score: r.score,
      combo: r.maxCombo, pp: attempt.pp, confirmed: false, app: state.category.variant === 'rx',
    }]);
    if (state.category.kind === 'target' && weighted() >= state.category.target_pp) finish();
  }

  function onTosu(f) {
    if (!f || typeof f !== 'object') return;
    lastFrame = f;
    if (!active()) return;
    const now = Date.now();
    if (tooLong(now)) { changed(); return; }
    const menu = f.menu || {};
    if (menu.state === 2) { dropWaiting(); onPlaying(f, now); }
    else if ((play || waiting) && Screens.of(menu.state) === 'results') onResults(f, now);
    else {
      dropWaiting();
      // Menus, a play left for song select, a stalled feed: no time counts.
      play = null;
      state.liveBid = 0;
      state.countAt = 0;
      if (menu.bm) state.mapStatus = U.mapStatus(f, menu.bm.api);
    }
    changed();
  }

  function diagText() {
    const f = lastFrame || {};
    const menu = f.menu || {};
    const bm = menu.bm || {};
    const up = window.__tosuUp === true;
    const clockOn = running() && state.countAt && Date.now() - state.countAt < 1500;
    return [
      'Run: ' + state.status + (state.category ? ' · ' + U.runLabel(state.category) : ''),
      'tosu: ' + (up ? 'connected' : 'not connected'),
      'Screen: ' + (menu.state === undefined ? 'none yet' : Screens.name(Screens.of(menu.state)) + ' (' + menu.state + ')'),
      'Map: ' + (bm.id ? String(bm.id) + ' · ' + (menu.state === 2 ? (lastWhy || 'counts') : 'not playing') : 'none'),
      'Clock: ' + (clockOn ? 'running' : 'stopped') + ' · ' + U.time(state.playMs),
    ].join('\n');
  }

  appListen('run-request', () => { changed(true); });
  setInterval(() => { if (tooLong(Date.now())) changed(); }, 60000);

  return {
    get state() { return state; },
    arm,
    abort() { reset(); changed(); },
    finishTimedNow() {
      if (!running() || !state.category || state.category.kind !== 'timed') return;
      finish();
      changed();
    },
    weighted,
    live,
    onTosu,
    diagText,
    subscribe(fn) {
      if (typeof fn !== 'function') return () => {};
      subscribers.push(fn);
      return () => { const i = subscribers.indexOf(fn); if (i >= 0) subscribers.splice(i, 1); };
    },
  };
})();
window.Run = Run;
