// The whole hub page in Chromium under the program's policy, served from ui/ with the page
// interface stand-in, the fake service and the fake tosu: no script error, the three fonts from
// the origin drawing Polish and Cyrillic, nothing fetched from elsewhere, the geometry of the
// panel and the window, [hidden], the update bar's room and reduced motion. Screenshots of both
// modes go to build-shots/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage, REPO, UI } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';
import { startTosu } from '../../fakes/tosu.mjs';

const SHOTS = process.env.MIRELOQUIN_SHOTS || join(REPO, 'build-shots');
const STATIC_IDS = Array.from(readFileSync(join(UI, 'hub.html'), 'utf8').matchAll(/ id="([^"]+)"/g), (m) => m[1]);

let browser, pages, svc, tosu;
before(async () => {
  svc = await startService();
  tosu = await startTosu();
  pages = await startPages({ config: { TOSU_WS: tosu.url, BACKEND_URL: svc.url } });
  browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
  mkdirSync(SHOTS, { recursive: true });
});
after(async () => {
  await browser.close();
  await pages.close();
  await svc.close();
  await tosu.close();
});

// Opens the hub as the window `hub`; every request is checked against the origins it may reach.
async function openHub({ mode = 'overlay', commands = {}, reducedMotion = null } = {}) {
  const bus = createBus({
    serviceUrl: svc.url, version: '3.6.31',
    commands: {
      hub_mode: () => mode, close_hub: () => null, banner_show: () => true, set_widget_enabled: () => null,
      set_force_exclusive: () => null, set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null,
      perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }),
      smooth_mode_get: () => true, toast_overlay: () => null, ...commands,
    },
  });
  const problems = [];
  const outside = [];
  const allowed = [pages.origin, svc.url, tosu.url.replace(/^ws/, 'http').replace(/\/ws$/, '')];
  // A player past the first-run setup, as the other hub tests assume.
  const real = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank', setup: (p) => p.addInitScript(() => {
    try { localStorage.setItem('setup_done', '1'); localStorage.setItem('layout_inited', '1'); } catch (e) { /* not this document */ }
  }) });
  if (reducedMotion) await real.emulateMedia({ reducedMotion });
  real.on('pageerror', (e) => problems.push(String(e)));
  real.on('request', (r) => {
    const url = r.url();
    if (!/^(data|blob|about):/.test(url) && !allowed.some((o) => url.startsWith(o))) outside.push(url);
  });
  await real.goto(pages.origin + '/hub.html');
  await real.waitForFunction(() => document.readyState === 'complete');
  await real.waitForTimeout(300);
  return { page: real, bus, problems, outside };
}

test('the page loads with no script error, keeps every id and reaches only its origin and the fakes', async () => {
  const h = await openHub();
  await h.page.waitForTimeout(2200); // the first notice poll and update check
  assert.deepEqual(h.problems, []);
  const missing = await h.page.evaluate((ids) => ids.filter((id) => !document.getElementById(id)), STATIC_IDS);
  assert.deepEqual(missing, []);
  assert.equal(await h.page.evaluate(() => document.getElementById('ver').textContent), 'v3.6.31');
  assert.deepEqual(h.outside, []);
  await h.page.screenshot({ path: join(SHOTS, 'hub-panel.png') });
  await h.page.close();
});

test('the three families come from the origin and draw Polish and Cyrillic', async () => {
  const h = await openHub({ mode: 'window' });
  const fontFiles = [];
  h.page.on('request', (r) => { if (r.url().endsWith('.woff2')) fontFiles.push(new URL(r.url()).pathname); });
  const result = await h.page.evaluate(async () => {
    const box = document.createElement('div');
    box.id = 'font-probe';
    Object.assign(box.style, { position: 'fixed', left: '250px', top: '120px', zIndex: 99, background: '#16110f', padding: '12px', fontSize: '22px' });
    box.innerHTML = '<p style="font-family: \'DM Sans\'">Zażółć gęślą jaźń — DM Sans</p>'
      + '<p style="font-family: \'Bricolage Grotesque\'; font-weight: 800">Łódź, Kraków, Gdańsk — Bricolage</p>'
      + '<p style="font-family: Unbounded">Привет, мир — Ёжик Unbounded</p>';
    document.body.appendChild(box);
    await document.fonts.ready;
    const probes = [['400 22px "DM Sans"', 'żółć'], ['800 22px "Bricolage Grotesque"', 'Łódź'], ['400 22px Unbounded', 'Привет']];
    const found = [];
    for (const [font, text] of probes) found.push([font, (await document.fonts.load(font, text)).length > 0, document.fonts.check(font, text)]);
    return found;
  });
  for (const [font, loaded, check] of result) assert.ok(loaded && check, font);
  await h.page.waitForTimeout(200);
  for (const f of ['/fonts/dmsans-latin-ext.woff2', '/fonts/bricolage-latin-ext.woff2', '/fonts/unbounded-cyrillic.woff2']) {
    assert.ok(fontFiles.includes(f), f + ' fetched; got ' + fontFiles.join(', '));
  }
  assert.deepEqual(h.outside, []);
  await h.page.screenshot({ path: join(SHOTS, 'hub-fonts.png') });
  await h.page.close();
});

