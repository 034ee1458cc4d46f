// The theater playing a match recording, in jsdom: its keys (speeds, tenths, frames), a key typed
// in a text field doing nothing, Esc closing one thing at a time, and a clip marked and saved.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';

const SCRIPTS = ['config.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'cursor-view.js', 'spectate-audio.js', 'cursor-replay.js', 'spectate-chat.js', 'stream-reqs.js', 'spectate.js'];
const T0 = 1_700_000_000_000;

function recording(ms) {
  const lines = [JSON.stringify({ v: 1 })];
  for (let t = 0; t <= ms; t += 500) lines.push(JSON.stringify({ t: T0 + t, id: 1, st: { at: T0 + t, mt: t, sc: t } }));
  return lines.join('\n');
}

// frames: when given, the page's animation frames are queued there for the test to run.
async function rig({ frames = null, clock = null, before = null, scripts = SCRIPTS } = {}) {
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
  const page = openWindow({ bus, clock, storage: new SharedStorage({ token: 'tk' }), config: { BACKEND_URL: 'http://svc.test' }, scripts, html: '<div id="watch-body"></div>',
    before(win) {
      win.__say = (t, b) => said.push([t, !!b]);
      win.requestAnimationFrame = frames ? (f) => frames.push(f) : () => 0;
      win.cancelAnimationFrame = () => {};
      if (before) before(win);
    } });
  const card = { id: 4, kind: 'duel', mine: { link: 'http://svc.test/rp/mine' }, info: { mode: '1v1', players: [{ id: 1, username: 'Me' }] } };
  page.run(`__spectateReplay.openRec({ card: ${JSON.stringify(card)}, text: ${JSON.stringify(recording(180000 - 1500))} })`);
  for (let i = 0; i < 5; i++) await flush();
  if (clock) await clock.tick(50);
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

test('each frame writes the knob and the time only when they moved; while playing, only on frames that painted a picture', async () => {
  const frames = [];
  const clock = new FakeClock(T0);
  let due = true;
  // View's frame rate decides which frames paint a picture.
  const t = await rig({ frames, clock, before(win) { win.ViewOpts = { due: () => due }; } });
  const r = t.r();
  const range = t.q('#theater .th-range');
  const time = t.q('#theater .th-time');
  const own = Object.getOwnPropertyDescriptor(t.w.HTMLInputElement.prototype, 'value');
  let valueSets = 0;
  Object.defineProperty(range, 'value', { configurable: true, get() { return own.get.call(this); }, set(v) { valueSets++; own.set.call(this, v); } });
  const obs = new t.w.MutationObserver(() => {});
  obs.observe(t.q('#theater .th-bottom'), { subtree: true, childList: true, attributes: true, characterData: true });
  let at = 1000;
  // One animation frame 16 ms on; what it wrote into the bottom bar, by part.
  const frame = async () => {
    at += 16;
    await clock.tick(16);
    const sets = valueSets;
    const shown = time.textContent;
    for (const f of frames.splice(0)) f(at);
    const recs = obs.takeRecords();
    const inside = (el) => recs.filter((m) => el.contains(m.target)).length;
    return { knob: inside(range) + valueSets - sets, time: inside(time), other: recs.length - inside(range) - inside(time), textChanged: time.textContent !== shown };
  };

  r.pause();
  await frame();
  let still = { knob: 0, time: 0, other: 0 };
  for (let i = 0; i < 20; i++) { const w = await frame(); for (const k in still) still[k] += w[k]; }
  assert.deepEqual(still, { knob: 0, time: 0, other: 0 }, 'paused, nothing moves: nothing is written');

  t.key('ArrowRight');
  assert.equal(range.value, String(Math.round(r.pos)), 'a seek while paused moves the knob at once');
  const after = await frame();
  assert.deepEqual([after.knob, after.other], [0, 0], 'and the frames after it write nothing more');

  r.play();
  await frame();
  const seen = [];
  for (let i = 0; i < 130; i++) {
    due = i % 2 === 0;
    seen.push(Object.assign({ painted: due }, await frame()));
  }
  assert.deepEqual(seen.filter((f) => !f.painted && (f.knob || f.time)), [], 'no knob or time written on a frame without a picture');
  assert.ok(seen.filter((f) => f.painted).every((f) => f.knob > 0), 'each picture moves the knob');
  assert.ok(seen.some((f) => f.time > 0), 'the time text moved within two seconds');
  assert.deepEqual(seen.filter((f) => f.time > 0 && !f.textChanged), [], 'the time text is written only when it reads differently');
  assert.equal(seen.reduce((n, f) => n + f.other, 0), 0, 'play button, speed and the rest stay unwritten');
  due = true;
  await frame();
  assert.equal(range.value, String(Math.round(r.pos)), 'the next picture brings the knob to where the replay is');
  t.bus.close();
});

test('the View panel opens beside the picture from its button and from the export panel\'s ask', async () => {
  const t = await rig({ scripts: [...SCRIPTS.slice(0, -1), 'view.js', SCRIPTS.at(-1)] });
  const shown = () => { const p = t.q('#theater .th-main .th-view'); return !!p && !p.hidden; };
  assert.equal(shown(), false);
  t.q('.th-viewbtn').click();
  assert.equal(shown(), true, 'the button puts the panel beside the picture');
  t.q('.th-viewbtn').click();
  assert.equal(shown(), false);
  t.q('#theater .th-stage').dispatchEvent(new t.w.CustomEvent('view:open', { bubbles: true }));
  assert.equal(shown(), true, 'view:open from inside the theater opens it');
  t.q('#theater').dispatchEvent(new t.w.CustomEvent('view:open', { bubbles: true }));
  assert.equal(shown(), true, 'asked again, it stays open');
  t.bus.close();
});
