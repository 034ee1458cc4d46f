// RankGraph: a player's osu! global rank through time, drawn from the readings the service keeps:
// the better rank higher, the newest reading at the right and marked. mount() draws into a place
// of the page (head, period buttons, the picture, a tip under the pointer) as wide as that place
// is; draw() is the picture alone, as SVG text with the positions of its points.
const RankGraph = (() => {
  const RANGES = [['7d', '7 days'], ['30d', '30 days'], ['90d', '90 days'], ['365d', 'Year'], ['all', 'All']];
  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const L = 66, R = 12, T = 10, B = 24;

  // Its own escape, not U.esc: node draws the picture from this file alone, without the shared runtime.
  const esc = (v) => String(v == null ? '' : v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  const group = (n) => Math.round(Number(n) || 0).toLocaleString('en-US');
  const polish = () => {
    try { return typeof I18N !== 'undefined' && I18N && I18N.lang === 'pl'; } catch (e) { return false; }
  };
  function day(ms, year) {
    const d = new Date(ms);
    if (polish()) {
      const o = { day: 'numeric', month: 'short' };
      if (year) o.year = 'numeric';
      return d.toLocaleDateString('pl-PL', o);
    }
    return d.getDate() + ' ' + MONTHS[d.getMonth()] + (year ? ' ' + d.getFullYear() : '');
  }
  const clock = (ms) => { const d = new Date(ms); return d.getHours() + ':' + String(d.getMinutes()).padStart(2, '0'); };
  const f1 = (v) => (Math.round(v * 10) / 10).toFixed(1);

  function niceStep(v) {
    const k = Math.floor(Math.log10(Math.max(1, v)));
    const p = Math.pow(10, k);
    const m = v / p;
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
  }

  function draw(readings, width, height) {
    const pts = readings || [];
    const w = width, h = height;
    const pw = Math.max(40, w - 78), ph = h - 34;
    if (!pts.length) return { svg: '', points: [] };
    const t0 = pts[0].at, t1 = pts[pts.length - 1].at;
    const span = Math.max(1, t1 - t0);
    let lo = Math.min(...pts.map((p) => p.rank)), hi = Math.max(...pts.map((p) => p.rank));
    if (hi - lo < 2) { lo -= 1; hi += 1; }
    const pad = (hi - lo) * 0.08;
    lo = Math.max(1, lo - pad);
    hi += pad;
    const X = (at) => L + (at - t0) / span * pw;
    const Y = (rank) => T + (rank - lo) / (hi - lo) * ph;
    const points = pts.map((p) => ({ x: Math.round(X(p.at) * 10) / 10, y: Math.round(Y(p.rank) * 10) / 10 }));
    const out = [];
    const step = niceStep((hi - lo) / 3);
    let marks = 0;
    for (let m = Math.ceil(lo / step) * step; m <= hi && marks < 5; m += step, marks++) {
      const y = f1(Y(m));
      out.push('<line class="rg-grid" x1="' + L + '" x2="' + f1(L + pw) + '" y1="' + y + '" y2="' + y + '"/>');
      out.push('<text class="rg-axis" x="' + (L - 8) + '" y="' + y + '" text-anchor="end" dominant-baseline="middle">#' + group(m) + '</text>');
    }
    const years = span > 300 * 86400000;
    const n = Math.min(6, Math.max(2, Math.floor(pw / 110)));
    for (let i = 0; i < n; i++) {
      const at = t0 + span * i / (n - 1);
      const anchor = i === 0 ? 'start' : i === n - 1 ? 'end' : 'middle';
      out.push('<text class="rg-axis" x="' + f1(L + pw * i / (n - 1)) + '" y="' + (h - 6) + '" text-anchor="' + anchor + '">'
        + esc(day(at, years)) + '</text>');
    }
    out.push('<path class="rg-line" d="' + points.map((p, i) => (i ? 'L' : 'M') + p.x.toFixed(1) + ',' + p.y.toFixed(1)).join(' ') + '"/>');
    const last = points[points.length - 1];
    out.push('<circle class="rg-dot" cx="' + last.x.toFixed(1) + '" cy="' + last.y.toFixed(1) + '" r="4"/>');
    out.push('<line class="rg-vline" x1="0" x2="0" y1="' + T + '" y2="' + f1(T + ph) + '" visibility="hidden"/>');
    out.push('<circle class="rg-hover" cx="0" cy="0" r="4" visibility="hidden"/>');
    out.push('<rect class="rg-catch" x="' + L + '" y="' + T + '" width="' + f1(pw) + '" height="' + f1(ph) + '" fill="transparent"/>');
    const label = 'osu! rank: #' + group(pts[0].rank) + ' on ' + day(t0, true) + ', #' + group(pts[pts.length - 1].rank) + ' on ' + day(t1, true);
    const svg = '<svg class="rg-svg" xmlns="http://www.w3.org/2000/svg" width="' + w + '" height="' + h + '" viewBox="0 0 ' + w + ' ' + h
      + '" role="img" aria-label="' + esc(label) + '">' + out.join('') + '</svg>';
    return { svg, points };
  }

  function move(first, last, cls) {
    const d = first - last;
    if (d > 0) return '<span class="' + cls + ' up">▲ ' + group(d) + '</span>';
    if (d < 0) return '<span class="' + cls + ' down">▼ ' + group(-d) + '</span>';
    return '';
  }

  function mount(el, options) {
    const o = options || {};
    const api = typeof o.api === 'function' ? o.api : () => Promise.reject(new Error('no service'));
    const height = Number(o.height) > 0 ? Number(o.height) : 190;
    const S = { range: RANGES.some((r) => r[0] === o.range) ? o.range : '30d', points: null, total: 0, drawn: null, width: 0, asked: null };
    let observer = null;

    function head() {
      const p = S.points;
      let h = '<div class="rg-head"><div class="rg-now">';
      if (p.length) {
        const first = p[0], last = p[p.length - 1];
        h += '<b class="rg-rank">#' + group(last.rank) + '</b>';
        if (p.length >= 2) h += ' ' + move(first.rank, last.rank, 'rg-move');
        if (last.pp != null && Number.isFinite(Number(last.pp))) {
          h += ' <span class="rg-pp">' + group(last.pp) + 'pp';
          const gain = first.pp != null && Number.isFinite(Number(first.pp)) ? Math.round((last.pp - first.pp) * 10) / 10 : 0;
          if (gain >= 0.1) h += ' <i class="rg-gain">+' + gain.toFixed(1) + 'pp</i>';
          h += '</span>';
        }
      }
      h += '</div>';
      if (o.ranges !== false) {
        h += '<div class="rg-ranges">' + RANGES.map(([k, name]) => '<button type="button" class="rg-range' + (k === S.range ? ' on' : '')
          + '" data-rg-range="' + k + '" aria-pressed="' + (k === S.range) + '">' + name + '</button>').join('') + '</div>';
      }
      return h + '</div>';
    }

    function render() {
      if (!el.isConnected || !S.points) return;
      const width = Math.max(240, el.clientWidth || 600);
      S.width = width;
      let body;
      if (S.points.length >= 2) {
        S.drawn = draw(S.points, width, height);
        body = '<div class="rg-plot">' + S.drawn.svg + '<div class="rg-tip" hidden></div></div>';
      } else {
        S.drawn = null;
        body = '<p class="rg-empty">' + (S.points.length ? 'One reading so far in this period: the line comes with the next ones.'
          : 'No reading in this period.') + '</p>';
      }
      el.innerHTML = '<div class="rank-graph">' + head() + body + '</div>';
    }

    function point(ev) {
      if (!S.drawn || !S.points) return;
      const svg = el.querySelector('.rg-svg');
      if (!svg) return;
      const box = svg.getBoundingClientRect();
      const x = (ev.clientX - box.left) * (S.width / (box.width || S.width));
      let best = 0;
      S.drawn.points.forEach((p, i) => { if (Math.abs(p.x - x) < Math.abs(S.drawn.points[best].x - x)) best = i; });
      const p = S.drawn.points[best], r = S.points[best];
      const hover = svg.querySelector('.rg-hover'), vline = svg.querySelector('.rg-vline'), tip = el.querySelector('.rg-tip');
      hover.setAttribute('cx', p.x.toFixed(1)); hover.setAttribute('cy', p.y.toFixed(1)); hover.setAttribute('visibility', 'visible');
      vline.setAttribute('x1', p.x.toFixed(1)); vline.setAttribute('x2', p.x.toFixed(1)); vline.setAttribute('visibility', 'visible');
      const prev = best > 0 ? S.points[best - 1] : null;
      tip.innerHTML = '<b>#' + group(r.rank) + '</b>' + (prev ? ' ' + move(prev.rank, r.rank, 'rg-move') : '')
        + (r.pp != null ? ' <span>' + group(r.pp) + 'pp</span>' : '')
        + '<small>' + esc(day(r.at, true) + (S.range === '7d' || S.range === '30d' ? ', ' + clock(r.at) : '')) + '</small>';
      tip.hidden = false;
      const tw = tip.offsetWidth || 120;
      tip.style.left = Math.max(L, Math.min(L + Math.max(40, S.width - 78) - tw, p.x - tw / 2)) + 'px';
      tip.style.top = Math.max(0, p.y - 44) + 'px';
    }
    function leave() {
      const svg = el.querySelector('.rg-svg');
      if (svg) for (const c of svg.querySelectorAll('.rg-hover, .rg-vline')) c.setAttribute('visibility', 'hidden');
      const tip = el.querySelector('.rg-tip');
      if (tip) tip.hidden = true;
    }

    async function load() {
      const range = S.range;
      S.asked = range;
      let points = [], total = 0;
      try {
        const r = await api('/api/users/' + encodeURIComponent(String(o.id)) + '/ranks?range=' + range);
        points = (r && Array.isArray(r.points) ? r.points : [])
          .filter((p) => p && Number(p.rank) > 0)
          .map((p) => ({ at: Number(p.at), rank: Number(p.rank), pp: p.pp == null ? null : Number(p.pp) }));
        total = Number(r && r.total) || 0;
      } catch (e) { points = []; total = 0; }
      if (S.asked !== range) return;
      S.points = points;
      S.total = total;
      if (total === 0 && typeof o.none === 'function') { o.none(); return; }
      render();
    }

    el.addEventListener('click', (e) => {
      const b = e.target && e.target.closest ? e.target.closest('[data-rg-range]') : null;
      if (!b || !el.contains(b)) return;
      const k = b.getAttribute('data-rg-range');
      if (k !== S.range) { S.range = k; load(); }
    });
    el.addEventListener('pointermove', (e) => { if (e.target && e.target.closest && e.target.closest('.rg-catch')) point(e); else leave(); });
    el.addEventListener('pointerleave', leave);

    const resized = () => {
      if (!el.isConnected) { if (observer) observer.disconnect(); observer = null; return; }
      const width = Math.max(240, el.clientWidth || 600);
      if (S.points && Math.abs(width - S.width) > 4) render();
    };
    if (typeof ResizeObserver === 'function') { observer = new ResizeObserver(resized); observer.observe(el); }

    load();
    return {
      get range() { return S.range; },
      set range(k) { if (RANGES.some((r) => r[0] === k) && k !== S.range) { S.range = k; load(); } },
      reload: load,
    };
  }

  return { mount, draw, RANGES };
})();
if (typeof window !== 'undefined') window.RankGraph = RankGraph;
if (typeof module !== 'undefined' && module.exports) module.exports = RankGraph;
