// The real program over the fake game under Xvfb with openbox: overlays show over the focused game
// at their layout spot, hide with the reason the player reads, follow a resize, let clicks through
// outside the rectangles a page reports, keep overlay.json byte for byte across a restart, and turn
// a drag onto another monitor into that widget's `mon`. The pages draw: live stats show the
// scene's accuracy from the fake tosu on tosu's own port (skipped when another program holds it),
// and a pop-up card's close button takes a click while a click beside it reaches the game.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Session, IDENTIFIER, request, run, windows, waitFor, sleep } from './harness.mjs';
import { useSession, tool, fakeProgram, focusOn, clientRect, outerRect, stackingTopFirst, topLevel } from './game.mjs';
import { startTosuOnItsPort } from '../fakes/tosu.mjs';

const { tosu, skip: noTosu } = await startTosuOnItsPort();

const BIN = process.env.MIRELOQUIN_BIN;

// Physical pixels on a scale-1 screen: the game's monitor and a second one to its right. Xvfb has
// one output and GTK lists only monitors that own one, so the program sees the second monitor
// alone, under the output's name.
const GAME_MONITOR = { xrandr: 'game-side', x: 0, y: 0, w: 1200, h: 1080 };
const SIDE_MONITOR = { xrandr: 'side', name: 'screen', x: 1200, y: 0, w: 720, h: 1080 };

const LIVE = { enabled: true, fx: 0.25, fy: 0.5, mon: null, ax: 0.5, ay: 0.5 };
const RUN = { enabled: true, fx: 1, fy: 0, mon: null, ax: 1, ay: 0 };
const NOTICE = { enabled: true, fx: 1, fy: 1, mon: null, ax: 1, ay: 1 };

let s, app, game, other, cfgFile;

// Every overlay the status list gives as shown lies over the game's window in that order.
async function shownAboveGame() {
  const order = await stackingTopFirst();
  const gameAt = order.indexOf(await topLevel(game.xid));
  const shown = ((await invoke('overlay_env')).diag?.widgets || []).filter((w) => w.shown).map((w) => w.label);
  const places = {};
  for (const label of shown) places[label] = order.indexOf(await topLevel((await overlay(label)).xid));
  const ok = shown.length > 0 && gameAt >= 0 && Object.values(places).every((i) => i >= 0 && i < gameAt);
  return { ok, gameAt, places };
}

const roundAway = (v) => (v < 0 ? -Math.round(-v) : Math.round(v));
function placeAxis(fraction, anchor, start, length, size) {
  let v = roundAway(fraction * length + start - anchor * size);
  if (size < length) v = Math.min(Math.max(v, start), start + length - size);
  return v;
}

const invoke = (cmd, args = {}) => run(app, 'hub', `return await window.__APP__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)})`);
const diag = async (label) => ((await invoke('overlay_env')).diag?.widgets || []).find((w) => w.label === label);
const overlay = async (label) => (await windows(app)).find((w) => w.label === label);

// Waits until the status list gives `reason` for every label and each window is mapped or not.
async function reasonFor(labels, reason) {
  const seen = async () => JSON.stringify({ diag: (await invoke('overlay_env')).diag, windows: (await windows(app)).filter((w) => labels.includes(w.label)),
    active: await tool('xprop', '-root', '_NET_ACTIVE_WINDOW'), game: game.xid, all: (await windows(app)).filter((w) => w.mapped).map((w) => [w.label, w.xid]), gameLog: game.output });
  await waitFor(async () => {
    for (const label of labels) {
      const d = await diag(label);
      const w = await overlay(label);
      if (!d || d.reason !== reason || !w || w.mapped !== (reason === 'shown')) return false;
    }
    return true;
  }, { what: `${labels.join(', ')}: "${reason}"`, timeout: 30000 }).catch(async (e) => { throw new Error(`${e.message}: ${await seen()}`); });
}

