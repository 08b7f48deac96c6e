// Measures the engine's answer latencies during a search on this machine (a benchmark, not
// a test):
//   stop -> bestmove and isready -> readyok while "go infinite" runs (goal: under 5 ms),
//   the overrun of "go movetime 1000" past one second (goal: under 10 ms).
//
//   node latency.mjs [--engine ../../build/velkaro] [--rounds 10]
//
// Prints the median and the worst figure of each measure in milliseconds.
import { spawn } from 'node:child_process';

function parseArgs(argv) {
  const args = { engine: './velkaro', rounds: 10 };
  for (let i = 2; i < argv.length; ++i) {
    if (argv[i] === '--engine') args.engine = argv[++i];
    else if (argv[i] === '--rounds') args.rounds = parseInt(argv[++i], 10);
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

const ready = [], stop = [], overrun = [];
const positions = ['position startpos', 'position fen r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7'];
for (let round = 0; round < args.rounds; ++round) {
  engine.send(positions[round % positions.length]);
  engine.send('isready');
  await engine.next('readyok');
  engine.send('go infinite');
  await sleep(300);
  for (let i = 0; i < 3; ++i) {
    const sent = engine.send('isready');
    ready.push(ms(sent, await engine.next('readyok')));
    await sleep(50);
  }
  const sent = engine.send('stop');
  stop.push(ms(sent, await engine.next('bestmove')));
}
for (let round = 0; round < Math.max(3, Math.floor(args.rounds / 2)); ++round) {
  engine.send(positions[round % positions.length]);
  engine.send('isready');
  await engine.next('readyok');
  const sent = engine.send('go movetime 1000');
  overrun.push(ms(sent, await engine.next('bestmove')) - 1000);
}
engine.quit();

summary('isready -> readyok (search)', ready, 5);
summary('stop -> bestmove', stop, 5);
summary('go movetime 1000 overrun', overrun, 10);
