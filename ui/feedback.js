// The Feedback tab: a bug report, an idea or another remark sent to the service's makers, with
// facts about the app and the PC when the player leaves them in.
(function feedback() {
  'use strict';
  const send = document.getElementById('fb-send');
  if (!send) return;
  const text = document.getElementById('fb-text');
  const info = document.getElementById('fb-info');
  const count = document.getElementById('fb-count');
  const msg = document.getElementById('fb-msg');
  const kinds = document.getElementById('fb-kinds');
  let kind = 'bug';

  function say(words, bad) {
    if (!msg) return;
    msg.textContent = words;
    msg.style.color = bad ? '#ff8fa6' : '#8be04b';
  }
  const setCount = () => { if (count) count.textContent = (text ? text.value.length : 0) + ' / 2000'; };

  if (kinds) {
    kinds.addEventListener('click', (e) => {
      const b = e.target && e.target.closest ? e.target.closest('[data-k]') : null;
      if (!b) return;
      kind = b.getAttribute('data-k');
      for (const other of kinds.querySelectorAll('[data-k]')) other.classList.toggle('on', other === b);
    });
  }
  if (text) text.addEventListener('input', setCount);

  async function version() {
    try {
      const v = await window.__APP__.app.getVersion();
      return v == null ? '' : String(v);
    } catch (e) { return ''; }
  }
  function facts(app) {
    const pill = document.getElementById('osu-pill');
    const ua = (window.navigator && navigator.userAgent) || '';
    const os = /Windows NT [0-9.]+/.exec(ua);
    const tab = document.querySelector('.tab.active');
    const scr = window.screen || {};
    return {
      app,
      osu: pill ? pill.getAttribute('title') || '' : '',
      os: os ? os[0] : '',
      screen: (Number(scr.width) || 0) + 'x' + (Number(scr.height) || 0),
      tab: tab ? tab.getAttribute('data-tab') || '' : '',
    };
  }

  send.addEventListener('click', async () => {
    const message = text ? text.value.trim() : '';
    if (message.length < 5) { say('Write a few words first.', true); return; }
    if (!Auth.token) { say('Sign in first (Account tab).', true); return; }
    const appVersion = await version();
    const body = { kind, message: message.slice(0, 2000), app_version: appVersion };
    if (info && info.checked) body.info = facts(appVersion);
    send.disabled = true;
    say('Sending…', false);
    try {
      await Auth.api('/api/feedback', { method: 'POST', body: JSON.stringify(body) });
      if (text) text.value = '';
      setCount();
      say('Sent. Thank you!', false);
    } catch (e) {
      const words = e && e.message ? String(e.message) : '';
      say(words || 'Could not send. Try again.', true);
    } finally {
      send.disabled = false;
    }
  });
})();
