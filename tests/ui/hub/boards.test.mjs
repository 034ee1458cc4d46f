// The Leaderboards tab: categories, requests, the podium, rows and the latest runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, runDouble, WITHOUT_RUN, flush } from './hub-page.mjs';

const entry = (rank, extra = {}) => ({ rank, user_id: 100 + rank, username: 'P' + rank, country: 'pl', total_pp: 1000 - rank * 10,
  duration_ms: 3600000 + rank * 60000, maps: rank, at: 0, run_id: 'r' + rank, app_plays: 0, ...extra });

async function boardsHub(routes, opts = {}) {
  const api = serviceTable(routes);
  const run = runDouble(opts.run || {});
  const h = await openHub({ storage: opts.storage || {}, scripts: WITHOUT_RUN,
    commands: { backend_request: api }, before(win) { win.Run = run; if (opts.before) opts.before(win); } });
  h.api = api;
  h.runEngine = run;
  return h;
}
const open = async (h) => { h.$('.tab[data-tab="boards"]').click(); await h.clock.tick(0); await flush(); };

test('categories: the presets first, then the service\'s new ones, one per key, grouped and ordered', async () => {
  const h = await boardsHub({
    'GET /api/runs/categories': { categories: [{ kind: 'target', target_pp: 1000, mode: 'osu' }, { kind: 'target', target_pp: 750, mode: 'osu' },
      { kind: 'timed', limit_min: 7, mode: 'taiko' }, { kind: 'timed', limit_min: 3, mode: 'osu' }] },
    'GET /api/runs/leaderboard': { runs: [] }, 'GET /api/runs/recent': { runs: [] },
  }, { storage: { lb_cat: 'timed:7:taiko' } });
  await open(h);
  const groups = Array.from(h.doc.querySelectorAll('#lb-cat optgroup')).map((g) => [g.label, Array.from(g.children, (o) => o.value)]);
  assert.deepEqual(groups, [
    ['Race to a pp goal', ['target:300:osu', 'target:500:osu', 'target:750:osu', 'target:1000:osu', 'target:2000:osu', 'target:3000:osu',
      'target:5000:osu', 'target:10000:osu', 'target:15000:osu', 'target:20000:osu']],
    ['Most pp in a play-time budget', ['timed:3:osu', 'timed:5:osu', 'timed:7:taiko', 'timed:10:osu', 'timed:20:osu']],
  ]);
  assert.equal(h.$('#lb-cat').value, 'timed:7:taiko', 'the stored choice');
  assert.equal(h.api.requests.filter((r) => r.path === '/api/runs/leaderboard')[0].query.key, 'timed:7:taiko');
  const asked = () => h.api.requests.filter((r) => r.path === '/api/runs/categories').length;
  const before = asked();
  await open(h);
  assert.equal(asked(), before, 'built once per page life');
  h.close();
});

test('offline the list is the presets alone', async () => {
  const h = await boardsHub({});
  await open(h);
  assert.equal(h.doc.querySelectorAll('#lb-cat option').length, 13);
  assert.equal(h.$('#lb-list').textContent, 'Could not load.');
  assert.equal(h.$('#lb-recent').textContent, 'Could not load.');
  h.close();
});

