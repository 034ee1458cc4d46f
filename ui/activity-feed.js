// The feed of what followed players did: replays, clips, match replays, speedruns and who is live.
// The website and the chat dock show the same feed, so this file only builds markup and leaves
// every action to the page around it, through data- attributes on the cards. Self-contained: no
// page globals are used, and it escapes on its own.
(function (root) {
  'use strict';

  // Every text here comes from other players: quotes too, since some land inside attributes.
  function esc(v) {
    if (v == null) return '';
    return String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
  }
  // Numbers that end up in attributes or addresses: anything else becomes 0.
  function num(v) {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }

  const PHRASE = { replay: 'shared a replay', clip: 'cut a clip', rec: 'shared a replay', run: 'finished a speedrun', live: 'is playing live' };
  const TAG = { replay: 'Replay', clip: 'Clip', rec: 'Match', run: 'Speedrun' };
  const COVER_HOST = 'https://assets.ppy.sh';
  const AVATAR_HOST = 'https://a.ppy.sh';

  function age(at, now) {
    const m = Math.max(1, Math.floor((now - num(at)) / 60000));
    if (m < 60) return m + 'm';
    if (m < 1440) return Math.round(m / 60) + 'h';
    return Math.round(m / 1440) + 'd';
  }

  // Days are counted from local midnight, so an item from late last night is "Yesterday" even
  // when it is only an hour old.
  function dayLabel(at, now) {
    const midnight = new Date(now);
    midnight.setHours(0, 0, 0, 0);
    const day = (back) => {
      const d = new Date(midnight.getTime());
      d.setDate(d.getDate() - back);
      return d.getTime();
    };
    const t = num(at);
    if (t >= midnight.getTime()) return 'Today';
    if (t >= day(1)) return 'Yesterday';
    if (t >= day(7)) return 'This week';
    return 'Earlier';
  }

  function avatar(user) {
    const u = user || {};
    if (u.avatar_url) return String(u.avatar_url);
    return AVATAR_HOST + '/' + num(u.id);
  }

  function liveCard(item) {
    const it = item || {};
    const u = it.user || {};
    const live = it.live || {};
    const watchers = num(live.watchers);
    return '<button type="button" class="af-live-card" data-player="' + num(u.id) + '">'
      + '<span class="af-live-pic"><img src="' + esc(avatar(u)) + '" alt="" loading="lazy"><i class="af-live-tag">Live</i></span>'
      + '<span class="af-live-txt"><b data-nm="' + num(u.id) + '" data-no-i18n>' + esc(u.username) + '</b>'
      + '<span class="af-live-map" data-no-i18n>' + esc(live.map) + '</span>'
      + '<span class="af-live-w">' + (watchers > 0 ? watchers + ' watching' : 'Watch') + '</span></span>'
      + '</button>';
  }

  function footer(it, title, now) {
    const u = it.user || {};
    const id = num(u.id);
    const phrase = PHRASE[it.kind] || '';
    return '<div class="af-foot">'
      + '<img class="af-av" src="' + esc(avatar(u)) + '" alt="" loading="lazy" data-prof="' + id + '">'
      + '<div class="af-ft"><div class="af-title" data-no-i18n>' + esc(title) + '</div>'
      + '<div class="af-desc"><b class="af-name" data-prof="' + id + '" data-nm="' + id + '" data-no-i18n>' + esc(u.username) + '</b>'
      + (phrase ? ' ' + phrase : '') + ' · ' + age(it.at, now) + '</div></div>'
      + '</div>';
  }

  function runCard(it, o, now) {
    const run = it.run || {};
    const label = typeof o.runLabel === 'function' ? o.runLabel(run.key) : run.key;
    const sprint = run.kind === 'target';
    const value = sprint && typeof o.runTime === 'function'
      ? String(o.runTime(num(run.ms)))
      : num(run.pp).toFixed(1) + 'pp';
    const attr = o.runAttr || 'data-chrun';
    return '<article class="af-card af-run">'
      + '<button type="button" class="af-shot af-runshot" ' + attr + '="' + num(run.id) + '" aria-label="See the run play by play" title="See the run play by play">'
      + '<span class="af-tag">Speedrun</span>'
      + '<span class="af-runval" data-no-i18n>' + esc(value) + '</span>'
      + '<span class="af-runcat" data-no-i18n>' + esc(label) + '</span>'
      + '</button>'
      + footer(it, label, now)
      + '</article>';
  }

  function refCard(it, now) {
    const ref = it.ref || {};
    const set = num(ref.set);
    const cover = set > 0 ? ' style="background-image:url(&quot;' + COVER_HOST + '/beatmaps/' + set + '/covers/card@2x.jpg&quot;)"' : '';
    const title = ref.clip ? String(ref.clip) + ' · ' + (ref.map == null ? '' : String(ref.map)) : ref.map;
    return '<article class="af-card">'
      + '<button type="button" class="af-shot' + (set > 0 ? ' af-cover' : '') + '" data-chw="' + esc(ref.kind) + '" data-id="' + num(ref.id)
      + '" data-key="' + esc(ref.key) + '" aria-label="Watch it" title="Watch it"' + cover + '>'
      + '<span class="af-tag">' + (TAG[it.kind] || 'Replay') + '</span>'
      + '<span class="af-play" aria-hidden="true"><svg viewBox="0 0 24 24"><path d="M8 5.5v13l10.5-6.5z" fill="currentColor"/></svg></span>'
      + '</button>'
      + footer(it, title, now)
      + '</article>';
  }

  function card(it, o, now) {
    return it.kind === 'run' ? runCard(it, o, now) : refCard(it, now);
  }

  function html(items, opts) {
    const o = opts || {};
    const now = Date.now();
    if (items == null) return '<p class="af-loading">Loading…</p>';
    const list = Array.isArray(items) ? items.filter((it) => it && typeof it === 'object') : [];
    if (!list.length) {
      return num(o.following) > 0
        ? '<div class="af-empty"><b>Nothing new yet</b><p>Nothing new from those you follow these two weeks.</p></div>'
        : '<div class="af-empty"><b>Follow players to fill this</b><p>Follow players to see their replays, clips, speedruns and when they play live, here.</p></div>';
    }
    const live = list.filter((it) => it.kind === 'live');
    const limit = o.limit == null ? 60 : Math.max(0, num(o.limit));
    const rest = list.filter((it) => it.kind !== 'live').slice(0, limit);
    let out = '<div class="af' + (o.compact ? ' af-compact' : '') + '">';
    if (live.length) {
      out += '<section class="af-sec af-live"><h4 class="af-h"><i class="af-dot"></i>Live now</h4><div class="af-strip">'
        + live.map(liveCard).join('') + '</div></section>';
    }
    if (rest.length && o.compact) {
      out += '<div class="af-grid">' + rest.map((it) => card(it, o, now)).join('') + '</div>';
    } else if (rest.length) {
      let label = null;
      for (const it of rest) {
        const next = dayLabel(it.at, now);
        if (next !== label) {
          if (label !== null) out += '</div></section>';
          out += '<section class="af-sec"><h4 class="af-h">' + next + '</h4><div class="af-grid">';
          label = next;
        }
        out += card(it, o, now);
      }
      out += '</div></section>';
    }
    return out + '</div>';
  }

  const ActivityFeed = { html, liveCard, esc, age, dayLabel };
  root.ActivityFeed = ActivityFeed;
  if (typeof module !== 'undefined' && module.exports) module.exports = ActivityFeed;
})(typeof window !== 'undefined' ? window : globalThis);
