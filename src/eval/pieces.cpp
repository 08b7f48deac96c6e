// The piece pass of the full evaluation: activity, king-zone pressure, threats, pins,
// king safety and the passed-pawn terms that depend on pieces.
#include "eval/pieces.h"

#include <algorithm>

#include "board/attacks.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace {

constexpr PhaseScore S(int opening, int endgame) { return phase_score(opening, endgame); }

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard file_mask(int f) { return FILE_A << f; }
inline Bitboard bit(Square s) { return 1ull << s; }
inline Square msb(Bitboard b) { return 63 - std::countl_zero(b); }

// Helpers seen from side Us: ranks counted from Us's first rank, "up" towards the enemy.
template <Colour Us> inline Bitboard in_front(Square s) { return Us == WHITE ? north_ray[s] : south_ray[s]; }
template <Colour Us> inline Bitboard ranks_ahead(Square s) {
    return Us == WHITE ? ranks_above[rank_of(s)] : ranks_below[rank_of(s)];
}
template <Colour Us> inline Bitboard ranks_behind(Square s) {
    return Us == WHITE ? ranks_below[rank_of(s)] : ranks_above[rank_of(s)];
}
// The man of b nearest to Us's side of the board, and the one furthest from it.
template <Colour Us> inline Square nearest(Bitboard b) { return Us == WHITE ? lsb(b) : msb(b); }
template <Colour Us> inline Square furthest(Bitboard b) { return Us == WHITE ? msb(b) : lsb(b); }

constexpr Bitboard flip_ranks(Bitboard b) { return __builtin_bswap64(b); }

// Bishop squares where enemy pawns can shut the bishop in: first and second trapping square.
struct TrapSquares {
    Bitboard bishop_squares = 0;
    uint8_t first[64] = {};
    uint8_t second[64] = {};
    constexpr TrapSquares() {
        constexpr uint8_t rows[12][3] = {
            {B1, C2, D1}, {G1, F2, E1}, {A2, B3, C2}, {H2, G3, F2}, {A3, B4, C3}, {H3, G4, F3},
            {A6, B5, C6}, {H6, G5, F6}, {A7, B6, C7}, {H7, G6, F7}, {B8, C7, D8}, {G8, F7, E8},
        };
        for (const auto& r : rows) {
            bishop_squares |= 1ull << r[0];
            first[r[0]] = r[1];
            second[r[0]] = r[2];
        }
    }
};
constexpr TrapSquares trap_squares{};

// Rook squares that a king on b1, c1, f1 or g1 shuts in, by king square (white's side).
struct TrappedRookSquares {
    Bitboard by_king[64] = {};
    constexpr TrappedRookSquares() {
        by_king[B1] = (1ull << A1) | (1ull << A2);
        by_king[C1] = (1ull << A1) | (1ull << B1) | (1ull << A2) | (1ull << B2);
        by_king[F1] = (1ull << G1) | (1ull << H1) | (1ull << G2) | (1ull << H2);
        by_king[G1] = (1ull << H1) | (1ull << H2);
    }
};
constexpr TrappedRookSquares trapped_rook{};

// What the piece pass of both sides gathers, indexed by colour.
struct Sides {
    Bitboard pawn_att[2];  // squares attacked by each colour's pawns
    Bitboard zone[2];      // squares next to each king
    Bitboard attacks[2];   // every square each colour attacks
    Bitboard checkers[2];  // men giving check to each colour's king
    Bitboard blockers[2];  // men (or empty squares, for a checking slider) on a slider's line to each king
    int attackers[2];      // pieces, and the pawn group, attacking each king's zone
    int weight[2];         // their summed weights
    int threats[2];        // threats scored for each colour
};

// A slider on a line with the enemy king: the squares both see along that line are the man
// between them (or the empty squares between, when the slider checks).
template <bool Diagonal>
inline PhaseScore pin_step(Square s, Bitboard line_attacks, Square king, Bitboard king_line_attacks,
                           const PhaseScore* row, Bitboard& blockers, uint8_t* pinner) {
    if (!((Diagonal ? bishop_rays[s] : rook_rays[s]) & bit(king))) return 0;
    const Bitboard x = line_attacks & king_line_attacks;
    if (!x) return 0;
    const Square first = lsb(x);
    blockers |= x;
    pinner[first] = uint8_t(s);
    return row[bt.board.piece_on[first]];
}

