// The update log's reader and its list and dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { JSDOM } from 'jsdom';
import { REPO } from '../../fakes/pages.mjs';

const require = createRequire(import.meta.url);
const WhatsNew = require('../../../ui/whats-new.js');
const LOG = JSON.parse(readFileSync(join(REPO, 'tests', 'fixtures', 'changelog.json'), 'utf8')).versions;
const byVersion = (v) => LOG.find((r) => r.version === v);

test('parse: parts, kinds, pictures kept only under changelog/, lone lines', () => {
  const a = WhatsNew.parse(byVersion('3.6.0').notes);
  assert.deepEqual(a.parts.map((p) => [p.title, p.kind, p.points.length]), [['New in rooms', 'rooms', 5]]);
  assert.deepEqual(a.pics, [{ alt: 'Rain on the glass', src: 'changelog/3.6.0/rain.png' }]);
  assert.deepEqual(a.lines, []);
  const lone = WhatsNew.parse(byVersion('2.9.5').notes);
  assert.deepEqual(lone, { parts: [], pics: [], lines: ['Just a lone line.', 'Another **bold** lone line.', 'A third one.'] });
  const early = WhatsNew.parse(byVersion('2.9.4').notes);
  assert.deepEqual(early.parts.map((p) => [p.title, p.kind]), [['', 'more'], ['Skins and sound', 'look']]);
  const kinds = [
    ['Replays and videos', 'replays'], ['Lobby fixes', 'rooms'], ['Brackets', 'tournaments'], ['Spectating', 'watching'],
    ['Leaderboards', 'speedruns'], ['Duels', 'ranked'], ['A new HUD', 'look'], ['Hotkeys', 'overlays'],
    ['Friends', 'social'], ['Bug fixes', 'fixes'], ['Other things', 'more'], ['Watch a replay', 'replays'],
  ];
  for (const [title, kind] of kinds) assert.equal(WhatsNew.kindOf(title), kind, title);
});

test('notes markup: bold and code, everything else escaped', () => {
  const doc = new JSDOM('<body>' + WhatsNew.notes(byVersion('3.5.2').notes + '\n- `x<y>` and **b** <img src=x onerror=1>') + '</body>').window.document;
  assert.equal(doc.querySelectorAll('img, [onerror]').length, 0);
  assert.equal(doc.querySelector('h4').textContent, 'Fixes');
  assert.ok(doc.querySelector('h4 .wn-ic'));
  assert.equal(doc.querySelectorAll('li').length, 2);
  assert.equal(doc.querySelector('code').textContent, 'x<y>');
  assert.match(doc.querySelectorAll('li')[0].textContent, /<b>really<\/b>/);
  const lone = WhatsNew.notes(byVersion('2.9.5').notes);
  assert.equal(lone, '<p>Just a lone line.</p><p>Another <b>bold</b> lone line.</p><p>A third one.</p>');
});

test('line, first, series and newer', () => {
  assert.equal(WhatsNew.line(byVersion('3.6.0').notes), 'Room chat · Next map · Playlists · +2');
  assert.equal(WhatsNew.line(byVersion('2.10.0').notes), 'A playlist keeps its place.');
  assert.equal(WhatsNew.line(byVersion('2.9.5').notes), '');
  assert.equal(WhatsNew.line('- ' + 'x'.repeat(200)).length, 120);
  assert.equal(WhatsNew.first(byVersion('3.6.0')), 'Room chat in the hub.');
  assert.equal(WhatsNew.first(byVersion('2.9.4')), 'A point before any heading.');
  assert.equal(WhatsNew.first(byVersion('2.9.5')), '');
  assert.equal(WhatsNew.first(null), '');
  assert.equal(WhatsNew.first({ notes: '* ' + 'y'.repeat(200) }).length, 140);
  assert.equal(WhatsNew.series('2.10.0'), '2.10');
  const cases = [['2.10.0', '2.9.5', true], ['2.9.5', '2.10.0', false], ['3.6', '3.6.0', false], ['3.6.0', '3.6', false],
    ['3.6.1', '3.6', true], ['3.6.31', '3.6.31', false], ['10.0.0', '9.99.99', true]];
  for (const [a, b, want] of cases) assert.equal(WhatsNew.newer(a, b), want, a + ' vs ' + b);
});

function mounted(open) {
  const dom = new JSDOM('<body><div id="wn"></div><button id="outside">x</button></body>', { pretendToBeVisual: true });
  const { window } = dom;
  const el = window.document.getElementById('wn');
  const prev = globalThis.Event;
  WhatsNew.mount(el, LOG, { base: 'https://svc.test', open });
  return { window, doc: window.document, el, prev };
}
const click = (w, node) => {
  node.dispatchEvent(new w.MouseEvent('pointerdown', { bubbles: true }));
  node.dispatchEvent(new w.MouseEvent('click', { bubbles: true }));
};

