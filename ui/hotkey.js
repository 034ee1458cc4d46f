// HubKey: the key that opens the hub over osu!. The native side registers it while osu! has the
// focus; this page keeps the player's choice and shows it wherever the page names the key.
(function hubKey() {
  const DEFAULT = U.HUB_KEY_DEFAULT;
  // A bare typing key would steal that key from osu!'s chat.
  const TYPING = /^(Key[A-Z]|Digit[0-9]|Numpad.*|Space|Enter|Backspace|Tab|Comma|Period|Slash|Semicolon|Quote)$/;
  const MODIFIER = /^(Control|Shift|Alt|Meta|OS)(Left|Right)?$/;
  const stored = storeGet('hub_key');
  let current = stored && !TYPING.test(stored) ? stored : DEFAULT;
  const listening = new WeakSet();

  const tell = () => window.dispatchEvent(new Event('hub-key'));
  const paint = () => {
    const name = U.keyName(current);
    document.querySelectorAll('[data-hubkey]').forEach((el) => { el.textContent = name; });
    const close = document.getElementById('hub-close');
    if (close) close.title = 'Close (Esc / ' + name + ')';
  };

  const HubKey = {
    busy: null,
    blocked: '',
    get() { return current; },
    nice(acc) { return U.keyName(acc === undefined ? current : acc); },
    picked() {
      try { return window.localStorage.getItem('hub_key_picked') === '1'; } catch (e) { return true; }
    },
    set(acc) {
      return appInvoke('set_hub_key', { key: acc }).then((given) => {
        current = typeof given === 'string' && given ? given : acc;
        storeSet('hub_key', current);
        storeSet('hub_key_picked', '1');
        paint();
        return current;
      }, (e) => { throw new Error(errText(e)); });
    },
    picker(button, done) {
      if (!button || listening.has(button)) return;
      listening.add(button);
      const before = button.textContent;
      const report = (msg, bad) => {
        if (typeof done !== 'function') return;
        try { done(msg, !!bad); } catch (e) { /* the report is the caller's */ }
      };
      const stop = () => {
        window.removeEventListener('keydown', onKey, true);
        listening.delete(button);
        button.textContent = before;
        button.classList.remove('on');
      };
      const onKey = (e) => {
        e.preventDefault();
        e.stopPropagation();
        e.stopImmediatePropagation();
        if ((e.code === 'Escape' || e.key === 'Escape') && !e.ctrlKey && !e.altKey && !e.shiftKey) { stop(); return; }
        if (!e.code || MODIFIER.test(e.code)) return;
        const parts = [];
        if (e.ctrlKey) parts.push('Ctrl');
        if (e.altKey) parts.push('Alt');
        if (e.shiftKey) parts.push('Shift');
        if (e.metaKey) parts.push('Super');
        parts.push(e.code);
        stop();
        HubKey.set(parts.join('+')).then(
          (key) => report('The hub now opens with ' + U.keyName(key), false),
          (err) => report(errText(err), true));
      };
      button.textContent = 'Press a key… (Esc cancels)';
      button.classList.add('on');
      window.addEventListener('keydown', onKey, true);
    },
    seen() { HubKey.blocked = ''; tell(); },
    // The same rule for every key taken over the game (the Overlays tab's hotkeys too).
    typingKey(code) { return TYPING.test(String(code == null ? '' : code)); },
  };
  window.HubKey = HubKey;

  // Players who kept the old default (Ctrl+Shift+O) are told once why it changed.
  if (stored == null && storeGet('hub_key_picked') === '1' && storeGet('hub_key_default') !== DEFAULT) {
    setTimeout(() => sayToast('The hub now opens with ' + U.keyName(DEFAULT)
      + " (Ctrl + Shift + O is also AMD's overlay key). Change it in Settings if you like."), 4000);
  }
  storeSet('hub_key_default', DEFAULT);

  appInvoke('set_hub_key', { key: current }).catch(() => { current = DEFAULT; paint(); });
  appListen('hub-key-busy', (e) => {
    const p = e ? e.payload : null;
    HubKey.busy = p && typeof p === 'object' ? p : null;
    tell();
    if (HubKey.busy) {
      sayToast(U.keyName(HubKey.busy.key) + " is taken by another program, so it can't open the hub."
        + ' Pick another key in Settings.', true);
    }
  });
  appListen('hub-key-blocked', (e) => {
    const p = e ? e.payload : null;
    HubKey.blocked = p == null || p === '' ? 'exclusive' : String(p);
    tell();
  });
  paint();
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', paint);
})();
