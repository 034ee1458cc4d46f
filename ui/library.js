// The Replays tab: six views of everything the player can watch again (Sessions, Yours, Your
// plays, Friends, Everyone, On this PC), the player's replay room on the service, the player's own
// buttons on a card, and the page's writer and reader of .osrec recordings. Loads are numbered so
// a late answer never undoes a newer choice; a region is rewritten only when its markup changed.
(function () {
  'use strict';
  const body = document.getElementById('lib-body');
  if (!window.__APP__ || !body || typeof ReplayCards === 'undefined' || !window.ReplayCards) return;
  const RC = window.ReplayCards;
  const esc = (v) => U.esc(v);
  const num = (v) => { const x = Number(v); return Number.isFinite(x) ? x : 0; };
  const tr = (s) => (window.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const say = (text, bad) => sayToast(text, bad);

  const VIEWS = [['sessions', 'Sessions'], ['mine', 'Yours'], ['plays', 'Your plays'], ['friends', 'Friends'], ['everyone', 'Everyone'], ['pc', 'On this PC']];
  const KINDS = [['', 'All'], ['ranked', 'Ranked'], ['duel', 'Duels'], ['run', 'Speedruns'], ['clip', 'Clips'], ['file', 'Uploaded']];
  const ORDERS = [['new', 'Newest'], ['pop', 'Popular'], ['old', 'Oldest'], ['big', 'Largest']];
  const SAVED_KIND = { duel: 'Duel', ranked: 'Ranked', run: 'Speedrun', clip: 'Clip' };
  const isView = (v) => VIEWS.some((x) => x[0] === v);

  // ---- the recording file (.osrec) ------------------------------------------------------------
  const MAGIC = 'Mireloquin replay 1\n';
  const NOT_A_RECORDING = 'That is not an Mireloquin replay.';
  // The most a recording's text inflates to: what the program holds of one recording at a time.
  const REC_TEXT_MAX = 256 * 1024 * 1024;
  async function pipe(bytes, stream) {
    const writer = stream.writable.getWriter();
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    const reader = stream.readable.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      parts.push(value);
      size += value.length;
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }
  // The bytes go to save_rec as a Uint8Array: a Blob body would crash the webview's UI process.
  async function packRec(card, text) {
    const enc = new TextEncoder();
    const gz = await pipe(enc.encode(String(text == null ? '' : text)), new CompressionStream('gzip'));
    const head = enc.encode(MAGIC + JSON.stringify(card == null ? {} : card) + '\n');
    const out = new Uint8Array(head.length + gz.length);
    out.set(head, 0);
    out.set(gz, head.length);
    return out;
  }
  async function unpackRec(data) {
    const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
    const a = bytes.indexOf(10);
    const b = a < 0 ? -1 : bytes.indexOf(10, a + 1);
    if (a < 0 || b < 0) throw new Error(NOT_A_RECORDING);
    const card = JSON.parse(new TextDecoder().decode(bytes.subarray(a + 1, b)));
    let raw = null;
    try { raw = await inflateWithin(bytes.subarray(b + 1), 'gzip', REC_TEXT_MAX); } catch (e) { raw = null; }
    if (!raw) throw new Error(NOT_A_RECORDING);
    return { card, text: new TextDecoder().decode(raw) };
  }

  // ---- state ------------------------------------------------------------------------------------
  function firstView() {
    if (storeGet('library_v') !== '2') {
      storeSet('library_v', '2');
      storeSet('library_tab', 'sessions');
      return 'sessions';
    }
    let t = storeGet('library_tab');
    if (t === 'public') t = 'everyone';
    return isView(t) ? t : 'sessions';
  }
  const st = {
    tab: firstView(), kind: '', star: false, sort: 'new', q: '', items: [], total: 0, shown: 30, room: null,
    pc: null, vids: null, matches: [], busy: new Set(), err: '', view: storeGet('library_view') === 'list' ? 'list' : 'grid',
  };
  let seq = 0;
  const signedIn = () => !!Auth.token;

  // ---- loading ------------------------------------------------------------------------------------
  async function load() {
    const my = ++seq;
    const tab = st.tab;
    if (tab === 'sessions') { draw(); const s = window.__sessions; if (s && typeof s.load === 'function') s.load(); return; }
    if (tab === 'plays') { const rf = window.__replayFiles; if (rf && typeof rf.refresh === 'function') { draw(); await rf.refresh(); } if (my === seq) draw(); return; }
    if (tab === 'pc') {
      const list = (cmd) => appInvoke(cmd, {}).then((v) => (Array.isArray(v) ? v : []), () => []);
      const [pc, vids] = await Promise.all([list('saved_recs'), list('saved_videos')]);
      if (my !== seq) return;
      st.pc = pc; st.vids = vids;
      draw();
      return;
    }
    if ((tab === 'mine' || tab === 'friends') && !signedIn()) { draw(); return; }
    const query = (scope, files) => '/api/recordings?scope=' + scope + '&limit=' + st.shown + '&sort=' + st.sort
      + (st.q ? '&q=' + encodeURIComponent(st.q) : '') + (st.kind ? '&kind=' + st.kind : '') + (tab === 'mine' && st.star ? '&star=1' : '') + (files ? '&files=1' : '');
    let ans = null, err = null;
    try { ans = await Auth.api(query(tab, true)); } catch (e) { if (tab === 'everyone') ans = {}; else err = e; }
    if (my !== seq) return;
    if (!err && tab === 'everyone' && !(ans && ans.scope)) {
      try { ans = await Auth.api(query('public', false)); } catch (e) { err = e; }
      if (my !== seq) return;
    }
    if (err) {
      st.items = []; st.total = 0;
      st.err = errText(err) === 'logged out' ? '' : errText(err);
    } else {
      st.items = ans && Array.isArray(ans.items) ? ans.items : [];
      st.total = ans && Number.isFinite(Number(ans.total)) ? Number(ans.total) : 0;
      if (ans && ans.room) st.room = ans.room;
      st.err = '';
    }
    if (tab === 'everyone') {
      let m = [];
      try { const r = await Auth.api('/api/watch/recent?limit=12&kind=tournament'); m = r && Array.isArray(r.matches) ? r.matches : Array.isArray(r) ? r : []; } catch (e) { m = []; }
      if (my !== seq) return;
      st.matches = m;
    } else st.matches = [];
    draw();
  }

  // ---- drawing -------------------------------------------------------------------------------------
  function put(el, html) {
    if (!el || el.__libHtml === html) return;
    el.__libHtml = html;
    el.innerHTML = html;
  }
  let frame = null;
  function buildFrame() {
    if (frame && body.contains(frame.tabs)) return frame;
    body.innerHTML = '<div class="ly-tabs" role="tablist" id="lib-tabs"></div><div class="ly-tools" id="lib-tools"><div class="ly-filters" id="lib-filters"></div>'
      + '<div class="ly-search" id="lib-search"><label class="ly-q">' + RC.IC.search + '<input type="search" id="lib-q" placeholder="Search maps and players" aria-label="Search maps and players" maxlength="60"></label>'
      + '<select id="lib-sort" aria-label="Order">' + ORDERS.map((o) => '<option value="' + o[0] + '">' + o[1] + '</option>').join('') + '</select>'
      + '<span class="ly-views" role="group" aria-label="View"><button type="button" data-lib-layout="grid" title="Pictures" aria-label="Pictures">' + RC.IC.grid
      + '</button><button type="button" data-lib-layout="list" title="List" aria-label="List">' + RC.IC.list + '</button></span></div></div>'
      + '<div id="lib-ses-host" hidden></div><div id="lib-plays-host" hidden></div><div id="lib-rows"></div>';
    frame = { tabs: document.getElementById('lib-tabs'), tools: document.getElementById('lib-tools'), filters: document.getElementById('lib-filters'),
      search: document.getElementById('lib-search'), q: document.getElementById('lib-q'), sort: document.getElementById('lib-sort'),
      ses: document.getElementById('lib-ses-host'), plays: document.getElementById('lib-plays-host'), rows: document.getElementById('lib-rows') };
    return frame;
  }
  function roomHtml() {
    const r = st.room;
    if (st.tab !== 'mine' || !r) return '';
    const limit = num(r.limit), used = num(r.used);
    const w = limit ? Math.min(100, used / limit * 100) : 0;
    let over = '';
    if (r.over) {
      let when = '';
      if (r.removal_at) {
        let d = '';
        try { d = new Date(num(r.removal_at)).toLocaleDateString(U.loc(), { day: 'numeric', month: 'long' }); } catch (e) { d = ''; }
        when = ' ' + esc(tr('On ')) + esc(d) + esc(tr(' the oldest replays go to make room (starred ones last).'));
      }
      over = '<p class="ly-over"><b>Your room is full.</b>' + when + ' ' + esc(tr('Star the ones to keep, delete some, or save them on this PC.')) + '</p>';
    }
    return '<div class="ly-room"><div class="ly-room-h"><b>Your replay room</b><button type="button" class="btn sm" data-lib-upload>Upload .osr</button></div>'
      + '<div class="ly-meter"><i style="width:' + w.toFixed(1) + '%"></i></div><span class="ly-room-n">' + esc(RC.mb(used) + tr(' of ') + RC.mb(limit)) + '</span>'
      + '<p class="hint">Matches, speedruns, clips, uploaded files and your skins share it.' + (num(r.skin) > 0 ? ' ' + esc(tr('Your share of your skins:')) + ' ' + esc(RC.mb(r.skin)) : '') + '</p>' + over + '</div>';
  }
  function empty(title, text) { return '<div class="ly-empty"><b>' + esc(tr(title)) + '</b>' + (text ? '<p>' + esc(tr(text)) + '</p>' : '') + '</div>'; }
  function cardOf(r) {
    const grid = st.view === 'grid';
    if (!r || typeof r !== 'object') return '';
    if (r.kind === 'file') return r.file ? RC.file(Object.assign({}, r.file), { grid, social: r.social, own: st.tab === 'mine', bare: false }) : '';
    return RC.rec(r, { grid });
  }
  function titleOfRec(r) { return r && r.card && r.card.title ? String(r.card.title) : RC.mapName({}) || ''; }
  function pcRows() {
    if (st.pc === null || st.vids === null) return empty('Looking…', '');
    if (!st.pc.length && !st.vids.length) return empty('Nothing saved on this PC yet', 'Save a replay here (⋮ on one of yours): it takes no room on the server, and it stays as long as you keep it.');
    const rf = window.__replayFiles;
    const base = (p) => (rf && rf.baseName ? rf.baseName(p) : String(p).split(/[\\/]/).pop());
    let html = '';
    if (st.vids.length) {
      html += '<h3 class="ly-h">' + esc(tr('Videos you made')) + ' <span>' + st.vids.length + '</span></h3><div class="ly-pc">';
      st.vids.forEach((v, i) => {
        let when = '';
        try { when = new Date(num(v.ms)).toLocaleString([], { dateStyle: 'medium', timeStyle: 'short' }); } catch (e) { when = ''; }
        html += '<div class="ly-pcrow"><button type="button" class="ly-pcmain" data-lib-vid="' + i + '" aria-label="' + esc(tr('Play: ') + (v.name || '')) + '">'
          + '<span class="ly-pic ly-vid">' + RC.IC.film + '<i>' + esc(tr('Video')) + '</i></span><span class="ly-pcw"><b data-no-i18n>' + esc(v.name) + '</b><small>' + esc(when) + ' · ' + esc(RC.mb(v.size)) + '</small></span></button>'
          + '<button type="button" class="btn sm ghost" data-lib-vcopy="' + i + '">Copy it, to paste in Discord</button>'
          + '<button type="button" class="btn sm ghost" data-lib-vshow="' + i + '">Show in folder</button>'
          + '<button type="button" class="btn sm ghost danger" data-lib-vdel="' + i + '">Delete it (to the Recycle Bin)</button></div>';
      });
      html += '</div>';
    }
    if (st.pc.length) {
      html += '<h3 class="ly-h">' + esc(tr('Replays saved here')) + ' <span>' + st.pc.length + '</span></h3><div class="ly-pc">';
      st.pc.forEach((s, i) => {
        const card = s && s.card && typeof s.card === 'object' ? s.card : {};
        const title = card.title ? String(card.title) : base(s.path || '');
        const kind = SAVED_KIND[card.kind] || 'Replay';
        const set = (card.info && card.info.map && card.info.map.beatmapset_id) || (card.info && Array.isArray(card.info.rounds) && card.info.rounds[0] && card.info.rounds[0].beatmapset_id);
        html += '<div class="ly-pcrow"><button type="button" class="ly-pcmain" data-lib-rec="' + i + '" aria-label="' + esc(tr('Watch: ') + (card.title ? title : tr('a replay'))) + '">'
          + '<span class="ly-pic"' + RC.cover(set) + '><i>' + esc(tr(kind)) + '</i></span><span class="ly-pcw"><b data-no-i18n>' + esc(title) + '</b>'
          + (card.kind ? '<small>' + esc(RC.about(card, true)) + '</small>' : '') + '<small>' + esc(RC.mb(s.size)) + '</small></span></button>'
          + '<button type="button" class="btn sm ghost" data-lib-recvid="' + i + '">Make a video of it</button>'
          + '<button type="button" class="btn sm ghost" data-lib-recshow="' + i + '">Show in folder</button>'
          + '<button type="button" class="btn sm ghost danger" data-lib-recdel="' + i + '">Delete it (to the Recycle Bin)</button></div>';
      });
      html += '</div>';
    }
    return html;
  }
  function matchRows() {
    if (st.tab !== 'everyone' || !st.matches.length) return '';
    const side = (team) => (Array.isArray(team) ? team : []).map((p) => (p && p.username) || '').join(' & ');
    return '<h3 class="ly-h">' + esc(tr('Tournament matches')) + '</h3><div class="ly-pc">' + st.matches.map((m, i) => {
      const teams = Array.isArray(m.teams) ? m.teams : [[], []];
      const map = m.map || {};
      const pp = m.scoring === 'pp';
      const res = (Array.isArray(m.result) ? m.result : []).map((v) => (pp ? Math.round(num(v)) + 'pp' : Math.round(num(v)).toLocaleString('en-US'))).join(' – ');
      return '<div class="ly-pcrow"><button type="button" class="ly-pcmain" data-lib-match="' + i + '" aria-label="' + esc(tr('Watch the match')) + '">'
        + '<span class="ly-pic"' + RC.cover(map.beatmapset_id) + '><i>' + esc(tr('Tournament')) + '</i></span><span class="ly-pcw"><b data-no-i18n>' + esc(side(teams[0])) + ' <em>vs</em> ' + esc(side(teams[1])) + '</b>'
        + '<small data-no-i18n>' + esc((m.tournament || '') + ' · ' + (map.title || '') + (map.version ? ' [' + map.version + ']' : '')) + '</small><small>' + esc(res) + '</small></span></button></div>';
    }).join('') + '</div>';
  }
  function rowsHtml() {
    const tab = st.tab;
    if (tab === 'pc') return pcRows();
    if ((tab === 'mine' || tab === 'friends') && !signedIn()) return empty('Sign in to see your replays', 'Sign in on the Account tab.');
    if (st.err) return empty('The replays could not be loaded', '') .replace('</div>', '<p data-no-i18n>' + esc(st.err) + '</p></div>');
    let html = '';
    const items = st.items.map(cardOf).join('');
    if (items) {
      html += '<div class="' + (st.view === 'grid' ? 'rpl-grid ly-grid' : 'ly-list') + '">' + items + '</div>';
      if (st.total > st.items.length) html += '<button type="button" class="btn ghost ly-more" data-lib-more>' + esc(tr('Show more (') + (st.total - st.items.length) + tr(' more)')) + '</button>';
    } else if (st.q) html += empty('Nothing found', 'No replay with that in its map or players. Try another word.');
    else if (tab === 'mine' && st.kind === 'file') html += empty('No replay files uploaded', 'Upload your .osr files here (the button above): watch them, and share them by their link.');
    else if (tab === 'mine' && st.star) html += empty('Nothing starred yet', '');
    else if (tab === 'mine') html += empty('No replays yet', 'Every duel and ranked match you play with the app, and every speedrun it records, is kept here: watch it again, clip it, share it, star the best.');
    else if (tab === 'friends') html += empty('Nothing shared with you yet', 'Replays your friends share with their friends show up here.');
    else html += empty('Nobody has made a replay public yet', 'Replays players make public show up here: their matches, speedruns, clips and replay files.');
    return html + matchRows();
  }
  function draw() {
    RC.closeMenu();
    const f = buildFrame();
    put(f.tabs, VIEWS.map((v) => '<button type="button" role="tab" data-lib-tab="' + v[0] + '" aria-selected="' + (st.tab === v[0]) + '" class="' + (st.tab === v[0] ? 'on' : '') + '">' + esc(tr(v[1])) + '</button>').join(''));
    const service = st.tab === 'mine' || st.tab === 'friends' || st.tab === 'everyone';
    f.tools.hidden = st.tab === 'sessions' || st.tab === 'plays';
    put(f.filters, st.tab === 'pc' ? '<button type="button" class="btn sm ghost" data-lib-folder>Open the folder</button>'
      : '<span class="ly-seg" role="group" aria-label="What kind">' + KINDS.map((k) => '<button type="button" data-lib-kind="' + k[0] + '" class="' + (st.kind === k[0] ? 'on' : '') + '" aria-pressed="' + (st.kind === k[0]) + '">' + esc(tr(k[1])) + '</button>').join('') + '</span>'
        + (st.tab === 'mine' ? '<button type="button" class="ly-chip' + (st.star ? ' on' : '') + '" data-lib-star aria-pressed="' + st.star + '">' + RC.IC.star + esc(tr('Starred')) + '</button>' : ''));
    f.search.hidden = !service;
    if (document.activeElement !== f.sort && f.sort.value !== st.sort) f.sort.value = st.sort;
    for (const b of f.search.querySelectorAll('[data-lib-layout]')) b.classList.toggle('on', b.getAttribute('data-lib-layout') === st.view);
    put(document.getElementById('lib-room'), roomHtml());
    f.ses.hidden = st.tab !== 'sessions';
    f.plays.hidden = st.tab !== 'plays';
    if (st.tab === 'sessions') {
      const s = window.__sessions;
      if (s && typeof s.mount === 'function') s.mount(f.ses);
      put(f.rows, '');
      return;
    }
    if (st.tab === 'plays') {
      let el = document.getElementById('rp-files');
      if (!el) { el = document.createElement('div'); el.id = 'rp-files'; }
      if (el.parentNode !== f.plays) f.plays.appendChild(el);
      el.hidden = false;
      const rf = window.__replayFiles;
      if (rf && typeof rf.draw === 'function') rf.draw();
      put(f.rows, '');
      return;
    }
    put(f.rows, rowsHtml());
  }

  // ---- the player's own buttons --------------------------------------------------------------------------
  const idEq = (a, b) => String(a) === String(b);
  function findRec(items, id) { return (items || []).find((x) => x && x.kind !== 'file' && idEq(x.id, id)) || null; }
  function findFile(items, id) {
    for (const x of items || []) {
      if (!x) continue;
      if (x.kind === 'file' && x.file && idEq(x.file.id, id)) return x.file;
      if (x.kind !== 'file' && x.map !== undefined && x.n300 !== undefined && idEq(x.id, id)) return x;
    }
    return null;
  }
  async function copy(text, message) {
    try { await appInvoke('copy_text', { text }); say(message, false); } catch (e) { say(text, false); }
  }
  function replaceRec(card) {
    if (!card || card.id == null) return;
    const i = st.items.findIndex((x) => x && x.kind !== 'file' && idEq(x.id, card.id));
    if (i >= 0) st.items[i] = Object.assign({}, card, { social: st.items[i].social });
    draw();
    window.dispatchEvent(new CustomEvent('replay-changed', { detail: { id: card.id, card } }));
  }
  async function patchRec(id, body) {
    try { replaceRec(await Auth.api('/api/recordings/' + encodeURIComponent(id), { method: 'PATCH', body: JSON.stringify(body) })); return true; }
    catch (e) { say(errText(e), true); return false; }
  }
  async function patchFile(f, body) {
    try {
      const r = await Auth.api('/api/replays/' + encodeURIComponent(f.id), { method: 'PATCH', body: JSON.stringify(body) });
      if (r) { for (const k of ['share', 'link', 'key']) if (r[k] !== undefined) f[k] = r[k]; if (r.star !== undefined) f.star = r.star; }
      draw();
      return r;
    } catch (e) { say(errText(e), true); return null; }
  }
  const ask = (text) => (typeof window.confirm === 'function' ? window.confirm(tr(text)) : false);
  function recMenu(btn, r) {
    RC.openMenu(btn, [
      { act: 'link', icon: 'link', label: 'Copy the link' },
      { act: 'video', icon: 'film', label: 'Make a video of it' },
      { act: 'save', icon: 'down', label: 'Save it on this PC', desc: 'It then takes no room on the server' },
      { act: 'del', icon: 'del', label: 'Delete your copy', danger: true },
    ], async (act) => {
      if (act === 'link') {
        try {
          const a = await Auth.api('/api/recordings/' + encodeURIComponent(r.id) + '/link', { method: 'POST' });
          if (a && a.link) await copy(String(a.link), 'Link copied: whoever has it can watch this replay');
          replaceRec(a);
        } catch (e) { say(errText(e), true); }
      } else if (act === 'video') {
        const sr = window.__spectateReplay;
        if (sr && typeof sr.openRec === 'function') sr.openRec({ id: r.id, video: true });
      } else if (act === 'save') saveOnPc(r);
      else if (act === 'del') {
        const others = Array.isArray(r.owners) && r.owners.length > 1;
        if (!ask('Delete "' + (r.title || '') + '" from your replays?' + (others ? ' ' + 'The other players keep their copies.' : ''))) return;
        try {
          const a = await Auth.api('/api/recordings/' + encodeURIComponent(r.id), { method: 'DELETE' });
          if (a && a.room) st.room = a.room;
          const before = st.items.length;
          st.items = st.items.filter((x) => !(x && x.kind !== 'file' && idEq(x.id, r.id)));
          st.total = Math.max(0, st.total - (before - st.items.length));
          draw();
          window.dispatchEvent(new CustomEvent('replay-changed', { detail: { id: r.id, gone: true } }));
        } catch (e) { say(errText(e), true); }
      }
    }, true);
  }
  function fileMenu(btn, f) {
    const items = [{ act: 'link', icon: 'link', label: 'Copy the link' }];
    if (f.clip && f.clip.whole) items.push({ act: 'whole', icon: 'play', label: 'Watch the whole replay' });
    items.push({ act: 'del', icon: 'del', label: 'Delete it', danger: true });
    RC.openMenu(btn, items, async (act) => {
      if (act === 'link') {
        try {
          const a = await Auth.api('/api/replays/' + encodeURIComponent(f.id) + '/link', { method: 'POST' });
          if (a) { for (const k of ['share', 'link', 'key']) if (a[k] !== undefined) f[k] = a[k]; }
          draw();
          if (a && a.link) await copy(String(a.link), a.listed ? 'Listed now: your friends and anyone with the link can watch it. The link is copied' : 'Link copied');
        } catch (e) { say(errText(e), true); }
      } else if (act === 'whole') {
        if (window.__deepLink && typeof __deepLink.open === 'function') __deepLink.open('mireloquin://replay/' + num(f.clip.whole));
      } else if (act === 'del') {
        const q = f.clips ? 'Delete this replay file? Its clips stay.' : f.clip && f.clip.whole ? 'Delete this clip? The whole replay stays.' : f.clip ? 'Delete this clip?' : 'Delete this replay file?';
        if (!ask(q)) return;
        try { await Auth.api('/api/replays/' + encodeURIComponent(f.id), { method: 'DELETE' }); load(); } catch (e) { say(errText(e), true); }
      }
    }, true);
  }
  function own(e, items) {
    const t = e && e.target && e.target.closest ? e.target : e && e.target && e.target.parentElement;
    if (!t || !t.closest) return false;
    const b = t.closest('[data-rpl-star],[data-rpl-vis],[data-rpl-menu]');
    if (!b) return false;
    const attr = b.hasAttribute('data-rpl-star') ? 'data-rpl-star' : b.hasAttribute('data-rpl-vis') ? 'data-rpl-vis' : 'data-rpl-menu';
    const [kind, id] = String(b.getAttribute(attr)).split(':');
    if (kind === 'file') {
      const f = findFile(items, id);
      if (!f) return false;
      if (attr === 'data-rpl-star') patchFile(f, { star: !f.star });
      else if (attr === 'data-rpl-vis') {
        RC.openMenu(b, RC.visList(RC.FILE_SHARES, f.share || 'public'), async (share) => {
          if (share === (f.share || 'public')) return;
          const a = await patchFile(f, { share });
          if (a && a.share === 'link' && a.link) copy(String(a.link), 'Shared by link: the link is copied');
        }, false);
      } else fileMenu(b, f);
      return true;
    }
    const r = findRec(items, id);
    if (!r || !r.mine) return false;
    if (attr === 'data-rpl-star') patchRec(r.id, { star: !r.mine.star });
    else if (attr === 'data-rpl-vis') {
      RC.openMenu(b, RC.visList(r.mine.shares || [], r.mine.share), async (share) => {
        if (share === r.mine.share) return;
        try {
          const a = await Auth.api('/api/recordings/' + encodeURIComponent(r.id), { method: 'PATCH', body: JSON.stringify({ share }) });
          replaceRec(a);
          if (a && a.mine && a.mine.share === 'link' && a.mine.link) copy(String(a.mine.link), 'Shared by link: the link is copied');
        } catch (err) { say(errText(err), true); }
      }, false);
    } else recMenu(b, r);
    return true;
  }

  // ---- saving and watching recordings here ---------------------------------------------------------------
  async function saveOnPc(r) {
    if (st.busy.has(r.id)) return;
    st.busy.add(r.id);
    say('Saving it on this PC…', false);
    try {
      const text = await Auth.text('/api/recordings/' + encodeURIComponent(r.id) + '/data?plain=1');
      const card = Object.assign({}, r);
      delete card.mine;
      delete card.social;
      const when = r.ended_at || r.created_at || Date.now();
      const name = encodeURIComponent((r.title || '') + ' ' + new Date(num(when)).toISOString().slice(0, 10));
      const bytes = await packRec(card, text);
      const path = await window.__APP__.core.invoke('save_rec', bytes, { headers: { 'x-name': name } });
      say('Saved on this PC: ' + String(path).split(/[\\/]/).pop(), false);
      st.pc = null; st.vids = null;
    } catch (e) { say(errText(e), true); }
    finally { st.busy.delete(r.id); }
  }
  async function openBytes(bytes, video) {
    try {
      const { card, text } = await unpackRec(bytes);
      const sr = window.__spectateReplay;
      if (!sr || typeof sr.openRec !== 'function') throw new Error('The replay theater is not there.');
      await sr.openRec({ card: Object.assign({}, card, { mine: null }), text, video: !!video });
    } catch (e) { say(errText(e), true); }
  }
  async function openFile(path, video) {
    let bytes;
    try { bytes = await appInvoke('read_rec', { path }); } catch (e) { say(errText(e), true); return; }
    await openBytes(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), video);
  }
  async function upload() {
    if (!signedIn()) { say('Sign in first (Account tab).', true); return; }
    let path;
    try { path = await appInvoke('pick_replay', { start: null }); } catch (e) { say(errText(e), true); return; }
    if (!path) return;
    if (!/\.osr$/i.test(path)) { say('Only osu! replay files (.osr) can go here', true); return; }
    try {
      const raw = await appInvoke('read_replay', { path });
      const bytes = Array.from(raw instanceof Uint8Array ? raw : new Uint8Array(raw));
      const send = async () => {
        const reply = await appInvoke('upload_replay_bytes', { bytes, onlyRooms: false, keep: true, token: Auth.token });
        let b;
        try { b = JSON.parse(reply && reply.body); } catch (e) { b = {}; }
        return { status: reply ? num(reply.status) : 0, body: b && typeof b === 'object' ? b : {} };
      };
      let a = await send();
      if (a.status === 403 && a.body.consent_required && await Consent.ask()) a = await send();
      if (a.status !== 200 || !a.body.replay) {
        say(a.body.error ? String(a.body.error) : a.body.reason ? String(a.body.reason) : 'Could not save it (' + a.status + ').', true);
        return;
      }
      const rp = a.body.replay;
      if (a.body.duplicate) say('It was already on your profile.', false);
      else if (rp.others) say('Put up: ' + ((rp.player && rp.player.username) || '') + "'s play, in your room", false);
      else say('Saved to your profile.', false);
      const rf = window.__replayFiles;
      if (rf && typeof rf.refresh === 'function') rf.refresh();
      load();
    } catch (e) { say(errText(e), true); }
  }

  // ---- what the player does ---------------------------------------------------------------------------------
  function choose(patch) { Object.assign(st, patch, { shown: 30 }); load(); }
  let typing = null;
  body.addEventListener('input', (e) => {
    if (e.target && e.target.id === 'lib-q') {
      clearTimeout(typing);
      typing = setTimeout(() => choose({ q: String(e.target.value).trim().slice(0, 60) }), 250);
    }
  });
  body.addEventListener('change', (e) => { if (e.target && e.target.id === 'lib-sort') choose({ sort: e.target.value }); });
  const cmd = (name, args) => appInvoke(name, args).catch((e) => { say(errText(e), true); throw e; });
  document.addEventListener('click', (e) => {
    const t = e.target && e.target.closest ? e.target : null;
    if (!t) return;
    const inLib = body.contains(t) || (document.getElementById('lib-room') && document.getElementById('lib-room').contains(t));
    if (!inLib) return;
    const ses = document.getElementById('md-ses');
    if (ses && ses.contains(t)) return;
    const rpf = document.getElementById('rp-files');
    if (rpf && rpf.contains(t)) return;
    const hit = (sel) => t.closest(sel);
    let b;
    if ((b = hit('[data-lib-tab]'))) { const v = b.getAttribute('data-lib-tab'); storeSet('library_tab', v); st.tab = v; st.shown = 30; draw(); load(); return; }
    if ((b = hit('[data-lib-layout]'))) { st.view = b.getAttribute('data-lib-layout') === 'list' ? 'list' : 'grid'; storeSet('library_view', st.view); draw(); return; }
    if ((b = hit('[data-lib-kind]'))) { choose({ kind: b.getAttribute('data-lib-kind') }); return; }
    if (hit('[data-lib-star]')) { choose({ star: !st.star }); return; }
    if (hit('[data-lib-more]')) { st.shown += 30; load(); return; }
    if (hit('[data-lib-upload]')) { upload(); return; }
    if (own(e, st.items)) { e.preventDefault(); return; }
    if ((b = hit('[data-rpl-user]'))) {
      e.preventDefault();
      const cp = window.ChannelPage;
      if (cp && typeof cp.show === 'function') cp.show(num(b.getAttribute('data-rpl-user')));
      return;
    }
    if ((b = hit('[data-rpl-watch]'))) { const sr = window.__spectateReplay; if (sr && typeof sr.openRec === 'function') sr.openRec({ id: num(b.getAttribute('data-rpl-watch')) }); return; }
    if ((b = hit('[data-rpl-file]'))) {
      const id = b.getAttribute('data-rpl-file');
      const f = findFile(st.items, id);
      if (window.__deepLink && typeof __deepLink.open === 'function') __deepLink.open('mireloquin://replay/' + num(id) + (f && f.key ? '?k=' + encodeURIComponent(f.key) : ''));
      return;
    }
    if ((b = hit('[data-lib-match]'))) { const m = st.matches[num(b.getAttribute('data-lib-match'))]; const sr = window.__spectateReplay; if (m && sr && typeof sr.open === 'function') sr.open(m.code); return; }
    if (hit('[data-lib-folder]')) {
      const first = (st.vids && st.vids[0]) || (st.pc && st.pc[0]);
      if (!first) { say('Nothing is saved on this PC yet.', false); return; }
      cmd('reveal_video', { path: first.path }).catch(() => {});
      return;
    }
    const pcAct = (attr) => { const x = hit('[' + attr + ']'); return x ? num(x.getAttribute(attr)) : -1; };
    let i;
    if ((i = pcAct('data-lib-rec')) >= 0 && st.pc[i]) { openFile(st.pc[i].path, false); return; }
    if ((i = pcAct('data-lib-recvid')) >= 0 && st.pc[i]) { openFile(st.pc[i].path, true); return; }
    if ((i = pcAct('data-lib-recshow')) >= 0 && st.pc[i]) { cmd('reveal_video', { path: st.pc[i].path }).catch(() => {}); return; }
    if ((i = pcAct('data-lib-recdel')) >= 0 && st.pc[i]) {
      const s = st.pc[i];
      const title = s.card && s.card.title ? '"' + s.card.title + '"' : 'this replay';
      if (!ask('Delete ' + title + ' from this PC? It goes to the Recycle Bin.')) return;
      cmd('delete_rec', { path: s.path }).then(() => { st.pc = st.pc.filter((x) => x !== s); draw(); }, () => {});
      return;
    }
    if ((i = pcAct('data-lib-vid')) >= 0 && st.vids[i]) { cmd('open_video', { path: st.vids[i].path }).catch(() => {}); return; }
    if ((i = pcAct('data-lib-vcopy')) >= 0 && st.vids[i]) { cmd('copy_video', { path: st.vids[i].path }).then(() => say('Copied: paste it in Discord with Ctrl+V', false), () => {}); return; }
    if ((i = pcAct('data-lib-vshow')) >= 0 && st.vids[i]) { cmd('reveal_video', { path: st.vids[i].path }).catch(() => {}); return; }
    if ((i = pcAct('data-lib-vdel')) >= 0 && st.vids[i]) {
      const v = st.vids[i];
      if (!ask('Delete the video "' + (v.name || '') + '"? It goes to the Recycle Bin.')) return;
      cmd('delete_rec', { path: v.path }).then(() => { st.vids = st.vids.filter((x) => x !== v); draw(); }, () => {});
    }
  });
  // The hub's Replays tab button loads the current view.
  document.addEventListener('click', (e) => {
    const b = e.target && e.target.closest ? e.target.closest('[data-tab="replays"]') : null;
    if (b && !body.contains(b)) load();
  });
  window.addEventListener('live:n', (e) => {
    const n = e && e.detail && e.detail.n ? e.detail.n : e && e.detail;
    if (n && typeof n.kind === 'string' && n.kind.indexOf('replays_') === 0 && st.tab === 'mine') load();
  });
  window.addEventListener('langchange', () => { if (frame) { for (const k of ['tabs', 'filters', 'rows']) frame[k].__libHtml = null; } draw(); });

  function show(view) {
    if (view && isView(view)) { st.tab = view; storeSet('library_tab', view); st.shown = 30; }
    const btn = document.querySelector('.side [data-tab="replays"], [data-tab="replays"]');
    draw();
    if (btn) btn.click(); else load();
  }
  window.__library = {
    refresh: load, draw, own, packRec, unpackRec, openFile, openBytes, show,
    get state() { return st; },
  };
  // The Replays pane is hidden at load: it is drawn when it first shows.
  const pane = body.closest('section.pane');
  if (pane && pane.hidden) pane.addEventListener('pane-shown', () => draw(), { once: true });
  else draw();
})();
