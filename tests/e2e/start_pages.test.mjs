// The real program under Xvfb: every page it opens at start loads with nothing refused by its own
// content-security policy (WebKit's console messages reach the test through the control socket),
// and the banner over the game shows the line it is given.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Session, request, run, windows, waitFor } from './harness.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
let s, app, started;

const consoleMessages = async () => {
  const r = await request(app.control, { op: 'console' });
  assert.ok(r.ok, r.error);
  return r.value;
};

before(async () => {
  s = new Session();
  await s.start({ compositor: true });
  app = await s.launch(BIN);
  // The other start-up pages are given to their windows once the hub's page has loaded.
  await waitFor(() => run(app, 'hub', 'return location.protocol === "app:" && document.readyState === "complete"'),
    { what: 'hub page' });
  // The overlay windows made at start load their pages when first shown: shown here, as the
  // overlay loop shows them over the game, so their pages are checked too.
  const later = (await windows(app)).filter((w) => w.page_waits_for_show).map((w) => w.label);
  assert.ok(later.length > 0, 'no overlay window waits for its show');
  await run(app, 'hub', `const all = await window.__APP__.window.getAllWindows();
    for (const w of all) if (${JSON.stringify(later)}.includes(w.label)) await w.show();
    return 1`);
  await waitFor(async () => (await windows(app)).filter((w) => later.includes(w.label) && w.url).length === later.length,
    { what: 'the overlay windows given their pages' });
  started = (await windows(app)).filter((w) => w.url).map((w) => w.label);
  for (const label of started) {
    await waitFor(() => run(app, label, 'return location.protocol === "app:" && document.readyState === "complete"'),
      { what: `${label} page` });
  }
});
after(async () => { await s.stop(); });

test('the pages opened at start load without a policy refusal', async () => {
  assert.ok(['hub', 'banner', 'notice', 'boardplay', 'run', 'party'].every((l) => started.includes(l)), started.join());
  // The channel works: a message a page writes arrives, so silence below is not a deaf test.
  await run(app, 'hub', 'console.error("console-probe " + location.pathname)');
  await waitFor(async () => (await consoleMessages()).some((m) => m.label === 'hub' && m.text.includes('console-probe /hub.html')),
    { what: 'the probe message' });
  const refused = (await consoleMessages()).filter((m) =>
    m.source === 'security' || /Content Security Policy|Refused to/i.test(m.text));
  assert.deepEqual(refused, []);
});

test('the banner shows the line it is given, centred near the top', async () => {
  // The page says it listens once its script ran; until then banner_show answers false.
  const shown = await waitFor(() => run(app, 'hub',
    'return await window.__APP__.core.invoke("banner_show", { text: "Service restarting", ms: 6000 })'),
  { what: 'banner_show answering true' });
  assert.equal(shown, true);
  const page = await run(app, 'banner', `const pill = document.getElementById('pill');
    return { text: document.getElementById('text').textContent, hidden: pill.hidden }`);
  assert.deepEqual(page, { text: 'Service restarting', hidden: false });
  const banner = await waitFor(async () => (await windows(app)).find((w) => w.label === 'banner' && w.mapped),
    { what: 'the banner window mapped' });
  assert.equal(banner.y, 24);  // no game: the primary monitor's top, 24 px down
  assert.equal(banner.x, Math.trunc((1920 - banner.width) / 2));
});
