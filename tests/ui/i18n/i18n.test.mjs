// Translating texts, the page's nodes and attributes, going back to English exactly, and the
// language following the player across windows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { i18nPage } from './page.mjs';

async function polish(body = '') {
  const p = i18nPage({ storage: { lang: 'pl' }, body });
  await p.ready();
  return p;
}

test('translate: what is and is not translated', async () => {
  const { window: w } = await polish();
  const cases = [
    // English, Polish (the same text back: nothing to translate)
    ['1234', '1234'],
    ['→ ★ ✓', '→ ★ ✓'],
    ['x', 'x'],
    ['A1', 'A1'],
    ['Home', 'Start'],
    ['home', 'home'],
    ['Home.', 'Home.'],
    ['  Update \n\t now ', 'Aktualizuj teraz'],
    ['Quit', 'Przerwana'],
    ['Mon 14:05', 'Pn 14:05'],
    ['Sun 09:30', 'Nd 09:30'],
    ['Today, 14:00', 'Dziś, 14:00'],
    ['Yesterday, 9:15 PM', 'Wczoraj, 9:15 PM'],
    ['tosu stopped · click to open', 'tosu zatrzymany · kliknij, by uruchomić'],
    ['Home · Velvet Quarry', 'Start · Velvet Quarry'],
    ['Velvet Quarry · Velvet Quarry', 'Velvet Quarry · Velvet Quarry'],
    ['· Settings', '· Ustawienia'],
    ['· Velvet Quarry', '· Velvet Quarry'],
    ['Ignored: autoplay / relax mod', 'Pominięto: autoplay / relax mod'],
    ['Ignored: Rain', 'Pominięto: Deszcz'],
    ['Session: 3 plays, Velvet, Rain', 'Sesja: 3 gry, Velvet, Deszcz'],
    ['Skin: the default (Ana\'s)', 'Skórka: domyślna (gracza Ana)'],
    ['Skin: Rafis (Ana\'s)', 'Skórka: Rafis (gracza Ana)'],
    ['Watch with Ana\'s skin and View', 'Oglądaj ze skórką i widokiem gracza Ana'],
    ['Watch with Ana\'s View', 'Oglądaj z widokiem gracza Ana'],
    ['Failed at 37%', 'Niezaliczona przy 37%'],
    ['Not passed at 5%', 'Niezaliczona przy 5%'],
    ['Retried at 80%', 'Powtórzona przy 80%'],
    ['Quit at 12%', 'Przerwana przy 12%'],
    ['Joined Mar 3, 2024', 'Na Mireloquin od Mar 3, 2024'],
    ['Map 2 of 5 · Rain', 'Mapa 2 z 5 · Deszcz'],
    ['Map 2 of 5', 'Mapa 2 z 5'],
  ];
  for (const [en, want] of cases) assert.equal(w.t(en), want, JSON.stringify(en));
});

test('counts take the Polish plural', async () => {
  const { window: w } = await polish();
  const cases = [
    ['1 play', '1 gra'], ['3 plays', '3 gry'], ['12 plays', '12 gier'], ['22 plays', '22 gry'],
    ['24 plays', '24 gry'], ['112 plays', '112 gier'], ['0 plays', '0 gier'], ['5 plays', '5 gier'],
    ['21 plays', '21 gier'], ['13 plays', '13 gier'], ['1,234 plays', '1,234 gry'], ['1,212 plays', '1,212 gier'],
    ['1 map', '1 mapa'], ['4 maps', '4 mapy'], ['14 maps', '14 map'], ['22 maps', '22 mapy'],
    ['1 attempt left', 'została 1 próba'], ['3 attempts left', 'zostały 3 próby'], ['5 attempts left', 'zostało 5 prób'],
    ['2 viewers', '2 widzów'], ['1 viewer', '1 widz'],
    ['2 hours ago', '2 godziny temu'], ['5 hours ago', '5 godzin temu'], ['1 year ago', '1 rok temu'],
  ];
  for (const [en, want] of cases) assert.equal(w.t(en), want, en);
});

