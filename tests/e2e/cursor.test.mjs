// The player's cursor and click keys, in the real program under Xvfb with openbox and the fake
// game as osu!lazer (`osulazer/osu!.exe`, a 1000 × 800 client). game.ini in the temporary APPDATA
// scales the game to 0.8 of the window and input.json turns High precision mouse off, so the
// pointer is read as it is. The hub page listens to `cursor-batch` after `cursor_start`: the
// pointer at client (500, 410) is the playfield's middle (256, 192); a held Z sets bit 4; with the
// focus on another program the batches stop and come back with it; after `cursor_stop` none come.
// The debug log in the application data folder says why. Then High precision mouse in a new
// session: raw moves times the sensitivity, and a click key sampled between ticks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Session, IDENTIFIER, run, waitFor, sleep } from './harness.mjs';
import { useSession, tool, fakeProgram, focusOn, clientRect, lazerSettings } from './game.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const BATCH_MS = 100;

let s, app, game, other;
const hub = (body) => run(app, 'hub', body);
const invoke = (cmd, args = {}) => hub(`return await window.__APP__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
// Batches the page received so far.
const batches = () => hub('return window.__batches');
const samplesSince = async (n) => (await batches()).slice(n).flatMap((b) => b.samples);
const logText = () => {
  try { return readFileSync(join(s.env.APPDATA, IDENTIFIER, 'cursor-debug.log'), 'utf8'); } catch { return ''; }
};
const near = (a, b) => Math.abs(a - b) < 1e-6;

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  s = new Session();
  await s.start();
  useSession(s);
  lazerSettings();
  app = await s.launch(BIN);
  await waitFor(() => hub('return document.readyState === "complete" && !!window.__APP__'), { what: 'hub page' });
  await hub(`window.__batches = [];
    await window.__APP__.event.listen('cursor-batch', (e) => window.__batches.push({ samples: e.payload }));
    return 1`);
  game = await fakeProgram('osu!.exe', [100, 80, 1000, 800], 'osulazer');
  other = await fakeProgram('notes.exe', [1200, 100, 400, 300]);
});
after(async () => {
  if (app && app.exitCode === null) {
    run(app, 'hub', 'window.__APP__.core.invoke("quit_app"); return 1').catch(() => {});
    const t = setTimeout(() => app.kill('SIGKILL'), 10000);
    await app.exited;
    clearTimeout(t);
  }
  await s?.stop();
});

test('osu!lazer focused: playfield pixels through its screen scaling, the Z key, focus and cursor_stop', async () => {
  await focusOn(game);
  const client = await clientRect(game.xid);
  assert.equal(client.w, 1000);
  assert.equal(client.h, 800);
  await tool('xdotool', 'mousemove', String(client.x + 500), String(client.y + 410));
  await hub('window.__batches = []; return 1');
  assert.equal(await invoke('cursor_start', { hz: 60, batchMs: BATCH_MS }), null);

  // The settings are read within two seconds of finding the window: from then on the middle.
  const middle = await waitFor(async () => (await samplesSince(0)).find(([, x, y]) => near(x, 256) && near(y, 192)),
    { what: 'a sample at the playfield middle', timeout: 15000 }).catch(async (e) => {
    throw new Error(`${e.message}: samples ${JSON.stringify((await samplesSince(0)).slice(-3))}, log ${logText()}`);
  });
  const [t, , , k] = middle;
  assert.ok(Math.abs(t - Date.now()) < 10000, `sample time is the real-time clock in ms: ${t}`);
  assert.equal(k, 0, 'no button or key held');
  const log = logText();
  assert.match(log, /sampler starts: 60 Hz, a batch every 100 ms/);
  assert.match(log, /keys watched for the click ring: K1 = 0x5A, K2 = 0x58/);
  assert.ok(log.includes(`game area: Some((${client.x}, ${client.y}, 1000, 800))`), log);
  // The free 0.2 of each side shared out around the centre, in shortest round-trip form.
  const edge = String((1 - 0.8) * 0.5);
  assert.ok(log.includes(`the game is drawn in (${edge}, ${edge}, 0.8, 0.8) of the window`), log);
  assert.match(log, /osu!lazer's input: LazerInput \{ relative: false, sensitivity: 1\.0, to_window: false, tablet: false \}/);
  assert.match(log, /osu! has the focus: sampling/);
  assert.match(log, /first batch goes to the page/);

  // A cursor off the playfield is not clamped: the client's corner lies left of and above it.
  await tool('xdotool', 'mousemove', String(client.x), String(client.y));
  // (0 − 100 − 80) ÷ 1.25 and (0 − 80 − 10 − 80) ÷ 1.25.
  await waitFor(async () => (await samplesSince(0)).some(([, x, y]) => near(x, -144) && near(y, -136)), { what: 'a sample at the client corner' })
    .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify((await samplesSince(0)).slice(-3))}`); });

  // Z held: bit 4, at the pointer's place.
  await tool('xdotool', 'mousemove', String(client.x + 500), String(client.y + 410));
  await sleep(200);
  let from = (await batches()).length;
  await tool('xdotool', 'keydown', 'z');
  const pressed = await waitFor(async () => (await samplesSince(from)).find(([, , , bits]) => bits & 4),
    { what: 'a sample with Z held' });
  await tool('xdotool', 'keyup', 'z');
  assert.equal(pressed[3], 4, 'only Z is held');
  assert.ok(near(pressed[1], 256) && near(pressed[2], 192), `the key sample is where the pointer is: ${pressed}`);
  await waitFor(async () => { const l = await samplesSince(from); return l.length && l[l.length - 1][3] === 0; }, { what: 'Z let go' });

  // The focus elsewhere: once the pending samples are out, no batch comes.
  await focusOn(other);
  await waitFor(() => logText().includes('osu! is not the focused window: not sampling'), { what: 'the log saying why' });
  await sleep(3 * BATCH_MS);
  from = (await batches()).length;
  await sleep(8 * BATCH_MS);
  assert.equal((await batches()).length, from, 'no batch while another program has the focus');

  // The focus back: batches again.
  await focusOn(game);
  await waitFor(async () => (await batches()).length > from, { what: 'batches with the focus back' });

  // cursor_stop: the sampler leaves and nothing more is sent.
  assert.equal(await invoke('cursor_stop'), null);
  await sleep(3 * BATCH_MS);
  from = (await batches()).length;
  await sleep(8 * BATCH_MS);
  assert.equal((await batches()).length, from, 'no batch after cursor_stop');
});

