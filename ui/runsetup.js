// The goal picker of the Speedrun tab (__runSetupLoad): a button per standard goal, and for the
// chosen one its board's top three under the current rules, "Start" and "Leaderboards".
(function () {
  const byId = (id) => document.getElementById(id);
  const esc = U.esc;
  let chosen = 0;
  let seq = 0;
  const rules = () => (typeof window.__runVariant === 'function' ? String(window.__runVariant() || '') : '');
  const withRules = (cat) => Object.assign({}, cat, { variant: rules() });
  const small = (cat) => (cat.kind === 'timed' ? 'most pp in ' + cat.limit_min + ' min' : 'fastest to ' + cat.target_pp + ' pp');
  const value = (e, timed) => (timed ? (Number(e.total_pp) || 0).toFixed(1) + 'pp' : U.time(e.duration_ms));

  function drawGoals() {
    const nav = byId('rs-goals');
    if (!nav) return;
    nav.innerHTML = PRESETS.map((cat, i) => '<button type="button" class="rs-goal' + (i === chosen ? ' on' : '') + '" data-goal="' + i + '">'
      + '<b>' + esc(label(cat)) + '</b><small>' + esc(small(cat)) + '</small></button>').join('');
  }

  async function drawDetail() {
    const cat = withRules(PRESETS[chosen]);
    const title = byId('rs-dtitle');
    const body = byId('rs-dbody');
    if (title) title.textContent = label(cat);
    if (!body) return;
    const mine = ++seq;
    body.innerHTML = '<div class="rs-top">Loading…</div>'
      + '<div class="bar"><button type="button" class="btn primary" data-rs="start">Start</button>'
      + '<button type="button" class="btn ghost" data-rs="boards">Leaderboards</button></div>';
    const top = body.querySelector('.rs-top');
    const timed = cat.kind === 'timed';
    let r;
    try {
      r = await Auth.api('/api/runs/leaderboard?key=' + encodeURIComponent(U.runKey(cat)) + '&scope=global&period=all&limit=3');
    } catch (e) {
      if (mine === seq) top.textContent = 'Could not load.';
      return;
    }
    // A reply for goals or rules chosen before this one is dropped.
    if (mine !== seq) return;
    const runs = (r && Array.isArray(r.runs) ? r.runs : []).filter((e) => e && typeof e === 'object').slice(0, 3);
    top.innerHTML = runs.length ? runs.map((e) => '<div class="lb-row" data-run="' + esc(e.run_id) + '" title="See this run play by play">'
      + '<span class="lb-rank">#' + esc(String(e.rank)) + '</span>' + U.avatarImg(e) + U.flag(e.country)
      + '<b>' + esc(e.username) + '</b><span class="val">' + esc(value(e, timed)) + '</span></div>').join('')
      : '<p>No runs here yet.</p>';
  }

  // The board is asked for only while the Speedrun tab is on screen.
  const shown = () => { const pane = byId('tab-run'); return !!pane && !pane.hidden; };
  window.__runSetupLoad = () => {
    drawGoals();
    if (shown()) drawDetail();
  };

  const nav = byId('rs-goals');
  if (nav) {
    nav.addEventListener('click', (e) => {
      const b = e.target.closest && e.target.closest('[data-goal]');
      if (!b) return;
      const i = Number(b.getAttribute('data-goal'));
      if (!(i >= 0 && i < PRESETS.length)) return;
      chosen = i;
      window.__runSetupLoad();
    });
  }
  const body = byId('rs-dbody');
  if (body) {
    body.addEventListener('click', (e) => {
      const b = e.target.closest && e.target.closest('[data-rs]');
      if (!b) return;
      const cat = withRules(PRESETS[chosen]);
      if (b.getAttribute('data-rs') === 'start') { Run.arm(cat); return; }
      window.__wantBoard = U.runKey(cat);
      const tab = document.querySelector('.tab[data-tab="boards"]');
      if (tab) tab.click();
    });
  }
  const tab = document.querySelector('.tab[data-tab="run"]');
  if (tab) tab.addEventListener('click', () => window.__runSetupLoad());
  drawGoals();
})();
