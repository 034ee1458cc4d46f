// The watchers' side of a stream's map requests: how many maps wait, a field to send one, and the
// waiting list with who sent each. The player plays them from their own stream page.
(function () {
  'use strict';
  const t = (s) => (typeof window.t === 'function' ? window.t(s) : s);
  const esc = (s) => U.esc(s);
  const HINT = 'A link to one difficulty (it ends in #osu/ and its number), or its number. Two of yours can wait at once.';
  const CHEV = '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="2"><path d="m6 9 6 6 6-6"/></svg>';
  const CSS = `
.rq{border:1px solid #2c2327;border-radius:12px;background:#151012;color:#eee;margin-bottom:8px}
.th-chat .rq{border:0;border-radius:0;border-bottom:1px solid #2c2327;margin:0}
.rq-head{width:100%;display:flex;gap:8px;align-items:center;background:none;border:0;color:inherit;padding:10px 12px;font-weight:600;cursor:pointer}
.rq-head .rq-chev{margin-left:auto;transition:transform .15s}.rq.wide .rq-chev{transform:rotate(180deg)}
.rq-body{display:none;padding:0 12px 10px;max-height:min(46vh,380px);overflow-y:auto}.rq.wide .rq-body{display:block}
.rq-form{display:flex;gap:6px}.rq-form input{flex:1;height:32px;border-radius:8px;border:0;background:#241c1f;color:#eee;padding:0 8px}
.rq-form button{border:0;border-radius:8px;background:#ff66aa;color:#111;padding:0 10px}
.rq-msg{font-size:12px;opacity:.8;margin:6px 0}.rq-msg.ok{color:#7cff4f;opacity:1}.rq-msg.bad{color:#ff6b6b;opacity:1}
.rq-row{display:flex;gap:8px;align-items:center;padding:6px 0;border-top:1px solid #221a1d}.rq-row.mine{background:#1d1619}
.rq-cover{width:48px;height:34px;border-radius:6px;object-fit:cover;background:#2c2327}.rq-av{width:20px;height:20px;border-radius:50%}
.rq-main{flex:1;min-width:0;font-size:12px}.rq-title{font-weight:600;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.rq-x{border:0;background:none;color:inherit;opacity:.6;cursor:pointer}.rq-empty{font-size:12px;opacity:.7;padding:6px 0}`;

  function style() {
    if (document.getElementById('rq-style')) return;
    const s = document.createElement('style');
    s.id = 'rq-style';
    s.textContent = CSS;
    document.head.appendChild(s);
  }
  function store() { try { return window.localStorage; } catch (e) { return null; } }

  function create(opts) {
    opts = opts || {};
    style();
    const api = opts.api || (() => Promise.reject(new Error('')));
    const me = typeof opts.me === 'function' ? opts.me : () => 0;
    const toast = typeof opts.toast === 'function' ? opts.toast : () => {};
    let wide = false;
    try { wide = store() && store().getItem('rq_open') === '1'; } catch (e) { wide = false; }
    const st = { uid: 0, data: null, open: false, busy: false, wide };
    const el = document.createElement('div');
    el.className = 'rq' + (wide ? ' wide' : '');
    el.hidden = true;
    el.innerHTML = '<button type="button" class="rq-head"><span class="rq-name"></span><span class="rq-count" data-no-i18n></span><span class="rq-chev">' + CHEV + '</span></button>' +
      '<div class="rq-body"><form class="rq-form"><input maxlength="200" autocomplete="off"><button type="submit"></button></form>' +
      '<div class="rq-msg"></div><div class="rq-list"></div></div>';
    const q = (s) => el.querySelector(s);
    q('.rq-name').textContent = t('Map requests');
    q('input').placeholder = t('A map link or its number');
    q('.rq-form button').textContent = t('Request');
    let listHtml = null;

    const path = (id) => '/api/streams/' + encodeURIComponent(id) + '/requests';
    const msg = (text, kind) => { const m = q('.rq-msg'); m.textContent = text; m.className = 'rq-msg' + (kind ? ' ' + kind : ''); };

    function take(d) { st.data = d && typeof d === 'object' ? d : null; st.open = !!(d && d.open); }

    function draw() {
      el.hidden = !st.uid || !st.open;
      el.classList.toggle('wide', st.wide);
      const queue = (st.data && Array.isArray(st.data.queue)) ? st.data.queue : [];
      q('.rq-count').textContent = queue.length ? queue.length + ' ' + t('waiting') : '';
      q('input').disabled = st.busy;
      q('.rq-form button').disabled = st.busy;
      const mine = me();
      const html = queue.length ? queue.map((r) => {
        const by = r.by || {};
        const own = mine && by.id === mine;
        const cover = r.beatmapset_id ? '<img class="rq-cover" alt="" src="' + esc(U.cover(r.beatmapset_id, 'list@2x')) + '">' : '<span class="rq-cover"></span>';
        const av = by.avatar_url || (by.id ? 'https://a.ppy.sh/' + encodeURIComponent(by.id) : '');
        const stars = Number.isFinite(Number(r.stars)) && r.stars !== null && r.stars !== undefined ? ' · ★' + Number(r.stars).toFixed(2) : '';
        const x = own || (mine && mine === st.uid) ? '<button type="button" class="rq-x" data-rq-del="' + esc(r.id) + '" title="' + esc(t('Take it back')) + '">×</button>' : '';
        return '<div class="rq-row' + (own ? ' mine' : '') + '">' + cover + '<div class="rq-main" data-no-i18n><div class="rq-title">' + esc(r.title || t('A map')) +
          (r.version ? ' [' + esc(r.version) + ']' : '') + '</div><div>' + esc(r.artist || '') + stars + '</div></div>' +
          (av ? '<img class="rq-av" alt="" src="' + esc(av) + '">' : '') + '<span data-no-i18n>' + esc(by.username || '') + '</span>' + x + '</div>';
      }).join('') : '<div class="rq-empty">' + esc(t('No requests yet: send the first one.')) + '</div>';
      if (html !== listHtml) { q('.rq-list').innerHTML = html; listHtml = html; }
    }

    function ask() {
      const uid = st.uid;
      return Promise.resolve().then(() => api(path(uid), {})).then((d) => { if (st.uid === uid) take(d); }, () => {
        if (st.uid === uid) { st.data = null; st.open = false; }
      }).then(() => { if (st.uid === uid) draw(); });
    }

    q('.rq-head').addEventListener('click', () => {
      st.wide = !st.wide;
      try { store() && store().setItem('rq_open', st.wide ? '1' : '0'); } catch (e) { /* private mode */ }
      draw();
      if (st.wide) q('input').focus();
    });
    q('.rq-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const text = q('input').value.trim();
      if (!text || st.busy || !st.uid) return;
      const uid = st.uid;
      st.busy = true;
      draw();
      Promise.resolve().then(() => api(path(uid), { method: 'POST', body: JSON.stringify({ map: text }) })).then((d) => {
        if (st.uid !== uid) return;
        take(d);
        q('input').value = '';
        const r = d && Array.isArray(d.queue) ? d.queue.find((x) => x.id === d.id) : null;
        msg(r ? t('Sent: ') + (r.title || t('A map')) + (r.version ? ' [' + r.version + ']' : '') : t('Sent'), 'ok');
      }, (err) => {
        if (st.uid !== uid) return;
        msg(err && err.message ? String(err.message) : t('It could not be sent.'), 'bad');
      }).then(() => { st.busy = false; if (st.uid === uid) draw(); });
    });
    q('.rq-list').addEventListener('click', (e) => {
      const b = e.target.closest('[data-rq-del]');
      if (!b) return;
      const uid = st.uid;
      Promise.resolve().then(() => api('/api/streams/requests/' + encodeURIComponent(b.dataset.rqDel), { method: 'DELETE' })).then((d) => {
        if (st.uid === uid) { take(d); draw(); }
      }, (err) => toast(err && err.message ? String(err.message) : t('It could not be sent.'), true));
    });

    return {
      el,
      get uid() { return st.uid; },
      show(id) {
        id = Number(id) || 0;
        if (id === st.uid) return;
        st.uid = id; st.data = null; st.open = false;
        q('input').value = '';
        msg(t(HINT), '');
        draw();
        if (id) ask();
      },
      hide() { st.uid = 0; st.data = null; st.open = false; draw(); },
      handle(m) {
        if (!m || !st.uid || m.ch !== 'user:' + st.uid) return false;
        if (m.t === 'reqs') { take(m); draw(); return true; }
        if (m.t === 'stream') {
          const was = st.open;
          st.open = !!m.requests;
          if (st.open && !was) ask(); else draw();
          return true;
        }
        return false;
      },
    };
  }

  window.StreamReqs = { create };
})();
