// The replay page in jsdom: its grade, the link key on social requests, time links in comments,
// hostile text, and the osu!direct link going to the app's own map opener.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, flush } from '../../fakes/pages.mjs';
import { sentBody } from './sent.mjs';

const opened = [];
test.after(() => { for (const p of opened) p.close(); });

function rig(answers = {}) {
  const page = openWindow({ scripts: ['config.js', 'shared.js', 'replay-cards.js', 'watch-about.js'] });
  opened.push(page);
  const calls = [], played = [], seeks = [], toasts = [];
  const A = page.window.WatchAbout;
  A.use({
    api: async (p, o) => { sentBody(o); calls.push([(o && o.method) || 'GET', p]); const k = Object.keys(answers).find((x) => p.startsWith(x)); return k ? answers[k] : {}; },
    me: () => ({ id: 1, username: 'Me' }), toast: (m, bad) => toasts.push([m, bad]), playMap: (id, set) => played.push([id, set]),
  });
  const host = page.document.createElement('div');
  page.document.body.appendChild(host);
  return { page, A, host, calls, played, seeks, toasts };
}
const file = (extra = {}) => ({ osr: { id: 'r1', key: 'k y', rp: { n300: 10, n100: 0, n50: 0, nmiss: 0, score: 1000, accuracy: 100, maxCombo: 10, modsText: 'HD', playedAt: 0 }, rec: { user: { id: 2, username: 'Up' } }, ...extra },
  map: { beatmap_id: 77, beatmapset_id: 5, artist: 'A', title: 'T', version: 'V', stars: 5 } });

test('grades: osu!lazer\'s own rank, else osu!stable\'s rule from the counts', () => {
  const { A } = rig();
  const g = (rp) => { const x = A.grade(rp); return x.g + (x.silver ? '*' : ''); };
  const cases = [
    [{ lazer: { rank: 'XH' } }, 'SS*'], [{ lazer: { rank: 'X' } }, 'SS'], [{ lazer: { rank: 'SH' } }, 'S*'], [{ lazer: { rank: 'A' } }, 'A'],
    [{ n300: 100, modsText: 'HD' }, 'SS*'], [{ n300: 99, n50: 1 }, 'S'], [{ n300: 98, n50: 2 }, 'A'], [{ n300: 95, nmiss: 5 }, 'A'],
    [{ n300: 85, n100: 15 }, 'A'], [{ n300: 85, nmiss: 15 }, 'B'], [{ n300: 75, n100: 25 }, 'B'], [{ n300: 65, nmiss: 35 }, 'C'],
    [{ n300: 50, n100: 50 }, 'D'], [{}, 'D'], [{ n300: 99, n50: 1, modsText: 'FL' }, 'S*'], [{ n300: 85, n100: 15, modsText: 'HD' }, 'A'],
  ];
  for (const [rp, want] of cases) assert.equal(g(rp), want, JSON.stringify(rp));
});

test('social requests carry the file\'s key; a view is counted once', async () => {
  const r = rig();
  r.A.attach(r.host, file(), {});
  await flush();
  r.A.started(); r.A.started();
  await flush();
  const social = r.calls.filter(([, p]) => p.startsWith('/api/social/'));
  assert.ok(social.length >= 3);
  for (const [, p] of social) assert.match(p, /[?&]token=k%20y(&|$)/, p);
  assert.equal(r.calls.filter(([m, p]) => m === 'POST' && p.includes('/view')).length, 1);
});

test('comments: times become seek buttons unless past the length; hostile text stays text', async () => {
  const body = "at 1:23 and 0:05:10 and 12:345 and 3:75 <img src=x onerror=alert(1)> 'q' and 9:59";
  const r = rig({ '/api/social/file/r1/comments': { comments: [{ id: 1, user: { id: 3, username: '<b>bad</b>' }, body }] } });
  const seeks = [];
  r.A.attach(r.host, file(), { length: () => 9 * 60000, seek: (ms) => seeks.push(ms) });
  await flush();
  const times = Array.from(r.host.querySelectorAll('[data-wa-seek]'), (b) => [b.textContent, Number(b.dataset.waSeek)]);
  assert.deepEqual(times, [['1:23', 83000], ['0:05:10', 310000]]);
  assert.equal(r.host.querySelector('img[src="x"]'), null);
  assert.equal(r.host.querySelector('.wa-c .wa-person').textContent, '<b>bad</b>');
  r.host.querySelector('[data-wa-seek]').click();
  assert.deepEqual(seeks, [83000]);
});

test('the osu!direct link opens the map through the app', async () => {
  const r = rig();
  r.A.attach(r.host, file(), {});
  await flush();
  r.host.querySelector('[data-wa-direct]').click();
  assert.deepEqual(r.played, [[77, 5]]);
  assert.equal(r.A.open, true);
  r.A.detach();
  assert.equal(r.A.open, false);
});

test('deleting a comment without a count in the answer lowers the count by one, never below 0; the time button writes the time', async () => {
  const r = rig({ '/api/social/file/r1/comments': { comments: [{ id: 1, user: { id: 1, username: 'Me' }, body: 'x', replies: [{ id: 2, user: { id: 3, username: 'O' }, body: 'y' }] }] },
    '/api/social/file/r1': { likes: 0, views: 0, comments: 0, liked: false } });
  r.A.use({ confirm: () => true });
  r.A.attach(r.host, file(), { now: () => 3723000, length: () => 1e7 });
  await flush();
  assert.equal(r.host.querySelector('.wa-now').textContent, '1:02:03');
  r.host.querySelector('.wa-now').click();
  assert.equal(r.host.querySelector('.wa-form textarea').value, '1:02:03 ');
  const dels = r.host.querySelectorAll('.wa-cdel');
  assert.equal(dels.length, 1, 'only my own comment; the other\'s is not mine to delete');
  dels[0].click();
  await flush();
  assert.ok(r.calls.some(([m, p]) => m === 'DELETE' && p === '/api/social/comments/1'));
  assert.match(r.host.querySelector('h3:last-of-type').textContent, /^0 comments$/);
  assert.match(r.host.querySelector('.wa-list').textContent, /No comments yet/);
});

test('the owner edits the description; others read it', async () => {
  const r = rig({ '/api/replays/r1': { description: 'hard <b>stream</b>' } });
  const mine = file();
  mine.osr.rec = { user: { id: 1, username: 'Me' }, description: '' };
  r.A.attach(r.host, mine, {});
  await flush();
  assert.equal(r.host.querySelector('.wa-desc').textContent, 'Write a few words about this play: what was hard, what you are proud of.');
  r.host.querySelector('.wa-dedit').click();
  r.host.querySelector('.wa-dform textarea').value = 'hard <b>stream</b>';
  r.host.querySelector('.wa-dform').dispatchEvent(new r.page.window.Event('submit', { cancelable: true, bubbles: true }));
  await flush();
  assert.ok(r.calls.some(([m, p]) => m === 'PATCH' && p === '/api/replays/r1'));
  assert.equal(r.host.querySelector('.wa-desc').textContent, 'hard <b>stream</b>');
  const other = rig();
  other.A.attach(other.host, file(), {});
  await flush();
  assert.deepEqual([other.host.querySelector('.wa-desc').textContent, other.host.querySelector('.wa-dedit')], ['No description.', null]);
});
