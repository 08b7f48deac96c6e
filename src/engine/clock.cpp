#include "engine/clock.h"

#include <algorithm>

int64_t clock_reserve(int overhead_ms, int64_t increment) {
    return CLOCK_SAFETY_MARGIN + int64_t(overhead_ms) * 1000 + RESERVE_INCREMENTS * std::max<int64_t>(increment, 0);
}

TimeBudget allocate_time(const GoLimits& go, Colour us, int overhead_ms) {
    TimeBudget b;
    if (go.movetime != TIME_UNLIMITED) b.hard = go.movetime < 2000 ? 1000 : go.movetime;
    const int64_t t = go.clock[us];
    const int64_t i = go.inc[us];
    const bool clock_given = t != TIME_UNLIMITED;
    if (clock_given && (go.ponder || !go.infinite)) {
        int64_t hard, target;
        if (go.moves_to_go != 0) {
            const int64_t m = std::min<int64_t>(go.moves_to_go, 25);
            target = i + t / m;
            // A hostile negative moves-to-go must not overflow the product.
            hard = int64_t(__int128(t) * m / (2 * m - 1)) - std::min<int64_t>(t / 10, 1000000);
            if (hard < 5000) hard = 5000;
        } else {
            hard = t / 2 - 10000;
            if (hard < 5000) hard = 5000;
            target = i + hard / 22;
        }
        target = std::min(target, hard);
        if (target < 5000) target = 5000;
        // The lag to the interface's clock comes off every budget the clock gives.
        const int64_t overhead = int64_t(overhead_ms) * 1000;
        hard = std::max<int64_t>(hard - overhead, 5000);
        target = std::max<int64_t>(std::min(target - overhead, hard), 5000);
        // Never plan past the clock less the reserve: the 5 ms floors give way to a shorter
        // clock, and a clock already spent leaves the first iteration only.
        hard = std::min(hard, std::max<int64_t>(t - clock_reserve(overhead_ms, i), 0));
        target = std::min(target, hard);
        b.hard = hard;
        b.target = target;
        b.target_quarter = target / 4;
        b.target_three_quarters = target * 3 / 4;
    }
    b.untimed = !(clock_given && !go.ponder && !go.infinite);
    return b;
}

SearchPlan plan_search(const GoLimits& go, Colour us, int overhead_ms) {
    SearchPlan p;
    p.time = allocate_time(go, us, overhead_ms);
    p.depth = go.depth;
    p.nodes = go.nodes;
    const bool only_mate = go.mate && go.depth == DEPTH_UNLIMITED && p.time.hard == TIME_UNLIMITED && !go.nodes;
    p.infinite = go.infinite || only_mate;
    p.mate = go.infinite ? 0 : go.mate;
    return p;
}

bool time_to_stop(const TimeBudget& t, int64_t elapsed, const RootOutlook& root) {
    if (elapsed >= t.target && !root.score_dropping) return true;
    if (root.easy_move && elapsed >= t.target_quarter) return true;
    return elapsed >= t.target_three_quarters && !root.root_research && !root.score_dropping;
}
