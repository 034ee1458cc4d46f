// The Skins page: paging that drops shown and reported skins but still moves on by 24, the
// paused service, the empty boxes, the request counter, and putting a skin into osu! with the
// browser download when neither client took it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openSkins, BASE, flush } from './kit.mjs';

const skin = (n, extra = {}) => ({ hash: String(n).padStart(32, '0'), name: 'Skin ' + n, author: 'a', users: n, size: 1024 * n, at: 0, ...extra });

function gallery({ routes = {}, commands = {}, fetches = {}, storage = { token: 'tk' } } = {}) {
  const h = openSkins({ routes: { 'GET /api/me/skins': { skins: [], max: 40 }, ...routes }, commands, fetches, storage,
    scripts: ['skins.js', 'skin-gallery.js'], html: '<div id="skins-body"></div>' });
  h.g = h.run('SkinGallery.mount(document.getElementById("skins-body"))');
  h.$ = (s) => h.page.document.querySelector(s);
  h.$$ = (s) => Array.from(h.page.document.querySelectorAll(s));
  h.names = () => h.$$('.sg-tile b').map((b) => b.textContent);
  return h;
}

test('pages of 24 move on by 24 even when entries were dropped', async () => {
  const reported = skin(2).hash;
  const offsets = [];
  const h = gallery({
    storage: { token: 'tk', skins_reported: JSON.stringify([reported]) },
    routes: {
      'GET /api/skins': (q) => {
        offsets.push(q.off + ' ' + q.sort + ' ' + q.q);
        return q.off === '0' ? { skins: [skin(1), skin(2), skin(3)], more: true } : { skins: [skin(3), skin(4)], more: false };
      },
    },
  });
  await h.g.show();
  assert.deepEqual(h.names(), ['Skin 1', 'Skin 3']);
  assert.equal(h.$('.sg-more').hidden, false);
  h.$('.sg-more').click();
  await flush();
  assert.deepEqual(h.names(), ['Skin 1', 'Skin 3', 'Skin 4']);
  assert.deepEqual(offsets, ['0 popular ', '24 popular ']);
  assert.equal(h.$('.sg-more').hidden, true);
  h.page.close();
});

test('a paused page, and the empty boxes with and without a search', async () => {
  const cases = [
    [{ skins: [], paused: true, more: true }, '', 'The Skins page is paused for now'],
    [{ skins: [], more: false }, '', 'No skins yet'],
    [{ skins: [], more: false }, 'zzz', 'No skin by that name'],
  ];
  for (const [reply, query, title] of cases) {
    const h = gallery({ routes: { 'GET /api/skins': () => reply } });
    await h.g.show();
    if (query) {
      h.$('.sg-search').value = '  ' + query + ' ';
      h.$('.sg-search').dispatchEvent(new h.win.Event('input'));
      await h.clock.tick(300);
      assert.equal(h.api.requests.at(-1).query.q, query);
    }
    assert.equal(h.$('.sg-empty b').textContent, title);
    assert.equal(h.$('.sg-more').hidden, true);
    h.page.close();
  }
});

test('a slow answer to an older request is dropped', async () => {
  let release;
  const h = gallery({
    routes: {
      'GET /api/skins': (q) => (q.sort === 'popular' ? new Promise((r) => { release = () => r({ skins: [skin(1)] }); }) : { skins: [skin(9)] }),
    },
  });
  const shown = h.g.show();
  await flush();
  h.$('.sg-sort').value = 'new';
  h.$('.sg-sort').dispatchEvent(new h.win.Event('change'));
  await flush();
  release();
  await shown;
  await flush();
  assert.deepEqual(h.names(), ['Skin 9']);
  assert.equal(h.page.storage.data.get('skins_sort'), 'new');
  h.page.close();
});

