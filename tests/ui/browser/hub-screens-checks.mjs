// The checks of the hub's scenes (tests/ui/browser/hub-screens*.test.mjs): each scene's picture
// against its reviewed one, the WCAG AA contrast of every text and control, the reach of every
// button at 1280×720 by scrolling its container, and the rules of every class set.
import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { openHubScenes, compareHub, keepHubDiff, views, shareAllowed, HUB_SCREENS } from './hub-screens.mjs';

// Classes the pages set only for their scripts to find elements by, or whose look comes from
// the element they sit on or a parent's rule; the check fails on any other class without rules.
const BARE = {
  // Found by id or class by the scripts; the element's own look is the generic button, input,
  // select or label rule (or the parent's, like .tab for .me-tab and .btn for .primary).
  'hooks on buttons and fields': ['me-btn', 'me-tab', 'qs-btn', 'primary', 'wt-live', 'ys-add', 'ys-chat', 'ys-mlen', 'ys-mod', 'ys-mute',
    'ys-mwho', 'ys-pops', 'ys-reqs', 'ys-rq', 'ys-who', 'ys-wsave', 'ys-skin', 'lo-code', 'rf-tip', 'du-empty', 'sd-add',
    'sd-note'],
  // Boxes that only hold others, laid out by their parent's rules or by a second class.
  'holders': ['fold-c', 'fold-h', 'home-launch', 'hub-replays', 'logo-name', 'res', 'nr', 'sr', 'todo', 'rl-diag-box', 'rs-how', 'sx-tabs', 'sx-view',
    'lo-now', 'rk-duo', 'rk-match', 'ys-for', 'rf-empty', 'sd-cards', 'sd-how'],
  // Markers the chat dock, the skin gallery, the storage page, the Overlays tab and the stream
  // page look their elements up by; the elements are drawn by their parents' rules (.skin-gallery,
  // .storage-page, .dock) and the generic button, input, select and heading rules.
  'markers of the feature pages': ['ys-k1', 'ys-k2', 'ys-own', 'sc-title', 'lib-head', 'ly-filters', 'ses', 'pane-chat', 'dk-menu-box',
    'dk-tabs', 'dk-share', 'dk-replybar', 'dk-picker-box', 'dk-input', 'dk-film', 'wn', 'sg-lead', 'sg-upload', 'sg-file', 'sg-search',
    'sg-sort', 'sg-status', 'sg-more', 'sg-by', 'sg-facts', 'sg-played', 'sg-signin', 'sg-dim', 'sg-line', 'storage-lead', 'storage-status',
    'storage-rows', 'storage-more', 'ov-pic', 'ov-lays', 'ov-share', 'ov-sub', 'ov-key', 'ov-ig-line', 'rs-top', 'lv-canvas', 'quiet',
    // The Watch tab's row of a player in a play (its look is .lv's, its "Live" is in .lv-state); the
    // chat dock's dot of the same name has rules only once the dock is first opened.
    'playing'],
  // Styled inline by the script that makes it (the agreement dialog's dim layer).
  'styled inline': ['consent-layer'],
};
const bare = new Set(Object.values(BARE).flat());

// The texts in the window that read below the WCAG AA ratio against the colour behind them:
// 4.5:1, or 3:1 for large text (24 px, or 18.66 px bold). The colour behind a text is its own
// and its parents' background colours laid over the window's; a text over a picture (a
// background image, a canvas, an image) is not judged. Only what a player sees is read: the
// element must be the one at its own centre (not covered by a dialog), inside the window, not
// disabled.
function lowContrast(page) {
  return page.evaluate(() => {
    const parse = (c) => { const m = c.match(/rgba?\(([^)]+)\)/); if (!m) return null; const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number); return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1]; };
    const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
    const lum = (c) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
    const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
    const win = parse(getComputedStyle(document.body).backgroundColor);
    const base = win && win[3] > 0 ? win : [22, 17, 15, 1];
    const behind = (el) => {
      const layers = [];
      for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
        const cs = getComputedStyle(e);
        if (cs.backgroundImage !== 'none' || e.tagName === 'CANVAS' || e.tagName === 'VIDEO') return null;
        const c = parse(cs.backgroundColor);
        if (c && c[3] > 0) layers.push(c);
        if (c && c[3] >= 1) break;
      }
      let out = base;
      for (let i = layers.length - 1; i >= 0; i--) out = over(layers[i], out);
      return out;
    };
    const seenAt = (el) => {
      const r = el.getBoundingClientRect();
      if (r.width < 2 || r.height < 2 || r.bottom <= 0 || r.right <= 0 || r.top >= innerHeight || r.left >= innerWidth) return false;
      const x = Math.min(innerWidth - 1, Math.max(0, r.left + r.width / 2)), y = Math.min(innerHeight - 1, Math.max(0, r.top + r.height / 2));
      const hit = document.elementFromPoint(x, y);
      return !!hit && (hit === el || el.contains(hit) || hit.contains(el));
    };
    const out = [];
    const all = document.body.querySelectorAll('*');
    for (const el of all) {
      const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()) || /^(INPUT|SELECT|TEXTAREA)$/.test(el.tagName) && el.type !== 'checkbox' && el.type !== 'radio' && el.type !== 'range' && (el.value || el.tagName === 'SELECT');
      if (!own || el.closest('[disabled], svg, canvas, [aria-hidden="true"]')) continue;
      const cs = getComputedStyle(el);
      if (cs.visibility !== 'visible' || !seenAt(el)) continue;
      let op = 1;
      for (let e = el; e; e = e.parentElement) op *= Number(getComputedStyle(e).opacity);
      if (op < 0.1) continue;
      const bg = behind(el);
      if (!bg) continue;
      const fg0 = parse(cs.color);
      const fg = over([fg0[0], fg0[1], fg0[2], fg0[3] * op], bg);
      const size = parseFloat(cs.fontSize), bold = Number(cs.fontWeight) >= 700;
      const need = size >= 24 || (bold && size >= 18.66) ? 3 : 4.5;
      const r = ratio(fg, bg);
      if (r + 1e-6 < need) {
        const text = (el.value || [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('')).trim().slice(0, 40);
        out.push(`${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''} "${text}" ${r.toFixed(2)}:1 (needs ${need}:1)`);
      }
    }
    return out;
  });
}

