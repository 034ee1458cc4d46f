// Notification cards: pushes, drops, clicks and time, and what the window shows and sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { openOverlay } from './open.mjs';

function open() {
  const bus = createBus({ commands: { set_hit_regions: () => null } });
  const clock = new FakeClock();
  const errors = [];
  const page = openOverlay({ bus, file: 'notice.html', label: 'notice', storage: new SharedStorage(), clock, errors });
  const cards = () => Array.from(page.document.querySelectorAll('.notice-w > .nt-card')).map((c) => c.getAttribute('data-card'));
  const card = (id) => page.document.querySelector(`.nt-card[data-card="${id}"]`);
  const click = (id, act) => card(id).querySelector(`[data-act="${act}"]`).dispatchEvent(new page.window.MouseEvent('click', { bubbles: true }));
  const push = (c) => bus.deliver('notice', 'notice-push', c);
  return { bus, clock, page, cards, card, click, push, errors, away: () => page.document.body.classList.contains('ov-away') };
}
const invite = (id, extra = {}) => ({ id, icon: '⚔', title: 'Duel from ' + id, text: '1v1', ttl: 90000,
  actions: [{ id: 'a', label: 'Accept', primary: true }, { id: 'd', label: 'Decline' }], ...extra });

test('card sequences: four newest drawn, replaced ids move to the end, time runs out', async () => {
  const cases = [
    ['five pushed: the four newest, oldest first', (t) => { for (const id of ['a', 'b', 'c', 'd', 'e']) t.push({ id, title: id, ttl: 0 }); },
      ['b', 'c', 'd', 'e']],
    ['closing the newest brings the oldest back', async (t) => {
      for (const id of ['a', 'b', 'c', 'd', 'e']) t.push({ id, title: id, ttl: 0 });
      await flush();
      t.click('e', 'x');
    }, ['a', 'b', 'c', 'd']],
    ['a pushed id moves to the newest place', (t) => { for (const id of ['a', 'b', 'a']) t.push({ id, title: id, ttl: 0 }); }, ['b', 'a']],
    ['a drop removes its card', async (t) => {
      t.push({ id: 'a', title: 'a' });
      t.push({ id: 'b', title: 'b' });
      await flush();
      t.bus.deliver('notice', 'notice-drop', 'a');
    }, ['b']],
    ['a card with ttl 90000 is gone within a second of its end, one with ttl 0 stays', async (t) => {
      t.push(invite('inv'));
      t.push({ id: 'keep', title: 'k', ttl: 0 });
      await t.clock.tick(91000);
    }, ['keep']],
    ['a card whose `at` is not a number still leaves by its time', async (t) => {
      for (const at of ['soon', null, {}, '']) t.push(invite('at-' + JSON.stringify(at), { at }));
      t.push(invite('given', { at: t.clock.now + 20000 }));
      await t.clock.tick(91000);
      assert.deepEqual(t.cards(), ['given'], 'a card given a later time leaves later');
      await t.clock.tick(20000);
    }, []],
  ];
  for (const [name, run, want] of cases) {
    const t = open();
    await flush();
    await run(t);
    await flush();
    assert.deepEqual(t.cards(), want, name);
    assert.deepEqual(t.errors, []);
    t.bus.close();
  }
});

test('a countdown reads from 90s down and its bar shrinks', async () => {
  const t = open();
  await flush();
  t.push(invite('inv'));
  await flush();
  const left = () => t.card('inv').querySelector('.nt-left').textContent;
  const bar = () => parseFloat(t.card('inv').querySelector('.nt-bar').style.width);
  assert.equal(left(), '90s');
  assert.equal(bar(), 100);
  await t.clock.tick(45000);
  assert.equal(left(), '45s');
  assert.equal(bar(), 50);
  t.bus.close();
});

test('pushed at and rev win, until is the page own; a new revision rebuilds the element', async () => {
  const t = open();
  await flush();
  const now = t.page.run('Date.now()');
  t.push({ id: 'x', title: 'one', ttl: 10000, at: now - 5000 });
  await flush();
  const first = t.card('x');
  assert.equal(parseFloat(first.querySelector('.nt-bar').style.width), 50);
  t.push({ id: 'x', title: 'two', ttl: 0, until: 1 });
  await flush();
  assert.notEqual(t.card('x'), first, 'rebuilt');
  assert.equal(t.card('x').querySelector('.nt-title').textContent, 'two');
  await t.clock.tick(60000);
  assert.deepEqual(t.cards(), ['x'], 'a pushed until is not taken');
  t.push({ id: 'y', title: 'same rev', ttl: 0, rev: 7 });
  await flush();
  const y = t.card('y');
  t.push({ id: 'y', title: 'same rev again', ttl: 0, rev: 7 });
  await flush();
  assert.equal(t.card('y'), y, 'the same pushed revision keeps the element');
  t.bus.close();
});

test('Decline sends notice-act, the close button only removes the card', async () => {
  const t = open();
  await flush();
  t.push(invite('n1'));
  t.push(invite('n2'));
  await flush();
  t.click('n1', 'd');
  t.click('n2', 'x');
  await flush();
  assert.deepEqual(t.bus.sent('notice-act').map((e) => e.payload), [{ id: 'n1', act: 'd' }]);
  assert.deepEqual(t.cards(), []);
  t.bus.close();
});

test('only card elements are touched: other children of the box stay', async () => {
  const t = open();
  await flush();
  const tool = t.page.document.createElement('div');
  tool.className = 'ov-ctl';
  t.page.document.querySelector('.notice-w').appendChild(tool);
  t.push({ id: 'a', title: 'a' });
  await flush();
  t.click('a', 'x');
  await flush();
  assert.ok(tool.isConnected);
  t.bus.close();
});

test('with no card the overlay is faded and click-through; editing shows the sample card, which leaves with it', async () => {
  const t = open();
  await flush();
  await t.clock.tick(500);
  assert.equal(t.away(), true);
  t.push({ id: 'a', title: 'a' });
  await flush();
  assert.equal(t.away(), false);
  t.click('a', 'x');
  await t.clock.tick(500);
  assert.equal(t.away(), true);
  t.bus.deliver('notice', 'edit-mode', true);
  await t.clock.tick(200);
  assert.deepEqual(t.cards(), ['demo']);
  assert.equal(t.card('demo').querySelector('.nt-left').textContent, '300s');
  assert.equal(t.away(), false);
  t.bus.deliver('notice', 'edit-mode', false);
  await flush();
  assert.deepEqual(t.cards(), []);
  t.bus.close();
});

test('outside texts and addresses go in as text: markup in a title runs nothing', async () => {
  const t = open();
  await flush();
  const evil = '<img src=x onerror="window.__hit=1">\'"&';
  t.push({ id: 'e"><b>', title: evil, text: evil, avatar: 'javascript:alert(1)', icon: '<b>i</b>',
    actions: [{ id: 'a" onclick="x', label: evil }] });
  await flush();
  const c = t.page.document.querySelector('.nt-card');
  assert.equal(c.querySelector('.nt-title').textContent, evil);
  assert.equal(c.querySelectorAll('img').length, 0, 'no picture from a script address, none from the title');
  assert.equal(c.querySelector('.nt-badge').textContent, '<b>i</b>');
  assert.equal(c.querySelector('.nt-acts button').getAttribute('data-act'), 'a" onclick="x');
  assert.equal(c.querySelector('.nt-acts button').hasAttribute('onclick'), false);
  assert.equal(t.page.run('window.__hit'), undefined);
  t.bus.close();
});
