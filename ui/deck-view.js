// DeckView: the duel deck's layer over everything (the elements window, the in-game page).
// mount(host, {act}) adds the layer and gives a view whose set(state) draws a DeckState:
//   mode "choose": the hand's cards (the picked one marked) and the four buttons;
//   mode "note": the hand folded away to one button with its note;
//   anything else: nothing.
// Only while state.click is true do the cards and buttons take the pointer (calling act with
// reroll, keep, hide, play, or card and the card's key); the rest of the layer never does.
const DeckView = (function () {
  const BUTTONS = [['reroll', 'Reroll (R)'], ['keep', 'Keep (K)'], ['hide', 'Hide (Esc)'], ['play', 'Play (Enter)']];
  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  }
  function mount(host, opts) {
    const act = opts && typeof opts.act === 'function' ? opts.act : () => {};
    const layer = el('div', 'deck-layer');
    layer.setAttribute('aria-live', 'polite');
    (host || document.body).appendChild(layer);
    let clickable = false;
    layer.addEventListener('click', (e) => {
      if (!clickable) return;
      const t = e.target && e.target.closest ? e.target.closest('[data-act]') : null;
      if (!t || !layer.contains(t)) return;
      const what = t.getAttribute('data-act');
      try {
        if (what === 'card') act('card', t.getAttribute('data-key'));
        else act(what);
      } catch (err) { /* the page acting on it keeps its own state */ }
    });
    function set(state) {
      const s = state && typeof state === 'object' ? state : {};
      clickable = s.click === true;
      layer.classList.toggle('click', clickable);
      layer.replaceChildren();
      if (s.mode === 'choose') {
        const hand = el('div', 'deck-hand');
        const cards = Array.isArray(s.cards) ? s.cards : [];
        cards.forEach((c, i) => {
          const card = el('button', 'deck-card' + (i === s.pick ? ' pick' : ''));
          card.type = 'button';
          card.setAttribute('data-hit', '');
          card.setAttribute('data-act', 'card');
          card.setAttribute('data-key', String(c && c.key != null ? c.key : ''));
          card.appendChild(el('b', 'deck-title', String(c && c.title != null ? c.title : '')));
          card.appendChild(el('span', 'deck-text', String(c && c.text != null ? c.text : '')));
          hand.appendChild(card);
        });
        const bar = el('div', 'deck-bar');
        for (const [what, label] of BUTTONS) {
          const b = el('button', 'deck-btn', label);
          b.type = 'button';
          b.setAttribute('data-hit', '');
          b.setAttribute('data-act', what);
          bar.appendChild(b);
        }
        layer.appendChild(hand);
        layer.appendChild(bar);
      } else if (s.mode === 'note') {
        const b = el('button', 'deck-btn deck-note', String(s.note == null ? '' : s.note) + ' (Enter)');
        b.type = 'button';
        b.setAttribute('data-hit', '');
        b.setAttribute('data-act', 'hide');
        layer.appendChild(b);
      }
    }
    return { set, el: layer };
  }
  return { mount };
})();
window.DeckView = DeckView;
