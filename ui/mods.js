// Mods: the one reading of a play's mods for every page. Mods come as tosu's trimmed frame gives
// them ({num, str, list}), as tosu's second feed gives them ([{acronym}]), as a list of acronyms,
// or as a text of acronyms run together ("HDDT", "HD,DT"). A text is read acronym by acronym:
// osu!stable writes ScoreV2 as "v2" and has "10K", osu!lazer has "SV2", so a fixed two-letter
// split runs out of step after them, and a search for "DC" finds it inside "HDCL". osu!'s mod bits
// (tosu's `num`, a replay file's mods) are read here too, from the one table of them.
(function (root) {
  'use strict';

  // One chunk of letters and digits, read from the left.
  function readChunk(s, out) {
    let i = 0;
    while (i < s.length) {
      const rest = s.slice(i);
      let m = /^SV2/.exec(rest) || /^V2/.exec(rest) || /^\d+K/.exec(rest);
      if (m) {
        out.push(m[0] === 'V2' ? 'SV2' : m[0]);
        i += m[0].length;
        continue;
      }
      out.push(rest.slice(0, 2));
      i += 2;
    }
  }

  function fromText(text) {
    const out = [];
    for (const chunk of String(text).toUpperCase().split(/[^A-Z0-9]+/)) if (chunk) readChunk(chunk, out);
    return out;
  }

  // The acronyms, upper case, each once, in the order given; "NM" (no mods) is none.
  function list(mods) {
    let raw;
    if (mods == null) raw = [];
    else if (Array.isArray(mods)) {
      raw = [];
      for (const a of mods) {
        const v = a && typeof a === 'object' ? a.acronym : a;
        if (typeof v === 'string' && v.trim() !== '') raw.push(...fromText(v));
      }
    } else if (typeof mods === 'object') {
      if (Array.isArray(mods.list)) return list(mods.list);
      if (Array.isArray(mods.array)) return list(mods.array);
      raw = fromText(mods.str != null ? mods.str : mods.name != null ? mods.name : '');
    } else raw = fromText(mods);
    const out = [];
    for (const a of raw) if (a !== 'NM' && !out.includes(a)) out.push(a);
    return out;
  }

  function has(mods, code) {
    return list(mods).includes(String(code).toUpperCase());
  }

  // The clock of a play: its own rate when known (osu!lazer's adjustable speed), else what the
  // mods say; pitch tells whether the sound's pitch moves with the rate (Nightcore, Daycore) or
  // is kept (DoubleTime, HalfTime).
  function speed(mods, rate) {
    const l = list(mods);
    const pitch = l.includes('NC') || l.includes('DC');
    if (typeof rate === 'number' && Number.isFinite(rate) && rate > 0) return { rate, pitch };
    if (l.includes('DT') || l.includes('NC')) return { rate: 1.5, pitch };
    if (l.includes('HT') || l.includes('DC')) return { rate: 0.75, pitch };
    return { rate: 1, pitch: false };
  }

  // osu!'s mod bits (tosu's `num`, a replay file's mods) and their acronyms.
  const BITS = [
    [1, 'NF'], [2, 'EZ'], [4, 'TD'], [8, 'HD'], [16, 'HR'], [32, 'SD'], [64, 'DT'], [128, 'RX'], [256, 'HT'],
    [512, 'NC'], [1024, 'FL'], [2048, 'AT'], [4096, 'SO'], [8192, 'AP'], [16384, 'PF'], [32768, '4K'],
    [65536, '5K'], [131072, '6K'], [262144, '7K'], [524288, '8K'], [1048576, 'FI'], [2097152, 'RD'],
    [4194304, 'CN'], [8388608, 'TP'], [16777216, '9K'], [33554432, 'CO'], [67108864, '1K'], [134217728, '3K'],
    [268435456, '2K'], [536870912, 'SV2'], [1073741824, 'MR'],
  ];

  // The acronyms of a bit set, in the table's order. osu! sets DoubleTime's bit with Nightcore's
  // and SuddenDeath's with Perfect's: only Nightcore and Perfect are named then.
  function fromBits(num) {
    const n = Number(num) | 0;
    const out = [];
    if (!n) return out;
    for (const [bit, code] of BITS) {
      if (!(n & bit)) continue;
      if ((bit === 64 && n & 512) || (bit === 32 && n & 16384)) continue;
      out.push(code);
    }
    return out;
  }

  // The bit set of some acronyms.
  function bits(codes) {
    let n = 0;
    for (const [bit, code] of BITS) if (codes.includes(code)) n |= bit;
    return n;
  }

  // The acronyms of a frame's mods ({num, list}) read both ways: the broker's list and the bits,
  // which carry every mod of osu!stable and the classic ones of osu!lazer.
  function listAndBits(m) {
    if (!m || typeof m !== 'object') return [];
    const out = Array.isArray(m.list) ? list(m.list) : [];
    for (const a of fromBits(m.num)) if (!out.includes(a)) out.push(a);
    return out;
  }

  const Mods = { list, has, speed, BITS, fromBits, bits, listAndBits };
  if (typeof module !== 'undefined' && module.exports) module.exports = Mods;
  else if (root) root.Mods = Mods;
})(typeof window !== 'undefined' ? window : null);
