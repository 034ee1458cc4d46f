// What the replay pages cost against plain loops of the same run:
//   Patterns.report over 40 maps of 2,000 objects and 200 plays of 400 events, against a loop that
//   visits every object of each play's map and every event once (target: at most 5 times: no
//   quadratic placement of events);
//   ReplayCards markup of 1,000 cards against template strings of the same fields, each through the
//   same escape (target: at most 3 times).
// Prints the figures and ratios; nothing is asserted.   node tests/bench/pages_bench.mjs [rounds]
import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';

const require = createRequire(import.meta.url);
const Patterns = require('../../ui/patterns.js');
const RC = require('../../ui/replay-cards.js');
const ROUNDS = Number(process.argv[2]) || 15;

let seed = 7;
const rand = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; };
function makeMap() {
  const objects = [];
  let t = 1000;
  for (let i = 0; i < 2000; i++) {
    const r = rand();
    t += r < 0.4 ? 90 + rand() * 40 : 150 + rand() * 300;
    const x = rand() * 512, y = rand() * 384;
    if (r > 0.85) objects.push({ kind: 'slider', t, end: t + 300, x, y, slides: 1 + (i % 2), path: [{ x, y }, { x: x + 80, y }] });
    else if (r > 0.995) objects.push({ kind: 'spinner', t, end: t + 1500, x: 256, y: 192 });
    else objects.push({ kind: 'circle', t, end: t, x, y });
    if (objects[objects.length - 1].kind !== 'circle') t = objects[objects.length - 1].end;
  }
  return { objects };
}
const maps = {};
for (let m = 0; m < 40; m++) maps[m + 1] = makeMap();
const plays = Array.from({ length: 200 }, (_, i) => {
  const map = maps[(i % 40) + 1];
  const last = map.objects[map.objects.length - 1].end;
  return { beatmap_id: (i % 40) + 1, outcome: i % 3 ? 'pass' : 'fail', progress: 0.7, pp: i, score: i, n300: 900, n100: 20, n50: 2, ur: 90 + (i % 7),
    hit_mean: -2, hit_early: -9, hit_late: 8, started_at: i * 1000, ended_at: i * 1000 + 900, duration_ms: 900, length_ms: last, title: 'M', version: 'V',
    events: Array.from({ length: 400 }, () => [Math.floor(rand() * last), Math.floor(rand() * 4)]) };
});

// Each figure is the best of its rounds after one round that lets the engine compile the code;
// a figure and its reference take turns round by round, so both are timed on the machine as it
// is at that moment (a shared machine's load comes and goes within a second).
function pair(a, b) {
  a(); b();
  let ba = Infinity, bb = Infinity;
  for (let r = 0; r < ROUNDS; r++) {
    let t0 = performance.now(); a(); ba = Math.min(ba, performance.now() - t0);
    t0 = performance.now(); b(); bb = Math.min(bb, performance.now() - t0);
  }
  return [ba, bb];
}
let sink = 0;
const [report, loop] = pair(() => { sink += Patterns.report({ plays, maps }).analysed; }, () => {
  let acc = 0;
  for (const p of plays) {
    const objs = maps[p.beatmap_id].objects;
    for (let i = 1; i < objs.length; i++) acc += objs[i].t - objs[i - 1].end > 125 ? 1 : 0;
    for (const e of p.events) acc += e[0] & 3;
  }
  sink += acc;
});

const cards = Array.from({ length: 1000 }, (_, i) => (i % 2
  ? { id: i, kind: 'duel', title: 'Match <' + i + '>', ended_at: 1.7e12, info: { map: { title: 'Song "' + i + '"', version: 'Hard', beatmapset_id: 1000 + i } },
    owners: [{ id: 5, username: 'P&' + i, avatar_url: 'https://a.test/' + i }], social: { views: i * 13 } }
  : { id: i, map: { title: 'Song ' + i, artist: "O'Neil", version: 'X', beatmapset_id: 2000 + i, status: 'ranked' }, mods: 'HDDT', accuracy: 98.5, max_combo: 700, pp: 300,
    n300: 900, n100: 10, nmiss: 1, player: { id: 3, username: 'Kei' }, user: { id: 4, username: 'Ann' }, others: true, length: 90000, uploaded_at: 1.7e12 }));
const esc = RC.esc;
let html = 0;
const [markup, plain] = pair(() => { for (const c of cards) html += (c.kind ? RC.rec(c) : RC.file(c, { own: false })).length; }, () => {
  for (const c of cards) {
    const s = c.kind
      ? `<div class="c" data-id="${esc(c.id)}"><b>${esc(c.title)}</b><i>${esc(c.info.map.title)} [${esc(c.info.map.version)}]</i><a>${esc(c.owners[0].username)}</a><img src="${esc(c.owners[0].avatar_url)}"><s>${esc(c.social.views)}</s><u>${esc(c.info.map.beatmapset_id)}</u></div>`
      : `<div class="c" data-id="${esc(c.id)}"><b>${esc(c.map.artist)} - ${esc(c.map.title)} [${esc(c.map.version)}]</b><i>${esc(c.mods)} ${esc(c.accuracy)} ${esc(c.max_combo)} ${esc(c.pp)}</i><a>${esc(c.player.username)}</a><a>${esc(c.user.username)}</a><u>${esc(c.map.beatmapset_id)}</u><s>${esc(c.length)}</s></div>`;
    html += s.length;
  }
});

const line = (name, ms, ref, target) => console.log(name.padEnd(46) + ms.toFixed(2).padStart(9) + ' ms   reference ' + ref.toFixed(2).padStart(8) + ' ms   ratio ' + (ms / ref).toFixed(2)
  + ' (target ≤ ' + target + ': ' + (ms / ref <= target ? 'met' : 'missed') + ')');
line('Patterns.report, 40 maps × 2000, 200 × 400', report, loop, 5);
line('ReplayCards, 1000 cards', markup, plain, 3);
if (sink === -1 || html === -1) console.log('');
