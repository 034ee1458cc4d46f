// The play review's settings (RunReview): the switches and the select of the Speedrun tab's
// "Play review" box, bound to their page-storage keys ("1"/"0" switches, on when unset), and
// read again when another window or the quick settings change them. The review card itself is
// not in this build: no play has a review open, so bid() is 0.
window.RunReview = (function () {
  const flagOn = (key) => storeGet(key) !== '0';
  function draw() {
    for (const box of document.querySelectorAll('input[data-rv-flag]')) box.checked = flagOn(box.getAttribute('data-rv-flag'));
    for (const sel of document.querySelectorAll('select[data-rv-pick]')) {
      const v = storeGet(sel.getAttribute('data-rv-pick'));
      const want = v != null && Array.from(sel.options).some((o) => o.value === v) ? v : (sel.getAttribute('data-def') || '');
      sel.value = want;
    }
  }
  document.addEventListener('change', (e) => {
    const t = e.target;
    if (!t || !t.getAttribute) return;
    const flag = t.getAttribute('data-rv-flag');
    if (flag) { storeSet(flag, t.checked ? '1' : '0'); return; }
    const pick = t.getAttribute('data-rv-pick');
    if (pick) storeSet(pick, String(t.value));
  });
  const bound = (key) => Array.from(document.querySelectorAll('[data-rv-flag], [data-rv-pick]'))
    .some((el) => el.getAttribute('data-rv-flag') === key || el.getAttribute('data-rv-pick') === key);
  window.addEventListener('storage', (e) => {
    if (!e || e.key === null || bound(e.key)) draw();
  });
  const tab = document.querySelector('.tab[data-tab="run"]');
  if (tab) tab.addEventListener('click', draw);
  draw();
  return {
    anim() { return flagOn('run_review_anim'); },
    bid() { return 0; },
  };
})();
