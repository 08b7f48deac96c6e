// Legal move counting by sets: king steps onto unattacked squares, every other man's reach
// onto the squares that answer a check (all but its own men otherwise), a pinned man kept on
// its pin line, and en passant and castling taken from the generators' own rules and each
// tried on the board as it would stand after the move.
#include "board/legal_count.h"

#include "board/attacks.h"
#include "board/castling.h"
#include "board/make_move.h"
#include "board/movegen.h"

namespace {
constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;

template <Colour Us> constexpr Bitboard forward(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
template <Colour Us> inline Bitboard men(int white_code) { return bt.board.piece_bb[piece_of<Us>(white_code)]; }
template <Colour Us> inline Bitboard straight_sliders() { return men<Us>(W_ROOK) | men<Us>(W_QUEEN); }
template <Colour Us> inline Bitboard diagonal_sliders() {
    return men<Us>(W_LIGHT_BISHOP) | men<Us>(W_DARK_BISHOP) | men<Us>(W_QUEEN);
}

// The whole line through two squares that share one.
inline Bitboard line_through(Square a, Square b) { return sliding_attacks[line_kind[a][b]][a][0] | square_bit[a]; }

// Moves of the pawns in `pawns` onto targets, a promotion counting once for each man it makes.
template <Colour Us>
inline int pawn_move_count(Bitboard pawns, Bitboard targets) {
    constexpr Bitboard Last = relative_rank_mask<Us>(7);
    const Bitboard empty = ~bt.board.occupied;
    const Bitboard enemies = enemy_men<Us>() & targets;
    const Bitboard single = forward<Us>(pawns) & empty;
    const Bitboard pushes = single & targets;
    const Bitboard doubles = forward<Us>(single & relative_rank_mask<Us>(2)) & empty & targets;
    const Bitboard left = (Us == WHITE ? (pawns & ~FILE_A) << 7 : (pawns & ~FILE_A) >> 9) & enemies;
    const Bitboard right = (Us == WHITE ? (pawns & ~FILE_H) << 9 : (pawns & ~FILE_H) >> 7) & enemies;
    return popcount(pushes & ~Last) + popcount(left & ~Last) + popcount(right & ~Last) + popcount(doubles)
           + 4 * (popcount(pushes & Last) + popcount(left & Last) + popcount(right & Last));
}

// En passant captures that leave Us's king unattacked. The capture empties two squares of one
// rank at once, which no pin test sees, so each is tried on the occupancy it leaves.
template <Colour Us>
inline int en_passant_count() {
    constexpr Colour Them = opposite(Us);
    const Square e = bt.cur->ep_square;
    // The rank test keeps a stray en passant square from indexing off the board.
    if (!e || rank_of(e) != (Us == WHITE ? 5 : 2)) return 0;
    const Square k = king_square<Us>();
    const Square taken = e ^ 8;
    const Bitboard straight = straight_sliders<Them>(), diagonal = diagonal_sliders<Them>();
    const Bitboard jumpers = (knight_attacks[k] & men<Them>(W_KNIGHT))
                             | ((Us == WHITE ? white_pawn_attacks[k] : black_pawn_attacks[k]) & men<Them>(W_PAWN)
                                & ~square_bit[taken]);
    int n = 0;
    // Own pawns that attack e stand where an enemy pawn on e would attack.
    for (Bitboard b = (Us == WHITE ? black_pawn_attacks[e] : white_pawn_attacks[e]) & men<Us>(W_PAWN); b;) {
        const Square from = pop_lsb(b);
        const Lanes change = occupancy_bits[from] ^ occupancy_bits[e] ^ occupancy_bits[taken];
        flip_occupancy(change);
        const bool attacked = (rook_attacks(k) & straight) || (bishop_attacks(k) & diagonal);
        flip_occupancy(change);
        n += !attacked && !jumpers;
    }
    return n;
}

// Castling moves of the generator that leave Us's king unattacked. The generator has checked
// the king's path on the board before the move; what the move changes is its first rank, where
// in Chess960 the rook may have screened the king's destination from an enemy rook or queen.
template <Colour Us>
inline int castling_count() {
    MoveWord castles[4];
    MoveWord* const end = gen_castles<Us>(castles);
    int n = 0;
    for (MoveWord* p = castles; p != end; ++p) {
        const Square from = move_from(*p), to = move_to(*p);
        const int i = castle_index<Us>(to);
        // Only the king's and the rook's first squares are occupied before, only their last after.
        const Lanes change = occupancy_bits[from] ^ occupancy_bits[to] ^ occupancy_bits[castle_rook_home[i]]
                             ^ occupancy_bits[castle_rook_dest(i)];
        flip_occupancy(change);
        n += !(rook_attacks(to) & straight_sliders<opposite(Us)>());
        flip_occupancy(change);
    }
    return n;
}
}  // namespace

template <Colour Us>
int count_legal_moves() {
    constexpr Colour Them = opposite(Us);
    const PlyState& rec = *bt.cur;
    const Square k = king_square<Us>();
    const Bitboard own = own_men<Us>();
    const Bitboard checkers = checkers_of<Us>(rec);
    const Bitboard their_attacks = attacks_of<Them>(rec);

    Bitboard steps = king_attacks[k] & ~own & ~their_attacks;
    // A slider's check also reaches the square behind the king; a pawn's closes no line.
    for (Bitboard b = checkers; b;) {
        const Square c = pop_lsb(b);
        if (bt.board.piece_on[c] != piece_of<Them>(W_PAWN)) steps &= king_escapes[k][c];
    }
    int n = popcount(steps);
    if (checkers & (checkers - 1)) return n;  // double check: only the king moves

    // In check, only a capture of the checker or a block answers it, and a pinned man can do
    // neither; otherwise a pinned man keeps to its pin line.
    const Bitboard targets = checkers ? evasion_targets[k][lsb(checkers)] : ~own;
    const Bitboard pinned = blockers_of<Us>(rec) & own;
    const Bitboard movable = checkers ? ~pinned : ~0ull;
    auto reach = [&](Square s) { return pinned & square_bit[s] ? targets & line_through(k, s) : targets; };

    for (Bitboard b = men<Us>(W_KNIGHT) & ~pinned; b;) n += popcount(knight_attacks[pop_lsb(b)] & targets);
    for (Bitboard b = (men<Us>(W_LIGHT_BISHOP) | men<Us>(W_DARK_BISHOP)) & movable; b;) {
        const Square s = pop_lsb(b);
        n += popcount(bishop_attacks(s) & reach(s));
    }
    for (Bitboard b = men<Us>(W_ROOK) & movable; b;) {
        const Square s = pop_lsb(b);
        n += popcount(rook_attacks(s) & reach(s));
    }
    for (Bitboard b = men<Us>(W_QUEEN) & movable; b;) {
        const Square s = pop_lsb(b);
        n += popcount(queen_attacks(s) & reach(s));
    }
    const Bitboard pawns = men<Us>(W_PAWN);
    n += pawn_move_count<Us>(pawns & ~pinned, targets);
    for (Bitboard b = pawns & pinned & movable; b;) {
        const Square s = pop_lsb(b);
        n += pawn_move_count<Us>(square_bit[s], targets & line_through(k, s));
    }
    n += en_passant_count<Us>();
    if (!checkers) n += castling_count<Us>();
    return n;
}

template int count_legal_moves<WHITE>();
template int count_legal_moves<BLACK>();
