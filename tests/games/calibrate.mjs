// Calibrates Velkaro's strength levels by games, run by hand:
//
//   node calibrate.mjs --engine build/velkaro --concurrency 10
//
// plays the README's calibration table (the suite "table", 100 games a row at 10 s + 0.1 s on the
// fifty openings of calibration_openings.txt; about 40 minutes at 12 games at a time).
// Suites (each pairing plays --games games, both colours of every opening):
//   table      Velkaro at UCI_Elo 1500, 2000, 2400 and 2800 against Stockfish at the same
//              UCI_Elo (a name above Velkaro's top is played by its top, full strength), and
//              below Stockfish's floor the levels against each other: 1000 vs 1500, 600 vs 1000
//   stockfish  Velkaro at UCI_Elo e against Stockfish with UCI_LimitStrength and the same UCI_Elo
//              (or the Elo --versus gives)
//   ladder     Velkaro at UCI_Elo e against Velkaro at the next value of --elos
//   skill      Velkaro at Skill Level s against Velkaro at the next value of --levels
//   full       Velkaro at UCI_Elo e against Velkaro at full strength
// A pairing's games are cut into small matches of match.mjs, up to --concurrency of them at a
// time, each on its own slice of the openings. The table gives, from the first engine's point
// of view, the games, wins, draws and losses, the score and the Elo difference it implies with
// its 95% error.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// The small matches running; an interrupted calibration ends them (their engines then see the
// end of their input and quit).
const running = new Set();
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const child of running) child.kill('SIGTERM');
    process.exit(130);
  });
}

function parseArgs(argv) {
  const args = {
    engine: join(here, '../../build/velkaro'), stockfish: '/usr/games/stockfish', suite: 'table',
    elos: '1500,2000,full', levels: '0,5,10,15,19,20', games: 100, tc: '10000+100', concurrency: 4,
    chunk: 4, openings: join(here, 'calibration_openings.txt'), versus: '',
  };
  for (let i = 2; i < argv.length; ++i) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in args) || i + 1 >= argv.length) throw new Error(`unknown argument or missing value: ${argv[i]}`);
    args[key] = argv[++i];
  }
  args.games = parseInt(args.games, 10);
  args.chunk = Math.max(2, parseInt(args.chunk, 10) & ~1);
  // Only the side to move thinks, so a game keeps about one processor busy: at most one game a processor.
  args.concurrency = Math.min(availableParallelism(), Math.max(1, parseInt(args.concurrency, 10)));
  args.engine = resolve(args.engine);
  return args;
}

// The top of the engine's UCI_Elo, as its option line gives it.
function eloTop(engine) {
  const r = spawnSync(engine, [], { input: 'uci\nquit\n', encoding: 'utf8' });
  const m = /option name UCI_Elo type spin default \d+ min \d+ max (\d+)/.exec(r.stdout || '');
  if (!m) throw new Error(`${engine} lists no UCI_Elo option`);
  return Number(m[1]);
}

// The pairings of the suite: { label, engine2, option1, option2 }.
function pairings(args) {
  // "full" among the Elos is Velkaro at full strength.
  const elos = args.elos.split(',').map((e) => (e === 'full' ? e : Number(e)));
  const levels = args.levels.split(',').map(Number);
  const elo = (e) => (e === 'full' ? [] : ['UCI_LimitStrength=true', `UCI_Elo=${e}`]);
  switch (args.suite) {
    case 'table': {
      const top = eloTop(args.engine);
      const versus = (e) => {
        const own = Math.min(e, top);
        const name = own === top ? `Elo ${own} (full strength)` : `Elo ${own}`;
        return { label: `${name} vs Stockfish ${e}`, engine2: args.stockfish, option1: elo(own), option2: elo(e) };
      };
      return [...[1500, 2000, 2400, 2800].map(versus),
        { label: 'Elo 1000 vs Elo 1500', engine2: args.engine, option1: elo(1000), option2: elo(1500) },
        { label: 'Elo 600 vs Elo 1000', engine2: args.engine, option1: elo(600), option2: elo(1000) }];
    }
    case 'stockfish':
      // --versus fixes Stockfish's Elo, to place a level against one anchor while fitting.
      return elos.map((e) => {
        const s = args.versus ? Number(args.versus) : e;
        return { label: `Elo ${e} vs Stockfish ${s}`, engine2: args.stockfish, option1: elo(e), option2: elo(s) };
      });
    case 'ladder':
      return elos.slice(0, -1).map((e, i) => ({
        label: `Elo ${e} vs Elo ${elos[i + 1]}`, engine2: args.engine, option1: elo(e), option2: elo(elos[i + 1]),
      }));
    case 'skill':
      return levels.slice(0, -1).map((s, i) => ({
        label: `Skill ${s} vs Skill ${levels[i + 1]}`, engine2: args.engine,
        option1: [`Skill Level=${s}`], option2: [`Skill Level=${levels[i + 1]}`],
      }));
    case 'full':
      return elos.map((e) => ({ label: `Elo ${e} vs full strength`, engine2: args.engine, option1: elo(e), option2: [] }));
    default:
      throw new Error(`unknown suite ${args.suite}`);
  }
}

