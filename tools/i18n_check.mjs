// Lists what a page still shows in English once it is switched to Polish: every visible text
// and every placeholder, title and aria-label that has no Polish form, leaving out the elements
// the translator leaves alone and the texts the dictionary keeps as they are ("pp", "osu!").
// Each page is loaded in headless Chromium with a stand-in page interface, so the pages need
// neither the program nor tosu.
//   node tools/i18n_check.mjs [page.html ...]
// Without arguments: every page of ui/ that loads i18n.js, and the stand-in pages of
// tests/ui/pages/. Exits 1 when something is listed.
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { resolve, relative, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from '../tests/fakes/chromium.mjs';

const ROOT = resolve(new URL('..', import.meta.url).pathname);
const SRC = readFileSync(join(ROOT, 'ui/i18n.js'), 'utf8');

// The dictionary's keys and the left-alone selectors, read from the translator itself so the
// two never drift apart.
const KEYS = [];
for (const m of SRC.matchAll(/^\s+("(?:[^"\\]|\\.)*"): "/gm)) KEYS.push(JSON.parse(m[1]));
const alone = SRC.match(/var LEFT_ALONE = \[([\s\S]*?)\]\.join/);
if (!alone || !KEYS.length) throw new Error('ui/i18n.js: dictionary or left-alone list not found');
const LEFT_ALONE = [...alone[1].matchAll(/'([^']*)'/g)].map((m) => m[1]).join(', ');

function pagesToCheck() {
  const args = process.argv.slice(2);
  if (args.length) return args.map((a) => resolve(a));
  const found = [];
  for (const dir of ['ui', 'tests/ui/pages']) {
    const full = join(ROOT, dir);
    if (!existsSync(full)) continue;
    for (const f of readdirSync(full).sort()) {
      if (!f.endsWith('.html')) continue;
      const path = join(full, f);
      if (/i18n\.js/.test(readFileSync(path, 'utf8'))) found.push(path);
    }
  }
  return found;
}

// A page interface that answers nothing, for pages that call the native side at load.
function standInInterface() {
  if (window.__APP__) return;
  const nothing = () => Promise.reject('not available in the checker');
  const quiet = () => Promise.resolve(() => {});
  const any = () => new Proxy(function () {}, {
    get: (t, k) => (k === 'then' ? undefined : any()),
    apply: () => Promise.resolve(null),
  });
  window.__APP__ = {
    core: { invoke: nothing },
    event: { listen: quiet, once: quiet, emit: () => Promise.resolve(), emitTo: () => Promise.resolve() },
    window: { getCurrentWindow: () => any(), getAllWindows: () => Promise.resolve([]), currentMonitor: () => Promise.resolve(null) },
    dpi: any(), app: any(), globalShortcut: any(), updater: any(), path: any(),
  };
}

// A page with tabs (the hub) has every one of its tabs checked besides the first one shown.
const tabsOf = (page) => page.evaluate(() => [...document.querySelectorAll('.tab[data-tab]')].map((b) => b.dataset.tab));

