// The spectator chat in jsdom: lines kept and dropped, sticking to the bottom, moderation, the
// refusals it shows, and a line that could not be sent staying in the field.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow } from '../../fakes/pages.mjs';

function chat({ me = 7, sendOk = true, title } = {}) {
  const page = openWindow({ scripts: ['config.js', 'shared.js', 'spectate-chat.js'] });
  const w = page.window;
  const sent = [];
  const got = [];
  const box = w.SpectateChat.create(w.document.body, { send: (m) => { sent.push(JSON.parse(JSON.stringify(m))); return sendOk; }, me: () => me, title, onMessage: (l, mine) => got.push([l.text, mine]) });
  const q = (s) => box.el.querySelector(s);
  const lines = () => Array.from(box.el.querySelectorAll('.sc-line'), (l) => l.textContent);
  const type = (text) => { q('input').value = text; q('form').dispatchEvent(new w.Event('submit', { cancelable: true })); };
  return { page, w, box, sent, got, q, lines, type };
}
const line = (mid, uid = 1, text = 'hi ' + mid) => ({ t: 'chat', ch: 'user:5', mid, uid, name: 'P' + uid, text, at: 0 });

test('the 151st line drops the first; a log of 200 shows the newest 150', () => {
  const c = chat();
  c.box.setChannel('user:5');
  for (let i = 1; i <= 151; i++) c.box.handle(line(i));
  assert.equal(c.lines().length, 150);
  assert.equal(c.lines()[0], 'P1: hi 2');
  c.box.handle({ t: 'chatlog', ch: 'user:5', msgs: Array.from({ length: 200 }, (_, i) => line(i)) });
  assert.deepEqual([c.lines().length, c.lines()[0]], [150, 'P1: hi 50']);
});

test('a reader scrolled up stays put for others\' lines, not for their own', () => {
  const c = chat();
  c.box.setChannel('user:5');
  const log = c.q('.sc-log');
  Object.defineProperty(log, 'scrollHeight', { get: () => 1000 });
  Object.defineProperty(log, 'clientHeight', { get: () => 200 });
  log.scrollTop = 100;
  c.box.handle(line(1, 2));
  assert.equal(log.scrollTop, 100);
  c.box.handle(line(2, 7));
  assert.equal(log.scrollTop, 1000);
  log.scrollTop = 760;
  c.box.handle(line(3, 2));
  assert.equal(log.scrollTop, 1000, 'within 48 px sticks');
  assert.deepEqual(c.got.map((g) => g[1]), [false, true, false]);
});

test('sending: trimmed, the field emptied when it went, kept with a red line when it did not', () => {
  const c = chat();
  c.box.setChannel('duel:AB');
  c.type('  gg  ');
  assert.deepEqual(c.sent, [{ t: 'chat', ch: 'duel:AB', text: 'gg' }]);
  assert.equal(c.q('input').value, '');
  c.type('   ');
  assert.equal(c.sent.length, 1);
  const off = chat({ sendOk: false });
  off.box.setChannel('duel:AB');
  off.type('are you there');
  assert.equal(off.q('input').value, 'are you there');
  const red = off.box.el.querySelector('.sc-sys.bad');
  assert.equal(red.textContent, 'Not connected: your message was not sent.');
  const none = chat();
  none.type('x');
  assert.equal(none.sent.length, 0, 'no channel, nothing sent');
});

test('the chat switched off: by the player, by the server, and a moderator writes on', () => {
  const c = chat();
  c.box.setChannel('user:5');
  c.box.handle({ t: 'subbed', ch: 'user:5', chat: false });
  assert.equal(c.q('.sc-note').textContent, 'Spectator chat is switched off on this server.');
  assert.equal(c.q('input').disabled, true);
  c.box.handle({ t: 'subbed', ch: 'user:5', chat: true, slow: 10 });
  assert.equal(c.q('input').placeholder, 'Slow mode: a message every 10 s');
  assert.equal(c.box.handle({ t: 'stream', ch: 'user:5', chat: false }), true);
  assert.equal(c.q('.sc-note').textContent, 'The player turned the chat off.');
  const m = chat();
  m.box.setChannel('user:5', { mod: true });
  assert.equal(m.box.handle({ t: 'stream', ch: 'user:5', chat: false }), false);
  assert.equal(m.q('input').disabled, false);
});

test('refusals about the chat are red lines; others go back to the caller', () => {
  const c = chat();
  c.box.setChannel('user:5');
  const cases = [['You are sending messages too fast', true], ['Slow mode: wait 3 s', true], ['Watch this first', true], ['That map is not ranked', false], ['You cannot mute the player', true]];
  for (const [error, taken] of cases) assert.equal(c.box.handle({ t: 'err', ch: 'user:5', error }), taken, error);
  assert.equal(c.box.handle({ t: 'err', ch: 'user:6', error: 'chat' }), false, 'another channel');
});

test('moderation sends delete and mute; mutes read in minutes or hours', () => {
  const c = chat();
  c.box.setChannel('user:5', { mod: true });
  c.box.handle(line(9, 3, 'spam'));
  c.q('.sc-mod').click();
  const buttons = Array.from(c.box.el.querySelectorAll('.sc-menu button'));
  assert.deepEqual(buttons.map((b) => b.textContent), ['Delete', 'Mute 5 min', '1 hour', '1 day', 'For good']);
  buttons[0].click();
  c.q('.sc-mod').click();
  c.box.el.querySelectorAll('.sc-menu button')[4].click();
  assert.deepEqual(c.sent, [{ t: 'chatmod', ch: 'user:5', act: 'del', mid: 9 }, { t: 'chatmod', ch: 'user:5', act: 'mute', uid: 3, ms: 0 }]);
  const now = c.w.Date.now();
  for (const [ahead, text] of [[90 * 60000, 'You are muted in this chat for 2 h.'], [30000, 'You are muted in this chat for 1 min.'], [0, 'You are muted in this chat.']]) {
    c.box.handle({ t: 'chatmuted', ch: 'user:5', uid: 7, until: ahead ? now + ahead : 0 });
    assert.equal(c.lines().at(-1), text);
  }
  c.box.handle({ t: 'chatmuted', ch: 'user:5', uid: 3 });
  assert.equal(c.lines().at(-1), 'A viewer was muted.');
});

test('hostile names and texts stay text; one id keeps one colour', () => {
  const c = chat();
  c.box.setChannel('user:5');
  c.box.handle({ t: 'chat', ch: 'user:5', mid: 1, uid: 3, name: '<img src=x onerror=alert(1)>', text: "'<b>x</b>" });
  assert.equal(c.box.el.querySelector('img'), null);
  assert.equal(c.lines()[0], "<img src=x onerror=alert(1)>: '<b>x</b>");
  assert.equal(c.w.SpectateChat.colorOf(3), c.w.SpectateChat.colorOf(13));
  assert.equal(c.w.SpectateChat.colorOf('x'), '#ff7eb6');
  assert.equal(c.w.SpectateChat.esc(`&<>"'`), '&amp;&lt;&gt;&quot;&#39;');
});
