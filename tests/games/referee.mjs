// What the referees share: one UCI engine process read line by line with timeouts, the
// command line, the checks of reported mate scores, and the match loop around a game.
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';

export class Engine {
  // options: "Name=value" strings sent as setoption lines after uciok.
  constructor(path, options) {
    this.path = path;
    this.options = options;
    this.lines = [];
    this.waiters = [];
    this.exited = false;
    this.proc = spawn(path, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    this.proc.on('exit', () => {
      this.exited = true;
      for (const w of this.waiters.splice(0)) w.resolve(null);
    });
    this.proc.stdin.on('error', () => {});
    let pending = '';
    this.proc.stdout.on('data', (chunk) => {
      pending += chunk.toString('latin1');
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl).replace(/\r$/, '');
        pending = pending.slice(nl + 1);
        this.lines.push(line);
        this.wake();
      }
    });
  }

  wake() {
    while (this.waiters.length && this.lines.length) {
      const w = this.waiters.shift();
      clearTimeout(w.timer);
      w.resolve(this.lines.shift());
    }
  }

  send(line) {
    if (!this.exited) this.proc.stdin.write(line + '\n');
  }

  // The next line, or null on timeout or exit.
  readLine(timeoutMs) {
    if (this.lines.length) return Promise.resolve(this.lines.shift());
    if (this.exited) return Promise.resolve(null);
    return new Promise((resolve) => {
      const w = { resolve, timer: null };
      w.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        resolve(null);
      }, timeoutMs);
      this.waiters.push(w);
    });
  }

  // The next line that starts with prefix, or null when none comes in time; every line passed
  // over goes to onLine, if given.
  async waitFor(prefix, timeoutMs, onLine = null) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const left = deadline - Date.now();
      if (left <= 0) return null;
      const line = await this.readLine(left);
      if (line === null) return null;
      if (line.startsWith(prefix)) return line;
      if (onLine) onLine(line);
    }
  }

  async start() {
    this.send('uci');
    if (!(await this.waitFor('uciok', 10000))) return false;
    for (const opt of this.options) {
      const eq = opt.indexOf('=');
      this.send(`setoption name ${opt.slice(0, eq)} value ${opt.slice(eq + 1)}`);
    }
    return this.ready();
  }

  async ready() {
    this.send('isready');
    return (await this.waitFor('readyok', 10000)) !== null;
  }

  quit() {
    this.send('quit');
    setTimeout(() => { if (!this.exited) this.proc.kill('SIGKILL'); }, 1000);
  }
}

// The referee's command line; defaults gives the time control and the openings file.
export function parseArgs(argv, defaults) {
  const args = {
    engine1: null, engine2: null, games: 2, option1: [], option2: [], pgn: null, requireClean: false,
    maxPlies: 400, ...defaults,
  };
  for (let i = 2; i < argv.length; ++i) {
    const a = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`missing value after ${a}`);
      return argv[++i];
    };
    if (a === '--engine1') args.engine1 = next();
    else if (a === '--engine2') args.engine2 = next();
    else if (a === '--games') args.games = parseInt(next(), 10);
    else if (a === '--tc') args.tc = next();
    else if (a === '--option1') args.option1.push(next());
    else if (a === '--option2') args.option2.push(next());
    else if (a === '--openings') args.openings = next();
    else if (a === '--pgn') args.pgn = next();
    else if (a === '--max-plies') args.maxPlies = parseInt(next(), 10);
    else if (a === '--require-clean') args.requireClean = true;
    else throw new Error(`unknown argument ${a}`);
  }
  if (!args.engine1 || !args.engine2) throw new Error('--engine1 and --engine2 are required');
  const [base, inc] = args.tc.split('+').map((x) => parseInt(x, 10));
  args.baseMs = base;
  args.incMs = inc || 0;
  return args;
}

// The mate scores an engine reports (bounds aside) while it thinks at a ply, as claims, each
// with the moves of its line (empty when the line gives none).
export function noteMateClaim(claims, side, ply, line) {
  const m = /\bscore mate (-?\d+)/.exec(line);
  if (!m || /\b(lower|upper)bound\b/.test(line)) return;
  const pv = /\bpv (.*)$/.exec(line);
  claims.push({ side, ply, mate: parseInt(m[1], 10), pv: pv ? pv[1].trim().split(/\s+/).filter(Boolean) : [] });
}

