// Play records: every attempt the game shows the signed-in player making becomes one record,
// queued in page storage until the online service has it, so the Stats tab and the session report
// can list plays, sessions and play time. The recorder depends on nothing of the hub (its guard,
// failure flag, sink and clock come as arguments); the queue and its sending live in the hub only.
(function (root) {
  'use strict';

  const MAX_EVENTS = 400;
  const QUEUE_KEY = 'plays_q';
  const QUEUE_MAX = 600;
  const BATCH = 50;

  const finite = (v) => typeof v === 'number' && Number.isFinite(v);
  // A number from the frame, or the default when it is missing, not a number, or 0.
  const numOr = (v, dflt) => { const x = typeof v === 'string' && v.trim() !== '' ? Number(v) : v; return finite(x) && x !== 0 ? x : dflt; };
  const str = (v) => (typeof v === 'string' ? v : v == null ? '' : String(v));
  const round1 = (v) => Math.round(v * 10) / 10;

  // A pass's grade. hits keyed like tosu's: "300", "100", "50", "0".
  function gradeOf(hits, accuracy, hidden, lazer) {
    const h = hits && typeof hits === 'object' ? hits : {};
    const c300 = numOr(h['300'], 0), c100 = numOr(h['100'], 0), c50 = numOr(h['50'], 0), miss = numOr(h['0'], 0);
    const n = c300 + c100 + c50 + miss;
    if (n === 0) return null;
    const acc = numOr(accuracy, 0);
    let g;
    if (lazer) {
      if (acc >= 100) g = 'SS';
      else if (acc >= 95 && miss === 0) g = 'S';
      else if (acc >= 90) g = 'A';
      else if (acc >= 80) g = 'B';
      else if (acc >= 70) g = 'C';
      else g = 'D';
    } else {
      const p = c300 / n;
      if (acc >= 100 || c300 === n) g = 'SS';
      else if (p > 0.9 && c50 / n <= 0.01 && miss === 0) g = 'S';
      else if ((p > 0.8 && miss === 0) || p > 0.9) g = 'A';
      else if ((p > 0.7 && miss === 0) || p > 0.8) g = 'B';
      else if (p > 0.6) g = 'C';
      else g = 'D';
    }
    return hidden && (g === 'SS' || g === 'S') ? g + 'H' : g;
  }

  function makeCid(now) {
    const r = Math.random().toString(36);
    const dot = r.indexOf('.');
    return Math.floor(now).toString(36) + (dot >= 0 ? r.slice(dot + 1, dot + 9) : '');
  }

  function hitsOf(f) {
    const h = f && f.gameplay && f.gameplay.hits && typeof f.gameplay.hits === 'object' ? f.gameplay.hits : {};
    return { n300: numOr(h['300'], 0), n100: numOr(h['100'], 0), n50: numOr(h['50'], 0), nmiss: numOr(h['0'], 0),
      sb: numOr(h.sliderBreaks, 0), ur: numOr(h.unstableRate, null) };
  }

  function Recorder(opts) {
    const o = opts || {};
    const guard = typeof o.guard === 'function' ? o.guard : () => '';
    const failed = typeof o.failed === 'function' ? o.failed : () => false;
    const done = typeof o.done === 'function' ? o.done : () => {};
    const now = typeof o.now === 'function' ? o.now : () => Date.now();
    let cur = null;

    function begin(f, t) {
      const bm = f.menu.bm && typeof f.menu.bm === 'object' ? f.menu.bm : {};
      const md = bm.metadata && typeof bm.metadata === 'object' ? bm.metadata : {};
      const st = bm.stats && typeof bm.stats === 'object' ? bm.stats : {};
      const tm = bm.time && typeof bm.time === 'object' ? bm.time : {};
      const mods = f.menu.mods && typeof f.menu.mods === 'object' ? str(f.menu.mods.str).toUpperCase() : '';
      const bpm = st.BPM && typeof st.BPM === 'object' ? st.BPM.common : st.BPM;
      cur = {
        rec: {
          cid: makeCid(t),
          beatmap_id: numOr(bm.id, 0),
          beatmapset_id: numOr(bm.set, null),
          artist: str(md.artist), title: str(md.title), version: str(md.difficulty), creator: str(md.mapper),
          stars: numOr(st.fullSR, numOr(st.SR, null)),
          length_ms: numOr(tm.full, null),
          map_combo: numOr(st.maxCombo, null),
          mods,
          client: f.client === 'lazer' || f.client === 'stable' ? f.client : null,
          outcome: 'quit',
          score: 0, accuracy: 0, max_combo: 0, pp: null, pp_fc: null,
          n300: 0, n100: 0, n50: 0, nmiss: 0, sliderbreaks: 0, ur: null,
          rank: null, progress: null, duration_ms: 0, started_at: t, ended_at: t,
          bpm: numOr(bpm, null), od: numOr(st.OD, null), ar: numOr(st.AR, null), cs: numOr(st.CS, null),
          stars_aim: numOr(st.aim, null), stars_speed: numOr(st.speed, null),
          hit_mean: null, hit_early: null, hit_late: null,
          events: [],
        },
        lastFrame: null, lastSong: null, firstObj: numOr(tm.firstObj, 0), full: numOr(tm.full, 0),
        failed: false, total: 0, prev: null, err: null, moving: 0, frames: 0,
      };
    }

    function update(f, t) {
      const a = cur;
      const tm = f.menu.bm && f.menu.bm.time && typeof f.menu.bm.time === 'object' ? f.menu.bm.time : {};
      const song = tm.current;
      const songOk = finite(song);
      if (songOk) {
        if (a.lastSong != null && song > a.lastSong && a.lastFrame != null && t - a.lastFrame < 2000) a.moving += t - a.lastFrame;
        a.lastSong = song;
      }
      a.lastFrame = t;
      a.frames += 1;
      const g = f.gameplay && typeof f.gameplay === 'object' ? f.gameplay : {};
      const h = hitsOf(f);
      // Health alone says nothing: under NoFail and the like it touches 0 and the play goes on.
      if (failed(f) === true) a.failed = true;
      a.total = h.n300 + h.n100 + h.n50 + h.nmiss;
      if (a.prev && songOk) {
        const at = Math.round(song);
        const rises = [[h.nmiss - a.prev.nmiss, 0], [h.n100 - a.prev.n100, 1], [h.n50 - a.prev.n50, 2], [h.sb - a.prev.sb, 3]];
        for (const [rise, kind] of rises) {
          for (let i = 0; i < rise && a.rec.events.length < MAX_EVENTS; i++) a.rec.events.push([at, kind]);
        }
      }
      if (a.frames >= 1) a.prev = { nmiss: h.nmiss, n100: h.n100, n50: h.n50, sb: h.sb };
      const err = g.err && typeof g.err === 'object' ? g.err : null;
      if (err && numOr(err.n, 0) !== 0) a.err = err;
      const r = a.rec;
      r.score = numOr(g.score, 0);
      r.accuracy = numOr(g.accuracy, 0);
      r.max_combo = numOr(g.combo && g.combo.max, 0);
      r.pp = numOr(g.pp && g.pp.current, null);
      r.pp_fc = numOr(g.pp && g.pp.fc, null);
      r.n300 = h.n300; r.n100 = h.n100; r.n50 = h.n50; r.nmiss = h.nmiss;
      r.sliderbreaks = h.sb;
      r.ur = h.ur;
    }

    function end(outcome, t) {
      const a = cur;
      cur = null;
      if (!a) return;
      const r = a.rec;
      if (r.beatmap_id === 0) return;
      if (a.moving < 3000 && a.total < 5) return;
      let out = outcome;
      if ((out === 'quit' || out === 'retry') && a.failed) out = 'fail';
      r.outcome = out;
      if (out === 'pass') r.progress = 1;
      else if (a.full - a.firstObj > 0 && a.lastSong != null) {
        r.progress = Math.min(1, Math.max(0, (a.lastSong - a.firstObj) / (a.full - a.firstObj)));
      } else r.progress = null;
      const hidden = /HD|FL/.test(r.mods);
      r.rank = out === 'pass' ? gradeOf({ 300: r.n300, 100: r.n100, 50: r.n50, 0: r.nmiss }, r.accuracy, hidden, r.client === 'lazer') : 'F';
      r.duration_ms = Math.round(a.moving);
      r.ended_at = t;
      if (a.err) {
        r.hit_mean = finite(Number(a.err.mean)) ? round1(Number(a.err.mean)) : null;
        r.hit_early = finite(Number(a.err.early)) ? round1(Number(a.err.early)) : null;
        r.hit_late = finite(Number(a.err.late)) ? round1(Number(a.err.late)) : null;
      }
      done(r);
    }

    function frame(f) {
      if (!f || typeof f !== 'object' || !f.menu || typeof f.menu !== 'object') return;
      const t = now();
      if (f.menu.state === 2 && guard(f) === '') {
        const bm = f.menu.bm && typeof f.menu.bm === 'object' ? f.menu.bm : {};
        if (cur && numOr(bm.id, 0) !== cur.rec.beatmap_id) end('quit', t);
        else if (cur) {
          const h = hitsOf(f);
          const total = h.n300 + h.n100 + h.n50 + h.nmiss;
          const song = bm.time && typeof bm.time === 'object' ? bm.time.current : undefined;
          const back = finite(song) && cur.lastSong != null && song < cur.lastSong - 3000;
          if (total < cur.total || (back && total === 0)) end('retry', t);
        }
        if (!cur) begin(f, t);
        update(f, t);
        return;
      }
      if (cur) end(f.menu.state === 7 ? 'pass' : 'quit', t);
    }

    return { frame, get current() { return cur ? cur.rec : null; } };
  }

  const PlaysRecorder = { Recorder, gradeOf };
  if (typeof module !== 'undefined' && module.exports) { module.exports = PlaysRecorder; return; }
  root.PlaysRecorder = PlaysRecorder;

  // ---- the hub half: queue and sending ---------------------------------------------------------
  if (!root.__APP__ || typeof Auth === 'undefined') return;

  function readQueue() {
    try {
      const v = JSON.parse(root.localStorage.getItem(QUEUE_KEY) || '[]');
      return Array.isArray(v) ? v : [];
    } catch (e) { return []; }
  }
  let queue = readQueue();
  let sending = false;
  let backoffUntil = 0;
  function save() {
    if (queue.length > QUEUE_MAX) queue = queue.slice(-QUEUE_MAX);
    try { root.localStorage.setItem(QUEUE_KEY, JSON.stringify(queue)); } catch (e) { /* full: kept in memory */ }
  }
  function fire(name, detail) {
    try { root.dispatchEvent(new CustomEvent(name, detail === undefined ? undefined : { detail })); } catch (e) { /* no listeners */ }
  }
  async function flush() {
    if (sending || !queue.length || !Auth.token || Date.now() < backoffUntil) return;
    sending = true;
    const batch = queue.slice(0, BATCH);
    try {
      await Auth.api('/api/me/plays', { method: 'POST', body: JSON.stringify({ plays: batch }) });
      const sent = new Set(batch.map((r) => r && r.cid));
      queue = queue.filter((r) => !sent.has(r && r.cid));
      save();
      backoffUntil = 0;
      sending = false;
      fire('plays:changed');
      if (queue.length) setTimeout(flush, 300);
    } catch (e) {
      backoffUntil = Date.now() + 30000;
      sending = false;
    }
  }
  const rec = Recorder({
    guard: (f) => (typeof PlayGuard !== 'undefined' && PlayGuard && typeof PlayGuard.reason === 'function' ? PlayGuard.reason(f, '*') : ''),
    // The trimmed frame's flag: tosu's, kept only where the mods let the play fail.
    failed: (f) => !!(f && f.gameplay && f.gameplay.failed === true),
    done: (r) => {
      queue.push(r);
      save();
      setTimeout(flush, 1500);
      fire('plays:new', r);
    },
  });
  setTimeout(flush, 5000);
  setInterval(flush, 20000);
  root.__plays = {
    frame: (f) => { try { rec.frame(f); } catch (e) { /* one bad frame must not stop the recorder */ } },
    get current() { return rec.current; },
    get queued() { return queue.length; },
    flush,
  };
})(typeof globalThis !== 'undefined' ? globalThis : this);
