// room-scores-changed: after a play's results the map's room boards are asked again, and the
// first answer in which the player's own rows differ from the play's start tells every window once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, flush } from './hub-page.mjs';

const score = (user, value, extra = {}) => ({ user_id: user, username: 'U' + user, score: value, pp: value / 10000, accuracy: 97, ...extra });
const board = (scores) => ({ beatmap_id: 100, me: 7, rooms: [{ code: 'R1', title: 'Room', scores }] });
const frame = (state, extra = {}) => ({ menu: { state, bm: { id: 100 }, mods: { str: '', num: 0 } }, gameplay: { pp: { current: 50 } },
  userProfile: { name: 'Me' }, ...extra });
const results = frame(7, { resultsScreen: { score: 900000, accuracy: 97.5, name: 'Me' } });

test('room-scores-changed: same rows send nothing; a new row or a higher score sends once; a failure is asked again later', async () => {
  const start = [score(7, 500000), score(8, 800000)];
  const cases = [
    // [name, the answers after the start's (at 3, 10 and 30 s), when the event is heard (s) or null,
    //  requests of the map (the start's and the asks until it was heard)]
    ['same rows', [start, start, start], null, 4],
    ['another player moved only', [[score(7, 500000), score(8, 990000)], start, start], null, 4],
    ['higher score', [[score(7, 900000), score(8, 800000)], [score(7, 950000)], start], 3, 2],
    ['a new row, late', [start, [...start, score(7, 100, { mods: 'HD' })], start], 10, 3],
    ['a failure, then the change', [{ status: 500, body: { error: 'busy' } }, { status: 500, body: { error: 'busy' } }, [score(7, 900000)]], 30, 4],
  ];
  for (const [name, later, heardAt, asks] of cases) {
    const answers = [start, ...later];
    const api = serviceTable({ 'GET /api/me': { user: { id: 7, username: 'Me' } },
      'GET /api/app/map/100': () => { const a = answers.shift() ?? start; return Array.isArray(a) ? board(a) : a; } });
    const h = await openHub({ storage: { token: 'tk' }, commands: { backend_request: api } });
    const t0 = h.clock.now;
    h.win.__results.onFrame(frame(2));
    await flush();
    h.win.__results.onFrame(results);
    h.win.__results.onFrame(results);
    const heard = [];
    for (let s = 1; s <= 31; s++) {
      await h.clock.tick(1000);
      for (const e of h.bus.sent('room-scores-changed').slice(heard.length)) heard.push([Math.round((h.clock.now - t0) / 1000), e.payload]);
    }
    assert.deepEqual(heard, heardAt == null ? [] : [[heardAt, { beatmap_id: 100 }]], name);
    assert.equal(api.requests.filter((r) => r.path === '/api/app/map/100').length, asks, name);
    h.close();
  }
});
