#include <gtest/gtest.h>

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
