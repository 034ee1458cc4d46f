// Start-up, memory, command round trips and hidden-window timers, each beside a baseline measured
// in the same run. Prints figures; asserts nothing.
//
//   MIRELOQUIN_BIN=build/mireloquin MIRELOQUIN_PROBE=build/mireloquin_framework_probe \
//   MIRELOQUIN_MINIMAL=build/mireloquin_minimal_webview node tests/bench/foundation.bench.mjs
// MIRELOQUIN_FLOOR_BIN=$(tests/bench/floor_build.sh) adds the program with the bare page for its
// hub to the cold starts and the idle memory, and the engine's parser alone over the hub's scripts
// (build/mireloquin_parse_floor, MIRELOQUIN_PARSE_FLOOR) to the cold start;
// MIRELOQUIN_MARKUP_BIN=$(tests/bench/floor_build.sh --markup) the program whose hub has its markup
// and style sheets but none of its scripts.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { Session, run, waitFor, sleep, windows } from '../e2e/harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN || 'build/mireloquin';
const PROBE = process.env.MIRELOQUIN_PROBE || 'build/mireloquin_framework_probe';
const MINIMAL = process.env.MIRELOQUIN_MINIMAL || 'build/mireloquin_minimal_webview';
const PARSE_FLOOR = process.env.MIRELOQUIN_PARSE_FLOOR || 'build/mireloquin_parse_floor';
// The program built with less of its hub (tests/bench/floor_build.sh), taken in the same rounds.
const FLOORS = [
  { key: 'floor', bin: process.env.MIRELOQUIN_FLOOR_BIN, what: 'the program with the bare page for its hub' },
  { key: 'markup', bin: process.env.MIRELOQUIN_MARKUP_BIN, what: "the program with the hub's markup and styles, none of its scripts" },
].filter((f) => f.bin);
const RUNS = Number(process.env.RUNS || 10);
const IDLE_MS = 10000;

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const ms = (x) => `${x.toFixed(1)} ms`;

// The processes of a tree: the root and every process below it.
function tree(root) {
  const children = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${d}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  const out = [];
  const walk = (pid) => { out.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(root);
  return out;
}

// One process's proportional set size in MiB, split by what its mappings hold: the heap (malloc's
// arena and its other anonymous mappings), the JavaScript engine's own anonymous regions are among
// those; shared libraries and other files; memfd and shared memory (graphics buffers, the web
// processes' shared pieces).
function processPss(pid) {
  const parts = { heap: 0, anon: 0, libs: 0, files: 0, shared: 0 };
  let total = 0, name = '';
  try {
    name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    let kind = 'anon';
    for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
      const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/);
      if (head) {
        const path = head[1];
        kind = path === '[heap]' ? 'heap' : path === '' || path.startsWith('[') ? 'anon'
          : /\.so(\.|$)/.test(path) ? 'libs' : /^\/(memfd:|dev\/shm|SYSV)/.test(path) || path.startsWith('/memfd') ? 'shared' : 'files';
        continue;
      }
      const m = line.match(/^Pss:\s+(\d+) kB/);
      if (m) { parts[kind] += Number(m[1]) / 1024; total += Number(m[1]) / 1024; }
    }
  } catch { /* gone */ }
  return { pid, name, total, parts };
}

// Proportional set size of a process and every process below it, in MiB.
function pss(root) {
  return tree(root).reduce((n, pid) => n + processPss(pid).total, 0);
}
function pssByProcess(root) {
  return tree(root).map(processPss).filter((p) => p.total > 0);
}
const showProcesses = (list) => list.map((p) => `    ${p.name.padEnd(16)} ${p.total.toFixed(1).padStart(6)} MiB  (`
  + Object.entries(p.parts).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') + ')').join('\n');

// The hub's size when it is shown, else null.
const HUB_SHOWN_SIZE = 'return document.visibilityState === "visible" ? [innerWidth, innerHeight] : null';

