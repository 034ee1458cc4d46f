// Start-up, memory, command round trips and hidden-window timers, each beside a baseline measured
// in the same run. Prints figures; asserts nothing.
//
//   MIRELOQUIN_BIN=build/mireloquin MIRELOQUIN_PROBE=build/mireloquin_framework_probe \
//   MIRELOQUIN_MINIMAL=build/mireloquin_minimal_webview node tests/bench/foundation.bench.mjs
import { readFileSync, readdirSync } from 'node:fs';
import { Session, run, waitFor, sleep } from '../e2e/harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN || 'build/mireloquin';
const PROBE = process.env.MIRELOQUIN_PROBE || 'build/mireloquin_framework_probe';
const MINIMAL = process.env.MIRELOQUIN_MINIMAL || 'build/mireloquin_minimal_webview';
const RUNS = Number(process.env.RUNS || 10);

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const ms = (x) => `${x.toFixed(1)} ms`;

// Proportional set size of a process and every process below it, in MiB.
function pss(root) {
  const children = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${d}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  let total = 0;
  const walk = (pid) => {
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch { /* gone */ }
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(root);
  return total / 1024;
}

async function coldStarts(s) {
  const ours = [], bare = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    const app = await s.launch(BIN);
    await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && location.protocol === "app:"'), { interval: 5, what: 'hub' });
    ours.push(performance.now() - t0);
    app.kill('SIGKILL');
    await app.exited;

    const t1 = performance.now();
    const m = s.spawn(MINIMAL, []);
    await waitFor(() => m.output.includes('loaded'), { interval: 2, what: 'baseline' });
    bare.push(performance.now() - t1);
    m.kill('SIGKILL');
    await m.exited;
  }
  return { ours: median(ours), bare: median(bare) };
}

async function idleMemory(s) {
  const app = await s.launch(BIN);
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && location.protocol === "app:"'), { what: 'hub' });
  const views = (await run(app, 'hub', 'return (await window.__APP__.window.getAllWindows()).length'));
  const bare = s.spawn(MINIMAL, ['--views', String(views)]);
  await waitFor(() => bare.output.includes('loaded'), { what: 'baseline' });
  await sleep(3000);
  const result = { ours: pss(app.pid), bare: pss(bare.pid), views };
  app.kill('SIGKILL');
  bare.kill('SIGKILL');
  await Promise.all([app.exited, bare.exited]);
  return result;
}

async function roundTrips(s) {
  const probe = await s.launch(PROBE);
  await waitFor(() => run(probe, 'main', 'return !!window.sawAppFirst'), { what: 'probe page' });
  // Page time has a 1 ms grain: time batches of 100 and report the per-call figure of each batch.
  const result = { invoke: [], fetches: [] };
  for (let b = 0; b < 100; b++) {
    const r = await run(probe, 'main', `
      const batch = async (f) => { const t = performance.now(); for (let i = 0; i < 100; i++) await f(); return (performance.now() - t) / 100; };
      return [await batch(() => window.__APP__.core.invoke('count')), await batch(() => fetch('first.js').then(r => r.arrayBuffer()))];`);
    result.invoke.push(r[0]);
    result.fetches.push(r[1]);
  }

  // Timers of a hidden window against a shown one, over the same two seconds.
  await run(probe, 'second', 'await window.__APP__.window.getCurrentWindow().show(); return 1');
  await sleep(500);
  const start = 'window.ticks = 0; window.tick = setInterval(() => window.ticks++, 10); return 1';
  await Promise.all([run(probe, 'main', start), run(probe, 'second', start)]);
  await sleep(2000);
  const hidden = await run(probe, 'main', 'clearInterval(window.tick); return window.ticks');
  const shown = await run(probe, 'second', 'clearInterval(window.tick); return window.ticks');
  probe.kill('SIGKILL');
  await probe.exited;
  return { ...result, hidden, shown };
}

