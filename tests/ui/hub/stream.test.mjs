// The hub's stream card and its feed of the stream server, on a fake clock with fake commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';

function setup({ info = {}, layout = {}, storage = {}, run = null } = {}) {
  const state = {
    info: { port: 24061, key: 'abcdef0123456789abcdef01', enabled: false, w: 1920, h: 1080, sf: 1.25,
      has_token: true, has_state: true, ...info },
  };
  const order = [];
  const bus = createBus({
    commands: {
      stream_info: () => ({ ...state.info }),
      stream_set_enabled: (a) => { state.info.enabled = a.on; return null; },
      stream_set_token: (a) => { order.push('token:' + a.token); return null; },
      stream_push: (a) => { order.push('state'); return null; },
      get_overlay_cfg: () => layout,
      open_url: () => null,
      copy_text: () => null,
    },
  });
  const clock = new FakeClock();
  const store = new SharedStorage();
  const page = openWindow({
    bus, clock, storage: store, html: '<div id="ov-stream"></div>',
    scripts: ['config.js', 'shared.js', 'stream.js'],
    before(win) {
      for (const [k, v] of Object.entries(storage)) win.localStorage.setItem(k, v);
      win.WIDGET_INFO = { pp: 'Live pp', acc: 'Accuracy' };
      if (run) win.Run = run;
    },
  });
  const pushes = () => bus.callsOf('stream_push').map((c) => JSON.parse(c.args.json));
  return { bus, clock, page, state, order, pushes, card: () => page.document.getElementById('ov-stream') };
}

test('switched off: the card says so and nothing is pushed, whatever changes', async (t) => {
  const s = setup();
  t.after(() => s.bus.close());
  await s.clock.tick(10);
  assert.match(s.card().textContent, /^On stream \(OBS\)Off: nothing runs\. Turn it on while you stream with OBS/);
  assert.equal(s.card().querySelector('#st-on').checked, false);
  s.page.window.dispatchEvent(new s.page.window.Event('banner'));
  s.bus.broadcast('notice-push', { id: 'a', title: 't' });
  await s.clock.tick(5000);
  assert.equal(s.bus.callsOf('stream_push').length, 0);
  assert.equal(s.bus.callsOf('stream_set_token').length, 0);
});

