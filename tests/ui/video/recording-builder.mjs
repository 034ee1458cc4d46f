// Match recordings built for tests: the lines a live watcher received, as the recording keeps
// them (cursor packets, numbers and metadata by player, marks such as map cards).
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const Codec = require('../../../ui/cursor-codec.js');

export const T0 = 1_700_000_000_000;
export const nd = (lines) => lines.map((l) => JSON.stringify(l)).join('\n');
// k: the keys in the low four bits, the game state above them (0 playing, 2 in the menus).
export const cur = (t, id, k = 0) => ({ t, id, b: Buffer.from(Codec.encode([{ t: t % 2 ** 32, x: 200, y: 150, k }])[0]).toString('base64') });
export const meta = (t, id, m) => ({ t, id, meta: m });
export const card = (t, bid, sid) => ({ t, ev: 'card', map: { beatmap_id: bid, beatmapset_id: sid } });

// One player on a map from server time a to b (ms after T0): cursor every 50 ms, numbers every
// 100 ms with the map time at the mods' rate, then back in the menus; combo(i) gives the combo
// of the i-th numbers and a drop is a miss.
export function play(id, a, b, { rate = 1, combo = (i) => i } = {}) {
  const out = [];
  let miss = 0, last = 0;
  for (let t = a; t <= b; t += 50) out.push(cur(T0 + t, id));
  out.push(cur(T0 + b + 50, id, 2 << 4));
  for (let t = a, i = 0; t <= b; t += 100, i++) {
    const c = combo(i);
    if (c < last) miss++;
    last = c;
    out.push({ t: T0 + t, id, st: { at: T0 + t, mt: (t - a) * rate, c, h: [i, 0, 0, miss], sc: i * 300 } });
  }
  return out;
}
