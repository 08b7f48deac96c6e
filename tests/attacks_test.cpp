#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "engine/fen.h"

namespace {

Bitboard bits(std::initializer_list<int> squares) {
    // Repeated squares are harmless, since each is ORed in. The 1ull matters because squares run
    // to 63, beyond the width of an int shift.
    Bitboard b = 0;
    for (int s : squares) b |= 1ull << s;
    return b;
}

// Squares a slider on s reaches with the given occupancy, walking each ray square by square.
Bitboard walk(Square s, Bitboard occupied, bool diagonal) {
    static constexpr int straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    static constexpr int diag[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // Both tables must keep the same dimensions: the conditional then yields an array the range
    // loop can walk, while different sizes would decay to pointers and not compile.
    const auto& dirs = diagonal ? diag : straight;
    Bitboard b = 0;
    for (const auto& d : dirs) {
        // The walk begins one step away from s, so s itself is never in the result.
        int f = file_of(s) + d[0], r = rank_of(s) + d[1];
        for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1]) {
            b |= 1ull << make_square(f, r);
            // The test follows the OR on purpose: the first occupied square counts as reached,
            // whatever stands there, and the ray ends on it. A rook on a1 with a man on a4 gets
            // a2, a3 and a4.
            if (occupied >> make_square(f, r) & 1) break;
        }
    }
    return b;
}

// Puts an occupancy on the board, rotated layouts included (no men: only the lookups read it).
void set_occupancy(Bitboard occupied) {
    bt.board.occupied = occupied;
    // The loop below only adds bits, so the rotated boards must be emptied first or the previous
    // occupancy would leak into this one.
    bt.board.occ_files = bt.board.occ_diag_a8h1 = bt.board.occ_diag_a1h8 = 0;
    for (Square s = 0; s < 64; ++s)
        if (occupied >> s & 1) {
            // Each rotated board holds the same men with squares renumbered by its row of
            // rotation_map: 0 for files, 1 for the a8-h1 direction, 2 for a1-h8. All must describe
            // the same occupancy as the plain board, or rook and bishop lookups would see
            // different blockers.
            bt.board.occ_files |= 1ull << rotation_map[0][s];
            bt.board.occ_diag_a8h1 |= 1ull << rotation_map[1][s];
            bt.board.occ_diag_a1h8 |= 1ull << rotation_map[2][s];
        }
}

