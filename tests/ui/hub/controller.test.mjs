// The hub controller's core: tabs and their keys, window modes and hiding, Quit, the network bar
// and the one-time migrations of page storage.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, SharedStorage } from './hub-page.mjs';

const key = (h, code, mods = {}) => {
  const e = new h.win.KeyboardEvent('keydown', { code, key: code.replace(/^Digit/, ''), bubbles: true, cancelable: true, ...mods });
  h.doc.dispatchEvent(e);
  return e;
};
const activeTab = (h) => h.$('.tab.active').getAttribute('data-tab');
const shownPane = (h) => Array.from(h.doc.querySelectorAll('section.pane')).filter((p) => !p.hidden).map((p) => p.id);

test('Alt with a digit opens the n-th visible tab; other key mixes do nothing', async () => {
  const cases = [
    [{ altKey: true }, 'Digit1', 'home', true],
    [{ altKey: true }, 'Digit5', 'ranked', true], // hidden Stream and Stats are not counted
    [{ altKey: true }, 'Digit9', 'lobbies', true],
    [{ altKey: true }, 'Digit0', 'home', false],
    [{ altKey: true, ctrlKey: true }, 'Digit3', 'home', false],
    [{ altKey: true, shiftKey: true }, 'Digit3', 'home', false],
    [{}, 'Digit3', 'home', false],
  ];
  for (const [mods, code, want, handled] of cases) {
    const h = await openHub();
    const e = key(h, code, mods);
    assert.equal(activeTab(h), want, JSON.stringify(mods) + ' ' + code);
    assert.equal(e.defaultPrevented, handled, 'default action of ' + code);
    assert.deepEqual(shownPane(h), ['tab-' + want]);
    h.close();
  }
});

test('the first nine visible tabs carry their Alt key in the title', async () => {
  const h = await openHub();
  const titles = Array.from(h.doc.querySelectorAll('.tab')).map((t) => [t.getAttribute('data-tab'), t.title]);
  const marked = titles.filter(([, t]) => / · Alt\+\d$/.test(t)).map(([n]) => n);
  assert.deepEqual(marked, ['home', 'replays', 'watch', 'skins', 'ranked', 'run', 'boards', 'duels', 'lobbies']);
  assert.equal(titles.find(([n]) => n === 'ranked')[1], 'Ranked 1v1 and 2v2 matches with an Elo rating · Alt+5');
  h.close();
});

test('the saved tab comes back after load; one that no longer exists leaves Home', async () => {
  for (const [saved, want] of [['boards', 'boards'], ['gone-tab', 'home'], [null, 'home']]) {
    const h = await openHub({ storage: saved ? { hub_tab: saved } : {} });
    assert.equal(activeTab(h), want, String(saved));
    h.close();
  }
});

test('a tab click is remembered; Stream and Stats keep their side-bar tab lit', async () => {
  const h = await openHub();
  h.$('#watch-stream').click();
  assert.deepEqual(Array.from(h.doc.querySelectorAll('.tab.active')).map((t) => t.dataset.tab).sort(), ['stream', 'watch']);
  assert.deepEqual(shownPane(h), ['tab-stream']);
  assert.equal(h.storage.data.get('hub_tab'), 'stream');
  h.$('#stream-back').click();
  assert.deepEqual(shownPane(h), ['tab-watch']);
  h.$('.tab[data-tab="replays"]').click();
  h.doc.querySelector('.tab[data-tab="stats"]').click();
  assert.deepEqual(Array.from(h.doc.querySelectorAll('.tab.active')).map((t) => t.dataset.tab).sort(), ['replays', 'stats']);
  h.$('#stats-back').click();
  assert.equal(activeTab(h), 'replays');
  h.close();
});

test('window mode follows hub_mode and the hub-mode event', async () => {
  const h = await openHub({ commands: { hub_mode: () => 'window' } });
  assert.equal(h.doc.body.classList.contains('win'), true);
  h.bus.deliver('hub', 'hub-mode', 'overlay');
  await h.clock.tick(0);
  assert.equal(h.doc.body.classList.contains('win'), false);
  h.close();
});

