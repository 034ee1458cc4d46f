// The Replays and Stats tabs in the whole hub page in Chromium, on the stand-ins of the theater
// and the fake service: every view draws without a script error (a screenshot of each goes to
// build-shots/), and a row of "Open a replay" picked up and dropped on Watch opens it, step by
// step the same way every time under the root class `calm`.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { launchChromium } from '../../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage, REPO } from '../../fakes/pages.mjs';
import { startService } from '../../fakes/service.mjs';

const require = createRequire(import.meta.url);
const { buildOsr } = require('../../fakes/osr-builder.js');
const SHOTS = process.env.MIRELOQUIN_SHOTS || join(REPO, 'build-shots');
const NOW = Date.now();
const H = 3600000;
let browser, pages, svc;

const ticks = (ms) => BigInt(ms) * 10000n + 621355968000000000n;
const play = (i, start) => ({ id: i, outcome: i % 3 ? 'pass' : 'fail', progress: 0.6, started_at: start + i * 240000, ended_at: start + i * 240000 + 200000, duration_ms: 200000,
  title: 'Orbit of Glass', artist: 'Velvet Quarry', version: 'Expert', creator: 'Tessa', beatmap_id: 2116202, beatmapset_id: 1011011, mods: i % 2 ? 'HD' : '',
  accuracy: 97.1, max_combo: 600, map_combo: 1285, pp: 210 + i, pp_fc: 260, n300: 900 + i * 7, n100: 20, n50: 1, nmiss: 2, sliderbreaks: 1, ur: 88 + i, rank: 'A', stars: 5.4,
  hit_mean: -3.4, hit_early: -9.2, hit_late: 7.7, attempts: 1, events: [[20000, 0], [31000, 1]] });
const START = NOW - 3 * H;
const PLAYS = Array.from({ length: 9 }, (_, i) => play(i, START));
const SESSIONS = [{ start: START, end: START + 9 * 240000, live: false, plays: 9, passes: 6, avg_acc: 97.1, best: { pp: 218, title: 'Orbit of Glass' }, bests: 1,
  strip: PLAYS.map((p) => [Math.round((p.started_at - START) / 1000), 200, p.outcome === 'pass', p.stars]) },
  ...[1, 2, 3, 4].map((d) => ({ start: NOW - d * 26 * H, end: NOW - d * 26 * H + H, plays: 5, passes: 3, avg_acc: 95, best: null, bests: 0, strip: [] }))];
const FILES = PLAYS.filter((p) => p.outcome === 'pass').map((p) => ({ path: '/home/lumen/.local/share/osu-stable/Data/r/' + p.id + '.osr', ms: p.ended_at,
  bytes: buildOsr({ n300: p.n300, n100: 20, n50: 1, nmiss: 2, maxCombo: 600, ticks: ticks(p.ended_at), replayMd5: 'r' + p.id, player: 'Lumen' }) }));

