// FrameDelta: the live link's frame arithmetic. clean rounds the numbers the service rounds, so a
// change that rounding would erase is no change; diff is the delta frame of one frame against the
// one sent before it (a field is sent when its type or value differs; a field the new frame lacks
// is not mentioned).
const FrameDelta = (() => {
  function round(v, d) {
    const k = Math.pow(10, d);
    return Math.round(v * k) / k;
  }
  function clean(frame) {
    const out = Object.assign({}, frame);
    if (typeof out.ac === 'number') out.ac = round(out.ac, 2);
    if (typeof out.sr === 'number') out.sr = round(out.sr, 2);
    if (typeof out.pr === 'number') out.pr = round(out.pr, 3);
    return out;
  }
  function diff(prev, next) {
    const out = { t: 'g' };
    const base = prev || {};
    for (const k of Object.keys(next || {})) {
      if (k !== 't' && (!(k in base) || base[k] !== next[k])) out[k] = next[k];
    }
    return out;
  }
  return { clean, diff };
})();
if (typeof window !== 'undefined') window.FrameDelta = FrameDelta;
if (typeof module !== 'undefined' && module.exports) module.exports = FrameDelta;
