// What the hub costs to open and to use, in Chromium with the page interface stand-in:
// navigation to first contentful paint of hub.html against an empty page (median of 10 each,
// target at most 4x), and long tasks (> 50 ms) during a click through every visible tab against
// the same clicks on the empty page (target: none beyond the empty page's). Prints all figures.
// Wall times on a shared, busy machine swing with its load, so the main thread's own CPU time
// from the navigation to the first contentful paint is also taken from a Chromium trace, with
// what it went to; that figure holds still under load and shows what the page does before it
// paints. The same traces then give, up to the load event, each script's top-level time, the
// time of its handlers and timers, and the style and layout its reads forced.
//   node tests/bench/hub.mjs [runs, default 10] [--ui <folder>]
// --ui serves the pages' scripts, styles and markup from another folder (an export of an older
// commit, say) in place of ui/, to compare two versions on the same machine at the same time.
import { launchChromium } from '../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../fakes/pages.mjs';
import { pageFiles } from './bench-page.mjs';
const args = process.argv.slice(2);
const uiAt = args.indexOf('--ui');
const otherUi = uiAt >= 0 ? args.splice(uiAt, 2)[1] : null;
const RUNS = Number(args[0]) || 10;
const TRACED = Math.max(3, Math.round(RUNS / 2));
const commands = {
  hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, set_widget_enabled: () => null,
  set_force_exclusive: () => null, set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null,
  perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }),
  smooth_mode_get: () => true, toast_overlay: () => null, backend_request: () => ({ status: 503, body: '{}' }),
};
// The empty page carries the same tab buttons, so that the clicks do the same work on its side.
const EMPTY = '<!doctype html><html><head><meta charset="utf-8"><title>empty</title></head><body>'
  + Array.from({ length: 15 }, (_, i) => '<button class="tab" data-tab="t' + i + '">Tab ' + i + '</button>').join('') + '</body></html>';
const pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9' }, pages: { '/empty.html': EMPTY },
  files: otherUi ? pageFiles(otherUi) : {} });
const browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];

async function measure(path) {
  const bus = createBus({ commands, version: '3.6.31' });
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank' });
  await page.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longTasks.push([e.startTime, e.duration]); })
      .observe({ type: 'longtask', buffered: true });
  });
  await page.goto(pages.origin + path + '?t=' + Math.random());
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
  const fcp = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0].startTime);
  await page.waitForTimeout(300);
  await page.evaluate(() => { window.__longTasks.length = 0; });
  const tabs = await page.$$eval('.tab', (list) => list.map((t, i) => (t.offsetParent ? [i, t.dataset.tab || String(i)] : null)).filter(Boolean));
  const clicks = [];
  for (const [i, name] of tabs) {
    clicks.push([await page.evaluate((n) => { const at = performance.now(); document.querySelectorAll('.tab')[n].click(); return at; }, i), name]);
    await page.waitForTimeout(120);
  }
  // Each long task is put down to the tab clicked last before it began.
  const long = (await page.evaluate(() => window.__longTasks.slice())).map(([at, ms]) => {
    const by = clicks.filter(([t]) => t <= at + 1).pop();
    return { ms, tab: by ? by[1] : 'before' };
  });
  await page.close();
  bus.close();
  return { fcp, long, tabs: tabs.length };
}

