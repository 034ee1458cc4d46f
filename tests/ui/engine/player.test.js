// Replay playback: the Player's clocks, events and numbers, on real replays (with and without
// their map) and on built plays.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { OsuMap, Osr, OsrPlay, fixture, readMap } = require('./load.js');
const { buildPlay, mapText } = require('./play-builder.js');
const { buildOsr, framesText } = require('../../fakes/osr-builder.js');

const { Player, keyBits } = OsrPlay;
const readReplay = (...p) => Osr.parse(fs.readFileSync(fixture(...p)));

test('viewer key bits from a frame\'s buttons, both clients', () => {
  const cases = [
    // k, lazer, bits
    [0, false, 0], [5, false, 1], [10, false, 2], [1, false, 4], [2, false, 8],
    [7, false, 1 | 8], // K1 with M2 held: bit 2 without 8 is M2
    [15, false, 3], [16, false, 0],
    [1, true, 1], [2, true, 2], [3, true, 3], [5, true, 1], [8, true, 0],
  ];
  for (const [k, lazer, bits] of cases) assert.equal(keyBits(k, lazer), bits, `${k} ${lazer ? 'lazer' : 'stable'}`);
});

test('real replays play with no map: the cursor alone', () => {
  for (const name of fs.readdirSync(fixture('replays'))) {
    const rp = readReplay('replays', name);
    const p = new Player(rp, null, { id: 3 });
    assert.equal(p.judged, null, name);
    assert.equal(p.metas[3].win, null);
    assert.equal(p.metas[3].client, rp.version >= 30000000 ? 'lazer' : 'stable');
    assert.equal(p.metas[3].scr, 7);
    const frames = p.frames();
    assert.ok(frames.every((f) => !f.j && f.h.every((n) => n === 0)), `${name}: no judgements without a map`);
    // Play it through in 100-ms steps: the cursor is there while it plays, the review at the end.
    p.play();
    let seen = 0;
    while (p.playing) {
      p.tick(100);
      if (p.viewer.status(3) === 'playing') seen++;
    }
    assert.equal(p.pos, p.duration);
    assert.ok(seen > 0, `${name}: shown playing`);
    assert.equal(p.viewer.status(3), 'menus', `${name}: the results screen at the end`);
    const last = rp.frames.length ? rp.frames[rp.frames.length - 1] : { x: 256, y: 192 };
    const at = p.viewer.frame()[0];
    assert.deepEqual([at.x, at.y], [last.x, last.y]);
  }
});

test('a replay without frames plays the results screen in the middle of the field', () => {
  const rp = { version: 20250108, lazer: null, modsText: '', frames: [], life: [], score: 0, n300: 0, n100: 0, n50: 0, nmiss: 0 };
  const p = new Player(rp, null);
  assert.equal(p.empty, true);
  assert.deepEqual([p.m0, p.results, p.duration], [-1500, 500, 2000 + 5000]);
  p.seek(p.duration);
  assert.deepEqual(p.viewer.frame().map((f) => [f.x, f.y, f.st]), [[256, 192, 2]]);
});

test('a DT replay: the song runs 1.5 times as fast, the review lasts 5 s of viewer time', () => {
  const map = OsuMap.parse(mapText({ rows: ['100,100,2000,5,0,0:0:0:0:', '300,100,4000,1,0,0:0:0:0:'] }));
  const { replay } = buildPlay(map, {}, { modsBits: 64 });
  const p = new Player(replay, map);
  assert.equal(p.rate, 1.5);
  assert.equal(p.m0, Math.min(replay.frames[0].t, 2000 - 1500));
  const results = replay.frames[replay.frames.length - 1].t + 500;
  assert.equal(p.results, results);
  assert.equal(p.resView, p.m0 + (results - p.m0) / 1.5);
  assert.equal(p.endView - p.resView, 5000);
  assert.equal(p.m1, results + 7500);
  assert.equal(p.duration, p.endView - p.m0);
  // Viewer and song time meet the same way both directions.
  for (const song of [500, 2000, 4000]) assert.ok(Math.abs(p.mapTime(p.rt(song)) - song) < 1e-9);
  // A judgement's stat frame stands at the viewer time of its song time.
  const hit = p.frames().find((f) => f.j);
  assert.equal(hit.at, p.rt(hit.mt));
});