test('switched on: token, state, token every second with the page state in its order', async (t) => {
  const run = { state: { target: 100, plays: [] }, weighted: () => 41.5, live: () => 42, subscribe(fn) { this.fn = fn; } };
  const s = setup({
    info: { enabled: true }, run,
    layout: { live: { enabled: true, fx: 0.1, fy: 0.2, ax: 0, ay: 0 }, run: { enabled: true, mon: 'HDMI-1' } },
    storage: { token: 'tok', scale_live: '1.5', scale_run: 'abc', stream_zoom: '150', active_room: 'R-1' },
  });
  t.after(() => s.bus.close());
  await s.clock.tick(10);
  const first = s.pushes()[0];
  assert.deepEqual(Object.keys(first), ['opts', 'scales', 'layout', 'zoom', 'active_room', 'run', 'party', 'feed', 'notices', 'banner']);
  assert.equal(first.scales.live, 1.5);
  assert.equal(first.scales.run, 1);
  assert.equal(first.scales.pp, 1, 'the elements of the overlay list are there too');
  assert.ok(first.opts.acc && first.opts.live);
  assert.equal(first.zoom, 1.5);
  assert.equal(first.active_room, 'R-1');
  assert.deepEqual(first.run, { target: 100, plays: [], weighted: 41.5, live: 42 });
  assert.equal(first.party, null);
  assert.equal(first.banner, null);
  assert.deepEqual(s.order.slice(0, 3), ['token:tok', 'state', 'token:tok']);
  const before = s.pushes().length;
  await s.clock.tick(3000);
  assert.ok(s.pushes().length - before >= 3, 'one push a second');
  // A burst of changes joins one push 30 ms later.
  const n = s.pushes().length;
  run.fn();
  s.page.window.dispatchEvent(new s.page.window.Event('banner'));
  run.fn();
  await s.clock.tick(29);
  assert.equal(s.pushes().length, n);
  await s.clock.tick(1);
  assert.equal(s.pushes().length, n + 1);
  // The card: the game's size, the scale, the addresses and the count of overlays on stream.
  const text = s.card().textContent;
  assert.match(text, /its Width and Height set to your game's size: 1920 × 1080\. Copy it from here/);
  assert.match(text, /Display scale 125%: drag it/);
  assert.match(text, /^On stream \(OBS\)In OBS/);
  assert.match(text, /1 of your overlays are on stream/);
  assert.match(text, /✓ The stream pages share your sign-in\. ✓ Overlay data reaches them\./);
  assert.match(text, /The addresses hold a private key: keep them off stream\.$/);
  const copies = Array.from(s.card().querySelectorAll('[data-copy]'), (b) => b.getAttribute('data-copy'));
  assert.equal(copies[0], 'http://127.0.0.1:24061/all.html?k=abcdef0123456789abcdef01');
  assert.equal(copies.length, 11);
  assert.equal(copies[1], 'http://127.0.0.1:24061/index.html?w=live&k=abcdef0123456789abcdef01');
  assert.equal(copies[10], 'http://127.0.0.1:24061/gadget.html?w=combo&k=abcdef0123456789abcdef01');
  assert.equal(s.card().querySelector('[data-open]').getAttribute('data-open'),
    'http://127.0.0.1:24061/all.html?k=abcdef0123456789abcdef01&preview=1');
  assert.equal(s.card().querySelector('#st-zoom').value, '150');
  assert.equal(s.card().querySelector('#st-zoomv').textContent, '150%');
});

test('the slider stores its value and the next push carries it', async (t) => {
  const s = setup({ info: { enabled: true, w: 0, h: 1080, has_token: false, has_state: false } });
  t.after(() => s.bus.close());
  await s.clock.tick(10);
  assert.match(s.card().textContent, /its Width and Height set to your game's size \(start osu! to see it here\)\./);
  assert.match(s.card().textContent, /✗ The stream pages are not signed in: sign in on the Account tab\. … Overlay data is starting\./);
  // Signed in elsewhere, the stream pages get the token: the card says so within a beat.
  s.state.info.has_token = true;
  s.state.info.has_state = true;
  await s.clock.tick(3100);
  assert.match(s.card().textContent, /✓ The stream pages share your sign-in\. ✓ Overlay data reaches them\./);
  const zoom = s.card().querySelector('#st-zoom');
  zoom.value = '150';
  zoom.dispatchEvent(new s.page.window.Event('input'));
  await s.clock.tick(1);
  assert.equal(s.page.window.localStorage.getItem('stream_zoom'), '150');
  assert.equal(s.pushes().at(-1).zoom, 1.5);
});

test('pop-up cards: one per id, the later kept with a new rev; expired ones leave the next push', async (t) => {
  const s = setup({ info: { enabled: true } });
  t.after(() => s.bus.close());
  await s.clock.tick(10);
  s.bus.broadcast('notice-push', { id: 'a', icon: 'i', title: 'one', text: 'x', ttl: 1000 });
  await s.clock.tick(5);
  s.bus.broadcast('notice-push', { id: 'a', icon: 'i', title: 'two', text: 'y', ttl: 1000 });
  s.bus.broadcast('notice-push', { id: 'b', title: 'long' });
  await s.clock.tick(40);
  const cards = s.pushes().at(-1).notices;
  assert.deepEqual(cards.map((c) => [c.id, c.title]), [['a', 'two'], ['b', 'long']]);
  assert.equal(cards[0].until - cards[0].rev, 1000);
  assert.equal(cards[1].until - cards[1].rev, 8000);
  await s.clock.tick(2000);  // the next timed push after its second is up
  assert.deepEqual(s.pushes().at(-1).notices.map((c) => c.id), ['b']);
  s.bus.broadcast('notice-drop', 'b');
  await s.clock.tick(40);
  assert.deepEqual(s.pushes().at(-1).notices, []);
});

test('switched on elsewhere: within three seconds the script notices and pushes; a busy range is told', async (t) => {
  const s = setup();
  t.after(() => s.bus.close());
  await s.clock.tick(10);
  s.state.info.enabled = true;
  await s.clock.tick(3000);
  assert.ok(s.pushes().length >= 1);
  assert.match(s.card().textContent, /All overlays game size/, 'the card is drawn again to show the stream on');
  assert.equal(s.card().querySelector('#st-on').checked, true);
  // The switch from the card, with no port to be had.
  s.state.info.enabled = false;
  await s.clock.tick(3000);
  s.state.info.port = 0;
  const box = s.card().querySelector('#st-on');
  box.checked = true;
  box.dispatchEvent(new s.page.window.Event('change'));
  await s.clock.tick(300 + 7 * 400);
  assert.deepEqual(s.bus.callsOf('stream_set_enabled').map((c) => c.args), [{ on: true }]);
  assert.match(s.card().textContent, /The local server could not start \(ports 24060–24069 are busy\)\.$/);
});

test('the count leaves out overlays on another monitor and those kept off OBS', async (t) => {
  const s = setup({
    info: { enabled: true },
    layout: {
      live: { enabled: true }, board: { enabled: true, mon: 'DP-2' }, run: { enabled: true }, keys: { enabled: false },
    },
    storage: { opts_run: JSON.stringify({ obs: false }) },
  });
  t.after(() => s.bus.close());
  await s.clock.tick(10);
  assert.match(s.card().textContent, /1 of your overlays are on stream/);
  await flush();
});
