// Live stats: the selected or played map, its ranked status and the play in progress, drawn from
// the trimmed tosu frames the hub broadcasts. The chrome (overlay.js) places, fades and fits it.
(function liveStats() {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const el = {
    conn: $('conn'), title: $('map-title'), sub: $('map-sub'), status: $('map-status'), play: $('play'), idle: $('idle'),
    acc: $('v-acc'), pp: $('v-pp'), combo: $('v-combo'), h300: $('v-300'), h100: $('v-100'), h50: $('v-50'),
    miss: $('v-miss'), score: $('v-score'),
  };
  if (!el.title) return;

  // Later paths are those of other versions of tosu's feed; the trimmed frames use the first.
  function pick(f, paths) {
    for (const path of paths) {
      let v = f;
      for (const k of path) {
        if (v === null || typeof v !== 'object') { v = undefined; break; }
        v = v[k];
      }
      if (v !== undefined && v !== null) return v;
    }
    return undefined;
  }
  const P = {
    title: [['menu', 'bm', 'metadata', 'title'], ['beatmap', 'title']],
    artist: [['menu', 'bm', 'metadata', 'artist'], ['beatmap', 'artist']],
    diff: [['menu', 'bm', 'metadata', 'difficulty'], ['beatmap', 'version']],
    id: [['menu', 'bm', 'id'], ['beatmap', 'id']],
    acc: [['gameplay', 'accuracy'], ['play', 'accuracy']],
    combo: [['gameplay', 'combo', 'current'], ['play', 'combo', 'current']],
    max: [['gameplay', 'combo', 'max'], ['play', 'combo', 'max']],
    pp: [['gameplay', 'pp', 'current'], ['play', 'pp', 'current']],
    score: [['gameplay', 'score'], ['play', 'score']],
    h300: [['gameplay', 'hits', '300'], ['play', 'hits', '300']],
    h100: [['gameplay', 'hits', '100'], ['play', 'hits', '100']],
    h50: [['gameplay', 'hits', '50'], ['play', 'hits', '50']],
    miss: [['gameplay', 'hits', '0'], ['play', 'hits', '0'], ['play', 'hits', 'miss']],
  };
  const STARS = [['menu', 'bm', 'stats', 'fullSR'], ['menu', 'bm', 'stats', 'SR'], ['beatmap', 'stats', 'stars', 'total']];
  // osu!lazer reports SR as 0 and the real rating in fullSR: the first real rating wins.
  function stars(f) {
    for (const path of STARS) {
      const v = pick(f, [path]);
      if (typeof v === 'number' && Number.isFinite(v) && v > 0) return v;
    }
    return undefined;
  }
  const text = (node, t) => { if (node.textContent !== t) node.textContent = t; };
  const num = (v) => { const n = Number(v); return Number.isFinite(n) ? n : 0; };

  function draw(f) {
    if (!f || typeof f !== 'object') return;
    const title = String(pick(f, P.title) ?? '');
    const artist = String(pick(f, P.artist) ?? '');
    if (title || artist) {
      text(el.title, artist ? artist + ' - ' + title : title);
      const diff = String(pick(f, P.diff) ?? '');
      const sr = stars(f);
      const id = pick(f, P.id);
      const bits = [];
      if (diff) bits.push('[' + diff + ']');
      if (sr !== undefined) bits.push('★' + sr.toFixed(2));
      if (id !== undefined && id !== '') bits.push('#' + id);
      text(el.sub, bits.join('  ·  '));
      const ms = U.mapStatus(f, f.menu && f.menu.bm ? f.menu.bm.api : undefined);
      if (!ms.label) {
        el.status.hidden = true;
      } else {
        el.status.hidden = false;
        text(el.status, (ms.gives ? '✓ ' : '✕ ') + ms.label);
        el.status.className = 'chip ' + (ms.gives ? 'ok' : 'no');
        el.status.title = ms.gives ? 'Ranked or approved: gives pp' : 'Gives no pp';
      }
    }
    const acc = pick(f, P.acc), combo = pick(f, P.combo);
    const shown = acc !== undefined || combo !== undefined;
    if (el.play.hidden === shown) el.play.hidden = !shown;
    if (el.idle.hidden !== shown) el.idle.hidden = shown;
    if (!shown) return;
    text(el.acc, num(acc).toFixed(2) + '%');
    text(el.pp, U.group(pick(f, P.pp)));
    const max = pick(f, P.max);
    text(el.combo, Math.round(num(combo)) + 'x' + (max !== undefined ? ' / ' + Math.round(num(max)) : ''));
    text(el.h300, U.group(pick(f, P.h300)));
    text(el.h100, U.group(pick(f, P.h100)));
    text(el.h50, U.group(pick(f, P.h50)));
    text(el.miss, U.group(pick(f, P.miss)));
    text(el.score, U.group(pick(f, P.score)));
  }

  // With a redraw rate the newest frame is drawn at most once per gap, by one timer.
  let lastDraw = -Infinity;
  let held = null;
  let timer = null;
  function take(f) {
    if (window.__editing) return;
    lastReal = f;
    const gap = U.fps('live', 0);
    const now = Date.now();
    if (!(gap > 0) || now - lastDraw >= gap) {
      if (timer !== null) { clearTimeout(timer); timer = null; }
      held = null;
      lastDraw = now;
      draw(f);
      return;
    }
    held = f;
    if (timer === null) {
      timer = setTimeout(() => {
        timer = null;
        const h = held;
        held = null;
        lastDraw = Date.now();
        if (h && !window.__editing) draw(h);
      }, Math.max(0, lastDraw + gap - now));
    }
  }

  // The preview's made-up play must not stay on screen: the last real frame comes back.
  let lastReal = null;
  const initial = {};
  for (const k of Object.keys(el)) {
    initial[k] = { text: el[k].children.length ? null : el[k].textContent, hidden: el[k].hidden };
  }
  window.__feed = draw;
  window.__endSim = () => {
    for (const k of Object.keys(el)) {
      if (k === 'conn') continue;
      if (initial[k].text !== null) el[k].textContent = initial[k].text;
      el[k].hidden = initial[k].hidden;
    }
    if (lastReal) draw(lastReal);
    appEmit('tosu-request', {});
  };
  Tosu.onStatus((up) => {
    text(el.conn, up ? '● live' : 'tosu not found');
    el.conn.classList.toggle('on', up);
    el.conn.classList.toggle('off', !up);
  });
  Tosu.on(take);
})();
