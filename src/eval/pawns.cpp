// Pawn-structure evaluation, the king shelters and the pawn hash.
#include "eval/pawns.h"

#include <algorithm>
#include <cstring>

#include "board/attacks.h"
#include "eval/tables.h"
#include "eval/weights.h"

using namespace weights;

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = 0x8080808080808080ull;
// Pawns can only stand on ranks 2-7; anything a malformed set-up put elsewhere is ignored.
constexpr Bitboard PAWN_RANKS = 0x00FFFFFFFFFFFF00ull;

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
template <Colour Us> constexpr int pawn_king_distance(Square k, Square s) {
    const bool ahead = Us == WHITE ? s < k : s > k;
    const int df = file_of(s) - file_of(k), dr = rank_of(s) - rank_of(k);
    return std::max(6 * (df < 0 ? -df : df), (ahead ? 3 : 6) * (dr < 0 ? -dr : dr));
}

// pawn_king_distance by colour, king square and pawn square.
struct PawnKingDistances {
    uint8_t by[2][64][64] = {};
    constexpr PawnKingDistances() {
        for (int k = 0; k < 64; ++k)
            for (int s = 0; s < 64; ++s) {
                by[WHITE][k][s] = uint8_t(pawn_king_distance<WHITE>(k, s));
                by[BLACK][k][s] = uint8_t(pawn_king_distance<BLACK>(k, s));
            }
    }
};
constexpr PawnKingDistances pawn_king_distances{};

// Bit f set for every file holding a pawn of the set: the ranks folded onto one.
uint8_t files_of(Bitboard pawns) {
    pawns |= pawns >> 32;
    pawns |= pawns >> 16;
    pawns |= pawns >> 8;
    return uint8_t(pawns);
}