test('panel and window geometry', async () => {
  const h = await openHub();
  const geo = () => h.page.evaluate(() => {
    const r = (sel) => { const b = document.querySelector(sel).getBoundingClientRect(); return [b.left, b.top, b.width, b.height].map(Math.round); };
    return { stack: r('.stack'), shell: r('.shell'), bar: getComputedStyle(document.querySelector('.titlebar')).display,
      close: getComputedStyle(document.getElementById('hub-close')).display, bg: getComputedStyle(document.body).backgroundColor };
  });
  const panel = await geo();
  // 96 % of 1280 wide, centred; 800 − 48 high; its top the centred 24 px.
  assert.deepEqual(panel.stack.slice(0, 3), [26, 24, 1229]);
  assert.equal(panel.shell[3], 752);
  assert.equal(panel.bar, 'none');
  assert.notEqual(panel.close, 'none');
  assert.equal(panel.bg, 'rgba(0, 0, 0, 0)');
  h.bus.deliver('hub', 'hub-mode', 'window');
  await h.page.waitForFunction(() => document.body.classList.contains('win'));
  const win = await geo();
  assert.deepEqual(win.stack, [0, 34, 1280, 766]);
  assert.deepEqual(win.shell, [0, 34, 1280, 766]);
  assert.equal(win.bar, 'flex');
  assert.equal(win.close, 'none');
  assert.notEqual(win.bg, 'rgba(0, 0, 0, 0)');
  await h.page.screenshot({ path: join(SHOTS, 'hub-window.png') });
  await h.page.close();
});

test('[hidden] beats display rules; the update bar takes its room, a required one covers the panel', async () => {
  const h = await openHub();
  const out = await h.page.evaluate(async () => {
    const btn = document.getElementById('upd-btn');
    btn.hidden = true;
    const hiddenDisplay = getComputedStyle(btn).display;
    btn.hidden = false;
    const shell = document.querySelector('.shell');
    const before = shell.getBoundingClientRect().height;
    const bar = document.getElementById('upd');
    document.getElementById('upd-msg').textContent = 'Version 9.9.9 is available (you have 3.6.31).';
    bar.hidden = false;
    await new Promise((r) => setTimeout(r, 50));
    const ub = document.querySelector('.stack').style.getPropertyValue('--ub');
    const barH = bar.getBoundingClientRect().height;
    const shown = shell.getBoundingClientRect().height;
    bar.classList.add('required');
    await new Promise((r) => setTimeout(r, 50));
    const req = { ub: document.querySelector('.stack').style.getPropertyValue('--ub'), shell: shell.getBoundingClientRect().height,
      bar: bar.getBoundingClientRect().height, z: getComputedStyle(bar).zIndex };
    return { hiddenDisplay, before, ub, barH, shown, req };
  });
  assert.equal(out.hiddenDisplay, 'none');
  assert.equal(out.ub, Math.round(out.barH * 100) / 100 + 10 + 'px');
  assert.ok(Math.abs(out.before - out.shown - (out.barH + 10)) < 1, JSON.stringify(out));
  assert.equal(out.req.ub, '0px');
  assert.equal(out.req.shell, out.before);
  assert.ok(Math.abs(out.req.bar - out.before) < 1, 'the required bar covers the panel');
  await h.page.close();
});

test('reduced motion: animations cut short and the hub closes without its fade', async () => {
  const h = await openHub({ reducedMotion: 'reduce' });
  const dur = await h.page.evaluate(() => getComputedStyle(document.getElementById('tab-home')).animationDuration);
  assert.equal(dur, '1e-05s');
  await h.page.click('#hub-close');
  await h.page.waitForTimeout(50);
  assert.equal(h.bus.callsOf('close_hub').length, 1);
  assert.equal(await h.page.evaluate(() => document.querySelector('.stack').classList.contains('leave')), false);
  await h.page.close();
});

