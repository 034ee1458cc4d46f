// A run's page (RunDetail) from the run's board, and a counted play's card (PlayInfo).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, flush } from './hub-page.mjs';

const runRow = (id, extra = {}) => ({ user_id: id, username: 'R' + id, avatar_url: 'https://a.example/' + id, country: 'pl',
  duration_ms: 600000 + id * 1000, total_pp: 1000 + id, plays: id, at: 0, gap: id * 1000, ...extra });

async function hubWith(routes) {
  const api = serviceTable({ 'GET /api/me': { user: { id: 1, username: 'Me' } }, ...routes });
  const h = await openHub({ storage: { token: 'tk' }, commands: { backend_request: api } });
  h.api = api;
  return h;
}
const rows = (h) => Array.from(h.doc.querySelectorAll('#run-body .rn-row'), (r) => [r.className,
  Array.from(r.children, (c) => c.textContent.replace(/\s+/g, ' ').trim()).filter(Boolean).join(' ')]);

test('a run page: target and timed runs, the head, the rows around it and this run marked', async () => {
  const now = 1_700_000_000_000;
  const cases = [
    ['target', { kind: 'target', target_pp: 1000, variant: 'rx', place: 2, start: 0, of: 40,
      me: runRow(2, { at: now - 3 * 3600000 }), rows: [runRow(1, { gap: 0 }), runRow(2), runRow(3)] },
    'R2 1kPP% RX Speedrun leaderboard · fastest time wins #2 of 40 runs', '10:02.000 · 2 plays · 3h ago',
    [['rn-row', '#1 R1 1 play 10:01.000'], ['rn-row me', '#2 R2 2 plays +2.00s 10:02.000'], ['rn-row', '#3 R3 3 plays +3.00s 10:03.000']]],
    ['timed', { kind: 'timed', limit_min: 10, place: 9, start: 3, of: 9, me: runRow(9, { plays: 1 }), rows: [runRow(4), runRow(5)] },
      'R9 10-min total pp Speedrun leaderboard · most pp wins #9 of 9 runs', '1009.0pp · 1 play',
      [['rn-row', '#4 R4 4 plays −4000.0pp 1004.0pp'], ['rn-row', '#5 R5 5 plays −5000.0pp 1005.0pp'], ['rn-row me', '#9 R9 1 play −9000.0pp 1009.0pp']]],
  ];
  for (const [name, board, head, sum, want] of cases) {
    const h = await hubWith({ 'GET /api/runs/77/board': (q) => (q.n === '6' ? board : { status: 400, body: { error: 'n' } }) });
    h.clock.now = now;
    h.win.RunDetail.show(77);
    await flush(); await flush();
    assert.equal(h.$('#tab-rundetail').hidden, false, name);
    assert.equal(Array.from(h.$('#run-body .rn-head').children, (c) => c.textContent).filter(Boolean).join(' '), head, name);
    assert.equal(h.$('#run-body .rn-sum').textContent, sum, name);
    assert.deepEqual(rows(h), want, name);
    h.close();
  }
});

test('a run page: a newer show drops the older answer; a failure shows its text; the runner opens the profile', async () => {
  const waits = {};
  const h = await hubWith({
    'GET /api/runs/1/board': () => new Promise((ok) => { waits[1] = ok; }),
    'GET /api/runs/2/board': () => new Promise((ok) => { waits[2] = ok; }),
    'GET /api/runs/3/board': { status: 404, body: { error: 'No run with that id.' } },
  });
  h.win.RunDetail.show(1);
  await flush();
  assert.equal(h.$('#run-body').textContent, 'Loading…');
  h.win.RunDetail.show(2);
  await flush();
  waits[2]({ kind: 'target', target_pp: 500, place: 1, of: 1, me: runRow(2, { username: '<img src=x onerror=alert(1)>' }), rows: [] });
  await flush(); await flush();
  waits[1]({ kind: 'target', target_pp: 500, place: 1, of: 1, me: runRow(1), rows: [] });
  await flush(); await flush();
  assert.match(h.$('#run-body .rn-head').textContent, /<img src=x onerror=alert\(1\)>/);
  assert.equal(h.doc.querySelectorAll('#run-body img:not(.av):not(.flag)').length, 0);
  const shown = [];
  h.win.ChannelPage.show = (id) => shown.push(id);
  h.$('#run-body .rn-head [data-rn-user]').click();
  assert.deepEqual(shown, [2]);
  h.win.RunDetail.show(3);
  await flush(); await flush();
  assert.equal(h.$('#run-body').textContent, 'No run with that id.');
  h.close();
});

test('a play card: confirmed, tracked by the app and waiting; closes on ✕, Escape and the backdrop', async () => {
  const h = await hubWith({});
  const base = { bid: 5, set: 9, title: 'Art - Song [Hard]', mods: 'HDDTNM', acc: 98.765, score: 1234567, combo: 456, pp: 200.4 };
  const cases = [
    [{ ...base, confirmed: true }, 3, '200pp', '✓ confirmed', 'weighted 90% (181pp)'],
    [{ ...base, app: true }, 1, '200pp', '✓ tracked by the app', 'weighted 100% (200pp)'],
    [{ ...base, title: 'no split' }, 2, '200pp client value', '… waiting for osu!', 'weighted 95% (190pp)'],
  ];
  const closers = [
    () => h.$('.pi-card [data-pi-close]').click(),
    () => h.doc.dispatchEvent(new h.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
    () => h.$('.pi-layer').click(),
  ];
  cases.forEach(([play, rank, pp, state, weight], i) => {
    h.win.PlayInfo.show(play, { rank });
    const c = h.$('.pi-card');
    assert.equal(c.querySelector('.pi-rank').textContent, '#' + rank);
    assert.equal(c.querySelector('.pi-map').textContent, play.title === 'no split' ? 'no split' : 'Song by Art Hard');
    assert.equal(c.querySelector('.pi-fig').textContent, '98.77% · 1,234,567 · 456x');
    assert.deepEqual(Array.from(c.querySelectorAll('.rp-mods i'), (x) => x.textContent), ['HD', 'DT']);
    assert.equal(c.querySelector('.rp-pp').textContent, pp);
    assert.equal(c.querySelector('.rp-st').textContent, state);
    assert.equal(c.querySelector('.rp-w').textContent, weight);
    assert.equal(c.querySelector('.pi-cover').getAttribute('src'), 'https://assets.ppy.sh/beatmaps/9/covers/cover@2x.jpg');
    closers[i]();
    assert.equal(h.$('.pi-layer'), null);
  });
  h.close();
});