test('time left: one day is singular, everything else as it counts', async () => {
  const { window: w } = await polish();
  const cases = [
    ['1 d left', 'został 1 dzień'], ['2 d left', 'zostało 2 dni'], ['1 h left', 'zostało 1 godz.'],
    ['5 min left', 'zostało 5 min'], ['21 d left', 'zostało 21 dni'],
  ];
  for (const [en, want] of cases) assert.equal(w.t(en), want, en);
});

test('an expression repeated later never reaches its later builder', async () => {
  const { window: w } = await polish();
  // Both rows match "n maps"; the first builds the count with maps().
  assert.equal(w.t('7 maps'), '7 map');
  assert.equal(w.t('3 of 10'), '3 z 10');
  assert.equal(w.t('weight 95%'), 'waga 95%');
});

test('in English t gives its argument back untouched', async () => {
  const p = i18nPage({ storage: { lang: 'en' } });
  await p.ready();
  assert.equal(p.window.t('  Home '), '  Home ');
  assert.equal(p.window.I18N.t('3 plays'), '3 plays');
  p.window.I18N.set('pl');
  assert.equal(p.window.t('  Home '), 'Start');
  assert.equal(p.window.t('Velvet'), 'Velvet');
});

test('texts of the page are translated keeping their outer white space; attributes whole', async () => {
  const p = await polish('<nav id="n"><a title=" Quick settings ">\n   Home\n </a><input placeholder="Find maps…" aria-label="Search players, rooms, overlays, runs…"><span>Velvet</span></nav>');
  const a = p.document.querySelector('a');
  assert.equal(a.textContent, '\n   Start\n ');
  assert.equal(a.getAttribute('title'), 'Szybkie ustawienia');
  const input = p.document.querySelector('input');
  assert.equal(input.getAttribute('placeholder'), 'Szukaj map…');
  assert.equal(input.getAttribute('aria-label'), 'Szukaj graczy, pokoi, nakładek, runów…');
  assert.equal(p.document.querySelector('span').textContent, 'Velvet');
  assert.equal(p.document.documentElement.getAttribute('lang'), 'pl');
});

test('text written by scripts later: new English is translated, text without an entry stays', async () => {
  const p = await polish('<div id="a">Home</div><div id="b">Settings</div>');
  const a = p.document.getElementById('a');
  const b = p.document.getElementById('b');
  assert.equal(a.textContent, 'Start');
  a.firstChild.nodeValue = 'Leaderboards';
  b.textContent = 'Velvet Quarry';
  const added = p.document.createElement('p');
  added.innerHTML = 'Overlays <b title="Copied.">3 plays</b>';
  p.document.body.appendChild(added);
  await p.settle();
  assert.equal(a.textContent, 'Rankingi');
  assert.equal(b.textContent, 'Velvet Quarry');
  assert.equal(added.innerHTML, 'Nakładki <b title="Skopiowano.">3 gry</b>');
  a.setAttribute('title', 'Home');
  await p.settle();
  assert.equal(a.getAttribute('title'), 'Start');
});

test('a node changed many times in one task is written once, and our writes cause no new scan', async () => {
  const p = await polish('<div id="a">Home</div>');
  const a = p.document.getElementById('a');
  let writes = 0;
  const seen = new p.window.MutationObserver((records) => { writes += records.length; });
  seen.observe(a, { childList: true, characterData: true, subtree: true });
  for (const s of ['Settings', 'Overlays', 'Leaderboards']) a.firstChild.nodeValue = s;
  await p.settle();
  assert.equal(a.textContent, 'Rankingi');
  assert.equal(writes, 4, 'three by the script, one translation');
  await p.settle();
  assert.equal(writes, 4, 'no loop over our own write');
});

test('back to English restores exactly what was replaced and nothing else', async () => {
  const p = await polish('<div id="a"> Home </div><div id="b" title="Copied.">Velvet</div><div id="c">Settings</div>');
  const c = p.document.getElementById('c');
  c.firstChild.nodeValue = 'Ustawienia konta'; // a script writes its own Polish into a translated node
  await p.settle();
  p.window.I18N.set('en');
  assert.equal(p.document.getElementById('a').textContent, ' Home ');
  assert.equal(p.document.getElementById('b').getAttribute('title'), 'Copied.');
  assert.equal(p.document.getElementById('b').textContent, 'Velvet');
  assert.equal(c.textContent, 'Ustawienia konta');
  assert.equal(p.document.documentElement.getAttribute('lang'), 'en');
});

