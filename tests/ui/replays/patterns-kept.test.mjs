// The session analysis answers as it always has on the fixture maps: each map's kinds, events
// placed on their notes, and a whole session's report, against the answers kept before the
// analysis was made faster (patterns-kept.mjs says how they are made).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { analyse, KEPT } from './patterns-kept.mjs';

const require = createRequire(import.meta.url);
const Patterns = require('../../../ui/patterns.js');
const OsuMap = require('../../../ui/osumap.js');

test('the fixture maps analysed as the kept answers say', () => {
  const kept = JSON.parse(readFileSync(KEPT, 'utf8'));
  const now = JSON.parse(JSON.stringify(analyse(Patterns, OsuMap)));
  assert.ok(Object.keys(kept.kinds).length >= 5, 'several fixture maps read');
  for (const name of Object.keys(kept.kinds)) assert.deepEqual(now.kinds[name], kept.kinds[name], name);
  assert.deepEqual(now.placed, kept.placed);
  assert.deepEqual(now.report, kept.report);
});
