// Match recordings in the theater, in jsdom with the frames run by hand: where a duel starts,
// best tries picked from the recording (the result's value aimed at when there is one), the
// moments of a ranked match while nobody plays, its board, passing marks, and the clip handles'
// arrow keys.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { createBus, openWindow, SharedStorage, flush, REPO } from '../../fakes/pages.mjs';

const require = createRequire(import.meta.url);
const Codec = require(join(REPO, 'ui', 'cursor-codec.js'));
const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'spectate-audio.js', 'cursor-replay.js', 'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'spectate.js'];
const T0 = 1_700_000_000_000;
const HOSTILE = '<img src=x onerror=alert(1)>\'';

const line = (o) => JSON.stringify(o);
const cursor = (t, id) => line({ t, id, b: Buffer.from(Codec.encode([{ t, x: 100, y: 100, k: 0 }], 0)[0]).toString('base64') });
// A try: numbers every 500 ms from `at`, the map clock from 0, the score rising to `to`.
function attempt(id, at, ms, to) {
  const out = [];
  for (let t = 0; t <= ms; t += 500) out.push(line({ t: T0 + at + t, id, st: { at: T0 + at + t, mt: t, sc: Math.round(to * t / ms) } }));
  return out;
}
function duel({ result = null, mods2 = '', second = true } = {}) {
  const lines = [line({ v: 1 }), line({ t: T0, ev: 'match' }), line({ t: T0 + 9000, id: 2, meta: { mods: mods2, bid: 0 } }), cursor(T0 + 10000, 1),
    ...attempt(1, 10000, 30000, 500000), ...attempt(1, 45000, 30000, 800000)];
  if (second) lines.push(...attempt(2, 12000, 20000, 600000));
  if (result) lines.push(line(Object.assign({ t: T0 + 80000, ev: 'result' }, result)));
  return lines.join('\n');
}

async function rig(card, text, extra = null, { answers = {}, open = null } = {}) {
  const posts = [];
  const copied = [];
  const bus = createBus({ commands: { debug_log: () => null, copy_text: ({ text }) => { copied.push(text); return null; },
    backend_request: ({ method, path }) => {
      if (method === 'POST') posts.push(path);
      if (path === '/api/recordings/7/link') return { status: 200, body: '{"link":"http://svc.test/rp/new","mine":{"link":"http://svc.test/rp/new"}}' };
      if (path === '/api/recordings/9/link') return { status: 403, body: '{"error":"nope"}' };
      if (path === '/api/me') return { status: 200, body: '{"user":{"id":1,"username":"Me"}}' };
      if (path in answers) return { status: 200, body: typeof answers[path] === 'string' ? answers[path] : JSON.stringify(answers[path]) };
      return { status: 404, body: '{}' };
    } } });
  const said = [];
  const frames = [];
  const page = openWindow({ bus, storage: new SharedStorage({ token: 'tk' }), config: { BACKEND_URL: 'http://svc.test' }, scripts: SCRIPTS, html: '<div id="watch-body"></div>',
    before(win) {
      win.__say = (t, b) => said.push([t, !!b]);
      win.requestAnimationFrame = (f) => { frames.push(f); return frames.length; };
      win.cancelAnimationFrame = () => {};
      if (extra) extra(win);
    } });
  page.run(open || `__spectateReplay.openRec({ card: ${JSON.stringify(card)}, text: ${JSON.stringify(text)} })`);
  for (let i = 0; i < 5; i++) await flush();
  const w = page.window;
  let at = 1000;
  // One animation frame; the first 250 ms apart so the board and the top bar are drawn.
  const frame = (ms = 260) => { at += ms; const list = frames.splice(0); for (const f of list) f(at); };
  return { page, w, said, posts, copied, frame, bus, r: () => w.__spectateReplay.state.obj, st: () => w.__spectateReplay.state, q: (s) => w.document.querySelector(s) };
}
const duelCard = { id: 7, kind: 'duel', mine: { link: 'http://svc.test/rp/m' }, info: { mode: '1v1', players: [{ id: 1, username: 'Me' }, { id: 2, username: HOSTILE }] } };

