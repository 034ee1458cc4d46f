// The chat of the people watching a player or a match, and of the player themself, carried on the
// spectating socket. A box sends nothing by itself: the caller lends it `send`, which reports
// whether the line went out (a line typed while reconnecting stays in the field).
(function () {
  'use strict';
  const KEEP = 150;
  const COLORS = ['#ff7eb6', '#7cc4ff', '#a6e96b', '#ffc857', '#c9a2ff', '#5fe0c8', '#ff9f6b', '#f5a3c7', '#8fb7ff', '#e6d36b'];
  const ICON = {
    eye: '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2"><path d="M1 12s4-7 11-7 11 7 11 7-4 7-11 7S1 12 1 12z"/><circle cx="12" cy="12" r="3"/></svg>',
    send: '<svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" stroke-width="2"><path d="M22 2 11 13M22 2l-7 20-4-9-9-4 20-7z"/></svg>',
    more: '<svg viewBox="0 0 24 24" width="14" height="14" fill="currentColor"><circle cx="5" cy="12" r="2"/><circle cx="12" cy="12" r="2"/><circle cx="19" cy="12" r="2"/></svg>',
  };
  const ERR_WORDS = ['chat', 'muted', 'messages', 'repeat', 'watch this first', 'only the player', 'cannot mute', 'slow mode'];
  const OFF = 'The player turned the chat off.';
  const t = (s) => (typeof window.t === 'function' ? window.t(s) : s);

  const esc = (s) => U.esc(s);
  function colorOf(id) {
    const n = Number(id);
    return COLORS[Math.abs(Number.isFinite(n) ? Math.trunc(n) : 0) % 10];
  }

  const CSS = `
.sc{background:#151012;border-radius:14px;display:flex;flex-direction:column;min-height:0;overflow:hidden;color:#eee}
.sc-head{height:44px;display:flex;align-items:center;justify-content:space-between;padding:0 14px;font-weight:600}
.sc-n{display:flex;gap:4px;align-items:center;opacity:.75;font-size:13px}
.sc-log{min-height:140px;flex:1;overflow-y:auto;padding:6px 14px;font-size:13px;line-height:1.45}
.sc-line{margin:2px 0;word-wrap:break-word;position:relative}.sc-line.me{color:#fff;font-weight:500}.sc-line{color:#cfc7ca}
.sc-sys{opacity:.7;font-style:italic}.sc-sys.bad{color:#ff6b6b;opacity:1}
.sc-badge{font-size:10px;padding:1px 5px;border-radius:6px;margin-right:4px;background:#333}
.sc-badge.player{background:#ff66aa;color:#111}.sc-badge.admin{background:#ffc857;color:#111}.sc-badge.mod{background:#5fe0c8;color:#111}
.sc-name{font-weight:600}.sc-welcome{opacity:.6;text-align:center;margin-top:30px}
.sc-form{display:flex;gap:6px;padding:8px 10px}.sc-form input{flex:1;height:38px;border-radius:10px;border:0;padding:0 10px;background:#241c1f;color:#eee}
.sc-form button{height:38px;width:38px;border-radius:10px;border:0;background:#ff66aa;color:#111}
.sc-form :disabled{opacity:.45}.sc-note{font-size:12px;opacity:.7;padding:0 12px 8px}
.sc-mod{background:none;border:0;color:inherit;opacity:.5;cursor:pointer;padding:0 4px}
.sc-menu{display:flex;gap:4px;flex-wrap:wrap;margin:3px 0}.sc-menu button{font-size:11px;border:0;border-radius:6px;padding:2px 6px;background:#2c2327;color:#eee}`;

  function style() {
    if (document.getElementById('sc-style')) return;
    const s = document.createElement('style');
    s.id = 'sc-style';
    s.textContent = CSS;
    document.head.appendChild(s);
  }

  function mutedFor(until) {
    const n = Math.max(1, Math.round((until - Date.now()) / 60000));
    return n >= 60 ? Math.round(n / 60) + ' h' : n + ' min';
  }

  function create(host, opts) {
    opts = opts || {};
    style();
    const send = typeof opts.send === 'function' ? opts.send : () => false;
    const me = typeof opts.me === 'function' ? opts.me : () => 0;
    const st = { ch: '', mod: false, on: true, why: '', msgs: [], slow: 0, n: 0, names: [] };
    const el = document.createElement('div');
    el.className = 'sc';
    el.innerHTML = '<div class="sc-head"><span class="sc-title"></span><span class="sc-n" data-no-i18n></span></div>' +
      '<div class="sc-log"></div><form class="sc-form"><input maxlength="240" autocomplete="off"><button type="submit"></button></form>' +
      '<div class="sc-note" hidden></div>';
    el.querySelector('.sc-title').textContent = t(opts.title || 'Chat');
    el.querySelector('.sc-form button').innerHTML = ICON.send;
    el.querySelector('.sc-form button').title = t('Send');
    host.appendChild(el);
    const log = el.querySelector('.sc-log');
    const input = el.querySelector('input');
    const btn = el.querySelector('.sc-form button');
    const note = el.querySelector('.sc-note');
    const count = el.querySelector('.sc-n');

    function lineEl(m) {
      const d = document.createElement('div');
      if (m.sys) {
        d.className = 'sc-line sc-sys' + (m.bad ? ' bad' : '');
        d.textContent = m.text;
        return d;
      }
      const mine = m.uid === me();
      d.className = 'sc-line' + (mine ? ' me' : '');
      d.dataset.mid = String(m.mid == null ? '' : m.mid);
      if (m.at) { const at = new Date(m.at); d.title = String(at.getHours()).padStart(2, '0') + ':' + String(at.getMinutes()).padStart(2, '0'); }
      let html = '';
      if (st.mod && !mine) html += '<button type="button" class="sc-mod" title="' + esc(t('Delete or mute')) + '">' + ICON.more + '</button>';
      const badge = { player: 'Player', admin: 'Admin', mod: 'Mod' }[m.role];
      if (badge) html += '<span class="sc-badge ' + m.role + '">' + esc(t(badge)) + '</span>';
      html += '<span class="sc-name" data-no-i18n style="color:' + colorOf(m.uid) + '">' + esc(m.name) + '</span>: <span class="sc-text" data-no-i18n>' + esc(m.text) + '</span>';
      d.innerHTML = html;
      const b = d.querySelector('.sc-mod');
      if (b) b.addEventListener('click', () => menu(d, m));
      return d;
    }

    function menu(d, m) {
      if (d.querySelector('.sc-menu')) return;
      const box = document.createElement('div');
      box.className = 'sc-menu';
      const acts = [['Delete', null], ['Mute 5 min', 300000], ['1 hour', 3600000], ['1 day', 86400000], ['For good', 0]];
      for (const [label, ms] of acts) {
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = t(label);
        if (label === 'For good') b.title = t('Until the player takes it back');
        b.addEventListener('click', () => {
          if (ms === null) send({ t: 'chatmod', ch: st.ch, act: 'del', mid: m.mid });
          else send({ t: 'chatmod', ch: st.ch, act: 'mute', uid: m.uid, ms });
          box.remove();
        });
        box.appendChild(b);
      }
      d.appendChild(box);
    }

    function controls() {
      const can = !!st.ch && st.on;
      input.disabled = !can;
      btn.disabled = !can;
      note.hidden = st.on;
      note.textContent = st.on ? '' : (st.why ? t(st.why) : t('Spectator chat is switched off on this server.'));
      input.placeholder = st.slow > 0 && !st.mod ? t('Slow mode: a message every ') + st.slow + ' s' : t(opts.placeholder || 'Send a message');
      if (st.n > 0) { count.innerHTML = ICON.eye + '<span></span>'; count.lastChild.textContent = String(st.n); } else count.textContent = '';
      count.title = st.names.join(', ');
    }

    function draw() {
      log.textContent = '';
      if (!st.msgs.length) {
        const w = document.createElement('div');
        w.className = 'sc-welcome';
        w.innerHTML = '<div></div><div></div>';
        w.firstChild.textContent = t('Welcome to the chat');
        w.lastChild.textContent = t('Be nice: the player can read this.');
        log.appendChild(w);
      }
      for (const m of st.msgs) log.appendChild(lineEl(m));
      controls();
      log.scrollTop = log.scrollHeight;
    }

    function addLine(m) {
      const stick = log.scrollHeight - log.scrollTop - log.clientHeight <= 48 || (!m.sys && m.uid === me());
      const w = log.querySelector('.sc-welcome');
      if (w) w.remove();
      st.msgs.push(m);
      log.appendChild(lineEl(m));
      while (st.msgs.length > KEEP) { st.msgs.shift(); const first = log.querySelector('.sc-line'); if (first) first.remove(); }
      if (stick) log.scrollTop = log.scrollHeight;
    }
    const sys = (text, bad) => addLine({ sys: true, text: t(text), bad: !!bad, uid: -1 });

    el.querySelector('form').addEventListener('submit', (e) => {
      e.preventDefault();
      const text = input.value.trim();
      if (!text || !st.ch || !st.on) return;
      let went = false;
      try { went = send({ t: 'chat', ch: st.ch, text }) !== false; } catch (err) { went = false; }
      if (went) input.value = '';
      else sys('Not connected: your message was not sent.', true);
    });

    const box = {
      el,
      get ch() { return st.ch; },
      get msgs() { return st.msgs; },
      focus() { input.focus(); },
      setChannel(ch, o) {
        ch = ch || '';
        o = o || {};
        if (ch !== st.ch) { st.msgs = []; st.why = ''; st.n = 0; st.names = []; }
        st.ch = ch;
        if (o.mod !== undefined) st.mod = !!o.mod;
        if (o.on !== undefined) st.on = !!o.on;
        draw();
      },
      handle(m) {
        if (!m || !st.ch || m.ch !== st.ch) return false;
        switch (m.t) {
          case 'subbed':
            if (m.mod !== undefined) st.mod = !!m.mod;
            if (m.chat !== undefined) { st.on = !!m.chat; st.why = m.chat_off === 'player' ? OFF : ''; }
            st.slow = Number(m.slow) || 0;
            draw();
            return true;
          case 'stream':
            if (m.slow !== undefined) st.slow = Number(m.slow) || 0;
            if (m.chat === undefined || st.mod) { controls(); return false; }
            st.on = !!m.chat;
            st.why = st.on ? '' : OFF;
            controls();
            return true;
          case 'chatrole':
            st.mod = !!m.mod;
            draw();
            sys(st.mod ? 'You moderate this chat now.' : 'You no longer moderate this chat.');
            return true;
          case 'chat': {
            const line = { mid: m.mid, uid: m.uid, name: m.name, text: m.text, at: m.at, role: m.role };
            addLine(line);
            if (typeof opts.onMessage === 'function') { try { opts.onMessage(line, m.uid === me()); } catch (e) { /* caller */ } }
            return true;
          }
          case 'chatlog':
            st.msgs = (Array.isArray(m.msgs) ? m.msgs : []).slice(-KEEP).map((x) => ({ mid: x.mid, uid: x.uid, name: x.name, text: x.text, at: x.at, role: x.role }));
            draw();
            return true;
          case 'chatdel':
            st.msgs = st.msgs.filter((x) => x.sys || x.mid !== m.mid);
            draw();
            return true;
          case 'chatmuted':
            st.msgs = st.msgs.filter((x) => x.sys || x.uid !== m.uid);
            draw();
            if (m.uid === me()) {
              if (m.until) sys(t('You are muted in this chat for ') + mutedFor(m.until) + '.', true);
              else sys('You are muted in this chat.', true);
            } else sys('A viewer was muted.');
            return true;
          case 'chatclear':
            st.msgs = [];
            draw();
            sys('The chat was cleared.');
            return true;
          case 'viewers':
            st.n = Number(m.n) || 0;
            st.names = Array.isArray(m.names) ? m.names.map(String) : [];
            controls();
            return true;
          case 'err': {
            const e = String(m.error || '').toLowerCase();
            if (!ERR_WORDS.some((w) => e.includes(w))) return false;
            sys(String(m.error), true);
            return true;
          }
          default:
            return false;
        }
      },
    };
    draw();
    return box;
  }

  window.SpectateChat = { create, esc, colorOf, ICON, KEEP };
})();
