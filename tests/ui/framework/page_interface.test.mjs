// The injected page interface over a fake transport: what it sends for each kind of call and
// how it turns the native side's answers into values and rejections.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';

const SOURCE = readFileSync(new URL('../../../src/framework/gtk/page_interface.js', import.meta.url), 'utf8');

// A window with the script injected for `label`, whose fetch is answered by `answer(request)`.
function page(label, answer) {
  const dom = new JSDOM('<!doctype html><body><div id="bar" data-drag-region></div><button id="b"></button></body>', {
    url: 'app://mireloquin.localhost/hub.html', runScripts: 'outside-only',
  });
  const w = dom.window;
  const sent = [];
  w.fetch = async (url, init) => {
    const req = { url, method: init.method, headers: init.headers, body: init.body };
    sent.push(req);
    const { kind = 'json', body = 'null', status = 200 } = (await answer(req)) || {};
    return new Response(body, { status, headers: { 'x-app-reply': kind } });
  };
  w.eval(SOURCE + '(' + JSON.stringify(label) + ');');
  return { w, sent, app: w.__APP__ };
}

const json = (v) => ({ kind: 'json', body: JSON.stringify(v) });
// Values made in the page's realm, compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const isArrayBuffer = (v) => Object.prototype.toString.call(v) === '[object ArrayBuffer]';

test('invoke posts JSON arguments to the command path and resolves with the JSON answer', async () => {
  const { app, sent } = page('hub', () => json({ ok: 1 }));
  assert.deepEqual(plain(await app.core.invoke('load_osu_file', { beatmapId: 5 })), { ok: 1 });
  assert.equal(sent[0].url, 'app://mireloquin.localhost/__app/invoke/load_osu_file');
  assert.equal(sent[0].method, 'POST');
  assert.equal(sent[0].headers['content-type'], 'application/json');
  assert.equal(sent[0].body, '{"beatmapId":5}');
  await app.core.invoke('no_args');
  assert.equal(sent[1].body, '{}');
  await app.core.invoke('odd name/é', null);
  assert.equal(sent[2].url, 'app://mireloquin.localhost/__app/invoke/odd%20name%2F%C3%A9');
  assert.equal(sent[2].body, 'null');
});

test('raw bodies go as bytes with their x- headers, Blobs as their bytes', async () => {
  const { app, sent, w } = page('hub', () => ({ kind: 'bytes', body: new Uint8Array([7, 8]) }));
  const bytes = new Uint8Array([1, 2, 3]);
  const out = await app.core.invoke('save_rec', bytes, { headers: { 'x-name': 'a b', 'x-at': 5 } });
  assert.ok(isArrayBuffer(out));
  assert.deepEqual([...new Uint8Array(out)], [7, 8]);
  assert.equal(sent[0].headers['content-type'], 'application/octet-stream');
  assert.equal(sent[0].headers['x-name'], 'a b');
  assert.equal(sent[0].headers['x-at'], '5');
  assert.equal(sent[0].body, bytes);
  const blob = new w.Blob([new Uint8Array([4, 5])]);
  blob.arrayBuffer = async () => new Uint8Array([4, 5]).buffer;  // jsdom's Blob lacks it
  await app.core.invoke('install_skin', blob);
  assert.ok(isArrayBuffer(sent[1].body), 'a Blob never reaches fetch');
  assert.deepEqual([...new Uint8Array(sent[1].body)], [4, 5]);
});

test('a failure answer rejects with the plain text', async () => {
  const { app } = page('hub', () => ({ kind: 'failure', status: 400, body: 'That is not a skin (.osk).' }));
  await assert.rejects(app.core.invoke('install_skin', {}), (e) => e === 'That is not a skin (.osk).');
  const refused = page('hub', () => ({ kind: '', status: 403, body: 'refused' }));
  await assert.rejects(refused.app.core.invoke('x'), (e) => e === 'refused');
});

test('a page that replaces fetch or JSON later does not change how calls travel', async () => {
  const { app, w, sent } = page('hub', () => json(3));
  w.fetch = () => { throw new Error('page fetch'); };
  w.JSON.stringify = () => 'tampered';
  assert.equal(await app.core.invoke('x', { a: 1 }), 3);
  assert.equal(sent[0].body, '{"a":1}');
});

