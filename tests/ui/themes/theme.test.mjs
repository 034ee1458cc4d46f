// Wearing, keeping and picking themes and effects, the account's choice, and the logo's dress.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { themePage } from './page.mjs';

async function page(opts) {
  const p = themePage(opts);
  await p.ready();
  return p;
}
const detail = (list) => list.map((d) => ({ ...d }));

test('stored values that are not keys fall back to default and auto', async () => {
  const p = await page({ storage: { theme: 'neon', theme_fx: 'lava', logo_event: 'pirate' } });
  const root = p.document.documentElement;
  assert.equal(root.hasAttribute('data-theme'), false);
  assert.equal(p.window.Theme.theme, 'default');
  assert.equal(p.window.Theme.effect, 'auto');
  assert.equal(p.window.Theme.weather, null, 'default has no season');
});

test('a stored theme is on the root before the body is parsed', async () => {
  const p = themePage({ storage: { theme: 'ocean' }, inHead: true });
  assert.equal(p.document.documentElement.getAttribute('data-theme'), 'ocean');
});

test('a weather asked for while loading starts on the shell once the document is ready', async () => {
  const p = themePage({ storage: { theme: 'winter' }, inHead: true });
  await p.ready();
  const layer = p.document.querySelector('.shell > .th-fx');
  assert.ok(layer);
  assert.equal(p.document.querySelectorAll('.th-fx').length, 1);
});

test('set wears, keeps and announces a real change only', async () => {
  const p = await page();
  const seen = p.events('themechange');
  const T = p.window.Theme;
  T.set('ocean');
  T.set('ocean');
  T.set('no-such-theme');
  assert.deepEqual(detail(seen), [{ theme: 'ocean', silent: false, first: false }]);
  assert.equal(p.document.documentElement.getAttribute('data-theme'), 'ocean');
  assert.equal(p.window.localStorage.getItem('theme'), 'ocean');
  T.set('default', true);
  assert.equal(p.document.documentElement.hasAttribute('data-theme'), false);
  assert.deepEqual(detail(seen)[1], { theme: 'default', silent: true, first: false });
});

test('setEffect keeps a real change and restarts the weather', async () => {
  const p = await page({ storage: { theme: 'midnight' } });
  const seen = p.events('effectchange');
  const T = p.window.Theme;
  T.setEffect('rain');
  T.setEffect('rain');
  T.setEffect('sparkles');
  assert.equal(seen.length, 1);
  assert.equal(p.window.localStorage.getItem('theme_fx'), 'rain');
  assert.equal(T.weather.season, 'rain');
  T.setEffect('none');
  assert.equal(T.weather, null);
  assert.equal(p.document.querySelectorAll('.th-fx').length, 0);
});

test('the weather drawn follows the effect, the theme and its tone', async () => {
  const cases = [
    // theme, effect, season drawn, tone
    ['winter-light', 'auto', 'winter', 'light'],
    ['winter', 'auto', 'winter', 'dark'],
    ['ocean', 'auto', null, null],
    ['autumn', 'none', null, null],
    ['ocean', 'rain', 'rain', 'dark'],
    ['petal', 'rain', 'rain', 'light'],
    ['summer-light', 'bubbles', 'bubbles', 'light'],
  ];
  for (const [theme, fx, season, tone] of cases) {
    const p = await page({ storage: { theme, theme_fx: fx } });
    const w = p.window.Theme.weather;
    assert.equal(w ? w.season : null, season, `${theme} + ${fx}`);
    assert.equal(w ? w.tone : null, tone, `${theme} + ${fx}`);
    if (w) assert.equal(w.theme, theme);
  }
});

test('a change of theme restarts the weather in the new theme, one weather at a time', async () => {
  const p = await page({ storage: { theme: 'midnight', theme_fx: 'rain' } });
  const first = p.window.Theme.weather;
  p.window.Theme.set('ocean');
  const second = p.window.Theme.weather;
  assert.notEqual(first, second);
  assert.equal(second.theme, 'ocean');
  assert.equal(p.document.querySelectorAll('.th-fx').length, 1);
  p.window.Theme.set('petal');
  assert.equal(p.window.Theme.weather.tone, 'light');
  assert.equal(p.document.querySelectorAll('.th-fx').length, 1);
});

