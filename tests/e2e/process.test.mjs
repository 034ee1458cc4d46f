// How the program starts and refuses to start, as processes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, chmodSync, existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import net from 'node:net';
import { Session, waitFor, windows, request, run, IDENTIFIER } from './harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN;

test('without an X display the program ends with code 101 and says why, on a Wayland desktop too', async () => {
  const cases = [
    {},
    // A Wayland session without XWayland: no Wayland window is made in its place.
    { WAYLAND_DISPLAY: 'wayland-0', XDG_SESSION_TYPE: 'wayland', GDK_BACKEND: undefined },
    { WAYLAND_DISPLAY: 'wayland-0', GDK_BACKEND: 'wayland' },
  ];
  for (const env of cases) {
    const s = new Session();
    try {
      const p = s.spawn(BIN, [], { env });
      const { code } = await p.exited;
      assert.equal(code, 101, JSON.stringify(env));
      assert.match(p.output, /^error while building Mireloquin app: no X display: DISPLAY is not set\. Mireloquin needs an X11 display \(on a Wayland desktop, XWayland\)$/m);
    } finally {
      await s.stop();
    }
  }
});

test('on a Wayland desktop the program still makes X11 windows and never speaks to the compositor', async () => {
  const s = new Session();
  const talked = [];
  // A stand-in compositor socket: any client that picks Wayland connects here first.
  const compositor = net.createServer((c) => { talked.push(Date.now()); c.destroy(); });
  try {
    await s.start({ trayHost: false });
    await new Promise((r) => compositor.listen(join(s.runtime, 'wayland-7'), r));
    const app = await s.launch(BIN, [], { WAYLAND_DISPLAY: 'wayland-7', XDG_SESSION_TYPE: 'wayland', GDK_BACKEND: undefined });
    await waitFor(() => run(app, 'hub', 'return document.readyState === "complete"'), { what: 'hub page' });
    const ws = await windows(app);
    for (const w of ws) assert.ok(w.xid > 0, `${w.label} is an X11 window`);
    const tree = s.spawn('xwininfo', ['-root', '-tree']);
    await tree.exited;
    const hub = ws.find((w) => w.label === 'hub');
    assert.match(tree.output, new RegExp('0x0*' + hub.xid.toString(16) + '\\b'));
    assert.deepEqual(talked, []);
  } finally {
    compositor.close();
    await s.stop();
  }
});

test('the test control socket is for this user alone, and only in a private folder', async () => {
  const s = new Session();
  try {
    await s.start({ trayHost: false });
    const app = await s.launch(BIN);
    assert.equal(statSync(app.control).mode & 0o777, 0o600);
    assert.equal(statSync(join(s.runtime, IDENTIFIER)).mode & 0o777, 0o700);
    await request(app.control, { op: 'exit', code: 0 });
    assert.equal((await app.exited).code, 0);
    // A folder others can enter gets no control socket; the program says so and runs on.
    const open = join(s.root, 'open');
    mkdirSync(open);
    chmodSync(open, 0o755);
    const other = s.spawn(BIN, [], { env: { MIRELOQUIN_TEST_CONTROL: join(open, 'control.sock') } });
    await waitFor(() => other.output.includes('test control:'), { what: 'the refusal' });
    assert.match(other.output, /test control: .*open is not a private folder of this user/);
    assert.equal(existsSync(join(open, 'control.sock')), false);
    assert.equal(other.exitCode, null);
  } finally {
    await s.stop();
  }
});

// Eight launches at once, each with its own link and control socket. Returns the one that stayed.
async function launchEight(s, env) {
  const links = Array.from({ length: 8 }, (_, i) => `mireloquin://watch/eight${i}`);
  const procs = links.map((link, i) =>
    s.spawn(BIN, [link], { env: { ...env, MIRELOQUIN_TEST_CONTROL: join(s.root, `eight-${i}.sock`) } }));
  const ended = await waitFor(() => {
    const gone = procs.filter((p) => p.exitCode !== null || p.signalCode !== null);
    return gone.length >= 7 && gone;
  }, { what: 'seven launches to end', timeout: 60000 });
  await new Promise((r) => setTimeout(r, 1000));
  const running = procs.filter((p) => p.exitCode === null && p.signalCode === null);
  assert.equal(running.length, 1, 'one program runs');
  for (const p of ended) assert.equal(p.exitCode, 0, p.output);
  const i = procs.indexOf(running[0]);
  const control = join(s.root, `eight-${i}.sock`);
  const launches = await waitFor(async () => {
    const r = await request(control, { op: 'launches' });
    return r.ok && r.value.length >= 7 && r.value;
  }, { what: 'the handed-over launches' });
  const got = launches.map((argv) => argv.at(-1)).sort();
  assert.deepEqual(got, links.filter((_, j) => j !== i).sort());
  return { app: running[0], control };
}

test('eight launches at the same moment give one program; the other seven hand it their arguments and exit 0', async () => {
  const s = new Session();
  try {
    await s.start({ trayHost: false });
    const first = await launchEight(s, {});
    await request(first.control, { op: 'exit', code: 0 });
    await first.app.exited;
    // A login without a session manager: no XDG_RUNTIME_DIR, a private folder of our own.
    const tmp = join(s.root, 'tmp');
    mkdirSync(tmp);
    const second = await launchEight(s, { XDG_RUNTIME_DIR: undefined, TMPDIR: tmp });
    const own = join(tmp, `${IDENTIFIER}-${process.getuid()}`);
    assert.equal(statSync(own).mode & 0o777, 0o700);
    assert.ok(existsSync(join(own, 'instance.lock')));
    await request(second.control, { op: 'exit', code: 0 });
    await second.app.exited;
  } finally {
    await s.stop();
  }
});

test('a stale socket left by a killed program does not stop the next start', async () => {
  const s = new Session();
  try {
    await s.start({ trayHost: false, windowManager: false });
    const dir = join(s.runtime, 'com.quorvel.mireloquin');
    mkdirSync(dir, { recursive: true });
    chmodSync(dir, 0o700);
    const sock = join(dir, 'instance.sock');
    // A listener killed outright leaves its socket file behind.
    const holder = spawn(process.execPath, ['-e', `require('net').createServer().listen(${JSON.stringify(sock)}, () => process.kill(process.pid, 'SIGKILL'))`]);
    await new Promise((r) => holder.on('exit', r));
    assert.ok(existsSync(sock));
    const app = await s.launch(BIN);
    const ws = await windows(app);
    assert.ok(ws.some((w) => w.label === 'hub'));
  } finally {
    await s.stop();
  }
});
