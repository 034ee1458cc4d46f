// The small overlays, one page for all: the window's label picks the definition that this copy
// draws (session stats, chase, keys & UR, room chat, stream chat). Each definition keeps its real
// state apart from the made-up state of the layout editor's preview, so that nothing made up is
// left on screen when the preview ends and the session's own figures survive it.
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
    function load() {
      fake = null;
      const map = real.map;
      if (map == null || !Auth.token || busy || editing()) { draw(); return; }
      busy = true;
      Auth.api('/api/app/map/' + encodeURIComponent(String(map))).then((r) => {
        if (real.map === map && r && typeof r === 'object') real.reply = r;
      }, () => { /* no reply: the sign-in or waiting texts show */ }).finally(() => { busy = false; draw(); });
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

  const GadgetDef = { session, chase, keys, chat, stream };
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
