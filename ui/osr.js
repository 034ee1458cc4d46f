// Osr: reads an osu! replay (.osr, as osu!stable writes it and osu!lazer exports it) inside the
// page, with its own LZMA decoder for the cursor frames and osu!lazer's score block, and MD5.
//
// Osr.parse(bytes, {frames = true}) -> replay record, or throws Error with one of the texts:
//   "This is not an osu! replay file.", "This replay file is cut short.",
//   "This replay file is damaged.", and through the frames "not LZMA data", "replay too large",
//   "LZMA data cut short", "bad LZMA data", and "This replay's cursor frames are damaged." when
//   the decoded frames hold unreadable pieces and no usable frame at all.
// Replay record:
//   { mode 0..3, version, beatmapMd5, player, replayMd5,
//     n300, n100, n50, geki, katu, nmiss, score, maxCombo, perfect (bool),
//     mods (uint32), modsText ("HDDT"...), life [[ms, 0..1], ...],
//     playedAt (ms since 1970 | null), scoreId (number, 0 when absent),
//     lazer (osu!lazer's score JSON | null), accuracy (percent, mode 0 only | null),
//     frames [{t, x, y, k}, ...] }
//   A frame: t = song time in ms (speed mods do not change it), x/y on the 512x384 field,
//   k button bits (1 M1, 2 M2, 4 K1, 8 K2, 16 smoke). The seed frame and osu!stable's two start
//   frames are not in the list, nor a frame whose step is not a number (it moves no time).
// Osr.lzma(bytes) -> Uint8Array: one LZMA stream in the "alone" layout (13-byte header).
// Osr.modsText(bits) -> "NFHD..."; Osr.md5(bytes | ArrayBuffer | string) -> 32 lowercase hex.
(function (root) {
  'use strict';

  const NOT_REPLAY = 'This is not an osu! replay file.';
  const CUT_SHORT = 'This replay file is cut short.';
  const DAMAGED = 'This replay file is damaged.';
  const BAD_FRAMES = 'This replay\'s cursor frames are damaged.';
  // Whatever the header claims, the decoded frames never grow beyond this.
  const MAX_OUT = 67108864;

  function toBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (Array.isArray(data)) return Uint8Array.from(data);
    throw new TypeError('expected bytes');
  }

  // ---- LZMA ("alone" layout) ------------------------------------------------------------------

  const LEN_PROBS = 2 + 16 * 8 + 16 * 8 + 256;
  // Offsets into one probability table, so one allocation covers every coder.
  const P_IS_MATCH = 0;
  const P_IS_REP = P_IS_MATCH + 192;
  const P_IS_REP_G0 = P_IS_REP + 12;
  const P_IS_REP_G1 = P_IS_REP_G0 + 12;
  const P_IS_REP_G2 = P_IS_REP_G1 + 12;
  const P_IS_REP0_LONG = P_IS_REP_G2 + 12;
  const P_POS_SLOT = P_IS_REP0_LONG + 192;
  const P_SPEC_POS = P_POS_SLOT + 4 * 64;
  const P_ALIGN = P_SPEC_POS + 115;
  const P_LEN = P_ALIGN + 16;
  const P_REP_LEN = P_LEN + LEN_PROBS;
  const P_LITERAL = P_REP_LEN + LEN_PROBS;

  function lzma(input) {
    const src = toBytes(input);
    const n = src.length;
    if (n < 13) throw new Error('not LZMA data');
    let props = src[0];
    if (props >= 225) throw new Error('not LZMA data');
    const lc = props % 9;
    props = (props / 9) | 0;
    const lp = props % 5;
    const pb = (props / 5) | 0;

    let open = true;
    for (let i = 5; i < 13; i++) if (src[i] !== 0xff) { open = false; break; }
    let size = 0;
    if (!open) {
      // The two top bytes are ignored: no replay comes near that size, and the low six are exact.
      for (let i = 10; i >= 5; i--) size = size * 256 + src[i];
      if (size > MAX_OUT) throw new Error('replay too large');
    }
    let out = new Uint8Array(open ? Math.min(MAX_OUT, Math.max(1024, 8 * n)) : size);
    let outPos = 0;

    const probs = new Uint16Array(P_LITERAL + (0x300 << (lc + lp)));
    probs.fill(1024);

    // Range coder state. Kept as locals and updated inline below: uint32 values in doubles,
    // never through bit operations that would turn them signed.
    let pos = 14; // the first byte of the range-coded data is always 0 and carries nothing
    let range = 4294967295;
    let code = 0;
    for (let i = 0; i < 4; i++) code = code * 256 + (pos < n ? src[pos++] : (pos++, 0));

    function bit(i) {
      const p = probs[i];
      const bound = (range >>> 11) * p;
      let b;
      if (code < bound) {
        range = bound;
        probs[i] = p + ((2048 - p) >>> 5);
        b = 0;
      } else {
        range -= bound;
        code -= bound;
        probs[i] = p - (p >>> 5);
        b = 1;
      }
      if (range < 16777216) {
        range *= 256;
        code = code * 256 + (pos < n ? src[pos] : 0);
        pos++;
      }
      return b;
    }

    function tree(base, bits) {
      let m = 1;
      for (let i = 0; i < bits; i++) m = (m << 1) | bit(base + m);
      return m - (1 << bits);
    }

    function reverseTree(base, bits) {
      let m = 1;
      let sym = 0;
      for (let i = 0; i < bits; i++) {
        const b = bit(base + m);
        m = (m << 1) | b;
        sym |= b << i;
      }
      return sym;
    }

    function direct(bits) {
      let res = 0;
      for (let i = 0; i < bits; i++) {
        range = Math.floor(range / 2);
        let b = 0;
        if (code >= range) { code -= range; b = 1; }
        res = res * 2 + b;
        if (range < 16777216) {
          range *= 256;
          code = code * 256 + (pos < n ? src[pos] : 0);
          pos++;
        }
      }
      return res;
    }

    function length(base, posState) {
      if (bit(base) === 0) return tree(base + 2 + posState * 8, 3);
      if (bit(base + 1) === 0) return 8 + tree(base + 2 + 128 + posState * 8, 3);
      return 16 + tree(base + 2 + 256, 8);
    }

    function grow(need) {
      if (need > MAX_OUT) throw new Error('replay too large');
      let cap = out.length * 2;
      while (cap < need) cap *= 2;
      const bigger = new Uint8Array(Math.min(cap, MAX_OUT));
      bigger.set(out);
      out = bigger;
    }

    const pbMask = (1 << pb) - 1;
    const lpMask = (1 << lp) - 1;
    let state = 0;
    let rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;

    for (;;) {
      if (!open && outPos >= size) break;
      if (pos > n + 4) throw new Error('LZMA data cut short');
      const posState = outPos & pbMask;

      if (bit(P_IS_MATCH + (state << 4) + posState) === 0) {
        const prev = outPos > 0 ? out[outPos - 1] : 0;
        const base = P_LITERAL + 0x300 * (((outPos & lpMask) << lc) + (prev >>> (8 - lc)));
        let sym = 1;
        if (state >= 7) {
          let match = out[outPos - rep0 - 1];
          do {
            const mb = (match >>> 7) & 1;
            match <<= 1;
            const b = bit(base + ((1 + mb) << 8) + sym);
            sym = (sym << 1) | b;
            if (mb !== b) break;
          } while (sym < 0x100);
        }
        while (sym < 0x100) sym = (sym << 1) | bit(base + sym);
        if (outPos >= out.length) grow(outPos + 1);
        out[outPos++] = sym & 0xff;
        state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
        continue;
      }

      let len;
      if (bit(P_IS_REP + state) !== 0) {
        if (outPos === 0) throw new Error('bad LZMA data');
        if (bit(P_IS_REP_G0 + state) === 0) {
          if (bit(P_IS_REP0_LONG + (state << 4) + posState) === 0) {
            state = state < 7 ? 9 : 11;
            if (outPos >= out.length) grow(outPos + 1);
            out[outPos] = out[outPos - rep0 - 1];
            outPos++;
            continue;
          }
        } else {
          let dist;
          if (bit(P_IS_REP_G1 + state) === 0) {
            dist = rep1;
          } else {
            if (bit(P_IS_REP_G2 + state) === 0) {
              dist = rep2;
            } else {
              dist = rep3;
              rep3 = rep2;
            }
            rep2 = rep1;
          }
          rep1 = rep0;
          rep0 = dist;
        }
        len = length(P_REP_LEN, posState);
        state = state < 7 ? 8 : 11;
      } else {
        rep3 = rep2;
        rep2 = rep1;
        rep1 = rep0;
        len = length(P_LEN, posState);
        state = state < 7 ? 7 : 10;
        const slot = tree(P_POS_SLOT + (len < 3 ? len : 3) * 64, 6);
        if (slot < 4) {
          rep0 = slot;
        } else {
          const bits = (slot >>> 1) - 1;
          let dist = (2 | (slot & 1)) * Math.pow(2, bits);
          if (slot < 14) {
            dist += reverseTree(P_SPEC_POS + dist - slot, bits);
          } else {
            dist += direct(bits - 4) * 16;
            dist += reverseTree(P_ALIGN, 4);
          }
          rep0 = dist;
        }
        if (rep0 === 4294967295) break; // end marker
        if (rep0 >= outPos) throw new Error('bad LZMA data');
      }

      len += 2;
      if (!open && outPos + len > size) len = size - outPos;
      if (outPos + len > out.length) grow(outPos + len);
      // Byte by byte: a match may overlap the bytes it is writing.
      let from = outPos - rep0 - 1;
      for (let i = 0; i < len; i++) out[outPos++] = out[from++];
    }
    return open ? out.slice(0, outPos) : out;
  }

  // ---- MD5 (RFC 1321) -------------------------------------------------------------------------

  const MD5_S = [7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21];
  const MD5_K = new Int32Array(64);
  for (let i = 0; i < 64; i++) MD5_K[i] = Math.floor(Math.abs(Math.sin(i + 1)) * 4294967296) | 0;

  function utf8(text) {
    if (typeof TextEncoder !== 'undefined') return new TextEncoder().encode(text);
    return Uint8Array.from(unescape(encodeURIComponent(text)), (c) => c.charCodeAt(0));
  }

  function md5(input) {
    const bytes = typeof input === 'string' ? utf8(input) : toBytes(input);
    const n = bytes.length;
    const blocks = ((n + 8) >>> 6) + 1;
    const padded = new Uint8Array(blocks * 64);
    padded.set(bytes);
    padded[n] = 0x80;
    const bitsLow = (n * 8) >>> 0;
    const bitsHigh = Math.floor(n / 536870912) >>> 0;
    const end = blocks * 64;
    for (let i = 0; i < 4; i++) {
      padded[end - 8 + i] = (bitsLow >>> (8 * i)) & 0xff;
      padded[end - 4 + i] = (bitsHigh >>> (8 * i)) & 0xff;
    }
    const w = new Int32Array(16);
    let a0 = 0x67452301, b0 = 0xefcdab89 | 0, c0 = 0x98badcfe | 0, d0 = 0x10325476;
    for (let off = 0; off < end; off += 64) {
      for (let i = 0; i < 16; i++) {
        const j = off + i * 4;
        w[i] = padded[j] | (padded[j + 1] << 8) | (padded[j + 2] << 16) | (padded[j + 3] << 24);
      }
      let a = a0, b = b0, c = c0, d = d0;
      for (let i = 0; i < 64; i++) {
        let f, g;
        if (i < 16) { f = (b & c) | (~b & d); g = i; }
        else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) & 15; }
        else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) & 15; }
        else { f = c ^ (b | ~d); g = (7 * i) & 15; }
        const sum = (a + f + MD5_K[i] + w[g]) | 0;
        a = d;
        d = c;
        c = b;
        b = (b + ((sum << MD5_S[i]) | (sum >>> (32 - MD5_S[i])))) | 0;
      }
      a0 = (a0 + a) | 0; b0 = (b0 + b) | 0; c0 = (c0 + c) | 0; d0 = (d0 + d) | 0;
    }
    let hex = '';
    for (const v of [a0, b0, c0, d0]) {
      for (let i = 0; i < 4; i++) hex += ((v >>> (8 * i)) & 0xff).toString(16).padStart(2, '0');
    }
    return hex;
  }

  // ---- mods -----------------------------------------------------------------------------------

  // The file's mods as osu!stable writes them run together ("HDDT"), ScoreV2 as "V2".
  function modsText(bits) {
    const M = typeof Mods !== 'undefined' ? Mods : require('./mods.js');
    return M.fromBits(bits).map((c) => (c === 'SV2' ? 'V2' : c)).join('');
  }

  // ---- the file -------------------------------------------------------------------------------

  function latin1(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return s;
  }

  function utf8Text(bytes) {
    return new TextDecoder('utf-8').decode(bytes);
  }

  function Reader(bytes) {
    this.b = bytes;
    this.p = 0;
  }
  Reader.prototype.need = function (k) {
    if (this.p + k > this.b.length) throw new Error(CUT_SHORT);
  };
  Reader.prototype.left = function () { return this.b.length - this.p; };
  Reader.prototype.u8 = function () { this.need(1); return this.b[this.p++]; };
  Reader.prototype.u16 = function () {
    this.need(2);
    const v = this.b[this.p] | (this.b[this.p + 1] << 8);
    this.p += 2;
    return v;
  };
  Reader.prototype.u32 = function () {
    this.need(4);
    const b = this.b, p = this.p;
    this.p += 4;
    return (b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (b[p + 3] << 24)) >>> 0;
  };
  Reader.prototype.i32 = function () { return this.u32() | 0; };
  Reader.prototype.i64 = function () {
    const low = this.u32();
    const high = this.i32();
    return high * 4294967296 + low;
  };
  Reader.prototype.bytes = function (k) {
    this.need(k);
    const out = this.b.subarray(this.p, this.p + k);
    this.p += k;
    return out;
  };
  Reader.prototype.string = function () {
    const marker = this.u8();
    if (marker === 0) return '';
    if (marker !== 0x0b) throw new Error(NOT_REPLAY);
    // By multiplication, so a long run of continuation bytes grows the length instead of
    // wrapping it negative; a length beyond the file is then simply "cut short".
    let len = 0;
    let mult = 1;
    for (;;) {
      const b = this.u8();
      len += (b & 127) * mult;
      if (!(b & 128)) break;
      mult *= 128;
    }
    this.need(len);
    return utf8Text(this.bytes(len));
  };

  function readFrames(text) {
    const frames = [];
    const pieces = text.split(',');
    let t = 0;
    let unreadable = 0;
    for (let i = 0; i < pieces.length; i++) {
      const parts = pieces[i].split('|');
      if (parts.length < 4) {
        if (pieces[i].trim()) unreadable++;
        continue;
      }
      const w = Number(parts[0]);
      const x = Number(parts[1]);
      const y = Number(parts[2]);
      const k = Number(parts[3]);
      if (w === -12345) continue; // the random seed, not a cursor position
      // A step that is not a number would make every later time one too: the frame alone goes.
      if (!isFinite(w)) { unreadable++; continue; }
      t += w;
      if (i < 2 && x === 256 && y === -500) continue;
      if (!isFinite(x) || !isFinite(y) || !isFinite(k)) { unreadable++; continue; }
      if (w < 0) continue;
      frames.push({ t, x, y, k: k & 31 });
    }
    if (!frames.length && unreadable) throw new Error(BAD_FRAMES);
    return frames;
  }

  function readLife(text) {
    const life = [];
    if (!text) return life;
    for (const piece of text.split(',')) {
      const parts = piece.split('|');
      if (parts.length !== 2) continue;
      const a = Number(parts[0]);
      const b = Number(parts[1]);
      if (isFinite(a) && isFinite(b)) life.push([a, b]);
    }
    return life;
  }

  function parse(data, options) {
    const wantFrames = !(options && options.frames === false);
    const r = new Reader(toBytes(data));
    const mode = r.u8();
    const version = r.i32();
    const beatmapMd5 = r.string();
    const player = r.string();
    const replayMd5 = r.string();
    if (mode > 3 || !/^[0-9a-fA-F]{32}$/.test(beatmapMd5)) throw new Error(NOT_REPLAY);
    const n300 = r.u16(), n100 = r.u16(), n50 = r.u16();
    const geki = r.u16(), katu = r.u16(), nmiss = r.u16();
    const score = r.i32();
    const maxCombo = r.u16();
    const perfect = r.u8() === 1;
    const mods = r.u32();
    const life = readLife(r.string());
    const ticks = r.i64();
    const playedAt = ticks > 0 ? Math.round((ticks - 621355968000000000) / 10000) : null;
    const frameLen = r.i32();
    if (frameLen < 0) throw new Error(DAMAGED);
    const frameBytes = r.bytes(frameLen);
    const scoreId = r.left() >= 8 ? r.i64() : 0;
    let lazer = null;
    if (version >= 30000000 && r.left() >= 4) {
      const m = r.i32();
      if (m > 0 && r.left() >= m) {
        const block = r.bytes(m);
        try {
          lazer = JSON.parse(utf8Text(lzma(block)));
          if (lazer === undefined) lazer = null;
        } catch (e) {
          lazer = null; // an older export whose block we do not understand
        }
      }
    }
    const total = n300 + n100 + n50 + nmiss;
    const accuracy = mode === 0 && total > 0
      ? (300 * n300 + 100 * n100 + 50 * n50) / (300 * total) * 100 : null;
    const frames = wantFrames && frameLen > 0 ? readFrames(latin1(lzma(frameBytes))) : [];
    return {
      mode, version, beatmapMd5, player, replayMd5,
      n300, n100, n50, geki, katu, nmiss, score, maxCombo, perfect,
      mods, modsText: modsText(mods), life, playedAt, scoreId, lazer, accuracy, frames,
    };
  }

  const Osr = { parse, lzma, modsText, md5 };
  if (typeof module !== 'undefined' && module.exports) module.exports = Osr;
  else root.Osr = Osr;
})(typeof globalThis !== 'undefined' ? globalThis : this);