test('a room page on the fake service: its maps, board and a player\'s scores; made active from the page', async () => {
  const beatmap = (id, stars) => ({ beatmap_id: id, beatmapset_id: 1000 + id, artist: 'Soleily', title: 'Renatus', version: 'Diff ' + id,
    stars, played_by: [7].slice(0, id % 2) });
  svc.seed({
    users: { roomtk: { id: 7, username: 'Me', consent: true, settings: {}, friends: [] } },
    rooms: { R1: { code: 'R1', title: 'Friday farm night', members: [7], map_count: 3, member_count: 2, one_try: true,
      beatmaps: [beatmap(1, 2.1), beatmap(2, 4.6), beatmap(3, 6.9)],
      leaderboard: [
        { user_id: 7, username: 'Me', avatar_url: '', total_score: 1234567, total_pp: 321, avg_accuracy: 97.12, maps_played: 2, tries: 5 },
        { user_id: 8, username: 'Rival', avatar_url: '', total_score: 2345678, total_pp: 300, avg_accuracy: 95.5, maps_played: 3, tries: 3 }],
      players: { 7: [{ beatmap_id: 1, played: true }, { beatmap_id: 2, played: true }] },
      feed: [] } },
  });
  const h = await openHub();
  await h.page.evaluate(() => { Auth.token = 'roomtk'; });
  await h.page.click('.tab[data-tab="rooms"]');
  await h.page.evaluate(() => showRoom('R1'));
  await h.page.waitForSelector('#rd-lb .rd-row');
  const seen = await h.page.evaluate(() => ({
    title: document.getElementById('rd-title').textContent,
    maps: Array.from(document.querySelectorAll('#rd-maps .rd-name'), (e) => e.textContent),
    board: Array.from(document.querySelectorAll('#rd-lb .rd-row b'), (e) => e.textContent),
  }));
  assert.deepEqual(seen, { title: 'Friday farm night', maps: ['Soleily - Renatus [Diff 1]', 'Soleily - Renatus [Diff 2]', 'Soleily - Renatus [Diff 3]'],
    board: ['Rival', 'Me'] });
  await h.page.screenshot({ path: join(SHOTS, 'hub-room.png') });
  await h.page.click('#rd-active');
  await h.page.waitForFunction(() => JSON.parse(localStorage.getItem('next_map') || 'null'));
  assert.deepEqual(await h.page.evaluate(() => [localStorage.getItem('active_room'), JSON.parse(localStorage.getItem('next_map'))]),
    ['R1', { setId: 1003, beatmapId: 3, title: 'Soleily - Renatus [Diff 3]' }]);
  await h.page.click('#rd-lb .rd-row:last-child');
  await h.page.waitForSelector('#rd-scores .badge');
  assert.equal(await h.page.evaluate(() => document.querySelectorAll('#rd-scores .badge').length), 2);
  assert.deepEqual(h.problems, []);
  await h.page.evaluate(() => localStorage.clear());
  await h.page.close();
});

test('with the fake tosu a run armed in the hub starts on a ranked map and counts its score at the results', async () => {
  const { playingFrame, resultsFrame, mainFrame, mods, merge } = await import('../../fixtures/tosu/frames.mjs');
  const h = await openHub();
  await tosu.waitFor('ws');
  assert.equal(await h.page.evaluate(() => Run.arm({ kind: 'target', target_pp: 2000, mode: 'osu', variant: '' })), true);
  tosu.show('ws', mainFrame());
  await tosu.nextPoll();
  for (let i = 0; i <= 12; i++) {
    tosu.show('ws', playingFrame(i * 2, merge({ menu: { mods: mods([]), bm: { time: { current: 1200 + i * 150 } } } },
      { gameplay: { pp: { current: 210 } } })));
    await tosu.nextPoll();
  }
  await h.page.waitForFunction(() => Run.state.status === 'running' && Run.state.playMs > 0);
  tosu.show('ws', resultsFrame({ menu: { mods: mods([]) } }));
  await h.page.waitForFunction(() => Run.state.plays.length === 1, null, { timeout: 5000 });
  const seen = await h.page.evaluate(() => ({ pp: Run.state.plays[0].pp, rows: document.querySelectorAll('#rl-list .rp').length }));
  assert.deepEqual(seen, { pp: 210, rows: 1 });
  tosu.quit();
  await h.page.evaluate(() => Run.abort());
  assert.deepEqual(h.problems, []);
  await h.page.close();
});

