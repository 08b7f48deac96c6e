// The engine every test binary starts from, initialised as the program does, and the go
// command's path through it.
#pragma once

#include "engine/engine.h"
#include "engine/go.h"
#include "protocol/report.h"

Engine& test_engine();

// Runs one go on the test engine and writes it as the program would (unless output is off).
inline GoResult run_go(const GoLimits& limits) { return go(test_engine(), limits, uci_reporter()); }
