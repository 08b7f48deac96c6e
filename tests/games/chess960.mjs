// Plays refereed Chess960 games between two UCI engines with real clocks.
//
//   node chess960.mjs --engine1 ./velkaro --engine2 /usr/games/stockfish --games 4 \
//       --tc 2000+30 --option2 "Skill Level=0" --pgn games.pgn [--require-clean]
//
// Both engines get UCI_Chess960 true. The games start from the positions of chess960.txt (each
// played with both colours). Every bestmove is checked against the Chess960 rules, castling
// only as the king taking its own rook; an illegal or missing move, a loss on time (over the
// clock by more than 50 ms), a crash, a hang or an impossible mate score is a fault. The last
// line is a summary of results and faults, from the first engine's point of view.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Chess, normalizeMove } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSanAndPlay } from 'chessops/san';
import { parseUci } from 'chessops/util';
import { askMove, parseArgs, runMatch } from './referee.mjs';

const here = dirname(fileURLToPath(import.meta.url));

function positionOf(fen) {
  const setup = parseFen(fen);
  if (setup.isErr) throw new Error(`bad FEN ${fen}`);
  const pos = Chess.fromSetup(setup.unwrap());
  if (pos.isErr) throw new Error(`illegal position ${fen}`);
  return pos.unwrap();
}

// The position without its move counters, for repetitions.
const placeKey = (pos) => makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');

// Plays one game; returns { result, reason, moves (UCI), sans, plies, claims, fault, side ('w' or 'b') }.
async function playGame(white, black, fen, args) {
  const pos = positionOf(fen);
  const uciMoves = [];
  const sans = [];
  const seen = new Map([[placeKey(pos), 1]]);
  const clock = { w: args.baseMs, b: args.baseMs };
  const engines = { w: white, b: black };
  const claims = [];
  const done = (r) => ({ ...r, moves: uciMoves, sans, plies: uciMoves.length, claims });
  for (const e of [white, black]) {
    e.send('ucinewgame');
    if (!(await e.ready())) return done({ result: null, reason: 'no readyok', fault: e.exited ? 'crash' : 'hang', side: e === white ? 'w' : 'b' });
  }
  for (let ply = 0; ; ++ply) {
    if (pos.isCheckmate()) return done({ result: pos.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' });
    if (pos.isStalemate()) return done({ result: '1/2-1/2', reason: 'stalemate' });
    if (seen.get(placeKey(pos)) >= 3) return done({ result: '1/2-1/2', reason: 'threefold repetition' });
    if (pos.isInsufficientMaterial()) return done({ result: '1/2-1/2', reason: 'insufficient material' });
    if (pos.halfmoves >= 100) return done({ result: '1/2-1/2', reason: 'fifty-move rule' });
    if (ply >= args.maxPlies) return done({ result: '1/2-1/2', reason: 'move limit' });

    const side = pos.turn === 'white' ? 'w' : 'b';
    const asked = await askMove(engines[side], fen, uciMoves, clock, side, ply, claims, args);
    const loser = side === 'w' ? '0-1' : '1-0';
    if (asked.fault) return done({ result: loser, reason: asked.reason, fault: asked.fault, side });
    const text = asked.text;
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

// The playLine of a game for the mating-line warnings: the position at a ply is built once.
function linePlayer(fen, moves) {
  const at = [positionOf(fen)];
  // A legal move of pos by its UCI text (castling as the king taking its rook), or undefined.
  const legalMove = (pos, text) => {
    const move = /^[a-h][1-8][a-h][1-8][nbrq]?$/.test(text) ? parseUci(text) : undefined;
    return move && pos.isLegal(move) && normalizeMove(pos, move).to === move.to ? move : undefined;
  };
  return (ply, pv) => {
    for (let i = at.length; i <= ply; ++i) {
      const pos = at[i - 1].clone();
      pos.play(parseUci(moves[i - 1]));
      at.push(pos);
    }
    const pos = at[ply].clone();
    for (const text of pv) {
      const move = legalMove(pos, text);
      if (!move) return { legal: false, checkmate: false };
      pos.play(move);
    }
    return { legal: true, checkmate: pos.isCheckmate() };
  };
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
  const args = parseArgs(process.argv, { tc: '2000+30', openings: join(here, 'chess960.txt') });
  for (const list of [args.option1, args.option2]) list.unshift('UCI_Chess960=true');
  for (const fen of readFileSync(args.openings, 'utf8').split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#')))
    positionOf(fen);
  const gameNote = (game) => `, ${game.sans.filter((s) => s.startsWith('O-O')).length} castlings`;
  await runMatch(args, { playGame, pgnOf, gameNote, linePlayer });
}

main().catch((err) => {
  console.log(`error: ${err.message}`);
  process.exit(2);
});