before(async () => {
  svc = await startService();
  const always = (route, body) => svc.reply(route, [{ status: 200, body, times: Infinity }]);
  always('GET /api/me', { user: { id: 1, username: 'Lumen', consent: true } });
  svc.seed({ users: { tk: { id: 1, username: 'Lumen', consent: true } } });
  always('GET /api/me/sessions', { sessions: SESSIONS });
  always('GET /api/me/sessions/detail', { plays: PLAYS, before: {} });
  always('GET /api/me/replays', { replays: [{ id: 40, replay_md5: 'r1' }] });
  always('GET /api/recordings', { scope: 'mine', total: 3, room: { limit: 104857600, used: 31457280 }, items: [
    { id: 1, kind: 'duel', title: 'Duel: Lumen vs Kei', started_at: NOW - 5 * H, ended_at: NOW - 5 * H + 600000, info: { mode: '1v1', map: { title: 'Orbit of Glass', version: 'Expert', beatmapset_id: 1011011 } },
      mine: { share: 'players', shares: ['players', 'friends', 'link', 'public'], star: true }, social: { views: 12 }, owners: [{ id: 1, username: 'Lumen' }, { id: 2, username: 'Kei' }], bytes: 2400000 },
    { id: 2, kind: 'run', title: '1000pp speedrun', info: { kind: 'target', target_pp: 1000, total_pp: 1004.2, duration_ms: 3725000, sets: [1011011, 2, 3], place: { place: 4, of: 120 } }, created_at: NOW - 30 * H, mine: { share: 'public', shares: ['private', 'public'] } },
    { kind: 'file', id: 3, file: { id: 3, map: { title: 'Orbit of Glass', artist: 'Velvet Quarry', version: 'Expert', beatmapset_id: 1011011, status: 'ranked' }, mods: 'HD', accuracy: 99.1, max_combo: 1280, pp: 312,
      n300: 1000, n100: 5, nmiss: 0, user: { id: 1, username: 'Lumen' }, player: { id: 1, username: 'Lumen' }, length: 91000, uploaded_at: NOW - 2 * H, share: 'link', star: false } },
  ] });
  always('GET /api/watch/recent', { matches: [] });
  const daily = Array.from({ length: 7 }, (_, i) => { const d = new Date(NOW - i * 86400000); return { day: d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'), play_ms: (i % 3) * 1900000, plays: i % 3 * 4, passes: i % 3 * 2 }; });
  always('GET /api/me/plays/summary', { totals: { play_ms: 9100000, sessions: 5, session_ms: 4000000, plays: 29, maps: 8, passes: 18, avg_acc: 96.4, best_pp: 218 }, prev: { play_ms: 6100000, sessions: 3, plays: 20, passes: 11, avg_acc: 96.9, best_pp: 230 },
    top: { title: 'Orbit of Glass' }, daily, heat: Array.from({ length: 7 }, (_, r) => Array.from({ length: 24 }, (_, h) => (h > 17 ? (r + h) * 60000 : 0))),
    maps: [{ beatmap_id: 2116202, beatmapset_id: 1011011, title: 'Orbit of Glass', artist: 'Velvet Quarry', version: 'Expert', stars: 5.4, play_ms: 3000000, plays: 9, passes: 6, best_pp: 218, best_acc: 98.2, last_at: NOW - H }] });
  always('GET /api/me/plays', { plays: PLAYS, total: PLAYS.length });
  pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: svc.url, COVER_URL: svc.url + '/covers', AVATAR_URL: svc.url + '/avatars', FLAG_URL: svc.url + '/flags' } });
  browser = await launchChromium({ viewport: { width: 1280, height: 860 } });
  mkdirSync(SHOTS, { recursive: true });
});
after(async () => {
  await browser.close();
  await pages.close();
  await svc.close();
});

async function openHub() {
  const byPath = new Map(FILES.map((f) => [f.path, f.bytes]));
  const bus = createBus({
    serviceUrl: svc.url, version: '3.6.31',
    commands: {
      hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, update_check: () => null, overlay_env: () => ({ running: false }),
      perf_usage: () => ({ ready: true }), smooth_mode_get: () => true, toast_overlay: () => null, taskbar_keep_get: () => true, set_widget_enabled: () => null,
      recent_replays: ({ limit }) => FILES.slice(0, limit).map(({ path, ms }) => ({ path, ms, size: 900, lazer: false, store: false })),
      read_replay: ({ path }) => { const b = byPath.get(path); if (!b) throw 'The replay file could not be opened.'; return b; },
      replay_folders: () => [{ key: 'datar', path: '/home/lumen/.local/share/osu-stable/Data/r', files: FILES.map((f) => ({ name: f.path.split('/').pop(), ms: f.ms, size: 900 })) },
        { key: 'lazer', path: '/home/lumen/.local/share/osu/exports', files: [{ name: 'Lumen playing Velvet Quarry - Orbit of Glass (Tessa) [Expert] (2026-01-31_20-15).osr', ms: NOW, size: 900 }] }],
      saved_recs: () => [{ path: '/home/lumen/Videos/Mireloquin/Replays/Duel Lumen vs Kei 2026-01-31.osrec', size: 2400000, ms: NOW, card: { id: 1, kind: 'duel', title: 'Duel: Lumen vs Kei', ended_at: NOW, info: { map: { title: 'Orbit of Glass', beatmapset_id: 1011011 } } } }],
      saved_videos: () => [{ path: '/home/lumen/Videos/Mireloquin/Orbit.mp4', name: 'Orbit', size: 8000000, ms: NOW }],
      local_map: () => null, pick_replay_close: () => null, load_osu_file: () => { throw 'map file not found'; },
    },
  });
  const problems = [];
  const page = await openChromiumPage(browser, bus, {
    label: 'hub', url: 'about:blank',
    setup: async (p) => {
      p.on('pageerror', (e) => problems.push(String(e)));
      await p.addInitScript(() => {
        if (location.protocol !== 'http:') return;
        localStorage.setItem('token', 'tk');
        localStorage.setItem('setup_done', '1');
        localStorage.setItem('whats_new_seen', '3.6.31');
      });
    },
  });
  await page.goto(pages.origin + '/hub.html');
  await page.waitForFunction(() => document.readyState === 'complete');
  return { page, bus, problems };
}