test('the picker lists themes, the season group and the effects, marked from what is worn', async () => {
  const p = await page({ storage: { theme: 'spring-light', theme_fx: 'stars' } });
  const box = p.document.createElement('div');
  box.innerHTML = p.window.Theme.picker();
  p.document.body.appendChild(box);
  const grid = box.querySelector('.th-pick');
  assert.equal(grid.getAttribute('role'), 'radiogroup');
  assert.equal(grid.getAttribute('aria-label'), 'Theme');
  const cards = [...box.querySelectorAll('.th-opt')];
  assert.deepEqual(cards.map((c) => c.dataset.themePick), ['default', 'sakura', 'petal', 'midnight', 'ocean',
    'matcha', 'ember', 'void', 'spring', 'spring-light', 'summer', 'summer-light', 'autumn', 'autumn-light',
    'winter', 'winter-light']);
  assert.deepEqual(cards.filter((c) => c.getAttribute('aria-checked') === 'true').map((c) => c.dataset.themePick),
    ['spring-light']);
  assert.equal(cards[9].dataset.season, 'spring');
  assert.equal(cards[0].hasAttribute('data-season'), false);
  assert.equal(cards[2].querySelector('b').textContent, 'Cherry blossom light');
  assert.equal(cards[4].style.getPropertyValue('--t-pink'), '#4fd4e4');
  const heads = [...box.querySelectorAll('.th-gh')];
  assert.equal(heads[0].querySelector('b').textContent, 'Seasons');
  assert.equal(heads[1].querySelector('small').textContent,
    'A season\'s weather or an effect of its own, over any theme and in its colours.');
  assert.equal(heads[0].nextElementSibling.dataset.themePick, 'spring', 'season cards follow their heading');
  const chips = [...box.querySelectorAll('.th-fxs .th-fxo')];
  assert.equal(chips.length, 13);
  assert.equal(chips[0].textContent, "The theme's own");
  assert.equal(chips[0].hasAttribute('data-season'), false);
  assert.equal(chips[7].dataset.season, 'stars');
  assert.equal(chips[7].getAttribute('aria-checked'), 'true');
  assert.equal(chips[12].querySelector('i.th-fxi').dataset.fx, 'aurora');
});

test('one document listener serves every picker; clicks mark the pick and refresh every mark', async () => {
  const p = await page();
  const a = p.document.createElement('div');
  const b = p.document.createElement('div');
  a.innerHTML = p.window.Theme.picker();
  b.innerHTML = p.window.Theme.picker();
  p.document.body.append(a, b);
  const themes = p.events('themechange');
  const fxs = p.events('effectchange');
  a.querySelector('[data-theme-pick="void"] b').click();
  b.querySelector('[data-fx-pick="embers"] i').click();
  assert.deepEqual(detail(themes), [{ theme: 'void', silent: false, first: false }]);
  assert.deepEqual(detail(fxs), [{ effect: 'embers', silent: false, first: false }]);
  for (const box of [a, b]) {
    assert.equal(box.querySelector('[data-theme-pick="void"]').getAttribute('aria-checked'), 'true');
    assert.equal(box.querySelector('[data-theme-pick="default"]').getAttribute('aria-checked'), 'false');
    assert.equal(box.querySelector('[data-fx-pick="embers"]').getAttribute('aria-checked'), 'true');
  }
});