test('Add to osu!: the reply worded, or the browser download from a fresh link', async () => {
  const cases = [
    [{ stable: true, lazer: 'imported' }, 'Added to osu!stable and osu!lazer.', 0],
    [{ stable: true, lazer: 'later' }, 'Added to osu!stable. osu!lazer gets it the next time you open it.', 0],
    [{ stable: false, lazer: 'later' }, 'osu!lazer gets it the next time you open it.', 0],
    [{ stable: false, lazer: 'none' }, 'Downloading in your browser…', 1],
    ['fail', 'Downloading in your browser…', 1],
  ];
  for (const [result, said, opened] of cases) {
    let links = 0;
    const installs = [];
    const h = gallery({
      routes: {
        'GET /api/skins': { skins: [skin(1, { name: 'Ünï <b>' })] },
        ['POST /api/skins/' + skin(1).hash + '/link']: () => ({ url: '/dl/' + ++links }),
      },
      fetches: { 'GET /dl/1': { body: new Uint8Array([80, 75, 3, 4]) }, 'GET /dl/2': { body: new Uint8Array([80, 75, 3, 4]) } },
      commands: {
        install_skin: (bytes, { opts }) => { installs.push(opts.headers['x-name']); if (result === 'fail') throw 'no'; return result; },
      },
    });
    await h.g.show();
    h.$('.sg-tile').click();
    await flush();
    const add = h.$$('.sg-buttons button').find((b) => b.textContent === 'Add to osu!');
    add.click();
    await flush(10);
    assert.equal(h.$('.sg-line').textContent, said, JSON.stringify(result));
    assert.deepEqual(installs, [encodeURIComponent('Ünï <b>')]);
    const urls = h.bus.callsOf('open_url').map((c) => c.args.url);
    assert.deepEqual(urls, opened ? [BASE + '/dl/2'] : [], 'the download link is the service\'s, asked again');
    h.page.close();
  }
});

test('the player\'s own skins: their tab, the current one kept, who sees it', async () => {
  const mine = [skin(1, { current: true, kind: 'up', vis: 'public', others: 2 }), skin(2, { kind: 'add' }), skin(3, { hidden: true })];
  const h = gallery({
    storage: { token: 'tk', skins_tab: 'mine' },
    routes: { 'GET /api/me/skins': { skins: mine, max: 10 }, ['PATCH /api/me/skins/' + skin(2).hash]: (q, body) => ({ vis: body.vis }) },
  });
  await h.g.show();
  assert.deepEqual(h.names(), ['Skin 1', 'Skin 2']);
  assert.equal(h.$('.sg-status').textContent, '2 of 10 skins');
  assert.equal(h.$('.sg-tools').hidden, true);
  h.$$('.sg-tile')[0].click();
  await flush();
  const labels = () => h.$$('.sg-buttons button').map((b) => b.textContent);
  assert.ok(!labels().includes('Remove from my skins'), 'the current skin stays');
  assert.ok(h.$('.sg-facts').textContent.includes('3 players'));
  h.$('.sg-close').click();
  h.$$('.sg-tile')[1].click();
  await flush();
  assert.ok(labels().includes('Remove from my skins'));
  assert.equal(h.$('.sg-vis').textContent, '', 'no choice without vis');
  h.page.close();
});

test('five opened skins are kept: a sixth drops the first, which is fetched again', async () => {
  const list = [1, 2, 3, 4, 5, 6].map((n) => skin(n));
  const fetches = {};
  for (const s of list) fetches['GET /api/skins/' + s.hash] = { body: new Uint8Array([80, 75, 3, 4]) };
  const h = gallery({ routes: { 'GET /api/skins': { skins: list } }, fetches });
  await h.g.show();
  const open = async (i) => { h.$$('.sg-tile')[i].click(); await flush(); h.$('.sg-close').click(); };
  for (let i = 0; i < 6; i++) await open(i);
  await open(1);
  const got = (s) => h.fetched.filter((f) => f === 'GET /api/skins/' + s.hash).length;
  assert.equal(got(list[1]), 1, 'still kept');
  await open(0);
  assert.equal(got(list[0]), 2, 'dropped by the sixth, fetched again');
  assert.equal(h.$('.sg-view-line').textContent, 'No replay to show this skin on right now.');
  h.page.close();
});
