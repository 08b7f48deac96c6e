// Checks that the Chess960 referee fails loudly: an illegal move, and castling written as the
// king's move to the g-file instead of the king taking its rook, are each caught as an illegal
// move, and the run exits non-zero.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dir = mkdtempSync(join(tmpdir(), 'chess960-selftest-'));
// Castling is open on both wings: e1h1 castles, e1g1 is standard chess's text for it.
const openings = join(dir, 'openings.txt');
writeFileSync(openings, 'r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1\n');
const cases = [
  { mode: 'illegal', fault: 'illegal 1' },
  { mode: 'castle-as-king', fault: 'illegal 1' },
];
let failed = 0;
for (const c of cases) {
  const r = spawnSync('node', [join(here, 'chess960.mjs'), '--engine1', join(here, 'broken_engine.mjs'),
    '--engine2', join(here, 'broken_engine.mjs'), '--games', '1', '--tc', '1000+0', '--openings', openings,
    '--require-clean'], { encoding: 'utf8', env: { ...process.env, BROKEN_MODE: c.mode } });
  const summary = (r.stdout.trim().split('\n').pop() || '');
  const ok = r.status === 1 && summary.includes(c.fault);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${c.mode}: exit ${r.status}, ${summary}`);
  if (!ok) failed++;
}
rmSync(dir, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
