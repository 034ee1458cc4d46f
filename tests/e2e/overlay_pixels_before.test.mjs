// The overlays over the game as the screen shows them, with xcompmgr started before the program:
// the game's colour everywhere around what they draw, their own pixels inside, no rows left of an
// earlier frame.
import { pixelTable } from './pixels.mjs';

// WebKit's backing store for a view without accelerated compositing lays each update over the
// last: where the page turned clear (a row that glided on), the old pixels stay.
pixelTable('before', { ghosts: 'the non-composited web view keeps clear parts of earlier frames' });
