// The deep node kinds called directly on small positions: the depths they hand to their
// children (read from the child-call record), their results and stores at the edges (no legal
// move, mate, move-back only, excluded only move), and mates found by the PV node with exact
// scores. Every call is checked to leave the position as it was.
#include <string>
#include <vector>

#include "board/keys.h"
#include "search/child_calls.h"
#include "search_fixture.h"

namespace {

using child_trace::Call;
using child_trace::Kind;

int pv(int alpha, int beta, int depth) {
    const bool check = side_in_check();
    return checked("search_pv", [&] {
        return board.white_to_move ? search_pv_white(alpha, beta, depth, check) : search_pv_black(alpha, beta, depth, check);
    });
}

// Searches the root with the PV node at depths 2, 4, ... up to max_depth, as the root's
// iterations would, and returns the last score.
int pv_iterate(int max_depth) {
    int score = 0;
    for (int depth = 2; depth <= max_depth; depth += 2) score = pv(-30000, 30000, depth);
    return score;
}

TEST(PvSearch, FindsMatesWithExactScores) {
    struct Row { const char* fen; int moves; };
    const Row rows[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
        {"6rk/6pp/7N/8/8/8/8/6K1 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
        {"7k/8/5K2/8/8/8/8/6R1 w - - 0 1", 2},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3},
        {"2k5/8/8/2K5/8/8/8/7R w - - 0 1", 3},
        {"7k/5K2/8/8/8/8/8/3B2B1 w - - 0 1", 3},
        {"4k3/8/8/4K3/8/8/8/R7 w - - 0 1", 3},
        {"7k/8/8/8/8/5K2/8/6Q1 w - - 0 1", 4},
        {"k7/8/8/8/8/2K5/8/1Q6 w - - 0 1", 4},
    };
    for (const Row& row : rows)
        for (const std::string& fen : {std::string(row.fen), mirror_fen(row.fen)}) {
            SCOPED_TRACE(fen);
            search_root(fen.c_str());
            EXPECT_EQ(SCORE_MATE - (2 * row.moves - 1), pv_iterate(4 * row.moves + 4));
        }
}

}  // namespace
