/*
 * Tests the material table, the packed score types and the material count taken straight from the
 * board. A piece placement becomes counts, the counts become a signature, and the signature
 * indexes material_table. The table's value, scale and flags are then held against fixed rows,
 * against a fresh computation of the same row, and against the row with colours swapped. The tests
 * share global state: one recomputes table rows in place, and another overwrites bt.board and puts
 * it back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "eval/material.h"

namespace {

// Counts the men of a FEN placement field; bishops by the colour of their square.
MaterialCounts count_placement(const char* placement) {
    MaterialCounts c{};
    // FEN lists rank 8 first and runs from the a-file to the h-file, so rank starts at 7 and falls
    // at each slash.
    int rank = 7, file = 0;
    for (const char* p = placement; *p; ++p) {
        if (*p == '/') { --rank; file = 0; continue; }
        if (*p >= '1' && *p <= '8') { file += *p - '0'; continue; }
        // a1 is file 0, rank 0 and dark, so an even sum means dark: f1 gives 5 + 0 = 5, light, and
        // f8 gives 5 + 7 = 12, dark.
        const bool dark = (file + rank) % 2 == 0;
        switch (*p) {
        case 'Q': ++c.wQ; break;
        case 'q': ++c.bQ; break;
        case 'R': ++c.wR; break;
        case 'r': ++c.bR; break;
        case 'B': ++(dark ? c.wBd : c.wBl); break;
        case 'b': ++(dark ? c.bBd : c.bBl); break;
        case 'N': ++c.wN; break;
        case 'n': ++c.bN; break;
        case 'P': ++c.wP; break;
        case 'p': ++c.bP; break;
        // Kings are not counted, but they still take up a file below; otherwise the square colour
        // of later bishops on the rank would flip.
        default: break;
        }
        ++file;
    }
    return c;
}

// The value is from White's side: bishop and knight against a bare king give 680 for White and
// -680 for Black.
struct Row {
    const char* placement;
    int value;
    int scale;
    int flags;
};

TEST(MaterialTable, RowsOfKnownEndings) {
    const Row rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 0, 128, 0x03},
        {"4k3/8/8/8/8/8/8/3QK3", 1056, 128, 0x02},
        {"r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", 287, 128, 0x03},
        {"rnbqkbnr/ppppppp1/8/8/8/8/PPPPPPPP/RNBQKBNR", 70, 128, 0x03},
        {"4k3/8/8/8/8/8/8/R3K3", 591, 128, 0x02},
        {"4k3/8/8/8/8/8/8/2B1K3", 0, 128, 0x20},
        {"4k3/8/8/8/8/8/8/1N2K3", 0, 128, 0x20},
        {"4k3/8/8/8/8/8/8/1N2KN2", 0, 128, 0x02},
        {"4k3/7p/8/8/8/8/8/1N2KN2", 159, 128, 0x02},
        {"1n2kn2/8/8/8/8/8/7P/4K3", 0, 128, 0x01},
        {"r3k3/8/8/8/8/8/P7/R3K3", 89, 98, 0x0B},
        {"1n2k3/8/8/8/8/8/8/R3K3", 52, 128, 0x42},
        {"2b1k3/8/8/8/8/8/8/R3K3", 23, 128, 0x42},
        {"4k3/8/8/8/8/8/P7/4K3", 125, 184, 0x1C},
        {"4kb2/6pp/8/8/8/8/5PPP/4KB2", 121, 60, 0x70},   // f1 light, f8 dark
        {"4k3/pppp4/8/8/8/8/PPPP4/1N2K3", 351, 128, 0x20},
        {"4k3/pppp4/8/8/8/8/PPPPP3/1N2K3", 479, 128, 0x22},
        {"4k3/8/8/8/8/8/8/1NB1K3", 680, 128, 0x82},
        {"1nb1k3/8/8/8/8/8/8/4K3", -680, 128, 0x81},
        {"3qk3/pp6/8/8/8/8/PPP5/3QK3", 105, 115, 0x07},
        {"4k3/pp6/8/8/8/8/PPP5/1N2K1n1", 126, 131, 0x74},
        {"2b1k3/pp6/8/8/8/8/PPP5/4KB2", 121, 126, 0x6C},
        {"2b1k3/pp6/8/8/8/8/PPP5/1N2K3", 106, 128, 0x78},
        {"r1b1k3/pp6/8/8/8/8/PPP5/R1B1K3", 108, 115, 0x03},
        {"4k3/pp6/8/8/8/8/PPP5/4K3", 125, 168, 0x00},
    };
    for (const Row& row : rows) {
        const MaterialEntry& e = material_table[encode_signature(count_placement(row.placement))];
        EXPECT_EQ(e.value, row.value) << row.placement;
        EXPECT_EQ(e.scale, row.scale) << row.placement;
        EXPECT_EQ(e.flags, row.flags) << row.placement;
    }
}

// The start-up fill takes shortcuts; every row must equal the row computed on its own.
TEST(MaterialTable, FastFillMatchesEachRowComputedAlone) {
    for (int s = 0; s < MATERIAL_SIGNATURES; ++s) {
        // This must be a copy, because the next call rewrites the same table row; a reference
        // would compare the new row with itself.
        const MaterialEntry filled = material_table[s];
        compute_material_entry(s);
        const MaterialEntry& alone = material_table[s];
        ASSERT_EQ(filled.value, alone.value) << "signature " << s;
        ASSERT_EQ(filled.scale, alone.scale) << "signature " << s;
        ASSERT_EQ(filled.flags, alone.flags) << "signature " << s;
    }
}

// Swaps the colours of a material, keeping each bishop on its square colour.
MaterialCounts swap_colours(const MaterialCounts& c) {
    // The initialisers are positional, so they depend on the field order of MaterialCounts. Each
    // bishop pair keeps light before dark while the sides change places.
    return {c.bQ, c.wQ, c.bR, c.wR, c.bBl, c.bBd, c.wBl, c.wBd, c.bN, c.wN, c.bP, c.wP};
}

uint8_t swap_flag_colours(uint8_t f) {
    // Colour-neutral bits stay put, and each coloured flag moves one bit to its partner's place.
    // For example 0x42, a white rook against a black knight, becomes 0x21.
    return uint8_t((f & (ENDING_MASK | FLAG_KBNK)) | ((f & FLAG_BLACK_PIECES) << 1) |
                   ((f & FLAG_WHITE_PIECES) >> 1) | ((f & FLAG_WHITE_LONE_MINOR) << 1) |
                   ((f & FLAG_BLACK_LONE_MINOR) >> 1));
}

// Every row against the row of the same material with the colours swapped: the value is
// negated and the scale and flags match, except for two knights against pawns, which only
// white is trusted to win.
TEST(MaterialTable, ColourSwapNegatesEveryRow) {
    for (int s = 0; s < MATERIAL_SIGNATURES; ++s) {
        const MaterialCounts c = decode_signature(s);
        ASSERT_EQ(encode_signature(c), s);
        // Where both sides hold the same men, t equals s, and the negation check below then forces
        // the value to be 0.
        const int t = encode_signature(swap_colours(c));
        const MaterialEntry& a = material_table[s];
        const MaterialEntry& b = material_table[t];
        const bool white_knights_only = c.wN == 2 && !c.wQ && !c.wR && !c.wBl && !c.wBd && !c.wP;
        const bool black_bare_with_pawns = !c.bQ && !c.bR && !c.bBl && !c.bBd && !c.bN && c.bP;
        const bool black_knights_only = c.bN == 2 && !c.bQ && !c.bR && !c.bBl && !c.bBd && !c.bP;
        const bool white_bare_with_pawns = !c.wQ && !c.wR && !c.wBl && !c.wBd && !c.wN && c.wP;
        // Only the value check is skipped here; scale and flags must still match. Two white
        // knights against one black pawn are worth 159 in the rows above, while the same ending
        // with colours swapped is worth 0.
        if (!(white_knights_only && black_bare_with_pawns) && !(black_knights_only && white_bare_with_pawns)) {
            ASSERT_EQ(a.value, -b.value) << "signature " << s;
        }
        ASSERT_EQ(a.scale, b.scale) << "signature " << s;
        ASSERT_EQ(a.flags, swap_flag_colours(b.flags)) << "signature " << s;
    }
}

TEST(PhaseScore, ReadsAndBlendsBothHalves) {
    // Phase 32 gives the pure opening score and 0 the pure endgame score: -7 and 3 at 16 give (-7
    // * 16 + 3 * 16) / 32 = -2. Phases above 32 extrapolate: 100 and -100 at 40 give (100 * 40 +
    // 100 * 8) / 32 = 150.
    const struct {
        int opening, endgame, phase, blended;
    } rows[] = {
        {5, 2, 32, 5}, {5, 2, 0, 2}, {-7, 3, 16, -2}, {10, -30, 16, -10}, {-10, -30, 8, -25},
        {100, -100, 40, 150}, {-1, -1, 32, -1}, {0, -32768, 0, -32768}, {32767, 1, 32, 32767},
    };
    for (const auto& r : rows) {
        const PhaseScore w = r.opening * 65536 + r.endgame;
        EXPECT_EQ(phase_opening(w), r.opening) << r.opening << "," << r.endgame;
        EXPECT_EQ(phase_endgame(w), r.endgame) << r.opening << "," << r.endgame;
        EXPECT_EQ(blend(w, r.phase), r.blended) << r.opening << "," << r.endgame << " @" << r.phase;
    }
    // A negative endgame half borrows from the opening half: -0x50002 is 0xFFFAFFFE, whose upper
    // 16 bits alone read -6. Reading the opening must give the borrow back to reach -5.
    EXPECT_EQ(phase_opening(-0x50002), -5);
    EXPECT_EQ(phase_endgame(-0x50002), -2);
}

TEST(FourPhaseScore, LanesSurviveSignedSums) {
    // Lanes are 16 bits wide with the first argument lowest: 35 is 0x23, 40 is 0x28, 50 is 0x32
    // and 55 is 0x37.
    EXPECT_EQ(four_phase(35, 40, 50, 55), 0x37003200280023ull);
    const int values[] = {-1000, -33, -1, 0, 1, 7, 999};
    for (int a : values)
        for (int b : values)
            for (int c : values)
                for (int d : values) {
                    // Built as a difference of positive-lane constants, as the table's terms are.
                    const FourPhaseScore e = four_phase(a, b, c, d);
                    // Adding and removing 15 in each lane makes some lanes change sign on the way,
                    // such as -1 to 14 and back, so borrows between neighbouring lanes must cancel
                    // out.
                    const FourPhaseScore sum = 3 * four_phase(5, 5, 5, 5) + e - 3 * four_phase(5, 5, 5, 5);
                    ASSERT_EQ(four_phase_lane(sum, 0), a);
                    ASSERT_EQ(four_phase_lane(sum, 1), b);
                    ASSERT_EQ(four_phase_lane(sum, 2), c);
                    ASSERT_EQ(four_phase_lane(sum, 3), d);
                }
}

TEST(MaterialFallback, CountsTheBoard) {
    // bt is global, so the board is saved here and restored at the end. The check in between is an
    // EXPECT, which does not return on failure, so the restore is still reached.
    const Board saved = bt.board;
    std::memset(&bt.board, 0, sizeof bt.board);
    bt.board.piece_bb[W_QUEEN] = 1ull << D1;
    bt.board.piece_bb[W_LIGHT_BISHOP] = 1ull << F1;
    bt.board.piece_bb[W_DARK_BISHOP] = 1ull << C1;
    bt.board.piece_bb[W_PAWN] = 0xFF00;
    bt.board.piece_bb[B_ROOK] = (1ull << A8) | (1ull << H8);
    bt.board.piece_bb[B_KNIGHT] = 1ull << B8;
    bt.board.piece_bb[B_DARK_BISHOP] = 1ull << F8;
    // The mask is the whole seventh rank; clearing a7 leaves seven black pawns, the 700 in the sum
    // below.
    bt.board.piece_bb[B_PAWN] = 0x00FF000000000000ull & ~(1ull << A7);
    // 975 + 650 + 800 + 50 - 1000 - 650 - 700
    EXPECT_EQ(material_fallback(), 125);
    bt.board = saved;
}

}  // namespace
