// The chat dock under load, in headless Chromium: 50 group tabs of 200 lines each (10,000 lines
// with links and map and score cards); while the open tab takes 10,000 new lines in bursts of 20
// (a live:msg and the feed's answer each), wheel events scroll its log for 20 s. Reference, in the
// same run: the same scrolling over a static copy of the final dock (its markup and its style
// sheet, the log scrolled to its end) on a page without the dock's script, so that nothing
// but the scrolling runs there. Prints the long tasks over
// 50 ms (count, total, longest) and the p50/p95 frame intervals of both.
// Targets: p95 at most 1.5x the reference's, the longest task at most 2x the reference's.
//   node tests/bench/dock_scroll.mjs [seconds, default 20]
import { launchChromium } from '../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage, testPage } from '../fakes/pages.mjs';
import { mainThreadSelfTimes } from './bench-page.mjs';

const SECONDS = Number(process.argv[2]) || 20;
const PAGE = '<button class="tab" data-tab="chat">Chat <b id="chat-badge" hidden></b></button>'
  + '<section id="tab-chat" style="height:700px"><div id="dock" style="height:680px"></div></section><div id="toast"></div>'
  + '<style>.dk-log{height:520px;overflow:auto}</style>';

// The service, inside the page: the groups' lines, cards, and a feed that grows on demand.
const FAKE = `(() => {
  const groups = {};
  const text = (g, i) => 'line ' + i + ' of ' + g + ' https://osu.ppy.sh/b/' + (1000 + (i % 40)) + ' and https://osu.ppy.sh/scores/' + (5000 + (i % 25)) + ' see https://example.test/' + i;
  for (let g = 0; g < 50; g++) {
    groups['G' + g] = Array.from({ length: 200 }, (_, i) => ({ id: i + 1, kind: 'chat', text: text(g, i), at: Date.now() - (200 - i) * 1000, user: { id: 10 + (i % 7), username: 'P' + (i % 7) }, reactions: {} }));
  }
  window.__benchAdd = (n) => {
    const list = groups.G0;
    for (let k = 0; k < n; k++) { const i = list.length + 1; list.push({ id: i, kind: 'chat', text: text(0, i), at: Date.now(), user: { id: 10 + (i % 7), username: 'P' + (i % 7) }, reactions: {} }); }
  };
  const reply = (v) => new Promise((r) => setTimeout(() => r(v), 2));
  Auth.api = (path) => {
    const url = new URL(path, 'http://x');
    let m;
    if (url.pathname === '/api/me') return reply({ user: { id: 1, username: 'Lumen' } });
    if ((m = /^\\/api\\/parties\\/(G\\d+)\\/items$/.exec(url.pathname))) {
      const after = Number(url.searchParams.get('after')) || 0;
      const items = groups[m[1]].filter((x) => x.id > after);
      return reply({ items, last_id: items.length ? items[items.length - 1].id : after });
    }
    if (/^\\/api\\/beatmaps\\/\\d+\\/card$/.test(url.pathname)) return reply({ artist: 'Ana', title: 'Tide', version: 'Hard', stars: 5.2, status: 'ranked', length: 140, bpm: 180, beatmap_id: 1, beatmapset_id: 2 });
    if (/^\\/api\\/scores\\/\\d+\\/card$/.test(url.pathname)) return reply({ player: 'Ada', artist: 'Ana', title: 'Tide', version: 'Hard', rank: 'S', pp: 300, accuracy: 98.5, combo: 900, mods: 'HD', stars: 5.2, beatmap_id: 1, score_id: 3 });
    if (url.pathname === '/api/friends') return reply({ friends: [] });
    if (url.pathname === '/api/activity') return reply({ items: [], following: 0 });
    return reply({});
  };
  const tabs = Object.keys(groups).map((g) => ({ k: 'party', id: g, name: 'Group ' + g }));
  localStorage.setItem('dock_tabs', JSON.stringify(tabs));
  localStorage.setItem('dock_active', 'party:G0');
  window.__liveUp = true;
})();`;

// Frame intervals and long tasks while fn runs in the page for ms.
const MEASURE = `window.__measure = (ms, tick) => new Promise((done) => {
  const frames = [], tasks = [];
  const obs = new PerformanceObserver((l) => { for (const e of l.getEntries()) tasks.push(e.duration); });
  obs.observe({ type: 'longtask', buffered: false });
  let last = 0;
  const end = performance.now() + ms;
  const step = (t) => { if (last) frames.push(t - last); last = t; if (t < end) requestAnimationFrame(step); else { obs.disconnect(); done({ frames, tasks }); } };
  requestAnimationFrame(step);
  if (tick) tick(end);
});`;

// With DOCK_TRACE set, the renderer's main thread is traced during a run: its time by event
// (script, style, layout, paint, parsing) is printed, the top-level slices only.
async function traced(page, run) {
  if (!process.env.DOCK_TRACE) return run();
  const cdp = await page.context().newCDPSession(page);
  if (process.env.DOCK_TRACE === 'js') {
    // The script's own time instead, by function.
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.start');
    const out = await run();
    const { profile } = await cdp.send('Profiler.stop');
    const dt = new Map();
    profile.samples.forEach((id, i) => dt.set(id, (dt.get(id) || 0) + (profile.timeDeltas[i] || 0)));
    const by = new Map();
    for (const n of profile.nodes) {
      const k = (n.callFrame.functionName || '(anonymous)') + ' ' + n.callFrame.url.split('/').pop() + ':' + (n.callFrame.lineNumber + 1);
      if (!/idle|program/.test(k)) by.set(k, (by.get(k) || 0) + (dt.get(n.id) || 0) / 1000);
    }
    console.log('  script, self time by function: ' + [...by].sort((a, b) => b[1] - a[1]).slice(0, 10).map(([k, v]) => k + ' ' + v.toFixed(0) + ' ms').join(', '));
    return out;
  }
  const events = [];
  cdp.on('Tracing.dataCollected', (d) => { for (const e of d.value) events.push(e); });
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,blink,v8.execute', transferMode: 'ReportEvents' });
  const out = await run();
  await cdp.send('Tracing.end');
  await done;
  console.log('  main thread, self time by event: ' + mainThreadSelfTimes(events));
  return out;
}

