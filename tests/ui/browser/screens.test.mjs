// The replay picture's fixed scenes against the reviewed pictures in tests/fixtures/screens/,
// within a tolerance for font rendering. Remake them with `node tests/ui/browser/screens.mjs`.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openScenes, SCENES, SCREENS, TOLERANCE } from './screens.mjs';

test('each scene looks as reviewed', async (t) => {
  const s = await openScenes();
  try {
    for (const scene of SCENES) {
      if (scene === 'default-skin' && !s.hasSkin) { t.diagnostic('default-skin skipped: the default skin is not built'); continue; }
      const file = join(SCREENS, scene + '.png');
      assert.ok(existsSync(file), file + ' is missing: remake with node tests/ui/browser/screens.mjs');
      const { share, diff } = await s.compare(readFileSync(file), await s.render(scene));
      if (share > TOLERANCE.share && diff) writeFileSync(join(tmpdir(), scene + '.diff.png'), diff);
      assert.ok(share <= TOLERANCE.share, `${scene}: ${(share * 100).toFixed(2)}% of the pixels changed (diff in ${join(tmpdir(), scene + '.diff.png')})`);
    }
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});
