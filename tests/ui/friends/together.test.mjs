// Watching together with a fake replay player on the fake clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, FakeClock, flush } from '../../fakes/pages.mjs';

function open() {
  const clock = new FakeClock();
  const p = openWindow({ clock, scripts: ['config.js', 'shared.js', 'together.js'] });
  const w = p.window;
  w.posts = [];
  w.toasts = [];
  w.opened = [];
  w.changes = 0;
  w.addEventListener('together:change', () => { w.changes += 1; });
  // A replay player whose clock runs on the page's time while it plays.
  w.makePlayer = () => {
    const pl = { base: 0, since: w.Date.now(), playing: true, speed: 1, seeks: [] };
    Object.defineProperty(pl, 'pos', { get() { return pl.base + (pl.playing ? (w.Date.now() - pl.since) * pl.speed : 0); } });
    pl.seek = (ms) => { pl.seeks.push(Math.round(ms)); pl.base = ms; pl.since = w.Date.now(); };
    pl.play = () => { if (!pl.playing) { pl.since = w.Date.now(); pl.playing = true; } };
    pl.pause = () => { if (pl.playing) { pl.base = pl.pos; pl.playing = false; } };
    return pl;
  };
  w.current = null;
  p.run(`Together.use({ api: (path, o) => { posts.push([path, JSON.parse(o.body), Date.now()]); return Promise.resolve(null); },
    toast: (t, bad) => toasts.push(t), open: (ref) => opened.push(ref), player: () => current })`);
  const word = (d) => p.run('window.dispatchEvent(new CustomEvent("live:together", { detail: ' + JSON.stringify({ conv: 'dm:5', from: 5, name: 'Ada', ...d }) + ' }))');
  return { p, w, clock, word };
}
const REF = { kind: 'file', id: 12, key: 'k1', map: 'Tide', clip: '' };

test('leading: a word at once, again on pause or seek within 400 ms, else every 3 s; 4 s without the replay ends it', async () => {
  const { p, w, clock } = open();
  w.current = w.makePlayer();
  p.run('Together.start("party:G7", ' + JSON.stringify(REF) + ')');
  assert.deepEqual(p.json('opened'), [REF]);
  assert.deepEqual(p.json('Together.in("party:G7")'), { lead: true, ref: REF });
  await clock.tick(400);
  assert.deepEqual(p.json('posts')[0].slice(0, 2), ['/api/chat/together', { conv: 'party:G7', ref: { kind: 'file', id: 12, key: 'k1' }, pos: 400, playing: true, speed: 1 }]);
  await clock.tick(2400);
  assert.equal(p.json('posts').length, 1, 'a steady play is quiet under 3 s');
  await clock.tick(800);
  assert.equal(p.json('posts').length, 2, 'and repeated at 3 s');
  w.current.pause();
  await clock.tick(400);
  assert.equal(p.json('posts').at(-1)[1].playing, false);
  w.current.seek(w.current.pos + 2000);
  await clock.tick(400);
  assert.equal(p.json('posts').length, 4, 'a seek of 2 s goes within 400 ms');
  w.current = null;
  await clock.tick(4000);
  assert.equal(p.json('Together.in("party:G7")').lead, true, 'still waiting at 4 s');
  await clock.tick(800);
  assert.deepEqual(p.json('posts').at(-1)[1], { conv: 'party:G7', stop: true });
  assert.equal(p.json('Together.in("party:G7")'), null);
});

test('following: seeks past 500 ms, not at 300 ms; pauses with the leader; stop word ends it with a toast', async () => {
  const { p, w, clock, word } = open();
  word({ ref: { kind: 'rec', id: 3 }, pos: 10000, playing: true, speed: 1 });
  assert.deepEqual(p.json('Together.in("dm:5")'), { seen: true, name: 'Ada', ref: { kind: 'rec', id: 3 } });
  w.current = w.makePlayer();
  w.current.seek(9700 + 0);
  w.current.seeks.length = 0;
  p.run('Together.join("dm:5")');
  assert.deepEqual(p.json('Together.in("dm:5")'), { follow: true, name: 'Ada', ref: { kind: 'rec', id: 3 } });
  await clock.tick(250);
  assert.deepEqual(p.json('current.seeks'), [], '300 ms behind: no seek');
  word({ ref: { kind: 'rec', id: 3 }, pos: 20000, playing: true, speed: 1 });
  await clock.tick(250);
  assert.deepEqual(p.json('current.seeks'), [20250]);
  word({ ref: { kind: 'rec', id: 3 }, pos: 20500, playing: false, speed: 1 });
  await clock.tick(250);
  assert.equal(w.current.playing, false);
  word({ from: 9, stop: true });
  assert.equal(p.json('Together.in("dm:5")').follow, true, 'a stop from someone else changes nothing');
  word({ stop: true });
  assert.deepEqual(p.json('toasts'), ['Ada stopped watching together']);
  assert.equal(p.json('Together.in("dm:5")'), null);
  assert.equal(p.json('posts').length, 0, 'a follower sends nothing');
});

test("the leader's speed and position reach the player only when they make sense", async () => {
  const cases = [[0, 0.25], [-3, 0.25], [1e9, 2], [1.5, 1.5], ['fast', 1], [null, 1]];
  for (const [speed, want] of cases) {
    const { p, w, clock, word } = open();
    w.current = w.makePlayer();
    word({ ref: { kind: 'rec', id: 3 }, pos: 0, playing: true, speed });
    p.run('Together.join("dm:5")');
    await clock.tick(250);
    assert.equal(w.current.speed, want, String(speed));
  }
  const { p, w, clock, word } = open();
  w.current = w.makePlayer();
  word({ ref: { kind: 'rec', id: 3 }, pos: 1000, playing: false, speed: 1 });
  p.run('Together.join("dm:5")');
  word({ ref: { kind: 'rec', id: 3 }, pos: -5000, playing: false, speed: 1 });
  word({ ref: { kind: 'rec', id: 3 }, pos: 'NaN', playing: false, speed: 1 });
  await clock.tick(250);
  assert.deepEqual(p.json('current.seeks'), [1000], 'only the sound position is taken');
});

test('a word is forgotten after 12 s and the bar is told', async () => {
  const { p, w, clock, word } = open();
  word({ ref: { kind: 'rec', id: 3 }, pos: 0, playing: true, speed: 1 });
  const before = w.changes;
  await clock.tick(12000);
  assert.notEqual(p.json('Together.in("dm:5")'), null);
  await clock.tick(4000);
  assert.equal(p.json('Together.in("dm:5")'), null);
  assert.equal(w.changes, before + 1);
  await flush();
});
