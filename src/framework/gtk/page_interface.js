// The page interface, injected at document start into every frame of the app's own origin.
// LABEL is the window's label, filled in by the native side for each web view.
(function (LABEL) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__appDeliver')) return;

  // Not location.origin: URL rules give custom schemes an opaque origin, and engines differ.
  var ORIGIN = location.protocol + '//' + location.host;
  // Pages may replace fetch or JSON later; calls keep using the originals.
  var realFetch = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var listeners = new Map();
  var nextListener = 1;
  var shortcutHandlers = new Map();

  function post(path, body, headers) {
    return realFetch(ORIGIN + path, { method: 'POST', body: body, headers: headers, cache: 'no-store', referrerPolicy: 'same-origin' })
      .then(function (r) {
        var kind = r.headers.get('x-app-reply');
        if (kind === 'json') return r.text().then(function (t) { return t ? parse(t) : null; });
        if (kind === 'bytes') return r.arrayBuffer();
        return r.text().then(function (t) { throw t; });
      }, function (e) { throw String(e && e.message || e); });
  }

  function call(op, args) {
    return post('/__app/call/' + encodeURIComponent(op), stringify(args || {}), { 'content-type': 'application/json' });
  }

  // By tag, not instanceof: buffers made in another frame count too.
  function isBytes(v) { return Object.prototype.toString.call(v) === '[object ArrayBuffer]' || ArrayBuffer.isView(v); }

  function invoke(cmd, args, options) {
    var headers = {};
    var given = options && options.headers;
    if (given) {
      if (typeof Headers !== 'undefined' && given instanceof Headers) given.forEach(function (v, k) { headers[k] = v; });
      else Object.keys(given).forEach(function (k) { headers[k] = String(given[k]); });
    }
    return Promise.resolve(args).then(function (a) {
      // A Blob body would bring the UI process down: send its bytes instead.
      if (typeof Blob !== 'undefined' && a instanceof Blob) return a.arrayBuffer();
      return a;
    }).then(function (a) {
      var body;
      if (isBytes(a)) {
        headers['content-type'] = 'application/octet-stream';
        body = a;
      } else {
        headers['content-type'] = 'application/json';
        body = stringify(a === undefined ? {} : a);
      }
      return post('/__app/invoke/' + encodeURIComponent(String(cmd)), body, headers);
    });
  }

  function deliver(message) {
    var set = listeners.get(message.event);
    if (set) {
      Array.from(set.values()).forEach(function (handler) {
        try { handler({ event: message.event, payload: message.payload }); } catch (e) { console.error(e); }
      });
    }
    if (message.event === 'global-shortcut://pressed' && message.payload) {
      var h = shortcutHandlers.get(message.payload.shortcut);
      if (h) {
        try { h({ shortcut: message.payload.shortcut, state: message.payload.state }); } catch (e) { console.error(e); }
      }
    }
    // Same-origin child frames hear every event too; other origins throw and are skipped.
    for (var i = 0; i < window.frames.length; i++) {
      try {
        var f = window.frames[i];
        if (f.__appDeliver) f.__appDeliver(message);
      } catch (e) { /* another origin */ }
    }
  }
  Object.defineProperty(window, '__appDeliver', { value: deliver, writable: false, configurable: false, enumerable: false });

  function listen(name, handler) {
    if (typeof handler !== 'function') return Promise.reject('a listener must be a function');
    var id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(function unlisten() {
      var set = listeners.get(name);
      if (set) set.delete(id);
    });
  }

  function once(name, handler) {
    var stop = null;
    return listen(name, function (e) {
      if (stop) stop();
      handler(e);
    }).then(function (u) { stop = u; return u; });
  }

  function emit(name, payload) {
    return call0('/__app/emit', { event: name, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, name, payload) {
    var label = typeof target === 'string' ? target : target && target.label;
    return call0('/__app/emit', { event: name, payload: payload === undefined ? null : payload, target: String(label) });
  }

  function call0(path, args) {
    return post(path, stringify(args), { 'content-type': 'application/json' }).then(function () {});
  }

  // Units.
  function LogicalSize(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
  LogicalSize.prototype.toPhysical = function (s) { return new PhysicalSize(Math.round(this.width * s), Math.round(this.height * s)); };
  function PhysicalSize(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
  PhysicalSize.prototype.toLogical = function (s) { return new LogicalSize(this.width / s, this.height / s); };
  function LogicalPosition(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
  LogicalPosition.prototype.toPhysical = function (s) { return new PhysicalPosition(Math.round(this.x * s), Math.round(this.y * s)); };
  function PhysicalPosition(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
  PhysicalPosition.prototype.toLogical = function (s) { return new LogicalPosition(this.x / s, this.y / s); };

  function toPosition(p) { return p ? new PhysicalPosition(p.x, p.y) : p; }
  function toSize(s) { return s ? new PhysicalSize(s.width, s.height) : s; }
  function toMonitor(m) {
    if (!m) return null;
    return {
      name: m.name,
      position: toPosition(m.position),
      size: toSize(m.size),
      workArea: { position: toPosition(m.workArea.position), size: toSize(m.workArea.size) },
      scaleFactor: m.scaleFactor
    };
  }

  function AppWindow(label) { this.label = label; }
  var W = AppWindow.prototype;
  function wcall(self, op, args) {
    args = args || {};
    args.label = self.label;
    return call('window.' + op, args);
  }
  function action(op) { return function () { return wcall(this, op).then(function () {}); }; }
  function query(op, convert) {
    return function () { return wcall(this, op).then(convert || function (v) { return v; }); };
  }
  W.show = action('show');
  W.hide = action('hide');
  W.close = action('close');
  W.minimize = action('minimize');
  W.unminimize = action('unminimize');
  W.setFocus = action('set_focus');
  W.toggleMaximize = action('toggle_maximize');
  W.startDragging = action('start_dragging');
  W.setFullscreen = function (on) { return wcall(this, 'set_fullscreen', { value: !!on }).then(function () {}); };
  W.setIgnoreCursorEvents = function (on) { return wcall(this, 'set_ignore_cursor_events', { value: !!on }).then(function () {}); };
  W.setPosition = function (p) {
    return wcall(this, 'set_position', { x: p.x, y: p.y, logical: p.type === 'Logical' || p instanceof LogicalPosition }).then(function () {});
  };
  W.setSize = function (s) {
    return wcall(this, 'set_size', { width: s.width, height: s.height, logical: s.type === 'Logical' || s instanceof LogicalSize }).then(function () {});
  };
  W.outerPosition = query('outer_position', toPosition);
  W.innerPosition = query('inner_position', toPosition);
  W.outerSize = query('outer_size', toSize);
  W.innerSize = query('inner_size', toSize);
  W.scaleFactor = query('scale_factor');
  W.isVisible = query('is_visible');
  W.isFocused = query('is_focused');
  W.isFullscreen = query('is_fullscreen');
  W.isMaximized = query('is_maximized');
  W.isMinimized = query('is_minimized');
  W.isDecorated = query('is_decorated');
  W.isResizable = query('is_resizable');
  W.isAlwaysOnTop = query('is_always_on_top');
  W.title = query('title');
  W.theme = query('theme');
  W.listen = function (name, handler) { return listen(name, handler); };
  W.once = function (name, handler) { return once(name, handler); };
  W.emit = function (name, payload) { return emit(name, payload); };
  W.emitTo = function (target, name, payload) { return emitTo(target, name, payload); };
  // Window events reach only the window they are about.
  W.onMoved = function (handler) {
    return listen('window://moved', function (e) { handler({ event: e.event, payload: toPosition(e.payload) }); });
  };
  W.onResized = function (handler) {
    return listen('window://resized', function (e) { handler({ event: e.event, payload: toSize(e.payload) }); });
  };
  W.onFocusChanged = function (handler) { return listen('window://focus', handler); };

  var current = new AppWindow(LABEL);

  function Webview(label) { this.label = label; this.window = new AppWindow(label); }
  Webview.prototype.position = function () { return call('webview.position', { label: this.label }).then(toPosition); };
  Webview.prototype.size = function () { return call('webview.size', { label: this.label }).then(toSize); };

  // POSIX paths, computed in the page.
  function normalize(p) {
    p = String(p);
    var abs = p.charAt(0) === '/';
    var out = [];
    p.split('/').forEach(function (part) {
      if (!part || part === '.') return;
      if (part === '..') {
        if (out.length && out[out.length - 1] !== '..') out.pop();
        else if (!abs) out.push('..');
      } else out.push(part);
    });
    var s = (abs ? '/' : '') + out.join('/');
    return s || (abs ? '/' : '.');
  }
  function basename(p, ext) {
    var s = normalize(p);
    var b = s === '/' ? '' : s.slice(s.lastIndexOf('/') + 1);
    if (ext && b.endsWith(ext)) b = b.slice(0, b.length - ext.length);
    return b;
  }
  function dirname(p) {
    var s = normalize(p);
    var i = s.lastIndexOf('/');
    if (i < 0) return '.';
    return i === 0 ? '/' : s.slice(0, i);
  }
  function extname(p) {
    var b = basename(p);
    var i = b.lastIndexOf('.');
    return i <= 0 ? '' : b.slice(i + 1);
  }
  var path = {
    sep: function () { return '/'; },
    delimiter: function () { return ':'; },
    normalize: function (p) { return Promise.resolve(normalize(p)); },
    join: function () { return Promise.resolve(normalize(Array.prototype.slice.call(arguments).filter(Boolean).join('/'))); },
    resolve: function () {
      var parts = Array.prototype.slice.call(arguments).map(String);
      var acc = '';
      for (var i = parts.length - 1; i >= 0 && acc.charAt(0) !== '/'; i--) acc = parts[i] + (acc ? '/' + acc : '');
      return Promise.resolve(normalize(acc.charAt(0) === '/' ? acc : '/' + acc));
    },
    basename: function (p, ext) { return Promise.resolve(basename(p, ext)); },
    dirname: function (p) { return Promise.resolve(dirname(p)); },
    extname: function (p) { return Promise.resolve(extname(p)); },
    isAbsolute: function (p) { return Promise.resolve(String(p).charAt(0) === '/'); }
  };

  function shortcutList(s) { return Array.isArray(s) ? s : [s]; }
  var globalShortcut = {
    register: function (shortcuts, handler) {
      return shortcutList(shortcuts).reduce(function (p, s) {
        return p.then(function () {
          return call('global_shortcut.register', { shortcut: String(s) }).then(function (canonical) {
            if (typeof handler === 'function') shortcutHandlers.set(canonical, handler);
          });
        });
      }, Promise.resolve());
    },
    unregister: function (shortcuts) {
      return shortcutList(shortcuts).reduce(function (p, s) {
        return p.then(function () {
          return call('global_shortcut.unregister', { shortcut: String(s) }).then(function (canonical) {
            shortcutHandlers.delete(canonical);
          });
        });
      }, Promise.resolve());
    },
    isRegistered: function (s) { return call('global_shortcut.is_registered', { shortcut: String(s) }); }
  };

  // Things made natively and held by number until closed (or until the window goes).
  function Resource(rid) { this.rid = rid; }
  Resource.prototype.close = function () { return call('resources.close', { rid: this.rid }).then(function () {}); };
  function extend(Child) { Child.prototype = Object.create(Resource.prototype); Child.prototype.constructor = Child; return Child; }

  function byteList(v) {
    if (Object.prototype.toString.call(v) === '[object ArrayBuffer]') return Array.from(new Uint8Array(v));
    if (ArrayBuffer.isView(v)) return Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    return Array.from(v || []);
  }

  var Image = extend(function Image(rid, width, height) { Resource.call(this, rid); this.width = width; this.height = height; });
  function toImage(v) { return new Image(v.rid, v.width, v.height); }
  Image.new = function (rgba, width, height) {
    return call('image.new', { bytes: byteList(rgba), width: width, height: height }).then(toImage);
  };
  Image.fromBytes = function (bytes) {
    return Promise.resolve(bytes).then(function (b) {
      if (typeof Blob !== 'undefined' && b instanceof Blob) return b.arrayBuffer();
      return b;
    }).then(function (b) { return call('image.from_bytes', { bytes: byteList(b) }); }).then(toImage);
  };
  Image.prototype.rgba = function () { return call('image.rgba', { rid: this.rid }).then(function (b) { return new Uint8Array(b); }); };
  Image.prototype.size = function () { return call('image.size', { rid: this.rid }); };
  function imageRid(icon) {
    if (icon === undefined || icon === null) return Promise.resolve(undefined);
    if (icon instanceof Image) return Promise.resolve(icon.rid);
    return Image.fromBytes(icon).then(function (img) { return img.rid; });
  }

  // Menus: what a chosen item does runs in the page that made it.
  var menuActions = new Map();
  var MenuItem = extend(function MenuItem(v) {
    Resource.call(this, v.rid); this.id = v.id; this.kind = v.kind;
  });
  function makeItem(kind, opts) {
    opts = opts || {};
    return call('menu.new_item', { kind: kind, id: opts.id, text: opts.text, enabled: opts.enabled, checked: opts.checked })
      .then(function (v) {
        if (typeof opts.action === 'function') menuActions.set(v.rid, opts.action);
        return kind === 'check' ? new CheckMenuItem(v) : new MenuItem(v);
      });
  }
  MenuItem.new = function (opts) { return makeItem('item', opts); };
  function itemGet(self, key) { return call('menu.item_get', { rid: self.rid }).then(function (v) { return v[key]; }); }
  function itemSet(self, key, value) {
    var args = { rid: self.rid };
    args[key] = value;
    return call('menu.item_set', args).then(function () {});
  }
  MenuItem.prototype.text = function () { return itemGet(this, 'text'); };
  MenuItem.prototype.setText = function (t) { return itemSet(this, 'text', String(t)); };
  MenuItem.prototype.isEnabled = function () { return itemGet(this, 'enabled'); };
  MenuItem.prototype.setEnabled = function (on) { return itemSet(this, 'enabled', !!on); };
  var CheckMenuItem = extend(function CheckMenuItem(v) { MenuItem.call(this, v); });
  CheckMenuItem.prototype = Object.create(MenuItem.prototype);
  CheckMenuItem.prototype.constructor = CheckMenuItem;
  CheckMenuItem.new = function (opts) { return makeItem('check', opts); };
  CheckMenuItem.prototype.isChecked = function () { return itemGet(this, 'checked'); };
  CheckMenuItem.prototype.setChecked = function (on) { return itemSet(this, 'checked', !!on); };
  var PredefinedMenuItem = {
    new: function (opts) {
      var item = opts && opts.item;
      if (item !== 'Separator') return Promise.reject('only the separator is a predefined item here');
      return makeItem('separator', {});
    }
  };
  function itemRids(items) {
    return Promise.all((items || []).map(function (i) {
      if (i instanceof MenuItem) return i;
      if (i && i.item === 'Separator') return PredefinedMenuItem.new(i);
      return i && i.checked !== undefined ? CheckMenuItem.new(i) : MenuItem.new(i);
    })).then(function (list) { return list.map(function (i) { return i.rid; }); });
  }
  var Menu = extend(function Menu(rid) { Resource.call(this, rid); });
  Menu.new = function (opts) {
    return itemRids(opts && opts.items).then(function (rids) { return call('menu.new', { items: rids }); })
      .then(function (v) { return new Menu(v.rid); });
  };
  Menu.prototype.append = function (items) {
    var self = this;
    return itemRids(Array.isArray(items) ? items : [items]).then(function (rids) {
      return call('menu.append', { rid: self.rid, items: rids });
    }).then(function () {});
  };
  Menu.prototype.remove = function (item) { return call('menu.remove', { rid: this.rid, item: item.rid }).then(function () {}); };
  Menu.prototype.items = function () {
    return call('menu.items', { rid: this.rid }).then(function (list) {
      return list.map(function (v) { return v.kind === 'check' ? new CheckMenuItem(v) : new MenuItem(v); });
    });
  };
  Menu.prototype.popup = function () { return call('menu.popup', { rid: this.rid, label: LABEL }).then(function () {}); };
  listen('app://menu-event', function (e) {
    var action = menuActions.get(e.payload.rid);
    if (action) action(e.payload.id);
  });

  var trayActions = new Map();
  var TrayIcon = extend(function TrayIcon(rid, id) { Resource.call(this, rid); this.id = id; });
  TrayIcon.new = function (opts) {
    opts = opts || {};
    return imageRid(opts.icon).then(function (icon) {
      return call('tray.new', { id: opts.id, icon: icon, menu: opts.menu ? opts.menu.rid : undefined, tooltip: opts.tooltip });
    }).then(function (v) {
      if (typeof opts.action === 'function') trayActions.set(v.id, opts.action);
      return new TrayIcon(v.rid, v.id);
    });
  };
  TrayIcon.getById = function (id) {
    return call('tray.get_by_id', { id: String(id) }).then(function (v) { return v ? new TrayIcon(v.rid, v.id) : null; });
  };
  TrayIcon.removeById = function (id) {
    trayActions.delete(String(id));
    return call('tray.remove_by_id', { id: String(id) }).then(function () {});
  };
  TrayIcon.prototype.setTooltip = function (t) { return call('tray.set_tooltip', { rid: this.rid, tooltip: String(t || '') }).then(function () {}); };
  TrayIcon.prototype.setMenu = function (m) { return call('tray.set_menu', { rid: this.rid, menu: m ? m.rid : undefined }).then(function () {}); };
  TrayIcon.prototype.setIcon = function (icon) {
    var self = this;
    return imageRid(icon).then(function (rid) { return call('tray.set_icon', { rid: self.rid, icon: rid }); }).then(function () {});
  };
  listen('app://tray-event', function (e) {
    var action = trayActions.get(e.payload.id);
    if (action) action(e.payload);
  });

  // An update the feed offers; its download reports to onEvent as Started, Progress, Finished.
  var nextChannel = 1;
  var Update = extend(function Update(v) {
    Resource.call(this, v.rid);
    this.available = true;
    this.version = v.version;
    this.currentVersion = v.currentVersion;
    this.body = v.body;
    this.date = v.date;
  });
  function withProgress(op, self, onEvent) {
    var channel = 'app://update-progress/' + (nextChannel++);
    var stop = null;
    return listen(channel, function (e) { if (typeof onEvent === 'function') onEvent(e.payload); })
      .then(function (u) { stop = u; return call(op, { rid: self.rid, channel: channel }); })
      .then(function (v) { stop(); return v; }, function (e) { if (stop) stop(); throw e; });
  }
  Update.prototype.download = function (onEvent) { return withProgress('updater.download', this, onEvent).then(function () {}); };
  Update.prototype.install = function () { return call('updater.install', { rid: this.rid }).then(function () {}); };
  Update.prototype.downloadAndInstall = function (onEvent) {
    return withProgress('updater.download_and_install', this, onEvent).then(function () {});
  };
  var updater = {
    check: function () { return call('updater.check').then(function (v) { return v ? new Update(v) : null; }); }
  };

  window.__APP__ = {
    core: { invoke: invoke },
    event: { listen: listen, once: once, emit: emit, emitTo: emitTo },
    window: {
      getCurrentWindow: function () { return current; },
      getAllWindows: function () {
        return call('window.all').then(function (labels) { return labels.map(function (l) { return new AppWindow(l); }); });
      },
      currentMonitor: function () { return call('window.current_monitor', { label: LABEL }).then(toMonitor); },
      primaryMonitor: function () { return call('window.primary_monitor').then(toMonitor); },
      availableMonitors: function () { return call('window.available_monitors').then(function (ms) { return ms.map(toMonitor); }); },
      monitorFromPoint: function (x, y) { return call('window.monitor_from_point', { x: x, y: y }).then(toMonitor); },
      cursorPosition: function () { return call('window.cursor_position').then(toPosition); },
      Window: AppWindow
    },
    webview: {
      getCurrentWebview: function () { return new Webview(LABEL); },
      getAllWebviews: function () {
        return call('webview.all').then(function (labels) { return labels.map(function (l) { return new Webview(l); }); });
      }
    },
    dpi: { LogicalSize: LogicalSize, PhysicalSize: PhysicalSize, LogicalPosition: LogicalPosition, PhysicalPosition: PhysicalPosition },
    app: {
      getVersion: function () { return call('app.version'); },
      getName: function () { return call('app.name'); },
      getFrameworkVersion: function () { return call('app.framework_version'); },
      getIdentifier: function () { return call('app.identifier'); },
      getBundleType: function () { return call('app.bundle_type'); }
    },
    path: path,
    image: { Image: Image },
    menu: { Menu: Menu, MenuItem: MenuItem, CheckMenuItem: CheckMenuItem, PredefinedMenuItem: PredefinedMenuItem },
    tray: { TrayIcon: TrayIcon },
    resources: { Resource: Resource, close: function (rid) { return call('resources.close', { rid: rid }).then(function () {}); } },
    globalShortcut: globalShortcut,
    updater: updater
  };

  // A press on an element marked data-drag-region moves the window, as a title bar would.
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !e.target || !e.target.hasAttribute || !e.target.hasAttribute('data-drag-region')) return;
    e.preventDefault();
    call('window.start_dragging', { label: LABEL });
  }, true);
})
