// Foldable section headings of the hub; each heading's state is kept across sessions.
(function foldHeadings() {
  const others = (h) => Array.from(h.parentElement ? h.parentElement.children : []).filter((c) => c !== h);
  const next = (h) => (h.nextElementSibling ? [h.nextElementSibling] : []);
  const KINDS = [
    ['.rs-section', next],
    ['.hm-card > h3', others],
    ['#tab-account > h2', next],
    ['.rd-chat > h3', others],
  ];
  const load = () => {
    try {
      const v = JSON.parse(window.localStorage.getItem('folds'));
      return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
    } catch (e) { return {}; }
  };
  const save = (key, shut) => {
    const all = load();
    all[key] = shut;
    try { window.localStorage.setItem('folds', JSON.stringify(all)); } catch (e) { /* not kept */ }
  };
  const saved = load();
  for (const [selector, hides] of KINDS) {
    document.querySelectorAll(selector).forEach((h, place) => {
      const text = Array.from(h.textContent.trim()).slice(0, 30).join('');
      const key = selector + ':' + (text || place);
      let shut = saved[key] === true;
      const apply = () => {
        h.classList.toggle('shut', shut);
        for (const el of hides(h)) el.classList.toggle('fold-hide', shut);
      };
      const flip = () => { shut = !shut; save(key, shut); apply(); };
      h.classList.add('fold-h');
      h.setAttribute('role', 'button');
      h.tabIndex = 0;
      const mark = document.createElement('span');
      mark.className = 'fold-c';
      mark.textContent = '▾';
      h.appendChild(mark);
      h.addEventListener('click', (e) => {
        const inner = e.target && e.target.closest ? e.target.closest('button, a, input, select') : null;
        if (inner && inner !== h && h.contains(inner)) return;
        flip();
      });
      h.addEventListener('keydown', (e) => {
        if (e.target !== h || (e.key !== 'Enter' && e.key !== ' ')) return;
        e.preventDefault();
        flip();
      });
      apply();
    });
  }
})();
