// The theater playing a match recording, in jsdom: its keys (speeds, tenths, frames), a key typed
// in a text field doing nothing, Esc closing one thing at a time, and a clip marked and saved.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { sentBody } from './sent.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'spectate-audio.js', 'cursor-replay.js', 'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'spectate.js', 'together.js'];
const T0 = 1_700_000_000_000;

function recording(ms) {
  const lines = [JSON.stringify({ v: 1 })];
  for (let t = 0; t <= ms; t += 500) lines.push(JSON.stringify({ t: T0 + t, id: 1, st: { at: T0 + t, mt: t, sc: t } }));
  return lines.join('\n');
}

// Every rig's bus is closed after its test, so a test that fails early still lets the run end.
const buses = [];
test.afterEach(() => { for (const b of buses.splice(0)) b.close(); });

// frames: when given, the page's animation frames are queued there for the test to run.
async function rig({ frames = null, clock = null, before = null, scripts = SCRIPTS } = {}) {
  const posts = [];
  const copied = [];
  const bus = createBus({ commands: { debug_log: () => null, copy_text: ({ text }) => { copied.push(text); return null; },
    backend_request: ({ method, path, body }) => {
      if (method === 'POST') posts.push([path, sentBody({ body })]);
      if (path === '/api/me') return { status: 200, body: '{"user":{"id":1,"username":"Me"}}' };
      if (path.endsWith('/clip')) return { status: 200, body: '{"link":"http://svc.test/rp/abc"}' };
      return { status: 404, body: '{}' };
    } } });
  buses.push(bus);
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

// Watching together in the theater itself: the module finds the player the theater plays, so the
// leader's words carry its real position and a follower's theater moves to the leader's.
test('watching together: the leader sends the theater player\'s own state; a follower\'s theater seeks and pauses with the leader', async () => {
  const clock = new FakeClock(T0);
  const t = await rig({ clock });
  const r = t.r();
  t.page.run('Together.use({ open: () => {} })');
  const words = () => t.posts.filter(([p]) => p === '/api/chat/together').map(([, b]) => b);
  t.page.run('Together.start("party:G7", { kind: "rec", id: 4 })');
  r.pause();
  r.seek(30000);
  await clock.tick(400);
  assert.deepEqual(words().at(-1), { conv: 'party:G7', ref: { kind: 'rec', id: 4 }, pos: 30000, playing: false, speed: 1 });
  r.speed = 1.5;
  r.play();
  await clock.tick(400);
  assert.deepEqual(words().at(-1), { conv: 'party:G7', ref: { kind: 'rec', id: 4 }, pos: 30000, playing: true, speed: 1.5 });
  await clock.tick(8000);
  assert.equal(t.page.json('Together.in("party:G7")').lead, true, 'the lead goes on while the theater plays');
  t.page.run('Together.stop()');

  t.page.run('window.dispatchEvent(new CustomEvent("live:together", { detail: { conv: "dm:5", from: 5, name: "Ada", ref: { kind: "rec", id: 4 }, pos: 90000, playing: false, speed: 0.75 } }))');
  t.page.run('Together.join("dm:5")');
  await clock.tick(250);
  assert.deepEqual([Math.round(r.pos), r.playing, r.speed], [90000, false, 0.75]);
  t.page.run('window.dispatchEvent(new CustomEvent("live:together", { detail: { conv: "dm:5", from: 5, name: "Ada", ref: { kind: "rec", id: 4 }, pos: 20000, playing: true, speed: 1 } }))');
  await clock.tick(250);
  assert.equal(r.playing, true);
  assert.ok(Math.abs(r.pos - 20000) <= 500, 'sought back to the leader: ' + r.pos);
});

test('a song that throws on every frame costs the sound only: the clock, the knob and the time go on', async () => {
  const frames = [];
  const clock = new FakeClock(T0);
  const refuse = () => { throw new RangeError('The provided playback rate is not in the supported playback range.'); };
  const t = await rig({ frames, clock });
  t.w.SpectateAudio.shared = { follow: refuse, sync: refuse, failing: refuse, music: refuse, step: refuse, stop: refuse, prefetch: refuse };
  const r = t.r();
  r.seek(0);
  r.play();
  const time = t.q('#theater .th-time');
  const range = t.q('#theater .th-range');
  let at = 1000;
  for (const f of frames.splice(0)) f(at);
  const from = [r.pos, time.textContent];
  for (let i = 0; i < 90; i++) {
    at += 16;
    await clock.tick(16);
    for (const f of frames.splice(0)) f(at);
  }
  assert.ok(r.pos > from[0] + 1000, 'the play moved on: ' + r.pos);
  assert.notEqual(time.textContent, from[1]);
  assert.equal(range.value, String(Math.round(r.pos)));
  assert.equal(frames.length, 1, 'and the next frame is asked for');
});

test('Esc with About open closes About where it shows, and only About', async () => {
  const about = { use() {}, attach() {}, started() {}, detach() {}, open: false };
  // About arrives once the theater stands, so this theater shows About beside the picture.
  const t = await rig({ before(win) { Object.defineProperty(win, 'WatchAbout', { configurable: true, get: () => (win.document.querySelector('#theater') ? about : undefined) }); } });
  const theater = t.q('#theater');
  assert.equal(theater.classList.contains('rp-page'), false);
  t.key('i');
  assert.equal(theater.classList.contains('about-on'), true);
  t.key('Escape');
  assert.deepEqual([theater.classList.contains('about-on'), t.q('.th-aboutbtn').title, !!t.q('#theater')], [false, 'About this replay (I)', true]);
});

test('the links of the trail and of a replay file carry their key and id percent-encoded', async () => {
  const opened = [];
  let next = null;
  const t = await rig({ before(win) {
    win.__deepLink = { open: (url) => opened.push(url) };
    win.WatchNext = { use: (ways) => { next = ways; }, list() {}, show() {}, hide() {}, open: false };
  } });
  t.page.run('__spectateReplay.state.card.token = "a/b?c#d&e"');
  next.file('9/../x?k=1');
  next.rec(5);
  for (let i = 0; i < 5; i++) await flush();
  t.q('#theater .th-back').click();
  assert.deepEqual(opened, ['mireloquin://replay/9%2F..%2Fx%3Fk%3D1', 'mireloquin://rp/a%2Fb%3Fc%23d%26e']);
});

test('the wait before what comes next is one of 5, 10, 20 or 30 s; any other stored value waits 20 s', async () => {
  for (const [stored, want] of [[30, '30'], [5, '5'], [7, '20'], [0.001, '20'], ['10', '20'], [1e9, '20']]) {
    const t = await rig({ before(win) { win.localStorage.setItem('watch_prefs', JSON.stringify({ next: stored })); } });
    t.q('.th-gear').click();
    assert.deepEqual(Array.from(t.q('.th-menu').querySelectorAll('[data-next].on'), (b) => b.dataset.next), [want], JSON.stringify(stored));
    t.bus.close();
  }
});

test('View\'s choices go to the service as JSON text', async () => {
  let remote = null;
  const t = await rig({ before(win) { win.ViewOpts = { useRemote: (r) => { remote = r; }, due: () => true }; } });
  await remote.put({ dim: 50, cursor: { trail: true } }).catch(() => {});
  const sent = t.bus.callsOf('backend_request').filter((c) => c.args.path === '/api/me/view');
  assert.deepEqual(sent.map((c) => [c.args.method, c.args.body]), [['PUT', '{"opts":{"dim":50,"cursor":{"trail":true}}}']]);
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
