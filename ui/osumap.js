// OsuMap: reads an osu! beatmap (.osu text) far enough to draw it and judge plays on it: circles,
// sliders with their curved paths, spinners, timing, breaks, colours, hitsounds, stacking and
// what mods do to the picture. Pure functions; the only thing kept is a stack cache on each map.
//
// OsuMap.parse(text) -> map (never throws):
//   { cs, ar, od, hp, mul, tickRate, stackLeniency, version, bid, creator, title, artist, diff,
//     bpm, reds [{t, beat}], breaks [{t, end}], objects [...], colours {combo [rgb texts],
//     sliderBorder, sliderTrack}, bg, widescreen, _stacks (added by stacks) }
//   Object: { kind 'circle'|'slider'|'spinner', t, end, x, y, n (number in combo, spinners 0),
//     snd {hs, set, add, vol}, i (index in the sorted list), ci (colour counter; not on spinners) }
//   Slider also: { slides, path [{x, y}], dist [..], length, edges [snd x (slides + 1)], beat, sv }
// OsuMap.look(map, modsText) -> { radius, preempt, flip, hidden, od, stack (Int16Array | null) }
// OsuMap.place(object, {x, y}, look) -> {x, y} as drawn (stacked up-left, flipped by HardRock)
// OsuMap.stacks(map, preempt) -> Int16Array of stack heights, cached per rounded preempt
// OsuMap.ballAt(slider, u) -> {x, y} with u the fraction of the whole slider, passes included
// OsuMap.buildPath(kind, points [{x, y}], length) -> { path, dist, length }
// OsuMap.firstFrom(objects, t) -> index of the first object starting at or after t
(function (root) {
  'use strict';

  const SETS = [null, 'normal', 'soft', 'drum'];
  const DEFAULT_SET = { Normal: 'normal', Soft: 'soft', Drum: 'drum' };
  // A slider that turns more often than this is a damaged row, not a map: its edges would never end.
  const MAX_SLIDES = 9000;
  // Each pass adds an edge record; a file of many such rows could still ask for billions of them.
  const MAX_EDGES = 2000000;

  // Number() skips the same white space around a text that trim() removes.
  function num(text) {
    return typeof text === 'string' ? Number(text) : text === undefined ? NaN : Number(String(text).trim());
  }

  // num(text.slice(a, b)), with whole numbers (most fields of a map) read without the slice.
  function numIn(text, a, b) {
    let i = a, neg = false;
    if (i < b) {
      const c = text.charCodeAt(i);
      if (c === 45) { neg = true; i++; } else if (c === 43) i++;
    }
    if (i === b || b - i > 15) return Number(text.slice(a, b));
    let v = 0;
    for (; i < b; i++) {
      const d = text.charCodeAt(i) - 48;
      if (d < 0 || d > 9) return Number(text.slice(a, b));
      v = v * 10 + d;
    }
    return neg ? -v : v;
  }

  // text.split(sep) for a one-character sep: the same pieces, found with indexOf, which costs far
  // less than split on the fresh substrings a file's lines are.
  function splitAt(text, sep) {
    const out = [];
    let p = 0;
    for (;;) {
      const c = text.indexOf(sep, p);
      if (c < 0) { out.push(p === 0 ? text : text.slice(p)); return out; }
      out.push(text.slice(p, c));
      p = c + 1;
    }
  }

  function colourOf(value) {
    const parts = value.split(',');
    if (parts.length < 3) return null;
    const c = [];
    for (let i = 0; i < 3; i++) {
      const v = parseInt(parts[i], 10);
      if (!(v >= 0 && v <= 255)) return null;
      c.push(v);
    }
    return 'rgb(' + c.join(',') + ')';
  }

  // Math.hypot of two numbers, the same value to the last bit (the engine's own steps: scale by
  // the larger, sum the squares, root, scale back) without the cost of its variadic call.
  function hypot(a, b) {
    a = Math.abs(a);
    b = Math.abs(b);
    if (a !== a || b !== b) return a === Infinity || b === Infinity ? Infinity : NaN;
    const max = a > b ? a : b;
    if (max === Infinity) return Infinity;
    if (max === 0) return 0;
    const na = a / max, nb = b / max;
    return Math.sqrt(na * na + nb * nb) * max;
  }

  function clamp(v, lo, hi) { return v < lo ? lo : v > hi ? hi : v; }

  // ---- paths ----------------------------------------------------------------------------------

  function bezier(points, out) {
    let m = 0;
    for (let i = 1; i < points.length; i++) {
      m += hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    }
    const n = clamp(Math.ceil(m / 6), 8, 60);
    if (points.length > LARGE_PART) return bezierLarge(points, n, out);
    const k = points.length;
    const xs = new Float64Array(k);
    const ys = new Float64Array(k);
    for (let j = 0; j <= n; j++) {
      const u = j / n;
      for (let i = 0; i < k; i++) { xs[i] = points[i].x; ys[i] = points[i].y; }
      for (let r = k - 1; r > 0; r--) {
        for (let i = 0; i < r; i++) {
          xs[i] += (xs[i + 1] - xs[i]) * u;
          ys[i] += (ys[i + 1] - ys[i]) * u;
        }
      }
      out.push({ x: xs[0], y: ys[0] });
    }
  }

  // De Casteljau costs the square of the point count per sample, which a row of thousands of
  // control points turns into minutes; above this many the same curve is summed in Bernstein
  // form instead, in log space so the weights of a high degree neither overflow nor vanish.
  const LARGE_PART = 64;

  function bezierLarge(points, n, out) {
    const k = points.length - 1;
    const lnC = new Float64Array(k + 1);
    for (let i = 1; i <= k; i++) lnC[i] = lnC[i - 1] + Math.log((k - i + 1) / i);
    const w = new Float64Array(k + 1);
    out.push({ x: points[0].x, y: points[0].y });
    for (let j = 1; j < n; j++) {
      const lu = Math.log(j / n), lv = Math.log(1 - j / n);
      let max = -Infinity;
      for (let i = 0; i <= k; i++) {
        w[i] = lnC[i] + i * lu + (k - i) * lv;
        if (w[i] > max) max = w[i];
      }
      let sum = 0, x = 0, y = 0;
      for (let i = 0; i <= k; i++) {
        const e = Math.exp(w[i] - max);
        sum += e;
        x += e * points[i].x;
        y += e * points[i].y;
      }
      out.push({ x: x / sum, y: y / sum });
    }
    out.push({ x: points[k].x, y: points[k].y });
  }

  function arc(a, b, c) {
    const d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (Math.abs(d) < 0.000001) return null;
    const aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y, cc = c.x * c.x + c.y * c.y;
    const cx = (aa * (b.y - c.y) + bb * (c.y - a.y) + cc * (a.y - b.y)) / d;
    const cy = (aa * (c.x - b.x) + bb * (a.x - c.x) + cc * (b.x - a.x)) / d;
    const r = hypot(a.x - cx, a.y - cy);
    const ta = Math.atan2(a.y - cy, a.x - cx);
    const tb = Math.atan2(b.y - cy, b.x - cx);
    const tc = Math.atan2(c.y - cy, c.x - cx);
    const TAU = 2 * Math.PI;
    const wrap = (v) => ((v % TAU) + TAU) % TAU;
    const dir = wrap(tc - ta) > wrap(tb - ta) ? 1 : -1;
    const sweep = dir > 0 ? wrap(tc - ta) : -wrap(ta - tc);
    const n = clamp(Math.ceil(Math.abs(sweep) * r / 6), 8, 80);
    if (!isFinite(n)) return null;
    const out = [];
    for (let j = 0; j <= n; j++) {
      const th = ta + sweep * j / n;
      out.push({ x: cx + r * Math.cos(th), y: cy + r * Math.sin(th) });
    }
    return out;
  }

  function buildPath(kind, points, length) {
    let path;
    if (kind === 'P' && points.length === 3) {
      path = arc(points[0], points[1], points[2]) || points.slice();
    } else if ((kind === 'B' || kind === 'C') && points.length > 0) {
      path = [];
      let part = [points[0]];
      const last = points.length - 1;
      for (let i = 1; i <= last; i++) {
        const p = points[i];
        part.push(p);
        if (i < last && p.x === points[i + 1].x && p.y === points[i + 1].y) {
          bezier(part, path);
          part = [];
        }
      }
      if (part.length >= 2) bezier(part, path);
      else if (path.length === 0) path = part;
    } else {
      path = points.slice();
    }
    const dist = new Array(path.length);
    let total = 0;
    for (let i = 0; i < path.length; i++) {
      if (i > 0) total += hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
      dist[i] = total;
    }
    if (length > 0 && total > length) {
      let j = 1;
      while (dist[j] < length) j++;
      const a = path[j - 1], b = path[j];
      const seg = dist[j] - dist[j - 1];
      const f = seg > 0 ? (length - dist[j - 1]) / seg : 0;
      path.length = j;
      dist.length = j;
      path.push({ x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f });
      dist.push(length);
    } else if (length > total && path.length >= 2) {
      const a = path[path.length - 2], b = path[path.length - 1];
      const seg = hypot(b.x - a.x, b.y - a.y);
      const f = seg > 0 ? (length - total) / seg : 0;
      path.push({ x: b.x + (b.x - a.x) * f, y: b.y + (b.y - a.y) * f });
      dist.push(length);
    }
    return { path, dist, length: dist.length ? dist[dist.length - 1] : 0 };
  }

  function ballAt(slider, u) {
    const path = slider.path;
    if (!path || path.length === 0) return { x: slider.x, y: slider.y };
    if (path.length === 1) return { x: path[0].x, y: path[0].y };
    const slides = slider.slides || 1;
    const s = clamp(Number(u) || 0, 0, 1) * slides;
    const k = Math.min(Math.floor(s), slides - 1);
    let f = s - k;
    if (k % 2 === 1) f = 1 - f;
    const d = f * slider.length;
    const dist = slider.dist;
    // first segment end (from point 1 on) not below d
    let lo = 1, hi = dist.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (dist[mid] >= d) hi = mid; else lo = mid + 1;
    }
    const a = path[lo - 1], b = path[lo];
    const seg = dist[lo] - dist[lo - 1];
    const frac = clamp((d - dist[lo - 1]) / (seg > 0 ? seg : 1), 0, 1);
    return { x: a.x + (b.x - a.x) * frac, y: a.y + (b.y - a.y) * frac };
  }

  // ---- timing ---------------------------------------------------------------------------------

  // Index of the last entry of a list in time order whose time (key(entry), or entry.t without a
  // key) is at or before t; -1 when none. The replay judge and the viewer search with it too.
  function lastAtOrBefore(list, t, key) {
    let lo = 0, hi = list.length;
    if (key) {
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (key(list[mid]) <= t) lo = mid + 1; else hi = mid;
      }
    } else {
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (list[mid].t <= t) lo = mid + 1; else hi = mid;
      }
    }
    return lo - 1;
  }

  function Timing(points) {
    this.points = points;
    // For each index, the uninherited point in force there: the first uninherited one before any.
    this.redAt = new Array(points.length);
    let first = null;
    for (const p of points) if (p.red) { first = p; break; }
    let cur = first;
    for (let i = 0; i < points.length; i++) {
      if (points[i].red) cur = points[i];
      this.redAt[i] = cur;
    }
    this.firstRed = first;
  }
  Timing.prototype.beat = function (t) {
    const i = lastAtOrBefore(this.points, t);
    const p = i >= 0 ? this.redAt[i] : this.firstRed;
    return p && p.beat > 0 ? p.beat : 500;
  };
  Timing.prototype.sv = function (t) {
    const i = lastAtOrBefore(this.points, t);
    if (i < 0) return 1;
    const p = this.points[i];
    if (p.red) return 1;
    return clamp(p.beat < 0 ? 100 / -p.beat : 1, 0.1, 10);
  };

  function mainBpm(reds, objects) {
    const first = objects.length ? objects[0].t : 0;
    const last = objects.length ? objects[objects.length - 1].end : 0;
    const totals = new Map();
    for (let k = 0; k < reds.length; k++) {
      const from = Math.max(reds[k].t, first);
      const to = Math.min(k + 1 < reds.length ? reds[k + 1].t : last, last);
      const len = to - from;
      if (len > 0 || reds.length === 1) {
        const beat = reds[k].beat;
        totals.set(beat, (totals.get(beat) || 0) + Math.max(0, len));
      }
    }
    let best = null, bestTotal = -Infinity;
    for (const [beat, total] of totals) if (total > bestTotal) { best = beat; bestTotal = total; }
    return best === null ? 0 : 60000 / best;
  }

  // ---- reading --------------------------------------------------------------------------------

  function parse(text) {
    text = text == null ? '' : String(text);
    const head = text.slice(0, 80).match(/osu file format v(\d+)/);
    const keys = Object.create(null);
    const points = [];
    const rows = [];
    const mapColours = Object.create(null);
    const breaks = [];
    let bg = '';
    let section = '';
    for (let from = 0; from <= text.length;) {
      let to = text.indexOf('\n', from);
      if (to < 0) to = text.length;
      let line = text.slice(from, to).trim();
      from = to + 1;
      // carriage returns go wherever they are; at a line's ends trim() took them already
      if (line.indexOf('\r') >= 0) line = line.replace(/\r/g, '').trim();
      if (line === '' || line.startsWith('//')) continue;
      if (line.length > 2 && line[0] === '[' && line[line.length - 1] === ']') {
        section = line.slice(1, -1);
        continue;
      }
      if (section === 'General' || section === 'Metadata' || section === 'Difficulty') {
        const c = line.indexOf(':');
        if (c > 0) keys[line.slice(0, c).trim()] = line.slice(c + 1).trim();
      } else if (section === 'TimingPoints') {
        const f = splitAt(line, ',');
        if (f.length < 2) continue;
        const t = num(f[0]);
        // A point at no time can be in force nowhere, and would break the time order.
        if (!isFinite(t)) continue;
        const set = num(f[3]);
        const vol = f.length > 5 ? num(f[5]) : NaN;
        points.push({
          t, beat: num(f[1]), red: f.length < 7 || f[6].trim() !== '0',
          set: set > 0 || set < 0 ? set : 0, vol: isFinite(vol) ? vol : 100,
        });
      } else if (section === 'HitObjects') {
        rows.push(line);
      } else if (section === 'Colours') {
        const c = line.indexOf(':');
        if (c > 0) {
          const colour = colourOf(line.slice(c + 1));
          if (colour) mapColours[line.slice(0, c).trim()] = colour;
        }
      } else if (section === 'Events') {
        // storyboard lines are most of this section: only breaks and the background are read
        const c0 = line.indexOf(',');
        const first = c0 < 0 ? line : line.slice(0, c0);
        if (first !== '2' && first !== 'Break' && first !== '0') continue;
        const f = splitAt(line, ',');
        if ((f[0] === '2' || f[0] === 'Break') && f.length >= 3 && num(f[2]) > num(f[1])) {
          breaks.push({ t: num(f[1]), end: num(f[2]) });
        } else if (f[0] === '0' && f.length >= 3 && !bg) {
          bg = f[2].trim().replace(/^"/, '').replace(/"$/, '');
        }
      }
    }
    points.sort((a, b) => a.t - b.t);
    breaks.sort((a, b) => a.t - b.t);

    const value = (key, dflt) => {
      const v = keys[key];
      if (v === undefined || v === '') return dflt;
      const n = num(v);
      return isFinite(n) ? n : dflt;
    };
    const od = value('OverallDifficulty', 5);
    const map = {
      cs: value('CircleSize', 5),
      ar: value('ApproachRate', value('OverallDifficulty', 5)),
      od,
      hp: value('HPDrainRate', 5),
      mul: value('SliderMultiplier', 1.4),
      tickRate: value('SliderTickRate', 1),
      stackLeniency: value('StackLeniency', 0.7),
      version: head ? Number(head[1]) : 14,
      bid: value('BeatmapID', 0),
      creator: keys.Creator || '',
      title: keys.Title || '',
      artist: keys.Artist || '',
      diff: keys.Version || '',
      bpm: 0,
      reds: points.filter((p) => p.red && p.beat > 0).map((p) => ({ t: p.t, beat: p.beat })),
      breaks,
      objects: [],
      colours: {
        combo: [1, 2, 3, 4, 5, 6, 7, 8].map((i) => mapColours['Combo' + i]).filter(Boolean),
        sliderBorder: mapColours.SliderBorder || null,
        sliderTrack: mapColours.SliderTrackOverride || null,
      },
      bg,
      widescreen: keys.WidescreenStoryboard === '1',
    };

    const timing = new Timing(points);
    const defaultSet = DEFAULT_SET[keys.SampleSet] || 'normal';
    const sound = (t, h, s) => {
      // the sample field's first two ":" parts: normal set and addition set
      let n = 0, a = NaN;
      if (s !== undefined) {
        const c = s.indexOf(':');
        if (c < 0) n = num(s);
        else {
          n = num(s.slice(0, c));
          const c2 = s.indexOf(':', c + 1);
          a = num(c2 < 0 ? s.slice(c + 1) : s.slice(c + 1, c2));
        }
      }
      const i = lastAtOrBefore(points, t + 2);
      const tp = i >= 0 ? points[i] : null;
      const set = SETS[n] || (tp && SETS[tp.set]) || defaultSet;
      const hs = num(h);
      return {
        hs: isNaN(hs) ? 0 : hs, set, add: SETS[a] || set,
        vol: tp ? clamp(tp.vol, 5, 100) : 100,
      };
    };

    const objects = map.objects;
    let combo = 0;
    let ci = 0;
    let afterSpinner = false;
    let edgeCount = 0;
    for (const row of rows) {
      // The four leading numbers are read in place; the row is split only for what follows.
      const c1 = row.indexOf(','), c2 = c1 < 0 ? -1 : row.indexOf(',', c1 + 1);
      const c3 = c2 < 0 ? -1 : row.indexOf(',', c2 + 1);
      if (c3 < 0) continue; // fewer than four fields: a type that is not a number
      let c4 = row.indexOf(',', c3 + 1);
      if (c4 < 0) c4 = row.length;
      const x = numIn(row, 0, c1), y = numIn(row, c1 + 1, c2), t = numIn(row, c2 + 1, c3), type = numIn(row, c3 + 1, c4);
      if (!isFinite(x) || !isFinite(y) || !isFinite(t) || !isFinite(type)) continue;
      const bits = type | 0;
      const spinner = (bits & 8) !== 0;
      const slider = !spinner && (bits & 2) !== 0;
      let f;
      if (spinner || slider) f = splitAt(row, ',');
      else {
        // a circle needs only its hitsound and sample fields
        f = [];
        if (c4 < row.length) {
          let c5 = row.indexOf(',', c4 + 1);
          if (c5 < 0) c5 = row.length;
          f[4] = row.slice(c4 + 1, c5);
          if (c5 < row.length) {
            const c6 = row.indexOf(',', c5 + 1);
            f[5] = c6 < 0 ? row.slice(c5 + 1) : row.slice(c5 + 1, c6);
          }
        }
      }
      let slides = 1;
      if (slider) {
        const s = num(f[6]);
        if (!isFinite(s) && !isNaN(s)) continue;
        if (s > MAX_SLIDES) continue;
        slides = s >= 1 ? s : 1;
        if (edgeCount + slides + 1 > MAX_EDGES) continue;
        edgeCount += Math.floor(slides) + 1;
      }
      const newCombo = (bits & 4) !== 0;
      if (newCombo || spinner || objects.length === 0) combo = 1; else combo++;
      if (objects.length > 0 && (newCombo || afterSpinner) && !spinner) ci += 1 + ((bits >> 4) & 7);
      afterSpinner = spinner;

      if (spinner) {
        let end = num(f[5]);
        if (end === 0 || isNaN(end)) end = t + 1000;
        objects.push({ kind: 'spinner', t, end, x: 256, y: 192, n: 0, snd: sound(end, f[4], f[6]), i: 0 });
        combo = 0;
      } else if (slider) {
        const spec = splitAt(f[5] || '', '|');
        const pts = [{ x, y }];
        for (let i = 1; i < spec.length; i++) {
          const part = spec[i];
          const c = part.indexOf(':');
          if (c < 0) continue;
          const c2 = part.indexOf(':', c + 1);
          const px = num(part.slice(0, c)), py = num(c2 < 0 ? part.slice(c + 1) : part.slice(c + 1, c2));
          if (isFinite(px) && isFinite(py)) pts.push({ x: px, y: py });
        }
        let length = num(f[7]);
        if (!isFinite(length)) length = 0;
        const beat = timing.beat(t);
        const sv = timing.sv(t);
        const pass = (length / (map.mul * 100 * sv)) * beat;
        const built = buildPath(spec[0], pts, length);
        const hsParts = f[8] !== undefined ? splitAt(f[8], '|') : [];
        const setParts = f[9] !== undefined ? splitAt(f[9], '|') : [];
        const edges = [];
        for (let k = 0; k <= slides; k++) {
          const h = hsParts[k] !== undefined && hsParts[k] !== '' ? hsParts[k] : f[4];
          const s = setParts[k] !== undefined && setParts[k] !== '' ? setParts[k] : f[10];
          edges.push(sound(t + pass * k, h, s));
        }
        objects.push({
          kind: 'slider', t, end: t + pass * slides, x, y, n: combo, snd: edges[0], i: 0, ci,
          slides, path: built.path, dist: built.dist, length: built.length, edges, beat, sv,
        });
      } else {
        objects.push({ kind: 'circle', t, end: t, x, y, n: combo, snd: sound(t, f[4], f[5]), i: 0, ci });
      }
    }
    objects.sort((a, b) => a.t - b.t);
    for (let i = 0; i < objects.length; i++) objects[i].i = i;
    map.bpm = mainBpm(map.reds, objects);
    return map;
  }

  // ---- stacking and mods ----------------------------------------------------------------------

  function stacks(map, preempt) {
    const key = Math.floor(Number(preempt) + 0.5);
    if (!map._stacks) map._stacks = Object.create(null);
    if (map._stacks[key]) return map._stacks[key];
    const objects = map.objects || [];
    const n = objects.length;
    const h = new Int16Array(n);
    const threshold = preempt * (map.stackLeniency === undefined ? 0.7 : map.stackLeniency);
    const ends = objects.map((o) => (o.kind === 'slider' ? ballAt(o, 1) : o));
    const close = (a, b) => hypot(a.x - b.x, a.y - b.y) < 3;
    for (let i = n - 1; i > 0; i--) {
      const start = objects[i];
      if (h[i] !== 0 || start.kind === 'spinner') continue;
      let head = i;
      if (start.kind === 'circle') {
        for (let j = i - 1; j >= 0; j--) {
          const o = objects[j];
          if (o.kind === 'spinner') continue;
          if (objects[head].t - o.end > threshold) break;
          if (o.kind === 'slider' && close(ends[j], objects[head])) {
            const off = h[head] - h[j] + 1;
            for (let m = j + 1; m <= i; m++) if (close(ends[j], objects[m])) h[m] -= off;
            break;
          }
          if (close(o, objects[head])) {
            h[j] = h[head] + 1;
            head = j;
          }
        }
      } else {
        for (let j = i - 1; j >= 0; j--) {
          const o = objects[j];
          if (o.kind === 'spinner') continue;
          if (objects[head].t - o.t > threshold) break;
          if (close(ends[j], objects[head])) {
            h[j] = h[head] + 1;
            head = j;
          }
        }
      }
    }
    map._stacks[key] = h;
    return h;
  }

  // The mods are read by the shared mods reader, acronym by acronym.
  function look(map, mods) {
    const codes = (root.Mods || require('./mods.js')).list(mods == null ? '' : String(mods));
    const hr = codes.includes('HR');
    const ez = !hr && codes.includes('EZ');
    const adjust = (v, factor) => (hr ? Math.min(10, v * factor) : ez ? v * 0.5 : v);
    const cs = adjust(map.cs, 1.3);
    const ar = adjust(map.ar, 1.4);
    const preempt = ar < 5 ? 1200 + 600 * (5 - ar) / 5 : 1200 - 750 * (ar - 5) / 5;
    const hasObjects = Array.isArray(map.objects) && map.objects.length > 0;
    return {
      radius: 54.4 - 4.48 * cs,
      preempt,
      flip: hr,
      hidden: codes.includes('HD'),
      od: typeof map.od === 'number' ? adjust(map.od, 1.4) : null,
      stack: hasObjects ? stacks(map, preempt) : null,
    };
  }

  function place(object, point, look) {
    const height = look && look.stack ? look.stack[object.i] || 0 : 0;
    const s = look ? height * look.radius / 10 : 0;
    return { x: point.x - s, y: (look && look.flip ? 384 - point.y : point.y) - s };
  }

  function firstFrom(objects, t) {
    let lo = 0, hi = objects.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (objects[mid].t < t) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  const OsuMap = { parse, look, place, stacks, ballAt, buildPath, firstFrom, lastAtOrBefore };
  if (typeof module !== 'undefined' && module.exports) module.exports = OsuMap;
  else root.OsuMap = OsuMap;
})(typeof globalThis !== 'undefined' ? globalThis : this);
