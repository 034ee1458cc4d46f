'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const Osr = require('../../../ui/osr.js');
const { buildOsr, lzmaCompress, framesText, frameStream } = require('../../fakes/osr-builder.js');

const FIX = path.join(__dirname, '..', '..', 'fixtures');
const REPLAYS = ['replays', 'pairs'].flatMap((d) => fs.readdirSync(path.join(FIX, d))
  .filter((f) => f.endsWith('.osr')).map((f) => path.join(FIX, d, f)));

function xzDecode(bytes) {
  return execFileSync('xz', ['--format=lzma', '-dc'], { input: bytes, maxBuffer: 1 << 28 });
}

function throwsText(fn, text) {
  assert.throws(fn, (e) => { assert.equal(e.message, text); return true; });
}

test('the frame stream of every real replay decodes exactly as xz decodes it', () => {
  for (const file of REPLAYS) {
    const stream = frameStream(fs.readFileSync(file));
    if (stream.length === 0) continue;
    assert.deepEqual(Buffer.from(Osr.lzma(stream)), xzDecode(stream), path.basename(file));
  }
});

test('real replays read with their header, frames and osu!lazer score block', () => {
  const read = (f) => Osr.parse(fs.readFileSync(path.join(FIX, f)));
  const stable = read('replays/osu-1.osr');
  assert.equal(stable.mode, 0);
  assert.equal(stable.version, 20140226);
  assert.equal(stable.player, 'Cookiezi');
  assert.match(stable.beatmapMd5, /^[0-9a-f]{32}$/);
  assert.ok(stable.frames.length > 10000);
  assert.ok(stable.accuracy > 99 && stable.accuracy <= 100);
  assert.deepEqual(read('pairs/stacks.osr').life, [[1420, 1], [2131, 1]]);
  // osu!stable's seed frame never shows up, and times never run backwards within the list
  for (let i = 1; i < stable.frames.length; i++) {
    assert.ok(stable.frames[i].t >= stable.frames[i - 1].t);
    assert.ok(!(stable.frames[i].x === 256 && stable.frames[i].y === -500));
  }
  assert.equal(read('replays/osu-2.osr').modsText, 'HDHR');

  const lazer = read('pairs/renatus-insane-lazer-failed.osr');
  assert.equal(lazer.version, 30000016);
  assert.equal(typeof lazer.lazer.rank, 'string');
  assert.ok(Array.isArray(lazer.lazer.mods));
  assert.equal([lazer.n300, lazer.n100, lazer.n50, lazer.nmiss].join('/'), '183/10/0/6');

  for (const f of ['replays/taiko.osr', 'replays/catch.osr', 'replays/mania.osr']) {
    const r = read(f);
    assert.notEqual(r.mode, 0);
    assert.equal(r.accuracy, null, f);
  }
  const online = read('replays/taiko-replay-with-new-online-id.osr');
  assert.notEqual(online.lazer, null);
});

test('every pair replay names its map by the md5 of the map file beside it', () => {
  const pairs = [['single_hit_circle1.osr', 'single_hit_circle.osu'], ['slider.osr', 'slider.osu'],
    ['stacks.osr', 'stacks.osu'], ['renatus-insane-lazer-failed.osr', 'renatus-insane.osu'],
    ['mania4k-triangles.osr', 'mania4k-triangles.osu']];
  for (const [osr, osu] of pairs) {
    const r = Osr.parse(fs.readFileSync(path.join(FIX, 'pairs', osr)), { frames: false });
    assert.equal(Osr.md5(fs.readFileSync(path.join(FIX, 'pairs', osu))), r.beatmapMd5.toLowerCase(), osr);
    assert.deepEqual(r.frames, []);
  }
});