test('numbers over a built play: presses, judgements, accuracy, unstable rate, health, pp', () => {
  const rows = [];
  for (let q = 0; q < 6; q++) rows.push(`${q % 2 ? 380 : 120},200,${1000 + q * 500},${q ? 1 : 5},0,0:0:0:0:`);
  const map = OsuMap.parse(mapText({ od: 5, rows }));
  // Errors +10, −10, +10, −10, 60 (a 100), and a miss.
  const { replay } = buildPlay(map, { 0: { off: 10 }, 1: { off: -10 }, 2: { off: 10 }, 3: { off: -10 }, 4: { off: 60 }, 5: { miss: true } });
  const pp = [{ t: 0, pp: 1 }, { t: 2000, pp: 5 }];
  const p = new Player(replay, map, { pp });
  const frames = p.frames();
  const last = frames.filter((f) => f.mt <= p.results).pop();
  assert.deepEqual(last.h, [4, 1, 0, 1]);
  assert.equal(last.k[0] + last.k[1], 5, 'five presses on K1 and K2');
  assert.ok(Math.abs(last.a - (4 * 300 + 100) / (6 * 300) * 100) < 1e-9);
  const errs = [10, -10, 10, -10, 60];
  const mean = errs.reduce((a, b) => a + b) / errs.length;
  const sd = Math.sqrt(errs.reduce((a, e) => a + (e - mean) ** 2, 0) / errs.length);
  assert.ok(Math.abs(last.ur - 10 * sd) < 1e-9);
  assert.deepEqual(frames.filter((f) => f.e).map((f) => f.e[0]), errs);
  assert.equal(last.c, 0);
  assert.equal(last.mc, 5);
  assert.equal(last.pp, 5);
  assert.ok(frames.filter((f) => f.mt >= 0 && f.mt < 2000).every((f) => f.pp === 1));
  assert.ok(frames.filter((f) => f.mt < 0).every((f) => !('pp' in f)), 'no pp before the curve\'s first point');
  // Health from the judged play (the file has none), in percent with one decimal.
  assert.ok(frames.every((f) => typeof f.hp === 'number' && f.hp >= 0 && f.hp <= 100 && Math.round(f.hp * 10) === f.hp * 10));
  // Heartbeats every 250 ms from m0 to m1.
  const beats = frames.filter((f) => f.mt % 250 === 0).map((f) => f.mt);
  assert.ok(beats.length >= Math.floor((p.m1 - p.m0) / 250) - 1);
  // osu!stable marks: the combo's last note (the 100 breaks "geki" into "katu"; the miss none).
  assert.deepEqual(frames.flatMap((f) => (f.j || []).map((j) => j.g || '')), ['', '', '', '', '', '']);
});

test('a failed osu!lazer play: the numbers stop, the song slows to a stop, the review follows', () => {
  const rp = readReplay('pairs', 'renatus-insane-lazer-failed.osr');
  const map = readMap('pairs', 'renatus-insane.osu');
  const p = new Player(rp, map);
  const { failAt, failView, rate } = p;
  assert.ok(failAt !== null);
  assert.equal(p.resView, failView + OsrPlay.FAIL_MS);
  assert.equal(p.metas[1].final.rank, 'F');
  assert.deepEqual(p.metas[1].fail, { at: failView, ms: 2500 });
  // mapTime slows from rate to 0 over 2500 ms, ending 1250 × rate song ms past the fail.
  const cases = [[0, 0], [1000, 1000 - 200], [2500, 1250], [4000, 1250]];
  for (const [d, past] of cases) assert.ok(Math.abs(p.mapTime(failView + d) - (failAt + rate * past)) < 1e-9, `${d} ms on`);
  const slope = (d) => (p.mapTime(failView + d + 1) - p.mapTime(failView + d)) / rate;
  assert.ok(slope(0) > 0.99 && slope(2498) < 0.01);
  // No judgement after the fail; the numbers then stand, health 0, every 100 ms to the end.
  const frames = p.frames();
  assert.ok(frames.filter((f) => f.j).every((f) => f.mt <= failAt));
  const after = frames.filter((f) => f.at > failView);
  assert.ok(after.length > 0);
  assert.ok(after.every((f) => f.hp === 0 && f.kp === 0 && !f.j && !f.e));
  assert.equal(after[after.length - 1].at, failView + 100 * Math.floor((p.endView - failView) / 100));
  // The cursor: frames up to the fail, then a still cursor every 250 ms until the review.
  const packets = p.events.filter((e) => e.s);
  const still = packets.filter((e) => e.t > failView && e.t < p.resView);
  assert.ok(still.length >= 9 && still.every((e) => e.s.length === 1 && e.s[0].k === 0));
  assert.ok(packets.filter((e) => e.t <= failView).every((e) => e.s.every((s) => s.t <= failView + 1e-9)));
});

