// Server notices with the restart countdown, banners over the game and pop-up cards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, SharedStorage } from './hub-page.mjs';

// A hub whose /api/app/version answers from `version` (changeable by the test).
async function hubWithNotice(version, opts = {}) {
  const api = serviceTable({ 'GET /api/app/version': () => version.reply });
  const h = await openHub({ ...opts, commands: { backend_request: api, ...(opts.commands || {}) } });
  return h;
}
const banners = (h) => h.bus.callsOf('banner_show').map((c) => c.args.text);
const cards = (h, id) => h.bus.sent('notice-push').map((e) => e.payload).filter((c) => !id || c.id === id);

test('the strip joins the countdown and the announcement and hides without either', async () => {
  const version = { reply: { announcement: 'Maintenance tonight' } };
  const h = await hubWithNotice(version);
  await h.clock.tick(2000);
  await h.clock.tick(1000);
  assert.equal(h.$('#notice-msg').textContent, 'Maintenance tonight');
  version.reply = { announcement: 'Maintenance tonight', restart_at: h.clock.now + 61400 };
  await h.clock.tick(30000);
  assert.match(h.$('#notice-msg').textContent, /^Server restarting in 0:3\d — .*  ·  Maintenance tonight$/);
  version.reply = {};
  await h.clock.tick(30000);
  assert.equal(h.$('#notice').hidden, true);
  h.close();
});

test('a failed notice request keeps the last notice', async () => {
  let fail = false;
  const api = serviceTable({ 'GET /api/app/version': () => (fail ? { status: 500, body: {} } : { announcement: 'Hello' }) });
  const h = await openHub({ commands: { backend_request: api } });
  await h.clock.tick(3000);
  fail = true;
  await h.clock.tick(31000);
  assert.equal(h.$('#notice-msg').textContent, 'Hello');
  h.close();
});

test('an announcement becomes a card once per text, also across restarts of the program', async () => {
  const storage = new SharedStorage({ lang: 'en' });
  const text = 'New season starts Friday\n\nRanked resets.\nBring friends.';
  const version = { reply: { announcement: text } };
  const h = await hubWithNotice(version, { storage });
  await h.clock.tick(3000);
  assert.deepEqual(cards(h, 'ann'), [{ id: 'ann', icon: '📢', title: 'New season starts Friday', text: 'Ranked resets. Bring friends.', ttl: 20000, actions: [] }]);
  await h.clock.tick(60000);
  assert.equal(cards(h, 'ann').length, 1);
  h.close();
  const again = await hubWithNotice(version, { storage });
  await again.clock.tick(3000);
  assert.equal(cards(again, 'ann').length, 0);
  assert.equal(again.$('#notice-msg').textContent, text, 'it stays in the strip');
  again.close();
});

test('a long one-line announcement: title its first 90 characters, text the next 160', async () => {
  const line = 'x'.repeat(90) + 'y'.repeat(200);
  const h = await hubWithNotice({ reply: { announcement: line } });
  await h.clock.tick(3000);
  const [card] = cards(h, 'ann');
  assert.equal(card.title, 'x'.repeat(90));
  assert.equal(card.text, 'y'.repeat(160));
  h.close();
});

test('banners: dropped during play, shown otherwise, handed to the stream when exclusive fullscreen blocks them', async () => {
  let shows = true;
  const h = await openHub({ commands: { banner_show: () => shows } });
  const seen = [];
  h.win.addEventListener('banner', () => seen.push(h.win.__banner));
  h.win.__osuState = 2;
  assert.equal(h.win.__restarting('during play', 3000), false);
  await h.clock.tick(10000);
  assert.equal(h.bus.callsOf('banner_show').length, 0, 'not queued for later');
  h.win.__osuState = 0;
  assert.equal(h.win.__restarting('shown', 3000), true);
  await h.clock.tick(0);
  assert.deepEqual(seen, []);
  shows = false;
  h.win.__restarting('inside the game', 5000);
  await h.clock.tick(0);
  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [{ text: 'inside the game', until: h.clock.now + 5000 }]);
  h.close();
});

test('a restart said by the program gives "back" on the next start only within 5 minutes', async () => {
  for (const [ago, want] of [[60000, true], [299000, true], [301000, false]]) {
    const storage = new SharedStorage({ lang: 'en' });
    const h = await openHub({ storage });
    storage.data.set('restart_note', String(h.clock.now + 6000 - ago)); // read 6 s after load
    await h.clock.tick(6000);
    assert.equal(banners(h).includes('✓ Mireloquin is back'), want, String(ago));
    assert.equal(storage.data.has('restart_note'), false);
    h.close();
  }
});

test('pop-up cards: dropped under do-not-disturb, held during play and tried every 5 s, urgent ones go at once', async () => {
  const version = { reply: { announcement: 'one' } };
  const h = await hubWithNotice(version);
  h.win.__dnd = true;
  await h.clock.tick(3000);
  assert.equal(cards(h, 'ann').length, 0, 'dropped, not held');
  h.win.__dnd = false;
  h.win.__osuState = 2;
  version.reply = { announcement: 'two' };
  await h.clock.tick(30000);
  assert.equal(cards(h, 'ann').length, 0);
  await h.clock.tick(12000);
  assert.equal(cards(h, 'ann').length, 0);
  h.win.__osuState = 7;
  await h.clock.tick(5000);
  assert.deepEqual(cards(h, 'ann').map((c) => c.title), ['two']);
  h.close();
});

test('the toast: one line at a time for 3.6 s, in the error look when bad, and over the game too', async () => {
  const h = await openHub();
  h.win.__say('Joined the room');
  await h.clock.tick(2000);
  h.win.__say('Could not join', true);
  const toast = h.$('#hub-toast');
  assert.equal(toast.textContent, 'Could not join');
  assert.equal(toast.classList.contains('bad'), true);
  await h.clock.tick(3599);
  assert.equal(toast.hidden, false, 'the newer line keeps its own 3.6 s');
  await h.clock.tick(1);
  assert.equal(toast.hidden, true);
  assert.deepEqual(h.bus.callsOf('toast_overlay').map((c) => c.args.text), ['✓ Joined the room', '✕ Could not join']);
  h.close();
});