// High precision mouse: with the pointer held at the client's middle (as osu!lazer keeps it), the
// position is the mouse's raw moves times the sensitivity. The game does not hold the pointer
// here, so each raw move of 10 px is followed at once by a move back to the middle, which XTest
// makes without a raw move. A restart also starts a new log.
test('High precision mouse: raw moves times the sensitivity from the middle, in a new session', async () => {
  const lazer = join(s.env.APPDATA, 'osu');
  writeFileSync(join(lazer, 'input.json'), JSON.stringify({
    InputHandlers: [{ $type: 'osu.Framework.Input.Handlers.Mouse.MouseHandler, osu.Framework', Enabled: true, UseRelativeMode: true, Sensitivity: 1.5 }],
  }));
  await focusOn(game);
  const client = await clientRect(game.xid);
  const mid = [String(client.x + 500), String(client.y + 400)];
  await tool('xdotool', 'mousemove', ...mid);
  await invoke('cursor_stop');
  await hub('window.__batches = []; return 1');
  // A slow rate, so that a tick seldom falls between a raw move and the move back.
  assert.equal(await invoke('cursor_start', { hz: 10, batchMs: BATCH_MS, keys: ['C', 'V'] }), null);
  await waitFor(() => logText().includes("listening to the mouse's raw moves, for lazer's High precision mouse"), { what: 'the raw listener' })
    .catch((e) => { throw new Error(`${e.message}: ${logText()}`); });
  const log = logText();
  assert.match(log, /sampler starts: 10 Hz, a batch every 100 ms/);
  assert.match(log, /K1 = 0x43, K2 = 0x56/);
  assert.ok(!log.includes('not sampling'), `the last session's log is gone: ${log}`);
  assert.match(log, /osu!lazer's input: LazerInput \{ relative: true, sensitivity: 1\.5, to_window: false, tablet: false \}/);
  // The middle of a 1000 × 800 client: ((500 − 100 − 80) ÷ 1.25, (400 − 80 − 10 − 80) ÷ 1.25).
  const at = async (x, y) => {
    const l = await samplesSince(0);
    return l.length > 0 && near(l[l.length - 1][1], x) && near(l[l.length - 1][2], y);
  };
  await waitFor(() => at(256, 184), { what: 'a sample at the middle' })
    .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify((await samplesSince(0)).slice(-2))}`); });
  for (let i = 0; i < 3; i++) {
    await tool('xdotool', 'mousemove_relative', '10', '0', 'mousemove', ...mid);
    await sleep(250);
  }
  // 3 × 10 × 1.5 = 45 client pixels right: (545 − 180) ÷ 1.25.
  await waitFor(() => at(292, 184), { what: 'a sample 45 px right of the middle' })
    .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify((await samplesSince(0)).slice(-2))}, log ${logText()}`); });
  assert.match(logText(), /first batch goes to the page/);

  // C, the first of the named keys, pressed between two ticks 100 ms apart: a sample of its own
  // as soon as it is seen, at the tick's place, so one gap is at most half a tick.
  const before = (await batches()).length;
  await sleep(250);
  await tool('xdotool', 'keydown', 'c');
  await waitFor(async () => (await samplesSince(before)).filter(([, , , k]) => k === 4).length >= 2, { what: 'samples with C held' });
  await tool('xdotool', 'keyup', 'c');
  const around = await samplesSince(before);
  const first = around.findIndex(([, , , k]) => k === 4);
  assert.ok(first > 0, JSON.stringify(around));
  const gaps = [around[first][0] - around[first - 1][0], around[first + 1][0] - around[first][0]];
  assert.ok(Math.min(...gaps) <= 60, `the press was sampled when seen, not at the next tick: gaps ${gaps}`);
  assert.ok(near(around[first][1], 292) && near(around[first][2], 184), `at the tick's place: ${around[first]}`);
  await invoke('cursor_stop');
});
