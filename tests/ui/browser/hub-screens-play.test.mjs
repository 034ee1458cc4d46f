// The hub's scene checks (hub-screens.test.mjs says what they hold the hub to) for the
// Storage, Overlays, Feedback, Account and Speedrun tabs and the stream card.
import { SHARES } from './hub-screens.mjs';
import { checkScenes } from './hub-screens-checks.mjs';

checkScenes(SHARES.play);
