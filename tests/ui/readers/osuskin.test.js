'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');
const { buildZip, png, pngHeader } = require('../../fakes/zip-builder.js');

// Node has no picture decoder: this one reads the size a PNG declares and refuses anything else,
// which is all the skin reader asks of the page's own.
globalThis.createImageBitmap = async (blob) => {
  const b = Buffer.from(await blob.arrayBuffer());
  if (b.length < 24 || b.readUInt32BE(0) !== 0x89504e47) throw new Error('not a picture');
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20), close() {} };
};
const OsuSkin = require('../../../ui/osuskin.js');

const FIX = path.join(__dirname, '..', '..', 'fixtures');
const ARCHIVES = [...fs.readdirSync(path.join(FIX, 'skins')).filter((f) => f.endsWith('.osk')).map((f) => path.join(FIX, 'skins', f)),
  path.join(FIX, 'archives', '241526-renatus.osz')];

async function rejectsText(promise, text) {
  await assert.rejects(promise, (e) => { assert.equal(e.message, text); return true; });
}

test('every entry of every real archive reads exactly as bsdtar extracts it', async () => {
  for (const file of ARCHIVES) {
    const bytes = fs.readFileSync(file);
    const entries = OsuSkin.listZip(bytes);
    const names = execFileSync('bsdtar', ['-tf', file], { encoding: 'utf8' }).split('\n').filter(Boolean);
    assert.deepEqual(entries.map((e) => e.name), names, path.basename(file));
    for (const e of entries) {
      if (e.name.endsWith('/')) continue;
      // bsdtar reads member names as patterns
      const pattern = e.name.replace(/[[\]*?\\]/g, '\\$&');
      const want = execFileSync('bsdtar', ['-xOf', file, pattern], { maxBuffer: 1 << 26 });
      assert.deepEqual(Buffer.from(await OsuSkin.readZip(bytes, e)), want, `${path.basename(file)}: ${e.name}`);
    }
  }
});

test('real skins read their settings; a skin without pictures has none', async () => {
  const classic = await OsuSkin.fromOsk(fs.readFileSync(path.join(FIX, 'skins', 'modified-classic-20220723.osk')));
  assert.equal(typeof classic.name, 'string');
  assert.ok('skin.ini' in classic.files);
  const bare = await OsuSkin.fromOsk(fs.readFileSync(path.join(FIX, 'skins', 'ogg-skin.osk')));
  assert.equal(bare.count, 0);
  const ini = OsuSkin.parseIni(fs.readFileSync(path.join(FIX, 'skins', 'skin.ini'), 'utf8'));
  const st = OsuSkin.settings(ini);
  assert.equal(st.name, 'test skin');
  assert.deepEqual(st.combo, ['rgb(142,199,255)', 'rgb(255,128,128)', 'rgb(128,255,255)', 'rgb(100,100,100)']);
  assert.equal(ini.General.TestLookup, 'TestValue');
});

test('listZip and readZip: comments, methods and damage', async () => {
  const data = Buffer.from('hello skin '.repeat(50));
  const zip = buildZip([{ name: 'a.txt', data, method: 0 }, { name: 'dir\\b.txt', data }, { name: 'c.bin', data, method: 12 }],
    { comment: 'x'.repeat(65535) });
  const entries = OsuSkin.listZip(zip);
  assert.deepEqual(entries.map((e) => [e.name, e.method]), [['a.txt', 0], ['dir/b.txt', 8], ['c.bin', 12]]);
  for (const e of entries.slice(0, 2)) assert.deepEqual(Buffer.from(await OsuSkin.readZip(zip, e)), data);
  await rejectsText(OsuSkin.readZip(zip, entries[2]), 'unsupported packing in c.bin');

  const notZip = [Buffer.alloc(0), Buffer.from('PK'), Buffer.alloc(70000)];
  const farComment = Buffer.concat([buildZip([{ name: 'a', data }]), Buffer.alloc(65536 - 65535)]);
  for (const b of notZip) assert.throws(() => OsuSkin.listZip(b), { message: 'This is not an .osk file (not a zip).' });
  // an end record pushed further back than the longest comment allows is not looked for
  const tooFar = Buffer.concat([buildZip([{ name: 'a', data }]), Buffer.alloc(65536)]);
  assert.throws(() => OsuSkin.listZip(tooFar), { message: 'This is not an .osk file (not a zip).' });
  assert.equal(OsuSkin.listZip(farComment).length, 1);

  const damaged = [
    ['local header elsewhere', buildZip([{ name: 'x.png', data, at: 7 }])],
    ['size past the end', buildZip([{ name: 'x.png', data, method: 0, size: 1 << 30 }])],
    ['deflate data that is not deflate', buildZip([{ name: 'x.png', data: Buffer.alloc(40, 0xff), method: 0 }].map((e) => e))],
  ];
  const corrupt = damaged[2][1];
  corrupt.writeUInt16LE(8, 8); // local says nothing about the method; the central directory does
  corrupt.writeUInt16LE(8, corrupt.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02])) + 10);
  for (const [name, zipBytes] of damaged) {
    const [e] = OsuSkin.listZip(zipBytes);
    await rejectsText(OsuSkin.readZip(zipBytes, e), 'broken zip entry x.png', name);
  }
  // names that would leave the skin folder are never listed
  const sneaky = buildZip([{ name: '/etc/passwd', data }, { name: 'a/../../b.png', data }, { name: '..\\c.png', data }, { name: 'ok..png', data }]);
  assert.deepEqual(OsuSkin.listZip(sneaky).map((e) => e.name), ['ok..png']);
});

