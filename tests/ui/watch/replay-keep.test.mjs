// Keeping a replay file shown in the theater, in jsdom: "Save to profile" for the player's own
// play (names compared without letter case), "Put it up" for another's, the consent asked once,
// the service's refusals in its own words, and the link of a kept file copied.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createBus, openWindow, SharedStorage, flush, REPO, framesOnTimers } from '../../fakes/pages.mjs';

const OSR = readFileSync(join(REPO, 'tests', 'fixtures', 'pairs', 'slider.osr'));
const OSU = readFileSync(join(REPO, 'tests', 'fixtures', 'pairs', 'slider.osu'), 'utf8');
const SCRIPTS = ['config.js', 'mods.js', 'shared.js', 'cursor-codec.js', 'osumap.js', 'storyboard.js', 'osr.js', 'cursor-view.js', 'osr-play.js', 'spectate-audio.js',
  'cursor-replay.js', 'spectate-chat.js', 'stream-reqs.js', 'modrules.js', 'spectate.js'];

// uploads: the answers of upload_replay_bytes in turn ({ status, body } or a thrown text).
async function rig({ name = 'lopij', uploads = [], link = null, copyFails = false, consent = true } = {}) {
  const sent = [], copied = [], asked = [], refreshed = [];
  const bus = createBus({ commands: {
    debug_log: () => null, replay_pp: () => [],
    local_map: () => ({ osu: OSU, beatmap_id: 1, set_id: 2, song: false }),
    upload_replay_bytes: (args) => {
      sent.push(JSON.parse(JSON.stringify(args)));
      const a = uploads.shift();
      if (typeof a === 'string') throw a;
      return { status: a.status, body: typeof a.body === 'string' ? a.body : JSON.stringify(a.body) };
    },
    copy_text: ({ text }) => { if (copyFails) throw 'can only copy room codes and stream addresses'; copied.push(text); return null; },
    backend_request: ({ method, path }) => {
      asked.push([method, path]);
      if (path === '/api/me') return { status: 200, body: JSON.stringify({ user: { id: 5, username: name } }) };
      if (method === 'POST' && /^\/api\/replays\/[^/]+\/link$/.test(path) && link) return { status: 200, body: JSON.stringify(link) };
      return { status: 404, body: '{"error":"not found"}' };
    },
  } });
  const said = [];
  const page = openWindow({ bus, storage: new SharedStorage({ token: 'tk' }), config: { BACKEND_URL: 'http://svc.test' }, scripts: SCRIPTS,
    html: '<section id="tab-watch"><div id="watch-body"></div></section>',
    before(win) {
      win.__say = (t, b) => said.push([t, !!b]);
      win.TextDecoder = TextDecoder;
      framesOnTimers(win);
      win.Consent = { ask: async () => { said.push(['consent?', false]); return consent; } };
      win.__replayFiles = { refresh: () => refreshed.push(1) };
    } });
  await settle();
  const open = (extra = '') => page.run(`__spectateReplay.openOsr({ bytes: new Uint8Array(${JSON.stringify(Array.from(OSR))}).buffer${extra} })`);
  const button = () => page.document.querySelector('#theater .th-keep button');
  return { page, sent, copied, asked, said, refreshed, open, button, close: () => { page.run('__spectateReplay.close()'); bus.close(); } };
}
const settle = async () => { for (let i = 0; i < 12; i++) { await flush(); await new Promise((r) => setTimeout(r, 15)); } };
const replay = (extra = {}) => ({ replay: { id: 'f9', others: false, player: { username: 'LoPij' }, ...extra } });

test('the button follows whose play it is and whether it is kept', async () => {
  const cases = [
    ['own play, other letter case', 'lopij', '', ['Save to profile', 'Keep it on your profile, so friends can watch it on the website']],
    ['another player\'s', 'Someone', '', ['Put it up', 'Keep it here: it shows as their play, in your replay room']],
    ['kept on a profile', 'Someone', ', savedId: "f1"', ['Copy link', 'A link to watch it on the website: in Discord it shows as a card']],
  ];
  for (const [what, name, extra, want] of cases) {
    const r = await rig({ name });
    r.open(extra);
    await settle();
    const b = r.button();
    assert.deepEqual(b && [b.textContent, b.title], want, what);
    r.close();
  }
});