// Every overlay the status list gives as shown sits at its layout spot in the game's outer
// rectangle (the hub's first run may switch on more than the test did); `live` and `run` among them.
async function placedOverGame() {
  let last;
  await waitFor(async () => {
    const area = await outerRect(game.xid);
    const layout = await invoke('get_overlay_cfg');
    const shown = ((await invoke('overlay_env')).diag?.widgets || []).filter((w) => w.shown).map((w) => w.label);
    if (!shown.includes('live') || !shown.includes('run')) return false;
    for (const label of shown) {
      const c = layout[label];
      const r = await outerRect((await overlay(label)).xid);
      const want = { x: placeAxis(c.fx, c.ax, area.x, area.w, r.w), y: placeAxis(c.fy, c.ay, area.y, area.h, r.h) };
      last = { label, area, at: r, want, cfg: c };
      if (r.x !== want.x || r.y !== want.y) return false;
    }
    return true;
  }, { what: 'overlays at their spots', timeout: 30000 }).catch((e) => { throw new Error(`${e.message} ${JSON.stringify(last)}`); });
}

async function launchProgram() {
  app = await s.launch(BIN);
  await waitFor(() => run(app, 'hub', 'return document.readyState === "complete" && !!window.__APP__'), { what: 'hub page' });
}

before(async () => {
  assert.ok(BIN, 'MIRELOQUIN_BIN names the program');
  s = new Session();
  await s.start();
  useSession(s);
  await tool('xrandr', '--setmonitor', GAME_MONITOR.xrandr, `${GAME_MONITOR.w}/317x${GAME_MONITOR.h}/286+0+0`, 'none');
  await tool('xrandr', '--setmonitor', SIDE_MONITOR.xrandr, `${SIDE_MONITOR.w}/190x${SIDE_MONITOR.h}/286+${SIDE_MONITOR.x}+0`, 'screen');
  const monitors = await tool('xrandr', '--listmonitors');
  assert.match(monitors, /Monitors: 2/, monitors);
  game = await fakeProgram('osu!.exe', [100, 80, 800, 600]);
  other = await fakeProgram('other-program', [300, 500, 600, 400]);
  await focusOn(game);
  // The layout is on disk before the first start, so the program starts as one that has saved
  // before. Only `live` and `run`: the other default overlays would lie over the spots clicked.
  cfgFile = join(s.env.APPDATA, IDENTIFIER, 'overlay.json');
  const cfg = { live: LIVE, run: RUN, notice: NOTICE };
  for (const label of ['board', 'boardplay', 'session', 'playlist', 'keys', 'chat', 'stream', 'party'])
    cfg[label] = { enabled: false, fx: 0, fy: 0, mon: null, ax: 0, ay: 0 };
  mkdirSync(dirname(cfgFile), { recursive: true });
  writeFileSync(cfgFile, JSON.stringify(cfg));
  await launchProgram();
  assert.equal(await invoke('cfg_was_saved'), true);
});
after(async () => {
  await s?.stop();
  if (tosu) await tosu.close();
});

test('enabled overlays map over the focused game at their spot, with "shown"', async () => {
  const layout = await invoke('get_overlay_cfg');
  assert.deepEqual([layout.live, layout.run], [LIVE, RUN]);
  await reasonFor(['live', 'run'], 'shown');
  await placedOverGame();
  assert.equal((await diag('board')).reason, 'switched off');
  // Above the game, and no window the window manager holds: nothing it ranks higher covers them.
  const above = await shownAboveGame();
  assert.ok(above.ok, JSON.stringify(above));
  const managed = (await tool('xprop', '-root', '_NET_CLIENT_LIST')).match(/0x[0-9a-f]+/g).map(Number);
  assert.ok(!managed.includes((await overlay('live')).xid), 'live is not one of the window manager\'s windows');
});

test('a resize of the game places them again', async () => {
  game.send('resize 1000 700');
  await waitFor(async () => (await outerRect(game.xid)).w > 1000, { what: 'game resized' });
  await placedOverGame();
});

