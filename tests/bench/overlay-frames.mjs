// Main-thread time per tosu frame of the overlay pages in Chromium, each against a bare page in
// the same run that takes the same frames through the same stub and writes the same kind of texts
// into plain elements (the run timer and its bare page also get a run-state push per frame). 1,000 trimmed playing frames, 50 ms apart on Playwright's clock; the
// figure is CDP's TaskDuration over the run divided by the frames. Targets: at most 1.5 times the
// bare page (the in-game leaderboard, whose rows glide, 2.5 times; the elements window with all
// 17 elements against a bare page of 17 same-origin frames each writing its element's texts, 2
// times) and no more long tasks (over 50 ms) than the bare page.
//   node tests/bench/overlay-frames.mjs [frames, default 1000]
import { launchChromium } from '../fakes/chromium.mjs';
import { createBus, startPages, testPage, openChromiumPage } from '../fakes/pages.mjs';
import { startService } from '../fakes/service.mjs';
import { playingFrame } from '../fixtures/tosu/frames.mjs';

const FRAMES = Number(process.argv[2]) || 1000;
const MAP = 2116202;
const BARE_JS = `
(function () {
  var ids = ['t', 'a', 'p', 'c', 'h3', 'h1', 'h5', 'hm', 's'];
  var el = {};
  ids.forEach(function (id) { var d = document.createElement('div'); d.id = id; document.body.appendChild(d); el[id] = d; });
  var g = function (v) { return String(Math.round(Number(v) || 0)).replace(/\\B(?=(\\d{3})+(?!\\d))/g, ','); };
  __APP__.event.listen('tosu-frame', function (e) {
    var f = e.payload || {}, m = (f.menu && f.menu.bm && f.menu.bm.metadata) || {}, p = f.gameplay || {}, h = p.hits || {};
    el.t.textContent = m.artist + ' - ' + m.title;
    el.a.textContent = Number(p.accuracy || 0).toFixed(2) + '%';
    el.p.textContent = g(p.pp && p.pp.current);
    el.c.textContent = g(p.combo && p.combo.current) + 'x';
    el.h3.textContent = g(h['300']); el.h1.textContent = g(h['100']); el.h5.textContent = g(h['50']); el.hm.textContent = g(h['0']);
    el.s.textContent = g(p.score);
  });
})();`;
// The bare counterpart of the elements window: 17 same-origin frames, each writing its one
// element's texts from the frames the parent hands it.
const ELEMENT_LABELS = ['pp', 'ppfc', 'acc', 'combo', 'score', 'hits', 'miss', 'grade', 'ur', 'hiterr',
  'progress', 'mods', 'mapinfo', 'mappp', 'stars', 'title', 'mapstats'];
const BARE_ELEMENTS_JS = `
(function () {
  var frames = [];
  ${JSON.stringify(ELEMENT_LABELS)}.forEach(function (l) {
    var f = document.createElement('iframe');
    f.src = '/bare-el.html?w=' + l;
    f.style.cssText = 'width:180px;height:60px;border:0';
    document.body.appendChild(f);
    frames.push(f);
  });
  __APP__.event.listen('tosu-frame', function (e) {
    for (var i = 0; i < frames.length; i++) {
      var w = frames[i].contentWindow;
      if (w && w.__fire) w.__fire(e.payload);
    }
  });
})();`;
const BARE_ELEMENT_JS = `
(function () {
  var which = new URLSearchParams(location.search).get('w');
  var v = document.createElement('b'), k = document.createElement('small');
  document.body.appendChild(v); document.body.appendChild(k);
  var g = function (x) { return String(Math.round(Number(x) || 0)).replace(/\B(?=(\d{3})+(?!\d))/g, ','); };
  window.__fire = function (f) {
    f = f || {};
    var p = f.gameplay || {}, m = (f.menu && f.menu.bm && f.menu.bm.metadata) || {};
    var pick = { pp: p.pp && p.pp.current, acc: p.accuracy, combo: p.combo && p.combo.current, score: p.score,
      miss: p.hits && p.hits['0'], title: m.title };
    var value = pick[which] !== undefined ? pick[which] : p.score;
    v.textContent = typeof value === 'string' ? value : g(value);
    k.textContent = which;
  };
})();`;
const LONG_JS = `window.__long = 0; try { new PerformanceObserver(function (l) { window.__long += l.getEntries().length; }).observe({ entryTypes: ['longtask'] }); } catch (e) {}`;

const svc = await startService();
svc.seed({ users: { tk: { id: 5, username: 'Lumen' } }, boards: { [MAP]: [{ code: 'OSU-AB12', title: 'Friday',
  scores: Array.from({ length: 12 }, (_, i) => ({ rank: i + 1, user_id: 100 + i, username: 'P' + i, avatar_url: '',
    total_score: 900000 - i * 60000, accuracy: 97, combo: 300, mods: i % 2 ? 'HD' : '' })) }] } });