test('left-alone elements keep their text; a text box keeps its attributes translated', async () => {
  const p = await polish(
    '<p data-no-i18n>Home</p><div class="lz-nm"><span>Settings</span></div><div class="cl chat"><b>Home</b></div>' +
    '<div class="rv-title"><h2>Home</h2><h3>Home</h3></div><textarea placeholder="Find maps…">Home</textarea>' +
    '<div data-no-i18n><textarea placeholder="Find maps…"></textarea><a title="Home">x</a></div><p id="ok">Home</p>');
  const d = p.document;
  assert.equal(d.querySelector('[data-no-i18n]').textContent, 'Home');
  assert.equal(d.querySelector('.lz-nm span').textContent, 'Settings');
  assert.equal(d.querySelector('.chat b').textContent, 'Home');
  assert.equal(d.querySelector('.rv-title h2').textContent, 'Home');
  assert.equal(d.querySelector('.rv-title h3').textContent, 'Start');
  const boxes = d.querySelectorAll('textarea');
  assert.equal(boxes[0].value, 'Home');
  assert.equal(boxes[0].getAttribute('placeholder'), 'Szukaj map…');
  assert.equal(boxes[1].getAttribute('placeholder'), 'Find maps…');
  assert.equal(d.querySelector('div[data-no-i18n] a').getAttribute('title'), 'Home');
  assert.equal(d.getElementById('ok').textContent, 'Start');
  const late = d.createElement('span');
  late.textContent = 'Home';
  d.querySelector('.lz-nm').appendChild(late);
  await p.settle();
  assert.equal(late.textContent, 'Home');
});

test('an English page never switched does no work on changes', async () => {
  const p = i18nPage({ storage: { lang: 'en' }, body: '<div id="a">Home</div>' });
  await p.ready();
  const a = p.document.getElementById('a');
  a.textContent = 'Settings';
  a.setAttribute('title', 'Copied.');
  await p.settle();
  assert.equal(a.textContent, 'Settings');
  assert.equal(a.getAttribute('title'), 'Copied.');
});

test('Polish chosen after an English load: the page ends as one loaded in Polish', async () => {
  const body = '<div id="a"> Home </div><div id="b" title="Copied.">Velvet</div>';
  const later = (d) => {
    const s = d.createElement('span');
    s.id = 'c';
    s.setAttribute('placeholder', 'Find maps…');
    s.textContent = 'Settings';
    d.body.appendChild(s);
  };
  const loadedPolish = await polish(body);
  later(loadedPolish.document);
  await loadedPolish.settle();
  const english = i18nPage({ storage: { lang: 'en' }, body });
  await english.ready();
  later(english.document); // written while the page is English and untouched
  await english.settle();
  assert.equal(english.document.getElementById('c').textContent, 'Settings');
  english.window.I18N.set('pl');
  assert.equal(english.document.body.innerHTML, loadedPolish.document.body.innerHTML);
  const d = english.document.createElement('p');
  d.textContent = 'Home';
  english.document.body.appendChild(d); // and what comes after the switch
  await english.settle();
  assert.equal(d.textContent, 'Start');
  english.window.I18N.set('en');
  assert.equal(english.document.getElementById('a').textContent, ' Home ');
  assert.equal(english.document.getElementById('c').getAttribute('placeholder'), 'Find maps…');
});

test('set always rescans, saves and announces; the same language again too', async () => {
  const p = i18nPage({ storage: { lang: 'en' }, body: '<div id="a">Home</div>' });
  await p.ready();
  const seen = p.events('langchange');
  p.window.I18N.set('pl');
  assert.equal(p.document.getElementById('a').textContent, 'Start');
  assert.equal(p.window.localStorage.getItem('lang'), 'pl');
  assert.equal(p.window.I18N.lang, 'pl');
  p.window.I18N.set('pl', true);
  p.window.I18N.set('de');
  assert.deepEqual(seen, [{ lang: 'pl', silent: false }, { lang: 'pl', silent: true }, { lang: 'en', silent: false }]);
  assert.equal(p.window.I18N.lang, 'en');
  assert.equal(p.document.getElementById('a').textContent, 'Home');
});

