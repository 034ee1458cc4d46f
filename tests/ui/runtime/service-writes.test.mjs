// The fake service's write routes take the body the service takes and refuse any other shape
// with 400 (a room the player is not in with 404), keeping nothing: what a page that sends an object's text, a missing member or one
// of the wrong kind meets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { startService } from '../../fakes/service.mjs';

const ROUTES = [
  // route, a body it takes, bodies it refuses
  ['PATCH /api/me/profile', { discord: 'mira', youtube: '@m', twitch: '' }, ['[object Object]', { site: 'x' }, { discord: 5 }, {}]],
  ['PATCH /api/me/profile', { featured: { kind: 'file', id: 1 } }, [{ featured: { kind: 'clip', id: 1 } }, { featured: 1 }, { featured: null, discord: 'x' }]],
  ['POST /api/rooms/join', { code: 'OSU-AB12' }, [{ code: ['OSU-AB12'] }, { room: 'OSU-AB12' }, '"OSU-AB12"']],
  ['PUT /api/me/active-room', { code: 'OSU-AB12' }, [{ code: 'OSU-NONE' }, { code: 5 }, {}, 'OSU-AB12']],
  ['POST /api/feedback', { kind: 'bug', message: 'It froze twice.', app_version: '1.2.3' }, [{ kind: 'bug', message: 'abc', app_version: '' }, { kind: 'rant', message: 'It froze twice.', app_version: '' }, { text: 'It froze twice.' }]],
  ['POST /api/report', { kind: 'profile', ref: '9', reason: 'Spam or a scam' }, [{ kind: 'profile', ref: 9, reason: 'Spam' }, { kind: 'profile', ref: '9', reason: 'x'.repeat(301) }]],
  ['POST /api/social/file/1/like', { on: true }, [{ on: 'yes' }, {}, '[object Object]']],
  ['POST /api/social/file/1/comments', { text: 'Nice' }, [{ text: '   ' }, { body: 'Nice' }, { text: 'Nice', parent: 99 }]],
  ['POST /api/replays/1/clip', { from: 1000, to: 5000, name: 'Part' }, [{ from: 5000, to: 1000 }, { from: '1000', to: 5000 }, { from: 1000, to: 5000, name: '' }]],
  ['PATCH /api/me/stream', { chat: false }, [{ chat: 'off' }, { slow: 7 }, { colour: 'red' }, {}]],
  ['POST /api/me/stream/mutes', { name: 'Ada', minutes: 60 }, [{ name: 'Ada' }, { name: 'Ada', id: 9, minutes: 5 }, { name: 'Ada', minutes: 7 }]],
  ['POST /api/streams/9/requests', { map: 'https://osu.ppy.sh/b/42' }, [{ map: '' }, { map: ' 42 ' }, { beatmap: 42 }]],
  ['POST /api/chat/together', { conv: 'dm:9', ref: { kind: 'file', id: 1 }, pos: 100, playing: true, speed: 1 },
    [{ conv: 'dm:9', ref: { kind: 'file', id: 1 }, pos: 100, playing: 'yes', speed: 1 }, { conv: 'dm:9', stop: 1 }, { conv: 'dm:9' }]],
];

test('each write route takes its body and refuses other shapes with 400', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  svc.state.users.tk = { id: 7, username: 'Mira', friends: [], consent: true };
  svc.state.users.tk9 = { id: 9, username: 'Ada', friends: [] };
  svc.state.rooms['OSU-AB12'] = { code: 'OSU-AB12', members: [7] };
  svc.state.savedReplays.push({ id: 1, owner: 7, key: null });
  svc.state.social = { likes: {}, views: {}, comments: [], clips: [], requests: {}, together: [], nid: 0,
    streams: { 9: { title: '', chat: true, requests: true, slow: 0, mods: [], mutes: [], words: '' } } };
  const send = (route, body) => {
    const [method, path] = route.split(' ');
    return fetch(svc.url + path, { method, headers: { Authorization: 'Bearer tk', 'Content-Type': 'application/json' },
      body: typeof body === 'string' ? body : JSON.stringify(body) });
  };
  for (const [route, good, bad] of ROUTES) {
    for (const body of bad) {
      const before = JSON.stringify([svc.state.feedback, svc.state.reports, svc.state.users.tk, svc.state.social.clips]);
      const r = await send(route, body);
      assert.equal(r.status, route === 'PUT /api/me/active-room' && body.code === 'OSU-NONE' ? 404 : 400, `${route} refuses ${JSON.stringify(body)}`);
      assert.ok((await r.json()).error, `${route} says why`);
      assert.equal(JSON.stringify([svc.state.feedback, svc.state.reports, svc.state.users.tk, svc.state.social.clips]), before, `${route} kept nothing`);
    }
    assert.equal((await send(route, good)).status, 200, `${route} takes ${JSON.stringify(good)}`);
  }
  assert.equal(svc.state.users.tk.active_room, 'OSU-AB12');
  assert.deepEqual(svc.state.users.tk.featured, { kind: 'file', id: 1 });
  assert.deepEqual(svc.state.social.clips, [{ user: 7, replay: 1, from: 1000, to: 5000, name: 'Part' }]);
});

test('a together word reaches the friend of a chat, named after its sender there, and nobody else', async (t) => {
  const svc = await startService();
  t.after(() => svc.close());
  svc.state.users.tk = { id: 7, username: 'Mira', friends: [9] };
  svc.state.users.tk9 = { id: 9, username: 'Ada', friends: [7] };
  svc.state.users.tk5 = { id: 5, username: 'Bo', friends: [] };
  const heard = {};
  const sockets = await Promise.all(['tk9', 'tk5'].map((tok) => new Promise((resolve) => {
    const ws = new WebSocket(svc.url.replace('http', 'ws') + '/ws');
    heard[tok] = [];
    ws.on('message', (data) => { const m = JSON.parse(String(data)); if (m.t === 'hello') resolve(ws); else heard[tok].push(m); });
    ws.on('open', () => ws.send(JSON.stringify({ t: 'auth', token: tok })));
  })));
  t.after(() => { for (const ws of sockets) ws.close(); });
  const word = { conv: 'dm:9', ref: { kind: 'file', id: 1 }, pos: 2500, playing: false, speed: 1 };
  const r = await fetch(svc.url + '/api/chat/together', { method: 'POST', headers: { Authorization: 'Bearer tk' }, body: JSON.stringify(word) });
  assert.equal(r.status, 200);
  for (let i = 0; i < 100 && !heard.tk9.length; i++) await new Promise((ok) => setTimeout(ok, 20));
  assert.deepEqual(heard.tk9, [{ t: 'together', ...word, conv: 'dm:7', from: 7, name: 'Mira' }]);
  assert.deepEqual(heard.tk5, []);
});
