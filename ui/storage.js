// StoragePage: the hub's Storage tab. What the player keeps on the service and how much room it
// takes (the room bar and its legend), the player's replays and skins with their sizes, and the
// deletes that free room. Every request goes through Skins.call with the player's sign-in.
(function (root) {
  'use strict';
  const tr = (s) => (root.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const get = (k) => { try { return root.localStorage.getItem(k); } catch (e) { return null; } };
  const set = (k, v) => { try { root.localStorage.setItem(k, v); } catch (e) { /* dropped */ } };
  const message = (e) => (e && e.message ? e.message : String(e));
  const PARTS = [
    ['recordings', 'Replays', 'Matches, speedruns and clips', '#e8508f'],
    ['uploads', 'Uploaded files', 'Replay files you uploaded', '#2f9fd8'],
    ['skin', 'Skins', 'Your share of your skins', '#b0860f'],
  ];
  const SORTS = [['big', 'Largest'], ['new', 'Newest'], ['old', 'Oldest']];
  const PAGE = 40;
  // The list page's parts the Skins tab's page owns.
  const { dateText, sortOptions, emptyBox } = root.SkinGallery;

  function mb(bytes) {
    if (root.ReplayCards && typeof ReplayCards.mb === 'function') return ReplayCards.mb(bytes);
    const n = Number(bytes) || 0;
    if (n < 0.1 * 1048576) return (n === 0 ? 0 : Math.max(1, Math.round(n / 1024))) + ' KB';
    if (n < 10 * 1048576) return (n / 1048576).toFixed(1) + ' MB';
    return Math.round(n / 1048576) + ' MB';
  }
  function mapName(m) {
    if (!m) return '';
    if (root.ReplayCards && typeof ReplayCards.mapName === 'function') return ReplayCards.mapName(m);
    if (!m.title) return '';
    return (m.artist ? m.artist + ' - ' : '') + m.title + (m.version ? ' [' + m.version + ']' : '');
  }
  function coverAttr(set) {
    return root.ReplayCards && typeof ReplayCards.cover === 'function' ? ReplayCards.cover(set) : '';
  }
  function kindName(kind) {
    const names = root.ReplayCards && ReplayCards.KIND_NAME;
    return (names && names[kind]) || 'Replay';
  }

  // The room bar's parts, widths in percent of the larger of the room and what is used.
  function roomParts(room) {
    const limit = Number(room.limit) || 0, used = Number(room.used) || 0;
    const scale = Math.max(limit, used) || 1;
    return {
      free: Math.max(0, limit - used),
      parts: PARTS.filter(([k]) => Number(room[k]) > 0).map(([k, label, desc, colour]) => ({
        key: k, label, desc, colour, size: Number(room[k]), pct: ((Number(room[k]) / scale) * 100).toFixed(2),
      })),
    };
  }

  function mount(el) {
    const doc = el.ownerDocument;
    el.innerHTML = '<div class="storage-page"><header><h2></h2><p class="storage-lead"></p></header>'
      + '<section class="storage-room" hidden></section>'
      + '<nav class="storage-tabs"><button type="button" data-tab="replays"></button><button type="button" data-tab="skins"></button>'
      + '<label class="storage-sort"><span></span> <select></select></label></nav>'
      + '<p class="storage-status"></p><div class="storage-rows"></div><button type="button" class="btn sm ghost storage-more" hidden></button></div>';
    const q = (s) => el.querySelector(s);
    q('h2').textContent = tr('Storage');
    q('.storage-lead').textContent = tr('Everything you keep on Mireloquin and how much room it takes. Delete what you no longer need.');
    q('.storage-sort span').textContent = tr('Sort');
    q('.storage-more').textContent = tr('More');
    const sortSel = q('.storage-sort select');
    sortOptions(sortSel, SORTS);
    const state = { tab: 'replays', sort: 'big', room: null, items: [], total: 0, offset: 0, skins: [], seq: 0 };
    const readPrefs = () => {
      state.tab = get('storage_tab') === 'skins' ? 'skins' : 'replays';
      const s = get('storage_sort');
      state.sort = SORTS.some(([k]) => k === s) ? s : 'big';
      sortSel.value = state.sort;
    };
    const status = (text) => { q('.storage-status').textContent = text || ''; };
    const signed = () => root.Skins && Skins.signed();

    const drawRoom = () => {
      const box = q('.storage-room');
      const room = state.room;
      box.textContent = '';
      box.hidden = !room;
      if (!room) return;
      const { free, parts } = roomParts(room);
      const top = doc.createElement('div');
      top.className = 'room-top';
      const big = doc.createElement('b');
      big.textContent = mb(room.used);
      big.setAttribute('data-no-i18n', '');
      top.append(big, ' ' + tr('of') + ' ', mb(room.limit), ' ' + tr('used'));
      const bar = doc.createElement('div');
      bar.className = 'room-bar' + (room.over ? ' full' : '');
      bar.setAttribute('role', 'img');
      bar.setAttribute('aria-label', mb(room.used) + ' / ' + mb(room.limit) + ': ' + parts.map((p) => tr(p.label) + ' ' + mb(p.size)).join(', '));
      for (const p of parts) {
        const seg = doc.createElement('span');
        seg.style.width = p.pct + '%';
        seg.style.minWidth = '3px';
        seg.style.background = p.colour;
        seg.title = tr(p.label) + ' ' + mb(p.size);
        bar.append(seg);
      }
      const legend = doc.createElement('ul');
      legend.className = 'room-legend';
      const item = (colour, label, size, title) => {
        const li = doc.createElement('li');
        const dot = doc.createElement('i');
        dot.style.background = colour;
        const s = doc.createElement('span');
        s.textContent = mb(size);
        s.setAttribute('data-no-i18n', '');
        li.append(dot, tr(label) + ' ', s);
        if (title) li.title = tr(title);
        legend.append(li);
      };
      for (const p of parts) item(p.colour, p.label, p.size, p.desc);
      item('transparent', 'Free space', free);
      box.append(top, bar, legend);
      if (room.over) {
        const warn = doc.createElement('p');
        warn.className = 'room-full';
        warn.textContent = tr('Your room is full.') + (room.removal_at
          ? ' ' + tr('On') + ' ' + dateText(room.removal_at, true) + tr(' the oldest replays go to make room (starred ones last).') : '');
        box.append(warn);
      }
    };
    const drawTabs = () => {
      for (const b of el.querySelectorAll('.storage-tabs button')) {
        const tab = b.dataset.tab;
        const n = tab === 'skins' ? state.skins.length : state.total;
        b.textContent = tr(tab === 'skins' ? 'Skins' : 'Replays') + (n ? ' ' + n : '');
        b.classList.toggle('on', tab === state.tab);
        b.setAttribute('aria-selected', tab === state.tab ? 'true' : 'false');
      }
      q('.storage-sort').hidden = state.tab !== 'replays';
    };
    const empty = (title, line) => emptyBox(q('.storage-rows'), 'storage-empty', title, line);
    const row = (entry, { picture, title, tag, details, size, del, keepText }) => {
      const r = doc.createElement('div');
      r.className = 'storage-row';
      const pic = picture || doc.createElement('div');
      pic.classList.add('row-pic');
      const text = doc.createElement('div');
      text.className = 'row-text';
      const name = doc.createElement('b');
      name.textContent = title;
      name.setAttribute('data-no-i18n', '');
      const line = doc.createElement('small');
      line.textContent = [tag, ...details].filter(Boolean).join(' · ');
      text.append(name, line);
      const sz = doc.createElement('div');
      sz.className = 'row-size';
      const st = doc.createElement('span');
      st.textContent = mb(size);
      st.setAttribute('data-no-i18n', '');
      const bar = doc.createElement('i');
      bar.dataset.size = String(size || 0);
      sz.append(st, bar);
      const act = doc.createElement('div');
      act.className = 'row-del';
      if (del) {
        const b = doc.createElement('button');
        b.type = 'button';
        b.textContent = '🗑';
        b.title = tr('Delete');
        b.addEventListener('click', () => del(b, r));
        act.append(b);
      } else {
        act.textContent = '–';
        act.title = tr(keepText || '');
      }
      r.append(pic, text, sz, act);
      return r;
    };
    const sizeBars = () => {
      const bars = Array.from(el.querySelectorAll('.row-size i'));
      const largest = Math.max(0, ...bars.map((b) => Number(b.dataset.size)));
      for (const b of bars) b.style.width = (largest ? Math.max(2, Math.round((100 * Number(b.dataset.size)) / largest)) : 0) + '%';
    };
    const loadRoom = async () => {
      try { state.room = await Skins.call('/api/recordings/room'); } catch (e) { state.room = null; }
      drawRoom();
    };
    const loadSkins = async () => {
      try { const got = await Skins.call('/api/me/skins'); state.skins = (got && got.skins) || []; } catch (e) { state.skins = []; }
    };
    const remove = async (button, r, path, done, okText) => {
      button.disabled = true;
      r.classList.add('going');
      try {
        await Skins.call(path, { method: 'DELETE' });
      } catch (e) {
        button.disabled = false;
        r.classList.remove('going');
        status(message(e));
        return;
      }
      r.classList.add('gone');
      setTimeout(() => r.remove(), 220);
      done();
      loadRoom();
      drawTabs();
      status(tr(okText));
      const left = state.tab === 'skins' ? state.skins.length : state.items.length;
      if (!left) setTimeout(() => load(false), 240);
    };
    const drawSkins = () => {
      const rows = q('.storage-rows');
      if (!state.skins.length) return empty('No skins yet', 'Your app sends the skin it uses; add more on the Skins page.');
      rows.textContent = '';
      for (const s of state.skins) {
        const c = doc.createElement('canvas');
        c.width = 192; c.height = 112;
        if (Skins.thumbOf) Skins.thumbOf(s.hash).then((p) => { if (p) Skins.drawThumb(c, p); });
        const shared = s.others > 0
          ? tr('Shared with') + ' ' + s.others + ' ' + tr(s.others === 1 ? 'other player' : 'other players') + ': ' + tr('your share') + ' ' + mb(s.share) : '';
        rows.append(row(s, {
          picture: c, title: s.name,
          tag: tr(s.current ? 'Your app uses it' : s.kind === 'up' ? 'Sent by your app' : 'Added by you'),
          details: [shared], size: s.share, keepText: 'Your app uses it: it stays while it does',
          del: s.current ? null : (b, r) => {
            if (!root.confirm(tr('Take this skin off your skins? Its file goes when nobody else has it.'))) return;
            remove(b, r, '/api/me/skins/' + encodeURIComponent(s.hash), () => { state.skins = state.skins.filter((x) => x !== s); }, 'Taken off your skins.');
          },
        }));
      }
      sizeBars();
    };
    const drawReplays = () => {
      const rows = q('.storage-rows');
      if (!state.items.length) return empty('No replays yet', 'Your matches, speedruns and clips are kept here as you play; replay files you upload too.');
      rows.textContent = '';
      for (const it of state.items) {
        const pic = doc.createElement('div');
        let opts;
        if (it.kind === 'file') {
          const f = it.file || {};
          const setId = f.map && f.map.beatmapset_id;
          if (setId) pic.setAttribute('style', attrValue(coverAttr(setId)));
          const title = (f.clip && f.clip.name) || mapName(f.map) || tr('A replay file');
          opts = {
            title, tag: tr(f.clip ? 'Clip' : 'Uploaded file'),
            details: [f.star ? '★' : '', dateText(f.played_at || f.uploaded_at)], size: f.size,
            del: (b, r) => {
              if (!root.confirm(tr('Delete this replay file?'))) return;
              remove(b, r, '/api/replays/' + encodeURIComponent(f.id), () => dropItem(it), 'Deleted.');
            },
          };
        } else {
          const info = it.info || {};
          const setId = (info.map && info.map.beatmapset_id) || (info.rounds && info.rounds[0] && info.rounds[0].beatmapset_id);
          if (setId) pic.setAttribute('style', attrValue(coverAttr(setId)));
          opts = {
            title: it.title || '', tag: tr(kindName(it.kind)),
            details: [it.mine && it.mine.star ? '★' : '', dateText(it.ended_at || it.created_at),
              (it.owners || 0) > 1 ? tr('Shared with other players') : ''],
            size: it.bytes,
            del: (b, r) => {
              if (!root.confirm(tr('Delete') + ' "' + (it.title || '') + '" ' + tr('from your replays?'))) return;
              remove(b, r, '/api/recordings/' + encodeURIComponent(it.id), () => dropItem(it), 'Deleted.');
            },
          };
        }
        const r = row(it, { picture: pic, ...opts });
        const star = r.querySelector('small');
        if (star && star.textContent.includes('★')) star.title = tr('Starred');
        rows.append(r);
      }
      sizeBars();
      q('.storage-more').hidden = state.items.length >= state.total;
    };
    const dropItem = (it) => {
      state.items = state.items.filter((x) => x !== it);
      state.total = Math.max(0, state.total - 1);
    };
    async function load(more) {
      const my = ++state.seq;
      status('');
      if (!signed()) {
        state.room = null;
        drawRoom();
        for (const b of el.querySelectorAll('.storage-tabs button')) b.hidden = true;
        q('.storage-sort').hidden = true;
        q('.storage-more').hidden = true;
        return empty('Sign in to see your storage', 'Your replays, uploaded replay files and skins, and how much room they take.');
      }
      for (const b of el.querySelectorAll('.storage-tabs button')) b.hidden = false;
      if (state.tab === 'skins') {
        q('.storage-more').hidden = true;
        await loadSkins();
        if (my !== state.seq) return;
        drawTabs();
        return drawSkins();
      }
      if (!more) { state.offset = 0; state.items = []; }
      let got;
      try {
        got = await Skins.call('/api/recordings?scope=mine&files=1&sort=' + state.sort + '&limit=' + PAGE + '&offset=' + state.offset);
      } catch (e) {
        if (my === state.seq) status(message(e));
        return;
      }
      if (my !== state.seq) return;
      state.items = state.items.concat((got && got.items) || []);
      state.total = got && typeof got.total === 'number' ? got.total : state.items.length;
      state.offset += PAGE;
      if (got && got.room) { state.room = got.room; drawRoom(); }
      drawTabs();
      drawReplays();
      q('.storage-more').hidden = state.items.length >= state.total;
    }
    for (const b of el.querySelectorAll('.storage-tabs button')) {
      b.addEventListener('click', () => {
        state.tab = b.dataset.tab;
        set('storage_tab', state.tab);
        drawTabs();
        load(false);
      });
    }
    sortSel.addEventListener('change', () => {
      state.sort = sortSel.value;
      set('storage_sort', state.sort);
      load(false);
    });
    q('.storage-more').addEventListener('click', () => load(true));
    return {
      async show() {
        readPrefs();
        if (signed()) {
          await Promise.all([loadRoom(), loadSkins()]);
          drawTabs();
        }
        await load(false);
      },
    };
  }
  // The cover helper gives a whole attribute (style="..."); only its value is set here.
  function attrValue(attr) {
    const m = /style="([^"]*)"/.exec(attr || '');
    return m ? m[1].replace(/&quot;/g, '"').replace(/&amp;/g, '&') : '';
  }

  root.StoragePage = { mount, roomParts };
})(typeof globalThis !== 'undefined' ? globalThis : this);
