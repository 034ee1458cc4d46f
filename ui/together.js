// Together: one replay watched together in a group or friend chat. The leader's player state goes
// to the service every 400 ms when it moved (or every 3 s); the others see who watches what and,
// once they join, their player follows the leader's words within half a second. The chat dock
// draws the bar and hands the module its ways (Together.use).
const Together = (() => {
  const env = {
    api: (path, opts) => Auth.api(path, opts),
    toast: (text, bad) => { if (typeof window.__say === 'function') window.__say(text, !!bad); },
    open(ref) {
      if (!ref) return;
      if (ref.kind === 'rec') {
        const sr = window.__spectateReplay;
        if (sr && typeof sr.openRec === 'function') sr.openRec({ id: ref.id });
        return;
      }
      const dl = window.__deepLink;
      if (dl && typeof dl.open === 'function') {
        dl.open('mireloquin://replay/' + encodeURIComponent(String(ref.id)) + (ref.key ? '?k=' + encodeURIComponent(String(ref.key)) : ''));
      }
    },
    player() {
      const sr = window.__spectateReplay;
      let s = sr && sr.state;
      if (typeof s === 'function') s = s.call(sr);
      if (!s || typeof s !== 'object' || !s.on) return null;
      // The theater's player of what it shows: a race of best tries when one runs, else the replay's.
      return s.race || s.obj || null;
    },
  };
  const S = { lead: null, follow: null, timer: null, sent: null, lostSince: 0, seen: new Map() };

  const change = () => { try { window.dispatchEvent(new CustomEvent('together:change')); } catch (e) { /* a reader failed */ } };
  const player = () => { try { return env.player() || null; } catch (e) { return null; } };
  const post = (body) => {
    try { Promise.resolve(env.api('/api/chat/together', { method: 'POST', body: JSON.stringify(body) })).catch(() => {}); }
    catch (e) { /* failures are ignored */ }
  };
  const open = (ref) => { try { env.open(ref); } catch (e) { /* the bar still shows */ } };
  // A word's speed reaches the player's playbackRate: only finite speeds, within what it plays.
  const speedOf = (v) => {
    const n = Number(v);
    if (typeof v !== 'number' || !Number.isFinite(n)) return 1;
    return Math.min(2, Math.max(0.25, n));
  };

  function stopTimer() { if (S.timer) clearInterval(S.timer); S.timer = null; }

  function stop(quietly) {
    stopTimer();
    if (S.lead) post({ conv: S.lead.conv, stop: true });
    S.lead = null;
    S.follow = null;
    if (!quietly) change();
  }

  function leadTick() {
    const lead = S.lead;
    if (!lead) return;
    const p = player();
    const now = Date.now();
    if (!p) {
      if (!S.lostSince) S.lostSince = now;
      else if (now - S.lostSince > 4000) stop(false);
      return;
    }
    S.lostSince = 0;
    const st = { pos: Math.round(Number(p.pos) || 0), playing: !!p.playing, speed: typeof p.speed === 'number' && Number.isFinite(p.speed) ? p.speed : 1 };
    const sent = S.sent;
    if (sent) {
      const expected = sent.pos + (sent.playing ? (now - sent.at) * sent.speed : 0);
      if (st.playing === sent.playing && st.speed === sent.speed && Math.abs(st.pos - expected) < 700 && now - sent.at < 3000) return;
    }
    S.sent = Object.assign({ at: now }, st);
    const ref = { kind: lead.ref.kind, id: lead.ref.id };
    if (lead.ref.key != null && lead.ref.key !== '') ref.key = lead.ref.key;
    post({ conv: lead.conv, ref, pos: st.pos, playing: st.playing, speed: st.speed });
  }

  function followTick() {
    const f = S.follow;
    if (!f) return;
    const word = S.seen.get(f.conv);
    if (!word) return;
    const p = player();
    if (!p) return;
    const target = word.pos + (word.playing ? (Date.now() - word.got) * word.speed : 0);
    try {
      if (p.speed !== word.speed) p.speed = word.speed;
      if (Math.abs((Number(p.pos) || 0) - target) > 500) p.seek(Math.max(0, target));
      if (word.playing && !p.playing) p.play();
      else if (!word.playing && p.playing) p.pause();
    } catch (e) { /* the next tick tries again */ }
  }

  function start(conv, ref) {
    stop(true);
    S.lead = { conv: String(conv), ref: Object.assign({}, ref) };
    S.follow = null;
    S.sent = null;
    S.lostSince = 0;
    open(S.lead.ref);
    change();
    S.timer = setInterval(leadTick, 400);
  }

  function join(conv) {
    const c = String(conv);
    const word = S.seen.get(c);
    if (!word) return;
    stop(true);
    S.follow = { conv: c, leader: word.from };
    open(word.ref);
    change();
    S.timer = setInterval(followTick, 250);
  }

  function inConv(conv) {
    const c = String(conv);
    if (S.lead && S.lead.conv === c) return { lead: true, ref: S.lead.ref };
    const word = S.seen.get(c);
    if (!word) return null;
    if (S.follow && S.follow.conv === c && S.follow.leader === word.from) return { follow: true, name: word.name, ref: word.ref };
    return { seen: true, name: word.name, ref: word.ref };
  }

  window.addEventListener('live:together', (e) => {
    const d = e && e.detail;
    if (!d || typeof d !== 'object' || !d.conv) return;
    const conv = String(d.conv);
    if (d.stop) {
      const word = S.seen.get(conv);
      if (word && word.from === d.from) S.seen.delete(conv);
      if (S.follow && S.follow.conv === conv && S.follow.leader === d.from) {
        stopTimer();
        S.follow = null;
        const tr = typeof window.t === 'function' ? window.t : (x) => x;
        try { env.toast(String(d.name == null ? '' : d.name) + tr(' stopped watching together')); } catch (err) { /* courtesy */ }
      }
      change();
      return;
    }
    // A position the player cannot seek to is no word to follow.
    const pos = Number(d.pos);
    if (typeof d.pos !== 'number' || !Number.isFinite(pos) || pos < 0) return;
    const prev = S.seen.get(conv);
    S.seen.set(conv, { from: d.from, name: d.name, ref: d.ref, pos, playing: !!d.playing, speed: speedOf(d.speed), got: Date.now() });
    if (!prev || prev.from !== d.from) change();
  });

  setInterval(() => {
    const now = Date.now();
    for (const [conv, word] of Array.from(S.seen)) {
      if (now - word.got > 12000) { S.seen.delete(conv); change(); }
    }
  }, 4000);

  return {
    start, join, stop: () => stop(false), in: inConv,
    use(more) { if (more && typeof more === 'object') for (const k of Object.keys(more)) if (typeof more[k] === 'function') env[k] = more[k]; },
  };
})();
window.Together = Together;
