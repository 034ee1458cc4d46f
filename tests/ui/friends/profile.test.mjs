// Profiles: link chips, the card, spectating in osu!, the Account links and the automatic posting
// of new replay files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { service } from './live-page.mjs';

function open({ routes = {}, commands = {}, storage = {}, before = null, html = '<div id="acct-extra"></div><button class="tab" data-tab="account">Account</button>' } = {}) {
  const api = service(routes);
  const bus = createBus({ commands: { backend_request: api, ...commands } });
  const said = [];
  const clock = new FakeClock();
  const page = openWindow({
    bus, clock, html, storage: new SharedStorage({ token: 'tk', ...storage }),
    scripts: ['config.js', 'shared.js', 'profile.js'],
    config: { BACKEND_URL: 'http://svc.test', AVATAR_URL: 'https://avatars.test' },
    before(win) {
      win.__say = (t, bad) => said.push([t, !!bad]);
      win.dockCalls = [];
      win.dockOpen = (...a) => win.dockCalls.push(a);
      if (before) before(win);
    },
  });
  const $ = (s) => page.document.querySelector(s);
  const click = (el) => el.dispatchEvent(new page.window.MouseEvent('click', { bubbles: true }));
  return { page, bus, api, said, clock, $, click, win: page.window, close: () => bus.close() };
}

test('link chips: addresses, texts and titles by kind; a Discord name is copied, not opened', () => {
  const h = open();
  const chips = (links) => {
    const box = h.page.document.createElement('div');
    box.innerHTML = h.page.run('linkChips(' + JSON.stringify(links) + ')');
    return Array.from(box.querySelectorAll('button'), (b) => [b.getAttribute('data-link') || 'copy:' + b.getAttribute('data-copyname'),
      b.textContent.replace(/^\S+ /, ''), b.title]);
  };
  assert.deepEqual(chips({ twitch: 'user/ada', discord: 'discord.gg/abc', youtube: '@ada' }), [
    ['https://discord.gg/abc', 'discord.gg/abc', 'Discord server'],
    ['https://www.youtube.com/@ada', '@ada', 'YouTube channel'],
    ['https://www.twitch.tv/user/ada', 'ada', 'Twitch channel'],
  ]);
  assert.deepEqual(chips({ discord: 'discord.com/users/1', youtube: 'channel/UC1' }), [
    ['https://discord.com/users/1', 'Discord', 'Discord profile'],
    ['https://www.youtube.com/channel/UC1', 'YouTube', 'YouTube channel'],
  ]);
  assert.deepEqual(chips({ discord: 'ada#0001', youtube: '', twitch: null }), [['copy:ada#0001', 'ada#0001', 'Copy the Discord name']]);
  h.close();
});

const PROFILE = {
  user: { id: 5, username: 'Ada', avatar_url: 'javascript:alert(1)', links: { discord: 'ada' } },
  plus: { name_colors: ['#00ff00'] }, stats: { rooms: 3, scores: 1234, best_pp: 456.7 },
  top: [{ title: 'Tide', artist: 'Ana', version: 'Hard', pp: 321.4 }, { beatmap_id: 9, total_score: 1234567 }],
  runs: [{ best_run_id: 77, category_key: 'target:1000:osu:', kind: 'target', best_ms: 61230 }],
  replays: [{ id: 4, title: 'Tide', mods: 'HD', score: 900000 }], relation: 'friends',
};

