// The run timer: pushes of the run engine and the duel page, and the texts, gate and clock they give.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBus, SharedStorage, FakeClock, flush } from '../../fakes/pages.mjs';
import { openOverlay } from './open.mjs';

function open() {
  const bus = createBus({ commands: { set_hit_regions: () => null } });
  const clock = new FakeClock();
  const errors = [];
  const page = openOverlay({ bus, file: 'run.html', label: 'run', storage: new SharedStorage(), clock, errors });
  const $ = (id) => page.document.getElementById(id);
  const texts = () => ({
    cat: $('r-cat').textContent, status: $('r-status').textContent, time: $('r-time').textContent,
    pp: $('r-pp').textContent, target: $('r-target').textContent, plays: $('r-plays').textContent,
    note: $('r-note').textContent, chip: $('r-ms').hidden ? null : $('r-ms').textContent,
    rs: page.document.querySelector('.run-w').getAttribute('data-rs'), live: $('r-pp').classList.contains('r-live'),
  });
  const now = () => page.run('Date.now()');
  return { bus, clock, page, texts, errors, now, push: (r) => bus.deliver('run', 'run-state', r),
    duel: (d) => bus.deliver('run', 'duel-state', d), away: () => page.document.body.classList.contains('ov-away') };
}
const ms = (text) => {
  const [a, b] = text.split('.');
  const parts = a.split(':').map(Number);
  const sec = parts.reduce((acc, v) => acc * 60 + v, 0);
  return sec * 1000 + Number(b) * 10;
};

test('run states read as the player sees them', async () => {
  const cases = [
    ['a 1500 pp target', (n) => ({ status: 'armed', category: { kind: 'target', target_pp: 1500 }, plays: [], weighted: 0, startedAt: n }),
      { cat: '1500PP%', status: 'Waiting for a map', rs: 'armed', target: '/ 1500', plays: '0 maps' }],
    ['a 2000 pp target, three plays on two maps', (n) => ({ status: 'running', category: { kind: 'target', target_pp: 2000 }, startedAt: n - 5000,
      playMs: 4000, countAt: n, weighted: 512.345, plays: [{ bid: 1 }, { bid: 2 }, { bid: 1 }], mapStatus: { label: 'Loved', gives: false } }),
    { cat: '2kPP%', pp: '512.35pp', plays: '2 maps', rs: 'playing', chip: '✕ Loved: no pp, no time', time: '0:04.00' }],
    ['one map, live play', (n) => ({ status: 'running', category: { kind: 'target', target_pp: 1000 }, startedAt: n, playMs: 0, countAt: n - 900,
      weighted: 10, live: 20.5, liveBid: 9, plays: [{ bid: 9 }] }), { pp: '20.50pp', live: true, plays: '1 map', rs: 'paused' }],
    ['a timed run past its limit counts down to zero', (n) => ({ status: 'running', category: { kind: 'timed', limit_min: 60 },
      startedAt: n - 3700000, playMs: 61 * 60000, countAt: n, weighted: 1, plays: [] }), { cat: '60-min total pp', time: '0:00.00' }],
    ['no category', () => ({ status: 'idle' }), { cat: 'Run', time: '0:00.00', note: 'Set up a run in the hub (Shift + O).', status: 'No run' }],
    ['a verified run', (n) => ({ status: 'verified', category: { kind: 'target', target_pp: 1000 }, result: { duration_ms: 3723400 },
      endedAt: n - 1000, verifiedAt: n, mapStatus: { label: 'Ranked', gives: true }, note: 'Well done' }),
    { time: '1:02:03.40', rs: 'verified', chip: null, note: 'Well done' }],
  ];
  for (const [name, make, want] of cases) {
    const t = open();
    await flush();
    t.push(make(t.now()));
    await flush();
    const got = t.texts();
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, name + ': ' + k);
    assert.deepEqual(t.errors, []);
    t.bus.close();
  }
});

