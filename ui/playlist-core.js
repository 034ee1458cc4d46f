// The active playlist (PL), shared by every window of the program: which playlist the player
// plays from, where they are in it, and the step to the map after or before.
// Page storage: `active_playlist` {code, title}, `playlist_map` (beatmap id of the map the player
// is on) and `playlist_pos` (its index, for when the map is not in the kept answer).
// The playlist overlay loads this script too; the hub's `__playlistStep` lives at the end.
(function () {
  const KEEP_MS = 60000;
  const KEYS = ['active_playlist', 'playlist_map', 'playlist_pos'];
  // code -> {at, data}: the service's answer, kept for a minute so that every window and every
  // redraw does not ask again.
  const kept = new Map();
  const asking = new Map();

  function changed() {
    let ev;
    try { ev = new CustomEvent('active-playlist', { detail: { active: active() } }); }
    catch (e) { ev = new Event('active-playlist'); }
    window.dispatchEvent(ev);
  }

  function active() {
    const v = storeJson('active_playlist');
    if (!v || v.code == null || v.code === '' || typeof v.code === 'object') return null;
    return { code: String(v.code), title: v.title == null ? '' : String(v.title) };
  }

  function activate(code, title) {
    const before = active();
    if (code == null || code === '') {
      storeDel('active_playlist');
      storeDel('playlist_map');
      storeDel('playlist_pos');
      if (before) changed();
      return;
    }
    const c = String(code);
    storeSet('active_playlist', JSON.stringify({ code: c, title: title == null ? '' : String(title) }));
    if (!before || before.code !== c) {
      storeDel('playlist_map');
      storeDel('playlist_pos');
    }
    // A playlist and a room are never active together.
    if (typeof window.__setActiveRoom === 'function') {
      try { window.__setActiveRoom(''); } catch (e) { /* the room keeps its own state */ }
    } else if (storeGet('active_room')) {
      U.writeActiveRoom('');
    }
    changed();
  }

  const ids = (maps) => maps.map((m) => String(m && m.beatmap_id)).join(',');

  function load() {
    const a = active();
    if (!a || !Auth.token) return Promise.resolve(null);
    const k = kept.get(a.code);
    if (k && Date.now() - k.at < KEEP_MS) return Promise.resolve(k.data);
    if (asking.has(a.code)) return asking.get(a.code);
    const p = Auth.api('/api/playlists/' + encodeURIComponent(a.code)).then((r) => {
      const data = {
        title: r && r.title != null && r.title !== '' ? String(r.title) : a.title,
        maps: r && Array.isArray(r.maps) ? r.maps.filter((m) => m && typeof m === 'object') : [],
      };
      const old = kept.get(a.code);
      kept.set(a.code, { at: Date.now(), data });
      // The service may have put the maps in another order since the last answer.
      if (old && ids(old.data.maps) !== ids(data.maps)) changed();
      return data;
    }).finally(() => { asking.delete(a.code); });
    asking.set(a.code, p);
    return p;
  }

  function storedIndex() {
    const text = storeGet('playlist_pos');
    if (text == null || text === '') return -1;
    const n = Number(text);
    return Number.isInteger(n) && n >= 0 ? n : -1;
  }

  function pos() {
    const a = active();
    if (!a) return -1;
    const k = kept.get(a.code);
    const mapId = Number(storeGet('playlist_map'));
    if (k && mapId > 0) {
      const i = k.data.maps.findIndex((m) => Number(m.beatmap_id) === mapId);
      if (i >= 0) return i;
    }
    return storedIndex();
  }

  // Opens the map after (1) or before (-1) the current one. Resolves {at, total, map} once osu!
  // has it, {end: true, at, total} at either end (nothing opened), null without an active
  // playlist; rejects with the reason when the playlist or the map could not be opened.
  async function step(dir, opts) {
    const d = Number(dir) < 0 ? -1 : 1;
    const data = await load();
    if (!data) return null;
    const total = data.maps.length;
    const at = pos();
    const next = at < 0 ? (d > 0 ? 0 : -1) : at + d;
    if (next < 0 || next >= total) return { end: true, at, total };
    const map = data.maps[next];
    await U.playMap(map.beatmap_id, map.beatmapset_id, opts);
    storeSet('playlist_map', String(Number(map.beatmap_id) || 0));
    storeSet('playlist_pos', String(next));
    changed();
    return { at: next, total, map };
  }

  window.addEventListener('storage', (e) => {
    if (!e) return;
    if (e.key === 'token') kept.clear();
    if (e.key === null || KEYS.includes(e.key)) changed();
  });

  window.PL = { active, activate, load, pos, step };

  // The hub's step through the active playlist (the next-map keys and buttons): says where the
  // player is now, or the end, in the hub's toast only.
  window.__playlistStep = function (dir) {
    if (!active()) return false;
    const hubOnly = { hub: true };
    step(dir, hubOnly).then((r) => {
      if (!r) return;
      if (r.end) {
        if (!r.total) sayToast('No maps in it yet', true, hubOnly);
        else if (Number(dir) < 0) sayToast('This is the first map of the playlist', false, hubOnly);
        else sayToast('The end of the playlist 🎉', false, hubOnly);
        return;
      }
      sayToast('Map ' + (r.at + 1) + ' of ' + r.total, false, hubOnly);
    }, (e) => { sayToast(errText(e), true, hubOnly); });
    return true;
  };
})();
