// Links of the program's own scheme (mireloquin://...) opened in the hub. The native side keeps
// one waiting link; the page takes it on every deep-link event and once after load.
(function deepLinks() {
  const UNKNOWN = 'That link is not one the app knows: is the app up to date?';
  const NOT_SHARED = 'That replay is not shared with you, or it is not there any more.';
  // A hook of a page part that is not loaded is skipped without a message.
  const hook = (name, member) => {
    const h = window[name];
    return h && typeof h[member] === 'function' ? h[member].bind(h) : null;
  };
  const call = (name, member, arg) => {
    const f = hook(name, member);
    return f ? f(arg) : undefined;
  };
  const quiet = (p) => p.catch(() => null);
  const bearer = () => {
    const t = Auth.token;
    return t ? { Authorization: 'Bearer ' + t } : {};
  };

  async function watch(code) {
    const info = await quiet(Auth.api('/api/watch/' + encodeURIComponent(code)));
    if (info && ['countdown', 'live', 'judging'].includes(info.status)) {
      await call('__spectate', 'watch', code);
      return;
    }
    const card = await quiet(Auth.api('/api/recordings/of/duel/' + encodeURIComponent(code)));
    if (card && typeof card === 'object') await call('__spectateReplay', 'openRec', { card });
    else await call('__spectateReplay', 'open', code);
  }

  async function replayFile(id, key) {
    const base = CONFIG.BACKEND_URL + '/api/replays/' + id;
    const query = key ? '?k=' + encodeURIComponent(key) : '';
    let desc = null;
    try {
      const r = await fetch(base + query, { headers: bearer() });
      desc = r.ok ? await r.json() : null;
    } catch (e) { desc = null; }
    let bytes;
    try {
      const r = await fetch(base + '/download' + query, { headers: bearer() });
      if (!r.ok) throw new Error(NOT_SHARED);
      bytes = new Uint8Array(await r.arrayBuffer());
    } catch (e) { throw new Error(NOT_SHARED); }
    const replay = desc && desc.replay && typeof desc.replay === 'object' ? desc.replay : {};
    const clip = replay.clip && typeof replay.clip === 'object' ? replay.clip : null;
    await call('__spectateReplay', 'openOsr', {
      bytes, savedId: id, key,
      part: clip ? [clip.from, clip.to] : null,
      name: clip && clip.name ? String(clip.name) : '',
      whole: clip && clip.whole != null ? clip.whole : null,
      uid: replay.user && replay.user.id != null ? replay.user.id : 0,
    });
  }

  async function route(link) {
    const rest = String(link == null ? '' : link).trim().replace(/^mireloquin:\/\//i, '');
    const cut = rest.search(/[?#]/);
    const path = (cut < 0 ? rest : rest.slice(0, cut)).replace(/\/+$/, '');
    const query = cut >= 0 && rest[cut] === '?' ? rest.slice(cut + 1).split('#')[0] : '';
    const k = new URLSearchParams(query).get('k');
    let m;
    if ((m = /^watch\/u\/(\d+)$/i.exec(path))) return call('__spectate', 'player', Number(m[1]));
    if ((m = /^watch\/([A-Za-z0-9-]{3,40})$/i.exec(path))) return watch(m[1].toUpperCase());
    if ((m = /^rec\/(\d+)$/i.exec(path))) return call('__spectateReplay', 'openRec', { id: Number(m[1]) });
    if ((m = /^rp\/([A-Za-z0-9]{8,24})$/i.exec(path))) return call('__spectateReplay', 'openRec', { token: m[1] });
    if ((m = /^replay\/(\d+)$/i.exec(path))) {
      return replayFile(Number(m[1]), k && /^[A-Za-z0-9]{1,40}$/.test(k) ? k : '');
    }
    sayToast(UNKNOWN, true);
    return undefined;
  }

  function open(link) {
    return Promise.resolve().then(() => route(link)).catch((e) => { sayToast(errText(e), true); });
  }
  window.__deepLink = { open };

  const take = () => appInvoke('deep_link_take', {}).then((link) => {
    if (typeof link === 'string' && link !== '') return open(link);
    return undefined;
  }, () => {});
  appListen('deep-link', take);
  const later = () => setTimeout(take, 600);
  if (document.readyState === 'complete') later();
  else window.addEventListener('load', later, { once: true });
})();