test('every view of Replays and Stats draws without a script error', async () => {
  const h = await openHub();
  await h.page.click('.side [data-tab="replays"]');
  await h.page.waitForFunction(() => document.querySelectorAll('#md-ses .rc-card').length >= 1, null, { timeout: 10000 });
  await h.page.screenshot({ path: join(SHOTS, 'replays-sessions.png') });
  const views = [['mine', '#lib-rows .rc-card'], ['plays', '#rp-files .rf-row'], ['friends', '#lib-rows .rc-card, #lib-rows .ly-empty'], ['everyone', '#lib-rows .rc-card, #lib-rows .ly-empty'], ['pc', '#lib-rows .ly-pcrow']];
  for (const [view, sel] of views) {
    await h.page.click('[data-lib-tab="' + view + '"]');
    await h.page.waitForSelector(sel, { timeout: 10000 });
    await h.page.screenshot({ path: join(SHOTS, 'replays-' + view + '.png') });
  }
  await h.page.click('[data-lib-tab="mine"]');
  await h.page.waitForSelector('#lib-rows [data-rpl-menu="rec:1"]');
  await h.page.click('#lib-rows [data-rpl-menu="rec:1"]');
  await h.page.waitForSelector('.rc-menu');
  const menu = await h.page.evaluate(() => { const m = document.querySelector('.rc-menu').getBoundingClientRect(); return { right: m.right, w: innerWidth, focused: document.activeElement.getAttribute('data-mi') }; });
  assert.ok(menu.right <= menu.w - 8, 'kept 8 px inside the window');
  assert.equal(menu.focused, 'link');
  await h.page.keyboard.press('ArrowUp');
  assert.equal(await h.page.evaluate(() => document.activeElement.getAttribute('data-mi')), 'del', 'the arrows wrap');
  await h.page.keyboard.press('Escape');
  assert.equal(await h.page.$('.rc-menu'), null);
  await h.page.evaluate(() => document.querySelector('[data-tab="stats"]').click());
  await h.page.waitForSelector('#st-body .sx-tile', { timeout: 10000 });
  await h.page.screenshot({ path: join(SHOTS, 'stats-overview.png') });
  await h.page.click('[data-sx-view="sessions"]');
  await h.page.waitForSelector('#st-body .sx-ses');
  await h.page.screenshot({ path: join(SHOTS, 'stats-sessions.png') });
  await h.page.click('#st-body .sx-ses');
  await h.page.waitForSelector('#st-report .sx-tiles', { timeout: 10000 });
  await h.page.screenshot({ path: join(SHOTS, 'stats-report.png') });
  await h.page.keyboard.press('Escape');
  await h.page.click('[data-sx-view="plays"]');
  await h.page.waitForSelector('#st-body .sx-play', { timeout: 10000 });
  await h.page.screenshot({ path: join(SHOTS, 'stats-plays.png') });
  assert.deepEqual(h.problems, []);
});

test('"Open a replay": a row picked up and dropped on Watch opens it, the same way under calm', async () => {
  const h = await openHub();
  await h.page.evaluate(() => document.documentElement.classList.add('calm'));
  await h.page.click('.side [data-tab="replays"]');
  await h.page.click('[data-lib-tab="plays"]');
  await h.page.waitForSelector('[data-rf-browse]');
  await h.page.click('[data-rf-browse]');
  await h.page.waitForSelector('.rp-pick .pk-row', { timeout: 10000 });
  await h.page.screenshot({ path: join(SHOTS, 'replays-picker.png') });
  const row = await h.page.$('.rp-pick .pk-row .pk-words');
  const box = await row.boundingBox();
  await h.page.mouse.move(box.x + 10, box.y + 10);
  await h.page.mouse.down();
  await h.page.mouse.move(box.x + 30, box.y + 30, { steps: 3 });
  await h.page.waitForSelector('.rp-pick.dragging .pk-target');
  const target = await (await h.page.$('[data-pk-target="watch"]')).boundingBox();
  await h.page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 4 });
  const ghost = await h.page.evaluate(() => { const g = document.querySelector('.pk-ghost'); return { transform: g.style.transform, hot: !!document.querySelector('[data-pk-target="watch"].hot') }; });
  assert.equal(ghost.hot, true);
  assert.match(ghost.transform, /rotate\(0deg\) scale\(0\.9\)/, 'calm: no tilt, the scale reached at once');
  await h.page.screenshot({ path: join(SHOTS, 'replays-picker-drag.png') });
  await h.page.mouse.up();
  await h.page.waitForFunction(() => !document.querySelector('.pk-ghost') && !document.querySelector('.rp-pick[open]'), null, { timeout: 5000 });
  const reads = h.bus.callsOf('read_replay').map((c) => c.args.path);
  assert.ok(reads.includes('/home/lumen/.local/share/osu-stable/Data/r/8.osr'), reads.join(', '));
  assert.deepEqual(h.problems, []);
});
