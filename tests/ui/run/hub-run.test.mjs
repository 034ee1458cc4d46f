// The hub with the real speedrun engine: a run armed, a ranked map played, its results counted
// on the run card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, flush } from '../hub/hub-page.mjs';
import { mainFrame, playingFrame, resultsFrame, mods, merge } from '../../fixtures/tosu/frames.mjs';

test('arm a run, play a ranked map, and its score fills the run card', async () => {
  const h = await openHub({ storage: { token: '' } });
  const feed = async (frame, ms = 100) => {
    h.clock.now += ms;
    h.win.Run.onTosu(h.page.run('Tosu.slim(' + JSON.stringify(frame) + ')'));
    await flush();
  };
  h.$('.tab[data-tab="run"]').click();
  await flush();
  h.win.Run.arm({ kind: 'target', target_pp: 300, mode: 'osu', variant: '' });
  await h.clock.tick(150);
  assert.equal(h.$('#run-live').hidden, false);
  assert.equal(h.$('#rl-note').textContent, 'Start any map in osu! to begin the clock.');
  await feed(mainFrame());
  for (let i = 0; i <= 30; i++) {
    await feed(playingFrame(i, merge({ menu: { mods: mods([]), bm: { time: { current: 1200 + i * 100 } } } }, { gameplay: { pp: { current: 120 } } })));
  }
  await h.clock.tick(150);
  assert.equal(h.win.Run.state.status, 'running');
  assert.match(h.$('#rl-status').textContent, /Playing/);
  await feed(resultsFrame({ menu: { mods: mods([]) } }));
  await h.clock.tick(150);
  const rows = h.doc.querySelectorAll('#rl-list .rp');
  assert.equal(rows.length, 1);
  assert.match(rows[0].textContent, /Orbit of Glass/);
  assert.match(rows[0].textContent, /120pp/);
  assert.match(h.$('#rl-plays').textContent, /^1 map counted/);
  h.close();
});