test('a duel starts 4 s before its first cursor, or at 0 when that is sooner', async () => {
  const t = await rig(duelCard, duel());
  // The first cursor line comes 10 s in; the picture shows it 1.5 s later.
  assert.equal(t.r().pos, 10000 + 1500 - 4000);
  t.bus.close();
  const early = duel().replace(cursor(T0 + 10000, 1), cursor(T0 + 1000, 1));
  const u = await rig(duelCard, early);
  assert.equal(u.r().pos, 0);
  u.bus.close();
});

test('best tries: each player\'s best, aiming at what the result counted; the race has its own clock', async () => {
  const cases = [
    // [what the recording holds, player 1's pick (server ms after T0), the note]
    [{}, 45000, 'best tries, started together'],
    [{ result: { players: [{ id: 1, score: 500000 }, { id: 2, score: 600000 }] } }, 10000, 'best tries, started together'],
    [{ mods2: 'DT' }, 45000, 'best tries, started together (their mods differ: one plays faster)'],
  ];
  for (const [opts, start1, note] of cases) {
    const t = await rig(duelCard, duel(opts));
    t.q('[data-rfollow="best"]').click();
    const s = t.st();
    assert.equal(s.split, 'best', JSON.stringify(opts));
    const picks = s.race.panes.map((p) => [p.id, p.start - T0, p.end - T0]);
    assert.deepEqual(picks[0], [1, start1, start1 + 30000], JSON.stringify(opts));
    assert.equal(picks[1][0], 2);
    assert.equal(s.race.duration, 3000 + 30000 + 2500);
    assert.equal(s.raceNote, note);
    assert.equal(t.r(), s.race, 'the controls drive the race');
    assert.equal(t.r().playing, true);
    t.q('[data-rfollow="all"]').click();
    assert.deepEqual([t.st().race, t.st().split, t.r() === t.st().race], [null, '', false], 'leaving best tries ends the race');
    t.bus.close();
  }
  const lone = await rig(duelCard, duel({ second: false }));
  lone.q('[data-rfollow="best"]').click();
  assert.deepEqual(lone.said, [['Not both players have a try here to put side by side.', true]]);
  assert.equal(lone.st().race, null);
  lone.bus.close();
});

test('chips: side by side follows the first player for its sound; a player chip follows them; names stay text', async () => {
  const t = await rig(duelCard, duel());
  const labels = Array.from(t.w.document.querySelectorAll('#theater .th-chips button'), (b) => b.textContent);
  assert.deepEqual(labels, ['Everyone', 'Side by side', 'Best tries', 'Me', HOSTILE]);
  assert.equal(t.w.document.querySelector('#theater img'), null);
  t.q('[data-rfollow="split"]').click();
  assert.deepEqual([t.st().split, t.st().follow], ['live', 1]);
  t.q('[data-rfollow="2"]').click();
  assert.deepEqual([t.st().split, t.st().follow], ['', 2]);
  t.frame();
  assert.match(t.q('#theater .th-what').textContent, /1v1 duel · Replay/);
  assert.ok(t.q('#theater .th-what').textContent.includes('Me vs ' + HOSTILE));
  t.bus.close();
});

