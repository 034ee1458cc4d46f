// The Skins module: the stored archive byte for byte the native writer's, the files of an .osk
// the reader leaves out, the account's skin kept equal to the one osu! uses on fake timers,
// keeping a file on the account, and a hostile skin name drawn as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { openSkins, skinOf, flush } from './kit.mjs';
import { REPO } from '../../fakes/pages.mjs';

const { buildZip, png } = createRequire(import.meta.url)('../../fakes/zip-builder.js');

test('zipOf writes the bytes the native writer writes', async () => {
  const h = openSkins();
  const pic = Array.from({ length: 256 }, (_, i) => i);
  const got = await h.run(`Skins.zipOf({ 'skin.ini': new Blob(['[General]\\nName: Ünï\\n']),
    'Ünï/hit300.png': new Blob([new Uint8Array(${JSON.stringify(pic)})]), 'empty.wav': new Blob([]) })`);
  const native = readFileSync(join(REPO, 'tests', 'fixtures', 'skins', 'stored-three-entries.osk'));
  assert.deepEqual(Buffer.from(got), native);
  await assert.rejects(h.run(`Skins.zipOf(Object.fromEntries(Array.from({ length: 65536 }, (_, i) => ['f' + i, new Uint8Array(0)])))`),
    /This skin is too big\./);
  h.page.close();
});

test('extras: layout files at the skin folder\'s top and the pictures the reader leaves out', async () => {
  const h = openSkins({ scripts: ['osuskin.js', 'skins.js'], reader: null });
  const zip = buildZip([
    { name: 'Deep/Er/skin.ini', data: 'x' },
    { name: 'Skin/skin.ini', data: '[General]' },
    { name: 'Skin/mainhudcomponents.json', data: '{}' },
    { name: 'Skin/sub/layout.json', data: '{}' },
    { name: 'Skin/InputOverlay-Key@2x.png', data: png(1, 1, [1, 2, 3, 255]) },
    { name: 'Skin/selection-mod-hardrock.png', data: png(1, 1, [1, 2, 3, 255]) },
    { name: 'Skin/hitcircle.png', data: png(1, 1, [1, 2, 3, 255]) },
    { name: 'Other/playfield.json', data: '{}' },
  ]);
  h.win.__zip = new h.win.Uint8Array(zip);
  const extras = await h.run('Skins.extrasOf(__zip).then((e) => Object.keys(e).sort())');
  assert.deepEqual(Array.from(extras), ['inputoverlay-key@2x.png', 'mainhudcomponents.json', 'selection-mod-hardrock.png']);
  h.page.close();
});

// skin_now answers, the skin in use, and what reaches the account.
function accountRig({ reply, token = 'tk', sent = null, status = 200 }) {
  const uploads = [];
  const storage = { token };
  if (sent) storage.skin_acct_sent = sent;
  const h = openSkins({
    storage,
    routes: { 'POST /api/me/skin/default': { ok: true } },
    commands: {
      skin_now: typeof reply === 'function' ? reply : () => reply,
      skin_pack: () => new Uint8Array([80, 75, 3, 4, 9]).buffer,
      upload_skin: (bytes, { opts }) => { uploads.push(opts.headers); return { status, body: '{"hash":"h"}' }; },
    },
  });
  return { ...h, uploads };
}

