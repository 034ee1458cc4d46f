// Live stats: frames in tosu's shape, trimmed by the broker's own Tosu.slim, and the texts they give.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { openOverlay, slim, mainFrame } from './open.mjs';
import { playingFrame, merge } from '../../fixtures/tosu/frames.mjs';

function open(opts = null) {
  const bus = createBus({ commands: { set_hit_regions: () => null } });
  const clock = new FakeClock();
  const storage = new SharedStorage(opts ? { opts_live: JSON.stringify(opts) } : {});
  const errors = [];
  const page = openOverlay({ bus, file: 'index.html', label: 'live', storage, clock, errors });
  const $ = (id) => page.document.getElementById(id);
  const texts = () => ({
    title: $('map-title').textContent, sub: $('map-sub').textContent,
    chip: $('map-status').hidden ? null : $('map-status').textContent + ' ' + $('map-status').className,
    play: !$('play').hidden, idle: !$('idle').hidden, acc: $('v-acc').textContent, pp: $('v-pp').textContent,
    combo: $('v-combo').textContent, hits: ['v-300', 'v-100', 'v-50', 'v-miss'].map((i) => $(i).textContent).join(' '),
    score: $('v-score').textContent,
  });
  return { bus, clock, page, texts, errors, frame: (f) => bus.deliver('live', 'tosu-frame', slim(page, f)) };
}

test('frames give the map lines, the ranked chip and the play', async () => {
  const cases = [
    ['osu!lazer reports SR 0 and the rating in fullSR', [mainFrame({ client: 'lazer', menu: { bm: { stats: { SR: 0, fullSR: 6.12 } } } })],
      { title: 'Velvet Quarry - Orbit of Glass', sub: '[Expert]  ·  ★6.12  ·  #2116202', chip: '✓ Ranked chip ok' }],
    ['a title without artist', [mainFrame({ menu: { bm: { metadata: { artist: '', title: 'T', difficulty: '' }, stats: { SR: 0, fullSR: 0 } } } })],
      { title: 'T', sub: '#2116202' }],
    ['a frame without map texts leaves the lines', [mainFrame(), mainFrame({ menu: { bm: { metadata: { artist: '', title: '' } } } })],
      { title: 'Velvet Quarry - Orbit of Glass' }],
    ['loved gives no pp', [mainFrame({ menu: { bm: { rankedStatus: 7 } } })], { chip: '✕ Loved chip no' }],
    ['accuracy 0 is a play', [mainFrame({ gameplay: { accuracy: 0, combo: undefined } })], { play: true, idle: false, acc: '0.00%' }],
    ['no accuracy and no combo: the idle text', [mainFrame({ gameplay: { accuracy: undefined, combo: undefined } })], { play: false, idle: true }],
    ['a play in English grouping', [playingFrame(400, { gameplay: { score: 1234567.4 } })],
      { combo: '40x / 90', hits: '357 33 0 10', score: '1,234,567', acc: '92.00%', pp: '80' }],
    ['not a number counts as 0', [mainFrame({ gameplay: { score: 'x', pp: { current: null } } })], { score: '0', pp: '0' }],
  ];
  for (const [name, frames, want] of cases) {
    const t = open();
    await flush();
    for (const f of frames) { t.frame(f); await flush(); }
    const got = t.texts();
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, name + ': ' + k);
    assert.deepEqual(t.errors, []);
    t.bus.close();
  }
});

test('the map status word from osu! wins over the ranked number', async () => {
  const t = open();
  await flush();
  // The hub fills in osu!'s own word for the map; the broker carries it as menu.bm.api.
  const f = slim(t.page, mainFrame());
  f.menu.bm.api = 'loved';
  t.bus.deliver('live', 'tosu-frame', f);
  await flush();
  assert.equal(t.texts().chip, '✕ Loved chip no');
  t.bus.close();
});

test('with fps 10 three frames 20 ms apart after a draw give one draw, of the third, 100 ms after the last', async () => {
  const t = open({ fps: 10 });
  await flush();
  const at = (score) => merge(playingFrame(10), { gameplay: { score } });
  t.frame(at(1));
  await flush();
  assert.equal(t.texts().score, '1');
  for (const s of [2, 3, 4]) { t.frame(at(s)); await t.clock.tick(20); }
  assert.equal(t.texts().score, '1', 'held');
  await t.clock.tick(39);
  assert.equal(t.texts().score, '1');
  await t.clock.tick(1);
  assert.equal(t.texts().score, '4', 'the newest, 100 ms after the last draw');
  await t.clock.tick(500);
  assert.equal(t.texts().score, '4');
  t.bus.close();
});

test('the pill follows the tosu connection', async () => {
  const t = open();
  await flush();
  const pill = () => t.page.document.getElementById('conn');
  assert.equal(pill().textContent, 'connecting…');
  t.bus.deliver('live', 'tosu-status', true);
  await flush();
  assert.equal(pill().textContent, '● live');
  assert.equal(pill().classList.contains('on'), true);
  t.bus.deliver('live', 'tosu-status', false);
  await flush();
  assert.equal(pill().textContent, 'tosu not found');
  t.bus.close();
});

test('the preview draws made-up frames, ignores live ones, and leaves nothing made up behind', async () => {
  const t = open();
  await flush();
  t.frame(mainFrame());
  await flush();
  t.bus.deliver('live', 'edit-mode', true);
  t.bus.deliver('live', 'preview-state', 'play');
  await t.clock.tick(400);
  assert.match(t.texts().title, /feat\. Noa Linde/);
  t.frame(mainFrame({ menu: { bm: { metadata: { title: 'Live one' } } } }));
  await flush();
  assert.match(t.texts().title, /feat\. Noa Linde/, 'live frames are ignored while editing');
  t.bus.deliver('live', 'edit-mode', false);
  await t.clock.tick(10);
  assert.equal(t.texts().title, 'Velvet Quarry - Orbit of Glass');
  assert.equal(t.texts().acc, '100.00%');
  t.bus.close();
});
