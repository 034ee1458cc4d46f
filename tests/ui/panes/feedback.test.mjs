// The Feedback tab and the report dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hub, SharedStorage, fail, flush, openWindow, FakeClock } from './harness.mjs';

function feedbackHub(storage = new SharedStorage({ token: 'tk' }), routes = { 'POST /api/feedback': { ok: true } }) {
  const h = hub({ scripts: ['feedback.js'], storage, routes, version: '3.6.31' });
  const write = (text) => {
    h.$('#fb-text').value = text;
    h.$('#fb-text').dispatchEvent(new h.win.Event('input'));
  };
  const send = async () => { h.$('#fb-send').click(); await flush(); };
  return { ...h, write, send, msg: () => h.$('#fb-msg') };
}

test('four characters are refused, five are sent with the facts', async () => {
  const h = feedbackHub();
  h.$('.tab[data-tab="overlays"]').classList.add('active');
  h.$('.tab[data-tab="home"]').classList.remove('active');
  h.$('#fb-kinds [data-k="idea"]').click();
  assert.deepEqual([...h.doc.querySelectorAll('#fb-kinds [data-k]')].map((b) => b.classList.contains('on')), [false, true, false]);
  h.write('  abcd  ');
  assert.equal(h.$('#fb-count').textContent, '8 / 2000');
  await h.send();
  assert.equal(h.msg().textContent, 'Write a few words first.');
  assert.equal(h.msg().style.color, 'rgb(255, 143, 166)');
  assert.equal(h.svc.log.length, 0);
  h.write(' abcde ');
  await h.send();
  const sent = h.svc.of('POST /api/feedback');
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0].body, {
    kind: 'idea', message: 'abcde', app_version: '3.6.31',
    info: { app: '3.6.31', osu: 'osu! not running', os: '', screen: sent[0].body.info.screen, tab: 'overlays' },
  });
  assert.match(sent[0].body.info.screen, /^\d+x\d+$/);
  assert.equal(h.msg().textContent, 'Sent. Thank you!');
  assert.equal(h.msg().style.color, 'rgb(139, 224, 75)');
  assert.equal(h.$('#fb-text').value, '');
  assert.equal(h.$('#fb-count').textContent, '0 / 2000');
  h.bus.close();
});

test('unticked info sends three fields; signed out sends nothing; a failure keeps the text', async () => {
  const h = feedbackHub();
  h.$('#fb-info').checked = false;
  h.write('It crashed on start.');
  await h.send();
  assert.deepEqual(Object.keys(h.svc.of('POST /api/feedback')[0].body), ['kind', 'message', 'app_version']);
  h.bus.close();

  const out = feedbackHub(new SharedStorage());
  out.write('It crashed on start.');
  await out.send();
  assert.equal(out.msg().textContent, 'Sign in first (Account tab).');
  assert.equal(out.svc.log.length, 0);
  out.bus.close();

  const down = feedbackHub(undefined, { 'POST /api/feedback': fail(500, 'Slow down') });
  down.write('It crashed on start.');
  await down.send();
  assert.equal(down.msg().textContent, 'Slow down');
  assert.equal(down.$('#fb-text').value, 'It crashed on start.');
  assert.equal(down.$('#fb-send').disabled, false);
  down.bus.close();
});

// ---- reports ----------------------------------------------------------------------------------------
function reportHub(routes = { 'POST /api/report': { ok: true } }, before = null) {
  const h = hub({ scripts: ['report.js'], storage: new SharedStorage({ token: 'tk' }), routes, before });
  const dlg = () => h.$('.rp-dlg');
  const submit = async (reason, words) => {
    if (reason != null) dlg().querySelectorAll('input[name="reason"]')[reason].checked = true;
    if (words != null) dlg().querySelector('textarea').value = words;
    dlg().querySelector('[data-rp="send"]').click();
    await flush();
  };
  return { ...h, dlg, submit };
}

