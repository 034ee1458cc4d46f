// Player profiles over the hub (the small card any name opens), the player's own links on the
// Account tab, spectating a player inside osu!, new replay files posting themselves to the
// profile, and the hub-wide opening of a speedrun's page from any element marked data-run.
function runKeyLabel(key) { return U.runLabel(U.catFromKey(key)); }

function openExternal(url) { return appInvoke('open_url', { url: String(url) }); }

// The outside sites of the three link kinds.
const LINK_SITES = { youtube: 'https://www.youtube.com', twitch: 'https://www.twitch.tv', invite: 'discord.gg', discord: 'discord.com' };
const LINK_KINDS = [
  ['discord', 'Discord', 'Your name, or a server invite link', '💬'],
  ['youtube', 'YouTube', "@handle, or your channel's link", '▶'],
  ['twitch', 'Twitch', "Your channel's name or link", '📺'],
];
// One chip's address (empty: none), text and title.
function linkChip(kind, value) {
  const v = String(value == null ? '' : value).trim();
  const bare = v.replace(/^(c|user)\//, '');
  if (kind === 'discord') {
    const invite = v.startsWith(LINK_SITES.invite + '/');
    const own = v.startsWith(LINK_SITES.discord + '/');
    if (invite) return { url: 'https://' + v, text: v, title: 'Discord server' };
    if (own) return { url: 'https://' + v, text: 'Discord', title: 'Discord profile' };
    return { url: '', text: v, title: 'Copy the Discord name' };
  }
  if (kind === 'youtube') return { url: LINK_SITES.youtube + '/' + v, text: v.startsWith('channel/') ? 'YouTube' : bare, title: 'YouTube channel' };
  return { url: LINK_SITES.twitch + '/' + v, text: bare, title: 'Twitch channel' };
}
function linkChips(links) {
  const l = links && typeof links === 'object' ? links : {};
  let out = '';
  for (const [kind, , , icon] of LINK_KINDS) {
    const v = l[kind];
    if (v == null || String(v).trim() === '') continue;
    const c = linkChip(kind, v);
    const act = c.url ? ' data-link="' + U.esc(c.url) + '"' : ' data-copyname="' + U.esc(String(v).trim()) + '"';
    out += '<button type="button" class="lchip lchip-' + kind + '"' + act + ' title="' + U.esc(c.title) + '"><span aria-hidden="true">' + icon
      + '</span> <span data-no-i18n>' + U.esc(c.text) + '</span></button>';
  }
  return out;
}

function spectatePlayer(name, id) {
  const n = String(name == null ? '' : name);
  return appInvoke('spectate', { username: n, userId: id == null ? null : Number(id) }).then((r) => {
    if (r === 'lazer') {
      sayToast('Opened ' + n + "'s profile in osu!lazer. Lazer can't start spectating from a link: right-click their name (Dashboard → Currently playing, or chat) → Spectate");
    }
  }, (e) => sayToast(errText(e), true));
}
window.spectatePlayer = spectatePlayer;

const showPlayerProfile = (() => {
  const esc = U.esc;
  const group = (v) => Math.round(Number(v) || 0).toLocaleString('en-US');
  const avatarOf = (id) => String(CONFIG.AVATAR_URL || '') + '/' + encodeURIComponent(String(id));
  const picture = (url, id) => (typeof url === 'string' && /^https:\/\/\S+$/i.test(url) ? url : avatarOf(id));
  let layer = null;
  let seq = 0;
  let shown = 0;

  function style() {
    if (document.getElementById('profile-css')) return;
    const st = document.createElement('style');
    st.id = 'profile-css';
    st.textContent = '.pc-layer{position:fixed;inset:0;z-index:60;display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,.55)}'
      + '.pc-layer[hidden]{display:none}.pc-card{position:relative;width:min(420px,92vw);max-height:86vh;overflow:auto;background:var(--panel);'
      + 'color:var(--text);border:1px solid var(--line);border-top:3px solid var(--pc-accent,#ff66aa);border-radius:14px;padding:16px}'
      + '.pc-x{position:absolute;top:8px;right:8px}.pc-head{display:flex;gap:12px;align-items:center}.pc-av{width:64px;height:64px;border-radius:50%}'
      + '.pc-name{font:800 20px var(--font-head)}.pc-stats,.pc-pres{color:var(--muted);font-size:12px}.pc-acts{display:flex;gap:6px;margin:10px 0}'
      + '.pc-row{display:flex;justify-content:space-between;gap:8px;padding:4px 0;font-size:13px;cursor:pointer}.pc-card h4{margin:12px 0 4px}'
      + '.pc-dot{display:inline-block;width:8px;height:8px;border-radius:50%;background:#5fd38d;margin-right:4px}';
    document.head.appendChild(st);
  }
  function ensure() {
    if (layer && layer.isConnected) return layer;
    style();
    layer = document.createElement('div');
    layer.className = 'pc-layer';
    layer.hidden = true;
    layer.innerHTML = '<div class="pc-card" role="dialog"></div>';
    document.body.appendChild(layer);
    layer.addEventListener('click', onClick);
    return layer;
  }
  const card = () => ensure().querySelector('.pc-card');
  function close() { if (layer) layer.hidden = true; seq++; }

  const WORDS = { 2: 'Playing', 5: 'Choosing a map', 7: 'On the results screen', 1: 'Editing a map', 11: 'In the lobby', 12: 'In a multiplayer room' };
  function presenceWord(p) {
    if (p.status === 'dnd') return 'Do not disturb';
    if (p.away) return 'Away · ' + p.away;
    if (p.status === 'brb') return 'Be right back';
    return WORDS[p.state] || 'Online';
  }

  function draw(id, data) {
    const u = data.user || {};
    const colors = data.plus && Array.isArray(data.plus.name_colors) ? data.plus.name_colors : [];
    const accent = typeof colors[0] === 'string' && /^#[0-9a-f]{6}$/i.test(colors[0]) ? colors[0] : '#ff66aa';
    const stats = data.stats || {};
    const name = u.username == null ? '' : String(u.username);
    const chips = linkChips(u.links);
    let h = '<button type="button" class="btn ghost sm pc-x" data-pc-close aria-label="Close">✕</button>'
      + '<div class="pc-head"><img class="pc-av" alt="" src="' + esc(picture(u.avatar_url, id)) + '">'
      + '<div><b class="pc-name"' + NameTag(id) + ' data-no-i18n>' + esc(name) + '</b><div class="pc-pres" hidden></div>'
      + (chips ? '<div class="pc-links">' + chips + '</div>' : '')
      + '<div class="pc-stats">' + group(stats.rooms) + ' rooms · ' + group(stats.scores) + ' scores · ' + group(stats.best_pp) + ' best pp</div></div></div>'
      + '<div class="pc-acts">';
    if (data.relation === 'friends') {
      h += '<button type="button" class="btn sm" data-pc-msg>Message</button><button type="button" class="btn sm" data-pc-duel>⚔ Duel</button>';
    }
    h += '<button type="button" class="btn sm primary" data-pc-full>Full profile</button></div>';
    const top = Array.isArray(data.top) ? data.top.slice(0, 5) : [];
    h += '<h4>Best plays in rooms</h4>' + (top.length ? top.map((t) => {
      const title = t.title ? t.artist + ' - ' + t.title + ' [' + t.version + ']' : '#' + t.beatmap_id;
      const val = t.pp != null && Number(t.pp) ? Math.round(Number(t.pp)) + 'pp' : group(t.total_score);
      return '<div class="pc-row"><span data-no-i18n>' + esc(title) + '</span><b>' + esc(val) + '</b></div>';
    }).join('') : '<p class="hint">No room scores yet.</p>');
    const runs = Array.isArray(data.runs) ? data.runs : [];
    h += '<h4>Speedruns</h4>' + (runs.length ? runs.map((r) => {
      const best = r.kind === 'target' ? U.time(Number(r.best_ms) || 0) : (Number(r.best_pp) || 0).toFixed(1) + 'pp';
      return '<div class="pc-row" data-run="' + esc(r.best_run_id) + '"><span>' + esc(runKeyLabel(r.category_key)) + '</span><b>' + esc(best) + '</b></div>';
    }).join('') : '<p class="hint">No speedruns yet.</p>');
    const reps = Array.isArray(data.replays) ? data.replays.slice(0, 8) : [];
    h += '<h4>Replays</h4>' + (reps.length ? reps.map((r) => {
      const title = r.title ? String(r.title) : 'Beatmap ' + (r.beatmap_id == null ? '?' : r.beatmap_id);
      return '<div class="pc-row" data-pc-replay="' + esc(r.id) + '"><span data-no-i18n>' + esc(title) + ' ' + esc(r.mods == null ? '' : r.mods)
        + ' · ' + esc(group(r.score)) + '</span><button type="button" class="btn ghost sm" data-pc-osr="' + esc(r.id) + '">⤓ .osr</button></div>';
    }).join('') : '<p class="hint">No replays posted.</p>');
    const c = card();
    c.style.setProperty('--pc-accent', accent);
    c.innerHTML = h;
    c.setAttribute('data-pc-id', String(id));
    c.setAttribute('data-pc-name', name);
  }

  function drawPresence(p) {
    if (!p || typeof p !== 'object' || !p.status || p.status === 'offline') return;
    const box = card().querySelector('.pc-pres');
    if (!box) return;
    const map = p.map && p.map.title ? String(p.map.title) + (p.map.version ? ' [' + p.map.version + ']' : '') : '';
    let h = '<span class="pc-dot"></span>' + esc(presenceWord(p)) + (map ? ' <span data-no-i18n>' + esc(map) + '</span>' : '')
      + ' <button type="button" class="btn ghost sm" data-pc-spec>👁 Spectate</button>';
    const l = p.live;
    if (l && typeof l === 'object') {
      h += '<div>' + group(l.score) + ' · ' + (Number(l.acc) || 0).toFixed(2) + '% · ' + esc(l.combo) + 'x'
        + (Number(l.pp) ? ' · ' + Math.round(Number(l.pp)) + 'pp' : '') + '</div>';
    }
    box.innerHTML = h;
    box.hidden = false;
  }

  async function show(userId) {
    const id = Number(userId) || 0;
    const mine = ++seq;
    shown = id;
    ensure().hidden = false;
    card().innerHTML = '<p class="hint">Loading…</p>';
    let data;
    try {
      data = await Auth.api('/api/users/' + id + '/profile');
    } catch (e) {
      if (mine !== seq) return;
      card().innerHTML = '<p>' + esc(errText(e)) + '</p><button type="button" class="btn sm" data-pc-close>Close</button>';
      return;
    }
    if (mine !== seq) return;
    draw(id, data && typeof data === 'object' ? data : {});
    try {
      const p = await Auth.api('/api/users/' + id + '/presence');
      if (mine === seq) drawPresence(p);
    } catch (e) { /* no presence line */ }
  }

  function onClick(e) {
    const t = e.target;
    if (t === layer) { close(); return; }
    if (!t || !t.closest) return;
    const c = card();
    const id = Number(c.getAttribute('data-pc-id')) || shown;
    const name = c.getAttribute('data-pc-name') || '';
    if (t.closest('[data-pc-close]')) { close(); return; }
    if (t.closest('[data-pc-msg]')) { close(); if (typeof dockOpen === 'function') dockOpen('dm', id, name); return; }
    if (t.closest('[data-pc-duel]')) { close(); if (typeof window.__duelWith === 'function') window.__duelWith(id); return; }
    if (t.closest('[data-pc-full]')) {
      close();
      if (window.ChannelPage && typeof ChannelPage.show === 'function') ChannelPage.show(id);
      return;
    }
    if (t.closest('[data-pc-spec]')) { spectatePlayer(name, id); return; }
    const osr = t.closest('[data-pc-osr]');
    if (osr) {
      openExternal(String(CONFIG.BACKEND_URL || '') + '/api/replays/' + encodeURIComponent(osr.getAttribute('data-pc-osr')) + '/download').catch(() => {});
      return;
    }
    const rep = t.closest('[data-pc-replay]');
    if (rep) {
      close();
      const dl = window.__deepLink;
      if (dl && typeof dl.open === 'function') dl.open('mireloquin://replay/' + encodeURIComponent(rep.getAttribute('data-pc-replay')));
      return;
    }
    const link = t.closest('[data-link]');
    if (link) { openExternal(link.getAttribute('data-link')).catch(() => {}); return; }
    const copy = t.closest('[data-copyname]');
    if (copy) copyName(copy.getAttribute('data-copyname'));
  }

  return show;
})();
function NameTag(id) { return window.NameStyle && typeof NameStyle.tag === 'function' ? NameStyle.tag(id) : (Number(id) > 0 ? ' data-nm="' + (Number(id)) + '"' : ''); }

// copy_text takes codes and addresses only; a name with other letters goes through the page's
// own clipboard instead.
function copyName(name) {
  const text = String(name == null ? '' : name);
  return appInvoke('copy_text', { text }).catch(() => {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') return navigator.clipboard.writeText(text);
    throw new Error('no clipboard');
  }).then(() => sayToast('Discord name copied'), () => {});
}

// ---- the speedrun pages, from anywhere in the hub --------------------------------------------------
document.addEventListener('click', (e) => {
  const el = e.target && e.target.closest ? e.target.closest('[data-run]') : null;
  if (!el) return;
  const id = el.getAttribute('data-run');
  if (!id || id === 'null' || id === 'undefined') return;
  const layer = document.querySelector('.pc-layer');
  if (layer) layer.hidden = true;
  const rd = window.RunDetail;
  if (rd && typeof rd.show === 'function') rd.show(Number(id));
});

// ---- the player's own links on the Account tab -------------------------------------------------------
(function accountLinks() {
  let seq = 0;
  const formValue = (kind, v) => {
    if (v == null) return '';
    const s = String(v);
    return kind === 'youtube' && s !== '' && !s.startsWith('@') ? LINK_SITES.youtube + '/' + s : s;
  };
  async function draw() {
    const box = document.getElementById('acct-extra');
    if (!box) return;
    const mine = ++seq;
    if (!Auth.token) { box.innerHTML = ''; return; }
    let links;
    try {
      const me = await Auth.api('/api/me');
      const p = await Auth.api('/api/users/' + (Number(me && me.user && me.user.id) || 0) + '/profile');
      links = (p && p.user && p.user.links) || {};
    } catch (e) { return; }
    if (mine !== seq) return;
    box.innerHTML = '<div class="card pl-links"><h2>My profile</h2><p class="hint">Your links, pinned under your name for people to find you.</p>'
      + LINK_KINDS.map(([kind, label, hint]) => '<label class="pl-row">' + label + ' <input type="text" maxlength="200" data-pl-link="' + kind
        + '" placeholder="' + U.esc(hint) + '" value="' + U.esc(formValue(kind, links[kind])) + '"></label>').join('')
      + '<div class="bar"><button type="button" class="btn primary" data-pl-save>Save</button><span class="hint pl-msg"></span></div></div>';
    box.querySelector('[data-pl-save]').addEventListener('click', async () => {
      const body = {};
      for (const input of box.querySelectorAll('[data-pl-link]')) body[input.getAttribute('data-pl-link')] = input.value;
      const msg = box.querySelector('.pl-msg');
      try {
        const r = await Auth.api('/api/me/profile', { method: 'PATCH', body: JSON.stringify(body) });
        const stored = (r && r.links) || {};
        for (const input of box.querySelectorAll('[data-pl-link]')) input.value = formValue(input.getAttribute('data-pl-link'), stored[input.getAttribute('data-pl-link')]);
        msg.textContent = 'Saved';
      } catch (e) { msg.textContent = errText(e); }
    });
  }
  document.addEventListener('click', (e) => {
    if (e.target && e.target.closest && e.target.closest('[data-tab="account"]')) setTimeout(draw, 50);
  });
  window.addEventListener('storage', (e) => { if (e && e.key === 'token') draw(); });
})();

// ---- new replay files post themselves -----------------------------------------------------------------
const AutoPost = (() => {
  const A = { busy: false, blockedUntil: 0, answered: new Set(), sweptRun: 0 };
  // Failures that are not about one file (signed out, curl, the command missing) end the pass;
  // any other refusal is the command's of that file (not a replay, not in Data/r, its read
  // error): it is skipped for good and the next file goes.
  const PASS_FAILURE = /^not signed in$|^curl|^Command \S+ not found$|not built yet/i;
  const runState = () => {
    const r = window.Run;
    const s = r && r.state && typeof r.state === 'object' ? r.state : null;
    return s || { status: 'idle' };
  };
  async function pass() {
    const own = storeGet('auto_replays') || 'off';
    let mode = own;
    const run = runState();
    const active = ['armed', 'running', 'finished'].includes(run.status);
    if (storeGet('run_replays') !== '0' && active) mode = 'all';
    if (mode === 'off' || !Auth.token || A.busy || Date.now() < A.blockedUntil) return;
    A.busy = true;
    const started = Date.now();
    try {
      const stored = Number(storeGet('replay_since'));
      let since = storeGet('replay_since') != null && Number.isFinite(stored) ? stored : started;
      const runStart = Number(run.startedAt) || 0;
      if (own === 'off') since = Math.max(since, runStart || started) - 120000;
      const sweep = active && run.status === 'finished' && runStart > 0 && A.sweptRun !== runStart;
      if (sweep) since = Math.min(since, runStart - 120000);
      const paths = await appInvoke('find_new_replays', { sinceMs: since });
      const list = Array.isArray(paths) ? paths : [];
      let posted = 0, skipped = 0, blocked = false, busy = false;
      for (const path of list) {
        if (A.answered.has(path)) continue;
        let reply;
        try {
          reply = await appInvoke('upload_replay_file', { path, onlyRooms: mode === 'rooms', token: Auth.token });
        } catch (e) {
          if (PASS_FAILURE.test(errText(e))) throw e;
          A.answered.add(path);
          skipped += 1;
          continue;
        }
        const status = Number(reply && reply.status) || 0;
        let body = null;
        try { body = JSON.parse(reply.body); } catch (e) { body = null; }
        if (status === 403 && body && body.consent_required) {
          A.blockedUntil = Date.now() + 600000;
          storeSet('replay_status', 'Accept the score and replay agreement to post replays.');
          blocked = true;
          break;
        }
        if (status === 429 || status === 401 || status === 408 || status >= 500) { busy = true; break; }
        A.answered.add(path);
        if (status === 200 && body && body.replay && !body.duplicate) posted += 1; else skipped += 1;
      }
      // Busy: this file and the ones after it come again next pass, as they are.
      if (busy) return;
      if (sweep) A.sweptRun = runStart;
      // Blocked: the files of this pass are offered again once the player agrees.
      if (!blocked) storeSet('replay_since', String(started));
      if (list.length && !blocked) storeSet('replay_status', 'Last check: posted ' + posted + ', skipped ' + skipped);
    } catch (e) {
      storeSet('replay_status', 'Auto-post error: ' + errText(e));
    } finally {
      A.busy = false;
    }
  }
  setInterval(() => { pass().catch(() => {}); }, 20000);
  return { pass };
})();