// "ソース\時計.png" as a Japanese system writes it: Shift-JIS, a "\" separator, and the trail byte
// of "ソ" equal to the byte of "\".
const SJIS_NAME = Buffer.from([0x83, 0x5c, 0x81, 0x5b, 0x83, 0x58, 0x5c, 0x8e, 0x9e, 0x8c, 0x76, 0x2e, 0x70, 0x6e, 0x67]);

test('entry names without the UTF-8 flag: UTF-8 when valid, else Shift-JIS, else code page 437', async () => {
  const data = Buffer.from('picture');
  const cases = [
    ['Shift-JIS', { name: SJIS_NAME }, 'ソース/時計.png'],
    ['UTF-8 without the flag', { name: Buffer.from('Café/über.png', 'utf8') }, 'Café/über.png'],
    ['valid in neither: code page 437', { name: Buffer.from([0x43, 0x61, 0x66, 0x82, 0x2e, 0x70, 0x6e, 0x67]) }, 'Café.png'],
    ['code page 437 box and Greek letters', { name: Buffer.from([0xc9, 0xcd, 0xbb, 0xe0, 0xe1, 0xff]) }, '╔═╗αß\u00a0'],
    ['the UTF-8 flag set', { name: 'スキン/hit.png', utf8: true }, 'スキン/hit.png'],
  ];
  for (const [label, entry, want] of cases) {
    const zip = buildZip([{ ...entry, data, method: 0 }]);
    const [e] = OsuSkin.listZip(zip);
    assert.equal(e.name, want, label);
    assert.deepEqual(Buffer.from(await OsuSkin.readZip(zip, e)), data, label);
  }
  // A skin packed in a Shift-JIS folder is found and read from it.
  const folder = (rest) => Buffer.concat([SJIS_NAME.subarray(0, 6), Buffer.from('/' + rest)]);
  const skin = await OsuSkin.fromOsk(buildZip([
    { name: folder('skin.ini'), data: Buffer.from('[General]\nName: Japanese\n') },
    { name: folder('hitcircle.png'), data: png(8, 8) },
  ]));
  assert.deepEqual([skin.name, skin.count], ['Japanese', 1]);
});

test('a deflate bomb stops at the per-entry cap, and a skin at its total', async () => {
  const bomb = buildZip([{ name: 'hitcircle.png', data: Buffer.alloc(40 * 1024 * 1024) }]);
  assert.ok(bomb.length < 100000);
  await rejectsText(OsuSkin.readZip(bomb, OsuSkin.listZip(bomb)[0]), 'broken zip entry hitcircle.png');
  await rejectsText(OsuSkin.fromOsk(bomb), 'broken zip entry hitcircle.png');
  const big = Buffer.alloc(30 * 1024 * 1024);
  const many = buildZip(Array.from({ length: 10 }, (_, i) => ({ name: `hit300-${i}.png`, data: big })));
  await rejectsText(OsuSkin.fromOsk(many), 'broken zip entry hit300-8.png');
});

