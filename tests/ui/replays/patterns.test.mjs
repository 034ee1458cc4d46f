// Patterns in node: note kinds on maps made here and on a real map, where events land, the
// unstable rate in real time, and which sentences a session's analysis says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const P = require('../../../ui/patterns.js');
const OsuMap = require('../../../ui/osumap.js');

const circle = (t, x, y = 0) => ({ kind: 'circle', t, end: t, x, y });
// count circles, gap ms apart, step px apart along x.
const row = (count, gap, step, t0 = 1000) => Array.from({ length: count }, (_, i) => circle(t0 + i * gap, i * step));

test('runs: five close notes a stream, four a burst, two stay other; the limits are inclusive', () => {
  const cases = [
    [row(5, 100, 80), 'stream'], [row(4, 100, 80), 'burst'], [row(3, 125, 90), 'burst'], [row(2, 100, 80), 'other'],
    [row(3, 126, 90), 'other'], [row(3, 125, 91), 'other'], [row(3, 0, 10), 'other'],
  ];
  for (const [objects, kind] of cases) {
    const kinds = P.classify({ objects });
    assert.equal(kinds[0], kind, JSON.stringify(objects.slice(0, 2)));
  }
  const mixed = P.classify({ objects: [...row(5, 100, 80, 1000), { kind: 'spinner', t: 2000, end: 4000, x: 256, y: 192 }, circle(4100, 0)] });
  assert.deepEqual(mixed, ['stream', 'stream', 'stream', 'stream', 'stream', 'spinner', 'other']);
  assert.deepEqual(P.classify(null), []);
});

test('jumps by distance and speed; a slider measured from where its ball ends', () => {
  assert.equal(P.classify({ objects: [circle(0, 0), circle(300, 120)] })[1], 'jump');
  assert.equal(P.classify({ objects: [circle(0, 0), circle(400, 120)] })[1], 'other');
  const slider = (slides) => ({ kind: 'slider', t: 0, end: 200, x: 0, y: 0, slides, path: [{ x: 0, y: 0 }, { x: 200, y: 0 }] });
  // The next note sits 120 px from the head and 80 px from the tail, 300 ms after the slider ends.
  const next = circle(500, 120);
  assert.deepEqual(P.classify({ objects: [slider(2), next] }), ['slider', 'jump']);
  assert.deepEqual(P.classify({ objects: [slider(1), next] }), ['slider', 'other']);
});

test('events find their notes', () => {
  const objs = [circle(700, 0), circle(1050, 0), { kind: 'slider', t: 2000, end: 2500, x: 0, y: 0, slides: 1, path: [{ x: 0, y: 0 }] }, circle(4000, 0)];
  const cases = [
    [1000, 0, 1, 'a note to come counts 200 ms farther: 1050 wins over 700'],
    [760, 0, 0, 'a note just gone by'],
    [2600, 0, 2, 'a slider judged at its end'],
    [1300, 1, 1, 'a 100 within 260 ms'],
    [1320, 1, -1, 'a 100 270 ms from every note'],
    [2550, 3, 2, 'a slider break while the slider is held'],
    [2850, 3, 2, 'a slider break 350 ms after a slider ends'],
    [2950, 3, -1, 'a slider break 450 ms after'],
  ];
  for (const [t, kind, want, what] of cases) assert.equal(P.objectAt(objs, t, kind), want, what);
  const counts = P.playPatterns({ objects: [...objs, { kind: 'spinner', t: 5000, end: 6000, x: 256, y: 192 }] }, [[1000, 0], [1331, 1], [2550, 3], [5500, 1], [4000, 2]], null);
  assert.deepEqual(counts.misses, { stream: 0, burst: 0, jump: 0, slider: 0, other: 1 });
  assert.equal(counts.n50.other, 1);
  assert.equal(counts.sliderbreaks, 1);
  assert.equal(counts.unplaced, 2, 'the 100 near nothing and the one on a spinner');
  assert.equal(P.playPatterns({ objects: objs }, [], 1500).notes.other, 2, 'notes up to the time reached');
});

test('a real map: every object classified, spinners never counted', () => {
  const map = OsuMap.parse(readFileSync(new URL('../../fixtures/maps/2785319.osu', import.meta.url), 'utf8'));
  const kinds = P.classify(map);
  assert.equal(kinds.length, map.objects.length);
  assert.ok(map.objects.length > 100);
  for (let i = 0; i < kinds.length; i++) {
    assert.ok(['stream', 'burst', 'jump', 'slider', 'spinner', 'other'].includes(kinds[i]));
    assert.equal(kinds[i] === 'spinner', map.objects[i].kind === 'spinner', 'index ' + i);
  }
  const counts = P.playPatterns(map, [], null);
  const total = P.KINDS.reduce((a, k) => a + counts.notes[k], 0);
  assert.equal(total, map.objects.filter((o) => o.kind !== 'spinner').length);
  assert.ok(counts.notes.jump > 0 && counts.notes.slider > 0, JSON.stringify(counts.notes));
});

test('unstable rate in real time', () => {
  assert.equal(P.trueUr(150, 'HDDT'), 100);
  assert.equal(P.trueUr(150, 'NC'), 100);
  assert.equal(P.trueUr(100, 'HT'), 133);
  assert.equal(P.trueUr(100, ''), 100);
  assert.equal(P.trueUr(null, 'DT'), null);
});

