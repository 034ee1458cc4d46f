// The cards' markup is what it was before escaping and number grouping were made faster: every
// card of the kept table in every mode, character for character (cards-kept.mjs makes the table),
// and the two helpers against the expressions they replaced on values of every shape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { markup, KEPT } from './cards-kept.mjs';

const require = createRequire(import.meta.url);
const RC = require('../../../ui/replay-cards.js');

test('every kept card comes out character for character', () => {
  const kept = JSON.parse(readFileSync(KEPT, 'utf8'));
  const now = markup(RC);
  for (const part of ['recs', 'files']) {
    assert.equal(now[part].length, kept[part].length);
    now[part].forEach((row, i) => row.forEach((html, m) => assert.equal(html, kept[part][i][m], part + ' ' + i + ' mode ' + m)));
  }
});

test('escaping and grouping give what the plain expressions gave', () => {
  const oldEsc = (v) => (v == null ? '' : String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;'));
  const texts = [null, undefined, '', 'plain', '&', '&amp;', '<<>>', '"\'', 'a<b>c&d"e\'f', '😀&😀', 'x'.repeat(300) + '<', 0, -0, 12.5, NaN,
    true, { toString: () => '<o>' }, ['a', '<b>']];
  for (const v of texts) assert.equal(RC.esc(v), oldEsc(v), JSON.stringify(String(v)));
  const nums = [0, -0, 0.4, -0.4, -0.6, 0.5, -0.5, 1.5, 999, 1000, -1000, 999999.5, 1234567, -1234567.8, 2 ** 53 - 1, 2 ** 53 + 2, 1e15, 9.99e20, 1e21, -1e21,
    1e300, NaN, Infinity, -Infinity, '1234', 'x', null, undefined, '', '1e3', ' 42 ', [7], true];
  const oldGroup = (v) => { const x = Number(v); return Math.round(Number.isFinite(x) ? x : 0).toLocaleString('en-US'); };
  for (const v of nums) assert.equal(RC.group(v), oldGroup(v), String(v));
});
