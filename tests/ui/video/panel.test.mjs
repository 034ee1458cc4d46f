// The export panel in jsdom over a stub source: remembered choices, the part's sliders, the
// warnings, Escape and Cancel during an export, the done step, and escaped names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { JSDOM } from 'jsdom';

const require = createRequire(import.meta.url);
const dom = new JSDOM('<!doctype html><body><div id="host"></div></body>', { url: 'http://localhost/' });
for (const k of ['document', 'localStorage', 'CustomEvent', 'KeyboardEvent', 'MouseEvent']) globalThis[k] = dom.window[k];
const RV = require('../../../ui/replay-video.js');
const { env } = RV.internals;
// A PC with a sound encoder whose video encoder sees the frame rate.
env.AudioEncoder = class { static async isConfigSupported() { return { supported: true }; } };
env.probeRate = async () => true;
const host = dom.window.document.getElementById('host');
const $ = (sel) => host.querySelector(sel);
const tick = () => new Promise((r) => setTimeout(r, 0));

const stub = (o = {}) => ({
  fork() { return { seek() {}, draw() { return 0; } }; },
  whole: () => ({ from: 0, to: 60000 }), ready: async () => {}, busy: () => 1000,
  title: () => ({ name: '<img src=x onerror="alert(1)">', short: 'Map <b>', mods: 'HD' }),
  choices: ['intro', 'title', 'results'], name: 'clip', sids: () => [0], ...o,
});

test('remembered choices: the preset and tab come back; an unknown preset falls back to For Discord', () => {
  localStorage.setItem('video_export', JSON.stringify({ preset: 'nitro', tab: 'video', opts: { res: '720', fps: 60 } }));
  RV.open(stub(), host);
  assert.equal($('[data-preset].on').dataset.preset, 'nitro');
  assert.equal($('[data-tab].on').dataset.tab, 'video');
  assert.equal($('[data-pane="size"]').hidden, true);
  assert.deepEqual([$('[data-res].on').dataset.res, $('[data-fps].on').dataset.fps], ['720', '60']);
  localStorage.setItem('video_export', '{"preset":"nope","tab":"x"');
  RV.open(stub(), host);
  assert.equal($('[data-preset].on').dataset.preset, 'discord');
  assert.equal($('[data-tab].on').dataset.tab, 'size');
  assert.equal(host.querySelectorAll('.rv').length, 1, 'one panel at a time');
  $('[data-preset="best"]').click();
  assert.equal(JSON.parse(localStorage.getItem('video_export')).preset, 'best');
  RV.close();
  assert.equal(RV.shown, false);
  localStorage.clear();
});

test('a clip under 0.0005 of the whole opens on the whole; sliders stay 1 % apart', () => {
  RV.open(stub({ whole: () => ({ from: 0, to: 600000 }) }), host, { part: [10000, 10020] });
  assert.deepEqual(RV.opts.clip, [0, 1]);
  RV.open(stub(), host, { part: [6000, 30000] });
  assert.deepEqual(RV.opts.clip, [0.1, 0.5]);
  const from = $('[data-range="from"]');
  from.value = '900';
  from.dispatchEvent(new dom.window.Event('input', { bubbles: true }));
  assert.ok(Math.abs(RV.opts.clip[0] - 0.49) < 1e-9, String(RV.opts.clip[0]));
  const to = $('[data-range="to"]');
  to.value = '0';
  to.dispatchEvent(new dom.window.Event('input', { bubbles: true }));
  assert.ok(Math.abs(RV.opts.clip[1] - 0.5) < 1e-9, String(RV.opts.clip[1]));
  $('[data-act="reset"]').click();
  assert.deepEqual(RV.opts.clip, [0, 1]);
  RV.close();
});

