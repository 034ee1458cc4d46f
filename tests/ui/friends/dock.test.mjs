// The chat dock against scripted chat routes, on the fake clock: seeding, unread counts, live
// lines, changed lines, the line limit, commands, sending, typing, pings and the side panel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, openWindow, SharedStorage, FakeClock, flush, framesOnTimers } from '../../fakes/pages.mjs';
import { service } from './live-page.mjs';

const PAGE = '<button class="tab" data-tab="chat">Chat <b id="chat-badge" hidden></b></button><button class="tab" data-tab="rooms">Rooms</button>'
  + '<section id="tab-chat"><div id="dock"></div></section><section id="tab-rooms" hidden></section><div id="toast"></div>';

// A chat service: rooms, groups and friends whose lines the test adds.
function chat() {
  const S = { rooms: { R1: { title: 'Chill', feed: [] } }, groups: { G7: { title: 'Owls', items: [], owner_id: 1, members: [] } }, dms: {}, friends: [] };
  const after = (list, q) => {
    const ids = q.get('ids');
    if (ids) return list.filter((x) => ids.split(',').includes(String(x.id)));
    return list.filter((x) => x.id > Number(q.get('after') || 0));
  };
  const routes = {
    'GET /api/me': { user: { id: 1, username: 'Lumen' } },
    'GET /api/rooms/mine': () => ({ rooms: Object.entries(S.rooms).map(([code, r]) => ({ code, title: r.title })) }),
    'GET /api/friends': () => ({ friends: S.friends }),
    'GET /api/activity': { items: [], following: 0 },
    'POST /api/chat/typing': { ok: true },
  };
  const api = service(routes);
  const requests = [];
  const wrap = async (args) => {
    const url = new URL(String(args.path), 'http://x');
    requests.push({ method: args.method, path: args.path, body: args.body == null ? null : JSON.parse(args.body) });
    const q = url.searchParams;
    let m;
    if (args.method === 'GET' && (m = /^\/api\/rooms\/([^/]+)\/feed$/.exec(url.pathname))) {
      const list = after(S.rooms[decodeURIComponent(m[1])].feed, q);
      return { status: 200, body: JSON.stringify({ events: list, last_id: list.length ? list.at(-1).id : Number(q.get('after')) }) };
    }
    if (args.method === 'GET' && (m = /^\/api\/parties\/([^/]+)\/items$/.exec(url.pathname))) {
      const g = S.groups[decodeURIComponent(m[1])];
      const list = after(g.items, q);
      return { status: 200, body: JSON.stringify({ items: list, last_id: list.length ? list.at(-1).id : Number(q.get('after')) }) };
    }
    if (args.method === 'GET' && (m = /^\/api\/parties\/([^/]+)$/.exec(url.pathname))) {
      const g = S.groups[decodeURIComponent(m[1])];
      return g ? { status: 200, body: JSON.stringify({ code: m[1], ...g }) } : { status: 404, body: '{"error":"No group."}' };
    }
    if (args.method === 'GET' && (m = /^\/api\/friends\/([^/]+)\/messages$/.exec(url.pathname))) {
      const list = after(S.dms[m[1]] || [], q);
      return { status: 200, body: JSON.stringify({ messages: list, last_id: list.length ? list.at(-1).id : Number(q.get('after')) }) };
    }
    if (S.fail && S.fail(args)) return { status: 500, body: JSON.stringify({ error: S.fail(args) }) };
    return api(args);
  };
  wrap.requests = requests;
  return { S, routes, backend: wrap };
}

async function openDock({ storage = {}, before = null, setup = null } = {}) {
  const c = chat();
  if (setup) setup(c.S, c.routes);
  const clock = new FakeClock();
  const bus = createBus({ commands: { backend_request: c.backend, copy_text: () => null, open_url: () => null } });
  const said = [];
  const page = openWindow({
    bus, clock, html: PAGE, storage: new SharedStorage({ token: 'tk', ...storage }),
    scripts: ['config.js', 'shared.js', 'together.js', 'dock.js'],
    config: { BACKEND_URL: 'http://svc.test', AVATAR_URL: 'https://avatars.test', COVER_URL: 'https://covers.test' },
    before(win) {
      framesOnTimers(win);
      win.__say = (t, bad) => said.push([t, !!bad]);
      win.__liveUp = true;
      win.confirm = () => true;
      if (before) before(win);
    },
  });
  await clock.tick(100);
  const $ = (s) => page.document.querySelector(s);
  const $$ = (s) => Array.from(page.document.querySelectorAll(s));
  const click = (el) => el.dispatchEvent(new page.window.MouseEvent('click', { bubbles: true }));
  const live = (conv, upd) => page.run('window.dispatchEvent(new CustomEvent("live:msg", { detail: ' + JSON.stringify({ conv, upd }) + ' }))');
  const sendText = async (text) => {
    $('.dk-input').value = text;
    $('.dk-form').dispatchEvent(new page.window.Event('submit', { cancelable: true }));
    await clock.tick(10);
  };
  const posts = () => c.backend.requests.filter((r) => r.method !== 'GET');
  return { ...c, page, bus, clock, said, $, $$, click, live, sendText, posts, win: page.window, close: () => bus.close() };
}
const line = (id, text, user = { id: 5, username: 'Ada' }, more = {}) => ({ id, kind: 'chat', text, at: 1_700_000_000_000, user, ...more });
const tabNames = (h) => h.$$('.dk-tab').map((t) => t.textContent);

