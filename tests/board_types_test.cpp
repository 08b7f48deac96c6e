/*
 * Checks constant board tables without setting up a position: three renumberings of the squares,
 * by file and by the two diagonal directions, and the per-piece amounts that build a material
 * signature and phase.
 */
#include <gtest/gtest.h>

#include "board/types.h"

TEST(BoardTypes, RotationMapRows) {
    const int files[8] = {7, 15, 23, 31, 39, 47, 55, 63};
    // Numbering runs diagonal by diagonal from the a1 corner: a1 is 0, a2 and b1 are 1 and 2, and
    // c1 ends the third diagonal at 5.
    const int a8h1[8] = {0, 2, 5, 9, 14, 20, 27, 35};
    const int a1h8[8] = {28, 21, 15, 10, 6, 3, 1, 0};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(rotation_map[0][f], files[f]) << f;
        EXPECT_EQ(rotation_map[1][f], a8h1[f]) << f;
        EXPECT_EQ(rotation_map[2][f], a1h8[f]) << f;
    }
    EXPECT_EQ(rotation_map[1][A2], 1);
    EXPECT_EQ(rotation_map[1][A8], 28);
    EXPECT_EQ(rotation_map[1][H8], 63);
    EXPECT_EQ(rotation_map[2][H2], 2);
    EXPECT_EQ(rotation_map[2][H8], 35);
    EXPECT_EQ(rotation_map[2][A8], 63);
}

TEST(BoardTypes, RotationMapsArePermutations) {
    for (int row = 0; row < 3; ++row) {
        uint64_t seen = 0;
        // All 64 bits end up set only if no target repeats; a duplicate would leave a gap.
        for (int s = 0; s < 64; ++s) seen |= 1ull << rotation_map[row][s];
        EXPECT_EQ(seen, ~0ull) << "row " << row;
    }
}

TEST(BoardTypes, MaterialDeltaIsMixedRadix) {
    // Signature weights: each count's weight is the product of the ranges below it.
    EXPECT_EQ(material_signature(material_delta[W_QUEEN]), 1u);
    EXPECT_EQ(material_signature(material_delta[B_QUEEN]), 2u);
    EXPECT_EQ(material_signature(material_delta[W_ROOK]), 4u);
    EXPECT_EQ(material_signature(material_delta[B_ROOK]), 12u);
    // Queen counts take two values and rook counts three, so 2 * 2 * 3 * 3 = 36.
    EXPECT_EQ(material_signature(material_delta[W_LIGHT_BISHOP]), 36u);
    EXPECT_EQ(material_signature(material_delta[B_DARK_BISHOP]), 288u);
    EXPECT_EQ(material_signature(material_delta[W_KNIGHT]), 576u);
    EXPECT_EQ(material_signature(material_delta[B_KNIGHT]), 1728u);
    EXPECT_EQ(material_signature(material_delta[W_PAWN]), 5184u);
    // White pawns count 0 to 8, hence 5184 * 9.
    EXPECT_EQ(material_signature(material_delta[B_PAWN]), 46656u);
    EXPECT_EQ(material_phase(material_delta[W_QUEEN]), 6);
    EXPECT_EQ(material_phase(material_delta[B_ROOK]), 3);
}
