// The speedrun reel's clock: plays one after another with a review after each, segments filled
// in late, and the run's time and pp as they stand at the position.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Reel, REVIEW_MS } = require(path.join(__dirname, '..', '..', '..', 'ui', 'run-reel.js'));

const player = (duration) => ({ duration, pos: 0, seek(p) { this.pos = p; } });

test('the reel runs through each play and its review, the run clock standing still in reviews', () => {
  const a = player(60000), b = player(30000);
  const r = new Reel({ kind: 'target' }, [{ map: { title: 'A' } }, { map: { title: 'B' } }]);
  assert.equal(r.duration, 2 * REVIEW_MS, 'pending segments are their reviews alone');
  r.fill(0, { player: a, pp: 100 });
  r.fill(1, { player: b, pp: 50 });
  assert.equal(r.duration, 90000 + 2 * REVIEW_MS);
  assert.deepEqual(r.ticks, [0, 60000 + REVIEW_MS]);
  r.seek(30000);
  assert.deepEqual([r.phase.i, r.phase.review, a.pos, r.live.ms, r.live.pp], [0, false, 30000, 30000, 0]);
  r.seek(61000);
  assert.deepEqual([r.phase.review, r.live.ms, r.live.pp], [true, 60000, 100]);
  r.seek(60000 + REVIEW_MS + 5000);
  assert.deepEqual([r.phase.i, b.pos, r.live.ms, r.live.pp, r.seg.map.title], [1, 5000, 65000, 100, 'B']);
  r.play(); r.speed = 2; r.tick(1e9);
  assert.deepEqual([r.pos, r.playing], [r.duration, false]);
  r.play();
  assert.equal(r.pos, 0, 'play at the end starts over');
  r.fill(5, { player: a });
  assert.equal(r.segs.length, 2, 'an index out of range is ignored');
});
