// Where the time of a click through the hub's tabs goes: for each tab, a Chromium trace of its
// click (first show, then a second click later), the main thread's tasks over 30 ms with what
// they did inside (scripts by function, style, layout with the script that forced it, paint,
// picture decoding). A tool to find long tasks, beside hub.mjs which counts them.
//   node tests/bench/hub-tabs-why.mjs [rounds, default 1] [--js] [--tab <data-tab>] [--ui <folder>]
// --tab traces that one tab alone (its first show from Home, then again after Home); --ui serves
// the pages' scripts, styles and markup from another folder (an export of an older commit), as in
// hub.mjs, to set two versions side by side.
import { launchChromium } from '../fakes/chromium.mjs';
import { createBus, startPages, openChromiumPage } from '../fakes/pages.mjs';
import { pageFiles } from './bench-page.mjs';
const args = process.argv.slice(2);
const option = (name) => { const at = args.indexOf(name); return at >= 0 ? args.splice(at, 2)[1] : null; };
const onlyTab = option('--tab');
const otherUi = option('--ui');
const ROUNDS = Number(args.find((a) => /^\d+$/.test(a))) || 1;
const commands = {
  hub_mode: () => 'window', close_hub: () => null, banner_show: () => true, set_widget_enabled: () => null,
  set_force_exclusive: () => null, set_fullscreen_hub: () => null, set_hub_key: (a) => a.key, update_check: () => null,
  perf_usage: () => ({ ready: true, app: null, tosu: null, overlay: null, obs: null }),
  smooth_mode_get: () => true, toast_overlay: () => null, backend_request: () => ({ status: 503, body: '{}' }),
};
const pages = await startPages({ config: { TOSU_WS: 'ws://127.0.0.1:9/ws', BACKEND_URL: 'http://127.0.0.1:9' }, files: otherUi ? pageFiles(otherUi) : {} });
const browser = await launchChromium({ viewport: { width: 1280, height: 800 } });
const CATS = 'devtools.timeline,disabled-by-default-devtools.timeline,disabled-by-default-devtools.timeline.stack,v8.execute,blink,cc';

function where(e) {
  const d = (e.args && (e.args.data || e.args.beginData)) || {};
  const st = d.stackTrace || (e.args && e.args.beginData && e.args.beginData.stackTrace);
  if (st && st.length) return st.slice(0, 3).map((f) => `${f.functionName || '?'}@${(f.url || '').split('/').pop()}:${f.lineNumber}`).join(' < ');
  if (d.functionName || d.url) return `${d.functionName || '?'}@${(d.url || '').split('/').pop()}:${d.lineNumber ?? ''}`;
  if (d.type) return d.type;
  return '';
}

async function clickTraced(page, cdp, i) {
  const events = [];
  const onData = (d) => { for (const e of d.value) events.push(e); };
  cdp.on('Tracing.dataCollected', onData);
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', { categories: CATS, transferMode: 'ReportEvents' });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  await page.evaluate((n) => { performance.mark('click-start'); document.querySelectorAll('.tab')[n].click(); }, i);
  await page.waitForTimeout(400);
  await cdp.send('Tracing.end');
  await done;
  cdp.off('Tracing.dataCollected', onData);
  const mark = events.find((e) => e.name === 'EventDispatch' && e.args && e.args.data && e.args.data.type === 'click');
  const main = events.filter((e) => mark && e.pid === mark.pid && e.tid === mark.tid && e.ph === 'X').sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const all = main.filter((e) => e.name === 'RunTask' && e.ts >= mark.ts - 1000);
  const tasks = all.filter((e) => e.dur > 30000);
  const out = [];
  // On a busy machine wall times follow the load: the main thread's own CPU time holds still.
  out.cpu = all.reduce((sum, e) => sum + (e.tdur ?? e.dur) / 1000, 0);
  out.longest = all.reduce((most, e) => Math.max(most, (e.tdur ?? e.dur) / 1000), 0);
  for (const t of tasks) {
    const inside = main.filter((e) => e !== t && e.ts >= t.ts && e.ts + e.dur <= t.ts + t.dur + 1);
    const parts = new Map();
    let openUntil = -1;
    for (const e of inside) {
      const known = ['FunctionCall', 'EvaluateScript', 'TimerFire', 'EventDispatch', 'FireAnimationFrame', 'RunMicrotasks', 'UpdateLayoutTree', 'Layout', 'Paint', 'PrePaint',
        'Decode Image', 'ImageDecodeTask', 'Decode LazyPixelRef', 'ParseHTML', 'HitTest', 'MajorGC', 'MinorGC', 'V8.GC_SCAVENGER', 'BlinkGC.AtomicPhase', 'Commit', 'IntersectionObserverController::computeIntersections', 'ScheduleStyleRecalculation', 'v8.run', 'CompositeLayers', 'Layerize', 'UpdateLayer', 'ParseAuthorStyleSheet'];
      if (!known.includes(e.name) && !(e.dur > 5000 && !known.some((k) => main.some((o) => o !== e && o.name === k && o.ts >= e.ts && o.ts + o.dur <= e.ts + e.dur)))) continue;
      const nested = e.ts < openUntil;
      const key = (nested ? '  ' : '') + e.name + ' ' + where(e);
      const p = parts.get(key) || { ms: 0, n: 0 };
      p.ms += e.dur / 1000;
      p.n++;
      parts.set(key, p);
      if (!nested) openUntil = e.ts + e.dur;
    }
    out.push({ at: ((t.ts - mark.ts) / 1000).toFixed(0), ms: (t.dur / 1000).toFixed(0), cpu: ((t.tdur ?? t.dur) / 1000).toFixed(0),
      parts: [...parts].filter(([, p]) => p.ms >= 3).sort((a, b) => b[1].ms - a[1].ms).slice(0, 14) });
  }
  return out;
}

