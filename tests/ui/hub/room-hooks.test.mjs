// The hooks other hub pages call around the active room and a run: the room's pause and return,
// the best score kept per map, the run chime, the play-review switches and the goal picker.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, serviceTable, runDouble, WITHOUT_RUN, flush } from './hub-page.mjs';

test('__pauseRoom: the first reason keeps the room aside, the last gives it back unless another was chosen', async () => {
  const P = (why, on) => ['pause', why, on];
  const cases = [
    ['speedrun alone', { active_room: 'R1' }, [P('speedrun', true), P('speedrun', false)], 'R1',
      ['Your active room is paused for the speedrun', 'Your active room is back']],
    ['two reasons, back after the last', { active_room: 'R1' },
      [P('speedrun', true), P('duel', true), P('speedrun', false), ['expect', undefined], P('duel', false)], 'R1',
      ['Your active room is paused for the speedrun', 'Your active room is back']],
    ['another room chosen meanwhile', { active_room: 'R1' }, [P('speedrun', true), ['room', 'R2'], P('speedrun', false)], 'R2',
      ['Your active room is paused for the speedrun']],
    ['no room active', {}, [P('speedrun', true), P('speedrun', false)], undefined, []],
    ['a damaged list counts as none', { active_room: 'R1', room_paused_by: '{x' }, [P('speedrun', true)], undefined,
      ['Your active room is paused for the speedrun']],
    ['a pause left from the last start is released', { room_paused_by: '["speedrun"]', room_before_pause: 'R3' }, [], 'R3', ['Your active room is back']],
  ];
  for (const [name, storage, steps, room, said] of cases) {
    const h = await openHub({ storage });
    for (const s of steps) {
      if (s[0] === 'pause') h.win.__pauseRoom(s[1], s[2]);
      else if (s[0] === 'expect') assert.equal(h.storage.data.get('active_room'), s[1], name + ': still paused');
      else h.win.__setActiveRoom(s[1], s[1]);
    }
    await flush();
    assert.equal(h.storage.data.get('active_room'), room, name);
    const heard = h.bus.callsOf('toast_overlay').map((c) => c.args.text).filter((t) => /active room/.test(t));
    assert.deepEqual(heard, said.map((t) => '✓ ' + t), name);
    if (!steps.length || steps[steps.length - 1][2] === false) assert.equal(h.storage.data.get('room_paused_by'), undefined, name);
    h.close();
  }
});

test('the best score on a map: kept after the player\'s own play, only over a lower one', async () => {
  const h = await openHub({ storage: { pb_100: JSON.stringify({ score: 500000, acc: 95, pp: 80, mods: '', at: 1 }) } });
  const frame = (state, extra = {}) => ({ menu: { state, bm: { id: 100 }, mods: { str: 'HDDT', num: 72 } },
    gameplay: { pp: { current: 120 } }, userProfile: { name: 'Me' }, ...extra });
  const results = (score, name = 'Me') => frame(7, { resultsScreen: { score, accuracy: 97.5, name } });
  const pb = () => JSON.parse(h.storage.data.get('pb_100'));
  const play = (...frames) => { for (const f of frames) h.win.__results.onFrame(f); };
  play(frame(2), results(400000));
  assert.equal(pb().score, 500000, 'a lower score leaves the record');
  play(frame(2), results(900000, 'Someone else'));
  assert.equal(pb().score, 500000, 'another player\'s replay is no best of ours');
  play(frame(2), frame(5), results(900000));
  assert.equal(pb().score, 500000, 'a play left for song select has no result');
  play(frame(2), results(0), results(900000));
  assert.deepEqual({ ...pb(), at: 0 }, { score: 900000, acc: 97.5, pp: 120, mods: 'HDDT', at: 0 });
  h.close();
});

test('the run chime: four triangle tones then a sine on one audio context; nothing without audio', async () => {
  const made = [];
  class FakeAudio {
    constructor() { made.push(this); this.tones = []; this.currentTime = 1; this.state = 'running'; this.destination = {}; }
    createOscillator() {
      const o = { type: '', frequency: { setValueAtTime: (f) => { o.freq = f; } }, connect() {}, start: (at) => { o.at = at; }, stop() {} };
      this.tones.push(o);
      return o;
    }
    createGain() { return { gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} }; }
  }
  const h = await openHub({ before(win) { win.AudioContext = FakeAudio; } });
  h.win.__runChime();
  h.win.__runChime();
  assert.equal(made.length, 1, 'one context for every chime');
  const first = made[0].tones.slice(0, 5);
  assert.deepEqual(first.map((t) => t.type), ['triangle', 'triangle', 'triangle', 'triangle', 'sine']);
  assert.ok(first.every((t, i) => i === 0 || (t.freq > first[i - 1].freq && t.at > first[i - 1].at)), 'rising, one after another');
  h.close();
  const quiet = await openHub({ before(win) { win.AudioContext = undefined; win.webkitAudioContext = undefined; } });
  assert.doesNotThrow(() => quiet.win.__runChime());
  const broken = await openHub({ before(win) { win.AudioContext = class { constructor() { throw new Error('no device'); } }; } });
  assert.doesNotThrow(() => broken.win.__runChime());
  quiet.close();
  broken.close();
});