// Every term of Us's queens, rooks, bishops and knights, from Us's view.
template <Colour Us>
PhaseScore eval_side(const PawnEntry& entry, Sides& st) {
    constexpr Colour Them = opposite(Us);
    constexpr int Own = men_index<Us>;
    constexpr int Opp = men_index<Them>;
    constexpr int PinBishop = Us == WHITE ? 0 : 1, PinRook = Us == WHITE ? 2 : 3;
    constexpr int PinQueenDiag = Us == WHITE ? 4 : 5, PinQueenLine = Us == WHITE ? 6 : 7;

    const Bitboard our_men = bt.board.piece_bb[Own], their_men = bt.board.piece_bb[Opp];
    const Bitboard our_pawns = bt.board.piece_bb[Own + W_PAWN], their_pawns = bt.board.piece_bb[Opp + W_PAWN];
    const Bitboard our_rooks = bt.board.piece_bb[Own + W_ROOK], our_queens = bt.board.piece_bb[Own + W_QUEEN];
    const Bitboard their_knights = bt.board.piece_bb[Opp + W_KNIGHT];
    const Bitboard their_bishops = bt.board.piece_bb[Opp + W_LIGHT_BISHOP] | bt.board.piece_bb[Opp + W_DARK_BISHOP];
    const Bitboard their_minors = their_knights | their_bishops;
    const Bitboard their_queens = bt.board.piece_bb[Opp + W_QUEEN];
    const Bitboard their_majors = bt.board.piece_bb[Opp + W_ROOK] | their_queens;
    const Square our_king = king_square<Us>();
    const Square their_king = king_square<Them>();
    const Bitboard their_king_bb = bit(their_king);
    const Bitboard our_pawn_att = st.pawn_att[Us], their_pawn_att = st.pawn_att[Them];
    const Bitboard our_zone = st.zone[Us], their_zone = st.zone[Them];
    const Bitboard undefended = their_men & ~their_pawn_att;
    const Bitboard zone_or_loose = their_zone | undefended;
    // Squares a minor would like to reach: free of own men and enemy pawn guard, or an enemy piece.
    const Bitboard minor_room = (~our_men & ~their_pawn_att) | (their_men & ~their_pawns);
    const Bitboard king_diag = bishop_attacks(their_king), king_line = rook_attacks(their_king);
    uint8_t* const pinner = Us == WHITE ? bt.black_king_pinner : bt.white_king_pinner;
    const Bitboard rank7 = relative_rank_mask<Us>(6), rank8 = relative_rank_mask<Us>(7);

    Bitboard attacks = 0, checkers = 0, blockers = 0;
    int attackers = 0, weight = 0, threats = 0, suffered = 0;
    PhaseScore s = 0;

    // Outposts: files b-g, ranks 4-6, no enemy pawn on the neighbouring files ahead, that is
    // outside the squares behind (from Us's side) those the enemy pawns attack.
    Bitboard pawn_span = st.pawn_att[Them];
    for (int i = 0; i < 5; ++i) pawn_span |= Us == WHITE ? pawn_span >> 8 : pawn_span << 8;
    constexpr Bitboard outpost_zone =
        ~(FILE_A | FILE_H) & (relative_rank_mask<Us>(3) | relative_rank_mask<Us>(4) | relative_rank_mask<Us>(5));
    const Bitboard outposts = outpost_zone & ~pawn_span;
    auto outpost_square = [&](Square sq) { return (outposts & bit(sq)) != 0; };

    for (Bitboard b = our_queens; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard diag = bishop_attacks(sq), line = rook_attacks(sq), a = diag | line;
        s += pin_step<true>(sq, diag, their_king, king_diag, pin_table[PinQueenDiag], blockers, pinner);
        s += pin_step<false>(sq, line, their_king, king_line, pin_table[PinQueenLine], blockers, pinner);
        attacks |= a;
        if (a & their_king_bb) checkers |= bit(sq);
        if (a & our_zone) s += S(5, 2);
        s += S(2, 2) * popcount(a & ~our_men & ~their_pawn_att);
        if (a & undefended) s += S(4, 4);
        if (bit(sq) & their_pawn_att) {
            s -= S(8, 12);
            ++suffered;
        }
        if ((bit(sq) & rank7) && ((their_pawns | their_king_bb) & (rank7 | rank8))) {
            s += S(5, 25);
            if ((line & our_rooks & rank7) && (their_king_bb & rank8)) s += S(10, 15);
        }
        if (a & their_zone) {
            ++attackers;
            weight += 40;
        }
    }

    for (Bitboard b = our_rooks; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard a = rook_attacks(sq);
        s += pin_step<false>(sq, a, their_king, king_line, pin_table[PinRook], blockers, pinner);
        attacks |= a;
        if (a & their_king_bb) checkers |= bit(sq);
        if (a & our_zone) s += S(3, 1);
        s += S(2, 3) * popcount(a & ~our_pawns & ~their_pawn_att);
        if (a & their_pawns & undefended) s += S(2, 3);
        if (a & their_minors & undefended) s += S(4, 5);
        if (a & their_queens) s += S(5, 5);
        if (bit(sq) & their_pawn_att) {
            s -= S(7, 10);
            ++suffered;
        }
        // File: nothing of ours ahead; judged by the nearest enemy pawn, else a pawn-guarded minor.
        const Bitboard front = in_front<Us>(sq);
        if (!(front & our_pawns)) {
            if (const Bitboard p = front & their_pawns) {
                const Square u = nearest<Us>(p);
                s += (adjacent_files[file_of(u)] & ranks_ahead<Us>(u) & their_pawns) ? S(3, 6) : S(8, 11);
            } else if (const Bitboard m = front & their_minors & their_pawn_att) {
                const Square u = nearest<Us>(m);
                s += (adjacent_files[file_of(u)] & ranks_behind<Us>(u) & our_pawns) ? S(18, 11) : S(13, 6);
            } else {
                s += S(23, 16);
            }
            if (front & their_king_bb) s += S(15, 0);
        }
        if (outpost_square(sq) && (bit(sq) & our_pawn_att))
            s += (a & rank_mask(rank_of(sq)) & zone_or_loose) ? S(4, 6) : S(1, 2);
        const int r = relative_rank<Us>(sq);
        if (r == 7) {
            if (their_king_bb & rank8) s += S(5, 10);
        } else if (r == 6) {
            if ((their_pawns | their_king_bb) & (rank7 | rank8)) {
                s += S(10, 30);
                if ((their_king_bb & rank8) && (a & rank7 & (our_rooks | our_queens))) s += S(10, 20);
            }
        } else if (r == 5) {
            if ((their_pawns | their_king_bb) & (relative_rank_mask<Us>(5) | rank7 | rank8)) s += S(5, 15);
        }
        if (a & their_zone) {
            ++attackers;
            weight += 25;
        }
        if (a & their_queens) ++threats;
    }

    // What a bishop or knight on sq attacking a threatens, and suffers from enemy pawns;
    // other_minors is the enemy's minor of the other kind.
    auto minor_threats = [&](Square sq, Bitboard a, Bitboard other_minors) {
        if (a & their_pawns & undefended) s += S(3, 4);
        if (a & other_minors & undefended) s += S(5, 5);
        if (a & their_majors) {
            s += S(7, 10);
            ++threats;
        }
        if (bit(sq) & their_pawn_att) {
            s -= S(5, 7);
            ++suffered;
        }
    };

    const Bitboard bishops = bt.board.piece_bb[Own + W_LIGHT_BISHOP] | bt.board.piece_bb[Own + W_DARK_BISHOP];
    for (Bitboard b = bishops; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard a = bishop_attacks(sq);
        s += pin_step<true>(sq, a, their_king, king_diag, pin_table[PinBishop], blockers, pinner);
        attacks |= a;
        if (a & their_king_bb) checkers |= bit(sq);
        if (a & their_zone) {
            ++attackers;
            weight += 15;
        }
        s += S(5, 5) * popcount(a & ranks_ahead<Us>(sq) & minor_room);
        if (a & our_zone) s += S(2, 1);
        minor_threats(sq, a, their_knights);
        // Pawns on the bishop's colour: loose enemy ones behind it are targets, the rest block it.
        const bool dark = bit(sq) & DARK_SQUARES;
        const Bitboard colour = dark ? DARK_SQUARES : ~DARK_SQUARES;
        s += S(0, 2) * popcount(their_pawns & undefended & colour & ranks_behind<Us>(sq));
        const int own_weight = Us == WHITE ? (dark ? entry.white_dark_pawns : entry.white_light_pawns)
                                           : (dark ? entry.black_dark_pawns : entry.black_light_pawns);
        const int their_weight = Us == WHITE ? (dark ? entry.black_dark_pawns : entry.black_light_pawns)
                                             : (dark ? entry.white_dark_pawns : entry.white_light_pawns);
        s -= S(1, 1) * (own_weight + their_weight / 2);
        if (outpost_square(sq) && (bit(sq) & our_pawn_att)) s += (a & zone_or_loose) ? S(4, 6) : S(1, 2);
        if ((trap_squares.bishop_squares & bit(sq)) && (their_pawns & bit(trap_squares.first[sq]))) {
            s -= S(40, 40);
            if (their_pawns & bit(trap_squares.second[sq])) s -= S(40, 40);
        }
    }

    for (Bitboard b = bt.board.piece_bb[Own + W_KNIGHT]; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard a = knight_attacks[sq];
        attacks |= a;
        if (a & their_king_bb) checkers |= bit(sq);
        if (a & (their_zone | their_king_bb)) {
            ++attackers;
            weight += 15;
        }
        s += S(6, 8) * popcount(a & ranks_ahead<Us>(sq) & minor_room);
        if (a & (our_zone | bit(our_king))) s += S(4, 2);
        minor_threats(sq, a, their_bishops);
        if (outpost_square(sq)) {
            if (bit(sq) & our_pawn_att) {
                if (a & zone_or_loose) {
                    s += relative_rank<Us>(sq) == 4 ? S(11, 13) : S(9, 11);
                    if (file_of(sq) == 3 || file_of(sq) == 4) s += S(3, 3);
                } else {
                    s += S(4, 6);
                }
            } else {
                s += S(2, 3);
            }
        }
    }

    st.attacks[Us] |= attacks;
    st.checkers[Them] |= checkers;
    st.blockers[Them] |= blockers;
    st.attackers[Them] += attackers;
    st.weight[Them] += weight;
    st.threats[Us] += threats;
    st.threats[Them] += suffered;
    return s;
}

