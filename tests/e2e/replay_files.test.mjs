// The replay files in the real program: a recording the hub packs is saved, listed and read back
// by the native rows as the same card and text, a recording the native side refuses shows its
// refusal, saved files go to the temporary home's trash, and "Upload .osr" takes a path typed
// into the real file chooser and sends the file to the fake service to be kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, run, waitFor, sleep } from './harness.mjs';
import { startService } from '../fakes/service.mjs';

const BIN = process.env.MIRELOQUIN_BIN;
const HERE = dirname(fileURLToPath(import.meta.url));
const OSR = resolve(HERE, '../fixtures/replays/osu-1.osr');
let s, svc, app, videos, recs, trash;

before(async () => {
  svc = await startService();
  svc.state.users.tok = { id: 7, username: 'Mira', consent: true, settings: {}, friends: [] };
  // The room (and its "Upload .osr" button) shows on Yours once the lists answer from cards.
  svc.state.recordingCards.r1 = {
    card: { id: 'r1', kind: 'duel', title: 'Duel of the day', ended_at: Date.UTC(2025, 11, 16, 23, 59), mine: { star: false, share: 'private' } },
    owners: [7], data: 'the duel, frame by frame\n✓',
  };
  svc.state.replayRoom = { limit: 104857600, used: 0, over: false, removal_at: null, skin: 0 };
  s = new Session();
  // A Videos folder as the desktop names it, so the saves land in Videos/Mireloquin.
  videos = join(s.home, 'Videos');
  mkdirSync(videos);
  writeFileSync(join(s.root, 'config', 'user-dirs.dirs'), 'XDG_VIDEOS_DIR="$HOME/Videos"\n');
  recs = join(videos, 'Mireloquin', 'Replays');
  trash = join(s.root, 'data', 'Trash');
  await s.start();
  app = await s.launch(BIN, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url });
  await waitFor(() => run(app, 'hub', 'return location.pathname === "/hub.html" && document.readyState === "complete" && !!window.__library'),
    { what: 'hub page' });
});
after(async () => {
  await s.stop();
  await svc.close();
});

const CARD = {
  kind: 'duel', title: 'Ada vs Mira "final" <b>', zeta: 1, alpha: [{ deep: { er: null } }],
  info: { map: { beatmapset_id: 2785319, title: 'Mou ii kai?' } }, ended_at: 1765843200000,
};
const TEXT = 'frames\n' + 'é ✓ 🎵 0|1|2,'.repeat(4000);

test('a packed recording is saved, listed and read back as the same card and text', async () => {
  const got = await run(app, 'hub', `
    const L = window.__library;
    const card = ${JSON.stringify(CARD)};
    const bytes = await L.packRec(card, ${JSON.stringify(TEXT)});
    const name = encodeURIComponent('Ada vs Mira 2025-12-16');
    const save = () => window.__APP__.core.invoke('save_rec', bytes, { headers: { 'x-name': name } });
    const first = await save();
    const second = await save();
    const list = await window.__APP__.core.invoke('saved_recs', {});
    const raw = await window.__APP__.core.invoke('read_rec', { path: first });
    const back = await L.unpackRec(raw);
    return { first, second, list, back, keys: Object.keys(back.card), sent: Array.from(bytes) }`);
  assert.equal(got.first, join(recs, 'Ada vs Mira 2025-12-16.osrec'));
  assert.equal(got.second, join(recs, 'Ada vs Mira 2025-12-16 (2).osrec'), 'a second save never replaces the first');
  const sent = Buffer.from(got.sent);
  assert.ok(readFileSync(got.first).equals(sent), 'the file holds the bytes the page packed');
  assert.ok(readFileSync(got.second).equals(sent));
  assert.deepEqual(got.back.card, CARD);
  assert.deepEqual(got.keys, Object.keys(CARD), 'the card keeps its members in order');
  assert.equal(got.back.text, TEXT);
  const mine = got.list.filter((e) => e.path === got.first || e.path === got.second);
  assert.equal(mine.length, 2);
  for (const e of mine) {
    assert.equal(e.size, sent.length);
    assert.deepEqual(e.card, CARD);
    assert.equal(typeof e.ms, 'number');
  }
});

