// What the export benchmarks start from: a built play of 2785319.osu, and the real program under
// Xvfb beside the fake service, its hub loaded, into which the theater's state of that play is put.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Session, run, waitFor } from '../e2e/harness.mjs';
import { videoFolders, tone, replayState } from '../e2e/video-state.mjs';
import { startService } from '../fakes/service.mjs';

const require = createRequire(import.meta.url);
const { OsuMap, fixture } = require('../ui/engine/load.js');
const { buildPlay } = require('../ui/engine/play-builder.js');

export const mapText = readFileSync(fixture('maps', '2785319.osu'), 'utf8');
export const map = OsuMap.parse(mapText);
export const { osr } = buildPlay(map);

// The hub's page with the export and the replay reader loaded (and no copy of the export's
// script put in by a benchmark, whose mark is __rvModule).
export const hubReady = (app) => waitFor(() => run(app, 'hub',
  'return document.readyState === "complete" && !!window.__replayVideo && !!window.OsrPlay && !window.__rvModule'),
{ what: 'hub page', timeout: 180000 });

// Starts the session and the program (env added to what it is given), waits for the hub and
// makes the song: a tone as long as the play and 2 s more, or songSecs. `end` stops them all.
export async function exportHub(bin, { env = {}, songSecs = Math.ceil(map.objects.at(-1).end / 1000) + 2 } = {}) {
  const svc = await startService();
  const s = new Session();
  const end = async () => { await s.stop(); await svc.close(); };
  try {
    videoFolders(s);
    const song = tone(s.root, songSecs);
    await s.start({ trayHost: !!process.env.MIRELOQUIN_FAKE_TRAY_HOST });
    const app = await s.launch(bin, [], { MIRELOQUIN_TEST_SERVICE_URL: svc.url, ...env });
    await hubReady(app);
    return { s, app, song, end };
  } catch (e) {
    await end();
    throw e;
  }
}

// The theater's state of the built play in the hub, with the song given.
export const putPlay = (app, song) => replayState(app, { osr, mapText, song,
  info: { artist: 'Tone', title: 'Four-forty', version: 'Hz', beatmap_id: 1, beatmapset_id: 2785319 } });

// Until the encoder takes a frame, or 40 ms: put into a page script as ${dequeued} (its source)
// and called there as dequeued(enc), the wait the export makes while more than 4 frames queue.
export function dequeued(enc) {
  return new Promise((resolve) => {
    const done = () => { clearTimeout(timer); enc.removeEventListener('dequeue', done); resolve(); };
    const timer = setTimeout(done, 40);
    enc.addEventListener('dequeue', done);
  });
}
