// The panes without a tab, the environments handed to the profile and run pages, the player's
// button and menu, and the hub's side of What's new.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { hub, recorder, SharedStorage, FakeClock, flush, REPO } from './harness.mjs';

const LOG = JSON.parse(readFileSync(join(REPO, 'tests', 'fixtures', 'changelog.json'), 'utf8'));

function pagesHub({ storage = new SharedStorage({ token: 'tk' }), routes = {}, commands = {}, log = LOG, version = '3.6.0', extra } = {}) {
  const rec = recorder();
  const env = {};
  const fetches = [];
  const h = hub({
    scripts: ['whats-new.js', 'pages.js'], storage, version, commands,
    routes: { 'GET /api/me': { user: { id: 8, username: 'Mira' } }, ...routes },
    before: (win) => {
      win.ChannelPage = { use: (e) => { env.channel = e; }, show: rec.make('channel'), data: { user: { id: 12, username: 'Kai' } } };
      win.RunDetail = { use: (e) => { env.run = e; } };
      win.__spectateReplay = { close: rec.make('theaterClose'), openRec: rec.make('openRec') };
      win.__deepLink = { open: rec.make('deepLink') };
      win.__say = rec.make('say');
      win.dockOpen = rec.make('dock');
      win.popup = rec.make('popup');
      win.SkinGallery = { mount: rec.make('skinsMount', () => ({ show: rec.make('skinsShow') })) };
      win.fetch = async (url, opts) => {
        fetches.push([String(url), opts && opts.cache]);
        if (log instanceof Error) throw log;
        return { ok: true, status: 200, json: async () => JSON.parse(JSON.stringify(log)) };
      };
      if (extra) extra(win);
    },
  });
  return { ...h, rec, env, fetches };
}

test('About text: escaped first, then the tags', async () => {
  const h = pagesHub();
  await flush();
  const bb = h.env.channel.bbcode;
  const cases = [
    ['<b>typed</b> & "q"', '&lt;b&gt;typed&lt;/b&gt; &amp; &quot;q&quot;'],
    ['[b][i]x[/i][/b]', '<b><i>x</i></b>'],
    ['[B]bold[/b] [strike]s[/strike]', '<b>bold</b> <s>s</s>'],
    ['[b]unclosed', '[b]unclosed'],
    ['[b]a[b]c[/b]d[/b]', '<b>a<b>c</b>d</b>'],
    ['[url=https://osu.ppy.sh/u/1]me[/url]', '<a href="https://osu.ppy.sh/u/1" target="_blank" rel="noopener noreferrer nofollow">me</a>'],
    ['[url]http://x.test/a?b=1&c=2[/url]', '<a href="http://x.test/a?b=1&amp;c=2" target="_blank" rel="noopener noreferrer nofollow">http://x.test/a?b=1&amp;c=2</a>'],
    ['[url=javascript:alert(1)]click[/url]', 'click'],
    ['[url=https://a.test/"onmouseover="x]t[/url]', 't'],
    ['[url]https://a.test/a b[/url]', 'https://a.test/a b'],
    ['[img]https://i.test/a.png[/img]', '<img class="bb-img" src="https://i.test/a.png" alt="" loading="lazy" referrerpolicy="no-referrer">'],
    ['[img]http://i.test/a.png[/img]', ''],
    ['[quote="peppy"]hi[/quote]', '<blockquote class="bb-q"><b>peppy</b><br>hi</blockquote>'],
    ['[quote]hi[/quote]\nafter', '<blockquote class="bb-q">hi</blockquote>after'],
    ['[quote="' + 'n'.repeat(41) + '"]hi[/quote]', '[quote=&quot;' + 'n'.repeat(41) + '&quot;]hi[/quote]'],
    ['[size=200]big[/size][size=10]small[/size][size=5]x[/size]', '<span style="font-size:150%">big</span><span style="font-size:50%">small</span>[size=5]x[/size]'],
    ['[color=#f0a]c[/color][color=red]r[/color][color=red;x:y]z[/color]', '<span style="color:#f0a">c</span><span style="color:red">r</span>z'],
    ['[heading]H[/heading]\n[centre]c[/centre]\nline\nnext', '<h4 class="bb-hd">H</h4><div class="bb-c">c</div>line<br>next'],
    ['[box=More]in[/box]', '<details class="bb-box"><summary>More</summary>in</details>'],
    ['[list][*] one \n[*]two[/list]', '<ul class="bb-list"><li>one</li><li>two</li></ul>'],
  ];
  for (const [text, want] of cases) assert.equal(bb(text), want, text);
  h.bus.close();
});

