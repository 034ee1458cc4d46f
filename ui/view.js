// ViewOpts: what the replay player shows over the replay and how it sounds, remembered in the page
// storage and kept on the account; the device's own drawing limits; and the View panel that changes
// all of it while a replay plays. Runs unchanged on the service's website, so it leans on no app
// script: the app-only parts appear only when the framework's page global is there.
(function (root) {
  'use strict';

  const DEFAULTS = Object.freeze({
    score: true, acc: true, pp: true, combo: true, counts: true, errors: true, ur: true, hp: true,
    keys: true, mods: true, border: false, board: true, clock: true, bg: true, dim: 80, trail: true,
    ripples: false, cursor: 100, blur: false, snake: true, scale: 'off', sx: 50, sy: 50, sw: 80, sh: 80,
    ui: 100, sb: true, mapcol: false, mapsnd: true, hs2: true, j300: true, light: true, hd: true, hd2: true,
    szscore: 100, szacc: 100, szcombo: 100, szpp: 100, szhits: 100, szerr: 100, szkeys: 100, szhp: 100,
  });
  const RANGES = {
    dim: [0, 100], cursor: [1, 200], sx: [0, 100], sy: [0, 100], sw: [20, 100], sh: [20, 100], ui: [80, 160],
    szscore: [50, 200], szacc: [50, 200], szcombo: [50, 200], szpp: [50, 200], szhits: [50, 200],
    szerr: [50, 200], szkeys: [50, 200], szhp: [50, 200],
  };
  const SCALES = ['off', 'all', 'play'];
  const RES = ['auto', 1440, 1080, 720, 480];
  const FPS = ['auto', 144, 120, 60, 30];
  const ON_SCREEN = [
    { key: 'score', label: 'Score' }, { key: 'acc', label: 'Accuracy' }, { key: 'pp', label: 'pp' },
    { key: 'combo', label: 'Combo' }, { key: 'counts', label: 'Hit counts' }, { key: 'errors', label: 'Hit error bar' },
    { key: 'ur', label: 'Unstable rate' }, { key: 'hp', label: 'Health bar' }, { key: 'keys', label: 'Keys' },
    { key: 'mods', label: 'Mods' }, { key: 'board', label: 'Leaderboard' }, { key: 'clock', label: 'Match clock' },
  ];
  // Each part size slider belongs to the HUD part it sizes; it hides while that part is off.
  const SIZES = [
    ['szscore', 'Score', 'score'], ['szacc', 'Accuracy', 'acc'], ['szcombo', 'Combo', 'combo'], ['szpp', 'pp', 'pp'],
    ['szhits', 'Hit counts', 'counts'], ['szerr', 'Hit error bar', 'errors'], ['szkeys', 'Keys', 'keys'], ['szhp', 'Health bar', 'hp'],
  ];
  const TABS = [['screen', 'HUD'], ['skin', 'Skin'], ['field', 'Playfield'], ['sound', 'Sound']];
  const PUSH_MS = 1200;
  const LAZER_NOTE_MS = 2600;
  const LAZER_LINK = 'Use my osu!lazer settings';

  const finite = (x) => typeof x === 'number' && Number.isFinite(x);
  const clamp = (x, lo, hi) => (x < lo ? lo : x > hi ? hi : x);
  const isObj = (x) => !!x && typeof x === 'object' && !Array.isArray(x);
  const app = () => root.__APP__;
  const tr = (s) => (root.I18N && typeof root.I18N.t === 'function' ? root.I18N.t(s) : s);

  // Storage that cannot be used only loses the remembering.
  const store = {
    get(k) { try { return root.localStorage.getItem(k); } catch (e) { return null; } },
    set(k, v) { try { root.localStorage.setItem(k, v); } catch (e) { /* not remembered */ } },
    del(k) { try { root.localStorage.removeItem(k); } catch (e) { /* not remembered */ } },
    json(k) { const t = store.get(k); if (t == null) return null; try { return JSON.parse(t); } catch (e) { return null; } },
  };

  function say(text, bad) {
    const t = tr(text);
    try {
      if (typeof root.__say === 'function') root.__say(t, !!bad);
      else if (typeof root.toast === 'function') root.toast(t, !!bad);
    } catch (e) { /* a toast is only a courtesy */ }
  }
  function ask(text) {
    try { return typeof root.confirm === 'function' ? !!root.confirm(tr(text)) : true; } catch (e) { return false; }
  }
  function invoke(cmd, args) {
    const a = app();
    if (!a || !a.core || typeof a.core.invoke !== 'function') return Promise.reject(new Error('no app'));
    try { return Promise.resolve(a.core.invoke(cmd, args || {})); } catch (e) { return Promise.reject(e); }
  }

  // A stored or received record made whole: the defaults' types, the markers' rules, known scaling,
  // every range kept. base: what a key of the wrong type keeps.
  function clean(rec, base) {
    const given = isObj(rec) ? rec : {};
    const out = Object.assign({}, base || DEFAULTS);
    for (const k of Object.keys(DEFAULTS)) {
      if (Object.prototype.hasOwnProperty.call(given, k) && typeof given[k] === typeof DEFAULTS[k]) {
        if (typeof given[k] === 'number' && !Number.isFinite(given[k])) continue;
        out[k] = given[k];
      }
    }
    if (given.hs2 !== true) out.mapsnd = true;
    if (given.hd2 !== true) out.hd = true;
    if (SCALES.indexOf(out.scale) < 0) out.scale = 'off';
    for (const k of Object.keys(RANGES)) out[k] = clamp(out[k], RANGES[k][0], RANGES[k][1]);
    return out;
  }

  function loadOpts() {
    let rec = store.json('view_opts');
    if (!isObj(rec)) {
      const old = store.json('video_export');
      rec = isObj(old) && isObj(old.opts) ? old.opts : {};
    }
    return clean(rec);
  }
  function loadPerf() {
    const rec = store.json('view_perf');
    const pick = (list, x) => (list.indexOf(x) >= 0 ? x : 'auto');
    return { res: pick(RES, isObj(rec) ? rec.res : null), fps: pick(FPS, isObj(rec) ? rec.fps : null) };
  }

  const listeners = new Set();
  let mine = null;          // your own record while a watched player's is drawn
  let remote = null;
  let remoteGen = 0;
  let pushTimer = null;
  let nextFrame = 0;

  const ViewOpts = {
    DEFAULTS, ON_SCREEN, v: loadOpts(), version: 0, tab: 'screen', perf: loadPerf(), lent: null,
    set, reset, borrow, setPerf, limit, due, on, show, volumes, useRemote, fromLazer, panel, refresh,
  };

  const own = () => mine || ViewOpts.v;
  function setOwn(rec) { if (mine) mine = rec; else ViewOpts.v = rec; }

  // Tells every reader; dirty changes are the player's own and go to the account.
  function changed(dirty) {
    ViewOpts.version += 1;
    store.set('view_opts', JSON.stringify(own()));
    for (const fn of Array.from(listeners)) { try { fn(ViewOpts.v); } catch (e) { /* one reader's fault */ } }
    if (dirty) {
      store.set('view_dirty', '1');
      if (remote) {
        if (pushTimer !== null) root.clearTimeout(pushTimer);
        pushTimer = root.setTimeout(() => { pushTimer = null; push(); }, PUSH_MS);
      }
    }
    refresh();
  }

  function push() {
    const r = remote;
    if (!r) return;
    let sent;
    try { sent = Promise.resolve(r.put(Object.assign({}, own()))); } catch (e) { return; }
    sent.then((ans) => {
      if (remote !== r || !isObj(ans) || !('at' in ans)) return;
      store.set('view_at', String(ans.at));
      store.del('view_dirty');
    }, () => { /* view_dirty stays: the next connection pushes again */ });
  }

  function set(key, value) {
    if (mine) return;
    if (!Object.prototype.hasOwnProperty.call(DEFAULTS, key)) return;
    if (typeof value !== typeof DEFAULTS[key] || ViewOpts.v[key] === value) return;
    ViewOpts.v = Object.assign({}, ViewOpts.v, { [key]: value });
    changed(true);
  }

  function reset() {
    setOwn(Object.assign({}, DEFAULTS));
    ViewOpts.perf = { res: 'auto', fps: 'auto' };
    store.del('view_perf');
    changed(true);
  }

  function borrow(opts, name, skin) {
    const who = name == null ? '' : String(name);
    const theirs = who !== '' && isObj(opts);
    if (theirs) {
      if (!mine) mine = ViewOpts.v;
      ViewOpts.v = clean(opts);
    } else if (mine) {
      ViewOpts.v = mine;
      mine = null;
    }
    ViewOpts.lent = who !== '' && (theirs || !!skin) ? { name: who, view: theirs, skin: !!skin } : null;
    changed(false);
  }

  function setPerf(key, value) {
    const list = key === 'res' ? RES : key === 'fps' ? FPS : null;
    if (!list || list.indexOf(value) < 0 || ViewOpts.perf[key] === value) return;
    ViewOpts.perf = Object.assign({}, ViewOpts.perf, { [key]: value });
    store.set('view_perf', JSON.stringify(ViewOpts.perf));
    ViewOpts.version += 1;
    for (const fn of Array.from(listeners)) { try { fn(ViewOpts.v); } catch (e) { /* one reader's fault */ } }
    refresh();
  }

  function focused() {
    try { return !root.document || typeof root.document.hasFocus !== 'function' || root.document.hasFocus(); } catch (e) { return true; }
  }
  function limit() {
    let h = ViewOpts.perf.res === 'auto' ? 0 : ViewOpts.perf.res;
    let fps = ViewOpts.perf.fps === 'auto' ? 0 : ViewOpts.perf.fps;
    if (!focused()) {
      h = h === 0 ? 1080 : Math.min(h, 1080);
      fps = fps === 0 ? 60 : Math.min(fps, 60);
    }
    return { h, fps };
  }

  function due(now) {
    const fps = limit().fps;
    if (!fps) return true;
    const step = 1000 / fps;
    if (now < nextFrame - 2 && nextFrame - now <= step) return false;
    nextFrame = Math.abs(now - nextFrame) > step ? now + step : nextFrame + step;
    return true;
  }

  function on(fn) {
    if (typeof fn !== 'function') return () => {};
    listeners.add(fn);
    return () => { listeners.delete(fn); };
  }

  function show() {
    const v = ViewOpts.v;
    const frac = (p) => (finite(p) && p !== 0 ? p : 100) / 100;
    const out = {};
    for (const k of ['score', 'acc', 'pp', 'combo', 'errors', 'ur', 'hp', 'keys', 'mods', 'border', 'board', 'clock',
      'trail', 'ripples', 'bg', 'dim', 'snake', 'sb', 'mapcol', 'j300', 'light', 'hd']) out[k] = v[k];
    out.hits = v.counts;
    out.cursor = frac(v.cursor);
    out.ui = frac(v.ui);
    out.sz = { score: v.szscore / 100, acc: v.szacc / 100, combo: v.szcombo / 100, pp: v.szpp / 100,
      hits: v.szhits / 100, errors: v.szerr / 100, keys: v.szkeys / 100, hp: v.szhp / 100 };
    out.area = v.scale === 'off' ? null : { mode: v.scale, x: v.sx / 100, y: v.sy / 100, w: v.sw / 100, h: v.sh / 100 };
    out.res = limit().h;
    return out;
  }

  function sound() {
    const s = root.SpectateAudio && root.SpectateAudio.shared;
    return s && isObj(s.v) ? s : null;
  }
  function volumes() {
    const s = sound();
    if (!s) return { music: 0.45, hits: 0.6 };
    return { music: finite(s.v.music) ? s.v.music : 0.45, hits: finite(s.v.hits) ? s.v.hits : 0.6 };
  }

  function useRemote(r) {
    remoteGen += 1;
    const gen = remoteGen;
    remote = r || null;
    if (!remote) return Promise.resolve();
    let asked;
    try { asked = Promise.resolve(remote.get()); } catch (e) { return Promise.resolve(); }
    return asked.then((ans) => {
      if (gen !== remoteGen) return;
      if (store.get('view_dirty') != null) { push(); return; }
      if (!isObj(ans) || !isObj(ans.opts)) return;
      const at = finite(ans.at) ? ans.at : 0;
      const seen = Number(store.get('view_at'));
      if (!(at > (Number.isFinite(seen) ? seen : 0))) return;
      // A bad record on the account is cleaned as a stored one would be before it replaces yours.
      setOwn(clean(ans.opts, own()));
      store.set('view_at', String(at));
      changed(false);
    }, () => { /* the account stays as it was; nothing changes here */ });
  }

  function fromLazer(use) {
    const take = use === undefined ? true : !!use;
    if (!app()) return Promise.resolve(null);
    return invoke('lazer_scaling').then((a) => a, () => null).then((a) => {
      if (!isObj(a) || SCALES.indexOf(a.mode) < 0 || ![a.x, a.y, a.w, a.h].every(finite)) return null;
      if (take) {
        const rec = Object.assign({}, own(), { scale: a.mode, sx: Math.round(a.x * 100), sy: Math.round(a.y * 100),
          sw: Math.round(a.w * 100), sh: Math.round(a.h * 100) });
        if (finite(a.ui)) rec.ui = Math.round(clamp(a.ui, 0.8, 1.6) * 100);
        setOwn(rec);
        changed(true);
      }
      return a;
    });
  }

  // The first start in the app offers osu!lazer's scaling once.
  if (app() && store.get('view_lazer') == null) {
    store.set('view_lazer', '1');
    fromLazer(false).then((a) => {
      if (!a || ViewOpts.v.scale !== 'off' || ViewOpts.v.ui !== 100) return;
      if (a.mode !== 'off' || (finite(a.ui) && a.ui !== 1)) fromLazer(true);
    });
  }

  // ---- the panel -----------------------------------------------------------------------------------------
  function songSize(bytes) {
    const mb = (Number(bytes) || 0) / 1e6;
    if (mb >= 1000) return (mb / 1000).toFixed(1) + ' GB';
    return Math.max(1, Math.round(mb)) + ' MB';
  }

  const ICONS = {
    score: 'M4 17h16M6 13l3-6 3 4 3-3 3 5', acc: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8',
    pp: 'M5 19V5h6a4 4 0 0 1 0 8H5', combo: 'M4 12h4l3-7 2 14 3-7h4', counts: 'M5 6h14M5 12h14M5 18h10',
    errors: 'M3 12h18M12 7v10M7 10v4M17 10v4', ur: 'M4 18c4-12 12-12 16 0', hp: 'M12 20s-7-4.5-7-10a4 4 0 0 1 7-2.5A4 4 0 0 1 19 10c0 5.5-7 10-7 10',
    keys: 'M4 8h7v8H4zM13 8h7v8h-7z', mods: 'M12 3l8 4.5v9L12 21l-8-4.5v-9z', board: 'M5 20V10M12 20V4M19 20v-7',
    clock: 'M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18M12 7v5l3 3', trail: 'M4 18c3-1 5-4 7-7s5-5 9-6', ripples: 'M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6M12 4a8 8 0 1 0 0 16a8 8 0 1 0 0-16',
    snake: 'M4 16c3 0 3-8 6-8s3 8 6 8 3-4 4-4', mapcol: 'M12 3a9 9 0 1 0 0 18c1 0 1-2 0-3s0-3 2-3h3a4 4 0 0 0 4-4c0-4-4-8-9-8',
    j300: 'M5 12l4 4 10-10', light: 'M12 3v3M12 18v3M3 12h3M18 12h3M6 6l2 2M16 16l2 2M6 18l2-2M16 8l2-2',
    hd: 'M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12M4 4l16 16', bg: 'M4 5h16v14H4zM4 15l5-5 4 4 3-3 4 4',
    sb: 'M4 5h16v14H4zM9 9l6 3-6 3z', border: 'M5 5h14v14H5z', blur: 'M3 8h10M5 12h12M3 16h10', mapsnd: 'M4 10v4h4l5 4V6L8 10zM16 9a4 4 0 0 1 0 6',
  };
  const TITLES = {
    snake: 'Sliders grow along their path as they appear, and go away behind the ball', border: 'A box around the playfield',
    board: 'Who leads (a match)', clock: "A match's clock", sb: "The map's own moving pictures behind the notes, when it has them",
    mapcol: "The combo colours the map sets, instead of your skin's",
    mapsnd: "On: the map's whistles, finishes and claps, its soft and drum sounds and its volume. Off: every note sounds the same, your skin's hit sound",
    j300: 'The 300 under each perfect hit (100s, 50s and misses always show)', light: "The glow under each hit, in its note's colour",
    hd: 'When the player uses Hidden: the notes fade out before they are hit and have no approach circles, as they see them. Off: every note in full',
  };
  const SCALE_HINTS = {
    off: 'The playfield in the middle, as osu! puts it.',
    all: 'The whole picture smaller, where you put it (osu!lazer: Everything).',
    play: 'Only the playfield moves and shrinks; the numbers stay at the edges (osu!lazer: Gameplay).',
  };

  let el = null;
  let lazerNote = null;
  let lazerTimer = null;

  function make(tag, cls, text) {
    const n = root.document.createElement(tag);
    if (cls) n.className = cls;
    if (text != null) n.textContent = text;
    return n;
  }
  function icon(key) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = root.document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    const p = root.document.createElementNS(ns, 'path');
    p.setAttribute('d', ICONS[key] || 'M5 12h14');
    svg.appendChild(p);
    return svg;
  }
  function group(title) {
    const g = make('div', 'vx-group');
    if (title) g.appendChild(make('div', 'vx-gh', title));
    return g;
  }
  function tile(key, label, title) {
    const lab = make('label', 'vx-tile');
    const box = make('input');
    box.type = 'checkbox';
    box.dataset.view = key;
    lab.appendChild(box);
    lab.appendChild(icon(key));
    lab.appendChild(make('span', null, label));
    if (title) lab.title = title;
    return lab;
  }
  function tiles(list) {
    const t = make('div', 'vx-tiles');
    for (const [key, label, title] of list) t.appendChild(tile(key, label, title || TITLES[key]));
    return t;
  }
  // A slider row: data-view (an option) or data-vol (a volume).
  function slider(kind, key, label, min, max, step, hint) {
    const row = make('div', 'vx-range');
    const id = 'vx-' + kind + '-' + key;
    const lab = make('label', null, label);
    lab.htmlFor = id;
    const input = make('input');
    input.type = 'range';
    input.id = id;
    input.min = String(min); input.max = String(max); input.step = String(step);
    if (kind === 'opt') input.dataset.view = key; else input.dataset.vol = key;
    const out = make('output', null);
    out.dataset.out = key;
    out.htmlFor = id;
    const def = make('button', 'vx-def', '↺');
    def.type = 'button';
    def.dataset.viewDef = kind === 'opt' ? key : 'vol:' + key;
    def.title = 'Back to default';
    def.setAttribute('aria-label', label + ': back to default');
    row.appendChild(lab); row.appendChild(input); row.appendChild(out); row.appendChild(def);
    if (hint) row.appendChild(make('div', 'vx-hint', hint));
    return row;
  }
  function radios(cls, attr, choices, label) {
    const g = make('div', cls);
    g.setAttribute('role', 'radiogroup');
    if (label) g.setAttribute('aria-label', label);
    for (const [value, text] of choices) {
      const b = make('button', 'vx-scale', text);
      b.type = 'button';
      b.setAttribute('role', 'radio');
      b.dataset[attr] = value;
      g.appendChild(b);
    }
    return g;
  }

  function build() {
    const inApp = !!app();
    const aside = make('aside', 'th-view');
    aside.id = 'th-view';
    aside.setAttribute('aria-label', 'View');
    const head = make('div', 'th-view-head');
    head.appendChild(make('strong', null, 'View'));
    const close = make('button', 'th-ib', '✕');
    close.type = 'button';
    close.dataset.viewClose = '';
    close.title = 'Close (V)';
    close.setAttribute('aria-label', 'Close (V)');
    head.appendChild(close);
    aside.appendChild(head);

    const lent = make('div', 'vx-lent');
    lent.hidden = true;
    lent.appendChild(make('span', 'vx-lent-who'));
    lent.appendChild(make('span', 'vx-lent-note', 'Yours stays as you left it.'));
    const report = make('button', 'btn ghost sm', 'Report this skin');
    report.type = 'button';
    report.dataset.viewReport = '';
    const mineBtn = make('button', 'btn sm', 'Use mine');
    mineBtn.type = 'button';
    mineBtn.dataset.viewMine = '';
    lent.appendChild(report); lent.appendChild(mineBtn);
    aside.appendChild(lent);

    const body = make('div', 'th-view-body');
    const tabs = make('div', 'vx-tabs');
    tabs.setAttribute('role', 'tablist');
    for (const [key, label] of TABS) {
      const b = make('button', 'vx-tab', label);
      b.type = 'button';
      b.id = 'view-tab-' + key;
      b.dataset.viewTab = key;
      b.setAttribute('role', 'tab');
      b.setAttribute('aria-controls', 'view-' + key);
      tabs.appendChild(b);
    }
    body.appendChild(tabs);
    const pane = (key) => {
      const p = make('div', 'vx-pane');
      p.id = 'view-' + key;
      p.dataset.viewPane = key;
      p.setAttribute('role', 'tabpanel');
      p.setAttribute('aria-labelledby', 'view-tab-' + key);
      body.appendChild(p);
      return p;
    };

    const screen = pane('screen');
    screen.appendChild(make('div', 'vx-hint', 'What shows over the replay'));
    screen.appendChild(tiles(ON_SCREEN.map((p) => [p.key, p.label])));
    const sizes = group('Sizes');
    sizes.classList.add('vx-sizes');
    sizes.appendChild(slider('opt', 'ui', 'Whole HUD', 80, 160, 1, "How big a lazer skin's HUD is (osu!lazer: UI scaling)"));
    for (const [key, label, part] of SIZES) {
      const row = slider('opt', key, label, 50, 200, 5);
      row.dataset.part = part;
      sizes.appendChild(row);
    }
    screen.appendChild(sizes);
    const cur = group('Cursor');
    cur.appendChild(slider('opt', 'cursor', 'Cursor size', 1, 200, 1));
    cur.appendChild(tiles([['trail', 'Cursor trail'], ['ripples', 'Click ripples']]));
    screen.appendChild(cur);
    const notes = group('Notes');
    notes.appendChild(tiles([['snake', 'Snaking sliders'], ['mapcol', "Map's colours"], ['j300', 'Show 300s'],
      ['light', 'Hit lighting'], ['hd', 'Hidden as played']]));
    screen.appendChild(notes);

    const skinPane = pane('skin');
    const Skins = root.Skins;
    const skinBox = make('div', 'vx-skin');
    try {
      if (Skins && typeof Skins.picker === 'function') skinBox.appendChild(Skins.picker('btn ghost sm'));
      else if (root.OsuSkin && typeof root.OsuSkin.picker === 'function') skinBox.appendChild(root.OsuSkin.picker('btn ghost sm'));
    } catch (e) { /* the tab stays empty */ }
    skinPane.appendChild(skinBox);
    if (Skins && typeof Skins.library === 'function') {
      try {
        const lib = Skins.library({ compact: true });
        lib.dataset.viewLibrary = '';
        skinPane.appendChild(lib);
      } catch (e) { /* no library shown */ }
    }

    const field = pane('field');
    const sc = group('Screen scaling');
    if (inApp) {
      const link = make('button', 'vx-link', LAZER_LINK);
      link.type = 'button';
      link.dataset.viewLazer = '';
      sc.appendChild(link);
    }
    sc.appendChild(radios('vx-scales', 'viewScale', [['off', 'Off'], ['all', 'Everything'], ['play', 'Gameplay']], 'Screen scaling'));
    const scHint = make('div', 'vx-hint');
    scHint.dataset.scaleHint = '';
    sc.appendChild(scHint);
    const scSliders = make('div', 'vx-scale-sliders');
    for (const [key, label] of [['sx', 'Horizontal position'], ['sy', 'Vertical position'], ['sw', 'Horizontal scale'], ['sh', 'Vertical scale']]) {
      scSliders.appendChild(slider('opt', key, label, RANGES[key][0], RANGES[key][1], 1));
    }
    sc.appendChild(scSliders);
    field.appendChild(sc);
    const look = group(null);
    look.appendChild(tiles([['bg', 'Map background'], ['sb', 'Storyboard'], ['border', 'Playfield border'],
      ['blur', 'Motion blur', inApp ? 'Smoother movement, but heavier to draw (and a video takes about 4 times as long to make)'
        : 'Smoother movement, but heavier to draw']]));
    const dimRow = slider('opt', 'dim', 'Background dim', 0, 100, 5);
    dimRow.dataset.dimRow = '';
    look.appendChild(dimRow);
    field.appendChild(look);
    const resG = group('Resolution');
    const res = radios('vx-scales five', 'viewPerf', [['res:auto', 'Auto'], ['res:1440', '1440p'], ['res:1080', '1080p'], ['res:720', '720p'], ['res:480', '480p']], 'Resolution');
    resG.appendChild(res);
    field.appendChild(resG);
    const fpsG = group('Frame rate');
    fpsG.appendChild(radios('vx-scales five', 'viewPerf', [['fps:auto', 'Auto'], ['fps:144', '144'], ['fps:120', '120'], ['fps:60', '60'], ['fps:30', '30']], 'Frame rate'));
    fpsG.appendChild(make('div', 'vx-hint', 'Lower is lighter to draw. While this window is not in focus: 1080p and 60 frames a second at most.'));
    field.appendChild(fpsG);

    const snd = pane('sound');
    snd.appendChild(slider('vol', 'music', 'Music', 0, 100, 5));
    snd.appendChild(slider('vol', 'hits', 'Hitsounds', 0, 100, 5));
    snd.appendChild(tiles([['mapsnd', "Map's hitsounds"]]));
    if (inApp) {
      const songs = make('div', 'th-view-songs');
      songs.appendChild(make('span', 'vx-songs-line'));
      const clear = make('button', 'btn ghost sm', 'Clear');
      clear.type = 'button';
      clear.dataset.songsClear = '';
      clear.hidden = true;
      songs.appendChild(clear);
      snd.appendChild(songs);
    }
    aside.appendChild(body);

    const foot = make('div', 'th-view-foot');
    foot.appendChild(make('span', 'th-view-note', inApp ? 'A video of the replay looks and sounds like this.'
      : 'Kept in this browser for every replay and player you watch.'));
    const resetBtn = make('button', 'btn ghost sm', 'Reset');
    resetBtn.type = 'button';
    resetBtn.dataset.viewReset = '';
    foot.appendChild(resetBtn);
    aside.appendChild(foot);

    aside.addEventListener('change', onInput);
    aside.addEventListener('input', onInput);
    aside.addEventListener('click', onClick);
    aside.addEventListener('keydown', onKey);
    const s = sound();
    if (s && s.listeners && typeof s.listeners.add === 'function') s.listeners.add(refresh);
    return aside;
  }

  function onInput(e) {
    const t = e.target;
    if (!t || t.tagName !== 'INPUT') return;
    if (t.type === 'checkbox' && t.dataset.view) { if (e.type === 'change') set(t.dataset.view, !!t.checked); return; }
    if (t.type !== 'range') return;
    const n = Number(t.value);
    if (!Number.isFinite(n)) return;
    if (t.dataset.view) { set(t.dataset.view, n); paintSlider(t, n); return; }
    if (t.dataset.vol) setVolume(t.dataset.vol, n / 100);
  }

  function setVolume(name, x) {
    const s = sound();
    if (!s) return;
    try {
      if (typeof s.context === 'function') s.context();
      if (!s.v.on && typeof s.set === 'function') s.set('on', true);
      if (typeof s.set === 'function') s.set(name, x);
      if (name === 'hits' && typeof s.preview === 'function') s.preview();
    } catch (e) { /* the sound is not ready */ }
    refresh();
  }

  function chooseTab(key) {
    ViewOpts.tab = TABS.some((t) => t[0] === key) ? key : 'screen';
    refresh();
    if (ViewOpts.tab === 'sound') songLine();
  }

  function onClick(e) {
    const b = e.target && e.target.closest ? e.target.closest('button') : null;
    if (!b || b.disabled) return;
    const d = b.dataset;
    if ('viewClose' in d) { el.dispatchEvent(new root.Event('view:close', { bubbles: true })); return; }
    if (d.viewTab) { chooseTab(d.viewTab); return; }
    if (d.viewScale) { if (!mine) set('scale', d.viewScale); return; }
    if (d.viewPerf) {
      const [key, raw] = d.viewPerf.split(':');
      setPerf(key, raw === 'auto' ? 'auto' : Number(raw));
      return;
    }
    if (d.viewDef) {
      if (d.viewDef.indexOf('vol:') === 0) {
        const name = d.viewDef.slice(4);
        setVolume(name, name === 'music' ? 0.45 : 0.6);
      } else set(d.viewDef, DEFAULTS[d.viewDef]);
      return;
    }
    if ('viewReset' in d) { if (ask('Put everything in View back as it was at first?')) reset(); return; }
    if ('viewLazer' in d) { lazerClick(b); return; }
    if ('viewMine' in d) {
      const Skins = root.Skins;
      if (Skins && typeof Skins.theirs === 'function') Skins.theirs(false); else borrow(null);
      return;
    }
    if ('viewReport' in d) { reportSkin(); return; }
    if ('songsClear' in d) {
      invoke('song_cache_clear').then(songLine, songLine);
    }
  }

  function onKey(e) {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    const b = e.target && e.target.closest ? e.target.closest('button') : null;
    if (!b) return;
    const box = b.parentElement;
    const role = b.getAttribute('role');
    if (role !== 'tab' && role !== 'radio') return;
    const all = Array.from(box.querySelectorAll('button[role="' + role + '"]')).filter((x) => !x.disabled);
    const at = all.indexOf(b);
    if (at < 0 || !all.length) return;
    e.preventDefault();
    const next = all[(at + (e.key === 'ArrowRight' ? 1 : all.length - 1)) % all.length];
    next.click();
    try { next.focus(); } catch (err) { /* focus is a courtesy */ }
  }

  function lazerClick(b) {
    fromLazer(true).then((a) => {
      lazerNote = !a ? "osu!lazer's settings were not found on this PC"
        : a.mode === 'off' ? 'osu!lazer has no screen scaling: off here too' : 'Taken from osu!lazer';
      if (lazerTimer !== null) root.clearTimeout(lazerTimer);
      lazerTimer = root.setTimeout(() => { lazerTimer = null; lazerNote = null; refresh(); }, LAZER_NOTE_MS);
      refresh();
    });
  }

  function reportSkin() {
    const Skins = root.Skins;
    const name = ViewOpts.lent ? ViewOpts.lent.name : '';
    const q = tr('Report ') + name + tr("'s skin as not fit to be shown? You will not see it again, and an admin will look at it.");
    let ok;
    try { ok = typeof root.confirm === 'function' ? !!root.confirm(q) : true; } catch (e) { ok = false; }
    if (!ok || !Skins || typeof Skins.report !== 'function') return;
    Promise.resolve().then(() => Skins.report()).then(
      () => say('Reported, thank you: you will not see that skin again.'),
      (e) => say(e && e.message ? e.message : String(e), true));
  }

  function songLine() {
    if (!el || !app()) return Promise.resolve();
    const line = el.querySelector('.vx-songs-line');
    const clear = el.querySelector('[data-songs-clear]');
    return invoke('song_cache_info').then((info) => {
      if (!isObj(info)) return;
      const count = Number(info.count) || 0;
      if (count === 0) {
        line.textContent = 'Songs you watch with are kept on this PC (up to 1 GB), so they play at once next time.';
        clear.hidden = true;
      } else {
        line.textContent = 'Songs kept on this PC: ' + count + ' · ' + songSize(info.bytes);
        clear.hidden = false;
      }
    }, () => { /* the line stays as it is */ });
  }

  function paintSlider(input, n) {
    const lo = Number(input.min), hi = Number(input.max);
    input.style.setProperty('--v', (hi > lo ? clamp((n - lo) / (hi - lo), 0, 1) * 100 : 0) + '%');
  }

  function refresh() {
    if (!el) return;
    const v = ViewOpts.v;
    const theirs = !!mine;
    const doc = root.document;
    const active = doc.activeElement;
    for (const t of el.querySelectorAll('[data-view-tab]')) {
      const on = t.dataset.viewTab === ViewOpts.tab;
      t.classList.toggle('on', on);
      t.setAttribute('aria-selected', on ? 'true' : 'false');
      t.tabIndex = on ? 0 : -1;
    }
    for (const p of el.querySelectorAll('[data-view-pane]')) p.hidden = p.dataset.viewPane !== ViewOpts.tab;
    for (const box of el.querySelectorAll('input[type="checkbox"][data-view]')) {
      box.checked = !!v[box.dataset.view];
      box.disabled = theirs;
      box.closest('.vx-tile').classList.toggle('on', box.checked);
    }
    const vols = volumes();
    for (const input of el.querySelectorAll('input[type="range"]')) {
      const key = input.dataset.view || input.dataset.vol;
      const value = input.dataset.view ? v[key] : Math.round((vols[key] || 0) * 100);
      const def = input.dataset.view ? DEFAULTS[key] : key === 'music' ? 45 : 60;
      if (input !== active) input.value = String(value);
      paintSlider(input, input === active ? Number(input.value) : value);
      const row = input.closest('.vx-range');
      row.querySelector('output').textContent = value + '%';
      row.querySelector('.vx-def').hidden = value === def;
      if (input.dataset.view) {
        input.disabled = theirs;
        row.querySelector('.vx-def').disabled = theirs;
      }
      if (row.dataset.part) row.hidden = !v[row.dataset.part];
    }
    const dimRow = el.querySelector('[data-dim-row]');
    if (dimRow) dimRow.classList.toggle('off', !v.bg);
    for (const b of el.querySelectorAll('[data-view-scale]')) {
      const on = b.dataset.viewScale === v.scale;
      b.classList.toggle('on', on);
      b.setAttribute('aria-checked', on ? 'true' : 'false');
      b.tabIndex = on ? 0 : -1;
      b.disabled = theirs;
    }
    const hint = el.querySelector('[data-scale-hint]');
    if (hint) hint.textContent = SCALE_HINTS[v.scale] || SCALE_HINTS.off;
    const scs = el.querySelector('.vx-scale-sliders');
    if (scs) scs.hidden = v.scale === 'off';
    for (const b of el.querySelectorAll('[data-view-perf]')) {
      const [key, raw] = b.dataset.viewPerf.split(':');
      const on = String(ViewOpts.perf[key]) === raw;
      b.classList.toggle('on', on);
      b.setAttribute('aria-checked', on ? 'true' : 'false');
      b.tabIndex = on ? 0 : -1;
    }
    const link = el.querySelector('[data-view-lazer]');
    if (link) { link.textContent = lazerNote || LAZER_LINK; link.disabled = theirs; }
    el.querySelector('[data-view-reset]').disabled = theirs;
    const lent = ViewOpts.lent;
    const box = el.querySelector('.vx-lent');
    box.hidden = !lent;
    if (lent) {
      const what = lent.skin && lent.view ? 'skin and View' : lent.skin ? 'skin' : 'View';
      box.querySelector('.vx-lent-who').textContent = 'Watching with ' + lent.name + "'s " + what;
      const Skins = root.Skins;
      const look = Skins && Skins.lend && Skins.lend.look;
      box.querySelector('[data-view-report]').hidden = !(lent.skin && look && look.skin && look.skin.hash);
    }
    const skinLent = !!(lent && lent.skin);
    for (const b of el.querySelectorAll('.vx-skin button')) b.disabled = skinLent;
    const lib = el.querySelector('[data-view-library]');
    if (lib) lib.classList.toggle('off', skinLent);
  }

  function panel() {
    if (!el) {
      el = build();
      if (TABS.every((t) => t[0] !== ViewOpts.tab)) ViewOpts.tab = 'screen';
      refresh();
      if (ViewOpts.tab === 'sound') songLine();
    }
    return el;
  }

  if (typeof module === 'object' && module && module.exports) module.exports = ViewOpts;
  else root.ViewOpts = ViewOpts;
})(typeof window !== 'undefined' ? window : globalThis);
