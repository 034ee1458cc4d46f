// Match recordings played back: the lines a live watcher received, each stamped with the server
// time it reached the recorder, fed to the same cursor viewer from a virtual clock, so the picture
// is what was seen live and can be paused, sped up and scrubbed. A speedrun plays cut: only the
// stretches in which a map is played.
(function () {
  'use strict';
  const g = typeof window !== 'undefined' ? window : globalThis;
  const CV = () => g.CursorView || (typeof require === 'function' ? require('./cursor-view.js') : null);
  const Codec = () => g.CursorCodec || (typeof require === 'function' ? require('./cursor-codec.js') : null);

  const KEEP = 9000;
  const GAP = 3000;
  const LEAD = 1500;
  const TAIL = 2500;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);

  const ModsLib = () => g.Mods || (typeof require === 'function' ? require('./mods.js') : null);

  function rateOf(mods) {
    return ModsLib().speed(mods).rate;
  }

  function b64(text) {
    const s = typeof atob === 'function' ? atob(text) : Buffer.from(text, 'base64').toString('binary');
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }

  function read(text) {
    const out = [];
    for (const raw of String(text || '').split('\n')) {
      const l = raw.trim();
      if (!l) continue;
      try { const o = JSON.parse(l); if (o && typeof o === 'object') out.push(o); } catch (e) { /* a cut-off line */ }
    }
    return out;
  }

  class Replay {
    constructor(text, opts) {
      opts = opts || {};
      this.delay = num(opts.delay) ? opts.delay : 1500;
      this.only = opts.only == null ? null : opts.only;
      const lines = read(text);
      this.header = lines.find((o) => o.v) || {};
      const isEvent = (o) => num(o.t) && (o.b !== undefined || o.st !== undefined || o.meta !== undefined);
      const byT = (a, b) => a.t - b.t;
      this.events = lines.filter((o) => isEvent(o) && (this.only == null || o.id === this.only)).sort(byT);
      this.marks = this.only == null ? lines.filter((o) => num(o.t) && o.ev !== undefined && !isEvent(o)).sort(byT) : [];
      this.ids = [];
      for (const e of this.events) if (!this.ids.includes(e.id)) this.ids.push(e.id);
      const firsts = [], lasts = [];
      if (this.events.length) { firsts.push(this.events[0].t); lasts.push(this.events[this.events.length - 1].t); }
      if (this.marks.length) { firsts.push(this.marks[0].t); lasts.push(this.marks[this.marks.length - 1].t); }
      this.t0 = firsts.length ? Math.min(...firsts) : 0;
      this.t1 = lasts.length ? Math.max(...lasts) : 0;
      this.span = Math.max(0, this.t1 - this.t0) + this.delay;
      this.cuts = opts.cut ? this.stretches() : null;
      this.duration = this.cuts ? this.cuts.reduce((n, c) => n + (c.to - c.from), 0) : this.span;
      this.pos = 0;
      this.real = 0;
      this.speed = 1;
      this.playing = false;
      this.reset();
    }

    get empty() { return this.events.length === 0; }
    get now() { return this.t0 + this.real; }

    stretches() {
      const runs = [];
      let cur = null;
      for (const e of this.events) {
        if (e.st === undefined) continue;
        if (cur && e.t - cur.last <= GAP) cur.last = e.t;
        else { cur = { first: e.t, last: e.t, id: e.id }; runs.push(cur); }
      }
      const metas = this.events.filter((e) => e.meta !== undefined);
      const out = [];
      for (const r of runs) {
        let m = null;
        for (const e of metas) { if (e.t <= r.first + 500) m = e; else break; }
        const s = {
          from: Math.max(0, r.first - this.t0 + this.delay - LEAD),
          to: Math.min(this.span, r.last - this.t0 + this.delay + TAIL),
          t: r.first, id: r.id,
          map: m && m.meta && m.meta.map ? String(m.meta.map) : '',
          bid: m && m.meta && num(m.meta.bid) ? m.meta.bid : 0,
        };
        const prev = out[out.length - 1];
        if (prev && s.from < prev.to) s.from = prev.to;
        if (s.to > s.from) out.push(s);
      }
      return out;
    }

    reset() {
      const d = this.delay;
      this.viewer = new (CV().Viewer)({ clock: () => this.now, delay: d, minDelay: d, maxDelay: d, auto: false });
      this.i = 0;
      this.metas = {};
    }

    feedOne(e) {
      if (e.b !== undefined) {
        let p = null;
        try { p = Codec().decode(b64(String(e.b))); } catch (err) { p = null; }
        if (p) this.viewer.feed(e.id, p, String(e.b).length);
      } else if (e.st !== undefined) {
        this.viewer.feedStat(e.id, e.st);
      } else if (e.meta !== undefined) {
        this.metas[e.id] = e.meta;
      }
    }

    feedTo(t) {
      while (this.i < this.events.length && this.events[this.i].t <= t) this.feedOne(this.events[this.i++]);
    }

    realOf(pos) {
      if (!this.cuts) return pos;
      let sum = 0;
      for (const c of this.cuts) {
        const len = c.to - c.from;
        if (pos < sum + len) return c.from + Math.max(0, pos - sum);
        sum += len;
      }
      return this.cuts.length ? this.cuts[this.cuts.length - 1].to : 0;
    }

    posOf(real) {
      if (!this.cuts) return real;
      let sum = 0;
      for (const c of this.cuts) {
        if (c.to > real) return sum + Math.max(0, real - c.from);
        sum += c.to - c.from;
      }
      return sum;
    }

    get firstPlay() {
      const e = this.events.find((x) => x.b !== undefined);
      return e ? this.posOf(e.t + this.delay - this.t0) : 0;
    }

    seek(pos) {
      let p = num(pos) ? pos : 0;
      p = Math.min(Math.max(0, p), this.duration);
      const real = this.realOf(p);
      if (real < this.real || real > this.real + KEEP) {
        this.reset();
        const from = this.t0 + real - KEEP;
        while (this.i < this.events.length && this.events[this.i].t < from) {
          const e = this.events[this.i++];
          if (e.meta !== undefined) this.metas[e.id] = e.meta;
        }
      }
      this.pos = p;
      this.real = real;
      this.feedTo(this.now);
    }


    markAt(ev, t) {
      const at = t === undefined ? this.now : t;
      let found = null;
      for (const m of this.marks) {
        if (m.t > at) break;
        if (!ev || m.ev === ev) found = m;
      }
      return found;
    }

    static clock(ms) {
      const s = Math.max(0, Math.round((Number(ms) || 0) / 1000));
      return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
    }
  }

  // The transport every replay clock shares: `seek`, `pos`, `duration`, `speed` and `playing` of
  // its own, and these four on top.
  const TRANSPORT = {
    play() { if (this.pos >= this.duration) this.seek(0); this.playing = true; },
    pause() { this.playing = false; },
    toggle() { if (this.playing) this.pause(); else this.play(); },
    tick(dt) {
      if (!this.playing) return;
      this.seek(Math.min(this.duration, this.pos + Math.max(0, Number(dt) || 0) * this.speed));
      if (this.pos >= this.duration) this.playing = false;
    },
  };
  const transport = (cls) => { for (const k of Object.keys(TRANSPORT)) cls.prototype[k] = TRANSPORT[k]; return cls; };
  transport(Replay);

  function tries(rep, from = -Infinity, to = Infinity) {
    const out = {};
    const mods = {};
    for (const e of rep.events) {
      if (e.t > to) break;
      if (e.meta !== undefined) { mods[e.id] = (e.meta && e.meta.mods) || ''; continue; }
      if (e.t < from || e.st === undefined || !e.st || !num(e.st.mt)) continue;
      const st = e.st;
      const at = num(st.at) ? st.at : e.t;
      const rate = rateOf(mods[e.id]);
      const list = out[e.id] || (out[e.id] = []);
      const cur = list[list.length - 1];
      const v = (x) => (num(x) ? x : 0);
      if (!cur || st.mt < cur.mt - 1000 || at - cur.end > 10000) {
        list.push({ start: at - st.mt / rate, first: at, end: at, mt: st.mt, mods: mods[e.id] || '', rate,
          sc: v(st.sc), pp: v(st.pp), a: v(st.a), mc: v(st.mc) });
      } else {
        cur.end = at; cur.mt = st.mt; cur.sc = v(st.sc); cur.pp = v(st.pp); cur.a = v(st.a);
        cur.mc = Math.max(cur.mc, v(st.mc));
      }
    }
    return out;
  }

  function roundAt(rep, t) {
    let card = null;
    for (const m of rep.marks) { if (m.t > t) break; if (m.ev === 'card') card = m; }
    if (!card) return { from: -Infinity, to: Infinity, card: null };
    const next = rep.marks.find((m) => m.t > card.t && (m.ev === 'card' || m.ev === 'end'));
    return { from: card.t, to: next ? next.t : Infinity, card };
  }

  function standings(rep, ids, opts) {
    opts = opts || {};
    const usePp = !!opts.pp;
    const mapEnd = opts.mapEnd || 0;
    const memo = opts.memo || {};
    const t = rep.now - rep.delay;
    const round = roundAt(rep, rep.now);
    if (memo.key !== round.from || !memo.tries) { memo.key = round.from; memo.tries = tries(rep, round.from, round.to); }
    const val = (x) => (x && num(x[usePp ? 'pp' : 'sc']) ? x[usePp ? 'pp' : 'sc'] : 0);
    const rows = (ids || []).map((id) => {
      const gst = rep.viewer.statAt(id, t);
      let started = 0, best = null;
      for (const tr of memo.tries[id] || []) {
        if (tr.first > t) break;
        started++;
        if (tr.end <= t && (!mapEnd || tr.mt >= mapEnd - 1500)) best = best === null ? val(tr) : Math.max(best, val(tr));
      }
      return { id, now: gst && started ? val(gst) : null, best, tries: started };
    });
    const k = (v) => (v === null ? -1 : v);
    const order = rows.map((r, i) => [r, i]);
    order.sort((a, b) => k(b[0].best) - k(a[0].best) || k(b[0].now) - k(a[0].now) || a[1] - b[1]);
    let clock = null, cd = null;
    for (const m of rep.marks) {
      if (m.t > rep.now) break;
      if (m.ev === 'status' && m.s === 'countdown' && m.t >= round.from) cd = m;
    }
    if (cd) {
      if (num(cd.ends_at)) clock = { left: Math.max(0, cd.ends_at - t) };
      else if (num(cd.starts_at) && t >= cd.starts_at) clock = { since: t - cd.starts_at };
    }
    return { rows: order.map((x) => x[0]), clock };
  }

  function bestTry(list, opts) {
    opts = opts || {};
    if (!list || !list.length) return null;
    const key = opts.pp ? 'pp' : 'sc';
    let best = list[0];
    for (const tr of list.slice(1)) {
      if (opts.target != null) {
        if (Math.abs(tr[key] - opts.target) < Math.abs(best[key] - opts.target)) best = tr;
      } else if (tr[key] > best[key]) best = tr;
    }
    return best;
  }

  class Race {
    constructor(text, picks, opts) {
      opts = opts || {};
      this.delay = num(opts.delay) ? opts.delay : 1500;
      this.lead = num(opts.lead) ? opts.lead : 3000;
      this.panes = (picks || []).map((p) => ({ id: p.id, start: p.start, end: p.end,
        rep: new Replay(text, { delay: this.delay, only: p.id }) }));
      const longest = this.panes.reduce((n, p) => Math.max(n, p.end - p.start), 0);
      this.duration = this.lead + Math.max(0, longest) + 2500;
      this.pos = 0;
      this.speed = 1;
      this.playing = false;
      this.seek(0);
    }
    get empty() { return this.panes.length === 0; }
    seek(pos) {
      const p = Math.min(Math.max(0, num(pos) ? pos : 0), this.duration);
      this.pos = p;
      for (const pane of this.panes) pane.rep.seek(pane.start - this.lead + p + pane.rep.delay - pane.rep.t0);
    }
  }

  transport(Race);

  const CursorReplay = { Replay, Race, transport, tries, bestTry, roundAt, standings, rateOf, KEEP, GAP, LEAD, TAIL };
  if (typeof window !== 'undefined') window.CursorReplay = CursorReplay;
  if (typeof module === 'object' && module && module.exports) module.exports = CursorReplay;
})();
