// ReplayCards in node: the formatter and grade tables, and hostile service data that must come out
// escaped or dropped, never as markup of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { JSDOM } from 'jsdom';

const require = createRequire(import.meta.url);
const RC = require('../../../ui/replay-cards.js');

test('sizes, lengths, ages and counts read as the cards write them', () => {
  const now = 1_700_000_000_000;
  const cases = [
    ['mb', 0, '0 KB'], ['mb', 100, '1 KB'], ['mb', 104857, '102 KB'], ['mb', 1048576, '1.0 MB'], ['mb', 31457280, '30 MB'],
    ['mb', 'x', '0 KB'],
    ['dur', 59400, '0:59'], ['dur', 59600, '1:00'], ['dur', 3600000, '1:00:00'], ['dur', -5, '0:00'], ['dur', 3725000, '1:02:05'],
    ['many', 999, '999'], ['many', 1250, '1.3K'], ['many', 1000, '1K'], ['many', 10000, '10K'], ['many', 2500000, '2.5M'], ['many', 12000000, '12M'],
  ];
  for (const [fn, arg, want] of cases) assert.equal(RC[fn](arg), want, fn + '(' + arg + ')');
  const agoCases = [[59, 'just now'], [61, '1 minute ago'], [7200, '2 hours ago'], [6 * 86400, '6 days ago'], [13 * 86400, '1 week ago'],
    [29 * 86400, '4 weeks ago'], [40 * 86400, '1 month ago'], [400 * 86400, '1 year ago'], [-50, 'just now']];
  for (const [s, want] of agoCases) assert.equal(RC.ago(now - s * 1000, now), want, s + ' s');
  const places = [[3, '3rd'], [1, '1st'], [999, '#999'], [1299, '#1.2k'], [12999, '#12k']];
  for (const [n, want] of places) assert.equal(RC.placeText(n).text, want, 'place ' + n);
  assert.equal(RC.placeText(0), null);
  assert.equal(RC.placeChip(0), '');
  assert.match(RC.placeChip(1299, 5000, 'its map\'s leaderboard'), /title="#1,299 of 5,000 on its map&#39;s leaderboard">#1\.2k</);
  assert.equal(RC.mapName({ artist: 'A', title: 'T', version: 'Hard' }), 'A - T [Hard]');
  assert.equal(RC.mapName({ title: 'T' }), 'T');
  assert.equal(RC.mapName({ artist: 'A' }), '');
});

test('the grade of a replay file: osu!stable rule from the hits, osu!lazer grade as given', () => {
  const cases = [
    [{ n300: 100 }, 'SS', false],
    [{ n300: 95, n100: 5 }, 'S', false],
    [{ n300: 95, n100: 3, n50: 2 }, 'A', false],
    [{ n300: 95, n100: 4, nmiss: 1 }, 'A', false],
    [{ n300: 85, n100: 15 }, 'A', false],
    [{ n300: 85, n100: 14, nmiss: 1 }, 'B', false],
    [{ n300: 95, n100: 5, mods: 'HDHR' }, 'S', true],
    [{ n300: 100, mods: 'FL' }, 'SS', true],
    [{ n300: 85, n100: 15, mods: 'HD' }, 'A', false],
    [{ n300: 61, n100: 39 }, 'C', false],
    [{ n300: 60, n100: 40 }, 'D', false],
    [{}, 'D', false],
    [{ rank: 'XH', n300: 1 }, 'SS', true], [{ rank: 'X' }, 'SS', false], [{ rank: 'SH' }, 'S', true], [{ rank: 'A' }, 'A', false],
  ];
  for (const [f, g, silver] of cases) assert.deepEqual(RC.gradeOf(f), { g, silver }, JSON.stringify(f));
});

test('a speedrun picture names its category and figure', () => {
  const shot = (i) => RC.runShot(i).replace(/<[^>]+>/g, '|').split('|').filter(Boolean);
  assert.deepEqual(shot({ kind: 'target', target_pp: 1000, duration_ms: 754321, total_pp: 1003.27 }), ['osu!', ' ', '1kPP%', '12:34.32', '1003.3 / 1000pp']);
  assert.ok(shot({ kind: 'target', target_pp: 1500, duration_ms: 3723456 }).includes('1500PP%'));
  assert.ok(shot({ kind: 'target', target_pp: 1500, duration_ms: 3723456 }).includes('1:02:03.45'));
  assert.deepEqual(shot({ kind: 'timed', limit_min: 60, total_pp: 812.44, plays: 1 }).slice(2), ['60-min total pp', '812.4pp', '1 map']);
});

test('what a recording was, bit by bit', () => {
  const ranked = { kind: 'ranked', started_at: 0, ended_at: 610000, info: { queue: '2v2rx', rounds: [{}, {}, {}], winner: 2,
    teams: { 1: [{ username: 'A' }], 2: [{ username: 'B' }, { username: 'C' }] } } };
  assert.equal(RC.about(ranked, false), 'Ranked 2v2 Relax · 3 rounds · B & C won · 10:10');
  assert.equal(RC.about({ kind: 'ranked', info: { queue: 'x', rounds: [{}] } }, false), 'Ranked x · 1 round · no contest');
  assert.equal(RC.about({ kind: 'clip', info: { from: 1000, to: 31000 } }, false), 'Clip of a replay · 0:30');
  assert.equal(RC.about({ kind: 'run', info: { total_pp: 412.6, duration_ms: 600000, player: { username: 'P' } } }, false), '413pp · 10:00 · P');
  assert.equal(RC.about({ kind: 'duel', bytes: 2048, mine: {}, info: { map: { title: 'T', version: 'V' } } }, false), '1v1 duel · T [V] · 2 KB');
});

test('hostile service data comes out escaped, or is dropped', () => {
  const evil = '<img src=x onerror=alert(1)>"\'';
  const cards = [
    RC.rec({ id: 5, kind: 'duel', title: evil, info: { map: { title: evil, version: evil, beatmapset_id: '1;x' } },
      owners: [{ id: 7, username: evil, avatar_url: 'javascript:alert(1)' }], social: { views: 3 } }),
    RC.rec({ id: 5, kind: 'duel', title: evil, owners: [{ id: '7" onclick="x', username: 'u', avatar_url: 'https://x.test/a.png" onerror="y' }] }, { grid: false, tag: evil }),
    RC.file({ id: 9, map: { title: evil, artist: evil, version: evil, beatmapset_id: '1;x', status: evil }, mods: evil, speed: evil,
      player: { id: 3, username: evil }, user: { id: 4, username: evil }, others: true, n300: 1, thumb: ['status', 'mods', evil], clip: { name: evil } }, { own: false }),
    RC.file({ id: 9, map: { title: evil, beatmapset_id: 1e21 } }, { grid: false }),
  ];
  for (const html of cards) {
    const doc = new JSDOM('<body>' + html + '</body>').window.document;
    assert.equal(doc.querySelectorAll('img[onerror], [onclick], [onerror], script').length, 0, html);
    for (const img of doc.querySelectorAll('img')) assert.match(img.getAttribute('src'), /^https:\/\//);
    for (const el of doc.querySelectorAll('[style]')) assert.doesNotMatch(el.getAttribute('style'), /1;x|javascript/);
    for (const a of doc.querySelectorAll('[data-rpl-user]')) assert.match(a.getAttribute('data-rpl-user'), /^\d+$/);
    assert.ok(doc.body.textContent.includes('<img src=x onerror=alert(1)>') || html.includes('&lt;img'), 'the text shows as written');
  }
  const first = new JSDOM('<body>' + cards[0] + '</body>').window.document;
  assert.equal(first.querySelector('.rc-av img').getAttribute('src'), 'https://a.ppy.sh/7', 'a javascript: avatar falls back to the id');
  assert.equal(first.querySelector('[data-rpl-watch]').getAttribute('style'), null, 'no cover from "1;x"');
  assert.equal(RC.cover(1234), ' style="--cover:url(&quot;https://assets.ppy.sh/beatmaps/1234/covers/card@2x.jpg&quot;)"');
  assert.equal(RC.cover(0) + RC.cover('1;x') + RC.cover(-3) + RC.cover(1.5), '');
});
