#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/types.h"
#include "protocol/go.h"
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
    const uint8_t saved = board.white_to_move;
    for (const GoCase& c : go_cases) {
        board.white_to_move = c.white_to_move;
        parse_go(c.line);
        EXPECT_EQ(depth_limit, c.depth) << c.line;
        EXPECT_EQ(time_hard_limit, c.hard) << c.line;
        EXPECT_EQ(time_target, c.target) << c.line;
        EXPECT_EQ(time_target_quarter, c.quarter) << c.line;
        EXPECT_EQ(time_target_three_quarters, c.three_quarters) << c.line;
        EXPECT_EQ(untimed_search, c.untimed) << c.line;
        EXPECT_EQ(pondering, c.ponder) << c.line;
    }
    board.white_to_move = saved;
    parse_go("stop");
}

// Whatever the clock, moves to go and increment, a clock-based budget stays within the clock
// less the reserve, and the 5 ms floors hold wherever that leaves room for them.
TEST(ParseGo, BudgetNeverPassesTheClock) {
    const uint8_t saved = board.white_to_move;
    board.white_to_move = 1;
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
    board.white_to_move = saved;
    parse_go("stop");
}
