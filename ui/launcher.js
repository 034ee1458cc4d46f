// The launch row at the bottom of Home (a tile each for osu!lazer, osu!stable and tosu, with
// tosu's place and its two switches) and the sidebar's two status pills. It is always drawn,
// so it doubles as a status board; the first-run checklist reads its globals.

const TOSU_PAGE = 'https://github.com/tosuapp/tosu';
const TOSU_LATEST = TOSU_PAGE + '/releases/latest';
// A tosu that runs yet stays out of the hub's reach this long is taken as blocked.
const LC_BLOCKED_MS = 6000;

let lcEnv = { running: false, stable: false };
let lcInfo = { lazer: true, stable: true };
let lcTosu = { running: false, found: true, path: '', admin: true, close_with_app: true };
let lcBusy = '';
let lcMsg = '';
let lcSig = '';
let lcDownSince = 0;

function lcConnected() { return window.__tosuUp === true; }

// The tosu state of this draw; it also moves the "down since" mark.
function lcJudge() {
  const up = lcConnected();
  if (up || !lcTosu.running) lcDownSince = 0;
  else if (!lcDownSince) lcDownSince = Date.now();
  const locked = !up && !!lcTosu.running && lcDownSince > 0 && Date.now() - lcDownSince > LC_BLOCKED_MS;
  return { up, locked };
}

function lcPills(up, locked) {
  const tp = document.getElementById('tosu-pill');
  if (tp) {
    tp.className = 'pill ' + (up ? 'on' : locked || lcTosu.found ? 'warn' : 'off');
    tp.textContent = up ? 'tosu'
      : lcBusy === 'tosu' ? 'starting tosu…'
        : locked ? 'tosu blocked · click to fix'
          : lcTosu.found ? 'tosu stopped · click to open'
            : 'tosu not found · click to get it';
    tp.title = up ? 'tosu is connected' : '';
    tp.style.cursor = up ? '' : 'pointer';
  }
  const op = document.getElementById('osu-pill');
  if (op) {
    const name = lcEnv.stable ? 'osu!stable' : 'osu!lazer';
    op.className = 'pill ' + (lcEnv.running ? 'on' : 'off');
    op.textContent = lcEnv.running ? name : 'osu!';
    op.title = lcEnv.running ? name + ' running' : 'osu! not running';
  }
}

function lcClientTile(which, label) {
  const running = !!lcEnv.running;
  const mine = running && (which === 'stable') === !!lcEnv.stable;
  const found = !!lcInfo[which];
  const enabled = found && !lcBusy && !running;
  const small = mine ? 'Running ✓'
    : lcBusy === which ? 'Starting…'
      : running ? 'Close the other client first'
        : found ? 'Click to start'
          : 'Not found: start it once yourself';
  return '<button type="button" class="lc-tile' + (mine ? ' on' : '') + '" data-lc-launch="' + which + '"'
    + (enabled ? '' : ' disabled') + '><b>' + label + '</b><small>' + U.esc(small) + '</small></button>';
}

function lcTosuTile(up, locked) {
  const disabled = up || !!lcBusy || (lcTosu.running && !locked);
  const small = up ? 'Connected ✓'
    : lcBusy === 'tosu' ? 'Starting…'
      : locked ? 'Running but blocked — Fix'
        : lcTosu.running ? 'Running — connecting…'
          : lcTosu.found ? 'Open'
            : 'Not found — get it';
  const path = lcTosu.found && lcTosu.path ? 'Found: ' + lcTosu.path : 'tosu not found';
  return '<div class="lc-tosu">'
    + '<button type="button" class="lc-tile' + (up ? ' on' : '') + '" data-lc-tosu' + (disabled ? ' disabled' : '')
    + '><b>tosu</b><small>' + U.esc(small) + '</small></button>'
    + '<div class="lc-under">'
    + '<p class="lc-path muted">' + U.esc(path) + '</p>'
    + '<button type="button" class="btn ghost sm" id="tosu-browse">'
    + (lcTosu.found ? 'Change…' : 'Choose tosu…') + '</button>'
    + (lcMsg ? '<p class="lc-err err">' + U.esc(lcMsg) + '</p>' : '')
    + '<label class="lc-switch" title="When you quit this app, close the tosu it started. A tosu you started yourself is never closed.">'
    + '<span class="switch"><input type="checkbox" id="tosu-close"'
    + (lcTosu.close_with_app === false ? '' : ' checked') + '><i></i></span> Close tosu when this app closes</label>'
    + '</div></div>';
}

function lcHead(up) {
  const running = !!lcEnv.running;
  if (running && up) return ['Ready to play', 'osu! and tosu are running: the overlays are live.'];
  if (running) return ['Connect the overlays', 'Start tosu so the overlays can see your game.'];
  return ['Start osu!', 'Pick your client. tosu starts with the app and feeds the overlays.'];
}