test('the account\'s skin follows skin_now, one round at a time', async () => {
  // No osu! on this PC: the skin in use goes 2 s after the answer, once.
  const none = accountRig({ reply: null });
  none.reader.use(skinOf(none.win, 'Mine', [3, 4]));
  await none.clock.tick(2999);
  assert.equal(none.bus.callsOf('skin_now').length, 0, 'nothing before 3 s');
  assert.deepEqual(none.uploads, [], 'nothing sent before skin_now answered');
  await none.clock.tick(1);
  assert.equal(none.bus.callsOf('skin_now').length, 1);
  await none.clock.tick(1999);
  assert.deepEqual(none.uploads, []);
  await none.clock.tick(1);
  assert.deepEqual(none.uploads.map((x) => ({ ...x })), [{ 'x-name': 'Mine', 'x-token': 'tk' }]);
  assert.equal(none.page.storage.data.get('skin_acct_sent'), 'Mine:2:7');
  await none.clock.tick(20000 + 2000);
  assert.equal(none.uploads.length, 1, 'the same skin is not sent again');
  none.page.close();

  // osu! uses a skin: it is packed and sent; a 403 counts as sent.
  const stable = accountRig({ reply: { kind: 'stable', name: 'Théo', path: '/s/Théo', id: 'stable:Théo:5' }, status: 403 });
  await stable.clock.tick(3000);
  assert.deepEqual(stable.bus.callsOf('skin_pack').map((c) => ({ ...c.args })), [{ path: '/s/Théo' }]);
  assert.deepEqual(stable.uploads.map((x) => ({ ...x })), [{ 'x-name': encodeURIComponent('Théo'), 'x-token': 'tk' }]);
  assert.equal(stable.page.storage.data.get('skin_acct_sent'), 'stable:Théo:5');
  await stable.clock.tick(20000);
  assert.equal(stable.uploads.length, 1);
  stable.page.close();

  // The default skin: told to the service, not uploaded.
  const def = accountRig({ reply: { kind: 'default', name: '', id: 'lazer:default' } });
  await def.clock.tick(3000);
  assert.deepEqual(def.api.requests.map((r) => r.method + ' ' + r.path), ['POST /api/me/skin/default']);
  assert.equal(def.page.storage.data.get('skin_acct_sent'), 'lazer:default');
  def.page.close();

  // A round still waiting: the next one does not start.
  let answer;
  const slow = accountRig({ reply: () => new Promise((r) => { answer = r; }) });
  await slow.clock.tick(3000 + 40000);
  assert.equal(slow.bus.callsOf('skin_now').length, 1);
  answer(null);
  await slow.clock.tick(20000);
  assert.equal(slow.bus.callsOf('skin_now').length, 2);
  slow.page.close();

  // Signed out: no round at all.
  const out = accountRig({ reply: null, token: '' });
  await out.clock.tick(60000);
  assert.equal(out.bus.callsOf('skin_now').length, 0);
  out.page.close();
});

test('a reply without a text id counts as no osu!; a skin over 12 MiB is used but not kept', async () => {
  const h = accountRig({ reply: { kind: 'stable', id: 5 } });
  h.reader.use(skinOf(h.win, 'Huge', [13 * 1048576]));
  await h.clock.tick(3000 + 2000);
  assert.deepEqual(h.uploads, []);
  assert.equal(h.run('Skins.osuSkin()'), null);
  h.reader.use(skinOf(h.win, 'Small', [1]));
  await h.clock.tick(2000);
  assert.equal(h.uploads.length, 1);
  h.page.close();
});

test('upload keeps a file as it is, within the limit, with the service\'s words', async () => {
  const cases = [
    [{ status: 200, body: '{"hash":"a","added":false}' }, 'My Skin.OSK', 10, { ok: { hash: 'a', added: false }, name: 'My%20Skin' }],
    [{ status: 400, body: '{"error":"Bad archive"}' }, 'x.zip', 10, { fail: 'Bad archive' }],
    [{ status: 500, body: 'oops' }, '.osk', 10, { fail: 'The skin could not be kept.', name: 'Skin' }],
    [{ status: 200, body: '{}' }, 'big.osk', 31 * 1048576, { fail: 'That skin is over 30 MB.' }],
  ];
  for (const [reply, name, size, want] of cases) {
    const sent = [];
    const h = openSkins({ storage: { token: 'tk' }, commands: { upload_skin: (b, { opts }) => { sent.push(opts.headers); return reply; } } });
    h.win.__file = new h.win.File([new Uint8Array(size)], name);
    const got = await h.run('Skins.upload(__file).then((v) => ({ ok: v }), (e) => ({ fail: e.message }))');
    if (want.ok) assert.deepEqual(JSON.parse(JSON.stringify(got.ok)), want.ok, name);
    else assert.equal(got.fail, want.fail, name);
    if (want.name) assert.deepEqual({ ...sent[0] }, { 'x-name': want.name, 'x-token': 'tk', 'x-add': '1' }, name);
    h.page.close();
  }
});