// After set_occupancy the occupied squares no longer match the men on the board. TearDown reads
// the starting position so that later tests in the same process do not inherit that mismatch.
class SlidingLookups : public ::testing::Test {
protected:
    void TearDown() override { new_game_position(); }
    static void new_game_position() { read_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"); }
};

TEST_F(SlidingLookups, SlidersMatchRayWalkOnRandomOccupancies) {
    std::mt19937_64 rng(12345);
    for (int trial = 0; trial < 3000; ++trial) {
        // Vary the density: sparse, medium and crowded boards.
        Bitboard occ = rng();
        // A raw draw fills about 32 squares. One AND leaves about 16 and two leave about 8, so the
        // three remainders of trial give medium, sparse and crowded boards in turn.
        if (trial % 3 == 0) occ &= rng();
        if (trial % 3 == 1) occ &= rng() & rng();
        set_occupancy(occ);
        for (Square s = 0; s < 64; ++s) {
            ASSERT_EQ(rook_attacks(s), walk(s, occ, false)) << "rook s=" << s << " occ=" << std::hex << occ;
            ASSERT_EQ(bishop_attacks(s), walk(s, occ, true)) << "bishop s=" << s << " occ=" << std::hex << occ;
        }
    }
}

TEST_F(SlidingLookups, LineTablesAtTheEdges) {
    // rank_attacks[d4]: the whole rank without blockers; f4 (index bit 4) stops the right ray.
    EXPECT_EQ(rank_attacks[D4][0], bits({A4, B4, C4, E4, F4, G4, H4}));
    // The index covers only the six inner squares of the line, because a man on an edge square
    // cannot shorten the ray. Bit 0 is b4, so bit 4 is f4: the ray to the right stops there and g4
    // and h4 drop out.
    EXPECT_EQ(rank_attacks[D4][1 << 4], bits({A4, B4, C4, E4, F4}));
    EXPECT_EQ(file_attacks[A1][0], bits({A2, A3, A4, A5, A6, A7, A8}));
    // Files are indexed from the top down, so bit 5 is a2, and a blocker there leaves a rook on a1
    // just that square.
    EXPECT_EQ(file_attacks[A1][1 << 5], bits({A2}));
    for (int i = 0; i < 64; ++i) {
        // h8 is alone on its a8-h1 diagonal, as a8 is on its a1-h8 one, so the entry must be empty
        // for all 64 indices. a2 shares its diagonal with b1 alone, and both are edge squares, so
        // no index changes the answer.
        EXPECT_EQ(diag_a8h1_attacks[H8][i], 0u) << i;
        EXPECT_EQ(diag_a1h8_attacks[A8][i], 0u) << i;
        EXPECT_EQ(diag_a8h1_attacks[A2][i], bits({B1})) << i;
    }
    // Only the low six bits are compared, so a stored shift of 0 or of 64 would both pass.
    EXPECT_EQ(shift_diag_a8h1[H8] & 63, 0);
    EXPECT_EQ(shift_diag_a1h8[A8] & 63, 0);
    // The fourth rank starts at bit 24, and one more skips the edge square a4, which gives 25.
    EXPECT_EQ(shift_rank[D4], 25);
    EXPECT_EQ(shift_file[C5], 17);
    // The tables lie one after another in line-kind order.
    EXPECT_EQ(&rank_attacks[0][0], &diag_a8h1_attacks[0][0] + 2 * 64 * 64);
    EXPECT_EQ(&file_attacks[0][0], &sliding_attacks[LINE_FILE][0][0]);
}

TEST(AttackTables, LeapersAndPawns) {
    struct Row {
        Square s;
        Bitboard knight, king, white_pawn, black_pawn;
    };
    // The rows favour corners and edge files, where a table built by plain shifts would wrap round
    // to the other side of the board. Pawn entries exist even for a1 and h8, where no pawn can
    // stand.
    const Row rows[] = {
        {A1, bits({B3, C2}), bits({A2, B1, B2}), bits({B2}), 0},
        {H8, bits({G6, F7}), bits({G8, G7, H7}), 0, bits({G7})},
        {E4, bits({D2, F2, C3, G3, C5, G5, D6, F6}), bits({D3, E3, F3, D4, F4, D5, E5, F5}), bits({D5, F5}), bits({D3, F3})},
        {A5, bits({B3, C4, C6, B7}), bits({A4, B4, B5, A6, B6}), bits({B6}), bits({B4})},
        {H2, bits({F1, F3, G4}), bits({G1, H1, G2, G3, H3}), bits({G3}), bits({G1})},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(knight_attacks[r.s], r.knight) << r.s;
        EXPECT_EQ(king_attacks[r.s], r.king) << r.s;
        EXPECT_EQ(white_pawn_attacks[r.s], r.white_pawn) << r.s;
        EXPECT_EQ(black_pawn_attacks[r.s], r.black_pawn) << r.s;
    }
}

TEST(AttackTables, EvasionsAndLineKinds) {
    // Indexed by king, then checker: the squares where another man ends the check by blocking or
    // capturing. The checker's square is included and the king's is not. A checker off every line,
    // such as a knight on f3, can only be captured.
    EXPECT_EQ(evasion_targets[E1][E8], bits({E2, E3, E4, E5, E6, E7, E8}));
    EXPECT_EQ(evasion_targets[E1][F3], bits({F3}));
    // e2 is missing although it touches the king: a slider on e8 would still attack it once the
    // king has stepped there.
    EXPECT_EQ(king_escapes[E1][E8], bits({D1, F1, D2, F2}));
    EXPECT_EQ(king_escapes[E1][E2], bits({D1, F1, D2, E2, F2}));  // a checker beside the king can be taken
    EXPECT_EQ(king_escapes[E1][F3], king_attacks[E1]);
    EXPECT_EQ(king_escapes[D4][D4], 0u);
    EXPECT_EQ(line_kind[A1][H8], LINE_A1H8);
    EXPECT_EQ(line_kind[A8][H1], LINE_A8H1);
    EXPECT_EQ(line_kind[A1][A8], LINE_FILE);
    EXPECT_EQ(line_kind[A1][H1], LINE_RANK);
    EXPECT_EQ(line_kind[A1][B3], LINE_NONE);
    EXPECT_EQ(line_kind[C3][C3], LINE_NONE);
    EXPECT_EQ(LINE_NONE, 37);
}

// Between two squares on a line: where the line attacks of each meet when they are alone.
TEST_F(SlidingLookups, EvasionTablesAgreeWithLineAttacks) {
    for (Square k = 0; k < 64; ++k)
        for (Square c = 0; c < 64; ++c) {
            const int kind = line_kind[k][c];
            if (kind == LINE_NONE) {
                // The diagonal k == c is left out because its entry is empty rather than the
                // king's full set of neighbours, as the d4 case above shows.
                if (k != c) {
                    EXPECT_EQ(evasion_targets[k][c], 1ull << c);
                    EXPECT_EQ(king_escapes[k][c], king_attacks[k]);
                }
                continue;
            }
            set_occupancy((1ull << k) | (1ull << c));
            // This relies on the order of the line kinds, with rank and file numbered after both
            // diagonals. LINE_NONE would pass the comparison too, but it has been dealt with
            // above.
            const Bitboard from_k = kind >= LINE_RANK ? rook_attacks(k) : bishop_attacks(k);
            const Bitboard from_c = kind >= LINE_RANK ? rook_attacks(c) : bishop_attacks(c);
            // With only two men on the board each one's ray stops at the other, so the
            // intersection is exactly the squares between them. For a1 and a4 that is a2 and a3;
            // the checker's own square is then added.
            EXPECT_EQ(evasion_targets[k][c], (from_k & from_c) | (1ull << c)) << k << " " << c;
            Bitboard escapes = 0;
            for (Bitboard b = king_attacks[k]; b;) {
                const Square t = pop_lsb(b);
                // Squares on the checking line are dropped on both sides of the king, because the
                // slider sees through the square he leaves. With the king on d4 and a checker on
                // d8, both d5 and d3 go. The checker's own square stays, as a capture.
                if (t == c || line_kind[k][t] != kind) escapes |= 1ull << t;
            }
            EXPECT_EQ(king_escapes[k][c], escapes) << k << " " << c;
        }
}

TEST(AttackTables, RaysAndMasks) {
    EXPECT_EQ(rook_rays[A1], bits({B1, C1, D1, E1, F1, G1, H1, A2, A3, A4, A5, A6, A7, A8}));
    EXPECT_EQ(bishop_rays[B2], bits({A1, C1, A3, C3, D4, E5, F6, G7, H8}));
    EXPECT_EQ(not_rook_rays[D4], ~rook_rays[D4]);
    EXPECT_TRUE(not_bishop_rays[D4] >> D4 & 1);
    EXPECT_EQ(north_ray[E6], bits({E7, E8}));
    EXPECT_EQ(south_ray[B2], bits({B1}));
    EXPECT_EQ(passed_mask_white[A6], bits({A7, B7, A8, B8}));
    EXPECT_EQ(passed_mask_black[E3], bits({D2, E2, F2, D1, E1, F1}));
    EXPECT_EQ(adjacent_up[H6], bits({G6, G7, G8}));
    EXPECT_EQ(adjacent_down[B2], bits({A1, A2, C1, C2}));
    EXPECT_EQ(adjacent_near[A1], bits({B1, B2, B3}));
    EXPECT_EQ(adjacent_near[E5], bits({D3, D4, D5, D6, D7, F3, F4, F5, F6, F7}));
    EXPECT_EQ(centre_diagonals[C3], bits({D4, E5, F6, G7, H8, D2, E1}));
    EXPECT_EQ(centre_diagonals[G2], bits({F3, E4, D5, C6, B7, A8, F1}));
    EXPECT_EQ(adjacent_files[0], 0x0202020202020202ull);
    EXPECT_EQ(adjacent_files[4], 0x2828282828282828ull);
    EXPECT_EQ(files_left[0], 0u);
    EXPECT_EQ(files_left[2], 0x0303030303030303ull);
    EXPECT_EQ(files_right[7], 0u);
    EXPECT_EQ(files_right[6], 0x8080808080808080ull);
    EXPECT_EQ(ranks_below[0], 0u);
    EXPECT_EQ(ranks_below[2], 0xFFFFull);
    EXPECT_EQ(ranks_above[7], 0u);
    EXPECT_EQ(ranks_above[5], 0xFFFFull << 48);
    EXPECT_EQ(ranks_from[6], 0xFFFFull << 48);
    EXPECT_EQ(ranks_upto[1], 0xFFFFull);
}

TEST(AttackTables, PasserMasks) {
    // The king next to every square of the path: only near promotion does such a square exist.
    EXPECT_EQ(passer_support_white[E6], bits({D7, E7, F7, D8, E8, F8}));
    // The path is e6, e7, e8, and only d7, e7 and f7 stand on or touch all three. From e4 the path
    // has four squares, which no single king square covers.
    EXPECT_EQ(passer_support_white[E5], bits({D7, E7, F7}));
    EXPECT_EQ(passer_support_white[E4], 0u);
    EXPECT_EQ(passer_support_white[A6], bits({B7, B8}));  // a rook pawn's own file blocks it
    EXPECT_EQ(passer_support_black[H3], bits({G2, G1}));
    EXPECT_EQ(passer_support_black[D2], bits({C2, D2, E2, C1, D1, E1}));
    // Out of reach of the promotion square: distance above n (attacker to move), n + 1.
    EXPECT_EQ(passer_out_of_reach_white[0][A5], ~0x0F0F0F0F00000000ull);  // beyond files a-d, ranks 5-8
    // The pawn on a5 needs three moves. f8 is five king steps from a8, out of reach either way. e8
    // is four steps away, too far when the attacker moves first but reachable when the defender
    // does.
    EXPECT_TRUE(passer_out_of_reach_white[0][A5] >> F8 & 1);
    EXPECT_TRUE(passer_out_of_reach_white[1][A5] >> F8 & 1);
    EXPECT_TRUE(passer_out_of_reach_white[0][A5] >> E8 & 1);
    EXPECT_FALSE(passer_out_of_reach_white[1][A5] >> E8 & 1);
    // From the starting rank the double step saves a move.
    EXPECT_EQ(passer_out_of_reach_white[0][E2], 0xFFFFull);
    // From e2 the pawn needs five moves, not six. With the extra tempo the king may be six steps
    // from e8, which leaves only the first rank out of reach; without it the second rank is out as
    // well.
    EXPECT_EQ(passer_out_of_reach_white[1][E2], 0xFFull);
    EXPECT_EQ(passer_out_of_reach_black[0][E7], 0xFFFFull << 48);
    EXPECT_EQ(passer_out_of_reach_black[0][H2], ~bits({G1, H1, G2, H2}));
    EXPECT_EQ(passer_out_of_reach_black[1][H2], ~(bits({F1, G1, H1, F2, G2, H2, F3, G3, H3})));
}

TEST(AttackTables, SingleSquareMasks) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(square_bit[s], 1ull << s);
        EXPECT_EQ(square_clear[s], ~(1ull << s));
        EXPECT_EQ(files_bit[s], 1ull << rotation_map[0][s]);
        EXPECT_EQ(diag_a8h1_clear[s], ~(1ull << rotation_map[1][s]));
        EXPECT_EQ(diag_a1h8_bit[s], 1ull << rotation_map[2][s]);
        // One entry carries the square's bit in all four board layouts. The lane order, plain,
        // files, a8-h1, a1-h8, is part of the contract with code that uses the lanes together.
        const Lanes all = occupancy_bits[s];
        EXPECT_EQ(all[0], square_bit[s]);
        EXPECT_EQ(all[1], files_bit[s]);
        EXPECT_EQ(all[2], diag_a8h1_bit[s]);
        EXPECT_EQ(all[3], diag_a1h8_bit[s]);
    }
}

