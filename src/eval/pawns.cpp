// Pawn-structure evaluation, the king shelters and the pawn hash.
#include "eval/pawns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "eval/tables.h"

namespace {

constexpr PhaseScore S(int opening, int endgame) { return opening * 65536 + endgame; }

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = 0x8080808080808080ull;
// Pawns can only stand on ranks 2-7; anything a malformed set-up put elsewhere is ignored.
constexpr Bitboard PAWN_RANKS = 0x00FFFFFFFFFFFF00ull;

constexpr Bitboard file_mask(int f) { return FILE_A << f; }

constexpr uint8_t pawn_square_weight[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 2, 2, 2, 2, 1, 1,
    1, 2, 3, 3, 3, 3, 2, 1,
    1, 2, 3, 5, 5, 3, 2, 1,
    1, 2, 3, 5, 5, 3, 2, 1,
    1, 2, 3, 3, 3, 3, 2, 1,
    1, 1, 2, 2, 2, 2, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr uint8_t draw_weight[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// Passed-pawn rows by relative rank.
constexpr int own_king_weight[8] = {0, 0, 0, 1, 2, 3, 5, 0};
constexpr int enemy_king_weight[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr PhaseScore passer_base[8] = {0, 0, 0, S(10, 10), S(20, 25), S(40, 50), S(60, 75), 0};
constexpr PhaseScore passer_outside[8] = {0, 0, 0, 0, S(2, 5), S(5, 10), S(10, 20), 0};
constexpr PhaseScore passer_protected[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(15, 25), 0};
constexpr PhaseScore passer_connected[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(20, 30), 0};
constexpr PhaseScore candidate[8] = {0, 0, 0, S(5, 5), S(10, 12), S(20, 25), 0, 0};


// The pawn of a set nearest to Us's first rank.
template <Colour Us> Square rearmost(Bitboard b) { return Us == WHITE ? lsb(b) : 63 - std::countl_zero(b); }

// Squares attacked by the pawns of a set belonging to Us.
template <Colour Us> constexpr Bitboard pawn_attack_set(Bitboard pawns) {
    if constexpr (Us == WHITE) return ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
    else return ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7);
}

template <Colour Us> const Bitboard* pawn_attacks_of() { return Us == WHITE ? white_pawn_attacks : black_pawn_attacks; }

// King-to-pawn distance for a pawn (or a square in front of a passer) of Us: a king ahead of
// the square in the pawn's direction of travel counts rank steps at half weight.
template <Colour Us> int pawn_king_distance(Square k, Square s) {
    const bool ahead = Us == WHITE ? s < k : s > k;
    return std::max(6 * std::abs(file_of(s) - file_of(k)), (ahead ? 3 : 6) * std::abs(rank_of(s) - rank_of(k)));
}

// Bit f set for every file holding a pawn of the set.
uint8_t files_of(Bitboard pawns) {
    uint8_t files = 0;
    for (int f = 0; f < 8; ++f)
        if (pawns & file_mask(f)) files |= uint8_t(1 << f);
    return files;
}

// All pawn terms of Us, from Us's view; updates both kings' nearest-pawn distances.
template <Colour Us>
PhaseScore pawn_terms(PawnEntry& entry, int& white_king_dist, int& black_king_dist) {
    constexpr Colour Them = opposite(Us);
    constexpr int Up = Us == WHITE ? 8 : -8;
    const Bitboard own = bt.board.piece_bb[piece_of<Us>(W_PAWN)] & PAWN_RANKS;
    const Bitboard enemy = bt.board.piece_bb[piece_of<Them>(W_PAWN)] & PAWN_RANKS;
    const Square own_king = king_square<Us>();
    const Square enemy_king = king_square<Them>();
    const Bitboard* ahead_ray = Us == WHITE ? north_ray : south_ray;
    const Bitboard* passed_mask = Us == WHITE ? passed_mask_white : passed_mask_black;
    const Bitboard* level_or_behind = Us == WHITE ? adjacent_down : adjacent_up;
    const Bitboard* attacks = pawn_attacks_of<Us>();
    const Bitboard* defenders_of = pawn_attacks_of<Them>();  // where an own pawn guarding s stands
    uint8_t& light = Us == WHITE ? entry.white_light_pawns : entry.black_light_pawns;
    uint8_t& dark = Us == WHITE ? entry.white_dark_pawns : entry.black_dark_pawns;
    uint8_t& passed_files = Us == WHITE ? entry.white_passed_files : entry.black_passed_files;

    PhaseScore s = 0;
    // Islands: one per file with a pawn whose left neighbour file has none.
    const uint8_t files = files_of(own);
    s -= 3 * std::popcount(uint8_t(files & ~(files << 1)));

    Bitboard passers = 0;
    for (Bitboard b = own; b;) {
        const Square t = pop_lsb(b);
        const int f = file_of(t), r = rank_of(t), rr = relative_rank<Us>(t);
        white_king_dist = std::min(white_king_dist, pawn_king_distance<Us>(bt.board.white_king_sq, t));
        black_king_dist = std::min(black_king_dist, pawn_king_distance<Us>(bt.board.black_king_sq, t));

        const int weight = pawn_square_weight[t] * (bt.board.piece_on[t + Up] == piece_of<Them>(W_PAWN) ? 2 : 1);
        ((square_bit[t] & DARK_SQUARES) ? dark : light) += uint8_t(weight);

        // Gap: a pawn two files to the left on this rank with the file between empty from here on.
        const Bitboard level_or_ahead = Us == WHITE ? ranks_from[r] : ranks_upto[r];
        if ((own & left2[t]) && !(own & file_mask(f - 1) & level_or_ahead)) s -= S(1, 2);

        const bool neighbours = own & adjacent_files[f];
        const bool doubled = own & file_others[t];
        const bool closed = (own | enemy) & ahead_ray[t];

        // A pawn whose neighbours have all advanced past it, facing an enemy pawn on the square
        // where it would meet support.
        auto backward = [&] {
            if (own & level_or_behind[t]) return false;
            Square stop = t + 3 * Up;
            if (own & attacks[t]) stop = t + Up;
            else if (own & attacks[t + Up]) stop = t + 2 * Up;
            if (stop < 0 || stop > 63) return false;  // beyond the last rank nothing attacks it
            return (enemy & attacks[stop]) != 0;
        };

        if (closed) {
            if (doubled) s -= neighbours ? S(2, 4) : S(4, 8);
            if (neighbours) {
                if (backward()) s -= S(5, 5);
            } else {
                s -= S(5, 8);
            }
            continue;
        }
        if (doubled) s -= neighbours ? S(4, 8) : S(10, 18);
        if (neighbours) {
            if (backward()) s -= S(10, 15);
        } else {
            s -= S(15, 20);
        }

        // Passed or candidate: enemy pawns ahead on this and the adjacent files.
        const Bitboard stoppers = enemy & passed_mask[t];
        bool passed = stoppers == 0;
        if (!passed) {
            if (stoppers & ~attacks[t]) s += candidate[rr];
            else if (popcount(own & defenders_of[t]) < popcount(stoppers)) s += candidate[rr];
            else passed = true;
        }
        if (!passed) continue;

        PhaseScore q = passer_base[rr];
        if (own & defenders_of[t]) q += passer_protected[rr];
        if (!(enemy & files_left[f]) || !(enemy & files_right[f])) q += passer_outside[rr];
        Bitboard partners = passers & adjacent_near[t];
        for (int n = 0; n < 2 && partners; ++n) q += passer_connected[rr] + passer_connected[relative_rank<Us>(pop_lsb(partners))];
        passers |= square_bit[t];
        passed_files |= uint8_t(1 << f);
        s += q;
        if (rr >= 3) {
            const Square front = t + Up;
            s += pawn_king_distance<Us>(enemy_king, front) * enemy_king_weight[rr] -
                 pawn_king_distance<Us>(own_king, front) * own_king_weight[rr];
        }
    }
    return s;
}

}  // namespace

template <Colour Us> int king_shelter(Square k) {
    constexpr Colour Them = opposite(Us);
    const KingShelter& rec = king_shelter_table[file_of(k)];
    const Bitboard own = bt.board.piece_bb[piece_of<Us>(W_PAWN)] & PAWN_RANKS &
                         (Us == WHITE ? ranks_from[rank_of(k)] : ranks_upto[rank_of(k)]);
    const Bitboard enemy = bt.board.piece_bb[piece_of<Them>(W_PAWN)] & PAWN_RANKS;
    int own_rank[3], enemy_rank[3];
    int sh = 0;
    for (int i = 0; i < 3; ++i) {
        const Bitboard o = own & rec.files[i], e = enemy & rec.files[i];
        own_rank[i] = o ? relative_rank<Us>(rearmost<Us>(o)) : 0;
        enemy_rank[i] = e ? relative_rank<Us>(rearmost<Us>(e)) : 0;
        sh += rec.shelter[i][own_rank[i]];
    }
    if (sh == rec.full_shelter_sum) sh = rec.full_shelter_value;
    const Bitboard diagonal = own & centre_diagonals[k];
    sh += rec.diagonal[diagonal ? relative_rank<Us>(rearmost<Us>(diagonal)) : 0];
    for (int i = 0; i < 3; ++i) {
        int storm = rec.storm[i][enemy_rank[i]];
        // An enemy pawn already rammed against the shelter pawn is half the threat.
        if (enemy_rank[i] == own_rank[i] + 1) storm >>= 1;
        sh += storm;
    }
    return sh;
}
template int king_shelter<WHITE>(Square);
template int king_shelter<BLACK>(Square);

void eval_pawns(PawnEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
    const Bitboard wp = bt.board.piece_bb[W_PAWN] & PAWN_RANKS;
    const Bitboard bp = bt.board.piece_bb[B_PAWN] & PAWN_RANKS;
    const Square wk = bt.board.white_king_sq, bk = bt.board.black_king_sq;
    const uint8_t castling = bt.cur->castling;

    int white_king_dist = 30000, black_king_dist = 30000;
    PhaseScore s = pawn_terms<WHITE>(entry, white_king_dist, black_king_dist);
    s -= pawn_terms<BLACK>(entry, white_king_dist, black_king_dist);
    if (wp | bp) s += black_king_dist - white_king_dist;

    // An unguarded enemy pawn next to a king is a target.
    if (bp & ~pawn_attack_set<BLACK>(bp) & king_attacks[wk]) s += 5;
    if (wp & ~pawn_attack_set<WHITE>(wp) & king_attacks[bk]) s -= 5;

    s += S(5, 0) * (((castling & CASTLE_WK) != 0) + ((castling & CASTLE_WQ) != 0));
    s -= S(5, 0) * (((castling & CASTLE_BK) != 0) + ((castling & CASTLE_BQ) != 0));
    entry.score = s;

    const uint8_t white_files = files_of(wp), black_files = files_of(bp);
    entry.white_pawn_files = uint8_t(std::popcount(white_files));
    entry.black_pawn_files = uint8_t(std::popcount(black_files));
    entry.open_files = uint8_t(8 - std::popcount(uint8_t(white_files | black_files)));
    entry.white_draw_weight =
        uint8_t(draw_weight[entry.white_pawn_files] * draw_weight[std::popcount(uint8_t(white_files & ~black_files))]);
    entry.black_draw_weight =
        uint8_t(draw_weight[entry.black_pawn_files] * draw_weight[std::popcount(uint8_t(black_files & ~white_files))]);

    // A king that may still castle is credited with the better of its castled shelters.
    int e = king_shelter<WHITE>(wk);
    if (castling & CASTLE_WK) e = std::min(e, king_shelter<WHITE>(G1) + 5);
    if (castling & CASTLE_WQ) e = std::min(e, king_shelter<WHITE>(C1) + 5);
    entry.white_shelter = e * 65536;
    e = king_shelter<BLACK>(bk);
    if (castling & CASTLE_BK) e = std::min(e, king_shelter<BLACK>(G8) + 5);
    if (castling & CASTLE_BQ) e = std::min(e, king_shelter<BLACK>(C8) + 5);
    entry.black_shelter = e * 65536;

    entry.key = bt.cur->pawn_key;
}
