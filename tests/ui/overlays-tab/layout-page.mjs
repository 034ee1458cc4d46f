// A page with the shared runtime and the Overlays tab's script, for the layout and code
// functions: a command table per test, one storage, the web platform's compression streams
// (jsdom has none of its own) unless a test takes them away, and codes written by the test.
import { deflateRawSync } from 'node:zlib';
import { createBus, openWindow, SharedStorage, flush } from '../../fakes/pages.mjs';

export function openLayoutPage({ commands = {}, storage = {}, serviceUrl = null, compression = true, height = 1080 } = {}) {
  const cfgs = [];
  const bus = createBus({
    serviceUrl,
    commands: {
      get_overlay_cfg: () => ({}), overlay_env: () => ({ w: Math.round(height * 16 / 9), h: height }), cfg_was_saved: () => true,
      set_overlay_cfg: (a) => { cfgs.push(JSON.parse(JSON.stringify(a.cfg))); return null; }, toast_overlay: () => null, ...commands,
    },
  });
  const store = storage instanceof SharedStorage ? storage : new SharedStorage({ layout_inited: '1', setup_done: '1', ...storage });
  const page = openWindow({
    bus, storage: store, scripts: ['config.js', 'shared.js', 'overlays.js'],
    before(win) {
      for (const k of ['TextEncoder', 'TextDecoder']) if (!win[k]) win[k] = globalThis[k];
      if (compression) {
        win.CompressionStream = globalThis.CompressionStream;
        win.DecompressionStream = globalThis.DecompressionStream;
      } else {
        delete win.CompressionStream;
      }
      if (!win.DecompressionStream) win.DecompressionStream = globalThis.DecompressionStream;
    },
  });
  // Runs an async expression in the page; a rejection comes back as {error: text}.
  const call = async (expr) => {
    try {
      const v = await page.run(`(async () => JSON.stringify(await (${expr})))()`);
      return v === undefined ? undefined : JSON.parse(v);
    } catch (e) {
      return { error: e && typeof e === 'object' && 'message' in e ? String(e.message) : String(e) };
    }
  };
  return { bus, page, storage: store, cfgs, call, close: () => bus.close() };
}

// The code forms, written here the way the format says, not by the code under test.
const url64 = (buf) => Buffer.from(buf).toString('base64url');
export const codeOf = {
  v1: (snapshot) => 'OSUL1:' + Buffer.from(JSON.stringify(snapshot), 'utf8').toString('base64'),
  v2: (packed) => 'OSUL2:' + url64(deflateRawSync(Buffer.from(typeof packed === 'string' ? packed : JSON.stringify(packed), 'utf8'))),
  v3: (packed) => 'OSUL3:' + url64(Buffer.from(JSON.stringify(packed), 'utf8')),
  raw2: (bytes) => 'OSUL2:' + url64(bytes),
};
export { flush };

// Two snapshots as expressions for the page: the built-in "Default" layout with every overlay's
// options, and all 28 overlays placed and with options changed everywhere.
export const DEFAULT_SNAP = `(() => {
  const opts = {}, scales = {};
  for (const l of Object.keys(WIDGET_INFO)) { opts[l] = Object.assign(Opts.get(l), DEFAULT_LAYOUT.opts[l] || {}); scales[l] = DEFAULT_LAYOUT.scales[l] || null; }
  return { cfg: DEFAULT_LAYOUT.cfg, opts, scales, boardUi: null, screenMap: null, game: { w: 1920, h: 1080 } };
})()`;
export const FULL_SNAP = `(() => {
  const cfg = {}, opts = {}, scales = {};
  Object.keys(WIDGET_INFO).forEach((l, i) => {
    cfg[l] = { enabled: i % 2 === 0, fx: (i * 0.0371) % 1, fy: (i * 0.0533) % 1, ax: i % 3 / 2, ay: (i + 1) % 3 / 2, mon: null };
    opts[l] = Object.assign(Opts.get(l), { style: OV_STYLES[i % 7][0], alpha: 40 + i, width: 300 + i * 10, textc: '#a0b0c0', show: 'custom', screens: ['select', 'playing'] });
    scales[l] = String(1 + i / 100);
  });
  return { cfg, opts, scales, boardUi: { expanded: true }, screenMap: { select: [4, 5] }, game: { w: 2560, h: 1440 } };
})()`;
