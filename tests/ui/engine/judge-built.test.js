// Plays built from a script per object (tests/ui/engine/play-builder.js), written as real .osr
// files and read back, judged on real and small maps. The expected results come from the script.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const rosu = require('rosu-pp-js');
const { OsuMap, OsrPlay, fixture } = require('./load.js');
const { buildPlay, mapText } = require('./play-builder.js');

const LAZER = { rank: 'A', mods: [] };

// The drain search's target for a map's HP (no mods): range(0.99, 0.9, 0.4).
function lifeTarget(hp) {
  return hp > 5 ? 0.9 + (0.4 - 0.9) * (hp - 5) / 5 : hp < 5 ? 0.9 - (0.9 - 0.99) * (5 - hp) / 5 : 0.9;
}

function rosuMaxCombo(text) {
  const bm = new rosu.Beatmap(text);
  const attrs = new rosu.Difficulty().calculate(bm);
  const mc = attrs.maxCombo;
  attrs.free && attrs.free();
  bm.free && bm.free();
  return mc;
}

function assertPerfect(map, judged, label) {
  assert.deepEqual(judged.counts, { n300: map.objects.length, n100: 0, n50: 0, nmiss: 0 }, label);
  assert.ok(judged.combo.every((e) => e.add === 1), `${label}: no combo break`);
  assert.ok(judged.judgements.every((j) => !j.missed || !j.missed.length), `${label}: every tick followed`);
  assert.ok(judged.judgements.every((j) => j.kind !== 300 || map.objects[j.i].kind !== 'slider' || j.tail === 1), `${label}: every end followed`);
  assert.equal(judged.dead, null, `${label}: health holds`);
  // The drain search (as osu!lazer's) drains nothing over the step in which a break ends, while the
  // play drains again from the first object after the break: 2785319.osu opens with a spinner
  // there, so from that spinner on its health runs below the search's target (never out). The bound
  // is checked up to the first such step.
  let until = Infinity;
  for (const b of map.breaks || []) {
    const next = judged.judgements.find((j) => j.t > b.end);
    if (next) { until = b.end; break; }
  }
  const seen = judged.life.filter((p) => p[0] <= until);
  const lowest = Math.min(...seen.map((p) => p[1]));
  assert.ok(lowest >= lifeTarget(map.hp) - 0.01, `${label}: lowest health ${lowest}`);
}

for (const name of ['2785319.osu', 'sample-beatmap-osu.osu']) {
  test(`a perfect play on ${name}`, () => {
    const text = fs.readFileSync(fixture('maps', name), 'utf8');
    const map = OsuMap.parse(text);
    const want = rosuMaxCombo(text);
    for (const lazer of [null, LAZER]) {
      const { replay } = buildPlay(map, {}, { lazer });
      const judged = OsrPlay.judge(map, replay);
      const label = `${name} ${lazer ? 'lazer' : 'stable'}`;
      assertPerfect(map, judged, label);
      assert.equal(judged.maxCombo, want, `${label}: max combo as rosu-pp counts it`);
    }
  });
}

test('a perfect play on multi-segment-slider.osu, slider by slider', () => {
  // The map has no timing points, so its 500-ms beats make the sliders overlap in time: one cursor
  // can follow only one at a time. Each slider is played on a map of its own; their combos add up
  // to the whole map's max combo.
  const text = fs.readFileSync(fixture('maps', 'multi-segment-slider.osu'), 'utf8');
  const map = OsuMap.parse(text);
  let total = 0;
  for (const o of map.objects) {
    const alone = { ...map, objects: [{ ...o, i: 0 }], _stacks: undefined };
    const { replay } = buildPlay(alone);
    const judged = OsrPlay.judge(alone, replay);
    assertPerfect(alone, judged, `slider at ${o.t}`);
    total += judged.maxCombo;
  }
  assert.equal(total, rosuMaxCombo(text));
});

// Circles 1000 ms apart, each pressed at a scripted offset.
function edgeTable({ od, mods = '', modsBits = 0, lazer = null, offsets }) {
  const rows = offsets.map((_, q) => `${q % 2 ? 380 : 120},${q % 3 ? 90 : 300},${1000 + q * 1000},5,0,0:0:0:0:`);
  const map = OsuMap.parse(mapText({ od, rows }));
  const script = {};
  offsets.forEach((off, q) => { script[q] = off === 'miss' ? { miss: true } : { off }; });
  const { replay } = buildPlay(map, script, { mods, modsBits, lazer });
  return OsrPlay.judge(map, replay);
}