// The hub's load event as the page itself timed it, in ms since 1970 (the same clock as the
// program's trace and the harness's launch time): polling for the loaded page would add up to a
// poll's interval and the control socket's first answer to the figure.
// hubLoadedAs gives another value of the loaded page's navigation entry (`nav`), 0 before.
const hubLoadedAs = (value) => `const nav = performance.getEntriesByType('navigation')[0];
  return document.readyState === "complete" && location.protocol === "app:" && nav && nav.loadEventEnd > 0
    ? ${value} : 0`;
const HUB_LOADED = hubLoadedAs('performance.timeOrigin + nav.loadEventEnd');

// The bare program started with these arguments and environment, once its page has loaded.
async function bareStarted(s, args = [], env = {}) {
  const m = s.spawn(MINIMAL, args, { env });
  await waitFor(() => m.output.includes('loaded'), { interval: 2, what: 'baseline', timeout: 90000 });
  return m;
}

// Every start-up window's page loaded, not only the hub's: the others get theirs after it. The
// overlay windows made hidden at start load theirs when first shown.
function everyPageLoaded(app) {
  return waitFor(async () => {
    for (const w of await windows(app)) {
      if (w.page_waits_for_show) continue;
      if (!(await run(app, w.label, 'return location.protocol === "app:" && document.readyState === "complete"'))) return false;
    }
    return true;
  }, { what: 'every start-up page', timeout: 90000 });
}

// With MIRELOQUIN_OTHER_BIN, that build's cold start is taken in the same rounds, between the
// program's and the bare program's, so the two builds meet the same load; so are the FLOORS', which
// part the program's own start from the hub page's. The program shows its hub as it starts, which
// the bare program does not: the bare program with its view shown at the hub's size is taken too.
async function coldStarts(s) {
  const ours = [], other = [], bare = [], bareShown = [];
  const floors = Object.fromEntries(FLOORS.map((f) => [f.key, []]));
  let hubSize = null;
  const hubLoaded = async (bin, into) => {
    const app = await s.launch(bin);
    const loaded = await waitFor(() => run(app, 'hub', HUB_LOADED), { interval: 5, what: 'hub', timeout: 90000 });
    into.push(loaded - app.launchedAt);
    hubSize ??= await run(app, 'hub', HUB_SHOWN_SIZE);
    app.kill('SIGKILL');
    await app.exited;
  };
  const bareLoaded = async (args, into) => {
    const m = await bareStarted(s, args);
    into.push((m.loadedAt ?? performance.timeOrigin + performance.now()) - m.launchedAt);
    m.kill('SIGKILL');
    await m.exited;
  };
  for (let i = 0; i < RUNS; i++) {
    await hubLoaded(BIN, ours);
    if (process.env.MIRELOQUIN_OTHER_BIN) await hubLoaded(process.env.MIRELOQUIN_OTHER_BIN, other);
    for (const f of FLOORS) await hubLoaded(f.bin, floors[f.key]);
    await bareLoaded([], bare);
    if (hubSize) await bareLoaded(['--show', String(hubSize[0]), String(hubSize[1])], bareShown);
  }
  const mid = (xs) => (xs.length ? median(xs) : 0);
  return { ours: median(ours), other: mid(other), bare: median(bare), bareShown: mid(bareShown), hubSize,
           ...Object.fromEntries(FLOORS.map((f) => [f.key, mid(floors[f.key])])) };
}

// A running build's idle PSS beside the bare program started with these arguments, both taken once
// the bare program has loaded and IDLE_MS have passed; the bare program is stopped again.
// Idle: the program lets go of its start-up copies once the pages have stopped asking (5 s).
async function idleBesideBare(s, app, args) {
  const bare = await bareStarted(s, args);
  await sleep(IDLE_MS);
  const result = { ours: pss(app.pid), bare: pss(bare.pid), oursBy: pssByProcess(app.pid), bareBy: pssByProcess(bare.pid) };
  bare.kill('SIGKILL');
  await bare.exited;
  return result;
}

