// King and pawn against king: the start-up tables against known placements and against a
// plain depth-limited minimax written here on square coordinates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "eval/kpk.h"

namespace {

int distance(int a, int b) { return std::max(std::abs((a & 7) - (b & 7)), std::abs((a >> 3) - (b >> 3))); }

bool pawn_attacks(int pawn, int s) {
    return (s >> 3) == (pawn >> 3) + 1 && std::abs((s & 7) - (pawn & 7)) == 1;
}

// Forward search over the three men. The attacker wins by queening a pawn that the defender
// cannot take at once. Memoised per placement with the depths already proven or refuted.
class Minimax {
  public:
    Minimax() : won_at_(64 * 64 * 64 * 2, 255), lost_at_(64 * 64 * 64 * 2, 0) {}

    bool wins(int ak, int dk, int pawn, bool attacker_to_move, int depth) {
        if (depth == 0) return false;
        const size_t i = ((size_t(ak) * 64 + dk) * 64 + pawn) * 2 + attacker_to_move;
        if (won_at_[i] <= depth) return true;
        if (lost_at_[i] >= depth) return false;
        const bool result = attacker_to_move ? attacker_move(ak, dk, pawn, depth) : defender_move(ak, dk, pawn, depth);
        if (result) won_at_[i] = uint8_t(depth);
        else lost_at_[i] = uint8_t(depth);
        return result;
    }

  private:
    bool attacker_move(int ak, int dk, int pawn, int depth) {
        const int ahead = pawn + 8;
        if (ahead != ak && ahead != dk) {
            if (ahead >= 56) {
                // The new queen is lost only to a defender next to it with no attacker guard.
                if (distance(dk, ahead) > 1 || distance(ak, ahead) == 1) return true;
            } else {
                if (wins(ak, dk, ahead, false, depth - 1)) return true;
                const int twice = pawn + 16;
                if ((pawn >> 3) == 1 && twice != ak && twice != dk && wins(ak, dk, twice, false, depth - 1))
                    return true;
            }
        }
        for (int to = 0; to < 64; ++to) {
            if (distance(ak, to) != 1 || to == pawn || distance(to, dk) <= 1) continue;
            if (wins(to, dk, pawn, false, depth - 1)) return true;
        }
        return false;
    }

    bool defender_move(int ak, int dk, int pawn, int depth) {
        if (distance(dk, pawn) == 1 && distance(ak, pawn) > 1) return false;  // takes the pawn
        bool any_move = false;
        for (int to = 0; to < 64; ++to) {
            if (distance(dk, to) != 1 || to == pawn || distance(to, ak) <= 1 || pawn_attacks(pawn, to)) continue;
            any_move = true;
            if (!wins(ak, to, pawn, true, depth - 1)) return false;
        }
        return any_move || pawn_attacks(pawn, dk);  // stalemate draws
    }

    std::vector<uint8_t> won_at_;
    std::vector<uint8_t> lost_at_;
};

bool table_wins(int ak, int dk, int pawn, bool attacker_to_move) {
    return kpk_wins(attacker_to_move ? kpk_mover : kpk_defender, ak, dk, pawn);
}

struct Placement {
    Square attacker_king, defender_king, pawn;
    bool wins_attacker_to_move, wins_defender_to_move;
};

TEST(KingAndPawn, KnownPlacements) {
    const Placement rows[] = {
        {E6, E8, E5, true, true},
        {E4, E6, E3, false, true},
        {A1, A8, A2, false, false},
        {G6, H8, H7, false, false},
        {E2, E5, E4, false, false},
        {D6, D8, E6, false, true},  // e7+ Ke8 Ke6 is stalemate; with black to move the pawn queens
        {A6, C7, A5, false, false},  // the defender reaches the rook pawn's corner
        {H1, A8, H2, true, true},    // the defender is outside the pawn's square
    };
    for (const Placement& row : rows) {
        SCOPED_TRACE(testing::Message() << "attacker king " << row.attacker_king << ", defender king "
                                        << row.defender_king << ", pawn " << row.pawn);
        EXPECT_EQ(table_wins(row.attacker_king, row.defender_king, row.pawn, true), row.wins_attacker_to_move);
        EXPECT_EQ(table_wins(row.attacker_king, row.defender_king, row.pawn, false), row.wins_defender_to_move);
    }
}

TEST(KingAndPawn, AdjacentKingsHoldZero) {
    for (Square ak = 0; ak < 64; ++ak)
        for (Square dk = 0; dk < 64; ++dk)
            if (distance(ak, dk) <= 1)
                for (int row = 0; row < 6; ++row) {
                    ASSERT_EQ(kpk_mover[6 * (64 * ak + dk) + row], 0);
                    ASSERT_EQ(kpk_defender[6 * (64 * ak + dk) + row], 0);
                }
}

// A placement and its file mirror (a <-> h) have the same verdict.
TEST(KingAndPawn, FileMirrorAgrees) {
    for (Square ak = 0; ak < 64; ++ak)
        for (Square dk = 0; dk < 64; ++dk)
            for (Square p = 8; p < 56; ++p)
                for (bool mover : {true, false})
                    ASSERT_EQ(table_wins(ak, dk, p, mover), table_wins(ak ^ 7, dk ^ 7, p ^ 7, mover))
                        << ak << " " << dk << " " << p << " " << mover;
}

TEST(KingAndPawn, TablesAgreeWithMinimax) {
    // Longer than any win of this material takes to queen.
    constexpr int DEPTH = 64;
    Minimax search;
    uint32_t state = 12345;
    auto next = [&](int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % unsigned(n));
    };
    int checked = 0, wins = 0;
    while (checked < 2000) {
        const int ak = next(64), dk = next(64), pawn = 8 + next(48);
        const bool attacker_to_move = next(2);
        if (distance(ak, dk) <= 1 || ak == pawn || dk == pawn) continue;
        if (attacker_to_move && pawn_attacks(pawn, dk)) continue;
        const bool expected = search.wins(ak, dk, pawn, attacker_to_move, DEPTH);
        ASSERT_EQ(table_wins(ak, dk, pawn, attacker_to_move), expected)
            << "attacker king " << ak << ", defender king " << dk << ", pawn " << pawn
            << (attacker_to_move ? ", attacker" : ", defender") << " to move";
        ++checked;
        wins += expected;
    }
    // Both verdicts are well represented in the sample.
    EXPECT_GT(wins, checked / 4);
    EXPECT_LT(wins, checked * 9 / 10);
}

}  // namespace
