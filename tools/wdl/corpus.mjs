// The chess side of the WDL fit (tools/wdl/fit.py runs it; it needs tests/games' chess.js):
//
//   node corpus.mjs openings COUNT SEED        candidate openings, one FEN a line
//   node corpus.mjs positions SEED PER_GAME SKIP FILE.pgn...
//                                              sampled positions of the games, one JSON a line
//
// The openings are COUNT distinct positions after four random legal plies from the start,
// drawn with a seeded generator. The positions are up to PER_GAME a game, drawn by a generator
// seeded from SEED and the game's file and round, among those after the game's first SKIP plies
// that are neither in check nor over; each carries its FEN, the material left and the game's
// result from the side to move's view. Games that ended on a
// fault (time, crash, illegal move) or by the move limit give none.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../tests/games/package.json'));
const { Chess } = require('chess.js');

// mulberry32: a small seeded generator, the same draws on every machine.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function hashText(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; ++i) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return h >>> 0;
}

function openings(count, seed) {
  const random = generator(seed);
  const seen = new Set();
  const out = [];
  for (let tries = 0; out.length < count && tries < count * 100; ++tries) {
    const chess = new Chess();
    for (let ply = 0; ply < 4; ++ply) {
      const moves = chess.moves();
      chess.move(moves[Math.floor(random() * moves.length)]);
    }
    const fen = chess.fen();
    if (chess.inCheck() || seen.has(fen)) continue;
    seen.add(fen);
    out.push(fen);
  }
  return out;
}

// Non-king material in pawn units: P 1, N and B 3, R 5, Q 9.
function material(chess) {
  const value = { p: 1, n: 3, b: 3, r: 5, q: 9, k: 0 };
  let sum = 0;
  for (const row of chess.board()) for (const sq of row) if (sq) sum += value[sq.type];
  return sum;
}

const CLEAN_ENDS = new Set(['checkmate', 'stalemate', 'threefold repetition', 'insufficient material', 'fifty-move rule']);

function positions(seed, perGame, skip, files) {
  for (const file of files) {
    const games = readFileSync(file, 'utf8').split(/\n(?=\[Event )/).filter((g) => g.trim());
    for (const text of games) {
      const chess = new Chess();
      chess.loadPgn(text);
      const headers = chess.getHeaders();
      const result = headers.Result;
      if (!CLEAN_ENDS.has(headers.Termination) || !['1-0', '0-1', '1/2-1/2'].includes(result)) continue;
      const history = chess.history();
      const replay = new Chess(headers.FEN || new Chess().fen());
      const candidates = [];
      for (let ply = 0; ply < history.length; ++ply) {
        if (ply >= skip && !replay.inCheck() && !replay.isGameOver()) {
          candidates.push({ ply, fen: replay.fen(), stm: replay.turn(), material: material(replay) });
        }
        replay.move(history[ply]);
      }
      const game = `${basename(file, '.pgn')}#${headers.Round}`;
      const random = generator(hashText(game) ^ seed);
      for (let i = candidates.length - 1; i > 0; --i) {
        const j = Math.floor(random() * (i + 1));
        [candidates[i], candidates[j]] = [candidates[j], candidates[i]];
      }
      for (const c of candidates.slice(0, perGame).sort((x, y) => x.ply - y.ply)) {
        const white = result === '1-0' ? 1 : result === '0-1' ? -1 : 0;
        console.log(JSON.stringify({
          game, white: headers.White, black: headers.Black, ply: c.ply, fen: c.fen, material: c.material,
          result: c.stm === 'w' ? white : -white,
        }));
      }
    }
  }
}

const [command, ...rest] = process.argv.slice(2);
if (command === 'openings') {
  for (const fen of openings(parseInt(rest[0], 10), parseInt(rest[1], 10))) console.log(fen);
} else if (command === 'positions') {
  positions(parseInt(rest[0], 10), parseInt(rest[1], 10), parseInt(rest[2], 10), rest.slice(3));
} else {
  console.error('usage: corpus.mjs openings COUNT SEED | positions SEED PER_GAME SKIP FILE.pgn...');
  process.exit(2);
}
