// What the speedrun engine costs per playing frame: Run.onTosu of a sprint that holds 100 scores
// on 80 maps, against the broker's own work on the same frame (Tosu.slim, encoding the trimmed
// frame, comparing it with the last one), in the same run, medians per frame. Once alone (the
// run-state payload built but not sent) and once with the payload encoded as the page interface
// does. Targets: alone <= 0.25, with the payload <= 4.
// The scripts run as one plain function: a jsdom or vm global would time the harness instead.
//   node tests/bench/run.mjs [rounds, default 2000]
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { playingFrame, resultsFrame, mods, merge } from '../fixtures/tosu/frames.mjs';

const ROUNDS = Number(process.argv[2]) || 2000;
const read = (name) => readFileSync(new URL('../../ui/' + name, import.meta.url), 'utf8');
const source = read('mods.js') + '\nconst Mods = window.Mods;\n' + read('shared.js') + '\n' + read('guard.js') + '\n' + read('run.js') + '\nreturn { Tosu, Run };';
const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const us = (ms) => (ms * 1000).toFixed(1);

// The engine reads the wall clock: it moves 150 ms a frame, as tosu's polls do.
let wall = 1_700_000_000_000;
Date.now = () => wall;

function load(encode) {
  const quiet = { addEventListener() {} };
  const win = { addEventListener() {}, crypto: globalThis.crypto };
  if (encode) win.__APP__ = { event: { emit(name, payload) { encode.bytes += JSON.stringify(payload).length; } } };
  return new Function('window', 'document', 'location', 'setInterval', source)(win, quiet, { pathname: '/hub.html' }, () => 0);
}

function run(name, encode) {
  const { Tosu, Run } = load(encode);
  const NONE = mods([]);
  const frame = (bid, t, pp) => Tosu.slim(playingFrame(Math.max(0, Math.floor((t - 1200) / 80)),
    merge({ menu: { mods: NONE, bm: { id: bid, time: { current: t } } } }, { gameplay: { pp: { current: pp } } })));
  Run.arm({ kind: 'target', target_pp: 1000000, mode: 'osu', variant: '' });
  for (let i = 0; i < 100; i++) {
    const bid = 1000 + (i % 80);
    for (let k = 0; k < 3; k++) { wall += 150; Run.onTosu(frame(bid, 1200 + k * 150, 50 + (i * 7) % 200)); }
    wall += 150;
    Run.onTosu(Tosu.slim(resultsFrame(merge({ menu: { mods: NONE, bm: { id: bid } } }))));
  }
  if (Run.state.plays.length !== 100) throw new Error('the run holds ' + Run.state.plays.length + ' scores, not 100');
  // The map being played now: a long map whose song clock moves 150 ms a frame.
  const raw = playingFrame(900, merge({ menu: { mods: NONE, bm: { id: 5555, time: { current: 80000 } } } }), { strainPoints: 2000, errors: 1500 });
  const parsed = JSON.parse(JSON.stringify(raw));
  let t = 80000, last = '';
  // Each frame the song clock moves on and a note is hit.
  const advance = () => { t += 150; parsed.menu.bm.time.current = t; parsed.gameplay.hits['300'] += 1; };
  const engine = () => {
    advance();
    wall += 150;
    Run.onTosu(Tosu.slim(parsed));
  };
  const broker = () => {
    const text = JSON.stringify(Tosu.slim(parsed));
    if (text !== last) last = text;
  };
  for (let i = 0; i < 300; i++) { broker(); engine(); }
  // The engine is timed on frames already trimmed, as the hub hands them over, each its own
  // object as every message of tosu's is parsed anew; they are made before the timing starts.
  const trimmed = [];
  for (let i = 0; i < ROUNDS * 10; i++) { advance(); trimmed.push(Tosu.slim(structuredClone(parsed))); }
  const eng = [], brk = [];
  for (let i = 0; i < ROUNDS; i++) {
    let s = performance.now();
    for (let k = 0; k < 10; k++) { wall += 150; Run.onTosu(trimmed[i * 10 + k]); }
    eng.push((performance.now() - s) / 10);
    s = performance.now();
    for (let k = 0; k < 10; k++) broker();
    brk.push((performance.now() - s) / 10);
  }
  const e = median(eng), b = median(brk);
  console.log(`${name}: ${Run.state.plays.length} scores on 80 maps, ${ROUNDS} rounds of 10 frames `
    + `(status ${Run.state.status}, ${Math.round(Run.state.playMs / 1000)} s counted)`);
  console.log(`  broker: slim + encode + compare   ${us(b)} us per frame (median)`);
  console.log(`  Run.onTosu                        ${us(e)} us per frame (median)`);
  console.log(`  ratio ${(e / b).toFixed(3)} (target <= ${encode ? 4 : 0.25})` + (encode ? `, ${encode.bytes} bytes encoded` : ''));
}

run('alone', null);
run('with the run-state payload encoded', { bytes: 0 });