test('the picker lists this PC\'s skins by kind, names drawn as text', async () => {
  const evil = '<img src=x onerror="window.__hit=1">';
  const h = openSkins({
    storage: { skin_path: '/d/b.osk' },
    commands: {
      skin_list: () => [
        { name: evil, path: '/s/e', kind: 'stable', current: true, at: 1 },
        { name: 'L', path: 'lazer:1', kind: 'lazer', current: false, at: 0 },
        { name: 'b', path: '/d/b.osk', kind: 'download', current: false, at: 3 },
      ],
      skin_pack: () => new Uint8Array([80, 75, 3, 4]).buffer,
    },
  });
  const el = h.run('document.body.appendChild(Skins.picker())');
  await flush();
  const groups = Array.from(el.querySelectorAll('optgroup'), (g) => g.label + ': ' + Array.from(g.children, (o) => o.textContent).join(', '));
  assert.deepEqual(groups, [`osu!stable: ${evil} (in osu! now)`, 'osu!lazer: L', 'Downloads: b']);
  assert.equal(el.querySelector('img'), null);
  assert.equal(el.querySelector('select').selectedOptions[0].textContent, 'b');
  const select = el.querySelector('select');
  select.value = select.querySelectorAll('option')[2].value;
  select.dispatchEvent(new h.win.Event('change'));
  await flush();
  assert.deepEqual(h.bus.callsOf('skin_pack').map((c) => ({ ...c.args })), [{ path: 'lazer:1' }]);
  assert.equal(h.page.storage.data.get('skin_path'), 'lazer:1');
  assert.equal(el.querySelector('span').textContent, 'Skin: L');
  h.page.close();
});

const OSK = join(REPO, 'ui', 'skins', 'default.osk');
test('the default skin holds what the replay view and the extras need', { skip: !existsSync(OSK) && 'build the mireloquin_default_skin target first' }, async () => {
  const buf = readFileSync(OSK);
  const end = buf.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const names = [];
  const methods = new Set();
  for (let at = buf.readUInt32LE(end + 16), n = buf.readUInt16LE(end + 10); n > 0; n--) {
    methods.add(buf.readUInt16LE(at + 10));
    const len = buf.readUInt16LE(at + 28);
    names.push(buf.subarray(at + 46, at + 46 + len).toString('utf8'));
    at += 46 + len + buf.readUInt16LE(at + 30) + buf.readUInt16LE(at + 32);
  }
  assert.deepEqual([...methods], [8], 'all deflated');
  assert.ok(names.every((n) => !n.includes('/')), 'all at the top');
  // Every kind of file the replay view draws, each picture with its @2x twin.
  const kinds = ['hitcircle', 'hitcircleoverlay', 'approachcircle', 'sliderb0', 'sliderfollowcircle', 'reversearrow', 'followpoint',
    'default-0', 'score-0', 'hit0', 'hit300', 'cursor', 'cursortrail', 'spinner-circle', 'scorebar-bg', 'inputoverlay-key',
    'selection-mod-hidden'];
  for (const k of kinds.filter((k) => k !== 'spinner-circle')) assert.ok(names.includes(k + '.png') && names.includes(k + '@2x.png'), k);
  assert.ok(names.some((n) => n.startsWith('spinner-')), 'spinner');
  assert.deepEqual(names.filter((n) => n.endsWith('.ogg')).sort(),
    ['combobreak', ...['drum', 'normal', 'soft'].flatMap((s) => ['hitclap', 'hitfinish', 'hitnormal', 'hitwhistle'].map((h) => s + '-' + h))].map((n) => n + '.ogg').sort());
  assert.deepEqual(names.filter((n) => n.endsWith('.json')).sort(), ['mainhudcomponents.json', 'playfield.json', 'songselect.json']);
  assert.ok(names.includes('skin.ini'));
  // The extras the module adds to the default skin come out of it.
  const h = openSkins({ scripts: ['osuskin.js', 'skins.js'], reader: null });
  h.win.__zip = new h.win.Uint8Array(buf);
  const extras = Array.from(await h.run('Skins.extrasOf(__zip).then((e) => Object.keys(e))'));
  for (const f of ['mainhudcomponents.json', 'playfield.json', 'songselect.json', 'inputoverlay-key.png', 'scorebar-marker.png', 'sliderscorepoint.png'])
    assert.ok(extras.includes(f), f);
  h.page.close();
});
