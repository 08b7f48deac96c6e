// The piece pass of the full evaluation: activity, king-zone pressure, threats, pins,
// king safety and the passed-pawn terms that depend on pieces.
#include "eval/pieces.h"

#include <algorithm>

#include "board/attacks.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/weights.h"

using namespace weights;

namespace {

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

// What the terms of one side's pieces read, the same for every piece of the pass.
struct SideView {
    Bitboard our_men, their_men, our_pawns, their_pawns, our_rooks, our_queens, our_bishops, our_knights;
    Bitboard their_knights, their_bishops, their_minors, their_queens, their_majors, their_king_bb;
    Bitboard our_pawn_att, their_pawn_att, our_zone, their_zone;
    Bitboard undefended;     // enemy men no enemy pawn guards
    Bitboard zone_or_loose;  // the enemy king's zone and the undefended enemy men
    Bitboard minor_room;     // free of own men and enemy pawn guard, or an enemy piece: where a minor would go
    Bitboard king_diag, king_line;  // the enemy king's slider lines
    Bitboard outposts;
    Bitboard rank7, rank8;
    Square our_king, their_king;
    uint8_t* pinner;         // the pinner table of the enemy king
};

// What the piece loops of one side add up.
struct PieceTally {
    Bitboard attacks = 0, checkers = 0, blockers = 0;
    int attackers = 0, weight = 0, threats = 0, suffered = 0;
    PhaseScore s = 0;
};

// Outposts of Us: files b-g, ranks 4-6, no enemy pawn on the neighbouring files ahead, that
// is outside the squares behind (from Us's side) those the enemy pawns attack.
template <Colour Us> Bitboard outpost_squares(Bitboard their_pawn_att) {
    Bitboard pawn_span = their_pawn_att;
    for (int i = 0; i < 5; ++i) pawn_span |= Us == WHITE ? pawn_span >> 8 : pawn_span << 8;
    constexpr Bitboard outpost_zone =
        ~(FILE_A | FILE_H) & (relative_rank_mask<Us>(3) | relative_rank_mask<Us>(4) | relative_rank_mask<Us>(5));
    return outpost_zone & ~pawn_span;
}

// The sets Us's piece terms read, taken once for the pass. The side's functions below are
// forced inline: as one body the compiler keeps these sets in registers across the loops.
template <Colour Us> [[gnu::always_inline]] inline SideView side_view(const Sides& sides) {
    constexpr Colour Them = opposite(Us);
    const Bitboard* own = bt.board.piece_bb + men_index<Us>;
    const Bitboard* opp = bt.board.piece_bb + men_index<Them>;
    SideView v;
    v.our_men = own[0], v.their_men = opp[0];
    v.our_pawns = own[W_PAWN], v.their_pawns = opp[W_PAWN];
    v.our_rooks = own[W_ROOK], v.our_queens = own[W_QUEEN];
    v.our_bishops = own[W_LIGHT_BISHOP] | own[W_DARK_BISHOP], v.our_knights = own[W_KNIGHT];
    v.their_knights = opp[W_KNIGHT];
    v.their_bishops = opp[W_LIGHT_BISHOP] | opp[W_DARK_BISHOP];
    v.their_minors = v.their_knights | v.their_bishops;
    v.their_queens = opp[W_QUEEN];
    v.their_majors = opp[W_ROOK] | v.their_queens;
    v.our_king = king_square<Us>(), v.their_king = king_square<Them>();
    v.their_king_bb = bit(v.their_king);
    v.our_pawn_att = sides.pawn_att[Us], v.their_pawn_att = sides.pawn_att[Them];
    v.our_zone = sides.zone[Us], v.their_zone = sides.zone[Them];
    v.undefended = v.their_men & ~v.their_pawn_att;
    v.zone_or_loose = v.their_zone | v.undefended;
    v.minor_room = (~v.our_men & ~v.their_pawn_att) | (v.their_men & ~v.their_pawns);
    v.king_diag = bishop_attacks(v.their_king), v.king_line = rook_attacks(v.their_king);
    v.outposts = outpost_squares<Us>(v.their_pawn_att);
    v.rank7 = relative_rank_mask<Us>(6), v.rank8 = relative_rank_mask<Us>(7);
    v.pinner = Us == WHITE ? bt.black_king_pinner : bt.white_king_pinner;
    return v;
}

// Queens: pins along both line kinds, mobility, zone pressure and defence, the seventh rank.
template <Colour Us> [[gnu::always_inline]] inline void queen_terms(const SideView& v, PieceTally& t) {
    constexpr int PinQueenDiag = Us == WHITE ? 4 : 5, PinQueenLine = Us == WHITE ? 6 : 7;
    for (Bitboard b = v.our_queens; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard diag = bishop_attacks(sq), line = rook_attacks(sq), a = diag | line;
        t.s += pin_step<true>(sq, diag, v.their_king, v.king_diag, pin_table[PinQueenDiag], t.blockers, v.pinner);
        t.s += pin_step<false>(sq, line, v.their_king, v.king_line, pin_table[PinQueenLine], t.blockers, v.pinner);
        t.attacks |= a;
        if (a & v.their_king_bb) t.checkers |= bit(sq);
        if (a & v.our_zone) t.s += QUEEN_DEFENDS_KING_ZONE;
        t.s += QUEEN_MOBILITY * popcount(a & ~v.our_men & ~v.their_pawn_att);
        if (a & v.undefended) t.s += QUEEN_HITS_UNDEFENDED;
        if (bit(sq) & v.their_pawn_att) {
            t.s -= QUEEN_HIT_BY_PAWN;
            ++t.suffered;
        }
        if ((bit(sq) & v.rank7) && ((v.their_pawns | v.their_king_bb) & (v.rank7 | v.rank8))) {
            t.s += QUEEN_ON_SEVENTH;
            if ((line & v.our_rooks & v.rank7) && (v.their_king_bb & v.rank8)) t.s += QUEEN_AND_ROOK_ON_SEVENTH;
        }
        if (a & v.their_zone) {
            ++t.attackers;
            t.weight += KING_ZONE_QUEEN;
        }
    }
}

// Rooks: pin, mobility, threats, the file, outposts and the last three ranks.
template <Colour Us> [[gnu::always_inline]] inline void rook_terms(const SideView& v, PieceTally& t) {
    constexpr int PinRook = Us == WHITE ? 2 : 3;
    for (Bitboard b = v.our_rooks; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard a = rook_attacks(sq);
        t.s += pin_step<false>(sq, a, v.their_king, v.king_line, pin_table[PinRook], t.blockers, v.pinner);
        t.attacks |= a;
        if (a & v.their_king_bb) t.checkers |= bit(sq);
        if (a & v.our_zone) t.s += ROOK_DEFENDS_KING_ZONE;
        t.s += ROOK_MOBILITY * popcount(a & ~v.our_pawns & ~v.their_pawn_att);
        if (a & v.their_pawns & v.undefended) t.s += ROOK_HITS_UNDEFENDED_PAWN;
        if (a & v.their_minors & v.undefended) t.s += ROOK_HITS_UNDEFENDED_MINOR;
        if (a & v.their_queens) t.s += ROOK_HITS_QUEEN;
        if (bit(sq) & v.their_pawn_att) {
            t.s -= ROOK_HIT_BY_PAWN;
            ++t.suffered;
        }
        // File: nothing of ours ahead; judged by the nearest enemy pawn, else a pawn-guarded minor.
        const Bitboard front = in_front<Us>(sq);
        if (!(front & v.our_pawns)) {
            if (const Bitboard p = front & v.their_pawns) {
                const Square u = nearest<Us>(p);
                t.s += (adjacent_files[file_of(u)] & ranks_ahead<Us>(u) & v.their_pawns)
                           ? ROOK_HALF_OPEN_FILE_GUARDED_PAWN
                           : ROOK_HALF_OPEN_FILE_WEAK_PAWN;
            } else if (const Bitboard m = front & v.their_minors & v.their_pawn_att) {
                const Square u = nearest<Us>(m);
                t.s += (adjacent_files[file_of(u)] & ranks_behind<Us>(u) & v.our_pawns)
                           ? ROOK_FILE_MINOR_CHASEABLE
                           : ROOK_FILE_MINOR_SETTLED;
            } else {
                t.s += ROOK_OPEN_FILE;
            }
            if (front & v.their_king_bb) t.s += ROOK_FILE_TO_KING;
        }
        if ((v.outposts & bit(sq)) && (bit(sq) & v.our_pawn_att))
            t.s += (a & rank_mask(rank_of(sq)) & v.zone_or_loose) ? ROOK_OUTPOST_WITH_TARGETS : ROOK_OUTPOST;
        const int r = relative_rank<Us>(sq);
        if (r == 7) {
            if (v.their_king_bb & v.rank8) t.s += ROOK_ON_EIGHTH;
        } else if (r == 6) {
            if ((v.their_pawns | v.their_king_bb) & (v.rank7 | v.rank8)) {
                t.s += ROOK_ON_SEVENTH;
                if ((v.their_king_bb & v.rank8) && (a & v.rank7 & (v.our_rooks | v.our_queens)))
                    t.s += ROOK_ON_SEVENTH_DOUBLED;
            }
        } else if (r == 5) {
            if ((v.their_pawns | v.their_king_bb) & (relative_rank_mask<Us>(5) | v.rank7 | v.rank8))
                t.s += ROOK_ON_SIXTH;
        }
        if (a & v.their_zone) {
            ++t.attackers;
            t.weight += KING_ZONE_ROOK;
        }
        if (a & v.their_queens) ++t.threats;
    }
}

// What a bishop or knight on sq attacking a threatens, and suffers from enemy pawns;
// other_minors is the enemy's minor of the other kind.
inline void minor_threats(Square sq, Bitboard a, Bitboard other_minors, const SideView& v, PieceTally& t) {
    if (a & v.their_pawns & v.undefended) t.s += MINOR_HITS_UNDEFENDED_PAWN;
    if (a & other_minors & v.undefended) t.s += MINOR_HITS_UNDEFENDED_MINOR;
    if (a & v.their_majors) {
        t.s += MINOR_HITS_MAJOR;
        ++t.threats;
    }
    if (bit(sq) & v.their_pawn_att) {
        t.s -= MINOR_HIT_BY_PAWN;
        ++t.suffered;
    }
}

// Bishops: pin, zone pressure, forward mobility, threats, pawns on its colour, outposts and
// the squares where enemy pawns shut it in.
template <Colour Us>
[[gnu::always_inline]] inline void bishop_terms(const SideView& v, const PawnEntry& entry, PieceTally& t) {
    constexpr int PinBishop = Us == WHITE ? 0 : 1;
    for (Bitboard b = v.our_bishops; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard a = bishop_attacks(sq);
        t.s += pin_step<true>(sq, a, v.their_king, v.king_diag, pin_table[PinBishop], t.blockers, v.pinner);
        t.attacks |= a;
        if (a & v.their_king_bb) t.checkers |= bit(sq);
        if (a & v.their_zone) {
            ++t.attackers;
            t.weight += KING_ZONE_BISHOP;
        }
        t.s += BISHOP_FORWARD_MOBILITY * popcount(a & ranks_ahead<Us>(sq) & v.minor_room);
        if (a & v.our_zone) t.s += BISHOP_DEFENDS_KING_ZONE;
        minor_threats(sq, a, v.their_knights, v, t);
        // Pawns on the bishop's colour: loose enemy ones behind it are targets, the rest block it.
        const bool dark = bit(sq) & DARK_SQUARES;
        const Bitboard colour = dark ? DARK_SQUARES : ~DARK_SQUARES;
        t.s += BISHOP_TARGET_BEHIND * popcount(v.their_pawns & v.undefended & colour & ranks_behind<Us>(sq));
        const int own_weight = Us == WHITE ? (dark ? entry.white_dark_pawns : entry.white_light_pawns)
                                           : (dark ? entry.black_dark_pawns : entry.black_light_pawns);
        const int their_weight = Us == WHITE ? (dark ? entry.black_dark_pawns : entry.black_light_pawns)
                                             : (dark ? entry.white_dark_pawns : entry.white_light_pawns);
        t.s -= BISHOP_PAWNS_ON_COLOUR * (own_weight + their_weight / 2);
        if ((v.outposts & bit(sq)) && (bit(sq) & v.our_pawn_att))
            t.s += (a & v.zone_or_loose) ? BISHOP_OUTPOST_WITH_TARGETS : BISHOP_OUTPOST;
        if ((trap_squares.bishop_squares & bit(sq)) && (v.their_pawns & bit(trap_squares.first[sq]))) {
            t.s -= BISHOP_TRAPPED;
            if (v.their_pawns & bit(trap_squares.second[sq])) t.s -= BISHOP_TRAPPED_FIRMLY;
        }
    }
}

// Knights: zone pressure, forward mobility, defence of the own king, threats and outposts.
template <Colour Us> [[gnu::always_inline]] inline void knight_terms(const SideView& v, PieceTally& t) {
    for (Bitboard b = v.our_knights; b;) {
        const Square sq = pop_lsb(b);
        const Bitboard a = knight_attacks[sq];
        t.attacks |= a;
        if (a & v.their_king_bb) t.checkers |= bit(sq);
        if (a & (v.their_zone | v.their_king_bb)) {
            ++t.attackers;
            t.weight += KING_ZONE_KNIGHT;
        }
        t.s += KNIGHT_FORWARD_MOBILITY * popcount(a & ranks_ahead<Us>(sq) & v.minor_room);
        if (a & (v.our_zone | bit(v.our_king))) t.s += KNIGHT_DEFENDS_KING;
        minor_threats(sq, a, v.their_bishops, v, t);
        if (v.outposts & bit(sq)) {
            if (bit(sq) & v.our_pawn_att) {
                if (a & v.zone_or_loose) {
                    t.s += relative_rank<Us>(sq) == 4 ? KNIGHT_OUTPOST_FIFTH : KNIGHT_OUTPOST_SIXTH;
                    if (file_of(sq) == 3 || file_of(sq) == 4) t.s += KNIGHT_OUTPOST_CENTRE;
                } else {
                    t.s += KNIGHT_OUTPOST_NO_TARGETS;
                }
            } else {
                t.s += KNIGHT_OUTPOST_UNGUARDED;
            }
        }
    }
}

// Every term of Us's queens, rooks, bishops and knights, from Us's view. The kinds go in that
// order, as the pins write the pinner table.
template <Colour Us>
PhaseScore eval_side(const PawnEntry& entry, Sides& sides) {
    constexpr Colour Them = opposite(Us);
    const SideView v = side_view<Us>(sides);
    PieceTally t;
    queen_terms<Us>(v, t);
    rook_terms<Us>(v, t);
    bishop_terms<Us>(v, entry, t);
    knight_terms<Us>(v, t);
    sides.attacks[Us] |= t.attacks;
    sides.checkers[Them] |= t.checkers;
    sides.blockers[Them] |= t.blockers;
    sides.attackers[Them] += t.attackers;
    sides.weight[Them] += t.weight;
    sides.threats[Us] += t.threats;
    sides.threats[Them] += t.suffered;
    return t.s;
}

// King safety, trapped rooks, threats, edge files and the passed-pawn terms, from Us's view.
// Runs after both piece passes, when the attack sets are complete.
template <Colour Us>
[[gnu::always_inline]] inline PhaseScore eval_king_and_passers(const PawnEntry& entry, const Sides& sides, int ending) {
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
    if (their_pawns & ~sides.attacks[Them] & sides.zone[Us]) s += KING_BESIDE_UNDEFENDED_PAWN;

    // A rook shut in by its own uncastled king: worse the less its pawn has advanced.
    // White takes the lowest such rook, black the highest.
    const Bitboard shut = Us == WHITE ? trapped_rook.by_king[our_king]
                                      : flip_ranks(trapped_rook.by_king[our_king ^ 56]);
    if (const Bitboard rooks = shut & our_rooks) {
        const Square rook = Us == WHITE ? lsb(rooks) : msb(rooks);
        if (const Bitboard pawns = in_front<Us>(rook) & our_pawns)
            s += S(TRAPPED_ROOK_STEP * relative_rank<Us>(nearest<Us>(pawns)) - TRAPPED_ROOK, 0);
    }

    // Danger to our king: the pressure on its zone and its shelter, weighed by the enemy pieces.
    const PhaseScore shelter = Us == WHITE ? entry.white_shelter : entry.black_shelter;
    const int danger = king_danger[std::min(sides.attackers[Us], 15)] * sides.weight[Us] / 8 + phase_opening(shelter);
    if (their_queens) {
        s -= S(danger, 0);
    } else {
        const int pieces = popcount(bt.board.piece_bb[Opp + W_KNIGHT] | bt.board.piece_bb[Opp + W_LIGHT_BISHOP] |
                                    bt.board.piece_bb[Opp + W_DARK_BISHOP] | their_rooks);
        s -= S(danger * pieces / 8, 0);
    }

    if (sides.threats[Us] >= 2) s += MULTIPLE_THREATS;

    // Enemy king on an edge file, cut off by our rook or queen on the next file.
    const int kf = file_of(their_king);
    if (kf == 0 || kf == 7) {
        const Bitboard next = file_mask(kf == 0 ? 1 : 6);
        if (next & (our_rooks | our_queens)) {
            s += KING_CUT_ON_EDGE;
            if (!(next & (our_pawns | their_pawns))) s += KING_CUT_ON_EDGE_OPEN;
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
                if (r == 6) s -= ROOK_BEFORE_PASSER_SEVENTH;
                else if (r == 5) s -= ROOK_BEFORE_PASSER_SIXTH;
            }
            if (front & bit(our_king)) {
                const int f = file_of(our_king);
                if ((f == 0 && (their_rooks & file_mask(1))) || (f == 7 && (their_rooks & file_mask(6))))
                    s -= king_before_edge_passer[r];
            }
        }
        if (!(bt.board.occupied & bit(p + Up))) s += passer_free[r];
        if (!(front & our_men)) s += passer_own_clear[r];
        if (!(front & their_men)) s += passer_enemy_clear[r];
        if (!(front & sides.attacks[Them] & ~sides.attacks[Us])) s += passer_safe[r];
        if (ending == ENDING_QQ) {
            if (r == 6 && (front & our_queens)) s -= QUEEN_BEFORE_PASSER_SEVENTH;
            s += passer_queens[r];
        }
    }
    return s;
}

}  // namespace

