// The server's restart countdown: which marks are said, when, and never during a map.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable } from './hub-page.mjs';

// A hub whose /api/app/version answers from `version` (changeable by the test).
async function hubWithNotice(version, opts = {}) {
  const api = serviceTable({ 'GET /api/app/version': () => version.reply });
  const h = await openHub({ ...opts, commands: { backend_request: api, ...(opts.commands || {}) } });
  return h;
}
const banners = (h) => h.bus.callsOf('banner_show').map((c) => c.args.text);

test('a restart 250 s ahead is announced at 300 s (as 4 min) at once, then at 120, 60, 30 and 10 s', async () => {
  const version = { reply: {} };
  const h = await hubWithNotice(version);
  version.reply = { restart_at: h.clock.now + 2000 + 250000 };
  await h.clock.tick(2000);
  await h.clock.tick(1000);
  assert.deepEqual(banners(h), ['⚠ The server restarts in 4 min: your run is saved']);
  assert.equal(h.bus.callsOf('banner_show')[0].args.ms, 7000);
  assert.match(h.$('#notice-msg').textContent, /^Server restarting in 4:0\d — your run and scores are saved, the app reconnects by itself\.$/);
  assert.equal(h.$('#notice').hidden, false);
  await h.clock.tick(250000);
  assert.deepEqual(banners(h), [
    '⚠ The server restarts in 4 min: your run is saved',
    '⚠ The server restarts in 2 min: your run is saved',
    '⚠ The server restarts in 1 min: your run is saved',
    '⚠ The server restarts in 30 s: your run is saved',
    '⚠ The server restarts in 10 s: your run is saved',
    '⚠ The server is restarting: back in a moment',
  ]);
  assert.equal(h.bus.callsOf('banner_show').at(-1).args.ms, 8000);
  h.close();
});

test('a restart 100 s ahead starts at the 120 s mark; nothing during play, only the current mark after', async () => {
  const version = { reply: {} };
  const h = await hubWithNotice(version);
  version.reply = { restart_at: h.clock.now + 2000 + 100000 };
  await h.clock.tick(2000);
  await h.clock.tick(1000);
  assert.deepEqual(banners(h), ['⚠ The server restarts in 2 min: your run is saved']);
  h.win.__osuState = 2;
  await h.clock.tick(75000); // 25 s left: the 60 and 30 s marks pass during the map
  assert.equal(banners(h).length, 1);
  h.win.__osuState = 5;
  await h.clock.tick(1000);
  assert.equal(banners(h).length, 2);
  assert.match(banners(h)[1], /^⚠ The server restarts in 2\d s: your run is saved$/);
  await h.clock.tick(20000);
  assert.deepEqual(banners(h).slice(2), ['⚠ The server restarts in 10 s: your run is saved'], 'the missed 60 s mark never comes');
  h.close();
});
