// The small overlays, one page for all: the window's label picks the definition that this copy
// draws (session stats, chase, keys & UR, room chat, stream chat, playlist progress, friend
// list). Each definition keeps its real state apart from the made-up state of the layout
// editor's preview, so that nothing made up is left on screen when the preview ends and the
// session's own figures survive it.
(function gadgets() {
  'use strict';
  const root = document.getElementById('g-root');
  let label = '';
  try {
    const l = window.__APP__.window.getCurrentWindow().label;
    label = typeof l === 'string' ? l : '';
  } catch (e) { label = ''; }
  if (!root) return;

  const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };
  const text = (node, t) => { if (node && node.textContent !== t) node.textContent = t; };
  const $ = (id) => document.getElementById(id);
  const head = (name) => '<div class="head" data-opt="title"><span><span class="logo">osu!</span>' + name + '</span></div>';
  const editing = () => window.__editing === true;
  const mine = (f) => !!(f && f.menu && f.menu.state === 2 && PlayGuard.reason(f, '*') === '');

  // Rows of a chat block: exactly n, the newest at the bottom, empty rows keeping their height.
  function chatRows(box, n, lines, empty, kinds) {
    if (box.children.length !== n) {
      box.textContent = '';
      for (let i = 0; i < n; i++) box.appendChild(document.createElement('div'));
    }
    const shown = lines.slice(-n);
    const rows = box.children;
    for (let i = 0; i < n; i++) {
      const line = shown[i - (n - shown.length)];
      let t = '', cls = '';
      if (line) {
        t = String(line.t == null ? '' : line.t);
        cls = 'k-' + (kinds.includes(line.k) ? line.k : 'chat');
      } else if (!shown.length && i === n - 1 && empty) {
        t = empty;
        cls = 'k-empty';
      }
      text(rows[i], t);
      if (rows[i].className !== cls) rows[i].className = cls;
    }
  }
  function lineCount(v, fallback) {
    const n = Math.round(Number(v));
    if (!Number.isFinite(n) || n === 0) return fallback;
    return Math.min(Math.max(n, 1), 10);
  }

  // ---- session stats --------------------------------------------------------------------------------
  const session = (() => {
    const start = Date.now();
    const s = { count: 0, accSum: 0, lastUr: null, playAcc: null, playUr: null, lastKey: null, windowEnd: 0,
      reply: null, busy: false, wasPlaying: false };
    let fake = null;
    let secTimer = null;
    function ask(fresh) {
      if (!Auth.token || s.busy || editing()) return;
      s.busy = true;
      Auth.api('/api/app/plays?since=' + start + (fresh ? '&fresh=1' : '')).then((r) => {
        if (r && typeof r === 'object') s.reply = r;
      }, () => { /* the last reply stays */ }).finally(() => { s.busy = false; draw(); });
    }
    function feed(f) {
      const now = Date.now();
      const playing = mine(f);
      const g = (f && f.gameplay) || {};
      if (playing) {
        s.playAcc = g.accuracy;
        s.playUr = g.hits ? g.hits.unstableRate : undefined;
      }
      if (s.wasPlaying && !playing) s.windowEnd = now + 4000;
      const r = f && f.resultsScreen;
      if (s.windowEnd && now <= s.windowEnd && r && num(r.score) > 0 && r.grade && r.grade !== 'F') {
        const key = [r.score, r.createdAt, r.maxCombo].join('|');
        if (key !== s.lastKey && PlayGuard.resultsReason(f) === '') {
          s.count += 1;
          s.accSum += r.accuracy != null && Number.isFinite(Number(r.accuracy)) ? Number(r.accuracy) : num(s.playAcc);
          s.lastUr = num(s.playUr) > 0 ? num(s.playUr) : null;
          s.lastKey = key;
          s.windowEnd = 0;
          setTimeout(() => ask(true), 10000);
        }
      }
      if (s.windowEnd && now > s.windowEnd) s.windowEnd = 0;
      s.wasPlaying = playing;
    }
    function draw() {
      if (secTimer !== null) clearTimeout(secTimer);
      const now = Date.now();
      let plays, acc, time, ur;
      if (editing() && fake) {
        ({ plays, acc, ur } = fake);
        time = fake.time;
      } else {
        plays = s.reply ? num(s.reply.count) : s.count;
        acc = s.reply ? (s.reply.avg_accuracy == null ? null : num(s.reply.avg_accuracy)) : (s.count ? s.accSum / s.count : null);
        ur = s.lastUr;
        time = now - start;
      }
      text($('s-plays'), U.group(plays));
      text($('s-acc'), acc == null ? '—' : acc.toFixed(2) + '%');
      text($('s-time'), U.clock(time));
      text($('s-ur'), ur == null ? '—' : ur.toFixed(1));
      secTimer = setTimeout(() => { secTimer = null; if (!editing()) draw(); }, 1000 - ((now - start) % 1000) + 5);
    }
    return {
      html: head('Session') + '<div class="grid">'
        + '<div class="cell" data-opt="plays"><b id="s-plays">0</b><small>plays</small></div>'
        + '<div class="cell" data-opt="acc"><b id="s-acc">—</b><small>avg acc</small></div>'
        + '<div class="cell" data-opt="time"><b id="s-time">0:00</b><small>session</small></div>'
        + '<div class="cell" data-opt="ur"><b id="s-ur">—</b><small>last UR</small></div></div>',
      init() { ask(false); setInterval(() => ask(false), 300000); },
      feed,
      draw,
      sim(t) { fake = { plays: 7 + Math.floor(t / 30000), acc: 96.4, ur: 78.2, time: 2520000 + t }; },
      load() { fake = null; draw(); },
    };
  })();

  // ---- chase ------------------------------------------------------------------------------------------
  const chase = (() => {
    const real = { map: null, reply: null, score: 0, playing: false };
    let fake = null;
    let busy = false;
    let again = false;   // a load asked while one was under way: made once that one ends
    function load() {
      fake = null;
      const map = real.map;
      if (busy) { again = true; draw(); return; }
      if (map == null || !Auth.token || editing()) { draw(); return; }
      busy = true;
      Auth.api('/api/app/map/' + encodeURIComponent(String(map))).then((r) => {
        if (real.map === map && r && typeof r === 'object') real.reply = r;
      }, () => { /* no reply: the sign-in or waiting texts show */ }).finally(() => {
        busy = false;
        if (again) { again = false; load(); return; }
        draw();
      });
    }
    function target(reply) {
      const rooms = Array.isArray(reply.rooms) ? reply.rooms : [];
      const code = storeGet('active_room') || '';
      const picked = rooms.filter((r) => r && r.code === code);
      const list = picked.length ? picked : rooms;
      const room = list.find((r) => r && Array.isArray(r.scores) && r.scores.length);
      if (!room) return null;
      const me = reply.me;
      const own = room.scores.find((x) => x && x.user_id === me);
      const others = room.scores.filter((x) => x && x.user_id !== me);
      const above = own ? others.filter((x) => num(x.total_score) > num(own.total_score)) : others;
      return above.length ? above[above.length - 1] : null;
    }
    function draw() {
      const st = editing() && fake ? fake : real;
      const name = $('c-name'), score = $('c-score'), gap = $('c-gap');
      gap.classList.remove('ahead');
      if (!st.reply) {
        text(name, '—');
        text(score, Auth.token ? '…' : 'sign in');
        text(gap, '');
        return;
      }
      const t = target(st.reply);
      if (!t) {
        text(name, 'nobody');
        text(score, Array.isArray(st.reply.rooms) && st.reply.rooms.length ? 'you lead!' : 'no room');
        text(gap, '');
        return;
      }
      text(name, String(t.username == null ? '' : t.username));
      text(score, U.group(t.total_score));
      if (!st.playing) { text(gap, ''); return; }
      const g = Math.round(num(t.total_score) - num(st.score));
      if (g > 0) text(gap, U.group(g) + ' to go');
      else { text(gap, 'ahead by ' + U.group(-g)); gap.classList.add('ahead'); }
    }
    return {
      html: head('Chase') + '<div data-opt="name"><div class="ch-name">Chasing <b id="c-name">—</b></div>'
        + '<div class="ch-score" id="c-score">…</div></div><div class="ch-gap" data-opt="gap" id="c-gap"></div>',
      feed(f) {
        const id = f && f.menu && f.menu.bm ? f.menu.bm.id : undefined;
        if (id != null && id !== real.map) { real.map = id; real.reply = null; load(); }
        real.playing = !!(f && f.menu && f.menu.state === 2);
        real.score = num(f && f.gameplay ? f.gameplay.score : 0);
      },
      draw,
      sim(t) {
        const reply = Sim.board(-3);
        for (const r of reply.rooms) for (const x of r.scores) if (x.user_id === -3) x.total_score = 0;
        fake = { map: Sim.map.id, reply, score: 7300000 + 40 * t, playing: true };
      },
      load,
    };
  })();

  // ---- keys & UR ----------------------------------------------------------------------------------
  const KEYS = ['k1', 'k2', 'm1', 'm2'];
  const keys = (() => {
    const mk = () => ({ started: false, lastTime: null, ur: '—',
      k: Object.fromEntries(KEYS.map((k) => [k, { base: null, shown: null, lit: 0, held: false }])) });
    const real = mk();
    let fake = null;
    let repaint = null;
    const mono = () => performance.now();
    function take(S, f) {
      const hits = f && f.gameplay && f.gameplay.hits;
      const urv = hits ? num(hits.unstableRate) : 0;
      S.ur = urv > 0 ? urv.toFixed(1) : '—';
      const ko = f && f.gameplay && f.gameplay.keyOverlay;
      if (!ko || typeof ko !== 'object') return;
      const cur = {};
      for (const k of KEYS) cur[k] = num(ko[k] && ko[k].count);
      const time = f.menu && f.menu.bm && f.menu.bm.time ? f.menu.bm.time : {};
      const mapTime = num(time.current), first = num(time.firstObj);
      const restarted = (S.lastTime !== null && mapTime < S.lastTime - 1500)
        || KEYS.some((k) => cur[k] < (S.k[k].base === null ? 0 : S.k[k].base));
      S.lastTime = mapTime;
      const clear = () => { for (const k of KEYS) S.k[k].base = null; };
      if (!(f.menu && f.menu.state === 2)) { S.started = false; clear(); return; }
      if (restarted) { S.started = false; clear(); }
      const ready = mapTime >= first - 800;
      if (ready && !S.started) {
        S.started = true;
        for (const k of KEYS) { S.k[k].base = cur[k]; S.k[k].shown = null; }
      }
      const now = mono();
      for (const k of KEYS) {
        const st = S.k[k];
        if (S.started) {
          const n = cur[k] - st.base;
          if (n > (st.shown === null ? 0 : st.shown)) st.lit = now + 140;
          st.shown = n;
          st.held = !!(ko[k] && ko[k].isPressed);
        } else {
          st.shown = null;
          st.held = false;
        }
      }
    }
    function paint() {
      const S = editing() && fake ? fake : real;
      const now = mono();
      let latest = 0;
      for (const k of KEYS) {
        const st = S.k[k];
        const box = $('k-' + k);
        box.classList.toggle('on', S.started && (st.held || now < st.lit));
        text(box.querySelector('b'), U.group(st.shown === null ? 0 : st.shown));
        if (st.lit > now) latest = Math.max(latest, st.lit);
      }
      text($('k-ur'), S.ur);
      if (latest) {
        if (repaint !== null) clearTimeout(repaint);
        repaint = setTimeout(() => { repaint = null; paint(); }, latest - now + 10);
      }
    }
    return {
      html: head('Keys') + '<div class="keys" data-opt="counts">'
        + KEYS.map((k) => '<div class="key" id="k-' + k + '"><b>0</b><small data-opt="label">' + k.toUpperCase() + '</small></div>').join('')
        + '</div><div class="ur-line" data-opt="ur"><small class="muted">UR</small><b id="k-ur">—</b></div>',
      feed(f) { take(real, f); paint(); },
      sim(t) {
        if (!fake) fake = mk();
        const on = Math.floor(t / 130) % 2 === 0;
        take(fake, {
          menu: { state: 2, bm: { time: { current: t, firstObj: 0 } } },
          gameplay: { hits: { unstableRate: 82.4 }, keyOverlay: {
            k1: { count: 412 + Math.floor(t / 260), isPressed: on }, k2: { count: 398 + Math.floor(t / 260), isPressed: !on },
            m1: { count: 3, isPressed: false }, m2: { count: 1, isPressed: false } } },
        });
        paint();
      },
      load() { fake = null; paint(); },
    };
  })();

  // ---- room chat and stream chat ------------------------------------------------------------------------
  const chat = (() => {
    const real = { title: '', lines: [] };
    let fake = null;
    function draw() {
      const st = editing() && fake ? fake : real;
      const n = lineCount(Opts.get('chat').lines, 1);
      chatRows($('ch-lines'), n, st.lines, st.title ? 'No messages yet in ' + st.title : 'No active room: pick one in the hub (Rooms tab)',
        ['chat', 'rank1', 'join']);
    }
    return {
      html: head('Room chat') + '<div class="lines" id="ch-lines"></div>',
      init() {
        appListen('room-feed', (e) => {
          if (editing()) return;
          const p = e && e.payload && typeof e.payload === 'object' ? e.payload : {};
          real.title = p.title == null ? '' : String(p.title);
          real.lines = Array.isArray(p.lines) ? p.lines.filter((l) => l && typeof l === 'object') : [];
          draw();
        });
        appEmit('room-feed-request', {});
      },
      draw,
      sim() {
        const names = ['Lumen', 'Brisk', 'Tallow', 'Quillon', 'Sprocket'];
        fake = { title: 'Friday Farm Night', lines: Array.from({ length: 10 }, (_, i) => (i % 4 === 3
          ? { k: 'rank1', t: names[i % 5] + ' took #1 on Orbit of Glass' }
          : { k: 'chat', t: names[i % 5] + ': ' + ['gl everyone', 'that stream section…', 'one more try', 'nice pass!'][i % 4] })) };
      },
      load() { fake = null; appEmit('room-feed-request', {}); draw(); },
    };
  })();

  const stream = (() => {
    let real = { live: false, viewers: 0, names: [], lines: [], queue: [] };
    let fake = null;
    function draw() {
      const st = editing() && fake ? fake : real;
      const o = Opts.get('stream');
      const watch = $('st-watch');
      const viewers = num(st.viewers);
      const names = Array.isArray(st.names) ? st.names.map((x) => String(x)) : [];
      let line;
      if (!st.live) line = 'Not streaming: nobody can watch you';
      else if (viewers > 0) {
        line = '👁 ' + viewers + ' watching';
        if (o.names !== false && names.length) line += ': ' + names.slice(0, 6).join(', ') + (viewers > names.length ? ' and more' : '');
      } else line = '👁 Nobody is watching yet';
      text(watch, line);
      chatRows($('st-lines'), lineCount(o.lines, 6), Array.isArray(st.lines) ? st.lines.filter((l) => l && typeof l === 'object') : [],
        st.live ? 'No messages yet' : '', ['chat', 'join', 'req']);
      const q = $('st-q');
      const queue = Array.isArray(st.queue) ? st.queue.filter((x) => x && typeof x === 'object') : [];
      q.hidden = o.queue === false || !queue.length;
      const list = q.querySelector('.st-ql');
      list.textContent = '';
      queue.slice(0, 3).forEach((item, i) => {
        const li = document.createElement('div');
        li.textContent = (i + 1) + '. ' + String(item.title == null ? '' : item.title) + ' · ' + String(item.by == null ? '' : item.by);
        list.appendChild(li);
      });
    }
    return {
      html: head('Stream chat') + '<div class="st-watch" data-opt="viewers" id="st-watch"></div>'
        + '<div class="lines" id="st-lines"></div>'
        + '<div class="st-q" data-opt="queue" id="st-q" hidden><b>Requests</b><div class="st-ql"></div></div>',
      init() {
        appListen('stream-feed', (e) => {
          if (editing()) return;
          if (e && e.payload && typeof e.payload === 'object') real = Object.assign({}, real, e.payload);
          draw();
        });
        appEmit('stream-feed-request', {});
      },
      draw,
      sim() {
        fake = { live: true, viewers: 3, names: ['Brisk', 'Tallow', 'Fennel'], lines: [
          { k: 'chat', t: 'Brisk: that last jump!' }, { k: 'join', t: 'Fennel started watching' },
          { k: 'chat', t: 'Tallow: go for the FC' }, { k: 'req', t: 'Brisk asks for Orbit of Glass [Expert]' }],
        queue: [{ title: "Velvet Quarry - Orbit of Glass [Tessa's Expert]", by: 'Brisk' },
          { title: 'Noa Linde - Paper Lanterns [Hard]', by: 'Tallow' }] };
      },
      load() { fake = null; appEmit('stream-feed-request', {}); draw(); },
    };
  })();

  // ---- playlist progress ----------------------------------------------------------------------------
  const playlist = (() => {
    let info = null;
    // The player's skips and pick: kept in page storage for the hub, which alone writes the next
    // map; the preview of in-game editing and the studio keeps its own and writes nothing.
    let choice = { room: null, skipped: [], pick: null };
    let simChoice = { room: null, skipped: [], pick: null };
    let room = null;
    let simOn = false;
    let wasPlaying = false;
    let plButtons = false;
    let endTimer = null;
    let busy = false;
    const mapName = (m) => String(m.artist == null ? '' : m.artist) + ' - ' + String(m.title == null ? '' : m.title);
    const idOf = (m) => Math.round(num(m && m.beatmap_id));
    const chosen = () => (simOn ? simChoice : choice);
    function choose(fn) {
      const c = chosen();
      fn(c);
      if (!simOn && !editing() && c.room) storeSet('room_next', JSON.stringify(c));
      draw();
    }
    function toOpen() {
      if (!info || info.kind !== 'room') return null;
      return U.roomNext(info.maps, (m) => m.done, chosen());
    }
    function setBg(m) {
      const set = m ? Math.round(num(m.beatmapset_id)) : 0;
      const bg = m && set > 0 ? 'linear-gradient(rgba(21, 15, 19, .78), rgba(21, 15, 19, .92)), url("' + U.cover(set) + '")' : '';
      if (root.style.backgroundImage !== bg) {
        root.style.backgroundImage = bg;
        root.style.backgroundSize = bg ? 'cover' : '';
        root.style.backgroundPosition = bg ? 'center' : '';
      }
    }
    function bar(frac) {
      const f = Math.min(Math.max(Number.isFinite(frac) ? frac : 0, 0), 1);
      const w = (f * 100).toFixed(2) + '%';
      const fill = $('pl-fill');
      if (fill.style.width !== w) fill.style.width = w;
    }
    function draw() {
      if (info && info.kind === 'playlist') return drawList();
      const open = $('pl-open'), skip = $('pl-skip');
      if (plButtons) {
        plButtons = false;
        text(open, '▶ Open');
        text(skip, 'Skip ⏭');
      }
      text($('pl-name'), info ? info.title : 'No active room or playlist — pick one in the hub');
      bar(info && info.total ? info.played / info.total : 0);
      text($('pl-count'), info ? info.played + ' of ' + info.total + ' maps played' : '');
      const m = toOpen();
      setBg(m);
      text($('pl-map'), m ? mapName(m) : info ? 'All done 🎉' : '—');
      const chip = $('pl-who');
      if (m) {
        const by = Array.isArray(m.played_by) ? m.played_by.length : 0;
        text(chip, '👥 ' + by + '/' + info.members);
        chip.title = by + ' of ' + info.members + ' players have a score on this difficulty';
      } else {
        text(chip, '');
        chip.title = '';
      }
      const diffs = m ? info.maps.filter((x) => num(x.beatmapset_id) === num(m.beatmapset_id))
        .slice().sort((a, b) => num(a.stars) - num(b.stars)) : [];
      const html = diffs.map((d) => {
        const s = d.stars == null || !Number.isFinite(Number(d.stars)) ? '?' : Number(d.stars).toFixed(2);
        return '<button type="button" class="pl-d' + (d === m ? ' sel' : '') + (d.done ? ' done' : '') + '" data-id="' + idOf(d)
          + '" title="' + U.esc(String(d.version == null ? '' : d.version) + (d.done ? ' — played' : '')) + '" data-no-i18n>★'
          + s + (d.done ? ' ✓' : '') + '</button>';
      }).join('');
      const box = $('pl-diffs');
      if (box.__html !== html) { box.__html = html; box.innerHTML = html; }
      text($('pl-ver'), m ? '[' + String(m.version == null ? '' : m.version) + ']' : '');
      open.hidden = !m;
      skip.hidden = !m;
    }
    function drawList() {
      const at = PL.pos();
      const maps = info.maps;
      const cur = at >= 0 ? maps[at] : null;
      const next = maps[at + 1] || null;
      text($('pl-name'), info.title);
      bar(info.total ? Math.max(0, at + 1) / info.total : 0);
      text($('pl-count'), at === -1 ? info.total + ' maps · not started'
        : 'Map ' + (at + 1) + ' of ' + info.total + (cur ? ' · ' + String(cur.title == null ? '' : cur.title) : ''));
      setBg(next || cur);
      text($('pl-map'), next ? mapName(next) : maps.length ? 'The end of the playlist 🎉' : 'No maps in it yet');
      text($('pl-who'), '');
      $('pl-who').title = '';
      const box = $('pl-diffs');
      if (box.__html !== '') { box.__html = ''; box.innerHTML = ''; }
      text($('pl-ver'), next ? '[' + String(next.version == null ? '' : next.version) + ']' + (next.passed === true ? ' ✓' : '') : '');
      const open = $('pl-open'), skip = $('pl-skip');
      if (!busy) {
        text(open, '▶ Next');
        text(skip, '⏮ Back');
      }
      open.hidden = !next;
      skip.hidden = !(at > 0);
      plButtons = true;
    }
    async function load() {
      const code = storeGet('active_room') || null;
      if (code !== room) room = code;
      choice = U.roomChoice(code);
      simOn = false;
      const plCore = typeof window.PL === 'object' && window.PL ? window.PL : null;
      if (plCore && plCore.active() && Auth.token && !editing()) {
        try {
          const got = await plCore.load();
          if (!got || typeof got !== 'object') throw new Error('empty');
          const maps = Array.isArray(got.maps) ? got.maps.filter((m) => m && typeof m === 'object') : [];
          info = { kind: 'playlist', title: String(got.title == null ? '' : got.title), maps, total: maps.length };
        } catch (e) {
          if (!info || info.kind !== 'playlist') info = null;
        }
        draw();
        return;
      }
      if (!room || !Auth.token || editing()) {
        info = null;
        draw();
        return;
      }
      try {
        const enc = encodeURIComponent(room);
        const r = await Auth.api('/api/rooms/' + enc);
        const me = await Auth.api('/api/me');
        const uid = Math.round(num(me && me.user && me.user.id));
        if (!(uid > 0)) throw new Error('no user');
        const p = await Auth.api('/api/rooms/' + enc + '/player/' + uid);
        const done = new Set((p && Array.isArray(p.scores) ? p.scores : [])
          .filter((s) => s && s.played === true).map((s) => Math.round(num(s.beatmap_id))));
        const maps = (r && Array.isArray(r.beatmaps) ? r.beatmaps : []).filter((m) => m && typeof m === 'object')
          .map((m) => Object.assign({}, m, { done: done.has(idOf(m)) }));
        if (storeGet('active_room') === room && !editing()) {
          info = { kind: 'room', title: String(r && r.title != null ? r.title : ''), played: done.size, maps, total: maps.length,
            members: r && Array.isArray(r.leaderboard) ? r.leaderboard.length : 0 };
        }
      } catch (e) { /* what shows stays */ }
      draw();
    }
    function feed(f) {
      const playing = !!(f && f.menu && f.menu.state === 2);
      if (wasPlaying && !playing) {
        if (endTimer !== null) clearTimeout(endTimer);
        endTimer = setTimeout(() => { endTimer = null; load(); }, 5000);
      }
      wasPlaying = playing;
    }
    async function onOpen() {
      const b = $('pl-open');
      if (info && info.kind === 'playlist') return stepBy(b, 1);
      const m = toOpen();
      if (!m || b.disabled) return;
      if (editing()) {
        text(b, 'Preview only');
        setTimeout(() => text(b, '▶ Open'), 1200);
        return;
      }
      b.disabled = true;
      try {
        const r = await U.playMap(idOf(m), Math.round(num(m.beatmapset_id)) || null);
        text(b, r === 'downloaded' ? 'Downloaded ✓' : 'Opened ✓');
        b.title = '';
      } catch (e) {
        const msg = errText(e);
        text(b, 'Failed');
        b.title = msg;
        text($('pl-map'), "Couldn't open: " + msg);
      }
      setTimeout(() => {
        b.disabled = false;
        b.title = '';
        text(b, '▶ Open');
        draw();
      }, 3500);
    }
    function onSkip() {
      const b = $('pl-skip');
      if (info && info.kind === 'playlist') return stepBy(b, -1);
      const m = toOpen();
      if (!m) return;
      choose((c) => {
        // Every map without a score skipped: the skips start over from this one.
        if (info.maps.every((x) => x.done || c.skipped.includes(idOf(x)))) c.skipped = [];
        c.skipped = c.skipped.concat([idOf(m)]);
        c.pick = null;
      });
    }
    async function stepBy(b, dir) {
      if (b.disabled) return;
      b.disabled = true;
      busy = true;
      try {
        const r = await PL.step(dir);
        void r;
      } catch (e) {
        text($('pl-map'), "Couldn't open: " + errText(e));
      }
      setTimeout(() => { b.disabled = false; busy = false; draw(); }, 1200);
    }
    return {
      html: head('Playlist') + '<div class="pl-name" id="pl-name" data-no-i18n>No active room</div>'
        + '<div class="pl-bar" data-opt="bar"><i id="pl-fill"></i></div><div class="pl-count muted" id="pl-count"></div>'
        + '<div class="pl-next" data-opt="next"><div class="pl-nh"><span>Next</span><span class="pl-who" id="pl-who"></span></div>'
        + '<div class="pl-map" id="pl-map" data-no-i18n>—</div><div class="pl-ver" id="pl-ver" data-no-i18n></div>'
        + '<div class="pl-diffs" id="pl-diffs"></div><div class="pl-btns"><button type="button" id="pl-open">▶ Open</button>'
        + '<button type="button" id="pl-skip">Skip ⏭</button></div></div>',
      init() {
        $('pl-open').addEventListener('click', () => { onOpen(); });
        $('pl-skip').addEventListener('click', () => { onSkip(); });
        $('pl-diffs').addEventListener('click', (e) => {
          const d = e.target && e.target.closest && e.target.closest('[data-id]');
          if (!d) return;
          const id = Math.round(num(d.getAttribute('data-id')));
          choose((c) => { c.pick = id; });
        });
        window.addEventListener('storage', (e) => {
          if (e.key === null || e.key === 'active_room' || e.key === 'token' || e.key === 'room_rev') load();
        });
        window.addEventListener('active-playlist', () => { load(); });
        setInterval(() => { if (!document.hidden) load(); }, 60000);
        load();
      },
      draw,
      feed,
      sim() {
        if (simOn) return;
        simOn = true;
        simChoice = { room: null, skipped: [], pick: null };
        const set = Sim.map.set;
        info = { kind: 'room', title: 'Friday Farm Night — the long weekend marathon of farm maps', played: 5, total: 12, members: 8,
          maps: [
            { beatmap_id: 9001, beatmapset_id: set, artist: Sim.map.artist, title: Sim.map.title, version: 'Normal', stars: 2.1, played_by: [1, 2, 3, 4, 5, 6], done: true },
            { beatmap_id: 9002, beatmapset_id: set, artist: Sim.map.artist, title: Sim.map.title, version: 'Hard', stars: 4.4, played_by: [1, 2, 3], done: false },
            { beatmap_id: 9003, beatmapset_id: set, artist: Sim.map.artist, title: Sim.map.title, version: "Tessa's Expert", stars: 7.43, played_by: [1, 2], done: false },
          ] };
      },
      load() { load(); },
    };
  })();

  // ---- friend list ------------------------------------------------------------------------------------
  const party = (() => {
    const EMPTY = { status: 'offline', me: null, mine: null, players: [] };
    let state = EMPTY;
    let fake = null;
    let glide = new Map();
    let sig = null;
    let hover = false;
    let hotkey = false;
    let drawn = [];
    let lastT = 0;
    let rafId = 0;
    const on = (o, k) => o[k] !== false;
    const st = () => (editing() && fake ? fake : state);
    const avatar = (p) => {
      const a = typeof p.avatar === 'string' && /^https?:\/\//i.test(p.avatar) ? p.avatar : '';
      const id = Math.round(num(p.id));
      return a || (CONFIG.AVATAR_URL || 'https://a.ppy.sh') + '/' + (id > 0 ? id : 0);
    };
    const live = (p) => p.st === 'playing' || p.st === 'finished';
    function rows(s, o) {
      const pins = Array.isArray(o.pins) ? o.pins.map((x) => String(x)) : [];
      const mine = s.mine && typeof s.mine === 'object' && s.mine.st !== 'menu' ? s.mine : null;
      const myMap = mine ? num(mine.b) : null;
      const list = (Array.isArray(s.players) ? s.players : []).filter((p) => p && typeof p === 'object').map((p) => {
        const pinned = pins.includes(String(p.id));
        const shown = pinned || (((on(o, 'friends') && p.friend === true) || (on(o, 'parties') && p.party === true)
          || (on(o, 'rooms') && p.friend !== true && p.party !== true)) && (on(o, 'offline') || p.st !== 'offline'));
        const away = num(p.aw) > 0;
        const cls = pinned ? 0 : live(p) && myMap !== null && num(p.b) === myMap && p.st === 'playing' ? 1 : live(p) ? 2
          : p.st === 'menu' && !away ? 3 : away && p.st !== 'offline' ? 4 : 5;
        return { p, pinned, shown, cls, away };
      }).filter((r) => r.shown);
      list.sort((a, b) => a.cls - b.cls || num(b.p.sc) - num(a.p.sc)
        || String(a.p.name == null ? '' : a.p.name).localeCompare(String(b.p.name == null ? '' : b.p.name)));
      const m = Math.round(Number(o.max));
      const max = Number.isFinite(m) && m !== 0 ? Math.min(Math.max(m, 1), 20) : 8;
      return list.slice(0, max);
    }
    function stateText(p, away) {
      if (away && p.st !== 'offline') return 'away · ' + Math.round(num(p.aw)) + ' min';
      return p.st === 'playing' ? 'playing' : p.st === 'finished' ? 'finished' : p.st === 'menu' ? 'in menus' : 'offline';
    }
    function layout() {
      const s = st();
      const o = Opts.get('party');
      const pills = o.full === false;
      const expanded = !pills && (o.compact === false || hover || hotkey);
      const list = rows(s, o);
      const anyone = list.some((r) => r.p.st !== 'offline' && !r.away);
      root.classList.toggle('pt-quiet', !anyone);
      const next = JSON.stringify([s.status, expanded, pills, list.map((r) => [String(r.p.id), r.p.st, num(r.p.aw), num(r.p.b), r.pinned])]);
      drawn = list;
      if (next !== sig) {
        sig = next;
        build(s, list, pills, expanded);
      }
      wake();
    }
    function build(s, list, pills, expanded) {
      const box = $('pt-list');
      let h = '';
      const players = Array.isArray(s.players) ? s.players : [];
      if (s.status === 'signed-out') h = '<div class="pt-msg">Sign in in the hub to see your friends here.</div>';
      else if (s.status !== 'live' && !players.length) {
        h = '<div class="pt-msg">' + (s.status === 'connecting' ? 'Connecting…' : 'Offline: reconnecting to the server…') + '</div>';
      } else if (!list.length) {
        h = '<div class="pt-msg">' + (players.length ? 'Nobody online right now.' : 'Add friends or join a room to see them here.') + '</div>';
      } else if (pills) {
        h = list.map(({ p, away }) => {
          const id = Math.round(num(p.id));
          let chip = '';
          if (live(p)) {
            chip = '<span class="pt-c" data-no-i18n title="' + U.esc(String(p.ti == null ? '' : p.ti)) + '">'
              + (p.st === 'playing' ? '▶' : '✓') + ' <span data-f="sc"></span></span>';
          } else if (away && p.st !== 'offline') chip = '<span class="pt-c">away ' + Math.round(num(p.aw)) + 'm</span>';
          else if (p.st === 'menu') chip = '<span class="pt-dot" title="in menus"></span>';
          return '<div class="pt-pill st-' + U.esc(String(p.st)) + '" data-id="' + id + '"><img class="pt-av" src="' + U.esc(avatar(p))
            + '" alt=""><span class="pt-n" data-no-i18n>' + U.esc(String(p.name == null ? '' : p.name)) + '</span>' + chip + '</div>';
        }).join('');
      } else {
        h = list.map(({ p, pinned, away }) => {
          const id = Math.round(num(p.id));
          return '<div class="pt-row st-' + U.esc(String(p.st)) + (pinned ? ' pinned' : '') + (away ? ' away' : '') + '" data-id="' + id + '">'
            + '<img class="pt-av" src="' + U.esc(avatar(p)) + '" alt=""><div class="pt-m"><div class="pt-l1"><span class="pt-n" data-no-i18n>'
            + U.esc(String(p.name == null ? '' : p.name)) + '</span><span class="pt-s">' + stateText(p, away) + '</span></div>'
            + (expanded ? '<div class="pt-l2" data-no-i18n><span data-f="map"></span><span data-f="md"></span><span data-f="ac"></span>'
              + '<span data-f="rk"></span><span data-f="gap"></span></div><div class="pt-pr"><i data-f="pr"></i></div>' : '')
            + '</div><div class="pt-v"><span data-f="sc"></span><span data-f="cb"></span></div>'
            + '<button type="button" class="pt-pin" data-pin="' + id + '" title="' + (pinned ? 'Unpin' : 'Pin to the top') + '">'
            + (pinned ? '★' : '☆') + '</button></div>';
        }).join('');
      }
      box.innerHTML = h;
      const keep = new Set(list.map((r) => String(r.p.id)));
      for (const k of [...glide.keys()]) if (!keep.has(k)) glide.delete(k);
    }
    function put(row, f, t) {
      const el = row.querySelector('[data-f="' + f + '"]');
      if (el && el.textContent !== t) el.textContent = t;
      return el;
    }
    // One pass: glide every drawn row's score and progress, write what changed; true while moving.
    function pass(t) {
      if (!drawn.length || document.hidden) return false;
      const dt = Math.min(Math.max(t - lastT, 0), 100);
      lastT = t;
      const k = 1 - Math.exp(-dt / 90);
      const s = st();
      const mine = s.mine && typeof s.mine === 'object' && s.mine.st !== 'menu' ? s.mine : null;
      const box = $('pt-list');
      let moving = false;
      for (const { p } of drawn) {
        const key = String(p.id);
        const ts = num(p.sc), tp = Math.min(Math.max(num(p.pr), 0), 1);
        let g = glide.get(key);
        if (!g) { g = { sc: ts, pr: tp }; glide.set(key, g); }
        g.sc += (ts - g.sc) * k;
        g.pr += (tp - g.pr) * k;
        if (Math.abs(ts - g.sc) < 1) g.sc = ts;
        if (Math.abs(tp - g.pr) < 0.0001) g.pr = tp;
        if (g.sc !== ts || g.pr !== tp) moving = true;
        const row = box.querySelector('[data-id="' + Math.round(num(p.id)) + '"]');
        if (!row) continue;
        const isLive = live(p);
        put(row, 'sc', isLive ? U.group(g.sc) : '');
        put(row, 'cb', isLive && p.cb != null && Number.isFinite(Number(p.cb)) ? U.group(p.cb) + 'x' : '');
        if (!row.querySelector('[data-f="map"]')) continue;
        put(row, 'map', p.ti ? String(p.ti) + ' [' + String(p.v == null ? '' : p.v) + ']' : '');
        put(row, 'md', p.md ? '+' + String(p.md).replace(/,/g, '') : '');
        put(row, 'ac', isLive && p.ac != null && Number.isFinite(Number(p.ac)) ? Number(p.ac).toFixed(2) + '%' : '');
        const same = drawn.filter((r) => live(r.p) && num(r.p.b) === num(p.b)).map((r) => num(r.p.sc));
        if (mine && num(mine.b) === num(p.b)) same.push(num(mine.sc));
        put(row, 'rk', isLive && same.length >= 2 ? '#' + (1 + same.filter((v) => v > ts).length) : '');
        const gapEl = put(row, 'gap', '');
        if (isLive && mine && num(mine.b) === num(p.b)) {
          const gap = Math.round(g.sc - num(mine.sc));
          put(row, 'gap', gap > 0 ? '+' + U.group(gap) : U.group(gap));
          gapEl.className = gap > 0 ? 'ahead' : 'behind';
        } else if (gapEl) gapEl.className = '';
        const bar = row.querySelector('[data-f="pr"]');
        const sx = 'scaleX(' + (isLive ? g.pr : 0).toFixed(4) + ')';
        if (bar && bar.style.transform !== sx) bar.style.transform = sx;
      }
      return moving;
    }
    const now = () => (typeof performance === 'object' && performance && typeof performance.now === 'function' ? performance.now() : Date.now());
    function frame() {
      rafId = 0;
      if (pass(now())) rafId = requestAnimationFrame(frame);
    }
    // The first pass after a wake measures from the wake, not from the last pass before the rest.
    function wake() {
      if (rafId || document.hidden) return;
      lastT = now();
      rafId = requestAnimationFrame(frame);
    }
    return {
      html: head('Friends') + '<div class="pt-list" id="pt-list"></div>',
      init() {
        appListen('party', (e) => {
          if (editing()) return;
          if (e && e.payload && typeof e.payload === 'object') state = e.payload;
          layout();
        });
        appListen('party-expand', () => { hotkey = !hotkey; layout(); });
        window.addEventListener('storage', (e) => { if (e.key === 'opts_party' || e.key === null) { sig = null; layout(); } });
        root.addEventListener('mouseenter', () => { hover = true; layout(); });
        root.addEventListener('mouseleave', () => { hover = false; layout(); });
        root.addEventListener('click', (e) => {
          const b = e.target && e.target.closest && e.target.closest('[data-pin]');
          if (!b) return;
          const id = b.getAttribute('data-pin');
          const o = Opts.get('party');
          const pins = Array.isArray(o.pins) ? o.pins.map((x) => String(x)) : [];
          const next = pins.includes(id) ? pins.filter((x) => x !== id) : pins.concat(id);
          Opts.set('party', { pins: next.map((x) => Number(x)) });
          sig = null;
          layout();
        });
        document.addEventListener('visibilitychange', () => wake());
        appEmit('party-request', {});
        layout();
      },
      draw() {},
      sim(t, playing) {
        const loop = t % 60000;
        const friend = (id, name, extra) => Object.assign({ id, name, avatar: '', friend: true, party: false }, extra);
        fake = playing ? {
          status: 'live', me: 1, mine: { st: 'playing', b: Sim.map.id, sc: Math.round(loop * 14) },
          players: [
            friend(11, 'Brisk', { st: 'playing', b: Sim.map.id, ti: Sim.map.title, v: Sim.map.diff, md: 'HD,DT', sc: Math.round(loop * 16), cb: Math.round(loop / 120), ac: 98.12, pr: loop / 60000 }),
            friend(12, 'Tallow', { st: 'playing', b: Sim.map.id, ti: Sim.map.title, v: Sim.map.diff, md: '', sc: Math.round(loop * 12), cb: Math.round(loop / 150), ac: 96.4, pr: loop / 60000 }),
            friend(13, 'Fennel', { st: 'menu' }),
            friend(14, 'Quillon', { st: 'offline' }),
          ],
        } : {
          status: 'live', me: 1, mine: null,
          players: [friend(11, 'Brisk', { st: 'menu' }), friend(12, 'Tallow', { st: 'menu' }),
            friend(13, 'Fennel', { st: 'menu', aw: 3 }), friend(14, 'Quillon', { st: 'offline' })],
        };
        layout();
      },
      load() {
        fake = null;
        state = EMPTY;
        glide = new Map();
        sig = null;
        layout();
        appEmit('party-request', {});
      },
    };
  })();

  // ---- layout elements ------------------------------------------------------------------------------
  // Display-only overlays of one value each; they redraw only when a frame arrives.
  const fin = (v) => v !== null && v !== undefined && v !== '' && typeof v !== 'boolean' && Number.isFinite(Number(v));
  const grouped = (v) => (fin(v) ? U.group(v) : '—');
  const one = (v) => String(Math.round(Number(v) * 10) / 10);
  const GRADE_COLOURS = { SS: '#ffd15c', S: '#ffd15c', A: '#88da20', B: '#58b8ff', C: '#c57bdb', D: '#ff6a6a' };
  function gradeOf(g) {
    const told = g && g.rank != null ? String(g.rank).toUpperCase() : '';
    if (['XH', 'SSH', 'X', 'SS', 'SH', 'S', 'A', 'B', 'C', 'D'].includes(told)) {
      const letter = ['XH', 'SSH', 'X', 'SS'].includes(told) ? 'SS' : told === 'SH' || told === 'S' ? 'S' : told;
      return { letter, silver: told.endsWith('H') };
    }
    const h = (g && g.hits) || {};
    const c300 = num(h['300']), c100 = num(h['100']), c50 = num(h['50']), miss = num(h['0']);
    const n = c300 + c100 + c50 + miss;
    if (n <= 0) return null;
    const r300 = c300 / n, r50 = c50 / n;
    let letter = 'D';
    if (r300 === 1) letter = 'SS';
    else if (r300 > 0.9 && r50 <= 0.01 && miss === 0) letter = 'S';
    else if ((r300 > 0.8 && miss === 0) || r300 > 0.9) letter = 'A';
    else if ((r300 > 0.7 && miss === 0) || r300 > 0.8) letter = 'B';
    else if (r300 > 0.6) letter = 'C';
    return { letter, silver: false };
  }
  function mapTime(f) {
    const t = (f && f.menu && f.menu.bm && f.menu.bm.time) || {};
    return { first: num(t.firstObj), end: num(t.full) || num(t.mp3), cur: num(t.current), mp3: t.mp3, full: t.full };
  }
  const lengthOf = (t) => (fin(t.mp3) && Number(t.mp3) > 0 ? U.clock(t.mp3) : fin(t.full) && Number(t.full) > 0 ? U.clock(t.full) : '');
  function srOf(stats) {
    for (const v of [stats.fullSR, stats.SR]) if (fin(v) && Number(v) > 0) return Number(v);
    return null;
  }
  const bmOf = (f) => (f && f.menu && f.menu.bm) || {};
  const metaOf = (f) => bmOf(f).metadata || {};
  const statsOf = (f) => bmOf(f).stats || {};
  const ppOf = (f) => (f && f.menu && f.menu.pp) || {};
  const str = (v) => (v == null ? '' : String(v));
  const cap = (t) => '<small class="el-cap" data-opt="label">' + t + '</small>';
  function element(cls, html, feed) {
    return {
      html: '<div class="el-body ' + cls + '">' + html + '</div>',
      init() { root.classList.add('el-w'); },
      feed,
      sim(t, playing) { feed(Sim.frame(playing ? 'play' : 'menu', t)); },
      load() { appEmit('tosu-request', {}); },
    };
  }
  const single = (cls, caption, value) => element('el-one ' + cls, '<b class="el-v" id="el-v">—</b>' + cap(caption),
    (f) => text($('el-v'), value((f && f.gameplay) || {}, f)));
  const elementDefs = {
    pp: single('el-pp', 'pp', (g) => grouped(g.pp && g.pp.current)),
    ppfc: single('el-pp', 'pp if FC', (g) => grouped(g.pp && g.pp.fc)),
    acc: single('el-acc', 'acc', (g) => (fin(g.accuracy) ? Number(g.accuracy).toFixed(2) + '%' : '—')),
    score: single('el-score', 'score', (g) => grouped(g.score)),
    miss: single('el-miss', 'miss', (g) => grouped(g.hits && g.hits['0'])),
    ur: single('el-ur', 'UR', (g) => (g.hits && fin(g.hits.unstableRate) ? Number(g.hits.unstableRate).toFixed(2) : '—')),
    combo: element('el-one el-combo', '<b class="el-v"><span id="el-v">—</span><span class="el-max" data-opt="max" id="el-max"></span></b>' + cap('combo'), (f) => {
      const c = ((f && f.gameplay) || {}).combo || {};
      text($('el-v'), fin(c.current) ? U.group(c.current) + 'x' : '—');
      text($('el-max'), fin(c.max) ? ' / ' + U.group(c.max) + 'x' : '');
    }),
    hits: element('el-hits', [['300', 'h300', '300'], ['100', 'h100', '100'], ['50', 'h50', '50'], ['0', 'hmiss', 'miss']]
      .map(([k, part, name]) => '<div class="el-hit ' + part + '" data-opt="' + part + '"><b id="el-h' + k + '">0</b>' + cap(name) + '</div>').join(''), (f) => {
      const h = (((f && f.gameplay) || {}).hits) || {};
      for (const k of ['300', '100', '50', '0']) text($('el-h' + k), grouped(h[k]));
    }),
    grade: element('el-one el-grade', '<b class="el-v" id="el-v">—</b>' + cap('grade'), (f) => {
      const g = gradeOf((f && f.gameplay) || {});
      const v = $('el-v');
      text(v, g ? g.letter : '—');
      const c = g ? (g.silver ? '#dfe3ea' : GRADE_COLOURS[g.letter]) : '';
      if (v.style.color !== c) v.style.color = c;
    }),
    hiterr: element('el-one el-hiterr', '<b class="el-v" id="el-v">—</b><small class="el-cap" data-opt="label" id="el-cap">hit error</small>', (f) => {
      const e = (((f && f.gameplay) || {}).err) || {};
      const m = fin(e.mean) ? Number(e.mean) : null;
      text($('el-v'), m === null ? '—' : (m > 0 ? '+' : '') + m.toFixed(1) + ' ms');
      text($('el-cap'), m !== null && m <= -0.05 ? 'early' : m !== null && m >= 0.05 ? 'late' : 'hit error');
    }),
    progress: element('el-progress', '<div class="el-bar"><i id="el-fill"></i></div><div class="el-times" data-opt="time"><span id="el-t0">0:00</span><span id="el-t1">-0:00</span></div>', (f) => {
      const t = mapTime(f);
      const p = t.end > t.first ? Math.min(Math.max((t.cur - t.first) / (t.end - t.first), 0), 1) : 0;
      const w = (p * 100).toFixed(2) + '%';
      if ($('el-fill').style.width !== w) $('el-fill').style.width = w;
      text($('el-t0'), U.clock(Math.max(0, t.cur - t.first)));
      text($('el-t1'), '-' + U.clock(Math.max(0, t.end - Math.max(t.cur, t.first))));
    }),
    mods: element('el-mods', '<span id="el-mods" class="muted">No mods</span>', (f) => {
      const pairs = Mods.list(f && f.menu ? f.menu.mods : null);
      const key = pairs.join(',');
      const box = $('el-mods');
      if (box.__key === key) return;
      box.__key = key;
      box.className = pairs.length ? '' : 'muted';
      box.innerHTML = pairs.length ? pairs.map((m) => '<span class="md md-' + U.esc(m) + '">' + U.esc(m) + '</span>').join('') : 'No mods';
    }),
    stars: element('el-stars', '<b class="el-v" id="el-sr">★ —</b><small data-opt="base" id="el-base"></small><small data-opt="aimspeed" id="el-as"></small>', (f) => {
      const s = statsOf(f);
      const sr = srOf(s);
      const v = $('el-sr');
      text(v, sr === null ? '★ —' : '★ ' + sr.toFixed(2));
      const c = sr === null ? '' : U.starColor(sr);
      if (v.style.color !== c) v.style.color = c;
      text($('el-base'), sr !== null && fin(s.baseSR) && Math.abs(Number(s.baseSR) - sr) >= 0.01 ? '★ ' + Number(s.baseSR).toFixed(2) + ' without mods' : '');
      text($('el-as'), fin(s.aim) && fin(s.speed) ? 'aim ' + Number(s.aim).toFixed(2) + ' · speed ' + Number(s.speed).toFixed(2) : '');
    }),
    title: element('el-title', '<b id="el-ti" data-no-i18n>—</b><span data-opt="artist" id="el-ar" data-no-i18n></span><span data-opt="diff" id="el-df" data-no-i18n></span><span data-opt="mapper">mapped by <span id="el-mp" data-no-i18n></span></span>', (f) => {
      const m = metaOf(f);
      text($('el-ti'), str(m.title) || '—');
      text($('el-ar'), str(m.artist));
      text($('el-df'), m.difficulty ? '[' + str(m.difficulty) + ']' : '');
      text($('el-mp'), str(m.mapper));
    }),
    mapstats: element('el-stats', [['ar', 'AR'], ['cs', 'CS'], ['od', 'OD'], ['hp', 'HP'], ['bpm', 'BPM'], ['len', 'length']]
      .map(([k, name]) => '<div class="el-st" data-opt="' + k + '"><b id="el-' + k + '">—</b>' + cap(name) + '</div>').join(''), (f) => {
      const s = statsOf(f);
      for (const k of ['AR', 'CS', 'OD', 'HP']) text($('el-' + k.toLowerCase()), fin(s[k]) ? one(s[k]) : '—');
      text($('el-bpm'), fin(s.BPM) ? String(Math.round(Number(s.BPM))) : '—');
      text($('el-len'), lengthOf(mapTime(f)) || '—');
    }),
    mapinfo: element('el-card', '<div class="el-cover" data-opt="cover" id="el-cover"></div><div class="el-cbody" data-ord="body">'
      + '<b id="el-ti" data-no-i18n>—</b><span id="el-ar" data-no-i18n></span><span><span id="el-df" data-no-i18n></span><span id="el-mpw"> · mapped by <span id="el-mp" data-no-i18n></span></span></span>'
      + '<div class="el-row"><span id="el-sr"></span><span id="el-len"></span><span id="el-bpm"></span><span data-opt="status" id="el-status"></span></div>'
      + '<div class="el-row" data-opt="pp" id="el-pp"></div><div class="el-row muted" data-opt="stats" id="el-stats"></div></div>', (f) => {
      const bm = bmOf(f), m = metaOf(f), s = statsOf(f), pp = ppOf(f);
      const set = Math.round(num(bm.set));
      const url = set > 0 ? 'url("' + U.cover(set, 'cover') + '")' : '';
      const cover = $('el-cover');
      if (cover.__url !== url) { cover.__url = url; cover.style.backgroundImage = url; }
      text($('el-ti'), str(m.title) || '—');
      text($('el-ar'), str(m.artist));
      text($('el-df'), m.difficulty ? '[' + str(m.difficulty) + ']' : '');
      text($('el-mp'), str(m.mapper));
      $('el-mpw').hidden = !m.mapper;
      const sr = srOf(s);
      const srEl = $('el-sr');
      text(srEl, sr === null ? '' : '★ ' + sr.toFixed(2));
      const c = sr === null ? '' : U.starColor(sr);
      if (srEl.style.color !== c) srEl.style.color = c;
      text($('el-len'), lengthOf(mapTime(f)));
      text($('el-bpm'), fin(s.BPM) ? Math.round(Number(s.BPM)) + ' BPM' : '');
      const st = m.title ? U.mapStatus(f) : { label: '' };
      const stEl = $('el-status');
      text(stEl, st.label ? (st.gives ? '✓ ' : '✕ ') + st.label : '');
      const cls = st.label ? (st.gives ? 'ok' : 'no') : '';
      if (stEl.className !== cls) stEl.className = cls;
      text($('el-pp'), [['100', 'SS'], ['98', '98%'], ['95', '95%']].map(([k, n]) => n + ' ' + (fin(pp[k]) ? U.group(pp[k]) + 'pp' : '—')).join(' · '));
      text($('el-stats'), ['AR', 'CS', 'OD', 'HP'].filter((k) => fin(s[k])).map((k) => k + ' ' + one(s[k])).join(' · '));
    }),
    mappp: element('el-mappp', [['fc', 'if FC'], ['a100', 'SS'], ['a99', '99%'], ['a98', '98%'], ['a97', '97%'], ['a95', '95%']]
      .map(([k, n]) => '<div class="el-pr" data-opt="' + k + '" id="el-r' + k + '"><small>' + n + '</small><b id="el-' + k + '">—</b></div>').join(''), (f) => {
      const pp = ppOf(f);
      const g = (f && f.gameplay) || {};
      const fcPp = g.pp && g.pp.fc;
      text($('el-fc'), fin(fcPp) ? U.group(fcPp) + 'pp' : '—');
      $('el-rfc').classList.toggle('el-off', !(f && f.menu && f.menu.state === 2));
      for (const k of ['100', '99', '98', '97', '95']) text($('el-a' + k), fin(pp[k]) ? U.group(pp[k]) + 'pp' : '—');
    }),
  };

  const GadgetDef = Object.assign({ session, chase, keys, chat, stream, playlist, party }, elementDefs);
  const def = Object.prototype.hasOwnProperty.call(GadgetDef, label) ? GadgetDef[label] : null;
  if (!def) return;
  root.innerHTML = def.html;
  if (def.init) def.init();
  window.__feed = (f) => {
    const t = Date.now() % 90000;
    const playing = !f || !f.menu || f.menu.state === 2;
    if (def.sim) def.sim(t, playing);
    if (label !== 'keys' && def.draw) def.draw();
  };
  window.__endSim = () => { if (def.load) def.load(); };
  const loop = () => {
    if (!document.hidden && !editing() && def.draw) {
      try { def.draw(); } catch (e) { /* the next pass draws again */ }
    }
    setTimeout(loop, U.fps(label, 400));
  };
  loop();
  Tosu.on((f) => { if (!editing() && def.feed) def.feed(f); });
})();