test('presses at each window edge', () => {
  // [label, options, windows, [offset, kind] ...]: a press |e| ms off is a 300 under w300, a 100
  // under w100, a 50 under w50, else a miss; early and late alike.
  const edges = (w) => [
    [w[0] - 1, 300], [w[0], 100], [w[1] - 1, 100], [w[1], 50], [w[2] - 1, 50], [w[2], 0],
    [-(w[0] - 1), 300], [-w[0], 100], [-(w[1] - 1), 100], [-w[1], 50], [-(w[2] - 1), 50], [-w[2], 0],
  ];
  const cases = [
    ['OD 8.1 stable', { od: 8.1 }, [31, 75, 119]],
    ['OD 8.1 lazer', { od: 8.1, lazer: LAZER }, [31, 75, 119]],
    ['OD 5 HR (OD 7, flipped)', { od: 5, mods: 'HR', modsBits: 16 }, [38, 84, 130]],
    ['OD 5 DT (windows in song time)', { od: 5, mods: 'DT', modsBits: 64 }, [50, 100, 150]],
    ['OD 4 EZ (OD 2)', { od: 4, mods: 'EZ', modsBits: 2 }, [68, 124, 180]],
  ];
  for (const [label, opts, w] of cases) {
    const table = edges(w);
    const judged = edgeTable({ ...opts, offsets: table.map((r) => r[0]) });
    assert.deepEqual(judged.windows, w, label);
    assert.deepEqual(
      judged.judgements.map((j) => [j.err === null ? null : j.err, j.kind]),
      table.map(([off, kind]) => [kind ? off : null, kind]),
      label,
    );
  }
});

test('osu!stable Relax clicks every note the cursor passes over', () => {
  const offsets = [0, 80, -80, 'miss', 140];
  const judged = edgeTable({ od: 5, mods: 'RX', modsBits: 128, offsets });
  assert.deepEqual(judged.judgements.map((j) => j.kind), [300, 300, 300, 0, 300]);
  // The game clicks from 11 ms before the note on.
  assert.ok(judged.judgements.filter((j) => j.kind).every((j) => j.err >= -11 && j.err <= 17));
});

// One slider 1000 → ~2071 ms, 300 px at 140 px a beat of 500 ms: ticks at 140 and 280 px
// (1500 and 2000 ms), its end looked at 36 ms early (2035).
const SLIDER = mapText({ od: 5, rows: ['100,200,1000,6,0,L|400:200,1,300'] });

test('a slider break at a chosen tick and a missed end', () => {
  const map = OsuMap.parse(SLIDER);
  const o = map.objects[0];
  assert.ok(Math.abs(o.end - 2071.43) < 0.01);
  const cases = [
    // label, script, lazer, [kind, ticks, tail, missed], combo adds, max combo
    ['stable, off the ball at the second tick', { leave: [1985, 2010] }, null, [100, 1, 1, [2000]], [1, 1, 0, 1], 2],
    ['lazer, off the ball at the second tick', { leave: [1985, 2010] }, LAZER, [300, 1, 1, [2000]], [1, 1, 0, 1], 2],
    ['stable, let go before the end', { release: 2020 }, null, [100, 2, 0, []], [1, 1, 1], 3],
    ['lazer, let go before the end', { release: 2020 }, LAZER, [300, 2, 0, []], [1, 1, 1], 3],
    ['lazer Classic, head 200 ms late', { off: 200 }, { rank: 'A', mods: [{ acronym: 'CL' }] }, [100, 2, 1, []], [0, 1, 1, 1], 3],
    ['lazer, head 200 ms late', { off: 200 }, LAZER, [0, 2, 1, []], [0, 1, 1, 1], 3],
  ];
  for (const [label, script, lazer, [kind, ticks, tail, missed], adds, maxCombo] of cases) {
    const { replay } = buildPlay(map, { 0: script }, { lazer });
    const judged = OsrPlay.judge(map, replay);
    const j = judged.judgements[0];
    assert.deepEqual([j.kind, j.ticks, j.tail, j.missed], [kind, ticks, tail, missed], label);
    assert.deepEqual(judged.combo.map((e) => e.add), adds, label);
    assert.deepEqual(judged.combo.filter((e) => e.sb).length, missed.length, `${label}: a missed tick is a slider break`);
    assert.equal(judged.maxCombo, maxCombo, label);
    // Sounds: the head when hit, the end when followed.
    assert.deepEqual(judged.sounds.map((s) => s.edge), [...(j.err !== null ? [0] : []), ...(tail ? [1] : [])], label);
  }
});

test('osu!stable ScoreV2 caps a slider at its head\'s judgement', () => {
  const map = OsuMap.parse(SLIDER);
  const { replay } = buildPlay(map, { 0: { off: 60 } }, { modsBits: 536870912 });
  assert.equal(replay.modsText, 'V2');
  const j = OsrPlay.judge(map, replay).judgements[0];
  assert.deepEqual([j.kind, j.err, j.ticks, j.tail], [100, 60, 2, 1]);
  const plain = buildPlay(map, { 0: { off: 60 } }).replay;
  assert.equal(OsrPlay.judge(map, plain).judgements[0].kind, 300, 'without V2 the parts decide');
});
