// Play records: tosu frames (trimmed as the hub trims them) through the recorder's state machine,
// the grade of a pass, and the hub's queue with its batches and back-off on a fake clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, FakeClock, SharedStorage, flush } from '../../fakes/pages.mjs';
import { playingFrame, resultsFrame, mainFrame, merge, mods, v2From } from '../../fixtures/tosu/frames.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'guard.js', 'plays.js'];

// A page, and a recorder of its own with a clock the test moves.
function setup({ commands = {}, storage = new SharedStorage() } = {}) {
  const bus = createBus({ commands });
  const clock = new FakeClock();
  const page = openWindow({ bus, clock, storage, scripts: SCRIPTS });
  const slim = (f) => JSON.parse(JSON.stringify(page.run('Tosu').slim(f)));
  let t = 1_000_000;
  const out = [];
  const rec = page.run("PlaysRecorder").Recorder({ done: (r) => out.push(JSON.parse(JSON.stringify(r))), now: () => t });
  // Feeds frames `gap` ms apart; hits: [n300, n100, n50, miss] or a judged count for playingFrame.
  const feed = (frames, gap = 100) => { for (const f of frames) { t += gap; rec.frame(f); } };
  return { bus, clock, page, slim, out, rec, feed, advance: (ms) => { t += ms; } };
}
const hits = (n300, n100 = 0, n50 = 0, miss = 0, extra = {}) => ({ gameplay: { hits: { 300: n300, 100: n100, 50: n50, 0: miss, ...extra } } });
const at = (song, patch = {}) => merge(patch, { menu: { bm: { time: { current: song } } } });

test('short visits leave nothing; five hits or three seconds of song make a quit', () => {
  for (const [count, want] of [[4, 0], [5, 1]]) {
    const s = setup();
    s.feed([s.slim(playingFrame(0, at(1200))), s.slim(playingFrame(count, at(1300, hits(count)))), s.slim(mainFrame())]);
    assert.equal(s.out.length, want, count + ' hits');
    if (want) assert.equal(s.out[0].outcome, 'quit');
    s.bus.close();
  }
  const s = setup();
  const frames = [];
  for (let i = 0; i <= 35; i++) frames.push(s.slim(playingFrame(0, at(1200 + i * 100, hits(0)))));
  s.feed(frames);
  s.feed([s.slim(mainFrame())]);
  assert.equal(s.out.length, 1, '3.5 s of moving song with no hit');
  assert.equal(s.out[0].duration_ms, 3500);
  s.bus.close();
});

test('a pass: its record in key order, grade, progress and hit errors', () => {
  const s = setup();
  const frames = [];
  for (let j = 0; j <= 200; j += 10) frames.push(s.slim(playingFrame(j)));
  s.feed(frames);
  s.feed([s.slim(resultsFrame())]);
  assert.equal(s.out.length, 1);
  const r = s.out[0];
  assert.deepEqual(Object.keys(r), ['cid', 'beatmap_id', 'beatmapset_id', 'artist', 'title', 'version', 'creator', 'stars', 'length_ms',
    'map_combo', 'mods', 'client', 'outcome', 'score', 'accuracy', 'max_combo', 'pp', 'pp_fc', 'n300', 'n100', 'n50', 'nmiss', 'sliderbreaks',
    'ur', 'rank', 'progress', 'duration_ms', 'started_at', 'ended_at', 'bpm', 'od', 'ar', 'cs', 'stars_aim', 'stars_speed', 'hit_mean',
    'hit_early', 'hit_late', 'events']);
  const last = playingFrame(200);
  assert.equal(r.outcome, 'pass');
  assert.equal(r.progress, 1);
  assert.equal(r.mods, 'HDDT');
  assert.equal(r.client, 'stable');
  assert.deepEqual([r.n300, r.n100, r.nmiss], [last.gameplay.hits[300], last.gameplay.hits[100], last.gameplay.hits[0]]);
  assert.equal(r.rank, 'B', '175 of 200 300s with misses');
  assert.equal(r.duration_ms, 2000);
  assert.equal(r.stars_aim, null, 'no second feed: unknown');
  assert.equal(typeof r.hit_mean, 'number');
  assert.equal(Math.round(r.hit_mean * 10), r.hit_mean * 10);
  // One event per unit of rise, from the second frame on: misses then 100s.
  assert.equal(r.events.filter((e) => e[1] === 0).length, last.gameplay.hits[0]);
  assert.equal(r.events.filter((e) => e[1] === 1).length, last.gameplay.hits[100]);
  assert.ok(/^[0-9a-z]+$/.test(r.cid) && r.cid.startsWith((1_000_100).toString(36)));
  s.bus.close();
});

