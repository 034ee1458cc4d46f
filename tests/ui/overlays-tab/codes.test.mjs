// Layout codes: packing, the three code forms and the short codes of the service, the values a
// foreign code may not carry, damaged codes refused with their texts, and a code sized to the
// screen it is used on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { constants, deflateRawSync, inflateRawSync } from 'node:zlib';
import { openLayoutPage, codeOf, DEFAULT_SNAP, FULL_SNAP } from './layout-page.mjs';
import { startService } from '../../fakes/service.mjs';

const snap = (over = {}) => ({ cfg: {}, opts: {}, scales: {}, boardUi: null, screenMap: null, game: { w: 1920, h: 1080 }, ...over });

test('packing: defaults pack as three numbers, option changes against the defaults, rounding, anchors, the board state', async () => {
  const p = openLayoutPage();
  const cases = [
    ['all defaults, no scale', snap({ cfg: { live: { enabled: true, fx: 0.5, fy: 0.25 } } }), { live: [1, 0.5, 0.25] }],
    ['a stored scale alone', snap({ cfg: { run: { enabled: false, fx: 0.123456, fy: 1 } }, scales: { run: '1.234567' } }), { run: [0, 0.1235, 1, 1.2346] }],
    ['show play never carries its screens', snap({ cfg: { keys: { enabled: true, fx: 0, fy: 0 } }, opts: { keys: { show: 'play', screens: ['select'] } } }), { keys: [1, 0, 0] }],
    ['custom carries them; fps text becomes a number', snap({ cfg: { chat: { enabled: true, fx: 0, fy: 0 } }, opts: { chat: { show: 'custom', screens: ['select'], fps: '30', lines: 3 } } }),
      { chat: [1, 0, 0, 1, { show: 'custom', screens: ['select'], fps: 30 }] }],
    ['anchors and the board\'s state ride in the changes', snap({ cfg: { board: { enabled: true, fx: 1, fy: 0.5, ax: 1, ay: 0.5 } }, boardUi: { expanded: true } }),
      { board: [1, 1, 0.5, 1, { _ui: { expanded: true, collapsed: false }, _a: [1, 0.5] }] }],
    ['labels the layout lacks are left out', snap({ cfg: { nope: { enabled: true } } }), {}],
  ];
  for (const [name, s, want] of cases) {
    const got = await p.call(`packLayout(${JSON.stringify(s)})`);
    assert.deepEqual(got._g, { t0: 1, gh: 1080 }, name);
    delete got._g;
    assert.deepEqual(got, want, name);
  }
  assert.deepEqual((await p.call(`packLayout(${JSON.stringify(snap({ screenMap: { select: [4] }, game: { h: 200 } }))})`))._g, { t0: 1, sm: { select: [4] } });
  p.close();
});

test('the three forms read back; a page without the platform\'s compression still writes OSUL2, and OSUL3 when its writer fails', async () => {
  const packed = { live: [1, 0.5, 0.25, 1.5, { acc: false }], run: [0, 0.1, 0.2], _g: { t0: 1, gh: 1080 } };
  const want = {
    cfg: { live: { enabled: true, fx: 0.5, fy: 0.25, mon: null }, run: { enabled: false, fx: 0.1, fy: 0.2, mon: null } },
    opts: { live: { acc: false }, run: {} }, scales: { live: '1.5', run: null }, boardUi: null, screenMap: null, game: { h: 1080 },
  };
  const p = openLayoutPage();
  assert.deepEqual(await p.call(`codeToLayout(${JSON.stringify(codeOf.v2(packed))})`), want);
  assert.deepEqual(await p.call(`codeToLayout(${JSON.stringify(codeOf.v3(packed))})`), want);
  // OSUL1: a whole snapshot in standard base64 of UTF-8; a Polish text survives.
  const polish = 'Zażółć gęślą jaźń';
  const one = await p.call(`codeToLayout(${JSON.stringify(codeOf.v1(snap({ cfg: { live: { enabled: true, fx: 0.2, fy: 0.3, mon: polish } }, opts: { live: { note: false } } })))})`);
  assert.equal(one.opts.live.note, false);
  assert.deepEqual(one.cfg.live, { enabled: true, fx: 0.2, fy: 0.3, mon: polish });
  // Round trip through the page's own writer.
  const s = snap({ cfg: { live: { enabled: true, fx: 0.5, fy: 0.25 } }, opts: { live: { style: 'neon', acc: false } }, scales: { live: '1.5' } });
  const code = await p.call(`layoutToCode(${JSON.stringify(s)})`);
  assert.match(code, /^OSUL2:[A-Za-z0-9_-]+$/);
  assert.deepEqual((await p.call(`codeToLayout(${JSON.stringify(code)})`)).opts.live, { style: 'neon', acc: false });
  p.close();
  // The page compresses in script: without the web view's streams the code is still OSUL2,
  // and the platform's own inflater reads it.
  const bare = openLayoutPage({ compression: false });
  const code2 = await bare.call(`layoutToCode(${JSON.stringify(s)})`);
  assert.match(code2, /^OSUL2:[A-Za-z0-9_-]+$/);
  assert.deepEqual(JSON.parse(inflateRawSync(Buffer.from(code2.slice(6), 'base64url')).toString('utf8')).live, [1, 0.5, 0.25, 1.5, { style: 'neon', acc: false }]);
  bare.page.run('window.deflateRaw = () => { throw new Error("no memory"); }');
  const code3 = await bare.call(`layoutToCode(${JSON.stringify(s)})`);
  assert.match(code3, /^OSUL3:[A-Za-z0-9_-]+$/);
  assert.deepEqual((await bare.call(`codeToLayout(${JSON.stringify(code3)})`)).scales.live, '1.5');
  bare.close();
});

