// The monotonic clock the search's time limits and the reports read.
#pragma once

#include <cstdint>
#include <ctime>

// Milliseconds from a monotonic clock.
inline int64_t tick_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Microseconds from the same clock: the time budget of a short clock needs more than whole
// milliseconds.
inline int64_t tick_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