// The buttons a player sees in the window that cannot be clicked after their scrolling
// containers bring them into view: outside the window, or covered by something else.
function unreachable(page) {
  return page.evaluate(async () => {
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
    // Only what the open tab or dialog offers: a dialog over the page takes the clicks itself.
    const top = [...document.querySelectorAll('.consent-layer, .rv')].pop();
    const scope = top || document.body;
    const out = [];
    for (const b of scope.querySelectorAll('button, select, input, [role="tab"], a[href]')) {
      if (!shown(b) || b.closest('[inert]') || b.type === 'file' || b.type === 'hidden') continue;
      if (!top && b.closest('.pane') && b.closest('.pane').hidden) continue;
      const shut = b.closest("details:not([open])");
      if (shut && !b.closest("summary")) continue;
      b.scrollIntoView({ block: 'center', inline: 'center' });
      await new Promise((r) => requestAnimationFrame(() => r()));
      const r = b.getBoundingClientRect();
      const x = r.left + Math.min(r.width / 2, 8), y = r.top + r.height / 2;
      const inside = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight + 0.5 && r.right <= innerWidth + 0.5;
      const hit = inside && document.elementFromPoint(x, y);
      const label = b.closest('label');
      if (!inside || !hit || !(hit === b || b.contains(hit) || (label && label.contains(hit)))) {
        const text = (b.getAttribute('aria-label') || b.title || b.textContent || b.name || b.type || '').trim().slice(0, 40);
        out.push(`${b.tagName.toLowerCase()}${b.id ? '#' + b.id : ''} "${text}" ${inside ? 'covered by ' + (hit ? hit.tagName.toLowerCase() + (hit.className && typeof hit.className === 'string' ? '.' + hit.className.split(' ')[0] : '') : 'nothing') : 'outside the window'}`);
      }
    }
    return out;
  });
}

// Classes set in the window that no rule of its style sheets names, hidden panes left out: a
// pane's styles may come with its first show (the scene that shows it checks them).
function unstyledClasses(page) {
  return page.evaluate(() => {
    const styled = new Set();
    const walk = (rules) => { for (const r of rules) { if (r.selectorText) for (const m of r.selectorText.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) styled.add(m[1]); if (r.cssRules) walk(r.cssRules); } };
    for (const sheet of document.styleSheets) { try { walk(sheet.cssRules); } catch (e) { /* not ours */ } }
    const set = [...document.querySelectorAll('[class]')].filter((e) => !e.closest('.pane[hidden]'));
    return [...new Set(set.flatMap((e) => [...e.classList]))].filter((c) => !styled.has(c));
  });
}

// One opening of each scene serves every check: the picture and the contrast at both sizes in
// both languages; the reach at 1280×720 and the classes once, in English. Each test file runs
// its own share of the scenes in its own browser, so the shares run side by side.
export function checkScenes(scenes) {
  // HUB_SCENES=a,b narrows a run to those scenes.
  const asked = process.env.HUB_SCENES ? scenes.filter((x) => process.env.HUB_SCENES.split(',').includes(x)) : scenes;
  let s;
  before(async () => { if (asked.length) s = await openHubScenes(); });
  after(async () => { if (s) await s.close(); });
  test('each tab and panel: as reviewed, readable, reachable, styled', { skip: !asked.length }, async (t) => {
    const without = new Map();
    for (const { scene, size, lang, name } of views(asked)) {
      const before = s.errors.length;
      await s.open(scene, size, lang);
      await t.test(name + ' looks as reviewed', async (st) => {
        const file = join(HUB_SCREENS, name + '.png');
        assert.ok(existsSync(file), file + ' is missing: make it with node tests/ui/browser/hub-screens.mjs ' + scene + ' and look at it');
        const was = readFileSync(file);
        const { share, diff } = await compareHub(s.page, was, await s.picture());
        assert.deepEqual(s.errors.slice(before), [], 'the page threw');
        st.diagnostic(`${(share * 100).toFixed(2)}% changed`);
        const where = share > shareAllowed(scene) && diff ? ' (diff in ' + await keepHubDiff(name, was, diff) + ')' : '';
        assert.ok(share <= shareAllowed(scene), `${name}: ${(share * 100).toFixed(2)}% of the pixels changed${where}`);
      });
      await t.test(name + ' reads at the WCAG AA contrast', async () => {
        assert.deepEqual(await lowContrast(s.page), []);
      });
      if (lang === 'en' && size[0] === 1920) {
        for (const c of await unstyledClasses(s.page)) if (!bare.has(c) && !without.has(c)) without.set(c, scene);
      }
      if (lang === 'en' && size[0] === 1280) {
        await t.test(name + ': every button can be clicked after scrolling to it', async () => {
          assert.deepEqual(await unreachable(s.page), []);
        });
      }
    }
    await t.test('every class set has rules in the styles or is named as bare', () => {
      assert.deepEqual([...without].map(([c, scene]) => scene + ': .' + c), []);
    });
  });
}