test('run times and the environments', async () => {
  const h = pagesHub();
  await flush();
  const { channel, run } = h.env;
  for (const [ms, want] of [[3723456, '1:02:03.456'], [59999, '0:59.999'], [123456, '2:03.456'], [0, '0:00.000'], [-5, '0:00.000']]) {
    assert.equal(channel.runTime(ms), want);
    assert.equal(run.time(ms), want);
  }
  assert.equal(channel.fmt(1234.5), '1,235');
  assert.equal(channel.fmt('x'), '0');
  channel.file(44, { key: 'a/b' });
  channel.file('9', {});
  assert.deepEqual(h.rec.of('deepLink'), [['mireloquin://replay/44?k=a%2Fb'], ['mireloquin://replay/9']]);
  assert.match(run.stars(5.234), /★5\.23/);
  assert.match(run.stars(null), /★\?/);
  assert.equal(run.replay('', 'x'), '');
  assert.match(run.replay('https://osu.ppy.sh/scores/1/download', 'rp'), /▶ replay on osu!/);
  assert.match(run.replay('http://svc.test/r/1', 'rp'), /⤓ replay/);
  assert.equal(run.replay('javascript:alert(1)', 'rp'), '', 'only web addresses become links');
  assert.match(channel.follow('friends'), /pf-acts.*data-fr="remove".*data-msg-friend/s);
  assert.equal((channel.follow('received').match(/<button/g) || []).length, 2);
  assert.equal(channel.follow('weird'), '');
  assert.match(channel.reportIcon, /^<svg class="ic"[^>]*aria-hidden="true"/);
  assert.match(channel.follow('none'), /^<button type="button" class="btn primary pf-fb" data-fr="add"><svg class="ic"/);
  channel.ext('https://x.test');
  await flush();
  assert.deepEqual(h.bus.callsOf('open_url').map((c) => c.args), [{ url: 'https://x.test' }]);
  h.bus.close();
});

test('Back returns to the tab the pane was opened from, or Home', async () => {
  const h = pagesHub();
  await flush();
  const clicks = [];
  h.doc.querySelectorAll('.tab').forEach((t) => t.addEventListener('click', () => clicks.push(t.getAttribute('data-tab'))));
  const active = (name) => h.doc.querySelectorAll('.tab').forEach((t) => t.classList.toggle('active', t.getAttribute('data-tab') === name));
  active('replays');
  h.$('main').scrollTop = 300;
  h.env.channel.open();
  assert.equal(h.$('#tab-channel').hidden, false);
  assert.equal(h.$('#tab-replays').hidden, true);
  assert.equal(h.$('main').scrollTop, 0);
  assert.equal(h.rec.of('theaterClose').length, 1, 'a replay playing in the theater stops');
  h.$('#tab-channel [data-pg-back]').click();
  assert.deepEqual(clicks, ['replays']);
  const h2 = pagesHub();
  await flush();
  const clicks2 = [];
  h2.doc.querySelectorAll('.tab').forEach((t) => { t.classList.remove('active'); t.addEventListener('click', () => clicks2.push(t.getAttribute('data-tab'))); });
  h2.env.run.open();
  assert.equal(h2.$('#tab-rundetail').hidden, false);
  h2.$('#tab-rundetail [data-pg-back]').click();
  assert.deepEqual(clicks2, ['home']);
  h.bus.close();
  h2.bus.close();
});

test('clicks in the profile: links, the Discord name, a message', async () => {
  const h = pagesHub({ commands: { open_url: () => { throw 'no browser'; } } });
  await flush();
  h.$('#channel-body').innerHTML = '<a data-link="https://x.test">x</a><button data-copyname="kai#1">d</button><button data-msg-friend>m</button>';
  h.$('[data-link]').click();
  h.$('[data-copyname]').click();
  h.$('[data-msg-friend]').click();
  await flush();
  assert.deepEqual(h.bus.callsOf('copy_text').map((c) => c.args), [{ text: 'kai#1' }]);
  assert.deepEqual(h.rec.of('say').sort(), [['Discord name copied', false], ['no browser', true]]);
  assert.deepEqual(h.rec.of('dock'), [['dm', 12, 'Kai']]);
  h.bus.close();
  const quietCopy = pagesHub({ commands: { copy_text: () => { throw 'no clipboard'; } } });
  await flush();
  quietCopy.$('#channel-body').innerHTML = '<button data-copyname="kai#1">d</button>';
  quietCopy.$('[data-copyname]').click();
  await flush();
  assert.deepEqual(quietCopy.rec.of('say'), [], 'a failed copy says nothing');
  quietCopy.bus.close();
});

