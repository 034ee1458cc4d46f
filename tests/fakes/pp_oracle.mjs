// Reference values from rosu-pp-js, for the calculator's tests and benchmark only.
// Reads one JSON request (the first argument, else stdin) and writes one JSON answer on stdout.
//   {"table": {"maps": [paths], "mods": [ints], "overrides": [{mods, cs, ...}]}}
//     every map under every mod set and both score kinds, with hit-result sets built from the
//     reference's own counts; each row carries the state it used and the reference values.
//   {"gradual": {"maps": [paths], "mods": [ints]}}
//     one consistent play per map and mod set, the reference's value after every step; the stars
//     of every step of its gradual difficulty, and the stars of its full calculation.
import fs from 'node:fs';
import * as rosu from 'rosu-pp-js';

const request = JSON.parse(process.argv[2] ?? fs.readFileSync(0, 'utf8'));

function counts(attrs) {
  switch (attrs.mode) {
    case 0: return { objects: attrs.nCircles + attrs.nSliders + attrs.nSpinners };
    case 1: return { objects: attrs.maxCombo };
    case 2: return { objects: attrs.nFruits + attrs.nDroplets };
    default: return { objects: attrs.nObjects };
  }
}

// Possible plays from the map's own counts: SS, a play with mistakes, many misses, dropped
// ticks and ends (osu!lazer osu!standard), and the replay viewer's mapping (no gekis or katus).
function states(attrs, lazer) {
  const m = attrs.mode;
  const n = counts(attrs).objects;
  const combo = attrs.maxCombo;
  const ticks = attrs.nLargeTicks ?? 0;
  const sliders = attrs.nSliders ?? 0;
  const out = [];
  const base = { largeTickHits: ticks, smallTickHits: sliders, sliderEndHits: sliders };
  if (m === 2) {
    const fr = attrs.nFruits, dr = attrs.nDroplets, ti = attrs.nTinyDroplets;
    out.push({ name: 'ss', maxCombo: combo, n300: fr, n100: dr, n50: ti, nKatu: 0, misses: 0 });
    const miss = Math.min(fr, Math.floor(n / 20) + 1);
    out.push({ name: 'mistakes', maxCombo: Math.floor(combo / 2), n300: fr - miss, n100: dr, n50: Math.floor(ti / 2), nKatu: ti - Math.floor(ti / 2), misses: miss });
    const many = Math.floor(fr / 2);
    out.push({ name: 'many-misses', maxCombo: Math.floor(combo / 5), n300: fr - many, n100: dr, n50: ti, nKatu: 0, misses: many });
    out.push({ name: 'viewer', maxCombo: combo, n300: fr, n100: dr, n50: ti, nKatu: 0, nGeki: 0, misses: 0 });
    return out;
  }
  if (m === 3) {
    out.push({ name: 'ss', maxCombo: combo, nGeki: n, n300: 0, nKatu: 0, n100: 0, n50: 0, misses: 0 });
    const k = Math.floor(n / 10);
    out.push({ name: 'mistakes', maxCombo: Math.floor(combo / 2), nGeki: n - 4 * k - 2, n300: k, nKatu: k, n100: k, n50: k, misses: 2 });
    out.push({ name: 'many-misses', maxCombo: Math.floor(combo / 5), nGeki: n - Math.floor(n / 2), n300: 0, nKatu: 0, n100: 0, n50: 0, misses: Math.floor(n / 2) });
    out.push({ name: 'viewer', maxCombo: combo, nGeki: 0, nKatu: 0, n300: n, n100: 0, n50: 0, misses: 0 });
    return out;
  }
  const k100 = Math.floor(n / 12), k50 = m === 1 ? 0 : Math.floor(n / 40), kMiss = Math.min(n - k100 - k50, 3);
  out.push({ name: 'ss', ...base, maxCombo: combo, n300: n, n100: 0, n50: 0, misses: 0 });
  out.push({ name: 'mistakes', ...base, maxCombo: Math.floor(combo * 0.6), n300: n - k100 - k50 - kMiss, n100: k100, n50: k50, misses: kMiss });
  const many = Math.floor(n / 3);
  out.push({ name: 'many-misses', ...base, maxCombo: Math.floor(combo / 6), n300: n - many, n100: 0, n50: 0, misses: many });
  if (m === 0 && lazer) {
    out.push({ name: 'dropped-ticks', maxCombo: Math.floor(combo * 0.8), largeTickHits: Math.floor(ticks / 2), smallTickHits: Math.floor(sliders * 0.7), sliderEndHits: Math.floor(sliders * 0.7), n300: n, n100: 0, n50: 0, misses: 0 });
  }
  out.push({ name: 'viewer', ...base, nGeki: 0, nKatu: 0, maxCombo: combo, n300: n - k100, n100: k100, n50: 0, misses: 0 });
  return out;
}

