// What cutting the overlay windows to their shapes costs the X server and the compositor: the
// real program over the fake game under Xvfb, live stats and the in-game board shown, the board
// given a lobby of four and five other players by turns with every tosu frame (so it grows and
// shrinks, and its window with it), 50 ms apart. The figure is the CPU time of Xvfb (and of
// xcompmgr when it runs) per frame, from /proc, with the shapes the pages report applied as they
// change, against the same frames with the board's shape held at its first one (the page's
// reports keep their rectangles, the drawn region is the first it sent). Target: at most 1.5.
//   node tests/bench/overlay-shapes.mjs [frames, default 300]   (MIRELOQUIN_BIN and
//   MIRELOQUIN_FAKE_TRAY_HOST as for the end-to-end tests; with no other end-to-end run
//   beside it, or in a network and process namespace of its own: unshare -n -p -f --mount-proc)
import { readFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Session, IDENTIFIER, run, waitFor, sleep } from '../e2e/harness.mjs';
import { useSession, fakeProgram, focusOn } from '../e2e/game.mjs';
import { playingFrame } from '../fixtures/tosu/frames.mjs';

const FRAMES = Number(process.argv[2]) || 300;
const MAP = 2116202;
const off = { enabled: false, fx: 0, fy: 0, mon: null, ax: 0, ay: 0 };
const LAYOUT = {
  live: { enabled: true, fx: 0.02, fy: 0.03, mon: null, ax: 0, ay: 0 },
  boardplay: { enabled: true, fx: 0.4, fy: 0.03, mon: null, ax: 0, ay: 0 },
};
for (const label of ['board', 'run', 'session', 'playlist', 'keys', 'chat', 'stream', 'party', 'notice'])
  LAYOUT[label] = off;

const ticks = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime, in clock ticks (100 a second)
};

async function desktop(compositor) {
  const s = new Session();
  await s.start({ compositor });
  useSession(s);
  const game = await fakeProgram('osu!.exe', [100, 80, 1200, 800]);
  game.send('paint 2e7d32');
  await focusOn(game);
  const cfgFile = join(s.env.APPDATA, IDENTIFIER, 'overlay.json');
  mkdirSync(dirname(cfgFile), { recursive: true });
  writeFileSync(cfgFile, JSON.stringify(LAYOUT));
  const app = await s.launch(process.env.MIRELOQUIN_BIN);
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && typeof Tosu === "object"'), { what: 'hub', timeout: 60000 });
  await run(app, 'hub', `for (const l of ['live', 'boardplay']) storeSet('opts_' + l, JSON.stringify(Object.assign(Opts.get(l), { show: 'always', rows: 10 })));
    return 1`);
  await focusOn(game);
  await waitFor(async () => {
    const d = (await run(app, 'hub', 'return await window.__APP__.core.invoke("overlay_env", {})')).diag;
    return d && d.widgets.filter((w) => w.shown).length >= 2;
  }, { what: 'overlays shown', timeout: 60000 });
  const frames = [];
  for (let i = 0; i < FRAMES; i++) {
    const others = 4 + (i % 2);
    frames.push({ raw: playingFrame(100 + i, { menu: { bm: { id: MAP } } }), lobby: { map_id: MAP, scoring: 'score',
      players: [{ id: 1, name: 'Me', me: true }].concat(Array.from({ length: others }, (_, k) => ({ id: 100 + k, name: 'P' + k, best: 900000 - k * 50000, best_acc: 97 }))) } });
  }
  // The frames go from the hub as its broker sends them: one script per frame, 50 ms apart.
  const play = async () => {
    const pids = [s.xvfb.pid].concat(s.children.filter((c) => c.spawnfile === 'xcompmgr').map((c) => c.pid));
    const t0 = pids.reduce((n, p) => n + ticks(p), 0);
    const start = Date.now();
    for (let i = 0; i < frames.length; i++) {
      await run(app, 'hub', `const f = Tosu.slim(${JSON.stringify(frames[i].raw)});
        await window.__APP__.event.emitTo('live', 'tosu-frame', f).catch(() => {});
        await window.__APP__.event.emitTo('boardplay', 'tosu-frame', f).catch(() => {});
        await window.__APP__.event.emitTo('boardplay', 'lobby-state', ${JSON.stringify(frames[i].lobby)});
        return 1`);
      const due = start + (i + 1) * 50;
      if (Date.now() < due) await sleep(due - Date.now());
    }
    await sleep(500);
    return (pids.reduce((n, p) => n + ticks(p), 0) - t0) * 10 / frames.length;  // ms a frame
  };
  await play();  // warm-up: pages, caches and the X server's own allocations
  const updated = await play();
  // The board's reports keep their click regions but always give the first drawn region.
  await run(app, 'boardplay', `const core = window.__APP__.core, real = core.invoke.bind(core);
    let first;
    core.invoke = (cmd, args, o) => {
      if (cmd === 'set_hit_regions' && args) { if (first === undefined) first = args.drawn; args = Object.assign({}, args, { drawn: first }); }
      return real(cmd, args, o);
    };
    return 1`);
  const fixed = await play();
  await s.stop();
  return { updated, fixed };
}

console.log(`${FRAMES} tosu frames 50 ms apart, the board growing and shrinking by a row each frame; X server and compositor CPU ms per frame`);
for (const compositor of [false, true]) {
  const { updated, fixed } = await desktop(compositor);
  const ratio = updated / Math.max(fixed, 0.001);
  console.log(`${(compositor ? 'xcompmgr' : 'no compositor').padEnd(14)} shapes updated ${updated.toFixed(3)} ms   fixed shape ${fixed.toFixed(3)} ms   ratio ${ratio.toFixed(2)} (target <= 1.5)`);
}
