// The replay engine's scripts as the hub page loads them: classic scripts in order, each
// publishing its global, and a real replay judged in the browser to the game's own counts.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, blankPage } from '../../fakes/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const script = (name) => readFileSync(join(root, 'ui', name), 'utf8');

test('the engine loads in the page and judges a replay there', async () => {
  const browser = await launchChromium();
  try {
    const { page, errors } = await blankPage(browser);
    for (const name of ['mods.js', 'osumap.js', 'storyboard.js', 'cursor-view.js', 'osr.js', 'osr-play.js']) await page.addScriptTag({ content: script(name) });
    const osr = readFileSync(join(root, 'tests', 'fixtures', 'pairs', 'sliders_and_jumps.osr')).toString('base64');
    const map = readFileSync(join(root, 'tests', 'fixtures', 'pairs', 'sliders_and_jumps.osu'), 'utf8');
    const got = await page.evaluate(({ osr, map }) => {
      const bytes = Uint8Array.from(atob(osr), (c) => c.charCodeAt(0));
      const rp = Osr.parse(bytes);
      const player = new OsrPlay.Player(rp, OsuMap.parse(map));
      player.play();
      let frames = 0;
      while (player.playing) { player.tick(16); player.viewer.frame(); frames++; }
      return {
        globals: ['OsuMap', 'Osr', 'CursorView', 'OsrPlay'].filter((g) => typeof window[g] === 'object' && window[g]),
        counts: player.judged.counts, maxCombo: player.judged.maxCombo,
        want: { n300: rp.n300, n100: rp.n100, n50: rp.n50, nmiss: rp.nmiss, maxCombo: rp.maxCombo },
        status: player.viewer.status(1), frames,
        members: ['Track', 'StatTrack', 'Viewer', 'liveJudged', 'draw'].filter((m) => typeof CursorView[m] === 'function'),
        viewerNow: typeof new CursorView.Viewer({ clock: () => 0 }).now(),
      };
    }, { osr, map });
    assert.deepEqual(errors, []);
    assert.deepEqual(got.globals, ['OsuMap', 'Osr', 'CursorView', 'OsrPlay']);
    assert.deepEqual({ ...got.counts, maxCombo: got.maxCombo }, got.want);
    assert.equal(got.status, 'menus');
    assert.ok(got.frames > 100);
    assert.deepEqual(got.members, ['Track', 'StatTrack', 'Viewer', 'liveJudged', 'draw']);
    assert.equal(got.viewerNow, 'number', 'the page\'s own clock by default');
  } finally {
    await browser.close();
  }
});
