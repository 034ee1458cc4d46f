// The Speedrun tab: the custom run form, the hold-to-confirm buttons, the run card and a run
// against the active room.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, runDouble, WITHOUT_RUN } from './hub-page.mjs';

async function hubWithRun(state = {}, opts = {}) {
  const run = runDouble(state);
  const h = await openHub({ ...opts, scripts: WITHOUT_RUN, before(win) { win.Run = run; if (opts.before) opts.before(win); } });
  h.run = run;
  return h;
}
const sprint = { kind: 'target', target_pp: 1000, mode: 'osu', variant: '' };
const timed = { kind: 'timed', limit_min: 10, mode: 'osu', variant: '' };
const play = (bid, pp, extra = {}) => ({ bid, pp, confirmed: false, title: 'Artist - Song [Hard]', set: 0, mods: 'HDDT', acc: 98.5, score: 1234567, combo: 700, ...extra });
const change = (h, el, value) => { el.value = value; el.dispatchEvent(new h.win.Event('change', { bubbles: true })); };

test('the custom form: each type brings its own bounds and default, and values are held to them', async () => {
  const h = await hubWithRun();
  const val = h.$('#c-val');
  assert.deepEqual([val.min, val.max, val.value, h.$('#c-val-label').textContent], ['50', '20000', '1000', 'Target pp']);
  change(h, h.$('#c-kind'), 'timed');
  assert.deepEqual([val.min, val.max, val.value, h.$('#c-val-label').textContent], ['5', '600', '30', 'Minutes']);
  val.value = '9000';
  h.$('#c-arm').click();
  change(h, h.$('#c-kind'), 'target');
  assert.deepEqual([val.min, val.max, val.value], ['50', '20000', '1000']);
  val.value = '12';
  change(h, h.$('#c-mode'), 'taiko');
  change(h, h.$('#c-var'), 'nm');
  h.$('#c-arm').click();
  assert.deepEqual(h.run.armed, [
    { kind: 'timed', limit_min: 600, mode: 'osu', variant: '' },
    { kind: 'target', target_pp: 50, mode: 'taiko', variant: 'nm' },
  ]);
  h.close();
});

test('Relax with mania is refused with an alert and arms nothing', async () => {
  const h = await hubWithRun();
  change(h, h.$('#c-mode'), 'mania');
  change(h, h.$('#c-var'), 'rx');
  h.$('#c-arm').click();
  assert.deepEqual(h.win.alerts, ['mania has no Relax.']);
  assert.equal(h.run.armed.length, 0);
  h.close();
});

test('the rules picker keeps its choice and describes it', async () => {
  const h = await hubWithRun({}, { storage: { run_variant: 'bogus' } });
  assert.equal(h.win.__runVariant(), '');
  h.$('#rs-var [data-v="rx"]').click();
  assert.equal(h.storage.data.get('run_variant'), 'rx');
  assert.equal(h.win.__runVariant(), 'rx');
  assert.equal(h.$('#rs-var .on').textContent, 'Relax');
  assert.equal(h.$('#rs-var-note').textContent, 'Relax (RX) on for every play');
  h.close();
});

test('hold to abort: a release at 60 % drains, a quick re-press continues, a full second acts once', async () => {
  const h = await hubWithRun({ status: 'running', category: sprint, startedAt: 1, plays: [play(1, 100)] });
  h.$('.tab[data-tab="run"]').click();
  const btn = h.$('#rl-abort');
  const fill = () => Number((/ ([\d.]+)%/.exec(btn.style.backgroundImage) || [0, 0])[1]);
  const ev = (name) => btn.dispatchEvent(new h.win.MouseEvent(name, { bubbles: true, button: 0 }));
  ev('pointerdown');
  await h.clock.tick(600);
  h.win.__stepFrames(1);
  assert.equal(fill(), 60);
  ev('pointerup');
  h.win.__stepFrames(3); // three frames drain 0.08 each
  assert.ok(Math.abs(fill() - 36) < 0.01, 'drained to ' + fill());
  ev('pointerdown');
  await h.clock.tick(300);
  h.win.__stepFrames(1);
  assert.ok(Math.abs(fill() - 66) < 0.01, 'continued from the drained fill: ' + fill());
  assert.equal(h.run.aborts, 0);
  await h.clock.tick(340);
  h.win.__stepFrames(1);
  assert.equal(h.run.aborts, 1);
  assert.equal(btn.classList.contains('done'), true);
  ev('click');
  await h.clock.tick(350);
  assert.equal(btn.classList.contains('done'), false);
  assert.equal(fill(), 0);
  assert.equal(h.bus.callsOf('toast_overlay').length, 0, 'the completing click says nothing');
  h.close();
});