test('seeded once from my rooms; history is read, lines after the first fetch count as unread', async () => {
  const h = await openDock({ setup(S) {
    S.rooms.R1.feed.push({ id: 1, kind: 'chat', text: 'old', user: { id: 5, username: 'Ada' }, at: 0 }, { id: 2, kind: 'score', text: 'x', at: 0 });
  } });
  await h.clock.tick(5000);
  assert.deepEqual(JSON.parse(h.page.run('localStorage.getItem("dock_tabs")')), [{ k: 'room', id: 'R1', name: 'Chill' }]);
  assert.equal(h.page.run('localStorage.getItem("dock_active")'), 'room:R1');
  await h.clock.tick(4000);
  assert.deepEqual(h.$$('.dk-log .dk-words').map((e) => e.textContent), ['old'], 'only chat, rank1 and join lines of a room');
  h.page.run('localStorage.setItem("dock_active", "act:")');
  h.click(h.$('[data-dk-tab="act:"]'));
  h.S.rooms.R1.feed.push({ id: 3, kind: 'chat', text: 'new', user: { id: 5 } }, { id: 4, kind: 'join', user: { id: 6 } });
  await h.clock.tick(31000);
  assert.equal(h.$('#chat-badge').textContent, '1');
  assert.equal(h.$('#chat-badge').hidden, false);
  h.close();
});

test('a live line of a group without a tab opens it unselected, named by the service, its lines read', async () => {
  const h = await openDock({ storage: { dock_tabs: '[]' } });
  h.S.groups.G7.items.push(line(1, 'hi'), line(2, 'there'));
  h.live('party:G7');
  await h.clock.tick(50);
  assert.deepEqual(JSON.parse(h.page.run('localStorage.getItem("dock_tabs")')), [{ k: 'party', id: 'G7', name: 'Owls' }]);
  assert.equal(h.$('.dk-tab.on'), null, 'not selected');
  assert.equal(h.$('#chat-badge').hidden, true);
  h.live('room:R1');
  await h.clock.tick(50);
  assert.equal(h.$$('[data-dk-tab^="room"]').length, 0, 'a room line without a tab changes nothing');
  h.close();
});

test('a changed line is fetched alone and the quotes that answer it follow; the 201st line pushes out the oldest', async () => {
  const h = await openDock({ storage: { dock_tabs: JSON.stringify([{ k: 'party', id: 'G7', name: 'Owls' }]), dock_active: 'party:G7' },
    setup(S) { S.groups.G7.items.push(line(1, 'first words'), line(2, 'answer', undefined, { reply: { id: 1, who: 'Ada', text: 'first words' } })); } });
  await h.clock.tick(4000);
  h.S.groups.G7.items[0] = line(1, '', undefined, { deleted: true });
  const before = h.backend.requests.length;
  h.live('party:G7', 1);
  await h.clock.tick(50);
  assert.deepEqual(h.backend.requests.slice(before).map((r) => r.path), ['/api/parties/G7/items?ids=1']);
  assert.equal(h.$('.dk-gone').textContent, 'This message was taken back');
  assert.equal(h.$('.dk-quote').textContent, 'Ada taken back');
  for (let i = 3; i <= 201; i++) h.S.groups.G7.items.push(line(i, 'n' + i));
  h.live('party:G7');
  await h.clock.tick(50);
  const shown = h.$$('[data-dk-line]').map((e) => e.getAttribute('data-dk-line'));
  assert.equal(shown.length, 200);
  assert.equal(shown[0], '2');
  assert.equal(shown.at(-1), '201');
  h.close();
});