PhaseScore eval_pieces(const PawnEntry& entry) {
    const Bitboard wp = bt.board.piece_bb[W_PAWN], bp = bt.board.piece_bb[B_PAWN];
    const Square wk = bt.board.white_king_sq, bk = bt.board.black_king_sq;
    Sides sides{};
    sides.pawn_att[WHITE] = ((wp & ~FILE_A) << 7) | ((wp & ~FILE_H) << 9);
    sides.pawn_att[BLACK] = ((bp & ~FILE_A) >> 9) | ((bp & ~FILE_H) >> 7);
    sides.zone[WHITE] = king_attacks[wk];
    sides.zone[BLACK] = king_attacks[bk];
    sides.attacks[WHITE] = sides.pawn_att[WHITE];
    sides.attacks[BLACK] = sides.pawn_att[BLACK];
    sides.checkers[WHITE] = bp & white_pawn_attacks[wk];
    sides.checkers[BLACK] = wp & black_pawn_attacks[bk];
    sides.attackers[WHITE] = (sides.pawn_att[BLACK] & sides.zone[WHITE]) ? 1 : 0;
    sides.attackers[BLACK] = (sides.pawn_att[WHITE] & sides.zone[BLACK]) ? 1 : 0;

    PhaseScore e = bt.cur->psq + entry.score;
    // Pawns with any man straight in front of them.
    e -= PAWN_BLOCKED * popcount(wp & (bt.board.occupied >> 8));
    e += PAWN_BLOCKED * popcount(bp & (bt.board.occupied << 8));

    e += eval_side<WHITE>(entry, sides);
    e -= eval_side<BLACK>(entry, sides);

    sides.attacks[WHITE] |= sides.zone[WHITE];
    sides.attacks[BLACK] |= sides.zone[BLACK];
    if (sides.zone[WHITE] & bit(bk)) {
        sides.checkers[BLACK] |= bit(wk);
        sides.checkers[WHITE] |= bit(bk);
    }

    const int ending = bt.cur->eval_flags & ENDING_MASK;
    e += eval_king_and_passers<WHITE>(entry, sides, ending);
    e -= eval_king_and_passers<BLACK>(entry, sides, ending);

    PlyState& c = *bt.cur;
    c.white_attacks = sides.attacks[WHITE];
    c.black_attacks = sides.attacks[BLACK];
    c.white_king_blockers = sides.blockers[WHITE];
    c.black_king_blockers = sides.blockers[BLACK];
    c.white_king_checkers = sides.checkers[WHITE];
    c.black_king_checkers = sides.checkers[BLACK];
    return e;
}