test('a click outside the rectangles a page reports reaches the game, one inside does not', async () => {
  // The page fits its window to its content: the rectangle is the middle of whatever size it took.
  const live = await outerRect((await overlay('live')).xid);
  const RECT = [Math.floor(live.w / 4), Math.floor(live.h / 4), Math.floor(live.w / 2), Math.floor(live.h / 2)];
  // Given again before each click: a page that reports its own controls would replace them.
  const regions = () => invoke('set_hit_regions', { label: 'live', interactive: false, rects: [RECT] });
  await run(app, 'live', 'window.__downs = []; addEventListener("mousedown", (e) => window.__downs.push([e.screenX, e.screenY])); return 1');
  const client = await clientRect(game.xid);
  // Points over `live` and the game's own area that no other window of the program covers.
  const others = (await windows(app)).filter((w) => w.mapped && w.label !== 'live');
  const within = (x, y, r) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
  const free = (x, y) => within(x, y, live) && within(x, y, client) &&
    !others.some((w) => within(x, y, { x: w.x, y: w.y, w: w.width, h: w.height }));
  const pick = (inRect) => {
    for (let dy = 3; dy < live.h; dy += 6)
      for (let dx = 3; dx < live.w; dx += 6) {
        const inside = within(dx, dy, { x: RECT[0], y: RECT[1], w: RECT[2], h: RECT[3] });
        if (inside === inRect && free(live.x + dx, live.y + dy)) return [live.x + dx, live.y + dy];
      }
    throw new Error(`no free point ${inRect ? 'inside' : 'outside'} the rectangle: ${JSON.stringify({ live, others })}`);
  };
  const click = async (x, y) => {
    await regions();
    await tool('xdotool', 'mousemove', String(x), String(y));
    await sleep(400);  // the click-through loop follows the cursor every 33 ms
    await tool('xdotool', 'click', '1');
  };
  const outside = pick(false);
  await click(...outside);
  await waitFor(() => game.output.includes(`click ${outside[0]} ${outside[1]}`), { what: 'the game got the click' })
    .catch(async (e) => {
      throw new Error(`${e.message}: live ${JSON.stringify(live)}, ${JSON.stringify(others)}, game: ${game.output}`);
    });
  const inside = pick(true);
  await click(...inside);
  await waitFor(async () => (await run(app, 'live', 'return window.__downs')).length === 1, { what: 'the overlay got the click' });
  await sleep(500);
  assert.ok(!game.output.includes(`click ${inside[0]} ${inside[1]}`), game.output);
  await tool('xdotool', 'mousemove', '5', '1075');
  await focusOn(game);
});

test('live stats show the accuracy of the scene tosu plays', { skip: noTosu }, async () => {
  await tosu.waitFor('ws', 1, 30000);
  await tosu.play('playing');
  await waitFor(async () => (await run(app, 'live', 'return document.getElementById("v-acc").textContent')) === '92.50%',
    { what: 'the scene accuracy on the live overlay', timeout: 30000 });
  assert.equal(await run(app, 'live', 'return document.getElementById("play").hidden'), false);
});

test('a pop-up card: its close button takes a click, a click beside it reaches the game', async () => {
  const notice = await overlay('notice');
  const card = async () => {
    await invoke('toast_overlay', { text: '✓ Saved the layout' });
    await waitFor(() => run(app, 'notice', 'return !!document.querySelector(".nt-card") && !document.body.classList.contains("ov-away")'),
      { what: 'the card drawn' });
    // Cards of the program's own (what's new, say) go first: one leaving by its time would
    // move this one under the pointer.
    await run(app, 'notice', `for (const el of document.querySelectorAll('.nt-card'))
      if (!el.textContent.includes('Saved the layout')) el.querySelector('.nt-x').click();
      return 1`);
    // The window refits to the card and the loop places it again by its anchor.
    await sleep(700);
    const at = await clientRect(notice.xid);
    const box = async (sel) => run(app, 'notice', `const r = document.querySelector(${JSON.stringify(sel)}).getBoundingClientRect(); return [r.x, r.y, r.width, r.height]`);
    return { at, x: await box('.nt-x'), title: await box('.nt-title') };
  };
  const click = async (x, y) => {
    await tool('xdotool', 'mousemove', String(Math.round(x)), String(Math.round(y)));
    await sleep(400);
    await tool('xdotool', 'click', '1');
  };
  let c = await card();
  await click(c.at.x + c.x[0] + c.x[2] / 2, c.at.y + c.x[1] + c.x[3] / 2);
  await waitFor(async () => !(await run(app, 'notice', 'return !!document.querySelector(".nt-card")')), { what: 'the card closed by its button' });
  c = await card();
  await run(app, 'notice', 'window.__downs = 0; addEventListener("mousedown", () => { window.__downs += 1; }); return 1');
  const x = Math.round(c.at.x + c.title[0] + 4), y = Math.round(c.at.y + c.title[1] + c.title[3] / 2);
  await click(x, y);
  await waitFor(() => game.output.includes(`click ${x} ${y}`), { what: 'the game got the click beside the button' })
    .catch((e) => { throw new Error(`${e.message}: ${game.output}`); });
  assert.equal(await run(app, 'notice', 'return window.__downs'), 0, 'the card did not take it');
  await tool('xdotool', 'mousemove', '5', '1075');
  await focusOn(game);
});

