// Skins: which osu! skin the pages draw replays with (a skin of this PC, an .osk loaded by hand,
// one kept on the service, or the default skin), the files of an .osk the skin reader leaves
// out, the account's skin kept equal to the one osu! uses, the look of the player watched, and
// the player's and everyone's skins on the service. Loaded after osuskin.js in the hub.
(function (root) {
  'use strict';
  const MB = 1048576;
  const ACCOUNT_CAP = 12 * MB;
  const tr = (s) => (root.I18N && typeof I18N.t === 'function' ? I18N.t(s) : s);
  const get = (k) => { try { return root.localStorage.getItem(k); } catch (e) { return null; } };
  const set = (k, v) => { try { root.localStorage.setItem(k, v); } catch (e) { /* dropped */ } };
  const del = (k) => { try { root.localStorage.removeItem(k); } catch (e) { /* dropped */ } };
  const base = () => (root.CONFIG && CONFIG.BACKEND_URL) || '';
  const invoke = (cmd, args, opts) => {
    const app = root.__APP__;
    if (!app || !app.core) return Promise.reject('the page interface is not there');
    try { return Promise.resolve(opts ? app.core.invoke(cmd, args, opts) : app.core.invoke(cmd, args)); } catch (e) { return Promise.reject(e); }
  };
  const message = (e) => (e && e.message ? e.message : String(e));
  // Auth and Tosu are the shared runtime's top-level names, not members of the window.
  const auth = () => (typeof Auth !== 'undefined' ? Auth : null);
  const signed = () => !!(auth() && auth().token);
  const call = (path, opts) => (auth() ? auth().api(path, opts) : Promise.reject(new Error('not signed in')));

  // ---- the stored ZIP layout, byte for byte the native writer's ------------------------------------
  const CRC = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  async function bytesOf(v) {
    if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    if (Object.prototype.toString.call(v) === '[object ArrayBuffer]') return new Uint8Array(v);
    if (v && typeof v.arrayBuffer === 'function') return new Uint8Array(await v.arrayBuffer());
    return new Uint8Array(0);
  }
  async function zipOf(files) {
    const names = Object.keys(files);
    // The counts are 16 bits wide: past that the archive would read as another.
    if (names.length > 65535) throw new Error('This skin is too big.');
    const enc = new TextEncoder();
    const entries = [];
    let total = 22;
    for (const n of names) {
      const name = enc.encode(n);
      const data = await bytesOf(files[n]);
      entries.push({ name, data, crc: crc32(data) });
      total += 76 + 2 * name.length + data.length;
    }
    const out = new Uint8Array(total);
    const dv = new DataView(out.buffer);
    let at = 0;
    const head = (sig, central, e, offset) => {
      dv.setUint32(at, sig, true); at += 4;
      if (central) { dv.setUint16(at, 20, true); at += 2; }
      dv.setUint16(at, 20, true); dv.setUint16(at + 2, 0x0800, true); dv.setUint16(at + 4, 0, true);
      dv.setUint16(at + 6, 0, true); dv.setUint16(at + 8, 0, true); at += 10;
      dv.setUint32(at, e.crc, true); dv.setUint32(at + 4, e.data.length, true); dv.setUint32(at + 8, e.data.length, true); at += 12;
      dv.setUint16(at, e.name.length, true); dv.setUint16(at + 2, 0, true); at += 4;
      if (central) {
        dv.setUint16(at, 0, true); dv.setUint16(at + 2, 0, true); dv.setUint16(at + 4, 0, true);
        dv.setUint32(at + 6, 0, true); dv.setUint32(at + 10, offset, true); at += 14;
      }
      out.set(e.name, at); at += e.name.length;
    };
    const offsets = [];
    for (const e of entries) { offsets.push(at); head(0x04034b50, false, e); out.set(e.data, at); at += e.data.length; }
    const cd = at;
    entries.forEach((e, i) => head(0x02014b50, true, e, offsets[i]));
    dv.setUint32(at, 0x06054b50, true); dv.setUint16(at + 8, entries.length, true); dv.setUint16(at + 10, entries.length, true);
    dv.setUint32(at + 12, at - cd, true); dv.setUint32(at + 16, cd, true);
    return out;
  }

  // ---- opening a skin --------------------------------------------------------------------------------
  const EXTRA_PIC = /^(inputoverlay-[a-z]+|scorebar-marker|sliderscorepoint|sliderendcircle|sliderendcircleoverlay|selection-mod-[a-z0-9]+)(@2x)?\.png$/;
  async function extrasOf(source) {
    const bytes = await bytesOf(source);
    const list = OsuSkin.listZip(bytes);
    let folder = null;
    for (const e of list) {
      const low = e.name.toLowerCase();
      if (low === 'skin.ini' || low.endsWith('/skin.ini')) {
        const f = low.slice(0, low.length - 'skin.ini'.length);
        if (folder === null || e.name.length < folder.len) folder = { prefix: f, len: e.name.length };
      }
    }
    const prefix = folder ? folder.prefix : '';
    const out = {};
    for (const e of list) {
      const low = e.name.toLowerCase();
      if (!low.startsWith(prefix)) continue;
      const rel = low.slice(prefix.length);
      let type = null;
      if (rel.endsWith('.json') && !rel.includes('/') && e.size < 2000000) type = 'application/json';
      else if (EXTRA_PIC.test(rel) && e.size < 4000000) type = 'image/png';
      if (!type) continue;
      try { out[rel] = new Blob([await OsuSkin.readZip(bytes, e)], { type }); } catch (err) { /* a broken entry adds nothing */ }
    }
    return out;
  }
  async function fromBytes(source, name) {
    const bytes = await bytesOf(source);
    const skin = await OsuSkin.fromOsk(bytes);
    if (!skin.count) throw new Error('No skin pictures found in that skin.');
    Object.assign(skin.files, await extrasOf(bytes));
    if (name) skin.name = name;
    return skin;
  }
  function skinId(skin) {
    if (!skin) return '';
    if (skin.isDefault) return 'default';
    const files = skin.files || {};
    let sum = 0, n = 0;
    for (const k of Object.keys(files)) { n++; sum += (files[k] && files[k].size) || 0; }
    return (skin.name || '') + ':' + n + ':' + sum;
  }

  // The default skin's own extras, once per page.
  let defaultExtras = null;
  function withExtras(skin) {
    if (!skin || !skin.isDefault || !skin.files || skin.files['mainhudcomponents.json']) return;
    if (!defaultExtras) {
      const bytes = typeof OsuSkin.defaultBytes === 'function' ? OsuSkin.defaultBytes()
        : fetch('skins/default.osk').then((r) => (r.ok ? r.arrayBuffer() : null));
      defaultExtras = Promise.resolve(bytes).then((b) => (b ? extrasOf(b) : {})).catch(() => { defaultExtras = null; return {}; });
    }
    defaultExtras.then((extras) => { if (skin.files && !skin.files['mainhudcomponents.json']) Object.assign(skin.files, extras); });
  }

  // ---- picking a skin ----------------------------------------------------------------------------------
  const libraries = new Set();
  async function useLocal(item) {
    const bytes = await invoke('skin_pack', { path: item.path });
    const skin = await fromBytes(bytes, item.name);
    await OsuSkin.use(skin);
    set('skin_path', item.path);
    return skin;
  }
  async function upload_raw(bytes, name, add) {
    const headers = { 'x-name': encodeURIComponent(name || 'Skin'), 'x-token': (auth() && auth().token) || '' };
    if (add) headers['x-add'] = '1';
    return invoke('upload_skin', bytes, { headers });
  }
  async function keepAdded(skin) {
    if (!signed()) return null;
    const bytes = await zipOf(skin.files);
    if (bytes.length > ACCOUNT_CAP) return null;
    try {
      const reply = await upload_raw(bytes, skin.name, true);
      if (!reply || reply.status < 200 || reply.status > 299) return null;
      const body = JSON.parse(reply.body);
      return body && body.hash ? body.hash : null;
    } catch (e) { return null; }
  }
  async function useFile(file) {
    const skin = await fromBytes(file);
    await OsuSkin.use(skin);
    del('skin_path');
    set('skin_choice', 'own');
    keepAdded(skin).then((hash) => {
      if (!hash) return;
      if (OsuSkin.current === skin) { set('skin_choice', 'lib'); set('skin_lib', hash); }
      for (const l of libraries) l.reload();
    });
    return skin;
  }
  async function useDefault() {
    const skin = await OsuSkin.useDefault();
    del('skin_path');
    set('skin_choice', 'default');
    return skin;
  }
  async function fetchSkin(hash) {
    const res = await fetch(base() + '/api/skins/' + encodeURIComponent(hash));
    if (!res.ok) throw new Error('That skin is not here any more.');
    return res.arrayBuffer();
  }
  async function useHash(hash, name) {
    let bytes;
    try { bytes = await fetchSkin(hash); } catch (e) { throw new Error('That skin is not here any more.'); }
    const skin = await fromBytes(bytes, name);
    await OsuSkin.use(skin);
    del('skin_path');
    set('skin_choice', 'lib');
    set('skin_lib', hash);
    return skin;
  }

  // ---- the account's skin -----------------------------------------------------------------------------
  let lastReply;  // undefined until skin_now first answers; null: no osu! on this PC
  let roundBusy = false;
  let pendingSend = null;
  async function putOnAccount(skin, id) {
    if (skin.isDefault) {
      await call('/api/me/skin/default', { method: 'POST' });
      set('skin_acct_sent', id);
      return;
    }
    const bytes = await zipOf(skin.files);
    if (bytes.length > ACCOUNT_CAP) return;
    const reply = await upload_raw(bytes, skin.name, false);
    // 403: a skin the service blocks; it is not sent again.
    if (reply && ((reply.status >= 200 && reply.status <= 299) || reply.status === 403)) set('skin_acct_sent', id);
  }
  function sendSkin(skin) {
    if (pendingSend) { clearTimeout(pendingSend); pendingSend = null; }
    if (!skin || !skin.files || !signed() || lastReply !== null) return;
    const id = skinId(skin);
    if (get('skin_acct_sent') === id) return;
    pendingSend = setTimeout(() => {
      pendingSend = null;
      if (OsuSkin.current !== skin || lastReply !== null) return;
      putOnAccount(skin, id).catch(() => {});
    }, 2000);
  }
  async function sendOsuSkin() {
    if (!signed() || roundBusy) return;
    roundBusy = true;
    try {
      const now = typeof Tosu !== 'undefined' ? Tosu.skinNow : null;
      const fresh = now && Date.now() - now.at < 10000;
      let reply = await invoke('skin_now', { client: fresh ? now.client : null, folder: fresh ? now.folder : null });
      if (!reply || !reply.kind || typeof reply.id !== 'string') reply = null;
      lastReply = reply;
      if (!reply) { sendSkin(OsuSkin.current); return; }
      if (get('skin_acct_sent') === reply.id) return;
      if (reply.kind === 'default') { await putOnAccount({ isDefault: true }, reply.id); return; }
      const skin = await fromBytes(await invoke('skin_pack', { path: reply.path }), reply.name);
      await putOnAccount(skin, reply.id);
    } catch (e) {
      // the next round tries again
    } finally {
      roundBusy = false;
    }
  }

  // ---- keeping a file on the account ---------------------------------------------------------------
  let maxMb = 30;
  async function upload(file) {
    let name = String(file.name || '').replace(/\.(osk|zip)$/i, '');
    name = Array.from(name).slice(0, 80).join('') || 'Skin';
    if (file.size > maxMb * MB) throw new Error('That skin is over ' + maxMb + ' MB.');
    const reply = await upload_raw(await bytesOf(file), name, true);
    let body = {};
    try { body = JSON.parse(reply.body) || {}; } catch (e) { body = {}; }
    if (reply.status < 200 || reply.status > 299) throw new Error(body.error || 'The skin could not be kept.');
    return body;
  }

  // ---- the look of the player watched -------------------------------------------------------------
  const lend = { uid: 0, look: null, on: get('look_theirs') === '1' };
  const lookCache = new Map();  // uid -> {at, promise, look}
  const lentSkins = new Map();  // hash -> promise of a skin
  let lentDefault = null;
  const lookListeners = new Set();
  function reported() {
    try { const v = JSON.parse(get('skins_reported')); return Array.isArray(v) ? v : []; } catch (e) { return []; }
  }
  function markReported(hash) {
    const list = reported().filter((h) => h !== hash);
    list.push(hash);
    set('skins_reported', JSON.stringify(list.slice(-200)));
  }
  function defaultLent() {
    if (!lentDefault) {
      lentDefault = fetch('skins/default.osk').then((r) => (r.ok ? r.arrayBuffer() : Promise.reject()))
        .then((b) => OsuSkin.fromOsk(new Uint8Array(b))).then((s) => { s.isDefault = true; return s; })
        .catch(() => { lentDefault = null; return null; });
    }
    return lentDefault;
  }
  function lookOf(uid) {
    uid = Number(uid);
    if (!uid) return Promise.resolve(null);
    const kept = lookCache.get(uid);
    if (kept && Date.now() - kept.at < 60000) return kept.promise;
    const entry = { at: Date.now(), look: null };
    entry.promise = (async () => {
      try {
        const res = await fetch(base() + '/api/users/' + uid + '/look');
        if (!res.ok) return null;
        const got = await res.json();
        if (!got || !got.shared || (!got.skin && !got.view)) return null;
        let skin = null, hash = null;
        const s = got.skin;
        if (s && s.hash && !reported().includes(s.hash)) {
          if (!lentSkins.has(s.hash)) {
            lentSkins.set(s.hash, fetchSkin(s.hash).then((b) => fromBytes(b, s.name)).catch(() => { lentSkins.delete(s.hash); return null; }));
          }
          skin = await lentSkins.get(s.hash);
          if (skin) hash = s.hash;
        }
        if (!skin) skin = await defaultLent();
        entry.look = { id: uid, name: got.name || '', skin, hash, view: got.view || {} };
        return entry.look;
      } catch (e) { return null; }
    })();
    lookCache.set(uid, entry);
    return entry.promise;
  }
  function useLook() {
    const look = lend.on ? lend.look : null;
    if (root.ViewOpts && typeof ViewOpts.borrow === 'function') {
      try { if (look) ViewOpts.borrow(look.view, look.name, !!look.skin); else ViewOpts.borrow(null, '', false); } catch (e) { /* its own failure */ }
    }
    const audio = root.SpectateAudio && SpectateAudio.shared;
    if (audio && typeof audio.useSkin === 'function') { try { audio.useSkin(look ? look.skin : null); } catch (e) { /* idem */ } }
    for (const fn of lookListeners) { try { fn(lend); } catch (e) { /* a listener's own failure */ } }
  }
  function watching(uid) {
    uid = Number(uid) || 0;
    if (uid === lend.uid) return;
    lend.uid = uid;
    lend.look = null;
    const kept = lookCache.get(uid);
    if (kept && kept.look && Date.now() - kept.at < 60000) lend.look = kept.look;
    else if (uid) lookOf(uid).then((look) => { if (lend.uid === uid) { lend.look = look; useLook(); } });
    useLook();
  }
  function theirs(on) {
    lend.on = !!on;
    if (on) set('look_theirs', '1'); else del('look_theirs');
    useLook();
  }
  async function reportHash(hash) {
    await call('/api/skins/' + encodeURIComponent(hash) + '/report', { method: 'POST', body: '{}' });
    markReported(hash);
  }
  async function report() {
    const look = lend.look;
    if (!look || !look.hash) return;
    await reportHash(look.hash);
    look.skin = await defaultLent();
    look.hash = null;
    useLook();
  }

  // ---- small pictures ----------------------------------------------------------------------------------
  const thumbs = new Map();
  function loadPic(src) {
    return new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => resolve(null);
      img.src = src;
    });
  }
  function thumbOf(hash) {
    if (thumbs.has(hash)) return thumbs.get(hash);
    if (thumbs.size > 200) thumbs.delete(thumbs.keys().next().value);
    const p = (async () => {
      try {
        const res = await fetch(base() + '/api/skins/' + encodeURIComponent(hash) + '/thumb');
        if (!res.ok) return null;
        const got = await res.json();
        const pics = {};
        for (const [part, v] of Object.entries((got && got.pics) || {})) {
          if (!v || !v.src) continue;
          const img = await loadPic(v.src);
          if (img) pics[part] = { img, x2: !!v.x2 };
        }
        return { combo: (got && got.combo) || 'rgb(255,192,0)', pics };
      } catch (e) { return null; }
    })();
    thumbs.set(hash, p);
    return p;
  }
  // The picture multiplied by the colour, cut to its own shape: compositing only, since a
  // service picture taints the canvas and its pixels cannot be read back.
  function tinted(img, colour) {
    const c = root.document.createElement('canvas');
    c.width = img.naturalWidth || img.width || 1;
    c.height = img.naturalHeight || img.height || 1;
    const g = c.getContext('2d');
    if (!g) return c;
    root.Storyboard.paintTinted(g, img, colour, c.width, c.height);
    return c;
  }
  function drawThumb(canvas, parts) {
    const g = canvas.getContext && canvas.getContext('2d');
    if (!g) return;
    const W = canvas.width, H = canvas.height, r = 0.3 * H, cx = 0.42 * W, cy = 0.52 * H;
    g.clearRect(0, 0, W, H);
    if (!parts) return;
    const put = (part, x, y, scale, tint, alpha) => {
      const p = parts.pics[part];
      if (!p) return false;
      const src = tint ? tinted(p.img, parts.combo) : p.img;
      const k = (2 * r / 128) * (p.x2 ? 0.5 : 1) * scale;
      const w = (p.img.naturalWidth || p.img.width) * k, h = (p.img.naturalHeight || p.img.height) * k;
      g.globalAlpha = alpha;
      g.drawImage(src, x - w / 2, y - h / 2, w, h);
      g.globalAlpha = 1;
      return true;
    };
    put('approach', cx, cy, 1.45, true, 0.9);
    if (!put('circle', cx, cy, 1, true, 1)) {
      g.fillStyle = parts.combo;
      g.beginPath(); g.arc(cx, cy, r, 0, Math.PI * 2); g.fill();
    }
    put('one', cx, cy, 1, false, 1);
    put('overlay', cx, cy, 1, false, 1);
    put('cursor', cx + 1.25 * r, cy + 0.85 * r, 1, false, 1);
  }

  // ---- the picker ---------------------------------------------------------------------------------------
  const GROUPS = [['stable', 'osu!stable'], ['lazer', 'osu!lazer'], ['export', 'Exported from osu!lazer'], ['download', 'Downloads']];
  function picker(classes) {
    const doc = root.document;
    const cls = classes === undefined ? 'btn sm ghost' : classes;
    const box = doc.createElement('div');
    box.className = 'skin-picker';
    const label = doc.createElement('span');
    const list = doc.createElement('select');
    list.setAttribute('aria-label', 'Skin');
    const first = doc.createElement('option');
    first.textContent = tr('Loading your skins…');
    list.append(first);
    const button = (text) => { const b = doc.createElement('button'); b.type = 'button'; b.className = cls; b.textContent = tr(text); return b; };
    const loadBtn = button('Load .osk');
    const defBtn = button('Default skin');
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = '.osk,.zip';
    input.hidden = true;
    box.append(label, list, loadBtn, defBtn, input);
    let items = [];
    const show = () => {
      const skin = OsuSkin.current;
      const look = lend.on && lend.look;
      if (look && look.skin) {
        label.textContent = 'Skin: ' + (look.skin.isDefault ? 'the default' : String(look.skin.name || '').trim()) + ' (' + look.name + "'s)";
      } else if (skin) {
        label.textContent = 'Skin: ' + String(skin.name || '').trim() + (skin.author ? ' by ' + skin.author : '') + (skin.isDefault ? ' (default)' : '');
      } else {
        label.textContent = tr('Skin: the default look');
      }
      defBtn.hidden = !!(skin && skin.isDefault);
    };
    const fill = (found) => {
      items = found;
      list.textContent = '';
      const head = doc.createElement('option');
      head.value = '';
      head.textContent = tr(found.length ? 'Your skins…' : 'No skins found on this PC');
      list.append(head);
      const chosen = get('skin_path');
      found.forEach((item, i) => item._i = i);
      for (const [kind, title] of GROUPS) {
        const of = found.filter((i) => i.kind === kind);
        if (!of.length) continue;
        const group = doc.createElement('optgroup');
        group.label = title;
        for (const item of of) {
          const o = doc.createElement('option');
          o.value = String(item._i);
          o.textContent = item.name + (item.current ? tr(' (in osu! now)') : '');
          if (chosen && item.path === chosen) o.selected = true;
          group.append(o);
        }
        list.append(group);
      }
    };
    invoke('skin_list', {}).then((found) => fill(Array.isArray(found) ? found : []), () => fill([]));
    const job = (text, work) => {
      label.textContent = text;
      Promise.resolve().then(work).then(show, (e) => { label.textContent = tr('Could not open that skin: ') + message(e); });
    };
    list.addEventListener('change', () => {
      const item = items[Number(list.value)];
      if (list.value === '' || !item) return;
      job('Opening ' + item.name + '…', () => useLocal(item));
    });
    loadBtn.addEventListener('click', () => input.click());
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      input.value = '';
      if (file) job('Opening ' + file.name + '…', () => useFile(file));
    });
    defBtn.addEventListener('click', () => job(tr('Loading the default skin…'), useDefault));
    show();
    const offSkin = OsuSkin.onChange(show);
    const offLook = onLook(show);
    box.detach = () => { offSkin(); offLook(); };
    return box;
  }
  function onLook(fn) { lookListeners.add(fn); return () => lookListeners.delete(fn); }

  // ---- the library --------------------------------------------------------------------------------------
  function library(opts) {
    const compact = !!(opts && opts.compact);
    const doc = root.document;
    const box = doc.createElement('div');
    box.className = 'skin-library' + (compact ? ' compact' : '');
    box.innerHTML = '<h4><span data-k="mine-h"></span> <span data-k="count" data-no-i18n></span></h4><div data-k="mine" class="skin-tiles"></div>'
      + '<h4 data-k="find-h"></h4><p data-k="find-p"></p><input type="search" data-k="q"><div data-k="found" class="skin-tiles"></div>'
      + '<button type="button" class="btn sm ghost" data-k="more" hidden></button><p class="skin-status" data-k="status"></p>';
    const $ = (k) => box.querySelector('[data-k="' + k + '"]');
    $('mine-h').textContent = tr('Your skins');
    $('find-h').textContent = tr('Find skins');
    $('find-p').textContent = tr('Shared by players');
    $('q').placeholder = tr('Search skins by name');
    $('more').textContent = tr('More');
    const W = compact ? 128 : 192, H = compact ? 75 : 112;
    let mine = [], found = [], offset = 0, query = '', seq = 0, timer = null;
    const status = (text) => { $('status').textContent = text || ''; };
    const fail = (e) => status(e && (e.status === 401 || /logged out/.test(message(e))) ? tr('Sign in to keep skins on your account.') : message(e));
    const inUse = (s, own) => (get('skin_choice') === 'lib' ? get('skin_lib') === s.hash : own && s.current);
    const tile = (s, own) => {
      const t = doc.createElement('div');
      t.className = 'skin-tile' + (inUse(s, own) ? ' in-use' : '');
      t.tabIndex = 0;
      t.dataset.hash = s.hash;
      const c = doc.createElement('canvas');
      c.width = W; c.height = H;
      const name = doc.createElement('b');
      name.textContent = s.name;
      name.setAttribute('data-no-i18n', '');
      const tag = doc.createElement('small');
      if (own) tag.textContent = tr(s.current ? 'Your app uses it' : s.kind === 'up' ? 'Sent by your app' : 'Added');
      else tag.textContent = s.users + ' ' + tr(s.users === 1 ? 'player' : 'players') + (s.author ? ' · ' + s.author : '');
      t.append(c, name, tag);
      const btn = (text, act, title) => { const b = doc.createElement('button'); b.type = 'button'; b.textContent = text; b.dataset.act = act; if (title) b.title = tr(title); t.append(b); };
      if (own && !s.current) btn('×', 'off', 'Take it off your skins');
      if (!own) {
        if (mine.some((m) => m.hash === s.hash)) btn('✓', 'has');
        else if (signed()) btn('+', 'add', 'Add to your skins');
        btn('⚑', 'report', 'Report');
      }
      paint(c, s.hash);
      return t;
    };
    const paint = (canvas, hash) => {
      const go = () => thumbOf(hash).then((p) => drawThumb(canvas, p));
      if (typeof root.IntersectionObserver !== 'function') return go();
      const io = new IntersectionObserver((seen) => { if (seen.some((e) => e.isIntersecting)) { io.disconnect(); go(); } });
      io.observe(canvas);
    };
    const drawMine = () => {
      const grid = $('mine');
      grid.textContent = '';
      if (!signed()) { grid.textContent = tr('Sign in to keep your skins here.'); $('count').textContent = ''; return; }
      if (!mine.length) grid.textContent = tr('None yet: your app sends the skin it uses, and you can add any skin below.');
      for (const s of mine) grid.append(tile(s, true));
      $('count').textContent = mine.length ? mine.length + ' / ' + maxCount : '';
    };
    let maxCount = 0;
    const drawFound = () => { const g = $('found'); g.textContent = ''; for (const s of found) g.append(tile(s, false)); };
    const loadMine = async () => {
      if (!signed()) { mine = []; drawMine(); return; }
      try {
        const got = await call('/api/me/skins');
        if (got && got.max_mb) maxMb = got.max_mb;
        maxCount = (got && got.max) || 0;
        mine = ((got && got.skins) || []).filter((s) => !s.hidden || s.current);
      } catch (e) { mine = []; }
      drawMine();
      drawFound();
    };
    const loadFound = async (more) => {
      const my = ++seq;
      if (!more) { offset = 0; found = []; }
      try {
        const got = await call('/api/skins?q=' + encodeURIComponent(query) + '&n=12&off=' + offset);
        if (my !== seq) return;
        const gone = new Set(reported());
        const shown = new Set(found.map((s) => s.hash));
        for (const s of (got && got.skins) || []) if (!shown.has(s.hash) && !gone.has(s.hash)) found.push(s);
        offset += 12;
        $('more').hidden = !(got && got.more);
        if (!more && !found.length) status(tr(query ? 'No skin by that name.' : 'No skins shared yet.'));
        else status('');
        drawFound();
      } catch (e) { if (my === seq) fail(e); }
    };
    box.addEventListener('click', async (ev) => {
      const b = ev.target.closest('button[data-act]');
      const t = ev.target.closest('.skin-tile');
      if (!t) return;
      const hash = t.dataset.hash;
      try {
        if (b && b.dataset.act === 'add') { await call('/api/me/skins/' + hash, { method: 'POST', body: '{}' }); await loadMine(); }
        else if (b && b.dataset.act === 'off') { await call('/api/me/skins/' + hash, { method: 'DELETE' }); await loadMine(); }
        else if (b && b.dataset.act === 'report') {
          if (!root.confirm(tr('Report this skin as not fit to be shown? You will not see it again, and an admin will look at it.'))) return;
          await reportHash(hash);
          found = found.filter((s) => s.hash !== hash);
          drawFound();
          status(tr('Reported, thank you: you will not see that skin again.'));
        } else if (!b) {
          const s = mine.concat(found).find((x) => x.hash === hash);
          t.classList.add('busy');
          await useHash(hash, s && s.name);
          t.classList.remove('busy');
          drawMine(); drawFound();
        }
      } catch (e) { t.classList.remove('busy'); fail(e); }
    });
    box.addEventListener('keydown', (ev) => {
      if ((ev.key === 'Enter' || ev.key === ' ') && ev.target.classList && ev.target.classList.contains('skin-tile')) { ev.preventDefault(); ev.target.click(); }
    });
    $('q').addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => { query = $('q').value.trim(); loadFound(false); }, 300);
    });
    $('more').addEventListener('click', () => loadFound(true));
    let reloadTimer = null;
    const offSkin = OsuSkin.onChange(() => {
      drawMine(); drawFound();
      clearTimeout(reloadTimer);
      reloadTimer = setTimeout(loadMine, 3500);
    });
    const handle = { reload: () => loadMine() };
    libraries.add(handle);
    box.detach = () => { offSkin(); libraries.delete(handle); clearTimeout(reloadTimer); clearTimeout(timer); };
    loadMine();
    loadFound(false);
    return box;
  }

  // ---- start ---------------------------------------------------------------------------------------------
  const Skins = {
    fromBytes, extrasOf, useLocal, useFile, useDefault, zipOf, picker, library, useHash, lookOf, watching, theirs,
    lentSkin: () => (lend.on && lend.look && lend.look.skin ? lend.look.skin : undefined),
    onLook, lend, report, osuSkin: () => lastReply || null, call, signed, upload, reportHash, reported, thumbOf,
    drawThumb, tinted, skinId, sendOsuSkin, BASE: base(),
  };
  root.Skins = Skins;
  if (root.OsuSkin) {
    // The remembered skin loads when something first needs it, not here: what follows its
    // loading waits for the first skin the page is told of.
    let told = false;
    OsuSkin.onChange((skin) => {
      withExtras(skin);
      sendSkin(skin);
      if (told) return;
      told = true;
      Promise.resolve(OsuSkin.ready).then(firstSkin).catch(() => {});
    });
    const firstSkin = async (skin) => {
      withExtras(skin);
      if (get('skin_auto') !== '1' || get('skin_choice') || !skin || skin.isDefault) return;
      set('skin_auto', 'default');
      try {
        const list = await invoke('skin_list', {});
        const cur = (list || []).find((i) => i.current);
        if (cur && cur.path === get('skin_path')) await useDefault();
      } catch (e) { /* left as it is */ }
    };
    setTimeout(() => { sendOsuSkin(); setInterval(sendOsuSkin, 20000); }, 3000);
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
