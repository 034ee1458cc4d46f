// The play review: a play newly counted in a running run fills the run card's banner, opens a
// hidden hub on the Speedrun tab, replays the counter from the pp before, and closes the hub after
// the chosen seconds unless the pointer rests on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, runDouble, serviceTable, WITHOUT_RUN, flush } from './hub-page.mjs';

const cat = { kind: 'timed', limit_min: 10, mode: 'osu' };
const play = (bid, pp, title = 'Art - Song [Hard]') => ({ bid, pp, title, confirmed: false, acc: 98, score: 1, combo: 1, mods: '' });

async function reviewHub(storage = {}) {
  const run = runDouble({ status: 'running', category: cat, startedAt: 1, plays: [play(1, 100)] });
  run.weightedPp = 100;
  const api = serviceTable({ 'GET /api/me': { user: { id: 7, username: 'Me' } },
    'GET /api/users/7/top': { plays: [{ pp: 400 }, { pp: 300 }, { pp: 150 }, { pp: 120 }], osu: { rank: 5 } } });
  const h = await openHub({ scripts: WITHOUT_RUN, storage: { token: 'tk', ...storage }, commands: { backend_request: api },
    before(win) { win.Run = run; } });
  h.run = run;
  h.api = api;
  h.replays = [];
  h.win.__ppReplay = (from) => h.replays.push(from);
  h.hide = async () => { h.bus.deliver('hub', 'win-visible', false); await flush(); };
  h.count = async (p, weighted) => { run.weightedPp = weighted; run.change({ plays: run.state.plays.concat(p) }); await flush(); await flush(); };
  return h;
}

test('review: banner with gain, pp and top place (asked once per run); a hidden hub opens on Speedrun; counter replays', async () => {
  const h = await reviewHub();
  await h.hide();
  await h.count(play(2, 200.4, '<img src=x onerror=alert(1)>'), 290);
  const b = h.$('#rl-banner');
  assert.equal(b.hidden, false);
  assert.equal(b.querySelector('.rv-title').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(b.querySelectorAll('img').length, 0);
  assert.equal(b.querySelector('.rv-gain').textContent, '+190.00pp');
  assert.equal(b.querySelector('.rv-pp').textContent, '200pp');
  assert.equal(b.querySelector('.rv-top').textContent, '#3 of your osu! top plays');
  assert.equal(h.win.RunReview.bid(), 2);
  assert.equal(h.bus.callsOf('show_hub_panel').length, 1);
  assert.equal(h.$('.tab.active').dataset.tab, 'run');
  assert.deepEqual(h.replays, [100]);
  // A lower play on a counted map is no new count; a higher one is, and the top list is not asked again.
  await h.count(play(2, 150), 290);
  assert.equal(h.replays.length, 1);
  await h.count(play(3, 500), 700);
  assert.equal(b.querySelector('.rv-top').textContent, '#1 of your osu! top plays');
  assert.equal(h.win.RunReview.bid(), 3);
  assert.equal(h.api.requests.filter((r) => r.path === '/api/users/7/top').length, 1);
  assert.equal(h.bus.callsOf('show_hub_panel').length, 1, 'the hub was shown already');
  h.close();
});

test('review off: nothing; top comparison off: no top line; a shown hub is not opened again', async () => {
  const off = await reviewHub({ results_run: '0' });
  await off.hide();
  await off.count(play(2, 200), 290);
  assert.equal(off.$('#rl-banner').hidden, true);
  assert.deepEqual([off.replays, off.bus.callsOf('show_hub_panel').length, off.win.RunReview.bid()], [[], 0, 0]);
  off.close();
  const noTop = await reviewHub({ run_review_top: '0' });
  await noTop.count(play(2, 200), 290);
  assert.equal(noTop.$('#rl-banner .rv-top').textContent, '');
  assert.equal(noTop.bus.callsOf('show_hub_panel').length, 0);
  assert.equal(noTop.api.requests.filter((r) => r.path === '/api/users/7/top').length, 0);
  noTop.close();
});

test('closing by itself: after n s of the hub it opened, paused while the pointer is on it', async () => {
  const h = await reviewHub({ run_review_close: '5' });
  await h.hide();
  await h.count(play(2, 200), 290);
  await h.clock.tick(2000);
  h.doc.body.dispatchEvent(new h.win.MouseEvent('mouseover', { bubbles: true }));
  await h.clock.tick(10000);
  assert.equal(h.bus.callsOf('close_hub').length, 0, 'paused under the pointer');
  h.doc.body.dispatchEvent(new h.win.MouseEvent('mouseout', { bubbles: true, relatedTarget: null }));
  await h.clock.tick(2750);
  assert.equal(h.bus.callsOf('close_hub').length, 0);
  await h.clock.tick(500);
  assert.equal(h.bus.callsOf('close_hub').length, 1);
  h.close();
});
