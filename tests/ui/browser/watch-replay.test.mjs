// A duel's recording in the theater in Chromium: the clip's handles dragged along the timeline
// with the pointer, and the side-by-side picture whose panes a click picks for their sound.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { launchChromium, until } from '../../fakes/chromium.mjs';
import { startPages, createBus, openChromiumPage, testPage, REPO } from '../../fakes/pages.mjs';

const require = createRequire(import.meta.url);
const Codec = require(join(REPO, 'ui', 'cursor-codec.js'));
const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'spectate-audio.js', 'cursor-replay.js',
  'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'spectate.js'];
const T0 = 1_700_000_000_000;
let browser, pages, bus, page;

// Two players moving and scoring for a minute.
function recording() {
  const lines = [JSON.stringify({ v: 1 })];
  for (let t = 0; t <= 60000; t += 100) {
    for (const id of [1, 2]) {
      const samples = [{ t: T0 + t, x: 100 + (t / 40) % 300 + id * 20, y: 150 + id * 40, k: 0 }];
      lines.push(JSON.stringify({ t: T0 + t, id, b: Buffer.from(Codec.encode(samples, t / 100)[0]).toString('base64') }));
      if (t % 500 === 0) lines.push(JSON.stringify({ t: T0 + t, id, st: { at: T0 + t, mt: t, sc: t * id } }));
    }
  }
  return lines.join('\n');
}
const card = { id: 7, kind: 'duel', mine: { link: 'http://svc.test/rp/m' }, info: { mode: '1v1', players: [{ id: 1, username: 'Me' }, { id: 2, username: 'Foe' }] } };

before(async () => {
  pages = await startPages({ config: { BACKEND_URL: 'http://127.0.0.1:9', TOSU_WS: 'ws://127.0.0.1:1/ws' }, pages: { '/replay-test.html': testPage(SCRIPTS, '<div id="watch-body"></div>') } });
  bus = createBus({ commands: { debug_log: () => null,
    backend_request: ({ path }) => (path === '/api/me' ? { status: 200, body: '{"user":{"id":1,"username":"Me"}}' } : { status: 404, body: '{}' }) } });
  browser = await launchChromium();
  page = await openChromiumPage(browser, bus, { label: 'hub', url: pages.origin + '/replay-test.html',
    setup: (p) => p.addInitScript(() => { localStorage.setItem('token', 'tk'); }) });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.evaluate((text) => __spectateReplay.openRec({ card: JSON.parse(text.card), text: text.rec }), { card: JSON.stringify(card), rec: recording() });
  await until(() => page.evaluate(() => !!(__spectateReplay.state.obj && document.querySelector('#theater .th-clip'))), 'the replay plays', 10000);
});
after(async () => { await browser.close(); await pages.close(); });

test('dragging a clip\'s handles moves its edges with the pointer, a second apart at least, pausing on the moved edge', async () => {
  await page.evaluate(() => { __spectateReplay.state.obj.seek(30000); });
  await page.click('#theater .th-clip');
  const lane = await page.locator('#theater .th-lane').boundingBox();
  const handle = async (edge) => page.locator('#theater .th-h[data-edge="' + edge + '"]').boundingBox();
  const drag = async (edge, x) => {
    const h = await handle(edge);
    await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
    await page.mouse.down();
    await page.mouse.move(x, h.y + h.height / 2, { steps: 6 });
    await page.mouse.up();
  };
  const state = () => page.evaluate(() => { const s = __spectateReplay.state; return { a: s.clip.a, b: s.clip.b, pos: s.obj.pos, playing: s.obj.playing, len: s.obj.duration }; });
  await drag('a', lane.x + lane.width * 0.25);
  const moved = await page.locator('#theater .th-lane').boundingBox();
  assert.deepEqual([moved.x, moved.width], [lane.x, lane.width], 'the timeline stays put while the clip changes');
  let s = await state();
  assert.ok(Math.abs(s.a - s.len * 0.25) < s.len * 0.01, JSON.stringify(s));
  assert.deepEqual([s.pos, s.playing], [s.a, false]);
  await drag('b', lane.x + lane.width + 40);
  s = await state();
  assert.equal(s.b, s.len, 'past the lane: the end of the replay');
  assert.equal(s.pos, s.len);
  await drag('a', lane.x + lane.width + 40);
  s = await state();
  assert.equal(s.a, s.b - 1000, 'the start stops a second before the end');
  const band = await page.locator('#theater .th-band').boundingBox();
  assert.ok(Math.abs(band.x + band.width - (lane.x + lane.width)) < 2, 'the band ends where the timeline does');
  await page.keyboard.press('Escape');
});

test('side by side: a pane a player, and a click on a pane plays that player\'s sound', async () => {
  await page.click('#theater [data-rfollow="split"]');
  await page.evaluate(() => __spectateReplay.state.obj.play());
  const panes = await until(() => page.evaluate(() => {
    const c = document.querySelector('#theater .th-canvas');
    return c.__split && c.__split.panes.length === 2 ? c.__split.panes.map((p) => p.pane.id) : null;
  }), 'two panes drawn', 10000);
  assert.deepEqual(panes, [1, 2]);
  assert.equal(await page.evaluate(() => __spectateReplay.state.follow), 1, 'the first player is heard at first');
  const box = await page.locator('#theater .th-canvas').boundingBox();
  await page.mouse.click(box.x + box.width * 0.75, box.y + box.height * 0.6);
  assert.equal(await page.evaluate(() => __spectateReplay.state.follow), 2);
  // Each pane has its cursor drawn.
  const lit = await page.evaluate(() => {
    const c = document.querySelector('#theater .th-canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const half = (from, to) => { let n = 0; for (let y = 0; y < c.height; y += 2) for (let x = from; x < to; x += 2) if (d[(y * c.width + x) * 4 + 3] > 0) n++; return n; };
    return [half(0, c.width >> 1), half(c.width >> 1, c.width)];
  });
  assert.ok(lit[0] > 0 && lit[1] > 0, String(lit));
});