const browser = await launchChromium();
let listed = 0;
for (const file of pagesToCheck()) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e.message || e)));
  await page.addInitScript(standInInterface);
  await page.goto(pathToFileURL(file).href);
  await page.waitForTimeout(800);
  const check = () => page.evaluate(async ({ keys, leftAlone }) => {
    if (!window.I18N) return null;
    const ATTRS = ['placeholder', 'title', 'aria-label'];
    const texts = () => {
      const list = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) list.push([n, n.nodeValue]);
      return list;
    };
    const attrs = () => {
      const list = [];
      for (const el of document.body.querySelectorAll('[placeholder], [title], [aria-label]')) {
        for (const a of ATTRS) if (el.hasAttribute(a)) list.push([el, a, el.getAttribute(a)]);
      }
      return list;
    };
    // What the page shows in English, then what of it is unchanged once in Polish.
    I18N.set('en');
    const beforeTexts = new Map(texts().map(([n, v]) => [n, v]));
    const beforeAttrs = new Map(attrs().map(([el]) => [el, {}]));
    for (const [el, a, v] of attrs()) beforeAttrs.get(el)[a] = v;
    I18N.set('pl');
    await new Promise((r) => setTimeout(r, 100));
    const self = new Set(keys);
    const norm = (s) => s.replace(/\s+/g, ' ').trim();
    // Key combinations (Alt+N, Ctrl + Shift + T) and short codes (1kPP%, HD, UR, ★pp) read the
    // same in every language.
    const combo = (s) => /^(?:(?:Ctrl|Alt|Shift|Super)\s*\+\s*)+\S+$/.test(s);
    const code = (s) => !/[a-z]{3}/.test(s) && !/[A-Z][a-z]{3}/.test(s);
    const wanted = (s) => s.length >= 2 && /[A-Za-z]{2}/.test(s) && !self.has(s) && !combo(s) && !code(s);
    const where = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
      [...el.classList].map((c) => '.' + c).join('');
    const visible = (el) => (el.checkVisibility ? el.checkVisibility() : !!el.getClientRects().length);
    const out = [];
    for (const [n, v] of texts()) {
      const el = n.parentElement;
      const s = norm(v);
      if (!el || beforeTexts.get(n) !== v || el.closest(leftAlone) || !visible(el) || !wanted(s)) continue;
      out.push(`${where(el)}: "${s}"`);
    }
    for (const [el, a, v] of attrs()) {
      const box = el.tagName === 'TEXTAREA' || el.tagName === 'INPUT' ? el.parentElement : el;
      if (box && box.closest(leftAlone)) continue;
      const was = beforeAttrs.get(el);
      if (!was || was[a] !== v || !wanted(norm(v))) continue;
      out.push(`${where(el)} [${a}]: "${norm(v)}"`);
    }
    // Repeated lines are listed once, with their count.
    const counts = new Map();
    for (const line of out) counts.set(line, (counts.get(line) || 0) + 1);
    return [...counts].map(([line, n]) => (n > 1 ? `${line} (x${n})` : line));
  }, { keys: KEYS, leftAlone: LEFT_ALONE });
  const report = (name, found) => {
    if (found === null) {
      console.log(`${name}: does not load i18n.js`);
    } else {
      console.log(`${name}: ${found.length} still in English`);
      for (const line of found) console.log('  ' + line);
      listed += found.length;
    }
  };
  const name = relative(ROOT, file);
  report(name, await check());
  // A page with tabs shows one at first: the tabs named here are shown in turn and checked too.
  for (const tab of (await tabsOf(page)).slice(1)) {
    const shown = await page.evaluate((t) => {
      const b = document.querySelector(`.tab[data-tab="${t}"]`);
      if (!b) return false;
      b.hidden = false;
      // Shown in English first, so what the tab draws is in the language the check starts from.
      if (window.I18N) window.I18N.set('en');
      b.click();
      return true;
    }, tab);
    if (!shown) continue;
    await page.waitForTimeout(300);
    report(`${name} (tab ${tab})`, await check());
  }
  for (const e of errors) console.log(`  (page error: ${e})`);
  await page.close();
}

// Texts the watching and replay scripts draw only with data (a replay, a comment, a play) never
// show on a page loaded bare: the texts they hand to the translator whole (T('…'), t('…'),
// tr('…') with one quoted text) are looked up instead. A piece of a longer text (a blank or a
// joining mark at either end, as in T(' plays, ')) is left out: the text it ends up in carries a
// name or a number, and the patterns translate that text whole once it is shown.
const SCRIPTS = ['cursor-replay', 'spectate', 'spectate-chat', 'spectate-audio', 'stream-reqs', 'watch-live', 'watch-about',
  'watch-next', 'run-reel', 'reel-view', 'replay-cards', 'replays', 'replay-picker', 'replay-video', 'plays', 'library',
  'patterns', 'sessions', 'stats', 'session-report'];