test('a click without holding says to hold; hold to restart arms the same run again', async () => {
  const h = await hubWithRun({ status: 'running', category: timed, startedAt: 1, plays: [play(1, 100)] });
  h.$('.tab[data-tab="run"]').click();
  const btn = h.$('#rl-restart');
  btn.dispatchEvent(new h.win.MouseEvent('click', { bubbles: true }));
  assert.equal(h.$('#hub-toast').textContent, 'Hold the button for 1 second');
  btn.dispatchEvent(new h.win.MouseEvent('pointerdown', { bubbles: true, button: 0 }));
  await h.clock.tick(1000);
  h.win.__stepFrames(1);
  assert.deepEqual([h.run.aborts, h.run.armed], [1, [timed]]);
  assert.equal(h.$('#hub-toast').textContent, 'Run restarted: start any map');
  h.close();
});

test('Submit run now asks for a second click within 4 s', async () => {
  const h = await hubWithRun({ status: 'running', category: timed, startedAt: 1, plays: [] });
  await h.clock.tick(100);
  const b = h.$('#rl-finish');
  assert.equal(b.hidden, false);
  b.click();
  assert.equal(b.textContent, 'Click again to submit now');
  await h.clock.tick(4000);
  assert.equal(b.textContent, 'Submit run now');
  b.click();
  await h.clock.tick(3000);
  b.click();
  assert.equal(h.run.finished, 1);
  assert.equal(b.textContent, 'Submit run now');
  h.run.change({ category: sprint });
  assert.equal(b.hidden, true, 'only timed runs submit early');
  h.close();
});

test('the card lists each map once: the better play, and at equal pp the confirmed one', async () => {
  const h = await hubWithRun({
    status: 'running', category: sprint, startedAt: 5,
    plays: [play(7, 250), play(7, 250, { confirmed: true, mods: 'HR' }), play(8, 300, { title: 'no pattern here' }), play(7, 120), play(9, 90, { title: '' })],
  });
  const rows = Array.from(h.doc.querySelectorAll('#rl-list .rp'));
  assert.equal(rows.length, 3);
  assert.deepEqual(rows.map((r) => r.querySelector('.rp-map').textContent), ['no pattern here', 'Song by Artist Hard', 'Map #9']);
  assert.equal(rows[1].querySelector('.rp-st').textContent, '✓ confirmed');
  assert.equal(rows[1].querySelector('.rp-mods').textContent, 'HR');
  assert.equal(rows[1].querySelector('.rp-w').textContent, 'weighted 95% (238pp)');
  assert.deepEqual(rows.map((r) => r.className), ['rp top1', 'rp top2', 'rp top3'], 'plays there at the first drawing are not new');
  assert.equal(h.$('#rl-plays').textContent, "3 maps counted (5 scores — only a map's best counts)");
  h.run.change({ plays: h.run.state.plays.concat([play(10, 500)]) });
  const fresh = h.$('#rl-list .rp');
  assert.match(fresh.className, /\bfresh\b/);
  assert.match(fresh.querySelector('.rp-rank').textContent, /NEW/);
  assert.equal(fresh.querySelector('.rp-pp').textContent, '500pp client value');
  await h.clock.tick(4000);
  assert.doesNotMatch(h.$('#rl-list .rp').className, /fresh/);
  h.close();
});

test('the clock counts a running timed run down from its budget; a finished sprint shows its verified time', async () => {
  const h = await hubWithRun({ status: 'running', category: timed, startedAt: 1, playMs: 61000, plays: [] });
  assert.equal(h.$('#rl-time').textContent, U_time(600000 - 61000));
  h.run.change({ status: 'verified', category: sprint, result: { verified: true, duration_ms: 3723450, total_pp: 1001.5, maps: 14, run_id: 77 } });
  assert.equal(h.$('#rl-time').textContent, '1:02:03.45');
  assert.equal(h.$('#rl-result').textContent, '✔ Verified: 1:02:03.45 · server pp 1001.50 from 14 maps View run');
  assert.equal(h.$('#rl-result [data-run]').getAttribute('data-run'), '77');
  assert.equal(h.$('#run-setup').hidden, false);
  h.close();
});
test('the card redrawn ten times a second writes its texts and classes only when they change', async () => {
  const h = await hubWithRun({ status: 'verified', category: sprint, startedAt: 1, plays: [play(7, 250)],
    result: { verified: true, duration_ms: 3723450, total_pp: 250, maps: 1 } });
  const ids = ['rl-cat', 'rl-status', 'rl-time', 'rl-plays', 'rl-note', 'rl-diag', 'rl-list', 'rl-stats', 'rl-result'];
  const written = [];
  const watch = new h.win.MutationObserver((list) => { for (const m of list) written.push((m.target.id || m.target.parentNode.id) + ' ' + m.type); });
  for (const id of ids) watch.observe(h.$('#' + id), { childList: true, characterData: true, subtree: true, attributes: true });
  await h.clock.tick(1000);
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(written, []);
  h.run.change({ status: 'failed', result: { verified: false, reason: 'Too late', total_pp: 250, maps: 1 } });
  await new Promise((r) => setTimeout(r, 0));
  assert.ok(written.includes('rl-status attributes'), written.join(', '));
  assert.ok(written.includes('rl-time attributes'), written.join(', '));
  assert.ok(written.some((w) => w.startsWith('rl-status childList')), written.join(', '));
  assert.match(h.$('#rl-status').className, /rs-failed/);
  h.close();
});
function U_time(ms) {
  const cs = Math.floor(ms / 10);
  const m = Math.floor(cs / 6000), s = Math.floor(cs / 100) % 60;
  return m + ':' + String(s).padStart(2, '0') + '.' + String(cs % 100).padStart(2, '0');
}

