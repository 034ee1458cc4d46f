// A stand-in for the page interface the program injects (window.__APP__), for pages under test in
// jsdom or Chromium. It bridges every call to the test through window.__APP_STUB_HOST__:
//   host.label                the window's label
//   host.call(kind, data)     -> Promise of {ok: true, value} or {ok: false, error: text}
//     kinds: 'invoke' {cmd, args, opts}, 'emit' {name, payload}, 'emitTo' {label, name, payload},
//            'window' {method, args}
// The test delivers events by calling window.__APP_STUB_DELIVER__(name, payload).
// Window geometry answers from a table the test may share between its windows, set as
// window.__APP_STUB_SCREEN__ before the page asks (read at every call):
//   { windows: { <label>: {x, y, width, height, visible, dpr} }, monitors: [{name, x, y, width, height, dpr}] }
// positions and sizes in physical pixels. setSize and setPosition change the table (a logical
// value is multiplied by the window's dpr) and are logged as window calls too; queries answer
// from it; window.__APP_STUB_MOVE__(x, y) moves this window and fires its onMoved handlers.
// Without a table a window is 800 x 600 at (0, 0), shown, dpr 1, on one 1920 x 1080 monitor.
// Installed only when no page interface exists, as the program's substitutes are.
(function installAppStub() {
  if (window.__APP__) return;
  const host = window.__APP_STUB_HOST__;
  if (!host || typeof host.call !== 'function') return;
  const listeners = new Map();
  // By tag, not instanceof: buffers made in another frame count too.
  const isBytes = (v) => Object.prototype.toString.call(v) === '[object ArrayBuffer]' || ArrayBuffer.isView(v);
  // Raw bytes reach a page as an ArrayBuffer of its own, as the program's interface reads them;
  // from Chromium's binding they come as base64 text, which carries no binary value.
  const buffer = (v) => {
    if (typeof v === 'string') {
      const text = atob(v);
      const out = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
      return out.buffer;
    }
    const tag = Object.prototype.toString.call(v);
    const view = tag === '[object ArrayBuffer]' ? new Uint8Array(v) : new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    return new Uint8Array(view).buffer;
  };
  const send = (kind, data) => Promise.resolve(host.call(kind, data)).then((r) => {
    if (r && r.ok && typeof r.bytes === 'string') return buffer(r.bytes);
    if (r && r.ok && isBytes(r.value)) return buffer(r.value);
    if (r && r.ok) return r.value === undefined ? null : r.value;
    return Promise.reject(r && r.error != null ? String(r.error) : 'no answer');
  });
  window.__APP_STUB_DELIVER__ = (name, payload) => {
    const set = listeners.get(name);
    if (!set) return;
    for (const handler of Array.from(set)) {
      try { handler({ event: name, payload }); } catch (e) { setTimeout(() => { throw e; }); }
    }
  };
  const defaultScreen = { windows: {}, monitors: [{ name: 'screen', x: 0, y: 0, width: 1920, height: 1080, dpr: 1 }] };
  const screen = () => {
    const s = window.__APP_STUB_SCREEN__ || defaultScreen;
    if (!s.windows) s.windows = {};
    if (!Array.isArray(s.monitors)) s.monitors = [];
    return s;
  };
  const geo = (label) => {
    const s = screen();
    if (!s.windows[label]) s.windows[label] = { x: 0, y: 0, width: 800, height: 600, visible: true, dpr: 1 };
    return s.windows[label];
  };
  function LogicalSize(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
  function PhysicalSize(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
  function LogicalPosition(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
  function PhysicalPosition(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
  const physical = (g, v, a, b) => {
    const k = v && v.type === 'Logical' ? (Number(g.dpr) || 1) : 1;
    return [Math.round(Number(v && v[a]) * k), Math.round(Number(v && v[b]) * k)];
  };
  const monitorOut = (m) => (m ? {
    name: m.name, position: new PhysicalPosition(m.x, m.y), size: new PhysicalSize(m.width, m.height),
    workArea: { position: new PhysicalPosition(m.x, m.y), size: new PhysicalSize(m.width, m.height) },
    scaleFactor: Number(m.dpr) || 1,
  } : null);
  const movedHandlers = [];
  function windowObject(label) {
    const w = { label };
    for (const method of ['minimize', 'toggleMaximize', 'startDragging', 'show', 'hide', 'setFocus',
      'setIgnoreCursorEvents', 'setAlwaysOnTop', 'setFocusable', 'setFullscreen']) {
      w[method] = (...args) => {
        if (method === 'show' || method === 'hide') geo(label).visible = method === 'show';
        return send('window', { method, args });
      };
    }
    w.setSize = (size) => {
      const g = geo(label);
      [g.width, g.height] = physical(g, size, 'width', 'height');
      return send('window', { method: 'setSize', args: [{ type: size && size.type, width: size && size.width, height: size && size.height }] });
    };
    w.setPosition = (pos) => {
      const g = geo(label);
      [g.x, g.y] = physical(g, pos, 'x', 'y');
      return send('window', { method: 'setPosition', args: [{ type: pos && pos.type, x: pos && pos.x, y: pos && pos.y }] });
    };
    w.outerPosition = () => Promise.resolve(new PhysicalPosition(geo(label).x, geo(label).y));
    w.innerPosition = w.outerPosition;
    w.outerSize = () => Promise.resolve(new PhysicalSize(geo(label).width, geo(label).height));
    w.innerSize = w.outerSize;
    w.scaleFactor = () => Promise.resolve(Number(geo(label).dpr) || 1);
    w.isVisible = () => Promise.resolve(geo(label).visible !== false);
    w.onResized = () => Promise.resolve(() => {});
    w.onMoved = (handler) => {
      if (label !== host.label) return Promise.resolve(() => {});
      movedHandlers.push(handler);
      return Promise.resolve(() => { const i = movedHandlers.indexOf(handler); if (i >= 0) movedHandlers.splice(i, 1); });
    };
    return w;
  }
  const win = windowObject(host.label);
  window.__APP_STUB_MOVE__ = (x, y) => {
    const g = geo(host.label);
    g.x = x;
    g.y = y;
    for (const h of movedHandlers.slice()) {
      try { h({ event: 'window://moved', payload: new PhysicalPosition(x, y) }); } catch (e) { setTimeout(() => { throw e; }); }
    }
  };
  const currentMonitor = () => {
    const g = geo(host.label);
    const cx = g.x + g.width / 2, cy = g.y + g.height / 2;
    const list = screen().monitors;
    const m = list.find((o) => cx >= o.x && cx < o.x + o.width && cy >= o.y && cy < o.y + o.height) || list[0];
    return Promise.resolve(monitorOut(m));
  };
  window.__APP__ = {
    core: {
      // As the program's interface does: arguments may come as a promise, and a Blob or bytes go as
      // a raw body (a Blob as its bytes where the window can read them). Plain arguments reach the
      // host at once.
      invoke(cmd, args, opts) {
        const isBlob = (a) => typeof Blob !== 'undefined' && a instanceof Blob;
        const go = (a) => send('invoke', { cmd: String(cmd), args: a === undefined ? {} : a, opts: opts || null, raw: isBytes(a) || isBlob(a) });
        if (!isBlob(args) && !(args && typeof args.then === 'function')) return go(args);
        return Promise.resolve(args).then((a) => (isBlob(a) && typeof a.arrayBuffer === 'function' ? a.arrayBuffer() : a)).then(go);
      },
    },
    event: {
      listen(name, handler) {
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name).add(handler);
        return Promise.resolve(() => { listeners.get(name).delete(handler); });
      },
      emit(name, payload) { return send('emit', { name, payload }); },
      emitTo(label, name, payload) { return send('emitTo', { label, name, payload }); },
    },
    window: {
      getCurrentWindow: () => win,
      getAllWindows: () => Promise.resolve(Object.keys(screen().windows).map((l) => (l === host.label ? win : windowObject(l)))),
      currentMonitor,
      primaryMonitor: () => Promise.resolve(monitorOut(screen().monitors[0])),
      availableMonitors: () => Promise.resolve(screen().monitors.map(monitorOut)),
    },
    dpi: { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition },
    app: { getVersion: () => Promise.resolve(host.version || '0.0.0'), getName: () => Promise.resolve('Mireloquin') },
  };
})();
