// The overlays over the game as the screen shows them, with xcompmgr started after the program:
// the game's colour everywhere around what they draw, their own pixels inside, no rows left of an
// earlier frame.
import { pixelTable } from './pixels.mjs';

// The windows are made again when the compositor comes and the elements show the game; what is
// left is the same fault as the ghost rows: the card told at the start faded out, and its last
// frames stay in the non-composited web view's backing store.
const STALE = 'the non-composited web view keeps clear parts of earlier frames';
pixelTable('after', { table: STALE, ghosts: STALE });