test('a recording the native side refuses shows why and leaves nothing behind', async () => {
  const before = readdirSync(recs).sort();
  const cases = [
    ['plain text', 'return new TextEncoder().encode("not a recording at all")', 'That is not a replay.'],
    ['a card that is not an object', 'const b = await L.packRec({}, "x"); const out = b.slice(); out.set(new TextEncoder().encode("[]"), 20); return out', 'That is not a replay.'],
    ['a card line past 1 MiB', 'return L.packRec({ title: "x".repeat(1048576) }, "frames")', 'That is not a replay.'],
    ['a payload that is not gzip', 'const b = await L.packRec({ a: 1 }, "x"); const h = b.indexOf(10, 20) + 1; const out = b.slice(); out.fill(65, h); return out', 'That is not a replay.'],
  ];
  for (const [what, make, error] of cases) {
    const said = await run(app, 'hub', `
      const L = window.__library;
      const bytes = await (async () => { ${make} })();
      try { return 'saved ' + await window.__APP__.core.invoke('save_rec', bytes, { headers: { 'x-name': 'refused' } }); }
      catch (e) { return errText(e); }`);
    assert.equal(said, error, what);
  }
  assert.deepEqual(readdirSync(recs).sort(), before);
});

test('saved recordings and videos go to the trash; files outside the app folders stay', async () => {
  const video = join(videos, 'Mireloquin', 'Ada; "$HOME" clip.mp4');
  writeFileSync(video, Buffer.alloc(2048, 7));
  const outside = join(s.home, 'keep.osrec');
  writeFileSync(outside, 'x');
  const got = await run(app, 'hub', `
    const inv = (c, a) => window.__APP__.core.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: errText(e) }));
    const vids = await inv('saved_videos', {});
    const recs = await inv('saved_recs', {});
    const rec = recs.ok[0].path;
    const out = { vids: vids.ok, rec };
    out.delRec = await inv('delete_rec', { path: rec });
    out.delVid = await inv('delete_rec', { path: vids.ok[0].path });
    out.outside = await inv('delete_rec', { path: ${JSON.stringify(outside)} });
    out.again = await inv('delete_rec', { path: rec });
    return out`);
  assert.deepEqual(got.vids.map((v) => [v.path, v.name, v.size]), [[video, 'Ada; "$HOME" clip', 2048]]);
  assert.deepEqual(got.delRec, { ok: null });
  assert.deepEqual(got.delVid, { ok: null });
  assert.deepEqual(got.outside, { err: "Only the app's own saved replays and videos can be deleted here." });
  assert.deepEqual(got.again, { err: 'That file is not there any more.' });
  assert.ok(existsSync(outside));
  for (const gone of [got.rec, video]) {
    const base = gone.split('/').pop();
    assert.ok(!existsSync(gone), `${base} left its folder`);
    assert.ok(existsSync(join(trash, 'files', base)), `${base} is in the trash`);
    const info = readFileSync(join(trash, 'info', base + '.trashinfo'), 'utf8');
    assert.match(info, /^\[Trash Info\]\nPath=/);
    assert.equal(decodeURIComponent(/Path=(.*)/.exec(info)[1]), gone);
  }
});

function tool(...args) {
  const child = s.spawn(args[0], args.slice(1));
  return child.exited.then(({ code }) => {
    if (code !== 0) throw new Error(`${args.join(' ')}: ${child.output}`);
    return child.output.trim();
  });
}

test('"Upload .osr" takes a file typed into the chooser and asks the service to keep it', async () => {
  await run(app, 'hub', `window.__said = []; const o = window.__say;
    window.__say = (t, bad, ...r) => { window.__said.push([String(t), !!bad]); return o && o(t, bad, ...r); };
    Auth.token = 'tok'; window.__library.show('mine'); return true`);
  await waitFor(() => run(app, 'hub', 'return !!document.querySelector("[data-lib-upload]")'), { what: 'the room\'s upload button' });
  await run(app, 'hub', 'document.querySelector("[data-lib-upload]").click(); return true');
  const win = await waitFor(() => tool('xdotool', 'search', '--onlyvisible', '--name', '^Open a replay$').catch(() => ''),
    { what: 'the file chooser' });
  const id = win.split('\n')[0];
  // Keys go to the focused window, so the chooser must be the active one before anything is typed.
  await waitFor(async () => {
    await tool('xdotool', 'windowactivate', '--sync', id).catch(() => {});
    return (await tool('xdotool', 'getactivewindow')) === id;
  }, { what: 'the chooser to take the keyboard' });
  await sleep(300);
  await tool('xdotool', 'key', '--clearmodifiers', 'ctrl+l');
  await sleep(300);
  await tool('xdotool', 'type', '--delay', '20', OSR);
  await sleep(500);
  await tool('xdotool', 'key', '--clearmodifiers', 'Return');
  const posted = await waitFor(() => svc.requests('POST /api/replays')[0], { what: 'the upload' }).catch(async (e) => {
    const said = await run(app, 'hub', 'return JSON.stringify(window.__said)');
    const open = await tool('xdotool', 'search', '--onlyvisible', '--name', '^Open a replay$').catch(() => 'closed');
    throw new Error(`${e.message}; the hub said ${said}; chooser: ${open}`);
  });
  assert.deepEqual(posted.query, { only_rooms: '0', keep: '1' });
  assert.equal(posted.headers.authorization, 'Bearer tok');
  const md5 = createHash('md5').update(readFileSync(OSR)).digest('hex');
  assert.deepEqual(svc.state.savedReplays.map((r) => [r.owner, r.replay_md5, r.keep]), [[7, md5, true]]);
  const said = await waitFor(() => run(app, 'hub', 'return window.__said.find((x) => x[0] === "Saved to your profile.") || null'),
    { what: 'the saved toast' });
  assert.deepEqual(said, ['Saved to your profile.', false]);
  assert.equal(svc.requests('POST /api/replays').length, 1);
});

