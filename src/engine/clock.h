// The clock of one go: what the go asks for, the time a search may take, and the rules that
// end it, as pure functions of the limits, the settings and the elapsed time. Times are in
// microseconds.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int64_t TIME_UNLIMITED = 0x0FFFFFFFFFFFFFFFll;
constexpr int DEPTH_UNLIMITED = 255;  // plies: no depth limit

// The root moves a searchmoves list may name.
constexpr int MAX_SEARCH_MOVES = 256;

// What one go asks for, as the interface gave it (times converted to microseconds).
struct GoLimits {
    int depth = DEPTH_UNLIMITED;                          // plies at which the search stops, 1 and up
    int64_t movetime = TIME_UNLIMITED;                    // as given; TIME_UNLIMITED when absent
    int64_t clock[2] = {TIME_UNLIMITED, TIME_UNLIMITED};  // by colour; TIME_UNLIMITED when absent
    int64_t inc[2] = {0, 0};                              // by colour
    int64_t moves_to_go = 0;                              // 0 when absent
    int64_t nodes = 0;                                    // 0 = no node limit
    int mate = 0;                                         // mate in this many moves or fewer; 0 = none
    bool ponder = false;
    bool infinite = false;
    // The legal root moves a searchmoves list names, in its order, each once; none when the list
    // is absent or names no legal move, and then every move is searched.
    int search_move_count = 0;
    Move search_moves[MAX_SEARCH_MOVES];
};

// The time a search may take, from its start.
struct TimeBudget {
    int64_t hard = TIME_UNLIMITED;                   // never searched past
    int64_t target = TIME_UNLIMITED;                 // a deep iteration ends the search past it
    int64_t target_quarter = TIME_UNLIMITED;         // ... past it with an easy move
    int64_t target_three_quarters = TIME_UNLIMITED;  // ... past it with nothing unsettled at the root
    bool untimed = true;                             // no clock runs for the side to move
};

// Everything the stop rules apply to one search, derived from its go.
struct SearchPlan {
    TimeBudget time;
    int depth = DEPTH_UNLIMITED;
    int64_t nodes = 0;
    int mate = 0;           // a proven mate within this many moves ends the search; 0 = none
    bool infinite = false;  // the search ends only when it is told
};

// Kept back from the side's clock by every clock-based budget: the search notices its hard
// limit only at its next period check, and the final report and the bestmove line must
// still reach the interface before the clock runs out.
constexpr int64_t CLOCK_SAFETY_MARGIN = 2000;
// With an increment the reserve holds this many increments as well.
constexpr int RESERVE_INCREMENTS = 4;
// What a clock-based budget leaves on the clock: the safety margin, the Move Overhead and, with
// an increment, RESERVE_INCREMENTS of them. Without a reserve of increments the allocation,
// which spends the increment and a share of the clock on every move, drains an incremental
// clock towards nothing, and there one late reply (a loaded machine, a slow interface) loses on
// time; with it the clock settles above the reserve, and each move then spends what its
// increment brings.
int64_t clock_reserve(int move_overhead_ms, int64_t increment = 0);

// The budget of a search for side us under go. A movetime is a hard limit alone; a clock
// (unless the go is infinite without ponder) gives a target and a hard limit, less the Move
// Overhead and never past the clock less the reserve.
TimeBudget allocate_time(const GoLimits& go, Colour us, int move_overhead_ms);
// The budget and the other limits. A mate search with nothing else to end it runs until it is
// told, as an infinite one; go infinite ends on nothing but stop, not even a proven mate.
SearchPlan plan_search(const GoLimits& go, Colour us, int move_overhead_ms);

// What the root knows when the clock is asked whether to go on.
struct RootOutlook {
    bool easy_move = false;       // one move stood out from the first iteration on
    bool score_dropping = false;  // the best score fell in the iteration under way
    bool root_research = false;   // a move is being searched again for a better score
};

// The hard limit is passed: the search ends wherever it is.
inline bool past_hard_limit(const TimeBudget& t, int64_t elapsed) { return elapsed > t.hard; }
// Iterations of at least this many plies may end a search on time: shallower ones are cheap.
constexpr int CLOCK_CHECK_PLIES = 8;
// Whether the search ends at this point of a deep enough iteration's end (or at ponderhit),
// elapsed microseconds in: past the target while the score holds, past a quarter of it with an
// easy move, past three quarters when nothing at the root is unsettled.
bool time_to_stop(const TimeBudget& t, int64_t elapsed, const RootOutlook& root);
