'use strict';
// A 2D drawing context for node that records what would be drawn: each fill, stroke, text and
// picture with the transform, opacity, composition and clip in force at that moment. Paths keep
// their arcs and points (as drawn, before the transform) so a test can ask where a ring was.
function multiply(m, n) {
  return [m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]];
}

class RecordingContext {
  constructor() {
    this.ops = [];
    this.state = { m: [1, 0, 0, 1, 0, 0], globalAlpha: 1, globalCompositeOperation: 'source-over', fillStyle: '#000', clip: null,
      strokeStyle: '#000', lineWidth: 1, font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic',
      lineCap: 'butt', lineJoin: 'miter', shadowBlur: 0, shadowOffsetY: 0, shadowColor: 'rgba(0,0,0,0)' };
    this.stack = [];
    this.pathRect = null;
    this.path = [];
  }
  get globalAlpha() { return this.state.globalAlpha; }
  set globalAlpha(v) { this.state.globalAlpha = v; }
  get globalCompositeOperation() { return this.state.globalCompositeOperation; }
  set globalCompositeOperation(v) { this.state.globalCompositeOperation = v; }
  get fillStyle() { return this.state.fillStyle; }
  set fillStyle(v) { this.state.fillStyle = v; }
  get strokeStyle() { return this.state.strokeStyle; }
  set strokeStyle(v) { this.state.strokeStyle = v; }
  get lineWidth() { return this.state.lineWidth; }
  set lineWidth(v) { this.state.lineWidth = v; }
  get font() { return this.state.font; }
  set font(v) { this.state.font = v; }
  get textAlign() { return this.state.textAlign; }
  set textAlign(v) { this.state.textAlign = v; }
  get textBaseline() { return this.state.textBaseline; }
  set textBaseline(v) { this.state.textBaseline = v; }
  get lineCap() { return this.state.lineCap; }
  set lineCap(v) { this.state.lineCap = v; }
  get lineJoin() { return this.state.lineJoin; }
  set lineJoin(v) { this.state.lineJoin = v; }
  get shadowBlur() { return this.state.shadowBlur; }
  set shadowBlur(v) { this.state.shadowBlur = v; }
  get shadowOffsetY() { return this.state.shadowOffsetY; }
  set shadowOffsetY(v) { this.state.shadowOffsetY = v; }
  get shadowColor() { return this.state.shadowColor; }
  set shadowColor(v) { this.state.shadowColor = v; }
  save() { this.stack.push({ ...this.state, m: this.state.m.slice() }); }
  restore() { if (this.stack.length) this.state = this.stack.pop(); }
  translate(x, y) { this.state.m = multiply(this.state.m, [1, 0, 0, 1, x, y]); }
  rotate(a) { this.state.m = multiply(this.state.m, [Math.cos(a), Math.sin(a), -Math.sin(a), Math.cos(a), 0, 0]); }
  scale(x, y) { this.state.m = multiply(this.state.m, [x, 0, 0, y, 0, 0]); }
  transform(a, b, c, d, e, f) { this.state.m = multiply(this.state.m, [a, b, c, d, e, f]); }
  setTransform(a, b, c, d, e, f) { this.state.m = [a, b, c, d, e, f]; }
  getTransform() { const [a, b, c, d, e, f] = this.state.m; return { a, b, c, d, e, f }; }
  beginPath() { this.pathRect = null; this.path = []; }
  rect(x, y, w, h) { this.pathRect = [x, y, w, h]; this.path.push({ rect: [x, y, w, h] }); }
  moveTo(x, y) { this.path.push({ move: [x, y] }); }
  lineTo(x, y) { this.path.push({ line: [x, y] }); }
  arcTo(x1, y1, x2, y2, r) { this.path.push({ line: [x1, y1] }); void x2; void y2; void r; }
  arc(x, y, r, a0, a1) { this.path.push({ arc: [x, y, r, a0, a1] }); }
  closePath() { this.path.push({ close: true }); }
  clip() { this.state.clip = this.pathRect; }
  clearRect(x, y, w, h) { this.record('clearRect', { rect: [x, y, w, h] }); }
  fillRect(x, y, w, h) { this.record('fillRect', { rect: [x, y, w, h], fill: this.state.fillStyle }); }
  strokeRect(x, y, w, h) { this.record('strokeRect', { rect: [x, y, w, h], stroke: this.state.strokeStyle, width: this.state.lineWidth }); }
  fill() { this.record('fill', { path: this.path.slice(), fill: this.state.fillStyle }); }
  stroke(path) {
    this.record('stroke', { path: path ? [{ path2d: path }] : this.path.slice(), stroke: this.state.strokeStyle, width: this.state.lineWidth });
  }
  fillText(text, x, y) { this.record('fillText', { text: String(text), at: [x, y], fill: this.state.fillStyle, font: this.state.font, align: this.state.textAlign }); }
  strokeText(text, x, y) { this.record('strokeText', { text: String(text), at: [x, y], stroke: this.state.strokeStyle, font: this.state.font }); }
  // Text is measured as 0.6 of the font's pixel size a letter: enough for layouts to be checked.
  measureText(text) {
    const px = Number((/([\d.]+)px/.exec(this.state.font) || [0, 10])[1]);
    return { width: String(text).length * px * 0.6 };
  }
  createLinearGradient(...at) { return { kind: 'linear', at, stops: [], addColorStop(o, c) { this.stops.push([o, c]); } }; }
  createRadialGradient(...at) { return { kind: 'radial', at, stops: [], addColorStop(o, c) { this.stops.push([o, c]); } }; }
  drawImage(img, ...a) {
    // The nine-argument form (a part of the picture) keeps its source rectangle in `src`.
    if (a.length === 8) this.record('drawImage', { img, src: a.slice(0, 4), at: [a[4], a[5]], size: [a[6], a[7]] });
    else this.record('drawImage', { img, at: [a[0], a[1]], size: a[2] === undefined ? null : [a[2], a[3]] });
  }
  record(op, extra) {
    const s = this.state;
    this.ops.push({ op, m: s.m.slice(), alpha: s.globalAlpha, comp: s.globalCompositeOperation, clip: s.clip, ...extra });
  }
  // Where a point in the drawing's own coordinates lands on the surface under a recorded transform.
  static apply(op, x, y) {
    const m = op.m;
    return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
  }
  // Every recorded arc: its centre on the surface, its radius (scaled), the op it belongs to.
  arcs(filter = () => true) {
    const out = [];
    for (const op of this.ops) {
      if (!op.path || !filter(op)) continue;
      for (const seg of op.path) {
        if (!seg.arc) continue;
        const [x, y] = RecordingContext.apply(op, seg.arc[0], seg.arc[1]);
        out.push({ x, y, r: seg.arc[2] * Math.hypot(op.m[0], op.m[1]), op });
      }
    }
    return out;
  }
  texts() { return this.ops.filter((o) => o.op === 'fillText').map((o) => o.text); }
  // Where a picture's own point (px, py) lands on the surface for a recorded drawImage.
  static place(op, px, py) {
    const m = op.m;
    const x = op.at[0] + px, y = op.at[1] + py;
    return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
  }
}

module.exports = { RecordingContext };