// A build made with less of its hub, measured as the program is below: beside the bare program with
// as many views, 10 s after its pages loaded.
async function floorIdle(s, bin, views) {
  const app = await s.launch(bin);
  await everyPageLoaded(app);
  const result = await idleBesideBare(s, app, ['--views', String(views)]);
  app.kill('SIGKILL');
  await app.exited;
  return result;
}

async function idleMemory(s) {
  const app = await s.launch(BIN);
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && location.protocol === "app:"'), { what: 'hub', timeout: 90000 });
  await everyPageLoaded(app);
  const views = (await run(app, 'hub', 'return (await window.__APP__.window.getAllWindows()).length'));
  const result = { views, ...(await idleBesideBare(s, app, ['--views', String(views)])) };
  // The bare program never shows a window, while the program shows its hub when no game runs: the
  // same bare program again with its first view shown at the hub's size, for what showing costs.
  const hub = await run(app, 'hub', HUB_SHOWN_SIZE);
  if (hub) {
    // The program measured again beside it: libraries' pages are shared with whatever else maps them.
    const shown = await idleBesideBare(s, app, ['--views', String(views), '--show', String(hub[0]), String(hub[1])]);
    Object.assign(result, { shown: shown.bare, oursBeside: shown.ours, shownSize: hub, shownBy: shown.bareBy });
  }
  app.kill('SIGKILL');
  await app.exited;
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

// When the kernel started the process, in ms since 1970: its start in clock ticks of 10 ms since
// boot, and the boot's moment as now less /proc/uptime (also 10 ms). /proc/stat's btime is whole
// seconds, which put "exec" up to a second early; this is within about 20 ms of the harness's own
// launch time, which the trace starts from.
function processStart(pid) {
  const ticks = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[19]);
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const now = performance.timeOrigin + performance.now();
  return now - uptime * 1000 + ticks * 10;
}