test("a friend's card: stats, plays, runs, replays, Message and Duel; the presence line with live numbers", async () => {
  const h = open({ routes: {
    'GET /api/users/5/profile': PROFILE,
    'GET /api/users/5/presence': { status: 'online', state: 2, map: { title: 'Tide', version: 'Hard' }, live: { score: 123456, acc: 98.5, combo: 321, pp: 0 } },
  }, before(win) { win.__duelWith = (id) => win.dockCalls.push(['duel', id]); } });
  h.page.run('showPlayerProfile(5)');
  assert.equal(h.$('.pc-card').textContent, 'Loading…');
  await flush();
  const text = (s) => Array.from(h.page.document.querySelectorAll(s), (e) => e.textContent);
  assert.equal(h.$('.pc-name').textContent, 'Ada');
  assert.equal(h.$('.pc-av').getAttribute('src'), 'https://avatars.test/5', 'only https pictures');
  assert.equal(h.$('.pc-stats').textContent, '3 rooms · 1,234 scores · 457 best pp');
  assert.deepEqual(text('.pc-acts button'), ['Message', '⚔ Duel', 'Full profile']);
  const label = h.page.run('U.runLabel(U.catFromKey("target:1000:osu:"))');
  assert.deepEqual(text('.pc-row'), ['Ana - Tide [Hard]321pp', '#91,234,567', label + '1:01.23', 'Tide HD · 900,000⤓ .osr']);
  assert.equal(h.$('.pc-pres').hidden, false);
  assert.equal(h.$('.pc-pres').textContent, 'Playing Tide [Hard] 👁 Spectate123,456 · 98.50% · 321x');
  assert.equal(h.$('.pc-card').style.getPropertyValue('--pc-accent'), '#00ff00');
  h.click(h.$('[data-pc-msg]'));
  assert.deepEqual(h.page.json('dockCalls'), [['dm', 5, 'Ada']]);
  assert.equal(h.$('.pc-layer').hidden, true);
  h.close();
});

test("anybody else's card has only Full profile; offline presence and failures leave the line hidden", async () => {
  const h = open({ routes: {
    'GET /api/users/6/profile': { user: { id: 6, username: 'Bo' }, relation: 'none' },
    'GET /api/users/6/presence': { status: 'offline' },
    'GET /api/users/7/profile': { http: 404, body: { error: 'No such player.' } },
  } });
  h.page.run('showPlayerProfile(6)');
  await flush();
  assert.deepEqual(Array.from(h.page.document.querySelectorAll('.pc-acts button'), (b) => b.textContent), ['Full profile']);
  assert.equal(h.$('.pc-pres').hidden, true);
  assert.deepEqual(Array.from(h.page.document.querySelectorAll('.pc-card .hint'), (e) => e.textContent),
    ['No room scores yet.', 'No speedruns yet.', 'No replays posted.']);
  h.page.run('showPlayerProfile(7)');
  await flush();
  assert.equal(h.$('.pc-card p').textContent, 'No such player.');
  assert.ok(h.$('.pc-card [data-pc-close]'));
  h.close();
});

test('spectating in osu!: the lazer answer explains, a failure is an error', async () => {
  let answer = 'stable';
  const h = open({ commands: { spectate: (a) => { if (answer === 'fail') throw 'osu! is not running'; return answer; } } });
  await h.page.run('spectatePlayer("Ada", 5)');
  answer = 'lazer';
  await h.page.run('spectatePlayer("Ada", 5)');
  answer = 'fail';
  await h.page.run('spectatePlayer("Ada", null)');
  assert.deepEqual(h.bus.callsOf('spectate').map((c) => c.args), [{ username: 'Ada', userId: 5 }, { username: 'Ada', userId: 5 }, { username: 'Ada', userId: null }]);
  assert.deepEqual(h.said, [
    ["Opened Ada's profile in osu!lazer. Lazer can't start spectating from a link: right-click their name (Dashboard → Currently playing, or chat) → Spectate", false],
    ['osu! is not running', true],
  ]);
  h.close();
});

test('the Account links: a YouTube handle stays, a channel shows as its address; Save sends what was typed', async () => {
  const h = open({ routes: {
    'GET /api/me': { user: { id: 5 } },
    'GET /api/users/5/profile': { user: { id: 5, links: { youtube: 'channel/UC1', twitch: 'ada' } } },
    'PATCH /api/me/profile': (args) => ({ links: { ...JSON.parse(args.body), discord: 'ada' } }),
  } });
  h.click(h.$('[data-tab="account"]'));
  await h.clock.tick(60);
  const inputs = () => Array.from(h.page.document.querySelectorAll('[data-pl-link]'), (i) => [i.getAttribute('data-pl-link'), i.value]);
  assert.deepEqual(inputs(), [['discord', ''], ['youtube', 'https://www.youtube.com/channel/UC1'], ['twitch', 'ada']]);
  h.page.document.querySelector('[data-pl-link="youtube"]').value = '@ada';
  h.click(h.$('[data-pl-save]'));
  await flush();
  assert.deepEqual(h.api.requests.at(-1).body, { discord: '', youtube: '@ada', twitch: 'ada' });
  assert.deepEqual(inputs(), [['discord', 'ada'], ['youtube', '@ada'], ['twitch', 'ada']]);
  assert.equal(h.$('.pl-msg').textContent, 'Saved');
  h.close();
});