// The squares of b and every square behind them on their files, seen from Us (towards Us's
// first rank), and the same towards the enemy.
template <Colour Us> constexpr Bitboard fill_back(Bitboard b) {
    if constexpr (Us == WHITE) b |= b >> 8, b |= b >> 16, b |= b >> 32;
    else b |= b << 8, b |= b << 16, b |= b << 32;
    return b;
}
template <Colour Us> constexpr Bitboard fill_forward(Bitboard b) { return fill_back<opposite(Us)>(b); }
template <Colour Us> constexpr Bitboard forward(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
template <Colour Us> constexpr Bitboard backward(Bitboard b) { return Us == WHITE ? b >> 8 : b << 8; }

// pawn_square_weight in bit planes: a set's weight is popcount(set & plane k) * 2^k summed.
struct WeightPlanes {
    Bitboard plane[3] = {};
    constexpr WeightPlanes() {
        for (int s = 0; s < 64; ++s)
            for (int k = 0; k < 3; ++k)
                if (pawn_square_weight[s] >> k & 1) plane[k] |= 1ull << s;
    }
};
constexpr WeightPlanes weight_planes{};
static_assert(*std::max_element(pawn_square_weight, pawn_square_weight + 64) < 8);

int square_weight(Bitboard b) {
    return popcount(b & weight_planes.plane[0]) + 2 * popcount(b & weight_planes.plane[1])
           + 4 * popcount(b & weight_planes.plane[2]);
}

// Structure terms of Us that a pawn's file and its neighbours decide, counted over all pawns
// at once: doubled, isolated, the gap beside a pawn, and the colour weights the bishops read.
// closed: the pawns with a pawn of either side ahead on their file; supported: those with an
// own pawn on a neighbouring file.
template <Colour Us> PhaseScore file_terms(Bitboard own, Bitboard closed, Bitboard supported, PawnEntry& entry) {
    constexpr Colour Them = opposite(Us);
    const Bitboard doubled = own & (fill_back<Us>(backward<Us>(own)) | fill_forward<Us>(forward<Us>(own)));
    const Bitboard open = own & ~closed, isolated = own & ~supported;
    PhaseScore s = -DOUBLED_CLOSED * popcount(doubled & closed & supported)
                   - DOUBLED_ISOLATED_CLOSED * popcount(doubled & closed & isolated)
                   - ISOLATED_CLOSED * popcount(closed & isolated)
                   - DOUBLED_OPEN * popcount(doubled & open & supported)
                   - DOUBLED_ISOLATED_OPEN * popcount(doubled & open & isolated)
                   - ISOLATED_OPEN * popcount(open & isolated);
    // Gap: a pawn two files to the left on this rank with the file between empty from here on.
    const Bitboard left_two = (own & ~(FILE_H | FILE_H >> 1)) << 2;
    const Bitboard between_held = (fill_back<Us>(own) & ~FILE_H) << 1;
    s -= PAWN_GAP * popcount(own & left_two & ~between_held);

    // Weights on each square colour, a pawn blocked by an enemy pawn twice.
    const Bitboard blocked = own & backward<Us>(bt.board.piece_bb[piece_of<Them>(W_PAWN)]);
    uint8_t& light = Us == WHITE ? entry.white_light_pawns : entry.black_light_pawns;
    uint8_t& dark = Us == WHITE ? entry.white_dark_pawns : entry.black_dark_pawns;
    light = uint8_t(square_weight(own & ~DARK_SQUARES) + square_weight(blocked & ~DARK_SQUARES));
    dark = uint8_t(square_weight(own & DARK_SQUARES) + square_weight(blocked & DARK_SQUARES));
    return s;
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
    const Bitboard* passed_mask = Us == WHITE ? passed_mask_white : passed_mask_black;
    const Bitboard* level_or_behind = Us == WHITE ? adjacent_down : adjacent_up;
    const Bitboard* attacks = pawn_attacks_of<Us>();
    const Bitboard* defenders_of = pawn_attacks_of<Them>();  // where an own pawn guarding s stands
    uint8_t& passed_files = Us == WHITE ? entry.white_passed_files : entry.black_passed_files;

    // Islands: one per file with a pawn whose left neighbour file has none.
    const uint8_t files = files_of(own);
    const Bitboard own_files = fill_back<Us>(fill_forward<Us>(own));
    const Bitboard supported = own & (((own_files & ~FILE_H) << 1) | ((own_files & ~FILE_A) >> 1));
    const Bitboard closed = own & fill_back<Us>(backward<Us>(own | enemy));
    PhaseScore s = -PAWN_ISLAND * std::popcount(uint8_t(files & ~(files << 1)));
    s += file_terms<Us>(own, closed, supported, entry);

    const uint8_t(&white_distance)[64] = pawn_king_distances.by[Us][bt.board.white_king_sq];
    const uint8_t(&black_distance)[64] = pawn_king_distances.by[Us][bt.board.black_king_sq];
    for (Bitboard b = own; b;) {
        const Square t = pop_lsb(b);
        white_king_dist = std::min(white_king_dist, int(white_distance[t]));
        black_king_dist = std::min(black_king_dist, int(black_distance[t]));
    }

    // Backward: a supported pawn whose neighbours have all advanced past it, facing an enemy
    // pawn on the square where it would meet support.
    for (Bitboard b = supported; b;) {
        const Square t = pop_lsb(b);
        if (own & level_or_behind[t]) continue;
        Square stop = t + 3 * Up;
        if (own & attacks[t]) stop = t + Up;
        else if (own & attacks[t + Up]) stop = t + 2 * Up;
        if (stop < 0 || stop > 63) continue;  // beyond the last rank nothing attacks it
        if (enemy & attacks[stop]) s -= (closed & square_bit[t]) ? BACKWARD_CLOSED : BACKWARD_OPEN;
    }

    // Passed or candidate, for the pawns with nothing ahead on their file: enemy pawns ahead on
    // this and the adjacent files. Connected passers pair with those found before them.
    Bitboard passers = 0;
    for (Bitboard b = own & ~closed; b;) {
        const Square t = pop_lsb(b);
        const int f = file_of(t), rr = relative_rank<Us>(t);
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
            s += pawn_king_distances.by[Us][enemy_king][front] * passer_enemy_king_distance[rr] -
                 pawn_king_distances.by[Us][own_king][front] * passer_own_king_distance[rr];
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

void clear_pawn_table() { std::memset(et.pawn_table, 0, PAWN_TABLE_ENTRIES * sizeof(PawnEntry)); }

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
    if (bp & ~pawn_attack_set<BLACK>(bp) & king_attacks[wk]) s += KING_BESIDE_PAWN_UNGUARDED_BY_PAWNS;
    if (wp & ~pawn_attack_set<WHITE>(wp) & king_attacks[bk]) s -= KING_BESIDE_PAWN_UNGUARDED_BY_PAWNS;

    s += CASTLING_RIGHT * (((castling & CASTLE_WK) != 0) + ((castling & CASTLE_WQ) != 0));
    s -= CASTLING_RIGHT * (((castling & CASTLE_BK) != 0) + ((castling & CASTLE_BQ) != 0));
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
    if (castling & CASTLE_WK) e = std::min(e, king_shelter<WHITE>(G1) + SHELTER_BEFORE_CASTLING);
    if (castling & CASTLE_WQ) e = std::min(e, king_shelter<WHITE>(C1) + SHELTER_BEFORE_CASTLING);
    entry.white_shelter = e * 65536;
    e = king_shelter<BLACK>(bk);
    if (castling & CASTLE_BK) e = std::min(e, king_shelter<BLACK>(G8) + SHELTER_BEFORE_CASTLING);
    if (castling & CASTLE_BQ) e = std::min(e, king_shelter<BLACK>(C8) + SHELTER_BEFORE_CASTLING);
    entry.black_shelter = e * 65536;

    entry.key = bt.cur->pawn_key;
}
