// The judge's rules on small hand-made maps and frames, where each case's expected result follows
// from the game's rules rather than from the code.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { OsuMap, OsrPlay } = require('./load.js');
const { mapText, buildPlay } = require('./play-builder.js');

const STABLE = { version: 20250108, lazer: null };
const LAZER = { version: 30000016, lazer: { rank: 'A', mods: [] } };

// A replay record as the reader returns it; frames given as [t, x, y, k].
function replay(frames, rules, extra = {}) {
  return {
    version: rules.version, lazer: rules.lazer, modsText: extra.modsText || '', score: 0, life: [],
    frames: frames.map(([t, x, y, k]) => ({ t, x, y, k })),
  };
}
const circle = (x, y, t, nc = true) => `${x},${y},${t},${nc ? 5 : 1},0,0:0:0:0:`;
const byObj = (judged) => new Map(judged.judgements.map((j) => [j.i, j]));

test('a press just past osu!stable\'s single-precision window edge finds the note already gone', () => {
  // OD 8.1: the window edge is 118.999996 ms under osu!stable and 119 under osu!lazer. Note A at
  // 1000 is never pressed; the press at 1120 aims at B (1130). osu!stable sees the frame before the
  // press (1119) past A's edge, so A is gone and B is hit; with a whole-ms edge A would still be
  // open and lock B.
  const map = OsuMap.parse(mapText({ od: 8.1, rows: [circle(100, 100, 1000), circle(400, 300, 1130)] }));
  const frames = [[500, 256, 192, 0], [1119, 400, 300, 0], [1120, 400, 300, 1], [1200, 400, 300, 0]];
  const j = byObj(OsrPlay.judge(map, replay(frames, STABLE)));
  assert.equal(j.get(0).kind, 0);
  assert.equal(j.get(0).t, 1119, 'missed at the first frame past the edge');
  assert.equal(j.get(1).kind, 300);
  assert.equal(j.get(1).err, -10);
});

test('presses far off their note', () => {
  const map = OsuMap.parse(mapText({ od: 5, ar: 9, rows: [circle(200, 200, 1000)] }));
  const cases = [
    // off, rules, expected judgement time, kind
    [-400, STABLE, null, 0], // ignored: the note runs out later
    [-400, LAZER, 600, 0],
    [-399, STABLE, 601, 0],
    [-399, LAZER, 601, 0],
  ];
  for (const [off, rules, at, kind] of cases) {
    const t = 1000 + off;
    const frames = [[t - 50, 200, 200, 0], [t, 200, 200, 1], [t + 30, 200, 200, 0], [1400, 200, 200, 0]];
    const jd = OsrPlay.judge(map, replay(frames, rules)).judgements[0];
    assert.equal(jd.kind, kind, `off ${off}`);
    assert.equal(jd.err, null);
    if (at === null) assert.ok(jd.t > 1000, `off ${off}: judged when it ran out, not at the press`);
    else assert.equal(jd.t, at, `off ${off}`);
  }
});

test('both buttons on one frame over two stacked notes hit both in turn', () => {
  const map = OsuMap.parse(mapText({ od: 5, rows: [circle(200, 200, 1000), circle(200, 200, 1010, false)] }));
  const frames = [[900, 200, 200, 0], [1005, 198, 198, 3], [1040, 198, 198, 0], [1400, 198, 198, 0]];
  for (const rules of [STABLE, LAZER]) {
    const j = OsrPlay.judge(map, replay(frames, rules));
    assert.deepEqual(j.judgements.map((x) => [x.i, x.kind, x.err]), [[0, 300, 5], [1, 300, -5]]);
  }
});

test('note lock: a press on the next note while the one before is open', () => {
  // OD 5: windows 50/100/150. Circles at 1000 and 1200, one press at 1100 on the second.
  const map = OsuMap.parse(mapText({ od: 5, rows: [circle(100, 100, 1000), circle(400, 300, 1200)] }));
  const frames = [[900, 400, 300, 0], [1100, 400, 300, 1], [1130, 400, 300, 0], [1500, 400, 300, 0]];
  const cases = [
    // rules, [first kind, first t], [second kind, second err]
    ['stable', STABLE, [0, null], [0, null]],
    ['lazer', LAZER, [0, 1100], [50, -100]],
    ['lazer + Classic (note lock kept)', { version: LAZER.version, lazer: { rank: 'A', mods: [{ acronym: 'CL' }] } }, [0, null], [0, null]],
    ['lazer + Classic without note lock', { version: LAZER.version, lazer: { rank: 'A', mods: [{ acronym: 'CL', settings: { classic_note_lock: false } }] } }, [0, 1100], [50, -100]],
  ];
  for (const [name, rules, first, second] of cases) {
    const jd = OsrPlay.judge(map, replay(frames, rules));
    const j = byObj(jd);
    assert.equal(j.get(0).kind, first[0], name);
    if (first[1] !== null) assert.equal(j.get(0).t, first[1], name);
    assert.equal(j.get(1).kind, second[0], name);
    assert.equal(j.get(1).err, second[1], name);
    assert.equal(jd.classic, name.includes('stable') || name.includes('Classic'), name);
  }
});

