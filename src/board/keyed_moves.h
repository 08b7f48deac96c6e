// Board-internal: the keyed piece moves that the capture and evasion generators share.
#pragma once

#include "board/attacks.h"
#include "board/movegen.h"

// Writes every move from `from` to the squares of to_set, keyed by capture_order for the man
// on each destination (victim 0 on an empty one).
template <Colour Us>
inline MoveWord* add_keyed_moves(MoveWord* list, int mover, Square from, Bitboard to_set) {
    const int base = capture_index<Us>(mover, 0);
    while (to_set) {
        Square to = pop_lsb(to_set);
        *list++ = MoveWord(capture_order[base + bt.board.piece_on[to]]) | make_move_code(from, to);
    }
    return list;
}

// The knight, bishop, rook and queen moves of Us onto targets, keyed, in that order of movers.
template <Colour Us>
inline MoveWord* add_piece_moves(MoveWord* list, Bitboard targets) {
    constexpr int Knight = piece_of<Us>(W_KNIGHT), Bishop = piece_of<Us>(W_LIGHT_BISHOP);
    constexpr int Rook = piece_of<Us>(W_ROOK), Queen = piece_of<Us>(W_QUEEN);
    for (Bitboard b = bt.board.piece_bb[Knight]; b;) {
        Square s = pop_lsb(b);
        list = add_keyed_moves<Us>(list, Knight, s, knight_attacks[s] & targets);
    }
    // Both bishop kinds share the light bishop's keys.
    for (Bitboard b = bt.board.piece_bb[Bishop] | bt.board.piece_bb[piece_of<Us>(W_DARK_BISHOP)]; b;) {
        Square s = pop_lsb(b);
        list = add_keyed_moves<Us>(list, Bishop, s, bishop_attacks(s) & targets);
    }
    for (Bitboard b = bt.board.piece_bb[Rook]; b;) {
        Square s = pop_lsb(b);
        list = add_keyed_moves<Us>(list, Rook, s, rook_attacks(s) & targets);
    }
    for (Bitboard b = bt.board.piece_bb[Queen]; b;) {
        Square s = pop_lsb(b);
        list = add_keyed_moves<Us>(list, Queen, s, queen_attacks(s) & targets);
    }
    return list;
}
