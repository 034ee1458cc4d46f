// The Stats tab (__stats) in jsdom: what it asks the service, the session pages that hold a day
// back, the chart scale and heat colours, and the kept view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openTab, flush, SharedStorage, serviceTable, until } from './kit.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'osr.js', 'replay-cards.js', 'replays.js', 'stats.js'];
function open(t, { routes = {}, stored = {} } = {}) {
  const table = serviceTable({
    'GET /api/me/plays/summary': () => ({ totals: { play_ms: 0, plays: 0, passes: 0 }, prev: {}, daily: [], heat: [], maps: [] }),
    'GET /api/me/plays': () => ({ plays: [], total: 0 }),
    'GET /api/me/sessions': () => ({ sessions: [] }),
    'GET /api/me': () => ({ user: { id: 5 } }),
    ...routes,
  });
  const tab = openTab({ scripts: SCRIPTS, storage: new SharedStorage({ token: 'tk', ...stored }), commands: { backend_request: table, recent_replays: () => [] } });
  t.after(() => tab.close());
  tab.asks = (path) => table.requests.filter((r) => r.path === path).map((r) => r.query);
  tab.rawAsks = (path) => table.requests.filter((r) => r.path === path);
  return tab;
}

test('the list asks five times the limit for the passes with a replay, at most 500, keys in order', async (t) => {
  const tab = open(t, { stored: { stats_view: JSON.stringify({ view: 'plays', outcome: 'all', sort: 'pp', mods: 'HD', stars: '5-6', best: true }) } });
  assert.equal(tab.page.run('__stats.view.outcome'), 'replay', 'a kept view from before version 2 opens with a replay');
  await tab.win.__stats.load(['list']);
  const q = tab.asks('/api/me/plays').at(-1);
  assert.deepEqual(Object.keys(q), ['sort', 'outcome', 'limit', 'tz', 'mods', 'best', 'min_stars', 'max_stars', 'range']);
  assert.deepEqual(q, { sort: 'pp', outcome: 'pass', limit: '200', tz: String(new Date(tab.clock.now).getTimezoneOffset()), mods: 'HD', best: '1', min_stars: '5', max_stars: '6', range: '7d' });
  tab.page.run('__stats.view').limit = 120;
  await tab.win.__stats.load(['list']);
  assert.equal(tab.asks('/api/me/plays').at(-1).limit, '500');
  tab.page.run('__stats.view').outcome = 'fail';
  tab.page.run('__stats.view').range = 'all';
  await tab.win.__stats.load(['list']);
  const last = tab.asks('/api/me/plays').at(-1);
  assert.deepEqual([last.outcome, last.limit, last.range], ['fail', '120', undefined]);
  tab.click('[data-sx-outcome="pass"]');
  await until(() => tab.asks('/api/me/plays').length === 4, 'the list asked again');
  await flush(20);
  assert.deepEqual(JSON.parse(tab.storage.data.get('stats_view')), { view: 'plays', range: 'all', sort: 'pp', outcome: 'pass', mods: 'HD', stars: '5-6', best: true, ver: 2 });
});

test('a full page of sessions holds its oldest day back for the next page', async (t) => {
  const day = (y, m, dd, h) => new Date(y, m, dd, h).getTime();
  const page1 = Array.from({ length: 18 }, (_, i) => ({ start: day(2026, 0, 20, 22) - i * 3600000 * 3, end: day(2026, 0, 20, 22) - i * 3600000 * 3 + 600000 }))
    .concat([{ start: day(2026, 0, 5, 20), end: day(2026, 0, 5, 21) }, { start: day(2026, 0, 5, 10), end: day(2026, 0, 5, 11) }]);
  const oneDay = Array.from({ length: 20 }, (_, i) => ({ start: day(2026, 0, 3, 23) - i * 60000 * 30, end: day(2026, 0, 3, 23) - i * 60000 * 30 + 60000 }));
  const tab = open(t, { routes: { 'GET /api/me/sessions': (q) => ({ sessions: q.before ? oneDay : page1 }) } });
  const hold = (list) => JSON.parse(JSON.stringify(tab.win.__stats.holdBack(list)));
  assert.equal(hold(page1).list.length, 18);
  assert.equal(hold(page1).more, true);
  assert.equal(hold(oneDay).list.length, 20, 'one day of 20 comes as it is');
  assert.deepEqual(hold(page1.slice(0, 19)), { list: JSON.parse(JSON.stringify(page1.slice(0, 19))), more: false });
  await tab.win.__stats.load(['sessions']);
  assert.equal(tab.page.json('__stats.data.sessions.length'), 18);
  tab.page.run('__stats.view').view = 'sessions';
  tab.click('[data-sx-view="sessions"]');
  tab.click('[data-sx-older]');
  await until(() => tab.page.json('__stats.data.sessions.length') === 38, 'the older page appended');
  assert.equal(tab.asks('/api/me/sessions').at(-1).before, String(page1[17].start));
});