test('notes 3 ms apart do not lock each other; 4 ms apart they do', () => {
  for (const [gap, kind] of [[3, 300], [4, 0]]) {
    const map = OsuMap.parse(mapText({ od: 5, rows: [circle(100, 100, 1000), circle(400, 300, 1000 + gap)] }));
    const frames = [[900, 400, 300, 0], [1000 + gap, 400, 300, 1], [1040, 400, 300, 0], [1500, 400, 300, 0]];
    const j = byObj(OsrPlay.judge(map, replay(frames, STABLE)));
    assert.equal(j.get(1).kind, kind, `gap ${gap}`);
  }
});

test('osu!stable: a short slider\'s head is gone once the frame before the press reaches its end', () => {
  // 14 px at 1.4 × 100 px a beat of 500 ms: the slider runs 1000 → 1050.
  const map = OsuMap.parse(mapText({ od: 5, rows: ['200,200,1000,6,0,L|214:200,1,14'] }));
  assert.equal(Math.floor(map.objects[0].end), 1050);
  for (const [before, hit] of [[1049, true], [1050, false]]) {
    const frames = [[900, 200, 200, 0], [before, 200, 200, 0], [1060, 200, 200, 1], [1100, 200, 200, 0]];
    const jd = OsrPlay.judge(map, replay(frames, STABLE));
    assert.equal(jd.judgements[0].err, hit ? 60 : null, `frame before at ${before}`);
  }
});

test('a spinner too short for one spin is a 300 without turning', () => {
  const map = OsuMap.parse(mapText({ od: 5, rows: ['256,192,1000,12,0,1200'] }));
  const frames = [[900, 300, 192, 0], [1000, 300, 192, 1], [1100, 300, 192, 1], [1200, 300, 192, 1]];
  const jd = OsrPlay.judge(map, replay(frames, STABLE));
  assert.deepEqual(jd.judgements.map((j) => [j.kind, j.x, j.y]), [[300, 256, 192]]);
});

test('spinner progress by spins turned, capped per millisecond', () => {
  // OD 5: 150 spins a minute; 2 s need 5 spins.
  const map = OsuMap.parse(mapText({ od: 5, rows: ['256,192,1000,12,0,3000'] }));
  const spin = (radPerMs, cap) => {
    const f = [];
    for (let t = 1000; t <= 3000; t += 10) {
      const a = Math.min(cap, (t - 1000) * radPerMs);
      f.push([t, 256 + 80 * Math.cos(a), 192 + 80 * Math.sin(a), 1]);
    }
    return f;
  };
  const cases = [
    [0.02, Infinity, 300], // 40 rad ≈ 6.4 spins
    [0.0142, Infinity, 100], // 28.4 rad ≈ 4.52 spins (> 0.9 of 5)
    [0.0125, Infinity, 50], // 25 rad ≈ 3.98 spins (> 0.75)
    [0.01, Infinity, 0], // 20 rad ≈ 3.2 spins
  ];
  for (const [rate, cap, kind] of cases) {
    assert.equal(OsrPlay.judge(map, replay(spin(rate, cap), STABLE)).judgements[0].kind, kind, `rate ${rate}`);
  }
  // Turning faster than the game allows counts 0.05 rad a ms at most: 1 rad every 10 ms for half
  // a second is 50 rad turned but 25 rad counted (3.98 spins of 5: a 50).
  const fast = [];
  for (let t = 1000, a = 0; t <= 3000; t += 10, a += t <= 1500 ? 1 : 0) fast.push([t, 256 + 80 * Math.cos(a), 192 + 80 * Math.sin(a), 1]);
  assert.equal(OsrPlay.judge(map, replay(fast, STABLE)).judgements[0].kind, 50);
  const noButton = fast.map(([t, x, y]) => [t, x, y, 0]);
  assert.equal(OsrPlay.judge(map, replay(noButton, STABLE)).judgements[0].kind, 0, 'no button: no spin');
});

