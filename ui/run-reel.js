// A speedrun's plays one after another, the run's clock running through them, with a short
// review after each play. Segments are filled in as their replay files load; a segment without a
// player is its review alone.
(function () {
  'use strict';
  const REVIEW_MS = 4000;
  const num = (v) => typeof v === 'number' && Number.isFinite(v);

  class Reel {
    constructor(run, segments) {
      this.run = run || {};
      this.segs = (segments || []).map((s) => Object.assign({ pending: true }, s));
      this.pos = 0;
      this.speed = 1;
      this.playing = false;
      this.layout();
    }

    lenOf(s) { return (s && s.player && num(s.player.duration) ? s.player.duration : 0) + REVIEW_MS; }

    layout() {
      let at = 0;
      this.ticks = [];
      for (const s of this.segs) { s.start = at; this.ticks.push(at); at += this.lenOf(s); }
      this.duration = at;
      if (this.pos > at) this.pos = at;
    }

    fill(i, seg) {
      if (!(i >= 0 && i < this.segs.length)) return;
      this.segs[i] = Object.assign({}, this.segs[i], seg, { pending: false });
      this.layout();
      this.place();
    }

    // The segment on now and where in it: playing its replay, or its review after it.
    get phase() {
      let i = 0;
      while (i < this.segs.length - 1 && this.pos >= this.segs[i + 1].start) i++;
      const s = this.segs[i];
      const local = s ? this.pos - s.start : 0;
      const play = s && s.player && num(s.player.duration) ? s.player.duration : 0;
      return { i, at: local, review: local >= play };
    }
    get seg() { return this.segs[this.phase.i] || null; }

    // The run as it stands at the position: its clock (every earlier play whole, this one so
    // far) and its pp.
    get live() {
      const ph = this.phase;
      let ms = 0, pp = 0;
      for (let j = 0; j < ph.i; j++) {
        const s = this.segs[j];
        ms += s.player && num(s.player.duration) ? s.player.duration : 0;
        pp += Number(s.pp) || 0;
      }
      const s = this.segs[ph.i];
      if (s) {
        const play = s.player && num(s.player.duration) ? s.player.duration : 0;
        ms += Math.min(ph.at, play);
        if (ph.review) pp += Number(s.pp) || 0;
      }
      return { ms, pp, i: ph.i, review: ph.review };
    }

    place() {
      const ph = this.phase;
      const s = this.segs[ph.i];
      if (s && s.player && typeof s.player.seek === 'function') {
        s.player.seek(Math.min(ph.at, s.player.duration || 0));
        if (s.player.speed !== undefined) s.player.speed = this.speed;
      }
    }

    seek(pos) {
      this.pos = Math.min(Math.max(0, num(Number(pos)) ? Number(pos) : 0), this.duration);
      this.place();
    }
  }

  const CR = (typeof window !== 'undefined' && window.CursorReplay) || (typeof require === 'function' ? require('./cursor-replay.js') : null);
  CR.transport(Reel);

  const RunReel = { Reel, REVIEW_MS };
  if (typeof window !== 'undefined') window.RunReel = RunReel;
  if (typeof module === 'object' && module && module.exports) module.exports = RunReel;
})();
