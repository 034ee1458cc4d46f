// What a replay video made in the real program starts from, for the end-to-end test and the
// export benchmark: a Videos folder in the session's home, a tone as the song, and in the hub the
// state the theater holds for a replay file whose map and song were found.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { run } from './harness.mjs';

// Saves land in <home>/Videos/Mireloquin, the parts under way in the cache's videos folder.
export function videoFolders(s) {
  mkdirSync(join(s.home, 'Videos'), { recursive: true });
  writeFileSync(join(s.root, 'config', 'user-dirs.dirs'), 'XDG_VIDEOS_DIR="$HOME/Videos"\n');
  const out = join(s.home, 'Videos', 'Mireloquin');
  const parts = join(s.root, 'cache', 'com.quorvel.mireloquin', 'videos');
  return {
    out, parts,
    videos: () => (existsSync(out) ? readdirSync(out).filter((f) => f.endsWith('.mp4')).sort() : []),
    leftParts: () => (existsSync(parts) ? readdirSync(parts) : []),
  };
}

// A 440 Hz tone, as Ogg Vorbis (what osu! songs come as).
export function tone(dir, secs, name = 'tone.ogg') {
  const path = join(dir, name);
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `sine=frequency=440:duration=${secs}`, '-ac', '2', '-ar', '44100',
    '-c:a', 'libvorbis', '-y', path]);
  return readFileSync(path);
}

// Puts the theater's state of a replay file into the hub as window.__vx.o (with a host element
// #vx-host over the page) and answers a mark that a reloaded page would not have.
export function replayState(app, { osr, mapText, song, player = 'Rei', info }) {
  return run(app, 'hub', `
    const b64 = (t) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0));
    const r = Osr.parse(b64(${JSON.stringify(Buffer.from(osr).toString('base64'))}));
    r.player = ${JSON.stringify(player)};
    const parsed = OsuMap.parse(${JSON.stringify(mapText)});
    window.__vx = {
      o: { r, info: ${JSON.stringify(info)}, player: new OsrPlay.Player(r, parsed), ppReady: null, sb: null, local: false,
        songAb: b64(${JSON.stringify(Buffer.from(song).toString('base64'))}) },
      alive: Math.random().toString(36).slice(2),
    };
    if (!document.getElementById('vx-host')) {
      const host = document.createElement('div');
      host.id = 'vx-host';
      host.style.cssText = 'position:fixed;inset:0;z-index:99999';
      document.body.append(host);
    }
    return window.__vx.alive`);
}

// ffprobe's streams and format of a file, and what a full decode by ffmpeg complains of.
export function probe(file) {
  const j = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', file]));
  const full = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'null', '-'], { encoding: 'utf8' });
  const decode = (full.stderr || '') + (full.status === 0 ? '' : `ffmpeg ended with ${full.status}`);
  return { format: j.format, video: j.streams.find((x) => x.codec_type === 'video'), audio: j.streams.find((x) => x.codec_type === 'audio'), decode };
}
