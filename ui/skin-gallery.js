// SkinGallery: the hub's Skins tab. The skins players share on the service (found by name or
// author, four sorts) and, in a tab of its own, the player's skins; a skin opened in a dialog
// plays a real replay drawn with it and can be liked, watched with, kept, put into osu!,
// shared by link or reported. Service calls and pictures go through Skins.
(function (root) {
  'use strict';
  const tr = (s) => (root.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const get = (k) => { try { return root.localStorage.getItem(k); } catch (e) { return null; } };
  const set = (k, v) => { try { root.localStorage.setItem(k, v); } catch (e) { /* dropped */ } };
  const message = (e) => (e && e.message ? e.message : String(e));
  const SORTS = [['popular', 'Most used'], ['liked', 'Most popular'], ['new', 'Newest'], ['name', 'A–Z']];
  const VIS = {
    private: ['Private', 'Only on your account: not on this page, and nobody can open it by a link.'],
    link: ['Link only', 'Not on this page: only people with its link can open it.'],
    public: ['Public', 'On this page, for everyone to find.'],
  };
  const VIS_DONE = {
    public: 'Everyone can find it on the Skins page now.',
    link: 'Only people with its link can open it now.',
    private: 'Only you can see it now.',
  };
  const INSTALLED = {
    'true imported': 'Added to osu!stable and osu!lazer.',
    'true later': 'Added to osu!stable. osu!lazer gets it the next time you open it.',
    'true none': 'Added to osu!stable.',
    'false imported': 'Added to osu!lazer.',
    'false later': 'osu!lazer gets it the next time you open it.',
  };
  const PAGE = 24;

  function sizeText(bytes) {
    const n = Number(bytes) || 0;
    if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MB';
    return Math.max(1, Math.round(n / 1024)) + ' KB';
  }
  // ---- a list page's parts, shared with the Storage tab ----
  // A date as the player's language writes it; long: day and month in words, no year.
  function dateText(ms, long) {
    if (!ms) return '';
    const loc = root.I18N && I18N.lang === 'pl' ? 'pl-PL' : undefined;
    const opts = long ? { day: 'numeric', month: 'long' } : { day: 'numeric', month: 'short', year: 'numeric' };
    try { return new Date(ms).toLocaleDateString(loc, opts); } catch (e) { return ''; }
  }
  // The options of a sort select, [value, label] each, the labels translated.
  function sortOptions(select, sorts) {
    for (const [k, label] of sorts) {
      const o = select.ownerDocument.createElement('option');
      o.value = k;
      o.textContent = tr(label);
      select.append(o);
    }
  }
  // An empty list: what the list held gives way to a box (class cls) with a title and a line.
  function emptyBox(list, cls, title, line) {
    const doc = list.ownerDocument;
    list.textContent = '';
    const box = doc.createElement('div');
    box.className = cls;
    const b = doc.createElement('b');
    b.textContent = tr(title);
    const p = doc.createElement('p');
    p.textContent = tr(line);
    box.append(b, p);
    list.append(box);
  }
  const players = (n) => n + ' ' + tr(n === 1 ? 'player' : 'players');
  const signedOutFailure = (e) => /logged out|not signed in/.test(message(e)) || (e && e.status === 401);
  const invoke = (cmd, args, opts) => {
    const app = root.__APP__;
    if (!app || !app.core) return Promise.reject('the page interface is not there');
    try { return Promise.resolve(opts ? app.core.invoke(cmd, args, opts) : app.core.invoke(cmd, args)); } catch (e) { return Promise.reject(e); }
  };
  // A service path becomes an address on the service; a full address stays as it is.
  const serviceUrl = (url) => new URL(url, (root.CONFIG && CONFIG.BACKEND_URL) || Skins.BASE).href;

  // Opened skins, at most five; the one opened longest ago goes first.
  const opened = new Map();
  function openSkin(hash, name) {
    if (opened.has(hash)) return opened.get(hash);
    const p = fetch(serviceUrl('/api/skins/' + encodeURIComponent(hash)))
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error('HTTP ' + r.status))))
      .then((b) => Skins.fromBytes(b, name))
      .catch((e) => { opened.delete(hash); throw e; });
    opened.set(hash, p);
    while (opened.size > 5) opened.delete(opened.keys().next().value);
    return p;
  }

  // The replay every skin is shown on, once per page.
  let demo = null;
  function loadDemo() {
    if (demo) return demo;
    demo = (async () => {
      const need = ['Osr', 'OsuMap', 'OsrPlay', 'CursorView'];
      if (need.some((n) => !root[n])) throw new Error('no viewer');
      const json = async (path) => { const r = await fetch(serviceUrl(path)); if (!r.ok) throw new Error('HTTP ' + r.status); return r.json(); };
      const tour = await json('/api/home/tour');
      if (!tour || !tour.replay_id) throw new Error('no demo');
      const rec = await json('/api/replays/' + tour.replay_id);
      const map = rec && rec.replay && rec.replay.map;
      if (!map || !map.beatmap_id) throw new Error('no map');
      const osr = await fetch(serviceUrl('/api/replays/' + tour.replay_id + '/download')).then((r) => (r.ok ? r.arrayBuffer() : Promise.reject()));
      const osu = await fetch(serviceUrl('/api/osu-file/' + map.beatmap_id)).then((r) => (r.ok ? r.text() : Promise.reject()));
      const rp = Osr.parse(new Uint8Array(osr));
      const parsed = OsuMap.parse(osu);
      const player = new OsrPlay.Player(rp, parsed, { id: 1 });
      return { rp, parsed, player, map, look: OsuMap.look(parsed, rp.modsText || '') };
    })().catch((e) => { demo = null; throw e; });
    return demo;
  }
  // The busiest 12 s (× the rate) of the map, from 700 ms before it.
  function startPoint(objects, rate, firstNote, m0) {
    const win = 12000 * (rate || 1);
    let best = -1, at = firstNote;
    let j = 0, weight = 0;
    const w = (o) => (o.kind === 'slider' ? 2 : 1);
    for (let i = 0; i < objects.length; i++) {
      if (i > 0) weight -= w(objects[i - 1]);
      if (j < i) { j = i; weight = 0; }
      while (j < objects.length && objects[j].t < objects[i].t + win) { weight += w(objects[j]); j++; }
      if (weight > best) { best = weight; at = objects[i].t; }
    }
    return Math.max(0, (at - 700 - m0) / (rate || 1));
  }

  function mount(el) {
    const doc = el.ownerDocument;
    el.innerHTML = '<div class="skin-gallery"><header><div><h2></h2><p class="sg-lead"></p></div>'
      + '<button type="button" class="btn sg-upload" hidden></button><input type="file" accept=".osk,.zip" hidden class="sg-file"></header>'
      + '<nav class="sg-tabs"><button type="button" data-tab="all"></button><button type="button" data-tab="mine"></button></nav>'
      + '<div class="sg-tools"><input type="search" class="sg-search"><select class="sg-sort"></select></div>'
      + '<p class="sg-status"></p><div class="sg-grid"></div><button type="button" class="btn ghost sg-more" hidden></button></div>';
    const q = (s) => el.querySelector(s);
    q('h2').textContent = tr('Skins');
    q('.sg-lead').textContent = tr('The skins players share on Mireloquin. Open one to see it, watch replays with it, or add it to yours.');
    q('.sg-upload').textContent = tr('Upload a skin');
    q('.sg-search').placeholder = tr('Search skins by name or author');
    q('.sg-more').textContent = tr('More');
    sortOptions(q('.sg-sort'), SORTS);
    const st = { tab: 'all', sort: 'popular', query: '', list: [], offset: 0, more: false, mine: [], max: 40, seq: 0, open: null };
    const status = (t) => { q('.sg-status').textContent = t || ''; };
    const mineHas = (hash) => st.mine.some((s) => s.hash === hash);
    const current = () => st.mine.find((s) => s.current);
    const usedForReplays = (hash) => get('skin_choice') === 'lib' && get('skin_lib') === hash;

    const drawTabs = () => {
      for (const b of el.querySelectorAll('.sg-tabs button')) {
        const mine = b.dataset.tab === 'mine';
        b.textContent = mine ? tr('Yours') + (st.mine.length ? ' ' + st.mine.length : '') : tr('All skins');
        b.classList.toggle('on', b.dataset.tab === st.tab);
      }
      q('.sg-tools').hidden = st.tab === 'mine';
      q('.sg-upload').hidden = !Skins.signed();
    };
    const empty = (title, line) => emptyBox(q('.sg-grid'), 'sg-empty', title, line);
    const paint = (canvas, hash) => {
      const go = () => Skins.thumbOf(hash).then((p) => { if (p) Skins.drawThumb(canvas, p); });
      if (typeof root.IntersectionObserver !== 'function') return go();
      const io = new root.IntersectionObserver((seen) => { if (seen.some((e) => e.isIntersecting)) { io.disconnect(); go(); } });
      io.observe(canvas);
    };
    const tile = (s) => {
      const own = st.tab === 'mine';
      const t = doc.createElement('div');
      t.className = 'sg-tile' + (usedForReplays(s.hash) ? ' in-use' : '');
      t.tabIndex = 0;
      t.dataset.hash = s.hash;
      const c = doc.createElement('canvas');
      c.width = 384; c.height = 224;
      t.append(c);
      if (!own) {
        const cur = current();
        const badge = cur && cur.hash === s.hash ? 'Your app uses it' : mineHas(s.hash) ? 'Yours' : usedForReplays(s.hash) ? 'Watching with it' : '';
        if (badge) { const b = doc.createElement('span'); b.className = 'sg-badge'; b.textContent = tr(badge); t.append(b); }
      }
      if (s.likes !== undefined) {
        const l = doc.createElement('span');
        l.className = 'sg-likes' + (s.liked ? ' lit' : '');
        l.textContent = '♥ ' + s.likes;
        l.title = s.likes + tr(s.likes === 1 ? ' like' : ' likes');
        l.setAttribute('data-no-i18n', '');
        t.append(l);
      }
      const name = doc.createElement('b');
      name.textContent = s.name;
      name.setAttribute('data-no-i18n', '');
      const line = doc.createElement('small');
      const bits = [];
      if (s.author) bits.push(s.author);
      if (own) {
        bits.push(tr(s.current ? 'Your app uses it' : s.kind === 'up' ? 'Sent by your app' : 'Added by you') + (s.vis && VIS[s.vis] ? ' · ' + tr(VIS[s.vis][0]) : ''));
      } else {
        bits.push(players(s.users || 0));
      }
      bits.push(sizeText(s.size));
      line.textContent = bits.join(' · ');
      t.append(name, line);
      paint(c, s.hash);
      let hover = null;
      t.addEventListener('pointerenter', (ev) => { if (ev.pointerType === 'mouse') hover = setTimeout(() => openSkin(s.hash, s.name).catch(() => {}), 300); });
      t.addEventListener('pointerleave', () => clearTimeout(hover));
      t.addEventListener('click', () => openDialog(s, own));
      t.addEventListener('keydown', (ev) => { if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); openDialog(s, own); } });
      return t;
    };
    const drawGrid = () => {
      const grid = q('.sg-grid');
      grid.textContent = '';
      const list = st.tab === 'mine' ? st.mine : st.list;
      for (const s of list) grid.append(tile(s));
    };
    const loadMine = async () => {
      if (!Skins.signed()) { st.mine = []; return; }
      try {
        const got = await Skins.call('/api/me/skins');
        st.mine = ((got && got.skins) || []).filter((s) => !s.hidden || s.current);
        if (got && got.max) st.max = got.max;
      } catch (e) { st.mine = []; }
    };
    async function load(more) {
      const my = ++st.seq;
      status('');
      if (st.tab === 'mine') {
        q('.sg-more').hidden = true;
        if (!Skins.signed()) return empty('Sign in to keep skins', 'Sign in to keep your skins on your account: the one your app uses, and ones you add.');
        await loadMine();
        if (my !== st.seq) return;
        drawTabs();
        if (!st.mine.length) return empty('No skins yet', 'Your app sends the skin it uses; add any skin from All skins, or upload an .osk.');
        drawGrid();
        status(st.mine.length + ' ' + tr('of') + ' ' + st.max + ' ' + tr('skins'));
        return;
      }
      if (!more) { st.offset = 0; st.list = []; }
      let got;
      try {
        got = await Skins.call('/api/skins?q=' + encodeURIComponent(st.query) + '&sort=' + st.sort + '&n=' + PAGE + '&off=' + st.offset);
      } catch (e) {
        if (my === st.seq) status(message(e));
        return;
      }
      if (my !== st.seq) return;
      if (got && got.paused) {
        st.list = [];
        q('.sg-more').hidden = true;
        return empty('The Skins page is paused for now', 'The admins turned it off for a while. Your own skins still work.');
      }
      const gone = new Set(Skins.reported());
      const shown = new Set(st.list.map((s) => s.hash));
      for (const s of (got && got.skins) || []) {
        if (shown.has(s.hash) || gone.has(s.hash)) continue;
        shown.add(s.hash);
        st.list.push(s);
      }
      // By the page, whatever was dropped: the service counts what it sent.
      st.offset += PAGE;
      st.more = !!(got && got.more);
      q('.sg-more').hidden = !st.more;
      if (!st.list.length) {
        return st.query ? empty('No skin by that name', 'Try another word of its name, or its author.')
          : empty('No skins yet', 'Skins appear here once players make theirs public.');
      }
      drawGrid();
    }

    // ---- the dialog ----
    const dlg = doc.createElement('div');
    dlg.className = 'sg-dialog';
    dlg.hidden = true;
    dlg.innerHTML = '<div class="sg-card" role="dialog"><button type="button" class="sg-close"></button>'
      + '<div class="sg-view"><canvas width="1280" height="720"></canvas><span class="sg-view-line"></span><span class="sg-tag" hidden></span></div>'
      + '<h3></h3><p class="sg-by"></p><p class="sg-facts" data-no-i18n></p><p class="sg-played"></p>'
      + '<div class="sg-buttons"></div><p class="sg-signin" hidden></p><div class="sg-vis"></div>'
      + '<label class="sg-dim"><span></span> <input type="range" min="0" max="100" step="5"> <output data-no-i18n></output></label>'
      + '<p class="sg-line"></p></div>';
    el.append(dlg);
    const d = (s) => dlg.querySelector(s);
    d('.sg-close').textContent = tr('Close');
    d('.sg-dim span').textContent = tr('Background dim');
    const dim = () => { const v = Number(get('skins_dim')); return Number.isFinite(v) && get('skins_dim') !== null && v >= 0 && v <= 100 ? v : 100; };
    d('.sg-dim input').value = String(dim());
    d('.sg-dim output').textContent = dim() + '%';
    d('.sg-dim input').addEventListener('input', () => {
      set('skins_dim', d('.sg-dim input').value);
      d('.sg-dim output').textContent = d('.sg-dim input').value + '%';
    });
    const line = (t) => { d('.sg-line').textContent = t || ''; };
    const failed = (e) => line(signedOutFailure(e) ? tr('Sign in first.') : message(e));
    let loop = 0;
    function close() {
      dlg.hidden = true;
      st.open = null;
      loop++;
    }
    d('.sg-close').addEventListener('click', close);
    dlg.addEventListener('click', (ev) => { if (ev.target === dlg) close(); });

    function button(text, title, onClick, disabled) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.className = 'btn sm';
      b.textContent = text;
      if (title) b.title = tr(title);
      b.disabled = !!disabled;
      b.addEventListener('click', async () => {
        line('');
        b.disabled = true;
        try { await onClick(b); } catch (e) { failed(e); }
        if (b.isConnected) b.disabled = false;
      });
      return b;
    }
    function drawButtons() {
      const s = st.open && st.open.skin;
      if (!s) return;
      const own = st.open.own;
      const box = d('.sg-buttons');
      box.textContent = '';
      const signed = Skins.signed();
      const like = button(tr(s.liked ? 'Liked' : 'Like') + (s.likes !== undefined ? ' ' + s.likes : ''), signed ? '' : 'Sign in to like skins', async () => {
        const got = await Skins.call('/api/skins/' + s.hash + '/like', { method: 'POST', body: JSON.stringify({ like: !s.liked }) });
        if (got) { s.liked = got.liked; s.likes = got.likes; }
        drawButtons();
        drawGrid();
      }, !signed);
      box.append(like);
      const using = usedForReplays(s.hash);
      box.append(button(tr(using ? 'Watching replays with it' : 'Watch replays with it'), '', async () => {
        line(tr('Opening the skin…'));
        await Skins.useHash(s.hash, s.name);
        line(tr('Replays are drawn with it now.'));
        drawGrid();
        drawButtons();
      }, using));
      if (own) {
        if (!s.current) {
          box.append(button(tr('Remove from my skins'), '', async () => {
            await Skins.call('/api/me/skins/' + s.hash, { method: 'DELETE' });
            await loadMine();
            drawTabs();
            if (st.tab === 'mine') { close(); load(false); } else { drawButtons(); drawGrid(); line(tr('Taken off your skins.')); }
          }));
        }
      } else if (signed) {
        if (!mineHas(s.hash)) {
          box.append(button(tr('Add to my skins'), '', async () => {
            await Skins.call('/api/me/skins/' + s.hash, { method: 'POST', body: '{}' });
            await loadMine();
            drawTabs(); drawButtons(); drawGrid();
            line(tr('Added to your skins.'));
          }));
        }
      }
      box.append(button(tr('Add to osu!'), signed ? 'Into the skins of osu!stable and osu!lazer' : 'Sign in to download skins',
        () => addToOsu(s), !signed));
      d('.sg-signin').hidden = signed;
      d('.sg-signin').textContent = tr('Sign in to download skins.');
      const rep = button(tr('Report'), 'Report this skin as not fit to be shown', async () => {
        if (!Skins.signed()) { line(tr('Sign in to report a skin.')); return; }
        if (!root.confirm(tr('Report this skin as not fit to be shown? You will not see it again, and an admin will look at it.'))) return;
        await Skins.reportHash(s.hash);
        close();
        st.list = st.list.filter((x) => x.hash !== s.hash);
        drawGrid();
        status(tr('Reported, thank you: you will not see that skin again.'));
      });
      rep.classList.add('sg-report');
      box.append(rep);
      drawVis();
    }
    function drawVis() {
      const s = st.open && st.open.skin;
      const box = d('.sg-vis');
      box.textContent = '';
      if (!s || !st.open.own || !s.vis) return;
      const h = doc.createElement('b');
      h.textContent = tr('Who can see it');
      box.append(h);
      for (const v of Object.keys(VIS)) {
        const b = button(tr(VIS[v][0]), '', async () => {
          if ((s.vis || 'private') === v) return;
          const got = await Skins.call('/api/me/skins/' + s.hash, { method: 'PATCH', body: JSON.stringify({ vis: v }) });
          s.vis = (got && got.vis) || v;
          drawVis();
          drawGrid();
          line(tr(VIS_DONE[s.vis] || ''));
        });
        if (s.vis === v) b.classList.add('on');
        box.append(b);
      }
      const p = doc.createElement('p');
      p.textContent = tr((VIS[s.vis] || VIS.private)[1]);
      box.append(p);
      if (s.vis !== 'private') {
        box.append(button(tr('Copy its link'), '', async () => {
          await invoke('copy_text', { text: serviceUrl('/skin/' + s.hash) });
          line(tr('Its link is copied.'));
        }));
      }
    }
    async function addToOsu(s) {
      line(tr('Adding it to osu!…'));
      let result = null;
      try {
        const link = await Skins.call('/api/skins/' + s.hash + '/link', { method: 'POST', body: '{}' });
        const res = await fetch(serviceUrl(link.url));
        if (!res.ok) throw new Error('HTTP ' + res.status);
        const bytes = new Uint8Array(await res.arrayBuffer());
        result = await invoke('install_skin', bytes, { headers: { 'x-name': encodeURIComponent(s.name || 'Skin') } });
      } catch (e) {
        result = null;
      }
      const said = result && INSTALLED[String(!!result.stable) + ' ' + result.lazer];
      if (said) { line(tr(said)); return; }
      // Neither client took it: the browser downloads it, from a freshly asked link.
      const link = await Skins.call('/api/skins/' + s.hash + '/link', { method: 'POST', body: '{}' });
      await invoke('open_url', { url: serviceUrl(link.url) });
      line(tr('Downloading in your browser…'));
    }
    async function liveLook(s) {
      const my = ++loop;
      const canvas = d('.sg-view canvas');
      const viewLine = d('.sg-view-line');
      const tag = d('.sg-tag');
      canvas.classList.remove('shown');
      viewLine.textContent = tr('Loading the replay…');
      let skin = null;
      tag.hidden = false;
      tag.textContent = tr('Loading this skin…');
      openSkin(s.hash, s.name).then((k) => { if (my === loop) { skin = k; tag.hidden = true; } },
        () => { if (my === loop) tag.textContent = tr('This skin could not be opened.'); });
      let dm;
      try { dm = await loadDemo(); } catch (e) {
        if (my === loop) viewLine.textContent = tr('No replay to show this skin on right now.');
        return;
      }
      if (my !== loop) return;
      const { rp, parsed, player, map, look } = dm;
      const played = d('.sg-played');
      played.hidden = !map.title;
      played.textContent = map.title ? tr('Played on') + ' ' + (map.artist ? map.artist + ' - ' : '') + map.title
        + (map.version ? ' [' + map.version + ']' : '') + (rp.player ? ' · ' + rp.player : '') : '';
      const start = startPoint(parsed.objects || [], player.rate, player.firstNote, player.m0);
      player.seek(start);
      player.speed = 1;
      player.play();
      viewLine.textContent = '';
      let last = 0;
      const frame = (now) => {
        if (my !== loop) return;
        const dt = last ? Math.min(100, now - last) : 16;
        last = now;
        player.tick(dt);
        if (player.pos > start + 12000 || player.pos > player.duration - 500) player.seek(start);
        try {
          CursorView.draw(canvas, player.viewer, {
            only: 1, names: { 1: rp.player || '' }, colors: { 1: '#ff6fa9' },
            map: { parsed, mods: rp.modsText || '', look, rate: player.rate, time: (t) => player.viewer.mapTime(1, t, player.rate, parsed.objects, rp.modsText), judged: player.judged, sb: null },
            metas: player.metas, bg: map.beatmapset_id,
            show: { score: true, acc: true, combo: true, hp: true, keys: true, mods: true, pp: false, hits: false, errors: false, ur: false,
              border: false, board: false, clock: false, trail: true, ripples: false, cursor: 1, bg: true, dim: dim() / 100, snake: true,
              scale: 1, sb: false, mapColours: false, area: false, res: 1080, speed: 1 },
            skin,
          });
          canvas.classList.add('shown');
        } catch (e) { /* the next frame tries again */ }
        root.requestAnimationFrame(frame);
      };
      if (typeof root.requestAnimationFrame === 'function') root.requestAnimationFrame(frame);
    }
    function openDialog(s, own) {
      st.open = { skin: s, own };
      dlg.hidden = false;
      line('');
      d('h3').textContent = s.name;
      d('h3').setAttribute('data-no-i18n', '');
      d('.sg-by').textContent = s.author ? tr('by') + ' ' + s.author : '';
      const n = own ? (s.others || 0) + 1 : s.users || 0;
      d('.sg-facts').textContent = [sizeText(s.size), n ? players(n) : '',
        (own ? tr('Yours since') : tr('First kept')) + ' ' + dateText(s.at)].filter(Boolean).join(' · ');
      drawButtons();
      liveLook(s);
    }

    // ---- wiring ----
    for (const b of el.querySelectorAll('.sg-tabs button')) {
      b.addEventListener('click', () => { st.tab = b.dataset.tab; set('skins_tab', st.tab); drawTabs(); load(false); });
    }
    let typing = null;
    q('.sg-search').addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(() => { st.query = q('.sg-search').value.trim(); load(false); }, 300);
    });
    q('.sg-sort').addEventListener('change', () => { st.sort = q('.sg-sort').value; set('skins_sort', st.sort); load(false); });
    q('.sg-more').addEventListener('click', () => load(true));
    q('.sg-upload').addEventListener('click', () => q('.sg-file').click());
    q('.sg-file').addEventListener('change', async () => {
      const file = q('.sg-file').files && q('.sg-file').files[0];
      q('.sg-file').value = '';
      if (!file) return;
      status(tr('Uploading') + ' ' + file.name + '…');
      try {
        const got = await Skins.upload(file);
        await loadMine();
        st.tab = 'mine';
        set('skins_tab', 'mine');
        drawTabs();
        await load(false);
        status(tr(got && got.added === false ? 'You have that skin already.' : 'Added to your skins. Only you can see it: open it to share it.'));
      } catch (e) { status(message(e)); }
    });
    return {
      async show() {
        loadDemo().catch(() => {});
        st.tab = get('skins_tab') === 'mine' ? 'mine' : 'all';
        const sort = get('skins_sort');
        st.sort = SORTS.some(([k]) => k === sort) ? sort : 'popular';
        q('.sg-sort').value = st.sort;
        drawTabs();
        await loadMine();
        drawTabs();
        await load(false);
      },
      close,
      openHash(hash) {
        const s = st.list.concat(st.mine).find((x) => x.hash === hash);
        if (s) openDialog(s, mineHas(hash));
      },
    };
  }

  root.SkinGallery = { mount, startPoint, sizeText, dateText, sortOptions, emptyBox };
})(typeof globalThis !== 'undefined' ? globalThis : this);
