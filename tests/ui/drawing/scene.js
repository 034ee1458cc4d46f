'use strict';
// What the replay picture's node tests draw on: a recording canvas and a viewer of one player.
const { CursorView } = require('../engine/load.js');
const { RecordingContext } = require('../readers/recording-context.js');

function canvas(w = 1920, h = 1080) {
  const ctx = new RecordingContext();
  return { width: w, height: h, ctx, getContext: () => ctx };
}

// One player sitting at (x, y) from 0 to 7 s with the given numbers; the viewer's clock fixed.
function viewerWith({ x = 10, y = 10, k = 0, frames = [{ at: 0, mt: 0, sc: 0, a: 100, c: 0, h: [0, 0, 0, 0], k: [0, 0, 0, 0] }], id = 1 } = {}) {
  const v = new CursorView.Viewer({ clock: () => 0, auto: false, now: () => 0 });
  const tr = new CursorView.Track();
  const samples = [];
  for (let t = 0; t <= 7000; t += 100) samples.push({ t, x, y, k });
  tr.push(samples);
  v.tracks.set(id, tr);
  const st = new CursorView.StatTrack();
  for (const f of frames) st.push(f);
  v.stats.set(id, st);
  return v;
}

module.exports = { canvas, viewerWith };