test('the page is a window until hub_mode answers, and the panel once it answers so', async () => {
  let answer;
  const h = await openHub({ commands: { hub_mode: () => new Promise((resolve) => { answer = resolve; }) } });
  assert.equal(h.doc.body.classList.contains('win'), true, 'before the answer');
  key(h, 'Escape');
  await h.clock.tick(1000);
  assert.equal(h.bus.callsOf('close_hub').length, 0, 'a window keeps Escape for its page');
  answer('overlay');
  await h.clock.tick(0);
  assert.equal(h.doc.body.classList.contains('win'), false, 'the panel');
  key(h, 'Escape');
  await h.clock.tick(1000);
  assert.equal(h.bus.callsOf('close_hub').length, 1, 'the panel closes on Escape');
  h.close();
});

test('Escape hides the panel only in the panel mode and while the wizard is closed', async () => {
  const cases = [['overlay', true, 1], ['window', true, 0], ['overlay', false, 0]];
  for (const [mode, wizardHidden, calls] of cases) {
    const h = await openHub({ commands: { hub_mode: () => mode } });
    h.$('#wiz').hidden = wizardHidden;
    key(h, 'Escape');
    await h.clock.tick(1000);
    assert.equal(h.bus.callsOf('close_hub').length, calls, mode + ' wizard hidden ' + wizardHidden);
    h.close();
  }
});

test('two hide requests during the fade call close_hub once, 130 ms after the fade starts', async () => {
  const h = await openHub();
  h.$('#backdrop').click();
  assert.equal(h.$('.stack').classList.contains('leave'), true);
  assert.equal(h.doc.body.classList.contains('leave'), true);
  key(h, 'Escape');
  h.$('#hub-close').click();
  await h.clock.tick(120);
  assert.equal(h.bus.callsOf('close_hub').length, 0);
  await h.clock.tick(20);
  assert.equal(h.bus.callsOf('close_hub').length, 1);
  await h.clock.tick(230);
  assert.equal(h.$('.stack').classList.contains('leave'), true, 'classes stay until 250 ms after the command settled');
  await h.clock.tick(30);
  assert.equal(h.$('.stack').classList.contains('leave'), false);
  h.$('#hub-close').click();
  await h.clock.tick(200);
  assert.equal(h.bus.callsOf('close_hub').length, 2, 'a later hide goes through');
  h.close();
});

test('a hidden page or reduced motion closes at once', async () => {
  const h = await openHub({ before(win) { win.matchMedia = () => ({ matches: true }); } });
  h.$('#hub-close').click();
  await h.clock.tick(0);
  assert.equal(h.bus.callsOf('close_hub').length, 1);
  assert.equal(h.$('.stack').classList.contains('leave'), false);
  h.close();
});

test('showing replays the entrance, at most once per 400 ms, and cancels a pending hide', async () => {
  const h = await openHub();
  const entered = [];
  h.win.addEventListener('hub-shown', () => entered.push(h.clock.now));
  h.$('#hub-close').click();
  h.bus.deliver('hub', 'win-visible', true);
  await h.clock.tick(0);
  assert.equal(entered.length, 1);
  assert.equal(h.$('.stack').classList.contains('enter'), true);
  assert.equal(h.$('.stack').classList.contains('leave'), false);
  await h.clock.tick(200);
  assert.equal(h.bus.callsOf('close_hub').length, 0, 'the hide was cancelled');
  h.bus.deliver('hub', 'win-visible', true);
  await h.clock.tick(0);
  await h.clock.tick(250);
  assert.equal(h.$('.stack').classList.contains('enter'), false, 'enter removed 400 ms after the first entrance');
  h.bus.deliver('hub', 'win-visible', false);
  await h.clock.tick(0);
  assert.equal(entered.length, 2, 'every shown event reaches Home');
  h.close();
});

