// The activity feed's markup: kinds, day headings from local midnight, live items, escaping.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { JSDOM } from 'jsdom';

const require = createRequire(import.meta.url);
const ActivityFeed = require('../../../ui/activity-feed.js');

// A fixed "now" at 15:00 local time, so that midnight lies 15 hours back.
const NOW = new Date(2026, 10, 20, 15, 0, 0).getTime();
function at(fn) {
  const real = Date.now;
  Date.now = () => NOW;
  try { return fn(); } finally { Date.now = real; }
}
const dom = (html) => new JSDOM('<body>' + html + '</body>').window.document;
const user = { id: 7, username: 'Lumen' };
const replay = (id, when, extra = {}) => ({ kind: 'replay', at: when, user, ref: { kind: 'replay', id, key: 'k' + id, set: 99, map: 'Map ' + id }, ...extra });

test('items fall under Today, Yesterday, This week and Earlier by local days', () => {
  const hour = 3600000;
  const items = [
    replay(1, NOW - 2 * hour),            // today
    replay(2, NOW - 16 * hour),           // 23:00 yesterday
    replay(3, NOW - 3 * 24 * hour),       // this week
    replay(4, NOW - 8 * 24 * hour),       // eight days ago
  ];
  const doc = dom(at(() => ActivityFeed.html(items)));
  const headings = [...doc.querySelectorAll('.af-h')].map((h) => h.textContent);
  assert.deepEqual(headings, ['Today', 'Yesterday', 'This week', 'Earlier']);
  const ids = [...doc.querySelectorAll('.af-sec')].map((s) => [...s.querySelectorAll('[data-chw]')].map((c) => c.getAttribute('data-id')));
  assert.deepEqual(ids, [['1'], ['2'], ['3'], ['4']]);
  assert.match(doc.querySelector('.af-desc').textContent, /shared a replay · 2h$/);
});

test('a feed of live items only shows the live section and no grid', () => {
  const live = { kind: 'live', at: NOW, user, live: { map: 'Blue Zenith', watchers: 3 } };
  const doc = dom(at(() => ActivityFeed.html([live])));
  assert.equal(doc.querySelectorAll('.af-live .af-live-card').length, 1);
  assert.equal(doc.querySelector('.af-grid'), null);
  assert.equal(doc.querySelector('[data-player]').getAttribute('data-player'), '7');
  assert.equal(doc.querySelector('.af-live-w').textContent, '3 watching');
  const idle = dom(ActivityFeed.liveCard({ kind: 'live', user, live: { map: 'x', watchers: 0 } }));
  assert.equal(idle.querySelector('.af-live-w').textContent, 'Watch');
});

test('empty, loading and the texts of each kind', () => {
  assert.match(ActivityFeed.html(null), /Loading…/);
  assert.match(ActivityFeed.html([], { following: 3 }), /Nothing new yet/);
  assert.match(ActivityFeed.html([], {}), /Follow players to fill this/);
  const items = [
    { kind: 'clip', at: NOW - 60000, user, ref: { kind: 'clip', id: 2, clip: 'The jump', map: 'Map' } },
    { kind: 'rec', at: NOW - 60000, user, ref: { kind: 'rec', id: 3, map: 'Duel map' } },
    { kind: 'odd', at: NOW - 60000, user, ref: { kind: 'replay', id: 4, map: 'M' } },
    { kind: 'run', at: NOW - 60000, user, run: { id: 11, key: 'target:1000:osu', kind: 'target', ms: 62000, pp: 1000.26 } },
    { kind: 'run', at: NOW - 60000, user, run: { id: 12, key: 'timed:5:osu', kind: 'timed', ms: 300000, pp: 412.35 } },
  ];
  const doc = dom(at(() => ActivityFeed.html(items, { compact: true, runAttr: 'data-run', runLabel: (k) => 'L:' + k, runTime: (ms) => 'T' + ms })));
  assert.equal(doc.querySelectorAll('.af-h').length, 0, 'compact has no day headings');
  const cards = [...doc.querySelectorAll('.af-card')];
  assert.deepEqual(cards.map((c) => c.querySelector('.af-tag').textContent), ['Clip', 'Match', 'Replay', 'Speedrun', 'Speedrun']);
  assert.equal(cards[0].querySelector('.af-title').textContent, 'The jump · Map');
  assert.match(cards[0].querySelector('.af-desc').textContent, /cut a clip · 1m$/);
  assert.match(cards[2].querySelector('.af-desc').textContent, /^Lumen · 1m$/);
  assert.equal(cards[3].querySelector('[data-run]').getAttribute('data-run'), '11');
  assert.equal(cards[3].querySelector('.af-runval').textContent, 'T62000', 'a sprint shows its time');
  assert.equal(cards[4].querySelector('.af-runval').textContent, '412.4pp', 'a timed run shows its pp');
  assert.equal(cards[3].querySelector('.af-title').textContent, 'L:target:1000:osu');
  const plain = dom(at(() => ActivityFeed.html([items[3]])));
  assert.equal(plain.querySelector('[data-chrun]').getAttribute('data-chrun'), '11');
  assert.equal(plain.querySelector('.af-runval').textContent, '1000.3pp', 'without runTime a sprint shows its pp');
});

test('limit, ages and the cover', () => {
  const many = Array.from({ length: 70 }, (_, i) => replay(i + 1, NOW - (i + 1) * 60000));
  assert.equal(dom(at(() => ActivityFeed.html(many))).querySelectorAll('.af-card').length, 60);
  assert.equal(dom(at(() => ActivityFeed.html(many, { limit: 6 }))).querySelectorAll('.af-card').length, 6);
  assert.deepEqual(['30000', String(90 * 60000), String(30 * 3600000), String(3 * 86400000)].map((d) => at(() => ActivityFeed.age(NOW - Number(d), NOW))), ['1m', '2h', '1d', '3d']);
  const shot = dom(at(() => ActivityFeed.html([replay(5, NOW)]))).querySelector('.af-shot');
  assert.match(shot.getAttribute('style'), /assets\.ppy\.sh\/beatmaps\/99\/covers\/card@2x\.jpg/);
});

test('texts from other players never become markup', () => {
  const evil = {
    kind: 'replay', at: NOW, user: { id: '3" onclick="x', username: `<img src=x onerror=alert(1)>'"`, avatar_url: '" onerror="x' },
    ref: { kind: 'replay"><b', id: '1 onmouseover=1', key: `a"b'c`, set: 'nope', map: '<script>x</script>' },
  };
  const doc = dom(at(() => ActivityFeed.html([evil])));
  assert.equal(doc.querySelectorAll('script, b:not(.af-name), [onclick], [onerror], [onmouseover]').length, 0);
  const shot = doc.querySelector('[data-chw]');
  assert.equal(shot.getAttribute('data-chw'), 'replay"><b');
  assert.equal(shot.getAttribute('data-key'), `a"b'c`);
  assert.equal(shot.getAttribute('data-id'), '0', 'numbers in attributes are forced to numbers');
  assert.equal(doc.querySelector('[data-prof]').getAttribute('data-prof'), '0');
  assert.equal(doc.querySelector('.af-name').textContent, `<img src=x onerror=alert(1)>'"`);
  assert.equal(shot.getAttribute('style'), null, 'no cover for a set that is not a number');
  assert.equal(ActivityFeed.esc(`&<>"'`), '&amp;&lt;&gt;&quot;&#39;');
});