// The Play tabs with the service's answers: Duels with a live 2v2 and empty, Lobbies and Ranked
// without and with a lobby joined or a match found, a run's page and a play's card.
test('screenshots: Duels, Lobbies, Ranked, a run page and a play card', async () => {
  svc.state.users.tok = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [] };
  svc.state.lobbies.LB1 = { code: 'LB1', name: 'Friday lobby' };
  svc.state.runBoards['5'] = { kind: 'target', target_pp: 1000, variant: '', place: 2, start: 0, of: 12,
    me: { user_id: 7, username: 'Mira', country: 'pl', duration_ms: 754321, plays: 9, at: Date.now() - 7200000, gap: 1500 },
    rows: [{ user_id: 9, username: 'Ada', country: 'de', duration_ms: 752821, plays: 8, at: Date.now() - 86400000, gap: 0 },
      { user_id: 7, username: 'Mira', country: 'pl', duration_ms: 754321, plays: 9, at: Date.now() - 7200000, gap: 1500 },
      { user_id: 4, username: 'Kai', country: 'jp', duration_ms: 801000, plays: 11, at: Date.now() - 3 * 86400000, gap: 48179 }] };
  const h = await openHub({ mode: 'window', commands: { have_map: () => false } });
  const shot = async (name) => { await h.page.waitForTimeout(250); await h.page.screenshot({ path: join(SHOTS, name + '.png') }); };
  const tab = (name) => h.page.evaluate((n) => document.querySelector('.tab[data-tab="' + n + '"]').click(), name);
  await h.page.evaluate(() => { Auth.token = 'tok'; });
  await tab('duels');
  await h.page.waitForFunction(() => document.querySelector('#du-body .du-empty'));
  await shot('hub-duels-empty');
  await tab('lobbies');
  await shot('hub-lobbies');
  await tab('ranked');
  await shot('hub-ranked');

  const player = (id, name, team, extra) => ({ id, username: name, avatar_url: '', team, accepted: true, budget_left_ms: 95000, attempts: 2, ...extra });
  svc.duel('D2', { status: 'live', kind: 'duel', tournament: null, mode: '2v2', scoring: 'score', mods: ['HD'], free_mods: true,
    map: { beatmap_id: 55, beatmapset_id: 5, artist: 'Velvet Quarry', title: 'Night Drive', version: 'Insane' },
    ends_at: Date.now() + 185000, budget_ms: 120000,
    players: [player(7, 'Mira', 1, { live_best: { score: 612345 } }), player(9, 'Ada', 1, { live_best: { score: 588000 } }),
      player(4, 'Kai', 2, { live_best: { score: 640100 }, attempts: 3 }), player(5, 'Noor', 2, { attempts: 1 })] });
  await h.page.evaluate(() => window.dispatchEvent(new CustomEvent('live:duel', { detail: { code: 'D2' } })));
  await tab('duels');
  await h.page.waitForFunction(() => document.querySelector('#du-body .du-card .du-status') && document.querySelector('#du-body .du-status').textContent === 'Live');
  await shot('hub-duels-live');

  svc.duel('RK1', { status: 'waiting', kind: 'ranked', ranked: { name: 'Solo' }, tournament: null, mode: '1v1', scoring: 'pp', mods: [],
    free_mods: false, map: { beatmap_id: 56, beatmapset_id: 6, artist: 'Ode', title: 'Glass', version: 'Extra' }, ends_at: Date.now() + 60000,
    budget_ms: 90000, players: [player(7, 'Mira', 1, {}), player(4, 'Kai', 2, {})] });
  await h.page.evaluate(() => window.dispatchEvent(new CustomEvent('live:duel', { detail: { code: 'RK1' } })));
  await tab('ranked');
  await h.page.waitForFunction(() => document.querySelector('#rk-body .du-card'));
  await shot('hub-ranked-found');
  await tab('lobbies');
  await h.page.fill('#lb-body .lo-code', 'LB1');
  await h.page.click('#lb-body [data-lo="join"]');
  await h.page.waitForFunction(() => document.querySelector('#lb-body .lo-card'));
  await shot('hub-lobbies-joined');

  await h.page.evaluate(() => RunDetail.show(5));
  await h.page.waitForFunction(() => document.querySelector('#run-body .rn-card'));
  await shot('hub-run-page');
  await h.page.evaluate(() => PlayInfo.show({ bid: 55, set: 5, title: 'Velvet Quarry - Night Drive [Insane]', mods: 'HDDT', acc: 98.71,
    score: 8123456, combo: 1203, pp: 412.6, confirmed: false }, { rank: 2 }));
  await shot('hub-play-card');
  assert.deepEqual(h.problems, []);
  await h.page.close();
});