function figures(name, r) {
  const f = r.frames.slice().sort((a, b) => a - b);
  const q = (p) => f[Math.min(f.length - 1, Math.floor(p * f.length))] || 0;
  const total = r.tasks.reduce((a, b) => a + b, 0);
  const longest = r.tasks.length ? Math.max(...r.tasks) : 0;
  console.log(`${name.padEnd(10)} long tasks ${String(r.tasks.length).padStart(4)}  total ${total.toFixed(0).padStart(6)} ms  longest ${longest.toFixed(0).padStart(4)} ms`
    + `   frames p50 ${q(0.5).toFixed(1)} ms  p95 ${q(0.95).toFixed(1)} ms  (${f.length} frames)`);
  return { p95: q(0.95), longest };
}

async function scroll(page, ms) {
  const box = await page.evaluate(() => { const r = document.querySelector('.dk-log').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
  await page.mouse.move(box.x, box.y);
  const end = Date.now() + ms;
  let dir = -1, n = 0;
  while (Date.now() < end) {
    await page.mouse.wheel(0, dir * 120);
    if (++n % 40 === 0) dir = -dir;
    await new Promise((r) => setTimeout(r, 16));
  }
}

const pages = await startPages({
  config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9', AVATAR_URL: 'http://127.0.0.1:9/a', COVER_URL: 'http://127.0.0.1:9/c' },
  pages: {
    '/dock.html': testPage(['config.js', 'shared.js', 'bench-fake.js', 'together.js', 'dock.js', 'bench-measure.js'], PAGE),
    '/static.html': testPage(['config.js', 'shared.js', 'bench-measure.js'], PAGE),
  },
  files: { '/bench-fake.js': FAKE, '/bench-measure.js': MEASURE },
});
const browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
try {
  const bus = createBus({ commands: {} });
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank', setup: async (p) => { await p.addInitScript(() => { if (location.protocol === 'http:') localStorage.setItem('token', 'tk'); }); } });
  await page.goto(pages.origin + '/dock.html');
  await page.waitForFunction(() => document.querySelectorAll('.dk-log [data-dk-line]').length === 200, null, { timeout: 60000 });
  await page.waitForFunction(() => !/Loading (map|score)…/.test(document.querySelector('.dk-log').textContent), null, { timeout: 60000 });
  const ms = SECONDS * 1000;
  const bursts = 10000 / 20;
  const live = page.evaluate(([ms, bursts]) => window.__measure(ms, (end) => {
    let sent = 0;
    const gap = ms / bursts;
    const id = setInterval(() => {
      if (sent >= bursts || performance.now() > end) { clearInterval(id); return; }
      window.__benchAdd(20);
      sent += 1;
      window.dispatchEvent(new CustomEvent('live:msg', { detail: { conv: 'party:G0' } }));
    }, gap);
  }), [ms, bursts]);
  const a = await traced(page, async () => { await scroll(page, ms); return live; });
  const final = await page.evaluate(() => ({
    html: document.getElementById('dock').innerHTML,
    css: document.getElementById('dock-css').textContent,
    lines: document.querySelectorAll('.dk-log [data-dk-line]').length,
  }));
  await page.close();

  // The same markup and style sheet, the same number of lines, on a page where no script of
  // the dock runs (the dock's own page would go on loading its 50 tabs and redrawing them).
  const ref = await browser.newPage();
  await ref.goto(pages.origin + '/static.html');
  const refLines = await ref.evaluate(({ html, css }) => {
    const st = document.createElement('style');
    st.textContent = css;
    document.head.appendChild(st);
    document.getElementById('dock').innerHTML = html;
    const log = document.querySelector('.dk-log');
    log.scrollTop = log.scrollHeight;
    return document.querySelectorAll('.dk-log [data-dk-line]').length;
  }, final);
  if (refLines !== final.lines) throw new Error(`the reference has ${refLines} lines, the dock ${final.lines}`);
  await ref.waitForTimeout(500);
  const b = ref.evaluate((ms) => window.__measure(ms), ms);
  const r = await traced(ref, async () => { await scroll(ref, ms); return b; });
  await ref.close();
  console.log(`dock scroll for ${SECONDS} s: 50 tabs x 200 lines; 10,000 new lines in bursts of 20 on the open tab; ${final.lines} lines shown at the end`);
  const x = figures('live', a);
  const y = figures('reference', r);
  // Long tasks are only those over 50 ms: a reference without one gives no ratio to set against.
  const longest = y.longest ? `longest task ${(x.longest / y.longest).toFixed(2)}x (target <= 2x)`
    : `longest task ${x.longest.toFixed(0)} ms, the reference none over 50 ms (no ratio)`;
  console.log(`p95 ${(x.p95 / (y.p95 || 1)).toFixed(2)}x the reference (target <= 1.5x); ${longest}`);
} finally {
  await browser.close();
  await pages.close();
}