// Runs one small match; resolves to { wins, draws, losses, faults } of its summary line.
function runChunk(args, pairing, games, openingsFile) {
  const argv = [join(here, 'match.mjs'), '--engine1', args.engine, '--engine2', pairing.engine2, '--games', String(games),
    '--tc', args.tc, '--openings', openingsFile];
  for (const o of pairing.option1) argv.push('--option1', o);
  for (const o of pairing.option2) argv.push('--option2', o);
  return new Promise((done) => {
    const child = spawn(process.execPath, argv, { stdio: ['ignore', 'pipe', 'inherit'] });
    running.add(child);
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.on('exit', () => {
      running.delete(child);
      const m = /Summary: games \d+ wins (\d+) draws (\d+) losses (\d+) faults (\d+)/.exec(out);
      for (const line of out.split('\n')) if (line.includes('FAULT')) console.error(`${pairing.label}: ${line}`);
      if (!m) {
        console.error(`${pairing.label}: a match ended without a summary`);
        done({ wins: 0, draws: 0, losses: 0, faults: 1, failed: true });
        return;
      }
      done({ wins: +m[1], draws: +m[2], losses: +m[3], faults: +m[4] });
    });
  });
}

// Elo difference of a score fraction.
const eloOf = (p) => -400 * Math.log10(1 / p - 1);

// The row of a pairing's results: the Elo difference and the half width of its 95% interval,
// from the spread of the game results.
function row(label, r) {
  const n = r.wins + r.draws + r.losses;
  const p = n ? (r.wins + r.draws / 2) / n : 0.5;
  const variance = n ? (r.wins * (1 - p) ** 2 + r.draws * (0.5 - p) ** 2 + r.losses * p ** 2) / n : 0;
  const se = Math.sqrt(variance / Math.max(n, 1));
  const clamp = (x) => Math.min(Math.max(x, 0.5 / Math.max(n, 1)), 1 - 0.5 / Math.max(n, 1));
  const elo = eloOf(clamp(p));
  const err = (eloOf(clamp(p + 1.96 * se)) - eloOf(clamp(p - 1.96 * se))) / 2;
  return `${label.padEnd(44)} ${String(n).padStart(5)}  ${`+${r.wins} =${r.draws} -${r.losses}`.padEnd(16)}` +
    `${(100 * p).toFixed(1).padStart(6)}%  ${(elo >= 0 ? '+' : '') + elo.toFixed(0)} +/- ${err.toFixed(0)}` +
    (r.faults ? `  faults ${r.faults}` : '');
}

async function main() {
  const args = parseArgs(process.argv);
  const openings = readFileSync(args.openings, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
  const dir = mkdtempSync(join(tmpdir(), 'velkaro-calibrate-'));
  const jobs = [];
  const results = new Map();
  for (const p of pairings(args)) {
    results.set(p.label, { wins: 0, draws: 0, losses: 0, faults: 0 });
    for (let g = 0, k = 0; g < args.games; g += args.chunk, ++k) {
      // Each small match starts on its own opening: rotate the list by the match's number.
      const file = join(dir, `${jobs.length}.txt`);
      const first = (k * args.chunk / 2) % openings.length;
      writeFileSync(file, [...openings.slice(first), ...openings.slice(0, first)].join('\n') + '\n');
      jobs.push({ pairing: p, games: Math.min(args.chunk, args.games - g), file });
    }
  }
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const job = jobs[next++];
      const r = await runChunk(args, job.pairing, job.games, job.file);
      const sum = results.get(job.pairing.label);
      sum.wins += r.wins; sum.draws += r.draws; sum.losses += r.losses; sum.faults += r.faults;
      console.error(`${job.pairing.label}: +${sum.wins} =${sum.draws} -${sum.losses}`);
    }
  };
  await Promise.all(Array.from({ length: args.concurrency }, worker));
  rmSync(dir, { recursive: true, force: true });
  console.log(`${'label'.padEnd(44)} games  ${'+win =draw -loss'.padEnd(16)} score  Elo difference (95%)  [tc ${args.tc}]`);
  for (const [label, r] of results) console.log(row(label, r));
}

main().catch((err) => {
  console.log(`error: ${err.message}`);
  process.exit(2);
});
