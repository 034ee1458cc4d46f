// The hub's scene checks (hub-screens.test.mjs says what they hold the hub to) for the
// Leaderboards tab and the panels over the tabs: the layout studio, the export panel, the agreement.
import { SHARES } from './hub-screens.mjs';
import { checkScenes } from './hub-screens-checks.mjs';

checkScenes(SHARES.panels);
