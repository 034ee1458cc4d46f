// The sound of a watched play: the map's song kept in step with the watched player's map time,
// and the hitsounds of the notes they hit. One shared player per page (only one match plays at a
// time). The hitsound decisions (`step`) touch only lastT, hit, pend and play unless the object
// has more, so the video export runs them on a bare object of its own.
(function () {
  'use strict';
  const hasWin = typeof window !== 'undefined';
  const LEAD = 150;
  const OPEN = 22000;
  const FAIL_LP = 300;
  const KEY = 'spectate_sound';
  const DEFAULTS = { on: true, music: 0.45, hits: 0.6 };
  const SETS = ['normal', 'soft', 'drum'];
  const HITS = ['hitnormal', 'hitwhistle', 'hitfinish', 'hitclap'];
  const PLAIN = { hs: 0, set: 'normal', add: 'normal', vol: 100 };
  const NAMES = SETS.flatMap((s) => HITS.map((h) => s + '-' + h)).concat(['combobreak']);

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (v, a, b) => (v < a ? a : v > b ? b : v);

  const modsLib = () => (hasWin && window.Mods) || require('./mods.js');

  // The song's rate: the play's own (kept within 0.25-2, as a replay's is), else the mods'.
  function rateOf(mods, rate) {
    return clamp(modsLib().speed(mods, rate).rate, 0.25, 2);
  }

  // `hit` is a Set here; a bare object of the video export may hand an array.
  const has = (s, i) => (s instanceof Set ? s.has(i) : Array.isArray(s) ? s.includes(i) : false);
  const add = (s, i) => { if (s instanceof Set) s.add(i); else if (Array.isArray(s) && !s.includes(i)) s.push(i); };
  const del = (s, i) => { if (s instanceof Set) s.delete(i); else if (Array.isArray(s)) { const j = s.indexOf(i); if (j >= 0) s.splice(j, 1); } };
  const empty = (s) => { if (s instanceof Set) s.clear(); else if (Array.isArray(s)) s.length = 0; };

  function synth(ctx, name) {
    const sr = ctx.sampleRate || 44100;
    const [set, kind] = name === 'combobreak' ? ['', 'combobreak'] : String(name).split('-');
    const len = { combobreak: 0.4, hitwhistle: 0.25, hitfinish: 0.7 }[kind] || 0.12;
    const n = Math.max(1, Math.round(len * sr));
    const buf = ctx.createBuffer(1, n, sr);
    const d = buf.getChannelData(0);
    const PI2 = 2 * Math.PI;
    let lp = 0;
    for (let i = 0; i < n; i++) {
      const t = i / sr;
      const w = Math.random() * 2 - 1;
      let v = 0;
      if (kind === 'combobreak') v = Math.sin(PI2 * (520 - 900 * t) * t) * Math.exp(-9 * t) * 0.5;
      else if (kind === 'hitnormal' && set === 'drum') {
        const tone = Math.sin(PI2 * (150 - 400 * t) * t) * Math.exp(-45 * t);
        lp += 0.55 * (w - lp);
        v = 0.6 * tone + 0.8 * lp * Math.exp(-70 * t);
      } else if (kind === 'hitnormal') {
        const soft = set === 'soft';
        const tone = Math.sin(PI2 * (soft ? 700 : 1900) * t) * Math.exp(-(soft ? 60 : 90) * t);
        lp += (soft ? 0.15 : 0.55) * (w - lp);
        v = 0.6 * tone + lp * Math.exp(-110 * t) * (soft ? 0.5 : 0.8);
      } else if (kind === 'hitwhistle') v = Math.sin(PI2 * (2100 + 60 * Math.sin(PI2 * 30 * t)) * t) * Math.exp(-14 * t) * 0.45;
      else if (kind === 'hitfinish') { lp += 0.7 * (w - lp); v = (w - lp) * Math.exp(-6 * t) * 0.55; }
      else if (kind === 'hitclap') {
        let e = 0;
        for (const s of [0, 0.011, 0.022]) if (t >= s) e += Math.exp(-160 * (t - s));
        v = w * 0.5 * e;
      }
      d[i] = v;
    }
    return buf;
  }

  function readVolumes(storage) {
    const v = Object.assign({}, DEFAULTS);
    try {
      const saved = JSON.parse(storage && storage.getItem(KEY));
      if (saved && typeof saved === 'object') {
        if (typeof saved.on === 'boolean') v.on = saved.on;
        if (num(saved.music)) v.music = clamp(saved.music, 0, 1);
        if (num(saved.hits)) v.hits = clamp(saved.hits, 0, 1);
      }
    } catch (e) { /* defaults */ }
    return v;
  }

  class SpectateSound {
    constructor(opts) {
      opts = opts || {};
      this.storage = opts.storage !== undefined ? opts.storage : (hasWin ? safeStorage() : null);
      this.now = opts.now || (() => Date.now());
      this.makeContext = opts.context || null;
      this.v = readVolumes(this.storage);
      this.el = opts.el || (hasWin && typeof Audio === 'function' ? new Audio() : null);
      if (this.el) {
        try { this.el.preload = 'auto'; } catch (e) { /* fake elements */ }
        if (typeof this.el.addEventListener === 'function') this.el.addEventListener('error', () => this.again());
      }
      this.key = ''; this.ready = false; this.src = null; this.url = null; this.tries = 0; this.pre = null;
      this.ctx = null; this.mg = null; this.lp = null; this.routed = false;
      this.lent = null; this.skin = undefined; this.bufs = {}; this.warmed = undefined;
      this.lastT = null; this.hit = new Set(); this.pend = []; this.later = [];
      this.keyT = null; this.stT = null; this.objs = null;
      this.r = 0; this.ahead = null; this.rate = 0; this.smooth = null;
      this.sm = 0; this.fix = 0; this.seekAt = -Infinity; this.settle = 0; this.syncAt = null; this.want = false;
      this.failed = false; this.listeners = new Set(); this.previewAt = 0; this.previewT = null; this.previewG = null;
      this.againT = null;
    }

    set(key, value) {
      if (key === 'on') this.v.on = !!value;
      else if (key === 'music' || key === 'hits') this.v[key] = clamp(num(Number(value)) ? Number(value) : 0, 0, 1);
      else return;
      try { if (this.storage) this.storage.setItem(KEY, JSON.stringify(this.v)); } catch (e) { /* private mode */ }
      if (this.mg) this.mg.gain.value = this.v.on ? this.v.music : 0;
      for (const f of this.listeners) { try { f(this.v); } catch (e) { /* a listener's failure */ } }
    }

    context() {
      if (!this.ctx) {
        try {
          if (this.makeContext) this.ctx = this.makeContext();
          else if (hasWin) { const AC = window.AudioContext || window.webkitAudioContext; this.ctx = AC ? new AC() : null; }
        } catch (e) { this.ctx = null; }
      }
      if (this.ctx && this.ctx.state === 'suspended' && typeof this.ctx.resume === 'function') this.ctx.resume().catch(() => {});
      return this.ctx;
    }

    unlock() {
      this.context();
      this.route();
      if (this.want && this.ready && this.el && this.el.paused) { try { const p = this.el.play(); if (p && p.catch) p.catch(() => {}); } catch (e) { /* no sound yet */ } }
    }

    // WebKit may not report the latencies; a missing one counts as 0.
    lag() {
      const c = this.ctx;
      if (!c) return 0;
      const base = num(c.baseLatency) ? c.baseLatency : 0;
      const out = num(c.outputLatency) ? c.outputLatency : 0;
      return clamp(base + out, 0, 0.3);
    }

    route() {
      if (this.routed || !this.ctx || this.ctx.state !== 'running' || !this.el) return;
      this.routed = true;
      try {
        const src = this.ctx.createMediaElementSource(this.el);
        const lp = this.ctx.createBiquadFilter();
        lp.type = 'lowpass';
        lp.frequency.value = OPEN;
        const g = this.ctx.createGain();
        src.connect(lp); lp.connect(g); g.connect(this.ctx.destination);
        this.el.volume = 1;
        this.mg = g; this.lp = lp;
      } catch (e) { this.mg = null; this.lp = null; }
    }

    volume(v) {
      if (this.mg) this.mg.gain.value = v;
      else if (this.el) { try { this.el.volume = clamp(v, 0, 1); } catch (e) { /* fake */ } }
    }

    music(key, get) {
      key = key || '';
      if (key === this.key) return;
      if (this.el) { try { this.el.pause(); } catch (e) { /* fake */ } }
      if (this.url && hasWin && window.URL && URL.revokeObjectURL) URL.revokeObjectURL(this.url);
      this.url = null; this.src = null; this.ready = false; this.tries = 0;
      clearTimeout(this.againT);
      this.key = key;
      if (!key) { if (this.el) { try { this.el.removeAttribute('src'); this.el.load(); } catch (e) { /* fake */ } } this.pre = null; return; }
      let p;
      if (this.pre && this.pre.key === key) p = this.pre.src;
      else { try { p = Promise.resolve(get ? get() : null); } catch (e) { p = Promise.resolve(null); } }
      this.pre = null;
      p.then((src) => {
        if (this.key !== key || !src || !this.el) return;
        if (typeof src === 'string') { this.src = src; this.setSrc(src); }
        else { this.url = URL.createObjectURL(src); this.src = null; this.setSrc(this.url); }
        this.ready = true;
      }).catch(() => { /* silent song, hitsounds go on */ });
    }

    setSrc(addr) {
      // A song on another origin plays silence through Web Audio unless it is fetched with CORS.
      try { if (/^https?:/i.test(addr)) this.el.crossOrigin = 'anonymous'; } catch (e) { /* fake */ }
      this.el.src = addr;
    }

    again() {
      if (!this.src || this.tries >= 8) return;
      const n = ++this.tries;
      const key = this.key, base = this.src;
      clearTimeout(this.againT);
      this.againT = setTimeout(() => {
        if (this.key !== key || !this.el) return;
        this.setSrc(base + (base.includes('?') ? '&' : '?') + 'again=' + n);
      }, Math.min(30000, 3000 * n));
    }

    prefetch(key, get) {
      if (!key || key === this.key || (this.pre && this.pre.key === key)) return;
      let p;
      try { p = Promise.resolve(get ? get() : null).catch(() => null); } catch (e) { p = Promise.resolve(null); }
      this.pre = { key, src: p };
      p.then((src) => {
        if (typeof src === 'string' && hasWin && typeof fetch === 'function') {
          try { fetch(src, { priority: 'low', mode: 'cors' }).catch(() => {}); } catch (e) { /* best effort */ }
        }
      });
    }

    pitch(keep) {
      const el = this.el;
      if (!el) return;
      if ('preservesPitch' in el) el.preservesPitch = keep;
      else if ('webkitPreservesPitch' in el) el.webkitPreservesPitch = keep;
    }

    pauseSong() { if (this.el && !this.el.paused) { try { this.el.pause(); } catch (e) { /* fake */ } } }

    sync(mt, rate, playing, pitch, lead) {
      const now = this.now();
      this.ahead = null;
      this.r = rate;
      this.route();
      this.volume(this.v.on ? this.v.music : 0);
      if (this.failed && this.lp) { this.lp.frequency.value = OPEN; }
      this.failed = false;
      const el = this.el;
      this.want = !!(this.ready && num(mt) && playing && this.v.on && this.v.music > 0);
      if (!el || !this.want || mt < 0 || (num(el.duration) && mt / 1000 > el.duration)) { this.pauseSong(); return; }
      const wanted = mt / 1000 + this.lag() * rate;
      this.pitch(!pitch);
      if (!(el.readyState >= 1)) return;
      if (el.paused) {
        el.currentTime = wanted + 0.06 * rate;
        el.playbackRate = rate;
        try { const p = el.play(); if (p && p.catch) p.catch(() => {}); } catch (e) { /* locked */ }
        this.settle = now + 3000; this.sm = 0; this.fix = 0; this.syncAt = now;
        return;
      }
      const drift = el.currentTime - wanted;
      if (Math.abs(drift) > 0.25) {
        if (now - this.seekAt > 1000) {
          el.currentTime = wanted + 0.03 * rate;
          el.playbackRate = rate;
          this.seekAt = now; this.settle = now + 3000; this.sm = 0; this.fix = 0;
        }
        this.syncAt = now;
        return;
      }
      if (lead) {
        if (el.playbackRate !== rate) el.playbackRate = rate;
        if (now - this.seekAt >= 300 && !el.seeking) { this.ahead = drift * 1000; this.rate = rate; }
        return;
      }
      const step = Math.min(0.25, this.syncAt == null ? 0 : Math.max(0, (now - this.syncAt) / 1000));
      this.syncAt = now;
      if (Math.abs(drift - this.sm) > 0.12) this.sm = drift;
      else this.sm += Math.min(1, step / 0.3) * (drift - this.sm);
      const start = now < this.settle ? 0.008 : 0.025;
      if (this.fix === 0) { if (Math.abs(this.sm) > start) this.fix = -Math.sign(this.sm); }
      else if (!(Math.sign(this.sm) === -this.fix && Math.abs(this.sm) > 0.005)) this.fix = 0;
      const speed = rate * (1 + 0.015 * this.fix);
      if (Math.abs(el.playbackRate - speed) > 1e-9) el.playbackRate = speed;
    }

    follow(dt) {
      if (this.ahead == null || !(dt > 0) || !(this.rate > 0)) { this.smooth = null; return dt; }
      if (this.smooth == null || Math.abs(this.ahead - this.smooth) > 120) this.smooth = this.ahead;
      else this.smooth += Math.min(1, dt / 300) * (this.ahead - this.smooth);
      const off = this.smooth / this.rate;
      const lim = Math.abs(off) > 30 ? 0.25 : 0.05;
      return clamp(dt + off * Math.min(1, dt / 500), dt * (1 - lim), dt * (1 + lim));
    }

    failing(p, rate, playing, songMs) {
      this.takeBack();
      this.pend = [];
      this.ahead = null; this.lastT = null;
      const el = this.el;
      if (!el || !playing || p >= 1 || !this.ready || !this.v.on || !(el.readyState >= 1)) { this.pauseSong(); return; }
      this.failed = true;
      this.pitch(false);
      const speed = Math.max(0.0625, rate * (1 - p));
      if (Math.abs(el.playbackRate - speed) > 0.001) el.playbackRate = speed;
      this.volume(this.v.music * 0.5);
      if (this.lp) this.lp.frequency.value = OPEN - (OPEN - FAIL_LP) * (1 - Math.pow(1 - p, 3));
      if (num(songMs) && Math.abs(el.currentTime - songMs / 1000) > 0.3) el.currentTime = songMs / 1000;
      if (el.paused) { try { const q = el.play(); if (q && q.catch) q.catch(() => {}); } catch (e) { /* locked */ } }
    }

    stop() {
      this.pauseSong();
      this.takeBack();
      this.want = false; this.ahead = null; this.lastT = null;
      empty(this.hit); this.pend = [];
    }

    useSkin(skin) { this.lent = skin || null; }

    skinInForce() {
      if (this.lent) return this.lent;
      return hasWin && window.OsuSkin ? window.OsuSkin.current || null : null;
    }

    buffer(name) {
      const skin = this.skinInForce();
      if (skin !== this.skin) { this.skin = skin; this.bufs = {}; }
      if (name in this.bufs) return this.bufs[name];
      const ctx = this.ctx;
      if (!ctx) return null;
      const file = skin && skin.sounds ? skin.sounds[name] : null;
      const bytes = file && (file.byteLength !== undefined ? file.byteLength : file.length);
      if (!file) { this.bufs[name] = synth(ctx, name); return this.bufs[name]; }
      if (bytes < 100) { this.bufs[name] = null; return null; }
      this.bufs[name] = null;
      const copy = file instanceof ArrayBuffer ? file.slice(0) : new Uint8Array(file).slice().buffer;
      Promise.resolve().then(() => ctx.decodeAudioData(copy)).then((b) => {
        if (this.skin === skin) this.bufs[name] = b;
      }, () => { if (this.skin === skin) this.bufs[name] = synth(ctx, name); });
      return null;
    }

    warm() {
      if (!this.ctx) return;
      const skin = this.skinInForce();
      if (this.warmed === skin && skin === this.skin) return;
      this.warmed = skin;
      for (const n of NAMES) this.buffer(n);
    }

    play(snd, secs, tag) {
      const ctx = this.ctx;
      if (!this.v.on || !(this.v.hits > 0) || !ctx || ctx.state !== 'running') return null;
      const vo = hasWin && window.ViewOpts && window.ViewOpts.v;
      const mapsnd = !!(vo && vo.mapsnd);
      const names = [];
      if (snd && snd.name) names.push(snd.name);
      else {
        const s = mapsnd && snd ? snd : PLAIN;
        const set = SETS.includes(s.set) ? s.set : 'normal';
        const addn = SETS.includes(s.add) ? s.add : set;
        names.push(set + '-hitnormal');
        if (s.hs & 2) names.push(addn + '-hitwhistle');
        if (s.hs & 4) names.push(addn + '-hitfinish');
        if (s.hs & 8) names.push(addn + '-hitclap');
      }
      const src = snd && snd.name ? snd : mapsnd && snd ? snd : PLAIN;
      const vol = num(src.vol) && src.vol > 0 ? src.vol : 100;
      const g = ctx.createGain();
      g.gain.value = this.v.hits * clamp(vol / 100, 0.05, 1);
      g.connect(ctx.destination);
      const at = secs > 0.002 ? ctx.currentTime + secs : 0;
      const srcs = [];
      for (const n of names) {
        const b = this.buffer(n);
        if (!b) continue;
        const s = ctx.createBufferSource();
        s.buffer = b;
        s.connect(g);
        s.start(at);
        srcs.push(s);
      }
      if (at) this.later.push(Object.assign({ t: at, srcs }, tag || {}));
      return g;
    }

    preview() {
      const go = () => {
        this.previewT = null;
        this.previewAt = this.now();
        this.context();
        const old = this.previewG;
        if (old && this.ctx) { try { old.gain.setTargetAtTime(0, this.ctx.currentTime, 0.01); } catch (e) { /* gone */ } }
        this.previewG = this.play({ hs: 0, set: 'normal', add: 'normal', vol: 100 }, 0, null);
      };
      const wait = 150 - (this.now() - this.previewAt);
      clearTimeout(this.previewT);
      if (wait <= 0) go(); else this.previewT = setTimeout(go, wait);
    }

    takeBack() {
      const later = this.later || [];
      const now = this.ctx ? this.ctx.currentTime : 0;
      const gone = new Set();
      for (const l of later) {
        if (!(l.t > now + 0.005)) continue;
        for (const s of l.srcs || []) { try { s.stop(); } catch (e) { /* already stopped */ } }
        if (l.i !== undefined) { del(this.hit, l.i); gone.add(l.i); }
        if (l.p) (this.pend || (this.pend = [])).push(l.p);
      }
      if (gone.size && this.pend) this.pend = this.pend.filter((p) => !gone.has(p.of));
      this.later = [];
      this.keyT = null; this.stT = null;
    }
  }

  // The hitsound decisions of one frame. `this` may be a bare object with lastT, hit, pend and play.
  SpectateSound.prototype.step = function step(viewer, id, map, mods) {
    const self = this;
    if (typeof self.warm === 'function') self.warm();
    if (!self.pend) self.pend = [];
    if (!self.hit) self.hit = new Set();
    const takeBack = () => { if (typeof self.takeBack === 'function') self.takeBack(); else { self.keyT = null; self.stT = null; } };
    const reset = () => { empty(self.hit); self.pend.length = 0; };
    const t = viewer.playhead();
    const track = viewer.tracks && viewer.tracks.get(id);
    const nums = viewer.stats && viewer.stats.get(id);
    if (self.later && self.ctx) { const n = self.ctx.currentTime; self.later = self.later.filter((l) => l.t > n); }
    const status = typeof viewer.status === 'function' ? viewer.status(id) : null;
    if (!track || !nums || status !== 'playing') {
      takeBack();
      self.lastT = t;
      if (status !== 'paused') reset();
      return;
    }
    if (!num(self.lastT) || t < self.lastT || t > self.lastT + 1500) { takeBack(); self.lastT = t; reset(); return; }
    if (t === self.lastT) { takeBack(); return; }
    const f = nums.f || [];
    const atOf = (r) => (num(r.at) ? r.at : r.t);
    for (let j = 1; j < f.length; j++) {
      const a = f[j - 1], b = f[j];
      const bt = atOf(b);
      if (!(bt > self.lastT && bt <= t) || !Array.isArray(a.h) || !Array.isArray(b.h)) continue;
      if (a.c >= 20 && b.c < a.c && (b.h[3] > a.h[3] || (b.sb || 0) > (a.sb || 0))) self.play({ name: 'combobreak', vol: 100 }, 0, null);
    }
    const objs = map && map.parsed && map.parsed.objects;
    if (!objs) { self.lastT = t; self.keyT = null; self.stT = null; return; }
    const rate = rateOf(mods, map.rate);
    const relax = String(mods || '').includes('RX');
    const look = map.look || {};
    const r = (num(look.radius) ? look.radius : 36) * 1.2;
    const flip = !!look.flip;
    if (self.objs !== objs) { if (self.objs !== undefined && self.objs !== null) takeBack(); reset(); self.objs = objs; }
    const mtAt = (a) => {
      let m = null;
      if (map && typeof map.time === 'function') m = map.time(a);
      else if (typeof viewer.mapTime === 'function') m = viewer.mapTime(id, a, rate, objs, mods);
      if (!num(m) && typeof nums.mapAt === 'function') m = nums.mapAt(a, rate);
      return num(m) ? m : null;
    };
    const m0 = mtAt(self.lastT), m1 = mtAt(t);
    if (m0 === null || m1 === null) { self.lastT = t; return; }
    if (m1 < m0 - 500) { takeBack(); reset(); }
    const k = self.r > 0 ? self.r : rate;
    const m2 = m1 + LEAD * k;
    const lag = typeof self.lag === 'function' ? self.lag() : 0;
    const secs = (mt) => Math.max(0, (mt - m1) / k / 1000 - lag);
    const oy = (o) => (flip ? 384 - o.y : o.y);
    const near = (o, at, rad) => { const c = track.at(at); return !!c && Math.hypot(c.x - o.x, c.y - oy(o)) <= rad; };
    const take = (i, at) => {
      const o = objs[i];
      add(self.hit, i);
      const head = o.kind === 'slider' && o.edges && o.edges[0] ? o.edges[0] : o.snd;
      self.play(head, secs(at), { i });
      if (o.kind === 'slider') {
        const n = Math.max(1, o.slides | 0);
        for (let e = 1; e <= n; e++) {
          self.pend.push({ mt: o.t + (o.end - o.t) / n * e, snd: (o.edges && o.edges[e]) || o.snd, of: i });
        }
      }
    };
    const judged = map.judged && map.judged.judgements;
    const missed = new Set();
    if (judged) {
      for (const j of judged) {
        const o = objs[j.i];
        if (!o) continue;
        if (!(j.kind > 0)) { missed.add(j.i); continue; }
        if (o.kind === 'spinner' || has(self.hit, j.i)) continue;
        const at = o.t + (num(j.err) ? j.err : 0);
        if (at > m0 && at <= m2) take(j.i, at);
      }
    } else if (relax) {
      for (let i = 0; i < objs.length; i++) {
        const o = objs[i];
        if (o.kind === 'spinner' || has(self.hit, i) || !(o.t > m0 && o.t <= m1)) continue;
        const moment = m1 === m0 ? t : self.lastT + (o.t - m0) / (m1 - m0) * (t - self.lastT);
        if (near(o, moment, r)) take(i, o.t);
      }
    } else {
      livePresses(self, { track, f, t, W: num(look.od) ? clamp(200 - 10 * look.od, 60, 200) : 160, pr: r * 1.25,
        objs, mtAt, take, near, atOf });
    }
    for (let i = 0; i < objs.length; i++) {
      const o = objs[i];
      if (o.kind !== 'spinner' || has(self.hit, i) || missed.has(i)) continue;
      if (o.end > m0 && o.end <= m2) { add(self.hit, i); self.play(o.snd, secs(o.end), { i }); }
    }
    const keep = [];
    for (const p of self.pend) {
      if (p.mt <= m2) { if (p.mt > m0 - 50) self.play(p.snd, secs(p.mt), { p }); }
      else keep.push(p);
    }
    self.pend.length = 0;
    for (const p of keep) self.pend.push(p);
    self.lastT = t;
  };

  // Key presses of a live stream: samples arrive ahead of the playhead, so presses are looked at up
  // to LEAD ahead; presses the sampler missed are recovered from the game's own counters.
  function livePresses(self, c) {
    const s = c.track.s || [];
    const newest = s.length ? s[s.length - 1].t : c.t;
    const end = Math.min(c.t + LEAD, newest);
    if (!num(self.keyT)) self.keyT = self.lastT;
    if (!num(self.stT)) self.stT = self.lastT;
    const isDown = (j) => j > 0 && ((s[j].k & 15) & ~(s[j - 1].k & 15)) !== 0;
    const fresh = c.f.filter((r) => c.atOf(r) > self.stT && c.atOf(r) <= end);
    const idx = fresh.length ? c.f.indexOf(fresh[0]) : -1;
    const before = idx > 0 ? c.atOf(c.f[idx - 1]) : Infinity;
    const from = Math.min(self.keyT, before);
    let j0 = 1;
    while (j0 < s.length && s[j0].t <= from) j0++;
    const press = (a) => {
      const mt = c.mtAt(a);
      if (mt === null) return;
      let best = -1, bd = Infinity;
      for (let i = 0; i < c.objs.length; i++) {
        const o = c.objs[i];
        if (o.kind === 'spinner' || has(self.hit, i) || Math.abs(o.t - mt) > c.W) continue;
        if (!c.near(o, a, c.pr)) continue;
        const d = Math.abs(o.t - mt);
        if (d < bd) { bd = d; best = i; }
      }
      if (best >= 0) c.take(best, mt);
    };
    const pressesUpTo = (to) => {
      for (let j = j0; j < s.length && s[j].t <= to; j++) if (s[j].t > self.keyT && isDown(j)) press(s[j].t);
      if (to > self.keyT) self.keyT = to;
    };
    const sum = (r) => (Array.isArray(r.k) ? r.k.reduce((n, x) => n + (Number(x) || 0), 0) : 0);
    for (const r of fresh) {
      const at = c.atOf(r);
      pressesUpTo(at);
      self.stT = at;
      const i = c.f.indexOf(r);
      const prev = i > 0 ? c.f[i - 1] : null;
      if (!prev) continue;
      const pa = c.atOf(prev);
      const growth = sum(r) - sum(prev);
      if (growth < 1 || growth > 12) continue;
      let downs = 0;
      for (let j = 1; j < s.length; j++) if (s[j].t > pa && s[j].t <= at && isDown(j)) downs++;
      let missing = growth - downs;
      const ma = c.mtAt(pa), mb = c.mtAt(at);
      if (missing <= 0 || ma === null || mb === null || !(mb > ma)) continue;
      for (let k = 0; k < c.objs.length && missing > 0; k++) {
        const o = c.objs[k];
        if (o.kind === 'spinner' || has(self.hit, k) || o.t < ma - c.W || o.t > mb + c.W) continue;
        const moment = pa + (clamp(o.t, ma, mb) - ma) / (mb - ma) * (at - pa);
        if (c.near(o, moment, c.pr * 1.5)) { c.take(k, o.t); missing--; }
      }
    }
    pressesUpTo(end);
    const last = c.f.length ? c.atOf(c.f[c.f.length - 1]) : -Infinity;
    self.stT = Math.max(self.stT, Math.min(end, last));
  }

  function safeStorage() { try { return window.localStorage; } catch (e) { return null; } }

  const SpectateAudio = { SpectateSound, synth, rateOf, shared: null, NAMES, LEAD };
  if (hasWin && typeof document !== 'undefined') {
    SpectateAudio.shared = new SpectateSound();
    const unlock = () => SpectateAudio.shared.unlock();
    document.addEventListener('pointerdown', unlock, true);
    document.addEventListener('keydown', unlock, true);
    window.SpectateAudio = SpectateAudio;
  }
  if (typeof module === 'object' && module && module.exports) module.exports = SpectateAudio;
})();
