// Up next over a stage in jsdom on a fake clock (the replay cards stand in): no panel when there
// is nothing to show, the top-play place first and the picks after the rise, and the autoplay
// countdown starting 1200 ms after it, then opening the first pick.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, FakeClock, flush, framesOnTimers } from '../../fakes/pages.mjs';

function rig(answers) {
  const clock = new FakeClock();
  const page = openWindow({ clock, scripts: ['config.js', 'shared.js', 'watch-next.js'], html: '<div id="player"><div class="th-stage"></div></div>',
    before(win) {
      framesOnTimers(win);
      win.ReplayCards = { file: (f) => '<div class="card"><button data-rpl-file="' + f.id + '">watch</button></div>', rec: (r) => '<div class="card"><button data-rpl-watch="' + r.id + '">watch</button></div>' };
    } });
  const opened = [];
  page.window.WatchNext.use({ api: async (p) => { const k = Object.keys(answers).find((x) => p.startsWith(x)); if (!k) throw new Error('none'); return answers[k]; },
    file: (id) => opened.push(['file', id]), rec: (id) => opened.push(['rec', id]) });
  return { page, clock, opened, N: page.window.WatchNext, player: page.document.getElementById('player') };
}
const PLAYED = 1_600_000_000_000;
const info = (end) => ({ osr: { id: 'f1', key: '', rp: { playedAt: PLAYED, beatmapMd5: 'a'.repeat(32) }, rec: { user: { id: 4, username: 'U' }, end } }, map: { beatmap_id: 77, beatmapset_id: 1 } });

test('an end choice of none, not among the top plays: no panel at all', async () => {
  const r = rig({ '/api/users/4/top': { plays: [{ beatmap_id: 1, at: 0 }] }, '/api/recordings/next': { items: [{ kind: 'file', file: { id: 'x' } }] } });
  await r.N.show(r.player, info({ screen: 'none' }), { autoplay: () => 10 });
  assert.equal(r.N.open, false);
  r.page.close();
});

test('a top play at place 3: the place first, picks after the rise, the countdown 1200 ms after it', async () => {
  const plays = [1, 2, 77, 4, 5, 6, 7, 8].map((b, i) => ({ beatmap_id: b, at: b === 77 ? PLAYED + 1000 : 0, pp: 300 - i * 10, title: 'T' + b, grade: 'XH', accuracy: 99, stars: 6 }));
  const r = rig({ '/api/users/4/top': { plays, osu: { rank: 1234, pp: 9000 } }, '/api/recordings/next': { items: [{ kind: 'file', file: { id: 'p1' } }, { kind: 'rec', id: 9 }] } });
  await r.N.show(r.player, info({ screen: 'next' }), { autoplay: () => 10 });
  const el = r.player.querySelector('.wn');
  assert.ok(el.classList.contains('climbing'));
  const places = () => Array.from(el.querySelectorAll('.wn-row b[data-place]'), (b) => b.textContent);
  // Places 1, 2, 4, 5, 6 and 7 sit at 1 to 6 before the climb, the play at the foot.
  assert.deepEqual(places(), ['#1', '#2', '#3', '#4', '#5', '#6', '#3']);
  assert.deepEqual(Array.from(el.querySelectorAll('.wn-row span:first-of-type'), (x) => x.textContent.split(' by')[0]), ['T1', 'T2', 'T4', 'T5', 'T6', 'T7', 'T77']);
  const rise = 900 + 1330 + 1200;
  await r.clock.tick(900 + 1330 + 50);
  assert.deepEqual(places(), ['#1', '#2', '#4', '#5', '#6', '#7', '#3'], 'the passed rows moved down a place');
  // T4 (270 pp) now stands 4th: its weight and weighted pp with it.
  const t4 = el.querySelectorAll('.wn-row')[2];
  assert.deepEqual([t4.querySelector('.wn-w').textContent, t4.querySelector('.wn-wpp').textContent], ['weight 86%', '(231pp)']);
  await r.clock.tick(rise + 1199 - (900 + 1330 + 50));
  assert.equal(el.querySelector('.wn-count').textContent, '', 'no countdown yet');
  await r.clock.tick(2);
  assert.ok(el.classList.contains('picks'));
  assert.match(el.querySelector('.wn-count').textContent, /Up next in 10/);
  await r.clock.tick(10000);
  assert.deepEqual(r.opened, [['file', 'p1']]);
  r.page.close();
});

