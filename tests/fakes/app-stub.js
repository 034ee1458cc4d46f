// A stand-in for the page interface the program injects (window.__APP__), for pages under test in
// jsdom or Chromium. It bridges every call to the test through window.__APP_STUB_HOST__:
//   host.label                the window's label
//   host.call(kind, data)     -> Promise of {ok: true, value} or {ok: false, error: text}
//     kinds: 'invoke' {cmd, args, opts}, 'emit' {name, payload}, 'emitTo' {label, name, payload},
//            'window' {method, args}
// The test delivers events by calling window.__APP_STUB_DELIVER__(name, payload).
// Installed only when no page interface exists, as the program's substitutes are.
(function installAppStub() {
  if (window.__APP__) return;
  const host = window.__APP_STUB_HOST__;
  if (!host || typeof host.call !== 'function') return;
  const listeners = new Map();
  const send = (kind, data) => Promise.resolve(host.call(kind, data)).then((r) => {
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
  const win = { label: host.label };
  for (const method of ['minimize', 'toggleMaximize', 'startDragging', 'show', 'hide', 'setFocus']) {
    win[method] = (...args) => send('window', { method, args });
  }
  window.__APP__ = {
    core: {
      invoke(cmd, args, opts) {
        return send('invoke', { cmd: String(cmd), args: args === undefined ? {} : args, opts: opts || null });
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
    window: { getCurrentWindow: () => win },
    app: { getVersion: () => Promise.resolve(host.version || '0.0.0'), getName: () => Promise.resolve('Mireloquin') },
  };
})();
