// Loads the replay engine's page scripts the way node sees them (module exports) and finds the
// test files they run on.
'use strict';
const path = require('node:path');
const fs = require('node:fs');

const ROOT = path.join(__dirname, '..', '..', '..');
const UI = path.join(ROOT, 'ui');
const FIXTURES = path.join(ROOT, 'tests', 'fixtures');

const OsuMap = require(path.join(UI, 'osumap.js'));
const Osr = require(path.join(UI, 'osr.js'));
const CursorView = require(path.join(UI, 'cursor-view.js'));
const OsrPlay = require(path.join(UI, 'osr-play.js'));

const fixture = (...parts) => path.join(FIXTURES, ...parts);
const readMap = (...parts) => OsuMap.parse(fs.readFileSync(fixture(...parts), 'utf8'));

module.exports = { ROOT, UI, FIXTURES, OsuMap, Osr, CursorView, OsrPlay, fixture, readMap };