// Squares one man attacks, found by stepping over the board: pawns, leapers and sliders alike.
Bitboard walked_attacks(int code, Square s, Bitboard occupied) {
    // The low three bits give the kind without the colour, so the white constants serve for both
    // sides. Both bishop kinds fall to the default; an empty square would as well, so callers must
    // skip those.
    switch (code & 7) {
    case W_PAWN: {
        const int dr = colour_of(code) == WHITE ? 1 : -1;
        Bitboard b = 0;
        for (int df : {-1, 1}) {
            const int f = file_of(s) + df, r = rank_of(s) + dr;
            if (f >= 0 && f < 8 && r >= 0 && r < 8) b |= 1ull << make_square(f, r);
        }
        return b;
    }
    case W_KNIGHT:
    case W_KING: {
        static constexpr int jumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        static constexpr int steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
        Bitboard b = 0;
        for (const auto& d : (code & 7) == W_KNIGHT ? jumps : steps) {
            const int f = file_of(s) + d[0], r = rank_of(s) + d[1];
            if (f >= 0 && f < 8 && r >= 0 && r < 8) b |= 1ull << make_square(f, r);
        }
        return b;
    }
    case W_ROOK: return walk(s, occupied, false);
    case W_QUEEN: return walk(s, occupied, false) | walk(s, occupied, true);
    default: return walk(s, occupied, true);
    }
}