// King safety, trapped rooks, threats, edge files and the passed-pawn terms, from Us's view.
// Runs after both piece passes, when the attack sets are complete.
template <Colour Us>
PhaseScore eval_king_and_passers(const PawnEntry& entry, const Sides& st, int ending) {
    constexpr Colour Them = opposite(Us);
    constexpr int Own = men_index<Us>;
    constexpr int Opp = men_index<Them>;
    constexpr int Up = Us == WHITE ? 8 : -8;

    const Bitboard our_men = bt.board.piece_bb[Own], their_men = bt.board.piece_bb[Opp];
    const Bitboard our_pawns = bt.board.piece_bb[Own + W_PAWN], their_pawns = bt.board.piece_bb[Opp + W_PAWN];
    const Bitboard our_rooks = bt.board.piece_bb[Own + W_ROOK], their_rooks = bt.board.piece_bb[Opp + W_ROOK];
    const Bitboard our_queens = bt.board.piece_bb[Own + W_QUEEN], their_queens = bt.board.piece_bb[Opp + W_QUEEN];
    const Square our_king = king_square<Us>();
    const Square their_king = king_square<Them>();
    PhaseScore s = 0;

    // Our king next to an enemy pawn nothing of theirs guards.
    if (their_pawns & ~st.attacks[Them] & st.zone[Us]) s += 5;

    // A rook shut in by its own uncastled king: worse the less its pawn has advanced.
    // White takes the lowest such rook, black the highest.
    const Bitboard shut = Us == WHITE ? trapped_rook.by_king[our_king]
                                      : flip_ranks(trapped_rook.by_king[our_king ^ 56]);
    if (const Bitboard rooks = shut & our_rooks) {
        const Square rook = Us == WHITE ? lsb(rooks) : msb(rooks);
        if (const Bitboard pawns = in_front<Us>(rook) & our_pawns)
            s += S(10 * relative_rank<Us>(nearest<Us>(pawns)) - 60, 0);
    }

    // Danger to our king: the pressure on its zone and its shelter, weighed by the enemy pieces.
    const PhaseScore shelter = Us == WHITE ? entry.white_shelter : entry.black_shelter;
    const int danger = king_danger[std::min(st.attackers[Us], 15)] * st.weight[Us] / 8 + phase_opening(shelter);
    if (their_queens) {
        s -= S(danger, 0);
    } else {
        const int pieces = popcount(bt.board.piece_bb[Opp + W_KNIGHT] | bt.board.piece_bb[Opp + W_LIGHT_BISHOP] |
                                    bt.board.piece_bb[Opp + W_DARK_BISHOP] | their_rooks);
        s -= S(danger * pieces / 8, 0);
    }

    if (st.threats[Us] >= 2) s += S(15, 25);

    // Enemy king on an edge file, cut off by our rook or queen on the next file.
    const int kf = file_of(their_king);
    if (kf == 0 || kf == 7) {
        const Bitboard next = file_mask(kf == 0 ? 1 : 6);
        if (next & (our_rooks | our_queens)) {
            s += 5;
            if (!(next & (our_pawns | their_pawns))) s += S(5, 15);
        }
    }

    // Passed pawns: the most advanced of ours on each passed file, from the fourth rank on.
    const uint8_t passed = Us == WHITE ? entry.white_passed_files : entry.black_passed_files;
    for (unsigned files = passed; files; files &= files - 1) {
        const Bitboard on_file = our_pawns & file_mask(std::countr_zero(files));
        if (!on_file) continue;
        const Square p = furthest<Us>(on_file);
        const int r = relative_rank<Us>(p);
        if (r < 3 || r > 6) continue;  // a pawn on the last rank (a broken set-up) has no square ahead
        const Bitboard front = in_front<Us>(p);
        if (ending == ENDING_RR) {
            if (front & our_rooks) {
                if (r == 6) s -= S(100, 100);
                else if (r == 5) s -= S(25, 25);
            }
            if (front & bit(our_king)) {
                const int f = file_of(our_king);
                if ((f == 0 && (their_rooks & file_mask(1))) || (f == 7 && (their_rooks & file_mask(6))))
                    s -= 1 << (r - 1);
            }
        }
        if (!(bt.board.occupied & bit(p + Up))) s += passer_free[r];
        if (!(front & our_men)) s += passer_own_clear[r];
        if (!(front & their_men)) s += passer_enemy_clear[r];
        if (!(front & st.attacks[Them] & ~st.attacks[Us])) s += passer_safe[r];
        if (ending == ENDING_QQ) {
            if (r == 6 && (front & our_queens)) s -= S(10, 10);
            s += passer_queens[r];
        }
    }
    return s;
}

}  // namespace

