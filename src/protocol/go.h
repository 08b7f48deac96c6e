// The go command: search limits and the time budget. Times are in microseconds.
#pragma once

#include <cstdint>

constexpr int64_t TIME_UNLIMITED = 0x0FFFFFFFFFFFFFFFll;

inline int depth_limit = 255;  // iteration depth in plies at which the search stops
inline int64_t time_hard_limit = TIME_UNLIMITED;
inline int64_t time_target = TIME_UNLIMITED;
inline int64_t time_target_quarter = TIME_UNLIMITED;
inline int64_t time_target_three_quarters = TIME_UNLIMITED;
inline bool untimed_search = true;
inline bool infinite_search = false;  // go infinite: the search ends only when it is told
inline int64_t last_cpu_info_time = 0;

// Kept back from the side's clock by every clock-based budget: the search notices its hard
// limit only at its next supervisor call, and the final report and the bestmove line must
// still reach the GUI before the clock runs out.
constexpr int64_t CLOCK_SAFETY_MARGIN = 2000;
// What a clock-based budget leaves on the clock: the safety margin, to which a move overhead
// set by the user will add.
int64_t clock_reserve();

// Reads the keywords of a go line (its first token is the command word) into the limits.
void parse_go(const char* line);