test('keeping it: the bytes with keep, then the answer said and the file kept under its id', async () => {
  const cases = [
    [replay(), 'Saved to your profile.'],
    [replay({ others: true, player: { username: 'Ada' } }), "Put up: Ada's play, in your room"],
    [{ ...replay(), duplicate: true }, 'It was already on your profile.'],
  ];
  for (const [body, want] of cases) {
    const r = await rig({ uploads: [{ status: 200, body }] });
    r.open();
    await settle();
    r.button().click();
    await settle();
    assert.equal(r.sent.length, 1);
    const a = r.sent[0];
    assert.deepEqual([a.onlyRooms, a.keep, a.token, a.bytes.length], [false, true, 'tk', OSR.length]);
    assert.deepEqual(a.bytes.slice(0, 8), Array.from(OSR.subarray(0, 8)));
    assert.deepEqual(r.said.at(-1), [want, false]);
    assert.equal(r.button().textContent, 'Copy link', 'kept now');
    assert.equal(r.refreshed.length, 1);
    r.close();
  }
});

test('a refusal says the service\'s words, else the status; nothing is kept', async () => {
  const cases = [
    [{ status: 400, body: { error: 'Replays of unranked maps are not kept' } }, 'Replays of unranked maps are not kept'],
    [{ status: 409, body: { reason: 'too many replays' } }, 'too many replays'],
    [{ status: 502, body: '<html>bad gateway' }, 'Could not save it (502).'],
    ['curl failed to start: No such file', 'curl failed to start: No such file'],
  ];
  for (const [answer, want] of cases) {
    const r = await rig({ uploads: [answer] });
    r.open();
    await settle();
    r.button().click();
    await settle();
    assert.deepEqual(r.said.at(-1), [want, true]);
    assert.equal(r.button().textContent, 'Save to profile', 'not kept; it may be tried again');
    assert.equal(r.refreshed.length, 0);
    r.close();
  }
});

test('a consent asked for is asked once; agreed, the upload goes once more', async () => {
  const need = { status: 403, body: { consent_required: true, error: 'consent' } };
  const agreed = await rig({ uploads: [need, { status: 200, body: replay() }] });
  agreed.open();
  await settle();
  agreed.button().click();
  await settle();
  assert.equal(agreed.sent.length, 2);
  assert.deepEqual(agreed.said.map(([m]) => m), ['consent?', 'Saved to your profile.']);
  agreed.close();

  const refused = await rig({ uploads: [need], consent: false });
  refused.open();
  await settle();
  refused.button().click();
  await settle();
  assert.equal(refused.sent.length, 1);
  assert.deepEqual(refused.said.at(-1), ['consent', true]);
  refused.close();
});

test('the link: the service\'s, with the listed note; an older service\'s plain address; a failed copy shows it', async () => {
  const cases = [
    [{ link: 'http://svc.test/replay/f1?k=abc', listed: true }, false, 'http://svc.test/replay/f1?k=abc',
      'Listed now: your friends and anyone with the link can watch it. The link is copied'],
    [null, false, 'http://svc.test/replay/f1', 'Link copied: paste it in Discord, or anywhere'],
    [null, true, null, 'http://svc.test/replay/f1'],
  ];
  for (const [link, copyFails, copied, want] of cases) {
    const r = await rig({ name: 'Someone', link, copyFails });
    r.open(', savedId: "f1"');
    await settle();
    r.button().click();
    await settle();
    assert.ok(r.asked.some(([m, p]) => m === 'POST' && p === '/api/replays/f1/link'));
    assert.ok(r.asked.some(([m, p]) => m === 'GET' && p === '/api/replays/f1'), 'its row asked for, for its About');
    assert.deepEqual(r.copied, copied ? [copied] : []);
    assert.deepEqual(r.said.at(-1), [want, false]);
    r.close();
  }
});
