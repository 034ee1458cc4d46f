// The overlays over the game as the screen shows them, without a compositor: the game's colour
// everywhere around what they draw, their own pixels inside, no rows left of an earlier frame.
import { pixelTable } from './pixels.mjs';

// The windows are cut to their shapes (xwininfo -shape gives the elements' boxes), but the root
// window read back with XGetImage gives no defined pixels where 32-bit windows lie over a 24-bit
// root without a compositor: the screen needs another read-back here.
const READ_BACK = 'the root read back over 32-bit windows without a compositor is undefined (all black)';
pixelTable('none', { table: READ_BACK, ghosts: READ_BACK });
