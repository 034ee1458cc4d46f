// The real program over an osu!stable installed in its default place (the fake game, hard-linked
// as osu!.exe): whether a set is here, the collections of its collection.db, starting it and
// handing it a map, and spectating,
// which opens the profile through the installed osu! while none runs and hands osu!stable the
// spectate link once its window is up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, copyFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Session, run, waitFor } from './harness.mjs';
import { placeFakeGame } from './game.mjs';

const BIN = process.env.MIRELOQUIN_BIN;

// A process's state, CPU time and where it waits in the kernel, from /proc.
function procState(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    let wchan = '';
    try { wchan = readFileSync(`/proc/${pid}/wchan`, 'utf8'); } catch { /* not readable here */ }
    return `state ${f[0]}, ${((Number(f[11]) + Number(f[12])) / 100).toFixed(2)} s of CPU, waiting in ${wchan || '-'}`;
  } catch { return 'gone'; }
}

// Other tests on this machine may run a stand-in osu! of this same user; the program would take
// the first one listed, so these checks need the machine to themselves (on a shared machine, run
// them in a process namespace of their own: unshare --pid --fork --mount-proc node --test ...).
function otherOsuRunning() {
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (/^osu!(lazer)?\.exe$/i.test(readlinkSync(`/proc/${pid}/exe`).split('/').pop())) return true;
    } catch { /* gone or not ours */ }
  }
  return false;
}

let s, app, stableExe, log;
const invoke = (cmd, args) => run(app, 'hub', `return await window.__APP__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
const logged = () => (existsSync(log) ? readFileSync(log, 'utf8') : '');

before(async () => {
  if (otherOsuRunning()) return;
  s = new Session();
  await s.start();
  const stable = join(s.env.LOCALAPPDATA, 'osu!');
  mkdirSync(join(stable, 'Songs', '50 Artist - Here'), { recursive: true });
  stableExe = join(stable, 'osu!.exe');
  placeFakeGame(stableExe);
  writeFileSync(join(stable, 'osu!.player.cfg'), 'BeatmapDirectory = Songs\r\n');
  writeFileSync(join(stable, 'Songs', '50 Artist - Here', 'map.osu'), 'osu file format v14\r\nBeatmapID:5000\r\n');
  writeFileSync(join(stable, 'Songs', '77 waiting.osz'), 'PK');
  copyFileSync(join('tests', 'fixtures', 'stable', 'collection.db'), join(stable, 'collection.db'));
  log = join(s.root, 'osu.log');
  app = await s.launch(BIN, [], { MIRELOQUIN_FAKE_OSU_LOG: log });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.__APP__'), { what: 'hub page' });
});
after(async () => {
  if (s) await s.stop();
});

test('have_map and osu_collections read the installation', { skip: otherOsuRunning() && 'another osu! runs on this machine' }, async () => {
  assert.equal(await invoke('have_map', { setId: 50 }), true);
  assert.equal(await invoke('have_map', { setId: 77 }), true);  // an archive waiting to be imported
  assert.equal(await invoke('have_map', { setId: 51 }), false);
  const collections = await invoke('osu_collections', {});
  assert.equal(collections.length, 2);
  assert.deepEqual(collections.map((c) => c.from), ['stable', 'stable']);
  assert.deepEqual(Object.keys(collections[0]), ['from', 'ids', 'maps', 'name']);
});

test('launch_osu starts osu!stable bare in its folder; play_map hands it a map that is in Songs', { skip: otherOsuRunning() && 'another osu! runs on this machine' }, async () => {
  await invoke('launch_osu', { which: 'stable' });
  await waitFor(() => logged().includes(`argv \ncwd ${dirname(stableExe)}\n`), { what: 'osu!stable started with no arguments in its folder' });
  // No map (beatmap 0, with no set or a null one) is refused and hands osu! no link: never osu://b/0.
  await assert.rejects(invoke('play_map', { beatmapId: 0 }), /no map/);
  await assert.rejects(invoke('play_map', { beatmapId: 0, setId: null }), /no map/);
  // A map after them: once its link has arrived, any link of theirs would have arrived before it.
  await invoke('play_map', { beatmapId: 5000, setId: 50 });
  await waitFor(() => logged().includes('argv [osu://b/5000]'), { what: 'the map link reaching osu!' });
  assert.ok(!logged().includes('osu://b/0'), logged());
});

test('spectate: the profile through the installed osu!, then the spectate link to the running osu!stable', { skip: otherOsuRunning() && 'another osu! runs on this machine' }, async () => {
  assert.equal(await invoke('spectate', { username: 'Some Player', userId: 2 }), 'lazer');
  await waitFor(() => logged().includes('argv [osu://u/2]'), { what: 'the profile link reaching osu!' });
  await assert.rejects(invoke('spectate', { username: 'Some Player', userId: null }), /unknown player/);

  // Its standard input stays open: the stand-in ends when it closes.
  const game = s.spawn(stableExe, ['0', '0', '800', '600'], { spawn: { stdio: ['pipe', 'pipe', 'pipe'] } });
  await waitFor(() => game.output.includes(' mapped') || game.exitCode !== null, { what: 'the game window' })
    .catch((e) => {
      throw new Error(`${e.message}: ${game.output} (Xvfb: ${s.xvfb.exitCode ?? 'running'} ${s.xvfb.output.trim()}; `
        + `openbox: ${s.wm ? `${s.wm.exitCode ?? procState(s.wm.pid)} ${s.wm.output.trim()}` : 'none'}; the game: ${procState(game.pid)})`);
    });
  assert.ok(game.output.includes(' mapped'), `the game ended: ${game.output}`);
  await waitFor(async () => (await invoke('spectate', { username: ' Some Player ', userId: 2 })) === 'stable',
    { what: 'osu!stable seen running', interval: 300 });
  await waitFor(() => logged().includes('argv [osu://spectate/Some%20Player]'), { what: 'the spectate link reaching osu!' });
  assert.equal(await invoke('have_map', { setId: 50 }), true);
  game.kill('SIGTERM');
  await game.exited;
});
