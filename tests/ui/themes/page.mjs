// A jsdom page that loads ui/theme.js with the browser pieces jsdom lacks under the test's
// control: animation frames run when the test says, focus and visibility are switches, every
// element measures the given size, and canvases hand out a context that counts its calls.
import { JSDOM } from 'jsdom';
import { readFileSync } from 'node:fs';

export const THEME_SRC = readFileSync(new URL('../../../ui/theme.js', import.meta.url), 'utf8');

function fakeContext(canvas, log) {
  const target = {
    canvas,
    createLinearGradient: () => ({ addColorStop() {} }),
    createRadialGradient: () => ({ addColorStop() {} }),
  };
  return new Proxy(target, {
    get(t, prop) {
      if (prop in t) return t[prop];
      return (...args) => { log.push([prop, canvas, args]); };
    },
    set(t, prop, v) { t[prop] = v; return true; },
  });
}

// A seeded random source so particle tests repeat exactly.
export { seeded } from '../../fakes/seeded.js';

export function themePage({
  storage = {},
  body = '<div class="shell"><div class="card">card</div></div>',
  size = [1280, 800],
  ratio = 1,
  inHead = false,
} = {}) {
  const log = [];
  const frames = [];
  let nextId = 0;
  let focused = true;
  let hidden = false;
  const dim = { w: size[0], h: size[1] };
  const html = `<!doctype html><html><head></head><body>${body}</body></html>`;
  const beforeParse = (w) => {
    for (const [k, v] of Object.entries(storage)) w.localStorage.setItem(k, v);
    w.requestAnimationFrame = (fn) => { frames.push({ id: ++nextId, fn }); return nextId; };
    w.cancelAnimationFrame = (id) => {
      const i = frames.findIndex((f) => f.id === id);
      if (i >= 0) frames.splice(i, 1);
    };
    w.document.hasFocus = () => focused;
    Object.defineProperty(w.document, 'hidden', { get: () => hidden, configurable: true });
    Object.defineProperty(w, 'devicePixelRatio', { get: () => ratio, configurable: true });
    w.HTMLElement.prototype.getBoundingClientRect = function () {
      return { x: 0, y: 0, left: 0, top: 0, width: dim.w, height: dim.h, right: dim.w, bottom: dim.h };
    };
    w.HTMLCanvasElement.prototype.getContext = function () {
      if (!this.__ctx) this.__ctx = fakeContext(this, log);
      return this.__ctx;
    };
  };
  let dom;
  if (inHead) {
    const src = THEME_SRC.replace(/<\/script/gi, '<\\/script');
    dom = new JSDOM(html.replace('<head></head>', `<head><script>${src}</script></head>`),
      { runScripts: 'dangerously', url: 'http://localhost/', beforeParse });
  } else {
    dom = new JSDOM(html, { runScripts: 'outside-only', url: 'http://localhost/', beforeParse });
    dom.window.eval(THEME_SRC);
  }
  const w = dom.window;
  return {
    window: w,
    document: w.document,
    log,
    // Runs the frames asked for so far at time `now` (ms); frames they ask for wait.
    frame(now) {
      const due = frames.splice(0, frames.length);
      for (const f of due) f.fn(now);
      return due.length;
    },
    pending: () => frames.length,
    // The page's scripts wait for the parsed document like a browser's would.
    ready() {
      if (w.document.readyState !== 'loading') return Promise.resolve();
      return new Promise((res) => w.document.addEventListener('DOMContentLoaded', () => setTimeout(res, 0)));
    },
    focus(on) { focused = on; w.dispatchEvent(new w.Event(on ? 'focus' : 'blur')); },
    hide(on) { hidden = on; w.document.dispatchEvent(new w.Event('visibilitychange')); },
    resize(width, height) { dim.w = width; dim.h = height; w.dispatchEvent(new w.Event('resize')); },
    calls(name, canvas) { return log.filter((c) => c[0] === name && (!canvas || c[1] === canvas)).length; },
    events(name) {
      const seen = [];
      w.addEventListener(name, (e) => seen.push(e.detail));
      return seen;
    },
  };
}