test('names are escaped; a pending song disables Export until it arrives; a missing map warns first', async () => {
  RV.open(stub(), host);
  assert.equal(host.querySelector('img'), null);
  assert.ok($('.rv-what').textContent.includes('<img src=x onerror="alert(1)">'));
  assert.ok($('.rv-what').textContent.includes('Map <b> +HD'));
  const player = { firstNote: 5000, m0: 3500, rate: 1, lo: 0, results: 65000, duration: 70000, map: { objects: [] } };
  const o = { r: { player: 'p' }, info: null, player, songAsk: new Promise(() => {}) };
  RV.open(o, host);
  assert.equal($('.rv-warn').textContent, 'Getting the song ready…');
  assert.equal($('[data-act="go"]').disabled, true);
  assert.ok($('.rv-warn').classList.contains('vx-note'));
  o.songAb = Uint8Array.of(1);
  RV.refresh();
  assert.equal($('[data-act="go"]').disabled, false);
  assert.equal($('.rv-warn').hidden, true);
  o.songAb = null;
  RV.refresh();
  assert.equal($('.rv-warn').textContent, 'The song of this map was not found on this PC or on osu!: a video needs it.');
  assert.equal($('.rv-refind').hidden, false);
  player.map = null;
  RV.refresh();
  assert.equal($('.rv-warn').textContent, 'The map of this replay was not found on this PC or on osu!: a video needs it.');
  assert.equal($('.rv-warn').classList.contains('vx-note'), false);
  RV.close();
});

test('a long replay for Discord warns that the picture will be small', () => {
  RV.open(stub({ whole: () => ({ from: 0, to: 1800000 }) }), host);
  assert.equal($('.rv-warn').textContent, 'This replay is long for 10 MB: the picture will be small. Discord Nitro makes it sharper.');
  $('[data-res="1080"]').click();
  assert.equal($('.rv-warn').textContent, 'At this size the picture will look blocky: pick a lower resolution, 30 fps or a bigger size.');
  RV.close();
  localStorage.clear();
});

test('while an export runs Escape does nothing; Cancel returns to the choices unchanged; a failure shows its text', async () => {
  let release;
  env.ask = async (cfg) => ({ supported: cfg.codec.startsWith('vp09') });
  env.mix = () => new Promise((r) => { release = r; });
  env.encodeSound = async () => ({ codec: 'Opus', sampleRate: 48000, channels: 2, samples: [] });
  RV.open(stub(), host);
  $('[data-preset="nitro"]').click();
  $('[data-act="go"]').click();
  await tick();
  assert.equal(RV.busy, true);
  assert.equal($('[data-work-phase]').textContent, 'Mixing the sound…');
  dom.window.document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  host.querySelector('.rv').dispatchEvent(new MouseEvent('click', { bubbles: true }));
  assert.equal(RV.shown, true, 'neither Escape nor a click beside closes it');
  $('[data-act="cancel"]').click();
  assert.equal($('[data-work-phase]'), null, 'the panel leaves "Mixing the sound…" at once, before the mix returns');
  assert.ok($('[data-act="go"]'));
  release(null);
  await tick(); await tick();
  assert.equal(RV.busy, false);
  assert.equal($('[data-preset].on').dataset.preset, 'nitro');
  // A failed run shows its own message.
  env.mix = async () => { throw new Error('The disk is full'); };
  $('[data-act="go"]').click();
  await tick(); await tick();
  assert.equal($('.rv-done b').textContent, 'The video could not be made');
  assert.equal($('.rv-done p').textContent, 'The disk is full');
  dom.window.document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(RV.shown, false, 'Escape closes when nothing runs');
  localStorage.clear();
});

test('a panel opened while a run is stuck exports at once; the stuck run\'s end shows nowhere', async () => {
  const stuck = [];
  env.ask = async (cfg) => ({ supported: cfg.codec.startsWith('vp09') });
  env.mix = () => new Promise((r) => { stuck.push(r); });
  env.encodeSound = async () => ({ codec: 'Opus', sampleRate: 48000, channels: 2, samples: [] });
  RV.open(stub(), host);
  $('[data-preset="nitro"]').click();
  $('[data-act="go"]').click();
  await tick();
  assert.equal(stuck.length, 1);
  RV.open(stub(), host);
  assert.equal(RV.busy, false, 'the stuck run is let go with its panel');
  $('[data-preset="nitro"]').click();
  $('[data-act="go"]').click();
  await tick();
  assert.equal(RV.busy, true);
  assert.equal(stuck.length, 2, 'the new run began');
  assert.equal($('[data-work-phase]').textContent, 'Mixing the sound…');
  stuck[0](null);
  await tick(); await tick();
  assert.equal(RV.busy, true, 'the first run ending leaves the new one running');
  assert.equal($('[data-work-phase]').textContent, 'Mixing the sound…');
  $('[data-act="cancel"]').click();
  stuck[1](null);
  await tick(); await tick();
  assert.equal(RV.busy, false);
  RV.close();
  localStorage.clear();
});

