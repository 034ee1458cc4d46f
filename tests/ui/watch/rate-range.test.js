// A replay file's own speed setting is whatever the file says: a damaged or hostile one must still
// play at a rate the players and the song element take (0.25 to 2), and the song element, which
// refuses a rate outside what it plays as a browser's does, is then never handed one.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const UI = path.join(__dirname, '..', '..', '..', 'ui');
require(path.join(UI, 'osumap.js'));
const OsrPlay = require(path.join(UI, 'osr-play.js'));
const SpectateAudio = require(path.join(UI, 'spectate-audio.js'));

const lazer = (acronym, speed) => ({ modsText: acronym === 'DC' ? 'HT' : acronym, lazer: { mods: [{ acronym, settings: { speed_change: speed } }] } });

// A song element as a browser makes it: a rate outside 1/16 to 16 is refused with a throw.
function browserSong() {
  let rate = 1;
  return {
    paused: true, currentTime: 0, readyState: 4, seeking: false, duration: 300, preservesPitch: true,
    play() { this.paused = false; }, pause() { this.paused = true; }, addEventListener() {},
    get playbackRate() { return rate; },
    set playbackRate(v) { if (!(v >= 0.0625 && v <= 16)) throw new RangeError('The provided playback rate (' + v + ') is not in the supported playback range.'); rate = v; },
  };
}

test('the file\'s speed setting is kept within 0.25 to 2, in the rate and in the mods line', () => {
  for (const [rp, rate, line] of [
    [lazer('DT', 1000), 2, '+DT 2×'],
    [lazer('NC', 1e308), 2, '+NC 2×'],
    [lazer('DC', 0.001), 0.25, '+HT 0.25×'],
    [lazer('DT', 1.18), 1.18, '+DT 1.18×'],
    [lazer('DT', 2), 2, '+DT 2×'],
    [lazer('HT', 0.25), 0.25, '+HT 0.25×'],
  ]) {
    assert.equal(OsrPlay.rateOf(rp), rate, JSON.stringify(rp));
    assert.equal(OsrPlay.modsLine(rp), line, JSON.stringify(rp));
  }
});

test('the song\'s rate from a play\'s own rate is kept in range too, so a fast theater speed still plays', () => {
  assert.deepEqual([['DT', 1000], ['', 40], ['HT', 0.001], ['', 1.18], ['DT', Infinity]].map((a) => SpectateAudio.rateOf(...a)), [2, 2, 0.25, 1.18, 1.5]);
  let now = 0;
  const el = browserSong();
  const s = new SpectateAudio.SpectateSound({ el, storage: null, now: () => now, context: () => null });
  s.ready = true;
  // The theater's fastest speed on the hostile file's rate, as the theater hands it to the song.
  const rate = SpectateAudio.rateOf('DT', OsrPlay.rateOf(lazer('DT', 1000))) * 2;
  for (let t = 0; t <= 2000; t += 250) {
    now = t;
    assert.doesNotThrow(() => s.sync(10000 + t * rate, rate, true, false, true));
  }
  assert.equal(el.paused, false);
  assert.ok(Math.abs(el.playbackRate - 4) < 1e-9, String(el.playbackRate));
});