// Where one cold start's time goes, stage by stage from the launch: the program's own marks (main, the
// configuration, the application, the loop, each start-up window created with its page navigated,
// the setup hook), then each start-up page's navigation, first paint, DOMContentLoaded and load
// from its own timings, and the hub's app:// requests as the scheme handler saw them (time in the
// handler, waiting for the blocking pool, brotli, waiting for the main loop to answer).
const TRACE = `/tmp/mireloquin-start-trace-${process.pid}.txt`;
function readTrace() {
  const lines = readFileSync(TRACE, 'utf8').trim().split('\n').map((l) => {
    const at = l.indexOf(' ');
    return { at: Number(l.slice(0, at)), stage: l.slice(at + 1) };
  });
  // Only the last start: an earlier one (the first run's setup) wrote to the same file.
  const from = lines.map((l) => l.stage).lastIndexOf('main');
  return lines.slice(from);
}
async function startTrace(s, bin = BIN) {
  rmSync(TRACE, { force: true });
  const app = await s.launch(bin, [], { MIRELOQUIN_START_TRACE: TRACE });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && location.protocol === "app:"'), { interval: 5, what: 'hub', timeout: 90000 });
  const page = `
    const nav = performance.getEntriesByType('navigation')[0] || {};
    const paint = Object.fromEntries(performance.getEntriesByType('paint').map(e => [e.name, e.startTime]));
    return { origin: performance.timeOrigin, dcl: nav.domContentLoadedEventEnd, load: nav.loadEventEnd,
             paint: paint['first-contentful-paint'] ?? paint['first-paint'], scripts: document.scripts.length,
             path: location.pathname };`;
  await everyPageLoaded(app);
  await sleep(1500);
  const labels = await run(app, 'hub', 'return (await window.__APP__.window.getAllWindows()).map(w => w.label)');
  const pages = {};
  for (const label of labels) {
    try { pages[label] = await run(app, label, page); } catch { /* no page */ }
  }
  const exec = app.launchedAt;
  const kernelStart = processStart(app.pid);
  app.kill('SIGKILL');
  await app.exited;
  const marks = readTrace();
  const rows = [['launched (harness, just before spawn)', exec], ['process start (kernel, 10 ms grain)', kernelStart]];
  const assets = [];
  for (const m of marks) {
    if (m.stage.startsWith('asset ')) {
      const [, key, ...fields] = m.stage.split(' ');
      assets.push({ at: m.at, key, ...Object.fromEntries(fields.map((f) => f.split('=')).map(([k, v]) => [k, k === 'page' ? v : Number(v)])) });
    } else rows.push([m.stage, m.at]);
  }
  for (const [label, p] of Object.entries(pages)) {
    rows.push([`${label} navigation starts`, p.origin]);
    if (p.paint !== undefined) rows.push([`${label} first paint`, p.origin + p.paint]);
    if (p.dcl) rows.push([`${label} DOMContentLoaded`, p.origin + p.dcl]);
    if (p.load) rows.push([`${label} load`, p.origin + p.load]);
  }
  rows.sort((a, b) => a[1] - b[1]);
  const hubPath = pages.hub?.path;
  const hubAssets = assets.filter((a) => a.page === hubPath);
  const sum = (xs, k) => xs.reduce((n, a) => n + a[k], 0);
  const max = (xs, k) => Math.max(0, ...xs.map((a) => a[k]));
  const summary = (xs) => xs.length ? `${xs.length} requests: in the handler ${ms(sum(xs, 'handler'))} in all (slowest ${ms(max(xs, 'handler'))}), `
    + `pool queue ${ms(sum(xs, 'queue'))} (longest ${ms(max(xs, 'queue'))}), brotli ${ms(sum(xs, 'decode'))}, `
    + `answer waiting for the main loop ${ms(sum(xs, 'hop'))} (longest ${ms(max(xs, 'hop'))})` : 'no requests traced';
  return { rows, exec, hub: pages.hub, hubAssets: summary(hubAssets), allAssets: summary(assets),
           hubFirstAsk: hubAssets.length ? hubAssets[0].at : 0, hubLastAnswer: Math.max(0, ...hubAssets.map((a) => a.at + a.handler)) };
}
function printTrace(t, name) {
  console.log(`start trace (${name}), ms from the harness's launch:`);
  let prev = t.exec;
  for (const [stage, at] of t.rows) {
    console.log(`  ${(at - t.exec).toFixed(1).padStart(8)}  (+${(at - prev).toFixed(1).padStart(7)})  ${stage}`);
    prev = at;
  }
  console.log(`  hub's app:// requests: ${t.hubAssets}; first asked ${ms(t.hubFirstAsk - t.exec)}, last answered ${ms(t.hubLastAnswer - t.exec)} from launch`);
  console.log(`  every start-up page's app:// requests: ${t.allAssets}`);
}

// What JavaScriptCore itself reports of the hub's load: every program and function it parsed and
// compiled to bytecode before the hub's load event, with its own clocks (its parse and bytecode
// reports, which the web process writes to the program's standard error). The rest of the engine's
// time in the load is its running of the code. Three starts; the reports make each a little slower.
const PARSED = /^Parsed #\S+ in ([\d.]+) ms\.$/;
const COMPILED = /^Compiled #\S+ into bytecode (\d+) instructions in ([\d.]+) ms\.$/;
async function engineReports(s) {
  const starts = [];
  for (let i = 0; i < 3; i++) {
    const app = await s.launch(BIN, [], { JSC_reportParseTimes: '1', JSC_reportBytecodeCompileTimes: '1' });
    const nav = await waitFor(() => run(app, 'hub', hubLoadedAs('[nav.responseEnd, nav.loadEventEnd]')),
      { interval: 5, what: 'hub', timeout: 90000 });
    const out = app.output;
    app.kill('SIGKILL');
    await app.exited;
    const r = { parsed: 0, parseMs: 0, compiled: 0, instructions: 0, compileMs: 0, load: nav[1] - nav[0] };
    for (const line of out.split('\n')) {
      let m = PARSED.exec(line);
      if (m) { r.parsed += 1; r.parseMs += Number(m[1]); continue; }
      m = COMPILED.exec(line);
      if (m) { r.compiled += 1; r.instructions += Number(m[1]); r.compileMs += Number(m[2]); }
    }
    starts.push(r);
  }
  return starts;
}