test('frames: seed and start frames dropped, negative steps still move time, buttons masked', () => {
  const text = framesText([
    { w: 0, x: 256, y: -500, k: 0 },
    { w: -1, x: 256, y: -500, k: 0 },
    { w: 10, x: 1, y: 2, k: 1 },
    { w: -12345, x: 0, y: 0, k: 7777 },
    { w: 5, x: 3, y: 4, k: 0xff },
    { w: -3, x: 9, y: 9, k: 0 },
    { w: 4, x: 256, y: -500, k: 2 },
    { w: 1, x: 'nan', y: 1, k: 0 },
  ]);
  const r = Osr.parse(buildOsr({ frames: text }));
  assert.deepEqual(r.frames, [
    { t: 9, x: 1, y: 2, k: 1 },
    { t: 14, x: 3, y: 4, k: 31 },
    { t: 15, x: 256, y: -500, k: 2 },
  ]);
  assert.deepEqual(Osr.parse(buildOsr({ frames: text }), { frames: false }).frames, []);
});

test('frames: a step that is not a number drops its frame alone; no usable frame is its own failure', () => {
  const keep = [{ w: 10, x: 1, y: 2, k: 1 }, { w: 5, x: 3, y: 4, k: 0 }];
  const cases = [
    ['a step of text', 'abc'],
    ['an endless step', 'Infinity'],
    ['a step of NaN', 'NaN'],
  ];
  for (const [label, w] of cases) {
    const text = framesText([keep[0], { w, x: 7, y: 7, k: 0 }, keep[1]]);
    assert.deepEqual(Osr.parse(buildOsr({ frames: text })).frames, [{ t: 10, x: 1, y: 2, k: 1 }, { t: 15, x: 3, y: 4, k: 0 }], label);
  }
  const damaged = [
    ['steps that are no numbers', framesText([{ w: 'x', x: 1, y: 2, k: 0 }, { w: 'y', x: 1, y: 2, k: 0 }])],
    ['pieces without fields', 'garbage,more garbage,'],
    ['positions that are no numbers', framesText([{ w: 16, x: 'a', y: 'b', k: 0 }])],
  ];
  for (const [label, text] of damaged) {
    throwsText(() => Osr.parse(buildOsr({ frames: text })), 'This replay\'s cursor frames are damaged.');
    // the header alone still reads
    assert.equal(Osr.parse(buildOsr({ frames: text }), { frames: false }).frames.length, 0, label);
  }
  // Only the seed and the two start frames: no cursor frame, nothing damaged.
  const bare = framesText([{ w: 0, x: 256, y: -500, k: 0 }, { w: -1, x: 256, y: -500, k: 0 }, { w: -12345, x: 0, y: 0, k: 0 }]);
  assert.deepEqual(Osr.parse(buildOsr({ frames: bare })).frames, []);
});

test('header fields, tail and the optional blocks', () => {
  const cases = [
    ['no frames at all', { frames: null }, (r) => assert.deepEqual(r.frames, [])],
    ['ends right after the frames', { scoreId: null },
      (r) => { assert.equal(r.scoreId, 0); assert.equal(r.lazer, null); }],
    ['score id and time stamp', { scoreId: 4567890123n, ticks: 638000000000000000n },
      (r) => { assert.equal(r.scoreId, 4567890123); assert.equal(r.playedAt, 1664403200000); }],
    ['time stamp 0', { ticks: 0n }, (r) => assert.equal(r.playedAt, null)],
    ['negative score id', { scoreId: -1n }, (r) => assert.equal(r.scoreId, -1)],
    ['upper-case map md5', { beatmapMd5: 'D41D8CD98F00B204E9800998ECF8427E' },
      (r) => assert.equal(r.beatmapMd5, 'D41D8CD98F00B204E9800998ECF8427E')],
    ['perfect only when exactly 1', { perfect: 2 }, (r) => assert.equal(r.perfect, false)],
    ['perfect', { perfect: 1 }, (r) => assert.equal(r.perfect, true)],
    ['mods as unsigned', { mods: -2147483648 | 576 },
      (r) => { assert.equal(r.mods, 2147484224); assert.equal(r.modsText, 'NC'); }],
    ['health graph keeps only whole pairs', { life: '0|1,1000|0.5,bad,2000|x,3000|0.25|1,4000|0.75,' },
      (r) => assert.deepEqual(r.life, [[0, 1], [1000, 0.5], [4000, 0.75]])],
    ['accuracy', { n300: 10, n100: 5, n50: 2, nmiss: 3 },
      (r) => assert.equal(r.accuracy, (3000 + 500 + 100) / (300 * 20) * 100)],
    ['no hits: no accuracy', {}, (r) => assert.equal(r.accuracy, null)],
    ['osu!lazer block', { version: 30000001, lazer: { rank: 'A', mods: [{ acronym: 'HD' }] } },
      (r) => assert.deepEqual(r.lazer, { rank: 'A', mods: [{ acronym: 'HD' }] })],
    ['osu!lazer block from an older version is not read', { version: 29999999, lazer: { rank: 'A' } },
      (r) => assert.equal(r.lazer, null)],
    ['broken osu!lazer block', { version: 30000001, lazer: Uint8Array.from([1, 2, 3, 4, 5]) },
      (r) => assert.equal(r.lazer, null)],
    ['osu!lazer block longer than the file', { version: 30000001, lazer: { rank: 'S' }, lazerLen: 99999 },
      (r) => assert.equal(r.lazer, null)],
    ['osu!lazer block that is not JSON', { version: 30000001, lazer: lzmaCompress('{not json') },
      (r) => assert.equal(r.lazer, null)],
  ];
  for (const [name, fields, check] of cases) {
    const r = Osr.parse(buildOsr({ frames: framesText([{ w: 1, x: 2, y: 3, k: 0 }]), ...fields }));
    check(r);
    assert.equal(r.player, 'Tester', name);
  }
});

