// Castling geometry of the game: where the kings and the rooks of the four rights start, and
// what each castling needs. Standard chess has the kings on e1 and e8 and the rooks in the
// corners; in Chess960 they may start on any file of their first rank. Either way the king ends
// on the g- or c-file and its rook beside it on the f- or d-file. The set-up fills these tables
// once per position; make, the generators and the move tests only read them.
#pragma once

#include <cstdint>

#include "board/types.h"

// Rights by index: 0 white king side, 1 white queen side, 2 black king side, 3 black queen side;
// the right's bit in the castling byte is 1 << index.
inline uint8_t castle_king_home[2] = {E1, E8};          // by colour
inline uint8_t castle_rook_home[4] = {H1, A1, H8, A8};  // by right
// Squares that must be empty for the castling, its king and rook aside.
inline Bitboard castle_empty[4];
// Squares the king crosses or lands on, which must not be attacked. Its own square is left out:
// castling is offered only when the side is not in check.
inline Bitboard castle_safe[4];
// Rights that survive a move from or to each square.
inline uint8_t castle_mask[64];
// Key of each rights value: zobrist_castle, with the rook's file key for each right whose rook
// does not start in its corner. Linear in the four rights like zobrist_castle.
inline uint64_t castle_key[16];
// A right held at the set-up has its king or rook off the standard squares. Only then does the
// checking-move generator offer castling that gives check; standard chess keeps the checking
// moves it always had.
inline bool chess960_castling = false;

// Index of Us's right for a king arriving on king_to (the g- or c-file of Us's first rank).
template <Colour Us> constexpr int castle_index(Square king_to) {
    return (Us == WHITE ? 0 : 2) + (file_of(king_to) == 2 ? 1 : 0);
}
// Where the king and the rook of right i end.
constexpr Square castle_king_dest(int i) { return make_square(i & 1 ? 2 : 6, i < 2 ? 0 : 7); }
constexpr Square castle_rook_dest(int i) { return make_square(i & 1 ? 3 : 5, i < 2 ? 0 : 7); }

// Can the side to move castle with right i now: held, the squares between clear and the king's path not in
// their_attacks? The side must not be in check.
inline bool can_castle(int i, uint8_t rights, Bitboard their_attacks) {
    return (rights >> i & 1) && !(bt.board.occupied & castle_empty[i]) && !(their_attacks & castle_safe[i]);
}

// Fills the tables from the kings' first squares (by colour) and the rooks' (by right); rights
// are the rights the position holds. A right whose men are not where it says is the set-up's to
// drop; its tables are still safe to read.
void set_castling(uint8_t rights, const Square king_home[2], const Square rook_home[4]);
// The standard geometry: kings on e1 and e8, rooks in the corners.
void set_standard_castling();
