// The Watch list's moving pictures: the channel most worth watching (the hero), the friends on
// air, and a few seconds of live play on each playing card, looped until it looks in again. They
// come as previews over a socket of their own that the service neither counts nor names.
(function () {
  'use strict';
  const W = window;
  const CLIP_MS = 6000;
  const AGAIN_MS = 30000;
  const AT_ONCE = 3;
  const SCREENS = { 0: 'Main menu', 1: 'Editor', 2: 'Playing', 4: 'Editor', 5: 'Song select', 7: 'Results', 11: 'Multiplayer', 12: 'Multiplayer', 13: 'Song select' };
  const esc = (s) => U.esc(s);
  const enc = encodeURIComponent;
  const t = (s) => (typeof W.t === 'function' ? W.t(s) : s);
  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const able = () => !!(W.CursorView && W.CursorView.Viewer && W.CursorCodec && W.WebSocket);

  const ways = { url: () => '', token: () => '', signedIn: () => false, shown: () => false, osu: () => Promise.reject(new Error('')), hero: '#wt-hero', follow: '#wt-follow', cards: '#sp-rows' };
  const get = (k) => (typeof ways[k] === 'function' ? ways[k]() : ways[k]);

  // ---------------------------------------------------------------------------- the socket
  const sock = { ws: null, rtts: [], off: 0 };
  const peeks = new Set();
  function send(m) { if (sock.ws && sock.ws.readyState === 1) sock.ws.send(JSON.stringify(m)); }
  function open() {
    if (sock.ws || !able()) return;
    let ws;
    try { ws = new W.WebSocket(get('url')); } catch (e) { return; }
    sock.ws = ws;
    ws.binaryType = 'arraybuffer';
    ws.onopen = () => { const tk = get('token'); if (tk) ws.send(JSON.stringify({ t: 'auth', token: tk })); };
    ws.onclose = () => { if (sock.ws === ws) sock.ws = null; };
    ws.onerror = () => {};
    ws.onmessage = (e) => { if (sock.ws === ws) incoming(e.data); };
  }
  function incoming(data) {
    if (typeof data !== 'string') {
      const u = W.CursorCodec.unwrap(data);
      if (!u) return;
      const d = W.CursorCodec.decode(u.packet);
      if (!d) return;
      for (const p of peeks) if (p.id === u.from) p.viewer.feed(p.id, d, u.packet.length + 5);
      return;
    }
    let m;
    try { m = JSON.parse(data); } catch (e) { return; }
    if (!m) return;
    if (m.t === 'hello') {
      for (const at of [0, 250, 500, 750]) setTimeout(() => send({ t: 'ping', c: Date.now() }), at);
      const chs = new Set();
      for (const p of peeks) chs.add(p.ch);
      for (const ch of chs) send({ t: 'sub', ch, peek: 1 });
    } else if (m.t === 'pong') {
      const now = Date.now();
      const rtt = now - Number(m.c);
      if (rtt >= 0 && rtt < 5000) {
        sock.rtts.push({ rtt, off: Number(m.s) + rtt / 2 - now });
        if (sock.rtts.length > 8) sock.rtts.shift();
        let best = sock.rtts[0];
        for (const r of sock.rtts) if (r.rtt < best.rtt) best = r;
        sock.off = best.off;
      }
    } else if (m.t === 'st' || m.t === 'meta') {
      for (const p of peeks) {
        if (p.ch !== m.ch || p.id !== m.id) continue;
        if (m.t === 'st') p.viewer.feedStat(p.id, m);
        else { p.meta = m; mapOf(p); }
      }
    }
  }

  // ---------------------------------------------------------------------------- previews
  function startPeek(id, name, sid, canvas) {
    const p = { ch: 'user:' + id, id, name, sid, canvas, meta: null, map: null, on: false, drawn: 0 };
    p.viewer = new W.CursorView.Viewer({ clock: () => Date.now() + sock.off, minDelay: 300 });
    const had = [...peeks].some((x) => x.ch === p.ch);
    peeks.add(p);
    if (!sock.ws) open();
    else if (!had) send({ t: 'sub', ch: p.ch, peek: 1 });
    loop();
    return p;
  }
  function endPeek(p) {
    if (!p || !peeks.delete(p)) return;
    if (![...peeks].some((x) => x.ch === p.ch)) send({ t: 'unsub', ch: p.ch });
  }

  const mapCache = new Map();
  function mapOf(p) {
    const bid = p.meta && Number(p.meta.bid);
    if (!bid) { p.map = null; return; }
    let e = mapCache.get(bid);
    if (!e) {
      e = { parsed: null };
      mapCache.set(bid, e);
      e.p = Promise.resolve().then(() => get('osu') && ways.osu(bid)).then((text) => {
        const m = W.OsuMap ? W.OsuMap.parse(String(text)) : null;
        e.parsed = m && m.objects && m.objects.length ? m : null;
      }, () => { e.parsed = null; });
    }
    e.p.then(() => {
      const mods = String((p.meta && p.meta.mods) || '');
      if (!e.parsed) { p.map = null; return; }
      if (p.map && p.map.parsed === e.parsed && p.map.mods === mods) return;
      const rate = W.SpectateAudio && W.SpectateAudio.rateOf ? W.SpectateAudio.rateOf(mods, p.meta.rate) : 1;
      const look = W.OsuMap.look ? W.OsuMap.look(e.parsed, mods) : null;
      p.map = { parsed: e.parsed, mods, look, rate, time: (at) => p.viewer.mapTime(p.id, at, rate, e.parsed.objects, mods), judged: null, sb: null };
    });
  }

  function draw1(canvas, viewer, who, meta, map, sid, at) {
    const CV = W.CursorView;
    if (!CV || typeof CV.draw !== 'function' || !canvas) return;
    const opts = { only: who.id, names: { [who.id]: who.name }, colors: { [who.id]: '#ff66aa' }, map, metas: meta ? { [who.id]: meta } : {},
      bg: (meta && meta.sid) || sid || undefined, show: W.ViewOpts && typeof W.ViewOpts.show === 'function' ? W.ViewOpts.show() : undefined };
    if (at !== undefined) opts.at = at;
    try { CV.draw(canvas, viewer, opts); } catch (e) { /* the drawing has not landed */ }
  }

  // ---------------------------------------------------------------------------- drawing loop
  const tiles = new Map();
  let hero = { key: '', p: null, stopped: false, el: null, pick: 0 };
  let raf = 0;
  function loop() {
    if (raf) return;
    const step = () => {
      raf = 0;
      if (!get('shown')) { stopAll(); return; }
      const now = Date.now();
      let busy = false;
      for (const p of peeks) {
        busy = true;
        if (now - p.drawn < 33 || !p.canvas || !p.canvas.isConnected) continue;
        p.drawn = now;
        draw1(p.canvas, p.viewer, p, p.meta, p.map, p.sid);
        if (!p.on) {
          const tr = p.viewer.tracks.get(p.id);
          if (tr && tr.s && tr.s.length) { p.on = true; p.canvas.classList.add('on'); }
        }
        if (p === hero.p) heroNumbers();
      }
      for (const tl of tiles.values()) {
        if (!tl.loop || tl.p || !tl.inView || !tl.card.isConnected) continue;
        busy = true;
        if (now - tl.drawn < 40) continue;
        tl.drawn = now;
        const L = tl.loop;
        draw1(tl.canvas, L.viewer, tl, L.meta, L.map, tl.sid, L.t0 + ((now - L.from) % L.len));
      }
      if (busy) raf = W.requestAnimationFrame(step);
    };
    raf = W.requestAnimationFrame(step);
  }
  function stopAll() {
    for (const tl of tiles.values()) if (tl.p) endLook(tl, false);
    if (hero.p) { endPeek(hero.p); hero.p = null; hero.stopped = true; }
  }

  // ---------------------------------------------------------------------------- cards
  let io = null;
  function watchView(tl) {
    if (typeof W.IntersectionObserver !== 'function') { tl.inView = true; return; }
    if (!io) io = new W.IntersectionObserver((entries) => {
      for (const e of entries) for (const tl2 of tiles.values()) if (tl2.card === e.target) tl2.inView = e.isIntersecting;
    });
    tl.inView = false;
    io.observe(tl.card);
  }
  function scan() {
    if (!get('shown') || !get('signedIn')) { for (const tl of tiles.values()) if (tl.p) endLook(tl, false); return; }
    const box = document.querySelector(get('cards'));
    const cards = box ? Array.from(box.querySelectorAll('.lv.playing[data-player]')) : [];
    const byId = new Map();
    for (const c of cards) { const id = Number(c.getAttribute('data-player')); if (id && !byId.has(id)) byId.set(id, c); }
    for (const [id, tl] of tiles) if (!byId.has(id)) { if (tl.p) endLook(tl, false); if (io) io.unobserve(tl.card); tiles.delete(id); }
    for (const [id, card] of byId) {
      let tl = tiles.get(id);
      if (!tl) { tl = { id, name: card.getAttribute('data-name') || '', sid: Number(card.getAttribute('data-sid')) || 0, card, canvas: null, p: null, loop: null, at: 0, inView: false, endT: null, drawn: 0 }; tiles.set(id, tl); watchView(tl); }
      else if (tl.card !== card) {
        if (io) io.unobserve(tl.card);
        tl.card = card;
        watchView(tl);
        const thumb = card.querySelector('.lv-thumb');
        if (tl.canvas && thumb) thumb.appendChild(tl.canvas);
      }
    }
    const now = Date.now();
    const looking = [...tiles.values()].filter((x) => x.p).length;
    const due = [...tiles.values()].filter((x) => !x.p && x.inView && x.card.isConnected && (!x.loop || now - x.at > AGAIN_MS)).sort((a, b) => a.at - b.at);
    for (const tl of due.slice(0, Math.max(0, AT_ONCE - looking))) look(tl);
    if (peeks.size || [...tiles.values()].some((x) => x.loop && x.inView)) loop();
  }
  function look(tl) {
    const thumb = tl.card.querySelector('.lv-thumb');
    if (!tl.canvas) { tl.canvas = document.createElement('canvas'); tl.canvas.className = 'lv-canvas'; }
    if (thumb && tl.canvas.parentNode !== thumb) thumb.appendChild(tl.canvas);
    tl.p = startPeek(tl.id, tl.name, tl.sid, tl.canvas);
    tl.at = Date.now();
    tl.endT = setTimeout(() => endLook(tl, true), CLIP_MS);
  }
  function endLook(tl, keep) {
    clearTimeout(tl.endT);
    const p = tl.p;
    tl.p = null;
    if (!p) return;
    endPeek(p);
    if (!keep) return;
    const tr = p.viewer.tracks.get(p.id);
    const s = tr && tr.s ? tr.s : [];
    const from = s.length ? s[0].t + 200 : 0;
    const to = s.length ? s[s.length - 1].t - 400 : 0;
    if (to - from > 1500) tl.loop = { viewer: p.viewer, meta: p.meta, map: p.map, t0: from, len: to - from, from: Date.now() };
    else tl.at = Date.now() - AGAIN_MS + 8000;
  }

  // ---------------------------------------------------------------------------- hero and strip
  let last = null;
  function since(ms) {
    const m = Math.max(1, Math.round((Date.now() + sock.off - ms) / 60000));
    return m >= 60 ? Math.floor(m / 60) + 'h ' + (m % 60) + 'm' : m + 'm';
  }
  const viewersText = (n) => (n ? n + (n === 1 ? t(' viewer') : t(' viewers')) : '');
  function tags(p) {
    const out = [];
    if (p.client === 'lazer') out.push('osu!lazer'); else if (p.client === 'stable') out.push('osu!stable');
    if (p.mods) out.push('+' + p.mods);
    if (p.run && W.CursorView && W.CursorView.runName) out.push(t('Speedrun ') + W.CursorView.runName(p.run));
    if (p.duel) out.push(t('In a duel'));
    return out;
  }
  const liveNums = (a, c, pp) => [num(a) ? a.toFixed(2) + '%' : '', num(c) ? Math.round(c).toLocaleString('en') + 'x' : '', num(pp) && pp > 0 ? Math.round(pp) + 'pp' : ''].filter(Boolean).join('  ·  ');
  function heroNumbers() {
    const el = hero.el && hero.el.querySelector('.wh-nums');
    if (!el || !hero.p || !hero.player) return;
    let text;
    if (hero.p.on) { const s = hero.p.viewer.statAt(hero.p.id); text = s ? liveNums(s.a, s.c, s.pp) : ''; }
    else { const l = hero.player.live || {}; text = liveNums(l.a, l.c, l.pp); }
    if (el.textContent !== text) el.textContent = text;
  }
  const setHtml = (node, html) => { if (node && node.__html !== html) { node.innerHTML = html; node.__html = html; } };

  function lists(L) {
    last = L || last || { players: [], matches: [], friends: [] };
    if (!able()) return;
    const meId = (last.players || []).concat(last.friends || []).find((p) => p.self);
    const seen = new Set();
    const onAir = (last.players || []).filter((p) => !p.self && p.playing && !seen.has(p.id) && seen.add(p.id))
      .sort((a, b) => (b.watchers || 0) - (a.watchers || 0) || (b.friend ? 1 : 0) - (a.friend ? 1 : 0));
    const picked = onAir.find((p) => p.id === hero.pick);
    const hp = picked || onAir[0] || null;
    const hm = hp ? null : (last.matches || [])[0] || null;
    const key = hp ? 'p:' + hp.id : hm ? 'm:' + hm.code : '';
    const box = document.querySelector(get('hero'));
    if (box) {
      if (key !== hero.key) {
        if (hero.p) { endPeek(hero.p); hero.p = null; }
        hero.key = key; hero.stopped = false; hero.el = box; hero.player = hp;
        box.innerHTML = !key ? '' : '<div class="wh"><div class="wh-screen" ' + (hp ? 'data-player="' + esc(hp.id) + '"' : 'data-watch="' + esc(hm.code) + '"') + ' data-mode="live">' +
          (hp ? '<canvas class="wh-canvas"></canvas>' : '') + '<b class="wh-live">' + esc(t('Live')) + '</b></div><div class="wh-side"><div class="wh-line" data-no-i18n></div>' +
          '<h2 class="wh-title" data-no-i18n></h2><div class="wh-map" data-no-i18n></div><div class="wh-tags" data-no-i18n></div><div class="wh-nums" data-no-i18n></div>' +
          '<button type="button" class="btn" ' + (hp ? 'data-player="' + esc(hp.id) + '"' : 'data-watch="' + esc(hm.code) + '"') + ' data-mode="live">' + esc(t('Watch')) + '</button><div class="wh-more"></div></div></div>';
        box.__html = null;
        if (hp && get('signedIn')) hero.p = startPeek(hp.id, hp.username, hp.sid, box.querySelector('.wh-canvas'));
      } else if (hero.stopped && hp && get('shown') && get('signedIn')) {
        hero.stopped = false;
        hero.p = startPeek(hp.id, hp.username, hp.sid, box.querySelector('.wh-canvas'));
      }
      hero.player = hp;
      if (key) {
        const q = (s) => box.querySelector(s);
        if (hp) {
          setHtml(q('.wh-line'), esc(hp.username) + ' · ' + esc(viewersText(hp.watchers)) + (num(hp.since) ? ' · ' + esc(t('online for ') + since(hp.since)) : ''));
          setHtml(q('.wh-title'), esc(hp.title || hp.map || t('No map selected')));
          setHtml(q('.wh-map'), hp.title && hp.map ? esc(hp.map) : '');
          setHtml(q('.wh-tags'), tags(hp).map((x) => '<i>' + esc(x) + '</i>').join(''));
          heroNumbers();
        } else {
          const side = (n) => (hm.players || []).filter((p) => (p.team === 2 ? 2 : 1) === n).map((p) => p.username).join(' & ');
          setHtml(q('.wh-line'), esc(side(1)) + ' vs ' + esc(side(2)) + ' · ' + esc(viewersText(hm.viewers)) + ' · ' + esc(t(hm.kind === 'tournament' ? 'Tournament' : hm.kind === 'ranked' ? 'Ranked' : 'Duel')));
          const m = hm.map || {};
          setHtml(q('.wh-title'), esc((m.artist || '') + ' - ' + (m.title || '') + ' [' + (m.version || '') + ']'));
        }
        setHtml(q('.wh-more'), onAir.filter((p) => p !== hp).slice(0, 3).map((p) => '<button type="button" class="wh-pick" data-pick="' + esc(p.id) + '" data-no-i18n>' +
          '<img alt="" src="' + esc(p.avatar_url || '') + '">' + esc(p.username) + ' · ' + esc(p.title || p.map || '') + ' · ' + esc(viewersText(p.watchers)) + '</button>').join(''));
      }
    }
    const strip = document.querySelector(get('follow'));
    if (strip) {
      const fr = (last.friends || []).filter((p) => !p.self && p !== meId).slice().sort((a, b) => (b.playing ? 1 : 0) - (a.playing ? 1 : 0) || (b.watchers || 0) - (a.watchers || 0));
      setHtml(strip, fr.map((p) => '<button type="button" class="wf" data-player="' + esc(p.id) + '" title="' + esc(p.username + (p.map ? ' · ' + p.map : '')) + '" data-no-i18n>' +
        '<img alt="" src="' + esc(p.avatar_url || '') + '">' + (p.playing ? '<b>' + esc(t('Live')) + '</b>' : '') + '<span>' + esc(p.username) + '</span><small>' +
        esc(p.playing ? (p.watchers ? viewersText(p.watchers) : t('Playing')) : t(SCREENS[p.scr] || 'Online')) + '</small></button>').join(''));
    }
  }

  // ---------------------------------------------------------------------------- run badge
  function runBadge(p, at) {
    const r = p && p.run;
    if (!r || !['armed', 'running', 'finished', 'verified'].includes(r.s)) return '';
    const CV = W.CursorView;
    const name = CV && CV.runName ? CV.runName(r) : '';
    const timed = r.k === 'timed';
    const limit = timed ? (Number(r.l) || 0) * 60000 : 0;
    const ms = Number(r.ms) || 0;
    const clock = (x) => (CV && CV.runClock ? CV.runClock(x) : String(Math.round(x / 1000)));
    const shown = timed ? Math.max(0, limit - ms) : ms;
    const pp = Math.round(Number(r.pp) || 0) + (timed ? '' : '/' + (Number(r.t) || 0)) + 'pp';
    const ticking = r.s === 'running' && p.scr === 2;
    return '<span class="lv-run" title="' + esc(t('Speedrun ') + name) + '"' + (ticking ? ' data-run-ms="' + ms + '" data-run-at="' + (Number(at) || Date.now()) + '" data-run-limit="' + limit + '"' : '') +
      ' data-no-i18n>⏱ ' + esc(name) + ' <b class="lv-run-clock">' + esc(clock(shown)) + '</b> ' + esc(pp) + '</span>';
  }
  function tickBadges() {
    if (document.hidden) return;
    const CV = W.CursorView;
    for (const b of document.querySelectorAll('.lv-run[data-run-ms]')) {
      const ms = Number(b.dataset.runMs) + (Date.now() - Number(b.dataset.runAt));
      const limit = Number(b.dataset.runLimit);
      const shown = limit ? Math.max(0, limit - ms) : ms;
      const c = b.querySelector('.lv-run-clock');
      const text = CV && CV.runClock ? CV.runClock(shown) : String(Math.round(shown / 1000));
      if (c && c.textContent !== text) c.textContent = text;
    }
  }

  document.addEventListener('click', (e) => {
    const b = e.target.closest('.wh-pick');
    if (!b) return;
    e.stopPropagation();
    hero.pick = Number(b.dataset.pick);
    lists(null);
  }, true);
  setInterval(() => { if (!able()) return; scan(); if (hero.stopped && last) lists(null); }, 1000);
  setInterval(tickBadges, 250);

  W.WatchLive = { lists, use(w) { Object.assign(ways, w || {}); }, runBadge, CLIP_MS, AGAIN_MS, get peeks() { return peeks.size; } };
})();