test('files that are not replays, damaged or cut short fail with their texts', () => {
  const good = buildOsr({ frames: framesText([{ w: 1, x: 2, y: 3, k: 0 }]) });
  throwsText(() => Osr.parse(buildOsr({ mode: 4 })), 'This is not an osu! replay file.');
  throwsText(() => Osr.parse(buildOsr({ beatmapMd5: 'abc' })), 'This is not an osu! replay file.');
  throwsText(() => Osr.parse(buildOsr({ beatmapMd5: 'g'.repeat(32) })), 'This is not an osu! replay file.');
  const badMarker = Buffer.from(good);
  badMarker[5] = 0x0c;
  throwsText(() => Osr.parse(badMarker), 'This is not an osu! replay file.');
  throwsText(() => Osr.parse(buildOsr({ frameLen: -1 })), 'This replay file is damaged.');
  throwsText(() => Osr.parse(buildOsr({ frameLen: 1000, scoreId: null })), 'This replay file is cut short.');
  // a string length of ten continuation bytes is huge, never negative: the file is just short
  const hugeLength = Buffer.concat([good.subarray(0, 5), Buffer.from([0x0b, ...Array(10).fill(0xff), 0x7f]), good.subarray(39)]);
  throwsText(() => Osr.parse(hugeLength), 'This replay file is cut short.');
  // every cut before the end of the frames is a read past the end
  for (let cut = 0; cut < good.length - 8; cut++) {
    throwsText(() => Osr.parse(good.subarray(0, cut)), 'This replay file is cut short.');
  }
  throwsText(() => Osr.parse(buildOsr({ frames: Uint8Array.from([0xe1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]) })), 'not LZMA data');
});

test('lzma: open, known and over-long sizes', () => {
  const text = Buffer.from('abcabcabcabc hello hello hello '.repeat(300) + 'end', 'latin1');
  assert.deepEqual(Buffer.from(Osr.lzma(lzmaCompress(text, { size: 'open' }))), text);
  assert.deepEqual(Buffer.from(Osr.lzma(lzmaCompress(text, { size: 'known' }))), text);
  // a known size beyond the end marker: decoding stops at the marker, the rest stays zero
  const longer = Osr.lzma(lzmaCompress(text, { size: text.length + 100 }));
  assert.equal(longer.length, text.length + 100);
  assert.deepEqual(Buffer.from(longer.subarray(0, text.length)), text);
  assert.ok(longer.subarray(text.length).every((b) => b === 0));
  // a shorter known size: output cut there, mid-match
  assert.deepEqual(Buffer.from(Osr.lzma(lzmaCompress(text, { size: 1001 }))), text.subarray(0, 1001));
  // every lc/lp/pb layout xz can write
  for (const opt of ['lc=0,lp=0,pb=0', 'lc=4,lp=0,pb=2', 'lc=0,lp=4,pb=4', 'lc=1,lp=3,pb=1']) {
    const packed = execFileSync('xz', ['--format=lzma', `--lzma1=preset=6,${opt}`, '-c'], { input: text });
    assert.deepEqual(Buffer.from(Osr.lzma(packed)), text, opt);
  }
  assert.deepEqual(Buffer.from(Osr.lzma(lzmaCompress(Buffer.alloc(0)))), Buffer.alloc(0));
});

