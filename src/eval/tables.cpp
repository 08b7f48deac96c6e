/*
 * Fills two lookup tables from small arrays of weights. init_psq_table sums file, rank and
 * diagonal terms into one packed opening/endgame value per man and square, white first because
 * black is derived from it. init_king_shelter_table expands rows ordered from edge to centre into
 * one record per king file. The two do not depend on each other, but each must run before its
 * table is read.
 */
#include "eval/tables.h"

#include <cstdlib>

namespace {

// Indexed by file, rank, or distance from a long diagonal, 0..7.
constexpr int PFo[8] = {-20, -8, -2, 5, 5, -2, -8, -20};
constexpr int PRo[8] = {0, -3, -2, -1, 1, 2, 3, 0};
constexpr int PFe[8] = {-4, -6, -8, -10, -10, -8, -6, -4};
constexpr int PRe[8] = {0, -3, -3, -2, -1, 0, 2, 0};
constexpr int NFo[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
constexpr int NRo[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
constexpr int ND[8] = {2, 1, 0, -1, -2, -4, -7, -10};
constexpr int NFe[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
constexpr int NRe[8] = {-10, -5, -2, 1, 3, 5, 2, -3};
constexpr int BD[8] = {10, 5, 1, -3, -5, -7, -8, -12};
constexpr int BDe[8] = {3, 2, 0, 0, -2, -2, -3, -3};
constexpr int RF[8] = {-4, 0, 4, 8, 8, 4, 0, -4};
constexpr int RR[8] = {0, 0, 0, 0, 1, 1, 1, -2};
constexpr int QD[8] = {3, 2, 1, 0, -2, -4, -7, -10};
constexpr int QDe[8] = {1, 0, -1, -3, -4, -6, -8, -12};
constexpr int QF[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
constexpr int KF[8] = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr int KR[8] = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr int KD[8] = {2, 0, -2, -5, -8, -12, -20, -30};
constexpr int KFe[8] = {-15, 0, 10, 15, 15, 10, 0, -15};
constexpr int KRe[8] = {-30, -5, 0, 5, 10, 5, 0, -10};

// Both halves add and negate together in one integer. A negative endgame value borrows from the
// upper half: score(5, -10) is 327670, not 5 in the high bits.
constexpr PhaseScore score(int opening, int endgame) { return opening * 65536 + endgame; }

// Penalties by slot, then pawn rank. Index 0 can mean "no pawn" because pawns never stand on the
// first rank; index 1, the unmoved pawn, costs nothing.
constexpr uint8_t SHELTER[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
constexpr uint8_t STORM[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};
// By distance of the king's file from the nearer edge: a/h, b/g, c/f, d/e.
constexpr uint8_t DIAGONAL[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};

constexpr Bitboard FILE_A = 0x0101010101010101ull;

}  // namespace

void init_psq_table() {
    for (Square s = 0; s < 64; ++s) {
        const int f = file_of(s), r = rank_of(s);
        // Distances from the a1-h8 and a8-h1 diagonals. Mirroring the file swaps them, and each
        // table adds both, so the values stay left-right symmetric.
        const int a = std::abs(f - r), b = std::abs(f + r - 7);
        const bool edge_rank = r == 0 || r == 7;
        psq_table[EMPTY][s] = 0;
        psq_table[W_PAWN][s] = edge_rank ? 0 : score(PFo[f] + PRo[r], PFe[f] + PRe[r]);
        // The far corners take a flat -120 in place of the sum, which would give -26 - 11 = -37.
        psq_table[W_KNIGHT][s] = score(s == A8 || s == H8 ? -120 : NFo[f] + NRo[r],
                                       ND[a] + ND[b] + NFe[f] + NRe[r]);
        const PhaseScore bishop = score(BD[a] + BD[b] - (r == 0 ? 5 : 0), BDe[a] + BDe[b]);
        psq_table[W_LIGHT_BISHOP][s] = bishop;
        psq_table[W_DARK_BISHOP][s] = bishop;
        psq_table[W_ROOK][s] = score(RF[f], RR[r]);
        psq_table[W_QUEEN][s] = score(QD[a] + QD[b] + QF[f] + QF[r] - (r == 0 ? 5 : 0),
                                      QDe[a] + QDe[b] + QF[f] + QF[r]);
        psq_table[W_KING][s] = score(KF[f] + KR[r], KD[a] + KD[b] + KFe[f] + KRe[r]);
    }
    // Black: the white table turned by 180 degrees and negated.
    for (int c = 0; c < 8; ++c)
        for (Square s = 0; s < 64; ++s) psq_table[c + 8][s] = c == 0 ? 0 : -psq_table[c][63 - s];
}

void init_king_shelter_table() {
    for (int k = 0; k < 8; ++k) {
        KingShelter& rec = king_shelter_table[k];
        // Edge kings borrow the neighbouring file, which keeps the shift below within files 0 to
        // 7.
        const int centre = k <= 1 ? 1 : k >= 6 ? 6 : k;
        const int step = k <= 3 ? 1 : -1;
        for (int slot = 0; slot < 3; ++slot) {
            // King on h: centre 6, step -1, so slots 0, 1, 2 are files h, g, f.
            rec.files[slot] = FILE_A << (centre + (slot - 1) * step);
            for (int rank = 0; rank < 8; ++rank) {
                rec.shelter[slot][rank] = SHELTER[slot][rank];
                rec.storm[slot][rank] = STORM[slot][rank];
            }
        }
        // Uses the king's real file, so a and b kings share files but not diagonal rows.
        const int edge_distance = k <= 3 ? k : 7 - k;
        for (int rank = 0; rank < 8; ++rank) rec.diagonal[rank] = DIAGONAL[edge_distance][rank];
        rec.full_shelter_sum = uint8_t(rec.shelter[0][1] + rec.shelter[1][1] + rec.shelter[2][1]);
        rec.full_shelter_value = 10;
    }
}
