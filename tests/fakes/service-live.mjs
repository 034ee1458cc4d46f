// The fake service's live link (/ws): an `auth` with a token the service knows is answered with
// `hello` (the user's id, the playing interval and whether deltas are taken, from svc.live);
// any other first word, or an unknown token, closes the socket with 4001 as the service does.
// Everything the page sends stays in svc.wsMessages; svc.push('/ws', ...) still reaches it.
export function liveDefaults() {
  return { rate: 50, delta: true };
}

export function attachLive(svc, s) {
  if (!svc.live) svc.live = liveDefaults();
  let signed = false;
  s.ws.on('message', (data) => {
    if (signed) return;
    let m = null;
    try { m = JSON.parse(data.toString()); } catch (e) { m = null; }
    const user = m && m.t === 'auth' && typeof m.token === 'string' ? svc.state.users[m.token] : null;
    if (!user) { s.ws.close(4001, 'signed out'); return; }
    signed = true;
    s.user = user;
    const hello = { t: 'hello', me: user.id };
    if (svc.live.rate != null) hello.rate = svc.live.rate;
    if (svc.live.delta != null) hello.delta = svc.live.delta;
    s.ws.send(JSON.stringify(hello));
  });
}
