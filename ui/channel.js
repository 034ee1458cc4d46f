// ChannelPage: a player's whole profile in the hub, laid out as a channel: banner, picture, styled
// name, followers and replays, Follow; then Overview, Replays, Clips, Speedruns, Top plays and
// About. Everything it does the app's way comes through the environment the hub's glue hands it.
const ChannelPage = (() => {
  const esc = U.esc;
  const obj = (v) => (v && typeof v === 'object' ? v : {});
  const arr = (v) => (Array.isArray(v) ? v : []);
  const str = (v) => (v == null ? '' : String(v));
  const env = {
    open() {}, box: null, api: (p, o) => Auth.api(p, o), me: () => null, toast: (t, bad) => sayToast(t, bad), scroll() { return 0; },
    cards: () => window.ReplayCards, rec() {}, file() {}, flag: () => '', follow: () => '', reportIcon: '', bbcode: (t) => esc(t),
    links: () => '', runLabel: (k) => str(k), runTime: (ms) => U.time(ms), fmt: (n) => Math.round(Number(n) || 0).toLocaleString('en-US'),
    bg() {}, confirm: (q) => (typeof window.confirm === 'function' ? window.confirm(q) : false), go() {}, player() {}, ext() {},
  };
  const fresh = () => ({ user: 0, data: null, tab: 'home', order: 'new', live: null, top: null, more: {} });
  let S = fresh();
  let seq = 0;
  const TABS = [['home', 'Overview'], ['videos', 'Replays'], ['clips', 'Clips'], ['runs', 'Speedruns'], ['plays', 'Top plays'], ['about', 'About']];
  const box = () => (typeof env.box === 'function' ? env.box() : env.box);
  const fmt = (n) => { try { return env.fmt(n); } catch (e) { return String(n); } };
  const plural = (n, one, many) => fmt(n) + ' ' + (Number(n) === 1 ? one : many);
  const avatar = (id) => str(CONFIG.AVATAR_URL) + '/' + encodeURIComponent(str(id));
  const picture = (url, id) => (typeof url === 'string' && /^https:\/\/\S+$/i.test(url) ? url : avatar(id));
  const bigCover = (set) => U.cover(set);
  const OSU_SITE = 'https://osu.ppy.sh';

  function style() {
    if (document.getElementById('channel-css')) return;
    const st = document.createElement('style');
    st.id = 'channel-css';
    st.textContent = '.ch-banner{height:150px;border-radius:14px;background:var(--panel2,#222) center/cover no-repeat}'
      + '.ch-head{display:flex;gap:14px;align-items:flex-end;margin-top:-40px;padding:0 16px}.ch-av{width:96px;height:96px;border-radius:50%;border:4px solid var(--bg,#111)}'
      + '.ch-av.live{border-color:#ff4d6d}.ch-name{font:800 28px var(--font-head)}.ch-sub{color:var(--muted);font-size:13px}'
      + '.ch-tabs{display:flex;gap:4px;margin:14px 0;border-bottom:1px solid var(--line)}.ch-tab{background:none;border:0;color:inherit;padding:8px 10px;cursor:pointer}'
      + '.ch-tab.on{border-bottom:2px solid var(--accent)}.ch-grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(220px,1fr));gap:10px}'
      + '.ch-row{display:flex;gap:8px;align-items:center;padding:5px 0;border-bottom:1px solid var(--line)}.ch-row .pp{margin-left:auto;font-weight:700}'
      + '.ch-mod.up{color:#ff8a5b}.ch-mod.down{color:#6cb6ff}.ch-dialog{position:fixed;inset:0;background:rgba(0,0,0,.5);display:flex;align-items:center;justify-content:center;z-index:50}'
      + '.ch-dialog>div{background:var(--panel);border-radius:12px;padding:14px;min-width:260px;max-height:70vh;overflow:auto}';
    document.head.appendChild(st);
  }

  // ---- the entries ---------------------------------------------------------------------------------------
  const social = (e) => obj(e.social);
  const pop = (s) => (Number(s.views) || 0) + 3 * (Number(s.likes) || 0) + 2 * (Number(s.comments) || 0);
  const timeOf = (v) => { const n = typeof v === 'number' ? v : Date.parse(v); return Number.isFinite(n) ? n : 0; };
  function entries() {
    const d = obj(S.data);
    const files = arr(d.replays).map((r) => ({ file: true, id: Number(r.id) || 0, row: r, time: timeOf(r.uploaded_at) || timeOf(r.played_at), pop: pop(social(r)), clip: !!r.clip, run: false,
      set: obj(r.map).beatmapset_id }));
    const recs = arr(d.recs).map((r) => {
      const info = obj(r.info);
      return { file: false, id: Number(r.id) || 0, row: r, time: timeOf(r.created_at) || timeOf(r.ended_at), pop: pop(social(r)), clip: r.kind === 'clip', run: r.kind === 'run',
        set: arr(info.sets)[0] || obj(info.map).beatmapset_id };
    });
    return files.concat(recs);
  }
  function sorted(list, order) {
    const out = list.slice();
    if (order === 'pop') out.sort((a, b) => b.pop - a.pop || b.time - a.time || b.id - a.id);
    else if (order === 'old') out.sort((a, b) => a.time - b.time || b.id - a.id);
    else out.sort((a, b) => b.time - a.time || b.id - a.id);
    return out;
  }
  function card(e) {
    const cards = env.cards && env.cards();
    try {
      if (e.file && cards && typeof cards.file === 'function') return cards.file(e.row, { grid: true, bare: true, social: true });
      if (!e.file && cards && typeof cards.rec === 'function') return cards.rec(e.row, { grid: true, bare: true });
    } catch (err) { /* the plain card below */ }
    const title = e.file ? (e.row.clip ? obj(e.row.clip).name || 'A clip' : obj(e.row.map).title || 'A replay file') : str(e.row.kind);
    return '<div class="ch-card"><span data-no-i18n>' + esc(title) + '</span> <button type="button" class="btn sm" ' + (e.file ? 'data-rpl-file' : 'data-rpl-watch') + '="' + esc(e.id) + '">▶ Watch</button></div>';
  }
  const grid = (list) => '<div class="ch-grid">' + list.map(card).join('') + '</div>';

  // ---- drawing ---------------------------------------------------------------------------------------------
  const own = () => { const me = env.me && env.me(); return !!me && Number(me.id) === S.user; };
  function head() {
    const d = obj(S.data), u = obj(d.user), plus = obj(d.plus), follows = obj(d.follows);
    const list = sorted(entries(), 'new');
    // Only a plain https address goes into the style: nothing in it can close the url().
    const banner = typeof plus.banner === 'string' && /^https:\/\/[^\s"'()\\<>]+$/i.test(plus.banner) ? plus.banner : list.length ? bigCover(list[0].set) : '';
    const look = window.NameStyle && typeof NameStyle.look === 'function' ? NameStyle.look(plus, str(u.username)) : { cls: '', style: '' };
    const about = str(plus.me_page).replace(/\[[^\]]*\]/g, '').replace(/\s+/g, ' ').trim().slice(0, 140);
    let h = '<div class="ch-banner"' + (banner ? ' style="background-image:url(&quot;' + esc(banner) + '&quot;)"' : '') + '></div><div class="ch-head">'
      + '<img class="ch-av' + (S.live ? ' live' : '') + '" alt="" src="' + esc(picture(u.avatar_url, S.user)) + '"' + (S.live ? ' data-ch-live' : '') + '>'
      + (S.live ? '<b class="ch-livemark">Live</b>' : '') + '<div><div class="ch-name">' + env.flag(u.country) + '<span class="nstyled' + esc(look.cls) + '" style="' + esc(look.style)
      + '" data-no-i18n>' + esc(u.username) + '</span></div><div class="ch-sub"><span data-no-i18n>@' + esc(u.username) + '</span> · '
      + '<button type="button" class="btn ghost sm" data-ch-follows="followers">' + plural(follows.followers, 'follower', 'followers') + '</button> '
      + '<button type="button" class="btn ghost sm" data-ch-follows="following">' + fmt(follows.following) + ' following</button> · ' + plural(list.length, 'replay', 'replays') + '</div>'
      + (about ? '<button type="button" class="btn ghost sm ch-about" data-ch-tab="about" data-no-i18n>' + esc(about) + '</button>' : '') + '</div><div class="ch-acts">';
    if (own()) h += '<button type="button" class="btn sm" data-ch-go="replays">Manage replays</button> <button type="button" class="btn sm" data-ch-go="account">Edit profile</button>';
    else {
      h += env.follow(d.relation);
      if (env.me && env.me()) h += ' <button type="button" class="btn ghost sm" data-ch-report>' + env.reportIcon + 'Report</button>';
    }
    return h + '</div></div>';
  }
  function tabs() {
    const list = entries();
    const counts = { videos: list.length, clips: list.filter((e) => e.clip).length, runs: list.filter((e) => e.run).length };
    return '<div class="ch-tabs">' + TABS.map(([k, name]) => '<button type="button" class="ch-tab' + (S.tab === k ? ' on' : '') + '" data-ch-tab="' + k + '">' + name
      + (counts[k] ? ' <small>' + counts[k] + '</small>' : '') + '</button>').join('') + '</div>';
  }
  function liveSection() {
    if (!S.live) return '';
    const l = S.live;
    return '<section class="ch-live"><h3>Live</h3><p>Playing now <span data-no-i18n>' + esc(str(typeof l.map === 'string' ? l.map : obj(l.map).title)) + '</span> · '
      + plural(l.watchers, 'viewer', 'viewers') + '</p><button type="button" class="btn sm" data-ch-live>Watch</button></section>';
  }
  function home() {
    const list = entries();
    let h = liveSection();
    if (!list.length) {
      h += '<div class="ch-grid ch-empty"><p>' + (own() ? 'You share no replays yet' : 'No replays yet') + '</p></div>';
      if (own()) h += '<p class="hint">Upload replay files, or make your match and speedrun replays public, in <a href="#" data-ch-go="replays">Replays</a>: they show here for anyone.</p>';
      return h;
    }
    const f = obj(obj(S.data).featured);
    const featured = list.find((e) => e.id === Number(f.id) && e.file === (f.kind === 'file')) || sorted(list, 'pop')[0];
    h += '<section class="ch-featured">' + card(featured) + (featured.file && featured.row.description ? '<p data-no-i18n>' + esc(featured.row.description) + '</p>' : '') + '</section>';
    const shelves = [['Latest', sorted(list, 'new'), 'videos'], ['Popular', sorted(list, 'pop'), 'videos'], ['Clips', sorted(list.filter((e) => e.clip), 'new'), 'clips'],
      ['Speedruns', sorted(list.filter((e) => e.run), 'new'), 'runs']];
    for (const [title, items, to] of shelves) {
      if (!items.length) continue;
      h += '<section class="ch-shelf"><h3>' + title + (items.length > 4 ? ' <button type="button" class="btn ghost sm" data-ch-tab="' + to + '">See all</button>' : '') + '</h3>' + grid(items.slice(0, 4)) + '</section>';
    }
    return h;
  }
  function videos() {
    const b = (k, name) => '<button type="button" class="btn ghost sm' + (S.order === k ? ' on' : '') + '" data-ch-order="' + k + '">' + name + '</button>';
    return '<div class="ch-orders">' + b('new', 'Latest') + b('pop', 'Popular') + b('old', 'Oldest') + (own() ? ' <button type="button" class="btn sm" data-ch-go="replays">Manage your replays</button>' : '')
      + '</div>' + grid(sorted(entries(), S.order));
  }
  function clips() {
    const list = sorted(entries().filter((e) => e.clip), 'new');
    return list.length ? grid(list) : '<p class="hint">No clips yet</p>';
  }
  function runs() {
    const recs = arr(obj(S.data).runs);
    const vids = sorted(entries().filter((e) => e.run), 'new');
    if (!recs.length) return vids.length ? grid(vids) : '<p class="hint">No speedruns yet</p>';
    let h = '<h3>Run records</h3>' + recs.map((r) => '<div class="ch-row" data-run="' + esc(r.best_run_id) + '"><b>' + esc(env.runLabel(r.category_key)) + '</b> <span>personal best · '
      + plural(r.n, 'attempt', 'attempts') + '</span>' + (r.rank ? ' <span>' + (Number(r.rank) === 1 ? '🏆 #1' : '#' + esc(r.rank)) + '</span>' : '')
      + '<span class="pp">' + esc(r.kind === 'target' ? env.runTime(Number(r.best_ms) || 0) : (Number(r.best_pp) || 0).toFixed(1) + 'pp') + '</span></div>').join('');
    if (vids.length) h += '<h3>Speedrun replays</h3>' + grid(vids);
    return h;
  }
  const grade = (g) => { const s = str(g).toUpperCase(); return s === 'X' || s === 'XH' ? 'SS' : s === 'SH' ? 'S' : s || '·'; };
  const UP = ['DT', 'NC', 'HR', 'HD', 'FL', 'SD', 'PF'], DOWN = ['EZ', 'HT', 'DC', 'NF'];
  function starColour(v) {
    const s = Number(v);
    if (v == null || v === '' || !Number.isFinite(s)) return 'var(--muted)';
    return s < 2 ? '#66ccff' : s < 2.7 ? '#4dffd5' : s < 4 ? '#7cff4f' : s < 5.3 ? '#ffd15c' : s < 6.5 ? '#ff8a5b' : s < 8 ? '#ff5e8a' : '#c186ff';
  }
  function modsOf(m) {
    const list = Array.isArray(m) ? m.map((x) => str(obj(x).acronym || x)) : (str(m).replace(/[^A-Za-z]/g, '').match(/../g) || []);
    return list.map((x) => x.toUpperCase().replace(/[^A-Z0-9]/g, ''));
  }
  function playRow(p, i) {
    const mods = modsOf(p.mods);
    const w = p.weight != null && p.weight !== '' ? Number(p.weight) : null;
    const row = '<span>#' + (i + 1) + '</span> <b>' + esc(grade(p.grade)) + '</b> <span data-no-i18n>' + esc(p.title) + '</span>' + (p.artist ? ' by <span data-no-i18n>' + esc(p.artist) + '</span>' : '')
      + ' <span style="color:' + starColour(p.stars) + '" data-no-i18n>' + esc(p.version) + '</span> '
      + mods.map((m) => '<span class="ch-mod' + (UP.includes(m) ? ' up' : DOWN.includes(m) ? ' down' : '') + '">' + esc(m) + '</span>').join(' ')
      + ' <span>' + (Number(p.accuracy) || 0).toFixed(2) + '%</span> <span>★ ' + (Number(p.stars) || 0).toFixed(2) + '</span>'
      + (w != null && Number.isFinite(w) ? ' <span>weight ' + esc(w) + '%</span> <span>(' + esc(Math.round((Number(p.pp) || 0) * w) / 100) + 'pp)</span>' : '')
      + '<span class="pp">' + Math.round(Number(p.pp) || 0) + 'pp</span>';
    return p.score_id ? '<a href="#" class="ch-row" data-ch-ext="' + esc(OSU_SITE + '/scores/' + encodeURIComponent(str(p.score_id))) + '">' + row + '</a>' : '<div class="ch-row">' + row + '</div>';
  }
  function playList(key, list) {
    const all = !!S.more[key];
    const shown = all ? list : list.slice(0, 10);
    return shown.map(playRow).join('') + (list.length > 10 ? '<button type="button" class="btn ghost sm" data-ch-more="' + key + '">' + (all ? 'Show less' : 'Show all ' + list.length) + '</button>' : '');
  }
  function waitText(q) {
    const pos = Number(q.pos) || 0;
    if (pos === 0) return 'Getting the top plays from osu!…';
    const ms = Number(q.eta_ms) || 0;
    return 'In the queue for osu!: #' + pos + ', about ' + (ms < 90000 ? Math.max(1, Math.ceil(ms / 1000)) + ' s' : Math.ceil(ms / 60000) + ' min');
  }
  function plays() {
    let h = '<h3>Top plays on osu!</h3>';
    const t = S.top;
    if (t == null || t === 'wait') h += '<p class="hint">Loading…</p>';
    else if (t.error) h += '<p class="hint">' + esc(t.error) + '</p>';
    else if (t.queued) h += '<p class="hint">' + esc(waitText(t.queued)) + '</p>';
    else h += t.list.length ? playList('osu', t.list) : '<p class="hint">No scores on osu! yet.</p>';
    const rooms = arr(obj(S.data).top).map((r) => ({ title: r.title || 'Map #' + r.beatmap_id, artist: r.artist, version: r.version, stars: r.stars, grade: r.rank,
      mods: r.mods, accuracy: (Number(r.accuracy) || 0) * 100, pp: Number(r.pp) || 0 })).sort((a, b) => b.pp - a.pp);
    h += '<h3>Best plays in rooms</h3>' + (rooms.length ? playList('rooms', rooms) : '<p class="hint">No room scores yet.</p>');
    if (S.top == null) askTop();
    return h;
  }
  function askTop() {
    const user = S.user;
    S.top = 'wait';
    Promise.resolve(env.api('/api/users/' + user + '/top')).then((r) => {
      if (S.user !== user) return;
      const list = arr(obj(r).plays);
      if (list.length) S.top = { list };
      else if (obj(r).queued) {
        S.top = { queued: obj(r).queued };
        setTimeout(() => { if (S.user === user && S.top && S.top.queued && S.tab === 'plays') { askTop(); } }, 4000);
      } else S.top = { list: [] };
      if (S.tab === 'plays') draw();
    }, (e) => {
      if (S.user !== user) return;
      S.top = { error: errText(e) };
      if (S.tab === 'plays') draw();
    });
  }
  function about() {
    const d = obj(S.data), u = obj(d.user), plus = obj(d.plus);
    const text = str(plus.me_page).trim();
    const links = env.links(u.links);
    const created = Date.parse(u.created_at) || Number(u.created_at) || 0;
    const views = entries().reduce((a, e) => a + (Number(social(e.row).views) || 0), 0);
    return '<section><h3>About</h3>' + (text ? '<div class="ch-bb">' + env.bbcode(text) + '</div>' : '<p class="hint">' + (own() ? 'Write about yourself on your profile page on the website.' : 'No description.') + '</p>') + '</section>'
      + (links ? '<section><h3>Links</h3>' + links + '</section>' : '')
      + '<section class="ch-rank"><h3>osu! rank</h3><div class="ch-graph"></div></section>'
      + '<section><h3>Stats</h3>' + (created ? '<p>Joined ' + esc(new Date(created).toLocaleDateString('en-GB', { day: 'numeric', month: 'long', year: 'numeric' })) + '</p>' : '')
      + '<p>' + plural(views, 'view', 'views') + '</p><p>' + plural(entries().length, 'replay', 'replays') + '</p><p>' + plural(obj(d.follows).followers, 'follower', 'followers') + '</p>'
      + '<button type="button" class="btn ghost sm" data-ch-ext="' + esc(OSU_SITE + '/users/' + S.user) + '">osu! profile ↗</button></section>';
  }
  function draw() {
    const b = box();
    if (!b) return;
    style();
    if (!S.data) return;
    const body = { home, videos, clips, runs, plays, about }[S.tab] || home;
    b.innerHTML = '<div class="channel">' + head() + tabs() + '<div class="ch-body">' + body() + '</div></div>';
    if (S.tab === 'about' && window.RankGraph) {
      const place = b.querySelector('.ch-graph');
      if (place) RankGraph.mount(place, { id: S.user, api: env.api, none: () => { const s = b.querySelector('.ch-rank'); if (s) s.remove(); } });
    }
  }

  async function show(userId) {
    const id = Number(userId) || 0;
    try { env.open(id); } catch (e) { /* the pane is the hub's */ }
    if (id !== S.user) {
      S = fresh();
      S.user = id;
      const b = box();
      if (b) b.innerHTML = '<p class="hint">Loading…</p>';
      try { env.scroll(0); } catch (e) { /* no scroll */ }
    }
    const mine = ++seq;
    let data;
    try { data = await env.api('/api/users/' + id + '/profile'); } catch (e) {
      if (mine !== seq || S.user !== id) return;
      const b = box();
      if (b) b.innerHTML = '<p class="hint">' + esc(errText(e)) + '</p>';
      return;
    }
    if (mine !== seq || S.user !== id) return;
    S.data = obj(data);
    draw();
    const me = env.me && env.me();
    if (me && Number(me.id) !== id) {
      try {
        const r = await env.api('/api/watch/players?q=' + encodeURIComponent(str(obj(S.data.user).username)) + '&limit=5');
        if (S.user !== id) return;
        const p = arr(obj(r).players).find((x) => Number(x.id) === id);
        S.live = p && p.playing ? p : null;
        draw();
      } catch (e) { /* no live mark */ }
    }
  }

  async function follows(which) {
    let r;
    try { r = await env.api('/api/users/' + S.user + '/follows?which=' + which); } catch (e) { env.toast(errText(e), true); return; }
    const users = arr(obj(r).users);
    const layer = document.createElement('div');
    layer.className = 'ch-dialog';
    layer.innerHTML = '<div><h3>' + (which === 'followers' ? 'Followers' : 'Following') + ' <button type="button" class="btn ghost sm" data-ch-x>✕</button></h3>'
      + (users.length ? users.map((u) => '<button type="button" class="btn ghost ch-user" data-ch-user="' + esc(u.id) + '"><img class="dk-av" alt="" src="' + esc(picture(u.avatar_url, u.id))
        + '"> <span data-no-i18n>' + esc(u.username) + '</span>' + (u.friend ? ' <small>friend</small>' : '') + '</button>').join('')
        : '<p class="hint">' + (which === 'followers' ? 'Nobody follows them yet.' : 'They follow nobody yet.') + '</p>') + '</div>';
    layer.addEventListener('click', (e) => {
      const u = e.target.closest && e.target.closest('[data-ch-user]');
      if (e.target === layer || (e.target.closest && e.target.closest('[data-ch-x]')) || u) layer.remove();
      if (u) show(Number(u.getAttribute('data-ch-user')));
    });
    document.body.appendChild(layer);
  }

  async function followAct(act) {
    const d = obj(S.data), u = obj(d.user), name = str(u.username);
    try {
      if (act === 'add') {
        const r = obj(await env.api('/api/friends', { method: 'POST', body: JSON.stringify({ user_id: S.user }) }));
        env.toast(r.status === 'friends' ? 'You are friends now' : 'Following ' + name);
      } else if (act === 'unfollow') await env.api('/api/friends/' + S.user, { method: 'DELETE' });
      else if (act === 'drop') await env.api('/api/followers/' + S.user, { method: 'DELETE' });
      else if (act === 'remove') {
        if (!env.confirm('Unfollow ' + name + '? You are no longer friends.')) return;
        await env.api('/api/friends/' + S.user, { method: 'DELETE' });
      }
    } catch (e) { env.toast(errText(e), true); return; }
    show(S.user);
  }

  document.addEventListener('click', (e) => {
    const b = box();
    const t = e.target;
    if (!b || !t || !t.closest || !b.contains(t)) return;
    const at = (s) => t.closest(s);
    let el;
    if ((el = at('[data-ch-tab]'))) {
      S.tab = el.getAttribute('data-ch-tab');
      const top = env.scroll();
      draw();
      const bar = b.querySelector('.ch-tabs');
      if (bar && typeof top === 'number' && bar.offsetTop < top) env.scroll(bar.offsetTop);
      return;
    }
    if ((el = at('[data-ch-order]'))) { S.order = el.getAttribute('data-ch-order'); draw(); return; }
    if ((el = at('[data-ch-more]'))) { const k = el.getAttribute('data-ch-more'); S.more[k] = !S.more[k]; draw(); return; }
    if ((el = at('[data-ch-go]'))) { e.preventDefault(); env.go(el.getAttribute('data-ch-go')); return; }
    if ((el = at('[data-ch-ext]'))) { e.preventDefault(); env.ext(el.getAttribute('data-ch-ext')); return; }
    if (at('[data-ch-live]')) { env.player(S.user); return; }
    if ((el = at('[data-ch-follows]'))) { follows(el.getAttribute('data-ch-follows')); return; }
    if (at('[data-ch-report]')) { if (window.Report && typeof Report.open === 'function') Report.open('profile', S.user); return; }
    if ((el = at('[data-fr]'))) { followAct(el.getAttribute('data-fr')); return; }
    if ((el = at('[data-rpl-watch]'))) { env.rec(Number(el.getAttribute('data-rpl-watch'))); return; }
    if ((el = at('[data-rpl-file]'))) {
      const id = Number(el.getAttribute('data-rpl-file'));
      const f = arr(obj(S.data).replays).find((r) => Number(r.id) === id);
      env.file(id, f || null);
    }
  });

  return {
    show,
    use(more) { if (more && typeof more === 'object') Object.assign(env, more); },
    get user() { return S.user; },
    get data() { return S.data; },
  };
})();
window.ChannelPage = ChannelPage;
window.showChannel = ChannelPage.show;