test('a fail is the trimmed frame\'s own flag: health 0 under NoFail stays a quit', () => {
  // The hub's recorder, fed as the broker feeds it: tosu's second feed, then each main frame trimmed.
  for (const [list, want] of [[['HD'], 'fail'], [['NF', 'HD'], 'quit']]) {
    const s = setup();
    const Tosu = s.page.run('Tosu');
    const frame = (n, hp, song) => playingFrame(n, merge(at(song, hits(n)), { menu: { mods: mods(list) }, gameplay: { hp: { normal: hp, smooth: hp } } }));
    const send = (f) => { Tosu.second(v2From(f)); s.page.run('__plays').frame(Tosu.slim(f)); };
    send(frame(0, 200, 1200));
    send(frame(20, 120, 4000));
    send(frame(30, 0, 6000));
    send(frame(30, 0, 6100));
    s.page.run('__plays').frame(Tosu.slim(mainFrame()));
    const q = JSON.parse(s.page.storage.forWindow(s.page.window).getItem('plays_q'));
    assert.deepEqual([q.length, q[0].outcome, q[0].rank, q[0].mods], [1, want, 'F', list.join('')], list.join());
    s.bus.close();
  }
  // Health alone is no fail for the recorder either.
  const s = setup();
  const dead = (f) => { f.gameplay.hp.normal = 0; return f; };
  s.feed([s.slim(playingFrame(0, at(1200, hits(0)))), s.slim(playingFrame(0, at(2000, hits(11)))),
    dead(s.slim(playingFrame(0, at(2100, hits(11))))), s.slim(mainFrame())]);
  assert.deepEqual([s.out[0].outcome, s.out[0].rank], ['quit', 'F']);
  s.bus.close();
});

test('retries: the hit total drops, or the song jumps back more than 3 s with no hit', () => {
  const s = setup();
  s.feed([s.slim(playingFrame(0, at(1200, hits(0)))), s.slim(playingFrame(0, at(9000, hits(30)))), s.slim(playingFrame(0, at(1200, hits(2))))]);
  assert.deepEqual(s.out.map((r) => r.outcome), ['retry']);
  assert.equal(s.rec.current.n300, 2, 'the same frame starts the next attempt');
  const jump = (back) => {
    const x = setup();
    x.feed([x.slim(playingFrame(0, at(20000, hits(0)))), x.slim(playingFrame(0, at(20000 + 40, hits(0)))), x.slim(playingFrame(0, at(20040 - back, hits(0))))]);
    const started = x.rec.current.started_at;
    x.bus.close();
    return started;
  };
  assert.notEqual(jump(3100), 1_000_100, 'back 3.1 s: a new attempt');
  assert.equal(jump(2900), 1_000_100, 'back 2.9 s: the same attempt');
  s.bus.close();
});

test('moving time: a pause or a frame gap of 2 s adds nothing', () => {
  const s = setup();
  s.feed([s.slim(playingFrame(0, at(1200, hits(6)))), s.slim(playingFrame(0, at(1300, hits(6))))]);
  s.feed([s.slim(playingFrame(0, at(1300, hits(6))))], 500);
  s.feed([s.slim(playingFrame(0, at(5000, hits(6))))], 2000);
  s.feed([s.slim(playingFrame(0, at(5100, hits(6)))), s.slim(mainFrame())]);
  assert.equal(s.out[0].duration_ms, 200);
  s.bus.close();
});