test('the account choice against what was picked on the page', async () => {
  const cases = [
    {
      name: 'no pick: the account theme is worn silently',
      storage: {}, clicks: [], account: ['void', 'auto'],
      theme: 'void', themes: [{ theme: 'void', silent: true, first: false }], fxs: [],
    },
    {
      name: 'theme picked on the page: the page wins and is offered to the account',
      storage: {}, clicks: ['[data-theme-pick="ocean"]'], account: ['void', 'auto'],
      theme: 'ocean', themes: [{ theme: 'ocean', silent: false, first: false }, { theme: 'ocean', silent: false, first: true }], fxs: [],
    },
    {
      name: 'nothing saved on the account: the page theme is offered',
      storage: { theme: 'matcha' }, clicks: [], account: [undefined, undefined],
      theme: 'matcha', themes: [{ theme: 'matcha', silent: false, first: true }], fxs: [],
    },
    {
      name: 'signed out on the default theme: the default is offered, nothing is worn',
      storage: {}, clicks: [], account: [undefined, undefined],
      theme: 'default', themes: [{ theme: 'default', silent: false, first: true }], fxs: [],
    },
    {
      name: 'picked the same theme the account has: nothing to offer',
      storage: {}, clicks: ['[data-theme-pick="void"]'], account: ['void', 'auto'],
      theme: 'void', themes: [{ theme: 'void', silent: false, first: false }], fxs: [],
    },
    {
      name: 'account effect not saved and a page effect: offered',
      storage: { theme: 'void', theme_fx: 'stars' }, clicks: [], account: ['void', 'bogus'],
      theme: 'void', themes: [], fxs: [{ effect: 'stars', silent: false, first: true }],
    },
    {
      name: 'account effect not saved and the page on auto: nothing',
      storage: { theme: 'void' }, clicks: [], account: ['void', null],
      theme: 'void', themes: [], fxs: [],
    },
    {
      name: 'account effect worn silently when none was picked',
      storage: { theme: 'void', theme_fx: 'stars' }, clicks: [], account: ['void', 'rain'],
      theme: 'void', themes: [], fxs: [{ effect: 'rain', silent: true, first: false }], effect: 'rain',
    },
    {
      name: 'effect picked here before the account was known: offered, the account effect not worn',
      storage: { theme: 'void' }, clicks: ['[data-fx-pick="confetti"]'], account: ['void', 'rain'],
      theme: 'void', themes: [],
      fxs: [{ effect: 'confetti', silent: false, first: false }, { effect: 'confetti', silent: false, first: true }],
      effect: 'confetti',
    },
  ];
  for (const c of cases) {
    const p = await page({ storage: c.storage });
    const box = p.document.createElement('div');
    box.innerHTML = p.window.Theme.picker();
    p.document.body.appendChild(box);
    const themes = p.events('themechange');
    const fxs = p.events('effectchange');
    for (const sel of c.clicks) box.querySelector(sel).click();
    p.window.Theme.fromAccount(...c.account);
    assert.equal(p.window.Theme.theme, c.theme, c.name);
    assert.deepEqual(detail(themes), c.themes, c.name);
    assert.deepEqual(detail(fxs), c.fxs, c.name);
    if (c.effect) assert.equal(p.window.Theme.effect, c.effect, c.name);
  }
});

test('logos are drawn in their dress, and an unknown dress takes it off', async () => {
  const body = '<div class="shell"><svg class="mark logo-mark" width="26" height="26"><rect/></svg>' +
    '<svg class="mark"></svg><svg class="other"></svg></div>';
  const p = await page({ storage: { logo_event: 'christmas' }, body });
  const logos = p.document.querySelectorAll('svg.mark');
  for (const l of logos) {
    assert.equal(l.getAttribute('viewBox'), '0 0 64 64');
    assert.ok(l.querySelector('rect.mk-bg[rx="16"]'));
    const fg = l.querySelector('g.mk-fg');
    assert.deepEqual([...fg.querySelectorAll('path')].map((x) => x.getAttribute('stroke-width')), ['5', '3', '2']);
    assert.ok(l.querySelector('g.mk-ev'));
  }
  assert.equal(p.document.querySelector('svg.other').innerHTML, '');
  p.window.Theme.setEvent('pirate');
  assert.equal(p.window.localStorage.getItem('logo_event'), '');
  for (const l of logos) {
    assert.equal(l.querySelector('g.mk-ev'), null);
    assert.ok(l.querySelector('g.mk-fg'));
  }
  p.window.Theme.setEvent('halloween');
  assert.equal(p.window.localStorage.getItem('logo_event'), 'halloween');
  assert.ok(logos[1].querySelector('g.mk-ev'));
});

test('without a stored dress the page logo is left as the page drew it', async () => {
  const body = '<svg class="mark"><circle r="3"/></svg>';
  const p = await page({ body });
  assert.equal(p.document.querySelector('svg.mark').innerHTML, '<circle r="3"></circle>');
});

test('unusable storage is ignored', async () => {
  const p = themePage();
  Object.defineProperty(p.window, 'localStorage', { get() { throw new Error('denied'); } });
  p.window.eval('Theme.set("ocean"); Theme.setEffect("rain"); Theme.setEvent("easter");');
  assert.equal(p.document.documentElement.getAttribute('data-theme'), 'ocean');
});
