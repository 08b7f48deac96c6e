#include <cstdio>

#include "protocol/protocol.h"

#ifndef VELKARO_BUILD_STAMP
#define VELKARO_BUILD_STAMP __DATE__ " " __TIME__
#endif

void print_banner() {
    std::printf("Velkaro 0085 TA 01 x64\n%s\nA UCI chess engine by the Velkaro team\n\n", VELKARO_BUILD_STAMP);
    std::fflush(stdout);
}
