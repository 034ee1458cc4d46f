// Up next over a stage in jsdom on a fake clock (the replay cards stand in): no panel when there
// is nothing to show, the top-play place first and the picks after the rise, and the autoplay
// countdown starting 1200 ms after it, then opening the first pick.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, FakeClock, flush } from '../../fakes/pages.mjs';

function rig(answers) {
  const clock = new FakeClock();
  const page = openWindow({ clock, scripts: ['watch-next.js'], html: '<div id="player"><div class="th-stage"></div></div>',
    before(win) {
      win.requestAnimationFrame = (f) => win.setTimeout(() => f(win.Date.now()), 16);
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
  await r.clock.tick(rise + 1199 - (900 + 1330 + 50));
  assert.equal(el.querySelector('.wn-count').textContent, '', 'no countdown yet');
  await r.clock.tick(2);
  assert.ok(el.classList.contains('picks'));
  assert.match(el.querySelector('.wn-count').textContent, /Up next in 10/);
  await r.clock.tick(10000);
  assert.deepEqual(r.opened, [['file', 'p1']]);
  r.page.close();
});
