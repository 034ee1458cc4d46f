// The replay page in Polish: drawn once in English and once in Polish for the same replays, no
// text or tooltip of the page's own (names and numbers left aside) is the same in both.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, SharedStorage, flush } from '../../fakes/pages.mjs';

const opened = [];
test.after(() => { for (const p of opened) p.close(); });

const ME = { id: 1, username: 'Me' };
const RP = { n300: 90, n100: 8, n50: 1, nmiss: 1, score: 123456, accuracy: 95.5, maxCombo: 321, modsText: 'HD', playedAt: Date.parse('2026-03-01T12:00:00Z') };
const MAP = { beatmap_id: 77, beatmapset_id: 5, artist: 'Art', title: 'Song', version: 'Hard', stars: 5.5, creator: 'Mapper' };
const COMMENTS = { comments: [
  { id: 1, user: { id: 3, username: 'Ann' }, body: 'look at 0:42', pinned: true, hearted: true, creator: false, at: Date.now() - 7200000, likes: 2,
    replies: [2, 3, 4].map((id) => ({ id, user: { id: 9, username: 'Bo' }, body: 'yes', at: Date.now() - 600000, likes: 0 })) }] };
const INFOS = {
  'my own file': { osr: { id: 'r1', key: 'k', rp: RP, pp: 250, rec: { user: ME, share: 'public', uploaded_at: Date.now() - 86400000, mod_stars: 6.1, mods: 'HD',
    then: { rank: 1200, rank_after: 1100, country_rank: 40, pp: 5000, gain: 3.2, map_rank: 12 } } }, map: MAP },
  'my play put up by another, hidden': { osr: { id: 'r2', key: '', rp: RP, pp: null, rec: { user: { id: 2, username: 'Up' }, others: true, player: ME, player_hid: true } }, map: MAP },
  'another\'s file': { osr: { id: 'r3', key: '', rp: RP, pp: null, rec: { user: { id: 2, username: 'Up' }, description: '' } }, map: MAP },
  'a speedrun': { rec: { id: 9, owners: [{ id: 2, username: 'Up' }], title: 'Run', info: { rounds: 3, total_pp: 900, duration_ms: 600000 }, created_at: Date.now() },
    players: [ME], runPlays: [{ ...MAP, pp: 300, mods: 'DT', osr: true }, { ...MAP, pp: 200, osr: false }], map: MAP },
};

async function draw(lang, info) {
  const page = openWindow({ storage: new SharedStorage({ lang }), scripts: ['i18n.js', 'config.js', 'shared.js', 'replay-cards.js', 'watch-about.js'] });
  opened.push(page);
  page.window.WatchAbout.use({
    api: async (p) => (p.endsWith('/comments?sort=top') || p.includes('/comments?sort=top&') ? COMMENTS
      : p.startsWith('/api/users/') && p.endsWith('/profile') ? { relation: 'received' } : { likes: 1, views: 2, comments: 4, liked: false }),
    me: () => ME, toast: () => {}, origin: 'https://svc.test',
  });
  const host = page.document.createElement('div');
  page.document.body.appendChild(host);
  page.window.WatchAbout.attach(host, info, { label: 'Speedrun', now: () => 0, length: () => 600000 });
  await flush();
  // Open the long thread and a reply form, so their texts are drawn too.
  const more = host.querySelector('.wa-more');
  if (more) more.click();
  const reply = host.querySelector('.wa-reply');
  if (reply) reply.click();
  await new Promise((r) => setTimeout(r, 30));
  const texts = [];
  const walker = page.document.createTreeWalker(host, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (!n.parentElement.closest('[data-no-i18n], textarea')) texts.push(n.nodeValue.trim());
  for (const el of host.querySelectorAll('[title], [placeholder], [aria-label]')) {
    for (const a of ['title', 'placeholder', 'aria-label']) if (el.hasAttribute(a)) texts.push(a + ': ' + el.getAttribute(a));
  }
  page.window.WatchAbout.detach();
  return texts;
}

test('nothing of the page\'s own stays in English', async () => {
  // Words osu! players use as they are, and the file's own name.
  const KEEP = new Set(['osu!direct', '.osr', 'Combo']);
  for (const [what, info] of Object.entries(INFOS)) {
    const en = await draw('en', info);
    const pl = await draw('pl', info);
    assert.equal(pl.length, en.length, what);
    const same = en.filter((s, i) => s === pl[i] && /[A-Za-z]{2}/.test(s) && !KEEP.has(s));
    assert.deepEqual(same, [], what);
  }
});
