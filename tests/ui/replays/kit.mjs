// Opens the Replays tab's scripts in jsdom the way the hub loads them, with the elements they draw
// into, a fake theater and toast that record what they were asked, and .osr files built in code.
import { createRequire } from 'node:module';
import { createBus, openWindow, FakeClock, SharedStorage, flush } from '../../fakes/pages.mjs';

const require = createRequire(import.meta.url);
const { buildOsr } = require('../../fakes/osr-builder.js');

export { flush, FakeClock, SharedStorage };
export { until } from '../../fakes/chromium.mjs';

// .NET ticks of a time in ms, as osu! stores the play's date.
const ticks = (ms) => BigInt(ms) * 10000n + 621355968000000000n;
export function osr({ at = null, ...fields } = {}) {
  return new Uint8Array(buildOsr({ ...fields, ticks: at == null ? 0n : ticks(at) }));
}

export const HUB_HTML = '<div class="side"><button type="button" data-tab="replays">Replays</button><button type="button" data-tab="stats" hidden>Stats</button></div>'
  + '<main><section id="tab-replays"><div id="lib-room"></div><div id="lib-body"></div></section>'
  + '<section id="tab-stats" hidden><div id="st-body"></div></section></main>';
export const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'osumap.js', 'osr.js', 'replay-cards.js', 'replays.js', 'replay-picker.js', 'sessions.js', 'library.js',
  'stats.js', 'patterns.js', 'session-report.js'];

// commands: the native side's answers; scripts: which ui/ files (default: all of the tab's).
export function openTab({ commands = {}, storage = new SharedStorage(), clock = new FakeClock(), scripts = SCRIPTS, serviceUrl = null,
  confirm = () => true, html = HUB_HTML, before = null } = {}) {
  const bus = createBus({ commands, serviceUrl });
  const said = [];
  const theater = [];
  const asked = [];
  const page = openWindow({
    bus, storage, clock, html, scripts,
    config: { TOSU_WS: 'ws://127.0.0.1:1/ws', BACKEND_URL: serviceUrl || 'http://127.0.0.1:1', COVER_URL: 'https://assets.ppy.sh', AVATAR_URL: 'https://a.ppy.sh' },
    before(win) {
      win.__say = (text, bad) => said.push([String(text), !!bad]);
      win.confirm = (text) => { asked.push(String(text)); return confirm(String(text)); };
      win.CompressionStream = CompressionStream;
      win.DecompressionStream = DecompressionStream;
      win.TextEncoder = TextEncoder;
      win.TextDecoder = TextDecoder;
      win.__spectateReplay = {
        openOsr: (src) => { theater.push(['openOsr', { ...src, bytes: src.bytes ? src.bytes.length : 0 }]); },
        openRec: (src) => { theater.push(['openRec', src]); },
        open: (code) => { theater.push(['open', code]); },
      };
      if (before) before(win);
    },
  });
  const $ = (sel) => page.document.querySelector(sel);
  const $$ = (sel) => Array.from(page.document.querySelectorAll(sel));
  const click = (el) => { if (typeof el === 'string') el = $(el); el.dispatchEvent(new page.window.MouseEvent('click', { bubbles: true })); };
  const text = (sel) => ($(sel) ? $(sel).textContent.replace(/\s+/g, ' ').trim() : null);
  return { bus, page, storage, clock, said, theater, asked, $, $$, click, text, win: page.window, close: () => bus.close() };
}

// The service as a table of routes: the hub tests' own helper.
export { serviceTable } from '../hub/hub-page.mjs';
