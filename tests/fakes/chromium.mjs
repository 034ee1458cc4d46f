// Launches Debian's chromium headless through playwright-core for page tests. Every launch gets
// a fresh profile folder and the flags that keep it off the network, so tests never reach out.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

export const CHROMIUM_PATH = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--autoplay-policy=no-user-gesture-required',
];

// Returns { browser, context, close }: a persistent context on a throw-away profile.
export async function launchChromium({ args = [], viewport = { width: 1280, height: 800 } } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'mireloquin-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [...FLAGS, ...args],
    viewport,
  });
  return {
    context,
    async newPage() { return context.newPage(); },
    async close() {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Asks fn (which may be async) every 30 ms until it gives something truthy, and gives that;
// past ms it fails naming what it waited for.
export async function until(fn, what, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out: ' + what);
    await new Promise((r) => setTimeout(r, 30));
  }
}

// An empty page of a launched browser with its page errors collected: { page, errors }.
export async function blankPage(browser) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setContent('<!doctype html><html><body></body></html>');
  return { page, errors };
}

// A blank page (as above) with the named scripts of ui/ added in their order, their text as the
// program serves it: { page, errors }.
const UI_DIR = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui');
export async function scriptPage(browser, names) {
  const { page, errors } = await blankPage(browser);
  for (const name of names) await page.addScriptTag({ content: readFileSync(join(UI_DIR, name), 'utf8') });
  return { page, errors };
}
