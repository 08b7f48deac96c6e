// The win/draw/loss model: per mille chances that sum to 1000 for any score and stage, rise
// with the score, mirror under a sign change, and the stage measure read off the board.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "eval/wdl.h"
#include "engine/fen.h"
#include "engine_process.h"
#include "search/tablebase.h"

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

// Through the executable: with UCI_ShowWDL every line with a score has "wdl W D L" right after
// the score, three non-negative numbers summing to 1000; mates and tablebase outcomes are
// certain, and without the option no line has chances.
namespace {
struct Chances {
    bool present = false;
    int win = 0, draw = 0, loss = 0;
};

// Every line with a score that a search of position printed, with the chances it carries.
std::vector<std::pair<std::string, Chances>> scored_lines(EngineProcess& engine, const std::string& position,
                                                          const char* go) {
    engine.send(position);
    engine.send(go);
    std::vector<std::pair<std::string, Chances>> lines;
    for (;;) {
        const auto line = engine.read_line(20000);
        if (!line || line->rfind("bestmove", 0) == 0) return lines;
        const size_t at = line->find(" score ");
        if (at == std::string::npos) continue;
        // " score cp N" or " score mate N", then the chances.
        const size_t value_end = line->find(' ', line->find(' ', at + 7) + 1);
        Chances c;
        c.present = line->compare(value_end, 5, " wdl ") == 0;
        if (c.present) std::sscanf(line->c_str() + value_end + 5, "%d %d %d", &c.win, &c.draw, &c.loss);
        lines.emplace_back(*line, c);
    }
}
}  // namespace

TEST(WdlProtocol, ScoredLinesCarryChancesThatFitTheScore) {
    EngineProcess engine;
    engine.send("setoption name UCI_ShowWDL value true");
    const bool tables = syzygy_built_in;
    if (tables) engine.send(std::string("setoption name SyzygyPath value ") + VELKARO_SYZYGY_DIR);
    const struct {
        const char* position;
        const char* go;
        const char* last;  // the last line's chances: "model", or exactly "1000 0 0" and the like
        bool needs_tables;
    } rows[] = {
        {"position startpos", "go depth 9", "model", false},
        {"position fen r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7", "go depth 8", "model",
         false},
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6", "1000 0 0", false},  // mates in one
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", "0 0 1000", false},        // mated
        {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", "go depth 5", "0 1000 0", false},
        {"position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "go depth 8", "1000 0 0", true},  // the tables' win
        {"position fen 4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "go depth 8", "0 0 1000", true},  // and loss
        {"position fen 8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", "go depth 8", "0 1000 0", true},  // and draw
    };
    for (const auto& r : rows) {
        if (r.needs_tables && !tables) continue;
        SCOPED_TRACE(r.position);
        const auto lines = scored_lines(engine, r.position, r.go);
        ASSERT_FALSE(lines.empty());
        for (const auto& [text, c] : lines) {
            ASSERT_TRUE(c.present) << text;
            EXPECT_GE(c.win, 0) << text;
            EXPECT_GE(c.draw, 0) << text;
            EXPECT_GE(c.loss, 0) << text;
            EXPECT_EQ(c.win + c.draw + c.loss, 1000) << text;
        }
        const Chances& last = lines.back().second;
        const std::string got = std::to_string(last.win) + " " + std::to_string(last.draw) + " " + std::to_string(last.loss);
        if (std::string(r.last) != "model") {
            EXPECT_EQ(got, r.last) << lines.back().first;
        } else {
            EXPECT_NE(got, "1000 0 0") << lines.back().first;
            EXPECT_NE(got, "0 0 1000") << lines.back().first;
        }
    }
    engine.send("setoption name UCI_ShowWDL value false");
    for (const auto& [text, c] : scored_lines(engine, "position startpos", "go depth 6")) EXPECT_FALSE(c.present) << text;
}
