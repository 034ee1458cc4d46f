// The duel deck's keeper in the hub (__deck): whether the deck may cover the game, the hand on
// offer and its display state, sent to the elements window (`deck-state`), to the stream server
// for the in-game page (`deck_push`) and as the keys and layer the native side gives it
// (`deck_set`). No duel deals a hand in this build: `show(hand, act)` takes one from the page that
// will, and until then the deck stays empty.
window.__deck = (function () {
  const FRESH_MS = 3000;
  let frameAt = 0;
  let where = { screen: false, ingame: false };
  let hand = null;      // {cards, note}
  let act = null;       // the dealer's handler: reroll, keep, play, card
  let hidden = false;
  let pick = 0;
  let sentState = null;
  let sentSet = null;

  const cards = () => (hand && Array.isArray(hand.cards) ? hand.cards : []);
  const shown = () => !!hand && Date.now() - frameAt < FRESH_MS && (where.screen || where.ingame);
  function display() {
    if (!shown()) return {};
    return { mode: hidden ? 'note' : 'choose', cards: cards(), pick, note: hand.note == null ? '' : String(hand.note) };
  }
  function sendState(force) {
    const state = display();
    const text = JSON.stringify(state);
    if (text !== sentState || force) {
      sentState = text;
      appEmitTo('elements', 'deck-state', state).catch(() => {});
      appInvoke('deck_push', { json: text === '{}' ? '' : text }).catch(() => {});
    }
    const on = shown();
    const wish = JSON.stringify({ layer: on, keys: on ? (hidden ? 2 : 1) : 0 });
    if (wish !== sentSet) {
      sentSet = wish;
      appInvoke('deck_set', JSON.parse(wish)).catch(() => {});
    }
  }
  function call(what, key) {
    if (typeof act !== 'function') return;
    try { act(what, key); } catch (e) { /* the dealer keeps its own state */ }
  }
  function onAct(what, key) {
    if (!shown()) return;
    const n = cards().length;
    if (what === 'left') pick = Math.max(0, pick - 1);
    else if (what === 'right') pick = Math.min(Math.max(0, n - 1), pick + 1);
    else if (what === 'enter' || what === 'play') {
      if (hidden) hidden = false;
      else if (n) call('play', cards()[pick] && cards()[pick].key);
    } else if (what === 'esc' || what === 'hide') hidden = !hidden;
    else if (what === 'r' || what === 'reroll') call('reroll');
    else if (what === 'k' || what === 'keep') call('keep');
    else if (what === 'card') {
      const i = cards().findIndex((c) => c && String(c.key) === String(key));
      if (i >= 0) pick = i;
      call('card', key);
    }
    sendState();
  }
  async function askWhere() {
    try {
      const w = await appInvoke('deck_where', {});
      if (w && typeof w === 'object') where = { screen: w.screen === true, ingame: w.ingame === true };
    } catch (e) { /* the last answer stands */ }
    sendState();
  }

  appListen('deck-key', (e) => onAct(String(e && e.payload)));
  appListen('deck-click', (e) => {
    const p = e && e.payload;
    if (p && typeof p === 'object') onAct(String(p.act), p.key);
  });
  appListen('deck-request', () => sendState(true));
  setInterval(askWhere, 2000);
  // The frame's age decides too: look again after a quiet feed.
  setInterval(() => sendState(), 1000);
  askWhere();

  return {
    onFrame() { const was = shown(); frameAt = Date.now(); if (shown() !== was) sendState(); },
    show(h, handler) {
      hand = h && typeof h === 'object' ? { cards: Array.isArray(h.cards) ? h.cards : [], note: h.note } : null;
      act = typeof handler === 'function' ? handler : null;
      hidden = false;
      pick = 0;
      sendState();
    },
  };
})();
