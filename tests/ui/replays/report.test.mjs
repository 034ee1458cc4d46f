// The session report (__sessionReport) in jsdom: the usual session it compares with, the near
// thresholds, the maps it reads, and the report that opens by itself when osu! closes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openTab, flush, SharedStorage, serviceTable, until } from './kit.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'osumap.js', 'osr.js', 'replay-cards.js', 'replays.js', 'stats.js', 'patterns.js', 'session-report.js'];
const MAP = readFileSync(new URL('../../fixtures/maps/2785319.osu', import.meta.url), 'utf8');
const T0 = 1_700_000_000_000;
const H = 3600000;
function open(t, { sessions = [], plays = [], stored = {}, commands = {}, routes = {} } = {}) {
  const table = serviceTable({
    'GET /api/me/sessions': (q) => ({ sessions: sessions.slice(0, Number(q.limit) || 20) }),
    'GET /api/me/sessions/detail': () => ({ plays, before: {} }),
    ...routes,
  });
  const tab = openTab({ scripts: SCRIPTS, storage: new SharedStorage({ token: 'tk', ...stored }),
    commands: { backend_request: table, recent_replays: () => [], load_osu_file: () => MAP, overlay_env: () => ({ running: true }), open_app_window: () => null, ...commands } });
  t.after(() => tab.close());
  tab.table = table;
  return tab;
}
const ses = (i, o = {}) => ({ start: T0 - i * 10 * H, end: T0 - i * 10 * H + H, plays: 10, passes: 5, avg_acc: 95, ...o });
const play = (i, o = {}) => ({ id: i, beatmap_id: 100 + i, beatmapset_id: 1, title: 'M' + i, outcome: 'pass', started_at: T0 + i * 60000, ended_at: T0 + i * 60000 + 50000,
  accuracy: 96, pp: 100, n300: 100, stars: 5, ...o });

test('against the usual session: three sessions before it at least, near differences say about average', async (t) => {
  const cases = [
    [[ses(0), ses(1), ses(2)], 0, 'no comparison with two before'],
    [[ses(0), ses(1), ses(2), ses(3)], 4, 'three before'],
  ];
  for (const [sessions, marks, what] of cases) {
    const plays = [play(1), play(2, { outcome: 'fail' }), play(3, { outcome: 'fail' })];
    const tab = open(t, { sessions, plays });
    await tab.win.__stats.load(['sessions']);
    tab.win.__sessionReport.open(sessions[0]);
    await until(() => tab.$$('#st-report .sx-tile').length, 'the tiles');
    assert.equal(tab.$$('#st-report .sx-tile .sx-ch').length, marks, what);
  }
  // This session passes 65.2 % against a usual 64.6 %: about average; its accuracy 0.05 off is not.
  const before = [1, 2, 3].map((i) => ses(i, { plays: 1000, passes: 646, avg_acc: 95 }));
  const plays = Array.from({ length: 1000 }, (_, i) => play(i % 40, { id: i, outcome: i < 652 ? 'pass' : 'fail', accuracy: 95.05 }));
  const tab = open(t, { sessions: [ses(0)].concat(before), plays });
  await tab.win.__stats.load(['sessions']);
  tab.win.__sessionReport.open(ses(0));
  await until(() => tab.$$('#st-report .sx-tile').length, 'the tiles');
  const marks = tab.$$('#st-report .sx-tile').map((e) => [e.querySelector('.sx-tl').textContent, e.querySelector('.sx-ch') ? e.querySelector('.sx-ch').textContent : null]);
  assert.deepEqual(marks.find((m) => m[0] === 'Passed'), ['Passed', 'about average']);
  assert.deepEqual(marks.find((m) => m[0] === 'Accuracy'), ['Accuracy', '▲ 0.05% vs avg']);
  assert.match(tab.$('#st-report .sx-tile .sx-ch').getAttribute('title'), /^Your average over the 3 sessions before this one: /);
});

test('forty maps at most, three reads at once, the service copy when the Songs folder has none', async (t) => {
  let inFlight = 0, most = 0;
  const plays = Array.from({ length: 45 }, (_, i) => play(i));
  const tab = open(t, { plays, sessions: [ses(0)], routes: { ['GET /api/osu-file/105']: () => ({ status: 200, body: 'x' }) }, commands: {
    load_osu_file: async ({ beatmapId }) => {
      inFlight += 1; most = Math.max(most, inFlight);
      await new Promise((r) => setTimeout(r, 2));
      inFlight -= 1;
      if (beatmapId === 105) throw 'map file not found';
      return MAP;
    } } });
  tab.win.__sessionReport.open(ses(0));
  await until(() => tab.page.run('__sessionReport.current && __sessionReport.current.analysis'), 'the analysis');
  const asked = tab.bus.callsOf('load_osu_file').map((c) => c.args.beatmapId);
  assert.equal(asked.length, 40);
  assert.deepEqual(asked.slice(0, 3), [100, 101, 102]);
  assert.equal(most, 3);
  assert.equal(tab.table.requests.filter((r) => r.path.startsWith('/api/osu-file/')).length, 1);
  assert.equal(tab.page.run('__sessionReport.current.analysis.analysed'), 0, 'plays without events are not analysed');
  assert.match(tab.text('#st-report'), /The maps of this session could not be read/);
});

test('osu! closing brings the report once per session, only when it ended less than 15 minutes ago', async (t) => {
  const cases = [[14, 1], [16, 0]];
  for (const [minutes, opens] of cases) {
    const tab = open(t, { sessions: [{ start: T0 - 2 * H, end: T0 - minutes * 60000, plays: 3, passes: 1 }] });
    await flush();
    tab.bus.broadcast('osu-client', { running: false, stable: true });
    await tab.clock.tick(2600);
    await flush(10);
    assert.equal(tab.bus.callsOf('open_app_window').length, opens, minutes + ' minutes');
    if (opens) {
      assert.equal(tab.page.run('__sessionReport.current.start'), T0 - 2 * H);
      tab.bus.broadcast('osu-client', { running: true, stable: true });
      await flush();
      tab.bus.broadcast('osu-client', { running: false, stable: true });
      await tab.clock.tick(2600);
      await flush(10);
      assert.equal(tab.bus.callsOf('open_app_window').length, 1, 'the same session never twice');
    }
  }
  const off = open(t, { stored: { report_on_close: '0' }, sessions: [{ start: T0 - H, end: T0, plays: 3 }] });
  await flush();
  off.bus.broadcast('osu-client', { running: false, stable: true });
  await off.clock.tick(3000);
  assert.equal(off.bus.callsOf('open_app_window').length, 0, 'switched off');
});