test('the counter tweens a rise over 2 s and shows the gain, then fades it', async () => {
  const h = await hubWithRun({ status: 'running', category: sprint, startedAt: 1, plays: [play(1, 100)] });
  h.$('.tab[data-tab="run"]').click();
  h.run.weightedPp = 100;
  h.run.change({});
  await h.clock.tick(2000);
  h.win.__stepFrames(1);
  await h.clock.tick(4400); // the first rise's gain is gone
  h.win.__stepFrames(1);
  assert.equal(h.$('#rl-pp').textContent, '100.00pp / 1000');
  h.run.weightedPp = 200;
  h.run.change({ plays: [play(1, 100), play(2, 100)] });
  h.win.__stepFrames(1);
  assert.equal(h.$('#rl-pp').classList.contains('counting'), true);
  assert.equal(h.$('#rl-gain').textContent, '+100.00pp');
  await h.clock.tick(1000);
  h.win.__stepFrames(1);
  assert.equal(h.$('#rl-pp').textContent, '150.00pp / 1000', 'half way along the cubic curve');
  await h.clock.tick(1000);
  h.win.__stepFrames(1);
  assert.equal(h.$('#rl-pp').textContent, '200.00pp / 1000');
  assert.equal(h.$('#rl-fill').style.width, '20%');
  await h.clock.tick(2100);
  h.win.__stepFrames(1);
  assert.ok(Number(h.$('#rl-gain').style.opacity) < 1);
  await h.clock.tick(2600);
  h.win.__stepFrames(1);
  assert.equal(h.$('#rl-gain').textContent, '');
  h.close();
});

test('the active room: free without a run, stops a run with nothing played, asks while plays count', async () => {
  const h = await hubWithRun();
  const rooms = [];
  h.win.addEventListener('active-room', (e) => rooms.push(e.detail.code));
  const pauses = [];
  h.win.__pauseRoom = (why, on) => pauses.push([why, on]);
  assert.equal(h.win.__setActiveRoom('AB12', 'Farm'), true);
  assert.equal(h.storage.data.get('active_room'), 'AB12');

  h.run.change({ status: 'armed', category: sprint, plays: [] });
  assert.equal(h.win.__setActiveRoom('CD34', 'Night'), true);
  assert.equal(h.run.aborts, 1);
  assert.deepEqual(pauses.at(-1), ['speedrun', false]);
  assert.equal(h.$('#hub-toast').textContent, 'Speedrun stopped (nothing played yet): Night is your active room');

  h.run.change({ status: 'running', category: sprint, startedAt: 2, plays: [play(1, 100)], playMs: 125000 });
  h.run.weightedPp = 100;
  assert.equal(h.win.__setActiveRoom('EF56', 'Rush'), false);
  assert.equal(h.storage.data.get('active_room'), 'CD34');
  const card = h.$('#run-conflict');
  assert.equal(card.hidden, false);
  assert.equal(card.textContent.startsWith('⏱ Your 1kPP% speedrun is still running100.00pp from 1 map · 2:05. Making Rush your active room'), true, card.textContent);
  assert.equal(h.$('.tab.active').dataset.tab, 'rooms');
  assert.equal(h.win.__setActiveRoom('', ''), true, 'clearing is always allowed');
  assert.equal(h.storage.data.has('active_room'), false);
  card.querySelector('[data-conflict="abort"]').click();
  assert.equal(h.storage.data.get('active_room'), 'EF56');
  assert.equal(h.$('#hub-toast').textContent, 'Speedrun aborted: Rush is your active room');
  assert.deepEqual(rooms, ['AB12', 'CD34', '', 'EF56']);
  h.close();
});

test('the diagnosis is copied by the page itself: five lines the clipboard command would refuse', async () => {
  const h = await hubWithRun({ status: 'running', category: sprint, startedAt: 1, plays: [] }, {
    before(win) {
      win.copied = [];
      win.document.execCommand = (cmd) => { const area = win.document.querySelector('body > textarea'); win.copied.push([cmd, area && area.value]); return true; };
    },
  });
  h.$('#rl-diagcopy').click();
  assert.deepEqual(h.win.copied, [['copy', 'line 1\nline 2\nline 3\nline 4\nline 5']]);
  assert.equal(h.bus.callsOf('copy_text').length, 0);
  assert.equal(h.$('#rl-diagcopy').textContent, '✓');
  await h.clock.tick(1200);
  assert.equal(h.$('#rl-diagcopy').textContent, 'Copy this');
  h.close();
});
