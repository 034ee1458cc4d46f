// Lobbies (__lobby): joining a lobby by its code, or from a friend's invite, and the lobby joined.
// The service gives the app no lobby record (its round, players and scores), so the tab shows
// the lobby's name and code only and `lobby-state` is never sent.
window.__lobby = (function () {
  const body = document.getElementById('lb-body');
  let joined = null; // {code, name}
  const str = (v) => (v == null ? '' : String(v));

  function draw() {
    if (!body) return;
    if (!body.querySelector('.lo-join')) {
      body.innerHTML = '<div class="lo-join"><input class="lo-code" maxlength="16" placeholder="Lobby code" autocomplete="off" spellcheck="false">'
        + '<button type="button" class="btn" data-lo="join">Join</button></div><div class="lo-now"></div>'
        + '<p class="hint lo-note">The round, the players and their scores are played out on the website: the app shows the lobby you joined.</p>';
    }
    const now = body.querySelector('.lo-now');
    if (!joined) { now.innerHTML = ''; return; }
    now.innerHTML = '<div class="card lo-card"><b class="lo-name" data-no-i18n></b> <span class="hint">code <span class="lo-c" data-no-i18n></span></span></div>';
    now.querySelector('.lo-name').textContent = joined.name || joined.code;
    now.querySelector('.lo-c').textContent = joined.code;
  }
  async function join() {
    const input = body && body.querySelector('.lo-code');
    const code = str(input && input.value).trim();
    if (!code) return;
    if (!Auth.token) { sayToast('Sign in on the Account tab first', true); return; }
    let r;
    try {
      r = await Auth.api('/api/lobbies/join', { method: 'POST', body: JSON.stringify({ code }) });
    } catch (e) { sayToast(errText(e), true); return; }
    const lobby = r && typeof r === 'object' ? (r.lobby && typeof r.lobby === 'object' ? r.lobby : r) : {};
    joined = { code: str(lobby.code) || code, name: str(lobby.name) };
    if (input) input.value = '';
    sayToast('Joined ' + (joined.name || joined.code));
    draw();
  }
  if (body) {
    body.addEventListener('click', (e) => { if (e.target.closest && e.target.closest('[data-lo="join"]')) join(); });
    body.addEventListener('keydown', (e) => { if (e.key === 'Enter' && e.target.classList && e.target.classList.contains('lo-code')) join(); });
  }
  // An invite answered from the card or the bell, or the service telling of the lobby.
  window.addEventListener('live:lobby', (e) => {
    const code = str(e && e.detail && e.detail.code);
    if (!code) return;
    if (!joined || joined.code !== code) joined = { code, name: '' };
    draw();
  });
  window.addEventListener('storage', (e) => { if (e && (e.key === 'token' || e.key === null) && !Auth.token) { joined = null; draw(); } });
  draw();
  return {
    onFrame() {},
    get joined() { return joined ? Object.assign({}, joined) : null; },
  };
})();
