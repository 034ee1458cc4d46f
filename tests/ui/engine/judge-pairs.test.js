// Real replays judged again on the exact map they were played on must give the counts the game
// itself recorded in the replay's header. Every .osr under the fixtures is matched to every .osu by
// the map's MD5, so a pair added later is checked without touching this file.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { FIXTURES, OsuMap, Osr, OsrPlay } = require('./load.js');

function walk(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) walk(p, out);
    else out.push(p);
  }
  return out;
}

const files = walk(FIXTURES);
const maps = new Map();
for (const f of files.filter((f) => f.endsWith('.osu'))) {
  const bytes = fs.readFileSync(f);
  maps.set(Osr.md5(bytes), { file: f, text: bytes.toString('utf8') });
}
const pairs = [];
for (const f of files.filter((f) => f.endsWith('.osr'))) {
  let rp;
  try { rp = Osr.parse(fs.readFileSync(f)); } catch (e) { continue; }
  const m = maps.get(String(rp.beatmapMd5).toLowerCase());
  if (m) pairs.push({ name: path.relative(FIXTURES, f), rp, map: m });
}

test('the fixtures hold the known pairs', () => {
  // The shared collection's pairs folder: 12 osu!standard plays and 2 osu!mania plays.
  assert.ok(pairs.filter((p) => p.rp.mode === 0).length >= 12, pairs.map((p) => p.name).join(', '));
});

for (const p of pairs.filter((q) => q.rp.mode === 0)) {
  test(`${p.name} is judged to the counts the game recorded`, () => {
    const rp = p.rp;
    const map = OsuMap.parse(p.map.text);
    const player = new OsrPlay.Player(rp, map);
    const judged = player.judged;
    const counts = { n300: 0, n100: 0, n50: 0, nmiss: 0 };
    for (const j of judged.judgements) counts[{ 300: 'n300', 100: 'n100', 50: 'n50', 0: 'nmiss' }[j.kind]]++;
    let geki = 0, katu = 0, mc = 0, lastSc = null;
    const frames = player.frames();
    for (const fr of frames) {
      for (const e of fr.j || []) { if (e.g === 'g') geki++; if (e.g === 'k') katu++; }
      mc = Math.max(mc, fr.mc);
      if (fr.mt <= player.results) lastSc = fr.sc;
    }
    assert.deepEqual(
      { ...counts, geki, katu, maxCombo: mc },
      { n300: rp.n300, n100: rp.n100, n50: rp.n50, nmiss: rp.nmiss, geki: rp.geki, katu: rp.katu, maxCombo: rp.maxCombo },
    );
    // The judged play's own totals agree with what its numbers showed (a failed play's too: its
    // totals stop at the fail).
    assert.deepEqual(judged.counts, counts);
    assert.equal(judged.maxCombo, rp.maxCombo);
    assert.equal(lastSc, rp.score, 'the running score ends on the file\'s score');
    if (!rp.lazer) {
      // osu!stable's score v1 counted from the judged play alone, without the file's score.
      const own = OsrPlay.scores(map, { ...rp, score: 0 }, judged);
      assert.equal(own[own.length - 1].sc, rp.score, 'score v1 of the judged play');
    }
  });
}

test('a failed osu!lazer play stops being judged at its fail', () => {
  const p = pairs.find((q) => q.rp.lazer && q.rp.lazer.rank === 'F');
  assert.ok(p, 'the failed osu!lazer pair is among the fixtures');
  const map = OsuMap.parse(p.map.text);
  const full = OsrPlay.judge(map, p.rp);
  const player = new OsrPlay.Player(p.rp, map);
  assert.ok(player.failAt !== null);
  // Judging runs on to the end of the frames; the player drops what came after the fail.
  assert.ok(full.judgements.length > player.judged.judgements.length);
  assert.ok(player.judged.judgements.every((j) => j.t <= player.failAt));
  // Its health and death stop there too.
  assert.ok(player.judged.life.length && player.judged.life.every((pt) => pt[0] <= player.failAt));
  assert.ok(player.judged.dead === null || player.judged.dead <= player.failAt);
  const frames = player.rp.frames;
  const guess = frames[frames.length - 1].t - 1250 * OsrPlay.rateOf(p.rp);
  assert.ok(Math.abs(player.failAt - guess) <= 1500);
});
