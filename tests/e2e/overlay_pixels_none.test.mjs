// The overlays over the game as the screen shows them, without a compositor: each window cut to
// what it draws, so the game's colour shows everywhere around it; their own pixels inside; no rows
// left of an earlier frame; the player told why once.
import { pixelTable } from './pixels.mjs';

pixelTable('none');
