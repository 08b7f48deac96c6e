// The attack, king-blocker and checker sets of the current record, and the pinner tables,
// computed from the board without any scoring.
#include "board/attacks.h"
#include "eval/evaluate.h"

namespace {
constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;

// Attacks, blockers of the enemy king and checkers of side Us's pieces (pawns and king apart).
template <Colour Us>
inline void piece_sets(Bitboard& attacks, Bitboard& blockers, Bitboard& checkers, uint8_t* pinner) {
    const Square ek = Us == WHITE ? board.black_king_sq : board.white_king_sq;
    const Bitboard king_bit = square_bit[ek];
    const Bitboard occupied = board.occupied;

    // A slider on a line with the king sees the lone man between them from both ends.
    auto pin = [&](Square s, Bitboard slider_attacks, Bitboard king_attacks_same_kind) {
        Bitboard x = slider_attacks & king_attacks_same_kind & occupied;
        if (x) {
            blockers |= x;
            pinner[lsb(x)] = uint8_t(s);
        }
    };
    for (Bitboard b = board.piece_bb[piece_of<Us>(W_QUEEN)]; b;) {
        Square s = pop_lsb(b);
        const Bitboard r = rook_attacks(s), d = bishop_attacks(s);
        if (bishop_rays[s] & king_bit) pin(s, d, bishop_attacks(ek));
        else if (rook_rays[s] & king_bit) pin(s, r, rook_attacks(ek));
        attacks |= r | d;
        if ((r | d) & king_bit) checkers |= square_bit[s];
    }
    for (Bitboard b = board.piece_bb[piece_of<Us>(W_ROOK)]; b;) {
        Square s = pop_lsb(b);
        const Bitboard r = rook_attacks(s);
        if (rook_rays[s] & king_bit) pin(s, r, rook_attacks(ek));
        attacks |= r;
        if (r & king_bit) checkers |= square_bit[s];
    }
    for (Bitboard b = board.piece_bb[piece_of<Us>(W_LIGHT_BISHOP)] | board.piece_bb[piece_of<Us>(W_DARK_BISHOP)]; b;) {
        Square s = pop_lsb(b);
        const Bitboard d = bishop_attacks(s);
        if (bishop_rays[s] & king_bit) pin(s, d, bishop_attacks(ek));
        attacks |= d;
        if (d & king_bit) checkers |= square_bit[s];
    }
    for (Bitboard b = board.piece_bb[piece_of<Us>(W_KNIGHT)]; b;) {
        Square s = pop_lsb(b);
        attacks |= knight_attacks[s];
        if (knight_attacks[s] & king_bit) checkers |= square_bit[s];
    }
}
}  // namespace

void compute_attack_info() {
    PlyState& st = *cur;
    const Square wk = board.white_king_sq, bk = board.black_king_sq;
    const Bitboard wp = board.piece_bb[W_PAWN], bp = board.piece_bb[B_PAWN];
    Bitboard white_attacks = ((wp & ~FILE_A) << 7) | ((wp & ~FILE_H) << 9);
    Bitboard black_attacks = ((bp & ~FILE_A) >> 9) | ((bp & ~FILE_H) >> 7);
    Bitboard black_checkers = black_pawn_attacks[bk] & wp;
    Bitboard white_checkers = white_pawn_attacks[wk] & bp;
    Bitboard black_blockers = 0, white_blockers = 0;

    piece_sets<WHITE>(white_attacks, black_blockers, black_checkers, black_king_pinner);
    piece_sets<BLACK>(black_attacks, white_blockers, white_checkers, white_king_pinner);

    white_attacks |= king_attacks[wk];
    black_attacks |= king_attacks[bk];
    if (king_attacks[wk] & square_bit[bk]) {
        black_checkers |= square_bit[wk];
        white_checkers |= square_bit[bk];
    }
    st.white_attacks = white_attacks;
    st.black_attacks = black_attacks;
    st.black_king_blockers = black_blockers;
    st.white_king_blockers = white_blockers;
    st.white_king_checkers = white_checkers;
    st.black_king_checkers = black_checkers;
}