// The scripts' part of a click: a sampled profile from the click to 400 ms after, by function
// (self time, and time with what it calls), the functions of the pages' own scripts only.
async function clickProfiled(page, cdp, i) {
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await page.evaluate((n) => document.querySelectorAll('.tab')[n].click(), i);
  await page.waitForTimeout(400);
  const { profile } = await cdp.send('Profiler.stop');
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const dt = new Map();
  profile.samples.forEach((id, k) => dt.set(id, (dt.get(id) || 0) + (profile.timeDeltas[k + 1] || 0) / 1000));
  const self = new Map(), total = new Map();
  const name = (n) => `${n.callFrame.functionName || '(anon)'}@${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber + 1}`;
  for (const [id, ms] of dt) {
    const n = byId.get(id);
    if (n.callFrame.url.includes('/') || !n.callFrame.url) self.set(name(n), (self.get(name(n)) || 0) + ms);
    const seen = new Set();
    for (let at = id; at != null; at = parent.get(at)) {
      const m = byId.get(at);
      if (!m.callFrame.url || !/\.js$/.test(m.callFrame.url)) continue;
      const k = name(m);
      if (seen.has(k)) continue;
      seen.add(k);
      total.set(k, (total.get(k) || 0) + ms);
    }
  }
  const top = (m) => [...m].sort((a, b) => b[1] - a[1]).slice(0, 6).filter(([, ms]) => ms >= 2).map(([k, ms]) => `${ms.toFixed(1)} ${k}`);
  return { self: top(self), total: top(total) };
}

// The tabs to click: every shown one, or the one named by --tab.
const shownTabs = (tabs) => (onlyTab ? tabs.filter(([, name]) => name === onlyTab) : tabs);
async function backHome(page) {
  await page.evaluate(() => document.querySelector('.tab[data-tab="home"]').click());
  await page.waitForTimeout(400);
}

if (args.includes('--js')) {
  const bus = createBus({ commands, version: '3.6.31' });
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank' });
  await page.goto(pages.origin + '/hub.html?t=' + Math.random());
  await page.waitForTimeout(1500);
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Profiler.enable');
  const tabs = shownTabs(await page.$$eval('.tab', (list) => list.map((t, i) => (t.offsetParent ? [i, t.dataset.tab] : null)).filter(Boolean)));
  for (const pass of ['first', 'again']) {
    if (onlyTab) await backHome(page);
    for (const [i, tab] of tabs) {
      const p = await clickProfiled(page, cdp, i);
      console.log(`${pass} ${tab}:\n  self: ${p.self.join(' | ')}\n  total: ${p.total.join(' | ')}`);
    }
  }
  await browser.close();
  await pages.close();
  process.exit(0);
}

for (let r = 0; r < ROUNDS; r++) {
  const bus = createBus({ commands, version: '3.6.31' });
  const page = await openChromiumPage(browser, bus, { label: 'hub', url: 'about:blank' });
  await page.goto(pages.origin + '/hub.html?t=' + Math.random());
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
  await page.waitForTimeout(1500);
  const cdp = await browser.context.newCDPSession(page);
  const tabs = shownTabs(await page.$$eval('.tab', (list) => list.map((t, i) => (t.offsetParent ? [i, t.dataset.tab] : null)).filter(Boolean)));
  for (const pass of ['first', 'again']) {
    if (onlyTab) await backHome(page);
    for (const [i, name] of tabs) {
      const tasks = await clickTraced(page, cdp, i);
      console.log(`${pass} ${name}: main thread CPU ${tasks.cpu.toFixed(1)} ms in the 400 ms from the click, the most in one task ${tasks.longest.toFixed(1)} ms`);
      if (!tasks.length) { console.log(`${pass} ${name}: no task over 30 ms`); continue; }
      for (const t of tasks) {
        console.log(`${pass} ${name}: task ${t.ms} ms (main thread CPU ${t.cpu} ms) at +${t.at} ms`);
        for (const [k, p] of t.parts) console.log(`    ${p.ms.toFixed(1).padStart(6)} ms x${p.n} ${k}`);
      }
    }
  }
  await page.close();
  bus.close();
}
await browser.close();
await pages.close();