test('events: listen, unlisten, emit and emitTo, delivered through the private function', async () => {
  const { app, w, sent } = page('board', () => json(null));
  const heard = [];
  const unlisten = await app.event.listen('tosu-frame', (e) => heard.push(e.payload));
  w.__appDeliver({ event: 'tosu-frame', payload: { pp: 1 } });
  w.__appDeliver({ event: 'other', payload: 2 });
  unlisten();
  w.__appDeliver({ event: 'tosu-frame', payload: { pp: 2 } });
  assert.deepEqual(plain(heard), [{ pp: 1 }]);
  await app.event.emit('tosu-request', { a: 1 });
  await app.event.emitTo('hub', 'party-request');
  assert.equal(sent[0].url, 'app://mireloquin.localhost/__app/emit');
  assert.deepEqual(JSON.parse(sent[0].body), { event: 'tosu-request', payload: { a: 1 } });
  assert.deepEqual(JSON.parse(sent[1].body), { event: 'party-request', payload: null, target: 'hub' });
  // The page cannot swap the delivery function out.
  assert.throws(() => { 'use strict'; Object.defineProperty(w, '__appDeliver', { value: () => {} }); });
  w.__APP__ = { replaced: true };
  const again = [];
  await app.event.listen('x', (e) => again.push(e.payload));
  w.__appDeliver({ event: 'x', payload: 'still' });
  assert.deepEqual(again, ['still']);
});

test('the current window carries its label and sends granted window calls', async () => {
  const { app, sent } = page('live', (req) => (req.url.endsWith('outer_size') ? json({ width: 10, height: 20 }) : json(null)));
  const win = app.window.getCurrentWindow();
  assert.equal(win.label, 'live');
  await win.setSize(new app.dpi.LogicalSize(300, 200));
  assert.equal(sent[0].url, 'app://mireloquin.localhost/__app/call/window.set_size');
  assert.deepEqual(JSON.parse(sent[0].body), { width: 300, height: 200, logical: true, label: 'live' });
  await win.setPosition(new app.dpi.PhysicalPosition(5, 6));
  assert.deepEqual(JSON.parse(sent[1].body), { x: 5, y: 6, logical: false, label: 'live' });
  const size = await win.outerSize();
  assert.equal(size.width, 10);
  assert.deepEqual(plain(size.toLogical(2)), { type: 'Logical', width: 5, height: 10 });
  assert.equal(typeof win.setAlwaysOnTop, 'undefined', 'not in the grant');
});

test('a press on a drag region asks for a window move; elsewhere nothing', async () => {
  const { w, sent } = page('live', () => json(null));
  w.document.getElementById('b').dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true, button: 0 }));
  w.document.getElementById('bar').dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true, button: 2 }));
  assert.equal(sent.length, 0);
  w.document.getElementById('bar').dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true, button: 0 }));
  assert.equal(sent.length, 1);
  assert.equal(sent[0].url, 'app://mireloquin.localhost/__app/call/window.start_dragging');
});

test('path functions work on POSIX paths in the page', async () => {
  const { app } = page('hub', () => json(null));
  const p = app.path;
  const cases = [
    [p.join('a', 'b/../c', 'd.txt'), 'a/c/d.txt'],
    [p.normalize('/x/./y//z/..'), '/x/y'],
    [p.basename('/x/y/file.osr'), 'file.osr'],
    [p.basename('/x/y/file.osr', '.osr'), 'file'],
    [p.dirname('/x/y/file.osr'), '/x/y'],
    [p.extname('/x/y/file.tar.gz'), 'gz'],
    [p.extname('/x/.hidden'), ''],
    [p.isAbsolute('/x'), true],
    [p.isAbsolute('x'), false],
    [p.resolve('/a', 'b', '../c'), '/a/c'],
    [p.resolve('/a', '/b'), '/b'],
  ];
  for (const [got, want] of cases) assert.equal(await got, want);
});

test('global shortcut handlers hear their own shortcut only', async () => {
  const { app, w } = page('hub', (req) => json(JSON.parse(req.body).shortcut === 'alt+a' ? 'Alt+KeyA' : 'Shift+KeyO'));
  const got = [];
  await app.globalShortcut.register('alt+a', (e) => got.push(e.state));
  w.__appDeliver({ event: 'global-shortcut://pressed', payload: { shortcut: 'Alt+KeyA', state: 'Pressed' } });
  w.__appDeliver({ event: 'global-shortcut://pressed', payload: { shortcut: 'Shift+KeyO', state: 'Pressed' } });
  assert.deepEqual(got, ['Pressed']);
});
