// The monotonic clock the search's time limits and the reports read.
#pragma once

#include <cstdint>
#include <ctime>

// Microseconds from a monotonic clock: the time budget of a short clock needs more than whole
// milliseconds.
inline int64_t tick_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