test('parseIni: sections, comments, keys and line ends', () => {
  const ini = OsuSkin.parseIni('\ufeff[General]\r\nName: My Skin // mine\r\nAuthor:me//not a comment\n' +
    'Url: http://example.invalid/x\n// whole line\nNoColon\n  [Colours]  \nCombo1: 255,0,0 // red\n' +
    'Combo1: 1,2,3\n[Other]\nName: elsewhere\n[Fonts]\nHitCirclePrefix : Fonts\\Default\n');
  assert.deepEqual(ini, {
    General: { Name: 'My Skin', Author: 'me//not a comment', Url: 'http://example.invalid/x' },
    Colours: { Combo1: '1,2,3' },
    Fonts: { HitCirclePrefix: 'Fonts\\Default' },
  });
  assert.deepEqual(OsuSkin.parseIni('Name: before any section\n[general]\nName: x'), { General: {}, Colours: {}, Fonts: {} });
});

test('settings: defaults and each rule', () => {
  const d = OsuSkin.settings(OsuSkin.parseIni(''));
  assert.deepEqual(d, {
    name: 'Skin', author: '', combo: ['rgb(255,192,0)', 'rgb(0,202,0)', 'rgb(18,124,255)', 'rgb(242,24,57)'],
    sliderBorder: 'rgb(255,255,255)', sliderTrack: null, hitPrefix: 'default', hitOverlap: -2,
    scorePrefix: 'score', scoreOverlap: 0, comboPrefix: 'score', comboOverlap: 0, overlayAbove: true,
    cursorCentre: true, ballTint: false, fps: 60, fpsSet: false, spinnerBg: 'rgb(100,100,100)',
    ballColor: null, noBlink: false, overlayText: null,
  });
  const s = OsuSkin.settings(OsuSkin.parseIni('[General]\nName: -– —_. Fancy \nHitCircleOverlayAboveNumber: 0\n' +
    'AllowSliderBallTint: 2\nAnimationFramerate: 0.5\nSpinnerNoBlink:\nCursorCentre: x\n[Colours]\n' +
    'Combo1: 255,128\nCombo2: 300,0,0\nCombo3:  10, 20 ,30\nCombo9: 1,1,1\nSliderBall: 1,2,3,4\n' +
    '[Fonts]\nHitCirclePrefix: \\Fonts\\Default\nScoreOverlap: 3\nComboOverlap: abc\nComboPrefix: /A/B'));
  assert.equal(s.name, 'Fancy');
  assert.deepEqual(s.combo, ['rgb(10,20,30)']);
  assert.deepEqual([s.overlayAbove, s.ballTint, s.fps, s.fpsSet, s.noBlink, s.cursorCentre], [false, true, 1, true, false, true]);
  assert.deepEqual([s.hitPrefix, s.scoreOverlap, s.comboOverlap, s.comboPrefix], ['fonts/default', 3, 0, 'a/b']);
  assert.equal(s.ballColor, 'rgb(1,2,3)');
  assert.equal(OsuSkin.settings(OsuSkin.parseIni('[General]\nAnimationFramerate: -5')).fps, 1);
});

function skinZip(extra = []) {
  const P = (w, h) => png(w, h);
  return buildZip([
    { name: 'My Skin/', data: Buffer.alloc(0), method: 0 },
    { name: 'My Skin/skin.ini', data: Buffer.from('[General]\nName: Mine\nAuthor: Me\n[Fonts]\nHitCirclePrefix: Fonts\\Default\nScorePrefix: num\n') },
    { name: 'Other/skin.ini.bak', data: Buffer.from('x') },
    { name: 'other/sub/skin.ini', data: Buffer.from('[General]\nName: Deeper') },
    { name: 'My Skin/HitCircle.png', data: P(64, 64) },
    { name: 'My Skin/hitcircle@2x.png', data: P(128, 100) },
    { name: 'My Skin/approachcircle.png', data: P(1, 1) },
    { name: 'approachcircle.png', data: P(50, 50) },
    ...[0, 1, 2, 3, 5].map((i) => ({ name: `My Skin/hit0-${i}.png`, data: P(10, 10) })),
    { name: 'My Skin/hit300-0.png', data: P(10, 10) },
    { name: 'My Skin/hit300-1.png', data: P(1, 1) },
    { name: 'My Skin/hit300-2.png', data: P(10, 10) },
    { name: 'My Skin/hit100.png', data: P(1, 1) },
    { name: 'My Skin/sliderb0.png', data: P(20, 20), method: 0 },
    { name: 'My Skin/sliderb1.png', data: P(20, 20) },
    ...Array.from({ length: 10 }, (_, d) => ({ name: `My Skin/fonts/default-${d}.png`, data: P(8, 12) })),
    ...Array.from({ length: 9 }, (_, d) => ({ name: `My Skin/num-${d}.png`, data: P(8, 12) })),
    { name: 'My Skin/num-comma.png', data: P(4, 4) },
    { name: 'My Skin/cursor.png', data: pngHeader(9000, 10) },
    { name: 'My Skin/cursortrail.png', data: Buffer.from('not a png') },
    { name: 'My Skin/menu-background.png', data: P(30, 30) },
    { name: 'My Skin/normal-hitclap.ogg', data: Buffer.from('ogg') },
    { name: 'My Skin/normal-hitclap.wav', data: Buffer.from('wav') },
    { name: 'My Skin/soft-hitwhistle.mp3', data: Buffer.from('mp3') },
    { name: 'My Skin/combobreak.wav', data: require('node:crypto').randomBytes(2000001), method: 0 },
    { name: 'My Skin/readme.txt', data: Buffer.from('hi') },
    ...extra,
  ]);
}