PhaseScore eval_pieces(const PawnEntry& entry) {
    const Bitboard wp = bt.board.piece_bb[W_PAWN], bp = bt.board.piece_bb[B_PAWN];
    const Square wk = bt.board.white_king_sq, bk = bt.board.black_king_sq;
    Sides st{};
    st.pawn_att[WHITE] = ((wp & ~FILE_A) << 7) | ((wp & ~FILE_H) << 9);
    st.pawn_att[BLACK] = ((bp & ~FILE_A) >> 9) | ((bp & ~FILE_H) >> 7);
    st.zone[WHITE] = king_attacks[wk];
    st.zone[BLACK] = king_attacks[bk];
    st.attacks[WHITE] = st.pawn_att[WHITE];
    st.attacks[BLACK] = st.pawn_att[BLACK];
    st.checkers[WHITE] = bp & white_pawn_attacks[wk];
    st.checkers[BLACK] = wp & black_pawn_attacks[bk];
    st.attackers[WHITE] = (st.pawn_att[BLACK] & st.zone[WHITE]) ? 1 : 0;
    st.attackers[BLACK] = (st.pawn_att[WHITE] & st.zone[BLACK]) ? 1 : 0;

    PhaseScore e = bt.cur->psq + entry.score;
    // Pawns with any man straight in front of them.
    e -= S(3, 10) * popcount(wp & (bt.board.occupied >> 8));
    e += S(3, 10) * popcount(bp & (bt.board.occupied << 8));

    e += eval_side<WHITE>(entry, st);
    e -= eval_side<BLACK>(entry, st);

    st.attacks[WHITE] |= st.zone[WHITE];
    st.attacks[BLACK] |= st.zone[BLACK];
    if (st.zone[WHITE] & bit(bk)) {
        st.checkers[BLACK] |= bit(wk);
        st.checkers[WHITE] |= bit(bk);
    }

    const int ending = bt.cur->eval_flags & ENDING_MASK;
    e += eval_king_and_passers<WHITE>(entry, st, ending);
    e -= eval_king_and_passers<BLACK>(entry, st, ending);

    PlyState& c = *bt.cur;
    c.white_attacks = st.attacks[WHITE];
    c.black_attacks = st.attacks[BLACK];
    c.white_king_blockers = st.blockers[WHITE];
    c.black_king_blockers = st.blockers[BLACK];
    c.white_king_checkers = st.checkers[WHITE];
    c.black_king_checkers = st.checkers[BLACK];
    return e;
}