test('commands: any case, sent as written; unknown ones stay local; /np without a map says why', async () => {
  const h = await openDock({ storage: { dock_tabs: JSON.stringify([{ k: 'party', id: 'G7', name: 'Owls' }]), dock_active: 'party:G7' } });
  h.routes['POST /api/parties/G7/items'] = { ok: true };
  await h.clock.tick(100);
  await h.sendText('/ROLL 20');
  await h.sendText('/Flip');
  await h.sendText('/nope now');
  await h.sendText('/np');
  h.page.run('window.__curMap = { id: 75, metadata: { artist: "Ana", title: "Tide", difficulty: "Hard" } }');
  await h.sendText('/NP');
  assert.deepEqual(h.posts().filter((r) => r.path === '/api/parties/G7/items').map((r) => r.body.text),
    ['/ROLL 20', '/Flip', '🎵 Now playing: Ana - Tide [Hard] https://osu.ppy.sh/b/75']);
  const sys = h.$$('.dk-sys').map((e) => e.textContent);
  assert.deepEqual(sys, ['Unknown command /nope. Type /help for the list.', 'Nothing to share: select a map in osu! first (tosu has to be running).']);
  await h.sendText('/help');
  assert.match(h.$$('.dk-sys').at(-1).textContent, /^Chat commands\/np share the map you have open in osu!/);
  await h.sendText('/clear');
  assert.equal(h.$$('[data-dk-line]').length + h.$$('.dk-sys').length, 0);
  h.close();
});

test('a failed send puts the text back with the failure as placeholder; a reply goes with its line', async () => {
  const h = await openDock({ storage: { dock_tabs: JSON.stringify([{ k: 'dm', id: '5', name: 'Ada' }]), dock_active: 'dm:5' },
    setup(S) { S.dms['5'] = [{ id: 1, kind: 'dm', text: 'yo', mine: false }]; } });
  await h.clock.tick(4000);
  h.routes['POST /api/friends/5/messages'] = { http: 500, body: { error: 'Chat is resting.' } };
  await h.sendText('hello');
  assert.equal(h.$('.dk-input').value, 'hello');
  assert.equal(h.$('.dk-input').placeholder, 'Chat is resting.');
  assert.equal(h.$('.dk-fail').hidden, false, 'the failure shows beside the kept text');
  assert.equal(h.$('.dk-fail').textContent, 'Not sent: Chat is resting. Your text is kept: press Enter to try again.');
  h.routes['POST /api/friends/5/messages'] = { ok: true };
  h.click(h.$('[data-dk-reply="1"]'));
  assert.equal(h.$('.dk-replybar').textContent, 'Replying to Ada yo ×');
  await h.sendText('hello');
  assert.deepEqual(h.posts().at(-1).body, { text: 'hello', reply_to: 1 });
  assert.equal(h.$('.dk-fail').hidden, true, 'a send that works clears it');
  assert.equal(h.$('.dk-replybar').textContent, '');
  h.close();
});

test('typing is told at most every 2.5 s, never in a room; a typist shows for 5 s', async () => {
  const h = await openDock({ storage: { dock_tabs: JSON.stringify([{ k: 'party', id: 'G7', name: 'Owls' }, { k: 'room', id: 'R1', name: 'Chill' }]), dock_active: 'party:G7' } });
  const typing = () => h.posts().filter((r) => r.path === '/api/chat/typing').length;
  for (let i = 0; i < 10; i++) {
    h.$('.dk-input').value = 'x'.repeat(i + 1);
    h.$('.dk-input').dispatchEvent(new h.win.Event('input'));
    await h.clock.tick(500);
  }
  assert.equal(typing(), 2);
  h.click(h.$('[data-dk-tab="room:R1"]'));
  h.$('.dk-input').dispatchEvent(new h.win.Event('input'));
  await h.clock.tick(3000);
  h.$('.dk-input').dispatchEvent(new h.win.Event('input'));
  assert.equal(typing(), 2);
  h.click(h.$('[data-dk-tab="party:G7"]'));
  h.page.run('window.dispatchEvent(new CustomEvent("live:typing", { detail: { conv: "party:G7", id: 5, name: "Ada" } }))');
  assert.equal(h.$('.dk-foot').textContent, 'Ada is typing…');
  await h.clock.tick(5200);
  assert.equal(h.$('.dk-foot').textContent, '');
  h.close();
});

test('pings wait while the player is in a map, then come as one toast with the count of the others', async () => {
  const h = await openDock({ storage: { dock_tabs: JSON.stringify([{ k: 'party', id: 'G7', name: 'Owls' }]), dock_active: '' } });
  await h.clock.tick(4000);
  h.page.run('window.__osuState = 2');
  for (let i = 1; i <= 3; i++) { h.S.groups.G7.items.push(line(i, 'msg ' + i)); h.live('party:G7'); await h.clock.tick(100); }
  await h.clock.tick(6000);
  assert.deepEqual(h.said, []);
  h.page.run('window.__osuState = 5');
  await h.clock.tick(1600);
  assert.deepEqual(h.said, [['💬 Owls · Ada: msg 3  (+2 more)', false]]);
  h.close();
});

