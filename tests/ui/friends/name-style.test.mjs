// Styled names: looks, the font requests, and the page scan with its batches.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openWindow, FakeClock, flush } from '../../fakes/pages.mjs';

function page({ html = '', styles = {}, clock = new FakeClock() } = {}) {
  const asked = [];
  const p = openWindow({
    clock, html, scripts: ['config.js', 'shared.js', 'name-style.js'],
    config: { BACKEND_URL: 'http://svc.test', FONT_URL: 'https://fonts.test/' },
    before(win) {
      win.fetch = async (url, init) => {
        asked.push({ url: String(url), auth: !!(init && init.headers && (init.headers.Authorization || init.headers.authorization)) });
        const ids = new URL(String(url)).searchParams.get('ids').split(',');
        const out = {};
        for (const id of ids) if (styles[id]) out[id] = styles[id];
        return { ok: true, json: async () => out };
      };
    },
  });
  return Object.assign(p, { asked, clock, fonts: () => Array.from(p.document.head.querySelectorAll('link'), (l) => l.getAttribute('href')) });
}

test('look: only #rrggbb colours, the first four; one colour is plain; a font unknown is no font', () => {
  const p = page();
  const look = (style, text = 'Ada') => p.json('NameStyle.look(' + JSON.stringify(style) + ', ' + JSON.stringify(text) + ')');
  const cases = [
    [{ name_colors: ['#ff0000', 'red', '#00FF00', '#0000ff', '#123456', '#abcdef'] },
      { cls: ' grad', style: '--ng:linear-gradient(90deg, #ff0000, #00FF00, #0000ff, #123456);' }],
    [{ name_colors: ['#ff66aa', '#fff'] }, { cls: ' grad', style: '--ng:#ff66aa;' }],
    [{ name_colors: ['#ff66aa', '#00ff00'], name_style: { angle: 45.6 } }, { cls: ' grad', style: '--ng:linear-gradient(46deg, #ff66aa, #00ff00);' }],
    [{ name_colors: ['#ff66aa'], name_style: { font: 'comic' } }, { cls: ' grad', style: '--ng:#ff66aa;' }],
    [{ name_style: { font: 'pixel' } }, { cls: ' nfont', style: "--nf:'Press Start 2P', monospace;--nfs:0.62;" }],
    [{ name_style: { font: 'toString' } }, { cls: '', style: '' }],
    [null, { cls: '', style: '' }],
  ];
  for (const [style, want] of cases) assert.deepEqual(look(style), want, JSON.stringify(style));
  assert.equal(p.run('NameStyle.paint(["#111111", "#222222"], "x")'), 'linear-gradient(0deg, #111111, #222222)');
  assert.deepEqual([p.run('NameStyle.tag(0)'), p.run('NameStyle.tag(42)'), p.run('NameStyle.tag("7\\" onx=\\"1")')], ['', ' data-nm="42"', '']);
});

test('fonts: one stylesheet per font and sorted letters, none for the fonts the page has', () => {
  const p = page();
  p.run('NameStyle.load("orbitron", "baab"); NameStyle.load("orbitron", "abba"); NameStyle.load("marker", "Zoë & Al")');
  p.run('NameStyle.load("unbounded", "abc"); NameStyle.load("", "abc"); NameStyle.load("nope", "abc"); NameStyle.load("bungee", "")');
  assert.deepEqual(p.fonts(), [
    'https://fonts.test/css2?family=Orbitron:wght@800&text=ab&display=swap',
    'https://fonts.test/css2?family=Permanent+Marker&text=%20%26AZlo%C3%AB&display=swap',
  ]);
});

test('the scan: batches of 100 without the token, the rest 200 ms later; known names repaint without asking', async () => {
  const names = Array.from({ length: 150 }, (_, i) => '<b data-nm="' + (i + 1) + '">P' + (i + 1) + '</b>').join('');
  const p = page({ html: names + '<b data-nm="0">nobody</b>', styles: { 3: { name_colors: ['#ff0000', '#0000ff'] }, 120: { name_colors: ['#00ff00'] } } });
  await p.clock.tick(0);
  assert.equal(p.asked.length, 1);
  assert.equal(new URL(p.asked[0].url).searchParams.get('ids').split(',').length, 100);
  assert.equal(p.asked[0].url.startsWith('http://svc.test/api/names?ids=1,2,3,'), true);
  assert.equal(p.asked[0].auth, false);
  await p.clock.tick(200);
  assert.equal(p.asked.length, 2);
  assert.equal(new URL(p.asked[1].url).searchParams.get('ids'), Array.from({ length: 50 }, (_, i) => i + 101).join(','));
  const el = (id) => p.document.querySelector('[data-nm="' + id + '"]');
  assert.equal(el(3).className, 'nstyled grad');
  assert.equal(el(3).style.getPropertyValue('--ng'), 'linear-gradient(90deg, #ff0000, #0000ff)');
  assert.equal(el(120).className, 'nstyled grad');
  assert.equal(el(4).className, '', 'no style: plain');
  assert.equal(el(4).getAttribute('data-nmd'), '1');
  el(3).removeAttribute('data-nmd');
  await p.clock.tick(100);
  assert.equal(p.asked.length, 2, 'painted again from what it knows');
  assert.equal(el(3).getAttribute('data-nmd'), '1');
  await p.clock.tick(300000);
  el(3).removeAttribute('data-nmd');
  await p.clock.tick(100);
  assert.equal(p.asked.length, 3, 'after 5 minutes it asks again');
  assert.equal(new URL(p.asked[2].url).searchParams.get('ids'), '3');
});

test('a failed style request paints the names plain; the rules are added once', async () => {
  const p = openWindow({ clock: new FakeClock(), html: '<b data-nm="5">Ada</b>', scripts: ['config.js', 'shared.js', 'name-style.js'],
    before(win) { win.fetch = async () => { throw new Error('offline'); }; } });
  await flush();
  assert.equal(p.document.querySelector('b').getAttribute('data-nmd'), '1');
  assert.equal(p.document.querySelector('b').className, '');
  assert.equal(p.document.querySelectorAll('#name-style-css').length, 1);
});
