// A counted play of the run in full (PlayInfo): one card over the hub with the map's cover, its
// place, the map, accuracy, score, combo, mods, pp (the client's value until osu! confirms it),
// its state and what it adds at its place. ✕, Escape and a click beside the card close it.
window.PlayInfo = (function () {
  const esc = U.esc;
  const n = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
  let layer = null;

  function close() {
    if (!layer) return;
    layer.remove();
    layer = null;
    document.removeEventListener('keydown', onKey, true);
  }
  function onKey(e) {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    close();
  }
  // "<artist> - <title> [<difficulty>]" in its three parts; anything else is the title whole.
  function parts(p) {
    const t = p && p.title ? String(p.title) : '';
    if (!t) return { title: 'Map #' + n(p && p.bid), artist: '', diff: '' };
    const m = /^(.*) - (.*) \[([^\]]*)\]$/.exec(t);
    return m ? { title: m[2], artist: m[1], diff: m[3] } : { title: t, artist: '', diff: '' };
  }
  function html(p, rank) {
    const tp = parts(p);
    const set = n(p.set);
    const pp = n(p.pp);
    const est = !p.confirmed && !p.app;
    const w = Math.pow(0.95, Math.max(0, rank - 1));
    const mods = Mods.list(String(p.mods || '')).filter((m) => m !== 'CL');
    const state = p.app ? '<span class="rp-st app" title="osu! keeps no pp for Relax: the pp the app worked out for this play counts">✓ tracked by the app</span>'
      : p.confirmed ? '<span class="rp-st ok">✓ confirmed</span>' : '<span class="rp-st wait">… waiting for osu!</span>';
    return '<div class="card pi-card" role="dialog" aria-modal="true">'
      + '<button type="button" class="btn ghost sm pi-close" data-pi-close title="Close">✕</button>'
      + (set > 0 ? '<img class="pi-cover" alt="" src="' + esc(U.cover(set)) + '">' : '')
      + '<b class="pi-rank">#' + rank + '</b>'
      + '<div class="pi-map" data-no-i18n><b>' + esc(tp.title) + '</b>' + (tp.artist ? ' by ' + esc(tp.artist) : '')
      + (tp.diff ? ' <span class="rp-diff">' + esc(tp.diff) + '</span>' : '') + '</div>'
      + '<div class="pi-fig">' + n(p.acc).toFixed(2) + '% · ' + esc(Math.round(n(p.score)).toLocaleString(U.loc())) + ' · ' + Math.round(n(p.combo)) + 'x</div>'
      + '<div class="rp-mods">' + mods.map((m) => '<i>' + esc(m) + '</i>').join('') + '</div>'
      + '<div class="rp-pp' + (est ? ' est' : '') + '">' + Math.round(pp) + 'pp' + (est ? ' <small>client value</small>' : '') + '</div>'
      + state
      + '<div class="rp-w">weighted ' + Math.round(w * 100) + '% (' + Math.round(pp * w) + 'pp)</div></div>';
  }
  function show(play, ctx) {
    close();
    if (!play || typeof play !== 'object') return;
    const rank = Math.max(1, Math.floor(n(ctx && ctx.rank)) || 1);
    layer = document.createElement('div');
    layer.className = 'pi-layer';
    layer.innerHTML = html(play, rank);
    layer.addEventListener('click', (e) => {
      if (e.target === layer || (e.target.closest && e.target.closest('[data-pi-close]'))) close();
    });
    document.body.appendChild(layer);
    document.addEventListener('keydown', onKey, true);
  }
  return { show, close, get open() { return !!layer; } };
})();
