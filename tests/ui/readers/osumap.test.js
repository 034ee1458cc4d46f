'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const OsuMap = require('../../../ui/osumap.js');

const FIX = path.join(__dirname, '..', '..', 'fixtures');
const MAPS = [...fs.readdirSync(path.join(FIX, 'maps')).map((f) => path.join(FIX, 'maps', f)),
  ...fs.readdirSync(path.join(FIX, 'pairs')).filter((f) => f.endsWith('.osu')).map((f) => path.join(FIX, 'pairs', f))];

const near = (a, b, eps, msg) => assert.ok(Math.abs(a - b) <= eps, `${msg}: ${a} vs ${b}`);

function osu(sections) {
  return 'osu file format v14\n\n' + Object.entries(sections)
    .map(([name, lines]) => `[${name}]\n${lines.join('\n')}\n`).join('\n');
}

test('every fixture map agrees with osu-parsers on objects, kinds, times and passes', () => {
  // A development dependency (package.json): when it is missing this fails, it does not skip.
  const parsers = require('osu-parsers');
  const kindOf = (h) => ((h.hitType & 2) ? 'slider' : (h.hitType & 8) ? 'spinner' : 'circle');
  for (const file of MAPS) {
    const text = fs.readFileSync(file, 'utf8');
    const map = OsuMap.parse(text);
    const ref = new parsers.BeatmapDecoder().decodeFromString(text, { parseStoryboard: false });
    const name = path.basename(file);
    assert.equal(map.objects.length, ref.hitObjects.length, name);
    near(map.cs, ref.difficulty.circleSize, 1e-6, name);
    near(map.od, ref.difficulty.overallDifficulty, 1e-6, name);
    map.objects.forEach((o, i) => {
      const r = ref.hitObjects[i];
      assert.equal(o.t, r.startTime, `${name} #${i}`);
      // osu!mania hold notes (bit 128) are read as circles here
      if (!(r.hitType & 128)) assert.equal(o.kind, kindOf(r), `${name} #${i}`);
      if (o.kind === 'slider') {
        assert.equal(o.slides, r.repeats + 1, `${name} #${i}`);
        if (isFinite(r.endTime)) near(o.end, r.endTime, 1, `${name} #${i} end`);
        // The multi-segment form mixes curve letters into the points; the path here is the
        // plain one osu!stable draws, so only single-curve sliders are compared by position.
        if (!/\|[A-Z]\|/.test(text)) {
          const p = r.path.positionAt(1);
          const end = OsuMap.ballAt(o, 1 / o.slides);
          near(Math.hypot(r.startX + p.x - end.x, r.startY + p.y - end.y), 0, 1, `${name} #${i} path end`);
        }
      }
    });
  }
});

test('lastAtOrBefore: the last entry at or before a time, by .t or by a key', () => {
  const list = [{ t: 10 }, { t: 20 }, { t: 20 }, { t: 30 }];
  const cases = [[5, -1], [10, 0], [15, 0], [20, 2], [29.9, 2], [30, 3], [1e9, 3], [-Infinity, -1], [Infinity, 3]];
  for (const [t, want] of cases) {
    assert.equal(OsuMap.lastAtOrBefore(list, t), want, `t ${t}`);
    assert.equal(OsuMap.lastAtOrBefore(list.map((e) => ({ at: e.t })), t, (e) => e.at), want, `keyed, t ${t}`);
  }
  assert.equal(OsuMap.lastAtOrBefore([], 0), -1);
  assert.equal(OsuMap.lastAtOrBefore([[5, 1]], 5, (p) => p[0]), 0);
});

test('an empty text, and a text without header or sections, reads as the defaults', () => {
  for (const text of ['', 'garbage\n[General\nfoo', undefined]) {
    const m = OsuMap.parse(text);
    assert.deepEqual([m.cs, m.ar, m.od, m.hp, m.mul, m.tickRate, m.stackLeniency, m.version, m.bpm, m.bid],
      [5, 5, 5, 5, 1.4, 1, 0.7, 14, 0, 0]);
    assert.deepEqual(m.objects, []);
    assert.deepEqual(m.colours, { combo: [], sliderBorder: null, sliderTrack: null });
    assert.equal(m.bg, '');
  }
});

