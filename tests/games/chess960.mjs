// Plays refereed Chess960 games between two UCI engines with real clocks.
//
//   node chess960.mjs --engine1 ./velkaro --engine2 /usr/games/stockfish --games 4 \
//       --tc 2000+30 --option2 "Skill Level=0" --pgn games.pgn [--require-clean]
//
// Both engines get UCI_Chess960 true. The games start from the positions of chess960.txt (each
// played with both colours). Every bestmove is checked against the Chess960 rules, castling
// only as the king taking its own rook; an illegal or missing move, a loss on time (over the
// clock by more than 50 ms), a crash or a hang is a fault. The last line is a summary of
// results and faults, from the first engine's point of view.
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess, normalizeMove } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSanAndPlay } from 'chessops/san';
import { parseUci } from 'chessops/util';
import { Engine } from './uci_engine.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function parseArgs(argv) {
  const args = {
    engine1: null, engine2: null, games: 2, tc: '2000+30', option1: [], option2: [],
    openings: join(here, 'chess960.txt'), pgn: null, requireClean: false, maxPlies: 400,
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
  for (const list of [args.option1, args.option2]) list.unshift('UCI_Chess960=true');
  return args;
}

function positionOf(fen) {
  const setup = parseFen(fen);
  if (setup.isErr) throw new Error(`bad FEN ${fen}`);
  const pos = Chess.fromSetup(setup.unwrap());
  if (pos.isErr) throw new Error(`illegal position ${fen}`);
  return pos.unwrap();
}

// The position without its move counters, for repetitions.
const placeKey = (pos) => makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');

const faults = { illegal: 0, missing: 0, time: 0, crash: 0, hang: 0 };

// Plays one game; returns { result, reason, moves (UCI), sans, fault, side }.
async function playGame(white, black, fen, args) {
  const pos = positionOf(fen);
  const uciMoves = [];
  const sans = [];
  const seen = new Map([[placeKey(pos), 1]]);
  const clock = { white: args.baseMs, black: args.baseMs };
  const engines = { white, black };
  const done = (r) => ({ ...r, moves: uciMoves, sans, plies: uciMoves.length });
  for (const e of [white, black]) {
    e.send('ucinewgame');
    if (!(await e.ready())) return done({ result: null, reason: 'no readyok', fault: e.exited ? 'crash' : 'hang', side: e === white ? 'white' : 'black' });
  }
  for (let ply = 0; ; ++ply) {
    if (pos.isCheckmate()) return done({ result: pos.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' });
    if (pos.isStalemate()) return done({ result: '1/2-1/2', reason: 'stalemate' });
    if (seen.get(placeKey(pos)) >= 3) return done({ result: '1/2-1/2', reason: 'threefold repetition' });
    if (pos.isInsufficientMaterial()) return done({ result: '1/2-1/2', reason: 'insufficient material' });
    if (pos.halfmoves >= 100) return done({ result: '1/2-1/2', reason: 'fifty-move rule' });
    if (ply >= args.maxPlies) return done({ result: '1/2-1/2', reason: 'move limit' });

    const side = pos.turn;
    const engine = engines[side];
    engine.send(`position fen ${fen}${uciMoves.length ? ' moves ' + uciMoves.join(' ') : ''}`);
    engine.send(`go wtime ${Math.max(1, Math.round(clock.white))} btime ${Math.max(1, Math.round(clock.black))} winc ${args.incMs} binc ${args.incMs}`);
    const t0 = process.hrtime.bigint();
    const line = await engine.waitFor('bestmove', clock[side] + 5000);
    const used = Number(process.hrtime.bigint() - t0) / 1e6;
    const loser = side === 'white' ? '0-1' : '1-0';
    if (line === null) {
      return done({ result: loser, reason: engine.exited ? 'crash' : 'hang', fault: engine.exited ? 'crash' : 'hang', side });
    }
    clock[side] -= used;
    if (clock[side] < -50) return done({ result: loser, reason: `time forfeit (${(-clock[side]).toFixed(0)} ms over)`, fault: 'time', side });
    clock[side] += args.incMs;

    const text = line.split(/\s+/)[1] || '';
    const move = /^[a-h][1-8][a-h][1-8][nbrq]?$/.test(text) ? parseUci(text) : undefined;
    // A castling written as the king's move to its g- or c-file square is not Chess960 text.
    if (!move || !pos.isLegal(move) || normalizeMove(pos, move).to !== move.to) {
      const kind = text === 'NULL' || text === '' ? 'missing' : 'illegal';
      return done({ result: loser, reason: `${kind} move '${text}'`, fault: kind, side });
    }
    sans.push(makeSanAndPlay(pos, move));
    uciMoves.push(text);
    seen.set(placeKey(pos), (seen.get(placeKey(pos)) || 0) + 1);
  }
}

function pgnOf(game, round, whiteName, blackName, fen) {
  const tags = [['Event', 'Velkaro Chess960 referee match'], ['Round', String(round)], ['White', whiteName],
    ['Black', blackName], ['Result', game.result || '*'], ['Termination', game.reason], ['Variant', 'Chess960'],
    ['FEN', fen], ['SetUp', '1']];
  const black = fen.split(' ')[1] === 'b';
  const words = game.sans.map((san, i) => {
    const ply = i + (black ? 1 : 0);
    if (ply % 2 === 0) return `${ply / 2 + 1}. ${san}`;
    return i === 0 ? `1... ${san}` : san;
  });
  return tags.map(([k, v]) => `[${k} "${v}"]`).join('\n') + '\n\n' + [...words, game.result || '*'].join(' ') + '\n';
}

async function main() {
  const args = parseArgs(process.argv);
  const openings = readFileSync(args.openings, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
  for (const fen of openings) positionOf(fen);
  const score = { wins: 0, draws: 0, losses: 0 };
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
    const e1Result = game.result === '1/2-1/2' ? 'draw' : (game.result === '1-0') === e1White ? 'win' : 'loss';
    if (game.result === null) score.losses++;
    else if (e1Result === 'win') score.wins++;
    else if (e1Result === 'draw') score.draws++;
    else score.losses++;
    if (game.fault) {
      faults[game.fault]++;
      const who = (game.side === 'white') === e1White ? 'engine1' : 'engine2';
      console.log(`game ${g + 1}: FAULT ${game.fault} by ${who}: ${game.reason}`);
    }
    const castlings = game.sans.filter((s) => s.startsWith('O-O')).length;
    console.log(`game ${g + 1}: ${e1White ? 'engine1-engine2' : 'engine2-engine1'} ${game.result} (${game.reason}) ` +
      `${game.plies} plies, ${castlings} castlings`);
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
    `crash ${faults.crash}, hang ${faults.hang})`);
  process.exit(args.requireClean && faultCount > 0 ? 1 : 0);
}

main().catch((err) => {
  console.log(`error: ${err.message}`);
  process.exit(2);
});
