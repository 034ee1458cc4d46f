// The frame arithmetic of the live link, in node alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const FrameDelta = createRequire(import.meta.url)('../../../ui/frame-delta.js');

test('clean rounds accuracy and stars to 2 decimals and progress to 3, halves up, numbers only', () => {
  const cases = [
    [{ ac: 98.765, sr: 5.555, pr: 0.0005 }, { ac: 98.77, sr: 5.56, pr: 0.001 }],
    [{ ac: 99.994, sr: 4, pr: 0.12345 }, { ac: 99.99, sr: 4, pr: 0.123 }],
    [{ ac: '98.765', sr: null, st: 'menu' }, { ac: '98.765', sr: null, st: 'menu' }],
    [{ t: 'f', sc: 1234.5, pr: 1 }, { t: 'f', sc: 1234.5, pr: 1 }],
  ];
  for (const [input, want] of cases) {
    const copy = JSON.parse(JSON.stringify(input));
    assert.deepEqual(FrameDelta.clean(input), want, JSON.stringify(input));
    assert.deepEqual(input, copy, 'the frame itself is left as it was');
  }
});

test('diff names each field whose type or value changed, never one the new frame lacks', () => {
  const play = { t: 'f', st: 'playing', b: 7, md: 'HD', sc: 1000, cb: 3, ac: 100, pr: 0.1, ms: 0, pp: 5 };
  const cases = [
    ['nothing moved: the keepalive', play, { ...play }, { t: 'g' }],
    ['the moving numbers', play, { ...play, sc: 1500, cb: 4, pr: 0.2 }, { t: 'g', sc: 1500, cb: 4, pr: 0.2 }],
    ['a number that became text', play, { ...play, b: '7' }, { t: 'g', b: '7' }],
    ['leaving the play', play, { t: 'f', st: 'menu', b: 8, md: 'HD' }, { t: 'g', st: 'menu', b: 8 }],
    ['a field that appears', { t: 'f', st: 'menu', b: 8 }, { t: 'f', st: 'playing', b: 8, sc: 0 }, { t: 'g', st: 'playing', sc: 0 }],
    ['no frame before', null, { t: 'f', st: 'menu' }, { t: 'g', st: 'menu' }],
  ];
  for (const [name, prev, next, want] of cases) assert.deepEqual(FrameDelta.diff(prev, next), want, name);
});
