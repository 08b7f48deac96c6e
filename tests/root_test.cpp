#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_engine.h"
#include "protocol/go_command.h"
#include "protocol/input.h"
#include "engine/moves.h"
#include "protocol/protocol.h"
#include "search/root.h"
#include "search_fixture.h"

namespace {
// Sets fen up as the game's position and runs one silent go with the given line.
void silent_go(const std::string& fen, const char* go_line) {
    position_command(("fen " + fen).c_str());
    const GoLimits go = parse_go(go_line);
    set_output_enabled(false);
    run_go(go);
    set_output_enabled(true);
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}  // namespace

TEST(Root, OrderingKeys) {
    const uint32_t capture = 0xFF000000u;
    struct Row {
        const char* fen;
        Move move, hash;
        uint32_t key;
    };
    const Move pxn = mv("e4d5"), qxn = mv("d1d5"), quiet = mv("g1f3");
    const Move ep = make_move_code(E5, F6, MOVE_EN_PASSANT);
    const Move promo = make_move_code(A7, A8, MOVE_PROMO_QUEEN);
    const Move promo_capture = make_move_code(A7, B8, MOVE_PROMO_KNIGHT);
    const char* fen = "1r2k3/P7/8/3nPp2/4P3/8/8/3QK1N1 w - f6 0 1";
    const Row rows[] = {
        {fen, pxn, 0, pxn + capture + (3u << 20) - (1u << 16)},
        {fen, qxn, 0, qxn + capture + (3u << 20) - (9u << 16)},
        {fen, pxn, pxn, pxn + capture + (3u << 20) - (1u << 16)},  // a capture keeps its capture key
        {fen, quiet, quiet, quiet + 0xFFFF0000u},                  // a quiet table move goes first
        {fen, quiet, pxn, quiet},
        {fen, ep, 0, ep},                                          // en passant is no capture here
        {fen, promo, 0, promo},                                    // nor a plain promotion
        {fen, promo_capture, 0, promo_capture + capture + (5u << 20) - (1u << 16)},
    };
    for (const Row& r : rows) {
        search_root(r.fen);
        char text[8];
        EXPECT_EQ(root_order_key(r.move, r.hash), r.key) << r.fen << " " << move_text(r.move, text);
    }
    // Every capture above every quiet move but the table's, the table's quiet move above all.
    search_root(fen);
    EXPECT_GT(root_order_key(qxn, 0), root_order_key(quiet, 0));
    EXPECT_GT(root_order_key(quiet, quiet), root_order_key(qxn, 0));
    EXPECT_GT(root_order_key(promo_capture, 0), root_order_key(pxn, 0));
}

TEST(Root, AspirationWindows) {
    struct Row {
        int s, depth;
        std::vector<int> results;                  // what each pass returns
        std::vector<std::pair<int, int>> windows;  // the windows the passes get
        std::vector<int> scores;                   // best_score seen by each pass after the first:
                                                   // the last pass's score as a bound, up to the mate zone
    };
    const Row rows[] = {
        {20, 12, {20}, {{-30000, 30000}}, {}},
        {25001, 14, {25001}, {{-30000, 30000}}, {}},
        {-25001, 20, {-25001}, {{-30000, 30000}}, {}},
        {20, 14, {20}, {{12, 28}}, {}},
        {20, 14, {12, 4, -8, -20}, {{12, 28}, {4, 28}, {-8, 28}, {-26, 28}}, {12, 4, -8}},
        {20, 16, {28, 40, 100, 40}, {{12, 28}, {12, 36}, {12, 48}, {12, 66}}, {28, 40, 100}},
        {20, 14, {12, 28, 25}, {{12, 28}, {4, 28}, {4, 40}}, {12, 28}},
        // A fail-soft score beyond the bound is the bound shown.
        {20, 14, {-300, 15}, {{12, 28}, {4, 28}}, {-300}},
        {24995, 14, {25000}, {{24987, 30000}}, {}},
        {-24995, 14, {-25000}, {{-30000, -24987}}, {}},
        // Widened bounds go on into the mate scores; the score shown meanwhile stops at their edge.
        {-24990, 14, {-25000, -25010, -25020, -25030}, {{-24998, -24982}, {-25006, -24982}, {-25018, -24982}, {-25036, -24982}}, {-25000, -25000, -25000}},
        {24990, 14, {25000, 25010, 25020, 25030}, {{24982, 24998}, {24982, 25006}, {24982, 25018}, {24982, 25036}}, {25000, 25000, 25000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("s " + std::to_string(r.s) + " depth " + std::to_string(r.depth));
        std::vector<std::pair<int, int>> windows;
        std::vector<int> scores;
        size_t n = 0;
        st.best_score = r.s;
        st.best_bound = BOUND_EXACT;
        root_iteration(r.s, r.depth, [&](int alpha, int beta) {
            if (n > 0) {
                scores.push_back(st.best_score);
                // The previous pass failed low when this one keeps its beta.
                EXPECT_EQ(st.best_bound, beta == windows.back().second ? BOUND_UPPER : BOUND_LOWER);
            }
            windows.emplace_back(alpha, beta);
            return n < r.results.size() ? r.results[n++] : alpha + 1;
        });
        EXPECT_EQ(windows, r.windows);
        EXPECT_EQ(scores, r.scores);
    }
}

// A pass that fails at every width widens its bound up to the mate bound and no further, and
// the score shown in the meantime never becomes a mate (beyond the bound it would print as a
// mate for the wrong side). The pass at the mate bound lands inside.
TEST(Root, AspirationStopsAtTheMateBound) {
    for (const int side : {-1, 1}) {
        SCOPED_TRACE(side < 0 ? "failing low" : "failing high");
        std::vector<int> bounds, scores;
        st.best_score = side * 20000;
        root_iteration(side * 20000, 14, [&](int alpha, int beta) {
            const int bound = side < 0 ? alpha : beta;
            bounds.push_back(bound);
            scores.push_back(st.best_score);
            EXPECT_EQ(side < 0 ? beta : alpha, side * (20000 - 8));
            return std::abs(bound) < 30000 && bounds.size() < 100 ? bound : side * 29990;
        });
        // The step grows by half each time: ..., 1531, 2296, then 3444 would pass the bound.
        ASSERT_EQ(bounds.size(), 17u);
        EXPECT_EQ(bounds[14], side * 24590);
        EXPECT_EQ(bounds[15], side * 26886);
        EXPECT_EQ(bounds[16], side * 30000);
        for (int s : scores) EXPECT_LE(std::abs(s), 25000) << s;
        EXPECT_EQ(scores[16], side * 25000);
    }
}

TEST(Root, NoLegalMove) {
    struct Row {
        const char* fen;
        int score;
    };
    const Row rows[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},       // stalemate
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", -30000},  // mated
    };
    for (const Row& r : rows) {
        for (const std::string& fen : {std::string(r.fen), mirror_fen(r.fen)}) {
            silent_go(fen, "go depth 3");
            EXPECT_EQ(st.best_move, 0) << fen;
            EXPECT_EQ(st.best_score, r.score) << fen;
            EXPECT_EQ(st.best_depth, 0) << fen;
            EXPECT_EQ(test_engine().game.previous_depth, 0) << fen;
        }
    }
}

TEST(Root, SingleLegalMoveIsEasy) {
    const char* fens[] = {
        "7k/8/8/8/8/8/6q1/7K w - - 0 1",  // only Kxg2
        "4k3/8/8/8/8/8/3r4/r3K3 w - - 0 1",  // in check, only Kxd2
    };
    for (const char* f : fens) {
        for (const std::string& fen : {std::string(f), mirror_fen(f)}) {
            silent_go(fen, "go depth 1");  // ends after the pass at 2 half plies
            EXPECT_EQ(st.best_depth, 2) << fen;
            EXPECT_NE(st.root_list[0], 0u) << fen;
            EXPECT_EQ(st.root_list[1], 0u) << fen;
            EXPECT_TRUE(st.easy_move) << fen;
        }
    }
}

TEST(Root, TableMoveAtOnceOnlyAfterAFullDeepSearch) {
    const Move planted = mv("a2a3");  // legal, but no real search would pick it
    // Each run: a new game, then the table's exact result for the start position planted.
    struct Row {
        const char* name;
        int previous_depth;     // 1000 is the new game's value
        bool last_search_full;  // false is the new game's value
        const char* go_line;
        bool instant;
        int lines = 1;  // the MultiPV setting
    };
    const Row rows[] = {
        {"first search of a game", 1000, false, "go wtime 100000 btime 100000 depth 1", false},
        {"new game's depth alone", 1000, true, "go wtime 100000 btime 100000 depth 1", false},
        {"previous search not full", 20, false, "go wtime 100000 btime 100000 depth 1", false},
        {"previous search too shallow", 16, true, "go wtime 100000 btime 100000 depth 1", false},
        {"after a full deep search", 20, true, "go wtime 100000 btime 100000 depth 1", true},
        {"untimed search", 20, true, "go depth 1", false},
        {"among chosen moves", 20, true, "go wtime 100000 btime 100000 depth 1 searchmoves a2a3 e2e4", false},
        {"several lines", 20, true, "go wtime 100000 btime 100000 depth 1", false, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        new_game(test_engine().game);
        EXPECT_EQ(test_engine().game.previous_depth, 1000);
        EXPECT_FALSE(test_engine().game.previous_full);
        test_engine().game.previous_depth = r.previous_depth;
        test_engine().game.previous_full = r.last_search_full;
        position_command("startpos");
        tt_store_exact(planted, 20, 1000);
        const GoLimits go = parse_go(r.go_line);
        test_engine().settings.multi_pv = r.lines;
        set_output_enabled(false);
        run_go(go);
        set_output_enabled(true);
        test_engine().settings.multi_pv = 1;
        if (r.instant) {
            EXPECT_EQ(st.best_move, planted);
            EXPECT_EQ(st.best_score, 1000);
            EXPECT_EQ(st.best_depth, 20);
            EXPECT_FALSE(test_engine().game.previous_full);
        } else {
            EXPECT_EQ(st.best_depth, 2);
            EXPECT_TRUE(test_engine().game.previous_full);
        }
    }
    new_game(test_engine().game);
}

// The root searches only the chosen legal moves (all of them when none is legal); with several
// lines the last pass leaves that many distinct moves, best first, and plays the first.
TEST(Root, ChosenMovesAndSeveralLines) {
    const struct {
        const char* fen;
        const char* go_line;
        int lines;
        std::vector<std::string> root;  // the root list after the search, as a set; empty: not checked
        size_t count;                   // its length
    } rows[] = {
        {START, "go depth 3 searchmoves h2h3 a2a3", 1, {"a2a3", "h2h3"}, 2},
        {START, "go depth 3 searchmoves h2h3 a2a3 b1c3", 2, {"a2a3", "b1c3", "h2h3"}, 3},
        {START, "go depth 3 searchmoves e2e5", 1, {}, 20},
        {START, "go depth 4", 3, {}, 20},
        {"r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 0 7", "go depth 4", 5, {}, 37},
        {"4k3/8/8/8/8/8/3r4/r3K3 w - - 0 1", "go depth 3", 4, {"e1d2"}, 1},  // one legal move: one line
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.fen) + " " + r.go_line + " lines " + std::to_string(r.lines));
        test_engine().settings.multi_pv = r.lines;
        silent_go(r.fen, r.go_line);
        test_engine().settings.multi_pv = 1;
        std::vector<std::string> root;
        char text[8];
        for (int i = 0; st.root_list[i]; ++i) root.push_back(move_text(Move(st.root_list[i] & 0x7FFF), text));
        std::sort(root.begin(), root.end());
        EXPECT_EQ(root.size(), r.count);
        if (!r.root.empty()) {
            EXPECT_EQ(root, r.root);
        }
        const int lines = std::min<int>(r.lines, int(r.count));
        if (lines == 1) {
            EXPECT_EQ(st.root_line_count, 0);
            continue;
        }
        ASSERT_EQ(st.root_line_count, lines);
        std::set<Move> moves;
        for (int k = 0; k < st.root_line_count; ++k) {
            moves.insert(st.root_lines[k].move);
            if (k) {
                EXPECT_LE(st.root_lines[k].score, st.root_lines[k - 1].score) << "line " << k + 1;
            }
        }
        EXPECT_EQ(int(moves.size()), st.root_line_count);
        EXPECT_EQ(st.best_move, st.root_lines[0].move);
        EXPECT_EQ(st.best_score, st.root_lines[0].score);
    }
}

// Every line of a search for several lines ends with an exact score, also where the scores
// move by hundreds from one depth to the next or a move enters the lines from below: the table
// holds the position after each line's move as exact at the last pass's depth, with that score.
TEST(Root, SeveralLinesEndWithExactScores) {
    const char* fens[] = {
        "7k/6R1/7P/3n1K2/8/8/8/8 w - - 29 103",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
        "2r5/3n1k2/p1bp2pP/2p2p2/2P1pP2/P3P1KP/1R1P4/3BN3 b - - 0 30",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        new_game(test_engine().game);
        test_engine().settings.multi_pv = 3;
        silent_go(fen, "go depth 9");
        test_engine().settings.multi_pv = 1;
        ASSERT_EQ(st.root_line_count, 3);
        const RootLine lines[3] = {st.root_lines[0], st.root_lines[1], st.root_lines[2]};
        for (const RootLine& line : lines) {
            char text[8];
            SCOPED_TRACE(move_text(line.move, text));
            read_fen(fen);
            play(line.move);
            const RootEntry entry = tt_root_entry(bt.cur->key);
            EXPECT_EQ(entry.exact_score, -line.score);
            EXPECT_GE(entry.exact_depth, 9 * 2 - 2);
        }
    }
    new_game(test_engine().game);
}

// A new game leaves the next search nothing of the last: the same search after a new game and
// an unrelated search in between visits exactly the nodes it visited before.
TEST(Root, ANewGameLeavesNoStaleEntries) {
    const std::string middlegame = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
    const std::string other = "r2q1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 10";
    new_game(test_engine().game);
    silent_go(middlegame, "go depth 8");
    const int64_t nodes = node_count();
    const Move best = st.best_move;
    new_game(test_engine().game);
    silent_go(other, "go depth 8");
    new_game(test_engine().game);
    silent_go(middlegame, "go depth 8");
    EXPECT_EQ(node_count(), nodes);
    EXPECT_EQ(st.best_move, best);
    new_game(test_engine().game);
}