test('an older code (no t0) gets the titles and the style it was made with', async () => {
  const p = openLayoutPage();
  const got = await p.call(`codeToLayout(${JSON.stringify(codeOf.v3({
    live: [1, 0, 0], session: [1, 0, 0, 1, { bare: true }], keys: [1, 0, 0, 1, { title: false, style: 'glass' }], run: [1, 0, 0], _g: { gh: 900 },
  }))})`);
  assert.deepEqual(got.opts, {
    live: { title: true, style: 'card' }, session: { bare: true, title: true, style: 'seamless' },
    keys: { title: false, style: 'glass' }, run: { style: 'card' },
  });
  p.close();
});

test('a foreign code keeps only values inside the ranges the program offers', async () => {
  const p = openLayoutPage();
  const opts = {
    width: 1e7, rows: 31, lines: 4, fh: 90, alpha: 50, opacity: 5, radius: 12, style: 'x', font: 'Comic', textc: 'red', accent: '#00ff00',
    screens: ['select', 'lobby'], sz: { pp: 300, acc: 120 }, col: { pp: '#112233', acc: 'url(x)' }, pos: { pp: { x: 1, y: 2 }, acc: { x: 'a' } },
    line2: false, cover: false,
    // Keys the layout has not, and redraw rates the tab does not offer.
    fps: 1e-7, huge: 'x'.repeat(4096), cover2: { a: 1 }, note: 'text',
  };
  const got = await p.call(`codeToLayout(${JSON.stringify(codeOf.v2({ chat: [1, 0, 0, 1, opts], _g: { t0: 1, sm: { select: [4, 5.5], menu: [0], x: [1] } } }))})`);
  assert.deepEqual(got.opts.chat, {
    lines: 4, alpha: 50, radius: 12, accent: '#00ff00', sz: { acc: 120 }, col: { pp: '#112233' }, pos: { pp: { x: 1, y: 2 } }, line2: false, cover: false,
  });
  assert.deepEqual(got.screenMap, { menu: [0] });
  const edge = await p.call(`codeToLayout(${JSON.stringify(codeOf.v3({ chat: [1, 0, 0, 1, { width: 0, rows: 30, style: 'pills', font: '', textc: '' }], _g: { t0: 1 } }))})`);
  assert.deepEqual(edge.opts.chat, { width: 0, rows: 30, style: 'pills', font: '', textc: '' });
  for (const [fps, kept] of [[0, true], [120, true], ['30', true], [1e6, false], [-5, false], [29.97, false], ['', false], [true, false]]) {
    const one = await p.call(`codeToLayout(${JSON.stringify(codeOf.v3({ live: [1, 0, 0, 1, { fps }], _g: { t0: 1 } }))})`);
    assert.deepEqual(one.opts.live, kept ? { fps } : {}, String(fps));
  }
  p.close();
});

