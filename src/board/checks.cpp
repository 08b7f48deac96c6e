// Checking moves: discovered checks by men that block an own slider's line to the enemy king,
// direct pawn captures, direct piece checks that survive the exchange test, and checking pawn
// pushes. The moves carry no ordering key.
#include "board/attacks.h"
#include "board/castling.h"
#include "board/movegen.h"
#include "board/see.h"

namespace {
constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;

inline Bitboard file_attack(Square s) { return file_attacks[s][(bt.board.occ_files >> (shift_file[s] & 63)) & 63]; }

inline MoveWord* add_moves(MoveWord* list, Square from, Bitboard to_set) {
    while (to_set) *list++ = make_move_code(from, pop_lsb(to_set));
    return list;
}

// Does Us's castling with right i give check to the king on ek? Only the rook can give it, and
// off Us's first rank only straight along its file: every line from a square of that rank to a
// king elsewhere ends on the rank, so the men leaving it uncover nothing. A king on that rank is
// looked at along the rank with the men already moved.
template <Colour Us>
inline bool castling_checks(int i, Square ek) {
    const Square k = king_square<Us>();
    const Square r = castle_rook_home[i], rd = castle_rook_dest(i);
    const Bitboard occupied = (bt.board.occupied ^ square_bit[k] ^ square_bit[r]) | square_bit[castle_king_dest(i)] | square_bit[rd];
    if (rank_of(ek) == rank_of(rd)) {
        const Bitboard heavy = (bt.board.piece_bb[piece_of<Us>(W_ROOK)] & square_clear[r]) | square_bit[rd]
                               | bt.board.piece_bb[piece_of<Us>(W_QUEEN)];
        return (rank_attacks[ek][(occupied >> (shift_rank[ek] & 63)) & 63] & heavy) != 0;
    }
    return file_of(ek) == file_of(rd) && !(evasion_targets[ek][rd] & square_clear[rd] & occupied);
}

// Moves from `from` onto to_set that pass the exchange test.
template <Colour Us>
inline MoveWord* add_tested(MoveWord* list, Square from, Bitboard to_set) {
    while (to_set) {
        Move m = make_move_code(from, pop_lsb(to_set));
        if (see<Us>(m)) *list++ = m;
    }
    return list;
}

// Discovered checks: any move of a man of Us that blocks an own slider's line to the enemy king
// on ek, off that line onto allowed, written untested.
template <Colour Us>
MoveWord* discovered_checks(MoveWord* list, Square ek, Bitboard allowed, Bitboard blockers) {
    constexpr int Up = Us == WHITE ? 8 : -8;
    constexpr int Left = Us == WHITE ? 7 : -9, Right = Us == WHITE ? 9 : -7;
    const Bitboard enemies = enemy_men<Us>();
    const Bitboard their_attacks = attacks_of<opposite(Us)>(*bt.cur);
    for (Bitboard b = blockers & own_men<Us>(); b;) {
        Square u = pop_lsb(b);
        switch (bt.board.piece_on[u] & 7) {
        case W_PAWN:
            // A pawn on its seventh rank would promote; promotions are not checking moves here.
            if (square_bit[u] & relative_rank_mask<Us>(6)) break;
            if (file_of(u) != file_of(ek) && !bt.board.piece_on[u + Up]) {
                *list++ = make_move_code(u, u + Up);
                if ((square_bit[u] & relative_rank_mask<Us>(1)) && !bt.board.piece_on[u + 2 * Up])
                    *list++ = make_move_code(u, u + 2 * Up);
            }
            if (file_of(u) != 7 && (enemies & allowed & square_bit[u + Right])) *list++ = make_move_code(u, u + Right);
            if (file_of(u) != 0 && (enemies & allowed & square_bit[u + Left])) *list++ = make_move_code(u, u + Left);
            break;
        case W_KNIGHT:
            list = add_moves(list, u, knight_attacks[u] & allowed);
            break;
        case W_KING: {
            const bool straight = rank_of(u) == rank_of(ek) || file_of(u) == file_of(ek);
            list = add_moves(list, u, king_attacks[u] & allowed & ~their_attacks
                                          & (straight ? not_rook_rays[ek] : not_bishop_rays[ek]));
            break;
        }
        case W_LIGHT_BISHOP:
        case W_DARK_BISHOP:
            list = add_moves(list, u, bishop_attacks(u) & allowed);
            break;
        case W_ROOK:
            list = add_moves(list, u, rook_attacks(u) & allowed);
            break;
        default:    // a queen moving off the line still covers it
            break;
        }
    }
    return list;
}

// Pawn captures onto allowed enemy men from which the pawn checks the king on ek.
template <Colour Us>
MoveWord* pawn_capture_checks(MoveWord* list, Square ek, Bitboard allowed) {
    constexpr int Left = Us == WHITE ? 7 : -9, Right = Us == WHITE ? 9 : -7;
    const Bitboard pawn_check_squares = Us == WHITE ? black_pawn_attacks[ek] : white_pawn_attacks[ek];
    const Bitboard dest = pawn_check_squares & enemy_men<Us>() & allowed;
    const Bitboard capturers = bt.board.piece_bb[piece_of<Us>(W_PAWN)] & ~relative_rank_mask<Us>(6);
    auto shift = [](Bitboard x, int d) { return d > 0 ? x << d : x >> -d; };
    auto pawn_captures = [&](int d, Bitboard from_files) {
        for (Bitboard to_set = shift(capturers & from_files, d) & dest; to_set;) {
            Square to = pop_lsb(to_set);
            *list++ = make_move_code(to - d, to);
        }
    };
    pawn_captures(Left, ~FILE_A);
    pawn_captures(Right, ~FILE_H);
    return list;
}

// Direct checks by the queens, rooks, bishops and knights of Us onto allowed that pass the
// exchange test, skipping squares guarded by an enemy pawn (or, for the heavy pieces, a
// knight) that is free to take: one not among blockers.
template <Colour Us>
MoveWord* piece_checks(MoveWord* list, Square ek, Bitboard allowed, Bitboard blockers) {
    constexpr Colour Them = opposite(Us);
    const Bitboard their_pawns = bt.board.piece_bb[piece_of<Them>(W_PAWN)] & ~blockers;
    const Bitboard pawn_guard = Us == WHITE
        ? ((their_pawns & ~FILE_A) >> 9) | ((their_pawns & ~FILE_H) >> 7)
        : ((their_pawns & ~FILE_A) << 7) | ((their_pawns & ~FILE_H) << 9);
    Bitboard knight_guard = 0;
    for (Bitboard n = bt.board.piece_bb[piece_of<Them>(W_KNIGHT)] & ~blockers; n;) knight_guard |= knight_attacks[pop_lsb(n)];
    const Bitboard rook_lines = rook_attacks(ek), bishop_lines = bishop_attacks(ek);
    const Bitboard light_safe = allowed & ~pawn_guard;
    const Bitboard heavy_safe = light_safe & ~knight_guard;
    for (Bitboard b = bt.board.piece_bb[piece_of<Us>(W_QUEEN)]; b;) {
        Square s = pop_lsb(b);
        list = add_tested<Us>(list, s, (rook_attacks(s) | bishop_attacks(s)) & (rook_lines | bishop_lines) & heavy_safe);
    }
    for (Bitboard b = bt.board.piece_bb[piece_of<Us>(W_ROOK)]; b;) {
        Square s = pop_lsb(b);
        list = add_tested<Us>(list, s, rook_attacks(s) & rook_lines & heavy_safe);
    }
    for (Bitboard b = bt.board.piece_bb[piece_of<Us>(W_LIGHT_BISHOP)] | bt.board.piece_bb[piece_of<Us>(W_DARK_BISHOP)]; b;) {
        Square s = pop_lsb(b);
        list = add_tested<Us>(list, s, bishop_attacks(s) & bishop_lines & light_safe);
    }
    for (Bitboard b = bt.board.piece_bb[piece_of<Us>(W_KNIGHT)]; b;) {
        Square s = pop_lsb(b);
        list = add_tested<Us>(list, s, knight_attacks[s] & knight_attacks[ek] & light_safe);
    }
    return list;
}

// Pawn pushes of Us onto an empty square from which the pawn checks the king on ek, when Us
// covers that square (or a rook or queen behind the pawn will) and the push passes the
// exchange test.
template <Colour Us>
MoveWord* pawn_push_checks(MoveWord* list, Square ek) {
    constexpr int Up = Us == WHITE ? 8 : -8;
    constexpr int Left = Us == WHITE ? 7 : -9, Right = Us == WHITE ? 9 : -7;
    constexpr int Pawn = piece_of<Us>(W_PAWN);
    const int kr = relative_rank<Us>(ek);    // king's rank seen from Us
    if (kr < 3) return list;
    const Bitboard own_attacks = attacks_of<Us>(*bt.cur);
    const Bitboard heavy = bt.board.piece_bb[piece_of<Us>(W_ROOK)] | bt.board.piece_bb[piece_of<Us>(W_QUEEN)];
    // First the square towards the h-file side of the king's front, then the other.
    const int deltas[2] = {-Left, -Right};
    const bool allowed_side[2] = {file_of(ek) != 7, file_of(ek) != 0};
    for (int i = 0; i < 2; ++i) {
        if (!allowed_side[i]) continue;
        const Square t = ek + deltas[i];
        if (bt.board.piece_on[t]) continue;
        const Square one = t - Up;
        const bool covered = (own_attacks & square_bit[t]) != 0;
        if (bt.board.piece_on[one] == Pawn && (covered || (file_attack(one) & heavy))) {
            Move m = make_move_code(one, t);
            if (see<Us>(m)) *list++ = m;
        }
        const Square two = t - 2 * Up;
        if (kr == 4 && !bt.board.piece_on[one] && bt.board.piece_on[two] == Pawn
            && (covered || (file_attack(two) & heavy))) {
            Move m = make_move_code(two, t);
            if (see<Us>(m)) *list++ = m;
        }
    }
    return list;
}
}  // namespace