test('a replay without frames misses every note and spinner', () => {
  const map = OsuMap.parse(mapText({ od: 5, rows: [circle(100, 100, 1000), '200,200,2000,2,0,L|300:200,1,100', '256,192,3000,12,0,6000'] }));
  for (const rules of [STABLE, LAZER]) {
    const jd = OsrPlay.judge(map, replay([], rules));
    assert.deepEqual(jd.counts, { n300: 0, n100: 0, n50: 0, nmiss: 3 });
    assert.equal(jd.maxCombo, 0);
  }
});

test('health with Easy\'s lives, no-fail mods and sudden death', () => {
  // HP 10 halved by Easy: drain difficulty 5, a miss costs 0.125.
  const rows = [];
  for (let q = 0; q < 40; q++) rows.push(circle(100 + (q % 5) * 60, 200, 1000 + q * 100, q % 8 === 0));
  const map = OsuMap.parse(mapText({ hp: 10, rows }));
  const events = map.objects.map((o) => ({ t: o.t, n: o.t, i: o.i, w: 0 }));
  const revivals = (pts) => pts.filter((p, q) => q > 0 && pts[q - 1][0] === p[0] && pts[q - 1][1] <= 1e-9 && p[1] === 1).length;
  const ez = OsrPlay.lifeOf(map, { modsText: 'EZ', lazer: null }, events);
  assert.equal(revivals(ez.pts), 2, 'two lives used');
  assert.ok(ez.dead !== null);
  const ez5 = OsrPlay.lifeOf(map, { modsText: '', lazer: { mods: [{ acronym: 'EZ', settings: { retries: 0 } }] } }, events);
  assert.equal(revivals(ez5.pts), 0);
  assert.ok(ez5.dead < ez.dead);
  const none = OsrPlay.lifeOf(map, { modsText: '', lazer: null }, events);
  assert.ok(none.dead !== null && none.dead < ez.dead);
  assert.equal(OsrPlay.lifeOf(map, { modsText: 'NF', lazer: null }, events).dead, null);
  // Sudden death fails on the first miss, whatever the health.
  const oneMiss = events.map((e, q) => ({ ...e, w: q === 5 ? 0 : 300 }));
  assert.equal(OsrPlay.lifeOf(map, { modsText: 'SD', lazer: null }, oneMiss).dead, map.objects[5].t);
  assert.equal(OsrPlay.lifeOf(map, { modsText: '', lazer: null }, oneMiss).dead, null);
  // Perfect fails on a 100.
  const one100 = events.map((e, q) => ({ ...e, w: q === 7 ? 100 : 300 }));
  assert.equal(OsrPlay.lifeOf(map, { modsText: 'PF', lazer: null }, one100).dead, map.objects[7].t);
});

test('the fail time of a failed osu!lazer replay', () => {
  const frames = [{ t: 0, x: 0, y: 0, k: 0 }, { t: 20000, x: 0, y: 0, k: 0 }];
  const lazerF = (extra = {}) => ({ version: 30000016, lazer: { rank: 'F', mods: [] }, modsText: '', life: [], frames, ...extra });
  const guess = 20000 - 1250;
  const cases = [
    ['dead 3 s before the guess: the guess wins', lazerF(), { dead: guess - 3000 }, guess],
    ['dead within 1.5 s: the judged death', lazerF(), { dead: guess - 1000 }, guess - 1000],
    ['no death known', lazerF(), { dead: null }, guess],
    ['DT slows through the fail for longer', lazerF({ modsText: 'DT', lazer: { rank: 'F', mods: [{ acronym: 'DT', settings: { speed_change: 1.2 } }] } }), null, 20000 - 1250 * 1.2],
    ['not failed', lazerF({ lazer: { rank: 'A', mods: [] } }), null, null],
    ['osu!stable', { version: 20250108, lazer: null, life: [], frames }, null, null],
    ['has its own health graph', lazerF({ life: [[0, 1]] }), null, null],
  ];
  for (const [name, rp, judged, want] of cases) assert.equal(OsrPlay.failOf(rp, judged), want, name);
});

