// The program's command table for page tests, and its check (command-check.js) in the forms the
// fakes use: `refusal` for a call, `checked` around a test's own answering function, and
// `checkSource` for a page in Chromium that answers its calls itself.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const check = require('./command-check.js');

// [{name, args: [{key, kind, optional}], raw, result}], as the program's rows are.
export const PROGRAM_COMMANDS = JSON.parse(readFileSync(join(HERE, 'commands.json'), 'utf8'));

export const isBytes = check.isBytes;
export const programRow = (cmd) => check.row(PROGRAM_COMMANDS, cmd);

// The program's refusal text for this call, or null when it gets through to the command.
export function refusal(cmd, args, raw = isBytes(args)) {
  return check.refusal(PROGRAM_COMMANDS, cmd, args, raw);
}

// What is wrong with a test's answer to cmd (not of the program's result kind), or null.
export function answerFault(cmd, value) {
  return check.answerFault(PROGRAM_COMMANDS, cmd, value);
}

// A test that feeds a page an answer the program never gives fails: the page's call is refused
// with the fault, and the fault is thrown where the test runner sees it (as an uncaught error,
// which fails the test running then) even when the page swallows the refusal.
export function wrongAnswer(fault) {
  setImmediate(() => { throw new Error(fault); });
  return fault;
}

// Runs a test's answer to a call that got through, as the program answers it: a `never` row (the
// program restarts) leaves the call unanswered; any other answer must be of the row's result kind.
export async function answerAs(cmd, run) {
  const r = programRow(cmd);
  if (r && r.result === 'never') {
    await run();
    return new Promise(() => {});
  }
  const value = await run();
  const fault = answerFault(cmd, value);
  if (fault !== null) throw wrongAnswer(fault);
  return value === undefined ? null : value;
}

// A test's invoke(cmd, args, opts) behind the program's check: a call the program refuses is
// refused with its text before the test's answer runs, and the answer must be one the program
// can give.
export function checked(answer) {
  return async (cmd, args, ...rest) => {
    const why = refusal(cmd, args);
    if (why !== null) throw why;
    return answerAs(cmd, () => answer(cmd, args, ...rest));
  };
}

// For a page that installs its own invoke: defines window.CommandCheck, window.checkCall(cmd,
// args), which throws the program's refusal text, and window.checkAnswer(cmd, value), which throws
// when the value is not an answer of the command's result kind and else gives it as the page gets it.
export function checkSource() {
  return readFileSync(join(HERE, 'command-check.js'), 'utf8') +
    `\nwindow.PROGRAM_COMMANDS = ${JSON.stringify(PROGRAM_COMMANDS)};\n` +
    'window.checkCall = (cmd, args) => { const why = CommandCheck.refusal(PROGRAM_COMMANDS, cmd, args); if (why !== null) throw why; };\n' +
    'window.checkAnswer = (cmd, value) => { const why = CommandCheck.answerFault(PROGRAM_COMMANDS, cmd, value); if (why !== null) throw new Error(why); return value === undefined ? null : value; };\n';
}