test('a ranked match: the picked map shows big while nobody plays, both health bars full without a record, passing marks float', async () => {
  const card = { id: 8, kind: 'ranked', info: { queue: '1v1rx', teams: { 1: [{ id: 1, username: 'Me' }], 2: [{ id: 2, username: 'Foe' }] } } };
  const text = [line({ v: 1 }), line({ t: T0, ev: 'match' }),
    line({ t: T0 + 2000, ev: 'card', round: 1, team: 2, map: { beatmap_id: 0, title: HOSTILE, version: 'Hard', stars: 5.25 } }),
    line({ t: T0 + 20000, ev: 'ready', id: 2 }), line({ t: T0 + 40000, ev: 'end' }),
    ...attempt(1, 30000, 5000, 1000)].join('\n');
  const t = await rig(card, text);
  assert.equal(t.r().pos, 0, 'a ranked match starts at 0');
  t.r().seek(2000 + 1500 + 100);
  t.frame();
  const moment = t.q('#theater .th-moment');
  assert.equal(moment.hidden, false);
  assert.deepEqual(Array.from(moment.children, (c) => c.textContent), ['Round 1', HOSTILE + ' [Hard] · ★ 5.25', 'picked by Foe']);
  assert.equal(t.w.document.querySelector('#theater img'), null);
  assert.deepEqual(Array.from(t.w.document.querySelectorAll('#theater .tb-hp i'), (i) => parseFloat(i.style.width)), [100, 100]);
  assert.match(t.q('#theater .th-what').textContent, /^Ranked 1v1 Relax · Replay · round 1/);
  // Playing over the ready mark floats its line; a jump over another passes nothing.
  t.r().seek(20000 + 1500 - 200);
  t.frame(16);
  t.r().seek(20000 + 1500 + 100);
  t.frame(16);
  assert.deepEqual(Array.from(t.w.document.querySelectorAll('#theater .th-fl'), (d) => d.textContent.trim()), ['Foe is ready']);
  t.r().seek(1000);
  t.frame(16);
  t.r().seek(39000);
  t.frame(16);
  assert.equal(t.w.document.querySelectorAll('#theater .th-fl').length, 1);
  // A round card's position is a tick on the timeline.
  const ticks = Array.from(t.w.document.querySelectorAll('#theater .th-ticks i'), (i) => parseFloat(i.style.left));
  assert.equal(ticks.length, 1);
  assert.ok(Math.abs(ticks[0] - (2000 + 1500) / t.r().duration * 100) < 0.001, String(ticks));
  t.bus.close();
});

