// The hub page as a document: its stylesheets and scripts in their fixed order, the ids the
// scripts expect, nothing the pages' policy would block, no top-level name declared twice across
// the scripts, and the stand-ins still waiting for their modules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import { UI } from '../../fakes/pages.mjs';

const HTML = readFileSync(join(UI, 'hub.html'), 'utf8');
const doc = new JSDOM(HTML).window.document;

// Stand-ins for modules other work builds. Landing a module replaces its file and removes its
// name here (tests/ui/hub/README.md).
const STUBS = [];
const STAND_IN = /^\s*(\/\/|\/\*) Stand-in:/;

const STYLES = ['fonts.css', 'hub.css', 'reel.css', 'skin-gallery.css', 'storage.css', 'activity-feed.css', 'rank-graph.css',
  'reorder.css', 'studio.css', 'pages.css', 'themes.css'];
const SCRIPTS = ['i18n.js', 'config.js', 'mods.js', 'shared.js', 'guard.js', 'plays.js', 'run.js', 'hub.js', 'hotkey.js', 'frame-delta.js',
  'std-score.js', 'realtime.js', 'overlays.js', 'studio.js', 'reorder.js', 'rooms.js', 'rank-graph.js', 'profile.js', 'stream.js',
  'ingame.js', 'launcher.js', 'setup.js', 'home.js', 'roomadd.js', 'runsetup.js', 'roomlive.js', 'runreview.js', 'playinfo.js',
  'results.js', 'modrules.js', 'duel.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'osuskin.js', 'skins.js',
  'skin-gallery.js', 'storage.js', 'activity-feed.js', 'cursor-view.js', 'spectate-audio.js', 'cursor-replay.js', 'osr.js',
  'osr-play.js', 'spectate-chat.js', 'stream-reqs.js', 'view.js', 'run-reel.js', 'reel-view.js', 'replay-cards.js',
  'watch-about.js', 'watch-next.js', 'watch-live.js', 'spectate.js', 'replays.js', 'replay-picker.js', 'mappick.js', 'mp4mux.js',
  'replay-video.js', 'sessions.js', 'library.js', 'playlist-core.js', 'playlists.js', 'deeplink.js', 'stats.js', 'patterns.js',
  'session-report.js', 'lobby.js', 'ranked.js', 'deck.js', 'sfx.js', 'presence.js', 'qs.js', 'together.js', 'dock.js', 'search.js',
  'bell.js', 'fold.js', 'feedback.js', 'name-style.js', 'report.js', 'channel.js', 'rundetail.js', 'whats-new.js', 'pages.js'];

test('the head holds the eleven stylesheets in order and theme.js alone', () => {
  assert.deepEqual(Array.from(doc.head.querySelectorAll('link[rel="stylesheet"]'), (l) => l.getAttribute('href')), STYLES);
  assert.deepEqual(Array.from(doc.head.querySelectorAll('script'), (s) => s.getAttribute('src')), ['theme.js']);
  assert.equal(doc.title, 'Mireloquin');
  assert.equal(doc.querySelector('meta[name="viewport"]').content, 'width=device-width, initial-scale=1.0');
});

