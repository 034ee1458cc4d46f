// Sessions (__sessions) in jsdom: how many are asked and shown, the cards of a session's passes
// with a replay here, live sessions, and the clip flow's question.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openTab, osr, flush, SharedStorage, serviceTable, until } from './kit.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'osr.js', 'replay-cards.js', 'replays.js', 'sessions.js', 'library.js'];
const T0 = 1_700_000_000_000;
const md5 = (n) => String(n).padStart(32, 'c');
const pass = (i, start) => ({ outcome: 'pass', ended_at: start + (i + 1) * 60000, title: 'Map ' + i, artist: 'A', version: 'V', beatmap_id: 100 + i, beatmapset_id: 9,
  n300: 100 + 10 * i, n100: 0, n50: 0, nmiss: 0, max_combo: 200, accuracy: 100, pp: 50 });
// sessions: [{start, end, live, passes (count), withReplay (how many of the passes have a file here)}]
function open(t, { sessions, profile = [], confirm = () => true, commands = {} }) {
  const files = [];
  const details = new Map();
  for (const s of sessions) {
    const plays = Array.from({ length: s.passes || 0 }, (_, i) => pass(i, s.start));
    details.set(String(s.start), plays.concat([{ outcome: 'fail', ended_at: s.start }]));
    plays.slice(0, s.withReplay || 0).forEach((p, i) => files.push({ path: '/r/' + s.start + '-' + i + '.osr', ms: p.ended_at,
      bytes: osr({ n300: p.n300, maxCombo: 200, at: p.ended_at, replayMd5: md5(s.start + '' + i) }) }));
  }
  const table = serviceTable({
    'GET /api/me/sessions': (q) => ({ sessions: sessions.slice(0, Number(q.limit)).map(({ start, end, live, passes: n }) => ({ start, end, live: !!live, plays: (n || 0) + 1, passes: n || 0 })) }),
    'GET /api/me/sessions/detail': (q) => ({ plays: details.get(q.start) || [] }),
    'GET /api/me/replays': () => ({ replays: profile }),
  });
  const byPath = new Map(files.map((f) => [f.path, f.bytes]));
  const tab = openTab({ scripts: SCRIPTS, confirm, storage: new SharedStorage({ token: 'tk', library_v: '2', library_tab: 'sessions' }),
    commands: { backend_request: table, recent_replays: () => files.map((f) => ({ path: f.path, ms: f.ms, size: 1, lazer: false, store: false })),
      read_replay: ({ path }) => byPath.get(path), ...commands } });
  t.after(() => tab.close());
  tab.table = table;
  tab.asks = (path) => table.requests.filter((r) => r.path === path);
  return tab;
}
const ready = (tab) => until(() => !tab.text('#md-ses').includes('Loading') && !tab.text('#md-ses').includes('Looking'), 'the sessions drawn');

test('five shown of six asked, then eleven asked', async (t) => {
  const sessions = Array.from({ length: 12 }, (_, i) => ({ start: T0 - (i + 1) * 3600000, end: T0 - (i + 1) * 3600000 + 1800000 }));
  const tab = open(t, { sessions });
  await tab.win.__sessions.load();
  await ready(tab);
  assert.equal(tab.$$('.ses-one').length, 5);
  assert.deepEqual(tab.asks('/api/me/sessions').map((r) => [r.query.limit, r.query.top]), [['6', '0']]);
  tab.click('[data-ses-earlier]');
  await until(() => tab.$$('.ses-one').length === 10, 'ten shown');
  assert.equal(tab.asks('/api/me/sessions').at(-1).query.limit, '11');
  assert.ok(tab.asks('/api/me/sessions/detail').length <= 10 + 1, 'each session fetched once');
});

test('cards: the first eight passes with a replay, and how many more', async (t) => {
  const cases = [[12, 12, 8, '4 more passes'], [9, 1, 1, '8 more passes'], [2, 1, 1, '1 more pass'], [3, 0, 0, null]];
  for (const [passes, withReplay, cards, more] of cases) {
    const tab = open(t, { sessions: [{ start: T0 - 7200000, end: T0 - 3600000, passes, withReplay }] });
    await tab.win.__sessions.load();
    await ready(tab);
    await until(() => tab.$$('.rc-card').length === cards && (cards || tab.text('#md-ses').includes('No replay')), passes + '/' + withReplay + ' ' + tab.text('#md-ses'));
    assert.equal(tab.$('[data-ses-open]:not(.ses-h [data-ses-open])') ? tab.text('.ses-one > [data-ses-open]') : null, more, passes + '/' + withReplay);
    if (!cards) assert.match(tab.text('#md-ses'), /No replay of its passes on this PC\.\s*osu!stable keeps a replay of the scores on its own leaderboards \(its Data\/r folder\)/);
    else assert.match(tab.text('.rc-card'), new RegExp('Map ' + (withReplay - 1) + ' '), 'newest first');
  }
});

test('a live session says now and Live, and its passes are fetched at every load', async (t) => {
  const tab = open(t, { sessions: [{ start: T0 - 3564000, end: T0, live: true, passes: 1 }, { start: T0 - 20000000, end: T0 - 20000000 + 7500000, passes: 1 }] });
  await tab.win.__sessions.load();
  await ready(tab);
  const heads = tab.$$('.ses-h small').map((e) => e.textContent);
  assert.match(tab.text('.ses-h'), /– now Live/);
  assert.deepEqual(heads, ['59 min · 2 plays · 1 passed', '2 h 5 min · 2 plays · 1 passed']);
  await tab.win.__sessions.load();
  await until(() => tab.asks('/api/me/sessions/detail').length === 3, 'the live one again');
  assert.deepEqual(tab.asks('/api/me/sessions/detail').map((r) => r.query.start), [String(T0 - 3564000), String(T0 - 20000000), String(T0 - 3564000)]);
});

test('Clip asks to save first; no leaves everything; yes saves and opens it for cutting', async (t) => {
  for (const answer of [false, true]) {
    let posted = 0;
    const profile = [];
    const tab = open(t, { sessions: [{ start: T0 - 7200000, end: T0 - 3600000, passes: 1, withReplay: 1 }], profile, confirm: () => answer,
      commands: { upload_replay_bytes: () => { posted += 1; profile.push({ id: 77, replay_md5: md5(String(T0 - 7200000) + '0') }); return { status: 200, body: '{}' }; } } });
    await tab.win.__sessions.load();
    await until(() => tab.$('[data-ses-clip]'), 'a card');
    tab.click('[data-ses-clip]');
    await until(() => tab.asked.length, 'the question');
    assert.deepEqual(tab.asked, ['A clip is cut from the copy on your profile. Save this replay on your profile first?']);
    if (!answer) {
      await flush(10);
      assert.deepEqual([posted, tab.theater.length], [0, 0]);
      continue;
    }
    await until(() => tab.theater.length, 'the theater');
    assert.equal(posted, 1);
    assert.deepEqual(tab.theater[0][1].savedId, 77);
    assert.equal(tab.theater[0][1].clip, true);
    assert.equal(tab.theater[0][1].name, (T0 - 7200000) + '-0.osr');
    await until(() => tab.text('.ses-mark') === 'On your profile', 'the mark instead of Save');
  }
});
