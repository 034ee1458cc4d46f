// The Ranked tab: a ranked match the player was found for is the duel card of that match (ready,
// "Leave (dodge)"), and a duo request answered shows who the player queues with. The queue, the
// rating, the cards and the picks live on the website: the service gives the app no route to them.
(function () {
  const body = document.getElementById('rk-body');
  if (!body) return;
  body.innerHTML = '<p class="hint rk-note">A ranked match you are found for shows here: press ready or leave it. The queue, your rating, cards and picks are on the website.</p>'
    + '<div class="rk-duo" hidden></div><div class="rk-match"></div>';
  const duo = body.querySelector('.rk-duo');
  const match = body.querySelector('.rk-match');
  const hook = () => { if (window.__duel && typeof window.__duel.host === 'function') window.__duel.host(match, (r) => r.kind === 'ranked'); };
  hook();
  // The name of whoever asked: the duo request comes as a notification before it is answered.
  let asker = '';
  window.addEventListener('live:n', (e) => {
    const n = e && e.detail && e.detail.n;
    if (n && n.kind === 'ranked_duo') asker = String((n.actor && n.actor.username) || 'Someone');
  });
  window.addEventListener('live:ranked', () => {
    if (asker) { duo.textContent = 'Searching as a duo with ' + asker; duo.hidden = false; }
    if (window.__duel && typeof window.__duel.refresh === 'function') window.__duel.refresh();
  });
  window.addEventListener('storage', (e) => { if (e && (e.key === 'token' || e.key === null) && !Auth.token) { duo.hidden = true; asker = ''; } });
  const tab = document.querySelector('.tab[data-tab="ranked"]');
  if (tab) tab.addEventListener('click', () => { if (window.__duel && typeof window.__duel.refresh === 'function') window.__duel.refresh(); });
})();
