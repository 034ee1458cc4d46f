// NameStyle: players' own name styles (a colour or a gradient of up to four, and a font). Every
// element marked data-nm="<user id>" is painted in its player's style: the styles are asked of the
// service in batches, the fonts of the web-font service only for the letters drawn in them.
// Offline the fonts' fallback families show.
const NameStyle = (() => {
  const FONTS = {
    '': { name: 'Mireloquin', family: 'var(--font-head)', ask: '', size: 1 },
    unbounded: { name: 'Unbounded', family: "'Unbounded', sans-serif", ask: '', size: 0.86 },
    orbitron: { name: 'Orbitron', family: "'Orbitron', sans-serif", ask: 'Orbitron:wght@800', size: 0.9 },
    pixel: { name: 'Pixel', family: "'Press Start 2P', monospace", ask: 'Press Start 2P', size: 0.62 },
    bungee: { name: 'Bungee', family: "'Bungee', sans-serif", ask: 'Bungee', size: 0.86 },
    pacifico: { name: 'Pacifico', family: "'Pacifico', cursive", ask: 'Pacifico', size: 1 },
    marker: { name: 'Marker', family: "'Permanent Marker', cursive", ask: 'Permanent Marker', size: 1 },
    righteous: { name: 'Righteous', family: "'Righteous', sans-serif", ask: 'Righteous', size: 1 },
  };
  const COLOR = /^#[0-9a-f]{6}$/i;
  const asked = new Set();
  const known = new Map();
  let inFlight = null;
  let scanTimer = null;

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  function load(key, text) {
    const k = key == null ? '' : String(key);
    if (!own(FONTS, k) || !FONTS[k].ask) return;
    const letters = Array.from(new Set(Array.from(String(text == null ? '' : text)))).sort().join('');
    if (!letters) return;
    const id = k + '|' + letters;
    if (asked.has(id)) return;
    asked.add(id);
    const base = String((typeof CONFIG !== 'undefined' && CONFIG.FONT_URL) || '').replace(/\/+$/, '');
    if (!base || !document.head) return;
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = base + '/css2?family=' + FONTS[k].ask.replace(/ /g, '+') + '&text=' + encodeURIComponent(letters) + '&display=swap';
    document.head.appendChild(link);
  }

  function paint(colors, angle) {
    const list = Array.isArray(colors) ? colors : [];
    if (list.length === 1) return String(list[0]);
    const a = Math.round(Number(angle));
    return 'linear-gradient(' + (Number.isFinite(a) ? a : 0) + 'deg, ' + list.join(', ') + ')';
  }

  function look(style, text) {
    const s = style && typeof style === 'object' ? style : {};
    const colors = (Array.isArray(s.name_colors) ? s.name_colors : []).filter((c) => typeof c === 'string' && COLOR.test(c)).slice(0, 4);
    const ns = s.name_style && typeof s.name_style === 'object' ? s.name_style : {};
    const key = typeof ns.font === 'string' && own(FONTS, ns.font) ? ns.font : '';
    let cls = '';
    let css = '';
    if (colors.length) {
      cls += ' grad';
      css += '--ng:' + paint(colors, ns.angle == null ? 90 : ns.angle) + ';';
    }
    if (key) {
      load(key, text);
      cls += ' nfont';
      css += '--nf:' + FONTS[key].family + ';--nfs:' + FONTS[key].size + ';';
    }
    return { cls, style: css };
  }

  function tag(id) {
    const n = Number(id);
    return n > 0 ? ' data-nm="' + U.esc(String(n)) + '"' : '';
  }

  function paintElement(el, style) {
    el.classList.remove('grad', 'nfont');
    for (const v of ['--ng', '--nf', '--nfs']) el.style.removeProperty(v);
    el.classList.toggle('nstyled', !!style);
    if (!style) return;
    const l = look(style, el.textContent);
    for (const c of l.cls.split(' ').filter(Boolean)) el.classList.add(c);
    for (const part of l.style.split(';')) {
      const at = part.indexOf(':');
      if (at > 0) el.style.setProperty(part.slice(0, at), part.slice(at + 1));
    }
  }

  async function fetchStyles(ids) {
    let out = {};
    try {
      const base = String((typeof CONFIG !== 'undefined' && CONFIG.BACKEND_URL) || '');
      const r = await fetch(base + '/api/names?ids=' + ids.join(','));
      if (r.ok) {
        const j = await r.json();
        if (j && typeof j === 'object' && !Array.isArray(j)) out = j;
      }
    } catch (e) { out = {}; }
    const now = Date.now();
    for (const id of ids) known.set(id, { at: now, style: own(out, String(id)) && out[String(id)] ? out[String(id)] : null });
  }

  const unpainted = () => Array.from(document.querySelectorAll('[data-nm]:not([data-nmd])'));

  async function scan() {
    for (;;) {
      const els = unpainted();
      if (!els.length) return;
      const now = Date.now();
      const need = [];
      for (const el of els) {
        const id = Number(el.getAttribute('data-nm'));
        if (!(id > 0) || need.includes(id)) continue;
        const k = known.get(id);
        if (!k || now - k.at >= 300000) need.push(id);
        if (need.length >= 100) break;
      }
      if (need.length) {
        if (inFlight) { try { await inFlight; } catch (e) { /* scanned again below */ } continue; }
        inFlight = fetchStyles(need);
        try { await inFlight; } finally { inFlight = null; }
      }
      for (const el of unpainted()) {
        const k = known.get(Number(el.getAttribute('data-nm')));
        if (!k) continue;
        el.setAttribute('data-nmd', '1');
        paintElement(el, k.style);
      }
      if (unpainted().some((el) => Number(el.getAttribute('data-nm')) > 0)) schedule(200);
      return;
    }
  }

  function schedule(ms) {
    if (scanTimer) return;
    scanTimer = setTimeout(() => { scanTimer = null; scan().catch(() => {}); }, ms);
  }

  function start() {
    if (!document.getElementById('name-style-css')) {
      const st = document.createElement('style');
      st.id = 'name-style-css';
      st.textContent = '.nstyled.grad{background:var(--ng);-webkit-background-clip:text;background-clip:text;color:transparent;'
        + '-webkit-text-fill-color:transparent}'
        + '.nstyled.nfont{font-family:var(--nf);font-size:calc(var(--nfs, 1) * 1em)}'
        + '.nstyled.grad.nfont{padding:0 0.1em;margin:0 -0.1em}';
      (document.head || document.documentElement).appendChild(st);
    }
    const watch = () => {
      try {
        new MutationObserver(() => schedule(60)).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['data-nm', 'data-nmd'] });
      } catch (e) { /* no observer: only the start scan */ }
      scan().catch(() => {});
    };
    if (document.body) watch(); else window.addEventListener('DOMContentLoaded', watch);
  }

  start();
  return { FONTS, load, paint, look, tag };
})();
window.NameStyle = NameStyle;
