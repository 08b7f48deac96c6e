// Measures the engine's answer latencies during a search on this machine (a benchmark, not
// a test):
//   stop -> bestmove and isready -> readyok while "go infinite" runs (goal: under 5 ms), also
//   on positions where the side to move mates in one,
//   the overrun of "go movetime 1000" past one second (goal: under 10 ms),
//   "go wtime N btime N" for tiny clocks N: how many of --tries answers arrive within the
//   clock (goal: all of them).
//
//   node latency.mjs [--engine ../../build/velkaro] [--rounds 10] [--tries 100]
//
// Prints the median and the worst figure of each measure in milliseconds.
import { spawn } from 'node:child_process';

function parseArgs(argv) {
  const args = { engine: './velkaro', rounds: 10, tries: 100 };
  for (let i = 2; i < argv.length; ++i) {
    if (argv[i] === '--engine') args.engine = argv[++i];
    else if (argv[i] === '--rounds') args.rounds = parseInt(argv[++i], 10);
    else if (argv[i] === '--tries') args.tries = parseInt(argv[++i], 10);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  return args;
}

class Engine {
  constructor(path) {
    this.proc = spawn(path, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.buffer = '';
    this.waiters = [];
    this.proc.stdout.setEncoding('utf8');
    this.proc.stdout.on('data', (chunk) => {
      const now = process.hrtime.bigint();
      this.buffer += chunk;
      let nl;
      while ((nl = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, nl);
        this.buffer = this.buffer.slice(nl + 1);
        if (line.startsWith('info time ')) this.lastInfoTime = parseInt(line.split(' ')[2], 10);
        this.waiters = this.waiters.filter((w) => !(line.startsWith(w.prefix) && (w.resolve(now), true)));
      }
    });
  }
  send(line) {
    const t = process.hrtime.bigint();
    this.proc.stdin.write(line + '\n');
    return t;
  }
  // Resolves with the arrival time of the next line starting with prefix.
  next(prefix, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${prefix}" within ${timeoutMs} ms`)), timeoutMs);
      this.waiters.push({ prefix, resolve: (t) => { clearTimeout(timer); resolve(t); } });
    });
  }
  quit() { this.proc.stdin.write('quit\n'); }
}

const ms = (a, b) => Number(b - a) / 1e6;
const sleep = (t) => new Promise((r) => setTimeout(r, t));

function summary(name, values, goal) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const worst = sorted[sorted.length - 1];
  console.log(`${name.padEnd(28)} median ${median.toFixed(2).padStart(7)} ms   worst ${worst.toFixed(2).padStart(7)} ms   (goal < ${goal} ms)`);
}

const args = parseArgs(process.argv);
const engine = new Engine(args.engine);
engine.send('uci');
await engine.next('uciok');

const ready = [], stop = [], overrun = [], mateReady = [], mateStop = [];
const positions = ['position startpos', 'position fen r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7'];
const mateInOne = ['position fen 2b4k/3q1rpp/2Br3P/p3n3/1bPpK3/1P1N3R/3PR3/8 b - - 3 49',
                   'position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1'];
// isready a few times during "go infinite" on the position, then stop.
async function infiniteRound(position, readyTimes, stopTimes) {
  engine.send(position);
  engine.send('isready');
  await engine.next('readyok');
  engine.send('go infinite');
  await sleep(300);
  for (let i = 0; i < 3; ++i) {
    const sent = engine.send('isready');
    readyTimes.push(ms(sent, await engine.next('readyok')));
    await sleep(50);
  }
  const sent = engine.send('stop');
  stopTimes.push(ms(sent, await engine.next('bestmove')));
}
for (let round = 0; round < args.rounds; ++round) {
  await infiniteRound(positions[round % positions.length], ready, stop);
  await infiniteRound(mateInOne[round % mateInOne.length], mateReady, mateStop);
}
for (let round = 0; round < Math.max(3, Math.floor(args.rounds / 2)); ++round) {
  engine.send(positions[round % positions.length]);
  engine.send('isready');
  await engine.next('readyok');
  const sent = engine.send('go movetime 1000');
  overrun.push(ms(sent, await engine.next('bestmove')) - 1000);
}
// Tiny clocks, on positions taken in turn so that the table is warm as in a game.
const clockPositions = [...positions, mateInOne[0],
  'position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1'];
const clocks = [];
for (const clock of [4, 10, 50]) {
  const answers = [], misses = [];
  for (let i = 0; i < args.tries; ++i) {
    engine.send(clockPositions[i % clockPositions.length]);
    engine.send('isready');
    await engine.next('readyok');
    const sent = engine.send(`go wtime ${clock} btime ${clock}`);
    const answer = ms(sent, await engine.next('bestmove'));
    answers.push(answer);
    // The engine's own time of a late answer tells its overrun from delays outside it.
    if (answer >= clock) misses.push(`${answer.toFixed(2)} (engine ${engine.lastInfoTime})`);
  }
  clocks.push({ clock, answers, misses });
}
engine.quit();

summary('isready -> readyok (search)', ready, 5);
summary('stop -> bestmove', stop, 5);
summary('isready -> readyok (mate in 1)', mateReady, 5);
summary('stop -> bestmove (mate in 1)', mateStop, 5);
summary('go movetime 1000 overrun', overrun, 10);
for (const { clock, answers, misses } of clocks) {
  summary(`go wtime ${clock} answer`, answers, clock);
  console.log(`${''.padEnd(28)} within the clock ${answers.length - misses.length}/${answers.length}` +
              (misses.length ? `; late, in ms: ${misses.join(', ')}` : ''));
}
