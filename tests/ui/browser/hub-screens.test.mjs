// The hub as a player sees it, in headless Chromium at 1920×1080 and 1280×720, in English and
// Polish: each tab and panel looks as reviewed (tests/fixtures/screens/hub/, remade with
// `node tests/ui/browser/hub-screens.mjs`), every text and control reads at the WCAG AA
// contrast against its own background, every button can be reached at 1280×720 by scrolling its
// container, and every class the pages set has rules or is named as deliberately bare
// (hub-screens-checks.mjs).
// The scenes are shared among three test files that run side by side: this one (the tabs a
// player meets first), hub-screens-play.test.mjs and hub-screens-panels.test.mjs.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { views, HUB_SCREENS, SCENES, SHARES } from './hub-screens.mjs';
import { checkScenes } from './hub-screens-checks.mjs';

test('every reviewed picture belongs to a scene, size and language, and every scene to one share', () => {
  assert.deepEqual([...Object.values(SHARES).flat()].sort(), [...SCENES].sort());
  const names = new Set([...views(SCENES)].map((v) => v.name));
  const pictures = readdirSync(HUB_SCREENS).filter((f) => f.endsWith('.png')).map((f) => f.slice(0, -4));
  assert.deepEqual(pictures.filter((p) => !names.has(p)), []);
});

checkScenes(SHARES.first);
