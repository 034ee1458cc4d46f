// The Watch tab: the hub's one spectating socket, publishing the player's own play, sharing it
// and the Your stream page, watching players and matches live, and the theater that also plays
// match recordings and replay files. The socket's state machine (WatchSocket) has no page of its
// own, so node tests drive it with a fake socket and clock.
//
// Rooms, in the order they stand, each an inner module whose head ("==== [room]", to search for)
// says what it is and which rooms it uses; beside each, what it gives the others:
//   Basics         [basics]        hasDoc, num, esc, enc
//   Socket         [socket]        chFor, logLine, WatchSocket, clipAround, clipEdge, leftText,
//                                  clockOf, liveFor
//   Hub            [hub]           W, T, APP, invoke, listen, emit, say, AUTH, UU, api, token,
//                                  store, log, byId, setHtml, setText, setProp, fmt, clientName,
//                                  dayOf, Audio, wsUrl, me, conn
//   Publishing     [publishing]    pub, rateFor, hz, keys, startCursor, stopCursor, listenBatches,
//                                  publish, unpublish, sendMeta, setClient, frame, duel, own,
//                                  runTick
//   Sharing        [sharing]       share, idleCh, goIdle, onPresence, popupsOn, feedLine, feedSoon,
//                                  onWatchers, chatPop, takeReqs, loadStream
//   Identity       [identity]      whoAmI
//   Routing        [routing]       route
//   Maps           [maps]          maps, loadMap, mapP, songLoader, paint, sound
//   Lists          [lists]         TEAM, STATUS, lists, watch, ownChat, reqs, watchChat, shown,
//                                  readLists, kindOf, mapLine, drawList
//   LivePlayer     [live-player]   entryOf, startWatching, stopWatching, follow, watchPacket,
//                                  onWatchMeta, mapView, barRow, byBest, drawChips, floatLine
//   Theater        [theater]       th, prefs, SPEEDS, openTheater, closeTheater, setFull,
//                                  drawTheater, drawControls, savePrefs, drawMenu
//   Clips          [clips]         canClip, CR, drawClip, wireHandles, drawTicks, markClip,
//                                  saveClip
//   Controls       [controls]      toggleView, drawLook, toggleAbout, theaterClick, pushTrail,
//                                  takeTrail, wake, onKey
//   ReplayPlayer   [replay-player] rep, closeReplay, replayLoop, storyboardOf, chooseRec,
//                                  drawReplayBits, videoDesc, exportVideo, justPlay, describe,
//                                  namesOf, attachAbout, copyLink
//   ReplayOpen     [replay-open]   openCode, openRec, openOsr
//   Keep           [keep]          drawKeep, copyFileLink
//   StreamPage     [stream-page]   preview, previewTick, drawStream
//   Styles         [styles]        style
//   Start          [start]         start; and sets the page globals __spectate, __spectateReplay
// Beside it, in files of their own: the chat (spectate-chat.js), the map requests (stream-reqs.js),
// the list's moving pictures (watch-live.js), a replay's page (watch-about.js), what to watch next
// (watch-next.js) and a reel's board (reel-view.js).
(function () {
  'use strict';

  // ==== [basics] Basics ========================================================================
  // Small helpers every room uses. Uses no other room.
  const Basics = (() => {
    const hasDoc = typeof window !== 'undefined' && typeof document !== 'undefined';
    const num = (v) => typeof v === 'number' && Number.isFinite(v);
    const esc = (s) => U.esc(s);
    const enc = encodeURIComponent;
    return { hasDoc, num, esc, enc };
  })();

  // ==== [socket] The socket ======================================================================
  // WatchSocket, the spectating socket's state machine, and the clip and clock sums node tests use.
  // Uses Basics.
  const Socket = (() => {
    const { num } = Basics;
    // "F-" and digits only is a player's own channel; any other code is a match.
    function chFor(code) {
      const c = String(code || '');
      return /^F-\d+$/.test(c) ? 'user:' + c.slice(2) : 'duel:' + c;
    }

    // What the log keeps of a message: never other players' chat lines.
    function logLine(text, m) {
      if (m && m.t === 'chatlog') return 'server: {"t":"chatlog","ch":' + JSON.stringify(String(m.ch || '')) + ',"lines":' + (Array.isArray(m.msgs) ? m.msgs.length : 0) + '}';
      return 'server: ' + String(text).slice(0, 160);
    }
    const UNLOGGED = new Set(['pong', 'st', 'chat', 'viewers']);

    // One connection to the service's spectating socket.
    // o: { WebSocket, url(), token(), now(), setTimeout, clearTimeout, setInterval, log(line),
    //      onHello(), onMeta(forced), onCfg(), onMessage(m), onPacket(from, packet, bytes) }
    class WatchSocket {
      constructor(o) {
        this.o = o;
        this.ws = null;
        this.ready = false;
        this.wantPub = '';
        this.wantSubs = new Map();
        this.batchMs = 250;
        this.maxHz = 120;
        this.retry = 0;
        this.off = 0;
        this.synced = false;
        this.rtts = [];
        this.hist = [];
        this.ping = 0;
        this.reT = null;
        this.kicks = [];
        this.beat = null;
      }

      wanted() { return !!this.wantPub || this.wantSubs.size > 0; }
      now() { return this.o.now(); }
      log(line) { try { this.o.log(line); } catch (e) { /* logging never fails a caller */ } }

      connect() {
        if (this.ws || !this.o.token() || !this.wanted()) return;
        this.o.clearTimeout(this.reT);
        this.reT = null;
        if (!this.beat) this.beat = this.o.setInterval(() => { if (this.ready) this.wsSend({ t: 'ping', c: this.now() }); }, 3000);
        const url = this.o.url();
        let ws;
        try { ws = new this.o.WebSocket(url); } catch (e) { this.log('connecting to ' + url); this.closed(1006, String(e && e.message || e)); return; }
        this.ws = ws;
        ws.binaryType = 'arraybuffer';
        this.log('connecting to ' + url);
        ws.onopen = () => {
          if (this.ws !== ws) return;
          this.log('socket open, signing in');
          ws.send(JSON.stringify({ t: 'auth', token: this.o.token() || '' }));
        };
        ws.onmessage = (e) => { if (this.ws === ws) this.incoming(e.data); };
        ws.onerror = () => { if (this.ws === ws) this.log('socket error: the server could not be reached'); };
        ws.onclose = (e) => { if (this.ws === ws) this.closed(e && e.code, e && e.reason); };
      }

      // The socket is gone: nothing is signed in on it and no kick waits for it.
      forget() {
        this.ws = null;
        this.ready = false;
        for (const k of this.kicks) this.o.clearTimeout(k);
        this.kicks = [];
      }

      closed(code, reason) {
        this.log('socket closed (' + (code == null ? '' : code) + ' ' + (reason || '') + ')');
        this.forget();
        if (!this.wanted()) return;
        const wait = Math.min(15000, 1000 * Math.pow(2, this.retry));
        this.retry++;
        this.o.clearTimeout(this.reT);
        this.reT = this.o.setTimeout(() => { this.reT = null; this.connect(); }, wait);
      }

      incoming(data) {
        if (typeof data !== 'string') {
          const C = typeof CursorCodec !== 'undefined' ? CursorCodec : null;
          const u = C ? C.unwrap(data) : null;
          if (!u) return;
          try { this.o.onPacket(u.from, u.packet, u.packet.length + 5); } catch (e) { /* a bad packet */ }
          return;
        }
        let m;
        try { m = JSON.parse(data); } catch (e) { return; }
        if (!m || typeof m !== 'object') return;
        if (!UNLOGGED.has(m.t)) this.log(logLine(data, m));
        if (m.t === 'hello') this.hello(m);
        else if (m.t === 'pong') this.pong(m, this.now());
        else if (m.t === 'cfg') { this.batchMs = m.batch_ms > 0 ? m.batch_ms : 250; if (this.o.onCfg) this.o.onCfg(); }
        else if (this.o.onMessage) this.o.onMessage(m);
      }

      hello(m) {
        this.ready = true;
        this.retry = 0;
        this.batchMs = num(m.batch_ms) && m.batch_ms > 0 ? m.batch_ms : 250;
        this.maxHz = num(m.max_hz) && m.max_hz > 0 ? m.max_hz : 120;
        if (this.o.onHello) this.o.onHello();
        this.sync();
        for (const at of [0, 250, 500, 750]) {
          this.kicks.push(this.o.setTimeout(() => { if (this.ready) this.wsSend({ t: 'ping', c: this.now() }); }, at));
        }
      }

      sync() {
        if (!this.ready) return;
        if (this.wantPub) {
          this.wsSend({ t: 'pub', ch: this.wantPub });
          if (this.o.onMeta) this.o.onMeta(true);
        }
        for (const [ch, src] of this.wantSubs) this.wsSend(src ? { t: 'sub', ch, src } : { t: 'sub', ch });
      }

      wsSend(m) {
        const ws = this.ws;
        if (!this.ready || !ws || (ws.readyState !== undefined && ws.readyState !== 1)) return false;
        try { ws.send(typeof m === 'string' ? m : JSON.stringify(m)); return true; } catch (e) { return false; }
      }

      sendBytes(bytes) {
        const ws = this.ws;
        if (!this.ready || !ws || ws.readyState !== 1) return false;
        if ((ws.bufferedAmount || 0) >= 65536) return false;
        try { ws.send(bytes); return true; } catch (e) { return false; }
      }

      buffered() { return this.ws ? this.ws.bufferedAmount || 0 : 0; }

      close() {
        if (this.wanted()) return;
        this.o.clearTimeout(this.reT);
        this.reT = null;
        const ws = this.ws;
        if (!ws) return;
        this.forget();
        try { ws.close(); } catch (e) { /* already closed */ }
        this.log('socket closed (1000 nothing is watched or sent)');
      }

      serverNow() { return this.now() + this.off; }

      offAt(ms) {
        for (let i = this.hist.length - 1; i >= 0; i--) if (this.hist[i].at <= ms) return this.hist[i].off;
        return this.off;
      }

      pong(m, now) {
        const rt = now - Number(m.c);
        if (!(rt >= 0 && rt <= 5000) || !num(Number(m.s))) return;
        const off = Number(m.s) + rt / 2 - now;
        this.rtts.push({ rt, off });
        if (this.rtts.length > 8) this.rtts.shift();
        let best = this.rtts[0];
        for (const r of this.rtts) if (r.rt < best.rt) best = r;
        this.ping = Math.round(rt);
        if (!this.synced || Math.abs(best.off - this.off) > 5) {
          this.off = best.off;
          this.hist.push({ at: now, off: best.off });
          if (this.hist.length > 8) this.hist.shift();
        }
        this.synced = true;
      }
    }

    // A clip marked at a position: the 20 s before it and the 10 s after, at least a second long.
    function clipAround(pos, length) {
      const b0 = Math.min(length, Math.max(pos, 0) + 10000);
      const a = Math.max(0, b0 - 30000);
      return { a, b: Math.max(b0, Math.min(length, a + 1000)) };
    }
    // A clip's edge dragged: the start between 0 and the end less a second, the end between the
    // start plus a second and the length.
    function clipEdge(clip, which, to, length) {
      if (which === 'a') return { a: Math.min(Math.max(0, to), clip.b - 1000), b: clip.b };
      return { a: clip.a, b: Math.max(clip.a + 1000, Math.min(length, to)) };
    }

    // How long a mute still holds.
    function leftText(until, now) {
      if (!until) return 'until you take it back';
      const m = Math.max(1, Math.round((until - now) / 60000));
      return m < 60 ? m + ' min left' : m < 1440 ? Math.round(m / 60) + ' h left' : Math.round(m / 1440) + ' d left';
    }
    // How long the stream has been on.
    // "14:05": the hour and minute of a moment on this PC's clock, both two-digit.
    function clockOf(ms) {
      const d = new Date(ms);
      return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
    }
    function liveFor(since, now) {
      const m = Math.max(1, Math.floor((now - since) / 60000));
      return m < 60 ? m + ' min' : Math.floor(m / 60) + ' h ' + (m % 60) + ' min';
    }
    return { WatchSocket, chFor, logLine, clipAround, clipEdge, leftText, liveFor, clockOf };
  })();

  if (typeof module === 'object' && module && module.exports) module.exports = Socket;
  if (!Basics.hasDoc || window.__spectateNoHub) return;

  // ==== [hub] The hub ============================================================================
  // The page's globals, the translator, stored choices and the one socket the tab keeps open.
  // Uses Basics, Socket, Publishing, Routing, LivePlayer.
  const Hub = (() => {
    const { num } = Basics;
    const { WatchSocket } = Socket;
    const W = window;
    // The translator looks texts up without their outer blanks and answers without them; the
    // blanks that join these pieces to names and numbers stay.
    const T = (s) => {
      if (typeof W.t !== 'function') return s;
      const r = W.t(s);
      if (typeof s !== 'string' || typeof r !== 'string' || r === s) return r;
      const m = /^(\s*)[\s\S]*?(\s*)$/.exec(s);
      return m[1] + r.trim() + m[2];
    };
    const APP = () => W.__APP__ || null;
    const invoke = (cmd, args) => { const a = APP(); return a && a.core ? a.core.invoke(cmd, args) : Promise.reject('no app'); };
    const listen = (name, fn) => { const a = APP(); if (a && a.event) a.event.listen(name, fn).catch(() => {}); };
    const emit = (name, payload) => { const a = APP(); if (a && a.event) { try { const p = a.event.emit(name, payload); if (p && p.catch) p.catch(() => {}); } catch (e) { /* no bus */ } } };
    const say = (text, bad) => { if (typeof W.__say === 'function') W.__say(text, bad); };
    // shared.js keeps Auth and U as the page's own lexical globals, not window properties.
    const AUTH = () => (typeof Auth !== 'undefined' ? Auth : W.Auth);
    const UU = () => (typeof U !== 'undefined' ? U : W.U);
    const api = (p, o) => AUTH().api(p, o);
    const token = () => { try { const a = AUTH(); return a && a.token ? a.token : ''; } catch (e) { return ''; } };
    const store = {
      get(k) { try { return W.localStorage.getItem(k); } catch (e) { return null; } },
      set(k, v) { try { W.localStorage.setItem(k, v); } catch (e) { /* private mode */ } },
      del(k) { try { W.localStorage.removeItem(k); } catch (e) { /* private mode */ } },
    };
    const log = (line) => { invoke('debug_log', { line }).catch(() => {}); };
    const byId = (id) => document.getElementById(id);
    const setHtml = (node, html) => { if (node && node.__html !== html) { node.innerHTML = html; node.__html = html; } };
    const setText = (node, text) => { if (node && node.textContent !== text) node.textContent = text; };
    const setProp = (node, key, value) => { if (node && node[key] !== value) node[key] = value; };
    const fmt = (n) => (num(Number(n)) ? Math.round(Number(n)).toLocaleString('en') : '—');
    const clientName = (c) => (c === 'lazer' ? 'osu!lazer' : c === 'stable' ? 'osu!stable' : '');
    // A day as the app writes dates ("Mar 1, 2026" in the app's language); empty when there is none.
    const dayOf = (at) => {
      const ms = num(at) ? at : typeof at === 'string' ? Date.parse(at) : NaN;
      if (!num(ms)) return '';
      try { return new Date(ms).toLocaleDateString((W.I18N && W.I18N.lang) || undefined, { day: 'numeric', month: 'short', year: 'numeric' }); } catch (e) { return ''; }
    };
    const Audio = () => (W.SpectateAudio && W.SpectateAudio.shared) || null;
    const wsUrl = () => String((W.CONFIG && W.CONFIG.BACKEND_URL) || '').replace(/^http/, 'ws') + '/ws/watch';

    const me = { id: 0, name: '', admin: false };

    const conn = new WatchSocket({
      WebSocket: W.WebSocket, url: wsUrl, token, now: () => Date.now(),
      setTimeout: (f, ms) => W.setTimeout(f, ms), clearTimeout: (t) => W.clearTimeout(t), setInterval: (f, ms) => W.setInterval(f, ms),
      log, onMeta: (forced) => Publishing.sendMeta(forced), onCfg: () => { if (Publishing.pub.sampling) Publishing.startCursor(); },
      onMessage: (m) => Routing.route(m), onPacket: (from, packet, bytes) => LivePlayer.watchPacket(from, packet, bytes),
    });
    Object.defineProperty(conn.o, 'WebSocket', { get: () => W.WebSocket });
    return {
      W, T, APP, invoke, listen, emit, say, AUTH, UU, api, token, store, log, byId, setHtml, setText,
      setProp, fmt, clientName, dayOf, Audio, wsUrl, me, conn,
    };
  })();

  // ==== [publishing] Publishing ==================================================================
  // The player's own play sent on the socket: cursor batches, the map clock, numbers, runs, duels.
  // Uses Basics, Hub, Sharing, StreamPage.
  const Publishing = (() => {
    const { num } = Basics;
    const { W, invoke, listen, token, store, log, me, conn } = Hub;
    const pub = {
      doing: 2, lastSong: null, lastMoved: 0, mods: '', client: '', map: '', bid: 0, sid: 0, scr: null,
      lastMetaKey: null, seq: 0, memo: { last: null }, sampling: false, listening: false, batches: 0, sentPacket: false,
      rep: { key: null, at: 0, n: 0, errSent: 0, lastMt: null, lastMtAt: 0, firstSent: false },
      clk: { on: false, trusted: false, base: 0 }, watchers: 0, names: [], log: false,
    };
    const quiet = () => conn.wantPub.startsWith('user:') && pub.watchers === 0 && !pub.log;
    // The mods' clock rate, read acronym by acronym ("DC" inside osu!lazer's "HDCL" is no Daycore).
    const rateFor = (mods) => W.Mods.speed(mods).rate;
    function hz() { const v = Number(store.get('spec_hz')); return [60, 120, 240].includes(v) ? v : 120; }
    function keys() {
      try { const k = JSON.parse(store.get('osu_keys')); return Array.isArray(k) && k.length === 2 && k.every((x) => typeof x === 'string' && x) ? k : null; } catch (e) { return null; }
    }

    function startCursor() {
      pub.sampling = true;
      const args = { hz: Math.min(hz(), conn.maxHz), batchMs: conn.batchMs };
      const k = keys();
      if (k) args.keys = k;
      invoke('cursor_start', args).catch((e) => log('cursor_start FAILED: ' + e));
    }
    function stopCursor() {
      if (!pub.sampling) return;
      pub.sampling = false;
      invoke('cursor_stop', {}).catch(() => {});
    }
    function listenBatches() {
      if (pub.listening) return;
      pub.listening = true;
      listen('cursor-batch', (e) => batch(e && e.payload));
    }

    function publish(ch) {
      if (!ch || ch === conn.wantPub) return;
      conn.wantPub = ch;
      conn.connect();
      conn.sync();
      listenBatches();
      startCursor();
      StreamPage.drawStream();
    }
    function unpublish() {
      if (!conn.wantPub) return;
      const was = conn.wantPub;
      if (conn.ready) conn.wsSend({ t: 'unpub' });
      conn.wantPub = '';
      if (!StreamPage.preview.on) stopCursor();
      if (!was.startsWith('user:') && Sharing.share.on) Sharing.goIdle();
      else conn.close();
      StreamPage.drawStream();
    }

    function batch(samples) {
      if (!Array.isArray(samples)) return;
      pub.batches++;
      if (pub.batches === 1) log('first batch from the game: ' + samples.length + ' samples');
      if (!StreamPage.preview.on && (!conn.ready || !conn.wantPub)) return;
      const list = samples.filter((s) => Array.isArray(s) && s.length >= 4).map((s) => ({
        t: ((Math.round(s[0] + conn.offAt(s[0])) % 4294967296) + 4294967296) % 4294967296,
        x: s[1], y: s[2], k: (s[3] & 15) | (pub.doing << 4),
      }));
      const kept = CursorCodec.thin(list, pub.memo, pub.doing === 2);
      if (!kept.length) return;
      const out = conn.ready && !!conn.wantPub && !quiet();
      for (const p of CursorCodec.encode(kept, pub.seq)) {
        pub.seq = (pub.seq + 1) % 65536;
        if (StreamPage.preview.on && StreamPage.preview.viewer) { const d = CursorCodec.decode(p); if (d) StreamPage.preview.viewer.feed(me.id, d, p.length + 5); }
        if (out && conn.buffered() < 65536 && conn.sendBytes(p)) {
          if (!pub.sentPacket) { pub.sentPacket = true; log('first packet sent to the server (' + p.length + ' bytes)'); }
        }
      }
    }

    function runInfo() {
      const R = W.Run && W.Run.state;
      if (!R || !R.category) return null;
      const s = R.status;
      if (!['armed', 'running', 'finished', 'verified', 'failed'].includes(s)) return null;
      if (s !== 'running' && s !== 'armed') {
        const at = R.endedAt || R.startedAt;
        if (!num(at) || Date.now() - at > 15 * 60000) return null;
      }
      let pp = 0;
      try { pp = Number(W.Run.live()) || 0; } catch (e) { pp = 0; }
      const c = R.category;
      const plays = Array.isArray(R.plays) ? R.plays : [];
      const pair = (p) => [String(p.title || '').slice(0, 60), Math.round(Number(p.pp) || 0)];
      const clock = s === 'running' || s === 'armed' ? R.playMs : (num(R.finalMs) ? R.finalMs : R.playMs);
      return {
        s, k: c.kind === 'timed' ? 'timed' : 'target', t: c.kind === 'timed' ? 0 : Number(c.target_pp) || 0,
        l: c.kind === 'timed' ? Number(c.limit_min) || 0 : 0, v: c.variant === 'nm' || c.variant === 'rx' ? c.variant : '',
        m: c.mode || 'osu', ms: Math.round(Number(clock) || 0), pp: Math.round(pp * 10) / 10, n: plays.length,
        top: plays.slice().sort((a, b) => (b.pp || 0) - (a.pp || 0)).slice(0, 3).map(pair), maps: plays.slice(-30).map(pair),
      };
    }
    function sendMeta(forced) {
      const run = runInfo();
      const key = [pub.mods, pub.client, pub.bid, pub.scr].join('|') + '|' +
        (run ? [run.s, run.pp, run.n, quiet() ? 0 : Math.floor(run.ms / 1000)].join(',') : '');
      if (!conn.ready || !conn.wantPub) return;
      if (!forced && key === pub.lastMetaKey) return;
      pub.lastMetaKey = key;
      const m = { t: 'meta', mods: pub.mods, client: pub.client, map: pub.map, bid: pub.bid, sid: pub.sid, scr: pub.scr, run };
      if (run && quiet()) m.run = Object.assign({}, run, { ms: 0 });
      conn.wsSend(m);
    }
    const setClient = (running, stable) => { if (running) { pub.client = stable ? 'stable' : 'lazer'; sendMeta(false); } };

    function forgetPlay() { pub.clk.on = false; pub.clk.trusted = false; pub.rep.lastMt = null; }

    function frame(f) {
      if (!f || typeof f !== 'object') { forgetPlay(); return; }
      const menu = f.menu || {};
      const bm = menu.bm || {};
      const now = Date.now();
      if (menu.state !== 2) { pub.doing = 2; pub.lastSong = null; }
      else {
        const cur = bm.time && bm.time.current;
        if (cur !== pub.lastSong) { pub.lastSong = cur; pub.lastMoved = now; }
        pub.doing = now - pub.lastMoved > 400 ? 1 : 0;
      }
      const bid = Number(bm.id) || 0;
      let changed = false;
      if (bid !== pub.bid) {
        pub.bid = bid; pub.sid = Number(bm.set) || 0;
        const md = bm.metadata || {};
        pub.map = bid ? [md.artist, md.title].filter(Boolean).join(' - ') + (md.difficulty ? ' [' + md.difficulty + ']' : '') : '';
        changed = true;
      }
      let mods = String((menu.mods && menu.mods.str) || '').toUpperCase().replace(/[^A-Z0-9]/g, '');
      if (mods === 'NM') mods = '';
      if (mods !== pub.mods) { pub.mods = mods; changed = true; }
      if (menu.state !== undefined && menu.state !== pub.scr) { pub.scr = menu.state; changed = true; }
      if (changed) sendMeta(false);
      report(f, now);
    }

    function mapClock(f, now) {
      if (!pub.clk.on) { pub.clk = { on: true, trusted: false, base: U.hitCount(f), at: now }; }
      const cur = f.menu && f.menu.bm && f.menu.bm.time && f.menu.bm.time.current;
      if (!num(cur)) return null;
      return U.clockTrusted(pub.clk, f) ? Math.round(cur) : null;
    }

    function report(f, now) {
      if (!f.menu || f.menu.state !== 2) { forgetPlay(); return; }
      const live = conn.ready && !!conn.wantPub;
      const mt = mapClock(f, now);
      if ((!live && !StreamPage.preview.on) || !f.gameplay) return;
      const g = f.gameplay;
      const ko = g.keyOverlay || {};
      const kk = ['k1', 'k2', 'm1', 'm2'];
      const hits = g.hits || {};
      const r = {
        at: Math.round(now + conn.off), mt,
        k: kk.map((k) => Number(ko[k] && ko[k].count) || 0),
        kp: kk.reduce((b, k, i) => b | (ko[k] && ko[k].isPressed ? 1 << i : 0), 0),
        h: ['300', '100', '50', '0'].map((k) => Number(hits[k]) || 0), sb: Number(hits.sliderBreaks) || 0,
        c: Number(g.combo && g.combo.current) || 0, sc: Number(g.score) || 0, a: Math.round((Number(g.accuracy) || 0) * 100) / 100,
        ur: Math.round((Number(hits.unstableRate) || 0) * 10) / 10, mc: Number(g.combo && g.combo.max) || 0,
        pp: Math.round((Number(g.pp && g.pp.current) || 0) * 10) / 10,
      };
      const err = g.err;
      if (!err || !num(err.n) || err.n < pub.rep.errSent) pub.rep.errSent = 0;
      if (err && num(err.n) && err.n > pub.rep.errSent && Array.isArray(err.tail)) {
        const n = Math.min(err.n - pub.rep.errSent, err.tail.length);
        const he = err.tail.slice(err.tail.length - n).map((x) => Math.round(x));
        if (he.length) r.he = he;
      }
      const R = W.Run && W.Run.state;
      if (R && R.status === 'running') {
        r.rm = Math.round(Number(R.playMs) || 0);
        try { const v = Number(W.Run.live()); if (num(v)) r.rpp = Math.round(v * 10) / 10; } catch (e) { /* left out */ }
      }
      const hpv = g.hp ? (num(g.hp.smooth) ? g.hp.smooth : g.hp.normal) : undefined;
      if (num(hpv)) r.hp = Math.round(Math.min(200, Math.max(0, hpv)) * 5) / 10;
      const key = JSON.stringify([r.k, r.kp, r.h, r.c, r.a, r.sc]);
      const rep = pub.rep;
      const speed = rateFor(pub.mods);
      const jumped = mt !== null && rep.lastMt !== null && Math.abs(mt - (rep.lastMt + (now - rep.lastMtAt) * speed)) > 250;
      const since = now - rep.at;
      if (since < (jumped ? 70 : 80) || (!jumped && key === rep.key && since < 500)) return;
      rep.key = key; rep.at = now;
      const goes = live && !quiet();
      if (!goes && !StreamPage.preview.on) return;
      if (err && num(err.n)) rep.errSent = err.n;
      if (mt !== null) { rep.lastMt = mt; rep.lastMtAt = now; }
      if (StreamPage.preview.on && StreamPage.preview.viewer) StreamPage.preview.viewer.feedStat(me.id, Object.assign({ id: me.id }, r));
      if (!goes) return;
      conn.wsSend(Object.assign({ t: 'st' }, r));
      if (!rep.firstSent) {
        rep.firstSent = true;
        log('first game frame sent: inputs ' + r.k.join('/') + ', hits ' + r.h.join('/') + (ko.k1 ? '' : ' (tosu sent no key counters!)'));
      }
    }

    function duel(d, meId) {
      own.duel = d && d.status === 'live' && !d.tournament ? d : null;
      const mine = d && d.status === 'live' && Array.isArray(d.players) && d.players.some((p) => p.id === meId && p.accepted);
      if (mine) publish('duel:' + d.code);
      else if (conn.wantPub.startsWith('duel:')) unpublish();
    }
    const own = { duel: null };

    function runTick() {
      if (conn.wantPub.startsWith('duel:')) return;
      const R = W.Run && W.Run.state;
      const ch = R && R.rec && (R.status === 'armed' || R.status === 'running') && me.id && token() ? 'run:' + me.id + '-' + R.rec : '';
      if (ch && ch !== conn.wantPub) publish(ch);
      else if (!ch && conn.wantPub.startsWith('run:')) unpublish();
    }
    return {
      pub, rateFor, hz, keys, startCursor, stopCursor, listenBatches, publish, unpublish, sendMeta,
      setClient, frame, duel, own, runTick,
    };
  })();

  // ==== [sharing] Sharing ========================================================================
  // Who may watch the player, who watches now, their pop-ups and chat lines, the stream's requests.
  // Uses Basics, Hub, Publishing, Lists, StreamPage.
  const Sharing = (() => {
    const { enc } = Basics;
    const { W, T, emit, api, token, me, conn } = Hub;
    const { pub, startCursor, stopCursor, listenBatches, unpublish, sendMeta } = Publishing;
    const share = { vis: 'friends', on: false, subscribed: false, stream: null, reqs: null, readAt: 0, lines: [], feedT: null,
      held: [], flushT: null, lastPop: 0, searchN: 0 };
    const idleCh = () => (share.on && me.id && token() ? 'user:' + me.id : '');

    function goIdle() {
      const ch = idleCh();
      if (!ch || (conn.wantPub && conn.wantPub !== ch)) return;
      if (conn.wantPub !== ch) {
        conn.wantPub = ch;
        conn.connect();
        conn.sync();
      }
      listenBatches();
      if (pub.watchers > 0 || pub.log) startCursor();
      StreamPage.drawStream();
      loadStream(true);
    }

    function onPresence(p) {
      if (!p || typeof p !== 'object') return;
      share.vis = p.spectate_vis || (p.spectate === false ? 'nobody' : 'friends');
      const was = share.on;
      share.on = share.vis !== 'nobody' && p.status !== 'invisible';
      if (share.on && !conn.wantPub) goIdle();
      if (!share.on && was && conn.wantPub.startsWith('user:')) unpublish();
      if (share.on && me.id) Lists.ready();
      if (Lists.ownChat) Lists.ownChat.setChannel(share.on && me.id ? 'user:' + me.id : '', { mod: true });
      StreamPage.drawStream();
    }

    function popupsOn() {
      let spec = true;
      try { const n = typeof W.__notifyPrefs === 'function' ? W.__notifyPrefs() : null; if (n && n.spec === false) spec = false; } catch (e) { /* defaults */ }
      const dnd = typeof W.__dnd === 'function' ? W.__dnd() : !!W.__dnd;
      return spec && !dnd;
    }
    function popup(id, icon, title, text, avatar) {
      if (!popupsOn()) return;
      emit('notice-push', { id: 'sp-' + id, icon, avatar: avatar || '', title, text: text || '', ttl: 7000, actions: [] });
    }
    const avatarOf = (id) => 'https://a.ppy.sh/' + enc(id);
    function feedLine(k, text) {
      share.lines.push({ k, t: String(text).slice(0, 200) });
      if (share.lines.length > 30) share.lines.shift();
      feedSoon();
    }
    function feedSoon() {
      if (share.feedT) return;
      share.feedT = W.setTimeout(() => {
        share.feedT = null;
        const q = share.reqs && Array.isArray(share.reqs.queue) ? share.reqs.queue : [];
        emit('stream-feed', {
          live: share.on && !!me.id, viewers: pub.watchers, names: pub.names.filter((n) => n !== me.name), lines: share.lines.slice(),
          queue: q.slice(0, 5).map((r) => ({ title: reqTitle(r), by: (r.by && r.by.username) || '' })),
        });
      }, 50);
    }
    const reqTitle = (r) => (r.artist || '') + ' - ' + (r.title || '') + ' [' + (r.version || '') + ']';

    function onWatchers(m) {
      const was = pub.watchers > 0 || pub.log;
      const n = Number(m.n) || 0;
      const names = Array.isArray(m.names) ? m.names.map(String) : [];
      const fresh = names.filter((x) => !pub.names.includes(x) && x !== me.name);
      pub.watchers = n; pub.log = !!m.log;
      const now = n > 0 || pub.log;
      if (!was && now) { pub.rep.key = null; pub.rep.at = 0; sendMeta(true); }
      if (conn.wantPub && conn.wantPub === idleCh()) {
        if (now && !was) startCursor();
        else if (!now && !StreamPage.preview.on) stopCursor();
      }
      pub.names = names;
      if (fresh.length) {
        popup('w:' + fresh.join(','), '👁', fresh.length === 1 ? fresh[0] + T(' is watching you') : fresh.length + T(' more are watching you'),
          fresh.length > 1 ? fresh.slice(0, 4).join(', ') : '');
        for (const x of fresh.slice(0, 3)) feedLine('join', '👁 ' + x + T(' is watching you'));
      }
      StreamPage.drawStream();
      feedSoon();
    }

    function chatPop(line) {
      if (!me.id || !line || line.uid === me.id) return;
      share.held.push(line);
      if (share.flushT) return;
      share.flushT = W.setTimeout(() => {
        share.flushT = null;
        const held = share.held;
        share.held = [];
        const last = held[held.length - 1];
        share.lastPop = Date.now();
        popup('c' + last.mid, '💬', last.name + (held.length > 1 ? ' (+' + (held.length - 1) + ' more)' : ''), last.text, avatarOf(last.uid));
      }, Math.max(0, 2500 - (Date.now() - share.lastPop)));
    }

    function takeReqs(d) {
      if (!d || typeof d !== 'object') return;
      const held = share.reqs;
      const ids = new Set(held && Array.isArray(held.queue) ? held.queue.map((r) => r.id) : []);
      const q = Array.isArray(d.queue) ? d.queue : [];
      const fresh = held ? q.filter((r) => !ids.has(r.id) && !(r.by && r.by.id === me.id)) : [];
      share.reqs = d;
      for (const r of fresh.slice(-2)) feedLine('req', '🎵 ' + ((r.by && r.by.username) || '') + T(' requested ') + reqTitle(r));
      const last = fresh[fresh.length - 1];
      if (last) popup('r:' + last.id, '🎵', ((last.by && last.by.username) || '') + T(' requested a map'), reqTitle(last), last.by && last.by.id ? avatarOf(last.by.id) : '');
      StreamPage.drawStream();
      feedSoon();
    }

    function loadStream(forced) {
      if (!token() || !me.id) return;
      if (!forced && Date.now() - share.readAt < 4000) return;
      share.readAt = Date.now();
      const id = me.id;
      api('/api/me/stream').then((s) => { if (me.id === id && s) share.stream = s; }, () => {}).then(() => {
        if (me.id !== id || share.reqs) return null;
        return api('/api/streams/' + enc(id) + '/requests').then((d) => { if (me.id === id) share.reqs = d || null; }, () => {});
      }).then(() => StreamPage.drawStream());
    }
    return {
      share, idleCh, goIdle, onPresence, popupsOn, feedLine, feedSoon, onWatchers, chatPop, takeReqs,
      loadStream,
    };
  })();

  // ==== [identity] Identity ======================================================================
  // Who is signed in, and what the socket publishes and hears as them.
  // Uses Hub, Publishing, Sharing, Lists, Keep, StreamPage.
  const Identity = (() => {
    const { W, api, token, me, conn } = Hub;
    const { unpublish } = Publishing;
    const { share, onPresence } = Sharing;
    function whoAmI() {
      share.stream = null; share.reqs = null;
      if (!token()) {
        if (conn.wantPub.startsWith('user:')) unpublish();
        share.on = false; me.id = 0; me.name = ''; me.admin = false;
        if (Lists.ownChat) Lists.ownChat.setChannel('');
        StreamPage.drawStream();
        Lists.drawList();
        return;
      }
      api('/api/me').then((d) => {
        const u = d && d.user;
        if (!u || !u.id) return;
        me.id = Number(u.id) || 0; me.name = String(u.username || ''); me.admin = !!u.is_admin;
        Keep.drawKeep();
        if (!share.subscribed) {
          if (W.__presence && typeof W.__presence.subscribe === 'function') { share.subscribed = true; W.__presence.subscribe(onPresence); }
          else api('/api/me/presence').then(onPresence, () => {});
        }
        StreamPage.drawStream();
        Lists.readLists();
      }, () => {});
    }
    return { whoAmI };
  })();

  // ==== [routing] Routing ========================================================================
  // The socket's messages, each handed to the room that owns it.
  // Uses Hub, Sharing, Lists, LivePlayer, StreamPage.
  const Routing = (() => {
    const { say, me, conn } = Hub;
    const { onWatchers, chatPop, takeReqs, loadStream } = Sharing;
    function route(m) {
      const t = m.t;
      if (t === 'st') { if (m.ch === Lists.watch.ch && Lists.watch.viewer) Lists.watch.viewer.feedStat(m.id, m); return; }
      if (t === 'meta') { if (m.ch === Lists.watch.ch) LivePlayer.onWatchMeta(m); return; }
      if (t === 'watchers') { onWatchers(m); return; }
      if (t === 'reqs' || t === 'stream') {
        if (me.id && m.ch === 'user:' + me.id) { if (t === 'reqs') takeReqs(m); else loadStream(true); }
        if (Lists.reqs) Lists.reqs.handle(m);
        if (Lists.watchChat) Lists.watchChat.handle(m);
        if (t === 'stream' && m.ch === Lists.watch.ch) Lists.watch.title = m.title ? String(m.title) : '';
        return;
      }
      if (t === 'err' && String(m.ch || '').startsWith('user:') && m.ch === conn.wantPub) {
        conn.wantPub = '';
        StreamPage.drawStream();
        return;
      }
      if (['chat', 'chatlog', 'chatdel', 'chatclear', 'chatmuted', 'chatrole', 'viewers', 'subbed', 'err'].includes(t)) {
        if (t === 'viewers' && m.ch === Lists.watch.ch) Lists.watch.viewers = Number(m.n) || 0;
        const a = Lists.watchChat ? Lists.watchChat.handle(m) : false;
        const b = Lists.ownChat ? Lists.ownChat.handle(m) : false;
        if (!a && !b) {
          if (t === 'chat') chatPop(m);
          else if (t === 'err') say(String(m.error || ''), true);
        }
      }
    }
    return { route };
  })();

  // ==== [maps] Maps ==============================================================================
  // The maps of what is watched: read once, kept, drawn with their backgrounds and sound.
  // Uses Basics, Hub.
  const Maps = (() => {
    const { enc } = Basics;
    const { W, invoke, AUTH, Audio } = Hub;
    const maps = new Map();
    function loadMap(bid, sid) {
      bid = Number(bid) || 0;
      if (!bid) return null;
      let e = maps.get(bid);
      if (e) return e;
      e = { state: 'loading', parsed: null, text: '' };
      e.p = invoke('load_osu_file', { beatmapId: bid, setId: Number(sid) || null })
        .catch(() => AUTH().text('/api/osu-file/' + enc(bid)))
        .then((text) => {
          const parsed = W.OsuMap ? W.OsuMap.parse(String(text)) : null;
          if (parsed && parsed.objects && parsed.objects.length) { e.state = 'ok'; e.parsed = parsed; e.text = String(text); }
          else e.state = 'none';
        }, () => { e.state = 'none'; });
      maps.set(bid, e);
      return e;
    }
    const mapP = (bid, sid) => { const e = loadMap(bid, sid); return e ? e.p.then(() => (e.state === 'ok' ? e.parsed : null)) : Promise.resolve(null); };
    const songLoader = (bid, sid, md5) => () => invoke('load_map_audio', { beatmapId: bid, setId: sid || null, md5: md5 || null })
      .then((b) => new Blob([b]), () => (sid ? W.CONFIG.BACKEND_URL + '/api/map-audio/' + enc(sid) + '?b=' + enc(bid) : null));

    function paint(canvas, viewer, opts, elapsed) {
      const CV = W.CursorView;
      if (!CV || typeof CV.draw !== 'function') return;
      const V = W.ViewOpts;
      const o = Object.assign({}, opts, { show: V && typeof V.show === 'function' ? V.show() : undefined });
      if (W.Skins && typeof W.Skins.lentSkin === 'function') { const s = W.Skins.lentSkin(); if (s) o.skin = s; }
      const blur = V && V.v && V.v.blur && elapsed > 0;
      if (!blur) { try { CV.draw(canvas, viewer, o); } catch (e) { /* the drawing has not landed */ } return; }
      const span = Math.min(elapsed, 1000 / 30);
      const t = viewer.playhead();
      const ctx = canvas.getContext && canvas.getContext('2d');
      if (!ctx || typeof OffscreenCanvas !== 'function') { CV.draw(canvas, viewer, o); return; }
      const layer = new OffscreenCanvas(canvas.width, canvas.height);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.save();
      ctx.globalCompositeOperation = 'lighter';
      ctx.globalAlpha = 1 / 3;
      for (let s = 0; s < 3; s++) {
        try { CV.draw(layer, viewer, Object.assign({}, o, { at: t - span * (2 - s) / 3 })); } catch (e) { /* drawing */ }
        ctx.drawImage(layer, 0, 0);
      }
      ctx.restore();
    }

    function sound(viewer, id, ids, mods, map, speed = 1, lead = false, fail = null) {
      const A = Audio();
      if (!A) return;
      if (!viewer || !id || !ids) { A.stop(); return; }
      const key = ids.md5 || (ids.sid + ':' + ids.bid);
      A.music(key, songLoader(ids.bid, ids.sid, ids.md5));
      if (!lead) speed *= viewer.speed || 1;
      const rate = W.SpectateAudio.rateOf(mods, map && map.rate);
      const objs = map && map.parsed ? map.parsed.objects : undefined;
      const mt = viewer.stats && viewer.stats.get(id) ? viewer.mapTime(id, viewer.playhead(), rate, objs, mods) : null;
      if (fail && viewer.playhead() >= fail.at) {
        A.failing((viewer.playhead() - fail.at) / fail.ms, rate * speed, speed > 0, mt);
        return;
      }
      A.sync(mt, rate * speed, viewer.status(id) === 'playing' && speed > 0, W.Mods.speed(mods).pitch, lead);
      A.step(viewer, id, map, mods);
    }
    return { maps, loadMap, mapP, songLoader, paint, sound };
  })();

  // ==== [lists] Lists ============================================================================
  // The Watch tab's lists: players and matches live, their cards, tabs, search and sort.
  // Uses Basics, Hub, Publishing, LivePlayer, Theater, StreamPage.
  const Lists = (() => {
    const { num, esc, enc } = Basics;
    const { W, T, api, token, store, byId, setHtml, clientName, me } = Hub;
    const { own } = Publishing;
    const TEAM = { 1: ['#ff66aa', '#ff8cc2', '#ff4d8d', '#ffb3d6', '#d6336c'], 2: ['#66ccff', '#8fd8ff', '#3fb4f0', '#b3e6ff', '#2a9bd8'] };
    const SCREENS = { 0: 'Main menu', 1: 'Editor', 2: 'Playing', 4: 'Editor', 5: 'Song select', 7: 'Results', 11: 'Multiplayer', 12: 'Multiplayer', 13: 'Song select' };
    const STATUS = { playing: 'Playing', paused: 'Paused', menus: 'In the menus', away: 'Away from the game' };
    const SORTS = [['watchers', 'Most watched'], ['watchers_low', 'Fewest watching'], ['rank', 'Highest rank'], ['rank_low', 'Lowest rank'], ['name', 'A–Z']];
    const lists = { friendIds: [], friendsAt: 0, friends: [], top: [], everyone: [], total: 0, runners: [], matches: [], readAt: 0, n: 48, q: '' };
    const watch = { code: '', ch: '', entry: null, viewer: null, follow: 'all', src: 0, soundId: 0, metas: {}, names: {}, colors: {}, viewers: 0, title: '', raf: 0, numT: 0, lastPaint: 0 };
    let watchChat = null, ownChat = null, reqs = null;
    // What the tab makes only once it is first needed (its style sheet, its two chat boxes), set
    // by Start: made by the first show of the Watch or Stream pane, the first theater, the first
    // player watched or the player's own stream going on, whichever comes first.
    let making = null;
    function ready() { if (making) { const f = making; making = null; f(); } }

    const tab = () => { const v = store.get('watch_filter'); return ['everyone', 'friends', 'matches', 'runs'].includes(v) ? v : 'everyone'; };
    const sortBy = () => { const v = store.get('watch_sort'); return SORTS.some((s) => s[0] === v) ? v : 'watchers'; };

    function playerEntry(p) {
      return { code: 'F-' + p.id, player: p, mode: 'player', scoring: 'score', mods: '', free_mods: true,
        map: { beatmap_id: p.bid, beatmapset_id: p.sid, title: p.map }, players: [{ id: p.id, username: p.username, avatar_url: p.avatar_url, team: 1 }] };
    }
    function shown() {
      const out = [];
      const seen = new Set();
      const add = (e) => { if (e && !seen.has(e.code)) { seen.add(e.code); out.push(e); } };
      for (const m of lists.matches) add(m);
      for (const p of lists.friends.concat(lists.everyone, lists.top)) add(playerEntry(p));
      const d = own.duel;
      if (d) {
        const i = out.findIndex((e) => e.code === d.code);
        if (i >= 0) out[i] = Object.assign({}, out[i], { own: true });
        else out.unshift({ code: d.code, own: true, mode: d.mode, scoring: d.scoring, mods: d.mods, free_mods: d.free_mods, map: d.map,
          ends_at: d.ends_at, budget_ms: d.budget_ms, server_now: d.server_now, players: d.players || [] });
        const j = out.findIndex((e) => e.code === d.code);
        if (j > 0) out.unshift(out.splice(j, 1)[0]);
      }
      return out;
    }

    // One read of the lists at a time: asked while one is on its way, it reads once more after that
    // one (with the tab, sort and search of then), so the newest choice's answer is the one that stays.
    let listsRead = null, listsAgain = false;
    function readLists() {
      if (listsRead) { listsAgain = true; return listsRead; }
      listsRead = (async () => {
        try { do { listsAgain = false; await readListsOnce(); } while (listsAgain); } finally { listsRead = null; }
      })();
      return listsRead;
    }
    async function readListsOnce() {
      if (!token()) { Object.assign(lists, { friends: [], top: [], everyone: [], total: 0, runners: [], matches: [] }); drawList(); return; }
      const soft = (p) => p.then((x) => x, () => undefined);
      if (Date.now() - lists.friendsAt > 60000) {
        const f = await soft(api('/api/friends'));
        if (f && Array.isArray(f.friends)) { lists.friendIds = f.friends.map((x) => x.id); lists.friendsAt = Date.now(); }
      }
      let fr = await soft(api('/api/watch/players?scope=friends'));
      if (fr && Array.isArray(fr.players)) lists.friends = fr.players;
      else { fr = await soft(api('/api/watch/friends')); lists.friends = fr && Array.isArray(fr.friends) ? fr.friends : []; }
      const top = await soft(api('/api/watch/players?sort=watchers&limit=12'));
      lists.top = top && Array.isArray(top.players) ? top.players : [];
      if (tab() === 'everyone') {
        let p = '/api/watch/players?sort=' + enc(sortBy()) + '&limit=' + lists.n;
        if (store.get('watch_live') === '1') p += '&live=1';
        if (lists.q) p += '&q=' + enc(lists.q);
        const ev = await soft(api(p));
        lists.everyone = ev && Array.isArray(ev.players) ? ev.players : [];
        lists.total = ev && num(ev.total) ? ev.total : lists.everyone.length;
      }
      if (tab() === 'runs') {
        const r = await soft(api('/api/watch/players?sort=watchers&limit=100'));
        lists.runners = r && Array.isArray(r.players) ? r.players.filter((x) => x.run) : [];
      }
      lists.readAt = Date.now();
      let mt = await soft(api('/api/watch/live'));
      if (mt && Array.isArray(mt.matches)) lists.matches = mt.matches;
      else { mt = await soft(api('/api/duels/live')); if (mt && Array.isArray(mt.duels)) lists.matches = mt.duels; }
      if (watch.code && !shown().some((e) => e.code === watch.code)) LivePlayer.stopWatching();
      drawList();
      if (W.WatchLive && typeof W.WatchLive.lists === 'function') {
        try { W.WatchLive.lists({ players: lists.top.concat(lists.friends, lists.everyone), matches: lists.matches, friends: lists.friends }); } catch (e) { /* previews */ }
      }
    }

    function kindOf(e) {
      if (e.tournament) return e.tournament.name || 'Tournament';
      if (e.kind === 'ranked') return T('Ranked') + ' ' + ((e.ranked && e.ranked.name) || '');
      return (e.mode || '1v1') + T(' duel');
    }
    const mapLine = (m) => (m ? (m.artist ? m.artist + ' - ' : '') + (m.title || '') + (m.version ? ' [' + m.version + ']' : '') : '');

    function playerCard(p) {
      const live = p.live || {};
      const how = [num(live.a) ? live.a.toFixed(2) + '%' : '', num(live.c) ? live.c + 'x' : '', num(live.pp) ? Math.round(live.pp) + 'pp' : ''].filter(Boolean).join(' · ');
      const badge = W.WatchLive && W.WatchLive.runBadge ? W.WatchLive.runBadge(p, lists.readAt) : '';
      const tags = [clientName(p.client), p.mods ? '+' + p.mods : '', p.duel ? T('In a duel') : ''].filter(Boolean);
      return '<button type="button" class="lv' + (p.playing ? ' playing' : '') + '" data-watch-code="F-' + esc(p.id) + '" data-player="' + esc(p.id) + '" data-name="' + esc(p.username) + '" data-sid="' + esc(p.sid || '') + '">' +
        '<span class="lv-thumb"' + (p.sid ? ' style="--cover:url(&quot;' + esc(U.cover(p.sid, 'card')) + '&quot;)"' : '') + '></span>' +
        '<span class="lv-state">' + esc(p.playing ? T('Live') : T(SCREENS[p.scr] || 'Online')) + '</span>' +
        '<span class="lv-n" data-no-i18n>' + esc(p.watchers ? p.watchers + (p.watchers === 1 ? T(' viewer') : T(' viewers')) : '') + '</span>' +
        '<span class="lv-how" data-no-i18n>' + esc(how) + '</span>' + badge +
        '<span class="lv-title" data-no-i18n>' + esc(p.title || p.map || T('No map selected')) + '</span>' +
        '<span class="lv-name" data-no-i18n>' + esc(p.username) + (p.rank ? ' <span title="' + esc(T('osu! rank')) + '">#' + esc(p.rank) + '</span>' : '') + '</span>' +
        (p.self ? '<span class="lv-you">' + esc(T('You')) + '</span>' : p.friend ? '<span class="lv-you">' + esc(T('Friend')) + '</span>' : '') +
        (p.title && p.map ? '<span class="lv-map" data-no-i18n>' + esc(p.map) + '</span>' : '') +
        '<span class="lv-tags" data-no-i18n>' + tags.map((x) => '<i>' + esc(x) + '</i>').join('') + '</span></button>';
    }
    function matchCard(e) {
      const side = (n) => (e.players || []).filter((p) => (p.team === 2 ? 2 : 1) === n).map((p) => p.username).join(', ');
      return '<button type="button" class="lv match" data-watch-code="' + esc(e.code) + '"><span class="lv-state">' + esc(T('Live')) + '</span>' +
        '<span class="lv-kind" data-no-i18n>' + esc(kindOf(e)) + '</span><span class="lv-n" data-no-i18n>' + esc(e.viewers ? e.viewers + (e.viewers === 1 ? T(' viewer') : T(' viewers')) : '') + '</span>' +
        '<span class="lv-title" data-no-i18n>' + esc(side(1)) + ' vs ' + esc(side(2)) + '</span>' + (e.own ? '<span class="lv-you">' + esc(T('Your match')) + '</span>' : '') +
        '<span class="lv-map" data-no-i18n>' + esc(mapLine(e.map)) + '</span></button>';
    }
    const emptyCard = (a, b) => '<div class="card empty"><b>' + esc(T(a)) + '</b><p>' + esc(T(b)) + '</p></div>';

    function drawList() {
      const body = byId('watch-body');
      if (!body) return;
      if (!token()) {
        setHtml(body, '<div class="card"><b>' + esc(T('Watch')) + '</b><p>' + esc(T('Sign in on the Account tab to watch people play.')) + '</p></div>');
        Theater.closeTheater();
        return;
      }
      if (!body.querySelector('#wt-list')) {
        body.innerHTML = '<div id="wt-hero"></div><div id="wt-follow"></div><div id="wt-tabs" class="wt-tabs"></div><div id="wt-tools"></div><div id="sp-rows"></div><div id="wt-stream"></div><div id="wt-list" hidden></div>';
        body.__html = null;
      }
      const cur = tab();
      const others = (l) => l.filter((p) => !p.self && p.id !== me.id);
      const friendsPlaying = others(lists.friends);
      const matches = lists.matches;
      const mineOrFriends = matches.filter((m) => m.own || (m.players || []).some((p) => p.id === me.id || lists.friendIds.includes(p.id)));
      const runners = others(cur === 'runs' ? lists.runners : lists.top.concat(lists.friends, lists.everyone).filter((p) => p.run));
      const counts = { everyone: lists.total, friends: friendsPlaying.length + mineOrFriends.length, matches: matches.length, runs: runners.length };
      setHtml(byId('wt-tabs'), [['everyone', 'Everyone'], ['friends', 'Friends'], ['matches', 'Matches'], ['runs', 'Speedruns']].map(([k, n]) =>
        '<button type="button" class="wt-tab' + (k === cur ? ' on' : '') + '" data-wt-tab="' + k + '">' + esc(T(n)) + ' <b data-no-i18n>' + esc(counts[k] || 0) + '</b></button>').join(''));
      const tools = byId('wt-tools');
      if (cur === 'everyone') {
        if (!tools.querySelector('input')) {
          tools.innerHTML = '<input type="search" maxlength="30" placeholder="' + esc(T('Find a player')) + '"><select title="' + esc(T('Sort')) + '">' +
            SORTS.map(([k, n]) => '<option value="' + k + '">' + esc(T(n)) + '</option>').join('') + '</select><label><input type="checkbox" class="wt-live"> ' +
            esc(T('Playing now')) + '</label>';
          tools.__html = null;
        }
        tools.querySelector('select').value = sortBy();
        tools.querySelector('.wt-live').checked = store.get('watch_live') === '1';
        tools.querySelector('.wt-live').title = T('Only who plays a map right now');
      } else if (tools.innerHTML) { tools.innerHTML = ''; }
      let rows = '';
      const sec = (title, html) => (html ? '<h3>' + esc(T(title)) + '</h3><div class="lv-grid">' + html + '</div>' : '');
      if (cur === 'friends') {
        const mine = lists.friends.find((p) => p.self || p.id === me.id);
        rows = sec('Matches', mineOrFriends.map(matchCard).join('')) + sec('Friends playing', friendsPlaying.map(playerCard).join(''));
        if (!rows) rows = emptyCard('None of your friends is live', 'Friends show up here as soon as they play with the app open. Everyone else is in the Everyone tab.');
        rows += mine ? sec('You', playerCard(mine)) : '';
      } else if (cur === 'matches') {
        rows = sec('Tournaments', matches.filter((m) => m.tournament).map(matchCard).join('')) +
          sec('Ranked', matches.filter((m) => !m.tournament && m.kind === 'ranked').map(matchCard).join('')) +
          sec('Duels', matches.filter((m) => !m.tournament && m.kind !== 'ranked').map(matchCard).join(''));
        if (!rows) rows = emptyCard('No match on right now', 'Ranked and tournament matches, and your friends\' duels, show up here when they start.');
      } else if (cur === 'runs') {
        rows = runners.length ? '<div class="lv-grid">' + runners.map(playerCard).join('') + '</div>'
          : emptyCard('Nobody is in a speedrun right now', 'Players racing a speedrun show up here, with its clock and pp as they play.');
      } else {
        const ev = others(lists.everyone);
        rows = ev.length ? '<div class="lv-grid">' + ev.map(playerCard).join('') + '</div>' : lists.q
          ? '<div class="card empty"><b>' + esc(T('Nobody called ') + '"' + lists.q + '"' + T(' is live')) + '</b><p>' + esc(T('Only players who let others watch them can be found here.')) + '</p></div>'
          : emptyCard('Nobody is live right now', 'Players who let everyone watch them show up here when they play.');
        if (lists.total > lists.everyone.length) rows += '<button type="button" class="btn ghost wt-more">' + esc(T('Show more (') + (lists.total - lists.everyone.length) + T(' more)')) + '</button>';
      }
      setHtml(byId('sp-rows'), rows);
      Theater.drawTheater();
      StreamPage.drawStream();
    }
    return {
      TEAM, STATUS, lists, watch, get ownChat() { return ownChat; }, set ownChat(v) { ownChat = v; },
      get reqs() { return reqs; }, set reqs(v) { reqs = v; },
      get watchChat() { return watchChat; }, set watchChat(v) { watchChat = v; }, shown, readLists,
      kindOf, mapLine, drawList, ready, set making(f) { making = f; },
    };
  })();

  // ==== [live-player] The live player ============================================================
  // Watching a player or a match live: the viewer, following players, the picture's loop, chips and boards.
  // Uses Basics, Socket, Hub, Publishing, Maps, Lists, Theater, ReplayPlayer.
  const LivePlayer = (() => {
    const { num, esc, enc } = Basics;
    const { chFor } = Socket;
    const { W, T, say, UU, api, setHtml, setText, setProp, fmt, clientName, Audio, me, conn } = Hub;
    const { rateFor } = Publishing;
    const { loadMap, songLoader, paint, sound } = Maps;
    const { TEAM, STATUS, watch, shown, kindOf, mapLine, drawList } = Lists;
    function entryOf(code) { return shown().find((e) => e.code === code) || null; }

    function startWatching(entry, followId) {
      stopWatching();
      const V = W.CursorView;
      if (!V || !V.Viewer) { say(T('Watching needs the replay view, which is not in this build yet.'), true); return; }
      watch.code = entry.code; watch.ch = chFor(entry.code); watch.entry = entry;
      watch.metas = {}; watch.names = {}; watch.colors = {}; watch.follow = 'all'; watch.src = 0; watch.soundId = 0; watch.title = entry.player ? entry.player.title || '' : '';
      const count = { 1: 0, 2: 0 };
      for (const p of entry.players || []) {
        const team = p.team === 2 ? 2 : 1;
        watch.names[p.id] = p.username;
        watch.colors[p.id] = TEAM[team][count[team]++ % 5];
      }
      if (entry.map && entry.map.beatmap_id) loadMap(entry.map.beatmap_id, entry.map.beatmapset_id);
      watch.viewer = new V.Viewer({ clock: () => conn.serverNow(), minDelay: 300, delay: 700 });
      if (entry.player) { watch.follow = entry.player.id; watch.src = entry.player.id; watch.soundId = entry.player.id; }
      else if (followId) { watch.follow = followId; watch.src = followId; watch.soundId = followId; }
      Lists.ready();
      if (Lists.watchChat) Lists.watchChat.setChannel(watch.ch, { mod: entry.player && entry.player.id === me.id });
      if (Lists.reqs) { if (entry.player) Lists.reqs.show(entry.player.id); else Lists.reqs.hide(); }
      conn.wantSubs.clear();
      conn.wantSubs.set(watch.ch, watch.src);
      conn.connect();
      conn.sync();
      Theater.openTheater('live');
      drawNumbers();
      watch.numT = W.setInterval(drawNumbers, 250);
      loop();
      drawList();
    }
    function stopWatching() {
      if (!watch.ch) return;
      W.cancelAnimationFrame(watch.raf);
      W.clearInterval(watch.numT);
      if (conn.ready) conn.wsSend({ t: 'unsub', ch: watch.ch });
      conn.wantSubs.delete(watch.ch);
      watch.code = ''; watch.ch = ''; watch.entry = null; watch.viewer = null; watch.viewers = 0;
      if (Lists.watchChat) Lists.watchChat.setChannel('');
      if (Lists.reqs) Lists.reqs.hide();
      if (!ReplayPlayer.rep.on && Audio()) Audio().stop();
      conn.close();
    }
    function follow(choice) {
      if (!watch.ch) return;
      watch.follow = choice;
      watch.src = typeof choice === 'number' ? choice : 0;
      if (typeof choice === 'number') watch.soundId = choice;
      if (watch.viewer && (choice === 'all' || typeof choice === 'number')) watch.viewer.clear();
      conn.wantSubs.set(watch.ch, watch.src);
      conn.wsSend(watch.src ? { t: 'sub', ch: watch.ch, src: watch.src } : { t: 'sub', ch: watch.ch });
    }
    function watchPacket(from, packet) {
      if (!watch.viewer) return;
      const d = CursorCodec.decode(packet);
      if (d) watch.viewer.feed(from, d, packet.length + 5);
    }
    function onWatchMeta(m) {
      if (!(m.id in watch.metas) || !watch.viewer) watch.metas[m.id] = m;
      else {
        watch.viewer.queueMeta(m.id, m);
        // A hidden hub draws no frames, so nothing takes metas off the queue: each player's latest is
        // all the picture needs when it shows again.
        if (document.hidden) {
          const q = watch.viewer.queue, seen = new Set();
          if (Array.isArray(q) && q.length > 1) watch.viewer.queue = q.reduceRight((keep, e) => { if (!seen.has(e.id)) { seen.add(e.id); keep.unshift(e); } return keep; }, []);
        }
      }
      if (m.bid) {
        loadMap(m.bid, m.sid);
        if (m.sid && Audio()) Audio().prefetch(m.sid + ':' + m.bid, songLoader(m.bid, m.sid, null));
      }
    }
    // A player's map as the picture draws it: the mods' look, at the player's map time on that viewer.
    function mapView(v, id, bid, sid, mods) {
      const entry = bid ? loadMap(bid, sid) : null;
      if (!entry || entry.state !== 'ok' || !v) return { ids: bid ? { bid, sid } : null, mods, map: null };
      const rate = rateFor(mods);
      const look = W.OsuMap && W.OsuMap.look ? W.OsuMap.look(entry.parsed, mods) : null;
      return { ids: { bid, sid }, mods, map: { parsed: entry.parsed, mods, look, rate, time: (t) => v.mapTime(id, t, rate, entry.parsed.objects, mods), sb: ReplayPlayer.storyboardOf(bid, sid) } };
    }
    function followedMap(id) {
      const meta = watch.metas[id] || {};
      const e = watch.entry || {};
      const bid = e.player ? meta.bid || (e.map && e.map.beatmap_id) : e.map && e.map.beatmap_id;
      const sid = e.player ? meta.sid || (e.map && e.map.beatmapset_id) : e.map && e.map.beatmapset_id;
      const mods = meta.mods !== undefined ? meta.mods : (Array.isArray(e.mods) ? e.mods.join('') : e.mods || '');
      return mapView(watch.viewer, id, bid, sid, mods);
    }
    // The leaderboard over a split picture: each player's best (else their number now), tries.
    function barRow(id, best, now, tries, pp) {
      const val = (v) => (pp ? (Number(v) || 0).toFixed(1) + 'pp' : fmt(v));
      const main = num(best) ? val(best) : num(now) ? val(now) : '—';
      const word = [num(best) && num(now) ? T('now ') + val(now) : num(best) ? T('best') : num(now) ? T('now') : '',
        num(tries) ? tries + (tries === 1 ? T(' try') : T(' tries')) : ''].filter(Boolean).join(' · ');
      const live = Theater.th.mode === 'live';
      return { id, name: (live ? watch.names[id] : ReplayPlayer.rep.names[id]) || '#' + id, color: live ? watch.colors[id] : ReplayPlayer.rep.colors[id], main, word, best, now };
    }
    const byBest = (a, b) => (num(b.best) ? b.best : -1) - (num(a.best) ? a.best : -1) || (num(b.now) ? b.now : -1) - (num(a.now) ? a.now : -1);
    function liveBar() {
      const e = watch.entry, v = watch.viewer;
      const pp = e.scoring === 'pp';
      const rows = (e.players || []).map((p) => {
        const st = v.statAt(p.id);
        const best = p.live_best ? (pp ? p.live_best.pp : p.live_best.score) : null;
        return barRow(p.id, num(Number(best)) && best !== null ? Number(best) : null, st ? Number(pp ? st.pp : st.sc) : null, p.attempts, pp);
      }).sort(byBest);
      const picture = v.playhead() || conn.serverNow();
      return { rows, clock: num(e.ends_at) ? clockText(e.ends_at - picture) + ' ' + T('left') : null };
    }
    function loop() {
      const step = (now) => {
        if (!watch.viewer) return;
        watch.raf = W.requestAnimationFrame(step);
        for (const d of watch.viewer.dueMetas()) watch.metas[d.id] = d.m;
        const canvas = document.querySelector('#theater .th-canvas');
        const V = W.ViewOpts;
        const due = !V || typeof V.due !== 'function' || V.due(now);
        const one = typeof watch.follow === 'number' ? watch.follow : 0;
        const fm = one ? followedMap(one) : null;
        const CV = W.CursorView;
        if (canvas && due && watch.follow === 'split' && CV && typeof CV.split === 'function') {
          watch.lastPaint = now;
          watch.columns = splitColumns();
          try {
            CV.split(canvas, watch.columns, { names: watch.names, colors: watch.colors, metas: watch.metas, ear: watch.soundId, bar: liveBar(),
              show: V && typeof V.show === 'function' ? V.show() : undefined, bg: watch.entry.map && watch.entry.map.beatmapset_id,
              skin: W.Skins && typeof W.Skins.lentSkin === 'function' ? W.Skins.lentSkin() || undefined : undefined });
          } catch (e) { /* the drawing has not landed */ }
        } else if (canvas && due) {
          const elapsed = Math.min(200, now - (watch.lastPaint || now));
          watch.lastPaint = now;
          const team = watch.follow === 't1' || watch.follow === 't2'
            ? new Set((watch.entry.players || []).filter((p) => (p.team === 2 ? 't2' : 't1') === watch.follow).map((p) => p.id)) : null;
          const match = !watch.entry.player;
          paint(canvas, watch.viewer, { only: one || team || undefined, names: watch.names, colors: watch.colors, map: fm && fm.map, metas: watch.metas,
            versus: match && CV && CV.sides ? CV.sides(watch.entry.players, watch.colors, watch.entry.scoring) : null, runBox: match,
            bg: fm && fm.ids ? fm.ids.sid : watch.entry.map && watch.entry.map.beatmapset_id }, elapsed);
        }
        const S = W.Skins;
        const look = typeof watch.follow === 'number' && watch.follow !== me.id ? watch.follow : 0;
        if (S && typeof S.watching === 'function' && look !== watch.look) { watch.look = look; try { S.watching(look); } catch (e) { /* not landed */ } }
        const sid = watch.soundId;
        if (sid) { const s = followedMap(sid); sound(watch.viewer, sid, s.ids, s.mods, s.map); } else if (Audio()) Audio().stop();
      };
      watch.raf = W.requestAnimationFrame(step);
    }
    // Who is shown of a match: everyone, one team, one player, or side by side.
    function drawChips() {
      const box = Theater.th.el && Theater.th.el.querySelector('.th-chips');
      if (!box) return;
      const e = watch.entry;
      if (Theater.th.mode === 'replay') { setHtml(box, replayChips()); return; }
      if (Theater.th.mode !== 'live' || !e || e.player) { setHtml(box, ''); return; }
      const ps = e.players || [];
      const teams = ps.length > 2;
      const chip = (v, label, on, color) => '<button type="button" data-follow="' + esc(v) + '" class="' + (on ? 'on' : '') + '"' + (color ? ' style="color:' + esc(color) + '"' : '') + ' data-no-i18n>' + esc(label) + '</button>';
      const best = (p) => (p.live_best ? ' ' + (e.scoring === 'pp' ? (Number(p.live_best.pp) || 0).toFixed(1) + 'pp' : fmt(p.live_best.score)) : '');
      setHtml(box, chip('all', T('Everyone'), watch.follow === 'all') + (teams ? chip('t1', T('Team 1'), watch.follow === 't1') + chip('t2', T('Team 2'), watch.follow === 't2') : '') +
        (ps.length > 1 ? chip('split', T('Side by side'), watch.follow === 'split').replace('<button ', '<button title="' + esc(T('Each player in a picture of their own (click one to hear their sound)')) + '" ') : '') +
        ps.map((p) => chip(String(p.id), p.username + best(p), watch.follow === p.id, watch.colors[p.id])).join(''));
    }
    // A server replay's chips: everyone, side by side as it happened, best tries, one player.
    function replayChips() {
      const d = ReplayPlayer.rep.desc;
      if (!d || ReplayPlayer.rep.kind === 'osr' || d.solo || ReplayPlayer.rep.reel || !ReplayPlayer.rep.obj) return '';
      const ps = d.players || [];
      const chip = (v, label, on, color, tip) => '<button type="button" data-rfollow="' + esc(v) + '" class="' + (on ? 'on' : '') + '"' + (color ? ' style="color:' + esc(color) + '"' : '') +
        (tip ? ' title="' + esc(T(tip)) + '"' : '') + ' data-no-i18n>' + esc(label) + '</button>';
      return chip('all', T('Everyone'), !ReplayPlayer.rep.split && !ReplayPlayer.rep.follow) +
        (ps.length > 1 ? chip('split', T('Side by side'), ReplayPlayer.rep.split === 'live', '', 'Each player in a picture of their own, as it happened') : '') +
        (ps.length > 1 && ReplayPlayer.rep.text ? chip('best', T('Best tries'), ReplayPlayer.rep.split === 'best', '', 'Each player\'s best try of this round, started together') : '') +
        ps.map((p) => chip(String(p.id), p.username, !ReplayPlayer.rep.split && ReplayPlayer.rep.follow === p.id, ReplayPlayer.rep.colors[p.id])).join('');
    }
    // Lines of the watched chat float over the picture while the chat is not shown.
    function floatLine(name, color, text, ms) {
      const box = Theater.th.el && Theater.th.el.querySelector('.th-float');
      if (!box) return;
      const d = document.createElement('div');
      d.className = 'th-fl';
      d.innerHTML = '<b data-no-i18n></b> <span data-no-i18n></span>';
      d.firstChild.textContent = name;
      d.firstChild.style.color = color;
      d.lastChild.textContent = text;
      box.appendChild(d);
      while (box.children.length > 4) box.firstChild.remove();
      W.setTimeout(() => d.remove(), ms);
    }
    const clockText = (ms) => { const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000)); return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0'); };
    // A match's rules, its time left and a row per player at the picture's moment.
    function drawMatch() {
      const rules = Theater.th.el && Theater.th.el.querySelector('.th-rules');
      const rowsEl = Theater.th.el && Theater.th.el.querySelector('.th-rows');
      const e = watch.entry, v = watch.viewer;
      if (!rules || !rowsEl) return;
      if (!e || e.player || !v) { setHtml(rules, ''); setHtml(rowsEl, ''); return; }
      const line = esc(W.ModRules.line(e, T));
      const picture = v.playhead() || conn.serverNow();
      const left = num(e.ends_at) ? ' · ' + esc(T('Total time left')) + ' ' + clockText(e.ends_at - picture) : '';
      const ps = e.players || [];
      const pp = e.scoring === 'pp';
      const bestOf = (p) => (p.live_best ? Number(pp ? p.live_best.pp : p.live_best.score) || 0 : 0);
      const teamSum = (t) => { const n = ps.filter((p) => (p.team === 2 ? 2 : 1) === t).reduce((a, p) => a + bestOf(p), 0); return pp ? n.toFixed(1) + 'pp' : fmt(n); };
      const sums = ps.length > 2 ? ' · ' + esc(T('Team 1')) + ' ' + teamSum(1) + ' · ' + esc(T('Team 2')) + ' ' + teamSum(2) : '';
      setHtml(rules, line + sums + left + ' · ping ' + conn.ping + 'ms · picture ' + (v.behind / 1000).toFixed(1) + 's behind live');
      setHtml(rowsEl, ps.map((p) => {
        const st = v.statAt(p.id);
        const meta = watch.metas[p.id];
        const mods = meta ? meta.mods || '' : null;
        const good = mods !== null && W.ModRules.good(e.mods, mods);
        const best = p.live_best ? (e.scoring === 'pp' ? (Number(p.live_best.pp) || 0).toFixed(1) + 'pp' : fmt(p.live_best.score)) : '—';
        const h = st && Array.isArray(st.h) ? st.h : null;
        const nums = st ? fmt(st.sc) + ' · ' + (h ? h.slice(0, 3).join(' ') + ' ' + h[3] + '✕' : '') + ' · ' + fmt(st.c) + 'x · ' + (Number(st.a) || 0).toFixed(2) + '% · UR ' + (Number(st.ur) || 0).toFixed(1) : '';
        const budget = num(p.budget_left_ms) ? ' · budget ' + clockText(v.budgetAt(p.id, p.budget_left_ms, e.server_now || picture)) : '';
        const status = v.status(p.id);
        const played = meta ? [clientName(meta.client), meta.map || ''].filter(Boolean).join(' · ') : '';
        return '<div class="th-row" data-no-i18n><b style="color:' + (watch.colors[p.id] || '#fff') + '">' + esc(p.username) + '</b> ' + esc(best) + ' · ' + esc(nums) +
          ' <span class="' + (mods === null ? '' : good ? 'good' : 'bad') + '">' + esc(mods === null ? 'mods ?' : mods ? '+' + mods : 'nomod') + '</span>' + (played ? ' · ' + esc(played) : '') + esc(budget) +
          (num(p.attempts) ? ' · ' + p.attempts + ' attempts' : '') + ' · ' + esc(status ? T(STATUS[status]) : '… waiting') + '</div>';
      }).join(''));
    }
    // A watched player's speedrun: the board beside the picture, with the record and their own run
    // from the leaderboard (read at most once a minute per run and player).
    const boards = new Map();
    function drawRunBoard() {
      const col = Theater.th.el && Theater.th.el.querySelector('.th-chat');
      if (!col) return;
      let box = col.querySelector('.th-board');
      const e = watch.entry, v = watch.viewer;
      const meta = e && e.player ? watch.metas[e.player.id] : null;
      const CV = W.CursorView;
      if (!meta || !meta.run || !CV || !CV.runBoard || !v) { if (box) box.remove(); return; }
      if (!box) { box = document.createElement('div'); box.className = 'th-board'; col.insertBefore(box, col.firstChild); }
      const id = e.player.id;
      const key = CV.runKey(meta.run) + '|' + id;
      let b = boards.get(key);
      if (!b || Date.now() - b.at > 60000) {
        b = { at: Date.now(), lead: null, mine: null };
        boards.set(key, b);
        api('/api/runs/leaderboard?limit=100&key=' + enc(CV.runKey(meta.run))).then((d) => {
          const runs = (d && (d.runs || d.rows)) || [];
          const row = (x, i) => x && { name: x.username, pp: x.total_pp, ms: x.duration_ms, rank: i + 1 };
          b.lead = row(runs[0], 0);
          const i = runs.findIndex((x) => x.user_id === id);
          b.mine = i >= 0 ? row(runs[i], i) : null;
        }, () => {});
      }
      setHtml(box, CV.runBoard(meta.run, v.statAt(id), { lead: b.lead, mine: b.mine }));
    }
    // Side by side: each side a column of its players, each over their own map.
    function splitColumns() {
      const ps = (watch.entry && watch.entry.players) || [];
      return [1, 2].map((t) => ps.filter((p) => (p.team === 2 ? 2 : 1) === t).map((p) => ({ id: p.id, viewer: watch.viewer, map: followedMap(p.id).map })))
        .filter((c) => c.length);
    }
    function drawNumbers() {
      drawChips();
      drawMatch();
      drawRunBoard();
      const bar = document.querySelector('#theater .th-net');
      if (!bar) return;
      const v = watch.viewer;
      setText(bar, conn.ping + ' ms · ' + (v ? (v.behind / 1000).toFixed(1) : '?') + ' s delay');
      setProp(bar, 'title', T('Your ping, and how far behind live the picture runs (so it never stutters)'));
      const act = document.querySelector('#theater .th-act');
      if (act && Theater.th.mode === 'live') setHtml(act, '<span class="th-live">' + esc(T('Live')) + '</span>');
      setText(document.querySelector('#theater .th-eye'), String(watch.viewers));
      const head = document.querySelector('#theater .th-what');
      const e = watch.entry;
      if (head && e) setHtml(head, e.player ? playerHead(e.player, v) : esc(matchHead(e)));
    }
    // A watched player: picture, how they are, flag and name with the stream title, the map.
    function playerHead(p, v) {
      const meta = watch.metas[p.id] || {};
      const st = v ? v.status(p.id) : null;
      const how = (st ? T(STATUS[st]) : T('Waiting for their game…')) + (p.self || p.id === me.id ? T(' · You') : p.friend ? T(' · Friend') : '');
      const map = (meta.map || p.map || T('no map yet')) + (meta.mods ? ' +' + meta.mods : '') + (meta.client ? ' · ' + (clientName(meta.client) || 'osu!stable') : '');
      const flag = UU() && typeof UU().flag === 'function' ? UU().flag(p.country) : '';
      return (p.avatar_url ? '<img class="th-av" alt="" src="' + esc(p.avatar_url) + '">' : '') + '<i>' + esc(how) + '</i> ' + (flag ? flag + ' ' : '') +
        '<b>' + esc(p.username) + '</b>' + (watch.title ? ' <span>' + esc(watch.title) + '</span>' : '') + ' · ' + esc(map);
    }
    function matchHead(e) {
      const side = (n) => (e.players || []).filter((p) => (p.team === 2 ? 2 : 1) === n).map((p) => p.username).join(' & ');
      return kindOf(e) + (e.own ? T(' · Your match') : '') + ' · ' + side(1) + ' vs ' + side(2) + ' · ' + mapLine(e.map);
    }
    return {
      entryOf, startWatching, stopWatching, follow, watchPacket, onWatchMeta, mapView, barRow, byBest,
      drawChips, floatLine,
    };
  })();

  // ==== [theater] The theater ====================================================================
  // The full-window picture: opening and closing it, its bars, its menu and stored choices.
  // Uses Basics, Hub, Lists, LivePlayer, Clips, Controls, ReplayPlayer, Keep.
  const Theater = (() => {
    const { esc } = Basics;
    const { W, T, APP, api, store, setHtml, setText, setProp, Audio } = Hub;
    const { watch } = Lists;
    const { stopWatching, drawChips } = LivePlayer;
    const th = { mode: '', el: null, chat: store.get('watch_chat') !== '0', view: false, about: false, menu: false, keysList: false, fadeT: null, full: false, trail: [] };
    const NEXT_WAITS = [5, 10, 20, 30];
    const prefs = (() => {
      let p;
      try { p = Object.assign({ autoplay: true, next: 20, loop: false, speed: 1 }, JSON.parse(store.get('watch_prefs')) || {}); } catch (e) { p = { autoplay: true, next: 20, loop: false, speed: 1 }; }
      // The wait before what comes next is one of the menu's own; anything else waits the usual 20 s.
      if (!NEXT_WAITS.includes(p.next)) p.next = 20;
      return p;
    })();
    const SPEEDS = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2];

    // page: a replay kept on the service or on a profile has its own page: the picture on top, its
    // About and what to watch next under it.
    function openTheater(mode, page = false) {
      page = !!(page && W.WatchAbout);
      if (th.el && th.mode === mode && th.page === page) return;
      Lists.ready();
      if (th.el) th.el.remove();
      th.mode = mode;
      th.page = page;
      const el = document.createElement('div');
      el.id = 'theater';
      el.className = 'theater' + (page ? ' rp-page' : '');
      el.setAttribute('role', 'dialog');
      el.setAttribute('aria-label', T(mode === 'live' ? 'Watching live' : 'Replay'));
      el.innerHTML = '<div class="th-top"><button type="button" class="th-back" title="' + esc(T('Back to the list (Esc)')) + '">←</button><span class="th-what" data-no-i18n></span>' +
        '<span class="th-act"></span><span class="th-net" data-no-i18n></span><span class="th-eye" data-no-i18n></span></div>' +
        '<div class="th-chips"></div><div class="th-rules" data-no-i18n></div><div class="th-rows"></div><div class="th-main"><div class="th-left" data-no-i18n></div><div class="th-stage"><canvas class="th-canvas" width="960" height="720"></canvas>' +
        '<div class="th-moment" data-no-i18n hidden></div><div class="th-float"></div><div class="th-under" data-no-i18n></div></div><div class="th-chat"></div></div>' +
        (page ? '<div class="rp-under"><div class="rp-main"></div><div class="rp-recs"></div></div>' : '') +
        '<div class="th-bottom"><div class="th-time" data-no-i18n></div><div class="th-lane" hidden><input type="range" class="th-range" min="0" max="0" step="1"><div class="th-ticks"></div>' +
        '<div class="th-band" hidden><button type="button" class="th-h" data-edge="a" title="' + esc(T('Where the clip starts') + T(': drag it (or ← →)')) + '" aria-label="' + esc(T('Where the clip starts')) + '"></button>' +
        '<button type="button" class="th-h" data-edge="b" title="' + esc(T('Where the clip ends') + T(': drag it (or ← →)')) + '" aria-label="' + esc(T('Where the clip ends')) + '"></button></div></div>' +
        '<button type="button" class="th-play" title="' + esc(T('Play or pause (Space)')) + '">▶</button>' +
        '<button type="button" class="th-jump" data-jump="-10000" title="' + esc(T('10 s back (←: 5 s, Ctrl+←: a frame)')) + '">⟲</button>' +
        '<button type="button" class="th-jump" data-jump="10000" title="' + esc(T('10 s ahead (→: 5 s, Ctrl+→: a frame)')) + '">⟳</button>' +
        '<button type="button" class="th-aboutbtn" hidden></button>' +
        '<button type="button" class="th-slower" title="' + esc(T('Slower ([)')) + '">−</button><button type="button" class="th-speed" title="' + esc(T('Speed (click: back to 1×)')) + '" aria-label="' + esc(T('Speed: back to 1×')) + '">1×</button><button type="button" class="th-faster" title="' + esc(T('Faster (])')) + '">+</button>' +
        '<div class="th-clipbar" hidden><span class="th-cliptime" data-no-i18n></span><input class="th-clipname" maxlength="80" placeholder="' + esc(T('Name it (optional)')) + '">' +
        '<button type="button" class="th-clipplay">' + esc(T('Play it')) + '</button>' +
        '<button type="button" class="th-clipjust" hidden title="' + esc(T('From just before the first note to the end of the play: the results left out')) + '">' + esc(T('Just the play')) + '</button>' +
        '<button type="button" class="th-clipsave">' + esc(T('Share the clip')) + '</button>' +
        '<button type="button" class="th-clipvideo" title="' + esc(T('A video of just this part')) + '">' + esc(T('Export video')) + '</button>' +
        '<button type="button" class="th-clipx">' + esc(T('Cancel the clip (Esc)')) + '</button></div>' +
        '<button type="button" class="th-gear" hidden title="' + esc(T('Settings: autoplay, loop, speed')) + '">⚙</button><div class="th-menu" hidden></div><div class="th-keys" hidden></div>' +
        '<button type="button" class="th-look" hidden></button>' +
        '<button type="button" class="th-sound" title="' + esc(T('Sound on or off (M)')) + '">🔊</button><button type="button" class="th-chatbtn"></button>' +
        '<button type="button" class="th-viewbtn"></button><button type="button" class="th-full"></button></div>';
      document.body.appendChild(el);
      document.body.classList.add('theater-open');
      th.el = el;
      const chatCol = el.querySelector('.th-chat');
      if (Lists.reqs) chatCol.appendChild(Lists.reqs.el);
      if (mode === 'live' && Lists.watchChat) chatCol.appendChild(Lists.watchChat.el);
      const V = W.ViewOpts;
      if (V && typeof V.useRemote === 'function') { try { V.useRemote({ get: () => api('/api/me/view'), put: (opts) => api('/api/me/view', { method: 'PUT', body: JSON.stringify({ opts }) }) }); } catch (e) { /* not landed */ } }
      el.addEventListener('click', Controls.theaterClick);
      // The export panel's "Change it (View)" asks for the View panel.
      el.addEventListener('view:open', () => { if (!th.view) Controls.toggleView(); });
      el.addEventListener('change', (e) => { const k = e.target.dataset && e.target.dataset.pref; if (k) { prefs[k] = e.target.checked; savePrefs(); } });
      el.addEventListener('click', (e) => { if (th.keysList && e.target.closest('.th-keys') && !e.target.closest('table')) { th.keysList = false; drawMenu(); } });
      el.addEventListener('pointermove', Controls.wake);
      el.querySelector('.th-canvas').addEventListener('click', (e) => {
        const CV = W.CursorView;
        const live = th.mode === 'live';
        const cols = live ? watch.follow === 'split' && watch.columns : ReplayPlayer.rep.split && ReplayPlayer.rep.columns;
        if (!cols || !CV || typeof CV.paneAt !== 'function') return;
        const r = e.target.getBoundingClientRect();
        let hit = null;
        try { hit = CV.paneAt(e.target, cols, e.clientX - r.left, e.clientY - r.top); } catch (err) { hit = null; }
        const id = hit && (hit.id !== undefined ? hit.id : hit.pane && hit.pane.id);
        if (!id) return;
        if (live) watch.soundId = id; else { ReplayPlayer.rep.follow = id; drawChips(); }
      });
      el.addEventListener('pointerdown', Controls.wake);
      const range = el.querySelector('.th-range');
      range.addEventListener('input', (e) => { if (ReplayPlayer.rep.obj) ReplayPlayer.rep.seekTo = Number(e.target.value); });
      range.addEventListener('pointerdown', () => { ReplayPlayer.rep.held = true; });
      const letGo = () => { ReplayPlayer.rep.held = false; };
      range.addEventListener('pointerup', letGo);
      range.addEventListener('pointercancel', letGo);
      range.addEventListener('change', letGo);
      Clips.wireHandles(el);
      drawTheater();
      Controls.wake();
    }
    function closeTheater() {
      if (!th.keep) th.trail = [];
      if (th.el) {
        th.el.remove();
        th.el = null;
        th.mode = '';
        document.body.classList.remove('theater-open');
        if (W.Skins && typeof W.Skins.watching === 'function') { try { W.Skins.watching(0); } catch (e) { /* not landed */ } }
        if (th.full) setFull(false);
      }
      stopWatching();
      ReplayPlayer.closeReplay();
    }
    function setFull(on) {
      th.full = on;
      document.body.classList.toggle('th-full', on);
      try { const a = APP(); if (a && a.window) a.window.getCurrentWindow().setFullscreen(on); } catch (e) { /* no window */ }
      drawTheater();
    }
    function drawTheater() {
      const el = th.el;
      if (!el) return;
      const chatShown = th.chat && !th.view && th.mode === 'live';
      el.classList.toggle('chat-off', !chatShown);
      const cb = el.querySelector('.th-chatbtn');
      cb.hidden = th.mode !== 'live';
      cb.textContent = '💬';
      cb.title = T(chatShown ? 'Hide the chat (C)' : 'Show the chat (C)');
      cb.classList.toggle('on', chatShown);
      el.querySelector('.th-viewbtn').textContent = '👁';
      el.querySelector('.th-viewbtn').title = T(th.view ? 'Hide what the picture shows (V)' : 'What the picture shows (V)');
      el.querySelector('.th-full').textContent = '⛶';
      el.querySelector('.th-full').title = T(th.full ? 'Leave full screen (F)' : 'Full screen (F)');
      const A = Audio();
      el.querySelector('.th-sound').textContent = A && !A.v.on ? '🔇' : '🔊';
      Controls.drawLook();
      const replay = th.mode === 'replay';
      for (const s of ['.th-play', '.th-slower', '.th-speed', '.th-faster', '.th-lane']) el.querySelector(s).hidden = !replay || !ReplayPlayer.rep.obj;
      for (const j of el.querySelectorAll('.th-jump')) j.hidden = !replay || !ReplayPlayer.rep.obj;
      const ab = el.querySelector('.th-aboutbtn');
      ab.hidden = !replay || !ReplayPlayer.rep.about;
      ab.textContent = 'ⓘ';
      ab.title = T(th.about ? 'Hide About (I)' : 'About this replay (I)');
      el.classList.toggle('about-on', th.about);
      ReplayPlayer.drawReplayBits();
      el.querySelector('.th-gear').hidden = !replay || !ReplayPlayer.rep.obj;
      drawMenu();
      Clips.drawClip();
      el.querySelector('.th-back').title = T(th.trail.length ? 'Back to the replay before' : replay ? 'Back (Esc)' : 'Back to the list (Esc)');
      Keep.drawKeep();
      drawControls();
    }
    // Called on every animation frame: each part is written only when what it shows changed.
    // `moved` is false on frames of a playing replay that painted no picture: the knob and the
    // time then wait for the next picture.
    function drawControls(moved = true) {
      const el = th.el;
      const r = ReplayPlayer.rep.obj;
      if (!el || th.mode !== 'replay') return;
      const time = el.querySelector('.th-time');
      if (ReplayPlayer.rep.error) { setText(time, ReplayPlayer.rep.error); return; }
      if (!r) { setText(time, T(ReplayPlayer.rep.waiting || 'Loading the replay…')); return; }
      const clock = W.CursorReplay.Replay.clock;
      if (moved || ReplayPlayer.rep.held) setText(time, clock(r.pos) + ' / ' + clock(r.duration));
      const range = el.querySelector('.th-range');
      if (String(range.max) !== String(Math.round(r.duration))) range.max = String(Math.round(r.duration));
      if (moved && !ReplayPlayer.rep.held) {
        const v = String(Math.round(r.pos));
        if (range.value !== v) range.value = v;
        const f = r.duration > 0 ? (r.pos / r.duration).toFixed(5) : '0.00000';
        if (range.dataset.f !== f) { range.dataset.f = f; range.style.setProperty('--f', f); }
      }
      Clips.drawTicks();
      setText(el.querySelector('.th-play'), r.playing ? '❚❚' : '▶');
      const sp = el.querySelector('.th-speed');
      setText(sp, r.speed + '×');
      sp.classList.toggle('on', r.speed !== 1);
      setProp(el.querySelector('.th-slower'), 'disabled', r.speed <= 0.25);
      setProp(el.querySelector('.th-faster'), 'disabled', r.speed >= 2);
    }
    const KEYS = [['Space, K', 'Play or pause'], ['←, →', '5 s back or ahead'], ['J, L', '10 s back or ahead'], [', .', 'A frame back or ahead (paused)'],
      ['0 … 9', 'To 0%, 10% … 90% of it'], ['[, ]', 'Slower or faster'], ['F', 'Full screen'], ['M', 'Sound on or off'], ['I', 'About and comments'],
      ['V', 'View: what the picture shows'], ['?', 'These keys'], ['Esc', 'Close']];
    function savePrefs() { store.set('watch_prefs', JSON.stringify(prefs)); }
    function drawMenu() {
      const el = th.el;
      if (!el) return;
      const m = el.querySelector('.th-menu');
      m.hidden = !th.menu;
      if (th.menu) {
        const r = ReplayPlayer.rep.obj;
        setHtml(m, '<b>' + esc(T('Settings')) + '</b>' +
          '<label title="' + esc(T('What comes next plays by itself at the end')) + '"><input type="checkbox" data-pref="autoplay"' + (prefs.autoplay ? ' checked' : '') + '> ' + esc(T('Autoplay')) + '</label>' +
          '<div>' + esc(T('Up next after')) + ' ' + NEXT_WAITS.map((v) => '<button type="button" data-next="' + v + '" class="' + (prefs.next === v ? 'on' : '') + '">' + v + ' s</button>').join('') + '</div>' +
          '<label title="' + esc(T('From the start again at the end')) + '"><input type="checkbox" data-pref="loop"' + (prefs.loop ? ' checked' : '') + '> ' + esc(T('Loop')) + '</label>' +
          '<div>' + esc(T('Speed')) + ' ' + SPEEDS.map((v) => '<button type="button" data-speed="' + v + '" class="' + (r && r.speed === v ? 'on' : '') + '">' + esc(v === 1 ? T('Normal') : v + '×') + '</button>').join('') + '</div>' +
          '<button type="button" data-menu="view">' + esc(T('View: what the picture shows')) + '</button><button type="button" data-menu="keys">' + esc(T('Keyboard shortcuts')) + ' <kbd>?</kbd></button>');
      }
      const k = el.querySelector('.th-keys');
      k.hidden = !th.keysList;
      if (th.keysList) setHtml(k, '<table>' + KEYS.map(([a, b]) => '<tr><td data-no-i18n>' + esc(a) + '</td><td>' + esc(T(b)) + '</td></tr>').join('') + '</table>');
    }
    return {
      th, prefs, SPEEDS, openTheater, closeTheater, setFull, drawTheater, drawControls, savePrefs,
      drawMenu,
    };
  })();
  // ==== [clips] Clips ============================================================================
  // Cutting a clip of a replay: its handles and ticks on the bar, and saving it on the service.
  // Uses Basics, Socket, Hub, Theater, ReplayPlayer.
  const Clips = (() => {
    const { enc } = Basics;
    const { clipAround, clipEdge } = Socket;
    const { W, T, invoke, say, api, token, setHtml } = Hub;
    const { th, drawTheater, drawControls } = Theater;
    function canClip() {
      if (ReplayPlayer.rep.reel || ReplayPlayer.rep.race) return false;
      if (ReplayPlayer.rep.kind === 'rec') return !!(ReplayPlayer.rep.card && ReplayPlayer.rep.card.mine && ReplayPlayer.rep.card.kind !== 'clip');
      return ReplayPlayer.rep.kind === 'osr' && !!ReplayPlayer.rep.savedId && !ReplayPlayer.rep.part && !!token();
    }
    const CR = () => W.CursorReplay && W.CursorReplay.Replay;
    function drawClip() {
      const bar = th.el && th.el.querySelector('.th-clipbar');
      if (!bar) return;
      const c = ReplayPlayer.rep.clip;
      bar.hidden = !c;
      const band = th.el.querySelector('.th-band');
      const r = ReplayPlayer.rep.obj;
      band.hidden = !c || !r || !(r.duration > 0);
      if (!c || !CR()) return;
      if (!band.hidden) {
        band.style.left = (c.a / r.duration * 100).toFixed(3) + '%';
        band.style.width = ((c.b - c.a) / r.duration * 100).toFixed(3) + '%';
      }
      bar.querySelector('.th-clipjust').hidden = ReplayPlayer.rep.kind !== 'osr';
      const clock = CR().clock;
      bar.querySelector('.th-cliptime').textContent = clock(c.a) + ' – ' + clock(c.b) + ' · ' + clock(c.b - c.a);
      const save = bar.querySelector('.th-clipsave');
      save.disabled = !!c.busy;
      save.textContent = T(c.busy ? 'Saving…' : 'Share the clip');
    }
    // A clip's edge moved (dragged along the lane, or a second by ← →): the replay pauses and the
    // picture shows the moved edge.
    function moveEdge(which, to) {
      const c = ReplayPlayer.rep.clip, r = ReplayPlayer.rep.obj;
      if (!c || !r) return;
      Object.assign(c, clipEdge(c, which, to, r.duration), { preview: false });
      r.pause();
      r.seek(c[which]);
      drawClip();
      drawControls();
    }
    function wireHandles(el) {
      const lane = el.querySelector('.th-lane');
      let drag = null;
      const at = (x) => {
        const box = lane.getBoundingClientRect();
        const r = ReplayPlayer.rep.obj;
        return r && box.width > 0 ? Math.min(1, Math.max(0, (x - box.left) / box.width)) * r.duration : 0;
      };
      lane.addEventListener('pointerdown', (e) => {
        const h = e.target.closest('.th-h');
        if (!h || !ReplayPlayer.rep.clip) return;
        e.preventDefault();
        e.stopPropagation();
        drag = { which: h.dataset.edge, id: e.pointerId };
        try { h.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ }
        if (ReplayPlayer.rep.obj) ReplayPlayer.rep.obj.pause();
      });
      lane.addEventListener('pointermove', (e) => {
        if (!drag || e.pointerId !== drag.id) return;
        moveEdge(drag.which, at(e.clientX));
      });
      const end = (e) => { if (drag && e.pointerId === drag.id) drag = null; };
      lane.addEventListener('pointerup', end);
      lane.addEventListener('pointercancel', end);
      lane.addEventListener('keydown', (e) => {
        const h = e.target.closest('.th-h');
        if (!h || !ReplayPlayer.rep.clip || (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight')) return;
        e.preventDefault();
        e.stopPropagation();
        const which = h.dataset.edge;
        moveEdge(which, ReplayPlayer.rep.clip[which] + (e.key === 'ArrowLeft' ? -1000 : 1000));
      });
    }
    // Ticks on the timeline: a reel's plays, a speedrun's stretches, a match's rounds.
    function ticksOf() {
      const r = ReplayPlayer.rep.obj;
      if (!r || !(r.duration > 0)) return [];
      if (ReplayPlayer.rep.reel) return ReplayPlayer.rep.reel.ticks || [];
      if (ReplayPlayer.rep.race || ReplayPlayer.rep.kind === 'osr') return [];
      if (r.cuts) { let sum = 0; return r.cuts.map((c) => { const at = sum; sum += c.to - c.from; return at; }); }
      return (r.marks || []).filter((m) => m.ev === 'card').map((m) => r.posOf(m.t + r.delay - r.t0));
    }
    function drawTicks() {
      const box = th.el && th.el.querySelector('.th-ticks');
      const r = ReplayPlayer.rep.obj;
      if (!box || !r) return;
      setHtml(box, ticksOf().map((t) => '<i style="left:' + (Math.max(0, Math.min(1, t / r.duration)) * 100).toFixed(3) + '%"></i>').join(''));
    }
    function markClip() {
      const r = ReplayPlayer.rep.obj;
      if (!r) return;
      if (ReplayPlayer.rep.clip) { ReplayPlayer.rep.clip = null; drawTheater(); return; }
      ReplayPlayer.rep.clip = Object.assign(clipAround(r.pos, r.duration), { name: '', busy: false, preview: false });
      drawTheater();
    }
    function saveClip() {
      const c = ReplayPlayer.rep.clip, r = ReplayPlayer.rep.obj;
      if (!c || c.busy || !r) return;
      c.name = (th.el.querySelector('.th-clipname').value || '').trim().slice(0, 80);
      c.busy = true;
      drawClip();
      let p;
      if (ReplayPlayer.rep.kind === 'rec') {
        const edge = (pos) => Math.round(r.t0 + r.realOf(pos) - r.delay);
        const body = { from: edge(c.a), to: edge(c.b) };
        if (c.name) body.title = c.name;
        p = api('/api/recordings/' + enc(ReplayPlayer.rep.card.id) + '/clip', { method: 'POST', body: JSON.stringify(body) });
      } else {
        const body = { from: Math.round(r.at(c.a)), to: Math.round(r.at(c.b)) };
        if (c.name) body.name = c.name;
        p = api('/api/replays/' + enc(ReplayPlayer.rep.savedId) + '/clip' + (ReplayPlayer.rep.key ? '?k=' + enc(ReplayPlayer.rep.key) : ''), { method: 'POST', body: JSON.stringify(body) });
      }
      p.then((d) => {
        const link = d && d.link;
        ReplayPlayer.rep.clip = null;
        if (link) invoke('copy_text', { text: link }).then(() => say(T('Clip saved and its link copied: paste it in Discord, or anywhere')), () => say(link));
        if (W.__library && typeof W.__library.refresh === 'function') W.__library.refresh();
        drawTheater();
      }, (e) => { c.busy = false; say(String(e && e.message || e), true); drawClip(); });
    }
    return { canClip, CR, drawClip, wireHandles, drawTicks, markClip, saveClip };
  })();
  // ==== [controls] The theater's controls ========================================================
  // Speed, sound, chat, side-by-side view and look, the replay's page, clicks, keys and the way back.
  // Uses Basics, Hub, Lists, LivePlayer, Theater, Clips, ReplayPlayer.
  const Controls = (() => {
    const { enc } = Basics;
    const { W, T, say, store, Audio } = Hub;
    const { watch, drawList } = Lists;
    const { follow, drawChips } = LivePlayer;
    const { th, prefs, SPEEDS, closeTheater, setFull, drawTheater, drawControls, savePrefs, drawMenu } = Theater;
    const { drawClip, markClip, saveClip } = Clips;
    function stepSpeed(dir) {
      const r = ReplayPlayer.rep.obj;
      if (!r) return;
      const next = dir > 0 ? SPEEDS.find((s) => s > r.speed + 1e-6) : SPEEDS.slice().reverse().find((s) => s < r.speed - 1e-6);
      if (next !== undefined) r.speed = next;
      drawControls();
    }
    function toggleSound() {
      const A = Audio();
      if (!A) return;
      A.set('on', !A.v.on);
      say(T(A.v.on ? 'Sound on' : 'Sound off'));
      drawTheater();
    }
    function toggleChat() {
      if (th.view) { th.view = false; th.chat = true; } else th.chat = !th.chat;
      store.set('watch_chat', th.chat ? '1' : '0');
      drawTheater();
      if (th.chat && Lists.watchChat) Lists.watchChat.focus();
    }
    function toggleView() {
      th.view = !th.view;
      if (th.view) th.about = false;
      const V = W.ViewOpts;
      if (V && typeof V.panel === 'function') {
        try {
          const p = V.panel();
          // The panel is built once and sits beside the picture, where the chat column is.
          const main = th.el && th.el.querySelector('.th-main');
          if (p && main && p.parentNode !== main) main.appendChild(p);
          if (p) p.hidden = !th.view;
        } catch (e) { /* not landed */ }
      }
      drawTheater();
    }
    // The look the player watched lends: their skin, their View, or both, put on or off.
    function lentLook() {
      const S = W.Skins;
      const lend = S && S.lend;
      const look = lend && lend.uid && lend.look;
      if (!look) return null;
      const skin = !!look.hash, view = !!(look.view && Object.keys(look.view).length);
      if (!skin && !view) return null;
      return { on: !!lend.on, name: look.name || '', words: skin && view ? 'skin and View' : skin ? 'skin' : 'View' };
    }
    function drawLook() {
      const b = th.el && th.el.querySelector('.th-look');
      if (!b) return;
      const l = lentLook();
      b.hidden = !l;
      if (!l) return;
      b.textContent = '🎨';
      b.classList.toggle('on', l.on);
      b.title = l.on ? T('Back to your own skin and View') : T('Watch with ') + l.name + "'s " + T(l.words);
    }
    function toggleLook() {
      const l = lentLook();
      if (!l || !W.Skins || typeof W.Skins.theirs !== 'function') return;
      W.Skins.theirs(!l.on);
      say(!l.on ? T('Watching with ') + l.name + "'s " + T(l.words) : T('Your own skin and View again'));
      drawTheater();
    }
    // About shows or hides beside the picture; shown, View goes.
    function toggleAbout() {
      if (th.page) {
        const pane = th.el && th.el.querySelector('.rp-main');
        if (pane && pane.scrollIntoView) { try { pane.scrollIntoView({ block: 'start', behavior: 'smooth' }); } catch (e) { /* jsdom */ } }
        return;
      }
      th.about = !th.about;
      if (th.about && th.view) toggleView();
      const pane = th.el && th.el.querySelector('.wa');
      if (th.about && pane && pane.scrollIntoView) { try { pane.scrollIntoView({ block: 'nearest' }); } catch (e) { /* jsdom */ } }
      drawTheater();
    }
    function theaterClick(e) {
      const b = e.target.closest('button');
      if (!b) return;
      if (b.classList.contains('th-back')) back();
      else if (b.classList.contains('th-sound')) toggleSound();
      else if (b.classList.contains('th-chatbtn')) toggleChat();
      else if (b.classList.contains('th-viewbtn')) toggleView();
      else if (b.classList.contains('th-full')) setFull(!th.full);
      else if (b.classList.contains('th-play') && ReplayPlayer.rep.obj) { ReplayPlayer.rep.obj.toggle(); drawControls(); }
      else if (b.dataset.jump && ReplayPlayer.rep.obj) { ReplayPlayer.rep.obj.seek(ReplayPlayer.rep.obj.pos + Number(b.dataset.jump)); drawControls(); }
      else if (b.classList.contains('th-aboutbtn')) toggleAbout();
      else if (b.classList.contains('th-look')) toggleLook();
      else if (b.classList.contains('th-slower')) stepSpeed(-1);
      else if (b.classList.contains('th-faster')) stepSpeed(1);
      else if (b.classList.contains('th-speed') && ReplayPlayer.rep.obj) { ReplayPlayer.rep.obj.speed = 1; drawControls(); }
      else if (b.dataset.follow) {
        const f = b.dataset.follow;
        const v = /^\d+$/.test(f) ? Number(f) : f;
        if (v === 'split') { follow('split'); watch.soundId = watch.soundId || ((watch.entry.players || [])[0] || {}).id || 0; }
        else follow(v);
        if (v === 'all' || v === 't1' || v === 't2') watch.soundId = 0;
        drawChips();
      }
      else if (b.dataset.rfollow) ReplayPlayer.chooseRec(b.dataset.rfollow);
      else if (b.dataset.act === 'video') ReplayPlayer.exportVideo(null);
      else if (b.dataset.act === 'link') ReplayPlayer.copyLink();
      else if (b.dataset.act === 'whole') { if (W.__deepLink && ReplayPlayer.rep.whole) W.__deepLink.open('mireloquin://replay/' + enc(ReplayPlayer.rep.whole)); }
      else if (b.classList.contains('th-clipjust') && ReplayPlayer.rep.clip && ReplayPlayer.rep.obj) { Object.assign(ReplayPlayer.rep.clip, ReplayPlayer.justPlay(ReplayPlayer.rep.obj, ReplayPlayer.rep.obj.duration), { preview: false }); ReplayPlayer.rep.obj.seek(ReplayPlayer.rep.clip.a); drawClip(); }
      else if (b.classList.contains('th-clipvideo') && ReplayPlayer.rep.clip) ReplayPlayer.exportVideo([ReplayPlayer.rep.clip.a, ReplayPlayer.rep.clip.b]);
      else if (b.classList.contains('th-gear')) { th.menu = !th.menu; drawMenu(); }
      else if (b.dataset.next) { prefs.next = Number(b.dataset.next); savePrefs(); drawMenu(); }
      else if (b.dataset.speed && ReplayPlayer.rep.obj) { ReplayPlayer.rep.obj.speed = Number(b.dataset.speed); prefs.speed = ReplayPlayer.rep.obj.speed; savePrefs(); drawMenu(); drawControls(); }
      else if (b.dataset.menu === 'view') { th.menu = false; toggleView(); }
      else if (b.dataset.menu === 'keys') { th.menu = false; th.keysList = true; drawMenu(); }
      else if (b.classList.contains('th-clip')) markClip();
      else if (b.classList.contains('th-clipx')) { ReplayPlayer.rep.clip = null; drawTheater(); }
      else if (b.classList.contains('th-clipsave')) saveClip();
      else if (b.classList.contains('th-clipplay') && ReplayPlayer.rep.clip && ReplayPlayer.rep.obj) { ReplayPlayer.rep.clip.preview = true; ReplayPlayer.rep.obj.seek(ReplayPlayer.rep.clip.a); ReplayPlayer.rep.obj.play(); }
    }
    // The replay being left, kept so Back returns to it (only those that have a link).
    function linkOfReplay() {
      if (ReplayPlayer.rep.kind === 'rec' && ReplayPlayer.rep.card) return ReplayPlayer.rep.card.token ? 'mireloquin://rp/' + enc(ReplayPlayer.rep.card.token) : 'mireloquin://rec/' + enc(ReplayPlayer.rep.card.id);
      if (ReplayPlayer.rep.kind === 'osr' && ReplayPlayer.rep.savedId) return 'mireloquin://replay/' + enc(ReplayPlayer.rep.savedId) + (ReplayPlayer.rep.key ? '?k=' + enc(ReplayPlayer.rep.key) : '');
      return '';
    }
    function pushTrail() {
      const link = linkOfReplay();
      const r = ReplayPlayer.rep.obj;
      if (link) {
        const len = r ? r.duration : 0;
        th.trail.push({ link, pos: !len || (r && r.pos > len - 3000) ? 0 : r.pos });
        if (th.trail.length > 50) th.trail.shift();
      }
      th.keep = true;
    }
    function takeTrail() {
      const keep = th.keep;
      th.keep = false;
      if (!keep) th.trail = [];
      const resume = th.resume;
      th.resume = null;
      return resume;
    }
    function back() {
      const last = th.trail.pop();
      if (last && W.__deepLink) { th.keep = true; th.resume = last.pos; W.__deepLink.open(last.link); return; }
      closeTheater();
      drawList();
    }
    function wake() {
      if (!th.el) return;
      th.el.classList.remove('faded');
      W.clearTimeout(th.fadeT);
      const r = ReplayPlayer.rep.obj;
      const slow = r && !r.playing && ReplayPlayer.rep.kind !== 'osr';
      th.fadeT = W.setTimeout(() => {
        const a = document.activeElement;
        const busy = th.menu || (a && th.el && th.el.contains(a) && (a.tagName === 'TEXTAREA' || a.tagName === 'SELECT' || (a.tagName === 'INPUT' && a.type !== 'range')));
        if (busy || (th.el && th.el.querySelector('.th-top:hover, .th-bottom:hover'))) { wake(); return; }
        if (th.el) th.el.classList.add('faded');
      }, slow ? 4000 : 1500);
    }
    function onKey(e) {
      if (!th.el) return;
      if (e.key === 'Escape') {
        if (th.menu || th.keysList) { th.menu = false; th.keysList = false; drawMenu(); }
        else if (th.view) toggleView();
        else if (th.about) { th.about = false; drawTheater(); }
        else if (ReplayPlayer.rep.clip) { ReplayPlayer.rep.clip = null; drawTheater(); }
        else if (th.full) setFull(false);
        else { closeTheater(); drawList(); }
        e.preventDefault();
        return;
      }
      const a = e.target;
      if (a && (a.tagName === 'TEXTAREA' || a.tagName === 'SELECT' || (a.tagName === 'INPUT' && a.type !== 'range') || a.isContentEditable)) return;
      wake();
      if (a && a.closest && a.closest('.th-h') && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return;
      const k = e.key;
      const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
      if (k === 'f' || k === 'F') { setFull(!th.full); return; }
      if ((k === 'v' || k === 'V') && plain) { toggleView(); return; }
      if ((k === 'c' || k === 'C') && th.mode === 'live' && plain) { toggleChat(); return; }
      if (k === 'm' || k === 'M') { toggleSound(); return; }
      if ((k === 'i' || k === 'I') && plain && th.mode === 'replay' && ReplayPlayer.rep.about) { toggleAbout(); return; }
      const r = ReplayPlayer.rep.obj;
      if (th.mode !== 'replay' || !r || (W.__replayVideo && W.__replayVideo.shown)) return;
      if (k === '?') { th.keysList = !th.keysList; drawMenu(); return; }
      const frameMs = 1000 / 60;
      if (k === ' ' && plain) { r.toggle(); e.preventDefault(); }
      else if (k === 'ArrowLeft' || k === 'ArrowRight') {
        const dir = k === 'ArrowLeft' ? -1 : 1;
        if (e.ctrlKey || e.metaKey) { r.pause(); r.seek(r.pos + dir * frameMs); } else if (!e.altKey) r.seek(r.pos + dir * 5000);
        e.preventDefault();
      } else if (!plain) return;
      else if (k === 'k' || k === 'K') r.toggle();
      else if (k === 'j' || k === 'J') r.seek(r.pos - 10000);
      else if (k === 'l' || k === 'L') r.seek(r.pos + 10000);
      else if (k === ',' || k === '.') { r.pause(); r.seek(r.pos + (k === ',' ? -frameMs : frameMs)); }
      else if (/^[0-9]$/.test(k)) r.seek(r.duration * Number(k) / 10);
      else if (k === '[' || k === '-') stepSpeed(-1);
      else if (k === ']' || k === '+' || k === '=') stepSpeed(1);
      drawControls();
    }
    return { toggleView, drawLook, toggleAbout, theaterClick, pushTrail, takeTrail, wake, onKey };
  })();

  // ==== [replay-player] The replay player ========================================================
  // Match recordings, reels and replay files on their own clock: races, moments, the board, the top bar.
  // Uses Basics, Hub, Maps, Lists, LivePlayer, Theater, Clips, Controls, Keep.
  const ReplayPlayer = (() => {
    const { num, esc, enc } = Basics;
    const { W, T, invoke, say, api, setHtml, fmt, dayOf, Audio, me } = Hub;
    const { maps, loadMap, mapP, songLoader, paint, sound } = Maps;
    const { TEAM, watch, mapLine } = Lists;
    const { mapView, barRow, byBest, drawChips, floatLine } = LivePlayer;
    const { th, prefs, drawTheater, drawControls } = Theater;
    const { canClip, CR } = Clips;
    const { toggleView, toggleAbout } = Controls;
    const rep = { on: false, kind: '', obj: null, desc: null, card: null, error: '', waiting: '', clip: null, n: 0, raf: 0, last: 0, names: {}, colors: {} };
    function closeReplay() {
      rep.n++;
      W.cancelAnimationFrame(rep.raf);
      if (W.WatchAbout && W.WatchAbout.open) { try { W.WatchAbout.detach(); } catch (e) { /* not landed */ } }
      if (W.WatchNext && W.WatchNext.open) { try { W.WatchNext.hide(); } catch (e) { /* not landed */ } }
      const was = rep.on;
      Object.assign(rep, { on: false, kind: '', obj: null, desc: null, card: null, error: '', waiting: '', clip: null, reel: null, reelView: null, note: '',
        about: '', info: null, watched: false, ended: false, text: '', race: null, base: null, raceNote: '', split: '', follow: 0, memo: null, mapIds: null,
        lastMark: null, painted: '', paintedAt: 0, bitsAt: 0, seekTo: null, held: false, columns: null, rp: null, bytes: null, md5: '', found: null, mapDesc: null,
        name: '', part: null, whole: null, uid: 0, savedId: null, key: '', fileRow: null, ppRaw: null, lookId: undefined });
      const pane = th.el && th.el.querySelector('.wa');
      if (pane) pane.remove();
      if (th.el) { for (const s of ['.th-left', '.th-under', '.th-moment', '.th-act', '.th-what', '.rp-recs']) { const x = th.el.querySelector(s); if (x) { x.innerHTML = ''; x.__html = ''; } } }
      if (W.__replayVideo && W.__replayVideo.shown && typeof W.__replayVideo.close === 'function') { try { W.__replayVideo.close(); } catch (e) { /* not landed */ } }
      if (was && !watch.viewer && Audio()) Audio().stop();
    }
    // Each frame of a replay: its clock (the song leads it), the end rules, the picture when due,
    // the sound of the one player followed, the controls; four times a second the board, the
    // moment card and the top bar.
    function replayLoop() {
      const n = rep.n;
      rep.last = 0;
      const step = (now) => {
        if (rep.n !== n || !rep.obj) return;
        rep.raf = W.requestAnimationFrame(step);
        const r = rep.obj;
        if (num(rep.seekTo)) { r.seek(rep.seekTo); rep.seekTo = null; }
        let dt = rep.last ? Math.min(200, now - rep.last) : 0;
        rep.last = now;
        const A = Audio();
        // The song follows the play: a song element that refuses a rate costs that frame its sound,
        // never the clock, the knob or the time.
        if (A && r.playing && !rep.held) { try { dt = A.follow(dt); } catch (e) { /* the play keeps its own clock */ } }
        r.tick(dt);
        const c = rep.clip;
        if (c && c.preview && (r.pos >= c.b || r.pos < c.a - 500)) { if (r.pos >= c.b) r.pause(); c.preview = false; }
        if (r.playing && !rep.watched) { rep.watched = true; if (rep.about && W.WatchAbout) { try { W.WatchAbout.started(); } catch (e) { /* not landed */ } } }
        if (!r.playing && r.pos >= r.duration && prefs.loop && !rep.clip) r.play();
        else if (!r.playing && r.pos >= r.duration) {
          if (!rep.ended) { rep.ended = true; if (!rep.race) showNext(); }
        } else if (rep.ended && (r.playing || r.pos < r.duration)) { rep.ended = false; if (W.WatchNext) W.WatchNext.hide(); }
        if (rep.kind !== 'osr') {
          rep.mapIds = mapIdsOf();
          if (rep.mapIds.bid) loadMap(rep.mapIds.bid, rep.mapIds.sid);
          if (!rep.race && !rep.reel) passMarks();
        }
        lookOf();
        const canvas = document.querySelector('#theater .th-canvas');
        const V = W.ViewOpts;
        const key = stillKey(canvas);
        let painted = false;
        if (canvas && (r.playing || key !== rep.painted) && (!V || typeof V.due !== 'function' || V.due(now))) {
          const elapsed = r.playing ? Math.min(200, now - (rep.paintedAt || now)) * r.speed : 0;
          rep.painted = key;
          rep.paintedAt = now;
          painted = true;
          try { if (rep.kind === 'osr') paintOsr(canvas, r, elapsed); else paintRec(canvas, elapsed); } catch (e) { /* a picture that fails is tried next frame */ }
        }
        try { soundNow(); } catch (e) { /* the sound is tried again next frame */ }
        // A playing replay's knob and time keep step with the picture, not with every frame.
        drawControls(painted || !r.playing);
        if (!rep.bitsAt || now - rep.bitsAt >= 250) { rep.bitsAt = now; drawReplayBits(); }
      };
      rep.raf = W.requestAnimationFrame(step);
    }

    // What makes a still picture change: its size, View, the skin, the position and what is shown.
    let skinN = 0;
    if (W.OsuSkin && typeof W.OsuSkin.onChange === 'function') { try { W.OsuSkin.onChange(() => { skinN++; }); } catch (e) { /* no skins */ } }
    function stillKey(canvas) {
      const V = W.ViewOpts;
      const r = rep.obj;
      let lim = 0;
      try { lim = V && typeof V.limit === 'function' ? V.limit().h : 0; } catch (e) { lim = 0; }
      const ids = rep.mapIds || {};
      const e = ids.bid ? maps.get(Number(ids.bid)) : null;
      const sb = e && e.sb ? Object.keys(e.sb.pics || {}).length : 0;
      return [canvas ? canvas.clientWidth + 'x' + canvas.clientHeight : '', W.devicePixelRatio || 1, V ? V.version : 0, lim, skinN,
        r ? Math.round(r.pos) : 0, r && r.playing, rep.follow, rep.split, e ? e.state : '', sb, rep.reel ? rep.reel.seg && rep.reel.seg.player ? 1 : 0 : ''].join('|');
    }

    // The storyboard of a map: read only while View shows storyboards, once per map.
    const normPath = (p) => String(p || '').replace(/\\/g, '/').toLowerCase();
    function storyboardOf(bid, sid) {
      const e = bid ? maps.get(Number(bid)) : null;
      const V = W.ViewOpts;
      if (!e || e.state !== 'ok' || !W.Storyboard || !(V && V.v && V.v.sb)) return null;
      if (e.sbAsked) return e.sb || null;
      e.sbAsked = true;
      const base = String((W.CONFIG && W.CONFIG.BACKEND_URL) || '');
      const fromService = () => (sid ? W.fetch(base + '/api/map-media/' + enc(sid)).then((r) => (r.ok ? r.json() : null)).then((d) => ({ d, local: false })) : null);
      invoke('map_storyboard', { beatmapId: Number(bid), setId: Number(sid) || null }).then((d) => ({ d, local: true }), fromService).then((got) => {
        if (!got || !got.d) return;
        const files = new Map((Array.isArray(got.d.files) ? got.d.files : []).map((f) => [normPath(f), String(f)]));
        const sb = W.Storyboard.parse(e.text, String(got.d.osb || ''));
        if (!sb || !sb.any) return;
        const bytes = (path) => (got.local ? invoke('map_file', { beatmapId: Number(bid), setId: Number(sid) || null, path })
          : W.fetch(base + '/api/map-media/' + enc(sid) + '/file?p=' + enc(path)).then((r) => (r.ok ? r.arrayBuffer() : null)));
        e.sb = W.Storyboard.attach(sb, (path) => {
          const listed = files.get(normPath(path));
          if (!listed || typeof W.createImageBitmap !== 'function') return null;
          return Promise.resolve(bytes(listed)).then((b) => (b ? W.createImageBitmap(new Blob([b])) : null)).catch(() => null);
        });
      }).catch(() => {});
      return null;
    }

    // A replay file's map as its picture draws it: the mods' look at the player's own map time,
    // with its judgements and storyboard.
    function osrMap(p, ids) {
      if (!p.map || !Array.isArray(p.map.objects) || !p.map.objects.length) return null;
      const mods = p.mods || '';
      return { parsed: p.map, mods, look: W.OsuMap && W.OsuMap.look ? W.OsuMap.look(p.map, mods) : null, rate: p.rate,
        time: (t) => p.mapTime(t), judged: p.judged, sb: ids && ids.bid ? storyboardOf(ids.bid, ids.sid) : null };
    }
    function paintOsr(canvas, p, elapsed, ids, name) {
      const mi = ids || rep.mapIds || {};
      paint(canvas, p.viewer, { only: p.id, names: { [p.id]: name || (rep.rp && rep.rp.player) || '' }, colors: { [p.id]: '#ff66aa' },
        map: osrMap(p, mi), metas: p.metas, bg: mi.sid || undefined }, elapsed);
    }

    // Two sides of a match: its teams, else the first player against the others.
    function sidesOf(players) {
      const ps = players || [];
      if (ps.some((p) => p.team === 2)) return [ps.filter((p) => p.team !== 2), ps.filter((p) => p.team === 2)];
      return [ps.slice(0, 1), ps.slice(1)];
    }
    const sideName = (n, glue) => ((sidesOf(rep.desc && rep.desc.players)[n - 1] || []).map((p) => p.username).join(glue || ' & '));
    const sidesText = () => sideName(1) + ' vs ' + sideName(2);
    const QUEUES = { '1v1': '1v1', '2v2': '2v2', '1v1rx': '1v1 Relax', '2v2rx': '2v2 Relax' };
    const recInfo = () => (rep.card && rep.card.info) || {};
    const queueName = () => { const q = String(recInfo().queue || ''); return QUEUES[q] || q; };

    // The map on now: a reel's segment, the followed player's latest meta, a ranked round's card.
    // A map as the service describes it, by its ids (0 for one it does not name).
    function idsOfMap(m) {
      return { bid: Number(m && m.beatmap_id) || 0, sid: Number(m && m.beatmapset_id) || 0 };
    }
    // The map shown at a replay's moment: the theater's own, or another copy of it (a video's).
    function mapIdsOf(replay) {
      const d = rep.desc || {};
      const own = idsOfMap(d.map);
      if (rep.reel) { const s = rep.reel.seg; return idsOfMap(s && s.map); }
      const r = replay || rep.base || rep.obj;
      if (!rep.card || !r || !r.metas) return own;
      const metas = r.metas;
      let meta = rep.follow && metas[rep.follow] && metas[rep.follow].bid ? metas[rep.follow] : null;
      if (!meta) meta = Object.values(metas).find((m) => m && m.bid) || null;
      if (d.kind === 'ranked' && typeof r.markAt === 'function') {
        const c = r.markAt('card', r.now - r.delay);
        const cm = c && (c.map || c);
        const bid = cm && (cm.beatmap_id || cm.bid);
        if (bid) return { bid: Number(bid), sid: Number(cm.beatmapset_id || cm.sid || (meta && meta.sid)) || 0 };
      }
      if (meta) return { bid: Number(meta.bid) || 0, sid: Number(meta.sid) || 0 };
      return own;
    }
    function mapEndOf() {
      const ids = rep.mapIds || {};
      const e = ids.bid ? maps.get(Number(ids.bid)) : null;
      if (!e || e.state !== 'ok') return 0;
      return e.parsed.objects.reduce((m, o) => Math.max(m, Number(o.end) || Number(o.t) || 0), 0);
    }

    // Side by side: a column a side, each player over their map; as it happened (one clock) or
    // their best tries started together (a race of their own replays).
    function splitCols() {
      const ids = rep.mapIds || {};
      const pane = (p) => {
        if (rep.race) {
          const pn = rep.race.panes.find((x) => x.id === p.id);
          if (!pn) return null;
          const meta = pn.rep.metas[p.id] || {};
          const mi = meta.bid ? { bid: meta.bid, sid: meta.sid } : ids;
          return { id: p.id, viewer: pn.rep.viewer, metas: pn.rep.metas, map: mapView(pn.rep.viewer, p.id, mi.bid, mi.sid, meta.mods || '').map };
        }
        const base = rep.obj;
        const meta = base.metas[p.id] || {};
        return { id: p.id, viewer: base.viewer, metas: base.metas, map: mapView(base.viewer, p.id, ids.bid, ids.sid, meta.mods || '').map };
      };
      return sidesOf(rep.desc && rep.desc.players).map((side) => side.map(pane).filter(Boolean)).filter((c) => c.length);
    }
    function standingsNow() {
      const r = rep.base || rep.obj;
      const d = rep.desc || {};
      rep.memo = rep.memo || {};
      return W.CursorReplay.standings(r, (d.players || []).map((p) => p.id), { pp: d.scoring === 'pp', mapEnd: mapEndOf(), memo: rep.memo });
    }
    const standClock = (c) => (!c ? null : num(c.left) ? CR().clock(c.left) : num(c.since) ? CR().clock(c.since) + ' ' + T('since the start') : null);
    function recBar() {
      const d = rep.desc || {};
      const pp = d.scoring === 'pp';
      const val = (st) => (st ? Number(pp ? st.pp : st.sc) || 0 : null);
      if (rep.race) {
        const rows = rep.race.panes.map((pn) => barRow(pn.id, null, val(pn.rep.viewer.statAt(pn.id)), null, pp)).sort(byBest);
        const lead = rows.length > 1 && num(rows[0].now) && num(rows[1].now) ? rows[0].now - rows[1].now : 0;
        if (lead > 0) rows[0].word = T('ahead by') + ' ' + (pp ? lead.toFixed(1) + 'pp' : fmt(lead));
        return { rows, clock: CR().clock(Math.max(0, rep.race.pos - rep.race.lead)) };
      }
      const s = standingsNow();
      return { rows: s.rows.map((x) => barRow(x.id, x.best, x.now, x.tries, pp)), clock: standClock(s.clock) };
    }
    function paintRec(canvas, elapsed) {
      const CV = W.CursorView;
      const V = W.ViewOpts;
      const d = rep.desc || {};
      const ids = rep.mapIds || {};
      if (rep.reel) {
        const seg = rep.reel.seg;
        if (seg && seg.player) { paintOsr(canvas, seg.player, elapsed, ids, (d.players[0] || {}).username); return; }
        if (CV && typeof CV.background === 'function') {
          const show = V && typeof V.show === 'function' ? V.show() : {};
          if (typeof CV.fit === 'function') CV.fit(canvas);
          const ctx = canvas.getContext && canvas.getContext('2d');
          if (ctx) ctx.clearRect(0, 0, canvas.width, canvas.height);
          CV.background(canvas, ids.sid, show && show.dim);
        }
        return;
      }
      if (rep.split && CV && typeof CV.split === 'function') {
        rep.columns = splitCols();
        CV.split(canvas, rep.columns, { names: rep.names, colors: rep.colors, metas: (rep.base || rep.obj).metas, ear: rep.follow, bar: recBar(),
          show: V && typeof V.show === 'function' ? V.show() : undefined, skin: W.Skins && typeof W.Skins.lentSkin === 'function' ? W.Skins.lentSkin() || undefined : undefined });
        return;
      }
      const r = rep.obj;
      const one = rep.follow || 0;
      const meta = one ? r.metas[one] || {} : {};
      const mv = one ? mapView(r.viewer, one, ids.bid, ids.sid, meta.mods || '') : null;
      paint(canvas, r.viewer, { only: one || undefined, names: rep.names, colors: rep.colors, metas: r.metas, map: mv && mv.map,
        versus: !d.solo && CV && CV.sides ? CV.sides(d.players, rep.colors, d.scoring) : null, bg: ids.sid || undefined }, elapsed);
    }

    // The one player followed is heard; quiet while paused, while the timeline is held, in a
    // reel's review.
    function soundNow() {
      const A = Audio();
      const r = rep.obj;
      if (!A || !r) return;
      const speed = r.playing && !rep.held ? r.speed : 0;
      if (rep.kind === 'osr') {
        const f = rep.found || {};
        const ids = f.bid || f.song ? { bid: f.bid || 0, sid: f.sid || 0, md5: f.song ? rep.md5 : null } : null;
        sound(r.viewer, r.id, ids, r.mods, osrMap(r, null), speed, true, r.metas[r.id] && r.metas[r.id].fail);
        return;
      }
      if (rep.reel) {
        const seg = rep.reel.seg;
        const p = seg && seg.player;
        if (!p || rep.reel.phase.review) { A.stop(); return; }
        const m = seg.map || {};
        sound(p.viewer, p.id, m.beatmap_id ? { bid: m.beatmap_id, sid: m.beatmapset_id } : null, p.mods, osrMap(p, null), speed, true, p.metas[p.id] && p.metas[p.id].fail);
        const nx = rep.reel.segs[rep.reel.phase.i + 1];
        if (nx && nx.map && nx.map.beatmapset_id && nx.map.beatmap_id) A.prefetch(nx.map.beatmapset_id + ':' + nx.map.beatmap_id, songLoader(nx.map.beatmap_id, nx.map.beatmapset_id, null));
        return;
      }
      const one = rep.follow || 0;
      if (!one) { A.stop(); return; }
      const ids = rep.mapIds || {};
      let v = rep.obj.viewer, metas = rep.obj.metas;
      if (rep.race) { const pn = rep.race.panes.find((x) => x.id === one); if (!pn) { A.stop(); return; } v = pn.rep.viewer; metas = pn.rep.metas; }
      const mods = (metas[one] && metas[one].mods) || '';
      const mv = mapView(v, one, ids.bid, ids.sid, mods);
      sound(v, one, ids.bid ? { bid: ids.bid, sid: ids.sid } : null, mods, mv.map, speed, true);
    }

    // The player watched lends their look: a replay file's keeper, the one followed, a runner.
    function lookOf() {
      const S = W.Skins;
      if (!S || typeof S.watching !== 'function') return;
      let id = 0;
      if (rep.kind === 'osr') id = rep.uid || 0;
      else if (rep.desc && rep.desc.solo) id = (rep.desc.players[0] || {}).id || 0;
      else if (!rep.split) id = rep.follow || 0;
      if (id === me.id) id = 0;
      if (id !== rep.lookId) { rep.lookId = id; try { S.watching(id); } catch (e) { /* not landed */ } }
    }

    // ---- best tries: each player's best try of the round on now, started together
    function resultValue(m, id, pp) {
      if (!m) return null;
      const list = Array.isArray(m.players) ? m.players : Array.isArray(m.scores) ? m.scores : null;
      const row = list ? list.find((x) => x && x.id === id) : null;
      const v = row ? (pp ? row.pp : row.score !== undefined ? row.score : row.sc) : m.scores && typeof m.scores === 'object' ? m.scores[id] : undefined;
      return num(Number(v)) && v !== null ? Number(v) : null;
    }
    function bestTries() {
      const CRm = W.CursorReplay;
      const r = rep.base || rep.obj;
      const d = rep.desc || {};
      if (!CRm || !CRm.Race || !rep.text || !r || !r.marks) return;
      const at = r.now - r.delay;
      const round = CRm.roundAt(r, at);
      let result = null;
      for (const m of r.marks) { if (m.t >= round.to) break; if (m.t >= round.from && m.ev === 'result') result = m; }
      const all = CRm.tries(r, round.from, round.to);
      const pp = d.scoring === 'pp';
      const picks = [];
      for (const p of d.players || []) {
        const best = CRm.bestTry(all[p.id], { pp, target: resultValue(result, p.id, pp) });
        if (best) picks.push({ id: p.id, start: best.start, end: best.end, rate: best.rate });
      }
      if (picks.length < 2) { say(T('Not both players have a try here to put side by side.'), true); return; }
      r.pause();
      leaveRace();
      rep.base = r;
      rep.race = new CRm.Race(rep.text, picks, { delay: r.delay });
      rep.obj = rep.race;
      rep.split = 'best';
      const n = round.card ? roundNo(round.card) : null;
      rep.raceNote = (n ? T('Round ') + n + ': ' : '') + T('best tries, started together') +
        (new Set(picks.map((p) => p.rate)).size > 1 ? T(' (their mods differ: one plays faster)') : '');
      if (!picks.some((p) => p.id === rep.follow)) rep.follow = picks[0].id;
      rep.race.play();
      drawTheater();
    }
    function leaveRace() {
      if (!rep.race) return;
      rep.obj = rep.base;
      rep.race = null;
      rep.base = null;
      rep.raceNote = '';
      if (rep.split === 'best') rep.split = '';
    }
    function roundNo(card) {
      const r = rep.base || rep.obj;
      if (card && num(Number(card.round)) && card.round !== null) return Number(card.round);
      const cards = r && r.marks ? r.marks.filter((m) => m.ev === 'card') : [];
      const i = cards.indexOf(card);
      return i >= 0 ? i + 1 : null;
    }
    function chooseRec(v) {
      const ps = (rep.desc && rep.desc.players) || [];
      if (v === 'best') { bestTries(); drawChips(); return; }
      leaveRace();
      if (v === 'all') { rep.split = ''; rep.follow = 0; }
      else if (v === 'split') { rep.split = 'live'; if (!rep.follow) rep.follow = (ps[0] || {}).id || 0; }
      else { rep.split = ''; rep.follow = Number(v) || 0; }
      drawTheater();
    }

    // ---- the moments of a match, on the recording's clock
    const ptsText = (v) => (rep.desc && rep.desc.scoring === 'pp' ? (Number(v) || 0).toFixed(1) + 'pp' : fmt(v));
    const markSide = (m) => { const s = m.team || m.side || m.winner; return s === 1 || s === 2 ? sideName(s) : String(m.username || m.name || ''); };
    const markWho = (m) => String(rep.names[m.id] || m.username || m.name || '');
    const pair = (x) => (x && typeof x === 'object' ? [x[1], x[2]] : [undefined, undefined]);
    function momentOf(m) {
      const r = rep.base || rep.obj;
      const d = rep.desc || {};
      switch (m.ev) {
        case 'match': return [d.kind === 'ranked' ? T('Ranked') + ' ' + queueName() : T('Match'), sidesText()];
        case 'pick': return [T('Round ') + (m.round || roundNo(r.markAt('card', m.t)) || 1), markSide(m) + T(' picks the map…')];
        case 'card': {
          const mm = m.map || m;
          if (!mm.title && !mm.beatmap_id && !mm.bid) return null;
          return [T('Round ') + roundNo(m), (mm.title || T('A map')) + (mm.version ? ' [' + mm.version + ']' : '') + (num(Number(mm.stars)) && mm.stars !== null ? ' · ★ ' + Number(mm.stars).toFixed(2) : ''),
            markSide(m) ? T('picked by ') + markSide(m) : ''];
        }
        case 'status': return { ready: [T('Ready check')], countdown: [T('Countdown…')], judging: [T('Checking the scores…')] }[m.s] || null;
        case 'ready': return [T('Ready check'), markWho(m) + T(' is ready')];
        case 'unready': return [T('Ready check'), markWho(m) + T(' is not ready')];
        case 'result': {
          const [a, b] = pair(m.points || m.sides || (m.result && m.result.teams));
          const w = m.winner || m.team;
          return [w === 1 || w === 2 ? sideName(w) + T(' won') : T('Draw'), a !== undefined ? ptsText(a) + ' – ' + ptsText(b) : ''];
        }
        case 'round': return [roundLine(m), num(Number(m.damage)) && m.damage !== null ? fmt(m.damage) + T(' damage') : ''];
        case 'end': {
          const w = m.winner || m.team;
          if (w !== 1 && w !== 2) return [T('No contest')];
          const ch = Array.isArray(m.changes) ? m.changes : Array.isArray(m.ratings) ? m.ratings : [];
          return [sideName(w) + T(' won the match'), ch.map((c) => (rep.names[c.id] || c.username || '') + ' ' + (Number(c.change || c.delta) >= 0 ? '+' : '') + Math.round(Number(c.change || c.delta) || 0)).join(' · ')];
        }
        default: return null;
      }
    }
    function roundLine(m) {
      const w = m.winner || m.team;
      return T('Round ') + (m.n || m.round || '') + ': ' + (w === 1 || w === 2 ? sideName(w) + T(' wins') : T('nobody scored'));
    }
    function passText(m) {
      if (m.ev === 'ready') return markWho(m) + T(' is ready');
      if (m.ev === 'done') return markWho(m) + T(' is done');
      if (m.ev === 'round') return roundLine(m);
      return '';
    }
    // Marks passed since the last frame float over the picture; a jump passes nothing.
    function passMarks() {
      const r = rep.obj;
      if (!r || !Array.isArray(r.marks)) return;
      const t = r.now - r.delay;
      const last = rep.lastMark;
      rep.lastMark = t;
      if (!num(last) || t < last || t - last > 5000) return;
      for (const m of r.marks) {
        if (m.t <= last) continue;
        if (m.t > t) break;
        const text = passText(m);
        if (text) floatLine('', '#fff', text, 4000);
      }
    }
    function cursorShown(v) {
      if (!v || !v.tracks) return false;
      const t = v.playhead();
      for (const [, tr] of v.tracks) { const p = tr.at(t); if (p && !p.stale && p.st !== 2) return true; }
      return false;
    }
    const MOMENT_KINDS = new Set(['match', 'pick', 'card', 'status', 'ready', 'unready', 'result', 'round', 'end']);
    function drawMoment() {
      const el = th.el && th.el.querySelector('.th-moment');
      if (!el) return;
      const r = rep.obj;
      let lines = null;
      if (rep.card && !rep.race && !rep.reel && r && r.marks && !cursorShown(r.viewer)) {
        const t = r.now - r.delay;
        let m = null;
        for (const x of r.marks) { if (x.t > t) break; if (MOMENT_KINDS.has(x.ev)) m = x; }
        lines = m ? momentOf(m) : null;
      }
      el.hidden = !lines;
      setHtml(el, lines ? lines.filter(Boolean).map((l, i) => (i ? '<p>' : '<b>') + esc(l) + (i ? '</p>' : '</b>')).join('') : '');
    }

    // ---- the board on the left of the picture
    function drawBoard() {
      const el = th.el && th.el.querySelector('.th-left');
      if (!el) return;
      if (rep.reelView) { rep.reelView.draw(th.el.querySelector('.th-under'), el); return; }
      const r = rep.base || rep.obj;
      const d = rep.desc;
      if (!rep.card || rep.split || !r || !r.viewer || !d) { setHtml(el, ''); return; }
      const V = W.ViewOpts;
      const v = (V && V.v) || {};
      const info = recInfo();
      let html = '';
      if (d.solo) {
        const id = (d.players[0] || {}).id;
        const st = r.viewer.statAt(id);
        const goal = info.kind === 'timed' ? (Number(info.limit_min) || 0) + ' min' : (Number(info.target_pp) || 0) + 'pp';
        const place = info.place && info.place.place;
        if (v.clock !== false) html += '<div class="tb-clock">' + esc(st && num(st.rm) ? CR().clock(st.rm) : '0:00') + '</div>';
        html += '<div class="tb-pp" title="' + esc(T('Its place on the speedrun leaderboard now')) + '">' + esc(st && num(st.rpp) ? String(Math.round(st.rpp)) : '—') + ' / ' + esc(goal) +
          (place ? ' · #' + esc(place) : '') + '</div>';
        const list = Array.isArray(info.plays) && info.plays.length ? info.plays.map((p) => p.title || p.map || '') : (r.cuts || []).map((c) => c.map);
        const at = r.cuts ? r.cuts.findIndex((c) => r.real < c.to) : 0;
        const cur = at < 0 ? r.cuts.length - 1 : at;
        const from = Math.max(0, Math.min(cur - 3, list.length - 8));
        if (v.board !== false) html += '<ol class="tb-maps">' + list.slice(from, from + 8).map((name, i) => { const k = from + i; return '<li class="' + (k === cur ? 'now' : k < cur ? 'past' : '') + '"><b>' + (k + 1) + '</b> ' + esc(name || T('A map')) + '</li>'; }).join('') + '</ol>';
      } else {
        const s = standingsNow();
        const pp = d.scoring === 'pp';
        const c = standClock(s.clock);
        if (v.clock !== false && c) html += '<div class="tb-clock">' + esc(c) + '</div>';
        if (d.kind === 'ranked') {
          const mx = Number(r.marks.find((m) => m.ev === 'match' && num(Number(m.max_hp)) && m.max_hp !== null)?.max_hp) || 1000000;
          let hp = null;
          for (const m of r.marks) { if (m.t > r.now) break; if (m.ev === 'round' && m.hp && typeof m.hp === 'object') hp = m.hp; }
          const bar = (n) => { const x = hp && num(Number(hp[n])) ? Number(hp[n]) : mx; return '<div class="tb-hp"><i style="width:' + Math.max(0, Math.min(100, x / mx * 100)).toFixed(1) + '%;background:' + (n === 1 ? '#ff66aa' : '#66ccff') + '"></i></div>'; };
          html += bar(1) + bar(2);
        }
        if (v.board !== false) {
          html += '<ol class="tb-rows">' + s.rows.map((x, i) => {
            const st = r.viewer.statAt(x.id);
            const val = (n) => (pp ? (Number(n) || 0).toFixed(1) + 'pp' : fmt(n));
            return '<li><b>' + (i + 1) + '</b> <span style="color:' + (rep.colors[x.id] || '#fff') + '">' + esc(rep.names[x.id] || '#' + x.id) + '</span> ' +
              esc(num(x.best) ? val(x.best) : num(x.now) ? val(x.now) : '—') + ' <i>' + esc(num(x.now) ? T('now ') + val(x.now) : T('now')) + '</i> ' +
              (st ? esc((Number(st.a) || 0).toFixed(2) + '% · ' + fmt(st.c) + 'x') + ' ' : '') + esc(x.tries + (x.tries === 1 ? T(' try') : T(' tries'))) + '</li>';
          }).join('') + '</ol>';
        }
      }
      setHtml(el, html);
    }

    // ---- the top bar of a replay
    function recMapName() {
      const ids = rep.mapIds || {};
      const r = rep.base || rep.obj;
      if (rep.desc && rep.desc.solo && r && r.cuts) { const c = r.cuts.find((x) => r.real < x.to); if (c && c.map) return c.map; }
      const metas = (r && r.metas) || {};
      const meta = Object.values(metas).find((m) => m && Number(m.bid) === ids.bid && m.map);
      if (meta) return meta.map;
      const dm = (rep.desc && rep.desc.map) || {};
      const round = rep.desc && rep.desc.kind === 'ranked' && r && r.markAt ? r.markAt('card', r.now - r.delay) : null;
      return mapLine(round ? round.map || round : dm);
    }
    function recKind() {
      const d = rep.desc || {};
      if (!rep.card) return d.tournament ? d.tournament.name || 'Tournament' : d.kind === 'ranked' ? T('Ranked') + ' ' + ((d.ranked && d.ranked.name) || '') : (d.mode || '1v1') + T(' duel');
      return d.kind === 'run' ? T('Speedrun') : d.kind === 'ranked' ? T('Ranked') + ' ' + queueName() : (d.mode || '1v1') + T(' duel');
    }
    function topText() {
      const d = rep.desc || {};
      if (rep.kind === 'osr') return osrTop();
      if (!rep.card) return [recKind() + T(' · Replay'), sideName(1) + ' vs ' + sideName(2), rep.raceNote || recMapName()];
      const r = rep.base || rep.obj;
      const round = d.kind === 'ranked' && r && r.markAt ? r.markAt('card', r.now - r.delay) : null;
      const head = recKind() + (rep.card.kind === 'clip' ? T(' · Clip') : T(' · Replay')) + (round ? T(' · round ') + roundNo(round) : '');
      const who = d.solo ? ((d.players[0] || {}).username || '') + (rep.card.title ? ' · ' + rep.card.title : '') : sidesText();
      const what = rep.raceNote || (rep.reel ? mapLine((rep.reel.seg || {}).map) : recMapName());
      return [head, who, what];
    }
    function osrTop() {
      const rp = rep.rp;
      const p = rep.obj;
      if (!rp) return [];
      const mods = W.OsrPlay && W.OsrPlay.modsLine ? W.OsrPlay.modsLine(rp) : '';
      const date = num(rp.playedAt) ? dayOf(rp.playedAt) : '';
      const RC = W.ReplayCards;
      const g = RC && RC.gradeOf ? RC.gradeOf({ rank: rp.lazer && rp.lazer.rank, n300: rp.n300, n100: rp.n100, n50: rp.n50, nmiss: rp.nmiss, mods: rp.modsText }) : null;
      const misses = rp.nmiss + ' ' + (rp.nmiss === 1 ? T('miss') : T('misses'));
      const c = p && p.judged && p.judged.counts;
      const off = c && !rep.note && (c[300] !== rp.n300 || c[100] !== rp.n100 || c[50] !== rp.n50 || c[0] !== rp.nmiss);
      const result = (g ? g.g + ' ' : '') + (Number(rp.accuracy) || 0).toFixed(2) + '% · ' + rp.maxCombo + 'x · ' + misses + ' · ' + fmt(rp.score);
      const head = T(rep.part ? 'Clip' : 'Replay') + (rp.modsText ? ' · ' + mods : '') + (date ? ' · ' + date : '');
      const md = rep.mapDesc;
      return [head, (rp.player || '') + ' · ' + result, (md && md.title ? mapLine(md) : rep.name || '') + (rep.note ? ' · ' + rep.note : ''), off];
    }
    function actionsOf() {
      const acts = [];
      const r = rep.obj;
      if (!r) return acts;
      if (rep.kind === 'osr') {
        acts.push(['video', 'Export video', 'A video of it, small enough for Discord']);
        if (canClip()) acts.push(['clip', 'Clip', 'Cut a part of it: share that part by a link, or make a video of it']);
        if (rep.part && rep.whole) acts.push(['whole', 'Whole replay', 'The whole replay this clip was cut from']);
        return acts;
      }
      if (!rep.reel) acts.push(['video', 'Export video', 'A video of it, as View shows it']);
      if (canClip()) acts.push(['clip', 'Clip', 'Cut a part of it: share that part by a link, or make a video of it']);
      if (rep.card && (rep.card.mine || rep.card.token)) acts.push(['link', 'Copy link', 'A link to watch it on the website: in Discord it shows as a card']);
      return acts;
    }
    function drawTop() {
      const head = th.el && th.el.querySelector('.th-what');
      const act = th.el && th.el.querySelector('.th-act');
      if (!head || th.mode !== 'replay') return;
      const [a, b, c, off] = topText();
      setHtml(head, '<b>' + esc(a || '') + '</b> <span>' + esc(b || '') + '</span>' + (off ? ' <abbr title="' + esc(T('Mireloquin judges the play again from the cursor and the keys, so a hit or two on the picture may look different from the game. The result here is the game\'s own.')) + '">≈</abbr>' : '') +
        ' <i>' + esc(c || '') + '</i>');
      if (act) setHtml(act, actionsOf().map(([k, label, tip]) => '<button type="button" class="th-' + k + '" data-act="' + k + '" title="' + esc(T(tip)) + '">' + esc(T(label)) + '</button>').join(''));
    }
    // Without a card, each player's numbers under the picture.
    function drawUnder() {
      const el = th.el && th.el.querySelector('.th-under');
      if (!el) return;
      const r = rep.obj;
      if (rep.reelView) return;
      if (rep.kind !== 'match' || rep.split || !r || !r.viewer) { setHtml(el, ''); return; }
      setHtml(el, ((rep.desc && rep.desc.players) || []).map((p) => {
        const st = r.viewer.statAt(p.id);
        const meta = r.metas[p.id];
        const h = st && Array.isArray(st.h) ? st.h : null;
        return '<div><b style="color:' + (rep.colors[p.id] || '#fff') + '">' + esc(p.username) + '</b> ' + (st ? esc(fmt(st.sc) + ' · ' + (h ? h.slice(0, 3).join(' ') + ' ' + h[3] + '✕' : '') + ' · ' +
          fmt(st.c) + 'x · ' + (Number(st.a) || 0).toFixed(2) + '%') + ' ' + esc(meta && meta.mods ? '+' + meta.mods : T('nomod')) : '…') + '</div>';
      }).join(''));
    }
    function drawReplayBits() {
      drawChips();
      drawTop();
      if (rep.kind === 'osr') return;
      drawBoard();
      drawMoment();
      drawUnder();
    }

    // The replay's kind in a word, and what the video export takes of a server replay.
    function videoDesc() {
      const d = rep.desc;
      const r = rep.base || rep.obj;
      if (!d || !rep.text || !r) return null;
      const info = recInfo();
      const rounds = Array.isArray(info.rounds) ? info.rounds : [];
      const res = info.result && info.result.teams;
      let name, what, line, short;
      if (d.solo) {
        name = (d.players[0] || {}).username || '';
        what = rep.card.title || '';
        const plays = Array.isArray(info.plays) ? info.plays.length : 0;
        line = [plays + ' maps', Math.round(Number(info.total_pp) || 0).toLocaleString('en') + 'pp', CR().clock(info.duration_ms)].join('  ·  ');
        short = rep.card.title || '';
      } else {
        name = rep.follow && !rep.split ? (rep.names[rep.follow] || '') + ' (' + sideName(1) + ' vs ' + sideName(2) + ')' : sideName(1) + ' vs ' + sideName(2);
        what = rep.raceNote || (d.kind === 'ranked' ? 'Ranked ' + queueName() + ' · ' + rounds.length + ' rounds' : mapLine(d.map));
        if (d.kind === 'ranked') {
          const won = (t) => rounds.filter((x) => x.winner === t).length;
          line = (info.winner === 1 || info.winner === 2 ? sideName(info.winner) : '') + ' won  ·  ' + won(1) + ' – ' + won(2);
        } else line = (d.mode || '1v1') + ' duel' + (res ? '  ·  ' + ptsText(res[1]) + ' – ' + ptsText(res[2]) : '');
        short = rep.card.kind === 'clip' ? rep.card.title || '' : d.kind === 'ranked' ? 'Ranked ' + queueName() : (d.map && d.map.title ? d.map.title + ' [' + (d.map.version || '') + ']' : '');
      }
      return {
        text: rep.text, cut: !!d.solo, players: d.players, names: rep.names, colors: rep.colors, scoring: d.scoring, solo: !!d.solo, follow: rep.follow || 0,
        split: d.solo ? '' : rep.split,
        race: rep.race ? { picks: rep.race.panes.map((p) => ({ id: p.id, start: p.start, end: p.end })), lead: rep.race.lead } : null,
        ids: (replay) => mapIdsOf(replay), first: firstIds(d), map: mapP,
        title: { name, what, line, short, file: [name, rep.card.kind === 'clip' ? rep.card.title || what : what || rep.card.title || ''].filter(Boolean).join(' - ') },
      };
    }
    function firstIds(d) {
      const ids = idsOfMap(d.map);
      return ids.bid ? ids : null;
    }
    function exportVideo(part) {
      const RV = W.__replayVideo;
      const r = rep.obj;
      if (!RV || typeof RV.open !== 'function' || !r || !th.el) { say(T('Video export is not in this build yet.'), true); return; }
      r.pause();
      const init = part ? { part } : undefined;
      if (rep.kind === 'osr') {
        RV.open({ player: r, r: rep.rp, info: rep.mapDesc, bytes: rep.bytes, name: rep.name, savedId: rep.savedId, key: rep.key, part: rep.part, whole: rep.whole,
          uid: rep.uid, local: !!(rep.found && rep.found.song) }, th.el, init);
        return;
      }
      const desc = videoDesc();
      const src = desc && typeof RV.recSource === 'function' ? RV.recSource(desc) : null;
      if (!src) { say(T('Video export is not in this build yet.'), true); return; }
      RV.open(src, th.el, init);
    }
    // A file's play alone, for a clip: from just before its first note to the end of the play.
    function justPlay(p, length) {
      const pl = typeof p.played === 'function' ? p.played() : [0, length];
      const a = Math.max(0, Math.min(pl[0], length - 1000));
      return { a, b: Math.min(length, Math.max(pl[1], a + 1000)) };
    }
    function describe(card) {
      const info = card.info || {};
      const q = String(info.queue || '');
      const kind = card.kind === 'clip' ? (info.source && info.source.kind) || 'duel' : card.kind;
      const players = kind === 'ranked' && info.teams ? [1, 2].flatMap((t) => (info.teams[t] || []).map((p) => Object.assign({}, p, { team: t })))
        : kind === 'run' ? [Object.assign({ username: 'Runner' }, info.player || {}, { team: 1 })] : info.players || [];
      const first = (info.rounds || [])[0] || {};
      return { code: 'REC-' + card.id, kind, card, solo: kind === 'run', status: 'done', mods: '', mode: info.mode || q.replace(/rx$/, '') || '1v1',
        relax: /rx$/.test(q), scoring: info.scoring || (first.unit === 'pp' ? 'pp' : 'score'), players, map: info.map || (info.rounds && info.rounds[0]) || { beatmap_id: 0, beatmapset_id: 0 } };
    }
    function namesOf(players) {
      rep.names = {}; rep.colors = {};
      const count = { 1: 0, 2: 0 };
      for (const p of players || []) {
        const team = p.team === 2 ? 2 : 1;
        rep.names[p.id] = p.username;
        rep.colors[p.id] = TEAM[team][count[team]++ % 5];
      }
    }
    function attachAbout(info, key) {
      rep.info = info;
      if (!W.WatchAbout || !th.el || rep.about === key) return;
      rep.about = key;
      const r = () => rep.obj;
      const host = th.el.querySelector('.rp-main') || th.el.querySelector('.th-main');
      const toStage = () => { const st = th.page && th.el && th.el.querySelector('.th-stage'); if (st && st.scrollIntoView) { try { st.scrollIntoView({ block: 'nearest' }); } catch (e) { /* jsdom */ } } };
      try {
        W.WatchAbout.attach(host, info, {
          label: rep.kind === 'osr' ? T('Replay') : kindWord(), share: () => copyLink(), watch: () => { if (r()) r().play(); },
          view: () => toggleView(), toggle: () => toggleAbout(), close: () => {},
          now: () => (r() ? r().pos : 0), length: () => (r() ? r().duration : 0), seek: (ms) => { if (r()) { r().seek(ms); r().play(); toStage(); } },
        });
      } catch (e) { /* the page has no About */ }
      const recs = th.el.querySelector('.rp-recs');
      if (recs && W.WatchNext && typeof W.WatchNext.list === 'function') { try { W.WatchNext.list(recs, info); } catch (e) { /* not landed */ } }
    }
    function kindWord() {
      const d = rep.desc;
      if (!d) return T('Replay');
      const q = { '1v1': '1v1', '2v2': '2v2', '1v1rx': '1v1 Relax', '2v2rx': '2v2 Relax' };
      const info = (d.card && d.card.info) || {};
      const base = d.kind === 'run' ? T('Speedrun') : d.kind === 'ranked' ? T('Ranked') + ' ' + (q[info.queue] || info.queue || '') : (d.mode || '1v1') + T(' duel');
      return base + (d.card && d.card.kind === 'clip' ? T(' · Clip') : '');
    }
    function copyLink() {
      const c = rep.card;
      const copy = (link, text) => invoke('copy_text', { text: link }).then(() => say(T(text)), () => say(link));
      // A replay file's link is made where it is kept.
      if (rep.kind === 'osr') {
        if (typeof Keep.copyFileLink === 'function') Keep.copyFileLink();
        else if (rep.savedId) copy(W.CONFIG.BACKEND_URL + '/replay/' + rep.savedId, 'Link copied: paste it in Discord, or anywhere');
        return;
      }
      if (!c) return;
      if (c.token) { copy(W.CONFIG.BACKEND_URL + '/rp/' + c.token, 'Link copied: paste it in Discord, or anywhere'); return; }
      if (c.mine && c.mine.link) { copy(c.mine.link, 'Link copied: whoever has it can watch this replay'); return; }
      const n = rep.n;
      api('/api/recordings/' + enc(c.id) + '/link', { method: 'POST' }).then((d) => {
        if (rep.n !== n) return;
        if (!d || !d.link) throw new Error(T('Only its players can share this replay.'));
        if (d.mine) c.mine = d.mine;
        if (W.__library && typeof W.__library.refresh === 'function') W.__library.refresh();
        copy(d.link, c.mine ? 'Link copied: whoever has it can watch this replay' : 'Link copied: paste it in Discord, or anywhere');
      }).catch((e) => { if (rep.n === n) say(c.mine ? String((e && e.message) || e) : T('Only its players can share this replay.'), true); });
    }
    function showNext() {
      if (!W.WatchNext || !th.el || !rep.info) return;
      const r = rep.obj;
      try {
        W.WatchNext.show(th.el.querySelector('.th-main'), rep.info, { again: () => { r.seek(0); r.play(); }, autoplay: () => (prefs.autoplay ? prefs.next : false) });
      } catch (e) { /* not landed */ }
    }
    return {
      rep, closeReplay, replayLoop, storyboardOf, chooseRec, drawReplayBits, videoDesc, exportVideo,
      justPlay, describe, namesOf, attachAbout, copyLink,
    };
  })();
  // ==== [replay-open] Opening a replay ===========================================================
  // A replay by its code, a match recording, a reel or a file: each put on the player, its map and pp.
  // Uses Basics, Hub, Maps, Lists, LivePlayer, Theater, Controls, ReplayPlayer.
  const ReplayOpen = (() => {
    const { num, enc } = Basics;
    const { W, T, invoke, say, AUTH, api, token } = Hub;
    const { maps, loadMap, mapP } = Maps;
    const { mapLine } = Lists;
    const { stopWatching } = LivePlayer;
    const { openTheater, drawTheater, drawControls } = Theater;
    const { takeTrail } = Controls;
    const { rep, closeReplay, replayLoop, exportVideo, justPlay, describe, namesOf, attachAbout } = ReplayPlayer;
    function startReplay(text, desc, start) {
      const R = W.CursorReplay;
      if (!R || !R.Replay) { rep.error = T('The replay could not be loaded.'); drawTheater(); return; }
      const r = new R.Replay(text, { cut: !!(desc && desc.solo), delay: 1500 });
      if (r.empty) { rep.error = T(desc && desc.card ? 'This replay is empty: nobody had the app sending their cursor.' : 'This recording is empty: nobody had the app sending their cursor.'); drawTheater(); return; }
      rep.obj = r;
      rep.text = String(text || '');
      r.seek(start(r));
      r.play();
      drawTheater();
      replayLoop();
    }
    async function openCode(code) {
      stopWatching();
      closeReplay();
      const n = rep.n;
      let m;
      try { m = await api('/api/watch/' + enc(code)); } catch (e) { say(String(e && e.message || e), true); return; }
      if (rep.n !== n) return;
      rep.on = true; rep.kind = 'match'; rep.desc = Object.assign({ players: [] }, m); rep.follow = 0;
      namesOf(m && m.players);
      if (m && m.map && m.map.beatmap_id) loadMap(m.map.beatmap_id, m.map.beatmapset_id);
      openTheater('replay');
      try {
        const text = await AUTH().text('/api/watch/' + enc(code) + '/recording?plain=1');
        if (rep.n !== n) return;
        startReplay(text, null, (r) => Math.min(r.duration, r.delay + 500));
      } catch (e) { if (rep.n === n) { rep.error = String(e && e.message || e); drawTheater(); } }
    }
    async function openRec(src) {
      src = src || {};
      const resume = takeTrail();
      if (num(resume) && !num(src.resume)) src = Object.assign({}, src, { resume });
      stopWatching();
      closeReplay();
      const n = rep.n;
      let card = src.card;
      if (!card) {
        try { card = await api(src.token ? '/api/rp/' + enc(src.token) : '/api/recordings/' + enc(src.id)); } catch (e) {
          say((e && e.message) || T('That replay is not there any more.'), true); return;
        }
        if (!card) { say(T('That replay is not there any more.'), true); return; }
        if (src.token) card.token = src.token;
      }
      if (rep.n !== n) return;
      const desc = describe(card);
      rep.on = true; rep.kind = 'rec'; rep.desc = desc; rep.card = card;
      rep.follow = desc.solo && desc.players[0] ? desc.players[0].id : 0;
      namesOf(desc.players);
      if (desc.map && desc.map.beatmap_id) loadMap(desc.map.beatmap_id, desc.map.beatmapset_id);
      openTheater('replay', true);
      if (desc.solo && src.text === undefined && !src.video && await openReel(card, desc, n, src.resume)) return;
      if (rep.n !== n) return;
      let text = src.text;
      if (text === undefined) {
        try { text = await AUTH().text(card.token ? '/api/rp/' + enc(card.token) + '/data?plain=1' : '/api/recordings/' + enc(card.id) + '/data?plain=1'); } catch (e) {
          if (rep.n === n) { rep.error = (e && e.message) || T('The replay could not be loaded.'); drawTheater(); }
          return;
        }
      }
      if (rep.n !== n) return;
      startReplay(text, desc, (r) => {
        attachAbout({ rec: card, map: desc.map, solo: desc.solo, players: desc.players }, 'rec:' + card.id);
        if (num(src.resume)) return src.resume;
        if (card.kind === 'clip' && num(card.info && card.info.from)) return r.posOf(card.info.from - r.t0 + r.delay);
        if (desc.kind === 'duel') return Math.max(0, r.firstPlay - 4000);
        return 0;
      });
      if (src.video && rep.n === n && rep.obj) exportVideo(null);
    }
    // A speedrun as a reel of its replay files, when the service has one: the first play loads,
    // the reel starts, the others load three at a time.
    async function openReel(card, desc, n, resume) {
      if (!W.RunReel || !W.RunReelView || !W.OsrPlay || !W.Osr) return false;
      const tq = card.token ? '?token=' + enc(card.token) : '';
      let d;
      try { d = await api('/api/recordings/' + enc(card.id) + '/reel' + tq); } catch (e) { return false; }
      if (rep.n !== n) return true;
      const plays = d && Array.isArray(d.plays) ? d.plays : [];
      if (!plays.some((p) => p && p.osr)) return false;
      desc.plays = plays;
      const runner = desc.players[0] || { id: 0, username: 'Runner' };
      const segs = plays.map((p) => ({ map: { beatmap_id: p.beatmap_id, beatmapset_id: p.beatmapset_id, artist: p.artist, title: p.title, version: p.version, stars: p.stars }, pp: p.pp }));
      rep.note = T('Loading the run…');
      drawTheater();
      const tk = token();
      const load = async (i) => {
        const p = plays[i];
        if (!p || !p.osr) return {};
        try {
          const [bytes, map] = await Promise.all([
            fetch(W.CONFIG.BACKEND_URL + '/api/recordings/' + enc(card.id) + '/reel/' + i + tq, { headers: tk ? { Authorization: 'Bearer ' + tk } : {} })
              .then((r) => { if (!r.ok) throw new Error('HTTP ' + r.status); return r.arrayBuffer(); }),
            mapP(p.beatmap_id, p.beatmapset_id),
          ]);
          const player = new W.OsrPlay.Player(W.Osr.parse(new Uint8Array(bytes)), map, { id: runner.id });
          const meta = player.metas[player.id];
          if (meta) { meta.map = mapLine(segs[i].map); meta.stars = segs[i].map.stars; }
          const e = maps.get(Number(p.beatmap_id));
          const mine = map && e && e.text ? ppLine(player.rp, player, e.text, n, false) : Promise.resolve(null);
          mine.then((line) => line || api('/api/recordings/' + enc(card.id) + '/reel/' + i + '/pp' + tq).then((d) => {
            const curve = d && Array.isArray(d.curve) ? d.curve.filter((x) => Array.isArray(x) && num(x[0]) && num(x[1])) : [];
            if (rep.n === n && curve.length >= 2) givePp(player, curve.map(([t, pp]) => ({ t, pp })));
          })).catch(() => { /* no pp line */ });
          return { player };
        } catch (e) { return {}; }
      };
      const first = await load(0);
      if (rep.n !== n) return true;
      const reel = new W.RunReel.Reel(card.info || {}, segs);
      reel.fill(0, first);
      rep.obj = reel;
      rep.reel = reel;
      rep.reelView = W.RunReelView.create(reel, { title: card.title, player: runner });
      rep.note = '';
      attachAbout({ rec: card, map: desc.map, solo: true, runPlays: plays, players: desc.players }, 'rec:' + card.id);
      let next = 1;
      const worker = async () => {
        while (next < plays.length) {
          const i = next++;
          const seg = await load(i);
          if (rep.n !== n) return;
          reel.fill(i, seg);
        }
      };
      for (let k = 0; k < 3; k++) worker();
      reel.seek(num(resume) ? resume : 0);
      reel.play();
      drawTheater();
      replayLoop();
      return true;
    }

    // A map's description from its own lines, for a map found on this PC.
    function descOf(text, bid, sid) {
      const line = (k) => { const m = new RegExp('^' + k + ':(.*)$', 'm').exec(String(text || '')); return m ? m[1].trim() : ''; };
      return { beatmap_id: Number(bid) || 0, beatmapset_id: Number(sid) || 0, artist: line('Artist'), title: line('Title'), version: line('Version'), creator: line('Creator') };
    }
    async function openOsr(src, extra) {
      // The bytes alone with the rest beside them (the video export reopens a file so); a clip
      // there is the part of it.
      if (src && (src instanceof ArrayBuffer || ArrayBuffer.isView(src))) {
        const x = extra || {};
        src = Object.assign({}, x, { bytes: src, part: Array.isArray(x.clip) ? x.clip : x.part, clip: Array.isArray(x.clip) ? false : x.clip });
      }
      src = src || {};
      if (!W.Osr || !W.OsrPlay) return;
      let rp;
      try { rp = W.Osr.parse(new Uint8Array(src.bytes)); } catch (e) { say((e && e.message) || T('This is not an osu! replay file.'), true); return; }
      if (rp.mode !== 0) { say(T('Only osu! (standard) replays can be watched here.'), true); return; }
      if (!rp.frames || !rp.frames.length) { say(T('This replay has no cursor in it.'), true); return; }
      const resume = takeTrail();
      stopWatching();
      closeReplay();
      const n = rep.n;
      rep.savedId = src.savedId || null; rep.key = src.key || '';
      rep.bytes = src.bytes; rep.rp = rp; rep.saving = false; rep.fileRow = null;
      rep.on = true; rep.kind = 'osr'; rep.waiting = 'Loading the map…'; rep.follow = 0; rep.names = {}; rep.colors = {};
      Object.assign(rep, { rp, bytes: src.bytes, md5: String(rp.beatmapMd5 || '').toLowerCase(), name: src.name || '', part: Array.isArray(src.part) ? src.part : null,
        whole: src.whole || null, uid: Number(src.uid) || 0 });
      openTheater('replay', !!rep.savedId);
      const found = await findMap(rp, n);
      if (rep.n !== n) return;
      rep.found = found;
      rep.mapDesc = found.desc || (found.text ? descOf(found.text, found.bid, found.sid) : null);
      rep.mapIds = { bid: Number(found.bid) || 0, sid: Number(found.sid) || 0 };
      const parsed = found.text && W.OsuMap ? W.OsuMap.parse(found.text) : null;
      let player;
      try { player = new W.OsrPlay.Player(rp, parsed && parsed.objects && parsed.objects.length ? parsed : null, src.part ? { part: src.part } : {}); } catch (e) {
        rep.error = String((e && e.message) || e); drawTheater(); return;
      }
      rep.note = found.note || (parsed ? '' : T('The map of this replay could not be found: only the cursor and the keys are shown.'));
      if (rep.mapDesc && rep.mapDesc.title) player.metas[player.id].map = mapLine(rep.mapDesc);
      rep.obj = player;
      rep.waiting = '';
      let play = true;
      if (num(resume)) player.seek(resume);
      else if (src.clip && rep.savedId && !src.part) {
        rep.clip = Object.assign(justPlay(player, player.duration), { name: '', busy: false, preview: false });
        player.seek(rep.clip.a);
        play = false;
      } else if (!src.part && typeof player.skipIntro === 'function') { try { player.skipIntro(); } catch (e) { /* plays from 0 */ } }
      if (play && !src.video) player.play();
      drawTheater();
      replayLoop();
      if (src.video) exportVideo(null);
      if (rep.savedId) {
        const id = rep.savedId;
        api('/api/replays/' + enc(id) + (rep.key ? '?k=' + enc(rep.key) : '')).then((d) => (d && d.replay) || false, () => false).then((row) => {
          if (rep.n !== n) return;
          rep.fileRow = row;
          if (row && rep.ppRaw) givePp(player, fitPp(rep.ppRaw, row));
          const line = player.pp;
          attachAbout({ osr: { id, key: rep.key, rp, rec: row || null, pp: Array.isArray(line) && line.length ? line[line.length - 1].pp : null }, map: rep.mapDesc || {} }, 'file:' + id);
          drawTheater();
        });
      }
      if (parsed && found.text) ppLine(rp, player, found.text, n, true);
    }
    // This PC and the service race for the map; a copy found by id counts only when its MD5 matches.
    function findMap(rp, n) {
      const md5 = String(rp.beatmapMd5 || '').toLowerCase();
      const CHANGED = T('This map was changed after the play, so some hits may be off.');
      return new Promise((resolve) => {
        let done = false, localDone = false, serviceDone = false, loose = null, note = '';
        const finish = (v) => { if (!done) { done = true; W.clearTimeout(cap); resolve(v); } };
        let seen = null;
        const ids = () => (seen ? { desc: seen, bid: seen.beatmap_id || seen.id, sid: seen.beatmapset_id } : {});
        const fallback = () => Object.assign(loose ? { text: loose, note: CHANGED } : { text: '', note }, ids());
        const both = () => { if (localDone && serviceDone) finish(fallback()); };
        const cap = W.setTimeout(() => finish(fallback()), 25000);
        invoke('local_map', { md5 }).then((m) => {
          localDone = true;
          if (m && m.osu) finish({ text: m.osu, bid: m.beatmap_id, sid: m.set_id, song: m.song });
          else both();
        }, () => { localDone = true; both(); });
        const ask = async (tries) => {
          if (done || rep.n !== n) return;
          let desc = null;
          try {
            const r = await api('/api/beatmaps/md5/' + enc(md5));
            desc = r && r.beatmap;
          } catch (e) {
            const msg = String((e && e.message) || e);
            note = msg === 'logged out' ? T('Sign in to see the map under the cursor.') : msg;
            if (msg === 'logged out' || /not on osu!/.test(msg) || tries >= 2) { serviceDone = true; both(); return; }
            W.setTimeout(() => ask(tries + 1), tries === 0 ? 1500 : 3000);
            return;
          }
          if (!desc || done) { serviceDone = true; both(); return; }
          seen = desc;
          const id = desc.beatmap_id || desc.id;
          for (const get of [() => invoke('load_osu_file', { beatmapId: id, setId: desc.beatmapset_id || null }), () => AUTH().text('/api/osu-file/' + enc(id))]) {
            let text = null;
            try { text = await get(); } catch (e) { text = null; }
            if (done || typeof text !== 'string' || !text) continue;
            if (W.Osr.md5(text) === md5) { finish({ text, bid: id, sid: desc.beatmapset_id, desc }); return; }
            if (!loose) loose = text;
          }
          // A copy that does not match waits for this PC's search (25 s at most).
          serviceDone = true;
          if (!localDone && rep.n === n) { rep.waiting = 'Looking for the map on this PC…'; drawControls(); }
          both();
        };
        ask(0);
      });
    }
    // The pp line scaled so it ends where osu! counts the play, when the file's row says it does.
    function fitPp(line, row) {
      if (!Array.isArray(line) || !line.length || !row || !row.pp_osu || !num(Number(row.pp)) || row.pp === null) return line;
      const last = line[line.length - 1].pp;
      if (!(last > 0) || Math.abs(Number(row.pp) - last) < 0.01) return line;
      const k = Number(row.pp) / last;
      return line.map((x) => ({ t: x.t, pp: x.pp * k }));
    }
    function givePp(player, line) {
      if (typeof player.setPp === 'function') player.setPp(line);
      const RV = W.__replayVideo;
      if (RV && RV.shown && typeof RV.refresh === 'function') { try { RV.refresh(); } catch (e) { /* not landed */ } }
    }
    async function ppLine(rp, player, text, n, fit) {
      if (!W.OsrPlay.ppStates || !player.judged) return null;
      const da = rp.lazer && Array.isArray(rp.lazer.mods) ? rp.lazer.mods.find((m) => m.acronym === 'DA') : null;
      const set = (k) => { const v = da && da.settings ? Number(da.settings[k]) : NaN; return Number.isFinite(v) ? v : null; };
      try {
        const { states, times } = W.OsrPlay.ppStates(player.map, player.judged);
        const pp = await invoke('replay_pp', { osu: text, mods: rp.mods >>> 0, rate: player.rate, lazer: rp.version >= 30000000,
          cs: set('circle_size'), ar: set('approach_rate'), od: set('overall_difficulty'), hp: set('drain_rate'), states });
        if (rep.n !== n || !Array.isArray(pp) || !pp.length) return null;
        const line = pp.map((v, i) => ({ t: times[i], pp: v }));
        if (fit) { rep.ppRaw = line; givePp(player, fitPp(line, rep.fileRow)); } else givePp(player, line);
        return line;
      } catch (e) { return null; /* no pp line */ }
    }
    return { openCode, openRec, openOsr };
  })();

  // ==== [keep] Keeping a replay file =============================================================
  // The top bar's way to keep a replay file on the service, and its link once it is kept.
  // Uses Basics, Hub, Theater, ReplayPlayer.
  const Keep = (() => {
    const { esc, enc } = Basics;
    const { W, T, invoke, say, api, token, setHtml, me } = Hub;
    const { th } = Theater;
    const { rep } = ReplayPlayer;
    function drawKeep() {
      const top = th.el && th.el.querySelector('.th-top');
      if (!top) return;
      let box = top.querySelector('.th-keep');
      if (!box) {
        box = document.createElement('span');
        box.className = 'th-keep';
        const what = top.querySelector('.th-what');
        top.insertBefore(box, what ? what.nextSibling : null);
        box.addEventListener('click', (e) => {
          const b = e.target.closest('button');
          if (b && b.dataset.keep === 'link') copyFileLink();
          else if (b && b.dataset.keep === 'save') keepFile();
        });
      }
      let html = '';
      if (th.mode === 'replay' && rep.kind === 'osr' && rep.rp) {
        const own = !!me.name && String(rep.rp.player || '').toLowerCase() === me.name.toLowerCase();
        if (rep.saving) html = '<button type="button" disabled>' + esc(T('Saving…')) + '</button>';
        else if (rep.savedId) html = '<button type="button" data-keep="link" title="' + esc(T('A link to watch it on the website: in Discord it shows as a card')) + '">' + esc(T('Copy link')) + '</button>';
        else if (own) html = '<button type="button" data-keep="save" title="' + esc(T('Keep it on your profile, so friends can watch it on the website')) + '">' + esc(T('Save to profile')) + '</button>';
        else if (token()) html = '<button type="button" data-keep="save" title="' + esc(T('Keep it here: it shows as their play, in your replay room')) + '">' + esc(T('Put it up')) + '</button>';
      }
      setHtml(box, html);
    }
    async function keepFile() {
      if (rep.kind !== 'osr' || rep.saving || rep.savedId || !rep.bytes) return;
      const n = rep.n;
      const args = { bytes: Array.from(new Uint8Array(rep.bytes)), onlyRooms: false, keep: true, token: token() };
      rep.saving = true;
      drawKeep();
      try {
        let reply = await invoke('upload_replay_bytes', args);
        const read = (x) => { try { return JSON.parse(x.body) || {}; } catch (e) { return {}; } };
        let body = read(reply);
        if (reply.status === 403 && body.consent_required && W.Consent && (await W.Consent.ask())) {
          reply = await invoke('upload_replay_bytes', args);
          body = read(reply);
        }
        if (rep.n !== n) return;
        if (reply.status === 200 && body.replay) {
          rep.savedId = body.replay.id;
          rep.fileRow = body.replay;
          const who = (body.replay.player && body.replay.player.username) || rep.rp.player || '';
          say(body.duplicate ? T('It was already on your profile.') : body.replay.others ? T('Put up: ' + who + "'s play, in your room") : T('Saved to your profile.'));
          if (W.__replayFiles && typeof W.__replayFiles.refresh === 'function') W.__replayFiles.refresh();
        } else {
          say(String(body.error || body.reason || T('Could not save it (' + reply.status + ').')), true);
        }
      } catch (e) {
        if (rep.n === n) say(String((e && e.message) || e), true);
      } finally {
        if (rep.n === n) { rep.saving = false; drawKeep(); }
      }
    }
    async function copyFileLink() {
      if (rep.kind !== 'osr' || !rep.savedId) return;
      let link = W.CONFIG.BACKEND_URL + '/replay/' + rep.savedId, listed = false;
      try {
        const d = await api('/api/replays/' + enc(rep.savedId) + '/link', { method: 'POST' });
        if (d && d.link) link = String(d.link);
        listed = !!(d && d.listed);
      } catch (e) { /* an older service: the plain address */ }
      invoke('copy_text', { text: link }).then(
        () => say(T(listed ? 'Listed now: your friends and anyone with the link can watch it. The link is copied' : 'Link copied: paste it in Discord, or anywhere')),
        () => say(link));
    }
    return { drawKeep, copyFileLink };
  })();

  // ==== [stream-page] Your stream page ===========================================================
  // The player's own stream: its preview, title, who may watch, chat and map requests.
  // Uses Basics, Socket, Hub, Publishing, Sharing, Maps.
  const StreamPage = (() => {
    const { num, esc, enc } = Basics;
    const { leftText, clockOf, liveFor } = Socket;
    const { W, T, say, UU, api, token, store, byId, setHtml, fmt, dayOf, me, conn } = Hub;
    const { pub, rateFor, hz, keys, startCursor, stopCursor, listenBatches } = Publishing;
    const { share, idleCh, popupsOn, takeReqs } = Sharing;
    const { loadMap, paint } = Maps;
    const preview = { on: false, viewer: null, raf: 0, drawn: 0 };
    // The Your stream preview: on exactly while the pane is seen by a signed-in player.
    function previewTick() {
      const pane = byId('tab-stream');
      const want = !!token() && !!me.id && !!pane && !pane.hidden && !document.hidden && !!(W.CursorView && W.CursorView.Viewer);
      if (want === preview.on) return;
      preview.on = want;
      if (want) {
        preview.viewer = new W.CursorView.Viewer({ clock: () => conn.serverNow(), minDelay: 300, delay: 700 });
        listenBatches();
        if (!pub.sampling) startCursor();
        const step = (now) => {
          if (!preview.on) return;
          preview.raf = W.requestAnimationFrame(step);
          const c = document.querySelector('#stream-body .ys-canvas');
          if (!c || !c.isConnected || now - preview.drawn < 33) return;
          preview.drawn = now;
          const mods = pub.mods;
          const e = pub.bid ? loadMap(pub.bid, pub.sid) : null;
          const rate = rateFor(mods);
          const v = preview.viewer;
          const map = e && e.state === 'ok' ? { parsed: e.parsed, mods, look: W.OsuMap && W.OsuMap.look ? W.OsuMap.look(e.parsed, mods) : null, rate,
            time: (t) => v.mapTime(me.id, t, rate, e.parsed.objects, mods) } : null;
          paint(c, v, { only: me.id, names: { [me.id]: me.name }, colors: { [me.id]: '#ff66aa' }, map, bg: pub.sid || undefined,
            metas: { [me.id]: { mods, client: pub.client, bid: pub.bid, sid: pub.sid } } }, 0);
        };
        preview.raf = W.requestAnimationFrame(step);
      } else {
        W.cancelAnimationFrame(preview.raf);
        preview.viewer = null;
        const needed = conn.wantPub && (!conn.wantPub.startsWith('user:') || pub.watchers > 0 || pub.log);
        if (!needed) stopCursor();
      }
      drawStream();
    }
    const VIS = [['everyone', 'Public', 'Anyone signed in can watch you'], ['friends', 'Friends only', 'Your friends can watch you'], ['nobody', 'Off', 'Nobody can watch you: nothing is sent']];
    function drawStream() {
      const badge = byId('stream-badge');
      const watched = share.on && pub.watchers > 0;
      if (badge) { badge.hidden = !watched; badge.textContent = watched ? String(pub.watchers) : ''; }
      const body = byId('stream-body') || byId('wt-stream');
      if (!body) return;
      if (!token() || !me.id) { setHtml(body, ''); return; }
      if (!body.querySelector('.ys')) {
        const help = (text) => '<small class="ys-help">' + esc(T(text)) + '</small>';
        body.innerHTML = '<div class="ys"><div class="ys-nums" data-no-i18n></div>' +
          '<h3>' + esc(T('What your viewers see')) + '</h3><canvas class="ys-canvas"></canvas><p class="ys-pnote"></p>' +
          '<h3>' + esc(T('Your stream')) + '</h3><div class="ys-state"></div><div class="ys-vis"></div><div class="ys-names"></div>' +
          '<label class="ys-row"><span>' + esc(T('Title')) + '</span><input class="ys-title" maxlength="80" placeholder="' + esc(T('What are you playing?')) + '">' + help('Shown with your stream on the Watch page.') + '</label>' +
          '<label class="ys-row"><input type="checkbox" class="ys-chat"> ' + esc(T('Chat')) + help('Your viewers can write to you.') + '</label>' +
          '<label class="ys-row"><input type="checkbox" class="ys-reqs"> ' + esc(T('Map requests')) + help('Your viewers send you maps to play: they come in the list below.') + '</label>' +
          '<label class="ys-row"><input type="checkbox" class="ys-pops"> ' + esc(T('Pop-ups in the game')) + help("Your viewers' chat, their requests, and who starts watching you.") + '</label>' +
          '<div class="ys-rq"></div><div class="ys-mod"><h3>' + esc(T('Chat moderation')) + '</h3>' +
          '<h4>' + esc(T('Slow mode')) + '</h4>' + help('How long a viewer waits between two messages. You and your moderators are never slowed.') + '<div class="ys-slow"></div>' +
          '<h4>' + esc(T('Moderators')) + '</h4>' + help('They delete messages, mute viewers and clear the chat, in your stream only. They cannot mute you or each other.') + '<div class="ys-mods"></div>' +
          '<form class="ys-add"><input class="ys-who" autocomplete="off" placeholder="' + esc(T('Player name')) + '"><button type="submit">' + esc(T('Add')) + '</button><div class="ys-sug" hidden></div></form>' +
          '<h4>' + esc(T('Muted')) + '</h4>' + help('Muted viewers still watch you, but cannot write. A mute holds for your next streams too.') + '<div class="ys-mutes"></div><form class="ys-mute"><input class="ys-mwho" autocomplete="off" placeholder="' + esc(T('Player name')) + '">' +
          '<select class="ys-mlen">' + [[5, '5 min'], [60, '1 hour'], [1440, '1 day'], [0, 'For good']].map(([v, l]) => '<option value="' + v + '">' + esc(T(l)) + '</option>').join('') + '</select>' +
          '<button type="submit">' + esc(T('Mute')) + '</button></form>' +
          '<h4>' + esc(T('Words not allowed')) + '</h4>' + help("A viewer's message with one of these (a whole word, any case) is not sent. A comma or a new line between them.") +
          '<textarea class="ys-words" maxlength="2100" placeholder="' + esc(T('spoiler, another word')) + '"></textarea>' +
          '<button type="button" class="ys-wsave">' + esc(T('Save words')) + '</button><span class="ys-wnote"></span></div>' +
          '<div class="ys-for"><h3>' + esc(T('For your viewers')) + '</h3>' +
          '<h4>' + esc(T('Your skin')) + '</h4>' + help('Your viewers can watch you with it: the skin osu! uses now, kept up to date by itself.') + '<p class="ys-skin"></p>' +
          '<h4>' + esc(T('Cursor smoothness for your viewers')) + '</h4><div class="ys-hz"></div>' +
          help('How many cursor samples a second your viewers get. More is smoother on high refresh rate screens and uses a little more upload, only while somebody watches.') +
          '<h4>' + esc(T('Your keys (K1 K2)')) + '</h4>' + help("For the click ring your viewers see. osu!stable's own are read by themselves; osu!lazer keeps them where the app cannot read them.") +
          '<div class="ys-keys"><input class="ys-k1" maxlength="12" placeholder="Z"><input class="ys-k2" maxlength="12" placeholder="X"></div></div>' +
          '<div class="ys-own"></div></div>';
        body.__html = null;
        wireStream(body);
      }
      const q = (s) => body.querySelector(s);
      const published = share.on && conn.wantPub === idleCh() && conn.ready;
      q('.ys-state').textContent = !share.on ? T('Off: nobody can watch you') : published ? T(share.vis === 'everyone' ? 'Live for everyone' : 'Live for your friends') : T('Connecting…');
      setHtml(q('.ys-vis'), VIS.map(([v, label, tip]) => '<button type="button" data-vis="' + v + '" title="' + esc(T(tip)) + '" class="' + (share.vis === v ? 'on' : '') + '">' + esc(T(label)) + '</button>').join(''));
      q('.ys-names').textContent = !share.on ? T('Choose who may watch you. Nothing is sent while nobody watches.')
        : pub.watchers > 0 ? T('Watching now: ') + pub.names.join(', ') + (pub.watchers > pub.names.length ? T(' and more') : '')
          : T('Nobody is watching right now. Your viewers\' messages show up beside') + (popupsOn() ? T(' and in the game.') : '.');
      const s = share.stream;
      const title = q('.ys-title');
      if (document.activeElement !== title) title.value = s && s.title ? s.title : '';
      q('.ys-chat').disabled = !s; q('.ys-reqs').disabled = !s;
      q('.ys-chat').checked = !s || s.chat !== false; q('.ys-reqs').checked = !!(s && s.requests);
      const queue = share.reqs && Array.isArray(share.reqs.queue) ? share.reqs.queue : null;
      setHtml(q('.ys-rq'), '<h3>' + esc(T('Map requests')) + ' <b data-no-i18n>' + (queue ? queue.length : 0) + ' ' + esc(T('waiting')) + '</b></h3>' + (!queue || !queue.length
        ? '<p>' + esc(T(!s ? 'Loading…' : !s.requests ? 'Turn on map requests and your viewers can send you maps to play.' : !share.on ? 'Choose who can watch you: requests come from your viewers.' : 'No requests yet. Your viewers send them from your stream.')) + '</p>'
        : queue.map((r) => '<div class="ys-req" data-no-i18n><span>' + esc(r.title || T('A map')) + '</span> <span>' + esc(r.artist || '') + '</span> <span>[' + esc(r.version || '') + ']</span>' +
          (num(r.stars) ? ' <span>★' + r.stars.toFixed(2) + '</span>' : '') + ' <span>' + esc((r.by && r.by.username) || '') + '</span>' +
          '<button type="button" data-rq-play="' + esc(r.id) + '" title="' + esc(T('Opens it in osu! (downloads it first when you do not have it)')) + '">' + esc(T('▶ Play')) + '</button>' +
          '<button type="button" data-rq-skip="' + esc(r.id) + '">' + esc(T('Skip')) + '</button><button type="button" data-rq-del="' + esc(r.id) + '" title="' + esc(T('Take it off the list')) + '" aria-label="' + esc(T('Take it off the list')) + '">✕</button></div>').join('')));
      const mods = s && Array.isArray(s.mods) ? s.mods : [];
      setHtml(q('.ys-mods'), mods.length ? mods.map((m) => '<div data-no-i18n>' + esc(m.username) + (dayOf(m.at) ? ' <small>' + esc(T('since ' + dayOf(m.at))) + '</small>' : '') + ' <button type="button" data-mod-del="' + esc(m.id) + '" title="' + esc(T('No longer a moderator')) + '">' + esc(T('Remove')) + '</button></div>').join('')
        : '<p>' + esc(T('No moderators yet: you keep your chat clean yourself.')) + '</p>');
      setHtml(q('.ys-hz'), [60, 120, 240].map((v) => '<button type="button" data-hz="' + v + '" class="' + (hz() === v ? 'on' : '') + '">' + v + ' Hz</button>').join(''));
      const skin = W.Skins && typeof W.Skins.osuSkin === 'function' ? W.Skins.osuSkin() : null;
      const skinName = skin && skin.kind ? (skin.kind === 'default' ? T("osu!'s own look") : String(skin.name || '')) : '';
      q('.ys-skin').textContent = skinName || T('The one picked under Watching');
      q('.ys-skin').toggleAttribute('data-no-i18n', !!(skin && skin.kind && skin.kind !== 'default' && skinName));
      q('.ys-own').hidden = !share.on;
      const seen = preview.viewer && preview.viewer.tracks.get(me.id);
      q('.ys-pnote').textContent = (seen ? '' : T('Play a map in osu!: your viewers see it here, the way they see it.') + ' ') +
        (!share.on ? T('Nobody sees it now: you are off') : pub.watchers > 0 ? pub.watchers + T(' watching') : T('Nobody is watching yet'));
      if (share.ownEl && share.ownEl.parentNode !== q('.ys-own')) q('.ys-own').appendChild(share.ownEl);
      const live = s && s.live;
      const shownNums = share.on && (live || pub.watchers > 0);
      const now = conn.serverNow();
      const since = live && num(live.since) ? live.since : null;
      setHtml(q('.ys-nums'), !shownNums ? '' : [
        [T('Live for'), since !== null ? liveFor(since, now) : '—', since !== null ? T('since ' + clockOf(since - (now - Date.now()))) : ''],
        [T('Watching now'), fmt(pub.watchers), ''], [T('Most at once'), fmt(Math.max(Number(live && live.peak) || 0, pub.watchers)), T('this stream')],
        [T('Watched in all'), live ? fmt(live.unique) : '—', T('different people')], [T('Chat messages'), live ? fmt(live.chats) : '—', T('this stream')],
        [T('Requests waiting'), queue ? fmt(queue.length) : '—', T(s && s.requests ? 'requests on' : 'requests off')],
      ].map(([k, v, note]) => '<div><b>' + esc(v) + '</b> ' + esc(k) + (note ? ' <small>' + esc(note) + '</small>' : '') + '</div>').join(''));
      setHtml(q('.ys-slow'), [[0, 'Off'], [3, '3 s'], [10, '10 s'], [30, '30 s'], [60, '1 min']].map(([v, l]) =>
        '<button type="button" data-slow="' + v + '" class="' + ((Number(s && s.slow) || 0) === v ? 'on' : '') + '">' + esc(T(l)) + '</button>').join(''));
      const mutes = s && Array.isArray(s.mutes) ? s.mutes : [];
      setHtml(q('.ys-mutes'), mutes.length ? mutes.map((m) => '<div data-no-i18n>' + esc(m.username) + ' · ' + esc(T(leftText(m.until, now))) +
        (m.by && m.by.username ? ' · by ' + esc(m.by.username) : '') + ' <button type="button" data-unmute="' + esc(m.id) + '">' + esc(T('Unmute')) + '</button></div>').join('')
        : '<p>' + esc(T('Nobody is muted.')) + '</p>');
      const words = s && Array.isArray(s.words) ? s.words : [];
      const wf = q('.ys-words');
      if (document.activeElement !== wf && wf.value !== words.join(', ')) wf.value = words.join(', ');
      q('.ys-wnote').textContent = words.length ? words.length + T(' not allowed') : T('None');
      q('.ys-pops').checked = popupsOn();
    }
    function wireStream(body) {
      const q = (s) => body.querySelector(s);
      const patch = (b, ok) => api('/api/me/stream', { method: 'PATCH', body: JSON.stringify(b) }).then((s) => { if (s) share.stream = s; if (ok) say(T(ok)); drawStream(); }, (e) => say(String(e && e.message || e), true));
      body.addEventListener('click', (e) => {
        const b = e.target.closest('button');
        if (!b) return;
        if (b.dataset.vis) { if (W.__presence && W.__presence.set) W.__presence.set({ spectate_vis: b.dataset.vis }); return; }
        if (b.dataset.slow !== undefined) { patch({ slow: Number(b.dataset.slow) }); return; }
        if (b.dataset.unmute) { api('/api/me/stream/mutes/' + enc(b.dataset.unmute), { method: 'DELETE' }).then((x) => { if (x) share.stream = x; say(T('Unmuted')); drawStream(); }, (err) => say(String(err && err.message || err), true)); return; }
        if (b.classList.contains('ys-wsave')) { patch({ words: q('.ys-words').value }, 'Words saved'); return; }
        if (b.dataset.hz) { store.set('spec_hz', b.dataset.hz); drawStream(); if (pub.sampling) startCursor(); return; }
        const act = (id, p) => p.then(takeReqs, (err) => say(String(err && err.message || err), true));
        if (b.dataset.rqPlay) {
          const r = ((share.reqs && share.reqs.queue) || []).find((x) => String(x.id) === b.dataset.rqPlay);
          if (!r || !UU() || !UU().playMap) return;
          UU().playMap(r.beatmap_id, r.beatmapset_id).then(() => act(r.id, api('/api/streams/requests/' + enc(r.id), { method: 'POST', body: JSON.stringify({ status: 'played' }) })), () => {});
        } else if (b.dataset.rqSkip) act(b.dataset.rqSkip, api('/api/streams/requests/' + enc(b.dataset.rqSkip), { method: 'POST', body: JSON.stringify({ status: 'skipped' }) }));
        else if (b.dataset.rqDel) act(b.dataset.rqDel, api('/api/streams/requests/' + enc(b.dataset.rqDel), { method: 'DELETE' }));
        else if (b.dataset.modDel) api('/api/me/stream/mods/' + enc(b.dataset.modDel), { method: 'DELETE' }).then((s) => { if (s) share.stream = s; say(T('No longer a moderator')); drawStream(); }, (err) => say(String(err && err.message || err), true));
      });
      q('.ys-title').addEventListener('change', (e) => patch({ title: e.target.value }, 'Title saved'));
      q('.ys-pops').addEventListener('change', (e) => {
        let n = {};
        try { n = JSON.parse(store.get('app_notify')) || {}; } catch (err) { n = {}; }
        n.spec = e.target.checked;
        store.set('app_notify', JSON.stringify(n));
        drawStream();
      });
      q('.ys-mute').addEventListener('submit', (e) => {
        e.preventDefault();
        const name = q('.ys-mwho').value.trim();
        if (!name) return;
        api('/api/me/stream/mutes', { method: 'POST', body: JSON.stringify({ name, minutes: Number(q('.ys-mlen').value) }) }).then((x) => {
          if (x) share.stream = x;
          say(name + T(' is muted'));
          q('.ys-mwho').value = '';
          drawStream();
        }, (err) => say(String(err && err.message || err), true));
      });
      q('.ys-title').addEventListener('keydown', (e) => { if (e.key === 'Enter') e.target.blur(); });
      q('.ys-chat').addEventListener('change', (e) => patch({ chat: e.target.checked }));
      q('.ys-reqs').addEventListener('change', (e) => patch({ requests: e.target.checked }));
      const saveKeys = () => {
        const a = q('.ys-k1').value.trim(), b = q('.ys-k2').value.trim();
        if (a && b) { store.set('osu_keys', JSON.stringify([a, b])); say(T('Keys saved: ') + a + T(' and ') + b); }
        else { store.del('osu_keys'); say(T('Keys reset: osu!stable\'s own binds, else Z and X')); }
      };
      q('.ys-k1').addEventListener('change', saveKeys);
      q('.ys-k2').addEventListener('change', saveKeys);
      const k = keys();
      if (k) { q('.ys-k1').value = k[0]; q('.ys-k2').value = k[1]; }
      // Player search for the moderator form: the typed text is one query value, never more.
      const who = q('.ys-who'), sug = q('.ys-sug');
      let pick = null, searchT = null;
      who.addEventListener('input', () => {
        pick = null;
        W.clearTimeout(searchT);
        const text = who.value.trim();
        if (text.length < 2) { sug.hidden = true; return; }
        const n = ++share.searchN;
        searchT = W.setTimeout(() => {
          api('/api/users/search?q=' + enc(text)).then((d) => {
            if (n !== share.searchN || who.value.trim() !== text) return;
            const listed = new Set(((share.stream && share.stream.mods) || []).map((m) => m.id));
            const users = ((d && d.users) || []).filter((u) => u.id !== me.id && !listed.has(u.id));
            sug.hidden = false;
            setHtml(sug, users.length ? users.map((u, i) => '<button type="button" data-pick="' + esc(u.id) + '" class="' + (i === 0 ? 'on' : '') + '" data-no-i18n>' + esc(u.username) + '</button>').join('')
              : '<p>' + esc(T('No player by that name has signed in to Mireloquin.')) + '</p>');
          }, () => {});
        }, 160);
      });
      sug.addEventListener('click', (e) => {
        const b = e.target.closest('[data-pick]');
        if (!b) return;
        pick = Number(b.dataset.pick);
        who.value = b.textContent;
        q('.ys-add').requestSubmit ? q('.ys-add').requestSubmit() : q('.ys-add').dispatchEvent(new Event('submit', { cancelable: true }));
      });
      q('.ys-add').addEventListener('submit', (e) => {
        e.preventDefault();
        const name = who.value.trim();
        if (!name) return;
        api('/api/me/stream/mods', { method: 'POST', body: JSON.stringify(pick ? { id: pick } : { name }) }).then((s) => {
          if (s) share.stream = s;
          say(name + T(' moderates your chat now'));
          who.value = ''; sug.hidden = true;
          drawStream();
        }, (err) => say(String(err && err.message || err), true));
      });
    }
    return { preview, previewTick, drawStream };
  })();

  // ==== [styles] Styles ==========================================================================
  // The theater's style sheet, put into the page once.
  // Uses Hub.
  const Styles = (() => {
    const { byId } = Hub;
    const CSS = `
.theater{position:fixed;inset:0;z-index:50;background:#0b0809;color:#eee;display:flex;flex-direction:column}
.theater .th-top,.theater .th-bottom{display:flex;gap:8px;align-items:center;padding:8px 12px;background:rgba(20,14,16,.92);transition:opacity .3s}
.theater.faded .th-top,.theater.faded .th-bottom{opacity:0}
.theater .th-what{flex:1;min-width:0;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.theater .th-net,.theater .th-time{font-variant-numeric:tabular-nums;opacity:.8;font-size:13px}
.theater .th-chips{display:flex;gap:6px;padding:0 12px;flex-wrap:wrap}.theater .th-chips:empty{display:none}
.theater .th-chips button.on,.theater .th-speed.on{outline:2px solid #ff66aa}
.theater .th-main{flex:1;display:flex;min-height:0}
.theater .th-stage{position:relative;flex:1;min-width:0;display:flex;align-items:center;justify-content:center}
.theater .th-canvas{display:block;width:100%;height:100%}
.theater .th-float{position:absolute;left:16px;bottom:16px;display:flex;flex-direction:column;gap:4px;pointer-events:none}
.theater .th-fl{background:rgba(0,0,0,.55);padding:3px 8px;border-radius:8px;font-size:13px}
.theater .th-chat{width:340px;display:flex;flex-direction:column;gap:8px;padding:8px;overflow:hidden}
.theater.chat-off .th-chat{display:none}
.theater .th-range{flex:1}.theater .th-clipbar{display:flex;gap:6px;align-items:center}
.theater button{background:#221a1d;color:inherit;border:0;border-radius:8px;padding:6px 10px;cursor:pointer}
.theater button:disabled{opacity:.4}.theater .wa{width:380px;overflow-y:auto;padding:12px;background:#130e10}
.wt-tabs{display:flex;gap:6px;margin:8px 0}.wt-tab.on{outline:2px solid #ff66aa}
.lv-grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:10px}
.lv{display:flex;flex-direction:column;gap:2px;text-align:left;border:0;border-radius:12px;background:#1a1316;color:inherit;padding:0 0 10px;overflow:hidden;cursor:pointer}
.lv>span:not(.lv-thumb){padding:0 10px}.lv-thumb{display:block;aspect-ratio:16/9;background:#241c1f var(--cover) center/cover;position:relative}
.lv-thumb canvas{position:absolute;inset:0;width:100%;height:100%;opacity:0;transition:opacity .3s}.lv-thumb canvas.on{opacity:1}
.lv-title{font-weight:600}.lv-tags i{font-style:normal;font-size:11px;margin-right:4px;opacity:.7}
.ys{display:flex;flex-direction:column;gap:8px}.ys-vis button.on,.ys-hz button.on,.ys-slow button.on{outline:2px solid #ff66aa}
.ys-canvas{width:100%;max-width:640px;aspect-ratio:4/3;background:#120d0f;border-radius:10px}
.ys-sug{display:flex;flex-direction:column}.ys-sug .on{outline:1px solid #ff66aa}
.theater .th-act{display:flex;gap:6px}.theater .th-live{background:#e23b5a;color:#fff;border-radius:6px;padding:2px 8px;font-weight:700;font-size:12px}.theater .th-what b{font-weight:700}.theater .th-what .th-av{width:22px;height:22px;border-radius:50%;vertical-align:middle;margin-right:6px}.theater .th-what .flag{vertical-align:middle}.theater .th-what i{font-style:normal;opacity:.75}
.theater .th-left{width:260px;overflow-y:auto;padding:8px;font-size:13px}.theater .th-left:empty{display:none}
.theater .th-left ol{list-style:none;margin:6px 0;padding:0}.theater .th-left li{padding:2px 4px;border-radius:6px}
.theater .th-left li.now{background:rgba(255,102,170,.18)}.theater .th-left li.past{opacity:.5}
.theater .tb-clock{font-size:22px;font-weight:700;font-variant-numeric:tabular-nums}
.theater .tb-hp{height:6px;background:#2a2024;border-radius:3px;margin:4px 0;overflow:hidden}.theater .tb-hp i{display:block;height:100%}
.theater .th-moment{position:absolute;inset:0;display:flex;flex-direction:column;align-items:center;justify-content:center;pointer-events:none;text-align:center}
.theater .th-moment b{font-size:30px}.theater .th-moment p{margin:4px 0;opacity:.85}
.theater .th-under{position:absolute;left:0;right:0;bottom:0;display:flex;gap:14px;justify-content:center;font-size:13px;pointer-events:none}
.theater [hidden]{display:none!important}.theater:not(.about-on) .th-main>.wa{display:none}.theater.rp-page{overflow-y:auto}.theater.rp-page .th-main{flex:none;height:calc(100vh - 150px)}.theater .rp-under{display:flex;gap:16px;padding:12px 16px;align-items:flex-start}.theater .rp-main{flex:1;min-width:0}.theater .rp-main>.wa{width:auto}.theater .rp-recs{width:360px;flex:none}.theater .th-bottom{flex-wrap:wrap}.theater .th-lane{position:relative;flex:1 1 100%;order:-1;display:flex;align-items:center}.theater .th-clipbar:not([hidden]){flex:1 1 100%;order:-2}.theater .th-time{min-width:7.5em}.theater .th-cliptime{min-width:9.5em}.theater .th-lane .th-range{width:100%}
.theater .th-ticks{position:absolute;left:0;right:0;top:50%;height:0;pointer-events:none}
.theater .th-ticks i{position:absolute;top:-6px;width:2px;height:12px;background:rgba(255,255,255,.45)}
.theater .th-band{position:absolute;top:50%;height:10px;margin-top:-5px;background:rgba(255,102,170,.35);border-radius:3px;pointer-events:none}
.theater .th-h{position:absolute;top:-6px;width:10px;height:22px;padding:0;background:#ff66aa;border-radius:3px;pointer-events:auto;touch-action:none;cursor:ew-resize}
.theater .th-h[data-edge="a"]{left:-5px}.theater .th-h[data-edge="b"]{right:-5px}`;
    function style() {
      if (byId('sp-style')) return;
      const el = document.createElement('style');
      el.id = 'sp-style';
      el.textContent = CSS;
      document.head.appendChild(el);
    }
    return { style };
  })();

  // ==== [start] Start ============================================================================
  // The list's clicks and the tab's start: what runs once the page has loaded.
  // Uses Basics, Socket, Hub, Publishing, Sharing, Identity, Lists, LivePlayer, Theater, Controls, ReplayPlayer, ReplayOpen, StreamPage, Styles.
  const Start = (() => {
    const { enc } = Basics;
    const { chFor } = Socket;
    const { W, T, invoke, listen, say, AUTH, api, token, store, byId, Audio, wsUrl, me, conn } = Hub;
    const { pub, startCursor, stopCursor, publish, unpublish, sendMeta, setClient, frame, duel, runTick } = Publishing;
    const { share, feedLine, feedSoon, chatPop, loadStream } = Sharing;
    const { whoAmI } = Identity;
    const { lists, watch, readLists, drawList } = Lists;
    const { entryOf, startWatching, stopWatching, follow, floatLine } = LivePlayer;
    const { th, closeTheater, drawTheater } = Theater;
    const { pushTrail, onKey } = Controls;
    const { rep, closeReplay, videoDesc } = ReplayPlayer;
    const { openCode, openRec, openOsr } = ReplayOpen;
    const { previewTick } = StreamPage;
    const { style } = Styles;
    function onListClick(e) {
      const tb = e.target.closest('[data-wt-tab]');
      if (tb) { store.set('watch_filter', tb.dataset.wtTab); readLists(); return; }
      if (e.target.closest('.wt-more')) { lists.n += 48; readLists(); return; }
      const c = e.target.closest('[data-watch-code]');
      if (c) { const en = entryOf(c.dataset.watchCode); if (en) startWatching(en); return; }
      // The list's top and the friends' strip.
      const pl = e.target.closest('[data-player]');
      if (pl) { W.__spectate.player(Number(pl.dataset.player)); return; }
      const mt = e.target.closest('[data-watch]');
      if (mt) W.__spectate.watch(mt.dataset.watch);
    }
    // The style sheet and the chat boxes: 10 to 17 ms that the hub's start does without.
    function makeOnce() {
      style();
      if (W.SpectateChat) {
        const holder = document.createElement('div');
        Lists.watchChat = W.SpectateChat.create(holder, { send: (m) => conn.wsSend(m), me: () => me.id,
          onMessage: (line) => { if (th.el && th.mode === 'live' && (!th.chat || th.view)) floatLine(line.name, W.SpectateChat.colorOf(line.uid), line.text, 6500); } });
        Lists.watchChat.el.remove();
        const own = byId('stream-body') || byId('wt-stream');
        if (own) {
          const h = document.createElement('div');
          Lists.ownChat = W.SpectateChat.create(h, { send: (m) => conn.wsSend(m), me: () => me.id, title: 'Your chat', placeholder: 'Answer your watchers…',
            onMessage: (line, mine) => { if (!mine) { feedLine('chat', line.name + ': ' + line.text); chatPop(line); } } });
          Lists.ownChat.el.remove();
          share.ownEl = Lists.ownChat.el;
        }
      }
    }
    function start() {
      Lists.making = makeOnce;
      for (const id of ['tab-watch', 'tab-stream']) {
        const pane = byId(id);
        if (pane && !pane.hidden) Lists.ready();
        else if (pane) pane.addEventListener('pane-shown', () => { Lists.ready(); if (share.ownEl && !share.ownEl.parentNode) StreamPage.drawStream(); }, { once: true });
      }
      const body = byId('watch-body');
      if (body) {
        body.addEventListener('click', onListClick);
        let qT = null;
        body.addEventListener('input', (e) => {
          if (e.target.matches('#wt-tools input[type=search]')) { W.clearTimeout(qT); qT = W.setTimeout(() => { lists.q = e.target.value.trim().slice(0, 30); readLists(); }, 250); }
        });
        body.addEventListener('change', (e) => {
          if (e.target.matches('#wt-tools select')) { store.set('watch_sort', e.target.value); readLists(); }
          else if (e.target.matches('#wt-tools .wt-live')) { store.set('watch_live', e.target.checked ? '1' : '0'); readLists(); }
        });
      }
      for (const t of document.querySelectorAll('.tab[data-tab="watch"]')) t.addEventListener('click', () => readLists());
      for (const t of document.querySelectorAll('.tab[data-tab="stream"], #watch-stream')) t.addEventListener('click', () => loadStream(true));
      if (W.StreamReqs) Lists.reqs = W.StreamReqs.create({ api, me: () => me.id, toast: say });
      if (W.Skins && typeof W.Skins.onLook === 'function') { try { W.Skins.onLook(() => drawTheater()); } catch (e) { /* not landed */ } }
      const channel = (id) => {
        if (W.ChannelPage && typeof W.ChannelPage.show === 'function') { closeTheater(); W.ChannelPage.show(id); }
        else invoke('open_url', { url: W.CONFIG.BACKEND_URL + '/u/' + enc(id) }).catch((e) => say(String(e), true));
      };
      const fileLink = (id) => { if (W.__deepLink) W.__deepLink.open('mireloquin://replay/' + enc(id)); };
      if (W.WatchAbout && typeof W.WatchAbout.use === 'function') {
        W.WatchAbout.use({ api, me: () => (me.id ? { id: me.id, username: me.name, is_admin: me.admin } : null), toast: say, channel, file: fileLink,
          cards: W.ReplayCards, report: (kind, id) => (W.Report ? W.Report.open(kind, id) : null), playMap: (id, set) => (W.U && W.U.playMap ? W.U.playMap(id, set) : null),
          link: (url) => { let u = url; try { u = new URL(url, W.CONFIG.BACKEND_URL).href; } catch (e) { /* as it is */ } invoke('open_url', { url: u }).catch((e) => say(String(e), true)); },
          origin: W.CONFIG.BACKEND_URL });
      }
      if (W.WatchNext && typeof W.WatchNext.use === 'function') {
        W.WatchNext.use({ api, channel, rec: (id) => { pushTrail(); openRec({ id }); }, file: (id) => { pushTrail(); fileLink(id); } });
      }
      if (W.WatchLive && typeof W.WatchLive.use === 'function') {
        W.WatchLive.use({ url: wsUrl, token, signedIn: () => !!token(), shown: () => { const p = byId('tab-watch'); return !!p && !p.hidden && !document.hidden && !th.el; },
          osu: (id) => invoke('load_osu_file', { beatmapId: id, setId: null }).catch(() => AUTH().text('/api/osu-file/' + enc(id))),
          hero: '#wt-hero', follow: '#wt-follow', cards: '#sp-rows' });
      }
      document.addEventListener('keydown', onKey);
      document.addEventListener('visibilitychange', () => {
        const r = rep.obj;
        if (!r || rep.kind === 'osr') return;
        if (document.hidden) { rep.wasPlaying = r.playing; r.pause(); if (Audio()) Audio().stop(); }
        else if (rep.wasPlaying) { r.play(); rep.wasPlaying = false; }
      });
      W.addEventListener('storage', (e) => { if (e.key === 'token') whoAmI(); });
      // A replay's date and its misses are written in the app's language.
      W.addEventListener('langchange', () => { if (th.el) { const h = th.el.querySelector('.th-what'); if (h) h.__html = null; drawTheater(); } });
      listen('osu-client', (e) => { const p = e && e.payload; if (p) setClient(p.running, p.stable); });
      listen('stream-feed-request', () => feedSoon());
      invoke('overlay_env', {}).then((env) => { if (env) setClient(env.running, env.stable); }, () => {});
      W.setInterval(runTick, 1000);
      W.setInterval(() => sendMeta(false), 1000);
      W.setInterval(() => {
        const pane = byId('tab-watch');
        if (token() && (watch.ch || (pane && !pane.hidden))) readLists();
      }, 6000);
      W.setInterval(() => { if (watch.ch && watch.entry && !watch.entry.player) readLists(); }, 3000);
      W.setInterval(() => { const p = byId('tab-stream'); if (p && !p.hidden && !document.hidden) loadStream(false); }, 5000);
      W.setInterval(previewTick, 400);
      whoAmI();
      drawList();
    }

    W.__spectate = {
      frame, duel, publish, unpublish, startCursor, stopCursor, chFor, conn, me,
      player(id) {
        const go = () => {
          const en = entryOf('F-' + id);
          if (en) startWatching(en);
          else say(T('They are not playing with the app open right now (or they do not let you watch).'), true);
        };
        const t = document.querySelector('.tab[data-tab="watch"]');
        if (t) t.click();
        readLists().then(go, go);
      },
      watch(code, id) {
        const t = document.querySelector('.tab[data-tab="watch"]');
        if (t) t.click();
        const go = () => { const en = entryOf(code); if (en) startWatching(en, id); const b = byId('watch-body'); if (b && b.scrollIntoView) b.scrollIntoView(); };
        if (entryOf(code)) go(); else readLists().then(go, go);
      },
      follow, stop: () => { stopWatching(); closeTheater(); },
      get viewer() { return watch.viewer; },
      get state() { return { watch: Object.assign({}, watch, { viewer: !!watch.viewer }), pub: { watchers: pub.watchers, doing: pub.doing, seq: pub.seq }, share: { on: share.on, vis: share.vis } }; },
    };
    W.__spectateReplay = {
      open: openCode, openRec, openOsr, close: () => { closeReplay(); if (th.el) closeTheater(); else stopWatching(); },
      get state() { return rep; },
      // What the video export takes of the server replay shown (null without one).
      recSource: () => videoDesc(),
    };
    return { start };
  })();
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', Start.start);
  else Start.start();
})();