test('the list: series headings, filters in table order, the newest marked', () => {
  const { doc } = mounted();
  assert.deepEqual([...doc.querySelectorAll('.wn-series')].map((h) => h.textContent), ['Version 3.6', 'Version 3.5', 'Version 2.10', 'Version 2.9']);
  assert.deepEqual([...doc.querySelectorAll('.wn-f')].map((b) => b.textContent), ['All', 'Rooms', 'Look and sound', 'Fixes', 'More']);
  const first = doc.querySelector('.wn-v');
  assert.ok(first.classList.contains('latest'));
  assert.match(first.textContent, /Newest/);
  assert.equal(doc.querySelector('.wn-filters').getAttribute('aria-label'), 'Show the updates about');
  assert.equal(new JSDOM(WhatsNew.html([])).window.document.body.textContent, 'No updates to show yet.');
});

test('filters hide versions and empty series; "›" stops at the last shown version', () => {
  const { window, doc, el } = mounted();
  click(window, doc.querySelector('.wn-f[data-wn-f="rooms"]'));
  const shown = [...doc.querySelectorAll('.wn-v')].filter((b) => !b.hidden).map((b) => b.textContent.split('v')[1].split(/[^0-9.]/)[0]);
  assert.deepEqual(shown, ['3.6.0', '2.10.0']);
  assert.deepEqual([...doc.querySelectorAll('.wn-series')].filter((h) => !h.hidden).map((h) => h.textContent), ['Version 3.6', 'Version 2.10']);
  click(window, doc.querySelector('.wn-v[data-i="2"]'));
  const dlg = el.querySelector('.wn-dlg');
  assert.equal(dlg.hasAttribute('open'), true);
  assert.equal(dlg.querySelector('[data-wn-step="1"]').disabled, true, 'older versions exist but none about rooms');
  assert.equal(dlg.querySelector('[data-wn-step="-1"]').disabled, false);
  window.document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowLeft' }));
  assert.match(dlg.querySelector('h2').textContent, /v3\.6\.0/);
  assert.equal(doc.activeElement, dlg.querySelector('[data-wn-close]'), 'the step used is now disabled: focus on ×');
  click(window, doc.querySelector('.wn-f[data-wn-f="more"]'));
  // Lone-line versions belong to no kind: hidden by every filter but All.
  assert.equal(doc.querySelector('.wn-v[data-i="3"]').hidden, true);
});

test('the dialog: date, pictures, stepping, focus back, backdrop presses', () => {
  const { window, doc, el } = mounted('3.6.0');
  const dlg = el.querySelector('.wn-dlg');
  assert.equal(dlg.hasAttribute('open'), true, 'open at once');
  assert.match(dlg.querySelector('time').textContent, /2026/);
  assert.match(dlg.querySelector('.wn-newest').textContent, /Newest/);
  const pics = dlg.querySelectorAll('.wn-pic img');
  assert.equal(pics.length, 1);
  assert.equal(pics[0].getAttribute('src'), 'https://svc.test/changelog/3.6.0/rain.png');
  assert.equal(dlg.querySelector('.wn-pb').getAttribute('aria-label'), 'Rain on the glass: show it big');
  click(window, dlg.querySelector('[data-wn-step="1"]'));
  assert.match(dlg.querySelector('h2').textContent, /v3\.5\.2/);
  assert.equal(dlg.querySelector('time'), null, 'no date for null');
  assert.equal(doc.activeElement, dlg.querySelector('[data-wn-step="1"]'));
  window.document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowRight' }));
  window.document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowRight' }));
  assert.match(dlg.querySelector('h2').textContent, /v2\.9\.5/);
  assert.equal(dlg.querySelector('time'), null, 'no date for an unreadable one');
  // A press that began inside and ended on the backdrop does not close it.
  dlg.querySelector('h2').dispatchEvent(new window.MouseEvent('pointerdown', { bubbles: true }));
  dlg.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.equal(dlg.hasAttribute('open'), true);
  click(window, dlg);
  assert.equal(dlg.hasAttribute('open'), false);
  assert.equal(doc.activeElement, el.querySelector('.wn-v[data-i="3"]'), 'focus back on the version shown last');
});

test('the shipped log parses and starts with the configured version', () => {
  const shipped = JSON.parse(readFileSync(join(REPO, 'ui', 'changelog.json'), 'utf8'));
  const cmake = readFileSync(join(REPO, 'CMakeLists.txt'), 'utf8');
  const configured = /project\(mireloquin VERSION ([0-9.]+)/.exec(cmake)[1];
  assert.equal(shipped.versions[0].version, configured);
  for (let i = 0; i < shipped.versions.length; i++) {
    const r = shipped.versions[i];
    assert.match(r.version, /^\d+\.\d+\.\d+$/);
    assert.ok(r.date === null || /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(r.date), r.version);
    const n = WhatsNew.parse(r.notes);
    assert.ok(n.parts.length > 0 && WhatsNew.line(r.notes) !== '', r.version);
    if (i > 0) assert.ok(WhatsNew.newer(shipped.versions[i - 1].version, r.version), 'newest first');
  }
});
