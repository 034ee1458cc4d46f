// The one reading of mods: tosu's trimmed mods, its second feed's acronyms, lists and texts, and
// the clock and pitch they give, as every page that plays a song or a cursor takes them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const Mods = require('../../../ui/mods.js');
const SpectateAudio = require('../../../ui/spectate-audio.js');
const CursorReplay = require('../../../ui/cursor-replay.js');
const ReplayVideo = require('../../../ui/replay-video.js');
const OsuMap = require('../../../ui/osumap.js');

test('mods read acronym by acronym, with the speed and pitch they give everywhere', () => {
  for (const [mods, list, rate, pitch] of [
    ['HDCL', ['HD', 'CL'], 1, false],           // "DC" inside HD·CL
    ['HDTD', ['HD', 'TD'], 1, false],           // "DT" inside HD·TD
    ['SDCN', ['SD', 'CN'], 1, false],           // "DC" inside SD·CN
    ['NCHD', ['NC', 'HD'], 1.5, true],
    ['DTHR', ['DT', 'HR'], 1.5, false],         // "HT" inside DT·HR is not HalfTime
    ['HDHT', ['HD', 'HT'], 0.75, false],
    ['DCHD', ['DC', 'HD'], 0.75, true],
    ['SV2HDDT', ['SV2', 'HD', 'DT'], 1.5, false],
    ['HDv2', ['HD', 'SV2'], 1, false],          // osu!stable's ScoreV2
    ['10KDT', ['10K', 'DT'], 1.5, false],
    ['hd, dt', ['HD', 'DT'], 1.5, false],
    ['NM', [], 1, false],
    ['', [], 1, false],
    [null, [], 1, false],
    [['HD', 'dc'], ['HD', 'DC'], 0.75, true],
    [[{ acronym: 'CL' }, { acronym: 'DT', settings: { speed_change: 1.3 } }], ['CL', 'DT'], 1.5, false],
    [{ num: 584, str: 'HDNC', list: ['HD', 'NC'] }, ['HD', 'NC'], 1.5, true],
    [{ num: 0, str: 'HDCL' }, ['HD', 'CL'], 1, false],
  ]) {
    const name = JSON.stringify(mods);
    assert.deepEqual(Mods.list(mods), list, name);
    assert.deepEqual(Mods.speed(mods), { rate, pitch }, name);
    if (typeof mods !== 'string') continue;
    assert.equal(SpectateAudio.rateOf(mods), rate, 'spectator sound ' + name);
    assert.equal(CursorReplay.rateOf(mods), rate, 'match recording ' + name);
    assert.equal(ReplayVideo.internals.rateOf(mods), rate, 'video ' + name);
    const look = OsuMap.look({ cs: 4, ar: 9, od: 8, objects: [] }, mods);
    assert.deepEqual([look.hidden, look.flip], [list.includes('HD'), list.includes('HR')], 'the map\'s look ' + name);
  }
  // A play's own rate (osu!lazer's adjustable speed) wins over what the mods say.
  assert.deepEqual(Mods.speed('NC', 1.3), { rate: 1.3, pitch: true });
  assert.deepEqual(Mods.speed('HDCL', 0), { rate: 1, pitch: false });
});

test('mods from osu!\'s bits, and a frame\'s list and bits read together', () => {
  for (const [num, list] of [[0, []], [8 | 64, ['HD', 'DT']], [64 | 512, ['NC']], [32 | 16384, ['PF']],
    [536870912 | 1073741824, ['SV2', 'MR']], [2 ** 31, []]]) {
    assert.deepEqual(Mods.fromBits(num), list, String(num));
  }
  assert.equal(Mods.bits(['RX', 'AT', 'AP', 'CN']), 128 | 2048 | 8192 | 4194304);
  for (const [m, list] of [[{ num: 8, list: ['DT'] }, ['DT', 'HD']], [{ num: 576, list: ['NC'] }, ['NC']],
    [{ num: 0, str: 'HDDT' }, []], [null, []]]) {
    assert.deepEqual(Mods.listAndBits(m), list, JSON.stringify(m));
  }
});
