// The Storage page: the room bar's scale and warnings, the two lists with their sizes, paging
// to the service's total, and deletes that free room.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openSkins, flush } from './kit.mjs';

function storagePage({ routes = {}, storage = { token: 'tk' } } = {}) {
  const h = openSkins({
    routes: { 'GET /api/recordings/room': { limit: 100, used: 40, recordings: 30, uploads: 10, skin: 0 }, 'GET /api/me/skins': { skins: [] }, ...routes },
    storage, scripts: ['skins.js', 'skin-gallery.js', 'storage.js'], html: '<div id="storage-body"></div>',
  });
  h.p = h.run('StoragePage.mount(document.getElementById("storage-body"))');
  h.$ = (s) => h.page.document.querySelector(s);
  h.$$ = (s) => Array.from(h.page.document.querySelectorAll(s));
  return h;
}

test('the room bar: its scale, the free space and the full room', () => {
  const h = storagePage();
  const parts = (room) => h.page.json(`(() => { const r = StoragePage.roomParts(${JSON.stringify(room)}); return [r.free, r.parts.map((p) => p.key + ' ' + p.pct)]; })()`);
  assert.deepEqual(parts({ limit: 200, used: 50, recordings: 50, uploads: 0, skin: 0 }), [150, ['recordings 25.00']]);
  assert.deepEqual(parts({ limit: 100, used: 150, recordings: 100, uploads: 30, skin: 20 }), [0, ['recordings 66.67', 'uploads 20.00', 'skin 13.33']]);
  assert.deepEqual(parts({ limit: 0, used: 0, recordings: 0 }), [0, []]);
  h.page.close();
});

test('a full room warns, with the day of the removal when it is known', async () => {
  const at = Date.UTC(2026, 2, 14, 12);
  for (const [room, warning] of [
    [{ limit: 10, used: 10, recordings: 10, over: true }, 'Your room is full.'],
    [{ limit: 10, used: 10, recordings: 10, over: true, removal_at: at }, 'Your room is full. On ' + new Date(at).toLocaleDateString(undefined, { day: 'numeric', month: 'long' }) + ' the oldest replays go to make room (starred ones last).'],
  ]) {
    const h = storagePage({ routes: { 'GET /api/recordings/room': room, 'GET /api/recordings': { items: [], total: 0 } } });
    await h.p.show();
    assert.equal(h.$('.room-full').textContent, warning);
    assert.ok(h.$('.room-bar').classList.contains('full'));
    h.page.close();
  }
});

test('replays page to the service\'s total; deleting the last row loads the tab again', async () => {
  const item = (id, extra = {}) => ({ id, title: 'Run ' + id, kind: 'run', bytes: id * 1000, owners: 1, ended_at: 0, info: {}, ...extra });
  let listed = 0;
  const h = storagePage({
    routes: {
      'GET /api/recordings': (q) => { listed++; return q.offset === '0' ? { items: [item(1, { owners: 2 }), item(2)], total: 3 } : { items: [item(3)], total: 3 }; },
      'DELETE /api/recordings/1': { ok: true },
    },
  });
  await h.p.show();
  assert.equal(h.$$('.storage-row').length, 2);
  assert.ok(h.$$('.storage-row small')[0].textContent.includes('Shared with other players'));
  assert.ok(!h.$$('.storage-row small')[1].textContent.includes('Shared'));
  assert.equal(h.$('.storage-more').hidden, false);
  h.$('.storage-more').click();
  await flush();
  assert.equal(h.$$('.storage-row').length, 3);
  assert.equal(h.$('.storage-more').hidden, true);
  // The size bars against the largest row.
  assert.deepEqual(h.$$('.row-size i').map((i) => i.style.width), ['33%', '67%', '100%']);
  h.$$('.row-del button')[0].click();
  await flush();
  assert.equal(h.$('.storage-status').textContent, 'Deleted.');
  assert.ok(h.api.requests.some((r) => r.method === 'DELETE' && r.path === '/api/recordings/1'));
  h.page.close();

  const one = storagePage({ routes: { 'GET /api/recordings': () => ({ items: listed++ < 99 ? [item(7)] : [], total: 1 }), 'DELETE /api/recordings/7': { ok: true } } });
  await one.p.show();
  const before = listed;
  one.$('.row-del button').click();
  await flush();
  await one.clock.tick(239);
  assert.equal(listed, before);
  await one.clock.tick(1);
  assert.equal(listed, before + 1, 'loaded again 240 ms after the last row went');
  one.page.close();
});

test('skins: the current one cannot be deleted; shares read per other player', async () => {
  const h = storagePage({
    storage: { token: 'tk', storage_tab: 'skins' },
    routes: {
      'GET /api/me/skins': { skins: [
        { hash: 'a', name: 'In use', current: true, kind: 'up', others: 1, share: 500 },
        { hash: 'b', name: 'Added', kind: 'add', others: 2, share: 1000 },
      ] },
      'DELETE /api/me/skins/b': { status: 500, body: { error: 'try later' } },
    },
  });
  await h.p.show();
  const rows = h.$$('.storage-row');
  assert.equal(rows[0].querySelector('.row-del button'), null);
  assert.equal(rows[0].querySelector('.row-del').title, 'Your app uses it: it stays while it does');
  assert.ok(rows[0].querySelector('small').textContent.includes('Shared with 1 other player: your share'));
  assert.ok(rows[1].querySelector('small').textContent.includes('Shared with 2 other players'));
  rows[1].querySelector('.row-del button').click();
  await flush();
  assert.equal(h.$('.storage-status').textContent, 'try later');
  assert.equal(rows[1].querySelector('.row-del button').disabled, false);
  assert.ok(!rows[1].classList.contains('going'));
  h.page.close();
});

test('signed out: only the sign-in box', async () => {
  const h = storagePage({ storage: {} });
  await h.p.show();
  assert.equal(h.$('.storage-empty b').textContent, 'Sign in to see your storage');
  assert.equal(h.$('.storage-room').hidden, true);
  assert.deepEqual(h.api.requests, []);
  h.page.close();
});
