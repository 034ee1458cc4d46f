// The play review (RunReview): when a play of a running run newly counts, the run card's banner
// names it with what it added (and where it would rank among the player's osu! top plays), a
// hidden hub opens on the Speedrun tab, the pp counter climbs from the value before, and the hub
// closes again by itself when the player asked for it. Also the switches and the select of the
// Speedrun tab's "Play review" box, bound to their page-storage keys ("1"/"0" switches, on when
// unset), read again when another window or the quick settings change them.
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

  // ---- the review of a play -------------------------------------------------------------------------
  const esc = U.esc;
  const seen = { run: '', best: new Map(), weighted: 0 }; // the run followed, each map's counted pp, the weighted pp before
  const tops = new Map(); // run key -> the player's osu! top plays (asked once per run)
  let open = null; // {bid, run}: the review on the banner
  let shown = document.visibilityState !== 'hidden';
  let closing = null; // {left, timer}: the hub closes when left reaches 0
  let over = false; // the pointer is on the hub
  appListen('win-visible', (e) => { shown = !!(e && e.payload === true); if (!shown) stopClosing(); });
  document.addEventListener('mouseover', () => { over = true; });
  document.addEventListener('mouseout', (e) => { if (!e.relatedTarget) over = false; });
  function stopClosing() { if (closing) clearInterval(closing.timer); closing = null; }
  function closeLater(seconds) {
    stopClosing();
    const c = { left: seconds * 1000, timer: 0 };
    c.timer = setInterval(() => {
      if (over) return;
      c.left -= 250;
      if (c.left > 0) return;
      stopClosing();
      appInvoke('close_hub').catch(() => {});
    }, 250);
    closing = c;
  }
  function bannerEl() { return document.getElementById('rl-banner'); }
  function hideBanner() { const b = bannerEl(); if (b) { b.hidden = true; b.innerHTML = ''; } open = null; }
  const runOf = (rs) => (rs && rs.startedAt ? rs.startedAt + ':' + (rs.category ? U.runKey(rs.category) : '') : '');
  async function topPlays(run) {
    if (!tops.has(run)) {
      tops.set(run, (async () => {
        const me = await Auth.api('/api/me');
        const id = Number(me && me.user && me.user.id) || 0;
        const r = await Auth.api('/api/users/' + id + '/top');
        return r && Array.isArray(r.plays) ? r.plays.map((p) => Number(p && p.pp) || 0) : [];
      })().catch(() => { tops.delete(run); return null; }));
    }
    return tops.get(run);
  }
  function review(play, before, after, run) {
    const b = bannerEl();
    if (!b) return;
    open = { bid: Number(play.bid) || 0, run };
    const title = play.title ? String(play.title) : 'Map #' + (Number(play.bid) || 0);
    b.innerHTML = '<b class="rv-title" data-no-i18n></b> <span class="rv-gain">+' + Math.max(0, after - before).toFixed(2) + 'pp</span> '
      + '<span class="rv-pp">' + Math.round(Number(play.pp) || 0) + 'pp</span> <span class="rv-top"></span>';
    b.querySelector('.rv-title').textContent = title;
    b.hidden = false;
    if (flagOn('run_review_top') && Auth.token) {
      const mine = open;
      topPlays(run).then((list) => {
        if (!list || open !== mine) return;
        const pp = Number(play.pp) || 0;
        const place = 1 + list.filter((x) => x > pp).length;
        if (place > Math.max(100, list.length)) return;
        const top = b.querySelector('.rv-top');
        if (top) top.textContent = '#' + place + ' of your osu! top plays';
      });
    }
    const opened = !shown || document.visibilityState === 'hidden';
    if (opened) { appInvoke('show_hub_panel').catch(() => {}); shown = true; }
    const tab = document.querySelector('.tab[data-tab="run"]');
    if (tab && opened) tab.click();
    if (typeof window.__ppReplay === 'function') { try { window.__ppReplay(before); } catch (e) { /* the counter is the hub's */ } }
    const n = Number(storeGet('run_review_close')) || 0;
    if (opened && n > 0) closeLater(n);
  }
  // A play newly counted: a map not counted before in this run, or counted higher than before.
  function onRun() {
    const R = window.Run;
    const rs = R && R.state;
    const run = rs && rs.status === 'running' ? runOf(rs) : '';
    const weighted = R && typeof R.weighted === 'function' ? Number(R.weighted()) || 0 : 0;
    const plays = rs && Array.isArray(rs.plays) ? rs.plays.filter((p) => p && Number(p.bid) > 0) : [];
    if (run !== seen.run) {
      seen.run = run;
      seen.best = new Map(plays.map((p) => [Number(p.bid), Number(p.pp) || 0]));
      seen.weighted = weighted;
      if (!run) { hideBanner(); stopClosing(); }
      return;
    }
    if (!run) return;
    let fresh = null;
    for (const p of plays) {
      const bid = Number(p.bid), pp = Number(p.pp) || 0;
      if (!seen.best.has(bid) || pp > seen.best.get(bid) + 0.005) { seen.best.set(bid, pp); fresh = p; }
    }
    const before = seen.weighted;
    seen.weighted = weighted;
    if (fresh && storeGet('results_run') !== '0') review(fresh, before, weighted, run);
  }
  if (window.Run && typeof Run.subscribe === 'function') Run.subscribe(onRun);
  onRun();

  return {
    anim() { return flagOn('run_review_anim'); },
    bid() { return open ? open.bid : 0; },
  };
})();