test('lzma: damaged streams fail with their texts', () => {
  const stream = lzmaCompress(Buffer.from('0123456789'.repeat(500)));
  throwsText(() => Osr.lzma(stream.subarray(0, 12)), 'not LZMA data');
  const badProps = Buffer.from(stream);
  badProps[0] = 225;
  throwsText(() => Osr.lzma(badProps), 'not LZMA data');
  const tooLarge = Buffer.from(stream);
  tooLarge.writeBigUInt64LE(67108865n, 5);
  throwsText(() => Osr.lzma(tooLarge), 'replay too large');
  throwsText(() => Osr.lzma(stream.subarray(0, 20)), 'LZMA data cut short');
  // a match reaching back before the first byte
  const garbage = Buffer.concat([stream.subarray(0, 13), Buffer.from([0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff])]);
  assert.throws(() => Osr.lzma(garbage), (e) => ['bad LZMA data', 'LZMA data cut short'].includes(e.message));
});

test('lzma: a stream of 100 MiB of zeros ends in "replay too large", open or known size', () => {
  const bomb = lzmaCompress(Buffer.alloc(100 * 1024 * 1024));
  throwsText(() => Osr.lzma(bomb), 'replay too large');
  const known = Buffer.from(bomb);
  known.writeBigUInt64LE(BigInt(100 * 1024 * 1024), 5);
  throwsText(() => Osr.lzma(known), 'replay too large');
});

test('modsText', () => {
  const cases = [[0, ''], [8 | 16, 'HDHR'], [64 | 512, 'NC'], [64, 'DT'], [32 | 16384, 'PF'], [32, 'SD'],
    [1 | 2 | 4 | 128 | 256 | 1024 | 2048 | 4096 | 8192, 'NFEZTDRXHTFLATSOAP'], [536870912, 'V2'], [32768 | 8, 'HD4K'],
    [1 << 30, 'MR'], [2 ** 31, '']];
  for (const [bits, text] of cases) assert.equal(Osr.modsText(bits), text, String(bits));
});

test('md5: the RFC 1321 suite, bytes, buffers and UTF-8 text', () => {
  const suite = [
    ['', 'd41d8cd98f00b204e9800998ecf8427e'],
    ['a', '0cc175b9c0f1b6a831c399e269772661'],
    ['abc', '900150983cd24fb0d6963f7d28e17f72'],
    ['message digest', 'f96b697d7cb7938d525a2f31aaf161d0'],
    ['abcdefghijklmnopqrstuvwxyz', 'c3fcd3d76192e4007dfb496cca67e13b'],
    ['ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789', 'd174ab98d277d9f5a5611c2c9f419d9f'],
    ['1234567890'.repeat(8), '57edf4a22be3c955ac49da2e2107b67a'],
  ];
  for (const [text, digest] of suite) assert.equal(Osr.md5(text), digest, text);
  assert.equal(Osr.md5(new TextEncoder().encode('abc').buffer), '900150983cd24fb0d6963f7d28e17f72');
  assert.equal(Osr.md5('é♪'), require('node:crypto').createHash('md5').update('é♪', 'utf8').digest('hex'));
  for (const n of [55, 56, 63, 64, 65, 1000]) {
    const bytes = Buffer.alloc(n, 7);
    assert.equal(Osr.md5(bytes), require('node:crypto').createHash('md5').update(bytes).digest('hex'), String(n));
  }
});
