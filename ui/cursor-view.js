// CursorView: the replay and spectating viewer. Per player it keeps the stream of cursor samples
// (Track) and of the game's numbers (StatTrack) and shows them a moment late (Viewer) so the motion
// stays smooth whatever the network does; it follows each player's map clock from their reports and
// lines it up with their taps. The drawing of the game screen sits below the core.
//
// Rooms, in the order they stand. Each is an inner module with a head "==== [room]" to search for,
// two lines on what it holds and which rooms it uses, and the names it gives below. A room takes
// what it uses of the rooms above it by name at its start; the two that call a room below them
// when drawing (Notes the sliders' drawing, Panes the picture of each pane) go through its module.
// The small helpers at the top are no module: every room sees them.
//   [basics]             finite, clamp, TWO32, lastAtOrBefore, byT, byAt, middle, spread, speedOf, modCodes,
//                        mapModule, isObject, textOf, makeCanvas
//   [track]              Tracking (Track): KEEP_MS, HOLD_GAP_MS, STALE_MS, Track
//   [stat-track]         StatTracking (StatTrack): StatTrack
//   [viewer]             Viewing (Viewer): Viewer
//   [live-judged]        LiveJudging (Live judgements): liveJudged
//   [drawing]            Tables (Drawing: its tables): COLORS, HITS, SHOW, SCREENS, RESULT_SCREENS, MOD_COLORS,
//                        MOD_PICS, GRADE_COLORS, CARD, HEAD_FONT, BODY_FONT, TRAIL_MS, RUN_COLORS, outQuad,
//                        outQuint, inQuad, outElasticHalf, tr, en, playModule
//   [pictures]           SkinPictures (Skin pictures): pic, copiesModule, wholeShift, QUARTER, drawScaled,
//                        picKept, picRing, picText, frameAt, seeded, popOf, roundRect, roundRectPath, ring,
//                        disc, quarterSet, drawQuarter, keptRound, widthOf, cut, keptPaint
//   [layout]             Layout (Layout and scaling): fit, background, areaOf, fieldOf
//   [skin]               PlayerSkin (The player's skin): settingsWith, comboOf, el, isBlank, extraEl, reading,
//                        perSkin, skinVersion, rgbOf, rgbText
//   [notes]              Notes (The map's notes): alphas, snakeOf, ticksOf, pathPart, drawMap, judgedOf,
//                        scratchOf
//   [sliders]            Sliders (Sliders and spinners): trackPicture, drawSkinned, followPoints
//   [flashlight]         Flashlight (Flashlight): flashlight
//   [hud]                Hud (HUD): memo, ease, roll, gradeOf, speedText, modChips, hitErrorBar, skinHealth,
//                        drawPlayerHud, drawState, screenOf
//   [cursors]            Cursors (Cursors and keys): drawCursor, drawKeys
//   [judgements]         Judgements (Judgements): drawJudgements, sliderPoints, spinOf
//   [results]            Results (Results card): picture, serviceHost, drawResults
//   [runs]               Runs (Speedruns): runName, runClock, runKey, runBoard, drawRun
//   [skin-layout]        SkinLayouts (The skin layouts: reading): layoutOf, coversOf, fracOf, placed,
//                        topLeftOf, ATTRS, clockText, attrOf, idOfMap, busyOf, skinText, overlayText
//   [skin-layout-draw]   SkinLayoutDrawing (The skin layouts: drawing): lazerMods, drawLayout
//   [panes]              Panes (Matches and panes): sides, drawVersus, mapFromLayer, split, paneAt
//   [picture]            Picture (One picture): draw
//   [exports]            `CursorView`, made of the rooms' names
(function (root) {
  'use strict';

  // ==== [basics] Basics ==========================================================================
  // Small helpers every room below sees: numbers, the map reader's search, the mods, canvases.

  const finite = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
  const TWO32 = 4294967296;

  // Last index i with key(list[i]) <= t (-1 when none): the map reader's search, which the page
  // loads before this script.
  const lastAtOrBefore = (() => {
    const m = mapModule();
    if (!m || typeof m.lastAtOrBefore !== 'function') throw new Error('CursorView needs OsuMap loaded first');
    return m.lastAtOrBefore;
  })();
  const byT = (s) => s.t;
  const byAt = (f) => f.at;

  // The middle of a list (the upper of the two middles for an even count) and its spread.
  function middle(list) {
    const s = list.slice().sort((a, b) => a - b);
    return s[Math.floor(s.length / 2)];
  }
  function spread(list, mid) {
    return middle(list.map((v) => Math.abs(v - mid)));
  }

  const modsLib = () => root.Mods || require('./mods.js');
  // A meta's speed: its own rate when known, else what the mod letters say.
  function speedOf(meta) {
    return modsLib().speed(meta && meta.mods, meta && meta.rate).rate;
  }

  // Mods as acronyms, read by the shared mods reader; ScoreV2 as osu!stable names it ("V2").
  function modCodes(mods) {
    return modsLib().list(mods).map((c) => (c === 'SV2' ? 'V2' : c));
  }

  function mapModule() {
    if (root && root.OsuMap) return root.OsuMap;
    if (typeof require === 'function') {
      try { return require('./osumap.js'); } catch (e) { return null; }
    }
    return null;
  }

  // A plain object (not null, not a list).
  function isObject(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // A file's text from a string, a Blob or bytes (null for anything else).
  async function textOf(v) {
    if (v == null) return null;
    if (typeof v === 'string') return v;
    if (typeof v.text === 'function') return v.text();
    if (v instanceof ArrayBuffer || ArrayBuffer.isView(v)) return new TextDecoder('utf-8').decode(v);
    return null;
  }

  // A canvas of w x h, or null: the storyboard reader's, which the page loads before this script.
  const makeCanvas = (() => {
    const m = root && root.Storyboard ? root.Storyboard : typeof require === 'function' ? require('./storyboard.js') : null;
    if (!m || typeof m.makeCanvas !== 'function') throw new Error('CursorView needs Storyboard loaded first');
    return m.makeCanvas;
  })();

  // ==== [track] Track ============================================================================
  // One player's cursor samples and keys as they arrive, kept a while and read at any moment.
  // Uses no other room.
  const Tracking = (() => {
    const KEEP_MS = 8000;
    const HOLD_GAP_MS = 400;
    const STALE_MS = 1500;

    class Track {
      constructor() {
        this.s = [];
        this.d = [];
        this.seq = -1;
        this.arrAt = 0;
        this.lost = 0;
        this.keyOnly = 0; // trailing samples that only carried a key change, waiting for a real move
      }

      push(samples) {
        if (!Array.isArray(samples)) return;
        const s = this.s, d = this.d;
        const newest = s.length ? s[s.length - 1].t : -Infinity;
        for (const raw of samples) {
          if (!raw || !finite(raw.t) || !(raw.t > newest)) continue;
          const smp = { t: raw.t, x: +raw.x, y: +raw.y, k: raw.k | 0 };
          const prev = s[s.length - 1];
          if (prev && smp.x === prev.x && smp.y === prev.y && (smp.k & 15) !== (prev.k & 15) && smp.t - prev.t < 20) {
            s.push(smp);
            d.push(d[d.length - 1]);
            this.keyOnly++;
            continue;
          }
          if (this.keyOnly) {
            // Older apps sent a key change as an extra sample at the old place: spread those along
            // the move that follows so the cursor does not stop at every press.
            const base = s.length - this.keyOnly - 1;
            if (base >= 0) {
              const a = s[base];
              const span = Math.max(1, smp.t - a.t);
              for (let j = base + 1; j < s.length; j++) {
                const u = (s[j].t - a.t) / span;
                s[j].x = a.x + (smp.x - a.x) * u;
                s[j].y = a.y + (smp.y - a.y) * u;
                d[j] = d[j - 1] + Math.hypot(s[j].x - s[j - 1].x, s[j].y - s[j - 1].y);
              }
            }
            this.keyOnly = 0;
          }
          const last = s[s.length - 1];
          d.push(last ? d[d.length - 1] + Math.hypot(smp.x - last.x, smp.y - last.y) : 0);
          s.push(smp);
        }
        if (s.length > 2) {
          const top = s[s.length - 1].t;
          let drop = 0;
          while (s.length - drop > 2 && top - s[drop + 1].t > KEEP_MS) drop++;
          if (drop) {
            s.splice(0, drop);
            d.splice(0, drop);
            if (this.keyOnly > s.length - 1) this.keyOnly = Math.max(0, s.length - 1);
          }
        }
      }

      newest() { return this.s.length ? this.s[this.s.length - 1].t : null; }

      at(t) {
        const s = this.s;
        if (!s.length || !(t >= s[0].t)) return null;
        const i = lastAtOrBefore(s, t, byT);
        const a = s[i];
        const base = { k: a.k & 15, st: (a.k >> 4) & 3, stale: false };
        if (i === s.length - 1) {
          return { x: a.x, y: a.y, k: base.k, st: base.st, stale: t - a.t > STALE_MS };
        }
        const b = s[i + 1];
        if (b.t - a.t > HOLD_GAP_MS) return { x: a.x, y: a.y, k: base.k, st: base.st, stale: false };
        const p = this.curve(i, (t - a.t) / (b.t - a.t));
        return { x: p.x, y: p.y, k: base.k, st: base.st, stale: false };
      }

      curve(j, f) {
        const s = this.s;
        const a = s[j], b = s[j + 1];
        if (!b) return { x: a.x, y: a.y };
        const h = b.t - a.t;
        const p0 = j > 0 && a.t - s[j - 1].t <= HOLD_GAP_MS ? s[j - 1] : a;
        const p3 = j + 2 < s.length && s[j + 2].t - b.t <= HOLD_GAP_MS ? s[j + 2] : b;
        let m1x, m1y, m2x, m2y;
        if (p0 === a || b.t === p0.t) { m1x = b.x - a.x; m1y = b.y - a.y; } else {
          const q = h / (b.t - p0.t);
          m1x = (b.x - p0.x) * q; m1y = (b.y - p0.y) * q;
        }
        if (p3 === b || p3.t === a.t) { m2x = b.x - a.x; m2y = b.y - a.y; } else {
          const q = h / (p3.t - a.t);
          m2x = (p3.x - a.x) * q; m2y = (p3.y - a.y) * q;
        }
        const f2 = f * f, f3 = f2 * f;
        const h00 = 2 * f3 - 3 * f2 + 1, h10 = f3 - 2 * f2 + f, h01 = 3 * f2 - 2 * f3, h11 = f3 - f2;
        return {
          x: h00 * a.x + h10 * m1x + h01 * b.x + h11 * m2x,
          y: h00 * a.y + h10 * m1y + h01 * b.y + h11 * m2y,
        };
      }

      // The trail over the ms before t, in pieces fixed by the samples so it never wobbles.
      path(t, ms) {
        const s = this.s, d = this.d;
        if (!s.length || t <= s[0].t) return [];
        const from = t - ms;
        const still = (k) => k + 1 >= s.length || s[k + 1].t - s[k].t > HOLD_GAP_MS;
        const pointOf = (k, tt) => {
          if (still(k)) return { x: s[k].x, y: s[k].y, t: tt, d: d[k] };
          const u = clamp((tt - s[k].t) / (s[k + 1].t - s[k].t), 0, 1);
          const p = this.curve(k, u);
          return { x: p.x, y: p.y, t: tt, d: d[k] + (d[k + 1] - d[k]) * u };
        };
        let k = lastAtOrBefore(s, from, byT);
        let pts;
        if (k < 0) { k = 0; pts = [{ x: s[0].x, y: s[0].y, t: s[0].t, d: d[0] }]; } else pts = [pointOf(k, from)];
        for (; k + 1 < s.length; k++) {
          const a = s[k], b = s[k + 1];
          if (!still(k)) {
            const n = Math.min(12, Math.ceil((d[k + 1] - d[k]) / 4));
            for (let q = 1; q < n; q++) {
              const u = q / n;
              const tt = a.t + (b.t - a.t) * u;
              if (tt > pts[pts.length - 1].t && tt < t) {
                const p = this.curve(k, u);
                pts.push({ x: p.x, y: p.y, t: tt, d: d[k] + (d[k + 1] - d[k]) * u });
              }
            }
          }
          if (b.t >= t) break;
          if (still(k)) pts = [];
          pts.push({ x: b.x, y: b.y, t: b.t, d: d[k + 1] });
        }
        const i = lastAtOrBefore(s, t, byT);
        pts.push(i >= s.length - 1 ? { x: s[i].x, y: s[i].y, t, d: d[i] } : pointOf(i, t));
        return pts;
      }

      playing(a, b) {
        const s = this.s;
        let total = 0;
        for (let i = Math.max(0, lastAtOrBefore(s, a, byT)); i + 1 < s.length; i++) {
          const p = s[i], q = s[i + 1];
          if (p.t >= b) break;
          if (((p.k >> 4) & 3) === 0 && q.t - p.t <= 255) {
            const lo = Math.max(a, p.t), hi = Math.min(b, q.t);
            if (hi > lo) total += hi - lo;
          }
        }
        return total;
      }

      trail(t, ms) {
        const s = this.s;
        const hi = lastAtOrBefore(s, t, byT);
        const lo = lastAtOrBefore(s, t - ms - 1e-9, byT) + 1;
        return hi >= lo ? s.slice(lo, hi + 1) : [];
      }
    }

    return { KEEP_MS, HOLD_GAP_MS, STALE_MS, Track };
  })();

  // ==== [stat-track] StatTrack ===================================================================
  // One player's stream of the game's numbers (score, combo, hits, health), read at any moment.
  // Uses Tracking.
  const StatTracking = (() => {
    const { STALE_MS } = Tracking;

    const STAT_KEEP = 160;

    class StatTrack {
      constructor() { this.f = []; }

      push(frame) {
        if (!frame || !finite(frame.at)) return;
        const f = this.f;
        if (f.length && !(frame.at > f[f.length - 1].at)) return;
        f.push(frame);
        if (f.length > STAT_KEEP) f.shift();
      }

      at(t) {
        const i = lastAtOrBefore(this.f, t, byAt);
        return i < 0 ? null : this.f[i];
      }

      hits(a, b) {
        const f = this.f, out = [];
        for (let i = Math.max(1, lastAtOrBefore(f, a, byAt) + 1); i < f.length && f[i].at <= b; i++) {
          const fr = f[i], pr = f[i - 1];
          if (!Array.isArray(fr.h) || !Array.isArray(pr.h)) continue;
          if (Array.isArray(fr.j)) {
            fr.j.forEach((j, n) => out.push({ at: fr.at, kind: j.kind, mt: fr.mt, i: n, x: j.x, y: j.y, o: j.i, g: j.g }));
            continue;
          }
          let fell = false;
          for (let q = 0; q < 4; q++) if ((fr.h[q] | 0) < (pr.h[q] | 0)) fell = true;
          if (fell) continue;
          const kinds = [100, 50, 0];
          for (let q = 1; q < 4; q++) {
            const rise = Math.min(4, (fr.h[q] | 0) - (pr.h[q] | 0));
            for (let n = 0; n < rise; n++) out.push({ at: fr.at, kind: kinds[q - 1], mt: fr.mt, i: n });
          }
        }
        return out;
      }

      lit(t, ms = 140) {
        const fr = this.at(t);
        if (!fr) return [false, false, false, false];
        const before = this.at(t - ms);
        const kp = fr.kp | 0;
        const out = [];
        for (let q = 0; q < 4; q++) {
          const up = !!(before && Array.isArray(fr.k) && Array.isArray(before.k) && fr.k[q] > before.k[q]);
          out.push(!!(kp & (1 << q)) || up);
        }
        return out;
      }

      // The map time at viewer time t on one straight line laid on the least late report.
      mapAt(t, rate = 1) {
        const f = this.f;
        const i = lastAtOrBefore(f, t, byAt);
        if (i < 0 || !finite(f[i].mt)) return null;
        const a = f[i], b = f[i + 1], p = f[i - 1];
        if ((b && b.mt === a.mt) || (!b && p && p.mt === a.mt)) return a.mt;
        const playsOn = (x, y) => {
          if (!finite(x.mt) || !finite(y.mt) || !(y.mt > x.mt)) return false;
          const dt = (y.at - x.at) * rate;
          return Math.abs(y.mt - x.mt - dt) <= Math.max(250, dt * 0.5);
        };
        let lo = i, hi = i;
        while (lo > 0 && f[lo - 1].at >= t - 4000 && playsOn(f[lo - 1], f[lo])) lo--;
        while (hi + 1 < f.length && f[hi + 1].at <= t + 2000 && playsOn(f[hi], f[hi + 1])) hi++;
        if (lo === hi) return a.mt + Math.min(t - a.at, b ? b.at - a.at : STALE_MS) * rate;
        let s = rate;
        const n = hi - lo + 1;
        if (n >= 4 && f[hi].at - f[lo].at >= 1000) {
          let sx = 0, sy = 0;
          for (let q = lo; q <= hi; q++) { sx += f[q].at; sy += f[q].mt; }
          const mx = sx / n, my = sy / n;
          let num = 0, den = 0;
          for (let q = lo; q <= hi; q++) {
            const dx = f[q].at - mx;
            num += dx * (f[q].mt - my);
            den += dx * dx;
          }
          const fit = den > 0 ? num / den : 0;
          let m = fit;
          if (m > 0) {
            const split = (f[lo].at + f[hi].at) / 2;
            let e1 = null, e2 = null;
            for (let q = lo; q <= hi; q++) {
              const late = f[q].at - f[q].mt / m;
              if (f[q].at <= split) { if (!e1 || late < e1.late) e1 = { late, r: f[q] }; } else if (!e2 || late < e2.late) e2 = { late, r: f[q] };
            }
            if (e1 && e2 && Math.abs(e2.r.at - e1.r.at) >= 500) m = (e2.r.mt - e1.r.mt) / (e2.r.at - e1.r.at);
            // The two least late reports give the exact speed, but two reports alone can tilt the
            // line by a percent when their lateness differs; the whole stretch must agree first.
            if (m > 0 && Math.abs(m - rate) > 0.01 * rate && Math.abs(fit - rate) > 0.01 * rate) s = m;
          }
        }
        let c = Infinity;
        for (let q = lo; q <= hi; q++) c = Math.min(c, f[q].at - f[q].mt / s);
        let mt = s * (t - c);
        if (hi === i && !b) mt = Math.min(mt, s * (a.at + STALE_MS - c));
        return mt;
      }
    }

    return { StatTrack };
  })();

  // ==== [viewer] Viewer ==========================================================================
  // The players of one picture: their tracks, the delay they are shown with and each map clock.
  // Uses Tracking, StatTracking.
  const Viewing = (() => {
    const { STALE_MS, Track } = Tracking;
    const { StatTrack } = StatTracking;

    const TRANSIT_MS = 20000;

    function defaultNow() {
      const perf = root && root.performance;
      return perf && typeof perf.now === 'function' ? perf.now() : Date.now();
    }

    class Viewer {
      constructor(opts) {
        opts = opts || {};
        if (typeof opts.clock !== 'function') throw new TypeError('Viewer needs a clock function');
        this.clock = opts.clock;
        this.now = typeof opts.now === 'function' ? opts.now : defaultNow;
        this.minDelay = finite(opts.minDelay) ? opts.minDelay : 1500;
        this.maxDelay = finite(opts.maxDelay) ? opts.maxDelay : 4000;
        this.delay = Math.max(finite(opts.delay) ? opts.delay : 400, this.minDelay);
        this.auto = opts.auto === undefined ? true : !!opts.auto;
        this.align = opts.align === undefined ? true : !!opts.align;
        this.tracks = new Map();
        this.stats = new Map();
        this.transits = [];
        this.speed = 1;
        this.head = null;
        this.ck = null;
        this.lowAt = null;
        this.lastCall = null;
        this.tg = null;
        this.tgAt = null;
        this.queue = [];
        this.aligns = new Map();
        this.live = new Map();
        this.modsOf = new Map();
      }

      get behind() { return this.delay; }

      // A 32-bit wire stamp as the full time nearest the clock.
      full(stamp) {
        const n = this.clock();
        const diff = n - stamp;
        if (diff > -2147483648 && diff <= 2147483648) return stamp;
        let d = diff % TWO32;
        if (d < 0) d += TWO32;
        if (d > 2147483648) d -= TWO32;
        return n - d;
      }

      feed(id, packet, bytes = 0) {
        void bytes;
        if (!packet || !Array.isArray(packet.samples)) return;
        const given = packet.samples.filter((s) => s && finite(s.t));
        if (!given.length) return;
        let tr = this.tracks.get(id);
        if (!tr) { tr = new Track(); this.tracks.set(id, tr); }
        const seq = packet.seq | 0;
        if (tr.seq >= 0 && seq !== (tr.seq + 1) % 65536) tr.lost++;
        tr.seq = seq;
        const n = this.now();
        tr.arrAt = n;
        const samples = given.map((s) => ({ t: this.full(s.t), x: s.x, y: s.y, k: s.k }));
        tr.push(samples);
        const d = this.serverNow() - samples[0].t;
        this.transits.push({ at: n, d });
        let drop = 0;
        while (drop < this.transits.length - 1 && this.transits[drop].at < n - TRANSIT_MS) drop++;
        if (drop) this.transits.splice(0, drop);
      }

      feedStat(id, frame) {
        let st = this.stats.get(id);
        if (!st) { st = new StatTrack(); this.stats.set(id, st); }
        st.push(frame);
      }

      serverNow() {
        const raw = this.clock(), p = this.now();
        let v;
        if (!this.ck) v = raw;
        else {
          const est = this.ck.t + (p - this.ck.at);
          if (Math.abs(raw - est) > 2000) v = raw;
          else {
            const step = 0.005 * Math.max(0, p - this.ck.at);
            v = est + clamp(raw - est, -step, step);
          }
        }
        this.ck = { at: p, t: v };
        return v;
      }

      target(ms) {
        const n = this.now();
        const ds = [];
        for (const tr of this.transits) if (ms === undefined || tr.at >= n - ms) ds.push(tr.d);
        if (!ds.length) return this.delay;
        ds.sort((a, b) => a - b);
        const p95 = ds[Math.min(ds.length - 1, Math.floor(ds.length * 0.95))];
        return clamp(Math.round(p95 * 1.4 + 300), this.minDelay, this.maxDelay);
      }

      inHand(srv) {
        const n = this.now();
        let least = Infinity;
        for (const tr of this.tracks.values()) {
          if (!tr.s.length || n - tr.arrAt > STALE_MS) continue;
          least = Math.min(least, tr.newest() - (srv - this.delay));
        }
        return least;
      }

      playhead() {
        const n = this.now();
        const dt = this.lastCall === null ? 0 : n - this.lastCall;
        this.lastCall = n;
        const srv = this.auto ? this.serverNow() : this.clock();
        if (this.auto && dt > 0) {
          if (this.tgAt === null || n - this.tgAt >= 100) {
            this.tg = { recent: this.target(3000), all: this.target() };
            this.tgAt = n;
          }
          const { recent, all } = this.tg;
          const band = clamp(all * 0.2, 60, 250);
          const ahead = this.inHand(srv);
          if (all < this.delay - band) { if (this.lowAt === null) this.lowAt = n; } else this.lowAt = null;
          let change = 0;
          if (ahead < 60) change = Math.max(0, Math.min(this.maxDelay - this.delay, 0.5 * dt));
          else if (recent > this.delay + band) change = Math.min(recent - this.delay, 0.08 * dt);
          else if (this.lowAt !== null && n - this.lowAt > 10000) change = Math.max(all - this.delay, -0.04 * dt);
          this.delay += change;
          this.speed = 1 - change / dt;
        }
        this.head = srv - this.delay;
        return this.head;
      }

      frame() {
        const t = this.playhead();
        const out = [];
        for (const [id, tr] of this.tracks) {
          const p = tr.at(t);
          if (p) out.push({ id, x: p.x, y: p.y, k: p.k, st: p.st, stale: p.stale });
        }
        return out;
      }

      status(id) {
        const tr = this.tracks.get(id);
        if (!tr) return null;
        const p = tr.at(this.playhead());
        if (!p) return null;
        if (p.stale) return 'away';
        return p.st === 0 ? 'playing' : p.st === 1 ? 'paused' : 'menus';
      }

      budgetAt(id, left, since) {
        const tr = this.tracks.get(id);
        if (!tr) return left;
        const P = this.playhead();
        if (P >= since) return Math.max(0, left - tr.playing(since, P));
        return left + tr.playing(P, since);
      }

      statAt(id, t) {
        const st = this.stats.get(id);
        if (!st) return null;
        return st.at(t === undefined ? this.playhead() : t);
      }

      queueMeta(id, meta) {
        this.queue.push({ at: this.serverNow(), id, m: meta });
      }

      dueMetas() {
        const out = [];
        while (this.queue.length && this.head !== null && this.queue[0].at <= this.head) out.push(this.queue.shift());
        return out;
      }

      clear() {
        this.tracks.clear();
        this.stats.clear();
        this.transits = [];
        this.aligns.clear();
        this.live.clear();
        this.speed = 1;
        this.lowAt = null;
        this.tg = null;
        this.tgAt = null;
      }

      // ===========================================================================================
      // Map clock: the reports' line moved so the player's taps land on the notes they hit.

      shownAt(id, t) {
        const tr = this.tracks.get(id);
        const newest = tr ? tr.newest() : null;
        if (newest !== null && t > newest && t - newest < STALE_MS) return newest;
        return t;
      }

      mapTime(id, t, rate, objs, mods) {
        const st = this.stats.get(id);
        if (!st) return null;
        if (!finite(rate) || rate <= 0) rate = 1;
        if (mods !== undefined && mods !== null) this.modsOf.set(id, mods);
        const base = st.mapAt(t, rate);
        if (!this.align || !Array.isArray(objs) || !objs.length) return base;
        const rec = this.alignStep(id, st, t, rate, objs);
        return base === null ? null : base + rec.shift;
      }

      alignStep(id, st, t, rate, objs) {
        let rec = this.aligns.get(id);
        if (!rec || rec.objs !== objs || rec.rate !== rate) {
          rec = newAlign(rec, t, rate, objs);
          this.aligns.set(id, rec);
        }
        const codes = modCodes(this.modsOf.get(id));
        if (codes.indexOf('RX') >= 0 || codes.indexOf('AT') >= 0 || codes.indexOf('CN') >= 0) {
          // The game clicks for the player: the sampled keys say nothing about the map's clock.
          rec.at = t;
          rec.upto = t;
          return rec;
        }
        readGameErrors(rec, st, t);
        readTaps(rec, this.tracks.get(id), st, t, rate);
        makePairs(rec, st, t, rate);
        if (t > rec.at) look(rec, t, rate);
        return rec;
      }
    }

    function newAlign(old, t, rate, objs) {
      const heads = objs.filter((o) => o && o.kind !== 'spinner');
      return {
        objs, heads, rate,
        shift: old ? old.shift / old.rate * rate : 0,
        fresh: true,
        at: t,
        upto: old ? t : -Infinity,
        errs: [], errsAt: [],
        game: old ? old.game : [], gameAt: old ? old.gameAt : [],
        gUpto: old ? old.gUpto : -Infinity,
        gm: null, gs: 0,
        got: 0, seen: 0,
        judged: new Map(), presses: new Map(),
        pairs: [],
        gk: 0, gPrev: old ? old.gPrev : null,
      };
    }

    function readGameErrors(rec, st, t) {
      const f = st.f;
      const heads = rec.heads;
      for (let i = lastAtOrBefore(f, rec.gUpto, byAt) + 1; i < f.length && f[i].at <= t; i++) {
        const rep = f[i];
        const he = Array.isArray(rep.he) ? rep.he.filter(finite) : [];
        for (const v of he) {
          if (Math.abs(v) > 60) continue;
          rec.game.push(v);
          rec.gameAt.push(rep.at);
          if (rec.game.length > 1024) { rec.game.shift(); rec.gameAt.shift(); }
          rec.got++;
        }
        if (finite(rep.mt)) {
          const prev = rec.gPrev;
          if (prev && finite(prev.mt) && rep.mt < prev.mt - 1000) {
            rec.gk = 0;
            rec.judged.clear();
            rec.presses.clear();
          }
          if (prev && finite(prev.mt)) {
            for (const v of he) {
              while (rec.gk < heads.length && heads[rec.gk].t + v <= prev.mt - 40) rec.gk++;
              if (rec.gk < heads.length && heads[rec.gk].t + v <= rep.mt + 40) {
                if (Math.abs(v) <= 60) rec.judged.set(rec.gk, v);
                rec.gk++;
              }
            }
          }
          rec.gPrev = rep;
        }
        rec.gUpto = rep.at;
      }
    }

    // The note nearest a map time (of two equally near, the later) and the gap to its neighbour.
    function nearestNote(heads, x) {
      const j = lastAtOrBefore(heads, x, byT);
      let k;
      if (j < 0) k = 0;
      else if (j + 1 >= heads.length) k = j;
      else k = (x - heads[j].t) < (heads[j + 1].t - x) ? j : j + 1;
      let gap = Infinity;
      if (k > 0) gap = Math.min(gap, heads[k].t - heads[k - 1].t);
      if (k + 1 < heads.length) gap = Math.min(gap, heads[k + 1].t - heads[k].t);
      return { k, gap };
    }

    function readTaps(rec, tr, st, t, rate) {
      if (!(t > rec.upto)) return;
      const heads = rec.heads;
      if (tr && tr.s.length && heads.length) {
        const s = tr.s;
        for (let i = Math.max(1, lastAtOrBefore(s, rec.upto, byT) + 1); i < s.length && s[i].t <= t; i++) {
          const a = s[i - 1], b = s[i];
          const gained = (b.k & 15) & ~(a.k & 15);
          if (!gained || ((b.k >> 4) & 3) !== 0 || b.t - a.t > 100) continue;
          const m = st.mapAt(b.t, rate);
          if (m === null) continue;
          const x = m + rec.shift;
          const { k, gap } = nearestNote(heads, x);
          const d = Math.abs(x - heads[k].t);
          if (gap >= 150 && d <= Math.max(100, Math.min(200, gap / 2 - 25))) {
            if (!rec.presses.has(k)) rec.presses.set(k, []);
            rec.presses.get(k).push(m);
            rec.errs.push(m - heads[k].t);
            rec.errsAt.push(b.t);
            if (rec.errs.length > 32) { rec.errs.shift(); rec.errsAt.shift(); }
            rec.got++;
          }
        }
        rec.upto = t;
      }
    }

    function makePairs(rec, st, t, rate) {
      const now = st.mapAt(t, rate);
      if (now === null) return;
      for (const [k, list] of rec.presses) {
        const note = rec.heads[k];
        if (note.t > now - 500) continue;
        if (list.length === 1 && rec.judged.has(k)) {
          rec.pairs.push(note.t + rec.judged.get(k) - list[0]);
          if (rec.pairs.length > 12) rec.pairs.shift();
          rec.got++;
        }
        rec.presses.delete(k);
        rec.judged.delete(k);
      }
    }

    function look(rec, t, rate) {
      const taps = rec.errs.length;
      const mid = taps ? middle(rec.errs) : 0;
      const sp = taps ? spread(rec.errs, mid) : Infinity;
      if (rec.got !== rec.seen) {
        rec.seen = rec.got;
        const since = [];
        if (taps) {
          const oldest = rec.errsAt[0];
          for (let q = 0; q < rec.game.length; q++) if (rec.gameAt[q] >= oldest) since.push(rec.game[q]);
        }
        rec.gm = since.length >= 6 ? middle(since) : null;
        rec.gs = rec.gm !== null ? spread(since, rec.gm) : 0;
      }
      const lim = Math.max(25 * rate, 1.5 * rec.gs);
      const np = rec.pairs.length;
      const pm = np ? middle(rec.pairs) : 0;
      const psp = np ? spread(rec.pairs, pm) : Infinity;
      const unit = Math.abs(rate - 1) < 1e-9;
      const paired = unit ? (np >= (rec.fresh ? 3 : 6) && psp <= lim) : (np >= 8 && psp <= 10);
      const gameSent = rec.game.length > 0;
      let enough = paired;
      if (!enough && !(unit && gameSent)) {
        enough = rec.fresh ? (taps >= 3 && (rec.gm !== null || !gameSent)) : taps >= 6;
      }
      let want = rec.shift;
      if (paired) want = pm;
      else if (enough && sp <= lim) want = -(mid - (rec.gm === null ? 0 : rec.gm));
      const step = (rec.fresh ? 0.25 : 0.05) * (t - rec.at);
      rec.shift += clamp(want - rec.shift, -step, step);
      rec.at = t;
      if (rec.fresh && enough && (Math.abs(want - rec.shift) < 1 || taps >= 6 || np >= 6)) rec.fresh = false;
    }

    return { Viewer };
  })();

  // ==== [live-judged] Live judgements ============================================================
  // A live player's counted hits put on the notes judged since the report before.
  // Uses no other room.
  const LiveJudging = (() => {
    const LIVE_KEEP = 300;

    function liveJudged(viewer, id, map, meta) {
      const OsuMap = mapModule();
      const st = viewer && viewer.stats.get(id);
      if (!st || !OsuMap || !map || !map.parsed || !Array.isArray(map.parsed.objects)) return [];
      const objs = map.parsed.objects;
      const lk = map.look || OsuMap.look(map.parsed, (meta && meta.mods) || '');
      const client = (meta && meta.client) === 'lazer' ? 'lazer' : 'stable';
      const codes = modCodes(meta && meta.mods);
      let S = viewer.live.get(id);
      if (!S || S.objs !== objs || S.client !== client) {
        const classicSliders = client !== 'lazer' || codes.indexOf('CL') >= 0;
        const atHead = (o) => o.kind === 'circle' || (o.kind === 'slider' && !classicSliders);
        const jt = (o) => (atHead(o) ? o.t : o.end);
        const order = objs.map((o, q) => ({ o, q })).sort((a, b) => jt(a.o) - jt(b.o) || a.q - b.q).map((e) => e.o);
        const pos = new Map();
        order.forEach((o, q) => pos.set(o, q));
        S = {
          objs, client, atHead, order, pos,
          // Taps go to every note's head, sliders judged at their end included: a slider's head is
          // pressed like any note, and without its tap a miss next to it would be put on it.
          heads: objs.filter((o) => o.kind !== 'spinner'),
          done: new Set(), firstOpen: 0, headOpen: 0,
          taps: new Map(), lastAt: -Infinity, started: false, res: 2, out: [],
        };
        viewer.live.set(id, S);
      }
      const od = finite(lk.od) ? lk.od : 5;
      const w50 = 200 - 10 * od;
      const rate = speedOf(meta);
      const relax = client === 'stable' && codes.indexOf('RX') >= 0;
      const mapTimeOf = (x) => {
        const m = st.mapAt(x, rate);
        if (m === null) return null;
        const rec = viewer.align ? viewer.aligns.get(id) : null;
        return m + (rec ? rec.shift : 0);
      };
      const sum = (h) => (h[0] | 0) + (h[1] | 0) + (h[2] | 0) + (h[3] | 0);
      const markDone = (o) => {
        S.done.add(o);
        while (S.firstOpen < S.order.length && S.done.has(S.order[S.firstOpen])) S.firstOpen++;
      };
      const tr = viewer.tracks.get(id);
      const f = st.f;
      for (let i = Math.max(1, lastAtOrBefore(f, S.lastAt, byAt) + 1); i < f.length; i++) {
        const rep = f[i], prev = f[i - 1];
        S.lastAt = rep.at;
        if (!Array.isArray(rep.h) || !Array.isArray(prev.h)) continue;
        const fm = mapTimeOf(rep.at);
        const fell = [0, 1, 2, 3].some((q) => (rep.h[q] | 0) < (prev.h[q] | 0));
        if (!S.started || fell) {
          S.started = true;
          S.done = new Set();
          S.firstOpen = 0;
          S.taps = new Map();
          S.res = 2;
          const n = Math.min(S.order.length, sum(rep.h));
          for (let q = 0; q < n; q++) markDone(S.order[q]);
          S.headOpen = 0;
          if (fm !== null) while (S.headOpen < S.heads.length && S.heads[S.headOpen].t + w50 < fm) S.headOpen++;
          continue;
        }
        // Taps since the report before.
        if (tr && tr.s.length) {
          const s = tr.s;
          for (let q = Math.max(1, lastAtOrBefore(s, prev.at, byT) + 1); q < s.length && s[q].t <= rep.at; q++) {
            const gained = (s[q].k & 15) & ~(s[q - 1].k & 15);
            if (!relax && !gained) continue;
            const m = mapTimeOf(s[q].t);
            if (m === null) continue;
            while (S.headOpen < S.heads.length && S.heads[S.headOpen].t + w50 < m) S.headOpen++;
            const early = relax ? 11 : w50;
            for (let h = S.headOpen; h < S.heads.length && S.heads[h].t - early <= m; h++) {
              const o = S.heads[h];
              if (S.taps.has(o)) continue;
              const p = OsuMap.place(o, { x: o.x, y: o.y }, lk);
              if (Math.hypot(p.x - s[q].x, p.y - s[q].y) <= lk.radius * 1.15) {
                S.taps.set(o, m - o.t);
                break;
              }
            }
          }
        }
        const rise = [0, 1, 2, 3].map((q) => (rep.h[q] | 0) - (prev.h[q] | 0));
        const n = rise[0] + rise[1] + rise[2] + rise[3];
        if (n <= 0 || fm === null) continue;
        const open = [];
        for (let q = S.firstOpen; q < S.order.length && open.length < n + 8; q++) if (!S.done.has(S.order[q])) open.push(S.order[q]);
        const rank = (o) => S.pos.get(o);
        const chosen = new Set();
        const pick = (cands, count, firstTapped) => {
          cands.sort((a, b) => {
            const ta = S.taps.has(a) ? 1 : 0, tb = S.taps.has(b) ? 1 : 0;
            if (ta !== tb) return firstTapped ? tb - ta : ta - tb;
            return rank(a) - rank(b);
          });
          const got = cands.slice(0, count);
          for (const o of open) {
            if (got.length >= count) break;
            if (got.indexOf(o) < 0 && !chosen.has(o)) got.push(o);
          }
          got.forEach((o) => chosen.add(o));
          return got;
        };
        const misses = pick(open.filter((o) => (S.atHead(o) ? o.t + w50 : o.end) <= fm + 30), rise[3], false);
        const hits = pick(open.filter((o) => !chosen.has(o) && (S.atHead(o) ? o.t - w50 : o.end - 30) <= fm + 30),
          rise[0] + rise[1] + rise[2], true);
        const errOf = (o) => (S.taps.has(o) ? Math.abs(S.taps.get(o)) : 0);
        hits.sort((a, b) => errOf(a) - errOf(b));
        const kinds = new Map();
        hits.forEach((o, q) => kinds.set(o, q < rise[0] ? 300 : q < rise[0] + rise[1] ? 100 : 50));
        misses.forEach((o) => kinds.set(o, 0));
        const timeOf = (o) => {
          const kind = kinds.get(o);
          if (kind > 0 && S.taps.has(o)) return o.t + S.taps.get(o);
          if (S.atHead(o)) return o.t + (kind === 0 ? w50 : 0);
          return o.end;
        };
        const breaks = (rep.sb | 0) > (prev.sb | 0);
        const all = misses.concat(hits).map((o) => ({ o, jt: timeOf(o) })).sort((a, b) => a.jt - b.jt || rank(a.o) - rank(b.o));
        for (const { o, jt } of all) {
          const kind = kinds.get(o);
          markDone(o);
          if (o.n === 1 || o.kind === 'spinner') S.res = 2;
          if (kind === 100 || breaks) S.res = Math.min(S.res, 1);
          if (kind === 50 || kind === 0) S.res = 0;
          let p;
          if (o.kind === 'spinner') p = { x: 256, y: 192 };
          else if (S.atHead(o)) p = OsuMap.place(o, { x: o.x, y: o.y }, lk);
          else p = OsuMap.place(o, OsuMap.ballAt(o, 1), lk);
          const at = Math.min(rep.at, Math.max(prev.at - 400, rep.at + (jt - fm) / rate));
          const entry = { at, kind, o: o.i, x: p.x, y: p.y };
          if (client === 'stable' && kind > 0 && S.res > 0) {
            const next = objs[o.i + 1];
            if (!next || next.n === 1 || next.kind === 'spinner' || o.kind === 'spinner') entry.g = S.res === 2 ? 'g' : 'k';
          }
          S.out.push(entry);
        }
        if (S.out.length > LIVE_KEEP) S.out.splice(0, S.out.length - LIVE_KEEP);
      }
      return S.out;
    }

    return { liveJudged };
  })();

  // ==== [drawing] Drawing: its tables ============================================================
  // A viewer's picture in the game's layout, plain or skinned: the colours, fonts and easings below.
  // Uses no other room.
  const Tables = (() => {
    const COLORS = ['#ff66aa', '#66ccff', '#8be04b', '#ffc857'];
    const HITS = { 300: '#66ccff', 100: '#8be04b', 50: '#ffc857', 0: '#ff5d6c' };
    const SHOW = Object.freeze({
      score: true, acc: true, pp: true, combo: true, hits: true, ur: true, hp: true, keys: true, mods: true,
      errors: false, trail: true, ripples: false, border: false, cursor: 1, bg: true, dim: 80, board: true,
      clock: true, snake: true, sb: true, mapcol: false, j300: true, light: true, hd: true, sz: null,
    });
    const SCREENS = { 0: 'Main menu', 1: 'Editor', 4: 'Editor', 5: 'Song select', 6: 'Song select', 13: 'Song select',
      7: 'Results', 14: 'Results', 17: 'Results', 18: 'Results', 11: 'Multiplayer lobby', 12: 'Multiplayer room',
      15: 'Browsing maps', 22: 'Tournament' };
    const RESULT_SCREENS = [7, 14, 17, 18];
    const MOD_COLORS = { EZ: '#8be04b', NF: '#8be04b', HT: '#8be04b', HR: '#ff6f6f', SD: '#ffb84d', PF: '#ffb84d',
      DT: '#c58bff', NC: '#c58bff', HD: '#ffd36e', FL: '#ffd36e', RX: '#66ccff', AP: '#66ccff', SO: '#66ccff',
      AT: '#66ccff', CN: '#66ccff' };
    const MOD_PICS = { NF: 'nofail', EZ: 'easy', HD: 'hidden', HR: 'hardrock', SD: 'suddendeath', PF: 'perfect',
      DT: 'doubletime', NC: 'nightcore', HT: 'halftime', FL: 'flashlight', RX: 'relax', AP: 'relax2', SO: 'spunout',
      AT: 'autoplay', CN: 'cinema', V2: 'scorev2', TD: 'touchdevice', FI: 'fadein', MR: 'mirror', TP: 'target' };
    const GRADE_COLORS = { SS: '#ffd15c', S: '#ffd15c', A: '#88da20', B: '#58b8ff', C: '#c57bdb', D: '#ff6a6a', SSH: '#dfe3ea', SH: '#dfe3ea' };
    const CARD = { panel: '#1f1917', line: '#3d3330', text: '#f8efe8', muted: '#bcaea6', pink: '#ff6fa9', gold: '#ffc857' };
    const HEAD_FONT = '"Bricolage Grotesque", "Segoe UI", system-ui, sans-serif';
    const BODY_FONT = '"DM Sans", "Segoe UI", system-ui, sans-serif';
    const TRAIL_MS = 180;
    const RUN_COLORS = { verified: '#8be04b', failed: '#ff5a6e', finished: '#66ccff' };

    const outQuad = (x) => 1 - (1 - x) * (1 - x);
    const outQuint = (x) => 1 - Math.pow(1 - x, 5);
    const inQuad = (x) => x * x;
    const outElasticHalf = (x) => (x >= 1 ? 1 : Math.pow(2, -10 * x) * Math.sin((0.5 * x - 0.075) * 2 * Math.PI / 0.3) + 1);
    const tr = (s) => (root && root.I18N && typeof root.I18N.t === 'function' ? root.I18N.t(s) : s);
    const en = (n) => Number(n || 0).toLocaleString('en-US');

    function playModule() {
      if (root && root.OsrPlay) return root.OsrPlay;
      if (typeof require === 'function') {
        try { return require('./osr-play.js'); } catch (e) { return null; }
      }
      return null;
    }

    return { COLORS, HITS, SHOW, SCREENS, RESULT_SCREENS, MOD_COLORS, MOD_PICS, GRADE_COLORS, CARD, HEAD_FONT,
      BODY_FONT, TRAIL_MS, RUN_COLORS, outQuad, outQuint, inQuad, outElasticHalf, tr, en, playModule };
  })();

  // ==== [pictures] Skin pictures =================================================================
  // Drawing a skin's pictures and its numbers, keeping their tinted copies, frames of animations, shapes.
  // Uses no other room.
  const SkinPictures = (() => {
    // A skin picture centred at (x, y): scale canvas px per 1x skin px, tinted, turned about its centre.
    function pic(ctx, p, x, y, scale, colour, angle) {
      if (!p || !p.img) return false;
      const img = colour && typeof p.tint === 'function' ? p.tint(colour) : p.img;
      const w = p.w * scale, h = p.h * scale;
      if (angle) {
        ctx.save();
        ctx.translate(x, y);
        ctx.rotate(angle);
        ctx.drawImage(img, -w / 2, -h / 2, w, h);
        ctx.restore();
      } else ctx.drawImage(img, x - w / 2, y - h / 2, w, h);
      return true;
    }

    // A picture drawn scaled at a place that stays put from frame to frame (a settled hit lighting,
    // the health bar): resampled once at that exact size and fraction of a pixel, then copied at
    // whole pixels (PictureCopies); false when it cannot be, and the caller draws it as ever.
    // Whole pictures only: a part of one (a cut source rectangle) resamples differently at a fraction
    // of a pixel in Chromium, copied or not.
    function copiesModule() {
      if (root && root.Storyboard && root.Storyboard.copies) return root.Storyboard.copies;
      if (typeof require === 'function') {
        try { return require('./storyboard.js').copies || null; } catch (e) { return null; }
      }
      return null;
    }
    function wholeShift(ctx) {
      if (typeof ctx.getTransform !== 'function') return false;
      const m = ctx.getTransform();
      return m.a === 1 && m.b === 0 && m.c === 0 && m.d === 1 && Number.isInteger(m.e) && Number.isInteger(m.f);
    }
    // step: 0 keeps the exact fraction of a pixel; QUARTER places the copy at the nearest quarter of
    // a pixel, so a note anywhere on the field reuses one of sixteen copies of its size.
    // Finding a copy costs some microseconds of script; a picture smaller than SMALL pixels (a
    // digit, a tick) is resampled in less, so it is drawn directly.
    const QUARTER = 4;
    const SMALL = 4096;
    function drawScaled(ctx, img, dx, dy, dw, dh, step) {
      if (!(dw * dh >= SMALL)) return false;
      const copies = copiesModule();
      return !!copies && copies.draw(ctx, img, dx, dy, dw, dh, step ? { step } : undefined);
    }
    // pic() for a picture that keeps its size from frame to frame: the same picture, through
    // drawScaled when it can.
    function picKept(ctx, p, x, y, scale, colour, step) {
      if (!p || !p.img) return false;
      const img = colour && typeof p.tint === 'function' ? p.tint(colour) : p.img;
      const w = p.w * scale, h = p.h * scale;
      if (drawScaled(ctx, img, x - w / 2, y - h / 2, w, h, step)) return true;
      ctx.drawImage(img, x - w / 2, y - h / 2, w, h);
      return true;
    }
    // pic() for a ring whose size changes every frame (an approach circle): no copy serves it, and
    // a scaled picture costs for every pixel it covers, so the empty middle is clipped away. The
    // clip stays a little inside what the picture leaves empty, so not one pixel differs.
    function picRing(ctx, p, x, y, scale, colour) {
      if (!p || !p.img) return false;
      const hollow = hollowOf(p.img);
      const w = p.w * scale, h = p.h * scale;
      const k = w / p.img.width;
      // The resampling reaches a source pixel and a half each way (more where it shrinks the
      // picture), the clip's soft edge a pixel.
      const inner = hollow * k - 1.5 * Math.max(k, 2) - 2;
      if (!(inner > 16) || Math.abs(w - h) > 1e-6) return pic(ctx, p, x, y, scale, colour);
      const img = colour && typeof p.tint === 'function' ? p.tint(colour) : p.img;
      ctx.save();
      ctx.beginPath();
      ctx.rect(x - w / 2 - 2, y - h / 2 - 2, w + 4, h + 4);
      ctx.arc(x, y, inner, 0, Math.PI * 2, true);
      ctx.clip();
      ctx.drawImage(img, x - w / 2, y - h / 2, w, h);
      ctx.restore();
      return true;
    }
    // The radius about a square picture's middle inside which it is wholly transparent (in its own
    // pixels), read once per picture; 0 when it cannot be read.
    const hollowKept = new WeakMap();
    function hollowOf(img) {
      if (hollowKept.has(img)) return hollowKept.get(img);
      let r = 0;
      const W = img.width, H = img.height;
      const c = W > 0 && H > 0 && W === H && W * H <= 4e6 ? makeCanvas(W, H) : null;
      const g = c && c.getContext('2d');
      if (g && typeof g.getImageData === 'function') {
        try {
          g.drawImage(img, 0, 0);
          const d = g.getImageData(0, 0, W, H).data;
          let least = Infinity;
          for (let y = 0; y < H; y++) {
            const dy = y + 0.5 - H / 2;
            for (let x = 0; x < W; x++) {
              if (!d[(y * W + x) * 4 + 3]) continue;
              const dx = x + 0.5 - W / 2;
              const q = dx * dx + dy * dy;
              if (q < least) least = q;
            }
          }
          r = Number.isFinite(least) ? Math.max(0, Math.sqrt(least) - Math.SQRT1_2) : 0;
        } catch (e) { r = 0; }
      }
      hollowKept.set(img, r);
      return r;
    }

    // A number in a skin font: align 'center', 'right' or 'left' at x, centred on y; returns the width.
    function picText(ctx, font, text, x, y, scale, align, overlap, extra) {
      if (!font) return 0;
      const chars = String(text).split('');
      const glyph = (c) => (font[c] || (extra && extra[c]) || null);
      let w = 0;
      const parts = [];
      for (const c of chars) {
        const g = glyph(c);
        if (!g) continue;
        if (parts.length) w -= (overlap || 0) * scale;
        parts.push({ g, at: w });
        w += g.w * scale;
      }
      const left = align === 'right' ? x - w : align === 'left' ? x : x - w / 2;
      for (const { g, at } of parts) {
        const gw = g.w * scale, gh = g.h * scale;
        if (!drawScaled(ctx, g.img, left + at, y - gh / 2, gw, gh, QUARTER)) ctx.drawImage(g.img, left + at, y - gh / 2, gw, gh);
      }
      return w;
    }

    // The frame of an animation ms after it began: looped, or held on the last.
    function frameAt(frames, ms, skin, each, loop) {
      if (!frames || !frames.length) return null;
      if (frames.length === 1) return frames[0];
      const fps = skin && skin.settings && finite(skin.settings.fps) && skin.settings.fps > 0 ? skin.settings.fps : 0;
      const step = finite(each) && each > 0 ? each : fps ? 1000 / fps : 1000 / frames.length;
      const n = Math.floor(Math.max(0, ms) / step);
      return frames[loop === false ? Math.min(n, frames.length - 1) : n % frames.length];
    }

    function seeded(key) {
      let h = 0x811c9dc5;
      const text = String(key);
      for (let i = 0; i < text.length; i++) {
        h ^= text.charCodeAt(i) & 0xff;
        h = Math.imul(h, 0x01000193) >>> 0;
      }
      let x = h >>> 0;
      return () => {
        x = (Math.imul(1664525, x) + 1013904223) >>> 0;
        return x / TWO32;
      };
    }

    function popOf(age, end) {
      const last = end === undefined ? 1 : end;
      if (age < 96) return 0.6 + 0.5 * age / 96;
      if (age < 120) return 1.1;
      if (age < 144) return 1.1 - 0.2 * (age - 120) / 24;
      if (age < 168) return 0.95 + (last - 0.95) * (age - 144) / 24;
      return last;
    }

    function roundRect(ctx, x, y, w, h, r) {
      ctx.beginPath();
      roundRectPath(ctx, x, y, w, h, r);
    }
    // The rounded rectangle added to the path being made.
    function roundRectPath(ctx, x, y, w, h, r) {
      const q = Math.max(0, Math.min(r, w / 2, h / 2));
      ctx.moveTo(x + q, y);
      ctx.lineTo(x + w - q, y);
      ctx.arcTo(x + w, y, x + w, y + q, q);
      ctx.lineTo(x + w, y + h - q);
      ctx.arcTo(x + w, y + h, x + w - q, y + h, q);
      ctx.lineTo(x + q, y + h);
      ctx.arcTo(x, y + h, x, y + h - q, q);
      ctx.lineTo(x, y + q);
      ctx.arcTo(x, y, x + q, y, q);
      ctx.closePath();
    }
    function ring(ctx, x, y, r, width, colour) {
      ctx.beginPath();
      ctx.arc(x, y, Math.max(0, r), 0, Math.PI * 2);
      ctx.lineWidth = width;
      ctx.strokeStyle = colour;
      ctx.stroke();
    }
    function disc(ctx, x, y, r, colour) {
      ctx.beginPath();
      ctx.arc(x, y, Math.max(0, r), 0, Math.PI * 2);
      ctx.fillStyle = colour;
      ctx.fill();
    }
    // A ring or a disc whose size stays from frame to frame (a note's head, the slider ball, the
    // plain cursor): stroking or filling a circle costs several times copying a picture of it,
    // so it is painted once at each quarter of a pixel across and down and copied at whole pixels
    // from the nearest one. One shape of one colour: its copy drawn at the context's alpha is the
    // shape at that alpha. The sixteen are made together once a shape has been asked for often (a
    // canvas costs most the first time it is drawn on), so no later frame pays for one; a shape
    // asked for a few times (a size that changes) is drawn as ever. width 0: the disc.
    // Sixteen pictures of one thing, its origin at each quarter of a pixel across and down into the
    // first pixel: make(fx, fy) paints one and gives it, or null, which makes the set null.
    function quarterSet(make) {
      const list = [];
      for (let q = 0; q < 16; q++) {
        const c = make((q % 4) / 4, Math.floor(q / 4) / 4);
        if (!c) return null;
        list.push(c);
      }
      return list;
    }
    // The one of such a set nearest the thing's origin x, y, copied at whole pixels (dx, dy: where
    // the origin lies within the picture's pixels, negated).
    function drawQuarter(ctx, list, x, y, dx, dy) {
      const qx = Math.round(x * 4), qy = Math.round(y * 4);
      const ix = Math.floor(qx / 4), iy = Math.floor(qy / 4);
      ctx.drawImage(list[(qy - iy * 4) * 4 + qx - ix * 4], ix + dx, iy + dy);
    }
    const ROUND_ASKS = 24, ROUND_SETS = 32;
    const roundSets = new Map();
    // whole: the caller has found the context's transform a shift by whole pixels (reading it back
    // costs about as much as the copy); left out, it is read here.
    function keptRound(ctx, x, y, r, width, colour, whole) {
      const draw = () => (width > 0 ? ring(ctx, x, y, r, width, colour) : disc(ctx, x, y, r, colour));
      if (!(r > 0) || !(width >= 0) || !(whole === undefined ? wholeShift(ctx) : whole)) return draw();
      const key = r + '|' + width + '|' + colour;
      let set = roundSets.get(key);
      if (!set) {
        // The one asked for longest ago goes (panes and the main picture keep sets of their own
        // sizes and colours at once, so clearing them all would make them again in turn).
        if (roundSets.size >= ROUND_SETS) roundSets.delete(roundSets.keys().next().value);
        set = { asks: 0, list: null };
      } else roundSets.delete(key);
      roundSets.set(key, set);
      if (!set.list) {
        if (++set.asks < ROUND_ASKS) return draw();
        set.half = Math.ceil(r + width / 2) + 2;
        set.list = roundQuarters(set.half, r, width, colour);
        if (!set.list) { set.asks = -Infinity; return draw(); }
      }
      drawQuarter(ctx, set.list, x, y, -set.half, -set.half);
    }
    function roundQuarters(half, r, width, colour) {
      const side = 2 * half + 1;
      if (side * side > 1 << 18) return null;
      return quarterSet((fx, fy) => {
        const c = makeCanvas(side, side);
        const g = c && c.getContext('2d');
        if (!g) return null;
        if (width > 0) ring(g, half + fx, half + fy, r, width, colour); else disc(g, half + fx, half + fy, r, colour);
        return c;
      });
    }
    // The HUD measures the same few strings in the same few fonts every frame; shaping them again
    // costs more than the drawing. Widths are kept per context and font, a bounded number. The
    // caller names the font it has just set (reading ctx.font back costs as much as a lookup).
    const widths = typeof WeakMap !== 'undefined' ? new WeakMap() : null;
    function widthOf(ctx, font, text) {
      if (!widths || typeof ctx !== 'object') return ctx.measureText(text).width;
      let m = widths.get(ctx);
      if (!m) { m = new Map(); widths.set(ctx, m); }
      const key = font + '\u0000' + text;
      let w = m.get(key);
      if (w === undefined) {
        w = ctx.measureText(text).width;
        if (m.size >= 512) m.clear();
        m.set(key, w);
      }
      return w;
    }
    function cut(ctx, text, max) {
      let s = String(text);
      if (ctx.measureText(s).width <= max) return s;
      while (s.length > 1 && ctx.measureText(s + '…').width > max) s = s.slice(0, -1);
      return s + '…';
    }

    // A part's picture, or a layer of it that changes less often than the part, kept from frame to
    // frame (PictureCopies.painted): the key names everything the painting shows, (x0, y0)-(x1, y1)
    // is what it may cover in the current frame's units. Painted in place where the page has no
    // kept pictures.
    // slot: where the part is shown, for a picture whose key changes now and then (its last picture
    // is painted over).
    function keptPaint(ctx, key, x0, y0, x1, y1, paint, op, slot) {
      const copies = copiesModule();
      if (copies) copies.painted(ctx, key, x0, y0, x1, y1, paint, op || slot ? { op, slot } : undefined);
      else paint(ctx);
    }

    return { pic, copiesModule, wholeShift, QUARTER, drawScaled, picKept, picRing, picText, frameAt, seeded, popOf,
      roundRect, roundRectPath, ring, disc, quarterSet, drawQuarter, keptRound, widthOf, cut, keptPaint };
  })();

  // ==== [layout] Layout and scaling ==============================================================
  // The canvas's size, the background behind the play, the game's area and its playfield on the canvas.
  // Uses no other room.
  const Layout = (() => {
    function fit(canvas, maxH) {
      if (!canvas || typeof canvas.getBoundingClientRect !== 'function') return;
      const box = canvas.getBoundingClientRect();
      const dpr = (root && finite(root.devicePixelRatio) && root.devicePixelRatio > 0) ? root.devicePixelRatio : 1;
      let w = Math.round(box.width * dpr), h = Math.round(box.height * dpr);
      if (maxH > 0 && h > maxH) { w = Math.round(w * maxH / h); h = maxH; }
      if (w > 16 && h > 16 && (w !== canvas.width || h !== canvas.height)) { canvas.width = w; canvas.height = h; }
    }

    function coverHost() {
      const c = root && root.CONFIG;
      return c && typeof c.COVER_URL === 'string' ? c.COVER_URL.replace(/\/+$/, '') : '';
    }

    // The map's background behind the canvas. Always a picture, never a plain colour: the webview
    // stops painting a picture behind a canvas drawn every frame once its background was a colour.
    function background(canvas, set, dim) {
      if (!canvas || !canvas.style) return;
      const d = dim === undefined ? 80 : dim;
      const a = finite(d) ? clamp(d, 0, 100) / 100 : 0;
      const key = set + '|' + a;
      if (canvas.__bgKey === key) return;
      canvas.__bgKey = key;
      let css = '';
      if (a === 1) css = 'linear-gradient(#000, #000)';
      else if (Number.isInteger(set) && set > 0) {
        const shade = 'rgba(0,0,0,' + a + ')';
        css = 'linear-gradient(' + shade + ', ' + shade + '), url("' + coverHost() + '/beatmaps/' + set +
          '/covers/fullsize.jpg") center / cover no-repeat, #000';
      }
      canvas.style.background = css;
    }

    // ---- layout --------------------------------------------------------------------------------------

    function areaOf(W, H, area) {
      if (!area || (area.mode !== 'all' && area.mode !== 'play')) return null;
      const w = W * (finite(area.w) ? clamp(area.w, 0.2, 1) : 0.8);
      const h = H * (finite(area.h) ? clamp(area.h, 0.2, 1) : 0.8);
      const x = (W - w) * (finite(area.x) ? clamp(area.x, 0, 1) : 0.5);
      const y = (H - h) * (finite(area.y) ? clamp(area.y, 0, 1) : 0.5);
      return { mode: area.mode, x, y, w, h };
    }
    function fieldOf(W, H, F) {
      const f = F || { x: 0, y: 0, w: W, h: H };
      const k = Math.min(f.w / 640, f.h / 480);
      return { W, H, kh: Math.min(W / 640, H / 480), k, F: f,
        ox: f.x + (f.w - 512 * k) / 2, oy: f.y + (f.h - 384 * k) / 2 + 8 * k };
    }

    return { fit, background, areaOf, fieldOf };
  })();

  // ==== [skin] The player's skin =================================================================
  // The skin's elements, settings and version for the notes: what is read once per skin and kept.
  // Uses no other room.
  const PlayerSkin = (() => {
    // The skin's settings with the map's own colours in place of the skin's, when they are shown.
    function settingsWith(skin, parsed, show) {
      const st = skin.settings || {};
      const mc = parsed && parsed.colours;
      if (!show.mapcol || !mc) return st;
      return Object.assign({}, st, {
        combo: Array.isArray(mc.combo) && mc.combo.length ? mc.combo : st.combo,
        sliderBorder: mc.sliderBorder || st.sliderBorder, sliderTrack: mc.sliderTrack || st.sliderTrack,
      });
    }
    function comboOf(o, set) {
      const list = set && Array.isArray(set.combo) && set.combo.length ? set.combo : ['#fff'];
      return list[((o.ci | 0) % list.length + list.length) % list.length];
    }
    function el(skin, name) { return skin && typeof skin.el === 'function' ? skin.el(name) : null; }

    // A picture the skin may hide on purpose: osu! skins blank a part with a 1 x 1 picture, which the
    // reader keeps as a one-frame animation of nothing.
    const blanks = new WeakMap();
    function isBlank(skin, name) {
      if (!skin || typeof skin.frames !== 'function' || el(skin, name)) return false;
      let m = blanks.get(skin);
      if (!m) blanks.set(skin, (m = new Map()));
      if (!m.has(name)) {
        const f = skin.frames(name);
        m.set(name, Array.isArray(f) && f.length === 1 && f[0] && f[0].w <= 1 && f[0].h <= 1);
      }
      return m.get(name);
    }

    // A picture the skin's files hold beside what its reader kept (another page may add files to a
    // skin): decoded once by the reader's own builder when first asked, null until then; a blank one
    // stays null, so its part is hidden.
    const extras = new WeakMap();
    function extraEl(skin, name) {
      const kept = el(skin, name);
      if (kept || !skin || !isObject(skin.files)) return kept;
      const big = skin.files[name + '@2x.png'];
      const file = big || skin.files[name + '.png'];
      if (!file) return null;
      let m = extras.get(skin);
      if (!m) extras.set(skin, (m = new Map()));
      if (m.has(name)) { const had = m.get(name); return had === READING ? null : had; }
      const OsuSkin = skinModule();
      if (!OsuSkin || typeof OsuSkin.build !== 'function') { m.set(name, null); return null; }
      m.set(name, READING);
      const one = {};
      one[name + (big ? '@2x.png' : '.png')] = file;
      Promise.resolve().then(() => OsuSkin.build(one))
        .then((b) => { m.set(name, (b && b.el(name)) || null); }, () => { m.set(name, null); });
      return null;
    }
    const READING = Object.freeze({});
    // Whether a picture of the skin's files is still being decoded.
    function reading(skin, name) {
      const m = skin && extras.get(skin);
      return !!m && m.get(name) === READING;
    }

    // The skin's Version, read once from its skin.ini: none or empty is 1 (as osu! takes a skin
    // naming none), "latest" and anything unreadable the newest. Counted as the newest until read.
    function skinModule() {
      if (root && root.OsuSkin) return root.OsuSkin;
      if (typeof require === 'function') {
        try { return require('./osuskin.js'); } catch (e) { return null; }
      }
      return null;
    }
    function versionOf(text) {
      const OsuSkin = skinModule();
      const ini = OsuSkin && typeof OsuSkin.parseIni === 'function' ? OsuSkin.parseIni(text || '') : { General: {} };
      const v = ini.General && typeof ini.General.Version === 'string' ? ini.General.Version.trim() : '';
      if (!v) return 1;
      if (v.toLowerCase() === 'latest') return Infinity;
      const n = Number(v);
      return finite(n) && n > 0 ? n : Infinity;
    }
    // Something read from a skin's files once, in the background: `fallback` until it is read and
    // when reading fails. `read` answers the value, or a promise of it. `.ready(skin)` resolves
    // once it has been read (tests and pages that wait for the first frame).
    function perSkin(fallback, read) {
      const kept = new WeakMap();
      const entryOf = (skin) => {
        let e = kept.get(skin);
        if (e) return e;
        e = { value: fallback };
        kept.set(skin, e);
        const got = read(skin);
        if (got && typeof got.then === 'function') {
          const entry = e;
          entry.ready = got.then((v) => { entry.value = v; }, () => { entry.value = fallback; });
        } else e.value = got;
        return e;
      };
      const valueOf = (skin) => (skin && typeof skin === 'object' ? entryOf(skin).value : fallback);
      valueOf.ready = (skin) => {
        if (!skin || typeof skin !== 'object') return Promise.resolve(fallback);
        const e = entryOf(skin);
        return Promise.resolve(e.ready).then(() => e.value);
      };
      return valueOf;
    }
    const skinVersion = perSkin(Infinity, (skin) => {
      const file = isObject(skin.files) ? skin.files['skin.ini'] : null;
      return Promise.resolve(file == null ? '' : textOf(file)).then(versionOf);
    });

    // A colour text ("rgb(r,g,b)", "#rgb", "#rrggbb") as its three channels; white when unreadable.
    function rgbOf(c) {
      const s = String(c || '').trim();
      let m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/i.exec(s);
      if (m) return [+m[1], +m[2], +m[3]];
      m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(s);
      if (m) {
        const h = m[1].length === 3 ? m[1].split('').map((x) => x + x).join('') : m[1];
        return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
      }
      return [255, 255, 255];
    }
    const rgbText = (c) => 'rgb(' + c.map((v) => Math.round(clamp(v, 0, 255))).join(',') + ')';

    return { settingsWith, comboOf, el, isBlank, extraEl, reading, perSkin, skinVersion, rgbOf, rgbText };
  })();

  // ==== [notes] The map's notes ==================================================================
  // When a note shows and how much, sliders snaking in and out, slider ticks, and the notes in the plain look.
  // Uses Tables, SkinPictures, PlayerSkin; calls Sliders (drawSkinned, followPoints), made below it.
  const Notes = (() => {
    const { playModule } = Tables;
    const { copiesModule, wholeShift, ring, keptRound } = SkinPictures;
    const { settingsWith } = PlayerSkin;

    function alphas(o, time, P, fade, hidden, first) {
      const gone = time <= o.end ? 1 : clamp(1 - (time - o.end) / 200, 0, 1);
      const start = o.t;
      if (!hidden) {
        const a = clamp((time - (start - P)) / fade, 0, 1) * gone;
        return { head: o.kind === 'slider' && time > start ? 0 : a, body: a, ball: a, approach: true };
      }
      const inA = clamp((time - (start - P)) / (0.4 * P), 0, 1);
      const outA = clamp(1 - (time - (start - 0.6 * P)) / (0.3 * P), 0, 1);
      const body = o.kind === 'slider'
        ? inA * clamp(1 - (time - (start - 0.6 * P)) / Math.max(1, o.end - (start - 0.6 * P)), 0, 1) : 0;
      return { head: inA * outA, body, ball: inA * gone, approach: !!first };
    }

    function snakeOf(o, time, P) {
      let b = clamp((time - (o.t - P)) / (P / 3), 0, 1);
      let a = 0;
      const passes = Math.max(1, o.slides || 1);
      const pass = (o.end - o.t) / passes;
      const last = o.t + pass * (passes - 1);
      if (time > o.t && time >= last && pass > 0) {
        const p = clamp((time - last) / pass, 0, 1);
        if (passes % 2 === 1) a = p; else b = Math.min(b, 1 - p);
      }
      return [a, b];
    }

    function ticksOf(map, o) {
      if (o._ticks) return o._ticks;
      const OsrPlay = playModule();
      const length = o.length || 0;
      const dists = OsrPlay && typeof OsrPlay.tickDists === 'function' && length > 0 ? OsrPlay.tickDists(map, o, 100) : [];
      o._ticks = dists.map((d) => d / length);
      return o._ticks;
    }

    // The points of a slider's path between two fractions of its length.
    function pathPart(o, a, b) {
      const path = o.path, dist = o.dist;
      if (!path || path.length < 2 || !dist) return path && path.length ? [path[0]] : [{ x: o.x, y: o.y }];
      const L = dist[dist.length - 1] || 1;
      const at = (d) => {
        let i = 1;
        while (i < dist.length - 1 && dist[i] < d) i++;
        const seg = dist[i] - dist[i - 1];
        const f = seg > 0 ? clamp((d - dist[i - 1]) / seg, 0, 1) : 0;
        return { x: path[i - 1].x + (path[i].x - path[i - 1].x) * f, y: path[i - 1].y + (path[i].y - path[i - 1].y) * f, i };
      };
      const da = a * L, db = b * L;
      const p0 = at(da), p1 = at(db);
      const out = [{ x: p0.x, y: p0.y }];
      for (let i = p0.i; i < p1.i; i++) out.push(path[i]);
      out.push({ x: p1.x, y: p1.y });
      return out;
    }

    // ---- the map ------------------------------------------------------------------------------------------

    function drawMap(ctx, view, time, L, show, skin, fp, spin) {
      const OsuMap = mapModule();
      const parsed = view.parsed;
      const objs = parsed && parsed.objects;
      if (!OsuMap || !Array.isArray(objs) || !objs.length) return;
      const lk = view.look || OsuMap.look(parsed, '');
      const k = L.k, r = lk.radius * k, P = lk.preempt, fade = 0.6 * P;
      const hidden = show.hd !== false && !!lk.hidden;
      const set = skin ? settingsWith(skin, parsed, show) : null;
      const X = (p) => L.ox + p.x * k, Y = (p) => L.oy + p.y * k;
      let c = parsed._drawFrom;
      if (!c || c.time > time) c = parsed._drawFrom = { time, i: 0 };
      // A slider well gone by (64 objects back, so panes a little apart on one map share them) drops
      // its track pictures: a seek back makes them again.
      while (c.i < objs.length && objs[c.i].end + 200 < time) {
        const gone = objs[c.i - 64];
        if (gone && gone._track) gone._track = null;
        c.i++;
      }
      c.time = time;
      const first = c.i;
      if (!(fp > 0)) {
        let from = first;
        while (from > 1 && objs[from - 1].t >= time - 400) from--;
        Sliders.followPoints(ctx, objs, from, time, lk, L, skin);
      }
      const vis = [];
      for (let j = first; j < objs.length && objs[j].t - P <= time; j++) if (objs[j].end + 200 >= time) vis.push(j);
      // The plain look sets all it uses on each object: its state is saved once for them all (a
      // save costs as much as a small drawing); the skin and the fail's turn save it per object.
      const each = !!skin || fp > 0;
      if (!each) ctx.save();
      // The plain notes are drawn under the map's one transform, or each under its own in the fail's
      // fall: whether it shifts by whole pixels is read once, or per object there.
      const whole = each ? null : wholeShift(ctx);
      for (let n = vis.length - 1; n >= 0; n--) {
        const o = objs[vis[n]];
        const al = alphas(o, time, P, fade, hidden, o.i === 0);
        if (each) ctx.save();
        const home = OsuMap.place(o, { x: o.x, y: o.y }, lk);
        if (fp > 0) {
          const T = ((((o.i + 1) * 2654435761) % TWO32) % 181 - 90) * Math.PI / 180;
          ctx.translate(X(home), Y(home) + 400 * k * fp);
          ctx.rotate(T * fp);
          ctx.scale(1 - 0.5 * fp, 1 - 0.5 * fp);
          ctx.translate(-X(home), -Y(home));
          const m = Math.max(0, 1 - 2 * fp);
          al.head *= m; al.body *= m; al.ball *= m;
        }
        if (skin) Sliders.drawSkinned(ctx, o, time, skin, X, Y, r, k, P, al, show.snake !== false, parsed, judgedOf(view, o.i), set, spin || null, lk);
        else drawPlain(ctx, o, time, lk, L, r, P, al, show, X, Y, home, whole === null ? wholeShift(ctx) : whole);
        if (each) ctx.restore();
      }
      if (!each) ctx.restore();
    }

    // The replay's judgement of an object, by its index (kept on the judged play).
    function judgedOf(view, i) {
      const judged = view && view.judged;
      if (!judged || !Array.isArray(judged.judgements)) return null;
      if (!judged._byObj) {
        const m = new Map();
        for (const j of judged.judgements) if (Number.isInteger(j.i)) m.set(j.i, j);
        Object.defineProperty(judged, '_byObj', { value: m, enumerable: false, configurable: true, writable: true });
      }
      return judged._byObj.get(i) || null;
    }

    // Points of a polyline that keep it within tol of itself (Douglas-Peucker): a wide round-joined
    // stroke costs by its joins, and a flattened curve has many more than its picture needs.
    function simplified(pts, tol) {
      if (pts.length <= 2) return pts;
      const keep = new Uint8Array(pts.length);
      keep[0] = keep[pts.length - 1] = 1;
      const stack = [[0, pts.length - 1]];
      while (stack.length) {
        const [i, j] = stack.pop();
        const a = pts[i], b = pts[j];
        const dx = b.x - a.x, dy = b.y - a.y, len = Math.hypot(dx, dy);
        let far = -1, most = tol;
        for (let q = i + 1; q < j; q++) {
          const p = pts[q];
          const d = len > 0 ? Math.abs((p.x - a.x) * dy - (p.y - a.y) * dx) / len : Math.hypot(p.x - a.x, p.y - a.y);
          if (d > most) { most = d; far = q; }
        }
        if (far >= 0) { keep[far] = 1; stack.push([i, far], [far, j]); }
      }
      return pts.filter((p, q) => keep[q]);
    }

    // The plain slider body: two wide round strokes along the drawn part of the path. Its points,
    // thinned to a tenth of a pixel, are kept on the slider while that part, the size and the
    // flip stay the same, relative to the slider's head, so a stacked or moved playfield reuses them
    // (one set per size, so pictures of two sizes drawn in turn do not make them again each time).
    const BODY_STROKES = [['rgba(255,255,255,.35)', 2], ['rgba(20,20,30,.75)', 1.8]];
    function plainBody(ctx, o, a, b, lk, r, k, hx, hy, home) {
      const OsuMap = mapModule();
      const key = a + ':' + b + ':' + k + ':' + (lk && lk.flip ? 1 : 0);
      let kept = o._plainBody;
      if (!kept) kept = o._plainBody = { list: [] };
      let m = kept.list.find((e) => e.key === key);
      if (!m) {
        const pts = simplified(pathPart(o, a, b).map((p) => {
          const q = OsuMap.place(o, p, lk);
          return { x: (q.x - home.x) * k, y: (q.y - home.y) * k };
        }), 0.1);
        let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
        for (const p of pts) {
          x0 = Math.min(x0, p.x); y0 = Math.min(y0, p.y); x1 = Math.max(x1, p.x); y1 = Math.max(y1, p.y);
        }
        m = { key, k, pts, box: [x0, y0, x1, y1] };
        kept.list = [m].concat(kept.list.filter((e) => e.k !== k).slice(0, 2));
      }
      ctx.lineJoin = 'round';
      ctx.lineCap = 'round';
      if (!bodyKept(ctx, o, m, r, hx, hy)) strokeBody(ctx, m.pts, r, hx, hy);
    }
    function strokeBody(ctx, pts, r, hx, hy) {
      for (const [colour, width] of BODY_STROKES) {
        ctx.beginPath();
        pts.forEach((p, q) => (q ? ctx.lineTo(hx + p.x, hy + p.y) : ctx.moveTo(hx + p.x, hy + p.y)));
        ctx.strokeStyle = colour;
        ctx.lineWidth = width * r;
        ctx.stroke();
      }
    }
    // A body drawn alike two frames running (the same part, size, alpha and fraction of a pixel: a
    // slider between snaking in and going away) is painted once onto a kept picture and copied from
    // it at whole pixels while it stays so: the two wide strokes cost several times the copy. Painted
    // at the body's alpha onto nothing, the copy laid over the field is the very picture the strokes
    // make there. The pictures come from a pool of a few reused canvases (PictureCopies.painted):
    // while more bodies than that are kept in turn, the rest are stroked. The key names the slider,
    // its part, size and flip (m.key), the width and the head's place to its fraction of a pixel;
    // the store adds the alpha. False when it drew nothing: the context scales or turns, or the page
    // keeps no pictures.
    let bodyIds = 0;
    function bodyKept(ctx, o, m, r, hx, hy) {
      const copies = copiesModule();
      if (!copies || !wholeShift(ctx)) return false;
      if (!o._bodyId) o._bodyId = ++bodyIds;
      const [bx0, by0, bx1, by1] = m.box;
      const key = 'plain-body|' + o._bodyId + '|' + m.key + '|' + r + '|' + hx + '|' + hy;
      copies.painted(ctx, key, hx + bx0 - r, hy + by0 - r, hx + bx1 + r, hy + by1 + r, (g) => {
        g.lineJoin = 'round';
        g.lineCap = 'round';
        strokeBody(g, m.pts, r, hx, hy);
      }, { pool: 'plain-body' });
      return true;
    }

    // whole: whether the context is shifted by whole pixels (found by the caller once for the map's
    // objects rather than for every ring and disc).
    function drawPlain(ctx, o, time, lk, L, r, P, al, show, X, Y, home, whole) {
      const OsuMap = mapModule();
      const k = L.k;
      if (o.kind === 'spinner') {
        const len = Math.max(1, o.end - o.t);
        const rad = time < o.t ? 90 * k : 90 * k * Math.max(0.1, (o.end - time) / len);
        ctx.globalAlpha = al.body;
        ring(ctx, L.ox + 256 * k, L.oy + 192 * k, rad, 3 * k, '#fff');
        return;
      }
      const hx = X(home), hy = Y(home);
      if (o.kind === 'slider' && al.body > 0) {
        const [a, b] = show.snake === false ? [0, 1] : snakeOf(o, time, P);
        if (b - a > 1e-4) {
          ctx.globalAlpha = al.body;
          plainBody(ctx, o, a, b, lk, r, k, hx, hy, home);
        }
      }
      if (o.kind === 'slider' && time >= o.t && time <= o.end && al.ball > 0) {
        const bp = OsuMap.place(o, OsuMap.ballAt(o, (time - o.t) / Math.max(1, o.end - o.t)), lk);
        ctx.globalAlpha = al.ball;
        keptRound(ctx, X(bp), Y(bp), 1.6 * r, 3 * k, '#ffd36e', whole);
      }
      if (al.approach && time < o.t && al.ball > 0) {
        const progress = clamp((time - (o.t - P)) / P, 0, 1);
        ctx.globalAlpha = al.ball;
        ring(ctx, hx, hy, r * (1 + 3 * (1 - progress)), 2 * k, '#8be8ff');
      }
      if (al.head > 0) {
        ctx.globalAlpha = al.head;
        if (!(whole && headKept(ctx, o, hx, hy, r, k))) plainHead(ctx, o, hx, hy, r, k, whole);
      }
    }
    function plainHead(g, o, hx, hy, r, k, whole, rim) {
      if (rim !== 'rim') keptRound(g, hx, hy, r, 0, 'rgba(255,255,255,.12)', whole);
      if (rim === 'disc') return;
      keptRound(g, hx, hy, r, 2.5 * k, '#fff', whole);
      if (o.n > 0) {
        g.fillStyle = '#fff';
        g.font = headFont(r);
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        g.fillText(String(o.n), hx, hy);
      }
    }
    const headPx = (r) => Math.max(9, 0.9 * r);
    const headFont = (r) => 'bold ' + headPx(r) + 'px sans-serif';
    // A head stays put and alike from its fading in to its going away: its ring and number, and at
    // full alpha its disc with them, are painted once onto a scratch picture and copied from it at
    // whole pixels in one go (copying the disc and the ring with the number drawn over them costs
    // two to three times as much). Below full alpha the disc is laid first on its own: the ring laid
    // over it within one picture would blend otherwise than the two laid one by one, while the ring
    // and a number inside it touch no pixel of each other, so the two drawn at one alpha as one
    // picture are the very pair drawn each at it. Painted onto nothing as the head is drawn in place
    // (the same kept rings, the same number), the copy laid over the field is that very picture.
    // The scratch pictures are canvases of the heads' size reused least recently used first (a new
    // canvas costs many times the copies); a head is painted from its second sight on.
    const HEAD_RECENT = 24, HEAD_PICS = 64;
    // A cleared scratch canvas of at least w x h (at most `slack` px more each way) from a pool of
    // at most `most`, reused least recently used first among those `free` allows (a new canvas
    // costs many times what it is drawn with): one of that size, else a new one while the pool has
    // room, else one put in place of the one used longest ago; null when none is free. Its entry
    // { c, g, used } is the caller's to mark.
    function scratchOf(pool, most, w, h, slack, free) {
      const fits = (q) => q.c.width >= w && q.c.height >= h && q.c.width <= w + slack && q.c.height <= h + slack;
      let e = null, old = null;
      for (const q of pool) {
        if (!free(q)) continue;
        if (fits(q) && (!e || q.used < e.used)) e = q;
        if (!old || q.used < old.used) old = q;
      }
      if (!e) {
        if (pool.length >= most && !old) return null;
        const c = makeCanvas(w, h);
        const g = c && c.getContext('2d');
        if (!g) return null;
        if (pool.length >= most) pool.splice(pool.indexOf(old), 1);
        e = { c, g, used: 0 };
        pool.push(e);
      }
      e.g.setTransform(1, 0, 0, 1, 0, 0);
      e.g.globalAlpha = 1;
      e.g.clearRect(0, 0, e.c.width, e.c.height);
      return e;
    }
    const headPics = [];
    let headCalls = 0;
    function headKept(ctx, o, hx, hy, r, k) {
      const kind = ctx.globalAlpha === 1 ? 'all' : 'rim';
      const n = o.n > 0 ? o.n : 0;
      // The number well inside the ring (figures are narrower than three quarters of the font's size).
      const inner = r - 1.25 * k - 2, px = headPx(r);
      if (kind === 'rim' && n && !(0.375 * px * String(n).length < inner && 0.5 * px < inner)) return false;
      headCalls++;
      const half = Math.ceil(r + 1.25 * k) + 3, side = 2 * half + 1;
      const same = (q) => q.o === o && q.kind === kind && q.x === hx && q.y === hy && q.r === r && q.k === k && q.n === n;
      let e = null;
      for (const q of headPics) if (same(q)) { e = q; break; }
      if (!e) {
        const seen = o._headSeen;
        if (!(seen && same(seen))) {
          o._headSeen = { o, kind, x: hx, y: hy, r, k, n };
          return false;
        }
        e = scratchOf(headPics, HEAD_PICS, side, side, 0, (q) => headCalls - q.used > HEAD_RECENT);
        if (!e) return false;
        const g = e.g;
        g.setTransform(1, 0, 0, 1, half - Math.floor(hx), half - Math.floor(hy));
        plainHead(g, o, hx, hy, r, k, true, kind);
        Object.assign(e, { o, kind, x: hx, y: hy, r, k, n });
      }
      e.used = headCalls;
      if (kind === 'rim') plainHead(ctx, o, hx, hy, r, k, true, 'disc');
      ctx.drawImage(e.c, Math.floor(hx) - half, Math.floor(hy) - half);
      return true;
    }

    return { alphas, snakeOf, ticksOf, pathPart, drawMap, judgedOf, scratchOf };
  })();

  // ==== [sliders] Sliders and spinners ===========================================================
  // The slider track picture as osu!stable draws it, notes in the skin's pictures, spinners, follow points.
  // Uses Tables, SkinPictures, PlayerSkin, Notes.
  const Sliders = (() => {
    const { outQuad, outQuint, outElasticHalf } = Tables;
    const { pic, QUARTER, picKept, picRing, picText, frameAt, roundRect, roundRectPath, ring, disc } = SkinPictures;
    const { comboOf, el, isBlank, extraEl, skinVersion, rgbOf, rgbText } = PlayerSkin;
    const { snakeOf, ticksOf, pathPart } = Notes;

    const TRACK_MAX = 3e7;
    const SHADOW = 5 / 64, EDGE = 12 / 64;
    let ringScratch = null;
    // The ten rings' colours, from the accent divided by 1.1 outside toward accent x 1.125 + 63.75 inside.
    function ringColours(accent) {
      const c = rgbOf(accent);
      const outer = c.map((v) => v / 1.1), inner = c.map((v) => v * 1.125 + 63.75);
      const out = [];
      for (let s = 0; s < 10; s++) {
        const f = 1 - Math.pow(1 - (s + 0.5) / 10, 2);
        out.push(rgbText(outer.map((v, i) => v + (inner[i] - v) * f)));
      }
      return out;
    }
    // The bounds of a track over the given canvas points, widened by ceil(r) + 2; null past the cap.
    function trackBounds(pts, r) {
      if (!pts.length || !(r > 0)) return null;
      let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
      for (const p of pts) { x0 = Math.min(x0, p.x); y0 = Math.min(y0, p.y); x1 = Math.max(x1, p.x); y1 = Math.max(y1, p.y); }
      const pad = Math.ceil(r) + 2;
      x0 = Math.floor(x0 - pad); y0 = Math.floor(y0 - pad);
      const w = Math.ceil(x1 + pad) - x0, h = Math.ceil(y1 + pad) - y0;
      return w > 0 && h > 0 && w * h <= TRACK_MAX ? { x: x0, y: y0, w, h } : null;
    }
    // A picture of the given bounds, or null when the platform has no off-screen pictures.
    function trackCanvas(b) {
      const c = b && makeCanvas(b.w, b.h);
      return c && c.getContext('2d') ? { img: c, x: b.x, y: b.y, w: b.w, h: b.h } : null;
    }
    // Paints the track over the given canvas points on its picture (cleared first): the shadow, the
    // border, the inside cut out, then the ten rings laid over it. False without a scratch picture.
    // A part of the track is painted within its own bounds (`at`, in the picture's pixels), and only
    // those are drawn from the picture.
    function paintTrack(pic, pts, r, border, accent, at) {
      const { x: x0, y: y0, w, h } = pic;
      const box = at || { x: 0, y: 0, w, h };
      if (!ringScratch || ringScratch.width < w || ringScratch.height < h) {
        const grown = makeCanvas(Math.max(w, ringScratch ? ringScratch.width : 0), Math.max(h, ringScratch ? ringScratch.height : 0));
        if (!grown || !grown.getContext('2d')) return false;
        ringScratch = grown;
      }
      const line = (ctx, colour, width, alpha) => {
        ctx.globalAlpha = alpha;
        ctx.strokeStyle = colour;
        ctx.lineWidth = width;
        ctx.beginPath();
        pts.forEach((p, i) => (i ? ctx.lineTo(p.x - x0, p.y - y0) : ctx.moveTo(p.x - x0, p.y - y0)));
        if (pts.length === 1) ctx.lineTo(pts[0].x - x0 + 0.01, pts[0].y - y0);
        ctx.stroke();
      };
      const g = pic.img.getContext('2d');
      g.globalAlpha = 1;
      g.globalCompositeOperation = 'source-over';
      g.clearRect(box.x, box.y, box.w, box.h);
      g.lineJoin = 'round';
      g.lineCap = 'round';
      // On a kept canvas larger than the track the strokes are held to the track's own w x h, as on
      // a canvas of that size: Chromium strokes a path that nears the canvas's edge a little
      // differently from one well inside it.
      const larger = pic.img.width > w || pic.img.height > h;
      if (larger) {
        g.save();
        g.beginPath();
        g.rect(0, 0, w, h);
        g.clip();
      }
      line(g, '#000', 2 * r, 0.1);
      line(g, '#000', 2 * r * (1 - SHADOW / 2), 0.15);
      line(g, border || '#fff', 2 * r * (1 - SHADOW), 1);
      g.globalCompositeOperation = 'destination-out';
      line(g, '#000', 2 * r * (1 - EDGE), 1);
      g.globalCompositeOperation = 'source-over';
      if (larger) g.restore();
      const s = ringScratch.getContext('2d');
      s.setTransform(1, 0, 0, 1, 0, 0);
      s.globalAlpha = 1;
      s.globalCompositeOperation = 'source-over';
      s.clearRect(box.x, box.y, box.w, box.h);
      s.lineJoin = 'round';
      s.lineCap = 'round';
      ringColours(accent).forEach((colour, n) => line(s, colour, 2 * r * (1 - EDGE) * (1 - n / 10) + (n === 0 ? 1 : 0), 1));
      g.globalAlpha = 0.7;
      g.drawImage(ringScratch, box.x, box.y, box.w, box.h, box.x, box.y, box.w, box.h);
      g.globalAlpha = 1;
      return true;
    }
    // The track over the given canvas points on a picture of its own: {img, x, y, w, h}, or null when
    // it would be too big or the platform has no off-screen pictures.
    function trackPicture(pts, r, border, accent) {
      const pic = trackCanvas(trackBounds(pts, r));
      return pic && paintTrack(pic, pts, r, border, accent) ? pic : null;
    }

    // Track pictures are painted on canvases kept for them: a new canvas costs several times a
    // track's painting the first time it is drawn on, and sliders come one after another, so the
    // canvases of a slider gone by go to the next ones. A slider's canvas is free once that slider
    // is out of sight at the time another of the same map is drawn (before its approach or 200 ms
    // past its end), or once it has not been drawn for TRACK_IDLE track drawings (another map's);
    // the slider it is taken from loses that picture, and paints it again on another should it be
    // shown again. Kept canvases are a little larger than their tracks, in steps, so later tracks
    // fit them, and hold at most TRACK_KEPT_PX pixels together; a track too large for them gets a
    // canvas of its own, as does one when every kept canvas is in use and no room is left.
    const TRACK_KEPT_PX = 8e6, TRACK_STEP = 64, TRACK_IDLE = 2000;
    const trackKept = [];
    let trackKeptPx = 0, trackClock = 0;
    function trackFree(e, parsed, time, P) {
      const u = e.user;
      return !u || trackClock - e.used > TRACK_IDLE || (u.parsed === parsed && (time > u.o.end + 200 || time < u.o.t - P));
    }
    // A canvas for a track of bounds b drawn for slider o of map parsed at time: {img, x, y, w, h},
    // the track in the canvas's top left w x h; null when none can be had. The picture is kept as
    // kept[field].
    function trackTake(b, kept, field, o, parsed, time, P) {
      if (!b) return null;
      let best = null;
      for (const e of trackKept) {
        if (e.w >= b.w && e.h >= b.h && (!best || e.w * e.h < best.w * best.h) && trackFree(e, parsed, time, P)) best = e;
      }
      if (!best) {
        const w = Math.ceil(b.w / TRACK_STEP) * TRACK_STEP, h = Math.ceil(b.h / TRACK_STEP) * TRACK_STEP;
        if (w * h > TRACK_KEPT_PX / 4) return trackCanvas(b);
        while (trackKeptPx + w * h > TRACK_KEPT_PX) {
          const i = trackKept.findIndex((e) => trackFree(e, parsed, time, P));
          if (i < 0) return trackCanvas(b);
          const [gone] = trackKept.splice(i, 1);
          trackLeave(gone);
          trackKeptPx -= gone.w * gone.h;
        }
        const img = makeCanvas(w, h);
        if (!img || !img.getContext('2d')) return null;
        best = { img, w, h, user: null, used: 0 };
        trackKept.push(best);
        trackKeptPx += w * h;
      } else if (best.user) {
        trackLeave(best);
        best.img.getContext('2d').clearRect(0, 0, best.w, best.h);
      }
      const pic = { img: best.img, x: b.x, y: b.y, w: b.w, h: b.h, kept: best };
      best.user = { kept, field, o, parsed, pic };
      return pic;
    }
    // The slider a kept canvas is taken from forgets its picture there.
    function trackLeave(e) {
      const u = e.user;
      e.user = null;
      if (!u || u.kept[u.field] !== u.pic) return;
      u.kept[u.field] = undefined;
      if (u.field === 'part') u.kept.partKey = null;
    }

    // The slider's track pictures, kept on the slider: the whole track once, the part while snaking
    // changes it (to four decimals); both remade when the layout or the colours change. The part is
    // painted again on one picture of the whole track's bounds, so snaking makes no new pictures;
    // only the part's own bounds are painted and drawn (`box`), the rest of that picture being empty.
    function trackOf(o, key, a, b, points, r, border, accent, parsed, time, P) {
      let kept = o._track;
      if (!kept || kept.key !== key) kept = o._track = { key, whole: undefined, part: undefined, partKey: null };
      if (a <= 0 && b >= 1) {
        if (kept.whole === undefined) {
          const pts = points(0, 1);
          const pic = trackTake(trackBounds(pts, r), kept, 'whole', o, parsed, time, P);
          kept.whole = pic && paintTrack(pic, pts, r, border, accent) ? pic : null;
          if (kept.whole) pic.box = { x: 0, y: 0, w: pic.w, h: pic.h };
        }
        if (kept.whole && kept.whole.kept) kept.whole.kept.used = ++trackClock;
        return kept.whole;
      }
      const partKey = a.toFixed(4) + ':' + b.toFixed(4);
      if (kept.partKey !== partKey) {
        kept.partKey = partKey;
        if (kept.part === undefined) kept.part = trackTake(trackBounds(points(0, 1), r), kept, 'part', o, parsed, time, P);
        const pic = kept.part;
        if (pic) {
          const pts = points(a, b);
          const own = trackBounds(pts, r);
          const box = own && boxWithin({ x: own.x - pic.x, y: own.y - pic.y, w: own.w, h: own.h }, pic.w, pic.h);
          if (paintTrack(pic, pts, r, border, accent, box)) pic.box = box || { x: 0, y: 0, w: pic.w, h: pic.h };
          else kept.part = null;
        }
      }
      if (kept.part && kept.part.kept) kept.part.kept.used = ++trackClock;
      return kept.part;
    }
    // A box cut to a picture of w x h, or null when nothing of it is left.
    function boxWithin(b, w, h) {
      const x = Math.max(0, b.x), y = Math.max(0, b.y);
      const x1 = Math.min(w, b.x + b.w), y1 = Math.min(h, b.y + b.h);
      return x1 > x && y1 > y ? { x, y, w: x1 - x, h: y1 - y } : null;
    }

    function drawSkinned(ctx, o, time, skin, X, Y, r, k, P, al, snake, parsed, judgement, set, spin, lk) {
      const OsuMap = mapModule();
      const sc = r / 64;
      const col = comboOf(o, set);
      const version = skinVersion(skin);
      const home = OsuMap.place(o, { x: o.x, y: o.y }, lk);
      if (o.kind === 'spinner') { drawSpinner(ctx, o, time, skin, k, P, al, spin, X, Y, set); return; }
      if (o.kind === 'slider') {
        const passes = Math.max(1, o.slides || 1);
        const pass = (o.end - o.t) / passes;
        const [a, b] = snake ? snakeOf(o, time, P) : [0, 1];
        if (al.body > 0 && b - a > 1e-4) {
          const border = set.sliderBorder || '#fff', accent = set.sliderTrack || col;
          const points = (u, v) => pathPart(o, u, v).map((p) => { const q = OsuMap.place(o, p, lk); return { x: X(q), y: Y(q) }; });
          const key = [r, X({ x: 0 }), Y({ y: 0 }), !!lk.flip, border, accent].join('|');
          const track = trackOf(o, key, a, b, points, r, border, accent, parsed, time, P);
          ctx.globalAlpha = al.body;
          if (track && track.box) {
            const q = track.box;
            ctx.drawImage(track.img, q.x, q.y, q.w, q.h, track.x + q.x, track.y + q.y, q.w, q.h);
          } else if (track) ctx.drawImage(track.img, track.x, track.y, track.w, track.h);
          else {
            const pts = points(a, b);
            ctx.lineJoin = 'round';
            ctx.lineCap = 'round';
            for (const [c, w, alpha] of [[border, 2 * r * 0.98, 1], [accent, 2 * r * 0.84, 0.9]]) {
              ctx.beginPath();
              pts.forEach((p, q) => (q ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
              ctx.strokeStyle = c;
              ctx.lineWidth = w;
              ctx.globalAlpha = al.body * alpha;
              ctx.stroke();
            }
          }
        }
        const endPt = OsuMap.place(o, o.path && o.path.length ? o.path[o.path.length - 1] : { x: o.x, y: o.y }, lk);
        const endPic = extraEl(skin, 'sliderendcircle'), endOver = extraEl(skin, 'sliderendcircleoverlay');
        if ((endPic || endOver) && b >= 1 && time <= o.end) {
          ctx.globalAlpha = al.body;
          if (endPic) picKept(ctx, endPic, X(endPt), Y(endPt), sc, col, QUARTER);
          if (endOver) picKept(ctx, endOver, X(endPt), Y(endPt), sc, null, QUARTER);
        }
        // Ticks, every pass its own, coming in before their time and popping when passed.
        const missed = (at) => !!(judgement && Array.isArray(judgement.missed) && judgement.missed.some((m) => Math.abs(m - at) <= 2));
        if (time <= o.end + 150 && pass > 0 && !isBlank(skin, 'sliderscorepoint')) {
          const point = extraEl(skin, 'sliderscorepoint');
          const ticks = ticksOf(parsed, o);
          for (let p = 0; p < passes; p++) {
            const p0 = o.t + p * pass;
            for (const f of ticks) {
              const u = p % 2 ? 1 - f : f;
              const tt = p0 + (p % 2 ? 1 - f : f) * pass;
              let from = tt - ((tt - p0) / 2 + (p > 0 ? 200 : 0.66 * P));
              if (p === 0 && snake) from = Math.max(from, o.t - P + (P / 3) * u);
              if (time < from) continue;
              let alpha = Math.min(1, (time - from) / 150);
              let s = 0.5 + 0.5 * outElasticHalf(Math.min(1, (time - from) / 600));
              if (time >= tt) {
                const d = Math.min(1, (time - tt) / 150);
                alpha *= 1 - outQuint(d);
                if (!missed(tt)) s *= 1 + 0.5 * outQuad(d);
              }
              if (alpha <= 0) continue;
              const at = OsuMap.place(o, OsuMap.ballAt(o, (tt - o.t) / Math.max(1, o.end - o.t)), lk);
              ctx.globalAlpha = alpha * al.body;
              if (point) picKept(ctx, point, X(at), Y(at), sc * s, null, QUARTER);
              else {
                ctx.beginPath();
                ctx.arc(X(at), Y(at), Math.max(0, 8 * sc * s - 1.5 * sc * s), 0, Math.PI * 2);
                ctx.globalAlpha = alpha * al.body * 0.3;
                ctx.fillStyle = col;
                ctx.fill();
                ctx.globalAlpha = alpha * al.body;
                ctx.lineWidth = 3 * sc * s;
                ctx.strokeStyle = '#fff';
                ctx.stroke();
              }
            }
          }
        }
        // Reverse arrows at each turn, pointing back along the track.
        const arrow = el(skin, 'reversearrow');
        if (arrow && passes > 1 && o.path && o.path.length > 1) {
          const first = OsuMap.place(o, o.path[0], lk), second = OsuMap.place(o, o.path[1], lk);
          const last = endPt, before = OsuMap.place(o, o.path[o.path.length - 2], lk);
          for (let i = 0; i < passes - 1; i++) {
            const turnAt = o.t + (i + 1) * pass;
            const shown = i === 0 ? o.t - P + (snake ? P / 3 : 0) : turnAt - 2 * pass;
            if (time < shown || time > turnAt + Math.min(300, pass)) continue;
            const atEnd = i % 2 === 0;
            const p = atEnd ? last : first, q = atEnd ? before : second;
            const turn = Math.atan2(Y(q) - Y(p), X(q) - X(p));
            let alpha = Math.min(1, (time - shown) / (i > 0 ? Math.min(pass, 150) : 150));
            let s, swing = 0;
            if (time < turnAt) {
              // Old skins beat linearly and swing; newer ones ease the beat.
              const f = ((time - shown) % 300) / 300;
              if (version <= 1) { s = 1.3 - 0.3 * f; swing = (5.625 - 11.25 * f) * Math.PI / 180; } else s = 1.3 - 0.3 * outQuad(f);
            } else {
              const d = outQuad(Math.min(1, (time - turnAt) / Math.min(300, pass)));
              alpha *= 1 - d;
              s = missed(turnAt) ? 1 : 1 + 0.4 * d;
            }
            ctx.globalAlpha = alpha * al.ball;
            pic(ctx, arrow, X(p), Y(p), sc * s, null, turn + swing);
          }
        }
        if (time >= o.t && time <= o.end + 200) {
          const u = clamp((time - o.t) / Math.max(1, o.end - o.t), 0, 1);
          const bp = OsuMap.place(o, OsuMap.ballAt(o, u), lk);
          if (time <= o.end) {
            const frames = skin.frames ? skin.frames('sliderb', '') : [];
            const ahead = OsuMap.place(o, OsuMap.ballAt(o, Math.min(1, u + 0.002)), lk);
            const turn = u + 0.002 <= 1 ? Math.atan2(ahead.y - bp.y, ahead.x - bp.x)
              : Math.atan2(bp.y - OsuMap.place(o, OsuMap.ballAt(o, u - 0.002), lk).y, bp.x - OsuMap.place(o, OsuMap.ballAt(o, u - 0.002), lk).x);
            const speed = (o.length || 0) * passes / Math.max(1, o.end - o.t);
            const each = Math.max(0.15 / Math.max(1e-6, speed) * 1000 / 60, 1000 / 60);
            const frame = frameAt(frames, time - o.t, skin, each);
            ctx.globalAlpha = al.ball;
            if (frame) {
              const nd = el(skin, 'sliderb-nd');
              if (nd) picKept(ctx, nd, X(bp), Y(bp), sc, 'rgb(5,5,5)', QUARTER);
              const tint = set.ballTint ? col : set.ballColor || null;
              pic(ctx, frame, X(bp), Y(bp), sc, tint, turn);
              const spec = el(skin, 'sliderb-spec');
              if (spec) {
                ctx.globalCompositeOperation = 'lighter';
                picKept(ctx, spec, X(bp), Y(bp), sc, null, QUARTER);
                ctx.globalCompositeOperation = 'source-over';
              }
            } else ring(ctx, X(bp), Y(bp), r, 3 * k, '#ffd36e');
          }
          const follow = frameAt(skin.frames ? skin.frames('sliderfollowcircle') : [], time - o.t, skin);
          if (follow) {
            let s2, alpha;
            if (time <= o.end) {
              const d = time - o.t, rem = o.end - o.t;
              s2 = 1 + outQuad(Math.min(1, d / Math.max(1, Math.min(180, rem))));
              alpha = Math.min(1, d / Math.max(1, Math.min(60, rem)));
              if (s2 >= 2) {
                // At full size it bumps after each tick passed and each new pass begun.
                let last = -Infinity;
                for (let q = 0; q < passes; q++) {
                  const p0 = o.t + q * pass;
                  if (q > 0 && p0 <= time) last = Math.max(last, p0);
                  for (const f of ticksOf(parsed, o)) {
                    const tt = p0 + (q % 2 ? 1 - f : f) * pass;
                    if (tt <= time) last = Math.max(last, tt);
                  }
                }
                if (time - last < 200) s2 = 2.2 - 0.2 * ((time - last) / 200);
              }
            } else {
              const e = (time - o.end) / 200;
              s2 = 2 - 0.4 * outQuad(e);
              alpha = 1 - e * e;
            }
            ctx.globalAlpha = clamp(alpha, 0, 1) * al.ball;
            picKept(ctx, follow, X(bp), Y(bp), sc * s2 / 2, null, QUARTER);
          }
        }
        if (time >= o.t) return;
      }
      const past = o.kind === 'circle' && time > o.t;
      const grow = past && !lk.hidden ? 1 + 0.4 * Math.min(1, (time - o.t) / 240) : 1;
      if (al.approach && time < o.t && al.ball > 0) {
        const progress = clamp((time - (o.t - P)) / P, 0, 1);
        const ap = el(skin, 'approachcircle');
        ctx.globalAlpha = al.ball;
        if (ap) picRing(ctx, ap, X(home), Y(home), sc * (1 + 3 * (1 - progress)), col);
        else ring(ctx, X(home), Y(home), r * (1 + 3 * (1 - progress)), 2 * k, col);
      }
      if (al.head <= 0) return;
      ctx.globalAlpha = al.head;
      const base = (o.kind === 'slider' && el(skin, 'sliderstartcircle')) || el(skin, 'hitcircle');
      const over = (o.kind === 'slider' && el(skin, 'sliderstartcircleoverlay')) || el(skin, 'hitcircleoverlay');
      if (base) picKept(ctx, base, X(home), Y(home), sc * grow, col, QUARTER); else disc(ctx, X(home), Y(home), r * grow, col);
      const number = () => {
        if (past || !(o.n > 0)) return;
        if (skin.digits) picText(ctx, skin.digits, String(o.n), X(home), Y(home), sc * 0.8, 'center', set.hitOverlap || 0);
        else {
          ctx.fillStyle = '#fff';
          ctx.font = 'bold ' + Math.max(9, 0.9 * r) + 'px sans-serif';
          ctx.textAlign = 'center';
          ctx.textBaseline = 'middle';
          ctx.fillText(String(o.n), X(home), Y(home));
        }
      };
      if (set.overlayAbove !== false) number();
      if (over) picKept(ctx, over, X(home), Y(home), sc * grow, null, QUARTER);
      if (set.overlayAbove === false) number();
    }

    // A spinner in the skin's pictures, old style or new, in osu!stable's 640 x 480 screen: the
    // places below are playfield points (the screen point less (64, 56)), never flipped.
    function drawSpinner(ctx, o, time, skin, k, P, al, spin, X, Y, set) {
      const at = (x, y) => [X({ x }), Y({ y })];
      const [cx, cy] = at(256, 192);
      const len = Math.max(1, o.end - o.t);
      const through = clamp((time - o.t) / len, 0, 1);
      const fadeIn = Math.min(400, P);
      const alpha = time < o.t ? clamp(1 - (o.t - time) / fadeIn, 0, 1) : time > o.end ? clamp(1 - (time - o.end) / 200, 0, 1) : 1;
      if (alpha <= 0) return;
      const top = el(skin, 'spinner-top'), back = el(skin, 'spinner-background'), circle = el(skin, 'spinner-circle');
      ctx.globalAlpha = alpha;
      if (!top && !back && !circle) {
        ring(ctx, cx, cy, 150 * k * (time < o.t ? 1 : Math.max(0.05, 1 - through)), 3 * k, '#fff');
        return;
      }
      const SS = 0.625 * k;
      const prog = spin ? spin.prog : 0;
      const rot = spin ? spin.rot : 0;
      const old = !!back || !top;
      if (old) {
        if (back) picKept(ctx, back, cx, cy, SS, (set && set.spinnerBg) || 'rgb(100,100,100)', QUARTER);
        if (circle) pic(ctx, circle, cx, cy, SS, null, rot);
        const metre = el(skin, 'spinner-metre');
        const bars = Math.floor(Math.min(99, prog * 100) / 10);
        if (metre && metre.img && bars > 0) {
          const from = clamp(692 - bars / 10 * 692, 0, metre.h);
          const [mx, my] = at(-64, -27 + from * 0.625);
          if (metre.h - from > 0) {
            ctx.drawImage(metre.img, 0, from * metre.s, metre.w * metre.s, (metre.h - from) * metre.s,
              mx, my, metre.w * SS, (metre.h - from) * SS);
          }
        }
      } else {
        const s = SS * (0.8 + 0.2 * outQuad(prog));
        const glowPic = el(skin, 'spinner-glow');
        if (glowPic && prog > 0) {
          ctx.globalCompositeOperation = 'lighter';
          ctx.globalAlpha = alpha * prog;
          pic(ctx, glowPic, cx, cy, s, 'rgb(3,151,255)');
          ctx.globalCompositeOperation = 'source-over';
          ctx.globalAlpha = alpha;
        }
        const bottom = el(skin, 'spinner-bottom');
        const middle2 = el(skin, 'spinner-middle2');
        const topTurn = middle2 ? rot / 2 : rot;
        if (bottom) pic(ctx, bottom, cx, cy, s, null, topTurn / 3);
        pic(ctx, top, cx, cy, s, null, topTurn);
        if (middle2) pic(ctx, middle2, cx, cy, s, null, rot);
        const middle = el(skin, 'spinner-middle');
        if (middle) {
          const red = Math.round(through * 16) / 16;
          const g = Math.round(255 * (1 - red));
          pic(ctx, middle, cx, cy, s, red > 0 ? 'rgb(255,' + g + ',' + g + ')' : null);
        }
      }
      const ap = el(skin, 'spinner-approachcircle');
      if (ap && time >= o.t && time <= o.end && !(skin.isDefault && !old)) picRing(ctx, ap, cx, cy, SS * (1.86 - 1.76 * through));
      // "spin!": in over the second half of the fade-in, gone 300 ms after the first whole turn.
      const spinPic = el(skin, 'spinner-spin');
      if (spinPic) {
        let a = clamp((time - (o.t - fadeIn / 2)) / Math.max(1, fadeIn / 2), 0, 1);
        if (spin && finite(spin.first)) a *= clamp(1 - (time - spin.first) / 300, 0, 1);
        if (a > 0) { ctx.globalAlpha = alpha * a; pic(ctx, spinPic, ...at(256, 308), SS); }
      }
      const clear = el(skin, 'spinner-clear');
      if (clear && spin && finite(spin.done) && time >= spin.done && time <= o.end) {
        const d = time - Math.min(spin.done, o.end - 400);
        const sz = d < 240 ? 2 - 1.2 * outQuad(d / 240) : d < 400 ? 0.8 + 0.2 * (d - 240) / 160 : 1;
        const a = outQuad(Math.min(1, d / 400)) * clamp((o.end - time) / 50, 0, 1);
        ctx.globalAlpha = alpha * a;
        pic(ctx, clear, ...at(256, 88), SS * sz);
      }
      // Spins a minute, sliding up 50 px as the spinner comes.
      const q = outQuad(clamp((time - (o.t - fadeIn)) / fadeIn, 0, 1));
      ctx.globalAlpha = alpha;
      const rpmPic = el(skin, 'spinner-rpm');
      if (rpmPic && rpmPic.img) {
        const [rx, ry] = at(169, 439 - 50 * q);
        ctx.drawImage(rpmPic.img, rx, ry, rpmPic.w * SS, rpmPic.h * SS);
      }
      const rpm = String(Math.floor(spin ? Math.max(0, spin.rpm) : 0));
      const [nx, ny] = at(336, 442 - 50 * q);
      const font = skin.score;
      if (font && font['0']) picText(ctx, font, rpm, nx, ny + font['0'].h * 0.9 * SS / 2, 0.9 * SS, 'right', (set && set.scoreOverlap) || 0);
      else {
        const px = 40 * 0.9 * SS;
        ctx.font = 'bold ' + px + 'px sans-serif';
        ctx.fillStyle = '#fff';
        ctx.textAlign = 'right';
        ctx.textBaseline = 'middle';
        ctx.fillText(rpm, nx, ny + px / 2);
      }
      // The bonus of each whole spin past what is needed, under the middle.
      if (spin && finite(spin.bonusAt) && spin.bonus > 0) {
        const age = time - spin.bonusAt;
        const [bx, by] = at(256, 272);
        const text = String(spin.bonus);
        let sz = 0, a = 0;
        if (spin.bonusMax && spin.lazer) {
          if (age >= 0 && age < 1000) { sz = (1.4 + 0.4 * age / 1000) * k; a = clamp(1 - age / 500, 0, 1); }
        } else if (age >= 0 && age < 800) { sz = SS * (2 - 0.72 * outQuad(age / 800)); a = 1 - age / 800; }
        if (a > 0) {
          ctx.globalAlpha = alpha * a;
          if (font) picText(ctx, font, text, bx, by, sz, 'center', (set && set.scoreOverlap) || 0);
          else {
            ctx.font = 'bold ' + 40 * sz + 'px sans-serif';
            ctx.fillStyle = '#fff';
            ctx.textAlign = 'center';
            ctx.textBaseline = 'middle';
            ctx.fillText(text, bx, by);
          }
        }
      }
      ctx.globalAlpha = 1;
      void al;
    }

    // osu!lazer's follow points between the notes of one combo.
    function followPoints(ctx, objs, from, time, lk, L, skin) {
      const OsuMap = mapModule();
      const k = L.k, P = lk.preempt;
      const pre = 800 * Math.min(1, P / 450);
      const frames = skin && typeof skin.frames === 'function' ? skin.frames('followpoint') : null;
      const sc = lk.radius * k / 64;
      // Plain dashes are placed by setting the transform (saving and restoring the whole state for
      // each costs more than the dash), and a line's dashes of one alpha and size, which never
      // overlap, are filled as one path.
      const m0 = !frames && typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
      let open = null;
      const flush = () => {
        if (open === null) return;
        ctx.setTransform(m0.a, m0.b, m0.c, m0.d, m0.e, m0.f);
        ctx.fill();
        open = null;
      };
      for (let j = from; j + 1 < objs.length; j++) {
        const a = objs[j], b = objs[j + 1];
        if (a.end - pre > time) break;
        if (b.n === 1 || a.kind === 'spinner' || b.kind === 'spinner') continue;
        if (b.t + 400 < time) continue;
        const p = OsuMap.place(a, a.kind === 'slider' ? OsuMap.ballAt(a, 1) : { x: a.x, y: a.y }, lk);
        const q = OsuMap.place(b, { x: b.x, y: b.y }, lk);
        const dist = Math.hypot(q.x - p.x, q.y - p.y);
        if (!(dist > 0)) continue;
        const turn = Math.atan2(q.y - p.y, q.x - p.x);
        const cos = Math.cos(turn), sin = Math.sin(turn);
        for (let d = 48; d < dist - 32; d += 32) {
          const f = d / dist;
          const out = a.end + f * (b.t - a.end);
          const inT = out - pre;
          if (time < inT || time > out + 400) continue;
          const qq = Math.min(1, (time - inT) / 400);
          const e = outQuad(qq);
          let alpha = qq;
          if (time > out) alpha *= 1 - (time - out) / 400;
          const ff = f - 0.1 * (1 - e);
          const x = L.ox + (p.x + (q.x - p.x) * ff) * k, y = L.oy + (p.y + (q.y - p.y) * ff) * k;
          const s = sc * (1.5 - 0.5 * e);
          const fr = frameAt(frames, time - inT, skin);
          if (fr) { ctx.globalAlpha = clamp(alpha, 0, 1); pic(ctx, fr, x, y, s, null, turn); continue; }
          if (!m0) {
            ctx.globalAlpha = clamp(alpha, 0, 1);
            ctx.save();
            ctx.translate(x, y);
            ctx.rotate(turn);
            roundRect(ctx, -7 * s, -2 * s, 14 * s, 4 * s, 2 * s);
            ctx.fillStyle = '#fff';
            ctx.fill();
            ctx.restore();
            continue;
          }
          const tag = clamp(alpha, 0, 1) + '|' + s;
          if (tag !== open) {
            flush();
            ctx.globalAlpha = clamp(alpha, 0, 1);
            ctx.fillStyle = '#fff';
            ctx.beginPath();
            open = tag;
          }
          ctx.setTransform(m0.a * cos + m0.c * sin, m0.b * cos + m0.d * sin, m0.c * cos - m0.a * sin, m0.d * cos - m0.b * sin,
            m0.a * x + m0.c * y + m0.e, m0.b * x + m0.d * y + m0.f);
          roundRectPath(ctx, -7 * s, -2 * s, 14 * s, 4 * s, 2 * s);
        }
        flush();
      }
      ctx.globalAlpha = 1;
    }

    return { trackPicture, drawSkinned, followPoints };
  })();

  // ==== [flashlight] Flashlight ==================================================================
  // The dark around the cursor under the Flashlight mod: its radius by combo and in breaks.
  // Uses no other room.
  const Flashlight = (() => {
    function flashRadius(parsed, mt, combo) {
      const objs = parsed.objects;
      const base = 125;
      if (!objs.length || mt < objs[0].t - 2000) return base * 2.5;
      let lastEnd = 0;
      for (const o of objs) lastEnd = Math.max(lastEnd, o.end);
      if (mt > lastEnd) return base * 2.5;
      for (const b of parsed.breaks || []) if (b.end - b.t >= 650 && mt >= b.t && mt <= b.end) return base * 2.5;
      return base * (combo >= 200 ? 0.625 : combo >= 100 ? 0.8125 : 1);
    }

    function flashlight(ctx, viewer, id, view, mt, cur, meta, L, W, H, t) {
      const OsuMap = mapModule();
      const parsed = view.parsed;
      const lk = view.look || OsuMap.look(parsed, '');
      const fr = viewer.statAt(id, t);
      const want = flashRadius(parsed, mt, fr && finite(fr.c) ? fr.c : 0);
      const rate = speedOf(meta);
      if (!viewer.flash) viewer.flash = new Map();
      let s = viewer.flash.get(id);
      if (!s || mt < s.t || mt - s.t > 1000) s = { x: cur.x, y: cur.y, radius: want, t: mt };
      else {
        const dt = (mt - s.t) * rate;
        const f = 1 - Math.exp(-dt / 60);
        s.x += (cur.x - s.x) * f;
        s.y += (cur.y - s.y) * f;
        const most = dt * 1.875 * 125 / 1000;
        s.radius += clamp(want - s.radius, -most, most);
        s.t = mt;
      }
      viewer.flash.set(id, s);
      const relax = (meta && meta.client) !== 'lazer' && modCodes(meta && meta.mods).indexOf('RX') >= 0;
      let dim = 0;
      if (cur.k || relax) {
        for (const o of parsed.objects) {
          if (o.t > mt) break;
          if (o.kind !== 'slider' || o.end < mt) continue;
          const bp = OsuMap.place(o, OsuMap.ballAt(o, (mt - o.t) / Math.max(1, o.end - o.t)), lk);
          if (Math.hypot(bp.x - cur.x, bp.y - cur.y) <= 2.4 * lk.radius) { dim = 0.8; break; }
        }
      }
      const R = s.radius * L.k;
      const cx = L.ox + s.x * L.k, cy = L.oy + s.y * L.k;
      const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, 1.4 * R);
      const black = (a) => 'rgba(0,0,0,' + a + ')';
      g.addColorStop(0, black(dim));
      g.addColorStop(1 / 1.4, black(dim));
      for (let n = 1; n <= 8; n++) {
        const u = n / 8;
        const a = u * u * (3 - 2 * u);
        g.addColorStop((1 + 0.4 * u) / 1.4, black(a + (1 - a) * dim));
      }
      ctx.globalAlpha = 1;
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, W, H);
      return s;
    }

    return { flashlight };
  })();

  // ==== [hud] HUD ================================================================================
  // The game screen's numbers: score, accuracy, combo, pp, hits, health, the hit error bar, mod chips, state.
  // Uses Tables, SkinPictures, PlayerSkin, Notes.
  const Hud = (() => {
    const { HITS, SHOW, SCREENS, RESULT_SCREENS, MOD_COLORS, MOD_PICS, outQuad, tr } = Tables;
    const { pic, wholeShift, drawScaled, picKept, picText, frameAt, roundRect, widthOf, cut } = SkinPictures;
    const { el, extraEl, reading, rgbText } = PlayerSkin;
    const { scratchOf } = Notes;

    function memo(viewer) {
      if (!viewer.drawMemo) viewer.drawMemo = { eased: new Map(), rolled: new Map() };
      return viewer.drawMemo;
    }
    function ease(viewer, key, target, ms) {
      const m = memo(viewer).eased;
      const now = viewer.now();
      const dur = ms === undefined ? 160 : ms;
      const e = m.get(key);
      if (!e || !finite(e.v) || !finite(target)) { m.set(key, { v: target, at: now }); return target; }
      const dt = clamp(now - e.at, 0, 250);
      e.v += (target - e.v) * Math.min(1, dt / dur);
      if (Math.abs(target - e.v) < 0.5) e.v = target;
      e.at = now;
      return e.v;
    }
    function roll(viewer, key, target, ms) {
      const m = memo(viewer).rolled;
      const now = viewer.now();
      let e = m.get(key);
      if (!e || !finite(e.to) || now < e.at) { e = { from: target, to: target, at: now }; m.set(key, e); return target; }
      const shown = e.from + (e.to - e.from) * outQuad(clamp((now - e.at) / ms, 0, 1));
      if (target !== e.to) { e.from = shown; e.to = target; e.at = now; return shown; }
      return shown;
    }

    function gradeOf(h, mods) {
      const [n300, n100, n50, miss] = (h || [0, 0, 0, 0]).map((x) => x | 0);
      const all = n300 + n100 + n50 + miss;
      const p = all ? n300 / all : 0;
      let g;
      if (all && p === 1) g = 'SS';
      else if (p > 0.9 && n50 <= all * 0.01 && miss === 0) g = 'S';
      else if ((p > 0.8 && miss === 0) || p > 0.9) g = 'A';
      else if ((p > 0.7 && miss === 0) || p > 0.8) g = 'B';
      else if (p > 0.6) g = 'C';
      else g = 'D';
      const codes = modCodes(mods);
      if ((g === 'SS' || g === 'S') && (codes.indexOf('HD') >= 0 || codes.indexOf('FL') >= 0)) g += 'H';
      return g;
    }

    function speedText(meta) {
      const s = speedOf(meta);
      const codes = modCodes(meta && meta.mods);
      const said = codes.indexOf('DT') >= 0 || codes.indexOf('NC') >= 0 ? 1.5 : codes.indexOf('HT') >= 0 || codes.indexOf('DC') >= 0 ? 0.75 : 1;
      return Math.abs(s - said) > 1e-6 ? (Math.round(s * 100) / 100) + '×' : '';
    }

    function modChips(ctx, meta, right, y, k, skin) {
      const codes = modCodes(meta && meta.mods);
      if (!codes.length) return right;
      const pics = skin ? codes.map((c) => (MOD_PICS[c] ? extraEl(skin, 'selection-mod-' + MOD_PICS[c]) : null)) : [];
      // None while the skin's mod pictures are being read: chips then pictures would flicker.
      if (skin && codes.some((c) => MOD_PICS[c] && reading(skin, 'selection-mod-' + MOD_PICS[c]))) return right;
      if (pics.length && pics.every(Boolean)) {
        const h = 30 * k;
        const ws = pics.map((p) => p.w * h / p.h);
        let w = ws[ws.length - 1];
        for (let i = 0; i < ws.length - 1; i++) w += ws[i] * 0.62;
        let x = right - w;
        const start = x;
        pics.forEach((p, i) => { ctx.drawImage(p.img, x, y - h / 2, ws[i], h); x += ws[i] * 0.62; });
        return start;
      }
      ctx.font = 'bold ' + 11 * k + 'px sans-serif';
      const widths = codes.map((c) => ctx.measureText(c).width + 10 * k);
      let x = right - widths.reduce((a, b) => a + b, 0) - 4 * k * (codes.length - 1);
      const start = x;
      const speed = speedText(meta);
      codes.forEach((c, i) => {
        roundRect(ctx, x, y - 8 * k, widths[i], 16 * k, 4 * k);
        ctx.fillStyle = MOD_COLORS[c] || '#ff66aa';
        ctx.fill();
        ctx.fillStyle = '#150f13';
        ctx.textAlign = 'left';
        ctx.textBaseline = 'middle';
        ctx.fillText(c, x + 5 * k, y);
        if (speed && (c === 'DT' || c === 'NC' || c === 'HT' || c === 'DC')) {
          ctx.textAlign = 'center';
          ctx.lineWidth = 3 * k;
          ctx.strokeStyle = 'rgba(13, 10, 15, .8)';
          ctx.strokeText(speed, x + widths[i] / 2, y + 16 * k);
          ctx.fillStyle = '#ffd36e';
          ctx.fillText(speed, x + widths[i] / 2, y + 16 * k);
        }
        x += widths[i] + 4 * k;
      });
      return start;
    }

    function hitErrorBar(ctx, viewer, id, t, meta, W, H, k) {
      const win = meta && Array.isArray(meta.win) ? meta.win : null;
      if (!win || !(win[2] > 0)) return;
      const st = viewer.stats.get(id);
      if (!st) return;
      const [w300, w100, w50] = win;
      const mid = W / 2, y = H - 16 * k;
      const X = (ms) => mid + clamp(ms, -w50, w50) / w50 * 120 * k;
      ctx.globalAlpha = 0.75;
      for (const [w, c] of [[w50, '#dab35a'], [w100, '#57e11a'], [w300, '#32bce7']]) {
        ctx.fillStyle = c;
        ctx.fillRect(X(-w), y - 2 * k, X(w) - X(-w), 4 * k);
      }
      const errs = [];
      for (const f of st.f) {
        if (f.at > t || f.at < t - 3000 || !Array.isArray(f.e)) continue;
        for (const e of f.e) errs.push({ e, age: t - f.at });
      }
      for (const { e, age } of errs) {
        const a = Math.abs(e);
        ctx.globalAlpha = 0.9 * (1 - age / 3000);
        ctx.fillStyle = a < w300 ? '#32bce7' : a < w100 ? '#57e11a' : '#dab35a';
        ctx.fillRect(X(e) - k, y - 9 * k, 2 * k, 18 * k);
      }
      ctx.globalAlpha = 1;
      ctx.fillStyle = '#fff';
      ctx.fillRect(mid - k, y - 11 * k, 2 * k, 22 * k);
      const last = errs.slice(-20);
      if (last.length) {
        const mean = ease(viewer, id + ':errmean', last.reduce((a, b) => a + b.e, 0) / last.length, 260);
        const ax = X(mean);
        ctx.beginPath();
        ctx.moveTo(ax, y + 12 * k);
        ctx.lineTo(ax - 4 * k, y + 18 * k);
        ctx.lineTo(ax + 4 * k, y + 18 * k);
        ctx.closePath();
        ctx.fill();
      }
    }

    // The skin's health bar, as osu!lazer draws a legacy one, its top left at (x, y), s canvas px per
    // 1x skin px; hp 0 .. 100 as shown, fr the frame it comes from. False when the skin lacks its pictures.
    // The new-style strip's tint at health v (in steps of 1/50): grey below half, red below a fifth.
    const healthTints = new Map();
    function healthTint(v) {
      if (v >= 0.5) return null;
      let c = healthTints.get(v);
      if (!c) {
        if (v < 0.2) c = rgbText([255 * (0.2 - v) / 0.2, 0, 0]);
        else { const l = 255 * (v - 0.2) / 0.3; c = rgbText([l, l, l]); }
        healthTints.set(v, c);
      }
      return c;
    }
    function skinHealth(ctx, viewer, id, t, skin, hp, fr, x, y, s) {
      const bg = el(skin, 'scorebar-bg');
      const strips = skin && typeof skin.frames === 'function' ? skin.frames('scorebar-colour') : [];
      if (!bg || !strips.length || !strips[0].img || strips[0].w <= 1) return false;
      const marker = extraEl(skin, 'scorebar-marker');
      const v = Math.floor(clamp(hp, 0, 100) / 100 * 50) / 50;
      // The marker bulges each time the reported health rises (from the report's own time).
      const m = memo(viewer);
      if (!m.bulge) m.bulge = new Map();
      const raw = fr && fr.hp, when = fr && finite(fr.at) ? fr.at : t;
      let b = m.bulge.get(id);
      if (!b || t < b.t) b = { hp: raw, t, at: -Infinity };
      if (finite(raw) && finite(b.hp) && raw - b.hp > 0.05) b.at = when;
      b.hp = raw; b.t = t;
      m.bulge.set(id, b);
      const since = t - b.at;
      const bulge = since >= 0 && since < 150 ? 1.2 - 0.2 * outQuad(since / 150) : 1;
      if (!drawScaled(ctx, bg.img, x, y, bg.w * s, bg.h * s)) ctx.drawImage(bg.img, x, y, bg.w * s, bg.h * s);
      const strip = frameAt(strips, t, skin);
      const [sx, sy] = marker ? [7.5 * 1.6, 7.8 * 1.6] : [3 * 1.6, 10 * 1.6];
      const left = x + sx * s, top = y + sy * s;
      const tint = marker ? healthTint(v) : null;
      const img = tint && typeof strip.tint === 'function' ? strip.tint(tint) : strip.img;
      if (v > 0 && img) {
        ctx.drawImage(img, 0, 0, strip.w * strip.s * v, strip.h * strip.s, left, top, strip.w * s * v, strip.h * s);
      }
      const end = left + strip.w * s * v;
      if (marker) {
        if (v >= 0.5) ctx.globalCompositeOperation = 'lighter';
        (bulge === 1 ? picKept : pic)(ctx, marker, end, top + strip.h * s / 2, s * bulge, tint);
        ctx.globalCompositeOperation = 'source-over';
      } else {
        const ki = v < 0.2 ? el(skin, 'scorebar-kidanger2') || el(skin, 'scorebar-kidanger') || el(skin, 'scorebar-ki')
          : v < 0.5 ? el(skin, 'scorebar-kidanger') || el(skin, 'scorebar-ki') : el(skin, 'scorebar-ki');
        if (ki) pic(ctx, ki, end, top, s * bulge);
      }
      return true;
    }

    function drawPlayerHud(ctx, viewer, id, t, meta, W, H, k, opts) {
      const o = Object.assign({ score: true, narrow: false, sk: null, show: SHOW, skip: null }, opts || {});
      const show = o.show || SHOW;
      const skip = o.skip || {};
      const fr = viewer.statAt(id, t);
      const tr0 = viewer.tracks.get(id);
      const p = tr0 ? tr0.at(t) : null;
      if (!fr || (p && p.st === 2)) return;
      const z = (part) => (show.sz && show.sz[part] > 0 ? show.sz[part] : 1);
      const skin = o.sk;
      if (show.hp !== false && !skip.hp && finite(fr.hp)) {
        const hp = ease(viewer, id + ':hp', fr.hp, 220);
        if (!(skin && skinHealth(ctx, viewer, id, t, skin, hp, fr, 0, 0, k * (o.narrow ? 0.62 : 0.8) * z('hp')))) {
          const bw = W * (o.narrow ? 0.2 : 0.3) * z('hp'), bh = 9 * k * z('hp');
          ctx.fillStyle = 'rgba(0,0,0,.5)';
          ctx.fillRect(10 * k, 10 * k, bw, bh);
          ctx.fillStyle = hp < 25 ? '#ff5a6e' : '#fff';
          ctx.fillRect(10 * k, 10 * k, Math.max(bh, bw * clamp(hp, 0, 100) / 100), bh);
        }
      }
      const lazer = meta && meta.client === 'lazer';
      let chipsY = 14 * k;
      if (o.score && !o.versus) {
        const digits = lazer ? 7 : 8;
        const sc = Math.round(ease(viewer, id + ':sc', finite(fr.sc) ? fr.sc : 0, 160));
        const scoreText = String(Math.max(0, sc)).padStart(digits, '0');
        const accText = (finite(fr.a) ? fr.a : 100).toFixed(2) + '%';
        const font = skin && skin.score;
        const right = W - 10 * k;
        let accLeft = right;
        if (font) {
          const extra = skin.scoreExtra || null;
          const ov = (skin.settings && skin.settings.scoreOverlap) || 0;
          if (show.score !== false && !skip.score) picText(ctx, font, scoreText, right, 22 * k * z('score'), 0.62 * k * z('score'), 'right', ov, extra);
          const ay = 22 * k * z('score') + 24 * k * (z('score') + z('acc')) / 2;
          if (show.acc !== false && !skip.acc) accLeft = right - picText(ctx, font, accText, right, ay, 0.38 * k * z('acc'), 'right', ov, extra);
          if (show.pp !== false && !skip.pp && finite(fr.pp)) {
            ctx.font = 'bold ' + 12 * k * z('pp') + 'px sans-serif';
            ctx.fillStyle = '#ffd36e';
            ctx.textAlign = 'right';
            ctx.textBaseline = 'middle';
            ctx.fillText(Math.round(roll(viewer, id + ':pp', fr.pp, 500)) + 'pp', accLeft - 10 * k, ay);
          }
        } else {
          ctx.textAlign = 'right';
          ctx.textBaseline = 'alphabetic';
          ctx.fillStyle = '#fff';
          if (show.score !== false && !skip.score) {
            ctx.font = 'bold ' + 24 * k * z('score') + 'px monospace';
            ctx.fillText(scoreText, right, 30 * k * z('score'));
          }
          const ay = 30 * k * z('score') + 19 * k * (z('score') + z('acc')) / 2;
          if (show.acc !== false && !skip.acc) {
            const accFont = 'bold ' + 14 * k * z('acc') + 'px sans-serif';
            ctx.font = accFont;
            ctx.fillText(accText, right, ay);
            accLeft = right - widthOf(ctx, accFont, accText);
          }
          if (show.pp !== false && !skip.pp && finite(fr.pp)) {
            ctx.font = 'bold ' + 12 * k * z('pp') + 'px sans-serif';
            ctx.fillStyle = '#ffd36e';
            ctx.fillText(Math.round(roll(viewer, id + ':pp', fr.pp, 500)) + 'pp', accLeft - 10 * k, ay);
          }
        }
        if (show.mods !== false && !skip.mods) {
          const scoreFont = 'bold ' + 24 * k * z('score') + 'px monospace';
          ctx.font = scoreFont;
          const sw = font ? scoreText.length * 0.62 * k * z('score') * 40 : widthOf(ctx, scoreFont, scoreText);
          chipsY = skip.score ? 84 * Math.min(W / 1024, H / 768) : 14 * k;
          modChips(ctx, meta, right - sw - 10 * k, chipsY, k, skin);
        }
      } else if (o.versus) {
        ctx.textAlign = 'right';
        ctx.textBaseline = 'alphabetic';
        ctx.fillStyle = '#fff';
        if (show.acc !== false) { ctx.font = 'bold ' + 14 * k + 'px sans-serif'; ctx.fillText((finite(fr.a) ? fr.a : 100).toFixed(2) + '%', W - 10 * k, 26 * k); }
        if (show.pp !== false && finite(fr.pp)) {
          ctx.font = 'bold ' + 13 * k + 'px sans-serif';
          ctx.fillStyle = '#ffd36e';
          ctx.fillText(Math.round(roll(viewer, id + ':pp', fr.pp, 500)) + 'pp', W - 10 * k, 44 * k);
        }
        if (show.mods !== false) modChips(ctx, meta, W - 10 * k, 54 * k, k, skin);
      }
      if (show.combo !== false && !skip.combo && (fr.c | 0) > 0) {
        const zc = z('combo');
        if (skin && skin.combo) {
          picText(ctx, skin.combo, String(fr.c | 0) + 'x', 10 * k, H - 30 * k * zc, 0.6 * k * zc, 'left',
            (skin.settings && skin.settings.comboOverlap) || 0, { x: skin.comboX });
        } else {
          ctx.font = 'bold ' + 22 * k * zc + 'px sans-serif';
          ctx.fillStyle = '#fff';
          ctx.textAlign = 'left';
          ctx.textBaseline = 'alphabetic';
          ctx.fillText((fr.c | 0) + 'x', 10 * k, H - 16 * k * zc);
        }
      }
      if (show.hits !== false && !skip.hits && Array.isArray(fr.h)) {
        const zh = z('hits');
        const right = W - 10 * k, y = H - 14 * k;
        const row = [['✕', fr.h[3] | 0, HITS[0]], ['50', fr.h[2] | 0, HITS[50]], ['100', fr.h[1] | 0, HITS[100]], ['300', fr.h[0] | 0, HITS[300]]];
        // Returns where the row ends on the left.
        const paint = (g) => {
          let x = right;
          g.textBaseline = 'alphabetic';
          g.textAlign = 'right';
          const countFont = 'bold ' + 12 * k * zh + 'px sans-serif', labelFont = 10 * k * zh + 'px sans-serif';
          // Measured and laid out first, then drawn a font at a time (the texts sit side by side,
          // none over another): changing the font costs more than the text drawn in it.
          const labels = row.map(([label]) => label + ' ');
          g.font = labelFont;
          const lw = labels.map((l) => widthOf(g, labelFont, l));
          g.font = countFont;
          g.fillStyle = '#fff';
          const at = [];
          row.forEach(([, n], q) => {
            const count = String(n);
            g.fillText(count, x, y);
            x -= widthOf(g, countFont, count);
            at.push(x);
            x -= lw[q] + 10 * k * zh;
          });
          g.font = labelFont;
          row.forEach(([, , colour], q) => {
            g.fillStyle = colour;
            g.fillText(labels[q], at[q], y);
          });
          return at[at.length - 1];
        };
        const key = row.map((part) => part[1]).join(',') + '|' + k + '|' + zh + '|' + right + '|' + y;
        // At most 0.8 of a font's size a letter: what the row may reach to the left.
        const most = row.reduce((a, [label, n]) => a + 0.8 * (12 * String(n).length + 10 * (label.length + 1)) * k * zh + 10 * k * zh, 0);
        if (skin || !keptRow(ctx, key, paint, right, y, 12 * k * zh, most)) paint(ctx);
      }
      if (show.ur !== false && !skip.ur && finite(fr.ur) && fr.ur > 0) {
        ctx.font = 10 * k + 'px sans-serif';
        ctx.fillStyle = '#a8939e';
        ctx.textAlign = 'right';
        ctx.textBaseline = 'alphabetic';
        ctx.fillText(fr.ur.toFixed(1) + ' UR', W - 10 * k, H - 14 * k - 16 * k * z('hits'));
      }
      if (show.errors && !skip.errors) hitErrorBar(ctx, viewer, id, t, meta, W, H, k * z('errors'));
    }

    // The hit counts row changes with a count only (a few times a second in a stream, else seldom)
    // and costs eight texts in two fonts: it is painted onto a scratch picture from the second
    // frame it shows the same counts on, and copied from it at whole pixels while they stay. Painted
    // onto nothing under the context's own fractions of a pixel, the copy is the very row drawn in
    // place; its texts touch no pixel of each other, so the copy laid at the context's alpha is the
    // row drawn at it. A few rows are kept at once (the pictures of several players drawn in turn on
    // one canvas), each on a scratch canvas reused least recently used first. size: the counts'
    // font size, for the row's height; most: how far it may reach to the left of its right end.
    const ROWS = 6;
    const rowPics = [];
    let rowSeen = null, rowCalls = 0;
    function keptRow(ctx, key, paint, right, y, size, most) {
      if (!wholeShift(ctx)) return false;
      rowCalls++;
      let e = rowPics.find((q) => q.key === key);
      if (!e) {
        if (rowSeen !== key) { rowSeen = key; return false; }
        const cw = Math.ceil(most / 32) * 32 + 8, ch = Math.ceil(1.6 * size) + 8;
        if (!(cw * ch <= 1 << 20)) return false;
        // A canvas much wider than the row would cost its empty part in every copy.
        e = scratchOf(rowPics, ROWS, cw, ch, 64, () => true);
        if (!e) return false;
        const g = e.g;
        const ox = Math.ceil(right) + 4 - e.c.width, oy = Math.floor(y - 1.2 * size) - 2;
        g.setTransform(1, 0, 0, 1, -ox, -oy);
        const left = paint(g);
        // A row longer than the picture holds is drawn in place.
        if (!(left >= ox + 2)) { e.key = null; e.used = -1; return false; }
        Object.assign(e, { key, ox, oy });
      }
      e.used = rowCalls;
      ctx.drawImage(e.c, e.ox, e.oy);
      return true;
    }

    function drawState(ctx, viewer, id, t, meta, ox, oy, k) {
      const tr0 = viewer.tracks.get(id);
      const p = tr0 ? tr0.at(t) : null;
      if (!p) return;
      const away = p.stale;
      if (!away && p.st === 0) return;
      ctx.fillStyle = 'rgba(13,10,15,.66)';
      ctx.fillRect(ox, oy, 512 * k, 384 * k);
      const title = away ? 'Away from the game' : p.st === 1 ? 'Paused' : screenOf(meta);
      const sub = away ? 'Nothing heard from the game for a moment' : p.st === 1 ? 'The song is stopped' : (meta && meta.map) || '';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'alphabetic';
      ctx.fillStyle = '#fff';
      ctx.font = 'bold ' + 30 * k + 'px sans-serif';
      ctx.fillText(tr(title), ox + 256 * k, oy + 170 * k);
      ctx.font = 14 * k + 'px sans-serif';
      ctx.fillStyle = '#d9c7d0';
      if (sub) ctx.fillText(cut(ctx, tr(sub), 470 * k), ox + 256 * k, oy + 198 * k);
      if (!away && meta && meta.mods) {
        ctx.font = 'bold ' + 11 * k + 'px sans-serif';
        const codes = modCodes(meta.mods);
        const w = codes.reduce((a, c) => a + ctx.measureText(c).width + 10 * k, 0) + 4 * k * (codes.length - 1);
        const y = oy + (RESULT_SCREENS.indexOf(meta.scr) >= 0 ? 238 : 214) * k;
        modChips(ctx, meta, ox + 256 * k + w / 2, y, k, null);
      }
    }

    function screenOf(meta) {
      const s = meta && meta.scr;
      return Object.prototype.hasOwnProperty.call(SCREENS, s) ? SCREENS[s] : 'In the menus';
    }

    return { memo, ease, roll, gradeOf, speedText, modChips, hitErrorBar, skinHealth, drawPlayerHud, drawState,
      screenOf };
  })();

  // ==== [cursors] Cursors and keys ===============================================================
  // The cursor with its trail and ripples, and the keys the player holds.
  // Uses Tables, SkinPictures, Hud.
  const Cursors = (() => {
    const { TRAIL_MS } = Tables;
    const { pic, wholeShift, roundRect, ring, keptRound, keptPaint } = SkinPictures;
    const { screenOf } = Hud;

    // Points along a path every step of a key that rises along it (distance d or time t).
    function along(pts, step, key) {
      const out = [];
      for (let i = 1; i < pts.length; i++) {
        const a = pts[i - 1], b = pts[i];
        const lo = a[key], hi = b[key];
        if (!(hi > lo)) continue;
        for (let m = Math.ceil(lo / step) * step; m < hi; m += step) {
          if (m < lo) continue;
          const u = (m - lo) / (hi - lo);
          out.push({ x: a.x + (b.x - a.x) * u, y: a.y + (b.y - a.y) * u, t: a.t + (b.t - a.t) * u });
        }
      }
      return out;
    }

    function drawCursor(ctx, viewer, id, tr, t, L, W, H, o, show, followed, colour, skin, p) {
      const k = L.k, size = finite(show.cursor) && show.cursor > 0 ? show.cursor : 1;
      const X = (q) => L.ox + q.x * k, Y = (q) => L.oy + q.y * k;
      if (show.ripples && followed) {
        const s = tr.trail(t, 400);
        for (let i = 1; i < s.length; i++) {
          if (!((s[i].k & 15) & ~(s[i - 1].k & 15))) continue;
          const age = (t - s[i].t) / 400;
          if (age < 0 || age > 1) continue;
          ctx.globalAlpha = 0.55 * (1 - age);
          ring(ctx, X(s[i]), Y(s[i]), (12 + 34 * age) * k * size, 2 * k, '#fff');
        }
      }
      const cursorPic = skin && typeof skin.el === 'function' ? skin.el('cursor') : null;
      if (cursorPic && followed) {
        const trailPic = skin.el('cursortrail');
        const middle = skin.el('cursormiddle');
        if (show.trail !== false && trailPic) {
          const path = tr.path(t, TRAIL_MS);
          const smooth = !!middle;
          const marks = smooth ? along(path, Math.max(2, trailPic.w * size / 2.5), 'd') : along(path, 1000 / 60, 't');
          for (const m of marks) {
            const age = t - m.t;
            if (age < 0 || age > TRAIL_MS) continue;
            ctx.globalAlpha = (1 - age / TRAIL_MS) * (smooth ? 0.5 : 0.8);
            pic(ctx, trailPic, X(m), Y(m), k * size);
          }
        }
        ctx.globalAlpha = p.stale ? 0.35 : 1;
        const grow = p.k ? 1.1 : 1;
        const centre = !(skin.settings && skin.settings.cursorCentre === false);
        const cs = k * size * grow;
        if (centre) pic(ctx, cursorPic, X(p), Y(p), cs);
        else ctx.drawImage(cursorPic.img, X(p), Y(p), cursorPic.w * cs, cursorPic.h * cs);
        if (middle) pic(ctx, middle, X(p), Y(p), k * size);
        ctx.globalAlpha = 1;
        return;
      }
      if (show.trail !== false) {
        const path = tr.path(t, TRAIL_MS);
        if (path.length > 1) {
          ctx.lineCap = 'round';
          ctx.lineJoin = 'round';
          ctx.strokeStyle = colour;
          ctx.lineWidth = 2.5 * k * size;
          let q = 0;
          for (let b = 1; b <= 10; b++) {
            const until = t - TRAIL_MS * (1 - b / 10);
            if (q >= path.length - 1 || path[q + 1].t > until) continue;
            ctx.globalAlpha = b / 10 * 0.55;
            ctx.beginPath();
            ctx.moveTo(X(path[q]), Y(path[q]));
            while (q + 1 < path.length && path[q + 1].t <= until) { q++; ctx.lineTo(X(path[q]), Y(path[q])); }
            ctx.stroke();
          }
        }
      }
      const x = clamp(X(p), 8, W - 8), y = clamp(Y(p), 8, H - 8);
      ctx.globalAlpha = p.stale || p.st === 2 ? 0.35 : 1;
      const whole = wholeShift(ctx);
      keptRound(ctx, x, y, 7 * k * size, 0, colour, whole);
      if (p.k) keptRound(ctx, x, y, 11 * k * size, 2, '#fff', whole);
      const name = o.names && o.names[id] != null ? String(o.names[id]) : '#' + id;
      let label = name;
      if (!followed) {
        const state = p.stale ? 'away' : p.st === 1 ? 'paused' : p.st === 2 ? screenOf(o.metas && o.metas[id]).toLowerCase() : '';
        if (state) label += ' \u00b7 ' + state;
      }
      ctx.fillStyle = colour;
      ctx.font = Math.max(10, 12 * k) + 'px sans-serif';
      ctx.textAlign = 'left';
      ctx.textBaseline = 'alphabetic';
      ctx.fillText(label, x + 14 * k, y - 10 * k);
      ctx.globalAlpha = 1;
    }

    function drawKeys(ctx, viewer, id, t, W, H, kh, colour, row, name, show) {
      const st = viewer.stats.get(id);
      const fr = st ? st.at(t) : null;
      if (!fr) return;
      const lit = st.lit(t);
      const labels = ['K1', 'K2', 'M1', 'M2'];
      const counts = Array.isArray(fr.k) ? fr.k : [0, 0, 0, 0];
      if (row < 0) {
        const z = show && show.sz && show.sz.keys > 0 ? show.sz.keys : 1;
        const s = kh * z;
        const cw = 34 * s, ch = 26 * s, gap = 4 * s;
        const x = W - 8 * s - cw;
        const y0 = H / 2 - 2 * (26 + 4) * s;
        // A column of texts in one font.
        const texts = (g, font, at, what) => {
          g.textAlign = 'center';
          g.textBaseline = 'middle';
          g.font = font;
          for (let q = 0; q < 4; q++) {
            g.fillStyle = lit[q] ? '#150f13' : '#a8939e';
            g.fillText(what(q), x + cw / 2, y0 + q * (ch + gap) + ch * at);
          }
        };
        // The cells and their labels change only with the keys held: a picture per held set, the
        // counts drawn over it.
        const held = lit.map((on) => (on ? 1 : 0)).join('');
        keptPaint(ctx, 'plain-keys|' + held + '|' + colour + '|' + s + '|' + x + '|' + y0, x - 1, y0 - 1, x + cw + 1, y0 + 4 * ch + 3 * gap + 1, (g) => {
          for (let q = 0; q < 4; q++) {
            roundRect(g, x, y0 + q * (ch + gap), cw, ch, 5 * s);
            g.fillStyle = lit[q] ? colour : 'rgba(255,255,255,.08)';
            g.fill();
          }
          texts(g, 'bold ' + 9 * s + 'px sans-serif', 0.32, (q) => labels[q]);
        });
        texts(ctx, 'bold ' + 10 * s + 'px sans-serif', 0.7, (q) => String(counts[q] | 0));
        return;
      }
      const x0 = 10 + row * 150, y0 = H - 30;
      ctx.fillStyle = colour;
      ctx.font = '10px sans-serif';
      ctx.textAlign = 'left';
      ctx.textBaseline = 'bottom';
      ctx.fillText(name, x0, y0 - 2);
      for (let q = 0; q < 4; q++) {
        roundRect(ctx, x0 + q * 35, y0, 31, 20, 5);
        ctx.fillStyle = lit[q] ? colour : 'rgba(255,255,255,.08)';
        ctx.fill();
        ctx.fillStyle = lit[q] ? '#150f13' : '#a8939e';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.font = 'bold 9px sans-serif';
        ctx.fillText(labels[q], x0 + q * 35 + 15.5, y0 + 10);
      }
    }

    return { drawCursor, drawKeys };
  })();

  // ==== [judgements] Judgements ==================================================================
  // The hit results over the notes, in the plain look and in single skin pictures, and their sparks.
  // Uses LiveJudging, Tables, SkinPictures, PlayerSkin, Notes, Hud.
  const Judgements = (() => {
    const { liveJudged } = LiveJudging;
    const { outQuad, inQuad } = Tables;
    const { pic, wholeShift, QUARTER, picKept, frameAt, seeded, popOf, quarterSet, drawQuarter } = SkinPictures;
    const { settingsWith, comboOf, el, skinVersion } = PlayerSkin;
    const { ticksOf, judgedOf } = Notes;
    const { memo } = Hud;

    function drawJudgements(ctx, viewer, id, t, view, skin, L, meta, layer, show, at) {
      const rate = speedOf(meta);
      const st = viewer.stats.get(id);
      if (!st) return;
      const k = L.k;
      const sc = view && view.look ? view.look.radius * k / 64 : k * 0.5;
      const life = 1400 / rate;
      const withMap = !!(view && view.parsed);
      const objs = withMap && Array.isArray(view.parsed.objects) ? view.parsed.objects : [];
      const set = skin && withMap ? settingsWith(skin, view.parsed, show) : skin && skin.settings;
      const lighting = skin && show.light !== false ? el(skin, 'lighting') : null;
      const version = skin ? skinVersion(skin) : Infinity;
      let list;
      if (view && view.parsed && viewer.align && !(view.judged)) list = liveJudged(viewer, id, view, meta);
      else list = st.hits(t - life, t);
      for (const j of list) {
        const age = (t - j.at) * rate;
        if (age < 0 || age > 1400) continue;
        const key = id + ':' + j.at + ':' + j.kind + ':' + (j.o != null ? j.o : 'n' + j.i);
        let x, y;
        if (finite(j.x) && finite(j.y)) { x = L.ox + j.x * k; y = L.oy + j.y * k; } else {
          // A counted hit without a place shows 30 px over the cursor as it was then, and stays there.
          const p = placeOf(viewer, id, key, j.at, at);
          x = L.ox + p.x * k; y = L.oy + p.y * k;
        }
        const name = 'hit' + (j.kind === 300 ? (j.g === 'g' ? '300g' : j.g === 'k' ? '300k' : '300') : j.kind === 100 && j.g === 'k' ? '100k' : j.kind);
        const own = skin ? el(skin, name) : null;
        const base = own ? name : 'hit' + j.kind;
        const picture = own || (skin ? el(skin, base) : null);
        const particle = skin && j.kind > 0 ? el(skin, 'particle' + j.kind) : null;
        const fade = age < 120 ? age / 120 : age < 500 ? 1 : clamp(1 - (age - 500) / 600, 0, 1);
        const obj = Number.isInteger(j.o) ? objs[j.o] : null;
        if (layer === 0) {
          // Hit lighting under the notes, in the object's combo colour; a 300's stays with j300 off.
          if (lighting && obj && j.kind > 0) {
            ctx.globalCompositeOperation = 'lighter';
            ctx.globalAlpha = age < 200 ? age / 200 : age < 400 ? 1 : clamp(1 - (age - 400) / 1000, 0, 1);
            // Grown in full by 600 ms, it stays the same picture in the same place from then on.
            (age >= 600 ? picKept : pic)(ctx, lighting, x, y, sc * (0.8 + 0.4 * outQuad(Math.min(1, age / 600))), comboOf(obj, set));
            ctx.globalCompositeOperation = 'source-over';
          }
          if (particle && withMap && !(j.kind === 300 && show.j300 === false)) sparks(ctx, particle, seeded(key), x, y, sc, age, fade);
          continue;
        }
        if (j.kind === 300 && show.j300 === false) continue;
        if (particle) {
          if (!withMap) sparks(ctx, particle, seeded(key), x, y, sc, age, fade);
          if (!picture) continue;
          const frames = skin.frames ? skin.frames(base) : [];
          ctx.globalAlpha = fade;
          if (frames.length > 1) pic(ctx, frameAt(frames, age, skin, 1000 / 60, false), x, y, sc);
          else pic(ctx, picture, x, y, sc * (0.9 + 0.15 * Math.min(1, age / 1100)));
          const bright = age < 40 ? 0.5 * outQuad(clamp((age + 16) / 56, 0, 1)) : 0.5 * clamp(1 - (age - 40) / 300, 0, 1);
          if (bright > 0) {
            ctx.globalCompositeOperation = 'lighter';
            ctx.globalAlpha = bright;
            pic(ctx, picture, x, y, sc * popOf(age, 1.05));
            ctx.globalCompositeOperation = 'source-over';
          }
          continue;
        }
        if (picture) {
          const frames = skin.frames ? skin.frames(base) : [];
          ctx.globalAlpha = fade;
          if (frames.length > 1) pic(ctx, frameAt(frames, age, skin, 1000 / 60, false), x, y, sc);
          else if (j.kind === 0) {
            const r = seeded(key);
            const tilt = (r() * 2 - 1) * 8.6 * Math.PI / 180;
            const turn = age < 120 ? tilt * age / 120 : tilt * (1 + inQuad(clamp((age - 120) / 980, 0, 1)));
            const drop = age < 100 ? 1.6 - 0.6 * inQuad(age / 100) : 1;
            // Skins newer than the first version let a miss fall.
            const fall = version > 1 ? (-5 + 80 * inQuad(Math.min(1, age / 1100))) * sc : 0;
            pic(ctx, picture, x, y + fall, sc * drop, null, turn);
          } else picKept(ctx, picture, x, y, sc * popOf(age, 1), null, QUARTER);
          continue;
        }
        if (j.kind === 300) continue;
        const colour = j.kind === 100 ? '#57e313' : j.kind === 50 ? '#ffc31f' : '#ff3d3d';
        const text = j.kind === 0 ? '✕' : String(j.kind);
        const px = (j.kind === 0 ? 26 : 20) * k * (1 + 0.25 * Math.max(0, 1 - age / 120));
        ctx.globalAlpha = age < 80 ? age / 80 : age < 500 ? 1 : clamp(1 - (age - 500) / 250, 0, 1);
        const yy = y + (j.kind === 0 ? 18 * k * Math.min(1, age / 750) : 0);
        ctx.font = 'bold ' + px + 'px sans-serif';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.lineWidth = 4;
        ctx.strokeStyle = 'rgba(0,0,0,.7)';
        ctx.strokeText(text, x, yy);
        ctx.fillStyle = colour;
        ctx.fillText(text, x, yy);
      }
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
    }

    // Where a counted hit shows: over the cursor at its moment (the cursor now when the track has
    // none then, the middle without a cursor), kept per viewer; the memory is emptied past 400.
    function placeOf(viewer, id, key, when, now) {
      const m = memo(viewer);
      if (!m.places) m.places = new Map();
      const had = m.places.get(key);
      if (had) return had;
      const tr = viewer.tracks.get(id);
      const p = (tr && tr.at(when)) || now;
      const place = p && finite(p.x) && finite(p.y) ? { x: p.x, y: p.y - 30 } : { x: 256, y: 192 };
      if (m.places.size >= 400) m.places.clear();
      m.places.set(key, place);
      return place;
    }

    // A new-style judgement's 150 sparks: each in its own direction and to its own distance from the
    // judgement's own random numbers, so every frame draws the same ones.
    // While the context moves by whole pixels each spark is copied from the particle scaled once at
    // the nearest quarter of a pixel (sixteen small pictures per particle and size): a copy at whole
    // pixels costs Chromium far less than resampling the particle for each of the sparks.
    function sparks(ctx, particle, rnd, x, y, sc, age, fade) {
      const tau = age + 100;
      const all = Math.max(0, 1 - tau / 1600) * fade;
      if (all <= 0) return;
      ctx.globalCompositeOperation = 'lighter';
      const w = particle.w * sc, h = particle.h * sc;
      const quarters = wholeShift(ctx) ? quartersOf(particle.img, w, h) : null;
      for (let n = 0; n < 150; n++) {
        const dir = rnd() * Math.PI * 2, far = rnd() * 70 * sc, dur = 1600 / 3 + rnd() * 3200 / 3;
        const p = Math.min(1, tau / dur);
        const a = all * (1 - p);
        if (a < 1 / 255) continue;
        const d = far * outQuad(p);
        ctx.globalAlpha = a;
        const left = x + Math.cos(dir) * d - w / 2, top = y + Math.sin(dir) * d - h / 2;
        if (quarters) drawQuarter(ctx, quarters, left, top, 0, 0);
        else ctx.drawImage(particle.img, left, top, w, h);
      }
      ctx.globalCompositeOperation = 'source-over';
    }
    // The particle scaled to w x h at each quarter of a pixel across and down; null without pictures.
    const quarterKept = new WeakMap();
    function quartersOf(img, w, h) {
      if (!img || !(w > 0) || !(h > 0) || w * h > 65536) return null;
      let m = quarterKept.get(img);
      if (!m) quarterKept.set(img, (m = new Map()));
      const key = w + '|' + h;
      if (m.has(key)) return m.get(key);
      const list = quarterSet((fx, fy) => {
        const c = makeCanvas(Math.ceil(fx + w), Math.ceil(fy + h));
        const g = c && c.getContext('2d');
        if (!g) return null;
        g.drawImage(img, fx, fy, w, h);
        return c;
      });
      if (m.size >= 8) m.clear();
      m.set(key, list);
      return list;
    }

    // Slider points (skins older than version 2): a small number rising where the ball was at each
    // of a slider's scoring moments, none for a moment the replay missed.
    function sliderPoints(ctx, view, mt, skin, L, meta) {
      if (!skin || !(skinVersion(skin) < 2) || !view || !view.parsed) return;
      const OsuMap = mapModule();
      const objs = view.parsed.objects;
      if (!OsuMap || !Array.isArray(objs) || !objs.length) return;
      const p10 = el(skin, 'sliderpoint10'), p30 = el(skin, 'sliderpoint30');
      if (!p10 && !p30) return;
      const lk = view.look || OsuMap.look(view.parsed, (meta && meta.mods) || '');
      const k = L.k, sc = lk.radius * k / 64;
      const lazer = meta && meta.client === 'lazer';
      // The map's drawing keeps where its visible objects begin; sliders ended up to 360 ms ago lie
      // just before that.
      const c = view.parsed._drawFrom;
      const from = Math.max(0, (c && c.time <= mt ? c.i : 0) - 32);
      for (let i = from; i < objs.length && objs[i].t <= mt; i++) {
        const o = objs[i];
        if (o.kind !== 'slider' || o.end < mt - 360) continue;
        const j = judgedOf(view, o.i);
        const missed = (at) => !!(j && Array.isArray(j.missed) && j.missed.some((m) => Math.abs(m - at) <= 2));
        const passes = Math.max(1, o.slides || 1);
        const pass = (o.end - o.t) / passes;
        const moments = [];
        if (!lazer && !(j && j.err == null)) moments.push([o.t, p30]);
        for (let q = 0; q < passes; q++) {
          const p0 = o.t + q * pass;
          for (const f of ticksOf(view.parsed, o)) {
            const tt = p0 + (q % 2 ? 1 - f : f) * pass;
            if (!missed(tt)) moments.push([tt, lazer ? p30 : p10]);
          }
          if (q < passes - 1 && !missed(p0 + pass)) moments.push([p0 + pass, p30]);
        }
        if (lazer && !(j && j.tail === 0)) moments.push([o.end, p10]);
        for (const [at, picture] of moments) {
          const age = mt - at;
          if (!picture || age < 0 || age > 360) continue;
          const bp = OsuMap.place(o, OsuMap.ballAt(o, (at - o.t) / Math.max(1, o.end - o.t)), lk);
          ctx.globalAlpha = age > 300 ? clamp((360 - age) / 60, 0, 1) : 1;
          pic(ctx, picture, L.ox + bp.x * k, L.oy + bp.y * k - 10 * sc * outQuad(Math.min(1, age / 300)), sc);
        }
      }
      ctx.globalAlpha = 1;
    }

    // The followed player's turning of a spinner, as osu!lazer counts it.
    function spinOf(track, spinner, t, mt, rate, od, lazer, relax) {
      const r = finite(rate) && rate > 0 ? rate : 1;
      const OD = finite(od) ? od : 5;
      const t0 = t - (mt - spinner.t) / r;
      const secs = (spinner.end - spinner.t) / 1000;
      const needed = Math.max(1, Math.floor(secs * (OD > 5 ? 2.5 + 1.25 * (OD - 5) / 5 : 2.5 - (5 - OD) / 5)));
      const most = lazer ? Math.max(0, Math.floor(secs * (OD > 5 ? 380 + 50 * (OD - 5) / 5 : 250 + 130 * OD / 5) / 60) - needed - 2) : Infinity;
      const out = { rot: 0, rpm: 0, prog: 0, first: null, done: null, bonus: 0, bonusAt: null, bonusMax: false };
      const s = track && Array.isArray(track.s) ? track.s : [];
      let total = 0, before = 0, spins = 0, lastSpin = null;
      const keep = t - 595;
      const mapOf = (x) => spinner.t + (x - t0) * r;
      let i = Math.max(0, lastAtOrBefore(s, t0, byT));
      for (; i + 1 < s.length && s[i + 1].t <= t; i++) {
        const a = s[i], b = s[i + 1];
        if (b.t < t0) continue;
        if (!relax && !((a.k & 15) && (b.k & 15))) { if (b.t <= keep) before = total; continue; }
        const aa = Math.atan2(a.y - 192, a.x - 256), bb = Math.atan2(b.y - 192, b.x - 256);
        let d = bb - aa;
        if (d > Math.PI) d -= 2 * Math.PI; else if (d < -Math.PI) d += 2 * Math.PI;
        d *= r;
        out.rot += d;
        total += Math.abs(d);
        if (b.t <= keep) before = total;
        const whole = Math.floor(total / (2 * Math.PI));
        if (whole > spins) { spins = whole; lastSpin = mapOf(b.t); }
        if (out.first === null && total >= 2 * Math.PI) out.first = mapOf(b.t);
        if (out.done === null && total >= 2 * Math.PI * needed) out.done = mapOf(b.t);
      }
      out.rpm = (total - before) / (2 * Math.PI) * 60000 / 595;
      const extra = Math.min(most, Math.max(0, spins - needed - 2));
      out.bonus = extra * (lazer ? 50 : 1000);
      out.bonusAt = extra > 0 ? lastSpin : null;
      out.bonusMax = extra >= most;
      out.lazer = !!lazer;
      out.prog = Math.min(1, total / (2 * Math.PI * needed));
      return out;
    }

    return { drawJudgements, sliderPoints, spinOf };
  })();

  // ==== [results] Results card ===================================================================
  // The card after a play: its grade, numbers, pictures of the player and the map.
  // Uses Tables, SkinPictures, Hud.
  const Results = (() => {
    const { HITS, GRADE_COLORS, CARD, HEAD_FONT, BODY_FONT, tr, en } = Tables;
    const { roundRect, disc, cut } = SkinPictures;
    const { gradeOf, speedText } = Hud;

    const pictures = new Map();
    function picture(url) {
      if (!url || typeof root.Image !== 'function') return null;
      let e = pictures.get(url);
      if (!e) {
        e = { ok: false, img: new root.Image() };
        e.img.onload = () => { e.ok = true; };
        e.img.crossOrigin = 'anonymous';
        e.img.src = url;
        pictures.set(url, e);
      }
      return e.ok ? e.img : null;
    }
    const ICON_PATHS = {
      user: 'M12 12a4 4 0 1 0 0-8a4 4 0 0 0 0 8M4 20c1.5-4 4.5-6 8-6s6.5 2 8 6',
      star: 'M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 17l-5.4 2.9 1-6.1L3.2 9.5l6.1-.9z',
      bpm: 'M3 12h4l2-6 4 12 2-6h6', time: 'M12 3a9 9 0 1 0 0 18a9 9 0 0 0 0-18M12 7v5l3 2',
      mapper: 'M4 20l4-1 11-11-3-3L5 16zM14 6l3 3', acc: 'M12 3a9 9 0 1 0 0 18a9 9 0 0 0 0-18M12 8a4 4 0 1 0 0 8a4 4 0 0 0 0-8',
      combo: 'M4 12h4l3-7 2 14 3-7h4', pp: 'M5 20V5h6a4 4 0 0 1 0 8H5', ur: 'M4 18c4-12 12-12 16 0',
    };
    function icon(ctx, name, x, y, size, colour) {
      if (typeof root.Path2D !== 'function' || !ICON_PATHS[name]) return;
      ctx.save();
      ctx.translate(x, y);
      ctx.scale(size / 24, size / 24);
      ctx.lineWidth = 2;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      ctx.strokeStyle = colour;
      ctx.stroke(new root.Path2D(ICON_PATHS[name]));
      ctx.restore();
    }
    function serviceHost() {
      const c = root && root.CONFIG;
      return c && typeof c.BACKEND_URL === 'string' ? c.BACKEND_URL.replace(/\/+$/, '') : '';
    }

    function drawResults(ctx, viewer, id, t, meta, name, W, H, k0, parsed, set) {
      const fr = viewer.statAt(id, t);
      if (!fr) return;
      const tr0 = viewer.tracks.get(id);
      let since = t;
      if (tr0) {
        const s = tr0.s;
        let i = lastAtOrBefore(s, t, byT);
        for (let n = 0; i >= 0 && n < 60 && ((s[i].k >> 4) & 3) === 2; i--, n++) since = s[i].t;
      }
      const u = clamp((t - since) / 450, 0, 1);
      const alpha = 1 - Math.pow(1 - u, 3);
      const fin = meta && meta.final;
      const h = fin && Array.isArray(fin.h) ? fin.h : Array.isArray(fr.h) ? fr.h : [0, 0, 0, 0];
      const score = fin && finite(fin.sc) ? fin.sc : fr.sc || 0;
      const acc = fin && finite(fin.a) ? fin.a : finite(fr.a) ? fr.a : 100;
      const combo = fin && finite(fin.mc) ? fin.mc : fr.mc || 0;
      const grade = fin && fin.rank ? String(fin.rank) : gradeOf(h, meta && meta.mods);
      const line = meta && Array.isArray(meta.ppLine) ? meta.ppLine : [];
      const tall = line.length > 1;
      const unitsH = tall ? 430 : 300;
      const k = Math.min(k0, H * 0.8 / unitsH);
      ctx.save();
      ctx.globalAlpha = alpha;
      ctx.fillStyle = 'rgba(8,5,7,.55)';
      ctx.fillRect(0, 0, W, H);
      const cw = Math.min(W - 32 * k, 760 * k), ch = Math.min(H - 24 * k, unitsH * k);
      const cx = (W - cw) / 2, cy = (H - ch) / 2 - 10 * k + 14 * k * (1 - alpha);
      ctx.save();
      ctx.shadowBlur = 60 * k;
      ctx.shadowOffsetY = 24 * k;
      ctx.shadowColor = 'rgba(0,0,0,.6)';
      roundRect(ctx, cx, cy, cw, ch, 28 * k);
      ctx.fillStyle = CARD.panel;
      ctx.fill();
      ctx.restore();
      ctx.save();
      roundRect(ctx, cx, cy, cw, ch, 28 * k);
      ctx.clip();
      const cover = Number.isInteger(set) && set > 0 ? picture(serviceHost() + '/api/map-cover/' + set) : null;
      if (cover && cover.width > 0) {
        const s = Math.max(cw / cover.width, ch / cover.height);
        ctx.drawImage(cover, cx + (cw - cover.width * s) / 2, cy + (ch - cover.height * s) / 2, cover.width * s, cover.height * s);
      }
      const g = ctx.createLinearGradient(0, cy, 0, cy + ch);
      g.addColorStop(0, 'rgba(31,25,23,.6)');
      g.addColorStop(0.45, 'rgba(31,25,23,.82)');
      g.addColorStop(1, 'rgba(31,25,23,.94)');
      ctx.fillStyle = g;
      ctx.fillRect(cx, cy, cw, ch);
      ctx.restore();
      roundRect(ctx, cx, cy, cw, ch, 28 * k);
      ctx.strokeStyle = CARD.line;
      ctx.lineWidth = Math.max(1, k);
      ctx.stroke();
      const pad = 28 * k;
      let y = cy + pad + 12 * k;
      ctx.textAlign = 'left';
      ctx.textBaseline = 'alphabetic';
      ctx.font = 'bold ' + 13 * k + 'px ' + BODY_FONT;
      ctx.fillStyle = CARD.pink;
      let head = String(name || '');
      if (meta && finite(meta.played)) {
        const d = new Date(meta.played);
        head += tr(' · played ') + d.toLocaleDateString('en-GB', { day: 'numeric', month: 'short', year: 'numeric' });
      }
      icon(ctx, 'user', cx + pad, y - 12 * k, 14 * k, CARD.pink);
      ctx.fillText(head, cx + pad + 20 * k, y);
      if (fin && meta && meta.failed) {
        ctx.font = 'bold ' + 12 * k + 'px ' + BODY_FONT;
        const fw = ctx.measureText(tr('Failed')).width + 20 * k;
        roundRect(ctx, cx + cw - pad - fw, y - 16 * k, fw, 22 * k, 11 * k);
        ctx.fillStyle = '#ff5a6e';
        ctx.fill();
        ctx.fillStyle = '#fff';
        ctx.fillText(tr('Failed'), cx + cw - pad - fw + 10 * k, y);
      }
      const full = (meta && meta.map) || (parsed && parsed.title ? (parsed.artist ? parsed.artist + ' - ' : '') + parsed.title +
        (parsed.diff ? ' [' + parsed.diff + ']' : '') : '');
      const cutAt = full.lastIndexOf(' [');
      const title = cutAt > 0 ? full.slice(0, cutAt) : full;
      const diff = cutAt > 0 ? full.slice(cutAt + 1) : parsed && parsed.diff ? '[' + parsed.diff + ']' : '';
      y += 32 * k;
      ctx.font = 'bold ' + 26 * k + 'px ' + HEAD_FONT;
      ctx.fillStyle = CARD.text;
      ctx.fillText(cut(ctx, title, cw - 2 * pad), cx + pad, y);
      y += 22 * k;
      ctx.font = 14 * k + 'px ' + BODY_FONT;
      ctx.fillStyle = CARD.muted;
      let x = cx + pad;
      const put = (text, colour) => { ctx.fillStyle = colour; ctx.fillText(text, x, y); x += ctx.measureText(text).width + 6 * k; };
      if (diff) put(diff, CARD.muted);
      const codes = modCodes(meta && meta.mods).filter((c) => c !== 'CL');
      if (codes.length) put('+' + codes.join('') + (speedText(meta) ? ' ' + speedText(meta) : ''), CARD.gold);
      if (meta && meta.client !== 'lazer') { put('CL', '#b8a3ff'); put('osu!stable', CARD.muted); }
      y += 24 * k;
      x = cx + pad;
      const speed = speedOf(meta);
      const facts = [];
      if (meta && finite(meta.stars)) facts.push(['star', meta.stars.toFixed(2) + '★']);
      if (parsed && finite(parsed.bpm)) facts.push(['bpm', Math.round(parsed.bpm * speed) + ' BPM']);
      if (parsed && Array.isArray(parsed.objects) && parsed.objects.length) {
        const os = parsed.objects;
        let end = 0;
        for (const ob of os) end = Math.max(end, ob.end);
        const secs = Math.floor((end - os[0].t) / speed / 1000);
        facts.push(['time', Math.floor(secs / 60) + ':' + String(secs % 60).padStart(2, '0')]);
      }
      if (parsed && parsed.creator) facts.push(['mapper', tr('mapped by') + ' ' + parsed.creator]);
      ctx.font = 12 * k + 'px ' + BODY_FONT;
      for (const [ic, text] of facts) {
        const w = 18 * k + ctx.measureText(text).width;
        if (x + w > cx + cw - pad) break;
        icon(ctx, ic, x, y - 11 * k, 13 * k, CARD.muted);
        ctx.fillStyle = CARD.muted;
        ctx.fillText(text, x + 17 * k, y);
        x += w + 14 * k;
      }
      y += 20 * k;
      const gc = GRADE_COLORS[grade] || CARD.text;
      const sq = 112 * k;
      roundRect(ctx, cx + pad, y, sq, sq, 22 * k);
      ctx.globalAlpha = alpha * 0.18;
      ctx.fillStyle = gc;
      ctx.fill();
      ctx.globalAlpha = alpha * 0.4;
      ctx.strokeStyle = gc;
      ctx.lineWidth = 2 * k;
      ctx.stroke();
      ctx.globalAlpha = alpha;
      ctx.fillStyle = gc;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.font = 'bold ' + 56 * k + 'px ' + HEAD_FONT;
      ctx.fillText(grade.replace('H', ''), cx + pad + sq / 2, y + sq / 2);
      const lx = cx + pad + sq + 22 * k;
      ctx.textAlign = 'left';
      ctx.textBaseline = 'alphabetic';
      ctx.font = 'bold ' + 46 * k + 'px ' + HEAD_FONT;
      ctx.fillStyle = CARD.text;
      ctx.fillText(en(Math.round(score)), lx, y + 44 * k);
      const stats = [['acc', acc.toFixed(2) + '%', 'accuracy'], ['combo', en(combo) + 'x', 'combo'],
        ['pp', finite(fr.pp) ? en(Math.round(fr.pp)) : '0', 'pp'], ['ur', finite(fr.ur) ? fr.ur.toFixed(1) : '0', 'UR']];
      let sx = lx;
      for (const [ic, value, label] of stats) {
        icon(ctx, ic, sx, y + 60 * k, 14 * k, CARD.muted);
        ctx.font = 'bold ' + 15 * k + 'px ' + BODY_FONT;
        ctx.fillStyle = CARD.text;
        ctx.fillText(value, sx + 18 * k, y + 73 * k);
        const vw = ctx.measureText(value).width;
        ctx.font = 12 * k + 'px ' + BODY_FONT;
        ctx.fillStyle = CARD.muted;
        ctx.fillText(tr(label), sx + 22 * k + vw, y + 73 * k);
        sx += 40 * k + vw + ctx.measureText(tr(label)).width;
      }
      let px = lx;
      for (const [label, n, colour] of [['300', h[0], HITS[300]], ['100', h[1], HITS[100]], ['50', h[2], HITS[50]], ['✕', h[3], HITS[0]]]) {
        const text = label + ' ' + en(n | 0);
        ctx.font = 'bold ' + 12 * k + 'px ' + BODY_FONT;
        const w = ctx.measureText(text).width + 18 * k;
        roundRect(ctx, px, y + 88 * k, w, 22 * k, 11 * k);
        ctx.fillStyle = colour;
        ctx.fill();
        ctx.fillStyle = '#150f13';
        ctx.fillText(text, px + 9 * k, y + 103 * k);
        px += w + 8 * k;
      }
      if (tall) {
        const gy = y + sq + 18 * k, gh = ch - (gy - cy) - pad, gw = cw - 2 * pad, gx = cx + pad;
        roundRect(ctx, gx, gy, gw, gh, 16 * k);
        ctx.fillStyle = 'rgba(255,255,255,.04)';
        ctx.fill();
        let peak = line[0], t0 = line[0].t, t1 = line[line.length - 1].t;
        for (const q of line) if (q.pp > peak.pp) peak = q;
        ctx.font = 'bold ' + 12 * k + 'px ' + BODY_FONT;
        ctx.fillStyle = CARD.muted;
        ctx.fillText(tr('pp over the play'), gx + 14 * k, gy + 20 * k);
        ctx.textAlign = 'right';
        ctx.fillStyle = CARD.gold;
        ctx.fillText(en(Math.round(peak.pp)) + 'pp ' + tr('peak'), gx + gw - 14 * k, gy + 20 * k);
        ctx.textAlign = 'left';
        const top = gy + 30 * k, bottom = gy + gh - 10 * k;
        const X = (q) => gx + 14 * k + (t1 > t0 ? (q.t - t0) / (t1 - t0) : 0) * (gw - 28 * k);
        const Y = (q) => bottom - (peak.pp > 0 ? q.pp / peak.pp : 0) * (bottom - top);
        ctx.beginPath();
        line.forEach((q, n) => (n ? ctx.lineTo(X(q), Y(q)) : ctx.moveTo(X(q), Y(q))));
        ctx.strokeStyle = CARD.gold;
        ctx.lineWidth = 2 * k;
        ctx.stroke();
        ctx.lineTo(X(line[line.length - 1]), bottom);
        ctx.lineTo(X(line[0]), bottom);
        ctx.closePath();
        const fill = ctx.createLinearGradient(0, top, 0, bottom);
        fill.addColorStop(0, 'rgba(255,200,87,.35)');
        fill.addColorStop(1, 'rgba(255,200,87,0)');
        ctx.fillStyle = fill;
        ctx.fill();
        disc(ctx, X(peak), Y(peak), 4 * k, CARD.gold);
      }
      ctx.restore();
    }

    return { picture, serviceHost, drawResults };
  })();

  // ==== [runs] Speedruns =========================================================================
  // A speedrun's name, clock, board and the run's own line over the picture.
  // Uses Tables, SkinPictures.
  const Runs = (() => {
    const { RUN_COLORS } = Tables;
    const { roundRect } = SkinPictures;

    function runName(run) {
      const r = run || {};
      let s;
      if (r.k === 'timed') s = r.l + '-min pp';
      else {
        const t = Number(r.t) || 0;
        s = (t > 0 && t % 1000 === 0 ? t / 1000 + 'k' : String(t)) + 'PP%';
      }
      if (r.v === 'rx') s += ' RX';
      else if (r.v === 'nm') s += ' NoDT';
      return s;
    }
    function runClock(ms) {
      const v = Math.max(0, Number(ms) || 0);
      const tenths = Math.floor(v / 100);
      const m = Math.floor(tenths / 600), sec = Math.floor(tenths / 10) % 60;
      return m + ':' + String(sec).padStart(2, '0') + '.' + (tenths % 10);
    }
    function runKey(run) {
      const r = run || {};
      return (r.k === 'timed' ? 'timed:' + r.l : 'target:' + r.t) + ':' + (r.m || 'osu') + (r.v ? ':' + r.v : '');
    }
    const escapeHtml = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
    const STATE_WORDS = { verified: '✓ verified', failed: 'not verified', finished: 'done', armed: 'ready' };
    function runNow(run, frame) {
      const running = run.s === 'running' && frame;
      return {
        ms: running && finite(frame.rm) ? frame.rm : Number(run.ms) || 0,
        pp: running && finite(frame.rpp) ? frame.rpp : Number(run.pp) || 0,
      };
    }
    function runBoard(run, frame, opts) {
      const r = run || {};
      const o = opts || {};
      const now = runNow(r, frame);
      const n = r.n | 0;
      const target = r.k === 'timed' ? '' : ' / ' + (Number(r.t) || 0);
      const clock = r.k === 'timed' ? runClock((Number(r.l) || 0) * 60000 - now.ms) : runClock(now.ms);
      const word = STATE_WORDS[r.s] || (n === 1 ? '1 map' : n + ' maps');
      let html = '<div class="tb-h tb-run ' + escapeHtml(r.s || '') + '"><span>' + escapeHtml(clock) + '</span><span>' +
        escapeHtml(now.pp.toFixed(1) + target) + ' pp</span></div>';
      html += '<div class="tb-r tb-rname"><span>⏱</span><span translate="no">' + escapeHtml(runName(r)) + '</span><span>' + escapeHtml(word) + '</span></div>';
      let rows = [];
      if (Array.isArray(r.maps) && r.maps.length) rows = r.maps.slice(-8).reverse().map((m, q) => [n - q, m && m[0], m && m[1]]);
      else if (Array.isArray(r.top)) rows = r.top.slice(0, 3).map((m, q) => [q + 1, m && (m.name || m[0]), m && (finite(m.pp) ? m.pp : m[1])]);
      for (const [num, name, pp] of rows) {
        html += '<div class="tb-r"><span>' + escapeHtml(num) + '</span><span translate="no">' + escapeHtml(name || 'A map') +
          '</span><span>' + escapeHtml(Math.round(Number(pp) || 0) + 'pp') + '</span></div>';
      }
      const lead = o.lead;
      if (lead && lead.name) {
        const v = r.k === 'timed' ? Math.round(Number(lead.pp) || 0) + 'pp' : runClock(lead.ms);
        html += '<div class="tb-r tb-lb"><span>#1</span><span translate="no">' + escapeHtml(lead.name) + '</span><span>' + escapeHtml(v) + '</span></div>';
        const mine = o.mine;
        if (mine && mine.name !== lead.name) {
          const mv = r.k === 'timed' ? Math.round(Number(mine.pp) || 0) + 'pp' : runClock(mine.ms);
          html += '<div class="tb-r tb-lb mine"><span>#' + escapeHtml(mine.rank) + '</span><span translate="no">' + escapeHtml(mine.name || '') +
            '</span><span>' + escapeHtml(mv) + '</span></div>';
        }
      }
      return html;
    }
    function drawRun(ctx, viewer, id, t, run, W, H, k) {
      if (!run) return;
      const fr = viewer.statAt(id, t);
      const now = runNow(run, fr);
      const w = 230 * k, h = 38 * k, x = (W - w) / 2, y = H - h - 40 * k;
      const colour = RUN_COLORS[run.s] || '#ffd36e';
      roundRect(ctx, x, y, w, h, 8 * k);
      ctx.fillStyle = 'rgba(13,10,15,.78)';
      ctx.fill();
      ctx.strokeStyle = colour;
      ctx.lineWidth = 1.5 * k;
      ctx.stroke();
      const word = { verified: '  ✓ verified', failed: '  not verified', finished: '  done', armed: '  ready' }[run.s] || '';
      ctx.textBaseline = 'alphabetic';
      ctx.textAlign = 'left';
      ctx.fillStyle = colour;
      ctx.font = 'bold ' + 11 * k + 'px sans-serif';
      ctx.fillText('⏱ ' + runName(run) + word, x + 8 * k, y + 15 * k);
      const timed = run.k === 'timed';
      ctx.textAlign = 'right';
      ctx.fillStyle = '#fff';
      ctx.font = 'bold ' + 13 * k + 'px monospace';
      ctx.fillText(runClock(timed ? (Number(run.l) || 0) * 60000 - now.ms : now.ms), x + w - 8 * k, y + 15 * k);
      ctx.textAlign = 'left';
      ctx.font = 10 * k + 'px sans-serif';
      ctx.fillStyle = '#d9c7d0';
      const n = run.n | 0;
      ctx.fillText(now.pp.toFixed(1) + (timed ? '' : ' / ' + (Number(run.t) || 0)) + ' pp · ' + n + (n === 1 ? ' map' : ' maps') + (timed ? ' · left' : ''), x + 8 * k, y + 30 * k);
      const share = timed ? now.ms / Math.max(1, (Number(run.l) || 0) * 60000) : now.pp / Math.max(1, Number(run.t) || 0);
      ctx.fillStyle = colour;
      ctx.fillRect(x, y + h - 2 * k, w * clamp(share, 0, 1), 2 * k);
    }

    return { runName, runClock, runKey, runBoard, drawRun };
  })();

  // ==== [skin-layout] The skin layouts: reading ==================================================
  // A skin's own HUD layout (osu!lazer's layout files): its parts, where each goes, their texts.
  // Uses PlayerSkin.
  const SkinLayouts = (() => {
    const { extraEl, perSkin } = PlayerSkin;

    // By the end of the class name; the whole-name ones below.
    const PART_ENDS = [['ScoreCounter', 'score'], ['AccuracyCounter', 'acc'], ['ComboCounter', 'combo'],
      ['HealthDisplay', 'hp'], ['PerformancePointsCounter', 'pp'], ['JudgementCounterDisplay', 'hits'],
      ['KeyCounterDisplay', 'keys'], ['HitErrorMeter', 'errors'], ['SongProgress', 'progress'],
      ['UnstableRateCounter', 'ur'], ['ModDisplay', 'mods'], ['WedgePiece', 'wedge']];
    const PART_NAMES = { PlayerName: 'name', PlayerAvatar: 'avatar', BeatmapAttributeText: 'attr',
      BPMCounter: 'bpm', ClicksPerSecondCounter: 'cps' };
    const LAZER_COVERS = ['score', 'acc', 'combo', 'hp', 'pp', 'hits', 'keys', 'errors', 'ur', 'mods'];
    const LAYOUT_FILES = ['mainhudcomponents.json', 'playfield.json'];

    function partOf(type) {
      if (Object.prototype.hasOwnProperty.call(PART_NAMES, type)) return PART_NAMES[type];
      for (const [end, part] of PART_ENDS) if (type.endsWith(end)) return part;
      return null;
    }
    const numOr = (v, d) => (finite(v) ? v : d);
    const pairOf = (v, d) => {
      const o = isObject(v) ? v : {};
      return [numOr('x' in o ? o.x : o.X, d), numOr('y' in o ? o.y : o.Y, d)];
    };

    // One component of a layout file as a part, or null for one this viewer does not draw.
    function layoutPart(c, field) {
      if (!isObject(c) || typeof c.Type !== 'string') return null;
      const head = c.Type.split(',')[0].trim();
      const type = head.slice(head.lastIndexOf('.') + 1);
      const part = partOf(type);
      if (!part) return null;
      const [x, y] = pairOf(c.Position, 0);
      const [sx, sy] = pairOf(c.Scale, 1);
      return {
        type, part, x, y, sx, sy, rot: numOr(c.Rotation, 0),
        w: finite(c.Width) ? c.Width : null, h: finite(c.Height) ? c.Height : null,
        anchor: numOr(c.Anchor, 0) | 0, origin: numOr(c.Origin, 0) | 0,
        settings: isObject(c.Settings) ? c.Settings : {}, field: !!field, fixed: c.UsesFixedAnchor !== false,
      };
    }

    // A layout file's components: a plain list, or the DrawableInfo's global and osu lists.
    function componentsOf(text) {
      if (typeof text !== 'string') return [];
      let data;
      try { data = JSON.parse(text.replace(/^\uFEFF/, '')); } catch (e) { return null; }
      if (Array.isArray(data)) return data;
      if (isObject(data) && isObject(data.DrawableInfo)) {
        const d = data.DrawableInfo;
        return [].concat(Array.isArray(d.global) ? d.global : [], Array.isArray(d.osu) ? d.osu : []);
      }
      return null;
    }

    // The layout of the main file's text and the playfield file's (either may be missing): null when
    // the main file is missing or does not parse.
    function readLayout(main, field) {
      const top = componentsOf(main);
      if (!top) return null;
      const under = componentsOf(field) || [];
      const parts = [];
      for (const c of top) { const p = layoutPart(c, false); if (p) parts.push(p); }
      for (const c of under) { const p = layoutPart(c, true); if (p) parts.push(p); }
      const legacy = parts.some((p) => p.type.startsWith('Legacy'));
      const own = parts.some((p) => /^(Default|Argon|Triangles)/.test(p.type) ||
        ['name', 'avatar', 'attr', 'bpm', 'cps'].indexOf(p.part) >= 0);
      return { parts, lazer: !legacy && own };
    }

    // A stable skin with its key-overlay picture: osu!lazer puts the overlay 40 stable px x 1.6 over
    // the middle of the right edge.
    const KEYS_ALONE = Object.freeze({ parts: [Object.freeze({ type: 'LegacyKeyCounterDisplay', part: 'keys', x: 0, y: -64,
      sx: 1, sy: 1, rot: 0, w: null, h: null, anchor: 34, origin: 33, settings: {}, field: false, fixed: true })], lazer: false });

    // The skin's layout, read once in the background: null while reading and when it has none.
    const layoutOf = perSkin(null, (skin) => {
      const files = isObject(skin.files) ? skin.files : {};
      const main = files[LAYOUT_FILES[0]];
      if (main == null) return extraEl(skin, 'inputoverlay-key') || files['inputoverlay-key.png'] || files['inputoverlay-key@2x.png'] ? KEYS_ALONE : null;
      return Promise.all([textOf(main), textOf(files[LAYOUT_FILES[1]])]).then(([m, f]) => readLayout(m, f));
    });

    function coversOf(layout) {
      if (!layout || !Array.isArray(layout.parts)) return new Set();
      if (layout.lazer) return new Set(LAZER_COVERS);
      return new Set(layout.parts.map((p) => p.part));
    }

    // Anchor and origin bits as fractions of a box.
    function fracOf(bits) {
      return { x: bits & 16 ? 0.5 : bits & 32 ? 1 : 0, y: bits & 2 ? 0.5 : bits & 4 ? 1 : 0 };
    }
    const SIZED = ['score', 'acc', 'combo', 'pp', 'hits', 'errors', 'keys', 'hp'];

    function circleRadius(map, mods, k) {
      const m = map && (map.parsed || map);
      const codes = modCodes(mods);
      let cs = m && finite(m.cs) ? m.cs : 4;
      if (m && finite(m.cs)) {
        if (codes.indexOf('HR') >= 0) cs = Math.min(10, cs * 1.3);
        else if (codes.indexOf('EZ') >= 0) cs *= 0.5;
      }
      return 32 * (1 - 0.7 * (cs - 5) / 5) * 1.00041 * k;
    }

    // Where a part goes: U (canvas px per unit), its space {x, y, w, h} in canvas px, the canvas point
    // its origin is put at, its scale and turn, and the fractions of its anchor and origin.
    function placed(part, W, H, show, L, map, mods) {
      const hud = show && finite(show.ui) && show.ui > 0 ? show.ui : 1;
      const U1 = Math.min(W / 1024, H / 768);
      const U = U1 * hud;
      let space = { x: 0, y: 0, w: W, h: H };
      if (part.field && L) {
        const r = circleRadius(map, mods, L.k);
        space = { x: L.ox - r, y: L.oy - r, w: 512 * L.k + 2 * r, h: 384 * L.k + 2 * r };
      }
      let a = fracOf(part.anchor);
      let px = part.x, py = part.y;
      if (!part.fixed && hud !== 1) {
        // Where the part sits at the HUD's own size decides the side it keeps to when the HUD grows.
        const sw = space.w / U1, sh = space.h / U1;
        const ux = a.x * sw + part.x, uy = a.y * sh + part.y;
        const third = (v, n) => (v >= n * 2 / 3 ? 1 : v >= n / 3 ? 0.5 : 0);
        a = { x: third(ux, sw), y: third(uy, sh) };
        px = ux - a.x * sw;
        py = uy - a.y * sh;
      }
      const sz = SIZED.indexOf(part.part) >= 0 && show && show.sz && show.sz[part.part] > 0 ? show.sz[part.part] : 1;
      return {
        U, space, anchor: a, origin: fracOf(part.origin),
        x: space.x + a.x * space.w + px * U, y: space.y + a.y * space.h + py * U,
        sx: part.sx * sz, sy: part.sy * sz, rot: part.rot,
      };
    }

    // A stable-style picture part's top left: placed unturned by its top left with a margin.
    function topLeftOf(pl, w, h, mx, my) {
      return {
        x: pl.x - pl.origin.x * (w + 2 * mx) * pl.U * pl.sx + mx * pl.U * pl.sx,
        y: pl.y - pl.origin.y * (h + 2 * my) * pl.U * pl.sy + my * pl.U * pl.sy,
      };
    }

    const ATTRS = [['CircleSize', 'Circle Size'], ['HPDrain', 'HP Drain'], ['Accuracy', 'Accuracy'],
      ['ApproachRate', 'Approach Rate'], ['StarRating', 'Star Rating'], ['Title', 'Title'], ['Artist', 'Artist'],
      ['DifficultyName', 'Difficulty'], ['Creator', 'Creator'], ['Length', 'Length'], ['RankedStatus', 'Status'],
      ['BPM', 'BPM'], ['Source', 'Source'], ['MaxPP', 'Max PP']];
    const twoPlaces = (v) => String(Math.round(v * 100) / 100);
    const clockText = (ms) => {
      const s = Math.max(0, Math.floor(ms / 1000));
      return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
    };

    // An attribute's text with the player's mods, empty when there is nothing to say.
    function attrOf(n, map, meta) {
      const m = map && map.parsed ? map.parsed : map;
      const codes = modCodes(meta && meta.mods);
      const hr = codes.indexOf('HR') >= 0, ez = !hr && codes.indexOf('EZ') >= 0;
      const rate = speedOf(meta);
      const adj = (v, f) => (hr ? Math.min(10, v * f) : ez ? v * 0.5 : v);
      const has = (k) => m && finite(m[k]);
      const words = (v) => (typeof v === 'string' ? v : '');
      switch (n) {
        case 0: return has('cs') ? twoPlaces(adj(m.cs, 1.3)) : '';
        case 1: return has('hp') ? twoPlaces(adj(m.hp, 1.4)) : '';
        case 2: {
          if (!has('od')) return '';
          const w = (80 - 6 * adj(m.od, 1.4)) / rate;
          return twoPlaces((80 - w) / 6);
        }
        case 3: {
          if (!has('ar')) return '';
          const ar = adj(m.ar, 1.4);
          const P = (ar < 5 ? 1200 + 600 * (5 - ar) / 5 : 1200 - 750 * (ar - 5) / 5) / rate;
          return twoPlaces(P > 1200 ? 5 - (P - 1200) * 5 / 600 : 5 + (1200 - P) * 5 / 750);
        }
        case 4: return meta && finite(meta.stars) ? meta.stars.toFixed(2) : '';
        case 5: return words(m && m.title) || words(meta && meta.map);
        case 6: return words(m && m.artist);
        case 7: return words(m && m.diff);
        case 8: return words(m && m.creator);
        case 9: {
          const objs = m && Array.isArray(m.objects) ? m.objects : [];
          if (!objs.length) return '';
          let end = 0;
          for (const o of objs) end = Math.max(end, finite(o.end) ? o.end : o.t);
          return clockText((end - objs[0].t) / rate);
        }
        case 11: return has('bpm') && m.bpm > 0 ? twoPlaces(m.bpm * rate) : '';
        default: return '';
      }
    }

    // The song progress graph's busy parts, per tier 0 .. 4: the runs of slices that busy or busier.
    const busyKept = new WeakMap();
    // A number per busy graph, for the key of its kept picture.
    const busyIds = new WeakMap();
    let busyNext = 1;
    function idOfMap(busy) {
      let n = busyIds.get(busy);
      if (!n) busyIds.set(busy, (n = busyNext++));
      return n;
    }
    function busyOf(parsed) {
      if (!parsed || typeof parsed !== 'object') return [[], [], [], [], []];
      const had = busyKept.get(parsed);
      if (had) return had;
      const objs = Array.isArray(parsed.objects) ? parsed.objects : [];
      const out = [[], [], [], [], []];
      if (objs.length) {
        const first = objs[0].t;
        let last = first;
        for (const o of objs) last = Math.max(last, finite(o.end) ? o.end : o.t);
        const N = 200, len = (last - first + 1) / N;
        const count = new Float64Array(N);
        for (const o of objs) {
          const a = clamp(Math.floor((o.t - first) / len), 0, N - 1);
          const b = clamp(Math.floor(((finite(o.end) ? o.end : o.t) - first) / len), a, N - 1);
          for (let i = a; i <= b; i++) count[i] += 1;
        }
        let top = 0;
        for (let i = 0; i < N; i++) top = Math.max(top, count[i]);
        const tier = Array.from(count, (c) => (top > 0 ? Math.min(4, Math.floor(c / top * 5)) : 0));
        for (let lv = 0; lv < 5; lv++) {
          let from = -1;
          for (let i = 0; i <= N; i++) {
            const on = i < N && tier[i] >= lv;
            if (on && from < 0) from = i;
            else if (!on && from >= 0) { out[lv].push([from / N, i / N]); from = -1; }
          }
        }
      }
      busyKept.set(parsed, out);
      return out;
    }

    // A skin-font number as osu!lazer lays it out: every figure as wide as the font's 5, each picture
    // centred in its cell. Drawn from its top left at (x, y) and scale s; returns {w, h} at that scale.
    function skinText(ctx, font, extra, text, overlap, x, y, s) {
      if (!font) return { w: 0, h: 0 };
      const scale = finite(s) ? s : 1;
      const five = font['5'];
      const cells = [];
      for (const c of String(text)) {
        const g = font[c] || (extra && extra[c]) || null;
        if (!g) continue;
        const cw = /[0-9]/.test(c) && five ? five.w : g.w;
        cells.push({ g, cw });
      }
      let w = 0, h = 0;
      for (const c of cells) { w += c.cw; h = Math.max(h, c.g.h); }
      w -= (overlap || 0) * Math.max(0, cells.length - 1);
      if (ctx && finite(x) && finite(y)) {
        let at = x;
        for (const c of cells) {
          ctx.drawImage(c.g.img, at + (c.cw - c.g.w) * scale / 2, y, c.g.w * scale, c.g.h * scale);
          at += (c.cw - (overlap || 0)) * scale;
        }
      }
      return { w: w * scale, h: h * scale };
    }

    // The key overlay's text colour: the skin's InputOverlayText, black without one.
    function overlayText(skin) {
      const st = skin && skin.settings;
      const v = st && st.overlayText;
      return typeof v === 'string' && v ? v : 'rgb(0,0,0)';
    }

    return { layoutOf, coversOf, fracOf, placed, topLeftOf, ATTRS, clockText, attrOf, idOfMap, busyOf, skinText,
      overlayText };
  })();

  // ==== [skin-layout-draw] The skin layouts: drawing =============================================
  // Drawing a skin's HUD layout: its counters, meters, keys and mods, with kept pictures of each part.
  // Uses Tables, SkinPictures, PlayerSkin, Hud, Results, SkinLayouts.
  const SkinLayoutDrawing = (() => {
    const { SHOW, BODY_FONT } = Tables;
    const { pic, roundRect, ring, disc, keptPaint } = SkinPictures;
    const { el, extraEl } = PlayerSkin;
    const { memo, ease, roll, modChips, hitErrorBar, skinHealth } = Hud;
    const { picture, serviceHost } = Results;
    const { fracOf, placed, topLeftOf, ATTRS, clockText, attrOf, idOfMap, busyOf, skinText, overlayText } = SkinLayouts;

    // A part's settings as text, for a kept picture's key: written once per settings object, not
    // every frame.
    const settingsTexts = new WeakMap();
    function settingsText(st) {
      let text = settingsTexts.get(st);
      if (text === undefined) settingsTexts.set(st, (text = JSON.stringify(st)));
      return text;
    }

    const LZ = { 300: '#66ccff', 100: '#88b300', 50: '#ffcc22', 0: '#ed1121', counter: '#ddffff' };
    const FONTS = {
      num: { family: '"Unbounded", sans-serif', size: 0.9, stretch: 1.3, base: 0.76, cell: 0.906, upper: true,
        weight: (w) => (w <= 300 ? 250 : w >= 900 ? 700 : 350) },
      word: { family: BODY_FONT, size: 0.79, stretch: 1.02, base: 0.846, cell: 0.6, upper: false, weight: (w) => w },
    };
    let fontAsked = false;
    function askFont() {
      if (fontAsked) return;
      fontAsked = true;
      const fonts = root.document && root.document.fonts;
      if (fonts && typeof fonts.load === 'function') { try { fonts.load('350 16px Unbounded').catch(() => {}); } catch (e) { /* drawn in the fallback face */ } }
    }

    // The faces the viewer writes in, loaded (the Latin part of each): text drawn before its face
    // has loaded shows the fallback face, and a canvas that set its font then goes on showing it, so
    // frames that are kept (the video export's) wait for this first. False without the page's font
    // list or when a face fails.
    const FACES = ['350 16px Unbounded', '400 16px "DM Sans"', '600 16px "Bricolage Grotesque"'];
    function fontsReady() {
      const fonts = root.document && root.document.fonts;
      if (!fonts || typeof fonts.load !== 'function') return Promise.resolve(false);
      return Promise.all(FACES.map((f) => fonts.load(f))).then((got) => got.every((list) => list && list.length > 0), () => false);
    }

    // A colour setting: "#rgb", "#rrggbb" or "#rrggbbaa", else the default.
    function colourSetting(v, dflt) {
      if (typeof v !== 'string') return dflt;
      const m = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(v.trim());
      if (!m) return dflt;
      let h = m[1];
      if (h.length === 3) h = h.split('').map((c) => c + c).join('');
      const n = (i) => parseInt(h.slice(i, i + 2), 16);
      return 'rgba(' + n(0) + ',' + n(2) + ',' + n(4) + ',' + (h.length === 8 ? n(6) / 255 : 1) + ')';
    }

    // Text widths at 100 px per font, kept once the page's fonts have loaded (before that a width
    // may be the fallback face's). The font is set only to measure a text not seen before: setting
    // it costs more than the lookup.
    const textWidths = new Map();
    function measured(ctx, font, text) {
      const key = font + '|' + text;
      const had = textWidths.get(key);
      if (had !== undefined) return had;
      ctx.font = font;
      const w = ctx.measureText(text).width / 100;
      const fonts = root.document && root.document.fonts;
      if (!fonts || fonts.status === 'loaded') {
        if (textWidths.size > 4000) textWidths.clear();
        textWidths.set(key, w);
      }
      return w;
    }

    // Text in a look-alike font inside a part's own frame (units); returns its width in units.
    function lzText(ctx, f, weight, size, text, x, y, align, colour, fixed, draw) {
      const t = f.upper ? String(text).toUpperCase() : String(text);
      const px = size * f.size;
      const font = f.weight(weight) + ' ' + 100 + 'px ' + f.family;
      const cell = size * f.cell;
      const width = fixed ? t.length * cell : measured(ctx, font, t) * px * f.stretch;
      if (draw === false) return width;
      const left = align === 'right' ? x - width : align === 'center' ? x - width / 2 : x;
      ctx.save();
      ctx.font = font;
      ctx.fillStyle = colour;
      ctx.textBaseline = 'alphabetic';
      ctx.translate(left, y + size * f.base);
      ctx.scale(px / 100 * f.stretch, px / 100);
      if (fixed) {
        ctx.textAlign = 'center';
        for (let i = 0; i < t.length; i++) ctx.fillText(t[i], ((i + 0.5) * cell) / (px / 100 * f.stretch), 0);
      } else {
        ctx.textAlign = 'left';
        ctx.fillText(t, 0, 0);
      }
      ctx.restore();
      return width;
    }

    const FIGURES = {
      0: [[40, 40, 200, 40, 200, 200, 40, 200, 40, 40]],
      1: [[95, 40, 120, 40, 120, 200, 145, 200]],
      2: [[40, 75, 40, 40, 200, 40, 200, 75, 40, 165, 40, 200, 190, 200]],
      3: [[40, 75, 40, 40, 200, 40, 200, 75, 115, 120, 200, 165, 200, 200, 40, 200, 40, 165]],
      4: [[40, 45, 40, 120, 200, 120, 200, 200], [200, 45, 200, 90]],
      5: [[195, 40, 40, 40, 40, 120, 200, 120, 200, 200, 40, 200, 40, 165]],
      6: [[200, 40, 40, 40, 40, 200, 200, 200, 200, 120, 80, 120]],
      7: [[45, 40, 200, 40, 200, 75, 40, 170, 40, 195]],
      8: [[165, 95, 200, 75, 200, 40, 40, 40, 40, 75, 200, 170, 200, 200, 40, 200, 40, 170, 75, 145]],
      9: [[160, 120, 40, 120, 40, 40, 200, 40, 200, 200, 50, 200]],
      x: [[65, 85, 175, 155], [195, 58, 195, 75, 45, 165, 45, 182]],
      '%': [[40, 55, 40, 65], [200, 50, 200, 75, 40, 170, 40, 192], [200, 175, 200, 186]],
      '.': [[26, 175, 26, 186]],
      '#': [[40, 40, 200, 40, 200, 200, 40, 200, 40, 40], [40, 120, 200, 120], [120, 40, 120, 200], [40, 75, 200, 170], [200, 75, 40, 170]],
    };
    const figureW = (c, u) => (c === '.' ? 6.5 : 30) * u;
    // Argon figures from (x, y), size units a figure (30 at 1); returns the width.
    // Each figure is a picture kept at its place (a counter's figures stay put while its value
    // changes), its lines all inside its size x size box.
    function argonText(ctx, text, x, y, size, colour, alpha) {
      const u = size / 30, s = size / 240;
      let at = x;
      for (const c of String(text)) {
        const lines = FIGURES[c];
        if (lines) {
          const from = at;
          keptPaint(ctx, 'argon|' + c + '|' + size + '|' + colour + '|' + alpha, from, y, from + size, y + size, (g) => {
            g.save();
            g.strokeStyle = colour;
            g.lineWidth = 19 * s;
            g.lineCap = 'round';
            g.lineJoin = 'round';
            lines.forEach((pts, i) => {
              g.globalAlpha = alpha * (c === '#' && i >= 2 ? 0.5 : 1);
              g.beginPath();
              for (let j = 0; j < pts.length; j += 2) {
                const px = from + pts[j] * s, py = y + pts[j + 1] * s;
                if (j) g.lineTo(px, py); else g.moveTo(px, py);
              }
              g.stroke();
            });
            g.restore();
          });
        }
        at += figureW(c, u);
      }
      return at - x;
    }
    const argonWidth = (text, size) => { let w = 0; for (const c of String(text)) w += figureW(c, size / 30); return w; };

    // An Argon counter: the label, the wireframe of at least `least` figures and the text against its
    // right. Returns the box size in units.
    function argonCounter(ctx, label, text, least, settings, alpha, draw, slot) {
      const frame = '#'.repeat(Math.max(least, String(text).replace(/\./g, '').length));
      const w = argonWidth(frame, 30), top = label ? 12 : 0;
      if (draw) {
        const wire = finite(settings.wireframe_opacity) ? settings.wireframe_opacity : 0.25;
        const labelColour = 'rgba(255,255,255,' + 0.8 * alpha + ')';
        // The label and the wireframe change only with the counter's length: one picture.
        const right = label ? Math.max(w, lzText(ctx, FONTS.word, 600, 10, label, 0, 0, 'left', labelColour, false, false)) : w;
        // A settled counter is one picture; while its number rolls, the frame is one and each
        // figure another.
        keptPaint(ctx, 'argon-counter|' + label + '|' + frame + '|' + text + '|' + wire * alpha + '|' + alpha, -4, -4, right + 4, top + 34, (g) => {
          keptPaint(g, 'argon-frame|' + label + '|' + frame + '|' + wire * alpha + '|' + labelColour, -4, -4, right + 4, top + 34, (f) => {
            if (label) lzText(f, FONTS.word, 600, 10, label, 0, 0, 'left', labelColour, false);
            argonText(f, frame, 0, top, 30, '#fff', wire * alpha);
          });
          argonText(g, text, w - argonWidth(text, 30), top, 30, '#fff', alpha);
        }, null, slot);
      }
      return { w, h: top + 30 };
    }

    // The part's frame: units from its box's top left, its origin at its placed point.
    function inFrame(ctx, pl, w, h, shear) {
      ctx.save();
      ctx.translate(pl.x, pl.y);
      if (pl.rot) ctx.rotate(pl.rot * Math.PI / 180);
      ctx.scale(pl.U * pl.sx, pl.U * pl.sy);
      if (shear) ctx.transform(1, 0, shear, 1, 0, 0);
      ctx.translate(-pl.origin.x * w, -pl.origin.y * h);
    }

    const SHOWN_BY = { progress: 'score', name: null, avatar: null, attr: null, wedge: null, bpm: null, cps: null };

    // osu!lazer's bar hit error meter in its 26 x 204 unit frame, early above.
    function barMeter(ctx, viewer, id, t, meta, st, key) {
      const win = meta && Array.isArray(meta.win) ? meta.win : null;
      const stats = viewer.stats.get(id);
      if (!win || !(win[2] > 0) || !stats) return;
      const [w300, w100, w50] = win;
      const Y = (ms) => 2 + 200 * clamp((ms / w50 + 1) / 2, 0, 1);
      const colourOf = (e) => (Math.abs(e) <= w300 ? LZ[300] : Math.abs(e) <= w100 ? LZ[100] : LZ[50]);
      if (st.colour_bar_visibility !== false) {
        // The windows' bars are the play's: one kept picture.
        keptPaint(ctx, 'meter-bars|' + w300 + '|' + w100 + '|' + w50, 14, 0, 20, 204, (c) => {
          const g = c.createLinearGradient(0, 2, 0, 202);
          g.addColorStop(0, 'rgba(255,204,34,0)');
          g.addColorStop(0.1, LZ[50]);
          g.addColorStop(0.9, LZ[50]);
          g.addColorStop(1, 'rgba(255,204,34,0)');
          c.fillStyle = g;
          c.fillRect(16, 2, 2, 200);
          for (const [w, colour] of [[w100, LZ[100]], [w300, LZ[300]]]) {
            const half = Math.min(1, w / w50) * 100;
            c.fillStyle = colour;
            c.fillRect(16, 102 - half, 2, 2 * half);
          }
        });
      }
      const thick = finite(st.judgement_line_thickness) ? st.judgement_line_thickness : 4;
      let avg = 0, seen = false;
      ctx.save();
      ctx.globalCompositeOperation = 'lighter';
      const base = ctx.globalAlpha;
      for (const f of stats.f) {
        if (f.at > t) break;
        if (!Array.isArray(f.e)) continue;
        for (const e of f.e) {
          if (!finite(e)) continue;
          avg = seen ? 0.1 * e + 0.9 * avg : 0.1 * e;
          seen = true;
          const age = t - f.at;
          if (age > 5100) continue;
          let w, a;
          if (age < 100) { const inn = 1 - Math.pow(1 - age / 100, 5); w = 14 * inn; a = 0.6 * inn; }
          else { const q = (age - 100) / 5000; w = 14 * (1 - Math.pow(q, 5)); a = 0.6 * (1 - q); }
          ctx.globalAlpha = base * a;
          ctx.fillStyle = colourOf(e);
          ctx.fillRect(17 - w / 2, Y(e) - thick / 2, w, thick);
        }
      }
      ctx.restore();
      const style = st.centre_marker_style === undefined ? 1 : st.centre_marker_style;
      if (style === 1 || style === 2) {
        keptPaint(ctx, 'meter-centre|' + style, 8, 96, 26, 108, (c) => {
          if (style === 1) {
            disc(c, 17, 102, 4, LZ[300]);
            disc(c, 17, 102, 2, 'rgb(' + [102, 204, 255].map((v) => Math.round(v / 1.3)).join(',') + ')');
          } else {
            c.fillStyle = LZ[300];
            c.fillRect(10, 102 - 4 / 3, 14, 8 / 3);
            c.fillStyle = 'rgb(78,157,196)';
            c.fillRect(12, 102 - 2 / 3, 10, 4 / 3);
          }
        });
      }
      if (st.show_moving_average !== false && seen) {
        const y = Y(ease(viewer, key + ':avg', avg, 200));
        ctx.fillStyle = '#fff';
        ctx.beginPath();
        ctx.moveTo(20, y);
        ctx.lineTo(26, y - 4);
        ctx.lineTo(26, y + 4);
        ctx.closePath();
        ctx.fill();
      }
    }

    // A value from 0 to 1 eased toward its target, snapping only where the difference cannot show.
    function easeUnit(viewer, key, target, ms) {
      const m = memo(viewer).eased;
      const now = viewer.now();
      const e = m.get(key);
      if (!e || !finite(e.v)) { m.set(key, { v: target, at: now }); return target; }
      e.v += (target - e.v) * Math.min(1, clamp(now - e.at, 0, 250) / ms);
      // The last 1/1024 shows nowhere (a tenth of a colour level); settled, the picture can be kept.
      if (Math.abs(target - e.v) < 1 / 1024) e.v = target;
      e.at = now;
      return e.v;
    }

    const thousands = (n) => String(Math.max(0, n | 0)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

    // osu!lazer's key counter in its 161.5 x 45 unit frame: B1, B2 and the smoke key.
    function lazerKeys(ctx, viewer, id, t, fr, key) {
      const stats = viewer.stats.get(id);
      const lit = stats.lit(t);
      const k = Array.isArray(fr.k) ? fr.k : [];
      const keys = [['B1', lit[0] || lit[2], (k[0] | 0) + (k[2] | 0)], ['B2', lit[1] || lit[3], (k[1] | 0) + (k[3] | 0)],
        ['B3', !!((fr.kp | 0) & 16), k[4] | 0]];
      keys.forEach(([label, held, count], i) => {
        const p = easeUnit(viewer, key + ':' + i, held ? 1 : 0, held ? 20 : 250);
        const x = i * 54.5;
        const number = thousands(count);
        keptPaint(ctx, 'lazer-key|' + label + '|' + p + '|' + number, x - 24, -2, x + 76.5, 54, (g) => {
          g.save();
          g.globalAlpha *= 0.5 + 0.5 * p;
          g.fillStyle = '#fff';
          roundRect(g, x, 4 * p, 52.5, 4.5, 2.25);
          g.fill();
          g.restore();
          const mix = (a) => Math.round(a + (255 - a) * p);
          lzText(g, FONTS.word, 600, 15, label, x + 26.25, 10, 'center', 'rgb(' + mix(153) + ',' + mix(221) + ',255)', false);
          // While the key fades, its count stays the same.
          keptPaint(g, 'lazer-count|' + number, x - 24, 22, x + 76.5, 54,
            (c) => lzText(c, FONTS.word, 600, 21, number, x + 26.25, 24, 'center', '#fff', false), null, key + ':n' + i);
        }, null, key + ':' + i);
      });
    }

    const HIT_ITEMS = [['GREAT', 0, 300], ['OK', 1, 100], ['MEH', 2, 50], ['MISS', 3, 0]];
    // The judgement counter; returns its size in units (draw false to measure only).
    function hitCounts(ctx, fr, st, argon, draw) {
      let items = HIT_ITEMS;
      if (st.show_max_judgement === false) items = items.slice(1);
      if (st.mode === 3) items = items.slice(3);
      const h = Array.isArray(fr.h) ? fr.h : [];
      const column = st.flow_direction === 1;
      const names = st.show_judgement_names !== false;
      let x = 0, y = 0, w = 0, hh = 0;
      const longest = Math.max(...items.map(([, n]) => String(h[n] | 0).length));
      for (const [label, n, kind] of items) {
        const text = String(h[n] | 0);
        let iw, ih;
        if (argon) {
          const frame = '#'.repeat(column ? longest : Math.max(2, text.length));
          iw = Math.max(argonWidth(frame, 20), names ? lzText(ctx, FONTS.word, 600, 10, label, 0, 0, 'left', '#fff', false, false) : 0);
          ih = 12 + 20;
          if (draw) {
            if (names) lzText(ctx, FONTS.word, 600, 10, label, x, y, 'left', LZ[kind], false);
            argonText(ctx, frame, x, y + 12, 20, '#fff', 0.25);
            argonText(ctx, text, x + argonWidth(frame, 20) - argonWidth(text, 20), y + 12, 20, names ? '#fff' : LZ[kind], 1);
          }
        } else {
          const cw = lzText(ctx, FONTS.num, 700, 16, text, 0, 0, 'left', LZ[kind], true, false);
          const nw = names ? lzText(ctx, FONTS.num, 700, 8, label, 0, 0, 'left', LZ[kind], false, false) : 0;
          iw = column ? Math.max(cw, nw) : cw + (names ? 4 + nw : 0);
          ih = column ? 24 : 16;
          if (draw) {
            lzText(ctx, FONTS.num, 700, 16, text, x, y, 'left', LZ[kind], true);
            if (names) {
              if (column) lzText(ctx, FONTS.num, 700, 8, label, x, y + 16, 'left', LZ[kind], false);
              else lzText(ctx, FONTS.num, 700, 8, label, x + cw + 4, y + 6, 'left', LZ[kind], false);
            }
          }
        }
        const gap = argon ? 16 : 10;
        if (column) { w = Math.max(w, iw); y += ih + gap; hh = y - gap; } else { x += iw + gap; w = x - gap; hh = Math.max(hh, ih); }
      }
      return { w, h: hh };
    }

    // A counter: the number in osu!lazer's number font and its label lines beside it, raised.
    function counter(ctx, text, lines, labelSize, up, draw) {
      const w = lzText(ctx, FONTS.num, 700, 20, text, 0, 0, 'left', LZ.counter, true, false);
      let lw = 0;
      for (const l of lines) lw = Math.max(lw, lzText(ctx, FONTS.num, 700, labelSize, l, 0, 0, 'left', LZ.counter, false, false));
      if (draw) {
        lzText(ctx, FONTS.num, 700, 20, text, 0, 0, 'left', LZ.counter, true);
        lines.forEach((l, i) => lzText(ctx, FONTS.num, 700, labelSize, l, w + 2, 20 - up - labelSize * (lines.length - i), 'left', LZ.counter, false));
      }
      return { w: w + 2 + lw, h: 20 };
    }

    const MOD_KIND = { EZ: 0, NF: 0, HT: 0, DC: 0, HR: 1, SD: 1, PF: 1, DT: 1, NC: 1, HD: 1, FL: 1, BL: 1, ST: 1, AC: 1,
      TP: 2, DA: 2, CL: 2, RD: 2, MR: 2, AL: 2, SG: 2, AT: 3, CN: 3, RX: 3, AP: 3, SO: 3, TD: 5, SV2: 5 };
    const MOD_HUE = [['EZ NF HT DC', '#b2ff66'], ['HR SD PF DT NC HD FL BL', '#ff6666'], ['RX AP SO AT CN', '#66ccff'],
      ['CL DA MR RD', '#8c66ff'], ['TD SV2', '#ffcc22']];
    function modHue(m) {
      for (const [list, c] of MOD_HUE) if (list.split(' ').indexOf(m) >= 0) return c;
      return '#ff66ab';
    }
    // osu!lazer's mod icons, in the order it shows them.
    function lazerMods(meta) {
      const codes = modCodes(meta && meta.mods).map((m) => (m === 'V2' ? 'SV2' : m));
      if (!(meta && meta.client === 'lazer') && codes.indexOf('CL') < 0) codes.push('CL');
      const kind = (m) => (m in MOD_KIND ? MOD_KIND[m] : 4);
      return codes.sort((a, b) => kind(a) - kind(b) || (a < b ? -1 : a > b ? 1 : 0));
    }
    function hexagon(ctx, mod, x, y, s) {
      ctx.save();
      ctx.translate(x, y);
      ctx.scale(s, s);
      keptPaint(ctx, 'hexagon|' + mod, -2, -2, 82, 82, (g) => hexagonIn(g, mod));
      ctx.restore();
    }
    // The icon in its 80-unit frame.
    function hexagonIn(ctx, mod) {
      const c = modHue(mod);
      ctx.save();
      const pts = [[40 - 38.8, 40], [40 - 25.7, 40 - 27.25], [40 + 25.7, 40 - 27.25], [40 + 38.8, 40], [40 + 25.7, 40 + 27.25], [40 - 25.7, 40 + 27.25]];
      ctx.beginPath();
      ctx.moveTo((pts[0][0] + pts[1][0]) / 2, (pts[0][1] + pts[1][1]) / 2);
      for (let i = 1; i <= 6; i++) {
        const p = pts[i % 6], q = pts[(i + 1) % 6];
        ctx.arcTo(p[0], p[1], (p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 4);
      }
      ctx.closePath();
      ctx.fillStyle = c;
      ctx.fill();
      const dark = 'rgb(' + [1, 3, 5].map((i) => Math.round(parseInt(c.slice(i, i + 2), 16) * 0.35)).join(',') + ')';
      if (mod === 'HD') {
        // Hidden's icon: seven stripes across a circle, at 45 degrees.
        ctx.beginPath();
        ctx.arc(40, 40, 24.2, 0, Math.PI * 2);
        ctx.clip();
        ctx.translate(40, 40);
        ctx.rotate(Math.PI / 4);
        ctx.fillStyle = dark;
        for (let i = -3; i <= 3; i++) ctx.fillRect(-24.2, i * 7.4 - 1.75, 48.4, 3.5);
      } else lzText(ctx, FONTS.num, 900, 22, mod, 40, 29, 'center', dark, false);
      ctx.restore();
    }

    // osu!'s song progress pie, 33 units round.
    function pie(ctx, mt, first, last) {
      const r = 16.5, c = 16.5;
      ctx.beginPath();
      if (mt < first) {
        const f = clamp(1 - mt / Math.max(1, first), 0, 1);
        ctx.moveTo(c, c);
        ctx.arc(c, c, r, -Math.PI / 2, -Math.PI / 2 - f * Math.PI * 2, true);
        ctx.fillStyle = 'rgba(199,255,47,.6)';
      } else {
        const f = clamp((mt - first) / Math.max(1, last - first), 0, 1);
        ctx.moveTo(c, c);
        ctx.arc(c, c, r, -Math.PI / 2, -Math.PI / 2 + f * Math.PI * 2);
        ctx.fillStyle = 'rgba(255,255,255,.6)';
      }
      ctx.closePath();
      ctx.fill();
      ring(ctx, c, c, r, 2, '#fff');
      disc(ctx, c, c, 2, '#fff');
    }

    function attrText(part, parsed, meta) {
      const st = part.settings || {};
      const n = finite(st.attribute) ? st.attribute | 0 : 0;
      const a = ATTRS[n] || ATTRS[0];
      const tpl = typeof st.template === 'string' ? st.template : '{Label}: {Value}';
      return tpl.replace(/\{(\w+)\}/g, (all, k) => {
        if (k === 'Label') return a[1];
        if (k === 'Value') return attrOf(n, parsed, meta);
        const j = ATTRS.findIndex((x) => x[0] === k);
        return j >= 0 ? attrOf(j, parsed, meta) : all;
      });
    }

    // A row of attribute texts that the skin centres (its leftmost right-aligned, its rightmost
    // left-aligned) stays centred whatever the texts' widths: part index -> the canvas x of its origin.
    function attrRows(ctx, layout, W, H, sh, field, map, mods, parsed, meta) {
      const out = new Map();
      const rows = [];
      layout.parts.forEach((p, i) => {
        if (p.part !== 'attr' || p.rot) return;
        const row = rows.find((r) => r.anchor === p.anchor && r.field === p.field && Math.abs(r.y - p.y) <= 2 &&
          fracOf(r.origin).y === fracOf(p.origin).y);
        if (row) row.items.push(i); else rows.push({ anchor: p.anchor, field: p.field, y: p.y, origin: p.origin, items: [i] });
      });
      for (const row of rows) {
        if (row.items.length < 2) continue;
        const items = row.items.slice().sort((a, b) => layout.parts[a].x - layout.parts[b].x);
        const left = layout.parts[items[0]], right = layout.parts[items[items.length - 1]];
        if (fracOf(left.origin).x !== 1 || fracOf(right.origin).x !== 0) continue;
        const width = (i) => {
          const p = layout.parts[i], st = p.settings || {};
          const f = st.font === 0 ? FONTS.num : FONTS.word;
          const w = lzText(ctx, f, finite(st.text_weight) ? st.text_weight : 400, 40, attrText(p, parsed, meta), 0, 0, 'left', '#fff', false, false);
          return w * Math.abs(p.sx);
        };
        const widths = items.map(width);
        const inner = widths.slice(1, -1).reduce((a, b) => a + b, 0);
        const gap = Math.max(20 * Math.abs(left.sx), (right.x - left.x - inner) / (items.length - 1));
        const total = widths.reduce((a, b) => a + b, 0) + gap * (items.length - 1);
        let at = (left.x + right.x) / 2 - total / 2;
        items.forEach((i, n) => {
          const p = layout.parts[i];
          const x = at + fracOf(p.origin).x * widths[n];
          const pl = placed(Object.assign({}, p, { x }), W, H, sh, field, map, mods);
          out.set(i, pl.x);
          at += widths[n] + gap;
        });
      }
      return out;
    }

    // osu!'s key overlay: a column of four keys against the part's right, in stable pixels.
    function legacyKeys(ctx, viewer, id, t, fr, pl, skin) {
      const stats = viewer.stats.get(id);
      const lit = stats.lit(t);
      const bg = extraEl(skin, 'inputoverlay-background'), keyPic = extraEl(skin, 'inputoverlay-key');
      const cells = 4 * 46 + 3 * 1.2 + 7.35;
      const long = bg ? Math.max(cells, 1.05 * bg.w) : cells;
      const wide = bg ? Math.max(46, bg.h) : 46;
      const s = pl.U * pl.sx;
      const at = topLeftOf(pl, wide, long, 0, 0);
      if (bg && bg.img) pic(ctx, bg, at.x + (wide - bg.h / 2) * s, at.y + long / 2 * s, s, null, Math.PI / 2);
      const names = ['K1', 'K2', 'M1', 'M2'];
      const counts = Array.isArray(fr.k) ? fr.k : [];
      for (let q = 0; q < 4; q++) {
        const cx = at.x + (wide - 23) * s, cy = at.y + (7.35 + q * 47.2 + 23) * s;
        const tint = q < 2 ? '#ffde00' : '#f8009e';
        if (keyPic && keyPic.img) pic(ctx, keyPic, cx, cy, s * (lit[q] ? 0.8 : 1), lit[q] ? tint : null);
        else {
          roundRect(ctx, cx - 15 * s, cy - 15 * s, 30 * s, 30 * s, 6 * s);
          ctx.fillStyle = lit[q] ? tint : 'rgba(255,255,255,.85)';
          ctx.fill();
        }
        ctx.save();
        ctx.translate(cx, cy);
        ctx.scale(s, s);
        lzText(ctx, FONTS.word, 600, 14, counts[q] > 0 ? String(counts[q] | 0) : names[q], 0, -7, 'center', overlayText(skin), false);
        ctx.restore();
      }
    }

    function drawLayout(ctx, viewer, id, t, meta, W, H, skin, show, map, layout, field, name) {
      if (!layout || !Array.isArray(layout.parts)) return;
      const fr = viewer.statAt(id, t);
      if (!fr) return;
      askFont();
      const sh = Object.assign({}, SHOW, show || {});
      const mods = meta && meta.mods;
      const parsed = map && map.parsed ? map.parsed : null;
      const mt = map && typeof map.time === 'function' ? (() => { try { return map.time(viewer.shownAt(id, t)); } catch (e) { return null; } })() : null;
      const lazerPlayer = meta && meta.client === 'lazer';
      let drewErrors = false;
      const rowX = attrRows(ctx, layout, W, H, sh, field, map, mods, parsed, meta);
      for (let i = 0; i < layout.parts.length; i++) {
        const part = layout.parts[i];
        const opt = part.part in SHOWN_BY ? SHOWN_BY[part.part] : part.part;
        if (opt && sh[opt] === false) continue;
        const pl = placed(part, W, H, sh, field, map, mods);
        const st = part.settings || {};
        const key = id + ':lz' + i;
        const argon = part.type.startsWith('Argon');
        switch (part.part) {
          case 'wedge': {
            const w = part.w || 400, h = part.h || 100;
            inFrame(ctx, pl, w, h, st.invert_shear ? -0.8 : 0.8);
            const g = ctx.createLinearGradient(0, 0, 0, h);
            const c = colourSetting(st.accent_colour, 'rgba(102,204,255,1)');
            g.addColorStop(0, c.replace(/,[^,]*\)$/, ',0)'));
            g.addColorStop(1, c.replace(/,[^,]*\)$/, ',0.25)'));
            ctx.fillStyle = g;
            roundRect(ctx, 0, 0, w, h, Math.min(10, w / 2, h / 2));
            ctx.fill();
            ctx.restore();
            break;
          }
          case 'name': case 'attr': {
            const f = st.font === 0 ? FONTS.num : FONTS.word;
            const text = part.part === 'name' ? name || '' : attrText(part, parsed, meta);
            const weight = finite(st.text_weight) ? st.text_weight : 400;
            const w = lzText(ctx, f, weight, 40, text, 0, 0, 'left', '#fff', false, false);
            if (rowX.has(i)) pl.x = rowX.get(i);
            inFrame(ctx, pl, w, 40);
            const colour = colourSetting(st.text_colour, '#fff');
            keptPaint(ctx, 'text|' + f.family + '|' + weight + '|' + colour + '|' + text, -20, -10, w + 20, 50,
              (g) => lzText(g, f, weight, 40, text, 0, 0, 'left', colour, false), null, key);
            ctx.restore();
            break;
          }
          case 'score': case 'acc': case 'combo': case 'pp': {
            const v = part.part === 'score' ? fr.sc : part.part === 'acc' ? fr.a : part.part === 'combo' ? fr.c : fr.pp;
            if (part.part === 'pp' && !finite(v)) break;
            const faint = part.part === 'pp' ? ease(viewer, key + ':f', finite(fr.pp) && fr.pp > 0 ? 1 : 0.3, 300) : 1;
            const sfont = part.type.startsWith('Legacy') && skin ? (part.part === 'combo' ? skin.combo : part.part === 'pp' ? null : skin.score) : null;
            if (sfont) {
              let text;
              if (part.part === 'score') text = String(Math.max(0, Math.round(ease(viewer, key, finite(v) ? v : 0, 160)))).padStart(8, '0');
              else if (part.part === 'acc') text = (finite(v) ? v : 100).toFixed(2) + '%';
              else text = (v | 0) > 0 ? (v | 0) + 'x' : '';
              const extra = part.part === 'combo' ? { x: skin.comboX } : skin.scoreExtra || null;
              const ov = (skin.settings && (part.part === 'combo' ? skin.settings.comboOverlap : skin.settings.scoreOverlap)) || 0;
              const size = skinText(null, sfont, extra, text, ov);
              const [mx, my] = part.part === 'score' ? [10, 0] : part.part === 'acc' ? [17, 9] : [10, 10];
              const at = topLeftOf(pl, size.w, size.h, mx, my);
              skinText(ctx, sfont, extra, text, ov, at.x, at.y, pl.U * pl.sx);
              break;
            }
            if (argon) {
              let text, label, least;
              if (part.part === 'score') { text = String(Math.max(0, Math.round(roll(viewer, key, finite(v) ? v : 0, 250)))); label = 'SCORE'; least = 7; }
              else if (part.part === 'combo') { text = String(Math.round(roll(viewer, key, finite(v) ? v : 0, 250))) + 'x'; label = 'COMBO'; least = 0; }
              else if (part.part === 'pp') { text = String(Math.round(roll(viewer, key, v, 250))); label = 'PP'; least = 3; }
              else {
                // Cut, not rounded: 99.999 is 99.99. The whole percent is the counter; the hundredths
                // and the sign sit after it at half size.
                const cents = Math.floor(roll(viewer, key, finite(v) ? v : 100, 250) * 100 + 1e-6);
                const withLabel = st.show_label !== false;
                const whole = String(Math.floor(cents / 100));
                const box = argonCounter(ctx, withLabel ? 'ACCURACY' : '', whole, 3, st, faint, false);
                const fracW = argonWidth('.##', 15);
                const full = box.w + fracW + argonWidth('#', 15);
                inFrame(ctx, pl, full, box.h);
                const wire = (finite(st.wireframe_opacity) ? st.wireframe_opacity : 0.25) * faint;
                keptPaint(ctx, 'argon-acc|' + withLabel + '|' + cents + '|' + wire + '|' + faint, -4, -4, full + 4, box.h + 4, (g) => {
                  argonCounter(g, withLabel ? 'ACCURACY' : '', whole, 3, st, faint, true);
                  const fy = withLabel ? 28 : 4, py = withLabel ? 12 : 0;
                  argonText(g, '.##', box.w, fy, 15, '#fff', wire);
                  argonText(g, '.' + String(cents % 100).padStart(2, '0'), box.w, fy, 15, '#fff', faint);
                  argonText(g, '#', box.w + fracW, py, 15, '#fff', wire);
                  argonText(g, '%', box.w + fracW, py, 15, '#fff', faint);
                }, null, key);
                ctx.restore();
                break;
              }
              const showLabel = st.show_label !== false;
              const box = argonCounter(ctx, showLabel ? label : '', text, least, st, faint, false);
              inFrame(ctx, pl, box.w, box.h);
              argonCounter(ctx, showLabel ? label : '', text, least, st, faint, true, key);
            } else {
              let text, size;
              if (part.part === 'score') {
                text = String(Math.max(0, Math.round(roll(viewer, key, finite(v) ? v : 0, 1000)))).padStart(lazerPlayer ? 7 : 8, '0'); size = 40;
              } else if (part.part === 'acc') {
                text = (Math.floor(roll(viewer, key, finite(v) ? v : 100, 375) * 100 + 1e-6) / 100).toFixed(2) + '%'; size = 20;
              } else if (part.part === 'combo') { text = (v | 0) + 'X'; size = 20; }
              else { text = Math.round(roll(viewer, key, v, 500)) + 'PP'; size = 20; }
              const w = lzText(ctx, FONTS.num, 700, size, text, 0, 0, 'left', LZ.counter, true, false);
              inFrame(ctx, pl, w, size);
              ctx.globalAlpha *= faint;
              keptPaint(ctx, 'counter|' + size + '|' + text, -10, -10, w + 10, size + 10,
                (g) => lzText(g, FONTS.num, 700, size, text, 0, 0, 'left', LZ.counter, true), null, key);
            }
            ctx.restore();
            break;
          }
          case 'ur': {
            const has = finite(fr.ur) && fr.ur > 0;
            const text = has ? String(Math.round(roll(viewer, key, fr.ur, 375))) : '0';
            const w = lzText(ctx, FONTS.num, 700, 20, text + 'UR', 0, 0, 'left', LZ.counter, true, false);
            inFrame(ctx, pl, w, 20);
            ctx.globalAlpha *= has ? 1 : 0.3;
            keptPaint(ctx, 'counter|20|' + text + 'UR', -10, -10, w + 10, 30,
              (g) => lzText(g, FONTS.num, 700, 20, text + 'UR', 0, 0, 'left', LZ.counter, true), null, key);
            ctx.restore();
            break;
          }
          case 'hp': {
            if (!finite(fr.hp)) break;
            const hp = ease(viewer, key, fr.hp, 220);
            const bg = el(skin, 'scorebar-bg');
            if (bg) {
              const at = topLeftOf(pl, bg.w, bg.h, 0, 0);
              if (skinHealth(ctx, viewer, id, t, skin, hp, fr, at.x, at.y, pl.U * pl.sx)) break;
            }
            inFrame(ctx, pl, 220, 10);
            ctx.fillStyle = 'rgba(0,0,0,.5)';
            ctx.fillRect(0, 0, 220, 10);
            ctx.fillStyle = hp < 25 ? '#ff5a6e' : '#fff';
            ctx.fillRect(0, 0, Math.max(10, 220 * clamp(hp, 0, 100) / 100), 10);
            ctx.restore();
            break;
          }
          case 'progress': {
            const objs = parsed && Array.isArray(parsed.objects) ? parsed.objects : [];
            if (!objs.length || !finite(mt)) break;
            if (part.type.startsWith('Legacy')) {
              let end = objs[0].t;
              for (const o of objs) end = Math.max(end, finite(o.end) ? o.end : o.t);
              inFrame(ctx, pl, 33, 33);
              pie(ctx, mt, objs[0].t, end);
              ctx.restore();
              break;
            }
            const spaceW = pl.space.w / pl.U;
            const w = part.w != null && part.w <= 1 && st.use_relative_size !== false ? part.w * spaceW : part.w || 300;
            const first = objs[0].t;
            let last = first;
            for (const o of objs) last = Math.max(last, finite(o.end) ? o.end : o.t);
            const accent = colourSetting(st.accent_colour, 'rgba(102,204,255,1)');
            inFrame(ctx, pl, w, 38);
            if (st.show_time !== false) {
              // The times change once a second: one picture of both.
              const rate = speedOf(meta);
              const elapsed = mt < first ? '-' + clockText((first - mt) / rate) : clockText((mt - first) / rate);
              const left = '-' + clockText(Math.max(0, last - mt) / rate);
              keptPaint(ctx, 'progress-times|' + elapsed + '|' + left + '|' + accent + '|' + w, -30, -6, w + 30, 26, (g) => {
                lzText(g, FONTS.word, 400, 18, elapsed, 0, 0, 'left', accent, false);
                lzText(g, FONTS.word, 400, 18, left, w, 0, 'right', accent, false);
              }, null, key);
            }
            if (st.show_graph !== false) {
              // The busy graph is the map's: its light added together once, then added to the picture.
              const fill = accent.replace(/,[^,]*\)$/, ',0.1)');
              const busy = busyOf(parsed);
              keptPaint(ctx, 'progress-graph|' + idOfMap(busy) + '|' + fill + '|' + w, 0, 20, w, 28, (g) => {
                g.save();
                g.globalCompositeOperation = 'lighter';
                g.fillStyle = fill;
                for (const tier of busy) for (const [a, b] of tier) g.fillRect(a * w, 20, (b - a) * w, 8);
                g.restore();
              }, 'lighter');
            }
            ctx.fillStyle = 'rgba(255,255,255,.15)';
            roundRect(ctx, 0, 28, w, 10, 5);
            ctx.fill();
            ctx.globalAlpha *= 0.9;
            ctx.fillStyle = accent;
            roundRect(ctx, 0, 28, w * clamp((mt - first) / Math.max(1, last - first), 0, 1), 10, 5);
            ctx.fill();
            ctx.restore();
            break;
          }
          case 'avatar': {
            const uid = meta && (Number.isInteger(meta.uid) && meta.uid > 0 ? meta.uid : null) || (Number.isInteger(id) && id > 100 ? id : null);
            const img = uid ? picture(serviceHost() + '/api/avatar/' + uid) : null;
            if (!img) break;
            const w = part.w || 80, h = part.h || 80;
            const r = clamp(finite(st.corner_radius) ? st.corner_radius : 0.25, 0, 0.5) * 80;
            inFrame(ctx, pl, w, h);
            roundRect(ctx, 0, 0, w, h, Math.min(r, w / 2, h / 2));
            ctx.clip();
            ctx.drawImage(img, 0, 0, w, h);
            ctx.restore();
            break;
          }
          case 'bpm': {
            const reds = parsed && Array.isArray(parsed.reds) ? parsed.reds : [];
            if (!reds.length || !finite(mt)) break;
            let red = reds[0];
            for (const r of reds) if (r.t <= mt) red = r;
            if (!(red.beat > 0)) break;
            const text = String(Math.round(roll(viewer, key, 60000 / red.beat * speedOf(meta), 375)));
            const box = counter(ctx, text, ['BPM'], 8, 2, false);
            inFrame(ctx, pl, box.w, box.h);
            keptPaint(ctx, 'bpm|' + text, -10, -10, box.w + 10, box.h + 10, (g) => counter(g, text, ['BPM'], 8, 2, true), null, key);
            ctx.restore();
            break;
          }
          case 'cps': {
            const stats = viewer.stats.get(id);
            const before = stats ? stats.at(t - 1000) : null;
            const sum = (f) => (f && Array.isArray(f.k) ? f.k.slice(0, 4).reduce((a, b) => a + (b | 0), 0) : 0);
            const text = String(Math.round(roll(viewer, key, Math.max(0, sum(fr) - sum(before)), 175)));
            const box = counter(ctx, text, ['CLICKS', '/SEC'], 6, 3, false);
            inFrame(ctx, pl, box.w, box.h);
            keptPaint(ctx, 'cps|' + text, -10, -10, box.w + 10, box.h + 10, (g) => counter(g, text, ['CLICKS', '/SEC'], 6, 3, true), null, key);
            ctx.restore();
            break;
          }
          case 'hits': {
            const size = hitCounts(ctx, fr, st, argon, false);
            inFrame(ctx, pl, size.w, size.h);
            const counts = (Array.isArray(fr.h) ? fr.h : []).slice(0, 4).map((n) => n | 0).join(',');
            keptPaint(ctx, 'hits|' + argon + '|' + counts + '|' + settingsText(st), -10, -10, size.w + 10, size.h + 10,
              (g) => hitCounts(g, fr, st, argon, true), null, key);
            ctx.restore();
            break;
          }
          case 'keys':
            if (!viewer.stats.get(id)) break;
            if (part.type.startsWith('Legacy')) { legacyKeys(ctx, viewer, id, t, fr, pl, skin); break; }
            inFrame(ctx, pl, 161.5, 45);
            lazerKeys(ctx, viewer, id, t, fr, key);
            ctx.restore();
            break;
          case 'errors':
            if (!sh.errors) break;
            if (part.type === 'BarHitErrorMeter') {
              inFrame(ctx, pl, 26, 204);
              barMeter(ctx, viewer, id, t, meta, st, key);
              ctx.restore();
            } else {
              // Other meters share the one bar the game screen draws.
              if (!drewErrors) hitErrorBar(ctx, viewer, id, t, meta, W, H, Math.min(W / 640, H / 480));
              drewErrors = true;
            }
            break;
          case 'mods':
            modChips(ctx, meta, pl.x, pl.y, Math.min(W / 640, H / 480), skin);
            break;
          default: break;
        }
      }
      if (layout.lazer && sh.mods !== false && (modCodes(mods).length || !lazerPlayer)) {
        const U = Math.min(W / 1024, H / 768) * (finite(sh.ui) && sh.ui > 0 ? sh.ui : 1);
        const list = lazerMods(meta);
        // The first is on top: drawn last, from the left.
        for (let i = list.length - 1; i >= 0; i--) {
          const x = W - (10 + 80 * 0.6 + (list.length - 1 - i) * 23) * U;
          hexagon(ctx, list[i], x, 10 * U, 0.6 * U);
        }
      }
    }

    return { lazerMods, drawLayout, fontsReady };
  })();

  // ==== [panes] Matches and panes ================================================================
  // A match's sides, its versus line and bar, and the panes of a picture split between players.
  // Uses Tables, SkinPictures, Layout, Notes, Hud; calls Picture (draw), made below it.
  const Panes = (() => {
    const { COLORS, SHOW, en } = Tables;
    const { roundRect, widthOf, cut } = SkinPictures;
    const { fit } = Layout;
    const { drawMap } = Notes;
    const { ease } = Hud;

    function sides(players, colours, scoring) {
      const list = Array.isArray(players) ? players : [];
      const c = colours || {};
      const two = list.filter((p) => p && Number(p.team) === 2);
      const one = list.filter((p) => p && Number(p.team) !== 2);
      if (!one.length || !two.length) return null;
      const side = (ps, n) => ({ name: ps.map((p) => p.username).join(' & '), color: c[ps[0].id] || COLORS[n], ids: ps.map((p) => p.id) });
      return { unit: scoring === 'pp' ? 'pp' : 'score', sides: [side(one, 1), side(two, 2)] };
    }

    function drawVersus(ctx, viewer, t, bar, W, k, compact) {
      if (!bar || !Array.isArray(bar.sides) || bar.sides.length < 2) return false;
      const key = bar.unit === 'pp' ? 'pp' : 'sc';
      const vals = [];
      for (const s of bar.sides) {
        let sum = 0, any = false;
        for (const id of s.ids || []) {
          const fr = viewer.statAt(id, t);
          if (fr && finite(fr[key])) { sum += fr[key]; any = true; }
        }
        if (!any) return false;
        vals.push(sum);
      }
      const shown = vals.map((v, i) => ease(viewer, 'vs:' + i, v, 220));
      const top = Math.max(shown[0], shown[1], 1e-9);
      const lead = vals[0] === vals[1] ? -1 : vals[0] > vals[1] ? 0 : 1;
      const mid = W / 2, y = (compact ? 30 : 36) * k;
      const big = compact ? 20 : 28, small = compact ? 10 : 12;
      const text = (v) => (key === 'pp' ? en(Math.round(v)) + 'pp' : en(Math.round(v)));
      ctx.textBaseline = 'alphabetic';
      bar.sides.forEach((s, i) => {
        const size = i === lead || lead < 0 ? big : ease(viewer, 'vsz:' + i, small + (big - small) * Math.pow(shown[i] / top, 1.6), 300);
        ctx.font = 'bold ' + size * k + 'px sans-serif';
        ctx.fillStyle = s.color || COLORS[i + 1];
        ctx.textAlign = i === 0 ? 'right' : 'left';
        ctx.fillText(text(shown[i]), mid + (i === 0 ? -14 : 14) * k, y);
        ctx.font = 10 * k + 'px sans-serif';
        ctx.fillText(s.name || '', mid + (i === 0 ? -50 : 50) * k - (i === 0 ? ctx.measureText(text(shown[i])).width : -ctx.measureText(text(shown[i])).width), y - 14 * k);
      });
      ctx.fillStyle = 'rgba(255,255,255,.3)';
      ctx.fillRect(mid - 0.5 * k, y - 24 * k, k, 28 * k);
      if (lead >= 0) {
        const diff = Math.abs(vals[0] - vals[1]);
        const len = Math.min(1, diff / Math.max(1e-9, vals[lead])) * 0.22 * W;
        ctx.fillStyle = bar.sides[lead].color || COLORS[lead + 1];
        ctx.fillRect(lead === 0 ? mid - len : mid, y + 8 * k, len, 3 * k);
        ctx.font = 'bold ' + 10 * k + 'px sans-serif';
        ctx.textAlign = 'center';
        ctx.fillText(lead === 0 ? '◀ +' + text(diff) : '+' + text(diff) + ' ▶', mid, y + 24 * k);
      }
      return true;
    }

    function drawBar(ctx, o, W, barH, kb) {
      ctx.fillStyle = 'rgba(13,10,15,.86)';
      ctx.fillRect(0, 0, W, barH);
      const bar = o.bar || {};
      const show = Object.assign({}, SHOW, o.show || {});
      ctx.textBaseline = 'middle';
      let right = W - 12 * kb;
      if (show.clock !== false && bar.clock != null) {
        const font = 'bold ' + 16 * kb + 'px monospace';
        ctx.font = font;
        ctx.textAlign = 'right';
        ctx.fillStyle = '#fff';
        ctx.fillText(String(bar.clock), right, barH / 2);
        right -= widthOf(ctx, font, String(bar.clock)) + 20 * kb;
      }
      if (show.board === false || !Array.isArray(bar.rows)) return;
      let x = 12 * kb;
      const bold = 'bold ' + 13 * kb + 'px sans-serif', plain = 12 * kb + 'px sans-serif', small = 10 * kb + 'px sans-serif';
      bar.rows.forEach((row, n) => {
        ctx.textAlign = 'left';
        const place = String(n + 1);
        const name = String(row.name || '');
        const main = String(row.main == null ? '' : row.main);
        const word = String(row.word || '');
        ctx.font = plain;
        const nameW = Math.min(160 * kb, widthOf(ctx, plain, name));
        const need = 20 * kb + nameW + 80 * kb;
        if (x + need > right) return;
        ctx.font = bold;
        ctx.fillStyle = n === 0 ? '#ffc857' : '#a8939e';
        ctx.fillText(place, x, barH / 2);
        x += 18 * kb;
        ctx.font = plain;
        ctx.fillStyle = row.color || '#fff';
        ctx.fillText(cut(ctx, name, 160 * kb), x, barH / 2);
        x += nameW + 8 * kb;
        ctx.font = bold;
        ctx.fillStyle = '#fff';
        ctx.fillText(main, x, barH / 2);
        x += widthOf(ctx, bold, main) + 4 * kb;
        ctx.font = small;
        ctx.fillStyle = '#a8939e';
        ctx.fillText(word, x, barH / 2);
        x += widthOf(ctx, small, word) + 30 * kb;
      });
    }

    function splitLayout(W, H, columns, o) {
      const bar = o.bar || {};
      const show = Object.assign({}, SHOW, o.show || {});
      const kb = clamp(H / 720, 0.55, 1.5);
      const hasBar = (Array.isArray(bar.rows) && bar.rows.length && show.board !== false) || (bar.clock != null && show.clock !== false);
      const barH = hasBar ? Math.round(46 * kb) : 0;
      const cols = (columns || []).filter((c) => Array.isArray(c) && c.length);
      const panes = [];
      const cw = cols.length ? Math.floor(W / cols.length) : W;
      cols.forEach((col, ci) => {
        const ph = Math.floor((H - barH) / col.length);
        col.forEach((pane, ri) => panes.push({ pane, x: ci * cw, y: barH + ri * ph, w: cw, h: ph }));
      });
      return { W, H, barH, kb, panes };
    }

    // In a match every pane plays one map at one song time. The plain map shows nothing of its
    // player, only the map, its look, the map time, the field and the shown options, so it is
    // painted once a frame on a kept layer and laid over each pane that would paint the same.
    // Laying a finished layer over what lies below gives what painting straight on it gives (to
    // rounding): the judgements under it stay under, those over it over. A skin (the player's own
    // hits and spins), the fail's turn and screen scaling are drawn by each pane itself.
    function layerKey(view, mt, L, show, W, H) {
      const lk = view.look;
      const hidden = show.hd !== false && !!(lk && lk.hidden);
      return W + 'x' + H + '|' + L.ox + ',' + L.oy + ',' + L.k + '|' + mt + '|' + (show.snake === false ? 0 : 1) + (hidden ? 1 : 0) +
        '|' + (lk ? lk.radius + ',' + lk.preempt + ',' + (lk.flip ? 1 : 0) : '-');
    }

    function sameStack(a, b) {
      if (a === b) return true;
      if (!a || !b || a.length !== b.length) return false;
      for (let i = 0; i < a.length; i++) if ((a[i] || 0) !== (b[i] || 0)) return false;
      return true;
    }

    function mapFromLayer(ctx, layers, view, mt, L, show, skin, fp, area, W, H) {
      if (!layers || skin || fp >= 0 || area) return false;
      const key = layerKey(view, mt, L, show, W, H);
      const uses = (layers.uses.get(key) || 0) + 1;
      layers.uses.set(key, uses);
      const stack = view.look ? view.look.stack || null : null;
      let layer = layers.list.find((l) => l.parsed === view.parsed && l.key === key && sameStack(l.stack, stack));
      if (!layer) {
        // Players a little apart share nothing: when no two panes met last frame, the first of a
        // kind paints in place, and only a second one this frame asks for a layer.
        if (layers.apart && uses === 1) return false;
        const free = layers.list.filter((l) => l.frame !== layers.frame);
        layer = free.find((l) => l.canvas.width === W && l.canvas.height === H) || free[0];
        if (!layer) {
          const c = makeCanvas(W, H);
          if (!c) return false;
          layer = { canvas: c };
          layers.list.push(layer);
        }
        const c = layer.canvas;
        if (c.width !== W || c.height !== H) { c.width = W; c.height = H; }
        const g = c.getContext('2d');
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.globalAlpha = 1;
        g.globalCompositeOperation = 'source-over';
        g.clearRect(0, 0, W, H);
        drawMap(g, view, mt, L, show, null, fp, null);
        layer.parsed = view.parsed;
        layer.key = key;
        layer.stack = stack;
      }
      layer.frame = layers.frame;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
      ctx.drawImage(layer.canvas, 0, 0);
      ctx.restore();
      return true;
    }

    function split(canvas, columns, opts) {
      const o = opts || {};
      if (canvas && canvas.getBoundingClientRect) fit(canvas);
      const ctx = canvas.getContext('2d');
      const W = canvas.width, H = canvas.height;
      const lay = splitLayout(W, H, columns, o);
      const css = canvas.getBoundingClientRect ? canvas.getBoundingClientRect() : { width: W, height: H };
      lay.cssScale = css.width > 0 ? W / css.width : 1;
      if (!canvas.__panes) canvas.__panes = new Map();
      const cache = canvas.__panes;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
      // Each pane's picture replaces what lay under it (a plain copy, no blending over a cleared
      // canvas), so only what no pane covers is cleared: the bar and the strips whole pixels leave.
      const cover = lay.panes.length ? lay.panes : null;
      if (!cover) ctx.clearRect(0, 0, W, H);
      else {
        const right = Math.max(...cover.map((p) => p.x + p.w));
        if (lay.barH) ctx.clearRect(0, 0, W, lay.barH);
        if (right < W) ctx.clearRect(right, lay.barH, W - right, H - lay.barH);
        for (const p of cover) {
          const last = cover.filter((q) => q.x === p.x).reduce((a, q) => Math.max(a, q.y + q.h), 0);
          if (p.y + p.h === last && last < H) ctx.clearRect(p.x, last, p.w, H - last);
        }
      }
      const used = new Set();
      const layers = canvas.__layers || (canvas.__layers = { list: [], frame: 0, uses: new Map(), apart: false });
      layers.frame++;
      layers.uses.clear();
      for (const p of lay.panes) {
        const pane = p.pane;
        const id = pane.id;
        const key = String(id);
        used.add(key);
        let off = cache.get(key);
        if (!off || off.width !== p.w || off.height !== p.h) {
          off = makeCanvas(p.w, p.h);
          if (!off) { ctx.clearRect(p.x, p.y, p.w, p.h); continue; }
          cache.set(key, off);
        }
        Picture.draw(off, pane.viewer, { only: id, hud: id, names: o.names, colors: o.colors, metas: pane.metas || o.metas,
          map: pane.map || null, show: o.show, skin: o.skin, runBox: false, at: pane.at, layers });
        ctx.save();
        ctx.beginPath();
        ctx.rect(p.x, p.y, p.w, p.h);
        ctx.clip();
        ctx.globalCompositeOperation = 'copy';
        ctx.drawImage(off, p.x, p.y);
        ctx.restore();
        const name = (o.names && o.names[id]) || '#' + id;
        const label = name + (o.ear != null && o.ear === id ? '  ♪' : '');
        const k = Math.min(p.w / 640, p.h / 480);
        const font = 'bold ' + Math.max(10, 11 * k) + 'px sans-serif';
        ctx.font = font;
        const lw = widthOf(ctx, font, label) + 12 * k;
        roundRect(ctx, p.x + 8 * k, p.y + 24 * k, lw, 18 * k, 5 * k);
        ctx.fillStyle = 'rgba(13,10,15,.72)';
        ctx.fill();
        ctx.fillStyle = (o.colors && o.colors[id]) || '#fff';
        ctx.textAlign = 'left';
        ctx.textBaseline = 'middle';
        ctx.fillText(label, p.x + 14 * k, p.y + 33 * k);
      }
      for (const key of Array.from(cache.keys())) if (!used.has(key)) cache.delete(key);
      // A layer left unused (a pane without its map for a moment) is kept a second, at most one a
      // pane: a canvas made anew costs more than the drawing it spares.
      layers.list = layers.list.filter((l) => l.frame > layers.frame - 60).sort((a, b) => b.frame - a.frame).slice(0, lay.panes.length);
      layers.apart = Array.from(layers.uses.values()).every((n) => n < 2);
      ctx.fillStyle = 'rgba(255,255,255,.14)';
      for (const p of lay.panes) {
        if (p.x > 0) ctx.fillRect(p.x, p.y, 1, p.h);
        if (p.y > lay.barH) ctx.fillRect(p.x, p.y, p.w, 1);
      }
      if (lay.barH) drawBar(ctx, o, W, lay.barH, lay.kb);
      canvas.__split = lay;
    }

    function paneAt(canvas, columns, x, y) {
      const lay = canvas && canvas.__split;
      if (!lay) return null;
      const s = lay.cssScale || 1;
      const px = x * s, py = y * s;
      if (py < lay.barH) return null;
      for (const p of lay.panes) {
        if (px >= p.x && px < p.x + p.w && py >= p.y && py < p.y + p.h) return p.pane;
      }
      void columns;
      return null;
    }

    return { sides, drawVersus, mapFromLayer, split, paneAt };
  })();

  // ==== [picture] One picture ====================================================================
  // `draw`: one frame of a viewer, putting every room above together.
  // Uses Tables, Layout, Notes, Flashlight, Hud, Cursors, Judgements, Results, Runs, SkinLayouts, SkinLayoutDrawing, Panes.
  const Picture = (() => {
    const { COLORS, SHOW, RESULT_SCREENS } = Tables;
    const { fit, background, areaOf, fieldOf } = Layout;
    const { drawMap } = Notes;
    const { flashlight } = Flashlight;
    const { drawPlayerHud, drawState } = Hud;
    const { drawCursor, drawKeys } = Cursors;
    const { drawJudgements, sliderPoints, spinOf } = Judgements;
    const { drawResults } = Results;
    const { drawRun } = Runs;
    const { layoutOf, coversOf } = SkinLayouts;
    const { drawLayout } = SkinLayoutDrawing;
    const { drawVersus, mapFromLayer } = Panes;

    function draw(canvas, viewer, opts) {
      if (!canvas || !viewer) return;
      const o = Object.assign({ only: 0, names: {}, colors: {}, map: null, metas: {}, versus: null, runBox: true }, opts || {});
      const skin = opts && 'skin' in opts ? opts.skin : (root.OsuSkin ? root.OsuSkin.current || null : null);
      const show = Object.assign({}, SHOW, o.show || {});
      if (canvas.isConnected) fit(canvas, o.res || show.res || 0);
      if (opts && 'bg' in opts) background(canvas, show.bg ? o.bg : 0, show.dim);
      const ctx = canvas.getContext('2d');
      if (!ctx) return;
      const W0 = canvas.width, H0 = canvas.height;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
      ctx.clearRect(0, 0, W0, H0);
      const area = areaOf(W0, H0, o.area || show.area);
      let W = W0, H = H0;
      ctx.save();
      if (area && area.mode === 'all') {
        ctx.fillStyle = 'rgba(8,6,9,.9)';
        ctx.fillRect(0, 0, W0, area.y);
        ctx.fillRect(0, area.y + area.h, W0, H0 - area.y - area.h);
        ctx.fillRect(0, area.y, area.x, area.h);
        ctx.fillRect(area.x + area.w, area.y, W0 - area.x - area.w, area.h);
        ctx.beginPath();
        ctx.rect(area.x, area.y, area.w, area.h);
        ctx.clip();
        ctx.translate(area.x, area.y);
        W = area.w; H = area.h;
      }
      const t = finite(o.at) ? o.at : viewer.playhead();
      const L = fieldOf(W, H, area && area.mode === 'play' ? area : null);
      const only = o.only;
      const passes = (id) => !only || (only instanceof Set ? only.has(id) : id === only);
      const shown = [];
      let n = 0;
      for (const [id, tr0] of viewer.tracks) {
        const p = tr0.at(t);
        if (passes(id) && p) shown.push({ id, tr: tr0, p, colour: (o.colors && o.colors[id]) || COLORS[n % COLORS.length] });
        n++;
      }
      let fid = null;
      if (o.hud != null) fid = o.hud;
      else if (typeof only === 'number' && only !== 0) fid = only;
      else if (shown.length === 1) fid = shown[0].id;
      const fol = shown.find((s) => s.id === fid) || null;
      const meta = (fid != null && o.metas && o.metas[fid]) || {};
      const view = o.map;
      const away = fol ? fol.p.st === 2 || fol.p.stale : true;
      const tm = fid != null ? viewer.shownAt(fid, t) : t;
      const fr = fid != null ? viewer.statAt(fid, t) : null;
      const atResults = !!(fol && fol.p.st === 2 && fr && RESULT_SCREENS.indexOf(meta.scr) >= 0);
      const fail = meta.fail;
      const fp = fail && finite(fail.at) && t >= fail.at && !away ? Math.min(1, (t - fail.at) / Math.max(1, fail.ms || 1)) : -1;
      let mt = null;
      if (view && typeof view.time === 'function') { try { mt = view.time(tm); } catch (e) { mt = null; } }
      if (!finite(mt)) mt = null;
      const Storyboard = root.Storyboard;
      if (!away && show.sb && view && view.sb && mt !== null && Storyboard) Storyboard.under(ctx, view.sb, mt, W, H, { dim: show.dim, bg: show.bg });
      if (show.border) {
        ctx.fillStyle = 'rgba(255,255,255,.04)';
        ctx.fillRect(L.ox, L.oy, 512 * L.k, 384 * L.k);
        ctx.strokeStyle = 'rgba(255,255,255,.18)';
        ctx.lineWidth = 1;
        ctx.strokeRect(L.ox, L.oy, 512 * L.k, 384 * L.k);
      }
      let turned = false;
      if (fp >= 0) {
        ctx.fillStyle = 'rgba(0,0,0,' + 0.7 * Math.min(1, (t - fail.at) / 60) + ')';
        ctx.fillRect(0, 0, W, H);
        const q = 1 - Math.pow(1 - fp, 4);
        ctx.save();
        ctx.translate(W / 2, H / 2);
        ctx.rotate(q * Math.PI / 180);
        ctx.scale(1 - 0.15 * q, 1 - 0.15 * q);
        ctx.translate(-W / 2, -H / 2);
        turned = true;
      }
      const withMap = !away && view && view.parsed && mt !== null;
      if (withMap) {
        ctx.save();
        if (area && area.mode === 'play') { ctx.beginPath(); ctx.rect(area.x, area.y, area.w, area.h); ctx.clip(); }
        drawJudgements(ctx, viewer, fid, t, view, skin, L, meta, 0, show, null);
        let spin = null;
        if (skin && fol) {
          const objs = view.parsed.objects || [];
          const P = view.look ? view.look.preempt : 1200;
          for (let i = view.parsed._drawFrom ? view.parsed._drawFrom.i : 0; i < objs.length && objs[i].t - P <= mt; i++) {
            const o = objs[i];
            if (o.kind !== 'spinner' || o.end + 200 < mt) continue;
            const codes = modCodes(meta.mods);
            spin = spinOf(fol.tr, o, tm, mt, speedOf(meta), view.look ? view.look.od : 5, meta.client === 'lazer',
              codes.indexOf('RX') >= 0 || codes.indexOf('AP') >= 0);
            break;
          }
        }
        if (!mapFromLayer(ctx, o.layers, view, mt, L, show, skin, fp, area, W0, H0)) drawMap(ctx, view, mt, L, show, skin, fp, spin);
        drawJudgements(ctx, viewer, fid, t, view, skin, L, meta, 1, show, null);
        sliderPoints(ctx, view, mt, skin, L, meta);
        ctx.restore();
        if (modCodes(meta.mods).indexOf('FL') >= 0 && o.fl !== false && fol) {
          flashlight(ctx, viewer, fid, view, mt, fol.p, meta, L, W, H, t);
        }
      }
      if (!away && show.sb && view && view.sb && mt !== null && Storyboard) Storyboard.over(ctx, view.sb, mt, W, H, { dim: show.dim });
      if (fol && !atResults) drawState(ctx, viewer, fid, t, meta, L.ox, L.oy, L.k);
      // A skin's own layout when the player is drawn alone; the game screen draws what it lacks.
      const layout = fol && !o.versus && !atResults && skin && fol.p.st !== 2 ? layoutOf(skin) : null;
      let skip = null;
      if (layout) {
        skip = {};
        for (const part of coversOf(layout)) {
          skip[part] = true;
        }
      }
      let row = 0;
      for (const s of shown) {
        const followed = s.id === fid;
        if (followed && atResults) continue;
        drawCursor(ctx, viewer, s.id, s.tr, t, L, W, H, o, show, followed, s.colour, skin, s.p);
        if (show.keys !== false) {
          if (followed) { if (!(skip && skip.keys)) drawKeys(ctx, viewer, s.id, t, W, H, L.kh, s.colour, -1, '', show); }
          else drawKeys(ctx, viewer, s.id, t, W, H, L.kh, s.colour, row++, (o.names && o.names[s.id]) || '#' + s.id, show);
        }
      }
      for (const s of shown) {
        if (s.id === fid ? (!away && !withMap) : shown.length <= 4) {
          if (s.id !== fid || !away) drawJudgements(ctx, viewer, s.id, t, null, skin, L, (o.metas && o.metas[s.id]) || {}, 1, show, s.p);
        }
      }
      const versus = o.versus ? drawVersus(ctx, viewer, t, o.versus, W, L.kh, false) : false;
      if (fol) {
        if (layout) drawLayout(ctx, viewer, fid, t, meta, W, H, skin, show, view, layout, L, (o.names && o.names[fid]) || '');
        drawPlayerHud(ctx, viewer, fid, t, meta, W, H, L.kh, { score: !versus, versus, sk: skin, show, skip });
        if (o.runBox && meta.run) drawRun(ctx, viewer, fid, t, meta.run, W, H, L.kh);
      }
      if (turned) ctx.restore();
      if (fp >= 0) {
        ctx.fillStyle = 'rgba(0,0,0,' + 0.5 * fp + ')';
        ctx.fillRect(0, 0, W, H);
        const a = 0.6 * Math.max(0, 1 - (t - fail.at) / 1000);
        if (a > 0) {
          ctx.globalCompositeOperation = 'lighter';
          ctx.fillStyle = 'rgba(255,0,0,' + a + ')';
          ctx.fillRect(0, 0, W, H);
          ctx.globalCompositeOperation = 'source-over';
        }
      }
      if (atResults) {
        const name = (o.names && o.names[fid]) || '#' + fid;
        drawResults(ctx, viewer, fid, t, meta, name, W, H, L.kh, view && view.parsed, finite(o.bg) ? o.bg : 0);
      }
      ctx.restore();
    }

    return { draw };
  })();

  // ==== [exports] What the file gives ============================================================
  // `CursorView`, the names other scripts and the tests use.

  const { KEEP_MS, HOLD_GAP_MS, STALE_MS, Track } = Tracking;
  const { StatTrack } = StatTracking;
  const { Viewer } = Viewing;
  const { liveJudged } = LiveJudging;
  const { COLORS, HITS, SHOW, outQuad, outQuint, inQuad, outElasticHalf } = Tables;
  const { pic, picText, frameAt, seeded, popOf } = SkinPictures;
  const { fit, background } = Layout;
  const { skinVersion } = PlayerSkin;
  const { alphas, snakeOf, ticksOf } = Notes;
  const { trackPicture, drawSkinned } = Sliders;
  const { ease, roll, gradeOf, skinHealth, drawPlayerHud, drawState, screenOf } = Hud;
  const { drawJudgements, sliderPoints, spinOf } = Judgements;
  const { drawResults } = Results;
  const { runName, runClock, runKey, runBoard, drawRun } = Runs;
  const { layoutOf, coversOf, placed, attrOf, busyOf, skinText, overlayText } = SkinLayouts;
  const { lazerMods, drawLayout, fontsReady } = SkinLayoutDrawing;
  const { sides, drawVersus, split, paneAt } = Panes;
  const { draw } = Picture;

  // The skin a drawing uses once what is read from it in the background has been read (its
  // layout, its version): `skin` when given, else the remembered skin, read first if need be.
  // Answers that skin, or null when there is none. Until then a frame is drawn in the plain look,
  // so a page that draws every frame for keeps (the video export) waits on this first.
  async function skinReady(skin) {
    let s = skin && typeof skin === 'object' ? skin : null;
    if (!s && root.OsuSkin) {
      try { await root.OsuSkin.ready; } catch (e) { /* drawn without a skin */ }
      s = root.OsuSkin.current || null;
    }
    if (!s) return null;
    await Promise.all([layoutOf.ready(s), skinVersion.ready(s)]);
    return s;
  }

  const CursorView = {
    Track, StatTrack, Viewer, liveJudged,
    KEEP_MS, HOLD_GAP_MS, STALE_MS,
    draw, fit, background, alphas, COLORS, SHOW, HITS,
    spinOf, screenOf, split, paneAt, sides, runName, runClock, runBoard, runKey,
    drawPlayerHud, drawState, drawResults, drawRun, drawVersus, drawJudgements, gradeOf,
    pic, picText, frameAt, popOf, seeded, snakeOf, ticksOf, ease, roll,
    drawSkinned, sliderPoints, skinVersion, trackPicture, skinHealth,
    easings: { outQuad, outQuint, inQuad, outElasticHalf },
    layoutOf, coversOf, drawLayout, placed, lazerMods, attrOf, busyOf, skinText, overlayText, fontsReady, skinReady,
  };

  if (typeof module === 'object' && module && module.exports) module.exports = CursorView;
  else root.CursorView = CursorView;
})(typeof window !== 'undefined' ? window : globalThis);
