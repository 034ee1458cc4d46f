// The duel deck's layer (DeckView) and its keeper in the hub (__deck).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, FakeClock, flush } from '../../fakes/pages.mjs';

const HAND = { cards: [{ key: 'a', title: 'Aim', text: 'Jumps' }, { key: 'b', title: '<img src=x onerror="alert(1)">', text: 'x' },
  { key: 'c', title: 'Tech', text: 'Sliders' }], note: 'Hand hidden' };

test('DeckView: a hand to choose from, a folded hand, nothing; pointer only on its cards and buttons while clicks are on', async () => {
  const page = openWindow({ bus: createBus(), scripts: ['deck-view.js'] });
  const doc = page.document;
  const acts = [];
  const view = page.window.DeckView.mount(doc.body, { act: (what, key) => acts.push(key === undefined ? [what] : [what, key]) });
  const layer = doc.querySelector('.deck-layer');
  view.set({ mode: 'choose', cards: HAND.cards, pick: 2, note: '', click: false });
  assert.deepEqual(Array.from(doc.querySelectorAll('.deck-card'), (c) => c.querySelector('b').textContent),
    ['Aim', '<img src=x onerror="alert(1)">', 'Tech']);
  assert.equal(doc.querySelectorAll('img').length, 0, 'a title is text');
  assert.deepEqual(Array.from(doc.querySelectorAll('.deck-card'), (c) => c.classList.contains('pick')), [false, false, true]);
  assert.deepEqual(Array.from(doc.querySelectorAll('.deck-btn'), (b) => b.textContent), ['Reroll (R)', 'Keep (K)', 'Hide (Esc)', 'Play (Enter)']);
  assert.ok(Array.from(layer.querySelectorAll('[data-act]')).every((el) => el.hasAttribute('data-hit')));
  doc.querySelector('.deck-card').click();
  assert.deepEqual(acts, [], 'no clicks while the state says so');
  assert.equal(layer.classList.contains('click'), false);
  view.set({ mode: 'choose', cards: HAND.cards, pick: 0, click: true });
  doc.querySelectorAll('.deck-card')[1].click();
  for (const b of doc.querySelectorAll('.deck-btn')) b.click();
  assert.deepEqual(acts, [['card', 'b'], ['reroll'], ['keep'], ['hide'], ['play']]);
  view.set({ mode: 'note', note: 'Your hand waits', click: true });
  assert.equal(layer.textContent, 'Your hand waits (Enter)');
  doc.querySelector('.deck-note').click();
  assert.deepEqual(acts.pop(), ['hide']);
  view.set({});
  assert.equal(layer.children.length, 0);
  view.set(null);
  assert.equal(layer.children.length, 0);
  page.close();
});

function hub({ where = () => ({ screen: true, ingame: false }) } = {}) {
  const pushes = [];
  const sets = [];
  const bus = createBus({ commands: {
    deck_where: (a) => where(a), deck_push: (a) => { pushes.push(a.json); return null; },
    deck_set: (a) => { sets.push({ layer: a.layer, keys: a.keys }); return null; },
  } });
  const clock = new FakeClock();
  const page = openWindow({ bus, clock, scripts: ['config.js', 'shared.js', 'deck.js'] });
  const deck = page.window.__deck;
  const elements = [];
  bus.attach('elements', (name, payload) => { if (name === 'deck-state') elements.push(payload); });
  return { bus, clock, page, deck, pushes, sets, elements, close: () => bus.close() };
}

test('__deck: shown only with a hand, a fresh frame and osu! where the deck may cover it; deck_set only on a change', async () => {
  let answer = { screen: false, ingame: false };
  let fail = false;
  const h = hub({ where: () => { if (fail) throw 'not built yet'; return answer; } });
  await h.clock.tick(0);
  const acts = [];
  h.deck.show(HAND, (what, key) => acts.push([what, key]));
  h.deck.onFrame({});
  await flush();
  assert.deepEqual(h.sets.map((s) => ({ ...s })), [{ layer: false, keys: 0 }], 'osu! is on no screen the deck may cover');
  answer = { screen: true, ingame: false };
  await h.clock.tick(2000);
  h.deck.onFrame({});
  await flush();
  assert.deepEqual({ ...h.sets.at(-1) }, { layer: true, keys: 1 });
  assert.equal(h.elements.at(-1).mode, 'choose');
  assert.equal(JSON.parse(h.pushes.at(-1)).cards.length, 3);
  const n = h.sets.length;
  await h.clock.tick(1000);
  h.deck.onFrame({});
  await flush();
  assert.equal(h.sets.length, n, 'nothing new: no deck_set');
  fail = true;
  await h.clock.tick(2000);
  assert.equal(h.sets.length, n, 'a failed deck_where keeps its last answer');
  await h.clock.tick(4000);
  assert.deepEqual({ ...h.sets.at(-1) }, { layer: false, keys: 0 }, 'no frame for 3 s: hidden');
  assert.equal(h.pushes.at(-1), '', 'an empty state is pushed as nothing');
  h.close();
});

test('__deck keys: left and right move the pick, Enter plays it, Esc folds and Enter unfolds, R, K and cards go to the dealer', async () => {
  const h = hub();
  await h.clock.tick(0);
  const acts = [];
  h.deck.show(HAND, (what, key) => acts.push(key === undefined ? what : what + ':' + key));
  h.deck.onFrame({});
  const key = async (k) => { h.bus.broadcast('deck-key', k); await flush(); };
  const pick = () => h.elements.at(-1).pick;
  await key('left');
  assert.equal(pick(), 0, 'not below the first');
  await key('right'); await key('right'); await key('right');
  assert.equal(pick(), 2, 'not past the last');
  await key('enter');
  await key('r');
  await key('k');
  assert.deepEqual(acts, ['play:c', 'reroll', 'keep']);
  await key('esc');
  assert.equal(h.elements.at(-1).mode, 'note');
  assert.deepEqual({ ...h.sets.at(-1) }, { layer: true, keys: 2 });
  await key('enter');
  assert.equal(h.elements.at(-1).mode, 'choose', 'Enter shows a hidden hand');
  assert.deepEqual(acts, ['play:c', 'reroll', 'keep'], 'and plays nothing');
  h.bus.broadcast('deck-click', { act: 'card', key: 'a' });
  await flush();
  assert.equal(pick(), 0);
  assert.equal(acts.at(-1), 'card:a');
  h.bus.broadcast('deck-click', { act: 'hide' });
  await flush();
  assert.equal(h.elements.at(-1).mode, 'note');
  const before = h.elements.length;
  h.bus.broadcast('deck-request', null);
  await flush();
  assert.equal(h.elements.length, before + 1, 'answered on request');
  h.deck.show(null);
  await flush();
  assert.deepEqual(JSON.parse(JSON.stringify(h.elements.at(-1))), {});
  h.close();
});
