// "Open a replay" (__replayPicker) in jsdom: what file names say, the listing and its reuse, the
// read queue (two at a time, the rows seen last first), acting on a row and adding folders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openTab, osr, flush, SharedStorage, until } from './kit.mjs';

const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'osr.js', 'replay-cards.js', 'replays.js', 'replay-picker.js'];

test('what a file name says', async (t) => {
  const tab = openTab({ scripts: SCRIPTS });
  t.after(() => tab.close());
  const facts = (name) => tab.page.json('__replayPicker.fromName(' + JSON.stringify(name) + ')');
  const same = { player: 'Player', artist: 'Artist', title: 'Title', version: 'Hard', md5: '', raw: false };
  const cases = [
    ['Player playing Artist - Title (Mapper) [Hard] (2026-01-31_20-15).osr', { ...same, other: false }],
    ['Player playing Artist - Title (Mapper) [Hard] (2026-01-31_20-15) (2).osr', { ...same, other: false }],
    ['Player - Artist - Title [Hard] (2026-01-31) Taiko.osr', { ...same, other: true }],
    ['Player - Artist - Title [Hard] (2026-01-31) Osu.osr', { ...same, other: false }],
    ['Player - Artist - Title [Hard] (Mapper) (2026-01-31) OsuMania-3.OSR', { ...same, other: true }],
    ['- Artist - Title [Hard] (2026-01-31) Osu.osr', { ...same, player: '', other: false }],
    ['ABCDEF0123456789ABCDEF0123456789-133512345678901234.osr', { player: '', artist: '', title: '', version: '', other: false, md5: 'abcdef0123456789abcdef0123456789', raw: false }],
    ['abcdef0123456789abcdef0123456789-13351234567.osr', { player: '', artist: '', title: 'abcdef0123456789abcdef0123456789-13351234567', version: '', other: false, md5: '', raw: true }],
    ['my replay.osrec', { player: '', artist: '', title: 'my replay', version: '', other: false, md5: '', raw: true }],
  ];
  for (const [name, want] of cases) assert.deepEqual(facts(name), want, name);
});

// An observer the test drives: rows "come into view" when the test says so.
function fakeObserver(win) {
  const seen = [];
  win.IntersectionObserver = class {
    constructor(cb) { this.cb = cb; this.els = new Set(); seen.push(this); }
    observe(el) { this.els.add(el); }
    unobserve(el) { this.els.delete(el); }
    disconnect() { this.els.clear(); }
  };
  return (els) => {
    for (const o of seen) {
      const hits = els.filter((el) => o.els.has(el)).map((target) => ({ target, isIntersecting: true }));
      if (hits.length) o.cb(hits);
    }
  };
}

function setup(t, { folders, reads = {}, stored = {}, commands = {} }) {
  let show = null;
  let inFlight = 0, most = 0;
  const order = [];
  const waiters = [];
  const tab = openTab({ scripts: SCRIPTS, storage: new SharedStorage(stored), before(win) { show = fakeObserver(win); }, commands: {
    replay_folders: ({ extra }) => folders(extra),
    read_replay: async ({ path }) => {
      order.push(path);
      inFlight += 1; most = Math.max(most, inFlight);
      await new Promise((r) => waiters.push(r));
      inFlight -= 1;
      if (!reads[path]) throw 'The replay file could not be opened.';
      return reads[path];
    },
    local_map: () => null,
    ...commands,
  } });
  t.after(() => tab.close());
  return { tab, show: (els) => show(els), order, most: () => most, release: async () => { while (waiters.length) { waiters.shift()(); await flush(); } } };
}

test('reads: two at a time, the rows seen last first; the listing is reused for 15 s', async (t) => {
  const files = Array.from({ length: 70 }, (_, i) => ({ name: 'r' + i + '.osr', ms: 1000 - i, size: 10 }));
  let listings = 0;
  const s = setup(t, { folders: () => { listings += 1; return [{ key: 'datar', path: '/home/p/osu/Data/r', files }]; },
    reads: { '/home/p/osu/Data/r/r0.osr': osr({ n300: 10, modsText: '' }) } });
  await s.tab.win.__replayPicker.open();
  const rows = s.tab.$$('.pk-row');
  assert.equal(rows.length, 60, 'a page of 60 rows');
  assert.ok(s.tab.$('.pk-marker'));
  s.show(rows.slice(0, 5));
  await flush();
  assert.equal(s.most(), 2);
  assert.deepEqual(s.order, ['/home/p/osu/Data/r/r4.osr', '/home/p/osu/Data/r/r3.osr']);
  await s.release();
  await s.release();
  await s.release();
  assert.deepEqual(s.order.slice(2), ['/home/p/osu/Data/r/r2.osr', '/home/p/osu/Data/r/r1.osr', '/home/p/osu/Data/r/r0.osr']);
  assert.equal(s.most(), 2);
  assert.match(s.tab.$$('.pk-row')[0].textContent, /SS/, 'the row read shows its grade');
  assert.doesNotMatch(s.tab.$$('.pk-row')[1].textContent, /SS|waiting/, 'an unreadable file keeps its name\'s facts');
  s.tab.win.__replayPicker.close();
  await s.tab.clock.tick(14000);
  await s.tab.win.__replayPicker.open();
  assert.equal(listings, 1, 'reopened within 15 s: the same listing');
  s.tab.win.__replayPicker.close();
  await s.tab.clock.tick(2000);
  await s.tab.win.__replayPicker.open();
  assert.equal(listings, 2);
});

