// How the program starts and refuses to start, as processes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, chmodSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { Session, waitFor, windows } from './harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN;

test('without a display the program ends with code 101 and says why', async () => {
  const s = new Session();
  try {
    const p = s.spawn(BIN, []);
    const { code } = await p.exited;
    assert.equal(code, 101);
    assert.match(p.output, /^error while building Mireloquin app: cannot open the display$/m);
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
