// The real program under Xvfb with the fake tosu on tosu's own address (127.0.0.1:24050, which the
// pages have built in): the hub opens as a window at start without osu!, connects to tosu from its
// own origin and shows the tosu pill on; the pill follows tosu going away and coming back.
// The address cannot be moved, so when another program holds the port the tests are skipped and
// say so.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session, run, waitFor, windows } from './harness.mjs';
import { startTosuOnItsPort } from '../fakes/tosu.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const { tosu, skip } = await startTosuOnItsPort();

let s, app;
const pill = () => run(app, 'hub', `const p = document.getElementById('tosu-pill'); return p ? p.className : null`);

before(async () => {
  if (skip) return;
  s = new Session();
  await s.start();
  app = await s.launch(BIN);
  await waitFor(async () => (await windows(app)).find((w) => w.label === 'hub' && w.visible),
    { what: 'the hub shown at start without osu!', timeout: 30000 });
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!document.getElementById("tosu-pill")'),
    { what: 'the hub page', timeout: 30000 });
});
after(async () => {
  if (s) await s.stop();
  if (tosu) await tosu.close();
});

test('the hub shows in window mode with the tosu pill on once tosu answers', { skip }, async () => {
  // The broker retries every few seconds; a loaded machine may need several rounds.
  await waitFor(async () => (await pill()) === 'pill on', { what: 'the tosu pill on', timeout: 60000, interval: 200 });
  assert.equal(await run(app, 'hub', 'return document.body.classList.contains("win")'), true);
  const origin = await run(app, 'hub', 'return location.origin');
  const main = tosu.origins.filter((o) => o.path === '/ws');
  assert.ok(main.length > 0, 'the hub opened the main feed');
  for (const o of main) assert.equal(o.origin, origin);
  assert.ok(tosu.clients('ws').length >= 1);
});

test('the pill goes off when tosu stops and on again when it is back', { skip }, async () => {
  await waitFor(async () => (await pill()) === 'pill on', { what: 'the tosu pill on', timeout: 60000, interval: 200 });
  await tosu.stop();
  // Off, or a warning when this machine has a tosu the launcher found (stopped, or out of reach).
  await waitFor(async () => /^pill (off|warn)$/.test(await pill()), { what: 'the tosu pill off', timeout: 30000, interval: 100 });
  await tosu.restart();
  await waitFor(async () => (await pill()) === 'pill on', { what: 'the tosu pill on again', timeout: 60000, interval: 200 });
});
