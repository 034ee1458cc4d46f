// Panes the hub keeps hidden at load are drawn when they first show: each one's first opening
// leaves it as it was left when it was drawn at load (here the pane is shown before the scripts
// run, as a pane drawn at load was), and nothing of it is made while it stays hidden.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHub, flush } from './hub-page.mjs';

const PANES = [
  // tab, the pane's body, what must be there once it shows
  { tab: 'replays', body: '#lib-body', drawn: (h) => Array.from(h.doc.querySelectorAll('#lib-body [data-lib-tab]'), (b) => b.textContent.trim()) },
  { tab: 'chat', body: '#dock', drawn: (h) => [h.$('#dock .dk-log').textContent, !!h.doc.getElementById('dock-css')] },
];

async function opened(row, { shownAtLoad }) {
  const h = await openHub({
    before(win) {
      if (!shownAtLoad) return;
      win.document.getElementById('tab-' + row.tab).hidden = false;
    },
  });
  const before = h.$(row.body).innerHTML;
  h.$('.tab[data-tab="' + row.tab + '"]').click();
  await h.clock.tick(0);
  await flush();
  return { h, before };
}

for (const row of PANES) {
  test(`${row.tab}: the first opening draws what the load drew, and nothing is made while the pane is hidden`, async () => {
    const late = await opened(row, { shownAtLoad: false });
    const early = await opened(row, { shownAtLoad: true });
    assert.equal(late.before, '', 'nothing drawn into the hidden pane at load');
    assert.notEqual(early.before, '', 'a pane shown at load is drawn at load');
    assert.equal(late.h.$(row.body).innerHTML, early.h.$(row.body).innerHTML);
    assert.deepEqual(row.drawn(late.h), row.drawn(early.h));
    assert.ok(JSON.stringify(row.drawn(late.h)).length > 10, 'the pane holds its view');
    // Shown again later: still the one drawing, not a second one.
    const first = late.h.$(row.body).firstElementChild;
    late.h.$('.tab[data-tab="home"]').click();
    late.h.$('.tab[data-tab="' + row.tab + '"]').click();
    await late.h.clock.tick(0);
    await flush();
    assert.equal(late.h.$(row.body).firstElementChild, first);
    assert.deepEqual(late.h.errors, []);
    late.h.close();
    early.h.close();
  });
}