test('a speedrun\'s end: its board with the run rising to its place, rows as the board gives them', async () => {
  const HOSTILE = '<img src=x onerror=alert(1)>';
  const runs = (n) => Array.from({ length: n }, (_, i) => ({ user_id: 10 + i, username: 'R' + (i + 1), duration_ms: 600000 + i * 1000, total_pp: 2000 - i, plays: 3, at: 0 }));
  const cases = [
    // [board, the head, the run's own row without its place]
    [{ kind: 'target', target_pp: 2000, variant: 'rx', me: { user_id: 1, username: HOSTILE, country: 'pl', duration_ms: 754321, plays: 1, gap: 1234 } },
      '2kPP% RX Speedrun leaderboard · fastest time wins#3 of 57 runs', HOSTILE + '1 play · 30m ago+1.23s12:34.321'],
    [{ kind: 'timed', limit_min: 30, variant: '', me: { user_id: 1, username: 'Me', country: 'xx1', total_pp: 1234.56, plays: 12, gap: 12.34 } },
      '30-min total pp Speedrun leaderboard · most pp wins#3 of 57 runs', 'Me12 plays · 30m ago−12.3pp1,234.6pp'],
  ];
  for (const [b, head, mine] of cases) {
    const r = rig({ '/api/runs/42/board?n=6': Object.assign({ rows: runs(4), place: 3, start: 0, of: 57 }, b, { me: Object.assign({ at: 1_700_000_000_000 - 30 * 60000 }, b.me) }) });
    await r.N.show(r.player, { rec: { id: 3, info: { run: 42 } }, map: { beatmap_id: 1 } }, { autoplay: () => false });
    const el = r.player.querySelector('.wn');
    assert.ok(el, 'shown');
    assert.equal(el.querySelector('.wn-head').textContent, head);
    const rows = Array.from(el.querySelectorAll('.wn-row'));
    const places = () => rows.map((x) => x.querySelector('b').textContent);
    assert.deepEqual(places(), ['#1', '#2', '#3', '#4', '#3']);
    assert.equal(rows[4].textContent.replace(/^#3/, ''), mine);
    assert.equal(el.querySelector('img[src="x"]'), null, 'a hostile name is text');
    const flags = Array.from(el.querySelectorAll('.wn-flag'), (f) => [f.getAttribute('src'), f.title]);
    assert.deepEqual(flags, b.me.country === 'pl' ? [['https://flagcdn.com/w40/pl.png', 'PL']] : []);
    // The run is 3rd among 4 rows: it climbs 2 of them, 900 + 650 + 340 ms in.
    await r.clock.tick(900 + 990 + 50);
    assert.deepEqual(places(), ['#1', '#2', '#4', '#5', '#3']);
    r.page.close();
  }
});

test('the play itself: who, the map, the result and what it did to their rank', async () => {
  const r = rig({});
  const info = { osr: { id: 'f1', rp: { player: 'U', accuracy: 98.5, maxCombo: 700, nmiss: 1, modsText: '', playedAt: PLAYED },
    rec: { user: { id: 4, username: 'Up' }, end: { screen: 'play', top: false }, pp: 250.4, then: { rank: 1200, after: 1100, gain: 12.34, map_rank: 5 } } },
  map: { beatmap_id: 77, artist: 'A', title: 'T', version: 'V', stars: 5.5 } };
  await r.N.show(r.player, info, {});
  const card = r.player.querySelector('.wn-playcard');
  assert.deepEqual(Array.from(card.children, (c) => c.textContent).filter(Boolean),
    ['Up', 'A - T [V] ★5.50', '98.50% · 700x · 1 miss · 250pp', 'osu! rank then #1,200 → #1,100 after it ▲100 · +12.3pp · #5 on the map']);
  r.page.close();
});
