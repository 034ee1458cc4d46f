// Your plays: the player's newest replays from osu! on this PC and from the profile, one row per
// play, to watch, turn into a video or save on the profile; opening replay files (the file window,
// the page's own input, files dropped on the hub); the settings of the automatic posting. Through
// __replayFiles it serves the other replay and statistics scripts: the index of replay files, the
// set of replays on the profile, posting a file.
(function () {
  'use strict';
  if (!window.__APP__ || typeof Osr === 'undefined') return;

  const MAP_KEY = 'osr_maps';
  const MAP_KEEP = 300;
  const INDEX_MS = 60000;
  const esc = (v) => U.esc(v);
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
  const tr = (s) => (window.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const say = (text, bad) => sayToast(text, bad);
  const SRC = { stable: 'osu!stable', lazer: 'osu!lazer export', store: 'osu!lazer', saved: 'On your profile' };

  const state = { rows: null, busy: false, limit: 10, more: false };
  let lastHtml = null;

  // ---- paths ------------------------------------------------------------------------------------
  // Paths come from either platform: the last separator of either kind splits them.
  function lastSep(p) { return Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\')); }
  function baseName(p) { const s = String(p || ''); return s.slice(lastSep(s) + 1); }
  function folderOf(p) { const s = String(p || ''); const i = lastSep(s); return i > 0 ? s.slice(0, i) : i === 0 ? s.slice(0, 1) : ''; }
  const bytesOf = (b) => (b instanceof Uint8Array ? b : new Uint8Array(b));

  // ---- the map memory --------------------------------------------------------------------------------
  function maps() {
    try {
      const v = JSON.parse(localStorage.getItem(MAP_KEY) || '{}');
      return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
    } catch (e) { return {}; }
  }
  let memory = maps();
  function remember(md5, map) {
    delete memory[md5];
    memory[md5] = map;
    const keys = Object.keys(memory);
    for (let i = 0; i < keys.length - MAP_KEEP; i++) delete memory[keys[i]];
    try { localStorage.setItem(MAP_KEY, JSON.stringify(memory)); } catch (e) { /* full: kept for this page */ }
  }
  function mapKnown(md5) {
    return md5 && Object.prototype.hasOwnProperty.call(memory, md5) ? memory[md5] : undefined;
  }
  async function mapOf(md5) {
    const known = mapKnown(md5);
    if (known !== undefined) return known;
    try {
      const r = await Auth.api('/api/beatmaps/md5/' + encodeURIComponent(md5));
      const map = r && r.beatmap ? r.beatmap : null;
      remember(md5, map);
      return map;
    } catch (e) {
      if (/not on osu/i.test(errText(e))) { remember(md5, null); return null; }
      return undefined;
    }
  }

  // ---- grade and time ----------------------------------------------------------------------------------
  function grade(r) {
    const x = r || {};
    const rank = x.rank != null ? x.rank : x.lazer && x.lazer.rank;
    if (rank) return rank === 'XH' ? 'SSH' : rank === 'X' ? 'SS' : String(rank);
    const a = num(x.n300), b = num(x.n100), c = num(x.n50), m = num(x.nmiss);
    const n = a + b + c + m;
    const p = n ? a / n : 0;
    const silver = /HD|FL/.test(String(x.mods || x.modsText || ''));
    if (p === 1) return silver ? 'SSH' : 'SS';
    if (p > 0.9 && c / n <= 0.01 && m === 0) return silver ? 'SH' : 'S';
    if ((p > 0.8 && m === 0) || p > 0.9) return 'A';
    if ((p > 0.7 && m === 0) || p > 0.8) return 'B';
    if (p > 0.6) return 'C';
    return 'D';
  }
  function ago(ms) {
    const s = Math.max(0, (Date.now() - num(ms)) / 1000);
    if (s < 90) return tr('just now');
    if (s < 5400) return Math.round(s / 60) + tr(' min ago');
    if (s < 129600) return Math.round(s / 3600) + tr(' h ago');
    if (s < 86400 * 45) return Math.round(s / 86400) + tr(' d ago');
    try { return new Date(num(ms)).toLocaleDateString(U.loc(), { day: 'numeric', month: 'short', year: 'numeric' }); } catch (e) { return ''; }
  }

  // ---- reading files ---------------------------------------------------------------------------------------
  async function readHead(path) {
    const bytes = bytesOf(await appInvoke('read_replay', { path }));
    return { bytes, head: Osr.parse(bytes, { frames: false }) };
  }
  async function recent(limit) {
    try {
      const list = await appInvoke('recent_replays', { limit });
      return Array.isArray(list) ? list : [];
    } catch (e) { return []; }
  }

  // ---- the list ------------------------------------------------------------------------------------------------
  async function refresh() {
    if (state.busy) return;
    state.busy = true;
    try {
      const files = await recent(state.limit);
      state.more = files.length >= state.limit && state.limit < 300;
      const rows = [];
      const seen = new Set();
      for (const f of files) {
        if (!f || typeof f.path !== 'string') continue;
        let head;
        try { head = (await readHead(f.path)).head; } catch (e) { continue; }
        if (!head || head.mode !== 0) continue;
        if (head.replayMd5 && seen.has(head.replayMd5)) continue;
        if (head.replayMd5) seen.add(head.replayMd5);
        const md5 = head.beatmapMd5 || '';
        const row = { key: 'f:' + f.path, src: f.store ? 'store' : f.lazer ? 'lazer' : 'stable', path: f.path, md5, rmd5: head.replayMd5 || '',
          player: head.player || '', mods: head.modsText || '', acc: head.accuracy == null ? null : head.accuracy, combo: num(head.maxCombo),
          n300: num(head.n300), n100: num(head.n100), n50: num(head.n50), nmiss: num(head.nmiss),
          rank: head.lazer && head.lazer.rank ? head.lazer.rank : undefined, at: head.playedAt || num(f.ms) };
        const m = mapKnown(md5);
        if (m !== undefined) row.map = m;
        rows.push(row);
      }
      if (Auth.token) {
        try {
          const r = await Auth.api('/api/me/replays?limit=' + Math.min(100, state.limit));
          for (const s of r && Array.isArray(r.replays) ? r.replays : []) {
            if (!s) continue;
            const same = s.replay_md5 ? rows.find((x) => x.rmd5 && x.rmd5 === s.replay_md5) : null;
            if (same) { same.savedId = s.id; continue; }
            const row = { key: 's:' + s.id, src: 'saved', savedId: s.id, md5: s.beatmap_md5 || '', rmd5: s.replay_md5 || '',
              player: s.player && s.player.username ? s.player.username : '', mods: s.mods || '',
              acc: s.accuracy == null ? null : num(s.accuracy), combo: num(s.max_combo), n300: num(s.n300), n100: num(s.n100),
              n50: num(s.n50), nmiss: num(s.nmiss), rank: s.rank || undefined, at: num(s.played_at) || num(s.uploaded_at) };
            if (s.map && s.map.beatmapset_id) row.map = s.map;
            else { const m = mapKnown(row.md5); if (m !== undefined) row.map = m; }
            rows.push(row);
          }
        } catch (e) { /* this PC's files only */ }
      }
      rows.sort((a, b) => num(b.at) - num(a.at));
      state.rows = rows.slice(0, state.limit + 2);
    } finally {
      state.busy = false;
    }
    draw();
    if (!Auth.token) return;
    for (const row of state.rows) {
      if (row.map !== undefined || !row.md5 || !Auth.token) continue;
      const m = await mapOf(row.md5);
      if (m !== undefined) { row.map = m; draw(); }
    }
  }

  // ---- drawing --------------------------------------------------------------------------------------------------
  function modChips(mods) {
    return (String(mods || '').match(/[A-Z0-9]{2}/g) || []).map((m) => '<i>' + esc(m) + '</i>').join('');
  }
  function figures(r) {
    const g = grade(r);
    const silver = /H$/.test(g);
    const acc = r.acc == null || !Number.isFinite(Number(r.acc)) ? '—' : Number(r.acc).toFixed(2) + '%';
    const misses = num(r.nmiss);
    return '<span class="rf-grade g-' + esc(g.replace(/H$/, '')) + (silver ? ' silver' : '') + '">' + esc(g.replace(/H$/, '')) + '</span>'
      + '<span class="rf-fig"><b>' + acc + '</b><small>' + num(r.combo) + 'x · ' + misses + (misses === 1 ? tr(' miss') : tr(' misses')) + '</small></span>';
  }
  function titleOf(r) {
    if (r.map === null) return { text: tr('A map osu! does not know'), own: false };
    if (r.map) return { text: String(r.map.title || ''), own: true, under: (r.map.artist || '') + ' · ' + (r.map.version || '') };
    return { text: tr('Finding the map…'), own: false };
  }
  function rowHtml(r) {
    const src = r.map && window.ReplayCards ? ReplayCards.coverUrl(r.map.beatmapset_id, 'list@2x') : '';
    const pic = src ? '<img class="rf-cover" src="' + esc(src) + '" alt="" loading="lazy">' : '<span class="rf-cover"></span>';
    const tl = titleOf(r);
    const under = tl.under != null ? tl.under : r.player;
    const title = tl.text;
    return '<div class="rf-row" data-rf-key="' + esc(r.key) + '"><button type="button" class="rf-watch" data-rf-open="' + esc(r.key) + '" aria-label="'
      + esc(tr('Watch: ') + title) + '">' + pic + '<span class="rf-words"><b' + (tl.own ? ' data-no-i18n' : '') + '>' + esc(title) + '</b><small data-no-i18n>'
      + esc(under) + '</small></span><span class="rf-mods">' + modChips(r.mods) + '</span>' + figures(r)
      + '<span class="rf-when"><b>' + esc(ago(r.at)) + '</b><small>' + (r.savedId && r.src !== 'saved' ? esc(tr('Saved · ')) : '') + esc(tr(SRC[r.src] || '')) + '</small></span></button>'
      + (!r.savedId && r.path ? '<button type="button" class="btn sm" data-rf-save="' + esc(r.key) + '" title="Save it on your profile, where others can watch it">Save</button>' : '')
      + '<button type="button" class="btn sm ghost" data-rf-video="' + esc(r.key) + '" title="Make a video of it, small enough for Discord">Video</button></div>';
  }
  function settingsHtml() {
    const auto = storeGet('auto_replays') || 'off';
    const run = storeGet('run_replays') !== '0';
    const status = storeGet('replay_status') || '';
    const opt = (v, label) => '<option value="' + v + '"' + (auto === v ? ' selected' : '') + '>' + label + '</option>';
    return '<div class="rf-set"><label>Save on my profile by themselves <select id="rf-auto">' + opt('off', 'Off') + opt('rooms', 'Only maps in my rooms')
      + opt('all', 'All my replays') + '</select></label><label class="rf-box"><input type="checkbox" id="rf-run"' + (run ? ' checked' : '') + '> Save replays of my speedrun plays</label>'
      + '<p class="hint">' + esc(tr("osu!stable's replays (Data/r) are saved by themselves; osu!lazer keeps its own, so save those with Save."))
      + (status ? ' <span data-no-i18n>' + esc(status) + '.</span>' : '') + '</p></div>';
  }
  function draw() {
    const el = document.getElementById('rp-files');
    if (!el) return;
    let body;
    if (state.rows === null) body = '<p class="rf-empty">Looking for your replays…</p>';
    else if (!state.rows.length) body = '<div class="rf-empty"><b>No replays yet</b><p>Your finished plays show up here by themselves: osu!lazer keeps a replay of each, osu!stable of the scores on its own leaderboards (its Data/r folder). Or open any .osr file.</p></div>';
    else body = '<div class="rf-list">' + state.rows.map(rowHtml).join('') + '</div>';
    const html = '<div class="rf-head"><div><h2>Your plays</h2><p class="hint">Watch a replay with its map, hits and sound, or make a video of it for Discord.</p></div>'
      + '<button type="button" class="btn" data-rf-browse>Open a replay</button><input type="file" id="rf-file" accept=".osr" hidden></div>'
      + body + (state.more && state.rows && state.rows.length ? '<button type="button" class="btn ghost" data-rf-more>Show more</button>' : '')
      + '<p class="hint rf-tip">You can also drag an .osr from your file manager onto the app.</p>' + settingsHtml();
    if (html === lastHtml && el.childElementCount) return;
    lastHtml = html;
    el.innerHTML = html;
  }

  // ---- opening ---------------------------------------------------------------------------------------------------
  function theater() { return window.__spectateReplay || null; }
  function openOsr(src) {
    const sr = theater();
    if (!sr || typeof sr.openOsr !== 'function') throw new Error('The replay theater is not there.');
    return sr.openOsr(src);
  }
  async function openPath(path, video) {
    try {
      const bytes = bytesOf(await appInvoke('read_replay', { path }));
      const row = state.rows ? state.rows.find((r) => r.path === path) : null;
      await openOsr({ bytes, name: baseName(path), savedId: row && row.savedId, video: !!video });
    } catch (e) { say(errText(e), true); }
  }
  async function open(row, video) {
    if (!row) return;
    try {
      let bytes;
      if (row.path) bytes = bytesOf(await appInvoke('read_replay', { path: row.path }));
      else {
        const res = await fetch(CONFIG.BACKEND_URL + '/api/replays/' + encodeURIComponent(row.savedId) + '/download', { headers: { Authorization: 'Bearer ' + Auth.token } });
        if (!res.ok) throw new Error('The replay could not be downloaded.');
        bytes = new Uint8Array(await res.arrayBuffer());
      }
      await openOsr({ bytes, savedId: row.savedId, name: row.path ? baseName(row.path) : '', video: !!video });
    } catch (e) { say(errText(e), true); }
  }
  async function browse(start) {
    let from = start;
    if (!from) from = state.rows && state.rows[0] && state.rows[0].path ? folderOf(state.rows[0].path) : null;
    let path;
    try { path = await appInvoke('pick_replay', { start: from || null }); } catch (e) {
      const input = document.getElementById('rf-file');
      if (input) input.click();
      return false;
    }
    if (!path) return false;
    if (/\.osrec$/i.test(path)) { if (window.__library && typeof __library.openFile === 'function') __library.openFile(path, false); }
    else openPath(path, false);
    return true;
  }

  // ---- the index, the profile set, posting ---------------------------------------------------------------------
  const heads = new Map();
  let index = null;
  function buildIndex() {
    const made = Date.now();
    const p = (async () => {
      const files = await recent(300);
      const out = [];
      for (const f of files) {
        if (!f || typeof f.path !== 'string') continue;
        if (!heads.has(f.path)) {
          let entry = null;
          try {
            const h = (await readHead(f.path)).head;
            if (h && h.mode === 0) entry = { path: f.path, n300: num(h.n300), n100: num(h.n100), n50: num(h.n50), nmiss: num(h.nmiss), maxCombo: num(h.maxCombo), at: h.playedAt || num(f.ms), rmd5: h.replayMd5 || '' };
          } catch (e) { entry = null; }
          heads.set(f.path, entry);
        }
        const e = heads.get(f.path);
        if (e) out.push(e);
      }
      return out;
    })();
    index = { made, p };
    return p;
  }
  function getIndex() {
    if (index && Date.now() - index.made < INDEX_MS) return index.p;
    return buildIndex();
  }
  function replayOf(play, list) {
    if (!play || !Array.isArray(list)) return null;
    const end = num(play.ended_at);
    let best = null, bestScore = Infinity;
    for (const c of list) {
      if (!c) continue;
      const dt = num(c.at) - end;
      if (dt < -120000 || dt > 300000) continue;
      const hits = Math.abs(num(c.n300) - num(play.n300)) + Math.abs(num(c.n100) - num(play.n100)) + Math.abs(num(c.n50) - num(play.n50)) + Math.abs(num(c.nmiss) - num(play.nmiss));
      if (hits > 2 || Math.abs(num(c.maxCombo) - num(play.max_combo)) > 2) continue;
      const score = hits * 3600000 + Math.abs(dt);
      if (score < bestScore) { bestScore = score; best = c; }
    }
    return best;
  }
  let savedSet = null;
  function saved() {
    if (!Auth.token) return Promise.resolve(new Set());
    if (savedSet && Date.now() - savedSet.made < INDEX_MS) return savedSet.p;
    const p = Auth.api('/api/me/replays?limit=200').then((r) => new Set((r && Array.isArray(r.replays) ? r.replays : [])
      .map((x) => x && x.replay_md5).filter((x) => typeof x === 'string' && x !== '')), () => new Set());
    savedSet = { made: Date.now(), p };
    return p;
  }
  // Saves any replay file on the profile, an osu!lazer export or store file too: the page reads
  // the bytes itself, so the native upload's Data/r rule does not refuse them, and keep is true
  // since the player asked for it.
  async function postPath(path) {
    if (!Auth.token) throw new Error('Sign in first (Account tab).');
    const bytes = bytesOf(await appInvoke('read_replay', { path }));
    const reply = await appInvoke('upload_replay_bytes', { bytes: Array.from(bytes), onlyRooms: false, keep: true, token: Auth.token });
    let body;
    try { body = JSON.parse(reply && reply.body); } catch (e) { body = {}; }
    if (!body || typeof body !== 'object') body = {};
    const status = reply ? num(reply.status) : 0;
    if (status === 403 && body.consent_required) throw new Error('Accept the score and replay agreement first (Settings → Plan on the website).');
    if (status !== 200) throw new Error(body.error ? String(body.error) : 'HTTP ' + status);
    savedSet = null;
    refresh();
    return { duplicate: !!body.duplicate };
  }

  // ---- the page's handlers ---------------------------------------------------------------------------------------
  const rowOf = (key) => (state.rows || []).find((r) => r.key === key) || null;
  document.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target.closest('[data-rf-open],[data-rf-video],[data-rf-save],[data-rf-more],[data-rf-browse]') : null;
    if (!t || !document.getElementById('rp-files') || !document.getElementById('rp-files').contains(t)) return;
    if (t.hasAttribute('data-rf-browse')) {
      const pk = window.__replayPicker;
      if (pk && typeof pk.open === 'function') pk.open(); else browse();
      return;
    }
    if (t.hasAttribute('data-rf-more')) {
      state.limit = Math.min(300, state.limit + 20);
      t.disabled = true;
      refresh();
      return;
    }
    if (t.hasAttribute('data-rf-open')) { open(rowOf(t.getAttribute('data-rf-open')), false); return; }
    if (t.hasAttribute('data-rf-video')) { open(rowOf(t.getAttribute('data-rf-video')), true); return; }
    if (t.hasAttribute('data-rf-save')) {
      const row = rowOf(t.getAttribute('data-rf-save'));
      if (!row || !row.path) return;
      t.disabled = true;
      postPath(row.path).then((r) => say(r.duplicate ? 'It was already on your profile' : 'Saved on your profile', false),
        (err) => { say(errText(err), true); t.disabled = false; });
    }
  });
  document.addEventListener('change', (e) => {
    const t = e.target;
    if (!t) return;
    if (t.id === 'rf-auto') {
      storeSet('auto_replays', t.value);
      if (t.value !== 'off') storeSet('replay_since', String(Date.now()));
    } else if (t.id === 'rf-run') {
      storeSet('run_replays', t.checked ? '1' : '0');
    } else if (t.id === 'rf-file') {
      const file = t.files && t.files[0];
      if (!file) return;
      file.arrayBuffer().then((buf) => openOsr({ bytes: new Uint8Array(buf), name: file.name }))
        .catch((err) => say(errText(err), true))
        .finally(() => { t.value = ''; });
    }
  });

  // Files dropped anywhere on the hub: the hub leaves file drops to the page.
  let veil = null;
  let depth = 0;
  function showVeil(on) {
    if (on && !veil) {
      veil = document.createElement('div');
      veil.className = 'rf-veil';
      veil.innerHTML = '<b>Drop to watch it</b><span>The replay plays at once, right here</span>';
      document.body.appendChild(veil);
    }
    if (veil) veil.classList.toggle('on', !!on);
  }
  const hasFiles = (e) => !!(e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files'));
  document.addEventListener('dragenter', (e) => { if (!hasFiles(e)) return; depth += 1; showVeil(true); });
  document.addEventListener('dragleave', (e) => { if (!hasFiles(e)) return; depth = Math.max(0, depth - 1); if (!depth) showVeil(false); });
  document.addEventListener('dragover', (e) => { if (!hasFiles(e)) return; e.preventDefault(); e.dataTransfer.dropEffect = 'copy'; });
  document.addEventListener('drop', (e) => {
    if (!e.dataTransfer) return;
    const files = Array.from(e.dataTransfer.files || []);
    depth = 0;
    showVeil(false);
    if (!files.length) return;
    e.preventDefault();
    dropFiles(files);
  });
  async function dropFiles(files) {
    const osr = files.find((f) => /\.osr$/i.test(f.name));
    const rec = files.find((f) => /\.osrec$/i.test(f.name));
    if (osr || rec) appInvoke('pick_replay_close', {}).catch(() => {});
    const f = osr || rec;
    if (!f) { say("That is not an osu! replay file (.osr).", true); return; }
    if (f.size > 268435456) { say('That file is too big to be a replay.', true); return; }
    try {
      if (!osr) {
        const lib = window.__library;
        if (lib && typeof lib.openBytes === 'function') await lib.openBytes(new Uint8Array(await rec.arrayBuffer()), false);
        return;
      }
      if (osr.size > 8388608) { say('This replay file is too big.', true); return; }
      await openOsr({ bytes: new Uint8Array(await osr.arrayBuffer()), name: osr.name });
    } catch (err) { say(errText(err), true); }
  }

  window.addEventListener('langchange', () => { lastHtml = null; draw(); });

  window.__replayFiles = {
    refresh, draw,
    get rows() { return state.rows; },
    get state() { return state; },
    openPath, index: getIndex, replayOf, saved, postPath,
    watchPath: (path, video) => openPath(path, video),
    open, browse, mapOf, mapKnown, grade, ago, dropFiles,
    baseName, folderOf,
  };
  draw();
})();