test('speed and mods line', () => {
  const cases = [
    [{ modsText: '' }, 1, ''],
    [{ modsText: 'HDDT' }, 1.5, '+HDDT'],
    [{ modsText: 'NC' }, 1.5, '+NC'],
    [{ modsText: 'HT' }, 0.75, '+HT'],
    [{ modsText: 'HDDT', lazer: { mods: [{ acronym: 'HD' }, { acronym: 'DT', settings: { speed_change: 1.18 } }] } }, 1.18, '+HDDT 1.18×'],
    [{ modsText: 'DT', lazer: { mods: [{ acronym: 'DT', settings: { speed_change: 1.257 } }] } }, 1.257, '+DT 1.26×'],
    [{ modsText: 'HT', lazer: { mods: [{ acronym: 'DC', settings: { speed_change: 0.6 } }] } }, 0.6, '+HT 0.6×'],
    [{ modsText: 'DT', lazer: { mods: [{ acronym: 'DT', settings: { speed_change: 'fast' } }] } }, 1.5, '+DT'],
  ];
  for (const [rp, rate, line] of cases) {
    assert.equal(OsrPlay.rateOf(rp), rate, rp.modsText);
    assert.equal(OsrPlay.modsLine(rp), line, rp.modsText);
  }
});

test('score over the play: combo bonus, slider points and the file\'s score', () => {
  // Three circles hit 300 in a row on a map of all 5s with 3 notes over 2 s: difficulty
  // round((5 + 5 + 5 + 12) / 38 × 5) = 4. Points 300, 300 + ⌊300·0·4/25⌋, 300 + ⌊300·1·4/25⌋ = 348.
  const map = OsuMap.parse(mapText({ od: 5, cs: 5, hp: 5, rows: [circle(100, 100, 1000), circle(200, 100, 2000, false), circle(300, 100, 3000, false)] }));
  const judged = {
    judgements: map.objects.map((o) => ({ t: o.t, kind: 300, i: o.i })),
    combo: map.objects.map((o) => ({ t: o.t, add: 1 })),
  };
  assert.deepEqual(OsrPlay.scores(map, { modsText: '', score: 0 }, judged).map((p) => p.sc), [300, 600, 948]);
  // HD: × 1.06 on the combo part only: ⌊300·1·4·1.06/25⌋ = 50.
  assert.deepEqual(OsrPlay.scores(map, { modsText: 'HD', score: 0 }, judged).map((p) => p.sc), [300, 600, 950]);
  // A followed tick adds 10 with the combo it brings.
  const withTick = { judgements: judged.judgements, combo: [judged.combo[0], { t: 1500, add: 1, sb: false }, judged.combo[1], judged.combo[2]] };
  assert.deepEqual(OsrPlay.scores(map, { modsText: '', score: 0 }, withTick).map((p) => p.sc), [300, 658, 1054]);
  // osu!stable's score is counted, whatever the file says; osu!lazer's standardised score (and
  // ScoreV2) is another formula: there the curve is scaled to end on the file's score.
  assert.deepEqual(OsrPlay.scores(map, { modsText: '', score: 1896 }, judged).map((p) => p.sc), [300, 600, 948]);
  assert.deepEqual(OsrPlay.scores(map, { modsText: '', score: 1896, lazer: { rank: 'A' } }, judged).map((p) => p.sc), [600, 1200, 1896]);
  assert.deepEqual(OsrPlay.scores(map, { modsText: 'V2', score: 1896 }, judged).map((p) => p.sc), [600, 1200, 1896]);
});

test('score v1 of judged sliders and spinners: head, ticks, turn, end and spins', () => {
  // One slider alone (drain 0 s: the density term is 16): difficulty round((5 + 5 + 4 + 16) / 38 × 5)
  // = 4. Length 300 at 140 px a tick, two passes: head 30, four ticks 10, the turn 30, the end 30.
  const sliderMap = OsuMap.parse(mapText({ rows: ['100,100,1000,6,0,L|400:100,2,300'] }));
  const end = sliderMap.objects[0].end;
  const cases = [
    // all followed: combo 7 before the slider's 300: 130 + 300 + ⌊6 × 12 × 4⌋
    ['every part followed', {}, 130 + 300 + 288],
    // let go before the end: combo 6, 7 parts of 8 give a 100: 100 + 100 + ⌊5 × 4 × 4⌋
    ['the end let go', { 0: { release: end - 100 } }, 100 + 100 + 80],
  ];
  for (const [label, script, want] of cases) {
    const { replay } = buildPlay(sliderMap, script);
    const sc = OsrPlay.scores(sliderMap, replay, OsrPlay.judge(sliderMap, replay));
    assert.deepEqual(sc.map((p) => p.sc), [want], label);
  }

  // A 3 s spinner at OD 5 needs 7 turns; turned π/8 every 10 ms it makes 18.75. Turns 1 to 9
  // score 100; from 8.5 + 1.5 turns on, each whole turn scores 1100 instead: 9 × 100 + 9 × 1100,
  // then its 300 with no combo before it.
  const spinMap = OsuMap.parse(mapText({ rows: ['256,192,1000,12,0,4000'] }));
  const frames = [];
  for (let q = 0; q <= 300; q++) {
    const a = q * Math.PI / 8;
    frames.push([1000 + 10 * q, 256 + 100 * Math.cos(a), 192 + 100 * Math.sin(a), 1]);
  }
  const spun = OsrPlay.judge(spinMap, replay(frames, STABLE));
  assert.equal(spun.judgements[0].kind, 300);
  assert.deepEqual(OsrPlay.scores(spinMap, replay(frames, STABLE), spun).map((p) => p.sc), [900 + 9900 + 300]);
});