test('header fields, difficulty values, colours, breaks and background', () => {
  const m = OsuMap.parse('osu file format v9\r\n' + osu({
    General: ['SampleSet: Soft', 'WidescreenStoryboard: 1'],
    Metadata: ['Title:Song', 'Artist: Who', 'Creator:Me', 'Version:Hard', 'BeatmapID:123', 'Title:Later'],
    Difficulty: ['CircleSize:', 'OverallDifficulty:8', 'HPDrainRate:abc', 'SliderMultiplier:0x2'],
    Events: ['//Background', '0,0,"bg file.jpg",0,0', '0,0,"other.jpg"', '2,100,50', 'Break,1000,2000', '2,300,400'],
    Colours: ['Combo2 : 255 , 128 , 0', 'Combo1: 300,0,0', 'Combo3: 1,2', 'Combo4:10,20,30,40',
      'SliderBorder:1,2,3', 'SliderTrackOverride: x,1,2'],
  }).replace(/^osu file format v14\n/, ''));
  assert.equal(m.version, 9);
  assert.equal(m.title, 'Later');
  assert.deepEqual([m.artist, m.creator, m.diff, m.bid], ['Who', 'Me', 'Hard', 123]);
  assert.deepEqual([m.cs, m.ar, m.od, m.hp, m.mul], [5, 8, 8, 5, 2]);
  assert.deepEqual(m.colours, { combo: ['rgb(255,128,0)', 'rgb(10,20,30)'], sliderBorder: 'rgb(1,2,3)', sliderTrack: null });
  assert.deepEqual(m.breaks, [{ t: 300, end: 400 }, { t: 1000, end: 2000 }]);
  assert.equal(m.bg, 'bg file.jpg');
  assert.equal(m.widescreen, true);
  assert.equal(OsuMap.parse(osu({ General: ['WidescreenStoryboard: 1.0'] })).widescreen, false);
});

test('timing: beat and slider velocity in force at each slider', () => {
  const cases = [
    // [timing rows, expected sv, expected pass ms]
    [['0,500'], 1, 1000 / 14 * 5],
    [['0,500,4,1,0,100,1,0', '100,-50,4,1,0,100,0,0'], 2, 1000 / 28 * 5],
    [['0,500,4,1,0,100,1,0', '100,-2000,4,1,0,100,0,0'], 0.1, 1000 / 1.4 * 5],
    [['0,500,4,1,0,100,1,0', '100,-5,4,1,0,100,0,0'], 10, 1000 / 140 * 5],
    [['0,500,4,1,0,100,1,0', '100,-50,4,1,0,100,0,0', '500,500,4,1,0,100,1,0'], 1, 1000 / 14 * 5],
    // the slider starts before every point: the first uninherited point's beat
    [['2000,250,4,1,0,100,1,0'], 1, 1000 / 14 * 2.5],
    [['0,-50,4,1,0,100,0,0'], 2, 1000 / 28 * 5],
    [['0,0'], 1, 1000 / 14 * 5],
  ];
  for (const [rows, sv, pass] of cases) {
    const m = OsuMap.parse(osu({ TimingPoints: rows, HitObjects: ['0,0,1000,2,0,L|100:0,1,100'] }));
    const s = m.objects[0];
    assert.equal(s.sv, sv, rows.join(' '));
    near(s.end - s.t, pass, 1e-9, rows.join(' '));
  }
  const m = OsuMap.parse(osu({ TimingPoints: ['0,500'], HitObjects: ['0,0,1000,2,0,L|100:0,3,100'] }));
  near(m.objects[0].end, 1000 + 3 * 357.142857, 0.001, 'three passes');
});

test('hitsounds: sets, additions, volume and per-edge overrides', () => {
  const m = OsuMap.parse(osu({
    General: ['SampleSet: Drum'],
    TimingPoints: ['0,500,4,2,0,3', '1000,-100,4,0,0,120,0,0', '2998,-100,4,3,0,50,0,0'],
    HitObjects: ['0,0,500,1,2,0:0:0:0:', '0,0,1500,1,abc,1:2', '0,0,2000,1,8,0:3',
      '10,10,2997,2,2,L|100:10,2,90,4||8,1:1|:3,2:0:0:0:', '0,0,5000,12,4,6000'],
  }));
  const snd = m.objects.map((o) => o.snd);
  assert.deepEqual(snd[0], { hs: 2, set: 'soft', add: 'soft', vol: 5 });
  assert.deepEqual(snd[1], { hs: 0, set: 'normal', add: 'soft', vol: 100 });
  assert.deepEqual(snd[2], { hs: 8, set: 'drum', add: 'drum', vol: 100 });
  const s = m.objects[3];
  assert.equal(s.edges.length, 3);
  assert.deepEqual(s.edges.map((e) => [e.hs, e.set, e.add]), [[4, 'normal', 'normal'], [2, 'drum', 'drum'], [8, 'soft', 'soft']]);
  assert.equal(s.edges[1].vol, 50); // the edge at 2997 + pass lies past the point at 2998
  assert.equal(m.objects[4].snd.vol, 50);
  // a timing row of two fields: no sample set of its own, full volume
  const plain = OsuMap.parse(osu({ TimingPoints: ['0,500'], HitObjects: ['0,0,100,1,0'] }));
  assert.deepEqual(plain.objects[0].snd, { hs: 0, set: 'normal', add: 'normal', vol: 100 });
});