test('events stop at 400; another map ends the attempt as a quit', () => {
  const s = setup();
  s.feed([s.slim(playingFrame(0, at(1200, hits(0)))), s.slim(playingFrame(0, at(1300, hits(0, 0, 0, 450))))]);
  s.feed([s.slim(playingFrame(0, merge(at(1300, hits(3)), { menu: { bm: { id: 999 } } })))]);
  assert.equal(s.out[0].events.length, 400);
  assert.deepEqual(s.out[0].events[0], [1300, 0]);
  assert.equal(s.out[0].outcome, 'quit');
  assert.equal(s.rec.current.beatmap_id, 999);
  s.bus.close();
});

test('grade of a pass, osu!stable and osu!lazer', () => {
  const s = setup();
  const g = s.page.run('PlaysRecorder').gradeOf;
  const h = (a, b, c, d) => ({ 300: a, 100: b, 50: c, 0: d });
  const cases = [
    [h(91, 9, 0, 0), 91, false, false, 'S'], [h(91, 9, 0, 0), 91, true, false, 'SH'], [h(91, 8, 0, 1), 91, false, false, 'A'],
    [h(100, 0, 0, 0), 100, true, false, 'SSH'], [h(0, 0, 0, 0), 0, false, false, null],
    [h(90, 10, 0, 0), 95, false, true, 'S'], [h(90, 9, 0, 1), 95, false, true, 'A'], [h(90, 10, 0, 0), 100, true, true, 'SSH'],
    [h(1, 1, 1, 1), 69.9, false, true, 'D'], [h(1, 1, 1, 1), 70, false, true, 'C'],
  ];
  for (const [hits, acc, hidden, lazer, want] of cases) assert.equal(g(hits, acc, hidden, lazer), want, JSON.stringify([hits, acc, hidden, lazer]));
  s.bus.close();
});

test('the queue: kept in storage, 600 at most, sent 50 at a time, removed by cid, 30 s back-off', async () => {
  const old = Array.from({ length: 600 }, (_, i) => ({ cid: 'old' + i }));
  const storage = new SharedStorage({ token: 'tk', plays_q: JSON.stringify(old) });
  let fail = false;
  const posts = [];
  const s = setup({ storage, commands: { backend_request: (a) => {
    posts.push(JSON.parse(a.body).plays.map((p) => p.cid));
    return fail ? { status: 500, body: '{}' } : { status: 200, body: '{}' };
  } } });
  const hub = s.page.window.__plays;
  assert.equal(hub.queued, 600);
  fail = true;
  // One recorded attempt through the hub's own recorder: the oldest record goes.
  const f = (j, patch) => s.slim(playingFrame(j, patch));
  hub.frame(f(0, at(1200, hits(0))));
  await s.clock.tick(100);
  hub.frame(f(0, at(1300, hits(8))));
  hub.frame(s.slim(mainFrame()));
  const q = JSON.parse(storage.data.get('plays_q'));
  assert.equal(q.length, 600);
  assert.equal(q[0].cid, 'old1');
  await s.clock.tick(1500);
  assert.equal(posts.length, 1, 'sent 1500 ms after');
  await s.clock.tick(20000);
  assert.equal(posts.length, 1, 'no try during the back-off');
  fail = false;
  await s.clock.tick(18500);
  assert.equal(posts.length, 2, 'the next round of the 20 s timer, past the back-off');
  assert.deepEqual(posts[1], Array.from({ length: 50 }, (_, i) => 'old' + (i + 1)));
  await s.clock.tick(300);
  assert.equal(posts.length, 3, 'the rest 300 ms later');
  assert.equal(hub.queued, 500);
  s.bus.close();
});