test('the play review switches follow page storage both ways', async () => {
  const h = await openHub({ storage: { run_review_anim: '0', run_review_close: '10' } });
  const flag = (k) => h.$('[data-rv-flag="' + k + '"]');
  assert.equal(flag('run_review_anim').checked, false);
  assert.equal(flag('results_run').checked, true, 'on when unset');
  assert.equal(h.$('[data-rv-pick="run_review_close"]').value, '10');
  assert.equal(h.win.RunReview.anim(), false);
  flag('run_review_anim').checked = true;
  flag('run_review_anim').dispatchEvent(new h.win.Event('change', { bubbles: true }));
  assert.equal(h.storage.data.get('run_review_anim'), '1');
  assert.equal(h.win.RunReview.anim(), true);
  const sel = h.$('[data-rv-pick="run_review_close"]');
  sel.value = '30';
  sel.dispatchEvent(new h.win.Event('change', { bubbles: true }));
  assert.equal(h.storage.data.get('run_review_close'), '30');
  h.storage.change(null, 'results_run', '0');
  h.storage.change(null, 'run_review_close', 'junk');
  await flush();
  assert.equal(flag('results_run').checked, false, 'another window turned it off');
  assert.equal(sel.value, '0', 'an unknown choice shows the default');
  assert.equal(h.win.RunReview.bid(), 0);
  h.close();
});

test('the goal picker: every goal, its top three under the rules, stale answers dropped, Start and Leaderboards', async () => {
  const gates = [];
  const api = serviceTable({ 'GET /api/runs/leaderboard': (q) => new Promise((resolve) => gates.push({ q, resolve })) });
  const run = runDouble();
  const h = await openHub({ storage: { run_variant: 'nm' }, scripts: WITHOUT_RUN, commands: { backend_request: api },
    before(win) { win.Run = run; } });
  const goals = Array.from(h.doc.querySelectorAll('#rs-goals [data-goal]'));
  assert.equal(goals.length, 13);
  assert.equal(goals[0].querySelector('b').textContent, h.page.run('label(PRESETS[0])'));
  assert.equal(goals[0].querySelector('small').textContent, 'fastest to 300 pp');
  assert.equal(goals[12].querySelector('small').textContent, 'most pp in 20 min');
  assert.equal(gates.length, 0, 'no request before the tab is on screen');
  h.$('.tab[data-tab="run"]').click();
  await flush();
  h.doc.querySelectorAll('#rs-goals [data-goal]')[9].click();
  await flush();
  assert.deepEqual(gates.map((g) => g.q.key), ['target:300:osu:nm', 'timed:3:osu:nm']);
  const entry = (rank, name) => ({ rank, username: name, total_pp: 500 - rank, run_id: 'r' + rank, user_id: rank, avatar_url: '' });
  gates[1].resolve({ runs: [entry(1, 'New1'), entry(2, 'New2'), entry(3, 'New3'), entry(4, 'New4')] });
  await flush();
  gates[0].resolve({ runs: [entry(1, 'Old')] });
  await flush();
  assert.equal(h.$('#rs-dtitle').textContent, h.page.run('label(Object.assign({}, PRESETS[9], { variant: "nm" }))'));
  assert.deepEqual(Array.from(h.doc.querySelectorAll('#rs-dbody .lb-row b'), (b) => b.textContent), ['New1', 'New2', 'New3']);
  assert.equal(h.$('#rs-dbody .lb-row .val').textContent, '499.0pp');
  h.$('[data-rs="start"]').click();
  assert.deepEqual(run.armed, [{ kind: 'timed', limit_min: 3, mode: 'osu', variant: 'nm' }]);
  h.$('[data-rs="boards"]').click();
  await flush();
  assert.equal(h.$('.tab[data-tab="boards"]').classList.contains('active'), true);
  h.close();
});
