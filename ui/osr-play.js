// OsrPlay: judges an osu! replay again on its map with osu!stable's or osu!lazer's rules (hits,
// combo, score, health, the fail) and plays it into a CursorView viewer as if it were a live player.
// Pure computation over what Osr.parse and OsuMap.parse return: no storage, no network, no clock
// beyond the one the page drives the Player with.
(function (root) {
  'use strict';

  // Taken once at load: the page loads osumap.js and cursor-view.js before this script.
  const need = (name, file) => {
    if (root && root[name]) return root[name];
    if (typeof require === 'function') return require(file);
    throw new Error('OsrPlay needs ' + name + ' loaded first');
  };
  const OsuMap = need('OsuMap', './osumap.js');
  const CursorView = need('CursorView', './cursor-view.js');

  const FAIL_MS = 2500;
  const MAX_CHECKS = 100000; // ticks and turns of one slider; real maps stay far below
  const MAX_SPAN_MS = 24 * 3600 * 1000; // the longest replay the player will lay out
  const KEEP = 9000;
  const LAZER_VERSION = 30000000;
  const TAU = Math.PI * 2;

  const finite = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);

  // The two-letter codes of a mods text ("HDDT" → ["HD", "DT"]).
  function modCodes(text) {
    const s = String(text || '');
    const out = [];
    for (let i = 0; i + 1 < s.length; i += 2) out.push(s.slice(i, i + 2));
    return out;
  }
  const hasMod = (text, code) => modCodes(text).indexOf(code) >= 0;

  function lazerMods(rp) {
    const lz = rp && rp.lazer;
    return lz && Array.isArray(lz.mods) ? lz.mods.filter((m) => m && typeof m === 'object') : [];
  }
  function lazerMod(rp, acronym) {
    return lazerMods(rp).find((m) => m.acronym === acronym) || null;
  }
  function setting(mod, name) {
    const s = mod && mod.settings;
    return s && typeof s === 'object' ? s[name] : undefined;
  }

  const lastAtOrBefore = OsuMap.lastAtOrBefore;
  const frameT = (f) => f.t;

  // ---------------------------------------------------------------------------------------------
  // Speed and mods line

  // A file's own speed setting is kept within what the players and the song element play.
  const RATE_MIN = 0.25, RATE_MAX = 2;
  function rateOf(rp) {
    for (const m of lazerMods(rp)) {
      if (m.acronym === 'DT' || m.acronym === 'NC' || m.acronym === 'HT' || m.acronym === 'DC') {
        const v = setting(m, 'speed_change');
        if (finite(v) && v > 0) return Math.min(RATE_MAX, Math.max(RATE_MIN, v));
      }
    }
    const text = (rp && rp.modsText) || '';
    if (hasMod(text, 'DT') || hasMod(text, 'NC')) return 1.5;
    if (hasMod(text, 'HT')) return 0.75;
    return 1;
  }

  function lettersRate(text) {
    if (hasMod(text, 'DT') || hasMod(text, 'NC')) return 1.5;
    if (hasMod(text, 'HT') || hasMod(text, 'DC')) return 0.75;
    return 1;
  }

  function modsLine(rp) {
    const text = (rp && rp.modsText) || '';
    if (!text) return '';
    const rate = rateOf(rp);
    let line = '+' + text;
    if (Math.abs(rate - lettersRate(text)) > 1e-6) {
      line += ' ' + String(Math.round(rate * 100) / 100) + '×';
    }
    return line;
  }

  // ---------------------------------------------------------------------------------------------
  // Judging

  // The rules one judging run works under, from the replay and the map.
  function rulesOf(map, rp) {
    const stable = !(rp && rp.lazer);
    const text = (rp && rp.modsText) || '';
    const da = stable ? null : lazerMod(rp, 'DA');
    const judgedMap = Object.assign({}, map);
    if (da) {
      const cs = setting(da, 'circle_size'), ar = setting(da, 'approach_rate');
      const od = setting(da, 'overall_difficulty');
      if (finite(cs)) judgedMap.cs = cs;
      if (finite(ar)) judgedMap.ar = ar;
      if (finite(od)) judgedMap.od = od;
    }
    const look = OsuMap.look(judgedMap, text);
    // look() caches the stack heights on the map it is given; keep them on the real map too.
    if (judgedMap._stacks && !map._stacks) map._stacks = judgedMap._stacks;
    const od = finite(look.od) ? look.od : 5;
    const w300 = Math.floor(80 - 6 * od), w100 = Math.floor(140 - 8 * od), w50 = Math.floor(200 - 10 * od);
    let end50 = w50;
    if (stable) {
      // osu!stable keeps OD in single precision; its window edge is not a whole ms.
      let od32 = Math.fround(finite(judgedMap.od) ? judgedMap.od : 5);
      if (text.indexOf('HR') >= 0) od32 = Math.min(10, Math.fround(od32 * Math.fround(1.4)));
      else if (text.indexOf('EZ') >= 0) od32 = Math.fround(od32 * 0.5);
      end50 = 200 - 10 * od32;
    }
    const cl = stable ? null : lazerMod(rp, 'CL');
    const relax = stable && hasMod(text, 'RX');
    return {
      stable, text, look, od, w300, w100, w50, end50, relax,
      r: look.radius * 1.00041,
      classic: stable || !!cl,
      noteLock: stable || (!!cl && setting(cl, 'classic_note_lock') !== false),
      keyed: stable && !relax,
    };
  }

  function kindOf(e, R) {
    const a = Math.abs(e);
    return a < R.w300 ? 300 : a < R.w100 ? 100 : a < R.w50 ? 50 : 0;
  }

  const dist2 = (ax, ay, bx, by) => (ax - bx) * (ax - bx) + (ay - by) * (ay - by);

  // Judges every circle and slider head from the presses (§ circles and slider heads).
  function judgeHeads(map, frames, R) {
    const objs = map.objects;
    const heads = [];
    for (const o of objs) if (o.kind !== 'spinner') heads.push(o);
    const hj = new Array(heads.length).fill(null);
    const headPos = heads.map((o) => OsuMap.place(o, { x: o.x, y: o.y }, R.look));
    const headIdx = new Map();
    heads.forEach((o, j) => headIdx.set(o, j));
    const r2 = R.r * R.r;
    const preempt = R.look.preempt;

    // Presses.
    const presses = [];
    if (R.relax) {
      for (let j = 0; j < heads.length; j++) {
        const o = heads[j], p = headPos[j];
        let f = lastAtOrBefore(frames, o.t - 11 - 1e-9, frameT) + 1;
        for (; f < frames.length && frames[f].t <= o.t + R.w50; f++) {
          const fr = frames[f];
          if (dist2(fr.x, fr.y, p.x, p.y) <= r2) presses.push({ t: fr.t, x: fr.x, y: fr.y, f, note: j });
        }
      }
      presses.sort((a, b) => a.f - b.f || a.note - b.note);
    } else {
      let held = 0;
      for (let f = 0; f < frames.length; f++) {
        const fr = frames[f];
        const b = fr.k & 3;
        const nw = b & ~held;
        if (nw & 1) presses.push({ t: fr.t, x: fr.x, y: fr.y, f });
        if (nw & 2) presses.push({ t: fr.t, x: fr.x, y: fr.y, f });
        held = b;
      }
    }

    let first = 0; // first head not yet judged
    const advance = () => { while (first < heads.length && hj[first]) first++; };
    const expire = (before) => {
      advance();
      while (first < heads.length && before > heads[first].t + R.end50) {
        if (!hj[first]) {
          const h = heads[first];
          let t;
          if (R.stable) {
            const nf = lastAtOrBefore(frames, h.t + R.end50, frameT) + 1;
            const seen = nf < frames.length ? frames[nf].t : h.t + R.end50;
            t = Math.min(seen, h.t + R.w50 + 50);
          } else t = h.t + R.w50;
          hj[first] = { t, kind: 0, err: null, f: -1 };
        }
        first++;
        advance();
      }
    };

    for (const p of presses) {
      const before = (!R.stable || R.relax) ? p.t : (p.f > 0 ? frames[p.f - 1].t : -Infinity);
      expire(before);
      let note = -1;
      if (R.relax) {
        if (!hj[p.note]) note = p.note;
      } else {
        for (let j = first; j < heads.length; j++) {
          const h = heads[j];
          if (h.t - preempt > p.t) break;
          if (hj[j]) continue;
          if (R.stable && h.kind === 'slider' && Math.floor(h.end) <= before) continue;
          const hp = headPos[j];
          if (dist2(p.x, p.y, hp.x, hp.y) <= r2) { note = j; break; }
        }
      }
      if (note < 0) continue;
      const h = heads[note];
      const off = Math.abs(p.t - h.t);
      if (R.stable ? off >= 400 : off > 400) continue;
      if (R.noteLock) {
        let locked = false;
        for (let q = h.i - 1; q >= 0; q--) {
          const o = objs[q];
          if (o.end < p.t - 15000) break;
          const open = o.kind === 'circle' ? !hj[headIdx.get(o)] : p.t < o.end;
          if (open && h.t - o.end > 3) { locked = true; break; }
        }
        if (locked) continue;
      } else if (note > 0) {
        const prev = heads[note - 1];
        if (prev.t < h.t && !hj[note - 1] && p.t < prev.t) continue;
      }
      const e = p.t - h.t;
      const kind = kindOf(e, R);
      hj[note] = { t: p.t, kind, err: kind ? e : null, f: p.f };
      if (!R.noteLock) {
        for (let j = first; j < note; j++) if (!hj[j]) hj[j] = { t: p.t, kind: 0, err: null, f: -1 };
      }
    }
    expire(Infinity);
    return { heads, hj, headIdx, headPos };
  }

  // osu!stable's slider buttons: per frame the buttons, those newly pressed, and whether another
  // held button may take the slider over.
  function keyedButtons(frames) {
    const n = frames.length;
    const bt = new Uint8Array(n), nw = new Uint8Array(n), sw = new Uint8Array(n);
    let prev = 0, lb = 0, lb2 = 0;
    for (let f = 0; f < n; f++) {
      const b = frames[f].k & 3;
      if (b !== prev) { lb2 = lb; lb = prev; }
      bt[f] = b;
      nw[f] = b & ~prev;
      sw[f] = b !== 0 && !(lb === 3 && lb2 === b) ? 1 : 0;
      prev = b;
    }
    const pick = (f) => (nw[f] & 1 ? 1 : nw[f] & 2 ? 2 : bt[f]);
    return { bt, sw, pick };
  }

  // The cursor at time t, straight between the frames around it, with the earlier one's buttons.
  function cursorAt(frames, t) {
    if (!frames.length) return { x: 256, y: 192, k: 0 };
    const i = lastAtOrBefore(frames, t, frameT);
    if (i < 0) return { x: frames[0].x, y: frames[0].y, k: frames[0].k };
    const a = frames[i], b = frames[i + 1];
    if (!b || b.t <= a.t) return { x: a.x, y: a.y, k: a.k };
    const u = (t - a.t) / (b.t - a.t);
    return { x: a.x + (b.x - a.x) * u, y: a.y + (b.y - a.y) * u, k: a.k };
  }

  // Where a slider's ticks lie along one pass, in osu! px from its head: every tick spacing while
  // more than 10 ms short of the end. The picture draws the same ticks the judge counts.
  function tickDists(map, o, most = MAX_CHECKS) {
    const slides = Math.max(1, o.slides || 1);
    const p = (o.end - o.t) / slides;
    const length = o.length || 0;
    const v = length / Math.max(1, p);
    const sv = (map.version >= 8 && finite(o.sv)) ? o.sv : 1;
    const tickRate = map.tickRate || 1;
    const spacing = 100 * (map.mul || 0) * sv / tickRate;
    const dists = [];
    if (finite(spacing) && spacing > 0 && length > 0) {
      for (let k = 1; dists.length < most; k++) {
        const dd = spacing * k;
        if (dd >= length - v * 10 || dd >= length) break;
        dists.push(dd);
      }
    }
    return dists;
  }

  // The checks of a slider in time order: ticks, turns and the end.
  function sliderChecks(map, o, R) {
    const d = o.end - o.t;
    const slides = Math.max(1, o.slides || 1);
    const p = d / slides;
    const length = o.length || 0;
    const dists = tickDists(map, o);
    const checks = [];
    // A damaged map (millions of passes or ticks) must not run away with time or memory.
    for (let s = 0; s < slides && checks.length < MAX_CHECKS; s++) {
      const start = o.t + s * p;
      if (s % 2 === 0) {
        for (const dd of dists) checks.push({ t: start + (dd / length) * p, type: 'tick', edge: 0 });
      } else {
        for (let q = dists.length - 1; q >= 0; q--) {
          checks.push({ t: start + (1 - dists[q] / length) * p, type: 'tick', edge: 0 });
        }
      }
      if (s < slides - 1) checks.push({ t: start + p, type: 'turn', edge: s + 1 });
    }
    let endT = Math.max(o.t + d / 2, o.end - 36);
    if (R.stable) endT = Math.floor(endT);
    checks.push({ t: endT, type: 'tail', edge: slides });
    return checks;
  }

  function judgeSlider(map, o, frames, R, headJ, keys, out) {
    const d = o.end - o.t;
    const look = R.look;
    const ball = (x) => OsuMap.place(o, OsuMap.ballAt(o, (x - o.t) / Math.max(1, d)), look);
    const headPos = OsuMap.place(o, { x: o.x, y: o.y }, look);
    const headHit = headJ.kind > 0;
    out.combo.push({ t: headJ.t, add: headHit ? 1 : 0, v: 30 });
    if (headHit) out.sounds.push({ t: headJ.t, i: o.i, edge: 0 });
    out.health.push({ t: headJ.t, n: o.t, i: o.i, w: headJ.kind });
    const jd = { t: headJ.t, kind: headJ.kind, i: o.i, x: headPos.x, y: headPos.y, err: headJ.err,
      ticks: 0, tail: 0, missed: [] };
    if (!R.classic) out.judgements.push(jd);

    const r = R.r;
    let tracking = !R.stable && headHit && headJ.t <= o.t + 1;
    const checks = sliderChecks(map, o, R);
    let fi = Math.max(0, lastAtOrBefore(frames, o.t, frameT));
    let kept = 0;
    if (R.keyed && headJ.f >= 0 && headJ.f < fi) kept = keys.pick(headJ.f);
    let walkedAfter = false, keyedHeld = false;
    let got = headHit ? 1 : 0;

    for (const c of checks) {
      if (R.stable) {
        const fl = Math.floor(c.t);
        while (fi < frames.length && frames[fi].t < fl) walkFrame(fi++);
        if (fi < frames.length && frames[fi].t === fl) {
          walkFrame(fi++);
          while (fi < frames.length && frames[fi].t === fl) fi++;
        }
      } else {
        while (fi < frames.length && frames[fi].t <= c.t) walkFrame(fi++);
      }
      const cur = cursorAt(frames, c.t);
      let held;
      if (R.keyed && walkedAfter) held = keyedHeld;
      else held = R.relax ? true : (cur.k & 3) !== 0;
      const bp = ball(c.t);
      const rad = tracking ? 2.4 * r : r;
      const ok = held && dist2(cur.x, cur.y, bp.x, bp.y) <= rad * rad;
      const at = c.type === 'tail' ? o.end : c.t;
      if (ok) got++;
      if (c.type === 'tail') {
        jd.tail = ok ? 1 : 0;
        out.health.push({ t: at, n: at, i: o.i, w: ok ? 'tail' : '-tail' });
        if (ok) {
          out.sounds.push({ t: at, i: o.i, edge: c.edge });
          out.combo.push({ t: c.t, add: 1, v: 30 });
        }
      } else {
        if (ok) jd.ticks++;
        else jd.missed.push(Math.round(c.t));
        out.health.push({ t: at, n: at, i: o.i, w: (ok ? '' : '-') + c.type });
        if (ok && c.edge) out.sounds.push({ t: at, i: o.i, edge: c.edge });
        out.combo.push({ t: at, add: ok ? 1 : 0, sb: !ok, v: c.type === 'tick' ? 10 : 30 });
      }
    }

    function walkFrame(f) {
      const fr = frames[f];
      if (R.keyed && f === headJ.f) kept = keys.pick(f);
      if (fr.t < o.t) return;
      // osu!lazer starts following the moment the head is hit when the cursor is inside the
      // widened follow area, so a late hit still catches the ticks after it.
      if (!R.stable && headHit && f === headJ.f) {
        const hb = ball(fr.t), wide = 2.4 * r;
        tracking = dist2(fr.x, fr.y, hb.x, hb.y) <= wide * wide;
      }
      let held;
      if (R.relax) held = true;
      else if (R.keyed) {
        const bt = keys.bt[f];
        if (bt === 0) { kept = 0; held = false; }
        else if (kept === 0 || ((bt === 1 || bt === 2) && keys.sw[f])) { kept = keys.pick(f); held = true; }
        else held = (bt & kept) !== 0 || keys.sw[f] === 1;
        keyedHeld = held;
        walkedAfter = true;
      } else held = (fr.k & 3) !== 0;
      const bp = ball(fr.t);
      const rad = tracking ? 2.4 * r : r;
      tracking = held && dist2(fr.x, fr.y, bp.x, bp.y) <= rad * rad;
    }

    if (R.classic) {
      const parts = checks.length + 1;
      let kind = got === parts ? 300 : 2 * got >= parts ? 100 : got > 0 ? 50 : 0;
      if (R.stable && hasMod(R.text, 'V2')) kind = Math.min(kind, headHit ? headJ.kind : 50);
      const endPos = OsuMap.place(o, OsuMap.ballAt(o, 1), look);
      jd.t = o.end; jd.kind = kind; jd.x = endPos.x; jd.y = endPos.y;
      out.judgements.push(jd);
    }
  }

  // The turning the game scores over a spinner's whole span. The game reads the cursor on every
  // update, many times between two replay frames (kept about 60 a second), so the turn from the
  // spinner's start to the first frame inside it and from the last frame inside it to its end
  // count too: the cursor there lies straight between the frames around that edge, with the
  // earlier frame's buttons. Each step turns at most 0.05 rad a ms, a button down (relax: always).
  function spunOver(o, frames, R) {
    const pts = [cursorAt(frames, o.t)];
    pts[0].t = o.t;
    let f = lastAtOrBefore(frames, o.t, frameT) + 1;
    for (; f < frames.length && frames[f].t < o.end; f++) pts.push(frames[f]);
    const last = cursorAt(frames, o.end);
    last.t = o.end;
    pts.push(last);
    let spun = 0;
    let prevAng = Math.atan2(pts[0].y - 192, pts[0].x - 256);
    for (let q = 1; q < pts.length; q++) {
      const p = pts[q];
      const ang = Math.atan2(p.y - 192, p.x - 256);
      if (R.relax || (p.k & 3) !== 0) {
        let dA = ang - prevAng;
        while (dA > Math.PI) dA -= TAU;
        while (dA < -Math.PI) dA += TAU;
        spun += Math.min(Math.abs(dA), 0.05 * Math.max(1, p.t - pts[q - 1].t));
      }
      prevAng = ang;
    }
    return spun;
  }

  // osu!stable's spin score counts half turns h = 1, 2, ... as they are made. Its spins needed
  // are half turns too: need = the spinner's seconds x its half turns a second (3 at OD 0, 5 at
  // OD 5, 7.5 at OD 10), whole ones. Half turn h scores the bonus, 1100, when h is past need + 3
  // by an even number; otherwise 100 when h is even: 100 a whole turn, and once the spins needed
  // and one and a half more are made, 1100 a whole turn where need is odd (the bonus falls on the
  // even half turns, in place of their 100) and 1200 where need is even (bonus on the odd ones).
  function spinPoints(spun, halfTurnsNeeded) {
    const halves = Math.floor(spun / Math.PI);
    const from = Math.floor(halfTurnsNeeded) + 3;
    const bonus = halves > from ? Math.floor((halves - from) / 2) : 0;
    const evens = Math.floor(halves / 2) - (from % 2 === 0 ? bonus : 0);
    return 100 * evens + 1100 * bonus;
  }

  function judgeSpinner(o, frames, R, out) {
    const od = R.od;
    const perMin = od > 5 ? 150 + 15 * (od - 5) : 150 - 12 * (5 - od);
    const needed = Math.floor((o.end - o.t) / 1000 * perMin / 60);
    let turned = 0;
    let f = lastAtOrBefore(frames, o.t - 1e-9, frameT) + 1;
    let prev = null;
    for (; f < frames.length && frames[f].t <= o.end; f++) {
      const fr = frames[f];
      const ang = Math.atan2(fr.y - 192, fr.x - 256);
      if (prev) {
        const down = R.relax || (fr.k & 3) !== 0;
        if (down) {
          let dA = ang - prev.ang;
          while (dA > Math.PI) dA -= TAU;
          while (dA < -Math.PI) dA += TAU;
          turned += Math.min(Math.abs(dA), 0.05 * Math.max(1, fr.t - prev.t));
        }
      }
      prev = { ang, t: fr.t };
    }
    const progress = needed > 0 ? turned / TAU / needed : 1;
    const kind = progress >= 1 ? 300 : progress > 0.9 ? 100 : progress > 0.75 ? 50 : 0;
    const spin = spinPoints(spunOver(o, frames, R), (o.end - o.t) / 1000 * perMin / 30);
    out.judgements.push({ t: o.end, kind, i: o.i, x: 256, y: 192, err: null, spin });
    out.combo.push({ t: o.end, add: kind ? 1 : 0 });
    out.health.push({ t: o.end, n: o.end, i: o.i, w: kind });
    if (kind) out.sounds.push({ t: o.end, i: o.i, edge: -1 });
  }

  // Sorting by time keeps the order in which entries were made on ties (Array sort is stable).
  const byT = (a, b) => a.t - b.t;

  function judge(map, rp) {
    const frames = (rp && Array.isArray(rp.frames)) ? rp.frames : [];
    const R = rulesOf(map, rp);
    const objs = map.objects || [];
    const { hj, headIdx, headPos } = judgeHeads(map, frames, R);
    const keys = R.keyed ? keyedButtons(frames) : null;
    const out = { judgements: [], combo: [], sounds: [], health: [] };
    for (const o of objs) {
      if (o.kind === 'spinner') { judgeSpinner(o, frames, R, out); continue; }
      const h = hj[headIdx.get(o)];
      if (o.kind === 'slider') { judgeSlider(map, o, frames, R, h, keys, out); continue; }
      const p = headPos[headIdx.get(o)];
      out.judgements.push({ t: h.t, kind: h.kind, i: o.i, x: p.x, y: p.y, err: h.err });
      out.combo.push({ t: h.t, add: h.kind ? 1 : 0 });
      out.health.push({ t: h.t, n: o.t, i: o.i, w: h.kind });
      if (h.kind) out.sounds.push({ t: h.t, i: o.i, edge: -1 });
    }
    out.judgements.sort(byT);
    out.combo.sort(byT);
    out.sounds.sort(byT);
    out.health.sort(byT);
    const life = lifeOf(map, rp, out.health);
    return {
      judgements: out.judgements,
      combo: out.combo,
      sounds: out.sounds,
      counts: countsOf(out.judgements),
      maxCombo: maxComboOf(out.combo),
      classic: R.classic,
      windows: [R.w300, R.w100, R.w50],
      radius: R.r,
      life: life.pts,
      dead: life.dead,
    };
  }

  function countsOf(judgements) {
    const counts = { n300: 0, n100: 0, n50: 0, nmiss: 0 };
    for (const j of judgements) {
      if (j.kind === 300) counts.n300++;
      else if (j.kind === 100) counts.n100++;
      else if (j.kind === 50) counts.n50++;
      else counts.nmiss++;
    }
    return counts;
  }

  function maxComboOf(combo) {
    let c = 0, best = 0;
    for (const e of combo) {
      c = e.add ? c + 1 : 0;
      if (c > best) best = c;
    }
    return best;
  }

  // ---------------------------------------------------------------------------------------------
  // Health, as osu!lazer keeps it

  const HIT_VALUE = { 300: 0.03, 100: 0.011, 50: 0.002, tick: 0.015, turn: 0.02, tail: 0.02, '-tail': 0 };

  function lifeOf(map, rp, events) {
    const objs = (map && map.objects) || [];
    if (!objs.length || !events || !events.length) return { pts: [], dead: null };
    const text = (rp && rp.modsText) || '';
    const lz = lazerMods(rp).map((m) => m.acronym);
    const has = (c) => lz.indexOf(c) >= 0 || hasMod(text, c);
    const noFail = has('NF') || has('AT') || has('CN');
    const pf = has('PF'), sd = has('SD') || pf;
    let lives = 0;
    if (has('EZ')) {
      const v = setting(lazerMod(rp, 'EZ'), 'retries');
      lives = finite(v) ? v : 2;
    }
    const daDrain = setting(lazerMod(rp, 'DA'), 'drain_rate');
    let D = finite(daDrain) ? daDrain : (finite(map.hp) ? map.hp : 5);
    if (text.indexOf('HR') >= 0) D = Math.min(10, D * 1.4);
    else if (text.indexOf('EZ') >= 0) D = D * 0.5;
    const range = (lo, mid, hi) => (D > 5 ? mid + (hi - mid) * (D - 5) / 5 : D < 5 ? mid - (mid - lo) * (5 - D) / 5 : mid);
    const missValue = range(-0.03, -0.125, -0.2);
    const partMiss = range(-0.02, -0.075, -0.14);
    const valueOf = (w) => {
      if (typeof w === 'number') return w ? HIT_VALUE[w] : missValue;
      if (w in HIT_VALUE) return HIT_VALUE[w];
      return partMiss; // -tick, -turn
    };
    const target = clamp(range(0.99, 0.9, 0.4), 0, 1);
    const breaks = (map.breaks || []).slice().sort(byT);
    const firstStart = objs[0].t;
    let lastEnd = -Infinity;
    for (const o of objs) if (o.end > lastEnd) lastEnd = o.end;

    // The drain rate that brings a perfect play's lowest health onto the target.
    const perfect = events.map((e) => ({ n: e.n, v: typeof e.w === 'number' ? 0.03 : HIT_VALUE[String(e.w).replace('-', '')] }))
      .sort((a, b) => a.n - b.n);
    let rate = 0;
    if (perfect.length >= 2) {
      rate = 1;
      let step = 1;
      for (let round = 0; round < 31; round++) {
        let health = 1, lowest = 1, last = firstStart, bi = 0;
        for (const e of perfect) {
          let quiet = false;
          while (bi < breaks.length && breaks[bi].end <= e.n) { quiet = true; bi++; }
          if (!quiet) health -= rate * (e.n - last);
          last = e.n;
          lowest = Math.min(lowest, health);
          health = Math.min(1, health + e.v);
          if (lowest < 0) break;
        }
        if (Math.abs(lowest - target) < 0.01) break;
        step *= 2;
        rate += Math.sign(lowest - target) / step;
      }
    }

    // Spans without drain: around each break, from the last object ending before it to the next.
    const quiet = [];
    for (const b of breaks) {
      let from = -Infinity, to = Infinity;
      for (const o of objs) {
        if (o.end <= b.t && o.end > from) from = o.end;
        if (o.t >= b.end && o.t < to) to = o.t;
      }
      if (from > -Infinity && to < Infinity && to > from) quiet.push({ t: from, end: to });
    }

    const pts = [[firstStart, 1]];
    let health = 1, now = firstStart, dead = null;
    const drain = (a, b) => {
      const z = Math.max(a, Math.min(b, lastEnd));
      if (z > a && rate > 0 && health > 0) {
        health -= rate * (z - a);
        if (health <= 0) {
          pts.push([a + (health + rate * (z - a)) / rate, 0]);
          health = 0;
        }
      }
      pts.push([b, health]);
    };
    const upTo = (x) => {
      while (now < x) {
        const span = quiet.find((q) => q.end > now && q.t < x);
        if (!span) { drain(now, x); now = x; break; }
        if (span.t > now) drain(now, span.t);
        now = Math.min(span.end, x);
        pts.push([now, health]);
      }
    };

    const objIndex = new Map();
    objs.forEach((o, k) => objIndex.set(o.i, k));
    const lastEventOf = new Map();
    const sorted = events.slice().sort(byT);
    sorted.forEach((e, k) => lastEventOf.set(e.i, k));
    let clean = 2;
    const seenObj = new Set();
    for (let k = 0; k < sorted.length; k++) {
      const e = sorted[k];
      const oi = objIndex.get(e.i);
      const o = objs[oi];
      if (!seenObj.has(e.i)) {
        seenObj.add(e.i);
        if (o && o.n === 1) clean = 2;
      }
      const w = e.w;
      if (w === 100 || w === '-tick' || w === '-turn' || w === '-tail') clean = Math.min(clean, 1);
      if (w === 50 || w === 0) clean = 0;
      let value = valueOf(w);
      const hit = typeof w === 'number' ? w > 0 : w.charAt(0) !== '-';
      if (lastEventOf.get(e.i) === k && hit) {
        const next = objs[oi + 1];
        // A spinner is numbered 0: the note before one ends no combo here.
        if (!next || next.n === 1) value += [0.03, 0.05, 0.07][clean];
      }
      upTo(e.t);
      health = clamp(health + value, 0, 1);
      const failing = !noFail && (health <= 1e-9 || (sd && (w === 0 || w === '-tick' || w === '-turn')) ||
        (pf && (w === 100 || w === 50)));
      if (failing) {
        if (lives > 0) {
          lives--;
          pts.push([e.t, health]);
          health = 1;
        } else {
          dead = e.t;
          pts.push([e.t, health]);
          break;
        }
      }
      pts.push([e.t, health]);
    }
    if (dead === null) upTo(lastEnd);
    return { pts, dead };
  }

  // ---------------------------------------------------------------------------------------------
  // Fail time, score, performance rows

  function failOf(rp, judged) {
    if (!rp || !(rp.version >= LAZER_VERSION) || !rp.lazer || rp.lazer.rank !== 'F') return null;
    if (Array.isArray(rp.life) && rp.life.length) return null;
    const frames = Array.isArray(rp.frames) ? rp.frames : [];
    const guess = frames.length ? frames[frames.length - 1].t - 1250 * rateOf(rp) : null;
    const dead = judged && finite(judged.dead) ? judged.dead : null;
    if (dead !== null && (guess === null || Math.abs(dead - guess) <= 1500)) return dead;
    return guess;
  }

  const MOD_MULT = { EZ: 0.5, NF: 0.5, HT: 0.3, HR: 1.06, HD: 1.06, DT: 1.12, NC: 1.12, FL: 1.12, SO: 0.9 };

  // The game rounds here as .NET does: halves to the even neighbour.
  function roundEven(v) {
    const f = Math.floor(v), d = v - f;
    return d > 0.5 || (d === 0.5 && f % 2 !== 0) ? f + 1 : f;
  }

  // osu!stable's difficulty multiplier of score v1, from the map's own values (no mods): the
  // drain span runs from the first object's start to the last one's, without breaks, in whole
  // seconds, and HP, OD and CS are summed in single precision as the game keeps them.
  function scoreDifficulty(map) {
    const objs = (map && map.objects) || [];
    if (!objs.length) return 0;
    let breaks = 0;
    for (const b of map.breaks || []) breaks += roundEven(b.end) - roundEven(b.t);
    const drain = Math.trunc((roundEven(objs[objs.length - 1].t) - roundEven(objs[0].t) - breaks) / 1000);
    const density = clamp(objs.length / drain * 8, 0, 16);
    const f = (v) => Math.fround(finite(v) ? v : 5);
    const sum = Math.fround(Math.fround(f(map.hp) + f(map.od)) + f(map.cs));
    return roundEven((sum + (Number.isNaN(density) ? 0 : density)) / 38 * 5);
  }

  function scores(map, rp, judged) {
    const difficulty = scoreDifficulty(map);
    const text = (rp && rp.modsText) || '';
    let mult = 1;
    for (const p of modCodes(text)) if (MOD_MULT[p]) mult *= MOD_MULT[p];
    const comboMult = difficulty * mult;
    const js = judged.judgements, cs = judged.combo;
    const pts = [];
    let score = 0, c = 0, a = 0, b = 0;
    while (a < js.length || b < cs.length) {
      if (a < js.length && (b >= cs.length || js[a].t <= cs[b].t)) {
        const j = js[a++];
        const v = j.kind;
        // The combo bonus uses the combo before this hit and a whole hit value / 25 (12, 4, 2).
        if (v) score += v + Math.trunc(Math.max(0, c - 1) * (Math.trunc(v / 25) * comboMult));
        if (finite(j.spin)) score += j.spin;
        pts.push({ t: j.t, sc: score });
      } else {
        const e = cs[b++];
        if (e.add) {
          c++;
          score += finite(e.v) ? e.v : e.sb === false ? 10 : 0;
        } else c = 0;
      }
    }
    // This is osu!stable's score v1 as the game counts it. osu!lazer's standardised score (and
    // osu!stable's ScoreV2) follow other formulas: there the curve keeps the v1 shape and is
    // scaled so it ends on the file's own score.
    if (!(rp && rp.lazer) && !hasMod(text, 'V2')) return pts;
    const target = rp && finite(rp.score) ? rp.score : 0;
    const final = pts.length ? pts[pts.length - 1].sc : 0;
    const scale = target > 0 && final > 0 ? target / final : 1;
    return pts.map((p) => ({ t: p.t, sc: Math.round(p.sc * scale) }));
  }

  function ppStates(map, judged) {
    const objs = (map && map.objects) || [];
    const byObj = new Map();
    for (const j of judged.judgements) byObj.set(j.i, j);
    const states = [], times = [];
    const counts = [0, 0, 0, 0];
    let ticks = 0, ends = 0, T = -Infinity, ci = 0, c = 0, best = 0;
    for (const o of objs) {
      const j = byObj.get(o.i);
      if (j) {
        counts[j.kind === 300 ? 0 : j.kind === 100 ? 1 : j.kind === 50 ? 2 : 3]++;
        ticks += j.ticks || 0;
        ends += j.tail || 0;
        if (j.t > T) T = j.t;
      }
      while (ci < judged.combo.length && judged.combo[ci].t <= T) {
        c = judged.combo[ci++].add ? c + 1 : 0;
        if (c > best) best = c;
      }
      states.push([counts[0], counts[1], counts[2], counts[3], best, ticks, ends]);
      times.push(T);
    }
    return { states, times };
  }

  // ---------------------------------------------------------------------------------------------
  // Playback

  function keyBits(k, lazer) {
    k = k | 0;
    if (lazer) return (k & 1 ? 1 : 0) | (k & 2 ? 2 : 0);
    let out = 0;
    if (k & 4) out |= 1;
    if (k & 8) out |= 2;
    if ((k & 1) && !(k & 4)) out |= 4;
    if ((k & 2) && !(k & 8)) out |= 8;
    return out;
  }

  // Combo-end marks (geki/katu) of an osu!stable play, by object index.
  function comboEnds(map, judged) {
    const marks = new Map();
    const objs = map.objects;
    const byObj = new Map();
    for (const j of judged.judgements) byObj.set(j.i, j);
    let res = 2;
    for (let q = 0; q < objs.length; q++) {
      const o = objs[q];
      const j = byObj.get(o.i);
      if (o.n === 1 || o.kind === 'spinner') res = 2;
      if (!j) continue;
      if (j.kind === 100 || (o.kind === 'slider' && (j.err === null || j.err === undefined || j.tail === 0 ||
        (j.missed && j.missed.length)))) res = Math.min(res, 1);
      if (j.kind === 50 || j.kind === 0) res = 0;
      const next = objs[q + 1];
      if (j.kind > 0 && res > 0 && (!next || next.n === 1 || next.kind === 'spinner' || o.kind === 'spinner')) {
        marks.set(o.i, res === 2 ? 'g' : 'k');
      }
    }
    return marks;
  }

  // The judged play as it stood at the fail: nothing after it was judged, so every total, the
  // health and the death are the ones up to that moment.
  function cutAt(judged, fa) {
    const judgements = judged.judgements.filter((j) => j.t <= fa);
    const combo = judged.combo.filter((e) => e.t <= fa);
    const life = judged.life.filter((p) => p[0] <= fa);
    const after = judged.life.find((p) => p[0] > fa);
    const before = life[life.length - 1];
    if (after && before && before[0] < fa) {
      life.push([fa, before[1] + (after[1] - before[1]) * (fa - before[0]) / (after[0] - before[0])]);
    }
    return Object.assign({}, judged, {
      judgements, combo,
      sounds: judged.sounds.filter((s) => s.t <= fa),
      counts: countsOf(judgements),
      maxCombo: maxComboOf(combo),
      life,
      dead: judged.dead !== null && judged.dead <= fa ? judged.dead : null,
    });
  }

  const rankShown = (r) => (r === 'XH' ? 'SSH' : r === 'X' ? 'SS' : r);

  class Player {
    constructor(rp, map, opts) {
      opts = opts || {};
      if (!rp || typeof rp !== 'object') throw new TypeError('Player needs a replay');
      this.rp = rp;
      this.map = map || null;
      this.id = opts.id === undefined ? 1 : opts.id;
      this.rate = rateOf(rp);
      this.mods = rp.modsText || '';
      this.pp = opts.pp || null;
      const frames = Array.isArray(rp.frames) ? rp.frames : [];
      const objs = (this.map && Array.isArray(this.map.objects)) ? this.map.objects : [];
      this.judged = objs.length ? judge(this.map, rp) : null;
      this.failAt = failOf(rp, this.judged);
      if (this.judged && this.failAt !== null) this.judged = cutAt(this.judged, this.failAt);
      this.firstNote = objs.length ? objs[0].t : frames.length ? frames[0].t : 0;
      this.m0 = Math.min(frames.length ? frames[0].t : 0, this.firstNote - 1500);
      let lastEnd = 0;
      for (const o of objs) if (o.end > lastEnd) lastEnd = o.end;
      this.results = Math.max(frames.length ? frames[frames.length - 1].t : 0, objs.length ? lastEnd : 0) + 500;
      this.m1 = this.results + 5000 * this.rate;
      // Its numbers and events are laid out every 250 ms: a damaged file with frames days apart
      // would ask for millions of them.
      if (!(this.m1 - this.m0 <= MAX_SPAN_MS)) throw new RangeError('This replay is too long to play.');
      this.failView = this.failAt !== null ? this.m0 + (this.failAt - this.m0) / this.rate : null;
      this.resView = this.failView !== null ? this.failView + FAIL_MS : this.rt(this.results);
      this.endView = this.resView + 5000;
      this.duration = this.endView - this.m0;
      this.lo = 0;
      const part = opts.part;
      if (Array.isArray(part) && part.length >= 2 && finite(part[0]) && finite(part[1])) {
        const full = this.duration;
        this.lo = Math.max(0, Math.min(full - 1000, part[0] - this.m0));
        this.duration = Math.max(1000, Math.min(full, part[1] - this.m0) - this.lo);
      }
      const lz = rp.lazer;
      this.metas = {};
      this.metas[this.id] = {
        mods: this.mods,
        rate: this.rate,
        client: rp.version >= LAZER_VERSION ? 'lazer' : 'stable',
        scr: 7,
        map: '',
        win: this.judged ? this.judged.windows : null,
        final: {
          sc: rp.score, mc: rp.maxCombo, h: [rp.n300, rp.n100, rp.n50, rp.nmiss], a: rp.accuracy,
          rank: lz && typeof lz.rank === 'string' ? rankShown(lz.rank) : null,
        },
        ppLine: this.pp,
        fail: this.failView !== null ? { at: this.failView, ms: FAIL_MS } : null,
        played: finite(rp.playedAt) ? rp.playedAt : null,
      };
      this.pos = 0;
      this.speed = 1;
      this.playing = false;
      this.events = this.build();
      this.reset();
    }

    get empty() { return !(Array.isArray(this.rp.frames) && this.rp.frames.length); }
    get now() { return this.m0 + this.lo + this.pos; }

    rt(song) { return this.m0 + (song - this.m0) / this.rate; }

    mapTime(time) {
      if (this.failView !== null && time >= this.failView) {
        const d = Math.min(FAIL_MS, time - this.failView);
        return this.failAt + this.rate * (d - d * d / 5000);
      }
      return this.m0 + (time - this.m0) * this.rate;
    }

    frames() {
      const rp = this.rp, judged = this.judged, map = this.map;
      const lazer = rp.version >= LAZER_VERSION;
      const frames = Array.isArray(rp.frames) ? rp.frames : [];
      const moments = [];
      let prevBits = -1;
      for (const f of frames) {
        const bits = keyBits(f.k, lazer) | (f.k & 16);
        if (bits !== prevBits) moments.push({ t: f.t, type: 0, bits });
        prevBits = bits;
      }
      let marks = null;
      if (judged) {
        if (!lazer && map) marks = comboEnds(map, judged);
        for (const j of judged.judgements) moments.push({ t: j.t, type: 1, j });
        for (const c of judged.combo) moments.push({ t: c.t, type: 2, c });
        for (const s of scores(map, rp, judged)) moments.push({ t: s.t, type: 3, sc: s.sc });
      }
      for (let h = Math.ceil(this.m0 / 250) * 250; h < this.m1; h += 250) moments.push({ t: h, type: 4 });
      moments.sort(byT);

      const graph = Array.isArray(rp.life) && rp.life.length ? rp.life : (judged && judged.life && judged.life.length ? judged.life : null);
      const hpAt = (x) => {
        if (!graph) return undefined;
        const i = lastAtOrBefore(graph, x, (p) => p[0]);
        let v;
        if (i < 0) v = graph[0][1];
        else if (i >= graph.length - 1) v = graph[graph.length - 1][1];
        else {
          const a = graph[i], b = graph[i + 1];
          v = b[0] > a[0] ? a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]) : b[1];
        }
        return Math.round(v * 1000) / 10;
      };
      const pp = this.pp;
      const ppAt = (x) => {
        if (!Array.isArray(pp) || !pp.length) return undefined;
        const i = lastAtOrBefore(pp, x, (p) => p.t);
        return i < 0 ? undefined : pp[i].pp;
      };

      const out = [];
      const st = { sc: 0, c: 0, mc: 0, h: [0, 0, 0, 0], k: [0, 0, 0, 0, 0], kp: 0, sb: 0 };
      let n = 0, sum = 0, sumSq = 0;
      const fail = this.failAt;
      for (let q = 0; q < moments.length;) {
        const t = moments[q].t;
        if (fail !== null && t > fail) break;
        const jl = [], el = [];
        for (; q < moments.length && moments[q].t === t; q++) {
          const m = moments[q];
          if (m.type === 0) {
            for (let b = 0; b < 5; b++) if ((m.bits & (1 << b)) && !(st.kp & (1 << b))) st.k[b]++;
            st.kp = m.bits;
          } else if (m.type === 2) {
            st.c = m.c.add ? st.c + 1 : 0;
            if (st.c > st.mc) st.mc = st.c;
            if (m.c.sb) st.sb++;
          } else if (m.type === 3) st.sc = m.sc;
          else if (m.type === 1) {
            const j = m.j;
            st.h[j.kind === 300 ? 0 : j.kind === 100 ? 1 : j.kind === 50 ? 2 : 3]++;
            if (j.err !== null && j.err !== undefined) {
              n++; sum += j.err; sumSq += j.err * j.err;
              el.push(Math.round(j.err));
            }
            const entry = { kind: j.kind, x: j.x, y: j.y, i: j.i };
            const g = marks && marks.get(j.i);
            if (g) entry.g = g;
            jl.push(entry);
          }
        }
        const all = st.h[0] + st.h[1] + st.h[2] + st.h[3];
        const a = all ? (300 * st.h[0] + 100 * st.h[1] + 50 * st.h[2]) / (300 * all) * 100 : 100;
        const mean = n ? sum / n : 0;
        const ur = n >= 2 ? 10 * Math.sqrt(Math.max(0, sumSq / n - mean * mean)) : 0;
        const fr = { at: this.rt(t), mt: t, sc: st.sc, a, c: st.c, mc: st.mc, h: st.h.slice(), k: st.k.slice(),
          kp: st.kp, hp: hpAt(t), ur, sb: st.sb };
        if (fr.hp === undefined) delete fr.hp;
        if (jl.length) fr.j = jl;
        if (el.length) fr.e = el;
        const ppv = ppAt(t);
        if (ppv !== undefined) fr.pp = ppv;
        out.push(fr);
      }
      if (this.failView !== null && out.length) {
        const last = out[out.length - 1];
        for (let at = this.failView + 100; at <= this.endView; at += 100) {
          const fr = Object.assign({}, last, { at, mt: this.mapTime(at), kp: 0, hp: 0 });
          delete fr.j; delete fr.e;
          out.push(fr);
        }
      }
      return out;
    }

    build() {
      const rp = this.rp;
      const lazer = rp.version >= LAZER_VERSION;
      let frames = Array.isArray(rp.frames) ? rp.frames : [];
      if (this.failAt !== null) frames = frames.filter((f) => f.t <= this.failAt);
      const ev = [];
      for (let a = 0; a < frames.length; a += 8) {
        const s = [];
        for (let b = a; b < Math.min(frames.length, a + 8); b++) {
          const f = frames[b];
          s.push({ t: this.rt(f.t), x: f.x, y: f.y, k: keyBits(f.k, lazer) });
        }
        ev.push({ t: s[0].t, s });
      }
      const last = frames.length ? frames[frames.length - 1] : { x: 256, y: 192 };
      if (this.failView !== null) {
        for (let t = this.failView + 250; t < this.resView; t += 250) ev.push({ t, s: [{ t, x: last.x, y: last.y, k: 0 }] });
      }
      for (let t = this.resView; t <= this.endView; t += 1000) ev.push({ t, s: [{ t, x: last.x, y: last.y, k: 2 << 4 }] });
      for (const fr of this.frames()) ev.push({ t: fr.at, st: fr });
      ev.sort(byT);
      return ev;
    }

    reset() {
      this.viewer = new CursorView.Viewer({
        clock: () => this.now, now: () => this.now,
        delay: 0, minDelay: 0, maxDelay: 0, auto: false, align: false,
      });
      this.ei = 0;
      this.seq = 0;
    }

    feedTo(time) {
      const ev = this.events;
      while (this.ei < ev.length && ev[this.ei].t <= time + 250) {
        const e = ev[this.ei++];
        if (e.s) {
          this.seq = (this.seq + 1) % 65536;
          this.viewer.feed(this.id, { seq: this.seq, samples: e.s }, 0);
        } else this.viewer.feedStat(this.id, e.st);
      }
    }

    // Rebuilds the viewer with 9 s of history before position p.
    rebuildAt(p) {
      this.reset();
      this.pos = p;
      this.ei = lastAtOrBefore(this.events, this.now - KEEP - 1e-9, (e) => e.t) + 1;
      this.feedTo(this.now);
    }

    seek(pos) {
      let p = finite(pos) ? pos : 0;
      p = clamp(p, 0, this.duration);
      if (p < this.pos || p - this.pos > KEEP) this.rebuildAt(p);
      else {
        this.pos = p;
        this.feedTo(this.now);
      }
    }

    setPp(curve) {
      this.pp = curve;
      this.metas[this.id].ppLine = curve;
      this.events = this.build();
      this.rebuildAt(this.pos);
    }

    at(pos) { return this.m0 + this.lo + pos; }

    played() {
      return [
        Math.max(0, (this.firstNote - 1500 - this.m0) / this.rate - this.lo),
        Math.max(0, Math.min(this.duration, this.resView - 300 - this.m0 - this.lo)),
      ];
    }

    skipIntro() {
      const to = (this.firstNote - 1500 - this.m0) / this.rate - this.lo;
      if (to > this.pos + 500) this.seek(to);
    }

    play() {
      if (this.pos >= this.duration) this.seek(0);
      this.playing = true;
    }
    pause() { this.playing = false; }
    toggle() { if (this.playing) this.pause(); else this.play(); }

    tick(dt) {
      if (this.playing) {
        this.pos = Math.min(this.duration, this.pos + Math.max(0, finite(dt) ? dt : 0) * this.speed);
        if (this.pos >= this.duration) this.playing = false;
      }
      this.feedTo(this.now);
    }
  }

  const OsrPlay = { judge, scores, ppStates, rateOf, modsLine, keyBits, Player, lifeOf, failOf, FAIL_MS, tickDists };

  if (typeof module === 'object' && module && module.exports) module.exports = OsrPlay;
  else root.OsrPlay = OsrPlay;
})(typeof window !== 'undefined' ? window : globalThis);