test('a data-run anywhere opens that run when RunDetail is there; empty and "null" do nothing', async () => {
  const h = open({ html: '<b data-run="12">a</b><b data-run="null">b</b><b data-run="">c</b>', before(win) { win.runs = []; win.RunDetail = { show: (id) => win.runs.push(id) }; } });
  for (const el of h.page.document.querySelectorAll('b')) h.click(el);
  assert.deepEqual(h.page.json('runs'), [12]);
  h.close();
});

// The automatic posting, one pass at a time: files found, the command's answer per file.
async function pass({ files = ['/r/a.osr', '/r/b.osr'], answers = {}, storage = {}, run = null, find = null } = {}) {
  const sent = [];
  const h = open({
    storage: { auto_replays: 'all', replay_since: '1000', ...storage },
    commands: {
      find_new_replays: find || (() => files),
      upload_replay_file: (a) => {
        sent.push(a.path);
        const r = answers[a.path] || { status: 200, body: { replay: { id: 1 } } };
        if (typeof r === 'string') throw r;
        return { status: r.status, body: JSON.stringify(r.body || {}) };
      },
    },
    before(win) { if (run) win.Run = { state: run }; },
  });
  const store = (k) => h.page.run('localStorage.getItem(' + JSON.stringify(k) + ')');
  const go = async () => { await h.clock.tick(20000); };
  return { h, sent, store, go };
}

test('auto-posting: each answer counted, busy ends the pass as it is, consent blocks without moving the mark', async () => {
  const cases = [
    ['posted and duplicate', { '/r/b.osr': { status: 200, body: { replay: { id: 2 }, duplicate: true } } }, ['/r/a.osr', '/r/b.osr'], 'moved', 'Last check: posted 1, skipped 1'],
    ['a refusal is answered for good', { '/r/a.osr': { status: 400, body: { error: 'kept by osu!' } } }, ['/r/a.osr', '/r/b.osr'], 'moved', 'Last check: posted 1, skipped 1'],
    ['429 ends the pass', { '/r/a.osr': { status: 429 } }, ['/r/a.osr'], '1000', null],
    ['503 ends the pass', { '/r/a.osr': { status: 503 } }, ['/r/a.osr'], '1000', null],
    ['401 is busy too', { '/r/a.osr': { status: 401 } }, ['/r/a.osr'], '1000', null],
    ['408 is busy too', { '/r/a.osr': { status: 408 } }, ['/r/a.osr'], '1000', null],
    ['consent', { '/r/a.osr': { status: 403, body: { consent_required: true } } }, ['/r/a.osr'], '1000', 'Accept the score and replay agreement to post replays.'],
    ['not a replay file: skipped, the next goes', { '/r/a.osr': 'not a replay file' }, ['/r/a.osr', '/r/b.osr'], 'moved', 'Last check: posted 1, skipped 1'],
    ['outside Data/r: skipped', { '/r/a.osr': "not a replay in osu!'s Data/r folder" }, ['/r/a.osr', '/r/b.osr'], 'moved', 'Last check: posted 1, skipped 1'],
    ['a read error: skipped', { '/r/a.osr': 'Permission denied' }, ['/r/a.osr', '/r/b.osr'], 'moved', 'Last check: posted 1, skipped 1'],
    ['signed out on the native side: the pass fails', { '/r/a.osr': 'not signed in' }, ['/r/a.osr'], '1000', 'Auto-post error: not signed in'],
  ];
  for (const [name, answers, wantSent, since, status] of cases) {
    const { h, sent, store, go } = await pass({ answers });
    await go();
    assert.deepEqual(sent, wantSent, name);
    assert.equal(store('replay_since'), since === 'moved' ? String(h.clock.now) : since, name);
    assert.equal(store('replay_status'), status, name);
    h.close();
  }
});

