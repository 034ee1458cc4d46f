// The cursor packet: the byte layout, its packet cuts, what decode refuses, and thinning.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const C = require(path.join(__dirname, '..', '..', '..', 'ui', 'cursor-codec.js'));

const line = (n, dt, f = (i) => ({ x: 100 + i, y: 50, k: 0 })) =>
  Array.from({ length: n }, (_, i) => ({ t: 1000 + i * dt, ...f(i) }));

test('one sample is the header alone, byte for byte', () => {
  const [p] = C.encode([{ t: 0x01020304, x: 1.25, y: -2, k: 0x25 }], 0x0a0b);
  assert.deepEqual(Array.from(p), [2, 0x0b, 0x0a, 4, 3, 2, 1, 1, 5, 0, 0xf8, 0xff, 0x25]);
});

test('packets are cut at 64 samples, over 255 ms and where time goes back', () => {
  const cases = [
    ['65 samples 16 ms apart', line(65, 16), [64, 1]],
    ['255 ms keeps, 256 cuts', [0, 255, 511].map((t) => ({ t, x: 0, y: 0, k: 0 })), [2, 1]],
    ['300 ms apart', line(3, 300), [1, 1, 1]],
    ['time going back', [{ t: 50, x: 0, y: 0, k: 0 }, { t: 40, x: 0, y: 0, k: 0 }, { t: 41, x: 0, y: 0, k: 0 }], [1, 2]],
  ];
  for (const [name, samples, sizes] of cases) {
    const ps = C.encode(samples, 65535);
    assert.deepEqual(ps.map((p) => C.decode(p).samples.length), sizes, name);
    assert.deepEqual(ps.map((p) => C.decode(p).seq), sizes.map((_, i) => (65535 + i) % 65536), name);
    assert.deepEqual(ps.flatMap((p) => C.decode(p).samples.map((s) => s.t)), samples.map((s) => s.t), name);
  }
});

test('coordinates travel in quarter pixels, rounded half up and clamped, in the form that fits', () => {
  const cases = [
    // [x of the second sample, decoded x, bytes of the packet]
    [100.1, 100, 20], [9000, 8191.75, 20], [-9000, -8192, 20],
    [32, 32, 20], [31.75, 31.75, 17], [-31.75, -31.75, 17], [-32, -32, 20],
    [0.125, 0.25, 17], [-0.125, 0, 17],
  ];
  for (const [x, back, size] of cases) {
    const [p] = C.encode([{ t: 5, x: 0, y: 0, k: 1 }, { t: 21, x, y: 3, k: 2 }]);
    assert.equal(p.length, size, String(x));
    const d = C.decode(p).samples[1];
    assert.deepEqual([d.t, d.x, d.y, d.k], [21, back, 3, 2], String(x));
  }
});

test('a long realistic stream survives the round trip in four bytes a sample', () => {
  const s = line(640, 8, (i) => ({ x: 256 + 200 * Math.sin(i / 30), y: 192 + 150 * Math.cos(i / 17), k: (i >> 5) & 5 }));
  const ps = C.encode(s, 7);
  const back = ps.flatMap((p) => C.decode(p).samples);
  assert.equal(back.length, s.length);
  for (let i = 0; i < s.length; i++) {
    assert.ok(Math.abs(back[i].x - s[i].x) <= 0.125 && Math.abs(back[i].y - s[i].y) <= 0.125, 'sample ' + i);
    assert.equal(back[i].k, s[i].k);
  }
  assert.equal(ps.reduce((n, p) => n + p.length, 0), 10 * 13 + 630 * 4);
});

test('times are four bytes that wrap, and decode adds deltas without wrapping', () => {
  const [p] = C.encode([{ t: 2 ** 32 + 5, x: 0, y: 0, k: 0 }]);
  assert.equal(C.decode(p).samples[0].t, 5);
  const [q] = C.encode([{ t: 2 ** 32 - 10, x: 0, y: 0, k: 0 }, { t: 2 ** 32 + 10, x: 0, y: 0, k: 0 }]);
  assert.deepEqual(C.decode(q).samples.map((s) => s.t), [2 ** 32 - 10, 2 ** 32 + 10]);
  const [neg] = C.encode([{ t: -40, x: 0, y: 0, k: 0 }]);
  assert.equal(C.decode(neg).samples[0].t, 0);
});

