#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_engine.h"
#include "board/types.h"
#include "protocol/go_command.h"
#include "protocol/input.h"
#include "engine/moves.h"
#include "protocol/protocol.h"
#include "search/root.h"

namespace {
struct GoCase {
    const char* line;
    bool white_to_move;
    int depth;
    int64_t hard, target, quarter, three_quarters;
    bool untimed, ponder;
};
constexpr int64_t U = TIME_UNLIMITED;

const GoCase go_cases[] = {
    {"go wtime 60000 btime 60000", true, 255, 29990000, 1363181, 340795, 1022385, false, false},
    {"go wtime 60000 winc 1000 movestogo 40", true, 255, 29612244, 3400000, 850000, 2550000, false, false},
    {"go wtime 10000", true, 255, 4990000, 226818, 56704, 170113, false, false},
    {"go wtime 20", true, 255, 5000, 5000, 1250, 3750, false, false},
    {"go btime 60000", true, 255, U, U, U, U, true, false},
    {"go btime 60000", false, 255, 29990000, 1363181, 340795, 1022385, false, false},
    {"go movetime 500", true, 255, 500000, U, U, U, true, false},
    {"go movetime 0", true, 255, 1000, U, U, U, true, false},
    {"go depth 0", true, 1, U, U, U, U, true, false},
    {"go depth wtime 1000", true, 1, U, U, U, U, true, false},
    {"go   depth   7  ", true, 7, U, U, U, U, true, false},
    {"go infinite wtime 60000", true, 255, U, U, U, U, true, false},
    {"go ponder wtime 60000 btime 60000", true, 255, 29990000, 1363181, 340795, 1022385, true, true},
    {"stop", true, 255, U, U, U, U, true, false},
    {"goodbye depth 3", true, 3, U, U, U, U, true, false},
    // A keyword at the end of the line has no value; nothing is read past it.
    {"go depth", true, 255, U, U, U, U, true, false},
    {"go wtime", true, 255, U, U, U, U, true, false},
    // A clock too short for the 5 ms floors: the budget leaves the reserve on it, and a clock
    // already spent leaves nothing (the first iteration still runs).
    {"go wtime 4 btime 4", true, 255, 2000, 2000, 500, 1500, false, false},
    {"go wtime 6", true, 255, 4000, 4000, 1000, 3000, false, false},
    {"go wtime 60000 btime 7", false, 255, 5000, 5000, 1250, 3750, false, false},
    {"go wtime 1 btime 1 movestogo 1", true, 255, 0, 0, 0, 0, false, false},
    {"go wtime 0 winc 3000", true, 255, 0, 0, 0, 0, false, false},
    {"go ponder wtime 3 btime 3", true, 255, 1000, 1000, 250, 750, true, true},
    // Hostile clock values are bounded instead of overflowing.
    {"go wtime 999999999999999999999 movestogo 1", true, 255, 2999999999000000, 2999999999000000, 749999999750000,
     2249999999250000, false, false},
};
}  // namespace

TEST(ParseGo, TimeBudgetTable) {
    for (const GoCase& c : go_cases) {
        const GoLimits go = parse_go(c.line);
        const SearchPlan plan = plan_search(go, c.white_to_move ? WHITE : BLACK, 0);
        EXPECT_EQ(plan.depth, c.depth) << c.line;
        EXPECT_EQ(plan.time.hard, c.hard) << c.line;
        EXPECT_EQ(plan.time.target, c.target) << c.line;
        EXPECT_EQ(plan.time.target_quarter, c.quarter) << c.line;
        EXPECT_EQ(plan.time.target_three_quarters, c.three_quarters) << c.line;
        EXPECT_EQ(plan.time.untimed, c.untimed) << c.line;
        EXPECT_EQ(go.ponder, c.ponder) << c.line;
    }
}