test('a failed play\'s totals, health and death are those at its fail', () => {
  // A perfect osu!lazer play ranked "F": its health never gives out, so the fail is the guess
  // from the last frame, well inside the map.
  const map = readMap('maps', 'sample-beatmap-osu.osu');
  const { replay } = buildPlay(map, {}, { lazer: { rank: 'F', mods: [] } });
  const p = new Player(replay, map);
  const fa = p.failAt;
  const full = OsrPlay.judge(map, replay);
  assert.ok(fa !== null && full.judgements.some((j) => j.t > fa));
  const kept = full.judgements.filter((j) => j.t <= fa);
  assert.deepEqual(p.judged.counts, { n300: kept.length, n100: 0, n50: 0, nmiss: 0 });
  assert.equal(p.judged.maxCombo, full.combo.filter((e) => e.t <= fa).length);
  assert.ok(p.judged.maxCombo < full.maxCombo);
  assert.equal(p.judged.life[p.judged.life.length - 1][0], fa);
  assert.ok(p.judged.life.every((pt) => pt[0] <= fa));
  assert.equal(p.judged.dead, null);
});

test('seeking back by 1 ms rebuilds from 9 s before and shows what playing through showed', () => {
  const map = readMap('maps', 'sample-beatmap-osu.osu');
  const { replay } = buildPlay(map);
  const played = new Player(replay, map);
  played.play();
  while (played.pos < 4000) played.tick(16);
  const sought = new Player(replay, map);
  sought.seek(played.pos + 1);
  const viewerBefore = sought.viewer;
  sought.seek(played.pos);
  assert.notEqual(sought.viewer, viewerBefore, 'going back makes a new viewer');
  const a = played.viewer, b = sought.viewer;
  assert.deepEqual(b.tracks.get(1).s, a.tracks.get(1).s, 'the same cursor samples');
  const since = played.now - 9000;
  const recent = (v) => v.stats.get(1).f.filter((f) => f.at >= since);
  assert.deepEqual(recent(b), recent(a), 'the same numbers over the last 9 s');
  assert.ok(b.stats.get(1).f[0].at >= since - 1e-9, 'nothing fed from before 9 s back');
  assert.deepEqual(b.frame(), a.frame());
  // Forward by 9 s or less only feeds on; more rebuilds.
  const v0 = sought.viewer;
  sought.seek(sought.pos + 9000);
  assert.equal(sought.viewer, v0);
  sought.seek(sought.pos + 9001 > sought.duration ? sought.duration : sought.pos + 9001);
  assert.ok(sought.viewer !== v0 || sought.pos === sought.duration);
  // Not a number: the start.
  sought.seek('later');
  assert.equal(sought.pos, 0);
});

test('clips: at least 1 s, and never past the end', () => {
  const map = readMap('maps', 'sample-beatmap-osu.osu');
  const { replay } = buildPlay(map);
  const full = new Player(replay, map);
  const at = (pos) => full.at(pos);
  const cases = [
    // part, lo, duration
    [[at(1000), at(3000)], 1000, 2000],
    [[at(1000), at(1200)], 1000, 1000],
    [[at(full.duration + 5000), at(full.duration + 9000)], full.duration - 1000, 1000],
    [[at(-500), at(500)], 0, 1000],
  ];
  for (const [part, lo, duration] of cases) {
    const p = new Player(replay, map, { part });
    assert.ok(Math.abs(p.lo - lo) < 1e-9 && Math.abs(p.duration - duration) < 1e-9, JSON.stringify([p.lo, p.duration]));
    assert.equal(p.now, p.m0 + p.lo);
    p.seek(1e9);
    assert.equal(p.pos, p.duration);
  }
  // The play alone: from 1.5 s before the first note to just before the results.
  const [from, to] = full.played();
  assert.equal(from, Math.max(0, full.firstNote - 1500 - full.m0));
  assert.equal(to, full.resView - 300 - full.m0);
});

