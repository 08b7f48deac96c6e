// The win/draw/loss model: per mille chances that sum to 1000 for any score and stage, rise
// with the score, mirror under a sign change, and the stage measure read off the board.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "eval/wdl.h"
#include "engine/fen.h"

namespace {

// Scores from far below the clamp to far above it, dense near zero where rounding bites.
std::vector<int> score_grid() {
    std::vector<int> s = {INT_MIN, INT_MIN + 1, -1000000, -30000, -4000, INT_MAX, 1000000, 30000, 4000};
    for (int v = -3000; v <= 3000; v += v > -300 && v < 300 ? 1 : 7) s.push_back(v);
    return s;
}

// Materials beyond both ends of the range as well as inside it.
std::vector<int> material_grid() {
    std::vector<int> m = {INT_MIN, -5, INT_MAX, 200};
    for (int v = 0; v <= 90; ++v) m.push_back(v);
    return m;
}

TEST(Wdl, ChancesAreNonNegativeAndSumTo1000) {
    for (int m : material_grid())
        for (int s : score_grid()) {
            const Wdl w = wdl_from_score(s, m);
            ASSERT_TRUE(w.win >= 0 && w.draw >= 0 && w.loss >= 0) << "score " << s << " material " << m;
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << "score " << s << " material " << m;
        }
}

TEST(Wdl, WinRisesAndLossFallsWithTheScore) {
    for (int m : material_grid()) {
        Wdl last = wdl_from_score(-100000, m);
        for (int s = -3000; s <= 3000; ++s) {
            const Wdl w = wdl_from_score(s, m);
            ASSERT_GE(w.win, last.win) << "score " << s << " material " << m;
            ASSERT_LE(w.loss, last.loss) << "score " << s << " material " << m;
            last = w;
        }
        // A large advantage is all but won at every stage, and an even score is not.
        EXPECT_GE(wdl_from_score(1500, m).win, 950) << "material " << m;
        EXPECT_LT(wdl_from_score(0, m).win, 500) << "material " << m;
    }
}

TEST(Wdl, NegatedScoreSwapsWinAndLoss) {
    for (int m : material_grid())
        for (int s : score_grid()) {
            if (s == INT_MIN) continue;  // no int negates it
            const Wdl w = wdl_from_score(s, m), n = wdl_from_score(-s, m);
            ASSERT_EQ(w.win, n.loss) << "score " << s << " material " << m;
            ASSERT_EQ(w.draw, n.draw) << "score " << s << " material " << m;
            ASSERT_EQ(w.loss, n.win) << "score " << s << " material " << m;
        }
}

TEST(Wdl, MaterialCountsBothSidesWithoutKings) {
    struct Case {
        const char* fen;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        // Both bishop codes, a promoted second queen, pieces of one side only.
        {"4k3/8/8/8/8/8/8/QQBBNRK1 b - - 0 1", 9 + 9 + 3 + 3 + 3 + 5},
        {"r3k3/1p6/8/8/8/8/6P1/4K2n w - - 0 1", 5 + 1 + 1 + 3},
    };
    for (const Case& c : cases) {
        std::string text = c.fen;
        read_fen(text.data());
        EXPECT_EQ(wdl_material(bt.board), c.material) << c.fen;
    }
}

}  // namespace
