#!/usr/bin/env node
// A deliberately broken UCI engine for testing the referee: it answers the protocol but
// plays whatever its mode says. Modes: illegal (a move that is never legal at the start),
// null (bestmove NULL), silent (never answers go), crash (exits on go), slow (a legal move
// after 1.5 s, past a 1 s clock), castle-as-king (e1g1: in the Chess960 referee's self-test
// position a castling written as the king's move instead of the king taking its rook); and two
// that play the fool's mate from the start position with a false score: wrongmate (white,
// about to be mated, claims to mate in 2) and farmate (black claims a mate 301 moves away);
// and matelines, the fool's mate with black's true mate in 2 sent first with its right line,
// then as a mate in 1 (its line too long), with a line that ends without mate, one cut short
// and one illegal.
import { createInterface } from 'node:readline';

const mode = process.argv[2] || process.env.BROKEN_MODE || 'illegal';
const rl = createInterface({ input: process.stdin });
const say = (line) => process.stdout.write(line + '\n');
const foolsMate = ['f2f3', 'e7e5', 'g2g4', 'd8h4'];
let plies = 0;
rl.on('line', (line) => {
  if (line === 'uci') { say('id name broken'); say('uciok'); }
  else if (line === 'isready') say('readyok');
  else if (line === 'quit') process.exit(0);
  else if (line.startsWith('position')) plies = (line.split(' moves ')[1] || '').split(' ').filter(Boolean).length;
  else if (line.startsWith('go')) {
    const white = plies % 2 === 0;
    if (mode === 'wrongmate' || mode === 'farmate') {
      const mate = mode === 'wrongmate' ? (white ? 2 : 1) : (white ? -1 : 301);
      say(`info depth 1 score mate ${mate} pv ${foolsMate[plies]}`);
      say(`bestmove ${foolsMate[plies]}`);
    } else if (mode === 'matelines') {
      if (plies === 1)
        for (const [mate, pv] of [[2, 'e7e5 g2g4 d8h4'], [1, 'e7e5 g2g4 d8h4'], [2, 'e7e5 g2g4 d8g5'], [2, 'e7e5'],
          [2, 'e7e5 g2g4 d8h3']])
          say(`info depth 3 score mate ${mate} pv ${pv}`);
      say(`bestmove ${foolsMate[plies]}`);
    } else if (mode === 'illegal') say('bestmove e2e5');
    else if (mode === 'null') say('bestmove NULL');
    else if (mode === 'crash') process.exit(3);
    else if (mode === 'slow') setTimeout(() => say('bestmove e2e4'), 1500);
    else if (mode === 'castle-as-king') say('bestmove e1g1');
  }
});