// The bare program's start with the same marks (main, GTK, its first view created and navigated,
// that page's load as the view reports it), and the program's matching stages beside it: where
// the program's start first falls behind the bare program's.
async function bareTrace(s) {
  rmSync(TRACE, { force: true });
  const m = await bareStarted(s, [], { MIRELOQUIN_START_TRACE: TRACE });
  await sleep(200);
  m.kill('SIGKILL');
  await m.exited;
  return { exec: m.launchedAt, marks: readTrace() };
}
function printSideBySide(t, bare) {
  const ours = (pick) => { const r = t.rows.find(([stage]) => pick(stage)); return r ? r[1] - t.exec : NaN; };
  const theirs = (stage) => { const m = bare.marks.find((x) => x.stage === stage); return m ? m.at - bare.exec : NaN; };
  const lines = [
    ['main', ours((x) => x === 'main'), theirs('main')],
    ['GTK initialised', ours((x) => x === 'GTK initialised'), theirs('GTK initialised')],
    ['first view created and navigated', ours((x) => /^window .* created and navigated$/.test(x)), theirs('first view created and navigated')],
    ['first page load started (web process up)', ours((x) => /^window .* page load started$/.test(x)), theirs('page load started')],
    ['first page load committed', ours((x) => /^window .* page load committed$/.test(x)), theirs('page load committed')],
    ['first page loaded', ours((x) => /^window .* page loaded$/.test(x)), theirs('page loaded')],
    ['the hub loaded (the view\'s report)', ours((x) => x === 'window hub page loaded'), NaN],
  ];
  console.log('start side by side, ms from launch (program, bare WebKitGTK, difference):');
  for (const [stage, a, b] of lines) {
    const f = (x) => (Number.isNaN(x) ? '-' : x.toFixed(1)).padStart(8);
    console.log(`  ${stage.padEnd(44)} ${f(a)} ${f(b)} ${Number.isNaN(a) || Number.isNaN(b) ? '' : f(a - b)}`);
  }
}

