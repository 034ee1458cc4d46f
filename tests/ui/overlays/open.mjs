// Opens an overlay page of ui/ in jsdom as the program would: its own body markup, its scripts in
// the order the page names them (the frame shim from the head first), on a test's bus and clock.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openWindow, UI } from '../../fakes/pages.mjs';
import { mainFrame } from '../../fixtures/tosu/frames.mjs';

export function pageParts(file) {
  const html = readFileSync(join(UI, file), 'utf8');
  const scripts = [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  const body = /<body[^>]*>([\s\S]*?)<script/.exec(html)[1];
  const htmlClass = /<html[^>]*class="([^"]*)"/.exec(html);
  return { scripts, body, htmlClass: htmlClass ? htmlClass[1] : '' };
}

// A page that reports a fixed box for every element whose selector matches, so that the chrome's
// geometry can be checked without a layout engine.
export function fixBoxes(win, boxes) {
  const real = win.Element.prototype.getBoundingClientRect;
  win.Element.prototype.getBoundingClientRect = function () {
    for (const [sel, b] of boxes) {
      if (this.matches(sel)) {
        const r = { left: b[0], top: b[1], width: b[2], height: b[3] };
        return { ...r, x: r.left, y: r.top, right: r.left + r.width, bottom: r.top + r.height };
      }
    }
    return real.call(this);
  };
}

// rAF under the fake clock: a frame every 16 ms of its time.
export function clockFrames(win) {
  win.requestAnimationFrame = (fn) => win.setTimeout(() => fn(win.Date.now()), 16);
  win.cancelAnimationFrame = (id) => win.clearTimeout(id);
}

export function openOverlay({ bus, file, label, query = '', storage, clock, before = null, errors = [], config = null }) {
  const { scripts, body } = pageParts(file);
  return openWindow({
    bus, label, storage, clock, errors, html: body, path: '/' + file + query,
    config: config || { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: 'http://127.0.0.1:1', AVATAR_URL: 'http://127.0.0.1:1/avatars', COVER_URL: 'http://127.0.0.1:1/covers' },
    scripts,
    before(win) {
      clockFrames(win);
      if (before) before(win);
    },
  });
}

// A frame of tosu's shape, trimmed the way the hub's broker trims it.
export function slim(page, frame) {
  return page.json('Tosu.slim(' + JSON.stringify(frame) + ')');
}

export { mainFrame };
