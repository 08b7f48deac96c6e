#include <gtest/gtest.h>

#include "test_engine.h"
#include "eval/material.h"
#include "eval/tables.h"
#include "protocol/protocol.h"

namespace {

TEST(PsqTable, SpotValues) {
    const struct {
        int code;
        Square square;
        int opening, endgame;
    } rows[] = {
        {W_KNIGHT, A8, -120, -15}, {W_KNIGHT, H8, -120, -15}, {W_KNIGHT, A1, -58, -22},
        {W_KNIGHT, D4, 20, 8},     {W_KING, G1, 49, -50},     {W_KING, E1, -1, -28},
        {W_KING, E4, -10, 22},     {W_PAWN, E2, 2, -13},      {W_PAWN, A7, -17, -2},
        {W_ROOK, D7, 8, 1},        {W_ROOK, D8, 8, -2},       {W_LIGHT_BISHOP, F1, -11, -2},
        {W_DARK_BISHOP, C1, -11, -2}, {W_QUEEN, D1, -7, -7},     {B_PAWN, E7, -2, 13},
        {B_KING, G8, -49, 50},
    };
    for (const auto& r : rows) {
        const PhaseScore w = psq_table[r.code][r.square];
        // Rows with mixed signs, such as 49 and -50 for the king on G1, show that neither half
        // disturbs the other when split.
        EXPECT_EQ(phase_opening(w), r.opening) << "code " << r.code << " square " << r.square;
        EXPECT_EQ(phase_endgame(w), r.endgame) << "code " << r.code << " square " << r.square;
    }
}

TEST(PsqTable, RowsHaveTheirShape) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(psq_table[EMPTY][s], 0);
        EXPECT_EQ(psq_table[8][s], 0);
        if (rank_of(s) == 0 || rank_of(s) == 7) {
            EXPECT_EQ(psq_table[W_PAWN][s], 0) << s;
            EXPECT_EQ(psq_table[B_PAWN][s], 0) << s;
        }
        EXPECT_EQ(psq_table[W_LIGHT_BISHOP][s], psq_table[W_DARK_BISHOP][s]) << s;
        for (int c = 1; c < 8; ++c) {
            // Black is white turned by 180 degrees and negated; every white row is symmetric
            // from left to right, so that is also the rank mirror.
            EXPECT_EQ(psq_table[c + 8][s], -psq_table[c][63 - s]) << "code " << c << " square " << s;
            // 63 - s turns file and rank, s ^ 56 the rank alone: for E7 (52) they give D2 (11) and
            // E2 (12), which must score alike.
            EXPECT_EQ(psq_table[c + 8][s], -psq_table[c][s ^ 56]) << "code " << c << " square " << s;
        }
    }
}

TEST(PsqTable, StartPositionSumsToZero) {
    new_game(test_engine().game);
    PhaseScore sum = 0;
    for (Square s = 0; s < 64; ++s) sum += psq_table[bt.board.piece_on[s]][s];
    EXPECT_EQ(sum, 0);
}

TEST(KingShelterTable, SlotsAndRows) {
    // Bit 0 of every rank; shifting left by n gives file n.
    const Bitboard file_a = 0x0101010101010101ull;
    // Slot files for a king on each file: toward the nearer edge, own (b/g on a/h), toward the centre.
    const int slots[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                             {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};
    // Indexed by king file, then rank; row k equals row 7 - k.
    const uint8_t diagonal[8][8] = {
        {10, 0, 2, 4, 6, 8, 10, 10}, {8, 0, 2, 4, 6, 7, 8, 8}, {6, 0, 2, 3, 4, 5, 6, 6},
        {4, 0, 1, 2, 3, 4, 4, 4},    {4, 0, 1, 2, 3, 4, 4, 4}, {6, 0, 2, 3, 4, 5, 6, 6},
        {8, 0, 2, 4, 6, 7, 8, 8},    {10, 0, 2, 4, 6, 8, 10, 10},
    };
    for (int k = 0; k < 8; ++k) {
        const KingShelter& rec = king_shelter_table[k];
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(rec.files[slot], file_a << slots[k][slot]) << "file " << k << " slot " << slot;
        for (int rank = 0; rank < 8; ++rank) EXPECT_EQ(rec.diagonal[rank], diagonal[k][rank]) << k;
        // The numbers from here on do not depend on k, so all eight records must share them.
        EXPECT_EQ(rec.shelter[1][3], 40);
        EXPECT_EQ(rec.shelter[2][0], 30);
        EXPECT_EQ(rec.storm[0][2], 35);
        EXPECT_EQ(rec.storm[2][3], 20);
        EXPECT_EQ(rec.full_shelter_sum, 0);
        EXPECT_EQ(rec.full_shelter_value, 10);
    }
}

}  // namespace
