// Up next without a page: sizing, the climb's length, the rows around a top play, the easing
// curve and what the service is asked about.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const N = require(path.join(__dirname, '..', '..', '..', 'ui', 'watch-next.js'));

test('three picks on a 1280 x 760 stage: each card between 220 and 428 px', () => {
  const s = N.size(1280, 760, 3);
  assert.equal(s.zoom, 1);
  assert.ok(s.card <= 428 && s.card >= 220, String(s.card));
  assert.equal(s.grid, s.card * 3 + 32);
  assert.equal(N.size(1280, 400, 1).card, 220, 'no room: the least');
  assert.equal(N.size(5000, 3000, 1).zoom, 2.2);
  assert.deepEqual([N.small(600, 800), N.small(800, 559), N.small(640, 560)], [true, true, false]);
});

test('the climb lasts 650 + 170 a row, at most 1500 ms; the whole rise adds the intro and landing', () => {
  assert.deepEqual([1, 4, 5, 9].map(N.climbMs), [820, 1330, 1500, 1500]);
  assert.equal(N.riseMs(4, false), 900 + 1330 + 1200);
  assert.equal(N.riseMs(0, false), 3000);
  assert.equal(N.riseMs(4, true), 3000, 'reduced motion');
});

test('a play at place 3 among six rows: places 1, 2, 4, 5, 6, 7 above it, rising 4 rows', () => {
  const others = ['p1', 'p2', 'p4', 'p5', 'p6', 'p7', 'p8', 'p9'];
  const a = N.around(others, 3, 6);
  assert.deepEqual([a.start, a.rows], [0, ['p1', 'p2', 'p4', 'p5', 'p6', 'p7']]);
  assert.equal(N.stepsOf(a.rows.length, 3, a.start), 4);
  const b = N.around(others, 8, 4);
  assert.deepEqual([b.start, b.rows], [4, ['p6', 'p7', 'p8', 'p9']]);
  assert.equal(N.stepsOf(4, 8, 4), 1);
});

test('the easing is cubic-bezier(0.3, 0.8, 0.2, 1): ends fixed, rising, early and fast', () => {
  assert.deepEqual([N.ease(0), N.ease(1)], [0, 1]);
  let prev = 0;
  for (let x = 0.05; x < 1; x += 0.05) { const y = N.ease(x); assert.ok(y >= prev, 'rises at ' + x); prev = y; }
  assert.ok(N.ease(0.3) > 0.6, 'most of the way early');
  assert.deepEqual([0, 0.5, 1].map(N.smooth), [0, 0.5, 1]);
});

test('what the service is asked about', () => {
  const cases = [
    [{ osr: { id: 5, key: 'k&x' } }, 'kind=file&id=5&token=k%26x'],
    [{ rec: { id: 9, token: '' } }, 'kind=rec&id=9'],
    [{ osr: { rp: { beatmapMd5: 'a'.repeat(32) } } }, 'md5=' + 'a'.repeat(32)],
    [{ osr: { rp: { beatmapMd5: 'xyz' } } }, ''],
    [null, ''],
  ];
  for (const [info, want] of cases) assert.equal(N.askOf(info), want);
});

test('star colours by band', () => {
  assert.deepEqual([1.9, 2.5, 3.9, 5, 6, 7.9, 9].map(N.starColor), ['#66ccff', '#4dffd5', '#7cff4f', '#ffd15c', '#ff8a5b', '#ff5e8a', '#c186ff']);
});
