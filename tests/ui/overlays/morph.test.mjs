// In-place list updates in jsdom: what a repeat, a swap, a changed root, a stray child and the
// motion options do to the document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { JSDOM } from 'jsdom';

const require = createRequire(import.meta.url);

function page({ reduced = false } = {}) {
  const dom = new JSDOM('<!doctype html><div id="box"></div>', { runScripts: 'outside-only', pretendToBeVisual: true });
  const win = dom.window;
  win.matchMedia = (q) => ({ matches: reduced && /reduce/.test(q), media: q });
  win.eval(require('node:fs').readFileSync(new URL('../../../ui/morph.js', import.meta.url), 'utf8'));
  // Every row's top on screen from its place in the box, 40 px a row.
  win.Element.prototype.getBoundingClientRect = function () {
    const i = this.parentElement ? Array.prototype.indexOf.call(this.parentElement.children, this) : 0;
    return { top: i * 40, left: 0, width: 100, height: 40, bottom: i * 40 + 40, right: 100 };
  };
  return { win, box: win.document.getElementById('box'), Morph: win.Morph };
}
const row = (k, name, score, pic = 'a.png') => ({ key: k, html: `<div class="r"><img src="${pic}"><b>${name}</b><i>${score}</i></div>` });
const records = (win, box) => {
  const seen = [];
  const mo = new win.MutationObserver((l) => seen.push(...l));
  mo.observe(box, { childList: true, subtree: true, attributes: true, characterData: true });
  return () => { seen.push(...mo.takeRecords()); mo.disconnect(); return seen; };
};

test('loads in node as a module', () => {
  const M = require('../../../ui/morph.js');
  assert.equal(typeof M.list, 'function');
  assert.equal(typeof M.morph, 'function');
});

test('a repeat changes nothing; a changed score keeps the elements and writes only the text', () => {
  const { win, box, Morph } = page();
  const items = [row(1, 'Ana', 100), row('2', 'Ben', 90)];
  Morph.list(box, items, { animate: false });
  const imgs = Array.from(box.querySelectorAll('img'));
  let stop = records(win, box);
  Morph.list(box, items.map((i) => ({ ...i })), { animate: false });
  assert.deepEqual(stop(), []);
  stop = records(win, box);
  Morph.list(box, [row(1, 'Ana', 120), row(2, 'Ben', 90)], { animate: false });
  const seen = stop();
  assert.deepEqual(seen.map((r) => r.type), ['characterData']);
  assert.deepEqual(Array.from(box.querySelectorAll('img')), imgs);
  assert.deepEqual(Array.from(box.children).map((c) => c.getAttribute('data-k')), ['1', '2']);
});

test('a swap moves the same elements and each glides 280 ms unless reduced motion is asked', () => {
  for (const [name, reduced, opts, glides] of [['default', false, {}, true], ['reduced motion', true, {}, false],
    ['animate false', false, { animate: false }, false], ['animate true over reduced', true, { animate: true }, true]]) {
    const { box, Morph } = page({ reduced });
    Morph.list(box, [row('a', 'A', 1), row('b', 'B', 2)], opts);
    assert.equal(box.querySelectorAll('.mo-in').length, glides ? 2 : 0, name);
    const [a, b] = Array.from(box.children);
    a.classList.remove('mo-in');
    b.classList.remove('mo-in');
    Morph.list(box, [row('b', 'B', 2), row('a', 'A', 1)], opts);
    assert.deepEqual(Array.from(box.children), [b, a], name);
    const want = glides ? 'transform 280ms cubic-bezier(.2,.8,.2,1)' : '';
    assert.deepEqual([a.style.transition, b.style.transition], [want, want], name);
    assert.equal(box.querySelectorAll('.mo-in').length, 0, name);
  }
});

test('a stray child goes, a left row goes, a new root element replaces the row, a new row comes in', () => {
  const { win, box, Morph } = page();
  box.innerHTML = '<p>stray</p>';
  Morph.list(box, [row('a', 'A', 1), row('b', 'B', 2)], { animate: false });
  assert.equal(box.querySelector('p'), null);
  const old = box.children[0];
  Morph.list(box, [{ key: 'a', html: ' <section><b>A</b></section> ' }, row('c', 'C', 3)], { animate: false });
  assert.deepEqual(Array.from(box.children).map((c) => [c.tagName, c.getAttribute('data-k')]), [['SECTION', 'a'], ['DIV', 'c']]);
  assert.notEqual(box.children[0], old);
  const stop = records(win, box);
  Morph.list(box, [{ key: 'a', html: '<section><b>A</b></section>' }, row('c', 'C', 3)], { animate: false });
  assert.deepEqual(stop(), [], 'the replaced row remembers its text');
});

test('morph: attributes set and removed, extra children added and dropped', () => {
  const { win, Morph } = page();
  const mk = (h) => { const t = win.document.createElement('template'); t.innerHTML = h; return t.content.firstElementChild; };
  const a = mk('<div class="x" title="t"><i>1</i><i>2</i><i>3</i></div>');
  const keep = a.firstElementChild;
  Morph.morph(a, mk('<div class="y" data-z="1"><i>9</i></div>'));
  assert.equal(a.outerHTML, '<div class="y" data-z="1"><i>9</i></div>');
  assert.equal(a.firstElementChild, keep);
  Morph.morph(a, mk('<div class="y" data-z="1"><i>9</i><u>n</u></div>'));
  assert.equal(a.outerHTML, '<div class="y" data-z="1"><i>9</i><u>n</u></div>');
});
