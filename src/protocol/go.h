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
inline int64_t last_cpu_info_time = 0;

// Reads the keywords of a go line (its first token is the command word) into the limits.
void parse_go(const char* line);