template <Colour Us>
MoveWord* gen_checks(MoveWord* list, Bitboard exclude) {
    const PlyState& rec = *bt.cur;
    const Square ek = king_square<opposite(Us)>();
    const Bitboard allowed = ~own_men<Us>() & ~exclude;
    const Bitboard blockers = blockers_of<opposite(Us)>(rec);
    list = discovered_checks<Us>(list, ek, allowed, blockers);
    list = pawn_capture_checks<Us>(list, ek, allowed);
    list = piece_checks<Us>(list, ek, allowed, blockers);
    list = pawn_push_checks<Us>(list, ek);

    // Castling that gives check, in Chess960 only (standard chess leaves castling to the quiet
    // moves).
    constexpr int KingSide = Us == WHITE ? 0 : 2;
    if (chess960_castling && (rec.castling & (3 << KingSide))) {
        const Square k = king_square<Us>();
        for (int i = KingSide; i <= KingSide + 1; ++i)
            if (can_castle(i, rec.castling, attacks_of<opposite(Us)>(rec)) && castling_checks<Us>(i, ek))
                *list++ = make_move_code(k, castle_king_dest(i), MOVE_CASTLE);
    }
    *list = 0;
    return list;
}

template MoveWord* gen_checks<WHITE>(MoveWord*, Bitboard);
template MoveWord* gen_checks<BLACK>(MoveWord*, Bitboard);