test('the reason alone without words; the reason with words cut to 300 characters in all', async () => {
  const h = reportHub();
  const first = h.win.Report.open('profile', 42);
  assert.equal(h.dlg().querySelector('h3').textContent, 'Report this profile');
  assert.equal(h.dlg().querySelectorAll('input[name="reason"]').length, 6);
  assert.equal(h.dlg().querySelector('input[name="reason"]:checked').value, '0');
  await h.submit(null, '   ');
  assert.deepEqual(h.svc.of('POST /api/report')[0].body, { kind: 'profile', ref: '42', reason: 'An offensive or adult picture' });
  assert.equal(h.dlg().querySelector('.rp-st').textContent, 'Thanks: the admins will look at it.');
  await h.clock.tick(1200);
  assert.equal(h.dlg().hasAttribute('open'), false);
  assert.equal(await first, true);

  const second = h.win.Report.open('comment', 'c-9');
  assert.equal(h.dlg().querySelector('h3').textContent, 'Report this comment');
  assert.equal(h.dlg().querySelector('textarea').value, '', 'filled anew');
  await h.submit(4, 'w'.repeat(250));
  assert.equal(h.svc.of('POST /api/report')[1].body.reason, "Someone else's work (copyright): " + 'w'.repeat(250));
  await h.clock.tick(1200);
  assert.equal(await second, true);
  h.win.Report.open('comment', 'c-9');
  await h.submit(0, 'w'.repeat(280));
  const body = h.svc.of('POST /api/report')[2].body;
  assert.equal(body.reason.length, 300);
  assert.equal(body.reason, ('An offensive or adult picture: ' + 'w'.repeat(280)).slice(0, 300));
  assert.equal(h.doc.querySelectorAll('.rp-dlg').length, 1, 'one dialog per page');
  h.bus.close();
});

test('Cancel, Escape and a click beside resolve false; a failure keeps it open', async () => {
  const h = reportHub({ 'POST /api/report': fail(429, 'Too many reports') });
  const outcomes = [];
  const p1 = h.win.Report.open('replay', 'r1');
  h.dlg().querySelector('[data-rp="cancel"]').click();
  outcomes.push(await p1);
  const p2 = h.win.Report.open('replay', 'r1');
  h.dlg().dispatchEvent(new h.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  outcomes.push(await p2);
  const p3 = h.win.Report.open('what', 'r1');
  assert.equal(h.dlg().querySelector('h3').textContent, 'Report this');
  h.dlg().click();
  outcomes.push(await p3);
  assert.deepEqual(outcomes, [false, false, false]);
  const p4 = h.win.Report.open('replay', 'r1');
  await h.submit(2, 'spam links');
  assert.equal(h.dlg().querySelector('.rp-st').textContent, 'Too many reports');
  assert.equal(h.dlg().hasAttribute('open'), true);
  assert.equal(h.dlg().querySelector('[data-rp="send"]').disabled, false);
  assert.equal(h.dlg().querySelectorAll('input[name="reason"]')[2].checked, true);
  h.dlg().querySelector('[data-rp="cancel"]').click();
  assert.equal(await p4, false);
  h.bus.close();
});

test('texts go through the translator when there is one', async () => {
  const h = reportHub(undefined, (win) => { win.I18N = { t: (s) => '«' + s + '»' }; });
  h.win.Report.open('profile', 1);
  assert.equal(h.dlg().querySelector('h3').textContent, '«Report» «this profile»');
  assert.equal(h.dlg().querySelector('[data-rp="send"]').textContent, '«Send report»');
  h.bus.close();
});

test('without the page interface the report goes straight to the service', async () => {
  const calls = [];
  const page = openWindow({
    bus: null, clock: new FakeClock(), html: '', scripts: ['report.js'], config: { BACKEND_URL: 'https://svc.test' },
    storage: new SharedStorage({ token: 'tok' }),
    before: (win) => {
      win.CONFIG = { BACKEND_URL: 'https://svc.test' };
      win.fetch = async (url, opts) => { calls.push([url, opts]); return { ok: false, status: 503, json: async () => { throw new Error('not json'); } }; };
    },
  });
  const dlg = () => page.document.querySelector('.rp-dlg');
  page.window.Report.open('replay', 5);
  dlg().querySelector('[data-rp="send"]').click();
  await flush();
  assert.equal(calls.length, 1);
  assert.equal(calls[0][0], 'https://svc.test/api/report');
  assert.equal(calls[0][1].headers['Content-Type'], 'application/json');
  assert.equal(calls[0][1].headers.Authorization, 'Bearer tok');
  assert.deepEqual(JSON.parse(calls[0][1].body), { kind: 'replay', ref: '5', reason: 'An offensive or adult picture' });
  assert.equal(dlg().querySelector('.rp-st').textContent, 'HTTP 503');
  page.close();
});
