// The markup of a table of cards: recordings of every kind and files in every mode, grid and list,
// own, bare and others', with hostile texts, odd numbers (negative, fractional, huge) and the
// clock held at one moment. cards-kept.test.mjs compares today's ReplayCards with the markup kept
// in tests/fixtures/replay-cards/kept.json; `node tests/ui/replays/cards-kept.mjs --write`
// remakes it, only when the cards are meant to change.
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

export const KEPT = new URL('../../fixtures/replay-cards/kept.json', import.meta.url);
export const NOW = 1_700_000_000_000;

const evil = '<img src=x onerror=alert(1)>"\'&amp;';
const recs = [
  { id: 1, kind: 'duel', title: 'Match <1>', ended_at: NOW - 3 * 86400e3, info: { map: { title: 'Song "1"', version: 'Hard', beatmapset_id: 1001 } },
    owners: [{ id: 5, username: 'P&1', avatar_url: 'https://a.test/1' }], social: { views: 13 } },
  { id: '7', kind: 'ranked', title: evil, started_at: NOW - 700e3, ended_at: NOW - 90e3, mine: { share: 'friends', star: true }, bytes: 3 * 1048576,
    info: { queue: '2v2rx', rounds: [{ beatmapset_id: 44 }, {}], winner: 2, teams: { 1: [{ username: 'A' }], 2: [{ username: evil }, { username: 'C' }] } },
    owners: [{ id: 9, username: 'Z' }], social: { views: 1234567 } },
  { id: 8, kind: 'run', title: 'Run', created_at: NOW - 400 * 86400e3, info: { kind: 'target', target_pp: 2000, duration_ms: 3723456, total_pp: 2011.27,
    sets: [1, 2, '3', 'x', 5, 6], place: { place: 2, of: 1500 } }, owners: [{ id: 3, username: 'R' }, { id: 4, username: 'S' }], social: { views: 0 } },
  { id: 9, kind: 'run', info: { kind: 'timed', limit_min: 30, total_pp: 812.44, plays: 1, sets: [77], place: { place: 12999 } }, mine: { share: 'public' } },
  { id: -4, kind: 'clip', title: 'Clip', info: { from: 1000, to: 31000, source: { kind: 'duel', title: evil } }, owners: [], mine: { share: 'link' }, social: { views: 1 } },
  { id: 'x"y', kind: 'weird', owners: [null, 5, { id: '7" onclick="x', username: 'u', avatar_url: 'https://x.test/a.png" onerror="y' }] },
  {},
];
const files = [
  { id: 2, map: { title: 'Song 2', artist: "O'Neil", version: 'X', beatmapset_id: 2002, status: 'ranked' }, mods: 'HDDT', accuracy: 98.5, max_combo: 700, pp: 300,
    n300: 900, n100: 10, nmiss: 1, player: { id: 3, username: 'Kei' }, user: { id: 4, username: 'Ann' }, others: true, length: 90000, uploaded_at: NOW - 7200e3 },
  { id: 3, map: { title: evil, artist: evil, version: evil, beatmapset_id: '1;x', status: evil }, mods: evil, speed: evil, player: { id: 3, username: evil },
    user: { id: 4, username: evil }, others: true, n300: 1, thumb: ['status', 'mods', evil, 'acc', 'combo', 'stars', 'score', 'pp', 'rank'], clip: { name: evil, from: 0, to: 5000 },
    accuracy: '99.123', max_combo: 12345.6, score: -98765.4, pp: 1234.5, stars: 0, map_rank: 3, share: 'private', social: { views: 999999 } },
  { id: 4, map: { title: 'T', beatmapset_id: 1e21, stars: 6.789, status: 'loved' }, score: 1e21, pp: -0.4, max_combo: -0.2, n300: 95, n100: 4, nmiss: 1, mods: 'HD',
    size: 104857, star: false, share: 'link', played_at: NOW - 61e3, thumb: ['score', 'combo', 'pp', 'stars'], rank: 'SH' },
  { id: 5, map: { title: 'T', version: 'V', beatmapset_id: 5 }, pp: 12345678.9, score: 0.5, max_combo: 1000000, accuracy: NaN, size: 31457280, star: true,
    player_hid: true, thumb: [], uploaded_at: 'soon' },
  { id: 'q', others: true, player: { username: 'NoId' }, user: { id: 0, username: 'u0' }, n50: 3, mods: 'FL', rank: '' },
  {},
];
const modes = [{}, { grid: false }, { bare: true }, { own: false }, { own: true }, { grid: false, own: false, tag: 'New' }, { acts: '<b>x</b>' }];

// Every card in every mode, with Date.now held at NOW and the days read in UTC.
export function markup(RC) {
  process.env.TZ = 'UTC';
  const real = Date.now;
  Date.now = () => NOW;
  try {
    return {
      recs: recs.map((r) => modes.map((o) => RC.rec(r, o))),
      files: files.map((f) => modes.map((o) => RC.file(f, o))),
    };
  } finally { Date.now = real; }
}

if (process.argv.includes('--write')) {
  const require = createRequire(import.meta.url);
  writeFileSync(KEPT, JSON.stringify(markup(require('../../../ui/replay-cards.js')), null, 1) + '\n');
}
