// StdScore: a live score on osu!lazer's standardised 1,000,000 scale for players of either client.
// An estimate for the live view only: the service checks the real score after the map.
const StdScore = (() => {
  const MULT = { NF: 0.5, EZ: 0.5, HT: 0.3, HR: 1.1, HD: 1.06, DT: 1.2, NC: 1.2, FL: 1.12, SO: 0.9 };

  const M = () => (typeof Mods !== 'undefined' ? Mods : require('./mods.js'));

  // A list of acronyms, or a text of mods run together (read by the shared mods reader).
  function mult(mods) {
    const pieces = Array.isArray(mods) ? mods.map((a) => String(a).toUpperCase())
      : mods == null || mods === '' ? [] : M().list(String(mods));
    let m = 1;
    for (const p of new Set(pieces)) m *= Object.prototype.hasOwnProperty.call(MULT, p) ? MULT[p] : 1;
    return m;
  }
  // The broker's acronyms of a frame's mods, else the acronyms of its bits. tosu's text is not
  // cut up: "v2", "10K" and osu!lazer's "SV2" would put a two-letter split out of step.
  function modsOf(m) {
    if (typeof m === 'string') return m;
    if (!m || typeof m !== 'object') return [];
    if (Array.isArray(m.list)) return m.list;
    return M().fromBits(m.num);
  }
  // Close to the sum of the square roots of 1 to n: the weighted sum of a full combo.
  const ideal = (n) => (2 / 3) * Math.pow(n + 0.5, 1.5);
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };

  class Est {
    constructor() { this.reset(0); }
    reset(mapId) {
      this.weighted = 0;
      this.prev = [0, 0, 0, 0];
      this.judged = 0;
      this.value = 0;
      this.mapId = mapId || 0;
    }
    update(frame) {
      if (!frame || !frame.menu || frame.menu.state !== 2) return this.value;
      const g = frame.gameplay || {};
      const hits = g.hits || {};
      const n = [num(hits['300']), num(hits['100']), num(hits['50']), num(hits['0'])];
      const judged = n[0] + n[1] + n[2] + n[3];
      const bm = frame.menu.bm || {};
      const id = bm.id;
      if (judged < this.judged || (this.mapId && id != null && id !== this.mapId)) this.reset(id || 0);
      if (!this.mapId) this.mapId = id || 0;
      const c = g.combo && typeof g.combo === 'object' ? g.combo.current : g.combo;
      const combo = Math.max(1, Number(c) || 1);
      const d = (n[0] - this.prev[0]) + (n[1] - this.prev[1]) / 3 + (n[2] - this.prev[2]) / 6;
      if (d > 0) this.weighted += d * Math.sqrt(combo);
      this.prev = n;
      this.judged = judged;
      if (judged === 0) { this.value = 0; return 0; }
      const t = bm.time || {};
      const span = num(t.full) - num(t.firstObj);
      let progress = 1;
      if (span > 0 && Number.isFinite(Number(t.current))) {
        progress = Math.min(1, Math.max(0.02, (Number(t.current) - num(t.firstObj)) / span));
      }
      const total = Math.max(judged, judged / progress);
      const acc = (300 * n[0] + 100 * n[1] + 50 * n[2]) / (300 * judged);
      this.value = Math.round(1000000 * mult(modsOf(frame.menu.mods))
        * (0.7 * Math.min(1, this.weighted / ideal(total)) + 0.3 * acc * judged / total));
      return this.value;
    }
  }

  // The estimate on either client: tosu sends osu!lazer's score as the player's score display
  // shows it, standardised or classic, and its frame does not say which.
  function live(est, frame) {
    return est.update(frame);
  }

  return { Est, mult, live };
})();
if (typeof module !== 'undefined' && module.exports) module.exports = StdScore;
