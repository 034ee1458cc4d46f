// Patterns: sorts a map's notes into kinds (stream, burst, jump, slider, spinner, other), places a
// play's misses, 100s, 50s and slider breaks on the notes they happened on, and reads a session's
// plays into the analysis the session report draws. Pure: inputs in, values out, nothing kept.
(function (root) {
  'use strict';

  const STREAM_MS = 125;
  const STREAM_PX = 90;
  const JUMP_PX = 110;
  const JUMP_SPEED = 0.35;
  const KINDS = ['stream', 'burst', 'jump', 'slider', 'other'];

  const n0 = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };

  // Kind codes, in the order of KINDS, then spinners.
  const CODE = { stream: 0, burst: 1, jump: 2, slider: 3, other: 4, spinner: 5 };
  const NAMES = KINDS.concat('spinner');

  // Each object's kind as its code, in one pass over the objects. The gap before object i >= 1
  // (none when either side is a spinner) is the time from the end of object i - 1 to the start of
  // object i and the distance from where i - 1 ends (a slider with an odd number of slides at its
  // path's last point, with an even number back at its head) to i. Runs of three or more notes
  // close in time and space are bursts (five or more: streams); a note outside such a run reached
  // by a long, fast move is a jump, a slider outside one a slider. Each object gets the code it
  // has outside a run as it is read, and a run's notes are overwritten when the run ends.
  // The codes live in one array reused from map to map: the answer holds until the next call.
  let codes = new Uint8Array(0);
  function classifyCodes(objs) {
    const n = objs.length;
    if (codes.length < n) codes = new Uint8Array(Math.max(n, codes.length * 2));
    const code = codes;
    let start = 0;
    let a = null, aSpinner = true;
    for (let i = 0; i < n; i++) {
      const b = objs[i];
      const bSpinner = b.kind === 'spinner';
      let near = false, jump = false;
      if (i > 0 && a && b && !aSpinner && !bSpinner) {
        let ex = n0(a.x), ey = n0(a.y);
        if (a.kind === 'slider' && Array.isArray(a.path) && a.path.length) {
          const slides = Math.max(1, Math.floor(n0(a.slides)) || 1);
          const p = slides % 2 === 1 ? a.path[a.path.length - 1] : a.path[0];
          ex = n0(p.x); ey = n0(p.y);
        }
        const ms = n0(b.t) - n0(a.end != null ? a.end : a.t);
        const dx = n0(b.x) - ex, dy = n0(b.y) - ey;
        const px = Math.sqrt(dx * dx + dy * dy);
        if (ms > 0) {
          near = ms <= STREAM_MS && px <= STREAM_PX;
          jump = px >= JUMP_PX && px / ms >= JUMP_SPEED;
        }
      }
      if (!near) {
        if (i - start >= 3) code.fill(i - start >= 5 ? CODE.stream : CODE.burst, start, i);
        start = i;
      }
      code[i] = bSpinner ? CODE.spinner : jump ? CODE.jump : b.kind === 'slider' ? CODE.slider : CODE.other;
      a = b; aSpinner = bSpinner;
    }
    if (n - start >= 3) code.fill(n - start >= 5 ? CODE.stream : CODE.burst, start, n);
    return code;
  }

  function classify(map) {
    const objs = map && Array.isArray(map.objects) ? map.objects : [];
    const code = classifyCodes(objs);
    const out = new Array(objs.length);
    for (let i = 0; i < out.length; i++) out[i] = NAMES[code[i]];
    return out;
  }

  // Flat arrays of an object list's times, built once per list and remembered beside it (derived
  // data only, nothing a caller can see), so placing every event of a session's plays costs two
  // binary searches and a few steps each instead of walks over whole maps.
  const indexes = new WeakMap();
  function indexOf(objs) {
    let ix = indexes.get(objs);
    if (ix) return ix;
    const n = objs.length;
    const T = new Float64Array(n), J = new Float64Array(n);
    const sl = [];
    let longestSlider = 0;
    for (let i = 0; i < n; i++) {
      const o = objs[i];
      const t = n0(o.t), end = n0(o.end);
      T[i] = t;
      J[i] = o.kind === 'slider' ? Math.min(end, t + 450) : t;
      if (o.kind === 'slider') { sl.push(i); longestSlider = Math.max(longestSlider, end - t); }
    }
    const SI = Int32Array.from(sl), ST = new Float64Array(sl.length), SE = new Float64Array(sl.length);
    for (let k = 0; k < sl.length; k++) { ST[k] = T[sl[k]]; SE[k] = n0(objs[sl[k]].end); }
    ix = { T, J, SI, ST, SE, longestSlider, TB: buckets(T), SB: buckets(ST) };
    try { indexes.set(objs, ix); } catch (e) { /* not an object: not remembered */ }
    return ix;
  }
  // For each 128 ms of the map, the first index at or after it: a search lands next to its answer
  // in one step. A list with times out of any sane range keeps the plain binary search.
  const BUCKET = 128;
  function buckets(arr) {
    const n = arr.length;
    if (!n || !(arr[0] >= 0) || !(arr[n - 1] / BUCKET < 100000)) return null;
    const first = new Int32Array(Math.floor(arr[n - 1] / BUCKET) + 2);
    let i = 0;
    for (let b = 0; b < first.length; b++) {
      while (i < n && arr[i] < b * BUCKET) i++;
      first[b] = i;
    }
    return first;
  }
  function seek(arr, first, t) {
    if (!first || !(t > 0)) return lowerBound(arr, t);
    const b = Math.floor(t / BUCKET);
    if (b >= first.length) return arr.length;
    let i = first[b];
    while (i < arr.length && arr[i] < t) i++;
    return i;
  }
  // The first index whose value is at or after t.
  function lowerBound(arr, t) {
    let lo = 0, hi = arr.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (arr[mid] < t) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  function objectAt(objs, T0, kind) {
    if (!Array.isArray(objs) || !objs.length) return -1;
    return place(indexOf(objs), n0(T0), Number(kind));
  }
  function place(ix, t, k) {
    if (k === 3) {
      const { SI, ST, SE, longestSlider, SB } = ix;
      for (let j = seek(ST, SB, t - 100 - longestSlider); j < ST.length && ST[j] - 50 <= t; j++) {
        if (t <= SE[j] + 100) return SI[j];
      }
      let best = -1, bestD = Infinity;
      const to = seek(ST, SB, t + 400);
      for (let j = seek(ST, SB, t - 400 - longestSlider); j < to; j++) {
        const d = Math.min(Math.abs(ST[j] - t), Math.abs(SE[j] - t));
        if (d < bestD) { bestD = d; best = SI[j]; }
      }
      return bestD < 400 ? best : -1;
    }
    const { T, J, TB } = ix;
    if (k === 0) {
      // A slider is judged at the earlier of its end and 450 ms after its head; a note still to
      // come counts 200 ms farther than one gone by.
      let best = -1, bestD = Infinity;
      for (let i = seek(T, TB, t - 900); i < T.length && T[i] <= t + 60; i++) {
        const judge = J[i];
        if (judge > t + 60 || judge < t - 450) continue;
        const d = t - judge + (judge > t ? 200 : 0);
        if (d < bestD) { bestD = d; best = i; }
      }
      return best;
    }
    if (k === 1 || k === 2) {
      let best = -1, bestD = Infinity;
      for (let i = seek(T, TB, t - 260); i < T.length && T[i] <= t + 260; i++) {
        const d = Math.abs(T[i] - t);
        if (d < bestD) { bestD = d; best = i; }
      }
      return best;
    }
    return -1;
  }

  function emptyCounts() {
    const per = () => Object.fromEntries(KINDS.map((k) => [k, 0]));
    return { notes: per(), misses: per(), n100: per(), n50: per(), sliderbreaks: 0, unplaced: 0 };
  }

  // Per map: the kinds and, per kind, how many notes come before each index, so a play's notes up
  // to the time it reached cost one binary search. Both live in arrays reused from map to map, so
  // a map's plays are counted before the next map is prepared.
  let prefixes = new Int32Array(0);
  function prepare(map) {
    const objs = map && Array.isArray(map.objects) ? map.objects : [];
    const code = classifyCodes(objs);
    const n = objs.length;
    if (prefixes.length < (n + 1) * 5) prefixes = new Int32Array(Math.max((n + 1) * 5, prefixes.length * 2));
    // prefix[i * 5 + k]: notes of kind k before index i.
    const prefix = prefixes;
    let s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    prefix[0] = 0; prefix[1] = 0; prefix[2] = 0; prefix[3] = 0; prefix[4] = 0;
    for (let i = 0, at = 5; i < n; i++, at += 5) {
      const c = code[i];
      if (c === 0) s0++; else if (c === 1) s1++; else if (c === 2) s2++; else if (c === 3) s3++; else if (c === 4) s4++;
      prefix[at] = s0; prefix[at + 1] = s1; prefix[at + 2] = s2; prefix[at + 3] = s3; prefix[at + 4] = s4;
    }
    const ix = indexOf(objs);
    return { objs, code, prefix, T: ix.T, ix };
  }
  // Adds one play's counts to acc: acc[c] notes of kind code c reached, acc[5 + k * 5 + c] events
  // of kind k (misses, 100s, 50s) on notes of kind c, acc[20] slider breaks, acc[21] events on no
  // note.
  function countPlayInto(prep, events, reached, acc) {
    const { objs, code, prefix } = prep;
    // Objects are counted up to the first that starts after the time reached.
    let upto = objs.length;
    if (reached != null) {
      const limit = n0(reached);
      let lo = 0, hi = prep.T.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (prep.T[mid] <= limit) lo = mid + 1; else hi = mid; }
      upto = lo;
    }
    for (let c = 0; c < 5; c++) acc[c] += prefix[upto * 5 + c];
    const list = Array.isArray(events) ? events : [];
    const has = objs.length > 0;
    for (let e = 0; e < list.length; e++) {
      const ev = list[e];
      if (!Array.isArray(ev)) continue;
      const k = Number(ev[1]);
      if (k === 3) { acc[20] += 1; continue; }
      if (k !== 0 && k !== 1 && k !== 2) continue;
      const i = has ? place(prep.ix, n0(ev[0]), k) : -1;
      if (i < 0 || code[i] === 5) { acc[21] += 1; continue; }
      acc[5 + k * 5 + code[i]] += 1;
    }
  }
  function countsOf(acc) {
    const out = emptyCounts();
    KINDS.forEach((name, c) => {
      out.notes[name] = acc[c];
      out.misses[name] = acc[5 + c];
      out.n100[name] = acc[10 + c];
      out.n50[name] = acc[15 + c];
    });
    out.sliderbreaks = acc[20];
    out.unplaced = acc[21];
    return out;
  }
  function countPlay(prep, events, reached) {
    const acc = new Int32Array(22);
    countPlayInto(prep, events, reached, acc);
    return countsOf(acc);
  }
  function playPatterns(map, events, reached) {
    return countPlay(prepare(map), events, reached);
  }

  function trueUr(ur, mods) {
    if (ur == null) return null;
    const v = Number(ur);
    if (!Number.isFinite(v)) return null;
    const m = String(mods || '').toUpperCase();
    if (m.includes('DT') || m.includes('NC')) return v / 1.5;
    if (m.includes('HT') || m.includes('DC')) return v * 1.33;
    return v;
  }

  const mean = (list) => (list.length ? list.reduce((a, b) => a + b, 0) / list.length : null);
  const better = (a, b) => n0(a.pp) > n0(b.pp) || (n0(a.pp) === n0(b.pp) && n0(a.score) > n0(b.score));

  function report(input) {
    const src = input && typeof input === 'object' ? input : {};
    const plays = Array.isArray(src.plays) ? src.plays : [];
    const before = src.before && typeof src.before === 'object' ? src.before : {};
    const maps = src.maps && typeof src.maps === 'object' ? src.maps : {};
    const passes = plays.filter((p) => p && p.outcome === 'pass');
    const out = {
      plays: plays.length,
      passes: passes.length,
      maps: new Set(plays.map((p) => p.beatmap_id)).size,
      play_ms: plays.reduce((a, p) => a + n0(p.duration_ms), 0),
      start: plays.length ? Math.min(...plays.map((p) => n0(p.started_at))) : null,
      end: plays.length ? Math.max(...plays.map((p) => n0(p.ended_at))) : null,
      best: null,
      acc: passes.length ? mean(passes.map((p) => n0(p.accuracy))) : null,
      pbs: [], tries: [], urs: [], ur: null, urFirst: null, urLast: null,
      bias: null, early: null, late: null,
      kinds: { notes: {}, misses: {}, n100: {}, n50: {}, sliderbreaks: 0 },
      analysed: 0, fails: [], notes: [],
    };
    for (const p of passes) if (!out.best || better(p, out.best)) out.best = p;

    const bestOf = new Map();
    for (const p of passes) {
      const cur = bestOf.get(p.beatmap_id);
      if (!cur || better(p, cur)) bestOf.set(p.beatmap_id, p);
    }
    for (const [id, play] of bestOf) {
      const was = Object.prototype.hasOwnProperty.call(before, id) ? before[id] : null;
      let isNew;
      if (!was) isNew = true;
      else if (play.pp != null && was.pp != null) isNew = n0(play.pp) > n0(was.pp);
      else isNew = n0(play.score) > n0(was.score);
      if (isNew) out.pbs.push(was ? { play, was, first: false } : { play, first: true });
    }
    out.pbs.sort((a, b) => n0(b.play.pp) - n0(a.play.pp));

    const groups = new Map();
    for (const p of plays) {
      let g = groups.get(p.beatmap_id);
      if (!g) { g = { beatmap_id: p.beatmap_id, title: p.title, version: p.version, tries: 0, passedAt: null }; groups.set(p.beatmap_id, g); }
      g.tries += 1;
      if (p.outcome === 'pass' && g.passedAt == null) g.passedAt = g.tries;
    }
    out.tries = Array.from(groups.values()).map((g, i) => [g, i]).sort((a, b) => b[0].tries - a[0].tries || a[1] - b[1]).map((x) => x[0]);

    for (const p of plays) {
      const judged = n0(p.n300) + n0(p.n100) + n0(p.n50);
      if (!n0(p.ur) || judged < 50) continue;
      out.urs.push({ at: p.started_at, ur: trueUr(p.ur, p.mods), pass: p.outcome === 'pass' });
    }
    out.ur = out.urs.length ? mean(out.urs.map((u) => u.ur)) : null;
    if (out.urs.length >= 6) {
      const k = Math.floor(out.urs.length / 3);
      out.urFirst = mean(out.urs.slice(0, k).map((u) => u.ur));
      out.urLast = mean(out.urs.slice(-k).map((u) => u.ur));
    }

    let w = 0, sb = 0, se = 0, sl = 0;
    for (const p of plays) {
      if (p.hit_mean == null || !Number.isFinite(Number(p.hit_mean))) continue;
      const weight = Math.max(1, n0(p.n300) + n0(p.n100) + n0(p.n50));
      w += weight; sb += weight * n0(p.hit_mean); se += weight * n0(p.hit_early); sl += weight * n0(p.hit_late);
    }
    if (w > 0) { out.bias = sb / w; out.early = se / w; out.late = sl / w; }

    // Plays are counted map by map, in the order the maps first appear: the counts are sums, so
    // the order does not change them, and each map is prepared once into the same arrays.
    const acc = new Int32Array(22);
    const byMap = new Map();
    for (const p of plays) {
      const map = Object.prototype.hasOwnProperty.call(maps, p.beatmap_id) ? maps[p.beatmap_id] : null;
      if (!map || !Array.isArray(map.objects) || !Array.isArray(p.events)) continue;
      const list = byMap.get(map);
      if (list) list.push(p); else byMap.set(map, [p]);
    }
    for (const [map, list] of byMap) {
      const prep = prepare(map);
      const objs = prep.objs;
      for (const p of list) {
        const first = objs.length ? n0(objs[0].t) : 0;
        const last = p.length_ms != null && n0(p.length_ms) ? n0(p.length_ms) : objs.length ? n0(objs[objs.length - 1].end) : 0;
        const reached = p.outcome === 'pass' ? null : first + n0(p.progress) * Math.max(0, last - first);
        countPlayInto(prep, p.events, reached, acc);
        out.analysed += 1;
      }
    }
    const totals = countsOf(acc);
    out.kinds = { notes: totals.notes, misses: totals.misses, n100: totals.n100, n50: totals.n50, sliderbreaks: totals.sliderbreaks };

    for (const p of plays) if (p.outcome !== 'pass' && p.progress != null && Number.isFinite(Number(p.progress))) out.fails.push(Number(p.progress));
    out.notes = verdict(out);
    return out;
  }

  function pct(rate) {
    const v = rate * 100;
    return (v < 1 ? v.toFixed(2) : v.toFixed(1)) + '%';
  }

  function verdict(a) {
    const notes = [];
    const k = a && a.kinds ? a.kinds : null;
    const rateOf = (names) => {
      if (!k || !k.notes) return null;
      let n = 0, m = 0;
      for (const name of names) { n += n0(k.notes[name]); m += n0(k.misses && k.misses[name]); }
      return n >= 40 ? m / n : null;
    };
    const J = rateOf(['jump']);
    const S = rateOf(['stream', 'burst']);
    if (J != null && S != null && (J > 0.004 || S > 0.004)) {
      if (J > 2 * S) notes.push({ kind: 'aim', text: 'Jumps cost you the most: you missed ' + pct(J) + ' of jump notes against ' + pct(S) + ' in streams. Aim is the thing to work on.' });
      else if (S > 2 * J) notes.push({ kind: 'tap', text: 'Streams cost you the most: you missed ' + pct(S) + ' of stream notes against ' + pct(J) + ' on jumps. Tapping speed or stamina is the thing to work on.' });
      else notes.push({ kind: 'even', text: 'Your misses are spread evenly over jumps (' + pct(J) + ') and streams (' + pct(S) + ').' });
    }
    if (a && a.bias != null && Math.abs(a.bias) >= 3) {
      const early = a.bias < 0;
      notes.push({ kind: 'timing', text: 'You hit ' + Math.abs(a.bias).toFixed(1) + ' ms ' + (early ? 'early' : 'late') + ' on average. Tapping a touch '
        + (early ? 'later' : 'earlier') + ' turns some 100s into 300s; if it is like this on every map, check your audio offset.' });
    }
    if (a && a.urFirst != null && a.urLast != null && a.urFirst > 0) {
      const d = (a.urLast - a.urFirst) / a.urFirst;
      const F = Math.round(a.urFirst), L = Math.round(a.urLast);
      if (d >= 0.1) notes.push({ kind: 'fatigue', text: 'Your timing got looser towards the end (UR ' + F + ' → ' + L + '): a break helps more than more plays.' });
      else if (d <= -0.1) notes.push({ kind: 'warmup', text: 'You warmed up: your UR went from ' + F + ' to ' + L + ' over the session.' });
    }
    if (k) {
      const sb = n0(k.sliderbreaks);
      const onSliders = n0(k.misses && k.misses.slider);
      if (sb >= 5 && sb > onSliders) notes.push({ kind: 'sliders', text: sb + ' slider breaks: following sliders to their end keeps your combo.' });
    }
    const fails = a && Array.isArray(a.fails) ? a.fails : [];
    if (fails.length >= 4) {
      const late = fails.filter((f) => f >= 0.6).length;
      const early = fails.filter((f) => f < 0.25).length;
      if (late * 2 >= fails.length) notes.push({ kind: 'endurance', text: 'Most of your failed tries ended late in the map (past 60%): stamina, or a hard part near the end.' });
      else if (early * 2 >= fails.length) notes.push({ kind: 'start', text: 'Most of your failed tries ended in the first quarter: a slower warm-up map first can help.' });
    }
    return notes;
  }

  const Patterns = { classify, objectAt, playPatterns, report, verdict, trueUr, KINDS, STREAM_MS, STREAM_PX, JUMP_PX, JUMP_SPEED };
  if (typeof module !== 'undefined' && module.exports) module.exports = Patterns;
  else root.Patterns = Patterns;
})(typeof globalThis !== 'undefined' ? globalThis : this);
