// The pages' own texts speak of the Linux desktop the program runs on: no Windows tool, folder
// form or elevation prompt is named in what a player reads (the scripts and their Polish).
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { UI } from '../../fakes/pages.mjs';

// What the player would read on Windows, and what the Linux build says instead.
const WINDOWS_WORDS = [
  [/Task Manager|Menedżer zadań|WebView2/, 'the system monitor and the web processes'],
  [/as administrator|jako administrator/, 'nothing: no elevation here, the switch is not shown'],
  [/Windows display scale|Skalowanie ekranu Windows/, 'the display scale'],
  [/Videos\\\\/, 'Videos/Mireloquin'],
  [/File Explorer|Eksplorator/, 'your file manager'],
  [/tosu\.exe/, 'tosu'],
  [/Windows (gives|then|asks|najpierw|raz)/, 'another program holds the key'],
];

test('no page text names a Windows tool, folder form or prompt', () => {
  const found = [];
  for (const f of readdirSync(UI).filter((n) => n.endsWith('.js') || n.endsWith('.html'))) {
    const lines = readFileSync(join(UI, f), 'utf8').split('\n');
    lines.forEach((line, i) => {
      // Reading the user agent is code, not a text a player reads.
      if (/Windows NT/.test(line)) return;
      for (const [re, instead] of WINDOWS_WORDS) if (re.test(line)) found.push(`${f}:${i + 1} (say ${instead}): ${line.trim().slice(0, 90)}`);
    });
  }
  assert.deepEqual(found, []);
});