test('damaged and foreign codes are refused with their texts and change nothing', async () => {
  const bomb = deflateRawSync(Buffer.alloc(2 * 1024 * 1024, 0x20));
  const cases = [
    ['foreign prefix', 'OSUL9:abc', 'That is not a layout code'],
    ['plain words', 'hello there, friend', 'That is not a layout code'],
    ['base64url with a stranger', 'OSUL2:ab$cd', /base64url/],
    ['standard base64 broken', 'OSUL1:%%%', /./],
    ['not a DEFLATE stream', codeOf.raw2(Buffer.from([0xff, 0xff, 0xff, 0xff, 0x00, 0x01])), 'The DEFLATE stream is damaged: it holds a block of an unknown type'],
    ['a DEFLATE stream cut short', codeOf.raw2(deflateRawSync(Buffer.from('{"live":[1,0,0]}')).subarray(0, 6)), 'The DEFLATE stream is damaged: it ends too early'],
    ['a stored block failing its length check', codeOf.raw2(Buffer.from([0x01, 0x02, 0x00, 0xfd, 0xfe, 0x7b, 0x7d])), "The DEFLATE stream is damaged: a stored block's length does not match its check"],
    ['DEFLATE of no JSON', codeOf.v2('{"live": [1, 0,'), /JSON|Unexpected/],
    ['OSUL3 of no JSON', 'OSUL3:' + Buffer.from('nope').toString('base64url'), /JSON|Unexpected/],
    ['a snapshot without cfg', codeOf.v1({ opts: {} }), 'The code is damaged'],
    ['a snapshot that is not an object', codeOf.v1(null), 'The code is damaged'],
    ['2 MiB inflated', codeOf.raw2(bomb), 'The code is damaged'],
    ['a code over 256 KiB', 'OSUL3:' + 'A'.repeat(256 * 1024), 'The code is damaged'],
  ];
  const p = openLayoutPage({ storage: { opts_live: '{"acc":false}' } });
  for (const [name, code, want] of cases) {
    const got = await p.call(`useLayoutCode(${JSON.stringify(code)})`);
    assert.ok(got && typeof got.error === 'string' && got.error, name + ': refused');
    if (typeof want === 'string') assert.equal(got.error, want, name); else assert.match(got.error, want, name);
  }
  assert.deepEqual(p.cfgs, []);
  assert.equal(p.storage.data.get('opts_live'), '{"acc":false}');
  p.close();
});

// The page's own inflater and deflater against the platform's streams, the reader codes had
// before: the same bytes out of every code the platform's DEFLATE writes, at every setting, and
// codes written here that the platform's inflater reads back to the packed layout.
const ZLIB_SETTINGS = [
  ['default', {}], ['stored', { level: 0 }], ['fastest', { level: 1 }], ['best', { level: 9 }], ['fixed codes', { strategy: constants.Z_FIXED }],
  ['Huffman only', { strategy: constants.Z_HUFFMAN_ONLY }], ['runs', { strategy: constants.Z_RLE }], ['small window', { windowBits: 9, memLevel: 1 }],
];
// The inflated bytes by the page's reader and by the platform's, as texts or {error}.
async function bothInflate(p, bytes) {
  p.page.window.__bytes = new p.page.window.Uint8Array(bytes);
  const mine = await p.call('(() => { const r = inflateRaw(__bytes, INFLATE_MAX); return r && Array.from(r).join(); })()');
  const old = await p.call('inflateWithin(__bytes, "deflate-raw", INFLATE_MAX).then((r) => r && Array.from(r).join())');
  return [mine, old];
}

