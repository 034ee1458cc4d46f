// The rank graph: the picture from its readings in node, and the mounted graph in jsdom.
process.env.TZ = 'UTC';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { openWindow, flush } from '../../fakes/pages.mjs';

const RankGraph = createRequire(import.meta.url)('../../../ui/rank-graph.js');
const DAY = 86400000;
const T0 = Date.UTC(2024, 0, 1);
const marks = (svg) => Array.from(svg.matchAll(/text-anchor="end" dominant-baseline="middle">([^<]+)</g), (m) => m[1]);
const dates = (svg) => Array.from(svg.matchAll(/y="\d+" text-anchor="(start|middle|end)">([^<]+)</g), (m) => [m[1], m[2]]);

test('the picture of two readings, mark for mark', () => {
  const { svg, points } = RankGraph.draw([{ at: T0, rank: 1200 }, { at: T0 + 2 * DAY, rank: 1000 }], 300, 120);
  assert.equal(svg, '<svg class="rg-svg" xmlns="http://www.w3.org/2000/svg" width="300" height="120" viewBox="0 0 300 120" role="img"'
    + ' aria-label="osu! rank: #1,200 on 1 Jan 2024, #1,000 on 3 Jan 2024">'
    + '<line class="rg-grid" x1="66" x2="288.0" y1="15.9" y2="15.9"/><text class="rg-axis" x="58" y="15.9" text-anchor="end" dominant-baseline="middle">#1,000</text>'
    + '<line class="rg-grid" x1="66" x2="288.0" y1="53.0" y2="53.0"/><text class="rg-axis" x="58" y="53.0" text-anchor="end" dominant-baseline="middle">#1,100</text>'
    + '<line class="rg-grid" x1="66" x2="288.0" y1="90.1" y2="90.1"/><text class="rg-axis" x="58" y="90.1" text-anchor="end" dominant-baseline="middle">#1,200</text>'
    + '<text class="rg-axis" x="66.0" y="114" text-anchor="start">1 Jan</text><text class="rg-axis" x="288.0" y="114" text-anchor="end">3 Jan</text>'
    + '<path class="rg-line" d="M66.0,90.1 L288.0,15.9"/><circle class="rg-dot" cx="288.0" cy="15.9" r="4"/>'
    + '<line class="rg-vline" x1="0" x2="0" y1="10" y2="96.0" visibility="hidden"/><circle class="rg-hover" cx="0" cy="0" r="4" visibility="hidden"/>'
    + '<rect class="rg-catch" x="66" y="10" width="222.0" height="86.0" fill="transparent"/></svg>');
  assert.deepEqual(points, [{ x: 66, y: 90.1 }, { x: 288, y: 15.9 }]);
});

test('scale: widened to ±1 when flat, padded 8 %, never above #1; round steps, at most 5 marks', () => {
  const at = (i) => T0 + i * DAY;
  const cases = [
    ['flat at 5000: the line in the middle', [5000, 5000, 5000], ['#4,999', '#5,000', '#5,001'], (p) => p.every((q) => q.y === 88)],
    ['1000 to 2000: steps of 500', [2000, 1500, 1000], ['#1,000', '#1,500', '#2,000'], null],
    ['#1 and #2: the top stays at #1', [2, 1], ['#1', '#2', '#3'], (p) => p[1].y === 10],
    ['a wide range', [100000, 1], ['#50,000', '#100,000'], null],
    ['steps of 2', [10, 14], ['#10', '#12', '#14'], null],
  ];
  for (const [name, ranks, want, check] of cases) {
    const { svg, points } = RankGraph.draw(ranks.map((rank, i) => ({ at: at(i), rank })), 400, 190);
    assert.deepEqual(marks(svg), want, name);
    assert.ok(marks(svg).length <= 5, name);
    if (check) assert.ok(check(points), name + ': ' + JSON.stringify(points));
  }
});