// The warnings about mating lines: counted, never faults. A line that does not fit its score
// is no wrong move, but a GUI shows it beside the score, and a mate in N takes 2N - 1 plies
// (mated in N, 2N) that end in checkmate.
export const PV_WARNINGS = ['too long mating PV', 'mating PV does not end with checkmate', 'incomplete mating PV',
  'illegal PV move'];

// Adds to counts (one per warning, by side) the warnings of a game's mate claims. playLine(ply,
// pv) plays pv from the game's position at ply and returns { legal, checkmate }: whether
// every move of it was legal, and whether the position it reaches is checkmate.
export function notePvWarnings(counts, game, playLine) {
  for (const c of game.claims || []) {
    if (c.mate === 0 || !c.pv.length) continue;
    const plies = c.mate > 0 ? 2 * c.mate - 1 : -2 * c.mate;
    const { legal, checkmate } = playLine(c.ply, c.pv);
    let warning = null;
    if (!legal) warning = 'illegal PV move';
    else if (c.pv.length > plies) warning = 'too long mating PV';
    else if (c.pv.length < plies) warning = 'incomplete mating PV';
    else if (!checkmate) warning = 'mating PV does not end with checkmate';
    if (warning) counts[c.side][warning]++;
  }
}

// The impossible mate claims of a finished game, at most one per side: a distance above 300
// moves, or, in a game won by mate within the claimed distance, a claim for the wrong side
// (mate N > 0 says the side mates within 2N - 1 plies, mate -N that it is mated within 2N).
export function mateScoreFaults(game) {
  const found = new Map();
  const mated = game.reason === 'checkmate' ? (game.result === '1-0' ? 'b' : 'w') : null;
  for (const c of game.claims || []) {
    if (found.has(c.side)) continue;
    const wins = c.mate > 0;
    const reach = wins ? 2 * c.mate - 1 : -2 * c.mate;
    if (Math.abs(c.mate) > 300) found.set(c.side, `mate ${c.mate} at ply ${c.ply}: beyond 300 moves`);
    else if (mated && game.plies - c.ply <= reach && wins === (mated === c.side))
      found.set(c.side, `mate ${c.mate} at ply ${c.ply}, but ${wins ? 'was mated' : 'mated'} at ply ${game.plies}`);
  }
  return [...found].map(([side, reason]) => ({ side, reason }));
}

// Asks the engine on move for its move on the game's clocks and charges its clock: { text } with
// the move text of its bestmove, or { fault, reason } for a crash, a hang or a loss on time
// (over the clock by more than 50 ms). Mate scores it reports on the way go to claims.
export async function askMove(engine, fen, uciMoves, clock, side, ply, claims, args) {
  engine.send(`position fen ${fen}${uciMoves.length ? ' moves ' + uciMoves.join(' ') : ''}`);
  engine.send(`go wtime ${Math.max(1, Math.round(clock.w))} btime ${Math.max(1, Math.round(clock.b))} winc ${args.incMs} binc ${args.incMs}`);
  const t0 = process.hrtime.bigint();
  const line = await engine.waitFor('bestmove', clock[side] + 5000, (l) => noteMateClaim(claims, side, ply, l));
  const used = Number(process.hrtime.bigint() - t0) / 1e6;
  if (line === null) return { fault: engine.exited ? 'crash' : 'hang', reason: engine.exited ? 'crash' : 'hang' };
  clock[side] -= used;
  if (clock[side] < -50) return { fault: 'time', reason: `time forfeit (${(-clock[side]).toFixed(0)} ms over)` };
  clock[side] += args.incMs;
  return { text: line.split(/\s+/)[1] || '' };
}

