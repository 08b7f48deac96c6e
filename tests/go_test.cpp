#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "board/types.h"
#include "protocol/go.h"
#include "protocol/moves.h"
#include "protocol/protocol.h"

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
    const uint8_t saved = bt.board.white_to_move;
    for (const GoCase& c : go_cases) {
        bt.board.white_to_move = c.white_to_move;
        parse_go(c.line);
        EXPECT_EQ(depth_limit, c.depth) << c.line;
        EXPECT_EQ(time_hard_limit, c.hard) << c.line;
        EXPECT_EQ(time_target, c.target) << c.line;
        EXPECT_EQ(time_target_quarter, c.quarter) << c.line;
        EXPECT_EQ(time_target_three_quarters, c.three_quarters) << c.line;
        EXPECT_EQ(untimed_search, c.untimed) << c.line;
        EXPECT_EQ(pondering, c.ponder) << c.line;
    }
    bt.board.white_to_move = saved;
    parse_go("stop");
}

// Whatever the clock, moves to go and increment, a clock-based budget stays within the clock
// less the reserve, and the 5 ms floors hold wherever that leaves room for them.
TEST(ParseGo, BudgetNeverPassesTheClock) {
    const uint8_t saved = bt.board.white_to_move;
    bt.board.white_to_move = 1;
    for (int64_t ms = 0; ms <= 40; ++ms)
        for (int mtg : {0, 1, 2, 30})
            for (int inc : {0, 5, 1000}) {
                const std::string line = "go wtime " + std::to_string(ms) + " winc " + std::to_string(inc) +
                                         (mtg ? " movestogo " + std::to_string(mtg) : "");
                parse_go(line.c_str());
                const int64_t room = std::max<int64_t>(ms * 1000 - clock_reserve(), 0);
                EXPECT_LE(time_hard_limit, room) << line;
                EXPECT_LE(time_target, time_hard_limit) << line;
                EXPECT_GE(time_hard_limit, std::min<int64_t>(room, 5000)) << line;
                EXPECT_GE(time_target, std::min<int64_t>(room, 5000)) << line;
            }
    bt.board.white_to_move = saved;
    parse_go("stop");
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
        parse_go(r.line);
        EXPECT_EQ(node_limit, r.nodes) << r.line;
        EXPECT_EQ(mate_limit, r.mate) << r.line;
        EXPECT_EQ(depth_limit, r.depth) << r.line;
        EXPECT_EQ(untimed_search, r.untimed) << r.line;
        EXPECT_EQ(infinite_search, r.infinite) << r.line;
        std::string kept;
        char text[8];
        for (int i = 0; i < search_move_count; ++i) {
            if (i) kept += ' ';
            kept += move_text(search_moves[i], text);
        }
        EXPECT_EQ(kept, r.moves) << r.line;
        // The moves named are the ones the position command plays.
        for (int i = 0; i < search_move_count; ++i)
            EXPECT_EQ(search_moves[i], legal_move_named(move_text(search_moves[i], text), std::strlen(text))) << r.line;
    }
    parse_go("stop");
    EXPECT_EQ(node_limit, 0);
    EXPECT_EQ(mate_limit, 0);
    EXPECT_EQ(search_move_count, 0);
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
    position_command("startpos");
    for (const auto& r : rows) {
        move_overhead_ms = r.overhead;
        parse_go(r.line);
        EXPECT_EQ(time_hard_limit, r.hard) << r.overhead << " " << r.line;
        EXPECT_EQ(time_target, r.target) << r.overhead << " " << r.line;
        if (r.target != TIME_UNLIMITED) {
            EXPECT_EQ(time_target_quarter, r.target / 4) << r.line;
            EXPECT_EQ(time_target_three_quarters, r.target * 3 / 4) << r.line;
        }
    }
    move_overhead_ms = 0;
    parse_go("stop");
}
