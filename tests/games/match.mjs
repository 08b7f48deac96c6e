// Plays refereed games between two UCI engines with real clocks.
//
//   node match.mjs --engine1 ./velkaro --engine2 /usr/games/stockfish --games 4 \
//       --tc 2000+50 --option2 "Skill Level=0" --pgn games.pgn [--require-clean]
//
// Every bestmove is checked against the rules; an illegal or missing move, a loss on time
// (over the clock by more than 50 ms), a crash or a hang is a fault. So is a reported mate
// score that cannot be right (see mateScoreFaults in referee.mjs). A mating line that does not
// fit its score is counted as a warning for the engine that sent it (see notePvWarnings). The
// last line is a summary of results, faults and warnings, from the first engine's point of view.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import { askMove, parseArgs, runMatch } from './referee.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// Plays one game; returns { result: '1-0' | '0-1' | '1/2-1/2', reason, moves, plies, claims, fault, side }.
async function playGame(white, black, fen, args) {
  const chess = new Chess(fen);
  const uciMoves = [];
  const clock = { w: args.baseMs, b: args.baseMs };
  const engines = { w: white, b: black };
  const claims = [];
  const done = (r) => ({ ...r, moves: uciMoves, plies: uciMoves.length, claims });
  for (const e of [white, black]) {
    e.send('ucinewgame');
    if (!(await e.ready())) return done({ result: null, reason: 'no readyok', fault: e.exited ? 'crash' : 'hang', side: e === white ? 'w' : 'b' });
  }
  for (let ply = 0; ; ++ply) {
    if (chess.isCheckmate()) return done({ result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' });
    if (chess.isStalemate()) return done({ result: '1/2-1/2', reason: 'stalemate' });
    if (chess.isThreefoldRepetition()) return done({ result: '1/2-1/2', reason: 'threefold repetition' });
    if (chess.isInsufficientMaterial()) return done({ result: '1/2-1/2', reason: 'insufficient material' });
    if (chess.isDrawByFiftyMoves()) return done({ result: '1/2-1/2', reason: 'fifty-move rule' });
    if (ply >= args.maxPlies) return done({ result: '1/2-1/2', reason: 'move limit' });

    const side = chess.turn();
    const asked = await askMove(engines[side], fen, uciMoves, clock, side, ply, claims, args);
    const loser = side === 'w' ? '0-1' : '1-0';
    if (asked.fault) return done({ result: loser, reason: asked.reason, fault: asked.fault, side });
    const text = asked.text;
    let move = null;
    if (/^[a-h][1-8][a-h][1-8][nbrq]?$/.test(text)) {
      try {
        move = chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
      } catch {
        move = null;
      }
    }
    if (!move) {
      const kind = text === 'NULL' || text === '' ? 'missing' : 'illegal';
      return done({ result: loser, reason: `${kind} move '${text}'`, fault: kind, side });
    }
    uciMoves.push(text);
  }
}

// The playLine of a game for the mating-line warnings: the position at a ply is built once.
function linePlayer(fen, moves) {
  const at = [new Chess(fen).fen()];
  const toMove = (m) => ({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
  return (ply, pv) => {
    for (let i = at.length; i <= ply; ++i) {
      const chess = new Chess(at[i - 1]);
      chess.move(toMove(moves[i - 1]));
      at.push(chess.fen());
    }
    const chess = new Chess(at[ply]);
    for (const m of pv) {
      try {
        chess.move(toMove(m));
      } catch {
        return { legal: false, checkmate: false };
      }
    }
    return { legal: true, checkmate: chess.isCheckmate() };
  };
}

function pgnOf(game, round, whiteName, blackName, fen) {
  const chess = new Chess(fen);
  chess.header('Event', 'Velkaro referee match', 'Round', String(round), 'White', whiteName, 'Black', blackName,
    'Result', game.result || '*', 'Termination', game.reason);
  if (fen !== new Chess().fen()) chess.header('FEN', fen, 'SetUp', '1');
  for (const m of game.moves || []) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
  return chess.pgn() + '\n';
}

async function main() {
  const args = parseArgs(process.argv, { tc: '2000+50', openings: join(here, 'openings.txt') });
  await runMatch(args, { playGame, pgnOf, linePlayer });
}

main().catch((err) => {
  console.log(`error: ${err.message}`);
  process.exit(2);
});