test('the title-bar buttons minimise, maximise and hide', async () => {
  const h = await openHub({ commands: { hub_mode: () => 'window' } });
  h.$('[data-win="min"]').click();
  h.$('[data-win="max"]').click();
  await h.clock.tick(0);
  assert.deepEqual(h.bus.windowCalls.map((c) => c.method), ['minimize', 'toggleMaximize']);
  h.$('[data-win="close"]').click();
  await h.clock.tick(200);
  assert.equal(h.bus.callsOf('close_hub').length, 1);
  h.close();
});

test('Quit reads Zamknij in Polish and quits', async () => {
  const h = await openHub({ storage: { lang: 'pl' } });
  assert.equal(h.$('#quit-app span').textContent, 'Zamknij');
  h.win.I18N.set('en');
  assert.equal(h.$('#quit-app span').textContent, 'Quit');
  h.$('#quit-app').click();
  await h.clock.tick(0);
  assert.equal(h.bus.callsOf('quit_app').length, 1);
  h.close();
});

test('the network bar shows while the service is unreachable and says Back online for 1.8 s', async () => {
  const h = await openHub();
  const net = (down) => h.win.dispatchEvent(new h.win.CustomEvent('net', { detail: { down } }));
  net(true);
  const bar = h.$('#net-bar');
  assert.equal(bar.textContent, "Can't reach the server. Retrying…");
  assert.equal(bar.classList.contains('show'), true);
  net(false);
  assert.equal(bar.textContent, 'Back online');
  await h.clock.tick(1799);
  assert.equal(bar.classList.contains('show'), true);
  await h.clock.tick(1);
  assert.equal(bar.classList.contains('show'), false);
  assert.equal(bar.textContent, "Can't reach the server. Retrying…");
  net(true);
  assert.equal(h.doc.querySelectorAll('#net-bar').length, 1);
  h.close();
});

test('the legal links and Open website open the service address', async () => {
  const h = await openHub();
  h.$('[data-legal-url="/privacy"]').click();
  h.$('#open-site').click();
  await h.clock.tick(0);
  assert.deepEqual(h.bus.callsOf('open_url').map((c) => c.args.url), ['http://127.0.0.1:9/privacy', 'http://127.0.0.1:9']);
  h.close();
});

test('fresh storage: the migrations leave the board on song select and switch on two overlays; a second load changes nothing', async () => {
  const h = await openHub();
  const opts = (label) => JSON.parse(h.storage.data.get('opts_' + label));
  assert.deepEqual(opts('board').screens, ['select']);
  assert.equal(opts('board').show, 'custom');
  const bp = opts('boardplay');
  assert.deepEqual([bp.show, bp.screens, bp.look, bp.alpha, bp.bare, bp.avatars], ['custom', ['playing'], 'compact', 80, false, true]);
  assert.deepEqual(h.bus.callsOf('set_widget_enabled').map((c) => c.args), [
    { label: 'boardplay', enabled: true }, { label: 'notice', enabled: true }]);
  for (const m of ['mig_board_screens', 'mig_board_split', 'mig_boardplay_default']) assert.equal(h.storage.data.get(m), '1');
  const before = new Map(h.storage.data);
  h.storage.data.set('opts_board', JSON.stringify({ ...opts('board'), screens: ['playing', 'select'] }));
  h.close();
  const again = await openHub({ storage: h.storage });
  assert.equal(again.bus.callsOf('set_widget_enabled').length, 0);
  assert.deepEqual(JSON.parse(again.storage.data.get('opts_board')).screens, ['playing', 'select'], "the player's later choice stays");
  assert.equal(again.storage.data.get('mig_boardplay_default'), before.get('mig_boardplay_default'));
  again.close();
});

test('storage that cannot be written switches no overlay, so the migration runs next time', async () => {
  const broken = new SharedStorage();
  broken.broken = true;
  const b = await openHub({ storage: broken });
  assert.equal(b.bus.callsOf('set_widget_enabled').length, 0);
  assert.deepEqual(b.errors, []);
  b.close();
});