test('decode refuses what is not a whole packet', () => {
  const good = C.encode([{ t: 0, x: 0, y: 0, k: 0 }, { t: 8, x: 1, y: 1, k: 0 }, { t: 16, x: 90, y: 1, k: 0 }])[0];
  const bad = {
    '12 bytes': good.slice(0, 12),
    'version 1': Uint8Array.from(good, (b, i) => (i === 0 ? 1 : b)),
    'n = 0': Uint8Array.from(good, (b, i) => (i === 7 ? 0 : b)),
    'n = 65': Uint8Array.from(good, (b, i) => (i === 7 ? 65 : b)),
    'cut inside a relative sample': good.slice(0, 15),
    'cut inside an absolute sample': good.slice(0, good.length - 2),
    'nothing': null,
  };
  for (const [name, b] of Object.entries(bad)) assert.equal(C.decode(b), null, name);
  const tail = Uint8Array.from([...good, 9, 9]);
  assert.equal(C.decode(tail).samples.length, 3, 'bytes after the last sample are ignored');
});

test('unwrap reads the publisher and a view of the packet behind it', () => {
  const [p] = C.encode([{ t: 1, x: 2, y: 3, k: 0 }]);
  const w = new Uint8Array(5 + p.length);
  w.set([1, 0x39, 0x30, 0, 0x80]);
  w.set(p, 5);
  const u = C.unwrap(w);
  assert.equal(u.from, 0x80003039);
  assert.equal(u.packet.buffer, w.buffer, 'no copy');
  assert.deepEqual(C.decode(u.packet).samples, [{ t: 1, x: 2, y: 3, k: 0 }]);
  assert.equal(C.unwrap(Uint8Array.from([1, 1, 0, 0, 0])), null);
  assert.equal(C.unwrap(Uint8Array.from([2, 1, 0, 0, 0, 9])), null);
  assert.equal(C.unwrap(w.buffer).from, 0x80003039, 'an ArrayBuffer as the socket gives it');
});

test('thin repeats a still cursor every 200 ms, passes key changes, and slows moves in the menus', () => {
  const keep = (samples, inMenus) => { const memo = { last: null }; return C.thin(samples, memo, inMenus).map((s) => s.t); };
  const still = line(60, 10, () => ({ x: 5, y: 5, k: 0 }));
  assert.deepEqual(keep(still, false), [1000, 1200, 1400]);
  const keyed = still.map((s) => ({ ...s, k: s.t === 1030 ? 1 : 0 }));
  assert.deepEqual(keep(keyed, false), [1000, 1030, 1040, 1240, 1440], 'down and up both go');
  const moving = [1000, 1030, 1050, 1060].map((t, i) => ({ t, x: i, y: 0, k: 0 }));
  assert.deepEqual(keep(moving, true), [1000, 1050]);
  assert.deepEqual(keep(moving, false), [1000, 1030, 1050, 1060]);
  const tiny = [{ t: 0, x: 0, y: 0, k: 0 }, { t: 10, x: 0.2, y: 0, k: 0 }, { t: 20, x: 0.25, y: 0, k: 0 }];
  assert.deepEqual(keep(tiny, false), [0, 20], 'a move under a quarter pixel is no move');
  const memo = { last: null };
  C.thin([{ t: 0, x: 0, y: 0, k: 0 }], memo, false);
  assert.deepEqual(C.thin([{ t: 100, x: 0, y: 0, k: 0 }], memo, false), [], 'the memo carries across calls');
});

// The packets a long, rough cursor path makes (jumps off the field, every key, pauses over 255 ms,
// time going back, the 32-bit time wrapping, values out of range or not numbers), cut into
// batches: byte for byte what the encoder wrote before it measured each packet first.
test('the packets of a long rough path are the ones the encoder has always written', () => {
  const crypto = require('node:crypto');
  const { seeded } = require(path.join(__dirname, '..', '..', 'fakes', 'seeded.js'));
  const rnd = seeded(41);
  const rough = [];
  let x = 256, y = 192, k = 0, t = 4294967000 - 2000;
  for (let i = 0; i < 5000; i++) {
    if (rnd() < 0.02) { x = rnd() * 700 - 100; y = rnd() * 600 - 100; } else { x += (rnd() - 0.5) * 70; y += (rnd() - 0.5) * 70; }
    if (rnd() < 0.03) k ^= 1 << Math.floor(rnd() * 8);
    t += rnd() < 0.005 ? 400 : rnd() < 0.01 ? -3 : rnd() * 17;
    rough.push({ t, x, y, k });
  }
  const odd = [{ t: 0, x: 1e9, y: -1e9, k: 300 }, { t: 1, x: NaN, y: '7', k: 1 }, { t: 2.5, x: -0.125, y: 0.125, k: 0 }];
  const h = crypto.createHash('sha256');
  let seq = 65530;
  for (const s of [rough, odd]) for (let from = 0; from < s.length; from += 100) for (const p of C.encode(s.slice(from, from + 100), seq++)) h.update(p);
  assert.equal(h.digest('hex'), 'ae1c1f954f8de97c915511d0dbf4cb7d96db1e765a733620187eef8972b01e37');
});
