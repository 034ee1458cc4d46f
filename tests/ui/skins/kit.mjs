// A hub window with the skin modules and doubles of what they lean on: a skin reader double
// (OsuSkin) unless the real one is asked for, the service through backend_request routes, the
// open requests through a fetch table, and a fake clock.
import { createBus, openWindow, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { serviceTable } from '../hub/hub-page.mjs';

export const BASE = 'http://svc.test';
export { flush };

// A skin as the reader builds it: files as Blobs of the given sizes.
export function skinOf(win, name, sizes = [3], extra = {}) {
  const files = {};
  sizes.forEach((n, i) => { files['f' + i + '.png'] = new win.Blob([new Uint8Array(n)]); });
  return { name, author: '', count: sizes.length, files, ...extra };
}

export function readerDouble() {
  const listeners = new Set();
  const reader = {
    current: null,
    ready: Promise.resolve(null),
    opened: [],
    use(skin) { reader.current = skin; for (const f of listeners) f(skin); return Promise.resolve(); },
    useDefault() { const s = { name: 'Default', isDefault: true, files: {}, count: 1 }; return reader.use(s).then(() => s); },
    onChange(fn) { listeners.add(fn); return () => listeners.delete(fn); },
    async fromOsk(bytes) { reader.opened.push(bytes.length); return { name: 'Opened', count: 1, files: { 'a.png': new Blob([bytes.slice(0, 1)]) } }; },
    listZip() { return []; },
    readZip() { return Promise.resolve(new Uint8Array(0)); },
    defaultBytes() { return Promise.resolve(null); },
  };
  return reader;
}

// fetches: 'GET <path>' -> {status, body (text, bytes or object)} | function(url, init)
export function openSkins({ routes = {}, commands = {}, fetches = {}, storage = {}, scripts = ['skins.js'], reader = readerDouble(), html = '' } = {}) {
  const api = serviceTable(routes);
  const bus = createBus({ commands: { backend_request: api, ...commands } });
  const clock = new FakeClock();
  const fetched = [];
  const page = openWindow({
    bus, clock, storage: new SharedStorage(storage), config: { BACKEND_URL: BASE, FLAG_URL: '', AVATAR_URL: '', COVER_URL: '' },
    scripts: ['config.js', 'shared.js', 'storyboard.js', ...scripts], html,
    before(win) {
      if (reader) win.OsuSkin = reader;
      // What jsdom lacks of the browser's and the program's web view has.
      win.TextEncoder = TextEncoder;
      win.TextDecoder = TextDecoder;
      win.DecompressionStream = DecompressionStream;
      const read = (blob, how) => new Promise((resolve, reject) => {
        const r = new win.FileReader();
        r.onload = () => resolve(r.result);
        r.onerror = () => reject(r.error);
        r[how](blob);
      });
      if (!win.Blob.prototype.arrayBuffer) win.Blob.prototype.arrayBuffer = function () { return read(this, 'readAsArrayBuffer'); };
      if (!win.Blob.prototype.text) win.Blob.prototype.text = function () { return read(this, 'readAsText'); };
      win.confirm = () => true;
      win.fetch = async (url, init = {}) => {
        const u = new URL(String(url), BASE + '/');
        const key = (init.method || 'GET') + ' ' + (u.origin === BASE ? u.pathname : u.href);
        fetched.push(key);
        let r = fetches[key];
        if (typeof r === 'function') r = await r(u, init);
        if (!r) return new Response('not found', { status: 404 });
        const body = r.body instanceof Uint8Array || typeof r.body === 'string' ? r.body : JSON.stringify(r.body);
        return new Response(body, { status: r.status || 200 });
      };
    },
  });
  return { page, win: page.window, bus, clock, api, fetched, reader, run: (c) => page.run(c) };
}