test('time labels: 2 to 6 by width, first at its start and last at its end, years past 300 days', () => {
  const cases = [
    [240, 30, ['start', 'end'], false],
    [450, 30, ['start', 'middle', 'end'], false],
    [2000, 30, ['start', 'middle', 'middle', 'middle', 'middle', 'end'], false],
    [600, 400, ['start', 'middle', 'middle', 'end'], true],
    [600, 300, ['start', 'middle', 'middle', 'end'], false],
  ];
  for (const [w, days, anchors, years] of cases) {
    const got = dates(RankGraph.draw([{ at: T0, rank: 10 }, { at: T0 + days * DAY, rank: 20 }], w, 190).svg);
    assert.deepEqual(got.map((d) => d[0]), anchors, w + ' px');
    assert.equal(got.every((d) => / 20\d\d$/.test(d[1])), years, days + ' days');
  }
});

async function mounted(answers, options = {}) {
  const page = openWindow({ scripts: ['config.js', 'shared.js', 'rank-graph.js'], html: '<div id="g"></div>' });
  const asked = [];
  page.window.api = (path) => {
    asked.push(path);
    const range = /range=(\w+)/.exec(path)[1];
    const a = answers[range];
    return typeof a === 'function' ? a() : Promise.resolve(a);
  };
  page.window.options = options;
  page.run('window.g = RankGraph.mount(document.getElementById("g"), Object.assign({ id: 7, api }, options))');
  await flush();
  return { page, asked, $: (s) => page.document.querySelector(s) };
}

test('mounted: head with rank, move and pp gained; readings at rank 0 dropped; one reading or none say so', async () => {
  const g = await mounted({ '30d': { total: 3, points: [{ at: T0, rank: 1500, pp: 5000 }, { at: T0 + DAY, rank: 0 }, { at: T0 + 2 * DAY, rank: 1200, pp: 5100.46 }] },
    '7d': { total: 3, points: [{ at: T0, rank: 1500 }] }, '90d': { total: 3, points: [] } });
  assert.deepEqual(g.asked, ['/api/users/7/ranks?range=30d']);
  assert.equal(g.$('.rg-now').textContent, '#1,200 ▲ 300 5,100pp +100.5pp');
  assert.equal(g.$('.rg-range.on').textContent, '30 days');
  assert.equal((g.$('path.rg-line').getAttribute('d').match(/[ML]/g) || []).length, 2, 'the rank-0 reading is no point');
  g.page.run('g.range = "7d"');
  await flush();
  assert.equal(g.$('.rg-empty').textContent, 'One reading so far in this period: the line comes with the next ones.');
  g.$('[data-rg-range="90d"]').dispatchEvent(new g.page.window.MouseEvent('click', { bubbles: true }));
  await flush();
  assert.equal(g.$('.rg-empty').textContent, 'No reading in this period.');
  assert.equal(g.page.run('g.range'), '90d');
});

test('mounted: no reading at all calls none and leaves the place; a late answer of an older period is dropped', async () => {
  let called = 0;
  const page = openWindow({ scripts: ['config.js', 'shared.js', 'rank-graph.js'], html: '<div id="g">kept</div>' });
  page.window.none = () => { called += 1; };
  page.window.api = () => Promise.resolve({ total: 0, points: [] });
  page.run('RankGraph.mount(document.getElementById("g"), { id: 1, api, none })');
  await flush();
  assert.equal(called, 1);
  assert.equal(page.document.getElementById('g').textContent, 'kept');

  let release;
  const slow = new Promise((r) => { release = r; });
  const h = await mounted({ '30d': () => slow, '90d': { total: 2, points: [{ at: T0, rank: 9 }, { at: T0 + DAY, rank: 8 }] } });
  h.page.run('g.range = "90d"');
  await flush();
  release({ total: 2, points: [{ at: T0, rank: 500 }, { at: T0 + DAY, rank: 400 }] });
  await flush();
  assert.equal(h.$('.rg-rank').textContent, '#8');
});