test('the player button follows sign-in and sign-out in any window', async () => {
  const h = pagesHub();
  await flush();
  const btn = h.$('#me-btn');
  assert.equal(btn.querySelector('b').textContent, 'Mira');
  assert.equal(btn.querySelector('b').getAttribute('data-nm'), '8');
  assert.equal(btn.querySelector('img').getAttribute('src'), 'https://a.ppy.sh/8');
  assert.equal(btn.classList.contains('out'), false);
  btn.click();
  assert.equal(h.$('#me-menu').hidden, false);
  assert.equal(btn.getAttribute('aria-expanded'), 'true');
  h.$('#me-menu [data-me-profile]').click();
  assert.equal(h.$('#me-menu').hidden, true);
  assert.deepEqual(h.rec.of('channel'), [[8]]);
  btn.click();
  h.doc.body.dispatchEvent(new h.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(h.$('#me-menu').hidden, true);
  assert.equal(h.doc.activeElement, btn);
  h.storage.change(null, 'token', null);
  await flush();
  assert.equal(btn.querySelector('b').textContent, 'Sign in');
  assert.equal(btn.querySelector('b').hasAttribute('data-nm'), false);
  assert.equal(btn.querySelector('img').hidden, true);
  assert.equal(btn.classList.contains('out'), true);
  const tabs = [];
  h.doc.querySelectorAll('.tab').forEach((t) => t.addEventListener('click', () => tabs.push(t.getAttribute('data-tab'))));
  btn.click();
  assert.deepEqual(tabs, ['account']);
  h.bus.close();
});

test('Skins are made on the first click and shown on every click', async () => {
  const h = pagesHub();
  await flush();
  h.$('.tab[data-tab="skins"]').click();
  h.$('.tab[data-tab="skins"]').click();
  assert.equal(h.rec.of('skinsMount').length, 1);
  assert.equal(h.rec.of('skinsShow').length, 2);
  h.$('.tab[data-tab="storage"]').click();
  h.bus.close();
});

// ---- What's new, the hub's side ------------------------------------------------------------------
test('a fresh install only marks the version seen', async () => {
  const storage = new SharedStorage();
  const h = pagesHub({ storage, version: '3.6.0' });
  await flush();
  assert.equal(storage.data.get('whats_new_seen'), '3.6.0');
  assert.equal(h.$('#ver').classList.contains('new'), false);
  assert.equal(h.rec.of('popup').length, 0);
  h.bus.close();
});

test('after an update: the button is marked and one card is sent across restarts', async () => {
  const storage = new SharedStorage({ setup_done: '1', whats_new_seen: '2.9.5' });
  const h = pagesHub({ storage, version: '3.6.0' });
  await flush();
  assert.equal(h.$('#ver').classList.contains('new'), true);
  const cards = h.rec.of('popup');
  assert.equal(cards.length, 1);
  assert.deepEqual(cards[0][0], {
    id: 'wn:3.6.0', icon: '✨', title: "What's new in 3.6.0", text: LOG.versions.find((v) => v.version === '3.6.0').notes.split('\n').find((l) => l.startsWith('- ')).slice(2).replace(/\*\*|`/g, ''),
    ttl: 30000, actions: [{ id: 'a', label: "See what's new", primary: true }, { id: 'd', label: 'Later' }],
  });
  assert.deepEqual(h.fetches[0], ['changelog.json', 'no-cache']);
  h.bus.close();
  const again = pagesHub({ storage, version: '3.6.0' });
  await flush();
  assert.equal(again.$('#ver').classList.contains('new'), true, 'the mark stays until the log is opened');
  assert.equal(again.rec.of('popup').length, 0, 'no second card');
  again.$('#ver').click();
  await flush();
  assert.equal(storage.data.get('whats_new_seen'), '3.6.0');
  assert.equal(again.$('#ver').classList.contains('new'), false);
  assert.equal(again.$('#tab-whatsnew').hidden, false);
  assert.ok(again.$('#wn-body .wn-v'));
  again.bus.close();
  const later = pagesHub({ storage, version: '3.6.0' });
  await flush();
  assert.equal(later.$('#ver').classList.contains('new'), false);
  later.bus.close();
});

test('a log that cannot be read: the card falls back, the pane says why', async () => {
  const storage = new SharedStorage({ setup_done: '1', whats_new_seen: '1.0.0' });
  const h = pagesHub({ storage, version: '9.9.9', log: new Error('offline') });
  await flush();
  assert.equal(h.rec.of('popup')[0][0].text, 'See what came in this update.');
  h.$('#ver').click();
  await flush();
  assert.equal(h.$('#wn-body').textContent, 'The update log could not be loaded: offline');
  h.bus.close();
});

test('the card\'s "See what\'s new" raises the hub and opens the pane', async () => {
  const h = pagesHub({ commands: { open_app_window: () => null } });
  await flush();
  h.bus.deliver('hub', 'notice-act', { id: 'wn:3.6.0', act: 'a' });
  h.bus.deliver('hub', 'notice-act', { id: 'upd:3.6.0', act: 'a' });
  h.bus.deliver('hub', 'notice-act', { id: 'wn:3.6.0', act: 'd' });
  await flush();
  assert.equal(h.bus.callsOf('open_app_window').length, 1);
  assert.equal(h.$('#tab-whatsnew').hidden, false);
  h.bus.close();
});