test('the podium stands second, first, third; gaps carry the minus sign; rows start at rank 4', async () => {
  const runs = [1, 2, 3, 4, 5].map((r) => entry(r));
  runs[3].app_plays = 2;
  const h = await boardsHub({
    'GET /api/runs/leaderboard': { runs, players: 5, total: 9, mine: entry(12, { user_id: 999 }) },
    'GET /api/runs/recent': { runs: [] },
  });
  await open(h);
  h.$('#lb-cat').value = 'timed:10:osu';
  h.$('#lb-cat').dispatchEvent(new h.win.Event('change'));
  await flush();
  const pods = Array.from(h.doc.querySelectorAll('#lb-podium .pod'));
  assert.deepEqual(pods.map((p) => p.querySelector('.pod-rank').textContent), ['#2', '#1', '#3']);
  assert.deepEqual(pods.map((p) => p.querySelector('.gap').textContent), ['−10.0pp', '', '−20.0pp']);
  assert.deepEqual(pods.map((p) => p.querySelector('.val').textContent), ['980.0pp', '990.0pp', '970.0pp']);
  const rows = Array.from(h.doc.querySelectorAll('#lb-list .lb-row'));
  assert.deepEqual(rows.map((r) => r.querySelector('.lb-rank') ? r.querySelector('.lb-rank').textContent : r.textContent), ['#4', '#5', '⋯', '#12']);
  assert.equal(rows[3].classList.contains('me'), true);
  assert.equal(rows[0].querySelector('.badge.app').title, '2 plays with pp worked out by the app (osu! keeps no pp for Relax)');
  assert.equal(h.$('#lb-head').textContent, '10-min total pp most pp wins · 5 players · 9 runs Your best 880.0pp #12 Race this');
  assert.equal(h.storage.data.get('lb_cat'), 'timed:10:osu');
  h.close();
});

test('sprint boards show times and "+" gaps; three runs leave no rows; none at all invite the first', async () => {
  let runs = [1, 2, 3].map((r) => entry(r));
  const h = await boardsHub({ 'GET /api/runs/leaderboard': () => ({ runs }), 'GET /api/runs/recent': { runs: [] } });
  await open(h);
  assert.deepEqual(Array.from(h.doc.querySelectorAll('#lb-podium .gap'), (g) => g.textContent), ['+1:00.00', '', '+2:00.00']);
  assert.equal(h.$('#lb-list').hidden, true);
  runs = [];
  h.$('#lb-period [data-v="week"]').click();
  await flush();
  assert.equal(h.$('#lb-list').hidden, false);
  assert.equal(h.$('#lb-list').textContent, 'No runs here in that time yet.Be the first — press Race this.');
  assert.match(h.$('#lb-head').textContent, / · last 7 days /);
  h.close();
});

test('quick changes draw only the newest board', async () => {
  const slow = {};
  const h = await boardsHub({
    'GET /api/runs/leaderboard': (q) => new Promise((resolve) => {
      const reply = { runs: [entry(1, { username: 'for ' + q.scope + ' ' + q.key })] };
      if (q.scope === 'friends') slow.release = () => resolve(reply); else resolve(reply);
    }),
    'GET /api/runs/recent': { runs: [] },
  });
  await open(h);
  h.$('#lb-scope [data-v="friends"]').click();
  h.$('#lb-scope [data-v="country"]').click();
  h.$('#lb-var [data-v="rx"]').click();
  await flush();
  slow.release();
  await flush();
  assert.equal(h.$('#lb-podium b').textContent, 'for country target:300:osu:rx');
  assert.match(h.$('#lb-head').textContent, / · your country /);
  h.close();
});

test('a signed-out failure points to the Account tab; others say Could not load', async () => {
  for (const [reply, text] of [
    [{ status: 401, body: {} }, 'Sign in (Account tab) to see your friends and country.'],
    [{ status: 403, body: { error: 'You must be logged in for this board' } }, 'Sign in (Account tab) to see your friends and country.'],
    [{ status: 500, body: {} }, 'Could not load.'],
  ]) {
    const h = await boardsHub({ 'GET /api/runs/leaderboard': reply, 'GET /api/runs/recent': { runs: [] } }, { storage: { token: 'tk' } });
    await open(h);
    assert.equal(h.$('#lb-list').textContent, text);
    assert.equal(h.$('#lb-podium').textContent, '');
    h.close();
  }
});

test('a goal card with Relax rules opens its board: category without rules, Relax chosen', async () => {
  const h = await boardsHub({ 'GET /api/runs/leaderboard': { runs: [] }, 'GET /api/runs/recent': { runs: [] } });
  h.win.__wantBoard = 'target:2000:osu:rx';
  await open(h);
  assert.equal(h.$('#lb-cat').value, 'target:2000:osu');
  assert.equal(h.$('#lb-var .on').getAttribute('data-v'), 'rx');
  assert.equal(h.api.requests.filter((r) => r.path === '/api/runs/leaderboard').at(-1).query.key, 'target:2000:osu:rx');
  assert.equal(h.win.__wantBoard, null);
  h.close();
});