test('another window switching the language is followed silently', async () => {
  const a = i18nPage({ storage: { lang: 'en' }, body: '<div id="x">Settings</div>' });
  const b = i18nPage({ storage: { lang: 'en' }, body: '<div id="x">Overlays</div>' });
  await a.ready();
  await b.ready();
  const seen = b.events('langchange');
  a.window.I18N.set('pl');
  // The shared storage reaches the other window as a storage event.
  b.window.dispatchEvent(new b.window.StorageEvent('storage', { key: 'lang', oldValue: 'en', newValue: 'pl' }));
  assert.equal(b.document.getElementById('x').textContent, 'Nakładki');
  assert.deepEqual(seen, [{ lang: 'pl', silent: true }]);
  b.window.dispatchEvent(new b.window.StorageEvent('storage', { key: 'lang', newValue: 'pl' }));
  b.window.dispatchEvent(new b.window.StorageEvent('storage', { key: 'theme', newValue: 'en' }));
  b.window.dispatchEvent(new b.window.StorageEvent('storage', { key: 'lang', newValue: null }));
  assert.equal(seen.length, 1, 'same language, other keys and removals are ignored');
});

test('the language at load: saved, else the browser, else English', async () => {
  const cases = [
    [{ storage: { lang: 'pl' }, language: 'en-US' }, 'pl'],
    [{ storage: { lang: 'en' }, language: 'pl-PL' }, 'en'],
    [{ storage: { lang: 'de' }, language: 'pl-PL' }, 'en'],
    [{ storage: {}, language: 'PL' }, 'pl'],
    [{ storage: {}, language: 'de-DE' }, 'en'],
    [{ brokenStorage: true, language: 'pl-PL' }, 'en'],
  ];
  for (const [opts, want] of cases) {
    const p = i18nPage({ ...opts, body: '<i>Home</i>' });
    assert.equal(p.document.documentElement.getAttribute('lang'), want, JSON.stringify(opts));
    await p.ready();
    assert.equal(p.window.I18N.lang, want);
    assert.equal(p.document.querySelector('i').textContent, want === 'pl' ? 'Start' : 'Home');
  }
});

test('a saved value other than pl stays English until the next change', async () => {
  const p = i18nPage({ storage: { lang: 'de' }, language: 'pl-PL', body: '<i>Home</i>' });
  await p.ready();
  p.document.querySelector('i').textContent = 'Settings';
  await p.settle();
  assert.equal(p.document.querySelector('i').textContent, 'Settings');
  p.window.I18N.set('pl');
  assert.equal(p.document.querySelector('i').textContent, 'Ustawienia');
});

test('unusable storage: switching still works, nothing is kept', async () => {
  const p = i18nPage({ brokenStorage: true, body: '<i>Home</i>' });
  await p.ready();
  p.window.I18N.set('pl');
  assert.equal(p.document.querySelector('i').textContent, 'Start');
});

test('every dictionary entry can be reached: normalised keys that pass the letter rule', async () => {
  const { window: w } = await polish();
  const src = readFileSync(new URL('../../../ui/i18n.js', import.meta.url), 'utf8');
  const rows = [...src.matchAll(/^\s+("(?:[^"\\]|\\.)*"): ("(?:[^"\\]|\\.)*"),?$/gm)]
    .map((m) => [JSON.parse(m[1]), JSON.parse(m[2])]);
  assert.ok(rows.length > 500, `${rows.length} entries read`);
  const seen = new Set();
  for (const [en, pl] of rows) {
    assert.equal(en.replace(/\s+/g, ' ').trim(), en, `key not normalised: ${JSON.stringify(en)}`);
    assert.ok(!seen.has(en), `key twice: ${en}`);
    seen.add(en);
    assert.ok(pl.length > 0, `empty Polish for ${en}`);
    assert.equal(w.t(en), pl, `entry not reached: ${en}`);
  }
});