test('codes the platform writes read as its own inflater reads them; codes written here read in it', async () => {
  const p = openLayoutPage();
  const packs = [
    await p.call(`JSON.stringify(packLayout(${DEFAULT_SNAP}))`),
    await p.call(`JSON.stringify(packLayout(${FULL_SNAP}))`),
    JSON.stringify({ live: [1, 0.5, 0.25, 1, { note: 'Zażółć gęślą jaźń ✓', acc: false }], _g: { t0: 1, gh: 1080 } }),
    '{}',
  ];
  for (const text of packs) {
    for (const [name, opts] of ZLIB_SETTINGS) {
      const code = 'OSUL2:' + deflateRawSync(Buffer.from(text, 'utf8'), opts).toString('base64url');
      const mine = await p.call(`codeToLayout(${JSON.stringify(code)})`);
      const old = await p.call(`inflateWithin(fromUrl64(${JSON.stringify(code.slice(6))}), 'deflate-raw', INFLATE_MAX).then((r) => unpackLayout(JSON.parse(utf8(r))))`);
      assert.deepEqual(mine, old, name + ' ' + text.slice(0, 40));
      assert.ok(mine.cfg && !mine.error, name);
    }
  }
  for (const expr of [DEFAULT_SNAP, FULL_SNAP, JSON.stringify(snap({ cfg: { live: { enabled: true, fx: 0.5, fy: 0.5 } } }))]) {
    const code = await p.call(`layoutToCode(${expr})`);
    const text = await p.call(`JSON.stringify(packLayout(${expr}))`);
    const bytes = Buffer.from(code.slice(6), 'base64url');
    assert.equal(inflateRawSync(bytes).toString('utf8'), text);
    // As short as the platform's own code, give or take a few bytes.
    assert.ok(bytes.length <= deflateRawSync(Buffer.from(text, 'utf8')).length * 1.05 + 4, `${bytes.length} bytes for ${text.length}`);
    assert.deepEqual(await p.call(`codeToLayout(${JSON.stringify(code)})`), await p.call(`unpackLayout(${text})`));
  }
  // Beyond one window (distances up to 32 KiB, matches up to 258 bytes) and at the size bound.
  const big = JSON.stringify(Array.from({ length: 30000 }, (_, i) => ({ i, s: 'x'.repeat(i % 300), h: (i * 2654435761 >>> 0).toString(36) })));
  p.page.window.__big = big;
  const out = await p.call('(() => Array.from(deflateRaw(new TextEncoder().encode(__big))).join())()');
  assert.equal(inflateRawSync(Buffer.from(out.split(',').map(Number))).toString('utf8'), big);
  for (const size of [1024 * 1024, 1024 * 1024 + 1]) {
    const [mine, old] = await bothInflate(p, deflateRawSync(Buffer.alloc(size, 0x61)));
    assert.deepEqual(mine, old, String(size));
    assert.equal(mine === null, size > 1024 * 1024);
  }
  p.close();
});

test('damaged DEFLATE streams: refused wherever the platform\'s inflater refuses them, saying what is wrong', async () => {
  const p = openLayoutPage();
  const text = Buffer.from(await p.call(`JSON.stringify(packLayout(${DEFAULT_SNAP}))`), 'utf8');
  let seed = 7;
  const random = (n) => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) % n; };
  for (const [name, opts] of ZLIB_SETTINGS.slice(0, 5)) {
    const good = deflateRawSync(text, opts);
    // Cut short anywhere: the platform refuses, the page says the stream ends too early.
    for (let len = 0; len < good.length; len += name === 'stored' ? 97 : 1) {
      const [mine, old] = await bothInflate(p, good.subarray(0, len));
      assert.ok(old && old.error, `${name} cut at ${len}: the platform refuses it`);
      assert.deepEqual(mine, { error: 'The DEFLATE stream is damaged: it ends too early' }, `${name} cut at ${len}`);
    }
    // Flipped bits: refused by both, or the same bytes from both.
    for (let k = 0; k < 150; k++) {
      const bad = Buffer.from(good);
      for (let f = 0; f <= k % 3; f++) bad[random(bad.length)] ^= 1 << random(8);
      const [mine, old] = await bothInflate(p, bad);
      if (old && old.error) assert.match(mine.error, /^The DEFLATE stream is damaged: \w/, `${name} flip ${k}`);
      else assert.deepEqual(mine, old, `${name} flip ${k}`);
    }
  }
  p.close();
});

test('a code is sized to this screen: factor beyond 0.02, no scale within 0.005 of 1, three decimals', async () => {
  const code = codeOf.v2({ live: [1, 0.5, 0.5], run: [1, 0, 0, 2], chat: [1, 0, 0, 1.3334], keys: [1, 0, 0, 0.35], _g: { t0: 1, gh: 1440 } });
  const cases = [
    [1080, 'Layout applied, sized for your screen.', { live: '0.75', run: '1.5', chat: null, keys: '0.3' }],
    [1450, 'Layout applied.', { live: null, run: '2', chat: '1.3334', keys: '0.35' }],
  ];
  for (const [height, msg, scales] of cases) {
    const p = openLayoutPage({ height });
    assert.equal(await p.call(`useLayoutCode(${JSON.stringify(code)})`), msg, String(height));
    for (const [label, want] of Object.entries(scales)) assert.equal(p.storage.data.get('scale_' + label) ?? null, want, height + ' ' + label);
    p.close();
  }
});

