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

// A test's invoke(cmd, args, opts) behind the program's check: a call the program refuses is
// refused with its text before the test's answer runs.
export function checked(answer) {
  return async (cmd, args, ...rest) => {
    const why = refusal(cmd, args);
    if (why !== null) throw why;
    return answer(cmd, args, ...rest);
  };
}

// For a page that installs its own invoke: defines window.CommandCheck and window.checkCall(cmd,
// args), which throws the program's refusal text.
export function checkSource() {
  return readFileSync(join(HERE, 'command-check.js'), 'utf8') +
    `\nwindow.PROGRAM_COMMANDS = ${JSON.stringify(PROGRAM_COMMANDS)};\n` +
    'window.checkCall = (cmd, args) => { const why = CommandCheck.refusal(PROGRAM_COMMANDS, cmd, args); if (why !== null) throw why; };\n';
}