// The analysis keywords: a node limit, a mate limit and the searchmoves list, which runs to
// the next keyword and keeps the legal moves it names, once each.
TEST(ParseGo, AnalysisKeywords) {
    const struct {
        const char* position;
        const char* line;
        int64_t nodes;
        int mate;
        const char* moves;  // the kept list as text
        int depth;
        bool untimed;
        bool infinite = false;  // runs until it is told
    } rows[] = {
        {"startpos", "go nodes 1000", 1000, 0, "", 255, true},
        {"startpos", "go nodes 0", 1, 0, "", 255, true},
        {"startpos", "go nodes", 0, 0, "", 255, true},
        {"startpos", "go mate 2", 0, 2, "", 255, true, true},
        {"startpos", "go mate 2 movetime 100", 0, 2, "", 255, true},
        {"startpos", "go mate 2 wtime 1000", 0, 2, "", 255, false},
        {"startpos", "go mate 0", 0, 0, "", 255, true},
        {"startpos", "go mate -3 depth 4", 0, 0, "", 4, true},
        {"startpos", "go searchmoves e2e4 d2d4 depth 3", 0, 0, "e2e4 d2d4", 3, true},
        {"startpos", "go searchmoves e2e4 e2e4 zz e7e5 a2a3", 0, 0, "e2e4 a2a3", 255, true},
        {"startpos", "go searchmoves e2e5 e7e5", 0, 0, "", 255, true},
        {"startpos", "go searchmoves", 0, 0, "", 255, true},
        {"startpos", "go searchmoves wtime 60000", 0, 0, "", 255, false},
        {"startpos", "go depth 3 searchmoves e2e4 nodes 100 mate 2", 100, 2, "e2e4", 3, true},
        {"startpos", "go nodes 5000 wtime 60000 btime 60000 searchmoves g1f3 infinite", 5000, 0, "g1f3", 255, true,
         true},
        {"startpos moves e2e4", "go searchmoves e7e5 e2e4 g8f6", 0, 0, "e7e5 g8f6", 255, true},
        {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "go searchmoves e1g1 e1c1 e8g8", 0, 0, "e1g1 e1c1", 255, true},
        {"fen 8/4P2k/8/8/8/K7/8/8 w - - 0 1", "go searchmoves e7e8q e7e8 e7e8n", 0, 0, "e7e8q e7e8n", 255, true},
    };
    for (const auto& r : rows) {
        position_command(r.position);
        const GoLimits go = parse_go(r.line);
        const SearchPlan plan = plan_search(go, bt.board.white_to_move ? WHITE : BLACK, 0);
        EXPECT_EQ(plan.nodes, r.nodes) << r.line;
        EXPECT_EQ(plan.mate, r.mate) << r.line;
        EXPECT_EQ(plan.depth, r.depth) << r.line;
        EXPECT_EQ(plan.time.untimed, r.untimed) << r.line;
        EXPECT_EQ(plan.infinite, r.infinite) << r.line;
        std::string kept;
        char text[8];
        for (int i = 0; i < go.search_move_count; ++i) {
            if (i) kept += ' ';
            kept += move_text(go.search_moves[i], text);
        }
        EXPECT_EQ(kept, r.moves) << r.line;
        // The moves named are the ones the position command plays.
        for (int i = 0; i < go.search_move_count; ++i)
            EXPECT_EQ(go.search_moves[i], legal_move_named(move_text(go.search_moves[i], text), std::strlen(text)))
                << r.line;
    }
    const GoLimits none = parse_go("stop");
    EXPECT_EQ(none.nodes, 0);
    EXPECT_EQ(none.mate, 0);
    EXPECT_EQ(none.search_move_count, 0);
    position_command("startpos");
}

// Move Overhead comes off the hard limit and the target of a clock budget, never below the
// 5 ms floor, and adds to the reserve kept on the clock; a movetime is no clock budget and
// stays.
TEST(ParseGo, MoveOverheadComesOffClockBudgets) {
    const struct {
        int overhead;
        const char* line;
        int64_t hard, target;
    } rows[] = {
        {0, "go wtime 60000 btime 60000", 29990000, 1363181},
        {100, "go wtime 60000 btime 60000", 29890000, 1263181},
        {50, "go wtime 60000 winc 1000 movestogo 40", 29562244, 3350000},
        {5000, "go wtime 10000", 5000, 5000},
        {3000, "go wtime 10000", 1990000, 5000},
        {5000, "go wtime 4000", 0, 0},
        {1000, "go movetime 500", 500000, TIME_UNLIMITED},
        {1000, "go infinite wtime 60000", TIME_UNLIMITED, TIME_UNLIMITED},
    };
    for (const auto& r : rows) {
        const TimeBudget t = allocate_time(parse_go(r.line), WHITE, r.overhead);
        EXPECT_EQ(t.hard, r.hard) << r.overhead << " " << r.line;
        EXPECT_EQ(t.target, r.target) << r.overhead << " " << r.line;
        if (r.target != TIME_UNLIMITED) {
            EXPECT_EQ(t.target_quarter, r.target / 4) << r.line;
            EXPECT_EQ(t.target_three_quarters, r.target * 3 / 4) << r.line;
        }
    }
}

// A go leaves the position as the position command set it: the board, every record of the game
// and the repetition list of their keys, so that a go without a new position searches the same
// position with the same history.
TEST(RunGo, ThePositionStaysAsSet) {
    const struct {
        const char* position;
        const char* line;
    } rows[] = {
        {"startpos moves g1f3 g8f6 f3g1 f6g8 g1f3", "go depth 6"},
        {"startpos moves e2e4 e7e5 g1f3", "go wtime 2000 btime 2000"},
        {"fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 moves g1f1 g8f8 f1g1", "go depth 4"},
        {"startpos moves d2d4", "go depth 5 searchmoves g8f6 d7d5"},
    };
    set_output_enabled(false);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.position) + " " + r.line);
        position_command(r.position);
        const Board b = bt.board;
        const int top = int(bt.cur - bt.ply_stack);
        std::vector<PlyState> records(bt.ply_stack, bt.ply_stack + top + 1);
        for (int pass = 0; pass < 2; ++pass) {
            run_go(parse_go(r.line));
            EXPECT_NE(st.best_move, 0);
            EXPECT_EQ(0, std::memcmp(&b, &bt.board, sizeof b));
            ASSERT_EQ(bt.cur - bt.ply_stack, top);
            EXPECT_EQ(0, std::memcmp(records.data(), bt.ply_stack, records.size() * sizeof(PlyState)));
            ASSERT_EQ(bt.rep_top, top);
            for (int i = 0; i <= top; ++i) EXPECT_EQ(bt.rep_list[i], records[i].key) << i;
        }
    }
    set_output_enabled(true);
    position_command("startpos");
}