test('using a code: its overlays replace their options, the others keep theirs and are switched off in place', async () => {
  const p = openLayoutPage({
    storage: { opts_live: '{"acc":false,"style":"neon"}', opts_run: '{"bar":false}', scale_run: '2', board_ui: '{"expanded":true}' },
    commands: { get_overlay_cfg: () => ({ run: { enabled: true, fx: 0.7, fy: 0.1, mon: 'HDMI-1' } }) },
  });
  const msg = await p.call(`useLayoutCode(${JSON.stringify('  ' + codeOf.v2({ live: [1, 0.2, 0.3, 1, { _a: [1, 2] }], board: [0, 0, 0], _g: { t0: 1 } }) + '\n')})`);
  assert.equal(msg, 'Layout applied.');
  assert.equal(p.cfgs.length, 1);
  const cfg = p.cfgs[0];
  assert.deepEqual(cfg.live, { enabled: true, fx: 0.2, fy: 0.3, ax: 1, ay: 1, mon: null });
  assert.deepEqual(cfg.board, { enabled: false, fx: 0, fy: 0, ax: 0, ay: 0, mon: null });
  assert.deepEqual(cfg.run, { enabled: false, fx: 0.7, fy: 0.1, mon: 'HDMI-1' });
  assert.deepEqual(cfg.session, { enabled: false, fx: 0, fy: 0 });
  assert.equal(p.storage.data.get('opts_live'), '{}');
  assert.equal(p.storage.data.get('opts_run'), '{"bar":false}');
  assert.equal(p.storage.data.get('scale_run'), '2');
  assert.equal(p.storage.data.has('board_ui'), false);
  p.close();
});

test('a layout the overlays refuse fails with the command\'s text; page storage keeps what it took', async () => {
  const p = openLayoutPage({ commands: { set_overlay_cfg: () => { throw 'the layout map is busy'; } } });
  const got = await p.call(`useLayoutCode(${JSON.stringify(codeOf.v2({ live: [1, 0, 0, 1, { acc: false }], _g: { t0: 1 } }))})`);
  assert.deepEqual(got, { error: 'the layout map is busy' });
  assert.equal(p.storage.data.get('opts_live'), '{"acc":false}');
  p.close();
});

test('short codes through the service: shared, looked up in capitals, unknown ones answered by the service', async () => {
  const svc = await startService();
  try {
    const p = openLayoutPage({ serviceUrl: svc.url, storage: { opts_live: '{"style":"bold"}' }, commands: { get_overlay_cfg: () => ({ live: { enabled: true, fx: 0.3, fy: 0.4 } }) } });
    const shared = await p.call('shareLayout()');
    assert.match(shared.code, /^[A-Z0-9]{4,8}$/);
    assert.equal(shared.msg, 'Share this code: anyone can type it into "Use a code".');
    assert.match(svc.state.layouts[shared.code], /^OSUL2:/);
    p.storage.data.delete('opts_live');
    const progress = [];
    p.page.window.__progress = (t) => progress.push(t);
    assert.equal(await p.call(`useLayoutCode(${JSON.stringify(shared.code.toLowerCase())}, window.__progress)`), 'Layout applied.');
    assert.deepEqual(progress, ['Looking the code up…']);
    assert.deepEqual(svc.requests('GET /api/layouts/' + shared.code).length, 1);
    assert.equal(p.storage.data.get('opts_live'), '{"style":"bold"}');
    assert.deepEqual(p.cfgs.at(-1).live, { enabled: true, fx: 0.3, fy: 0.4, ax: 0, ay: 0, mon: null });
    assert.deepEqual(await p.call('useLayoutCode("ZZZZ99")'), { error: 'Unknown layout code' });
    p.close();
  } finally { svc.close && await svc.close(); }
  // Without the service the long code still comes, with the reason.
  const off = openLayoutPage({ commands: { get_overlay_cfg: () => ({ live: { enabled: true, fx: 0.3, fy: 0.4 } }) } });
  const r = await off.call('shareLayout()');
  assert.match(r.code, /^OSUL2:/);
  assert.equal(r.msg, "Can't reach the server. Check your connection; it may be restarting. Here is the long code (" + r.code.length + ' characters) instead.');
  off.close();
  const out = openLayoutPage({ commands: { backend_request: () => ({ status: 401, body: '{}' }) }, storage: { token: 't' } });
  assert.match((await out.call('shareLayout()')).msg, /^Sign in \(Account tab\) to get a short code\. Here is the long code \(\d+ characters\) instead\.$/);
  out.close();
});
