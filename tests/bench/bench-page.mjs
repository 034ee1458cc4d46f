// A benchmark's page in headless Chromium at 1920×1080: the page scripts named, served from ui/
// as the program serves them (its fonts too), with the given extra files. Page errors are
// gathered in `errors`; close() ends the browser and the server. The page also gets
// benchTurns(cases, frames): each case (a function) timed once a frame, the cases taking turns
// frame by frame so that a busy machine slows them all alike, after 120 frames of warming up;
// it answers the median and p95 of each, in ms.
import { launchChromium } from '../fakes/chromium.mjs';
import { startPages } from '../fakes/pages.mjs';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, relative } from 'node:path';

const TURNS = `window.benchTurns = (cases, frames) => {
  const stats = (list) => {
    const s = list.slice().sort((a, b) => a - b);
    return { median: s[Math.floor(s.length / 2)], p95: s[Math.floor(s.length * 0.95)] };
  };
  const names = Object.keys(cases);
  const lists = names.map(() => []);
  for (let f = 0; f < frames + 120; f++) {
    names.forEach((name, i) => {
      const t0 = performance.now();
      cases[name]();
      if (f >= 120) lists[i].push(performance.now() - t0);
    });
  }
  return Object.fromEntries(names.map((n, i) => [n, stats(lists[i])]));
};
`;

export async function openBenchPage(scripts, files = {}) {
  const html = `<!doctype html><html><head><meta charset="utf-8"><title>bench</title>
<link rel="stylesheet" href="/fonts.css"></head><body style="margin:0">
${scripts.concat(['bench/turns.js']).map((s) => `<script src="/${s}"></script>`).join('\n')}
</body></html>`;
  const server = await startPages({ pages: { '/bench.html': html }, files: { ...files, '/bench/turns.js': TURNS } });
  const browser = await launchChromium({ viewport: { width: 1920, height: 1080 } });
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(server.origin + '/bench.html');
    return { page, errors, close: async () => { await browser.close(); await server.close(); } };
  } catch (e) {
    await browser.close();
    await server.close();
    throw e;
  }
}

// The renderer main thread's self time by trace event name, in ms, the largest first: the time
// inside each slice that no deeper slice of the thread covers. `events` are a Chromium trace's.
export function mainThreadSelfTimes(events, most = 8) {
  const main = events.find((e) => e.name === 'thread_name' && e.args && e.args.name === 'CrRendererMain');
  const mine = events.filter((e) => main && e.pid === main.pid && e.tid === main.tid && e.ph === 'X' && e.dur)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const stack = [];
  for (const e of mine) {
    while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) stack.pop();
    if (stack.length) stack[stack.length - 1].self -= Math.min(e.dur, stack[stack.length - 1].ts + stack[stack.length - 1].dur - e.ts);
    e.self = e.dur;
    stack.push(e);
  }
  const by = new Map();
  for (const e of mine) by.set(e.name, (by.get(e.name) || 0) + e.self / 1000);
  return [...by].sort((a, b) => b[1] - a[1]).slice(0, most).map(([k, v]) => k + ' ' + v.toFixed(0) + ' ms').join(', ');
}

// Another tree's pages (its scripts, style sheets and pages, config.js left to the server), as the
// files a page server answers with, to run a benchmark against that tree's pages.
export function pageFiles(dir) {
  const out = {};
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else if (['.js', '.css', '.html'].includes(extname(p)) && name !== 'config.js') out['/' + relative(dir, p).split('\\').join('/')] = readFileSync(p);
    }
  };
  walk(dir);
  return out;
}
