// What the replay pages cost against plain loops of the same run:
//   Patterns.report over 40 maps of 2,000 objects and 200 plays of 400 events, against a loop that
//   visits every object of each play's map and every event once (target: at most 5 times: no
//   quadratic placement of events);
//   ReplayCards markup of 1,000 cards against one template a card writing the same markup from the
//   same fields through the same escape and formatters (target: at most 3 times).
// Prints the figures and ratios; nothing is asserted.   node tests/bench/pages_bench.mjs [rounds]
import { createRequire } from 'node:module';
import { bestInTurns } from './turns.mjs';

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

// Each figure and its reference are timed in turns, each keeping its best (bestInTurns).
const pair = (a, b) => bestInTurns(a, b, ROUNDS);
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
const { esc, IC } = RC;
let html = 0;
// The reference writes the very markup the cards write (checked below, card by card) with one
// template each, from the same fields through the same escape and formatters: what is measured
// is what the cards' code costs over building that text directly.
const now = Date.now();
const plainCard = (c) => {
  if (c.kind) {
    const m = c.info.map, o = c.owners[0], title = esc(c.title);
    return `<div class="rc-card" data-rpl="${c.id}"><button type="button" class="rc-pic" data-rpl-watch="${c.id}" aria-label="Watch ${title}" style="--cover:url(&quot;${esc(RC.coverUrl(m.beatmapset_id))}&quot;)"><span class="rc-playic">${IC.play}</span><span class="rc-kind">Duel</span></button>`
      + `<div class="rc-body"><a class="rc-av" href="/u/${o.id}" data-rpl-user="${o.id}"><img src="${esc(o.avatar_url)}" alt="" loading="lazy"></a><div class="rc-words"><b class="rc-title" data-no-i18n>${title}</b>`
      + `<a class="rc-who" href="/u/${o.id}" data-rpl-user="${o.id}" data-nm="${o.id}" data-no-i18n>${esc(o.username)}</a><span class="rc-about">${esc('1v1 duel · ' + m.title + ' [' + m.version + ']')}</span>`
      + `<span class="rc-seen">${esc(RC.many(c.social.views) + ' views · ' + RC.ago(c.ended_at, now))}</span></div></div></div>`;
  }
  const m = c.map, p = c.player, u = c.user, name = esc(m.artist + ' - ' + m.title + ' [' + m.version + ']'), g = RC.gradeOf(c);
  return `<div class="rc-card rc-file" data-rplf="${c.id}"><button type="button" class="rc-pic" data-rpl-file="${c.id}" aria-label="Watch ${name}" style="--cover:url(&quot;${esc(RC.coverUrl(m.beatmapset_id))}&quot;)"><span class="rc-playic">${IC.play}</span>`
    + `<span class="rc-grade g-${g.g}${g.silver ? ' silver' : ''}">${g.g}</span><span class="rc-chips"><span class="rc-chip rc-st-${esc(m.status)}">Ranked</span><span class="rc-chip">${esc(RC.group(c.pp))}pp</span></span><span class="rc-len">${esc(RC.dur(c.length))}</span></button>`
    + `<div class="rc-body"><a class="rc-av" href="/u/${p.id}" data-rpl-user="${p.id}"><img src="${esc(RC.avatarOf(p))}" alt="" loading="lazy"></a><div class="rc-words"><b class="rc-title" data-no-i18n>${name}</b>`
    + `<a class="rc-who" href="/u/${p.id}" data-rpl-user="${p.id}" data-nm="${p.id}" data-no-i18n>${esc(p.username)}</a><span class="rc-by">posted by <a class="rc-who" href="/u/${u.id}" data-rpl-user="${u.id}" data-nm="${u.id}" data-no-i18n>${esc(u.username)}</a></span>`
    + `<span class="rc-about" data-no-i18n>${esc('posted by ' + u.username + ' · +' + c.mods + ' · ' + c.accuracy.toFixed(2) + '% · ' + c.max_combo + 'x · ' + Math.round(c.pp) + 'pp')}</span>`
    + `<span class="rc-seen">${esc(RC.ago(c.uploaded_at, now))}</span></div></div></div>`;
};
for (const c of cards) {
  const ours = c.kind ? RC.rec(c) : RC.file(c, { own: false });
  if (ours !== plainCard(c)) throw new Error('pages_bench: the reference no longer writes the cards\' markup (card ' + c.id + '):\n' + ours + '\n' + plainCard(c));
}
const [markup, plain] = pair(() => { for (const c of cards) html += (c.kind ? RC.rec(c) : RC.file(c, { own: false })).length; }, () => {
  for (const c of cards) html += plainCard(c).length;
});

const line = (name, ms, ref, target) => console.log(name.padEnd(46) + ms.toFixed(2).padStart(9) + ' ms   reference ' + ref.toFixed(2).padStart(8) + ' ms   ratio ' + (ms / ref).toFixed(2)
  + ' (target ≤ ' + target + ': ' + (ms / ref <= target ? 'met' : 'missed') + ')');
line('Patterns.report, 40 maps × 2000, 200 × 400', report, loop, 5);
line('ReplayCards, 1000 cards', markup, plain, 3);
if (sink === -1 || html === -1) console.log('');
