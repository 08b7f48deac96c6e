#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/clock.h"

namespace {
constexpr int64_t U = TIME_UNLIMITED;
constexpr int64_t MS = 1000;

// A go with the side's clock, increment and moves to go (milliseconds; a negative clock is none).
GoLimits clock_go(Colour us, int64_t clock_ms, int64_t inc_ms = 0, int64_t moves_to_go = 0) {
    GoLimits go;
    if (clock_ms >= 0) go.clock[us] = clock_ms * MS;
    go.inc[us] = inc_ms * MS;
    go.moves_to_go = moves_to_go;
    return go;
}
}  // namespace

// The budget from the limits alone: a movetime is a hard limit; a clock gives a twenty-second
// of half of it (plus the increment), or with moves to go a share of at most 25 moves, less the
// Move Overhead, floored at 5 ms and never past the clock less the reserve.
TEST(TimeAllocation, BudgetTable) {
    struct Row {
        const char* name;
        GoLimits go;
        Colour us;
        int overhead_ms;
        int64_t hard, target;
        bool untimed;
    };
    GoLimits movetime_500;
    movetime_500.movetime = 500 * MS;
    GoLimits movetime_1;
    movetime_1.movetime = 1 * MS;
    GoLimits infinite = clock_go(WHITE, 60000);
    infinite.infinite = true;
    GoLimits ponder = clock_go(WHITE, 60000);
    ponder.ponder = true;
    GoLimits movetime_and_clock = clock_go(WHITE, 60000);
    movetime_and_clock.movetime = 500 * MS;
    GoLimits other_side = clock_go(WHITE, 60000);
    other_side.clock[BLACK] = 10000 * MS;
    const Row rows[] = {
        {"movetime", movetime_500, WHITE, 0, 500 * MS, U, true},
        {"movetime below 2 ms is 1 ms", movetime_1, WHITE, 0, 1 * MS, U, true},
        {"Move Overhead leaves a movetime", movetime_500, WHITE, 300, 500 * MS, U, true},
        {"clock", clock_go(WHITE, 60000), WHITE, 0, 29'990'000, 1'363'181, false},
        {"clock with increment", clock_go(WHITE, 60000, 2000), WHITE, 0, 29'990'000, 3'363'181, false},
        {"the side to move's clock", other_side, BLACK, 0, 4'990'000, 226'818, false},
        {"no clock for the side to move", clock_go(BLACK, 60000), WHITE, 0, U, U, true},
        {"moves to go", clock_go(WHITE, 30000, 0, 10), WHITE, 0, 14'789'473, 3'000'000, false},
        {"moves to go above 25 count as 25", clock_go(WHITE, 60000, 1000, 40), WHITE, 0, 29'612'244, 3'400'000,
         false},
        {"one move to go", clock_go(WHITE, 1000, 0, 1), WHITE, 0, 900'000, 900'000, false},
        {"a clock overrides a movetime", movetime_and_clock, WHITE, 0, 29'990'000, 1'363'181, false},
        {"Move Overhead", clock_go(WHITE, 60000, 2000), WHITE, 100, 29'890'000, 3'263'181, false},
        {"Move Overhead down to the floor", clock_go(WHITE, 10000), WHITE, 5000, 5000, 5000, false},
        {"Move Overhead in the reserve", clock_go(WHITE, 4000), WHITE, 5000, 0, 0, false},
        {"a tiny clock keeps the reserve", clock_go(WHITE, 3), WHITE, 0, 1000, 1000, false},
        {"a spent clock", clock_go(WHITE, 0, 3000), WHITE, 0, 0, 0, false},
        {"infinite ignores the clock", infinite, WHITE, 0, U, U, true},
        {"pondering plans on the clock, untimed", ponder, WHITE, 0, 29'990'000, 1'363'181, true},
    };
    for (const Row& r : rows) {
        const TimeBudget t = allocate_time(r.go, r.us, r.overhead_ms);
        EXPECT_EQ(t.hard, r.hard) << r.name;
        EXPECT_EQ(t.target, r.target) << r.name;
        EXPECT_EQ(t.target_quarter, r.target == U ? U : r.target / 4) << r.name;
        EXPECT_EQ(t.target_three_quarters, r.target == U ? U : r.target * 3 / 4) << r.name;
        EXPECT_EQ(t.untimed, r.untimed) << r.name;
    }
}

// Whatever the clock, moves to go and increment, a clock-based budget stays within the clock
// less the reserve, and the 5 ms floors hold wherever that leaves room for them.
TEST(TimeAllocation, BudgetNeverPassesTheClock) {
    for (int64_t ms = 0; ms <= 40; ++ms)
        for (int mtg : {0, 1, 2, 30})
            for (int inc : {0, 5, 1000}) {
                const std::string line = "clock " + std::to_string(ms) + " inc " + std::to_string(inc) + " mtg " +
                                         std::to_string(mtg);
                const TimeBudget t = allocate_time(clock_go(WHITE, ms, inc, mtg), WHITE, 0);
                const int64_t room = std::max<int64_t>(ms * 1000 - clock_reserve(0, inc * MS), 0);
                EXPECT_LE(t.hard, room) << line;
                EXPECT_LE(t.target, t.hard) << line;
                EXPECT_GE(t.hard, std::min<int64_t>(room, 5000)) << line;
                EXPECT_GE(t.target, std::min<int64_t>(room, 5000)) << line;
            }
}

// The reserve as a function of the clock, and a game played on it: every move spends its whole
// hard limit (the worst case) or its target, the clock gains the increment after each, and
// it never falls below the reserve plus one increment, nor the reserve without an increment.
TEST(TimeAllocation, TheClockKeepsItsReserve) {
    const struct {
        const char* name;
        int64_t base_ms, inc_ms, moves_to_go;
        int overhead_ms;
        int64_t reserve_ms;
    } rows[] = {
        {"3+0.03", 3000, 30, 0, 0, 122},
        {"1+0.01", 1000, 10, 0, 0, 42},
        {"60+0.6", 60000, 600, 0, 0, 2402},
        {"3+0.03 with 10 ms Move Overhead", 3000, 30, 0, 10, 132},
        {"40/60 moves to go", 60000, 0, 40, 0, 2},
        {"no increment", 60000, 0, 0, 0, 2},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(clock_reserve(r.overhead_ms, r.inc_ms * MS), r.reserve_ms * MS) << r.name;
        for (const bool whole_hard_limit : {true, false}) {
            int64_t clock = (r.base_ms + r.inc_ms) * MS, lowest = clock;
            for (int move = 0; move < 300; ++move) {
                const int64_t mtg = r.moves_to_go ? r.moves_to_go - move % r.moves_to_go : 0;
                GoLimits go = clock_go(WHITE, clock / MS, r.inc_ms, mtg);
                go.clock[WHITE] = clock;
                const TimeBudget t = allocate_time(go, WHITE, r.overhead_ms);
                clock -= (whole_hard_limit ? t.hard : t.target) + r.overhead_ms * MS;
                lowest = std::min(lowest, clock);
                ASSERT_GE(clock, r.reserve_ms * MS - r.overhead_ms * MS) << r.name << " move " << move;
                clock += r.inc_ms * MS;
                if (mtg == 1) clock += r.base_ms * MS;  // a new period of moves
            }
            if (r.inc_ms) {
                EXPECT_GE(lowest + r.inc_ms * MS, clock_reserve(0, r.inc_ms * MS)) << r.name;
            }
        }
    }
}

// A mate search with no other limit runs until it is told; go infinite drops the mate limit.
TEST(TimeAllocation, MateSearchesAndInfinite) {
    const struct {
        const char* name;
        int depth;
        int64_t movetime_ms, clock_ms, nodes;
        int mate;
        bool infinite;
        int plan_mate;
        bool plan_infinite;
    } rows[] = {
        {"mate alone", DEPTH_UNLIMITED, -1, -1, 0, 3, false, 3, true},
        {"mate and depth", 6, -1, -1, 0, 3, false, 3, false},
        {"mate and movetime", DEPTH_UNLIMITED, 100, -1, 0, 3, false, 3, false},
        {"mate and clock", DEPTH_UNLIMITED, -1, 1000, 0, 3, false, 3, false},
        {"mate and nodes", DEPTH_UNLIMITED, -1, -1, 500, 3, false, 3, false},
        {"mate and infinite", DEPTH_UNLIMITED, -1, -1, 0, 3, true, 0, true},
        {"nothing", DEPTH_UNLIMITED, -1, -1, 0, 0, false, 0, false},
    };
    for (const auto& r : rows) {
        GoLimits go = clock_go(WHITE, r.clock_ms);
        go.depth = r.depth;
        if (r.movetime_ms >= 0) go.movetime = r.movetime_ms * MS;
        go.nodes = r.nodes;
        go.mate = r.mate;
        go.infinite = r.infinite;
        const SearchPlan plan = plan_search(go, WHITE, 0);
        EXPECT_EQ(plan.mate, r.plan_mate) << r.name;
        EXPECT_EQ(plan.infinite, r.plan_infinite) << r.name;
        EXPECT_EQ(plan.depth, r.depth) << r.name;
        EXPECT_EQ(plan.nodes, r.nodes) << r.name;
    }
}
