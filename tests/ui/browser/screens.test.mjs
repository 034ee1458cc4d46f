// The replay picture's fixed scenes against the reviewed pictures in tests/fixtures/screens/,
// within a tolerance for font rendering. Remake them with `node tests/ui/browser/screens.mjs`.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { openScenes, keepDiff, missing, SCENES, SCREENS, TOLERANCE } from './screens.mjs';

test('every reviewed picture belongs to a scene', () => {
  const pictures = readdirSync(SCREENS).filter((f) => f.endsWith('.png')).map((f) => f.slice(0, -4));
  assert.deepEqual(pictures.filter((p) => !SCENES.includes(p)), []);
});

test('each scene looks as reviewed', { skip: missing.length > 0 && 'not built: ' + missing.join(', ') }, async (t) => {
  const s = await openScenes();
  try {
    for (const scene of SCENES) {
      await t.test(scene, async (st) => {
        const file = join(SCREENS, scene + '.png');
        // A scene without its reviewed picture fails: it is made and looked at, never taken on trust.
        assert.ok(existsSync(file), file + ' is missing: make it with node tests/ui/browser/screens.mjs ' + scene + ' and look at it');
        const before = s.errors.length;
        const was = readFileSync(file);
        const { share, diff } = await s.compare(was, await s.render(scene));
        assert.deepEqual(s.errors.slice(before), [], 'the page threw while drawing');
        st.diagnostic(`${(share * 100).toFixed(3)}% changed`);
        const where = share > TOLERANCE.share && diff ? ' (diff in ' + keepDiff(scene, was, diff) + ')' : '';
        assert.ok(share <= TOLERANCE.share, `${scene}: ${(share * 100).toFixed(3)}% of the pixels changed${where}`);
      });
    }
  } finally {
    await s.close();
  }
});
