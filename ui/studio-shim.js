// The page interface of an overlay page shown in a frame of the layout studio (query studio=1) or
// of the elements window (host=1). The frame must not move, size or click-through the real window
// it sits in, so every window call lands here; only the online service (backend_request) goes on
// to the enclosing page's real interface. Loaded first in the head, before any page script; an
// overlay in its own window or in an OBS page leaves this file without effect.
(function studioShim() {
  'use strict';
  let framed = false;
  try { framed = window.top !== window; } catch (e) { framed = true; }
  if (!framed) return;
  const q = new URLSearchParams(location.search);
  const studio = q.get('studio') === '1';
  const host = !studio && q.get('host') === '1';
  if (!studio && !host) return;
  const label = q.get('w') || '';

  // The enclosing page may be gone or lack the function: such a call is dropped.
  const parentCall = (name, ...args) => {
    try {
      const fn = window.parent && window.parent[name];
      if (typeof fn === 'function') return fn.apply(window.parent, args);
    } catch (e) { /* the parent went away */ }
    return undefined;
  };

  const listeners = new Map();
  const done = () => Promise.resolve();
  function LogicalSize(width, height) { this.width = width; this.height = height; }
  function PhysicalSize(width, height) { this.width = width; this.height = height; }
  function LogicalPosition(x, y) { this.x = x; this.y = y; }
  function PhysicalPosition(x, y) { this.x = x; this.y = y; }

  // A plain object with named members only: awaiting it yields the object itself.
  const win = {
    label,
    setSize(size) {
      const w = size && Number(size.width), h = size && Number(size.height);
      parentCall(studio ? '__studioSize' : '__hostSize', label, w, h);
      return done();
    },
    outerPosition: () => Promise.resolve(new PhysicalPosition(0, 0)),
    innerPosition: () => Promise.resolve(new PhysicalPosition(0, 0)),
    outerSize: () => Promise.resolve(new PhysicalSize(0, 0)),
    innerSize: () => Promise.resolve(new PhysicalSize(0, 0)),
    scaleFactor: () => Promise.resolve(1),
    isVisible: () => Promise.resolve(true),
    onMoved: () => Promise.resolve(() => {}),
    onResized: () => Promise.resolve(() => {}),
    onFocusChanged: () => Promise.resolve(() => {}),
    listen: (name, handler) => listen(name, handler),
    emit: (name, payload) => emit(name, payload),
    emitTo: () => done(),
  };
  for (const op of ['show', 'hide', 'close', 'minimize', 'unminimize', 'setFocus', 'toggleMaximize',
    'startDragging', 'setFullscreen', 'setIgnoreCursorEvents', 'setPosition', 'setAlwaysOnTop',
    'setFocusable', 'center']) {
    win[op] = done;
  }

  function listen(name, handler) {
    if (typeof handler !== 'function') return Promise.reject('a listener must be a function');
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(handler);
    return Promise.resolve(() => {});
  }
  function emit(name, payload) {
    if (host) parentCall('__hostEmit', name, payload === undefined ? null : payload);
    return done();
  }

  function invoke(cmd, args, options) {
    // What the element paints goes to the elements window, which cuts itself to all of them.
    if (host && cmd === 'set_hit_regions') parentCall('__hostDrawn', label, args && args.drawn !== undefined ? args.drawn : null);
    if (cmd !== 'backend_request') return Promise.resolve(undefined);
    let real = null;
    try {
      const app = window.parent && window.parent.__APP__;
      real = app && app.core && typeof app.core.invoke === 'function' ? app.core : null;
    } catch (e) { real = null; }
    if (!real) return Promise.reject('the online service is not reachable from this frame');
    try { return Promise.resolve(real.invoke(cmd, args, options)); } catch (e) { return Promise.reject(e); }
  }

  // The enclosing page delivers events by name; one failing handler must not starve the rest.
  Object.defineProperty(window, '__fire', {
    configurable: true,
    writable: true,
    value(name, payload) {
      const list = (listeners.get(name) || []).slice();
      for (const h of list) {
        try { h({ event: name, payload }); } catch (e) { console.error(e); }
      }
    },
  });

  window.__APP__ = {
    core: { invoke },
    event: { listen, once: listen, emit, emitTo: () => done() },
    window: {
      getCurrentWindow: () => win,
      getAllWindows: () => Promise.resolve([]),
      currentMonitor: () => Promise.resolve(null),
      primaryMonitor: () => Promise.resolve(null),
      availableMonitors: () => Promise.resolve([]),
    },
    dpi: { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition },
    app: { getVersion: () => Promise.resolve(''), getName: () => Promise.resolve('Mireloquin') },
  };
  if (studio) window.__studio = true;
  document.documentElement.classList.add('framed');
})();
