// Colour themes, the weather drawn behind the page, and the brand mark. Loaded first in the
// head so the saved theme is on the root element before anything paints; it needs no other
// script, so the website can wear the same themes. The weather engine is exported as
// `ThemeWeather` so its counting, colouring and motion can be driven with a seeded random source.

// The brand mark, drawn in a 64-unit box over the rounded background: three stroked paths.
const MIRELOQUIN =
  '<path d="M15 45V20l17 17 17-17v25" stroke-width="5"/>' +
  '<path d="M13 52c6.5-3.5 12.5-3.5 19 0s12.5 3.5 19 0" stroke-width="3"/>' +
  '<path d="M45 10l3.5 3.5M52 14h-4.5" stroke-width="2" stroke-opacity=".7"/>';

(function () {
  'use strict';

  // [key, name, bg, panel, text, accent, on accent, green, gold, season]
  var THEMES = [
    ['default', 'Default', '#16110f', '#282120', '#f8efe8', '#ff6fa9', '#2a0a1a', '#a6e96b', '#ffc857', ''],
    ['sakura', 'Cherry blossom', '#170c14', '#2b1726', '#fcedf5', '#ffa3cc', '#2c0a1b', '#b8ec8f', '#ffd38a', ''],
    ['petal', 'Cherry blossom light', '#fff5f9', '#fdeaf2', '#2b1520', '#d6427c', '#ffffff', '#2e7d22', '#9a6400', ''],
    ['midnight', 'Midnight', '#0a0a0d', '#17171d', '#eceef4', '#ff6fa9', '#2a0a1a', '#9be27a', '#ffc857', ''],
    ['ocean', 'Ocean', '#06121a', '#10232f', '#e4f2f7', '#4fd4e4', '#03222a', '#7fe0a0', '#ffd166', ''],
    ['matcha', 'Matcha', '#0b100a', '#182216', '#eef4e8', '#b8e655', '#172200', '#62d6b2', '#ffd166', ''],
    ['ember', 'Ember', '#140c08', '#271a13', '#fbefe6', '#ff8a3d', '#2a1200', '#a6e96b', '#ffcf5a', ''],
    ['void', 'Void', '#000000', '#0d0d12', '#f4f4fb', '#c35cff', '#0d0016', '#3dff8f', '#ffd21f', ''],
    ['spring', 'Spring', '#0c130f', '#19261e', '#eef6ef', '#ff9ec8', '#2c0a1b', '#9fe36f', '#ffd76a', 'spring'],
    ['spring-light', 'Spring light', '#f3faf4', '#e6f3e9', '#162119', '#c63d78', '#ffffff', '#2e7d32', '#8a6100', 'spring'],
    ['summer', 'Summer', '#120e1a', '#221c2f', '#fbf2ea', '#ffa24a', '#2a1300', '#8fe388', '#ffd75e', 'summer'],
    ['summer-light', 'Summer light', '#f2f8fe', '#e4f0fb', '#13202d', '#b9530a', '#ffffff', '#26773a', '#8a5d00', 'summer'],
    ['autumn', 'Autumn', '#150b0b', '#291716', '#fbeee8', '#f2a33c', '#2a1600', '#b9d36c', '#ffcf6b', 'autumn'],
    ['autumn-light', 'Autumn light', '#faf4f2', '#f4e6e1', '#2a1611', '#b2441a', '#ffffff', '#4c7a1c', '#8f5a00', 'autumn'],
    ['winter', 'Winter', '#09101a', '#162232', '#eef5fc', '#8fd3ff', '#062033', '#8de3b8', '#ffd98a', 'winter'],
    ['winter-light', 'Winter light', '#f2f6fb', '#e6edf6', '#132030', '#1d6bb0', '#ffffff', '#23784b', '#8a6200', 'winter']
  ];
  var EFFECTS = [
    ['auto', "The theme's own"], ['none', 'None'], ['spring', 'Spring'], ['summer', 'Summer'],
    ['autumn', 'Autumn'], ['winter', 'Winter'], ['rain', 'Rain'], ['stars', 'Stars'],
    ['fireflies', 'Fireflies'], ['embers', 'Embers'], ['bubbles', 'Bubbles'],
    ['confetti', 'Confetti'], ['aurora', 'Aurora']
  ];
  var DRESSES = ['halloween', 'christmas', 'newyear', 'valentine', 'easter', 'birthday'];

  var BY_KEY = {};
  THEMES.forEach(function (r) {
    BY_KEY[r[0]] = { key: r[0], name: r[1], bg: r[2], panel: r[3], text: r[4], accent: r[5],
      on: r[6], green: r[7], gold: r[8], season: r[9] };
  });
  function isTheme(k) { return typeof k === 'string' && Object.prototype.hasOwnProperty.call(BY_KEY, k); }
  function isEffect(k) { return typeof k === 'string' && EFFECTS.some(function (e) { return e[0] === k; }); }
  function isDress(k) { return typeof k === 'string' && DRESSES.indexOf(k) >= 0; }
  function isLight(k) { return k === 'petal' || /-light$/.test(String(k)); }
  function toneOf(k) { return isLight(k) ? 'light' : 'dark'; }

  // ---------------------------------------------------------------- colours

  function hexRgb(h) {
    var n = parseInt(String(h).slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  function rgbHex(c) {
    return '#' + c.map(function (v) {
      var s = Math.max(0, Math.min(255, Math.round(v))).toString(16);
      return s.length < 2 ? '0' + s : s;
    }).join('');
  }
  // Each channel of a moved toward b by k.
  function mix(a, b, k) {
    var x = hexRgb(a), y = hexRgb(b);
    return rgbHex([0, 1, 2].map(function (i) { return x[i] + (y[i] - x[i]) * k; }));
  }
  function rgba(hex, a) {
    var c = hexRgb(hex);
    return 'rgba(' + c[0] + ',' + c[1] + ',' + c[2] + ',' + a + ')';
  }
  var WHITE = '#ffffff', BLACK = '#000000';

  // The colour lists of every look, from the theme's preview row, the tone and whether the
  // season drawn is the theme's own.
  function colours(themeKey, season, tone) {
    var th = BY_KEY[themeKey] || BY_KEY['default'];
    var a = th.accent, g = th.gold, gr = th.green;
    var own = !!th.season && th.season === season;
    var dark = tone !== 'light';
    var leafBase = ['#e2733a', '#c9472b', '#f2a541', '#a8562a', '#d9892e'];
    return {
      petal: own
        ? (dark ? ['#ffc4dc', '#ffd9e8', WHITE, '#ffadd0'] : ['#f49ac0', '#f7bdd5', WHITE, '#ee86b2'])
        : (dark ? [mix(a, WHITE, 0.45), mix(a, WHITE, 0.68), WHITE, mix(a, WHITE, 0.25)]
          : [mix(a, WHITE, 0.2), mix(a, WHITE, 0.48), WHITE, a]),
      leaf: own ? leafBase : leafBase.map(function (c, i) { return mix(c, i % 2 ? a : g, 0.38); }),
      snow: dark ? [own ? WHITE : mix(WHITE, a, 0.12)] : [own ? '#8aa6c8' : mix('#8aa6c8', a, 0.4)],
      firefly: [own ? '#ffe58a' : (dark ? mix(g, WHITE, 0.25) : mix(g, a, 0.2))],
      rain: [dark ? mix('#b4cdf5', a, 0.18) : mix('#46679a', a, 0.22)],
      star: dark ? [WHITE, mix(WHITE, g, 0.45), mix(WHITE, a, 0.4)] : [g, a, mix(g, a, 0.5)],
      meteor: dark ? [WHITE, mix(WHITE, a, 0.35), mix(WHITE, g, 0.4), '#cfe6ff']
        : [a, mix(a, g, 0.5), mix(a, '#1c7ed6', 0.5)],
      ember: dark ? [mix('#ffb347', g, 0.3), mix('#ff7a2f', a, 0.15), '#ffd27a']
        : [mix('#e8590c', a, 0.2), mix('#d9480f', g, 0.2), '#f08c00'],
      bubbleBody: dark ? mix('#e2f4ff', a, 0.2) : mix('#3a72ad', a, 0.3),
      bubbleRim: dark ? [mix(a, WHITE, 0.35), '#8fe9ff', mix(g, WHITE, 0.3), '#c9a6ff']
        : [a, '#2b8fd6', g, '#7c4dff'],
      confetti: [a, g, gr, mix(a, WHITE, 0.45), mix(g, a, 0.5), dark ? '#6fc3ff' : '#1c7ed6'],
      aurora: dark
        ? [['#5dffb0', mix('#b07cff', a, 0.4)], ['#59e3f0', mix('#5dffb0', a, 0.3)], ['#7dffc4', mix('#ff7ac8', a, 0.5)]]
        : [['#12a06a', mix('#7c4dff', a, 0.4)], ['#1592a3', mix('#12a06a', a, 0.3)], ['#2bb383', mix('#d6338a', a, 0.5)]],
      sun: !own && season === 'summer' ? hexRgb(mix(g, a, 0.35)) : (dark ? [255, 140, 64] : [255, 168, 28])
    };
  }

  // ---------------------------------------------------------------- counts and kinds

  // [square px per particle, at most] (stars: dark, then light)
  var DENSITY = {
    snow: [15000, 150], petal: [38000, 46], leaf: [46000, 36], firefly: [46000, 36],
    rain: [9000, 130], star: [6500, 220, 15000, 90], meteor: [160000, 2], ember: [24000, 56],
    bubble: [48000, 30], confetti: [15000, 90], aurora: [1, 3]
  };
  function count(kind, w, h, tone) {
    var d = DENSITY[kind];
    if (!d || !(w > 0) || !(h > 0)) return 0;
    var area = d[0], most = d[1];
    if (tone === 'light' && d.length > 2) { area = d[2]; most = d[3]; }
    return Math.round(Math.min(most, (w * h) / area));
  }
  function kindOf(season, tone) {
    switch (season) {
      case 'spring': return 'petal';
      case 'summer': return tone === 'light' ? '' : 'firefly';
      case 'autumn': return 'leaf';
      case 'winter': return 'snow';
      case 'rain': return 'rain';
      case 'stars': return 'star';
      case 'meteor': return 'meteor';
      case 'fireflies': return 'firefly';
      case 'embers': return 'ember';
      case 'bubbles': return 'bubble';
      case 'confetti': return 'confetti';
      case 'aurora': return 'aurora';
      default: return '';
    }
  }

  // Snow's depths: 45 % far, 35 % between, 20 % near.
  var DEPTHS = [
    { share: 0.45, r0: 0.6, r1: 1.1, base: 10, o0: 0.3, o1: 0.5, sway: 7, wind: 0.45, soft: 0.8 },
    { share: 0.35, r0: 1.1, r1: 1.9, base: 18, o0: 0.55, o1: 0.8, sway: 11, wind: 0.7, soft: 0.62 },
    { share: 0.2, r0: 1.9, r1: 3.1, base: 30, o0: 0.72, o1: 0.92, sway: 16, wind: 1, soft: 0.38 }
  ];

  function breeze(t) { return 5 + 11 * Math.sin(0.11 * t) + 5 * Math.sin(0.37 * t + 1.7); }

  function pick(list, rnd) { return list[Math.min(list.length - 1, Math.floor(rnd() * list.length))]; }

  // Gives p the fields of a fresh particle. `anywhere` spreads it over the whole area (start
  // and resize); otherwise it enters from its edge. env: {w, h, tone, colours, index}.
  function spawn(kind, p, env, anywhere, rnd) {
    var w = env.w, h = env.h, c = env.colours;
    function R(a, b) { return a + (b - a) * rnd(); }
    p.kind = kind;
    p.x = R(-20, w + 20);
    p.y = anywhere ? R(-20, h) : R(-80, -10);
    p.phase = R(0, 6.28);
    p.sway = R(0.5, 1.3);
    p.flutter = R(1.4, 3);
    switch (kind) {
      case 'snow': {
        var u = rnd(), d = u < 0.45 ? 0 : u < 0.8 ? 1 : 2, dp = DEPTHS[d];
        p.depth = d;
        p.r = R(dp.r0, dp.r1);
        p.fall = dp.base + 7 * p.r;
        p.alpha = R(dp.o0, dp.o1);
        break;
      }
      case 'petal':
        p.size = R(4, 7.5); p.fall = R(16, 30); p.drift = R(8, 24);
        p.angle = R(0, 6.28); p.spin = R(-1.2, 1.2); p.colour = pick(c.petal, rnd);
        break;
      case 'leaf':
        p.size = R(8.5, 14.5); p.fall = R(26, 46); p.drift = R(-6, 12);
        p.angle = R(0, 6.28); p.spin = R(-1.4, 1.4); p.colour = pick(c.leaf, rnd);
        break;
      case 'firefly':
        p.y = R(0.2 * h, h); p.r = R(1.1, 2.1); p.vx = R(-8, 8); p.vy = R(-6, 6);
        p.colour = c.firefly[0];
        break;
      case 'rain':
        p.near = rnd() >= 0.55;
        p.len = p.near ? R(16, 26) : R(9, 15);
        p.fall = p.near ? R(620, 760) : R(430, 540);
        break;
      case 'star':
        p.x = R(0, w); p.y = R(0, h);
        p.r = rnd() < 0.14 ? R(1.4, 2.2) : R(0.6, 1.35);
        p.bright = R(0.45, 1); p.twinkle = R(0.5, 1.8); p.colour = pick(c.star, rnd);
        break;
      case 'meteor':
        p.flying = false; p.wait = anywhere ? R(0.5, 4) : R(3, 9);
        break;
      case 'ember':
        p.y = anywhere ? R(0.3 * h, h + 10) : R(h + 4, h + 30);
        p.r = R(1, 2.4); p.rise = R(30, 75); p.drift = R(-6, 6); p.life = R(4, 9);
        p.age = anywhere ? R(0, p.life) : 0; p.colour = pick(c.ember, rnd);
        break;
      case 'bubble':
        p.y = anywhere ? R(0.2 * h, h + 20) : R(h + 16, h + 40);
        p.r = R(5, 13); p.rise = 14 + 2 * p.r; p.alpha = R(0.6, 0.95);
        p.popAt = R(-30, Math.min(0.45 * h, p.y - 40));
        p.popping = -1; p.colour = pick(c.bubbleRim, rnd);
        break;
      case 'confetti':
        p.pw = R(6, 11); p.ph = R(3, 5); p.fall = R(45, 90); p.drift = R(-14, 14);
        p.angle = R(0, 6.28); p.spin = R(-3, 3); p.colour = pick(c.confetti, rnd);
        break;
      case 'aurora':
        p.curtain = (env.index || 0) % 3;
        p.waveH = R(14, 26); p.waveK = R(0.004, 0.008); p.waveV = R(0.24, 0.44);
        p.height = R(0.22, 0.32);
        break;
    }
    return p;
  }

  var SWAY = { petal: 18, leaf: 34, confetti: 22 };

  // One step of motion of one particle by dt seconds at clock t with the breeze br.
  function step(p, dt, t, br, env, rnd) {
    var w = env.w, h = env.h;
    function R(a, b) { return a + (b - a) * rnd(); }
    switch (p.kind) {
      case 'snow': {
        var dp = DEPTHS[p.depth];
        p.y += p.fall * dt;
        p.x += (Math.sin(t * p.sway + p.phase) * dp.sway + br * dp.wind) * dt;
        break;
      }
      case 'petal': case 'leaf': case 'confetti':
        p.y += p.fall * dt;
        p.x += (p.drift + SWAY[p.kind] * Math.sin(t * p.sway + p.phase)) * dt;
        p.angle += p.spin * dt;
        break;
      case 'rain':
        p.y += p.fall * dt;
        p.x += 3 * br * dt;
        break;
      case 'firefly':
        p.vx = Math.max(-14, Math.min(14, p.vx + R(-30, 30) * dt));
        p.vy = Math.max(-10, Math.min(10, p.vy + R(-24, 24) * dt));
        p.x += p.vx * dt; p.y += p.vy * dt;
        if (p.x < -10) p.x = w + 10; else if (p.x > w + 10) p.x = -10;
        if ((p.y < 0.15 * h && p.vy < 0) || (p.y > h + 10 && p.vy > 0)) p.vy = -p.vy;
        return;
      case 'ember':
        p.age += dt;
        p.y -= p.rise * dt;
        p.x += (p.drift + 10 * Math.sin(2 * t * p.sway + p.phase) + 0.4 * br) * dt;
        if (p.age > p.life || p.y < -10) spawn('ember', p, env, false, rnd);
        return;
      case 'bubble':
        if (p.popping >= 0) {
          p.popping += dt;
          if (p.popping >= 0.22) spawn('bubble', p, env, false, rnd);
          return;
        }
        p.y -= p.rise * dt;
        p.x += 14 * Math.sin(2.2 * t * p.sway + p.phase) * dt;
        if (p.y < p.popAt) p.popping = 0;
        return;
      case 'meteor':
        if (!p.flying) {
          p.wait -= dt;
          if (p.wait <= 0) launchMeteor(p, env, rnd);
          return;
        }
        p.age += dt;
        p.x += p.vx * dt; p.y += p.vy * dt;
        if (p.age >= p.life) { p.flying = false; p.wait = R(3, 9); }
        return;
      default:
        return; // stars and aurora curtains stay where they are
    }
    if (p.y > h + 30 || p.x < -40 || p.x > w + 40) spawn(p.kind, p, env, false, rnd);
  }

  function launchMeteor(p, env, rnd) {
    var w = env.w, h = env.h;
    function R(a, b) { return a + (b - a) * rnd(); }
    p.x = R(-0.05 * w, 1.05 * w);
    p.y = R(-0.05 * h, 0.5 * h);
    var ox = rnd() < 0.5 ? -0.1 * w : 1.1 * w, oy = -0.45 * h;
    var dx = p.x - ox, dy = p.y - oy, len = Math.sqrt(dx * dx + dy * dy) || 1;
    var speed = R(700, 1100);
    p.vx = (dx / len) * speed; p.vy = (dy / len) * speed;
    if (rnd() < 0.12) {
      p.life = R(0.5, 1.1) * 1.4; p.tail = R(0.1, 0.16) * 1.6; p.width = 2.6;
    } else {
      p.life = R(0.5, 1.1); p.tail = R(0.1, 0.16); p.width = R(1.2, 1.9);
    }
    p.colour = pick(env.colours.meteor, rnd);
    p.age = 0; p.flying = true;
  }

  // Drops on the glass: landing, running and catching. Returns the next landing time.
  function stepDrops(drops, dt, clock, next, env, rnd) {
    function R(a, b) { return a + (b - a) * rnd(); }
    if (clock >= next) {
      if (drops.length < Math.min(30, Math.round((env.w * env.h) / 30000))) {
        var big = rnd() < 0.3;
        drops.push({
          x: R(8, env.w - 8), y: 0, r: big ? R(8, 15) : R(3.5, 7), squash: R(0.9, 1.08),
          life: R(4, 9), born: clock, runs: rnd() < (big ? 0.6 : 0.2), speed: 0, held: 0, ran: false
        });
        drops[drops.length - 1].y = R(0, 0.9 * env.h);
        drops[drops.length - 1].y0 = drops[drops.length - 1].y;
      }
      next = clock + R(0.15, 0.45);
    }
    for (var i = drops.length - 1; i >= 0; i--) {
      var d = drops[i], age = clock - d.born;
      if (age > d.life) { drops.splice(i, 1); continue; }
      if (!d.runs || age < 0.45 * d.life) continue;
      if (d.held > 0) { d.held -= dt; continue; }
      d.speed = Math.min(90, d.speed + 70 * dt);
      d.y += d.speed * dt;
      d.ran = true;
      if (rnd() < 1.5 * dt) { d.held = R(0.1, 0.35); d.speed *= 0.3; }
    }
    return next;
  }

  // ---------------------------------------------------------------- pictures

  function sprite(cache, key, side, ratio, draw) {
    var hit = cache[key];
    if (hit) return hit;
    var c = document.createElement('canvas');
    var px = Math.max(4, Math.ceil(side * ratio));
    c.width = px; c.height = px;
    var g = c.getContext('2d');
    if (g) {
      g.setTransform(px / side, 0, 0, px / side, px / 2, px / 2);
      draw(g);
    }
    cache[key] = c;
    return c;
  }

  function radial(g, r, stops) {
    var gr = g.createRadialGradient(0, 0, 0, 0, 0, r);
    stops.forEach(function (s) { gr.addColorStop(s[0], s[1]); });
    return gr;
  }

  var LOOKS = {
    snow: function (colour, depth) {
      var dp = DEPTHS[depth], R = dp.r1 + 1.6;
      return { side: 2 * R, draw: function (g) {
        g.fillStyle = radial(g, R, [[0, rgba(colour, 1)], [(dp.soft * dp.r1) / R, rgba(colour, 0.9)], [1, rgba(colour, 0)]]);
        g.beginPath(); g.arc(0, 0, R, 0, Math.PI * 2); g.fill();
      } };
    },
    petal: function (colour) {
      var r = 8;
      return { side: 2.6 * r, draw: function (g) {
        var gr = g.createLinearGradient(0, 0.95 * r, 0, -r);
        gr.addColorStop(0, mix(colour, BLACK, 0.14));
        gr.addColorStop(0.5, colour);
        gr.addColorStop(1, mix(colour, WHITE, 0.4));
        g.fillStyle = gr;
        g.beginPath();
        g.moveTo(0, 0.95 * r);
        g.bezierCurveTo(-1.05 * r, 0.35 * r, -0.95 * r, -0.75 * r, -0.3 * r, -r);
        g.lineTo(0, -0.68 * r);
        g.lineTo(0.3 * r, -r);
        g.bezierCurveTo(0.95 * r, -0.75 * r, 1.05 * r, 0.35 * r, 0, 0.95 * r);
        g.fill();
      } };
    },
    leaf: function (colour) {
      var r = 15;
      return { side: 2.6 * r, draw: function (g) {
        var gr = g.createLinearGradient(0, -0.6 * r, 0, 0.6 * r);
        gr.addColorStop(0, mix(colour, WHITE, 0.2));
        gr.addColorStop(1, mix(colour, BLACK, 0.28));
        g.fillStyle = gr;
        g.beginPath();
        g.moveTo(-r, 0);
        g.quadraticCurveTo(-0.15 * r, -0.7 * r, r, 0);
        g.quadraticCurveTo(-0.15 * r, 0.7 * r, -r, 0);
        g.fill();
        g.strokeStyle = 'rgba(58, 22, 8, .45)';
        g.lineWidth = 0.9;
        g.beginPath();
        g.moveTo(-1.25 * r, 0); g.lineTo(0.85 * r, 0);
        [-0.5, -0.1, 0.3].forEach(function (k) {
          g.moveTo(k * r, 0); g.lineTo(k * r + 0.3 * r, -0.3 * r);
          g.moveTo(k * r, 0); g.lineTo(k * r + 0.3 * r, 0.3 * r);
        });
        g.stroke();
      } };
    },
    glow: function (colour, tone) {
      var core = tone === 'light' ? colour : mix(colour, WHITE, 0.75);
      return { side: 24, draw: function (g) {
        g.fillStyle = radial(g, 12, [[0, rgba(core, 1)], [0.14, rgba(colour, 0.95)], [0.4, rgba(colour, 0.3)], [1, rgba(colour, 0)]]);
        g.beginPath(); g.arc(0, 0, 12, 0, Math.PI * 2); g.fill();
      } };
    },
    sparkle: function (colour) {
      return { side: 16, draw: function (g) {
        var r = 8;
        g.fillStyle = colour;
        g.beginPath();
        g.moveTo(0, -r);
        g.quadraticCurveTo(0.12 * r, -0.12 * r, r, 0);
        g.quadraticCurveTo(0.12 * r, 0.12 * r, 0, r);
        g.quadraticCurveTo(-0.12 * r, 0.12 * r, -r, 0);
        g.quadraticCurveTo(-0.12 * r, -0.12 * r, 0, -r);
        g.fill();
      } };
    },
    bubble: function (body, rims) {
      return { side: 36, draw: function (g) {
        var R = 16;
        var gr = g.createRadialGradient(-0.25 * R, -0.25 * R, 0, -0.25 * R, -0.25 * R, R * 1.25);
        gr.addColorStop(0, rgba(body, 0));
        gr.addColorStop(0.7, rgba(body, 0.06));
        gr.addColorStop(0.93, rgba(body, 0.24));
        gr.addColorStop(1, rgba(body, 0.5));
        g.fillStyle = gr;
        g.beginPath(); g.arc(0, 0, R, 0, Math.PI * 2); g.fill();
        var rim = g.createLinearGradient(-R, -R, R, R);
        rims.forEach(function (c, i) { rim.addColorStop(i / (rims.length - 1), rgba(c, 0.95)); });
        g.strokeStyle = rim; g.lineWidth = 2.2;
        g.beginPath(); g.arc(0, 0, R - 1.1, 0, Math.PI * 2); g.stroke();
        g.fillStyle = 'rgba(255,255,255,.9)';
        g.beginPath(); g.ellipse(-0.4 * R, -0.42 * R, 0.24 * R, 0.12 * R, -0.75, 0, Math.PI * 2); g.fill();
        g.fillStyle = 'rgba(255,255,255,.45)';
        g.beginPath(); g.arc(0.45 * R, 0.42 * R, 0.08 * R, 0, Math.PI * 2); g.fill();
      } };
    },
    drop: function (tone) {
      var light = tone === 'light';
      return { side: 36, draw: function (g) {
        var R = 16;
        var gr = g.createRadialGradient(0, 0.35 * R, 0, 0, 0.2 * R, R);
        gr.addColorStop(0, light ? 'rgba(255,255,255,.55)' : 'rgba(255,255,255,.2)');
        gr.addColorStop(0.6, light ? 'rgba(120,150,190,.12)' : 'rgba(255,255,255,.06)');
        gr.addColorStop(1, light ? 'rgba(40,60,90,.3)' : 'rgba(0,0,0,.25)');
        g.fillStyle = gr;
        g.beginPath(); g.arc(0, 0, R, 0, Math.PI * 2); g.fill();
        var rim = g.createLinearGradient(0, -R, 0, R);
        rim.addColorStop(0, light ? 'rgba(30,50,80,.55)' : 'rgba(0,0,0,.55)');
        rim.addColorStop(0.55, 'rgba(0,0,0,0)');
        rim.addColorStop(1, light ? 'rgba(255,255,255,.9)' : 'rgba(255,255,255,.45)');
        g.strokeStyle = rim; g.lineWidth = 0.14 * R;
        g.beginPath(); g.arc(0, 0, 0.93 * R, 0, Math.PI * 2); g.stroke();
        g.fillStyle = 'rgba(255,255,255,.92)';
        g.beginPath(); g.ellipse(-0.36 * R, -0.42 * R, 0.22 * R, 0.13 * R, -0.7, 0, Math.PI * 2); g.fill();
        g.fillStyle = 'rgba(255,255,255,.5)';
        g.beginPath(); g.arc(0.32 * R, 0.5 * R, 0.07 * R, 0, Math.PI * 2); g.fill();
      } };
    }
  };

  // An aurora curtain's column, 160 rows high: the top colour fading in, the foot colour
  // strongest near the bottom, then gone. Rows hold premultiplied [r, g, b, alpha].
  function curtainColumn(foot, top) {
    var stops = [[0, top, 0], [0.35, top, 0.35], [0.7, foot, 0.75], [0.9, foot, 1], [1, foot, 0]];
    var rows = new Float32Array(160 * 4);
    for (var y = 0; y < 160; y++) {
      var f = (y + 0.5) / 160, j = 0;
      while (j < stops.length - 2 && f > stops[j + 1][0]) j++;
      var s0 = stops[j], s1 = stops[j + 1], k = (f - s0[0]) / (s1[0] - s0[0]);
      var c0 = hexRgb(s0[1]), c1 = hexRgb(s1[1]), al = s0[2] + (s1[2] - s0[2]) * k;
      for (var c = 0; c < 3; c++) rows[y * 4 + c] = (c0[c] + (c1[c] - c0[c]) * k) * al;
      rows[y * 4 + 3] = al;
    }
    return rows;
  }

  // ---------------------------------------------------------------- the weather

  function startWeather(host, themeKey, opts) {
    opts = opts || {};
    var season = String(opts.season || '');
    var calm = typeof opts.calm === 'function' ? opts.calm : function () { return false; };
    var rnd = typeof opts.random === 'function' ? opts.random : Math.random;
    var theme = isTheme(themeKey) ? themeKey : 'default';
    var tone = toneOf(theme);
    var kind = kindOf(season, tone);
    var col = colours(theme, season, tone);
    var gap = kind === 'aurora' ? 40 : 12.5;
    var doc = host.ownerDocument || document;
    var win = doc.defaultView || window;

    var layers = [];
    function makeLayer() {
      var l = doc.createElement('div');
      l.className = 'th-fx th-behind';
      l.setAttribute('aria-hidden', 'true');
      l.setAttribute('data-season', season);
      l.setAttribute('data-tone', tone);
      return l;
    }
    var layer = makeLayer();
    var canvas = doc.createElement('canvas');
    layer.appendChild(canvas);
    host.insertBefore(layer, host.firstChild);
    layers.push(layer);
    var sun = null, sunPicture = null, sunPx = 0;
    if (season === 'summer') {
      var sunLayer = makeLayer();
      sun = doc.createElement('div');
      sun.className = 'th-sun';
      sunPicture = doc.createElement('div');
      sun.appendChild(sunPicture);
      sunLayer.appendChild(sun);
      sunLayer.style.setProperty('--th-glow', col.sun.join(', '));
      host.insertBefore(sunLayer, host.firstChild);
      layers.push(sunLayer);
    }
    var ctx = canvas.getContext ? canvas.getContext('2d') : null;

    var env = { w: 0, h: 0, tone: tone, colours: col, index: 0 };
    var parts = [], drops = [], nextLanding = 0;
    var ratio = 0, cache = {}, columns = null;
    var clock = 0, last = -1, rested = true, stopped = false;
    var raf = 0, calmTimer = 0, frames = 0;
    var meteors = null;

    function ask() {
      if (stopped || raf) return;
      raf = win.requestAnimationFrame(frame);
    }

    function resize() {
      if (stopped || parked) return;
      var rect = canvas.getBoundingClientRect();
      var w = Math.max(0, rect.width), h = Math.max(0, rect.height);
      var r = Math.min(win.devicePixelRatio || 1, 1.5);
      if (w === env.w && h === env.h && r === ratio) return;
      if (r !== ratio) { cache = {}; ratio = r; }
      env.w = w; env.h = h;
      var scale = kind === 'aurora' ? r / 4 : r;
      canvas.width = Math.round(w * scale);
      canvas.height = Math.round(h * scale);
      var n = count(kind, w, h, tone);
      if (parts.length > n) parts.length = n;
      while (parts.length < n) {
        env.index = parts.length;
        parts.push(spawn(kind, {}, env, true, rnd));
      }
      ask();
    }

    // The sun's light is drawn once, at its size, into an image that the style sheet turns and
    // breathes: a software compositor moves a still image for next to nothing, where gradients
    // under a mask (or a turning canvas) are drawn again at every frame. While the window is
    // resized the image is drawn again only when its size is 5 % off, and one at a time.
    var sunUrl = '', sunBusy = false;
    function sizeSun() {
      if (stopped || !sun || sunBusy) return;
      var side = sun.offsetWidth || 0;
      var px = Math.min(2048, Math.round(side * Math.min(win.devicePixelRatio || 1, 1.5)));
      if (!px || Math.abs(px - sunPx) <= 0.05 * sunPx) return;
      var paper = doc.createElement('canvas');
      var g = paper.getContext ? paper.getContext('2d') : null;
      if (!g || typeof paper.toBlob !== 'function') return;
      paper.width = px;
      paper.height = px;
      drawSun(g, px, col.sun);
      sunBusy = true;
      sunPx = px;
      paper.toBlob(function (blob) {
        sunBusy = false;
        if (!blob) sunPx = 0;
        if (stopped || !blob) return;
        if (sunUrl) win.URL.revokeObjectURL(sunUrl);
        sunUrl = win.URL.createObjectURL(blob);
        sunPicture.style.backgroundImage = 'url("' + sunUrl + '")';
        sizeSun();
      });
    }

    // A circle filling the picture: the glow, then the two fans of rays, each faded towards the
    // rim. The fades are measured on the radius that reaches the picture's corners.
    function drawSun(g, px, rgb) {
      var c = px / 2, far = c * Math.SQRT2, deg = Math.PI / 180;
      var tint = function (a) { return 'rgba(' + rgb.join(', ') + ', ' + a + ')'; };
      var round = function (stops) {
        var gr = g.createRadialGradient(c, c, 0, c, c, far);
        stops.forEach(function (s) { gr.addColorStop(s[0], tint(s[1])); });
        return gr;
      };
      g.clearRect(0, 0, px, px);
      g.fillStyle = round([[0, 0.26], [0.4, 0.08], [0.7, 0]]);
      g.beginPath();
      g.arc(c, c, c, 0, 2 * Math.PI);
      g.fill();
      // [first ray's start, ray width, period, opacity], in degrees clockwise from the top.
      [[2, 4, 13, 0.24], [9, 9, 23, 0.12]].forEach(function (fan) {
        g.fillStyle = round([[0.18, fan[3]], [0.96, 0]]);
        g.beginPath();
        for (var a = 0; a < 360; a += fan[2]) {
          var from = (fan[0] + a - 90) * deg, to = (fan[0] + Math.min(a + fan[1], 360) - 90) * deg;
          g.moveTo(c, c);
          g.arc(c, c, c, from, to);
          g.closePath();
        }
        g.fill();
      });
    }

    // A canvas left untouched costs the browser nothing to show again. The shooting stars'
    // canvas is empty most of the time, and a page-sized canvas costs a software compositor
    // even when empty and invisible: its layer is taken out of the page (parked) between
    // flights, and its size is kept for the next one.
    var painted = true, parked = false;
    function park(on) {
      if (parked === on) return;
      parked = on;
      layer.style.display = on ? 'none' : '';
    }
    function clear() {
      if (!ctx || !painted) return;
      painted = false;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
      ctx.clearRect(0, 0, canvas.width, canvas.height);
    }

    function look(key, make) {
      var k = key + '|' + ratio;
      if (cache[k]) return cache[k];
      var m = make();
      return sprite(cache, k, m.side, ratio, m.draw);
    }

    // Puts a picture of side `side` CSS px centred at (x, y), turned and scaled.
    function put(img, x, y, side, angle, sx, sy) {
      var c = Math.cos(angle), s = Math.sin(angle);
      ctx.setTransform(ratio * c * sx, ratio * s * sx, -ratio * s * sy, ratio * c * sy, ratio * x, ratio * y);
      ctx.drawImage(img, -side / 2, -side / 2, side, side);
    }

    function draw(t, br) {
      if (!ctx) return;
      var dark = tone !== 'light', i, p, img;
      if (kind === 'meteor' && !parts.some(function (q) { return q.flying; })) return;
      if (!parts.length && kind !== 'rain') return;
      painted = true;
      switch (kind) {
        case 'snow':
          for (i = 0; i < parts.length; i++) {
            p = parts[i];
            var dp = DEPTHS[p.depth], disc = 2 * (dp.r1 + 1.6);
            img = look('snow' + p.depth + col.snow[0], function () { return LOOKS.snow(col.snow[0], p.depth); });
            ctx.globalAlpha = p.alpha;
            put(img, p.x, p.y, disc * (p.r / dp.r1), 0, 1, 1);
          }
          break;
        case 'petal':
          ctx.globalAlpha = 0.92;
          for (i = 0; i < parts.length; i++) {
            p = parts[i];
            img = look('petal' + p.colour, LOOKS.petal.bind(null, p.colour));
            var k = p.size / 8;
            put(img, p.x, p.y, 20.8, p.angle, k, k * (0.4 + 0.6 * Math.abs(Math.sin(t * p.flutter + p.phase))));
          }
          break;
        case 'leaf':
          ctx.globalAlpha = 0.94;
          for (i = 0; i < parts.length; i++) {
            p = parts[i];
            img = look('leaf' + p.colour, LOOKS.leaf.bind(null, p.colour));
            var kl = p.size / 15;
            put(img, p.x, p.y, 39, p.angle + 0.6 * Math.sin(t * p.sway + p.phase),
              kl * Math.cos(t * p.flutter + p.phase), kl);
          }
          break;
        case 'firefly':
          if (dark) ctx.globalCompositeOperation = 'lighter';
          for (i = 0; i < parts.length; i++) {
            p = parts[i];
            img = look('glow' + p.colour + tone, LOOKS.glow.bind(null, p.colour, tone));
            ctx.globalAlpha = 0.25 + 0.75 * Math.max(0, Math.sin(t * p.flutter + p.phase));
            put(img, p.x, p.y, (2 * p.r) / 0.14, 0, 1, 1);
          }
          break;
        case 'ember':
          if (dark) ctx.globalCompositeOperation = 'lighter';
          for (i = 0; i < parts.length; i++) {
            p = parts[i];
            var a = Math.max(0, Math.sin(Math.PI * Math.min(1, p.age / p.life)) *
              (0.75 + 0.25 * Math.sin(3 * t * p.flutter + p.phase)));
            if (a <= 0) continue;
            img = look('glow' + p.colour + tone, LOOKS.glow.bind(null, p.colour, tone));
            ctx.globalAlpha = a;
            put(img, p.x, p.y, 12 * p.r, 0, 1, 1);
          }
          break;
        case 'rain':
          drawRain(br);
          drawDrops();
          break;
        case 'star':
          drawStars(t, dark);
          break;
        case 'meteor':
          drawMeteors(dark);
          break;
        case 'bubble':
          img = look('bubble', LOOKS.bubble.bind(null, col.bubbleBody, col.bubbleRim));
          for (i = 0; i < parts.length; i++) {
            p = parts[i];
            if (p.popping >= 0) {
              var f = p.popping / 0.22, ring = p.r * (1 + f);
              ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
              ctx.globalAlpha = Math.max(0, 1 - f) * p.alpha;
              ctx.fillStyle = p.colour;
              ctx.beginPath();
              for (var j = 0; j < 6; j++) {
                var an = p.phase + (j * Math.PI) / 3;
                var dx = p.x + Math.cos(an) * ring, dy = p.y + Math.sin(an) * ring;
                ctx.moveTo(dx + 1, dy);
                ctx.arc(dx, dy, 1, 0, Math.PI * 2);
              }
              ctx.fill();
              continue;
            }
            ctx.globalAlpha = p.alpha;
            put(img, p.x, p.y, 36, 0, p.r / 16, p.r / 16);
          }
          break;
        case 'confetti':
          ctx.globalAlpha = 0.9;
          for (i = 0; i < parts.length; i++) {
            p = parts[i];
            var c = Math.cos(p.angle), s = Math.sin(p.angle), fx = Math.cos(2 * t * p.flutter + p.phase);
            ctx.setTransform(ratio * c * fx, ratio * s * fx, -ratio * s, ratio * c, ratio * p.x, ratio * p.y);
            ctx.fillStyle = p.colour;
            ctx.fillRect(-p.pw / 2, -p.ph / 2, p.pw, p.ph);
          }
          break;
        case 'aurora':
          drawAurora(t, dark);
          break;
      }
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
    }

    function drawRain(br) {
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.strokeStyle = col.rain[0];
      ctx.lineCap = 'round';
      for (var pass = 0; pass < 2; pass++) {
        var near = pass === 1;
        ctx.globalAlpha = near ? 0.48 : 0.26;
        ctx.lineWidth = near ? 1.2 : 0.8;
        ctx.beginPath();
        for (var i = 0; i < parts.length; i++) {
          var p = parts[i];
          if (p.near !== near) continue;
          ctx.moveTo(p.x, p.y);
          ctx.lineTo(p.x - (p.len * 3 * br) / p.fall, p.y - p.len);
        }
        ctx.stroke();
      }
    }

    function drawDrops() {
      var img = look('drop' + tone, LOOKS.drop.bind(null, tone));
      for (var i = 0; i < drops.length; i++) {
        var d = drops[i], age = clock - d.born;
        var pop = Math.min(1, age / 0.25);
        var sf = pop < 0.4 ? 0.25 + (0.89 * pop) / 0.4 : 1.14 - (0.14 * (pop - 0.4)) / 0.6;
        var fade = Math.max(0, Math.min(1, (d.life - age) / (0.2 * d.life)));
        if (fade <= 0) continue;
        if (d.ran && d.y > d.y0) {
          ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
          var tr = ctx.createLinearGradient(0, d.y0, 0, d.y);
          tr.addColorStop(0, 'rgba(0,0,0,0)');
          tr.addColorStop(1, tone === 'light' ? 'rgba(40,70,110,.2)' : 'rgba(255,255,255,.22)');
          ctx.globalAlpha = fade;
          ctx.fillStyle = tr;
          ctx.fillRect(d.x - 0.35 * d.r, d.y0, 0.7 * d.r, d.y - d.y0);
        }
        var k = (d.r / 16) * sf;
        ctx.globalAlpha = fade;
        put(img, d.x, d.y, 36, 0, k, k * d.squash * (d.ran ? 1.12 : 1));
      }
    }

    function drawStars(t, dark) {
      var i, p, now;
      if (dark) {
        // One fill per colour and brightness step instead of one per star.
        var batches = {};
        for (i = 0; i < parts.length; i++) {
          p = parts[i];
          now = p.bright * (0.55 + 0.45 * Math.sin(t * p.twinkle + p.phase));
          p.now = now;
          var st = Math.min(3, Math.floor(4 * now)), key = p.colour + '|' + st;
          (batches[key] || (batches[key] = { colour: p.colour, step: st, list: [] })).list.push(p);
        }
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        Object.keys(batches).forEach(function (k) {
          var b = batches[k];
          ctx.globalAlpha = 0.25 + 0.25 * b.step;
          ctx.fillStyle = b.colour;
          ctx.beginPath();
          b.list.forEach(function (q) { ctx.moveTo(q.x + q.r, q.y); ctx.arc(q.x, q.y, q.r, 0, Math.PI * 2); });
          ctx.fill();
        });
      }
      for (i = 0; i < parts.length; i++) {
        p = parts[i];
        now = dark ? p.now : p.bright * (0.55 + 0.45 * Math.sin(t * p.twinkle + p.phase));
        if (dark && p.r < 1.3) continue;
        var img = look('sparkle' + p.colour, LOOKS.sparkle.bind(null, p.colour));
        var size = dark ? 2 * p.r * (2.6 + 2.2 * now) : 2 * p.r * (4 + 2.5 * now);
        ctx.globalAlpha = dark ? 0.8 * now : now;
        put(img, p.x, p.y, size, 0, 1, 1);
      }
    }

    function drawMeteors(dark) {
      if (dark) ctx.globalCompositeOperation = 'lighter';
      for (var i = 0; i < parts.length; i++) {
        var p = parts[i];
        if (!p.flying) continue;
        var tx = p.x - p.vx * p.tail, ty = p.y - p.vy * p.tail;
        var dx = p.x - tx, dy = p.y - ty, len = Math.sqrt(dx * dx + dy * dy) || 1;
        var nx = (-dy / len) * (p.width / 2), ny = (dx / len) * (p.width / 2);
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.globalAlpha = Math.sin(Math.PI * Math.min(1, p.age / p.life));
        var gr = ctx.createLinearGradient(tx, ty, p.x, p.y);
        gr.addColorStop(0, rgba(p.colour, 0));
        gr.addColorStop(0.75, rgba(p.colour, 0.5));
        gr.addColorStop(1, rgba(p.colour, 1));
        ctx.fillStyle = gr;
        ctx.beginPath();
        ctx.moveTo(tx, ty);
        ctx.lineTo(p.x + nx, p.y + ny);
        ctx.lineTo(p.x - nx, p.y - ny);
        ctx.closePath();
        ctx.fill();
        var img = look('glow' + p.colour + tone, LOOKS.glow.bind(null, p.colour, tone));
        put(img, p.x, p.y, 10 * p.width, 0, 1, 1);
      }
    }

    // The aurora's canvas holds a quarter of the pixels each way and the browser spreads it over
    // the layer: soft curtains for a sixteenth of the drawing. Its thin slices are blended here
    // and put down at once: hundreds of tiny image draws cost a software canvas far more.
    var auroraImage = null, auroraSum = null, auroraRows = [0, 0];
    function drawAurora(t, dark) {
      var sw = canvas.width, sh = canvas.height;
      if (!sw || !sh) return;
      if (!auroraImage || auroraImage.width !== sw || auroraImage.height !== sh) {
        auroraImage = ctx.createImageData(sw, sh);
        auroraSum = new Float32Array(sw * sh * 4);
        auroraRows = [0, 0];
      }
      if (!auroraImage || !auroraImage.data) return;
      if (!columns) columns = col.aurora.map(function (c) { return curtainColumn(c[0], c[1]); });
      var sum = auroraSum, data = auroraImage.data;
      // The curtains hang in the upper part: only the rows they reached are cleared, blended
      // and put down.
      sum.fill(0, auroraRows[0] * sw * 4, auroraRows[1] * sw * 4);
      var lo = sh, hi = 0;
      var cssPerPx = env.w / sw, base = dark ? 0.32 : 0.3;
      for (var i = 0; i < parts.length; i++) {
        var p = parts[i], top = (0.02 + 0.06 * p.curtain) * sh, hh = p.height * sh;
        var rows = columns[p.curtain];
        for (var sx = 0; sx < sw; sx += 2) {
          var x = (sx + 1) * cssPerPx;
          var fold = 0.2 + 0.8 * Math.max(0, Math.sin(0.45 * x * p.waveK + 0.05 * t + 3 * p.phase));
          var rays = (0.74 + 0.26 * Math.sin(0.045 * x + 0.5 * t + p.phase)) *
            (0.82 + 0.18 * Math.sin(0.16 * x - 1.1 * t + 5 * p.phase));
          var wave = p.waveH * (Math.sin(x * p.waveK + t * p.waveV + p.phase) +
            0.4 * Math.sin(2.3 * x * p.waveK - 0.7 * t * p.waveV + 2 * p.phase));
          var hs = hh * (0.82 + 0.18 * Math.sin(0.006 * x + 0.15 * t + p.phase));
          var a = base * fold * rays, y0 = top - wave / 4;
          var ya = Math.max(0, Math.floor(y0)), yb = Math.min(sh, Math.ceil(y0 + hs));
          var xb = Math.min(sw, sx + 2);
          if (ya < lo) lo = ya;
          if (yb > hi) hi = yb;
          for (var y = ya; y < yb; y++) {
            var row = Math.floor(((y + 0.5 - y0) / hs) * 160);
            if (row < 0 || row >= 160) continue;
            var r4 = row * 4, sa = rows[r4 + 3] * a;
            if (sa <= 0) continue;
            var cr = rows[r4] * a, cg = rows[r4 + 1] * a, cb = rows[r4 + 2] * a;
            for (var px = sx; px < xb; px++) {
              var o = (y * sw + px) * 4;
              if (dark) { // added to what is under it
                sum[o] += cr; sum[o + 1] += cg; sum[o + 2] += cb; sum[o + 3] += sa;
              } else {
                var keep = 1 - sa;
                sum[o] = cr + sum[o] * keep; sum[o + 1] = cg + sum[o + 1] * keep;
                sum[o + 2] = cb + sum[o + 2] * keep; sum[o + 3] = sa + sum[o + 3] * keep;
              }
            }
          }
        }
      }
      if (hi < lo) hi = lo;
      var from = Math.min(lo, auroraRows[0]), to = Math.max(hi, auroraRows[1]);
      auroraRows = [lo, hi];
      for (var q = from * sw * 4, end = to * sw * 4; q < end; q += 4) {
        var al = Math.min(1, sum[q + 3]);
        if (al <= 0) { data[q] = data[q + 1] = data[q + 2] = data[q + 3] = 0; continue; }
        data[q] = Math.min(255, sum[q] / al);
        data[q + 1] = Math.min(255, sum[q + 1] / al);
        data[q + 2] = Math.min(255, sum[q + 2] / al);
        data[q + 3] = al * 255;
      }
      if (to > from) ctx.putImageData(auroraImage, 0, 0, 0, from, sw, to - from);
    }

    function frame(now) {
      raf = 0;
      if (stopped) return;
      // Read at every frame: the window hook redefines `hidden` after this script loads.
      if (doc.hidden) { rested = true; return; }
      if (!rested && last >= 0 && now - last < gap) { ask(); return; }
      var dt = rested || last < 0 ? 0.016 : Math.min(0.05, (now - last) / 1000);
      rested = false;
      last = now;
      if (calm()) {
        drops.length = 0;
        clear();
        rested = true;
        if (!calmTimer) calmTimer = win.setTimeout(function () { calmTimer = 0; ask(); }, 250);
        return;
      }
      clock += dt;
      var br = breeze(clock);
      for (var i = 0; i < parts.length; i++) step(parts[i], dt, clock, br, env, rnd);
      if (kind === 'rain') nextLanding = stepDrops(drops, dt, clock, nextLanding, env, rnd);
      if (kind === 'meteor') {
        var flying = parts.some(function (q) { return q.flying; });
        if (flying) park(false);
        else if (!painted && env.w > 0) park(true);
      }
      clear();
      draw(clock, br);
      frames++;
      // With a game focused beside us the last picture stays until the focus comes back.
      if (!doc.hasFocus()) { rested = true; return; }
      ask();
    }

    function wake() { if (!calmTimer) ask(); }
    doc.addEventListener('visibilitychange', wake);
    win.addEventListener('focus', wake);
    var observer = null;
    if (typeof win.ResizeObserver === 'function') {
      observer = new win.ResizeObserver(function () { resize(); sizeSun(); });
      observer.observe(canvas);
      if (sun) observer.observe(sun);
    }
    // A change of screen scale changes the pixel ratio without resizing the canvas.
    function rescale() { resize(); sizeSun(); }
    win.addEventListener('resize', rescale);

    if (kind === 'star') {
      meteors = startWeather(host, theme, { season: 'meteor', calm: calm, random: rnd });
    }
    resize();
    // The observer's first report draws the sun once the page is laid out; reading its size here
    // would lay the page out at once, in the middle of its start.
    if (!observer) sizeSun();
    // Summer on a light page has only its sun: the empty canvas is put away for good.
    if (!kind) park(true);

    return {
      season: season,
      tone: tone,
      theme: theme,
      stop: function () {
        if (stopped) return;
        stopped = true;
        if (raf) win.cancelAnimationFrame(raf);
        raf = 0;
        if (calmTimer) win.clearTimeout(calmTimer);
        calmTimer = 0;
        doc.removeEventListener('visibilitychange', wake);
        win.removeEventListener('focus', wake);
        win.removeEventListener('resize', rescale);
        if (observer) observer.disconnect();
        layers.forEach(function (l) { if (l.parentNode) l.parentNode.removeChild(l); });
        if (meteors) meteors.stop();
        if (sunUrl) win.URL.revokeObjectURL(sunUrl);
        sunUrl = '';
        parts.length = 0;
        drops.length = 0;
      },
      // Looked at by tests and the benchmark.
      get particles() { return parts; },
      get drops() { return drops; },
      get frames() { return frames; },
      get pending() { return !!raf; },
      get meteors() { return meteors; }
    };
  }

  window.ThemeWeather = {
    start: startWeather, count: count, kindOf: kindOf, mix: mix, colours: colours,
    spawn: spawn, step: step, stepDrops: stepDrops, breeze: breeze
  };

  // ---------------------------------------------------------------- themes

  var root = document.documentElement;
  var store = {
    get: function (k) { try { return window.localStorage.getItem(k); } catch (e) { return null; } },
    set: function (k, v) { try { window.localStorage.setItem(k, v); } catch (e) { /* storage off */ } }
  };

  var storedFx = store.get('theme_fx'), storedTheme = store.get('theme'), storedEvent = store.get('logo_event');
  var state = {
    theme: isTheme(storedTheme) ? storedTheme : 'default',
    effect: isEffect(storedFx) ? storedFx : 'auto',
    dress: isDress(storedEvent) ? storedEvent : '',
    themePicked: false,
    effectPicked: false,
    weather: null,
    waiting: false
  };

  function seasonDrawn() {
    if (state.effect === 'none') return '';
    if (state.effect === 'auto') return BY_KEY[state.theme].season;
    return state.effect;
  }

  function updateWeather() {
    var season = seasonDrawn(), tone = toneOf(state.theme);
    var w = state.weather;
    if (w && (w.season !== season || w.tone !== tone || w.theme !== state.theme)) {
      w.stop();
      state.weather = null;
    }
    if (!season || state.weather) return;
    if (document.readyState === 'loading' || !document.body) {
      if (!state.waiting) {
        state.waiting = true;
        document.addEventListener('DOMContentLoaded', function () {
          state.waiting = false;
          updateWeather();
        });
      }
      return;
    }
    var host = document.querySelector('.shell') || document.body;
    state.weather = startWeather(host, state.theme, {
      season: season,
      calm: function () { return root.classList.contains('calm'); }
    });
  }

  function wear() {
    if (state.theme === 'default') root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', state.theme);
    updateWeather();
  }

  function marks() {
    var cards = document.querySelectorAll('[data-theme-pick]');
    for (var i = 0; i < cards.length; i++) {
      cards[i].setAttribute('aria-checked', String(cards[i].getAttribute('data-theme-pick') === state.theme));
    }
    var chips = document.querySelectorAll('[data-fx-pick]');
    for (var j = 0; j < chips.length; j++) {
      chips[j].setAttribute('aria-checked', String(chips[j].getAttribute('data-fx-pick') === state.effect));
    }
  }

  function send(name, detail) {
    window.dispatchEvent(new CustomEvent(name, { detail: detail }));
  }

  function set(key, silent) {
    if (!isTheme(key) || key === state.theme) { marks(); return; }
    state.theme = key;
    wear();
    store.set('theme', key);
    marks();
    send('themechange', { theme: key, silent: !!silent, first: false });
  }

  function setEffect(key, silent) {
    if (!isEffect(key) || key === state.effect) { marks(); return; }
    state.effect = key;
    updateWeather();
    store.set('theme_fx', key);
    marks();
    send('effectchange', { effect: key, silent: !!silent, first: false });
  }

  function esc(s) {
    return String(s).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  function card(th) {
    var style = '--t-bg:' + th.bg + ';--t-panel:' + th.panel + ';--t-text:' + th.text + ';--t-pink:' +
      th.accent + ';--t-on:' + th.on + ';--t-good:' + th.green + ';--t-gold:' + th.gold;
    return '<button type="button" class="th-opt" role="radio" aria-checked="' + (th.key === state.theme) +
      '" data-theme-pick="' + esc(th.key) + '"' + (th.season ? ' data-season="' + esc(th.season) + '"' : '') +
      ' style="' + style + '"><i></i><b>' + esc(th.name) + '</b></button>';
  }

  function picker() {
    var plain = THEMES.filter(function (r) { return !r[9]; }).map(function (r) { return card(BY_KEY[r[0]]); });
    var seasons = THEMES.filter(function (r) { return r[9]; }).map(function (r) { return card(BY_KEY[r[0]]); });
    var chips = EFFECTS.map(function (e) {
      var k = e[0], seasonal = k !== 'auto' && k !== 'none';
      return '<button type="button" class="th-fxo" role="radio" aria-checked="' + (k === state.effect) +
        '" data-fx-pick="' + esc(k) + '"' + (seasonal ? ' data-season="' + esc(k) + '"' : '') +
        '><i class="th-fxi" data-fx="' + esc(k) + '"></i>' + esc(e[1]) + '</button>';
    });
    return '<div class="th-pick" role="radiogroup" aria-label="Theme">' + plain.join('') +
      '<div class="th-gh"><b>Seasons</b><small>Spring, summer, autumn and winter, each light and dark, with their weather.</small></div>' +
      seasons.join('') +
      '<div class="th-gh"><b>Effect</b><small>A season\'s weather or an effect of its own, over any theme and in its colours.</small></div>' +
      '<div class="th-fxs" role="radiogroup" aria-label="Effect">' + chips.join('') + '</div></div>';
  }

  document.addEventListener('click', function (ev) {
    var el = ev.target && ev.target.closest ? ev.target : (ev.target && ev.target.parentElement);
    if (!el || !el.closest) return;
    var fx = el.closest('[data-fx-pick]');
    if (fx) {
      state.effectPicked = true;
      setEffect(fx.getAttribute('data-fx-pick'));
      return;
    }
    var th = el.closest('[data-theme-pick]');
    if (th) {
      state.themePicked = true;
      set(th.getAttribute('data-theme-pick'));
    }
  });

  function fromAccount(accTheme, accFx) {
    if (!state.effectPicked && isEffect(accFx)) {
      setEffect(accFx, true);
    } else if (!isEffect(accFx)) {
      if (state.effect !== 'auto') send('effectchange', { effect: state.effect, silent: false, first: true });
    } else if (accFx !== state.effect) {
      // Picked here before the account was known: the page's choice wins and goes to the account.
      send('effectchange', { effect: state.effect, silent: false, first: true });
    }
    if (state.themePicked || !isTheme(accTheme)) {
      if (accTheme !== state.theme) send('themechange', { theme: state.theme, silent: false, first: true });
      return;
    }
    set(accTheme, true);
  }

  // ---------------------------------------------------------------- the logo and its dresses

  var DRESS_ART = {
    halloween:
      '<circle cx="51" cy="12" r="7" fill="#ffe9a8"/><circle cx="54" cy="10" r="6" fill="var(--pink, #ff6fa9)"/>' +
      '<path d="M6 12c3-3 5-3 6 0 1-2 3-2 4 0 1-3 3-3 6 0-3 0-4 2-5 4-1-1-3-1-5 0-1-2-3-4-6-4z" fill="#1a1016"/>' +
      '<ellipse cx="52" cy="53" rx="9" ry="7.5" fill="#ff8a1f"/><path d="M52 45.5v-3" stroke="#3c7a1e" stroke-width="2" stroke-linecap="round"/>' +
      '<path d="M48 51l2 2-2 0zM56 51l-2 2 2 0zM48 56q4 2.5 8 0" fill="#2a0a1a" stroke="#2a0a1a" stroke-width="1"/>',
    christmas:
      '<path d="M4 8q28 10 56 0" fill="none" stroke="#2b5d2b" stroke-width="1.4"/>' +
      '<circle cx="11" cy="10.5" r="2.4" fill="#ff4d4d"/><circle cx="22" cy="12.6" r="2.4" fill="#ffd23f"/>' +
      '<circle cx="32" cy="13" r="2.4" fill="#4fd4e4"/><circle cx="42" cy="12.6" r="2.4" fill="#7fe07a"/><circle cx="53" cy="10.5" r="2.4" fill="#ff6fd0"/>' +
      '<path d="M0 56q8-4 16 0t16 0 16 0 16 0V64H0z" fill="#f4f8ff"/>' +
      '<path d="M38 30l10-16 10 16z" fill="#e23b3b"/><rect x="36" y="29" width="24" height="5" rx="2.5" fill="#f4f8ff"/><circle cx="48" cy="13" r="3" fill="#f4f8ff"/>',
    newyear:
      '<g stroke="#ffd23f" stroke-width="1.6" stroke-linecap="round"><path d="M12 10v-5M12 10v5M12 10h-5M12 10h5M8.5 6.5l7 7M15.5 6.5l-7 7"/></g>' +
      '<g stroke="#7fd4ff" stroke-width="1.6" stroke-linecap="round"><path d="M52 14v-5M52 14v5M52 14h-5M52 14h5M48.5 10.5l7 7M55.5 10.5l-7 7"/></g>' +
      '<rect x="6" y="50" width="4" height="2" fill="#ff6fa9" transform="rotate(20 8 51)"/><rect x="54" y="52" width="4" height="2" fill="#7fe07a" transform="rotate(-30 56 53)"/>' +
      '<rect x="44" y="58" width="3.5" height="2" fill="#ffd23f"/><rect x="16" y="57" width="3.5" height="2" fill="#c35cff" transform="rotate(40 18 58)"/>',
    valentine:
      '<path d="M52 18c-6-4-9-7-9-10a4 4 0 0 1 9-1 4 4 0 0 1 9 1c0 3-3 6-9 10z" fill="#ff3d7f"/>' +
      '<path d="M11 58c-4-3-6-5-6-7a2.8 2.8 0 0 1 6-.7 2.8 2.8 0 0 1 6 .7c0 2-2 4-6 7z" fill="#ff8fb8"/>' +
      '<path d="M10 14c-3-2-4.5-3.5-4.5-5a2 2 0 0 1 4.5-.5 2 2 0 0 1 4.5.5c0 1.5-1.5 3-4.5 5z" fill="#ffc2d6"/>',
    easter:
      '<ellipse cx="50" cy="54" rx="6" ry="8" fill="#ffd23f"/><path d="M44 53l3-2 3 2 3-2 3 2" fill="none" stroke="#ff6fa9" stroke-width="1.4"/>' +
      '<ellipse cx="14" cy="55" rx="5.5" ry="7" fill="#7fd4ff"/><path d="M9 56h11" stroke="#7fe07a" stroke-width="1.6"/>' +
      '<g transform="translate(52 11)"><circle r="2.4" fill="#ffd23f"/><g fill="#fff"><circle cy="-4.6" r="2.4"/><circle cx="4.4" cy="-1.4" r="2.4"/><circle cx="2.7" cy="3.7" r="2.4"/><circle cx="-2.7" cy="3.7" r="2.4"/><circle cx="-4.4" cy="-1.4" r="2.4"/></g><circle r="2.2" fill="#ffb000"/></g>',
    birthday:
      '<path d="M6 20l6-16 6 16z" fill="#4fd4e4"/><circle cx="12" cy="4" r="2.2" fill="#ffd23f"/>' +
      '<path d="M46 20l6-16 6 16z" fill="#c35cff"/><circle cx="52" cy="4" r="2.2" fill="#ff6fa9"/>' +
      '<path d="M8 15l8-2M50 15l8-2" stroke="#fff" stroke-width="1.2"/>' +
      '<rect x="8" y="54" width="3.5" height="2" fill="#ffd23f" transform="rotate(25 10 55)"/><rect x="52" y="56" width="3.5" height="2" fill="#7fe07a" transform="rotate(-20 54 57)"/>' +
      '<rect x="30" y="59" width="3.5" height="2" fill="#ff6fa9"/>'
  };

  function logoMarkup(dress) {
    return '<rect class="mk-bg" width="64" height="64" rx="16"/>' +
      '<g class="mk-fg" fill="none" stroke="currentColor" stroke-linecap="round" stroke-linejoin="round">' +
      MIRELOQUIN + '</g>' + (dress ? '<g class="mk-ev">' + DRESS_ART[dress] + '</g>' : '');
  }

  function drawLogos() {
    var logos = document.querySelectorAll('svg.mark');
    for (var i = 0; i < logos.length; i++) {
      logos[i].setAttribute('viewBox', '0 0 64 64');
      logos[i].innerHTML = logoMarkup(state.dress);
    }
  }

  function setEvent(key) {
    var dress = isDress(key) ? key : '';
    store.set('logo_event', dress);
    if (dress === state.dress) return;
    state.dress = dress;
    drawLogos();
  }

  function whenReady(fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn);
    else fn();
  }

  // ---------------------------------------------------------------- start

  if (state.dress) whenReady(drawLogos);
  wear();
  function idle() { root.classList.toggle('th-idle', !document.hasFocus()); }
  idle();
  window.addEventListener('focus', idle);
  window.addEventListener('blur', idle);
  document.addEventListener('visibilitychange', idle);

  window.Theme = {
    set: set,
    setEffect: setEffect,
    picker: picker,
    setEvent: setEvent,
    fromAccount: fromAccount,
    get theme() { return state.theme; },
    get effect() { return state.effect; },
    get event() { return state.dress; },
    get weather() { return state.weather; }
  };
})();