test('score v1\'s difficulty: breaks left out of the drain, whole seconds, halves to even', () => {
  // HP, CS and OD 1; three notes; a break from 2000 to 4800 between the second and the third:
  // drain (5000 − 1000 − 2800) / 1000 → 1 s, density 3 × 8 = 24 → 16; (3 + 16) / 38 × 5 = 2.5,
  // which the game rounds to 2. The third note: 300 + ⌊1 × 12 × 2⌋.
  const map = OsuMap.parse(mapText({ hp: 1, cs: 1, od: 1, breaks: [[2000, 4800]],
    rows: [circle(100, 100, 1000), circle(200, 100, 1500, false), circle(300, 100, 5000, false)] }));
  const judged = {
    judgements: map.objects.map((o) => ({ t: o.t, kind: 300, i: o.i })),
    combo: map.objects.map((o) => ({ t: o.t, add: 1 })),
  };
  assert.deepEqual(OsrPlay.scores(map, { modsText: '', score: 0 }, judged).map((p) => p.sc), [300, 600, 924]);
});

test('performance rows follow the objects in map order', () => {
  const map = OsuMap.parse(mapText({ rows: [circle(100, 100, 1000), '200,200,2000,2,0,L|300:200,1,100', circle(300, 100, 3000, false)] }));
  const judged = {
    judgements: [
      { t: 1000, kind: 300, i: 0 },
      { t: 2357, kind: 100, i: 1, ticks: 0, tail: 1, missed: [] },
      { t: 3100, kind: 0, i: 2 },
    ],
    combo: [{ t: 1000, add: 1 }, { t: 2000, add: 1 }, { t: 2321, add: 1 }, { t: 3100, add: 0 }],
  };
  assert.deepEqual(OsrPlay.ppStates(map, judged), {
    states: [[1, 0, 0, 0, 1, 0, 0], [1, 1, 0, 0, 3, 0, 1], [1, 1, 0, 1, 3, 0, 1]],
    times: [1000, 2357, 3100],
  });
});

test('a combo\'s last note adds health by how clean the combo was', () => {
  // Two combos of two notes. The second note ends the first combo: a clean combo adds 0.07 on top
  // of its 300's 0.03; with a 100 there the combo is at most "katu" clean: 0.011 + 0.05.
  const map = OsuMap.parse(mapText({ hp: 10, rows: [circle(100, 100, 1000), circle(200, 100, 3000, false), circle(300, 100, 5000), circle(400, 100, 7000, false)] }));
  const events = (second) => map.objects.map((o) => ({ t: o.t, n: o.t, i: o.i, w: o.i === 1 ? second : 300 }));
  const at3000 = (life) => life.pts.filter((p) => p[0] === 3000).pop()[1];
  const clean = OsrPlay.lifeOf(map, { modsText: '', lazer: null }, events(300));
  const katu = OsrPlay.lifeOf(map, { modsText: '', lazer: null }, events(100));
  assert.ok(Math.abs(at3000(clean) - at3000(katu) - (0.03 + 0.07 - 0.011 - 0.05)) < 1e-9);
  // Before a spinner (numbered 0) a note ends no combo: no bonus.
  const spun = OsuMap.parse(mapText({ hp: 10, rows: [circle(100, 100, 1000), circle(200, 100, 3000, false), '256,192,5000,12,0,6000'] }));
  const ev = (w2) => spun.objects.map((o) => ({ t: o.kind === 'spinner' ? o.end : o.t, n: o.kind === 'spinner' ? o.end : o.t, i: o.i, w: o.i === 1 ? w2 : 300 }));
  const a = OsrPlay.lifeOf(spun, { modsText: '', lazer: null }, ev(300));
  const b = OsrPlay.lifeOf(spun, { modsText: '', lazer: null }, ev(100));
  assert.ok(Math.abs(at3000(a) - at3000(b) - (0.03 - 0.011)) < 1e-9);
});
