// What a speedrun reel shows beside its picture: the run's clock and pp as they stand, the play on
// now, and the board of every play with the current one marked.
(function () {
  'use strict';
  const esc = (s) => U.esc(s);
  const t = (s) => (typeof window.t === 'function' ? window.t(s) : s);
  const clock = (ms) => {
    const s = Math.max(0, Math.floor((Number(ms) || 0) / 100)) / 10;
    return Math.floor(s / 60) + ':' + String(Math.floor(s % 60)).padStart(2, '0') + '.' + Math.round((s * 10) % 10);
  };
  const mapName = (m) => (m ? (m.artist ? m.artist + ' - ' : '') + (m.title || t('A map')) + (m.version ? ' [' + m.version + ']' : '') : t('A map'));

  function create(reel, opts) {
    opts = opts || {};
    const run = reel.run || {};
    const goal = run.kind === 'timed' ? (Number(run.limit_min) || 0) + ' min' : (Number(run.target_pp) || 0) + 'pp';
    function board() {
      const live = reel.live;
      const rows = reel.segs.map((s, i) => '<li class="rl-row' + (i === live.i ? ' now' : i < live.i ? ' past' : '') + '" data-no-i18n><b>' + (i + 1) + '</b> ' +
        esc(mapName(s.map)) + (s.pending ? ' <i>…</i>' : '') + (Number(s.pp) ? ' <span>' + Math.round(Number(s.pp)) + 'pp</span>' : '') + '</li>').join('');
      return '<div class="rl-board"><div class="rl-clock" data-no-i18n>' + esc(clock(live.ms)) + ' · ' + (Math.round(live.pp * 10) / 10) + 'pp / ' + esc(goal) + '</div><ol>' + rows + '</ol></div>';
    }
    function draw(reelEl, boardEl) {
      if (reelEl) {
        const live = reel.live;
        const s = reel.seg;
        const html = '<div class="rl-head" data-no-i18n><b>' + esc(opts.title || t('Speedrun')) + '</b> · ' + esc((opts.player && opts.player.username) || '') + '</div>' +
          '<div class="rl-now" data-no-i18n>' + esc(live.review ? t('Review') : mapName(s && s.map)) + '</div>';
        if (reelEl.__html !== html) { reelEl.innerHTML = html; reelEl.__html = html; }
      }
      if (boardEl) {
        const html = board();
        if (boardEl.__html !== html) { boardEl.innerHTML = html; boardEl.__html = html; }
      }
    }
    function fit(boardEl) {
      if (!boardEl || !boardEl.parentElement) return;
      const h = boardEl.parentElement.clientHeight || 0;
      boardEl.style.maxHeight = h ? h + 'px' : '';
    }
    return { draw, fit, board };
  }

  window.RunReelView = { create };
})();