test('skip intro, play, pause and the pp arriving late', () => {
  const map = OsuMap.parse(mapText({ rows: ['100,100,8000,5,0,0:0:0:0:'] }));
  const frames = [];
  for (let t = 0; t <= 9000; t += 16) frames.push({ t, x: 100, y: 100, k: t === 8000 ? 5 : 0 });
  const replay = { version: 20250108, lazer: null, modsText: '', frames, life: [], score: 0 };
  const p = new Player(replay, map);
  assert.equal(p.firstNote, 8000);
  const skipTo = (8000 - 1500 - p.m0) / p.rate;
  p.skipIntro();
  assert.equal(p.pos, skipTo);
  p.seek(skipTo - 400);
  p.skipIntro();
  assert.equal(p.pos, skipTo - 400, 'within 500 ms: no skip');
  p.toggle();
  assert.equal(p.playing, true);
  p.tick(100);
  p.tick(-50);
  assert.equal(p.pos, skipTo - 300);
  p.speed = 2;
  p.tick(100);
  assert.equal(p.pos, skipTo - 100);
  p.pause();
  p.tick(100);
  assert.equal(p.pos, skipTo - 100);
  const pos = p.pos;
  p.setPp([{ t: 0, pp: 42 }]);
  assert.equal(p.pos, pos);
  assert.deepEqual(p.metas[1].ppLine, [{ t: 0, pp: 42 }]);
  assert.equal(p.viewer.statAt(1).pp, 42);
  p.seek(p.duration);
  p.play();
  assert.equal(p.pos, 0, 'play at the end starts again');
});

test('the meta shows the file\'s own result', () => {
  const rp = readReplay('pairs', 'two_sliders2.osr');
  const p = new Player(rp, readMap('pairs', 'two_sliders.osu'));
  assert.deepEqual(p.metas[1].final, { sc: rp.score, mc: rp.maxCombo, h: [rp.n300, rp.n100, rp.n50, rp.nmiss], a: rp.accuracy, rank: null });
  assert.deepEqual(p.metas[1].win, p.judged.windows);
  for (const [rank, shown] of [['XH', 'SSH'], ['X', 'SS'], ['A', 'A']]) {
    const lz = { ...rp, version: 30000016, lazer: { rank, mods: [] } };
    assert.equal(new Player(lz, null).metas[1].final.rank, shown);
  }
});

test('damaged input: a replay spanning days and a slider of millions of ticks', () => {
  const far = { version: 20250108, lazer: null, modsText: '', life: [], score: 0, frames: [{ t: 0, x: 0, y: 0, k: 0 }, { t: 3e9, x: 0, y: 0, k: 0 }] };
  assert.throws(() => new Player(far, null), { name: 'RangeError', message: 'This replay is too long to play.' });
  // A frame whose step is not a number, in a stream that still decodes: the play plays.
  const text = framesText([{ w: 1000, x: 100, y: 100, k: 0 }, { w: 'x', x: 0, y: 0, k: 0 }, { w: 16, x: 120, y: 100, k: 1 }]);
  const rough = new Player(Osr.parse(buildOsr({ frames: text })), null);
  assert.deepEqual(rough.rp.frames.map((f) => f.t), [1000, 1016]);
  assert.ok(rough.duration > 0 && rough.duration < 20000);
  // The map reader keeps at most 9000 passes; each as long as 700 ticks.
  const map = OsuMap.parse(mapText({ rows: ['100,100,1000,6,0,L|300:100,9000,100000'] }));
  assert.equal(map.objects[0].slides, 9000);
  const frames = [{ t: 900, x: 100, y: 100, k: 0 }, { t: 1000, x: 100, y: 100, k: 1 }];
  const t0 = Date.now();
  const judged = OsrPlay.judge(map, { version: 20250108, lazer: null, modsText: '', frames, life: [], score: 0 });
  assert.ok(Date.now() - t0 < 20000);
  assert.equal(judged.judgements.length, 1);
});