const pages = await startPages({
  config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: svc.url, AVATAR_URL: svc.url + '/avatars', COVER_URL: svc.url + '/covers' },
  pages: { '/bare.html': testPage(['long.js', 'bare.js']), '/bare-elements.html': testPage(['long.js', 'bare-elements.js']),
    '/bare-el.html': testPage(['bare-el.js']) },
  files: { '/bare.js': BARE_JS, '/long.js': LONG_JS, '/bare-elements.js': BARE_ELEMENTS_JS, '/bare-el.js': BARE_ELEMENT_JS },
});
const browser = await launchChromium();

// The same frames for every page: a play that moves on, as the hub's broker would trim it.
const frames = [];
{
  const probe = await browser.newPage();
  await probe.goto(pages.origin + '/bare.html');
  await probe.addScriptTag({ url: '/config.js' });
  await probe.addScriptTag({ url: '/shared.js' });
  for (let i = 0; i < FRAMES; i++) {
    const f = playingFrame(20 + Math.floor(i / 2), { client: 'lazer', gameplay: { score: 10000 + i * 900,
      keyOverlay: { k1: { count: i, isPressed: i % 2 === 0 }, k2: { count: i >> 1, isPressed: false } } } });
    frames.push(await probe.evaluate((raw) => Tosu.slim(raw), f));
  }
  await probe.close();
}

// Every element on, spread over the window, for the elements window.
const ELEMENTS_CFG = {};
ELEMENT_LABELS.forEach((l, i) => { ELEMENTS_CFG[l] = { enabled: true, fx: (i % 5) / 5 + 0.05, fy: Math.floor(i / 5) / 4 + 0.05, ax: 0, ay: 0 }; });
const framesLoaded = (n) => (p) => p.waitForFunction((count) => {
  const list = Array.from(document.querySelectorAll('iframe'));
  return list.length === count && list.every((f) => f.contentWindow && f.contentWindow.document.readyState === 'complete');
}, n, { timeout: 60000 });

async function measure(label, path, extra = null, runPush = false) {
  const bus = createBus({ serviceUrl: svc.url, commands: { set_hit_regions: () => null, overlay_env: () => ({ h: 1080 }),
    get_overlay_cfg: () => ELEMENTS_CFG } });
  const page = await openChromiumPage(browser, bus, { label, url: pages.origin + path, setup: async (p) => {
    await p.clock.install({ time: 1_700_000_000_000 });
    await p.addInitScript(() => localStorage.setItem('token', 'tk'));
    await p.addInitScript(LONG_JS);
  } });
  await page.clock.runFor(1000);
  await page.evaluate((f) => window.__APP_STUB_DELIVER__('tosu-frame', f), frames[0]);
  await new Promise((r) => setTimeout(r, 300));
  await page.clock.runFor(3000);
  if (extra) await extra(page);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const long0 = await page.evaluate(() => window.__long || 0);
  const t0 = await task();
  for (const f of frames) {
    await page.evaluate((x) => window.__APP_STUB_DELIVER__('tosu-frame', x), f);
    if (runPush) await page.evaluate((now) => window.__APP_STUB_DELIVER__('run-state', { status: 'running',
      category: { kind: 'target', target_pp: 1000 }, startedAt: now - 60000, playMs: 50000, countAt: now, weighted: 412, plays: [] }), 0);
    await page.clock.runFor(50);
  }
  const t1 = await task();
  const longs = (await page.evaluate(() => window.__long || 0)) - long0;
  await page.close();
  return { us: (t1 - t0) / FRAMES * 1e6, longs };
}

const CASES = [
  ['live', '/index.html', 1.5], ['boardplay', '/board.html', 2.5], ['run', '/run.html', 1.5],
  ['keys', '/gadget.html', 1.5], ['session', '/gadget.html', 1.5],
  ['notice', '/notice.html', 1.5, (p) => p.evaluate(() => window.__APP_STUB_DELIVER__('notice-push',
    { id: 'inv', title: 'Duel', text: '1v1', ttl: 600000, actions: [{ id: 'a', label: 'Accept', primary: true }] }))],
];
console.log(`${FRAMES} playing frames 50 ms apart per page; main-thread time per frame (CDP TaskDuration)`);
CASES.push(['elements', '/elements.html', 2, framesLoaded(ELEMENT_LABELS.length)]);
for (const [label, path, target, extra] of CASES) {
  // The run timer is driven by run-state pushes: the bare page gets them too.
  const bare = label === 'elements'
    ? await measure('bare', '/bare-elements.html', framesLoaded(ELEMENT_LABELS.length))
    : await measure('bare', '/bare.html', null, label === 'run');
  const own = await measure(label, path, extra, label === 'run');
  const ratio = own.us / bare.us;
  console.log(`${label.padEnd(10)} ${own.us.toFixed(1).padStart(7)} us   bare ${bare.us.toFixed(1).padStart(7)} us   ratio ${ratio.toFixed(2)} (target <= ${target})`
    + `   long tasks ${own.longs} (bare ${bare.longs})`);
}
await browser.close();
await pages.close();
await svc.close();