test('focus on another program hides them after the grace, with "osu! is not the focused window"', async () => {
  await focusOn(other);
  await reasonFor(['live', 'run'], 'osu! is not the focused window');
  await focusOn(game);
  await reasonFor(['live', 'run'], 'shown');
});

test('a minimised game gives "osu! is not running"', async () => {
  game.send('iconify');
  await reasonFor(['live', 'run'], 'osu! is not running');
  await focusOn(game, 'restore');
  await reasonFor(['live', 'run'], 'shown');
  await placedOverGame();
});

// The window manager stacks a focused fullscreen window above every "keep above" window (the
// EWMH stacking order); the overlays are no window of its own, so they stay over the game.
test('over the focused game in fullscreen they stay above it, and a click on an overlay button reaches it', async () => {
  game.send('fullscreen');
  await waitFor(async () => /_NET_WM_STATE_FULLSCREEN/.test(await tool('xprop', '-id', String(game.xid), '_NET_WM_STATE')),
    { what: 'game fullscreen' });
  // The state comes first, the new size a moment later: the game covers its monitor.
  const monitor = { x: GAME_MONITOR.x, y: GAME_MONITOR.y, w: GAME_MONITOR.w, h: GAME_MONITOR.h };
  await waitFor(async () => JSON.stringify(await outerRect(game.xid)) === JSON.stringify(monitor), { what: 'game over its monitor' });
  await focusOn(game);
  await reasonFor(['live', 'run'], 'shown');
  await placedOverGame();
  let last;
  await waitFor(async () => (last = await shownAboveGame()).ok, { what: 'shown overlays above the fullscreen game' })
    .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(last)}`); });
  // The game raised again (a click on it, the focus given again) leaves them over it.
  await tool('xdotool', 'mousemove', '5', '1075');
  await tool('xdotool', 'click', '1');
  await focusOn(game);
  await sleep(2500);  // the loop asks for "above" again every 10th pass; give it a few
  last = await shownAboveGame();
  assert.ok(last.ok, JSON.stringify(last));

  // A button of the overlay's page, taking the mouse through the rectangle the page reports, where
  // no other window of the program (the hub's first run switches on more overlays) covers it.
  const live = await outerRect((await overlay('live')).xid);
  const others = (await windows(app)).filter((w) => w.mapped && w.label !== 'live');
  const within = (x, y, r) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
  const BUTTON = { x: 0, y: 0, w: 40, h: 24 };
  const spot = (() => {
    for (let y = 4; y + BUTTON.h < live.h; y += 10)
      for (let x = 4; x + BUTTON.w < live.w; x += 10) {
        const at = [live.x + x + BUTTON.w / 2, live.y + y + BUTTON.h / 2];
        if (!others.some((w) => within(...at, { x: w.x, y: w.y, w: w.width, h: w.height }))) return { x, y, at };
      }
    throw new Error(`no free spot on live: ${JSON.stringify({ live, others })}`);
  })();
  Object.assign(BUTTON, { x: spot.x, y: spot.y });
  const at = spot.at;
  await run(app, 'live', `window.__clicks = 0;
    const b = document.createElement('button');
    b.id = 'probe-button';
    Object.assign(b.style, { position: 'fixed', left: '${BUTTON.x}px', top: '${BUTTON.y}px', width: '${BUTTON.w}px',
      height: '${BUTTON.h}px', zIndex: '99' });
    b.addEventListener('click', () => { window.__clicks++; });
    document.body.appendChild(b);
    return 1`);
  // The page reports its own controls after a change; ours is given last, just before the click.
  await sleep(1500);
  const regions = () => invoke('set_hit_regions', { label: 'live', interactive: false, rects: [[BUTTON.x, BUTTON.y, BUTTON.w, BUTTON.h]] });
  const before = game.output.length;
  await regions();
  await tool('xdotool', 'mousemove', String(at[0]), String(at[1]));
  await regions();
  await sleep(300);  // the click-through loop follows the cursor every 33 ms
  await tool('xdotool', 'click', '1');
  await waitFor(async () => (await run(app, 'live', 'return window.__clicks')) === 1, { what: 'the overlay button got the click' })
    .catch(async (e) => {
      const under = await tool('xdotool', 'getmouselocation');
      throw new Error(`${e.message}: at ${at} (${under}), live ${JSON.stringify(live)}, stacking ${await stackingTopFirst()}, game: ${game.output.slice(before)}`);
    });
  await sleep(500);
  assert.ok(!game.output.slice(before).includes('click '), game.output.slice(before));
  await run(app, 'live', 'document.getElementById("probe-button").remove(); return 1');
  await tool('xdotool', 'mousemove', '5', '1075');

  game.send('windowed');
  await waitFor(async () => !/_NET_WM_STATE_FULLSCREEN/.test(await tool('xprop', '-id', String(game.xid), '_NET_WM_STATE')),
    { what: 'game windowed' });
  await waitFor(async () => (await outerRect(game.xid)).w < GAME_MONITOR.w, { what: 'game back to its size' });
  await focusOn(game);
  await placedOverGame();
  await waitFor(async () => (await shownAboveGame()).ok, { what: 'overlays above the windowed game' });
});

// The window manager carries the drags while the layout is edited; after it the overlays leave it
// again, are shown once it has let them go, and keep their spots (no switch reads as a drag).
test("while the layout is edited they are the window manager's windows, and over the game again after", async () => {
  const managed = async () => (await tool('xprop', '-root', '_NET_CLIENT_LIST')).match(/0x[0-9a-f]+/g).map(Number);
  const layout = await invoke('get_overlay_cfg');
  const live = await overlay('live');
  await invoke('set_edit_mode', { on: true });
  await waitFor(async () => (await managed()).includes(live.xid), { what: 'live managed while editing' });
  await reasonFor(['live', 'run'], 'shown');
  await invoke('set_edit_mode', { on: false });
  await waitFor(async () => !(await managed()).includes(live.xid), { what: 'live unmanaged after editing' });
  await focusOn(game);
  await reasonFor(['live', 'run'], 'shown');
  await placedOverGame();
  await waitFor(async () => (await shownAboveGame()).ok, { what: 'overlays above the game after editing' });
  assert.deepEqual(await invoke('get_overlay_cfg'), layout);
});

test('the Overlays tab switches live on over the game; Alt+1 toggles it while the game has the focus, not in typing mode', async () => {
  // A switched-off overlay may have no window at all: its line in the status list tells.
  const off = () => waitFor(async () => (await diag('live'))?.reason === 'switched off', { what: 'live switched off', timeout: 30000 });
  await focusOn(game);
  await invoke('set_widget_enabled', { label: 'live', enabled: false });
  await off();
  assert.equal(await run(app, 'hub', `document.querySelector('.tab[data-tab="overlays"]').click();
    for (let i = 0; i < 100 && !document.querySelector('#ov-controls .ov-row[data-l="live"] [data-on]'); i++) await new Promise((r) => setTimeout(r, 50));
    const on = document.querySelector('#ov-controls .ov-row[data-l="live"] [data-on]');
    if (on.checked) return 'shown as on';
    on.click();
    return on.checked`), true);
  await reasonFor(['live'], 'shown');
  const held = () => run(app, 'hub', "return await window.__APP__.globalShortcut.isRegistered('Alt+1')");
  await waitFor(held, { what: 'Alt+1 held while the game has the focus' });
  await tool('xdotool', 'key', 'alt+1');
  await off();
  await tool('xdotool', 'key', 'alt+1');
  await reasonFor(['live'], 'shown');
  // Typing mode hands the key back: nothing of ours holds it, the game gets it.
  await tool('xdotool', 'key', 'ctrl+shift+t');
  await waitFor(async () => !(await held()), { what: 'Alt+1 let go in typing mode' });
  await tool('xdotool', 'key', 'alt+1');
  await sleep(600);
  assert.equal((await diag('live')).reason, 'shown');
  await tool('xdotool', 'key', 'ctrl+shift+t');
  await waitFor(held, { what: 'Alt+1 held again after typing mode' });
});

test('the open studio puts the overlays aside with "the layout editor is open"', async () => {
  await run(app, 'hub', 'await Studio.open(); return Studio.isOpen()');
  await reasonFor(['live', 'run'], 'the layout editor is open');
  await run(app, 'hub', 'Studio.close(); return Studio.isOpen()');
  await focusOn(game);
  await reasonFor(['live', 'run'], 'shown');
});

test('overlay.json stays byte for byte the same across a restart and a toggle back and forth', async () => {
  // The program's own written form first.
  await invoke('toggle_widget', { label: 'run' });
  await invoke('toggle_widget', { label: 'run' });
  const before = readFileSync(cfgFile);
  assert.notEqual(before.toString(), JSON.stringify(JSON.parse(before.toString())));
  const layout = await invoke('get_overlay_cfg');
  await request(app.control, { op: 'exit' }).catch(() => { /* it may end before it answers */ });
  await app.exited;
  assert.deepEqual(readFileSync(cfgFile), before);
  await launchProgram();
  assert.deepEqual(await invoke('get_overlay_cfg'), layout);
  await invoke('toggle_widget', { label: 'live' });
  assert.notDeepEqual(readFileSync(cfgFile), before);
  await invoke('toggle_widget', { label: 'live' });
  assert.deepEqual(readFileSync(cfgFile), before);
  await reasonFor(['live', 'run'], 'shown');
});

test('a drag onto the second monitor changes only that entry, with its monitor', async () => {
  const beforeText = readFileSync(cfgFile, 'utf8');
  const live = await overlay('live');
  await placedOverGame();
  // Its centre in the left third of that monitor, top third: both anchors 0.
  const to = { x: SIDE_MONITOR.x + 10, y: 50 };
  // Just after a start the program takes a move of a window it has not yet seen resting at its
  // spot for the window manager's and puts it back: the player's drag is one made after that, so
  // the move is made again while it is put back.
  let afterText = false;
  for (let attempt = 0; attempt < 4 && !afterText; attempt++) {
    await tool('xdotool', 'windowmove', String(live.xid), String(to.x), String(to.y));
    afterText = await waitFor(() => {
      const t = readFileSync(cfgFile, 'utf8');
      return t !== beforeText && t;
    }, { what: 'overlay.json written after the drag', timeout: 8000 }).catch(() => false);
  }
  assert.ok(afterText, 'overlay.json written after the drag');
  const was = JSON.parse(beforeText), now = JSON.parse(afterText);
  assert.deepEqual(Object.keys(now), Object.keys(was));
  for (const label of Object.keys(was)) if (label !== 'live') assert.deepEqual(now[label], was[label], label);
  const r = await outerRect(live.xid);
  assert.equal(now.live.mon, SIDE_MONITOR.name);
  assert.equal(now.live.enabled, true);
  // The spot is read back with the anchor rule over that monitor: centre in its left third.
  assert.equal(now.live.ax, 0);
  assert.equal(now.live.fx, (r.x - SIDE_MONITOR.x) / SIDE_MONITOR.w);
  assert.equal(now.live.ay, 0);
  assert.equal(now.live.fy, (r.y - SIDE_MONITOR.y) / SIDE_MONITOR.h);
  // The written form is otherwise untouched: the same text with the one entry replaced.
  const entry = (text) => /\n  "live": \{[^}]*\}/.exec(text)[0];
  assert.equal(afterText.replace(entry(afterText), entry(beforeText)), beforeText);
  // Parked there, the window stays where it was put.
  await sleep(1500);
  const still = await outerRect(live.xid);
  assert.deepEqual([still.x, still.y], [r.x, r.y]);
  assert.equal((await diag('live')).reason, 'shown');
});
