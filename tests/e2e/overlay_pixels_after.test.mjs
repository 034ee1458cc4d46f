// The overlays over the game as the screen shows them, with xcompmgr started after the program:
// the windows made again when the compositor comes, the game's colour everywhere around what they
// draw, their own pixels inside, no rows left of an earlier frame.
import { pixelTable } from './pixels.mjs';

pixelTable('after');
