// Every page of the asset table keeps its script in files: the program's policy (script-src
// 'self') blocks inline script, inline event handlers and javascript: links without a word to
// the player, so a page that has any of them simply does nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { JSDOM } from 'jsdom';

const UI = new URL('../../../ui/', import.meta.url).pathname;

// Script types a browser runs; any other type (application/json, say) is data.
const RUN_TYPES = new Set(['', 'text/javascript', 'application/javascript', 'module', 'text/ecmascript',
  'application/ecmascript']);
const URL_ATTRIBUTES = ['href', 'src', 'action', 'formaction', 'xlink:href'];

// What the policy would block in one page, each with its line.
function blockedByPolicy(html) {
  const dom = new JSDOM(html, { includeNodeLocations: true });
  const found = [];
  const line = (el) => dom.nodeLocation(el)?.startLine ?? 0;
  for (const el of dom.window.document.querySelectorAll('*')) {
    if (el.localName === 'script' && !el.hasAttribute('src') &&
      RUN_TYPES.has((el.getAttribute('type') || '').trim().toLowerCase()) && el.textContent.trim()) {
      found.push(`line ${line(el)}: inline <script>`);
    }
    for (const attr of el.attributes) {
      if (/^on/i.test(attr.name)) found.push(`line ${line(el)}: inline handler ${attr.name} on <${el.localName}>`);
      if (URL_ATTRIBUTES.includes(attr.name.toLowerCase()) && /^\s*javascript:/i.test(attr.value))
        found.push(`line ${line(el)}: javascript: link in ${attr.name}`);
    }
  }
  return found;
}

// The asset table packs every file under ui/.
function pages(dir = UI) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return pages(path);
    return e.name.endsWith('.html') ? [path] : [];
  });
}

test('no page of the asset table has script the policy blocks', () => {
  const list = pages();
  assert.ok(list.some((p) => p.endsWith('hub.html')), 'the pages were not found');
  for (const page of list) {
    assert.deepEqual(blockedByPolicy(readFileSync(page, 'utf8')), [], relative(UI, page));
  }
});

test('the check finds each kind of blocked script and lets files and data through', () => {
  const cases = [
    ['<script>run()</script>', ['line 1: inline <script>']],
    ['<script type="module">run()</script>', ['line 1: inline <script>']],
    ['<p>\n<button onclick="go()">x</button>', ['line 2: inline handler onclick on <button>']],
    ['<body ONLOAD="go()">', ['line 1: inline handler onload on <body>']],
    ['<a href=" javascript:go()">x</a>', ['line 1: javascript: link in href']],
    ['<script src="page.js"></script>', []],
    ['<script type="application/json">{"a":1}</script>', []],
    ['<script></script>', []],
    ['<a href="https://osu.ppy.sh" data-on="x">x</a>', []],
  ];
  for (const [html, want] of cases) assert.deepEqual(blockedByPolicy(html), want, html);
});