test('the daily chart: the largest day of 61 minutes gives a 75-minute top', async (t) => {
  const tab = open(t);
  const charts = tab.win.__stats._charts;
  const days = (mins) => mins.map((m, i) => ({ key: '2026-01-0' + (i + 1), ms: m * 60000, plays: m ? 1 : 0, passes: 0 }));
  assert.equal(charts.scaleTop(days([61, 5])), 75);
  assert.equal(charts.scaleTop(days([60])), 60);
  assert.equal(charts.scaleTop(days([1])), 15);
  const svg = charts.dailyChart(days([61, 0, 30]));
  const labels = Array.from(svg.matchAll(/text-anchor="end">([^<]+)</g), (m) => m[1]);
  assert.deepEqual(labels, ['0m', '38m', '1h 15m']);
  assert.equal((svg.match(/class="sx-bar"/g) || []).length, 2, 'no bar for a day without play');
  assert.equal((svg.match(/data-sx-day=/g) || []).length, 2);
  assert.match(charts.dailyChart(days([0, 0])), /No play time yet in this period\./);
});

test('heat steps by the share of the largest hour', async (t) => {
  const tab = open(t);
  const row = [300, 100, 0, 299, 59, 240, 180].concat(Array(17).fill(0));
  const svg = tab.win.__stats._charts.weekChart([row, [], [], [], [], [], []]);
  const fills = Array.from(svg.matchAll(/fill="([^"]+)"/g), (m) => m[1]).slice(0, 7);
  assert.deepEqual(fills, ['#ff6fa9', '#5a2d42', 'rgba(255,255,255,.05)', '#ff6fa9', '#2e2328', '#c94a85', '#8f3a62']);
  assert.match(tab.win.__stats._charts.weekChart([]), /Nothing to show yet\./);
});

test('the overview: tiles against the period before, the streak line', async (t) => {
  const now = new Date(1_700_000_000_000);
  const key = (i) => { const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - i); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); };
  const daily = [0, 1, 2, 4, 6].map((i) => ({ day: key(i), play_ms: 600000, plays: 2, passes: 1 }));
  const tab = open(t, { routes: { 'GET /api/me/plays/summary': () => ({ totals: { play_ms: 3000000, plays: 10, maps: 4, passes: 5, avg_acc: 97.5, best_pp: 312.4 },
    prev: { play_ms: 3000000, plays: 0, passes: 0, avg_acc: null }, top: { title: 'Best map' }, daily, heat: [], maps: [] }) } });
  await tab.win.__stats.load(['sum']);
  const tiles = tab.$$('.sx-tile').map((e) => e.textContent);
  assert.deepEqual(tiles, ['Play time50min mapssame as before', 'Plays104 maps▲ 10', 'Passed550% of plays', 'Accuracy97.50%passed plays', 'Best pp312ppBest map']);
  assert.equal(tab.text('.sx-card .hint'), '5 of 7 days played · best streak 3 days');
});

test('an older summary answer landing after a newer one is dropped', async (t) => {
  let release;
  const slow = new Promise((r) => { release = r; });
  const tab = open(t, { routes: { 'GET /api/me/plays/summary': async (q) => {
    if (q.range === '7d') await slow;
    return { totals: { play_ms: 0, plays: q.range === '7d' ? 7 : 99, passes: 0 }, prev: {}, daily: [], heat: [], maps: [] };
  } } });
  tab.page.run('__stats.view').range = '7d';
  const first = tab.win.__stats.load(['sum']);
  await flush(5);
  tab.page.run('__stats.view').range = 'all';
  await tab.win.__stats.load(['sum']);
  assert.equal(tab.page.json('__stats.data.sum.totals.plays'), 99);
  release();
  await first;
  assert.equal(tab.page.json('__stats.data.sum.totals.plays'), 99, 'the range asked last');
});
