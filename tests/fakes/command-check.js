// How the program takes a page's call apart before any command runs, for the page fakes: the
// command must be a row of the program's table (tests/fakes/commands.json, which a native test keeps
// equal to the rows), and each JSON argument must be there and of its kind, converted by the same
// rules and refused with the same texts as the program's dispatcher. A classic script: node loads it
// with require, a page under test as a script (it then sets window.CommandCheck).
//
//   refusal(table, cmd, args, raw) -> the program's refusal text, or null when the call gets through
//   answerFault(table, cmd, value)  -> null when value is an answer of the row's result kind (what
//                                      the program can give the page), else what is wrong with it
//   isBytes(value)                  -> whether a page's argument goes as a raw body
(function (root, api) {
  if (typeof module === 'object' && module && module.exports) module.exports = api;
  if (typeof window !== 'undefined') root.CommandCheck = api;
})(typeof self !== 'undefined' ? self : this, (function () {
  'use strict';

  const U64_MAX = (1n << 64n) - 1n;

  // The JSON kind a number has once the page's JSON text is read: digits alone (what JSON writes
  // for a whole number below 1e21) are a whole number, unsigned or signed when negative, while the
  // digits as written fit 64 bits; anything else is floating point.
  function kindOf(v) {
    if (v === null) return 'null';
    if (Array.isArray(v)) return 'array';
    if (typeof v === 'number') {
      if (!Number.isInteger(v) || Math.abs(v) >= 1e21) return 'float';
      const n = BigInt(String(v));
      if (n >= 0n) return n <= U64_MAX ? 'unsigned' : 'float';
      return n >= -(1n << 63n) ? 'integer' : 'float';
    }
    return typeof v === 'object' ? 'object' : typeof v;
  }

  // A floating-point number as the program writes it: the shortest digits, written out in full
  // from 1e-4 up to 1e15 (a whole value keeps ".0"), otherwise with a two-digit exponent at least.
  function floatText(v) {
    if (v === 0) return Object.is(v, -0) ? '-0.0' : '0.0';
    const [mantissa, exp] = Math.abs(v).toExponential().split('e');
    const digits = mantissa.replace('.', '');
    const k = digits.length;
    const n = Number(exp) + 1;
    let out;
    if (k <= n && n <= 15) out = digits + '0'.repeat(n - k) + '.0';
    else if (n > 0 && n <= 15) out = digits.slice(0, n) + '.' + digits.slice(n);
    else if (n > -4 && n <= 0) out = '0.' + '0'.repeat(-n) + digits;
    else {
      const e = n - 1;
      const size = Math.abs(e);
      out = (k === 1 ? digits : digits[0] + '.' + digits.slice(1)) + 'e' + (e < 0 ? '-' : '+') + (size < 10 ? '0' + size : String(size));
    }
    return (v < 0 ? '-' : '') + out;
  }

  function describe(v) {
    switch (kindOf(v)) {
      case 'null': return 'null';
      case 'boolean': return 'boolean `' + v + '`';
      case 'unsigned': case 'integer': return 'integer `' + String(v) + '`';
      case 'float': return 'floating point `' + floatText(v) + '`';
      case 'string': return 'string ' + JSON.stringify(v);
      case 'array': return 'sequence';
      default: return 'map';
    }
  }
  const invalidType = (v, expected) => 'invalid type: ' + describe(v) + ', expected ' + expected;
  const invalidValue = (v, expected) => 'invalid value: ' + describe(v) + ', expected ' + expected;

  // Each reader answers null when the value fits, or the reader's own text.
  function whole(v, max, name) {
    const k = kindOf(v);
    if (k === 'unsigned') return BigInt(String(v)) > max ? invalidValue(v, name) : null;
    if (k === 'integer') return invalidValue(v, name);
    return invalidType(v, name);
  }
  function i32(v) {
    const k = kindOf(v);
    if (k === 'unsigned') return v > 2147483647 ? invalidValue(v, 'i32') : null;
    if (k === 'integer') return v < -2147483648 ? invalidValue(v, 'i32') : null;
    return invalidType(v, 'i32');
  }
  function tuples(v, length, each) {
    if (!Array.isArray(v)) return invalidType(v, 'a sequence');
    for (const e of v) {
      if (!Array.isArray(e)) return invalidType(e, 'an array of length ' + length);
      if (e.length !== length) return 'invalid length ' + e.length + ', expected an array of length ' + length;
      for (const n of e) { const why = each(n); if (why) return why; }
    }
    return null;
  }
  const bool = (v) => (typeof v === 'boolean' ? null : invalidType(v, 'a boolean'));
  const f64 = (v) => (typeof v === 'number' ? null : invalidType(v, 'f64'));
  const mon = (v) => (v === null || typeof v === 'string' ? null : invalidType(v, 'a string'));
  const has = (o, key) => Object.prototype.hasOwnProperty.call(o, key);

  // One widget's record, as an object (enabled, fx and fy required) or an array of 3 to 6.
  function widget(v) {
    const k = kindOf(v);
    if (k === 'object') {
      for (const key of ['enabled', 'fx', 'fy']) if (!has(v, key)) return 'missing field `' + key + '`';
      return bool(v.enabled) || f64(v.fx) || f64(v.fy) || (has(v, 'mon') ? mon(v.mon) : null) ||
        (has(v, 'ax') ? f64(v.ax) : null) || (has(v, 'ay') ? f64(v.ay) : null);
    }
    if (k === 'array') {
      const n = v.length;
      if (n < 3 || n > 6) return 'invalid length ' + n + ', expected 3 to 6 elements';
      return bool(v[0]) || f64(v[1]) || f64(v[2]) || (n > 3 ? mon(v[3]) : null) ||
        (n > 4 ? f64(v[4]) : null) || (n > 5 ? f64(v[5]) : null);
    }
    return invalidType(v, 'struct WidgetCfg');
  }
  // Labels in the order the program reads them: by code point, as their UTF-8 bytes sort.
  function byCodePoint(a, b) {
    const x = Array.from(a, (c) => c.codePointAt(0));
    const y = Array.from(b, (c) => c.codePointAt(0));
    for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i];
    return x.length - y.length;
  }

  const READERS = {
    text: (v) => (typeof v === 'string' ? null : invalidType(v, 'a string')),
    boolean: bool,
    real: f64,
    real32: (v) => (typeof v === 'number' ? null : invalidType(v, 'f32')),
    u8: (v) => whole(v, 255n, 'u8'),
    u32: (v) => whole(v, 4294967295n, 'u32'),
    u64: (v) => whole(v, U64_MAX, 'u64'),
    texts(v) {
      if (!Array.isArray(v)) return invalidType(v, 'a sequence');
      for (const e of v) if (typeof e !== 'string') return invalidType(e, 'a string');
      return null;
    },
    bytes(v) {
      if (!Array.isArray(v)) return invalidType(v, 'a sequence');
      for (const e of v) { const why = whole(e, 255n, 'u8'); if (why) return why; }
      return null;
    },
    rects: (v) => tuples(v, 4, i32),
    score_states: (v) => tuples(v, 7, (n) => whole(n, 4294967295n, 'u32')),
    layout_map(v) {
      if (kindOf(v) !== 'object') return invalidType(v, 'a map');
      for (const label of Object.keys(v).sort(byCodePoint)) { const why = widget(v[label]); if (why) return why; }
      return null;
    },
  };

  // By tag, not instanceof: buffers made in another frame or window count too.
  function isBytes(v) {
    if (v == null || typeof v !== 'object') return false;
    const tag = Object.prototype.toString.call(v);
    return tag === '[object ArrayBuffer]' || tag === '[object Blob]' || ArrayBuffer.isView(v);
  }

  // The arguments as the program receives them: the page's value through JSON, and anything but
  // an object counts as no arguments at all.
  function payloadOf(args) {
    const text = JSON.stringify(args === undefined ? {} : args);
    const v = text === undefined ? {} : JSON.parse(text);
    return kindOf(v) === 'object' ? v : {};
  }

  const rowsOf = new WeakMap();
  function row(table, cmd) {
    let byName = rowsOf.get(table);
    if (!byName) { byName = new Map(table.map((r) => [r.name, r])); rowsOf.set(table, byName); }
    return byName.get(String(cmd)) || null;
  }

  function refusal(table, cmd, args, raw = isBytes(args)) {
    const name = String(cmd);
    const r = row(table, name);
    if (!r) return 'Command ' + name + ' not found';
    const payload = raw ? null : payloadOf(args);
    for (const rule of r.args) {
      const key = rule.key;
      const outer = (inner) => 'invalid args `' + key + '` for command `' + name + '`: ' + inner;
      if (raw) return outer('command ' + name + ' expected a value for key ' + key + ' but the IPC call used a bytes payload');
      if (!has(payload, key) || (rule.optional && payload[key] === null)) {
        if (rule.optional) continue;
        return outer('command ' + name + ' missing required key ' + key);
      }
      const reader = READERS[rule.kind];
      const why = reader ? reader(payload[key]) : 'not a JSON argument';
      if (why) return outer(why);
    }
    return null;
  }

  // What a page can receive from a command of each result kind. JSON answers come through the
  // page interface's JSON reading, so a record is a plain object or a list and a number is finite;
  // raw bytes come as a binary buffer. A `never` command (the program restarts) answers nothing.
  const plain = (v) => v !== null && typeof v === 'object' && !isBytes(v);
  const ANSWERS = {
    nothing: { what: 'null', fits: (v) => v === null },
    truth: { what: 'true or false', fits: (v) => typeof v === 'boolean' },
    text: { what: 'a string', fits: (v) => typeof v === 'string' },
    text_or_nothing: { what: 'a string or null', fits: (v) => v === null || typeof v === 'string' },
    texts: { what: 'a list of strings', fits: (v) => Array.isArray(v) && v.every((e) => typeof e === 'string') },
    reals: { what: 'a list of numbers', fits: (v) => Array.isArray(v) && v.every((e) => typeof e === 'number' && Number.isFinite(e)) },
    record: { what: 'a JSON record or list', fits: plain },
    record_or_nothing: { what: 'a JSON record or null', fits: (v) => v === null || plain(v) },
    three_valued: { what: 'true, false or null', fits: (v) => v === null || typeof v === 'boolean' },
    raw_bytes: { what: 'raw bytes (an ArrayBuffer or a typed array)', fits: (v) => isBytes(v) && Object.prototype.toString.call(v) !== '[object Blob]' },
    never: { what: 'nothing: the call stays unanswered as the program restarts', fits: () => false },
  };

  function answered(v) {
    if (v === undefined) return 'nothing (undefined)';
    if (isBytes(v)) return 'raw bytes';
    if (typeof v === 'number') return 'the number ' + String(v);
    if (typeof v === 'function') return 'a function';
    if (Array.isArray(v)) return 'a list';
    return describe(v);
  }

  // A test's answer, as the page would see it (an answer of undefined reaches the page as null).
  function answerFault(table, cmd, value) {
    const r = row(table, cmd);
    if (!r) return null;
    const want = ANSWERS[r.result];
    if (!want) return cmd + ': the program\'s result kind ' + r.result + ' is not known here';
    const v = value === undefined && r.result !== 'never' ? null : value;
    if (want.fits(v)) return null;
    return cmd + ' answers ' + want.what + ' in the program, but this test answered ' + answered(v);
  }

  return { refusal, answerFault, isBytes, row, describe };
})());
