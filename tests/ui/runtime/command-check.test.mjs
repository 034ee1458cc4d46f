// The page fakes refuse a call exactly as the program does. The cases (tests/fakes/command-refusals.json)
// hold, for one command of each argument kind, each text the program refuses with; a native test
// (CommandFile) runs the same cases through the program's dispatcher and expects the same texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createBus, openWindow, REPO } from '../../fakes/pages.mjs';
import { refusal, checked, checkSource, programRow } from '../../fakes/commands.mjs';

const CASES = JSON.parse(readFileSync(`${REPO}/tests/fakes/command-refusals.json`, 'utf8'));
const label = (c) => `${c.command} ${c.raw ? '(bytes)' : c.args}`;

test('each case is a call a page can make: its arguments are the JSON text a page sends', () => {
  for (const c of CASES) {
    if (c.raw) continue;
    assert.equal(JSON.stringify(JSON.parse(c.args)), c.args, label(c));
  }
});

test('the check gives the program\'s text for each case, or lets the call through', () => {
  for (const c of CASES) {
    const args = c.raw ? new Uint8Array([1, 2, 3]) : JSON.parse(c.args);
    assert.equal(refusal(c.command, args), c.refusal, label(c));
  }
});

test('through a page: the refusal comes before the test\'s own answer, which answers every other call', async () => {
  const answered = [];
  const commands = {};
  for (const c of CASES) commands[c.command] = (args) => { answered.push(c.command); return 'answered'; };
  const bus = createBus({ commands });
  const page = openWindow({ bus, scripts: [] });
  for (const c of CASES) {
    answered.length = 0;
    page.window.__case = c;
    const got = await page.run(`__APP__.core.invoke(__case.command, __case.raw ? new Uint8Array([1, 2, 3]) : JSON.parse(__case.args))
      .then((v) => ({ ok: v }), (e) => ({ error: e }))`);
    if (c.refusal === null) {
      assert.deepEqual({ ...got }, { ok: 'answered' }, label(c));
      assert.deepEqual(answered, [c.command], label(c));
    } else {
      assert.deepEqual({ ...got }, { error: c.refusal }, label(c));
      assert.deepEqual(answered, [], `${label(c)}: the test's answer never ran`);
    }
  }
  bus.close();
});

test('a Blob goes as a raw body, as the program\'s interface sends it', async () => {
  const bus = createBus({ commands: { install_skin: () => 'in', backend_request: () => 'sent' } });
  const page = openWindow({ bus, scripts: [] });
  const outcome = (expr) => page.run(`(${expr}).then((v) => ({ ok: v }), (e) => ({ error: e }))`).then((r) => ({ ...r }));
  assert.deepEqual(await outcome('__APP__.core.invoke("install_skin", new Blob(["PK"]))'), { ok: 'in' });
  assert.deepEqual(await outcome('__APP__.core.invoke("backend_request", new Blob(["PK"]))'), {
    error: 'invalid args `method` for command `backend_request`: command backend_request expected a value for key method but the IPC call used a bytes payload',
  });
  assert.deepEqual(await outcome('__APP__.core.invoke("backend_request", Promise.resolve({ method: "GET", path: "/api/me" }))'), { ok: 'sent' });
  bus.close();
});

test('a row of the program the test did not answer fails plainly; a command the program lacks is not found', async () => {
  const bus = createBus({ commands: { made_up_command: () => 'never' } });
  await assert.rejects(bus.invoke('hub', 'made_up_command', {}), (e) => e === 'Command made_up_command not found');
  assert.ok(programRow('deck_where'));
  await assert.rejects(bus.invoke('hub', 'deck_where', {}), (e) => /^deck_where: no answer in this test/.test(e));
});

test('a test\'s own invoke behind the check, in node and in a page', async () => {
  const seen = [];
  const invoke = checked(async (cmd, args) => { seen.push(cmd); return 7; });
  assert.equal(await invoke('get_map', { setId: 5 }), 7);
  await assert.rejects(invoke('get_map', { setId: '5' }), (e) => e === 'invalid args `setId` for command `get_map`: invalid type: string "5", expected u64');
  assert.deepEqual(seen, ['get_map']);
  const page = openWindow({ scripts: [] });
  page.run(checkSource());
  assert.throws(() => page.run('checkCall("get_map", { setId: -1 })'), (e) => e === 'invalid args `setId` for command `get_map`: invalid value: integer `-1`, expected u64');
  assert.equal(page.run('checkCall("get_map", { setId: 1 })'), undefined);
  page.close();
});