test('side panel: the owner sees × beside the others; a room ranks 🥇🥈🥉 #4 and invites friends not on it unless closed', async () => {
  const h = await openDock({ storage: { dock_tabs: JSON.stringify([{ k: 'party', id: 'G7', name: 'Owls' }, { k: 'room', id: 'R1', name: 'Chill' }]), dock_active: 'party:G7' } });
  h.S.groups.G7.members = [{ id: 1, username: 'Lumen', owner: true }, { id: 5, username: 'Ada' }];
  h.S.friends = [{ id: 5, username: 'Ada' }, { id: 8, username: 'Cy' }];
  h.click(h.$('[data-dk-tab="party:G7"]'));
  await h.clock.tick(50);
  assert.deepEqual(h.$$('[data-dk-kick]').map((b) => b.getAttribute('data-dk-kick')), ['5']);
  assert.deepEqual(h.$$('[data-dk-addm]').map((b) => b.getAttribute('data-dk-addm')), ['8']);
  const lb = [1, 2, 3, 4].map((i) => ({ user_id: i + 10, username: 'P' + i, total_score: 1000 * i }));
  h.routes['GET /api/rooms/R1'] = { title: 'Chill', beatmaps: [1, 2], closed: false, leaderboard: lb };
  h.click(h.$('[data-dk-tab="room:R1"]'));
  await h.clock.tick(50);
  assert.deepEqual(h.$$('.dk-lb > span:first-child').map((e) => e.textContent), ['🥇', '🥈', '🥉', '#4']);
  assert.deepEqual(h.$$('[data-dk-invite]').map((b) => b.getAttribute('data-dk-invite')), ['5', '8']);
  h.routes['GET /api/rooms/R1'] = { title: 'Chill', beatmaps: [], closed: true, leaderboard: lb };
  h.click(h.$('[data-dk-tab="room:R1"]'));
  await h.clock.tick(50);
  assert.equal(h.$$('[data-dk-invite]').length, 0);
  h.routes['GET /api/rooms/R1'] = { http: 500, body: {} };
  h.click(h.$('[data-dk-tab="room:R1"]'));
  await h.clock.tick(50);
  assert.equal(h.$('.dk-side').hidden, true, 'a failing request hides the panel');
  h.close();
});

test('the new-group form with no name sends an empty title, then adds the chosen friends', async () => {
  const h = await openDock({ storage: { dock_tabs: '[]' } });
  h.S.friends = [{ id: 5, username: 'Ada' }];
  h.routes['GET /api/parties'] = { parties: [] };
  h.routes['POST /api/parties'] = { code: 'N1', title: '' };
  h.routes['POST /api/parties/N1/members'] = { ok: true };
  h.S.groups.N1 = { title: '', items: [] };
  h.click(h.$('[data-dk-new]'));
  await h.clock.tick(10);
  h.click(h.$('[data-dk-newg]'));
  assert.equal(h.$('.dk-gname').placeholder, "Lumen's group");
  h.click(h.$('[data-dk-chip="5"]'));
  h.click(h.$('[data-dk-start]'));
  await h.clock.tick(10);
  assert.deepEqual(h.posts().map((r) => [r.path, r.body]), [['/api/parties', { title: '' }], ['/api/parties/N1/members', { user_id: 5 }]]);
  assert.equal(h.page.run('localStorage.getItem("dock_active")'), 'party:N1');
  h.close();
});

test('hostile names, titles, lines and links add no element and run nothing', async () => {
  const evil = '<img src=x onerror="window.pwned=1">\'"><b>';
  const h = await openDock({ storage: { dock_tabs: JSON.stringify([{ k: 'party', id: 'G7', name: evil }]), dock_active: 'party:G7' }, setup(S) {
    S.groups.G7.items.push(line(1, evil + ' https://e.test/a\'onmouseover=x" @Lumen', { id: 5, username: evil }, { reply: { id: 9, who: evil, text: evil } }),
      { id: 2, kind: 'join', user: { id: 6, username: evil }, data: { by: evil } }, { id: 3, kind: 'score', user: { id: 6, username: evil }, data: { title: evil, mods: evil, rank: evil } });
    S.friends = [{ id: 5, username: evil, presence: { status: 'online', state: 2, map: { title: evil } } }];
  } });
  await h.clock.tick(4000);
  assert.equal(h.$$('#dock img[src="x"], #dock [onerror], #dock [onmouseover], #dock b b').length, 0);
  assert.equal(h.page.run('window.pwned'), undefined);
  assert.ok(h.$('.dk-log').textContent.includes(evil), 'shown as text');
  assert.equal(h.$('.dk-mention').textContent, '@Lumen');
  assert.equal(h.$('[data-dk-url]').getAttribute('data-dk-url'), 'https://e.test/a');
  h.close();
});