// compute_attack_info against the men stepped over one by one on crowded random boards: each
// side's attacks, each king's checkers, and each pin with its pinner, found by walking out from
// the king to the first two men on every line.
TEST(AttackInfo, MatchesWalkedAttacksOnRandomBoards) {
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 1500; ++trial) {
        char grid[64];
        std::fill(std::begin(grid), std::end(grid), '.');
        // The boards need not be legal positions: the kings may touch, and both may be in check at
        // once. That lets one board test the checkers of either side.
        grid[rng() % 64] = 'K';
        for (Square s = Square(rng() % 64);; s = Square(rng() % 64))
            if (grid[s] == '.') {
                grid[s] = 'k';
                break;
            }
        // From a handful of men up to a crowded board, sliders the likeliest.
        const int men = 2 + int(rng() % 40);
        // men counts attempts, from 2 to 41. A draw on an occupied square or a pawn on an end rank
        // is dropped, so the board often holds fewer.
        for (int i = 0; i < men; ++i) {
            const Square s = Square(rng() % 64);
            const char c = "PNBRQQRBpnbrqqrb"[rng() % 16];
            if (grid[s] != '.' || ((c == 'P' || c == 'p') && (rank_of(s) == 0 || rank_of(s) == 7))) continue;
            grid[s] = c;
        }
        std::string fen;
        for (int r = 7; r >= 0; --r) {
            // Runs of empty squares are written as one digit, flushed before the next man and at
            // the end of the rank, so a lone king on the e-file gives 4k3 and an empty rank gives
            // 8.
            int gap = 0;
            for (int f = 0; f < 8; ++f) {
                const char c = grid[make_square(f, r)];
                if (c == '.') {
                    ++gap;
                    continue;
                }
                if (gap) fen += char('0' + gap), gap = 0;
                fen += c;
            }
            if (gap) fen += char('0' + gap);
            if (r) fen += '/';
        }
        fen += trial % 2 ? " b - - 0 1" : " w - - 0 1";
        SCOPED_TRACE(fen);
        read_fen(fen.c_str());
        // This must follow read_fen: it works from the position just loaded and fills the fields
        // of bt compared below.
        compute_attack_info();

        const Bitboard occupied = bt.board.occupied;
        Bitboard attacks[2] = {0, 0}, checkers[2] = {0, 0}, blockers[2] = {0, 0};
        const Square king[2] = {bt.board.white_king_sq, bt.board.black_king_sq};
        for (Square s = 0; s < 64; ++s) {
            const int code = bt.board.piece_on[s];
            if (!code) continue;
            const Colour c = colour_of(code);
            const Bitboard a = walked_attacks(code, s, occupied);
            attacks[c] |= a;
            // checkers is indexed by the side whose king is attacked, not by the side giving
            // check, to match the engine's fields.
            if (a & (1ull << king[opposite(c)])) checkers[opposite(c)] |= 1ull << s;
        }
        static constexpr int lines[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
        for (Colour c : {WHITE, BLACK}) {
            const uint8_t* pinner = c == WHITE ? bt.white_king_pinner : bt.black_king_pinner;
            for (const auto& d : lines) {
                const bool diagonal = d[0] && d[1];
                Square first = -1;
                for (int f = file_of(king[c]) + d[0], r = rank_of(king[c]) + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
                     f += d[0], r += d[1]) {
                    const Square t = make_square(f, r);
                    const int code = bt.board.piece_on[t];
                    if (!code) continue;
                    if (first < 0) {
                        // The first man's colour is not checked, so an enemy man counts as a
                        // blocker too. With a white king on e1 and black rooks on e4 and e8, e4 is
                        // both a checker and a blocker, with e8 as its pinner.
                        first = t;
                        continue;
                    }
                    const int kind = code & 7;
                    const bool slides_here = kind == W_QUEEN || (diagonal ? kind == W_LIGHT_BISHOP || kind == W_DARK_BISHOP
                                                                          : kind == W_ROOK);
                    if (colour_of(code) != c && slides_here) {
                        blockers[c] |= 1ull << first;
                        // Pinner entries are compared only where a blocker was found; the values
                        // on other squares are left unchecked.
                        EXPECT_EQ(pinner[first], t) << "pinner of " << first;
                    }
                    // The second man ends the line whether or not it pins, since nothing behind
                    // two men can reach the king through one.
                    break;
                }
            }
        }
        EXPECT_EQ(bt.cur->white_attacks, attacks[WHITE]);
        EXPECT_EQ(bt.cur->black_attacks, attacks[BLACK]);
        EXPECT_EQ(bt.cur->white_king_checkers, checkers[WHITE]);
        EXPECT_EQ(bt.cur->black_king_checkers, checkers[BLACK]);
        EXPECT_EQ(bt.cur->white_king_blockers, blockers[WHITE]);
        EXPECT_EQ(bt.cur->black_king_blockers, blockers[BLACK]);
        // Stops at the first failing board, whose FEN the trace prints, instead of flooding the
        // output with later ones.
        if (HasFailure()) break;
    }
}

