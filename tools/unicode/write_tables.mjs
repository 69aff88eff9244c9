// Writes generated table files, or with --check only compares them with the committed ones.
import { readFileSync, writeFileSync } from 'node:fs';

// files: [path, text] pairs; name: what the tables are; summary: printed after writing.
export function writeOrCheck(files, name, version, summary) {
  if (!process.argv.includes('--check')) {
    for (const [path, text] of files) writeFileSync(path, text);
    console.log(`${name}: ${summary()}`);
    return;
  }
  let stale = false;
  for (const [path, text] of files) {
    let committed = '';
    try { committed = readFileSync(path, 'utf8'); } catch { /* missing counts as stale */ }
    if (committed !== text) {
      console.error(`${path} differs from what the Unicode data gives: run node ${process.argv[1]}`);
      stale = true;
    }
  }
  if (stale) process.exit(1);
  console.log(`${name}: up to date (Unicode ${version})`);
}
