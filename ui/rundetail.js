// A speedrun's page (RunDetail): the run's place on its leaderboard, read from the run's board
// (the one request the service keys by a run), with the runs around it. The hub hands it its
// environment through `use`; `show` opens the pane and draws the run.
window.RunDetail = (function () {
  const env = {};
  let seq = 0;
  const esc = U.esc;
  const num = (v) => (v == null || v === '' || !Number.isFinite(Number(v)) ? null : Number(v));
  const WN = () => window.WatchNext || {};
  const avatar = (url, id) => (typeof url === 'string' && /^https:\/\/\S+$/i.test(url) ? url
    : String((window.CONFIG && CONFIG.AVATAR_URL) || '') + '/' + (num(id) || 0));
  const box = () => env.box || document.getElementById('run-body');
  const call = (name, ...args) => (typeof env[name] === 'function' ? env[name](...args) : undefined);
  const runTime = (ms) => (typeof env.time === 'function' ? env.time(ms) : WN().runTime ? WN().runTime(ms) : U.time(ms));

  function name(b) {
    if (WN().runName) return WN().runName(b);
    return b.kind === 'timed' ? (num(b.limit_min) || 0) + '-min total pp' : U.ppName(num(b.target_pp) || 0);
  }
  function ago(at, now) { return num(at) && WN().agoText ? WN().agoText(at, now) : ''; }
  function gap(r, timed) { return WN().gapText ? WN().gapText(r, timed) : ''; }
  const value = (r, timed) => (timed ? (num(r.total_pp) || 0).toFixed(1) + 'pp' : runTime(num(r.duration_ms) || 0));

  function row(r, place, mine, timed, now) {
    const plays = num(r.plays) || 0;
    const medal = place >= 1 && place <= 3 ? ' rn-m' + place : '';
    return '<div class="rn-row' + (mine ? ' me' : '') + '"><b class="rn-place' + medal + '">#' + place + '</b>'
      + '<img class="av" alt="" loading="lazy" src="' + esc(avatar(r.avatar_url, r.user_id)) + '">'
      + '<span class="rn-who">' + U.flag(r.country) + ' <button type="button" class="rn-link" data-rn-user="' + esc(num(r.user_id) || 0) + '" data-no-i18n>'
      + esc(r.username) + '</button> <span class="hint">' + plays + (plays === 1 ? ' play' : ' plays') + (ago(r.at, now) ? ' · ' + esc(ago(r.at, now)) : '') + '</span></span>'
      + '<span class="rn-gap">' + esc(gap(r, timed)) + '</span><b class="rn-val">' + esc(value(r, timed)) + '</b></div>';
  }
  function html(b) {
    const now = Date.now();
    const timed = b.kind === 'timed';
    const me = b.me && typeof b.me === 'object' ? b.me : {};
    const rows = Array.isArray(b.rows) ? b.rows.filter((r) => r && typeof r === 'object') : [];
    const start = num(b.start) || 0;
    const place = num(b.place) || 1;
    const of = num(b.of) || 0;
    const plays = num(me.plays) || 0;
    const variant = b.variant === 'rx' || b.variant === 'nm' ? ' ' + U.variantTag(b.variant) : '';
    const title = name(b) + (WN().runName || !variant ? '' : variant);
    let list = rows.map((r, i) => row(r, start + 1 + i, start + 1 + i === place, timed, now));
    if (!rows.some((r, i) => start + 1 + i === place)) list = list.concat(row(me, place, true, timed, now));
    return '<div class="card rn-card"><div class="rn-head">'
      + '<img class="av" alt="" src="' + esc(avatar(me.avatar_url, me.user_id)) + '">'
      + '<button type="button" class="rn-link" data-rn-user="' + esc(num(me.user_id) || 0) + '" data-no-i18n><b>' + esc(me.username) + '</b></button>'
      + U.flag(me.country)
      + '<h2 class="rn-name">' + esc(title) + '</h2>'
      + '<span class="hint">Speedrun leaderboard · ' + (timed ? 'most pp wins' : 'fastest time wins') + '</span>'
      + '<b class="rn-placebig">#' + place + (of > 1 ? ' of ' + of + ' runs' : '') + '</b></div>'
      + '<div class="rn-sum"><b class="rn-val">' + esc(value(me, timed)) + '</b> · ' + plays + (plays === 1 ? ' play' : ' plays')
      + (ago(me.at, now) ? ' · ' + esc(ago(me.at, now)) : '') + '</div>'
      + '<div class="rn-rows">' + list.join('') + '</div>'
      + '<p class="hint rn-note">The service gives a run\'s place on its board, not its plays one by one.</p></div>';
  }

  async function show(id) {
    const n = ++seq;
    call('open');
    const el = box();
    if (!el) return;
    el.innerHTML = '<p class="hint">Loading…</p>';
    let b;
    try {
      const path = '/api/runs/' + encodeURIComponent(String(id)) + '/board?n=6';
      b = await (typeof env.api === 'function' ? env.api(path) : Auth.api(path));
    } catch (e) {
      if (n !== seq) return;
      el.innerHTML = '<p class="rn-err"></p>';
      el.firstChild.textContent = errText(e);
      return;
    }
    if (n !== seq) return;
    if (!b || typeof b !== 'object' || !b.me) {
      el.innerHTML = '<p class="rn-err">That run is not on a leaderboard.</p>';
      return;
    }
    el.innerHTML = html(b);
  }
  document.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target.closest('[data-rn-user]') : null;
    const el = box();
    if (!t || !el || !el.contains(t)) return;
    const uid = num(t.getAttribute('data-rn-user'));
    if (uid) call('profile', uid);
  });

  return {
    use(fields) { if (fields && typeof fields === 'object') Object.assign(env, fields); },
    show,
  };
})();