test('a duel takes the timer over', async () => {
  const t = open();
  await flush();
  t.duel({ status: 'live', mode: '1v1', mods: ['HD', 'DT'], budget_ms: 120000, budget_left: 0, total_ms: 600000,
    total_left: 50000, countdown: 0, attempts: 1 });
  await t.clock.tick(2000);
  assert.deepEqual(
    (({ cat, status, time, pp, target, plays, note, rs, live }) => ({ cat, status, time, pp, target, plays, note, rs, live }))(t.texts()),
    { cat: '1V1 DUEL · +HDDT', status: 'your play time', time: '0:00.00', pp: 'Total 0:48', target: '/ 10:00', plays: '1 try',
      note: 'Out of play time: finish this attempt', rs: 'running', live: true });
  t.duel({ status: 'countdown', mode: '2v2', mods: [], budget_ms: 1, budget_left: 1, total_ms: 1, total_left: 1, countdown: 4100, attempts: 3 });
  await t.clock.tick(20);
  assert.equal(t.texts().status, 'starts in 5');
  assert.equal(t.texts().plays, '3 tries');
  assert.equal(t.texts().cat, '2V2 DUEL');
  t.duel(null);
  await flush();
  await t.clock.tick(20);
  assert.equal(t.texts().cat, 'Run');
  t.bus.close();
});

test('an ended run stays in use for 30 s and fades with no push after it', async () => {
  const t = open();
  await flush();
  t.push({ status: 'finished', category: { kind: 'target', target_pp: 1000 }, endedAt: t.now() - 29000, finalMs: 5000 });
  await t.clock.tick(500);
  assert.equal(t.page.run('__ovGate()'), true);
  assert.equal(t.away(), false);
  await t.clock.tick(2000);
  assert.equal(t.page.run('__ovGate()'), false);
  assert.equal(t.away(), true, 'faded without a push');
  t.bus.close();
});

test('the stopwatch jumps to a far value, catches up a near one by a quarter, never runs backwards', async () => {
  const t = open();
  await flush();
  const base = { status: 'running', category: { kind: 'target', target_pp: 1000 }, startedAt: 5, weighted: 0, plays: [] };
  t.push({ ...base, playMs: 10000, countAt: t.now() });
  await flush();
  assert.equal(t.texts().time, '0:10.00');
  await t.clock.tick(16);
  const a = ms(t.texts().time);
  t.push({ ...base, playMs: 12500, countAt: t.now() });
  await flush();
  assert.equal(t.texts().time, '0:12.50', '2 s or more ahead shows at once');
  await t.clock.tick(16);
  const b = ms(t.texts().time);
  assert.ok(b > a);
  t.push({ ...base, playMs: b + 1000, countAt: t.now() });
  await flush();
  const c = ms(t.texts().time);
  assert.ok(c - b >= 240 && c - b <= 260, `a quarter of 1 s: ${c - b}`);
  let prev = c;
  for (let i = 0; i < 10; i++) {
    t.push({ ...base, playMs: prev - 100, countAt: t.now() });
    await t.clock.tick(16);
    const v = ms(t.texts().time);
    assert.ok(v >= prev, `backwards: ${prev} -> ${v}`);
    prev = v;
  }
  t.bus.close();
});

test('run-request at start and after the preview; the preview run never stays', async () => {
  const t = open();
  await flush();
  assert.equal(t.bus.sent('run-request').length, 1);
  t.bus.deliver('run', 'edit-mode', true);
  await t.clock.tick(400);
  assert.equal(t.texts().cat, '1kPP%');
  t.push({ status: 'armed', category: { kind: 'timed', limit_min: 30 } });
  await flush();
  assert.equal(t.texts().cat, '1kPP%', 'pushes wait while editing');
  t.bus.deliver('run', 'edit-mode', false);
  await t.clock.tick(50);
  assert.equal(t.bus.sent('run-request').length, 2);
  assert.equal(t.texts().cat, 'Run');
  t.bus.close();
});
