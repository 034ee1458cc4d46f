// The service side of the spectating socket /ws/watch for page tests: hello after auth, pong on a
// settable clock offset, pub/sub routing of cursor packets (wrapped with the publisher's id) and
// of st/meta (with ch and id), chat echoed with a message id, and scripted replies.
//   svc.watch.hello     the hello's fields ({ batch_ms, max_hz }; {} sends neither)
//   svc.watch.offset    ms the service's clock runs ahead of this machine's
//   svc.watch.onAuth    (user, socket) -> messages to send after hello (subbed, chatlog ...)
//   svc.watch.script    t -> list of replies sent once each instead of routing ({ t: 'err', ... })
//   svc.watch.send(ch, message)   to every socket watching ch (and its publishers for chat)
//   svc.watch.drop()    closes every /ws/watch socket (the pages reconnect)
//   svc.watch.packets   the binary frames publishers sent: { from, ch, bytes }
//   svc.watch.sockets   { user, pub, subs: Map ch -> { src, peek } }

// The watch state of a service, made on first use (a test may set it up before any socket).
export function watchState(svc) { return svc.watch || (svc.watch = makeState(svc)); }

export function serveWatch(svc, s) {
  const w = watchState(svc);
  const sock = { s, user: null, pub: '', subs: new Map() };
  w.sockets.push(sock);
  const send = (m) => { if (s.ws.readyState === 1) s.ws.send(typeof m === 'string' || m instanceof Uint8Array ? m : JSON.stringify(m)); };
  sock.send = send;
  s.ws.on('close', () => { w.sockets = w.sockets.filter((x) => x !== sock); });
  s.ws.on('message', (data, isBinary) => {
    if (isBinary) {
      if (!sock.user || !sock.pub) return;
      const bytes = new Uint8Array(data);
      w.packets.push({ from: sock.user.id, ch: sock.pub, bytes });
      const wrapped = new Uint8Array(5 + bytes.length);
      wrapped[0] = 1;
      new DataView(wrapped.buffer).setUint32(1, sock.user.id >>> 0, true);
      wrapped.set(bytes, 5);
      for (const x of watchersOf(w, sock.pub, sock.user.id)) x.send(wrapped);
      return;
    }
    let m;
    try { m = JSON.parse(data.toString()); } catch (e) { return; }
    const scripted = w.script[m.t];
    if (scripted && scripted.length) { send(scripted.shift()); return; }
    if (m.t === 'auth') {
      sock.user = svc.state.users[m.token] || null;
      if (!sock.user) { s.ws.close(4001, 'not signed in'); return; }
      send(Object.assign({ t: 'hello' }, w.hello));
      for (const x of (w.onAuth && w.onAuth(sock.user, sock)) || []) send(x);
      return;
    }
    if (!sock.user) return;
    if (m.t === 'ping') send({ t: 'pong', c: m.c, s: Date.now() + w.offset });
    else if (m.t === 'pub') sock.pub = String(m.ch || '');
    else if (m.t === 'unpub') sock.pub = '';
    else if (m.t === 'sub') {
      sock.subs.set(String(m.ch), { src: m.src || 0, peek: !!m.peek });
      send({ t: 'subbed', ch: m.ch, ids: publishersOf(w, m.ch), mod: m.ch === 'user:' + sock.user.id, chat: w.chatOn, slow: 0 });
    } else if (m.t === 'unsub') sock.subs.delete(String(m.ch));
    else if ((m.t === 'st' || m.t === 'meta') && sock.pub) {
      const out = Object.assign({}, m, { ch: sock.pub, id: sock.user.id });
      for (const x of watchersOf(w, sock.pub, sock.user.id)) x.send(out);
    } else if (m.t === 'chat') {
      const line = { t: 'chat', ch: m.ch, mid: ++w.mid, uid: sock.user.id, name: sock.user.username, text: String(m.text || ''), at: Date.now() + w.offset };
      w.chat.push(line);
      w.send(m.ch, line);
    } else if (m.t === 'chatmod') {
      w.mods.push(Object.assign({ by: sock.user.id }, m));
      if (m.act === 'del') w.send(m.ch, { t: 'chatdel', ch: m.ch, mid: m.mid });
      else if (m.act === 'mute') w.send(m.ch, { t: 'chatmuted', ch: m.ch, uid: m.uid, until: m.ms ? Date.now() + w.offset + m.ms : 0 });
    }
  });
}

function makeState(svc) {
  const w = {
    hello: { batch_ms: 250, max_hz: 120 }, offset: 0, onAuth: null, script: {}, chatOn: true,
    sockets: [], packets: [], chat: [], mods: [], mid: 0,
    send(ch, m) {
      for (const x of w.sockets) if (x.subs.has(ch) || x.pub === ch || (x.user && ch === 'user:' + x.user.id)) x.send(m);
    },
    watchers(userId, names) {
      for (const x of w.sockets) if (x.user && x.user.id === userId) x.send({ t: 'watchers', n: names.length, names, log: false });
    },
    drop() { for (const x of w.sockets) x.s.ws.terminate(); },
  };
  void svc;
  return w;
}

const publishersOf = (w, ch) => w.sockets.filter((x) => x.pub === ch && x.user).map((x) => x.user.id);
function watchersOf(w, ch, from) {
  return w.sockets.filter((x) => { const sub = x.subs.get(ch); return sub && (!sub.src || sub.src === from); });
}
