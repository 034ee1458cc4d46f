// Cursor packets as players send them to each other: delta-coded so an ordinary sample costs four
// bytes, the header thirteen. The service passes them on unread; this file is the one place that
// knows the layout (version 2, coordinates in quarter osu! pixels, little-endian).
(function (root) {
  'use strict';
  const VER = 2;
  const Q = 4;
  const MAX_N = 64;
  const MAX_DT = 255;

  // Halves round upward (Math.round does that for negatives too: -0.5 -> -0).
  function quant(v) {
    const q = Math.round(Number(v) * Q) || 0;
    return q < -32768 ? -32768 : q > 32767 ? 32767 : q;
  }

  // Quantised coordinates of the packet being written, kept between its two passes.
  const QX = new Int32Array(MAX_N), QY = new Int32Array(MAX_N);

  function encode(samples, seq = 0) {
    const out = [];
    const list = Array.isArray(samples) ? samples : [];
    let n = 0;
    seq = (seq >>> 0) & 0xffff;
    for (let i = 0; i < list.length; i += n) {
      // The packet's samples and its exact size (4 bytes a near move, 7 a far one) first, so the
      // packet is written once into a buffer of its own size.
      const first = list[i];
      let px = quant(first.x), py = quant(first.y);
      QX[0] = px; QY[0] = py;
      let size = 13;
      n = 1;
      while (i + n < list.length && n < MAX_N) {
        const s = list[i + n];
        const dt = s.t - list[i + n - 1].t;
        if (!(dt >= 0) || dt > MAX_DT) break;
        const x = quant(s.x), y = quant(s.y);
        const dx = x - px, dy = y - py;
        size += dx >= -127 && dx <= 127 && dy >= -127 && dy <= 127 ? 4 : 7;
        QX[n] = x; QY[n] = y;
        px = x; py = y;
        n++;
      }
      const buf = new Uint8Array(size);
      px = QX[0]; py = QY[0];
      buf[0] = VER;
      buf[1] = seq & 255; buf[2] = seq >> 8;
      seq = (seq + 1) & 0xffff;
      const t0 = (Math.max(0, Math.round(first.t)) || 0) % 4294967296;
      buf[3] = t0 & 255; buf[4] = (t0 >>> 8) & 255; buf[5] = (t0 >>> 16) & 255; buf[6] = t0 >>> 24;
      buf[7] = n;
      buf[8] = px & 255; buf[9] = (px >> 8) & 255;
      buf[10] = py & 255; buf[11] = (py >> 8) & 255;
      buf[12] = first.k & 255;
      let o = 13;
      let pt = first.t;
      for (let j = 1; j < n; j++) {
        const s = list[i + j];
        const x = QX[j], y = QY[j];
        const dx = x - px, dy = y - py;
        const t = s.t;
        buf[o] = Math.round(t - pt) & 255;
        pt = t;
        if (dx >= -127 && dx <= 127 && dy >= -127 && dy <= 127) {
          buf[o + 1] = dx & 255;
          buf[o + 2] = dy & 255;
          buf[o + 3] = s.k & 255;
          o += 4;
        } else {
          buf[o + 1] = 0x80;
          buf[o + 2] = x & 255; buf[o + 3] = (x >> 8) & 255;
          buf[o + 4] = y & 255; buf[o + 5] = (y >> 8) & 255;
          buf[o + 6] = s.k & 255;
          o += 7;
        }
        px = x; py = y;
      }
      out.push(buf);
    }
    return out;
  }

  function bytesOf(b) {
    if (!b) return null;
    if (b instanceof Uint8Array) return b;
    if (b instanceof ArrayBuffer || Object.prototype.toString.call(b) === '[object ArrayBuffer]') return new Uint8Array(b);
    if (ArrayBuffer.isView(b)) return new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
    if (Array.isArray(b)) return Uint8Array.from(b);
    return null;
  }

  function decode(bytes) {
    const b = bytesOf(bytes);
    if (!b || b.length < 13 || b[0] !== VER) return null;
    const dv = new DataView(b.buffer, b.byteOffset, b.byteLength);
    const seq = dv.getUint16(1, true);
    let t = dv.getUint32(3, true);
    const n = b[7];
    if (n === 0 || n > MAX_N) return null;
    let x = dv.getInt16(8, true), y = dv.getInt16(10, true);
    const samples = new Array(n);
    samples[0] = { t, x: x / Q, y: y / Q, k: b[12] };
    let o = 13;
    for (let j = 1; j < n; j++) {
      if (b.length - o < 4) return null;
      t += b[o];
      let k;
      if (b[o + 1] === 0x80) {
        if (b.length - o < 7) return null;
        x = dv.getInt16(o + 2, true);
        y = dv.getInt16(o + 4, true);
        k = b[o + 6];
        o += 7;
      } else {
        x += (b[o + 1] << 24) >> 24;
        y += (b[o + 2] << 24) >> 24;
        k = b[o + 3];
        o += 4;
      }
      samples[j] = { t, x: x / Q, y: y / Q, k };
    }
    return { seq, samples };
  }

  function unwrap(bytes) {
    const b = bytesOf(bytes);
    if (!b || b.length <= 5 || b[0] !== 0x01) return null;
    const from = new DataView(b.buffer, b.byteOffset, b.byteLength).getUint32(1, true);
    return { from, packet: b.subarray(5) };
  }

  function thin(samples, memo, inMenus) {
    const kept = [];
    for (const s of samples || []) {
      const p = memo.last;
      if (p) {
        const moved = Math.abs(s.x - p.x) >= 0.25 || Math.abs(s.y - p.y) >= 0.25;
        const keys = s.k !== p.k;
        const age = s.t - p.t;
        if (!keys && age < 200 && (!moved || (inMenus && age < 50))) continue;
      }
      kept.push(s);
      memo.last = s;
    }
    return kept;
  }

  const CursorCodec = { encode, decode, unwrap, thin, VER, Q };
  if (typeof window !== 'undefined') window.CursorCodec = CursorCodec;
  if (typeof module === 'object' && module && module.exports) module.exports = CursorCodec;
  void root;
})(typeof window !== 'undefined' ? window : globalThis);