test('combo numbers and colour counter', () => {
  const m = OsuMap.parse(osu({
    TimingPoints: ['0,500'],
    HitObjects: ['0,0,0,53,0', '0,0,100,1,0', '0,0,200,5,0', '0,0,300,37,0', '0,0,400,12,0,900',
      '0,0,1000,1,0', '0,0,1100,1,0', '0,0,1200,8,0,1300', 'x,0,1300,1,0', '0,0,1400,2,0,L|9:9,Infinity,50',
      '0,0,1500,2,0,L|9:9,9001,50', '0,0,1600,1,0'],
  }));
  assert.deepEqual(m.objects.map((o) => [o.kind[1], o.n, o.ci]),
    [['i', 1, 0], ['i', 2, 0], ['i', 1, 1], ['i', 1, 4], ['p', 0, undefined], ['i', 1, 5], ['i', 2, 5],
      ['p', 0, undefined], ['i', 1, 6]]);
  assert.equal(m.objects[4].end, 900);
  assert.equal(m.objects[7].end, 1300);
});

test('endless sliders are left out, a non-finite length reads as 0', () => {
  const m = OsuMap.parse(osu({
    TimingPoints: ['0,500'],
    HitObjects: ['0,0,0,2,0,L|100:0,Infinity,100', '0,0,100,2,0,L|100:0,2,Infinity', '0,0,200,2,0,L|100:0,,100'],
  }));
  assert.equal(m.objects.length, 2);
  assert.equal(m.objects[0].length, 100);
  assert.equal(m.objects[0].end, 100);
  assert.equal(m.objects[1].slides, 1);
  assert.equal(m.objects[1].edges.length, 2);
});

test('buildPath: arcs, polylines, Bézier parts, cutting and extending', () => {
  const P = (x, y) => ({ x, y });
  const arc = OsuMap.buildPath('P', [P(0, 0), P(50, 50), P(100, 0)], 0);
  assert.ok(arc.path.length >= 9 && arc.path.length <= 81);
  for (const p of arc.path) near(Math.hypot(p.x - 50, p.y), 50, 1e-9, 'on the circle');
  assert.ok(arc.path.every((p) => p.y >= -1e-9), 'the arc bends through b, not the other way');
  near(arc.length, Math.PI * 50, 0.2, 'half circle length');
  const line = OsuMap.buildPath('P', [P(0, 0), P(50, 0), P(100, 0)], 0);
  assert.deepEqual(line.path, [P(0, 0), P(50, 0), P(100, 0)]);
  assert.deepEqual(OsuMap.buildPath('L', [P(0, 0), P(30, 40)], 0), { path: [P(0, 0), P(30, 40)], dist: [0, 50], length: 50 });
  const cut = OsuMap.buildPath('L', [P(0, 0), P(100, 0), P(100, 100)], 150);
  assert.deepEqual(cut, { path: [P(0, 0), P(100, 0), P(100, 50)], dist: [0, 100, 150], length: 150 });
  const longer = OsuMap.buildPath('L', [P(0, 0), P(0, 10)], 25);
  assert.deepEqual(longer, { path: [P(0, 0), P(0, 10), P(0, 25)], dist: [0, 10, 25], length: 25 });
  const still = OsuMap.buildPath('L', [P(5, 5), P(5, 5)], 10);
  assert.deepEqual(still.path[2], P(5, 5));
  assert.equal(still.length, 10);
  // two Bézier parts at the repeated point: 9 points each (m / 6 below 8 -> 8 steps)
  const bez = OsuMap.buildPath('B', [P(0, 0), P(20, 0), P(20, 0), P(20, 20)], 0);
  assert.equal(bez.path.length, 18);
  assert.deepEqual(bez.path[8], P(20, 0));
  assert.deepEqual(bez.path[17], P(20, 20));
  const curve = OsuMap.buildPath('C', [P(0, 0), P(300, 300), P(600, 0)], 0);
  assert.equal(curve.path.length, Math.min(60, Math.ceil(600 * Math.SQRT2 / 6)) + 1);
  near(curve.path[30].y, 150, 1e-9, 'quadratic middle');
  assert.deepEqual(OsuMap.buildPath('B', [P(1, 2)], 50).path, [P(1, 2)]);
});