test('a recording saved here shows in "On this PC"', async () => {
  const path = await run(app, 'hub', `
    const bytes = await window.__library.packRec({ kind: 'ranked', title: 'Shown <here>' }, 'frames');
    return window.__APP__.core.invoke('save_rec', bytes, { headers: { 'x-name': encodeURIComponent('Shown here') } })`);
  assert.equal(path, join(recs, 'Shown here.osrec'));
  await run(app, 'hub', 'window.__library.show("pc"); return true');
  const rows = await waitFor(() => run(app, 'hub', `const rows = [...document.querySelectorAll('#lib-rows .ly-pcrow b')].map((b) => b.textContent);
    return rows.includes('Shown <here>') ? rows : null`), { what: 'the saved row' });
  assert.ok(rows.includes('Shown <here>'), rows.join(' | '));
});

test('the chooser answers null on cancel and on pick_replay_close; of two open, the second still closes', async () => {
  const choosers = async () => (await tool('xdotool', 'search', '--onlyvisible', '--name', '^Open a replay$').catch(() => '')).split('\n').filter(Boolean);
  assert.deepEqual(await choosers(), []);
  await run(app, 'hub', `window.__picks = [];
    window.__pick = (k) => { window.__APP__.core.invoke('pick_replay', { start: ${JSON.stringify(videos)} })
      .then((v) => window.__picks.push([k, v]), (e) => window.__picks.push([k, 'failed: ' + errText(e)])); };
    window.__pick('first'); return true`);
  const [first] = await waitFor(async () => { const w = await choosers(); return w.length === 1 && w; }, { what: 'the first chooser' });
  await run(app, 'hub', 'window.__pick("second"); return true');
  await waitFor(async () => (await choosers()).length === 2, { what: 'the second chooser' });
  // The first is cancelled by hand: that must not forget the second.
  await waitFor(async () => {
    await tool('xdotool', 'windowactivate', '--sync', first).catch(() => {});
    return (await tool('xdotool', 'getactivewindow')) === first;
  }, { what: 'the first chooser to take the keyboard' });
  await tool('xdotool', 'key', '--clearmodifiers', 'Escape');
  await waitFor(() => run(app, 'hub', 'return window.__picks.length === 1'), { what: 'the cancel' });
  assert.equal(await run(app, 'hub', 'return window.__APP__.core.invoke("pick_replay_close", {})'), null);
  await waitFor(() => run(app, 'hub', 'return window.__picks.length === 2'), { what: 'the close' });
  assert.deepEqual(await run(app, 'hub', 'return window.__picks'), [['first', null], ['second', null]]);
  await waitFor(async () => (await choosers()).length === 0, { what: 'no chooser left' });
});

test('"Save it on this PC" on one of yours saves the service\'s recording under its title and day', async () => {
  await run(app, 'hub', 'window.__library.show("mine"); return true');
  // The tab draws the cards it had at once and again once its list is loaded; under load a click
  // on the card of the first drawing opened no menu, so it is clicked again until one shows.
  await waitFor(() => run(app, 'hub', `if (document.querySelector('[data-mi="save"]')) return true;
    const more = document.querySelector('[data-rpl-menu="rec:r1"]');
    if (more) more.click();
    return false;`), { what: 'the card\'s menu', interval: 300 });
  await run(app, 'hub', 'window.__said.length = 0; return true');
  await run(app, 'hub', 'document.querySelector(\'[data-mi="save"]\').click(); return true');
  const said = await waitFor(() => run(app, 'hub', 'return window.__said.find((x) => /^Saved on this PC/.test(x[0]) || x[1]) || null'), { what: 'the save' });
  assert.deepEqual(said, ['Saved on this PC: Duel of the day 2025-12-16.osrec', false]);
  const path = join(recs, 'Duel of the day 2025-12-16.osrec');
  const back = await run(app, 'hub', `const raw = await window.__APP__.core.invoke('read_rec', { path: ${JSON.stringify(path)} });
    return window.__library.unpackRec(raw)`);
  assert.equal(back.text, 'the duel, frame by frame\n✓');
  assert.deepEqual(back.card, { id: 'r1', kind: 'duel', title: 'Duel of the day', ended_at: Date.UTC(2025, 11, 16, 23, 59) });
});