// The renderer's main thread from the navigation's commit to the first contentful paint: its
// tasks' CPU time, split by what they did (nested work counted once, under its outermost kind).
const KINDS = {
  EvaluateScript: 'scripts', 'v8.compile': 'scripts', FunctionCall: 'scripts', TimerFire: 'scripts', EventDispatch: 'scripts',
  RunMicrotasks: 'scripts', ParseHTML: 'html', ParseAuthorStyleSheet: 'css', UpdateLayoutTree: 'style+layout', Layout: 'style+layout',
  PrePaint: 'paint', Paint: 'paint',
};
async function traced(path) {
  const bus = createBus({ commands, version: '3.6.31' });
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank' });
  const cdp = await browser.context.newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (d) => { for (const e of d.value) events.push(e); });
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline,loading,v8,cc,fonts', transferMode: 'ReportEvents' });
  await page.goto(pages.origin + path + '?t=' + Math.random());
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0 && document.readyState === 'complete');
  await page.waitForTimeout(100);
  await cdp.send('Tracing.end');
  await done;
  await page.close();
  bus.close();
  const fcp = events.find((e) => e.name === 'firstContentfulPaint');
  const main = events.filter((e) => fcp && e.pid === fcp.pid && e.tid === fcp.tid && e.ph === 'X').sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const commit = main.find((e) => e.name === 'DocumentLoader::CommitNavigation');
  const from = commit ? commit.ts : 0;
  const out = { total: 0 };
  let openUntil = -1;
  for (const e of main) {
    if (e.ts < from || e.ts > fcp.ts) continue;
    const cpu = (e.tdur ?? e.dur) / 1000;
    if (e.name === 'RunTask') out.total += cpu;
    const kind = KINDS[e.name];
    if (!kind || e.ts < openUntil) continue;
    openUntil = e.ts + e.dur;
    out[kind] = (out[kind] || 0) + cpu;
  }
  // Up to the load event: each script's own time (its top level, and every handler and timer of
  // its functions, by the script the called function lives in), and the style and layout the
  // scripts forced by reading the page (style or layout inside a script's run), by script.
  const mark = (name) => events.find((e) => e.pid === fcp.pid && e.name === name && e.ts >= from);
  const dcl = mark('MarkDOMContent'), load = mark('MarkLoad');
  const until = load ? load.ts : fcp.ts;
  out.dcl = dcl ? (dcl.ts - from) / 1000 : 0;
  out.load = load ? (load.ts - from) / 1000 : 0;
  out.fcpAt = (fcp.ts - from) / 1000;
  out.topLevel = {};
  out.later = {};
  out.forced = {};
  let script = null, scriptEnd = -1;
  for (const e of main) {
    if (e.ts < from || e.ts > until) continue;
    const cpu = (e.tdur ?? e.dur) / 1000;
    if (e.ts >= scriptEnd && (e.name === 'EvaluateScript' || e.name === 'FunctionCall' || e.name === 'TimerFire')) {
      const d = e.args?.data || {};
      const url = d.url || d.scriptName || '';
      script = url ? url.replace(/^.*\//, '').replace(/\?.*$/, '') : '(inline)';
      scriptEnd = e.ts + e.dur;
      const into = e.name === 'EvaluateScript' ? out.topLevel : out.later;
      into[script] = (into[script] || 0) + cpu;
    } else if (e.ts < scriptEnd && (e.name === 'UpdateLayoutTree' || e.name === 'Layout')) {
      out.forced[script] = (out.forced[script] || 0) + cpu;
    }
  }
  Object.assign(out, waits(events, fcp, main, from));
  return out;
}