test('ballAt follows passes back and forth', () => {
  const m = OsuMap.parse(osu({ TimingPoints: ['0,500'], HitObjects: ['0,0,0,2,0,L|100:0,2,100'] }));
  const s = m.objects[0];
  const cases = [[0, 0], [0.25, 50], [0.5, 100], [0.75, 50], [1, 0], [-1, 0], [2, 0]];
  for (const [u, x] of cases) near(OsuMap.ballAt(s, u).x, x, 1e-9, `u ${u}`);
  assert.deepEqual(OsuMap.ballAt({ x: 3, y: 4, slides: 1, path: [{ x: 3, y: 4 }], dist: [0], length: 0 }, 0.5), { x: 3, y: 4 });
});

test('look: mods, radius, preempt and the pair scan for Hidden', () => {
  const map = OsuMap.parse(osu({ Difficulty: ['CircleSize:8', 'ApproachRate:5', 'OverallDifficulty:9'] }));
  const cases = [
    ['', { hidden: false, flip: false, cs: 8, preempt: 1200, od: 9 }],
    ['NFHD', { hidden: true, flip: false, cs: 8, preempt: 1200, od: 9 }],
    ['HDHR', { hidden: true, flip: true, cs: 10, preempt: 1200 - 750 * 2 / 5, od: 10 }],
    ['AHDR', { hidden: false, flip: false, cs: 8, preempt: 1200, od: 9 }],
    ['EZ', { hidden: false, flip: false, cs: 4, preempt: 1200 + 600 * 2.5 / 5, od: 4.5 }],
    ['EZHR', { hidden: false, flip: true, cs: 10, preempt: 1200 - 750 * 2 / 5, od: 10 }],
    ['hdHD', { hidden: true, flip: false, cs: 8, preempt: 1200, od: 9 }],
    ['XHD', { hidden: false, flip: false, cs: 8, preempt: 1200, od: 9 }],
  ];
  for (const [mods, want] of cases) {
    const l = OsuMap.look(map, mods);
    assert.equal(l.hidden, want.hidden, mods);
    assert.equal(l.flip, want.flip, mods);
    near(l.radius, 54.4 - 4.48 * want.cs, 1e-9, mods);
    near(l.preempt, want.preempt, 1e-9, mods);
    near(l.od, want.od, 1e-9, mods);
    assert.equal(l.stack, null);
  }
  near(OsuMap.look(map, 'HR').radius, 9.6, 1e-9, 'capped circle size');
  for (const [ar, preempt] of [[5, 1200], [10, 450], [0, 1800]]) {
    near(OsuMap.look(OsuMap.parse(osu({ Difficulty: [`ApproachRate:${ar}`] }))).preempt, preempt, 1e-9, `AR ${ar}`);
  }
});

test('stacking: circles on one spot, a circle on a slider end, and the cache', () => {
  const m = OsuMap.parse(osu({
    Difficulty: ['ApproachRate:5'],
    TimingPoints: ['0,500'],
    HitObjects: ['100,100,0,1,0', '101,100,100,1,0', '100,101,200,1,0', '400,300,5000,1,0'],
  }));
  const look = OsuMap.look(m, '');
  assert.deepEqual(Array.from(look.stack), [2, 1, 0, 0]);
  assert.equal(OsuMap.stacks(m, 1200.4), look.stack, 'cached per rounded preempt');
  assert.notEqual(OsuMap.stacks(m, 1201), look.stack);
  const s = look.radius / 10;
  assert.deepEqual(OsuMap.place(m.objects[0], m.objects[0], look), { x: 100 - 2 * s, y: 100 - 2 * s });
  const hr = OsuMap.look(m, 'HR');
  const placed = OsuMap.place(m.objects[1], m.objects[1], hr);
  near(placed.y, 384 - 100 - hr.stack[1] * hr.radius / 10, 1e-9, 'flipped then stacked');
  // far apart in time: no stack
  const apart = OsuMap.parse(osu({ TimingPoints: ['0,500'], HitObjects: ['100,100,0,1,0', '100,100,5000,1,0'] }));
  assert.deepEqual(Array.from(OsuMap.look(apart, '').stack), [0, 0]);
  // circles stacked on a slider's end are moved down-right away from it
  const onEnd = OsuMap.parse(osu({
    TimingPoints: ['0,500'],
    HitObjects: ['0,0,0,2,0,L|100:0,1,100', '100,0,400,1,0', '100,0,500,1,0'],
  }));
  assert.deepEqual(Array.from(OsuMap.look(onEnd, '').stack), [0, -1, -2]);
});

