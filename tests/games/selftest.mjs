// Checks that the referee fails loudly: each broken engine must be caught as the fault it
// commits, and the run must exit non-zero.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const cases = [
  { mode: 'illegal', fault: 'illegal 1' },
  { mode: 'null', fault: 'missing 1' },
  { mode: 'crash', fault: 'crash 1' },
  { mode: 'silent', fault: 'hang 1' },
  { mode: 'slow', fault: 'time 1' },
  { mode: 'wrongmate', fault: 'score 1' },
  { mode: 'farmate', fault: 'score 1' },
  // Warnings are counted, not faults: the run stays clean. The lines are black's, engine2's.
  { mode: 'matelines', status: 0,
    fault: 'warnings2 (too long mating PV 1, mating PV does not end with checkmate 1, incomplete mating PV 1, illegal PV move 1)' },
];
let failed = 0;
for (const c of cases) {
  // The broken engine plays white from the start position; a 1 s clock keeps the hang short.
  const r = spawnSync('node', [join(here, 'match.mjs'), '--engine1', join(here, 'broken_engine.mjs'),
    '--engine2', join(here, 'broken_engine.mjs'), '--games', '1', '--tc', '1000+0', '--require-clean'],
  { encoding: 'utf8', env: { ...process.env, BROKEN_MODE: c.mode } });
  const summary = (r.stdout.trim().split('\n').pop() || '');
  const ok = r.status === (c.status ?? 1) && summary.includes(c.fault);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${c.mode}: exit ${r.status}, ${summary}`);
  if (!ok) failed++;
}
process.exit(failed ? 1 : 0);
