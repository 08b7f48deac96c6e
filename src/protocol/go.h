// The go command: search limits and the time budget. Times are in microseconds.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int64_t TIME_UNLIMITED = 0x0FFFFFFFFFFFFFFFll;

inline int depth_limit = 255;  // iteration depth in plies at which the search stops
inline int64_t time_hard_limit = TIME_UNLIMITED;
inline int64_t time_target = TIME_UNLIMITED;
inline int64_t time_target_quarter = TIME_UNLIMITED;
inline int64_t time_target_three_quarters = TIME_UNLIMITED;
inline bool untimed_search = true;
inline bool infinite_search = false;  // go infinite: the search ends only when it is told
inline int64_t last_cpu_info_time = 0;
inline int64_t node_limit = 0;  // the search ends once it has searched this many nodes; 0 = no limit
inline int mate_limit = 0;      // the search ends once it proves a mate in this many moves or fewer; 0 = none

// The root moves a searchmoves list allows: the legal ones it names, in its order. Empty when
// the list is absent or names no legal move, and then every move is searched.
constexpr int MAX_SEARCH_MOVES = 256;
inline Move search_moves[MAX_SEARCH_MOVES];
inline int search_move_count = 0;

// The options that shape every search.
inline int multi_pv = 1;          // lines the root reports, best first (1..256)
inline int move_overhead_ms = 0;  // lag between the engine and the clock, taken off clock budgets (0..5000)

// Kept back from the side's clock by every clock-based budget: the search notices its hard
// limit only at its next supervisor call, and the final report and the bestmove line must
// still reach the GUI before the clock runs out.
constexpr int64_t CLOCK_SAFETY_MARGIN = 2000;
// What a clock-based budget leaves on the clock: the safety margin and the Move Overhead.
int64_t clock_reserve();

// Reads the keywords of a go line (its first token is the command word) into the limits.
void parse_go(const char* line);
