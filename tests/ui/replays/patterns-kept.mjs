// The session analysis of every fixture map: each map's kinds, and the report of a seeded session
// of plays over all of them (passes, fails part way, events of every kind at random times, some off
// any note). patterns-kept.test.mjs compares today's Patterns with the answers kept in
// tests/fixtures/patterns/kept.json; `node tests/ui/replays/patterns-kept.mjs --write` remakes
// them, only when the analysis is meant to change.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const MAPS = new URL('../../fixtures/maps/', import.meta.url);
export const KEPT = new URL('../../fixtures/patterns/kept.json', import.meta.url);

// The fixture maps that parse with objects, and a seeded session of plays over them.
export function session(OsuMap) {
  let seed = 11;
  const rand = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed / 0x7fffffff; };
  const maps = {};
  for (const name of readdirSync(MAPS).filter((f) => f.endsWith('.osu')).sort()) {
    let map;
    try { map = OsuMap.parse(readFileSync(new URL(name, MAPS), 'utf8')); } catch (e) { continue; }
    if (!map || !Array.isArray(map.objects) || !map.objects.length) continue;
    maps[name] = map;
  }
  const names = Object.keys(maps);
  const plays = [];
  for (let i = 0; i < names.length * 6; i++) {
    const name = names[i % names.length];
    const objs = maps[name].objects;
    const last = Number(objs[objs.length - 1].end) || Number(objs[objs.length - 1].t) || 1;
    const events = Array.from({ length: 300 }, () => {
      const onNote = rand() < 0.8;
      const o = objs[Math.floor(rand() * objs.length)];
      const t = onNote ? Number(o.t) + Math.round((rand() - 0.5) * 120) : Math.floor(rand() * last);
      return [t, Math.floor(rand() * 4)];
    });
    plays.push({ beatmap_id: name, outcome: i % 3 ? 'pass' : 'fail', progress: rand(), pp: i, score: i, n300: 500, n100: 20, n50: 2,
      ur: 90 + (i % 7), hit_mean: -2, hit_early: -9, hit_late: 8, started_at: i * 1000, ended_at: i * 1000 + 900, duration_ms: 900, events });
  }
  return { maps, plays };
}

export function analyse(Patterns, OsuMap) {
  const { maps, plays } = session(OsuMap);
  const names = Object.keys(maps);
  const kinds = {};
  for (const name of names) kinds[name] = Patterns.classify(maps[name]);
  const placed = names.map((name) => Patterns.playPatterns(maps[name], plays.find((p) => p.beatmap_id === name).events, null));
  return { kinds, placed, report: Patterns.report({ plays, maps }) };
}

if (process.argv.includes('--write')) {
  const Patterns = require('../../../ui/patterns.js');
  const OsuMap = require('../../../ui/osumap.js');
  writeFileSync(KEPT, JSON.stringify(analyse(Patterns, OsuMap)) + '\n');
}
