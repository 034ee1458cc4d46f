// CursorView: the replay and spectating viewer. Per player it keeps the stream of cursor samples
// (Track) and of the game's numbers (StatTrack) and shows them a moment late (Viewer) so the motion
// stays smooth whatever the network does; it follows each player's map clock from their reports and
// lines it up with their taps. The drawing of the game screen sits below the core.
(function (root) {
  'use strict';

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

  // A meta's speed: its own rate when known, else what the mod letters say.
  function speedOf(meta) {
    if (meta && finite(meta.rate) && meta.rate > 0) return meta.rate;
    const m = String((meta && meta.mods) || '');
    if (m.indexOf('DT') >= 0 || m.indexOf('NC') >= 0) return 1.5;
    if (m.indexOf('HT') >= 0 || m.indexOf('DC') >= 0) return 0.75;
    return 1;
  }

  // Mods as two-letter codes: upper-cased, everything but letters and digits dropped.
  function modCodes(mods) {
    const s = String(mods || '').toUpperCase().replace(/[^A-Z0-9]/g, '');
    const out = [];
    for (let i = 0; i + 1 < s.length; i += 2) out.push(s.slice(i, i + 2));
    return out;
  }

  function mapModule() {
    if (root && root.OsuMap) return root.OsuMap;
    if (typeof require === 'function') {
      try { return require('./osumap.js'); } catch (e) { return null; }
    }
    return null;
  }

  // =============================================================================================
  // Core: Track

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

  // =============================================================================================
  // Core: StatTrack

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

  // =============================================================================================
  // Core: Viewer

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

  // =============================================================================================
  // Live judgements: a live player's counted hits put on the notes judged since the report before.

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

  // =============================================================================================
  // Drawing: the game screen is drawn by the drawing module, which fills these names in; until
  // then they draw nothing so the pages that load the viewer keep running.

  const COLORS = {};
  const SHOW = {};
  const nothing = () => null;

  const CursorView = {
    Track, StatTrack, Viewer, liveJudged,
    KEEP_MS, HOLD_GAP_MS, STALE_MS,
    draw: nothing, fit: nothing, background: nothing, alphas: nothing, COLORS, SHOW,
    spinOf: nothing, screenOf: nothing, split: nothing, paneAt: nothing, sides: nothing,
    runName: nothing, runClock: nothing, runBoard: nothing, runKey: nothing,
  };

  if (typeof module === 'object' && module && module.exports) module.exports = CursorView;
  else root.CursorView = CursorView;
})(typeof window !== 'undefined' ? window : globalThis);