function drawLauncher() {
  const { up, locked } = lcJudge();
  lcPills(up, locked);
  const box = document.getElementById('launcher');
  if (!box) return;
  // Rebuilt only when what it shows changed, so nothing under the tile is wiped while in use.
  const sig = JSON.stringify([!!lcEnv.running, lcInfo, lcBusy, lcTosu, up, lcMsg, locked]);
  if (sig === lcSig) return;
  lcSig = sig;
  const [title, sub] = lcHead(up);
  box.innerHTML = '<div class="lc-head"><h3>' + U.esc(title) + '</h3><p class="lc-sub muted">' + U.esc(sub) + '</p></div>'
    + '<div class="lc-row">' + lcClientTile('lazer', 'osu!lazer') + lcClientTile('stable', 'osu!stable')
    + lcTosuTile(up, locked) + '</div>';
}

// A failure text in the row's subtitle until the next rebuild.
function lcSay(text) {
  const sub = document.querySelector('#launcher .lc-sub');
  if (sub) { sub.textContent = text; sub.classList.add('err'); }
}

function refreshLauncher() {
  return appInvoke('overlay_env').then((env) => {
    if (env && typeof env === 'object') lcEnv = { running: !!env.running, stable: !!env.stable };
    return appInvoke('launcher_info').then((info) => {
      if (info && typeof info === 'object') lcInfo = { lazer: !!info.lazer, stable: !!info.stable };
    }, () => {});
  }, () => {})
    .then(() => appInvoke('tosu_info').then((t) => {
      if (t && typeof t === 'object') lcTosu = t;
    }, () => {}))
    .then(() => drawLauncher());
}

function openTosu() {
  if (lcConnected() || lcBusy) return;
  if (lcTosu.running) {
    lcBusy = 'tosu';
    lcMsg = '';
    drawLauncher();
    appInvoke('tosu_fix').catch((e) => { lcMsg = errText(e); drawLauncher(); });
    setTimeout(() => { lcBusy = ''; refreshLauncher(); }, 4000);
    return;
  }
  if (!lcTosu.found) {
    appInvoke('open_url', { url: TOSU_LATEST }).catch(() => {});
    return;
  }
  lcBusy = 'tosu';
  drawLauncher();
  appInvoke('tosu_start').catch((e) => lcSay(errText(e)));
  setTimeout(() => { lcBusy = ''; refreshLauncher(); }, 3500);
}

function lcLaunch(which) {
  if (lcBusy) return;
  lcBusy = which;
  drawLauncher();
  appInvoke('launch_osu', { which }).then(() => {
    // Started from the in-game panel: the panel gets out of the game's way.
    if (!document.body.classList.contains('win')) {
      setTimeout(() => appInvoke('close_hub').catch(() => {}), 500);
    }
  }, (e) => lcSay(errText(e)));
  setTimeout(() => { lcBusy = ''; refreshLauncher(); }, 4000);
}

function lcBrowse() {
  appInvoke('tosu_browse').then((path) => {
    if (typeof path === 'string' && path) { lcMsg = ''; refreshLauncher(); }
  }, (e) => { lcMsg = errText(e); drawLauncher(); });
}

(function launcher() {
  if (typeof document === 'undefined') return;
  document.addEventListener('click', (e) => {
    const t = e.target;
    if (!t || typeof t.closest !== 'function') return;
    const launch = t.closest('[data-lc-launch]');
    if (launch && !launch.disabled) { lcLaunch(launch.getAttribute('data-lc-launch')); return; }
    const tile = t.closest('[data-lc-tosu]');
    if (tile && !tile.disabled) { openTosu(); return; }
    if (t.closest('#tosu-pill')) { openTosu(); return; }
    if (t.closest('#tosu-browse')) lcBrowse();
  });
  document.addEventListener('change', (e) => {
    const t = e.target;
    if (!t || !t.id) return;
    if (t.id === 'tosu-close') {
      lcTosu = { ...lcTosu, close_with_app: !!t.checked };
      appInvoke('tosu_set_close_with_app', { on: !!t.checked }).catch(() => {});
    }
  });
  appListen('osu-client', (e) => {
    const p = e && e.payload && typeof e.payload === 'object' ? e.payload : {};
    lcEnv = { running: !!p.running, stable: !!p.stable };
    drawLauncher();
  });
  window.addEventListener('focus', () => { refreshLauncher(); });
  setInterval(() => { if (!document.hidden) refreshLauncher(); }, 2500);
  // Drawn at once from the start values, then again as the answers come in.
  drawLauncher();
  refreshLauncher();
})();
