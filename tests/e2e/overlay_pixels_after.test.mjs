// The overlays over the game as the screen shows them, with xcompmgr started after the program:
// the game's colour everywhere around what they draw, their own pixels inside, no rows left of an
// earlier frame.
import { pixelTable } from './pixels.mjs';

pixelTable('after', {
  table: 'not yet seen passing: the windows are made again when the compositor comes, to be checked on a quieter machine',
  ghosts: 'the non-composited web view keeps clear parts of earlier frames',
});