test('a real map with stack leniency 0 keeps its five circles on one spot unstacked', () => {
  const m = OsuMap.parse(fs.readFileSync(path.join(FIX, 'pairs', 'stacks.osu'), 'utf8'));
  assert.equal(m.stackLeniency, 0);
  assert.deepEqual(Array.from(OsuMap.look(m, '').stack), [0, 0, 0, 0, 0]);
  m.stackLeniency = 0.7;
  m._stacks = undefined;
  assert.deepEqual(Array.from(OsuMap.look(m, '').stack), [4, 3, 2, 1, 0]);
});

test('firstFrom', () => {
  const objects = [0, 100, 100, 300].map((t) => ({ t }));
  const cases = [[-5, 0], [0, 0], [1, 1], [100, 1], [101, 3], [300, 3], [301, 4]];
  for (const [t, i] of cases) assert.equal(OsuMap.firstFrom(objects, t), i, String(t));
  assert.equal(OsuMap.firstFrom([], 5), 0);
});

test('main tempo: the beat length that lasts longest, equal ones added up', () => {
  const hits = ['0,0,0,1,0', '0,0,10000,1,0'];
  const cases = [
    [['0,500', '2000,300', '4000,500'], 120],
    [['0,500', '2000,300', '4000,500', '6000,300', '8000,300'], 200],
    [['5000,400'], 150],
    [['0,-100,4,1,0,100,0,0'], 0],
    [['0,600', '0,300'], 200],
  ];
  for (const [rows, bpm] of cases) {
    near(OsuMap.parse(osu({ TimingPoints: rows, HitObjects: hits })).bpm, bpm, 1e-9, rows.join(' '));
  }
});

test('a Bézier part of many control points: the same curve, and no hang for thousands of them', () => {
  const casteljau = (pts, u) => {
    const xs = pts.map((p) => p.x), ys = pts.map((p) => p.y);
    for (let r = pts.length - 1; r > 0; r--) {
      for (let i = 0; i < r; i++) { xs[i] += (xs[i + 1] - xs[i]) * u; ys[i] += (ys[i + 1] - ys[i]) * u; }
    }
    return { x: xs[0], y: ys[0] };
  };
  const pts = Array.from({ length: 150 }, (_, i) => ({ x: i * 3, y: (i % 7) * 40 + Math.sin(i) * 20 }));
  const built = OsuMap.buildPath('B', pts, 0);
  assert.equal(built.path.length, 61);
  built.path.forEach((p, j) => {
    const want = casteljau(pts, j / 60);
    near(p.x, want.x, 1e-6, `x at ${j}`);
    near(p.y, want.y, 1e-6, `y at ${j}`);
  });
  const row = Array.from({ length: 20000 }, (_, i) => `${i % 512}:${(i * 7) % 384}`).join('|');
  const m = OsuMap.parse(osu({ TimingPoints: ['0,500'], HitObjects: [`0,0,0,2,0,B|${row},1,300`] }));
  assert.equal(m.objects.length, 1);
  assert.equal(m.objects[0].length, 300);
});

test('a map of many many-pass sliders stops taking them at 2,000,000 edges', () => {
  const rows = Array.from({ length: 300 }, (_, i) => `0,0,${i * 10},2,0,L|100:0,9000,10`);
  const m = OsuMap.parse(osu({ TimingPoints: ['0,500'], HitObjects: [...rows, '5,5,99999,1,0'] }));
  assert.equal(m.objects.length, Math.floor(2000000 / 9001) + 1);
  assert.equal(m.objects[m.objects.length - 1].kind, 'circle');
});
