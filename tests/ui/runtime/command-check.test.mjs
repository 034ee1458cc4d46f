// The page fakes refuse a call exactly as the program does. The cases (tests/fakes/command-refusals.json)
// hold, for one command of each argument kind, each text the program refuses with; a native test
// (CommandFile) runs the same cases through the program's dispatcher and expects the same texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createBus, openWindow, REPO } from '../../fakes/pages.mjs';
import { refusal, checked, checkSource, programRow, answerFault } from '../../fakes/commands.mjs';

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
  // An answer of each command's own result kind (a made-up command gets one too: it never runs).
  const ANSWER = { nothing: null, text: 'answered', reals: [1.5], record: { answered: true } };
  const answerOf = (cmd) => ANSWER[(programRow(cmd) || { result: 'text' }).result];
  for (const c of CASES) commands[c.command] = (args) => { answered.push(c.command); return answerOf(c.command); };
  const bus = createBus({ commands });
  const page = openWindow({ bus, scripts: [] });
  for (const c of CASES) {
    answered.length = 0;
    page.window.__case = c;
    const got = await page.run(`__APP__.core.invoke(__case.command, __case.raw ? new Uint8Array([1, 2, 3]) : JSON.parse(__case.args))
      .then((v) => ({ ok: v }), (e) => ({ error: e }))`);
    if (c.refusal === null) {
      assert.deepEqual(JSON.parse(JSON.stringify(got)), { ok: answerOf(c.command) }, label(c));
      assert.deepEqual(answered, [c.command], label(c));
    } else {
      assert.deepEqual({ ...got }, { error: c.refusal }, label(c));
      assert.deepEqual(answered, [], `${label(c)}: the test's answer never ran`);
    }
  }
  bus.close();
});

test('a Blob goes as a raw body, as the program\'s interface sends it', async () => {
  const bus = createBus({ commands: { install_skin: () => ({ name: 'in' }), backend_request: () => ({ status: 200, body: 'sent' }) } });
  const page = openWindow({ bus, scripts: [] });
  const outcome = (expr) => page.run(`(${expr}).then((v) => ({ ok: v }), (e) => ({ error: e }))`).then((r) => JSON.parse(JSON.stringify(r)));
  assert.deepEqual(await outcome('__APP__.core.invoke("install_skin", new Blob(["PK"]))'), { ok: { name: 'in' } });
  assert.deepEqual(await outcome('__APP__.core.invoke("backend_request", new Blob(["PK"]))'), {
    error: 'invalid args `method` for command `backend_request`: command backend_request expected a value for key method but the IPC call used a bytes payload',
  });
  assert.deepEqual(await outcome('__APP__.core.invoke("backend_request", Promise.resolve({ method: "GET", path: "/api/me" }))'), { ok: { status: 200, body: 'sent' } });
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
  const invoke = checked(async (cmd, args) => { seen.push(cmd); return '/songs/5'; });
  assert.equal(await invoke('get_map', { setId: 5 }), '/songs/5');
  await assert.rejects(invoke('get_map', { setId: '5' }), (e) => e === 'invalid args `setId` for command `get_map`: invalid type: string "5", expected u64');
  assert.deepEqual(seen, ['get_map']);
  const page = openWindow({ scripts: [] });
  page.run(checkSource());
  assert.throws(() => page.run('checkCall("get_map", { setId: -1 })'), (e) => e === 'invalid args `setId` for command `get_map`: invalid value: integer `-1`, expected u64');
  assert.equal(page.run('checkCall("get_map", { setId: 1 })'), undefined);
  page.close();
});

