/*
 * Prints the engine's name and build stamp.
 */
#include <cstdio>

#include "protocol/protocol.h"

#ifndef VELKARO_BUILD_STAMP
#define VELKARO_BUILD_STAMP __DATE__ " " __TIME__
#endif

void print_banner() {
    std::printf("%s\n%s\nA UCI chess engine by the Velkaro team\n\n", engine_name, VELKARO_BUILD_STAMP);
    // Piped output could otherwise sit in the buffer.
    std::fflush(stdout);
}