test('Race this arms the board\'s run, asking first when one is going', async () => {
  const h = await boardsHub({ 'GET /api/runs/leaderboard': { runs: [] }, 'GET /api/runs/recent': { runs: [] } },
    { run: { status: 'running', category: { kind: 'timed', limit_min: 5, mode: 'osu', variant: '' }, plays: [] } });
  await open(h);
  h.$('#lb-var [data-v="nm"]').click();
  await flush();
  h.win.confirmAnswer = false;
  h.$('#lb-race').click();
  assert.equal(h.runEngine.armed.length, 0);
  h.win.confirmAnswer = true;
  h.$('#lb-race').click();
  assert.deepEqual(h.win.confirms, ['A run is already going. Throw it away and race this one instead?', 'A run is already going. Throw it away and race this one instead?']);
  assert.deepEqual(h.runEngine.armed, [{ kind: 'target', target_pp: 300, mode: 'osu', variant: 'nm' }]);
  assert.equal(h.$('.tab.active').dataset.tab, 'run');
  h.close();
});

test('latest runs: personal bests tagged, ages rounded', async () => {
  const h = await boardsHub({
    'GET /api/runs/leaderboard': { runs: [] },
    'GET /api/runs/recent': () => ({ runs: [
      { ...entry(1), key: 'target:1000:osu', pb: true, at: h.clock.now - 30000 },
      { ...entry(4), key: 'timed:5:osu:rx', pb: true, at: h.clock.now - 3 * 3600000 },
      { ...entry(9), key: 'target:500:mania', pb: false, at: h.clock.now - 5 * 86400000 },
    ] }),
  });
  await open(h);
  const recs = Array.from(h.doc.querySelectorAll('#lb-recent .lb-rec'), (r) => r.textContent);
  assert.deepEqual(recs, [
    'P11kPP% · just now #11:01:00.00',
    'P45-min total pp RX · 3 h ago PB #4960.0pp',
    'P9500PP% (mania) · 5 d ago1:09:00.00',
  ]);
  assert.equal(h.$('#lb-recent .badge.wr').textContent, '#1');
  h.close();
});

test('a player\'s picture: an https address as it is, anything else or nothing is osu!\'s avatar of the user', async () => {
  const cases = [
    ['https://cdn.example/a.png?s=1&t=2', 'https://cdn.example/a.png?s=1&t=2'],
    ['http://plain.example/a.png', 'https://a.ppy.sh/103'],
    ['javascript:alert(1)', 'https://a.ppy.sh/104'],
    ['data:image/png;base64,AAAA', 'https://a.ppy.sh/105'],
    ['', 'https://a.ppy.sh/106'],
    ['//cdn.example/a.png', 'https://a.ppy.sh/107'],
  ];
  const runs = [{ ...entry(1), avatar_url: 'https://cdn.example/first.png' }]
    .concat(cases.map(([url], i) => ({ ...entry(i + 2), avatar_url: url })));
  const h = await boardsHub({
    'GET /api/runs/leaderboard': { runs },
    'GET /api/runs/recent': { runs: [{ ...entry(9), key: 'target:1000:osu', avatar_url: 'javascript:x' }] },
  });
  await open(h);
  const pods = Array.from(h.doc.querySelectorAll('#lb-podium .pod'));
  const shown = pods.slice(0, 1).concat(pods.slice(2)).concat(Array.from(h.doc.querySelectorAll('#lb-list .lb-row')));
  assert.deepEqual(shown.map((p) => p.querySelector('img.av').getAttribute('src')), cases.map(([, src]) => src));
  assert.equal(pods[1].querySelector('img.av').getAttribute('src'), 'https://cdn.example/first.png');
  assert.equal(h.$('#lb-recent .lb-rec img.av').getAttribute('src'), 'https://a.ppy.sh/109');
  h.close();
});
