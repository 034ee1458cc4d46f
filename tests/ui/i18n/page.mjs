// A jsdom page that loads ui/i18n.js the way a window does: storage, browser language and the
// body are given by the test; `settle` waits for the translator's zero-delay scan.
import { JSDOM } from 'jsdom';
import { readFileSync } from 'node:fs';

export const I18N_SRC = readFileSync(new URL('../../../ui/i18n.js', import.meta.url), 'utf8');

export function i18nPage({ storage = {}, language = 'en-US', body = '', brokenStorage = false } = {}) {
  const dom = new JSDOM(`<!doctype html><html><head></head><body>${body}</body></html>`, {
    runScripts: 'outside-only',
    url: 'http://localhost/',
    beforeParse(w) {
      for (const [k, v] of Object.entries(storage)) w.localStorage.setItem(k, v);
      Object.defineProperty(w.navigator, 'language', { get: () => language, configurable: true });
      if (brokenStorage) {
        Object.defineProperty(w, 'localStorage', { get() { throw new Error('denied'); }, configurable: true });
      }
    },
  });
  const w = dom.window;
  w.eval(I18N_SRC);
  return {
    window: w,
    document: w.document,
    ready() {
      if (w.document.readyState !== 'loading') return Promise.resolve();
      return new Promise((res) => w.document.addEventListener('DOMContentLoaded', () => setTimeout(res, 0)));
    },
    // Lets queued mutation reports run first (they schedule the zero-delay scan), then waits
    // past that scan: a timer set after them always fires after it, however loaded the machine.
    async settle() {
      await Promise.resolve();
      await new Promise((res) => setTimeout(res, 20));
    },
    events(name) {
      const seen = [];
      w.addEventListener(name, (e) => seen.push({ ...e.detail }));
      return seen;
    },
  };
}