// Without these the faces are asked for only when the first layout meets their text, and the hub
// paints and loads some 100 ms later. A preload is used only when it matches the face's own fetch
// (a font is fetched in CORS mode): the same key as fonts.css names, and crossorigin.
test('the head preloads the body and heading faces fonts.css names, in the mode a font is fetched', () => {
  const css = readFileSync(join(UI, 'fonts.css'), 'utf8');
  const faces = new Set(Array.from(css.matchAll(/url\("([^"]+)"\)/g), (m) => m[1]));
  const preloads = Array.from(doc.head.querySelectorAll('link[rel="preload"]'));
  assert.deepEqual(preloads.map((l) => l.getAttribute('href')), ['fonts/dmsans-latin.woff2', 'fonts/bricolage-latin.woff2']);
  for (const l of preloads) {
    assert.ok(faces.has(l.getAttribute('href')), l.getAttribute('href') + ' is a face of fonts.css');
    assert.deepEqual([l.getAttribute('as'), l.getAttribute('type'), l.hasAttribute('crossorigin')], ['font', 'font/woff2', true]);
  }
  assert.ok(preloads.every((l) => l.compareDocumentPosition(doc.head.querySelector('link[rel="stylesheet"]')) & 4), 'before the style sheets');
});

test('the body ends with its 85 scripts in their order, each a file of ui/', () => {
  const scripts = Array.from(doc.body.querySelectorAll('script'));
  assert.deepEqual(scripts.map((s) => s.getAttribute('src')), SCRIPTS);
  assert.equal(doc.body.lastElementChild, scripts.at(-1));
  for (const s of SCRIPTS.concat(STYLES, ['theme.js'])) assert.ok(existsSync(join(UI, s)), s + ' exists');
});

test('nothing the pages\' policy blocks: no inline script and no handler attributes', () => {
  for (const s of doc.querySelectorAll('script')) assert.ok(s.getAttribute('src') && !s.textContent.trim(), 'inline script');
  for (const el of doc.querySelectorAll('*')) {
    for (const a of el.attributes) assert.doesNotMatch(a.name, /^on/, el.tagName + ' ' + a.name);
    for (const a of el.attributes) assert.doesNotMatch(a.value, /^\s*javascript:/i);
  }
});

test('every id the scripts look up is there once', () => {
  const ids = `backdrop hub-close qs pmodal res score-review wiz hs hs-input hs-res qs-btn me-btn me-menu open-site quit-app
    osu-pill tosu-pill ver watch-badge ranked-badge chat-badge tab-home hm-av hub-av home-hello hm-st hm-acts setup-card hm-run hm-live
    hm-live-n hm-live-row hm-grid hm-replays hm-friends-n hm-friends hm-list hm-act hm-activity launcher tab-skins skins-body
    tab-storage storage-body tab-stats stats-back st-body tab-run run-live rl-banner rl-cat rl-status rl-time rl-fill rl-pp rl-gain
    rl-plays rl-stats rl-list rl-note rl-diag rl-diagcopy rl-result rl-finish rl-restart rl-abort run-setup rs-goals rs-dtitle rs-var
    rs-var-note rs-dbody c-kind c-val c-val-label c-mode c-var c-arm rv-settings tab-boards lb-cat lb-var lb-scope lb-period lb-head
    lb-podium lb-list lb-recent tab-rooms run-conflict rm-tabs rm-rooms join-code join-btn nr-open join-msg new-room nr-title
    nr-cur-row nr-cur nr-cur-name nr-find nr-maps nr-create nr-cancel nr-msg rooms-list room-detail rd-back rd-title rd-badges
    rd-active rd-manage rd-undo rd-manage-box rd-owner rd-addcur rd-curname rd-paste rd-addpaste rd-find rd-addleft rd-more
    rd-order-tip rd-msg rd-upnext rd-split rd-maps-h rd-mkpl rd-maps rd-lbpanel rd-tabs rd-lb rd-chat-open rd-scorepanel
    rd-scoreback rd-scoretitle rd-scores pl-body tab-overlays ov-setup-again ov-controls ov-env ov-perf ov-ingame ov-stream
    tab-feedback fb-kinds fb-text fb-info fb-send fb-count fb-msg tab-account acct theme-pick acct-extra tab-lobbies lb-body
    tab-ranked rk-body tab-duels du-body tab-watch watch-stream stream-badge watch-body tab-stream stream-back stream-body
    tab-replays lib-room lib-body tab-chat dock tab-channel channel-body tab-rundetail run-body tab-whatsnew wn-body upd upd-note
    upd-msg upd-btn upd-web hub-toast notice notice-msg studio`.split(/\s+/).filter(Boolean);
  for (const id of ids) assert.equal(doc.querySelectorAll('#' + id).length, 1, id);
  const all = Array.from(doc.querySelectorAll('[id]'), (e) => e.id);
  assert.equal(new Set(all).size, all.length, 'ids are unique');
  for (const s of ['i-home', 'i-run', 'i-boards', 'i-rooms', 'i-overlays', 'i-account', 'i-globe', 'i-search', 'i-gear', 'i-feedback',
    'i-star', 'i-chat', 'i-tune', 'i-discord', 'i-youtube', 'i-twitch']) assert.ok(doc.querySelector('symbol#' + s), s);
});

test('tabs, panes and the marks the controller and the dictionary rely on', () => {
  const tabs = Array.from(doc.querySelectorAll('.tab'), (t) => [t.dataset.tab, t.hidden]);
  assert.deepEqual(tabs.map(([n]) => n), ['home', 'replays', 'watch', 'stream', 'stats', 'skins', 'ranked', 'run', 'boards', 'duels',
    'lobbies', 'rooms', 'overlays', 'feedback', 'storage', 'chat', 'account']);
  assert.deepEqual(tabs.filter(([, h]) => h).map(([n]) => n), ['stream', 'stats']);
  for (const [n] of tabs) assert.ok(doc.getElementById('tab-' + n), 'pane of ' + n);
  assert.deepEqual(Array.from(doc.querySelectorAll('section.pane')).filter((p) => !p.hidden).map((p) => p.id), ['tab-home']);
  assert.equal(doc.querySelector('.tab.active').dataset.tab, 'home');
  assert.ok(doc.querySelector('.titlebar').hasAttribute('data-drag-region'));
  assert.deepEqual(Array.from(doc.querySelectorAll('[data-win]'), (b) => [b.dataset.win, b.textContent, b.title]), [
    ['min', '\u2014', 'Minimize'], ['max', '\u2610', 'Maximize'], ['close', '\u2715', 'Close (keeps running in the tray)']]);
  assert.ok(doc.querySelector('#quit-app span').hasAttribute('data-no-i18n'));
  assert.equal(doc.querySelector('#osu-pill').className, 'pill off');
  assert.equal(doc.querySelector('#ver').textContent, '');
  assert.deepEqual(Array.from(doc.querySelectorAll('[data-legal-url]'), (a) => a.dataset.legalUrl), ['/terms', '/privacy', '/copyright', '/contact']);
  assert.deepEqual(Array.from(doc.querySelectorAll('.lang-opt'), (b) => b.dataset.lang), ['en', 'pl']);
});

// Declarations at the start of a line are a script's top-level names (the pages keep that style).
function topLevelNames(text) {
  const names = [];
  for (const m of text.matchAll(/^(?:async\s+)?(?:function\*?|const|let|var|class)\s+([A-Za-z_$][\w$]*)/gm)) names.push(m[1]);
  return names;
}

test('no top-level name is declared twice across the page\'s scripts', () => {
  const seen = new Map();
  const clashes = [];
  for (const s of ['theme.js'].concat(SCRIPTS)) {
    for (const name of new Set(topLevelNames(readFileSync(join(UI, s), 'utf8')))) {
      if (seen.has(name)) clashes.push(name + ' in ' + seen.get(name) + ' and ' + s);
      else seen.set(name, s);
    }
  }
  assert.deepEqual(clashes, []);
  for (const name of ['$', 'invoke', 'PRESETS', 'label', 'loadRooms', 'popup']) assert.equal(seen.get(name), 'hub.js', name);
});

test('the stand-ins: every file still marked as one is listed; listed ones that landed are reported', (t) => {
  const marked = readdirSync(UI).filter((f) => /\.(js|css)$/.test(f) && STAND_IN.test(readFileSync(join(UI, f), 'utf8')));
  assert.deepEqual(marked.filter((f) => !STUBS.includes(f)), [], 'stand-ins missing from the list');
  for (const f of STUBS) assert.ok(existsSync(join(UI, f)), f + ' is gone: the page loads it');
  const landed = STUBS.filter((f) => !marked.includes(f));
  if (landed.length) t.diagnostic('landed, remove from the list: ' + landed.join(', '));
});

// What each stand-in that offers an action says when used: that it is not in this build, as a
// failure. Every listed stand-in that says so is here, and nothing here has landed.
// (Every stand-in has landed: a new one that speaks must come with its case.)
const STAND_IN_SAYS = [];

test('a stand-in answers honestly: an action says it is not in this build', async () => {
  const { createBus, openWindow, flush } = await import('../../fakes/pages.mjs');
  const speaking = STUBS.filter((f) => f.endsWith('.js') && /not in this build yet/.test(readFileSync(join(UI, f), 'utf8')));
  assert.deepEqual(STAND_IN_SAYS.map(([f]) => f).sort(), speaking.sort(), 'the stand-ins that speak, each with its case');
  for (const [file, action, text] of STAND_IN_SAYS) {
    const bus = createBus();
    const said = [];
    const page = openWindow({ bus, scripts: ['config.js', 'shared.js', file],
      before(win) { win.__say = (t, bad) => said.push([t, bad]); } });
    page.run(action);
    await flush();
    assert.deepEqual(said, [[text, true]], file);
    bus.close();
  }
});

test('fonts.css names the shipped files, each a woff2, with its weights; the licence lies beside them', () => {
  const css = readFileSync(join(UI, 'fonts.css'), 'utf8');
  const faces = Array.from(css.matchAll(/@font-face\s*{([^}]*)}/g), (m) => {
    const get = (prop) => (new RegExp(prop + ':\\s*([^;]+);').exec(m[1]) || [])[1];
    return [get('font-family').replace(/"/g, ''), get('font-weight'), /url\("([^"]+)"\)/.exec(m[1])[1], get('font-style'), get('font-display')];
  });
  assert.deepEqual(faces.map((f) => f.slice(0, 3)), [
    ['Bricolage Grotesque', '500 800', 'fonts/bricolage-latin-ext.woff2'], ['Bricolage Grotesque', '500 800', 'fonts/bricolage-latin.woff2'],
    ['DM Sans', '400 700', 'fonts/dmsans-latin-ext.woff2'], ['DM Sans', '400 700', 'fonts/dmsans-latin.woff2'],
    ['Unbounded', '200 900', 'fonts/unbounded-cyrillic-ext.woff2'], ['Unbounded', '200 900', 'fonts/unbounded-cyrillic.woff2'],
    ['Unbounded', '200 900', 'fonts/unbounded-latin-ext.woff2'], ['Unbounded', '200 900', 'fonts/unbounded-latin.woff2'],
  ]);
  for (const [, , file, style, display] of faces) {
    assert.deepEqual([style, display], ['normal', 'swap'], file);
    assert.equal(readFileSync(join(UI, file)).subarray(0, 4).toString('latin1'), 'wOF2', file);
  }
  const licence = readFileSync(join(UI, 'fonts', 'LICENSE.txt'), 'utf8');
  for (const holder of ['Bricolage Grotesque Project Authors', 'DM Sans Project Authors', 'Unbounded Project Authors']) assert.ok(licence.includes(holder), holder);
  assert.match(licence, /SIL OPEN FONT LICENSE Version 1\.1/);
  assert.match(licence, /TERMINATION\nThis license becomes null and void/);
});
