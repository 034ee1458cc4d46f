// The Play group's tabs that hold matches: Lobbies (join by code, from an invite), Ranked (a found
// match's card, a duo), and that no tab of the hub is left empty.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, flush } from './hub-page.mjs';

async function hubWith(routes = {}, commands = {}) {
  const api = serviceTable({ 'GET /api/me': { user: { id: 7, username: 'Me' } }, 'GET /api/watch/live': { matches: [] }, ...routes });
  const h = await openHub({ storage: { token: 'tk' }, commands: { backend_request: api, ...commands } });
  h.api = api;
  h.said = [];
  const say = h.win.__say;
  h.win.__say = (t, bad) => { h.said.push([t, !!bad]); say(t, bad); };
  return h;
}
const fire = async (h, name, detail) => { h.win.dispatchEvent(new h.win.CustomEvent(name, { detail })); await flush(); await flush(); };

test('every tab shows something once opened, and Alt+1…9 still number the same nine tabs', async () => {
  const h = await hubWith();
  const TABS = ['home', 'replays', 'watch', 'skins', 'ranked', 'run', 'boards', 'duels', 'lobbies', 'rooms', 'overlays', 'feedback', 'storage', 'account'];
  for (const name of TABS) {
    h.$('.tab[data-tab="' + name + '"]').click();
    await flush();
    const pane = h.$('#tab-' + name);
    assert.equal(pane.hidden, false, name);
    assert.ok(pane.textContent.trim().length > 20, name + ' has a body');
  }
  const numbered = Array.from(h.doc.querySelectorAll('.tab'), (t) => [t.dataset.tab, /Alt\+(\d)$/.exec(t.title)]).filter(([, m]) => m)
    .map(([n, m]) => n + m[1]);
  assert.deepEqual(numbered, ['home1', 'replays2', 'watch3', 'skins4', 'ranked5', 'run6', 'boards7', 'duels8', 'lobbies9']);
  h.$('.tab[data-tab="duels"]').click();
  await flush(); await flush();
  assert.equal(h.$('#du-body').textContent, 'No duel right nowWhen a friend challenges you, accept it on the card over the game or in the bell.');
  assert.equal(h.$('#nr-open').hidden, true, 'no new-room button without a route that makes rooms');
  h.close();
});

test('lobbies: join by code, a failure says its text, an invite shows the lobby joined', async () => {
  const h = await hubWith({ 'POST /api/lobbies/join': (q, body) => (body.code === 'LB1' ? { code: 'LB1', name: 'Friday <b>farm</b>' }
    : { status: 404, body: { error: 'No lobby with that code.' } }) });
  const body = h.$('#lb-body');
  body.querySelector('.lo-code').value = 'nope';
  body.querySelector('[data-lo="join"]').click();
  await flush(); await flush();
  assert.deepEqual(h.said.at(-1), ['No lobby with that code.', true]);
  assert.equal(body.querySelector('.lo-card'), null);
  body.querySelector('.lo-code').value = ' LB1 ';
  body.querySelector('[data-lo="join"]').click();
  await flush(); await flush();
  assert.deepEqual(h.api.requests.filter((r) => r.method === 'POST').map((r) => r.body), [{ code: 'nope' }, { code: 'LB1' }]);
  assert.equal(body.querySelector('.lo-name').textContent, 'Friday <b>farm</b>');
  assert.equal(body.querySelector('.lo-card b b'), null);
  await fire(h, 'live:lobby', { code: 'ZZ9' });
  assert.equal(body.querySelector('.lo-card').textContent, 'ZZ9 code ZZ9');
  assert.equal(h.bus.sent('lobby-state').length, 0);
  h.close();
});

test('ranked: a found ranked match is its duel card here and in Duels; a duo request answered shows who with', async () => {
  const now = 1_700_000_000_000;
  const rec = { code: 'RK1', status: 'waiting', kind: 'ranked', ranked: { name: 'Solo' }, mode: '1v1', scoring: 'score', mods: [],
    map: { beatmap_id: 1, beatmapset_id: 2, artist: 'A', title: 'T', version: 'V' }, ends_at: now + 60000, server_now: now,
    players: [{ id: 7, username: 'Me', team: 1, accepted: true }, { id: 8, username: 'Them', team: 2, accepted: true }] };
  const h = await hubWith({ 'GET /api/watch/RK1': rec, 'GET /api/watch/D2': { ...rec, code: 'D2', kind: 'duel' } }, { have_map: () => true });
  const match = () => h.$('#rk-body .rk-match');
  assert.equal(match().textContent, '');
  assert.match(h.$('#rk-body .rk-note').textContent, /The queue, your rating, cards and picks are on the website/);
  await fire(h, 'live:duel', { code: 'D2' });
  assert.equal(match().textContent, '', 'a plain duel is not shown on Ranked');
  await fire(h, 'live:duel', { code: 'RK1' });
  const labels = (root) => Array.from(root.querySelectorAll('.du-acts button'), (b) => b.textContent);
  assert.deepEqual(labels(match()), ["I'm ready", 'Leave (dodge)', 'Copy code']);
  assert.deepEqual(labels(h.$('#du-body')), ["I'm ready", 'Leave (dodge)', 'Copy code']);
  assert.equal(match().querySelector('.du-kind').textContent, 'Ranked Solo');

  await fire(h, 'live:n', { n: { id: 4, kind: 'ranked_duo', actor: { id: 8, username: 'Ada<i>' }, data: { queue: 'duo' } } });
  assert.equal(h.$('#rk-body .rk-duo').hidden, true);
  await fire(h, 'live:ranked', undefined);
  assert.equal(h.$('#rk-body .rk-duo').textContent, 'Searching as a duo with Ada<i>');
  assert.equal(h.$('#rk-body .rk-duo').hidden, false);
  h.close();
});