test('a test\'s answer must be one the program gives: each result kind, an answer that fits and one that does not', () => {
  const bytes = new Uint8Array([1, 2]);
  const cases = [
    // command (result kind), answer, fault (null: the page gets it)
    ['open_url', null, null], // nothing
    ['open_url', undefined, null], // reaches the page as null
    ['open_url', 'opened', 'open_url answers null in the program, but this test answered string "opened"'],
    ['smooth_mode_get', false, null], // truth
    ['smooth_mode_get', 'true', 'smooth_mode_get answers true or false in the program, but this test answered string "true"'],
    ['hub_mode', 'window', null], // text
    ['hub_mode', null, 'hub_mode answers a string in the program, but this test answered null'],
    ['pick_folder', null, null], // text or nothing
    ['pick_folder', 7, 'pick_folder answers a string or null in the program, but this test answered the number 7'],
    ['find_new_replays', ['/r/a.osr'], null], // texts
    ['find_new_replays', [{ path: '/r/a.osr' }], 'find_new_replays answers a list of strings in the program, but this test answered a list'],
    ['replay_pp', [0, 12.5], null], // reals
    ['replay_pp', [NaN], 'replay_pp answers a list of numbers in the program, but this test answered a list'],
    ['backend_request', { status: 200, body: '{}' }, null], // record
    ['backend_request', [], null],
    ['backend_request', '{"status":200}', 'backend_request answers a JSON record or list in the program, but this test answered string "{\\"status\\":200}"'],
    ['update_check', null, null], // record or nothing
    ['update_check', true, 'update_check answers a JSON record or null in the program, but this test answered boolean `true`'],
    ['have_map', null, null], // three-valued
    ['have_map', 1, 'have_map answers true, false or null in the program, but this test answered the number 1'],
    ['read_replay', bytes, null], // raw bytes
    ['read_replay', bytes.buffer, null],
    ['read_replay', [1, 2], 'read_replay answers raw bytes (an ArrayBuffer or a typed array) in the program, but this test answered a list'],
    ['restart_app', null, 'restart_app answers nothing: the call stays unanswered as the program restarts in the program, but this test answered null'],
  ];
  for (const [cmd, value, fault] of cases) assert.equal(answerFault(cmd, value), fault, `${cmd} ${String(value)}`);
});

test('through a page: raw bytes arrive as an ArrayBuffer, a restart is never answered', async () => {
  let restarted = 0;
  const bus = createBus({ commands: { read_replay: () => Buffer.from([7, 8, 9]), restart_app: () => { restarted++; return null; } } });
  const page = openWindow({ bus, scripts: [] });
  const got = await page.run(`__APP__.core.invoke('read_replay', { path: '/r/a.osr' })
    .then((v) => ({ tag: Object.prototype.toString.call(v), bytes: Array.from(new Uint8Array(v)) }))`);
  assert.deepEqual({ ...got, bytes: [...got.bytes] }, { tag: '[object ArrayBuffer]', bytes: [7, 8, 9] });
  page.run(`window.__restart = 'waiting'; __APP__.core.invoke('restart_app', {}).then(() => { window.__restart = 'answered'; }, () => { window.__restart = 'refused'; })`);
  await new Promise((r) => setTimeout(r, 50));
  assert.equal(restarted, 1, 'the test\'s own answer ran');
  assert.equal(page.run('window.__restart'), 'waiting');
  bus.close();
});

test('a page test fed an answer the program never gives fails, even when the page swallows the refusal', () => {
  // A page test of its own, run apart: its page catches every failure, yet the test fails.
  const dir = mkdtempSync(join(tmpdir(), 'answer-'));
  const file = join(dir, 'fed.test.mjs');
  writeFileSync(file, `import { test } from 'node:test';
import { createBus, openWindow } from ${JSON.stringify(pathToFileURL(join(REPO, 'tests/fakes/pages.mjs')).href)};
test('fed', async () => {
  const bus = createBus({ commands: { hub_mode: () => null } });
  const page = openWindow({ bus, scripts: [] });
  const seen = await page.run("__APP__.core.invoke('hub_mode', {}).then((v) => 'got ' + v, (e) => 'refused: ' + e)");
  console.log('PAGE ' + seen);
  await new Promise((r) => setTimeout(r, 20));
  bus.close();
});
`);
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT; // a test run of its own, not a part of this one
  const run = spawnSync(process.execPath, ['--test', '--test-reporter=tap', file], { encoding: 'utf8', cwd: REPO, env });
  rmSync(dir, { recursive: true, force: true });
  assert.notEqual(run.status, 0, run.stdout);
  assert.match(run.stdout, /PAGE refused: hub_mode answers a string in the program, but this test answered null/);
  assert.match(run.stdout, /not ok 1 - fed/);
});