test('Best quality measures its size 300 ms after a change; a skin change measures again', async () => {
  const measured = [];
  let onSkin = null;
  globalThis.OsuSkin = { onChange: (fn) => { onSkin = fn; } };
  // The measurement itself is covered with the encoder; here only when it starts and what shows.
  env.ask = async () => ({ supported: true });
  env.painter = async () => { measured.push(Date.now()); throw new Error('no canvas here'); };
  // Times are read off the clock, not slept: on a busy machine a sleep overruns its length.
  const until = async (k) => { for (let i = 0; i < 200 && measured.length < k; i++) await new Promise((r) => setTimeout(r, 10)); };
  // The Best quality button's own size is measured from the panel's opening on.
  const t0 = Date.now();
  RV.open(stub(), host);
  $('[data-preset="best"]').click();
  assert.match($('[data-preset="best"] small').textContent, /measuring…$/);
  assert.match($('.vx-sum').textContent, /measuring the size…/);
  await until(1);
  assert.equal(measured.length, 1);
  assert.ok(measured[0] - t0 >= 295, `measured ${measured[0] - t0} ms after the panel opened, not before 300 ms`);
  assert.match($('.vx-sum').textContent, /about \d/, 'a failed measurement shows the estimate');
  const t1 = Date.now();
  onSkin();
  assert.match($('.vx-sum').textContent, /measuring the size…/);
  await until(2);
  assert.equal(measured.length, 2);
  assert.ok(measured[1] - t1 >= 295, `measured again ${measured[1] - t1} ms after the skin changed`);
  await new Promise((r) => setTimeout(r, 400));
  assert.equal(measured.length, 2, 'once for one change');
  RV.close();
  delete globalThis.OsuSkin;
  localStorage.clear();
});

test('the preview: its own player seeks only when the moment moves, a slider shows its end', () => {
  const seeks = [], draws = [];
  const proto = Object.getPrototypeOf(dom.window.document.createElement('canvas'));
  const had = proto.getContext;
  const ctx = { fillRect() {}, drawImage() {}, set fillStyle(v) {} };
  proto.getContext = () => ctx;
  env.canvas = () => ({ getContext: () => ctx, width: 960, height: 540 });
  env.fetch = async () => ({ ok: false });
  try {
    RV.open(stub({ busy: () => 30000, fork: () => ({ seek: (t) => seeks.push(t), draw: (t) => { draws.push(t); return 0; } }) }), host);
    RV.refresh();
    RV.refresh();
    assert.deepEqual(seeks, [30000], 'the busy moment, sought once');
    assert.ok(draws.length >= 2);
    $('[data-tab="video"]').click();
    const to = $('[data-range="to"]');
    to.value = '250';
    to.dispatchEvent(new dom.window.Event('input', { bubbles: true }));
    assert.deepEqual(seeks, [30000, 15000], 'the end of the part while its slider moves');
    RV.close();
  } finally {
    proto.getContext = had;
    delete env.canvas;
    localStorage.clear();
  }
});

test('in Polish the panel is translated but the player\'s and the map\'s names are left as they are', async () => {
  const { i18nPage } = await import('../i18n/page.mjs');
  const { readFileSync } = await import('node:fs');
  const p = i18nPage({ storage: { lang: 'pl' }, body: '<div id="host"></div>' });
  await p.ready();
  const w = p.window;
  Object.assign(w, { __APP__: {}, CursorView: {}, OsrPlay: {}, Mp4Mux: {} });
  w.eval(readFileSync(new URL('../../../ui/replay-video.js', import.meta.url), 'utf8'));
  w.__replayVideo.open(stub({ title: () => ({ name: 'Home', short: 'Home', mods: 'Home' }) }), p.document.getElementById('host'));
  await p.settle();
  const d = p.document;
  assert.equal(d.querySelector('.rv-head h2').textContent, 'Eksportuj film', 'the panel\'s own words are translated');
  assert.match(d.querySelector('.rv-what').textContent, /^Home · Home \+Home · /, 'the names stay');
  w.__replayVideo.close();
});