// What the first contentful paint waits for, ms from the commit: the render-blocking style sheets
// and theme.js arriving, theme.js running, the web font files arriving and the main thread's
// look-ups of the system's fonts, the main frames up to the paint (the busiest of them lays
// the page out), their tiles rastered on the raster threads, and the end-of-body scripts whose arrival the
// main thread handled before the paint.
function waits(events, fcp, main, from) {
  const at = (ts) => (ts - from) / 1000;
  const cpuOf = (e) => (e.tdur ?? e.dur) / 1000;
  const requests = new Map();
  for (const e of events) {
    if (e.pid !== fcp.pid || !/^Resource(SendRequest|Finish)$/.test(e.name)) continue;
    const d = e.args.data;
    const r = requests.get(d.requestId) || {};
    requests.set(d.requestId, r);
    if (e.name === 'ResourceSendRequest') { r.name = d.url.replace(/^.*\//, '').replace(/\?.*$/, ''); r.blocking = d.renderBlocking === 'blocking'; }
    else r.done = at(e.ts);
  }
  const list = [...requests.values()].filter((r) => r.name);
  const sheets = list.filter((r) => r.blocking && r.name.endsWith('.css') && r.done);
  const theme = list.find((r) => r.name === 'theme.js');
  const fonts = list.filter((r) => r.name.endsWith('.woff2') && r.done !== undefined && r.done < at(fcp.ts));
  // The main thread's waits for the system's fonts (fallbacks and render settings, each a round
  // trip to the browser process), outermost calls only.
  let lookupEnd = -1;
  const lookups = main.filter((e) => e.name === 'FontCache::GetFontPlatformData' && e.ts >= from && e.ts <= fcp.ts)
    .filter((e) => { if (e.ts < lookupEnd) return false; lookupEnd = e.ts + e.dur; return true; });
  const run = main.find((e) => e.name === 'EvaluateScript' && /\/theme\.js/.test(e.args?.data?.url || ''));
  const frames = main.filter((e) => e.name === 'ProxyMain::BeginMainFrame' && e.ts >= from && e.ts + e.dur <= fcp.ts);
  // The frame that lays the page out: the one with the most work (a later one before the paint's
  // presentation is a small update of it, the web fonts or a script's change).
  const last = frames.reduce((best, f) => (!best || cpuOf(f) > cpuOf(best) ? f : best), null);
  const raster = events.filter((e) => e.name === 'RasterTask' && e.pid === fcp.pid && e.ts >= from && e.ts <= fcp.ts);
  const late = new Set(list.filter((r) => r.name.endsWith('.js') && r.name !== 'theme.js' && r.done !== undefined && r.done < at(fcp.ts)).map((r) => r.name));
  // The main thread's tasks that took in an end-of-body script's response before the paint.
  const arrivals = new Set(events.filter((e) => e.pid === fcp.pid && e.tid === fcp.tid && e.name === 'ResourceFinish' && e.ts >= from && e.ts <= fcp.ts)
    .filter((e) => { const r = requests.get(e.args.data.requestId); return r && late.has(r.name); }).map((e) => e.ts));
  let arrivalCpu = 0;
  for (const t of main) {
    if (t.name !== 'RunTask' || t.ts < from || t.ts > fcp.ts) continue;
    for (const ts of arrivals) if (ts >= t.ts && ts <= t.ts + t.dur) { arrivalCpu += cpuOf(t); break; }
  }
  return {
    sheetsIn: sheets.length ? Math.max(...sheets.map((r) => r.done)) : 0,
    themeIn: theme && theme.done !== undefined ? theme.done : 0,
    themeRun: run ? at(run.ts) : 0, themeCpu: run ? cpuOf(run) : 0,
    fontsIn: fonts.length ? Math.max(...fonts.map((r) => r.done)) : 0, fontFiles: fonts.length,
    lookups: lookups.length, lookupWall: lookups.reduce((sum, e) => sum + e.dur / 1000, 0),
    frames: frames.length, firstFrame: frames.length ? at(frames[0].ts) : 0,
    paintFrame: last ? at(last.ts) : 0, paintFrameEnd: last ? at(last.ts + last.dur) : 0, paintFrameCpu: last ? cpuOf(last) : 0,
    framesCpu: frames.reduce((sum, f) => sum + cpuOf(f), 0),
    rasterEnd: raster.length ? Math.max(...raster.map((e) => at(e.ts + e.dur))) : 0,
    rasterCpu: raster.reduce((sum, e) => sum + cpuOf(e), 0), tiles: raster.length,
    scriptsIn: late.size, arrivalCpu,
  };
}

const hub = [], empty = [];
let hubLong = [], emptyLong = [], tabCount = 0;
for (let i = 0; i < RUNS; i++) {
  const e = await measure('/empty.html');
  const h = await measure('/hub.html');
  empty.push(e.fcp);
  hub.push(h.fcp);
  hubLong = hubLong.concat(h.long);
  emptyLong = emptyLong.concat(e.long);
  tabCount = h.tabs;
}
const ratio = median(hub) / median(empty);
const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
console.log(`first contentful paint, median of ${RUNS}: hub.html ${median(hub).toFixed(1)} ms, empty page ${median(empty).toFixed(1)} ms, ratio ${ratio.toFixed(2)} (target <= 4)`);
console.log(`  hub runs: ${fmt(hub)}`);
console.log(`  empty runs: ${fmt(empty)}`);
const msOf = (list) => list.map((t) => t.ms);
console.log(`long tasks (> 50 ms) while clicking ${tabCount} tabs, ${RUNS} rounds: hub ${hubLong.length} [${fmt(msOf(hubLong))}], empty ${emptyLong.length} [${fmt(msOf(emptyLong))}] (target: none beyond the empty page's)`);
const byTab = new Map();
for (const t of hubLong) byTab.set(t.tab, (byTab.get(t.tab) || []).concat(t.ms));
if (byTab.size) console.log('  hub, by the tab clicked: ' + [...byTab].map(([tab, ms]) => `${tab} ${fmt(ms)}`).join('; '));
const cpuHub = [], cpuEmpty = [];
for (let i = 0; i < TRACED; i++) {
  cpuEmpty.push(await traced('/empty.html'));
  cpuHub.push(await traced('/hub.html'));
}
const med = (list, key) => median(list.map((x) => x[key] || 0));
const split = (list) => ['scripts', 'html', 'css', 'style+layout', 'paint'].map((k) => `${k} ${med(list, k).toFixed(1)}`).join(', ');
console.log(`main-thread CPU from navigation to first contentful paint, median of ${TRACED} traced loads: hub.html ${med(cpuHub, 'total').toFixed(1)} ms, empty page ${med(cpuEmpty, 'total').toFixed(1)} ms, ratio ${(med(cpuHub, 'total') / med(cpuEmpty, 'total')).toFixed(2)}`);
console.log(`  hub.html: ${split(cpuHub)}`);
console.log(`  empty page: ${split(cpuEmpty)}`);
console.log(`  hub.html from its navigation's commit, median: first contentful paint ${med(cpuHub, 'fcpAt').toFixed(0)} ms, DOMContentLoaded ${med(cpuHub, 'dcl').toFixed(0)} ms, load ${med(cpuHub, 'load').toFixed(0)} ms`);
const m0 = (k) => med(cpuHub, k).toFixed(0), m1 = (k) => med(cpuHub, k).toFixed(1);
console.log(`  what the paint waits for, median ms from the commit: style sheets in ${m0('sheetsIn')}, theme.js in ${m0('themeIn')} and run at ${m0('themeRun')} (${m1('themeCpu')} CPU);`
  + ` ${m0('fontFiles')} web font files in by ${m0('fontsIn')}; ${m0('lookups')} system font look-ups before the paint (${m1('lookupWall')} ms wall);`
  + ` ${m0('frames')} main frames from ${m0('firstFrame')}, the one that lays the page out ${m0('paintFrame')}-${m0('paintFrameEnd')} (${m1('paintFrameCpu')} CPU, all frames ${m1('framesCpu')});`
  + ` its tiles rastered by ${m0('rasterEnd')} (${m1('rasterCpu')} ms raster CPU on ${m0('tiles')} tiles; the empty page ${med(cpuEmpty, 'rasterCpu').toFixed(1)});`
  + ` ${m0('scriptsIn')} of the end-of-body scripts arrived before the paint, their arrival ${m1('arrivalCpu')} ms of main-thread CPU`);
const perKey = (list, field) => {
  const keys = new Set(list.flatMap((x) => Object.keys(x[field])));
  return [...keys].map((k) => [k, median(list.map((x) => x[field][k] || 0))]).filter(([, v]) => v >= 0.5).sort((a, b) => b[1] - a[1]);
};
const listed = (field, n) => perKey(cpuHub, field).slice(0, n).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ');
const sumOf = (field) => median(cpuHub.map((x) => Object.values(x[field]).reduce((a, b) => a + b, 0)));
console.log(`  hub.html main-thread CPU up to load, median ms: the scripts' top levels ${sumOf('topLevel').toFixed(1)} in all, the most: ${listed('topLevel', 20)}`);
console.log(`  their handlers and timers up to load (by the script the function lives in) ${sumOf('later').toFixed(1)} in all, the most: ${listed('later', 12)}`);
const forced = perKey(cpuHub, 'forced');
console.log(`  style and layout forced by scripts' reads up to load (median ms): ${forced.length ? forced.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') : 'none'}`);
await browser.close();
await pages.close();
