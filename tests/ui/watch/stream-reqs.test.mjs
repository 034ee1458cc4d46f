// The watchers' map-request box: hidden while the stream takes none, answers for another player
// dropped, one send at a time, who may take a request back, and the opened state remembered.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, SharedStorage, flush } from '../../fakes/pages.mjs';
import { sentBody } from './sent.mjs';

function rig({ me = 9, storage = new SharedStorage() } = {}) {
  const page = openWindow({ scripts: ['config.js', 'shared.js', 'stream-reqs.js'], storage });
  const calls = [];
  const answers = [];
  const api = (p, o) => { const body = sentBody(o); return new Promise((resolve, reject) => { calls.push([p, (o && o.method) || 'GET', body]); answers.push({ resolve, reject }); }); };
  const toasts = [];
  const box = page.window.StreamReqs.create({ api, me: () => me, toast: (m, bad) => toasts.push([m, bad]) });
  page.document.body.appendChild(box.el);
  return { page, box, calls, answers, toasts, q: (s) => box.el.querySelector(s) };
}
const req = (id, by, extra = {}) => ({ id, by: { id: by, username: 'U' + by }, beatmapset_id: 3, title: 'T' + id, version: 'Hard', artist: 'A', stars: 5.123, ...extra });

test('a stream without requests stays hidden; a stream message turning them on asks at once', async () => {
  const r = rig();
  r.box.show(5);
  await flush();
  assert.equal(r.calls[0][0], '/api/streams/5/requests');
  r.answers[0].resolve({ open: false, queue: [] });
  await flush();
  assert.equal(r.box.el.hidden, true);
  assert.equal(r.box.handle({ t: 'stream', ch: 'user:5', requests: true }), true);
  await flush();
  assert.equal(r.calls.length, 2);
  r.answers[1].resolve({ open: true, queue: [req(1, 4)] });
  await flush();
  assert.equal(r.box.el.hidden, false);
  assert.match(r.q('.rq-count').textContent, /1 waiting/);
  r.box.handle({ t: 'stream', ch: 'user:5', requests: false });
  assert.deepEqual([r.box.el.hidden, r.calls.length], [true, 2]);
  assert.equal(r.box.handle({ t: 'reqs', ch: 'user:6', open: true, queue: [] }), false, 'another channel');
});

test('an answer for a player no longer shown is dropped', async () => {
  const r = rig();
  r.box.show(5);
  await flush();
  r.box.show(6);
  await flush();
  r.answers[0].resolve({ open: true, queue: [req(1, 4)] });
  r.answers[1].resolve({ open: true, queue: [] });
  await flush();
  assert.equal(r.q('.rq-count').textContent, '');
});

test('one send at a time; success names the request, failure says why', async () => {
  const r = rig();
  r.box.show(5);
  await flush();
  r.answers[0].resolve({ open: true, queue: [] });
  await flush();
  r.q('input').value = '  https://osu.ppy.sh/beatmapsets/3#osu/77 ';
  r.q('form').dispatchEvent(new r.page.window.Event('submit', { cancelable: true }));
  r.q('form').dispatchEvent(new r.page.window.Event('submit', { cancelable: true }));
  await flush();
  assert.equal(r.calls.length, 2);
  assert.deepEqual(r.calls[1], ['/api/streams/5/requests', 'POST', { map: 'https://osu.ppy.sh/beatmapsets/3#osu/77' }]);
  assert.equal(r.q('input').disabled, true);
  r.answers[1].resolve({ open: true, id: 8, queue: [req(8, 9)] });
  await flush();
  assert.deepEqual([r.q('.rq-msg').textContent, r.q('.rq-msg').className, r.q('input').value, r.q('input').disabled], ['Sent: T8 [Hard]', 'rq-msg ok', '', false]);
  r.q('input').value = 'x';
  r.q('form').dispatchEvent(new r.page.window.Event('submit', { cancelable: true }));
  await flush();
  r.answers[2].reject(new Error('Two of yours are waiting already'));
  await flush();
  assert.deepEqual([r.q('.rq-msg').textContent, r.q('.rq-msg').className], ['Two of yours are waiting already', 'rq-msg bad']);
});

test('the take-back button: on every row for the player, on their own for a watcher', async () => {
  for (const [me, want] of [[5, 2], [9, 1]]) {
    const r = rig({ me });
    r.box.show(5);
    await flush();
  await flush();
    r.answers[0].resolve({ open: true, queue: [req(1, 9), req(2, 4, { title: '<img src=x onerror=alert(1)>' })] });
    await flush();
    assert.equal(r.box.el.querySelectorAll('[data-rq-del]').length, want, 'me ' + me);
    assert.equal(r.box.el.querySelector('.rq-list img[src="x"]'), null, 'a title stays text');
  }
});

test('a box made after one was opened starts opened', async () => {
  const storage = new SharedStorage();
  const a = rig({ storage });
  a.q('.rq-head').click();
  assert.equal(a.page.window.localStorage.getItem('rq_open'), '1');
  const b = rig({ storage });
  assert.equal(b.box.el.classList.contains('wide'), true);
});