// Plays args.games games between the two engines, each opening with both colours, and prints a
// line a game and a summary of results and faults from the first engine's point of view.
// playGame(white, black, fen, args) returns { result, reason, plies, claims, fault, side } with
// side 'w' or 'b'; pgnOf(game, round, whiteName, blackName, fen) gives the game's PGN text;
// gameNote(game), if given, adds to a game's line; linePlayer(fen, moves), if given, returns
// the playLine of notePvWarnings for a game, whose mating lines are then checked and their
// warnings counted by engine. Exits 1 on any fault under --require-clean.
export async function runMatch(args, { playGame, pgnOf, gameNote = () => '', linePlayer = null }) {
  const openings = readFileSync(args.openings, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
  const faults = { illegal: 0, missing: 0, time: 0, crash: 0, hang: 0, score: 0 };
  const score = { wins: 0, draws: 0, losses: 0 };
  const noWarnings = () => Object.fromEntries(PV_WARNINGS.map((w) => [w, 0]));
  const warnings = [noWarnings(), noWarnings()];  // engine1's, engine2's
  let pgn = '';
  let e1 = new Engine(args.engine1, args.option1);
  let e2 = new Engine(args.engine2, args.option2);
  if (!(await e1.start())) { console.log(`engine1 did not start: ${args.engine1}`); process.exit(2); }
  if (!(await e2.start())) { console.log(`engine2 did not start: ${args.engine2}`); process.exit(2); }

  for (let g = 0; g < args.games; ++g) {
    const fen = openings[Math.floor(g / 2) % openings.length];
    const e1White = g % 2 === 0;
    const [white, black] = e1White ? [e1, e2] : [e2, e1];
    const game = await playGame(white, black, fen, args);
    const who = (side) => ((side === 'w') === e1White ? 'engine1' : 'engine2');
    const e1Result = game.result === '1/2-1/2' ? 'draw' : (game.result === '1-0') === e1White ? 'win' : 'loss';
    if (game.result === null) score.losses++;
    else if (e1Result === 'win') score.wins++;
    else if (e1Result === 'draw') score.draws++;
    else score.losses++;
    if (game.fault) {
      faults[game.fault]++;
      console.log(`game ${g + 1}: FAULT ${game.fault} by ${who(game.side)}: ${game.reason}`);
    }
    if (linePlayer) {
      const bySide = e1White ? { w: warnings[0], b: warnings[1] } : { w: warnings[1], b: warnings[0] };
      notePvWarnings(bySide, game, linePlayer(fen, game.moves || []));
    }
    for (const f of mateScoreFaults(game)) {
      faults.score++;
      console.log(`game ${g + 1}: FAULT score by ${who(f.side)}: ${f.reason}`);
    }
    console.log(`game ${g + 1}: ${e1White ? 'engine1-engine2' : 'engine2-engine1'} ${game.result} (${game.reason}) ` +
      `${game.plies} plies${gameNote(game)}`);
    const [n1, n2] = [basename(args.engine1), basename(args.engine2)];
    pgn += pgnOf(game, g + 1, e1White ? n1 : n2, e1White ? n2 : n1, fen) + '\n';
    // A crashed or hung engine is restarted for the next game.
    for (const [i, e] of [[1, e1], [2, e2]]) {
      if (e.exited || game.fault === 'hang') {
        e.quit();
        const fresh = new Engine(i === 1 ? args.engine1 : args.engine2, i === 1 ? args.option1 : args.option2);
        await fresh.start();
        if (i === 1) e1 = fresh; else e2 = fresh;
      }
    }
  }
  e1.quit();
  e2.quit();
  if (args.pgn) writeFileSync(args.pgn, pgn);
  const faultCount = Object.values(faults).reduce((a, b) => a + b, 0);
  console.log(`Summary: games ${args.games} wins ${score.wins} draws ${score.draws} losses ${score.losses} ` +
    `faults ${faultCount} (illegal ${faults.illegal}, missing ${faults.missing}, time ${faults.time}, ` +
    `crash ${faults.crash}, hang ${faults.hang}, score ${faults.score})` +
    (linePlayer ? warnings.map((w, i) => ` warnings${i + 1} (${PV_WARNINGS.map((k) => `${k} ${w[k]}`).join(', ')})`).join('') : ''));
  process.exit(args.requireClean && faultCount > 0 ? 1 : 0);
}
