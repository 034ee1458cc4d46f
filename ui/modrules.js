// The mod rules of a match (ModRules): its required mods as two-letter acronyms, the rules line
// the Duels card and the theater show, and whether a play's mods keep to the rules.
window.ModRules = (function () {
  // The service writes required mods as a list of acronyms or as one text ("HDDT"); either way
  // they come back as upper-case pairs.
  function list(mods) {
    const text = Array.isArray(mods) ? mods.map((m) => String(m == null ? '' : m)).join('') : String(mods == null ? '' : mods);
    return text.toUpperCase().match(/[A-Z0-9]{2}/g) || [];
  }
  // The page's own translation when the caller gives none; the blanks around a word stay.
  const own = (s) => {
    const r = typeof window.t === 'function' ? window.t(s.trim()) : s;
    return typeof r === 'string' && r !== s.trim() ? s.replace(s.trim(), r) : s;
  };
  const tr = (t, s) => (typeof t === 'function' ? t(s) : own(s));
  // For a tournament its name, round, best of and points; then the required mods and whether
  // others are allowed, or free mods, or nomod. t translates the fixed words (plain text out).
  function line(match, t) {
    const m = match && typeof match === 'object' ? match : {};
    const tn = m.tournament && typeof m.tournament === 'object' ? m.tournament : null;
    const str = (v) => (v == null ? '' : String(v));
    const head = tn ? str(tn.name) + ' · round ' + str(tn.round) + ' · best of ' + str(tn.best_of)
      + ' (' + str(tn.a_points) + '–' + str(tn.b_points) + ') · ' : '';
    const req = list(m.mods).join('');
    if (req) return head + tr(t, 'required +') + req + tr(t, m.free_mods ? ' (other mods allowed)' : ' only');
    return head + tr(t, m.free_mods ? 'free mods' : 'nomod');
  }
  // A play's mods are good when they hold every required mod.
  function good(required, mods) {
    const have = list(mods);
    return list(required).every((r) => have.includes(r));
  }
  return { list, line, good };
})();
