// The theater playing a match recording, in jsdom: its keys (speeds, tenths, frames), a key typed
// in a text field doing nothing, Esc closing one thing at a time, and a clip marked and saved.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, flush } from '../../fakes/pages.mjs';

const SCRIPTS = ['config.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'cursor-view.js', 'spectate-audio.js', 'cursor-replay.js', 'spectate-chat.js', 'stream-reqs.js', 'spectate.js'];
const T0 = 1_700_000_000_000;

function recording(ms) {
  const lines = [JSON.stringify({ v: 1 })];
  for (let t = 0; t <= ms; t += 500) lines.push(JSON.stringify({ t: T0 + t, id: 1, st: { at: T0 + t, mt: t, sc: t } }));
  return lines.join('\n');
}

async function rig() {
  const posts = [];
  const copied = [];
  const bus = createBus({ commands: { debug_log: () => null, overlay_env: () => null, copy_text: ({ text }) => { copied.push(text); return null; },
    backend_request: ({ method, path, body }) => {
      if (method === 'POST') posts.push([path, JSON.parse(typeof body === 'string' ? body : JSON.stringify(body))]);
      if (path === '/api/me') return { status: 200, body: '{"user":{"id":1,"username":"Me"}}' };
      if (path.endsWith('/clip')) return { status: 200, body: '{"link":"http://svc.test/rp/abc"}' };
      return { status: 404, body: '{}' };
    } } });
  const said = [];
  const page = openWindow({ bus, storage: new SharedStorage({ token: 'tk' }), config: { BACKEND_URL: 'http://svc.test' }, scripts: SCRIPTS, html: '<div id="watch-body"></div>',
    before(win) { win.__say = (t, b) => said.push([t, !!b]); win.requestAnimationFrame = () => 0; win.cancelAnimationFrame = () => {}; } });
  const card = { id: 4, kind: 'duel', mine: { link: 'http://svc.test/rp/mine' }, info: { mode: '1v1', players: [{ id: 1, username: 'Me' }] } };
  page.run(`__spectateReplay.openRec({ card: ${JSON.stringify(card)}, text: ${JSON.stringify(recording(180000 - 1500))} })`);
  for (let i = 0; i < 5; i++) await flush();
  const w = page.window;
  const key = (k, o = {}, target = w.document.body) => target.dispatchEvent(new w.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...o }));
  const r = () => w.__spectateReplay.state.obj;
  return { page, w, key, r, posts, copied, said, bus, q: (s) => w.document.querySelector(s) };
}

test('speeds step through the list and stop at the ends; digits go to tenths; arrows by 5 s or a frame', async () => {
  const t = await rig();
  const r = t.r();
  assert.equal(r.duration, 180000);
  t.key(']');
  assert.equal(r.speed, 1.25);
  for (let i = 0; i < 9; i++) t.key(']');
  assert.equal(r.speed, 2);
  assert.equal(t.q('.th-faster').disabled, true);
  for (let i = 0; i < 12; i++) t.key('[');
  assert.equal(r.speed, 0.25);
  t.key('5');
  assert.equal(r.pos, 90000);
  t.key('ArrowRight');
  assert.equal(r.pos, 95000);
  t.key('ArrowLeft', { ctrlKey: true });
  assert.ok(Math.abs(r.pos - (95000 - 1000 / 60)) < 1e-6);
  assert.equal(r.playing, false, 'a frame step pauses');
  t.key('k');
  assert.equal(r.playing, true);
  const input = t.q('#theater .th-clipname');
  t.key('5', {}, input);
  assert.ok(Math.abs(r.pos - (95000 - 1000 / 60)) < 1e-6, 'typed in a field: nothing');
  t.bus.close();
});

test('a clip at 5 s covers 0 to 15 s and is saved at its service times; Esc drops it before closing', async () => {
  const t = await rig();
  const r = t.r();
  r.seek(5000);
  t.q('.th-clip').click();
  assert.equal(t.q('.th-cliptime').textContent, '0:00 – 0:15 · 0:15');
  t.key('Escape');
  assert.equal(t.q('.th-clipbar').hidden, true);
  assert.ok(t.q('#theater'), 'the theater stays');
  t.q('.th-clip').click();
  t.q('.th-clipname').value = 'nice <b>';
  t.q('.th-clipsave').click();
  for (let i = 0; i < 5; i++) await flush();
  assert.deepEqual(t.said, [['Clip saved and its link copied: paste it in Discord, or anywhere', false]]);
  const [path, body] = t.posts.find(([p]) => p.endsWith('/clip'));
  assert.equal(path, '/api/recordings/4/clip');
  assert.deepEqual(body, { from: Math.round(r.t0 - r.delay), to: Math.round(r.t0 + 15000 - r.delay), title: 'nice <b>' });
  assert.deepEqual(t.copied, ['http://svc.test/rp/abc']);
  t.key('Escape');
  assert.equal(t.q('#theater'), null);
  t.bus.close();
});

test('the settings menu keeps its choices in watch_prefs; Esc with it open closes only the menu', async () => {
  const t = await rig();
  t.q('.th-gear').click();
  assert.equal(t.q('.th-menu').hidden, false);
  t.q('[data-next="10"]').click();
  const loop = t.q('[data-pref="loop"]');
  loop.checked = true;
  loop.dispatchEvent(new t.w.Event('change', { bubbles: true }));
  assert.deepEqual(JSON.parse(t.w.localStorage.getItem('watch_prefs')), { autoplay: true, next: 10, loop: true, speed: 1 });
  t.key('Escape');
  assert.deepEqual([t.q('.th-menu').hidden, !!t.q('#theater')], [true, true]);
  t.key('?');
  assert.equal(t.q('.th-keys').hidden, false);
  assert.equal(t.q('.th-keys tr:nth-child(5) td:last-child').textContent, 'To 0%, 10% … 90% of it');
  t.bus.close();
});

test('a hidden hub pauses a match replay and plays it on when shown again', async () => {
  const t = await rig();
  const r = t.r();
  assert.equal(r.playing, true);
  let hidden = true;
  Object.defineProperty(t.w.document, 'hidden', { configurable: true, get: () => hidden });
  t.w.document.dispatchEvent(new t.w.Event('visibilitychange'));
  assert.equal(r.playing, false);
  hidden = false;
  t.w.document.dispatchEvent(new t.w.Event('visibilitychange'));
  assert.equal(r.playing, true);
  t.bus.close();
});
