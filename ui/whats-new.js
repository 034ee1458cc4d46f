// What's new: the update log as a list of versions with topic filters, and one version at a time
// in a dialog. The notes are a small markup read line by line; nothing in them can become markup
// of the page but bold, code and pictures kept under changelog/. The website uses the same file.
(function (root) {
  'use strict';

  function esc(v) {
    if (v == null) return '';
    return String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }
  function inline(text) {
    return esc(text).replace(/\*\*(.+?)\*\*/g, '<b>$1</b>').replace(/`([^`]+)`/g, '<code>$1</code>');
  }
  const plain = (text) => String(text).replace(/\*\*/g, '').replace(/`/g, '');

  const ic = (d) => '<svg class="wn-ic" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' + d + '</svg>';
  // The first row whose words the heading contains wins.
  const KINDS = [
    { key: 'replays', name: 'Replays', words: ['replay', 'video', 'clip', 'session'], icon: ic('<rect x="3" y="4.5" width="18" height="12.5" rx="2"/><path d="m10 8.5 4.5 2.5-4.5 2.5z"/><path d="M8 20.5h8"/>') },
    { key: 'rooms', name: 'Rooms', words: ['room', 'playlist', 'lobb'], icon: ic('<path d="M4 6h10M4 11h10M4 16h6"/><path d="m15.5 13.5 5 3-5 3z"/>') },
    { key: 'tournaments', name: 'Tournaments', words: ['tournament', 'bracket'], icon: ic('<path d="M7 4h10v4a5 5 0 0 1-10 0z"/><path d="M7 6H4a3 3 0 0 0 3 4M17 6h3a3 3 0 0 1-3 4M12 13v4M8.5 20.5h7"/>') },
    { key: 'watching', name: 'Watching', words: ['watch', 'stream', 'live', 'spectat'], icon: ic('<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/><circle cx="12" cy="12" r="3"/>') },
    { key: 'speedruns', name: 'Speedruns', words: ['speedrun', 'leaderboard'], icon: ic('<circle cx="12" cy="13.5" r="7.5"/><path d="M12 9.5v4l2.5 2M9.5 2.5h5"/>') },
    { key: 'ranked', name: 'Ranked and duels', words: ['rank', 'duel', 'match'], icon: ic('<path d="m12 3.5 2.6 5.3 5.9.9-4.3 4.1 1 5.8-5.2-2.7-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z"/>') },
    { key: 'look', name: 'Look and sound', words: ['skin', 'view', 'hud', 'theme', 'look', 'sound'], icon: ic('<path d="M12 3.5a8.5 8.5 0 1 0 0 17c1.2 0 1.8-.8 1.8-1.7 0-1.2-1-1.6-1-2.6 0-.9.7-1.6 1.6-1.6h2.1a4 4 0 0 0 4-4c0-4-3.8-7.1-8.5-7.1z"/><circle cx="7.5" cy="11" r="1"/><circle cx="10.5" cy="7.5" r="1"/><circle cx="15" cy="8" r="1"/>') },
    { key: 'overlays', name: 'Overlays', words: ['overlay', 'hotkey', 'in-game', 'deck'], icon: ic('<path d="m12 3.5 9 4.5-9 4.5-9-4.5z"/><path d="m3 12 9 4.5 9-4.5M3 16l9 4.5 9-4.5"/>') },
    { key: 'social', name: 'Social', words: ['profile', 'friend', 'chat', 'notification', 'social', 'group', 'follow'], icon: ic('<circle cx="9" cy="8.5" r="3.5"/><path d="M2.5 20c.8-3.5 3.3-5.5 6.5-5.5s5.7 2 6.5 5.5"/><path d="M16 5.2a3.5 3.5 0 0 1 0 6.6M18 14.8c1.8.7 3 2.4 3.5 5.2"/>') },
    { key: 'fixes', name: 'Fixes', words: ['fix', 'bug'], icon: ic('<path d="M14.5 6.5a4 4 0 0 0 5 5l-8 8a2.1 2.1 0 0 1-3-3l8-8a4 4 0 0 0-2-2z"/><path d="M14.5 6.5 17 4"/>') },
    { key: 'more', name: 'More', words: [], icon: ic('<path d="m12 7 1.5 3 3.3.5-2.4 2.3.6 3.3-3-1.6-3 1.6.6-3.3-2.4-2.3 3.3-.5z"/>') },
  ];
  const KIND = Object.fromEntries(KINDS.map((k) => [k.key, k]));
  function kindOf(title) {
    const t = String(title).toLowerCase();
    const hit = KINDS.find((k) => k.words.some((w) => t.includes(w)));
    return hit ? hit.key : 'more';
  }

  const PIC = /^!\[([^\]]*)\]\(([A-Za-z0-9][A-Za-z0-9/_.-]*\.(?:png|jpe?g|webp|gif))\)$/i;
  function parse(notes) {
    const out = { parts: [], pics: [], lines: [] };
    let part = null;
    for (const raw of String(notes == null ? '' : notes).split(/\r?\n/)) {
      const line = raw.trim();
      if (!line) continue;
      if (line.startsWith('![')) {
        const m = PIC.exec(line);
        if (m && m[2].startsWith('changelog/') && !m[2].includes('..')) out.pics.push({ alt: m[1], src: m[2] });
        continue;
      }
      const h = /^#{2,4} (.*)$/.exec(line);
      if (h) {
        part = { title: h[1].trim(), kind: kindOf(h[1]), points: [] };
        out.parts.push(part);
        continue;
      }
      const p = /^[-*] (.*)$/.exec(line);
      if (p) {
        if (!part) { part = { title: '', kind: 'more', points: [] }; out.parts.push(part); }
        part.points.push(p[1].trim());
        continue;
      }
      out.lines.push(line);
    }
    return out;
  }

  function notes(text) {
    const n = parse(text);
    let out = n.lines.map((l) => '<p>' + inline(l) + '</p>').join('');
    for (const part of n.parts) {
      if (part.title) out += '<h4>' + KIND[part.kind].icon + inline(part.title) + '</h4>';
      if (part.points.length) out += '<ul>' + part.points.map((pt) => '<li>' + inline(pt) + '</li>').join('') + '</ul>';
    }
    return out;
  }

  function line(text) {
    const n = parse(text);
    const points = [].concat(...n.parts.map((p) => p.points));
    const names = points.map((pt) => /^\*\*(.+?)\*\*/.exec(pt)).filter(Boolean).map((m) => m[1]);
    if (names.length) {
      return names.slice(0, 3).join(' · ') + (names.length > 3 ? ' · +' + (names.length - 3) : '');
    }
    return points.length ? plain(points[0]).slice(0, 120) : '';
  }

  function first(rec) {
    if (!rec || typeof rec !== 'object') return '';
    for (const raw of String(rec.notes == null ? '' : rec.notes).split(/\r?\n/)) {
      const l = raw.trim();
      if (l.startsWith('- ') || l.startsWith('* ')) return plain(l.slice(2)).trim().slice(0, 140);
    }
    return '';
  }

  function nums(v) {
    return String(v == null ? '' : v).split('.').map((x) => parseInt(x, 10)).map((x) => (Number.isFinite(x) ? x : 0));
  }
  function series(v) {
    const n = nums(v);
    return (n[0] || 0) + '.' + (n[1] || 0);
  }
  function newer(a, b) {
    const x = nums(a), y = nums(b);
    for (let i = 0; i < 3; i++) {
      const p = x[i] || 0, q = y[i] || 0;
      if (p !== q) return p > q;
    }
    return false;
  }
  function kindsOf(rec) {
    const out = [];
    for (const p of parse(rec && rec.notes).parts) if (!out.includes(p.kind)) out.push(p.kind);
    return out;
  }
  const usable = (list) => (Array.isArray(list) ? list.filter((r) => r && typeof r === 'object') : []);

  function html(versions) {
    const list = usable(versions);
    if (!list.length) return '<p class="muted">No updates to show yet.</p>';
    const touched = new Set();
    let rows = '';
    let last = null;
    list.forEach((rec, i) => {
      const kinds = kindsOf(rec);
      kinds.forEach((k) => touched.add(k));
      const s = series(rec.version);
      if (s !== last) { rows += '<h3 class="wn-series" data-series="' + esc(s) + '">Version ' + esc(s) + '</h3>'; last = s; }
      rows += '<button type="button" class="wn-v' + (i === 0 ? ' latest' : '') + '" data-i="' + i + '" data-kinds="' + esc(kinds.join(' '))
        + '" data-series="' + esc(s) + '"><b data-no-i18n>v' + esc(rec.version) + '</b><span class="wn-line" data-no-i18n>' + esc(line(rec.notes))
        + '</span>' + (i === 0 ? '<span class="wn-newest">Newest</span>' : '') + '</button>';
    });
    const filters = '<div class="wn-filters" role="group" aria-label="Show the updates about">'
      + '<button type="button" class="wn-f" data-wn-f="" aria-pressed="true">All</button>'
      + KINDS.filter((k) => touched.has(k.key)).map((k) => '<button type="button" class="wn-f" data-wn-f="' + k.key + '" aria-pressed="false">'
        + k.icon + k.name + '</button>').join('') + '</div>';
    return filters + '<div class="wn-list">' + rows + '</div>';
  }

  function dateText(d) {
    if (d == null) return '';
    const t = Date.parse(String(d));
    if (!Number.isFinite(t)) return '';
    let loc;
    try { loc = root.I18N && root.I18N.lang === 'pl' ? 'pl-PL' : undefined; } catch (e) { loc = undefined; }
    return new Date(t).toLocaleDateString(loc, { day: 'numeric', month: 'short', year: 'numeric' });
  }

  function detail(rec, o) {
    const opts = o || {};
    const r = rec && typeof rec === 'object' ? rec : {};
    const base = opts.base == null ? '' : String(opts.base);
    const latest = opts.latest === true || (opts.latest != null && opts.latest === r.version);
    const n = parse(r.notes);
    const pics = n.pics.map((p) => {
      const label = (p.alt ? p.alt : 'Picture') + ': show it big';
      return '<figure class="wn-pic"><button type="button" class="wn-pb" data-wn-pic="' + esc(p.src) + '" aria-label="' + esc(label) + '">'
        + '<img src="' + esc(base + '/' + p.src) + '" alt="' + esc(p.alt) + '" loading="lazy"></button>'
        + (p.alt ? '<figcaption data-no-i18n>' + esc(p.alt) + '</figcaption>' : '') + '</figure>';
    }).join('');
    const when = dateText(r.date);
    return '<header class="wn-dh"><h2 data-no-i18n>v' + esc(r.version) + '</h2>'
      + (latest ? '<span class="wn-newest">Newest</span>' : '')
      + (when ? '<time>' + esc(when) + '</time>' : '')
      + '<span class="wn-nav"><button type="button" class="wn-step" data-wn-step="-1" title="Newer update">‹</button>'
      + '<button type="button" class="wn-step" data-wn-step="1" title="Older update">›</button>'
      + '<button type="button" class="wn-x" data-wn-close title="Close">×</button></span></header>'
      + '<div class="wn-db">' + pics + '<div class="wn-notes" data-no-i18n>' + notes(r.notes) + '</div></div>';
  }

  function showDialog(d) {
    if (d.open) return;
    if (typeof d.showModal === 'function') { try { d.showModal(); return; } catch (e) { /* falls back below */ } }
    d.setAttribute('open', '');
  }
  function closeDialog(d) {
    if (!d.open && !d.hasAttribute('open')) return;
    if (typeof d.close === 'function') { try { d.close(); } catch (e) { /* falls back below */ } }
    if (d.hasAttribute('open')) {
      d.removeAttribute('open');
      const view = d.ownerDocument && d.ownerDocument.defaultView;
      d.dispatchEvent(new ((view && view.Event) || root.Event)('close'));
    }
  }

  function mount(el, versions, o) {
    if (!el) return;
    const opts = o || {};
    const st = el.__wn || (el.__wn = { list: [], base: '', last: -1, wired: false, down: null });
    st.list = usable(versions);
    st.base = opts.base == null ? '' : String(opts.base);
    st.last = -1;
    el.innerHTML = html(st.list) + '<dialog class="wn-dlg"><div class="wn-dc"></div></dialog>'
      + '<dialog class="wn-big"><img alt=""></dialog>';
    const dlg = () => el.querySelector('.wn-dlg');
    const big = () => el.querySelector('.wn-big');
    const shownVersions = () => Array.from(el.querySelectorAll('.wn-v')).filter((b) => !b.hidden).map((b) => Number(b.getAttribute('data-i')));

    function openAt(i, used) {
      const rec = st.list[i];
      const d = dlg();
      if (!rec || !d) return;
      st.last = i;
      d.querySelector('.wn-dc').innerHTML = detail(rec, { base: st.base, latest: i === 0 });
      const shown = shownVersions();
      const pos = shown.indexOf(i);
      const prev = d.querySelector('[data-wn-step="-1"]');
      const next = d.querySelector('[data-wn-step="1"]');
      prev.disabled = pos <= 0;
      next.disabled = pos < 0 || pos >= shown.length - 1;
      showDialog(d);
      const again = used === -1 ? prev : used === 1 ? next : null;
      (again && !again.disabled ? again : d.querySelector('[data-wn-close]')).focus();
    }
    function step(by) {
      const shown = shownVersions();
      const pos = shown.indexOf(st.last);
      if (pos < 0) return;
      const to = shown[pos + by];
      if (to != null) openAt(to, by);
    }
    function filter(btn) {
      const key = btn.getAttribute('data-wn-f') || '';
      for (const b of el.querySelectorAll('.wn-f')) b.setAttribute('aria-pressed', b === btn ? 'true' : 'false');
      const seen = new Set();
      for (const b of el.querySelectorAll('.wn-v')) {
        const on = !key || (b.getAttribute('data-kinds') || '').split(' ').includes(key);
        b.hidden = !on;
        if (on) seen.add(b.getAttribute('data-series'));
      }
      for (const h of el.querySelectorAll('.wn-series')) h.hidden = !seen.has(h.getAttribute('data-series'));
    }

    st.openAt = openAt;
    st.step = step;
    st.filter = filter;
    if (!st.wired) {
      st.wired = true;
      el.addEventListener('pointerdown', (e) => { st.down = e.target; });
      el.addEventListener('mousedown', (e) => { if (!st.down) st.down = e.target; });
      el.addEventListener('click', (e) => {
        const t = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
        const down = st.down;
        st.down = null;
        if (!t) return;
        const b = big();
        if (b && b.open) { closeDialog(b); return; }
        const f = t.closest('.wn-f');
        if (f) { st.filter(f); return; }
        const v = t.closest('.wn-v');
        if (v) { st.openAt(Number(v.getAttribute('data-i')), 0); return; }
        const pic = t.closest('[data-wn-pic]');
        if (pic && b) {
          b.querySelector('img').setAttribute('src', st.base + '/' + pic.getAttribute('data-wn-pic'));
          showDialog(b);
          return;
        }
        const s = t.closest('[data-wn-step]');
        if (s) { if (!s.disabled) st.step(Number(s.getAttribute('data-wn-step'))); return; }
        const d = dlg();
        if (t.closest('[data-wn-close]') || (d && t === d && down === d)) { if (d) closeDialog(d); }
      });
      el.addEventListener('close', (e) => {
        if (!e.target || !e.target.classList || !e.target.classList.contains('wn-dlg')) return;
        const back = el.querySelector('.wn-v[data-i="' + st.last + '"]');
        if (back) back.focus();
      }, true);
      (el.ownerDocument || root.document).addEventListener('keydown', (e) => {
        const d = dlg();
        const b = big();
        if (!d || !d.open || (b && b.open)) return;
        if (e.key === 'ArrowLeft') { e.preventDefault(); st.step(-1); }
        else if (e.key === 'ArrowRight') { e.preventDefault(); st.step(1); }
      });
    }
    if (opts.open != null) {
      const i = st.list.findIndex((r) => r.version === opts.open);
      if (i >= 0) openAt(i, 0);
    }
  }

  const WhatsNew = { parse, notes, line, first, html, detail, mount, newer, series, kindOf };
  root.WhatsNew = WhatsNew;
  if (typeof module !== 'undefined' && module.exports) module.exports = WhatsNew;
})(typeof window !== 'undefined' ? window : globalThis);