const s = new Session();
// Every child's launch moment, on the clock of the program's trace (ms since 1970), and the bare
// program's "loaded" line's arrival.
const spawnChild = s.spawn.bind(s);
s.spawn = (...a) => {
  const at = performance.timeOrigin + performance.now();
  const child = spawnChild(...a);
  child.launchedAt = at;
  child.stdout.on('data', (d) => { if (!child.loadedAt && String(d).includes('loaded')) child.loadedAt = performance.timeOrigin + performance.now(); });
  return child;
};
try {
  await s.start({ trayHost: true });
  // The X server's first client pays for its keyboard map (about 110 ms in GTK's start here): a bare
  // start first, so neither traced start below meets a cold server.
  {
    const warm = await bareStarted(s);
    warm.kill('SIGKILL');
    await warm.exited;
  }
  const traced = await startTrace(s);
  printTrace(traced, BIN);
  printSideBySide(traced, await bareTrace(s));
  console.log("JavaScriptCore's own reports up to the hub's load (the hub's and what loaded beside it), three starts:");
  for (const r of await engineReports(s)) {
    console.log(`  ${r.parsed} programs and functions parsed in ${ms(r.parseMs)}, ${r.compiled} compiled to bytecode `
      + `(${r.instructions} instructions) in ${ms(r.compileMs)}; the hub's load ${ms(r.load)} from its response`);
  }
  // A second build (an older commit's, say) traced in the same run, to compare stage by stage.
  if (process.env.MIRELOQUIN_OTHER_BIN) printTrace(await startTrace(s, process.env.MIRELOQUIN_OTHER_BIN), process.env.MIRELOQUIN_OTHER_BIN);
  const cold = await coldStarts(s);
  console.log(`cold start to loaded page, median of ${RUNS}: program ${ms(cold.ours)}, bare WebKitGTK ${ms(cold.bare)}, ratio ${(cold.ours / cold.bare).toFixed(2)} (target <= 1.5)`);
  if (cold.bareShown) {
    console.log(`  the bare program with its view shown at the hub's ${cold.hubSize.join('x')}, as the program shows its hub: ${ms(cold.bareShown)}, `
      + `the program ${(cold.ours / cold.bareShown).toFixed(2)} times it` + FLOORS.map((f) => `, ${f.what} ${(cold[f.key] / cold.bareShown).toFixed(2)}`).join(''));
  }
  if (cold.other) console.log(`  ${process.env.MIRELOQUIN_OTHER_BIN} in the same rounds: ${ms(cold.other)}, ratio ${(cold.other / cold.bare).toFixed(2)}`);
  for (const f of FLOORS) {
    console.log(`  ${f.what} (${f.bin}) in the same rounds: ${ms(cold[f.key])}, ratio ${(cold[f.key] / cold.bare).toFixed(2)}; `
      + `the rest of the hub's page ${ms(cold.ours - cold[f.key])}, ${(100 * (cold.ours - cold[f.key]) / cold.ours).toFixed(0)} % of the program's start`);
  }
  if (cold.floor) {
    // What the target leaves the hub's page, against what the engine's parser alone takes over its
    // scripts in the same minutes, with nothing compiled or run.
    const parsed = execFileSync(PARSE_FLOOR, ['ui/hub.html'], { encoding: 'utf8' }).trim().split('\n').pop();
    console.log(`  the target leaves the hub's page ${ms(1.5 * cold.bare - cold.floor)}; JavaScriptCore's parser alone over its scripts: ${parsed}`);
    // The least the page can cost while it stays as it is: its document without scripts, and its
    // scripts parsed without being compiled or run.
    if (cold.markup) {
      const parse = Number(/parsed in ([\d.]+) ms/.exec(parsed)?.[1]);
      console.log(`  the hub's markup and styles alone ${ms(cold.markup - cold.floor)}; with its scripts' parsing, at least ${ms(cold.markup - cold.floor + parse)} `
        + `for the hub's page, a start of at least ${ms(cold.markup + parse)}, ratio ${((cold.markup + parse) / cold.bare).toFixed(2)}`);
    }
  }
  const mem = await idleMemory(s);
  console.log(`idle PSS with web processes, ${IDLE_MS / 1000} s after every page loaded: program ${mem.ours.toFixed(1)} MiB, bare with ${mem.views} related views ${mem.bare.toFixed(1)} MiB, ratio ${(mem.ours / mem.bare).toFixed(2)} (target <= 1.3)`);
  console.log(`  program by process:\n${showProcesses(mem.oursBy)}\n  bare by process:\n${showProcesses(mem.bareBy)}`);
  if (mem.shown) {
    console.log(`  the hub shown at ${mem.shownSize.join('x')}: bare with its first view shown at that size ${mem.shown.toFixed(1)} MiB, the program beside it ${mem.oursBeside.toFixed(1)} MiB, ratio ${(mem.oursBeside / mem.shown).toFixed(2)}`);
    console.log(showProcesses(mem.shownBy));
  }
  for (const f of FLOORS) {
    const it = await floorIdle(s, f.bin, mem.views);
    console.log(`  ${f.what}: ${it.ours.toFixed(1)} MiB, bare beside it ${it.bare.toFixed(1)} MiB, ratio ${(it.ours / it.bare).toFixed(2)}; `
      + `the rest of the hub's page ${(mem.ours - it.ours).toFixed(1)} MiB`);
    console.log(showProcesses(it.oursBy));
  }
  const rt = await roundTrips(s);
  console.log(`10,000 round trips: invoke median ${ms(median(rt.invoke))} p99 ${ms(pct(rt.invoke, 0.99))}; fetch of an asset median ${ms(median(rt.fetches))} p99 ${ms(pct(rt.fetches, 0.99))}; ratio of medians ${(median(rt.invoke) / median(rt.fetches)).toFixed(2)} (target <= 1.5)`);
  console.log(`timer pace over 2 s: hidden ${rt.hidden} ticks, shown ${rt.shown} ticks, ratio ${(rt.hidden / rt.shown).toFixed(2)} (target >= 0.9)`);
} finally {
  await s.stop();
}
