// "Open a replay": the program's own window over the hub for the folders the player's replays
// live in (osu!lazer's exports, osu!stable's Replays and Data/r, folders the player adds), each
// folder's files newest first, searchable, in four views. A row says what its file name says, then,
// once near the visible area, what the file's head says and its map; a row is clicked to watch it
// or picked up and dropped on Watch or Make a video.
(function () {
  'use strict';
  if (!window.__APP__ || typeof Osr === 'undefined') return;
  const esc = (v) => U.esc(v);
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
  const tr = (s) => (window.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const say = (text, bad) => sayToast(text, bad);
  const rf = () => window.__replayFiles || null;

  const PAGE = 60;
  const READS = 2;
  const LOOKUPS = 2;
  const LISTING_MS = 15000;
  const SEARCH_MS = 120;
  const MAX_FOLDERS = 12;
  const MAPS_KEEP = 4000;
  const NAMES = {
    lazer: ['osu!lazer exports', 'Where osu!lazer puts the replays you export'],
    stable: ['osu!stable Replays', 'What F2 saves on the results screen'],
    datar: ['osu!stable scores', 'The replay of each score osu!stable keeps'],
  };
  const VIEWS = [['list', 'List'], ['compact', 'Compact list'], ['grid', 'Grid'], ['tiles', 'Big pictures']];

  // ---- what a file name says ------------------------------------------------------------------------
  const LAZER_NAME = /^(.*?) playing (.*?) - (.*) \([^()]*\) \[(.*)\] \(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}\)(?: \(\d+\))?$/;
  const STABLE_NAME = /^(.*?) ?- (.*?) - (.*) \[(.*)\](?: \([^()]*\))? \(\d{4}-\d{2}-\d{2}\) (Osu|Taiko|CatchTheBeat|OsuMania)(?:-\d+)?$/;
  const DATAR_NAME = /^([0-9a-f]{32})-\d{12,20}$/i;
  function fromName(name) {
    const base = String(name || '').replace(/\.(osr|osrec)$/i, '');
    let m = LAZER_NAME.exec(base);
    if (m) return { player: m[1], artist: m[2], title: m[3], version: m[4], other: false, md5: '', raw: false };
    m = STABLE_NAME.exec(base);
    if (m) return { player: m[1] || '', artist: m[2], title: m[3], version: m[4], other: m[5] !== 'Osu', md5: '', raw: false };
    m = DATAR_NAME.exec(base);
    if (m) return { player: '', artist: '', title: '', version: '', other: false, md5: m[1].toLowerCase(), raw: false };
    return { player: '', artist: '', title: base, version: '', other: false, md5: '', raw: true };
  }

  // ---- state ---------------------------------------------------------------------------------------------
  function storedList(key) {
    try { const v = JSON.parse(localStorage.getItem(key) || '[]'); return Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []; } catch (e) { return []; }
  }
  function storedMaps() {
    try { const v = JSON.parse(localStorage.getItem('pick_maps') || '{}'); return v && typeof v === 'object' && !Array.isArray(v) ? v : {}; } catch (e) { return {}; }
  }
  const save = (key, value) => { try { localStorage.setItem(key, value); } catch (e) { /* ignored */ } };
  const st = { dlg: null, folders: null, at: 0, tab: null, q: '', list: [], shown: 0, view: VIEWS.some((x) => x[0] === storeGet('pick_view')) ? storeGet('pick_view') : 'list' };
  const heads = new Map();   // path -> PickerHead | null
  const maps = new Map();    // md5 -> PickerMap | null
  const looking = new Set(); // md5 being looked up
  const readQ = [];
  const mapQ = [];
  let reading = 0, lookups = 0;
  let io = null;
  let openFlag = false;
  let justDragged = false;
  let searchTimer = null;
  let freshIndicator = true;

  const isOpen = () => openFlag;
  const folderOf = (key) => (st.folders || []).find((f) => f.key === key) || null;
  const isRec = (f) => /\.osrec$/i.test(f.name);
  function joinPath(folder, name) {
    const base = String(folder).replace(/[\\/]+$/, '');
    return base + (base.startsWith('/') ? '/' : '\\') + name;
  }
  function lastPart(path) {
    const p = String(path).replace(/[\\/]+$/, '');
    return p.slice(Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\')) + 1);
  }
  const md5Of = (f) => { const h = heads.get(f.path); return (h && h.md5) || f.n.md5 || ''; };
  function notStandard(f) { const h = heads.get(f.path); return f.n.other || !!(h && h.mode !== 0); }
  function mapOf(md5) {
    if (!md5) return undefined;
    if (maps.has(md5)) return maps.get(md5);
    const kept = storedMaps()[md5];
    if (Array.isArray(kept)) {
      const m = { title: String(kept[0] || ''), artist: String(kept[1] || ''), version: String(kept[2] || ''), setId: num(kept[3]), here: true };
      maps.set(md5, m);
      return m;
    }
    const files = rf();
    const k = files && typeof files.mapKnown === 'function' ? files.mapKnown(md5) : undefined;
    if (k) return { title: k.title || '', artist: k.artist || '', version: k.version || '', setId: num(k.beatmapset_id), here: false };
    return undefined;
  }

  // ---- the dialog ------------------------------------------------------------------------------------------
  function build() {
    if (st.dlg) return st.dlg;
    const dlg = document.createElement('dialog');
    dlg.className = 'rp-pick';
    dlg.setAttribute('aria-label', 'Open a replay');
    dlg.innerHTML = '<div class="pk-box"><div class="pk-head"><h2>Open a replay</h2><p class="hint">Your replay folders, newest first. Click one to watch it, or pick it up and drop it on Watch or Make a video.</p>'
      + '<button type="button" class="pk-x" data-pk-close aria-label="Close" title="Close">✕</button></div>'
      + '<div class="pk-tabs" role="tablist"></div><p class="pk-where hint"></p>'
      + '<div class="pk-tools"><input type="search" class="pk-q" placeholder="Search by map, artist, player or mods" aria-label="Search by map, artist, player or mods">'
      + '<span class="pk-views" role="group" aria-label="View">' + VIEWS.map((x) => '<button type="button" data-pk-view="' + x[0] + '">' + esc(x[1]) + '</button>').join('') + '</span>'
      + '<button type="button" class="btn sm ghost" data-pk-show>Show in folder</button><button type="button" class="btn sm" data-pk-browse>Browse PC…</button></div>'
      + '<div class="pk-list" tabindex="-1"></div>'
      + '<div class="pk-targets"><div class="pk-target" data-pk-target="watch">Watch</div><div class="pk-target" data-pk-target="video">Make a video</div></div>'
      + '<div class="pk-veil"><b>Drop to watch it</b><span>The replay plays at once, right here</span></div></div>';
    document.body.appendChild(dlg);
    st.dlg = dlg;
    wire(dlg);
    return dlg;
  }
  const part = (sel) => st.dlg.querySelector(sel);
  async function open() {
    const dlg = build();
    if (!openFlag) {
      openFlag = true;
      if (typeof dlg.showModal === 'function') { try { dlg.showModal(); } catch (e) { dlg.setAttribute('open', ''); } } else dlg.setAttribute('open', '');
      freshIndicator = true;
    }
    part('.pk-q').value = st.q;
    lightView();
    if (!st.folders) part('.pk-list').innerHTML = '<p class="hint pk-empty">' + esc(tr('Looking in your replay folders…')) + '</p>';
    else { drawTabs(); renderList(); }
    if (st.folders && Date.now() - st.at < LISTING_MS) return;
    let got;
    try { got = await appInvoke('replay_folders', { extra: storedList('pick_folders') }); } catch (e) { got = []; }
    if (!Array.isArray(got)) got = [];
    const old = new Map();
    for (const f of st.folders || []) for (const file of f.files) old.set(f.key + '\n' + file.path, file);
    const folders = got.filter((f) => f && typeof f.path === 'string').map((f) => {
      const key = NAMES[f.key] ? f.key : 'x:' + f.path;
      const files = (Array.isArray(f.files) ? f.files : []).filter((x) => x && typeof x.name === 'string').map((x) => {
        const path = joinPath(f.path, x.name);
        const was = old.get(key + '\n' + path);
        if (was) { was.ms = num(x.ms); was.size = num(x.size); return was; }
        return { name: x.name, ms: num(x.ms), size: num(x.size), path, n: fromName(x.name), row: null, text: null, queued: false };
      });
      return { key, path: f.path, files };
    });
    const before = st.folders || [];
    const same = before.length === folders.length && folders.every((f, i) => f.key === before[i].key && f.files.length === before[i].files.length
      && (f.files[0] && f.files[0].path) === (before[i].files[0] && before[i].files[0].path));
    st.folders = folders;
    st.at = Date.now();
    if (!folderOf(st.tab)) {
      const kept = storeGet('pick_tab');
      if (folderOf(kept)) st.tab = kept;
      else {
        let best = null;
        for (const f of folders) if (f.files[0] && (!best || f.files[0].ms > best.files[0].ms)) best = f;
        st.tab = best ? best.key : null;
      }
    }
    if ((!same || !before.length) && openFlag) { drawTabs(); renderList(); }
  }
  function close() {
    if (!openFlag) return;
    openFlag = false;
    endDrag();
    if (io) io.disconnect();
    for (const f of readQ) f.queued = false;
    readQ.length = 0;
    mapQ.length = 0;
    const dlg = st.dlg;
    if (dlg) { if (typeof dlg.close === 'function') { try { dlg.close(); } catch (e) { dlg.removeAttribute('open'); } } dlg.removeAttribute('open'); }
  }

  // ---- tabs and the list -----------------------------------------------------------------------------------
  function drawTabs() {
    const tabs = part('.pk-tabs');
    const loc = U.loc();
    tabs.innerHTML = '<i class="pk-ind' + (freshIndicator ? ' still' : '') + '"></i>' + (st.folders || []).map((f) => {
      const own = !NAMES[f.key];
      const name = own ? (lastPart(f.path) || f.path) : NAMES[f.key][0];
      return '<button type="button" role="tab" data-pk-tab="' + esc(f.key) + '" class="pk-tab' + (st.tab === f.key ? ' on' : '') + '" title="' + esc(f.path) + '"><span' + (own ? ' data-no-i18n' : '') + '>' + esc(own ? name : tr(name))
        + '</span> <small>' + esc(f.files.length.toLocaleString(loc)) + '</small>' + (own ? '<span class="pk-rm" data-pk-rm="' + esc(f.path) + '" title="Remove this folder" aria-label="Remove this folder">✕</span>' : '') + '</button>';
    }).join('') + '<button type="button" class="pk-tab pk-add" data-pk-add>' + esc(tr('Add a folder')) + '</button>';
    const f = folderOf(st.tab);
    part('.pk-where').innerHTML = f ? '<span data-no-i18n>' + esc(f.path) + '</span> · ' + esc(tr(NAMES[f.key] ? NAMES[f.key][1] : 'A folder you added')) : '';
    part('[data-pk-show]').disabled = !f || !f.files.length;
    moveIndicator();
    freshIndicator = false;
  }
  function moveIndicator() {
    const ind = part('.pk-ind');
    const on = part('.pk-tab.on');
    if (!ind) return;
    if (!on) { ind.hidden = true; return; }
    ind.hidden = false;
    ind.style.width = on.offsetWidth + 'px';
    ind.style.transform = 'translateX(' + on.offsetLeft + 'px)';
  }
  function searchText(f) {
    const m = mapOf(md5Of(f));
    const h = heads.get(f.path);
    return [f.name, f.n.player, f.n.artist, f.n.title, f.n.version, m && m.artist, m && m.title, m && m.version, h && h.mods, h && h.player].filter(Boolean).join(' ').toLowerCase();
  }
  function renderList() {
    if (io) io.disconnect();
    for (const f of readQ) f.queued = false;
    readQ.length = 0;
    const box = part('.pk-list');
    box.className = 'pk-list pk-v-' + st.view;
    const words = st.q.trim().toLowerCase().split(/\s+/).filter(Boolean);
    const f = folderOf(st.tab);
    st.list = f ? f.files.filter((x) => { if (!words.length) return true; const s = searchText(x); return words.every((w) => s.includes(w)); }) : [];
    for (const x of f ? f.files : []) x.row = null;
    box.innerHTML = '';
    box.scrollTop = 0;
    st.shown = 0;
    if (!st.folders || !st.folders.length) {
      box.innerHTML = '<div class="pk-empty"><b>' + esc(tr('No replay folders on this PC yet')) + '</b><p>' + esc(tr('Browse PC… opens a replay from anywhere, or add the folder yours are in.')) + '</p></div>';
      return;
    }
    if (!st.list.length) { box.innerHTML = '<p class="hint pk-empty">' + esc(tr(words.length ? 'Nothing matches your search' : 'No replays in this folder yet')) + '</p>'; return; }
    addPage();
  }
  function observer() {
    if (io) return io;
    if (typeof IntersectionObserver !== 'function') return null;
    io = new IntersectionObserver((entries) => {
      // A batch of rows is queued whole before any read starts, so the last of them goes first.
      for (const e of entries) {
        if (!e.isIntersecting) continue;
        const file = e.target.__pkFile;
        if (file) nearView(file, false);
      }
      serveReads();
    }, { root: part('.pk-list'), rootMargin: '120px 0px 120px 0px' });
    return io;
  }
  function addPage() {
    const box = part('.pk-list');
    const from = st.shown;
    const to = Math.min(st.list.length, from + PAGE);
    const obs = observer();
    for (let i = from; i < to; i++) {
      const f = st.list[i];
      const row = document.createElement('div');
      row.className = 'pk-row pk-fresh';
      row.style.setProperty('--i', String(Math.min(16, i - from)));
      row.__pkFile = f;
      f.row = row;
      row.innerHTML = rowHtml(f);
      row.classList.toggle('off', notStandard(f));
      box.appendChild(row);
      if (obs) obs.observe(row); else nearView(f, false);
    }
    if (!obs) serveReads();
    st.shown = to;
    if (to < st.list.length) {
      const marker = document.createElement('div');
      marker.className = 'pk-marker';
      box.appendChild(marker);
      if (obs) {
        const far = new IntersectionObserver((entries) => {
          if (entries.some((e) => e.isIntersecting)) { far.disconnect(); marker.remove(); addPage(); }
        }, { root: box, rootMargin: '400px 0px 400px 0px' });
        far.observe(marker);
      }
    }
  }
  function figures(f) {
    const h = heads.get(f.path);
    const files = rf();
    if (h === undefined && !isRec(f) && !f.n.other) return '<span class="pk-wait"><i></i><i></i></span>';
    if (!h) return '';
    let out = '<span class="rf-mods">' + (String(h.mods || '').match(/[A-Z0-9]{2}/g) || []).map((m) => '<i>' + esc(m) + '</i>').join('') + '</span>';
    if (h.mode === 0 && files && typeof files.grade === 'function') {
      const g = files.grade({ n300: h.n300, n100: h.n100, n50: h.n50, nmiss: h.nmiss, mods: h.mods, rank: h.rank });
      const misses = num(h.nmiss);
      out += '<span class="rf-grade g-' + esc(g.replace(/H$/, '')) + (/H$/.test(g) ? ' silver' : '') + '">' + esc(g.replace(/H$/, '')) + '</span>'
        + '<span class="rf-fig"><b>' + (h.acc == null ? '—' : num(h.acc).toFixed(2) + '%') + '</b><small>' + num(h.combo) + 'x · ' + misses + (misses === 1 ? tr(' miss') : tr(' misses')) + '</small></span>';
    }
    return out;
  }
  function rowTitle(f) {
    const md5 = md5Of(f);
    const m = mapOf(md5);
    const h = heads.get(f.path);
    if (m && m.title) return { text: m.title, raw: true };
    if (f.n.title && !f.n.raw) return { text: f.n.title, raw: true };
    if (m === null) return { text: tr('A map osu! does not know'), raw: false };
    if (md5 || (h === undefined && !isRec(f))) return { text: tr('Finding the map…'), raw: false };
    return { text: f.name, raw: true };
  }
  function rowHtml(f) {
    const m = mapOf(md5Of(f));
    const h = heads.get(f.path);
    const t = rowTitle(f);
    const artist = (m && m.title ? m.artist : f.n.artist) || '';
    const version = (m && m.title ? m.version : f.n.version) || '';
    const setId = m ? num(m.setId) : 0;
    const pic = m && m.pic ? ' style="--cover:url(&quot;' + esc(m.pic) + '&quot;)"'
      : setId > 0 && window.ReplayCards ? ReplayCards.cover(setId, 'list@2x') : '';
    const files = rf();
    const when = files && typeof files.ago === 'function' ? files.ago(f.ms) : '';
    const who = notStandard(f) ? esc(tr('Not osu!standard')) : isRec(f) ? esc(tr('Mireloquin replay')) : '<span data-no-i18n>' + esc((h && h.player) || f.n.player || '') + '</span>';
    return '<button type="button" class="pk-watch" aria-label="Watch"><span class="pk-pic"' + pic + '></span><span class="pk-words"><b' + (t.raw ? ' data-no-i18n' : '') + '>' + esc(t.text) + '</b>'
      + '<small data-no-i18n>' + esc(artist + (artist || version ? ' · ' : '') + version) + '</small></span>' + figures(f)
      + '<span class="rf-when"><b>' + esc(when) + '</b><small>' + who + '</small></span></button>'
      + '<button type="button" class="btn sm ghost pk-video" title="Make a video of it, small enough for Discord">Video</button>';
  }
  function redrawRow(f, fade) {
    if (!f.row || !f.row.isConnected) return;
    const before = f.row.querySelector('.pk-words b');
    const oldTitle = before ? before.textContent : '';
    f.row.innerHTML = rowHtml(f);
    f.row.classList.toggle('off', notStandard(f));
    const now = f.row.querySelector('.pk-words b');
    if (fade && now && now.textContent !== oldTitle) { f.row.classList.remove('pk-fresh'); void f.row.offsetWidth; f.row.classList.add('pk-fresh'); }
  }

  // ---- heads and maps -----------------------------------------------------------------------------------------
  function nearView(f, serve) {
    if (isRec(f)) return;
    findMap(f);
    if (heads.has(f.path) || f.queued) return;
    f.queued = true;
    readQ.push(f);
    if (serve !== false) serveReads();
  }
  function serveReads() {
    while (reading < READS && readQ.length) {
      const f = readQ.pop();
      f.queued = false;
      if (!openFlag || !f.row || !f.row.isConnected) continue;
      reading += 1;
      (async () => {
        try {
          const raw = await appInvoke('read_replay', { path: f.path });
          const h = Osr.parse(raw instanceof Uint8Array ? raw : new Uint8Array(raw), { frames: false });
          heads.set(f.path, { md5: h.beatmapMd5 || '', mods: h.modsText || '', acc: h.accuracy, combo: num(h.maxCombo), n300: num(h.n300), n100: num(h.n100), n50: num(h.n50),
            nmiss: num(h.nmiss), rank: h.lazer && h.lazer.rank ? h.lazer.rank : undefined, mode: h.mode, player: h.player || '' });
        } catch (e) { heads.set(f.path, null); }
        reading -= 1;
        redrawRow(f, false);
        findMap(f);
        serveReads();
      })();
    }
  }
  function findMap(f) {
    const md5 = md5Of(f);
    if (!md5 || looking.has(md5) || mapQ.includes(md5)) return;
    if (maps.has(md5)) {
      const m = maps.get(md5);
      if (m === null || (m && (m.pic !== undefined || !m.here))) return;
    } else {
      const m = mapOf(md5);
      if (m && !m.here) return;
    }
    mapQ.push(md5);
    serveMaps();
  }
  function rowsWith(md5) { return st.list.filter((f) => f.row && f.row.isConnected && md5Of(f) === md5); }
  function serveMaps() {
    while (lookups < LOOKUPS && mapQ.length) {
      const md5 = mapQ.pop();
      if (!openFlag || !rowsWith(md5).length) continue;
      lookups += 1;
      looking.add(md5);
      lookup(md5).catch(() => {}).then(() => {
        looking.delete(md5);
        lookups -= 1;
        for (const f of rowsWith(md5)) redrawRow(f, true);
        serveMaps();
      });
    }
  }
  function headerValue(text, key) {
    const re = new RegExp('^\\s*' + key + '\\s*:(.*)$', 'm');
    const m = re.exec(text);
    return m ? m[1].trim() : '';
  }
  async function lookup(md5) {
    let m = maps.has(md5) ? maps.get(md5) : mapOf(md5);
    if (m === undefined) {
      let info = null;
      try { info = await appInvoke('local_map', { md5 }); } catch (e) { info = null; }
      if (info && typeof info.osu === 'string') {
        m = { title: headerValue(info.osu, 'Title'), artist: headerValue(info.osu, 'Artist'), version: headerValue(info.osu, 'Version'), setId: num(info.set_id) > 0 ? num(info.set_id) : 0, here: true };
        maps.set(md5, m);
        const all = storedMaps();
        delete all[md5];
        all[md5] = [m.title, m.artist, m.version, m.setId];
        const keys = Object.keys(all);
        for (let i = 0; i < keys.length - MAPS_KEEP; i++) delete all[keys[i]];
        save('pick_maps', JSON.stringify(all));
      } else {
        const files = rf();
        if (Auth.token && files && typeof files.mapOf === 'function' && (typeof files.mapKnown !== 'function' || files.mapKnown(md5) !== null)) {
          const s = await files.mapOf(md5);
          if (s) maps.set(md5, { title: s.title || '', artist: s.artist || '', version: s.version || '', setId: num(s.beatmapset_id), here: false });
          else if (s === null) maps.set(md5, null);
          return;
        }
        maps.set(md5, null);
        return;
      }
    }
    if (m && m.here && m.pic === undefined) {
      m.pic = null;
      try {
        const raw = await appInvoke('local_map_bg', { md5 });
        m.pic = await thumb(raw instanceof Uint8Array ? raw : new Uint8Array(raw));
      } catch (e) { m.pic = null; }
    }
  }
  // A map's picture shrunk to 480 px wide before it is kept.
  async function thumb(bytes) {
    const blob = new Blob([bytes]);
    const bmp = await createImageBitmap(blob, { resizeWidth: 480, resizeQuality: 'medium' });
    const canvas = document.createElement('canvas');
    canvas.width = bmp.width;
    canvas.height = bmp.height;
    canvas.getContext('2d').drawImage(bmp, 0, 0);
    if (bmp.close) bmp.close();
    return canvas.toDataURL('image/jpeg', 0.82);
  }

  // ---- acting on a file ---------------------------------------------------------------------------------------
  function act(f, video) {
    if (notStandard(f)) { say('Only osu!standard replays can be watched here.', true); return; }
    close();
    if (isRec(f)) { const lib = window.__library; if (lib && typeof lib.openFile === 'function') lib.openFile(f.path, video); return; }
    const files = rf();
    if (files && typeof files.open === 'function') files.open({ key: 'f:' + f.path, path: f.path, src: 'stable' }, video);
  }
  function lightView() {
    for (const b of st.dlg.querySelectorAll('[data-pk-view]')) b.classList.toggle('on', b.getAttribute('data-pk-view') === st.view);
  }
  async function addFolder() {
    const f = folderOf(st.tab);
    let path;
    try { path = await appInvoke('pick_folder', { title: 'Which folder has your replays?', start: f ? f.path : null }); } catch (e) { say(errText(e), true); return; }
    if (!path) return;
    const added = storedList('pick_folders');
    // Folders that differ only in letter case are different folders here.
    if (added.includes(path) || (st.folders || []).some((x) => x.path === path)) { say('That folder is already here.', false); return; }
    added.push(path);
    save('pick_folders', JSON.stringify(added.slice(-MAX_FOLDERS)));
    st.at = 0;
    st.tab = null;
    await open();
    const now = (st.folders || []).find((x) => x.path === path);
    if (now) { st.tab = now.key; save('pick_tab', now.key); drawTabs(); renderList(); }
  }

  // ---- picking a row up ------------------------------------------------------------------------------------------
  let press = null;
  let drag = null;
  const calm = () => document.documentElement.classList.contains('calm');
  function lift(f, e, rowEl) {
    const r = rowEl.getBoundingClientRect();
    const ghost = document.createElement('div');
    ghost.className = 'pk-ghost';
    const m = mapOf(md5Of(f));
    const title = (m && m.title) || (!f.n.raw && f.n.title) || f.name;
    const version = (m && m.title ? m.version : f.n.version) || '';
    const pic = rowEl.querySelector('.pk-pic');
    ghost.innerHTML = '<span class="pk-pic"' + (pic && pic.getAttribute('style') ? ' style="' + esc(pic.getAttribute('style')) + '"' : '') + '></span><b data-no-i18n>' + esc(title) + '</b><small data-no-i18n>' + esc(version) + '</small>';
    document.body.appendChild(ghost);
    const gx = Math.min(150, Math.max(0, e.clientX - r.left));
    const gy = Math.min(30, Math.max(0, e.clientY - r.top));
    drag = { f, row: rowEl, ghost, gx, gy, x: e.clientX - gx, y: e.clientY - gy, tx: e.clientX - gx, ty: e.clientY - gy, tilt: 0, scale: 1, op: 1, mode: 'drag', hot: null, lastX: e.clientX, raf: 0 };
    rowEl.classList.add('lifted');
    st.dlg.classList.add('dragging');
    justDragged = true;
    step();
  }
  function targetAt(x, y) {
    for (const t of st.dlg.querySelectorAll('[data-pk-target]')) {
      const r = t.getBoundingClientRect();
      if (x >= r.left && x <= r.right && y >= r.top - 12 && y <= r.bottom) return t;
    }
    return null;
  }
  function step() {
    if (!drag) return;
    const g = drag;
    const k = calm() ? 1 : g.mode === 'drag' ? 0.34 : 0.22;
    const dx = (g.tx - g.x) * k;
    g.x += dx;
    g.y += (g.ty - g.y) * k;
    const want = calm() ? 0 : Math.max(-9, Math.min(9, dx * 0.45));
    g.tilt += calm() ? want - g.tilt : (want - g.tilt) / 4;
    const scale = g.mode === 'land' ? 0.45 : g.mode === 'back' ? 1 : g.hot ? 0.9 : 1.04;
    const op = g.mode === 'land' ? 0 : 1;
    g.scale += calm() ? scale - g.scale : (scale - g.scale) * 0.22;
    g.op += calm() ? op - g.op : (op - g.op) * 0.2;
    g.ghost.style.transform = 'translate(' + g.x.toFixed(1) + 'px,' + g.y.toFixed(1) + 'px) rotate(' + g.tilt.toFixed(2) + 'deg) scale(' + g.scale.toFixed(3) + ')';
    g.ghost.style.opacity = g.op.toFixed(3);
    if (g.mode === 'land' && g.op < 0.04) { const f = g.f, video = g.target === 'video'; endDrag(); act(f, video); return; }
    if (g.mode === 'back' && Math.abs(g.tx - g.x) <= 1 && Math.abs(g.ty - g.y) <= 1) { endDrag(); return; }
    g.raf = requestAnimationFrame(step);
  }
  function endDrag() {
    if (!drag) return;
    cancelAnimationFrame(drag.raf);
    drag.ghost.remove();
    drag.row.classList.remove('lifted');
    for (const t of st.dlg.querySelectorAll('[data-pk-target]')) t.classList.remove('hot', 'took');
    st.dlg.classList.remove('dragging');
    drag = null;
  }

  // ---- the window's handlers --------------------------------------------------------------------------------------
  function wire(dlg) {
    dlg.addEventListener('click', (e) => {
      const t = e.target;
      if (t === dlg) { close(); return; }
      const hit = (s) => (t.closest ? t.closest(s) : null);
      let b;
      if ((b = hit('[data-pk-rm]'))) {
        e.stopPropagation();
        const path = b.getAttribute('data-pk-rm');
        save('pick_folders', JSON.stringify(storedList('pick_folders').filter((p) => p !== path)));
        st.at = 0; st.tab = null;
        open();
        return;
      }
      if ((b = hit('[data-pk-tab]'))) { st.tab = b.getAttribute('data-pk-tab'); save('pick_tab', st.tab); drawTabs(); renderList(); return; }
      if ((b = hit('[data-pk-view]'))) {
        const view = b.getAttribute('data-pk-view');
        if (view !== st.view) { st.view = view; save('pick_view', view); lightView(); renderList(); }
        return;
      }
      if (hit('[data-pk-close]')) { close(); return; }
      if (hit('[data-pk-browse]')) {
        const f = folderOf(st.tab);
        const files = rf();
        if (files && typeof files.browse === 'function') Promise.resolve(files.browse(f ? f.path : undefined)).then((ok) => { if (ok) close(); });
        return;
      }
      if (hit('[data-pk-show]')) {
        const f = folderOf(st.tab);
        if (f && f.files[0]) appInvoke('reveal_video', { path: f.files[0].path }).catch((err) => say(errText(err), true));
        return;
      }
      if (hit('[data-pk-add]')) { addFolder(); return; }
      const row = hit('.pk-row');
      if (row && row.__pkFile && (hit('.pk-watch') || hit('.pk-video'))) {
        if (justDragged) { justDragged = false; return; }
        act(row.__pkFile, !!hit('.pk-video'));
      }
    });
    const q = dlg.querySelector('.pk-q');
    q.addEventListener('input', () => {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(() => { st.q = q.value; renderList(); }, SEARCH_MS);
    });
    dlg.addEventListener('keydown', (e) => {
      if (e.key === '/' && e.target !== q) { e.preventDefault(); q.focus(); return; }
      const inQ = e.target === q;
      const dir = e.key === 'ArrowDown' || (!inQ && e.key === 'ArrowRight') ? 1 : e.key === 'ArrowUp' || (!inQ && e.key === 'ArrowLeft') ? -1 : 0;
      if (!dir) return;
      const btns = Array.from(dlg.querySelectorAll('.pk-row .pk-watch'));
      if (!btns.length) return;
      e.preventDefault();
      const i = btns.indexOf(document.activeElement);
      const next = i < 0 ? btns[0] : btns[Math.max(0, Math.min(btns.length - 1, i + dir))];
      next.focus();
      if (typeof next.scrollIntoView === 'function') next.scrollIntoView({ block: 'nearest' });
    });
    dlg.addEventListener('cancel', (e) => { e.preventDefault(); close(); });
    dlg.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || drag) return;
      const row = e.target.closest ? e.target.closest('.pk-row') : null;
      if (!row || (e.target.closest && e.target.closest('.pk-video'))) return;
      justDragged = false;
      press = { row, x: e.clientX, y: e.clientY };
    });
    document.addEventListener('pointermove', (e) => {
      if (press && !drag) {
        if (Math.hypot(e.clientX - press.x, e.clientY - press.y) >= 8) {
          const f = press.row.__pkFile;
          const row = press.row;
          press = null;
          if (f && !notStandard(f)) lift(f, { clientX: e.clientX, clientY: e.clientY }, row);
        }
        return;
      }
      if (!drag || drag.mode !== 'drag') return;
      drag.tx = e.clientX - drag.gx;
      drag.ty = e.clientY - drag.gy;
      const hot = targetAt(e.clientX, e.clientY);
      for (const t of st.dlg.querySelectorAll('[data-pk-target]')) t.classList.toggle('hot', t === hot);
      drag.hot = hot;
    });
    document.addEventListener('pointerup', (e) => {
      press = null;
      if (!drag || drag.mode !== 'drag') return;
      const hot = targetAt(e.clientX, e.clientY);
      if (hot) {
        const r = hot.getBoundingClientRect();
        drag.mode = 'land';
        drag.target = hot.getAttribute('data-pk-target');
        hot.classList.add('took');
        drag.tx = r.left + r.width / 2 - drag.gx;
        drag.ty = r.top + r.height / 2 - drag.gy;
      } else {
        const r = drag.row.getBoundingClientRect();
        drag.mode = 'back';
        drag.tx = r.left;
        drag.ty = r.top;
      }
      if (calm()) step();
    });
    // Files dragged in from the file manager: the veil lights; the drop goes on to the hub's handler.
    let depth = 0;
    const veil = dlg.querySelector('.pk-veil');
    const files = (e) => !!(e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files'));
    dlg.addEventListener('dragenter', (e) => { if (files(e)) { depth += 1; veil.classList.add('on'); } });
    dlg.addEventListener('dragleave', (e) => { if (files(e)) { depth = Math.max(0, depth - 1); if (!depth) veil.classList.remove('on'); } });
    dlg.addEventListener('drop', (e) => {
      depth = 0;
      veil.classList.remove('on');
      const list = Array.from((e.dataTransfer && e.dataTransfer.files) || []);
      if (list.some((f) => /\.(osr|osrec)$/i.test(f.name))) close();
    });
  }

  window.__replayPicker = { open, close, fromName, get state() { return st; }, _heads: heads, _maps: maps };
})();
