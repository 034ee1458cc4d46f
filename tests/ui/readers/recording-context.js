'use strict';
// A 2D drawing context for node that records what would be drawn: each fill and picture with the
// transform, opacity, composition and clip in force at that moment.
function multiply(m, n) {
  return [m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]];
}

class RecordingContext {
  constructor() {
    this.ops = [];
    this.state = { m: [1, 0, 0, 1, 0, 0], globalAlpha: 1, globalCompositeOperation: 'source-over', fillStyle: '#000', clip: null };
    this.stack = [];
    this.pathRect = null;
  }
  get globalAlpha() { return this.state.globalAlpha; }
  set globalAlpha(v) { this.state.globalAlpha = v; }
  get globalCompositeOperation() { return this.state.globalCompositeOperation; }
  set globalCompositeOperation(v) { this.state.globalCompositeOperation = v; }
  get fillStyle() { return this.state.fillStyle; }
  set fillStyle(v) { this.state.fillStyle = v; }
  save() { this.stack.push({ ...this.state, m: this.state.m.slice() }); }
  restore() { if (this.stack.length) this.state = this.stack.pop(); }
  translate(x, y) { this.state.m = multiply(this.state.m, [1, 0, 0, 1, x, y]); }
  rotate(a) { this.state.m = multiply(this.state.m, [Math.cos(a), Math.sin(a), -Math.sin(a), Math.cos(a), 0, 0]); }
  scale(x, y) { this.state.m = multiply(this.state.m, [x, 0, 0, y, 0, 0]); }
  beginPath() { this.pathRect = null; }
  rect(x, y, w, h) { this.pathRect = [x, y, w, h]; }
  clip() { this.state.clip = this.pathRect; }
  fillRect(x, y, w, h) { this.record('fillRect', { rect: [x, y, w, h], fill: this.state.fillStyle }); }
  drawImage(img, x, y, w, h) {
    this.record('drawImage', { img, at: [x, y], size: w === undefined ? null : [w, h] });
  }
  record(op, extra) {
    const s = this.state;
    this.ops.push({ op, m: s.m.slice(), alpha: s.globalAlpha, comp: s.globalCompositeOperation, clip: s.clip, ...extra });
  }
  // Where a picture's own point (px, py) lands on the surface for a recorded drawImage.
  static place(op, px, py) {
    const m = op.m;
    const x = op.at[0] + px, y = op.at[1] + py;
    return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
  }
}

module.exports = { RecordingContext };