// When the process started, in ms since 1970 (clock ticks of 10 ms since boot).
function processStart(pid) {
  const btime = Number(readFileSync('/proc/stat', 'utf8').match(/^btime (\d+)/m)[1]);
  const ticks = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[19]);
  return btime * 1000 + ticks * 10;
}

// Where one cold start's time goes, from exec to the hub's first paint: the web view's navigation
// start, the pages' app:// requests, first paint, and when the other start-up pages began.
async function startTrace(s) {
  const app = await s.launch(BIN);
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && location.protocol === "app:"'), { interval: 5, what: 'hub' });
  const page = `
    const nav = performance.getEntriesByType('navigation')[0] || {};
    const paint = Object.fromEntries(performance.getEntriesByType('paint').map(e => [e.name, e.startTime]));
    const res = performance.getEntriesByType('resource').filter(e => e.name.startsWith('app:'));
    const sum = res.reduce((n, e) => n + e.duration, 0);
    return { origin: performance.timeOrigin, dcl: nav.domContentLoadedEventEnd, load: nav.loadEventEnd, paint,
             requests: res.length, requestTime: sum, slowest: Math.max(0, ...res.map(e => e.duration)),
             lastResponse: Math.max(0, ...res.map(e => e.responseEnd)) };`;
  const hub = await run(app, 'hub', page);
  const others = {};
  for (const label of ['notice', 'banner']) {
    try { others[label] = (await run(app, label, 'return performance.timeOrigin')) - hub.origin; } catch { /* not there */ }
  }
  const start = processStart(app.pid);
  app.kill('SIGKILL');
  await app.exited;
  return { execToNavigation: hub.origin - start, ...hub, others };
}

const s = new Session();
try {
  await s.start({ trayHost: true });
  const t = await startTrace(s);
  const fp = t.paint['first-contentful-paint'] ?? t.paint['first-paint'];
  // WebKit keeps no resource timings for a custom scheme's requests: then none are printed.
  const requests = t.requests ? `${t.requests} app:// requests (${ms(t.requestTime)} in all, slowest ${ms(t.slowest)}, `
    + `last answered at ${ms(t.lastResponse)}), ` : '';
  console.log(`start trace: exec to the hub's navigation ${ms(t.execToNavigation)}; then ${requests}`
    + `DOMContentLoaded ${ms(t.dcl)}, first paint ${fp === undefined ? 'not reported' : ms(fp)}, load ${ms(t.load)}; `
    + `other start-up pages began ${Object.entries(t.others).map(([k, v]) => `${k} ${v >= 0 ? '+' : ''}${ms(v)}`).join(', ')} from the hub's`);
  const cold = await coldStarts(s);
  console.log(`cold start to loaded page, median of ${RUNS}: program ${ms(cold.ours)}, bare WebKitGTK ${ms(cold.bare)}, ratio ${(cold.ours / cold.bare).toFixed(2)} (target <= 1.5)`);
  const mem = await idleMemory(s);
  console.log(`idle PSS with web processes: program ${mem.ours.toFixed(1)} MiB, bare with ${mem.views} related views ${mem.bare.toFixed(1)} MiB, ratio ${(mem.ours / mem.bare).toFixed(2)} (target <= 1.3)`);
  const rt = await roundTrips(s);
  console.log(`10,000 round trips: invoke median ${ms(median(rt.invoke))} p99 ${ms(pct(rt.invoke, 0.99))}; fetch of an asset median ${ms(median(rt.fetches))} p99 ${ms(pct(rt.fetches, 0.99))}; ratio of medians ${(median(rt.invoke) / median(rt.fetches)).toFixed(2)} (target <= 1.5)`);
  console.log(`timer pace over 2 s: hidden ${rt.hidden} ticks, shown ${rt.shown} ticks, ratio ${(rt.hidden / rt.shown).toFixed(2)} (target >= 0.9)`);
} finally {
  await s.stop();
}
