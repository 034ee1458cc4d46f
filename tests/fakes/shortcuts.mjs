// The native side's global shortcuts for the bus of pages.mjs: texts are made canonical as the
// program writes them (Ctrl, Alt, Shift, Super, then one W3C key code: "alt+1" is "Alt+Digit1"),
// a shortcut held by another client (bus.shortcutsTaken, canonical texts) or registered twice is
// refused, and pressShortcut() delivers a press to the window that holds it.
const MODS = [['ctrl', 'Ctrl'], ['control', 'Ctrl'], ['alt', 'Alt'], ['shift', 'Shift'], ['super', 'Super'], ['meta', 'Super']];
const ORDER = ['Ctrl', 'Alt', 'Shift', 'Super'];

export function canonicalShortcut(text) {
  const parts = String(text).split('+').map((p) => p.trim()).filter(Boolean);
  if (!parts.length) throw 'invalid shortcut';
  const mods = new Set();
  let key = null;
  for (const p of parts) {
    const m = MODS.find(([n]) => n === p.toLowerCase());
    if (m) { mods.add(m[1]); continue; }
    if (key) throw 'invalid shortcut';
    if (/^[a-z]$/i.test(p)) key = 'Key' + p.toUpperCase();
    else if (/^[0-9]$/.test(p)) key = 'Digit' + p;
    else if (/^(Key[A-Z]|Digit[0-9]|F([1-9]|1[0-9]|2[0-4])|Escape|Enter|Space|Tab|Backspace|Arrow(Left|Right|Up|Down)|Numpad[0-9]|Minus|Equal|Comma|Period|Slash|Semicolon|Quote|Backquote|Bracket(Left|Right)|Backslash|Home|End|PageUp|PageDown|Insert|Delete)$/.test(p)) key = p;
    else if (/^f([1-9]|1[0-9]|2[0-4])$/i.test(p)) key = p.toUpperCase();
    else throw 'invalid shortcut';
  }
  if (!key) throw 'invalid shortcut';
  return ORDER.filter((m) => mods.has(m)).concat([key]).join('+');
}

const held = (bus) => {
  if (!bus.shortcuts) bus.shortcuts = new Map();
  if (!bus.shortcutsTaken) bus.shortcutsTaken = new Set();
  return bus.shortcuts;
};

// The framework answers these calls itself, before the command table: each needs its shortcut text.
const shortcutOf = (args) => {
  if (!args || typeof args.shortcut !== 'string') throw 'a shortcut text is required';
  return canonicalShortcut(args.shortcut);
};

export const SHORTCUT_COMMANDS = {
  'global_shortcut.register'(args, { label, bus }) {
    const c = shortcutOf(args);
    const map = held(bus);
    if (bus.shortcutsTaken.has(c) || map.has(c)) throw `${c} is already registered`;
    map.set(c, label);
    return c;
  },
  'global_shortcut.unregister'(args, { bus }) {
    const c = shortcutOf(args);
    held(bus).delete(c);
    return c;
  },
  'global_shortcut.is_registered'(args, { bus }) {
    return held(bus).has(shortcutOf(args));
  },
};

// The shortcuts registered now, canonical and sorted.
export function heldShortcuts(bus) { return Array.from(held(bus).keys()).sort(); }

// A press (and its release) of a held shortcut; false when nobody holds it.
export function pressShortcut(bus, text, state = 'Pressed') {
  const c = canonicalShortcut(text);
  const label = held(bus).get(c);
  if (!label) return false;
  bus.deliver(label, 'global-shortcut://pressed', { shortcut: c, state });
  return true;
}