test('the search keeps rows holding every word', async (t) => {
  const files = [{ name: 'Kei playing A - Tokyo Vibe (M) [HD Insane] (2026-01-31_20-15).osr', ms: 3 },
    { name: 'Kei playing A - Tokyo Vibe (M) [Normal] (2026-01-31_20-15).osr', ms: 2 }, { name: 'tv hd.osr', ms: 1 }];
  const s = setup(t, { folders: () => [{ key: 'lazer', path: '/x', files }] });
  await s.tab.win.__replayPicker.open();
  const q = s.tab.$('.pk-q');
  q.value = ' HD  tv ';
  q.dispatchEvent(new s.tab.win.Event('input'));
  await s.tab.clock.tick(120);
  assert.deepEqual(s.tab.$$('.pk-row').map((r) => r.__pkFile.name), ['tv hd.osr']);
  q.value = 'vibe';
  q.dispatchEvent(new s.tab.win.Event('input'));
  await s.tab.clock.tick(120);
  assert.equal(s.tab.$$('.pk-row').length, 2);
  q.value = 'nothing';
  q.dispatchEvent(new s.tab.win.Event('input'));
  await s.tab.clock.tick(120);
  assert.equal(s.tab.text('.pk-list'), 'Nothing matches your search');
});

test('another mode cannot be watched; a replay opens through Your plays', async (t) => {
  const s = setup(t, { folders: () => [{ key: 'stable', path: 'C:\\osu!\\Replays\\', files: [{ name: 'P - A - T [H] (2026-01-31) Taiko.osr', ms: 2 }, { name: 'P - A - T [H] (2026-01-31) Osu.osr', ms: 1 }] }],
    commands: { read_replay: () => osr({ n300: 1 }) } });
  await s.tab.win.__replayPicker.open();
  const [taiko, std] = s.tab.$$('.pk-row');
  assert.ok(taiko.classList.contains('off'));
  s.tab.click(taiko.querySelector('.pk-watch'));
  assert.deepEqual(s.tab.said, [['Only osu!standard replays can be watched here.', true]]);
  s.tab.click(std.querySelector('.pk-video'));
  await flush(10);
  assert.equal(s.tab.page.run('__replayPicker.state.dlg.hasAttribute("open")'), false);
  assert.deepEqual(s.tab.theater.map((x) => [x[0], x[1].name, x[1].video]), [['openOsr', 'P - A - T [H] (2026-01-31) Osu.osr', true]]);
  assert.deepEqual(s.tab.bus.callsOf('read_replay').at(-1).args, { path: 'C:\\osu!\\Replays\\P - A - T [H] (2026-01-31) Osu.osr' });
});

test('adding folders: twelve kept, the same path refused, another letter case is another folder', async (t) => {
  const added = Array.from({ length: 12 }, (_, i) => '/home/p/r' + i);
  let pick = '/home/p/new';
  const s = setup(t, { stored: { pick_folders: JSON.stringify(added) }, folders: (extra) => [{ key: 'lazer', path: '/home/p/.local/share/osu/exports', files: [] }]
    .concat(extra.map((path, i) => ({ key: 'x' + i, path, files: [] }))), commands: { pick_folder: () => pick } });
  await s.tab.win.__replayPicker.open();
  s.tab.click('[data-pk-add]');
  await until(() => JSON.parse(s.tab.storage.data.get('pick_folders')).includes('/home/p/new'), 'added');
  const kept = JSON.parse(s.tab.storage.data.get('pick_folders'));
  assert.equal(kept.length, 12);
  assert.equal(kept[0], '/home/p/r1', 'the first added went');
  await until(() => s.tab.page.run('__replayPicker.state.tab') === 'x:/home/p/new', 'the new folder shown');
  assert.equal(s.tab.storage.data.get('pick_tab'), 'x:/home/p/new');
  pick = '/home/p/new';
  s.tab.click('[data-pk-add]');
  await until(() => s.tab.said.length, 'refused');
  assert.deepEqual(s.tab.said, [['That folder is already here.', false]]);
  pick = '/home/p/.local/share/osu/exports';
  s.tab.click('[data-pk-add]');
  await until(() => s.tab.said.length === 2, 'a listed folder refused');
  pick = '/home/p/New';
  s.tab.click('[data-pk-add]');
  await until(() => JSON.parse(s.tab.storage.data.get('pick_folders')).includes('/home/p/New'), 'another letter case is another folder');
  assert.equal(s.tab.said.length, 2);
  assert.equal(s.tab.bus.callsOf('pick_folder')[0].args.title, 'Which folder has your replays?');
});
