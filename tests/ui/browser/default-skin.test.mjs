// The build's default skin (ui/skins/default.osk, drawn by tools/make_default_skin.cpp): every
// entry deflated at the archive's top level, every picture the replay picture asks for with its
// @2x twin twice the size, all 13 hit sounds decodable, and the skin reader opening it whole.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, blankPage } from '../../fakes/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const OSK = join(root, 'ui', 'skins', 'default.osk');
const built = existsSync(OSK);

const WANTED = ['hitcircle', 'hitcircleoverlay', 'approachcircle', 'sliderstartcircle', 'sliderstartcircleoverlay',
  'sliderendcircle', 'sliderendcircleoverlay', 'sliderb0', 'sliderb9', 'sliderb-nd', 'sliderb-spec', 'sliderfollowcircle',
  'sliderscorepoint', 'reversearrow', 'followpoint', 'cursor', 'cursortrail', 'cursormiddle', 'spinner-glow',
  'spinner-bottom', 'spinner-top', 'spinner-middle', 'spinner-middle2', 'spinner-approachcircle', 'spinner-clear',
  'spinner-spin', 'spinner-rpm', 'scorebar-bg', 'scorebar-colour', 'scorebar-marker', 'hit0', 'hit50', 'hit100',
  'hit100k', 'hit300', 'hit300g', 'hit300k', 'particle50', 'particle100', 'particle300', 'lighting', 'sliderpoint10',
  'sliderpoint30', 'inputoverlay-key', 'inputoverlay-background', 'score-comma', 'score-dot', 'score-percent', 'score-x',
  ...Array.from({ length: 10 }, (_, d) => 'default-' + d), ...Array.from({ length: 10 }, (_, d) => 'score-' + d),
  ...['nofail', 'easy', 'hidden', 'hardrock', 'suddendeath', 'perfect', 'doubletime', 'nightcore', 'halftime', 'flashlight',
    'relax', 'relax2', 'spunout', 'autoplay', 'cinema', 'scorev2', 'touchdevice', 'fadein', 'mirror', 'target'].map((m) => 'selection-mod-' + m)];
const SOUNDS = ['normal', 'soft', 'drum'].flatMap((s) => ['hitnormal', 'hitwhistle', 'hitfinish', 'hitclap'].map((k) => s + '-' + k)).concat('combobreak');

test('the archive: every entry deflated, all at the top level, nothing from outside the list', { skip: !built && 'build the mireloquin_default_skin target first' }, () => {
  const listing = execFileSync('bsdtar', ['-tvf', OSK], { encoding: 'utf8' }).trim().split('\n');
  const names = listing.map((l) => l.trim().split(/\s+/).pop());
  assert.ok(names.every((n) => !n.includes('/')), 'top level only');
  // The packing method of each entry, from the archive's central directory (8: deflate).
  const buf = readFileSync(OSK);
  const end = buf.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const count = buf.readUInt16LE(end + 10);
  const packed = [];
  for (let at = buf.readUInt32LE(end + 16), n = 0; n < count; n++) {
    packed.push(buf.readUInt16LE(at + 10));
    at += 46 + buf.readUInt16LE(at + 28) + buf.readUInt16LE(at + 30) + buf.readUInt16LE(at + 32);
  }
  assert.equal(packed.length, names.length);
  assert.ok(packed.every((m) => m === 8), [...new Set(packed)].join(','));
  for (const n of WANTED) assert.ok(names.includes(n + '.png') && names.includes(n + '@2x.png'), n);
  for (const s of SOUNDS) assert.ok(names.includes(s + '.ogg'), s);
  for (const f of ['skin.ini', 'mainhudcomponents.json', 'playfield.json', 'songselect.json']) assert.ok(names.includes(f), f);
});

test('in Chromium: the reader finds every picture, @2x twice the 1x, and decodes all 13 sounds', { skip: !built && 'build the mireloquin_default_skin target first' }, async () => {
  const browser = await launchChromium();
  try {
    const { page, errors } = await blankPage(browser);
    await page.addScriptTag({ content: readFileSync(join(root, 'ui', 'storyboard.js'), 'utf8') });
    await page.addScriptTag({ content: readFileSync(join(root, 'ui', 'osuskin.js'), 'utf8') });
    const got = await page.evaluate(async ({ b64, WANTED, SOUNDS }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const skin = await OsuSkin.fromOsk(bytes);
      const sizes = {};
      for (const n of WANTED) {
        const one = skin.files[n + '.png'], two = skin.files[n + '@2x.png'];
        if (!one || !two) { sizes[n] = null; continue; }
        const [a, b] = await Promise.all([createImageBitmap(one), createImageBitmap(two)]);
        sizes[n] = [a.width, a.height, b.width, b.height];
      }
      const ctx = new OfflineAudioContext(1, 44100, 44100);
      const decoded = {};
      for (const s of SOUNDS) {
        const blob = skin.sounds[s];
        try { decoded[s] = blob ? (await ctx.decodeAudioData(await blob.arrayBuffer())).duration : -1; } catch (e) { decoded[s] = -2; }
      }
      const el = (n) => { const p = skin.el(n); return p ? [p.s, p.w, p.h] : null; };
      const ini = skin.settings;
      return { sizes, decoded, hitcircle: el('hitcircle'), cursor: el('cursor'), combo: ini.combo, score: !!skin.score, digits: !!skin.digits,
        version: await skin.files['skin.ini'].text() };
    }, { b64: readFileSync(OSK).toString('base64'), WANTED, SOUNDS });
    assert.deepEqual(errors, []);
    for (const n of WANTED) {
      const s = got.sizes[n];
      assert.ok(s, n + ' found');
      assert.deepEqual([s[2], s[3]], [s[0] * 2, s[1] * 2], n + ' @2x twice the 1x');
    }
    for (const s of SOUNDS) assert.ok(got.decoded[s] > 0.05, `${s}: ${got.decoded[s]}`);
    assert.deepEqual(got.hitcircle, [2, 128, 128], 'the @2x picture preferred, sized in 1x pixels');
    assert.ok(got.cursor);
    assert.equal(got.combo.length, 4);
    assert.ok(got.score && got.digits, 'score and hit-circle fonts');
    assert.match(got.version, /Version: latest/);
  } finally {
    await browser.close();
  }
});
