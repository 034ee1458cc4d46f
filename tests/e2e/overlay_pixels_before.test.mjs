// The overlays over the game as the screen shows them, with xcompmgr started before the program:
// the game's colour everywhere around what they draw, their own pixels inside, no rows left of an
// earlier frame.
import { pixelTable } from './pixels.mjs';

pixelTable('before');