// The performance builder names the combo `combo`; the score state of a gradual step names the
// ticks `osuLargeTickHits` and `osuSmallTickHits`.
function strip(o) {
  const r = {};
  for (const k in o) if (k !== 'name') r[k === 'maxCombo' ? 'combo' : k] = o[k];
  return r;
}
function scoreState(o) {
  const r = {};
  for (const k in o) {
    if (k === 'largeTickHits') r.osuLargeTickHits = o[k];
    else if (k === 'smallTickHits') r.osuSmallTickHits = o[k];
    else r[k] = o[k];
  }
  return r;
}

function table({ maps, mods, overrides = [] }) {
  const rows = [];
  const settings = [];
  for (const m of mods) for (const lazer of [false, true]) settings.push({ mods: m, lazer });
  for (const o of overrides) settings.push(o);
  for (const path of maps) {
    const map = new rosu.Beatmap(fs.readFileSync(path));
    for (const s of settings) {
      const args = { ...s };
      const attrs = new rosu.Difficulty(args).calculate(map);
      for (const st of states(attrs, s.lazer ?? true)) {
        const perf = new rosu.Performance({ ...args, ...strip(st) }).calculate(map);
        rows.push({ map: path, settings: s, state: st, stars: attrs.stars, pp: perf.pp, maxCombo: attrs.maxCombo,
          detail: { aim: attrs.aim, speed: attrs.speed, flashlight: attrs.flashlight, sliderFactor: attrs.sliderFactor,
            speedNoteCount: attrs.speedNoteCount, stamina: attrs.stamina, rhythm: attrs.rhythm, color: attrs.color,
            reading: attrs.reading, ppAim: perf.ppAim, ppSpeed: perf.ppSpeed, ppAcc: perf.ppAccuracy,
            ppFlashlight: perf.ppFlashlight, ppDifficulty: perf.ppDifficulty } });
      }
    }
    map.free();
  }
  return rows;
}

function gradual({ maps, mods }) {
  const runs = [];
  for (const path of maps) {
    const map = new rosu.Beatmap(fs.readFileSync(path));
    for (const m of mods) {
      for (const lazer of [false, true]) {
        const diff = new rosu.Difficulty({ mods: m, lazer });
        const g = diff.gradualPerformance(map);
        const steps = [];
        let state = { maxCombo: 0, combo: 0, largeTickHits: 0, smallTickHits: 0, sliderEndHits: 0, n300: 0, n100: 0, n50: 0, misses: 0, nGeki: 0, nKatu: 0 };
        for (let i = 0; ; ++i) {
          // Every object hit, a miss every seventh, a 100 every fifth: the combo breaks and resets.
          if (i % 7 === 3) { state.misses++; state.combo = 0; }
          else if (i % 5 === 1) { state.n100++; state.combo++; }
          else { state.n300++; state.combo++; }
          if (map.mode === 3) { state.nGeki = 0; }
          state.maxCombo = Math.max(state.maxCombo, state.combo);
          const st = { ...state };
          delete st.combo;
          const r = g.next(scoreState(st));
          if (!r) break;
          steps.push({ state: st, pp: r.pp, stars: r.difficulty.stars });
        }
        // The reference's own gradual difficulty, step by step, and its full calculation.
        const gd = diff.gradualDifficulty(map);
        const stars = [];
        for (let d; (d = gd.next()); ) stars.push(d.stars);
        runs.push({ map: path, mods: m, lazer, steps, stars, fullStars: diff.calculate(map).stars });
      }
    }
    map.free();
  }
  return runs;
}

function timing({ maps, rounds }) {
  // Maps already in memory and the WebAssembly compiled before the clock starts.
  const texts = maps.map((p) => fs.readFileSync(p));
  const once = (mods) => {
    for (const t of texts) {
      const map = new rosu.Beatmap(t);
      const d = new rosu.Difficulty({ mods }).calculate(map);
      new rosu.Performance({ mods }).calculate(d);
      map.free();
    }
  };
  const grad = () => {
    for (const t of texts) {
      const map = new rosu.Beatmap(t);
      const g = new rosu.Difficulty({}).gradualPerformance(map);
      const st = { maxCombo: 1, n300: 1 };
      while (g.next(st)) {}
      map.free();
    }
  };
  once(0);
  grad();
  const time = (f) => {
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < rounds; ++i) f();
    return Number(process.hrtime.bigint() - t0) / 1e9;
  };
  const n = texts.length * rounds;
  return {
    full_nm: n / time(() => once(0)),
    full_hddthr: n / time(() => once(8 | 64 | 16)),
    gradual: n / time(grad),
  };
}

let answer;
if (request.table) answer = table(request.table);
else if (request.gradual) answer = gradual(request.gradual);
else if (request.timing) answer = timing(request.timing);
else throw new Error('unknown request');
process.stdout.write(JSON.stringify(answer));