const literal = (q) => JSON.parse(q[0] === '"' ? q : '"' + q.slice(1, -1).replace(/\\'/g, "'").replace(/"/g, '\\"') + '"');
const piece = (raw) => /^\s|\s$/.test(raw) || /^[?,.:;%·')]/.test(raw) || /[(+:,·]$/.test(raw);
const handed = [];
// Every script sets some texts at run time, on a path a bare page may never take (a failure, a
// state reached with data): texts written into an element's text, title or placeholder, and the
// texts handed to a message, a button or an element maker, are looked up the same way.
const Q1 = `'((?:[^'\\\\\\n]|\\\\.)*)'`;
const SET_AT_RUN_TIME = [
  new RegExp(`\\.(?:textContent|title|placeholder)\\s*=\\s*${Q1}\\s*;`, 'g'),
  new RegExp(`(?<![\\w.$])(?:say|button)\\(\\s*${Q1}\\s*[,)]`, 'g'),
  new RegExp(`(?<![\\w.$])el\\(\\s*'[a-z0-9]+'\\s*,\\s*[^,()]+,\\s*${Q1}\\s*\\)`, 'g'),
];
for (const f of readdirSync(join(ROOT, 'ui')).sort()) {
  if (!f.endsWith('.js') || f === 'i18n.js') continue;
  const src = readFileSync(join(ROOT, 'ui', f), 'utf8');
  for (const re of SET_AT_RUN_TIME) {
    for (const m of src.matchAll(re)) {
      const text = m[1].replace(/\\'/g, "'");
      if (!piece(text)) handed.push([f.slice(0, -3), text]);
    }
  }
}
for (const s of SCRIPTS) {
  const path = join(ROOT, 'ui', s + '.js');
  if (!existsSync(path)) continue;
  const src = readFileSync(path, 'utf8');
  for (const m of src.matchAll(/(?<![\w.$])(?:T|t|tr)\(\s*('(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*")\s*\)/g)) {
    const text = literal(m[1]);
    if (!piece(text)) handed.push([s, text]);
  }
  // Either text of T(cond ? '…' : '…').
  const Q = `('(?:[^'\\\\\\n]|\\\\.)*'|"(?:[^"\\\\\\n]|\\\\.)*")`;
  for (const m of src.matchAll(new RegExp(`(?<![\\w.$])(?:T|t|tr)\\([^()'"\\n]*?\\?\\s*${Q}\\s*:\\s*${Q}\\s*\\)`, 'g'))) {
    for (const q of [m[1], m[2]]) { const text = literal(q); if (!piece(text)) handed.push([s, text]); }
  }
}
// Texts written straight into the markup a script builds (between tags, and in the translated
// attributes), in every script a translated page loads: a card drawn only with an answer from the
// service (a profile, the chat dock) never shows on a page loaded bare.
const loaded = new Set();
for (const f of readdirSync(join(ROOT, 'ui'))) {
  if (!f.endsWith('.html')) continue;
  const html = readFileSync(join(ROOT, 'ui', f), 'utf8');
  if (!/i18n\.js/.test(html)) continue;
  for (const m of html.matchAll(/<script[^>]*\bsrc="([\w.-]+)\.js"/g)) if (m[1] !== 'i18n') loaded.add(m[1]);
}
const entity = (x) => x.replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'");
const unquote = (x) => entity(x.replace(/\\(.)/g, '$1'));
for (const s of [...loaded].sort()) {
  const path = join(ROOT, 'ui', s + '.js');
  if (!existsSync(path)) continue;
  const src = readFileSync(path, 'utf8');
  for (const m of src.matchAll(/>([A-Za-z][^<>'"`\n{}$]*?)</g)) if (!piece(m[1])) handed.push([s, unquote(m[1])]);
  for (const m of src.matchAll(/\b(?:title|placeholder|aria-label)="([A-Za-z][^"'<>\n{}$]*)"/g)) if (!piece(m[1])) handed.push([s, unquote(m[1])]);
  // Words kept in a table's members (a preset's label and its line).
  const words = (t) => /^[A-Za-z]\S* \S/.test(t) && /\b[a-z]{3,}\b/.test(t) && !/[<>=]/.test(t) && !piece(t);
  for (const m of src.matchAll(/\b(?:label|sub|hint|text|note|help|tip)\s*:\s*('(?:[^'\\\n]|\\.)*')/g)) {
    if (words(literal(m[1]))) handed.push([s, literal(m[1])]);
  }
}
// Texts a script keeps in a named constant and sets only at run time (a run's notes, a reader's
// errors): no page loaded bare shows them, so every script's constants of words are looked up.
for (const f of readdirSync(join(ROOT, 'ui')).sort()) {
  if (!f.endsWith('.js') || f === 'i18n.js') continue;
  const src = readFileSync(join(ROOT, 'ui', f), 'utf8');
  for (const m of src.matchAll(/\bconst [A-Z][A-Z0-9_]* = ('(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*");/g)) {
    const text = literal(m[1]);
    // Words, not a list of selectors or names: a sentence's end, or no commas.
    const words = /^[A-Za-z][^ ]* [a-z]/.test(text) && (/[.!?…]$/.test(text) || !text.includes(','));
    if (words && !piece(text)) handed.push([f.slice(0, -3), text]);
  }
}
{
  const page = await browser.newPage();
  await page.addInitScript(standInInterface);
  await page.goto(pathToFileURL(join(ROOT, 'tests/ui/pages/i18n.html')).href);
  const missing = await page.evaluate(({ list, keys }) => {
    I18N.set('pl');
    const self = new Set(keys);
    const norm = (s) => s.replace(/\s+/g, ' ').trim();
    const seen = new Set();
    const out = [];
    // Key combinations and short codes read the same in every language, as on the pages.
    const combo = (s) => /^(?:(?:Ctrl|Alt|Shift|Super)\s*\+\s*)+\S+$/.test(s);
    const code = (s) => !/[a-z]{3}/.test(s) && !/[A-Z][a-z]{3}/.test(s);
    for (const [script, text] of list) {
      const s = norm(text);
      if (s.length < 2 || !/[A-Za-z]{2}/.test(s) || self.has(s) || seen.has(s) || combo(s) || code(s)) continue;
      seen.add(s);
      if (I18N.t(s) === s) out.push(`ui/${script}.js: "${s}"`);
    }
    return out;
  }, { list: handed, keys: KEYS });
  console.log(`texts the scripts translate or set at run time: ${missing.length} without Polish`);
  for (const line of missing) console.log('  ' + line);
  listed += missing.length;
  await page.close();
}
await browser.close();
process.exitCode = listed ? 1 : 0;