test('auto-posting: answered files are not sent again, busy ones are; consent waits 10 minutes and then offers the files again', async () => {
  const answers = { '/r/a.osr': { status: 200, body: { replay: {}, duplicate: true } }, '/r/b.osr': { status: 429 } };
  const { h, sent, go } = await pass({ answers });
  await go();
  answers['/r/b.osr'] = { status: 200, body: { replay: {} } };
  await go();
  assert.deepEqual(sent, ['/r/a.osr', '/r/b.osr', '/r/b.osr']);
  h.close();

  const consent = { '/r/a.osr': { status: 403, body: { consent_required: true } } };
  const c = await pass({ answers: consent, find: (a) => { c.since.push(a.sinceMs); return ['/r/a.osr']; } });
  c.since = [];
  await c.go();
  await c.go();
  assert.equal(c.since.length, 1, 'blocked: no pass for 10 minutes');
  delete consent['/r/a.osr'];
  await c.h.clock.tick(580000);
  assert.deepEqual(c.since, [1000, 1000], 'the same files come again after agreeing');
  assert.deepEqual(c.sent.slice(0, 2), ['/r/a.osr', '/r/a.osr']);
  assert.equal(c.store('replay_status'), 'Last check: posted 1, skipped 0');
  c.h.close();
});

test('auto-posting off with a run: only its files; once finished one sweep from its start; off without a run: nothing', async () => {
  const since = [];
  const run = { status: 'running', startedAt: 1_700_000_000_000 - 600000 };
  const { h, go } = await pass({ storage: { auto_replays: 'off', replay_since: '5' }, run, find: (a) => { since.push(a.sinceMs); return []; } });
  await go();
  assert.deepEqual(since, [run.startedAt - 120000]);
  h.page.run('Run.state.status = "finished"; localStorage.setItem("replay_since", String(Run.state.startedAt + 900000))');
  await go();
  await go();
  assert.deepEqual(since.slice(1), [run.startedAt - 120000, h.clock.now - 20000 - 120000]);
  h.page.run('Run.state.status = "idle"');
  await go();
  assert.equal(since.length, 3);
  h.close();
  const r = await pass({ storage: { auto_replays: 'all', run_replays: '0' }, run: { status: 'idle' }, find: () => { throw 'Command find_new_replays not found'; } });
  await r.go();
  assert.equal(r.store('replay_status'), 'Auto-post error: Command find_new_replays not found');
  assert.equal(r.store('replay_since'), '1000');
  r.h.close();
});

test('a hostile profile and presence add no element to the card and run nothing', async () => {
  const evil = '<img src=x onerror="window.pwned=1">\'"';
  const h = open({ routes: {
    'GET /api/users/9/profile': { user: { id: 9, username: evil, avatar_url: 'https://x.test/a.png" onerror="window.pwned=1', links: { discord: evil, youtube: evil, twitch: evil } },
      plus: { name_colors: [evil] }, relation: 'friends', top: [{ title: evil, artist: evil, version: evil, pp: evil }],
      runs: [{ best_run_id: evil, category_key: evil, kind: evil, best_pp: evil }], replays: [{ id: evil, title: evil, mods: evil, score: evil }] },
    'GET /api/users/9/presence': { status: evil, state: 2, away: evil, map: { title: evil, version: evil }, live: { score: evil, acc: evil, combo: evil, pp: evil } },
  } });
  h.page.run('showPlayerProfile(9)');
  await flush();
  assert.equal(h.page.document.querySelectorAll('.pc-card img[src="x"], .pc-card [onerror]').length, 0);
  assert.equal(h.$('.pc-card').style.getPropertyValue('--pc-accent'), '#ff66aa');
  assert.ok(h.$('.pc-card').textContent.includes(evil));
  assert.equal(h.page.run('window.pwned'), undefined);
  h.close();
});