test('fromOsk: a skin inside a folder, with its pictures, frames, fonts and sounds', async () => {
  const skin = await OsuSkin.fromOsk(skinZip());
  assert.deepEqual([skin.name, skin.author, skin.isDefault], ['Mine', 'Me', false]);
  assert.deepEqual(Object.keys(skin.files).filter((f) => !f.endsWith('.png')).sort(),
    ['normal-hitclap.ogg', 'normal-hitclap.wav', 'skin.ini', 'soft-hitwhistle.mp3']);
  assert.ok(!('combobreak.wav' in skin.files), 'a sound of 2,000,000 bytes or more stays in the archive');
  assert.ok(!('menu-background.png' in skin.files) && !('readme.txt' in skin.files));
  assert.equal(skin.files['normal-hitclap.ogg'].type, 'audio/ogg');
  assert.equal(skin.files['soft-hitwhistle.mp3'].type, 'audio/mpeg');
  assert.equal(skin.files['hitcircle.png'].type, 'image/png');
  assert.equal(await skin.files['normal-hitclap.wav'].text(), 'wav');
  assert.equal(await skin.sounds['normal-hitclap'].text(), 'wav', 'the .wav wins');
  assert.equal(await skin.sounds['soft-hitwhistle'].text(), 'mp3');
  const hc = skin.el('hitcircle');
  assert.deepEqual([hc.s, hc.w, hc.h], [2, 64, 50]);
  assert.equal(skin.el('approachcircle'), null, 'the 1 x 1 one inside the folder hides it; the outside one is ignored');
  assert.deepEqual(skin.frames('approachcircle').map((p) => [p.w, p.h]), [[1, 1]]);
  assert.equal(skin.el('cursor'), null, 'a picture declaring over 8192 px is skipped');
  assert.equal(skin.el('cursortrail'), null);
  assert.equal(skin.frames('hit0').length, 4);
  assert.deepEqual(skin.frames('hit300').map((p) => p.w), [10, 1, 10]);
  assert.deepEqual(skin.frames('hit100').map((p) => p.w), [1]);
  assert.deepEqual(skin.frames('sliderb', '').length, 2);
  assert.deepEqual(skin.frames('hitcircle').map((p) => p.s), [2]);
  assert.deepEqual(skin.frames('spinner-glow'), []);
  assert.deepEqual(Object.keys(skin.digits), ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9']);
  assert.equal(skin.score, null, 'num-9 is missing');
  assert.equal(skin.combo, null);
  assert.equal(skin.scoreExtra[','].w, 4);
  assert.equal(skin.scoreExtra.x, null);
  assert.equal(skin.count, 1 + 5 + 2 + 2 + 10 + 9 + 1);
  assert.equal(skin.el('hitcircle').tint('rgb(1,2,3)'), skin.el('hitcircle').img, 'no canvas in node: untinted');
});

test('fromOsk: no skin.ini gives the defaults; build reads a remembered file map again', async () => {
  const skin = await OsuSkin.fromOsk(buildZip([{ name: 'default-1.png', data: png(5, 5) }, { name: 'hitcircle.png', data: png(5, 5) }]));
  assert.deepEqual([skin.name, skin.settings.hitPrefix, skin.settings.scorePrefix], ['Skin', 'default', 'score']);
  assert.equal(await skin.files['skin.ini'].text(), '');
  assert.equal(skin.count, 2);
  const again = await OsuSkin.build(skin.files);
  assert.equal(again.count, 2);
  assert.equal((await OsuSkin.build({})).count, 0);
});
