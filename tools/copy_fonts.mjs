// Copies the three web fonts the pages ship from their npm packages into ui/fonts/ and writes
// ui/fonts/LICENSE.txt beside them. Run by the build before the asset table is packed, after
// `npm ci`; the copies are build output and stay out of git.
//   node tools/copy_fonts.mjs [node_modules folder]   (default: the repo's node_modules)
import { copyFileSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = process.argv[2] || process.env.MIRELOQUIN_FONT_MODULES || join(REPO, 'node_modules');
const out = join(REPO, 'ui', 'fonts');

// package, family, holder line, [subset, our file name]: the variable weight axis, normal style.
const FAMILIES = [
  ['@fontsource-variable/bricolage-grotesque', 'Bricolage Grotesque', 'bricolage-grotesque',
    [['latin-ext', 'bricolage-latin-ext.woff2'], ['latin', 'bricolage-latin.woff2']]],
  ['@fontsource-variable/dm-sans', 'DM Sans', 'dm-sans',
    [['latin-ext', 'dmsans-latin-ext.woff2'], ['latin', 'dmsans-latin.woff2']]],
  ['@fontsource-variable/unbounded', 'Unbounded', 'unbounded',
    [['cyrillic-ext', 'unbounded-cyrillic-ext.woff2'], ['cyrillic', 'unbounded-cyrillic.woff2'],
      ['latin-ext', 'unbounded-latin-ext.woff2'], ['latin', 'unbounded-latin.woff2']]],
];

function fail(text) {
  process.stderr.write('copy_fonts: ' + text + '\n');
  process.exit(1);
}

mkdirSync(out, { recursive: true });
const notices = [];
let licence = '';
for (const [pkg, family, stem, subsets] of FAMILIES) {
  const dir = join(modules, pkg);
  if (!existsSync(dir)) fail(`${pkg} is not installed in ${modules}: run npm ci in the repository first`);
  for (const [subset, name] of subsets) {
    const src = join(dir, 'files', `${stem}-${subset}-wght-normal.woff2`);
    if (!existsSync(src)) fail(`${src} is missing`);
    const target = join(out, name);
    // Only a changed font is written again, so the asset table is not repacked for nothing.
    if (!existsSync(target) || statSync(target).size !== statSync(src).size
      || !readFileSync(target).equals(readFileSync(src))) copyFileSync(src, target);
  }
  const text = readFileSync(join(dir, 'LICENSE'), 'utf8').replace(/\r\n/g, '\n');
  const at = text.indexOf('SIL OPEN FONT LICENSE Version 1.1');
  if (at < 0) fail(`${pkg}: its LICENSE holds no OFL 1.1 text`);
  // The first notice of each line: the package repeats it per source file after ".ttf:".
  const holder = text.slice(0, at).split('\n').map((l) => l.trim()).filter((l) => /^Copyright/.test(l))
    .map((l) => l.split(/\s+\S+\.ttf:\s*/)[0]);
  notices.push(`${family}\n${holder.length ? holder.join('\n') : 'Copyright The ' + family + ' Project Authors'}\n`);
  // The three packages carry the same licence; the text from the first is kept, starting at its rule line.
  if (!licence) {
    const start = text.lastIndexOf('\n', text.lastIndexOf('\n', at - 1) - 1) + 1;
    licence = text.slice(start).trim() + '\n';
  }
}
const body = 'The fonts in this folder are used under the SIL Open Font License, Version 1.1.\n\n'
  + notices.join('\n') + '\n' + licence;
const file = join(out, 'LICENSE.txt');
if (!existsSync(file) || readFileSync(file, 'utf8') !== body) writeFileSync(file, body);
process.stdout.write(`copy_fonts: ${FAMILIES.reduce((n, f) => n + f[3].length, 0)} fonts in ${out}\n`);
