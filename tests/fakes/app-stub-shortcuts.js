// The page interface's global shortcuts for the stand-in of app-stub.js (appended to it): every
// register, unregister and query goes to the bus as the command the program's framework uses
// (`global_shortcut.register` and so on, answered by tests/fakes/shortcuts.mjs); a press comes
// back as the event `global-shortcut://pressed` {shortcut, state} to the registering window.
(function installShortcutStub() {
  const app = window.__APP__;
  if (!app || app.globalShortcut || !app.core || !app.event) return;
  const handlers = new Map();
  const list = (s) => (Array.isArray(s) ? s : [s]);
  app.event.listen('global-shortcut://pressed', (e) => {
    const p = e && e.payload;
    const h = p && handlers.get(p.shortcut);
    if (h) { try { h({ shortcut: p.shortcut, state: p.state }); } catch (err) { setTimeout(() => { throw err; }); } }
  });
  app.globalShortcut = {
    register(shortcuts, handler) {
      return list(shortcuts).reduce((p, s) => p.then(() => app.core.invoke('global_shortcut.register', { shortcut: String(s) })
        .then((canonical) => { if (typeof handler === 'function') handlers.set(canonical, handler); })), Promise.resolve());
    },
    unregister(shortcuts) {
      return list(shortcuts).reduce((p, s) => p.then(() => app.core.invoke('global_shortcut.unregister', { shortcut: String(s) })
        .then((canonical) => { handlers.delete(canonical); })), Promise.resolve());
    },
    isRegistered(s) { return app.core.invoke('global_shortcut.is_registered', { shortcut: String(s) }); },
  };
})();