const play = (o) => ({ beatmap_id: 1, outcome: 'pass', n300: 100, n100: 0, n50: 0, ur: 0, mods: '', ...o });
test('the session analysis: best, personal bests, tries, consistency, timing', () => {
  const plays = [
    play({ beatmap_id: 1, title: 'A', outcome: 'fail', progress: 0.7, pp: 0 }),
    play({ beatmap_id: 1, title: 'A', pp: 200, score: 5 }),
    play({ beatmap_id: 2, title: 'B', pp: 250, score: 1 }),
    play({ beatmap_id: 2, title: 'B', pp: 250, score: 9 }),
    play({ beatmap_id: 3, title: 'C', outcome: 'quit' }),
  ];
  const a = P.report({ plays, before: { 1: { pp: 210 }, 2: { pp: 100 } } });
  assert.equal(a.best, plays[3], 'most pp, then more score');
  assert.deepEqual(a.pbs.map((p) => [p.play, p.first]), [[plays[3], false]], 'map 1 stays under its old best');
  assert.deepEqual(a.tries.map((t) => [t.beatmap_id, t.tries, t.passedAt]), [[1, 2, 2], [2, 2, 1], [3, 1, null]]);
  assert.deepEqual(a.fails, [0.7]);
  const urs = (list) => P.report({ plays: list.map((ur) => play({ ur })) });
  const six = urs([100, 100, 120, 120, 130, 130]);
  assert.deepEqual([six.urFirst, six.urLast], [100, 130]);
  assert.deepEqual(six.notes.map((n) => n.kind), ['fatigue']);
  assert.deepEqual(urs([130, 130, 120, 120, 100, 100]).notes.map((n) => n.kind), ['warmup']);
  assert.equal(urs([100, 100, 120, 130, 130]).urFirst, null, 'five timed plays say nothing');
  const timing = (mean) => P.report({ plays: [play({ hit_mean: mean, hit_early: -8, hit_late: 6 })] }).notes.map((n) => n.text);
  assert.deepEqual(timing(-2.9), []);
  assert.match(timing(-3.0)[0], /^You hit 3\.0 ms early on average\. Tapping a touch later/);
  assert.match(timing(4.25)[0], /^You hit 4\.3 ms late .* touch earlier/);
});

test('verdict rules: aim, tap and even need 40 notes; one sentence of each pair', () => {
  const kinds = (jumpNotes, jumpMiss, streamNotes, streamMiss, extra = {}) => ({
    notes: { jump: jumpNotes, stream: streamNotes, burst: 0, slider: 0, other: 0 },
    misses: { jump: jumpMiss, stream: streamMiss, burst: 0, slider: extra.sliderMiss || 0, other: 0 }, sliderbreaks: extra.sb || 0 });
  const say = (k, fails = []) => P.verdict({ kinds: k, fails }).map((n) => n.kind);
  assert.deepEqual(say(kinds(100, 10, 100, 2)), ['aim']);
  assert.equal(P.verdict({ kinds: kinds(100, 10, 100, 2), fails: [] })[0].text,
    'Jumps cost you the most: you missed 10.0% of jump notes against 2.0% in streams. Aim is the thing to work on.');
  assert.deepEqual(say(kinds(100, 2, 200, 10)), ['tap']);
  assert.deepEqual(say(kinds(100, 3, 100, 4)), ['even']);
  assert.match(P.verdict({ kinds: kinds(1000, 4, 1000, 5), fails: [] })[0].text, /\(0\.40%\) and streams \(0\.50%\)/);
  assert.deepEqual(say(kinds(1000, 3, 1000, 4)), [], 'neither rate above 0.4%');
  assert.deepEqual(say(kinds(39, 10, 100, 0)), []);
  assert.deepEqual(say(kinds(100, 0, 100, 0)), [], 'no misses at all');
  assert.deepEqual(say(kinds(0, 0, 0, 0, { sb: 5, sliderMiss: 4 })), ['sliders']);
  assert.deepEqual(say(kinds(0, 0, 0, 0, { sb: 5, sliderMiss: 5 })), []);
  assert.deepEqual(say(kinds(0, 0, 0, 0), [0.7, 0.8, 0.1, 0.2]), ['endurance']);
  assert.deepEqual(say(kinds(0, 0, 0, 0), [0.1, 0.2, 0.5, 0.7]), ['start']);
  assert.deepEqual(say(kinds(0, 0, 0, 0), [0.1, 0.2, 0.7]), []);
});

test('kinds over a session: a failed play counts the notes it reached', () => {
  const map = { objects: row(10, 300, 0, 1000) };
  const plays = [play({ beatmap_id: 7, outcome: 'fail', progress: 0.5, length_ms: 1000 + 2700, events: [[1000, 0]] }),
    play({ beatmap_id: 7, events: null }), play({ beatmap_id: 8, events: [] })];
  const a = P.report({ plays, maps: { 7: map } });
  assert.equal(a.analysed, 1);
  assert.equal(a.kinds.notes.other, 5, 'up to 1000 + 0.5 × 2700 ms');
  assert.equal(a.kinds.misses.other, 1);
});
