// Problem reports: a dialog to report a profile, a comment or a replay that breaks the rules, for
// the service's admins to review. The website loads the same file; there, without the page
// interface, the report goes straight to the service.
(function (root) {
  'use strict';

  const REASONS = [
    'An offensive or adult picture', 'Hate, harassment or threats', 'Spam or a scam',
    'Cheating or a faked play', "Someone else's work (copyright)", 'Something else',
  ];
  const WHAT = { profile: 'this profile', comment: 'this comment', replay: 'this replay' };
  const STYLE = '.rp-dlg{max-width:min(460px,calc(100vw - 32px));width:100%;box-sizing:border-box;padding:0;border-radius:20px;'
    + 'background:var(--panel,#1e1519);color:var(--text,#f6eef2);border:1px solid var(--line,#3a2c33)}'
    + '.rp-dlg::backdrop{background:rgba(8,5,7,.72)}.rp-dlg form{padding:22px}'
    + '.rp-dlg h3{margin:0 0 6px}.rp-dlg p{margin:0 0 12px;color:var(--muted,#b7a4ad)}'
    + '.rp-dlg .rp-r{display:flex;gap:8px;align-items:center;padding:8px 10px;margin:0 0 6px;border:1px solid var(--line,#3a2c33);border-radius:10px;cursor:pointer}'
    + '.rp-dlg .rp-r:has(input:checked){border-color:#ff66aa}'
    + '.rp-dlg textarea{width:100%;box-sizing:border-box;min-height:70px;margin:6px 0 8px;font:inherit}'
    + '.rp-dlg .rp-st{min-height:1.2em;margin:0 0 10px}.rp-dlg .rp-b{display:flex;gap:8px;justify-content:flex-end}';

  const tr = (s) => {
    try { return root.I18N && typeof root.I18N.t === 'function' ? root.I18N.t(s) : s; } catch (e) { return s; }
  };
  const esc = (v) => String(v == null ? '' : v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');

  let dlg = null;
  let pending = null; // {resolve, sent}
  let closeTimer = 0;

  function showDialog(d) {
    if (typeof d.showModal === 'function') { try { d.showModal(); return; } catch (e) { /* falls back below */ } }
    d.setAttribute('open', '');
  }
  function close() {
    if (!dlg) return;
    if (typeof dlg.close === 'function' && dlg.open) { try { dlg.close(); } catch (e) { /* falls back below */ } }
    if (dlg.hasAttribute('open')) { dlg.removeAttribute('open'); dlg.dispatchEvent(new root.Event('close')); }
  }
  function settle() {
    clearTimeout(closeTimer);
    const p = pending;
    pending = null;
    if (p) p.resolve(p.sent === true);
  }

  async function post(body) {
    const app = root.__APP__;
    if (app && typeof Auth !== 'undefined') return Auth.api('/api/report', { method: 'POST', body: JSON.stringify(body) });
    const base = (root.CONFIG && root.CONFIG.BACKEND_URL) || '';
    let token = null;
    try { token = root.localStorage.getItem('token'); } catch (e) { token = null; }
    const headers = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = 'Bearer ' + token;
    const res = await root.fetch(base + '/api/report', { method: 'POST', headers, body: JSON.stringify(body) });
    let json = null;
    try { json = await res.json(); } catch (e) { json = null; }
    if (!res.ok) throw new Error(json && json.error ? String(json.error) : 'HTTP ' + res.status);
    return json;
  }

  function make() {
    const doc = root.document;
    if (!doc.getElementById('rp-style')) {
      const st = doc.createElement('style');
      st.id = 'rp-style';
      st.textContent = STYLE;
      (doc.head || doc.documentElement).appendChild(st);
    }
    dlg = doc.createElement('dialog');
    dlg.className = 'rp-dlg';
    doc.body.appendChild(dlg);
    // A click on the dialog itself is a click on its backdrop: the padding and the content belong
    // to the form inside.
    dlg.addEventListener('click', (e) => { if (e.target === dlg) close(); });
    dlg.addEventListener('cancel', (e) => { e.preventDefault(); close(); });
    dlg.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.preventDefault(); close(); } });
    dlg.addEventListener('close', settle);
  }

  function open(kind, ref) {
    if (!dlg) make();
    if (pending) settle();
    clearTimeout(closeTimer);
    const promise = new Promise((resolve) => { pending = { resolve, sent: false }; });
    const mine = pending;
    dlg.innerHTML = '<form method="dialog" class="rp-f">'
      + '<h3>' + esc(tr('Report')) + ' ' + esc(tr(WHAT[kind] || 'this')) + '</h3>'
      + '<p>' + esc(tr('The admins look at every report. Whoever made it is not told who reported it.')) + '</p>'
      + REASONS.map((r, i) => '<label class="rp-r"><input type="radio" name="reason" value="' + i + '"' + (i === 0 ? ' checked' : '') + '>'
        + esc(tr(r)) + '</label>').join('')
      + '<textarea name="more" maxlength="200" placeholder="' + esc(tr('Anything else the admins should know (optional)')) + '"></textarea>'
      + '<p class="rp-st" role="status"></p>'
      + '<div class="rp-b"><button type="button" class="btn ghost" data-rp="cancel">' + esc(tr('Cancel')) + '</button>'
      + '<button type="submit" class="btn primary" data-rp="send">' + esc(tr('Send report')) + '</button></div></form>';
    const form = dlg.querySelector('form');
    const status = dlg.querySelector('.rp-st');
    const sendBtn = dlg.querySelector('[data-rp="send"]');
    dlg.querySelector('[data-rp="cancel"]').addEventListener('click', close);
    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const picked = form.querySelector('input[name="reason"]:checked');
      const reasonText = REASONS[picked ? Number(picked.value) : 0] || REASONS[0];
      const words = String(form.querySelector('textarea[name="more"]').value || '').trim();
      const reason = (words ? reasonText + ': ' + words : reasonText).slice(0, 300);
      sendBtn.disabled = true;
      status.textContent = tr('Sending…');
      try {
        await post({ kind: String(kind), ref: String(ref), reason });
        if (pending !== mine) return;
        status.textContent = tr('Thanks: the admins will look at it.');
        mine.sent = true;
        closeTimer = setTimeout(() => { if (pending === mine) close(); }, 1200);
      } catch (err) {
        if (pending !== mine) return;
        status.textContent = err && err.message ? tr(String(err.message)) : String(err);
        sendBtn.disabled = false;
      }
    });
    showDialog(dlg);
    return promise;
  }

  const Report = { open };
  root.Report = Report;
})(typeof window !== 'undefined' ? window : globalThis);
