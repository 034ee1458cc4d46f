// osu!stable's spin score on a spinner, from real players' spinning frames: the frame times and the
// cursor's distance from the middle (its jitter) are two real plays' own, taken from their spins;
// the cursor's angle is put on a circle turning at a known rate, so the turning over the spinner,
// and so the spins and their bonus, are known in advance.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { OsuMap, Osr, OsrPlay, fixture } = require('./load.js');
const { mapText } = require('./play-builder.js');

// Each real spin moved to start 10 ms before song ms 1000, where the spinners begin, so the first
// frame inside a spinner comes 13 ms (osu-1) or 5 ms (osu-2) after its start. Both keep a button
// down throughout and come about 60 frames a second, a few closer where a key changed.
const SPINS = {
  'osu-1': { file: 'osu-1.osr', from: 257005, to: 260794 },
  'osu-2': { file: 'osu-2.osr', from: 281508, to: 284292 }, // spun in small circles, 8 to 40 px out
};
const real = {};
for (const [name, s] of Object.entries(SPINS)) {
  const rp = Osr.parse(fs.readFileSync(fixture('replays', s.file)));
  real[name] = rp.frames.filter((f) => f.t >= s.from && f.t <= s.to)
    .map((f) => ({ t: f.t - s.from + 990, r: Math.hypot(f.x - 256, f.y - 192), k: f.k }));
}

// The real frames with the cursor turned to rate w (rad/ms, negative: the other way) from the
// spinner's start; `up` song ms spans in which the buttons are let go.
function spinFrames(name, w, up = []) {
  return real[name].map(({ t, r, k }) => {
    const a = 0.7 + w * (t - 1000);
    const off = up.some(([a0, a1]) => t > a0 && t <= a1);
    return { t, x: 256 + r * Math.cos(a), y: 192 + r * Math.sin(a), k: off ? 0 : k };
  });
}

function play(od, end, frames, modsText = '') {
  const map = OsuMap.parse(mapText({ od, rows: [`256,192,1000,12,0,${end}`] }));
  const rp = { version: 20140226, lazer: null, modsText, score: 0, life: [], frames };
  const judged = OsrPlay.judge(map, rp);
  // The spinner alone: its judgement comes with no combo before it, so the score is the spin
  // points plus the judgement's own value.
  return { kind: judged.judgements[0].kind, score: OsrPlay.scores(map, rp, judged).map((p) => p.sc) };
}

test('spins and their bonus as osu!stable scores them', () => {
  // The game counts half turns: 100 for each even one (a whole turn), and the bonus, 1100, on
  // half turn h once h is past need + 3 by an even number, in place of that half turn's 100. need
  // = seconds × half turns a second (5 at OD 5, 6 at OD 7), whole ones. Turned = rate × length (the
  // rate counted at 0.05 rad a ms at most), so half turns = ⌊turned / π⌋.
  const cases = [
    // label, real spin, OD, end, rate, mods, buttons let go, kind, score
    // 2 s at OD 5: need 10, bonus from half turn 15 on odd ones. 40 rad = 12.7 half turns:
    // 6 whole turns, no bonus.
    ['below the bonus: 100 a whole turn', 'osu-1', 5, 3000, 0.02, '', [], 300, 600 + 300],
    // 80 rad = 25.5 half turns: 12 × 100 on the even ones, the bonus on 15, 17, ... 25 (6 × 1100).
    ['need even: past it each whole turn scores 1200', 'osu-1', 5, 3000, 0.04, '', [], 300, 1200 + 6600 + 300],
    // 2.3 s: need ⌊11.5⌋ = 11, bonus from 14 on even ones. 92 rad = 29.3 half turns: the bonus on
    // 16, 18, ... 28 (7 × 1100) and 100 on 2 to 14 (7).
    ['need odd: past it each whole turn scores 1100', 'osu-1', 5, 3300, 0.04, '', [], 300, 700 + 7700 + 300],
    ['the other way round counts the same', 'osu-1', 5, 3300, -0.04, '', [], 300, 700 + 7700 + 300],
    // A small-circle spin at 0.07 rad/ms (668 a minute) counts 0.05 rad a ms: 100 rad over 2 s,
    // 31.8 half turns: 15 × 100 and the bonus on 15 to 31 (9 × 1100).
    ['faster than the game counts', 'osu-2', 5, 3000, 0.07, '', [], 300, 1500 + 9900 + 300],
    // HardRock makes OD 5 a 7: 2 s need 12 half turns, bonus from 15 on odd ones (17 to 25).
    ['HardRock raises the spins needed', 'osu-1', 5, 3000, 0.04, 'HR', [], 300, 1200 + 5500 + 300],
    // 5 spins needed, 29 rad turned (4.6 spins, over 0.9 of them): a 100 with 9 half turns, 4 × 100.
    ['a spinner not quite spun', 'osu-1', 5, 3000, 0.0145, '', [], 100, 400 + 100],
    // Let go after 1400 up to 2400: the steps from the frame at 1396 to the one at 2396 turn
    // nothing, so 1 s of 0.04: 40 rad, 12.7 half turns, 6 × 100; 6.3 spins of 5: still a 300.
    ['no turning while the buttons are up', 'osu-1', 5, 3000, 0.04, '', [[1400, 2400]], 300, 600 + 300],
  ];
  for (const [label, name, od, end, w, mods, up, kind, score] of cases) {
    assert.deepEqual(play(od, end, spinFrames(name, w, up), mods), { kind, score: [score] }, label);
  }
});

test('the turning between the spinner\'s edges and the frames nearest them counts', () => {
  // The game reads the cursor on every update, far oftener than the replay keeps frames, so the
  // turn from the spinner's start to its first frame and from its last frame to its end counts.
  // 2 s at OD 5 (need 10, the bonus on odd half turns from 15); osu-1's first frame inside comes
  // 13 ms after the start, its last 4 ms before the end. At 0.0395 rad/ms the whole spinner turns
  // 79 rad, 25.1 half turns, but its frames alone only 24.9: the 25th half turn and its bonus
  // come from the edges. At 0.0405 both make 25 (25.8 and 25.6).
  const cases = [
    ['the edges add the 25th half turn', 0.0395, 1200 + 6600 + 300],
    ['the edges add nothing to count', 0.0405, 1200 + 6600 + 300],
  ];
  for (const [label, w, score] of cases) {
    assert.deepEqual(play(5, 3000, spinFrames('osu-1', w)).score, [score], label);
  }
});

test('Relax turns the spinner without a button', () => {
  const frames = spinFrames('osu-1', 0.04, [[900, 3100]]);
  assert.deepEqual(play(5, 3000, frames, 'RX'), { kind: 300, score: [1200 + 6600 + 300] });
  assert.deepEqual(play(5, 3000, frames), { kind: 0, score: [0] });
});
