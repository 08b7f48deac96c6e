// Search control: what a go asks for, the time it may take, the rules that end a search, the
// set-up of the root and the choice of the move to play. The protocol reads the go line into a
// GoLimits and prints what the search found; everything between is here. Times are in
// microseconds.
//
// A new stop rule goes into search_supervisor (or search_iteration_done when it needs a finished
// iteration); a new way of picking the move to play (several threads' results, a strength level
// choosing among the root lines) goes into choose_move.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/root.h"
#include "search/threads.h"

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
// limit only at its next supervisor call, and the final report and the bestmove line must
// still reach the interface before the clock runs out.
constexpr int64_t CLOCK_SAFETY_MARGIN = 2000;
// What a clock-based budget leaves on the clock: the safety margin and the Move Overhead.
int64_t clock_reserve(int move_overhead_ms);

// The budget of a search for side us under go. A movetime is a hard limit alone; a clock
// (unless the go is infinite without ponder) gives a target and a hard limit, less the Move
// Overhead and never past the clock less the reserve.
TimeBudget allocate_time(const GoLimits& go, Colour us, int move_overhead_ms);
// The budget and the other limits. A mate search with nothing else to end it runs until it is
// told, as an infinite one; go infinite ends on nothing but stop, not even a proven mate.
SearchPlan plan_search(const GoLimits& go, Colour us, int move_overhead_ms);

// The settings that shape every search (the options set them).
inline int multi_pv = 1;          // lines the root reports, best first (1..256)
inline int move_overhead_ms = 0;  // lag between the engine and the clock, taken off clock budgets (0..5000)

// The state of the main thread's current or last search.
inline bool search_running = false;  // a search is in progress
inline bool pondering = false;       // searching on the opponent's time: no limit applies until ponderhit
inline SearchPlan search_plan;
inline int64_t search_start_time = 0;  // base of every elapsed time

// The game's position keys, the set-up position first and the search root last, as the search
// set-up found them: the variation walk counts repetitions of the game against them.
inline uint64_t game_keys[REP_LIST_SIZE];
inline int game_key_count = 0;

// The move a search settled on and what it knows of it.
// A thread's result (move 0: no legal move; its line walked in the PV table of the thread that
// found it), and whether a strength level drew it among the root lines.
struct SearchResult : ThreadResult {
    bool drawn = false;
};

// Searches the current position under go to its end: the set-up at the root, the root driver
// beside the helpers, the stop rules and the wait of a held search. Returns the move to play,
// also left in best_move, best_score and best_depth, with the board at the root and the helpers
// told to stop (not yet waited for). Commands arrive meanwhile through search_events.
SearchResult run_search(const GoLimits& go);
// The move to play from what the search found.
SearchResult choose_move();
// Puts back the game's records, the repetition list and the current record as the position set
// them before the search, which moved the root to the bottom of the record stack. The board must
// be at the root.
void restore_game_records();

// d: the completed iteration's depth in plies, 0 from make, 9 at ponderhit.
void search_supervisor(int d);
// The make hook: the node limit's check, and the supervisor at its own period.
void search_move_period();
// After the iteration of depth (half plies): ends the search on a mate the go asked for, then
// (unless pondering) the supervisor's checks.
void search_iteration_done(int depth);
// Ends a running search at once (does not return then); does nothing when idle.
void abort_search();
// The opponent played the move pondered on: the search goes on under its clock.
void ponder_hit();
