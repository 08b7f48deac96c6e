// The attack, king-blocker and checker sets of the current record, and the pinner tables,
// computed from the board without any scoring.
#include "board/attacks.h"
#include "eval/evaluate.h"

namespace {
constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_B = FILE_A << 1;
constexpr Bitboard FILE_G = FILE_A << 6;
constexpr Bitboard FILE_H = FILE_A << 7;

// Slider directions by lane: rank or file step for rooks, then the two diagonal steps. Shifted
// up, the lanes step north, east, north-east and north-west; shifted down, the opposites. A
// step's mask drops the squares it could only reach by wrapping round the board's edge.
constexpr Lanes SLIDE = {8, 1, 9, 7};
constexpr Lanes SLIDE_UP_MASK = {~0ull, ~FILE_A, ~FILE_A, ~FILE_H};
constexpr Lanes SLIDE_DOWN_MASK = {~0ull, ~FILE_H, ~FILE_H, ~FILE_A};
// The eight knight jumps, four up and four down.
constexpr Lanes JUMP = {17, 15, 10, 6};
constexpr Lanes JUMP_UP_MASK = {~FILE_A, ~FILE_H, ~(FILE_A | FILE_B), ~(FILE_G | FILE_H)};
constexpr Lanes JUMP_DOWN_MASK = {~FILE_H, ~FILE_A, ~(FILE_G | FILE_H), ~(FILE_A | FILE_B)};

// Every square attacked by the rook movers `straight`, the bishop movers `diagonal` and the
// knights: each slider direction is flooded through the empty squares in three doubling
// steps, so the cost does not depend on how many men there are.
inline Bitboard piece_attacks(Bitboard straight, Bitboard diagonal, Bitboard knights, Bitboard empty) {
    const Lanes from = {straight, straight, diagonal, diagonal};
    Lanes up = from, down = from;
    Lanes open_up = SLIDE_UP_MASK & empty, open_down = SLIDE_DOWN_MASK & empty;
    up |= open_up & (up << SLIDE);
    down |= open_down & (down >> SLIDE);
    open_up &= open_up << SLIDE;
    open_down &= open_down >> SLIDE;
    up |= open_up & (up << 2 * SLIDE);
    down |= open_down & (down >> 2 * SLIDE);
    open_up &= open_up << 2 * SLIDE;
    open_down &= open_down >> 2 * SLIDE;
    up |= open_up & (up << 4 * SLIDE);
    down |= open_down & (down >> 4 * SLIDE);
    const Lanes jumpers = {knights, knights, knights, knights};
    const Lanes a = ((up << SLIDE) & SLIDE_UP_MASK) | ((down >> SLIDE) & SLIDE_DOWN_MASK)
                    | ((jumpers << JUMP) & JUMP_UP_MASK) | ((jumpers >> JUMP) & JUMP_DOWN_MASK);
    return a[0] | a[1] | a[2] | a[3];
}

// Attacks, blockers of the enemy king and checkers of side Us's pieces (pawns and king apart).
template <Colour Us>
inline void piece_sets(Bitboard& attacks, Bitboard& blockers, Bitboard& checkers, uint8_t* pinner) {
    const Bitboard* const bb = bt.board.piece_bb + (Us == WHITE ? 0 : 8);
    const Square ek = king_square<opposite(Us)>();
    const Bitboard occupied = bt.board.occupied;
    const Bitboard straight = bb[W_ROOK] | bb[W_QUEEN];
    const Bitboard diagonal = bb[W_LIGHT_BISHOP] | bb[W_DARK_BISHOP] | bb[W_QUEEN];
    const Bitboard knights = bb[W_KNIGHT];

    attacks |= piece_attacks(straight, diagonal, knights, ~occupied);

    checkers |= knight_attacks[ek] & knights;
    // A slider on an empty-board line with the enemy king checks when nothing stands between
    // them, and pins the man between them when he stands there alone.
    for (Bitboard b = (rook_rays[ek] & straight) | (bishop_rays[ek] & diagonal); b;) {
        const Square s = pop_lsb(b);
        const Bitboard between = evasion_targets[ek][s] & occupied & ~(1ull << s);
        if (!between) checkers |= 1ull << s;
        else if (!(between & (between - 1))) {
            blockers |= between;
            pinner[lsb(between)] = uint8_t(s);
        }
    }
}
}  // namespace

void compute_attack_info() {
    PlyState& rec = *bt.cur;
    const Square wk = bt.board.white_king_sq, bk = bt.board.black_king_sq;
    const Bitboard wp = bt.board.piece_bb[W_PAWN], bp = bt.board.piece_bb[B_PAWN];
    Bitboard white_attacks = ((wp & ~FILE_A) << 7) | ((wp & ~FILE_H) << 9);
    Bitboard black_attacks = ((bp & ~FILE_A) >> 9) | ((bp & ~FILE_H) >> 7);
    Bitboard black_checkers = black_pawn_attacks[bk] & wp;
    Bitboard white_checkers = white_pawn_attacks[wk] & bp;
    Bitboard black_blockers = 0, white_blockers = 0;

    piece_sets<WHITE>(white_attacks, black_blockers, black_checkers, bt.black_king_pinner);
    piece_sets<BLACK>(black_attacks, white_blockers, white_checkers, bt.white_king_pinner);

    white_attacks |= king_attacks[wk];
    black_attacks |= king_attacks[bk];
    if (king_attacks[wk] & square_bit[bk]) {
        black_checkers |= square_bit[wk];
        white_checkers |= square_bit[bk];
    }
    rec.white_attacks = white_attacks;
    rec.black_attacks = black_attacks;
    rec.black_king_blockers = black_blockers;
    rec.white_king_blockers = white_blockers;
    rec.white_king_checkers = white_checkers;
    rec.black_king_checkers = black_checkers;
}