TEST(HashKeys, GeneratorAndLayout) {
    // Seeded with 1, the generator's first two outputs are 41 and 18467.
    EXPECT_EQ(zobrist_side & 0xFFFFFFFFull, 41ull | 18467ull << 16);
    EXPECT_EQ(zobrist_castle[0], 0u);
    // The key of a set of castling rights is the XOR of its single rights' keys, so entry 5 must
    // equal entry 1 XOR entry 4, and no rights contribute nothing.
    for (int x = 1; x < 16; ++x) {
        uint64_t k = 0;
        for (int b = 1; b < 16; b <<= 1)
            if (x & b) k ^= zobrist_castle[b];
        EXPECT_EQ(zobrist_castle[x], k) << x;
    }
    // Every key leaves bits 15, 31, 47 and 63 clear, and no two keys are equal.
    std::vector<uint64_t> all = {zobrist_side, zobrist_castle[1], zobrist_castle[2], zobrist_castle[4],
                                 zobrist_castle[8]};
    for (auto& row : zobrist_piece)
        for (uint64_t k : row) all.push_back(k);
    for (uint64_t k : zobrist_ep) all.push_back(k);
    for (uint64_t k : all) EXPECT_EQ(k & 0x8000800080008000ull, 0u);
    // Sorting brings equal keys together, so one pass over neighbours finds any duplicate. Two
    // equal keys would let different positions hash alike.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // Drawing the keys again gives the same keys.
    const uint64_t side = zobrist_side, ep7 = zobrist_ep[7], piece = zobrist_piece[B_QUEEN][H8];
    // The generator has to start from its seed on every call. If it carried on from where it
    // stopped, a second call would change the keys and hashes computed earlier would no longer
    // match.
    init_hash_keys();
    EXPECT_EQ(zobrist_side, side);
    EXPECT_EQ(zobrist_ep[7], ep7);
    EXPECT_EQ(zobrist_piece[B_QUEEN][H8], piece);
    EXPECT_EQ(PAWN_KEY_SEED, 0x74D3C012A8BF965Eull);
}

}  // namespace