test('a clip\'s handles move by a second with the arrows, keeping a second between them, and leave the replay\'s own keys alone', async () => {
  const t = await rig(duelCard, duel());
  const r = t.r();
  r.seek(30000);
  t.q('#theater .th-clip').click();
  assert.deepEqual([t.st().clip.a, t.st().clip.b], [10000, 40000]);
  const key = (el, k) => el.dispatchEvent(new t.w.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  const [ha, hb] = t.w.document.querySelectorAll('#theater .th-h');
  key(ha, 'ArrowRight');
  assert.deepEqual([t.st().clip.a, r.pos, r.playing], [11000, 11000, false], 'the picture shows the moved edge, paused');
  for (let i = 0; i < 40; i++) key(ha, 'ArrowRight');
  assert.equal(t.st().clip.a, 39000, 'a second before the end at most');
  key(hb, 'ArrowLeft');
  assert.equal(t.st().clip.b, 40000, 'the end keeps a second after the start');
  assert.equal(t.q('#theater .th-cliptime').textContent, '0:39 – 0:40 · 0:01');
  assert.ok(Math.abs(parseFloat(t.q('#theater .th-band').style.left) - 39000 / r.duration * 100) < 0.001);
  t.bus.close();
});

test('a server replay\'s link: its own copied as it is, one made on the service, a refusal said', async () => {
  const cases = [
    // [the card's own part, what is copied, what is said]
    [{ mine: { link: 'http://svc.test/rp/m' } }, 'http://svc.test/rp/m', ['Link copied: whoever has it can watch this replay', false]],
    [{ mine: {} }, 'http://svc.test/rp/new', ['Link copied: whoever has it can watch this replay', false]],
    [{ mine: null, token: 'AbCdEf123' }, 'http://svc.test/rp/AbCdEf123', ['Link copied: paste it in Discord, or anywhere', false]],
    [{ id: 9, mine: {} }, null, ['nope', true]],
  ];
  for (const [part, link, said] of cases) {
    const t = await rig(Object.assign({}, duelCard, part), duel());
    t.frame();
    t.q('#theater .th-link').click();
    for (let i = 0; i < 5; i++) await flush();
    assert.deepEqual([t.copied[0] || null, t.said.at(-1)], [link, said], JSON.stringify(part));
    t.bus.close();
  }
});

test('the look of the player followed: told every frame, lent by a button that says what it puts on', async () => {
  const told = [];
  const skins = (win) => {
    const lend = { uid: 0, look: null, on: false };
    win.Skins = { lend, onLook: () => () => {}, lentSkin: () => undefined,
      watching(uid) { told.push(uid); lend.uid = uid; lend.look = uid === 2 ? { name: HOSTILE, hash: 'h1', view: {} } : null; },
      theirs(on) { lend.on = on; } };
  };
  const t = await rig(duelCard, duel(), skins);
  t.frame();
  assert.equal(t.q('#theater .th-look').hidden, true, 'nobody followed: nothing lent');
  t.q('[data-rfollow="2"]').click();
  t.frame(16);
  t.q('[data-rfollow="1"]').click();
  t.frame(16);
  t.q('[data-rfollow="2"]').click();
  t.frame(16);
  assert.deepEqual(told, [0, 2, 0, 2], 'nobody, then them; the player themself lends nothing');
  const b = t.q('#theater .th-look');
  assert.equal(b.title, 'Watch with ' + HOSTILE + "'s skin");
  b.click();
  assert.deepEqual([t.w.Skins.lend.on, t.said.at(-1)[0], b.title], [true, 'Watching with ' + HOSTILE + "'s skin", 'Back to your own skin and View']);
  t.bus.close();
});

test('a replay kept on the service has its own page: About and Up next under the picture', async () => {
  const calls = [];
  const mods = (win) => {
    win.WatchAbout = { use() {}, attach: (host, info) => calls.push(['about', host.className, info.rec.id]), started() {}, detach() {}, open: false };
    win.WatchNext = { use() {}, list: (host, info) => calls.push(['next', host.className, info.rec.id]), show() {}, hide() {}, open: false };
  };
  const t = await rig(duelCard, duel(), mods);
  assert.ok(t.q('#theater').classList.contains('rp-page'));
  assert.deepEqual(calls, [['about', 'rp-main', 7], ['next', 'rp-recs', 7]]);
  assert.equal(t.q('#theater .th-aboutbtn').hidden, false);
  t.bus.close();
});

test('a speedrun\'s recording plays cut, its board on the left: the runner\'s clock and pp, the goal, the map on now', async () => {
  const run = (at, ms, rm0) => {
    const out = [];
    for (let t = 0; t <= ms; t += 500) out.push(line({ t: T0 + at + t, id: 5, st: { at: T0 + at + t, mt: t, sc: t, rm: rm0 + t, rpp: (rm0 + t) / 100 } }));
    return out;
  };
  const text = [line({ v: 1 }), line({ t: T0, id: 5, meta: { map: 'First', bid: 0 } }), ...run(1000, 20000, 0),
    line({ t: T0 + 60000, id: 5, meta: { map: HOSTILE, bid: 0 } }), ...run(60000, 20000, 20000)].join('\n');
  const card = { id: 11, kind: 'run', title: 'My run', info: { player: { id: 5, username: 'Runner' }, kind: 'target', target_pp: 1000, place: { place: 4 },
    plays: [{ title: 'First' }, { title: HOSTILE }] } };
  const t = await rig(card, text);
  const r = t.r();
  assert.ok(r.cuts && r.cuts.length === 2, 'two stretches of play');
  assert.equal(r.pos, 0);
  // Ten seconds into the second stretch: its lead-in, then the play.
  r.seek(r.cuts[0].to - r.cuts[0].from + 1500 + 10000);
  t.frame();
  const left = t.q('#theater .th-left');
  assert.equal(left.querySelector('.tb-clock').textContent, '0:30');
  assert.equal(left.querySelector('.tb-pp').textContent, '300 / 1000pp · #4');
  assert.deepEqual(Array.from(left.querySelectorAll('li'), (li) => [li.className, li.textContent]), [['past', '1 First'], ['now', '2 ' + HOSTILE]]);
  assert.equal(t.q('#theater .th-chips').children.length, 0, 'a speedrun has no chips');
  assert.match(t.q('#theater .th-what').textContent, /^Speedrun · Replay Runner · My run/);
  assert.equal(t.w.document.querySelector('#theater img'), null);
  t.bus.close();
});

test('a match\'s recording by its code: no card, its numbers under the picture, its kind and sides on top', async () => {
  const match = { code: 'AB12', mode: '2v2', map: { beatmap_id: 0, artist: 'Art', title: HOSTILE, version: 'X' },
    players: [{ id: 1, username: 'Me', team: 1 }, { id: 3, username: 'Mate', team: 1 }, { id: 2, username: 'Foe', team: 2 }, { id: 4, username: 'Pal', team: 2 }] };
  const text = [line({ v: 1 }), line({ t: T0 + 1000, id: 2, meta: { mods: 'HDDT' } }), ...attempt(2, 1000, 4000, 1234567).map((l) => l.replace('"sc"', '"c":12,"a":97.5,"h":[10,2,1,1],"sc"'))].join('\n');
  const t = await rig(null, null, null, { answers: { '/api/watch/AB12': match, '/api/watch/AB12/recording?plain=1': text }, open: '__spectateReplay.open("AB12")' });
  assert.equal(t.r().pos, 1500 + 500, 'it starts just after the picture begins');
  t.r().seek(1000 + 1500 + 4000);
  t.frame();
  assert.equal(t.q('#theater .th-what').textContent, '2v2 duel · Replay Me & Mate vs Foe & Pal Art - ' + HOSTILE + ' [X]');
  const under = Array.from(t.w.document.querySelectorAll('#theater .th-under > div'), (d) => d.textContent);
  assert.deepEqual(under, ['Me …', 'Mate …', 'Foe 1,234,567 · 10 2 1 1✕ · 12x · 97.50% +HDDT', 'Pal …']);
  assert.equal(t.w.document.querySelector('#theater img'), null);
  t.q('[data-rfollow="split"]').click();
  t.frame();
  assert.equal(t.q('#theater .th-under').children.length, 0, 'side by side: the numbers are on the pictures');
  t.bus.close();
});

test('"Export video" hands the video export the recording as its source describes it', async () => {
  const card = Object.assign({}, duelCard, { info: Object.assign({}, duelCard.info, { map: { beatmap_id: 5000, beatmapset_id: 77, title: 'Song', version: 'Hard' } }) });
  let got = null;
  const opened = [];
  const t = await rig(card, duel(), (win) => {
    win.__replayVideo = { open: (src, host, init) => opened.push([src, init]), recSource: (x) => { got = x; return { made: true }; } };
  });
  try {
  t.q('[data-rfollow="best"]').click();
  t.frame();
  t.q('[data-act="video"]').click();
  assert.ok(got, 'the export was given a description');
  assert.deepEqual(opened.map(([src, init]) => [src.made, init]), [[true, undefined]]);
  // The race as one object: its picks (player, server start and end) and its lead.
  // (Values made in the page's realm are compared as plain data.)
  const plain = (v) => JSON.parse(JSON.stringify(v));
  assert.deepEqual(plain(got.race.picks.map((p) => [p.id, p.start - T0, p.end - T0])), [[1, 45000, 75000], [2, 12000, 32000]]);
  assert.equal(got.race.lead, t.st().race.lead);
  assert.deepEqual(plain(got.first), { bid: 5000, sid: 77 });
  // The map at another copy's moment comes from that copy, and maps are read through a promise.
  assert.equal(typeof got.ids, 'function');
  assert.deepEqual(plain(got.ids({ metas: { 2: { bid: 6000, sid: 88 } } })), { bid: 6000, sid: 88 });
  assert.equal(typeof got.map, 'function');
  assert.ok(typeof got.map(5000, 77).then === 'function');
  assert.equal(got.split, 'best');
  assert.equal(typeof got.title.file, 'string');
  } finally { t.bus.close(); }
});
